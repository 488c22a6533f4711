// Files the program keeps between runs (its settings, layouts, remembered lists): read
// only when they are regular files of a bounded size, written whole by a temporary file
// renamed over the old one. Such a file may have been left damaged by a failing disk or
// replaced by someone else, so reading one must neither block, nor run without end, nor
// take more memory than the caller allows.
// Plain POSIX paths ('/' separated, no case-insensitive lookup). Any thread; no shared
// state. Nothing raises but std::bad_alloc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// What ReadKeptFile found.
struct KeptFileRead {
  bool ok = false;  // bytes holds the whole file
  bool missing = false;  // nothing has that name (a dangling link counts): not a fault
  // What is there is no regular file, or is larger than the bound: the file is not worth
  // keeping where it is (unlike one that could not be read for an error, a denied access).
  bool refused = false;
  std::string bytes;
  // Why the file was not read, in words for the user ("is a named pipe, not a file",
  // "is larger than 16777216 bytes", an error text); empty when ok or missing.
  std::string reason;
};

// Reads `path` whole when, links followed, it is a regular file of at most `maxBytes`
// bytes. A pipe, socket, device or folder is refused without being waited on (the name
// is stated first and opened with O_NONBLOCK, and the open file is stated again), and
// so is a file larger than the bound, or one that grows past it while being read.
KeptFileRead ReadKeptFile(const std::string& path, std::uint64_t maxBytes);

// What WriteKeptFile did.
struct KeptFileWritten {
  bool ok = false;
  bool created = false;  // the temporary file was made: a later step failed
  int error = 0;  // the errno of the step that failed
  std::string reason;  // in words; empty when ok
};

// Replaces the file at `path` with `bytes`: a temporary file in the same folder is
// written, synced and renamed over the target, and the folder is synced, so a failure
// or a crash at any point leaves either the old file or the new one, never a part.
// Where `path` is a symbolic link it is followed (chains too) and the file it leads to
// is replaced by a rename in that file's folder; the link stays. A target that exists
// but is not a regular file (a pipe, a device, a folder) is refused and left alone. An
// existing file keeps its permission bits; a new one gets `newMode` (less the umask).
// The folder must exist.
KeptFileWritten WriteKeptFile(const std::string& path, std::string_view bytes, mode_t newMode = 0600);

// Moves what is at `path` (the link itself where it is one) out of the way, to
// `path` + `suffix` (an older one there is replaced): "<path>.refused" for what is no file
// or too large, "<path>.damaged" for a file read whole that makes no sense. The next save
// writes a fresh file in its place and the one set aside stays for the user to look at or
// put back. The new name, or empty when it could not be moved.
std::string SetKeptFileAside(const std::string& path, const std::string& suffix = ".refused");

}  // namespace core
