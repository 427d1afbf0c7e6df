"""The match score: the batch tool's `--score`, pandas and Dask give the same
groups for one generated list with typing errors in several fields; pair
weights equal the batch tool's; model files are read and written alike."""
import csv
import math
import random

import numpy as np
import pandas as pd
import pytest

import matchkey
import matchkey.pandas as mkpd
from conftest import MATCH_FIELDS, match_records, run_batch_tool, write_csv

dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402

# Rows the batch tool scores with an estimated model (200 or more) and
# without the values' frequencies (fewer than 1,000), so that a pair's weight
# alone is the one Score_Pair gives.
LIST_ROWS = 600


def _typo(rnd, text):
    """text with one letter or digit changed, swapped or left out."""
    if len(text) < 3:
        return text
    at = rnd.randrange(1, len(text) - 1)
    how = rnd.random()
    if how < 0.4:
        return text[:at] + text[at + 1] + text[at] + text[at + 2:]
    if how < 0.7:
        return text[:at] + text[at + 1:]
    return text[:at] + ("7" if text[at].isdigit() else "q") + text[at + 1:]


def scored_records(count, seed):
    """match_records with a fifth more: earlier records typed again with
    errors in two or three fields at once (name, house number, zip)."""
    rnd = random.Random(seed)
    records = match_records(count, seed=seed)
    for _ in range(count // 5):
        out = list(rnd.choice(records))
        out[5] = _typo(rnd, out[5])
        if rnd.random() < 0.5:
            out[4] = _typo(rnd, out[4])
        else:
            out[0] = _typo(rnd, out[0])
        records.insert(rnd.randrange(len(records) + 1), out)
    return records


def _frame(records):
    return pd.DataFrame(records, columns=list(MATCH_FIELDS), dtype=object)


def _text(value):
    if value is pd.NA or value is None:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else f"{value:.2f}"
    return str(value)


def _as_text(df):
    return [[_text(v) for v in row] for row in df.itertuples(index=False)]


def _file_rows(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return list(csv.reader(f))


@pytest.fixture(scope="module")
def scored_list(tmp_path_factory):
    records = scored_records(LIST_ROWS * 5 // 6, seed=35)
    folder = tmp_path_factory.mktemp("score")
    write_csv(folder / "list.csv", MATCH_FIELDS, records)
    return records, folder


# (rule, batch tool options, find_dupes' keywords); a model file named by
# "MODEL" is the one the batch tool saved for the rule.
DUPES_CASES = [
    ("person", ["--score"], dict(score=True)),
    ("person", ["--score", "--explain"], dict(score=True, explain=True)),
    ("household", ["--threshold", "8", "--review-band", "3", "--explain"],
     dict(threshold=8, review_band=3.0, explain=True)),
    ("address", ["--score", "--only-dupes"], dict(score=True, only_dupes=True)),
    ("name", ["--threshold", "15"], dict(threshold=15)),
    ("person", ["--model", "MODEL", "--threshold", "20"], dict(model="MODEL", threshold=20)),
]


def _model(folder, rule):
    """The model the batch tool saves for the list under rule."""
    path = folder / f"{rule}.model"
    if not path.exists():
        run_batch_tool("dupes", rule, "--score", "--save-model", path, folder / "list.csv")
    return path


def _with_model(folder, rule, options, keywords):
    options = [str(_model(folder, rule)) if o == "MODEL" else o for o in options]
    keywords = {k: _model(folder, rule) if v == "MODEL" else v for k, v in keywords.items()}
    return options, keywords


@pytest.mark.parametrize("rule, options, keywords", DUPES_CASES, ids=["-".join([c[0]] + c[1]) for c in DUPES_CASES])
def test_find_dupes_equals_the_batch_tool(scored_list, rule, options, keywords):
    records, folder = scored_list
    options, keywords = _with_model(folder, rule, options, keywords)
    header, rows = run_batch_tool("dupes", rule, *options, folder / "list.csv")
    found = mkpd.find_dupes(_frame(records), rule, **keywords)
    assert list(found.columns) == header
    assert _as_text(found) == rows
    if "only_dupes" not in keywords:
        assert max(found["group_size"]) > 2
    for partitions in (1, 7):
        ddf = dd.from_pandas(_frame(records), npartitions=partitions, sort=False)
        computed = mkdd.find_dupes(ddf, rule, **keywords).compute(scheduler="threads")
        pd.testing.assert_frame_equal(computed, found)


def test_the_score_joins_what_the_exact_rule_cannot(scored_list):
    records, _ = scored_list
    exact = mkpd.find_dupes(_frame(records), "person")
    scored = mkpd.find_dupes(_frame(records), "person", score=True)
    assert scored["group"].max() < exact["group"].max() - 20


@pytest.mark.parametrize("rows, option", [("all", []), ("unmatched", ["--unmatched"])])
def test_link_equals_the_batch_tool(scored_list, rows, option):
    records, folder = scored_list
    reference, listed = records[:300], records[200:]
    write_csv(folder / "reference.csv", MATCH_FIELDS, reference)
    write_csv(folder / "new.csv", MATCH_FIELDS, listed)
    header, expected = run_batch_tool("link", "person", "--score", *option, "--reference", folder / "reference.csv",
                                      folder / "new.csv")
    found = mkpd.link(_frame(listed), _frame(reference), "person", rows, score=True)
    assert list(found.columns) == header and _as_text(found) == expected
    for partitions in (1, 5):
        computed = mkdd.link(dd.from_pandas(_frame(listed), npartitions=partitions, sort=False),
                             dd.from_pandas(_frame(reference), npartitions=3, sort=False), "person", rows,
                             score=True).compute(scheduler="threads")
        pd.testing.assert_frame_equal(computed, found)


def test_purge_equals_the_batch_tool(scored_list):
    records, folder = scored_list
    header, expected = run_batch_tool("purge", "household", "--score", "--threshold", "10", "--keep", "complete",
                                      "--dropped", folder / "dropped.csv", folder / "list.csv")
    dropped_header, *expected_dropped = _file_rows(folder / "dropped.csv")
    kept, dropped = mkpd.purge(_frame(records), "household", "complete", threshold=10)
    assert list(kept.columns) == header and _as_text(kept) == expected
    assert list(dropped.columns) == dropped_header and _as_text(dropped) == expected_dropped
    for partitions in (1, 6):
        dkept, ddropped = mkdd.purge(dd.from_pandas(_frame(records), npartitions=partitions, sort=False),
                                     "household", "complete", threshold=10)
        assert _as_text(dkept.compute(scheduler="threads")) == expected
        assert _as_text(ddropped.compute(scheduler="threads")) == expected_dropped


@pytest.mark.parametrize("rule", ["person", "address"])
def test_pair_weights_equal_the_batch_tools(scored_list, rule):
    # --explain's match_weight is each row's weight against its group's first row
    records, folder = scored_list
    model = _model(folder, rule)
    header, rows = run_batch_tool("dupes", rule, "--model", model, "--explain", folder / "list.csv")
    weight, group = header.index("match_weight"), header.index("group")
    first = {}
    pairs = []
    for row, fields in enumerate(rows):
        first.setdefault(fields[group], row)
        if fields[weight]:
            pairs.append((first[fields[group]], row, float(fields[weight])))
    assert len(pairs) > 50
    frame = _frame(records)
    a, b = (frame.iloc[[p[i] for p in pairs]].reset_index(drop=True) for i in (0, 1))
    found = mkpd.match_weights(a, b, rule, model=model)
    assert found["match_weight"].round(2).tolist() == [p[2] for p in pairs]
    one = matchkey.match_weight(rule, dict(zip(MATCH_FIELDS, records[pairs[0][0]])),
                                dict(zip(MATCH_FIELDS, records[pairs[0][1]])), model=model)
    assert round(one, 2) == pairs[0][2]


def test_the_typical_model_weighs_the_worked_pair_of_the_docs():
    a = dict(name="Andrew Matthews", line1="15 Oxley St", city="Campsie", zip="31530")
    b = dict(name="Andsew Matthas", line1="15 Oxley St", city="Campsie", zip="31350")
    assert round(matchkey.match_weight("person", a, b), 1) == 33.3
    other = dict(a, name="Maria Matthews")
    values = [matchkey.match_values("person", **{k: [v] for k, v in r.items()}) for r in (a, b, other)]
    assert matchkey.match_weights(values[0], values[1]).match[0]
    assert not matchkey.match_weights(values[0], values[2]).match[0]  # two given names that are not alike never match, whatever the rest weighs


def test_saved_models_are_the_batch_tools_and_score_alike(scored_list, tmp_path):
    records, folder = scored_list
    saved = tmp_path / "pandas.model"
    found = mkpd.find_dupes(_frame(records), "person", save_model=saved)
    assert saved.read_bytes() == _model(folder, "person").read_bytes()
    again = mkpd.find_dupes(_frame(records), "person", model=saved)
    pd.testing.assert_frame_equal(again, found)
    dask_saved = tmp_path / "dask.model"
    mkdd.find_dupes(dd.from_pandas(_frame(records), npartitions=3), "person", save_model=dask_saved).compute(
        scheduler="sync")
    assert dask_saved.read_bytes() == saved.read_bytes()


def _bad_model(tmp_path, text):
    path = tmp_path / "bad.model"
    path.write_text(text)
    return path


ERRORS = [
    (lambda d, t: mkpd.find_dupes(d, "street", score=True), ValueError, "address, person, household, name"),
    (lambda d, t: mkpd.find_dupes(d, "person", threshold="12"), TypeError, "threshold must be a number"),
    (lambda d, t: mkpd.find_dupes(d, "person", threshold=math.inf), ValueError, "finite"),
    (lambda d, t: mkpd.find_dupes(d, "person", review_band=-1), ValueError, "review_band must be 0 or more"),
    (lambda d, t: mkpd.find_dupes(d, "person", model=t / "none.model"), FileNotFoundError, "none.model"),
    (lambda d, t: mkpd.find_dupes(d, "person", model=_bad_model(t, "rule person\ngiven equal 2 0.1\n")), ValueError,
     "bad.model cannot be used: line 2: m and u are chances"),
    (lambda d, t: mkpd.find_dupes(d, "person", model=_bad_model(t, "rule address\n")), ValueError,
     "is for the rule address, not person"),
    (lambda d, t: mkpd.find_dupes(d, "person", model=t / "m", save_model=t / "m"), ValueError, "name one file"),
    (lambda d, t: mkdd.find_dupes(dd.from_pandas(d, npartitions=2), "person", model=_bad_model(t, "x")),
     ValueError, "cannot be used"),
    (lambda d, t: mkdd.link(dd.from_pandas(d, npartitions=2), d, "street", score=True), ValueError,
     "address, person, household, name"),
    (lambda d, t: mkpd.match_weights(d, d.iloc[1:], "person"), ValueError, "as many rows"),
    (lambda d, t: matchkey.match_weight("person", dict(nom="x"), {}), ValueError, "not nom"),
    (lambda d, t: matchkey.match_weights(matchkey.match_values("address", ["1 Main St"]),
                                         matchkey.match_values("person", ["1 Main St"], name=["Al"])), ValueError,
     "different rules"),
]


@pytest.mark.parametrize("call, error, words", ERRORS)
def test_errors(tmp_path, call, error, words):
    frame = _frame(match_records(20, seed=3))
    with pytest.raises(error, match=words):
        call(frame, tmp_path)
