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
