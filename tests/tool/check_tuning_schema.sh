#!/bin/sh
# The generated tuning schema as editors and CI use it: xmllint accepts every bundled tuning and
# refuses a copy of the realistic one with one misspelt key and one with a bin past the histogram.
# Usage: check_tuning_schema.sh XMLLINT SCHEMA TUNING_DIR WORK_DIR
set -u
xmllint=$1 schema=$2 tunings=$3 work=$4
status=0
for file in "$tunings"/*.xml; do
  "$xmllint" --noout --schema "$schema" "$file" || status=1
done
mkdir -p "$work"
# expect_refused NAME SED_EXPRESSION WORDS: the mutated copy fails, naming what is wrong.
expect_refused() {
  copy="$work/$1.xml"
  sed "$2" "$tunings/typical.xml" > "$copy"
  if cmp -s "$copy" "$tunings/typical.xml"; then
    echo "FAIL $1: the change did not apply"; status=1; return
  fi
  if out=$("$xmllint" --noout --schema "$schema" "$copy" 2>&1); then
    echo "FAIL $1: xmllint accepted $copy"; status=1
  elif ! printf '%s\n' "$out" | grep -q "$3"; then
    echo "FAIL $1: xmllint did not say '$3':"; printf '%s\n' "$out"; status=1
  fi
}
expect_refused typo 's|<CameraID>\(.*\)</CameraID>|<CameraId>\1</CameraId>|' "Element 'CameraId': This element is not expected"
expect_refused bin 's|<UnderExpoBinTh>25<|<UnderExpoBinTh>300<|' "Element 'UnderExpoBinTh'.*maxInclusive"
exit $status
