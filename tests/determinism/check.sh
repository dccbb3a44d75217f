#!/usr/bin/env bash
# The cross-architecture check: the x86-64 build writes the corpus and replays it, the other
# build replays the same raw dumps, and the two outputs must be byte-identical; then the same
# for the captures, EV arrays and manual refreshes that capture_compare calls directly.
#   check.sh HOST_BUILD_DIR CANDIDATE_BUILD_DIR LABEL WORK_DIR COUNT [EMULATOR...]
# HOST_BUILD_DIR is the x86-64 build with the corpus programs; LABEL names the candidate's side
# in messages (aarch64); COUNT is the number of random captures per snapshot mode; the
# candidate's programs run through EMULATOR. The corpus is removed when the replays agree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=$1 candidate=$2 target=$3 work=$4 count=$5
shift 5
arch=$(uname -m)
jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs
tunings=("$root/examples/tuning/default.xml" "$here"/tunings/*.xml)

rm -rf "$work"
mkdir -p "$work/corpus" "$work/$arch" "$work/$target"
"$host/tests/determinism/make_corpus" "$work/corpus" "$count" 20211 "${tunings[@]}" -- \
  "$root"/examples/scenes/*.json "$root"/tests/tool/*.json
bash "$here/replay.sh" "$work/corpus" "$work/$arch" "$jobs" "$host/tools/qelvoae"
bash "$here/replay.sh" "$work/corpus" "$work/$target" "$jobs" "$@" "$candidate/tools/qelvoae"
"$host/tests/determinism/compare_replays" "$work/corpus/manifest" "$work/$arch" "$work/$target"
rm -rf "$work/corpus"

# Direct calls, one transcript per tuning and side (their log records are in the transcript).
pids=()
for tuning in "${tunings[@]}"; do
  t=$(basename "$tuning" .xml)
  QAE_LOG_LEVEL=FATAL "$host/tests/determinism/capture_compare" "$tuning" 7 "$count" >"$work/$arch/calls-$t" &
  pids+=($!)
  QAE_LOG_LEVEL=FATAL "$@" "$candidate/tests/determinism/capture_compare" "$tuning" 7 "$count" \
    >"$work/$target/calls-$t" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
for tuning in "${tunings[@]}"; do
  t=$(basename "$tuning" .xml)
  "$host/tests/determinism/compare_calls" "$work/$arch/calls-$t" "$work/$target/calls-$t"
done
rm -f "$work/$arch"/calls-* "$work/$target"/calls-*
