#!/usr/bin/env python3
"""Draws the catalogue window's image strip DBIMG_16X16.png (16 images of 16 x 16).

Run it again after editing: python3 make_catalogue_images.py [--out FOLDER]. The strip is
masked: magenta is transparent, and so is every pixel an image leaves empty.

Images: 0 artist, 1 album, 3 picture, 4 lyrics, 5 comment, 6 track, 7 link, 15 move
entry; the other numbers are empty.
"""
import math
import os
import struct
import sys
import zlib

KEY = (255, 0, 255)
INK = (32, 36, 48)
BLUE = (44, 92, 190)
BLUE_L = (150, 186, 240)
ORANGE = (244, 146, 40)
GREEN = (52, 160, 64)
RED = (214, 40, 40)
PAPER = (252, 252, 255)
GREY = (150, 156, 170)
TEAL = (20, 150, 150)
SKIN = (240, 196, 150)
PURPLE = (128, 72, 190)
YELLOW = (250, 208, 90)

SIZE = 16
COUNT = 16


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


class Image:
    def __init__(self):
        self.px = [[KEY] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, w, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= w / 2:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0)) or 1
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def artist():
    im = Image()
    im.disc(8, 5, 3.6, INK)
    im.disc(8, 5, 2.7, SKIN)
    im.disc(8, 16, 7, INK)
    im.disc(8, 16, 6, BLUE)
    return im


def album():
    im = Image()
    im.disc(8, 8, 7.5, INK)
    im.disc(8, 8, 6.6, GREY)
    im.ring(8, 8, 4.5, 1.2, PAPER)
    im.disc(8, 8, 2.2, RED)
    im.disc(8, 8, 0.9, KEY)
    return im


def picture():
    im = Image()
    im.rect(0, 2, 15, 13, INK)
    im.rect(1, 3, 14, 12, BLUE_L)
    im.disc(11, 6, 1.8, YELLOW)
    for x in range(1, 15):
        top = 12 - max(0, 6 - abs(x - 5))
        for y in range(top, 13):
            im.put(x, y, GREEN)
    return im


def paper(im):
    im.rect(2, 0, 13, 15, INK)
    im.rect(3, 1, 12, 14, PAPER)


def lyrics():
    im = Image()
    paper(im)
    for y in (3, 6, 9, 12):
        im.line(4, y, 11, y, GREY)
    im.rect(8, 5, 9, 11, PURPLE)
    im.rect(6, 10, 8, 12, PURPLE)
    im.rect(9, 5, 11, 6, PURPLE)
    return im


def comment():
    im = Image()
    im.rect(0, 1, 15, 10, INK)
    im.rect(1, 2, 14, 9, YELLOW)
    for i in range(4):
        im.line(3 + i, 11 + i, 6, 11 + i, INK)
    im.line(3, 4, 12, 4, INK)
    im.line(3, 7, 10, 7, INK)
    return im


def track():
    im = Image()
    im.rect(9, 1, 10, 11, INK)
    im.rect(10, 1, 14, 2, INK)
    im.rect(13, 2, 14, 4, INK)
    im.disc(7, 12, 3.2, BLUE)
    return im


def link():
    im = Image()
    im.ring(5.5, 10.5, 3.6, 1.6, TEAL)
    im.ring(10.5, 5.5, 3.6, 1.6, TEAL)
    im.line(5, 10, 10, 5, INK)
    return im


def move_entry():
    im = Image()
    im.rect(1, 6, 9, 9, GREEN)
    for i in range(6):
        im.line(9 + i, 2 + i, 9 + i, 13 - i, GREEN)
    return im


def main():
    out = os.path.dirname(os.path.abspath(__file__))
    if "--out" in sys.argv:
        out = sys.argv[sys.argv.index("--out") + 1]
    images = [Image() for _ in range(COUNT)]
    for index, make in ((0, artist), (1, album), (3, picture), (4, lyrics), (5, comment), (6, track), (7, link),
                        (15, move_entry)):
        images[index] = make()
    rows = [sum((images[i].px[y] for i in range(COUNT)), []) for y in range(SIZE)]
    write_png(os.path.join(out, "DBIMG_16X16.png"), SIZE * COUNT, SIZE, rows)


if __name__ == "__main__":
    main()
