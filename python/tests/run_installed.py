"""Runs the Python package's tests against the package installed into a
temporary prefix (cmake --install, component python), as CTest's test
python_package. Exits 77 (skipped) under the sanitizers, whose runtime the
interpreter does not load, and when pytest, pandas or dask are missing; a run
in which no test ran fails. Every process the tests start runs in one process
group, ended at the end however the tests went, and the run is bounded in time.
"""
import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import site_dir  # noqa: E402
from process_group import run_in_group  # noqa: E402

SKIPPED = 77
TIME_LIMIT = 600  # seconds for the whole pytest run


def main():
    # A stop from outside ends the tests' processes too (see _run_pytest).
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--site-dir", default="",
                        help="the package's directory relative to the prefix (empty: the one the install chooses)")
    parser.add_argument("--sanitized", default="0")
    parser.add_argument("--batch-tool", required=True)
    parser.add_argument("tests")
    args = parser.parse_args()

    if args.sanitized == "1":
        print("skipped: a sanitizer build's extension needs the sanitizer runtime, which the interpreter lacks")
        return SKIPPED
    missing = [m for m in ("pytest", "pandas", "dask.dataframe", "distributed")
               if not _importable(m)]
    if missing:
        print(f"skipped: {sys.executable} lacks {', '.join(missing)} (Debian: python3-pytest, python3-pandas, "
              "python3-dask, python3-distributed)")
        return SKIPPED

    prefix = tempfile.mkdtemp(prefix="matchkey-python-")
    try:
        install = subprocess.run([args.cmake, "--install", args.build_dir, "--component", "python",
                                  "--prefix", prefix], capture_output=True, text=True, timeout=120)
        if install.returncode != 0:
            print(install.stdout, install.stderr, sep="\n")
            print("the package could not be installed")
            return 1
        site = os.path.join(prefix, args.site_dir or site_dir.site_dir(prefix))
        env = dict(os.environ, PYTHONPATH=site, MATCHKEY_INSTALLED_DIR=site, MATCHKEY_BATCH_TOOL=args.batch_tool,
                   PYTHONDONTWRITEBYTECODE="1")
        return _run_pytest([sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", args.tests],
                           env, cwd=prefix)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def _importable(module):
    try:
        return importlib.util.find_spec(module) is not None
    except ImportError:
        return False


def _run_pytest(command, env, cwd):
    # In a process group of its own: pytest and whatever it started (cluster
    # workers, the batch tool) are ended whether or not they end by themselves.
    status, _, timed_out = run_in_group(command, TIME_LIMIT, env=env, cwd=cwd)
    if timed_out:
        print(f"the tests took more than {TIME_LIMIT} s and were stopped")
        return 1
    if status == 5:
        print("no tests ran")
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
