// Codes arbitrary bytes with the PPM coder and decodes them again. The first byte picks
// the model order (1 to 16); the model memory is 1 MiB, so longer inputs also run it out
// and restart. The rest is also sent through the level 2 and 3 forms of the public
// routines. Every round trip must give the input back.
#include <cstdint>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "db/engine/ETblCompress_PPMd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  const std::uint32_t order = (Data[0] & 0xF) + 1;
  const std::vector<std::uint8_t> in(Data + 1, Data + Size);
  TPpmWorkspace ws;
  std::vector<std::uint8_t> z;
  std::uint32_t coded = PpmCompressChunk(in.data(), std::uint32_t(in.size()), z, 1, order, ws);
  if (coded < 8 || coded != z.size()) __builtin_trap();
  std::vector<std::uint8_t> back(in.size());
  std::uint32_t written = 0;
  TPpmWorkspace ws2;
  if (!PpmDecompressChunk(z.data(), coded, back.data(), std::uint32_t(back.size()), written, ws2)) __builtin_trap();
  if (written != in.size() || back != in || ws2.Restarts() != ws.Restarts()) __builtin_trap();

  if (in.empty()) return 0;
  for (TCompressionLevel level : {clDefault, clMax}) {
    std::vector<std::uint8_t> zz, out;
    std::int32_t n = 0;
    if (!aaCompressBuffer(in.data(), std::int32_t(in.size()), zz, n, level)) __builtin_trap();
    n = std::int32_t(in.size());
    if (!aaDecompressBuffer(zz.data(), std::int32_t(zz.size()), out, n, level) || out != in) __builtin_trap();
  }
  return 0;
}
