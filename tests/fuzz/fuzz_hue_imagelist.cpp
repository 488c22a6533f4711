// The image list's stored "Bitmap" record from untrusted bytes: a clean EReadError
// and an empty list, or images, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hue/controls/HueImgLst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  THueImageList list(4, 3);
  try {
    list.ReadData(s);
    if (list.Count() > 0) {
      TBitmap image, mask;
      list.GetImages(list.Count() - 1, &image, &mask);
    }
  } catch (const EReadError&) {
    if (list.Count() != 0) __builtin_trap();
  }
  return 0;
}
