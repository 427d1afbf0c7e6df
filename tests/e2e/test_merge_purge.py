"""Tests of matchkey link and purge, through the command line."""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_matchkey_cli import ADDRESS_HEADER, MATCHKEY, generated, run  # noqa: E402,F401


def rows_of(text):
    return list(csv.reader(io.StringIO(text)))


def temp_file(test, data, suffix=".csv"):
    f = tempfile.NamedTemporaryFile(suffix=suffix, delete=False)
    f.write(data if isinstance(data, bytes) else data.encode())
    f.close()
    test.addCleanup(os.remove, f.name)
    return f.name


def body(data):
    """The rows of generated CSV without its header."""
    return data.split(b"\n", 1)[1]


class LinkTest(unittest.TestCase):
    REFERENCE = ("line1,city,zip,name\n12 Oak Ln,Springfield,62701,Ann\n99 Elm St,,10001,Bob\n"
                 "12 Oak Lane,Springfield,62701,Ann Lee\n7 Birch Rd,Troy,12180,Cy\n7 Birch Rd,Troy,13180,Di\n")

    def link(self, *args, data, reference=None, status=0):
        ref = temp_file(self, reference or self.REFERENCE)
        got, out, err = run("link", *args, "--reference", ref, data=data.encode())
        self.assertEqual(got, status, err)
        return rows_of(out), err

    def test_rows_come_out_with_the_reference_rows_they_match(self):
        data = ("name,line1,zip,city\n"
                "Ann L,12 Oak Lane,,Springfield\n"      # no zip: the reference's group with its city
                "Cy,5 Pine Rd,30301,\n"                # nothing like it
                "Dee,99 ELM STREET,10001,\n"           # spelled out
                "Eve,12 Oak Ln,62701,\n"               # two reference rows
                "Fay,7 Birch Rd,,Troy\n"               # two zips of the reference: ambiguous, no match
                "Gus,7 Birch Rd,12180,\n")
        rows, _ = self.link("address", data=data)
        self.assertEqual(rows[0], ["name", "line1", "zip", "city", "ref_row", "ref_matches"])
        self.assertEqual([r[0] + ":" + r[4] + ":" + r[5] for r in rows[1:]],
                         ["Ann L:1:2", "Cy::0", "Dee:2:1", "Eve:1:2", "Fay::0", "Gus:4:1"])

    def test_only_matched_or_unmatched_rows(self):
        data = "line1,zip\n12 Oak Ln,62701\n5 Pine Rd,30301\n99 Elm St,10001\n"
        matched, _ = self.link("address", "--matched", data=data)
        self.assertEqual([r[0] for r in matched[1:]], ["12 Oak Ln", "99 Elm St"])
        unmatched, err = self.link("address", "--unmatched", "--stats", data=data)
        self.assertEqual(unmatched, [["line1", "zip"], ["5 Pine Rd", "30301"]])  # as they came
        self.assertIn("rows matched 2, unmatched 1", err)
        self.assertIn("reference: rows read 5, keyed 5", err)

    def test_person_rule_and_explained_matches(self):
        data = "name,line1,zip\nAnn,12 Oak Ln,62701\nBob,12 Oak Ln,62701\n"
        rows, _ = self.link("person", "--explain", data=data)
        self.assertIn("match_given", rows[0])
        self.assertEqual([r[-2:] for r in rows[1:]], [["1", "1"], ["", "0"]])

    def test_reference_rows_are_numbered_as_records_of_the_file(self):
        # A bad record of the reference is skipped but keeps its number.
        reference = "line1,zip\n1 Elm St,11111\nbad,row,here\n2 Elm St,22222\n"
        rows, err = self.link("address", data="line1,zip\n2 Elm St,22222\n", reference=reference, status=2)
        self.assertEqual(rows[1][-2:], ["3", "1"])
        self.assertIn("line 3: has 3 fields, the header has 2; row skipped", err)
        self.assertIn("reference ", err)

    def test_errors(self):
        ref = temp_file(self, "road,zip\n1 Elm,1\n")
        empty = temp_file(self, "")
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        for args, message in [(("link", "address"), "link needs --reference FILE"),
                              (("link", "address", "--reference", empty), "the reference " + empty + ": the input "
                                                                          "is empty"),
                              (("link", "address", "--reference", folder), "cannot read " + folder + ": Is a "
                                                                           "directory"),
                              (("link", "address", "--reference", "-"), "--reference - and the list both read "
                                                                        "standard input"),
                              (("link", "address", "--reference", ref), "the reference " + ref + ": the input has "
                                                                        "no column 'line1'"),
                              (("link", "address", "--reference", "/nonexistent.csv"), "cannot open /nonexistent.csv"),
                              (("link", "address", "--reference", ref, "--matched", "--unmatched"), "exclude each other"),
                              (("dupes", "address", "--reference", ref), "--reference goes with link"),
                              (("link", "street", "--reference", ref, "--explain"), "--explain shows")]:
            with self.subTest(args=args):
                status, out, err = run(*args, data=b"line1,zip\n1 Elm,1\n")
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)

    def test_the_same_as_dupes_of_both_lists_together_on_any_jobs_and_spilled(self):
        # The list shares rows with the reference, and has rows of its own.
        everything = generated(30000)
        reference_data = everything[:everything.index(b"\n", len(everything) * 2 // 3) + 1]
        list_data = b"line1,line2,city,state,zip\n" + body(everything)[len(body(reference_data)) // 2:]
        reference = temp_file(self, reference_data)
        references = len(rows_of(reference_data.decode())) - 1
        # The oracle: dupes of the reference and then the list, in one file.
        _, together, _ = run("dupes", "address", data=reference_data + body(list_data))
        grouped = rows_of(together)[1:]
        first_reference_row, reference_rows = {}, {}
        for number, row in enumerate(grouped[:references], 1):
            first_reference_row.setdefault(row[-2], number)
            reference_rows[row[-2]] = reference_rows.get(row[-2], 0) + 1
        expected = [[str(first_reference_row.get(row[-2], "")), str(reference_rows.get(row[-2], 0))]
                    for row in grouped[references:]]
        single = run("link", "address", "--reference", reference, "--jobs", "1", data=list_data)
        self.assertEqual(single[0], 0, single[2])
        self.assertEqual([r[-2:] for r in rows_of(single[1])[1:]], expected)
        self.assertGreater(sum(1 for e in expected if e[0]), 1000)
        self.assertGreater(sum(1 for e in expected if not e[0]), 1000)
        for args in (["--jobs", "8"], ["--jobs", "3", "--memory", "1K"]):
            with self.subTest(args=args):
                self.assertEqual(run("link", "address", "--reference", reference, *args, data=list_data), single)


class PurgeTest(unittest.TestCase):
    DATA = ("name,line1,zip,phone,updated\n"
            "Ann,12 Oak Ln,62701,,2020-01-01\n"
            "Bob,99 Elm St,10001,555,2021-05-05\n"
            "Ann Lee,12 Oak Lane,,555-1234,2023-02-02\n"
            "Cy,5 Pine Rd,30301,,\n"
            "\"Ann \"\"A\"\" L\",12 OAK LN,62701,,2019-12-31\n"
            "Bo,99 Elm Street,10001,,\n")

    def purge(self, *args, data=None, status=0):
        dropped = temp_file(self, "")
        data = data or self.DATA
        got, out, err = run("purge", "address", *args, "--dropped", dropped,
                            data=data if isinstance(data, bytes) else data.encode())
        self.assertEqual(got, status, err)
        with open(dropped, encoding="utf-8", errors="surrogateescape") as f:
            return rows_of(out), rows_of(f.read()), err

    def test_the_record_each_rule_keeps(self):
        # Ann's group is rows 1, 3 and 5; Bob's rows 2 and 6.
        cases = [((), ["Ann", "Bob", "Cy"], [("Ann Lee", "1"), ('Ann "A" L', "1"), ("Bo", "2")]),
                 (("--keep", "last"), ['Ann "A" L', "Bo", "Cy"], [("Ann Lee", "5"), ("Ann", "5"), ("Bob", "6")]),
                 (("--keep", "complete"), ["Ann", "Bob", "Cy"], [("Ann Lee", "1"), ('Ann "A" L', "1"), ("Bo", "2")]),
                 (("--prefer", "updated"), ['Ann "A" L', "Bob", "Cy"],
                  [("Ann", "5"), ("Ann Lee", "5"), ("Bo", "2")]),  # an empty value is never preferred
                 (("--prefer", "UPDATED", "--descending"), ["Ann Lee", "Bob", "Cy"],
                  [("Ann", "3"), ('Ann "A" L', "3"), ("Bo", "2")]),
                 (("--prefer", "phone"), ["Ann Lee", "Bob", "Cy"], [("Ann", "3"), ('Ann "A" L', "3"), ("Bo", "2")])]
        for args, kept, dropped in cases:
            with self.subTest(args=args):
                kept_rows, dropped_rows, _ = self.purge(*args)
                self.assertEqual(kept_rows[0], ["name", "line1", "zip", "phone", "updated"])
                self.assertEqual([r[0] for r in kept_rows[1:]], kept)
                self.assertEqual(dropped_rows[0], ["name", "line1", "zip", "phone", "updated", "kept_row"])
                self.assertEqual([(r[0], r[-1]) for r in dropped_rows[1:]], dropped)

    def test_numbers_are_preferred_by_value(self):
        # Text after every number in either order: N/A is never kept over a score.
        data = ("line1,zip,score\n1 Elm St,11111,9\n1 Elm St,11111,N/A\n1 Elm St,11111,10\n1 Elm St,11111,-2.5\n"
                "1 Elm St,11111,x\n1 Elm St,11111,\n")
        for args, kept in [(("--prefer", "score"), "-2.5"), (("--prefer", "score", "--descending"), "10"),
                           (("--prefer", "score", "--descending", "--memory", "1K"), "10")]:
            with self.subTest(args=args):
                kept_rows, _, _ = self.purge(*args, data=data)
                self.assertEqual([r[2] for r in kept_rows[1:]], [kept])
        data = "line1,zip,score\n1 Elm St,11111,9\n1 Elm St,11111,10\n1 Elm St,11111,0009.50\n"
        kept_rows, _, _ = self.purge("--prefer", "score", "--descending", data=data)
        self.assertEqual(kept_rows[1][2], "10")
        # The column of that very name, whatever comes before it in another case; a name only another
        # case gives, of two columns, is refused.
        data = "line1,zip,Score,score\n1 Elm St,11111,1,20\n1 Elm St,11111,2,10\n"
        for name, kept in [("score", "10"), ("Score", "20")]:
            with self.subTest(prefer=name):
                kept_rows, _, _ = self.purge("--prefer", name, data=data)
                self.assertEqual(kept_rows[1][3], kept)
        status, out, err = run("purge", "address", "--prefer", "SCORE", data=data.encode())
        self.assertEqual((status, out), (2, ""))
        self.assertIn("--prefer 'SCORE' could be the column 'Score' (column 3) or 'score' (column 4)", err)

    def test_fill_takes_empty_fields_from_the_group(self):
        kept, dropped, err = self.purge("--fill", "--stats")
        self.assertEqual(kept[1], ["Ann", "12 Oak Ln", "62701", "555-1234", "2020-01-01"])
        self.assertEqual(kept[2], ["Bob", "99 Elm St", "10001", "555", "2021-05-05"])
        self.assertEqual(dropped[1], ["Ann Lee", "12 Oak Lane", "", "555-1234", "2023-02-02", "1"])  # left as it was
        self.assertIn("groups 3, records kept 3, left out 3, fields filled 1", err)
        # A value with quotes is written back as CSV.
        kept, _, _ = self.purge("--fill", "--prefer", "phone",
                                data='name,line1,zip,phone\n,1 Elm St,11111,1\n"A ""B"", C",1 Elm St,11111,\n')
        self.assertEqual(kept[1], ['A "B", C', "1 Elm St", "11111", "1"])

    def test_kept_rows_are_numbered_as_records_of_the_file(self):
        data = "line1,zip\n1 Elm St,11111\nbad,row,here\n2 Elm St,22222\n2 Elm St,22222\n"
        kept, dropped, err = self.purge(data=data, status=2)
        self.assertEqual([r[0] for r in kept[1:]], ["1 Elm St", "2 Elm St"])
        self.assertEqual(dropped[1], ["2 Elm St", "22222", "3"])
        self.assertIn("line 3: has 3 fields", err)

    def test_errors(self):
        for args, message in [(("--prefer", "nothing"), "no column 'nothing' for --prefer"),
                              (("--keep", "best"), "--keep takes first, last or complete"),
                              (("--keep", "last", "--prefer", "zip"), "exclude each other"),
                              (("--descending",), "--descending goes with --prefer"),
                              (("--dropped", "/nonexistent/d.csv"), "cannot open /nonexistent/d.csv")]:
            with self.subTest(args=args):
                status, out, err = run("purge", "address", *args, data=self.DATA.encode())
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)
        status, _, err = run("dupes", "address", "--fill", data=self.DATA.encode())
        self.assertEqual(status, 2)
        self.assertIn("--fill goes with purge", err)

    def test_dropped_is_never_a_file_purge_reads(self):
        data = temp_file(self, self.DATA)
        decisions = temp_file(self, "matchkey review decisions 1 address\n", suffix=".decisions")
        link = data + ".link"
        os.symlink(data, link)
        self.addCleanup(os.remove, link)
        for dropped, what in [(data, "is the input"), (link, "is the input"), (decisions, "is the decisions")]:
            with self.subTest(dropped=dropped):
                status, out, err = run("purge", "address", data, "--decisions", decisions, "--dropped", dropped)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("--dropped " + dropped + " " + what, err)
        with open(data) as f:
            self.assertEqual(f.read(), self.DATA)
        with open(decisions) as f:
            self.assertEqual(f.read(), "matchkey review decisions 1 address\n")
        # Standard output appended to the input is refused too.
        with open(data, "a") as out:
            status = subprocess.run([MATCHKEY, "purge", "address", data], stdout=out, stderr=subprocess.PIPE,
                                    timeout=60)
        self.assertEqual(status.returncode, 2)
        self.assertIn(b"the output is the input", status.stderr)
        with open(data) as f:
            self.assertEqual(f.read(), self.DATA)
        # And the records kept and dropped never go to one file or pipe, where they would mix.
        kept = temp_file(self, "")
        for to_file, dropped in [(True, kept), (True, "/dev/stdout"), (False, "/dev/stdout")]:
            with self.subTest(dropped=dropped, to_file=to_file), open(kept, "w") as f:
                result = subprocess.run([MATCHKEY, "purge", "address", data, "--dropped", dropped],
                                        stdout=f if to_file else subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn(("--dropped " + dropped + " is the standard output").encode(), result.stderr)
        with open(kept) as f:
            self.assertEqual(f.read(), "")
        status, out, _ = run("purge", "address", "--dropped", os.devnull, data=self.DATA.encode())
        self.assertEqual(status, 0)
        self.assertNotEqual(out, "")

    def test_nothing_is_written_when_the_decisions_do_not_fit(self):
        dropped = temp_file(self, "what was there\n")
        decisions = temp_file(self, "matchkey review decisions 1 address\nkeep 1 2 0000000000000001\n")
        status, out, err = run("purge", "address", "--decisions", decisions, "--dropped", dropped,
                               data=self.DATA.encode())
        self.assertEqual((status, out), (2, ""))
        self.assertIn("do not fit this list", err)
        with open(dropped) as f:
            self.assertEqual(f.read(), "what was there\n")

    def test_a_failed_write_names_the_dropped_file(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        status, _, err = run("purge", "address", "--dropped", "/dev/full", data=self.DATA.encode())
        self.assertEqual(status, 2)
        self.assertIn("cannot write /dev/full: ", err)

    def test_one_group_larger_than_the_output_buffers(self):
        # 40,000 records of one address (over 2 MB): the kept one filled from the first that has each field,
        # the others written in rank order as the sort gives them, spilled or not.
        rows = [("Person %d" % i, "1 Elm St", "11111", "555-%d" % i if i % 7 == 3 else "", "" if i % 5 else "n%d" % i)
                for i in range(40000)]
        data = "name,line1,zip,phone,note\n" + "".join(",".join(r) + "\n" for r in rows)
        for more in ([], ["--memory", "1K", "--jobs", "3"]):
            with self.subTest(args=more):
                kept, dropped, _ = self.purge("--fill", "--keep", "last", *more, data=data)
                self.assertEqual(kept[1:], [["Person 39999", "1 Elm St", "11111", "555-39994", "n39995"]])
                self.assertEqual(dropped[1:], [list(r) + ["40000"] for r in reversed(rows[:-1])])

    def test_the_same_on_any_jobs_spilled_or_not_and_as_dupes_groups(self):
        data = generated(30000) + body(generated(8000))  # every row of the second part a dupe
        args = ["--prefer", "zip", "--descending", "--fill"]
        single = self.purge(*args, "--jobs", "1", data=data)
        for more in (["--jobs", "8"], ["--jobs", "3", "--memory", "1K"], ["--jobs", "2", "--memory", "300K"]):
            with self.subTest(args=more):
                self.assertEqual(self.purge(*args, *more, data=data), single)
        # Kept with --keep first: each group's first record, where it first appears; the others
        # name it.
        _, out, _ = run("dupes", "address", data=data)
        grouped = rows_of(out)[1:]
        kept, dropped, _ = self.purge(data=data)
        first_of = {}
        expected_kept, expected_dropped = [], []
        for number, row in enumerate(grouped, 1):
            if row[-2] not in first_of:
                first_of[row[-2]] = number
                expected_kept.append(row[:5])
        for number, row in enumerate(grouped, 1):
            if first_of[row[-2]] != number:
                expected_dropped.append((row[-2], row[:5] + [str(first_of[row[-2]])]))
        expected_dropped.sort(key=lambda d: int(d[0]))  # in group order
        self.assertEqual(kept[1:], expected_kept)
        self.assertEqual(dropped[1:], [d[1] for d in expected_dropped])
        self.assertGreater(len(dropped), 8000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
