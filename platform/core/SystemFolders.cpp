// The system and Windows folder queries, which have no folder to answer on this platform and say
// so.
#include "platform/core/SystemFolders.h"

#include "platform/core/Errors.h"

namespace {

UINT NoSystemFolder(LPWSTR buffer, UINT size) {
  if (buffer && size > 0) buffer[0] = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // namespace

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return NoSystemFolder(buffer, size); }
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return NoSystemFolder(buffer, size); }
