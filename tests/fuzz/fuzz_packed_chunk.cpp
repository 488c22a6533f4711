// A packed table's stored chunks, both ways. Arbitrary bytes decoded as each stored kind
// must come out as a whole chunk or be refused, never read or write past either buffer;
// and any chunk image (the input after its first byte, repeated at the distance that
// byte picks, the rest of the chunk zero) must pack to a form that unpacks to the same
// image, and so must the image given to a run writer as literal bytes and zeros.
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
  for (std::uint32_t kind = 1; kind <= 4; ++kind) {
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
  std::vector<std::uint8_t> stored, back(Chunk);
  std::uint32_t kind = 0;
  TPackedDatFile::PackChunk(image.data(), stored, kind);
  std::fill(back.begin(), back.end(), 0xA5);
  TPackedDatFile::UnpackChunk(stored.data(), stored.size(), kind, back.data(), scratch);
  if (back != image) __builtin_trap();
  // Given as pieces, runs of some zeros (the first byte picks how many) standing apart.
  TPackedDatFile::TRunWriter writer;
  const std::size_t minZeros = 1 + Data[0] % 24;
  for (std::size_t i = 0; i < Chunk;) {
    std::size_t end = i;
    while (end < Chunk && image[end] == 0) ++end;
    if (end - i >= minZeros) {
      writer.Zeros(end - i);
      i = end;
    } else {
      writer.Literal(&image[i], std::max<std::size_t>(end - i, 1));
      i = std::max(end, i + 1);
    }
  }
  writer.Finish(stored);
  std::fill(back.begin(), back.end(), 0xA5);
  TPackedDatFile::UnpackChunk(stored.data(), stored.size(), 4, back.data(), scratch);
  if (back != image) __builtin_trap();
  return 0;
}
