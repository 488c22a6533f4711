// Window-procedure hooks: the shared record per control that stands in for its window procedure and
// calls each hook before and after the control.
#include "hue/HueHook.h"

#include "platform/gui/Forms.h"

namespace {
// The single list for the program, made when the first hook attaches and reset to null by the
// list's own destructor.
THueHookList* GlobalHookList = nullptr;
}

THueHookList* HueHookList(bool Create) {
  // Without Create the result can be null, so callers that only detach must test it.
  if (!GlobalHookList && Create) GlobalHookList = new THueHookList();
  return GlobalHookList;
}

// ---------------------------------------------------------------------------------
// THueHook

THueHook::THueHook(TComponent* AOwner) : TComponent(AOwner) {}

THueHook::~THueHook() {
  Destroying();
  // Detaching here keeps the control's record from holding a pointer to a destroyed hook.
  SetControl(nullptr);
}

bool THueHook::Designing() const {
  return ComponentState().Contains(csDesigning) || (Owner() && Owner()->ComponentState().Contains(csDesigning));
}

void THueHook::SetActive(bool Value) {
  // At design time, unless FDesignActive is set, the value is only remembered and the control's
  // window procedure is left alone.
  if (!Designing() || FDesignActive) {
    if (Value) {
      if (FControl) {
        THueHookList* list = HueHookList(true);
        TCtlHook* record = list->GetHookForControl(FControl);
        // Hooks on the same control share one record, so its window procedure is replaced once
        // however many hooks there are.
        if (!record) {
          record = new TCtlHook(FControl);
          list->Add(record);
        }
        record->AddHook(this);
      }
    } else if (THueHookList* list = HueHookList()) {
      // The record is looked up by hook, not by control, so detaching works even if the control is
      // no longer reachable.
      if (TCtlHook* record = list->FindRecordOf(this)) record->RemoveHook(this);
    }
  }
  FActive = Value;
}

void THueHook::SetControl(TControl* Value) {
  if (FControl == Value) return;
  bool wasActive = FActive;
  // Detaching must precede the change of FControl. An active hook moved from one control to
  // another becomes active again; one given null ends inactive and needs SetActive(true) later.
  SetActive(false);
  if (FControl) FControl->RemoveFreeNotification(this);
  if (Value) Value->FreeNotification(this);
  FControl = Value;
  if (Value) SetActive(wasActive);
}

void THueHook::SetDesignActive(bool Value) {
  FDesignActive = Value;
  if (Designing()) {
    // Detach first, so the chain reflects the new setting either way.
    bool active = FActive;
    // The record is used directly because SetActive(false) would skip its detaching branch once
    // FDesignActive has been turned off.
    if (THueHookList* list = HueHookList())
      if (TCtlHook* record = list->FindRecordOf(this)) record->RemoveHook(this);
    SetActive(active);
  }
}

void THueHook::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FControl)) SetControl(nullptr);
}

void THueHook::DoBeforeProcess(TMessage& Msg, bool& Handled) {
  if (OnBeforeProcess) OnBeforeProcess(this, Msg, Handled);
}

void THueHook::DoAfterProcess(TMessage& Msg, bool& Handled) {
  if (OnAfterProcess) OnAfterProcess(this, Msg, Handled);
}

// ---------------------------------------------------------------------------------
// TCtlHook

TCtlHook::TCtlHook(TControl* AControl) : FControl(AControl->WeakRef()) {}

TCtlHook::~TCtlHook() {
  FDestroying = true;
  FHooks.Clear();
  if (FOldWndProc)
    if (TControl* c = Control()) c->WindowProc = FOldWndProc;
  FOldWndProc = nullptr;
}

TControl* TCtlHook::Control() const {
  // The weak reference expires with the control, so a record that outlives it gets null rather
  // than a stale pointer.
  auto p = FControl.lock();
  return p ? *p : nullptr;
}

void TCtlHook::AddHook(THueHook* Hook) {
  // Adding a hook twice has no effect. A non-null FOldWndProc means the replacement is already in
  // place; saving the procedure again would store the record's own and make it call itself.
  if (FHooks.IndexOf(Hook) < 0) FHooks.Add(Hook);
  if (FOldWndProc) return;
  TControl* c = Control();
  if (!c) return;
  FOldWndProc = c->WindowProc;
  c->WindowProc = [this](TMessage& m) { HookWndProc(m); };
}

void TCtlHook::RemoveHook(THueHook* Hook) {
  FHooks.Remove(Hook);
  // The original procedure returns only with the last hook. Clearing FOldWndProc lets a later
  // AddHook install the replacement again.
  if (FHooks.Count() > 0 || !FOldWndProc) return;
  // A control that can no longer be reached has nothing to get back.
  if (TControl* c = Control()) c->WindowProc = FOldWndProc;
  FOldWndProc = nullptr;
}

void TCtlHook::HookWndProc(TMessage& Msg) {
  // Handlers may attach or detach hooks: each phase walks a copy and skips the ones gone.
  auto walk = [&](bool before) {
    std::vector<THueHook*> hooks;
    for (int i = 0; i < FHooks.Count(); ++i) hooks.push_back(static_cast<THueHook*>(FHooks.GetItem(i)));
    bool handled = false;
    // The hook added last is called first, and one that sets handled ends the phase for the rest.
    for (auto it = hooks.rbegin(); it != hooks.rend() && !handled; ++it) {
      if (FHooks.IndexOf(*it) < 0) continue;
      if (before) (*it)->DoBeforeProcess(Msg, handled);
      else (*it)->DoAfterProcess(Msg, handled);
    }
    return handled;
  };
  bool handled = false;
  if (Msg.Msg != WM_QUIT && !FDestroying) handled = walk(true);
  // A message handled in the first phase never reaches the control, yet the after phase still
  // runs.
  if (!handled && FOldWndProc) {
    // Procedure and weak reference are local copies because the call may destroy the control or
    // clear the fields; once the control is gone, no member is touched.
    TWndMethod old = FOldWndProc;
    std::weak_ptr<TControl*> alive = FControl;
    old(Msg);
    if (alive.expired()) return;
  }
  if (!FDestroying) walk(false);
}

// ---------------------------------------------------------------------------------
// THueHookList

THueHookList::THueHookList() {
  FList.OnDelete = [](TObject*, void* Item) { delete static_cast<TCtlHook*>(Item); };
  FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

THueHookList::~THueHookList() {
  // Records go first, each giving its control the original procedure back.
  FList.Clear();
  if (FWindow) DeallocateHWnd(FWindow);
  if (GlobalHookList == this) GlobalHookList = nullptr;
}

TCtlHook* THueHookList::GetHookForControl(TControl* Control) {
  TCtlHook* found = nullptr;
  // Going backwards lets dead records be deleted without shifting those still to be visited. The
  // loop runs on after a match, so the whole list is cleared of them.
  for (int i = FList.Count() - 1; i >= 0; --i) {
    auto* r = static_cast<TCtlHook*>(FList.GetItem(i));
    if (!r->ControlAlive()) {
      FList.Delete(i);
      continue;
    }
    if (r->Control() == Control) found = r;
  }
  return found;
}

TCtlHook* THueHookList::FindRecordOf(THueHook* Hook) const {
  for (int i = 0; i < FList.Count(); ++i) {
    auto* r = static_cast<TCtlHook*>(FList.GetItem(i));
    if (r->HasHook(Hook)) return r;
  }
  return nullptr;
}

void THueHookList::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_QUERYENDSESSION: m.Result = 1; return;
    case HUE_HOOK_RELEASE: {
      auto* r = reinterpret_cast<TCtlHook*>(m.LParam);
      // The pointer is only compared until the list confirms it, and a record that has gained a
      // hook meanwhile stays. With no records left the list deletes itself, so nothing may follow
      // but the return.
      int i = FList.IndexOf(r);
      if (i >= 0 && r->HookCount() == 0) FList.Delete(i);
      if (FList.Count() == 0) delete this;
      return;
    }
    case HUE_HOOK_SWAP: {
      auto* s = reinterpret_cast<THueHookSwap*>(m.LParam);
      // The old procedure is handed back in Saved, so the sender can reinstate it with a second
      // swap.
      if (s && s->Control) {
        s->Saved = s->Control->WindowProc;
        s->Control->WindowProc = s->New;
      }
      return;
    }
    default: m.Result = DefWindowProcW(FWindow, m.Msg, m.WParam, m.LParam);
  }
}
