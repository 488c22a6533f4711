// Global memory blocks: the movable, lockable memory the clipboard and drag-and-drop
// hand between parts of the program. A block's size is exactly what was asked for.
#pragma once

#include <cstddef>

#include "platform/core/WinTypes.h"

using HGLOBAL = HANDLE;
using SIZE_T = std::size_t;

inline constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_MODIFY = 0x0080,
                      GMEM_DDESHARE = 0x2000, GMEM_SHARE = 0x2000, GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
                      GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF, GMEM_INVALID_HANDLE = 0x8000;

// A block of `bytes` bytes (0 allowed); null and ERROR_NOT_ENOUGH_MEMORY when it cannot
// be had. A fixed block's handle is its address; a movable one is reached through
// GlobalLock. Thread-safe.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// A new size (GMEM_ZEROINIT clears what grows); the handle of a movable block stays.
// With GMEM_MODIFY only the flags change. Null on failure, the block untouched.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Null on success; the handle back (and ERROR_INVALID_HANDLE) when it is not a block.
HGLOBAL GlobalFree(HGLOBAL mem);
// The block's address, its lock count raised for movable blocks; null for a bad handle.
void* GlobalLock(HGLOBAL mem);
// FALSE once the lock count is back to 0 (last error NO_ERROR) or for a bad handle.
BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for; 0 for a bad handle.
SIZE_T GlobalSize(HGLOBAL mem);
// The lock count in the low byte; GMEM_INVALID_HANDLE for a bad handle.
UINT GlobalFlags(HGLOBAL mem);
// The handle of a block from an address GlobalLock gave; null when none.
HGLOBAL GlobalHandle(const void* address);
