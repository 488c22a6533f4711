// Expressions, subjects and templates from untrusted bytes: every outcome is a match,
// no match or an ERegex, and every match lies inside the subject on character starts.
// Layout: modifier byte, then expression, subject and template separated by 0x01.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "regex/Regex.h"

namespace {

// Character starts of UTF-8 text where each malformed byte stands alone.
std::vector<bool> CharacterStarts(const std::string& s) {
  std::vector<bool> starts(s.size() + 1, false);
  std::size_t i = 0;
  while (i < s.size()) {
    starts[i] = true;
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    bool ok = len > 1 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // Overlong forms, surrogates and values above U+10FFFF are malformed too.
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
        ok = false;
    }
    i += ok ? len : 1;
  }
  starts[s.size()] = true;
  return starts;
}

void CheckMatch(const TRegex& r) {
  const int n = int(r.InputString().size());
  const std::vector<bool> starts = CharacterStarts(r.InputString());
  for (int g = 0; g < TRegex::NSUBEXP; ++g) {
    int start = r.MatchStart(g), len = r.MatchLength(g);
    if ((start < 0) != (len < 0)) std::abort();
    if (start < 0) continue;
    if (start < 1 || start - 1 + len > n) std::abort();
    if (!starts[std::size_t(start - 1)] || !starts[std::size_t(start - 1 + len)]) std::abort();
    if (r.GetMatch(g).size() != std::size_t(len)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1 || Size > 4096) return 0;
  std::string_view rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::size_t a = rest.find('\x01');
  std::string_view expr = rest.substr(0, a);
  std::string_view subject, tmpl;
  if (a != std::string_view::npos) {
    std::string_view tail = rest.substr(a + 1);
    std::size_t b = tail.find('\x01');
    subject = tail.substr(0, b);
    if (b != std::string_view::npos) tmpl = tail.substr(b + 1);
  }
  TRegex r;
  r.SetExecBudget(20000);
  for (int m = 1; m <= 6; ++m) r.SetModifier(m, (Data[0] >> (m - 1)) & 1);
  try {
    if (Data[0] & 0x40) r.SetLinePairedSeparator("");
    r.SetExpression(expr);
    int matches = 0;
    if (r.Exec(subject)) {
      do {
        CheckMatch(r);
        r.ExpandTemplate(tmpl);
        if (++matches > int(subject.size()) + 1) std::abort();
      } while (r.ExecNext());
    }
    r.ReplaceMatches(subject, tmpl, (Data[0] & 0x80) != 0);
  } catch (const ERegex&) {
  }
  return 0;
}
