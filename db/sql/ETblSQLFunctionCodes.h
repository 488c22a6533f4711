// The native error codes the SQL functions raise, one row per function and fault. A stored
// script or a caller may test a code, so every row keeps its number; a new function or
// fault takes a new row with a code no other row has (tests/db/sql/SQLErrorCodesTest.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "db/common/ETblConst.h"
#include "db/sql/ETblSQLExprNodes.h"

enum class TSQLFunctionFault : std::uint8_t {
  UpperNotString,
  LowerNotString,
  TrimNotString,
  LTrimNotString,
  RTrimNotString,
  LikeNotString,
  LengthNotString,
  PosSoughtNotTextInString,
  PosSoughtNotTextInWideString,
  PosSearchedNotText,
  SubstringNotText,
  Count
};

struct TSQLFunctionCode {
  TSQLFunctionFault Fault;
  const char* Function;  // as the message names it
  std::int32_t Code;
};

inline constexpr TSQLFunctionCode kSQLFunctionCodes[] = {
    {TSQLFunctionFault::UpperNotString, "UPPER", ecUpperNotString},
    {TSQLFunctionFault::LowerNotString, "LOWER", ecLowerNotString},
    {TSQLFunctionFault::TrimNotString, "TRIM", ecTrimNotString},
    {TSQLFunctionFault::LTrimNotString, "LTRIM", ecLTrimNotString},
    {TSQLFunctionFault::RTrimNotString, "RTRIM", ecRTrimNotString},
    {TSQLFunctionFault::LikeNotString, "LIKE", ecLikeNotString},
    {TSQLFunctionFault::LengthNotString, "LENGTH", ecLengthNotString},
    {TSQLFunctionFault::PosSoughtNotTextInString, "POS", ecPosSoughtNotTextInString},
    {TSQLFunctionFault::PosSoughtNotTextInWideString, "POS", ecPosSoughtNotTextInWideString},
    {TSQLFunctionFault::PosSearchedNotText, "POS", ecPosSearchedNotText},
    {TSQLFunctionFault::SubstringNotText, "SUBSTRING", ecSubstringNotText},
};
// Row i is fault i, so that a fault finds its row by index.
constexpr bool RowsInFaultOrder() {
  for (std::size_t i = 0; i < std::size(kSQLFunctionCodes); ++i)
    if (static_cast<std::size_t>(kSQLFunctionCodes[i].Fault) != i) return false;
  return std::size(kSQLFunctionCodes) == static_cast<std::size_t>(TSQLFunctionFault::Count);
}
static_assert(RowsInFaultOrder());

constexpr const TSQLFunctionCode& SQLFunctionCode(TSQLFunctionFault Fault) {
  return kSQLFunctionCodes[static_cast<std::size_t>(Fault)];
}

// The fault of a text function (UPPER, LOWER, TRIM, LTRIM, RTRIM) whose operand is no string.
constexpr TSQLFunctionFault NotStringFault(int Operator) {
  switch (Operator) {
    case opUpper: return TSQLFunctionFault::UpperNotString;
    case opLower: return TSQLFunctionFault::LowerNotString;
    case opTrim: return TSQLFunctionFault::TrimNotString;
    case opLTrim: return TSQLFunctionFault::LTrimNotString;
    default: return TSQLFunctionFault::RTrimNotString;
  }
}
