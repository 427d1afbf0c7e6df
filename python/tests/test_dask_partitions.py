"""matchkey.dask on the threaded scheduler: the same groups as matchkey.pandas
over the whole frame, however the frame is partitioned."""
import pandas as pd
import pytest

import matchkey.pandas as mkpd
from conftest import ADDRESS_FIELDS, address_records, names

dd = pytest.importorskip("dask.dataframe")
import matchkey.dask as mkdd  # noqa: E402


@pytest.fixture(scope="module")
def frames():
    addresses = pd.DataFrame(address_records(2000, seed=5), columns=list(ADDRESS_FIELDS))
    people = pd.DataFrame({"id": range(2000), "name": names(2000, seed=6)})
    return {"address": addresses, "name": people}


@pytest.mark.parametrize("rule", ["address", "name"])
@pytest.mark.parametrize("partitions", [1, 3, 9])
@pytest.mark.parametrize("only_dupes", [False, True])
def test_groups_do_not_depend_on_the_partitions(frames, rule, partitions, only_dupes):
    df = frames[rule]
    expected = mkpd.find_dupes(df, rule, only_dupes=only_dupes)
    found = mkdd.find_dupes(dd.from_pandas(df, npartitions=partitions), rule, only_dupes=only_dupes)
    pd.testing.assert_frame_equal(found.compute(scheduler="threads"), expected)


def test_empty_partitions_and_a_frame_without_rows(frames):
    df = frames["address"]
    ddf = dd.from_pandas(df, npartitions=6)
    sparse = ddf.map_partitions(lambda part: part[part.index % 1000 < 100])  # some partitions keep no row
    expected = mkpd.find_dupes(df[df.index % 1000 < 100])
    pd.testing.assert_frame_equal(mkdd.find_dupes(sparse).compute(scheduler="threads"), expected)
    empty = ddf.map_partitions(lambda part: part[part.index < 0])
    found = mkdd.find_dupes(empty).compute(scheduler="threads")
    assert len(found) == 0 and list(found.columns) == list(expected.columns)


def test_keys_of_each_partition(frames):
    df = frames["name"]
    found = mkdd.add_name_keys(dd.from_pandas(df, npartitions=5)).compute(scheduler="threads")
    pd.testing.assert_frame_equal(found, mkpd.add_name_keys(df))
