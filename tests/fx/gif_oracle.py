#!/usr/bin/python3
"""GIF files made and read by independent programs, for the GIF image tests.

  make DIR          writes the fixtures: *.gif made by PIL and by giflib's gifbuild from text
                    (plus cut and padded variants made by byte surgery on those)
  describe FILE     what giflib (gifbuild -d) reads: "screen W H", "loop N|-", "comment HEX",
                    then per frame "frame LEFT TOP W H INTERLACED DELAY DISPOSAL TINDEX",
                    "pal RRGGBB ...", and one "row HEX" per row of palette indexes
  pil FILE          what PIL reads: "frames N", "version 87a|89a", "size W H", "pal RRGGBB ..."
                    (the first frame's palette), one "row HEX" per row of the first frame
  noise W H FILE    a W x H 256-colour frame of random indexes with a grey ramp palette (PIL)
  pilrgb FILE       PIL's RGB decoding of the first frame: "size W H", one "rgb HEX" per row
"""
import os
import random
import subprocess
import sys

from PIL import Image


def paletted(w, h, ncol, seed, pal=None):
    rnd = random.Random(seed)
    im = Image.new("P", (w, h))
    im.putdata([rnd.randrange(ncol) for _ in range(w * h)])
    if pal is None:
        pal = []
        for _ in range(ncol):
            pal += [rnd.randrange(256) for _ in range(3)]
    im.putpalette(pal)
    return im


def make_pil(d):
    paletted(17, 9, 2, 1).save(os.path.join(d, "pil_c2.gif"))
    paletted(13, 7, 4, 2).save(os.path.join(d, "pil_c4.gif"))
    # Height 16 and more: PIL writes it interlaced.
    paletted(23, 19, 16, 3).save(os.path.join(d, "pil_c16_interlaced.gif"))
    paletted(40, 30, 256, 4).save(os.path.join(d, "pil_c256.gif"), interlace=False, comment=b"made by PIL", loop=0xFFFF)
    paletted(12, 10, 8, 5).save(os.path.join(d, "pil_transparent.gif"), transparency=3, duration=250, loop=0)
    # Several frames with their own palettes (local tables), disposals and delays.
    frames = [paletted(20, 12, 16, 10 + i) for i in range(3)]
    frames[0].save(os.path.join(d, "pil_anim.gif"), save_all=True, append_images=frames[1:], duration=[30, 70, 110],
                   loop=0, disposal=[0, 1, 2], comment=b"three frames", optimize=False)


SCREEN = """screen width 8
screen height 6
screen colors 4
screen background 2
pixel aspect byte 0
screen map
\trgb 255 000 000 is r
\trgb 000 255 000 is g
\trgb 000 000 255 is b
\trgb 255 255 255 is w
end
"""

# Plain-text and application blocks, a comment between images, extensions in odd orders.
GIFBUILD_TEXTS = {
    "gb_blocks": SCREEN + """
netscape loop 7

plaintext
Hello text
end

image
image left 1
image top 2
image bits 4 by 3
rgbw
wbgr
rrgg

comment
between frames
end

extension FF
ABCDEFGH123
other data
end

graphics control
\tdisposal mode 3
\tuser input flag off
\tdelay 25
\ttransparent index 1
end

image
image left 0
image top 0
image bits 8 by 6
rgbwrgbw
gbwrgbwr
bwrgbwrg
wrgbwrgb
rgbwrgbw
gbwrgbwr
""",
    "gb_local": SCREEN + """
image
image left 2
image top 1
image map
\trgb 010 020 030 is a
\trgb 040 050 060 is b
end
image bits 5 by 4
ababa
babab
aabba
bbaab
""",
}


def mono(first, second):
    """A two-colour table (one bit per pixel) and a 9 x 5 picture of it."""
    return """screen width 9
screen height 5
screen colors 2
screen background 0
pixel aspect byte 0
screen map
\trgb %s is a
\trgb %s is b
end

image
image left 0
image top 0
image bits 9 by 5
ababbabaa
bbaabbaab
aaaaabbbb
babababab
abbbbbbba
""" % (first, second)


# Black and white in both orders, and two other colours: frames of one bit per pixel.
GIFBUILD_TEXTS["gb_mono"] = mono("000 000 000", "255 255 255")
GIFBUILD_TEXTS["gb_mono_inverted"] = mono("255 255 255", "000 000 000")
GIFBUILD_TEXTS["gb_two_colours"] = mono("200 010 010", "010 010 200")


def make_gifbuild(d):
    for name, text in GIFBUILD_TEXTS.items():
        out = subprocess.run(["gifbuild"], input=text.encode(), capture_output=True, check=True).stdout
        with open(os.path.join(d, name + ".gif"), "wb") as f:
            f.write(out)
    blocks = open(os.path.join(d, "gb_blocks.gif"), "rb").read()
    assert blocks.endswith(b";")
    # No trailer.
    open(os.path.join(d, "cut_notrailer.gif"), "wb").write(blocks[:-1])
    # Zero bytes between the first image's terminator and the next block.
    first_end = blocks.index(b"\x00\x21\xfe")  # the terminator before the comment
    open(os.path.join(d, "cut_zeros.gif"), "wb").write(blocks[:first_end + 1] + b"\x00\x00\x00" + blocks[first_end + 1:])


def run_dump(path):
    return subprocess.run(["gifbuild", "-d", path], capture_output=True, check=True, text=True,
                          errors="surrogateescape").stdout.splitlines()


def parse_map(lines, i):
    colors, keys = [], {}
    while lines[i].strip() != "end":
        p = lines[i].split()
        if p and p[0] == "rgb":
            if len(p) >= 6 and p[4] == "is":
                keys[p[5]] = len(colors)
            colors.append((int(p[1]), int(p[2]), int(p[3])))
        i += 1
    return colors, keys, i + 1


def describe(path):
    lines = run_dump(path)
    out = []
    screen = [0, 0]
    smap, skeys = [], {}
    loop = "-"
    comment = b""
    gce = (0, 0, -1)
    frame = None
    i = 0
    while i < len(lines):
        s = lines[i].strip()
        p = s.split()
        if s.startswith("screen width"):
            screen[0] = int(p[2])
        elif s.startswith("screen height"):
            screen[1] = int(p[2])
        elif s == "screen map":
            smap, skeys, i = parse_map(lines, i + 1)
            continue
        elif s.startswith("netscape loop"):
            loop = p[2]
        elif s == "comment":
            i += 1
            while lines[i].strip() != "end":
                comment += lines[i].encode("utf-8", "surrogateescape")
                i += 1
        elif s == "graphics control":
            i += 1
            disp, delay, tidx = 0, 0, -1
            while lines[i].strip() != "end":
                q = lines[i].split()
                if q[:2] == ["disposal", "mode"]:
                    disp = int(q[2])
                elif q[:1] == ["delay"]:
                    delay = int(q[1])
                elif q[:2] == ["transparent", "index"]:
                    tidx = int(q[2])
                i += 1
            gce = (delay, disp, tidx)
        elif s.startswith("image #"):
            frame = {"left": 0, "top": 0, "inter": 0, "map": None, "keys": None}
        elif s.startswith("image left"):
            frame["left"] = int(p[2])
        elif s.startswith("image top"):
            frame["top"] = int(p[2])
        elif s == "image interlaced":
            frame["inter"] = 1
        elif s == "image map":
            frame["map"], frame["keys"], i = parse_map(lines, i + 1)
            continue
        elif s.startswith("image bits"):
            w, h = int(p[2]), int(p[4])
            hexmode = len(p) > 5 and p[5] == "hex"
            pal = frame["map"] if frame["map"] is not None else smap
            keys = frame["keys"] if frame["keys"] is not None else skeys
            out.append("frame %d %d %d %d %d %d %d %d" % (frame["left"], frame["top"], w, h, frame["inter"],
                                                          gce[0], gce[1], gce[2]))
            out.append("pal " + " ".join("%02x%02x%02x" % c for c in pal))
            for r in range(h):
                row = lines[i + 1 + r]
                if hexmode:
                    out.append("row " + row.strip())
                else:
                    out.append("row " + "".join("%02x" % keys[ch] for ch in row[:w]))
            i += 1 + h
            gce = (0, 0, -1)
            continue
        i += 1
    print("screen %d %d" % tuple(screen))
    print("loop " + loop)
    print("comment " + comment.hex())
    print("\n".join(out))


def pil(path):
    im = Image.open(path)
    print("frames %d" % getattr(im, "n_frames", 1))
    with open(path, "rb") as f:
        print("version " + f.read(6)[3:].decode())
    print("size %d %d" % im.size)
    pal = im.getpalette() or []
    print("pal " + " ".join("%02x%02x%02x" % tuple(pal[k:k + 3]) for k in range(0, len(pal), 3)))
    w, h = im.size
    data = list(im.getdata())
    for y in range(h):
        print("row " + bytes(data[y * w:(y + 1) * w]).hex())


def pilrgb(path):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    print("size %d %d" % (w, h))
    data = im.tobytes()
    for y in range(h):
        print("rgb " + data[y * w * 3:(y + 1) * w * 3].hex())


def noise(w, h, path):
    rnd = random.Random(7)
    im = Image.frombytes("P", (w, h), bytes(rnd.randrange(256) for _ in range(w * h)))
    im.putpalette([v for i in range(256) for v in (i, i, 255 - i)])
    im.save(path, interlace=False)


def main():
    cmd = sys.argv[1]
    if cmd == "make":
        make_pil(sys.argv[2])
        make_gifbuild(sys.argv[2])
    elif cmd == "describe":
        describe(sys.argv[2])
    elif cmd == "pil":
        pil(sys.argv[2])
    elif cmd == "pilrgb":
        pilrgb(sys.argv[2])
    elif cmd == "noise":
        noise(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])


if __name__ == "__main__":
    main()
