#!/usr/bin/python3
"""Times matchkey.dask.find_dupes, link and purge on a distributed
LocalCluster as the partitions grow, against a yardstick measured in the same run: the frame
keyed (matchkey.dask.add_address_keys) and shuffled on its key with Dask's
own hash-partitioned shuffle (ddf.shuffle("key", shuffle="tasks")).

    /usr/bin/python3 bench/dask_bench.py [BUILD_DIR] [ROWS] [PARTITIONS ...]

Defaults: build, 200,000 rows, 10 100 1000 partitions. The list is
bench/match_quality/make_labeled_list.py's mixed shape (repeats with missing
zips, spellings, units). Installs the python component of BUILD_DIR into a
temporary prefix, which the workers import too. For each partitioning it
prints the tasks of each graph before anything runs, and the best wall time
of ROUNDS interleaved rounds of persisting each on the cluster (the results
stay on the workers); find_dupes, link (against the list's first third
as the reference) and purge are checked against matchkey.pandas on the
whole list first.
"""
import io
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import time

from installed_package import install_package

ROUNDS = 3
WORKERS = 4

HERE = os.path.dirname(os.path.abspath(__file__))


def generated_list(rows):
    import pandas as pd
    text = subprocess.run([sys.executable, os.path.join(HERE, "match_quality", "make_labeled_list.py"),
                           "--rows", str(rows), "--shape", "mixed"], check=True, capture_output=True).stdout
    df = pd.read_csv(io.BytesIO(text), dtype=str, keep_default_na=False)
    return df[["name", "line1", "line2", "city", "state", "zip"]]


def persisted_seconds(client, collection):
    from distributed import wait
    start = time.perf_counter()
    persisted = client.persist(collection)
    wait(persisted)
    seconds = time.perf_counter() - start
    del persisted
    return seconds


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    partitionings = [int(p) for p in sys.argv[3:]] or [10, 100, 1000]
    directory = tempfile.mkdtemp(prefix="matchkey-bench-")
    try:
        install_package(build_dir, os.path.join(directory, "prefix"), "dask_bench")
        run(rows, partitionings)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def run(rows, partitionings):
    import dask.dataframe as dd
    import distributed
    import pandas as pd
    import matchkey.dask as mkdd
    import matchkey.pandas as mkpd

    df = generated_list(rows)
    reference = df[:len(df) // 3]
    expected = mkpd.find_dupes(df)
    expected_link = mkpd.link(df, reference)
    expected_kept, expected_dropped = mkpd.purge(df, fill=True)
    with distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        print(f"{len(df):,} rows ({expected['group'].max():,} groups), LocalCluster of {WORKERS} worker processes "
              f"of 1 thread, best of {ROUNDS} interleaved rounds, {sys.executable}")
        print(f"{'partitions':>10} {'case':24} {'tasks':>8} {'a partition':>11} {'wall s':>8} {'x shuffle':>9}")
        for partitions in partitionings:
            ddf = dd.from_pandas(df, npartitions=partitions)
            kept, dropped = mkdd.purge(ddf, fill=True)
            cases = {"keyed, ddf.shuffle(key)": mkdd.add_address_keys(ddf).shuffle("key", shuffle="tasks"),
                     "find_dupes": mkdd.find_dupes(ddf),
                     "link": mkdd.link(ddf, dd.from_pandas(reference, npartitions=max(1, partitions // 3))),
                     "purge, fill (kept)": kept}
            pd.testing.assert_frame_equal(client.compute(cases["find_dupes"]).result(), expected)
            pd.testing.assert_frame_equal(client.compute(cases["link"]).result(), expected_link)
            pd.testing.assert_frame_equal(client.compute(kept).result(), expected_kept)
            pd.testing.assert_frame_equal(client.compute(dropped).result(), expected_dropped)
            best = {name: float("inf") for name in cases}
            for _ in range(ROUNDS):
                for name, collection in cases.items():
                    best[name] = min(best[name], persisted_seconds(client, collection))
            yardstick = best["keyed, ddf.shuffle(key)"]
            for name, collection in cases.items():
                tasks = len(dict(collection.__dask_graph__()))
                print(f"{ddf.npartitions:>10} {name:24} {tasks:>8,} {tasks / ddf.npartitions:>11.1f} "
                      f"{best[name]:>8.2f} {best[name] / yardstick:>9.2f}", flush=True)


if __name__ == "__main__":
    main()
