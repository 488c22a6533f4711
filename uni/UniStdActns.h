// The wide hint action: an action whose hint is wide (a wide status line's automatic
// hint takes it). On the thread of the actions.
#pragma once

#include "uni/UniActnList.h"

class TUniHintAction : public TCustomAction, public IUniWideAction {
public:
  explicit TUniHintAction(TComponent* AOwner) : TCustomAction(AOwner) {}
  std::string ClassName() const override { return "TUniHintAction"; }

  std::u16string Hint() const { return WideActionHint(const_cast<TUniHintAction*>(this)); }
  void SetHint(const std::u16string& Value) { ActionHelperOf(this, true)->SetHint(Value); }
  // From another action or a control: its wide caption and hint.
  void Assign(const TPersistent* Source) override;

  PUBLISHED(TUniHintAction, TCustomAction, PUBLISHED_PROPERTY(Hint, Hint, SetHint))

protected:
  void DefineProperties(TFiler* Filer) override;
};
