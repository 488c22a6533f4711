// Renaming and deleting a container as a whole: every part file and its journal.
// Shared by opening (leftovers of an interrupted repair) and by the repair itself.
#pragma once

#include <string>

namespace esfs {

// False when the container cannot be opened or renamed; a journal left beside the
// target name, which holds no container, is removed first.
bool RenameContainerFiles(const std::string& From, const std::string& To);
// Removes the container's journal and, when it opens, all its parts.
bool DeleteContainerFiles(const std::string& Name);

}  // namespace esfs
