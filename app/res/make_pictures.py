#!/usr/bin/env python3
"""Draws the program's pictures as PNG files.

Run it again after editing: python3 make_pictures.py [--out FOLDER] [--preview FOLDER].
The PNG files go beside the script, or into FOLDER with --out. With --preview it also
writes enlarged copies (nearest neighbour) of every picture into FOLDER for looking at.

Pictures (names are the resource names the program loads):
  SPLASH      420 x 240  the start-up window's picture
  PROGRESS    312 x 100  the progress window's picture (gauge frame and Stop button drawn)
  ABOUT        64 x 64   the About window's picture
  MAINICON     32 x 32   the program icon (alpha)
  ../data/icons/norlith-tagvane-N.png  the desktop's icons, drawn at N = 16, 24, 32, 48,
               64, 128 and 256 pixels (alpha; into FOLDER/icons with --out)
  IMG_TREE    strip of 28 images 16 x 16: the file list's rows
  IMG_72X72   strip of 3 images 72 x 72: the viewer's row-kind icons
  IMG_16X16   strip of 53 images 16 x 16: tool buttons and the status bar's pictures

Strips are masked: the pixel at (0, 0) of each strip is the transparent colour (magenta),
and so is every pixel an image leaves empty. Edges are drawn with signed distances, so
shapes are smooth inside; a strip pixel is either the shape's colour or transparent.
"""
import math
import os
import struct
import sys
import zlib

KEY = (255, 0, 255)

# Palette.
WHITE = (255, 255, 255)
INK = (32, 36, 48)
NAVY = (20, 36, 82)
BLUE = (44, 92, 190)
ORANGE = (244, 146, 40)
ORANGE_D = (170, 86, 14)
ORANGE_L = (255, 200, 120)
FOLDER = (250, 208, 90)
FOLDER_L = (255, 232, 150)
FOLDER_D = (168, 118, 20)
GREEN = (52, 160, 64)
GREEN_D = (24, 100, 32)
RED = (214, 40, 40)
RED_D = (128, 16, 16)
PAPER = (252, 252, 255)
PAPER_D = (96, 104, 124)
PURPLE = (128, 72, 190)
TEAL = (20, 150, 150)


# ---------------------------------------------------------------------------------
# PNG

def write_png(path, width, height, pixels, alpha):
    """pixels: rows of (r, g, b) or (r, g, b, a) tuples of 0-255 integers."""
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------
# Shapes as signed distances (negative inside), each with a bounding box


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


class Shape:
    def __init__(self, d, bbox):
        self.d = d
        self.bbox = bbox  # (x0, y0, x1, y1)

    def __or__(self, other):
        a, b = self.d, other.d
        return Shape(lambda x, y: min(a(x, y), b(x, y)), union_box(self.bbox, other.bbox))

    def __sub__(self, other):
        a, b = self.d, other.d
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.bbox)

    def grow(self, r):
        a = self.d
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: a(x, y) - r, (x0 - r, y0 - r, x1 + r, y1 + r))

    def outline(self, width):
        """A band of the given width centred on the edge."""
        a = self.d
        x0, y0, x1, y1 = self.bbox
        h = width / 2
        return Shape(lambda x, y: abs(a(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))

    def inner(self, width):
        """A band of the given width just inside the edge."""
        return self - self.grow(-width)

    def rotated(self, degrees, cx, cy):
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        a = self.d

        def d(x, y):
            dx, dy = x - cx, y - cy
            return a(cx + dx * c + dy * s, cy - dx * s + dy * c)

        x0, y0, x1, y1 = self.bbox
        corners = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
        moved = [(cx + (px - cx) * c - (py - cy) * s, cy + (px - cx) * s + (py - cy) * c) for px, py in corners]
        return Shape(d, (min(p[0] for p in moved), min(p[1] for p in moved), max(p[0] for p in moved),
                         max(p[1] for p in moved)))

    def moved(self, dx, dy):
        a = self.d
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: a(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def scaled(self, k, cx=0.0, cy=0.0):
        a = self.d
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: a(cx + (x - cx) / k, cy + (y - cy) / k) * k,
                     (cx + (x0 - cx) * k, cy + (y0 - cy) * k, cx + (x1 - cx) * k, cy + (y1 - cy) * k))


def union_box(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    k = min(rx, ry)
    return Shape(lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * k, (cx - rx, cy - ry, cx + rx, cy + ry))


def box(x0, y0, x1, y1, r=0.0):
    """A rectangle from (x0, y0) to (x1, y1) with corners rounded by r."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r

    return Shape(d, (x0, y0, x1, y1))


def segment(ax, ay, bx, by, width):
    """A line with round ends."""
    h = width / 2
    ex, ey = bx - ax, by - ay
    ll = ex * ex + ey * ey or 1e-9

    def d(x, y):
        wx, wy = x - ax, y - ay
        t = clamp((wx * ex + wy * ey) / ll)
        return math.hypot(wx - ex * t, wy - ey * t) - h

    return Shape(d, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))


def polygon(pts):
    n = len(pts)

    def d(x, y):
        best = (x - pts[0][0]) ** 2 + (y - pts[0][1]) ** 2
        s = 1.0
        j = n - 1
        for i in range(n):
            ex, ey = pts[j][0] - pts[i][0], pts[j][1] - pts[i][1]
            wx, wy = x - pts[i][0], y - pts[i][1]
            t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey or 1e-9))
            bx, by = wx - ex * t, wy - ey * t
            best = min(best, bx * bx + by * by)
            c1, c2, c3 = y >= pts[i][1], y < pts[j][1], ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                s = -s
            j = i
        return s * math.sqrt(best)

    return Shape(d, (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)))


def arc(cx, cy, r, width, start, end):
    """A band of the given width along a circle from angle start to end (degrees,
    clockwise on the screen from the right), with flat ends."""
    ring = circle(cx, cy, r).outline(width)
    a0, a1 = math.radians(start), math.radians(end)
    span = (a1 - a0) % (2 * math.pi)
    mid = a0 + span / 2

    def d(x, y):
        ang = math.atan2(y - cy, x - cx)
        off = (ang - mid + math.pi) % (2 * math.pi) - math.pi
        if abs(off) <= span / 2:
            return ring.d(x, y)
        # Beyond an end: the distance to that end's flat cut.
        edge = a0 if off < 0 else a1
        ux, uy = math.cos(edge), math.sin(edge)
        t = (x - cx) * ux + (y - cy) * uy
        nx, ny = x - cx - ux * t, y - cy - uy * t
        along = abs(t - r) - width / 2
        return max(math.hypot(nx, ny), along) if along > 0 else math.hypot(nx, ny)

    return Shape(d, ring.bbox)


# ---------------------------------------------------------------------------------
# Paints


def mix(a, b, t):
    t = clamp(t)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def linear(x0, y0, c0, x1, y1, c1):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9
    return lambda x, y: mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / ll)


def radial(cx, cy, r, c0, c1):
    return lambda x, y: mix(c0, c1, math.hypot(x - cx, y - cy) / r)


# ---------------------------------------------------------------------------------
# Canvas


class Canvas:
    def __init__(self, width, height, background=None):
        self.w, self.h = width, height
        n = width * height
        if background is None:
            self.r, self.g, self.b, self.a = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n
        else:
            self.r, self.g, self.b = [float(background[0])] * n, [float(background[1])] * n, [float(background[2])] * n
            self.a = [1.0] * n

    def fill(self, shape, paint, opacity=1.0, clip=None):
        """Covers the shape with a colour or a paint function of (x, y)."""
        x0, y0, x1, y1 = shape.bbox
        if clip:
            x0, y0, x1, y1 = max(x0, clip[0]), max(y0, clip[1]), min(x1, clip[2]), min(y1, clip[3])
        xs = range(max(0, int(math.floor(x0 - 1))), min(self.w, int(math.ceil(x1 + 1))))
        d = shape.d
        for y in range(max(0, int(math.floor(y0 - 1))), min(self.h, int(math.ceil(y1 + 1)))):
            for x in xs:
                cov = clamp(0.5 - d(x + 0.5, y + 0.5)) * opacity
                if cov <= 0:
                    continue
                c = paint(x + 0.5, y + 0.5) if callable(paint) else paint
                self.put(x, y, c, cov)

    def put(self, x, y, c, cov):
        i = y * self.w + x
        da = self.a[i]
        oa = cov + da * (1 - cov)
        if oa <= 0:
            return
        k = da * (1 - cov)
        self.r[i] = (c[0] * cov + self.r[i] * k) / oa
        self.g[i] = (c[1] * cov + self.g[i] * k) / oa
        self.b[i] = (c[2] * cov + self.b[i] * k) / oa
        self.a[i] = oa

    def pixel(self, x, y):
        i = y * self.w + x
        return (int(round(self.r[i])), int(round(self.g[i])), int(round(self.b[i])), int(round(self.a[i] * 255)))

    def rows(self, mode):
        """'opaque': RGB; 'alpha': RGBA; 'keyed': RGB with the key colour where the image is
        less than half covered."""
        out = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                r, g, b, a = self.pixel(x, y)
                if mode == "alpha":
                    row.append((r, g, b, a))
                elif mode == "keyed":
                    row.append((r, g, b) if a >= 128 else KEY)
                else:
                    row.append((r, g, b))
            out.append(row)
        return out


class Strip:
    """A row of square images, each drawn on a canvas of its own."""

    def __init__(self, size, count):
        self.size, self.count = size, count
        self.images = {}

    def image(self, index):
        c = Canvas(self.size, self.size)
        self.images[index] = c
        return c

    def rows(self):
        s = self.size
        out = [[KEY] * (s * self.count) for _ in range(s)]
        for index, canvas in self.images.items():
            for y, row in enumerate(canvas.rows("keyed")):
                out[y][index * s:(index + 1) * s] = row
        # The list takes its transparent colour from the first pixel.
        out[0][0] = KEY
        return out


# ---------------------------------------------------------------------------------
# The mark: a luggage tag with a note on it, the program's sign


def tag_shape(x, y, w, h, angle):
    """A tag of about w x h whose point is on the left, turned by angle degrees."""
    r = h * 0.12
    pts = [(x + r, y + h / 2), (x + w * 0.28, y + r), (x + w - r, y + r), (x + w - r, y + h - r),
           (x + w * 0.28, y + h - r)]
    body = polygon(pts).grow(r)
    hole = circle(x + w * 0.22, y + h / 2, h * 0.11)
    return (body - hole).rotated(angle, x + w / 2, y + h / 2)


def note_shape(x, y, size, angle=0.0, cx=None, cy=None):
    """An eighth note whose box is size x size with its top-left at (x, y)."""
    s = size
    head = ellipse(0.36, 0.78, 0.25, 0.18).rotated(-22, 0.36, 0.78)
    stem = box(0.52, 0.08, 0.62, 0.80)
    flag = polygon([(0.52, 0.06), (0.62, 0.06), (0.92, 0.30), (0.92, 0.48), (0.62, 0.28), (0.52, 0.28)])
    note = (head | stem | flag).scaled(s).moved(x, y)
    if angle:
        note = note.rotated(angle, cx, cy)
    return note


def draw_tag(c, x, y, w, h, angle, line=None):
    """A tag in the w x h box at (x, y), turned by angle degrees about its centre, with a
    white note on it; line is the width of its dark edge."""
    line = line if line is not None else max(1.0, h * 0.05)
    cx, cy = x + w / 2, y + h / 2
    tag = tag_shape(x, y, w, h, angle)
    c.fill(tag.grow(line), (60, 30, 4))
    c.fill(tag, linear(x, y, ORANGE_L, x + w * 0.3, y + h * 1.4, ORANGE))
    n = h * 0.78
    c.fill(note_shape(x + w * 0.50, y + (h - n) / 2, n, angle, cx, cy), WHITE)


def draw_mark(c, x, y, size):
    """The mark inside a size x size box: a record behind, the tag in front."""
    s = size
    cx, cy, r = x + s * 0.38, y + s * 0.38, s * 0.36
    c.fill(circle(cx, cy, r), radial(cx - r * 0.3, cy - r * 0.3, r * 1.6, (70, 74, 90), (14, 16, 24)))
    for k in (0.55, 0.68, 0.82):
        c.fill(circle(cx, cy, r * k).outline(max(0.6, s * 0.008)), (96, 100, 120), 0.8)
    c.fill(circle(cx, cy, r * 0.30), ORANGE)
    c.fill(circle(cx, cy, r * 0.06), (14, 16, 24))
    draw_tag(c, x + s * 0.24, y + s * 0.50, s * 0.74, s * 0.38, -24)


# ---------------------------------------------------------------------------------
# Pictures


def splash():
    w, h = 420, 240
    c = Canvas(w, h, NAVY)
    c.fill(box(0, 0, w, h), linear(0, 0, (16, 28, 66), 0, h, (38, 76, 156)))
    c.fill(circle(120, 112, 150), radial(120, 112, 150, (70, 110, 200), (38, 70, 150)), 0.45)
    # Faint sound waves to the right of the mark.
    for k, r in enumerate((150, 175, 200, 225)):
        c.fill(arc(120, 112, r, 1.6, -40, 40), (150, 180, 240), 0.22 - k * 0.04)
    draw_mark(c, 22, 18, 200)
    # A rule under the product name: the window writes the name above it and the version
    # below it, and its status in the darker strip at the bottom.
    c.fill(box(236, 122, 400, 125, 1.5), ORANGE)
    c.fill(box(0, h - 26, w, h), (10, 18, 44), 0.55)
    c.fill(box(0, 0, w, h).inner(1), (8, 14, 36))
    return c


def progress():
    w, h = 312, 100
    c = Canvas(w, h, WHITE)
    c.fill(box(0, 0, w, h), linear(0, 30, (250, 252, 255), 0, h, (222, 232, 250)))
    # The heading band with the tag; the window writes the product name on it.
    c.fill(box(0, 0, w, 30), linear(0, 0, (28, 52, 116), 0, 30, (56, 100, 196)))
    c.fill(box(0, 29, w, 30), (16, 30, 70))
    draw_tag(c, 5, 6, 30, 17, -14, 1.0)
    # The gauge's sunken frame; the gauge covers (16, 50) - (212, 74).
    c.fill(box(15, 49, 213, 75), (120, 140, 190))
    c.fill(box(16, 50, 213, 75), WHITE)
    # The Stop button: the window's transparent label over it takes the clicks and
    # writes "Stop" under the sign.
    btn = box(226, 40, 298, 86, 6)
    c.fill(btn.grow(1), (110, 128, 176))
    c.fill(btn, linear(0, 40, (255, 255, 255), 0, 86, (214, 224, 246)))
    c.fill(stop_sign(253, 45, 18), RED_D)
    c.fill(stop_sign(254, 46, 16), linear(254, 46, (238, 80, 70), 254, 62, (196, 28, 28)))
    c.fill(box(257, 52.5, 267, 55.5, 0.5), WHITE)
    c.fill(box(0, 0, w, h).inner(1), (30, 52, 116))
    return c


def stop_sign(x, y, s):
    k = s * 0.29
    return polygon([(x + k, y), (x + s - k, y), (x + s, y + k), (x + s, y + s - k), (x + s - k, y + s),
                    (x + k, y + s), (x, y + s - k), (x, y + k)])


def about():
    c = Canvas(64, 64, NAVY)
    c.fill(box(0, 0, 64, 64), linear(0, 0, (70, 120, 220), 64, 64, (18, 36, 90)))
    c.fill(box(0, 0, 64, 64).inner(1), (12, 24, 64))
    draw_mark(c, 3, 3, 60)
    return c


def main_icon():
    c = Canvas(32, 32)
    face = box(0.5, 0.5, 31.5, 31.5, 6)
    c.fill(face, linear(0, 0, (80, 130, 230), 32, 32, (24, 48, 120)))
    c.fill(face.inner(1), (10, 20, 60))
    draw_tag(c, 3, 9, 26, 15, -30, 1.0)
    return c


def program_icon(s):
    """The program's icon drawn at s x s pixels for the desktop's icon theme: the face and
    the tag of MAINICON, with edges a pixel or so wide at every size; from 48 pixels on the
    face carries the record's grooves and a gloss, which smaller sizes would only blur."""
    k = s / 32.0
    edge = max(1.0, s / 40.0)
    face = box(0.5, 0.5, s - 0.5, s - 0.5, 6 * k)
    c = Canvas(s, s)
    c.fill(face, linear(0, 0, (80, 130, 230), s, s, (24, 48, 120)))
    if s >= 48:
        cx, cy = s * 0.40, s * 0.36
        for r in (0.18, 0.26, 0.34, 0.42):
            c.fill(circle(cx, cy, s * r).outline(max(0.6, s / 160.0)), (150, 180, 240), 0.35, clip=face.bbox)
        c.fill(ellipse(s * 0.5, s * 0.08, s * 0.62, s * 0.36), WHITE, 0.10)
    c.fill(face.inner(edge), (10, 20, 60))
    if s <= 16:
        # Too small for the hole and the note's flag: a bolder tag that fills the face.
        draw_tag(c, 1.5, 4.5, 13, 7.5, -30, 1.0)
    else:
        draw_tag(c, 3 * k, 9 * k, 26 * k, 15 * k, -30, edge)
    return c


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


# --- 16 x 16 images ---------------------------------------------------------------


def note16(c, x, y, colour, edge=None):
    """A bold eighth note on whole pixels, 9 x 10 with its top-left at (x, y)."""
    head = ellipse(x + 2.6, y + 8.0, 2.6, 1.9).rotated(-25, x + 2.6, y + 8.0)
    stem = box(x + 4, y, x + 6, y + 8)
    flag = polygon([(x + 4, y), (x + 6, y), (x + 9, y + 3), (x + 9, y + 5.5), (x + 6, y + 3)])
    note = head | stem | flag
    if edge is not None:
        c.fill(note.grow(1), edge)
    c.fill(note, colour)


def folder16(c, open_=False):
    back = box(1, 3, 15, 14, 1) | box(1, 2, 7, 5, 1)
    c.fill(back, FOLDER_D)
    c.fill(box(2, 3, 6, 5), FOLDER)
    c.fill(box(2, 5, 14, 13), FOLDER)
    if open_:
        c.fill(box(2, 5, 14, 13), (226, 170, 50))
        c.fill(box(4, 4, 13, 10), WHITE)
        c.fill(box(4, 4, 13, 10).inner(1), (170, 170, 180))
        front = polygon([(4, 7), (16, 7), (13, 14), (0.5, 14)])
        c.fill(front, FOLDER_D)
        c.fill(polygon([(4.8, 8), (14.6, 8), (12.3, 13), (2, 13)]), linear(0, 8, FOLDER_L, 0, 13, FOLDER))
    else:
        c.fill(box(2, 6, 14, 7), FOLDER_L)


def page16(c, x0=2, x1=13, fill=PAPER, line=PAPER_D):
    """A page with a folded corner from x0 to x1, the full height."""
    fold = 4
    page = polygon([(x0 + 0.5, 1), (x1 - fold + 0.5, 1), (x1 + 0.5, fold + 1), (x1 + 0.5, 15), (x0 + 0.5, 15)])
    c.fill(page.grow(0.5), line)
    c.fill(page.grow(-0.5), fill)
    c.fill(polygon([(x1 - fold + 0.5, 1), (x1 - fold + 0.5, fold + 1), (x1 + 0.5, fold + 1)]).grow(0.3), line)
    c.fill(polygon([(x1 - fold + 1.5, 2.5), (x1 - fold + 1.5, fold), (x1 - 1, fold)]), (220, 224, 236))


def tag_badge(c):
    """A small yellow tag in the lower right: the file has its tag."""
    t = polygon([(8.5, 12.5), (11, 10), (15.5, 10), (15.5, 15), (11, 15)])
    c.fill(t.grow(0.5), (120, 70, 10))
    c.fill(t.grow(-0.5), (255, 214, 90))
    c.fill(box(10.5, 12, 11.5, 13), (120, 70, 10))


def id3_badges(c, v1, v2):
    """Two marks in the lower right: ID3v1 (blue) and ID3v2 (green), filled when present."""
    for x, on, col in ((7, v1, (40, 90, 210)), (11.5, v2, (30, 150, 50))):
        b = box(x, 10, x + 4.5, 15.5, 0.5)
        c.fill(b, (36, 40, 56))
        c.fill(b.grow(-1), col if on else WHITE)


def icon_group(c):
    # Stacked cards: a group of rows.
    for k, col in ((2, (176, 190, 222)), (1, (206, 216, 240)), (0, (240, 244, 255))):
        b = box(1 + k * 2, 5 - k * 2, 12 + k * 2, 15 - k * 2, 1)
        c.fill(b, (52, 66, 110))
        c.fill(b.grow(-1), col)
    c.fill(box(3, 8, 10, 9), (90, 104, 150))
    c.fill(box(3, 11, 8, 12), (90, 104, 150))


def icon_artist(c):
    c.fill(circle(8, 5, 3.6), (90, 50, 20))
    c.fill(circle(8, 5, 2.6), (244, 196, 150))
    body = polygon([(2, 15.5), (3, 11), (6, 9), (10, 9), (13, 11), (14, 15.5)]).grow(0.3)
    c.fill(body, (24, 50, 120))
    c.fill(body.grow(-1), linear(0, 9, (90, 140, 230), 0, 15, (50, 96, 200)))


def disc_sheen(cx, cy):
    return lambda x, y: mix((236, 240, 248), (150, 190, 245), abs(math.sin(math.atan2(y - cy, x - cx) * 2)) ** 1.5)


def icon_album(c):
    c.fill(circle(8, 8, 7.5), (80, 86, 100))
    c.fill(circle(8, 8, 6.5), disc_sheen(8, 8))
    c.fill(circle(8, 8, 2.8), (80, 86, 100))
    c.fill(circle(8, 8, 1.8), (246, 248, 252))
    c.fill(circle(8, 8, 0.9), (80, 86, 100))


def icon_genre(c):
    # Two joined notes.
    notes = box(4, 3, 5.4, 12) | box(11, 1.5, 12.4, 10.5) | polygon([(4, 2.5), (12.4, 1), (12.4, 4), (4, 5.5)])
    notes = notes | ellipse(3, 12.2, 2.6, 2).rotated(-20, 3, 12.2) | ellipse(10, 10.7, 2.6, 2).rotated(-20, 10, 10.7)
    c.fill(notes.grow(0.6), (60, 20, 90))
    c.fill(notes, PURPLE)


def icon_year(c):
    b = box(1.5, 2.5, 14.5, 15, 1)
    c.fill(b, (90, 30, 30))
    c.fill(b.grow(-1), WHITE)
    c.fill(box(2.5, 3.5, 13.5, 6.5), RED)
    for x in (4, 11):
        c.fill(box(x, 1, x + 1.5, 5, 0.5), (60, 60, 70))
    for yy in (8, 11):
        for xx in (4, 7, 10):
            c.fill(box(xx, yy, xx + 2, yy + 2), (120, 130, 150))
    c.fill(box(10, 11, 12, 13), RED)


def icon_meter(c):
    # Bars of a level meter: bit rate and sample rate groups.
    b = box(0.5, 1.5, 15.5, 14.5, 1)
    c.fill(b, (20, 40, 40))
    c.fill(b.grow(-1), (30, 60, 64))
    for i, hgt in enumerate((4, 7, 10, 6, 8)):
        x = 2.5 + i * 2.4
        c.fill(box(x, 13 - hgt, x + 1.6, 13), linear(0, 3, (250, 210, 60), 0, 13, (60, 210, 120)))


def icon_unknown(c):
    page16(c, fill=(236, 236, 240))
    q = arc(8, 6.5, 2.6, 2.2, 180, 90) | box(7, 9, 9, 11) | box(7, 12, 9, 14)
    c.fill(q, (70, 70, 84))


def icon_picture(c):
    b = box(0.5, 2.5, 15.5, 13.5)
    c.fill(b, (60, 60, 70))
    c.fill(b.grow(-1), linear(0, 3, (120, 180, 250), 0, 12, (200, 230, 255)))
    c.fill(circle(11, 6, 1.8), (250, 210, 40))
    c.fill(polygon([(1.5, 12.5), (6, 7), (9, 10), (11, 8.5), (14.5, 12.5)]), GREEN)


def icon_lyrics(c):
    # A page of verses with a note beside the last ones.
    page16(c)
    for y, right in ((3.5, 8), (6, 9), (8.5, 8), (11, 7)):
        c.fill(box(4, y, right, y + 1.2), (70, 90, 160))
    note = box(8, 11, 11, 14, 1) | box(10, 6, 11, 13) | box(11, 6, 12, 7) | box(12, 7, 13, 9)
    c.fill(note, PURPLE)


def icon_clock(c):
    c.fill(circle(8, 8, 7.5), (28, 60, 140))
    c.fill(circle(8, 8, 6.2), WHITE)
    for a in range(0, 360, 90):
        x, y = 8 + 5 * math.cos(math.radians(a)), 8 + 5 * math.sin(math.radians(a))
        c.fill(circle(x, y, 0.6), (100, 110, 140))
    c.fill(segment(8, 8, 8, 3.4, 1.5), INK)
    c.fill(segment(8, 8, 11.2, 9.8, 1.5), INK)
    c.fill(circle(8, 8, 1), RED)


def icon_floppy(c):
    body = polygon([(1, 1), (13, 1), (15, 3), (15, 15), (1, 15)])
    c.fill(body, (14, 30, 80))
    c.fill(body.grow(-1), (50, 90, 190))
    c.fill(box(4, 1.5, 12, 6.5), (200, 206, 216))
    c.fill(box(9, 2.5, 11, 5.5), (60, 70, 90))
    c.fill(box(3.5, 8.5, 12.5, 14.5), WHITE)
    c.fill(box(4.5, 10, 11.5, 10.8), (150, 160, 190))
    c.fill(box(4.5, 12, 10, 12.8), (150, 160, 190))


def arrow_head(tipx, tipy, angle, size):
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    px, py = -uy, ux
    bx, by = tipx - ux * size, tipy - uy * size
    return polygon([(tipx, tipy), (bx + px * size * 0.8, by + py * size * 0.8), (bx - px * size * 0.8, by - py * size * 0.8)])


def icon_refresh(c):
    # One arrow going round, its head at the gap.
    end = math.radians(300)
    ex, ey = 8 + 4.8 * math.cos(end), 8 + 4.8 * math.sin(end)
    tip = math.radians(30)
    ring = arc(8, 8, 4.8, 2.4, 20, 300) | arrow_head(ex + 3.2 * math.cos(tip), ey + 3.2 * math.sin(tip), 30, 4.2)
    c.fill(ring.grow(0.9), GREEN_D)
    c.fill(ring, linear(0, 2, (130, 225, 120), 0, 14, (40, 160, 50)))


def icon_stop(c):
    c.fill(stop_sign(0.5, 0.5, 15), RED_D)
    c.fill(stop_sign(1.5, 1.5, 13), linear(0, 1, (240, 90, 80), 0, 15, (190, 24, 24)))
    c.fill(box(4, 6.5, 12, 9.5, 0.5), WHITE)


def icon_up(c):
    folder16(c)
    arrow = box(9.5, 7, 12.5, 15.5) | polygon([(11, 2), (15.8, 8), (6.2, 8)])
    c.fill(arrow.grow(0.9), GREEN_D)
    c.fill(arrow, (70, 190, 70))


def icon_open_folder(c):
    folder16(c, open_=True)


def icon_about(c):
    c.fill(circle(8, 8, 7.5), (16, 50, 130))
    c.fill(circle(8, 8, 6.5), linear(0, 1, (110, 160, 250), 0, 15, (30, 90, 200)))
    c.fill(circle(8, 4.6, 1.3), WHITE)
    c.fill(box(7, 7, 9, 12.5, 0.4) | box(6, 7, 9, 8) | box(6, 11.5, 10, 12.5), WHITE)


def icon_exit(c):
    # A door standing open, an arrow leaving through it.
    c.fill(box(4.5, 1, 14.5, 15), (70, 60, 50))
    c.fill(box(5.5, 2, 13.5, 15), (30, 30, 36))
    door = polygon([(5.5, 2), (10, 3.5), (10, 15.5), (5.5, 15)])
    c.fill(door.grow(0.5), (80, 40, 10))
    c.fill(door.grow(-0.3), linear(5, 0, (200, 130, 60), 10, 0, (150, 86, 30)))
    c.fill(circle(9, 9, 0.6), (250, 220, 120))
    arrow = box(9, 7.2, 13, 9.8) | polygon([(12.5, 5), (16, 8.5), (12.5, 12)])
    c.fill(arrow.grow(0.8), GREEN_D)
    c.fill(arrow, (80, 200, 80))


def icon_viewer(c):
    # A window whose lower pane (the viewer) stands out.
    c.fill(box(0.5, 1.5, 15.5, 14.5), (40, 50, 80))
    c.fill(box(1.5, 2.5, 14.5, 4.5), linear(0, 0, (40, 80, 180), 16, 0, (120, 160, 240)))
    c.fill(box(1.5, 4.5, 14.5, 9), WHITE)
    for y in (5.5, 7.2):
        c.fill(box(2.5, y, 12, y + 0.9), (170, 178, 196))
    c.fill(box(1.5, 9.5, 14.5, 13.5), (255, 214, 110))
    c.fill(box(2.5, 10.5, 5.5, 12.5), (230, 150, 40))
    c.fill(box(6.5, 10.5, 13, 11.3), (150, 110, 40))


def tree_strip():
    s = Strip(16, 28)
    folder16(s.image(0))
    icon_group(s.image(4))
    icon_artist(s.image(5))
    icon_album(s.image(6))
    # MP3, AAC and FLAC: the two ID3 tags each shown present or absent.
    for index, v1, v2 in ((7, True, True), (8, False, False), (9, True, False), (10, False, True)):
        c = s.image(index)
        page16(c, 0, 11)
        note16(c, 1, 5, BLUE)
        id3_badges(c, v1, v2)
    # Ogg, the WMA family, APE and MPC: with their tag and without.
    for index, colour, tagged in ((11, ORANGE_D, True), (12, ORANGE_D, False), (13, TEAL, True), (14, TEAL, False),
                                  (17, PURPLE, True), (18, PURPLE, False)):
        c = s.image(index)
        page16(c)
        note16(c, 2, 4, colour)
        if tagged:
            tag_badge(c)
    icon_unknown(s.image(19))
    icon_picture(s.image(20))
    icon_lyrics(s.image(21))
    icon_genre(s.image(23))
    icon_year(s.image(25))
    icon_meter(s.image(27))
    return s


# Tool-button indices of IMG_16X16 (the program names them in app/res/AppImages.h).
TOOL_IMAGES = {0: icon_refresh, 1: icon_stop, 2: icon_up, 3: icon_open_folder, 4: icon_about, 5: icon_exit,
               6: icon_viewer, 37: icon_clock, 52: icon_floppy}


def small_strip():
    s = Strip(16, 53)
    for index, draw in TOOL_IMAGES.items():
        draw(s.image(index))
    return s


# --- 72 x 72 images ---------------------------------------------------------------


def big_folder(c):
    back = box(4, 12, 68, 62, 4) | box(4, 8, 30, 20, 4)
    c.fill(back, FOLDER_D)
    c.fill(back.grow(-1.5), linear(0, 8, (240, 190, 70), 0, 60, (214, 158, 40)))
    c.fill(box(9, 22, 63, 50, 1.5), WHITE)
    c.fill(box(9, 22, 63, 50, 1.5).inner(1), (200, 200, 210))
    front = polygon([(6, 30), (70, 30), (66, 64), (2, 64)]).grow(1)
    c.fill(front, FOLDER_D)
    c.fill(front.grow(-1.8), linear(0, 30, FOLDER_L, 0, 64, FOLDER))
    c.fill(box(10, 34, 62, 35.5, 0.7), (255, 244, 200))


def big_file(c):
    page = polygon([(12, 4), (46, 4), (62, 20), (62, 68), (12, 68)])
    c.fill(page.grow(1), PAPER_D)
    c.fill(page.grow(-0.6), linear(0, 4, (255, 255, 255), 0, 68, (226, 234, 250)))
    c.fill(polygon([(46, 4), (46, 20), (62, 20)]).grow(0.8), PAPER_D)
    c.fill(polygon([(47.5, 7), (47.5, 18.5), (59, 18.5)]), (214, 220, 236))
    n = note_shape(18, 18, 38)
    c.fill(n.grow(1.2), (16, 40, 110))
    c.fill(n, linear(0, 18, (90, 140, 240), 0, 56, (30, 80, 190)))
    t = polygon([(36, 60), (44, 52), (68, 52), (68, 68), (44, 68)])
    c.fill(t.grow(1.2), (120, 70, 10))
    c.fill(t, linear(0, 52, (255, 226, 120), 0, 68, (250, 180, 50)))
    c.fill(circle(44, 60, 2.2), (120, 70, 10))


def big_group(c):
    cx, cy, r = 36, 32, 30
    c.fill(circle(cx, cy, r), (70, 76, 92))
    c.fill(circle(cx, cy, r - 1.5), disc_sheen(cx, cy))
    c.fill(circle(cx, cy, r * 0.62).outline(1), (190, 200, 220))
    c.fill(circle(cx, cy, 11), (70, 76, 92))
    c.fill(circle(cx, cy, 9.5), (246, 248, 252))
    c.fill(circle(cx, cy, 4.5), (70, 76, 92))
    c.fill(circle(cx, cy, 3.2), (210, 214, 224))
    draw_tag(c, 22, 46, 48, 22, -20, 1.4)


def big_strip():
    s = Strip(72, 3)
    big_folder(s.image(0))
    big_file(s.image(1))
    big_group(s.image(2))
    return s


# ---------------------------------------------------------------------------------


def enlarge(rows, k):
    out = []
    for row in rows:
        wide = [px for px in row for _ in range(k)]
        out.extend([wide] * k)
    return out


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    # The desktop's icons go to app/data/icons, which the install lays into the hicolor theme.
    icons = os.path.join(here, "..", "data", "icons")
    if "--out" in argv:
        here = argv[argv.index("--out") + 1]
        icons = os.path.join(here, "icons")
    preview = argv[argv.index("--preview") + 1] if "--preview" in argv else None
    pictures = [
        ("SPLASH", splash().rows("opaque"), False, 2),
        ("PROGRESS", progress().rows("opaque"), False, 3),
        ("ABOUT", about().rows("opaque"), False, 6),
        ("MAINICON", main_icon().rows("alpha"), True, 10),
        ("IMG_TREE", tree_strip().rows(), False, 6),
        ("IMG_72X72", big_strip().rows(), False, 4),
        ("IMG_16X16", small_strip().rows(), False, 5),
    ]
    for name, rows, alpha, k in pictures:
        w, h = len(rows[0]), len(rows)
        write_png(os.path.join(here, name + ".png"), w, h, rows, alpha)
        if preview:
            os.makedirs(preview, exist_ok=True)
            big = enlarge(rows, k)
            write_png(os.path.join(preview, name + "_x%d.png" % k), w * k, h * k, big, alpha)
    # One drawing per size, not one picture scaled.
    os.makedirs(icons, exist_ok=True)
    for size in ICON_SIZES:
        rows = program_icon(size).rows("alpha")
        write_png(os.path.join(icons, "norlith-tagvane-%d.png" % size), size, size, rows, True)


if __name__ == "__main__":
    main(sys.argv[1:])
