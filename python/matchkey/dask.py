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
  2. the values move to the partition a hash of their core names, so that
     every row of a core is in one partition, where matchkey.find_groups
     gives each row its group's first id and size;
  3. the rows move to the partition of their group's first row, which
     numbers the groups first seen there in order, after the groups first
     seen in the partitions before (a count from each partition);
  4. the numbers move back to the rows' own partitions and order.
"""
from __future__ import annotations

from functools import partial
from typing import Any, List, Optional

import numpy as np
import pandas as pd
import dask.dataframe as dd
from dask.base import tokenize
from dask.dataframe.core import new_dd_object
from dask.highlevelgraph import HighLevelGraph

import matchkey
from . import _exchange
from . import pandas as mkpd

__all__ = ["add_address_keys", "add_name_keys", "find_dupes"]

# A row's id: its partition number above these bits, its position within the
# partition below them; the smallest id of a group is its first row's.
_POSITION_BITS = 40
_POSITION_MASK = (1 << _POSITION_BITS) - 1

# What moves: match values with ids, then ids with their group (the first
# row's id, later the group's number) and its size.
_VALUED = np.dtype([("value", matchkey.MATCH_VALUE_DTYPE), ("id", np.int64)])
_GROUPED = np.dtype([("id", np.int64), ("group", np.int64), ("size", np.int64)])
_CORE_MIX = (np.uint64(0x9E3779B97F4A7C15), np.uint64(0xBF58476D1CE4E5B9), np.uint64(29))


def add_address_keys(ddf: dd.DataFrame, line1: Any = "line1", line2: Any = "line2", city: Any = "city",
                     state: Any = "state", zip: Any = "zip", *, jobs: Optional[int] = 1) -> dd.DataFrame:
    """matchkey.pandas.add_address_keys on every partition."""
    return _add_keys(ddf, "address", jobs, dict(line1=line1, line2=line2, city=city, state=state, zip=zip))


def add_name_keys(ddf: dd.DataFrame, name: Any = "name", *, jobs: Optional[int] = 1) -> dd.DataFrame:
    """matchkey.pandas.add_name_keys on every partition."""
    return _add_keys(ddf, "name", jobs, dict(name=name))


def find_dupes(ddf: dd.DataFrame, rule: str = "address", only_dupes: bool = False, *, explain: bool = False,
               jobs: Optional[int] = 1, kind: Optional[str] = None, **columns: Any) -> dd.DataFrame:
    """The frame with the columns and groups matchkey.pandas.find_dupes gives
    for the whole frame (the same rule, only_dupes, explain, kind and column
    names); the same partitions, index and row order."""
    _refuse_other(ddf)
    rule = mkpd._rule_of(rule, kind)
    # The empty meta frame finds the columns, or fails, before any work.
    meta = mkpd.find_dupes(ddf._meta, rule, explain=explain, jobs=1, **columns)
    n = ddf.npartitions
    plan = _exchange.Plan(n)
    token = tokenize(ddf, rule, only_dupes, explain, jobs, columns)
    matched = ddf.map_partitions(_matched, rule, explain, jobs, columns,
                                 meta=_matched(ddf._meta, rule, explain, 1, columns))
    graph = {}
    name = f"matchkey-values-{token}"
    for p in range(n):
        graph[(name, p)] = (partial(_values_by_core, number=p, n=n, k=plan.k), (matched._name, p))
    by_core = _exchange.add_exchange(graph, plan, f"matchkey-by-core-{token}", [(name, p) for p in range(n)],
                                     partial(_first_rows, k=plan.k))
    by_first = _exchange.add_exchange(graph, plan, f"matchkey-by-first-{token}", by_core, _rows)
    counts, offsets, numbered = f"matchkey-count-{token}", f"matchkey-offsets-{token}", f"matchkey-number-{token}"
    for p in range(n):
        graph[(counts, p)] = (_count_first_rows, by_first[p])
    graph[(offsets, 0)] = (_running_totals, [(counts, p) for p in range(n)])
    for p in range(n):
        graph[(numbered, p)] = (partial(_numbered, number=p, k=plan.k), by_first[p], (offsets, 0))
    home = _exchange.add_exchange(graph, plan, f"matchkey-home-{token}", [(numbered, p) for p in range(n)],
                                  partial(_restored, only_dupes=only_dupes),
                                  extra=[[(matched._name, p)] for p in range(n)])
    out = f"matchkey-dupes-{token}"
    layer = dict(graph)
    # The last tasks under the names of the frame's partitions.
    for p in range(n):
        layer[(out, p)] = layer.pop(home[p])
    hlg = HighLevelGraph.from_collections(out, layer, dependencies=[matched])
    return new_dd_object(hlg, out, meta[meta["group_size"] >= 2] if only_dupes else meta, ddf.divisions)


def _refuse_other(ddf: Any) -> None:
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"a dask DataFrame is needed, not {type(ddf).__name__}")


def _add_keys(ddf: dd.DataFrame, kind: str, jobs: Optional[int], columns: dict) -> dd.DataFrame:
    _refuse_other(ddf)
    # Keying the empty meta frame finds the columns, or fails, before any work.
    meta = mkpd.add_keys(ddf._meta, kind, jobs=1, **columns)
    return ddf.map_partitions(mkpd.add_keys, kind, jobs=jobs, **columns, meta=meta)


# ---- The tasks ------------------------------------------------------------------

_VALUE_COLUMNS = ("__matchkey_core0", "__matchkey_core1", "__matchkey_place")


def _matched(part: pd.DataFrame, rule: str, explain: bool, jobs: Optional[int], columns: dict) -> pd.DataFrame:
    """The partition with the columns find_dupes adds but the groups, and its
    rows' match values in columns of their own."""
    frame, values = mkpd.match_rows(part, rule, explain=explain, jobs=jobs, **columns)
    frame = frame.copy(deep=False)
    for column, field in zip(_VALUE_COLUMNS, matchkey.MATCH_VALUE_DTYPE.names):
        frame[column] = values[field]
    return frame


def _values_by_core(part: pd.DataFrame, number: int, n: int, k: int) -> _exchange.Split:
    """The partition's values and ids, split to go to the partition their
    core's hash names."""
    rows = np.empty(len(part), _VALUED)
    for column, field in zip(_VALUE_COLUMNS, matchkey.MATCH_VALUE_DTYPE.names):
        rows["value"][field] = part[column].to_numpy(dtype=np.uint64)
    rows["id"] = (number << _POSITION_BITS) + np.arange(len(part), dtype=np.int64)
    mix, more, shift = _CORE_MIX
    h = rows["value"]["core0"] ^ (rows["value"]["core1"] * mix)
    h = (h ^ (h >> shift)) * more
    return _exchange.split(rows, (h % np.uint64(n)).astype(np.int64), k)


def _first_rows(rows: np.ndarray, k: int) -> _exchange.Split:
    """Rows that hold every row of their cores: each one's group as its first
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


def _restored(rows: np.ndarray, part: pd.DataFrame, only_dupes: bool) -> pd.DataFrame:
    """The partition's own frame with its rows' groups, in its order."""
    rows = rows[np.argsort(rows["id"], kind="stable")]
    if len(rows) != len(part) or not np.array_equal(rows["id"] & _POSITION_MASK, np.arange(len(part))):
        raise RuntimeError(f"find_dupes: {len(rows)} grouped rows came back for a partition of {len(part)}")
    out = part.drop(columns=list(_VALUE_COLUMNS))
    out["group"] = rows["group"]
    out["group_size"] = rows["size"]
    return out[out["group_size"] >= 2] if only_dupes else out
