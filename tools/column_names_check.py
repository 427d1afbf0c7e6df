"""Usage: column_names_check.py MATCHKEY DOCUMENT...

The names each part's column is also found by, as `matchkey --help` lists
them (keying/column_names.cpp), must be those of the table in each document
(a manual page in scdoc or a Markdown page); names each difference."""
import re
import subprocess
import sys


def from_help(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    table, part = {}, None
    for line in text[text.index("\nColumn names:"):].splitlines():
        found = re.match(r"  (\w+):\s+(.*)", line)
        if found:
            part = found.group(1)
            table[part] = found.group(2)
        elif part and line.startswith("          "):
            table[part] += " " + line.strip()
    return {p: [n.strip() for n in names.split(",")] for p, names in table.items()}


def from_document(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    table = {}
    for part, names in re.findall(r"^\| (\w+) \| (.*) \|$", text, re.M):  # Markdown
        table[part] = names
    for part, names in re.findall(r"^\|  (\w+)\n:  (.*)$", text, re.M):  # scdoc
        table[part] = names
    parts = ("line1", "line2", "city", "state", "zip", "name", "first", "middle", "last", "suffix")
    return {p: [n.strip() for n in names.split(",")] for p, names in table.items() if p in parts}


def main():
    expected = from_help(sys.argv[1])
    status = 0
    for document in sys.argv[2:]:
        found = from_document(document)
        if found != expected:
            for part in sorted(set(expected) | set(found)):
                if expected.get(part) != found.get(part):
                    print(f"{document}: {part}: {found.get(part)}, but matchkey --help lists {expected.get(part)}")
            status = 1
    if status == 0:
        print("the same column names in matchkey --help and " + ", ".join(sys.argv[2:]))
    return status


if __name__ == "__main__":
    sys.exit(main())
