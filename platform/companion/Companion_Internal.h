// Shared by the two halves of the companion library: file names and the rewrite
// through a copy.
#pragma once

#include <functional>
#include <string>

namespace companion {

// The name as it exists on disk ('\' separators and case differences resolved).
std::string DiskPath(const std::string& Name);

// Copies the file to a new file in its own folder, lets Edit change the copy, and puts
// the copy in the file's place (keeping its permissions) only when Edit returned true
// and everything reached the disk. Anything else removes the copy and leaves the file
// untouched. A file without write permission is refused.
bool RewriteThroughCopy(const std::string& Path, const std::function<bool(const std::string& Copy)>& Edit);

// Makes TagLib keep quiet about the damaged files it is shown.
void SilenceTagLib();

}  // namespace companion
