"""Builds the Python package matchkey with this tree's CMake build: the
extension matchkey._core is the CMake target matchkey_python, built for the
interpreter running this script; the pure-Python modules come from python/.

The metadata is in pyproject.toml. setuptools' own files go to build-python/
(its CMake build to build-python/cmake-*), beside the tree's other builds.
The CMake build needs what ./dev setup installs (cmake, g++, GoogleTest,
pybind11-dev, python3-dev).
"""
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = os.path.join(ROOT, "build-python")
os.makedirs(BUILD_BASE, exist_ok=True)  # egg_info wants its folder there


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        match = re.search(r"project\(\s*matchkey\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        sys.exit("setup.py: no project(matchkey VERSION ...) in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    """An extension module that a CMake target builds."""

    def __init__(self, name, target, built_as):
        super().__init__(name, sources=[])
        self.target = target
        self.built_as = built_as  # its path in the CMake build folder


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not isinstance(ext, CMakeExtension):
            return super().build_extension(ext)
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: cmake is not installed (Debian: apt-get install cmake g++ libgtest-dev "
                     "pybind11-dev python3-dev, or ./dev setup)")
        # One CMake build per interpreter: the module is built for this one.
        tag = sysconfig.get_config_var("SOABI") or "python%d.%d" % sys.version_info[:2]
        build_dir = os.path.join(BUILD_BASE, "cmake-" + tag)
        configure = [cmake, "-S", ROOT, "-B", build_dir, "-DMATCHKEY_PYTHON=" + sys.executable,
                     "-DMATCHKEY_BENCH=OFF", "-DPG_CONFIG="]
        result = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # Without what the module needs, the configure leaves it out and says why.
        left_out = re.search(r"^-- Python package left out: (.*)$", result.stdout, re.M)
        if result.returncode != 0 or left_out:
            print(result.stdout, file=sys.stderr)
            sys.exit("setup.py: " + (left_out.group(1) if left_out else "the CMake configure failed (see above)"))
        subprocess.run([cmake, "--build", build_dir, "--target", ext.target, "-j", str(os.cpu_count() or 1)],
                       check=True)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build_dir, ext.built_as), target)
        # The build keeps debugging information; the installed module needs none.
        strip = shutil.which("strip")
        if strip:
            subprocess.run([strip, "--strip-unneeded", target], check=True)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("matchkey._core", "matchkey_python",
                                os.path.join("python", "matchkey", "_core" + sysconfig.get_config_var("EXT_SUFFIX")))],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
