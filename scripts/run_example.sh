#!/usr/bin/env bash
# Builds the library and the qelvoae tool, then runs the bundled example capture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target qelvoae >/dev/null
exec ./build/tools/qelvoae run "$@"
