"""Prints the folder, relative to the install prefix given, that this
interpreter reads packages from: Debian's lib/python3/dist-packages under /usr,
lib/python3.X/dist-packages under /usr/local, and anywhere else (a venv, a
user's folder) lib/python3.X/site-packages, the layout of a venv. Run at install
time, so that the folder suits the prefix installed to.

Usage: python3 site_dir.py PREFIX
"""
import os
import sys


def site_dir(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    found = []
    for d in sys.path:
        if not d.startswith(prefix + os.sep):
            continue
        rel = os.path.relpath(d, prefix)
        # /usr/local's folders are not /usr's
        if not rel.startswith("local" + os.sep) and os.path.basename(d) in ("dist-packages", "site-packages"):
            found.append(rel)
    debian = os.path.join("lib", "python3", "dist-packages")
    if debian in found:
        return debian
    if found:
        return found[0]
    return os.path.join("lib", "python%d.%d" % sys.version_info[:2], "site-packages")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(site_dir(sys.argv[1]))
