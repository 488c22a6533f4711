// IsAccel: whether a key is a caption's "&" accelerator, compared by the locale's case rules; apart
// so that controls can ask without the form unit.
#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/gui/Forms.h"

namespace {
char16_t AccelUpper(char16_t c) {
  CharUpperBuffW(&c, 1);
  return c;
}
}  // namespace

bool IsAccel(WORD Char, const std::string& Caption) {
  // The caption is UTF-8; the key character arrives as one UTF-16 unit.
  const std::u16string text = AnsiToWide(Caption);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;  // "&&" shows an ampersand and marks nothing
      continue;
    }
    return AccelUpper(text[i + 1]) == AccelUpper(static_cast<char16_t>(Char));
  }
  return false;
}
