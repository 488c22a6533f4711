// Comparisons, formatting, line breaks, buffers, files and platform errors.
#include "uni/UniSysUtils.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"

namespace {

// Wraps the platform's wide comparison, file and error calls and adds line-break and buffer
// helpers. The four comparison functions end in CompareInLocale and differ in the flag they pass
// and in whether they test the answer for 0. WideAdjustLineBreaks reserves its result by
// WideAdjustLineBreaksLength, so the two must recognise the same breaks. WideFileExists rests on
// WideFileGetAttr, and CheckPlatformResult on RaiseLastPlatformError, which reads the thread's
// last error and so must run before another platform call replaces it.
int CompareInLocale(std::u16string_view S1, std::u16string_view S2, DWORD Flags) {
  int r = CompareStringW(LOCALE_USER_DEFAULT, Flags, S1, S2);
  // 0 means the call failed, not that the texts are equal. The sign is taken because compare may
  // return a value of any size.
  if (r == 0) {
    int c = S1.compare(S2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Success is 1, 2 or 3 for less, equal and greater, so 3 becomes 1.
  return r - 2;
}

bool IsBreakStart(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028; }

}  // namespace

int WideCompareCased(std::u16string_view S1, std::u16string_view S2) { return CompareInLocale(S1, S2, 0); }
int WideCompareText(std::u16string_view S1, std::u16string_view S2) { return CompareInLocale(S1, S2, NORM_IGNORECASE); }
bool WideSameStr(std::u16string_view S1, std::u16string_view S2) { return WideCompareCased(S1, S2) == 0; }
bool WideSameText(std::u16string_view S1, std::u16string_view S2) { return WideCompareText(S1, S2) == 0; }

std::u16string WideFormat(std::u16string_view Template, std::initializer_list<TVarRec> Args) {
  return AnsiToWide(Format(WideToAnsi(Template), Args));
}

// ---------------------------------------------------------------------------------
// Line breaks

std::size_t WideAdjustLineBreaksLength(std::u16string_view S, TTextLineBreakStyle Style) {
  // Starts from the unchanged length and corrects it per break: "a\r\nb" has 4 units and gives 3
  // for LF, while "a\nb" has 3 and gives 4 for CR LF.
  std::size_t n = S.size();
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (!IsBreakStart(S[i])) continue;
    bool pair = S[i] == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n';
    if (pair) {
      if (Style != tlbsCRLF) --n;
      ++i;
    } else if (Style == tlbsCRLF) {
      ++n;
    }
  }
  return n;
}

std::u16string WideAdjustLineBreaks(std::u16string_view S, TTextLineBreakStyle Style) {
  std::u16string r;
  r.reserve(WideAdjustLineBreaksLength(S, Style));
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (!IsBreakStart(S[i])) {
      r += S[i];
      continue;
    }
    // Steps onto the LF so that the pair is written as one break, not two.
    if (S[i] == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') ++i;
    switch (Style) {
      case tlbsLF: r += u'\n'; break;
      case tlbsCRLF: r += u"\r\n"; break;
      case tlbsCR: r += u'\r'; break;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------
// Buffers

const char16_t* WideBufferEnd(const char16_t* Buffer) {
  while (*Buffer) ++Buffer;
  return Buffer;
}

int WideBufferLength(const char16_t* Buffer) { return static_cast<int>(WideBufferEnd(Buffer) - Buffer); }

char16_t* WideBufferCopy(char16_t* Dest, const char16_t* Source, int Count) {
  int i = 0;
  // Count is tested before Source[i] is read, so a source of Count units needs no 0 of its own.
  // With "abcd" and Count 3 the loop ends at 3 and the 0 goes to Dest[3]; a Count of 0 or less
  // still writes Dest[0].
  for (; i < Count && Source[i]; ++i) Dest[i] = Source[i];
  Dest[i] = 0;
  return Dest;
}

char16_t* WideStrMove(char16_t* Dest, const char16_t* Source, int Count) {
  // A negative Count would turn into a huge size_t, hence the test.
  if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count) * sizeof(char16_t));
  return Dest;
}

// ---------------------------------------------------------------------------------
// Files

HANDLE WideFileCreate(std::u16string_view FileName) {
  // A view need not end in a 0, and the platform call expects one, so the name is copied.
  std::u16string name(FileName);
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

HANDLE WideFileOpen(std::u16string_view FileName, unsigned Mode) {
  static const DWORD kAccess[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // Mode 0x42 gives access index 2, read and write, and sharing index 4, others may read and
  // write. The field can reach 15, so it is checked against the table's 5 entries before use.
  unsigned share = (Mode >> 4) & 0xF;
  std::u16string name(FileName);
  return CreateFileW(name.c_str(), kAccess[Mode & 3], share < 5 ? kShare[share] : 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int WideFileGetAttr(std::u16string_view FileName) {
  std::u16string name(FileName);
  return static_cast<int>(GetFileAttributesW(name.c_str()));
}

bool WideFileExists(std::u16string_view FileName) {
  int attr = WideFileGetAttr(FileName);
  return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// ---------------------------------------------------------------------------------

bool IsRichTextString(std::u16string_view S) {
  const UINT page = GetTagCodePage();
  std::u16string t = MultiByteToWide(page, Trim(WideToMultiByte(page, S)));
  // The size test comes first so that substr always yields the full five units to compare.
  if (t.size() < 5 || !WideSameText(std::u16string_view(t).substr(0, 5), u"{\\RTF")) return false;
  return std::none_of(t.begin(), t.end(), [](char16_t c) { return c > 127; });
}

bool SupportsInterface(IUnknown* Instance, REFIID IID) {
  if (Instance == nullptr) return false;
  void* obtained = nullptr;
  if (Instance->QueryInterface(IID, &obtained) != S_OK || obtained == nullptr) return false;
  // A successful QueryInterface adds a reference; without this Release each probe would keep the
  // object alive.
  static_cast<IUnknown*>(obtained)->Release();
  return true;
}

void RaiseLastPlatformError() {
  // Read before anything else, since formatting the message could itself change the thread's last
  // error.
  DWORD code = GetLastError();
  if (code == 0) throw EWin32Error("A Win32 API function failed", 0);
  throw EWin32Error(Format("Win32 Error.  Code: %d.\n%s", {static_cast<unsigned>(code), SystemErrorMessage(code)}),
                    code);
}

int CheckPlatformResult(int Value) {
  if (Value == 0) RaiseLastPlatformError();
  return Value;
}

// 0xFFFF passes and 0x10000 does not; 0 passes too.
bool IsIntResourceId(std::uintptr_t Value) { return (Value & ~std::uintptr_t{0xFFFF}) == 0; }
