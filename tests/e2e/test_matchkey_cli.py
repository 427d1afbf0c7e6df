"""Tests of the matchkey command-line tool, through its command line."""
import os
import pathlib
import pty
import re
import resource
import select
import signal
import subprocess
import tempfile
import time
import unittest

MATCHKEY = os.environ.get("MATCHKEY", "matchkey")
GENERATOR = os.environ.get("MAKE_ADDRESS_CSV", "make_address_csv")


def run(*args, data=b""):
    result = subprocess.run([MATCHKEY, *args], input=data, capture_output=True, timeout=60)
    return (result.returncode, result.stdout.decode("utf-8", "surrogateescape"),
            result.stderr.decode("utf-8", "surrogateescape"))


def generated(rows):
    return subprocess.run([GENERATOR, str(rows)], capture_output=True, check=True).stdout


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
        status, out, _ = run("name", data=b"Name\nMr. John Q. Public Jr.\nSmith\n")
        self.assertEqual(status, 0)
        self.assertEqual(out, "Name,key\nMr. John Q. Public Jr.,3134322020323520205100\n"
                              "Smith,3235332020323533202000\n")

    def test_columns_by_other_names_and_missing_optional_columns(self):
        status, out, _ = run("address", "--line1", "Street", "--zip", "POSTCODE",
                             data=b"id,street,postcode\n7,1 Elm,99999\n")
        self.assertEqual(status, 0)
        self.assertEqual(out.split("\n")[1], "7,1 Elm,99999,05393939393435202020202000,99999,45   ,1,0")

    def test_fields_are_cut_as_the_form_takes_them(self):
        _, out, _ = run("address", data=(ADDRESS_HEADER + "\n1 Elm,,,,123456\n").encode())
        self.assertEqual(out.split("\n")[1].split(",")[6], "12345")
        # addrkey's line takes 39 characters: "Apt 1" of this "Apt 12" (as test_apps types it).
        line2 = "Rear entrance of the old building Apt 12"
        _, out, _ = run("address", data=("line1,line2,zip\n1 Elm St,%s,1\n1 Elm St,%s,1\n" % (line2, line2[:39])).encode())
        rows = [r.split(",") for r in out.split("\n")[1:3]]
        self.assertEqual(rows[0][-1], "1")
        self.assertEqual(rows[0][3:], rows[1][3:])

    def test_utf8_is_keyed_in_code_page_437_and_written_back_as_it_came(self):
        # é is 130 in code page 437: its code counts in the apartment sum (130 - 65 = 65).
        status, out, _ = run("address", data=(ADDRESS_HEADER + "\n1 Elm,Apt é,Zürich,,1\n2 Elm,Apt €,,,1\n").encode())
        self.assertEqual(status, 0)
        rows = out.split("\n")
        self.assertEqual(rows[1].split(",")[:3], ["1 Elm", "Apt é", "Zürich"])
        self.assertEqual(rows[1].split(",")[-1], "65")
        self.assertEqual(rows[2].split(",")[-1], str((ord("?") - 65) % 256))  # € has no code: "?", a non-digit

    def test_bytes_that_are_not_utf8_are_keyed_as_a_question_mark_and_said(self):
        # A Latin-1 export: its é and ñ are single bytes. A skipped row is not counted.
        data = ((ADDRESS_HEADER + ",name\n1 Elm,,Zürich,,1,Ann\n").encode() +
                b"2 Elm,Apt \xe9,San Jos\xe9,,1,Bob\n3 Elm,,,,1,Di\n4 Elm\xf1,,,,1,Ed,x\n5 Ca\xf1on Rd,,,,1,Cy\n")
        as_question_marks = run("address", data=data.replace(b"\xe9", b"?").replace(b"\xf1", b"?"))[1].split("\n")
        for command in (["address"], ["name"], ["dupes", "person"], ["purge", "address"]):
            with self.subTest(command=command):
                status, out, err = run(*command, data=data)
                self.assertEqual(status, 2)  # the row of seven fields
                self.assertIn("matchkey: 2 rows hold bytes that are not UTF-8 (the first on line 3), keyed as "
                              "\"?\" where a key reads them: if the list is Latin-1 or Windows-1252, give --encoding "
                              "cp1252 (or latin1)",
                              err)
                self.assertIn("2 Elm,Apt \udce9,San Jos\udce9,,1,Bob", out)  # written back as they came
        keys = [row.rsplit(",", 5)[1:] for row in run("address", data=data)[1].split("\n")[1:]]
        self.assertEqual(keys, [row.rsplit(",", 5)[1:] for row in as_question_marks[1:]])
        status, _, err = run("name", data="name\nJosé\n".encode())
        self.assertEqual((status, err), (0, ""))
        # Overlong forms, encoded surrogates and code points above U+10FFFF are no UTF-8 either: an
        # overlong "|" or "5" is no "|" or "5", each maximal ill-formed subpart keyed as one "?".
        odd = [b"5 Oak St\xe0\x81\xbcApt 4", b"\xe0\x80\xb5 Oak St", b"5 Oak St\xc0\xbc", b"9 Elm\xed\xa0\x80 St",
               b"9 Elm\xf4\x90\x80\x80 St", b"9 Elm\xe2\x82 St"]
        data = b"line1,zip\n" + b"".join(line + b",12345\n" for line in odd)
        replaced = b"line1,zip\n" + b"".join(line.decode("utf-8", "replace").replace("\ufffd", "?").encode() +
                                             b",12345\n" for line in odd)
        status, out, err = run("address", data=data)
        self.assertEqual(status, 0)
        self.assertIn("6 rows hold bytes that are not UTF-8 (the first on line 2)", err)
        keys = [row.split(",")[2:] for row in out.split("\n")[1:]]
        self.assertEqual(keys, [row.split(",")[2:] for row in run("address", data=replaced)[1].split("\n")[1:]])
        self.assertNotEqual(keys[0], run("address", data=b"line1,zip\n5 Oak St|Apt 4,12345\n")[1].split("\n")[1]
                            .split(",")[2:])
        self.assertEqual(keys[1][3], "0")  # no house number
        # Far into a list, past its first chunks, the line is still the row's.
        lines = generated(30000).split(b"\n")
        lines[20000] = lines[20000].replace(b",", b"\xe9,", 1)
        for jobs in ["1", "8"]:
            status, _, err = run("address", "--jobs", jobs, data=b"\n".join(lines))
            self.assertEqual(status, 0)
            self.assertIn("1 row holds bytes that are not UTF-8 (on line 20001)", err)


class EncodingTest(unittest.TestCase):
    def test_a_windows_1252_or_latin_1_list_is_read_as_utf8(self):
        text = (ADDRESS_HEADER + ",name,note\n1 Caf\u00e9 St,,San Jos\u00e9,CA,95112,Ren\u00e9e,\u20ac 5 \u201cok\u201d\n"
                "1 Cafe St,,San Jose,CA,95112,Renee,\n")
        for encoding, codec in [("cp1252", "cp1252"), ("latin1", "latin-1"), ("windows-1252", "cp1252")]:
            data = text.encode(codec, "replace") if codec == "latin-1" else text.encode(codec)
            as_utf8 = data.decode(codec).encode("utf-8")
            for command in (["address"], ["dupes", "person"], ["purge", "person", "--jobs", "3"]):
                with self.subTest(encoding=encoding, command=command):
                    status, out, err = run(*command, "--encoding", encoding, data=data)
                    self.assertEqual((status, out, err), run(*command, data=as_utf8))
                    self.assertNotIn("not UTF-8", err)
        # The reference is read alike, and the chunks of a long list too, on any jobs.
        lines = generated(30000).split(b"\n")
        lines[1] = lines[1].replace(b",", b"\xe9,", 1)
        lines[25000] = lines[25000].replace(b",", b"\x80\x93,", 1)
        data = b"\n".join(lines)
        as_utf8 = data.decode("cp1252").encode()
        with tempfile.NamedTemporaryFile(suffix=".csv") as reference, \
                tempfile.NamedTemporaryFile(suffix=".csv") as reference_utf8:
            reference.write(data)
            reference.flush()
            reference_utf8.write(as_utf8)
            reference_utf8.flush()
            for jobs in ["1", "8"]:
                status, out, _ = run("link", "--reference", reference.name, "--encoding", "cp1252", "--jobs", jobs,
                                     data=data)
                self.assertEqual(status, 0)
                self.assertTrue(out == run("link", "--reference", reference_utf8.name, "--jobs", jobs, data=as_utf8)[1])
                self.assertTrue("\u20ac\u201c" in out)  # 0x80 and 0x93
        for args, said in [(("address", "--encoding", "koi8-r"), "--encoding takes utf-8, cp1252 or latin1"),
                           (("split", "--rows", "5", "--encoding", "cp1252"), "--encoding does not go with split")]:
            status, _, err = run(*args)
            self.assertEqual(status, 2)
            self.assertIn(said, err)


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
        self.assertEqual((status, out), (0, "\ufeffname,key\n"))

    def test_bad_rows_are_reported_skipped_and_counted(self):
        data = "name\nAnn\nBob,extra\n\"Cy\"x\nDee\n\"open\n".encode()
        status, out, err = run("name", data=data)
        self.assertEqual(status, 2)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann", "Dee"])
        self.assertIn("line 3: has 2 fields, the header has 1; row skipped", err)
        self.assertIn("line 4: text follows a closing quote; row skipped", err)
        self.assertIn("line 6: a quote opened on line 6 is not closed; row skipped", err)
        self.assertIn("skipped 3 bad rows, 3 lines not keyed", err)

    def test_a_row_without_its_last_empty_fields_reads_them_as_empty(self):
        data = (ADDRESS_HEADER + ",note\n1 Elm St,,Salem,MA,01970,x\n1 Elm St,,Salem,MA,01970\n\"2 Oak\",Apt 1\n"
                "1 Elm Street,,Salem,MA\n").encode()
        full = (ADDRESS_HEADER + ",note\n1 Elm St,,Salem,MA,01970,x\n1 Elm St,,Salem,MA,01970,\n2 Oak,Apt 1,,,,\n"
                "1 Elm Street,,Salem,MA,,\n").encode()
        for command in (["address"], ["dupes"], ["purge", "--keep", "complete"], ["link", "--reference", "-"]):
            with self.subTest(command=command):
                if command[0] == "link":  # the reference's short rows are counted too
                    with tempfile.NamedTemporaryFile(suffix=".csv") as reference:
                        reference.write(data)
                        reference.flush()
                        args = ["link", "--reference", reference.name, "-"]
                        status, out, err = run(*args, data=data)
                        self.assertEqual(out, run(*args, data=full)[1])
                        self.assertIn("reference " + reference.name + ": 3 rows have fewer fields", err)
                else:
                    status, out, err = run(*command, data=data)
                    self.assertEqual(out, run(*command, data=full)[1])
                self.assertEqual(status, 0)
                self.assertIn("matchkey: 3 rows have fewer fields than the header's 6 (the first on line 3): the "
                              "fields missing at the end were read as empty (--strict refuses such rows)", err)
        status, out, err = run("address", "--strict", data=data)
        self.assertEqual((status, out.count("\n")), (2, 2))  # the header and the first row
        self.assertIn("line 3: has 5 fields, the header has 6", err)
        # Far into a list, on any jobs, the line is the first short row's.
        lines = generated(30000).split(b"\n")
        lines[20000] = lines[20000].rsplit(b",", 1)[0]
        for jobs in ["1", "8"]:
            status, _, err = run("address", "--jobs", jobs, data=b"\n".join(lines))
            self.assertEqual(status, 0)
            self.assertIn("1 row has fewer fields than the header's 5 (on line 20001)", err)

    def test_strict_stops_at_the_first_bad_row(self):
        # The row that stops the run is not said to be skipped, nor reading to go on after it.
        cases = [
            ([], b"name\nAnn\nBob,extra\nDee\n", "line 3: has 2 fields, the header has 1"),
            (["--max-record", "1K"], b'name\nAnn\n"' + b"x" * 2000 + b"\nDee\n",
             "line 3: a quote opened on line 3 is not closed within 1 KiB (--max-record)"),
        ]
        for options, data, said in cases:
            with self.subTest(said=said):
                status, out, err = run("name", "--strict", *options, data=data)
                self.assertEqual(status, 2)
                self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann"])
                self.assertEqual([line for line in err.splitlines() if "line 3" in line], ["matchkey: " + said])
                self.assertIn("matchkey: stopped at the first bad row (--strict)", err)


class DupesTest(unittest.TestCase):
    DATA = (ADDRESS_HEADER + "\n123 Main St,,,,12345\n9 Oak Rd,,,,11111\n123 MAIN ST.,,,,12345\n"
            "123 Main Street,,,,\n9 Oak Rd,Apt 1,,,11111\n125 Main St,,,,12345\n").encode()

    def groups(self, *args, data=None):
        status, out, err = run("dupes", *args, data=data or self.DATA)
        self.assertEqual(status, 0, err)
        rows = [r.split(",") for r in out.strip().split("\n")]
        self.assertEqual(rows[0][-2:], ["group", "group_size"])
        return rows

    def test_address_rule_groups_by_first_appearance(self):
        # A zip missing in one is the same address, and so is a unit in one
        # alone (where no other unit is there); another house is not.
        rows = self.groups("address")
        self.assertEqual([(r[0], r[-2], r[-1]) for r in rows[1:]], [
            ("123 Main St", "1", "3"), ("9 Oak Rd", "2", "2"), ("123 MAIN ST.", "1", "3"),
            ("123 Main Street", "1", "3"), ("9 Oak Rd", "2", "2"), ("125 Main St", "3", "1")])

    def test_street_rule_is_the_key_alone(self):
        rows = self.groups("street")
        self.assertEqual([(r[0], r[-2], r[-1]) for r in rows[1:]], [
            ("123 Main St", "1", "3"), ("9 Oak Rd", "2", "1"), ("123 MAIN ST.", "1", "3"),
            ("123 Main Street", "3", "1"), ("9 Oak Rd", "4", "1"), ("125 Main St", "1", "3")])

    def test_only_dupes(self):
        _, out, _ = run("dupes", "address", "--only-dupes", data=self.DATA)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")[1:]],
                         ["123 Main St", "9 Oak Rd", "123 MAIN ST.", "123 Main Street", "9 Oak Rd"])

    def test_person_and_household(self):
        data = ("name,line1,zip\nJohn Smith,12 Oak Ln,30301\nMr. John Smith,12 Oak Lane,\n"
                "Mary Smith,12 Oak Ln,30301\nJohn Smith,14 Oak Ln,30301\n").encode()
        person = self.groups("person", data=data)
        self.assertIn("name_key", person[0])
        self.assertEqual([r[-2] for r in person[1:]], ["1", "1", "2", "3"])
        household = self.groups("household", data=data)
        self.assertEqual([r[-2] for r in household[1:]], ["1", "1", "1", "2"])
        status, _, err = run("dupes", "person", data=b"line1,zip\n1 Elm St,12345\n")
        self.assertEqual(status, 2)
        self.assertIn("no column 'name'", err)

    def test_name_columns_of_their_parts(self):
        # A CRM's First Name and Last Name columns, found by their names; a
        # nickname and names written in each other's columns are one person.
        data = ("First Name,Last Name,Street Address,Zip Code\nBob,Jones,9 Oak Ave,60601\n"
                "Robert,Jones,9 Oak Avenue,60601\nMary,Jones,9 Oak Ave,60601\nJones,Robert,9 Oak Ave,60601\n").encode()
        status, out, err = run("dupes", "person", data=data)
        self.assertEqual(status, 0, err)
        self.assertIn("first from 'First Name' and last from 'Last Name'", err)
        self.assertEqual([r.split(",")[-2] for r in out.strip().split("\n")[1:]], ["1", "1", "2", "1"])
        named = data.replace(b"First Name,Last Name", b"Given,Family")
        _, out, err = run("dupes", "person", "--first", "Given", "--last", "Family", data=named)
        self.assertEqual([r.split(",")[-2] for r in out.strip().split("\n")[1:]], ["1", "1", "2", "1"], err)

    def test_explain_shows_what_was_matched(self):
        data = (ADDRESS_HEADER + "\n27 Washington Oak Park IL 60302-1234,,,,\n").encode()
        rows = self.groups("address", "--explain", data=data)
        shown = dict(zip(rows[0], rows[1]))
        self.assertEqual({k: shown[k] for k in shown if k.startswith("match_")}, {
            "match_address": "27 WASHINGTON", "match_house": "27", "match_predirection": "", "match_street": "WASHINGTON",
            "match_type": "", "match_postdirection": "", "match_unit": "", "match_box": "", "match_city": "OAK PARK",
            "match_state": "IL", "match_zip": "60302"})
        # The key is that of the row's own text, not of the standardized one.
        _, keyed, _ = run("address", data=data)
        self.assertEqual(rows[1][:10], keyed.strip().split("\n")[1].split(","))
        status, _, err = run("dupes", "street", "--explain", data=data)
        self.assertEqual(status, 2)
        self.assertIn("--explain shows the components a match compares", err)

    def test_score_joins_several_small_errors_and_keeps_its_model(self):
        # Typing errors in the given name, the surname and the zip at once:
        # the exact rule keeps the two apart, the score joins them; two
        # given names that differ stay apart whatever the rest says.
        data = ("first,last,line1,city,zip\nAndrew,Matthews,15 Oxley St,Campsie,31530\n"
                "Andsew,Matthas,15 Oxley St,Campsie,31350\nMaria,Lopez,4 Elm St,Campsie,31530\n"
                "Mario,Lopez,4 Elm St,Campsie,31530\n").encode()
        self.assertEqual([r[-2] for r in self.groups("person", data=data)[1:]], ["1", "2", "3", "4"])
        self.assertEqual([r[-2] for r in self.groups("person", "--score", data=data)[1:]], ["1", "1", "2", "3"])
        with tempfile.TemporaryDirectory() as folder:
            model = os.path.join(folder, "person.model")
            status, out, err = run("dupes", "person", "--score", "--save-model", model, "--stats", data=data)
            self.assertEqual(status, 0, err)
            self.assertIn("candidate pairs", err)
            self.assertIn("weights of the candidate pairs", err)
            text = pathlib.Path(model).read_text()
            self.assertIn("rule person\n", text)
            self.assertIn("threshold 20\n", text)
            # The model read back scores alike; a higher threshold joins less.
            self.assertEqual(run("dupes", "person", "--model", model, data=data)[:2], (0, out))
            self.assertEqual([r[-2] for r in self.groups("person", "--model", model, "--threshold", "40",
                                                         data=data)[1:]], ["1", "2", "3", "4"])
            # --explain tells each row's weight and its strongest doubtful pair.
            _, out, err = run("dupes", "person", "--model", model, "--threshold", "34", "--explain", "--stats", data=data)
            self.assertIn("  1 and 2, weight 33.30: street equal +7.49, house equal +6.49, city equal +5.49, surname "
                          "close +5.13, given close +4.13, zip close +3.32, type equal +1.25\n", err)
            rows = [r.split(",") for r in out.strip().split("\n")]
            self.assertEqual(rows[0][-5:], ["group", "group_size", "match_weight", "match_doubtful_row",
                                            "match_doubtful_weight"])
            self.assertEqual([r[-5:] for r in rows[1:3]], [["1", "1", "", "2", "33.30"], ["2", "1", "", "1", "33.30"]])
            pathlib.Path(model).write_text("rule address\n")
            status, out, err = run("dupes", "person", "--model", model, data=data)
            self.assertEqual((status, out), (2, ""))
            self.assertIn("is for the rule address, not person", err)
            pathlib.Path(model).write_text("rule person\ngiven equal 3 0.1\n")
            status, out, err = run("dupes", "person", "--model", model, data=data)
            self.assertEqual((status, out), (2, ""))
            self.assertIn("cannot be used: line 2: m and u are chances from 0 to 1", err)
            status, out, err = run("dupes", "person", "--model", os.path.join(folder, "none"), data=data)
            self.assertEqual((status, out), (2, ""))
            self.assertIn("cannot read the model", err)
            status, out, err = run("dupes", "person", "--save-model", os.path.join(folder, "no", "such"), data=data)
            self.assertEqual((status, out), (2, ""))
            self.assertIn("cannot write the model", err)
            # A model never takes the place of a file the run reads or writes.
            listed = os.path.join(folder, "list.csv")
            pathlib.Path(listed).write_bytes(data)
            output = os.path.join(folder, "out.csv")
            for args, what in [(("--save-model", listed, listed), "the input"),
                               (("--save-model", output, "-o", output, listed), "the output"),
                               (("--save-model", "-", listed), "standard output"),
                               (("--save-model", model, "--model", model, listed), "name one file")]:
                with self.subTest(args=args):
                    status, out, err = run("dupes", "person", *args)
                    self.assertEqual((status, out), (2, ""))
                    self.assertIn(what, err)
                    self.assertEqual(pathlib.Path(listed).read_bytes(), data)
            status, _, err = run("link", "person", "--reference", listed, "--save-model", listed, listed + "x")
            self.assertEqual(status, 2)
            self.assertIn("is the reference", err)

    def test_names(self):
        _, out, _ = run("dupes", "name", data=b"name\nJohn Smith\nDr John Smith\nJane Doe\n")
        self.assertEqual([r.split(",")[-2:] for r in out.strip().split("\n")[1:]], [["1", "2"], ["1", "2"], ["2", "1"]])


class ErrorsTest(unittest.TestCase):
    def test_missing_column_before_any_output(self):
        status, out, err = run("address", data=b"road,zip\n1 Elm,1\n")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("no column 'line1' (its columns are: road, zip); name it with --line1", err)

    def test_unreadable_file(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        for command in [("name",), ("dupes", "address"), ("purge", "address"), ("split", "--rows", "1")]:
            for path, message in [("/nonexistent/list.csv", "cannot open /nonexistent/list.csv"),
                                  (folder, "cannot read " + folder + ": Is a directory")]:
                with self.subTest(command=command, path=path):
                    status, out, err = run(*command, path)
                    self.assertEqual((status, out), (2, ""))
                    self.assertIn(message, err)

    def test_empty_input(self):
        for data, message in [(b"", "the input is empty: a header row is needed"),
                              (b"\xef\xbb\xbf", "the input is empty: a header row is needed"),
                              (b"\n\r\n\n", "the input holds blank lines alone: a header row is needed")]:
            with self.subTest(data=data):
                status, out, err = run("name", data=data)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)

    def test_command_line(self):
        for args, message in [((), "say address, name, dupes, link, purge, review or split"),
                              (("frobnicate",), "unknown command"),
                              (("dupes", "adress"), "unknown rule 'adress': dupes takes address, person, "
                                                    "household, street or name (address when none is given)"),
                              (("person",), "it goes with dupes"), (("name", "--bogus"), "unknown option"),
                              (("name", "--jobs", "0"), "--jobs takes a number"), (("name", "--name"), "needs a value"),
                              (("name", "--only-dupes"), "--only-dupes goes with dupes"),
                              (("name", "a.csv", "b.csv"), "more than one FILE"),
                              (("split", "a.csv"), "split needs --rows N"), (("address", "--rows", "9"), "goes with split"),
                              (("split", "--rows", "9", "--jobs", "2"), "--jobs does not go with split"),
                              (("split", "--rows", "0"), "--rows takes a number"),
                              (("address", "--delimiter", "0"), "--delimiter takes one character that the added "
                                                                "columns never hold"),
                              (("address", "--delimiter", "e"), "a letter a to f"),
                              (("dupes", "street", "--score"), "--score weighs the components"),
                              (("dupes", "person", "--threshold", "high"), "--threshold takes a weight"),
                              (("dupes", "person", "--review-band", "-1"), "--review-band takes a weight of 0"),
                              (("dupes", "person", "--model", "m", "--save-model", "m"), "name one file"),
                              (("address", "--score"), "--score goes with")]:
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)
                self.assertIn("--help", err)

    def test_help_and_version(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        for option in ["--line1", "--line2", "--city", "--state", "--zip", "--name", "--only-dupes", "--strict",
                       "--jobs", "--help", "--version", "--delimiter", "--tsv", "--replace", "--memory", "--temp-dir",
                       "--max-record", "--progress", "--no-progress", "--stats", "--explain", "--prefix", "--rows",
                       "--into", "Address Line 1", "ZIP Code"]:
            self.assertIn(option, out)
        self.assertEqual(run("-h"), (0, out, ""))
        status, out, _ = run("--version")
        self.assertEqual((status, out), (0, "matchkey 0.1.0\n"))

    def test_the_help_of_a_command_has_its_options_alone(self):
        for args, has, lacks in [(("dupes", "--help"), ["--only-dupes", "--memory", "-o, --output"], ["--rows",
                                                                                                     "--reference"]),
                                 (("split", "-h"), ["--rows", "--into", "--tsv"], ["--only-dupes", "--jobs"]),
                                 (("purge", "person", "-h"), ["--keep", "--fill"], ["--only-dupes"])]:
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith("Usage:\n  matchkey " + args[0] + " "), out)
                for option in has:
                    self.assertIn(option, out)
                for option in lacks:
                    self.assertNotIn(option, out)

    def test_file_argument_and_dash(self):
        path = "/tmp/matchkey-cli-test.csv"
        with open(path, "w") as f:
            f.write("name\nJohn Smith\n")
        self.addCleanup(os.remove, path)
        self.assertEqual(run("name", path)[1], run("name", "-", data=b"name\nJohn Smith\n")[1])


class DefaultRuleTest(unittest.TestCase):
    LIST = (ADDRESS_HEADER + "\n1 Elm St,,,,12345\n1 Elm Street,,,,12345\n2 Oak Rd,,,,12345\n").encode()

    def test_address_is_the_rule_when_none_is_given(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "list.csv")
            pathlib.Path(path).write_bytes(self.LIST)
            for command in [("dupes",), ("purge",), ("link", "--reference", path)]:
                with self.subTest(command=command):
                    given = run(command[0], "address", *command[1:], path)
                    self.assertEqual(given[0], 0)
                    self.assertEqual(run(*command, path), given)
                    self.assertIn("cannot open no-such-list.csv", run(*command, "no-such-list.csv")[2])
                    self.assertEqual(run(*command, "--jobs", "1", data=self.LIST), run(*command, "--jobs", "1",
                                                                                       "-", data=self.LIST))


class OutputOptionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.folder]))
        self.list = os.path.join(self.folder, "list.csv")
        pathlib.Path(self.list).write_bytes(DefaultRuleTest.LIST)

    def test_the_output_goes_to_the_file_and_nothing_is_left_beside_it(self):
        target = os.path.join(self.folder, "out.csv")
        pathlib.Path(target).write_text("old\n")
        os.chmod(target, 0o640)
        for args in [("address",), ("dupes", "--jobs", "2"), ("purge", "--stats"), ("link", "--reference", self.list)]:
            with self.subTest(args=args):
                for spelled in [("-o", target), ("--output", target), ("--output=" + target,)]:
                    status, out, err = run(*args, *spelled, self.list)
                    self.assertEqual((status, out), (0, ""))
                    self.assertEqual(pathlib.Path(target).read_text(), run(*args, self.list)[1])
                    self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(self.folder)), ["list.csv", "out.csv"])
        # A symbolic link is followed, as the shell's > follows it.
        os.symlink("out.csv", os.path.join(self.folder, "link.csv"))
        self.assertEqual(run("name", "--name", "line1", "-o", os.path.join(self.folder, "link.csv"), self.list)[0], 0)
        self.assertTrue(os.path.islink(os.path.join(self.folder, "link.csv")))
        self.assertTrue(pathlib.Path(target).read_text().startswith("line1,line2,city,state,zip,key\n"))

    def test_a_file_the_run_reads_is_refused_as_the_output_and_kept(self):
        keep = pathlib.Path(self.list).read_bytes()
        for args, what in [(("dupes", "-o", self.list, self.list), "the input"),
                           (("address", "-o", self.list), "the input"),  # standard input is the file
                           (("link", "--reference", self.list, "-o", self.list, "/dev/null"), "the reference"),
                           (("purge", "--dropped", "x.csv", "-o", "x.csv", self.list), "the file of --dropped"),
                           (("purge", "--dropped", "./y.csv", "-o", "y.csv", self.list), "the file of --dropped")]:
            with self.subTest(args=args):
                with open(self.list, "rb") as given:
                    result = subprocess.run([MATCHKEY, *args], stdin=given, capture_output=True, timeout=60,
                                            cwd=self.folder)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn("--output " + args[args.index("-o") + 1] + " is " + what, result.stderr.decode())
                self.assertEqual(pathlib.Path(self.list).read_bytes(), keep)
        self.assertEqual(os.listdir(self.folder), ["list.csv"])

    def test_a_run_that_fails_leaves_the_old_file(self):
        target = os.path.join(self.folder, "out.csv")
        pathlib.Path(target).write_text("old\n")
        for args, data in [(("--strict",), b"line1,zip\n1 Elm,1\n\"bad,1\n"), ((), b"no_such_column\n1\n"),
                           (("--strict", "--max-record", "10"), b"line1,zip\n" + b"x" * 100 + b"\n")]:
            with self.subTest(args=args):
                status, out, _ = run("address", "--line1", "line1", "-o", target, *args, data=data)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(pathlib.Path(target).read_text(), "old\n")
        self.assertEqual(sorted(os.listdir(self.folder)), ["list.csv", "out.csv"])
        self.assertEqual(run("address", "-o", "/dev/null", self.list), (0, "", ""))
        status, _, err = run("address", "-o", os.path.join(self.folder, "no", "out.csv"), self.list)
        self.assertEqual(status, 2)
        self.assertIn("cannot write " + self.folder + "/no/out.csv: No such file or directory", err)
        status, _, err = run("review", "-o", "x.csv", self.list)
        self.assertIn("--output goes with address, name, dupes, link and purge", err)


class PreferDatesTest(unittest.TestCase):
    def test_a_column_of_dates_is_ranked_as_dates(self):
        def kept(updated, *args):
            rows = "".join(f"1 Elm St,01970,{value}\n" for value in updated)
            status, out, err = run("purge", "--prefer", "updated", *args, "--line2", "", "--city", "", "--state", "",
                                   data=("line1,zip,updated\n" + rows + "2 Oak Rd,01970,\n").encode())
            self.assertEqual(status, 0)
            return out.split("\n")[1].rsplit(",", 1)[1], err

        for updated, args, value in [
            (["9/30/2024", "10/1/2024", ""], ["--descending"], "10/1/2024"),
            (["9/30/2024", "10/1/2024"], [], "9/30/2024"),
            (["2024-09-30 23:59", "10/1/2024 12:01 AM", "2024-09-30"], ["--descending"], "10/1/2024 12:01 AM"),
            (["1/10/2024", "30/9/2024"], ["--date-order", "dmy", "--descending"], "1/10/2024"),
        ]:
            with self.subTest(updated=updated, args=args):
                self.assertEqual(kept(updated, *args), (value, ""))
        # A value that is no date: the column is compared as before, and that is said once.
        value, err = kept(["9/30/2024", "10/1/2024", "soon", "never"], "--descending")
        self.assertEqual(value, "soon")
        self.assertEqual(err, "matchkey: --prefer updated: 'soon' is no date, so the column's values are ranked as "
                              "numbers and text, not as dates (dates are YYYY-MM-DD, or M/D/YYYY; D/M/YYYY with "
                              "--date-order dmy)\n")
        status, _, err = run("purge", "--date-order", "dmy", data=b"line1\n1 Elm\n")
        self.assertEqual(status, 2)
        self.assertIn("--date-order goes with --prefer", err)


class SortGroupsTest(unittest.TestCase):
    def test_the_rows_of_a_group_come_together_within_the_memory(self):
        lines = generated(20000).split(b"\n")
        data = b"\n".join(lines + [line.replace(b" St,", b" Street,") for line in lines[1:8000] if line])
        for args in [("--only-dupes",), ("--explain",), ()]:
            status, plain, _ = run("dupes", *args, "--jobs", "2", data=data)
            self.assertEqual(status, 0)
            header, *rows = plain.splitlines(keepends=True)
            # By group number, each group's rows in input order (a stable sort); group is the last column but one.
            expected = header + "".join(sorted(rows, key=lambda row: int(row.rsplit(",", 2)[1])))
            for more in [("--jobs", "1"), ("--jobs", "8"), ("--jobs", "3", "--memory", "1M")]:
                with self.subTest(args=args, more=more):
                    status, out, _ = run("dupes", *args, "--sort", "groups", *more, data=data)
                    self.assertEqual(status, 0)
                    self.assertTrue(out == expected)
        self.assertEqual(run("dupes", "--sort", "input", data=data), run("dupes", data=data))
        for args, said in [(("dupes", "--sort", "size"), "--sort takes input or groups"),
                           (("purge", "--sort", "groups"), "--sort goes with dupes")]:
            status, _, err = run(*args, data=data)
            self.assertEqual(status, 2)
            self.assertIn(said, err)


class StandardizeTest(unittest.TestCase):
    LIST = (b"id,name,line1,line2,city,state,zip\n1,Dan Brown,77 W. Elm Blvd,,Boston,MA,2134\n"
            b"2,Daniel Brown,77 West Elm Boulevard,,Boston,MA,02134-1234\n3,Ann Lee,9 Oak Avenue,# 4B,Chicago,IL,60601\n")

    def test_the_kept_records_get_the_standardized_address(self):
        with tempfile.TemporaryDirectory() as folder:
            dropped = os.path.join(folder, "dropped.csv")
            for jobs in ["1", "4"]:
                status, out, err = run("purge", "--standardize", "--dropped", dropped, "--jobs", jobs, data=self.LIST)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, "id,name,line1,line2,city,state,zip\n1,Dan Brown,77 W ELM BLVD,,BOSTON,MA,02134\n"
                                      "3,Ann Lee,9 OAK AVE APT 4B,,CHICAGO,IL,60601\n")
                # The records left out stay as they came.
                self.assertEqual(pathlib.Path(dropped).read_text().split("\n")[1],
                                 "2,Daniel Brown,77 West Elm Boulevard,,Boston,MA,02134-1234,1")
        # Filled from its group, then standardized.
        status, out, _ = run("purge", "--standardize", "--fill", data=self.LIST.replace(b",Boston,MA,2134", b",,MA,2134"))
        self.assertEqual(out.split("\n")[1], "1,Dan Brown,77 W ELM BLVD,,BOSTON,MA,02134")

    def test_an_address_with_a_part_the_list_has_no_column_for_is_kept_as_written(self):
        data = b"name,line1,zip\nAnn,123 Main St Springfield IL 62704,\nBob,9 Oak Ave,60601\n"
        status, out, err = run("purge", "--standardize", data=data)
        self.assertEqual(status, 0)
        self.assertEqual(out, "name,line1,zip\nAnn,123 Main St Springfield IL 62704,\nBob,9 OAK AVE,60601\n")
        self.assertIn("matchkey: 1 record keeps its address as written (--standardize): the standardized address "
                      "has a part the list has no column for", err)
        # Lines that give no address at all (a care-of line alone) are not emptied.
        status, out, err = run("purge", "--standardize", data=b"name,line1,zip\nBob,C/O Jane Doe,30301\n")
        self.assertEqual((status, out), (0, "name,line1,zip\nBob,C/O Jane Doe,30301\n"))
        self.assertIn("matchkey: 1 record keeps its address as written (--standardize)", err)
        status, _, err = run("dupes", "--standardize", data=data)
        self.assertEqual(status, 2)
        self.assertIn("--standardize goes with purge", err)


class JobsTest(unittest.TestCase):
    def test_many_jobs_give_the_same_bytes_as_one(self):
        data = generated(60000)
        data += b'"bad\n'  # a bad row at the very end
        single = run("address", "--jobs", "1", data=data)
        for jobs in ["3", "8"]:
            with self.subTest(jobs=jobs):
                self.assertEqual(run("address", "--jobs", jobs, data=data), single)
        self.assertEqual(single[0], 2)
        self.assertEqual(single[1].count("\n"), 60001)
        self.assertEqual(run("dupes", "address", "--jobs", "1", data=data), run("dupes", "address", "--jobs", "8", data=data))

    def test_hostile_rows_give_the_same_bytes_and_messages_on_any_jobs(self):
        rows = ['"1 ""A"" St",x,,,1', '"1 Elm\nrear",,,,1', "1 Elm,,,,1\r\n2 Elm,,,,2", '"1 Elm, rear",,,,1', ",,,,",
                '5" pipe,,,,1', '"q"x,y,,,1', "a,b", '"r"\r,,,,1', "Zürich €,Apt é,,,1", "\udcff bad,,,,1",
                "lone\rCR,,,,1", '"stray,,,,1', "x" * 300 + ",,,,1", '"a""b",,,,1', "1,2,3,4,5,6", "z" * 3000, ""]
        random = __import__("random").Random(7)
        body = "\n".join(random.choice(rows) for _ in range(30000))
        data = (ADDRESS_HEADER + "\n" + body + "\n").encode("utf-8", "surrogateescape")
        for command in (["address"], ["dupes", "address"]):
            with self.subTest(command=command):
                single = run(*command, "--max-record", "2K", "--jobs", "1", data=data)
                self.assertEqual(single[0], 2)
                self.assertIn("a record longer than 2 KiB", single[2])
                for jobs in ["3", "8"]:
                    # Compared whole, shown short: the messages run to thousands of lines.
                    self.assertTrue(run(*command, "--max-record", "2K", "--jobs", jobs, data=data) == single, jobs)



class LineEndsTest(unittest.TestCase):
    def test_lone_cr_ends_a_record_as_lf_and_crlf_do_and_the_output_ends_its_lines_alike(self):
        lf = (ADDRESS_HEADER + "\n123 Main St.,,Springfield,IL,12345\n\"1 Elm, rear\",,,,1\n\n9 Oak Rd,,,,11111\n").encode()
        for command in (["address"], ["dupes", "address"], ["name", "--name", "line1"]):
            expected = run(*command, data=lf)
            self.assertEqual(expected[0], 0)
            self.assertEqual(expected[1].count("\n"), 4)
            for line_end in ["\r", "\r\n"]:
                with self.subTest(command=command, line_end=line_end):
                    status, out, err = run(*command, data=lf.replace(b"\n", line_end.encode()))
                    self.assertEqual((status, out, err), (0, expected[1].replace("\n", line_end), expected[2]))

    def test_messages_quoting_the_input_are_cut_short(self):
        # A list whose columns hold no line1, with a huge header: the message names a few, briefly.
        header = ",".join("column %d %s" % (c, "x" * 200) for c in range(5000))
        status, out, err = run("address", data=(header + "\n").encode())
        self.assertEqual((status, out), (2, ""))
        self.assertIn("no column 'line1' (its columns are: column 0 x", err)
        self.assertIn("and 4988 more); name it with --line1", err)
        self.assertLess(len(err), 1000)
        # A CR-ended file used to be read as one header row holding it all.
        status, out, err = run("address", data=("road,zip\r" + "1 Elm,1\r" * 100000).encode())
        self.assertEqual((status, out), (2, ""))
        self.assertIn("its columns are: road, zip)", err)

    def test_a_byte_order_mark_is_kept(self):
        data = "\ufeffname\r\nAnn\r\n".encode()
        for command in (["name"], ["dupes", "name"]):
            with self.subTest(command=command):
                status, out, _ = run(*command, data=data)
                self.assertEqual(status, 0)
                self.assertTrue(out.startswith("\ufeffname,key"), out)
                self.assertEqual(out.count("\ufeff"), 1)
                self.assertEqual(out.count("\r\n"), 2)

    def test_marks_and_encodings_that_hide_the_header_are_named(self):
        for name, data, message in [
            ("a doubled mark", "\ufeff\ufeffline1,zip\n".encode(), "begins with two byte order marks"),
            ("a mark after a blank line", "\n\ufeffline1,zip\n".encode(),
             "header row on line 2 begins with a byte order mark (EF BB BF) after blank lines"),
            ("UTF-16 LE", "line1,zip\n".encode("utf-16"), "the input is UTF-16 (its byte order mark is FF FE)"),
            ("UTF-16 BE", "\ufeffline1,zip\n".encode("utf-16-be"), "UTF-16 (its byte order mark is FE FF)"),
            ("UTF-32", "line1,zip\n".encode("utf-32"), "UTF-32 (its byte order mark is FF FE 00 00)"),
            ("UTF-16 without a mark", "line1,zip\n".encode("utf-16-le"), "UTF-16 or another encoding with NUL bytes"),
            ("a header's quote left open", b'\n\nname,"line1,zip\n1 Elm,1\n',
             "the header row on line 3 is not valid CSV: a quote opened on line 3 is not closed; remove the stray quote"),
            ("text after a header's quote", b'name,"line1"x,zip\n1 Elm,1\n',
             "the header row on line 1 is not valid CSV: text follows a closing quote; remove the stray quote"),
        ]:
            with self.subTest(name):
                status, out, err = run("address", data=data)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)
                self.assertIn("iconv" if "UTF" in message else "remove", err)


class EmptyLinesTest(unittest.TestCase):
    def test_an_empty_line_of_a_one_column_list_is_a_row(self):
        data = b"name\nAnn\n\nBob\n\n\nCy\n"  # 6 rows, 3 names empty
        for command in (["name"], ["dupes", "name"]):
            with self.subTest(command=command):
                status, out, err = run(*command, "--stats", data=data)
                self.assertEqual(status, 0)
                self.assertEqual([r.split(",")[0] for r in out.split("\n")[1:-1]], ["Ann", "", "Bob", "", "", "Cy"])
                self.assertIn("rows read 6, keyed 6", err)
        self.assertEqual(run("name", data=b"name\r\nAnn\r\n\r\n")[1], "name,key\r\nAnn,3520202020352020202000\r\n"
                                                                          ",2020202020202020202000\r\n")

    def test_an_empty_line_of_a_wider_list_is_reported(self):
        data = (ADDRESS_HEADER + "\n\n1 Elm,,,,1\n\n2 Elm,,,,2\n" + "\n" * 9).encode()
        status, out, err = run("address", "--stats", data=data)
        self.assertEqual((status, out.count("\n")), (0, 3))
        self.assertIn("matchkey: passed over 11 empty lines (lines 2, 4, 6, 7, 8 and 6 more): a list of 5 columns "
                      "has no row there\n", err)
        self.assertIn("rows read 2, keyed 2", err)


class ColumnNamesTest(unittest.TestCase):
    EXPORT = b"Full Name,Address 1,Address 2,City,State,ZIP\nAnn Lee,123 Main St,Apt 5,Springfield,IL,12345\n"

    def test_the_names_of_real_exports(self):
        plain = run("address", data=b"line1,line2,city,state,zip\n123 Main St,Apt 5,Springfield,IL,12345\n")[1]
        for args in [(), ("--line1", "Address 1")]:
            with self.subTest(args=args):
                status, out, err = run("address", *args, data=self.EXPORT)
                self.assertEqual(status, 0)
                self.assertEqual(out.split("\n")[1].split(",")[6:], plain.split("\n")[1].split(",")[5:])
                self.assertEqual(out.split("\n")[1].split(",")[-1], "5")  # Address 2 is keyed
                self.assertEqual(err, "matchkey: columns keyed: line1 from 'Address 1', line2 from 'Address 2', city "
                                      "from 'City', state from 'State' and zip from 'ZIP'\n")
        status, out, err = run("dupes", "person", data=self.EXPORT)
        self.assertEqual(status, 0)
        self.assertIn("zip from 'ZIP' and name from 'Full Name'", err)
        for export in [b"Street Address,Address Line 2,Town,ST,Postal Code\n", b"address_line_1,ADDRESS-LINE-2,CITY,"
                       b"state,zip_code\n"]:
            with self.subTest(export=export):
                status, _, err = run("address", data=export)
                self.assertEqual(status, 0)
                self.assertNotIn("no column", err)

    def test_the_names_of_shop_and_crm_exports(self):
        # Billing before shipping in every part; Unit and ZIP+4 as line 2 and zip.
        for header, row, said in [
            ("Billing Name,Billing Address1,Billing Address2,Billing City,Billing Zip,Billing Province,"
             "Shipping Address1,Shipping Zip", "Ann Lee,123 Main St,Apt 5,Springfield,12345,IL,9 Oak Rd,99999",
             "line1 from 'Billing Address1', line2 from 'Billing Address2', city from 'Billing City', state from "
             "'Billing Province', zip from 'Billing Zip' and name from 'Billing Name'"),
            ("Customer Name,Street Address,Unit,City,State,ZIP+4", "Ann Lee,123 Main St,Apt 5,Springfield,IL,12345-6789",
             "line1 from 'Street Address', line2 from 'Unit', city from 'City', state from 'State', zip from 'ZIP+4'"),
            ("Full Name,Mailing Address Line 1,Mailing Address Line 2,Mailing City,Mailing State,Mailing ZIP",
             "Ann Lee,123 Main St,Apt 5,Springfield,IL,12345", "line2 from 'Mailing Address Line 2'"),
        ]:
            with self.subTest(header=header):
                status, out, err = run("dupes", "person", data=(header + "\n" + row + "\n").encode())
                self.assertEqual(status, 0)
                self.assertIn(said, err)
                self.assertEqual(out.split("\n")[1].split(",")[-7:-3], ["12345", "5    ", "123", "5"])
        # A second line that no name finds is said plainly, not keyed as empty without a word.
        status, _, err = run("address", data=b"Address Line 1,Suite No,City,Zip\n1 Elm,Ste 4,Salem,01970\n")
        self.assertEqual(status, 0)
        self.assertIn("line2 is not keyed from 'Suite No', which looks like the second line of 'Address Line 1': "
                      "give --line2 'Suite No' if it holds apartments or suites", err)

    def test_a_name_given_exactly_wins_then_the_same_rule_as_pandas(self):
        def key_columns(header, row, *args):
            status, out, err = run("address", "--line2", "", "--city", "", "--state", "", *args,
                                   data=(header + "\n" + row + "\n").encode())
            return status, out.split("\n")[1].split(",")[len(header.split(",")):] if status == 0 else err

        for header, row, args, line1, zip_code in [
            ("LINE1,line1,zip", "1 Elm St,2 Oak Rd,12345", (), "2 Oak Rd", "12345"),
            ("Zip,line1,ZIP", "11111,2 Oak Rd,22222", ("--zip", "ZIP"), "2 Oak Rd", "22222"),
            ("Zip,line1,ZIP", "11111,2 Oak Rd,22222", ("--zip", "zip "), None, None),
            ("Line_1,x,zip", "1 Elm St,2 Oak Rd,12345", ("--line1", "LINE 1"), "1 Elm St", "12345"),
        ]:
            with self.subTest(header=header, args=args):
                status, found = key_columns(header, row, *args)
                if line1 is None:  # two columns alike, case aside: neither is taken
                    self.assertEqual(status, 2)
                    self.assertIn("two columns that could be zip: 'Zip' (column 1) and 'ZIP' (column 3); name one "
                                  "with --zip", found)
                else:
                    self.assertEqual((status, found), key_columns("line1,zip", line1 + "," + zip_code))

    def test_a_part_without_a_column_is_keyed_as_empty_and_said(self):
        status, out, err = run("address", data=b"line1\n123 Main St\n")  # no zip: keyed, no longer refused
        self.assertEqual((status, out.split("\n")[1]), (0, "123 Main St,00202020203520202020202000,,5    ,123,0"))
        self.assertIn("no column for line2, city, state and zip: keyed as empty", err)
        status, _, err = run("address", "--line2", "", "--city", "", "--state", "", "--zip", "",
                             data=b"line1\n123 Main St\n")
        self.assertEqual((status, err), (0, ""))  # none, as said
        for args, message in [(("--line2", "Unit"), "no column 'Unit'"), (("--line1", ""), "--line1 needs a column")]:
            with self.subTest(args=args):
                status, out, err = run("address", *args, data=b"line1,zip\n1 Elm,1\n")
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)


class PrefixTest(unittest.TestCase):
    def test_a_list_with_its_own_key_column_keys_without_losing_it(self):
        data = b"key,val\nk1,123 Main St\n"
        status, out, err = run("address", "--line1", "val", "--zip", "", "--prefix", "mk_", data=data)
        self.assertEqual((status, err), (0, "matchkey: columns keyed: line1 from 'val'; no column for line2, city and "
                                            "state: keyed as empty (name them with --line2, --city and --state, or give "
                                            "\"\" for none)\n"))
        self.assertEqual(out, "key,val,mk_key,mk_zip_part,mk_street_part,mk_house_number,mk_apt_sum\n"
                              "k1,123 Main St,00202020203520202020202000,,5    ,123,0\n")
        status, out, _ = run("dupes", "name", "--name", "val", "--prefix", "mk ", data=data)
        self.assertEqual(out.split("\n")[0], "key,val,mk key,mk group,mk group_size")
        # Keyed again with the same prefix: refused, or replaced.
        _, once, _ = run("name", "--name", "val", "--prefix", "mk_", data=data)
        self.assertEqual(run("name", "--name", "val", "--prefix", "mk_", data=once.encode())[0], 2)
        self.assertEqual(run("name", "--name", "val", "--prefix", "mk_", "--replace", data=once.encode())[1], once)


class SplitTest(unittest.TestCase):
    def split(self, data, *args):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        prefix = os.path.join(folder.name, "part-")
        result = run("split", "--into", prefix, *args, data=data)
        shards = sorted(os.path.join(folder.name, f) for f in os.listdir(folder.name))
        return result, prefix, shards

    def test_shards_hold_every_record_whole_with_the_header_and_key_as_the_list(self):
        # Records over two lines, CRLF line ends and a byte order mark: none is cut, every shard a whole file.
        rows = generated(2500).split(b"\n")[1:-1]
        for i in range(0, len(rows), 7):
            rows.insert(i, b'"12 Elm St\nrear",,,,1')
        header = b"\xef\xbb\xbfline1,line2,city,state,zip\r\n"
        data = header + b"\r\n".join(rows).replace(b"\n", b"\r\n") + b"\r\n"
        (status, out, err), prefix, shards = self.split(data, "--rows", "250")
        self.assertEqual((status, err), (0, ""))
        count = -(-len(rows) // 250)
        self.assertGreater(count, 10)  # names past the tenth still sort in order
        self.assertEqual(out.split("\n"), ["%s%06d.csv" % (prefix, n) for n in range(1, count + 1)] + [""])
        self.assertEqual(out.split("\n")[:-1], shards)
        bodies = []
        for shard in shards:
            text = pathlib.Path(shard).read_bytes()
            self.assertTrue(text.startswith(header), shard)
            bodies.append(text[len(header):])
            rows_read = run("address", "--stats", shard)[2]
            self.assertIn("rows read %d, keyed %d" % ((250,) * 2 if shard != shards[-1] else (len(rows) % 250,) * 2),
                          rows_read)
        self.assertEqual(b"".join(bodies), data[len(header):])
        whole = run("address", data=data)[1].split("\r\n", 1)[1]
        self.assertEqual("".join(run("address", shard)[1].split("\r\n", 1)[1] for shard in shards), whole)
        # A second split does not write over the first.
        status, out, err = run("split", "--rows", "250", "--into", prefix, data=data)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("part-000001.csv: File exists (remove the shards of an earlier split", err)

    def test_rows_are_counted_as_keying_counts_them(self):
        # In a list of one column an empty line is a row; elsewhere it goes with the rows before it.
        def texts(shards):
            return [pathlib.Path(s).read_bytes() for s in shards]

        (status, _, _), _, shards = self.split(b"name\nAnn\n\nBob\n\nCy\n", "--rows", "2")
        self.assertEqual((status, texts(shards)), (0, [b"name\nAnn\n\n", b"name\nBob\n\n", b"name\nCy\n"]))
        (status, _, _), _, shards = self.split(b"a\tb\n1\t2\n\n3\t4\n5\t6", "--rows", "1", "--tsv")
        self.assertEqual((status, texts(shards)), (0, [b"a\tb\n1\t2\n\n", b"a\tb\n3\t4\n", b"a\tb\n5\t6"]))
        self.assertTrue(shards[0].endswith(".tsv"))

    def test_a_full_disk_leaves_whole_shards_only_and_says_which(self):
        # Files may grow to 16 KiB only: the first three shards fit, the fourth (of longer rows) does not.
        short = "".join("%d Elm St,,,,%05d\n" % (n, n) for n in range(300))
        long = "".join("%d %s St,,,,%05d\n" % (n, "Oak" * 100, n) for n in range(300))
        data = (ADDRESS_HEADER + "\n" + short + long).encode()

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (16 << 10, 16 << 10))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        prefix = os.path.join(folder.name, "part-")
        result = subprocess.run([MATCHKEY, "split", "--rows", "100", "--into", prefix], input=data,
                                capture_output=True, timeout=60, preexec_fn=small_files)
        self.assertEqual(result.returncode, 2)
        names = ["%s%06d.csv" % (prefix, n) for n in (1, 2, 3)]
        self.assertEqual(result.stdout.decode().split("\n"), names + [""])
        self.assertEqual(sorted(os.path.join(folder.name, f) for f in os.listdir(folder.name)), names)
        self.assertIn("cannot write %s000004.csv: File too large; the shard being written is removed, and "
                      "%s to %s (3 shards) are complete" % (prefix, names[0], names[-1]), result.stderr.decode())
        for n, name in enumerate(names):
            self.assertEqual(pathlib.Path(name).read_text(),
                             ADDRESS_HEADER + "\n" + "".join(short.splitlines(True)[n * 100:n * 100 + 100]))

    def test_a_split_ended_by_a_signal_leaves_no_partial_shard(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        prefix = os.path.join(folder.name, "part-")
        split = subprocess.Popen([MATCHKEY, "split", "--rows", "1000", "--into", prefix], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        split.stdin.write(generated(20000))  # the input left open: shards whole, and one being written
        split.stdin.flush()

        def hidden():
            return [f for f in os.listdir(folder.name) if f.startswith(".")]

        deadline = time.time() + 20
        seen = False
        while not seen and time.time() < deadline:
            seen = bool(hidden())
            time.sleep(0 if seen else 0.01)
        self.assertTrue(seen)
        split.terminate()
        split.stdin.close()
        self.assertEqual(split.wait(timeout=60), -signal.SIGTERM)
        self.assertEqual(hidden(), [])
        shards = sorted(os.listdir(folder.name))
        self.assertEqual(shards, ["part-%06d.csv" % n for n in range(1, len(shards) + 1)])
        for shard in shards:  # each whole: the header and 1,000 rows
            self.assertEqual(pathlib.Path(folder.name, shard).read_bytes().count(b"\n"), 1001, shard)

    def test_a_record_over_the_limit_is_left_out_and_said(self):
        data = (ADDRESS_HEADER + "\n1 Elm,,,,1\n\"open" + "x" * 5000 + "\n2 Elm,,,,2\n3 Elm,,,,3\n").encode()
        (status, out, err), _, shards = self.split(data, "--rows", "2", "--max-record", "1K")
        self.assertEqual((status, len(shards)), (2, 2))
        self.assertIn("line 3: a quote opened on line 3 is not closed within 1 KiB (--max-record); line 3 is "
                      "left out of the shards", err)
        keyed = "".join(run("address", "--max-record", "1K", s)[1].split("\n", 1)[1] for s in shards)
        self.assertEqual(keyed, run("address", "--max-record", "1K", data=data)[1].split("\n", 1)[1])


class StrayQuoteTest(unittest.TestCase):
    def test_one_stray_quote_costs_at_most_the_record_limit(self):
        body = generated(100000).split(b"\n", 1)[1]
        data = ADDRESS_HEADER.encode() + b"\n\"Unclosed St,,,,1\n" + body
        results = {jobs: run("address", "--max-record", "64K", "--jobs", jobs, data=data) for jobs in ["1", "8"]}
        self.assertEqual(results["1"], results["8"])
        status, out, err = results["1"]
        self.assertEqual(status, 2)
        messages = err.strip().split("\n")
        self.assertEqual(len(messages), 2, err)
        prefix = "matchkey: line 2: a quote opened on line 2 is not closed within 64 KiB (--max-record); row skipped, "
        self.assertTrue(messages[0].startswith(prefix), messages[0])
        lost = int(messages[0][len(prefix):].split(" ")[0])
        self.assertIn("(lines 2 to %d); reading goes on at line %d" % (lost + 1, lost + 2), messages[0])
        self.assertEqual(messages[1], "matchkey: skipped 1 bad row, %d lines not keyed" % lost)
        self.assertGreater(lost, 1000)
        self.assertLess(lost, 2000)  # 64 KiB of rows of about 40 bytes
        rows = out.split("\n")
        self.assertEqual(len(rows) - 2, 100001 - lost)
        # The rows after the lost ones are keyed as in the list without the quote.
        _, clean, _ = run("address", data=ADDRESS_HEADER.encode() + b"\n" + body)
        self.assertTrue(clean.endswith("\n".join(rows[1:])))

    def test_quote_open_to_the_end_counts_the_lines_lost(self):
        data = b"name\nAnn\n\"Bob\nCy\nDee\n"
        for jobs in ["1", "4"]:
            status, out, err = run("name", "--jobs", jobs, data=data)
            self.assertEqual(status, 2)
            self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann"])
            self.assertIn("line 3: a quote opened on line 3 is not closed; row skipped, lines 3 to 5 not keyed", err)
            self.assertIn("skipped 1 bad row, 3 lines not keyed", err)

    def test_a_record_over_the_limit_without_quotes(self):
        status, out, err = run("name", "--max-record", "10", data=b"name\nAnn\n" + b"x" * 50 + b"\nBob\n")
        self.assertEqual(status, 2)
        self.assertEqual([r.split(",")[0] for r in out.strip().split("\n")], ["name", "Ann", "Bob"])
        self.assertIn("line 3: a record longer than 10 bytes (--max-record); row skipped, 1 line not keyed; "
                      "reading goes on at line 4", err)

    def test_a_header_over_the_limit(self):
        status, out, err = run("name", "--max-record", "10", data=b"\"name\n" + b"x\n" * 20)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("the header row is longer than 10 bytes", err)


class LostWritesTest(unittest.TestCase):
    def test_help_and_version_to_a_full_disk_fail(self):
        for option in ["--help", "--version"]:
            with self.subTest(option=option), open("/dev/full", "w") as full:
                result = subprocess.run([MATCHKEY, option], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"cannot write the output: No space left on device", result.stderr)

    def test_keyed_rows_to_a_full_disk_fail(self):
        for command in (["address"], ["dupes", "address"]):
            with self.subTest(command=command), open("/dev/full", "w") as full:
                result = subprocess.run([MATCHKEY, *command], input=generated(1000), stdout=full,
                                        stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"cannot write the output", result.stderr)

    def test_a_closed_standard_output_fails_and_no_file_takes_its_place(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(__import__("shutil").rmtree, folder)
        listed, dropped = os.path.join(folder, "list.csv"), os.path.join(folder, "dropped.csv")
        with open(listed, "wb") as f:
            f.write(generated(1000))
        for command in (["address", listed], ["purge", "address", "--dropped", dropped, listed]):
            with self.subTest(command=command[0]):
                result = subprocess.run([MATCHKEY, *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        preexec_fn=lambda: os.close(1), timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"cannot write the output", result.stderr)
        self.assertFalse(os.path.exists(dropped) and os.path.getsize(dropped) > 0)

    def test_output_appended_to_an_input_is_refused_before_anything_is_written(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(__import__("shutil").rmtree, folder)
        listed, other = os.path.join(folder, "list.csv"), os.path.join(folder, "other.csv")
        data = generated(1000)
        for path in (listed, other):
            with open(path, "wb") as f:
                f.write(data)
        for command, message in [(["address", listed], "the output is the input"),
                                 (["name", "--name", "line1", listed], "the output is the input"),
                                 (["dupes", "address", listed], "the output is the input"),
                                 (["link", "address", "--reference", other, listed], "the output is the input"),
                                 (["link", "address", "--reference", listed, other], "the output is the reference"),
                                 (["split", "--rows", "100", "--into", os.path.join(folder, "s-"), listed],
                                  "the output is the input")]:
            with self.subTest(command=command[:2]), open(listed, "ab") as out:
                result = subprocess.run([MATCHKEY, *command], stdout=out, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message.encode(), result.stderr)
            with open(listed, "rb") as f:
                self.assertEqual(f.read(), data)

    @unittest.skipIf(os.environ.get("MATCHKEY_SANITIZED") == "1", "the sanitizers need more address space")
    def test_dupes_out_of_memory_ends_with_the_out_of_memory_status(self):
        # 50 MB of address space, one malloc arena: enough to start, too little for 2.5 M keys.
        limit = 50 << 20

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        data = generated(2500000)
        result = subprocess.run([MATCHKEY, "dupes", "address", "--jobs", "1", "--memory", "100G"], input=data,
                                capture_output=True, timeout=120, preexec_fn=limit_memory,
                                env=dict(os.environ, MALLOC_ARENA_MAX="1"))
        self.assertEqual(result.returncode, 12, result.stderr[-500:])
        err = result.stderr.decode()
        self.assertIn("out of memory while grouping the rows within the address-space limit of 50 MiB (ulimit -v); "
                      "give --memory a size below 100 GiB", err)
        self.assertIn("or fewer --jobs, or raise the limit", err)
        self.assertNotIn("bad_alloc", err)

    @unittest.skipIf(os.environ.get("MATCHKEY_SANITIZED") == "1", "the sanitizers need more address space")
    def test_a_run_that_cannot_write_its_groups_writes_nothing_and_advises_a_memory_that_works(self):
        # Small limits, as ulimit -v 60000 gives: the writing's buffers and threads come last, once the
        # rows are grouped. Where they cannot be had, not a byte is written, and the --memory advised works.
        data = generated(300000)
        expected = subprocess.run([MATCHKEY, "dupes", "address"], input=data, capture_output=True, timeout=120)
        self.assertEqual(expected.returncode, 0)
        failed = 0
        for kib in [50000, 55000, 60000, 65000]:
            def limit_address_space():
                resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))

            def dupes(*args):
                return subprocess.run([MATCHKEY, "dupes", "address", *args], input=data, capture_output=True,
                                      timeout=120, preexec_fn=limit_address_space)

            with self.subTest(limit=kib):
                result = dupes()
                err = result.stderr.decode()
                if result.returncode == 0:
                    self.assertEqual(result.stdout, expected.stdout)
                    continue
                failed += 1
                self.assertEqual((result.returncode, result.stdout), (12, b""), err)
                self.assertNotIn("fewer --jobs", err)  # none were given
                advised = re.search(r"give --memory (\d+M) or less", err)
                if advised is None:  # while grouping, or no --memory would do
                    self.assertTrue("while grouping the rows" in err or "raise the limit" in err, err)
                    continue
                result = dupes("--memory", advised.group(1))
                self.assertEqual(result.returncode, 0, result.stderr.decode()[-500:])
                self.assertEqual(result.stdout, expected.stdout)
        self.assertGreater(failed, 0)  # at least one limit is too small for the default --memory

    @unittest.skipIf(os.environ.get("MATCHKEY_SANITIZED") == "1", "the sanitizers need more address space")
    def test_dupes_fit_an_address_space_limit_on_any_jobs(self):
        # ulimit -v 1000000, as batch schedulers set per job, and a 40 MB list. Each thread's stack and each
        # malloc arena (64 MiB, one per thread that allocates, up to 8 a core) take address space, so
        # many jobs once left the grouping no room, or did, depending on how the threads started.
        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (1000000 * 1024, 1000000 * 1024))

        data = generated(1000000)
        expected = subprocess.run([MATCHKEY, "dupes", "address", "--jobs", "2"], input=data, capture_output=True,
                                  timeout=120)
        self.assertEqual(expected.returncode, 0)
        for jobs in [[], ["--jobs", "16"], ["--jobs", "16"], ["--jobs", "16"], ["--jobs", "64"], ["--jobs", "64"]]:
            with self.subTest(jobs=jobs):
                result = subprocess.run([MATCHKEY, "dupes", "address", *jobs], input=data, capture_output=True,
                                        timeout=120, preexec_fn=limit_address_space)
                self.assertEqual(result.returncode, 0, result.stderr[-500:])
                self.assertEqual(result.stdout, expected.stdout)

    def test_threads_the_system_refuses_are_an_error_not_a_crash(self):
        # A limit on threads binds a user without root's powers only.
        def limit_threads():
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
            resource.setrlimit(resource.RLIMIT_NPROC, (8, 8))

        try:
            result = subprocess.run([MATCHKEY, "address", "--jobs", "64"], input=generated(1000),
                                    capture_output=True, timeout=60, preexec_fn=limit_threads)
        except (PermissionError, subprocess.SubprocessError) as e:
            self.skipTest("cannot run the tool as another user here: %s" % e)
        self.assertEqual(result.returncode, 2, result.stderr[-500:])
        self.assertIn("cannot start a thread", result.stderr.decode())


class DelimiterTest(unittest.TestCase):
    def test_delimited_exports(self):
        csv_data = (ADDRESS_HEADER + '\n"123 Main St, rear",,Springfield,IL,12345\n9 Oak Rd,Apt 1,,,11111\n').encode()
        _, csv_out, _ = run("address", data=csv_data)
        csv_rows = [r.split(",") for r in csv_out.replace('"123 Main St, rear"', "X").strip().split("\n")]
        for args, delimiter in [(["--tsv"], "\t"), (["--delimiter", ";"], ";"), (["--delimiter", "\\t"], "\t")]:
            with self.subTest(args=args):
                data = csv_data.replace(b",", delimiter.encode()).replace(b"St" + delimiter.encode() + b" rear",
                                                                         b"St, rear")
                status, out, err = run("address", *args, data=data)
                self.assertEqual((status, err), (0, ""))
                rows = [r.split(delimiter) for r in out.replace("123 Main St, rear", "X").strip().split("\n")]
                self.assertEqual(rows, csv_rows)
                self.assertIn("123 Main St, rear" + delimiter, out)  # the comma needs no quotes here
        # Read with another separator, the header is one column: which option reads it is said.
        for data, args, hint in [(csv_data.replace(b",", b"\t"), [], "give --tsv"),
                                 (csv_data.replace(b",", b";"), [], "give --delimiter ';'"),
                                 (csv_data, ["--tsv"], "give --delimiter ,")]:
            with self.subTest(hint=hint):
                status, out, err = run("address", *args, data=data)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("name it with --line1; the header row is one column that holds ", err)
                self.assertIn(hint, err)
        # Quoted, the header is no valid CSV at all: the separator it reads with is said all the same.
        quoted = b"".join(b'"' + f + b'"' + (b";" if i < 4 else b"\n") for i, f in enumerate(
            b"line1,line2,city,state,zip".split(b",")))
        for data, args, hint in [(quoted, [], "it reads as 5 columns separated by ';': if that separates the "
                                              "fields, give --delimiter ';'"),
                                 (quoted.replace(b";", b"\t"), [], "separated by tabs: if that separates the fields, "
                                                                   "give --tsv"),
                                 (quoted.replace(b";", b","), ["--tsv"], "give --delimiter ,"),
                                 (b'name,"id"x\n', [], "remove the stray quote")]:
            with self.subTest(hint=hint):
                status, out, err = run("address", *args, data=data)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("the header row on line 1 is not valid CSV: text follows a closing quote; ", err)
                self.assertIn(hint, err)
        self.assertEqual(run("address", "--delimiter", ";", data=quoted + b'"1 Elm";;;;"01970"\n')[0], 0)
        # A field holding the delimiter is quoted on output, as a comma is in CSV.
        status, out, _ = run("name", "--tsv", data=b'name\tid\n"Ann\tSmith"\t1\n')
        self.assertEqual((status, out.split("\n")[1].split("\t")[:2]), (0, ['"Ann', 'Smith"']))
        self.assertTrue(out.split("\n")[1].startswith('"Ann\tSmith"\t1\t'))


class AlreadyKeyedTest(unittest.TestCase):
    DATA = (ADDRESS_HEADER + "\n123 Main St,,,,12345\n9 Oak Rd,,,,11111\n123 MAIN ST.,,,,12345\n").encode()

    def test_a_keyed_list_is_refused_or_its_columns_replaced(self):
        for command in (["address"], ["dupes", "address"]):
            with self.subTest(command=command):
                _, once, _ = run(*command, data=self.DATA)
                status, out, err = run(*command, data=once.encode())
                self.assertEqual((status, out), (2, ""))
                self.assertIn("the input already has a column 'key' (column 6)", err)
                self.assertIn("--replace", err)
                status, again, err = run(*command, "--replace", data=once.encode())
                self.assertEqual((status, again, err), (0, once, ""))
        _, addressed, _ = run("address", data=self.DATA)
        status, out, err = run("dupes", "address", data=addressed.encode())
        self.assertEqual(status, 2)
        self.assertIn("already has a column 'key'", err)
        status, out, _ = run("name", "--name", "line1", data=b"line1,Key\nAnn,old\n")
        self.assertEqual(status, 2)
        status, out, _ = run("name", "--name", "line1", "--replace", data=b"line1,Key\nAnn,old\n")
        self.assertEqual((status, out.split("\n")[0]), (0, "line1,key"))


class LongRunTest(unittest.TestCase):
    def test_stats(self):
        data = b"name\nJohn Smith\nDr John Smith\nJane Doe\nBad,row\n\"open\nx\n"
        status, _, err = run("dupes", "name", "--stats", data=data)
        self.assertEqual(status, 2)
        self.assertIn("matchkey: rows read 5, keyed 3, skipped 2, lines lost 3\n", err)
        self.assertIn("matchkey: groups 2, rows in groups of two or more 2\n", err)
        status, _, err = run("name", "--stats", data=b"name\nAnn\n")
        self.assertEqual((status, err), (0, "matchkey: rows read 1, keyed 1, skipped 0, lines lost 0\n"))

    def slow_run(self, *args, stderr_terminal=False):
        """Runs matchkey on input that arrives in two parts 0.6 s apart; its standard error."""
        data = generated(20000)
        if stderr_terminal:
            controller, terminal = pty.openpty()
            err_target = terminal
        else:
            err_target = subprocess.PIPE
        process = subprocess.Popen([MATCHKEY, "address", *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=err_target)
        try:
            process.stdin.write(data[:len(data) // 2])
            process.stdin.flush()
            time.sleep(0.6)
            process.stdin.write(data[len(data) // 2:])
            process.stdin.close()
            if not stderr_terminal:
                err = process.stderr.read()
                self.assertEqual(process.wait(timeout=60), 0)
                return err.decode()
            os.close(terminal)
            err = b""
            while True:
                ready, _, _ = select.select([controller], [], [], 60)
                try:
                    chunk = os.read(controller, 4096) if ready else b""
                except OSError:  # the terminal's other side is closed
                    chunk = b""
                if not chunk:
                    break
                err += chunk
            self.assertEqual(process.wait(timeout=60), 0)
            os.close(controller)
            return err.decode()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_progress_line(self):
        for args, terminal, shown in [((), True, True), (("--no-progress",), True, False), ((), False, False),
                                      (("--progress",), False, True)]:
            with self.subTest(args=args, terminal=terminal):
                err = self.slow_run(*args, stderr_terminal=terminal)
                if shown:
                    self.assertRegex(err, r"\rmatchkey: [0-9,]+ rows, [0-9.]+ M rows/s")
                    self.assertTrue(err.endswith("\r\x1b[K"), repr(err[-40:]))  # cleared at the end
                else:
                    self.assertEqual(err, "")


class DupesOnDiskTest(unittest.TestCase):
    def test_a_file_and_standard_input_give_the_same_groups(self):
        data = generated(30000) + generated(10000).split(b"\n", 1)[1]  # every row of the second part a dupe
        with tempfile.NamedTemporaryFile(suffix=".csv") as f:
            f.write(data)
            f.flush()
            from_file = run("dupes", "address", f.name)
        from_input = run("dupes", "address", "--memory", "1K", "--temp-dir", tempfile.gettempdir(), data=data)
        self.assertEqual(from_file, from_input)
        self.assertEqual(from_file[0], 0)
        self.assertIn(",2\n", from_file[1])

    def test_a_temporary_file_that_cannot_grow_is_an_error(self):
        # Files may grow to 64 KiB only (a full disk, as the program sees it); the output is a pipe.
        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        result = subprocess.run([MATCHKEY, "dupes", "address"], input=generated(20000), capture_output=True,
                                timeout=60, preexec_fn=small_files)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot write a temporary file in ", result.stderr)
        self.assertIn(b"File too large", result.stderr)

    def test_a_temporary_folder_that_cannot_be_used(self):
        status, out, err = run("dupes", "name", "--temp-dir", "/nonexistent/folder", data=b"name\nAnn\n")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("cannot make a temporary file in /nonexistent/folder: No such file or directory", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
