// Registration of the standard window classes on first use.
#include "platform/gui/WinUser_Controls.h"

#include <cstdint>

#include "platform/core/Errors.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// One row of the class table. proc is a function that returns the window procedure, called only
// when its class is registered.
struct StandardClass {
  const char16_t* name;
  WNDPROC (*proc)();
  UINT style;
  int background;  // system colour + 1, 0 for none
  LPCWSTR cursor;
};

// Folds only a to z, which is enough for the table's names. It works on its own copy, so the
// caller's string stays as it was.
std::u16string UpperAscii(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

// Finds the row by name and registers it. A class that exists already counts as success, so it can
// be called repeatedly.
bool RegisterStandardClass(const std::u16string& Name) {
  static const StandardClass classes[] = {
      {u"EDIT", StandardEditProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32513)},
      {u"LISTBOX", StandardListBoxProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32512)},
      {u"COMBOLBOX", StandardListBoxProc, CS_DBLCLKS | CS_SAVEBITS, 0, MAKEINTRESOURCEW(32512)},
      {u"COMBOBOX", StandardComboBoxProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32512)},
      {u"BUTTON", StandardButtonProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32512)},
      {u"STATIC", StandardStaticProc, 0, 0, MAKEINTRESOURCEW(32512)},
      {u"RichEdit20W", StandardRichEditProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32513)},
      {u"RichEdit20A", StandardRichEditProc, CS_DBLCLKS, 0, MAKEINTRESOURCEW(32513)},
  };
  std::u16string up = UpperAscii(Name);
  for (const auto& c : classes) {
    // Both sides are folded, so "ComboLBox", as the combo box spells it, finds "COMBOLBOX".
    if (up != UpperAscii(c.name)) continue;
    WNDCLASSW wc;
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc();
    // Room for one pointer per window; the combo box keeps its ComboState there.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, c.cursor);
    wc.hbrBackground = c.background ? reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(c.background)) : nullptr;
    wc.lpszClassName = c.name;
    // Another thread may have registered it meanwhile.
    return RegisterClassW(&wc) != 0 || GetLastError() == 1410;
  }
  return false;
}

// Without a target the notification is dropped, so controls need not check for a parent.
void SendControlNotify(HWND Target, HWND Control, WORD Code) {
  if (!Target) return;
  SendMessageW(Target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(Control)), Code),
               reinterpret_cast<LPARAM>(Control));
}

int FontTextHeight(HFONT Font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The old font goes back before the context is deleted, as a font should not stay selected in
  // it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm.tmHeight;
}

// Draws into the caller's context if one is given, otherwise starts a paint cycle. The state is
// saved before the font is selected, so the destructor can undo both that and what the control
// changed.
ControlPaint::ControlPaint(HWND Control, HDC Given, HFONT Font)
    : FWindow(Control), FGiven(Given), FDC(Given ? Given : BeginPaint(Control, &FPaint)), FSavedState(SaveDC(FDC)) {
  SelectObject(FDC, Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(DEFAULT_GUI_FONT));
}

ControlPaint::~ControlPaint() {
  RestoreDC(FDC, FSavedState);
  // EndPaint pairs only with the constructor's own BeginPaint; a given context stays the caller's.
  if (!FGiven) EndPaint(FWindow, &FPaint);
}

// The parent may set colours on dc while it answers. The caller must not delete the brush, which
// belongs to the parent or the system.
HBRUSH ControlBrush(HWND Parent, UINT CtlColorMsg, HDC dc, HWND Control, int Fallback) {
  auto brush = reinterpret_cast<HBRUSH>(
      Parent ? SendMessageW(Parent, CtlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Control)) : 0);
  return brush ? brush : GetSysColorBrush(Fallback);
}
