// Compresses arbitrary bytes in the record form of the zlib layer and inflates them
// again. The first two bytes pick two match distances (1 to 65536: the upper half is
// out of deflate's reach and must be left out); 1, 8 and 32 are always tried. Every
// stream must inflate to the input.
#include <cstdint>
#include <vector>

#include "db/engine/ETblCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::int32_t a = 1 + Data[0] * 257 % 65536, b = 1 + Data[1] % 64;
  const std::vector<std::uint8_t> in(Data + 2, Data + Size);
  static const std::uint8_t none = 0;
  std::vector<std::uint8_t> z, back;
  std::int32_t n = 0;
  ZlibCompressRecords(in.empty() ? &none : in.data(), std::int32_t(in.size()), {a, b, 1, 8, 32}, z, n);
  if (n != std::int32_t(z.size())) __builtin_trap();
  std::int32_t got = 0;
  ZlibDecompressBuffer(z.data(), n, 0, got, back);
  if (got != std::int32_t(in.size()) || back != in) __builtin_trap();
  return 0;
}
