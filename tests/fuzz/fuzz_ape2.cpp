// Arbitrary bytes as the end of a file with an APEv2 tag: reading, saving and removing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tags/QUMA_APE2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/dev/shm/fuzz_ape2." + std::to_string(getpid()) + ".ape";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TDAPEv2 tag;
  bool loaded = tag.LoadTag(file);
  // Saving rewrites the file through a flushed copy, which is slow: one input in four
  // takes that path, so the reader sees many more.
  if (tag.Exists && size % 4 == 0) {
    tag.Fields[apeTitle] += tag.Fields[apeArtist];
    if (tag.SaveTag(file)) {
      // What we wrote reads back whole.
      TDAPEv2 back;
      if (loaded && !back.LoadTag(file)) __builtin_trap();
      back.RemoveTag(file);
    }
  }
  std::remove(file.c_str());
  return 0;
}
