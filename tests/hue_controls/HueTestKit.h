// Small helpers the Hue control tests share.
#pragma once

#include <functional>
#include <utility>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/WindowDriver.h"

namespace hue_test_kit {

// Runs Fn once from a timer, inside whatever loop runs then (a menu's, a modal form's).
inline void RunLater(TComponent* Owner, std::function<void()> Fn, unsigned Ms = 10) {
  auto* t = new TTimer(Owner);
  t->SetInterval(Ms);
  t->SetOnTimer([t, Fn](TObject*) {
    t->SetEnabled(false);
    Fn();
  });
}

// Sends WM_CONTEXTMENU to Control at a client point; the message's result and whether a
// pop-up menu window showed (it is closed with Escape).
inline std::pair<LRESULT, bool> ContextMenuAt(TComponent* Owner, TWinControl* Control, POINT Client) {
  bool shown = false;
  RunLater(
      Owner,
      [&] {
        HWND popup = FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr);
        shown = popup != nullptr;
        if (popup) windriver::PressKey(popup, VK_ESCAPE);
      },
      30);
  const POINT s = Control->ClientToScreen(Client);
  const LRESULT r = SendMessageW(Control->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Control->Handle()),
                                 MAKELPARAM(s.x, s.y));
  windriver::PumpFor(60);
  return std::make_pair(r, shown);
}

// A 16 x 16 picture added masked: a square of Outer with Inner in its middle on fuchsia.
inline void AddSquareImage(TCustomImageList& List, TColor Outer, TColor Inner) {
  TBitmap picture;
  picture.SetSize(16, 16);
  picture.Canvas()->Brush()->SetColor(clFuchsia);
  picture.Canvas()->FillRect(RECT{0, 0, 16, 16});
  picture.Canvas()->Brush()->SetColor(Outer);
  picture.Canvas()->FillRect(RECT{2, 2, 14, 14});
  picture.Canvas()->Brush()->SetColor(Inner);
  picture.Canvas()->FillRect(RECT{5, 5, 11, 11});
  List.AddMasked(&picture, clFuchsia);
}

}  // namespace hue_test_kit
