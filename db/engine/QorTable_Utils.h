// Dataset utility routines the data manager shares with the dataset layer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

// Splits a field list at "," and ";" into List and returns the number of names added
// (0 for an empty Text, List untouched). A run of separators ends one name; names are
// trimmed of blanks around them; a run that opens the text gives an empty name first.
std::int32_t SplitFieldList(const std::string& Text, TStrings& List);

// The field types an index key may use: codes 1 to 11 (String to DateTime), 24 and 25
// (WideString, LargeInt).
bool IsIndexableType(std::int32_t FieldType);

// Whether Stream holds the framework's stored-picture header followed by a bitmap: at
// least 10 bytes, bytes 0 to 3 are 01 00 00 01 and bytes 8 and 9 are "BM" (the picture
// size in bytes 4 to 7 is not tested). Stream stands at 0 before and after.
bool IsStreamGraphic(TStream& Stream);

// The stored form of a date-time value in Buffer: a Date field (9) the 32-bit day
// number, a Time field (10) the 32-bit milliseconds of the day, anything else the
// milliseconds since day 0 as an 8-byte double. Buffer holds at least that many bytes.
void DateTimeToNative(std::int32_t FieldType, void* Buffer, double Value);
