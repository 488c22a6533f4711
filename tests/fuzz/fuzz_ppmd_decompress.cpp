// Decodes arbitrary bytes as BLOB compression records at level 2. The first 3 bytes give
// the expected size (up to 4 MiB); the rest are the records. Whatever the info words
// say, the call must end, stay inside its input and its output, and report a bad value
// as false.
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/engine/ETblCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3) return 0;
  std::int32_t expected = std::int32_t(Data[0] | (Data[1] << 8) | ((Data[2] & 0x3F) << 16));
  std::vector<std::uint8_t> in(Data + 3, Data + Size);  // exactly the input, for the sanitizers
  std::vector<std::uint8_t> out;
  std::int32_t n = expected;
  bool ok = aaDecompressBuffer(in.data(), std::int32_t(in.size()), out, n, clDefault);
  if (ok && (n < 1 || n > expected || std::size_t(n) != out.size())) __builtin_trap();
  if (!ok && n != 0) __builtin_trap();
  return 0;
}
