#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the library's own sources: jni/, bounded/ and the platform log
# stand-in, with the compile commands of the build in build/ (configured here when missing).
# The fault-injection and call-site variants compile the same files again with other macros:
# only the shipped objects' commands are kept, one per file, so every file is read once.
# Every warning fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(($(nproc) < 8 ? $(nproc) : 8)) # the machine is shared: at most 8 jobs
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -G Ninja >/dev/null
mkdir -p "$build/tidy"
python3 - "$build/compile_commands.json" "$build/tidy/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
entries, out, root = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
library = tuple(os.path.join(root, d) + os.sep for d in ("jni", "bounded", "platform"))
kept = {}
for e in entries:
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    variant = "QAE_FAULT_INJECTION" in e["command"] or "QAE_LOG_CALL_SITE" in e["command"]
    if path.startswith(library) and not variant:
        kept.setdefault(path, e)
json.dump(list(kept.values()), open(out, "w"), indent=1)
print(f"clang-tidy: {len(kept)} library sources")
PY
command -v run-clang-tidy >/dev/null || { echo "clang-tidy: run-clang-tidy is not installed" >&2; exit 1; }
run-clang-tidy -quiet -p "$build/tidy" -j "$jobs" >"$build/tidy/report.txt" 2>&1 || true
# A run that never reached the files (a broken compile database, a crashed driver) has no
# warnings either: every kept file must have been checked.
sources=$(grep -c '"file"' "$build/tidy/compile_commands.json")
checked=$(grep -a -c -E '^clang-tidy[-0-9]* .* -quiet ' "$build/tidy/report.txt" || true)
if [ "$checked" -ne "$sources" ]; then
  cat "$build/tidy/report.txt"
  echo "clang-tidy: checked $checked of $sources library sources" >&2
  exit 1
fi
if grep -a -q -E "(warning|error): " "$build/tidy/report.txt"; then
  grep -a -E "(warning|error): " "$build/tidy/report.txt"
  exit 1
fi
echo "clang-tidy: no warnings"
