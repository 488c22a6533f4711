// Parsing paths and names into ID lists through the desktop folder, binding an ID list
// to its folder, and measuring and walking lists. Failures give null, never exceptions.
#pragma once

#include <string>

#include "platform/shell/ShlObj.h"

namespace uoPIDL {

// The absolute list of an 8-bit (UTF-8) path; null when it does not parse. The caller
// frees it with the task allocator.
LPITEMIDLIST ParsePathToIDList(const std::string& Path);
// The folder of an absolute list (the desktop itself for the empty list); Folder is null
// on failure. The caller releases Folder.
void BindToFolder(LPCITEMIDLIST IDList, IShellFolder*& Folder);
// A name relative to Folder; null on failure.
LPITEMIDLIST ParseRelativeIDList(IShellFolder* Folder, const std::string& Name);
int IDListSize(LPCITEMIDLIST IDList);  // 0 for null
LPITEMIDLIST NextItemID(LPCITEMIDLIST IDList);  // null for null

}  // namespace uoPIDL
