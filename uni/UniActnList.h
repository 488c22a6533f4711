// Actions with wide captions and hints. The framework's actions and links carry 8-bit
// (UTF-8) text, which holds every character but unpaired surrogates; a wide action keeps
// its exact wide caption and hint in a helper component beside the 8-bit ones (shadows,
// see UniControls.h), and each wide control takes them when its action changes.
// On the thread of the actions.
#pragma once

#include <string>

#include "platform/gui/ActnList.h"

// Marks the actions that keep wide captions and hints (TUniAction, TUniHintAction).
class IUniWideAction {
public:
  virtual ~IUniWideAction() = default;
};

bool IsWideAction(const TBasicAction* Action);

// The wide caption and hint of one action, owned by it (at most one per action).
class TCustomActionHelper : public TComponent {
public:
  explicit TCustomActionHelper(TCustomAction* AAction);
  std::string ClassName() const override { return "TCustomActionHelper"; }

  // While a new caption travels through the framework (the 8-bit caption not yet the
  // new one) the previous wide caption; otherwise the wide shadow of the 8-bit caption.
  std::u16string Caption();
  // Pushes the caption through the action's 8-bit setter, so its clients hear of it.
  void SetCaption(const std::u16string& Value);
  std::u16string Hint();
  void SetHint(const std::u16string& Value);

private:
  struct Shadowed {
    std::u16string wide, previous;
    std::string newAnsi;
    bool changing = false;
  };
  std::u16string Read(Shadowed& S, const std::string& Ansi);
  TCustomAction* FAction;
  Shadowed FCaption, FHint;
};

// The action's helper; made when missing and Create, else nullptr.
TCustomActionHelper* ActionHelperOf(TCustomAction* Action, bool Create);

// The wide caption (hint) of any action: a wide action's helper value, else the 8-bit
// caption (hint) widened; "" for an action without one.
std::u16string WideActionCaption(TBasicAction* Action);
std::u16string WideActionHint(TBasicAction* Action);

// An action whose published Caption and Hint are wide.
class TUniAction : public TAction, public IUniWideAction {
public:
  explicit TUniAction(TComponent* AOwner) : TAction(AOwner) {}
  std::string ClassName() const override { return "TUniAction"; }

  std::u16string Caption() const;
  void SetCaption(const std::u16string& Value);
  std::u16string Hint() const;
  void SetHint(const std::u16string& Value);
  // From another action: its wide caption and hint; from a control: its wide text and
  // hint. Anything else raises EConvertError.
  void Assign(const TPersistent* Source) override;

  PUBLISHED(TUniAction, TAction, PUBLISHED_PROPERTY(Caption, Caption, SetCaption),
            PUBLISHED_PROPERTY(Hint, Hint, SetHint))

protected:
  void DefineProperties(TFiler* Filer) override;
};

// A wide control's step when its action changes, before the framework's own: for a wide
// action the control's wide text becomes the action's wide caption (with CheckDefaults
// only while the text is empty or the control's own name) and its wide hint the action's
// wide hint (with CheckDefaults only while empty).
void UniActionChange(TControl* Control, TObject* Sender, bool CheckDefaults);
