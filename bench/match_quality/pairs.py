"""Pairwise figures of a grouping against labels, and samples of its errors.

A pair is two records of one group. Precision is the share of the pairs found
that are true (both records have the same label), recall the share of the
true pairs that are found, F1 their harmonic mean; records alone in their
group make no pairs. A record without a label (None) is left out: it is no
one thing of the kind labelled (a record for a couple, under person).
"""
import collections


def pairs(n):
    return n * (n - 1) // 2


def score(found, truth):
    """(precision, recall, F1, pairs found, true pairs) of found groups (one a
    record) against truth labels (one a record, None for unlabelled)."""
    kept = [(f, t) for f, t in zip(found, truth) if t is not None]
    both = collections.Counter(kept)
    true_found = sum(pairs(n) for n in both.values())
    found_pairs = sum(pairs(n) for n in collections.Counter(f for f, _ in kept).values())
    true_pairs = sum(pairs(n) for n in collections.Counter(t for _, t in kept).values())
    precision = true_found / found_pairs if found_pairs else 1.0
    recall = true_found / true_pairs if true_pairs else 1.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return precision, recall, f1, found_pairs, true_pairs


def _sample(rnd, by, other, n):
    """Up to n pairs of records (indexes) that share a value of `by` and
    differ in `other`, drawn in proportion to how many such pairs each value
    of `by` holds: so the kinds of error that cost most pairs show most."""
    members = collections.defaultdict(list)
    for i, (b, o) in enumerate(zip(by, other)):
        members[b].append(i)
    weighted = []
    for b, rows in members.items():
        counts = collections.Counter(other[i] for i in rows)
        wrong = pairs(len(rows)) - sum(pairs(c) for c in counts.values())
        if wrong:
            weighted.append((b, wrong))
    out, seen = [], set()
    for _ in range(n * 4):
        if not weighted or len(out) == n:
            break
        b = rnd.choices([w[0] for w in weighted], [w[1] for w in weighted])[0]
        rows = members[b]
        first = rnd.choice(rows)
        second = rnd.choice([i for i in rows if other[i] != other[first]])
        pair = tuple(sorted((first, second)))
        if pair not in seen:
            seen.add(pair)
            out.append(pair)
    return out


def error_samples(rnd, found, truth, n):
    """(false pairs, missed pairs): up to n of each, as pairs of record indexes.
    False pairs are found together but labelled apart, missed pairs labelled
    together but found apart."""
    kept = [i for i, t in enumerate(truth) if t is not None]
    f = [found[i] for i in kept]
    t = [truth[i] for i in kept]
    false = [(kept[a], kept[b]) for a, b in _sample(rnd, f, t, n)]
    missed = [(kept[a], kept[b]) for a, b in _sample(rnd, t, f, n)]
    return false, missed


def recall_by_variation(found, truth, variations):
    """{kind: (true pairs, found)} over the true pairs where either record was
    written with that variation kind ("(none)" where neither was); variations
    holds a set of kinds a record."""
    members = collections.defaultdict(list)
    for i, t in enumerate(truth):
        if t is not None:
            members[t].append(i)
    out = collections.defaultdict(lambda: [0, 0])
    for rows in members.values():
        for x in range(len(rows)):
            for y in range(x + 1, len(rows)):
                a, b = rows[x], rows[y]
                hit = found[a] == found[b]
                for kind in (variations[a] | variations[b]) or {"(none)"}:
                    out[kind][0] += 1
                    out[kind][1] += hit
    return {k: tuple(v) for k, v in out.items()}


def false_by_difference(found, truth, parts, most_labels=200):
    """{what differs: false pairs}: the false pairs of found, by the true
    components (parts: a dict a record) that differ between their two
    labels. A group of more than most_labels labels is counted whole, as
    "a group of more than N labels"."""
    members = collections.defaultdict(list)
    for i, (f, t) in enumerate(zip(found, truth)):
        if t is not None:
            members[f].append(i)
    out = collections.Counter()
    for rows in members.values():
        counts = collections.Counter(truth[i] for i in rows)
        if len(counts) < 2:
            continue
        if len(counts) > most_labels:
            out["a group of more than %d labels" % most_labels] += pairs(len(rows)) - sum(
                pairs(c) for c in counts.values())
            continue
        first = {}
        for i in rows:
            first.setdefault(truth[i], i)
        labels = sorted(counts)
        for x in range(len(labels)):
            for y in range(x + 1, len(labels)):
                pa, pb = parts[first[labels[x]]], parts[first[labels[y]]]
                differ = sorted(k for k in set(pa) | set(pb) if pa.get(k) != pb.get(k))
                out["+".join(differ) or "nothing (labels alike)"] += counts[labels[x]] * counts[labels[y]]
    return dict(out)
