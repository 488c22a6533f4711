// The registry of per-thread window hooks the toolbar library installs once and shares among its
// windows.
#include "toolbars/TbrHook.h"

#include "platform/core/Threads.h"

#include <memory>
#include <vector>

namespace {

struct TbrHookProcEntry {
  TTbrHookProc Proc;
  int RefCount;
  TTbrHookKinds Kinds;
};

// UseCount counts the registrations that need this system hook, not the procedures. Handle stays
// null until the first of them installs it.
struct TbrSystemHook {
  HHOOK Handle = nullptr;
  int UseCount = 0;
};

// These values index tbrSystemHooks as well as the ids and procs tables in TbrInstallSystemHook,
// so a new hook must take the same place in all three, before shCount.
enum TbrSystemHookIndex { shCallWndProc, shCBT, shGetMessage, shCount };

std::unique_ptr<std::vector<TbrHookProcEntry>> tbrHookProcs;  // null while empty
TbrSystemHook tbrSystemHooks[shCount];

// Several kinds can share one system hook: hkActivateApp and hkWindowPosChanged together need
// shCallWndProc alone, so such a registration raises one UseCount by 1, not by 2.
bool KindsNeed(TTbrHookKinds Kinds, int Index) {
  switch (Index) {
    case shCallWndProc: return Kinds.Contains(hkActivateApp) || Kinds.Contains(hkWindowPosChanged);
    case shCBT: return Kinds.Contains(hkDestroyWindow);
    default: return Kinds.Contains(hkGetMessage);
  }
}

void TbrCallProcs(TTbrHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam) {
  if (!tbrHookProcs) return;
  // A copy: a procedure may register or unregister while we go through the list.
  std::vector<TbrHookProcEntry> procs = *tbrHookProcs;
  for (const TbrHookProcEntry& e : procs) {
    if (!e.Kinds.Contains(Kind)) continue;
    try {
      e.Proc(Kind, Wnd, WParam, LParam);
    } catch (...) {
      // Nothing may leave a system hook; the next procedure still hears of it.
    }
  }
}

LRESULT TbrCallWndProcHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HC_ACTION) {
    auto* c = reinterpret_cast<CWPSTRUCT*>(LParam);
    if (c->message == WM_ACTIVATEAPP) TbrCallProcs(hkActivateApp, c->hwnd, c->wParam, c->lParam);
    else if (c->message == WM_WINDOWPOSCHANGED) TbrCallProcs(hkWindowPosChanged, c->hwnd, c->wParam, c->lParam);
  }
  return CallNextHookEx(tbrSystemHooks[shCallWndProc].Handle, Code, WParam, LParam);
}

LRESULT TbrCBTHook(int Code, WPARAM WParam, LPARAM LParam) {
  // The window arrives in WParam. The result comes from CallNextHookEx, so this hook never blocks
  // a destruction itself.
  if (Code == HCBT_DESTROYWND) TbrCallProcs(hkDestroyWindow, reinterpret_cast<HWND>(WParam), 0, 0);
  return CallNextHookEx(tbrSystemHooks[shCBT].Handle, Code, WParam, LParam);
}

LRESULT TbrGetMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
  // A message peeked without removal comes through here again when it is finally taken; a
  // procedure that must act once has to look at the removal flag in WParam.
  if (Code == HC_ACTION) TbrCallProcs(hkGetMessage, nullptr, WParam, LParam);
  return CallNextHookEx(tbrSystemHooks[shGetMessage].Handle, Code, WParam, LParam);
}

void TbrInstallSystemHook(int Index) {
  static const int ids[shCount] = {WH_CALLWNDPROC, WH_CBT, WH_GETMESSAGE};
  static const HOOKPROC procs[shCount] = {TbrCallWndProcHook, TbrCBTHook, TbrGetMessageHook};
  TbrSystemHook& h = tbrSystemHooks[Index];
  ++h.UseCount;
  // A null module with the current thread's id limits the hook to this thread and to a procedure
  // inside this process. If the call fails, Handle stays null and the next registration tries
  // again.
  if (!h.Handle) h.Handle = SetWindowsHookExA(ids[Index], procs[Index], nullptr, GetCurrentThreadId());
}

void TbrReleaseSystemHook(int Index) {
  TbrSystemHook& h = tbrSystemHooks[Index];
  if (h.UseCount > 0) --h.UseCount;
  if (h.UseCount == 0 && h.Handle) {
    UnhookWindowsHookEx(h.Handle);
    h.Handle = nullptr;
  }
}

}  // namespace

void RegisterHookProc(TTbrHookProc Proc, TTbrHookKinds Kinds, bool Designing) {
  if (!tbrHookProcs) tbrHookProcs = std::make_unique<std::vector<TbrHookProcEntry>>();
  bool found = false;
  for (TbrHookProcEntry& e : *tbrHookProcs)
    if (e.Proc == Proc) {
      ++e.RefCount;
      found = true;
      break;
    }
  if (!found) tbrHookProcs->push_back({Proc, 1, Kinds});
  if (Designing) return;
  for (int i = 0; i < shCount; ++i)
    if (KindsNeed(Kinds, i)) TbrInstallSystemHook(i);
}

void UnregisterHookProc(TTbrHookProc Proc) {
  if (!tbrHookProcs) return;
  for (auto it = tbrHookProcs->begin(); it != tbrHookProcs->end(); ++it) {
    if (it->Proc != Proc) continue;
    // Copied out first, because erasing the entry invalidates the iterator; the break below is
    // needed for the same reason.
    TTbrHookKinds kinds = it->Kinds;
    if (--it->RefCount == 0) tbrHookProcs->erase(it);
    for (int i = 0; i < shCount; ++i)
      if (KindsNeed(kinds, i)) TbrReleaseSystemHook(i);
    break;
  }
  // Restores the rule that an empty registry is null, which lets TbrCallProcs return at once.
  if (tbrHookProcs->empty()) tbrHookProcs.reset();
}
