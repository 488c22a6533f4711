// Small helpers around the shell's item ID lists (PIDLs) and the special folders a
// folder dialog can start from. Every list these helpers make or free lives in the
// shell's task allocator (SHGetMalloc). Threads: any thread that may call the shell.
#pragma once

#include <string>

#include "platform/shell/ShlObj.h"

enum TShellFolders {
  sfoDesktopExpanded,
  sfoDesktop,
  sfoPrograms,
  sfoControlPanel,
  sfoPrinters,
  sfoPersonal,
  sfoFavorites,
  sfoStartup,
  sfoRecent,
  sfoSendto,
  sfoRecycleBin,
  sfoStartMenu,
  sfoDesktopDirectory,
  sfoMyComputer,
  sfoNetwork,
  sfoNetworkNeighborhood,
  sfoFonts,
  sfoTemplates,
  sfoCommonStartMenu,
  sfoCommonPrograms,
  sfoCommonStartup,
  sfoCommonDesktopDirectory,
  sfoAppData,
  sfoPrintHood,
  sfoCustom
};

// The special-folder number of a value (sfoDesktopExpanded: 0xFEFE, which names no
// folder, so the dialog gets no root and shows the whole desktop; sfoCustom: -1).
int ShellFolderNumber(TShellFolders Folder);
// sfoCustom: the list of CustomPath; any other: the special folder's list. Null when it
// cannot be resolved. The caller frees the list (FreePIDL).
LPITEMIDLIST GetFolderPIDL(TShellFolders Folder, const std::string& CustomPath);
// Frees a list the task allocator made (others are left alone).
void FreePIDL(LPITEMIDLIST PIDL);
// The file-system path of an absolute list, of any length and never cut inside a UTF-8
// sequence; false with an empty Path when the list has none (a virtual folder).
bool GetPathFromPIDL(LPCITEMIDLIST PIDL, std::string& Path);
// The desktop folder parses Path (UTF-8); null when it does not parse.
LPITEMIDLIST GetPIDLFromPath(const std::string& Path);
// The item after the first; null for null, a first item of size 0, or when the next is
// the terminator.
LPITEMIDLIST NextPIDLItem(LPCITEMIDLIST PIDL);
// The bytes of the list with its 2-byte terminator; 0 for null.
UINT PIDLSize(LPCITEMIDLIST PIDL);
// A copy in the task allocator; null for null or without an allocator.
LPITEMIDLIST ClonePIDL(LPCITEMIDLIST PIDL);
