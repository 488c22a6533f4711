// One registry of per-thread window hooks shared by the toolbar library: dockable windows
// hear of activation, moves and window destruction, menu bars of every message taken
// from the queue. The system hooks are installed for the registering thread on first need
// and removed when no procedure needs them any more. UI thread only: not locked.
#pragma once

#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"

enum TTbrHookKind { hkActivateApp, hkWindowPosChanged, hkDestroyWindow, hkGetMessage };
using TTbrHookKinds = TSet<TTbrHookKind>;

// (Kind, Wnd, WParam, LParam): for the first two kinds the window and the message's
// parameters; for hkDestroyWindow the window and zeros; for hkGetMessage no window, the
// removal flag and a MSG* the procedure may change. An exception it raises is swallowed.
using TTbrHookProc = void (*)(TTbrHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);

// Adds Proc (or counts it again; its kinds stay as first given) and, unless Designing,
// installs the system hooks its kinds need.
void RegisterHookProc(TTbrHookProc Proc, TTbrHookKinds Kinds, bool Designing);
// Counts Proc down; at 0 it is removed and system hooks no longer needed go.
void UnregisterHookProc(TTbrHookProc Proc);
