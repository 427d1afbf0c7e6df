"""Installs the Python package as Python's own tools do, without the network,
from a copy of the source tree (so that the tree stays as it is):

  source  `pip install --no-build-isolation .` into a venv that also sees
          Debian's packages (setuptools, wheel, pandas), as README says;
  wheel   `python3 -m build --wheel --no-isolation`, the wheel installed into
          a fresh venv (`python3 -m venv`, nothing else in it).

Then the venv's interpreter imports the package from the venv, keys an
address, and pip knows the package (`pip show matchkey`). Exits 77 (skipped)
with the reason when the interpreter lacks a tool the way needs, and under
--sanitized (the build behind setup.py is a plain one, which the plain build's
run of this check covers). The check is bounded in time, and every command
ends with everything it started.

Usage: install_check.py {source,wheel} [--sanitized 0|1]
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import sys
import tempfile
import time

from process_group import run_in_group

SKIPPED = 77
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIME_LIMIT = 780  # seconds for the whole check, below CTest's 900: the build behind setup.py starts afresh
# README's example, keyed as the batch tool keys it.
PROBE = ('matchkey.address_key("123 Main St.", zip="12345").hex', "05313233343520202020202000")
DEADLINE = time.monotonic() + TIME_LIMIT
# What each way needs from the interpreter that makes the venv and the build.
NEEDS = {
    "source": [("ensurepip", "python3-venv"), ("pip", "python3-pip"), ("setuptools", "python3-setuptools"),
               ("wheel", "python3-wheel")],
    "wheel": [("ensurepip", "python3-venv"), ("build", "python3-build"), ("setuptools", "python3-setuptools"),
              ("wheel", "python3-wheel")],
}


class Failed(Exception):
    pass


def run(command, cwd, env):
    """Runs command, bounded in time with all it starts; returns its output.
    A failure raises Failed with it."""
    seconds = max(1.0, DEADLINE - time.monotonic())
    status, out, timed_out = run_in_group(command, seconds, capture=True, cwd=cwd, env=env)
    if timed_out:
        raise Failed(f"{' '.join(command)} was stopped: the check ran longer than {TIME_LIMIT} s")
    if status != 0:
        raise Failed(f"{' '.join(command)} failed ({status}):\n{out}")
    return out


def copy_tree(target):
    """The source tree without its builds and version control."""
    def ignored(folder, names):
        top = os.path.abspath(folder) == ROOT
        return [n for n in names
                if n == "__pycache__" or n.endswith(".egg-info")
                or (top and (n.startswith("build") or n in ("dist", ".git")))]
    shutil.copytree(ROOT, target, ignore=ignored, symlinks=True)


def clean_environment():
    """Nothing from the caller's environment may steer Python or pip elsewhere."""
    return {k: v for k, v in os.environ.items()
            if not (k.startswith("PIP_") or k in ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE", "VIRTUAL_ENV"))}


def check_venv(venv, work, env):
    python = os.path.join(venv, "bin", "python")
    site = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"], work, env).strip()
    code = ("import importlib.util, matchkey\n"
            "print(matchkey.__file__)\n"
            f"print({PROBE[0]})\n"
            "print(all(importlib.util.find_spec(m) for m in ('matchkey.pandas', 'matchkey.dask', 'matchkey._core')))\n")
    where, key, modules = run([python, "-c", code], work, env).split()
    if not os.path.realpath(where).startswith(os.path.realpath(site) + os.sep):
        raise Failed(f"the venv imports matchkey from {where}, not from its {site}")
    if key != PROBE[1]:
        raise Failed(f"{PROBE[0]} gives {key}, not {PROBE[1]}")
    if modules != "True":
        raise Failed("the installed package lacks matchkey.pandas, matchkey.dask or matchkey._core")
    shown = run([python, "-m", "pip", "show", "matchkey"], work, env)
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        version = re.search(r"project\(\s*matchkey\s+VERSION\s+([0-9.]+)", f.read()).group(1)
    for line in ("Name: matchkey", f"Version: {version}", "License: Apache-2.0"):
        if line not in shown.splitlines():
            raise Failed(f"pip show matchkey does not say {line!r}:\n{shown}")


def main():
    # A stop from outside ends the running command's processes too (run_in_group).
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))
    parser = argparse.ArgumentParser()
    parser.add_argument("way", choices=sorted(NEEDS))
    parser.add_argument("--sanitized", default="0")
    args = parser.parse_args()
    if args.sanitized == "1":
        print("skipped: a sanitizer build; the plain build's run covers the package build")
        return SKIPPED
    missing = [package for module, package in NEEDS[args.way] if importlib.util.find_spec(module) is None]
    if missing:
        print(f"skipped: {sys.executable} lacks {', '.join(missing)}")
        return SKIPPED

    work = tempfile.mkdtemp(prefix="matchkey-install-check-")
    env = clean_environment()
    try:
        tree = os.path.join(work, "tree")
        copy_tree(tree)
        venv = os.path.join(work, "venv")
        if args.way == "source":
            run([sys.executable, "-m", "venv", "--system-site-packages", venv], work, env)
            run([os.path.join(venv, "bin", "pip"), "install", "--no-index", "--no-build-isolation", "."], tree, env)
        else:
            run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", os.path.join(work, "dist")],
                tree, env)
            wheels = os.listdir(os.path.join(work, "dist"))
            if len(wheels) != 1 or not wheels[0].endswith(".whl"):
                raise Failed(f"the build made {wheels}, not one wheel")
            run([sys.executable, "-m", "venv", venv], work, env)
            # Without the network numpy, which the wheel asks for, cannot come into the venv.
            run([os.path.join(venv, "bin", "pip"), "install", "--no-index", "--no-deps",
                 os.path.join(work, "dist", wheels[0])], work, env)
            shown = run([os.path.join(venv, "bin", "pip"), "show", "matchkey"], work, env)
            if not re.search(r"^Requires: .*\bnumpy\b", shown, re.M):
                raise Failed(f"the wheel does not ask for numpy:\n{shown}")
        check_venv(venv, work, env)
    except Failed as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"install_check: {args.way}: the venv imports matchkey, keys an address, and pip shows the package")
    return 0


if __name__ == "__main__":
    sys.exit(main())
