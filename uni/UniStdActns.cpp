// TUniHintAction.
#include "uni/UniStdActns.h"

#include "uni/UniClasses.h"
#include "uni/UniControls.h"

// Gives an action a wide hint and copies wide captions and hints from another action or a control.
// Any other source goes to the framework's Assign.
void TUniHintAction::Assign(const TPersistent* Source) {
  if (auto* action = dynamic_cast<const TCustomAction*>(Source)) {
    auto* a = const_cast<TCustomAction*>(action);
    ActionHelperOf(this, true)->SetCaption(WideActionCaption(a));
    SetHint(WideActionHint(a));
    return;
  }
  if (auto* control = dynamic_cast<const TControl*>(Source)) {
    auto* c = const_cast<TControl*>(control);
    ActionHelperOf(this, true)->SetCaption(ControlWideText(c));
    SetHint(ControlWideHint(c));
    return;
  }
  TCustomAction::Assign(Source);
}

// The framework's own properties are defined first, then the wide string forms of this action's.
void TUniHintAction::DefineProperties(TFiler* Filer) {
  TCustomAction::DefineProperties(Filer);
  TUniWideStringPropertyFiler::DefineProperties(Filer, this);
}
