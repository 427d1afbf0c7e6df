"""Tests of the matchkey extension inside a real PostgreSQL server of its own,
against the batch tool's keys for the same text.

Exit status 77 (skipped) with the reason when the machine cannot run the
server.
"""
import concurrent.futures
import csv
import hashlib
import io
import operator
import os
import random
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import throwaway_server  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "docs"))
import examples  # noqa: E402

MATCHKEY = os.environ.get("MATCHKEY", "matchkey")
DEADLINE_SECONDS = 480  # below the CTest timeout, so that the server is still stopped here

ADDRESS = "line1, line2, city, state, zip"
FUNCTIONS = ("address_key", "address_key_parts", "name_key", "address_match", "person_match", "household_match",
             "address_match_parts", "address_agree", "person_agree", "household_agree")
# those that read a name, each also declared for a name in its parts
NAMED_FUNCTIONS = ("name_key", "person_match", "household_match", "person_agree", "household_agree")
# the match score's, each with a model's text and without; those of a name also for a name in its parts
SCORE_FUNCTIONS = tuple(f"{rule}_{what}" for rule in ("address", "person", "household")
                        for what in ("weight", "score_match") for _ in range(2 if rule == "address" else 4))
# each rule of `matchkey dupes` with its SQL function over the list's columns
MATCH_SQL = {"address": f"address_match({ADDRESS})", "person": f"person_match(name, {ADDRESS})",
             "household": f"household_match(name, {ADDRESS})"}


def of(sql, table):
    """sql with the list's columns taken from table."""
    return re.sub(r"\b(name|line1|line2|city|state|zip)\b", table + r".\1", sql)


# each rule with its SQL function deciding a pair of the list's rows, a and b
AGREE_SQL = {rule: f"{rule}_agree({of(args, 'a')}, {of(args, 'b')})"
             for rule, args in (("address", ADDRESS), ("person", "name, " + ADDRESS),
                                ("household", "name, " + ADDRESS))}
# the columns of `matchkey dupes address --explain` that address_match_parts
# returns, as the batch tool names them
MATCH_PARTS = []
server = None
records = []       # (id, line1, line2, city, state, zip, name); None is NULL
batch_address = {}  # id -> (key, zip_part, street_part, house_number, apt_sum)
batch_name = {}     # id -> key
batch_match = {}    # rule -> id -> the row of `matchkey dupes RULE --explain`


# ---- the generated list --------------------------------------------------

STREETS = ["Main", "Oak", "Maple", "1st", "2nd", "42nd", "Elm", "Washington", "Lake", "Hill", "Park",
           "Martin Luther King", "Cedar", "Pine", "Sunset", "Broadway", "Church", "Mill"]
TYPES = ["St", "St.", "Street", "Ave", "Avenue", "Rd", "Road", "Blvd", "Dr", "Drive", "Ln", "Ct", "Hwy", "Way", ""]
DIRECTIONS = ["", "", "", "N", "S.", "East", "W", "NE"]
UNITS = ["", "", "", "", "Apt 4B", "# 12", "Suite 300", "Unit 7", "Apt. 2", "Fl 3", "Rm 101"]
CITIES = ["Springfield", "Georgetown", "Oakland", "Bristol", "Clinton", "Salem", "Fairview", "Madison",
          "Riverside Heights Township"]
STATES = ["IL", "NY", "CA", "TX", "OH", "MI", "", "Illinois"]
TITLES = ["", "", "", "Mr.", "Mrs", "Dr.", "Ms."]
FIRST = ["John", "Mary", "Jon", "Marie", "Robert", "Bob", "Ann", "Anne", "José", "Zoë", "Li"]
LAST = ["Smith", "Smyth", "Johnson", "Jonson", "O'Brien", "Müller", "Mueller", "Garcia", "Nguyen", "van der Berg"]
SUFFIXES = ["", "", "", "Jr.", "Sr", "III", "PhD"]

# Rows a list may really hold, and some no list should: quotes, separators and
# line breaks inside fields, blanks, text far beyond the form's capacities,
# characters outside code page 437, control characters, numbers out of range.
HOSTILE = [
    ('12 "Main" St', "Apt 4B", "Springfield", "IL", "62701", '"Bob" Smith'),
    ("O'Brien's Way 7", "", "St. Paul", "MN", "55101", "Mary O'Brien"),
    ("12 Main St, Rear", "Apt 4, Floor 2", "Salem, Town of", "MA", "01970", "Smith, John"),
    ("12 Main St\nRear", "Apt\r\n4B", "Salem\r", "MA", "01970", "John\nSmith"),
    ("\t12\tMain\tSt\t", "  Apt   4B  ", " Salem ", " MA", "01970 ", "  John   Smith  "),
    ("12 Main St \\N", "\\.", "\\", "\\N", "\\.", "\\"),
    ("\\.", None, None, None, None, "\\."),
    (None, None, None, None, None, None),
    ("", "", "", "", "", ""),
    ("123 Main St " + "x" * 1000, "Apt " + "9" * 500, "C" * 500, "ILLINOIS", "123456789", "N" * 1000),
    ("1 " + "Elm " * 25000, "# " * 10000, "Springfield", "IL", "62701", "Ann " * 20000 + "Lee"),
    ("12 Main St " + "é" * 29 + " Apt 9", "", "", "", "", "José " + "é" * 300),
    ("12 Main St " + "é" * 20 + " Apt 9", "", "", "", "", "Zoë Ångström"),
    ("12 " + "😀" * 50, "😀 Apt 5", "😀", "😀", "😀", "😀 Smith 😀"),
    ("東京都港区 1-2-3", "ビル 4F", "東京", "東京", "105-0011", "山田 太郎"),
    ("ул. Ленина 5", "кв. 12", "Москва", "RU", "101000", "Иван Петров"),
    ("12 Rue de l\u2019\u00c9glise", "Apt \u00e9", "Z\u00fcrich", "", "8001", "Fran\u00e7ois L\u2019Enfant"),
    ("12 Cafe\u0301 St", "Apt \u00bd", "\u2500\u2500 Box \u2500\u2500", "\u03a9", "\u00bd", "Ω Σmith"),
    ("\ufeff12 Main St", "12\u00a0Main", "\u200bSalem", "\ufffd", "\u00a012345", "\ufeffJohn Smith"),
    ("12 Main St \x01\x7f", "\x1b[31mApt 4\x1b[0m", "\x07", "\x08\x08", "1", "\x1b]0;x\x07John"),
    ("99999999999999999999 Main St", "Apt 99999999999", "", "", "99999", "John 99999 Smith"),
    ("00000 Main St", "#4", "", "", "00000", "0"),
    ("12-14 Main St", "1/2", "", "", "12345-6789", "Mary-Jane O'Neil-Smith"),
    ("PO Box 12", "Apt 3", "", "", "1234", "Mr."),
    ("P.O. Box 4", "", "", "", "ABCDE", "Dr. Dr. Dr."),
    ("RR 2 Box 752", "", "", "", "\uff11\uff12\uff13\uff14\uff15", "Jr."),
    ("c/o Mary Smith", "12 Main St Apt 4B", "Salem", "MA", "01970", "A B C D E F G H I J K L M N O P Q R S T"),
    ("Care Of John", "PO Box 9", "", "", "", ".,;:!?"),
    ("12 Main St", "PO Box 9", "", "", "", "   "),
    (",,,", '"', '""', "'", "''", '"'),
]


def _make_address(rng):
    form = rng.random()
    if form < 0.08:
        line1 = f"PO Box {rng.randint(1, 9999)}"
    elif form < 0.12:
        line1 = f"RR {rng.randint(1, 9)} Box {rng.randint(1, 999)}"
    else:
        parts = [str(rng.randint(1, 99999)), rng.choice(DIRECTIONS), rng.choice(STREETS), rng.choice(TYPES)]
        line1 = " ".join(p for p in parts if p)
    unit = rng.choice(UNITS)
    line2 = None
    if unit and rng.random() < 0.5:
        line1 += " " + unit
    elif unit:
        line2 = unit
    if rng.random() < 0.03:
        line1, line2 = "c/o " + _make_name(rng), line1
    return [line1, line2, rng.choice(CITIES), rng.choice(STATES), f"{rng.randint(0, 99999):05d}"]


def _make_name(rng):
    parts = [rng.choice(TITLES), rng.choice(FIRST), rng.choice(["", "", "Q.", "Ann", "J"]), rng.choice(LAST),
             rng.choice(SUFFIXES)]
    return " ".join(p for p in parts if p)


def _variant(rng, text):
    """The same text as another list might write it."""
    if text is None:
        return rng.choice([None, ""])
    change = rng.random()
    if change < 0.3:
        return text.upper()
    if change < 0.5:
        return text.replace(" St", " Street").replace(" Ave", " Avenue")
    if change < 0.6:
        return text.replace(" ", "  ") + " "
    if change < 0.7:
        return text.replace(".", "")
    return text


def generate_records(count, seed=17):
    rng = random.Random(seed)
    seen = []
    out = []
    while len(out) < count:
        if seen and rng.random() < 0.3:  # a duplicate, mostly written differently
            fields = [_variant(rng, f) for f in rng.choice(seen)]
            if rng.random() < 0.2:
                fields[4] = rng.choice([None, ""])  # the zip left out, the commonest difference in real lists
        else:
            fields = _make_address(rng) + [_make_name(rng)]
            seen.append(fields)
        if rng.random() < 0.05:
            fields[1] = ""  # an empty line2 beside the usual NULL one
        out.append(fields)
        if len(out) % 500 == 0:  # each hostile row a few times over the list
            out.extend(list(h) for h in HOSTILE)
    return [(i + 1, *fields) for i, fields in enumerate(out)]


def csv_field(value):
    """NULL as nothing, an empty string as "" (COPY tells them apart; the
    batch tool reads both as empty)."""
    if value is None:
        return ""
    if value == "" or any(c in value for c in ',"\r\n\\') or value != value.strip():
        return '"' + value.replace('"', '""') + '"'
    return value


def write_csv(path, rows):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("id,line1,line2,city,state,zip,name\n")
        for row in rows:
            f.write(",".join([str(row[0])] + [csv_field(v) for v in row[1:]]) + "\n")


def run_batch(*args, data=None):
    result = subprocess.run([MATCHKEY, *args], input=data, capture_output=True, timeout=120)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"matchkey {' '.join(args)}: status {result.returncode}\n{result.stderr.decode()}")
    rows = list(csv.reader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    header = rows[0]
    return [dict(zip(header, row)) for row in rows[1:]]


def literal(value):
    return "NULL" if value is None else "'" + value.replace("'", "''") + "'"


def first_differences(expected, actual, limit=5):
    """Ids where two maps differ, with both values and the record."""
    by_id = {r[0]: r for r in records}
    lines = []
    for i in sorted(set(expected) | set(actual)):
        if expected.get(i) != actual.get(i):
            lines.append(f"id {i}: expected {expected.get(i)!r}, got {actual.get(i)!r}; record {by_id.get(i)!r:.300}")
            if len(lines) == limit:
                break
    return "\n".join(lines)


def setUpModule():
    records.extend(generate_records(24000))
    path = os.path.join(server.root, "list.csv")
    write_csv(path, records)
    os.chmod(path, 0o644)  # the server reads it
    for row in run_batch("address", "--jobs", "2", path):
        batch_address[int(row["id"])] = (row["key"], row["zip_part"], row["street_part"], row["house_number"],
                                         row["apt_sum"])
    for row in run_batch("name", path):
        batch_name[int(row["id"])] = row["key"]
    for rule in MATCH_SQL:
        batch_match[rule] = {int(r["id"]): r for r in run_batch("dupes", rule, "--explain", "--jobs", "2", path)}
    MATCH_PARTS.extend(c for c in next(iter(batch_match["address"].values())) if c.startswith("match_"))
    server.psql(f"""
        CREATE EXTENSION matchkey;
        CREATE TABLE list (id integer PRIMARY KEY, line1 text, line2 text, city text, state text, zip text,
                           name text);
        COPY list FROM '{path}' WITH (FORMAT csv, HEADER);
        ANALYZE list;
    """)


def assert_index_finds(test, function, ids, method="btree"):
    """An index on function(line1, ..., zip) of the list is used to look up
    the address of the first of ids, and finds exactly ids."""
    test.assertGreater(len(ids), 1)
    index = f"list_{function}"
    row = next(r for r in records if r[0] == min(ids))
    probe = f"{function}({', '.join(literal(v) for v in row[1:6])})"
    server.psql(f"CREATE INDEX {index} ON list USING {method} ({function}({ADDRESS})); ANALYZE list;")
    try:
        query = f"SELECT id FROM list WHERE {function}({ADDRESS}) = {probe}"
        _, plan, _ = server.psql(f"EXPLAIN (COSTS OFF) {query}")
        test.assertRegex(plan, rf"Index (Only )?Scan using {index}|Bitmap Index Scan on {index}")
        test.assertEqual({int(r[0]) for r in server.query(query)}, ids)
    finally:
        server.psql(f"DROP INDEX {index}")


def groups_of(rows):
    """Sets of ids from (group label, id) pairs."""
    groups = {}
    for label, i in rows:
        groups.setdefault(label, set()).add(int(i))
    return {frozenset(g) for g in groups.values()}


class KeysTest(unittest.TestCase):
    def test_the_list_arrived_as_written(self):
        # so that the keys below are compared over the very text the batch tool read
        fields = "line1, line2, city, state, zip, name"
        rows = server.query(f"SELECT id, md5(concat_ws(chr(1), {fields})) FROM list")
        expected = {r[0]: hashlib.md5("\x01".join(v for v in r[1:] if v is not None).encode()).hexdigest()
                    for r in records}
        got = {int(i): digest for i, digest in rows}
        self.assertEqual(got, expected, first_differences(expected, got))

    def test_keys_and_parts_equal_the_batch_tool(self):
        self.assertEqual(len(batch_address), len(records))
        rows = server.query(f"""
            SELECT id, encode(address_key({ADDRESS}), 'hex'), encode(p.key, 'hex'), p.zip_part, p.street_part,
                   p.house_number, p.apt_sum, encode(name_key(name), 'hex')
            FROM list, LATERAL address_key_parts({ADDRESS}) p""")
        self.assertEqual(len(rows), len(records))
        keys = {int(r[0]): (r[1], *r[3:7]) for r in rows}
        self.assertEqual(keys, batch_address, first_differences(batch_address, keys))
        part_keys = {int(r[0]): r[2] for r in rows}
        address_keys = {i: k[0] for i, k in keys.items()}
        self.assertEqual(part_keys, address_keys, first_differences(address_keys, part_keys))
        names = {int(r[0]): r[7] for r in rows}
        self.assertEqual(names, batch_name, first_differences(batch_name, names))

    def test_nulls_empty_long_text_and_characters_outside_code_page_437(self):
        # (what, left, right, equal?)
        cases = [
            ("a NULL line2 reads as empty", "address_key('12 Main St', NULL, 'Salem', 'MA', '01970')",
             "address_key('12 Main St', '', 'Salem', 'MA', '01970')", True),
            ("every field NULL reads as every field empty", "address_key(NULL, NULL, NULL, NULL, NULL)",
             "address_key('', '', '', '', '')", True),
            ("arguments left out read as NULL", "address_key('12 Main St Apt 4')",
             "address_key('12 Main St Apt 4', NULL, NULL, NULL, NULL)", True),
            ("the parts of NULL fields", "address_key_parts(NULL)::text", "address_key_parts('')::text", True),
            ("the parts of empty fields", "address_key_parts('')::text", "'(\"\\\\x00202020202020202020202000\",\"\",\"     \",0,0)'",
             True),
            ("a NULL name reads as empty", "name_key(NULL)", "name_key('')", True),
            ("a match of NULL fields", "person_match(NULL, NULL)", "person_match('', '', '', '', '', '')", True),
            ("a pair with NULL fields", "address_agree('12 Main St', NULL, 'Salem', NULL, '01970', "
             "'12 Main Street', '', 'Salem', '', NULL)", "true", True),
            ("a pair with NULL names", "household_agree(NULL, '12 Main St', NULL, NULL, NULL, '01970', "
             "'', '12 Main St', NULL, NULL, NULL, '01970')", "true", True),
            ("two people", "person_agree('John Smith', '12 Main St', NULL, NULL, NULL, '01970', "
             "'Mary Smith', '12 Main St', NULL, NULL, NULL, '01970')", "false", True),
            ("line1 is cut after 39 characters, not bytes, as addrkey's form takes it",
             "address_key('12 Main St ' || repeat('é', 28) || ' Apt 9')",
             "address_key('12 Main St ' || repeat('é', 28))", True),
            ("text within 39 characters is not cut", "address_key('12 Main St ' || repeat('é', 19) || ' Apt 9')",
             "address_key('12 Main St ' || repeat('é', 19))", False),
            ("the zip is cut after 5 characters", "address_key('1 Elm', NULL, NULL, NULL, '123456789')",
             "address_key('1 Elm', NULL, NULL, NULL, '12345')", True),
            ("a megabyte of text", "length(address_key(repeat('1 Main St ', 100000), repeat('Apt 4B ', 100000), "
             "repeat('x', 100000), 'IL', '62701'))", "13", True),
            ("a name key has 11 bytes", "length(name_key(repeat('Smith ', 100000)))", "11", True),
            ("characters outside code page 437 key as ?", "address_key('東京 12 Main St', 'Apt €')",
             "address_key('?? 12 Main St', 'Apt ?')", True),
            ("a character beyond the 16-bit plane is one ?", "name_key('John 😀 Smith')", "name_key('John ? Smith')",
             True),
            ("a code page 437 character is not ?", "address_key('12 Main St', 'Apt é')",
             "address_key('12 Main St', 'Apt ?')", False),
        ]
        sql = "".join(f"SELECT ({left}) IS NOT DISTINCT FROM ({right});\n" for _, left, right, _ in cases)
        _, out, _ = server.psql(sql)
        for (what, _, _, equal), got in zip(cases, out.split()):
            with self.subTest(what):
                self.assertEqual(got, "t" if equal else "f")

    def test_a_functional_index_is_used(self):
        # the largest group of records with one key, as the batch tool found it
        by_key = {}
        for i, k in batch_address.items():
            by_key.setdefault(k[0], set()).add(i)
        _, ids = max(by_key.items(), key=lambda item: (len(item[1]), item[0]))
        assert_index_finds(self, "address_key", ids)

    def test_a_parallel_plan_gives_the_serial_results(self):
        query = (f"SELECT id, address_key_parts({ADDRESS})::text, encode(address_key({ADDRESS}), 'hex'), "
                 f"encode(name_key(name), 'hex'), {MATCH_SQL['person']}, address_match_parts({ADDRESS})::text, "
                 f"person_agree(name, {ADDRESS}, 'John Smith', '12 Main St', NULL, NULL, NULL, zip) FROM list")
        _, serial_out, _ = server.psql(f"SET max_parallel_workers_per_gather = 0;\n"
                                       f"COPY ({query} ORDER BY id) TO STDOUT WITH (FORMAT csv);")
        parallel_settings = ("SET force_parallel_mode = on; SET max_parallel_workers_per_gather = 4;"
                             "SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;"
                             "SET min_parallel_table_scan_size = 0;\n")
        _, plan, _ = server.psql(parallel_settings + f"EXPLAIN (ANALYZE, VERBOSE, COSTS OFF, TIMING OFF) {query};")
        self.assertIn("Parallel Seq Scan", plan)
        self.assertRegex(plan, r"Workers Launched: [1-9]")
        # the keys are computed in the workers, below the Gather
        scan_output = plan.split("Parallel Seq Scan", 1)[1].split("Output:", 1)[1].split("\n", 1)[0]
        self.assertIn("address_key_parts(", scan_output)
        self.assertIn("name_key(", scan_output)
        self.assertIn("person_match(", scan_output)
        self.assertIn("address_match_parts(", scan_output)
        self.assertIn("person_agree(", scan_output)
        _, parallel_out, _ = server.psql(parallel_settings + f"COPY ({query}) TO STDOUT WITH (FORMAT csv);")
        # rows come from the workers in any order
        self.assertEqual(len(serial_out.splitlines()), len(parallel_out.splitlines()))
        self.assertEqual(sorted(serial_out.splitlines()), sorted(parallel_out.splitlines()))

    def test_group_by_key_finds_the_batch_tools_street_groups(self):
        # (the name rule compares the name's parts, not the name key)
        path = os.path.join(server.root, "list.csv")
        batch = groups_of((r["group"], r["id"]) for r in run_batch("dupes", "street", "--only-dupes", path))
        rows = server.query(f"SELECT array_to_string(array_agg(id), ' ') FROM list "
                            f"GROUP BY address_key({ADDRESS}) HAVING count(*) > 1")
        sql = {frozenset(int(i) for i in ids.split()) for ids, in rows}
        self.assertGreater(len(batch), 100)
        self.assertEqual(sql, batch, f"{len(sql ^ batch)} groups differ")


def batch_pair_groups(rule, pairs):
    """For each pair of ids, whether `matchkey dupes RULE` puts the two rows
    in one group when they are the whole list."""
    by_id = {r[0]: r for r in records}

    def one(pair):
        rows = [by_id[i] for i in pair]
        data = "id,line1,line2,city,state,zip,name\n" + "".join(
            ",".join([str(row[0])] + [csv_field(v) for v in row[1:]]) + "\n" for row in rows)
        groups = [r["group"] for r in run_batch("dupes", rule, "-", data=data.encode("utf-8"))]
        return len(set(groups)) == 1

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return dict(zip(pairs, pool.map(one, pairs)))


class MatchTest(unittest.TestCase):
    """The match texts, the components and the pairs' decisions against the
    batch tool's."""

    def test_parts_equal_the_batch_tools_explain_columns(self):
        _, names, _ = server.psql("SELECT array_to_string(proargnames[6:], ' ') FROM pg_proc "
                                  "WHERE proname = 'address_match_parts'")
        self.assertEqual(names.split(), MATCH_PARTS)
        rows = server.query(f"SELECT id, {', '.join('p.' + c for c in MATCH_PARTS)} "
                            f"FROM list, LATERAL address_match_parts({ADDRESS}) p")
        got = {int(r[0]): tuple(r[1:]) for r in rows}
        expected = {i: tuple(r[c] for c in MATCH_PARTS) for i, r in batch_match["address"].items()}
        self.assertEqual(got, expected, first_differences(expected, got))

    def test_a_declaration_of_other_columns_is_refused(self):
        # as a script of another version than the library's would declare them
        server.psql("CREATE DATABASE other_columns")
        status, _, err = server.psql(
            "CREATE FUNCTION parts(text, OUT match_line1 text, OUT match_zip text) RETURNS record "
            "AS '$libdir/matchkey', 'matchkey_address_match_parts' LANGUAGE C; SELECT * FROM parts('12 Main St');",
            db="other_columns", check=False)
        self.assertNotEqual(status, 0)
        self.assertIn(f"ERROR:  0A000: address_match_parts is declared with 2 columns where the library has "
                      f"{len(MATCH_PARTS)}", err)

    def test_records_with_equal_texts_agree(self):
        # but for records without a street, box or route, which match none:
        # their texts hold no kind, house number or street
        for rule, match_sql in MATCH_SQL.items():
            with self.subTest(rule):
                pairs = server.query(f"SELECT a.id, b.id, {AGREE_SQL[rule]}, {of(match_sql, 'a')} "
                                     f"FROM list a JOIN list b ON {of(match_sql, 'a')} = {of(match_sql, 'b')} "
                                     f"AND a.id < b.id")
                # zip|city|kind|house|predirection|street|...
                nothing = {tuple(p[:2]) for p in pairs if all(f == "" for f in operator.itemgetter(2, 3, 5)(
                    p[3].split("|")))}
                self.assertGreater(len(nothing), 0)
                self.assertGreater(len(pairs) - len(nothing), 1000)
                self.assertEqual([p[:2] for p in pairs if (p[2] == "t") == (tuple(p[:2]) in nothing)], [])

    def test_agree_decides_a_pair_as_the_batch_tool_does(self):
        rng = random.Random(5)
        for rule in MATCH_SQL:
            with self.subTest(rule):
                batch = batch_match[rule]
                groups = groups_of((r["group"], i) for i, r in batch.items())
                # pairs of a batch group; pairs at one house number and zip, or one house number and street,
                # that the batch tool parts; and pairs at random
                together = [tuple(sorted(rng.sample(sorted(g), 2))) for g in groups if len(g) > 1]
                near = {}
                for i, r in batch.items():
                    for key in ((r["match_house"], r["match_zip"]), (r["match_house"], r["match_street"])):
                        if all(key):
                            near.setdefault(key, []).append(i)
                parted = [(a, b) for ids in near.values() for a, b in zip(ids, ids[1:])
                          if batch[a]["group"] != batch[b]["group"]]
                ids = sorted(batch)
                pairs = (rng.sample(together, 60) + rng.sample(parted, min(len(parted), 60))
                         + [tuple(sorted(rng.sample(ids, 2))) for _ in range(20)])
                values = ", ".join(f"({a}, {b})" for a, b in pairs)
                got = {(int(r[0]), int(r[1])): r[2] == "t" for r in server.query(
                    f"SELECT p.a, p.b, {AGREE_SQL[rule]} FROM (VALUES {values}) AS p (a, b) "
                    f"JOIN list a ON a.id = p.a JOIN list b ON b.id = p.b")}
                expected = batch_pair_groups(rule, pairs)
                self.assertEqual(got, expected, first_differences(expected, got))
                self.assertGreater(sum(expected.values()), 40)
                self.assertGreater(len(expected) - sum(expected.values()), 40)

    def test_an_index_on_the_match_is_used(self):
        rows = server.query(f"SELECT array_to_string(array_agg(id), ' ') FROM list "
                            f"GROUP BY {MATCH_SQL['address']} ORDER BY count(*) DESC, min(id) LIMIT 1")
        ids = {int(i) for i in rows[0][0].split()}
        for method in ("btree", "hash"):  # hash takes values of any length (a city of 10,000 characters)
            with self.subTest(method):
                assert_index_finds(self, "address_match", ids, method)


# ---- a list whose names are in the columns of their parts -------------------

NICKNAMES = {"Robert": ["Bob", "Rob"], "William": ["Bill"], "Margaret": ["Peggy"], "Mary": ["MARY"],
             "José": ["Jose"]}
PEOPLE_COLUMNS = ("first", "middle", "last", "suffix", "line1", "line2", "city", "state", "zip")
# as an export names them, found by the batch tool's column-name table
PEOPLE_HEADER = "id," + ",".join(PEOPLE_COLUMNS)  # the batch tool reads the name from its parts' columns


def generate_people(count, seed=23):
    """(id, first, middle, last, suffix, line1, line2, city, state, zip):
    people at few addresses, and the same people again as another list
    writes them (a nickname, a middle initial or suffix left out, other
    case), their spouses, parents and children of one name; some names in
    the wrong columns and some hostile rows."""
    rng = random.Random(seed)
    given = list(NICKNAMES) + ["Maria", "Mario", "Jon", "Joan", "Zoë", "Li"]
    out = []
    while len(out) < count:
        if out and rng.random() < 0.4:
            row = list(rng.choice(out))
            change = rng.random()
            if change < 0.3:
                row[0] = rng.choice([row[0]] + NICKNAMES.get(row[0], []))
            elif change < 0.45:
                row[1] = rng.choice(["", None])
            elif change < 0.55:
                row[3] = "Sr" if row[3] == "Jr" else "Jr"  # the parent or the child
            elif change < 0.7:
                row[0] = rng.choice(given)  # a spouse or a sibling
            elif change < 0.8:
                row = [_variant(rng, f) for f in row]
        elif rng.random() < 0.05:
            hostile = rng.choice(HOSTILE)
            row = [hostile[5], hostile[1], hostile[0], hostile[4], *hostile[:5]]
        elif rng.random() < 0.05:
            row = list(rng.choice([("John and Mary", "", "Smith", ""), ("", "", "The Smith Family", None),
                                   ("Smith, John", None, None, None), (None, "Q", None, "Jr")]))
            row += [f"{rng.randint(1, 30)} Main St", None, "Salem", "MA", "01970"]
        else:
            row = [rng.choice(given), rng.choice(["", "", "Q", "Q.", "Ann"]), rng.choice(LAST),
                   rng.choice(["", "", "", "Jr", "Sr", "III"]), f"{rng.randint(1, 30)} {rng.choice(STREETS[:3])} St",
                   rng.choice([None, "", "Apt 2"]), "Salem", "MA", rng.choice(["01970", "01970", None])]
        out.append(row)
    return [(i + 1, *row) for i, row in enumerate(out)]


def people_csv(rows):
    return PEOPLE_HEADER + "\n" + "".join(",".join([str(r[0])] + [csv_field(v) for v in r[1:]]) + "\n"
                                          for r in rows)


class NameColumnsTest(unittest.TestCase):
    """The functions of a name in its parts against the batch tool's
    --first, --middle, --last and --suffix columns, over a list of them."""

    @classmethod
    def setUpClass(cls):
        cls.people = generate_people(3000)
        path = os.path.join(server.root, "people.csv")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(people_csv(cls.people))
        os.chmod(path, 0o644)
        cls.path = path
        server.psql(f"CREATE TABLE people (id integer PRIMARY KEY, {', '.join(c + ' text' for c in PEOPLE_COLUMNS)});"
                    f"COPY people FROM '{path}' WITH (FORMAT csv, HEADER);")

    def test_name_keys_equal_the_batch_tools(self):
        expected = {int(r["id"]): r["key"] for r in run_batch("name", self.path)}
        got = {int(i): k for i, k in server.query(
            "SELECT id, encode(name_key(first, middle, last, suffix), 'hex') FROM people")}
        self.assertEqual(got, expected)

    def test_agree_decides_a_pair_as_the_batch_tool_does(self):
        rng = random.Random(9)
        by_id = {r[0]: r for r in self.people}
        def columns(table):
            return ", ".join(f"{table}.{c}" for c in PEOPLE_COLUMNS)

        for rule in ("person", "household"):
            with self.subTest(rule):
                batch = {int(r["id"]): r for r in run_batch("dupes", rule, "--explain", self.path)}
                groups = groups_of((r["group"], i) for i, r in batch.items())
                together = [tuple(sorted(rng.sample(sorted(g), 2))) for g in groups if len(g) > 1]
                # pairs at one house and street that the batch tool parts: spouses, parents and children
                near = {}
                for i, r in batch.items():
                    if r["match_house"] and r["match_street"]:
                        near.setdefault((r["match_house"], r["match_street"]), []).append(i)
                parted = [(a, b) for ids in near.values() for a, b in zip(ids, ids[1:])
                          if batch[a]["group"] != batch[b]["group"]]
                pairs = rng.sample(together, min(len(together), 60)) + rng.sample(parted, min(len(parted), 60))
                values = ", ".join(f"({a}, {b})" for a, b in pairs)
                got = {(int(r[0]), int(r[1])): r[2] == "t" for r in server.query(
                    f"SELECT p.a, p.b, {rule}_agree({columns('a')}, {columns('b')}) "
                    f"FROM (VALUES {values}) AS p (a, b) JOIN people a ON a.id = p.a JOIN people b ON b.id = p.b")}

                def alone(pair):
                    groups = [r["group"] for r in run_batch("dupes", rule, "-",
                                                            data=people_csv([by_id[i] for i in pair]).encode())]
                    return len(set(groups)) == 1

                with concurrent.futures.ThreadPoolExecutor(4) as pool:
                    expected = dict(zip(pairs, pool.map(alone, pairs)))
                self.assertEqual(got, expected)
                self.assertGreater(sum(expected.values()), 30)
                self.assertGreater(len(expected) - sum(expected.values()), 30)

    def test_records_with_equal_match_texts_are_one_group(self):
        # but for records without a street, box or route, which match none
        for rule in ("person", "household"):
            with self.subTest(rule):
                batch = {int(r["id"]): r["group"] for r in run_batch("dupes", rule, self.path)}
                match = f"{rule}_match(first, middle, last, suffix, {ADDRESS})"
                texts = server.query(f"SELECT {match}, array_to_string(array_agg(id), ' ') FROM people "
                                     f"GROUP BY {match} HAVING count(*) > 1")
                # zip|city|kind|house|predirection|street|...
                texts = [ids for text, ids in texts if any(operator.itemgetter(2, 3, 5)(text.split("|")))]
                self.assertGreater(len(texts), 50)
                for ids in texts:
                    self.assertEqual(len({batch[int(i)] for i in ids.split()}), 1, ids)

    def test_pairs(self):
        # (what, one record's name parts, the other's, the same person?, the same household?), at one address
        cases = [
            ("a nickname", ("Bob", None, "Jones", None), ("Robert", "", "Jones", ""), True, True),
            ("a middle initial on one side", ("Lee", "Q", "Tran", None), ("Lee", None, "Tran", None), True, True),
            ("father and son", ("Frank", None, "Hill", "Jr"), ("Frank", None, "Hill", "Sr."), False, True),
            ("names that sound alike", ("Maria", None, "Lopez", None), ("Mario", None, "Lopez", None), False, True),
            ("a surname of two words", ("Ana", None, "Garcia Lopez", None), ("Ana", None, "GARCIA LOPEZ", None),
             True, True),
            ("another surname", ("Ann", None, "Lee", None), ("Ann", None, "Leigh-Smith", None), False, False),
        ]
        address = "'12 Main St', NULL, 'Salem', 'MA', '01970'"
        sql = ""
        for _, one, other, _, _ in cases:
            for rule in ("person", "household"):
                sql += (f"SELECT {rule}_agree({', '.join(literal(v) for v in one)}, {address}, "
                        f"{', '.join(literal(v) for v in other)}, {address});\n")
        _, out, _ = server.psql(sql)
        got = out.split()
        for i, (what, _, _, person, household) in enumerate(cases):
            with self.subTest(what):
                self.assertEqual(got[2 * i:2 * i + 2], ["t" if person else "f", "t" if household else "f"])

    def test_the_whole_names_forms_are_not_taken_for_the_parts(self):
        # every call of the forms before 0.3.0, positional or by name, finds them alone
        _, out, _ = server.psql(
            "SELECT person_match('John Smith', '12 Main St', NULL, NULL, NULL) = "
            "person_match('John Smith', '12 Main St', NULL, NULL, NULL, NULL);\n"
            "SELECT household_match(name => 'John Smith', line1 => '12 Main St') = "
            "household_match('Mary Smith', '12 Main St');\n"
            "SELECT person_match(first => 'John', middle => NULL, last => 'Smith', suffix => NULL, "
            "line1 => '12 Main St', line2 => NULL, city => NULL, state => NULL, zip => NULL) = "
            "person_match('John Smith', '12 Main St');\n"
            "SELECT name_key('John', NULL, 'Smith', NULL) = name_key('John Smith');\n"
            "SELECT person_match(NULL, NULL, NULL, NULL, '12 Main St', NULL, NULL, NULL, NULL) = "
            "person_match('', '', '', '', '12 Main St', '', '', '', '');\n")
        self.assertEqual(out.split(), ["t", "t", "t", "t", "t"])


# each rule with its SQL weight of a pair of the list's rows, a and b, under
# the model in the text MODEL (or without it, the typical model)
WEIGHT_SQL = {rule: f"{rule}_weight({of(args, 'a')}, {of(args, 'b')}MODEL)"
              for rule, args in (("address", ADDRESS), ("person", "name, " + ADDRESS),
                                 ("household", "name, " + ADDRESS))}


class ScoreTest(unittest.TestCase):
    """The match score's weights of pairs against the batch tool's."""

    def _batch_weights(self, rule, rows, *options):
        """(first row's id, row's id, weight) of every row of the first rows
        of the list that `matchkey dupes RULE --score --explain` weighs
        against its group's first row."""
        path = os.path.join(server.root, f"score-{rule}-{rows}.csv")
        write_csv(path, records[:rows])
        first, pairs = {}, []
        for row in run_batch("dupes", rule, "--score", "--explain", *options, path):
            first.setdefault(row["group"], int(row["id"]))
            if row["match_weight"]:
                pairs.append((first[row["group"]], int(row["id"]), float(row["match_weight"])))
        return pairs

    def _sql_weights(self, rule, pairs, model=None):
        values = ", ".join(f"({a}, {b})" for a, b, _ in pairs)
        weight = WEIGHT_SQL[rule].replace("MODEL", "" if model is None else ", " + literal(model))
        return {(int(r[0]), int(r[1])): round(float(r[2]), 2) for r in server.query(
            f"SELECT p.a, p.b, {weight} FROM (VALUES {values}) AS p (a, b) "
            f"JOIN list a ON a.id = p.a JOIN list b ON b.id = p.b")}

    def test_weights_equal_the_batch_tools(self):
        # 150 rows are scored with the typical model; 900 with one estimated
        # from them, and without the frequencies of values (from 1,000 rows)
        for rule in WEIGHT_SQL:
            for rows in (150, 900):
                with self.subTest(rule=rule, rows=rows):
                    model_path = os.path.join(server.root, f"{rule}-{rows}.model")
                    pairs = self._batch_weights(rule, rows, "--save-model", model_path)
                    self.assertGreater(len(pairs), 10 if rows == 150 else 60)
                    with open(model_path, encoding="utf-8") as f:
                        model = f.read()
                    got = self._sql_weights(rule, pairs, model)
                    expected = {(a, b): w for a, b, w in pairs}
                    self.assertEqual(got, expected)
                    if rows == 150:
                        self.assertEqual(self._sql_weights(rule, pairs), expected)

    def test_the_worked_pair_and_whether_pairs_match(self):
        one = "'Andrew Matthews', '15 Oxley St', NULL, 'Campsie', NULL, '31530'"
        typed = "'Andsew Matthas', '15 Oxley St', NULL, 'Campsie', NULL, '31350'"
        other = "'Maria Matthews', '15 Oxley St', NULL, 'Campsie', NULL, '31530'"
        sparse = "'Ann Lee', '9 Elm St', NULL, NULL, NULL, NULL"
        high = "'rule person\nthreshold 90\n'"
        _, out, _ = server.psql(
            f"SELECT round(person_weight({one}, {typed})::numeric, 1);\n"
            f"SELECT person_score_match({one}, {typed}), person_score_match({one}, {other});\n"
            f"SELECT person_score_match({one}, {typed}, {high}), person_score_match({one}, {one}, {high});\n"
            f"SELECT person_agree({sparse}, {sparse}), person_score_match({sparse}, {sparse}, {high});\n"
            f"SELECT person_weight({one}, {typed}, NULL) IS NULL;\n"
            "SELECT round(person_weight('Andrew', NULL, 'Matthews', NULL, '15 Oxley St', NULL, 'Campsie', NULL, "
            "'31530', 'Andsew', NULL, 'Matthas', NULL, '15 Oxley St', NULL, 'Campsie', NULL, '31350')::numeric, 1);\n")
        self.assertEqual(out.split(), ["33.3", "t|f", "f|t", "t|t", "t", "33.3"])

    def test_a_model_that_cannot_be_used_is_an_error(self):
        cases = [
            ("'rule person\ngiven equal 2 0.1\n'", "the model cannot be used: line 2: m and u are chances"),
            ("'rule address\n'", "the model is for the rule address, not person"),
            ("''", "the model cannot be used"),
        ]
        for model, message in cases:
            with self.subTest(model):
                status, _, err = server.psql(
                    f"SELECT person_weight('Al', '1 Main St', NULL, NULL, NULL, NULL, "
                    f"'Al', '1 Main St', NULL, NULL, NULL, NULL, {model}::text);", check=False)
                self.assertNotEqual(status, 0)
                self.assertIn(f"ERROR:  22023: {message}", err)
        # in one session, a good model after a bad one is read and weighs
        al = "'Al Bundy', '1 Main St', NULL, NULL, NULL, NULL"
        _, out, err = server.psql(
            f"SELECT person_weight({al}, {al}, 'rule person\ngiven equal 2 0.1\n');\n"
            f"SELECT person_weight({al}, {al}, 'rule person\ngiven equal 0.5 0.5\n') < person_weight({al}, {al});\n",
            stop_on_error=False)
        self.assertIn("ERROR:  22023: the model cannot be used", err)
        self.assertEqual(out.split(), ["t"])


class SessionTest(unittest.TestCase):
    def test_out_of_memory_is_an_ordinary_error_and_the_session_goes_on(self):
        low = "SET matchkey.heap_capacity = 0;"
        # a key first, so that the heap holds a block kept for reuse
        warm = "SELECT name_key('x') IS NULL;"
        cases = [
            ("address_key", f"{warm} {low} SELECT address_key('1 Main St');"),
            ("address_key_parts", f"{warm} {low} SELECT address_key_parts('1 Main St');"),
            ("name_key", f"{warm} {low} SELECT name_key('John Smith');"),
            # set in a new session before the library is loaded
            ("set before the first key", f"{low} SELECT address_key('1 Main St');"),
            ("in a parallel worker", f"SET force_parallel_mode = on; SET parallel_setup_cost = 0; {low}"
                                     "SELECT count(address_key(line1)) FROM list;"),
        ]
        for what, failing in cases:
            with self.subTest(what):
                status, out, err = server.psql(
                    f"SELECT pg_backend_pid();\n{failing}\n"
                    "RESET matchkey.heap_capacity;\n"
                    "SELECT pg_backend_pid();\n"
                    "SELECT encode(address_key('1 Main St'), 'hex'), encode(name_key('John Smith'), 'hex');\n",
                    check=False, stop_on_error=False)
                self.assertIn("ERROR:  53200: out of memory while computing a match key", err)
                self.assertIn("DETAIL:  Out of memory: a block of", err)
                lines = [line for line in out.split("\n") if line and line != "f"]
                self.assertEqual(len(lines), 3, out)
                self.assertEqual(lines[0], lines[1], "the session ended")
                self.assertEqual(lines[2], "00202020203520202020202000|3235332020323520202000")

    def test_the_setting_takes_memory_units_and_refuses_others(self):
        load = "SELECT name_key(NULL) IS NULL;"  # the library defines the setting when it is loaded
        _, out, _ = server.psql(f"{load} SET matchkey.heap_capacity = '1MB'; SHOW matchkey.heap_capacity;"
                                "SELECT encode(address_key('1 Main St'), 'hex');")
        self.assertEqual(out.split(), ["f", "1MB", "00202020203520202020202000"])
        cases = [
            ("SET matchkey.heap_capacity = -1", "-1 B is outside the valid range"),
            ("SET matchkey.heap_capacity = 'lots'", 'invalid value for parameter "matchkey.heap_capacity"'),
            ("SET matchkey.heap_capcity = 1", 'invalid configuration parameter name "matchkey.heap_capcity"'),
        ]
        for sql, message in cases:
            with self.subTest(sql):
                status, _, err = server.psql(f"{load} {sql};", check=False)
                self.assertNotEqual(status, 0)
                self.assertIn(message, err)

    def test_the_setting_is_there_before_any_key_once_the_library_is_loaded(self):
        # The server loads the library, which defines the setting, at a
        # session's first key, or before it with LOAD, or at the start of
        # every session with session_preload_libraries (a superuser's setting).
        server.psql("CREATE DATABASE preloaded")
        server.psql("ALTER DATABASE preloaded SET session_preload_libraries = 'matchkey'; CREATE EXTENSION matchkey;",
                    db="preloaded")
        for what, db, load in (("LOAD", "postgres", "LOAD 'matchkey';"),
                               ("session_preload_libraries", "preloaded", "")):
            with self.subTest(what):
                _, out, _ = server.psql(f"{load} SHOW matchkey.heap_capacity; SET matchkey.heap_capacity = '2MB';"
                                        "SHOW matchkey.heap_capacity; SELECT encode(name_key('John Smith'), 'hex');",
                                        db=db)
                self.assertEqual(out.split(), ["256MB", "2MB", "3235332020323520202000"])

    def test_drop_and_create_again(self):
        server.psql("CREATE DATABASE recreate")
        server.psql("""
            CREATE EXTENSION matchkey;
            CREATE TABLE t (line1 text);
            INSERT INTO t VALUES ('12 Main St'), ('PO Box 9'), (NULL);
            CREATE INDEX t_key ON t (address_key(line1));
        """, db="recreate")
        keys = "SELECT string_agg(encode(address_key(line1), 'hex'), ',' ORDER BY line1) FROM t"
        _, before, _ = server.psql(keys, db="recreate")
        status, _, err = server.psql("DROP EXTENSION matchkey;", db="recreate", check=False)
        self.assertNotEqual(status, 0)
        self.assertIn("cannot drop extension matchkey because other objects depend on it", err)
        _, out, _ = server.psql(f"""
            DROP EXTENSION matchkey CASCADE;
            SELECT count(*) FROM pg_indexes WHERE indexname = 't_key';
            SELECT count(*) FROM pg_proc WHERE proname IN ({', '.join(literal(f) for f in FUNCTIONS)});
            CREATE EXTENSION matchkey;
        """, db="recreate")
        self.assertEqual(out.split(), ["0", "0"])
        _, after_same_session, _ = server.psql(f"DROP EXTENSION matchkey; CREATE EXTENSION matchkey; {keys}",
                                               db="recreate")
        _, after, _ = server.psql(keys, db="recreate")
        self.assertEqual(before, after)
        self.assertEqual(before, after_same_session)
        batch = run_batch("address", "--line2", "", "--city", "", "--state", "", "-",
                          data=b"line1,zip\n12 Main St,\nPO Box 9,\n,\n")
        self.assertEqual(before.strip().split(","), [r["key"] for r in batch])


    def test_an_update_from_0_1_0_gives_what_a_new_install_has(self):
        functions = """
            SELECT p.oid::regprocedure, pg_get_functiondef(p.oid), obj_description(p.oid, 'pg_proc')
            FROM pg_depend d JOIN pg_proc p ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
            JOIN pg_extension e ON d.refobjid = e.oid
            WHERE e.extname = 'matchkey' AND d.deptype = 'e' ORDER BY p.oid::regprocedure::text"""
        version = "SELECT extversion FROM pg_extension WHERE extname = 'matchkey'"
        server.psql("CREATE DATABASE updated")
        server.psql("""
            CREATE EXTENSION matchkey VERSION '0.1.0';
            CREATE TABLE t (line1 text, zip text);
            INSERT INTO t SELECT n || ' Main St', '01970' FROM generate_series(1, 1000) n;
            CREATE INDEX t_key ON t (address_key(line1, NULL, NULL, NULL, zip));
            ANALYZE t;
        """, db="updated")
        self.assertEqual(server.query(version, db="updated"), [["0.1.0"]])
        _, _, err = server.psql("SELECT address_match('12 Main St')", db="updated", check=False)
        self.assertIn("function address_match(unknown) does not exist", err)

        server.psql("CREATE VIEW v AS SELECT address_key(line1) FROM t", db="updated")
        _, _, warnings = server.psql("ALTER EXTENSION matchkey UPDATE", db="updated")
        # What 0.1.0 made of the keys it cut otherwise is named (a view stores nothing).
        self.assertIn("WARNING:  01000: matchkey 0.2.0 cuts address lines at 39 characters (0.1.0 cut them at 40)",
                      warnings)
        self.assertIn("REINDEX, compute again or REFRESH what 0.1.0 made of them: index t_key; keys stored in "
                      "columns of their own must be computed again", warnings)
        self.assertEqual(server.query(version, db="updated"), [["0.4.0"]])
        self.assertEqual(server.query(version), [["0.4.0"]])
        updated = server.query(functions, db="updated")
        self.assertEqual([f[0].split("(")[0] for f in updated], sorted(FUNCTIONS + NAMED_FUNCTIONS + SCORE_FUNCTIONS))
        self.assertEqual(updated, server.query(functions))
        # the index made before still serves, beside one on a new function
        lookup = ("SELECT line1 FROM t WHERE address_key(line1, NULL, NULL, NULL, zip) = "
                  "address_key('12 Main St', NULL, NULL, NULL, '01970')")
        _, plan, _ = server.psql(f"SET enable_seqscan = off; EXPLAIN (COSTS OFF) {lookup}", db="updated")
        self.assertIn("t_key", plan)
        self.assertEqual(len(server.query(lookup, db="updated")), 1000)
        server.psql("CREATE INDEX t_match ON t (address_match(line1, NULL, NULL, NULL, zip))", db="updated")
        self.assertEqual(server.query("SELECT line1 FROM t WHERE address_match(line1, NULL, NULL, NULL, zip) = "
                                      "address_match('12 Main Street', NULL, NULL, NULL, '01970')", db="updated"),
                         [["12 Main St"]])

    def test_a_database_owner_may_create_it(self):
        server.psql("CREATE ROLE list_owner LOGIN; CREATE DATABASE owned OWNER list_owner;")
        _, out, err = server.psql("CREATE EXTENSION matchkey; SELECT encode(name_key('John Smith'), 'hex');",
                                  db="owned", user="list_owner")
        self.assertEqual(out.strip(), "3235332020323520202000")
        self.assertNotIn("WARNING", err)  # what an update tells of 0.1.0's keys, a new one has no need of
        # in a schema of the owner's, at the first version and updated; moving it takes a superuser
        _, out, _ = server.psql("DROP EXTENSION matchkey; CREATE SCHEMA lists;"
                                "CREATE EXTENSION matchkey SCHEMA lists VERSION '0.1.0';"
                                "ALTER EXTENSION matchkey UPDATE;"
                                "SELECT lists.address_match('12 Main St', NULL, NULL, NULL, '01970');",
                                db="owned", user="list_owner")
        self.assertEqual(out.strip(), "01970|||12||MAIN|ST||")
        status, _, err = server.psql("ALTER EXTENSION matchkey SET SCHEMA public", db="owned", user="list_owner",
                                     check=False)
        self.assertNotEqual(status, 0)
        self.assertIn("ERROR:  42501: must be owner of function", err)


def example_tables():
    """The lists of examples/ as tables, and merged: the house file's rows
    and then the new list's, as merge-purge.md merges them."""
    columns = {"house": "id text, name text, line1 text, line2 text, city text, state text, zip text, updated date",
               "suppress": "name text, line1 text, city text, state text, zip text"}
    columns["new"] = columns["house"]
    sql = []
    for table, types in columns.items():
        with open(os.path.join(ROOT, "examples", f"{table}.csv"), encoding="utf-8") as f:
            rows = f.read().split("\n", 1)[1]
        sql += [f"CREATE TABLE {table} ({types});", "COPY %s FROM STDIN WITH (FORMAT csv);" % table, rows + "\\."]
    sql.append("CREATE TABLE merged AS SELECT * FROM house UNION ALL SELECT * FROM new;")
    return "\n".join(sql) + "\n"


class DocumentsTest(unittest.TestCase):
    # each document with SQL examples, and the tables they read that they do
    # not make themselves
    DOCUMENTS = {"README.md": None, "docs/postgresql.md": None, "docs/merge-purge.md": example_tables}

    def test_the_documents_sql_gives_what_it_shows(self):
        for document, tables in self.DOCUMENTS.items():
            with open(os.path.join(ROOT, document), encoding="utf-8") as f:
                text = f.read()
            db = re.sub(r"\W", "_", os.path.basename(document).lower())
            server.psql(f"CREATE DATABASE {db}")
            if tables:
                server.psql("CREATE EXTENSION matchkey;\n" + tables(), db=db)
            ran = 0
            for line, block in examples.blocks(text, "sql"):
                for statement, expected in examples.sql_statements(block):
                    with self.subTest(document=document, line=line, statement=statement):
                        _, out, _ = server.psql("\\pset fieldsep ' | '\n" + statement, db=db)
                        if expected is not None:
                            self.assertEqual(out.splitlines(), expected)
                        ran += 1
            self.assertGreater(ran, 0, f"{document} has no SQL")


class EncodingTest(unittest.TestCase):
    """Other database encodings are converted to UTF-8 before keying; SQL_ASCII,
    whose bytes have no known characters, and MULE_INTERNAL, which the server
    cannot convert, are refused."""

    # Text each of the encodings can hold; the client sends it as UTF-8 and the
    # server stores it in the database encoding. The last of each is longer
    # than the key reads of a line, and matching reads its zip at the end.
    TEXTS = {
        "LATIN1": ["12 Café St", "Apt é", "Zürich", "12 Éclair Straße", "Apt ñ", "José Ñúñez", "12 Main St",
                   "12 Éclair Boulevard Apartment 4 Oak Park IL 60302"],
        "WIN1252": ["12 Café St", "Apt é", "Apt €", "12 Rue de l’Église", "Apt ½", "François L’Enfant",
                    "12 Rue de l’Église Suite 300 Oak Park IL 60302"],
        "EUC_JP": ["東京 12 Main St", "Apt α", "12 Σigma St", "山田 太郎", "Apt °", "12 Main St",
                   "東京 12 Main Street Suite 300 Oak Park IL 60302"],
    }

    @classmethod
    def setUpClass(cls):
        for encoding in cls.TEXTS:
            db = encoding.lower()
            server.psql(f"CREATE DATABASE {db} ENCODING '{encoding}' LOCALE 'C' TEMPLATE template0")
            server.psql("CREATE EXTENSION matchkey", db=db)

    def keys(self, db, texts):
        values = ", ".join(f"({literal(t)})" for t in texts)
        return server.query(f"SELECT encode(address_key(t), 'hex'), address_key_parts('1 Elm', t)::text, "
                            f"encode(name_key(t), 'hex'), address_match(t), address_match_parts(t, t, t)::text, "
                            f"person_match(t, t), household_match(t, '1 Elm', NULL, t), "
                            f"person_agree(t, t, NULL, t, NULL, NULL, t, '1 Elm', NULL, t, NULL, NULL), "
                            f"encode(name_key(t, NULL, t, t), 'hex'), person_match(t, t, t, NULL, t, NULL, NULL, NULL, t), "
                            f"household_agree(t, NULL, t, NULL, t, NULL, NULL, NULL, NULL, "
                            f"t, t, t, NULL, '1 Elm', NULL, t, NULL, NULL) "
                            f"FROM (VALUES {values}) AS v (t)", db=db)

    def test_other_encodings_key_and_match_as_utf8(self):
        for encoding, texts in self.TEXTS.items():
            with self.subTest(encoding):
                self.assertEqual(self.keys(encoding.lower(), texts), self.keys("postgres", texts))

    def test_a_field_is_converted_whole_for_matching(self):
        # more than the server converts at once, and not cut in a character
        # where the pieces meet: after three ASCII bytes, EUC_JP writes 東 in two
        line = "'12 ' || repeat('東', 800000) || ' St'"
        sql = (f"SELECT length(match_address), md5(convert_to(match_address, 'UTF8')), strpos(match_address, '?') "
               f"FROM address_match_parts({line})")
        utf8 = server.query(sql)
        self.assertEqual(utf8[0][0], "800006")
        self.assertEqual(server.query(sql, db="euc_jp"), utf8)

    # A character each encoding holds but Unicode lacks, as bytes, and a character
    # UTF-8 writes in more bytes than the encoding: WIN1252 leaves 0x81 unassigned,
    # and EUC_JP's rows 85 to 94 hold characters users define.
    UNKEYABLE = {"WIN1252": ("\\x81", "é"), "EUC_JP": ("\\xf5a1", "東")}
    STAND_IN = "\x01"  # where that character goes in the rows below

    def unkeyable_rows(self, wide):
        """(id, line1, line2, city, state, zip, name) with STAND_IN for the
        character: at the start, in every field, as the last character keyed
        and past it, many times over, and after characters of several bytes."""
        c = self.STAND_IN
        rows = [
            (c + "12 Main St", "", "Salem", "MA", "01970", c + "John Smith"),
            ("12 Main" + c + "St", "Apt 4" + c, "Sal" + c + "m", "M" + c, "0197" + c, "John " + c + " Smith"),
            ("12 Main St" + " " * 29 + c, "", "Salem", "MA", "01970", "John Smith"),
            ("12 Main St" + " " * 30 + c + " Apt 9", "", "Salem", "MA", "01970", "John Smith" + " " * 245 + c),
            # one "?" each, or Apt 9 and Smith fall past what is keyed
            (c * 25 + " 1 Elm St Apt 9", "", "", "", "", c * 250 + " Smith"),
            # cut in characters, not bytes
            (wide * 30 + c + " Apt 9", "", "", "", "", "John " + wide * 249 + c + " Smith"),
            ("12 Main St", "", "Salem", "MA", "01970", "John Smith"),
            ("12 Main?St", "Apt 4?", "Sal?m", "M?", "0197?", "John ? Smith"),
        ]
        return [(i + 1, *row) for i, row in enumerate(rows)]

    def test_a_character_without_a_utf8_form_keys_as_a_question_mark(self):
        columns = ("line1", "line2", "city", "state", "zip", "name")
        for encoding, (char_bytes, wide) in self.UNKEYABLE.items():
            with self.subTest(encoding):
                rows = self.unkeyable_rows(wide)
                # the batch tool's keys for the same rows, "?" for the character
                batch_input = "id," + ",".join(columns) + "\n" + "".join(
                    ",".join([str(row[0])] + [csv_field(v.replace(self.STAND_IN, "?")) for v in row[1:]]) + "\n"
                    for row in rows)
                data = batch_input.encode("utf-8")
                expected = {int(r["id"]): [r["key"], r["zip_part"], r["street_part"], r["house_number"],
                                           r["apt_sum"]] for r in run_batch("address", "-", data=data)}
                for r in run_batch("name", "-", data=data):
                    expected[int(r["id"])].append(r["key"])
                for r in run_batch("dupes", "address", "--explain", "-", data=data):
                    expected[int(r["id"])].extend(r[c] for c in MATCH_PARTS)
                street_groups = groups_of((r["group"], r["id"])
                                          for r in run_batch("dupes", "street", "--only-dupes", "-", data=data))

                db = "unkeyable_" + encoding.lower()
                char = f"convert_from('{char_bytes}'::bytea, '{encoding}')"

                def insert(part):
                    values = ", ".join(f"({row[0]}, {', '.join(literal(v) for v in row[1:])})" for row in part)
                    fields = ", ".join(f"replace({c}, chr(1), {char})" for c in columns)
                    return (f"INSERT INTO list SELECT id, {fields} FROM (VALUES {values}) "
                            f"AS v (id, {', '.join(columns)});\n")

                server.psql(f"CREATE DATABASE {db} ENCODING '{encoding}' LOCALE 'C' TEMPLATE template0")
                # indexes made over stored rows, then rows inserted into the indexed table
                server.psql("CREATE EXTENSION matchkey;\n"
                            f"CREATE TABLE list (id integer PRIMARY KEY, {', '.join(c + ' text' for c in columns)});\n"
                            + insert(rows[:4]) +
                            f"CREATE INDEX list_address_key ON list (address_key({ADDRESS}));\n"
                            "CREATE INDEX list_name_key ON list (name_key(name));\n"
                            f"CREATE INDEX list_address_match ON list (address_match({ADDRESS}));\n"
                            + insert(rows[4:]), db=db)
                stored = server.query(f"SELECT id FROM list WHERE strpos(concat({', '.join(columns)}), {char}) > 0",
                                      db=db)
                self.assertEqual({int(i) for i, in stored},
                                 {row[0] for row in rows if self.STAND_IN in "".join(row[1:])})

                got = {int(r[0]): r[1:] for r in server.query(
                    f"SELECT id, encode(p.key, 'hex'), p.zip_part, p.street_part, p.house_number, p.apt_sum, "
                    f"encode(name_key(name), 'hex'), {', '.join('m.' + c for c in MATCH_PARTS)} "
                    f"FROM list, LATERAL address_key_parts({ADDRESS}) p, LATERAL address_match_parts({ADDRESS}) m",
                    db=db)}
                self.assertEqual(got, expected)
                grouped = server.query(f"SELECT array_to_string(array_agg(id), ' ') FROM list "
                                       f"GROUP BY address_key({ADDRESS}) HAVING count(*) > 1", db=db)
                self.assertEqual({frozenset(int(i) for i in ids.split()) for ids, in grouped}, street_groups)
                # the rows of the largest address group, found through the index
                ids = max(street_groups, key=len)
                probe = next(row for row in rows if row[0] == min(ids))
                query = (f"SELECT id FROM list WHERE address_key({ADDRESS}) = address_key("
                         + ", ".join(f"replace({literal(v)}, chr(1), {char})" for v in probe[1:6]) + ")")
                _, plan, _ = server.psql(f"SET enable_seqscan = off; EXPLAIN (COSTS OFF) {query}", db=db)
                self.assertIn("list_address_key", plan)
                found = server.query(query, db=db)
                self.assertEqual({int(i) for i, in found}, ids)

    def test_an_encoding_without_known_characters_or_conversion_is_refused(self):
        # (encoding, why, a text the functions refuse: any in SQL_ASCII, one not ASCII in MULE_INTERNAL, made
        # on the server, which takes no UTF-8 from a client there)
        cases = [
            ("SQL_ASCII", "SQL_ASCII does not say which characters the bytes are.", "'12 Main St'"),
            ("MULE_INTERNAL", "The server has no conversion between MULE_INTERNAL and UTF8.",
             "'12 Caf' || convert_from('\\xe9'::bytea, 'LATIN1') || ' St'"),
        ]
        for encoding, why, text in cases:
            with self.subTest(encoding):
                db = "refused_" + encoding.lower()
                refusal = f"ERROR:  0A000: matchkey cannot key text in a {encoding} database"
                server.psql(f"CREATE DATABASE {db} ENCODING '{encoding}' LOCALE 'C' TEMPLATE template0")
                # a MULE_INTERNAL database has no UTF-8 client either
                status, _, err = server.psql("CREATE EXTENSION matchkey", db=db, check=False, client_encoding=None)
                self.assertNotEqual(status, 0)
                self.assertIn(refusal, err)
                self.assertIn(why, err)
                _, out, _ = server.psql("SELECT count(*) FROM pg_extension WHERE extname = 'matchkey'", db=db,
                                        client_encoding=None)
                self.assertEqual(out.strip(), "0")
                # functions declared by hand, past the extension's script, refuse as well
                for function, symbol in (("address_key", "matchkey_address_key"), ("name_key", "matchkey_name_key")):
                    status, _, err = server.psql(
                        f"CREATE OR REPLACE FUNCTION {function}(text) RETURNS bytea "
                        f"AS '$libdir/matchkey', '{symbol}' LANGUAGE C; SELECT {function}({text});",
                        db=db, check=False, client_encoding=None)
                    self.assertNotEqual(status, 0)
                    self.assertIn(refusal, err)

def _deadline(_signum, _frame):
    # KeyboardInterrupt, the one exception unittest lets through, so that the
    # run ends here and the server is stopped
    raise KeyboardInterrupt(f"the test ran longer than {DEADLINE_SECONDS} s")


def main():
    global server
    pg_config = os.environ.get("PG_CONFIG", "")
    server = throwaway_server.Server(pg_config, os.environ.get("CMAKE_COMMAND", "cmake"),
                                     os.environ["MATCHKEY_BUILD_DIR"],
                                     settings=["max_worker_processes = 8", "max_parallel_workers = 8"])
    try:
        server.check_available()
    except throwaway_server.Unavailable as e:
        print(f"skipped: {e}")
        return 77
    signal.signal(signal.SIGALRM, _deadline)
    signal.alarm(DEADLINE_SECONDS)
    try:
        with server:
            result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
            log = server.server_log()
    except KeyboardInterrupt as e:
        print(f"interrupted ({e}); the server was stopped")
        return 1
    finally:
        signal.alarm(0)
    # exit code 1 is a worker's ordinary end after an error; anything else is a
    # backend lost
    crashed = re.findall(r".*(?:terminated by signal|PANIC|exited with exit code (?:[2-9]|\d\d+)).*", log)
    if crashed:
        print("the server log shows a crashed backend:\n" + "\n".join(crashed))
        return 1
    return 0 if result.wasSuccessful() else 1

if __name__ == "__main__":
    sys.exit(main())
