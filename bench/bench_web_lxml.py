#!/usr/bin/env python3
"""Python lxml.html on the web benchmark's page, for comparison: parse, then text_content()
of every TBODY. Usage: bench_web_lxml.py PAGE. Prints "<best seconds of three> <tbody count>
<characters of text>"."""
import sys
import time

import lxml.html

with open(sys.argv[1], "rb") as f:
    data = f.read()
best = None
for _ in range(3):
    start = time.perf_counter()
    root = lxml.html.document_fromstring(data)
    texts = [t.text_content() for t in root.iter("tbody")]
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print(best, len(texts), sum(len(t) for t in texts))
