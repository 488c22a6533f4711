// The change hub's side the namespace uses: folders to watch, and what tests look at.
// Any thread (the hub has one lock); nothing raises but std::bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shell {

// Watches a folder for changes (the newest ChangeWatchCap() folders are kept, the one
// used longest ago dropped first).
void WatchFolderForChanges(const std::string& folder);
// The folders watched now, the one used longest ago first.
std::vector<std::string> FoldersWatchedForChanges();
// How many folders are watched at most, the special folders included.
std::size_t ChangeWatchCap();
// What the hub does when the kernel's queue overflows (SHCNE_UPDATEDIR for every
// watched folder); called by the hub itself, and by tests that cannot fill the queue.
void ChangeQueueOverflowed();

}  // namespace shell
