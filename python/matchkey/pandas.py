"""Match keys for pandas data frames, with the batch tool's columns.

    >>> import matchkey.pandas as mkpd
    >>> keyed = mkpd.add_address_keys(df)              # key, zip_part, street_part, house_number, apt_sum
    >>> groups = mkpd.find_dupes(df, only_dupes=True)   # and group, group_size: `matchkey dupes address`
    >>> people = mkpd.find_dupes(df, "person", explain=True)  # and name_key, match_line1, ...

Columns are found by name as the batch tool finds them: the name as given,
exactly, else ignoring ASCII case, blanks, underscores and hyphens; for a
field left at its own name, also by the names exports give it ("Address 1",
"Zip Code", ...: ``matchkey.COLUMN_ALIASES``). line1 must be there for an
address (and name for a name, and for find_dupes' person, household and name
rules); a missing line2, city, state or zip keys as empty, with a warning
(``line2=None`` says there is none). Values must be str,
None, NaN or NA (read CSV with ``dtype=str``: a zip read as a number has lost
its leading zeros, and is refused). A column named like one keying adds (key,
group, ..., case aside) is refused, as the batch tool refuses it.
"""
from __future__ import annotations

import string
import warnings
from typing import Any, Dict, Optional, Tuple

import numpy as np
import pandas as pd

import matchkey
from matchkey import _core

__all__ = ["add_address_keys", "add_name_keys", "find_dupes", "dupe_columns", "ADDRESS_COLUMNS", "NAME_COLUMNS",
           "DUPE_COLUMNS"]

ADDRESS_COLUMNS = ("key", "zip_part", "street_part", "house_number", "apt_sum")
NAME_COLUMNS = ("key",)
DUPE_COLUMNS = ("group", "group_size")

_ADDRESS_FIELDS = ("line1", "line2", "city", "state", "zip")
_FIELDS = _ADDRESS_FIELDS + ("name",)
_NAMED_RULES = ("person", "household", "name")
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


def find_dupes(df: pd.DataFrame, rule: str = "address", only_dupes: bool = False, *, explain: bool = False,
               jobs: Optional[int] = None, kind: Optional[str] = None, **columns: Any) -> pd.DataFrame:
    """A new frame: df's columns, then the columns ``matchkey dupes RULE``
    adds (see dupe_columns), with its groups: rows that match under rule
    (address, person, household, street or name; see matchkey.matching) share
    a group, numbered from 1 in order of first appearance, and group_size
    counts its rows. With only_dupes, only the rows of groups of two or more;
    with explain (address, person, household), what each row was matched on.
    ``columns`` name the columns read (line1=..., name=...).

    ``kind=`` is the old name of rule: kind="address" is now the address rule,
    as ``matchkey dupes address`` is; rule="street" gives the groups of the
    address key alone, which kind="address" gave before."""
    rule = _rule_of(rule, kind)
    _refuse_taken(df, dupe_columns(rule, explain))  # before any row is keyed
    matched, values = match_rows(df, rule, explain=explain, jobs=jobs, **columns)
    groups = matchkey.group_rows(values, jobs=jobs)
    out = _with_columns(matched, {"group": pd.Series(groups.group, index=df.index),
                                  "group_size": pd.Series(groups.size, index=df.index)})
    return out[out["group_size"] >= 2] if only_dupes else out


def dupe_columns(rule: str, explain: bool = False) -> Tuple[str, ...]:
    """The columns find_dupes adds under rule, in order, as ``matchkey dupes``
    adds them: the key columns (the address key's, or for name the name
    key), name_key for person and household, with explain the match_ columns,
    then group and group_size."""
    if rule not in matchkey.RULES:
        raise ValueError(f"rule must be one of {', '.join(matchkey.RULES)}, not {rule!r}")
    added = NAME_COLUMNS if rule == "name" else ADDRESS_COLUMNS
    named = rule in ("person", "household")
    if named:
        added += ("name_key",)
    if explain:
        added += tuple("match_" + f for f in matchkey.EXPLAINED_FIELDS if f != "name" or named)
    return added + DUPE_COLUMNS


def match_rows(df: pd.DataFrame, rule: str, *, explain: bool = False, jobs: Optional[int] = None,
               **columns: Any) -> Tuple[pd.DataFrame, np.ndarray]:
    """df with the columns find_dupes adds but group and group_size, and the
    rows' match values (matchkey.match_values) to group them by."""
    unknown = sorted(set(columns) - set(_FIELDS))
    if unknown:
        raise TypeError(f"find_dupes names the columns {', '.join(_FIELDS)}, not {', '.join(unknown)}")
    reads = (_ADDRESS_FIELDS if rule != "name" else ()) + (("name",) if rule in _NAMED_RULES else ())
    found = {f: _find_column(df, columns.get(f, f), f) if f in reads else None for f in _FIELDS}
    names = tuple(str(found[f]) if found[f] is not None else f for f in _FIELDS)
    matched = matchkey.match_values(rule, *(_values(df, found[f]) for f in _FIELDS), jobs=jobs, explain=explain,
                                    names=names)
    added: Dict[str, pd.Series] = {}
    text = lambda values: pd.Series(values, index=df.index, dtype=object)
    number = lambda values: pd.Series(values, index=df.index, dtype=np.int64)
    if rule == "name":
        added["key"] = text(matched.name_keys.hex)
    else:
        keys = matched.address_keys
        added.update(key=text(keys.hex), zip_part=text(keys.zip_part), street_part=text(keys.street_part),
                     house_number=number(keys.house_number), apt_sum=number(keys.apt_sum))
    if rule in ("person", "household"):
        added["name_key"] = text(matched.name_keys.hex)
    if explain:
        for field, values in matched.explained.items():
            added["match_" + field] = number(values) if field in ("house_number", "apt_sum") else text(values)
    return _with_columns(df, added), matched.values


def add_keys(df: pd.DataFrame, kind: str, *, jobs: Optional[int] = None, **columns: Any) -> pd.DataFrame:
    """add_address_keys or add_name_keys, by kind ("address" or "name")."""
    if kind == "address":
        return add_address_keys(df, jobs=jobs, **columns)
    if kind == "name":
        return add_name_keys(df, jobs=jobs, **columns)
    raise ValueError(f"kind must be 'address' or 'name', not {kind!r}")


def _rule_of(rule: str, kind: Optional[str]) -> str:
    """The rule, from kind= where an old caller gives that."""
    if kind is not None:
        if rule != "address" and rule != kind:
            raise ValueError(f"kind is the old name of rule: give rule alone, not rule={rule!r} and kind={kind!r}")
        warnings.warn("find_dupes(kind=...) is find_dupes(rule=...) now; kind='address' is the address rule, as "
                      "`matchkey dupes address` is (rule='street' groups by the address key alone)",
                      DeprecationWarning, stacklevel=3)
        rule = kind
    if rule not in matchkey.RULES:
        raise ValueError(f"rule must be one of {', '.join(matchkey.RULES)}, not {rule!r}")
    return rule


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
