#!/usr/bin/python3
"""Makes keying/words/nicknames.txt from the public nickname table.

    tools/make-nicknames.py ../shared/data/names/nicknames.csv > keying/words/nicknames.txt

The table's rows are "name,has_nickname,nickname" in lower case; each name
becomes one line, the name first and then its nicknames, upper case, letters
only (K.C. is KC). A few rows relate two names that lists use for two
different people (LOOSE below): they are left out.
"""
import csv
import re
import sys

# Rows of the table that join two common names of different people: Bill is
# William's and Will's, not Robert's; Peter is not Patrick; a man's and a
# woman's name are two people.
LOOSE = {
    ("robert", "bill"), ("robert", "billy"), ("bill", "robert"), ("billy", "robert"),
    ("bill", "fred"), ("bert", "bob"), ("bert", "bobby"), ("andrea", "andrew"),
    ("wilma", "william"), ("wilma", "billiewilhelm"), ("patrick", "peter"),
    ("susan", "hannah"), ("susannah", "hannah"), ("aaron", "erin"), ("jacqueline", "jack"),
    ("alexandria", "alexander"), ("laurinda", "lawrence"),
}


def main():
    lines = {}
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        if next(reader) != ["name1", "relationship", "name2"]:
            sys.exit("make-nicknames: not the nickname table's header")
        for name, relation, nickname in reader:
            if relation != "has_nickname" or (name, nickname) in LOOSE:
                continue
            name = re.sub("[^A-Z]", "", name.upper())
            nickname = re.sub("[^A-Z]", "", nickname.upper())
            if name and nickname and name != nickname:
                lines.setdefault(name, set()).add(nickname)
    print("# Given names and their nicknames: the name, then its nicknames. Made by")
    print("# tools/make-nicknames.py from the nickname table of")
    print("# github.com/carltonnorthern/nicknames (names.csv, commit")
    print("# 21d75051c39cb022d145388d60c87dc30505228b), Apache License 2.0: see")
    print("# LICENSE-nicknames.txt. Remake it with that script rather than editing it.")
    for name in sorted(lines):
        print("|".join([name] + sorted(lines[name])))


main()
