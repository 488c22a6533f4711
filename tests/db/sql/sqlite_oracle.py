#!/usr/bin/env python3
"""Runs the same steps through tools/sqlrun and through SQLite (Python's sqlite3) and
compares what they answer.

usage: sqlite_oracle.py SQLRUN WORKDIR steps    < steps.json
       sqlite_oracle.py SQLRUN WORKDIR random SEED STEPS

steps.json is a list of {"ours": SQL, "lite": SQL, "query": bool, "order": [[column,
desc], ...], "changes": n}: each step's "ours" runs through sqlrun on one database file
and "lite" through one SQLite database. A query's rows must be equal: as a multiset,
and, with "order", in the order of those columns (rows with equal keys as multisets).
"changes", when given, is checked against SQLite's changes() after the step; "refused":
true means both sides must refuse the step (it changes nothing on either). Columns
are matched by name; NULL is an empty field, Booleans 1/0, numbers compare as numbers.

"random" runs a model-based sequence: random INSERT, UPDATE, DELETE and SELECT
statements on one table, and after every step both sides' whole tables must agree.

Prints the first difference and exits 1; prints "ok N" and exits 0 when all agree.
"""
import csv
import io
import json
import os
import random
import sqlite3
import subprocess
import sys


def run_ours(sqlrun, db, script):
    p = subprocess.run([sqlrun, db, "-"], input=script.encode(), capture_output=True)
    if p.returncode != 0:
        raise RuntimeError("sqlrun failed (%d) on %r: %s" % (p.returncode, script, p.stderr.decode()))
    return split_sets(p.stdout.decode())


def split_sets(text):
    sets = []
    # Result sets are separated by one blank line; fields may hold line breaks only
    # inside quotes, which the csv module reassembles.
    rows = list(csv.reader(io.StringIO(text, newline="")))
    block = []
    for r in rows:
        if r == []:
            if block:
                sets.append(block)
            block = []
        else:
            block.append(r)
    if block:
        sets.append(block)
    return sets


def norm(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "1.0" if v else "0.0"
    if isinstance(v, (int, float)):
        return repr(float(v))
    if v == "true":
        return "1.0"
    if v == "false":
        return "0.0"
    try:
        return repr(float(v)) if v.strip() != "" and v.strip() == v else v
    except ValueError:
        return v


def ours_rows(block):
    header = [h.lower() for h in block[0]]
    return [dict(zip(header, (norm(x) for x in r))) for r in block[1:]]


def lite_rows(cur):
    header = [d[0].lower() for d in cur.description]
    return [dict(zip(header, (norm(x) for x in r))) for r in cur.fetchall()]


def key_of(row):
    return tuple(sorted(row.items()))


def compare(step, ours, lite):
    cols = sorted(set(lite[0].keys()) if lite else set())
    if ours and lite and set(ours[0].keys()) != set(lite[0].keys()):
        return "columns differ: ours %s, SQLite %s" % (sorted(ours[0].keys()), sorted(lite[0].keys()))
    if sorted(map(key_of, ours)) != sorted(map(key_of, lite)):
        return "rows differ:\n ours   %s\n SQLite %s" % (sorted(map(key_of, ours)), sorted(map(key_of, lite)))
    order = step.get("order")
    if order:
        def keys(rows):
            return [tuple(r[c.lower()] for c, _ in order) for r in rows]
        if keys(ours) != keys(lite):
            return "order differs:\n ours   %s\n SQLite %s" % (keys(ours), keys(lite))
    return None


def refused_by_ours(sqlrun, db, script):
    p = subprocess.run([sqlrun, db, "-"], input=script.encode(), capture_output=True)
    return p.returncode != 0


def run_steps(sqlrun, work, steps):
    # Our side runs as one script (every query prints its result set in turn), SQLite's
    # step by step; the n-th result set belongs to the n-th query. A step both must
    # refuse runs alone on our side, between the scripts of the steps around it.
    ours_db = os.path.join(work, "ours.qdb")
    sets = []
    batch = []
    for i, step in enumerate(steps + [{"refused": True}]):
        if not step.get("refused"):
            batch.append(step["ours"])
            continue
        if batch:
            sets += run_ours(sqlrun, ours_db, ";\n".join(batch))
        batch = []
        if "ours" in step and not refused_by_ours(sqlrun, ours_db, step["ours"]):
            return "step %d (%s): sqlrun did not refuse it" % (i, step["ours"])
    queries = sum(1 for step in steps if step.get("query") and not step.get("refused"))
    if len(sets) != queries:
        return "%d result sets from sqlrun for %d queries" % (len(sets), queries)
    lite = sqlite3.connect(os.path.join(work, "lite.db"))
    lite.execute("PRAGMA case_sensitive_like=ON")
    n = 0
    for i, step in enumerate(steps):
        cur = lite.cursor()
        if step.get("refused"):
            try:
                cur.execute(step["lite"])
            except sqlite3.Error:
                continue
            return "step %d (%s): SQLite did not refuse it" % (i, step["lite"])
        if step.get("query") or "changes" in step:
            cur.execute(step["lite"])
        else:
            cur.executescript(step["lite"])
        if step.get("query"):
            diff = compare(step, ours_rows(sets[n]), lite_rows(cur))
            n += 1
            if diff:
                return "step %d (%s): %s" % (i, step["ours"], diff)
        else:
            lite.commit()
            if "changes" in step and cur.rowcount != step["changes"]:
                return "step %d (%s): SQLite changed %d rows, ours %d" % (i, step["ours"], cur.rowcount,
                                                                        step["changes"])
    return None


def random_steps(seed, count):
    rng = random.Random(seed)
    words = ["ant", "bee", "cat", "dog", "eel", "fox", "gnu", "hen"]
    steps = [{"ours": "CREATE TABLE m (ID AUTOINC, A INTEGER, S STRING(12), F FLOAT, B BOOLEAN, PRIMARY KEY (ID))",
              "lite": "CREATE TABLE m (ID INTEGER PRIMARY KEY AUTOINCREMENT, A INTEGER, S TEXT, F REAL, B INTEGER)"}]

    def value(kind):
        if rng.random() < 0.15:
            return "NULL", "NULL"
        if kind == "A":
            v = str(rng.randint(-20, 20))
            return v, v
        if kind == "S":
            v = "'" + rng.choice(words) + rng.choice(["", "s", "x"]) + "'"
            return v, v
        if kind == "F":
            v = repr(rng.randint(-400, 400) / 8)
            return v, v
        b = rng.random() < 0.5
        return ("TRUE", "1") if b else ("FALSE", "0")

    def condition():
        kind = rng.choice(["A", "S", "F", "B", "ID"])
        if kind == "ID":
            n = str(rng.randint(0, 30))
            op = rng.choice(["=", "<", ">", "<=", ">=", "<>"])
            return "ID %s %s" % (op, n), "ID %s %s" % (op, n)
        if kind == "B":
            o, l = value("B")
            if o == "NULL":
                return "B IS NULL", "B IS NULL"
            return "B = " + o, "B = " + l
        o, l = value(kind)
        if o == "NULL":
            return "%s IS NOT NULL" % kind, "%s IS NOT NULL" % kind
        if kind == "S" and rng.random() < 0.3:
            pat = "'%" + rng.choice(words)[1:] + "%'"
            return "S LIKE " + pat, "S LIKE " + pat
        op = rng.choice(["=", "<", ">", "<=", ">=", "<>"])
        c = "%s %s %s" % (kind, op, o)
        d = "%s %s %s" % (kind, op, l)
        if rng.random() < 0.3:
            o2, l2 = condition()
            j = rng.choice(["AND", "OR"])
            return "(%s) %s (%s)" % (c, j, o2), "(%s) %s (%s)" % (d, j, l2)
        return c, d

    full = {"query": True, "ours": "SELECT * FROM m", "lite": "SELECT * FROM m"}
    for _ in range(count):
        r = rng.random()
        if r < 0.45:
            cols = [c for c in ["A", "S", "F", "B"] if rng.random() < 0.8] or ["A"]
            vals = [value(c) for c in cols]
            steps.append({"ours": "INSERT INTO m (%s) VALUES (%s)" % (", ".join(cols), ", ".join(v[0] for v in vals)),
                          "lite": "INSERT INTO m (%s) VALUES (%s)" % (", ".join(cols), ", ".join(v[1] for v in vals))})
        elif r < 0.65:
            col = rng.choice(["A", "S", "F", "B"])
            o, l = value(col)
            if col == "A" and rng.random() < 0.4:
                o = l = "A + 1"
            wo, wl = condition()
            steps.append({"ours": "UPDATE m SET %s = %s WHERE %s" % (col, o, wo),
                          "lite": "UPDATE m SET %s = %s WHERE %s" % (col, l, wl)})
        elif r < 0.8:
            wo, wl = condition()
            steps.append({"ours": "DELETE FROM m WHERE " + wo, "lite": "DELETE FROM m WHERE " + wl})
        else:
            wo, wl = condition()
            steps.append({"query": True, "ours": "SELECT ID, A, S FROM m WHERE " + wo,
                          "lite": "SELECT ID, A, S FROM m WHERE " + wl})
            continue
        steps.append(dict(full))
    return steps


def main():
    sqlrun, work, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "random":
        steps = random_steps(int(sys.argv[4]), int(sys.argv[5]))
    else:
        steps = json.load(sys.stdin)
    try:
        diff = run_steps(sqlrun, work, steps)
    except RuntimeError as e:
        diff = str(e)
    if diff:
        print(diff)
        sys.exit(1)
    print("ok %d" % len(steps))


if __name__ == "__main__":
    main()
