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

// WM_GETDLGCODE answers of the classes (the framework names them DLGC_ in Controls.h).
inline constexpr LRESULT kDlgWantArrows = 0x1, kDlgWantAllKeys = 0x4, kDlgHasSetSel = 0x8,
                         kDlgDefPushButton = 0x10, kDlgUndefPushButton = 0x20, kDlgRadioButton = 0x40,
                         kDlgWantChars = 0x80, kDlgStatic = 0x100, kDlgButton = 0x2000;
