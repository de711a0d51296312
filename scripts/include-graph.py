#!/usr/bin/python3
"""Prints the include graph between the project's folders, from the #include lines of its sources.

  scripts/include-graph.py [--files]

Each line is "FROM -> TO  (N)": N #include lines of files in FROM name a header of TO. A header is found
by its name among the project's own files (the build folders left out); a name that is no project file
(the C and C++ libraries, Debian's packages) is left out. Folders are the top-level ones, with tests/,
tools/tests/, view/tests/, web/tests/ and python/tests/ as folders of their own, so that a product
folder including a test folder shows. --files also lists each edge's including files.
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = (".c", ".cpp", ".h", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
NESTED = ("tests/support", "tests/cross", "tests/host", "tests", "tools/tests", "view/tests", "web/tests",
          "python/tests", "python/src")


def folder_of(rel):
    for nested in NESTED:
        if rel.startswith(nested + "/"):
            return nested
    return rel.split("/", 1)[0] if "/" in rel else "."


def project_files():
    for top, dirs, files in os.walk(ROOT):
        rel_top = os.path.relpath(top, ROOT)
        dirs[:] = [d for d in dirs if not d.startswith(("build", ".")) and d != "node_modules"]
        for f in files:
            if f.endswith(SOURCES):
                yield os.path.normpath(os.path.join(rel_top, f))


def main():
    files = sorted(project_files())
    by_name = collections.defaultdict(list)
    for f in files:
        by_name[os.path.basename(f)].append(f)
    edges = collections.Counter()
    includers = collections.defaultdict(set)
    for f in files:
        with open(os.path.join(ROOT, f), errors="replace") as src:
            for line in src:
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                # A path relative to the including file first, then the header of that name anywhere.
                beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
                targets = [beside] if beside in by_name.get(os.path.basename(name), []) else by_name.get(os.path.basename(name), [])
                if not targets:
                    continue
                target = sorted(targets, key=lambda t: (folder_of(t) != folder_of(f), t))[0]
                a, b = folder_of(f), folder_of(target)
                if a != b:
                    edges[(a, b)] += 1
                    includers[(a, b)].add(f)
    for (a, b), n in sorted(edges.items()):
        print(f"{a} -> {b}  ({n})")
        if "--files" in sys.argv[1:]:
            for f in sorted(includers[(a, b)]):
                print(f"    {f}")


if __name__ == "__main__":
    main()
