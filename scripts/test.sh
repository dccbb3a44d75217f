#!/usr/bin/env bash
# Builds the library, the tool and the tests, then runs every test.
#   scripts/test.sh              release-with-debug-info build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/: the tests that start threads
#   scripts/test.sh --arm64      aarch64 cross build in build-arm64/, every test under qemu-aarch64,
#                                and the corpus replayed by the x86-64 tool of build/ and the aarch64 one
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs
if [ "${1:-}" = "--arm64" ]; then
  bash scripts/setup.sh --arm64
else
  bash scripts/setup.sh
fi

build=build
flags=()
targets=()
only=()
case "${1:-}" in
--sanitize)
  build=build-sanitize
  flags=(-DQAE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQAE_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  ;;
--tsan)
  build=build-tsan
  flags=(-DQAE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAE_BUILD_BENCH=OFF)
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  targets=(--target concurrency_test)
  only=(-R '^Concurrency\.')
  ;;
--arm64)
  # The reference side of the corpus replay.
  cmake -S . -B build -G Ninja
  cmake --build build -j "$jobs" --target qelvoae make_corpus compare_replays compare_calls capture_compare
  build=build-arm64
  flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQAE_BUILD_BENCH=OFF -DQAE_HOST_BUILD_DIR="$PWD/build")
  ;;
esac
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j "$jobs" "${targets[@]}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${only[@]}"
