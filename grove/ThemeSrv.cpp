// Theme services: the counted binding, element tables and the main window's theme hook.
#include "grove/ThemeSrv.h"

#include <memory>
#include <mutex>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

namespace grove_theme {

// Guards the count and the flag below. Instance and Subclasser aren't covered and belong to the
// user-interface thread.
std::mutex BindingLock;
int BindingCount = 0;
bool BindingLoaded = false;

// The common controls of this platform are of version 6 (packed 6.0).
constexpr std::uint32_t CommonControlsVersion = 0x60000;
constexpr DWORD STAP_ALLOW_CONTROLS = 2;

std::unique_ptr<TThemeServices> Instance;
TThemeServices* Subclasser = nullptr;  // the object whose procedure the window runs

// Indexed by TThemedElement, so the order must match the enumeration exactly; a new element needs
// its name at the same place.
const char16_t* const ClassNames[teElementCount] = {
    u"button",   u"clock",    u"combobox", u"edit",      u"explorerbar", u"header",     u"listview", u"menu",
    u"page",     u"progress", u"rebar",    u"scrollbar", u"spin",        u"startpanel", u"status",   u"tab",
    u"taskband", u"taskbar",  u"toolbar",  u"tooltip",   u"trackbar",    u"traynotify", u"treeview", u"window"};

}  // namespace grove_theme

using namespace grove_theme;

bool LoadUxTheme() {
  std::lock_guard<std::mutex> lock(BindingLock);
  ++BindingCount;
  // The layer is part of the platform, so binding it cannot fail.
  BindingLoaded = true;
  return BindingLoaded;
}

void UnloadUxTheme() {
  std::lock_guard<std::mutex> lock(BindingLock);
  if (BindingCount > 0) --BindingCount;
  // The binding stays for as long as one user is left, so each load needs its own unload.
  if (BindingCount == 0) BindingLoaded = false;
}

int UxThemeReferences() {
  std::lock_guard<std::mutex> lock(BindingLock);
  return BindingCount;
}

bool UxThemesActive() {
  {
    // The lock covers just the flag and is released before the theme calls.
    std::lock_guard<std::mutex> lock(BindingLock);
    if (!BindingLoaded) return false;
  }
  return IsAppThemed() && IsThemeActive();
}

const char16_t* ThemeClassName(TThemedElement Element) { return ClassNames[Element]; }

TThemeServices::TThemeServices(HWND Window) : FWindow(Window) {
  // One object at a time can follow a window, because the static window procedure finds its object
  // through Subclasser.
  if (FWindow && IsWindow(FWindow) && !Subclasser) {
    FPreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TThemeServices::ThemeWindowProc)));
    Subclasser = this;
  }
  FThemesAvailable = LoadUxTheme();
  // Must come after LoadUxTheme: without a binding, UxThemesActive reports false.
  UpdateThemes();
}

// The order matters: first no more window messages can reach the object, then its handles are
// closed, and last its use of the layer is dropped.
TThemeServices::~TThemeServices() {
  Unsubclass();
  UnloadThemeData();
  UnloadUxTheme();
}

void TThemeServices::Unsubclass() {
  if (Subclasser != this) return;
  // The window may be destroyed already; then there is no procedure to put back.
  if (FPreviousProc && IsWindow(FWindow))
    SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPreviousProc));
  Subclasser = nullptr;
}

LRESULT TThemeServices::ThemeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TThemeServices* self = Subclasser;
  // Read before the message is handled, as WM_DESTROY clears Subclasser. The message still goes on
  // to the window's former procedure, which sees every message handled here too.
  WNDPROC previous = self ? self->FPreviousProc : nullptr;
  if (self && msg == WM_DESTROY) {
    self->Unsubclass();
  } else if (self && msg == WM_THEMECHANGED) {
    self->UpdateThemes();
    self->DoOnThemeChange();
  }
  return previous ? CallWindowProcW(previous, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

HTHEME TThemeServices::GetThemeHandle(TThemedElement Element) {
  if (!FUseThemes) return nullptr;
  // Handles are opened on demand and kept until UnloadThemeData. A failed opening stays null and
  // is tried again at the next call.
  if (!FThemeData[Element])
    FThemeData[Element] = OpenThemeData(FWindow, reinterpret_cast<const WCHAR*>(ClassNames[Element]));
  return FThemeData[Element];
}

// Codes 2 to 8 are states 1 to 7 of part 1, and 9 is part 2, state 1. Code 5, for example, gives
// part 1, state 4.
TThemedElementDetails TThemeServices::EditElementDetails(int Code) {
  if (Code <= 1) return {teEdit, 0, Code + 1};
  if (Code == 9) return {teEdit, 2, 1};
  return {teEdit, 1, Code - 1};
}

TThemedElementDetails TThemeServices::HeaderElementDetails(int Code) {
  if (Code <= 1) return {teHeader, 0, Code + 1};
  if (Code >= 11) return {teHeader, 4, Code - 10};
  // Three states for each part: code 6 gives part 1 + 4 / 3 = 2 and state 1 + 4 % 3 = 2. Codes 2
  // to 10 thus cover parts 1 to 3, and 11 and 12 are states 1 and 2 of part 4.
  return {teHeader, 1 + (Code - 2) / 3, 1 + (Code - 2) % 3};
}

// Codes 2 to 6 are states 1 to 5 of part 1, 7 and 8 are states 1 and 2 of part 2, and 9 is part 3,
// state 1.
TThemedElementDetails TThemeServices::TreeviewElementDetails(int Code) {
  if (Code <= 1) return {teTreeview, 0, Code + 1};
  if (Code <= 6) return {teTreeview, 1, Code - 1};
  if (Code <= 8) return {teTreeview, 2, Code - 6};
  return {teTreeview, 3, 1};
}

void TThemeServices::DrawElement(HDC DC, const TThemedElementDetails& Details, const RECT& R, const RECT* ClipRect) {
  DrawThemeBackground(GetThemeHandle(Details.Element), DC, Details.Part, Details.State, &R, ClipRect);
}

void TThemeServices::PaintTreeBorder(TWinControl* Tree, bool EraseCorner) {
  HWND hwnd = Tree->Handle();
  LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE), style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (!(exStyle & WS_EX_CLIENTEDGE)) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  // A window device context has its origin at the window's corner, so the screen rectangle is
  // moved to 0, 0.
  OffsetRect(&r, -r.left, -r.top);
  HDC dc = GetWindowDC(hwnd);
  // Gives the device context back however the function is left, an exception included.
  struct Release {
    HWND W;
    HDC D;
    ~Release() { ReleaseDC(W, D); }
  } release{hwnd, dc};
  RECT inner = r;
  InflateRect(&inner, -2, -2);
  if (EraseCorner && (style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    // In a window of 200 by 100 with scroll bars 17 wide, the inner area ends at 198, 98 and the
    // corner runs from 181, 81 to there.
    RECT corner{inner.right - GetSystemMetrics(SM_CXVSCROLL), inner.bottom - GetSystemMetrics(SM_CYHSCROLL),
                inner.right, inner.bottom};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  // Shuts the inside out of the clip region, so that drawing the full background below changes
  // just the frame. The corner lies inside and must be filled before this.
  ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  DrawElement(dc, EditElementDetails(2), r);
}

void TThemeServices::UpdateThemes() {
  // Handles opened under the former theme must not be used under the new one. They exist only
  // while FUseThemes is true, so it is tested before it is read again.
  if (FUseThemes) UnloadThemeData();
  // The major version stands in the upper 16 bits, so 0x5FFFF is the highest value below version
  // 6.0.
  FUseThemes = UxThemesActive() && CommonControlsVersion > 0x5FFFF;
  FControlsEnabled = FUseThemes && (GetThemeAppProperties() & STAP_ALLOW_CONTROLS) != 0;
}

void TThemeServices::UnloadThemeData() {
  if (FWindow && !IsWindow(FWindow)) return;
  for (HTHEME& theme : FThemeData)
    if (theme) {
      CloseThemeData(theme);
      // A null entry makes GetThemeHandle open the class again at its next use.
      theme = nullptr;
    }
}

void TThemeServices::DoOnThemeChange() {
  if (OnThemeChange) OnThemeChange(this);
}

TThemeServices* ThemeServices() {
  // Without an Application the object has no window and follows no theme changes. It isn't made
  // again later, unless FreeThemeServices is called in between.
  if (!Instance) Instance = std::make_unique<TThemeServices>(Application ? Application->Handle() : nullptr);
  return Instance.get();
}

// Pointers got from ThemeServices() are invalid after this; the next call makes a new object.
void FreeThemeServices() { Instance.reset(); }
