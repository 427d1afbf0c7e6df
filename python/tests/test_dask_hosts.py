"""matchkey.dask on several hosts: a Dask scheduler and three workers, each
on a host of its own in a private network made here (network namespaces over
a bridge), reading a list from files they all see; one worker is killed in
the middle of find_dupes, and the groups still equal `matchkey dupes
address` on the same rows."""
import json
import os
import signal
import subprocess
import sys
import time

import pandas as pd
import pytest

import private_network
from conftest import ADDRESS_FIELDS, address_records, run_batch_tool, write_csv
from private_network import PrivateNetwork

pytest.importorskip("distributed")

WORKERS = ["worker-1", "worker-2", "worker-3"]
HOSTS = ["scheduler", *WORKERS, "client"]
PORT = 8786
FILES = 4
ROWS_PER_FILE = 30000
RUN_LIMIT = 300  # seconds for the client's whole run
CLIENT = os.path.join(os.path.dirname(__file__), "dask_hosts_client.py")


@pytest.fixture(scope="module")
def list_files(tmp_path_factory):
    """One list as FILES CSV files for the cluster, and the same rows as one
    file for the batch tool."""
    folder = tmp_path_factory.mktemp("hosts")
    # Fields without line breaks, as read_csv cuts a file into blocks at line
    # ends, and without NUL, which pandas' reader drops.
    records = [[f.replace("\x00", "") for f in r]
               for r in address_records(FILES * ROWS_PER_FILE, seed=7, multiline=False)]
    for i in range(FILES):
        write_csv(folder / f"list-{i:02d}.csv", ADDRESS_FIELDS, records[i * ROWS_PER_FILE:(i + 1) * ROWS_PER_FILE])
    whole = folder / "whole.csv"
    write_csv(whole, ADDRESS_FIELDS, records)
    return folder, whole


def _network():
    reason = private_network.unavailable_reason()
    if reason:
        pytest.skip(reason)
    try:
        return PrivateNetwork(HOSTS)
    except private_network.Unavailable as error:
        pytest.skip(str(error))


def _start_logged(net, host, argv, work):
    """argv on host, from the folder work, its output in work/HOST.log."""
    with open(work / f"{host}.log", "w") as log:
        return net.start(host, argv, stdout=log, stderr=subprocess.STDOUT, cwd=work)


def _start_cluster(net, work, nanny):
    """The scheduler and the workers, each on its host, with the installed
    package on their path (run_installed.py sets PYTHONPATH)."""
    scheduler = f"tcp://{net.address('scheduler')}:{PORT}"
    processes = {"scheduler": _start_logged(net, "scheduler", [
        sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", net.address("scheduler"),
        "--port", str(PORT), "--no-dashboard"], work)}
    for host in WORKERS:
        processes[host] = _start_logged(net, host, [
            sys.executable, "-m", "distributed.cli.dask_worker", scheduler, "--host", net.address(host),
            "--nthreads", "1", "--no-dashboard", "--death-timeout", "60", "--local-directory", str(work / host),
            "--nanny" if nanny else "--no-nanny"], work)
    return scheduler, processes


def _logs(work):
    return "\n".join(f"--- {p.name}\n{p.read_text(errors='replace')[-3000:]}" for p in sorted(work.glob("*.log")))


def _host_of(address):
    """The IP address in tcp://IP:PORT."""
    return address.split("://")[1].rsplit(":", 1)[0]


def _as_text(df):
    return [[str(v) for v in row] for row in df.itertuples(index=False)]


@pytest.mark.parametrize("nanny", [False, True], ids=["worker-lost", "worker-replaced"])
@pytest.mark.parametrize("only_dupes", [False, True], ids=["all", "only-dupes"])
def test_find_dupes_on_three_hosts_with_one_worker_killed(list_files, tmp_path, nanny, only_dupes):
    folder, whole = list_files
    _, expected = run_batch_tool("dupes", "address", *(["--only-dupes"] if only_dupes else []), whole)
    out, report_path = tmp_path / "found.pickle", tmp_path / "report.json"
    blocksize = os.path.getsize(folder / "list-00.csv") // 3

    with _network() as net:
        scheduler, processes = _start_cluster(net, tmp_path, nanny)
        client = _start_logged(net, "client", [
            sys.executable, CLIENT, scheduler, str(len(WORKERS)), str(folder / "list-*.csv"), str(blocksize),
            "1" if only_dupes else "0", str(len(WORKERS) if nanny else len(WORKERS) - 1), str(out), str(report_path)],
            tmp_path)
        try:
            status = client.wait(timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired:
            status = None
        assert status == 0, f"the client {'took too long' if status is None else 'failed'}:\n{_logs(tmp_path)}"
        exits = {host: p.poll() for host, p in processes.items()}
    assert not net.processes_inside()

    report = json.loads(report_path.read_text())
    # Every part ran on a host of its own, on the private network, with the
    # installed package.
    installed = os.path.realpath(os.environ["MATCHKEY_INSTALLED_DIR"])
    workers = report["workers"]
    assert sorted(map(_host_of, workers)) == sorted(net.address(h) for h in WORKERS)
    spaces = [report["client"]["net"], report["scheduler"]["net"], *(w["net"] for w in workers.values())]
    assert len(set(spaces)) == len(HOSTS) and private_network.net_namespace(os.getpid()) not in spaces
    assert all(os.path.realpath(w["matchkey"]).startswith(installed + os.sep) for w in workers.values())
    assert report["partitions"] >= 2 * FILES

    # The worker was killed while the run went on, with results of its own.
    assert report["victim"] in workers and report["victim_held"] >= 1
    assert report["running_when_lost"], f"the run ended before the worker was lost: {report}"
    assert report["victim"] not in report["workers_at_end"]
    assert len(report["workers_at_end"]) == (len(WORKERS) if nanny else len(WORKERS) - 1)
    # Without a nanny the killed process is the host's `dask worker`; with
    # one, the nanny started a new worker process. Nothing else ended.
    victim_host = next(h for h in WORKERS if _host_of(report["victim"]) == net.address(h))
    assert exits.pop(victim_host) == (None if nanny else -signal.SIGKILL)
    assert all(status is None for status in exits.values()), exits

    got = _as_text(pd.read_pickle(out))
    differ = next((i for i, (mine, theirs) in enumerate(zip(got, expected)) if mine != theirs), None)
    assert differ is None, f"row {differ}: {got[differ]}, the batch tool: {expected[differ]}"
    rows, batch_tool_rows = len(got), len(expected)
    assert rows == batch_tool_rows


def _own_links():
    """The names of the links in this process's network namespace."""
    listed = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True, check=True, timeout=30)
    return sorted(line.split(":")[1].strip() for line in listed.stdout.splitlines())


def test_nothing_outlives_a_failed_run(tmp_path):
    """A test that fails with the cluster up leaves no process, and so no
    namespace, link or bridge; the machine's own network gets nothing."""
    links = _own_links() if private_network.unavailable_reason() is None else None
    with pytest.raises(RuntimeError, match="on purpose"):
        with _network() as net:
            _, processes = _start_cluster(net, tmp_path, nanny=True)
            time.sleep(1)
            assert all(p.poll() is None for p in processes.values())
            raise RuntimeError("a failure on purpose")
    assert not net.processes_inside()
    assert all(p.poll() is not None for p in processes.values())
    assert _own_links() == links
