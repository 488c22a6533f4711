#!/usr/bin/env python3
"""Makes the stored image-list records ("Bitmap" property data) the image-list tests
read, from hand-made .bmp files, and decodes a record back to its .bmp strips.

  imagelist_fixtures.py make OUTDIR      writes the fixtures *.bin into OUTDIR
  imagelist_fixtures.py decode BLOB OUT  writes OUT.image.bmp and OUT.mask.bmp

Images are W x H = 4 x 3. Image i has pixel (x, y) = RGB(30 + 60i + 10x, 20 + 40y,
250 - 50i); it is transparent where y = 2 and x + i is even.
"""
import os
import struct
import sys

W, H = 4, 3


def colour(i, x, y):
    return (30 + 60 * i + 10 * x, 20 + 40 * y, 250 - 50 * i)


def transparent(i, x, y):
    return y == H - 1 and (x + i) % 2 == 0


def bmp32(width, height, pixel):
    """A bottom-up 32-bit BI_RGB file; pixel(x, y) gives (r, g, b)."""
    rows = b""
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b = pixel(x, y)
            rows += bytes((b, g, r, 0))
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(rows), 3780, 3780, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + head + rows


def bmp1(width, height, bit):
    """A bottom-up 1-bit file with a black/white table; bit(x, y) true is white."""
    stride = (width + 31) // 32 * 4
    rows = b""
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if bit(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        rows += bytes(row)
    table = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(rows), 3780, 3780, 2, 0)
    off = 14 + 40 + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off) + head + table + rows


def encode(data, unit):
    """The run-length code: literal runs (n - 1) and repeat runs (n - 1) | 0x80."""
    if len(data) % unit:
        data = data + bytes(unit - len(data) % unit)
    units = [data[k:k + unit] for k in range(0, len(data), unit)]
    out, i, n = bytearray(), 0, len(units)
    while i < n:
        if i + 1 == n or units[i] != units[i + 1]:
            end = i
            while end < n and not (end + 1 < n and units[end] == units[end + 1]):
                end += 1
            length = min(end - i, 128)
            out.append(length - 1)
            out += b"".join(units[i:i + length])
        else:
            length = 1
            while i + length < n and length < 128 and units[i + length] == units[i]:
                length += 1
            out.append((length - 1) | 0x80)
            out += units[i]
        i += length
    return bytes(out)


def decode(data, unit, size):
    out, pos = bytearray(), 0
    while len(out) < size:
        c = data[pos]
        pos += 1
        n = (c & 0x7F) + 1
        if c < 0x80:
            out += data[pos:pos + n * unit]
            pos += n * unit
        else:
            out += data[pos:pos + unit] * n
            pos += unit
    return bytes(out[:size])


UNITS = {1: 1, 4: 1, 8: 1, 15: 2, 16: 2, 24: 3, 32: 4}


def strip_record(bmp, bpp=32, overshoot=0):
    """CompressedSize, runs, UncompressedSize, BitsPerPixel. With overshoot, zero bytes
    are coded past the end of the file, as some stored lists have."""
    runs = encode(bmp + bytes(overshoot), UNITS[bpp])
    return struct.pack("<i", len(runs)) + runs + struct.pack("<ii", len(bmp), bpp)


def image_strip(indexes):
    return bmp32(W * len(indexes), H, lambda x, y: colour(indexes[x // W], x % W, y))


def mask_strip(indexes):
    return bmp1(W * len(indexes), H, lambda x, y: transparent(indexes[x // W], x % W, y))


def grid(cells, cols, fn):
    """Cells of W x H laid row by row into a grid `cols` wide."""
    rows = (len(cells) + cols - 1) // cols

    def at(x, y):
        k = (y // H) * cols + x // W
        return fn(cells[k] if k < len(cells) else 7, x % W, y % H)
    return rows, at


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    files = {}
    # -4: one strip of three images, the mask coded 62 bytes past its end.
    files["fmt4_strip.bin"] = (struct.pack("<ii", -4, 3) + strip_record(image_strip([0, 1, 2])) +
                               strip_record(mask_strip([0, 1, 2]), overshoot=62))
    # -4: a 2 x 2 grid holding three images (the fourth cell is not counted).
    rows, img = grid([0, 1, 2, 3], 2, colour)
    _, msk = grid([0, 1, 2, 3], 2, transparent)
    files["fmt4_grid.bin"] = (struct.pack("<ii", -4, 3) + strip_record(bmp32(2 * W, rows * H, img)) +
                              strip_record(bmp1(2 * W, rows * H, msk)))
    # -3: one record pair per image, coded in 3- and 1-byte units.
    body = struct.pack("<ii", -3, 2)
    for i in (0, 1):
        body += strip_record(image_strip([i]), bpp=24) + strip_record(mask_strip([i]), bpp=8)
    files["fmt3.bin"] = body
    # -2 and -1: plain .bmp pairs.
    for code in (-2, -1):
        body = struct.pack("<ii", code, 2)
        for i in (1, 2):
            body += image_strip([i]) + mask_strip([i])
        files["fmt%d.bin" % -code] = body
    # 0: the count, then images whose masks come from their own bottom-left colour.
    key = (255, 0, 255)
    body = struct.pack("<i", 2)
    for i in (0, 2):
        body += bmp32(W, H, lambda x, y, i=i: key if transparent(i, x, y) else colour(i, x, y))
    files["fmt0.bin"] = body
    # -2 whose one pair is two images wide: the list then holds two, not one.
    files["fmt2_mismatch.bin"] = struct.pack("<ii", -2, 1) + image_strip([0, 1]) + mask_strip([0, 1])
    for name, data in files.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


def decode_blob(path, out):
    data = open(path, "rb").read()
    fmt, count = struct.unpack_from("<ii", data, 0)
    assert fmt == -4 and count > 0
    pos = 8
    for part in ("image", "mask"):
        (csize,) = struct.unpack_from("<i", data, pos)
        runs = data[pos + 4:pos + 4 + csize]
        size, bpp = struct.unpack_from("<ii", data, pos + 4 + csize)
        pos += 12 + csize
        with open("%s.%s.bmp" % (out, part), "wb") as f:
            f.write(decode(runs, UNITS[bpp], size))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        decode_blob(sys.argv[2], sys.argv[3])
