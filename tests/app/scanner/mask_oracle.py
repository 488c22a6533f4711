#!/usr/bin/python3
"""Answers file masks with Python's fnmatch: reads "mask<TAB>name" lines on stdin and prints
1 or 0 for each. Both sides are upper-cased in the ASCII range only, and "*?" is taken as "*"
(the scanner's masks treat it so), as the scanner compares.

  mask_oracle.py < pairs
"""
import fnmatch
import sys

UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")

for line in sys.stdin.buffer.read().decode("utf-8").split("\n"):
    if not line:
        continue
    mask, name = line.split("\t")
    mask = mask.translate(UPPER)
    while "*?" in mask:
        mask = mask.replace("*?", "*")
    print(1 if fnmatch.fnmatchcase(name.translate(UPPER), mask) else 0)
