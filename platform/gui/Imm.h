// The input method manager: what an input method composed and committed, and where
// its window should stand. Committed text arrives as WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION (GCS_RESULTSTR), WM_IME_ENDCOMPOSITION, then, through the default
// window procedure, one WM_CHAR per UTF-16 unit. For the thread that owns the window; an
// input context from ImmGetContext goes back with ImmReleaseContext.
#pragma once

#include "platform/gui/WinUser.h"

struct HIMC__;
using HIMC = HIMC__*;

inline constexpr DWORD GCS_COMPREADSTR = 0x1, GCS_COMPSTR = 0x8, GCS_CURSORPOS = 0x80, GCS_RESULTREADSTR = 0x200,
                       GCS_RESULTSTR = 0x800;
inline constexpr LONG IMM_ERROR_NODATA = -1, IMM_ERROR_GENERAL = -2;
inline constexpr DWORD CFS_DEFAULT = 0x0, CFS_RECT = 0x1, CFS_POINT = 0x2, CFS_FORCE_POSITION = 0x20;

struct COMPOSITIONFORM {
  DWORD dwStyle = 0;
  POINT ptCurrentPos;  // client coordinates of the window
  RECT rcArea;
};

// The window's input context (one per thread); null for a window of another thread.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
// Bytes of the string asked for (GCS_RESULTSTR: the last committed text; GCS_COMPSTR:
// the text being composed), copied when the buffer is given and large enough;
// IMM_ERROR_GENERAL for an unknown index or context.
LONG ImmGetCompositionStringW(HIMC himc, DWORD index, void* buffer, DWORD bytes);
// Where the input method's window goes: the caret position of the window.
BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC himc, COMPOSITIONFORM* form);
