// Registers the hand and dragging-hand cursors at start.
#include "fx/FXCConst.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"

// Defined with the linked cursors; calling it keeps them in the program.
void TagvaneLinkResources_fx();

void InitializeFxCursors() {
  static bool done = false;
  if (done || !Screen) return;
  done = true;
  TagvaneLinkResources_fx();
  Screen->SetCursors(crHandCursor, LoadCursorA(HInstance(), "FX_HANDCUR"));
  Screen->SetCursors(crDragCursor, LoadCursorA(HInstance(), "FX_DRAGCUR"));
}
