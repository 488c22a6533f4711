// A packed table's stored chunks, both ways. Arbitrary bytes decoded as each stored kind
// must come out as a whole chunk or be refused, never read or write past either buffer;
// and any chunk image (the input after its first byte, repeated at the distance that
// byte picks so that copies are found, the rest of the chunk zero) must pack to a form
// that unpacks to the same image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/engine/ETblEngine_PackedFile.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  constexpr std::size_t Chunk = std::size_t(TPackedDatFile::ChunkBytes);
  std::vector<std::uint8_t> out(Chunk), scratch;
  for (std::uint32_t kind = 1; kind <= 3; ++kind) {
    try {
      TPackedDatFile::UnpackChunk(Data + 1, Size - 1, kind, out.data(), scratch);
    } catch (const Exception&) {
    }
  }

  std::vector<std::uint8_t> image(Chunk, 0);
  const std::size_t n = std::min(Size - 1, Chunk), step = 1 + Data[0] * 61 % 4093;
  std::memcpy(image.data(), Data + 1, n);
  for (std::size_t at = n; n > 0 && at + n <= Chunk && at < n + 8 * step; at += step)
    std::memcpy(image.data() + at, Data + 1, std::min(n, step));
  std::vector<std::uint8_t> tokens, stored;
  std::uint32_t kind = 0;
  TPackedDatFile::PackChunk(image.data(), tokens, stored, kind);
  std::vector<std::uint8_t> back(Chunk, 0xA5);
  TPackedDatFile::UnpackChunk(stored.data(), stored.size(), kind, back.data(), scratch);
  if (back != image) __builtin_trap();
  return 0;
}
