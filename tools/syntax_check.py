#!/usr/bin/env python3
"""Checks that every source and every header compiles on its own: each goes through the
compiler's front end alone (-fsyntax-only, no code generation), with the flags its build
gives it in BUILD_DIR/compile_commands.json.

usage: syntax_check.py BUILD_DIR JOBS [--built [TARGET...]]

A build with unity batches compiles a source after its batch neighbours, so one that leans
on them for a declaration or an include builds there and fails in a build without batches;
the batches of BUILD_DIR are opened and each of their sources checked alone, with the
batch's flags. A header is checked as the first thing a source includes, with the flags of
a source of its own folder. The front end alone costs a fraction of a build without
batches. Prints the diagnostics of every file that has any, then "N sources and N headers,
N with errors, N with warnings"; exits non-zero when a file has an error or a warning.

The standard library and the toolkits are most of what each file reads, and most files
reach the same of them. Per set of flags, a few preludes are put through the front end once
each, as precompiled headers: the system headers (<...>, outside the tree, guarded) that at
least 90 %, 75 %, … of the files reach. Each file is checked on top of the largest prelude
whose every header the file reaches anyway, itself or through the tree's headers
(-include-pch); its own include of each is then a no-op. So a file that uses a name its
includes never declare still fails; what a prelude can hide is only a use placed above the
include that declares it. The templates the prelude's headers use are instantiated in the
prelude (-fpch-instantiate-templates), once: what a file's own code instantiates still is in
its check, and what a header's code instantiates is in that header's own. A -D of a name that no
system header mentions cannot change what they say, so it does not part files' preludes.

A folder of many files with one set of flags has preludes of its own too, of the system's
headers and then the tree's (guarded ones, never the file checked itself) that 75 %, 50 % or
25 % of its files reach: a header of the tree that most of a folder's sources include is
put through the front end once for the folder, not again in each source, on the same terms
(a file takes the largest such prelude whose every header it reaches anyway). The compiles
run on JOBS workers whatever the groups: a prelude is built once, its files are then checked
side by side.

With --built, BUILD_DIR is a build without unity batches that has just built the TARGETs
(its default targets, everything, when none is named): each source it compiled for them went
through the compiler alone there, with the same flags and warnings, so it is not checked
again; the headers and the sources of the targets it did not build are. A source whose
object is missing (its compile failed) is checked here too.
"""
import functools
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Alone, a header is the main file: what is normal in a header is no fault there.
# The preludes: the system headers at least this share of the files of one set of flags reach.
PRELUDE_SHARES = (0.9, 0.75, 0.6, 0.45, 0.3, 0.2, 0.1)
# A folder of at least FOLDER_FILES files of one set of flags has preludes of its own, of the
# system's and the tree's headers at least this share of them reach.
FOLDER_FILES = 8
FOLDER_SHARES = (0.75, 0.5, 0.25)
GUARD = re.compile(r"^\s*#\s*(pragma\s+once|ifndef)\b", re.M)
# Where the compiler finds <...> includes of its own (asked once, below).
SYSTEM_DIRS = []

HEADER_ALONE = ["-Wno-pragma-once-outside-header", "-Wno-unused-const-variable", "-Wno-unused-function",
                "-Wno-unused-variable", "-Wno-unused-member-function", "-Wno-unneeded-internal-declaration"]


def without_build_pch(args):
    """The arguments less the build's own precompiled header (TAGVANE_PCH): it puts the standard
    library and gtest before every source, which would hide a missing include of them here.
    gcc takes it as "-include .../cmake_pch.hxx", clang as "-Xclang -include-pch -Xclang
    ....pch -Xclang -include -Xclang .../cmake_pch.hxx"."""
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-Winvalid-pch":
            i += 1
            continue
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] in ("-include", "-include-pch") and \
                args[i + 2] == "-Xclang" and "/cmake_pch" in args[i + 3]:
            i += 4
            continue
        if a == "-include" and i + 1 < len(args) and "/cmake_pch" in args[i + 1]:
            i += 2
            continue
        out.append(a)
        i += 1
    return out


def flags_of(entry):
    """The entry's compiler and flags without its source, its output and what only code
    generation needs (the launcher, dependency files, sanitizers)."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    args = without_build_pch(args)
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


def compiled_alone(build, targets):
    """The sources (absolute paths) whose objects ninja made for the targets, each by a
    compile of its own (not a unity batch)."""
    listing = subprocess.run(["ninja", "-C", build, "-t", "commands"] + targets, stdout=subprocess.PIPE,
                             text=True, check=True).stdout
    done = set()
    for line in listing.splitlines():
        args = shlex.split(line)
        if "-c" not in args or "-o" not in args:
            continue
        source = os.path.abspath(os.path.join(build, args[args.index("-c") + 1]))
        out = os.path.join(build, args[args.index("-o") + 1])
        if "/Unity/unity_" not in source and os.path.isfile(out):
            done.add(source)
    return done


def main(build, jobs, targets):
    root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(build)
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    probe = subprocess.run([flags_of(entries[0])[0], "-E", "-v", "-x", "c++", "-"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    listing = probe.split("#include <...> search starts here:")[-1].split("End of search list.")[0]
    SYSTEM_DIRS.extend(line.strip() for line in listing.splitlines() if line.strip())
    # (source, flags) to check, each once; per folder of the source tree, flags by source name.
    sources = {}
    by_folder = {}
    skipped = compiled_alone(build, targets) if targets is not None else set()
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
            folder, name = os.path.split(rel)
            # Its flags still serve the folder's headers.
            by_folder.setdefault(folder, {}).setdefault(os.path.splitext(name)[0], flags)
            if os.path.abspath(m) in skipped:
                continue
            sources.setdefault((rel, tuple(flags)), None)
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

    directive = re.compile(r'^[ \t]*#[ \t]*(\w+)[ \t]*(?:([<"])([^>"\n]+)[>"])?', re.M)

    @functools.lru_cache(maxsize=None)
    def includes_of(path):
        """The file's includes outside any #if (a header's guard aside): (kind, name, where
        it resolves, or None)."""
        text = re.sub(r"/\*.*?\*/", "", open(path, errors="replace").read(), flags=re.S)
        found, depth, first = [], 0, True
        guarded = path.endswith(".h")
        for m in directive.finditer(text):
            word = m.group(1)
            if word == "include" and m.group(2):
                if depth == 0:
                    found.append((m.group(2), m.group(3)))
            elif word in ("if", "ifdef", "ifndef"):
                # A header's guard (its first #ifndef) is not a condition on what it includes.
                if not (first and guarded and word == "ifndef"):
                    depth += 1
                first = False
            elif word == "endif":
                depth = max(depth - 1, 0)
        return found

    def resolve(name, where, flags):
        dirs = ([where] if where else []) + [f[2:] for f in flags if f.startswith("-I") and len(f) > 2]
        dirs += [flags[i + 1] for i, f in enumerate(flags[:-1]) if f == "-isystem"] + SYSTEM_DIRS
        for d in dirs:
            candidate = os.path.normpath(os.path.join(build, d, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    @functools.lru_cache(maxsize=None)
    def guarded(path):
        return GUARD.search(open(path, errors="replace").read()) is not None

    def headers_reached(path, flags):
        """The guarded system headers (<...>, outside the tree) and the guarded headers of the
        tree (by path) that the file includes, itself or through the tree's headers, whatever
        the order; never the file itself."""
        system, tree, seen, stack = set(), set(), set(), [path]
        while stack:
            current = stack.pop()
            if current in seen:
                continue
            seen.add(current)
            for kind, name in includes_of(current):
                found = resolve(name, os.path.dirname(current) if kind == '"' else None, flags)
                if found and found.startswith(root + os.sep):
                    stack.append(found)
                    if found != path and found.endswith(".h") and guarded(found):
                        tree.add(found)
                elif found and kind == "<" and guarded(found):
                    system.add(name)
        return frozenset(system), frozenset(tree)

    items = [("source", rel, list(flags)) for rel, flags in sources]
    items += [("header", h, header_flags(h)) for h in headers]
    # The -D names that some system header mentions; the others are the tree's own.
    defined = {f[2:].split("=")[0] for e in entries for f in flags_of(e) if f.startswith("-D")}
    mentioned = set()
    if defined:
        system = [d for d in SYSTEM_DIRS if os.path.isdir(d)]
        system += [f[2:] if f.startswith("-I") else f for e in entries for f in flags_of(e)
                   if f.startswith("/") and os.path.isdir(f) and not f.startswith(root)]
        # The tree's headers too: a folder's prelude holds some of them.
        found = subprocess.run(["grep", "-rhoEw", "|".join(sorted(defined))] + sorted(set(system)) +
                               [os.path.join(root, h) for h in headers],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        mentioned = set(found.split())

    def shared_flags(flags):
        return tuple(f for f in flags if not f.startswith("-D") or f[2:].split("=")[0] in mentioned)

    # Per set of flags, preludes of the system headers most files reach, each the one before
    # and more; a file takes the largest whose every header it reaches anyway. A folder of
    # many files with the same flags has preludes of its own that hold the tree's headers
    # its files reach too (after the system's): a header compiled once for the folder, not
    # again in each of its sources.
    both = [headers_reached(os.path.join(root, item[1]), item[2]) for item in items]
    # A tree header's name in a prelude is '"' and its path; a system header's is its name.
    names = [frozenset(system | {'"' + t for t in tree}) for system, tree in both]
    families, folders = {}, {}
    for item, (system, _), r in zip(items, both, names):
        families.setdefault(shared_flags(item[2]), []).append(system)
        folders.setdefault((shared_flags(item[2]), os.path.dirname(item[1])), []).append(r)

    def ranked_preludes(sets, shares):
        often = {}
        for r in sets:
            for name in r:
                often[name] = often.get(name, 0) + 1
        # The system's first: the tree's headers come after them, as in the sources.
        ranked = sorted(often, key=lambda name: (name.startswith('"'), -often[name], name))
        out = []
        for share in shares:
            prelude = tuple(name for name in ranked if often[name] >= share * len(sets))
            if prelude and (not out or len(prelude) > len(out[-1])):
                out.append(prelude)
        return out

    preludes = {key: ranked_preludes(sets, PRELUDE_SHARES) for key, sets in families.items()}
    folder_preludes = {key: [p for p in ranked_preludes(sets, FOLDER_SHARES) if any(n[0] == '"' for n in p)]
                       for key, sets in folders.items() if len(sets) >= FOLDER_FILES}
    groups = {}
    work = []
    for item, (system, _), r in zip(items, both, names):
        key = shared_flags(item[2])
        # The largest fitting prelude of the file's folder, else of the system's headers.
        fitting = [p for p in folder_preludes.get((key, os.path.dirname(item[1])), []) if r.issuperset(p)]
        fitting = fitting or [p for p in preludes[key] if system.issuperset(p)]
        if fitting:
            groups.setdefault((key, fitting[-1]), []).append(item)
        else:
            work.append(("alone", [item]))
    work += [("group", members, list(key), prelude) for (key, prelude), members in groups.items()]
    pch_dir = tempfile.mkdtemp(prefix="syntax_check.")

    def run(args):
        run = subprocess.run(args, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace")
        return run.returncode, run.stdout

    def command(item, base):
        kind, rel, flags = item
        if kind == "source":
            return flags + base + ["-fsyntax-only", os.path.join(root, rel)]
        return flags + HEADER_ALONE + base + ["-x", "c++", "-fsyntax-only", os.path.join(root, rel)]

    errors = warnings = 0
    # The compiles run on `jobs` workers; a group's task builds its prelude there, then puts
    # its files there one by one, so that a large group is checked side by side, and removes
    # its prelude once they are done. At most 2 * jobs groups (and their preludes) at once.
    compiles = ThreadPoolExecutor(max_workers=jobs)

    def check(task):
        """A list of (status, diagnostics), one per file checked."""
        if task[0] == "alone":
            return [compiles.submit(run, command(task[1][0], [])).result()]
        _, members, flags, prefix = task
        fd, header = tempfile.mkstemp(suffix=".h", dir=pch_dir)
        with os.fdopen(fd, "w") as f:
            f.write("".join(f"#include {p}\"\n" if p.startswith('"') else f"#include <{p}>\n" for p in prefix))
        pch = header + ".pch"
        # Its own faults, if any, are reported by the files' checks and the headers' own.
        # The templates the prelude's headers use are instantiated once, in the prelude, not
        # again at the end of each file checked on it (clang; about half of a test file's time).
        once = ["-fpch-instantiate-templates"] if "clang" in os.path.basename(flags[0]) else []
        built = compiles.submit(run, flags + HEADER_ALONE + once + ["-x", "c++-header", header, "-o", pch]).result()[0] == 0
        base = ["-include-pch", pch] if built else []
        results = [f.result() for f in [compiles.submit(run, command(item, base)) for item in members]]
        for path in (header, pch):
            if os.path.exists(path):
                os.remove(path)
        return results

    # The largest groups first: they are the long tasks.
    work.sort(key=lambda task: -len(task[1]))
    try:
        with ThreadPoolExecutor(max_workers=2 * jobs) as groups_pool:
            for results in groups_pool.map(check, work):
                for status, text in results:
                    if status != 0:
                        errors += 1
                    elif "warning:" in text:
                        warnings += 1
                    if status != 0 or "warning:" in text:
                        print(text, end="" if text.endswith("\n") else "\n", flush=True)
    finally:
        compiles.shutdown()
        for name in os.listdir(pch_dir):
            os.remove(os.path.join(pch_dir, name))
        os.rmdir(pch_dir)
    built = f" ({len(skipped)} more compiled alone by the build)" if targets is not None else ""
    print(f"{len(sources)} sources{built} and {len(headers)} headers, {errors} with errors, {warnings} with warnings")
    return 1 if errors or warnings else 0


if __name__ == "__main__":
    if len(sys.argv) < 3 or (len(sys.argv) > 3 and sys.argv[3] != "--built"):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2]), sys.argv[4:] if len(sys.argv) > 3 else None))
