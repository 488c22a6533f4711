// Dataset utility routines the data manager shares with the dataset layer.
//
// Plain functions over what they are given: no state, so any thread may call them on
// objects it alone uses. Nothing here raises of its own; the stream's reads
// (IsStreamGraphic) and the framework's date conversion (DateTimeToNative) may.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/Classes.h"

// Splits a field list at "," and ";" into List and returns the number of names added
// (0 for an empty Text, List untouched). A run of separators ends one name; names are
// trimmed of blanks around them; a run that opens the text gives an empty name first.
std::int32_t SplitFieldList(const std::string& Text, TStrings& List);

// The field types an index key may use: codes 1 to 11 (String to DateTime), 24 and 25
// (WideString, LargeInt).
bool IsIndexableType(std::int32_t FieldType);

class TFieldDefs;
class TIndexDefs;

// One entry of the field-type name table: the type code and its name (at most 41
// characters).
struct TFieldTypeName {
  std::uint8_t Code;
  std::string_view Name;
};

// The 19 field types the engine stores, in the order table import and the SQL type
// names list them: AUTOINC, INTEGER, STRING, WIDESTRING, DATE, TIME, DATETIME,
// CURRENCY, LOGICAL, MEMO, FMTMEMO, GRAPHIC, BLOB, SMALLINT, WORD, FLOAT, BCD, BYTES,
// LARGEINT.
extern const std::array<TFieldTypeName, 19> FieldTypeNames;

// Whether the engine stores fields of this type (one of the table's 19 codes).
bool IsSupportedFieldType(std::int32_t FieldType);

// FieldDefExists (a field definition of a name, without case) is the dataset model's
// own, in platform/rtl/DB.h.

// The position in IndexDefs of the first definition whose field list, descending-field
// list and case-insensitive-field list each equal the given ones once both sides are
// upper-cased; -1 when none does.
std::int32_t FindIndexDefByFields(const TIndexDefs& IndexDefs, const std::string& Fields, const std::string& DescFields,
                                  const std::string& CaseInsFields);
// Whether Stream holds the framework's stored-picture header followed by a bitmap: at
// least 10 bytes, bytes 0 to 3 are 01 00 00 01 and bytes 8 and 9 are "BM" (the picture
// size in bytes 4 to 7 is not tested). Stream stands at 0 before and after.
bool IsStreamGraphic(TStream& Stream);

// The stored form of a date-time value in Buffer: a Date field (9) the 32-bit day
// number, a Time field (10) the 32-bit milliseconds of the day, anything else the
// milliseconds since day 0 as an 8-byte double. Buffer holds at least that many bytes.
void DateTimeToNative(std::int32_t FieldType, void* Buffer, double Value);
