#!/usr/bin/python3
"""The file list's statements answered by SQLite over the same rows: the track list is
read out of the program's database by tools/sqlrun (as the SQL tests' oracle reads it)
and copied into an SQLite table; each statement of standard input (one a line) prints
the IDs of its rows, sorted, on one line ("-" for none).

  list_oracle.py SQLRUN DATABASE < statements

LOWER is Python's str.lower, so that the comparison covers every script, not only ASCII.
The engine's dialect (docs/sql-dialect.md) stores no empty text: an empty text column is
NULL here too, and LIKE takes a NULL as empty text, as the dialect does.
"""
import importlib.util
import os
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("sqlite_oracle",
                                               os.path.join(HERE, "..", "db", "sql", "sqlite_oracle.py"))
oracle = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(oracle)

INTEGER = {"ID", "aFileType", "aTrackNum", "aBitrate", "aSamplerate", "aTime", "aFilesize"}
BOOLEAN = {"aExistsV1", "aExistsV2", "aValidMpeg", "aExistsArt", "aExistsLyrics"}


def main():
    sqlrun, database = sys.argv[1], sys.argv[2]
    block = oracle.run_ours(sqlrun, database, "SELECT * FROM qorTRACK")[0]
    header = block[0]
    lite = sqlite3.connect(":memory:")
    lite.create_function("LOWER", 1, lambda s: s.lower() if isinstance(s, str) else s)
    lite.execute("PRAGMA case_sensitive_like=ON")
    lite.execute("CREATE TABLE qorTRACK (%s)" % ", ".join(header))

    def value(name, text):
        if name in INTEGER:
            return int(text) if text != "" else None
        if name in BOOLEAN:
            return {"true": 1, "false": 0}.get(text)
        return text if text != "" else None

    for row in block[1:]:
        lite.execute("INSERT INTO qorTRACK VALUES (%s)" % ", ".join("?" * len(header)),
                     [value(n, v) for n, v in zip(header, row)])
    for statement in sys.stdin.read().splitlines():
        if not statement.strip():
            continue
        lite_statement = re.sub(r"LOWER\((\w+)\) LIKE", r"LOWER(COALESCE(\1, '')) LIKE", statement)
        ids = sorted(r[0] for r in lite.execute(lite_statement.replace("Select *", "Select ID", 1)))
        print(" ".join(map(str, ids)) if ids else "-")


if __name__ == "__main__":
    main()
