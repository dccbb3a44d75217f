#!/usr/bin/env bash
# Instructions per call of every benchmark case (bench/qelvoae_bench.cpp), counted under valgrind's
# callgrind, against the baseline bench/instructions.baseline. Unlike a timing, the count does
# not change with the load of a shared machine; it changes with the code and the compiler, so the
# build is the Release build of the benchmarks (build-rel/, as the README measures).
#
#   scripts/instruction_gate.sh                          check: fails when a case runs more than
#                                                        3% above its baseline, or a case is new or gone
#   scripts/instruction_gate.sh --update-baseline "WHY"  make this build's counts the baseline
#   scripts/instruction_gate.sh --self-test              the comparison passes a rise of 3% and
#                                                        fails one above it
#
# A new baseline is taken only with a reason: --update-baseline appends it to
# bench/instructions.md with the baseline's checksum, and the check refuses a baseline that no
# note describes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/baseline_notes.sh

build=${QAE_GATE_BUILD_DIR:-build-rel}
baseline=bench/instructions.baseline
notes=bench/instructions.md
calls=20     # per case; every call of a case counts the same, so a few suffice
limit_pct=3
mode=${1:-check}


# compare BASELINE CURRENT: one line per case, a verdict for each, status 1 when any fails.
compare() {
  awk -v limit="$limit_pct" '
    FNR == NR { if ($0 !~ /^#/ && NF == 2) base[$1] = $2; next }
    $0 !~ /^#/ && NF == 2 {
      seen[$1] = 1
      if (!($1 in base)) { printf "  %-40s %12s %12d  new case, not in the baseline\n", $1, "-", $2; bad = 1; next }
      change = 100 * ($2 - base[$1]) / base[$1]
      verdict = change > limit ? sprintf("%+.2f%%  ABOVE the %d%% limit", change, limit) : sprintf("%+.2f%%", change)
      if (change > limit) bad = 1
      printf "  %-40s %12d %12d  %s\n", $1, base[$1], $2, verdict
    }
    END {
      for (c in base) if (!(c in seen)) { printf "  %-40s %12d %12s  gone from the benchmark\n", c, base[c], "-"; bad = 1 }
      exit bad
    }' "$1" "$2"
}

check_notes() {
  baseline_note_matches instruction_gate "$baseline" "$notes" "scripts/instruction_gate.sh --update-baseline \"WHY\""
}

# count OUT: this build's instructions per call, "case count" a line, under a header naming the build.
count() {
  local out=$1 work compiler
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "${QAE_JOBS:-4}" --target qelvoae_bench >/dev/null
  work=$(mktemp -d /tmp/qae-gate.XXXXXX)
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.out" \
    "$build/bench/qelvoae_bench" --count-instructions=$calls >"$work/cases" 2>"$work/valgrind.log" || {
    cat "$work/valgrind.log" >&2
    rm -rf "$work"
    return 1
  }
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)" "$(
    sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  {
    echo "# instructions per call, callgrind, $calls calls a case; $compiler, Release, $(uname -m)"
    # Each dump names its case; the counts are whole multiples of the calls.
    cat "$work"/cg.out.* | awk -v calls=$calls '
      /^desc: Trigger: Client Request: / { name = $5 }
      /^totals: / && name != "" { printf "%s %d\n", name, int($2 / calls + 0.5); name = "" }' | sort
  } >"$out"
  if [ "$(grep -vc '^#' "$out")" -ne "$(wc -l <"$work/cases")" ]; then
    echo "instruction_gate: the benchmark ran $(wc -l <"$work/cases") cases but callgrind dumped" \
      "$(grep -vc '^#' "$out")" >&2
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}

case "$mode" in
check)
  check_notes
  current=$(mktemp /tmp/qae-gate-current.XXXXXX)
  trap 'rm -f "$current"' EXIT
  count "$current"
  echo "instruction_gate: $(head -n 1 "$current" | sed 's/^# //')"
  echo "  baseline: $(head -n 1 "$baseline" | sed 's/^# //')"
  printf '  %-40s %12s %12s  change\n' case baseline now
  if ! compare "$baseline" "$current"; then
    echo "instruction_gate: instructions per call rose above the baseline $baseline (table above)." >&2
    echo "  Not meant: find the change that costs them. Meant (or a new compiler): take a new baseline" >&2
    echo "  from this Release build with scripts/instruction_gate.sh --update-baseline \"WHY\" and commit" >&2
    echo "  $baseline and $notes." >&2
    exit 1
  fi
  echo "instruction_gate: every case within $limit_pct% of $baseline"
  ;;
--update-baseline)
  why=${2:?--update-baseline needs a reason: what changed the counts, and why that is right}
  current=$(mktemp /tmp/qae-gate-current.XXXXXX)
  trap 'rm -f "$current"' EXIT
  count "$current"
  table="first baseline"
  if [ -e "$baseline" ]; then
    table=$(compare "$baseline" "$current" || true)
  fi
  cp "$current" "$baseline"
  [ -e "$notes" ] || printf '# Instruction-count baselines of the benchmark cases\n\nNewest last; written by scripts/instruction_gate.sh --update-baseline.\n' >"$notes"
  {
    echo
    echo "## $(date -u +%Y-%m-%d): $(head -n 1 "$baseline" | sed 's/^# //')"
    echo
    echo "$why"
    echo
    echo '```'
    printf '  %-40s %12s %12s  change\n' case before after
    echo "$table"
    echo '```'
    echo
    echo "baseline sha256: $(baseline_sum "$baseline")"
  } >>"$notes"
  echo "instruction_gate: new baseline $baseline; note added to $notes. Commit both."
  ;;
--self-test)
  work=$(mktemp -d /tmp/qae-gate-self.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  printf '# base\nA 100000\nB 200000\n' >"$work/base"
  printf '# same\nA 100000\nB 200000\n' >"$work/same"
  printf '# within\nA 103000\nB 190000\n' >"$work/within"
  printf '# above\nA 100000\nB 206001\n' >"$work/above"
  printf '# new\nA 100000\nB 200000\nC 5\n' >"$work/new"
  printf '# gone\nA 100000\n' >"$work/gone"
  for pass in same within; do
    compare "$work/base" "$work/$pass" >/dev/null || { echo "instruction_gate self-test: '$pass' failed" >&2; exit 1; }
  done
  for fail in above new gone; do
    if compare "$work/base" "$work/$fail" >"$work/report"; then
      echo "instruction_gate self-test: '$fail' passed" >&2
      exit 1
    fi
  done
  grep -q "B *200000 *206001  +3.00% *ABOVE" <(compare "$work/base" "$work/above" || true) || {
    echo "instruction_gate self-test: a rise above the limit is not reported with the case and both counts" >&2
    exit 1
  }
  echo "instruction_gate self-test: +3% and fewer pass; above 3%, a new case and a lost case fail"
  ;;
*)
  echo "usage: scripts/instruction_gate.sh [--update-baseline WHY | --self-test]" >&2
  exit 2
  ;;
esac
