// Wide text on a canvas: drawing and measuring UTF-16 in the canvas's font.
// On the canvas's thread; nothing raises (a measurement that fails gives 0 x 0).
#pragma once

#include <string_view>

#include "platform/gui/Graphics.h"

// Draws Text at (X, Y) with the canvas's font and brush and leaves the pen position at
// its end; the canvas's change events fire around it.
void WideCanvasTextOut(TCanvas* Canvas, int X, int Y, std::u16string_view Text);
SIZE WideCanvasTextExtent(TCanvas* Canvas, std::u16string_view Text);
int WideCanvasTextWidth(TCanvas* Canvas, std::u16string_view Text);
int WideCanvasTextHeight(TCanvas* Canvas, std::u16string_view Text);
