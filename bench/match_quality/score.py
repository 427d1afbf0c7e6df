#!/usr/bin/python3
"""Scores duplicate finding on labeled lists: pairwise precision, recall and F1
of every match rule of `matchkey dupes`, on generated lists of every shape of
make_labeled_list.py and on the FEBRL lists, in one table, beside two
yardsticks on the same list: the address key alone (the rule street) and an
exact match of the address line lower-cased without punctuation (naive).

    score.py [BUILD_DIR] [--rows N] [--seed S] [--shape SHAPE ...] [--no-shapes]
             [--febrl NAME ...] [--febrl-dir DIR] [--no-febrl]
             [--list FILE [--labels COLUMN]] [--rule RULE ...] [--show-errors N] [--by-kind]
             [--shuffled]

Each rule is scored against the label that says what it should find:
street, address and naive against address_id, household against
household_id, person and name against person_id (see pairs.py for the
figures). The FEBRL lists (synthetic people with typing errors, made by
others) are read where they are kept, ../shared/data/labeled/febrl beside
the repository, or --febrl-dir; their true_id (the person) labels all three,
as nobody there shares an address. Lists with first and last name columns
only are keyed with a name column "first last" made in a temporary copy,
unless the batch tool takes --first and --last. --show-errors N lists, for
each rule scored, N pairs it finds that are false and N true pairs it
misses, with what --explain says it compared. --by-kind breaks the figures
of address, household and person down on the shapes that say how each
record was written (their columns variations, true_address, true_person):
recall by variation kind, and false pairs by the components in which their
true addresses (and people) differ. --shuffled groups each list again with
its records in another order and counts the pairs found in one order only
(none, where groups do not depend on the order of the rows).
"""
import argparse
import collections
import csv
import io
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile

import lists
import pairs
from make_labeled_list import SHAPES

# Each rule and the label of what it should find.
# A rule with "+score" is the same rule grouped by the match score (--score).
RULES = [("street", "address_id"), ("address", "address_id"), ("household", "household_id"),
         ("person", "person_id"), ("name", "person_id"), ("naive", "address_id"),
         ("address+score", "address_id"), ("household+score", "household_id"), ("person+score", "person_id"),
         ("name+score", "person_id")]
NAME_RULES = {"household", "person", "name"}
EXPLAINED = {"address", "household", "person"}


def base_rule(rule):
    return rule.split("+")[0]


def help_text(tool):
    run = subprocess.run([tool, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return run.stdout.decode(errors="replace")


def run_dupes(tool, rule, path, options, explain):
    """(rows, None), or (None, what went wrong). Where --explain is refused,
    the rule runs without it."""
    scored = ["--score"] if rule.endswith("+score") else []
    command = [tool, "dupes", base_rule(rule), "--no-progress"] + scored + options + \
        (["--explain"] if explain else []) + [path]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0 and explain:
        return run_dupes(tool, rule, path, options, False)
    if run.returncode != 0:
        return None, "%s failed (%d): %s" % (" ".join(map(shlex.quote, command)), run.returncode,
                                           run.stderr.decode(errors="replace").strip())
    return list(csv.DictReader(io.StringIO(run.stdout.decode(), newline=""))), None


def naive_groups(rows):
    line1 = next((h for h in ("line1", "Address 1", "address") if h in rows[0]), None) if rows else None
    return [re.sub(r"[^a-z0-9 ]", "", r[line1].lower()).strip() for r in rows] if line1 else None


def label_of(row, column):
    value = row.get(column, "")
    return value if value != "" else None


def show(rows, index, label, shown):
    r = rows[index]
    own = " | ".join(r[h].replace("\n", "\\n") for h in shown if not h.startswith("match_"))
    explained = " | ".join("%s=%s" % (h[6:], r[h]) for h in shown if h.startswith("match_") and r[h])
    return "  [%s] %s%s" % (label, own, ("\n      compared: " + explained) if explained else "")


def error_text(rnd, lst, rule, rows, found, truth, n):
    """A sample of the rule's false and missed pairs, as text to print."""
    false, missed = pairs.error_samples(rnd, found, truth, n)
    out = []
    skip = {"record", "rid", "group", "group_size", "key", "zip_part", "street_part", "house_number", "apt_sum",
            "name_key", "variations", "true_address", "true_person"} | set(lst.labels.values())
    shown = [h for h in rows[0] if h not in skip] if rows else []
    out.append("\n### %s, %s: a sample of its errors\n" % (lst.name, rule))
    for title, sample in (("found together, labelled apart", false), ("labelled together, found apart", missed)):
        out.append("%s:" % title)
        for a, b in sample:
            out.append(show(rows, a, "group %s, label %s" % (found[a], truth[a]), shown))
            out.append(show(rows, b, "group %s, label %s" % (found[b], truth[b]), shown))
            out.append("")
        if not sample:
            out.append("  none\n")
    return "\n".join(out)


def parse_parts(text):
    return dict(field.split("=", 1) for field in text.split(";") if field) if text else {}


def by_kind_text(lst, rule, rows, found, truth):
    """Recall by variation kind and false pairs by what differs, for a list
    that says how each record was written (town, exports, people, contacts)."""
    variations = [set(r["variations"].split(";")) - {""} for r in rows]
    if base_rule(rule) == "person":
        parts = [dict(parse_parts(r["true_address"]), **parse_parts(r["true_person"])) for r in rows]
    elif base_rule(rule) == "household":
        # The household's surname is its label's; a couple's record has no person.
        parts = [dict(parse_parts(r["true_address"]), surname=r["household_id"].split(":", 1)[-1]) for r in rows]
    else:
        parts = [parse_parts(r["true_address"]) for r in rows]
    out = ["\n### %s, %s: by kind\n" % (lst.name, rule), "| variation | true pairs | found | recall |",
           "|---|---|---|---|"]
    for kind, (total, hit) in sorted(pairs.recall_by_variation(found, truth, variations).items()):
        out.append("| %s | %d | %d | %.3f |" % (kind, total, hit, hit / total))
    out += ["", "| false pairs: the true addresses%s differ in | pairs |" % (
        " and people" if rule != "address" else ""), "|---|---|"]
    false = sorted(pairs.false_by_difference(found, truth, parts).items(), key=lambda kv: (-kv[1], kv[0]))
    for what, count in false[:20]:
        out.append("| %s | %d |" % (what, count))
    if len(false) > 20:
        out.append("| %d other combinations | %d |" % (len(false) - 20, sum(c for _, c in false[20:])))
    if not false:
        out.append("| none | 0 |")
    return "\n".join(out)


def shuffled_copy(path, work, rnd):
    """A copy of the list in work with its records in another order, and the
    order: record j of the copy is record order[j] of the list."""
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader)
        records = list(reader)
    order = list(range(len(records)))
    rnd.shuffle(order)
    copy = os.path.join(work, "shuffled-" + os.path.basename(path))
    with open(copy, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(records[i] for i in order)
    return copy, order


def order_dependent_pairs(found, other):
    """Pairs grouped together in one grouping of the same records and not in
    the other."""
    common = sum(pairs.pairs(n) for n in collections.Counter(zip(found, other)).values())
    return (sum(pairs.pairs(n) for n in collections.Counter(found).values()) +
            sum(pairs.pairs(n) for n in collections.Counter(other).values()) - 2 * common)


def score_list(tool, lst, work, args, rnd):
    """(rows, [(rule, label, figures or what failed)], [texts to print after the table])."""
    path, options, has_name = lists.ready(lst, work, args.takes_first_last)
    shuffled = shuffled_copy(path, work, rnd) if args.shuffled else None
    with open(lst.path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        count = sum(1 for _ in reader)
        header = reader.fieldnames or []
    results, errors = [], []
    for rule, label in RULES:
        if rule not in args.rules or (base_rule(rule) in NAME_RULES and not has_name):
            continue
        column = lst.labels[label]
        if column not in header:
            results.append((rule, label, "%s has no label column %s (--labels names one)" % (lst.name, column)))
            continue
        if rule == "naive":
            with open(path, newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            found = naive_groups(rows)
            if found is None:
                continue
        else:
            rows, failed = run_dupes(tool, rule, path, options, args.show_errors and base_rule(rule) in EXPLAINED)
            if rows is not None and len(rows) != count:
                failed = "dupes %s wrote %d rows of %s's %d" % (rule, len(rows), lst.name, count)
            if failed:
                results.append((rule, label, failed))
                continue
            found = [r["group"] for r in rows]
        truth = [label_of(r, column) for r in rows]
        figures = pairs.score(found, truth)
        if shuffled and rule != "naive":
            copy, order = shuffled
            other_rows, failed = run_dupes(tool, rule, copy, options, False)
            if failed:
                results.append((rule, label, failed))
                continue
            other = [None] * len(order)
            for j, i in enumerate(order):
                other[i] = other_rows[j]["group"]
            figures += (order_dependent_pairs(found, other),)
        results.append((rule, label, figures))
        if args.show_errors and rule != "naive":
            errors.append(error_text(rnd, lst, rule, rows, found, truth, args.show_errors))
        if args.by_kind and base_rule(rule) in EXPLAINED and rows and "variations" in rows[0]:
            errors.append(by_kind_text(lst, rule, rows, found, truth))
    return count, results, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build", help="the build folder (default build)")
    parser.add_argument("--rows", type=int, default=200000, help="rows of each generated list (default 200000)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--shape", action="append", choices=SHAPES, help="a generated shape (default: all)")
    parser.add_argument("--no-shapes", action="store_true", help="no generated list")
    parser.add_argument("--febrl", action="append", choices=lists.FEBRL_LISTS, help="a FEBRL list (default: all)")
    parser.add_argument("--febrl-dir", default=lists.FEBRL_DIR, help="where the FEBRL lists are")
    parser.add_argument("--no-febrl", action="store_true", help="no FEBRL list")
    parser.add_argument("--list", action="append", default=[],
                        help="a labeled list of your own (then only it, with the --shape and --febrl named)")
    parser.add_argument("--labels", help="the label column of --list (default: address_id, household_id and "
                        "person_id, each for its rules)")
    parser.add_argument("--rule", action="append", choices=[r for r, _ in RULES], help="a rule (default: all)")
    parser.add_argument("--show-errors", type=int, default=0, metavar="N",
                        help="list N false and N missed pairs of each rule scored")
    parser.add_argument("--shuffled", action="store_true",
                        help="also group each list in another order of its records, and count the pairs found "
                        "in one order only")
    parser.add_argument("--by-kind", action="store_true",
                        help="for address, household and person on town, exports, people and contacts (they "
                        "note how each record was written): recall by variation kind, false pairs by what differs")
    args = parser.parse_args()
    tool = os.path.join(args.build, "apps", "matchkey", "matchkey")
    if not os.access(tool, os.X_OK):
        sys.exit("score.py: %s is missing (build first)" % tool)
    args.rules = set(args.rule or [r for r, _ in RULES])
    usage = help_text(tool)
    args.takes_first_last = "--first" in usage and "--last" in usage
    version = subprocess.run([tool, "--version"], stdout=subprocess.PIPE).stdout.decode().strip()
    print("`%s` (%s, %s)\n" % (" ".join(shlex.quote(a) for a in [sys.executable] + sys.argv), tool, version))
    rnd = random.Random(args.seed)
    with tempfile.TemporaryDirectory(prefix="match_quality-") as work:
        todo = [lists.own(path, args.labels) for path in args.list]
        if not args.no_shapes and not (args.list and not args.shape):
            todo += [lists.generated(work, shape, args.rows, args.seed) for shape in args.shape or SHAPES]
        if not args.no_febrl and not (args.list and not args.febrl):
            found, note = lists.febrl(args.febrl_dir, args.febrl or lists.FEBRL_LISTS)
            todo += found
            if note:
                print("Note: " + note + "\n")
        extra = " order-dependent pairs |" if args.shuffled else ""
        print("| list | rows | rule | label | precision | recall | F1 | pairs found | true pairs |" + extra)
        print("|---|---|---|---|---|---|---|---|---|" + ("---|" if extra else ""))
        errors, failures = [], []
        for lst in todo:
            count, results, shown = score_list(tool, lst, work, args, rnd)
            for rule, label, figures in results:
                if isinstance(figures, str):
                    print("| %s | %d | %s | %s | failed | | | | |" % (lst.name, count, rule, lst.labels[label]))
                    failures.append(figures)
                    continue
                line = "| %s | %d | %s | %s | %.3f | %.3f | %.3f | %d | %d |" % (
                    (lst.name, count, rule, lst.labels[label]) + figures[:5])
                if args.shuffled:
                    line += " %s |" % (figures[5] if len(figures) > 5 else "")
                print(line)
            sys.stdout.flush()
            errors += shown
        for text in errors:
            print(text)
    for failure in failures:
        print("score.py: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
