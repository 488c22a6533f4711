// A bitmap property's "Data" from untrusted bytes: a byte count that must match, then a
// .bmp; a clean EReadError or EInvalidGraphic, or a picture, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TBitmap bm;
  try {
    bm.ReadData(s);
    if (!bm.Empty()) bm.Canvas()->Pixel(0, 0);
  } catch (const Exception&) {
  }
  return 0;
}
