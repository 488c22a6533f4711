// Registers the hand cursor of links as crHandLink at start.
#include "hue/controls/HueHandPt.h"

bool InitHueHandPt() {
  static const bool registered = [] {
    HCURSOR hand = LoadCursorA(HInstance(), "URLCURSOR");
    if (!hand || !Screen) return false;
    Screen->SetCursors(crHandLink, hand);
    return true;
  }();
  return registered;
}
