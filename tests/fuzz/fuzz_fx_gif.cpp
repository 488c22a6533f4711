// GIF files from untrusted bytes: every frame read is decoded, then the image is written
// again. Only the format's own exceptions may come out: no crash, no read out of bounds
// and no allocation of whatever size a header claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fx/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TGIFImage gif;
  try {
    gif.LoadGIF(static_cast<std::int64_t>(size), s, false);
  } catch (const Exception&) {
  }
  for (int i = 0; i < gif.FrameCount(); ++i) {
    try {
      gif.Frame(i)->Bitmap();
    } catch (const Exception&) {
    }
  }
  if (gif.FrameCount() > 0) {
    try {
      TStringStream out;
      gif.SaveToStream(out);
    } catch (const Exception&) {
    }
  }
  return 0;
}
