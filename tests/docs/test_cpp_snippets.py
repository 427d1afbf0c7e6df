"""The C++ examples of README.md and docs/*.md (their ```cpp blocks),
compiled and linked against the libraries of the build, as a program of
their own: the lines that declare (#include, using) at the top, the rest
inside main(). A snippet that is a whole program (it has a main) is taken
as it is.

Usage: test_cpp_snippets.py COMPILER SOURCE_DIR LIBRARY..."""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import examples  # noqa: E402

COMPILER, SOURCE_DIR, LIBRARIES = None, ROOT, []


def program_of(snippet):
    if "int main(" in snippet:
        return snippet
    top, body = [], []
    for line in snippet.splitlines():
        (top if line.startswith(("#include", "using ")) and not body else body).append(line)
    return "\n".join(top) + "\n\nint main() {\n" + "\n".join("    " + line for line in body) + "\n    return 0;\n}\n"


class CppSnippetsTest(unittest.TestCase):
    def test_every_cpp_example_compiles_and_links(self):
        documents = ["README.md"] + sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
        compiled = 0
        for document in documents:
            with open(os.path.join(ROOT, document), encoding="utf-8") as f:
                text = f.read()
            for line, snippet in examples.blocks(text, "cpp"):
                with self.subTest(document=document, line=line), tempfile.TemporaryDirectory() as folder:
                    source = os.path.join(folder, "snippet.cpp")
                    with open(source, "w", encoding="utf-8") as f:
                        f.write(program_of(snippet))
                    result = subprocess.run([COMPILER, "-std=c++20", "-Wall", "-Wextra", "-Werror",
                                             "-Wno-unused-variable", "-Wno-unused-but-set-variable", "-I", SOURCE_DIR, source, "-o",
                                             os.path.join(folder, "snippet"), *LIBRARIES, "-pthread"],
                                            capture_output=True, text=True, timeout=120)
                    self.assertEqual(result.returncode, 0, f"{document} line {line}:\n{result.stderr}")
                    compiled += 1
        self.assertGreater(compiled, 0, "no ```cpp example in README.md or docs/")


if __name__ == "__main__":
    COMPILER, SOURCE_DIR, LIBRARIES = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
