#!/usr/bin/env python3
"""Answers regular-expression cases with Python's re, for the differential test.

Input: one case per line, tab-separated hex fields: pattern, flags (letters i, m, x),
subject, template. Output: one line per case:
  M <start end> x10 groups | <start end>... of every finditer match | <hex of re.sub>
or "N | <finditer spans> | <hex of re.sub>" without a match, or "ERR <message>".
Offsets are byte offsets in the UTF-8 subject; an unset group is "-1 -1".
"""
import re
import sys


def byte_offset(text, index):
    return len(text[:index].encode("utf-8")) if index >= 0 else -1


def answer(pattern, flags, subject, template):
    f = re.DOTALL | re.ASCII
    if "i" in flags:
        f |= re.IGNORECASE
    if "m" in flags:
        f |= re.MULTILINE
    if "x" in flags:
        f |= re.VERBOSE
    try:
        rx = re.compile(pattern, f)
    except re.error as e:
        return "ERR " + str(e)
    m = rx.search(subject)
    if m:
        spans = []
        for g in range(10):
            s, e = m.span(g) if g <= rx.groups else (-1, -1)
            spans.append("%d %d" % (byte_offset(subject, s), byte_offset(subject, e)))
        head = "M " + " ".join(spans)
    else:
        head = "N"
    found = " ".join("%d %d" % (byte_offset(subject, x.start()), byte_offset(subject, x.end()))
                     for x in rx.finditer(subject))
    replaced = rx.sub(template, subject).encode("utf-8").hex()
    return "%s | %s | %s" % (head, found, replaced)


def main():
    out = []
    with open(sys.argv[1], encoding="ascii") as cases:
        for line in cases:
            p, fl, s, t = line.rstrip("\n").split("\t")
            out.append(answer(bytes.fromhex(p).decode("utf-8"), fl, bytes.fromhex(s).decode("utf-8"),
                              bytes.fromhex(t).decode("utf-8")))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
