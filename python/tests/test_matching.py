"""Matching under every rule: the batch tool, pandas and Dask give the same
columns and groups for one generated list; the extension's values and groups."""
import random

import numpy as np
import pandas as pd
import pytest

import matchkey
import matchkey.pandas as mkpd
from matchkey import matching
from conftest import MATCH_FIELDS, match_records, run_batch_tool, write_csv

dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402

# (rule, explain, only_dupes): every rule, explain where it goes, only_dupes once.
CASES = [("address", False, False), ("address", True, False), ("address", False, True), ("person", False, False),
         ("person", True, False), ("household", True, False), ("street", False, False), ("name", False, False)]
CASE_IDS = ["-".join([c[0]] + (["explain"] if c[1] else []) + (["only_dupes"] if c[2] else [])) for c in CASES]


def _frame(records):
    return pd.DataFrame(records, columns=list(MATCH_FIELDS), dtype=object)


def _as_text(df):
    return [[str(v) for v in row] for row in df.itertuples(index=False)]


@pytest.fixture(scope="module")
def batch_tool(match_list):
    """The batch tool's header and rows for a case, each case run once."""
    _, path = match_list
    found = {}

    def run(rule, explain, only_dupes):
        if (rule, explain, only_dupes) not in found:
            found[rule, explain, only_dupes] = run_batch_tool(
                "dupes", rule, *(["--explain"] if explain else []), *(["--only-dupes"] if only_dupes else []), path)
        return found[rule, explain, only_dupes]
    return run


@pytest.mark.parametrize("rule, explain, only_dupes", CASES, ids=CASE_IDS)
def test_pandas_equals_the_batch_tool(match_list, batch_tool, rule, explain, only_dupes):
    records, _ = match_list
    header, rows = batch_tool(rule, explain, only_dupes)
    found = mkpd.find_dupes(_frame(records), rule, only_dupes=only_dupes, explain=explain)
    assert list(found.columns) == header
    assert found["group"].dtype == np.int64 and found["group_size"].dtype == np.int64
    got = _as_text(found)
    assert len(got) == len(rows)
    for row, (mine, theirs) in enumerate(zip(got, rows)):
        assert mine == theirs, f"row {row}"
    assert max(int(row[-1]) for row in rows) > 2  # the list holds real groups


@pytest.mark.parametrize("partitions", [1, 4, 23, 150])
@pytest.mark.parametrize("rule, explain, only_dupes", [c for c in CASES if c != ("address", True, False)],
                         ids=[i for c, i in zip(CASES, CASE_IDS) if c != ("address", True, False)])
def test_dask_equals_the_batch_tool(match_list, batch_tool, rule, explain, only_dupes, partitions):
    # 4 partitions exchange in one stage, 23 and 150 in two, through slots past the partitions
    records, _ = match_list
    header, rows = batch_tool(rule, explain, only_dupes)
    ddf = dd.from_pandas(_frame(records), npartitions=partitions)
    found = mkdd.find_dupes(ddf, rule, only_dupes=only_dupes, explain=explain)
    assert list(found.columns) == header and found.npartitions == ddf.npartitions
    computed = found.compute(scheduler="threads")
    assert _as_text(computed) == rows
    pd.testing.assert_index_equal(computed.index, mkpd.find_dupes(ddf.compute(), rule, only_dupes=only_dupes).index)


# Rows of four cores and the groups they make (see keying/match_groups.h).
JOINING = [
    ("12 Main Street", "Springfield", "62701", 1),
    ("12 MAIN ST", "Springfield", "", 1),    # the one zip group of its city
    ("12 Main St", "Chicago", "60601", 2),
    ("12 Main St", "", "", 3),               # neither, and two groups there: one of its own
    ("9 Oak Ave", "Chicago", "60601", 4),
    ("9 Oak Avenue", "", "", 4),             # neither, and the one group there
    ("5 Elm St", "Springfield", "62701", 5),
    ("5 Elm St", "Springfield", "62704", 6),  # all five zip digits count
    ("5 Elm St", "Springfield", "", 7),      # two zip groups of its city: never both
    ("7 Ash St", "Boston", "", 8),
    ("7 Ash St", "Boston", "", 8),
    ("7 Ash St", "", "02112", 9),            # a zip without a city says no more than a city without a zip
]


def test_records_without_a_zip_join_one_group_at_most(tmp_path):
    df = pd.DataFrame([row[:3] for row in JOINING], columns=["line1", "city", "zip"])
    path = tmp_path / "joining.csv"
    write_csv(path, list(df.columns), df.values.tolist())
    _, rows = run_batch_tool("dupes", "address", path)
    assert [int(row[-2]) for row in rows] == [row[3] for row in JOINING]
    found = mkpd.find_dupes(df)
    assert _as_text(found) == rows
    for partitions in (1, 5, 12):
        pd.testing.assert_frame_equal(
            mkdd.find_dupes(dd.from_pandas(df, npartitions=partitions)).compute(scheduler="threads"), found)


@pytest.mark.parametrize("jobs", [1, 4])
def test_groups_of_a_long_list_equal_the_batch_tools(tmp_path, jobs):
    # long enough that the rows are grouped in several parts, by their cores
    records = match_records(150000, seed=11)
    path = tmp_path / "long.csv"
    write_csv(path, MATCH_FIELDS, records)
    _, rows = run_batch_tool("dupes", "person", path)
    columns = [list(c) for c in zip(*records)]
    values = matchkey.match_values("person", *columns, jobs=jobs)
    groups = matchkey.group_rows(values, jobs=jobs)
    assert groups.group.tolist() == [int(row[-2]) for row in rows]
    assert groups.size.tolist() == [int(row[-1]) for row in rows]


def test_found_groups_of_parts_holding_whole_blocks_are_the_lists(match_list):
    records, _ = match_list
    values = matchkey.match_values("address", *[list(c) for c in zip(*records)]).values
    expected = matchkey.group_rows(values)
    # the rows in another order, with ids of their own that keep the list's order
    rnd = random.Random(3)
    order = list(range(len(records)))
    rnd.shuffle(order)
    ids = np.array(order, dtype=np.int64) * 7 + 100
    shuffled = values[order]
    part_of = {}
    parts = [rnd.randrange(3) for _ in order]
    for i, v in enumerate(shuffled):  # every row of a block in the part of its first one seen
        parts[i] = part_of.setdefault(tuple(int(w) for w in v["block"]), parts[i])
    first, size = np.empty(len(order), np.int64), np.empty(len(order), np.int64)
    for part in range(3):
        rows = np.flatnonzero(np.array(parts) == part)
        found = matchkey.find_groups(shuffled[rows], ids[rows], jobs=2)
        assert found.first.dtype == np.int64
        first[rows], size[rows] = found.first, found.size
    back = np.empty(len(order), np.int64)
    back[order] = np.arange(len(order))
    first, size = first[back], size[back]
    first_rows = {}
    for row, group in enumerate(expected.group.tolist()):
        first_rows.setdefault(group, row)
    assert ((first - 100) // 7).tolist() == [first_rows[g] for g in expected.group.tolist()]
    assert size.tolist() == expected.size.tolist()


def test_block_parts_keep_a_block_together(match_list):
    # what matchkey.dask splits rows by: the block alone, whatever the fields
    records, _ = match_list
    values = np.array(matchkey.match_values("address", *[list(c) for c in zip(*records)]).values)
    changed = values.copy()
    changed["fields"] = np.arange(changed["fields"].size, dtype=np.uint64).reshape(changed["fields"].shape)
    for parts in (1, 7, 150):
        got = matching._block_parts(values, parts)
        assert got.dtype == np.int64 and len(got) == len(values)
        assert got.min() >= 0 and got.max() < parts
        assert np.array_equal(got, matching._block_parts(changed, parts))
        by_block = {}
        for v, part in zip(values, got.tolist()):
            assert by_block.setdefault(tuple(int(w) for w in v["block"]), part) == part
    assert len(set(matching._block_parts(values, 150).tolist())) > 100, "the blocks are spread over the parts"


def test_values_and_explanations_do_not_depend_on_jobs(match_list):
    records, _ = match_list
    columns = [list(c) for c in zip(*records)]
    one, four = (matchkey.match_values("household", *columns, jobs=j, explain=True) for j in (1, 4))
    assert np.array_equal(one.values, four.values)
    assert dict(one.explained) == dict(four.explained)
    assert one.address_keys.hex == matchkey.address_keys(*columns[:5]).hex
    assert one.name_keys.hex == matchkey.name_keys(columns[5]).hex
    assert list(one.explained) == list(matchkey.EXPLAINED_FIELDS[:12])  # the address's and the surname
    assert one.values.flags.writeable is False


def test_a_rule_reads_only_its_columns():
    name_only = matchkey.match_values("name", line1=[1, 2], name=["Ann", "Bob"])  # line1 not read
    assert name_only.address_keys is None and name_only.explained is None
    address = matchkey.match_values("address", ["1 Elm", "2 Oak"], name=[object(), None])
    assert address.name_keys is None and len(address) == 2
    assert matchkey.group_rows(matchkey.match_values("street", [])).group.tolist() == []


ERRORS = [
    ("unknown rule", lambda: matchkey.match_values("phone", ["1 Elm"]), ValueError, "rule must be one of"),
    ("explain street", lambda: matchkey.match_values("street", ["1 Elm"], explain=True), ValueError,
     "goes with the rules address"),
    ("no line1", lambda: matchkey.match_values("address", zip=["1"]), TypeError, "reads the column line1"),
    ("no name", lambda: matchkey.match_values("person", ["1 Elm"]), TypeError, "reads the column name"),
    ("bad name value", lambda: matchkey.match_values("household", ["1 Elm", "2"], name=["Ann", 3]), TypeError,
     "column name, row 1"),
    ("values of floats", lambda: matchkey.group_rows(np.zeros((2, 3))), TypeError, "MATCH_VALUE_DTYPE"),
    ("repeated ids", lambda: matchkey.find_groups(np.zeros(3, matchkey.MATCH_VALUE_DTYPE), [4, 9, 4]), ValueError,
     "4 is there twice"),
    ("negative ids", lambda: matchkey.find_groups(np.zeros(2, matchkey.MATCH_VALUE_DTYPE), [1, -1]), ValueError,
     "negative"),
    ("ids too few", lambda: matchkey.find_groups(np.zeros(2, matchkey.MATCH_VALUE_DTYPE), [1]), ValueError,
     "one integer a row"),
    ("pandas explain name", lambda: mkpd.find_dupes(pd.DataFrame({"name": ["x"]}), "name", explain=True), ValueError,
     "explain"),
    ("pandas match column taken",
     lambda: mkpd.find_dupes(pd.DataFrame({"line1": [1], "zip": [1], "Match_Zip": [1]}), explain=True), ValueError,
     "already has the column Match_Zip"),
    ("pandas name_key taken",
     lambda: mkpd.find_dupes(pd.DataFrame({"line1": [1], "zip": [1], "name": [1], "name_key": [1]}), "person"),
     ValueError, "already has the column name_key"),
    ("pandas person without name", lambda: mkpd.find_dupes(pd.DataFrame({"line1": ["1"], "zip": ["1"]}), "person"),
     KeyError, "no column 'name'"),
    ("pandas unknown column option", lambda: mkpd.find_dupes(pd.DataFrame({"line1": ["1"], "zip": ["1"]}),
                                                             phone="x"), TypeError, "not phone"),
    ("dask unknown rule", lambda: mkdd.find_dupes(dd.from_pandas(pd.DataFrame({"name": ["x"]}), npartitions=1),
                                                  "phone"), ValueError, "rule must be one of"),
]


@pytest.mark.parametrize("call, error, words", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()
