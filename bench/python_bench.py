#!/usr/bin/python3
"""Times the Python package on 1,000,000 generated addresses against a
yardstick measured in the same run: Debian's jellyfish.soundex over line1.

    /usr/bin/python3 bench/python_bench.py [BUILD_DIR] [ROWS]

Installs the python component of BUILD_DIR (default build, built with
./dev build) into a temporary prefix and imports it from there. Each figure is
the best of five rounds; the rounds interleave the measurements, so that the
machine's load at any moment weighs on all of them alike. Ratios are times over
the yardstick's time: lower is faster.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

from installed_package import install_package

ROUNDS = 5


def generated_columns(build_dir, rows, directory):
    """The five address columns of the batch benchmark's generated list."""
    path = os.path.join(directory, "addresses.csv")
    with open(path, "wb") as out:
        subprocess.run([os.path.join(build_dir, "bench", "make_address_csv"), str(rows)], check=True, stdout=out)
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        next(reader)
        return [list(column) for column in zip(*reader)]


def timed(work):
    """Seconds work takes; what it returns is dropped outside the time."""
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    del result
    return seconds


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    warnings.filterwarnings("ignore", category=DeprecationWarning)  # jellyfish's argument parsing
    try:
        import jellyfish
    except ImportError:
        sys.exit("python_bench: the yardstick needs jellyfish (Debian: python3-jellyfish)")
    directory = tempfile.mkdtemp(prefix="matchkey-bench-")
    try:
        install_package(build_dir, os.path.join(directory, "prefix"), "python_bench")
        import matchkey
        columns = generated_columns(build_dir, rows, directory)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    line1 = columns[0]
    if matchkey.address_keys(*columns, jobs=1).hex != matchkey.address_keys(*columns, jobs=4).hex:
        sys.exit("python_bench: keys differ between 1 and 4 jobs")

    measurements = {
        "[jellyfish.soundex(x) for x in line1]": lambda: [jellyfish.soundex(x) for x in line1],
        "address_keys(5 columns, jobs=1)": lambda: matchkey.address_keys(*columns, jobs=1),
        "address_keys(5 columns, jobs=1).hex": lambda: matchkey.address_keys(*columns, jobs=1).hex,
        "address_keys(5 columns, jobs=4)": lambda: matchkey.address_keys(*columns, jobs=4),
        "address_keys(5 columns, jobs=4).hex": lambda: matchkey.address_keys(*columns, jobs=4).hex,
    }
    best = {name: float("inf") for name in measurements}
    for _ in range(ROUNDS):
        for name, work in measurements.items():
            best[name] = min(best[name], timed(work))

    yardstick = best["[jellyfish.soundex(x) for x in line1]"]
    print(f"{rows:,} generated addresses, best of {ROUNDS} rounds, {sys.executable}")
    for name, seconds in best.items():
        print(f"  {name:40} {seconds:7.3f} s  {seconds / yardstick:5.2f} x yardstick")


if __name__ == "__main__":
    main()
