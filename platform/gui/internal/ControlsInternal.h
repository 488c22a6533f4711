// What the standard control classes ("EDIT", "LISTBOX", "COMBOBOX", "BUTTON", "STATIC")
// share: their window procedures, private messages, notification and painting helpers.
// Only platform/gui sources include it. Unless said otherwise, a call belongs to the
// thread of the control's window and reports nothing but by result.
#pragma once

#include <mutex>
#include <unordered_set>

#include "platform/gui/WinUser.h"

// The window procedure of each class, registered on first use; the procedures keep each
// control's state until WM_NCDESTROY.
WNDPROC StandardEditProc();
WNDPROC StandardListBoxProc();
WNDPROC StandardComboBoxProc();
WNDPROC StandardButtonProc();
WNDPROC StandardStaticProc();
WNDPROC StandardRichEditProc();  // "RichEdit20W" and "RichEdit20A"

// The drop-down list tells its combo box that the user picked (wParam 1) or dismissed
// (0) it.
inline constexpr UINT kComboListDone = WM_USER + 0x3F0;
// A combo box fills a COMBOBOXINFO (lParam) and answers TRUE.
inline constexpr UINT kComboGetInfo = WM_USER + 0x3F1;

// WM_GETDLGCODE answers of the classes (the framework names them DLGC_ in Controls.h).
inline constexpr LRESULT kDlgWantArrows = 0x1, kDlgWantAllKeys = 0x4, kDlgHasSetSel = 0x8, kDlgDefPushButton = 0x10,
                         kDlgUndefPushButton = 0x20, kDlgRadioButton = 0x40, kDlgWantChars = 0x80, kDlgStatic = 0x100,
                         kDlgButton = 0x2000;

// Sends WM_COMMAND with the control's ID and code to Target (nothing when Target is
// null), the notification every standard control gives its parent.
void SendControlNotify(HWND Target, HWND Control, WORD Code);

// The height of Font's text (the default GUI font for null).
int FontTextHeight(HFONT Font);
// The same, at least 1: a line or item height.
inline int ControlFontHeight(HFONT Font) {
  const int h = FontTextHeight(Font);
  return h > 1 ? h : 1;
}

// The live windows of one class, so that a query about any other window is refused.
// Safe from any thread.
class LiveControlSet {
public:
  void Add(HWND h) {
    std::lock_guard lock(FLock);
    FWindows.insert(h);
  }
  void Remove(HWND h) {
    std::lock_guard lock(FLock);
    FWindows.erase(h);
  }
  bool Contains(HWND h) const {
    std::lock_guard lock(FLock);
    return FWindows.count(h) != 0;
  }

private:
  mutable std::mutex FLock;
  std::unordered_set<HWND> FWindows;
};

// A standard control's painting: the DC given with WM_PAINT's wParam, or one from
// BeginPaint when none is; its state saved and the control's font (the default GUI font
// for null) selected. The destructor restores the state and ends the paint.
class ControlPaint {
public:
  ControlPaint(HWND Control, HDC Given, HFONT Font);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;
  // The DC to draw into, valid until the destructor.
  HDC dc() const { return FDC; }

private:
  HWND FWindow;
  HDC FGiven;
  PAINTSTRUCT FPaint{};
  HDC FDC;
  int FSavedState;
};

// The brush Parent answers to a WM_CTLCOLOR* message about Control (null Parent: none),
// or the system colour Fallback's brush when it gives none.
HBRUSH ControlBrush(HWND Parent, UINT CtlColorMsg, HDC dc, HWND Control, int Fallback);
