// Decodes arbitrary bytes in several code pages and case-maps them in place: nothing
// may read or write outside the input, and UTF-8 must round-trip what it decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const UINT kPages[] = {65001, 1252,  1251,  1255, 1258, 932, 936,   949,
                                950,   50220, 54936, 1200, 1201, 437, 65000, 12000};
  if (size == 0) return 0;
  const UINT page = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string wide = MultiByteToWide(page, bytes);
  bool lossy = false;
  std::string back = WideToMultiByte(page, wide, &lossy);
  TextFitsCodePage(page, wide);
  std::u16string utf8Decoded = AnsiToWide(bytes);
  if (AnsiToWide(WideToAnsi(utf8Decoded)) != utf8Decoded) std::abort();
  CharUpperBuffA(bytes.data(), static_cast<DWORD>(bytes.size()));
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return 0;
}
