#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one on its seed corpora:
# the checked-in fuzz/corpus/<target>/ and the seeds written from the tool's bundled scenes and
# tunings (build-fuzz/fuzz/seeds/<target>/). Each target runs half its time with the log at the
# fatal level (nothing formatted) and half at the debug level, where every record is formatted
# and checked as it reaches the platform (QAE_FUZZ_LOG=debug, fuzz/fuzz_support.cpp).
#   scripts/fuzz.sh [seconds per target]    default 60
# The camera raw reader's tool side (fuzz_raw_result) logs nothing of the library's: it runs once,
# for half the time, on the seeds written from fuzz/raw_files/.
# New inputs go to build-fuzz/fuzz/found/<target>/ (emptied first), so the corpora in fuzz/corpus/
# stay as checked in and scripts/coverage.sh can replay what the run reached.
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
targets=(fuzz_tuning fuzz_capture fuzz_tuning_capture fuzz_outside_capture fuzz_raw_result)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQAE_BUILD_FUZZ=ON -DQAE_BUILD_TESTS=OFF \
  -DQAE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" fuzz_dict fuzz_seeds

export QAE_LOG_LEVEL=FATAL  # stderr gets nothing; the debug half formats every record for its check
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
found=build-fuzz/fuzz/found
rm -rf "$found"
# The time of a target, split between the two log levels (at least a second each: 0 means no limit).
fatal_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
debug_seconds=$(( seconds - fatal_seconds > 0 ? seconds - fatal_seconds : 1 ))
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  args=(-max_len=8192)
  # The bundled tunings are some 23 kB: whole files, not their first 8 kB.
  case $target in fuzz_tuning*) args=(-dict=build-fuzz/fuzz/tuning.dict -max_len=65536) ;; esac
  levels=(fatal debug)
  # The raw result's reader is small ground, and logs nothing: half the time is plenty.
  [ "$target" != fuzz_raw_result ] || levels=(fatal)
  mkdir -p "$found/$name" "build-fuzz/fuzz/seeds/$name"
  corpora=("$found/$name" "build-fuzz/fuzz/seeds/$name")
  [ ! -d "fuzz/corpus/$name" ] || corpora+=("fuzz/corpus/$name")
  for level in "${levels[@]}"; do
    log=build-fuzz/fuzz/$target.$level.log
    time=$fatal_seconds
    [ "$level" = debug ] && time=$debug_seconds
    start=$(date +%s)
    # The second run starts from what the first found: that directory comes first.
    if ! QAE_FUZZ_LOG=$level "build-fuzz/fuzz/$target" -seed="$seed" -max_total_time="$time" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz/ "${args[@]}" \
        "${corpora[@]}" >"$log" 2>&1; then
      tail -40 "$log"
      echo "$target ($level log): FAILED (log: $log)"
      exit 1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
    echo "$target ($level log): $runs executions in $(( $(date +%s) - start )) s, no crash"
  done
done
