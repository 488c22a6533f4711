// The themed controls' drawing routines: fills, gradients, 3-D and flat frames, arrows, blended
// copies and flat scroll bars.
#include "hue/controls/HueVCLUtils_Draw.h"

#include <algorithm>
#include <vector>

#include "hue/HueTools.h"

namespace {

// Paints the themed look with plain GDI, from solid fills up to whole scroll bars. Frames build on
// each other: the 3-D ones come down to one-pixel solid fills, the flat ones to pen lines that
// also report the rectangle left inside, so rings can be nested. Rectangles exclude their right
// and bottom edges, and helpers rely on GDI leaving out a line's last pixel. Routines that change
// a DC's colour, pen, brush or position put it back, and GDI objects are deselected before they
// are deleted.
COLORREF HueDrawRGB(TColor c) { return ColorToRGB(c); }

// Translates the side set into the flags DrawEdge expects; an empty set gives 0, which draws no
// side.
UINT HueDrawEdgeSides(THueBorderSides Sides) {
  UINT f = 0;
  if (Sides.Contains(ebsLeft)) f |= BF_LEFT;
  if (Sides.Contains(ebsTop)) f |= BF_TOP;
  if (Sides.Contains(ebsRight)) f |= BF_RIGHT;
  if (Sides.Contains(ebsBottom)) f |= BF_BOTTOM;
  return f;
}

// Ring 1 on R and ring 2 on its inner rectangle, both in one colour.
RECT HueDrawTwoRings(HDC DC, const RECT& R, TColor Color, THueBorderSides Sides) {
  // Only the first ring's inside is returned, so a caller can draw over the second ring; inner2 is
  // discarded.
  RECT inner, inner2;
  DrawFrameSides(DC, R, Color, Color, Sides, inner);
  DrawFrameSides(DC, inner, Color, Color, Sides, inner2);
  return inner;
}

// FillRect leaves out column r and row b, so a one-pixel vertical line is l to l + 1.
void HueDrawFill(HDC DC, LONG l, LONG t, LONG r, LONG b, HBRUSH Brush) {
  RECT rc{l, t, r, b};
  FillRect(DC, &rc, Brush);
}

// A pen stroke from (x1, y1) to (x2, y2), the end excluded, in the canvas pen.
void HueDrawStroke(TCanvas* Canvas, int x1, int y1, int x2, int y2) {
  Canvas->MoveTo(x1, y1);
  Canvas->LineTo(x2, y2);
}

// Draws a solid triangle as four strokes of 7, 5, 3 and 1 pixels: 0 points left, 1 up, 2 right, 3
// down. For 0 the longest stroke is column x + 3 and the tip is the pixel (x, y + 3). The shape
// fills 4 by 7 pixels, or 7 by 4 for up and down; other directions draw nothing.
void HueDrawArrowShape(TCanvas* Canvas, int Direction, int x, int y) {
  switch (Direction) {
    case 0:
      for (int k = 0; k < 4; ++k) HueDrawStroke(Canvas, x + 3 - k, y + k, x + 3 - k, y + 7 - k);
      break;
    case 2:
      for (int k = 0; k < 4; ++k) HueDrawStroke(Canvas, x + k, y + k, x + k, y + 7 - k);
      break;
    case 1:
      for (int k = 0; k < 4; ++k) HueDrawStroke(Canvas, x + k, y + 3 - k, x + 7 - k, y + 3 - k);
      break;
    case 3:
      for (int k = 0; k < 4; ++k) HueDrawStroke(Canvas, x + k, y + k, x + 7 - k, y + k);
      break;
    default: break;
  }
}

// A 32-bit DIB section in a memory DC, freed with the object.
struct HueDrawDib {
  HueDrawDib(int w, int h) : width(w), height(h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = w;
    // A negative height makes the rows run top down, so bits[0] is the top left pixel and pixel
    // (x, y) is bits[y * w + x].
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<DWORD*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bm);
  }
  ~HueDrawDib() {
    // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
    // in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // The destructor frees the handles, so a copy would free them twice.
  HueDrawDib(const HueDrawDib&) = delete;
  HueDrawDib& operator=(const HueDrawDib&) = delete;
  int width, height;
  HBITMAP bm;
  // Points into memory owned by bm and ends with it; null when the section could not be created.
  DWORD* bits;
  HDC dc;
  HGDIOBJ old;
};

}  // namespace

// An opaque text call with no text fills the rectangle with the background colour, which avoids
// creating a brush. The old background colour is put back.
void FillSolidRect(HDC DC, const RECT& R, TColor Color) {
  COLORREF old = SetBkColor(DC, HueDrawRGB(Color));
  ExtTextOutW(DC, 0, 0, ETO_OPAQUE, &R, nullptr, 0, nullptr);
  SetBkColor(DC, old);
}

// A negative Width or Height extends to the left or upwards: X 10 with Width -1 fills column 9.
// Draw3dRectSides uses this for its right and bottom lines.
void FillSolidRectXY(HDC DC, int X, int Y, int Width, int Height, TColor Color) {
  RECT r{std::min(X, X + Width), std::min(Y, Y + Height), std::max(X, X + Width), std::max(Y, Y + Height)};
  FillSolidRect(DC, r, Color);
}

// Paints the part of a gradient that falls into PaintR. GradientR lies in a space shifted by
// Origin, so PaintR is moved into that space, cut against the gradient, and each piece is moved
// back before drawing. This lets a child window continue the gradient of a larger area.
void GradientFillEx(HDC DC, const RECT& PaintR, const RECT& GradientR, POINT Origin, TColor StartColor, TColor EndColor,
                    int Steps, bool Vertical) {
  const COLORREF s = HueDrawRGB(StartColor), e = HueDrawRGB(EndColor);
  RECT target = PaintR;
  OffsetRect(&target, Origin.x, Origin.y);
  // Equal colours need no bands: one fill covers the common part, and Steps is not used.
  if (s == e) {
    RECT part;
    if (!IntersectRect(&part, &target, &GradientR)) return;
    OffsetRect(&part, -Origin.x, -Origin.y);
    HBRUSH b = CreateSolidBrush(s);
    FillRect(DC, &part, b);
    DeleteObject(b);
    return;
  }
  const int a = Vertical ? GradientR.top : GradientR.left;
  const int len = Vertical ? GradientR.bottom - GradientR.top : GradientR.right - GradientR.left;
  for (int i = 0; i < Steps; ++i) {
    RECT band = GradientR;
    if (Vertical) {
      // Each band starts where the last one ended, so rounding leaves no gaps. A length of 100 in
      // 3 steps gives edges at 0, 33, 67 and 100.
      band.top = a + MulDiv(i, len, Steps);
      band.bottom = a + MulDiv(i + 1, len, Steps);
    } else {
      band.left = a + MulDiv(i, len, Steps);
      band.right = a + MulDiv(i + 1, len, Steps);
    }
    RECT part;
    // Skips bands outside the painted part, and also the empty bands that arise when Steps exceeds
    // the length.
    if (!IntersectRect(&part, &band, &target)) continue;
    OffsetRect(&part, -Origin.x, -Origin.y);
    // Dividing by Steps - 1 makes the last band reach the end colour exactly: 0 to 255 in 4 steps
    // gives 0, 85, 170 and 255.
    auto ch = [&](int from, int to) { return static_cast<BYTE>((from + MulDiv(i, to - from, Steps - 1)) & 0xFF); };
    HBRUSH b = CreateSolidBrush(
        RGB(ch(GetRValue(s), GetRValue(e)), ch(GetGValue(s), GetGValue(e)), ch(GetBValue(s), GetBValue(e))));
    HGDIOBJ old = SelectObject(DC, b);
    PatBlt(DC, part.left, part.top, part.right - part.left, part.bottom - part.top, PATCOPY);
    // The brush must leave the DC before it can be deleted.
    SelectObject(DC, old);
    DeleteObject(b);
  }
}

void GradientFill(HDC DC, const RECT& R, TColor StartColor, TColor EndColor, int Steps, bool Vertical) {
  GradientFillEx(DC, R, R, POINT{0, 0}, StartColor, EndColor, Steps, Vertical);
}

// The top and left lines stop one pixel short, and the right and bottom lines run the full length.
// The top right and bottom left corners thus take BottomRightColor: with X 0 and Width 5 the top
// line covers columns 0 to 3 and the right line owns column 4.
void Draw3dRectSides(HDC DC, int X, int Y, int Width, int Height, TColor TopLeftColor, TColor BottomRightColor,
                     THueBorderSides Sides) {
  if (Sides.Contains(ebsTop)) FillSolidRectXY(DC, X, Y, Width - 1, 1, TopLeftColor);
  if (Sides.Contains(ebsLeft)) FillSolidRectXY(DC, X, Y, 1, Height - 1, TopLeftColor);
  if (Sides.Contains(ebsRight)) FillSolidRectXY(DC, X + Width, Y, -1, Height, BottomRightColor);
  if (Sides.Contains(ebsBottom)) FillSolidRectXY(DC, X, Y + Height, Width, -1, BottomRightColor);
}

void Draw3dRect(HDC DC, int X, int Y, int Width, int Height, TColor TopLeftColor, TColor BottomRightColor) {
  Draw3dRectSides(DC, X, Y, Width, Height, TopLeftColor, BottomRightColor, HueAllBorderSides);
}

// Takes system colour indexes, not colours, for two nested one-pixel rings; the inner ring is
// inset by one on each side and so is 2 smaller both ways.
void DrawSysColorFrame(HDC DC, const RECT& R, int OuterTL, int OuterBR, int InnerTL, int InnerBR) {
  auto sys = [](int i) { return static_cast<TColor>(GetSysColor(i)); };
  Draw3dRect(DC, R.left, R.top, R.right - R.left, R.bottom - R.top, sys(OuterTL), sys(OuterBR));
  Draw3dRect(DC, R.left + 1, R.top + 1, R.right - R.left - 2, R.bottom - R.top - 2, sys(InnerTL), sys(InnerBR));
}

// Pushed wins over Raised. With neither set, only the outer ring shows, since the inner one has
// the face colour.
void DrawButtonFrameSys(HDC DC, const RECT& R, bool Raised, bool Pushed) {
  if (Pushed) DrawSysColorFrame(DC, R, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNFACE);
  else if (Raised) DrawSysColorFrame(DC, R, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNSHADOW);
  else DrawSysColorFrame(DC, R, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNFACE);
}

// The raised look swaps the two light colours against DrawButtonFrameSys: face outside, highlight
// inside. The flat look equals that function's plain case.
void DrawScrollThumbFrame(HDC DC, const RECT& R, bool ThreeD) {
  if (ThreeD) DrawSysColorFrame(DC, R, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  else DrawSysColorFrame(DC, R, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNFACE);
}

namespace {

struct HueButtonShades {
  TColor highlight, darkShadow, face, shadow;
};

// Derives the four shades from one face colour by changing only its lightness, held in bits 8 to
// 15. A lightness of 120 gives 160 for the highlight, 80 for the shadow and 60 for the dark
// shadow. The plain button face uses the system's own shades.
HueButtonShades HueButtonShadesOf(TColor Color) {
  if (Color == clBtnFace) return {clBtnHighlight, cl3DDkShadow, clBtnFace, clBtnShadow};
  const TColor hls = RGBToHLS(Color);
  const int l = (hls >> 8) & 0xFF;
  // With lightness 0 every fraction is 0 too and the frame would vanish, so system shades stand
  // in.
  if (l == 0) return {clBtnHighlight, cl3DDkShadow, Color, clBtnShadow};
  // Replaces just the lightness byte and caps it at 239: 200 would become 266 and is held at 239.
  auto withL = [&](int nl) { return HLSToRGB((hls & ~0xFF00) | (std::min(239, nl) << 8)); };
  return {withL(l + l / 3), withL(l - l / 2), Color, withL(l - l / 3)};
}

// Picks the outer pair (o1, o2) and inner pair (i1, i2), top left colour first. Pushing a button
// swaps light and dark. colorsRule gives a pushed button the deep shading even without Normal3D;
// OneLine leaves out the inner ring.
void HueDrawButtonRings(HDC DC, const RECT& R, bool Normal3D, bool Pushed, bool OneLine, const HueButtonShades& c,
                        bool colorsRule, THueBorderSides Sides) {
  TColor o1, o2, i1, i2;
  if (Pushed && (Normal3D || colorsRule)) {
    o1 = c.darkShadow, o2 = c.highlight, i1 = c.shadow, i2 = c.face;
  } else if (Pushed) {
    o1 = c.shadow, o2 = c.highlight, i1 = c.face, i2 = c.face;
  } else if (Normal3D) {
    o1 = c.highlight, o2 = c.darkShadow, i1 = c.face, i2 = c.shadow;
  } else {
    o1 = c.highlight, o2 = c.shadow, i1 = c.face, i2 = c.face;
  }
  const int w = R.right - R.left, h = R.bottom - R.top;
  Draw3dRectSides(DC, R.left, R.top, w, h, o1, o2, Sides);
  if (!OneLine) Draw3dRectSides(DC, R.left + 1, R.top + 1, w - 2, h - 2, i1, i2, Sides);
}

}  // namespace

void DrawButtonFrameSides(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor Color, bool OneLine,
                          THueBorderSides Sides) {
  HueDrawButtonRings(DC, R, Normal3D, Pushed, OneLine, HueButtonShadesOf(Color), false, Sides);
}

void DrawButtonFrame(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor Color, bool OneLine) {
  DrawButtonFrameSides(DC, R, Normal3D, Pushed, Color, OneLine, HueAllBorderSides);
}

// The unnamed colour is ignored, since the four shades come from the caller; passing true for
// colorsRule is the other difference from DrawButtonFrame.
void DrawButtonFrameColors(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor, bool OneLine, TColor Highlight,
                           TColor DarkShadow, TColor Face, TColor Shadow) {
  HueDrawButtonRings(DC, R, Normal3D, Pushed, OneLine, {Highlight, DarkShadow, Face, Shadow}, true, HueAllBorderSides);
}

// Draws the requested sides as one-pixel lines and returns in Inner what is left, shrunk only on
// the sides drawn. Inner must not be the same variable as R, because R is still read after Inner
// has changed. The right and bottom lines come last and so own the corners they share with the top
// and left.
void DrawFrameSides(HDC DC, const RECT& R, TColor TopLeftColor, TColor BottomRightColor, THueBorderSides Sides,
                    RECT& Inner) {
  Inner = R;
  HPEN tl = CreatePen(PS_SOLID, 1, HueDrawRGB(TopLeftColor));
  HPEN br = CreatePen(PS_SOLID, 1, HueDrawRGB(BottomRightColor));
  HGDIOBJ old = SelectObject(DC, tl);
  POINT oldPos;
  // MoveToEx below changes the DC's pen position, so the caller's is kept and set again at the
  // end.
  GetCurrentPositionEx(DC, &oldPos);
  if (Sides.Contains(ebsLeft)) {
    MoveToEx(DC, R.left, R.top, nullptr);
    LineTo(DC, R.left, R.bottom);
    ++Inner.left;
  }
  if (Sides.Contains(ebsTop)) {
    MoveToEx(DC, R.left, R.top, nullptr);
    LineTo(DC, R.right, R.top);
    ++Inner.top;
  }
  SelectObject(DC, br);
  if (Sides.Contains(ebsRight)) {
    MoveToEx(DC, R.right - 1, R.top, nullptr);
    // LineTo leaves out its end point, so going to R.bottom colours the last row, R.bottom - 1.
    LineTo(DC, R.right - 1, R.bottom);
    --Inner.right;
  }
  if (Sides.Contains(ebsBottom)) {
    MoveToEx(DC, R.left, R.bottom - 1, nullptr);
    LineTo(DC, R.right, R.bottom - 1);
    --Inner.bottom;
  }
  MoveToEx(DC, oldPos.x, oldPos.y, nullptr);
  SelectObject(DC, old);
  DeleteObject(tl);
  DeleteObject(br);
}

// Both rings are first cleared to BkColor, then the shadow and highlight ring goes over the outer
// one. Without DrawInner the second ring keeps the background colour; old frame pixels never show
// through.
void DrawFlatFrameSides(HDC DC, const RECT& R, TColor BkColor, bool DrawInner, THueBorderSides Sides) {
  RECT ring2 = HueDrawTwoRings(DC, R, BkColor, Sides), dummy;
  DrawFrameSides(DC, R, clBtnShadow, clBtnHighlight, Sides, dummy);
  if (DrawInner) DrawFrameSides(DC, ring2, clBtnText, cl3DLight, Sides, dummy);
}

void DrawFlatFrame(HDC DC, const RECT& R, TColor BkColor, bool DrawInner) {
  DrawFlatFrameSides(DC, R, BkColor, DrawInner, HueAllBorderSides);
}

// The two unnamed flags have no effect, and LineColor counts only for fbtColorLineBorder. Some
// types let DrawEdge draw first and then recolour parts of that edge; the others are built from
// rings alone.
void DrawFlatBorder(HDC DC, const RECT& Rect, TColor LineColor, TColor BkColor, bool, bool, THueBorderSides Sides,
                    THueFlatBorderType BorderType) {
  if (BorderType == fbtFlat) {
    DrawFlatFrameSides(DC, Rect, BkColor, false, Sides);
    return;
  }
  // These are system brushes owned by Windows, so they are not deleted here.
  HBRUSH F = GetSysColorBrush(COLOR_BTNFACE), W = GetSysColorBrush(COLOR_WINDOW), S = GetSysColorBrush(COLOR_BTNSHADOW);
  const bool left = Sides.Contains(ebsLeft), top = Sides.Contains(ebsTop), right = Sides.Contains(ebsRight),
             bottom = Sides.Contains(ebsBottom);
  RECT r = Rect, dummy;
  // Indexed directly by the value of BorderType, so the order must follow THueFlatBorderType;
  // changing the enum means changing this table.
  static const UINT edges[] = {0,           EDGE_SUNKEN,     BDR_SUNKENINNER, BDR_SUNKENOUTER,
                               EDGE_RAISED, BDR_RAISEDINNER, BDR_RAISEDOUTER, EDGE_BUMP,
                               EDGE_BUMP,   EDGE_ETCHED,     EDGE_BUMP};
  if (BorderType >= fbtSunken && BorderType <= fbtFramed)
    DrawEdge(DC, &r, edges[BorderType], BF_ADJUST | HueDrawEdgeSides(Sides));
  // Read after DrawEdge, whose BF_ADJUST has shrunk r to the inside of the edge. A sunken edge on
  // 0, 0, 20, 20 leaves 2, 2, 18, 18, so L - 1 lies on the edge and L just within it. Types that
  // skip DrawEdge still have the full rectangle.
  const LONG L = r.left, T = r.top, R = r.right, B = r.bottom;
  // One-pixel lines just inside the adjusted rectangle, which leave the edge itself alone.
  auto faceFills = [&] {
    if (left) HueDrawFill(DC, L, T, L + 1, B, F);
    if (top) HueDrawFill(DC, L, T, R, T + 1, F);
    if (right) HueDrawFill(DC, R - 1, T, R, B, F);
    if (bottom) HueDrawFill(DC, L, B - 1, R, B, F);
  };
  auto bumpFills = [&] {
    if (left) HueDrawFill(DC, L - 1, T - 1, L, B, S);
    if (top) HueDrawFill(DC, L, T - 1, R, T, S);
    if (right) HueDrawFill(DC, R + 2, T - 2, R + 1, B + 2, S);  // left > right, as the look always had
    if (bottom) HueDrawFill(DC, L - 2, B + 1, R + 2, B + 2, S);
  };
  switch (BorderType) {
    case fbtSunkenInner:
      faceFills();
      // Column R and row B are the first pixels outside the adjusted rectangle, so these fills
      // cover the right and bottom of the edge just drawn.
      if (right) HueDrawFill(DC, R, T - 1, R + 1, B + 1, F);
      if (bottom) HueDrawFill(DC, L - 1, B, R + 1, B + 1, F);
      break;
    case fbtSunkenOuter:
      // Left and top stop one pixel short, leaving the shared corners to the right and bottom
      // lines.
      if (left) HueDrawFill(DC, L, T, L + 1, B - 1, F);
      if (top) HueDrawFill(DC, L, T, R - 1, T + 1, F);
      if (right) HueDrawFill(DC, R - 1, T, R, B, F);
      if (bottom) HueDrawFill(DC, L, B - 1, R, B, F);
      if (right) HueDrawFill(DC, R, T - 1, R + 1, B + 1, W);
      if (bottom) HueDrawFill(DC, L - 1, B, R + 1, B + 1, W);
      break;
    case fbtRaised:
      // DrawEdge has already run for this type; the rings lie inside what it drew.
      HueDrawTwoRings(DC, r, BkColor, Sides);
      DrawFrameSides(DC, r, clBtnShadow, clBtnHighlight, Sides, dummy);
      break;
    case fbtRaisedInner: faceFills(); break;
    case fbtRaisedOuter:
      faceFills();
      if (right) HueDrawFill(DC, R, T - 1, R + 1, B + 1, S);
      if (bottom) HueDrawFill(DC, L - 1, B, R + 1, B + 1, S);
      break;
    case fbtBump: bumpFills(); break;
    case fbtBigBump:
      bumpFills();
      if (left) HueDrawFill(DC, L - 2, T - 2, L - 1, B + 1, W);
      if (top) HueDrawFill(DC, L - 2, T - 2, R + 1, T - 1, W);
      if (right) HueDrawFill(DC, R + 1, T - 2, R, B + 1, W);  // left > right, as written
      if (bottom) HueDrawFill(DC, L - 2, B, R + 1, B + 1, W);
      break;
    case fbtEtched:
      // Only the top line is recoloured. It starts one pixel further left when a left side exists,
      // to cover the corner.
      if (left && top) HueDrawFill(DC, L - 1, T - 1, R, T, F);
      else if (top) HueDrawFill(DC, L, T - 1, R, T, F);
      break;
    case fbtFramed:
      if (left) HueDrawFill(DC, L - 1, T, L, B, F);
      if (top) HueDrawFill(DC, L - 2, T - 1, R + 1, T, F);
      if (right) HueDrawFill(DC, R + 1, T - 2, R + 2, B + 2, S);
      if (bottom) HueDrawFill(DC, L - 2, B + 1, R + 2, B + 2, S);
      break;
    case fbtLine:
      HueDrawTwoRings(DC, r, BkColor, Sides);
      // The set intersection leaves the bottom line at most, and none when Sides lacks it; the
      // other sides stay in the background colour.
      DrawFrameSides(DC, r, clWindowFrame, clWindowFrame, Sides * THueBorderSides{ebsBottom}, dummy);
      break;
    case fbtLineBorder:
      HueDrawTwoRings(DC, r, BkColor, Sides);
      DrawFrameSides(DC, r, clWindowFrame, clWindowFrame, Sides, dummy);
      break;
    case fbtNone: HueDrawTwoRings(DC, r, BkColor, Sides); break;
    case fbtColorLineBorder: {
      RECT inner;
      // The coloured line is the outer ring and the background ring is nested in it through inner.
      DrawFrameSides(DC, r, LineColor, LineColor, Sides, inner);
      DrawFrameSides(DC, inner, BkColor, BkColor, Sides, dummy);
      break;
    }
    default: break;
  }
}

// Centres the arrow in R and draws nothing if R is too small: left and right need 3 by 6, up and
// down 6 by 3. The canvas pen colour is put back at the end.
void DrawArrow(TCanvas* Canvas, int Direction, const RECT& R, TColor Color, bool Enabled) {
  const bool horizontal = Direction == 0 || Direction == 2;
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (horizontal ? (w < 3 || h < 6) : (w < 6 || h < 3)) return;
  const int bw = horizontal ? 4 : 7, bh = horizontal ? 7 : 4;
  // For an up arrow in a width of 16, x is R.left + 8 - 3, or 5 pixels in. The lower bound of 0
  // matters in tight cases: width 3 with a left arrow would give 1 - 2 = -1.
  int x = R.left + std::max(0, w / 2 - bw / 2), y = R.top + std::max(0, h / 2 - bh / 2);
  const TColor oldColor = Canvas->Pen()->Color();
  if (Enabled) {
    Canvas->Pen()->SetColor(Color);
    HueDrawArrowShape(Canvas, Direction, x, y);
  } else {
    // A disabled arrow looks engraved: a highlight copy one pixel right and down, then the shadow
    // copy over it at the normal place. The order matters because the two overlap.
    ++x, ++y;
    Canvas->Pen()->SetColor(clBtnHighlight);
    HueDrawArrowShape(Canvas, Direction, x, y);
    Canvas->Pen()->SetColor(clBtnShadow);
    HueDrawArrowShape(Canvas, Direction, x - 1, y - 1);
  }
  Canvas->Pen()->SetColor(oldColor);
}

// Copies SrcR of the bitmap to X, Y at its own size, leaving the destination visible where the
// picture has TransparentColor. It combines a one-bit mask, the picture and a copy of the
// destination off screen, so the target changes in a single blit. An empty source or null bitmap
// does nothing.
void DrawTransparentBitmap(HDC DC, HBITMAP Bitmap, int X, int Y, const RECT& SrcR, TColor TransparentColor) {
  const int w = SrcR.right - SrcR.left, h = SrcR.bottom - SrcR.top;
  if (w <= 0 || h <= 0 || !Bitmap) return;
  HDC src = CreateCompatibleDC(DC);
  HGDIOBJ oldSrc = SelectObject(src, Bitmap);
  SetMapMode(src, GetMapMode(DC));
  // A copy of the picture, so the bitmap itself is never written.
  HDC pic = CreateCompatibleDC(DC);
  HBITMAP picBm = CreateCompatibleBitmap(DC, w, h);
  HGDIOBJ oldPic = SelectObject(pic, picBm);
  BitBlt(pic, 0, 0, w, h, src, SrcR.left, SrcR.top, SRCCOPY);
  // Mask: set where the picture has the transparent colour.
  HDC mask = CreateCompatibleDC(DC);
  HBITMAP maskBm = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(mask, maskBm);
  // When a colour bitmap is copied to a one-bit one, pixels equal to the source DC's background
  // colour become 1 and all others 0. That makes the mask, so the colour must be set before the
  // copy.
  COLORREF oldBk = SetBkColor(pic, HueDrawRGB(TransparentColor));
  BitBlt(mask, 0, 0, w, h, pic, 0, 0, SRCCOPY);
  SetBkColor(pic, oldBk);
  // Work: the destination kept where the mask is set, the picture elsewhere.
  HDC work = CreateCompatibleDC(DC);
  HBITMAP workBm = CreateCompatibleBitmap(DC, w, h);
  HGDIOBJ oldWork = SelectObject(work, workBm);
  BitBlt(work, 0, 0, w, h, DC, X, Y, SRCCOPY);
  // Going from one bit to colour, 1 takes the background colour and 0 the text colour. White and
  // black therefore make the AND keep the destination under set bits and blacken the rest.
  SetBkColor(work, RGB(255, 255, 255));
  SetTextColor(work, RGB(0, 0, 0));
  BitBlt(work, 0, 0, w, h, mask, 0, 0, SRCAND);
  // The expansion uses the colours of the DC being drawn to, so pic needs the same pair as work.
  SetBkColor(pic, RGB(255, 255, 255));
  SetTextColor(pic, RGB(0, 0, 0));
  BitBlt(pic, 0, 0, w, h, mask, 0, 0, 0x00220326);  // D and not S: clears the transparent pixels
  // At each pixel one of the two sides is now black, so OR merges them without mixing colours.
  BitBlt(work, 0, 0, w, h, pic, 0, 0, SRCPAINT);
  BitBlt(DC, X, Y, w, h, work, 0, 0, SRCCOPY);
  // Each bitmap is swapped out of its DC before it is deleted; Bitmap itself is only deselected,
  // as it belongs to the caller.
  SelectObject(work, oldWork);
  DeleteObject(workBm);
  DeleteDC(work);
  SelectObject(mask, oldMask);
  DeleteObject(maskBm);
  DeleteDC(mask);
  SelectObject(pic, oldPic);
  DeleteObject(picBm);
  DeleteDC(pic);
  SelectObject(src, oldSrc);
  DeleteDC(src);
}

// Blends the source over the destination through two off-screen bitmaps of DestR's size,
// stretching the source when the sizes differ. The weight is Alpha for every pixel, or each source
// pixel's top byte when ConstantAlpha is false.
void AlphaCopyRect(TCanvas* DestCanvas, const RECT& DestR, TCanvas* SrcCanvas, const RECT& SrcR, BYTE Alpha,
                   bool ConstantAlpha) {
  const int w = DestR.right - DestR.left, h = DestR.bottom - DestR.top;
  const int sw = SrcR.right - SrcR.left, sh = SrcR.bottom - SrcR.top;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  HueDrawDib src(w, h), dst(w, h);
  if (!src.bits || !dst.bits) return;
  if (sw == w && sh == h) BitBlt(src.dc, 0, 0, w, h, SrcCanvas->Handle(), SrcR.left, SrcR.top, SRCCOPY);
  else StretchBlt(src.dc, 0, 0, w, h, SrcCanvas->Handle(), SrcR.left, SrcR.top, sw, sh, SRCCOPY);
  BitBlt(dst.dc, 0, 0, w, h, DestCanvas->Handle(), DestR.left, DestR.top, SRCCOPY);
  // GDI may still hold the blits in its batch, so they are forced out before the memory is read
  // directly.
  GdiFlush();
  for (int i = 0; i < w * h; ++i) {
    const DWORD s = src.bits[i], d = dst.bits[i];
    const DWORD a = ConstantAlpha ? Alpha : (s >> 24);
    DWORD out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      // Weights add up to 256: alpha 128 with source 200 and destination 100 gives 150. The source
      // is multiplied by its alpha here, so its colours must not be premultiplied.
      const DWORD c = (((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (256 - a)) / 256;
      out |= (c & 0xFF) << shift;
    }
    dst.bits[i] = out;
  }
  BitBlt(DestCanvas->Handle(), DestR.left, DestR.top, w, h, dst.dc, 0, 0, SRCCOPY);
}

// Tints the rectangle in place, reading and writing one pixel at a time; the cost grows with the
// area, so it suits small ones. An empty rectangle does nothing.
void BlendRectColor(TCanvas* Canvas, const RECT& R, TColor Color, BYTE Alpha) {
  const COLORREF c = HueDrawRGB(Color);
  HDC dc = Canvas->Handle();
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      // Alpha 64 with pixel 200 and colour 100 gives (192 * 200 + 64 * 100) / 256 = 175.
      auto mix = [&](int pc, int cc) { return static_cast<BYTE>(((256 - Alpha) * pc + Alpha * cc) / 256); };
      SetPixelV(dc, x, y,
                RGB(mix(GetRValue(p), GetRValue(c)), mix(GetGValue(p), GetGValue(c)), mix(GetBValue(p), GetBValue(c))));
    }
}

void DrawTypedText(TCanvas* Canvas, const RECT& R, const std::u16string& Text, UINT Flags, THueTextDrawType DrawType) {
  std::vector<WCHAR> buf(Text.begin(), Text.end());
  // Text drawing may add up to four characters when told to modify the string, so it gets a
  // writable copy with spare zeros; the length passed on counts only the text.
  buf.resize(Text.size() + 5, 0);
  HDC dc = Canvas->Handle();
  const TColor fontColor = Canvas->Font()->Color();
  // Draws the whole text shifted by (dx, dy) in one colour, on its own copy of R.
  auto once = [&](int dx, int dy, TColor c) {
    RECT r = R;
    OffsetRect(&r, dx, dy);
    Canvas->Font()->SetColor(c);
    dc = Canvas->Handle();  // the canvas selects its changed font
    SetTextColor(dc, HueDrawRGB(c));
    DrawTextWide(dc, buf.data(), static_cast<int>(Text.size()), r, Flags);
  };
  if (DrawType == tdtShadowed) once(2, 2, clBtnShadow);
  if (DrawType == tdtRaised) once(-1, -1, clBtnHighlight);
  // Comes last so that the text lies over its shadow or highlight, and also gives the font its
  // original colour back.
  once(0, 0, fontColor);
}

// Draws every second pixel with the canvas pen, end excluded. Unless X1 equals X2 the line is
// horizontal at Y1 and Y2 is not used.
void DrawDottedLine(TCanvas* Canvas, int X1, int Y1, int X2, int Y2) {
  // Dots fall only where x + y is even, so separate lines share one pattern: from (3, 0) to the
  // right the dots are at 4, 6 and so on.
  const int skew = (X1 + Y1) % 2 != 0 ? 1 : 0;
  if (X1 == X2) {
    for (int y = Y1 + skew; y < Y2; y += 2) HueDrawStroke(Canvas, X1, y, X1, y + 1);
  } else {
    for (int x = X1 + skew; x < X2; x += 2) HueDrawStroke(Canvas, x, Y1, x + 1, Y1);
  }
}

// The lines meet without doubled or clashing dots thanks to the shared parity. The right line runs
// to R.bottom and alone covers the bottom right corner.
void DrawDottedFrame(TCanvas* Canvas, const RECT& R) {
  DrawDottedLine(Canvas, R.left, R.top, R.left, R.bottom - 1);
  DrawDottedLine(Canvas, R.left, R.top, R.right - 1, R.top);
  DrawDottedLine(Canvas, R.right - 1, R.top, R.right - 1, R.bottom);
  DrawDottedLine(Canvas, R.left, R.bottom - 1, R.right - 1, R.bottom - 1);
}

// Draws the frames of the two end buttons and of the thumb, but no arrows or track. While
// Tracking, only the thumb is drawn, at the position being dragged to.
void DrawFlatScrollBar(HWND Window, HDC DC, const RECT& R, bool Vertical, bool IsScrollBarControl, bool Tracking,
                       bool ThreeD) {
  const int len = Vertical ? R.bottom - R.top : R.right - R.left;
  int e = GetSystemMetrics(SM_CXHSCROLL);
  // On a short bar the buttons share the length: 20 pixels with 17-pixel buttons gives 10 each and
  // no track.
  if (len < 2 * e) e = len / 2;
  // The part of the bar from Offset to Offset + Size along it.
  auto along = [&](int offset, int size) {
    RECT part = R;
    if (Vertical) {
      part.top = R.top + offset;
      part.bottom = part.top + size;
    } else {
      part.left = R.left + offset;
      part.right = part.left + size;
    }
    return part;
  };
  if (!Tracking) {
    DrawScrollThumbFrame(DC, along(0, e), ThreeD);
    DrawScrollThumbFrame(DC, along(len - e, e), ThreeD);
  }
  if (IsScrollBarControl && !IsWindowEnabled(Window)) return;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(Window, IsScrollBarControl ? SB_CTL : (Vertical ? SB_VERT : SB_HORZ), &si)) return;
  // Both limits are included, so 0 to 99 is a range of 100.
  const int range = si.nMax - si.nMin + 1;
  if (si.nPage == 0 || si.nMax <= si.nMin) return;
  const int page = static_cast<int>(si.nPage);
  const int track = len - 2 * e;
  // The thumb has the same share of the track as the page has of the range: page 10 of 100 on a
  // track of 200 gives 20. The minimum keeps it large enough to grab.
  int thumb = std::max(MulDiv(page, track, range), OSIsWin98OrLater ? GetSystemMetrics(SM_CXHSCROLL) / 2 : 8);
  // When the track has no room for the thumb, a window's own bar shows none, while a scroll bar
  // control fills the track.
  if (thumb >= track) {
    if (!IsScrollBarControl) return;
    thumb = track;
  }
  int offset;
  if (page >= range) {
    offset = 0;
    --thumb;
  } else {
    // The highest position is range - page, which must put the thumb at the end. With page 10,
    // range 100, track 200 and thumb 20, position 45 gives 90 and position 90 gives 180, the last
    // offset that fits.
    offset = MulDiv((Tracking ? si.nTrackPos : si.nPos) - si.nMin, track - thumb, range - page);
  }
  DrawScrollThumbFrame(DC, along(e + offset, thumb), ThreeD);
}

// Finds the window's own bars from its style bits and draws them inside the border. Which 1 limits
// drawing to the horizontal bar and 2 to the vertical one; Tracking uses bit 1 for horizontal and
// bit 2 for vertical.
void DrawFlatScrollBars(HWND Window, HDC DC, const RECT& R, DWORD Style, DWORD ExStyle, int Which, int Tracking,
                        bool ThreeD) {
  const int border = (Style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER)
      : (ExStyle & WS_EX_CLIENTEDGE)     ? GetSystemMetrics(SM_CXEDGE)
                                         : 0;
  RECT inner = R;
  InflateRect(&inner, -border, -border);
  const int barH = GetSystemMetrics(SM_CYHSCROLL), barW = GetSystemMetrics(SM_CXVSCROLL);
  const bool hasH = (Style & WS_HSCROLL) != 0, hasV = (Style & WS_VSCROLL) != 0;
  const bool roomForBoth = inner.right - inner.left > barW && inner.bottom - inner.top > barH;
  // The square where both bars meet belongs to neither, so it is filled here.
  if (hasH && hasV && roomForBoth) {
    RECT corner{inner.right - barW, inner.bottom - barH, inner.right, inner.bottom};
    FillRect(DC, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  if (hasH && Which != 2) {
    // Shortened by the other bar's thickness whenever that bar exists, even if Which keeps it from
    // being drawn.
    RECT bar{inner.left, inner.bottom - barH, inner.right - (hasV ? barW : 0), inner.bottom};
    DrawFlatScrollBar(Window, DC, bar, false, false, (Tracking & 1) != 0, ThreeD);
  }
  if (hasV && Which != 1) {
    RECT bar{inner.right - barW, inner.top, inner.right, inner.bottom - (hasH ? barH : 0)};
    DrawFlatScrollBar(Window, DC, bar, true, false, (Tracking & 2) != 0, ThreeD);
  }
}

// Names the border part under P for resizing a window. A point must first lie in a border band;
// the corner size then decides between side and corner. With R from 0 to 100, border 4 and corner
// 10, (2, 50) gives HTLEFT, (2, 5) and (5, 2) give HTTOPLEFT, and (8, 8) gives HTCLIENT.
int GetResizeHitTest(const RECT& R, POINT P, int CornerSize, int BorderWidth) {
  if (!PtInRect(&R, P)) return HTNOWHERE;
  const int x = P.x, y = P.y;
  auto byY = [&](int side, int topCode, int bottomCode) {
    if (y <= R.top + CornerSize) return topCode;
    if (y >= R.bottom - CornerSize - 1) return bottomCode;
    return side;
  };
  auto byX = [&](int side, int leftCode, int rightCode) {
    if (x <= R.left + CornerSize) return leftCode;
    if (x >= R.right - CornerSize - 1) return rightCode;
    return side;
  };
  // The order settles points that lie in two bands; the corner tests in byY and byX give both
  // bands the same corner code.
  if (x >= R.left && x <= R.left + BorderWidth - 1) return byY(HTLEFT, HTTOPLEFT, HTBOTTOMLEFT);
  if (y >= R.top && y <= R.top + BorderWidth - 1) return byX(HTTOP, HTTOPLEFT, HTTOPRIGHT);
  if (y >= R.bottom - BorderWidth - 1 && y <= R.bottom - 1) return byX(HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT);
  if (x >= R.right - BorderWidth - 1 && x <= R.right - 1) return byY(HTRIGHT, HTTOPRIGHT, HTBOTTOMRIGHT);
  return HTCLIENT;
}

// Turns the keyboard settings into milliseconds: speed 31 gives 1000 / 32 = 31 and speed 0 gives
// 1000; delay 0 to 3 gives 250 to 1000. Other actions return the raw value. If the system call
// fails, v stays 0.
int GetKeyboardTiming(UINT Action) {
  UINT v = 0;
  SystemParametersInfo(Action, 0, &v, 0);
  if (Action == SPI_GETKEYBOARDSPEED) return 1000 / (static_cast<int>(v) + 1);
  if (Action == SPI_GETKEYBOARDDELAY) return static_cast<int>(v) * 250 + 250;
  return static_cast<int>(v);
}

// Bit 29 of a key message's data says that Alt is held; the other shift states are not carried
// there.
LPARAM ShiftStateToKeyData(TShiftState Shift) { return Shift.Contains(ssAlt) ? 0x20000000 : 0; }

// Takes the text before the first bar: "Open|Opens a file" gives "Open". Without a bar the whole
// hint is returned, and a leading bar gives an empty string.
std::u16string GetWideShortHint(const std::u16string& Hint) {
  const auto bar = Hint.find(u'|');
  return bar == std::u16string::npos ? Hint : Hint.substr(0, bar);
}
