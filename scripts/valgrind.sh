#!/usr/bin/env bash
# Runs unit-test binaries of the normal build (build/) under valgrind memcheck; any memcheck
# error or definite leak fails the run.
#   scripts/valgrind.sh           every test binary
#   scripts/valgrind.sh --ci      the subset CI runs: the entry points, the loader and the records
#   scripts/valgrind.sh NAME...   the named binaries (e.g. ev_array_test)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))  # the machine is shared: at most 8 jobs
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"

ci=(lifecycle_test ev_array_test manual_refresh_test xml_config_test parameters_test stat_info_test records_test
    concurrency_test robustness_test driver_test airaw_entry_test airaw_capture_test log_test)
if [ "${1:-}" = "--ci" ]; then
  names=("${ci[@]}")
elif [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in build/tests/*_test build/tests/fault/*_test build/tests/tool/*_test; do
    [ -x "$f" ] && names+=("$(basename "$f")")
  done
fi

export QAE_LOG_LEVEL=FATAL  # memcheck is slow enough without printing every decision
failed=0
for name in "${names[@]}"; do
  bin=$(find build/tests -name "$name" -type f -perm -u+x | head -1)
  start=$(date +%s)
  # The tool tests start the tool as a child process; memcheck follows only this process.
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --quiet "$bin" --gtest_brief=1 >"build/$name.valgrind.log" 2>&1; then
    echo "$name: 0 memcheck errors ($(( $(date +%s) - start )) s)"
  else
    echo "$name: FAILED (build/$name.valgrind.log)"
    tail -30 "build/$name.valgrind.log"
    failed=1
  fi
done
exit $failed
