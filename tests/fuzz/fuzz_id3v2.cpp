// Arbitrary bytes as an ID3v2 tag: the frame parser and the whole reader through a
// file, plus a save over the result, must neither crash nor read out of bounds.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(bytes, parsed);
  TDID3v2 tag;
  tags::id3::DecodeTagInto(tag, bytes);

  static const std::string file = "/dev/shm/fuzz_id3v2." + std::to_string(getpid()) + ".mp3";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ID3v2TagSize(file);
    HasID3v1Tag(file);
    if (tag.LoadTag(file)) {
      tag.Title = "fuzz";
      tag.SaveTag(file);
      tag.LoadTag(file);
    }
    std::remove(file.c_str());
  }
  return 0;
}
