#!/usr/bin/env python3
"""Draws the tree's image strips and the header-split cursor as PNG files.

Run from this folder: python3 make_strips.py. Each strip is a row of 16 x 16 images;
the pixel at (0, 0) is the transparent colour (magenta). The check strips hold 25
images: 0 empty, 1-4 radio button unchecked, 5-8 radio checked, 9-12 check box
unchecked, 13-16 checked, 17-20 mixed, 21-24 push button; each group as normal, hot,
pressed, disabled. White, silver, grey and black follow the system colours when a
strip is loaded with colour mapping.
"""
import struct
import zlib

KEY = (255, 0, 255)
WHITE, SILVER, GREY, BLACK = (255, 255, 255), (192, 192, 192), (128, 128, 128), (0, 0, 0)


def png(path, width, height, rows, alpha=False):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Strip:
    def __init__(self, count):
        self.count = count
        self.px = [[KEY] * (16 * count) for _ in range(16)]

    def put(self, image, x, y, colour):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][image * 16 + x] = colour

    def rect(self, image, l, t, r, b, colour):
        for y in range(t, b):
            for x in range(l, r):
                self.put(image, x, y, colour)

    def save(self, path):
        png(path, 16 * self.count, 16, self.px)


def check_strip(mark, frame_dark, frame_light, face_hot, flat=False, xp=False):
    s = Strip(25)
    for k in range(24):
        image = k + 1
        state = k % 4  # normal, hot, pressed, disabled
        kind = k // 4  # 0 radio off, 1 radio on, 2 box off, 3 box on, 4 mixed, 5 button
        face = WHITE if state in (0, 1) else SILVER
        if state == 1:
            face = face_hot
        ink = GREY if state == 3 else BLACK
        if kind in (0, 1):
            # A radio button: a round frame 12 pixels across.
            for y in range(2, 14):
                for x in range(2, 14):
                    d = (x - 7.5) ** 2 + (y - 7.5) ** 2
                    if d <= 20:
                        s.put(image, x, y, face)
                    elif d <= 36:
                        upper = x + y < 15
                        s.put(image, x, y, frame_dark if (upper or flat) else frame_light)
            if kind == 1:
                s.rect(image, 6, 6, 10, 10, ink)
                s.rect(image, 7, 5, 9, 11, ink)
                s.rect(image, 5, 7, 11, 9, ink)
        elif kind in (2, 3, 4):
            # A check box: a 13 x 13 frame, sunken unless flat.
            s.rect(image, 1, 1, 14, 14, face)
            for i in range(1, 14):
                s.put(image, i, 1, frame_dark)
                s.put(image, 1, i, frame_dark)
                s.put(image, i, 13, frame_dark if flat else frame_light)
                s.put(image, 13, i, frame_dark if flat else frame_light)
            if kind == 3:
                for x, y in mark:
                    s.put(image, x, y, ink)
            elif kind == 4:
                s.rect(image, 4, 4, 11, 11, GREY if state != 3 else SILVER)
        else:
            # A push button: raised, sunken when pressed.
            s.rect(image, 1, 1, 15, 15, SILVER if not xp else (236, 233, 216))
            top, bottom = (GREY, WHITE) if state == 2 else (WHITE, GREY)
            for i in range(1, 15):
                s.put(image, i, 1, top)
                s.put(image, 1, i, top)
                s.put(image, i, 14, bottom)
                s.put(image, 14, i, bottom)
            if state == 1:
                s.rect(image, 3, 3, 13, 13, face_hot)
    return s


def cross_mark():
    pts = []
    for i in range(4, 11):
        pts += [(i, i), (i + 1, i), (14 - i, i), (13 - i, i)]
    return [(x, y) for x, y in pts if 3 <= x <= 11]


def tick_mark():
    pts = []
    for i in range(3):
        for w in range(3):
            pts.append((4 + i, 7 + i + w - 1))
    for i in range(5):
        for w in range(3):
            pts.append((7 + i, 8 - i + w))
    return pts


def utility_strip():
    s = Strip(9)
    mark = (0, 0, 128)
    # 0: drop mark at the left edge, 1: at the right edge (a bar with a pointing wedge).
    for image, bar in ((0, 1), (1, 14)):
        s.rect(image, bar, 1, bar + 1, 15, mark)
        direction = 1 if image == 0 else -1
        for i in range(4):
            for y in range(8 - i, 8 + i):
                s.put(image, bar + direction * (4 - i), y, mark)
    # 2/3: classic sort arrows down/up, 4/5: themed ones (filled), 9 wide, 5 high.
    for image, down, filled in ((2, True, False), (3, False, False), (4, True, True), (5, False, True)):
        for row in range(5):
            half = 4 - row if down else row
            y = 6 + row
            for x in range(8 - half - 1, 8 + half):
                edge = x in (8 - half - 1, 8 + half - 1)
                if filled:
                    s.put(image, x, y, (90, 90, 90))
                elif edge:
                    s.put(image, x, y, GREY if (down or x < 8) else WHITE)
            if not filled and row == (0 if not down else 4):
                pass
        if not filled:
            # The closing edge: top for down arrows, bottom for up arrows.
            y = 6 if down else 10
            for x in range(3, 12):
                s.put(image, x, y, GREY if down else WHITE)
    # 6/7/8: the orange hot underline, 3 rows: left end, middle, right end.
    shades = [(248, 179, 48), (247, 199, 81), (251, 219, 132)]
    for image in (6, 7, 8):
        for y in range(3):
            for x in range(16):
                if image == 6 and x == 0 and y in (0, 2):
                    continue
                if image == 8 and x == 15 and y in (0, 2):
                    continue
                s.put(image, x, y, shades[y])
    # Keep (0, 0) transparent for the whole strip.
    s.px[0][0] = KEY
    return s


def split_cursor():
    clear, black, white = (0, 0, 0, 0), (0, 0, 0, 255), (255, 255, 255, 255)
    px = [[clear] * 32 for _ in range(32)]

    def put(x, y, c):
        px[y][x] = c

    shape = set()
    for y in range(8, 24):
        shape.add((14, y))
        shape.add((17, y))
    for i in range(5):
        for y in range(16 - i, 16 + i):
            shape.add((12 - (4 - i) + 0, y))
            shape.add((19 + (4 - i), y))
    for x in range(8, 14):
        shape.add((x, 15))
        shape.add((x, 16))
    for x in range(18, 24):
        shape.add((x, 15))
        shape.add((x, 16))
    for x, y in shape:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if px[y + dy][x + dx] == clear:
                    put(x + dx, y + dy, white)
    for x, y in shape:
        put(x, y, black)
    png("GV_HEADERSPLIT.png", 32, 32, px, alpha=True)


# The panning anchor window (32 x 32, magenta outside a round plate) and the panning
# cursors: arrows for the directions the view can move, a dot at the anchor.
DIRS = {"N": (0, -1), "S": (0, 1), "E": (1, 0), "W": (-1, 0), "NE": (1, -1), "NW": (-1, -1), "SE": (1, 1), "SW": (-1, 1)}


def arrow_points(dx, dy):
    pts = set()
    # A wedge 5 pixels long pointing away from the centre (16, 16), 9 to 13 pixels out.
    for i in range(5):
        d = 9 + i
        half = 4 - i
        cx, cy = 16 + dx * d, 16 + dy * d
        for w in range(-half, half + 1):
            if dx == 0:
                pts.add((cx + w, cy))
            elif dy == 0:
                pts.add((cx, cy + w))
            else:
                pts.add((cx + w, cy - w * dx * dy))  # across the diagonal
    return pts


def panning_bitmap(name, dirs):
    px = [[KEY] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            d = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d <= 15.5 ** 2:
                px[y][x] = WHITE if d <= 14 ** 2 else GREY
    for name_dir in dirs:
        for x, y in arrow_points(*DIRS[name_dir]):
            px[y][x] = BLACK
    for y in range(14, 18):
        for x in range(14, 18):
            px[y][x] = BLACK
    png(name + ".png", 32, 32, px)


def panning_cursor(name, dirs):
    clear, black, white = (0, 0, 0, 0), (0, 0, 0, 255), (255, 255, 255, 255)
    px = [[clear] * 32 for _ in range(32)]
    shape = set((x, y) for y in range(14, 18) for x in range(14, 18))
    for d in dirs:
        shape |= arrow_points(*DIRS[d])
    for x, y in shape:
        for ox in (-1, 0, 1):
            for oy in (-1, 0, 1):
                if 0 <= x + ox < 32 and 0 <= y + oy < 32 and px[y + oy][x + ox] == clear:
                    px[y + oy][x + ox] = white
    for x, y in shape:
        px[y][x] = black
    png("cursor_" + name + ".png", 32, 32, px, alpha=True)


def panning_images():
    both, ew, ns = ["N", "S", "E", "W"], ["E", "W"], ["N", "S"]
    panning_bitmap("GV_MOVEALL", both)
    panning_bitmap("GV_MOVEEW", ew)
    panning_bitmap("GV_MOVENS", ns)
    panning_cursor("GV_MOVEALL", both)
    panning_cursor("GV_MOVEEW", ew)
    panning_cursor("GV_MOVENS", ns)
    for d in DIRS:
        panning_cursor("GV_MOVE" + d, [d])


def xp_buttons():
    """The shaded 9 x 9 expand buttons: a blue-grey frame, a face shading from white to
    light grey, and the sign in dark blue."""
    frame, sign = (120, 152, 181), (33, 64, 117)
    for name, plus in (("GV_XPBUTTONMINUS", False), ("GV_XPBUTTONPLUS", True)):
        px = [[frame] * 9 for _ in range(9)]
        for y in range(1, 8):
            shade = 255 - (y - 1) * 8
            for x in range(1, 8):
                px[y][x] = (shade, shade, min(255, shade + 4))
        for x in range(2, 7):
            px[4][x] = sign
        if plus:
            for y in range(2, 7):
                px[y][4] = sign
        png(name + ".png", 9, 9, px)


if __name__ == "__main__":
    dark, light = GREY, WHITE
    check_strip(cross_mark(), GREY, SILVER, (255, 255, 224)).save("GV_CHECK_LIGHT.png")
    check_strip(cross_mark(), BLACK, GREY, (224, 232, 255)).save("GV_CHECK_DARK.png")
    check_strip(tick_mark(), GREY, SILVER, (255, 255, 224)).save("GV_TICK_LIGHT.png")
    check_strip(tick_mark(), BLACK, GREY, (224, 232, 255)).save("GV_TICK_DARK.png")
    check_strip(tick_mark(), GREY, GREY, (240, 240, 240), flat=True).save("GV_FLAT.png")
    check_strip(tick_mark(), (28, 81, 128), (28, 81, 128), (255, 240, 207), flat=True, xp=True).save("GV_XP.png")
    utility_strip().save("GV_UTILITIES.png")
    split_cursor()
    panning_images()
    xp_buttons()
