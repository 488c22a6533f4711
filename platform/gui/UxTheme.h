// Visual styles. The program draws its classic look for now: every query answers
// that no theme is active, and the themed calls fail so callers fall back.
#pragma once

#include "platform/gui/WinGdi.h"

struct HTHEME__;
using HTHEME = HTHEME__*;

BOOL IsThemeActive();
BOOL IsAppThemed();
HTHEME OpenThemeData(void* hwnd, const WCHAR* classList);  // always null
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, const RECT* rc, const RECT* clip);
HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, const WCHAR* text, int count, DWORD flags,
                      DWORD flags2, const RECT* rc);
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC hdc, int part, int state, const RECT* bounds, RECT* content);
