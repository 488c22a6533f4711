// Arbitrary bytes as the end of a file with an ID3v1 tag: reading and rewriting.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tags/QUMA_ID3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/dev/shm/fuzz_id3v1." + std::to_string(getpid()) + ".mp3";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TID3v1 tag;
  if (tag.LoadTag(file) && tag.Exists) {
    tag.SetTitle(tag.Title + tag.Artist);
    tag.SaveTag(file);
    GenreIndexOf(GenreName(tag.GenreID));
  }
  std::remove(file.c_str());
  return 0;
}
