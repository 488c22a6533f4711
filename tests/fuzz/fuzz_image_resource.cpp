// Resource and image-file bytes (bare DIBs, .ico / .cur directories, PNG): loading
// gives a picture, an icon or nothing, never a crash. The first byte picks the kind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gui/WinUser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  UINT kind = data[0] % 3;  // IMAGE_BITMAP, IMAGE_ICON, IMAGE_CURSOR
  static std::vector<uint8_t> bytes;
  bytes.assign(data + 1, data + size);
  static const char* const kTypes[] = {RT_BITMAP, RT_ICON, RT_CURSOR};
  RegisterLinkedResource(kTypes[kind], "FUZZ", bytes.data(), static_cast<DWORD>(bytes.size()));
  HANDLE h = LoadImageA(HInstance(), "FUZZ", kind, 0, 0, kind == IMAGE_BITMAP ? 0 : LR_DEFAULTSIZE);
  if (!h) return 0;
  if (kind == IMAGE_BITMAP) {
    DeleteObject(h);
  } else {
    ICONINFO ii;
    if (GetIconInfo(static_cast<HICON>(h), &ii)) {
      DeleteObject(ii.hbmMask);
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
    }
    DestroyIcon(static_cast<HICON>(h));
  }
  return 0;
}
