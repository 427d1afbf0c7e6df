"""README's Python examples (its ```pycon blocks), run as doctests against the
installed package, in the source tree so that they find examples/."""
import doctest
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "docs"))
import examples  # noqa: E402


def _sessions():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        return list(examples.blocks(f.read(), "pycon"))


@pytest.mark.parametrize("line,session", _sessions(), ids=lambda v: str(v) if isinstance(v, int) else "session")
def test_readme_session(line, session, monkeypatch):
    pytest.importorskip("pandas")
    monkeypatch.chdir(ROOT)
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", "README.md", line)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=sys.stdout.write)
    assert runner.failures == 0, f"README.md line {line}: {runner.failures} example(s) failed"


def test_readme_has_python_sessions():
    assert _sessions()
