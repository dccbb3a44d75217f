#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config binutils
          libtinyxml2-dev nlohmann-json3-dev libpng-dev libjpeg-dev libexif-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang-format
          python3 python3-jsonschema  # the output schema test (tests/tool/check_output_schema.py)
          librsvg2-bin                # renders the sweep and run --svg pictures (tests/tool/sweep_test.cpp)
          clang libclang-rt-dev llvm valgrind  # fuzz targets, their coverage, memcheck
          abigail-tools dpkg-dev file) # ABI check, Debian packages (scripts/package_check.sh)

# Asked for this machine's architecture (or "all"): a foreign-architecture copy of a
# -dev package, such as one installed for a cross build, does not serve the native build.
arch=$(dpkg --print-architecture)
installed() {
  local a
  for a in "$arch" all; do
    dpkg-query -W -f='${Status}' "$1:$a" 2>/dev/null | grep -q "install ok installed" && return 0
  done
  return 1
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p") # unqualified: the native architecture
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
