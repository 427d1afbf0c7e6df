"""link and purge: the batch tool, pandas and Dask give the same rows for one
generated list."""
import csv
import random

import numpy as np
import pandas as pd
import pytest

import matchkey.pandas as mkpd
from conftest import MATCH_FIELDS, match_records, run_batch_tool, write_csv

dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402

pytestmark = pytest.mark.filterwarnings("ignore:the frame has no column")  # the small frames' missing city and so on

EXTRA_FIELDS = ("updated", "score", "phone")
SCORES = ["", "x", "-2.5", "10", "9", "0009.50", "+3", "0", "-0", ".5", "1e3", " 7 "]


def _with_extras(records, seed):
    """records with an updated date, a score (numbers, text and empty) and a
    phone, each often empty, to rank and fill by."""
    rnd = random.Random(seed)
    return [r + [rnd.choice(["", f"20{rnd.randint(10, 24)}-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}"]),
                 rnd.choice(SCORES + [str(rnd.randint(-50, 50))]), rnd.choice(["", "", "555-1234", "555"])]
            for r in records]


def _frame(records, fields):
    return pd.DataFrame(records, columns=list(fields), dtype=object)


def _as_text(df):
    return [["" if v is pd.NA else str(v) for v in row] for row in df.itertuples(index=False)]


@pytest.fixture(scope="module")
def lists(tmp_path_factory):
    """A reference and a list that shares rows with it and has its own, and
    their CSV files."""
    records = _with_extras(match_records(8000, seed=21), seed=4)
    reference, listed = records[:3000], records[2000:]
    folder = tmp_path_factory.mktemp("merge")
    fields = MATCH_FIELDS + EXTRA_FIELDS
    write_csv(folder / "reference.csv", fields, reference)
    write_csv(folder / "list.csv", fields, listed)
    return _frame(reference, fields), _frame(listed, fields), folder


LINK_CASES = [("address", False, "all"), ("person", True, "all"), ("household", False, "matched"),
              ("address", True, "unmatched"), ("street", False, "all"), ("name", False, "unmatched")]
LINK_OPTIONS = {"all": [], "matched": ["--matched"], "unmatched": ["--unmatched"]}


@pytest.mark.parametrize("rule, explain, rows", LINK_CASES)
def test_link_equals_the_batch_tool(lists, rule, explain, rows):
    reference, listed, folder = lists
    header, expected = run_batch_tool("link", rule, *(["--explain"] if explain else []), *LINK_OPTIONS[rows],
                                      "--reference", folder / "reference.csv", folder / "list.csv")
    found = mkpd.link(listed, reference, rule, rows, explain=explain)
    assert list(found.columns) == header
    assert _as_text(found) == expected
    if rows != "unmatched":
        matches = found["ref_matches"]
        assert matches.dtype == np.int64 and found["ref_row"].dtype == "Int64"
        assert (matches > 0).sum() > 500 and (matches > 1).any()
    for partitions, reference_partitions in [(1, 1), (7, 3), (40, 1)]:
        ddf = dd.from_pandas(listed, npartitions=partitions)
        # A pandas reference, its index in descending order: its rows count in their own order, not the index's.
        dref = reference.set_axis(reference.index[::-1]) if reference_partitions == 1 else \
            dd.from_pandas(reference, npartitions=reference_partitions)
        linked = mkdd.link(ddf, dref, rule, rows, explain=explain)
        assert list(linked.columns) == header and linked.npartitions == ddf.npartitions
        computed = linked.compute(scheduler="threads")
        assert _as_text(computed) == expected, (partitions, reference_partitions)
        pd.testing.assert_index_equal(computed.index, found.index)


# (rule, options): every rule of keeping, with and without fill.
PURGE_CASES = [("address", []), ("address", ["--keep", "last"]), ("person", ["--keep", "complete", "--fill"]),
               ("address", ["--prefer", "updated", "--descending", "--fill"]), ("household", ["--prefer", "score"]),
               ("address", ["--prefer", "SCORE", "--descending"]), ("name", ["--prefer", "phone", "--fill"])]


def _purge_arguments(options):
    kwargs = {}
    for at, option in enumerate(options):
        if option == "--keep":
            kwargs["keep"] = options[at + 1]
        elif option == "--prefer":
            kwargs["prefer"] = options[at + 1]
        elif option in ("--descending", "--fill"):
            kwargs[option[2:]] = True
    return kwargs


@pytest.mark.parametrize("rule, options", PURGE_CASES, ids=[" ".join([r] + o) for r, o in PURGE_CASES])
def test_purge_equals_the_batch_tool(lists, rule, options):
    _, listed, folder = lists
    dropped_file = folder / f"dropped-{rule}-{'-'.join(options)}.csv"
    header, expected = run_batch_tool("purge", rule, *options, "--dropped", dropped_file, folder / "list.csv")
    dropped_header, *expected_dropped = run_batch_tool_file(dropped_file)
    kept, dropped = mkpd.purge(listed, rule, **_purge_arguments(options))
    assert list(kept.columns) == header and list(dropped.columns) == dropped_header
    assert _as_text(kept) == expected
    assert _as_text(dropped) == expected_dropped
    assert len(dropped) > 1000 and dropped["kept_row"].dtype == np.int64
    for partitions in (1, 6, 33):
        ddf = dd.from_pandas(listed, npartitions=partitions)
        dkept, ddropped = mkdd.purge(ddf, rule, **_purge_arguments(options))
        assert dkept.npartitions == ddropped.npartitions == partitions
        got_kept, got_dropped = (frame.compute(scheduler="threads") for frame in (dkept, ddropped))
        assert _as_text(got_kept) == expected, partitions
        assert _as_text(got_dropped) == expected_dropped, partitions
        pd.testing.assert_index_equal(got_kept.index, kept.index)
        pd.testing.assert_index_equal(got_dropped.index, dropped.index)


def run_batch_tool_file(path):
    """The rows of a file the batch tool wrote, its header first."""
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return list(csv.reader(f))


def _print(fields):
    """A record's fingerprint as a review writes it in its decisions."""
    h = 14695981039346656037
    for field in fields:
        data = field.encode("utf-8", "surrogateescape")
        for c in list(len(data).to_bytes(4, "little")) + list(data):
            h = ((h ^ c) * 1099511628211) % 2 ** 64
    return f"{h:016x}"


@pytest.fixture(scope="module")
def decisions(lists):
    """A review's decisions about the list's groups under the address rule:
    records chosen, records taken out, groups whose every record is taken
    out, and a choice taken back."""
    _, listed, folder = lists
    _, grouped = run_batch_tool("dupes", "address", folder / "list.csv")
    members = {}
    for record, row in zip(_as_text(listed), grouped):
        if int(row[-1]) >= 2:
            members.setdefault(int(row[-2]), []).append(record)
    rnd = random.Random(8)
    lines = ["matchkey review decisions 1 address"]
    for n, (group, records) in enumerate(sorted(members.items())):
        pick = lambda: rnd.randrange(len(records)) + 1
        if n % 5 == 0:
            m = pick()
            lines.append(f"keep {group} {m} {_print(records[m - 1])}")
        if n % 7 == 0:
            m = pick()
            lines.append(f"out {group} {m} {_print(records[m - 1])}")
        if n % 11 == 0 and len(records) == 2:
            lines += [f"out {group} {m} {_print(records[m - 1])}" for m in (1, 2)]
        if n % 13 == 0:
            lines.append(f"rule {group}")
    path = folder / "list.decisions"
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.mark.parametrize("options", [["--prefer", "updated", "--fill"], ["--keep", "last"]])
def test_purge_honours_a_reviews_decisions_as_the_batch_tool_does(lists, decisions, options):
    _, listed, folder = lists
    dropped_file = folder / "dropped-decided.csv"
    _, expected = run_batch_tool("purge", "address", *options, "--decisions", decisions, "--dropped", dropped_file,
                                 folder / "list.csv")
    expected_dropped = run_batch_tool_file(dropped_file)[1:]
    kept, dropped = mkpd.purge(listed, decisions=decisions, **_purge_arguments(options))
    assert _as_text(kept) == expected and _as_text(dropped) == expected_dropped
    assert len(kept) > len(mkpd.purge(listed, **_purge_arguments(options))[0])  # records were taken out
    for partitions in (1, 5):
        dkept, ddropped = mkdd.purge(dd.from_pandas(listed, npartitions=partitions), decisions=str(decisions),
                                     **_purge_arguments(options))
        assert _as_text(dkept.compute(scheduler="threads")) == expected
        assert _as_text(ddropped.compute(scheduler="threads")) == expected_dropped


def test_the_tasks_a_partition_stay_few_however_many_partitions():
    # A step that paired every partition with every other would grow with the partitions.
    df = _frame(match_records(3000, seed=2), MATCH_FIELDS)
    for partitions in (20, 1000):
        ddf = dd.from_pandas(df, npartitions=partitions)
        reference = dd.from_pandas(df[:1000], npartitions=partitions // 4)
        kept, dropped = mkdd.purge(ddf)
        for collection in (mkdd.link(ddf, reference), kept, dropped):
            assert len(dict(collection.__dask_graph__())) / partitions < 30


def test_values_of_other_types_are_ranked_and_filled_as_their_text():
    df = pd.DataFrame({"line1": ["1 Elm St"] * 4 + ["2 Oak"], "zip": ["11111"] * 4 + ["22222"],
                       "score": [9, 10, -2, 3, 1], "seen": [np.nan, 2.5, np.nan, 1.0, np.nan],
                       "note": [None, pd.NA, "b", "", "c"]})
    kept, dropped = mkpd.purge(df, prefer="score", descending=True, fill=True)
    assert kept["score"].tolist() == [10, 1] and kept["score"].dtype == np.int64
    assert kept["seen"].tolist()[0] == 2.5 and kept["note"].tolist() == ["b", "c"]  # from the next in rank order
    assert dropped["score"].tolist() == [9, 3, -2] and dropped["kept_row"].tolist() == [2, 2, 2]
    assert mkpd.purge(df, keep="complete")[0]["score"].tolist() == [10, 1]  # NA and NaN are empty, "" too
    dkept, _ = mkdd.purge(dd.from_pandas(df, npartitions=3), prefer="score", descending=True, fill=True)
    pd.testing.assert_frame_equal(dkept.compute(scheduler="threads"), kept)


def test_prefer_takes_the_column_of_that_very_name_first():
    df = pd.DataFrame({"line1": ["1 Elm St"] * 2, "zip": ["11111"] * 2, "Score": [1, 2], "score": [20, 10]})
    for name, kept in [("score", 10), ("Score", 20)]:
        assert mkpd.purge(df, prefer=name)[0]["score"].tolist() == [kept]
        dkept, _ = mkdd.purge(dd.from_pandas(df, npartitions=2), prefer=name)
        assert dkept.compute(scheduler="threads")["score"].tolist() == [kept]
    assert mkpd.purge(df[["line1", "zip", "score"]], prefer="SCORE")[0]["score"].tolist() == [10]


def test_frames_without_rows_or_matches():
    empty = pd.DataFrame({"line1": [], "zip": []}, dtype=object)
    kept, dropped = mkpd.purge(empty)
    assert len(kept) == len(dropped) == 0 and list(dropped.columns) == ["line1", "zip", "kept_row"]
    linked = mkpd.link(empty, empty)
    assert len(linked) == 0 and list(linked.columns) == ["line1", "zip", "ref_row", "ref_matches"]
    one = pd.DataFrame({"line1": ["1 Elm St"], "zip": ["11111"]})
    assert mkpd.link(one, empty)["ref_row"].isna().all()
    assert mkpd.link(one, empty, rows="unmatched").equals(one)
    pd.testing.assert_frame_equal(mkpd.purge(one)[0], one)


def _decisions_file(tmp_path, text):
    path = tmp_path / "groups.csv.decisions"
    path.write_text(text)
    return path


FRAME = pd.DataFrame({"line1": ["1 Elm St", "1 Elm St", "2 Oak"], "zip": ["11111", "11111", "2"]})
REVIEWED = "matchkey review decisions 1 address\n"
ERRORS = [
    ("keep", lambda t: mkpd.purge(FRAME, keep="best"), ValueError, "keep must be one of first, last, complete"),
    ("keep and prefer", lambda t: mkpd.purge(FRAME, keep="last", prefer="zip"), ValueError, "exclude each other"),
    ("descending alone", lambda t: mkpd.purge(FRAME, descending=True), ValueError, "descending goes with prefer"),
    ("no prefer column", lambda t: mkpd.purge(FRAME, prefer="updated"), KeyError, "no column 'updated' for prefer"),
    ("prefer of two columns but for case", lambda t: mkpd.purge(FRAME.assign(Score=1, score=2), prefer="SCORE"),
     KeyError, "prefer='SCORE' could be the column 'Score' or 'score'"),
    ("kept_row taken", lambda t: mkpd.purge(FRAME.assign(Kept_Row=1)), ValueError, "already has the column Kept_Row"),
    ("link rows", lambda t: mkpd.link(FRAME, FRAME, rows="some"), ValueError, "rows must be one of all, matched"),
    ("reference", lambda t: mkpd.link(FRAME, [1, 2]), TypeError, "reference must be a pandas DataFrame"),
    ("ref_row taken", lambda t: mkpd.link(FRAME.assign(ref_row=1), FRAME), ValueError, "already has the column ref_row"),
    ("reference without line1", lambda t: mkpd.link(FRAME, FRAME[["zip"]]), KeyError, "no column 'line1'"),
    ("no decisions file", lambda t: mkpd.purge(FRAME, decisions=t / "none"), FileNotFoundError, "none"),
    ("decisions of another rule",
     lambda t: mkpd.purge(FRAME, decisions=_decisions_file(t, "matchkey review decisions 1 person\n")), ValueError,
     "of a review of the rule person, not address"),
    ("unreadable decisions", lambda t: mkpd.purge(FRAME, decisions=_decisions_file(t, REVIEWED + "drop 1\n")),
     ValueError, "line 2: cannot read"),
    ("decisions of other records",
     lambda t: mkpd.purge(FRAME, decisions=_decisions_file(t, REVIEWED + "keep 1 2 00000000000000aa\n")), ValueError,
     "do not fit this list: in group 1 record 2 is not the one reviewed"),
    ("decisions of a group of one",
     lambda t: mkpd.purge(FRAME, decisions=_decisions_file(t, REVIEWED + f"keep 2 1 {_print(['2 Oak', '2'])}\n")),
     ValueError, "in group 2 it is no group of two or more"),
    ("dask reference", lambda t: mkdd.link(dd.from_pandas(FRAME, npartitions=1), [1]), TypeError,
     "reference: a dask DataFrame is needed"),
    ("dask keep", lambda t: mkdd.purge(dd.from_pandas(FRAME, npartitions=1), keep="best"), ValueError,
     "keep must be one of"),
    ("dask jobs, before any compute", lambda t: mkdd.link(dd.from_pandas(FRAME, npartitions=1), FRAME, jobs=0),
     ValueError, "jobs must be from 1 to 1024, not 0"),
    ("a list for the frame", lambda t: mkpd.link([1, 2], FRAME), TypeError, "df must be a pandas DataFrame"),
]


@pytest.mark.parametrize("call, error, words", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(tmp_path, call, error, words):
    with pytest.raises(error, match=words):
        call(tmp_path)


def test_dask_errors_name_the_frames_columns(tmp_path):
    frame = FRAME.assign(note=["a", "\ud800", "b"])  # a lone surrogate, read when the decision is checked
    decisions = _decisions_file(tmp_path, REVIEWED + "keep 1 2 00000000000000aa\n")
    kept, _ = mkdd.purge(dd.from_pandas(frame, npartitions=2), decisions=decisions)
    with pytest.raises(ValueError, match="column note, row 1: text without lone surrogates"):
        kept.compute(scheduler="threads")


def test_dask_decisions_that_do_not_fit_fail_the_compute(tmp_path):
    decisions = _decisions_file(tmp_path, REVIEWED + "keep 7 1 00000000000000aa\n")
    kept, _ = mkdd.purge(dd.from_pandas(FRAME, npartitions=2), decisions=decisions)
    with pytest.raises(ValueError, match="in group 7 it is no group of two or more"):
        kept.compute(scheduler="threads")
