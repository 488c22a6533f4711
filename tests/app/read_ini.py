#!/usr/bin/env python3
"""Prints the top-level "key=value" lines of a settings file, one "key<TAB>value" line each: comment lines (";"),
empty lines and everything from the first "[section]" on are left out; a value in double
quotes is unquoted (inner quotes doubled)."""
import sys

values = {}
with open(sys.argv[1], "rb") as f:
    for raw in f.read().decode("utf-8").splitlines():
        if not raw or raw.startswith(";"):
            continue
        if raw.startswith("["):
            break
        key, _, value = raw.partition("=")
        if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
            value = value[1:-1].replace('""', '"')
        values[key] = value
for key, value in values.items():
    print(f"{key}\t{value}")
