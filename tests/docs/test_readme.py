"""README's console examples, run as they are written: each command in a
folder holding a copy of examples/, with the batch tool on PATH, its output
(standard output and error together) what the README shows; the commands of
a block run one after another in the same folder."""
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

MATCHKEY = os.environ["MATCHKEY"]


class ConsoleExamplesTest(unittest.TestCase):
    def test_every_console_example_gives_what_it_shows(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        env = dict(os.environ, PATH=os.path.dirname(MATCHKEY) + os.pathsep + os.environ.get("PATH", ""))
        ran = 0
        for line, block in examples.blocks(readme, "console"):
            with tempfile.TemporaryDirectory(prefix="readme-") as folder:
                shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(folder, "examples"))
                for command, expected in examples.console_commands(block):
                    with self.subTest(line=line, command=command):
                        result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=env,
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                        self.assertEqual(result.stdout.decode("utf-8").splitlines(), expected)
                        ran += 1
        self.assertGreater(ran, 0, "README has no console examples")


if __name__ == "__main__":
    unittest.main(verbosity=2)
