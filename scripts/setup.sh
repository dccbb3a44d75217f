#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when missing.
#   scripts/setup.sh           native (x86-64) build
#   scripts/setup.sh --arm64   also the aarch64 cross build: Debian's cross compiler, qemu's
#                              user-mode emulator and the arm64 libraries through multiarch
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config binutils
          libtinyxml2-dev nlohmann-json3-dev libpng-dev libjpeg-dev libexif-dev
          libraw-dev                  # the tool's camera raw reader (tools/qelvoae/raw_image.cpp)
          libtiff-dev                 # the DNG files the camera raw tests write (tests/tool/dng_writer.cpp)
          libgtest-dev libgmock-dev libbenchmark-dev clang-format
          clang-tidy                  # scripts/tidy.sh, a CI step
          python3 python3-jsonschema  # the output schema test (tests/tool/check_output_schema.py)
          python3-pytest python3-numpy python3-matplotlib mypy  # the Python package's tests (python/tests)
          python3-venv python3-setuptools python3-wheel    # pip install ./python (scripts/package_check.sh)
          librsvg2-bin                # renders the sweep and run --svg pictures (tests/tool/sweep_test.cpp)
          chromium                    # opens the report and compare pages headless (tests/tool/html_report_test.cpp)
          libxml2-utils               # xmllint: the tuning schema test (tests/tool/check_tuning_schema.sh)
          clang libclang-rt-dev llvm valgrind  # fuzz targets, their coverage, memcheck
          bsdutils                    # script(1): the tool on a terminal (tests/tool/qelvoae_tool_test.cpp)
          abigail-tools dpkg-dev file lintian) # ABI check, Debian packages (scripts/package_check.sh)
# The arm64 -dev packages are Multi-Arch: same, so they sit beside the amd64 ones; apt raises
# the amd64 ones to the same version where the two differ, and removes nothing.
cross=(g++-aarch64-linux-gnu qemu-user
       libtinyxml2-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libexif-dev:arm64
       libraw-dev:arm64 libtiff-dev:arm64
       libgtest-dev:arm64 libgmock-dev:arm64)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
updated=0

# Installed for the architecture asked for: a bare name means this machine's own (or "all"),
# since a foreign-architecture copy of a -dev package does not serve the native build.
installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$arch" != "$1" ] || arch="$(dpkg --print-architecture)|all"
  dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null | grep -Eq "^install ok installed ($arch)$"
}

# install_missing [apt-get option...] -- package...
install_missing() {
  local options=() missing=() p
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  if [ $updated -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${options[@]}" "${missing[@]}"
}

install_missing -- "${packages[@]}"
if [ "${1:-}" = "--arm64" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
    updated=0
  fi
  # No recommends: qemu-user's would register binfmt handlers machine-wide, and the build
  # calls the emulator by name.
  install_missing --no-install-recommends -- "${cross[@]}"
fi
