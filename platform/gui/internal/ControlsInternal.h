// The window procedures of the standard classes, for their registration.
#pragma once

#include "platform/gui/WinUser.h"

WNDPROC StandardEditProc();
WNDPROC StandardListBoxProc();
WNDPROC StandardComboBoxProc();
WNDPROC StandardButtonProc();
WNDPROC StandardStaticProc();

// The drop-down list tells its combo box that the user picked (wParam 1) or dismissed
// (0) it.
inline constexpr UINT kComboListDone = WM_USER + 0x3F0;
// A combo box fills a COMBOBOXINFO (lParam) and answers TRUE.
inline constexpr UINT kComboGetInfo = WM_USER + 0x3F1;
