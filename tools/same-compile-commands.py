"""Usage: same-compile-commands.py BUILD_A BUILD_B [ONLY_IN_ONE_FOLDER...]

Checks that two builds of this tree, configured with
CMAKE_EXPORT_COMPILE_COMMANDS, compile every source they share with the same
command: an optional part (the PostgreSQL extension, the benchmarks) must not
change how the rest is compiled. Sources that only one build compiles must lie
in one of the folders named (relative to the source tree). Exits 1 on any
difference, naming it.
"""
import json
import os
import sys


def commands(build_dir):
    """(source, object) -> command, with the build folder's path made neutral."""
    build_dir = os.path.realpath(build_dir)
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    found = {}
    for e in entries:
        command = e["command"].replace(build_dir, "BUILD")
        output = e.get("output") or command.split(" -o ", 1)[1].split(" ", 1)[0]
        # A source the build makes (the word tables) is named within its build folder.
        source = e["file"].replace(build_dir, "BUILD")
        found[(source, os.path.relpath(os.path.join(e["directory"], output), build_dir))] = command
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    a_dir, b_dir, *optional = sys.argv[1:]
    source_dir = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    optional = [os.path.join(source_dir, folder.strip("/")) + os.sep for folder in optional]
    a, b = commands(a_dir), commands(b_dir)
    faults = []
    for key in sorted(a.keys() & b.keys()):
        if a[key] != b[key]:
            faults.append(f"{key[0]} is compiled differently:\n  {a_dir}: {a[key]}\n  {b_dir}: {b[key]}")
    for key in sorted(a.keys() ^ b.keys()):
        if not any(key[0].startswith(folder) for folder in optional):
            faults.append(f"{key[0]} is compiled by {a_dir if key in a else b_dir} only")
    for fault in faults:
        print("same-compile-commands: " + fault, file=sys.stderr)
    if not a.keys() & b.keys():
        print("same-compile-commands: the builds share no source", file=sys.stderr)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
