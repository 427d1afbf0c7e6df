"""End-to-end tests of matchkey review on a terminal, driven in tmux: the
screen, the keys, every decision in the decisions file as it is made, a
review ended at any moment and resumed, and purge honouring it."""
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import Pane, process_ends  # noqa: E402

MATCHKEY = os.environ.get("MATCHKEY", "matchkey")

# Three groups: Ann's three records (group 1), Bob's two (group 2), Eve's four (group 4).
LIST = ("name,line1,city,zip,phone\n"
        "Ann Lee,12 Oak Ln,Springfield,62701,\n"
        "Bob Ray,99 Elm St,,10001,555\n"
        "Ann Lee,12 Oak Lane,Springfield,,555-1234\n"
        "Cy Doe,5 Pine Rd,,30301,\n"
        "Ann B Lee,12 OAK LN,,62701,\n"
        "Bo Ray,99 Elm Street,,10001,\n"
        "Eve Fox,7 Birch Rd,Troy,12180,1\n"
        "Eve Fox,7 Birch Road,Troy,12180,2\n"
        "E Fox,7 BIRCH RD,,12180,3\n"
        "Eve F,7 Birch Rd,,12180,4\n")


def matchkey(*args, data=None):
    return subprocess.run([MATCHKEY, *args], input=data, capture_output=True, timeout=60, text=True)


class ReviewTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="review-test-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        self.list = os.path.join(self.dir, "list.csv")
        self.grouped = os.path.join(self.dir, "grouped.csv")
        self.decisions = self.grouped + ".decisions"
        with open(self.list, "w") as f:
            f.write(LIST)
        result = matchkey("dupes", "address", "--explain", self.list)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.grouped, "w") as f:
            f.write(result.stdout)

    def start(self, *args, prefix="", env=None, grouped=None):
        pane = Pane("%s review address %s %s" % (shlex.quote(MATCHKEY), " ".join(args),
                                                  shlex.quote(grouped or self.grouped)), prefix=prefix, env=env)
        self.addCleanup(pane.close)
        pane.wait_for("matchkey review")
        return pane

    def lines(self):
        with open(self.decisions) as f:
            return f.read().splitlines()

    def wait_for_line(self, line, timeout=5.0):
        """The decisions file's last line is line, or begins with it and a
        record's print (each is on the disk as it is made)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            last = self.lines()[-1] if os.path.exists(self.decisions) else ""
            if last == line or (last.startswith(line + " ") and len(last) == len(line) + 17):
                return
            time.sleep(0.02)
        self.fail("the decisions do not end with %r: %r" % (line, self.lines()))

    def row(self, pane, y):
        return pane.screen(blanks=True).split("\n")[y - 1]

    def test_the_screen_shows_a_group_in_aligned_columns_with_what_the_match_compared(self):
        pane = self.start()
        screen = pane.wait_for("group 1  (1 of 3)")
        self.assertIn("matchkey review address", self.row(pane, 1))  # the rule
        self.assertIn("3 records; purge keeps record 1 (by --keep first)", screen)
        self.assertTrue(self.row(pane, 5).startswith("k 1"))
        header = self.row(pane, 4)
        for column in ("#", "matched on", "name", "line1", "city", "zip"):
            self.assertIn(column, header)
        # Aligned: each column's values start where its name does.
        x = header.index("line1")
        self.assertEqual([self.row(pane, y)[x:x + 11].rstrip() for y in (5, 6, 7)],
                         ["12 Oak Ln", "12 Oak Lane", "12 OAK LN"])
        m = header.index("matched on")
        self.assertEqual(self.row(pane, 5)[m:m + 8], "house 12")  # the components compared
        self.assertIn("read as: 12 OAK LN, SPRINGFIELD, 62701", screen)
        self.assertIn("matched on: house 12  street OAK  type LN  city SPRINGFIELD  zip 62701", screen)
        self.assertIn("F10 end (decisions are saved)", screen)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        self.assertTrue(pane.terminal_restored())

    def test_every_decision_is_written_as_it_is_made(self):
        pane = self.start()
        pane.wait_for("group 1  (1 of 3)")
        self.wait_for_line("at 1")
        pane.keys("Down")
        pane.text("k")
        self.wait_for_line("keep 1 2")
        pane.wait_for("keeps record 2 (chosen with K)")
        pane.keys("Down")
        pane.text("o")
        self.wait_for_line("out 1 3")
        pane.wait_for("1 not the same")
        pane.text("o")
        self.wait_for_line("in 1 3")
        pane.keys("Up")
        pane.text("k")
        self.wait_for_line("rule 1")
        pane.keys("Enter")
        pane.wait_for("group 2  (2 of 3)")
        self.wait_for_line("at 2")
        self.assertEqual(self.lines()[-2], "done 1")
        pane.text("s")
        pane.wait_for("group 4  (3 of 3)")
        self.wait_for_line("at 4")
        self.assertEqual(self.lines()[-2], "skip 2")
        pane.wait_for("1 of 3 groups looked at, 1 skipped")  # counted apart
        pane.keys("PgUp")
        pane.wait_for("group 2  (2 of 3)")
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(self.lines()[0], "matchkey review decisions 1 address")
        self.assertEqual(self.lines()[-1], "at 2")

    def test_a_review_ended_at_any_moment_goes_on_where_it_stopped(self):
        endings = [("killed", lambda pane, pid: os.kill(pid, signal.SIGKILL)),
                   ("Ctrl-C", lambda pane, pid: pane.keys("C-c")),
                   ("terminal closed", lambda pane, pid: pane.tmux("kill-server", check=False))]
        for name, end in endings:
            with self.subTest(ending=name):
                if os.path.exists(self.decisions):
                    os.remove(self.decisions)
                pane = self.start()
                pane.wait_for("group 1  (1 of 3)")
                pane.keys("Down", "Down")
                pane.text("o")
                pane.wait_for("1 not the same")
                pane.keys("Enter")
                pane.wait_for("group 2  (2 of 3)")
                pane.keys("Down")
                pane.text("k")
                pane.wait_for("keeps record 2 (chosen with K)")
                pid = pane.program_pid("matchkey")
                end(pane, pid)
                self.assertTrue(process_ends(pid), name)
                pane.close()
                # Nothing is lost, and the review goes on at group 2 with its decision shown.
                lines = self.lines()
                self.assertIn("done 1", lines)
                self.assertTrue(lines[-1].startswith("keep 2 2 "), lines)
                again = self.start()
                screen = again.wait_for("group 2  (2 of 3)")
                self.assertIn("keeps record 2 (chosen with K)", screen)
                self.assertIn("1 of 3 groups looked at", screen)
                self.assertIn("1 group looked at.", screen)
                self.assertIn("Going on where the review stopped", screen)
                self.assertTrue(self.row(again, 6).startswith("K 2"))
                again.keys("PgUp")
                again.wait_for("group 1  (1 of 3)")
                self.assertTrue(self.row(again, 7).startswith("x 3"))
                again.keys("F10")
                self.assertEqual(again.status(), 0)
        # purge honours the decisions: Bo Ray is kept in group 2, Ann B Lee stands alone.
        result = matchkey("purge", "address", "--decisions", self.decisions, "--stats", self.list)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([r.split(",")[0] for r in result.stdout.splitlines()[1:]],
                         ["Ann Lee", "Bo Ray", "Cy Doe", "Ann B Lee", "Eve Fox"])
        self.assertIn("groups 5, records kept 5, left out 5, decisions applied 2", result.stderr)
        # Decisions about records that are not those of this list are refused, and nothing is written.
        with open(self.list, "w") as f:
            f.write(LIST.replace("Ann B Lee", "Ann C Lee"))
        result = matchkey("purge", "address", "--decisions", self.decisions, self.list)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("do not fit this list: in group 1 record 3 is not the one reviewed", result.stderr)
        result = matchkey("purge", "person", "--decisions", self.decisions, self.list)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("are of a review of the rule address, not person", result.stderr)

    def test_a_second_review_of_one_file_is_refused_and_the_first_goes_on(self):
        first = self.start()
        first.wait_for("group 1  (1 of 3)")
        self.wait_for_line("at 1")
        second = Pane("%s review address %s" % (shlex.quote(MATCHKEY), shlex.quote(self.grouped)), width=200)
        self.addCleanup(second.close)
        self.assertEqual(second.status(), 2)
        second.wait_for("the decisions %s are being written by another matchkey review" % self.decisions)
        # The first review's decisions are whole, each line after the last.
        first.keys("Down")
        first.text("k")
        self.wait_for_line("keep 1 2")
        first.keys("Enter")
        self.wait_for_line("at 2")
        first.keys("F10")
        self.assertEqual(first.status(), 0)
        lines = self.lines()
        self.assertEqual(lines[0], "matchkey review decisions 1 address")
        self.assertEqual([line.split(" ")[0] for line in lines[1:]], ["at", "keep", "done", "at"])
        # Once the first has ended the file is free again.
        again = self.start()
        again.wait_for("group 2  (2 of 3)")
        again.keys("F10")
        self.assertEqual(again.status(), 0)

    def test_biggest_first_and_search(self):
        pane = self.start("--biggest-first")
        pane.wait_for("group 4  (1 of 3)")  # four records
        pane.text("/")
        pane.wait_for("Search for:")
        pane.text("bob")
        pane.keys("Enter")
        pane.wait_for("group 2  (3 of 3)")
        pane.text("/")
        pane.wait_for("Search for:")
        pane.keys("C-u")
        pane.text("Nobody")
        pane.keys("Enter")
        pane.wait_for("No other group holds")
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)

    def test_a_paste_is_never_a_decision_and_goes_into_the_search_prompt_as_text(self):
        pane = Pane("%s review address %s" % (shlex.quote(MATCHKEY), shlex.quote(self.grouped)), held=True)
        self.addCleanup(pane.close)
        output = pane.record_output()
        pane.go()
        pane.wait_for("group 1  (1 of 3)")
        self.wait_for_line("at 1")
        pane.paste("Bob Ray\r", bracketed=True)  # its "o" would take record 1 out, its Enter end the group
        pane.text("/")  # a key after the paste: the paste has been read by then
        pane.wait_for("Search for:")
        self.assertEqual(self.lines()[-1], "at 1")
        self.assertIn("group 1  (1 of 3)", pane.screen())
        # In the prompt it is text: its Tab and line end act as nothing.
        pane.paste("Bo\tRay\r\n", bracketed=True)
        pane.wait_for("Search for: Bo Ray")
        self.assertIn("Search for:", pane.screen())
        pane.keys("Enter")
        pane.wait_for("group 2  (2 of 3)")
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        self.assertEqual([line.split()[0] for line in self.lines()[1:]], ["at", "at"])
        self.assertTrue(pane.terminal_restored())
        with open(output, "rb") as f:
            written = f.read()
        self.assertLess(written.index(b"\x1b[?2004h"), written.rindex(b"\x1b[?2004l"))  # asked for, then off

    def test_a_wide_record_in_utf8_is_shown_whole_and_searched_as_written(self):
        wide = os.path.join(self.dir, "wide.csv")
        grouped = os.path.join(self.dir, "wide-grouped.csv")
        with open(wide, "w", encoding="utf-8") as f:
            f.write("id,Full Name,line1,city,state,zip,email,note,updated\n"
                    "1,Zo\u00eb Rodr\u00edguez,12 Oak Ln,\u0141\u00f3d\u017a,IL,62701,zoe@example.com,"
                    "call after five on weekdays,2024-03-01\n"
                    "2,\u0141ukasz M\u00fcller,12 Oak Lane,Springfield,IL,62701,lm@example.com,,2023-01-02\n"
                    "3,Ann Lee,5 Elm St,Troy,NY,12180,,,\n"
                    "4,Ann Lee,5 Elm Street,Troy,NY,12180,,,\n")
        result = matchkey("dupes", "address", wide)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(grouped, "w", encoding="utf-8") as f:
            f.write(result.stdout)
        pane = self.start("--prefer", "updated", "--descending", grouped=grouped)
        screen = pane.wait_for("group 1  (1 of 2)")
        self.assertIn("purge keeps record 1 (by --prefer updated --descending)", screen)
        self.assertIn("Zo\u00eb Rodr\u00edguez", screen)  # in the code page
        self.assertIn("Lukasz M\u00fcller", screen)  # \u0141 as its nearest letter
        self.assertIn("L\u00f3dz", screen)
        # The record panel breaks between fields, and Right brings every column into it.
        fields = ["id: 1", "Full Name: Zo\u00eb Rodr\u00edguez", "line1: 12 Oak Ln", "city: L\u00f3dz",
                  "state: IL", "zip: 62701", "email: zoe@example.com", "note: call after five on weekdays",
                  "updated: 2024-03-01"]
        seen = set()
        for _ in range(len(fields)):
            panel = pane.screen().split("\n")[17:20]
            seen.update(f for f in fields if any(f in row for row in panel))
            for row in panel:
                for piece in row.strip().split("   "):
                    self.assertTrue(not piece or any(piece == f or piece.startswith(f.split(":")[0] + ":")
                                                     for f in fields), piece)
            pane.keys("Right")
            time.sleep(0.1)
        self.assertEqual(seen, set(fields))
        # A search in the data's own text, accents and case aside.
        for typed, group in [("muller", "group 1  (1 of 2)"), ("M\u00fcller", "group 1  (1 of 2)"),
                             ("LODZ", "group 1  (1 of 2)")]:
            with self.subTest(search=typed):
                pane.keys("PgDn")
                pane.wait_for("group 2  (2 of 2)")
                pane.text("/")
                pane.wait_for("Search for:")
                pane.keys("M-d")
                pane.text(typed)
                pane.keys("Enter")
                pane.wait_for(group)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)

    def test_the_record_shown_kept_by_a_column_of_dates_is_the_one_purge_keeps(self):
        # As text, 1/5/2024 comes before 12/1/2023; as dates, after it.
        dated = os.path.join(self.dir, "dated.csv")
        grouped = os.path.join(self.dir, "dated-grouped.csv")
        with open(dated, "w") as f:
            f.write("id,name,line1,zip,updated\n1,Ann Lee,12 Oak Ln,62701,1/5/2024\n"
                    "2,Ann Lee,12 Oak Lane,62701,12/1/2023\n3,Ann Lee,12 OAK LN,62701,5/1/2024\n")
        result = matchkey("dupes", "address", dated)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(grouped, "w") as f:
            f.write(result.stdout)
        for args, kept in [(("--prefer", "updated"), 2), (("--prefer", "updated", "--descending"), 3),
                           (("--prefer", "updated", "--date-order", "dmy", "--descending"), 1)]:
            with self.subTest(args=args):
                purged = matchkey("purge", "address", *args, dated)
                self.assertEqual(purged.returncode, 0, purged.stderr)
                self.assertEqual(purged.stdout.splitlines()[1].split(",")[0], str(kept))
                pane = self.start(*args, grouped=grouped)
                screen = pane.wait_for("group 1  (1 of 1)")
                self.assertIn("purge keeps record %d (by --prefer updated" % kept, screen)
                pane.keys("F10")
                self.assertEqual(pane.status(), 0)

    def test_on_the_linux_console_the_help_offers_no_click(self):
        pane = self.start(env={"TERM": "linux"})
        screen = pane.wait_for("F10 end")
        self.assertNotIn("click", screen)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)

    def test_a_review_without_a_terminal_writes_nothing(self):
        result = matchkey("review", "address", self.grouped, data="")
        self.assertEqual(result.returncode, 2)
        self.assertIn("must be a terminal", result.stderr)
        self.assertFalse(os.path.exists(self.decisions))

    def test_what_is_no_dupes_output_is_refused_before_the_terminal_is_taken(self):
        result = matchkey("review", "address", self.list)
        self.assertEqual(result.returncode, 2)
        self.assertIn("is no output of matchkey dupes address", result.stderr)
        result = matchkey("review", "person", self.grouped)
        self.assertEqual(result.returncode, 2)
        with open(self.grouped) as f:
            cut = f.read().splitlines()
        with open(self.grouped, "w") as f:
            f.write("\n".join(cut[:4]) + "\n")  # group 1 without its third record
        result = matchkey("review", "address", self.grouped)
        self.assertEqual(result.returncode, 2)
        self.assertIn("holds 2 records of group 1, whose group_size is 3", result.stderr)
        result = matchkey("review", "address", data="")
        self.assertEqual(result.returncode, 2)
        self.assertIn("review reads the groups from a FILE", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
