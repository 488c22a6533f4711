// FolderExists over the platform's file attributes.
#include "fx/FileUtil.h"

#include "platform/core/Files.h"

bool FolderExists(const std::string& Path) {
  DWORD attributes = GetFileAttributesA(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
