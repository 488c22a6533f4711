#!/usr/bin/env python3
"""Checks that every source compiles on its own: each translation unit of a build
configured without unity batches goes through the compiler's front end alone.

usage: syntax_check.py BUILD_DIR JOBS

Runs each command of BUILD_DIR/compile_commands.json with -fsyntax-only instead of
writing an object, JOBS at a time; prints the diagnostics of every source that has
any, then "N sources, N with errors, N with warnings". Exits non-zero when a source
has an error or a warning. The test command's sanitizer build compiles every source
alone already; this shows gcc's own warnings without a whole build without batches.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def front_end_only(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    # The launcher (ccache) caches objects, not front-end runs.
    if os.path.basename(out[0]) == "ccache":
        out = out[1:]
    return out + ["-fsyntax-only"]


def check(entry):
    run = subprocess.run(front_end_only(entry), cwd=entry["directory"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    return entry["file"], run.returncode, run.stdout


def main(build, jobs):
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    # A source compiled into two targets with the same flags is checked once.
    seen = set()
    unique = []
    for e in entries:
        key = (e["file"], e.get("command", str(e.get("arguments"))).split(" -o ")[0])
        if key not in seen:
            seen.add(key)
            unique.append(e)
    errors = warnings = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, status, text in pool.map(check, unique):
            if status != 0:
                errors += 1
            elif "warning:" in text:
                warnings += 1
            if status != 0 or "warning:" in text:
                print(text, end="" if text.endswith("\n") else "\n", flush=True)
    print(f"{len(unique)} sources, {errors} with errors, {warnings} with warnings")
    return 1 if errors or warnings else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
