#!/usr/bin/python3
"""A model of the six colour-reduction methods, written from their description, for the
colour reduction tests.

  image COLOURS SEED W H FILE   a 24-bit .bmp of W x H pixels using exactly COLOURS distinct
                                colours (when W x H allows), in random places
  check SOURCE RESULT METHOD    reduces SOURCE (24-bit .bmp) by METHOD (0-5) and compares with
                                RESULT (the 8-bit .bmp under test, read by PIL and by struct):
                                prints "ok USED" or the first difference
"""
import random
import struct
import sys

from PIL import Image

LEVELS4 = [0x00, 0x55, 0xAA, 0xFF]
LEVELS6 = [0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF]
LEVELS7 = [0x00, 0x2B, 0x55, 0x80, 0xAA, 0xD5, 0xFF]
LEVELS8 = [0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF]


def nearest(levels):
    out = []
    for v in range(256):
        d = [abs(v - l) for l in levels]
        out.append(d.index(min(d)))  # the lower index on a tie
    return out


N4, N6, N7, N8 = nearest(LEVELS4), nearest(LEVELS6), nearest(LEVELS7), nearest(LEVELS8)
GREY = (128, 128, 128)


def write_bmp24(path, w, h, rows):
    """rows: bottom-up lists of (r, g, b)."""
    stride = (w * 24 + 31) // 32 * 4
    data = b""
    for row in rows:
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        data += line + b"\0" * (stride - len(line))
    head = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
    open(path, "wb").write(head + info + data)


def read_bmp24(path):
    b = open(path, "rb").read()
    off = struct.unpack_from("<I", b, 10)[0]
    w, h = struct.unpack_from("<ii", b, 18)
    bits = struct.unpack_from("<H", b, 28)[0]
    assert bits == 24, bits
    stride = (w * 24 + 31) // 32 * 4
    rows = []
    for y in range(h):
        p = off + y * stride
        rows.append([(b[p + 3 * x + 2], b[p + 3 * x + 1], b[p + 3 * x]) for x in range(w)])
    return w, h, rows


def make_image(ncol, seed, w, h, path):
    rnd = random.Random(seed)
    colours = set()
    while len(colours) < ncol:
        colours.add((rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    colours = sorted(colours)
    rnd.shuffle(colours)
    pixels = colours + [rnd.choice(colours) for _ in range(w * h - len(colours))]
    pixels = pixels[:w * h]
    rnd.shuffle(pixels)
    rows = [pixels[y * w:(y + 1) * w] for y in range(h)]
    write_bmp24(path, w, h, rows)


def frequent(w, h, rows):
    mr = mg = mb = 0xFF
    while True:
        table, slots, order = {}, [None] * 5191, []
        overflow = False
        for row in rows:
            for r, g, b in row:
                c = (r & mr, g & mg, b & mb)
                s = ((c[0] + c[1]) * (c[2] + c[1]) * (c[0] + c[2])) % 5191
                while slots[s] is not None and slots[s] != c:
                    s = (s + 1) % 5191
                if slots[s] == c:
                    table[c] += 1
                    continue
                if len(order) == 2049:
                    overflow = True
                    break
                slots[s] = c
                table[c] = 1
                order.append(c)
            if overflow:
                break
        if not overflow:
            break
        if mr < mg:
            mg = (mg << 1) & 0xFF
        elif mb < mr:
            mr = (mr << 1) & 0xFF
        else:
            mb = (mb << 1) & 0xFF
    ranked = sorted(range(len(order)), key=lambda i: (-table[order[i]], i))
    palette = [order[i] for i in ranked[:256]]
    palette += [GREY] * (256 - len(palette))
    index = {c: k for k, c in enumerate(palette[:min(256, len(order))])}
    for i in ranked[256:]:
        c = order[i]
        dists = [(p[0] - c[0]) ** 2 + (p[1] - c[1]) ** 2 + (p[2] - c[2]) ** 2 for p in palette]
        index[c] = dists.index(min(dists))
    out = [[index[(r & mr, g & mg, b & mb)] for r, g, b in row] for row in rows]
    return palette, out, 0


def nib(cell, ch):
    return (cell >> (8 - 4 * ch)) & 15


def sort_cells(a, lo, hi, ch):
    while hi - lo + 1 >= 8:
        pivot = nib(a[(lo + hi) // 2], ch)
        i, j = lo, hi
        while i <= j:
            while nib(a[i], ch) < pivot:
                i += 1
            while nib(a[j], ch) > pivot:
                j -= 1
            if i <= j:
                a[i], a[j] = a[j], a[i]
                i += 1
                j -= 1
        sort_cells(a, lo, j, ch)
        lo = i
    for k in range(lo + 1, hi + 1):
        v = a[k]
        m = k - 1
        while m >= lo and nib(a[m], ch) >= nib(v, ch):
            a[m + 1] = a[m]
            m -= 1
        a[m + 1] = v


def median(w, h, rows):
    counts = [0] * 4096
    for row in rows:
        for r, g, b in row:
            counts[(r >> 4) * 256 + (g >> 4) * 16 + (b >> 4)] += 1
    boxes = [{"cells": [c for c in range(4096) if counts[c]], "pixels": w * h, "lo": [0, 0, 0], "rng": [255, 255, 255]}]
    while len(boxes) < 256:
        best, bch, brange = None, 0, -1
        for i, bx in enumerate(boxes):
            if len(bx["cells"]) < 2:
                continue
            for ch in range(3):
                if bx["rng"][ch] > brange:
                    best, bch, brange = i, ch, bx["rng"][ch]
        if best is None:
            break
        old = boxes[best]
        cells = old["cells"]
        n = len(cells)
        sort_cells(cells, 0, n - 1, bch)
        half = old["pixels"] // 2
        d = 1
        while d < n - 1 and sum(counts[c] for c in cells[:d + 1]) <= half:
            d += 1
        new = {"cells": cells[d:], "lo": list(old["lo"]), "rng": list(old["rng"])}
        old["cells"] = cells[:d]
        old["pixels"] = sum(counts[c] for c in old["cells"])
        new["pixels"] = sum(counts[c] for c in new["cells"])
        nl = 16 * nib(new["cells"][0], bch)
        new["rng"][bch] = (old["rng"][bch] - (nl - old["lo"][bch])) & 0xFF
        new["lo"][bch] = nl
        old["rng"][bch] = (16 * nib(old["cells"][-1], bch) - old["lo"][bch]) & 0xFF
        boxes.append(new)
    palette, box_of = [], {}
    for k, bx in enumerate(boxes):
        n = len(bx["cells"])
        rgb = [sum(nib(c, ch) * 16 + 15 for c in bx["cells"]) // n for ch in range(3)]
        if all(v <= 16 for v in rgb):
            rgb = [0, 0, 0]
        palette.append(tuple(rgb))
        for c in bx["cells"]:
            box_of[c] = k
    palette += [(0, 0, 0)] * (256 - len(palette))
    out = [[box_of[(r >> 4) * 256 + (g >> 4) * 16 + (b >> 4)] for r, g, b in row] for row in rows]
    return palette, out, len(boxes)


def truncate784(w, h, rows):
    pal = [(LEVELS7[i >> 5], LEVELS8[(i >> 2) & 7], LEVELS4[i & 3]) for i in range(224)] + [GREY] * 32
    return pal, [[N7[r] * 32 + N8[g] * 4 + N4[b] for r, g, b in row] for row in rows], 224


def truncate666(w, h, rows):
    pal = [(LEVELS6[i // 36], LEVELS6[(i // 6) % 6], LEVELS6[i % 6]) for i in range(216)] + [GREY] * 40
    return pal, [[N6[r] * 36 + N6[g] * 6 + N6[b] for r, g, b in row] for row in rows], 216


def dither(w, h, rows):
    pal = [(4 * i, 0, 0) for i in range(64)] + [(0, 4 * i, 0) for i in range(64)] + \
          [(0, 0, 4 * i) for i in range(64)] + [(0, 0, 0)] * 64
    out = []
    for y, row in enumerate(rows):
        line = []
        for x, (r, g, b) in enumerate(row):
            k = (y + x) % 3
            line.append(r >> 2 if k == 0 else (g >> 2) + 64 if k == 1 else (b >> 2) + 128)
        out.append(line)
    return pal, out, 0


def grey(w, h, rows):
    return [(i, i, i) for i in range(256)], [[(77 * r + 150 * g + 29 * b) >> 8 for r, g, b in row] for row in rows], 0


METHODS = [frequent, median, truncate784, truncate666, dither, grey]


def check(source, result, method):
    w, h, rows = read_bmp24(source)
    palette, indexes, used = METHODS[method](w, h, rows)
    b = open(result, "rb").read()
    off = struct.unpack_from("<I", b, 10)[0]
    rw, rh = struct.unpack_from("<ii", b, 18)
    bits = struct.unpack_from("<H", b, 28)[0]
    clr_used = struct.unpack_from("<I", b, 46)[0]
    if (rw, rh, bits, off) != (w, h, 8, 14 + 40 + 1024):
        return "header %s" % ((rw, rh, bits, off),)
    if clr_used != used:
        return "colours used %d, model %d" % (clr_used, used)
    got_pal = [(b[54 + 4 * i + 2], b[54 + 4 * i + 1], b[54 + 4 * i]) for i in range(256)]
    if got_pal != palette:
        k = next(i for i in range(256) if got_pal[i] != palette[i])
        return "palette entry %d is %s, model %s" % (k, got_pal[k], palette[k])
    # PIL reads the file as the model's picture: the same size and indexes (top row first).
    im = Image.open(result)
    # A palette of greys in order PIL takes for a grey image ("L"): its values are the indexes.
    if im.mode not in ("P", "L") or im.size != (w, h):
        return "PIL reads %s %s" % (im.mode, im.size)
    pil_rows = list(im.getdata())
    for y in range(h):
        want = indexes[h - 1 - y]
        got = pil_rows[y * w:(y + 1) * w]
        if got != want:
            x = next(i for i in range(w) if got[i] != want[i])
            return "pixel %d,%d is %d, model %d" % (x, y, got[x], want[x])
    distinct = len({c for row in rows for c in row})
    return "ok %d %d" % (used, distinct)


def main():
    if sys.argv[1] == "image":
        make_image(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "check":
        print(check(sys.argv[2], sys.argv[3], int(sys.argv[4])))


if __name__ == "__main__":
    main()
