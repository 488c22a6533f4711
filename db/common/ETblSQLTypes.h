// Two services of the SQL engine that the table engine needs below it: temporary
// names and the numeric field types.
#pragma once

#include <cstdint>
#include <string>

// Prefix followed by a number from 0 to 99999 (no leading zeros); two calls may give
// the same name.
std::string MakeTemporaryName(const std::string& Prefix);

// True for the field types SmallInt, Integer, Word, Float, Currency, AutoInc and
// LargeInt (codes 2, 3, 4, 6, 7, 14, 25).
bool IsNumericType(std::uint8_t DataType);
