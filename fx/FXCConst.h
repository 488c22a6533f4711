// The graphics extras' two screen cursors: a hand and a dragging hand.
#pragma once

#include "platform/gui/Controls.h"

inline constexpr TCursor crHandCursor = 14000;  // resource "FX_HANDCUR"
inline constexpr TCursor crDragCursor = 14001;  // resource "FX_DRAGCUR"

// Puts both into Screen's cursor table; the program calls it once at start, on the thread
// that runs the windows (a static initialiser could run before Screen or the linked
// cursors exist). A second call does nothing.
void InitializeFxCursors();
