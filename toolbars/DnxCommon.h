// Edges in ten named frame styles on any subset of the four sides, and rotated fonts:
// the drawing beneath the Dk panel and the splitter. UI thread (the canvas's); nothing
// raises of its own and nothing is kept.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

PUBLISHED_ENUM(TFrameStyle, fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsButtonDown, fsRaised, fsButtonUp, fsStatus,
               fsPopup)
PUBLISHED_ENUM(TSide, sdLeft, sdTop, sdRight, sdBottom)
using TSides = TSet<TSide>;
inline const TSides DkAllSides{sdLeft, sdTop, sdRight, sdBottom};
PUBLISHED_ENUM(TOrientation, orHorizontal, orVertical)
using TPositionChangingEvent = std::function<void(TObject* Sender, int NewPos, bool& AllowChange)>;

// One-pixel lines: TopLeftColor on the left and top sides, BottomRightColor on the right
// and bottom ones; Inner is Rect moved in by 1 on each side drawn.
void DrawSides(TCanvas* Canvas, const RECT& Rect, TColor TopLeftColor, RECT& Inner, TSides Sides,
               TColor BottomRightColor);
// DrawSides Count times, each inside the previous.
void DrawSidesN(TCanvas* Canvas, const RECT& Rect, TColor TopLeftColor, RECT& Inner, TSides Sides, int Count,
                TColor BottomRightColor);
// One or two rings of a frame style on the chosen sides; Inner is Rect moved in past
// them (Rect itself for fsNone). DrawFrameStyleAll: every side.
void DrawFrameStyle(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, RECT& Inner, TSides Sides);
void DrawFrameStyleAll(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, RECT& Inner);
// The width a style takes on one side; BevelWidth for the status and popup looks.
int FrameStyleWidth(TFrameStyle Style, int BevelWidth);
// A new font handle (the caller frees it) of Font turned by Angle degrees.
HFONT CreateRotatedFont(TFont* Font, int Angle);
