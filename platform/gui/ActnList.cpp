// Actions and action lists: setting an action's caption, state and shortcut, passing each change to
// its linked clients, and the links' questions of what they take from it.
#include "platform/gui/ActnList.h"

#include <algorithm>

#include "platform/gui/Forms.h"

// ---------------------------------------------------------------------------------
// TContainedAction

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// A null Value only detaches, which is how the destructor makes sure no list keeps a pointer to a
// destroyed action. A move to another list puts the action at its end; setting the list it already
// has keeps its position.
void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList) {
    auto& v = FActionList->FActions;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  FActionList = Value;
  if (FActionList) FActionList->FActions.push_back(this);
}

// Found by a linear search on each call, so the answer follows removals from the list; -1 when the
// action is in no list.
int TContainedAction::Index() const {
  if (!FActionList) return -1;
  auto& v = FActionList->FActions;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The first step to answer true ends the chain, so a list handler that reports handled keeps the
// action's own OnExecute from running. The last step sends the action's address to the application
// window, and only a result of exactly 1 counts as handled.
bool TContainedAction::Execute() {
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  if (Application && Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  return Application && SendMessageW(Application->Handle(), CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(this)) == 1;
}

// Same order as Execute. A false from here is what lets TCustomAction::Update disable the action.
bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  if (Application && Application->UpdateAction(this)) return true;
  if (TBasicAction::Update()) return true;
  return Application && SendMessageW(Application->Handle(), CM_ACTIONUPDATE, 0, reinterpret_cast<LPARAM>(this)) == 1;
}

// ---------------------------------------------------------------------------------
// TCustomAction

// Each link hears the new value while the action still has the old one.
template <class F>
void TCustomAction::ForLinks(F Fn) {
  // Loops over a copy, because a link's setter may link or unlink clients and so change FClients
  // in mid-loop. Links that are not TActionLink are passed over.
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
    if (auto* a = dynamic_cast<TActionLink*>(l)) Fn(a);
}

// The pattern of the setters below: an equal value returns early, which also stops a client that
// echoes the value once it is stored. Change comes last, so whoever it notifies reads the new
// value.
void TCustomAction::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  ForLinks([&](TActionLink* l) { l->SetCaption(Value); });
  FCaption = Value;
  Change();
}
// FChecking turns away nested calls on this same action, such as a client reporting its new check
// state while the links are being told.
void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value || FChecking) return;
  FChecking = true;
  ForLinks([&](TActionLink* l) { l->SetChecked(Value); });
  FChecked = Value;
  // One checked action of a group: the others of its list go off.
  if (Value && FGroupIndex > 0 && ActionList()) {
    // Each sibling has its own FChecking, so its call goes through, and with false it does not
    // start a group loop of its own. With A checked and B in group 1, checking B stores B's state,
    // then unchecks A and notifies A's links, and only then runs B's Change. Unchecking B later
    // checks nobody else.
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* a = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      if (a && a != this && a->FGroupIndex == FGroupIndex) a->SetChecked(false);
    }
  }
  // Cleared before Change, so that a change handler may set Checked again.
  FChecking = false;
  Change();
}
void TCustomAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  ForLinks([&](TActionLink* l) { l->SetEnabled(Value); });
  FEnabled = Value;
  Change();
}
void TCustomAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  ForLinks([&](TActionLink* l) { l->SetVisible(Value); });
  FVisible = Value;
  Change();
}
void TCustomAction::SetHint(const std::string& Value) {
  if (FHint == Value) return;
  ForLinks([&](TActionLink* l) { l->SetHint(Value); });
  FHint = Value;
  Change();
}
void TCustomAction::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  ForLinks([&](TActionLink* l) { l->SetImageIndex(Value); });
  FImageIndex = Value;
  Change();
}
void TCustomAction::SetHelpContext(int Value) {
  if (FHelpContext == Value) return;
  ForLinks([&](TActionLink* l) { l->SetHelpContext(Value); });
  FHelpContext = Value;
  Change();
}
// Category, the DisableIfNoHandler setting and the event handlers are not copied.
// SecondaryShortCuts is a plain field, so its copy tells no link.
void TCustomAction::Assign(const TPersistent* Source) {
  const auto* a = dynamic_cast<const TCustomAction*>(Source);
  if (a == nullptr) {
    TContainedAction::Assign(Source);
    return;
  }
  SetAutoCheck(a->AutoCheck());
  SetCaption(a->Caption());
  SetChecked(a->Checked());
  SetEnabled(a->Enabled());
  SetGroupIndex(a->GroupIndex());
  SetHelpContext(a->HelpContext());
  SetHint(a->Hint());
  SetImageIndex(a->ImageIndex());
  SetShortCut(a->ShortCut());
  SecondaryShortCuts = a->SecondaryShortCuts;
  SetVisible(a->Visible());
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  ForLinks([&](TActionLink* l) { l->SetShortCut(Value); });
  FShortCut = Value;
  Change();
}

// ---------------------------------------------------------------------------------
// TActionLink: linked to any property of a custom action.

bool TActionLink::IsCaptionLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
// Like the other questions here, this looks only at the action's type and does not compare the
// client's value with it. A null FAction casts to null and answers false.
bool TActionLink::IsCheckedLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsEnabledLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsHelpContextLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsHintLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsShortCutLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsVisibleLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }

// Zero means no shortcut and is refused first; otherwise it would match every action whose
// FShortCut is still 0.
bool TCustomAction::HandlesShortCut(TShortCut Value) const {
  if (!Value) return false;
  return Value == FShortCut ||
      std::find(SecondaryShortCuts.begin(), SecondaryShortCuts.end(), Value) != SecondaryShortCuts.end();
}

// This step only disables. Enabling again is left to a handler, a target's UpdateTarget or a
// caller of SetEnabled.
bool TCustomAction::Update() {
  bool handled = TContainedAction::Update();
  // An action nobody can carry out is shown disabled.
  if (!handled && FDisableIfNoHandler && !OnExecute) SetEnabled(false);
  return handled;
}

// The update comes first because Enabled may be out of date since the last idle pass. AutoCheck
// toggles before the handlers run, so OnExecute sees the new Checked, and the toggle stays even if
// nobody handles the action.
bool TCustomAction::Execute() {
  Update();
  if (!FEnabled) return false;
  if (FAutoCheck) SetChecked(!FChecked);
  return TContainedAction::Execute();
}

// ---------------------------------------------------------------------------------
// TCustomActionList

TCustomActionList::~TCustomActionList() {
  // Clears the back pointers directly, as SetActionList would erase from FActions each time. The
  // actions live on, and their own destructors then find no list to leave.
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) a->FActionList = nullptr;
  FActions.clear();
}

TContainedAction* TCustomActionList::Actions(int Index) const {
  if (Index < 0 || Index >= ActionCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FActions[static_cast<size_t>(Index)];
}

// A handler that leaves the flag alone counts as not handling, and the action goes on to the
// application.
bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  bool handled = false;
  if (OnExecute) OnExecute(Action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(Action, handled);
  return handled;
}

// The first action in list order that has the shortcut decides: if it is disabled, later ones with
// the same key are not tried. Once it is run the key counts as used, whatever Execute returns. The
// loop walks a copy because the handlers may change the list.
bool TCustomActionList::IsShortCut(TMessage& Message) {
  TShortCut sc = ShortCutFromMessage(Message);
  if (!sc) return false;
  for (TContainedAction* c : std::vector<TContainedAction*>(FActions)) {
    auto* a = dynamic_cast<TCustomAction*>(c);
    if (!a || !a->HandlesShortCut(sc)) continue;
    // A disabled action leaves its key to the focused control (a text box's Ctrl+C).
    a->Update();
    if (!a->Enabled()) return false;
    a->Execute();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------
// Standard edit actions

// With no edit to work on, an update nobody answers leaves the action disabled.
TEditAction::TEditAction(TComponent* AOwner) : TAction(AOwner) {}

// The free notification is what brings opRemove to Notification when the control is destroyed, so
// it has to move along with FControl.
void TEditAction::SetControl(TWinControl* Value) {
  if (FControl == Value) return;
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl) FControl->FreeNotification(this);
}

void TEditAction::Notification(TComponent* AComponent, TOperation Operation) {
  TAction::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(FControl)) FControl = nullptr;
}

// With a Control set, only that control qualifies, focused or not; without one, the target must
// have the focus. A target with no window yet is refused before any message is sent.
TWinControl* TEditAction::EditOf(TObject* Target) const {
  auto* w = dynamic_cast<TWinControl*>(Target);
  if (!w || !w->HandleAllocated()) return nullptr;
  if (FControl && w != FControl) return nullptr;
  if (!FControl && !w->Focused()) return nullptr;
  // An edit says so: it takes selections.
  return (SendMessageW(w->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ? w : nullptr;
}

bool TEditAction::HandlesTarget(TObject* Target) { return EditOf(Target) != nullptr; }

void TEditAction::UpdateTarget(TObject* Target) { SetEnabled(EditOf(Target) != nullptr); }

// Checks the target again at the moment of sending, so nothing is sent if it has stopped
// qualifying since the last update.
void TEditAction::SendTo(TObject* Target, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (TWinControl* w = EditOf(Target)) SendMessageW(w->Handle(), Msg, WParam, LParam);
}

namespace {
// The bounds come back through the pointers as full 32-bit values. A bare caret gives equal
// bounds: 3 and 3 is no selection, 3 and 7 is four characters.
bool HasSelection(TWinControl* w) {
  DWORD start = 0, end = 0;
  SendMessageW(w->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return end > start;
}
bool ReadOnlyEdit(TWinControl* w) { return (GetWindowLongW(w->Handle(), GWL_STYLE) & 0x0800) != 0; }  // ES_READONLY
}  // namespace

// Cutting removes text, so it needs a writable edit as well as a selection. The null test comes
// first, since the helpers use w unchecked.
void TEditCut::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && HasSelection(w) && !ReadOnlyEdit(w));
}
// Copying changes nothing in the edit, so a read-only one will do.
void TEditCopy::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && HasSelection(w));
}
// No selection is needed, as pasted text can go in at the caret.
void TEditPaste::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && !ReadOnlyEdit(w) && IsClipboardFormatAvailable(CF_TEXT));
}
// Disabled for an empty edit, where there is nothing to select.
void TEditSelectAll::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && GetWindowTextLengthW(w->Handle()) > 0);
}
void TEditUndo::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && SendMessageW(w->Handle(), EM_CANUNDO, 0, 0) != 0);
}
// Same conditions as cut, since WM_CLEAR also removes the selection, but without putting it on the
// clipboard.
void TEditDelete::UpdateTarget(TObject* Target) {
  TWinControl* w = EditOf(Target);
  SetEnabled(w && HasSelection(w) && !ReadOnlyEdit(w));
}
