// Small helpers the Hue control tests share.
#pragma once

#include <functional>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"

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
