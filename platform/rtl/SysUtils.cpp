// The exception helpers and the integer, string and file-name routines of SysUtils; dates and
// floating point have units of their own.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Locale.h"
#include "platform/core/Process.h"

// ---------------------------------------------------------------------------------
// Errors

void Assert(bool Condition, std::string_view Message, const char* File, int Line) {
  if (Condition) return;
  throw EAssertionFailed(std::string(Message) + " (" + File + ", line " + std::to_string(Line) + ")");
}

// The code is fetched before anything else runs, since a later system call could overwrite it.
void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(std::uint32_t lastError) { throw OSErrorFor(lastError); }

EOSError OSErrorFor(std::uint32_t lastError) {
  // Code 0 means no error was recorded, so there is no system message to look up.
  if (lastError == 0) return EOSError("A call to an OS function failed", 0);
  return EOSError(Format("System Error.  Code: %d.\r\n%s", {lastError, SystemErrorMessage(lastError)}), lastError);
}

// ---------------------------------------------------------------------------------
// Numbers

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

namespace {

// Digits is a minimum width, not a limit: 255 with 4 digits gives "00FF", while a longer number is
// kept in full. The loop runs at least once, so 0 gives "0".
std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return s;
}

// Accepts leading blanks, one sign, then decimal digits or hexadecimal ones after '$' or "0x".
// Trailing blanks are refused like other stray characters, and result is written only on success.
bool ParseInt(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& result) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  unsigned base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches texts with no digits at all: "", "-", "$" and "0x".
  if (i >= s.size()) return false;
  std::uint64_t value = 0;
  // The largest magnitude allowed for the sign. Negating lo directly would overflow for the lowest
  // 64-bit value, so 1 is added before and after: -2147483648 gives 2147483647 + 1. Hexadecimal
  // obeys the same limit, so "$FFFFFFFF" does not fit an int.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(lo + 1)) + 1 : static_cast<std::uint64_t>(hi);
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    // Tests before multiplying, so value cannot wrap. With limit 2147483647 and value 214748364, a
    // next digit 7 passes, as 2147483640 / 10 is 214748364, but 8 gives 214748363 and is refused.
    if (value > (limit - d) / base) return false;
    value = value * base + d;
  }
  // Negates while still unsigned, so the magnitude of the lowest 64-bit value converts without
  // signed overflow.
  result = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

[[noreturn]] void NotAnInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

// Goes through the unsigned type of the same width, so -1 gives FFFFFFFF and not sixteen digits.
std::string IntToHex(int Value, int Digits) { return Hex(static_cast<std::uint32_t>(Value), Digits); }
std::string IntToHex(std::int64_t Value, int Digits) { return Hex(static_cast<std::uint64_t>(Value), Digits); }

bool TryStrToInt64(std::string_view S, std::int64_t& Value) {
  return ParseInt(S, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), Value);
}

bool TryStrToInt(std::string_view S, int& Value) {
  std::int64_t v;
  if (!ParseInt(S, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
  Value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view S) {
  int v;
  // NotAnInteger does not return, so v has been set whenever the next line is reached.
  if (!TryStrToInt(S, v)) NotAnInteger(S);
  return v;
}

std::int64_t StrToInt64(std::string_view S) {
  std::int64_t v;
  if (!TryStrToInt64(S, v)) NotAnInteger(S);
  return v;
}

int StrToIntDef(std::string_view S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}

std::int64_t StrToInt64Def(std::string_view S, std::int64_t Default) {
  std::int64_t v;
  return TryStrToInt64(S, v) ? v : Default;
}

// ---------------------------------------------------------------------------------
// 8-bit strings

namespace {
// Control characters count as blanks too. Without the cast, bytes of UTF-8 characters would be
// negative where char is signed and would be trimmed away.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The system's results 1, 2 and 3 become -1, 0 and 1 by subtracting CSTR_EQUAL.
int Sign(int cstr) { return cstr == 0 ? 0 : cstr - CSTR_EQUAL; }

// Longest prefix of at most maxLen bytes that ends on a character boundary.
std::string_view Prefix(std::string_view s, std::size_t maxLen) {
  // Beyond this test s[n] exists and is the first byte left out. For "aé" cut at 2 that byte
  // continues the é, so n backs up to 1 and only "a" remains.
  if (s.size() <= maxLen) return s;
  std::size_t n = maxLen;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

int Collate(DWORD flags, std::string_view a, std::string_view b) {
  int r = CompareStringA(LOCALE_USER_DEFAULT, flags, a, b);
  if (r == 0) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;  // never seen: ordinal fallback
  return Sign(r);
}
}  // namespace

std::string Trim(std::string_view S) {
  std::size_t b = 0, e = S.size();
  while (b < e && IsBlank(S[b])) ++b;
  while (e > b && IsBlank(S[e - 1])) --e;
  return std::string(S.substr(b, e - b));
}

std::string TrimLeft(std::string_view S) {
  std::size_t b = 0;
  while (b < S.size() && IsBlank(S[b])) ++b;
  return std::string(S.substr(b));
}

std::string TrimRight(std::string_view S) {
  std::size_t e = S.size();
  while (e > 0 && IsBlank(S[e - 1])) --e;
  return std::string(S.substr(0, e));
}

// Changes only a to z, whatever the locale; bytes of UTF-8 characters pass unaltered.
// AnsiUpperCase maps those as well.
std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

// Orders by byte value, a prefix before the longer text, and reduces the result to -1, 0 or 1.
int CompareStr(std::string_view S1, std::string_view S2) {
  int r = S1.compare(S2);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Folding to upper case affects the order too: '_' sorts after the letters here, while in lower
// case it would sort before them.
int CompareText(std::string_view S1, std::string_view S2) { return CompareStr(UpperCase(S1), UpperCase(S2)); }

bool SameText(std::string_view S1, std::string_view S2) { return CompareText(S1, S2) == 0; }

namespace sysutilscase {

// ASCII text maps case byte by byte (the same as the full mapping, in every locale),
// without the round trip through UTF-16.
bool MapAscii(std::string_view S, bool Upper, std::string& Out) {
  // The whole text is checked before Out is touched, so a false result leaves Out as it was.
  for (unsigned char c : S)
    if (c >= 0x80) return false;
  Out.assign(S);
  for (char& c : Out) {
    if (Upper && c >= 'a' && c <= 'z') c = char(c - 32);
    else if (!Upper && c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return true;
}

}  // namespace sysutilscase

std::string AnsiUpperCase(std::string_view S) {
  if (std::string out; sysutilscase::MapAscii(S, true, out)) return out;
  std::u16string w = AnsiToWide(S);
  // Maps in place, unit for unit, so the length does not change.
  CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
  return WideToAnsi(w);
}

std::string AnsiLowerCase(std::string_view S) {
  if (std::string out; sysutilscase::MapAscii(S, false, out)) return out;
  std::u16string w = AnsiToWide(S);
  CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
  return WideToAnsi(w);
}

// The order is that of the user's locale and can differ between machines; CompareStr gives a fixed
// one.
int AnsiCompareStr(std::string_view S1, std::string_view S2) { return Collate(0, S1, S2); }
int AnsiCompareText(std::string_view S1, std::string_view S2) { return Collate(NORM_IGNORECASE, S1, S2); }
namespace sysutilscase {

// 1 or 0 when the texts are certainly the same or not ignoring case, -1 when the
// locale decides. Texts of ASCII letters and digits (names of fields, tables,
// parameters) are equal ignoring case exactly when each pair of characters is one
// letter in two cases: no locale ignores or contracts them; only i and I depend on
// the locale, which then decides for the whole text.
int SameTextWithoutLocale(std::string_view S1, std::string_view S2) {
  // Identical bytes are equal in any locale, which settles the commonest match at once.
  if (S1 == S2) return 1;
  auto alnum = [](unsigned char C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
  };
  // Unequal lengths alone do not prove a difference, since a locale may ignore some characters;
  // such pairs give -1.
  bool ascii = S1.size() == S2.size();
  // "Name" against "NAME" runs through and gives 1; "Name1" against "Name2" gives 0 at the last
  // digit.
  for (std::size_t i = 0; ascii && i < S1.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(S1[i]), b = static_cast<unsigned char>(S2[i]);
    if (!alnum(a) || !alnum(b)) {
      ascii = false;
    } else if (a != b) {
      const unsigned char la = a >= 'A' && a <= 'Z' ? a + 32 : a, lb = b >= 'A' && b <= 'Z' ? b + 32 : b;
      if (la != lb || la < 'a' || la > 'z') return 0;
      // Clearing the flag also ends the loop, so the rest goes unexamined: "id1" against "ID2"
      // gives -1, not 0.
      if (la == 'i') ascii = false;
    }
  }
  return ascii ? 1 : -1;
}

}  // namespace sysutilscase

bool AnsiSameText(std::string_view S1, std::string_view S2) {
  if (const int same = sysutilscase::SameTextWithoutLocale(S1, S2); same >= 0) return same == 1;
  return AnsiCompareText(S1, S2) == 0;
}

// For seeking one text among many: the comparer is set up once with the locale and flags that
// AnsiCompareText uses, and Matches then runs it for each candidate.
TAnsiSameTextWith::TAnsiSameTextWith(std::string_view Sought)
    : sought_(Sought), compare_(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Sought) {}

bool TAnsiSameTextWith::Matches(std::string_view Text) {
  if (const int same = sysutilscase::SameTextWithoutLocale(Text, sought_); same >= 0) return same == 1;
  // As Collate: a failed comparison falls back on the texts' bytes.
  const int r = compare_.Compare(Text);
  return r == 0 ? Text == sought_ : r == CSTR_EQUAL;
}

int AnsiStrLComp(std::string_view S1, std::string_view S2, std::size_t MaxLen) {
  // MaxLen counts bytes, and each text is cut separately, so a character that straddles the limit
  // takes no part in the comparison.
  return Collate(0, Prefix(S1, MaxLen), Prefix(S2, MaxLen));
}

int AnsiStrLIComp(std::string_view S1, std::string_view S2, std::size_t MaxLen) {
  return Collate(NORM_IGNORECASE, Prefix(S1, MaxLen), Prefix(S2, MaxLen));
}

// Quotes inside are doubled so that AnsiDequotedStr can restore the text: a"b becomes "a""b".
std::string AnsiQuotedStr(std::string_view S, char Quote) {
  std::string r(1, Quote);
  for (char c : S) {
    r += c;
    if (c == Quote) r += c;
  }
  return r + Quote;
}

std::string AnsiDequotedStr(std::string_view S, char Quote) {
  if (S.empty() || S[0] != Quote) return std::string(S);
  std::string r;
  std::size_t i = 1;
  while (i < S.size()) {
    if (S[i] == Quote) {
      // A doubled quote stands for one and reading goes on; a single one closes the text, and
      // whatever follows it is dropped.
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        r += Quote;
        i += 2;
        continue;
      }
      return r;  // closing quote
    }
    r += S[i++];
  }
  return std::string(S);  // no closing quote: the text as it was
}

// ---------------------------------------------------------------------------------
// File names

namespace {
bool IsDelim(char c) { return c == '\\' || c == '/'; }

// Index just after the last separator (or drive colon), 0 when there is none.
std::size_t NameStart(std::string_view s) {
  // The scan tests the character before i, so i stops just past the separator: 7 for
  // "C:\dir\a.txt" and 2 for "C:a.txt".
  std::size_t i = s.size();
  while (i > 0 && !IsDelim(s[i - 1]) && s[i - 1] != ':') --i;
  return i;
}
}  // namespace

bool IsPathDelimiter(std::string_view S, std::size_t Index) { return Index < S.size() && IsDelim(S[Index]); }

std::string ExtractFilePath(std::string_view FileName) { return std::string(FileName.substr(0, NameStart(FileName))); }

std::string ExtractFileDir(std::string_view FileName) {
  std::size_t i = NameStart(FileName);
  // Keep the separator of a root ("/" or "C:\").
  if (i > 1 && IsDelim(FileName[i - 1]) && FileName[i - 2] != ':' && !IsDelim(FileName[i - 2])) --i;
  return std::string(FileName.substr(0, i));
}

std::string ExtractFileName(std::string_view FileName) { return std::string(FileName.substr(NameStart(FileName))); }

std::string ExtractFileExt(std::string_view FileName) {
  std::size_t start = NameStart(FileName);
  std::size_t dot = FileName.rfind('.');
  // A dot before the name belongs to a directory: "my.dir\file" has none of its own, with the dot
  // at 2 and the name at 7. A name such as ".profile" is all extension.
  if (dot == std::string_view::npos || dot < start) return {};
  return std::string(FileName.substr(dot));
}

// Extension must bring its own dot: "a.txt" with ".bak" gives "a.bak", and an empty one removes
// the extension.
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  std::size_t start = NameStart(FileName);
  std::size_t dot = FileName.rfind('.');
  if (dot == std::string_view::npos || dot < start) dot = FileName.size();
  return std::string(FileName.substr(0, dot)) + std::string(Extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view S) {
  if (!S.empty() && IsDelim(S.back())) return std::string(S);
  // Follows the separator last used in the text, so "a/b" becomes "a/b/"; PathDelim serves only
  // when there is none, as for an empty text.
  std::size_t last = S.find_last_of("\\/");
  char delim = last == std::string_view::npos ? PathDelim : S[last];
  return std::string(S) + delim;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
  // Takes off a single delimiter, even a root's: "C:\" becomes "C:" and "/" becomes empty.
  if (!S.empty() && IsDelim(S.back())) S.remove_suffix(1);
  return std::string(S);
}

namespace {
std::vector<std::string>& CommandLineParams() {
  // Created on first use, so it is ready even for calls made during static initialisation. No lock
  // guards it, so SetCommandLine belongs before other threads start reading.
  static std::vector<std::string> params;
  return params;
}
}  // namespace

void SetCommandLine(int Argc, const char* const* Argv) {
  auto& params = CommandLineParams();
  params.clear();
  // A null argument is kept as an empty text so that later ones keep their index.
  for (int i = 0; i < Argc; ++i) params.emplace_back(Argv[i] ? Argv[i] : "");
}

int ParamCount() {
  const auto& params = CommandLineParams();
  // The first entry is the program itself and is not counted; an unset list gives 0, not -1.
  return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

std::string ParamStr(int Index) {
  const auto& params = CommandLineParams();
  // Index 0 comes from the system and not from the stored arguments, so it works before
  // SetCommandLine too.
  if (Index == 0) return ExecutablePath();
  if (Index < 0 || Index >= static_cast<int>(params.size())) return "";
  return params[static_cast<std::size_t>(Index)];
}
