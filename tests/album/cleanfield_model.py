#!/usr/bin/env python3
"""A model of the page parser's field cleaning, built with Python's re from the same
patterns (DOTALL, ASCII classes; a "$" that ends the input is written as \\Z).
Input lines: kind and hex UTF-8 text, tab-separated. Output: hex UTF-8 result per line."""
import re
import sys

F = re.DOTALL | re.ASCII


def trim(s):
    i, j = 0, len(s)
    while i < j and s[i] <= " ":
        i += 1
    while j > i and s[j - 1] <= " ":
        j -= 1
    return s[i:j]


def remove(p, s):
    return re.sub(p, "", s, flags=F)


def clean_field(text, kind):
    if trim(text) == "":
        return ""
    if kind == 1:
        t = remove(r"^review", trim(text))
        t = remove(r"\..+", t)
    elif kind == 2:
        t = remove(r"^review", trim(text))
        t = remove(r"^\d+\.", trim(t))
        if re.search(r"^\(", trim(t), F):
            t = re.sub(r"^\(", "[", trim(t), flags=F)
            t = t.replace(")", "]", 1)
        t = remove(r"\(.+", t)
        t = remove(r" performed by.+", t)
        t = remove(r" \- \d+\:\d+\Z", trim(t))
    elif kind == 3:
        t = remove(r"^\d+\.", text)
        t = remove(r".+\(", t)
        t = remove(r"\)", t)
        t = remove(r".+ performed by", t)
        t = remove(r" - \d\:\d\d", t)
    elif kind == 4:
        t = remove(r".+\,", text)
        t = remove(r"\D", t)
    elif kind == 5:
        t = remove(r"\d+", text)
        t = remove(r"\,", t)
        if len(t) > 5:
            t = ""
    elif kind == 6:
        t = remove(r"\,.+", text)
        t = remove(r"\D", t)
        if len(t) > 2:
            t = ""
    else:
        return ""
    return trim(t)


out = []
for line in open(sys.argv[1], encoding="ascii"):
    kind, text = line.rstrip("\n").split("\t")
    out.append(clean_field(bytes.fromhex(text).decode("utf-8"), int(kind)).encode("utf-8").hex())
sys.stdout.write("\n".join(out) + "\n")
