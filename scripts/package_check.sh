#!/usr/bin/env bash
# Delivery to hosts, checked end to end in a build of its own (build-pkg/, prefix /usr, no tests):
#   1. the ABI of the library against abi/QelvoAEV2.abi (scripts/abi_check.sh, and its self-test);
#   2. `cmake --install`: the installed tree, one component alone, and the installed tree moved;
#   3. `cpack -G DEB`: the packages' names, dependencies and files; unpacked into a scratch root,
#      the installed tool runs, and a separate C host (tests/consumer) builds against the unpacked
#      packages with find_package and with pkg-config and runs one capture; the Python package
#      runs the guide's example (docs/python.md) from them, and `pip install ./python` into a venv.
#   scripts/package_check.sh            all of the above, nothing outside build-pkg/ and /tmp
#   scripts/package_check.sh --system   also installs the packages on this machine with apt, uses
#                                       them as a host would, and purges them again (needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

system=0
case "${1:-}" in
"") ;;
--system) system=1 ;;
*)
  echo "usage: scripts/package_check.sh [--system]" >&2
  exit 2
  ;;
esac

jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs
build=build-pkg
work=$(mktemp -d /tmp/qae-pkg.XXXXXX)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }
purge_on_exit=() # packages --system installed and has not purged yet
cleanup() {
  if [ ${#purge_on_exit[@]} -gt 0 ]; then
    apt purge "${purge_on_exit[@]}" >/dev/null 2>&1 || echo "package_check: could not purge ${purge_on_exit[*]}" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package_check: $*" >&2
  exit 1
}
step() { echo "== $*"; }

cmake -S . -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQAE_BUILD_TESTS=OFF -DQAE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}

# The plan of the bundled capture (the realistic tuning on the bundled scene) as a tool prints it,
# with the folder of the data it read written <data>: every tool below must print the build tree's,
# read from its own bundled data.
bundled_plan() { # tool, its data folder, output file
  local data
  data=$(realpath "$2")
  "$1" run >"$3.out" || return 1
  sed "s|'$data/|'<data>/|g" "$3.out" >"$3"
}
bundled_plan "$build/tools/qelvoae" "$build/share/qelvoae" "$work/reference.txt" ||
  fail "the build tree's tool failed"
grep -qxF "Input: scene '<data>/scenes/default.json', tuning '<data>/tuning/typical.xml'" "$work/reference.txt" ||
  fail "the bundled capture is not the realistic tuning on the bundled scene: $(head -1 "$work/reference.txt.out")"

step "ABI"
bash scripts/abi_check.sh "$build"
bash scripts/abi_check.sh "$build" --self-test

# Files (not directories) below a tree, relative to it, sorted.
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
expect_files() { # tree, label, expected paths...
  local tree=$1 label=$2
  shift 2
  printf '%s\n' "$@" | LC_ALL=C sort >"$work/expected"
  files "$tree" >"$work/actual"
  diff -u "$work/expected" "$work/actual" >"$work/files.diff" || {
    cat "$work/files.diff" >&2
    fail "$label: not the expected files (- expected, + found)"
  }
}
runtime_pkg=libqelvoaev2-$major
# What Debian wants of every package: its copyright and changelog, and the overrides that explain
# each lintian tag left.
debian_files() { echo "share/doc/$1/copyright share/doc/$1/changelog.gz share/lintian/overrides/$1"; }
# shellcheck disable=SC2207 # the paths hold no blanks
runtime_files=("$libdir/libQelvoAEV2.so.$major" "$libdir/libQelvoAEV2.so.$version" $(debian_files "$runtime_pkg"))
# shellcheck disable=SC2207
hilog_files=("$libdir/libhilog_ndk.so" $(debian_files libqelvoaev2-hilog))
# shellcheck disable=SC2207
dev_files=(include/QelvoAEV2.h "$libdir/libQelvoAEV2.so" "$libdir/pkgconfig/QelvoAEV2.pc"
  "$libdir/cmake/QelvoAEV2/QelvoAEV2Config.cmake" "$libdir/cmake/QelvoAEV2/QelvoAEV2ConfigVersion.cmake"
  "$libdir/cmake/QelvoAEV2/QelvoAEV2Targets.cmake" "$libdir/cmake/QelvoAEV2/QelvoAEV2Targets-relwithdebinfo.cmake"
  $(debian_files libqelvoaev2-dev))
# The man page names the documents in share/doc/qelvoae.
# shellcheck disable=SC2207
tool_files=(bin/qelvoae share/man/man1/qelvoae.1.gz $(debian_files qelvoae)
  share/doc/qelvoae/qelvoae-tool.md share/doc/qelvoae/tuning-keys.md share/doc/qelvoae/qelvoae-output.schema.json
  share/doc/qelvoae/qelvoae-compare.schema.json share/doc/qelvoae/report-page.png share/doc/qelvoae/compare-page.png
  share/doc/qelvoae/compare-charts.png)
man_docs=$(sed -n '/^\.SH SEE ALSO/,$p' docs/qelvoae.1 | grep -o '/usr/share/doc/qelvoae/[^ ]*' |
  sed 's/\\//g; s|^/usr/||' | LC_ALL=C sort)
[ -n "$man_docs" ] || fail "the man page names no document"
for f in $man_docs; do
  printf '%s\n' "${tool_files[@]}" | grep -qx "$f" || fail "the man page names /usr/$f, which the tool does not install"
done
# One version: the packages', the tool's and the library's header's.
tool_version=$("$build/tools/qelvoae" --version)
[ "$(sed -n 1p <<<"$tool_version")" = "qelvoae $version" ] || fail "the tool is not version $version: $tool_version"
sed -n 2p <<<"$tool_version" | grep -qx "libQelvoAEV2 $version (QAE_LIBRARY_VERSION [0-9]*)" ||
  fail "the library is not version $version: $tool_version"
for f in examples/tuning/* examples/scenes/*; do
  tool_files+=("share/qelvoae/${f#examples/}")
done
# shellcheck disable=SC2207
python_files=($(debian_files python3-qelvoae) share/doc/python3-qelvoae/python.md)
for f in python/qelvoae/*.py python/qelvoae/py.typed; do
  python_files+=("lib/python3/dist-packages/qelvoae/${f#python/qelvoae/}")
done
# run's defaults are among them.
for f in share/qelvoae/tuning/typical.xml share/qelvoae/scenes/default.json; do
  printf '%s\n' "${tool_files[@]}" | grep -qx "$f" || fail "$f is not among the tool's files"
done

step "cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
expect_files "$work/prefix" "installed tree" "${runtime_files[@]}" "${hilog_files[@]}" "${dev_files[@]}" \
  "${tool_files[@]}" "${python_files[@]}"
grep -qx "prefix=$work/prefix" "$work/prefix/$libdir/pkgconfig/QelvoAEV2.pc" ||
  fail "the pkg-config file does not name the prefix it was installed under"
readelf -d "$work/prefix/$libdir/libQelvoAEV2.so.$version" | grep -q "SONAME.*\[libQelvoAEV2.so.$major\]" ||
  fail "the installed library's SONAME is not libQelvoAEV2.so.$major"
# One pkg-config line builds a host that runs from the prefix, without LD_LIBRARY_PATH.
# shellcheck disable=SC2046 # the flags are words
cc -std=c11 -Wall -Wextra -Werror tests/consumer/consumer.c \
  $(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs QelvoAEV2) -o "$work/consumer-prefix"
rc=0
"$work/consumer-prefix" 2>/dev/null || rc=$? # its usage error (2) once it has started; 127: no library
[ "$rc" = 2 ] || fail "the host built with pkg-config from the prefix does not start (exit $rc)"
env -u LD_LIBRARY_PATH ldd "$work/consumer-prefix" | grep -q "libQelvoAEV2.so.$major => $work/prefix/" ||
  fail "the host built with pkg-config from the prefix does not find the prefix's library"
# A device build takes the library without the log stand-in: the components stay apart.
cmake --install "$build" --prefix "$work/runtime-only" --component runtime >/dev/null
expect_files "$work/runtime-only" "runtime component" "${runtime_files[@]}"
# Moved: the tool finds its libraries and data relative to itself.
mv "$work/prefix" "$work/moved"
bundled_plan "$work/moved/bin/qelvoae" "$work/moved/share/qelvoae" "$work/moved.txt" ||
  fail "the moved installed tool failed"
cmp -s "$work/reference.txt" "$work/moved.txt" || fail "the moved installed tool printed another plan"

step "cpack -G DEB"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
arch=$(dpkg --print-architecture)
deb() { # package: its file, of this machine's architecture or of all
  local file="$work/debs/$1_${version}_$arch.deb"
  [ -f "$file" ] || file="$work/debs/$1_${version}_all.deb"
  echo "$file"
}
check_deb() { # package, dependency that must be listed ('' for none), files...
  local pkg=$1 dep=$2 file
  file=$(deb "$pkg")
  shift 2
  [ -f "$file" ] || fail "no package $pkg ($file)"
  [ "$(dpkg-deb -f "$file" Package)" = "$pkg" ] || fail "$file is not package $pkg"
  if [ -n "$dep" ]; then
    dpkg-deb -f "$file" Depends | tr ',' '\n' | grep -qx " *$dep" ||
      fail "$pkg does not depend on $dep: $(dpkg-deb -f "$file" Depends)"
  fi
  rm -rf "$work/unpacked" && dpkg -x "$file" "$work/unpacked"
  local usr=()
  for f in "$@"; do usr+=("usr/$f"); done
  expect_files "$work/unpacked" "package $pkg" "${usr[@]}"
}
check_deb "$runtime_pkg" "libqelvoaev2-hilog (= $version)" "${runtime_files[@]}"
check_deb libqelvoaev2-hilog "" "${hilog_files[@]}"
check_deb libqelvoaev2-dev "$runtime_pkg (= $version)" "${dev_files[@]}"
check_deb qelvoae "$runtime_pkg (= $version)" "${tool_files[@]}"
check_deb python3-qelvoae "$runtime_pkg (= $version)" "${python_files[@]}"
[ "$(dpkg-deb -f "$(deb python3-qelvoae)" Architecture)" = all ] || fail "python3-qelvoae is not Architecture: all"
dpkg-deb -f "$(deb python3-qelvoae)" Depends | tr ',' '\n' | grep -qx " *python3-numpy" ||
  fail "python3-qelvoae does not depend on python3-numpy"
dpkg-deb -f "$(deb "$runtime_pkg")" Depends | grep -q "libtinyxml2" ||
  fail "$runtime_pkg does not depend on Debian's tinyxml2"
# The tool reads the photos' EXIF with Debian's libexif.
dpkg-deb -f "$(deb qelvoae)" Depends | tr ',' '\n' | grep -q "^ *libexif[0-9]" ||
  fail "qelvoae does not depend on Debian's libexif: $(dpkg-deb -f "$(deb qelvoae)" Depends)"
for p in "$runtime_pkg" libqelvoaev2-hilog libqelvoaev2-dev qelvoae python3-qelvoae; do
  rm -rf "$work/doc" && dpkg -x "$(deb "$p")" "$work/doc"
  head -1 "$work/doc/usr/share/doc/$p/copyright" |
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$p has no machine-readable copyright"
  zcat "$work/doc/usr/share/doc/$p/changelog.gz" | sed -n 1p | grep -q "^qelvoaev2 ($version) " ||
    fail "the changelog of $p has no entry for $version on top"
done
ls -l "$work/debs"/*.deb | awk '{print "  " $5 " bytes  " $9}'

step "lintian"
# Clean at lintian's default level; each tag that stays is overridden in cmake/deb/lintian/, with why.
lintian --fail-on error,warning --tag-display-limit 0 "$work/debs"/*.deb >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian found problems"
}
grep -v "running with root privileges" "$work/lintian.log" | sed 's/^/  /' || true
echo "  lintian: clean (overridden tags: $(cat cmake/deb/lintian/* | grep -cv '^#'))"

step "packages unpacked into a scratch root"
sysroot="$work/root"
for f in "$work/debs"/*.deb; do dpkg -x "$f" "$sysroot"; done
tool="$sysroot/usr/bin/qelvoae"
bundled_plan "$tool" "$sysroot/usr/share/qelvoae" "$work/unpacked.txt" || fail "the unpacked tool failed"
cmp -s "$work/reference.txt" "$work/unpacked.txt" || fail "the unpacked tool printed another plan"
LD_TRACE_LOADED_OBJECTS=1 "$tool" | grep -q "libQelvoAEV2.so.$major => $sysroot/" ||
  fail "the unpacked tool does not load the unpacked library"
echo "  $tool run: the reference plan"

# One capture through a separate host with the tool's default tuning; its main frames must be those
# the installed tool prints.
"$tool" dump-raw --out "$work/capture.raw"
# The six rows below the header of the table's main frames, the EV (stops, three decimals) back in
# the records' 1/1000 EV.
"$tool" run --raw "$work/capture.raw" |
  awk '$0 == "Main frames" {m = NR} m && NR > m + 1 && NR <= m + 7 {ev = $4; sub(/\./, "", ev); print $1, $3, ev + 0, $5, $6}' \
    >"$work/tool-frames.txt"
[ "$(wc -l <"$work/tool-frames.txt")" -eq 6 ] || fail "unexpected table from the tool"
consume() { # label, consumer binary [env...]
  local label=$1
  shift
  "$@" "$sysroot/usr/share/qelvoae/tuning/typical.xml" "$work/capture.raw" >"$work/$label.txt" ||
    fail "consumer ($label) failed"
  cmp -s "$work/tool-frames.txt" "$work/$label.txt" || {
    diff "$work/tool-frames.txt" "$work/$label.txt" >&2
    fail "consumer ($label) got other frames than the tool"
  }
  echo "  consumer ($label): the tool's frames"
}
cmake -S tests/consumer -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$sysroot/usr" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
grep -qx "QelvoAEV2_DIR:PATH=$sysroot/usr/$libdir/cmake/QelvoAEV2" "$work/consumer-cmake/CMakeCache.txt" ||
  fail "find_package did not take the package of the scratch root"
consume find_package "$work/consumer-cmake/consumer"
# pkg-config over a staged root: the sysroot is put before the paths the .pc file names.
pcflags=$(PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_LIBDIR="$sysroot/usr/$libdir/pkgconfig" \
  pkg-config --cflags --libs QelvoAEV2)
case "$pcflags" in *"-I$sysroot/usr/include"*"-L$sysroot/usr/$libdir"*) ;; *) fail "pkg-config gave '$pcflags'" ;; esac
# shellcheck disable=SC2086 # the flags are words
cc -std=c11 -Wall -Wextra -Werror tests/consumer/consumer.c $pcflags -o "$work/consumer-pc"
consume pkg-config env LD_LIBRARY_PATH="$sysroot/usr/$libdir" "$work/consumer-pc"

# The guide's Python example, with the bundled data of the given root for /usr/share/qelvoae; the
# library is found by the loader, the package where the given Python path says.
guide_example() { # share folder to use, output file, env...
  local share=$1 out=$2
  shift 2
  rm -f "$work/long_ev.png"
  sed -n '/^```python$/,/^```$/p' docs/python.md | sed '1d;$d' | sed "s|/usr/share/qelvoae|$share|g" >"$work/guide.py"
  (cd "$work" && env MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 "$@" /usr/bin/python3 "$work/guide.py" >"$out") &&
    grep -q "^aeLV .*: long frame " "$out" && [ -s "$work/long_ev.png" ]
}
guide_example "$sysroot/usr/share/qelvoae" "$work/guide-unpacked.txt" \
  PYTHONPATH="$sysroot/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$sysroot/usr/$libdir" ||
  fail "the guide's Python example failed on the unpacked packages"
echo "  python3-qelvoae: the guide's example, $(head -1 "$work/guide-unpacked.txt")"
# pip into a user's environment (Debian's numpy seen through the system site packages; no index).
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
cp -r python "$work/python-src" # setuptools builds in the tree it is given
"$work/venv/bin/python" -m pip install -q --no-index --no-build-isolation "$work/python-src" >"$work/pip.log" 2>&1 || {
  cat "$work/pip.log" >&2
  fail "pip install ./python failed"
}
(cd "$work" && LD_LIBRARY_PATH="$sysroot/usr/$libdir" PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" -c "
import qelvoae, sys
assert qelvoae.__file__.startswith('$work/venv/'), qelvoae.__file__
with qelvoae.Library('$sysroot/usr/share/qelvoae/tuning/typical.xml') as lib:
    plan = lib.capture(qelvoae.Scene.load_raw('$work/capture.raw'))
for f in plan.main_frames:
    print(f.slot, f.frame_type, f.ev_milli, f.iso, f.exposure_us)
" >"$work/pip-frames.txt") || fail "the pip-installed package failed"
cmp -s "$work/tool-frames.txt" "$work/pip-frames.txt" || fail "the pip-installed package got other frames than the tool"
echo "  pip install ./python: the tool's frames"

if [ "$system" = 1 ]; then
  step "packages installed on this machine"
  pkgs=("$runtime_pkg" libqelvoaev2-hilog libqelvoaev2-dev qelvoae python3-qelvoae)
  for p in "${pkgs[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      fail "$p is installed already; this check installs and removes its own"
    fi
  done
  purge_on_exit=("${pkgs[@]}")
  apt install "$work/debs"/*.deb >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get install failed"
  }
  for p in "${pkgs[@]}"; do dpkg -L "$p"; done | LC_ALL=C sort -u >"$work/installed-paths"
  # Used as a host would; every step must succeed (the packages are purged whatever happens).
  use_installed() {
    bundled_plan /usr/bin/qelvoae /usr/share/qelvoae "$work/system.txt" || return 1
    cmp -s "$work/reference.txt" "$work/system.txt" || return 2
    man -w qelvoae >/dev/null || return 3
    cmake -S tests/consumer -B "$work/consumer-system" -G Ninja >/dev/null || return 4
    cmake --build "$work/consumer-system" >/dev/null || return 4
    "$work/consumer-system/consumer" /usr/share/qelvoae/tuning/typical.xml "$work/capture.raw" \
      >"$work/system-cmake.txt" || return 5
    cmp -s "$work/tool-frames.txt" "$work/system-cmake.txt" || return 5
    # shellcheck disable=SC2046 # the flags are words
    cc -std=c11 -Wall -Wextra -Werror tests/consumer/consumer.c $(pkg-config --cflags --libs QelvoAEV2) \
      -o "$work/consumer-system-pc" || return 6
    "$work/consumer-system-pc" /usr/share/qelvoae/tuning/typical.xml "$work/capture.raw" \
      >"$work/system-pc.txt" || return 7
    cmp -s "$work/tool-frames.txt" "$work/system-pc.txt" || return 7
    guide_example /usr/share/qelvoae "$work/guide-system.txt" || return 8
  }
  status=0
  use_installed || status=$?
  apt purge "${pkgs[@]}" >>"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get purge failed"
  }
  purge_on_exit=()
  [ "$status" = 0 ] || fail "the installed packages failed a host's use, step $status of use_installed"
  for p in "${pkgs[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed\|config-files"; then
      fail "$p is still installed after the purge"
    fi
  done
  while read -r path; do
    # Directories such as /usr/share/man belong to other packages too and stay.
    if [ -e "$path" ] && { [ ! -d "$path" ] || ! dpkg -S "$path" >/dev/null 2>&1; }; then
      fail "$path is left after the purge"
    fi
  done <"$work/installed-paths"
  echo "  installed with apt, used by the tool and both consumers, purged: no file left"
fi

echo "package_check: all checks passed"
