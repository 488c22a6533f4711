#!/usr/bin/python3
"""Animated cursor files assembled with struct around icons and cursors written by PIL and
icotool (icoutils), for the animated cursor tests.

  make DIR     writes icon0..2.ico (icotool, 8 bits), icon3.ico (icotool, 4 bits),
               pil.ico (PIL), cursor.cur (icotool, hotspot 3,5) and the .ani files below
  pixels FILE  PIL's reading of an icon or cursor: "W H RRGGBB|- ..." ('-' for a pixel
               whose alpha is below 128)
"""
import os
import struct
import subprocess
import sys

from PIL import Image


def picture(seed, colours=200):
    img = Image.new("RGBA", (16, 16))
    for y in range(16):
        for x in range(16):
            if (x + y + seed) % 7 == 0:
                img.putpixel((x, y), (0, 0, 0, 0))
            else:
                v = (x * 16 + seed * 40) % colours
                img.putpixel((x, y), (v, (y * 16 + seed * 70) % 256, (200 - x * 5) % 256, 255))
    return img


def few_colours(seed):
    palette = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (255, 255, 0)]
    img = Image.new("RGBA", (16, 16))
    for y in range(16):
        for x in range(16):
            img.putpixel((x, y), palette[(x // 4 + y // 4 + seed) % 4] + (255,))
    return img


def icotool(png, out, bits, cursor=None):
    args = ["icotool", "-c", "-b", str(bits), "-o", out]
    if cursor:
        args[1:1] = ["--cursor", "-X", str(cursor[0]), "-Y", str(cursor[1])]
    subprocess.run(args + [png], check=True)


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def anih(frames, steps, rate, flags=1, extra=b""):
    return chunk(b"anih", struct.pack("<9I", 36, frames, steps, 16, 16, 0, 1, rate, flags) + extra)


def ani(*chunks):
    body = b"ACON" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fram(*icons):
    return chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", i) for i in icons))


def make(d):
    pngs = []
    for i in range(3):
        p = os.path.join(d, "pic%d.png" % i)
        few_colours(i).save(p) if i == 2 else picture(i).save(p)
        pngs.append(p)
        icotool(p, os.path.join(d, "icon%d.ico" % i), 8 if i < 2 else 8)
    p4 = os.path.join(d, "pic3.png")
    few_colours(3).save(p4)
    icotool(p4, os.path.join(d, "icon3.ico"), 4)
    icotool(pngs[0], os.path.join(d, "cursor.cur"), 8, cursor=(3, 5))
    picture(5).save(os.path.join(d, "pil.ico"), sizes=[(16, 16)])
    read = lambda n: open(os.path.join(d, n), "rb").read()
    i0, i1, i2, i3, cur, pil = (read(n) for n in ["icon0.ico", "icon1.ico", "icon2.ico", "icon3.ico", "cursor.cur",
                                                  "pil.ico"])
    files = {
        "three.ani": ani(anih(3, 3, 10), chunk(b"rate", struct.pack("<3I", 5, 6, 7)), fram(i0, i1, i2)),
        "seq.ani": ani(anih(3, 3, 4), chunk(b"seq ", struct.pack("<3I", 2, 1, 2)), fram(i0, i1, i2)),
        "raw.ani": ani(anih(1, 1, 4, flags=0), fram(i0)),
        "cursor.ani": ani(anih(2, 2, 4), fram(cur, i3)),
        "pil.ani": ani(anih(1, 1, 9), fram(pil)),
        "info.ani": ani(chunk(b"LIST", b"INFO" + chunk(b"INAM", b"n" * 300) + chunk(b"IART", b"Artist")),
                        anih(1, 1, 4), fram(i1)),
        # A header chunk longer than 36 bytes: the rest goes nowhere.
        "longanih.ani": ani(anih(1, 1, 8, extra=b"\xff" * 8), fram(i0)),
        # A header that claims far more frames and steps than the file holds.
        "hugecount.ani": ani(anih(0x7FFFFFFF, 0x7FFFFFFF, 4), fram(i0)),
        # An icon resource with a second directory entry pointing outside it.
        "badentry.ani": ani(anih(1, 1, 4), fram(i0[:4] + b"\x02\x00" + i0[6:22] +
                                                b"\x10\x10\x00\x00\x01\x00\x01\x00\xff\x00\x00\x00\xf0\xff\xff\x7f" +
                                                i0[22:])),
        "notriff.ani": b"RIFX" + ani(anih(1, 1, 4), fram(i0))[4:],
    }
    # The second entry shifts the first image: its offset grows by 16.
    raw = bytearray(files["badentry.ani"])
    at = raw.index(b"icon") + 8
    first_offset = struct.unpack_from("<I", raw, at + 6 + 12)[0]
    struct.pack_into("<I", raw, at + 6 + 12, first_offset + 16)
    files["badentry.ani"] = bytes(raw)
    for name, data in files.items():
        open(os.path.join(d, name), "wb").write(data)


def pixels(path):
    img = Image.open(path).convert("RGBA")
    out = []
    for y in range(img.height):
        for x in range(img.width):
            r, g, b, a = img.getpixel((x, y))
            out.append("-" if a < 128 else "%02X%02X%02X" % (r, g, b))
    print("%d %d %s" % (img.width, img.height, " ".join(out)))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        pixels(sys.argv[2])
