// Registered clipboard formats: one number per name for the whole process.
#pragma once

#include "platform/core/WinTypes.h"

// The number of a named clipboard format, from 0xC000 up; the same name (compared
// without regard to ASCII case) always gives the same number. 0 for an empty or null
// name (last error ERROR_INVALID_PARAMETER) and when the numbers are used up.
// Any thread may call.
UINT RegisterClipboardFormatA(LPCSTR name);
UINT RegisterClipboardFormatW(LPCWSTR name);
inline UINT RegisterClipboardFormat(LPCSTR name) { return RegisterClipboardFormatA(name); }

// Copies the registered name of a format (as first registered) into buffer, cut to
// size - 1 bytes, and returns its length; 0 for a format that has no registered name.
int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size);
