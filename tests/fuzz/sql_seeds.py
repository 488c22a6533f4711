#!/usr/bin/env python3
"""Writes the large seeds of fuzz_sqlscript into OUTDIR: scripts far longer than any real
query (flat chains of operators, set operations and joins, huge literals, long OR lists),
made here instead of kept as files of hundreds of kilobytes.

  sql_seeds.py OUTDIR
"""
import os
import sys


def chain(piece, times, separator):
    return separator.join([piece] * times)


def joins(n):
    # Over b, whose keys are unique: the chain's length is the point, not its rows
    # (self-join-budget.sql in the corpus is the join whose rows double at each step).
    return "SELECT * FROM b b0" + "".join(
        " JOIN b b%d ON b%d.k = b%d.k" % (i, i - 1, i) for i in range(1, n + 1))


def seeds():
    # The fuzz target's tables are a (k, x) and b (k, y, n).
    yield "product-50000", "SELECT " + chain("k", 50000, "*") + " FROM a"
    yield "product-128", "SELECT " + chain("k", 128, "*") + " FROM a"
    yield "quotients-in-condition", "SELECT x FROM a WHERE " + chain("k", 50000, " / ") + " = 1"
    yield "union-10000", chain("SELECT k FROM a", 10000, " UNION ")
    yield "union-128", chain("SELECT k FROM a", 128, " UNION ")
    yield "intersect-1000", chain("SELECT k FROM a", 1000, " INTERSECT ")
    # The tests run 100,000 alternatives in the release build; under the sanitizers a
    # twentieth of the list stays well within the fuzzer's time limit.
    yield "or-5000", "SELECT x FROM a WHERE " + " OR ".join("k = %d" % i for i in range(5000, 0, -1))
    yield "joins-1000", joins(1000)
    yield "joins-200", joins(200)
    # 127 joins (the most allowed) run in the release tests; under the sanitizers a
    # quarter as many stay within the fuzzer's time limit.
    yield "joins-32", joins(32)
    yield "from-items-10000", "SELECT a0.k FROM a a0" + "".join(", a a%d" % i for i in range(1, 10000))
    yield "literal-at-bound", "SELECT LENGTH('" + "x" * (1 << 20) + "') FROM a"
    yield "literal-past-bound", "SELECT LENGTH('" + "x" * ((1 << 20) + 1) + "') FROM a"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, text in seeds():
        with open(os.path.join(out, name + ".sql"), "w", encoding="ascii") as f:
            f.write(text)


if __name__ == "__main__":
    main()
