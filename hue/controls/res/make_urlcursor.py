#!/usr/bin/env python3
"""Writes urlcursor.cur, the link cursor: a 32 x 32 pointing hand, hot spot at the
fingertip. Run it again after editing the picture below."""
import struct

HAND = """
.....##.........
....#..#........
....#..#........
....#..#........
....#..###......
....#..#..###...
..###..#..#..##.
.#..#..#..#..#.#
.#..#........#.#
.#.............#
..#............#
..#...........#.
...#..........#.
...#.........#..
....#........#..
....#######.##..
"""

rows = [r for r in HAND.strip("\n").split("\n")]
W = H = 32


def pixel(x, y):
    # Outline black, inside white, outside transparent; the 16 x 16 picture at the top left.
    if y >= len(rows) or x >= len(rows[y]):
        return None
    c = rows[y][x]
    if c == "#":
        return (0, 0, 0)
    line = rows[y]
    if "#" in line[:x] and "#" in line[x + 1:]:
        return (255, 255, 255)
    return None


xor = b""
mask = b""
for y in range(H - 1, -1, -1):
    bits = 0
    for x in range(W):
        p = pixel(x, y)
        if p is None:
            xor += bytes((0, 0, 0, 0))
            bits |= 1 << (31 - x)
        else:
            xor += bytes((p[2], p[1], p[0], 255))
    mask += struct.pack(">I", bits)
header = struct.pack("<IiiHHIIiiII", 40, W, 2 * H, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
image = header + xor + mask
entry = struct.pack("<BBBBHHII", W, H, 0, 0, 6, 0, len(image), 6 + 16)
with open("urlcursor.cur", "wb") as f:
    f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)
