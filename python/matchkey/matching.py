"""Matching: which records are the same under a match rule, as the batch tool's
``matchkey dupes RULE`` decides it. Needs numpy.

    >>> values = matchkey.match_values("address", line1, line2, city, state, zip)
    >>> groups = matchkey.group_rows(values)           # group (from 1), size
    >>> found = matchkey.find_groups(values, ids)      # first (an id), size

The rules:

  address    the address's components agree (house number, street with
             a typing error allowed, type, directions, unit, zip; without
             a zip the city and state); one missing on one side joins the
             one group it agrees with, never two
  person     address, and the name's parts agree (nicknames, initials)
  household  address, and the surnames agree
  street     the address key alone (every house of a street in a zip)
  name       the name's parts alone

A name is one column of full names, or the columns of its parts:

    >>> values = matchkey.match_values("person", line1, zip=zip, first=first, last=last)

A match value is a record's block (only records of one block are compared)
and its fields (what the comparison reads); the grouping compares the
fields of a block's records, so a value alone does not say whom a record
matches. Values are computed without the GIL on ``jobs``
threads (default: every core), as address_keys computes keys, and so are the
groups; Ctrl-C stops either within about a tenth of a second.
"""
from __future__ import annotations

import builtins
import math
import numbers
import os
from collections.abc import Mapping
from typing import Any, Iterable, Iterator, NamedTuple, Optional, Tuple

import numpy as np

from . import (AddressKeys, NameKeys, _NAME_PARTS, _as_column, _check_names, _core, _jobs, _name_columns,
               _refuse_other_indexes)

__all__ = ["RULES", "SCORED_RULES", "MATCH_VALUE_DTYPE", "EXPLAINED_FIELDS", "MatchValues", "RowGroups",
           "FoundGroups", "ScoredGroups", "PairWeights", "match_values", "group_rows", "find_groups", "score_rows",
           "match_weights", "match_weight"]

RULES = ("address", "person", "household", "street", "name")
SCORED_RULES = ("address", "person", "household", "name")  # the street rule is the key alone
_NAMED_RULES = ("person", "household", "name")
_EXPLAINED_RULES = ("address", "person", "household")

# A record's match value as the extension keeps it: its block in two words,
# its fields in the rest, MATCH_VALUE_WORDS words in all. Equal values are
# equal words.
MATCH_VALUE_WORDS = _core.MATCH_VALUE_WORDS
MATCH_VALUE_DTYPE = np.dtype([("block", np.uint64, (2,)), ("fields", np.uint64, (MATCH_VALUE_WORDS - 2,))])

# What explain shows of each record, as the batch tool's --explain columns
# match_address ... match_generation show it: the address's components, and
# for household the surname, for person the name's parts. A rule shows
# those of explained_fields(rule), in this order.
EXPLAINED_FIELDS = tuple(c[len("match_"):] for c in _core.explain_columns("person"))

_FIELDS = ("line1", "line2", "city", "state", "zip", "name")
_ALL_FIELDS = _FIELDS + _NAME_PARTS


class Explanation(Mapping):
    """What each record was matched on, by field (see EXPLAINED_FIELDS): each
    a new list over every row when read."""
    __slots__ = ("_columns", "_fields")

    def __init__(self, columns, rule: str):
        self._columns = columns
        self._fields = explained_fields(rule)

    def __getitem__(self, field: str) -> list:
        if field not in self._fields:
            raise KeyError(field)
        return self._columns.explained_column(self._fields.index(field))

    def __iter__(self) -> Iterator[str]:
        return iter(self._fields)

    def __len__(self) -> int:
        return len(self._fields)


def explained_fields(rule: str) -> Tuple[str, ...]:
    """The fields of EXPLAINED_FIELDS that explain shows under rule."""
    return tuple(c[len("match_"):] for c in _core.explain_columns(rule))


class MatchValues:
    """The match values of a column of records under a rule, in row order.

    ``values``: a read-only numpy array of MATCH_VALUE_DTYPE, one a row.
    ``address_keys``: the address keys of the records' own fields (rules that
    read an address), as address_keys gives them; ``name_keys`` likewise
    (rules that read a name); None where the rule reads none.
    ``explained``: with explain, what each record was matched on."""
    __slots__ = ("rule", "_columns")

    def __init__(self, rule: str, columns):
        self.rule = rule
        self._columns = columns

    def __len__(self) -> int:
        return len(self._columns)

    @property
    def values(self) -> np.ndarray:
        words = np.asarray(memoryview(self._columns))  # rows x MATCH_VALUE_WORDS, keeping the columns alive
        return words.view(MATCH_VALUE_DTYPE).reshape(len(self))

    @property
    def address_keys(self) -> Optional[AddressKeys]:
        columns = self._columns.addresses
        return None if columns is None else AddressKeys(columns)

    @property
    def name_keys(self) -> Optional[NameKeys]:
        columns = self._columns.names
        return None if columns is None else NameKeys(columns)

    @property
    def explained(self) -> Optional[Explanation]:
        return Explanation(self._columns, self.rule) if self._columns.explained else None

    def __repr__(self) -> str:
        return f"<MatchValues of {len(self)} rows under the rule {self.rule}>"


class RowGroups(NamedTuple):
    """Each row's group, numbered from 1 in order of first rows, and its size."""
    group: np.ndarray  # int64
    size: np.ndarray   # int64


class FoundGroups(NamedTuple):
    """Each row's group as the id of its first row (the smallest id), and its size."""
    first: np.ndarray  # the ids' dtype
    size: np.ndarray   # int64


def match_values(rule: str, line1: Optional[Iterable[Any]] = None, line2: Optional[Iterable[Any]] = None,
                 city: Optional[Iterable[Any]] = None, state: Optional[Iterable[Any]] = None,
                 zip: Optional[Iterable[Any]] = None, name: Optional[Iterable[Any]] = None, *,
                 first: Optional[Iterable[Any]] = None, middle: Optional[Iterable[Any]] = None,
                 last: Optional[Iterable[Any]] = None, suffix: Optional[Iterable[Any]] = None,
                 jobs: Optional[int] = None, explain: bool = False,
                 names: Tuple[str, ...] = _FIELDS) -> MatchValues:
    """The match values of whole columns under rule (see RULES).

    address, person, household and street read line1 (needed) and line2,
    city, state and zip; person, household and name read the name: its
    column (name), or the columns of its parts as exports give them (first
    and last, and middle and suffix where there are such columns), which the
    matching reads as ``matchkey dupes --first ... --last ...`` reads them.
    Columns the rule does not read are not read. Columns are as address_keys
    takes them (None keys as empty text; rows paired by position). With
    explain (address, person and household), ``explained`` tells what each
    record was matched on. ``names`` name the six columns in error messages
    (line1 to name), or the ten (and first, middle, last, suffix).
    """
    if rule not in RULES:
        raise ValueError(f"rule must be one of {', '.join(RULES)}, not {rule!r}")
    _check_names(names, "names")
    if len(names) not in (len(_FIELDS), len(_ALL_FIELDS)):
        raise ValueError(f"names must name the {len(_FIELDS)} columns {', '.join(_FIELDS)}, or those and "
                         f"{', '.join(_NAME_PARTS)}")
    names = tuple(names) + _ALL_FIELDS[len(names):]
    if explain and rule not in _EXPLAINED_RULES:
        raise ValueError("explain shows the components a match compares: it goes with the rules address, "
                         f"person and household, not {rule}")
    reads_address, reads_name = rule != "name", rule in _NAMED_RULES
    name_columns = _name_columns(name, (first, middle, last, suffix), "match_values") if reads_name else (None,) * 5
    fields = tuple(values if reads_address else None for values in (line1, line2, city, state, zip)) + name_columns
    if reads_address and fields[0] is None:
        raise TypeError(f"the rule {rule} reads the column line1: give it")
    if reads_name and all(fields[_ALL_FIELDS.index(f)] is None for f in ("name", "first", "last")):
        raise TypeError(f"the rule {rule} reads the column name (or the columns of its parts, first and last): "
                        "give it")
    _refuse_other_indexes(fields, names)
    columns = [_as_column(c, n) for c, n in builtins.zip(fields, names)]
    return MatchValues(rule, _core.match_values(rule, *columns, names, _jobs(jobs), bool(explain)))


def group_rows(values: Any, *, jobs: Optional[int] = None) -> RowGroups:
    """The groups of rows given in order (MatchValues, or an array of
    MATCH_VALUE_DTYPE), numbered from 1 by first row as ``matchkey dupes``
    numbers them."""
    words = _value_words(values)
    groups = np.empty((len(words), 2), np.uint64)
    _core.group_values(words, None, groups, True, _jobs(jobs))
    return RowGroups(groups[:, 0].astype(np.int64), groups[:, 1].astype(np.int64))


def find_groups(values: Any, ids: Any, *, jobs: Optional[int] = None) -> FoundGroups:
    """The groups of rows in any order that carry their own ids (integers
    from 0, all different): each row's group as the id of its first row, and
    its size. For a part of a list that holds every row of each of its
    blocks (the rows the rule compares), these are the whole list's groups."""
    words = _value_words(values)
    ids = np.asarray(ids)
    if ids.ndim != 1 or len(ids) != len(words) or not (ids.dtype.kind in "iu" or len(ids) == 0):
        raise ValueError(f"ids must be one integer a row ({len(words)} of them)")
    if ids.dtype.kind == "i" and len(ids) and ids.min() < 0:
        raise ValueError("ids must not be negative")
    groups = np.empty((len(words), 2), np.uint64)
    _core.group_values(words, np.ascontiguousarray(ids, dtype=np.uint64), groups, False, _jobs(jobs))
    first_dtype = ids.dtype if ids.dtype.kind in "iu" else np.dtype(np.int64)
    return FoundGroups(groups[:, 0].astype(first_dtype), groups[:, 1].astype(np.int64))


def _block_parts(values: Any, parts: int) -> np.ndarray:
    """The part (0 to parts - 1) of each row's block, as int64: rows split by
    it keep every row of a block in one part, as find_groups needs."""
    words = _value_words(values)
    into = np.empty(len(words), np.uint64)
    _core.block_parts(words, parts, into)
    return into.astype(np.int64)


def _value_words(values: Any) -> np.ndarray:
    """values as rows x MATCH_VALUE_WORDS uint64, contiguous."""
    if isinstance(values, MatchValues):
        values = values.values
    array = np.asarray(values)
    if array.ndim == 1 and array.dtype == MATCH_VALUE_DTYPE:
        return np.ascontiguousarray(array).view(np.uint64).reshape(len(array), MATCH_VALUE_WORDS)
    if array.ndim == 2 and array.shape[1] == MATCH_VALUE_WORDS and array.dtype == np.uint64:
        return np.ascontiguousarray(array)
    raise TypeError("values must be MatchValues or an array of matchkey.MATCH_VALUE_DTYPE, "
                    f"not {type(values).__name__} of {array.dtype}")


# ---- The match score ------------------------------------------------------------

class ScoredGroups(NamedTuple):
    """Each row's group under the match score, numbered from 1 in order of
    first rows (or with number=False its first row, from 0), and its size;
    the model that decided, as a model file's text; with weights, each row's
    weight against its group's first row (NaN for a first row) and its
    strongest doubtful pair (the other row, from 0, -1 for none, and the
    pair's weight, NaN for none); the report ``--stats`` prints."""
    group: np.ndarray            # int64
    size: np.ndarray             # int64
    model: str
    weight: Optional[np.ndarray]            # float64
    doubtful_row: Optional[np.ndarray]      # int64
    doubtful_weight: Optional[np.ndarray]   # float64
    report: str


class PairWeights(NamedTuple):
    """The weight of each pair of records, and whether it matches: the exact
    rule makes the two one, or they reach the model's threshold and nothing
    strongly disagrees."""
    weight: np.ndarray  # float64
    match: np.ndarray   # bool


def score_rows(values: Any, rule: Optional[str] = None, *, threshold: Optional[float] = None,
               review_band: Optional[float] = None, model: Any = None, save_model: Any = None,
               weights: bool = False, number: bool = True, jobs: Optional[int] = None) -> ScoredGroups:
    """The groups of rows given in order (MatchValues, or an array of
    MATCH_VALUE_DTYPE with rule) as ``matchkey dupes RULE --score`` groups
    them: candidate pairs weighed field by field, those weighing threshold
    or more joined where nothing strongly disagrees (docs/matching.md).

    model: the path of a model file (``--model``) to score with; without
    one the model is estimated from the rows (typical chances for fewer
    than 200). threshold and review_band, given, take the place of the
    model's. save_model: a path the model used is written to
    (``--save-model``). Every row's value is held at once; the pairs are
    weighed without the GIL on jobs threads (default: every core), with
    the same groups for any, and Ctrl-C takes effect once they are done."""
    rule = _scored_rule(values.rule if isinstance(values, MatchValues) and rule is None else rule)
    if model is not None and save_model is not None and _same_path(model, save_model):
        raise ValueError("model and save_model name one file: the model read would be written over")
    model_text, model_name = read_model(model)
    return scored_rows(_value_words(values), rule, threshold=threshold, review_band=review_band,
                       model_text=model_text, model_name=model_name, save_model=save_model, weights=weights,
                       number=number, jobs=jobs)


def scored_rows(words: np.ndarray, rule: str, *, threshold: Optional[float], review_band: Optional[float],
                model_text: Optional[bytes], model_name: str, save_model: Any, weights: bool, number: bool,
                jobs: Optional[int]) -> ScoredGroups:
    """score_rows of value words, with a model file's text already read."""
    threshold, review_band = _weight(threshold, "threshold"), _weight(review_band, "review_band")
    groups = np.empty((len(words), 2), np.uint64)
    text, row_weights, doubtful, report = _core.score_values(rule, words, groups, model_text, model_name, threshold,
                                                             review_band, bool(number), bool(weights), _jobs(jobs))
    if save_model is not None:
        write_model(save_model, text)
    weight = doubtful_row = doubtful_weight = None
    if weights:
        weight = np.asarray(row_weights, np.float64)
        weight[_first_rows(groups[:, 0], number)] = np.nan
        doubtful_row = np.full(len(words), -1, np.int64)
        doubtful_weight = np.full(len(words), np.nan)
        for a, b, w in doubtful:  # strongest first: each row keeps its first
            for row, other in ((a, b), (b, a)):
                if doubtful_row[row] < 0:
                    doubtful_row[row], doubtful_weight[row] = other, w
    return ScoredGroups(groups[:, 0].astype(np.int64), groups[:, 1].astype(np.int64), text, weight, doubtful_row,
                        doubtful_weight, report)


def match_weights(a: Any, b: Any, *, rule: Optional[str] = None, model: Any = None) -> PairWeights:
    """The weight of each pair of records a[i] and b[i] (MatchValues of one
    rule, or arrays of MATCH_VALUE_DTYPE with rule), as the match score
    weighs a candidate pair, under the model in the file model (default:
    the rule's typical chances and thresholds, those of a list too small to
    estimate). For pairs a join has found by a blocking key of its own: the
    weights are those ``matchkey dupes --score --explain`` gives (the value
    frequencies of lists of 1,000 rows or more aside)."""
    if rule is None:
        rules = {v.rule for v in (a, b) if isinstance(v, MatchValues)}
        if len(rules) > 1:
            raise ValueError(f"a and b are match values of different rules: {', '.join(sorted(rules))}")
        rule = rules.pop() if rules else None
    rule = _scored_rule(rule)
    a_words, b_words = _value_words(a), _value_words(b)
    if len(a_words) != len(b_words):
        raise ValueError(f"a and b must have as many rows ({len(a_words)} and {len(b_words)})")
    model_text, model_name = read_model(model)
    weights = np.empty(len(a_words), np.float64)
    matches = np.empty(len(a_words), np.uint64)
    _core.pair_weights(rule, a_words, b_words, model_text, model_name, weights.view(np.uint64), matches)
    return PairWeights(weights, matches.astype(bool))


def match_weight(rule: str, a: Mapping, b: Mapping, *, model: Any = None) -> float:
    """The weight of two records under rule (see match_weights), each a
    mapping of its fields: line1, line2, city, state, zip, and name (or
    first, middle, last, suffix) for the rules that read a name.

        >>> matchkey.match_weight("person", dict(name="Andrew Matthews", line1="15 Oxley St", zip="31530"),
        ...                       dict(name="Andsew Matthas", line1="15 Oxley St", zip="31350"))
    """
    rule = _scored_rule(rule)
    values = []
    for record, which in ((a, "a"), (b, "b")):
        if not isinstance(record, Mapping):
            raise TypeError(f"{which} must be a mapping of a record's fields, not {type(record).__name__}")
        unknown = sorted(set(map(str, record)) - set(_ALL_FIELDS))
        if unknown:
            raise ValueError(f"{which}: a record's fields are {', '.join(_ALL_FIELDS)}, not {', '.join(unknown)}")
        columns = {f: [record[f]] for f in _ALL_FIELDS if f in record}
        if rule != "name":
            columns.setdefault("line1", [None])
        if rule in _NAMED_RULES and not any(f in columns for f in ("name", "first", "last")):
            columns["name"] = [None]
        values.append(match_values(rule, **columns, jobs=1))
    return float(match_weights(values[0], values[1], model=model).weight[0])


def read_model(model: Any, rule: Optional[str] = None) -> Tuple[Optional[bytes], str]:
    """A model file's bytes and its path as errors name it (None for none);
    with rule, checked to be a model for it (ValueError)."""
    if model is None:
        return None, ""
    path = os.fspath(model)
    with open(path, "rb") as f:
        text, name = f.read(), os.fsdecode(path)
    if rule is not None:
        _core.check_model(rule, text, name)
    return text, name


def write_model(path: Any, text: str) -> None:
    with open(os.fspath(path), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def _same_path(a: Any, b: Any) -> bool:
    a, b = os.fspath(a), os.fspath(b)
    if a == b:
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def _first_rows(groups: np.ndarray, number: bool) -> np.ndarray:
    """Whether each row is its group's first."""
    if not number:
        return groups == np.arange(len(groups), dtype=groups.dtype)
    seen = np.zeros(len(groups), bool)
    seen[np.unique(groups, return_index=True)[1]] = True
    return seen


def _scored_rule(rule: Optional[str]) -> str:
    if rule is None:
        raise TypeError("give the rule the values were made under (rule=...)")
    if rule not in SCORED_RULES:
        raise ValueError("the match score weighs the components a match compares: it goes with "
                         f"{', '.join(SCORED_RULES)}, not {rule!r}")
    return rule


def _weight(value: Any, name: str) -> Optional[float]:
    """A threshold or review band: a finite number (the band not negative), or None."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, not {value}")
    if name == "review_band" and value < 0:
        raise ValueError(f"review_band must be 0 or more, not {value}")
    return value
