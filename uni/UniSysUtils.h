// String and file utilities of the wide-text controls: locale comparison, formatting,
// line breaks, NUL-terminated buffers, files opened by wide names, the rich-text test,
// and the platform error raised by the wide-text family.
//
// The platform offers the wide window, text and file functions everywhere, so
// WideApiAvailable and XPOrLaterPlatform are constants and no 8-bit path is kept. The
// functions are pure (the comparisons read the user's locale) and may be called from any
// thread; the file functions report failure by INVALID_HANDLE_VALUE or -1, the error
// functions raise EWin32Error (platform/rtl/SysUtils.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/Com.h"
#include "platform/core/WinTypes.h"
#include "platform/rtl/SysUtils.h"

inline constexpr bool WideApiAvailable = true;
inline constexpr bool XPOrLaterPlatform = true;

// -1, 0 or 1 in the user's locale: with case, and ignoring case. Should the locale
// service fail, the code units decide.
int WideCompareCased(std::u16string_view S1, std::u16string_view S2);
int WideCompareText(std::u16string_view S1, std::u16string_view S2);
bool WideSameStr(std::u16string_view S1, std::u16string_view S2);
bool WideSameText(std::u16string_view S1, std::u16string_view S2);

// The framework's Format over the 8-bit (UTF-8) forms of the template and the result;
// wide arguments print as UTF-8. Raises EConvertError as Format does.
std::u16string WideFormat(std::u16string_view Template, std::initializer_list<TVarRec> Args);

// The line breaks of a text: CR LF (one break), a lone CR, a lone LF, U+2028.
enum TTextLineBreakStyle { tlbsLF = 0, tlbsCRLF = 1, tlbsCR = 2 };
// Every break written as LF, CR LF or CR; everything else copied.
std::u16string WideAdjustLineBreaks(std::u16string_view S, TTextLineBreakStyle Style);
// The length WideAdjustLineBreaks gives, without making the text.
std::size_t WideAdjustLineBreaksLength(std::u16string_view S, TTextLineBreakStyle Style);

// NUL-terminated buffers. Copy: at most Count units, stopping at the source's 0, then a
// 0 (Dest holds Count + 1 units); Move: exactly Count units (the blocks may overlap).
// Both answer Dest.
const char16_t* WideBufferEnd(const char16_t* Buffer);
int WideBufferLength(const char16_t* Buffer);
char16_t* WideBufferCopy(char16_t* Dest, const char16_t* Source, int Count);
char16_t* WideStrMove(char16_t* Dest, const char16_t* Source, int Count);

// A new or truncated file for reading and writing, shared with nobody.
HANDLE WideFileCreate(std::u16string_view FileName);
// An existing file: access from Mode's bits 0–1 (fmOpenRead, fmOpenWrite,
// fmOpenReadWrite; 3 gives none), sharing from bits 4–7 (fmShareCompat and
// fmShareExclusive none, fmShareDenyWrite others read, fmShareDenyRead others write,
// fmShareDenyNone both; another value shares nothing).
HANDLE WideFileOpen(std::u16string_view FileName, unsigned Mode);
// The attribute bits, -1 for a missing file.
int WideFileGetAttr(std::u16string_view FileName);
// An existing file that is no folder.
bool WideFileExists(std::u16string_view FileName);

// Text that, passed through the legacy 8-bit page (GetTagCodePage) and trimmed of
// characters up to the space, starts with "{\rtf" (any case) and holds only ASCII there.
// A letter of that page is plain text, since rich text would write it as an escape; a
// character the page lacks turns into '?' and does not count.
bool IsRichTextString(std::u16string_view S);

// Whether the object answers for the interface (the reference obtained is let go again).
bool SupportsInterface(IUnknown* Instance, REFIID IID);

// EWin32Error for the thread's last error: "Win32 Error.  Code: %d.\n%s", or
// "A Win32 API function failed" for 0.
[[noreturn]] void RaiseLastPlatformError();
// Value, after raising as RaiseLastPlatformError when it is 0.
int CheckPlatformResult(int Value);

// A numeric resource identifier (its bits above the low 16 are clear), not a name pointer.
bool IsIntResourceId(std::uintptr_t Value);
