#!/usr/bin/env python3
"""An independent model of the gradient control, written from its formulas alone.

  gradient_model.py table START END DIRECTION [START END DIRECTION ...]
      prints the 256 entries of each colour table, one "%06X" (0x00BBGGRR) a line.
  gradient_model.py check MANIFEST
      each manifest line is "FILE W H STYLE DIRECTION START END STEPWIDTH BUFFERED BACKGROUND"
      (colours in hex; FILE a binary PPM of the control's W x H pixels as painted over
      BACKGROUND); compares every pixel with the model. Prints every
      case that differs and exits 1 if any does.

Factors are IEEE singles (a struct round trip); products of a single and an integer are
exact in Python's floats. Shapes follow the drawing layer's pixel rules, so the model
paints what the control must paint, pixel for pixel:
  - rectangles cover [left, right) x [top, bottom);
  - polygons cover pixel (x, y) when the point (x, y) lies inside, left and top edges
    included;
  - ellipses without outline cover the pixels whose centres lie in the ellipse inscribed
    in the box less its right column and bottom row;
  - one-pixel lines are Bresenham's, without their end point.
Wide pens (a pyramid with StepWidth above 1) are left to the rasteriser's own rule: there a
pixel may take the colour of any segment passing within half the pen width plus one pixel
of it, and must take the model's where all such segments have one colour.
"""
import math
import struct
import sys

STYLES = ["CornerTopLeft", "CornerTopRight", "CornerBottomRight", "CornerBottomLeft", "DiagonalRising",
          "DiagonalFalling", "Ellipse", "Horizontal", "Pyramid", "Vertical"]
SILVER = 0xC0C0C0


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def trunc(value):
    return int(math.trunc(value))


def table(start, end, direction):
    out = [0] * 256
    for n in range(256):
        color = 0
        for shift in (0, 8, 16):
            s = (start >> shift) & 0xFF
            d = ((end >> shift) & 0xFF) - s
            # Python's round() takes halves to even.
            value = s if n == 0 else s + round(d / 255 * (n - 1))
            color |= value << shift
        out[n if direction == 0 else 255 - n] = color
    return out


class Canvas:
    """One colour per pixel, plus the colours a pixel may take instead (None: exact)."""

    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.px = [background] * (w * h)
        self.allowed = [None] * (w * h)

    def rect(self, l, t, r, b, color):
        l, r = max(l, 0), min(r, self.w)
        for y in range(max(t, 0), min(b, self.h)):
            if l < r:
                self.px[y * self.w + l:y * self.w + r] = [color] * (r - l)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        n = len(points)
        for y in range(max(min(ys), 0), min(max(ys), self.h)):
            xs = []
            for i in range(n):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
                if (y0 <= y) != (y1 <= y):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):  # alternate filling
                l, r = max(math.ceil(a), 0), min(math.ceil(b), self.w)
                if l < r:
                    self.px[y * self.w + l:y * self.w + r] = [color] * (r - l)

    def ellipse(self, l, t, r, b, color):
        # Inscribed in the box less its right column and bottom row.
        cx, cy, rx, ry = (l + r - 1) / 2, (t + b - 1) / 2, (r - 1 - l) / 2, (b - 1 - t) / 2
        if rx <= 0 or ry <= 0:
            return
        for y in range(max(t, 0), min(b, self.h)):
            row = [x for x in range(max(l, 0), min(r, self.w))
                   if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1]
            for x in row:
                self.px[y * self.w + x] = color

    def thin_line(self, x0, y0, x1, y1, color):
        # Bresenham's line, its end point left out.
        dx, sx = abs(x1 - x0), 1 if x0 < x1 else -1
        dy, sy = -abs(y1 - y0), 1 if y0 < y1 else -1
        err = dx + dy
        while (x0, y0) != (x1, y1):
            if 0 <= x0 < self.w and 0 <= y0 < self.h:
                self.px[y0 * self.w + x0] = color
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy


def paint_bands(c, name, w, h, entries):
    sx, sy = single(w / 255), single(h / 255)
    bw, bh = trunc(sx + 1), trunc(sy + 1)
    x = y = 0
    for i in range(256):
        color = entries[i]
        if name == "Horizontal":
            c.rect(x, 0, x + bw, h, color)
            x = trunc(i * sx)
        elif name == "Vertical":
            c.rect(0, y, w, y + bh, color)
            y = trunc(i * sy)
        elif name == "CornerTopLeft":
            x, y = trunc((255 - i) * sx), trunc((255 - i) * sy)
            c.polygon([(0, y), (x, y), (x, 0), (x + bw, 0), (x + bw, y + bh), (0, y + bh)], color)
        elif name == "CornerTopRight":
            x, y = trunc(i * sx), trunc((255 - i) * sy)
            c.polygon([(x + bw, 0), (x + bw, y), (w, y), (w, y + bh), (x, y + bh), (x, 0)], color)
        elif name == "CornerBottomRight":
            x, y = trunc(i * sx), trunc(i * sy)
            c.polygon([(w, y + bh), (x + bw, y + bh), (x + bw, h), (x, h), (x, y), (w, y)], color)
        else:
            x, y = trunc((255 - i) * sx), trunc(i * sy)
            c.polygon([(x, h), (x, y + bh), (0, y + bh), (0, y), (x + bw, y), (x + bw, h)], color)


def paint_diagonals(c, name, w, h, entries):
    sx, sy = single(w / 127), single(h / 127)
    bw, bh = trunc(sx + 1), trunc(sy + 1)
    polygons = [None] * 256
    for i in range(128):
        x = trunc(i * sx)
        if name == "DiagonalFalling":
            y = trunc(i * sy)
            polygons[i] = [(x, 0), (x + bw, 0), (0, y + bh), (0, y)]
            polygons[128 + i] = [(w, y), (w, y + bh), (x + bw, h), (x, h)]
        else:
            y = trunc((127 - i) * sy)
            polygons[i] = [(x, h), (x + bw, h), (0, y), (0, y + bh)]
            polygons[128 + i] = [(w, y + bh), (w, y), (x + bw, 0), (x, 0)]
    for i in range(256):
        c.polygon(polygons[i], entries[i])


def paint_ellipses(c, w, h, entries, step):
    m = w // 2 - 2
    if m <= 0:
        return
    ry, f = single(h / w), single(255 / m)
    x = y = 1
    i = 2
    while i < m:
        c.ellipse(x, y, w - x, h - y, entries[trunc(i * f)])
        y, x = trunc(i * ry), i
        i += step


def paint_pyramid(c, w, h, entries, step):
    if w + h <= 0:
        return
    cx, cy, f = w // 2, h // 2, single(255 / (w + h))
    segments = []  # in drawing order
    for x in range(0, w + 1, step):
        segments.append((x, 0, cx, cy, entries[trunc(x * f)]))
        segments.append((cx, cy, x, h, entries[trunc((x + h) * f)]))
    for y in range(0, h + 1, step):
        segments.append((w, y, cx, cy, entries[trunc((w + y) * f)]))
        segments.append((cx, cy, -1, y, entries[trunc(y * f)]))
    if step == 1:
        for segment in segments:
            c.thin_line(*segment)
        return
    # Wide pens: a pixel takes the colour of a segment passing within half the width and
    # one pixel of it; exact where all such segments have one colour.
    reach = step / 2 + 1
    r = math.ceil(reach)
    near = [set() for _ in range(w * h)]
    for x0, y0, x1, y1, color in segments:
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        steps = max(abs(dx), abs(dy), 1)
        seen = set()
        for k in range(steps + 1):
            ax, ay = round(x0 + dx * k / steps), round(y0 + dy * k / steps)
            for y in range(max(ay - r, 0), min(ay + r + 1, h)):
                for x in range(max(ax - r, 0), min(ax + r + 1, w)):
                    if (x, y) in seen:
                        continue
                    seen.add((x, y))
                    t = 0 if length2 == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length2))
                    if math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= reach:
                        near[y * w + x].add(color)
    for i, colors in enumerate(near):
        if colors:
            c.px[i] = next(iter(colors))
            if len(colors) > 1:
                c.allowed[i] = colors


def paint(w, h, style, entries, step, buffered, background):
    c = Canvas(w, h, background)
    name = STYLES[style]
    if name == "Ellipse":
        if buffered:
            c.rect(0, 0, w, h, SILVER)
        paint_ellipses(c, w, h, entries, step)
        if buffered:
            # The copy onto the control: (w - 1) x (h - 1), silver left transparent.
            for y in range(h):
                for x in range(w):
                    if x >= w - 1 or y >= h - 1 or c.px[y * w + x] == SILVER:
                        c.px[y * w + x] = background
    elif name.startswith("Diagonal"):
        paint_diagonals(c, name, w, h, entries)
    elif name == "Pyramid":
        paint_pyramid(c, w, h, entries, step)
    else:
        paint_bands(c, name, w, h, entries)
    return c


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # "P6\nW H\n255\n" as the test writes it, then the pixels (the body may begin with
    # bytes that look like white space).
    header_end = 0
    for _ in range(3):
        header_end = data.index(b"\n", header_end) + 1
    w, h = map(int, data[3:header_end].split()[:2])
    body = data[header_end:]
    return w, h, [body[3 * i] | body[3 * i + 1] << 8 | body[3 * i + 2] << 16 for i in range(w * h)]


def check(manifest):
    failures = 0
    cases = 0
    with open(manifest) as f:
        for line in f:
            path, w, h, style, direction, start, end, step, buffered, background = line.split()
            w, h, style, direction, step, buffered = int(w), int(h), int(style), int(direction), int(step), int(buffered)
            start, end, background = int(start, 16), int(end, 16), int(background, 16)
            model = paint(w, h, style, table(start, end, direction), step, buffered, background)
            aw, ah, actual = read_ppm(path)
            assert (aw, ah) == (w, h), path
            bad = [i for i, got in enumerate(actual)
                   if got != model.px[i] and not (model.allowed[i] and got in model.allowed[i])]
            cases += 1
            if bad:
                failures += 1
                i = bad[0]
                allowed = model.allowed[i] or {model.px[i]}
                print("%s %dx%d dir %d step %d buffered %d: %d pixels differ, first (%d,%d) %06X, model %s"
                      % (STYLES[style], w, h, direction, step, buffered, len(bad), i % w, i // w, actual[i],
                         " ".join("%06X" % c for c in sorted(allowed))))
    print("%d cases, %d differ" % (cases, failures))
    return 1 if failures else 0


def main():
    if sys.argv[1] == "table":
        args = sys.argv[2:]
        for k in range(0, len(args), 3):
            for color in table(int(args[k], 16), int(args[k + 1], 16), int(args[k + 2])):
                print("%06X" % color)
        return 0
    return check(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
