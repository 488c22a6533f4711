// Background pictures of the themed controls: the part of a control's background that
// falls into a rectangle, for a colour or a tiled, stretched, centred or top-left
// picture. Gradients are painted by their callers with GradientFillEx.
#pragma once

#include "hue/controls/HueVCLUtils_Draw.h"

// Both only draw: they own nothing they are given and change no state of their own. The
// thread that runs the windows (they draw through GDI).
// Paints R (DC coordinates) of a control whose background is laid out over ClientR;
// Origin maps DC coordinates to the control's (the control area is R moved by Origin).
// An empty or null Bitmap paints only Color.
void DrawBackground(HDC DC, const RECT& R, THueBkGndType BkType, TBitmap* Bitmap, TColor Color, POINT Origin,
                    const RECT& ClientR);
// Paints AreaR (control coordinates) of a background laid out over ClientR into a DC
// whose origin is ClientR's top-left.
void DrawBackgroundEx(HDC DC, const RECT& ClientR, const RECT& AreaR, THueBkGndType BkType, TBitmap* Bitmap,
                      TColor BkColor);
