// The user's locale from the environment, ICU collators cached per thread, case mapping and the
// locale facts (separators, code page) the system asks for.
#include "platform/core/Locale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unum.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/core/CodePages.h"
#include "platform/core/CompareKeys.h"

namespace {

// Turns locale names and identifiers into ICU collators, sort keys, code pages and separators, and
// maps letter case in place. A call that takes a locale first settles it through Resolve, which
// reads the environment for the defaults, and then uses the table here or a collator from
// CollatorFor. Compares set hyphens and apostrophes aside unless SORT_STRINGSORT is given, and
// AppendCompareKeyW lays out the same two steps as bytes. Collators, separators and the last names
// looked up are kept per thread, so no lock is taken. Case mapping uses none of this state.
struct LocaleEntry {
  // Held in lower case, and the territory in upper case: LocaleNameToLCID brings a name to those
  // forms and then compares exactly.
  const char* language;
  const char* territory;  // "" for the language's default
  // Not unique: "nb" and "no" share 0x0414, "he" and "iw" share 0x040D. A search by identifier
  // stops at the first, so the order of such rows matters.
  LCID lcid;
  UINT ansiPage;
  UINT oemPage;
  const char* collation;  // ICU locale for sorting
};

// The first entry of a language is its default when the territory is not listed.
constexpr LocaleEntry kLocales[] = {
    {"en", "US", 0x0409, 1252, 437, "en_US"},
    {"en", "GB", 0x0809, 1252, 850, "en_GB"},
    {"en", "AU", 0x0C09, 1252, 850, "en_AU"},
    {"en", "CA", 0x1009, 1252, 850, "en_CA"},
    {"en", "NZ", 0x1409, 1252, 850, "en_NZ"},
    {"en", "IE", 0x1809, 1252, 850, "en_IE"},
    {"en", "ZA", 0x1C09, 1252, 437, "en_ZA"},
    {"en", "IN", 0x4009, 1252, 437, "en_IN"},
    {"de", "DE", 0x0407, 1252, 850, "de_DE"},
    {"de", "CH", 0x0807, 1252, 850, "de_CH"},
    {"de", "AT", 0x0C07, 1252, 850, "de_AT"},
    {"de", "LU", 0x1007, 1252, 850, "de_LU"},
    {"fr", "FR", 0x040C, 1252, 850, "fr_FR"},
    {"fr", "BE", 0x080C, 1252, 850, "fr_BE"},
    {"fr", "CA", 0x0C0C, 1252, 850, "fr_CA"},
    {"fr", "CH", 0x100C, 1252, 850, "fr_CH"},
    {"fr", "LU", 0x140C, 1252, 850, "fr_LU"},
    {"es", "ES", 0x0C0A, 1252, 850, "es_ES"},
    {"es", "MX", 0x080A, 1252, 850, "es_MX"},
    {"es", "AR", 0x2C0A, 1252, 850, "es_AR"},
    {"es", "CO", 0x240A, 1252, 850, "es_CO"},
    {"es", "CL", 0x340A, 1252, 850, "es_CL"},
    {"es", "US", 0x540A, 1252, 850, "es_US"},
    {"it", "IT", 0x0410, 1252, 850, "it_IT"},
    {"it", "CH", 0x0810, 1252, 850, "it_CH"},
    {"pt", "BR", 0x0416, 1252, 850, "pt_BR"},
    {"pt", "PT", 0x0816, 1252, 850, "pt_PT"},
    {"nl", "NL", 0x0413, 1252, 850, "nl_NL"},
    {"nl", "BE", 0x0813, 1252, 850, "nl_BE"},
    {"sv", "SE", 0x041D, 1252, 850, "sv_SE"},
    {"sv", "FI", 0x081D, 1252, 850, "sv_FI"},
    {"da", "DK", 0x0406, 1252, 850, "da_DK"},
    {"nb", "NO", 0x0414, 1252, 850, "nb_NO"},
    {"no", "NO", 0x0414, 1252, 850, "nb_NO"},
    {"nn", "NO", 0x0814, 1252, 850, "nn_NO"},
    {"fi", "FI", 0x040B, 1252, 850, "fi_FI"},
    {"is", "IS", 0x040F, 1252, 850, "is_IS"},
    {"ca", "ES", 0x0403, 1252, 850, "ca_ES"},
    {"eu", "ES", 0x042D, 1252, 850, "eu_ES"},
    {"gl", "ES", 0x0456, 1252, 850, "gl_ES"},
    {"af", "ZA", 0x0436, 1252, 850, "af_ZA"},
    {"id", "ID", 0x0421, 1252, 850, "id_ID"},
    {"ms", "MY", 0x043E, 1252, 850, "ms_MY"},
    {"sw", "KE", 0x0441, 1252, 437, "sw_KE"},
    {"ga", "IE", 0x083C, 1252, 850, "ga_IE"},
    {"cy", "GB", 0x0452, 1252, 850, "cy_GB"},
    {"sq", "AL", 0x041C, 1250, 852, "sq_AL"},
    {"pl", "PL", 0x0415, 1250, 852, "pl_PL"},
    {"cs", "CZ", 0x0405, 1250, 852, "cs_CZ"},
    {"sk", "SK", 0x041B, 1250, 852, "sk_SK"},
    {"hu", "HU", 0x040E, 1250, 852, "hu_HU"},
    {"ro", "RO", 0x0418, 1250, 852, "ro_RO"},
    {"hr", "HR", 0x041A, 1250, 852, "hr_HR"},
    {"bs", "BA", 0x141A, 1250, 852, "bs_BA"},
    {"sl", "SI", 0x0424, 1250, 852, "sl_SI"},
    {"sr", "RS", 0x0C1A, 1251, 855, "sr_RS"},  // "@latin" is handled apart
    {"sr", "ME", 0x301A, 1251, 855, "sr_ME"},
    {"ru", "RU", 0x0419, 1251, 866, "ru_RU"},
    {"ru", "UA", 0x0819, 1251, 866, "ru_UA"},
    {"uk", "UA", 0x0422, 1251, 866, "uk_UA"},
    {"bg", "BG", 0x0402, 1251, 866, "bg_BG"},
    {"be", "BY", 0x0423, 1251, 866, "be_BY"},
    {"mk", "MK", 0x042F, 1251, 866, "mk_MK"},
    {"kk", "KZ", 0x043F, 1251, 866, "kk_KZ"},
    {"el", "GR", 0x0408, 1253, 737, "el_GR"},
    {"tr", "TR", 0x041F, 1254, 857, "tr_TR"},
    {"az", "AZ", 0x042C, 1254, 857, "az_AZ"},
    {"he", "IL", 0x040D, 1255, 862, "he_IL"},
    {"iw", "IL", 0x040D, 1255, 862, "he_IL"},
    {"ar", "SA", 0x0401, 1256, 720, "ar_SA"},
    {"ar", "EG", 0x0C01, 1256, 720, "ar_EG"},
    {"ar", "AE", 0x3801, 1256, 720, "ar_AE"},
    {"fa", "IR", 0x0429, 1256, 720, "fa_IR"},
    {"ur", "PK", 0x0420, 1256, 720, "ur_PK"},
    {"et", "EE", 0x0425, 1257, 775, "et_EE"},
    {"lv", "LV", 0x0426, 1257, 775, "lv_LV"},
    {"lt", "LT", 0x0427, 1257, 775, "lt_LT"},
    {"vi", "VN", 0x042A, 1258, 1258, "vi_VN"},
    {"th", "TH", 0x041E, 874, 874, "th_TH"},
    {"ja", "JP", 0x0411, 932, 932, "ja_JP"},
    {"zh", "CN", 0x0804, 936, 936, "zh_CN"},
    {"zh", "SG", 0x1004, 936, 936, "zh_SG"},
    {"zh", "TW", 0x0404, 950, 950, "zh_TW"},
    {"zh", "HK", 0x0C04, 950, 950, "zh_HK"},
    {"zh", "MO", 0x1404, 950, 950, "zh_MO"},
    {"ko", "KR", 0x0412, 949, 949, "ko_KR"},
    // Scripts without an 8-bit ANSI page of their own report 0 on Windows; tags in
    // those locales fall back to Western.
    {"hi", "IN", 0x0439, 1252, 437, "hi_IN"},
    {"hy", "AM", 0x042B, 1252, 437, "hy_AM"},
    {"ka", "GE", 0x0437, 1252, 437, "ka_GE"},
};

// Used when no row has the language: "C" and "POSIX" are lowered, match nothing and end here.
constexpr LCID kDefaultLcid = 0x0409;
// Has no row in the table, so each lookup that can meet it must treat it before or instead of
// EntryOf.
constexpr LCID kSerbianLatin = 0x081A;

// Linear search; where two rows share an identifier the earlier wins, so 0x0414 gives "nb" and not
// "no".
const LocaleEntry* EntryOf(LCID lcid) {
  for (const auto& e : kLocales)
    if (e.lcid == lcid) return &e;
  // Callers supply their own default for an identifier outside the table, LOCALE_INVARIANT among
  // them.
  return nullptr;
}

// Changes ASCII letters only and does not consult the C locale, so "TR" becomes "tr" even where
// the user's rules would lower 'I' to a dotless letter.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// The ASCII counterpart for territories: "at" becomes "AT", as the table spells it.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// A variable that is set but empty counts as unset and the next name is tried. The result points
// into the environment, so it must be used or copied before the environment is changed.
const char* FirstSetVar(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v && *v) return v;
  }
  return "";
}

// Zero is taken as the user's default too. The default lookups return only identifiers from the
// table or the two constants, so one step is enough; other values pass through unchanged, even
// unknown ones.
LCID Resolve(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == 0) return GetUserDefaultLCID();
  if (locale == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
  return locale;
}

// Expects a resolved identifier. The empty name means ICU's root collation, used for the invariant
// locale and for identifiers the table lacks; DecimalSeparatorOf reads it as "keep the point".
std::string CollationName(LCID lcid) {
  if (lcid == LOCALE_INVARIANT) return "";
  if (lcid == kSerbianLatin) return "sr_Latn_RS";
  if (lcid == 0x040A) return "es_ES@collation=traditional";  // Spanish, traditional sort
  if (const LocaleEntry* e = EntryOf(lcid)) return e->collation;
  return "";
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per locale and option set. Each thread has its own, since a
// collator's comparisons are not guaranteed to be safe to share.
UCollator* CollatorFor(LCID lcid, DWORD flags) {
  // Only these flags shape a collator. Dropping the others, such as SORT_STRINGSORT, keeps the
  // cache from holding equal collators under different keys.
  flags &= NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS;
  // Owns the collators until the thread ends. Callers get bare pointers, which they must neither
  // close nor hand to another thread.
  thread_local std::map<std::uint64_t, std::unique_ptr<UCollator, CollatorCloser>> cache;
  // The locale fills the upper half and the flags the lower: 0x0407 with NORM_IGNORECASE gives
  // 0x0000040700000001. The cast must come before the shift, which needs 64 bits.
  std::uint64_t key = (static_cast<std::uint64_t>(lcid) << 32) | flags;
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();

  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(CollationName(lcid).c_str(), &status);
  if (U_FAILURE(status)) {
    // ICU calls do nothing when handed a failed status, so it is cleared before the root collator
    // is tried. If that fails as well, nothing is cached and the next call tries again.
    status = U_ZERO_ERROR;
    c = ucol_open("", &status);
    if (U_FAILURE(status)) return nullptr;
  }
  // Owned from here on, so the collator is closed if adding it to the cache throws.
  std::unique_ptr<UCollator, CollatorCloser> owned(c);
  const bool ignoreCase = flags & NORM_IGNORECASE;
  const bool ignoreMarks = flags & NORM_IGNORENONSPACE;
  // Accents are secondary and case tertiary differences; ignoring marks but not case
  // keeps case through the separate case level.
  if (ignoreMarks) {
    ucol_setStrength(c, UCOL_PRIMARY);
    // Primary strength alone would drop case along with the accents. With the case level "role"
    // equals "rôle" but still differs from "Role".
    if (!ignoreCase) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, &status);
  } else if (ignoreCase) {
    // Secondary strength stops before case: "Résumé" equals "résumé", while "resume" stays
    // different from both.
    ucol_setStrength(c, UCOL_SECONDARY);
  } else {
    ucol_setStrength(c, UCOL_TERTIARY);
  }
  // Shifted handling makes spaces and punctuation ignorable at the strengths set above, none of
  // which reaches the fourth level.
  if (flags & NORM_IGNORESYMBOLS) ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
  status = U_ZERO_ERROR;
  return cache.emplace(key, std::move(owned)).first->second.get();
}

// ICU's less, equal and greater become 1, 2 and 3. Zero is kept for failure, so callers must not
// read the result as a signed difference.
int ToCstr(UCollationResult r) {
  switch (r) {
    case UCOL_LESS: return CSTR_LESS_THAN;
    case UCOL_EQUAL: return CSTR_EQUAL;
    case UCOL_GREATER: return CSTR_GREATER_THAN;
  }
  return 0;
}

// The number of bytes a code point takes in UTF-8; MapUtf8 uses it to see whether a mapped
// character still fits its place.
int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

using CaseMap = UChar32 (*)(UChar32);

// Maps in place, code point by code point, and returns the whole length even when nothing changed;
// a null text gives 0. A pair is joined, mapped and split again: D801 DC28 is U+10428, whose upper
// case U+10400 goes back as D801 DC00.
DWORD MapUtf16(char16_t* text, DWORD length, CaseMap map) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      UChar32 cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      UChar32 m = map(cp);
      // A result below U+10000 would need one unit instead of two, so the pair is then left as it
      // was.
      if (m >= 0x10000) {
        m -= 0x10000;
        text[i] = static_cast<char16_t>(0xD800 + (m >> 10));
        text[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      }
      ++i;
      continue;
    }
    // A surrogate without its partner is no character and stays untouched, also when the buffer
    // ends in the middle of a pair.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UChar32 m = map(c);
    if (m < 0x10000) text[i] = static_cast<char16_t>(m);
  }
  return length;
}

// Decodes, maps and re-encodes each character within its own bytes. Malformed bytes are stepped
// over one at a time and kept, so any input comes through at the same length.
DWORD MapUtf8(char* text, DWORD length, CaseMap map) {
  if (!text) return 0;
  auto* p = reinterpret_cast<unsigned char*>(text);
  DWORD i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      p[i] = static_cast<unsigned char>(map(b) < 0x80 ? map(b) : b);
      ++i;
      continue;
    }
    int n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    // Bytes F5 to FF pass the E0 test above and would otherwise be taken for the start of
    // three-byte characters.
    if (b > 0xF4) n = 0;
    // A stray continuation byte, an invalid lead or a character cut off by the end of the buffer:
    // checking i + n here keeps the reads below within length.
    if (n == 0 || i + n > length) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: five bits for two bytes, four for three, three for
    // four. For C3 A9, C3 gives 3, and 3 << 6 with 29 from the next byte makes E9.
    char32_t cp = b & (0xFF >> (n + 1));
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80), encoded surrogates (ED A0 80) and values past U+10FFFF.
    // Only one byte is skipped, so a valid character starting in the next byte is still found.
    if (!ok || cp < (n == 2 ? 0x80u : n == 3 ? 0x800u : 0x10000u) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ++i;
      continue;
    }
    char32_t m = static_cast<char32_t>(map(static_cast<UChar32>(cp)));
    // Only a result of the same byte length is written back. C3 A9 (U+00E9) raised to U+00C9
    // becomes C3 89.
    if (m != cp && Utf8Length(m) == n) {
      if (n == 2) {
        p[i] = static_cast<unsigned char>(0xC0 | (m >> 6));
      } else if (n == 3) {
        p[i] = static_cast<unsigned char>(0xE0 | (m >> 12));
      } else {
        p[i] = static_cast<unsigned char>(0xF0 | (m >> 18));
      }
      // Fills the continuation bytes from the last to the first, six bits each, lowest bits last.
      for (int k = n - 1, shift = 0; k >= 1; --k, shift += 6)
        p[i + k] = static_cast<unsigned char>(0x80 | ((m >> shift) & 0x3F));
    }
    i += n;
  }
  return length;
}

// ICU's simple mapping turns one code point into one, so 'ß' stays as it is rather than becoming
// "SS".
UChar32 ToUpper(UChar32 c) { return u_toupper(c); }
UChar32 ToLower(UChar32 c) { return u_tolower(c); }

// The locale's decimal separator in UTF-8 ("." for the invariant locale or when ICU has
// none); remembered per locale and thread, since a number formatter is costly to open.
std::string DecimalSeparatorOf(LCID lcid) {
  thread_local std::map<LCID, std::string> memo;
  if (auto it = memo.find(lcid); it != memo.end()) return it->second;
  std::string result = ".";
  const std::string name = CollationName(lcid);
  UErrorCode status = U_ZERO_ERROR;
  if (!name.empty()) {
    if (UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, name.c_str(), nullptr, &status)) {
      UChar symbol[8] = {};
      const int32_t length = unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status);
      // The length leaves out the closing zero, and one of 8 or more means the symbol did not fit;
      // the point then stays.
      if (U_SUCCESS(status) && length > 0 && length < 8)
        result =
            WideToAnsi(std::u16string(reinterpret_cast<const char16_t*>(symbol), static_cast<std::size_t>(length)));
      unum_close(format);
    }
  }
  // The fallback is remembered as well, so a locale whose formatter cannot be opened is not tried
  // again on this thread.
  memo.emplace(lcid, result);
  return result;
}

// The text behind both GetLocaleInfo forms. Identifiers outside the table answer as en/US with OEM
// page 437; *known turns false only for a type not handled here.
std::string LocaleInfo(LCID locale, DWORD type, bool* known) {
  *known = true;
  LCID lcid = Resolve(locale);
  // Serbian in Latin script has no row and borrows that of sr_RS.
  const LocaleEntry* e = EntryOf(lcid == kSerbianLatin ? 0x0C1A : lcid);
  switch (type) {
    case LOCALE_IDEFAULTANSICODEPAGE: return std::to_string(AnsiCodePageOfLCID(lcid));
    case LOCALE_IDEFAULTCODEPAGE: return std::to_string(e ? e->oemPage : 437);
    case LOCALE_SISO639LANGNAME: return e ? e->language : "en";
    case LOCALE_SISO3166CTRYNAME: return e ? e->territory : "US";
    case LOCALE_SDECIMAL: return DecimalSeparatorOf(lcid);
    // Keeps list items apart from decimals: de_DE writes 1,5 and so gets ";", en_US writes 1.5 and
    // gets ",".
    case LOCALE_SLIST: return DecimalSeparatorOf(lcid) == "," ? ";" : ",";
  }
  *known = false;
  return {};
}

// Sizes count characters including the closing zero: "1252" needs 5. Size 0 only asks and leaves
// data alone; a null or too small buffer gives 0 with nothing written, never a cut text.
template <typename Char, typename Text>
int CopyOut(const Text& value, Char* data, int size) {
  int needed = static_cast<int>(value.size()) + 1;
  if (size == 0) return needed;
  if (!data || size < needed) return 0;
  std::copy(value.begin(), value.end(), data);
  data[value.size()] = 0;
  return needed;
}

}  // namespace

// Takes the name apart from the right and looks for language and territory: "de_AT.UTF-8" gives de
// and AT, so 0x0C07. A territory that is not listed, or none, gives the language's first row: "de"
// is 0x0407.
LCID LocaleNameToLCID(std::string_view name) {
  // language[_TERRITORY][.codeset][@modifier]
  std::string_view modifier;
  // The modifier must come off before the codeset: in "sr_RS.UTF-8@latin" cutting at the dot first
  // would lose "latin".
  if (auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string_view territory;
  if (auto sep = name.find_first_of("_-"); sep != std::string_view::npos) {
    territory = name.substr(sep + 1);
    name = name.substr(0, sep);
  }
  const std::string language = Lower(name);
  const std::string country = Upper(territory);
  // Decided before the table, whose sr rows are the Cyrillic ones; the territory plays no part.
  if (language == "sr" && Lower(modifier) == "latin") return kSerbianLatin;
  const LocaleEntry* fallback = nullptr;
  for (const auto& e : kLocales) {
    if (language != e.language) continue;
    if (country == e.territory) return e.lcid;
    if (!fallback) fallback = &e;
  }
  return fallback ? fallback->lcid : kDefaultLcid;
}

// Unlike the other table facts this one knows Serbian Latin apart: 1250, against 1251 for the sr
// rows. Identifiers without a row give 1252.
UINT AnsiCodePageOfLCID(LCID locale) {
  LCID lcid = Resolve(locale);
  if (lcid == kSerbianLatin) return 1250;
  if (const LocaleEntry* e = EntryOf(lcid)) return e->ansiPage;
  return 1252;
}

namespace {

// The last name looked up and its locale, per caller and thread: every locale-aware
// compare asks for the default locale, and the environment seldom changes.
struct LocaleNameMemo {
  // A copy and not the pointer from getenv, since the environment may change under it; the compare
  // is by content.
  std::string Name;
  LCID Lcid = 0;
  // Tells "nothing looked up yet" from a lookup of the empty name. Without it an unset environment
  // would match the empty Name and return 0 instead of the default.
  bool Known = false;
  LCID Lookup(const char* name) {
    if (!Known || Name != name) {
      Lcid = LocaleNameToLCID(name);
      Name = name;
      Known = true;
    }
    return Lcid;
  }
};

}  // namespace

// Has a memo of its own, because this and the system lookup may find different names and would
// keep pushing each other out of a shared one.
LCID GetUserDefaultLCID() {
  thread_local LocaleNameMemo memo;
  return memo.Lookup(FirstSetVar({"LC_ALL", "LC_COLLATE", "LANG"}));
}

// Leaves LC_COLLATE out: with LC_COLLATE=de_DE and LANG=en_US the user's locale is 0x0407 and the
// system's 0x0409.
LCID GetSystemDefaultLCID() {
  thread_local LocaleNameMemo memo;
  return memo.Lookup(FirstSetVar({"LC_ALL", "LANG"}));
}

namespace {

// Word sort sets hyphens and apostrophes aside, so "co-op" sorts with "coop": they
// only decide between texts that are otherwise equal. Most texts have none and are
// compared once, uncopied. Str is the text type (UTF-8 or UTF-16).
template <class Str>
int CollateWords(UCollator* c, DWORD flags, std::basic_string_view<typename Str::value_type> a,
                 std::basic_string_view<typename Str::value_type> b) {
  using Ch = typename Str::value_type;
  // Picks ICU's UTF-8 or UTF-16 compare by the size of the character type, with a fresh status for
  // each call.
  auto strcoll = [c](std::basic_string_view<Ch> x, std::basic_string_view<Ch> y) {
    UErrorCode status = U_ZERO_ERROR;
    if constexpr (sizeof(Ch) == 1)
      return ucol_strcollUTF8(c, x.data(), static_cast<int32_t>(x.size()), y.data(), static_cast<int32_t>(y.size()),
                              &status);
    else return ucol_strcoll(c, x.data(), static_cast<int32_t>(x.size()), y.data(), static_cast<int32_t>(y.size()));
  };
  if (!(flags & SORT_STRINGSORT)) {
    // Ends in a zero because find_first_of reads the array as a terminated string.
    const Ch marks[] = {Ch('-'), Ch('\''), Ch(0)};
    auto hasMarks = [&](std::basic_string_view<Ch> s) { return s.find_first_of(marks) != s.npos; };
    if (hasMarks(a) || hasMarks(b)) {
      auto strip = [](std::basic_string_view<Ch> s) {
        Str r;
        r.reserve(s.size());
        for (Ch ch : s)
          if (ch != Ch('-') && ch != Ch('\'')) r += ch;
        return r;
      };
      // Both texts are stripped even if only one has marks. "co-op" and "coop" are equal here and
      // go on to the full compare below; "co-op" and "cooper" are settled at once.
      const Str wa = strip(a), wb = strip(b);
      const UCollationResult r = strcoll(wa, wb);
      if (r != UCOL_EQUAL) return ToCstr(r);
    }
  }
  return ToCstr(strcoll(a, b));
}

// True for the empty text. The cast matters where char is signed: bytes from 80 up would be
// negative and pass the test.
bool IsAsciiText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

}  // namespace

int CompareStringW(LCID locale, DWORD flags, std::u16string_view a, std::u16string_view b) {
  UCollator* c = CollatorFor(Resolve(locale), flags);
  if (!c) return 0;
  return CollateWords<std::u16string>(c, flags, a, b);
}

TFixedTextCompare::TFixedTextCompare(LCID locale, DWORD flags, std::string_view fixed)
    : locale_(locale), flags_(flags), fixed_(fixed), fixedAscii_(IsAsciiText(fixed)) {}

// The text is the left side, the fixed one the right, so CSTR_LESS_THAN means the text sorts
// first. The collator belongs to this thread's cache, which is why the object must stay on the
// thread that first compared.
int TFixedTextCompare::Compare(std::string_view text) {
  if (!resolved_) {
    collator_ = CollatorFor(Resolve(locale_), flags_);
    fixedWide_ = AnsiToWide(fixed_);
    // Set even when no collator was found, so a failure is not retried and each later compare
    // returns 0.
    resolved_ = true;
  }
  auto* c = static_cast<UCollator*>(collator_);
  if (!c) return 0;
  // ASCII is the same code points in UTF-8 and UTF-16, so it collates as it stands.
  if (fixedAscii_ && IsAsciiText(text)) return CollateWords<std::string>(c, flags_, text, fixed_);
  return CollateWords<std::u16string>(c, flags_, AnsiToWide(text), fixedWide_);
}

int CompareStringA(LCID locale, DWORD flags, std::string_view a, std::string_view b) {
  return CompareStringW(locale, flags, AnsiToWide(a), AnsiToWide(b));
}

// The key covers the text with its marks as they stand. The fallback puts a byte 01 before the
// text, so even an empty text has a key that is not empty.
std::string CollationKeyA(LCID locale, DWORD flags, std::string_view text) {
  std::string key;
  // Without a collator a compare falls back on the bytes: the text is its own key.
  if (!AppendSortKeyW(locale, flags, AnsiToWide(text), key)) {
    // Appended rather than "\x01" + std::string(text): gcc 12 at -O3 warns of an overlapping
    // copy in that operator+ (-Wrestrict) where it inlines it.
    key.assign(1, '\x01');
    key.append(text);
  }
  return key;
}

bool AppendSortKeyW(LCID locale, DWORD flags, std::u16string_view text, std::string& out) {
  UCollator* c = CollatorFor(Resolve(locale), flags);
  if (!c) return false;
  // What out already holds is kept: the key is built behind it, and a failure cuts back to this
  // point.
  const std::size_t start = out.size();
  const auto length = static_cast<int32_t>(text.size());
  // An empty view may carry a null pointer; ICU is given a real one with length zero instead.
  static const char16_t none[1] = {0};
  const char16_t* chars = text.empty() ? none : text.data();
  // Most keys fit at once; a longer one is made again in the size it asked for.
  std::size_t room = std::max<std::size_t>(64, text.size() * 4 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Resizing may move the buffer, so the address passed to ICU is taken anew on each attempt. Up
    // to 12 units the first room is 64 bytes; 100 units get 416.
    out.resize(start + room);
    const int32_t n =
        ucol_getSortKey(c, chars, length, reinterpret_cast<uint8_t*>(out.data() + start), static_cast<int32_t>(room));
    if (n <= 0) break;
    // ICU returns the size the key needs, closing zero included, even if it exceeds the room. A
    // larger value means the key is incomplete and becomes the room of the second attempt.
    if (static_cast<std::size_t>(n) <= room) {
      std::size_t end = start + static_cast<std::size_t>(n);
      if (out[end - 1] == '\0') --end;  // the closing zero
      out.resize(end);
      // Keys hold no zero byte; one that did could not be compared as a prefix.
      if (std::find(out.begin() + std::ptrdiff_t(start), out.end(), '\0') != out.end()) break;
      return true;
    }
    room = static_cast<std::size_t>(n);
  }
  out.resize(start);
  return false;
}

// Builds key(words), 00, key(text), 00, so comparing bytes repeats the order of CollateWords:
// "co-op" gives the key of "coop" and then its own. On failure out is returned as it was.
bool AppendCompareKeyW(LCID locale, DWORD flags, std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  // As CollateWords: the texts without their word marks first, then as they stand. A
  // zero byte after each part keeps a shorter part's key below a longer one's.
  const bool marks = !(flags & SORT_STRINGSORT) && text.find_first_of(u"-'") != text.npos;
  if (!marks) {
    // The text without marks is the text: its key serves twice.
    if (!AppendSortKeyW(locale, flags, text, out)) return false;
    out += '\0';
    // Makes room for the second copy before out is appended to itself: with start 4 and size 14
    // the part is 10 bytes and 24 are reserved.
    out.reserve(out.size() * 2 - start);
    out.append(out, start, out.size() - start);
    return true;
  }
  std::u16string words;
  words.reserve(text.size());
  for (char16_t ch : text)
    if (ch != u'-' && ch != u'\'') words += ch;
  if (!AppendSortKeyW(locale, flags, words, out)) return false;
  out += '\0';
  if (!AppendSortKeyW(locale, flags, text, out)) {
    // The failed call cut back only to where the second key began; the first key and its zero must
    // go too.
    out.resize(start);
    return false;
  }
  out += '\0';
  return true;
}

DWORD CharUpperBuffA(char* text, DWORD length) { return MapUtf8(text, length, ToUpper); }
DWORD CharLowerBuffA(char* text, DWORD length) { return MapUtf8(text, length, ToLower); }
DWORD CharUpperBuffW(char16_t* text, DWORD length) { return MapUtf16(text, length, ToUpper); }
DWORD CharLowerBuffW(char16_t* text, DWORD length) { return MapUtf16(text, length, ToLower); }

// Sizes count UTF-8 bytes here. Zero stands for an unknown type as well as for a buffer that is
// null or too small.
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size) {
  bool known;
  std::string value = LocaleInfo(locale, type, &known);
  return known ? CopyOut(value, data, size) : 0;
}

// The value is converted before it is measured, so sizes count UTF-16 units.
int GetLocaleInfoW(LCID locale, DWORD type, char16_t* data, int size) {
  bool known;
  std::string value = LocaleInfo(locale, type, &known);
  return known ? CopyOut(AnsiToWide(value), data, size) : 0;
}
