#!/usr/bin/env bash
# Builds the library and the qelvoae tool, then runs the bundled example capture (arguments go to
# `qelvoae run`). A failing configure or build shows its own output and stops here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))  # the machine is shared: at most 8 jobs
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Quiet when all goes well; the whole output when it does not.
if ! { cmake -S . -B build -G Ninja && cmake --build build -j "$jobs" --target qelvoae; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run_example.sh: the build failed (output above)" >&2
  exit 1
fi
echo "qelvoae: built at $PWD/build/tools/qelvoae (try: build/tools/qelvoae help)" >&2
exec ./build/tools/qelvoae run "$@"
