// Wide actions.
#include "uni/UniActnList.h"

#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "uni/UniClasses.h"
#include "uni/UniControls.h"

// Gives actions exact wide captions and hints on top of the framework's 8-bit ones. The wide text
// lives in a TCustomActionHelper found among the action's own components; writing goes through the
// helper into the framework's setter, and reading checks the shadow against the current 8-bit
// text. WideActionCaption and WideActionHint read wide and plain actions alike, and TUniAction and
// UniActionChange build on them to copy texts between actions and controls.
bool IsWideAction(const TBasicAction* Action) { return dynamic_cast<const IUniWideAction*>(Action) != nullptr; }

// ---------------------------------------------------------------------------------
// TCustomActionHelper

TCustomActionHelper::TCustomActionHelper(TCustomAction* AAction) : TComponent(AAction), FAction(AAction) {}

// Changing "Open" to "Save", a client that asks while the 8-bit text is still "Open" gets
// previous; once it is "Save", the shadow answers.
std::u16string TCustomActionHelper::Read(Shadowed& S, const std::string& Ansi) {
  if (S.changing && Ansi != S.newAnsi) return S.previous;
  return ReadWideShadow(S.wide, Ansi);
}

std::u16string TCustomActionHelper::Caption() { return Read(FCaption, FAction->Caption()); }
std::u16string TCustomActionHelper::Hint() { return Read(FHint, FAction->Hint()); }

void TCustomActionHelper::SetCaption(const std::u16string& Value) {
  // Must be read before newAnsi and changing are set, since Caption() itself depends on both.
  FCaption.previous = Caption();
  FCaption.newAnsi = WideToAnsi(Value);
  FCaption.changing = true;
  // Clears the flag even when a client notified by the setter throws; otherwise later reads could
  // keep returning the previous caption.
  const auto done = core::OnScopeExit([this] { FCaption.changing = false; });
  // FAction is a TCustomAction, so this calls the 8-bit setter and not TUniAction's wide one,
  // which would come back here.
  WriteWideShadow(Value, FCaption.wide, FAction->Caption(), [this](const std::string& A) { FAction->SetCaption(A); });
}

// Same order of steps as SetCaption, on separate state, so a caption change in progress does not
// affect hint reads.
void TCustomActionHelper::SetHint(const std::u16string& Value) {
  FHint.previous = Hint();
  FHint.newAnsi = WideToAnsi(Value);
  FHint.changing = true;
  const auto done = core::OnScopeExit([this] { FHint.changing = false; });
  WriteWideShadow(Value, FHint.wide, FAction->Hint(), [this](const std::string& A) { FAction->SetHint(A); });
}

TCustomActionHelper* ActionHelperOf(TCustomAction* Action, bool Create) {
  for (int i = 0; i < Action->ComponentCount(); ++i)
    if (auto* helper = dynamic_cast<TCustomActionHelper*>(Action->Components(i))) return helper;
  return Create ? new TCustomActionHelper(Action) : nullptr;  // owned by the action
}

// A null or other kind of action fails the cast and gives "". For a wide action even this read may
// add the helper component.
std::u16string WideActionCaption(TBasicAction* Action) {
  auto* a = dynamic_cast<TCustomAction*>(Action);
  if (a == nullptr) return {};
  if (IsWideAction(a)) return ActionHelperOf(a, true)->Caption();
  return AnsiToWide(a->Caption());
}

std::u16string WideActionHint(TBasicAction* Action) {
  auto* a = dynamic_cast<TCustomAction*>(Action);
  if (a == nullptr) return {};
  if (IsWideAction(a)) return ActionHelperOf(a, true)->Hint();
  return AnsiToWide(a->Hint());
}

// ---------------------------------------------------------------------------------
// TUniAction

std::u16string TUniAction::Caption() const { return WideActionCaption(const_cast<TUniAction*>(this)); }
void TUniAction::SetCaption(const std::u16string& Value) { ActionHelperOf(this, true)->SetCaption(Value); }
std::u16string TUniAction::Hint() const { return WideActionHint(const_cast<TUniAction*>(this)); }
void TUniAction::SetHint(const std::u16string& Value) { ActionHelperOf(this, true)->SetHint(Value); }

void TUniAction::Assign(const TPersistent* Source) {
  if (auto* action = dynamic_cast<const TCustomAction*>(Source)) {
    // Everything the framework copies, then the texts in their wide form.
    TAction::Assign(Source);
    // The const is cast away because reading a wide text may create the helper on the source
    // action.
    auto* a = const_cast<TCustomAction*>(action);
    SetCaption(WideActionCaption(a));
    SetHint(WideActionHint(a));
    return;
  }
  // A control supplies only its text and hint; the early return keeps it away from the inherited
  // Assign.
  if (auto* control = dynamic_cast<const TControl*>(Source)) {
    auto* c = const_cast<TControl*>(control);
    SetCaption(ControlWideText(c));
    SetHint(ControlWideHint(c));
    return;
  }
  TAction::Assign(Source);
}

void TUniAction::DefineProperties(TFiler* Filer) {
  TAction::DefineProperties(Filer);
  TUniWideStringPropertyFiler::DefineProperties(Filer, this);
}

// ---------------------------------------------------------------------------------

void UniActionChange(TControl* Control, TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (action == nullptr || !IsWideAction(action)) return;
  std::u16string text = ControlWideText(Control);
  // With CheckDefaults, a control named "Button1" whose text is still "Button1" takes the caption,
  // while one showing "Go" keeps its text.
  if (!CheckDefaults || text.empty() || WideToAnsi(text) == Control->Name())
    SetControlWideText(Control, WideActionCaption(action));
  if (!CheckDefaults || ControlWideHint(Control).empty()) SetControlWideHint(Control, WideActionHint(action));
}
