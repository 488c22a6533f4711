// Locale services: the user's locale and locale-aware string comparison (ICU collation).
#pragma once

#include <string_view>

#include "platform/core/WinTypes.h"

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr DWORD SORT_STRINGSORT = 0x00001000;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// The user's locale as a Windows locale identifier (from LC_ALL/LC_COLLATE/LANG:
// en_US → 0x0409, tr_TR → 0x041F (1055), ru_RU → 0x0419, …; "C"/unknown → 0x0409).
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

// Compare two texts in the locale's collation. Returns CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN (0 on failure). The 8-bit form takes UTF-8.
int CompareStringW(LCID locale, DWORD flags, std::u16string_view a, std::u16string_view b);
int CompareStringA(LCID locale, DWORD flags, std::string_view a, std::string_view b);

// In-place case mapping of 8-bit (UTF-8) and UTF-16 text by the Unicode case rules;
// return the number of code units processed.
DWORD CharUpperBuffA(char* text, DWORD length);
DWORD CharLowerBuffA(char* text, DWORD length);
DWORD CharUpperBuffW(char16_t* text, DWORD length);
DWORD CharLowerBuffW(char16_t* text, DWORD length);
