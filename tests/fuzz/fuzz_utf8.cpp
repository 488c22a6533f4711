// UTF-8 decoding of arbitrary bytes: never reads outside the input, always yields
// text that encodes to well-formed UTF-8, and keeps well-formed input unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tags/Unicode.h"

namespace {

bool WellFormed(std::u16string_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char16_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string wide = UTF8ToWide(bytes);
  if (!WellFormed(wide)) std::abort();  // decoding never makes lone surrogates
  std::string utf8 = WideToUTF8(wide);
  if (UTF8ToWide(utf8) != wide) std::abort();
  if (wide.find(u'\uFFFD') == std::u16string::npos && utf8 != bytes) std::abort();

  // The same bytes read as UTF-16 units, lone halves and all.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  std::u16string back = UTF8ToWide(WideToUTF8(units));
  if (!WellFormed(back) || back.size() != units.size()) std::abort();

  if (size > 2) {
    std::size_t cut = data[0] % size;
    int pos = AnsiTextPos(bytes.substr(cut, 2), bytes);
    if (pos < 0 || static_cast<std::size_t>(pos) > size) std::abort();
  }
  return 0;
}
