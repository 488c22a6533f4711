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

A header that a source includes first is the start of that source: it is put through the
front end alone once, as a precompiled header with that source's flags, and the source is
then checked on top of it (-include-pch), which is the same as reading the header first, so
neither the header's own check nor the source's parses it twice. Other headers are checked
alone as before.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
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

    header_set = set(headers)

    def first_header(rel, flags):
        """The tree's header that the source includes before anything else (no directive
        before it but comments), or None."""
        text = open(os.path.join(root, rel), errors="replace").read()
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            m = re.match(r'#\s*include\s*"([^"]+)"', line)
            if not m:
                return None
            dirs = [os.path.join(root, os.path.dirname(rel))]
            dirs += [f[2:] for f in flags if f.startswith("-I") and len(f) > 2]
            for d in dirs:
                path = os.path.normpath(os.path.join(build, d, m.group(1)))
                if os.path.exists(path):
                    h = os.path.relpath(path, root)
                    # Only a guarded header: the source's own include of it must be a no-op.
                    guarded = re.search(r"^\s*#\s*(pragma\s+once|ifndef)\b", open(path, errors="replace").read(), re.M)
                    return h if h in header_set and guarded else None
            return None
        return None

    # (header, flags) -> the sources that include it first with those flags.
    groups = {}
    alone = []
    for rel, flags in sources:
        h = first_header(rel, flags)
        if h:
            groups.setdefault((h, flags), []).append(rel)
        else:
            alone.append((rel, list(flags)))
    covered = {h for h, _ in groups}
    work = [("source", rel, flags) for rel, flags in alone]
    work += [("group", h, list(flags), members) for (h, flags), members in groups.items()]
    work += [("header", h, header_flags(h)) for h in headers if h not in covered]
    pch_dir = tempfile.mkdtemp(prefix="syntax_check.")

    def run(args):
        run = subprocess.run(args, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace")
        return run.returncode, run.stdout

    def check(item):
        """A list of (status, diagnostics), one per file checked."""
        if item[0] == "source":
            return [run(item[2] + ["-fsyntax-only", os.path.join(root, item[1])])]
        if item[0] == "header":
            return [run(item[2] + HEADER_ALONE + ["-x", "c++", "-fsyntax-only", os.path.join(root, item[1])])]
        _, h, flags, members = item
        pch = tempfile.mktemp(suffix=".pch", dir=pch_dir)
        results = [run(flags + HEADER_ALONE + ["-x", "c++-header", os.path.join(root, h), "-o", pch])]
        # Without a header that did not build, each source still reports its own faults.
        base = flags + (["-include-pch", pch] if results[0][0] == 0 else [])
        for rel in members:
            results.append(run(base + ["-fsyntax-only", os.path.join(root, rel)]))
        if os.path.exists(pch):
            os.remove(pch)
        return results

    errors = warnings = 0
    # The groups first, the largest first: they are the long tasks.
    work.sort(key=lambda item: -len(item[3]) if item[0] == "group" else 0)
    try:
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for results in pool.map(check, work):
                for status, text in results:
                    if status != 0:
                        errors += 1
                    elif "warning:" in text:
                        warnings += 1
                    if status != 0 or "warning:" in text:
                        print(text, end="" if text.endswith("\n") else "\n", flush=True)
    finally:
        for name in os.listdir(pch_dir):
            os.remove(os.path.join(pch_dir, name))
        os.rmdir(pch_dir)
    print(f"{len(sources)} sources and {len(headers)} headers, {errors} with errors, {warnings} with warnings")
    return 1 if errors or warnings else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
