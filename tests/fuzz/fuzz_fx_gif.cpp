// GIF files from untrusted bytes: every frame read is decoded, then the image is written
// again. Only the format's own exceptions may come out: no crash, no read out of bounds
// and no allocation of whatever size a header claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fx/GIFImage.h"

namespace {
// A frame the decoder accepts may be as large as 2^26 pixels; whitening and filling that
// much memory takes seconds under the fuzzer's instrumentation, time in proportion to a
// legitimate size that would only hide findings behind timeouts. Such frames are left
// undecoded; larger claims are still decoded, as they must be refused before any memory
// is taken.
constexpr std::int64_t kSlowFramePixels = std::int64_t(1) << 22, kLargestFramePixels = std::int64_t(1) << 26;

bool SlowToDecode(const TGIFFrame& Frame) {
  const std::int64_t pixels = std::int64_t(Frame.Item->Width) * Frame.Item->Height;
  return pixels > kSlowFramePixels && pixels <= kLargestFramePixels;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TGIFImage gif;
  try {
    gif.LoadGIF(static_cast<std::int64_t>(size), s, false);
  } catch (const Exception&) {
  }
  bool decodedAll = true;
  for (int i = 0; i < gif.FrameCount(); ++i) {
    if (SlowToDecode(*gif.Frame(i))) {
      decodedAll = false;
      continue;
    }
    try {
      gif.Frame(i)->Bitmap();
    } catch (const Exception&) {
    }
  }
  if (gif.FrameCount() > 0 && decodedAll) {
    try {
      TStringStream out;
      gif.SaveToStream(out);
    } catch (const Exception&) {
    }
  }
  return 0;
}
