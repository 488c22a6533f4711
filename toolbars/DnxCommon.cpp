// Drawing the ten frame styles on chosen sides, and making rotated fonts.
#include "toolbars/DnxCommon.h"

#include "platform/core/CodePages.h"

namespace {

// Paints window edges as one-pixel pen lines and works out the rectangle left inside them.
// ColorsOf turns a style into colours and a ring count, and DrawFrameStyle acts on that count:
// nothing, one or two nested DrawSides calls, or the etched path. Each drawing routine sets Inner
// from Rect before it moves any side in, so Inner is valid even when no side is drawn.
// CreateRotatedFont stands apart and shares no state with the drawing.
struct FrameColors {
  TColor outerTL, outerBR, innerTL, innerBR;
  int rings;  // 1, 2, or 0 for the etched looks
};

FrameColors ColorsOf(TFrameStyle Style) {
  switch (Style) {
    case fsFlat: return {clWindowFrame, clWindowFrame, 0, 0, 1};
    case fsGroove: return {clBtnShadow, clBtnHighlight, 0, 0, 0};
    case fsBump: return {clBtnHighlight, clBtnShadow, 0, 0, 0};
    case fsLowered: return {clBtnShadow, clBtnHighlight, clBtnText, cl3DLight, 2};
    case fsButtonDown: return {clBtnText, clBtnText, clBtnShadow, clBtnShadow, 2};
    case fsRaised: return {cl3DLight, clBtnText, clBtnHighlight, clBtnShadow, 2};
    case fsButtonUp: return {clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow, 2};
    case fsStatus: return {clBtnShadow, clBtnHighlight, 0, 0, 1};
    case fsPopup: return {clBtnHighlight, clBtnShadow, 0, 0, 1};
    case fsNone: break;
  }
  // The -1 keeps "draw nothing" apart from the 0 of the etched styles; values outside the enum
  // land here too.
  return {0, 0, 0, 0, -1};
}

void Line(TCanvas* c, int x1, int y1, int x2, int y2) {
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

}  // namespace

// LineTo leaves out its end point, so for Rect 0,0,10,10 the right line covers x = 9, y = 0 to 9.
// Right and bottom are drawn last and take the shared corners (9,0) and (0,9). Rect and Inner must
// be different objects, because Inner changes while Rect is still being read.
void DrawSides(TCanvas* Canvas, const RECT& Rect, TColor TopLeftColor, RECT& Inner, TSides Sides,
               TColor BottomRightColor) {
  Inner = Rect;
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(TopLeftColor);
  if (Sides.Contains(sdLeft)) {
    Line(Canvas, Rect.left, Rect.top, Rect.left, Rect.bottom);
    ++Inner.left;
  }
  if (Sides.Contains(sdTop)) {
    Line(Canvas, Rect.left, Rect.top, Rect.right, Rect.top);
    ++Inner.top;
  }
  Canvas->Pen()->SetColor(BottomRightColor);
  if (Sides.Contains(sdRight)) {
    Line(Canvas, Rect.right - 1, Rect.top, Rect.right - 1, Rect.bottom);
    --Inner.right;
  }
  if (Sides.Contains(sdBottom)) {
    Line(Canvas, Rect.left, Rect.bottom - 1, Rect.right, Rect.bottom - 1);
    --Inner.bottom;
  }
}

void DrawSidesN(TCanvas* Canvas, const RECT& Rect, TColor TopLeftColor, RECT& Inner, TSides Sides, int Count,
                TColor BottomRightColor) {
  Inner = Rect;
  for (int i = 0; i < Count; ++i) {
    // The copy keeps the source rectangle fixed while DrawSides rewrites Inner.
    const RECT r = Inner;
    DrawSides(Canvas, r, TopLeftColor, Inner, Sides, BottomRightColor);
  }
}

void DrawFrameStyle(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, RECT& Inner, TSides Sides) {
  const FrameColors f = ColorsOf(Style);
  Inner = Rect;
  if (f.rings < 0) return;
  if (f.rings >= 1) {
    DrawSides(Canvas, Rect, f.outerTL, Inner, Sides, f.outerBR);
    if (f.rings == 2) {
      const RECT r = Inner;
      DrawSides(Canvas, r, f.innerTL, Inner, Sides, f.innerBR);
    }
    return;
  }
  // Etched: corner pixels first, then a ring of the second colour moved in at left and
  // top, and a ring of the first colour one pixel up and left of it.
  const TColor a = f.outerTL, b = f.outerBR;
  const RECT& r = Rect;
  const bool L = Sides.Contains(sdLeft), T = Sides.Contains(sdTop), R = Sides.Contains(sdRight),
             B = Sides.Contains(sdBottom);
  // For 0,0,10,10 the b ring covers 1 to 9 and the a ring 0 to 8, so neither reaches (9,0) or
  // (0,9). These pixels fill those corners and lengthen lines whose neighbouring side is absent.
  if (R) Canvas->SetPixel(r.right - 1, r.top, b);
  if (T && !R) Canvas->SetPixel(r.right - 1, r.top, a);
  if (B) Canvas->SetPixel(r.left, r.bottom - 1, b);
  if (L && !B) Canvas->SetPixel(r.left, r.bottom - 1, a);
  if (T && !L) Canvas->SetPixel(r.left, r.top + 1, b);
  if (L && !T) Canvas->SetPixel(r.left + 1, r.top, b);
  if (B && !R) Canvas->SetPixel(r.right - 1, r.bottom - 2, a);
  if (R && !B) Canvas->SetPixel(r.right - 2, r.bottom - 1, a);
  RECT ring{r.left + 1, r.top + 1, r.right, r.bottom};
  RECT ignored{};
  DrawSides(Canvas, ring, b, ignored, Sides, b);
  // The a ring must come second: where the rings cross, as at (8,1) and (1,8), its colour has to
  // win.
  OffsetRect(&ring, -1, -1);
  DrawSides(Canvas, ring, a, ignored, Sides, a);
  if (L) Inner.left += 2;
  if (T) Inner.top += 2;
  if (R) Inner.right -= 2;
  if (B) Inner.bottom -= 2;
}

void DrawFrameStyleAll(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, RECT& Inner) {
  DrawFrameStyle(Canvas, Rect, Style, Inner, DkAllSides);
}

// For the fixed styles these widths equal the inset DrawFrameStyle makes on each drawn side, so
// the two must change together.
int FrameStyleWidth(TFrameStyle Style, int BevelWidth) {
  switch (Style) {
    case fsNone: return 0;
    case fsFlat: return 1;
    case fsStatus:
    case fsPopup: return BevelWidth;
    default: return 2;
  }
}

HFONT CreateRotatedFont(TFont* Font, int Angle) {
  LOGFONTW lf{};
  lf.lfHeight = Font->Height();
  lf.lfWidth = 0;
  // GDI counts escapement in tenths of a degree, so 90 becomes 900.
  lf.lfEscapement = Angle * 10;
  lf.lfOrientation = 0;
  const TFontStyles style = Font->Style();
  lf.lfWeight = (style & FontStyle(fsBold)) ? 700 : 400;
  lf.lfItalic = (style & FontStyle(fsItalic)) ? 1 : 0;
  lf.lfUnderline = (style & FontStyle(fsUnderline)) ? 1 : 0;
  lf.lfStrikeOut = (style & FontStyle(fsStrikeOut)) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = Font->Pitch() == fpVariable ? VARIABLE_PITCH
      : Font->Pitch() == fpFixed                    ? FIXED_PITCH
                                                    : DEFAULT_PITCH;
  const std::u16string face = AnsiToWide(Font->Name());
  // Copies at most LF_FACESIZE - 1 units; the zeroed record supplies the terminator, and a longer
  // name is cut.
  for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}
