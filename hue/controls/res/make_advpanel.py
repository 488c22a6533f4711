#!/usr/bin/env python3
"""Writes the advanced panel's three two-colour glyphs: ELADVPANELCLOSEBUTTON (7 x 7, a
cross), ELADVPANELUPARROW and ELADVPANELDOWNARROW (7 x 5, solid triangles). Black on
white; the program keeps them at one bit per pixel. Run it again after editing."""
import struct
import zlib

PICTURES = {
    "eladvpanelclosebutton.png": """
x.....x
.x...x.
..x.x..
...x...
..x.x..
.x...x.
x.....x
""",
    "eladvpaneluparrow.png": """
.......
...x...
..xxx..
.xxxxx.
xxxxxxx
""",
    "eladvpaneldownarrow.png": """
xxxxxxx
.xxxxx.
..xxx..
...x...
.......
""",
}


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


for name, picture in PICTURES.items():
    rows = picture.strip().splitlines()
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\x00" + b"".join(b"\x00\x00\x00" if c == "x" else b"\xff\xff\xff" for c in line)
                   for line in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(__file__.replace("make_advpanel.py", name), "wb") as f:
        f.write(png)
