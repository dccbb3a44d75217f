#!/usr/bin/env bash
# Before/after comparison of two builds of the library over many captures: a change that
# claims to keep behaviour must leave every output record, statistics buffer and log record
# byte for byte as it was.
#
#   scripts/compare_builds.sh BEFORE_REV [COUNT] [SEEDS...]
#
# BEFORE_REV is built from `git archive` (outside the repo, in $QAE_COMPARE_DIR, default
# /tmp/qae-compare); the working tree is the "after" side. Compared:
#   - the bundled scenes (examples/scenes, tests/tool/*.json) in every snapshot mode 0..15,
#     through the qelvoae tool (JSON plan plus the debug log) and through a raw dump replay;
#   - COUNT seeded random captures per snapshot mode 0..15 (a third of them hostile), COUNT
#     EV-array and COUNT manual-refresh calls, per seed and per tuning file, through
#     scripts/compare/capture_compare.cpp (every output byte and every log record).
# Prints the figures and exits 1 on the first difference (leaving both outputs for diff).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

before_rev=${1:?usage: scripts/compare_builds.sh BEFORE_REV [COUNT] [SEEDS...]}
count=${2:-200}
shift $(($# >= 2 ? 2 : 1))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)

work=${QAE_COMPARE_DIR:-/tmp/qae-compare}
jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs
rm -rf "$work"
mkdir -p "$work/before-src" "$work/out"
git archive "$before_rev" | tar -x -C "$work/before-src"

build() { # source dir, build dir
  cmake -S "$1" -B "$2" -G Ninja -DQAE_BUILD_TESTS=OFF -DQAE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$2" -j "$jobs" --target QelvoAEV2 qelvoae >/dev/null
}
build "$work/before-src" "$work/before"
build "$root" "$work/after"
# The host below records the after side's SONAME (libQelvoAEV2.so.3 since the library is
# versioned); a before side from an older commit may only have libQelvoAEV2.so.
soname=$(objdump -p "$work/after/libQelvoAEV2.so" | awk '$1 == "SONAME" {print $2}')
[ -z "$soname" ] || [ -e "$work/before/$soname" ] || ln -s libQelvoAEV2.so "$work/before/$soname"

# One host binary for both sides: only the shared library it loads differs.
g++ -std=c++17 -O1 -Wall -Wextra -ffp-contract=off -I jni/include -I tests/support -I platform/hilog/include \
  scripts/compare/capture_compare.cpp -L "$work/after" -lQelvoAEV2 -lhilog_ndk -o "$work/capture_compare"

differ() { # label, file A, file B
  if ! cmp -s "$2" "$3"; then
    echo "DIFFERENT: $1 ($2 vs $3)"
    diff "$2" "$3" | head -20
    exit 1
  fi
}

# ---- bundled scenes in every snapshot mode
scenes=(examples/scenes/*.json tests/tool/*.json)
runs=0
for scene in "${scenes[@]}"; do
  name=$(basename "$scene" .json)
  for mode in $(seq 0 15); do
    s="$work/out/$name-$mode.json"
    python3 - "$scene" "$mode" "$s" <<'EOF'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["snapShotMode"] = int(sys.argv[2])
scene.setdefault("baseAe", {})["baseAeMode"] = int(sys.argv[2])
json.dump(scene, open(sys.argv[3], "w"))
EOF
    for side in before after; do
      tool="$work/$side/tools/qelvoae"
      o="$work/out/$name-$mode.$side"
      # The log's run times are not a function of the input.
      "$tool" run --tuning "$root/examples/tuning/default.xml" --scene "$s" --json --log debug >"$o.json" 2>"$o.log" || echo "exit $?" >>"$o.json"
      sed -i 's/runTime: [0-9.]*ms/runTime: <time>/' "$o.log"
      # Both sides replay a dump at the same path: the tool's records name the file they read.
      raw="$work/out/$name-$mode.raw"
      rm -f "$raw"
      "$tool" dump-raw --scene "$s" --out "$raw" >/dev/null 2>&1
      "$tool" run --tuning "$root/examples/tuning/default.xml" --raw "$raw" --json --log debug >"$o.rawplan" 2>"$o.rawlog" || echo "exit $?" >>"$o.rawplan"
      sed -i 's/runTime: [0-9.]*ms/runTime: <time>/' "$o.rawlog"
    done
    for ext in json log rawplan rawlog; do
      differ "scene $name mode $mode ($ext)" "$work/out/$name-$mode.before.$ext" "$work/out/$name-$mode.after.$ext"
    done
    runs=$((runs + 2))
  done
done
echo "scenes: ${#scenes[@]} scenes x 16 modes, $runs tool runs per side: identical plans and logs"

# ---- seeded random captures, EV arrays and manual refreshes
tunings=("$root/examples/tuning/default.xml" "$work/out/empty.xml" "$work/out/red_banding.xml")
echo '<AEConfig/>' >"$work/out/empty.xml"
cat >"$work/out/red_banding.xml" <<'EOF'
<AEConfig><Global><isOpenAwb>1</isOpenAwb><ProductName>220100</ProductName><callQAEForAiraw>1</callQAEForAiraw>
<isOpenExpoPreset>1</isOpenExpoPreset></Global><RHDRControl><BandingCheckTag>3</BandingCheckTag></RHDRControl>
<SuperNight><OpenNewSuperNight>1</OpenNewSuperNight></SuperNight></AEConfig>
EOF
calls=0
records=0
succeeded=0
for tuning in "${tunings[@]}"; do
  for seed in "${seeds[@]}"; do
    for side in before after; do
      LD_LIBRARY_PATH="$work/$side" QAE_LOG_LEVEL=FATAL "$work/capture_compare" "$tuning" "$seed" "$count" \
        >"$work/out/random-$seed.$side" 2>/dev/null
    done
    differ "random captures, tuning $tuning, seed $seed" "$work/out/random-$seed.before" "$work/out/random-$seed.after"
    calls=$((calls + 18 * count))
    records=$((records + $(grep -c '^L' "$work/out/random-$seed.after")))
    succeeded=$((succeeded + $(grep -c '^result 0' "$work/out/random-$seed.after")))
  done
done
echo "random: ${#tunings[@]} tunings x ${#seeds[@]} seeds x (16 modes x $count captures + $count EV arrays" \
  "+ $count refreshes) = $calls calls per side ($succeeded captures returned 0), $records log records: identical"
