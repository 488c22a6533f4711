// LIKE over untrusted text and pattern (any bytes, not only UTF-8): an answer, never a
// crash; "%" alone matches everything and a text always matches itself when it holds
// no wildcard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/common/ETblEngine_Collation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  std::size_t split = Data[0] % Size;
  std::string text(reinterpret_cast<const char*>(Data + 1), split > 0 ? split - 1 : 0);
  std::string pattern(reinterpret_cast<const char*>(Data + 1 + text.size()), Size - 1 - text.size());
  bool ignoreCase = Data[0] & 0x80;
  LikeMatch(text, pattern, ignoreCase);
  if (!LikeMatch(text, "%", ignoreCase)) std::abort();
  if (text.find_first_of("%_") == std::string::npos && !LikeMatch(text, text, false)) std::abort();
  std::u16string wide(text.begin(), text.end()), widePattern(pattern.begin(), pattern.end());
  LikeMatchWide(wide, widePattern, ignoreCase);
  return 0;
}
