"""The client of test_dask_hosts, run on a host of its own: runs
matchkey.dask.find_dupes on the cluster, and kills one worker process with
SIGKILL once some of the work is done and its results held on that worker.

    dask_hosts_client.py SCHEDULER WORKERS 'LIST-*.csv' BLOCKSIZE ONLY_DUPES WORKERS_AT_END OUT.pickle REPORT.json

WORKERS_AT_END: how many workers the run should end with (one fewer when the
killed one is not replaced); the report's workers are taken once the
scheduler sees that many, since a nanny's new worker may join after the
run is over.

Writes the groups found (a pickled DataFrame) and a report of the run (JSON):
where each worker ran and imported matchkey from, which worker was killed,
what it held, and whether the run was still going when the scheduler saw it
go.
"""
import json
import os
import signal
import sys
import time

TIMEOUT = 240  # seconds for any one wait on the cluster


def _where_am_i():
    import matchkey
    return {"pid": os.getpid(), "net": os.readlink("/proc/self/ns/net"), "matchkey": matchkey.__file__}


def _wait(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {TIMEOUT} s for {what}")
        time.sleep(0.01)


def main(scheduler, workers, pattern, blocksize, only_dupes, workers_at_end, out_path, report_path):
    import dask.dataframe as dd
    import distributed
    import matchkey.dask as mkdd

    with distributed.Client(scheduler, timeout=TIMEOUT) as client:
        client.wait_for_workers(int(workers), timeout=TIMEOUT)
        report = {"client": _where_am_i(), "scheduler": client.run_on_scheduler(_where_am_i),
                  "workers": client.run(_where_am_i)}

        ddf = dd.read_csv(pattern, dtype=str, keep_default_na=False, blocksize=int(blocksize))
        report["partitions"] = ddf.npartitions
        started = time.monotonic()
        future = client.compute(mkdd.find_dupes(ddf, only_dupes=only_dupes == "1"))

        def held():
            return {w: keys for w, keys in client.has_what().items() if keys}
        _wait(lambda: held() or future.done(), "a worker holding a result")
        holding = held()
        victim = max(holding, key=lambda w: len(holding[w])) if holding else None
        report["victim"] = victim
        if victim is not None:
            report["victim_held"] = len(holding[victim])
            os.kill(report["workers"][victim]["pid"], signal.SIGKILL)
            _wait(lambda: victim not in client.scheduler_info()["workers"] or future.done(),
                  "the scheduler to see the worker go")
            report["running_when_lost"] = not future.done()
            report["seconds_to_loss"] = time.monotonic() - started

        found = future.result(timeout=TIMEOUT)
        report["seconds"] = time.monotonic() - started
        _wait(lambda: len(client.scheduler_info()["workers"]) >= int(workers_at_end), "the workers at the end")
        report["workers_at_end"] = sorted(client.scheduler_info()["workers"])
    found.to_pickle(out_path)
    with open(report_path, "w") as f:
        json.dump(report, f)


if __name__ == "__main__":
    main(*sys.argv[1:])
