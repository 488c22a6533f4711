#!/usr/bin/env python3
"""Writes FX_HANDCUR.cur (an open hand) and FX_DRAGCUR.cur (a closed, dragging hand):
32 x 32 cursors, hot spot at the middle of the palm. Run it again after editing the
pictures below."""
import struct

OPEN = """
......##.##.....
.....#..#..#.##.
.....#..#..##..#
.....#..#..#...#
..##.#..#..#..#.
.#..##.......##.
.#...#........#.
..#...........#.
...#..........#.
...#.........#..
....#........#..
.....#......#...
......######....
"""

CLOSED = """
................
................
................
.....##.##.##...
....#..#..#..##.
....#........#.#
...##..........#
..#.#..........#
..#...........#.
...#..........#.
....#........#..
.....#......#...
......######....
"""


def write(name, picture):
    rows = picture.strip("\n").split("\n")
    w = h = 32

    def pixel(x, y):
        # Outline black, inside white, outside transparent; the picture at the top left.
        if y >= len(rows) or x >= len(rows[y]):
            return None
        line = rows[y]
        if line[x] == "#":
            return (0, 0, 0)
        if "#" in line[:x] and "#" in line[x + 1:]:
            return (255, 255, 255)
        return None

    xor = b""
    mask = b""
    for y in range(h - 1, -1, -1):
        bits = 0
        for x in range(w):
            p = pixel(x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 8, 7, len(image), 6 + 16)
    with open(name, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


write("FX_HANDCUR.cur", OPEN)
write("FX_DRAGCUR.cur", CLOSED)
