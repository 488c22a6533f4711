#!/usr/bin/env python3
"""Compares catalogue files written by the catalogue store with SQLite.

usage: catalogue_oracle.py SQLRUN LITE_SCHEMA < steps.json

steps.json is a list of {"name": text, "lite": SQL, "file": catalogue}: after each step
the SQLite database, made from LITE_SCHEMA, runs the step's "lite" statements (the
statements the store's operation amounts to), and every one of the eight tables read
from "file" through tools/sqlrun must hold the same rows as SQLite's, in ID order.
Columns are matched by name with the rules of tests/db/sql/sqlite_oracle.py; BLOBs
compare as lower-case hexadecimal.

Prints the first difference and exits 1; prints "ok N" and exits 0 when all agree.
"""
import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "db", "sql"))
import sqlite_oracle  # noqa: E402

TABLES = ["ADMIN", "ARTISTS", "ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"]


def lite_rows(cur):
    header = [d[0].lower() for d in cur.description]
    rows = []
    for r in cur.fetchall():
        values = [v.hex() if isinstance(v, bytes) else v for v in r]
        rows.append(dict(zip(header, (sqlite_oracle.norm(v) for v in values))))
    return rows


def main():
    sqlrun, schema = sys.argv[1], sys.argv[2]
    steps = json.load(sys.stdin)
    lite = sqlite3.connect(":memory:")
    with open(schema) as f:
        lite.executescript(f.read())
    query = ";\n".join("SELECT * FROM %s" % t for t in TABLES)
    for i, step in enumerate(steps):
        if step["lite"]:
            lite.executescript(step["lite"])
        try:
            sets = sqlite_oracle.run_ours(sqlrun, step["file"], query)
        except RuntimeError as e:
            print("step %d (%s): %s" % (i, step["name"], e))
            sys.exit(1)
        for table, block in zip(TABLES, sets):
            cur = lite.execute("SELECT * FROM %s" % table)
            order = [] if table == "ADMIN" else [["ID", False]]
            diff = sqlite_oracle.compare({"order": order}, sqlite_oracle.ours_rows(block), lite_rows(cur))
            if diff:
                print("step %d (%s), table %s: %s" % (i, step["name"], table, diff))
                sys.exit(1)
    print("ok %d" % len(steps))


if __name__ == "__main__":
    main()
