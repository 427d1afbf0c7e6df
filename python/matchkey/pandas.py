"""Match keys for pandas data frames, with the batch tool's columns.

    >>> import matchkey.pandas as mkpd
    >>> keyed = mkpd.add_address_keys(df)              # key, zip_part, street_part, house_number, apt_sum
    >>> groups = mkpd.find_dupes(df, only_dupes=True)   # and group, group_size

Columns are found by name as the batch tool finds them: the name as given,
exactly, else ignoring ASCII case, blanks, underscores and hyphens; for a
field left at its own name, also by the names exports give it ("Address 1",
"Zip Code", ...: ``matchkey.COLUMN_ALIASES``). line1 must be there; a missing
line2, city, state or zip keys as empty, with a warning (``line2=None`` says
there is none). Values must be str,
None, NaN or NA (read CSV with ``dtype=str``: a zip read as a number has lost
its leading zeros, and is refused). A column named like one keying adds (key,
group, ..., case aside) is refused, as the batch tool refuses it.
"""
from __future__ import annotations

import string
import warnings
from typing import Any, Dict, Optional

import numpy as np
import pandas as pd

import matchkey
from matchkey import _core

__all__ = ["add_address_keys", "add_name_keys", "find_dupes", "ADDRESS_COLUMNS", "NAME_COLUMNS", "DUPE_COLUMNS"]

ADDRESS_COLUMNS = ("key", "zip_part", "street_part", "house_number", "apt_sum")
NAME_COLUMNS = ("key",)
DUPE_COLUMNS = ("group", "group_size")

_ADDRESS_FIELDS = ("line1", "line2", "city", "state", "zip")
_REQUIRED_FIELDS = ("line1", "name")
_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


def add_address_keys(df: pd.DataFrame, line1: Any = "line1", line2: Any = "line2", city: Any = "city",
                     state: Any = "state", zip: Any = "zip", *, jobs: Optional[int] = None) -> pd.DataFrame:
    """A new frame: df's columns, then key (26 hexadecimal digits), zip_part,
    street_part, house_number and apt_sum, as ``matchkey address`` adds them."""
    wanted = dict(line1=line1, line2=line2, city=city, state=state, zip=zip)
    found = {field: _find_column(df, name, field) for field, name in wanted.items()}
    _refuse_taken(df, ADDRESS_COLUMNS)
    names = tuple(str(found[f]) if found[f] is not None else f for f in _ADDRESS_FIELDS)
    keys = matchkey.address_keys(*(_values(df, found[f]) for f in _ADDRESS_FIELDS), jobs=jobs, names=names)
    return _with_columns(df, {
        "key": pd.Series(keys.hex, index=df.index, dtype=object),
        "zip_part": pd.Series(keys.zip_part, index=df.index, dtype=object),
        "street_part": pd.Series(keys.street_part, index=df.index, dtype=object),
        "house_number": pd.Series(keys.house_number, index=df.index, dtype=np.int64),
        "apt_sum": pd.Series(keys.apt_sum, index=df.index, dtype=np.int64),
    })


def add_name_keys(df: pd.DataFrame, name: Any = "name", *, jobs: Optional[int] = None) -> pd.DataFrame:
    """A new frame: df's columns, then key (22 hexadecimal digits), as
    ``matchkey name`` adds it."""
    column = _find_column(df, name, "name")
    _refuse_taken(df, NAME_COLUMNS)
    keys = matchkey.name_keys(_values(df, column), jobs=jobs, column=str(column))
    return _with_columns(df, {"key": pd.Series(keys.hex, index=df.index, dtype=object)})


def find_dupes(df: pd.DataFrame, kind: str = "address", only_dupes: bool = False, *,
               jobs: Optional[int] = None, **columns: Any) -> pd.DataFrame:
    """The keyed frame (see add_address_keys, add_name_keys) with group and
    group_size, as ``matchkey dupes`` adds them: rows with the same key share
    a group, numbered from 1 in order of first appearance. With only_dupes,
    only the rows of groups of two or more. ``columns`` name the key columns
    (line1=..., or name=...)."""
    _refuse_taken(df, _added_columns(kind) + DUPE_COLUMNS)  # before any row is keyed
    keyed = add_keys(df, kind, jobs=jobs, **columns)
    codes, _ = pd.factorize(keyed["key"], sort=False)
    group = codes.astype(np.int64) + 1
    size = np.bincount(codes, minlength=1)[codes].astype(np.int64) if len(codes) else np.zeros(0, np.int64)
    out = _with_columns(keyed, {"group": pd.Series(group, index=keyed.index),
                                "group_size": pd.Series(size, index=keyed.index)})
    return out[out["group_size"] >= 2] if only_dupes else out


def add_keys(df: pd.DataFrame, kind: str, *, jobs: Optional[int] = None, **columns: Any) -> pd.DataFrame:
    """add_address_keys or add_name_keys, by kind ("address" or "name")."""
    _added_columns(kind)  # refuses another kind
    if kind == "address":
        return add_address_keys(df, jobs=jobs, **columns)
    return add_name_keys(df, jobs=jobs, **columns)


def _added_columns(kind: str) -> tuple:
    if kind == "address":
        return ADDRESS_COLUMNS
    if kind == "name":
        return NAME_COLUMNS
    raise ValueError(f"kind must be 'address' or 'name', not {kind!r}")


def _find_column(df: pd.DataFrame, name: Any, field: str) -> Any:
    """The frame's column for a field, by the batch tool's rule (see the
    module's text); None for no column: name None, or a missing optional
    field left at its own name (with a warning)."""
    if name is None:
        return None
    columns = list(df.columns)
    if isinstance(name, str):
        how, at, other = _core.find_column([str(c) for c in columns], field, None if name == field else name)
    else:
        how, at, other = ("exact", columns.index(name), -1) if name in columns else ("none", -1, -1)
    if how == "ambiguous":
        raise KeyError(f"the frame has two columns that could be {field}: {columns[at]!r} and {columns[other]!r}; "
                       f"name one with {field}=")
    if how != "none":
        return columns[at]
    if field not in _REQUIRED_FIELDS and name == field:
        warnings.warn(f"the frame has no column for {field}: it is keyed as empty (name one with {field}=, "
                      f"or give {field}=None)")
        return None
    listed = ", ".join(str(c) for c in df.columns) or "none"
    raise KeyError(f"the frame has no column {name!r} (its columns are: {listed}); name it with {field}=")


def _values(df: pd.DataFrame, column: Any) -> Any:
    if column is None:
        return None
    values = df[column]
    if isinstance(values, pd.DataFrame):
        raise ValueError(f"the frame has more than one column {column!r}")
    return values


def _refuse_taken(df: pd.DataFrame, names) -> None:
    """Refuses columns named like those keying adds, ASCII case aside, as the
    batch tool refuses them: a "KEY" beside the new "key" would be read as one."""
    taken = [str(c) for c in df.columns if str(c).translate(_ASCII_LOWER) in names]
    if taken:
        raise ValueError(f"the frame already has the column{'s' if len(taken) > 1 else ''} "
                         f"{', '.join(taken)}, named like one keying adds ({', '.join(names)}; case aside): "
                         "rename or drop it")


def _with_columns(df: pd.DataFrame, columns: Dict[str, pd.Series]) -> pd.DataFrame:
    out = df.copy(deep=False)
    for name, values in columns.items():
        out[name] = values
    return out
