#!/usr/bin/python3
"""Times the extension's keys inside PostgreSQL against fuzzystrmatch's
soundex and dmetaphone, in one run on one throwaway server.

A table of generated addresses (bench/make_address_csv) with a generated name
column; one backend (no parallel workers, no JIT); every query once to warm
up, then three times, the median reported, with its ratio to
dmetaphone(line1). Times are the backend's CPU time (the machine may be
shared) and, beside them, the wall time.

Usage: bench/postgres_bench.py [BUILD_DIR] [ROWS]   (default: build 1000000)
Needs a build with the extension (./dev build with postgresql-server-dev-15)
and postgresql-contrib for fuzzystrmatch.
"""
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "postgres"))
import throwaway_server  # noqa: E402

ADDRESS = "line1, line2, city, state, zip"
QUERIES = [
    ("scan", "count(length(line1))"),
    ("soundex", "count(soundex(line1))"),
    ("dmetaphone", "count(dmetaphone(line1))"),
    ("dmetaphone of the name", "count(dmetaphone(name))"),
    ("md5 of the five fields", f"count(md5(concat({ADDRESS})))"),
    ("address key", f"count(address_key({ADDRESS}))"),
    ("name key", "count(name_key(name))"),
]
YARDSTICK = "dmetaphone"

# Names built from the row number: titles, first names, initials, last names
# and suffixes in changing combinations.
NAME_SQL = """
    concat_ws(' ',
        (ARRAY['', 'Mr.', 'Mrs', 'Dr.', 'Ms.'])[1 + n % 5],
        (ARRAY['John', 'Mary', 'Robert', 'Patricia', 'Michael', 'Linda', 'José', 'Zoë', 'Wei'])[1 + n / 5 % 9],
        (ARRAY['', 'Q.', 'Ann', 'J'])[1 + n / 45 % 4],
        (ARRAY['Smith', 'Johnson', 'Williams', 'Brown', 'O''Brien', 'Garcia', 'Müller', 'Nguyen',
               'van der Berg', 'Jones', 'Miller'])[1 + n / 180 % 11],
        (ARRAY['', '', 'Jr.', 'III', 'PhD'])[1 + n / 1980 % 5])"""


def main():
    build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    cache = os.path.join(build_dir, "CMakeCache.txt")
    pg_config = ""
    with open(cache) as f:
        for line in f:
            if line.startswith("PG_CONFIG:"):
                pg_config = line.split("=", 1)[1].strip()
    generator = os.path.join(build_dir, "bench", "make_address_csv")
    if not os.path.isfile(os.path.join(build_dir, "postgres", "matchkey.so")) or not os.access(generator, os.X_OK):
        sys.exit(f"postgres_bench: {build_dir} has no extension or no {generator} (build with the server's "
                 "development files and MATCHKEY_BENCH=ON)")
    server = throwaway_server.Server(pg_config, "cmake", build_dir, settings=[
        "shared_buffers = 512MB", "max_parallel_workers_per_gather = 0", "jit = off"])
    try:
        server.check_available()
    except throwaway_server.Unavailable as e:
        sys.exit(f"postgres_bench: {e}")
    with server:
        path = os.path.join(server.root, "list.csv")
        with open(path, "wb") as f:
            subprocess.run([generator, str(rows)], stdout=f, check=True)
        os.chmod(path, 0o644)
        server.psql(f"""
            CREATE EXTENSION matchkey;
            CREATE EXTENSION fuzzystrmatch;
            CREATE TEMPORARY TABLE generated (line1 text, line2 text, city text, state text, zip text);
            COPY generated FROM '{path}' WITH (FORMAT csv, HEADER);
            CREATE TABLE list AS
                SELECT {ADDRESS}, {NAME_SQL} AS name
                FROM (SELECT *, row_number() OVER () AS n FROM generated) g;
            VACUUM ANALYZE list;
        """, timeout=600)
        # a warm-up round, then three timed rounds, each round every query
        # once, so that the machine's changing load falls on all alike
        wall = {name: [] for name, _ in QUERIES}
        cpu = {name: [] for name, _ in QUERIES}
        with Session(server) as session:
            for round_ in range(4):
                for name, expression in QUERIES:
                    w, c = session.time(f"SELECT {expression} FROM list;")
                    if round_ > 0:
                        wall[name].append(w)
                        cpu[name].append(c)
        _, count, _ = server.psql("SELECT count(*) FROM list")
        _, version, _ = server.psql("SHOW server_version")
    # The ratio of each round on its own, then their median: a load that
    # changes between rounds shifts both sides of a ratio alike.
    print(f"PostgreSQL {version.strip()}, {int(count)} rows, one backend, median of 3 runs;")
    print(f"ratios to {YARDSTICK} in the backend's CPU time (the median of the rounds' ratios)")
    print(f"  {'query':24} {'CPU':>7} {'ratio':>6} {'wall':>7} {'ratio':>6}")
    for name, expression in QUERIES:
        def ratio(times):
            return statistics.median(t / y for t, y in zip(times[name], times[YARDSTICK]))
        print(f"  {name:24} {statistics.median(cpu[name]):4.0f} ms {ratio(cpu):6.2f} "
              f"{statistics.median(wall[name]):4.0f} ms {ratio(wall):6.2f}   {expression}")


class Session:
    """One psql session, its backend's CPU time read from /proc around each
    query (the server runs on this machine)."""

    def __init__(self, server):
        self.process = subprocess.Popen(
            [server.psql_program, *server.connection(), "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            env={k: v for k, v in os.environ.items() if not k.startswith("PG")})
        self.pid = int(self._run("SELECT pg_backend_pid();")[0])

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.stdin.close()
        self.process.wait(timeout=60)

    def _run(self, sql):
        self.process.stdin.write(sql + "\n\\echo --done--\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError(f"psql ended during: {sql}")
            if line == "--done--\n":
                return lines
            lines.append(line.rstrip("\n"))

    def _cpu_ns(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def time(self, sql):
        """Wall and CPU milliseconds of one query."""
        cpu, wall = self._cpu_ns(), time.perf_counter()
        self._run(sql)
        return (time.perf_counter() - wall) * 1000, (self._cpu_ns() - cpu) / 1e6

if __name__ == "__main__":
    main()
