// File and folder queries of SysUtils over the platform's file layer.
#include "platform/rtl/SysUtils.h"

#include <vector>

#include "platform/core/Files.h"

// Answers whether a name is a file or a folder from its attributes, where an empty or unknown name
// is neither, and makes names absolute.
bool FileExists(std::string_view FileName) {
  if (FileName.empty()) return false;
  const DWORD a = GetFileAttributesA(std::string(FileName).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view Directory) {
  if (Directory.empty()) return false;
  const DWORD a = GetFileAttributesA(std::string(Directory).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExpandFileName(std::string_view FileName) {
  if (FileName.empty()) return {};
  const std::string name(FileName);
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetFullPathNameA(name.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return name;
    // A result below the buffer size is the text's length; otherwise it is the size needed, and
    // the call is repeated with more room.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n + 1);
  }
}
