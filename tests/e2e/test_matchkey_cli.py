"""Tests of the matchkey command-line tool, through its command line."""
import os
import subprocess
import unittest

MATCHKEY = os.environ.get("MATCHKEY", "matchkey")
GENERATOR = os.environ.get("MAKE_ADDRESS_CSV", "make_address_csv")


def run(*args, data=b""):
    result = subprocess.run([MATCHKEY, *args], input=data, capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


ADDRESS_HEADER = "line1,line2,city,state,zip"
ADDRESS_COLUMNS = ",key,zip_part,street_part,house_number,apt_sum"


class KeysTest(unittest.TestCase):
    def test_example_keys(self):
        data = (ADDRESS_HEADER + "\n123 Main St.,,Springfield,IL,12345\n"
                "123 Main St,Apt 4B,,,12345\n500 W 42nd St,,,,10036\nPO Box 123,,,,00501\n")
        status, out, err = run("address", data=data.encode())
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.split("\n"), [
            ADDRESS_HEADER + ADDRESS_COLUMNS,
            "123 Main St.,,Springfield,IL,12345,05313233343520202020202000,12345,5    ,123,0",
            "123 Main St,Apt 4B,,,12345,05313233343520202020202005,12345,5    ,123,5",
            "500 W 42nd St,,,,10036,053130303334324e4420204400,10036,42ND,500,0",
            "PO Box 123,,,,00501,05303035302020202020202000,00501,     ,123,0",
            "",
        ])

    def test_name_keys(self):
        status, out, _ = run("name", data=b"Name\nMr. John Q. Public Jr.\nSmith\n\n")
        self.assertEqual(status, 0)
        self.assertEqual(out, "Name,key\nMr. John Q. Public Jr.,3134322020323520205100\n"
                              "Smith,3235332020323533202000\n")

    def test_columns_by_other_names_and_missing_optional_columns(self):
        status, out, _ = run("address", "--line1", "Street", "--zip", "POSTCODE",
                             data=b"id,street,postcode\n7,1 Elm,99999\n")
        self.assertEqual(status, 0)
        self.assertEqual(out.split("\n")[1], "7,1 Elm,99999,05393939393435202020202000,99999,45   ,1,0")

    def test_fields_are_cut_to_the_form_capacities(self):
        _, out, _ = run("address", data=(ADDRESS_HEADER + "\n1 Elm,,,,123456\n").encode())
        self.assertEqual(out.split("\n")[1].split(",")[6], "12345")

    def test_utf8_is_keyed_in_code_page_437_and_written_back_as_it_came(self):
        # é is 130 in code page 437: its code counts in the apartment sum (130 - 65 = 65).
        status, out, _ = run("address", data=(ADDRESS_HEADER + "\n1 Elm,Apt é,Zürich,,1\n2 Elm,Apt €,,,1\n").encode())
        self.assertEqual(status, 0)
        rows = out.split("\n")
        self.assertEqual(rows[1].split(",")[:3], ["1 Elm", "Apt é", "Zürich"])
        self.assertEqual(rows[1].split(",")[-1], "65")
        self.assertEqual(rows[2].split(",")[-1], str((ord("?") - 65) % 256))  # € has no code: "?", a non-digit


class CsvTest(unittest.TestCase):
    def test_csv_forms(self):
        cases = [
            ("quoted fields and doubled quotes", '"1 ""A"" St",x,,,1\n', '"1 ""A"" St",x,,,1'),
            ("line break in quotes", '"1 Elm\nrear",,,,1\n', '"1 Elm\nrear",,,,1'),
            ("CRLF", "1 Elm,,,,1\r\n2 Elm,,,,2\r\n", "1 Elm,,,,1"),
            ("comma in quotes", '"1 Elm, rear",,,,1\n', '"1 Elm, rear",,,,1'),
            ("empty fields", ",,,,\n", ",,,,"),
        ]
        for name, body, first in cases:
            with self.subTest(name):
                status, out, err = run("address", data=(ADDRESS_HEADER + "\n" + body).encode())
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.split("\n", 1)[1].startswith(first + ","), out)

    def test_byte_order_mark_and_header_only(self):
        status, out, _ = run("name", data="\ufeffname\n".encode())
        self.assertEqual((status, out), (0, "name,key\n"))

    def test_bad_rows_are_reported_skipped_and_counted(self):
        data = "name\nAnn\nBob,extra\n\"Cy\"x\nDee\n\"open\n".encode()
        status, out, err = run("name", data=data)
        self.assertEqual(status, 2)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann", "Dee"])
        self.assertIn("line 3: has 2 fields, the header has 1; row skipped", err)
        self.assertIn("line 4: text follows a closing quote; row skipped", err)
        self.assertIn("line 6: a quote opened on line 6 is not closed; row skipped", err)
        self.assertIn("skipped 3 bad rows, 3 lines not keyed", err)

    def test_strict_stops_at_the_first_bad_row(self):
        status, out, err = run("name", "--strict", data=b"name\nAnn\nBob,extra\nDee\n")
        self.assertEqual(status, 2)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann"])
        self.assertIn("line 3", err)
        self.assertIn("--strict", err)


class DupesTest(unittest.TestCase):
    DATA = (ADDRESS_HEADER + "\n123 Main St,,,,12345\n9 Oak Rd,,,,11111\n123 MAIN ST.,,,,12345\n"
            "123 Main Street,,,,12345\n9 Oak Rd,Apt 1,,,11111\n").encode()

    def test_groups_in_order_of_first_appearance(self):
        status, out, _ = run("dupes", "address", data=self.DATA)
        self.assertEqual(status, 0)
        rows = [r.split(",") for r in out.strip().split("\n")]
        self.assertEqual(rows[0][-2:], ["group", "group_size"])
        self.assertEqual([(r[0], r[-2], r[-1]) for r in rows[1:]], [
            ("123 Main St", "1", "2"), ("9 Oak Rd", "2", "1"), ("123 MAIN ST.", "1", "2"),
            ("123 Main Street", "3", "1"), ("9 Oak Rd", "4", "1")])

    def test_only_dupes(self):
        _, out, _ = run("dupes", "address", "--only-dupes", data=self.DATA)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")[1:]], ["123 Main St", "123 MAIN ST."])

    def test_names(self):
        _, out, _ = run("dupes", "name", data=b"name\nJohn Smith\nDr John Smith\nJane Doe\n")
        self.assertEqual([r.split(",")[-2:] for r in out.strip().split("\n")[1:]], [["1", "2"], ["1", "2"], ["2", "1"]])


class ErrorsTest(unittest.TestCase):
    def test_missing_column_before_any_output(self):
        status, out, err = run("address", data=b"street,zip\n1 Elm,1\n")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("no column 'line1' (its columns are: street, zip); name it with --line1", err)

    def test_unreadable_file(self):
        status, out, err = run("name", "/nonexistent/list.csv")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("cannot open /nonexistent/list.csv", err)

    def test_empty_input(self):
        status, _, err = run("name", data=b"")
        self.assertEqual(status, 2)
        self.assertIn("a header row is needed", err)

    def test_command_line(self):
        for args, message in [((), "say address, name or dupes"), (("frobnicate",), "unknown command"),
                              (("dupes",), "dupes needs address or name"), (("name", "--bogus"), "unknown option"),
                              (("name", "--jobs", "0"), "--jobs takes a number"), (("name", "--name"), "needs a value"),
                              (("name", "--only-dupes"), "--only-dupes goes with dupes"),
                              (("name", "a.csv", "b.csv"), "more than one FILE")]:
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)
                self.assertIn("--help", err)

    def test_help_and_version(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        for option in ["--line1", "--line2", "--city", "--state", "--zip", "--name", "--only-dupes", "--strict",
                       "--jobs", "--help", "--version"]:
            self.assertIn(option, out)
        status, out, _ = run("--version")
        self.assertEqual((status, out), (0, "matchkey 0.1.0\n"))

    def test_file_argument_and_dash(self):
        path = "/tmp/matchkey-cli-test.csv"
        with open(path, "w") as f:
            f.write("name\nJohn Smith\n")
        self.addCleanup(os.remove, path)
        self.assertEqual(run("name", path)[1], run("name", "-", data=b"name\nJohn Smith\n")[1])


class JobsTest(unittest.TestCase):
    def test_many_jobs_give_the_same_bytes_as_one(self):
        data = subprocess.run([GENERATOR, "60000"], capture_output=True, check=True).stdout
        data += b'"bad\n'  # a bad row at the very end
        single = run("address", "--jobs", "1", data=data)
        for jobs in ["3", "8"]:
            with self.subTest(jobs=jobs):
                self.assertEqual(run("address", "--jobs", jobs, data=data), single)
        self.assertEqual(single[0], 2)
        self.assertEqual(single[1].count("\n"), 60001)
        self.assertEqual(run("dupes", "address", "--jobs", "1", data=data), run("dupes", "address", "--jobs", "8", data=data))


if __name__ == "__main__":
    unittest.main(verbosity=2)
