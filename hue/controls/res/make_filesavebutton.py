#!/usr/bin/env python3
"""Writes elfilesaveeditbutton.png, the save-mode glyph of the file name edit: a 13 x 12,
16-colour picture of a navy floppy disk with a white label and a grey shutter, on
magenta (the transparent colour), the same size and form as the open-mode glyph.
Run it again after editing the picture below."""
import struct
import zlib

# . magenta (transparent)  k black  n navy  w white  g grey  s silver
PICTURE = """
.kkkkkkkkkkk.
.knwwwwwwwnk.
.knwwwwwwwnk.
.knwwwwwwwnk.
.knwwwwwwwnk.
.knnnnnnnnnk.
.knnnnnnnnnk.
.knnggggsnnk.
.knnggggsnnk.
.knngnngsnnk.
.knnggggsnnk.
.kkkkkkkkkkk.
"""

# The 16-colour palette of the classic glyphs (BGR0).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
INDEX = {'k': 0, 'n': 4, 'g': 8, 's': 7, 'w': 15, '.': 13}

# A PNG of the 16-colour picture (the resource reader takes PNG as the program's
# other pictures do).
rows = [line for line in PICTURE.strip().splitlines()]
width, height = len(rows[0]), len(rows)
raw = b"".join(b"\x00" + b"".join(bytes(PALETTE[INDEX[c]]) for c in line) for line in rows)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open(__file__.replace("make_filesavebutton.py", "elfilesaveeditbutton.png"), "wb") as f:
    f.write(png)
