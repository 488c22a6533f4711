// The drawing routines of the themed controls: solid and banded fills, 3-D and flat
// frames, the fifteen flat border looks, arrows, transparent and blended copies,
// typed text, dotted lines, flat scroll bars, a resize hit test and system timings.
// Stateless: every GDI object a routine selects is put back before it returns.
// The routines own nothing they are given; the thread that runs the windows calls them.
#pragma once

#include <string>

#include "hue/HueVCLUtils.h"
#include "hue/controls/HueColor.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"

enum THueBkGndType {
  bgtTileBitmap,
  bgtStretchBitmap,
  bgtColorFill,
  bgtCenterBitmap,
  bgtHorzGradient,
  bgtVertGradient,
  bgtTopLeftBitmap
};
ENUM_TYPEINFO(THueBkGndType, bgtTileBitmap, bgtStretchBitmap, bgtColorFill, bgtCenterBitmap, bgtHorzGradient,
              bgtVertGradient, bgtTopLeftBitmap)
enum THueBorderSide { ebsLeft, ebsRight, ebsTop, ebsBottom };
using THueBorderSides = TSet<THueBorderSide>;
enum THueFlatBorderType {
  fbtFlat,
  fbtSunken,
  fbtSunkenInner,
  fbtSunkenOuter,
  fbtRaised,
  fbtRaisedInner,
  fbtRaisedOuter,
  fbtBump,
  fbtBigBump,
  fbtEtched,
  fbtFramed,
  fbtLine,
  fbtLineBorder,
  fbtNone,
  fbtColorLineBorder
};
enum THueTextDrawType { tdtNormal, tdtShadowed, tdtRaised };

inline const THueBorderSides HueAllBorderSides{ebsLeft, ebsRight, ebsTop, ebsBottom};

// ---------------------------------------------------------------------------------
// Fills and frames (DC based). Colours may be system colours.

// R filled by an opaque ExtTextOut; the DC's background colour is kept.
void FillSolidRect(HDC DC, const RECT& R, TColor Color);
// (X, Y, X + Width, Y + Height); a negative extent reaches left or up.
void FillSolidRectXY(HDC DC, int X, int Y, int Width, int Height, TColor Color);
// Steps bands from StartColor to EndColor across R (down R when Vertical); one solid
// fill for equal colours, nothing for Steps < 1.
void GradientFill(HDC DC, const RECT& R, TColor StartColor, TColor EndColor, int Steps, bool Vertical);
// The bands laid over GradientR, painted only under PaintR moved by Origin.
void GradientFillEx(HDC DC, const RECT& PaintR, const RECT& GradientR, POINT Origin, TColor StartColor, TColor EndColor,
                    int Steps, bool Vertical);
void Draw3dRect(HDC DC, int X, int Y, int Width, int Height, TColor TopLeftColor, TColor BottomRightColor);
void Draw3dRectSides(HDC DC, int X, int Y, int Width, int Height, TColor TopLeftColor, TColor BottomRightColor,
                     THueBorderSides Sides);
// System colour indices: the outer pair on R, the inner pair on R inset by one.
void DrawSysColorFrame(HDC DC, const RECT& R, int OuterTL, int OuterBR, int InnerTL, int InnerBR);
void DrawButtonFrameSys(HDC DC, const RECT& R, bool Raised, bool Pushed);
void DrawScrollThumbFrame(HDC DC, const RECT& R, bool ThreeD);
void DrawButtonFrame(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor Color, bool OneLine);
void DrawButtonFrameSides(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor Color, bool OneLine,
                          THueBorderSides Sides);
void DrawButtonFrameColors(HDC DC, const RECT& R, bool Normal3D, bool Pushed, TColor Ignored, bool OneLine,
                           TColor Highlight, TColor DarkShadow, TColor Face, TColor Shadow);
// One-pixel pen lines on Sides; Inner is R moved in by one on every side drawn.
void DrawFrameSides(HDC DC, const RECT& R, TColor TopLeftColor, TColor BottomRightColor, THueBorderSides Sides,
                    RECT& Inner);
void DrawFlatFrame(HDC DC, const RECT& R, TColor BkColor, bool DrawInner);
void DrawFlatFrameSides(HDC DC, const RECT& R, TColor BkColor, bool DrawInner, THueBorderSides Sides);
// One of the fifteen border looks on Sides. LineColor is read by fbtColorLineBorder only.
void DrawFlatBorder(HDC DC, const RECT& R, TColor LineColor, TColor BkColor, bool Ignored1, bool Ignored2,
                    THueBorderSides Sides, THueFlatBorderType BorderType);

// ---------------------------------------------------------------------------------
// Glyphs, bitmaps and text

// Direction 0 left, 1 up, 2 right, 3 down; nothing in a box too small for the arrow.
void DrawArrow(TCanvas* Canvas, int Direction, const RECT& R, TColor Color, bool Enabled);
// SrcR of Bitmap to (X, Y), the destination kept wherever the bitmap has TransparentColor.
// The bitmap is left unchanged.
void DrawTransparentBitmap(HDC DC, HBITMAP Bitmap, int X, int Y, const RECT& SrcR, TColor TransparentColor);
// SrcR (stretched when sizes differ) blended over DestR: Alpha when ConstantAlpha,
// else each source pixel's top byte.
void AlphaCopyRect(TCanvas* DestCanvas, const RECT& DestR, TCanvas* SrcCanvas, const RECT& SrcR, BYTE Alpha,
                   bool ConstantAlpha);
void BlendRectColor(TCanvas* Canvas, const RECT& R, TColor Color, BYTE Alpha);
void DrawTypedText(TCanvas* Canvas, const RECT& R, const std::u16string& Text, UINT Flags, THueTextDrawType DrawType);
// Pixels whose x + y is even, up to but not including the end point.
void DrawDottedLine(TCanvas* Canvas, int X1, int Y1, int X2, int Y2);
void DrawDottedFrame(TCanvas* Canvas, const RECT& R);

// Flat scroll bars over a window's own ones. R is the window's rectangle in DC
// coordinates; Which is 1 horizontal, 2 vertical, 3 both; Tracking has bit 1 for the
// horizontal bar's thumb being dragged and bit 2 for the vertical one's.
void DrawFlatScrollBars(HWND Window, HDC DC, const RECT& R, DWORD Style, DWORD ExStyle, int Which, int Tracking,
                        bool ThreeD);
// One flat bar in R: arrow frames (unless the thumb is tracked) and the thumb frame,
// from the scroll information of the control (IsScrollBarControl) or the window's bar.
void DrawFlatScrollBar(HWND Window, HDC DC, const RECT& R, bool Vertical, bool IsScrollBarControl, bool Tracking,
                       bool ThreeD);

// ---------------------------------------------------------------------------------
// Other

// HTNOWHERE outside R, the border and corner codes in its bands, HTCLIENT inside.
int GetResizeHitTest(const RECT& R, POINT P, int CornerSize, int BorderWidth);
// Milliseconds: keyboard speed v gives 1000 div (v + 1), delay v gives v * 250 + 250,
// any other action the raw value.
int GetKeyboardTiming(UINT Action);
// The Alt context bit of a key message when Alt is held.
LPARAM ShiftStateToKeyData(TShiftState Shift);
// The part of a wide hint before its first "|", or all of it.
std::u16string GetWideShortHint(const std::u16string& Hint);

// ---------------------------------------------------------------------------------
// Wide text (HueVCLUtils_Text.cpp)

// UTF-16 text drawn or measured with the DT_ flags of the platform's DrawTextEx;
// Length -1 runs to the terminator. Returns the height drawn, 0 for an empty text or
// a failure. With DT_CALCRECT a Right or Bottom of 0 measures against 32767. With
// DT_MODIFYSTRING and an ellipsis flag the shortened line is copied back into Text,
// which must then have room for Length + 4 units.
int DrawTextWideEx(HDC DC, WCHAR* Text, int Length, RECT& R, UINT Flags, DRAWTEXTPARAMS* TabParams);
int DrawTextWide(HDC DC, WCHAR* Text, int Length, RECT& R, UINT Flags);
