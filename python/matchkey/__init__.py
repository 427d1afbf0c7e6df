"""Match keys for mailing-list records: an address key and a name key.

The keys are byte for byte those of the batch tool ``matchkey`` for the same
UTF-8 text. Text is keyed in code page 437 (a character it lacks counts as
"?") and cut to what addrkey's form takes, in characters (``FIELD_CAPACITIES``;
a name to 255). None, NaN and pandas' NA key as empty text.

    >>> matchkey.address_key("123 Main St.", zip="12345").hex
    '05313233343520202020202000'
    >>> matchkey.address_keys(df.line1, df.line2, df.city, df.state, df.zip).hex

Matching (``matchkey.matching``, needs numpy): match values of records under a
rule (address, person, household, street, name) and their groups, as
``matchkey dupes`` finds them.

    >>> values = matchkey.match_values("address", df.line1, df.line2, df.city, df.state, df.zip)
    >>> matchkey.group_rows(values).group
    >>> matchkey.score_rows(values).group                # as `matchkey dupes RULE --score`
    >>> matchkey.match_weight("person", a, b)            # two records' weight (a, b: dicts of fields)

``matchkey.pandas`` and ``matchkey.dask`` add the key columns and the groups
to data frames.
"""
from __future__ import annotations

import builtins
import operator
from collections.abc import Mapping, Sequence, Set
from typing import Any, Iterable, NamedTuple, Optional, Tuple

from . import _core

__all__ = ["AddressKey", "NameKey", "AddressKeys", "NameKeys",
           "address_key", "name_key", "address_keys", "name_keys",
           "match_values", "group_rows", "find_groups", "score_rows", "match_weights", "match_weight",
           "MatchValues", "RULES", "SCORED_RULES", "MATCH_VALUE_DTYPE"]
_MATCHING = ("RULES", "SCORED_RULES", "MATCH_VALUE_DTYPE", "EXPLAINED_FIELDS", "MatchValues", "RowGroups",
             "FoundGroups", "ScoredGroups", "PairWeights", "match_values", "group_rows", "find_groups", "score_rows",
             "match_weights", "match_weight")

__version__ = _core.VERSION  # the project's, as `matchkey --version` gives it
ADDRESS_KEY_BYTES = _core.ADDRESS_KEY_BYTES
NAME_KEY_BYTES = _core.NAME_KEY_BYTES
FIELD_CAPACITIES = dict(_core.FIELD_CAPACITIES)  # line1, line2, city, state, zip, name
# The header names of exports that the batch tool and matchkey.pandas take
# for each field, ASCII case, blanks, underscores and hyphens aside.
COLUMN_ALIASES = dict(_core.COLUMN_ALIASES)
MAX_JOBS = 1024  # as the batch tool's --jobs


class AddressKey(NamedTuple):
    """The address key of one record and the parts it was built from."""
    key: bytes         # 13 bytes
    hex: str           # the key as 26 lowercase hexadecimal digits
    zip_part: str      # the zip when all digits, else four blanks
    street_part: str   # "BOX", "RR" or the street code
    house_number: int
    apt_sum: int


class NameKey(NamedTuple):
    """The name key of one record."""
    key: bytes  # 11 bytes
    hex: str    # the key as 22 lowercase hexadecimal digits


class _KeyColumns(Sequence):
    """Keys of a column of records. Each part (``.hex``, ``.zip_part``, ...) is
    built as a new list when read, so a caller pays only for the parts it
    uses; ``keys[i]`` is the result of row i."""
    __slots__ = ("_columns",)
    _row_type: type

    def __init_subclass__(cls, row_type: type, **kwargs):
        super().__init_subclass__(**kwargs)
        cls._row_type = row_type
        # One property per field of the row type, in the extension's order.
        for field, name in enumerate(row_type._fields):
            setattr(cls, name, property(lambda self, field=field: self._columns.column(field),
                                        doc=f"{name} of every row, as a new list"))

    def __init__(self, columns):
        self._columns = columns

    def __len__(self) -> int:
        return len(self._columns)

    def __getitem__(self, row):
        if isinstance(row, slice):
            return [self[i] for i in range(*row.indices(len(self)))]
        row = operator.index(row)
        if row < 0:
            row += len(self)
        if not 0 <= row < len(self):
            raise IndexError("row out of range")
        return self._row_type._make(self._columns.row(row))

    def __repr__(self) -> str:
        return f"<{type(self).__name__} of {len(self)} rows: {', '.join(self._row_type._fields)}>"


class AddressKeys(_KeyColumns, row_type=AddressKey):
    """Address keys of a column of records, in row order: key, hex, zip_part,
    street_part, house_number and apt_sum, as in AddressKey."""
    __slots__ = ()


class NameKeys(_KeyColumns, row_type=NameKey):
    """Name keys of a column of names, in row order: key and hex."""
    __slots__ = ()


def address_key(line1: Optional[str], line2: Optional[str] = "", city: Optional[str] = "",
                state: Optional[str] = "", zip: Optional[str] = "") -> AddressKey:
    """The address key of one record."""
    return AddressKey._make(_core.address_key(line1, line2, city, state, zip))


def name_key(name: Optional[str]) -> NameKey:
    """The name key of one name."""
    return NameKey._make(_core.name_key(name))


def address_keys(line1: Iterable[Any], line2: Optional[Iterable[Any]] = None,
                 city: Optional[Iterable[Any]] = None, state: Optional[Iterable[Any]] = None,
                 zip: Optional[Iterable[Any]] = None, *, jobs: Optional[int] = None,
                 names: Tuple[str, ...] = ("line1", "line2", "city", "state", "zip")) -> AddressKeys:
    """Address keys of whole columns (lists, tuples, pandas Series, ...).

    A column left as None keys as empty text; the others must have as many
    rows as line1. Rows are paired by position: pandas Series with different
    indexes are refused. The keys are computed without the GIL on ``jobs``
    threads (default: every core) and come back in row order (see
    AddressKeys). ``names`` name the columns in error messages.
    """
    fields = (line1, line2, city, state, zip)
    _check_names(names, "names")
    if len(names) != len(fields):
        raise ValueError(f"names must name the {len(fields)} columns line1, line2, city, state and zip")
    _refuse_other_indexes(fields, names)
    columns = [_as_column(c, n) for c, n in builtins.zip(fields, names)]
    return AddressKeys(_core.address_keys(*columns, tuple(names), _jobs(jobs)))


_NAME_PARTS = ("first", "middle", "last", "suffix")


def name_keys(names: Optional[Iterable[Any]] = None, *, first: Optional[Iterable[Any]] = None,
              middle: Optional[Iterable[Any]] = None, last: Optional[Iterable[Any]] = None,
              suffix: Optional[Iterable[Any]] = None, jobs: Optional[int] = None, column: str = "name",
              part_columns: Tuple[str, ...] = _NAME_PARTS) -> NameKeys:
    """Name keys of a whole column of full names, or of the columns of the
    names' parts (first and last, and middle and suffix where a list has
    them), as address_keys computes them. A name from its parts is keyed as
    ``matchkey name --first ... --last ...`` keys it: the parts not empty,
    in that order, with a blank between. ``column`` and ``part_columns``
    name the columns in error messages."""
    _check_names((column,), "column")
    _check_names(part_columns, "part_columns")
    if len(part_columns) != len(_NAME_PARTS):
        raise ValueError(f"part_columns must name the {len(_NAME_PARTS)} columns {', '.join(_NAME_PARTS)}")
    columns = _name_columns(names, (first, middle, last, suffix), "name_keys")
    fields = (column,) + tuple(part_columns)
    _refuse_other_indexes(columns, fields)
    return NameKeys(_core.name_keys(*(_as_column(c, n) for c, n in builtins.zip(columns, fields)), fields,
                                    _jobs(jobs)))


def _name_columns(name: Any, parts: Tuple[Any, ...], what: str) -> Tuple[Any, ...]:
    """A name's columns (name, first, middle, last, suffix): the full name's
    or its parts', never both; first or last when parts are given."""
    first, middle, last, suffix = parts
    if name is not None and any(p is not None for p in parts):
        raise TypeError(f"{what}: give the name as one column (name) or as its parts (first, middle, last, "
                        "suffix), not both")
    if first is None and last is None and (middle is not None or suffix is not None):
        raise TypeError(f"{what}: middle and suffix are parts of a name given by first or last: give those too")
    if name is None and first is None and last is None and what == "name_keys":
        raise TypeError("name_keys: give the column of names, or first or last")
    return (name,) + tuple(parts)


def _as_column(values: Any, name: str) -> Any:
    """values as a list or tuple the extension reads; None stays None."""
    if values is None or isinstance(values, (list, tuple)):
        return values
    if isinstance(values, (str, bytes)):
        raise TypeError(f"column {name}: a sequence of values is needed, not one {type(values).__name__}")
    # A set or a mapping has no rows in an order the keys could come back in
    # (and iterating a mapping gives its keys); a frame or a 2-D array is
    # several columns, and iterating a frame gives its column names.
    if isinstance(values, (Set, Mapping)) or getattr(values, "ndim", 1) != 1:
        shape = f" of {values.ndim} dimensions" if hasattr(values, "ndim") else ""
        raise TypeError(f"column {name}: one column of values in row order is needed, not "
                        f"{type(values).__name__}{shape}")
    tolist = getattr(values, "tolist", None)
    if tolist is not None:
        return tolist()
    try:
        return list(values)
    except TypeError:
        raise TypeError(f"column {name}: a sequence of values is needed, not {type(values).__name__}") from None


def _refuse_other_indexes(fields: Tuple[Any, ...], names: Tuple[str, ...]) -> None:
    """Rows are paired by position; Series (anything with an index) must
    agree on their index, or a row's fields would come from different labels."""
    first = None
    for values, name in builtins.zip(fields, names):
        index = getattr(values, "index", None) if hasattr(values, "to_numpy") else None
        if index is None:
            continue
        if first is None:
            first = (name, index)
        elif index is not first[1] and not index.equals(first[1]):
            raise ValueError(f"columns {first[0]} and {name} have different indexes, and rows are paired by "
                             f"position: take both from one frame, align them first "
                             f"({name}.reindex({first[0]}.index)), or pass lists to pair them by position")


def _check_names(names: Tuple[Any, ...], argument: str) -> None:
    """The names of columns in error messages must be str."""
    if not isinstance(names, (tuple, list)):
        raise TypeError(f"{argument} must be a tuple of str, not {type(names).__name__}")
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"{argument}: a column is named by a str, not {type(name).__name__}")


def _jobs(jobs: Optional[int]) -> int:
    """jobs as the extension takes it: 0 for every core. Any integer type
    (numpy's too) but bool."""
    if jobs is None:
        return 0
    if isinstance(jobs, bool):
        raise TypeError("jobs must be an int, not bool")
    try:
        jobs = operator.index(jobs)
    except TypeError:
        raise TypeError(f"jobs must be an int, not {type(jobs).__name__}") from None
    if not 1 <= jobs <= MAX_JOBS:
        raise ValueError(f"jobs must be from 1 to {MAX_JOBS}, not {jobs}")
    return jobs


def __getattr__(name: str) -> Any:
    """The matching names, from matchkey.matching when first asked for: keys
    need no numpy, matching does."""
    if name in _MATCHING:
        from . import matching
        return getattr(matching, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
