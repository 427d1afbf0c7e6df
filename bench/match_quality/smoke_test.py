#!/usr/bin/python3
"""Smoke test of the match-quality scorer: it runs on small lists of every
shape and on a FEBRL-shaped list of eight records, and prints a figure for
each list and rule. No figure is checked against a threshold: quality is
measured by score.py, not held by a test. MATCHKEY_BUILD names the build."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pairs  # noqa: E402
from make_labeled_list import SHAPES  # noqa: E402

BUILD = os.environ.get("MATCHKEY_BUILD", os.path.join(HERE, "..", "..", "build"))
# The shapes that write how each record was made (and keep labels no rule
# could miss for want of a difference in the text).
NEW_SHAPES = ["town", "exports", "people", "contacts"]
ROW = re.compile(r"^\| (\S+) \| (\d+) \| (\w+) \| (\w+) \| ([\d.]+) \| ([\d.]+) \| ([\d.]+) \| (\d+) \| (\d+) \|")


def score(*options):
    run = subprocess.run([sys.executable, os.path.join(HERE, "score.py"), BUILD] + list(options),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


class Figures(unittest.TestCase):
    def test_pairwise_figures(self):
        cases = [  # found, truth, (precision, recall, found pairs, true pairs)
            ("aabb", "aabb", (1.0, 1.0, 2, 2)),
            ("aaaa", "aabb", (1 / 3, 1.0, 6, 2)),
            ("abcd", "aabb", (1.0, 0.0, 0, 2)),
            ("aaab", "aaa-", (1.0, 1.0, 3, 3)),  # the unlabelled record left out
        ]
        for found, truth, (p, r, found_pairs, true_pairs) in cases:
            got = pairs.score(list(found), [None if t == "-" else t for t in truth])
            self.assertAlmostEqual(got[0], p, msg=(found, truth))
            self.assertAlmostEqual(got[1], r, msg=(found, truth))
            self.assertEqual(got[3:], (found_pairs, true_pairs), msg=(found, truth))

    def test_error_samples_are_errors(self):
        import random
        found, truth = list("aaabbc"), list("aabbcc")
        false, missed = pairs.error_samples(random.Random(1), found, truth, 5)
        self.assertTrue(false and missed)
        self.assertTrue(all(found[a] == found[b] and truth[a] != truth[b] for a, b in false))
        self.assertTrue(all(truth[a] == truth[b] and found[a] != found[b] for a, b in missed))


class Labels(unittest.TestCase):
    def test_records_written_alike_have_one_label(self):
        """No rule could tell apart two records written alike (case,
        punctuation and blanks aside), so they must not carry two labels; and
        an address's true components are its alone."""
        import collections
        import csv
        for shape in NEW_SHAPES:
            run = subprocess.run([sys.executable, os.path.join(HERE, "make_labeled_list.py"), "--rows", "3000",
                                  "--shape", shape], stdout=subprocess.PIPE, check=True)
            rows = list(csv.DictReader(run.stdout.decode().splitlines(keepends=True)))
            own = [h for h in rows[0] if h not in ("record", "address_id", "person_id", "household_id",
                                                   "variations", "true_address", "true_person")]
            names = [h for h in own if h in ("name", "First Name", "Last Name")]

            def written(r, columns):
                return "|".join(re.sub(r"[^a-z0-9]+", " ", r[h].lower()).strip() for h in columns)

            for label, key in (("address_id", "true_address"), ("person_id", None), ("household_id", None)):
                columns = [h for h in own if h not in names] if label == "address_id" else own
                seen = collections.defaultdict(set)
                for r in rows:
                    if r[label]:
                        seen[written(r, columns)].add(r[label])
                        if key:
                            seen[r[key]].add(r[label])
                self.assertEqual([k for k, v in seen.items() if len(v) > 1], [], (shape, label))


class Scorer(unittest.TestCase):
    def test_every_shape_and_a_febrl_list(self):
        code, out, err = score("--rows", "300", "--febrl-dir", os.path.join(HERE, "testdata"), "--febrl", "febrl1",
                               "--show-errors", "1", "--by-kind", "--shuffled")
        self.assertEqual(code, 0, err)
        rows = [m.groups() for m in map(ROW.match, out.splitlines()) if m]
        self.assertTrue(rows, out)
        scored = {(r[0], r[2]) for r in rows}
        for name in SHAPES + ["febrl1"]:
            for rule in ("street", "address", "naive"):
                self.assertIn((name, rule), scored, out)
        for name in ["mixed", "people", "contacts", "febrl1"]:
            self.assertIn((name, "person"), scored, out)
        for r in rows:
            self.assertTrue(all(0.0 <= float(x) <= 1.0 for x in r[4:7]), r)
        self.assertIn("### febrl1, person: a sample of its errors", out)
        for name in ["town", "exports", "people", "contacts"]:
            self.assertIn("### %s, address: by kind" % name, out)

    def test_missing_febrl_folder_is_a_note(self):
        with tempfile.TemporaryDirectory() as empty:
            code, out, err = score("--rows", "50", "--shape", "mixed", "--rule", "address", "--febrl-dir", empty)
        self.assertEqual(code, 0, err)
        self.assertIn("not found in " + empty, out)
        self.assertIn("| mixed | 50 | address |", out)


if __name__ == "__main__":
    if not os.access(os.path.join(BUILD, "apps", "matchkey", "matchkey"), os.X_OK):
        print("skipped: no batch tool in %s (set MATCHKEY_BUILD)" % BUILD)
        sys.exit(77)
    unittest.main()
