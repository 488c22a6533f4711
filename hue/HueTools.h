// Small platform and stream helpers of the themed control family: version flags,
// counted strings in streams, the settings store's text lines and integer pairs,
// temporary names, file checks and integer helpers; and the window half: a message
// pump, hidden utility windows that hand their messages to an object, the key state,
// and sounds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MMSystem.h"
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------
// Windows version flags, filled once at start-up by InitOSVersionFlags before any other
// thread runs; read-only after that.

extern bool OsIs9x;
extern bool Os9xBuildOver999;
extern bool OsIsNT;
extern bool OsIsNT5Up;
extern bool OsIsNTFamily;
extern bool Os9xMinorNonZero;
extern bool Os9xMinorNonZero2;
extern bool Os9xMinorOver89;
extern bool OsIsXP;
extern bool OsNT5UpMinorNonZero;
// The names the controls read.
extern bool OSIsWin98OrLater;
extern bool OSIsNT5OrLater;
extern bool OSIsNT51OrLater;

// The fields of the version record the flags are made from.
struct THueOSVersion {
  DWORD MajorVersion;
  DWORD MinorVersion;
  DWORD BuildNumber;
  DWORD PlatformId;  // 1 the 9x family, 2 the NT family
};

// The version this platform reports: the NT family, 5.1.
inline constexpr THueOSVersion HuePlatformVersion{5, 1, 2600, 2};

// Fills the flags; returns OsIsNT5Up or OsIsXP.
bool InitOSVersionFlags(const THueOSVersion& Version = HuePlatformVersion);

// ---------------------------------------------------------------------------------
// Streams and texts: plain functions, any thread on streams it owns.

// The controls' memory stream; it behaves as a plain memory stream.
class TDirectMemoryStream : public TMemoryStream {
public:
  std::string ClassName() const override { return "TDirectMemoryStream"; }
};

// Writes Text and CR LF, unless Text already ends in CR LF.
void WriteTextLine(TStream& Stream, std::string_view Text);
// A 32-bit little-endian length, then the bytes; false when the stream raised.
bool WriteStringToStream(TStream& Stream, std::string_view Text);
// Reads what WriteStringToStream wrote; a negative length, a length beyond the end of
// the stream or a short read gives false and leaves Text unchanged.
bool ReadStringFromStream(TStream& Stream, std::string& Text);

// "A.B": 0 and both parts on success, else the error position (-1 without a ".").
int StrToIntPair(std::string_view Text, std::int32_t& A, std::int32_t& B);
std::string IntPairToStr(std::int32_t A, std::int32_t B);

// Integer conversion with an error position: 0 on success, else the 1-based position
// of the offending character. Leading blanks, a sign, and hexadecimal after "$", "x"
// or "0x" are accepted.
int HueVal(std::string_view Text, std::int32_t& Value);

// ---------------------------------------------------------------------------------
// Files

// Appends "\" unless the path is empty or already ends in "\" or "/".
std::string IncludeTrailingSlash(std::string_view Path);
// Folder (the system temporary folder when empty) + a new GUID without braces, lower-cased.
std::string GetUniqueTempFileName(std::string_view Folder);
bool IsDirectory(std::string_view Path);
// A new GUID in registry text form without braces, upper-case.
std::string HueNewGuidText();

// ---------------------------------------------------------------------------------
// Integers

bool IntInRange(int Min, int Max, int Value);
int IntMax(int A, int B);
int IntMin(int A, int B);
int SignOfInt(int A);
DWORD ReverseBytes32(DWORD Value);
// A W x H object centred in an AreaW x AreaH area at (0, 0), clipped to it. Right and
// Bottom are inclusive here (the last column and row covered), unlike a RECT's usual edges.
RECT CenterRect(int W, int AreaW, int H, int AreaH);

// ---------------------------------------------------------------------------------
// The window half (HueTools_Window.cpp): only the thread that runs the windows calls it.

// Modifier keys held now: bit 1 Shift, bit 2 Alt, bit 4 Ctrl.
int GetKeyShiftState();

// Removes one message of the thread and, unless it is WM_QUIT, translates and
// dispatches it; true when there was one. WM_QUIT is taken from the queue all the same.
bool PumpOneMessage();
// PumpOneMessage until the queue is empty.
void ProcessPendingMessages();

// An object without state whose one operation empties the thread's queue.
class THueMessagePump : public TObject {
public:
  std::string ClassName() const override { return "THueMessagePump"; }
  void ProcessPendingMessages() { ::ProcessPendingMessages(); }
};

// The handler of a utility window's messages; it sets the message's Result.
using THueMessageHandler = std::function<void(TMessage& Message)>;
// A hidden pop-up tool window of the class "XHueUtilWindow" whose messages go to Handler
// (to the default procedure when there is none); nullptr when the window cannot be made.
// The caller owns the window and frees it with DestroyUtilWindow; Owner is not owned.
HWND CreateUtilWindow(TObject* Owner, THueMessageHandler Handler);
void DestroyUtilWindow(HWND Window);
LRESULT UtilWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

// The SND_ flags come from platform/gui/MMSystem.h.
// No sound backend on this platform: nothing plays and the result is false.
bool PlaySoundFile(const std::string& Sound, HINSTANCE Module, DWORD Flags);
