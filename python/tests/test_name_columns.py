"""A name in the columns of its parts (First Name, Middle Initial, Last Name,
Suffix, as exports give them): matchkey.match_values, pandas and Dask give
the batch tool's keys and groups for one generated list."""
import random
import warnings

import numpy as np
import pandas as pd
import pytest

import matchkey
import matchkey.pandas as mkpd
from conftest import HOSTILE, run_batch_tool, write_csv

dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402

# An export's header: found by the column-name table, none by its own name.
HEADER = ["First Name", "Middle Initial", "Last Name", "Suffix", "Address 1", "City", "State", "Zip Code"]

# Given names with the ways lists write them (nicknames, initials, case), and
# names that sound alike but are other people's.
GIVEN = [("Robert", ["Bob", "Rob", "ROBERT", "R."]), ("William", ["Bill", "Will", "william"]),
         ("Margaret", ["Peggy", "Maggie"]), ("Maria", ["MARIA"]), ("Mario", []), ("Jon", []), ("Joan", []),
         ("José", ["Jose", "JOSÉ"]), ("Zoë", []), ("Jean-Luc", ["Jean Luc"]), ("Frank", ["Frankie"])]
SURNAMES = ["Smith", "Smyth", "Garcia Lopez", "Smith-Jones", "O'Brien", "van der Berg", "Müller", "Nguyen", "Tran"]
MIDDLES = ["", "", "", "Q", "Q.", "Ann", "J"]
SUFFIXES = ["", "", "", "", "Jr", "Jr.", "Sr", "III"]
STREETS = [("{} Main St", "Springfield", "IL", "62701"), ("{} Main Street", "Springfield", "IL", ""),
           ("{} Oak Ave Apt 4B", "Chicago", "IL", "60601"), ("{} Oak Ave Apt 4C", "Chicago", "IL", "60601"),
           ("PO Box {}", "Salem", "MA", "01970")]
# What lists put into name columns besides a person's parts.
ODD = [("John and Mary", "", "Smith", ""), ("Mr. and Mrs. John", "", "Smith", ""), ("", "", "The Smith Family", ""),
       ("Acme", "", "Corporation", ""), ("Smith, John", "", "", ""), ("", "", "Smith", "Jr"), ("", "Q", "", ""),
       ("Dr. Ann", "", "Lee PhD", ""), ("  Ann  ", " ", " Lee ", " ")]


def name_records(count, seed=31):
    """count records in the columns of HEADER: people, and the same people
    again as other lists write them (a nickname, a middle initial or suffix
    left out, other case), their spouses, parents and children of the same
    name at the same address; some odd and hostile names."""
    rnd = random.Random(seed)

    def address():
        line1, *place = rnd.choice(STREETS)
        return [line1.format(rnd.randint(1, 60))] + place

    records = []
    for _ in range(count):
        form = rnd.random()
        if records and form < 0.4:
            first, middle, last, suffix, *place = rnd.choice(records)
            change = rnd.random()
            known = next((g for g in GIVEN if first in [g[0]] + g[1]), None)
            if change < 0.3 and known and known[1]:
                first = rnd.choice([known[0]] + known[1])
            elif change < 0.45:
                middle = ""
            elif change < 0.55:
                suffix = rnd.choice(["", "Sr" if suffix.startswith("Jr") else "Jr"])  # the parent or the child
            elif change < 0.7:
                first = rnd.choice(GIVEN)[0]  # a spouse or a sibling
            elif change < 0.8:
                first, last = first.upper(), last.upper()
            records.append([first, middle, last, suffix, *place])
        elif form < 0.45:
            records.append(list(rnd.choice(ODD)) + address())
        elif form < 0.48:
            pick = lambda: rnd.choice(HOSTILE)
            records.append([pick(), pick()[:3], pick(), pick()[:4]] + address())
        else:
            given, _ = rnd.choice(GIVEN)
            records.append([given, rnd.choice(MIDDLES), rnd.choice(SURNAMES), rnd.choice(SUFFIXES)] + address())
    return records


@pytest.fixture(scope="module")
def name_columns_list(tmp_path_factory):
    records = name_records(3000)
    path = tmp_path_factory.mktemp("lists") / "name_columns.csv"
    write_csv(path, HEADER, records)
    return records, path


def _frame(records):
    return pd.DataFrame(records, columns=HEADER, dtype=object)


def _as_text(df):
    return [[str(v) for v in row] for row in df.itertuples(index=False)]


# (rule, explain): the rules that read a name.
RULES = [("person", True), ("person", False), ("household", True), ("name", False)]


@pytest.mark.parametrize("rule, explain", RULES)
def test_front_ends_equal_the_batch_tool(name_columns_list, rule, explain):
    records, path = name_columns_list
    header, rows = run_batch_tool("dupes", rule, *(["--explain"] if explain else []), path)
    df = _frame(records)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # no line2: said once a partition
        found = mkpd.find_dupes(df, rule, explain=explain)
        assert list(found.columns) == header
        assert _as_text(found) == rows
        for partitions in (1, 7):
            ddf = dd.from_pandas(df, npartitions=partitions)
            assert _as_text(mkdd.find_dupes(ddf, rule, explain=explain).compute(scheduler="threads")) == rows
    # the groups of the columns given by hand
    columns = {f: df[c] for f, c in zip(("first", "middle", "last", "suffix"), HEADER[:4])}
    address = [df[c] for c in HEADER[4:]] if rule != "name" else []
    values = matchkey.match_values(rule, *address[:1], None, *address[1:], **columns)
    assert matchkey.group_rows(values).group.tolist() == [int(row[-2]) for row in rows]
    sizes = [int(row[-1]) for row in rows]
    assert max(sizes) > 3 and sizes.count(1) > 100  # real groups, and people kept apart


def test_name_keys_equal_the_batch_tools(name_columns_list):
    records, path = name_columns_list
    _, rows = run_batch_tool("name", path)
    df = _frame(records)
    keyed = mkpd.add_name_keys(df)
    assert keyed["key"].tolist() == [row[-1] for row in rows]
    assert mkdd.add_name_keys(dd.from_pandas(df, npartitions=3)).compute()["key"].tolist() == keyed["key"].tolist()
    parts = matchkey.name_keys(first=df["First Name"], middle=df["Middle Initial"], last=df["Last Name"],
                               suffix=df["Suffix"])
    assert parts.hex == keyed["key"].tolist()
    # the key of the parts is that of the parts written out as one name
    assert matchkey.name_keys(["Bob Q Jones Jr"]).hex == matchkey.name_keys(first=["Bob"], middle=["Q"],
                                                                            last=["Jones"], suffix=["Jr"]).hex


# Which columns a name is read from, as the batch tool chooses them: (what,
# header, the batch tool's options, pandas' column arguments).
CHOICES = [
    ("a full name beside parts: the parts", ["name", "First Name", "Last Name", "line1"], [], {}),
    ("a full name named: the full name", ["name", "First Name", "Last Name", "line1"], ["--name", "name"],
     {"name": "name"}),
    ("parts named by hand", ["given", "family", "line1"], ["--first", "given", "--last", "family"],
     {"first": "given", "last": "family"}),
    ("a last name alone", ["Surname", "line1", "name"], [], {}),
    ("first and last said to be none", ["name", "First Name", "Last Name", "line1"], ["--first", "", "--last", ""],
     {"first": None, "last": None}),
    ("a middle name without first or last: the full name", ["name", "Middle Name", "line1"], [], {}),
]


@pytest.mark.parametrize("header, options, columns", [c[1:] for c in CHOICES], ids=[c[0] for c in CHOICES])
def test_the_name_columns_are_chosen_as_the_batch_tool_chooses_them(tmp_path, header, options, columns):
    # each column's own values, so that the groups tell which were read
    rows = [["John Smith", "Bob", "Jones", "1 Elm St"], ["Mary Smith", "Robert", "Jones", "1 Elm St"],
            ["Mary Smith", "Rob", "Brown", "1 Elm St"]]
    df = pd.DataFrame([r[:len(header)] for r in rows], columns=header, dtype=object)
    path = tmp_path / "choice.csv"
    write_csv(path, header, df.values.tolist())
    batch_header, batch_rows = run_batch_tool("dupes", "person", "--zip", "", "--city", "", "--state", "",
                                              "--line2", "", *options, path)
    found = mkpd.find_dupes(df, "person", zip=None, city=None, state=None, line2=None, **columns)
    assert list(found.columns) == batch_header
    assert _as_text(found) == batch_rows


def test_a_full_name_beside_the_parts_is_said():
    df = pd.DataFrame({"Full Name": ["Ann Lee"], "First Name": ["Ann"], "Last Name": ["Lee"], "line1": ["1 Elm"]})
    address = dict(line2=None, city=None, state=None, zip=None)
    with pytest.warns(UserWarning, match="read from 'First Name' and 'Last Name', not from the full name in "
                                         "'Full Name': give name='Full Name'"):
        mkpd.find_dupes(df, "person", **address)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # not where the caller chose
        mkpd.find_dupes(df, "person", name="Full Name", **address)
        mkpd.find_dupes(df, "person", name=None, **address)
        mkpd.find_dupes(df.drop(columns="Full Name"), "person", **address)


def test_a_missing_last_name_column_is_said():
    df = pd.DataFrame({"First Name": ["Ann"], "line1": ["1 Elm"]})
    with pytest.warns(UserWarning, match="no column for last"):
        mkpd.find_dupes(df, "person", line2=None, city=None, state=None, zip=None)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a middle name or suffix not there is not said
        mkpd.find_dupes(df.rename(columns={"First Name": "first"}).assign(last=["Lee"]), "person", line2=None,
                        city=None, state=None, zip=None)


ERRORS = [
    ("name and parts", lambda: matchkey.match_values("person", ["1 Elm"], name=["Ann Lee"], first=["Ann"]),
     TypeError, "not both"),
    ("a middle name alone", lambda: matchkey.match_values("name", middle=["Q"]), TypeError, "give those too"),
    ("no name at all", lambda: matchkey.match_values("household", ["1 Elm"]), TypeError, "first and last"),
    ("name keys of nothing", lambda: matchkey.name_keys(), TypeError, "give the column of names"),
    ("parts of other lengths", lambda: matchkey.name_keys(first=["Ann", "Bob"], last=["Lee"]), ValueError, "last"),
    ("a part that is not text", lambda: matchkey.match_values("name", first=["Ann", 5], last=["Lee", "Lee"]),
     TypeError, "column first, row 1"),
    ("a frame's part that is not text",
     lambda: mkpd.find_dupes(pd.DataFrame({"Surname": ["Lee", 5], "line1": ["1 Elm", "2 Elm"], "zip": ["1", "1"]}),
                             "person", line2=None, city=None, state=None), TypeError, "column Surname, row 1"),
    ("a part named that is not there",
     lambda: mkpd.find_dupes(pd.DataFrame({"line1": ["1"], "zip": ["1"]}), "person", first="Given"), KeyError,
     "no column 'Given'"),
    ("an unknown name column option", lambda: mkpd.add_name_keys(pd.DataFrame({"name": ["x"]}), given="x"),
     TypeError, "not given"),
]


@pytest.mark.parametrize("call, error, words", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_values_of_parts_do_not_depend_on_jobs(name_columns_list):
    records, _ = name_columns_list
    columns = [list(c) for c in zip(*records)]
    one, four = (matchkey.match_values("person", columns[4], None, *columns[5:], first=columns[0],
                                       middle=columns[1], last=columns[2], suffix=columns[3], jobs=j)
                 for j in (1, 4))
    assert np.array_equal(one.values, four.values)
