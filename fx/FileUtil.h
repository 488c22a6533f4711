// Folder test over the platform's file attributes.
#pragma once

#include <string>

// True when Path's attributes can be read and name a folder; False for a file, a missing
// path or one that cannot be looked at. Any thread.
bool FolderExists(const std::string& Path);
