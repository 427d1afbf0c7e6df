"""The package under test is the installed one, not the build tree's."""
import os

import matchkey


def test_the_package_comes_from_the_install():
    installed = os.environ.get("MATCHKEY_INSTALLED_DIR")
    assert installed, "run through run_installed.py"
    assert os.path.realpath(matchkey.__file__).startswith(os.path.realpath(installed) + os.sep)
    assert os.path.realpath(matchkey._core.__file__).startswith(os.path.realpath(installed) + os.sep)
