"""matchkey.dask on a distributed cluster of worker processes started here:
find_dupes over a CSV read in many partitions equals `matchkey dupes RULE`
for every rule."""
import logging
import os

import pytest

from conftest import MATCH_FIELDS, match_records, run_batch_tool, write_csv

distributed = pytest.importorskip("distributed")
dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402

TIMEOUT = 300  # seconds for any one wait on the cluster


@pytest.fixture(scope="module")
def client():
    """Four worker processes of one thread each, on the loopback interface only."""
    cluster = distributed.LocalCluster(
        n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1", scheduler_port=0,
        dashboard_address=None, silence_logs=logging.ERROR, death_timeout=TIMEOUT)
    try:
        with distributed.Client(cluster, timeout=TIMEOUT) as client:
            client.wait_for_workers(4, timeout=TIMEOUT)
            addresses = [cluster.scheduler_address, *client.scheduler_info()["workers"]]
            assert all(a.startswith("tcp://127.0.0.1:") for a in addresses), addresses
            yield client
    finally:
        cluster.close(timeout=TIMEOUT)


@pytest.fixture(scope="module")
def csv_list(tmp_path_factory):
    path = tmp_path_factory.mktemp("cluster") / "list.csv"
    # Fields without line breaks, as read_csv cuts a file into blocks at line
    # ends, and without NUL, which pandas' reader drops.
    records = [[f.replace("\x00", "") for f in r] for r in match_records(200000, seed=3)]
    write_csv(path, MATCH_FIELDS, records)
    return path


def _as_text(df):
    return [[str(v) for v in row] for row in df.itertuples(index=False)]


@pytest.mark.parametrize("rule, options", [("address", []), ("address", ["--only-dupes"]), ("person", ["--explain"]),
                                           ("household", []), ("street", []), ("name", [])],
                         ids=["address", "address-only_dupes", "person-explain", "household", "street", "name"])
def test_find_dupes_on_the_cluster_equals_the_batch_tool(client, csv_list, rule, options):
    _, expected = run_batch_tool("dupes", rule, *options, csv_list)
    ddf = dd.read_csv(csv_list, dtype=str, keep_default_na=False, blocksize=os.path.getsize(csv_list) // 20)
    assert ddf.npartitions >= 17  # an exchange in two stages
    found = client.compute(mkdd.find_dupes(ddf, rule, only_dupes="--only-dupes" in options,
                                           explain="--explain" in options)).result(timeout=TIMEOUT)
    assert set(client.run(os.getpid).values()) != {os.getpid()}  # the work ran in the worker processes
    got = _as_text(found)
    assert len(got) == len(expected)
    for row, (mine, theirs) in enumerate(zip(got, expected)):
        assert mine == theirs, f"row {row}"


def test_keys_on_the_cluster(client, csv_list):
    ddf = dd.read_csv(csv_list, dtype=str, keep_default_na=False, blocksize=os.path.getsize(csv_list) // 10)
    _, expected = run_batch_tool("address", csv_list)
    keyed = client.compute(mkdd.add_address_keys(ddf)).result(timeout=TIMEOUT)
    assert _as_text(keyed) == expected


def test_a_missing_column_fails_before_any_work():
    ddf = dd.from_dict({"road": ["1 Elm"], "zip": ["1"]}, npartitions=1)
    with pytest.raises(KeyError, match="line1"):
        mkdd.find_dupes(ddf)
