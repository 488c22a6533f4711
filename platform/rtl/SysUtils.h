// The framework's root exception, its basic exception classes, a type-checked
// Format, and the small string, number and file-name helpers the system calls.
//
// Conversions that cannot be done raise EConvertError (the Try… forms answer false
// instead); Format with arguments that do not fit its template raises EConvertError
// too. Every helper may be called from any thread, but the format settings below
// (DecimalSeparator, ThousandSeparator) are process-wide: change them only while no
// other thread formats or parses numbers.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Locale.h"

// Root of every exception the system raises; `Message` is what the user sees.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// Silent exception: unwinds without an error box.
class EAbort : public Exception {
public:
  explicit EAbort(std::string message = "Operation aborted") : Exception(std::move(message)) {}
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Floating-point failures, raised where a result would otherwise be an infinity or
// NaN that nobody checks.
class EMathError : public Exception {
public:
  using Exception::Exception;
};
class EInvalidOp : public EMathError {
public:
  explicit EInvalidOp(std::string message = "Invalid floating point operation") : EMathError(std::move(message)) {}
};
class EZeroDivide : public EMathError {
public:
  explicit EZeroDivide(std::string message = "Floating point division by zero") : EMathError(std::move(message)) {}
};
class EOverflow : public EMathError {
public:
  explicit EOverflow(std::string message = "Floating point overflow") : EMathError(std::move(message)) {}
};

// A failed read or write of a text file, with the system's error code.
class EInOutError : public Exception {
public:
  EInOutError(std::string message, std::uint32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}

  std::uint32_t ErrorCode;
};

// An operating-system failure with its error code.
class EOSError : public Exception {
public:
  EOSError(std::string message, std::uint32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}

  std::uint32_t ErrorCode;
};

// A failed platform call reported by the wide-text routines ("Win32 Error.  Code: …").
class EWin32Error : public EOSError {
public:
  using EOSError::EOSError;
};

// A broken precondition of the caller. Raised in every build, not only in debug ones.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// Raises EAssertionFailed "Message (file, line N)" when Condition is false.
void Assert(bool Condition, std::string_view Message, const char* File = __builtin_FILE(), int Line = __builtin_LINE());

// Raises EOSError for the calling thread's last system error ("System Error.  Code: %d."
// and the system's text for it); a zero code raises "A call to an OS function failed".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(std::uint32_t lastError);
// The EOSError RaiseLastOSError(lastError) raises, for a caller that throws it itself (to
// nest the error that led to it, say).
EOSError OSErrorFor(std::uint32_t lastError);

// ---------------------------------------------------------------------------------
// Format

// One argument of Format. Each kind only fits the conversions that can print it, so a
// template that does not match its arguments raises instead of printing garbage.
struct TVarRec {
  enum Kind { vtInteger, vtUInt64, vtExtended, vtString, vtPointer };

  TVarRec(int v) : VType(vtInteger), VInteger(v) {}
  TVarRec(long v) : VType(vtInteger), VInteger(v) {}
  TVarRec(long long v) : VType(vtInteger), VInteger(v) {}
  TVarRec(unsigned v) : VType(vtInteger), VInteger(v) {}
  TVarRec(unsigned long v) : VType(vtUInt64), VUInt64(v) {}
  TVarRec(unsigned long long v) : VType(vtUInt64), VUInt64(v) {}
  TVarRec(double v) : VType(vtExtended), VExtended(v) {}
  TVarRec(char c) : VType(vtString), VString(1, c) {}
  TVarRec(const char* s) : VType(vtString), VString(s ? s : "") {}
  TVarRec(std::string s) : VType(vtString), VString(std::move(s)) {}
  TVarRec(std::string_view s) : VType(vtString), VString(s) {}
  TVarRec(const std::u16string& s);  // printed as UTF-8
  TVarRec(const char16_t* s) : TVarRec(std::u16string(s ? s : u"")) {}
  TVarRec(const void* p) : VType(vtPointer), VPointer(p) {}
  TVarRec(bool) = delete;  // no conversion prints a Boolean

  Kind VType;
  std::int64_t VInteger = 0;
  std::uint64_t VUInt64 = 0;
  double VExtended = 0;
  std::string VString;
  const void* VPointer = nullptr;
};

// Formats a template in the framework's style:
//   "%" ["index:"] ["-"] [width] ["." precision] type     (width/precision may be "*")
// types d u x (integers), e f g n m (floating point), s (strings), p (pointers); "%%" is
// a percent sign. A malformed template, a missing argument or an argument of the wrong
// kind raises EConvertError "Format '<template>' invalid or incompatible with argument".
std::string Format(std::string_view Template, std::initializer_list<TVarRec> Args);
std::string Format(std::string_view Template, const std::vector<TVarRec>& Args);

// ---------------------------------------------------------------------------------
// Numbers

std::string IntToStr(std::int64_t Value);
// Upper-case hex, at least Digits digits; negative values in two's complement of their type.
std::string IntToHex(int Value, int Digits);
std::string IntToHex(std::int64_t Value, int Digits);
// Decimal or hexadecimal ("$1F", "0x1F") with optional sign and leading blanks;
// anything else, or a value outside the type, raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(std::string_view S);
std::int64_t StrToInt64(std::string_view S);
int StrToIntDef(std::string_view S, int Default);
std::int64_t StrToInt64Def(std::string_view S, std::int64_t Default);
bool TryStrToInt(std::string_view S, int& Value);
bool TryStrToInt64(std::string_view S, std::int64_t& Value);

// ---------------------------------------------------------------------------------
// 8-bit strings (UTF-8)

// Remove characters up to the blank (controls and spaces) at the ends.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

// ASCII letters only.
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
int CompareStr(std::string_view S1, std::string_view S2);
int CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);

// Every script, by the user's locale.
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);
// Locale collation; results are below, equal to or above 0.
int AnsiCompareStr(std::string_view S1, std::string_view S2);
int AnsiCompareText(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);
// AnsiSameText(Text, Sought) for many texts and one sought text, the locale looked up
// once: for finding a name in a list (one thread, one search).
class TAnsiSameTextWith {
public:
  explicit TAnsiSameTextWith(std::string_view Sought);
  bool Matches(std::string_view Text);

private:
  std::string sought_;
  TFixedTextCompare compare_;
};
// The same over at most MaxLen bytes of each text (never splitting a character).
int AnsiStrLComp(std::string_view S1, std::string_view S2, std::size_t MaxLen);
int AnsiStrLIComp(std::string_view S1, std::string_view S2, std::size_t MaxLen);

// The text in double quotes with inner quotes doubled, and back.
std::string AnsiQuotedStr(std::string_view S, char Quote);
std::string AnsiDequotedStr(std::string_view S, char Quote);

// ---------------------------------------------------------------------------------
// File names: both '\' and '/' separate folders.

inline constexpr char PathDelim = '/';

bool IsPathDelimiter(std::string_view S, std::size_t Index);  // Index is 0-based
// Folder part including its trailing separator ("" when there is none).
std::string ExtractFilePath(std::string_view FileName);
std::string ExtractFileDir(std::string_view FileName);
std::string ExtractFileName(std::string_view FileName);
// Extension including its dot, or "" (a dot in a folder name does not count).
std::string ExtractFileExt(std::string_view FileName);
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
// Appends a separator unless there is one: the kind the path already uses, else '/'.
std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);
// Whether a file (not a folder) of that name exists; names follow the platform's path
// rules (either separator, a missing component matched ignoring case).
bool FileExists(std::string_view FileName);
// Whether a folder of that name exists (an empty name is none).
bool DirectoryExists(std::string_view Directory);
// The absolute form of a name ('/' separated, "." and ".." taken out) from the current
// folder; the disk is not consulted. "" stays "".
std::string ExpandFileName(std::string_view FileName);

// ---------------------------------------------------------------------------------
// Floating-point text, with the process-wide decimal separator (the SQL layer
// switches it to '.' around its own formatting, on the thread that runs it).

extern char DecimalSeparator;
// Between groups of three digits in FormatFloat's "," formats.
extern char ThousandSeparator;

// Shortest text of up to 15 significant digits; an exponent ("1E15", "1.5E-5") only
// when the plain form would need more digits.
std::string FloatToStr(double Value);
// The same with the given separator in place of the process-wide one, for texts that
// must read the same on every machine (SQL); the shared setting is never touched.
std::string FloatToStr(double Value, char Separator);
// Fixed notation with Digits decimals.
std::string FloatToStrF(double Value, int Digits);
// Decimal text with DecimalSeparator (or '.') and an optional exponent, blanks
// allowed at the ends; anything else raises EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view S);
bool TryStrToFloat(std::string_view S, double& Value);

// The number by a picture of digit placeholders: "0" always prints a digit, "#" only a
// significant one; the first "." places the decimal separator and the count of
// placeholders after it the decimals (rounded half away from zero); a "," anywhere
// before the decimal point groups the integer digits by three with ThousandSeparator
// ("0.00" gives "3.14", "0,000" gives "2,000" for 2000 and "0,005" for 5). Other
// characters are printed as they stand, in front of the number or after it.
std::string FormatFloat(std::string_view Picture, double Value);

// ---------------------------------------------------------------------------------
// Command line

// Stored once by main: ParamStr(0) is the executable, 1 to ParamCount() the arguments.
// Before that, ParamStr(0) is the executable's path and there are no arguments.
void SetCommandLine(int Argc, const char* const* Argv);
int ParamCount();
// "" for an index outside 0..ParamCount().
std::string ParamStr(int Index);
