"""Rows moved between the partitions of a Dask graph, each to the partition
its destination names, in a constant number of tasks a partition.

A direct exchange would take one task for every pair of partitions. Here the
rows go in stages, as in a butterfly network: partition numbers are written
in base k, and stage j moves each row to the partition that differs from
where it is only in digit j, the digit of its destination. Each stage is one
task a partition (a few more where k**stages exceeds the partitions), which
reads the pieces of k tasks before it. With k at most MAX_BRANCH the stages
are about log(partitions) / log(MAX_BRANCH): three for 1,000 partitions.

Rows are numpy arrays. What goes into an exchange is a split: the rows cut
into k pieces by the first digit of their destinations, each piece the pair
(rows, destinations); what comes out of it, in each partition, is the rows
whose destination it is, in the order of the partitions they came from.
"""
from __future__ import annotations

import math
from functools import partial
from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np

MAX_BRANCH = 16

Split = List[Tuple[np.ndarray, np.ndarray]]


class Plan:
    """How n partitions exchange rows: the base k, the stages, and the slots
    (k**stages; those past n only carry rows between stages)."""

    def __init__(self, n: int):
        self.n = n
        self.stages = max(1, math.ceil(math.log(n) / math.log(MAX_BRANCH))) if n > 1 else 1
        self.k = max(1, math.ceil(n ** (1 / self.stages) - 1e-9))
        while self.k ** self.stages < n:
            self.k += 1
        self.slots = self.k ** self.stages

    def digit(self, slot: int, stage: int) -> int:
        return slot // self.k ** stage % self.k


def split(rows: np.ndarray, destinations: np.ndarray, k: int, stage: int = 0) -> Split:
    """rows cut into k pieces by digit stage of their destinations, each
    piece in the order of rows."""
    digits = destinations // k ** stage % k
    order = np.argsort(digits, kind="stable")
    bounds = np.searchsorted(digits[order], np.arange(k + 1))
    rows, destinations = rows[order], destinations[order]
    return [(rows[bounds[d]:bounds[d + 1]], destinations[bounds[d]:bounds[d + 1]]) for d in range(k)]


def add_exchange(graph: Dict[Any, Any], plan: Plan, name: str, inputs: List[Any],
                 finish: Callable[..., Any], extra: Optional[List[List[Any]]] = None) -> List[Any]:
    """Adds to graph the tasks that move the rows of inputs (the keys of the n
    splits) to their destinations. Partition p's last task gives
    finish(rows, *extra[p]) (extra: keys of more inputs, one list a
    partition). Returns the keys of those last tasks, in partition order."""
    before = dict(enumerate(inputs))
    for stage in range(plan.stages):
        last = stage == plan.stages - 1
        here: Dict[int, Any] = {}
        step = plan.k ** stage
        for slot in range(plan.n if last else plan.slots):
            base = slot - plan.digit(slot, stage) * step
            sources = [before[s] for s in range(base, base + plan.k * step, step) if s in before]
            if not sources:
                continue  # a slot past the partitions that nothing reaches
            key = (f"{name}-{stage}", slot)
            piece = plan.digit(slot, stage)
            if last:
                graph[key] = (partial(_last_stage, piece=piece, finish=finish), sources,
                              *(extra[slot] if extra else ()))
            else:
                graph[key] = (partial(_stage, piece=piece, k=plan.k, stage=stage + 1), sources)
            here[slot] = key
        before = here
    return [before[p] for p in range(plan.n)]


def _gathered(sources: List[Split], piece: int) -> Tuple[np.ndarray, np.ndarray]:
    rows = [source[piece][0] for source in sources]
    destinations = [source[piece][1] for source in sources]
    return np.concatenate(rows), np.concatenate(destinations)


def _stage(sources: List[Split], piece: int, k: int, stage: int) -> Split:
    rows, destinations = _gathered(sources, piece)
    return split(rows, destinations, k, stage)


def _last_stage(sources: List[Split], *extra: Any, piece: int, finish: Callable[..., Any]) -> Any:
    rows, _ = _gathered(sources, piece)
    return finish(rows, *extra)
