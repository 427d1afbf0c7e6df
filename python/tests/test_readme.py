"""The Python examples of README.md, docs/python.md and docs/batch-tool.md
(their ```pycon blocks), run as doctests against the installed package, in
the source tree so that they find examples/."""
import doctest
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "docs"))
import examples  # noqa: E402

DOCUMENTS = ("README.md", "docs/python.md", "docs/batch-tool.md")


def _sessions(document):
    with open(os.path.join(ROOT, document), encoding="utf-8") as f:
        return [(document, line, session) for line, session in examples.blocks(f.read(), "pycon")]


SESSIONS = [s for document in DOCUMENTS for s in _sessions(document)]


@pytest.mark.parametrize("document,line,session", SESSIONS, ids=[f"{d}:{line}" for d, line, _ in SESSIONS])
def test_session(document, line, session, monkeypatch):
    pytest.importorskip("pandas")
    monkeypatch.chdir(ROOT)
    test = doctest.DocTestParser().get_doctest(session, {}, document, document, line)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=sys.stdout.write)
    assert runner.failures == 0, f"{document} line {line}: {runner.failures} example(s) failed"


@pytest.mark.parametrize("document", DOCUMENTS)
def test_document_has_python_sessions(document):
    assert _sessions(document)
