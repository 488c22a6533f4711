#!/usr/bin/env python3
# Lists product functions that no source names except their own declarations and
# definitions, so dead code can be found and counted the same way each time.
"""Count unreached product functions.

Functions come from universal-ctags (definitions and prototypes) over the product
folders; references are a word count over product, test and benchmark sources with
comments removed. A name counts as unreached when all its occurrences in the sources
are its own tags (each declaration and definition names it once). Names shared by
several functions are counted together, so an overload or a same-named member that is
called keeps the others too: the count errs on the side of "reached".

Virtual functions and overrides are left out (a caller through the base class or the
toolkit names them elsewhere or not at all), as are constructors, destructors,
operators and main.

  tools/unreached.py [--docs DIR]            # unreached (and not named in DIR's *.md)
  tools/unreached.py --docs DIR --named      # unreached but named in a document of DIR
  tools/unreached.py --tests                 # reached only from tests or benchmarks
  tools/unreached.py --count [--docs DIR]    # the three totals and the lines they take

A function named in the design documents of --docs (its name, or for a getter or
setter Get/Set + X, the property X) is kept and counted apart.
"""
import argparse
import json
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST_DIRS = ("tests", "bench")
SKIP_DIRS = ("build", ".git", "docs", "cmake")
SOURCE_EXT = (".cpp", ".h", ".c", ".inc", ".hpp")

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# Comments go, strings and character literals stay (a name in a string may be how
# a function is reached), raw strings are rare enough to be read as code.
LEXEME = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S)


def sources():
    for top in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, top)
        if top.startswith(".") or top in SKIP_DIRS or not os.path.isdir(path):
            continue
        for base, dirs, files in os.walk(path):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    rel = os.path.relpath(os.path.join(base, name), ROOT)
                    yield rel, top in TEST_DIRS


def strip_comments(text):
    return LEXEME.sub(lambda m: " " if m.group(0)[0] == "/" else m.group(0), text)


def ctags(files):
    cmd = ["ctags", "-f", "-", "--output-format=json", "--languages=C++,C",
           "--language-force=C++", "--kinds-C++=fp", "--fields=+neKSZ", "--fields-C++=+{properties}",
           "-L", "-"]
    out = subprocess.run(cmd, input="\n".join(files), capture_output=True,
                         text=True, cwd=ROOT, check=True).stdout
    for line in out.splitlines():
        if line.startswith("{"):
            yield json.loads(line)


def collect():
    product, tests = [], []
    for rel, is_test in sources():
        (tests if is_test else product).append(rel)
    counts = {False: Counter(), True: Counter()}
    for rel in product + tests:
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        counts[rel in tests].update(WORD.findall(text))
    tags = defaultdict(list)
    for tag in ctags(product):
        # ctags takes "static_assert(F(), ...)" for a prototype of F; it is a use.
        if tag["kind"] == "prototype" and "static_assert" in tag.get("pattern", ""):
            continue
        tags[tag["name"]].append(tag)
    return tags, counts[False], counts[True]


def is_excluded(name, entries):
    if name == "main" or name.startswith(("operator", "~", "__anon")):
        return True
    for e in entries:
        props = e.get("properties", "")
        if "virtual" in props or "override" in props or "pure" in props:
            return True
        scope = e.get("scope", "")
        if scope and scope.split("::")[-1] == name:  # constructor
            return True
        if "override" in e.get("pattern", ""):
            return True
    return False


def doc_words(folder):
    words = set()
    if folder and os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".md"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    words.update(WORD.findall(f.read()))
    return words


def is_named(name, words):
    """A document names the function, or the property it reads or writes."""
    if name in words:
        return True
    return name[:3] in ("Set", "Get") and name[3:] in words


def lines_of(entries):
    return sum(max(1, e.get("end", e["line"]) - e["line"] + 1)
               for e in entries if e["kind"] == "function")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--docs", help="folder of design documents (*.md) whose names are kept")
    ap.add_argument("--named", action="store_true")
    ap.add_argument("--tests", action="store_true")
    ap.add_argument("--count", action="store_true")
    args = ap.parse_args()

    tags, in_product, in_tests = collect()
    named_words = doc_words(args.docs)
    unreached, named, tests_only = [], [], []
    for name, entries in sorted(tags.items()):
        if is_excluded(name, entries):
            continue
        own = len(entries)
        if in_product[name] > own:
            continue
        if in_tests[name]:
            tests_only.append(name)
        elif is_named(name, named_words):
            named.append(name)
        else:
            unreached.append(name)

    def show(names):
        for name in names:
            for e in sorted(tags[name], key=lambda e: (e["kind"] != "function", e["path"])):
                if e["kind"] == "function" or len(tags[name]) == 1:
                    scope = e.get("scope", "")
                    full = f"{scope}::{name}" if scope else name
                    print(f"{e['path']}:{e['line']}: {full}")
                    break

    if args.count:
        for label, names in (("unreached", unreached), ("named in the documents", named),
                             ("used only by tests", tests_only)):
            lines = sum(lines_of(tags[n]) for n in names)
            print(f"{label}: {len(names)} functions, {lines} lines")
    elif args.named:
        show(named)
    elif args.tests:
        show(tests_only)
    else:
        show(unreached)
    return 0


if __name__ == "__main__":
    sys.exit(main())
