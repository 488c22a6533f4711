// Visual styles. The answers come from a replaceable provider; the default one has no
// theme: OpenThemeData gives null, the themed calls fail and the queries answer no, so
// callers draw their classic look. Tests install a provider of their own.
#pragma once

#include <string>

#include "platform/core/Com.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/WinUser.h"

// Declares the theme handle, the small records the calls exchange, the provider interface and the
// free functions that controls call. A control opens a theme for a class list, passes the handle
// to the drawing and measuring calls, and closes it at the end. Calls that have a matching
// ThemeProvider method can be answered by an installed provider; the rest have fixed answers or
// read system settings. The handle's struct is only declared here, so a provider is free to choose
// what its handles point to.
struct HTHEME__;
using HTHEME = HTHEME__*;

// Passed unchanged to the provider's GetThemePartSize, which decides what each value means for its
// parts.
enum THEMESIZE { TS_MIN, TS_TRUE, TS_DRAW };
// The order is left, right, top, bottom, unlike RECT's left, top, right, bottom. The list {1, 2,
// 3, 4} gives a right margin of 2 here, but a top of 2 in a RECT.
struct MARGINS {
  int cxLeftWidth = 0, cxRightWidth = 0, cyTopHeight = 0, cyBottomHeight = 0;
};
// The values sit inline in a fixed array, so the record needs no separate allocation, but each one
// takes 403 ints of space, which matters for a local variable.
struct INTLIST {
  int iValueCount = 0;
  int iValues[402] = {};
};

// Where the theme calls are answered. Every method has the no-theme answer by default,
// so a provider overrides only what it means to answer.
class ThemeProvider {
public:
  // Virtual so that an owner can delete a derived provider through this base. SetThemeProvider
  // never deletes one, so a provider must stay alive for as long as it is installed.
  virtual ~ThemeProvider() = default;
  virtual BOOL IsThemeActive() { return 0; }
  virtual BOOL IsAppThemed() { return 0; }
  // Null means there is no theme for the class list. A provider that returns real handles should
  // override CloseThemeData as well, since the default one rejects them.
  virtual HTHEME OpenThemeData(HWND, const std::u16string& /*classList*/) { return nullptr; }
  // Closing null succeeds, matching the null that the default OpenThemeData gives; any other
  // handle cannot have come from this default and is refused.
  virtual HRESULT CloseThemeData(HTHEME theme) { return theme ? E_FAIL : S_OK; }
  // The first rectangle is the area to draw and the second the clip, in the order the free
  // function passes them.
  virtual HRESULT DrawThemeBackground(HTHEME, HDC, int /*part*/, int /*state*/, const RECT*, const RECT*) {
    return E_FAIL;
  }
  // On this default failure the content rectangle is left unwritten, so a caller must check the
  // result before using it.
  virtual HRESULT DrawThemeEdge(HTHEME, HDC, int /*part*/, int /*state*/, const RECT*, UINT /*edge*/, UINT /*flags*/,
                                RECT* /*content*/) {
    return E_FAIL;
  }
  // The SIZE is likewise untouched on failure; callers need a fallback size of their own.
  virtual HRESULT GetThemePartSize(HTHEME, HDC, int /*part*/, int /*state*/, const RECT*, THEMESIZE, SIZE*) {
    return E_FAIL;
  }
  virtual HRESULT GetThemeBackgroundContentRect(HTHEME, HDC, int /*part*/, int /*state*/, const RECT* /*bounds*/,
                                                RECT* /*content*/) {
    return E_FAIL;
  }
  // STAP_ALLOW_NONCLIENT (1), STAP_ALLOW_CONTROLS (2), STAP_ALLOW_WEBCONTENT (4).
  virtual DWORD GetThemeAppProperties() { return 0; }
};

// Installs a provider (not owned) and returns the previous one; null puts the default back.
ThemeProvider* SetThemeProvider(ThemeProvider* provider);

// BOOL answers and HRESULT answers read in opposite ways: S_OK is zero, so a bare truth test on an
// HRESULT call such as DrawThemeBackground takes success for failure.
BOOL IsThemeActive();
HRESULT EnableTheming(BOOL enable);
// The handle may be null, which tells the caller to draw the classic look.
HTHEME OpenThemeData(HWND hwnd, const WCHAR* classList);
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeParentBackground(HWND hwnd, HDC hdc, const RECT* rc);
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, const RECT* clip);
HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, const WCHAR* text, int count, DWORD flags,
                      DWORD flags2, const RECT* rc);
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC hdc, int part, int state, const RECT* bounds, RECT* content);
HRESULT GetThemeBackgroundExtent(HTHEME theme, HDC hdc, int part, int state, const RECT* content, RECT* extent);
HRESULT GetThemePartSize(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, THEMESIZE size, SIZE* out);
HRESULT GetThemeTextExtent(HTHEME theme, HDC hdc, int part, int state, const WCHAR* text, int count, DWORD flags,
                           const RECT* bounds, RECT* extent);
HRESULT GetThemeTextMetrics(HTHEME theme, HDC hdc, int part, int state, TEXTMETRICW* tm);
HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, HRGN* region);
HRESULT HitTestThemeBackground(HTHEME theme, HDC hdc, int part, int state, DWORD options, const RECT* rc, HRGN region,
                               POINT pt, WORD* hit);
HRESULT DrawThemeEdge(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, UINT edge, UINT flags, RECT* content);
HRESULT DrawThemeIcon(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, HIMAGELIST list, int index);
// Answers no for every part, including those an installed provider can draw, so it cannot be used
// to find out what the provider supports.
BOOL IsThemePartDefined(HTHEME theme, int part, int state);
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);
HRESULT GetThemeColor(HTHEME theme, int part, int state, int prop, COLORREF* color);
HRESULT GetThemeMetric(HTHEME theme, HDC hdc, int part, int state, int prop, int* value);
HRESULT GetThemeString(HTHEME theme, int part, int state, int prop, WCHAR* buffer, int size);
HRESULT GetThemeBool(HTHEME theme, int part, int state, int prop, BOOL* value);
HRESULT GetThemeInt(HTHEME theme, int part, int state, int prop, int* value);
HRESULT GetThemeEnumValue(HTHEME theme, int part, int state, int prop, int* value);
HRESULT GetThemeFileName(HTHEME theme, int part, int state, int prop, WCHAR* buffer, int size);
HRESULT GetThemePosition(HTHEME theme, int part, int state, int prop, POINT* pt);
HRESULT GetThemeFont(HTHEME theme, HDC hdc, int part, int state, int prop, LOGFONTW* font);
HRESULT GetThemeRect(HTHEME theme, int part, int state, int prop, RECT* rc);
HRESULT GetThemeMargins(HTHEME theme, HDC hdc, int part, int state, int prop, RECT* rc, MARGINS* margins);
HRESULT GetThemeIntList(HTHEME theme, int part, int state, int prop, INTLIST* list);
HRESULT GetThemePropertyOrigin(HTHEME theme, int part, int state, int prop, int* origin);
// Reports success without storing the names, so later OpenThemeData calls are not affected by it.
HRESULT SetWindowTheme(HWND hwnd, const WCHAR* subAppName, const WCHAR* subIdList);
COLORREF GetThemeSysColor(HTHEME theme, int colorId);
HBRUSH GetThemeSysColorBrush(HTHEME theme, int colorId);
int GetThemeSysSize(HTHEME theme, int sizeId);
// Always 0, without consulting the provider or the system settings.
BOOL GetThemeSysBool(HTHEME theme, int boolId);
HRESULT GetThemeSysFont(HTHEME theme, int fontId, LOGFONTW* font);
HRESULT GetThemeSysString(HTHEME theme, int stringId, WCHAR* buffer, int size);
HRESULT GetThemeSysInt(HTHEME theme, int intId, int* value);
BOOL IsAppThemed();
HTHEME GetWindowTheme(HWND hwnd);
HRESULT EnableThemeDialogTexture(HWND hwnd, DWORD flags);
BOOL IsThemeDialogTextureEnabled(HWND hwnd);
DWORD GetThemeAppProperties();
void SetThemeAppProperties(DWORD flags);
HRESULT GetThemeDocumentationProperty(const WCHAR* themeName, const WCHAR* propertyName, WCHAR* buffer, int size);
// Fails without touching the three buffers, so they hold no terminated string unless the caller
// put one there.
HRESULT GetCurrentThemeName(WCHAR* fileName, int fileSize, WCHAR* colorName, int colorSize, WCHAR* sizeName,
                            int sizeSize);
