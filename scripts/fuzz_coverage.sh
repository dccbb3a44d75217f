#!/usr/bin/env bash
# Line coverage of the library reached by the fuzz targets' corpora: builds the targets with
# source-based coverage in build-fuzz-cov/, runs each once over its corpus directories and
# prints llvm-cov's report per library file.
#   scripts/fuzz_coverage.sh                   the seed corpora in fuzz/corpus/
#   scripts/fuzz_coverage.sh DIR               DIR/<target>/ as well (e.g. a long campaign's corpora)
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

rm -rf "$out" && mkdir -p "$out"
export QAE_LOG_LEVEL=FATAL
objects=()
for target in "${targets[@]}"; do
  dirs=("fuzz/corpus/${target#fuzz_}")
  [ -n "$extra" ] && [ -d "$extra/${target#fuzz_}" ] && dirs+=("$extra/${target#fuzz_}")
  LLVM_PROFILE_FILE="$out/$target.profraw" "build-fuzz-cov/fuzz/$target" -runs=0 "${dirs[@]}" >/dev/null 2>&1
  if [ ${#objects[@]} -eq 0 ]; then objects=("build-fuzz-cov/fuzz/$target"); else objects+=(-object "build-fuzz-cov/fuzz/$target"); fi
done
llvm-profdata merge -sparse "$out"/*.profraw -o "$out/fuzz.profdata"
llvm-cov report -instr-profile="$out/fuzz.profdata" "${objects[@]}" \
  "$PWD/jni/source" "$PWD/jni/src" "$PWD/bounded"
