// The system's file dialogs as calls: GetOpenFileName and GetSaveFileName, shown as the
// framework's file dialog (Dialogs.h, answerable the same way in tests). On the thread
// that runs the windows; FALSE when the user cancels or the buffer is too small (the
// reason in CommDlgExtendedError when it has one).
#pragma once

#include "platform/gui/WinUser.h"

inline constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                       OFN_SHOWHELP = 0x10, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                       OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                       OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000, OFN_EXPLORER = 0x80000,
                       OFN_NODEREFERENCELINKS = 0x100000, OFN_ENABLESIZING = 0x800000;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
  DWORD lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  // Pairs of description and patterns, each zero-terminated, the list ending with an
  // empty string.
  const WCHAR* lpstrFilter = nullptr;
  WCHAR* lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // from 1
  // In: the initial name; out: the path, or with OFN_ALLOWMULTISELECT and several files
  // the folder, then each name, each zero-terminated, and an empty string.
  WCHAR* lpstrFile = nullptr;
  DWORD nMaxFile = 0;  // characters of lpstrFile
  WCHAR* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const WCHAR* lpstrInitialDir = nullptr;
  const WCHAR* lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  const WCHAR* lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  const WCHAR* lpTemplateName = nullptr;
};

// TRUE with the chosen name(s) in lpstrFile; FALSE when cancelled, or when the buffer is
// too small (CommDlgExtendedError then answers FNERR_BUFFERTOOSMALL).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
// The reason of the thread's last failed dialog call; 0 after a cancel.
DWORD CommDlgExtendedError();
