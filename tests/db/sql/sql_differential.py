#!/usr/bin/env python3
"""Differential test of the SQL engine against SQLite.

usage: sql_differential.py SQLRUN WORKDIR [--seed N] [--joins] [--print]

Makes a few tables (Integer, LargeInt, Float, String, Boolean and Date columns with
NULLs and duplicates, and one empty table), loads the same rows into a database file
through tools/sqlrun and into SQLite through Python's sqlite3, then runs a few hundred
queries generated from templates on both and compares the results: as multisets of
rows, and where ORDER BY fixes the order, in the order of the sort keys (rows with equal
keys as multisets); Floats with a relative tolerance. The statements that change data
(INSERT ... SELECT, SELECT ... INTO, UPDATE, DELETE) run last, each followed by a
SELECT of the table it changed.

Each template writes our statement and SQLite's side by side where the dialects spell
things differently; the few spellings that differ everywhere (TOP, MINUS, TRUE/FALSE,
CAST type names) are translated here. The dialect's deliberate divergences (see
docs/sql-dialect.md) are kept out of the shared corpus: text compares by the locale, so
the String columns hold letters only, no two words equal but for case, and SQLite's
column uses NOCASE; no empty text, no "/" by zero, no 32-bit overflow, no CAST of a
fraction to an integer, no NULL inside LIKE or "||" without spelling SQLite's side.

Among the templates: every text function over the NULL side of LEFT, RIGHT and FULL
joins, ORDER BY ... ID DESC with and without TOP (one table and joins), and SUM, AVG,
MIN, MAX, COUNT and HAVING over products and quotients of nullable columns; these draw
from a random generator of their own, so adding them left the rest of a seed's corpus
as it was.

After them come N random statements (--statements N, 0 by default), drawn from a
generator of their own: UPDATEs whose SET reads the columns their WHERE tests (the
changed row may leave the WHERE or move in an index's order; each is followed by a
SELECT of the whole table), DELETEs and INSERTs that keep that table's size, SELECTs
over it, and SELECTs over trees of joins (an INNER, LEFT, RIGHT or FULL join under
another, on either side) with WHERE conditions across the tables, equalities between
the two tables of the inner join included. Among them, from a generator of their own
(so the others are the statements earlier corpora had), self-joins of w, t1 or t2, one
side bare and one under an alias or both aliased (an alias may be another table's name),
by comma or by any kind of JOIN, with a third table beside them at times, their columns
qualified by the name each side goes by and a select item at times named like a column
the WHERE tests; and SELECTs, UPDATEs and DELETEs of w with qualified columns.

--non-ascii puts non-ASCII words into that table's text column and literals, and names
one of its columns with non-ASCII letters (on by default). SQLite's upper() and lower() change ASCII letters only,
so its side gets Python's for the run; the text of the random table is then compared
only by equality and LIKE, as the locale's order is not SQLite's.

--joins adds the join templates (on by default).
--print lists the generated statements instead of running them.
Prints the first difference and exits 1; prints "ok N" (N queries compared) and exits 0.
"""
import math
import os
import random
import re
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sqlite_oracle  # noqa: E402  (splits sqlrun's result sets, normalises fields)

# The join templates run by default; the switch stays for runs without them.
JOINS_ENABLED = True
# Non-ASCII words and a non-ASCII column name in the random statements.
NON_ASCII_ENABLED = True

LOWER_WORDS = ["ant", "bee", "dog", "fox", "gnu", "hen", "owl"]
CAPITAL_WORDS = ["Cat", "Emu"]
WORDS = LOWER_WORDS + CAPITAL_WORDS
DATES = ["2019-12-31", "2020-01-02", "2020-06-15", "2021-03-04", "2022-02-28"]
BIG = 10000000000  # LargeInt values reach past 32 bits


class Both:
    """A piece of statement text as each side spells it."""

    def __init__(self, ours, lite=None):
        self.ours = ours
        self.lite = ours if lite is None else lite


def render(template, **parts):
    """The template filled for each side; a part is a Both or plain text."""
    def side(which):
        return template.format(**{k: (getattr(v, which) if isinstance(v, Both) else v) for k, v in parts.items()})
    return side("ours"), side("lite")


def translate_lite(sql):
    """The spellings that differ in every statement, turned into SQLite's."""
    limit = ""
    m = re.search(r"\bTOP (\d+)(?:, (\d+))? ", sql)
    if m:
        limit = " LIMIT %s" % m.group(1)
        if m.group(2):
            limit += " OFFSET %d" % (int(m.group(2)) - 1)
        sql = sql[:m.start()] + sql[m.end():]
    sql = re.sub(r"\bMINUS\b", "EXCEPT", sql)
    sql = re.sub(r"\bTRUE\b", "1", sql)
    sql = re.sub(r"\bFALSE\b", "0", sql)
    sql = re.sub(r"\bAS STRING\)", "AS TEXT)", sql)
    sql = re.sub(r"\bAS FLOAT\)", "AS REAL)", sql)
    sql = re.sub(r"\bAS LARGEINT\)", "AS INTEGER)", sql)
    return sql + limit


# ---------------------------------------------------------------------------------
# Tables

def make_rows(rng):
    def maybe(v, p=0.15):
        return None if rng.random() < p else v

    t1 = []
    for _ in range(40):
        t1.append({
            "i": maybe(rng.randint(-3, 6)),
            "l": maybe(rng.choice([BIG * rng.randint(1, 4) + rng.randint(0, 3), rng.randint(-5, 5)])),
            "f": maybe(rng.randint(-12, 20) / 4),
            "s": maybe(rng.choice(WORDS)),
            "b": maybe(rng.random() < 0.5),
            "d": maybe(rng.choice(DATES)),
        })
    t2 = []
    for _ in range(18):
        t2.append({
            "k": maybe(rng.randint(0, 8)),
            "s": maybe(rng.choice(WORDS)),
            "f": maybe(rng.randint(-4, 12) / 4),
            "d": maybe(rng.choice(DATES)),
        })
    t4 = [{"k": k, "name": rng.choice(LOWER_WORDS)} for k in [1, 2, 2, 3, 5, 7, None]]
    return {"t1": t1, "m": t1, "t2": t2, "t3": [], "t4": t4}


COLUMNS = {
    # name: (ours type, SQLite type)
    "t1": [("i", "INTEGER", "INTEGER"), ("l", "LARGEINT", "INTEGER"), ("f", "FLOAT", "REAL"),
           ("s", "STRING(12)", "TEXT COLLATE NOCASE"), ("b", "BOOLEAN", "INTEGER"), ("d", "DATE", "TEXT")],
    "t2": [("k", "INTEGER", "INTEGER"), ("s", "STRING(12)", "TEXT COLLATE NOCASE"), ("f", "FLOAT", "REAL"),
           ("d", "DATE", "TEXT")],
    "t4": [("k", "INTEGER", "INTEGER"), ("name", "STRING(12)", "TEXT COLLATE NOCASE")],
}
COLUMNS["m"] = COLUMNS["t1"]
COLUMNS["t3"] = COLUMNS["t2"]
WITH_ID = {"t1", "m", "t2", "t3"}


def literal(v):
    if v is None:
        return Both("NULL")
    if isinstance(v, bool):
        return Both("TRUE" if v else "FALSE", "1" if v else "0")
    if isinstance(v, int):
        if abs(v) >= 2 ** 31:
            # Integer literals are 32-bit: a larger LargeInt is made by arithmetic.
            hi, lo = divmod(v, 100000)
            return Both("CAST(%d AS LARGEINT) * 100000 + %d" % (hi, lo), str(v))
        return Both(str(v))
    if isinstance(v, float):
        return Both(repr(v))
    return Both("'%s'" % v)


def load_steps(tables):
    ours, lite = [], []
    for name in ["t1", "m", "t2", "t3", "t4"]:
        cols = COLUMNS[name]
        o = ", ".join("%s %s" % (c, t) for c, t, _ in cols)
        q = ", ".join("%s %s" % (c, t) for c, _, t in cols)
        if name in WITH_ID:
            ours.append("CREATE TABLE %s (ID AUTOINC, %s, PRIMARY KEY (ID))" % (name, o))
            lite.append("CREATE TABLE %s (ID INTEGER PRIMARY KEY AUTOINCREMENT, %s)" % (name, q))
        else:
            ours.append("CREATE TABLE %s (%s)" % (name, o))
            lite.append("CREATE TABLE %s (%s)" % (name, q))
        names = ", ".join(c for c, _, _ in cols)
        for row in tables[name]:
            vals = [literal(row[c]) for c, _, _ in cols]
            ours.append("INSERT INTO %s (%s) VALUES (%s)" % (name, names, ", ".join(v.ours for v in vals)))
            lite.append("INSERT INTO %s (%s) VALUES (%s)" % (name, names, ", ".join(v.lite for v in vals)))
    return ours, lite


# ---------------------------------------------------------------------------------
# Queries

class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.steps = []

    def pick(self, seq):
        return self.rng.choice(seq)

    def query(self, template, order=(), **parts):
        ours, lite = render(template, **parts)
        self.steps.append({"ours": ours, "lite": translate_lite(lite), "query": True, "order": list(order)})

    def change(self, template, **parts):
        ours, lite = render(template, **parts)
        self.steps.append({"ours": ours, "lite": translate_lite(lite), "query": False})

    # A comparison of a t1 column with a value of its kind, NULLs included.
    def comparison(self, table="t1"):
        r = self.rng
        if table == "t2":
            col = r.choice(["k", "s", "f", "d"])
        elif table == "t1 beside t2":
            # Only the columns t2 lacks: the others would be ambiguous in a join.
            col = r.choice(["i", "l", "b"])
        else:
            col = r.choice(["i", "l", "f", "s", "b", "d"])
        op = r.choice(["=", "<>", "<", "<=", ">", ">=", "IS NULL", "IS NOT NULL", "BETWEEN", "IN", "NOT IN", "LIKE",
                       "NOT LIKE", "NOT"])
        if op in ("IS NULL", "IS NOT NULL"):
            return Both("%s %s" % (col, op))
        if col == "b":
            v = literal(r.random() < 0.5)
            if op not in ("=", "<>"):
                op = "="
            return Both("b %s %s" % (op, v.ours), "b %s %s" % (op, v.lite))
        value = self.value_of(col)
        if op == "LIKE" or op == "NOT LIKE":
            if col != "s":
                op = "="
            else:
                w = r.choice(WORDS)
                pat = r.choice(["%" + w[1:], w[:2] + "%", "_" + w[1:], "%" + w[1] + "%", w.upper()[:1] + "%"])
                # NULL takes part in LIKE as empty text here (so NOT LIKE holds for
                # it): SQLite's side says so.
                return Both("s %s '%s'" % (op, pat), "coalesce(s, '') %s '%s'" % (op, pat))
        if op == "BETWEEN":
            a, b = sorted([self.value_of(col), self.value_of(col)], key=lambda x: x[0])
            return Both("%s BETWEEN %s AND %s" % (col, a[1].ours, b[1].ours),
                        "%s BETWEEN %s AND %s" % (col, a[1].lite, b[1].lite))
        if op in ("IN", "NOT IN"):
            vals = [self.value_of(col)[1] for _ in range(r.randint(1, 3))]
            return Both("%s %s (%s)" % (col, op, ", ".join(v.ours for v in vals)),
                        "%s %s (%s)" % (col, op, ", ".join(v.lite for v in vals)))
        if op == "NOT":
            inner = self.comparison(table)
            return Both("NOT (%s)" % inner.ours, "NOT (%s)" % inner.lite)
        return Both("%s %s %s" % (col, op, value[1].ours), "%s %s %s" % (col, op, value[1].lite))

    def value_of(self, col):
        """(sort key, literal) of a value of the column's kind."""
        r = self.rng
        if col in ("i", "k"):
            v = r.randint(-2, 7)
        elif col == "l":
            v = r.choice([BIG * r.randint(1, 4), r.randint(-5, 5)])
        elif col == "f":
            v = r.randint(-8, 16) / 4
        elif col == "s" or col == "name":
            v = r.choice(WORDS)
            return (v.lower(), literal(v))
        else:
            v = r.choice(DATES)
        return (v, literal(v))

    def condition(self, table="t1"):
        a = self.comparison(table)
        if self.rng.random() < 0.45:
            b = self.comparison(table)
            j = self.pick(["AND", "OR"])
            return Both("(%s) %s (%s)" % (a.ours, j, b.ours), "(%s) %s (%s)" % (a.lite, j, b.lite))
        return a


COMPUTED = [
    # (ours, SQLite) of a computed column over t1, NULLs included
    Both("i + 1"), Both("i * 3 - 2"), Both("-i"), Both("l + i"), Both("l * 2"), Both("f * 2 + 0.5"), Both("f - i"),
    Both("i / 4", "i * 1.0 / 4"), Both("f / 2", "f / 2.0"),
    Both("UPPER(s)"), Both("LOWER(s)"), Both("TRIM(s)"),
    Both("s || '!'", "nullif(coalesce(s, '') || '!', '')"),
    Both("LENGTH(s)", "coalesce(length(s), 0)"),
    Both("POS('e', s)", "coalesce(instr(s, 'e'), 0)"),
    Both("SUBSTRING(s FROM 2 FOR 2)", "nullif(substr(s, 2, 2), '')"),
    Both("SUBSTRING(s, 2)", "nullif(substr(s, 2), '')"),
    Both("CAST(i AS FLOAT)"), Both("CAST(i AS STRING)"), Both("CAST(i AS LARGEINT) * 3"),
    Both("TOSTRING(d, 'YYYY')", "strftime('%Y', d)"),
    Both("TOSTRING(d, 'MM/DD')", "strftime('%m/%d', d)"),
]

AGGREGATES = [
    Both("COUNT(*)"), Both("COUNT(i)"), Both("COUNT(s)"), Both("COUNT(DISTINCT i)"), Both("COUNT(DISTINCT s)"),
    Both("SUM(i)"), Both("SUM(DISTINCT i)"), Both("SUM(l)"), Both("SUM(f)"), Both("AVG(i)"), Both("AVG(f)"),
    Both("AVG(DISTINCT f)"), Both("MIN(i)"), Both("MAX(i)"), Both("MIN(f)"), Both("MAX(l)"), Both("MIN(s)"),
    Both("MAX(s)"), Both("MIN(d)"), Both("MAX(d)"),
]


def generate(seed, joins):
    rng = random.Random(seed)
    g = Gen(rng)
    cols = ["ID", "i", "l", "f", "s", "b", "d"]

    # Projections, "*", aliases.
    g.query("SELECT * FROM t1")
    g.query("SELECT * FROM t3")
    g.query("SELECT s AS word, i AS n, ID FROM t1")
    for _ in range(6):
        pick = rng.sample(cols, rng.randint(1, 4))
        g.query("SELECT {c} FROM t1", c=", ".join(pick))

    # Computed columns, each at least once with a WHERE.
    for i, e in enumerate(COMPUTED):
        w = g.condition()
        g.query("SELECT ID, {e} AS x FROM t1 WHERE {w}", e=e, w=w)
    for _ in range(6):
        a, b = rng.sample(COMPUTED, 2)
        g.query("SELECT {a} AS x, {b} AS y, s FROM t1", a=a, b=b)

    # Every WHERE operator, with NULLs.
    for _ in range(70):
        g.query("SELECT ID, i, s FROM t1 WHERE {w}", w=g.condition())
    for _ in range(15):
        g.query("SELECT * FROM t2 WHERE {w}", w=g.condition("t2"))
    g.query("SELECT * FROM t3 WHERE k > 1")

    # DISTINCT.
    for c in ["s", "b", "i, s", "d", "b, d", "UPPER(s) AS u"]:
        g.query("SELECT DISTINCT {c} FROM t1", c=c)
    g.query("SELECT DISTINCT s FROM t1 WHERE {w} ORDER BY s", order=["s"], w=g.condition())

    # ORDER BY on several keys, ASC and DESC (NULLs first ascending, last descending).
    for _ in range(20):
        keys = rng.sample(["i", "l", "f", "s", "b", "d"], rng.randint(1, 3))
        spec = ", ".join(k + rng.choice(["", " ASC", " DESC"]) for k in keys)
        g.query("SELECT ID, {k} FROM t1 ORDER BY {spec}", order=keys, k=", ".join(keys), spec=spec)
    g.query("SELECT ID, f FROM t1 WHERE {w} ORDER BY f DESC", order=["f"], w=g.condition())
    g.query("SELECT ID, i * 2 AS x FROM t1 ORDER BY x DESC", order=["x"])
    g.query("SELECT ID, UPPER(s) AS u FROM t1 ORDER BY u", order=["u"])
    # Sorted by a column not shown: only the rows can be compared.
    g.query("SELECT ID, s FROM t1 ORDER BY d DESC")

    # TOP (LIMIT/OFFSET): on a total order, so ties cannot choose differently.
    for _ in range(10):
        n = rng.randint(0, 12)
        k = rng.choice(["i", "f", "s", "d", "l"])
        desc = rng.choice(["", " DESC"])
        first = rng.choice(["", ", %d" % rng.randint(1, 30)])
        g.query("SELECT TOP {n}{first} ID, {k} FROM t1 ORDER BY {k}{desc}, ID", order=[k, "ID"], n=str(n),
                first=first, k=k, desc=desc)
    g.query("SELECT TOP 5 ID, s FROM t1")
    g.query("SELECT TOP 4, 3 ID, s FROM t1 WHERE i > 0")
    g.query("SELECT TOP 3 ID, i * 2 AS x FROM t1 ORDER BY x DESC, ID", order=["x", "ID"])

    # GROUP BY and HAVING with every aggregate.
    for a in AGGREGATES:
        g.query("SELECT {a} AS x FROM t1", a=a)
        # The empty table has k where t1 has i and l.
        g.query("SELECT {a} AS x FROM t3", a=Both(re.sub(r"\b[il]\b", "k", a.ours)))
        key = rng.choice(["s", "b", "i", "d"])
        g.query("SELECT {k}, {a} AS x FROM t1 GROUP BY {k}", k=key, a=a)
    for _ in range(14):
        key = rng.sample(["s", "b", "i", "d"], rng.randint(1, 2))
        a, b = rng.sample(AGGREGATES, 2)
        having = rng.choice([Both("COUNT(*) > 1"), Both("SUM(i) > 2"), Both("MIN(f) IS NOT NULL"),
                             Both("MAX(i) >= 3"), Both("COUNT(DISTINCT s) < 3"), Both("AVG(f) > 0.5")])
        g.query("SELECT {k}, {a} AS x, {b} AS y FROM t1 WHERE {w} GROUP BY {k} HAVING {h}", k=", ".join(key), a=a,
                b=b, w=g.condition(), h=having)
    g.query("SELECT s, COUNT(*) AS n FROM t1 GROUP BY s ORDER BY n DESC, s", order=["n", "s"])
    g.query("SELECT TOP 3 s, SUM(i) AS total FROM t1 WHERE s IS NOT NULL GROUP BY s ORDER BY total DESC, s",
            order=["total", "s"])
    g.query("SELECT COUNT(*) AS n, SUM(i) AS total FROM t1 HAVING COUNT(*) > 5")
    g.query("SELECT k, COUNT(*) AS n FROM t3 GROUP BY k")

    # Set operations, with parentheses and an ORDER BY of the whole. SQLite gives them
    # one precedence and reads parentheses as subqueries, so its side nests explicitly.
    sides = [("SELECT i AS v FROM t1 WHERE {w}", "t1", "i"), ("SELECT k AS v FROM t2 WHERE {w}", "t2", "k"),
             ("SELECT k AS v FROM t3 WHERE {w}", "t2", "k")]
    # (Text sides stay plain columns: SQLite compares them with the left column's NOCASE.)
    tsides = [("SELECT s AS v FROM t1 WHERE {w}", "t1"), ("SELECT s AS v FROM t2 WHERE {w}", "t2"),
              ("SELECT s AS v FROM t3 WHERE {w}", "t2")]

    def side(kind):
        if kind == "n":
            text, table, _ = rng.choice(sides)
        else:
            text, table = rng.choice(tsides)
        w = g.condition(table)
        return Both(text.format(w=w.ours), text.format(w=w.lite))

    ops = ["UNION", "UNION ALL", "INTERSECT", "EXCEPT", "MINUS"]
    for _ in range(30):
        kind = rng.choice(["n", "s"])
        a, b, c = side(kind), side(kind), side(kind)
        op1, op2 = rng.choice(ops), rng.choice(ops)
        shape = rng.randint(0, 3)
        order = rng.random() < 0.4
        if shape == 0:
            ours = "%s %s %s" % (a.ours, op1, b.ours)
            lite = "%s %s %s" % (a.lite, op1, b.lite)
        elif shape == 1:
            # Ours binds INTERSECT tighter; SQLite reads every operator left to right.
            ours = "%s %s %s %s %s" % (a.ours, op1, b.ours, op2, c.ours)
            if op2 == "INTERSECT" and op1 != "INTERSECT":
                lite = "%s %s SELECT * FROM (%s %s %s)" % (a.lite, op1, b.lite, op2, c.lite)
            else:
                lite = "%s %s %s %s %s" % (a.lite, op1, b.lite, op2, c.lite)
        elif shape == 2:
            ours = "(%s %s %s) %s %s" % (a.ours, op1, b.ours, op2, c.ours)
            lite = "SELECT * FROM (%s %s %s) %s %s" % (a.lite, op1, b.lite, op2, c.lite)
        else:
            ours = "%s %s (%s %s %s)" % (a.ours, op1, b.ours, op2, c.ours)
            lite = "%s %s SELECT * FROM (%s %s %s)" % (a.lite, op1, b.lite, op2, c.lite)
        if order:
            d = rng.choice(["", " DESC"])
            ours += " ORDER BY v" + d
            lite += " ORDER BY v" + d
        g.query("{q}", order=["v"] if order else [], q=Both(ours, lite))
    g.query("SELECT i, s FROM t1 UNION SELECT k, s FROM t2 ORDER BY s, i", order=["s", "i"])
    g.query("SELECT i, s FROM t1 WHERE i > 2 UNION ALL SELECT k, s FROM t3")

    if joins:
        join_queries(g)
    # The later templates draw from a generator of their own, so the statements before
    # and after them stay those of earlier corpora.
    h = Gen(random.Random(seed * 1000003 + 84))
    h.steps = g.steps
    row_identity_down(h, joins)
    product_aggregates(h, joins)
    if joins:
        padded_functions(h)

    # Statements that change data, each followed by a SELECT of the table changed.
    n = 0

    def into(select, lite_select=None):
        nonlocal n
        n += 1
        name = "c%d" % n
        # The query shows the SELECT's rows (the copy's, or the source's over one table),
        # and the copy must hold them.
        ours = select.replace(" FROM ", " INTO %s FROM " % name, 1)
        lite = translate_lite(lite_select or select)
        g.steps.append({"ours": ours, "lite": lite, "query": True, "order": [],
                        "then": "CREATE TABLE %s AS %s" % (name, lite)})
        g.query("SELECT * FROM %s" % name)
        return name

    into("SELECT i, s, f FROM t1 WHERE i > 1")
    into("SELECT TOP 4 ID, i, s FROM t1 ORDER BY i DESC, ID")
    into("SELECT TOP 3, 5 ID, s FROM t1 WHERE s IS NOT NULL")
    into("SELECT DISTINCT s, b FROM t1")
    into("SELECT s, COUNT(*) AS n, SUM(f) AS total FROM t1 GROUP BY s")
    into("SELECT ID, i * 2 AS x, UPPER(s) AS u FROM t1 WHERE d > '2020-03-01'")
    into("SELECT i AS v FROM t1 WHERE i < 2")
    target = into("SELECT k, s FROM t2 WHERE k > 100")
    for sel, lite in [("SELECT k, s FROM t2 WHERE k > 3", None),
                      ("SELECT TOP 2 i, s FROM t1 ORDER BY i, ID", None),
                      ("SELECT TOP 3 i, s FROM t1 WHERE s IS NOT NULL", None),
                      ("SELECT COUNT(*), MAX(s) FROM t2", None),
                      ("SELECT DISTINCT i, s FROM t1 WHERE b = TRUE", None),
                      ("SELECT i + 100, LOWER(s) FROM t1 WHERE f > 1", None)]:
        g.change("INSERT INTO %s (k, s) %s" % (target, sel))
        g.query("SELECT * FROM %s" % target)
    g.change("INSERT INTO t3 (s, k) SELECT s, i FROM t1 WHERE i BETWEEN 1 AND 3")
    g.query("SELECT * FROM t3")
    for _ in range(8):
        col, value = rng.choice([("i", Both("i + 1")), ("s", Both("s || 'x'", "nullif(coalesce(s, '') || 'x', '')")), ("f", Both("NULL")),
                                 ("d", Both("'2023-05-06'")), ("b", Both("FALSE", "0")), ("l", Both("l * 2")),
                                 ("f", Both("f * i"))])
        g.change("UPDATE m SET {c} = {v} WHERE {w}", c=col, v=value, w=g.condition())
        g.query("SELECT * FROM m")
    for _ in range(5):
        g.change("DELETE FROM m WHERE {w}", w=g.condition())
        g.query("SELECT * FROM m")
    g.change("DELETE FROM t3")
    g.query("SELECT * FROM t3")
    # An UPDATE that takes its last matching row out of the WHERE, and WHERE over an
    # outer join of an inner join, each as first found wrong.
    g.change("CREATE TABLE yr (ID AUTOINC, R INTEGER, PRIMARY KEY (ID))")
    g.steps[-1]["lite"] = "CREATE TABLE yr (ID INTEGER PRIMARY KEY AUTOINCREMENT, R INTEGER)"
    for year in [1965, 1998, 1990, 1997]:
        g.change("INSERT INTO yr (R) VALUES (%d)" % year)
    g.change("UPDATE yr SET R = R + 5 WHERE R < 2000")
    g.query("SELECT * FROM yr")
    if joins:
        g.query("SELECT t4.k AS a4, t1.ID AS a1, t2.ID AS a2 FROM (t1 INNER JOIN t2 ON t1.i = t2.k) RIGHT JOIN t4 "
                "ON t4.k = t1.i WHERE t1.s = t2.s")
    return [s for s in g.steps if s]


def join_queries(g):
    rng = g.rng
    for kind in ["INNER JOIN", "JOIN", "LEFT JOIN", "LEFT OUTER JOIN", "RIGHT JOIN", "FULL JOIN", "FULL OUTER JOIN"]:
        g.query("SELECT t1.ID, t2.ID AS id2, t1.i, t2.k FROM t1 {j} t2 ON t1.i = t2.k", j=kind)
        g.query("SELECT t1.ID, t2.ID AS id2, t1.s, t2.f AS f2 FROM t1 {j} t2 ON t1.s = t2.s AND t2.f > 0", j=kind)
        g.query("SELECT t1.ID, t3.ID AS id3 FROM t1 {j} t3 ON t1.i = t3.k", j=kind)
    for kind in ["JOIN", "LEFT JOIN"]:
        g.query("SELECT t2.ID, t4.name, k FROM t2 {j} t4 USING (k)", j=kind)
        g.query("SELECT t2.ID, t4.name, k FROM t2 NATURAL {j} t4", j=kind)
    # In RIGHT and FULL joins a USING column comes from the left side here (see the
    # dialect page); the corpus selects both sides' columns instead.
    for kind in ["RIGHT JOIN", "FULL JOIN"]:
        g.query("SELECT t2.ID, t2.k, t4.k AS k4, t4.name FROM t2 {j} t4 USING (k)", j=kind)
    for _ in range(6):
        g.query("SELECT t1.ID, t2.ID AS id2, i, k FROM t1, t2 WHERE t1.i = t2.k AND {w}", w=g.condition("t1 beside t2"))
    g.query("SELECT t1.ID, t4.k AS k4 FROM t1, t4 WHERE t1.i > 4")
    g.query("SELECT t1.ID, t2.ID AS id2, t4.name FROM t1, t2, t4 WHERE t1.i = t2.k AND t2.k = t4.k")
    g.query("SELECT a.ID, b.ID AS id2 FROM t1 a JOIN t1 b ON a.i = b.i WHERE a.ID < b.ID")
    g.query("SELECT t1.s, COUNT(*) AS n FROM t1 JOIN t2 ON t1.s = t2.s GROUP BY t1.s ORDER BY n DESC, t1.s",
            order=["n", "s"])
    g.query("SELECT TOP 5 t1.ID, t2.ID AS id2 FROM t1 JOIN t2 ON t1.i = t2.k ORDER BY t1.ID, t2.ID",
            order=["ID", "id2"])
    g.query("SELECT t1.ID, t2.ID AS id2 FROM t1 LEFT JOIN t2 ON t1.i = t2.k WHERE t2.ID IS NULL")
    g.steps.append({"ours": "SELECT t1.ID, t2.k INTO cj FROM t1 JOIN t2 ON t1.i = t2.k",
                    "lite": "SELECT t1.ID, t2.k FROM t1 JOIN t2 ON t1.i = t2.k", "query": True, "order": [],
                    "then": "CREATE TABLE cj AS SELECT t1.ID, t2.k FROM t1 JOIN t2 ON t1.i = t2.k"})
    g.query("SELECT * FROM cj")
    del rng


# Functions of a text column ({c}), as each side spells them: LENGTH and POS of NULL
# text are 0 here, "||" takes NULL as empty text, empty text is NULL.
TEXT_FUNCTIONS = [
    Both("UPPER({c})", "upper({c})"), Both("LOWER({c})", "lower({c})"), Both("TRIM({c})", "trim({c})"),
    Both("LTRIM({c})", "ltrim({c})"), Both("RTRIM({c})", "rtrim({c})"),
    Both("LENGTH({c})", "coalesce(length({c}), 0)"),
    Both("POS('e', {c})", "coalesce(instr({c}, 'e'), 0)"),
    Both("POSITION('o' IN {c})", "coalesce(instr({c}, 'o'), 0)"),
    Both("SUBSTRING({c} FROM 2 FOR 2)", "nullif(substr({c}, 2, 2), '')"),
    Both("SUBSTRING({c}, 2)", "nullif(substr({c}, 2), '')"),
    Both("{c} || '!'", "coalesce({c}, '') || '!'"),
]

# Aggregates over products and quotients of nullable columns ({i}, {l}: integer
# columns, {f}: the Float one).
PRODUCT_AGGREGATES = [
    Both("SUM({i} * 3)"), Both("SUM({i} * {f})"), Both("AVG({i} * {f})"), Both("SUM({l} * {i})"),
    Both("AVG({f} * 2)"), Both("SUM({f} / 2)", "SUM({f} / 2.0)"), Both("AVG({i} / 4)", "AVG({i} * 1.0 / 4)"),
    Both("MIN({i} * {f})"), Both("MAX({l} * 2)"), Both("MAX({i} / 2)", "MAX({i} * 1.0 / 2)"),
    Both("COUNT({i} * {f})"), Both("SUM(-{i} * {f})"),
]


def fill(both, **cols):
    return Both(both.ours.format(**cols), both.lite.format(**cols))


def row_identity_down(g, joins):
    """ORDER BY the row identity descending, with and without TOP: the stored indexes
    keep it ascending, the query's order is the user's."""
    rng = g.rng
    g.query("SELECT ID, s FROM t1 ORDER BY ID DESC", order=["ID"])
    g.query("SELECT * FROM t1 ORDER BY ID DESC", order=["ID"])
    g.query("SELECT ID AS n, s FROM t1 ORDER BY n DESC", order=["n"])
    g.query("SELECT ID, i * 2 AS x FROM t1 ORDER BY ID DESC", order=["ID"])
    for _ in range(4):
        k = rng.choice(["i", "f", "s", "b", "d"])
        g.query("SELECT {k}, ID FROM t1 ORDER BY {k}{d}, ID DESC", order=[k, "ID"], k=k,
                d=rng.choice(["", " DESC"]))
    for _ in range(5):
        first = rng.choice(["", ", %d" % rng.randint(1, 20)])
        g.query("SELECT TOP {n}{first} ID, i FROM t1 WHERE {w} ORDER BY ID DESC", order=["ID"],
                n=str(rng.randint(0, 8)), first=first, w=g.condition())
    g.query("SELECT TOP 3 s, ID FROM t1 WHERE s IS NOT NULL ORDER BY s DESC, ID DESC", order=["s", "ID"])
    g.query("SELECT TOP 1 s FROM t1 ORDER BY ID DESC")
    g.query("SELECT DISTINCT ID, b FROM t1 ORDER BY ID DESC", order=["ID"])
    if not joins:
        return
    for kind in ["JOIN", "LEFT JOIN"]:
        g.query("SELECT t1.ID, t2.ID AS id2 FROM t1 {j} t2 ON t1.i = t2.k ORDER BY t1.ID DESC, t2.ID DESC",
                order=["ID", "id2"], j=kind)
        g.query("SELECT TOP {n} t1.ID, t2.ID AS id2 FROM t1 {j} t2 ON t1.i = t2.k ORDER BY t1.ID DESC, t2.ID",
                order=["ID", "id2"], n=str(rng.randint(1, 9)), j=kind)
    g.query("SELECT t2.k, t1.ID FROM t1, t2 WHERE t1.i = t2.k ORDER BY t2.k, t1.ID DESC", order=["k", "ID"])


def product_aggregates(g, joins):
    """SUM, AVG, MIN, MAX, COUNT and HAVING over products of nullable columns."""
    rng = g.rng
    for a in PRODUCT_AGGREGATES:
        g.query("SELECT {a} AS x FROM t1", a=fill(a, i="i", l="l", f="f"))
        g.query("SELECT {a} AS x FROM t3", a=fill(a, i="k", l="k", f="f"))
        key = rng.choice(["s", "b", "d"])
        g.query("SELECT {k}, {a} AS x FROM t1 GROUP BY {k}", k=key, a=fill(a, i="i", l="l", f="f"))
    for _ in range(6):
        a, b = rng.sample(PRODUCT_AGGREGATES, 2)
        test = rng.choice(["{x} > 2", "{x} IS NOT NULL", "{x} < 10"])
        b = fill(b, i="i", l="l", f="f")
        g.query("SELECT s, {a} AS x FROM t1 WHERE {w} GROUP BY s HAVING {h}", a=fill(a, i="i", l="l", f="f"),
                w=g.condition(), h=Both(test.format(x=b.ours), test.format(x=b.lite)))
    if joins:
        g.query("SELECT t1.s, SUM(t2.f * 2) AS x, AVG(t2.k * t1.f) AS y, COUNT(t2.s) AS n FROM t1 LEFT JOIN t2 "
                "ON t1.i = t2.k GROUP BY t1.s")


def padded_functions(g):
    """Every text function, and arithmetic, over the NULL side of outer joins."""
    for kind, side, n in [("LEFT JOIN", "t2", "k"), ("RIGHT JOIN", "t1", "i"), ("FULL JOIN", "t2", "k"),
                          ("FULL JOIN", "t1", "i")]:
        for fn in TEXT_FUNCTIONS:
            e = fill(fn, c=side + ".s")
            g.query("SELECT t1.ID, t2.ID AS id2, {e} AS x FROM t1 {j} t2 ON t1.i = t2.k", e=e, j=kind)
        length = fill(TEXT_FUNCTIONS[5], c=side + ".s")
        g.query("SELECT t1.ID, t2.ID AS id2 FROM t1 {j} t2 ON t1.i = t2.k WHERE {e} = 0", e=length, j=kind)
        sub = fill(TEXT_FUNCTIONS[8], c=side + ".s")
        g.query("SELECT t1.ID, t2.ID AS id2 FROM t1 {j} t2 ON t1.i = t2.k WHERE {e} IS NULL", e=sub, j=kind)
        g.query("SELECT t1.ID, t2.ID AS id2, {f} * 2 + 1 AS x, -{f} AS y, CAST({n} AS STRING) AS z, {n} + 1 AS v "
                "FROM t1 {j} t2 ON t1.i = t2.k", f=side + ".f", n=side + "." + n, j=kind)
        g.query("SELECT COUNT({s}) AS n, MAX({e}) AS x, SUM({f} * 2) AS y FROM t1 {j} t2 ON t1.i = t2.k",
                s=side + ".s", e=length, f=side + ".f", j=kind)


# ---------------------------------------------------------------------------------
# Random statements

# Words of the random table with --non-ascii: no two equal but for case, none with a
# letter whose upper case is longer (ß). Some take more bytes than the column's 12
# characters would in ASCII; two differ from others only by a combining accent (the
# decomposed "été") or an invisible character (a zero-width space in "ant").
NON_ASCII_WORDS = ["été", "año", "Ωμέγα", "дом", "東京", "naïve", "čaj", "Ωμέγαλφα", "東京都渋谷区", "жёлтый",
                   "e\u0301te\u0301", "a\u200bnt"]


class RandomStatements:
    """The random part of the corpus: a table w (like t1, with an index on i) changed by
    UPDATE, DELETE and INSERT, each change followed by a SELECT of all of w, and
    queries over w and over trees of joins of t1, t2, t3 and t4."""

    def __init__(self, g, non_ascii, alias_seed):
        self.g = g
        self.r = g.rng
        self.words = WORDS + (NON_ASCII_WORDS if non_ascii else [])
        self.non_ascii = non_ascii
        # Self-joins and qualified names draw from a generator of their own.
        self.a = random.Random(alias_seed)
        # The integer column's name: non-ASCII letters with the switch on.
        self.n = "größe" if non_ascii else "n"

    def word(self):
        return self.r.choice(self.words)

    def load(self):
        g, r = self.g, self.r
        n = self.n
        g.change("CREATE TABLE w (ID AUTOINC, %s INTEGER, l LARGEINT, f FLOAT, s STRING(12), PRIMARY KEY (ID))" % n,
                 )
        g.steps[-1]["lite"] = ("CREATE TABLE w (ID INTEGER PRIMARY KEY AUTOINCREMENT, %s INTEGER, l INTEGER, f REAL, "
                               "s TEXT COLLATE NOCASE)" % n)
        g.change("CREATE INDEX wn ON w (%s)" % n)
        for _ in range(24):
            self.insert_values()

    def insert_values(self):
        r = self.r
        vals = [literal(None if r.random() < 0.1 else r.randint(-5, 12)),
                literal(None if r.random() < 0.1 else r.choice([BIG + r.randint(0, 9), r.randint(-9, 9)])),
                literal(None if r.random() < 0.1 else r.randint(-8, 16) / 4),
                literal(None if r.random() < 0.1 else self.word())]
        self.g.change("INSERT INTO w ({n}, l, f, s) VALUES ({v})", n=self.n,
                      v=Both(", ".join(v.ours for v in vals), ", ".join(v.lite for v in vals)))

    def text_test(self, col):
        """A test of a text column: equality, IN and LIKE; with ASCII words only also
        the order (the locale's and NOCASE agree on them)."""
        r = self.r
        ops = ["=", "<>", "IN", "LIKE", "IS NULL"] + ([] if self.non_ascii else ["<", ">="])
        op = r.choice(ops)
        if op == "IS NULL":
            return Both("%s IS NULL" % col)
        if op == "IN":
            return Both("%s IN (%s)" % (col, ", ".join("'%s'" % self.word() for _ in range(r.randint(1, 3)))))
        if op == "LIKE":
            w = self.word()
            pat = r.choice([w[:2] + "%", "%" + w[-2:], "_" + w[1:]])
            return Both("%s LIKE '%s'" % (col, pat), "coalesce(%s, '') LIKE '%s'" % (col, pat))
        return Both("%s %s '%s'" % (col, op, self.word()))

    def w_test(self):
        """A condition on w's columns, NULLs included."""
        r = self.r
        n = self.n
        kind = r.randint(0, 5)
        if kind == 0:
            a = r.randint(-6, 10)
            return Both("%s BETWEEN %d AND %d" % (n, a, a + r.randint(0, 6)))
        if kind == 1:
            return Both("%s %s %d" % (n, r.choice(["<", "<=", ">", ">=", "=", "<>"]), r.randint(-6, 12)))
        if kind == 2:
            return Both("f %s %s" % (r.choice(["<", ">", "="]), repr(r.randint(-8, 16) / 4)))
        if kind == 3:
            return Both("l %s %d" % (r.choice(["<", ">"]), r.randint(-5, 5)))
        if kind == 4:
            return self.text_test("s")
        return Both("%s IS NOT NULL" % r.choice([n, "f", "s"]))

    def w_condition(self):
        a = self.w_test()
        if self.r.random() < 0.4:
            b = self.w_test()
            j = self.r.choice(["AND", "OR"])
            return Both("(%s) %s (%s)" % (a.ours, j, b.ours), "(%s) %s (%s)" % (a.lite, j, b.lite))
        return a

    def update(self):
        """An UPDATE whose SET reads what its WHERE tests: a changed row may leave the
        WHERE, or move in the order of the index on the column."""
        r = self.r
        n = self.n
        k = r.randint(1, 6)
        c = r.randint(-4, 10)
        shape = r.randint(0, 6)
        if shape == 0:
            sets, where = "%s = %s + %d" % (n, n, k), "%s < %d" % (n, c)
        elif shape == 1:
            sets, where = "%s = %s - %d" % (n, n, k), "%s > %d" % (n, c)
        elif shape == 2:
            # A reflection: a row visited twice would come back where it was.
            sets, where = "%s = %d - %s" % (n, 2 * c, n), "%s BETWEEN %d AND %d" % (n, c - k, c + k)
        elif shape == 3:
            sets, where = "%s = %s + 1, f = f + %s" % (n, n, repr(k / 4)), "f < %s AND %s <= %d" % (repr(c / 2), n, c)
        elif shape == 4:
            sets, where = "l = l + %s, %s = %s * -1" % (n, n, n), "%s <> 0 AND l < %d" % (n, r.randint(0, 9))
        elif shape == 5:
            sets, where = "f = f - %s" % n, "f > %s OR %s IS NULL" % (repr(c / 4), n)
        else:
            sets, where = "s = '%s', %s = %s + %d" % (self.word(), n, n, k), self.text_test("s")
        if isinstance(where, Both):
            self.g.change("UPDATE w SET {s} WHERE {w}", s=sets, w=where)
        else:
            self.g.change("UPDATE w SET {s} WHERE {w}", s=sets, w=Both(where))

    def change(self):
        r = self.r
        roll = r.random()
        if roll < 0.7:
            self.update()
        elif roll < 0.8:
            self.g.change("DELETE FROM w WHERE {w}", w=self.w_condition())
        elif roll < 0.9:
            self.insert_values()
        elif self.non_ascii and r.random() < 0.5:
            # A literal's whole text is stored, not as many bytes as it has characters.
            self.g.change("INSERT INTO w ({n}, s) SELECT i, '{s}' FROM t1 WHERE {w}", n=self.n, s=self.word(),
                          w=self.g.condition())
        else:
            self.g.change("INSERT INTO w ({n}, l, f, s) SELECT i, l, f, s FROM t1 WHERE {w}", n=self.n,
                          w=self.g.condition())
        self.g.query("SELECT * FROM w")

    def w_query(self):
        r = self.r
        n = self.n
        items = r.choice([Both("ID, %s, s" % n), Both("ID, %s * 2 - l AS x, f" % n),
                          Both("ID, UPPER(s) AS u, LOWER(s) AS v, LENGTH(s) AS k",
                               "ID, upper(s) AS u, lower(s) AS v, coalesce(length(s), 0) AS k"),
                          Both("ID, SUBSTRING(s FROM 2 FOR 2) AS x", "ID, nullif(substr(s, 2, 2), '') AS x")])
        if self.non_ascii and r.random() < 0.2:
            # Literals in the select list keep their whole text through the functions.
            v = self.word()
            items = Both("ID, '%s' AS c, UPPER('%s') AS u, LENGTH('%s') AS k, s || '%s' AS j" % (v, v, v, v),
                         "ID, '%s' AS c, upper('%s') AS u, length('%s') AS k, coalesce(s, '') || '%s' AS j"
                         % (v, v, v, v))
        self.g.query("SELECT {c} FROM w WHERE {w}", c=items, w=self.w_condition())

    # Columns of the join trees, qualified: (name, kind).
    JOIN_COLUMNS = [("t1.i", "n"), ("t2.k", "n"), ("t4.k", "n"), ("t1.f", "f"), ("t2.f", "f"), ("t1.s", "s"),
                    ("t2.s", "s"), ("t4.name", "s")]
    # Equalities across the tables, those between t1 and t2 first.
    JOIN_EQUALITIES = ["t1.i = t2.k", "t1.s = t2.s", "t1.f = t2.f", "t2.k = t4.k", "t1.i = t4.k", "t2.s = t4.name"]

    def join_test(self):
        r = self.r
        roll = r.random()
        if roll < 0.35:
            return Both(r.choice(self.JOIN_EQUALITIES[:3] if r.random() < 0.6 else self.JOIN_EQUALITIES))
        col, kind = r.choice(self.JOIN_COLUMNS)
        if roll < 0.5:
            return Both("%s IS %sNULL" % (col, r.choice(["", "NOT "])))
        if kind == "n":
            return Both("%s %s %d" % (col, r.choice(["=", "<>", "<", ">="]), r.randint(-2, 7)))
        if kind == "f":
            return Both("%s %s %s" % (col, r.choice(["<", ">"]), repr(r.randint(-4, 12) / 4)))
        w = r.choice(WORDS)
        if r.random() < 0.3:
            return Both("%s LIKE '%s%%'" % (col, w[:1]), "coalesce(%s, '') LIKE '%s%%'" % (col, w[:1]))
        return Both("%s %s '%s'" % (col, r.choice(["=", "<>", "<", ">"]), w))

    def join_query(self):
        """Two joins, one under the other on either side, with a WHERE across them."""
        r = self.r
        kinds = ["INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"]
        inner, outer = r.choice(kinds), r.choice(kinds)
        second = r.choice(["t2", "t3"])  # t3 is empty
        on1 = r.choice(["t1.i = {t}.k", "t1.s = {t}.s", "t1.i = {t}.k AND {t}.f > 0"]).format(t=second)
        on2 = r.choice(["t4.k = {t}.k", "t4.k = t1.i", "t4.name = t1.s"]).format(t=second)
        pair = "(t1 %s %s ON %s)" % (inner, second, on1)
        if r.random() < 0.5:
            tree = "%s %s t4 ON %s" % (pair, outer, on2)
        else:
            tree = "t4 %s %s ON %s" % (outer, pair, on2)
        where = Both("")
        if r.random() < 0.85:
            a = self.join_test()
            if r.random() < 0.4:
                b = self.join_test()
                j = r.choice(["AND", "OR"])
                a = Both("(%s) %s (%s)" % (a.ours, j, b.ours), "(%s) %s (%s)" % (a.lite, j, b.lite))
            a = Both(a.ours.replace("t2.", second + "."), a.lite.replace("t2.", second + "."))
            where = Both(" WHERE " + a.ours, " WHERE " + a.lite)
        extra = ""
        if r.random() < 0.2:
            # The tree as an item of a comma list, joined to m by WHERE.
            extra = ", m.ID AS am"
            tree += ", m"
            link = r.choice(["m.ID = t1.ID", "m.i = t4.k", "m.s = t4.name"])
            where = Both(" WHERE " + link + (" AND (%s)" % where.ours[7:] if where.ours else ""),
                         " WHERE " + link + (" AND (%s)" % where.lite[7:] if where.lite else ""))
        self.g.query("SELECT t1.ID AS a1, {t}.ID AS a2, t4.k AS a4, t4.name AS nm{x} FROM {tree}{w}", t=second,
                     tree=tree, w=where, x=extra)

    # Self-joins: the tables a self-join names, each under its own name or an alias
    # (some aliases are other tables' names), and the columns each has: (name, kind).
    SELF_COLUMNS = {"w": None, "t1": [("ID", "n"), ("i", "n"), ("l", "l"), ("f", "f"), ("s", "s")],
                    "t2": [("ID", "n"), ("k", "n"), ("f", "f"), ("s", "s")]}

    def self_columns(self, table):
        if table == "w":
            return [("ID", "n"), (self.n, "n"), ("l", "l"), ("f", "f"), ("s", "s")]
        return self.SELF_COLUMNS[table]

    def self_test(self, q, table):
        """A test of one column of the table named q."""
        a = self.a
        col, kind = a.choice(self.self_columns(table))
        ref = "%s.%s" % (q, col)
        roll = a.random()
        if roll < 0.15:
            return Both("%s IS %sNULL" % (ref, a.choice(["", "NOT "])))
        if kind == "n":
            return Both("%s %s %d" % (ref, a.choice(["=", "<>", "<", ">="]), a.randint(-3, 10)))
        if kind == "l":
            return Both("%s %s %d" % (ref, a.choice(["<", ">"]), a.randint(-5, 5)))
        if kind == "f":
            return Both("%s %s %s" % (ref, a.choice(["<", ">"]), repr(a.randint(-8, 16) / 4)))
        w = a.choice(self.words)
        if a.random() < 0.4:
            pat = w[:1] + "%"
            return Both("%s LIKE '%s'" % (ref, pat), "coalesce(%s, '') LIKE '%s'" % (ref, pat))
        return Both("%s %s '%s'" % (ref, a.choice(["=", "<>"]), w))

    def self_join_query(self):
        """A table joined with itself, one side bare and one under an alias, or both
        aliased; an alias may be another table's name. Columns are qualified by the name
        each side goes by, but for a name only one table of the FROM has."""
        a = self.a
        table = a.choice(["w", "w", "t1", "t2"])
        alias = a.choice(["x", "y2", "t4", "t3"] + [t for t in ["t1", "t2", "m"] if t != table])
        names = a.choice([(table, alias), (alias, table), ("p", alias)])
        left, right = names
        items = ["%s %s" % (table, q) if q != table else table for q in names]
        cols = self.self_columns(table)
        same = [c for c, _ in cols if c != "ID"]
        key = a.choice(same)
        equality = a.choice(["{l}.{c} = {r}.{c}", "{l}.{c} = {r}.{c} + 1", "{r}.{c} = {l}.{c}"])
        if key in ("f", "s", "l"):
            equality = "{l}.{c} = {r}.{c}"
        on = equality.format(l=left, r=right, c=key)
        if a.random() < 0.5:
            kind = a.choice(["JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"])
            tree = "%s %s %s ON %s" % (items[0], kind, items[1], on)
            tests = []
        else:
            tree = "%s, %s" % tuple(items)
            tests = [Both(on)]
        for _ in range(a.randint(0, 2)):
            tests.append(self.self_test(a.choice(names), table))
        extra = []
        if a.random() < 0.3 and "t4" not in names:
            # A third table, bare, beside the pair: its columns t4.k and name.
            tree = "(%s), t4" % tree if " JOIN " in tree else tree + ", t4"
            n_col = [c for c, k in cols if k == "n" and c != "ID"][0]
            tests.append(Both("t4.k = %s.%s" % (a.choice(names), n_col)))
            extra.append(Both("name AS nm"))
        items_out = [Both("%s.ID AS a1" % left), Both("%s.ID AS a2" % right)]
        col, kind = a.choice(cols[1:])
        q = a.choice(names)
        if kind == "s":
            # Named like a column the WHERE may test, qualified: the test is the column's.
            name = a.choice(["v", "f", "l", "s", "ID"] + [c for c, k in cols if k == "n"])
            items_out.append(Both("%s.%s AS %s" % (q, col, name)))
        elif kind == "f":
            items_out.append(Both("%s.f * 2 AS v" % q))
        else:
            items_out.append(Both("%s.%s + %s.%s AS v" % (left, col, right, col)))
        items_out += extra
        where = Both("")
        if tests:
            j = a.choice([" AND ", " AND ", " OR "]) if len(tests) > 1 and tests[0].ours != on else " AND "
            where = Both(" WHERE " + j.join("(%s)" % t.ours for t in tests),
                         " WHERE " + j.join("(%s)" % t.lite for t in tests))
        order = []
        tail = ""
        if a.random() < 0.25:
            tail = " ORDER BY %s.ID DESC, %s.ID" % (left, right)
            order = ["a1", "a2"]
        self.g.query("SELECT {c} FROM {t}{w}{o}", order=order, c=Both(", ".join(i.ours for i in items_out),
                                                                     ", ".join(i.lite for i in items_out)),
                     t=tree, w=where, o=tail)

    def qualified_statement(self):
        """One table's statement with its columns qualified by its name, or in a SELECT
        by an alias (another table's name, maybe)."""
        a = self.a
        roll = a.random()
        if roll < 0.5:
            q = a.choice(["w", "x", "t1"])
            t = self.self_test(q, "w")
            self.g.query("SELECT {q}.ID, {q}.s, {q}.{n} FROM w{a} WHERE {w}", q=q, n=self.n,
                         a="" if q == "w" else " " + q, w=t)
            return
        t = self.self_test("w", "w")
        if roll < 0.8:
            self.g.change("UPDATE w SET {n} = w.{n} + {k}, f = w.f - 1 WHERE {w}", n=self.n, k=str(a.randint(1, 3)),
                          w=t)
        else:
            # A few rows at most, so that the table keeps its size.
            first = a.randint(1, 40)
            self.g.change("DELETE FROM w WHERE w.ID BETWEEN {a} AND {b} AND ({w})", a=str(first), b=str(first + 2),
                          w=t)
        self.g.query("SELECT * FROM w")

    def statements(self, count):
        self.load()
        while len(self.g.steps) < count:
            # Self-joins and qualified names come from a generator of their own, so the
            # statements between them are those the corpus had before them.
            if self.a.random() < 0.12:
                if self.a.random() < 0.7:
                    self.self_join_query()
                else:
                    self.qualified_statement()
                continue
            roll = self.r.random()
            if roll < 0.4:
                self.change()
            elif roll < 0.6:
                self.w_query()
            else:
                self.join_query()


def random_statements(seed, count, non_ascii):
    g = Gen(random.Random(seed * 7919 + 5))
    RandomStatements(g, non_ascii, seed * 104729 + 17).statements(count)
    return g.steps


# ---------------------------------------------------------------------------------
# Comparing

def canon(v):
    """A field's text as a comparable value: numbers rounded to 12 significant digits
    (Floats compare with that relative tolerance), Booleans as 1/0, NULL as ""."""
    n = sqlite_oracle.norm(v)
    try:
        f = float(n)
    except ValueError:
        return n
    if math.isnan(f) or math.isinf(f) or n == "":
        return n
    # SQLite may keep a REAL zero as an integer, losing its sign.
    return "%.12g" % (f if f != 0 else 0.0)


def rows_of(header, rows):
    header = [h.lower() for h in header]
    return [dict(zip(header, (canon(x) for x in r))) for r in rows]


def compare(step, ours, lite):
    key = lambda r: tuple(sorted(r.items()))  # noqa: E731
    if ours and lite and set(ours[0]) != set(lite[0]):
        return "columns differ: ours %s, SQLite %s" % (sorted(ours[0]), sorted(lite[0]))
    if sorted(map(key, ours)) != sorted(map(key, lite)):
        a, b = sorted(map(key, ours)), sorted(map(key, lite))
        only_ours = [r for r in a if r not in b][:4]
        only_lite = [r for r in b if r not in a][:4]
        return "rows differ (%d ours, %d SQLite); only ours: %s; only SQLite: %s" % (len(ours), len(lite), only_ours,
                                                                                    only_lite)
    order = [c.lower() for c in step.get("order", [])]
    if order:
        keys = lambda rows: [tuple(r[c] for c in order) for r in rows]  # noqa: E731
        if keys(ours) != keys(lite):
            return "order differs:\n ours   %s\n SQLite %s" % (keys(ours), keys(lite))
    return None


def run_ours(sqlrun, db, steps):
    """Our result sets, one per query; on an error, the statements it may have been."""
    script = ";\n".join(s["ours"] for s in steps)
    p = subprocess.run([sqlrun, db, "-"], input=script.encode(), capture_output=True)
    sets = sqlite_oracle.split_sets(p.stdout.decode())
    if p.returncode == 0:
        return sets, None
    # The failing statement follows the last query that printed its set.
    queries = [i for i, s in enumerate(steps) if s["query"]]
    start = queries[len(sets) - 1] + 1 if sets else 0
    stop = queries[len(sets)] if len(sets) < len(queries) else len(steps) - 1
    return None, "sqlrun failed (%s) in steps %d-%d:\n %s" % (
        p.stderr.decode().strip(), start, stop, "\n ".join(s["ours"] for s in steps[start:stop + 1]))


def run(sqlrun, work, steps, non_ascii=False):
    """(first difference or None, queries compared)."""
    sets, failure = run_ours(sqlrun, os.path.join(work, "ours.qdb"), steps)
    if failure:
        return failure, 0
    lite = sqlite3.connect(os.path.join(work, "lite.db"))
    lite.execute("PRAGMA case_sensitive_like=ON")
    if non_ascii:
        # Ours changes the case of every letter; SQLite's own functions only ASCII's.
        lite.create_function("upper", 1, lambda v: v.upper() if isinstance(v, str) else v, deterministic=True)
        lite.create_function("lower", 1, lambda v: v.lower() if isinstance(v, str) else v, deterministic=True)
    n = 0
    for i, step in enumerate(steps):
        cur = lite.cursor()
        try:
            cur.execute(step["lite"])
        except sqlite3.Error as e:
            return "step %d: SQLite refused %r: %s" % (i, step["lite"], e), n
        if not step["query"]:
            lite.commit()
            continue
        block = sets[n]
        n += 1
        got = rows_of(block[0], block[1:])
        want = rows_of([d[0] for d in cur.description], cur.fetchall())
        if "then" in step:
            lite.cursor().execute(step["then"])
            lite.commit()
        diff = compare(step, got, want)
        if diff:
            return "step %d\n ours:   %s\n SQLite: %s\n %s" % (i, step["ours"], step["lite"], diff), n
    return None, n


def main():
    args = sys.argv[1:]
    seed, joins, show, count, non_ascii = 1, JOINS_ENABLED, False, 0, NON_ASCII_ENABLED
    if "--seed" in args:
        at = args.index("--seed")
        seed = int(args[at + 1])
        del args[at:at + 2]
    if "--statements" in args:
        at = args.index("--statements")
        count = int(args[at + 1])
        del args[at:at + 2]
    if "--non-ascii" in args:
        args.remove("--non-ascii")
        non_ascii = True
    if "--joins" in args:
        args.remove("--joins")
        joins = True
    if "--print" in args:
        args.remove("--print")
        show = True
    if sqlite3.sqlite_version_info < (3, 39, 0):
        print("SQLite %s is too old: RIGHT and FULL joins need 3.39" % sqlite3.sqlite_version)
        sys.exit(1)
    rng = random.Random(seed)
    tables = make_rows(rng)
    load_ours, load_lite = load_steps(tables)
    steps = [{"ours": o, "lite": q, "query": False} for o, q in zip(load_ours, load_lite)]
    queries = generate(seed, joins)
    if count > 0:
        queries += random_statements(seed, count, non_ascii)
    steps += queries
    if show:
        for s in queries:
            print(s["ours"], "\n   ", s["lite"])
        return
    sqlrun, work = args[0], args[1]
    diff, compared = run(sqlrun, work, steps, non_ascii)
    if diff:
        print(diff)
        sys.exit(1)
    print("ok %d of %d statements" % (compared, len(steps)))


if __name__ == "__main__":
    main()
