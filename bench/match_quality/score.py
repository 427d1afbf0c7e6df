#!/usr/bin/python3
"""Scores duplicate finding on labeled lists: pairwise precision, recall and F1
of every match rule of `matchkey dupes`, against the labels the list was made
with (see make_labeled_list.py), beside two yardsticks measured on the same
list: the address key alone (the rule street) and an exact match of the
address line lower-cased without punctuation.

    score.py [BUILD_DIR] [--rows N] [--seed S] [--shape SHAPE ...] [--list FILE --labels COLUMN]

A pair is two records of one group. Precision is the share of the pairs
found that are true (both records have the same label), recall the share of
the true pairs that are found, F1 their harmonic mean; records alone in their
group make no pairs. --list scores a list of your own that has a label column.
"""
import argparse
import collections
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# What each rule finds, and the label that says what is really the same.
RULES = [("street", "address_id"), ("address", "address_id"), ("household", "household_id"),
         ("person", "person_id")]


def pairs(n):
    return n * (n - 1) // 2


def score(found, truth):
    """Pairwise precision, recall and F1 of groups (one label a row) against labels."""
    both = collections.Counter(zip(found, truth))
    true_found = sum(pairs(n) for n in both.values())
    found_pairs = sum(pairs(n) for n in collections.Counter(found).values())
    true_pairs = sum(pairs(n) for n in collections.Counter(truth).values())
    precision = true_found / found_pairs if found_pairs else 1.0
    recall = true_found / true_pairs if true_pairs else 1.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return precision, recall, f1, found_pairs, true_pairs


def run_dupes(tool, rule, path, extra):
    run = subprocess.run([tool, "dupes", rule, "--no-progress"] + extra + [path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if run.returncode != 0:
        sys.exit(f"score.py: matchkey dupes {rule} failed: {run.stderr.decode()}")
    out = run.stdout.decode()
    rows = list(csv.DictReader(io.StringIO(out, newline="")))
    return rows


def naive_groups(rows, line1):
    return [re.sub(r"[^a-z0-9 ]", "", r[line1].lower()).strip() for r in rows]


def score_list(tool, path, columns):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        rows = list(reader)
        header = reader.fieldnames
    has_name = any(h in header for h in ("name", "Full Name"))
    line1 = "line1" if "line1" in header else "Address 1"
    results = []
    for rule, label in RULES:
        if rule in ("person", "household") and not has_name:
            continue
        out = run_dupes(tool, rule, path, columns)
        results.append((rule, label, score([r["group"] for r in out], [r[label] for r in out])))
    results.append(("naive line1", "address_id", score(naive_groups(rows, line1), [r["address_id"] for r in rows])))
    return len(rows), results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rows", type=int, default=200000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--shape", action="append", choices=["mixed", "crm", "sites", "guides"])
    parser.add_argument("--list", help="a labeled list of your own")
    args = parser.parse_args()
    tool = os.path.join(args.build, "apps", "matchkey", "matchkey")
    if not os.access(tool, os.X_OK):
        sys.exit(f"score.py: {tool} is missing (build first)")
    with tempfile.TemporaryDirectory() as work:
        lists = []
        if args.list:
            lists.append(("your list", args.list, []))
        for shape in args.shape or (["mixed", "crm", "sites", "guides"] if not args.list else []):
            path = os.path.join(work, shape + ".csv")
            with open(path, "wb") as out:
                subprocess.run([sys.executable, os.path.join(HERE, "make_labeled_list.py"), "--rows", str(args.rows),
                                "--seed", str(args.seed), "--shape", shape], check=True, stdout=out)
            lists.append((shape, path, []))
        print("| list | rows | rule | precision | recall | F1 | pairs found | true pairs |")
        print("|---|---|---|---|---|---|---|---|")
        for name, path, columns in lists:
            count, results = score_list(tool, path, columns)
            for rule, label, (p, r, f1, found, true) in results:
                print(f"| {name} | {count} | {rule} | {p:.3f} | {r:.3f} | {f1:.3f} | {found} | {true} |")


if __name__ == "__main__":
    main()
