#!/usr/bin/env python3
"""The temporary space `matchkey dupes` takes, against the input's size.

Usage: bench/temp_space.py [BUILD_DIR] [ROWS]   (default build, 2000000)

Generates a list of ROWS addresses and runs `dupes address`, with and
without --explain, and `dupes street` on it, with the groups in memory and
spilling (--memory 4M), each on 1 and 8 jobs. While a run goes, its open temporary files (unlinked, so only
the process still sees them) are looked at every few milliseconds through
/proc; the most space they held at once, in allocated blocks, is reported
as a multiple of the input's size.
"""
import os
import subprocess
import sys
import tempfile
import time


def peak_temp_bytes(command, temp_dir):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    fds = f"/proc/{process.pid}/fd"
    peak = 0
    while process.poll() is None:
        held = 0
        try:
            for fd in os.listdir(fds):
                path = os.path.join(fds, fd)
                try:
                    if os.readlink(path).startswith(temp_dir + "/"):
                        held += os.stat(path).st_blocks * 512
                except OSError:
                    pass  # closed meanwhile
        except OSError:
            break  # the process ended
        peak = max(peak, held)
        time.sleep(0.002)
    _, err = process.communicate()
    if process.returncode != 0:
        sys.exit(f"temp_space: {' '.join(command)} failed: {err.decode(errors='replace')}")
    return peak


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 2000000
    tool = os.path.join(build, "apps/matchkey/matchkey")
    with tempfile.TemporaryDirectory() as work:
        temp_dir = os.path.join(work, "temp")
        os.mkdir(temp_dir)
        listing = os.path.join(work, "list.csv")
        with open(listing, "wb") as f:
            subprocess.run([os.path.join(build, "bench/make_address_csv"), str(rows)], stdout=f, check=True)
        size = os.path.getsize(listing)
        print(f"input: {rows} rows, {size / 1e6:.1f} MB")
        print(f"| rule | grouping | jobs | peak temporary MB | × input ({size / rows:.0f} bytes a row) | bytes a row |")
        print("|---|---|---|---|---|---|")
        for rule in (["address"], ["address", "--explain"], ["street"]):
            for memory, what in (([], "in memory"), (["--memory", "4M"], "spilled")):
                for jobs in ("1", "8"):
                    command = [tool, "dupes", *rule, "--jobs", jobs, "--temp-dir", temp_dir, *memory, listing]
                    peak = peak_temp_bytes(command, temp_dir)
                    print(f"| {' '.join(rule)} | {what} | {jobs} | {peak / 1e6:.0f} | {peak / size:.2f} "
                          f"| {peak / rows:.0f} |")


if __name__ == "__main__":
    main()
