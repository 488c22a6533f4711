// The token record the SQL lexer produces and the parsers read: a leaf type (it needs
// only the constant tables, for the reserved words' names), so that the parsed
// expression can be declared where the table engine sees it. A value type, copied freely.
#pragma once

#include <cstdint>
#include <string>

#include "db/common/ETblConst.h"

enum TTokenType : std::uint8_t {
  tktNone,
  tktString,  // identifier, operator or any other unquoted word
  tktQuotedString,  // text in single or double quotes
  tktBracketedString,  // text in square brackets
  tktInt,
  tktFloat,
  tktReservedWord,
  tktParam,  // a parameter the lexer had no value for
  tktLeftParenthesis,
  tktRightParenthesis,
  tktComma,
  tktDot
};

struct TToken {
  std::uint8_t TokenType = tktNone;
  TSQLWord ReservedWord = AnyReservedWord;
  // Without quotes or brackets for strings, without the colon for parameters, the
  // replacement value for replaced parameters.
  std::string Text;
  std::u16string WideText;  // only for a replaced WideString parameter
  std::int32_t Line = 0;  // 1-based, of the first character
  std::int32_t Column = 0;  // 1-based, in characters; of the opening quote for strings
};
