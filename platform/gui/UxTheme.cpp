// The visual-style calls answered by a replaceable provider (by default: no theme), so that
// controls draw their classic look unless a test installs one.
#include "platform/gui/UxTheme.h"

namespace {

// Answers the visual-style calls either by forwarding them to the installed provider or with a
// fixed reply. One process-wide pointer names the current provider; it starts at a built-in
// default object and is read afresh on each forwarded call, so a swap takes effect from the next
// call. The fixed replies take no notice of the provider. Both statics live inside functions and
// are built on first use, so a call made while other globals are still being constructed finds
// them ready.
ThemeProvider& DefaultThemeProvider() {
  static ThemeProvider provider;
  return provider;
}

// Hands out a reference to the pointer itself, so that SetThemeProvider can assign through it.
ThemeProvider*& CurrentThemeProvider() {
  static ThemeProvider* current = &DefaultThemeProvider();
  return current;
}

// Dereferences without a check, which relies on SetThemeProvider never storing null.
ThemeProvider& UxThemeAnswers() { return *CurrentThemeProvider(); }

}  // namespace

ThemeProvider* SetThemeProvider(ThemeProvider* provider) {
  // The old pointer is copied before the assignment below overwrites it. With nothing installed
  // yet it is the default provider's address, not null, so installing A and then B returns the
  // default and then A; handing these back in reverse order restores each earlier state.
  ThemeProvider* old = CurrentThemeProvider();
  CurrentThemeProvider() = provider ? provider : &DefaultThemeProvider();
  return old;
}

BOOL IsThemeActive() { return UxThemeAnswers().IsThemeActive(); }
// Reports success but changes nothing: IsThemeActive still gives the provider's answer afterwards.
HRESULT EnableTheming(BOOL) { return S_OK; }
HTHEME OpenThemeData(HWND hwnd, const WCHAR* classList) {
  // A null class list becomes an empty string, because a std::u16string must not be built from a
  // null pointer. A provider therefore cannot tell null from empty.
  return UxThemeAnswers().OpenThemeData(hwnd, classList ? std::u16string(classList) : std::u16string());
}
HRESULT CloseThemeData(HTHEME theme) { return UxThemeAnswers().CloseThemeData(theme); }
HRESULT DrawThemeParentBackground(HWND, HDC, const RECT*) { return E_FAIL; }
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, const RECT* clip) {
  return UxThemeAnswers().DrawThemeBackground(theme, hdc, part, state, rc, clip);
}
// Fails even when a provider draws the background, so text over a themed part has to be drawn by
// the caller's own means.
HRESULT DrawThemeText(HTHEME, HDC, int, int, const WCHAR*, int, DWORD, DWORD, const RECT*) { return E_FAIL; }
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC hdc, int part, int state, const RECT* bounds, RECT* content) {
  return UxThemeAnswers().GetThemeBackgroundContentRect(theme, hdc, part, state, bounds, content);
}
HRESULT GetThemeBackgroundExtent(HTHEME, HDC, int, int, const RECT*, RECT*) { return E_FAIL; }
HRESULT GetThemePartSize(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, THEMESIZE size, SIZE* out) {
  return UxThemeAnswers().GetThemePartSize(theme, hdc, part, state, rc, size, out);
}
HRESULT GetThemeTextExtent(HTHEME, HDC, int, int, const WCHAR*, int, DWORD, const RECT*, RECT*) { return E_FAIL; }
HRESULT GetThemeTextMetrics(HTHEME, HDC, int, int, TEXTMETRICW*) { return E_FAIL; }
HRESULT GetThemeBackgroundRegion(HTHEME, HDC, int, int, const RECT*, HRGN*) { return E_FAIL; }
HRESULT HitTestThemeBackground(HTHEME, HDC, int, int, DWORD, const RECT*, HRGN, POINT, WORD*) { return E_FAIL; }
HRESULT DrawThemeEdge(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, UINT edge, UINT flags,
                      RECT* content) {
  return UxThemeAnswers().DrawThemeEdge(theme, hdc, part, state, rc, edge, flags, content);
}
HRESULT DrawThemeIcon(HTHEME, HDC, int, int, const RECT*, HIMAGELIST, int) { return E_FAIL; }
BOOL IsThemePartDefined(HTHEME, int, int) { return 0; }
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME, int, int) { return 0; }
// This and the property getters below fail without writing their output, so the caller's variable
// keeps whatever it held before.
HRESULT GetThemeColor(HTHEME, int, int, int, COLORREF*) { return E_FAIL; }
HRESULT GetThemeMetric(HTHEME, HDC, int, int, int, int*) { return E_FAIL; }
HRESULT GetThemeString(HTHEME, int, int, int, WCHAR*, int) { return E_FAIL; }
HRESULT GetThemeBool(HTHEME, int, int, int, BOOL*) { return E_FAIL; }
HRESULT GetThemeInt(HTHEME, int, int, int, int*) { return E_FAIL; }
HRESULT GetThemeEnumValue(HTHEME, int, int, int, int*) { return E_FAIL; }
HRESULT GetThemeFileName(HTHEME, int, int, int, WCHAR*, int) { return E_FAIL; }
HRESULT GetThemePosition(HTHEME, int, int, int, POINT*) { return E_FAIL; }
HRESULT GetThemeFont(HTHEME, HDC, int, int, int, LOGFONTW*) { return E_FAIL; }
HRESULT GetThemeRect(HTHEME, int, int, int, RECT*) { return E_FAIL; }
HRESULT GetThemeMargins(HTHEME, HDC, int, int, int, RECT*, MARGINS*) { return E_FAIL; }
HRESULT GetThemeIntList(HTHEME, int, int, int, INTLIST*) { return E_FAIL; }
HRESULT GetThemePropertyOrigin(HTHEME, int, int, int, int*) { return E_FAIL; }
HRESULT SetWindowTheme(HWND, const WCHAR*, const WCHAR*) { return S_OK; }
// The system colour, brush and size queries ignore the theme handle and pass the index on to the
// plain system calls, so they work with a null theme too.
COLORREF GetThemeSysColor(HTHEME, int colorId) { return GetSysColor(colorId); }
HBRUSH GetThemeSysColorBrush(HTHEME, int colorId) { return GetSysColorBrush(colorId); }
int GetThemeSysSize(HTHEME, int sizeId) { return GetSystemMetrics(sizeId); }
BOOL GetThemeSysBool(HTHEME, int) { return 0; }
HRESULT GetThemeSysFont(HTHEME, int, LOGFONTW*) { return E_FAIL; }
HRESULT GetThemeSysString(HTHEME, int, WCHAR*, int) { return E_FAIL; }
HRESULT GetThemeSysInt(HTHEME, int, int*) { return E_FAIL; }
BOOL IsAppThemed() { return UxThemeAnswers().IsAppThemed(); }
// Null even for a window whose OpenThemeData call succeeded, since no handle is recorded per
// window.
HTHEME GetWindowTheme(HWND) { return nullptr; }
HRESULT EnableThemeDialogTexture(HWND, DWORD) { return S_OK; }
BOOL IsThemeDialogTextureEnabled(HWND) { return 0; }
DWORD GetThemeAppProperties() { return UxThemeAnswers().GetThemeAppProperties(); }
// The flags are dropped; GetThemeAppProperties goes on returning what the provider says.
void SetThemeAppProperties(DWORD) {}
HRESULT GetThemeDocumentationProperty(const WCHAR*, const WCHAR*, WCHAR*, int) { return E_FAIL; }
HRESULT GetCurrentThemeName(WCHAR*, int, WCHAR*, int, WCHAR*, int) { return E_FAIL; }
