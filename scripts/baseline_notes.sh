# Sourced by the checks whose baseline moves only with a note (scripts/abi_check.sh,
# scripts/instruction_gate.sh): the last note of NOTES ends with the checksum of the baseline
# it describes, "baseline sha256: <hex>".

baseline_sum() { sha256sum "$1" | cut -d' ' -f1; }

# baseline_note_matches CHECK BASELINE NOTES HOW: fails, saying HOW to take a new baseline, when
# the last note of NOTES describes another baseline than BASELINE.
baseline_note_matches() {
  local check=$1 baseline=$2 notes=$3 how=$4 want have
  want=$(baseline_sum "$baseline")
  have=$(sed -n 's/^baseline sha256: *\([0-9a-f]*\).*/\1/p' "$notes" | tail -n 1)
  if [ "$want" != "$have" ]; then
    echo "$check: $baseline (sha256 $want) is not the one the last note of $notes describes" \
      "(${have:-none}); take a new baseline only with $how" >&2
    return 1
  fi
}
