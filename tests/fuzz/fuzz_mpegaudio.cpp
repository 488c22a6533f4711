// Feeds arbitrary bytes to the MPEG audio reader as a whole file. The first three bytes
// choose the probe results (leading tag size, trailing tag present) it is told about.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_MPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t tagSize = data[0] | (data[1] << 8);
  const bool trailingTag = data[2] & 1;
  TMemoryStream stream;
  stream.Write(data + 3, static_cast<std::int64_t>(size - 3));
  TMPEGaudio reader;
  reader.ReadFromStream(stream, tagSize, trailingTag);
  reader.GetBitRate();
  reader.GetSampleRate();
  reader.GetChannelMode();
  reader.GetDuration();
  reader.GetEncoder();
  return 0;
}
