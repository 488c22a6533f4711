// The images of the system image list and which item shows which.
#pragma once

#include <string>

#include "platform/shell/ShellItems.h"

namespace shell {

// Indexes of the system image list, the same in the small and the large list.
enum ShellIconIndex {
  IconDocument,
  IconFolder,
  IconFolderOpen,
  IconAudio,
  IconPicture,
  IconProgram,
  IconDrive,
  IconRemovable,
  IconComputer,
  IconHome,
  IconTrash,
  IconTrashFull,
  IconLinkOverlay,  // overlay 1
  IconCount
};

// The icon of a file by its name (an executable is a program).
int IconOfFile(const std::string& name, bool folder, bool program, bool open);
// The icon of an item in a folder place.
int IconOfItem(const FolderPlace& place, const ItemData& item, bool open);

}  // namespace shell
