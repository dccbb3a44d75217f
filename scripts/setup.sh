#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config binutils
          libtinyxml2-dev nlohmann-json3-dev libpng-dev libjpeg-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-dev llvm valgrind)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
