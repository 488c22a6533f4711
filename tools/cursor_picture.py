"""Writes a 32 x 32 .cur file from a text picture: "#" is the black outline, what lies
between two outline pixels of a row is white, the rest transparent; the picture sits at
the top left. Shared by the scripts that draw the program's cursors."""
import struct

SIZE = 32


def write_cursor(path, picture, hotspot):
    rows = picture.strip("\n").split("\n")

    def pixel(x, y):
        if y >= len(rows) or x >= len(rows[y]):
            return None
        line = rows[y]
        if line[x] == "#":
            return (0, 0, 0)
        if "#" in line[:x] and "#" in line[x + 1:]:
            return (255, 255, 255)
        return None

    # A 32-bit image with its AND mask, rows bottom up, as the .cur format stores them.
    xor = b""
    mask = b""
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        for x in range(SIZE):
            p = pixel(x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)
