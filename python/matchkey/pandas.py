"""Match keys for pandas data frames, with the batch tool's columns.

    >>> import matchkey.pandas as mkpd
    >>> keyed = mkpd.add_address_keys(df)              # key, zip_part, street_part, house_number, apt_sum
    >>> groups = mkpd.find_dupes(df, only_dupes=True)   # and group, group_size: `matchkey dupes address`
    >>> people = mkpd.find_dupes(df, "person", explain=True)  # and name_key, match_address, ...

Columns are found by name as the batch tool finds them: the name as given,
exactly, else ignoring ASCII case, blanks, underscores and hyphens; for a
field left at its own name, also by the names exports give it ("Address 1",
"Zip Code", ...: ``matchkey.COLUMN_ALIASES``). line1 must be there for an
address (and name for a name, and for find_dupes' person, household and name
rules); a missing line2, city, state or zip keys as empty, with a warning
(``line2=None`` says there is none). A name is read from the columns of its
parts where the frame has a first or last name column ("First Name",
"Surname", ...; or first=, last= name them), with its middle name and suffix
columns where it has them ("Middle Initial", "Suffix"), as the batch tool
reads them; ``name=`` naming a column reads that full name instead. Values must be str,
None, NaN or NA (read CSV with ``dtype=str``: a zip read as a number has lost
its leading zeros, and is refused). A column named like one keying adds (key,
group, ..., case aside) is refused, as the batch tool refuses it.
"""
from __future__ import annotations

import contextlib
import os
import re
import string
import warnings
from typing import Any, Dict, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

import matchkey
from matchkey import _core
from matchkey import matching as _matching

__all__ = ["add_address_keys", "add_name_keys", "find_dupes", "dupe_columns", "link", "link_columns", "purge",
           "match_weights", "ADDRESS_COLUMNS", "NAME_COLUMNS", "DUPE_COLUMNS", "SCORE_COLUMNS", "LINK_COLUMNS",
           "PURGE_COLUMNS", "KEEP_RULES"]

LINK_COLUMNS = ("ref_row", "ref_matches")
LINK_ROWS = ("all", "matched", "unmatched")
PURGE_COLUMNS = ("kept_row",)
KEEP_RULES = ("first", "last", "complete")
ADDRESS_COLUMNS = ("key", "zip_part", "street_part", "house_number", "apt_sum")
NAME_COLUMNS = ("key",)
DUPE_COLUMNS = ("group", "group_size")
SCORE_COLUMNS = ("match_weight", "match_doubtful_row", "match_doubtful_weight")

_ADDRESS_FIELDS = ("line1", "line2", "city", "state", "zip")
_FIELDS = _matching._FIELDS
_NAME_PARTS = matchkey._NAME_PARTS
_ALL_FIELDS = _matching._ALL_FIELDS
_NAMED_RULES = ("person", "household", "name")
_REQUIRED_FIELDS = ("line1", "name")
_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


def add_address_keys(df: pd.DataFrame, line1: Any = "line1", line2: Any = "line2", city: Any = "city",
                     state: Any = "state", zip: Any = "zip", *, jobs: Optional[int] = None) -> pd.DataFrame:
    """A new frame: df's columns, then key (26 hexadecimal digits), zip_part,
    street_part, house_number and apt_sum, as ``matchkey address`` adds them."""
    _refuse_other(df)
    wanted = dict(line1=line1, line2=line2, city=city, state=state, zip=zip)
    found = {field: _find_column(df, name, field) for field, name in wanted.items()}
    _warn_second_line(df, found, line2)
    _refuse_taken(df, ADDRESS_COLUMNS)
    names = tuple(str(found[f]) if found[f] is not None else f for f in _ADDRESS_FIELDS)
    with _labelled_rows(df):
        keys = matchkey.address_keys(*(_values(df, found[f]) for f in _ADDRESS_FIELDS), jobs=jobs, names=names)
    return _with_columns(df, {
        "key": pd.Series(keys.hex, index=df.index, dtype=object),
        "zip_part": pd.Series(keys.zip_part, index=df.index, dtype=object),
        "street_part": pd.Series(keys.street_part, index=df.index, dtype=object),
        "house_number": pd.Series(keys.house_number, index=df.index, dtype=np.int64),
        "apt_sum": pd.Series(keys.apt_sum, index=df.index, dtype=np.int64),
    })


def add_name_keys(df: pd.DataFrame, name: Any = "name", *, jobs: Optional[int] = None,
                  **columns: Any) -> pd.DataFrame:
    """A new frame: df's columns, then key (22 hexadecimal digits), as
    ``matchkey name`` adds it: of the full name, or of the name's parts
    (first=, middle=, last=, suffix= name their columns; see the module's
    text). name= naming another column than "name" reads that full name."""
    _refuse_other(df)
    _refuse_unknown(columns, _NAME_PARTS)
    found = _name_columns(df, {**({} if isinstance(name, str) and name == "name" else {"name": name}), **columns})
    _refuse_taken(df, NAME_COLUMNS)
    names = {f: str(found[f]) if found.get(f) is not None else f for f in ("name",) + _NAME_PARTS}
    with _labelled_rows(df):
        keys = matchkey.name_keys(_values(df, found.get("name")),
                                  **{f: _values(df, found.get(f)) for f in _NAME_PARTS}, jobs=jobs,
                                  column=names["name"], part_columns=tuple(names[f] for f in _NAME_PARTS))
    return _with_columns(df, {"key": pd.Series(keys.hex, index=df.index, dtype=object)})


def find_dupes(df: pd.DataFrame, rule: str = "address", only_dupes: bool = False, *, explain: bool = False,
               jobs: Optional[int] = None, kind: Optional[str] = None, score: bool = False,
               threshold: Optional[float] = None, review_band: Optional[float] = None, model: Any = None,
               save_model: Any = None, **columns: Any) -> pd.DataFrame:
    """A new frame: df's columns, then the columns ``matchkey dupes RULE``
    adds (see dupe_columns), with its groups: rows that match under rule
    (address, person, household, street or name; see matchkey.matching) share
    a group, numbered from 1 in order of first appearance, and group_size
    counts its rows. With only_dupes, only the rows of groups of two or more;
    with explain (address, person, household), what each row was matched on.
    ``columns`` name the columns read (line1=..., name=..., or for a name
    in parts first=..., middle=..., last=..., suffix=...).

    With score (address, person, household, name), the groups are those of
    ``matchkey dupes RULE --score``: threshold, review_band, model (the path
    of a model file to score with) and save_model (a path to write the
    model used to) as its --threshold, --review-band, --model and
    --save-model, any of which implies score; with explain, after the
    groups, match_weight (against the group's first row; NaN for a first
    row), match_doubtful_row (the row, counted from 1, of the row's
    strongest doubtful pair; NA for none) and match_doubtful_weight.

    ``kind=`` is the old name of rule: kind="address" is now the address rule,
    as ``matchkey dupes address`` is; rule="street" gives the groups of the
    address key alone, which kind="address" gave before."""
    _refuse_other(df)
    rule = _rule_of(rule, kind)
    scoring = score_settings(rule, score, threshold, review_band, model, save_model)
    _refuse_taken(df, dupe_columns(rule, explain, scoring is not None))  # before any row is keyed
    matched, values = match_rows(df, rule, explain=explain, jobs=jobs, **columns)
    if scoring is None:
        groups = matchkey.group_rows(values, jobs=jobs)
        return _dupe_rows(matched, groups.group, groups.size, None, only_dupes)
    scored = _matching.scored_rows(_matching._value_words(values), rule, weights=explain, number=True, jobs=jobs,
                                   **scoring)
    return _dupe_rows(matched, scored.group, scored.size, scored if explain else None, only_dupes)


def _dupe_rows(matched: pd.DataFrame, group: np.ndarray, size: np.ndarray, scored: Any,
               only_dupes: bool) -> pd.DataFrame:
    """matched with group and group_size, and with scored (ScoredGroups with
    weights, or None) the score's columns."""
    index = matched.index
    added = {"group": pd.Series(group, index=index), "group_size": pd.Series(size, index=index)}
    if scored is not None:
        found = scored.doubtful_row >= 0
        added.update(match_weight=pd.Series(scored.weight, index=index),
                     match_doubtful_row=pd.Series(pd.array(np.where(found, scored.doubtful_row + 1, 0),
                                                           dtype="Int64"), index=index).mask(~found),
                     match_doubtful_weight=pd.Series(scored.doubtful_weight, index=index))
    out = _with_columns(matched, added)
    return out[out["group_size"] >= 2] if only_dupes else out


def score_settings(rule: str, score: bool, threshold: Any, review_band: Any, model: Any,
                   save_model: Any) -> Optional[Dict[str, Any]]:
    """The score's settings as matchkey.matching.scored_rows takes them (the
    model file read), or None where the rows are grouped by the exact rule;
    checked before any row is keyed. Any of them implies score, as the
    batch tool's flags imply --score."""
    if not (score or threshold is not None or review_band is not None or model is not None
            or save_model is not None):
        return None
    _matching._scored_rule(rule)
    _matching._weight(threshold, "threshold")
    _matching._weight(review_band, "review_band")
    if model is not None and save_model is not None and _matching._same_path(model, save_model):
        raise ValueError("model and save_model name one file: the model read would be written over")
    text, name = _matching.read_model(model, rule)
    return dict(threshold=threshold, review_band=review_band, model_text=text, model_name=name, save_model=save_model)


def dupe_columns(rule: str, explain: bool = False, score: bool = False) -> Tuple[str, ...]:
    """The columns find_dupes adds under rule, in order, as ``matchkey dupes``
    adds them: the key columns (the address key's, or for name the name
    key), name_key for person and household, with explain the match_ columns,
    then group and group_size, and with explain and score SCORE_COLUMNS."""
    if rule not in matchkey.RULES:
        raise ValueError(f"rule must be one of {', '.join(matchkey.RULES)}, not {rule!r}")
    added = NAME_COLUMNS if rule == "name" else ADDRESS_COLUMNS
    named = rule in ("person", "household")
    if named:
        added += ("name_key",)
    if explain:
        added += tuple("match_" + f for f in _matching.explained_fields(rule))
    return added + DUPE_COLUMNS + (SCORE_COLUMNS if explain and score else ())


def match_rows(df: pd.DataFrame, rule: str, *, explain: bool = False, jobs: Optional[int] = None,
               **columns: Any) -> Tuple[pd.DataFrame, np.ndarray]:
    """df with the columns find_dupes adds but group and group_size, and the
    rows' match values (matchkey.match_values) to group them by."""
    matched = _match(df, rule, explain, jobs, columns)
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
    added.update(_explained(df, matched))
    return _with_columns(df, added), matched.values


def match_weights(left: pd.DataFrame, right: pd.DataFrame, rule: str = "person", *, model: Any = None,
                  jobs: Optional[int] = None, **columns: Any) -> pd.DataFrame:
    """The match score's weight of each pair of rows, left's row i with
    right's row i (paired by position: the two sides of a join blocked by a
    key of one's own), and whether it matches, as matchkey.match_weights
    gives them: a frame of match_weight and match (left's index). ``columns``
    name the columns read, in both frames; model: a model file's path
    (default: the rule's typical model).

        >>> pairs = a.merge(b, on="zip", suffixes=("", "_b"))   # a and b: the same columns
        >>> other = pairs[[c if c == "zip" else c + "_b" for c in a.columns]].set_axis(a.columns, axis=1)
        >>> mkpd.match_weights(pairs[a.columns], other, "person")
    """
    _refuse_other(left, "left")
    _refuse_other(right, "right")
    _matching._scored_rule(rule)
    if len(left) != len(right):
        raise ValueError(f"left and right must have as many rows ({len(left)} and {len(right)}): rows are paired by "
                         "position")
    weights = _matching.match_weights(_match(left, rule, False, jobs, columns),
                                      _match(right, rule, False, jobs, columns), model=model)
    return pd.DataFrame({"match_weight": weights.weight, "match": weights.match}, index=left.index)


def _match(df: pd.DataFrame, rule: str, explain: bool, jobs: Optional[int], columns: Dict[str, Any]):
    """The rows' matchkey.MatchValues under rule, from the columns named."""
    _refuse_unknown(columns, _ALL_FIELDS)
    found: Dict[str, Any] = dict.fromkeys(_ALL_FIELDS)
    if rule != "name":
        found.update({f: _find_column(df, columns.get(f, f), f) for f in _ADDRESS_FIELDS})
        _warn_second_line(df, found, columns.get("line2", "line2"))
    if rule in _NAMED_RULES:
        found.update(_name_columns(df, columns))
    names = tuple(str(found[f]) if found[f] is not None else f for f in _ALL_FIELDS)
    with _labelled_rows(df):
        return matchkey.match_values(rule, *(_values(df, found[f]) for f in _FIELDS),
                                     **{f: _values(df, found[f]) for f in _NAME_PARTS}, jobs=jobs, explain=explain,
                                     names=names)


def _refuse_unknown(columns: Dict[str, Any], fields: Tuple[str, ...]) -> None:
    unknown = sorted(set(columns) - set(fields))
    if unknown:
        raise TypeError(f"matchkey.pandas names the columns {', '.join(fields)}, not {', '.join(unknown)}")


def _name_columns(df: pd.DataFrame, columns: Dict[str, Any]) -> Dict[str, Any]:
    """The frame's columns of a name, as the batch tool chooses them: those
    of its parts (first, middle, last, suffix) where a first or last name
    column is named or found, unless name= names a column; else the full
    name's."""
    name = columns.get("name", "name")
    parts = False
    if "name" not in columns or name is None:
        header = [str(c) for c in df.columns]
        parts = any(columns[f] is not None if f in columns else _core.find_column(header, f, None)[0] != "none"
                    for f in ("first", "last"))
    if not parts:
        return {"name": _find_column(df, name, "name")}
    found = {f: _find_column(df, columns.get(f, f), f) for f in _NAME_PARTS}
    if "name" not in columns:
        how, at, _ = _core.find_column(header, "name", None)
        if how != "none":
            # A full name read before the parts' columns were: say where the name comes from now.
            read = " and ".join(repr(found[f]) for f in ("first", "last") if found[f] is not None)
            warnings.warn(f"the name is read from {read}, not from the full name in {df.columns[at]!r}: give "
                          f"name={df.columns[at]!r} to read that instead")
    return found


def _explained(df: pd.DataFrame, matched) -> Dict[str, pd.Series]:
    """The match_ columns of explain (none without it)."""
    if matched.explained is None:
        return {}
    return {"match_" + field: pd.Series(values, index=df.index, dtype=object)
            for field, values in matched.explained.items()}


def link(df: pd.DataFrame, reference: pd.DataFrame, rule: str = "address", rows: str = "all", *,
         explain: bool = False, jobs: Optional[int] = None, score: bool = False, threshold: Optional[float] = None,
         review_band: Optional[float] = None, model: Any = None, save_model: Any = None,
         **columns: Any) -> pd.DataFrame:
    """A new frame: df's rows matched against the rows of reference under
    rule, as ``matchkey link RULE --reference``: each with ref_row, the number
    of the first reference row it matches (counted from 1 in reference's
    order, as the batch tool counts the reference's records; NA for none),
    and ref_matches, how many it matches. A row matches the reference rows of
    its group when reference's rows and then df's are grouped together as
    find_dupes groups them (so a row without a zip matches nothing where
    either frame has its street address in two zips). rows="matched" gives
    only the rows that match, "unmatched" only the others, as they came,
    without the two columns (a suppression). With explain (address, person,
    household), the match_ columns come first. ``columns`` name the columns
    read, in both frames. With score (and threshold, review_band, model,
    save_model, as find_dupes takes them), the groups are the match score's
    over reference's rows and then df's, as ``matchkey link RULE --score``
    makes them: ``model=`` the house file's saved model scores a new list as
    the house file was scored."""
    rule = _rule_of(rule, None)
    if rows not in LINK_ROWS:
        raise ValueError(f"rows must be one of {', '.join(LINK_ROWS)}, not {rows!r}")
    _refuse_other(df)
    _refuse_other(reference, "reference")
    scoring = score_settings(rule, score, threshold, review_band, model, save_model)
    _refuse_taken(df, link_columns(rule, explain, rows))
    reference_values = _match(reference, rule, False, jobs, columns).values
    matched = _match(df, rule, explain, jobs, columns)
    ref_row, ref_matches = link_values(reference_values, matched.values, jobs, scoring, rule)
    found = ref_matches > 0
    out = _with_columns(df, _explained(df, matched))
    if rows != "unmatched":
        out = _with_columns(out, {
            "ref_row": pd.Series(pd.array(np.where(found, ref_row, 0), dtype="Int64"), index=df.index).mask(~found),
            "ref_matches": pd.Series(ref_matches, index=df.index)})
    return out if rows == "all" else out[found] if rows == "matched" else out[~found]


def link_columns(rule: str, explain: bool = False, rows: str = "all") -> Tuple[str, ...]:
    """The columns link adds under rule, in order: with explain the match_
    columns, then ref_row and ref_matches (not with rows="unmatched")."""
    added = tuple(c for c in dupe_columns(rule, explain) if c.startswith("match_"))
    return added + (LINK_COLUMNS if rows != "unmatched" else ())


def link_values(reference: np.ndarray, values: np.ndarray, jobs: Optional[int] = None,
                scoring: Optional[Dict[str, Any]] = None, rule: Optional[str] = None) -> Tuple[np.ndarray, np.ndarray]:
    """For rows of match values matched against a reference's: each one's
    first reference row's number (from 1; 0 for none) and the count of
    reference rows it matches, the two grouped together, the reference
    first (by the match score under rule, with scoring: score_settings)."""
    both = np.concatenate([reference, values])
    if scoring is None:
        first = matchkey.find_groups(both, np.arange(len(both), dtype=np.int64), jobs=jobs).first
    else:
        first = _matching.scored_rows(_matching._value_words(both), rule, weights=False, number=False, jobs=jobs, **scoring).group
    first, matches = reference_matches(first, np.arange(len(both)) < len(reference))
    return first + 1, matches


def reference_matches(first: np.ndarray, is_reference: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """For rows grouped by the id of their group's first row (find_groups),
    some of them a reference's, whose ids come before all others: for the
    others, in order, the first reference row's id in their group (-1 for
    none) and how many reference rows the group holds. A group that holds a
    reference row begins with one."""
    firsts, counts = np.unique(first[is_reference], return_counts=True)
    own = first[~is_reference]
    if len(firsts) == 0:
        return np.full(len(own), -1, np.int64), np.zeros(len(own), np.int64)
    at = np.minimum(np.searchsorted(firsts, own), len(firsts) - 1)
    hit = firsts[at] == own
    return np.where(hit, own, -1).astype(np.int64), np.where(hit, counts[at], 0).astype(np.int64)


def purge(df: pd.DataFrame, rule: str = "address", keep: str = "first", *, prefer: Any = None,
          descending: bool = False, fill: bool = False, decisions: Any = None, jobs: Optional[int] = None,
          date_order: str = "mdy", score: bool = False, threshold: Optional[float] = None,
          review_band: Optional[float] = None, model: Any = None, save_model: Any = None,
          **columns: Any) -> Tuple[pd.DataFrame, pd.DataFrame]:
    """One record of each group of rows that match under rule, as ``matchkey
    purge RULE``: (kept, dropped), two new frames of df's columns.

    The record kept is the first of its group (keep="first"), the last
    ("last"), the one with the most fields not empty ("complete"), or the one
    with the smallest value of the column prefer (the largest with
    descending): numbers by their value, then other text byte by byte, then
    empty values; with descending the largest number first, and text still
    after every number. A column whose values that are not empty are all
    dates (YYYY-MM-DD, or M/D/YYYY; D/M/YYYY with date_order="dmy"; a time
    after them or not) is ranked by date, as ``--prefer`` ranks it; where
    some are and others not, a warning names the first that is no date.
    Ties keep df's order. kept holds every row that is
    alone in its group, where it stands, and each group's kept record in the
    place of the group's first row; with fill, its empty fields (None, NaN,
    NA, "") filled from the other records of its group, the first in rank
    order that has one. dropped holds the others, each group's in rank order
    in the place of its first row, with kept_row: the number (from 1, in df's
    order) of the row kept in their place. Values that are not str are
    ranked as their str(). decisions: the path of a review's decisions
    (``matchkey review``) about these rows, honoured as ``--decisions``
    honours them: the record a review chose is kept, one it took out stands
    alone; decisions that do not fit the rows raise ValueError. ``columns``
    name the columns matched on. With score (and threshold, review_band,
    model, save_model, as find_dupes takes them), the groups are the match
    score's, as ``matchkey purge RULE --score`` makes them."""
    _refuse_other(df)
    rule = _rule_of(rule, None)
    scoring = score_settings(rule, score, threshold, review_band, model, save_model)
    prefer_column = _keep_rule(df, keep, prefer, descending)
    day_first = _day_first(date_order)
    _refuse_taken(df, PURGE_COLUMNS)
    decided = read_decisions(decisions)
    dates = prefer_column is not None and prefer_dates(
        [count_dates(df.iloc[:, prefer_column], day_first)], df.columns[prefer_column])
    values = _match(df, rule, False, jobs, columns).values
    groups = matchkey.group_rows(values, jobs=jobs) if scoring is None else \
        _matching.scored_rows(_matching._value_words(values), rule, weights=False, number=True, jobs=jobs, **scoring)
    in_groups = np.flatnonzero(groups.size >= 2)
    ranked, fills, taken = keep_in_groups(df.iloc[in_groups], groups.group[in_groups], rule, keep, prefer_column,
                                          descending, fill, decided, jobs=jobs, dates=(dates, day_first))
    ranked = in_groups[ranked]
    starts = _group_starts(groups.group[ranked])
    kept_rows = ranked[starts]
    # Records alone where they stand; each group's kept record in the place of its first row, after it.
    alone = np.flatnonzero(groups.size < 2)
    first_rows = np.unique(groups.group, return_index=True)[1]
    places = np.concatenate([2 * alone, 2 * in_groups[taken], 2 * first_rows[groups.group[kept_rows] - 1] + 1])
    order = np.concatenate([alone, in_groups[taken], kept_rows])[np.argsort(places, kind="stable")]
    kept = df.take(order).copy()
    _fill(kept, df, order, in_groups, fills)
    dropped = df.take(np.delete(ranked, starts)).copy()
    dropped["kept_row"] = np.repeat(kept_rows + 1, np.diff(np.append(starts, len(ranked))) - 1)
    return kept, dropped


def _day_first(date_order: str) -> bool:
    if date_order not in ("mdy", "dmy"):
        raise ValueError(f"date_order must be mdy or dmy, not {date_order!r}")
    return date_order == "dmy"


def count_dates(values: pd.Series, day_first: bool) -> Tuple[int, Optional[str]]:
    """Of a column's values: how many are dates, and the first that is
    neither empty nor a date (None for none)."""
    return _core.count_dates(_texts(values), day_first)


def prefer_dates(counts: Sequence[Tuple[int, Optional[str]]], column: Any) -> bool:
    """Whether prefer's column ranks as dates, from count_dates of its parts
    in order: at least one date and nothing else but empty values. Where
    there are dates and other values too, says so once."""
    dates = sum(c[0] for c in counts)
    other = next((c[1] for c in counts if c[1] is not None), None)
    if dates > 0 and other is not None:
        warnings.warn(f"prefer {str(column)!r}: {other!r} is no date, so the column's values are ranked as numbers "
                      f"and text, not as dates (dates are YYYY-MM-DD, or M/D/YYYY; D/M/YYYY with date_order='dmy')")
    return dates > 0 and other is None


def read_decisions(decisions: Any) -> Optional[Tuple[bytes, str]]:
    """A review's decisions file's text and path (None for none)."""
    if decisions is None:
        return None
    path = os.fspath(decisions)
    with open(path, "rb") as f:
        return f.read(), str(path)


def keep_in_groups(rows: pd.DataFrame, groups: np.ndarray, rule: str, keep: str, prefer: Optional[int],
                   descending: bool, fill: bool, decisions: Optional[Tuple[bytes, str]] = None,
                   share: Tuple[int, int] = (1, 0), *, jobs: Optional[int] = None,
                   dates: Tuple[bool, bool] = (False, False)) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """For the rows of groups of two or more (in df's order, with their group
    numbers), as positions among them: those that stay in their groups by
    group and rank, each group's record to keep first; with fill, the fields
    filled (kept, column, source) a row; and whether each row was taken out
    of its group by the decisions (of the groups whose numbers leave
    remainder share[1] divided by share[0]). dates: whether prefer's column
    ranks as dates (prefer_dates), and whether they are D/M/YYYY."""
    taken = np.zeros(len(rows), bool)
    chosen = None
    if decisions is not None:
        verdicts = np.empty(len(rows), np.uint64)
        _core.decide_records(decisions[0], decisions[1], rule, np.ascontiguousarray(groups, dtype=np.uint64),
                             _all_texts(rows), [str(c) for c in rows.columns], share[0], share[1], verdicts)
        taken, chosen = verdicts == 2, verdicts == 1
    stay = np.flatnonzero(~taken)
    if len(stay) < len(rows):
        rows, groups, chosen = rows.iloc[stay], groups[stay], chosen[stay]
    ranked, fills = rank_groups(rows, groups, keep, prefer, descending, fill, chosen, jobs=jobs, dates=dates)
    fills[:, 0], fills[:, 2] = stay[fills[:, 0]], stay[fills[:, 2]]
    return stay[ranked], fills, taken


def rank_groups(rows: pd.DataFrame, groups: np.ndarray, keep: str, prefer: Optional[int], descending: bool,
                fill: bool, chosen: Optional[np.ndarray] = None, *, jobs: Optional[int] = None,
                dates: Tuple[bool, bool] = (False, False)) -> Tuple[np.ndarray, np.ndarray]:
    """The rows of groups (in df's order; their group numbers or ids) by
    group and rank, as positions among them, each group's record to keep
    first, and with fill the fields filled: (kept position, column, source
    position) a row. chosen: rows ranked first (a review's choice). Ranks
    on jobs threads without the GIL (default: every core)."""
    reads = fill or keep == "complete" or prefer is not None
    texts = _all_texts(rows) if reads else []
    names = [str(c) for c in rows.columns] if reads else []
    ranked = np.empty(len(rows), np.uint64)
    fills = _core.keep_records(np.ascontiguousarray(groups, dtype=np.uint64),
                               None if chosen is None else np.ascontiguousarray(chosen, dtype=np.uint64),
                               texts, names, keep, -1 if prefer is None else prefer, bool(descending), bool(fill),
                               ranked, matchkey._jobs(jobs), prefer_dates=bool(dates[0]), day_first=bool(dates[1]))
    return ranked.astype(np.int64), np.array(fills, dtype=np.int64).reshape(len(fills), 3)


def _keep_rule(df: pd.DataFrame, keep: str, prefer: Any, descending: bool) -> Optional[int]:
    """Checks purge's rule; the position of the column prefer names (ASCII
    case aside, as the batch tool finds it), or None."""
    if keep not in KEEP_RULES:
        raise ValueError(f"keep must be one of {', '.join(KEEP_RULES)}, not {keep!r}")
    if prefer is None:
        if descending:
            raise ValueError("descending goes with prefer: it orders the preferred column's values")
        return None
    if keep != "first":
        raise ValueError(f"keep={keep!r} and prefer exclude each other: prefer ranks the records itself")
    # The column of that very name, else the one of that name in another case.
    for at, column in enumerate(df.columns):
        if column == prefer:
            return at
    wanted = str(prefer).translate(_ASCII_LOWER)
    folded = [at for at, column in enumerate(df.columns) if str(column).translate(_ASCII_LOWER) == wanted]
    if len(folded) > 1:
        raise KeyError(f"prefer={prefer!r} could be the column {df.columns[folded[0]]!r} or "
                       f"{df.columns[folded[1]]!r}: give it as the frame names it")
    if folded:
        return folded[0]
    listed = ", ".join(str(c) for c in df.columns) or "none"
    raise KeyError(f"the frame has no column {prefer!r} for prefer (its columns are: {listed})")


def _all_texts(rows: pd.DataFrame) -> list:
    return [_texts(rows.iloc[:, c]) for c in range(rows.shape[1])]


def _texts(values: pd.Series) -> list:
    """A column's values as text the keying layer ranks and fills by: str as
    it is, a missing value as None, anything else as its str()."""
    missing = values.isna().to_numpy()
    return [None if m else v if isinstance(v, str) else str(v) for v, m in zip(values.tolist(), missing)]


def _group_starts(groups: np.ndarray) -> np.ndarray:
    """Where each group begins in rows ordered by group."""
    return np.flatnonzero(np.diff(groups, prepend=-1) != 0) if len(groups) else np.zeros(0, np.int64)


def _fill(kept: pd.DataFrame, df: pd.DataFrame, order: np.ndarray, in_groups: np.ndarray, fills: np.ndarray) -> None:
    """Fills kept (df's rows `order`) from df: fills are (kept, column,
    source) as positions among df's rows in_groups."""
    if len(fills) == 0:
        return
    at = np.empty(len(df), np.int64)
    at[order] = np.arange(len(order))
    for column in np.unique(fills[:, 1]):
        these = fills[fills[:, 1] == column]
        kept.iloc[at[in_groups[these[:, 0]]], column] = df.iloc[in_groups[these[:, 2]], column].to_numpy()


def add_keys(df: pd.DataFrame, kind: str, *, jobs: Optional[int] = None, **columns: Any) -> pd.DataFrame:
    """add_address_keys or add_name_keys, by kind ("address" or "name")."""
    if kind == "address":
        return add_address_keys(df, jobs=jobs, **columns)
    if kind == "name":
        return add_name_keys(df, jobs=jobs, **columns)
    raise ValueError(f"kind must be 'address' or 'name', not {kind!r}")


def _refuse_other(df: Any, what: str = "df") -> None:
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"{what} must be a pandas DataFrame, not {type(df).__name__}")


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


def _warn_second_line(df: pd.DataFrame, found: Dict[str, Any], line2: Any) -> None:
    """Where line2 has no column by its names, a column that looks like the
    second line all the same is said, as the batch tool says it."""
    if line2 != "line2" or found.get("line2") is not None or found.get("line1") is None:
        return
    columns = list(df.columns)
    used = [columns.index(found[f]) for f in ("city", "state", "zip", "name") if found.get(f) is not None]
    likely = _core.likely_second_line([str(c) for c in columns], columns.index(found["line1"]), used)
    if likely >= 0:
        warnings.warn(f"line2 is not keyed from {columns[likely]!r}, which looks like the second line of "
                      f"{found['line1']!r}: give line2={columns[likely]!r} if it holds apartments or suites")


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
        # A middle name or suffix that is not there is no loss worth a warning.
        if field not in ("middle", "suffix"):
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


@contextlib.contextmanager
def _labelled_rows(df: pd.DataFrame):
    """A refused value's error names its row by position (from 0); where the
    frame's index is not those positions (a filtered or re-indexed frame),
    a note on the error gives the row's index label too."""
    try:
        yield
    except (TypeError, ValueError) as error:
        row = re.search(r", row (\d+): ", str(error))
        positions = isinstance(df.index, pd.RangeIndex) and df.index.start == 0 and df.index.step == 1
        if row is not None and not positions and hasattr(error, "add_note") and int(row[1]) < len(df):
            error.add_note(f"row {row[1]} is the frame's row with the index label {df.index[int(row[1])]!r}")
        raise


def _refuse_taken(df: pd.DataFrame, names) -> None:
    """Refuses columns named like those keying adds, ASCII case aside, as the
    batch tool refuses them: a "KEY" beside the new "key" would be read as one."""
    taken = [str(c) for c in df.columns if str(c).translate(_ASCII_LOWER) in names]
    if taken:
        several = len(taken) > 1
        raise ValueError(f"the frame already has the column{'s' if several else ''} "
                         f"{', '.join(taken)}, named like one keying adds ({', '.join(names)}; case aside): "
                         f"rename or drop {'them' if several else 'it'}")


def _with_columns(df: pd.DataFrame, columns: Dict[str, pd.Series]) -> pd.DataFrame:
    out = df.copy(deep=False)
    for name, values in columns.items():
        out[name] = values
    return out
