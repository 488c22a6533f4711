// Copying a bitmap, clipboard format numbers by name, and the two blocks a drag of
// files carries: the file-drop block (CF_HDROP) and the ID list array ("Shell IDList
// Array"). User-interface thread only.
#pragma once

#include <string>

#include "platform/gui/WinGdi.h"
#include "platform/rtl/Classes.h"

namespace uoutil {

// A screen-compatible copy of the bitmap's pixels; 0 for 0 or when it cannot be made.
HBITMAP CopyBitmapHandle(HBITMAP Bitmap);
// 0 for an empty name; 1..16 for the decimal names of the standard formats; otherwise
// the number the name is registered under.
UINT ClipboardFormatFromName(const std::string& Name);
// A wide DROPFILES block: header (offset 20, point 0,0, non-client 0, wide 1), then each
// Folder + "/" + name (no separator added when Folder is empty or ends with one; every
// "\" becomes "/") as UTF-16 with a zero unit, then one more zero unit.
void MakeDropFilesBlock(const std::string& Folder, const TStrings& Names, std::string& Block);
// A CIDA block: count N, N+1 offsets, the folder's absolute list (the desktop's empty
// list for an empty Folder, whose names are then full paths), then each name's list
// relative to it, then one zero byte. Names that do not parse are left out. Block is
// empty when the folder cannot be parsed or bound.
void MakeShellIDListBlock(const std::string& Folder, const TStrings& Names, std::string& Block);

}  // namespace uoutil
