// The advanced panel's three two-colour glyphs, loaded from the module's bitmap
// resources "ELADVPANELCLOSEBUTTON" (7 x 7), "ELADVPANELUPARROW" and
// "ELADVPANELDOWNARROW" (7 x 5). The program loads them once at start and frees them at
// the end; nothing draws them yet.
#pragma once

#include "platform/gui/Graphics.h"

// Loads the three bitmaps (1 bit per pixel); a missing resource leaves its bitmap empty.
void InitHueAdvPanel();
// Frees them.
void DoneHueAdvPanel();
// Null before InitHueAdvPanel and after DoneHueAdvPanel. The bitmaps stay this unit's:
// callers draw with them and never free them. Thread that runs the windows only.
TBitmap* AdvCloseBmp();
TBitmap* AdvUpBmp();
TBitmap* AdvDownBmp();
