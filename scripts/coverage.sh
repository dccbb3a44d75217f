#!/usr/bin/env bash
# Line and branch coverage of the library (jni/source, jni/src, bounded) under the test suite and
# under the fuzz targets, with clang's source-based coverage:
#   build-cov/        every test binary instrumented; the whole suite runs once (ctest)
#   build-fuzz-cov/   the fuzz targets instrumented (scripts/fuzz_coverage.sh); each replays its
#                     corpora once at the fatal and once at the debug log level
#   scripts/coverage.sh [--files] [CORPUS_DIR]
# --files adds llvm-cov's report per library file for both; CORPUS_DIR/<target>/ joins the fuzz
# corpora (default: build-fuzz/fuzz/found/, what the last scripts/fuzz.sh run found, if present).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

files=0
if [ "${1:-}" = "--files" ]; then
  files=1
  shift
fi
corpus=${1:-build-fuzz/fuzz/found}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
sources=("$PWD/jni/source" "$PWD/jni/src" "$PWD/bounded")
out=build-cov/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"

CC=clang CXX=clang++ cmake -S . -B build-cov -G Ninja -DQAE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
  -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build build-cov -j "$jobs"
rm -rf "$out" && mkdir -p "$out"
QAE_LOG_LEVEL=FATAL LLVM_PROFILE_FILE="$PWD/$out/suite-%p-%m.profraw" \
  ctest --test-dir build-cov -j "$jobs" --output-on-failure >"$out/ctest.log" 2>&1 ||
  { tail -30 "$out/ctest.log"; echo "coverage: the suite failed (log: $out/ctest.log)"; exit 1; }
llvm-profdata merge -sparse "$out"/suite-*.profraw -o "$out/suite.profdata"
# Every binary the suite ran that holds library code: the test programs, the tool, the library.
objects=()
while IFS= read -r f; do
  if [ ${#objects[@]} -eq 0 ]; then objects=("$f"); else objects+=(-object "$f"); fi
done < <(find build-cov -type f \( -name '*_test' -o -name 'qelvoae' -o -name 'libQelvoAEV2.so*' \
           -o -name 'c_host*' \) -perm -u+x | sort)
suite_report=$out/suite.txt
# The fault points are the fault build's, not the library's.
llvm-cov report -instr-profile="$out/suite.profdata" -ignore-filename-regex=fault_injection "${objects[@]}" \
  "${sources[@]}" >"$suite_report"

bash scripts/fuzz_coverage.sh "$corpus" >/dev/null
fuzz_report=build-fuzz-cov/coverage/report.txt

# The TOTAL line of an llvm-cov report: lines covered (field 10) and branches covered (field 13).
total() {
  awk '$1 == "TOTAL" { printf "%-9s %-9s", $10, $13 }' "$1"
}
if [ "$files" = 1 ]; then
  echo "== test suite" && cat "$suite_report"
  echo "== fuzz targets" && cat "$fuzz_report"
fi
echo "library coverage   lines     branches"
echo "test suite         $(total "$suite_report")"
echo "fuzz targets       $(total "$fuzz_report")"
