"""The console examples of README.md and docs/*.md, run as they are written:
each command in a folder holding a copy of examples/, with the batch tool on
PATH, its output (standard output and error together) what the document
shows; the commands of a block run one after another in the same folder.

An example that cannot run here (it needs PostgreSQL, root or a terminal) is
written as a ```sh block, which is not run."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import examples  # noqa: E402

MATCHKEY = os.path.abspath(os.environ["MATCHKEY"])

# The documents with console examples; each must have some.
DOCUMENTS = ("README.md", "docs/batch-tool.md", "docs/merge-purge.md")


def read(document):
    with open(os.path.join(ROOT, document), encoding="utf-8") as f:
        return f.read()


class ConsoleExamplesTest(unittest.TestCase):
    def test_every_console_example_gives_what_it_shows(self):
        env = dict(os.environ, PATH=os.path.dirname(MATCHKEY) + os.pathsep + os.environ.get("PATH", ""))
        for document in DOCUMENTS:
            ran = 0
            for line, block in examples.blocks(read(document), "console"):
                with tempfile.TemporaryDirectory(prefix="docs-") as folder:
                    shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(folder, "examples"))
                    for command, expected in examples.console_commands(block):
                        with self.subTest(document=document, line=line, command=command):
                            result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=env,
                                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                            self.assertEqual(result.stdout.decode("utf-8").splitlines(), expected)
                            ran += 1
            self.assertGreater(ran, 0, f"{document} has no console examples")

    def test_no_other_document_has_console_examples(self):
        # a console block in a document left out of DOCUMENTS would go untested
        documents = ["README.md"] + sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
        with_examples = [d for d in documents if any(examples.blocks(read(d), "console"))]
        self.assertEqual(sorted(with_examples), sorted(DOCUMENTS))


if __name__ == "__main__":
    unittest.main(verbosity=2)
