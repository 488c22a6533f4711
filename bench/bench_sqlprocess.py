#!/usr/bin/env python3
"""Whole processes on one large table, this engine's tools/sqlrun against SQLite's sqlite3.

usage: bench_sqlprocess.py SQLRUN [WORKDIR]   (rows: TAGVANE_BENCH_N, 1,000,000)

The table t (ID the row identity, K a unique indexed integer, A, B, C texts of a few
ASCII characters in STRING(255) columns; SQLite: INTEGER PRIMARY KEY and TEXT) is made
in each engine by the same rows (SQLite twice: in one transaction, and with each statement
committed on its own as this engine does; the making's ratio is given against both), then
printed: each file's size; the time of the load
(one INSERT ... SELECT of every row into an empty table u of the same columns, median of
TAGVANE_BENCH_REPEAT, each into a new u);
CREATE INDEX on two columns of u (median of TAGVANE_BENCH_REPEAT builds, each dropped
after); and, each as one process that opens the database and
the table for its one statement (median of TAGVANE_BENCH_REPEAT runs, 5): "K = k",
"ID = n", TOP 10 by K (SQLite: LIMIT 10), a GROUP BY over A; and 200 lookups by K in
one script, beside the same 200 on a table of one row (an open that works by the row
shows there as a ratio far above 1). The ratios to SQLite are printed last, with the
goals: file at most 2x; load and CREATE INDEX within 3x; lookups and TOP 10 within 2x
plus 10 ms; GROUP BY within 3x; and the join of two tables of TAGVANE_BENCH_JOIN_N rows
(200,000; an equi-join on an integer key, each row a text of ten characters in a
STRING(255) column) within 3x, its rows checked against SQLite's first (TAGVANE_BENCH_JOIN=0
leaves it out). TAGVANE_BENCH_LOAD=0 leaves the load and CREATE INDEX
out; TAGVANE_BENCH_QUERIES=0 leaves the statements and lookups out (the loads alone: the
making of t by inserts in batches, the INSERT ... SELECT, CREATE INDEX); TAGVANE_BENCH_KEEP=1
keeps the files (for a profiler). Each statement's line, the making of t and the
INSERT ... SELECT give the processes' processor time beside their wall time: on a loaded
machine a wall time waits.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROWS = int(os.environ.get("TAGVANE_BENCH_N", "1000000"))
REPEAT = int(os.environ.get("TAGVANE_BENCH_REPEAT", "5"))
SEED = 1024  # rows inserted one by one; the rest doubles them


CPU = []  # the processor time (user and system) of each process run, in turn


def run(args, script):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(args, input=script.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (args[0], done.stderr.decode(errors="replace")))
    return took, done.stdout


def seed_rows():
    return [(k, "a%d" % (k % 97), "b%d" % (k * 7 % 1009), "c%d" % k) for k in range(SEED)]


# The rows: a seed table y of SEED rows, then t filled from y a block at a time, each block
# one INSERT ... SELECT (a statement that reads the table it fills, or a join, is held whole
# in memory and refused past its budget).
def fill(rows, table):
    out = []
    for block in range(0, rows, SEED):
        take = min(SEED, rows - block)
        out.append("INSERT INTO t (K, A, B, C) SELECT N + %d, A, B, C FROM y WHERE N < %d" % (block + 1, take))
    return out


def our_make(sqlrun, db, rows):
    out = ["CREATE TABLE y (N INTEGER, A STRING(255), B STRING(255), C STRING(255))"]
    out += ["INSERT INTO y VALUES (%d, '%s', '%s', '%s')" % r for r in seed_rows()]
    out.append("CREATE TABLE t (ID AUTOINC, K INTEGER, A STRING(255), B STRING(255), C STRING(255), PRIMARY KEY (ID))")
    out += fill(rows, "t")
    out += ["DROP TABLE y", "CREATE INDEX tk ON t (K)"]
    return run([sqlrun, db, "-"], ";\n".join(out) + ";\n")[0]


# SQLite makes t in one transaction (one commit), or, like this engine, which has no
# transactions, with each statement committed on its own (autocommit, the same statements).
def lite_make(db, rows, one_transaction=True):
    begin, commit = (["BEGIN"], ["COMMIT"]) if one_transaction else ([], [])
    out = ["CREATE TABLE y (N INTEGER, A TEXT, B TEXT, C TEXT)"] + begin
    out += ["INSERT INTO y VALUES (%d, '%s', '%s', '%s')" % r for r in seed_rows()]
    out += commit + ["CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, A TEXT, B TEXT, C TEXT)"] + begin
    out += fill(rows, "t")
    out += commit + ["DROP TABLE y", "CREATE INDEX tk ON t (K)"]
    return run(["sqlite3", db], ";\n".join(out) + ";\n")[0]


JOIN_N = int(os.environ.get("TAGVANE_BENCH_JOIN_N", "200000"))


# The join's tables ja and jb, each of JOIN_N rows (K an integer key, S a text of ten
# characters in a STRING(255) column; SQLite: TEXT), made from a seed of SEED rows
# crossed with the block offsets in one INSERT ... SELECT per table.
def join_make(lite):
    text = "TEXT" if lite else "STRING(255)"
    out = ["CREATE TABLE js (N INTEGER, S %s)" % text, "CREATE TABLE jo (O INTEGER)"]
    out += (["BEGIN"] if lite else [])
    out += ["INSERT INTO js VALUES (%d, 's%09d')" % (k, k) for k in range(SEED)]
    out += ["INSERT INTO jo VALUES (%d)" % b for b in range(0, JOIN_N, SEED)]
    out += (["COMMIT"] if lite else [])
    for name in ("ja", "jb"):
        out.append("CREATE TABLE %s (K INTEGER, S %s)" % (name, text))
        out.append("INSERT INTO %s (K, S) SELECT js.N + jo.O, js.S FROM js, jo WHERE js.N + jo.O < %d" % (name, JOIN_N))
    out += ["DROP TABLE js", "DROP TABLE jo"]
    return ";\n".join(out) + ";\n"


JOIN = "SELECT a.K, a.S, b.S FROM ja a INNER JOIN jb b ON a.K = b.K"


def file_size(name):
    # A container past 2 GiB goes on in part files "<name>1", "<name>2", ...
    size, part = os.path.getsize(name), 1
    while os.path.exists(name + str(part)):
        size += os.path.getsize(name + str(part))
        part += 1
    return size


def median(f):
    return statistics.median(f() for _ in range(REPEAT))


# The median processor time of the last REPEAT processes run: on a loaded machine the
# wall time waits for other programs, this does much less.
def median_cpu():
    return statistics.median(CPU[-REPEAT:])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sqlrun = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="bench_sqlprocess.", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        ours, lite = os.path.join(work, "ours.mbd"), os.path.join(work, "lite.db")
        one, lone = os.path.join(work, "one.mbd"), os.path.join(work, "one.db")
        print("rows %d, %d repeats; making the tables" % (ROWS, REPEAT), flush=True)
        t_ours, t_lite = our_make(sqlrun, ours, ROWS), lite_make(lite, ROWS)
        print("made in %.1f s (ours, processor time %.1f s) and %.1f s (SQLite in one transaction, %.1f s)" %
              (t_ours, CPU[-2], t_lite, CPU[-1]), flush=True)
        # The same t again, each statement its own commit: the like-for-like figure for an
        # engine without transactions. Its file is dropped; the one made above is queried.
        each = os.path.join(work, "each.db")
        t_each = lite_make(each, ROWS, one_transaction=False)
        os.remove(each)
        print("SQLite with each statement committed on its own: %.1f s (processor time %.1f s)" %
              (t_each, CPU[-1]), flush=True)
        our_make(sqlrun, one, 1)
        lite_make(lone, 1)
        size_ours, size_lite = file_size(ours), os.path.getsize(lite)
        print("file: %d bytes against SQLite's %d" % (size_ours, size_lite), flush=True)
        # What the makings wrote goes to the disk first: a statement timed while the
        # system writes back another's pages waits for the disk now and then.
        os.sync()

        k, n = ROWS * 2 // 3 + 1, ROWS // 3 + 1
        cases = [
            ("K = k", "SELECT * FROM t WHERE K = %d" % k, "SELECT * FROM t WHERE K = %d" % k),
            ("ID = n", "SELECT * FROM t WHERE ID = %d" % n, "SELECT * FROM t WHERE ID = %d" % n),
            ("TOP 10", "SELECT TOP 10 * FROM t ORDER BY K", "SELECT * FROM t ORDER BY K LIMIT 10"),
            ("GROUP BY", "SELECT A, COUNT(*) FROM t GROUP BY A", "SELECT A, COUNT(*) FROM t GROUP BY A"),
        ]
        results = []
        queries = os.environ.get("TAGVANE_BENCH_QUERIES", "1") != "0"
        for name, q_ours, q_lite in cases if queries else []:
            a = median(lambda: run([sqlrun, ours, "-"], q_ours + ";\n")[0])
            a_cpu = median_cpu()
            b = median(lambda: run(["sqlite3", lite], q_lite + ";\n")[0])
            b_cpu = median_cpu()
            print("%-9s %8.1f ms  SQLite %8.1f ms   (processor time %.1f ms, SQLite %.1f ms)" %
                  (name, a * 1e3, b * 1e3, a_cpu * 1e3, b_cpu * 1e3), flush=True)
            results.append((name, a, b))

        big = small = None
        if queries:
            keys = "".join("SELECT * FROM t WHERE K = %d;\n" % (1 + i * 4999 % max(ROWS, 1)) for i in range(200))
            big = median(lambda: run([sqlrun, ours, "-"], keys)[0])
            small = median(lambda: run([sqlrun, one, "-"], keys)[0])
            print("200 lookups in one script: %.1f ms; on a table of one row %.1f ms" % (big * 1e3, small * 1e3))

        joined = None
        if os.environ.get("TAGVANE_BENCH_JOIN", "1") != "0":
            run([sqlrun, ours, "-"], join_make(False))
            run(["sqlite3", lite], join_make(True))
            a, out_ours = run([sqlrun, ours, "-"], JOIN + ";\n")
            b, out_lite = run(["sqlite3", lite], JOIN + ";\n")
            # Answered, and the same pairs (this engine prints a header line first).
            pairs = lambda Out, Sep: sorted(tuple(l.split(Sep)) for l in Out.decode().splitlines() if l[:1].isdigit())
            if len(pairs(out_ours, ",")) != JOIN_N or pairs(out_ours, ",") != pairs(out_lite, "|"):
                sys.exit("the join's rows differ from SQLite's")
            a = median(lambda: run([sqlrun, ours, "-"], JOIN + ";\n")[0])
            a_cpu = median_cpu()
            b = median(lambda: run(["sqlite3", lite], JOIN + ";\n")[0])
            b_cpu = median_cpu()
            joined = (a, b)
            print("join %d x %d: %.1f ms  SQLite %.1f ms   (processor time %.1f ms, SQLite %.1f ms)" %
                  (JOIN_N, JOIN_N, a * 1e3, b * 1e3, a_cpu * 1e3, b_cpu * 1e3), flush=True)

        load = copy_index = None
        if os.environ.get("TAGVANE_BENCH_LOAD", "1") != "0":
            u = "CREATE TABLE u (K INTEGER, A STRING(255), B STRING(255), C STRING(255));\n"
            lu = "CREATE TABLE u (K INTEGER, A TEXT, B TEXT, C TEXT);\n"
            fill = "INSERT INTO u SELECT K, A, B, C FROM t;\n"
            # Each load timed alone into a new u (made and dropped by processes of their
            # own), in turn with SQLite's: one run moves by a third on this machine.
            times, cpus = ([], []), ([], [])
            for repeat in range(REPEAT):
                for side, (args, make) in enumerate((([sqlrun, ours, "-"], u), (["sqlite3", lite], lu))):
                    run(args, make)
                    times[side].append(run(args, fill)[0])
                    cpus[side].append(CPU[-1])
                    if repeat + 1 < REPEAT:
                        run(args, "DROP TABLE u;\n")
            a, b = statistics.median(times[0]), statistics.median(times[1])
            load = (a, b)
            print("INSERT ... SELECT: %.2f s  SQLite %.2f s   (processor time %.2f s, SQLite %.2f s; runs %s and %s)" %
                  (a, b, statistics.median(cpus[0]), statistics.median(cpus[1]),
                   "/".join("%.2f" % t for t in times[0]), "/".join("%.2f" % t for t in times[1])), flush=True)
            # Each build timed alone, the index dropped after it by a process of its own.
            def build(args, drop):
                took = run(args, "CREATE INDEX ub ON u (B, C);\n")[0]
                run(args, drop)
                return took
            a = median(lambda: build([sqlrun, ours, "-"], "DROP INDEX u.ub;\n"))
            b = median(lambda: build(["sqlite3", lite], "DROP INDEX ub;\n"))
            copy_index = (a, b)
            print("CREATE INDEX on two columns: %.2f s  SQLite %.2f s" % (a, b), flush=True)

        print("ratios (ours / SQLite):")
        print("  file %.2fx (goal 2x)" % (size_ours / size_lite))
        print("  making t (inserts in batches) %.2fx against one transaction (goal 3x), %.2fx against"
              " each statement committed" % (t_ours / t_lite, t_ours / t_each))
        if load:
            print("  INSERT ... SELECT %.2fx (goal 3x)" % (load[0] / load[1]))
            print("  CREATE INDEX %.2fx (goal 3x)" % (copy_index[0] / copy_index[1]))
        for name, a, b in results:
            if name == "GROUP BY":
                print("  %s %.2fx (goal 3x)" % (name, a / b))
            else:
                met = "met" if a <= 2 * b + 0.010 else "not met"
                print("  %s %.2fx, %.1f ms over 2x + 10 ms: %s" % (name, a / b, (a - 2 * b - 0.010) * 1e3, met))
        if big is not None:
            print("  200 lookups, this table / one row: %.2fx" % (big / small))
        if joined:
            print("  join %d x %d %.2fx (goal 3x)" % (JOIN_N, JOIN_N, joined[0] / joined[1]))
    finally:
        if os.environ.get("TAGVANE_BENCH_KEEP") == "1":
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
