#!/usr/bin/python3
"""Independent reader and writer of icon files for the icon list's tests.

  stream FILE        the "Icons" stream: count, then per entry "size" and, for a blob,
                     its pixels as PIL opens it as ICO ("size W H RRGGBB|- ...": '-' for a
                     pixel whose alpha is below 128)
  pil OUT            writes a 16x16 test picture as .ico with PIL, prints its pixels
  icotool OUT        the same picture through icotool (icoutils), prints its pixels
"""
import io
import struct
import subprocess
import sys
import tempfile

from PIL import Image


def pixels(img):
    img = img.convert("RGBA")
    out = []
    for y in range(img.height):
        for x in range(img.width):
            r, g, b, a = img.getpixel((x, y))
            out.append("-" if a < 128 else "%02X%02X%02X" % (r, g, b))
    return "%d %d %s" % (img.width, img.height, " ".join(out))


def picture():
    img = Image.new("RGBA", (16, 16))
    for y in range(16):
        for x in range(16):
            clear = (x + y) % 5 == 0
            img.putpixel((x, y), (0, 0, 0, 0) if clear else (x * 16, y * 16, 200 - x * 7, 255))
    return img


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "stream":
        data = open(path, "rb").read()
        (count,) = struct.unpack_from("<i", data, 0)
        pos = 4
        print("count", count)
        for _ in range(count):
            (size,) = struct.unpack_from("<i", data, pos)
            pos += 4
            if size <= 0:
                print(size)
                continue
            blob = data[pos:pos + size]
            pos += size
            print(size, pixels(Image.open(io.BytesIO(blob), formats=["ICO"])))
        print("rest", len(data) - pos)
    elif mode == "pil":
        picture().save(path, format="ICO", sizes=[(16, 16)])
        print(pixels(picture()))
    elif mode == "icotool":
        with tempfile.TemporaryDirectory() as d:
            png = d + "/p.png"
            picture().save(png)
            subprocess.run(["icotool", "-c", "-o", path, png], check=True)
        print(pixels(picture()))


main()
