// The link cursor of the themed controls: a hand drawn for the program (resource
// "URLCURSOR" of the program's module), registered as Screen's cursor crHandLink.
#pragma once

#include "platform/gui/Forms.h"

inline constexpr TCursor crHandLink = 1458;

// Loads "URLCURSOR" from the program's module and registers it as crHandLink. Runs
// once at start-up on the thread that runs the windows, before any control shows a
// link; later calls do nothing. Screen owns the cursor. False
// when the program has no such resource (the controls then show the arrow).
bool InitHueHandPt();
