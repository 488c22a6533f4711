#!/usr/bin/env python3
"""Checks that every source and every header compiles on its own: each goes through the
compiler's front end alone (-fsyntax-only, no code generation), with the flags its build
gives it in BUILD_DIR/compile_commands.json.

usage: syntax_check.py BUILD_DIR JOBS

A build with unity batches compiles a source after its batch neighbours, so one that leans
on them for a declaration or an include builds there and fails in a build without batches;
the batches of BUILD_DIR are opened and each of their sources checked alone, with the
batch's flags. A header is checked as the first thing a source includes, with the flags of
a source of its own folder. The front end alone costs a fraction of a build without
batches. Prints the diagnostics of every file that has any, then "N sources and N headers,
N with errors, N with warnings"; exits non-zero when a file has an error or a warning.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Alone, a header is the main file: what is normal in a header is no fault there.
HEADER_ALONE = ["-Wno-pragma-once-outside-header", "-Wno-unused-const-variable", "-Wno-unused-function",
                "-Wno-unused-variable", "-Wno-unused-member-function", "-Wno-unneeded-internal-declaration"]


def flags_of(entry):
    """The entry's compiler and flags without its source, its output and what only code
    generation needs (the launcher, dependency files, sanitizers)."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a == entry["file"] or a.startswith("-fsanitize"):
            continue
        out.append(a)
    compiler = args[0]
    if os.path.basename(compiler) == "ccache":
        compiler, out = out[0], out[1:]
    return [compiler] + out


def main(build, jobs):
    root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(build)
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    # (source, flags) to check, each once; per folder of the source tree, flags by source name.
    sources = {}
    by_folder = {}
    for e in entries:
        path = os.path.abspath(os.path.join(e["directory"], e["file"]))
        flags = flags_of(e)
        if "/Unity/unity_" in path:
            members = re.findall(r'^#include "([^"]+)"', open(path, errors="replace").read(), re.M)
        else:
            members = [path]
        for m in members:
            rel = os.path.relpath(m, root)
            if rel.startswith(".."):
                continue  # generated in the build folder (resources): nothing of ours to check
            sources.setdefault((rel, tuple(flags)), None)
            folder, name = os.path.split(rel)
            by_folder.setdefault(folder, {}).setdefault(os.path.splitext(name)[0], flags)
    headers = subprocess.run(["git", "ls-files", "*.h"], cwd=root, stdout=subprocess.PIPE, text=True,
                             check=True).stdout.split()

    def header_flags(header):
        folder, name = os.path.split(header)
        stem = os.path.splitext(name)[0]
        while True:
            known = by_folder.get(folder)
            if known:
                # The header's own source knows its definitions and include paths best.
                return known.get(stem) or next(iter(known.values()))
            if not folder:
                return flags_of(entries[0])
            folder = os.path.dirname(folder)

    work = [(rel, list(flags), []) for rel, flags in sources]
    work += [(h, header_flags(h), HEADER_ALONE + ["-x", "c++"]) for h in headers]

    def check(item):
        rel, flags, extra = item
        run = subprocess.run(flags + extra + ["-fsyntax-only", os.path.join(root, rel)], cwd=build,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        return run.returncode, run.stdout

    errors = warnings = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for status, text in pool.map(check, work):
            if status != 0:
                errors += 1
            elif "warning:" in text:
                warnings += 1
            if status != 0 or "warning:" in text:
                print(text, end="" if text.endswith("\n") else "\n", flush=True)
    print(f"{len(sources)} sources and {len(headers)} headers, {errors} with errors, {warnings} with warnings")
    return 1 if errors or warnings else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
