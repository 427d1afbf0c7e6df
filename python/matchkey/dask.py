"""Match keys for Dask data frames, on whatever scheduler the caller runs
(threads, processes or a ``distributed`` cluster).

    >>> import dask.dataframe as dd, matchkey.dask as mkdd
    >>> ddf = dd.read_csv("list-*.csv", dtype=str, keep_default_na=False)
    >>> mkdd.find_dupes(ddf, only_dupes=True).to_csv("dupes-*.csv")

Each partition is keyed by matchkey.pandas with ``jobs`` threads (default 1:
the scheduler's workers are the parallelism). find_dupes numbers the groups
over the whole frame exactly as ``matchkey dupes`` does over the same rows in
the same order, however the frame is partitioned: the first appearance of each
key, the group numbers and the final join back to the rows run as Dask
operations, so no step holds the whole list in one place.
"""
from __future__ import annotations

from typing import Any, List, Optional

import numpy as np
import pandas as pd
from dask import delayed
import dask.dataframe as dd

from . import pandas as mkpd

__all__ = ["add_address_keys", "add_name_keys", "find_dupes"]

# A row's place in the frame: its partition number above these bits, its
# position within the partition below them.
_POSITION_BITS = 40
_PLACE = "__matchkey_place"
_INDEX = "__matchkey_index"


def add_address_keys(ddf: dd.DataFrame, line1: Any = "line1", line2: Any = "line2", city: Any = "city",
                     state: Any = "state", zip: Any = "zip", *, jobs: Optional[int] = 1) -> dd.DataFrame:
    """matchkey.pandas.add_address_keys on every partition."""
    return _add_keys(ddf, "address", jobs, dict(line1=line1, line2=line2, city=city, state=state, zip=zip))


def add_name_keys(ddf: dd.DataFrame, name: Any = "name", *, jobs: Optional[int] = 1) -> dd.DataFrame:
    """matchkey.pandas.add_name_keys on every partition."""
    return _add_keys(ddf, "name", jobs, dict(name=name))


def find_dupes(ddf: dd.DataFrame, kind: str = "address", only_dupes: bool = False, *,
               jobs: Optional[int] = 1, **columns: Any) -> dd.DataFrame:
    """The keyed frame with group and group_size, as matchkey.pandas.find_dupes
    gives them for the whole frame; same partitions, same row order."""
    keyed = _add_keys(ddf, kind, jobs, columns)
    mkpd._refuse_taken(keyed._meta, mkpd.DUPE_COLUMNS)
    n = keyed.npartitions
    place_divisions = tuple(p << _POSITION_BITS for p in range(n)) + ((n << _POSITION_BITS) - 1,)

    placed_meta = _placed(keyed._meta, 0)
    placed = keyed.map_partitions(_placed_partition, meta=placed_meta)

    # Every key's first place and its number of rows.
    firsts = placed[["key", _PLACE]].groupby("key")[_PLACE].agg(["min", "count"], split_out=n)
    firsts = firsts.reset_index().rename(columns={"min": _PLACE, "count": "group_size"})
    # Sorted by first place, partition p holds the keys first seen in
    # partition p in their order; groups are numbered on from the keys of the
    # partitions before.
    by_first = firsts.set_index(_PLACE, divisions=place_divisions)
    new_keys = [delayed(len)(part) for part in by_first.to_delayed()]
    offsets = delayed(_running_totals)(new_keys)
    groups_meta = pd.DataFrame({"key": pd.Series(dtype=object), "group": pd.Series(dtype=np.int64),
                                "group_size": pd.Series(dtype=np.int64)})
    groups = by_first.map_partitions(_number_groups, offsets, meta=groups_meta)

    joined = placed.merge(groups, on="key", how="left")
    # Back to the input's partitions and order.
    ordered = joined.set_index(_PLACE, divisions=place_divisions)
    columns_out = list(keyed.columns) + list(mkpd.DUPE_COLUMNS)
    index_name = keyed._meta.index.name
    out_meta = _restored(ordered._meta, columns_out, index_name)
    out = ordered.map_partitions(_restored, columns_out, index_name, meta=out_meta)
    if only_dupes:
        out = out[out["group_size"] >= 2]
    return out


def _add_keys(ddf: dd.DataFrame, kind: str, jobs: Optional[int], columns: dict) -> dd.DataFrame:
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"a dask DataFrame is needed, not {type(ddf).__name__}")
    # Keying the empty meta frame finds the columns, or fails, before any work.
    meta = mkpd.add_keys(ddf._meta, kind, jobs=1, **columns)
    return ddf.map_partitions(mkpd.add_keys, kind, jobs=jobs, **columns, meta=meta)


def _placed(part: pd.DataFrame, number: int) -> pd.DataFrame:
    out = part.copy(deep=False)
    out[_INDEX] = part.index
    out[_PLACE] = (np.int64(number) << _POSITION_BITS) + np.arange(len(part), dtype=np.int64)
    return out.reset_index(drop=True)


def _placed_partition(part: pd.DataFrame, partition_info=None) -> pd.DataFrame:
    return _placed(part, partition_info["number"] if partition_info else 0)


def _running_totals(counts: List[int]) -> List[int]:
    totals, total = [], 0
    for count in counts:
        totals.append(total)
        total += count
    return totals


def _number_groups(part: pd.DataFrame, offsets: List[int], partition_info=None) -> pd.DataFrame:
    number = partition_info["number"] if partition_info else 0
    first = offsets[number] + 1 if offsets else 1
    return pd.DataFrame({
        "key": part["key"].to_numpy(dtype=object),
        "group": np.arange(first, first + len(part), dtype=np.int64),
        "group_size": part["group_size"].to_numpy(dtype=np.int64),
    })


def _restored(part: pd.DataFrame, columns: List[Any], index_name: Any) -> pd.DataFrame:
    out = part.sort_index().set_index(_INDEX)
    out.index.name = index_name
    return out[columns].astype({"group": np.int64, "group_size": np.int64})
