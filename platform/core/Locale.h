// Locale services: the user's locale and locale-aware string comparison (ICU collation).
// Any thread may call (collators are cached per thread); nothing raises but
// std::bad_alloc. The user's locale is read from the environment at each call.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

inline constexpr LCID LOCALE_INVARIANT = 0x007F;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
inline constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
inline constexpr DWORD SORT_STRINGSORT = 0x00001000;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// The user's locale as a Windows locale identifier (from LC_ALL/LC_COLLATE/LANG:
// en_US → 0x0409, tr_TR → 0x041F (1055), ru_RU → 0x0419, …; "C"/unknown → 0x0409).
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

// The identifier of a POSIX locale name ("tr_TR.UTF-8", "sr_RS@latin", "de"); 0x0409
// for "C", "POSIX", empty or unknown names.
LCID LocaleNameToLCID(std::string_view posixName);

// The 8-bit code page Windows used as ANSI page for that locale (1251 for Russian,
// 932 for Japanese, …, 1252 when unknown). LOCALE_USER_DEFAULT is resolved first.
UINT AnsiCodePageOfLCID(LCID locale);

// Locale information as text; returns the number of characters written including the
// terminating zero, or the size needed when `size` is 0; 0 for an unknown type.
inline constexpr DWORD LOCALE_IDEFAULTCODEPAGE = 0x0000000B;  // OEM page
inline constexpr DWORD LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
inline constexpr DWORD LOCALE_SISO639LANGNAME = 0x00000059;
inline constexpr DWORD LOCALE_SISO3166CTRYNAME = 0x0000005A;
// The decimal separator of numbers (ICU's symbol for the locale) and the list
// separator: ";" where the decimal separator is ",", else ",".
inline constexpr DWORD LOCALE_SLIST = 0x0000000C;
inline constexpr DWORD LOCALE_SDECIMAL = 0x0000000E;
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size);
int GetLocaleInfoW(LCID locale, DWORD type, char16_t* data, int size);

// Compare two texts in the locale's collation. Returns CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN (0 on failure). The 8-bit form takes UTF-8.
int CompareStringW(LCID locale, DWORD flags, std::u16string_view a, std::u16string_view b);
int CompareStringA(LCID locale, DWORD flags, std::string_view a, std::string_view b);
// A key of the text in the locale's collation: texts CompareStringA finds equal have
// equal keys (equal keys may still differ in word marks, which that compare weighs
// apart), so a list can be searched for a name by its entries' keys, made once.
std::string CollationKeyA(LCID locale, DWORD flags, std::string_view text);
// Appends to out the locale's sort key of text (UTF-16, taken as it is: no word marks
// set aside) without its closing zero byte: keys of two texts compare by their bytes
// (a key that is the start of another first) as CompareStringW compares the texts with
// SORT_STRINGSORT and flags. A key holds no zero byte. False, with out as it was, when
// the locale has no collator (the compares then fall back on the bytes).
bool AppendSortKeyW(LCID locale, DWORD flags, std::u16string_view text, std::string& out);

// CompareStringA(locale, flags, text, fixed) for many texts against one fixed text,
// as a search of one name through a list needs: the locale is resolved and the fixed
// text converted once, on the first comparison, and ASCII texts are compared without
// conversion. Use on one thread, within one search.
class TFixedTextCompare {
public:
  TFixedTextCompare(LCID locale, DWORD flags, std::string_view fixed);
  int Compare(std::string_view text);

private:
  LCID locale_;
  DWORD flags_;
  std::string fixed_;
  bool fixedAscii_;
  bool resolved_ = false;
  void* collator_ = nullptr;
  std::u16string fixedWide_;
};

// In-place case mapping of 8-bit (UTF-8) and UTF-16 text by the Unicode simple case
// rules, the same in every locale; return the number of code units processed.
// A character whose other case needs a different number of code units (in UTF-8:
// 'ı' ↔ 'I', 'ſ' → 'S', 'ⱥ' ↔ 'Ⱥ', …) is left as it is, since the text cannot grow.
DWORD CharUpperBuffA(char* text, DWORD length);
DWORD CharLowerBuffA(char* text, DWORD length);
DWORD CharUpperBuffW(char16_t* text, DWORD length);
DWORD CharLowerBuffW(char16_t* text, DWORD length);

// Compare two zero-terminated texts ignoring case by the user's locale (CompareString
// with NORM_IGNORECASE): negative, 0 or positive. A null text sorts as the empty one.
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
