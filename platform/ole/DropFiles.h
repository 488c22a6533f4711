// File-drop blocks: a DROPFILES header followed by NUL-terminated file names and a final
// NUL, 8-bit (UTF-8) or wide. Carried as CF_HDROP on the clipboard and in drags.
// Any thread; nothing raises but std::bad_alloc. A block belongs to whoever made or
// received it until DragFinish (or GlobalFree); readers only lend it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinGdi.h"

using HDROP = HGLOBAL;

struct DROPFILES {
  DWORD pFiles = sizeof(DROPFILES);  // offset of the first name from the block's start
  POINT pt{};  // where the files were dropped, client coordinates
  BOOL fNC = FALSE;  // the point is in the non-client area
  BOOL fWide = FALSE;  // names are UTF-16
};
static_assert(sizeof(DROPFILES) == 20);

// index 0xFFFFFFFF: the number of names. Otherwise the length of name `index` in
// characters without its NUL when buffer is null, or the characters copied (cut to
// size - 1, NUL-terminated). 0 for a bad block or index. Either kind of block reads
// through either call: 8-bit names are UTF-8, so no name is lost on the way.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
// The drop point; TRUE when it lies in the client area, FALSE in the non-client area or
// for a bad block (pt then unchanged).
BOOL DragQueryPoint(HDROP drop, POINT* pt);
// Frees the block (null: nothing).
void DragFinish(HDROP drop);

// A new wide drop block (movable) naming `files`, owned by the caller; null when memory
// runs out.
HDROP CreateDropFilesW(const std::vector<std::u16string>& files, POINT pt = {}, bool nonClient = false);
// The names of a block of either kind; empty for a bad one.
std::vector<std::u16string> ReadDropFiles(HDROP drop);
