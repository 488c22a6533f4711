// String routines of the themed control family: zero-terminated UTF-16 buffers,
// wide strings (1-based positions), Unicode case conversion with the family's own
// table, hexadecimal parsing, the "454C" text form of binary settings values and a
// few 8-bit helpers of the settings store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"

// Plain functions without state: any thread may call them on data it owns. Buffers are
// the caller's; a copy target must have room for the result and its terminator. Only
// HexToInt raises; the others report what they cannot do by their result.

// The controls hold their texts as wide strings.
using THueFString = std::u16string;

// ---------------------------------------------------------------------------------
// Zero-terminated UTF-16 buffers

std::size_t WideStrLen(const char16_t* Str);
char16_t* WideStrEnd(char16_t* Str);
const char16_t* WideStrEnd(const char16_t* Str);
char16_t* WideStrCopy(char16_t* Dest, const char16_t* Source);
// Returns a pointer to Dest's new terminator, for appending.
char16_t* WideStrECopy(char16_t* Dest, const char16_t* Source);
char16_t* WideStrLCopy(char16_t* Dest, const char16_t* Source, std::size_t MaxLen);
char16_t* WideStrPCopy(char16_t* Dest, const THueFString& Source);
char16_t* WideStrCat(char16_t* Dest, const char16_t* Source);
// Difference of the first differing units, 0 when equal.
int WideStrComp(const char16_t* Str1, const char16_t* Str2);
// Searching for 0 finds the terminator.
const char16_t* WideStrScan(const char16_t* Str, char16_t Chr);
const char16_t* WideStrRScan(const char16_t* Str, char16_t Chr);
// Nil when either is nil, SubStr is empty or longer than Str.
const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr);
THueFString WideStrPas(const char16_t* Str);
// Correct for overlapping areas.
void WideMove(const char16_t* Source, char16_t* Dest, std::ptrdiff_t Count);
void WideFillChar(char16_t* Buffer, std::ptrdiff_t Count, char16_t Chr);

// ---------------------------------------------------------------------------------
// Wide strings; positions count from 1

// Len units of Buffer, or Len zero units when Buffer is nil.
void SetWideString(THueFString& S, const char16_t* Buffer, int Len);
THueFString WideStringOfChar(char16_t Chr, int Count);
// -1, 0 or 1; a proper prefix is smaller.
int WideCompareStr(const THueFString& S1, const THueFString& S2);
int WideCompareOrdinal(const THueFString& S1, const THueFString& S2);
// 1-based position of the first (last) occurrence; 0 when absent or SubStr is empty.
int WidePos(const THueFString& SubStr, const THueFString& S);
int WideLastPos(const THueFString& SubStr, const THueFString& S);
// A range reaching outside S is cut to S (empty when nothing is left); never raises.
THueFString WideCopy(const THueFString& S, int Index, int Count);
void WideInsert(const THueFString& SubStr, THueFString& S, int Index);
void WideDelete(THueFString& S, int Index, int Count);
THueFString WideCutStr(THueFString& S, int Index, int Count);
// Through the family's case-folding table; one character may become several.
THueFString WideUpperCase(const THueFString& S);
THueFString WideLowerCase(const THueFString& S);

// ---------------------------------------------------------------------------------
// 8-bit strings

// 1-based; 0 when absent.
int LastPos(std::string_view SubStr, std::string_view S);
// False, S unchanged, when OldPattern is empty or absent.
bool ReplaceFirst(std::string& S, std::string_view OldPattern, std::string_view NewPattern);
std::string CutStr(std::string& S, int Index, int Count);
// A nil Prefix gives true, a nil P false.
bool StrStartsWith(const char* P, const char* Prefix);
bool IsSubStrAt(std::string_view S, int Index, std::string_view SubStr);

// Hexadecimal with an optional leading "$" and sign; raises EConvertError.
std::int32_t HexToInt(std::string_view Text);
std::int32_t HexToIntDef(std::string_view Text, std::int32_t Default);

// "454C ", the size in hex, a blank, then every byte as two hex digits and a blank.
std::string BinaryToHexText(const void* Buffer, int Size);
// Decodes the "454C" form. On failure Size is -1 and Buffer empty, unless the text
// simply ran out of bytes: then Buffer keeps Size bytes, the missing ones zero.
// A size larger than the text could hold fails at once, without allocating.
bool HexTextToBinary(std::string_view Text, std::vector<BYTE>& Buffer, int& Size);

// One row of the case-folding table: Status bits 1 common, 2 simple, 4 full,
// 8 Turkic; the code unit C folds to F1 F2 F3 (0 = not used).
struct THueCaseFoldEntry {
  WORD Status;
  WORD C;
  WORD F1;
  WORD F2;
  WORD F3;
};
extern const THueCaseFoldEntry HueCaseFoldTable[];
extern const std::size_t HueCaseFoldTableCount;
