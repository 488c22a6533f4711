#!/usr/bin/env python3
"""Writes elfilenameeditbutton.png, the open-mode glyph of the file name edit: a 13 x 12,
16-colour picture of an open yellow-and-white folder outlined in olive and black with a
navy curved arrow, on magenta (the transparent colour).
Run it again after editing the picture below."""
import struct
import zlib

# . magenta (transparent)  k black  n navy  w white  y yellow  o olive
PICTURE = """
.........nnn.
........n...n
.kkkk.......n
kywywk....nnn
kwywykkkk..n.
kywyoooooooo.
kwyoyyyyyyyo.
kyoyyyyyyyo..
kooyyyyyyo...
kooooooooo...
.............
.............
"""

COLOURS = {'k': (0, 0, 0), 'n': (0, 0, 128), 'w': (255, 255, 255), 'y': (255, 255, 0), 'o': (128, 128, 0),
           '.': (255, 0, 255)}

rows = [line for line in PICTURE.strip().splitlines()]
width, height = len(rows[0]), len(rows)
assert all(len(r) == width for r in rows) and (width, height) == (13, 12)
raw = b"".join(b"\x00" + b"".join(bytes(COLOURS[c]) for c in line) for line in rows)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open(__file__.replace("make_filenamebutton.py", "elfilenameeditbutton.png"), "wb") as f:
    f.write(png)
