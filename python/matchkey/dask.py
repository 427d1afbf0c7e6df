"""Match keys and duplicate groups for Dask data frames, on whatever scheduler
the caller runs (threads, processes or a ``distributed`` cluster).

    >>> import dask.dataframe as dd, matchkey.dask as mkdd
    >>> ddf = dd.read_csv("list-*.csv", dtype=str, keep_default_na=False)
    >>> mkdd.find_dupes(ddf, only_dupes=True).to_csv("dupes-*.csv")

Each partition is keyed by matchkey.pandas with ``jobs`` threads (default 1:
the scheduler's workers are the parallelism). find_dupes gives the groups of
the whole frame exactly as ``matchkey dupes`` gives them for the same rows in
the same order, however the frame is partitioned, in a constant number of
tasks a partition and without gathering the list in one place:

  1. each partition's rows get their match values and ids (partition number
     and position);
  2. the values move to the partition the hash of their block names (the
     extension's, as every front end splits rows), so that every row of a
     block is in one partition, where matchkey.find_groups gives each row its
     group's first id and size;
  3. the rows move to the partition of their group's first row, which
     numbers the groups first seen there in order, after the groups first
     seen in the partitions before (a count from each partition);
  4. the numbers move back to the rows' own partitions and order.

With score (find_dupes, link and purge), the match score compares pairs
across the whole list, so every row's match value (112 bytes) is gathered
into one task, which scores them all; each partition's groups go back to it.
The groups are the same as pandas' and the batch tool's for any partitions.
"""
from __future__ import annotations

import operator
import os
from functools import partial
from typing import Any, List, Optional, Tuple

import numpy as np
import pandas as pd
import dask.dataframe as dd
from dask.base import tokenize
from dask.dataframe.core import new_dd_object
from dask.highlevelgraph import HighLevelGraph

import matchkey
from . import _exchange
from . import matching as _matching
from . import pandas as mkpd

__all__ = ["add_address_keys", "add_name_keys", "find_dupes", "link", "purge"]

# A row's id: its partition number above these bits, its position within the
# partition below them; the smallest id of a group is its first row's.
_POSITION_BITS = 40
_POSITION_MASK = (1 << _POSITION_BITS) - 1

# What moves: match values with ids, then ids with their group (the first
# row's id, later the group's number) and its size.
_VALUED = np.dtype([("value", matchkey.MATCH_VALUE_DTYPE), ("id", np.int64)])
_GROUPED = np.dtype([("id", np.int64), ("group", np.int64), ("size", np.int64)])
# Scored with weights, also each row's weight against its group's first row
# and its strongest doubtful pair (the row from 1, 0 for none, and its weight).
_SCORED = np.dtype(_GROUPED.descr + [("weight", np.float64), ("doubtful_row", np.int64),
                                     ("doubtful_weight", np.float64)])


def add_address_keys(ddf: dd.DataFrame, line1: Any = "line1", line2: Any = "line2", city: Any = "city",
                     state: Any = "state", zip: Any = "zip", *, jobs: Optional[int] = 1) -> dd.DataFrame:
    """matchkey.pandas.add_address_keys on every partition."""
    return _add_keys(ddf, "address", jobs, dict(line1=line1, line2=line2, city=city, state=state, zip=zip))


def add_name_keys(ddf: dd.DataFrame, name: Any = "name", *, jobs: Optional[int] = 1, **columns: Any) -> dd.DataFrame:
    """matchkey.pandas.add_name_keys on every partition (a name's parts named
    by first=, middle=, last=, suffix= as there)."""
    return _add_keys(ddf, "name", jobs, dict(name=name, **columns))


def find_dupes(ddf: dd.DataFrame, rule: str = "address", only_dupes: bool = False, *, explain: bool = False,
               jobs: Optional[int] = 1, kind: Optional[str] = None, score: bool = False,
               threshold: Optional[float] = None, review_band: Optional[float] = None, model: Any = None,
               save_model: Any = None, **columns: Any) -> dd.DataFrame:
    """The frame with the columns and groups matchkey.pandas.find_dupes gives
    for the whole frame (the same rule, only_dupes, explain, kind, score,
    threshold, review_band, model and column names); the same partitions,
    index and row order. model is read here; save_model is written by the
    task that scores (on a cluster, into that worker's file system)."""
    _refuse_other(ddf)
    matchkey._jobs(jobs)  # refused now, not when the frame is computed
    rule = mkpd._rule_of(rule, kind)
    scoring = _scoring(rule, score, threshold, review_band, model, save_model)
    # The empty meta frame finds the columns, or fails, before any work.
    meta = mkpd.find_dupes(ddf._meta, rule, explain=explain, jobs=1, score=scoring is not None, **columns)
    token = tokenize(ddf, rule, only_dupes, explain, jobs, columns, scoring)
    matched = ddf.map_partitions(_matched, rule, explain, jobs, columns,
                                 meta=_matched(ddf._meta, rule, explain, 1, columns))
    finish = partial(_restored, only_dupes=only_dupes, scored=scoring is not None and explain)
    extra = [[(matched._name, p)] for p in range(ddf.npartitions)]
    if scoring is None:
        graph, home = _grouping(matched, token, finish, extra)
    else:
        graph, home = _scored_grouping(matched, token, rule, scoring, explain, jobs, finish, extra)
    return _collection(graph, home, f"matchkey-dupes-{token}", [matched],
                       meta[meta["group_size"] >= 2] if only_dupes else meta, ddf.divisions)


def _grouping(matched: dd.DataFrame, token: str, finish, extra) -> tuple:
    """The tasks that group the rows of matched (a frame with the value
    columns): a graph, and the keys of its last tasks, finish(rows,
    *extra[p]) for each partition p, rows (of _GROUPED) being the
    partition's own with their group numbers and sizes."""
    n = matched.npartitions
    plan = _exchange.Plan(n)
    graph = {}
    name = f"matchkey-values-{token}"
    for p in range(n):
        graph[(name, p)] = (partial(_values_by_block, number=p, n=n, k=plan.k), (matched._name, p))
    by_block = _exchange.add_exchange(graph, plan, f"matchkey-by-block-{token}", [(name, p) for p in range(n)],
                                      partial(_first_rows, k=plan.k))
    by_first = _exchange.add_exchange(graph, plan, f"matchkey-by-first-{token}", by_block, _rows)
    counts, offsets, numbered = f"matchkey-count-{token}", f"matchkey-offsets-{token}", f"matchkey-number-{token}"
    for p in range(n):
        graph[(counts, p)] = (_count_first_rows, by_first[p])
    graph[(offsets, 0)] = (_running_totals, [(counts, p) for p in range(n)])
    for p in range(n):
        graph[(numbered, p)] = (partial(_numbered, number=p, k=plan.k), by_first[p], (offsets, 0))
    home = _exchange.add_exchange(graph, plan, f"matchkey-home-{token}", [(numbered, p) for p in range(n)],
                                  finish, extra=extra)
    return graph, home


def _scoring(rule: str, score: bool, threshold: Any, review_band: Any, model: Any, save_model: Any) -> Optional[dict]:
    """The score's settings as mkpd.score_settings checks them, with the
    model file read now (the workers need not see it); None for none."""
    scoring = mkpd.score_settings(rule, score, threshold, review_band, model, save_model)
    if scoring is not None and scoring["save_model"] is not None:
        scoring["save_model"] = os.fspath(scoring["save_model"])
    return scoring


def _scored_grouping(valued: dd.DataFrame, token: str, rule: str, scoring: dict, weights: bool,
                     jobs: Optional[int], finish, extra) -> tuple:
    """As _grouping, by the match score: the value columns of every
    partition gathered into one task, which scores them in order; each
    partition's rows (of _SCORED, its own in its order) go back to it."""
    n = valued.npartitions
    graph = {}
    words, scored = f"matchkey-score-values-{token}", f"matchkey-score-{token}"
    for p in range(n):
        graph[(words, p)] = (_value_words, (valued._name, p))
    graph[(scored, 0)] = (partial(_score_partitions, rule=rule, scoring=scoring, weights=weights, jobs=jobs),
                          [(words, p) for p in range(n)])
    home = []
    for p in range(n):
        pick, last = f"matchkey-score-pick-{token}", f"matchkey-score-home-{token}"
        graph[(pick, p)] = (operator.getitem, (scored, 0), p)
        graph[(last, p)] = (finish, (pick, p), *extra[p])
        home.append((last, p))
    return graph, home


def _collection(graph: dict, last: List[Any], out: str, dependencies: list, meta: pd.DataFrame,
                divisions) -> dd.DataFrame:
    """A frame of the tasks last (one a partition), named out."""
    layer = dict(graph)
    # The last tasks under the names of the frame's partitions.
    for p, key in enumerate(last):
        layer[(out, p)] = layer.pop(key)
    hlg = HighLevelGraph.from_collections(out, layer, dependencies=dependencies)
    return new_dd_object(hlg, out, meta, divisions)


def link(ddf: dd.DataFrame, reference: Any, rule: str = "address", rows: str = "all", *, explain: bool = False,
         jobs: Optional[int] = 1, score: bool = False, threshold: Optional[float] = None,
         review_band: Optional[float] = None, model: Any = None, save_model: Any = None,
         **columns: Any) -> dd.DataFrame:
    """The frame matched against reference (a Dask or pandas frame) as
    matchkey.pandas.link matches the whole frames (the same rule, rows,
    explain and column names); the same partitions, index and row order.

    The match values of both frames' rows move to the partition the hash of
    their block names, the reference's first, where find_groups gives every
    row its group; each of the frame's rows goes back with its group's first
    reference row and count, in a constant number of tasks a partition. With
    score, the values of both frames are gathered into one task and scored
    there, the reference's first, as find_dupes scores them."""
    _refuse_other(ddf)
    matchkey._jobs(jobs)  # refused now, not when the frame is computed
    if isinstance(reference, pd.DataFrame):
        # Rows in the frame's own order (from_pandas would sort them by index):
        # ref_row counts them so.
        reference = dd.from_pandas(reference, npartitions=1, sort=False)
    _refuse_other(reference, "reference: ")
    rule = mkpd._rule_of(rule, None)
    scoring = _scoring(rule, score, threshold, review_band, model, save_model)
    meta = mkpd.link(ddf._meta, reference._meta, rule, rows, explain=explain, jobs=1, **columns)
    n, m = ddf.npartitions, reference.npartitions
    plan = _exchange.Plan(n)
    token = tokenize(ddf, reference, rule, rows, explain, jobs, columns, scoring)
    matched = ddf.map_partitions(_link_matched, rule, explain, jobs, columns, True,
                                 meta=_link_matched(ddf._meta, rule, explain, 1, columns, True))
    referenced = reference.map_partitions(_link_matched, rule, False, jobs, columns, False,
                                          meta=_link_matched(reference._meta, rule, False, 1, columns, False))
    if scoring is not None:
        graph, home = _scored_link(matched, referenced, token, rule, scoring, jobs, rows)
        return _collection(graph, home, f"matchkey-link-{token}", [matched, referenced], meta, ddf.divisions)
    graph = {}
    name, counts, offsets = f"matchkey-link-values-{token}", f"matchkey-link-count-{token}", \
        f"matchkey-link-offsets-{token}"
    for p in range(n):
        # The reference's partitions are numbered before the frame's, so that their ids come first.
        references = list(range(p, m, n))
        graph[(name, p)] = (partial(_link_values_by_block, numbers=references + [m + p], n=n, k=plan.k),
                            [(referenced._name, q) for q in references] + [(matched._name, p)])
    for q in range(m):
        graph[(counts, q)] = (len, (referenced._name, q))
    graph[(offsets, 0)] = (_running_totals, [(counts, q) for q in range(m)])
    by_block = _exchange.add_exchange(graph, plan, f"matchkey-link-by-block-{token}", [(name, p) for p in range(n)],
                                      partial(_reference_groups, references=m, k=plan.k))
    home = _exchange.add_exchange(graph, plan, f"matchkey-link-home-{token}", by_block,
                                  partial(_linked, wanted=rows, references=m),
                                  extra=[[(matched._name, p), (offsets, 0)] for p in range(n)])
    return _collection(graph, home, f"matchkey-link-{token}", [matched, referenced], meta, ddf.divisions)


def purge(ddf: dd.DataFrame, rule: str = "address", keep: str = "first", *, prefer: Any = None,
          descending: bool = False, fill: bool = False, decisions: Any = None, jobs: Optional[int] = 1,
          date_order: str = "mdy", score: bool = False, threshold: Optional[float] = None,
          review_band: Optional[float] = None, model: Any = None, save_model: Any = None,
          **columns: Any) -> Tuple[dd.DataFrame, dd.DataFrame]:
    """(kept, dropped) as matchkey.pandas.purge gives them for the whole
    frame (the same rule, keep, prefer, descending, fill, decisions,
    date_order and column names), in as many partitions as the frame, each
    record in the partition of the place it takes (with its own index
    label), in order.

    The rows are grouped as find_dupes groups them; the rows of groups of two
    or more move to the partition their group's number names, where each
    group is ranked and filled as one; its records then move to the
    partition of the group's first row. The tasks a partition stay constant
    (with score, the rows are grouped as find_dupes scores them, in one
    task, and the rest is the same)."""
    _refuse_other(ddf)
    matchkey._jobs(jobs)  # refused now, not when the frame is computed
    rule = mkpd._rule_of(rule, None)
    scoring = _scoring(rule, score, threshold, review_band, model, save_model)
    kept_meta, dropped_meta = mkpd.purge(ddf._meta, rule, keep, prefer=prefer, descending=descending, fill=fill,
                                         jobs=1, date_order=date_order, **columns)
    day_first = mkpd._day_first(date_order)
    prefer_column = mkpd._keep_rule(ddf._meta, keep, prefer, descending)
    decided = mkpd.read_decisions(decisions)  # read once, here: the workers need not see the file
    n = ddf.npartitions
    plan = _exchange.Plan(n)
    token = tokenize(ddf, rule, keep, prefer, descending, fill, decided, jobs, date_order, columns, scoring)
    valued = ddf.map_partitions(_purge_values, rule, jobs, columns, meta=_purge_values(ddf._meta, rule, 1, columns))
    if scoring is None:
        graph, grouped = _grouping(valued, token, _by_id, [[] for _ in range(n)])
    else:
        graph, grouped = _scored_grouping(valued, token, rule, scoring, False, jobs, _by_id, [[] for _ in range(n)])
    name, counts, offsets = f"matchkey-purge-rows-{token}", f"matchkey-purge-count-{token}", \
        f"matchkey-purge-offsets-{token}"
    for p in range(n):
        graph[(counts, p)] = (len, grouped[p])
    graph[(offsets, 0)] = (_running_totals, [(counts, p) for p in range(n)])
    # Whether prefer's column ranks as dates: decided over every partition's values.
    dates, dated = f"matchkey-purge-dates-{token}", f"matchkey-purge-dated-{token}"
    for p in range(n):
        graph[(dates, p)] = (partial(_count_dates, column=prefer_column, day_first=day_first), (ddf._name, p))
    prefer_name = None if prefer_column is None else ddf._meta.columns[prefer_column]
    graph[(dated, 0)] = (partial(_prefer_dates, column=prefer_name, day_first=day_first), [(dates, p) for p in range(n)])
    for p in range(n):
        graph[(name, p)] = (partial(_rows_by_group, n=n, k=plan.k), (ddf._name, p), grouped[p])
    ranked = _exchange.add_exchange(graph, plan, f"matchkey-purge-by-group-{token}", [(name, p) for p in range(n)],
                                    partial(_kept_in_groups, rule=rule, keep=keep, prefer=prefer_column,
                                            descending=descending, fill=fill, decisions=decided, jobs=jobs, n=n,
                                            k=plan.k, names=list(ddf._meta.columns)),
                                    extra=[[(offsets, 0), p, (dated, 0)] for p in range(n)])
    home = _exchange.add_exchange(graph, plan, f"matchkey-purge-home-{token}", ranked, _purged,
                                  extra=[[(ddf._name, p), grouped[p]] for p in range(n)])
    # Records move between partitions: the index labels no longer follow the divisions.
    outputs = []
    for which, (what, meta) in enumerate([("kept", kept_meta), ("dropped", dropped_meta)]):
        picks = {(f"matchkey-purge-{what}-pick-{token}", p): (operator.getitem, home[p], which) for p in range(n)}
        outputs.append(_collection({**graph, **picks}, list(picks), f"matchkey-purge-{what}-{token}", [ddf, valued],
                                   meta, (None,) * (n + 1)))
    return outputs[0], outputs[1]


def _scored_link(matched: dd.DataFrame, referenced: dd.DataFrame, token: str, rule: str, scoring: dict,
                 jobs: Optional[int], wanted: str) -> tuple:
    """link's tasks by the match score: the values of the reference's
    partitions and then the frame's gathered into one task, which scores
    them; each partition of the frame gets its rows' reference rows back."""
    n, m = matched.npartitions, referenced.npartitions
    graph = {}
    words, scored = f"matchkey-link-score-values-{token}", f"matchkey-link-score-{token}"
    for q in range(m):
        graph[(words, q)] = (_value_words, (referenced._name, q))
    for p in range(n):
        graph[(words, m + p)] = (_value_words, (matched._name, p))
    graph[(scored, 0)] = (partial(_score_link, references=m, rule=rule, scoring=scoring, jobs=jobs),
                          [(words, q) for q in range(m + n)])
    home = []
    for p in range(n):
        pick, last = f"matchkey-link-score-pick-{token}", f"matchkey-link-score-home-{token}"
        graph[(pick, p)] = (operator.getitem, (scored, 0), p)
        # The reference rows come back as their numbers among all (partition 0).
        graph[(last, p)] = (partial(_linked, wanted=wanted, references=m), (pick, p), (matched._name, p), [0])
        home.append((last, p))
    return graph, home


def _refuse_other(ddf: Any, what: str = "") -> None:
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"{what}a dask DataFrame is needed, not {type(ddf).__name__}")


def _add_keys(ddf: dd.DataFrame, kind: str, jobs: Optional[int], columns: dict) -> dd.DataFrame:
    _refuse_other(ddf)
    matchkey._jobs(jobs)  # refused now, not when the frame is computed
    # Keying the empty meta frame finds the columns, or fails, before any work.
    meta = mkpd.add_keys(ddf._meta, kind, jobs=1, **columns)
    return ddf.map_partitions(mkpd.add_keys, kind, jobs=jobs, **columns, meta=meta)


# ---- The tasks ------------------------------------------------------------------

# A row's match value, a word a column.
_VALUE_COLUMNS = tuple(f"__matchkey_value{i}" for i in range(_matching.MATCH_VALUE_WORDS))


def _matched(part: pd.DataFrame, rule: str, explain: bool, jobs: Optional[int], columns: dict) -> pd.DataFrame:
    """The partition with the columns find_dupes adds but the groups, and its
    rows' match values in columns of their own."""
    frame, values = mkpd.match_rows(part, rule, explain=explain, jobs=jobs, **columns)
    return _with_values(frame, values)


def _values_by_block(part: pd.DataFrame, number: int, n: int, k: int) -> _exchange.Split:
    """The partition's values and ids, split to go to the partition their
    block's hash names."""
    return _exchange_by_block(_valued(part, number), n, k)


def _valued(part: pd.DataFrame, number: int) -> np.ndarray:
    """The values of partition number, with their rows' ids."""
    words = _value_words(part)
    rows = np.empty(len(part), _VALUED)
    rows["value"] = words.view(matchkey.MATCH_VALUE_DTYPE).reshape(len(part))
    rows["id"] = (number << _POSITION_BITS) + np.arange(len(part), dtype=np.int64)
    return rows


def _exchange_by_block(rows: np.ndarray, n: int, k: int) -> _exchange.Split:
    return _exchange.split(rows, _matching._block_parts(rows["value"], n), k)


def _first_rows(rows: np.ndarray, k: int) -> _exchange.Split:
    """Rows that hold every row of their blocks: each one's group as its first
    row's id, and its size; split to go to the first row's partition."""
    found = matchkey.find_groups(np.ascontiguousarray(rows["value"]), rows["id"], jobs=1)
    grouped = np.empty(len(rows), _GROUPED)
    grouped["id"], grouped["group"], grouped["size"] = rows["id"], found.first, found.size
    return _exchange.split(grouped, grouped["group"] >> _POSITION_BITS, k)


def _rows(rows: np.ndarray) -> np.ndarray:
    return rows


def _count_first_rows(rows: np.ndarray) -> int:
    return int(np.count_nonzero(rows["id"] == rows["group"]))


def _running_totals(counts: List[int]) -> List[int]:
    return np.concatenate([[0], np.cumsum(counts, dtype=np.int64)[:-1]]).tolist()


def _numbered(rows: np.ndarray, offsets: List[int], number: int, k: int) -> _exchange.Split:
    """The rows of the groups first seen in this partition, each group
    numbered in order of its first row after those of the partitions before;
    split to go to the rows' own partitions."""
    firsts = np.sort(rows["id"][rows["id"] == rows["group"]])
    numbered = rows.copy()
    numbered["group"] = offsets[number] + 1 + np.searchsorted(firsts, rows["group"])
    return _exchange.split(numbered, numbered["id"] >> _POSITION_BITS, k)


def _restored(rows: np.ndarray, part: pd.DataFrame, only_dupes: bool, scored: bool = False) -> pd.DataFrame:
    """The partition's own frame with its rows' groups, in its order (and
    with scored, the score's columns)."""
    rows = _own_rows(rows, len(part), "find_dupes")
    out = part.drop(columns=list(_VALUE_COLUMNS))
    out["group"] = rows["group"]
    out["group_size"] = rows["size"]
    if scored:
        found = rows["doubtful_row"] > 0
        out["match_weight"] = rows["weight"]
        out["match_doubtful_row"] = pd.Series(pd.array(rows["doubtful_row"], dtype="Int64"),
                                              index=part.index).mask(~found)
        out["match_doubtful_weight"] = rows["doubtful_weight"]
    return out[out["group_size"] >= 2] if only_dupes else out


def _value_words(part: pd.DataFrame) -> np.ndarray:
    """A partition's match values, rows x MATCH_VALUE_WORDS."""
    words = np.empty((len(part), len(_VALUE_COLUMNS)), np.uint64)
    for i, column in enumerate(_VALUE_COLUMNS):
        words[:, i] = part[column].to_numpy(dtype=np.uint64)
    return words


def _score_partitions(parts: List[np.ndarray], rule: str, scoring: dict, weights: bool,
                      jobs: Optional[int]) -> List[np.ndarray]:
    """Every partition's values scored as one list, in order: each
    partition's rows of _SCORED (or _GROUPED without weights)."""
    scored = _matching.scored_rows(np.concatenate(parts) if parts else np.zeros((0, len(_VALUE_COLUMNS)), np.uint64),
                                   rule, weights=weights, number=True, jobs=jobs, **scoring)
    out, start = [], 0
    for p, words in enumerate(parts):
        end = start + len(words)
        rows = np.empty(len(words), _SCORED if weights else _GROUPED)
        rows["id"] = (p << _POSITION_BITS) + np.arange(len(words), dtype=np.int64)
        rows["group"], rows["size"] = scored.group[start:end], scored.size[start:end]
        if weights:
            rows["weight"] = scored.weight[start:end]
            rows["doubtful_row"] = scored.doubtful_row[start:end] + 1
            rows["doubtful_weight"] = scored.doubtful_weight[start:end]
        out.append(rows)
        start = end
    return out


# ---- link's tasks -----------------------------------------------------------------

_LINKED = np.dtype([("id", np.int64), ("reference", np.int64), ("matches", np.int64)])


def _link_matched(part: pd.DataFrame, rule: str, explain: bool, jobs: Optional[int], columns: dict,
                  own: bool) -> pd.DataFrame:
    """The frame's partition with link's match_ columns (own), or the
    reference's without its columns, and the rows' match values."""
    matched = mkpd._match(part, rule, explain, jobs, columns)
    frame = mkpd._with_columns(part, mkpd._explained(part, matched)) if own else pd.DataFrame(index=part.index)
    return _with_values(frame, matched.values)


def _with_values(frame: pd.DataFrame, values: np.ndarray) -> pd.DataFrame:
    """frame with values (of MATCH_VALUE_DTYPE, one a row) in the value columns."""
    words = np.ascontiguousarray(values).view(np.uint64).reshape(len(values), len(_VALUE_COLUMNS))
    frame = frame.copy(deep=False)
    for i, column in enumerate(_VALUE_COLUMNS):
        frame[column] = words[:, i]
    return frame


def _link_values_by_block(parts: List[pd.DataFrame], numbers: List[int], n: int, k: int) -> _exchange.Split:
    """The values and ids of some reference partitions and a partition of
    the frame, split to go to the partition their block's hash names."""
    return _exchange_by_block(np.concatenate([_valued(part, number) for part, number in zip(parts, numbers)]), n, k)


def _reference_groups(rows: np.ndarray, references: int, k: int) -> _exchange.Split:
    """Rows of both frames that hold every row of their blocks: the frame's
    rows with the first reference row and the count of reference rows of
    their groups, split to go to their own partitions."""
    found = matchkey.find_groups(np.ascontiguousarray(rows["value"]), rows["id"], jobs=1)
    is_reference = rows["id"] >> _POSITION_BITS < references
    linked = np.empty(np.count_nonzero(~is_reference), _LINKED)
    linked["id"] = rows["id"][~is_reference]
    linked["reference"], linked["matches"] = mkpd.reference_matches(found.first, is_reference)
    return _exchange.split(linked, (linked["id"] >> _POSITION_BITS) - references, k)


def _score_link(parts: List[np.ndarray], references: int, rule: str, scoring: dict,
                jobs: Optional[int]) -> List[np.ndarray]:
    """The reference's partitions' values (the first `references` of parts)
    and the frame's, scored as one list in that order: each of the frame's
    partitions' rows of _LINKED, their reference row a number from 0 among
    all the reference's rows."""
    words = np.concatenate(parts) if parts else np.zeros((0, len(_VALUE_COLUMNS)), np.uint64)
    reference_rows = sum(len(w) for w in parts[:references])
    first = _matching.scored_rows(words, rule, weights=False, number=False, jobs=jobs, **scoring).group
    reference, matches = mkpd.reference_matches(first, np.arange(len(words)) < reference_rows)
    out, start = [], 0
    for p, own in enumerate(parts[references:]):
        end = start + len(own)
        rows = np.empty(len(own), _LINKED)
        rows["id"] = ((references + p) << _POSITION_BITS) + np.arange(len(own), dtype=np.int64)
        rows["reference"], rows["matches"] = np.maximum(reference[start:end], 0), matches[start:end]
        out.append(rows)
        start = end
    return out


def _linked(rows: np.ndarray, part: pd.DataFrame, offsets: List[int], *, wanted: str,
            references: int) -> pd.DataFrame:
    """The frame's partition with its rows' reference rows (numbered from 1
    over the whole reference) and counts, in its order, the rows wanted."""
    rows = _own_rows(rows, len(part), "link")
    found = rows["matches"] > 0
    reference = np.where(found, rows["reference"], 0)
    number = np.asarray(offsets, np.int64)[reference >> _POSITION_BITS] + (reference & _POSITION_MASK) + 1
    out = part.drop(columns=list(_VALUE_COLUMNS))
    if wanted != "unmatched":
        out["ref_row"] = pd.Series(pd.array(number, dtype="Int64"), index=part.index).mask(~found)
        out["ref_matches"] = rows["matches"]
    return out if wanted == "all" else out[found] if wanted == "matched" else out[~found]


def _own_rows(rows: np.ndarray, count: int, what: str) -> np.ndarray:
    """The rows that came back to a partition of count rows, in its order."""
    rows = rows[np.argsort(rows["id"], kind="stable")]
    if len(rows) != count or not np.array_equal(rows["id"] & _POSITION_MASK, np.arange(count)):
        raise RuntimeError(f"{what}: {len(rows)} rows came back for a partition of {count}")
    return rows


# ---- purge's tasks ----------------------------------------------------------------

def _purge_values(part: pd.DataFrame, rule: str, jobs: Optional[int], columns: dict) -> pd.DataFrame:
    """The partition's match values alone, as columns of a frame."""
    return _with_values(pd.DataFrame(index=part.index), mkpd._match(part, rule, False, jobs, columns).values)


def _by_id(rows: np.ndarray) -> np.ndarray:
    """A partition's rows of _GROUPED in its order."""
    return rows[np.argsort(rows["id"], kind="stable")]


# A record on the move, as a row of objects: its id, its group, its index
# label, then its fields; after ranking, in front of those, whether it was
# dropped, its group's first id (its place) and its rank there, and the
# number of the record kept.
_ID, _GROUP, _LABEL = 0, 1, 2
_DROPPED, _PLACE, _RANK, _KEPT_ROW = 0, 1, 2, 3


def _rows_by_group(part: pd.DataFrame, grouped: np.ndarray, n: int, k: int) -> _exchange.Split:
    """The partition's records of groups of two or more, split to go to the
    partition their group's number names."""
    in_groups = np.flatnonzero(grouped["size"] >= 2)
    moving = np.empty((len(in_groups), 3 + part.shape[1]), object)
    moving[:, _ID] = grouped["id"][in_groups]
    moving[:, _GROUP] = grouped["group"][in_groups]
    moving[:, _LABEL] = np.asarray(part.index[in_groups], dtype=object)
    moving[:, 3:] = part.iloc[in_groups].to_numpy(dtype=object)
    return _exchange.split(moving, grouped["group"][in_groups] % n, k)


def _count_dates(df: pd.DataFrame, column: Optional[int], day_first: bool) -> Tuple[int, Optional[str]]:
    return (0, None) if column is None else mkpd.count_dates(df.iloc[:, column], day_first)


def _prefer_dates(counts: List[Tuple[int, Optional[str]]], column: Any, day_first: bool) -> Tuple[bool, bool]:
    return (column is not None and mkpd.prefer_dates(counts, column)), day_first


def _kept_in_groups(rows: np.ndarray, offsets: List[int], part: int, dates: Tuple[bool, bool], *, rule: str,
                    keep: str, prefer: Optional[int], descending: bool, fill: bool, decisions: Optional[Tuple[bytes, str]],
                    jobs: Optional[int], n: int, k: int, names: List[Any]) -> _exchange.Split:
    """Whole groups' records (those of partition part's share of the group
    numbers): each group ranked and its kept record filled as
    matchkey.pandas.purge does it, split to go to the partition of the
    group's first row (a record the decisions took out to its own). names:
    the frame's columns, as errors name them."""
    rows = rows[np.argsort(rows[:, _ID].astype(np.int64), kind="stable")]
    ids, groups = rows[:, _ID].astype(np.int64), rows[:, _GROUP].astype(np.int64)
    fields = rows[:, 3:]
    ranked, fills, taken = mkpd.keep_in_groups(pd.DataFrame(fields, columns=names), groups, rule, keep, prefer, descending, fill,
                                               decisions, (n, part), jobs=jobs, dates=dates)
    fields[fills[:, 0], fills[:, 1]] = fields[fills[:, 2], fills[:, 1]]
    numbers, first_at = np.unique(groups, return_index=True)
    starts = mkpd._group_starts(groups[ranked])
    sizes = np.diff(np.append(starts, len(ranked)))
    kept_ids = ids[ranked[starts]]
    kept_numbers = np.asarray(offsets, np.int64)[kept_ids >> _POSITION_BITS] + (kept_ids & _POSITION_MASK) + 1
    ranks = np.arange(len(ranked)) - np.repeat(starts, sizes)
    firsts = ids[first_at][np.searchsorted(numbers, groups[ranked])]
    # Kept records sort by place: 2 * id where a record stands, 2 * id + 1 after a group's first row.
    order = np.concatenate([ranked, np.flatnonzero(taken)])
    moving = np.empty((len(order), 5 + fields.shape[1]), object)
    moving[:, _DROPPED] = np.concatenate([ranks > 0, np.zeros(np.count_nonzero(taken), bool)])
    moving[:, _PLACE] = np.concatenate([np.where(ranks > 0, firsts, 2 * firsts + 1), 2 * ids[taken]])
    moving[:, _RANK] = np.concatenate([ranks, np.zeros(np.count_nonzero(taken), np.int64)])
    moving[:, _KEPT_ROW] = np.concatenate([np.repeat(kept_numbers, sizes), np.zeros(np.count_nonzero(taken), np.int64)])
    moving[:, 4] = rows[order, _LABEL]
    moving[:, 5:] = fields[order]
    homes = np.concatenate([firsts, ids[taken]]) >> _POSITION_BITS
    return _exchange.split(moving, homes, k)


def _purged(rows: np.ndarray, part: pd.DataFrame, grouped: np.ndarray) -> Tuple[pd.DataFrame, pd.DataFrame]:
    """The partition's kept records (its own records alone in their groups,
    and the kept records of the groups that begin here in the place of their
    first rows) and its dropped ones, in the places of their groups' first rows."""
    alone = np.flatnonzero(grouped["size"] < 2)
    dropped_rows = rows[rows[:, _DROPPED].astype(bool)]
    kept_rows = rows[~rows[:, _DROPPED].astype(bool)]
    places = np.concatenate([2 * grouped["id"][alone], kept_rows[:, _PLACE].astype(np.int64)])
    kept = pd.concat([part.iloc[alone], _records(kept_rows, part)])
    kept = kept.take(np.argsort(places, kind="stable"))
    dropped_rows = dropped_rows[np.lexsort((dropped_rows[:, _RANK].astype(np.int64),
                                            dropped_rows[:, _PLACE].astype(np.int64)))]
    dropped = _records(dropped_rows, part)
    dropped["kept_row"] = dropped_rows[:, _KEPT_ROW].astype(np.int64)
    return kept, dropped


def _records(rows: np.ndarray, like: pd.DataFrame) -> pd.DataFrame:
    """Moved records as a frame of like's columns and dtypes."""
    columns = {c: pd.Series(rows[:, 5 + c], dtype=like.dtypes.iloc[c]) for c in range(like.shape[1])}
    out = pd.DataFrame(columns, index=range(len(rows)))
    out.columns = like.columns
    out.index = pd.Index(list(rows[:, 4]), dtype=like.index.dtype) if len(rows) else like.index[:0]
    return out
