// What the machine has: physical memory, as the engine's caches size themselves by it.
// Any thread; never raises.
#pragma once

#include "platform/core/WinTypes.h"

struct MEMORYSTATUSEX {
  DWORD dwLength = sizeof(MEMORYSTATUSEX);
  DWORD dwMemoryLoad = 0;  // percent of physical memory in use
  ULONGLONG ullTotalPhys = 0;
  ULONGLONG ullAvailPhys = 0;
  ULONGLONG ullTotalPageFile = 0;
  ULONGLONG ullAvailPageFile = 0;
  ULONGLONG ullTotalVirtual = 0;
  ULONGLONG ullAvailVirtual = 0;
  ULONGLONG ullAvailExtendedVirtual = 0;
};

// Fills the record. Physical figures are the machine's, lowered to the limit of the
// process's memory control group when it has one (a container sees its own share).
// The page-file figures add swap; the virtual ones are the address space's.
// FALSE with ERROR_INVALID_PARAMETER when the record or its dwLength is wrong.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
