#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one on its seed corpus.
#   scripts/fuzz.sh [seconds per target]    default 60; the camera raw reader gets half of it
# New inputs go to a scratch directory, so the corpora in fuzz/corpus/ stay as checked in.
# A crash leaves its input in build-fuzz/fuzz/ (crash-*, leak-*, timeout-*) and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

seconds=${1:-60}
# A fixed seed makes CI's runs repeatable: a time-bounded run follows one sequence of inputs, so a
# slower machine tries fewer of the same inputs rather than others. QAE_FUZZ_SEED=0 lets libFuzzer
# pick a seed (long campaigns).
seed=${QAE_FUZZ_SEED:-1}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))  # the machine is shared: at most 8 jobs
targets=(fuzz_tuning fuzz_capture fuzz_tuning_capture fuzz_outside_capture fuzz_raw_image)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQAE_BUILD_FUZZ=ON -DQAE_BUILD_TESTS=OFF \
  -DQAE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" fuzz_dict

export QAE_LOG_LEVEL=FATAL  # the library logs every decision; the fuzzers need none of it
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  corpus=fuzz/corpus/${target#fuzz_}
  dict=()
  case $target in fuzz_tuning*) dict=(-dict=build-fuzz/fuzz/tuning.dict) ;; esac
  # The raw reader's ground is LibRaw's parse, mostly Debian's own (fuzzed upstream): half the time
  # keeps CI's fuzzing within its budget.
  time=$seconds
  [ "$target" != fuzz_raw_image ] || time=$(( seconds > 1 ? seconds / 2 : 1 ))
  mkdir -p "$scratch/$target"
  log=build-fuzz/fuzz/$target.log
  start=$(date +%s)
  if ! "build-fuzz/fuzz/$target" -seed="$seed" -max_total_time="$time" -timeout=10 -rss_limit_mb=4096 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz/ "${dict[@]}" "$scratch/$target" "$corpus" \
      >"$log" 2>&1; then
    tail -40 "$log"
    echo "$target: FAILED (log: $log)"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  echo "$target: $runs executions in $(( $(date +%s) - start )) s, no crash"
done
