// The change hub's side the namespace uses: folders to watch, and what tests look at.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shell {

// Watches a folder for changes (the newest ChangeWatchCap() folders are kept, the one
// used longest ago dropped first).
void WatchFolderForChanges(const std::string& folder);
std::vector<std::string> FoldersWatchedForChanges();
std::size_t ChangeWatchCap();
// What the hub does when the kernel's queue overflows (SHCNE_UPDATEDIR for every
// watched folder); called by the hub itself, and by tests that cannot fill the queue.
void ChangeQueueOverflowed();

}  // namespace shell
