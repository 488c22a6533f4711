// Character classes and case mapping over the generated tables.
#include <algorithm>
#include <iterator>

#include "tags/Unicode.h"
#include "tags/UnicodeData.inc"

namespace {

using unicode_data::UnicodeCaseEntry;
using unicode_data::UnicodeRange;

// Answers character-class and case questions by binary search over generated tables, which must
// stay sorted by code for the searches to work. Class tables hold inclusive ranges; case tables
// hold single codes with two mappings. The case mappers first classify the unit, then pick the
// table and mapping field for that class. The string versions apply them unit by unit, so the
// length never changes.
template <std::size_t N>
bool InClass(const UnicodeRange (&ranges)[N], char32_t c) {
  // First range whose end is not below c.
  auto it = std::lower_bound(std::begin(ranges), std::end(ranges), c,
                             [](const UnicodeRange& r, char32_t v) { return r.Last < v; });
  return it != std::end(ranges) && it->First <= c;
}

template <std::size_t N>
const UnicodeCaseEntry* FindCase(const UnicodeCaseEntry (&entries)[N], char32_t c) {
  auto it = std::lower_bound(std::begin(entries), std::end(entries), c,
                             [](const UnicodeCaseEntry& e, char32_t v) { return e.Code < v; });
  return it != std::end(entries) && it->Code == c ? it : nullptr;
}

}  // namespace

bool UnicodeIsControl(char32_t C) { return InClass(unicode_data::kClassCc, C) || InClass(unicode_data::kClassCf, C); }

bool UnicodeIsWhiteSpace(char32_t C) {
  // A union of three tables, because the bidi classes add characters such as tab that are not
  // space separators.
  return InClass(unicode_data::kClassZs, C) || InClass(unicode_data::kClassBidiS, C) ||
      InClass(unicode_data::kClassBidiWS, C);
}

bool UnicodeIsUpper(char32_t C) { return InClass(unicode_data::kClassLu, C); }
bool UnicodeIsLower(char32_t C) { return InClass(unicode_data::kClassLl, C); }

char16_t UnicodeToUpperChar(char16_t C) {
  if (UnicodeIsUpper(C)) return C;
  if (UnicodeIsLower(C)) {
    const UnicodeCaseEntry* e = FindCase(unicode_data::kCaseLower, C);
    // The result must fit one UTF-16 unit, so a missing entry or a mapping above 0xFFFF leaves C
    // as it was.
    return e && e->Map2 <= 0xFFFF ? static_cast<char16_t>(e->Map2) : C;
  }
  // Characters that are neither upper nor lower case have their own table, where Map1 leads to
  // upper case and Map2 to lower case.
  const UnicodeCaseEntry* e = FindCase(unicode_data::kCaseOther, C);
  return e && e->Map1 <= 0xFFFF ? static_cast<char16_t>(e->Map1) : C;
}

char16_t UnicodeToLowerChar(char16_t C) {
  if (UnicodeIsLower(C)) return C;
  if (UnicodeIsUpper(C)) {
    const UnicodeCaseEntry* e = FindCase(unicode_data::kCaseUpper, C);
    return e && e->Map1 <= 0xFFFF ? static_cast<char16_t>(e->Map1) : C;
  }
  const UnicodeCaseEntry* e = FindCase(unicode_data::kCaseOther, C);
  return e && e->Map2 <= 0xFFFF ? static_cast<char16_t>(e->Map2) : C;
}

std::u16string UnicodeUpperCase(std::u16string_view S) {
  std::u16string r(S);
  for (char16_t& c : r) c = UnicodeToUpperChar(c);
  return r;
}

std::u16string UnicodeLowerCase(std::u16string_view S) {
  std::u16string r(S);
  for (char16_t& c : r) c = UnicodeToLowerChar(c);
  return r;
}

const char* UnicodeTablesVersion() { return unicode_data::kVersion; }
