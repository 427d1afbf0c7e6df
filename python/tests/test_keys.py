"""Keys for one record and for whole columns, against the batch tool."""
import math
import select
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import matchkey
from conftest import ADDRESS_FIELDS, BATCH_TOOL, run_batch_tool


def test_the_version_is_the_batch_tools():
    shown = subprocess.run([BATCH_TOOL, "--version"], capture_output=True, text=True, check=True).stdout
    assert shown == f"matchkey {matchkey.__version__}\n"


def _columns(records):
    return [list(c) for c in zip(*records)]


@pytest.fixture(scope="module")
def batch_address_keys(address_list):
    records, path = address_list
    header, rows = run_batch_tool("address", path)
    assert header == list(ADDRESS_FIELDS) + ["key", "zip_part", "street_part", "house_number", "apt_sum"]
    assert len(rows) == len(records)
    return [row[5:] for row in rows]


@pytest.mark.parametrize("jobs", [1, 4, None])
def test_address_keys_equal_the_batch_tools(address_list, batch_address_keys, jobs):
    records, _ = address_list
    keys = matchkey.address_keys(*_columns(records), jobs=jobs)
    got = [[h, z, s, str(n), str(a)] for h, z, s, n, a in
           zip(keys.hex, keys.zip_part, keys.street_part, keys.house_number, keys.apt_sum)]
    assert len(got) == len(batch_address_keys)
    for row, (mine, theirs) in enumerate(zip(got, batch_address_keys)):
        assert mine == theirs, f"row {row}: {records[row]!r}"
    assert [k.hex() for k in keys.key] == keys.hex


def test_one_record_equals_its_row(address_list, batch_address_keys):
    records, _ = address_list
    for row in list(range(0, len(records), 97)) + list(range(len(records) - 30, len(records))):
        key = matchkey.address_key(*records[row])
        assert [key.hex, key.zip_part, key.street_part, str(key.house_number), str(key.apt_sum)] == \
            batch_address_keys[row], f"row {row}: {records[row]!r}"
        assert len(key.key) == 13 and key.key.hex() == key.hex


def test_name_keys_equal_the_batch_tools(name_list):
    names, path = name_list
    header, rows = run_batch_tool("name", path)
    assert header == ["name", "key"]
    theirs = [row[1] for row in rows]
    for jobs in (1, 3):
        assert matchkey.name_keys(names, jobs=jobs).hex == theirs
    for row in range(0, len(names), 101):
        key = matchkey.name_key(names[row])
        assert key.hex == theirs[row] and len(key.key) == 11


def test_column_results_by_row():
    keys = matchkey.address_keys(["123 Main St.", "PO Box 123"], zip=["12345", "00501"])
    assert len(keys) == 2
    assert keys[0] == matchkey.address_key("123 Main St.", zip="12345")
    assert keys[-1] == keys[1] == matchkey.address_key("PO Box 123", zip="00501")
    assert keys[0:2] == [keys[0], keys[1]]
    with pytest.raises(IndexError):
        keys[2]
    with pytest.raises(AttributeError):
        keys[0].hex = "x"  # results are immutable


@pytest.mark.parametrize("missing", [None, math.nan, float("nan"), pd.NA], ids=["None", "math.nan", "float", "pd.NA"])
def test_none_and_nan_key_as_empty(missing):
    empty = matchkey.address_keys(["1 Elm"], [""], [""], [""], [""])[0]
    assert matchkey.address_keys(["1 Elm"], [missing], [missing], [missing], [missing])[0] == empty
    assert matchkey.address_key("1 Elm", missing, missing, missing, missing) == empty
    assert matchkey.name_keys([missing]).hex == matchkey.name_keys([""]).hex


def test_any_sequence_is_a_column():
    expected = matchkey.address_keys(["1 Elm", "2 Oak"], zip=["1", "2"]).hex
    assert matchkey.address_keys(("1 Elm", "2 Oak"), zip=iter(["1", "2"])).hex == expected
    assert matchkey.address_keys((s for s in ["1 Elm", "2 Oak"]), zip=["1", "2"]).hex == expected
    assert matchkey.address_keys(np.array(["1 Elm", "2 Oak"]), zip=["1", "2"], jobs=np.int64(2)).hex == expected


def test_threads_calling_at_once_get_their_own_keys(address_list, batch_address_keys):
    records, _ = address_list
    columns = _columns(records)
    expected = [row[0] for row in batch_address_keys]
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda jobs: matchkey.address_keys(*columns, jobs=jobs).hex, [1, 2, 3, 4]))
    assert all(r == expected for r in results)


@pytest.mark.parametrize("jobs", [1, 2])
def test_other_python_threads_run_while_a_column_is_keyed(jobs):
    line1 = [f"{n} Main St Apt {n % 97}" for n in range(300000)]
    count, stop = [0], threading.Event()

    def counter():
        while not stop.is_set():
            count[0] += 1

    # Threads take turns at the GIL every microsecond: outside the call the
    # counter gets a few slices of that length, inside it all the time the
    # keying runs without the GIL.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    thread = threading.Thread(target=counter)
    thread.start()
    try:
        before = count[0]
        matchkey.address_keys(line1, jobs=jobs)
        during = count[0] - before
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
    assert during > 10000


def test_keying_leaves_no_copy_on_the_strs():
    # a str's size counts the UTF-8 copy that PyUnicode_AsUTF8AndSize would leave on it
    texts = [f"{n} Zürich Straße" for n in range(5000)] + [f"{n} 東京 St" for n in range(5000)] + \
        [f"{n} 🏠 St" for n in range(5000)] + [f"{n} Elm\udcff" for n in range(100)]
    sizes = [sys.getsizeof(t) for t in texts]
    matchkey.address_keys(texts, texts, texts, texts, texts, jobs=2)
    matchkey.name_keys(texts, jobs=1)
    matchkey.address_key(texts[0], texts[5000], texts[10000], texts[15000], texts[1])
    matchkey.name_key(texts[15001])
    assert [sys.getsizeof(t) for t in texts] == sizes


# Keys a column once to learn how long it takes, then again, and reports
# whether that second call ended in KeyboardInterrupt. The rows are slow ones
# (every field full) held in a tuple, which is not copied, so that a call of
# about 2 s needs little memory.
INTERRUPTED_CHILD = r"""
import os, sys, time
import matchkey

kind, jobs = sys.argv[1], int(sys.argv[2])
if kind == "address":
    text, most_rows = "12 Main Street Apt 4B, Springfield Heights", 4_000_000
    key = lambda column: matchkey.address_keys(column, column, column, column, column, jobs=jobs)
elif kind == "match":
    text, most_rows = "12 Main Street Apt 4B, Springfield Heights", 2_000_000
    key = lambda column: matchkey.match_values("person", column, column, column, column, column, column, jobs=jobs)
elif kind == "rank":  # purge's ranking and filling of groups of three, by four columns
    import numpy as np
    text, most_rows = "12 Main Street Apt 4B", 4_000_000
    def key(column):
        groups = np.arange(len(column), dtype=np.uint64) // 3
        matchkey._core.keep_records(groups, None, [column] * 4, list("abcd"), "complete", -1, False, True,
                                    np.empty(len(column), np.uint64), jobs)
else:
    text, most_rows = " ".join(["Johnathan Q Publicson"] * 12), 10_000_000
    key = lambda column: matchkey.name_keys(column, jobs=jobs)
def timed(rows):
    column = (text,) * rows
    start = time.monotonic()
    key(column)
    return time.monotonic() - start
rate = 500_000 / timed(500_000)
rows = int(min(max(rate * 2, 1_000_000), most_rows))
took = timed(rows)
column = (text,) * rows
print(f"keying; uninterrupted it took {took}", flush=True)
try:
    key(column)
    print("finished", flush=True)
except KeyboardInterrupt:
    # and keying works on
    print("interrupted", matchkey.address_keys(["1 Elm"] * 20000, jobs=jobs).hex[-1], flush=True)
os._exit(0)
"""


@pytest.mark.parametrize("kind, jobs", [("address", 1), ("name", 2), ("match", 2), ("rank", 2)])
def test_ctrl_c_stops_keying_a_column_at_once(kind, jobs):
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CHILD, kind, str(jobs)], stdout=subprocess.PIPE,
                             text=True)
    try:
        assert select.select([child.stdout], [], [], 120)[0], "the child did not start keying"
        line = child.stdout.readline()
        assert line.startswith("keying"), line
        took = float(line.split()[-1])
        time.sleep(min(0.2, took / 10))
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        assert select.select([child.stdout], [], [], took + 60)[0], "the child said nothing"
        out = child.stdout.readline()
        stopped_after = time.monotonic() - sent
    finally:
        child.kill()
        child.wait()
    assert out.split() == ["interrupted", matchkey.address_key("1 Elm").hex]
    # about a tenth of a second; before, the whole rest of the call
    assert stopped_after < took / 3, f"stopped {stopped_after:.2f} s after Ctrl-C; the whole call takes {took:.2f} s"


ERRORS = [
    ("int in line1", lambda: matchkey.address_keys(["1 Elm", 5]), TypeError, "column line1, row 1"),
    ("bytes in zip", lambda: matchkey.address_keys(["1 Elm"], zip=[b"1"]), TypeError, "column zip, row 0"),
    ("named column", lambda: matchkey.address_keys([1], names=("Street", "b", "c", "d", "e")), TypeError,
     "column Street, row 0"),
    ("int name", lambda: matchkey.name_keys(["Ann", "Bob", 3.5]), TypeError, "column name, row 2"),
    ("one record", lambda: matchkey.address_key(12), TypeError, "line1"),
    ("one name", lambda: matchkey.name_key(object()), TypeError, "name"),
    ("lone surrogate", lambda: matchkey.address_keys(["\ud800"]), ValueError, "column line1, row 0"),
    ("str as column", lambda: matchkey.address_keys("1 Elm"), TypeError, "column line1"),
    ("lengths differ", lambda: matchkey.address_keys(["1", "2"], zip=["1"]), ValueError, "zip has 1 rows"),
    ("no jobs", lambda: matchkey.address_keys(["1"], jobs=0), ValueError, "jobs"),
    ("too many jobs", lambda: matchkey.address_keys(["1"], jobs=1025), ValueError, "jobs must be from 1 to 1024"),
    ("jobs as text", lambda: matchkey.name_keys(["a"], jobs="2"), TypeError, "jobs"),
    ("jobs as bool", lambda: matchkey.name_keys(["a"], jobs=True), TypeError, "jobs must be an int, not bool"),
    # no row order, or several columns: a frame or a mapping would be keyed by its column names or keys
    ("set as column", lambda: matchkey.address_keys({"1 Elm"}), TypeError, "column line1: one column .* not set"),
    ("dict as column", lambda: matchkey.address_keys(["1"], zip={"a": "1"}), TypeError, "column zip: .* not dict"),
    ("frame as column", lambda: matchkey.name_keys(pd.DataFrame({"a": ["Ann"]})), TypeError,
     "column name: one column .* DataFrame of 2 dimensions"),
    ("no sequence", lambda: matchkey.address_keys(["1"], city=5), TypeError, "column city: a sequence .* not int"),
    ("names as text", lambda: matchkey.address_keys(["1"], names="abcde"), TypeError, "names must be a tuple"),
    ("column named by int", lambda: matchkey.name_keys(["a"], column=7), TypeError, "column: .* by a str, not int"),
]


@pytest.mark.parametrize("call, error, words", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_bad_values_are_refused_with_their_place(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_out_of_memory_is_a_memory_error_and_leaves_keying_working():
    line1 = ["123 Main St."] * 20000
    # the calling thread keys too: each call begins with its kept blocks given back
    before = matchkey._core._set_heap_capacity(0)
    try:
        with pytest.raises(MemoryError, match="Out of memory"):
            matchkey.address_keys(line1, jobs=2)
        matchkey._core._set_heap_capacity(0)
        with pytest.raises(MemoryError):
            matchkey.name_keys(line1, jobs=3)
    finally:
        matchkey._core._set_heap_capacity(before)
    assert set(matchkey.address_keys(line1, jobs=2).hex) == {matchkey.address_key("123 Main St.").hex}


def test_empty_columns():
    keys = matchkey.address_keys([], [], [], [], [])
    assert len(keys) == 0 and keys.hex == [] and keys.house_number == []
    assert matchkey.name_keys([]).key == []
