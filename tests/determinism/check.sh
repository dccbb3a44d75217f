#!/usr/bin/env bash
# The cross-architecture check: the x86-64 build writes the corpus and replays it, the other
# build replays the same raw dumps, and the two outputs must be byte-identical.
#   check.sh HOST_BUILD_DIR WORK_DIR COUNT LABEL CANDIDATE_TOOL_COMMAND...
# HOST_BUILD_DIR holds the x86-64 tool and the corpus programs; COUNT is the number of random
# captures per snapshot mode; LABEL names the candidate's side in messages (aarch64). The
# corpus is removed when the replays agree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=$1 work=$2 count=$3 target=$4
shift 4
arch=$(uname -m)
jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs

rm -rf "$work"
mkdir -p "$work/corpus"
"$host/tests/determinism/make_corpus" "$work/corpus" "$count" 20211 \
  "$root/examples/tuning/default.xml" "$here"/tunings/*.xml -- "$root"/examples/scenes/*.json "$root"/tests/tool/*.json
bash "$here/replay.sh" "$work/corpus" "$work/$arch" "$jobs" "$host/tools/qelvoae"
bash "$here/replay.sh" "$work/corpus" "$work/$target" "$jobs" "$@"
"$host/tests/determinism/compare_replays" "$work/corpus/manifest" "$work/$arch" "$work/$target"
rm -rf "$work/corpus"
