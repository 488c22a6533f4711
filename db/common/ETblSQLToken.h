// The token record the SQL lexer produces and the parsers read: a leaf type, so that
// the parsed expression can be declared where the table engine sees it. A value type,
// copied freely.
#pragma once

#include <cstdint>
#include <string>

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

// The reserved-word number that stands for "any reserved word", and that every token
// which is not a reserved word carries.
inline constexpr std::uint8_t AnyReservedWord = 248;

struct TToken {
  std::uint8_t TokenType = tktNone;
  std::uint8_t ReservedWord = AnyReservedWord;
  // Without quotes or brackets for strings, without the colon for parameters, the
  // replacement value for replaced parameters.
  std::string Text;
  std::u16string WideText;  // only for a replaced WideString parameter
  std::int32_t Line = 0;  // 1-based, of the first character
  std::int32_t Column = 0;  // 1-based, in characters; of the opening quote for strings
};
