#!/usr/bin/env bash
# The project's one style, checked: every C++ file laid out as .clang-format
# says, and the names of the project's own code as .clang-tidy's naming rules
# say (through the compile commands of a configured build).
#
# Usage: tools/check-style.sh [BUILD_DIR]     (default build)
#        tools/check-style.sh --fix           lays the files out in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
build=${1:-build}
[ -f "$build/compile_commands.json" ] ||
    { echo "check-style: $build/compile_commands.json is missing (configure the build first)" >&2; exit 1; }

echo "check-style: layout (clang-format)"
clang-format --dry-run -Werror "${files[@]}"

echo "check-style: names (clang-tidy)"
sources="$PWD/(apps|bench|common|examples|fuzz|keying|matchkey|postgres|python|tests|textui)/"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build's commands are GCC's: clang leaves out a flag it does not know,
# and the compiler's own warnings are the build's business, not this check's.
/usr/bin/python3 - "$build/compile_commands.json" "$work/compile_commands.json" <<'PY'
import json, sys
commands = json.load(open(sys.argv[1]))
for c in commands:
    c["command"] = " ".join(a for a in c["command"].split(" ") if a not in ("-mtls-dialect=gnu2", "-Werror")) + " -w"
json.dump(commands, open(sys.argv[2], "w"))
PY
log=$work/tidy.log
if ! run-clang-tidy -quiet -j "$(nproc)" -p "$work" "$sources" >"$log" 2>&1 || grep -q 'warning:' "$log"; then
    grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
    echo "check-style: names that do not follow .clang-tidy (above)" >&2
    exit 1
fi
