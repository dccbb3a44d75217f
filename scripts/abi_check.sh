#!/usr/bin/env bash
# The shipped library's ABI (the records of QelvoAEV2.h and the exported entry points) against the
# baseline abi/QelvoAEV2.abi, with libabigail.
#
#   scripts/abi_check.sh BUILD_DIR                   check: fails on any ABI change abidiff reports
#   scripts/abi_check.sh BUILD_DIR --update "NOTE"   make the library of BUILD_DIR the new baseline
#   scripts/abi_check.sh BUILD_DIR --self-test       the check passes a stand-in with the same ABI
#                                                    and fails one whose record changed
#
# BUILD_DIR must hold a library with debug information (the default RelWithDebInfo build).
# A new baseline is taken only with a note: --update appends it to abi/CHANGES.md together with
# the baseline's checksum, and the check refuses a baseline that no note describes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/baseline_notes.sh
root=$(pwd)

build=${1:?usage: scripts/abi_check.sh BUILD_DIR [--update NOTE | --self-test]}
mode=${2:-check}
baseline=abi/QelvoAEV2.abi
notes=abi/CHANGES.md
lib="$build/libQelvoAEV2.so"
[ -e "$lib" ] || { echo "abi_check: no $lib (build the library first)" >&2; exit 1; }

work=$(mktemp -d /tmp/qae-abi.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Only what the public header defines counts: the context object behind g_pQelvoAe stays opaque.
dump() { # library, headers dir, output
  abidw --headers-dir "$2" --drop-private-types --drop-undefined-syms --no-corpus-path \
    --no-comp-dir-path --short-locs --out-file "$3" "$1"
}

# abidiff's exit code is a bit set: 1 error, 2 usage, 4 ABI change, 8 incompatible change. A
# retyped record field of the same size is only "a change" (4), so every bit fails the check.
compare() { # old abi, new abi
  local rc=0
  abidiff "$1" "$2" >"$work/report" || rc=$?
  cat "$work/report"
  return $rc
}


check_notes() {
  baseline_note_matches abi_check "$baseline" "$notes" "scripts/abi_check.sh BUILD_DIR --update \"NOTE\""
}

case "$mode" in
check)
  check_notes
  dump "$lib" jni/include "$work/current.abi"
  if ! compare "$baseline" "$work/current.abi"; then
    echo "abi_check: the ABI of $lib differs from $baseline (report above)." >&2
    echo "  Not meant: restore the records and signatures. Meant: raise the major version in" >&2
    echo "  CMakeLists.txt when hosts must be rebuilt, then scripts/abi_check.sh $build --update \"NOTE\"." >&2
    exit 1
  fi
  echo "abi_check: $lib matches $baseline"
  ;;
--update)
  note=${3:?--update needs a note: what changed in the records or entry points, and why}
  dump "$lib" jni/include "$work/current.abi"
  verdict="first baseline"
  if [ -e "$baseline" ]; then
    verdict="no ABI change"
    compare "$baseline" "$work/current.abi" >/dev/null || verdict="ABI changed (abidiff exit $?)"
  fi
  cp "$work/current.abi" "$baseline"
  version=$(sed -n 's/^project(QelvoAEV2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  soname=$(sed -n "s/.*soname='\([^']*\)'.*/\1/p" "$baseline" | head -n 1)
  [ -e "$notes" ] || printf '# ABI baselines of libQelvoAEV2\n\nNewest last; written by scripts/abi_check.sh --update.\n' >"$notes"
  {
    echo
    echo "## $version ($soname), $(date -u +%Y-%m-%d)"
    echo
    echo "$note"
    echo
    echo "Against the previous baseline: $verdict."
    echo
    echo "baseline sha256: $(baseline_sum "$baseline")"
  } >>"$notes"
  echo "abi_check: new baseline $baseline ($verdict); note added to $notes. Commit both."
  ;;
--self-test)
  check_notes
  soname=$(sed -n "s/.*soname='\([^']*\)'.*/\1/p" "$baseline" | head -n 1)
  stub() { # headers dir, output dir
    mkdir -p "$2"
    g++ -std=c++17 -g -shared -fPIC -Wall -Wextra -Werror -I "$1" -Wl,-soname,"$soname" \
      abi/check_stub.cpp -o "$2/libQelvoAEV2.so"
    dump "$2/libQelvoAEV2.so" "$1" "$2/stub.abi"
  }
  stub "$root/jni/include" "$work/same"
  if ! compare "$baseline" "$work/same/stub.abi" >/dev/null; then
    echo "abi_check self-test: a stand-in with the header's own records was reported as changed" >&2
    cat "$work/report" >&2
    exit 1
  fi
  # Same size, same offsets, so the header's layout assertions still hold: only the ABI check sees it.
  mkdir -p "$work/changed-header"
  sed 's|^\(    \)int32_t expoTime; /\* microseconds \*/|\1float expoTime; /* microseconds */|' \
    jni/include/QelvoAEV2.h >"$work/changed-header/QelvoAEV2.h"
  if cmp -s jni/include/QelvoAEV2.h "$work/changed-header/QelvoAEV2.h"; then
    echo "abi_check self-test: the field it retypes (EVCompISOExpoTime.expoTime) is not in the header" >&2
    exit 1
  fi
  stub "$work/changed-header" "$work/changed"
  if compare "$baseline" "$work/changed/stub.abi" >/dev/null; then
    echo "abi_check self-test: retyping EVCompISOExpoTime.expoTime went unreported" >&2
    exit 1
  fi
  grep -q "int32_t expoTime' changed" "$work/report" || {
    echo "abi_check self-test: the report does not name the retyped field" >&2
    cat "$work/report" >&2
    exit 1
  }
  echo "abi_check self-test: the same ABI passes, a retyped record field fails"
  ;;
*)
  echo "usage: scripts/abi_check.sh BUILD_DIR [--update NOTE | --self-test]" >&2
  exit 2
  ;;
esac
