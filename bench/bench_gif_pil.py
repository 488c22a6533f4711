#!/usr/bin/python3
"""PIL's side of bench_gif: FILE... (the benchmark's GIFs). Prints "lzw S", "bitmaps S" (every
frame of every file decoded, best of five; PIL decodes to index rows either way) and
"encode S" (the first file's first frame written as GIF)."""
import io
import sys
import time

from PIL import Image, ImageSequence


def best(run, n=5):
    t = 1e30
    for _ in range(n):
        start = time.perf_counter()
        run()
        t = min(t, time.perf_counter() - start)
    return t


def decode_all():
    for path in sys.argv[1:]:
        with Image.open(path) as im:
            for frame in ImageSequence.Iterator(im):
                frame.load()


first = Image.open(sys.argv[1])
first.load()
decode = best(decode_all)
print("lzw %.6f" % decode)
print("bitmaps %.6f" % decode)
print("encode %.6f" % best(lambda: first.save(io.BytesIO(), format="GIF", optimize=False)))
