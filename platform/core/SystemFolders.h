// The system's own folders. There is no system or Windows folder on this platform:
// both queries report failure (0 and ERROR_NOT_SUPPORTED), and the buffer is left empty.
// Any thread; nothing is kept.
#pragma once

#include "platform/core/WinTypes.h"

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
