// Feeds arbitrary bytes to the ASF header reader as a whole file, and to the reader of
// the picture attribute's miniature tag.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_WMA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.Write(data, static_cast<std::int64_t>(size));
  TWMAInfoFile info;
  info.ReadFromStream(stream);
  info.GetChannelMode();
  const std::string payload = WMAPictureFromID3(std::string_view(reinterpret_cast<const char*>(data), size));
  if (payload.size() > size) __builtin_trap();
  return 0;
}
