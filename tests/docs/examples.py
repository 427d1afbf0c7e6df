"""The examples of a Markdown document, as it writes them.

A ```console block holds commands after "$ " and, on the lines that follow
each, what it writes (standard output and error together); ```pycon blocks
are Python sessions (doctest); in ```sql blocks, a statement followed by
lines beginning "--  " gives the rows it returns, columns joined by " | ".
Other blocks (```sh, ```text, ...) are instructions or pictures, not run.
"""
import re

_BLOCK = re.compile(r"^```(\w+)\n(.*?)^```\n", re.M | re.S)


def blocks(text, kind):
    """Each block of a kind: (line number of its first line, its text)."""
    for m in _BLOCK.finditer(text):
        if m.group(1) == kind:
            yield text.count("\n", 0, m.start(2)) + 1, m.group(2)


def console_commands(block):
    """(command, expected output lines) of a console block."""
    commands = []
    for line in block.splitlines():
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
    return commands


def sql_statements(block):
    """(statement, expected rows or None) of a sql block; comments that do
    not begin "--  " are left out."""
    statements, current = [], []
    for line in block.splitlines():
        if line.startswith("--  "):
            if statements and not current:
                if statements[-1][1] is None:
                    statements[-1][1] = []
                statements[-1][1].append(line[4:])
            continue
        if line.startswith("--") or not line.strip():
            continue
        current.append(line)
        if line.rstrip().endswith(";"):
            statements.append(["\n".join(current), None])
            current = []
    return [tuple(s) for s in statements]
