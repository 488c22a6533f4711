// Pixels, lines, shapes, raster operations, blits and icons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/gui/internal/GdiInternal.h"

namespace gdi {

// Draws into the bitmap selected in a device context and manages icons. Logical coordinates are
// turned into device units, output is limited to EffectiveClip, and a DC that holds a stock bitmap
// draws nothing. Fills and blits work on rows of pixels, thin lines go point by point, and wide
// pens and rounded shapes go through a Qt painter. BitBlt and StretchBlt hand operations that
// ignore the source to PatBlt and send the others to Blit. Icons live in a locked table of their
// own, hold copies of their bitmaps and are drawn by blitting the mask and then the image.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  // Each set bit i of the code selects the minterm with P = bit 2, S = bit 1, D = bit 0 of i.
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(rop & (1 << i))) continue;
    // All 32 bits are combined at once. Code 0xCC has bits 2, 3, 6 and 7 set, which are the
    // minterms with S = 1, so the result is the source; 0xF0 has bits 4 to 7 and gives the
    // pattern.
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Combines pen or brush pixels with the destination for the code that writes pixels itself.
// R2_XORPEN applied twice with the same colour brings the old colour back.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t d) {
  uint32_t r;
  switch (rop2) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(pen | d); break;
    case R2_MASKNOTPEN: r = ~pen & d; break;
    case R2_NOTCOPYPEN: r = ~pen; break;
    case R2_MASKPENNOT: r = pen & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = pen ^ d; break;
    case R2_NOTMASKPEN: r = ~(pen & d); break;
    case R2_MASKPEN: r = pen & d; break;
    case R2_NOTXORPEN: r = ~(pen ^ d); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = ~pen | d; break;
    case R2_COPYPEN: r = pen; break;
    case R2_MERGEPENNOT: r = pen | ~d; break;
    case R2_MERGEPEN: r = pen | d; break;
    default: r = 0xFFFFFFFFu; break;  // R2_WHITE
  }
  // Inversions and XOR disturb the top byte as well, so it is forced back to opaque.
  return r | 0xFF000000u;
}

namespace {

// Indexed by the brush's hatch value, which must be 0 to 5, then by row. HatchBit reads the
// highest bit of a row as its leftmost pixel.
const uint8_t kHatch[6][8] = {{0, 0, 0, 0, 0, 0, 0, 0xFF},  // horizontal
                              {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},  // vertical
                              {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
                              {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
                              {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF},  // cross
                              {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};  // diagonal cross

// The % operator keeps the sign of a, so points left of or above the brush origin would give
// negative indexes: -3 % 8 is -3, which becomes 5.
int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

bool HatchBit(const Brush* b, const DC& dc, int x, int y) {
  // The pattern is anchored at the brush origin, not at the filled shape, so neighbouring fills
  // join without a seam.
  int px = Mod(x - dc.s.brushOrg.x, 8), py = Mod(y - dc.s.brushOrg.y, 8);
  return (kHatch[b->hatch][py] >> (7 - px)) & 1;
}

// Tests device points against the effective clip quickly.
class ClipTest {
public:
  // Takes a snapshot of the clip, so an instance must not outlive a change of the DC's clip or
  // bitmap.
  explicit ClipTest(const DC& dc) {
    QRegion r = EffectiveClip(dc);
    for (const QRect& q : r) FRects.push_back(q);
  }
  bool operator()(int x, int y) const {
    for (const QRect& q : FRects)
      if (x >= q.left() && x <= q.right() && y >= q.top() && y <= q.bottom()) return true;
    return false;
  }
  const std::vector<QRect>& rects() const { return FRects; }

private:
  std::vector<QRect> FRects;
};

// A DC pen has no fixed colour and takes the DC's current pen colour at the time of drawing.
uint32_t PenPixel(const DC& dc, const Pen* p) { return DevicePixel(dc, p->dcPen ? dc.s.dcPenColor : p->color); }

void Plot(DC& dc, const ClipTest& clip, int x, int y, uint32_t color) {
  // This test also keeps Get and Put in range, because the effective clip never exceeds the
  // bitmap.
  if (!clip(x, y)) return;
  Bitmap* b = Pixels(dc);
  uint32_t d = b->Get(x, y);
  b->Put(x, y, dc.s.rop2 == R2_COPYPEN ? color : Rop2(dc.s.rop2, color, d));
}

// Dash patterns of one-pixel pens: alternating on/off run lengths.
const std::vector<int>& DashPattern(UINT style) {
  // Even entries are drawn and odd ones are gaps. An empty pattern stands for a solid line, and
  // the vectors are static because callers keep a reference.
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3},
      alternate{1, 1}, none;
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    case PS_ALTERNATE: return alternate;
    default: return none;
  }
}

// A one-pixel line from (x0, y0) up to, not including, (x1, y1), device units.
// `phase` carries the dash position from segment to segment.
void ThinLine(DC& dc, const ClipTest& clip, int x0, int y0, int x1, int y1, const Pen* pen, int& phase) {
  const auto& pattern = DashPattern(pen->style);
  // Stays 0 for a solid pen, which skips the dash logic and avoids a division by zero.
  int period = 0;
  for (int v : pattern) period += v;
  uint32_t color = PenPixel(dc, pen);
  uint32_t gap = DevicePixel(dc, dc.s.bkColor);
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  // Leaving out the end point means that joints of a polyline are drawn once; a second XOR would
  // erase them. A segment of zero length draws nothing.
  while (x != x1 || y != y1) {
    bool on = true;
    if (period) {
      // Finds the run that holds the position. With PS_DASH the period is 24: phase 20 lies past
      // the first 18, so it falls in entry 1, a gap.
      int pos = phase % period, acc = 0;
      for (size_t i = 0; i < pattern.size(); ++i) {
        acc += pattern[i];
        if (pos < acc) {
          on = i % 2 == 0;
          break;
        }
      }
      // Counts clipped points and gaps too, so the pattern does not shift when part of the line is
      // hidden.
      ++phase;
    }
    if (on) Plot(dc, clip, x, y, color);
    else if (dc.s.bkMode == OPAQUE) Plot(dc, clip, x, y, gap);
    // Bresenham's error term decides on a step in x, in y or in both. From (0, 0) to (3, 1), dx is
    // 3, dy is -1 and err starts at 2, which plots (0, 0), (1, 0) and (2, 1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// The counterpart of Rop2 for shapes drawn by the Qt painter. R2_COPYPEN takes the default.
QPainter::CompositionMode Composition(int rop2) {
  switch (rop2) {
    case R2_BLACK: return QPainter::RasterOp_ClearDestination;
    case R2_WHITE: return QPainter::RasterOp_SetDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// Accepts null, so callers can pass the result of DCOf directly. Stock bitmaps are refused.
bool Drawable(const DC* dc) { return dc && dc->s.bitmap && !dc->s.bitmap->stock; }

// Fills a device region with the DC's brush (or another), honouring ROP2 and the
// background mode for hatches.
void FillRegionWithBrush(DC& dc, const QRegion& devRgn, const Brush* brush) {
  if (!brush || brush->style == BS_NULL || !Drawable(&dc)) return;
  Bitmap* b = Pixels(dc);
  QRegion area = devRgn.intersected(EffectiveClip(dc));
  bool solid = brush->style == BS_SOLID || brush->dcBrush;
  // A solid colour is resolved once here; other brushes are asked for a colour at each pixel.
  uint32_t solidPx = solid ? DevicePixel(dc, brush->dcBrush ? dc.s.dcBrushColor : brush->color) : 0;
  std::vector<uint32_t> row;
  for (const QRect& r : area) {
    row.resize(static_cast<size_t>(r.width()));
    for (int y = r.top(); y <= r.bottom(); ++y) {
      // A solid copy does not depend on the old pixels, so the row is written without being read.
      if (solid && dc.s.rop2 == R2_COPYPEN) {
        std::fill(row.begin(), row.end(), solidPx);
        b->WriteRow(y, r.left(), r.width(), row.data());
        continue;
      }
      b->ReadRow(y, r.left(), r.width(), row.data());
      for (int i = 0; i < r.width(); ++i) {
        int x = r.left() + i;
        // In transparent mode the gaps of a hatch keep the destination, whatever the ROP2 mode is;
        // in opaque mode they take the background colour from BrushPixel.
        if (brush->style == BS_HATCHED && dc.s.bkMode == TRANSPARENT && !HatchBit(brush, dc, x, y)) continue;
        uint32_t p = solid ? solidPx : BrushPixel(dc, brush, x, y);
        row[i] = dc.s.rop2 == R2_COPYPEN ? p : Rop2(dc.s.rop2, p, row[i]);
      }
      b->WriteRow(y, r.left(), r.width(), row.data());
    }
  }
}

// The pen's stroke as Qt sees it, for shapes other than rectangles and thin lines.
QPen QtPen(const DC& dc, const Pen* p) {
  if (!p || (p->style & PS_STYLE_MASK) == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(QColor::fromRgb(PenPixel(dc, p)));
  // A pen of width 0 is drawn one pixel wide.
  pen.setWidth(std::max(p->width, 1));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  if (p->width <= 1) {
    // A cosmetic pen keeps its width whatever the painter's transform. Qt measures dashes in pen
    // widths, so at width 1 these numbers match the pixel runs of DashPattern.
    pen.setCosmetic(true);
    switch (p->style & PS_STYLE_MASK) {
      case PS_DASH: pen.setDashPattern({18, 6}); break;
      case PS_DOT: pen.setDashPattern({3, 3}); break;
      case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
      case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
      default: break;
    }
  }
  return pen;
}

}  // namespace

uint32_t BrushPixel(const DC& dc, const Brush* b, int x, int y) {
  // Tested before the style, because a DC brush ignores its own colour and follows the DC's.
  if (b->dcBrush) return DevicePixel(dc, dc.s.dcBrushColor);
  switch (b->style) {
    case BS_HATCHED: return DevicePixel(dc, HatchBit(b, dc, x, y) ? b->color : dc.s.bkColor);
    case BS_PATTERN: {
      // Opaque black stands in for an empty pattern, which would otherwise make Mod divide by
      // zero.
      if (b->patW <= 0 || b->patH <= 0) return 0xFF000000u;
      // Tiles the pattern from the brush origin: with a width of 8 and the origin at 0, x = -3
      // reads column 5.
      uint32_t px = b->pattern[static_cast<size_t>(Mod(y - dc.s.brushOrg.y, b->patH)) * b->patW +
                               Mod(x - dc.s.brushOrg.x, b->patW)];
      // Monochrome patterns take the DC's colours: 0 text, 1 background.
      if (b->patMono) return DevicePixel(dc, (px & 0xFFFFFF) ? dc.s.bkColor : dc.s.textColor);
      // Colour patterns are used as they are, except on a monochrome bitmap, where DevicePixel
      // first converts them to the DC's kind.
      return dc.s.bitmap && dc.s.bitmap->mono() ? DevicePixel(dc, ToColorRef(px)) : px;
    }
    default: return DevicePixel(dc, b->color);
  }
}

std::optional<QBrush> QtBrush(const DC& dc, const Brush* b) {
  // No value means no fill, and callers turn it into Qt::NoBrush.
  if (!b || b->style == BS_NULL) return std::nullopt;
  if (b->dcBrush || b->style == BS_SOLID) return QBrush(QColor::fromRgb(BrushPixel(dc, b, 0, 0)));
  int w = b->style == BS_PATTERN ? b->patW : 8, h = b->style == BS_PATTERN ? b->patH : 8;
  QImage tile(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling is shifted by the origin and the finished tile is moved by the same amount. With
      // an origin of 3, tile column 0 samples x = 3, which is pattern column 0, and the transform
      // places it back at x = 3.
      int dx = x + dc.s.brushOrg.x, dy = y + dc.s.brushOrg.y;
      // Gaps of a transparent hatch become pixels with zero alpha, so the background shows
      // through.
      bool clear = b->style == BS_HATCHED && dc.s.bkMode == TRANSPARENT && !HatchBit(b, dc, dx, dy);
      tile.setPixel(x, y, clear ? 0u : BrushPixel(dc, b, dx, dy));
    }
  QBrush brush(tile);
  brush.setTransform(QTransform::fromTranslate(dc.s.brushOrg.x, dc.s.brushOrg.y));
  return brush;
}

void FillRop(DC& dc, const QRect& devRect, const Brush* brush, DWORD rop) {
  if (!Drawable(&dc)) return;
  Bitmap* b = Pixels(dc);
  // The operation's truth table sits in bits 16 to 23 of the code; the rest is not needed here.
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  // The high nibble holds the results for P = 1 and the low one those for P = 0, so the brush
  // matters only when they differ. 0xF0 differs, while 0x55, which inverts the destination, does
  // not.
  bool usesP = ((code >> 4) ^ code) & 0x0F;
  // An operation that needs a brush draws nothing without one; the others carry on.
  if (usesP && (!brush || brush->style == BS_NULL)) return;
  QRegion area = QRegion(devRect).intersected(EffectiveClip(dc));
  bool solid = brush && (brush->style == BS_SOLID || brush->dcBrush);
  uint32_t solidPx = solid ? BrushPixel(dc, brush, 0, 0) : 0;
  std::vector<uint32_t> row;
  for (const QRect& r : area) {
    row.resize(static_cast<size_t>(r.width()));
    for (int y = r.top(); y <= r.bottom(); ++y) {
      // A plain pattern copy with a solid brush needs no read of the destination.
      if (code == 0xF0 && solid) {
        std::fill(row.begin(), row.end(), solidPx);
      } else if (code == 0x00 || code == 0xFF) {
        // BLACKNESS and WHITENESS need neither the destination nor the brush: a new bitmap
        // is whitened this way, and large ones must not pay a raster operation per pixel.
        std::fill(row.begin(), row.end(), code == 0xFF ? 0xFFFFFFFFu : 0xFF000000u);
      } else {
        b->ReadRow(y, r.left(), r.width(), row.data());
        for (int i = 0; i < r.width(); ++i) {
          // There is no source in this call, so 0 is passed for it below; BitBlt and StretchBlt
          // send only operations here that do not depend on it.
          uint32_t p = usesP ? (solid ? solidPx : BrushPixel(dc, brush, r.left() + i, y)) : 0;
          row[i] = (Rop3(code, p, 0, row[i]) & 0xFFFFFF) | 0xFF000000u;
        }
      }
      b->WriteRow(y, r.left(), r.width(), row.data());
    }
  }
}

QImage IconPixels(HICON icon) {
  ICONINFO info{};
  // GetIconInfo hands out copies of the bitmaps, which this function must delete at the end.
  if (!icon || !GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  const bool colour = info.hbmColor != nullptr;
  GetObjectA(colour ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  // A monochrome icon stores two pictures in its mask, so a mask of 32 by 64 means an icon of 32
  // by 32.
  const int w = bm.bmWidth, h = colour ? bm.bmHeight : bm.bmHeight / 2;
  QImage out;
  // An empty icon leaves the image null but still reaches the deletions below.
  if (w > 0 && h > 0) {
    auto rows = [&](HBITMAP b, int lines) {
      std::vector<std::uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(lines));
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = w;
      bi.bmiHeader.biHeight = -lines;  // top-down
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      HDC dc = CreateCompatibleDC(nullptr);
      GetDIBits(dc, b, 0, static_cast<UINT>(lines), px.data(), &bi, DIB_RGB_COLORS);
      DeleteDC(dc);
      return px;
    };
    // A monochrome icon: the AND mask above the XOR image in one bitmap.
    const std::vector<std::uint32_t> mask = rows(info.hbmMask, colour ? h : 2 * h);
    const std::vector<std::uint32_t> image =
        colour ? rows(info.hbmColor, h) : std::vector<std::uint32_t>(mask.begin() + w * h, mask.end());
    bool alpha = false;
    // A single nonzero top byte marks the image as having its own alpha. If all of them are zero,
    // using them would make the whole icon invisible, so the mask decides instead.
    for (std::uint32_t p : image) alpha = alpha || (p >> 24) != 0;
    out = QImage(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
        const std::uint32_t c = image[i] & 0xFFFFFF;
        // Without alpha, a white mask pixel becomes fully transparent and a black one fully
        // opaque.
        const std::uint32_t a = alpha ? image[i] >> 24 : ((mask[i] & 0xFFFFFF) ? 0 : 0xFF);
        out.setPixel(x, y, (a << 24) | c);
      }
  }
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return out;
}

}  // namespace gdi

using namespace gdi;

// --- pixels and lines --------------------------------------------------------------

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DC* dc = DCOf(hdc);
  if (!Drawable(dc)) return CLR_INVALID;
  int dx = DevX(*dc, x), dy = DevY(*dc, y);
  // A point outside the clip is reported as CLR_INVALID, which SetPixelV turns into 0.
  if (!EffectiveClip(*dc).contains(QPoint(dx, dy))) return CLR_INVALID;
  uint32_t px = DevicePixel(*dc, color);
  Pixels(*dc)->Put(dx, dy, px);
  // Returns the colour as stored, which can differ from the requested one when the bitmap cannot
  // hold it. The DC's ROP2 mode plays no part.
  return ToColorRef(px);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID ? 1 : 0; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* dc = DCOf(hdc);
  if (!Drawable(dc)) return CLR_INVALID;
  int dx = DevX(*dc, x), dy = DevY(*dc, y);
  // Reading is limited to the clip as well, so a hidden pixel gives CLR_INVALID even though it
  // exists in the bitmap.
  if (!EffectiveClip(*dc).contains(QPoint(dx, dy))) return CLR_INVALID;
  return ToColorRef(Pixels(*dc)->Get(dx, dy));
}

namespace {

// Lines in logical units through the DC's pen; thin pens are drawn pixel by pixel,
// wide ones through Qt.
void StrokePolyline(DC& dc, const POINT* pts, int count, bool closed) {
  Pen* pen = dc.s.pen;
  if (!Drawable(&dc) || !pen || (pen->style & PS_STYLE_MASK) == PS_NULL || count < 2) return;
  if (pen->width <= 1) {
    ClipTest clip(dc);
    // One counter runs through all segments, so dashes continue round the corners.
    int phase = 0;
    for (int i = 0; i + 1 < count; ++i)
      ThinLine(dc, clip, DevX(dc, pts[i].x), DevY(dc, pts[i].y), DevX(dc, pts[i + 1].x), DevY(dc, pts[i + 1].y), pen,
               phase);
    // The closing segment stops before the first point, which the first segment has already drawn.
    if (closed)
      ThinLine(dc, clip, DevX(dc, pts[count - 1].x), DevY(dc, pts[count - 1].y), DevX(dc, pts[0].x), DevY(dc, pts[0].y),
               pen, phase);
    return;
  }
  Painter p(dc);
  if (!p.ok()) return;
  p->setCompositionMode(Composition(dc.s.rop2));
  p->setPen(QtPen(dc, pen));
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(DevX(dc, pts[i].x), DevY(dc, pts[i].y));
  if (closed) p->drawPolygon(poly);
  else p->drawPolyline(poly);
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  POINT pts[2] = {dc->s.curPos, POINT{x, y}};
  StrokePolyline(*dc, pts, 2, false);
  // The position moves even if nothing was drawn, for instance with a null pen. Polyline and
  // Polygon leave it alone.
  dc->s.curPos = POINT{x, y};
  return 1;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  DC* dc = DCOf(hdc);
  if (!dc || !pts || count < 2) return 0;
  StrokePolyline(*dc, pts, count, false);
  return 1;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  DC* dc = DCOf(hdc);
  if (!dc || !pts || count < 2) return 0;
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(DevX(*dc, pts[i].x), DevY(*dc, pts[i].y));
  // The fill comes first so that the outline lies on top of its edge.
  FillRegionWithBrush(*dc, QRegion(poly, dc->s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill), dc->s.brush);
  StrokePolyline(*dc, pts, count, true);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  // Corners may come in any order; the later steps need left and top to be the smaller ones.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Pen* pen = dc->s.pen;
  bool nullPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
  int l = DevX(*dc, left), t = DevY(*dc, top), r = DevX(*dc, right), b = DevY(*dc, bottom);
  if (nullPen) {
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    FillRegionWithBrush(*dc, QRegion(QRect(QPoint(l, t), QPoint(r - 2, b - 2))), dc->s.brush);
    return 1;
  }
  int w = std::max(pen->width, 1);
  // A pen of width 3 moves each side out by 1, and one of width 4 moves left and top by 1 and
  // right and bottom by 2. An inside-frame pen stays within the box.
  if ((pen->style & PS_STYLE_MASK) != PS_INSIDEFRAME && w > 1) {
    // A wide pen is centred on the outline.
    l -= (w - 1) / 2, t -= (w - 1) / 2, r += w / 2, b += w / 2;
  }
  QRect outer(QPoint(l, t), QPoint(r - 1, b - 1));
  if (outer.isEmpty()) return 1;
  // If the pen fills the box, as with width 3 in a box 5 wide, this is empty: the interior is
  // skipped and the border covers everything.
  QRect inner = outer.adjusted(w, w, -w, -w);
  if (!inner.isEmpty()) FillRegionWithBrush(*dc, QRegion(inner), dc->s.brush);
  if (w == 1 && (pen->style & PS_STYLE_MASK) != PS_SOLID && (pen->style & PS_STYLE_MASK) != PS_INSIDEFRAME) {
    // Styled outline: the pattern runs round the rectangle.
    POINT pts[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
    // Takes logical points, since StrokePolyline converts them itself; the values in l, t, r and b
    // are already in device units.
    StrokePolyline(*dc, pts, 4, true);
    return 1;
  }
  // Painting the frame as outer less inner touches each pixel once, so an XOR pen does not cancel
  // itself at the corners.
  Brush penBrush;
  penBrush.color = pen->dcPen ? dc->s.dcPenColor : pen->color;
  FillRegionWithBrush(*dc, QRegion(outer).subtracted(QRegion(inner)), &penBrush);
  return 1;
}

namespace {

BOOL ShapeThroughQt(HDC hdc, int left, int top, int right, int bottom, auto draw) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Painter p(*dc);
  // With nothing to draw on, the call still counts as successful.
  if (!p.ok()) return 1;
  p->setCompositionMode(Composition(dc->s.rop2));
  Pen* pen = dc->s.pen;
  bool nullPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
  p->setPen(QtPen(*dc, pen));
  auto brush = QtBrush(*dc, dc->s.brush);
  p->setBrush(brush ? *brush : QBrush(Qt::NoBrush));
  // The shape lies inside the box with its right and bottom edges excluded.
  QRect box(QPoint(DevX(*dc, left), DevY(*dc, top)), QPoint(DevX(*dc, right) - 1, DevY(*dc, bottom) - 1));
  if (!nullPen && pen->width > 1) {
    int w = pen->width;
    // Qt centres the stroke on the outline, so the box shrinks to keep a wide pen inside. Width 4
    // moves left and top in by 2 and right and bottom by 1.
    box.adjust(w / 2, w / 2, -(w - 1) / 2, -(w - 1) / 2);
  }
  if (box.width() <= 0 || box.height() <= 0) return 1;
  // Qt's aliased outline of QRect(x, y, w, h) covers w + 1 pixels; pass the inner size.
  draw(p.get(), QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
  return 1;
}

}  // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  const Pen* pen = dc->s.pen;
  if (pen && (pen->style & PS_STYLE_MASK) != PS_NULL)
    return ShapeThroughQt(hdc, left, top, right, bottom, [](QPainter& p, const QRect& r) { p.drawEllipse(r); });
  // Without an outline the fill is computed here: Qt's integer ellipse strays up to a few
  // pixels beyond its box when it is long and flat. It covers the pixels whose centres lie
  // in the ellipse inscribed in the box less its right column and bottom row.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const double a = (right - 1 - left) / 2.0, b = (bottom - 1 - top) / 2.0;
  // Boxes one pixel wide or high have no inner area, and leaving here also avoids dividing by zero
  // below.
  if (a <= 0 || b <= 0) return 1;
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  QRegion area;
  for (int y = top; y < bottom - 1; ++y) {
    const double dy = (y + 0.5 - cy) / b;
    // Rows whose centre lies outside the ellipse are skipped, which keeps the square root's
    // argument from going negative.
    if (dy * dy > 1) continue;
    const double dx = a * std::sqrt(1 - dy * dy);
    // Keeps the columns whose centres lie between cx - dx and cx + dx. For a box from 0 to 11, cx
    // and a are 5; row 0 has dy = -0.9 and dx of about 2.18, which gives columns 3 to 6.
    const int x0 = static_cast<int>(std::ceil(cx - dx - 0.5)), x1 = static_cast<int>(std::floor(cx + dx - 0.5));
    if (x0 <= x1) area += QRect(DevX(*dc, x0), DevY(*dc, y), x1 - x0 + 1, 1);
  }
  FillRegionWithBrush(*dc, area, dc->s.brush);
  return 1;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h) {
  return ShapeThroughQt(hdc, left, top, right, bottom, [w, h](QPainter& p, const QRect& r) {
    // The width and height given are those of the whole corner ellipse, so half of each is the
    // radius; the sign is ignored.
    p.drawRoundedRect(r, std::abs(w) / 2.0, std::abs(h) / 2.0, Qt::AbsoluteSize);
  });
}

// --- raster operations ---------------------------------------------------------------

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  // Negative sizes extend left or up from the point.
  if (w < 0) x += w, w = -w;
  // A height of -5 at y = 10 becomes y = 5 with height 5, so the point itself is the excluded
  // edge.
  if (h < 0) y += h, h = -h;
  if (w == 0 || h == 0) return 1;
  FillRop(*dc, QRect(DevX(*dc, x), DevY(*dc, y), w, h), dc->s.brush, rop);
  return 1;
}

namespace {

// Source pixels converted to the destination's kind (monochrome ↔ colour rules).
struct SourceReader {
  const DC& src;
  const DC& dst;
  // Going from monochrome to colour, black becomes the destination's text colour and white its
  // background colour. The other way, pixels that match the source's background colour turn white
  // and the rest black. Equal kinds pass unchanged.
  uint32_t ToDest(uint32_t px) const {
    bool srcMono = src.s.bitmap->mono(), dstMono = dst.s.bitmap->mono();
    if (srcMono && !dstMono) return ToPixel((px & 0xFFFFFF) ? dst.s.bkColor : dst.s.textColor);
    if (!srcMono && dstMono)
      return ((px & 0xFFFFFF) == (ToPixel(src.s.bkColor) & 0xFFFFFF)) ? 0xFFFFFFFFu : 0xFF000000u;
    return px;
  }
};

// Blits with an optional per-pixel source mapping (stretching), in device units.
// `srcX(i)` / `srcY(j)` give the source column and row for destination offset i, j.
template <class MapX, class MapY>
void Blit(DC& dst, const QRect& dstRect, DC& src, MapX srcX, MapY srcY, DWORD rop, const Bitmap* mask = nullptr,
          int maskX = 0, int maskY = 0) {
  Bitmap* db = Pixels(dst);
  Bitmap* sb = Pixels(src);
  uint8_t fore = static_cast<uint8_t>(rop >> 16);
  uint8_t back = static_cast<uint8_t>(rop >> 24);
  if (!mask) back = fore;
  bool usesP = (((fore >> 4) ^ fore) & 0x0F) || (((back >> 4) ^ back) & 0x0F);
  const Brush* brush = dst.s.brush;
  if (usesP && (!brush || brush->style == BS_NULL)) return;
  SourceReader conv{src, dst};
  QRegion area = QRegion(dstRect).intersected(EffectiveClip(dst));
  // Read the source first: it may be the same bitmap.
  struct Span {
    QRect r;
    std::vector<uint32_t> px;
    std::vector<uint8_t> inside;  // pixels outside the source leave the destination alone
  };
  std::vector<Span> spans;
  for (const QRect& r : area) {
    size_t n = static_cast<size_t>(r.width()) * r.height();
    Span s{r, std::vector<uint32_t>(n), std::vector<uint8_t>(n, 0)};
    bool any = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int sy = srcY(y - dstRect.top());
      // Rows and columns outside the source bitmap stay marked as not inside, which also keeps Get
      // within range.
      if (sy < 0 || sy >= sb->height) continue;
      size_t base = static_cast<size_t>(y - r.top()) * r.width();
      for (int x = r.left(); x <= r.right(); ++x) {
        int sx = srcX(x - dstRect.left());
        if (sx < 0 || sx >= sb->width) continue;
        s.px[base + (x - r.left())] = conv.ToDest(sb->Get(sx, sy));
        s.inside[base + (x - r.left())] = 1;
        any = true;
      }
    }
    // Rectangles without a single source pixel are dropped, as they would change nothing.
    if (any) spans.push_back(std::move(s));
  }
  bool plainCopy = fore == 0xCC && back == 0xCC;
  std::vector<uint32_t> row;
  for (auto& s : spans) {
    row.resize(static_cast<size_t>(s.r.width()));
    for (int y = s.r.top(); y <= s.r.bottom(); ++y) {
      const uint32_t* sp = &s.px[static_cast<size_t>(y - s.r.top()) * s.r.width()];
      const uint8_t* in = &s.inside[static_cast<size_t>(y - s.r.top()) * s.r.width()];
      // Read even for a plain copy, because the whole row is written back and pixels without a
      // source must keep their value.
      db->ReadRow(y, s.r.left(), s.r.width(), row.data());
      for (int i = 0; i < s.r.width(); ++i) {
        if (!in[i]) continue;
        if (plainCopy) {
          row[i] = sp[i];
          continue;
        }
        uint8_t code = fore;
        if (mask) {
          int mx = maskX + (s.r.left() + i - dstRect.left()), my = maskY + (y - dstRect.top());
          bool on = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height && (mask->Get(mx, my) & 0xFFFFFF);
          code = on ? fore : back;
        }
        // The brush is sampled at the destination's device position, so its pattern lines up with
        // ordinary fills.
        uint32_t p = usesP ? BrushPixel(dst, brush, s.r.left() + i, y) : 0;
        row[i] = (Rop3(code, p, sp[i], row[i]) & 0xFFFFFF) | 0xFF000000u;
      }
      db->WriteRow(y, s.r.left(), s.r.width(), row.data());
    }
  }
}

bool UsesSource(DWORD rop) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  // Compares the results that differ only in S, which are two bits apart. 0xCC shifted and
  // combined leaves 0x33, so the source matters; 0x5A, pattern XOR destination, leaves 0.
  return ((code >> 2) ^ code) & 0x33;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) {
  // Decided before the handles are looked up, so the source DC may be null for such operations.
  if (!UsesSource(rop)) return PatBlt(dest, x, y, w, h, rop);
  DC* d = DCOf(dest);
  DC* s = DCOf(src);
  if (!d || !s || !s->s.bitmap) return 0;
  // Empty or negative sizes succeed without drawing on this path, while PatBlt accepts negative
  // ones.
  if (!Drawable(d) || w <= 0 || h <= 0) return 1;
  int sx0 = DevX(*s, xSrc), sy0 = DevY(*s, ySrc);
  QRect dr(DevX(*d, x), DevY(*d, y), w, h);
  Blit(
      *d, dr, *s, [sx0](int i) { return sx0 + i; }, [sy0](int j) { return sy0 + j; }, rop);
  return 1;
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
  if (!UsesSource(rop)) return PatBlt(dest, x, y, w, h, rop);
  DC* d = DCOf(dest);
  DC* s = DCOf(src);
  if (!d || !s || !s->s.bitmap) return 0;
  if (!Drawable(d) || w == 0 || h == 0 || wSrc == 0 || hSrc == 0) return 1;
  // A negative extent on one side only mirrors the picture.
  bool flipX = (w < 0) != (wSrc < 0), flipY = (h < 0) != (hSrc < 0);
  // Turns a negative extent into a positive one that includes the starting pixel: x = 10 with w =
  // -4 becomes x = 7 with w = 4, covering 7 to 10. The mirroring has already been noted in flipX
  // and flipY.
  if (w < 0) x += w + 1, w = -w;
  if (h < 0) y += h + 1, h = -h;
  if (wSrc < 0) xSrc += wSrc + 1, wSrc = -wSrc;
  if (hSrc < 0) ySrc += hSrc + 1, hSrc = -hSrc;
  int sx0 = DevX(*s, xSrc), sy0 = DevY(*s, ySrc);
  QRect dr(DevX(*d, x), DevY(*d, y), w, h);
  auto mapX = [=](int i) {
    // Picks one source column per destination column, without blending. Stretching 2 columns to 4
    // reads 0, 0, 1, 1, or 1, 1, 0, 0 when flipped; shrinking 4 to 2 reads 0 and 2. The 64-bit
    // product cannot overflow.
    int k = static_cast<int>((static_cast<int64_t>(i) * wSrc) / w);
    return sx0 + (flipX ? wSrc - 1 - k : k);
  };
  auto mapY = [=](int j) {
    int k = static_cast<int>((static_cast<int64_t>(j) * hSrc) / h);
    return sy0 + (flipY ? hSrc - 1 - k : k);
  };
  Blit(*d, dr, *s, mapX, mapY, rop);
  return 1;
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT transparent) {
  DC* d = DCOf(dest);
  DC* s = DCOf(src);
  // Negative extents are an error here, whereas StretchBlt mirrors the picture for them.
  if (!d || !s || !s->s.bitmap || w <= 0 || h <= 0 || wSrc <= 0 || hSrc <= 0) return 0;
  if (!Drawable(d)) return 1;
  Bitmap* sb = Pixels(*s);
  Bitmap* db = Pixels(*d);
  uint32_t key = ToPixel(transparent) & 0xFFFFFF;
  QRect dr(DevX(*d, x), DevY(*d, y), w, h);
  int sx0 = DevX(*s, xSrc), sy0 = DevY(*s, ySrc);
  SourceReader conv{*s, *d};
  for (const QRect& r : QRegion(dr).intersected(EffectiveClip(*d))) {
    for (int yy = r.top(); yy <= r.bottom(); ++yy) {
      int sy = sy0 + static_cast<int>(static_cast<int64_t>(yy - dr.top()) * hSrc / h);
      if (sy < 0 || sy >= sb->height) continue;
      for (int xx = r.left(); xx <= r.right(); ++xx) {
        int sx = sx0 + static_cast<int>(static_cast<int64_t>(xx - dr.left()) * wSrc / w);
        if (sx < 0 || sx >= sb->width) continue;
        uint32_t px = sb->Get(sx, sy);
        // The key is compared with the source pixel before any conversion to the destination's
        // kind and without the top byte.
        if ((px & 0xFFFFFF) == key) continue;
        db->Put(xx, yy, conv.ToDest(px) | 0xFF000000u);
      }
    }
  }
  return 1;
}

namespace {

// A temporary memory DC over a DIB's pixels.
struct DibDC {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  DibDC(const void* bits, const BITMAPINFO* bmi) {
    auto b = BitmapFromDib(bits, bmi);
    if (!b) return;
    bm = static_cast<HBITMAP>(Register(std::move(b)));
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bm);
  }
  ~DibDC() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bm) DeleteObject(bm);
  }
};

}  // namespace

// --- regions drawn -----------------------------------------------------------------

namespace {
// Regions drawn through a DC are in logical units and are moved as DevX and DevY move points: a
// window origin of 100 shifts them 100 to the left.
QRegion DevRegion(const DC& dc, const QRegion& r) {
  return r.translated(dc.s.viewportOrg.x - dc.s.windowOrg.x, dc.s.viewportOrg.y - dc.s.windowOrg.y);
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DC* dc = DCOf(hdc);
  Region* r = GetRegion(rgn);
  Brush* b = GetBrush(brush);
  if (!dc || !r || !b) return 0;
  int rop2 = dc->s.rop2;
  // FillRegionWithBrush obeys the DC's ROP2 mode, but this call must paint the brush as it is, so
  // the mode is replaced for the fill and then put back.
  dc->s.rop2 = R2_COPYPEN;
  FillRegionWithBrush(*dc, DevRegion(*dc, r->rgn), b);
  dc->s.rop2 = rop2;
  return 1;
}

// --- icons ---------------------------------------------------------------------------

namespace {

// Owns both bitmaps, which are private copies, so the caller's originals can be changed or deleted
// freely. DestroyIcon deletes them.
struct Icon {
  HBITMAP color = nullptr;  // may be null: a monochrome icon with a double-height mask
  HBITMAP mask = nullptr;
  int width = 0, height = 0;
  BOOL isIcon = 1;
  DWORD hotX = 0, hotY = 0;
};

std::mutex& IconLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<void*>& Icons() {
  // Never destroyed: stock objects stay reachable for the whole process.
  static auto* t = new std::unordered_set<void*>;
  return *t;
}

// The handle is the icon's address, accepted only while it is in the table, so one that was
// already destroyed gives nullptr.
Icon* IconOf(HICON h) {
  std::lock_guard lock(IconLock());
  return h && Icons().count(h) ? reinterpret_cast<Icon*>(h) : nullptr;
}

HBITMAP CopyBitmap(HBITMAP src) {
  Bitmap* b = GetBitmap(src);
  if (!b) return nullptr;
  // Keeps the kind of bitmap: monochrome stays at 1 bit and the rest become 32. The returned
  // handle belongs to the caller.
  auto copy = NewBitmap(b->width, b->height, b->mono() ? 1 : 32);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) copy->Put(x, y, b->Get(x, y));
  return static_cast<HBITMAP>(Register(std::move(copy)));
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
  // The mask is required even for a colour icon, as it supplies the width and height.
  if (!info || !GetBitmap(info->hbmMask)) return nullptr;
  Bitmap* m = GetBitmap(info->hbmMask);
  auto icon = std::make_unique<Icon>();
  icon->mask = CopyBitmap(info->hbmMask);
  icon->color = info->hbmColor ? CopyBitmap(info->hbmColor) : nullptr;
  icon->width = m->width;
  icon->height = icon->color ? m->height : m->height / 2;
  icon->isIcon = info->fIcon;
  icon->hotX = info->xHotspot;
  icon->hotY = info->yHotspot;
  std::lock_guard lock(IconLock());
  Icons().insert(icon.get());
  // From here on the table entry stands for ownership, and DestroyIcon must delete the object.
  return reinterpret_cast<HICON>(icon.release());
}

HICON CopyIcon(HICON icon) {
  Icon* i = IconOf(icon);
  if (!i) return nullptr;
  ICONINFO info;
  info.fIcon = i->isIcon;
  info.hbmMask = i->mask;
  info.hbmColor = i->color;
  info.xHotspot = i->hotX;
  info.yHotspot = i->hotY;
  // Passing the icon's own handles is enough, because CreateIconIndirect copies the bitmaps; the
  // two icons can then be destroyed in either order.
  return CreateIconIndirect(&info);
}

BOOL DestroyIcon(HICON icon) {
  Icon* i = IconOf(icon);
  if (!i) return 0;
  {
    std::lock_guard lock(IconLock());
    // Removed from the table before its bitmaps go, so no new lookup finds an icon that is being
    // taken apart.
    Icons().erase(icon);
  }
  DeleteObject(i->mask);
  if (i->color) DeleteObject(i->color);
  delete i;
  return 1;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  Icon* i = IconOf(icon);
  if (!i || !info) return 0;
  info->fIcon = i->isIcon;
  info->xHotspot = i->hotX;
  info->yHotspot = i->hotY;
  // The caller receives copies and must delete them, as IconPixels does; the icon keeps its own.
  info->hbmMask = CopyBitmap(i->mask);
  info->hbmColor = i->color ? CopyBitmap(i->color) : nullptr;
  return 1;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flickerFree, UINT flags) {
  Icon* i = IconOf(icon);
  if (!DCOf(hdc) || !i) return 0;
  // A size of 0 means the icon's own size, decided separately for width and height.
  if (cx == 0) cx = i->width;
  if (cy == 0) cy = i->height;
  if (flickerFree) {
    RECT rc{x, y, x + cx, y + cy};
    FillRect(hdc, &rc, flickerFree);
  }
  HDC mem = CreateCompatibleDC(hdc);
  // A monochrome bitmap takes the destination's text and background colours when blitted. Black
  // and white keep its 0 and 1 pixels neutral for the AND and XOR steps; the DC's own colours
  // return at the end.
  COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(hdc, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(mem, i->mask);
  // ANDing clears the destination where the mask is black and keeps it where the mask is white.
  if (flags & DI_MASK) StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, i->width, i->height, SRCAND);
  if (flags & DI_IMAGE) {
    if (i->color) {
      SelectObject(mem, i->color);
      // After the mask step an opaque pixel is 0, and 0 XOR colour gives the colour; where the
      // mask is white, a black image pixel leaves the background as it was. Without the mask step
      // the image is simply copied.
      StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, i->width, i->height, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    } else {
      // The image half of a monochrome icon begins below the mask half, at row i->height of the
      // same bitmap.
      StretchBlt(hdc, x, y, cx, cy, mem, 0, i->height, i->width, i->height, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    }
  }
  // Putting the first bitmap back frees the icon's bitmap from this DC, so the next drawing can
  // select it into another.
  SelectObject(mem, old);
  DeleteDC(mem);
  SetTextColor(hdc, oldText);
  SetBkColor(hdc, oldBk);
  return 1;
}
