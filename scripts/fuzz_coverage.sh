#!/usr/bin/env bash
# Coverage of the library reached by the fuzz targets' corpora: builds the targets with
# source-based coverage in build-fuzz-cov/, runs each over its corpus directories once at the
# fatal log level and once at the debug level (every record formatted and checked, as in
# scripts/fuzz.sh), and prints llvm-cov's report per library file (regions, functions, lines,
# branches); build-fuzz-cov/coverage/report.txt keeps it. scripts/coverage.sh prints the totals
# beside the test suite's.
#   scripts/fuzz_coverage.sh                   the checked-in corpora and the bundled-data seeds
#   scripts/fuzz_coverage.sh DIR               DIR/<target>/ as well (a fuzz run's or a campaign's)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

extra=${1:-}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
targets=(fuzz_tuning fuzz_capture fuzz_tuning_capture fuzz_outside_capture)
out=build-fuzz-cov/coverage

CC=clang CXX=clang++ cmake -S . -B build-fuzz-cov -G Ninja -DQAE_BUILD_FUZZ=ON -DQAE_FUZZ_COVERAGE=ON \
  -DQAE_BUILD_TESTS=OFF -DQAE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz-cov -j "$jobs" --target "${targets[@]}"
# The seeds from the bundled data come from the sanitizer build of scripts/fuzz.sh.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQAE_BUILD_FUZZ=ON -DQAE_BUILD_TESTS=OFF \
  -DQAE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_seeds >/dev/null

rm -rf "$out" && mkdir -p "$out"
export QAE_LOG_LEVEL=FATAL
objects=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  dirs=("fuzz/corpus/$name" "build-fuzz/fuzz/seeds/$name")
  [ -n "$extra" ] && [ -d "$extra/$name" ] && dirs+=("$extra/$name")
  for level in fatal debug; do
    QAE_FUZZ_LOG=$level LLVM_PROFILE_FILE="$out/$target.$level.profraw" "build-fuzz-cov/fuzz/$target" -runs=0 \
      -max_len=65536 "${dirs[@]}" >/dev/null 2>&1
  done
  if [ ${#objects[@]} -eq 0 ]; then objects=("build-fuzz-cov/fuzz/$target"); else objects+=(-object "build-fuzz-cov/fuzz/$target"); fi
done
llvm-profdata merge -sparse "$out"/*.profraw -o "$out/fuzz.profdata"
llvm-cov report -instr-profile="$out/fuzz.profdata" -ignore-filename-regex=fault_injection "${objects[@]}" \
  "$PWD/jni/source" "$PWD/jni/src" "$PWD/bounded" | tee "$out/report.txt"
