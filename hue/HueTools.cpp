// The family's stream, text-line, integer-pair, temporary-name and file helpers; the window helpers
// are in HueTools_Window.cpp.
#include "hue/HueTools.h"

#include <cstring>

#include "platform/core/Files.h"
#include "platform/core/Guids.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------
// Version flags

bool OsIs9x = false;
bool Os9xBuildOver999 = false;
bool OsIsNT = false;
bool OsIsNT5Up = false;
bool OsIsNTFamily = false;
bool Os9xMinorNonZero = false;
bool Os9xMinorNonZero2 = false;
bool Os9xMinorOver89 = false;
bool OsIsXP = false;
bool OsNT5UpMinorNonZero = false;
bool OSIsWin98OrLater = false;
bool OSIsNT5OrLater = false;
bool OSIsNT51OrLater = false;

// Assigns every flag anew, so a second call leaves nothing over from the first. With the default
// version 5.1 on platform 2, OsIsNT, OsIsNT5Up and OsIsXP become true, the 9x flags false, and the
// result is true.
bool InitOSVersionFlags(const THueOSVersion& Version) {
  const bool is9x = Version.PlatformId == 1;
  const bool isNT = Version.PlatformId == 2;
  OsIs9x = is9x;
  // On the 9x family the high word of the build number repeats the major and minor version, so
  // only the low word is compared: 0x040A08AE is build 0x08AE = 2222.
  Os9xBuildOver999 = is9x && (Version.BuildNumber & 0xFFFF) > 999;
  OsIsNT = isNT;
  OsIsNT5Up = isNT && Version.MajorVersion > 4;
  OsIsNTFamily = isNT;
  Os9xMinorNonZero = Os9xMinorNonZero2 = is9x && Version.MinorVersion != 0;
  Os9xMinorOver89 = is9x && Version.MinorVersion > 89;
  OsIsXP = isNT && Version.MajorVersion == 5 && Version.MinorVersion == 1;
  OsNT5UpMinorNonZero = isNT && Version.MajorVersion > 4 && Version.MinorVersion != 0;
  OSIsWin98OrLater = Os9xMinorNonZero;
  OSIsNT5OrLater = isNT && Version.MajorVersion >= 5;
  OSIsNT51OrLater = isNT && Version.MajorVersion >= 5 && Version.MinorVersion >= 1;
  return OsIsNT5Up || OsIsXP;
}

// ---------------------------------------------------------------------------------
// Streams

void WriteTextLine(TStream& Stream, std::string_view Text) {
  Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  // A lone LF or CR at the end does not count, so CR LF is still added after it. Line breaks
  // inside Text are written unchanged.
  if (!Text.ends_with("\r\n")) Stream.WriteBuffer("\r\n", 2);
}

bool WriteStringToStream(TStream& Stream, std::string_view Text) {
  try {
    auto n = static_cast<std::uint32_t>(Text.size());
    // The bytes are taken by shifting, so the stored order does not depend on the machine's: a
    // length of 261 is written as 05 01 00 00.
    const BYTE length[4] = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                            static_cast<BYTE>(n >> 24)};
    Stream.WriteBuffer(length, 4);
    if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool ReadStringFromStream(TStream& Stream, std::string& Text) {
  try {
    BYTE b[4];
    Stream.ReadBuffer(b, 4);
    // Each byte is widened to unsigned before its shift, so the top byte can reach the sign bit
    // without signed overflow; a header with that bit set then shows up as a negative length.
    auto length = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                            std::uint32_t(b[3]) << 24);
    // These exceptions are caught below and serve only to leave by the same path as an error
    // raised by the stream.
    if (length < 0) throw EReadError("Invalid string header read from the stream");
    // Never allocate for bytes the stream does not hold.
    if (length > Stream.Size() - Stream.Position()) throw EReadError("Stream read error");
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0) Stream.ReadBuffer(text.data(), length);
    // Text is replaced only after every read has succeeded. A failure leaves it as it was, but the
    // stream's position is not put back.
    Text = std::move(text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------
// Integer texts

int HueVal(std::string_view Text, std::int32_t& Value) {
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before the hexadecimal mark, so "-$10" is -16, whereas HexToInt expects the
  // mark first.
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
  bool hex = false;
  if (i < Text.size() && (Text[i] == '$' || Text[i] == 'x' || Text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Nothing follows the blanks, sign or mark, so the position returned is one past the end: 1 for
  // an empty text, 3 for "0x".
  if (i >= Text.size()) return static_cast<int>(i) + 1;
  std::uint64_t value = 0;
  // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" gives -1. Decimal stops at the signed range,
  // which reaches one further below zero: "-2147483648" is accepted, "2147483648" fails at
  // position 10.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < Text.size(); ++i) {
    char c = Text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return static_cast<int>(i) + 1;
    value = value * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps value small enough that the next multiplication cannot
    // overflow 64 bits.
    if (value > limit) return static_cast<int>(i) + 1;
  }
  auto v = static_cast<std::uint32_t>(value);
  // Negating as unsigned also works for 0x80000000, whose positive counterpart does not fit a
  // signed 32-bit value.
  if (negative) v = 0u - v;
  // Value is written only on success.
  Value = static_cast<std::int32_t>(v);
  return 0;
}

int StrToIntPair(std::string_view Text, std::int32_t& A, std::int32_t& B) {
  std::size_t dot = Text.find('.');
  if (dot == std::string_view::npos) return -1;
  int position = static_cast<int>(dot) + 1;
  // An empty part is reported at the dot itself: ".5" gives 1 and "5." gives 2.
  if (dot == 0 || dot + 1 == Text.size()) return position;
  std::int32_t a, b;
  if (int code = HueVal(Text.substr(0, dot), a); code != 0) return code;
  // The code counts within the second part, so the dot's position is added to make it count from
  // the start of Text: "12.3x" gives 2 + 3 = 5, the "x". A second dot fails here too, as HueVal
  // takes it for a bad digit.
  if (int code = HueVal(Text.substr(dot + 1), b); code != 0) return code + position;
  // A and B are set together, once both parts are valid, so a failure changes neither.
  A = a;
  B = b;
  return 0;
}

std::string IntPairToStr(std::int32_t A, std::int32_t B) { return IntToStr(A) + "." + IntToStr(B); }

// ---------------------------------------------------------------------------------
// Files

std::string IncludeTrailingSlash(std::string_view Path) {
  // UTF-8 continuation bytes are never "\" or "/", so the last byte is the last character's.
  if (Path.empty() || Path.back() == '\\' || Path.back() == '/') return std::string(Path);
  return std::string(Path) + "\\";
}

// ---------------------------------------------------------------------------------
// Integers

bool IntInRange(int Min, int Max, int Value) { return Min <= Value && Value <= Max; }
int IntMax(int A, int B) { return A > B ? A : B; }
int IntMin(int A, int B) { return A < B ? A : B; }
int SignOfInt(int A) { return A < 0 ? -1 : (A > 0 ? 1 : 0); }

RECT CenterRect(int W, int AreaW, int H, int AreaH) {
  RECT r;
  // Area and object are halved separately, which decides the rounding: W 3 in AreaW 10 gives left
  // 5 - 1 = 4. An object larger than the area starts at 0.
  r.left = IntMax(0, AreaW / 2 - W / 2);
  r.top = IntMax(0, AreaH / 2 - H / 2);
  // The -1 makes the edge inclusive: W 10 in AreaW 100 covers 45 to 54, and W 120 is cut to 0 to
  // 99.
  r.right = r.left + IntMin(W, AreaW) - 1;
  r.bottom = r.top + IntMin(H, AreaH) - 1;
  return r;
}

// Each byte is moved to its mirrored place: 0x11223344 becomes 0x44332211. A second call restores
// the value.
DWORD ReverseBytes32(DWORD Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// ---------------------------------------------------------------------------------
// Temporary names and folders

std::string HueNewGuidText() {
  GUID guid;
  CoCreateGuid(&guid);
  std::string text = GuidToString(guid);
  // Drops the first and last characters, the braces around the GUID text.
  return text.substr(1, text.size() - 2);
}

// Only builds a name; no file is created. A given Folder is joined as it stands, so it must end in
// a separator for the name to lie inside it. The folder part is lower-cased along with the GUID.
std::string GetUniqueTempFileName(std::string_view Folder) {
  std::string folder(Folder);
  if (folder.empty()) {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    // When the buffer is too small, GetTempPathA returns the size it needs, so n is used as a
    // length only if it fits. Otherwise, or when the call fails with 0, the name has no folder.
    folder = IncludeTrailingSlash(std::string_view(buffer, n < sizeof buffer ? n : 0));
  }
  return LowerCase(folder + HueNewGuidText());
}

bool IsDirectory(std::string_view Path) {
  std::string path(Path);
  // FindFirstFileA does not accept a path ending in a backslash, so one trailing separator is
  // removed.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) return false;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  // The search handle must be closed, and data stays valid afterwards because it is a local copy.
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
