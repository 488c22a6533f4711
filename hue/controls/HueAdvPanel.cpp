// Loading and freeing the advanced panel's three two-colour glyphs from the module's resources.
#include "hue/controls/HueAdvPanel.h"

#include <memory>

#include "platform/gui/WinUser.h"

namespace {

// Owns three bitmaps for the module: InitHueAdvPanel fills them, the accessors lend raw pointers,
// and DoneHueAdvPanel ends the life of whatever was lent.
std::unique_ptr<TBitmap> closeBmp, upBmp, downBmp;

// A failed load still returns a bitmap object without a handle, so accessors give non-null
// pointers after loading.
std::unique_ptr<TBitmap> LoadMonoResource(const char* Name) {
  auto b = std::make_unique<TBitmap>();
  if (HBITMAP h = LoadBitmapA(HInstance(), Name)) {
    b->SetHandle(h);
    b->SetPixelFormat(pf1bit);
  }
  return b;
}

}  // namespace

void InitHueAdvPanel() {
  closeBmp = LoadMonoResource("ELADVPANELCLOSEBUTTON");
  upBmp = LoadMonoResource("ELADVPANELUPARROW");
  downBmp = LoadMonoResource("ELADVPANELDOWNARROW");
}

void DoneHueAdvPanel() {
  closeBmp.reset();
  upBmp.reset();
  downBmp.reset();
}

TBitmap* AdvCloseBmp() { return closeBmp.get(); }
TBitmap* AdvUpBmp() { return upBmp.get(); }
TBitmap* AdvDownBmp() { return downBmp.get(); }
