#!/usr/bin/env python3
"""Python's re on the regular-expression benchmark's workloads, for comparison.
Usage: bench_regex_re.py PAGE. Prints "<workload> <best seconds> <count>" per workload."""
import re
import sys
import time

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
        t = remove(r"\..+", remove(r"^review", trim(text)))
    elif kind == 2:
        t = remove(r"^\d+\.", trim(remove(r"^review", trim(text))))
        if re.search(r"^\(", trim(t), F):
            t = re.sub(r"^\(", "[", trim(t), flags=F).replace(")", "]", 1)
        t = remove(r" performed by.+", remove(r"\(.+", t))
        t = remove(r" \- \d+\:\d+\Z", trim(t))
    elif kind == 3:
        t = remove(r"^\d+\.", text)
        for p in (r".+\(", r"\)", r".+ performed by", r" - \d\:\d\d"):
            t = remove(p, t)
    elif kind == 4:
        t = remove(r"\D", remove(r".+\,", text))
    elif kind == 5:
        t = remove(r"\,", remove(r"\d+", text))
        if len(t) > 5:
            t = ""
    else:
        t = remove(r"\D", remove(r"\,.+", text))
        if len(t) > 2:
            t = ""
    return trim(t)


def best(run):
    times, count = [], 0
    for _ in range(3):
        start = time.perf_counter()
        count = run()
        times.append(time.perf_counter() - start)
    return min(times), count


def main():
    page = open(sys.argv[1], encoding="utf-8", newline="").read()
    lines = page.split("\r\n")[:-1]
    words = re.compile(r"alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet", F)
    pair = re.compile(r"(\w+)\s(\w+)", F)
    digits = re.compile(r"\d+", F)
    work = [
        ("parser_fields", lambda: sum(1 for l in lines for k in range(1, 7) if clean_field(l, k))),
        ("digits_replace", lambda: len(digits.sub("#", page).encode("utf-8"))),
        ("word_pairs_findall", lambda: sum(1 for _ in pair.finditer(page))),
        ("ten_word_alternation", lambda: sum(1 for _ in words.finditer(page))),
    ]
    for name, run in work:
        seconds, count = best(run)
        print("%s %.6f %d" % (name, seconds, count))


if __name__ == "__main__":
    main()
