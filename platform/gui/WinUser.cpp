// Rectangles, system colours and metrics, and the classic look: 3-D edges, frame
// controls (buttons, check boxes, radio buttons, scroll arrows, caption buttons,
// menu glyphs) and focus rectangles.
#include "platform/gui/WinUser.h"

#include <algorithm>
#include <vector>

#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

using namespace gdi;

// --- rectangles ----------------------------------------------------------------------

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
  if (!rc) return 0;
  *rc = RECT{left, top, right, bottom};
  return 1;
}
BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return 0;
  *dst = *src;
  return 1;
}
// A null pointer counts as empty, and so does a rectangle whose edges have crossed, such as left 5
// and right 3. Rectangles shrunk past zero can therefore be passed on without a separate test.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL OffsetRect(RECT* rc, int dx, int dy) {
  if (!rc) return 0;
  rc->left += dx, rc->right += dx, rc->top += dy, rc->bottom += dy;
  return 1;
}
BOOL InflateRect(RECT* rc, int dx, int dy) {
  if (!rc) return 0;
  rc->left -= dx, rc->right += dx, rc->top -= dy, rc->bottom += dy;
  return 1;
}
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return 0;
  // The result is built in a local, so dst may be the same rectangle as a or b. Rectangles that
  // only touch do not intersect: {0,0,10,10} and {10,0,20,10} give left 10 and right 10, which is
  // empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return 0;
  }
  *dst = r;
  return 1;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return 0;
  // Both tests are made before dst is written, because dst may be one of the inputs;
  // GetSystemMetrics accumulates its monitor rectangle that way.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{};
    return 0;
  }
  // An empty rectangle adds nothing, whatever its coordinates: {50,50,50,50} joined with
  // {0,0,10,10} stays {0,0,10,10}.
  if (ea) *dst = *b;
  else if (eb) *dst = *a;
  else
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return 1;
}
BOOL PtInRect(const RECT* rc, POINT pt) {
  // Left and top belong to the rectangle, right and bottom do not, so a point on the line shared
  // by two adjoining rectangles is in exactly one of them.
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

// --- system colours and metrics --------------------------------------------------------

namespace {

// A COLORREF keeps red in its lowest byte, the reverse of RRGGBB, so 0x3A6EA5 becomes 0x00A56E3A.
constexpr COLORREF Hex(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The classic scheme, written as RRGGBB.
const COLORREF kSysColors[31] = {
    Hex(0xD4D0C8), Hex(0x3A6EA5), Hex(0x0A246A), Hex(0x808080), Hex(0xD4D0C8), Hex(0xFFFFFF), Hex(0x000000),
    Hex(0x000000), Hex(0x000000), Hex(0xFFFFFF), Hex(0xD4D0C8), Hex(0xD4D0C8), Hex(0x808080), Hex(0x0A246A),
    Hex(0xFFFFFF), Hex(0xD4D0C8), Hex(0x808080), Hex(0x808080), Hex(0x000000), Hex(0xD4D0C8), Hex(0xFFFFFF),
    Hex(0x404040), Hex(0xD4D0C8), Hex(0x000000), Hex(0xFFFFE1), Hex(0xB5B5B5), Hex(0x000080), Hex(0xA6CAF0),
    Hex(0xC0C0C0), Hex(0x0A246A), Hex(0xD4D0C8)};

}  // namespace

// The 0 for a bad index is also the value of black, so a caller cannot tell the two apart.
DWORD GetSysColor(int index) { return index >= 0 && index < 31 ? kSysColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  // The brushes are made once, on the first call, and shared by every caller from then on. Each is
  // marked as stock because no single caller owns it.
  static const std::vector<HBRUSH> brushes = [] {
    std::vector<HBRUSH> v;
    for (int i = 0; i < 31; ++i) {
      HBRUSH b = CreateSolidBrush(kSysColors[i]);
      Lookup(b)->stock = true;
      v.push_back(b);
    }
    return v;
  }();
  return index >= 0 && index < 31 ? brushes[index] : nullptr;
}

int GetSystemMetrics(int index) {
  switch (index) {
    // The primary monitor, its work area (less a caption for the full-screen client) and
    // the rectangle around every monitor, as the screens are now.
    case SM_CXSCREEN: {
      RECT r = wnd::MonitorAreas().front().rect;
      return r.right - r.left;
    }
    case SM_CYSCREEN: {
      RECT r = wnd::MonitorAreas().front().rect;
      return r.bottom - r.top;
    }
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
      RECT r = wnd::MonitorAreas().front().work;
      return r.right - r.left;
    }
    case SM_CYFULLSCREEN: {
      RECT r = wnd::MonitorAreas().front().work;
      // The 19 is the value given for SM_CYCAPTION below; change both together.
      return r.bottom - r.top - 19;
    }
    case SM_CYMAXIMIZED: {
      RECT r = wnd::MonitorAreas().front().work;
      return r.bottom - r.top;
    }
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      auto areas = wnd::MonitorAreas();
      // The union starts from a real monitor, and its origin may be negative. With monitors
      // {0,0,1920,1080} and {-1280,0,0,1024} the result is {-1280,0,1920,1080}: left is -1280 and
      // the width 3200.
      RECT all = areas.front().rect;
      for (const auto& m : areas) UnionRect(&all, &all, &m.rect);
      if (index == SM_XVIRTUALSCREEN) return all.left;
      if (index == SM_YVIRTUALSCREEN) return all.top;
      return index == SM_CXVIRTUALSCREEN ? all.right - all.left : all.bottom - all.top;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXEDGE:
    // Four metrics share this line: the dialog frame indexes (7 and 8) lie below SM_CXEDGE (45)
    // and give 3, the edge indexes give 2.
    case SM_CYEDGE: return index >= SM_CXEDGE ? 2 : 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU:
    case SM_CYMENUSIZE:
    case SM_CXMENUSIZE: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return index <= SM_CYDOUBLECLK ? 4 : 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CMONITORS: return static_cast<int>(wnd::MonitorAreas().size());
    default: return 0;
  }
}

// --- filling -------------------------------------------------------------------------

namespace {

// A brush handle, or a system colour index + 1 in its place.
const Brush* ResolveBrush(HBRUSH h) {
  // The offset of one keeps colour index 0 distinct from a null handle. COLOR_WINDOW + 1 arrives
  // as 6 and resolves to the brush for index 5. This depends on real handles never having a value
  // from 1 to 31.
  auto v = reinterpret_cast<std::uintptr_t>(h);
  if (v >= 1 && v <= 31) return GetBrush(GetSysColorBrush(static_cast<int>(v - 1)));
  return GetBrush(h);
}

void FillDev(DC& dc, int l, int t, int r, int b, const Brush* brush) {
  // Coordinates are logical and DevRect converts them. Empty or crossed rectangles are dropped
  // here, so the drawing code below can pass strips that have shrunk to nothing.
  if (r > l && b > t) FillRop(dc, DevRect(dc, l, t, r, b), brush, PATCOPY);
}

void FillColor(DC& dc, int l, int t, int r, int b, COLORREF c) {
  // The brush lives on the stack for this one fill, so no GDI handle has to be created or freed.
  Brush brush;
  brush.color = c;
  FillDev(dc, l, t, r, b, &brush);
}

void Pixel(DC& dc, int x, int y, COLORREF c) { FillColor(dc, x, y, x + 1, y + 1, c); }

}  // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DC* dc = DCOf(hdc);
  const Brush* b = ResolveBrush(brush);
  if (!dc || !rc || !b) return 0;
  // An empty rectangle paints nothing but still counts as success.
  FillDev(*dc, rc->left, rc->top, rc->right, rc->bottom, b);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DC* dc = DCOf(hdc);
  const Brush* b = ResolveBrush(brush);
  if (!dc || !rc || !b) return 0;
  if (IsRectEmpty(rc)) return 1;
  // The top and bottom strips take the full width and the side strips leave out those two rows. In
  // a rectangle one or two rows high the side strips are empty and FillDev skips them.
  FillDev(*dc, rc->left, rc->top, rc->right, rc->top + 1, b);
  FillDev(*dc, rc->left, rc->bottom - 1, rc->right, rc->bottom, b);
  FillDev(*dc, rc->left, rc->top + 1, rc->left + 1, rc->bottom - 1, b);
  FillDev(*dc, rc->right - 1, rc->top + 1, rc->right, rc->bottom - 1, b);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  DC* dc = DCOf(hdc);
  if (!dc || !rc) return 0;
  // DSTINVERT uses only the destination pixels, hence the null brush. Inverting the same rectangle
  // twice brings the picture back.
  if (!IsRectEmpty(rc)) FillRop(*dc, DevRect(*dc, rc->left, rc->top, rc->right, rc->bottom), nullptr, DSTINVERT);
  return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  DC* dc = DCOf(hdc);
  if (!dc || !rc) return 0;
  // With no bitmap, or only a stock one, selected there is no picture to change, and the call
  // reports success.
  if (IsRectEmpty(rc) || !dc->s.bitmap || dc->s.bitmap->stock) return 1;
  // From here on coordinates are device pixels. QRect's right() and bottom() name the last pixel
  // inside, unlike RECT, which is why the horizontal loop runs up to and including right().
  QRect r = DevRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  QRegion clip = EffectiveClip(*dc);
  Bitmap* b = Pixels(*dc);
  // Every other pixel of the outline (those with an even x + y) is inverted; each
  // pixel is visited once, so a second call restores the picture.
  auto flip = [&](int x, int y) {
    // Pixels are written directly rather than through FillRop, so the clip has to be tested here.
    // The XOR flips the three colour bytes and keeps the top one: 0x00D4D0C8 becomes 0x002B2F37,
    // and a second pass turns it back.
    if (((x + y) & 1) == 0 && clip.contains(QPoint(x, y))) b->Put(x, y, b->Get(x, y) ^ 0x00FFFFFFu);
  };
  for (int x = r.left(); x <= r.right(); ++x) {
    flip(x, r.top());
    // In a one-row rectangle top and bottom are the same line, and flipping it again would undo
    // the first pass. The test for a single column below serves the same purpose.
    if (r.bottom() != r.top()) flip(x, r.bottom());
  }
  // The corners were handled by the horizontal pass, so the sides start one pixel in and stop one
  // short.
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    flip(r.left(), y);
    if (r.right() != r.left()) flip(r.right(), y);
  }
  return 1;
}

// --- DrawEdge --------------------------------------------------------------------------

namespace {

// One ring: top and left in tl, right and bottom in br (the corners top-right and
// bottom-left belong to the bottom-right colour).
void Ring(DC& dc, const RECT& r, COLORREF tl, COLORREF br, UINT sides) {
  // In a 10 × 10 ring at the origin, top covers x 0 to 8 and left covers y 0 to 8, while right and
  // bottom each cover the full 0 to 9. That leaves both shared corners to br.
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (sides & BF_TOP) FillColor(dc, r.left, r.top, r.right - 1, r.top + 1, tl);
  if (sides & BF_LEFT) FillColor(dc, r.left, r.top, r.left + 1, r.bottom - 1, tl);
  if (sides & BF_RIGHT) FillColor(dc, r.right - 1, r.top, r.right, r.bottom, br);
  if (sides & BF_BOTTOM) FillColor(dc, r.left, r.bottom - 1, r.right, r.bottom, br);
}

void Shrink(RECT& r, UINT sides) {
  // Only the sides that were drawn move inwards, so an edge with BF_TOP alone leaves the other
  // three where they were. Nothing stops the edges from crossing in a tiny rectangle; the fills
  // treat that as empty.
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_RIGHT) --r.right;
  if (sides & BF_BOTTOM) --r.bottom;
}

void DiagonalEdge(DC& dc, RECT& rc, UINT edge, UINT flags) {
  // A diagonal line from one corner of the rectangle to the opposite one.
  COLORREF c = GetSysColor((edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
  // The line runs at 45 degrees from the left edge for as many pixels as the shorter side: 10 in a
  // 20 × 10 rectangle.
  int w = rc.right - rc.left, h = rc.bottom - rc.top, n = std::min(w, h);
  // These flags consist of several bits, so each is compared with its whole mask; testing for a
  // non-zero result would match on BF_DIAGONAL alone. Ending top right and ending bottom left
  // describe the same rising line.
  bool up = (flags & BF_DIAGONAL_ENDTOPRIGHT) == BF_DIAGONAL_ENDTOPRIGHT ||
      (flags & BF_DIAGONAL_ENDBOTTOMLEFT) == BF_DIAGONAL_ENDBOTTOMLEFT;
  for (int i = 0; i < n; ++i) {
    if (up) Pixel(dc, rc.left + i, rc.bottom - 1 - i, c);
    else Pixel(dc, rc.left + i, rc.top + i, c);
  }
}

}  // namespace

BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags) {
  DC* dc = DCOf(hdc);
  if (!dc || !rc) return 0;
  // A diagonal replaces the rings completely: BF_MIDDLE and BF_ADJUST have no effect and rc stays
  // as it was.
  if (flags & BF_DIAGONAL) {
    DiagonalEdge(*dc, *rc, edge, flags);
    return 1;
  }
  // An edge is up to two rings, each one pixel wide, with its own top-left and bottom-right
  // colour. If both the raised and the sunken bit of a ring are set, raised wins.
  UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  bool soft = flags & BF_SOFT;
  auto sys = [](int i) { return GetSysColor(i); };
  COLORREF otl = 0, obr = 0, itl = 0, ibr = 0;
  if (outer & BDR_RAISEDOUTER) {
    // BF_SOFT swaps the top-left colours of the outer and inner ring, here and in the three cases
    // below. The bottom-right colours are the same with or without it.
    otl = sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
    obr = sys(COLOR_3DDKSHADOW);
  } else if (outer & BDR_SUNKENOUTER) {
    otl = sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
    obr = sys(COLOR_BTNHIGHLIGHT);
  }
  if (inner & BDR_RAISEDINNER) {
    itl = sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
    ibr = sys(COLOR_BTNSHADOW);
  } else if (inner & BDR_SUNKENINNER) {
    itl = sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
    ibr = sys(COLOR_3DLIGHT);
  }
  // Mono and flat replace the colours chosen above but not the number of rings, so the edge keeps
  // its thickness. Mono wins when both are set.
  if (flags & BF_MONO) {
    otl = obr = sys(COLOR_WINDOWFRAME);
    itl = ibr = sys(COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    otl = obr = sys(COLOR_BTNSHADOW);
    itl = ibr = sys(COLOR_BTNFACE);
  }
  UINT sides = flags & BF_RECT;
  RECT r = *rc;
  // Each ring drawn moves the working rectangle in before the next. EDGE_RAISED with BF_RECT on
  // {0,0,75,23} leaves {1,1,74,22} after the outer ring and {2,2,73,21} after the inner one; that
  // last rectangle is what BF_MIDDLE fills and BF_ADJUST returns.
  if (outer) {
    Ring(*dc, r, otl, obr, sides);
    Shrink(r, sides);
  }
  if (inner) {
    Ring(*dc, r, itl, ibr, sides);
    Shrink(r, sides);
  }
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
    FillColor(*dc, r.left, r.top, r.right, r.bottom, sys((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rc = r;
  return 1;
}

// --- DrawFrameControl ----------------------------------------------------------------------

namespace {

// Paints rows of a small picture: each character picks a colour from the map, '.'
// leaves the pixel alone.
void Glyph(DC& dc, int x, int y, std::initializer_list<const char*> rows, auto colorOf) {
  int j = 0;
  for (const char* row : rows) {
    for (int i = 0; row[i]; ++i)
      if (row[i] != '.') Pixel(dc, x + i, y + j, colorOf(row[i]));
    ++j;
  }
}

// A 50 % dither of two colours, aligned to the device.
void Dither(DC& dc, const RECT& r, COLORREF a, COLORREF b) {
  // The parity comes from device coordinates and not from the corner of r, so two dithered areas
  // side by side continue one chequerboard. Even positions get a, odd ones b.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) Pixel(dc, x, y, ((DevX(dc, x) + DevY(dc, y)) & 1) ? b : a);
}

const char* const kCheck[7] = {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."};

void DrawCheckMark(DC& dc, int x, int y, COLORREF c) {
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i)
      if (kCheck[j][i] == 'X') Pixel(dc, x + i, y + j, c);
}

RECT Square(const RECT& rc) {
  // The largest square that fits, centred: a 20 × 13 rectangle gives a side of 13, placed 3 pixels
  // in from the left. A crossed rectangle gives a negative side, which the size checks of the
  // callers reject.
  int w = rc.right - rc.left, h = rc.bottom - rc.top, s = std::min(w, h);
  int x = rc.left + (w - s) / 2, y = rc.top + (h - s) / 2;
  return RECT{x, y, x + s, y + s};
}

void CheckBox(DC& dc, const RECT& rc, UINT state) {
  RECT sq = Square(rc);
  // The sunken edge takes two pixels from each side, so below 4 there is no room even for the
  // edge.
  if (sq.right - sq.left < 4) return;
  // The handle is the address of the DC itself, so this cast lets a helper call the public drawing
  // functions, which turn it back with DCOf.
  HDC hdc = reinterpret_cast<HDC>(&dc);
  RECT inner = sq;
  // The mono and flat frames are one pixel thick and the sunken edge two, so a 13 × 13 box has an
  // interior of 11 × 11 or 9 × 9.
  if (state & DFCS_MONO) {
    FrameRect(hdc, &sq, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&inner, -1, -1);
  } else if (state & DFCS_FLAT) {
    FrameRect(hdc, &sq, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&inner, -1, -1);
  } else {
    DrawEdge(hdc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  // The third state is expressed as a three-state button that is also checked: a dithered interior
  // with the mark in the shadow colour.
  bool mixed = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
  if (mixed) {
    Dither(dc, inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE));
  } else {
    COLORREF bg = GetSysColor((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
    FillColor(dc, inner.left, inner.top, inner.right, inner.bottom, bg);
  }
  if (state & DFCS_CHECKED) {
    COLORREF mark = GetSysColor((mixed || (state & DFCS_INACTIVE)) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
    int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
    // The mark has a fixed size and is only centred: a 9 × 9 interior puts it one pixel in.
    DrawCheckMark(dc, inner.left + (iw - 7) / 2, inner.top + (ih - 7) / 2, mark);
  }
}

// The 12 × 12 classic radio button: o outer ring, i inner ring, w inside, d dot.
const char* const kRadio[12] = {"....oooo....", "..ooiiiioo..", ".oii....iio.", ".oi......io.",
                                "oi........io", "oi........io", "oi........io", "oi........io",
                                ".oi......io.", ".oii....iio.", "..ooiiiioo..", "....oooo...."};
const char* const kDot[4] = {".XX.", "XXXX", "XXXX", ".XX."};

void RadioButton(DC& dc, const RECT& rc, UINT state) {
  RECT sq = Square(rc);
  int s = sq.right - sq.left;
  // The picture is not scaled. Less than 12 pixels draws nothing, and a larger square gets a
  // margin around it, 2 pixels on each side for 16.
  if (s < 12) return;
  int x0 = sq.left + (s - 12) / 2, y0 = sq.top + (s - 12) / 2;
  // The mask form is a solid black disc on a white square, without rings or dot, whatever the
  // other state bits are.
  bool mask = (state & 0xFF) == DFCS_BUTTONRADIOMASK;
  if (mask) FillColor(dc, sq.left, sq.top, sq.right, sq.bottom, RGB(255, 255, 255));
  COLORREF face = GetSysColor((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
  bool flat = state & (DFCS_FLAT | DFCS_MONO);
  COLORREF flatRing = GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
  // Which pixels are inside the inner ring: between the first and last ring pixel of each row.
  for (int j = 0; j < 12; ++j) {
    const char* row = kRadio[j];
    // A '.' stands for both the outside and the interior, and the row's first and last ring pixels
    // tell them apart. In ".oii....iio." these are 1 and 10, so columns 4 to 7 are filled while 0
    // and 11 keep what was there.
    int first = -1, last = -1;
    for (int i = 0; i < 12; ++i)
      if (row[i] != '.') {
        if (first < 0) first = i;
        last = i;
      }
    for (int i = 0; i < 12; ++i) {
      char c = row[i];
      // The rings change colour along the diagonal from bottom left to top right: dark above it,
      // light on and below it, which makes the button look sunken.
      bool upperLeft = i + j < 11;
      COLORREF color;
      if (c == 'o') {
        color = mask ? 0 : flat ? flatRing : GetSysColor(upperLeft ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
      } else if (c == 'i') {
        // In the flat look the inner ring takes the face colour and disappears into the interior,
        // leaving a single outline.
        color = mask ? 0 : flat ? face : GetSysColor(upperLeft ? COLOR_3DDKSHADOW : COLOR_3DLIGHT);
      } else if (i > first && i < last) {
        color = mask ? 0 : face;
      } else {
        continue;
      }
      Pixel(dc, x0 + i, y0 + j, color);
    }
  }
  if ((state & DFCS_CHECKED) && !mask) {
    COLORREF dot = GetSysColor((state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
    // The 4 × 4 dot starts at offset 4, which centres it in the 12 × 12 picture.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        if (kDot[j][i] == 'X') Pixel(dc, x0 + 4 + i, y0 + 4 + j, dot);
  }
}

// Button background of scroll arrows and caption buttons; returns the glyph offset.
int ButtonFace(DC& dc, RECT& rc, UINT state, bool soft) {
  // BF_ADJUST is never passed here, so rc keeps its full size and the callers place their glyphs
  // relative to the whole button.
  HDC hdc = reinterpret_cast<HDC>(&dc);
  if (state & DFCS_FLAT) {
    DrawEdge(hdc, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT | (state & DFCS_MONO ? BF_MONO : 0));
    return (state & DFCS_PUSHED) ? 1 : 0;
  }
  // A pressed button is sunken in the soft style used for captions and a flat outline for scroll
  // arrows. In both cases the returned 1 moves the glyph down and right with the press.
  if (state & DFCS_PUSHED) {
    if (soft) DrawEdge(hdc, &rc, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_SOFT);
    else DrawEdge(hdc, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT);
    return 1;
  }
  DrawEdge(hdc, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE | (soft ? BF_SOFT : 0));
  return 0;
}

// Filled triangle pointing in a direction (0 left, 1 up, 2 right, 3 down), n rows
// deep and 2n - 1 wide, centred on (cx, cy).
void Triangle(DC& dc, int cx, int cy, int n, int dir, COLORREF c) {
  // For n = 4 the rows lie at -2 to 1 around the centre. Pointing up or left, their widths are 1,
  // 3, 5 and 7; pointing down or right, the same widths run in reverse.
  int start = -(n / 2);
  for (int k = 0; k < n; ++k) {
    int half = (dir == 0 || dir == 1) ? k : n - 1 - k;  // left and up start at the tip
    int along = start + k;
    for (int i = -half; i <= half; ++i) {
      if (dir == 0 || dir == 2) Pixel(dc, cx + along, cy + i, c);
      else Pixel(dc, cx + i, cy + along, c);
    }
  }
}

void ScrollButton(DC& dc, RECT rc, UINT state) {
  UINT kind = state & 0xFF;
  if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
    if (!(state & DFCS_TRANSPARENT)) FillColor(dc, rc.left, rc.top, rc.right, rc.bottom, GetSysColor(COLOR_BTNFACE));
    // The grip is limited to 13 pixels, so d goes no higher than 12: three groups of highlight,
    // shadow, shadow, each followed by a gap.
    int n = std::min({rc.right - rc.left, rc.bottom - rc.top, 13});
    // Diagonal lines from the bottom-right corner: highlight, shadow, shadow, gap.
    for (int d = 1; d < n; ++d) {
      int m = d % 4;
      if (m == 0) continue;
      COLORREF c = GetSysColor(m == 1 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
      for (int i = 0; i <= d - 1; ++i) {
        // Line d has d pixels and rises to the right, one pixel clear of the right and bottom
        // edges. For d = 3 they are (right-4, bottom-2), (right-3, bottom-3) and (right-2,
        // bottom-4). The other grip mirrors x from the left edge.
        int x = rc.right - 1 - (d - 1 - i) - 1, y = rc.bottom - 1 - i - 1;
        if (kind == DFCS_SCROLLSIZEGRIPRIGHT) x = rc.left + (d - 1 - i) + 1;
        Pixel(dc, x, y, c);
      }
    }
    return;
  }
  int shift = ButtonFace(dc, rc, state, false);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The arrow's depth follows the shorter side: a 16 × 16 button gives (16 - 4) / 3 = 4 rows. Very
  // small buttons still get one pixel.
  int n = std::max(1, (std::min(w, h) - 4) / 3);
  int cx = (rc.left + rc.right - 1) / 2;
  int cy = (rc.top + rc.bottom - 1) / 2;
  // Down is the fallback, which also gives the combo box button its arrow.
  int dir = kind == DFCS_SCROLLLEFT ? 0 : kind == DFCS_SCROLLUP ? 1 : kind == DFCS_SCROLLRIGHT ? 2 : 3;
  if (state & DFCS_INACTIVE) {
    // The disabled look is an engraved arrow: a highlight copy one pixel down and right, then the
    // shadow copy over it. The order matters, as the two overlap.
    Triangle(dc, cx + 1, cy + 1, n, dir, GetSysColor(COLOR_BTNHIGHLIGHT));
    Triangle(dc, cx, cy, n, dir, GetSysColor(COLOR_BTNSHADOW));
  } else {
    Triangle(dc, cx + shift, cy + shift, n, dir, GetSysColor(COLOR_BTNTEXT));
  }
}

// Caption glyphs drawn in a g × g box at (x, y).
void CaptionGlyph(DC& dc, UINT kind, int x, int y, int g, COLORREF c) {
  auto box = [&](int l, int t, int r, int b) { FillColor(dc, l, t, r, b, c); };
  switch (kind) {
    case DFCS_CAPTIONCLOSE:
      // Two strokes, each two pixels wide, move one column per row in opposite directions and
      // cross in the middle. For g = 9 the top row covers columns 0-1 and 7-8.
      for (int i = 0; i < g; ++i) {
        box(x + i, y + i, x + i + 2, y + i + 1);
        box(x + g - 1 - i - 1, y + i, x + g - i, y + i + 1);
      }
      break;
    case DFCS_CAPTIONMIN: box(x + 1, y + g - 2, x + g - 2, y + g); break;
    case DFCS_CAPTIONMAX:
      // The double-thickness top line stands for the small window's caption; the other three sides
      // are single lines.
      box(x, y, x + g, y + 2);
      box(x, y, x + 1, y + g);
      box(x + g - 1, y, x + g, y + g);
      box(x, y + g - 1, x + g, y + g);
      break;
    case DFCS_CAPTIONRESTORE: {
      // Two overlapping windows, each two thirds of the box. For g = 9 they measure 6: the rear
      // one starts at (3, 0) and the front one at (0, 3). Only the top and right sides of the rear
      // window are drawn, since the front one covers the rest.
      int s = g * 2 / 3;
      int bx = x + g - s, by = y;
      box(bx, by, bx + s, by + 2);
      box(bx + s - 1, by, bx + s, by + s);
      box(x, y + g - s, x + s, y + g - s + 2);
      box(x, y + g - s, x + 1, y + g);
      box(x + s - 1, y + g - s, x + s, y + g);
      box(x, y + g - 1, x + s, y + g);
      break;
    }
    default: {  // help: a question mark
      static const char* const q[9] = {".XXXX.", "XX..XX", "....XX", "...XX.", "..XX..",
                                       "..XX..", "......", "..XX..", "..XX.."};
      int ox = x + (g - 6) / 2, oy = y + (g - 9) / 2;
      for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 6; ++i)
          if (q[j][i] == 'X') Pixel(dc, ox + i, oy + j, c);
    }
  }
}

void CaptionButton(DC& dc, RECT rc, UINT state) {
  int shift = ButtonFace(dc, rc, state, true);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // A 16 × 14 button gives 14 * 2 / 3 - 1 = 8, so the glyph sits 4 pixels from the left and 3 from
  // the top, plus the shift when pressed.
  int g = std::max(3, std::min(w, h) * 2 / 3 - 1);
  int x = rc.left + (w - g) / 2 + shift, y = rc.top + (h - g) / 2 + shift;
  UINT kind = state & 0xFF;
  if (state & DFCS_INACTIVE) {
    CaptionGlyph(dc, kind, x + 1, y + 1, g, GetSysColor(COLOR_BTNHIGHLIGHT));
    CaptionGlyph(dc, kind, x, y, g, GetSysColor(COLOR_BTNSHADOW));
  } else {
    CaptionGlyph(dc, kind, x, y, g, GetSysColor(COLOR_BTNTEXT));
  }
}

// Menu glyphs are black on white, for use as masks.
void MenuGlyph(DC& dc, const RECT& rc, UINT state) {
  // The background is painted before the kind is looked at, so an unknown kind leaves a blank
  // white rectangle.
  FillColor(dc, rc.left, rc.top, rc.right, rc.bottom, RGB(255, 255, 255));
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int cx = rc.left + (w - 1) / 2, cy = rc.top + (h - 1) / 2;
  switch (state & 0xFF) {
    case DFCS_MENUARROW: Triangle(dc, cx, cy, std::max(2, std::min(w, h) / 3), 2, 0); break;
    case DFCS_MENUARROWRIGHT: Triangle(dc, cx, cy, std::max(2, std::min(w, h) / 3), 0, 0); break;
    case DFCS_MENUCHECK: DrawCheckMark(dc, cx - 3, cy - 3, 0); break;
    case DFCS_MENUBULLET: {
      int r = std::max(2, std::min(w, h) / 3);
      for (int j = 0; j < r; ++j)
        for (int i = 0; i < r; ++i) {
          // Distances are doubled so that the centre of an even-sized dot stays exact. For r = 4
          // the offsets are -3, -1, 1 and 3: a corner gives 18, more than 16, and is left out,
          // while 9 + 1 = 10 is painted.
          int dx = 2 * i - (r - 1), dy = 2 * j - (r - 1);
          if (dx * dx + dy * dy <= r * r) Pixel(dc, cx - r / 2 + i, cy - r / 2 + j, 0);
        }
      break;
    }
    default: break;
  }
}

}  // namespace

BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state) {
  DC* dc = DCOf(hdc);
  if (!dc || !rc) return 0;
  switch (type) {
    case DFC_BUTTON: {
      UINT kind = state & 0xFF;
      // Push is tested as a bit and before the other kinds, which are compared as whole values.
      if (kind & DFCS_BUTTONPUSH) {
        // The edges shrink a copy; the caller's rectangle changes only with DFCS_ADJUSTRECT, and
        // only for push buttons.
        RECT r = *rc;
        if (state & DFCS_FLAT) {
          DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT | BF_ADJUST | (state & DFCS_MONO ? BF_MONO : 0));
        } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
          // BF_MIDDLE is left out because the interior is filled just below: dithered for a button
          // that is checked but not held down, plain face colour while it is pressed.
          DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_SOFT | BF_ADJUST);
          if ((state & DFCS_CHECKED) && !(state & DFCS_PUSHED))
            Dither(*dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE));
          else FillColor(*dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
        } else {
          DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_SOFT | BF_MIDDLE | BF_ADJUST);
        }
        if (state & DFCS_ADJUSTRECT) *rc = r;
        return 1;
      }
      if (kind == DFCS_BUTTONRADIO || kind == DFCS_BUTTONRADIOIMAGE || kind == DFCS_BUTTONRADIOMASK) {
        RadioButton(*dc, *rc, state);
        return 1;
      }
      // Every remaining kind is drawn as a check box, the three-state one included. The result is
      // 1 even if the rectangle was too small to draw anything.
      CheckBox(*dc, *rc, state);
      return 1;
    }
    case DFC_SCROLL: ScrollButton(*dc, *rc, state); return 1;
    case DFC_CAPTION: CaptionButton(*dc, *rc, state); return 1;
    case DFC_MENU:
    case DFC_POPUPMENU: MenuGlyph(*dc, *rc, state); return 1;
    default: return 0;
  }
}
