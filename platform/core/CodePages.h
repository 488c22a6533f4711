// Code pages: the platform's 8-bit text is UTF-8 (code page 65001); legacy
// single- and multi-byte pages are reached through iconv.
// Any thread may call every function here (each thread keeps its own converters); none
// raises except std::bad_alloc, and the Windows-style calls report by result and
// GetLastError.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

inline constexpr UINT CP_ACP = 0;  // the platform's ANSI page, i.e. UTF-8
inline constexpr UINT CP_UTF8 = 65001;

// The platform's ANSI code page: always 65001.
UINT GetACP();

// The legacy code page for tag formats that are 8-bit by definition (ID3v1, ID3v2
// encoding 0): TAGVANE_CODEPAGE when set, else chosen from the user's locale the way
// Windows chose its ANSI page (ru → 1251, pl → 1250, ja → 932, … else 1252).
UINT GetTagCodePage();

// The code page of ID3v1 text, which the format defines as ISO-8859-1: TAGVANE_CODEPAGE
// when set (a user's choice for tags written in a legacy page), else ISO-8859-1 (28591)
// when the user's locale is a UTF-8 one, else GetTagCodePage.
UINT GetID3v1CodePage();

// Conversions between a code page and UTF-16. Characters that do not exist in the
// target page become '?' (and *lossy is set); bytes that are invalid in the source
// page become U+FFFD. Never throws, never reads outside the input.
std::u16string MultiByteToWide(UINT codePage, std::string_view text);
std::string WideToMultiByte(UINT codePage, std::u16string_view text, bool* lossy = nullptr);

// True when every character of the text survives a round trip through the page.
bool TextFitsCodePage(UINT codePage, std::u16string_view text);

// Shorthands for the platform's page (UTF-8).
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

// The Windows-style calls over the conversions above. A length of -1 means the input
// runs to its NUL, which is then converted too. A size of 0 asks for the length
// needed; a buffer too small gives 0 with ERROR_INSUFFICIENT_BUFFER. With
// MB_ERR_INVALID_CHARS, input that is invalid in the page gives 0 with
// ERROR_NO_UNICODE_TRANSLATION; *usedDefaultChar tells whether a character had to
// become '?' (the default character cannot be chosen here).
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int length, char* text, int size,
                        const char* defaultChar, BOOL* usedDefaultChar);
