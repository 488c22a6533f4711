// Conversions of the wide-text controls: UTF-16 to and from UTF-8 (a lax decoder that
// takes what the controls' form streams and files may hold), UTF-7 (RFC 2152, as form
// streams keep text above 127) and any code page; the keyboard's code page; wide text of
// resource-string records.
//
// Pure functions over read-only tables (the UTF-7 tables are built once, on first use, in
// a thread-safe static): any thread may call them. Failures: Utf7ToWide raises Exception
// "Invalid UTF7"; the UTF-8 routines never raise (malformed input gives the empty string
// or -1, see each); the code-page conversions report nothing (unmappable characters
// become the page's substitute).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

// UTF-16 to UTF-8 into Dest of Capacity bytes, a zero byte stored after the text; the
// bytes written including that zero. A valid surrogate pair becomes one four-byte
// sequence, any other unit one to three bytes (so an unpaired surrogate is kept as its
// three-byte form). A sequence that does not fit whole is not started, and one the
// terminator would cut is left out, so the result is never a partial sequence.
// Dest nullptr: only measures (bytes needed including the zero). Source nullptr: 0.
// Capacity 0 or less with a Dest: nothing is written, 0.
int WideToUtf8Buffer(char* Dest, int Capacity, const char16_t* Source, int SourceUnits);
// UTF-8 to UTF-16 into Dest of Capacity units, a zero unit stored after the text; the
// units written including the zero, or -1 for malformed input (nothing useful in Dest).
// Lax on purpose: any byte from 0x80 is a lead byte (a stray continuation byte too),
// bit 0x20 of the lead makes a three-byte form, else a two-byte form, each keeping the
// low 16 bits of what it encodes (over-long forms are taken, C0 80 is 0; two three-byte
// forms of a surrogate pair give that pair); F0–F4 with three continuation bytes give a
// surrogate pair (values above U+10FFFF are malformed). A continuation byte missing or
// outside 80–BF is malformed. Dest nullptr: only counts (units needed including the
// zero). Source nullptr: 0. Capacity 0 or less with a Dest: nothing is written, 0. A
// surrogate pair the terminator would cut is left out.
int Utf8ToWideBuffer(char16_t* Dest, int Capacity, const char* Source, int SourceBytes);

std::string WideToUtf8(std::u16string_view S);
// Empty for malformed input (see Utf8ToWideBuffer).
std::u16string Utf8ToWide(std::string_view S);

// UTF-7 with the optional direct characters written as they are and no closing "-"
// where the next character does not need one (none at the end).
std::string WideToUtf7(std::u16string_view S);
// Raises Exception "Invalid UTF7" for a byte above 127, a "+" run that decodes nothing
// ("+", "++", "+ "), a run ending in bits that are not zero, or "+A-" style runs that
// wrote nothing before their "-". "+-" is "+".
std::u16string Utf7ToWide(std::string_view S);

inline constexpr UINT CP_UTF7 = 65000;
// 65000 through the UTF-7 routines, 65001 through the UTF-8 ones above, any other page
// through MultiByteToWideChar / WideCharToMultiByte (0 is the platform's page, UTF-8).
std::u16string StringToWideCP(std::string_view S, UINT CodePage);
std::string WideToStringCP(std::u16string_view S, UINT CodePage);

// The locale's default ANSI code page; the platform's page when the locale names none.
UINT CodePageOfLocale(LCID Locale);
// No keyboard layout is visible here: the page of the user's locale.
UINT KeyboardCodePage();
// One byte typed in the keyboard's page as one UTF-16 unit (0 for a byte that is only
// part of a character there); control codes stay themselves.
char16_t KeyboardCharToWide(unsigned char Key);

// A resource string: a module and an identifier that is either a string-table number
// (below 65536) or the address of a NUL-terminated 8-bit text.
struct TResStringRec {
  void* Module = nullptr;
  std::uintptr_t Identifier = 0;
};
// Empty for nullptr and for numbers (no string tables are linked into the program); a
// text beginning with the UTF-8 signature (and longer than it) is decoded as UTF-8 after
// it, any other text converted from the 8-bit page.
std::u16string LoadWideResString(const TResStringRec* Rec);
