#include "platform/gui/UxTheme.h"

BOOL IsThemeActive() { return 0; }
BOOL IsAppThemed() { return 0; }
HTHEME OpenThemeData(void*, const WCHAR*) { return nullptr; }
HRESULT CloseThemeData(HTHEME theme) { return theme ? E_FAIL : S_OK; }
HRESULT DrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) { return E_FAIL; }
HRESULT DrawThemeText(HTHEME, HDC, int, int, const WCHAR*, int, DWORD, DWORD, const RECT*) { return E_FAIL; }
HRESULT GetThemeBackgroundContentRect(HTHEME, HDC, int, int, const RECT*, RECT*) { return E_FAIL; }
