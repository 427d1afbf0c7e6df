"""The Python package of a build, installed into a temporary prefix for a
benchmark to import (and the processes it starts, through PYTHONPATH)."""
import glob
import os
import subprocess
import sys


def install_package(build_dir, prefix, benchmark):
    subprocess.run(["cmake", "--install", build_dir, "--component", "python", "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)
    found = glob.glob(os.path.join(prefix, "**", "matchkey", "__init__.py"), recursive=True)
    if not found:
        sys.exit(f"{benchmark}: {build_dir} installs no Python package (is pybind11-dev there?)")
    site = os.path.dirname(os.path.dirname(found[0]))
    sys.path.insert(0, site)
    os.environ["PYTHONPATH"] = site
