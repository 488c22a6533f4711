// Decoding untrusted text in every format (hexadecimal, Base64, UU, XX): a clean
// result or EStringFormat, never a crash or a read past the input; what decodes and
// is encoded again decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/common/ETblCipher_Formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  static const int formats[] = {16, 1016, 4196, 21845, 22616};
  int format = formats[Data[0] % 5];
  // An exact-size copy, so the sanitizer sees any read past the end.
  std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string bytes;
  try {
    bytes = DecodeFromFormat(text.data(), std::int32_t(text.size()), format);
  } catch (const EStringFormat&) {
    return 0;
  }
  std::string again = EncodeToFormat(bytes, format);
  if (DecodeFromFormat(again, format) != bytes) std::abort();
  return 0;
}
