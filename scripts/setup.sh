#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config binutils
          libtinyxml2-dev nlohmann-json3-dev libpng-dev libjpeg-dev
          libgtest-dev libgmock-dev libbenchmark-dev)

# A package counts only when installed for this machine's architecture (or for all): a
# cross-build's foreign-architecture copy does not provide the native libraries.
arch=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Architecture} ${Status}\n' "$p" 2>/dev/null |
    grep -Eq "^($arch|all) install ok installed" || missing+=("$p:$arch")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
