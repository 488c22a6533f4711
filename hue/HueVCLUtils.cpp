#include "hue/HueVCLUtils.h"

TForm* GetOwnerForm(TComponent* Component) {
  for (TComponent* c = Component; c; c = c->Owner())
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
  return nullptr;
}
