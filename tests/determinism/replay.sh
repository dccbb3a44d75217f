#!/usr/bin/env bash
# Replays every capture of a corpus through one build of the qelvoae tool, in parallel:
# OUT_DIR/NAME.json (the --json plan), NAME.log (the debug log), NAME.rc (the exit code).
#   replay.sh CORPUS_DIR OUT_DIR JOBS TOOL_COMMAND...   (e.g. qemu-aarch64 build-arm64/tools/qelvoae)
set -euo pipefail
corpus=$1 out=$2 jobs=$3
shift 3
mkdir -p "$out"
export corpus out
# One capture: the tool's command line, then the manifest fields NAME MODE TUNING.
replay_one() {
  local n=$#
  local name=${*:n-2:1} tuning=${*:n:1}
  set -- "${@:1:n-3}"
  set +e
  QAE_LOG_LEVEL=DEBUG "$@" run --raw "$corpus/$name.raw" --tuning "$tuning" --json \
    </dev/null >"$out/$name.json" 2>"$out/$name.log"
  echo $? >"$out/$name.rc"
}
export -f replay_one
xargs -a "$corpus/manifest" -L 1 -P "$jobs" bash -c 'replay_one "$@"' replay_one "$@"
