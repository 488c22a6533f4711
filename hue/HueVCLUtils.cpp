// The owner-form lookups of the themed controls; the drawing routines are in hue/controls.
#include "hue/HueVCLUtils.h"

TForm* GetOwnerForm(TComponent* Component) {
  for (TComponent* c = Component; c; c = c->Owner())
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
  return nullptr;
}

TWinControl* GetOwnerFormOrFrame(TComponent* Component) {
  TComponent* last = Component;
  for (TComponent* c = Component; c; c = c->Owner()) {
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
    last = c;
  }
  if (!last) return nullptr;
  auto* w = dynamic_cast<TWinControl*>(last);
  if (!w) throw EInvalidCast("Invalid class typecast");
  return w;
}
