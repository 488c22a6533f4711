// The SQL lexer: a script (with the query's parameters) becomes a list of statements,
// each a list of tokens that the parsers walk with a cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/common/ETblSQLToken.h"
#include "platform/rtl/Classes.h"

class TParams;

struct TSQLCommand {
  std::vector<TToken> Tokens;
  std::int32_t TokenCount = 0;
  std::int32_t Cursor = 0;
};

// Tokenizes the whole script in the constructor; the tokens never change afterwards.
// Statements are separated by ";" (empty ones produce nothing); comments ("--" to the
// end of the line, "/* ... */") count as white space; ":name" is replaced by the
// value of that parameter when a parameter collection is given. Not thread-safe; the
// parameter collection is only read during construction and is not owned.
class TQorLexer : public TObject {
public:
  // Raises ETblException 1 (missing ")"), 2 (unexpected ")"), 3 (unterminated string)
  // and 44 (invalid character in a number) with line and column, and the framework's
  // EDatabaseError "Parameter '%s' not found" for an unknown parameter.
  TQorLexer(const std::string& SQLText, const TParams* Params);
  std::string ClassName() const override { return "TQorLexer"; }

  // Moves to the next statement; false once past the last.
  bool NextStatement();
  // The token at the current statement's cursor. False at or past its end, or with no
  // current statement: then only Token.TokenType is set (to tktNone), so the caller's
  // copy keeps the text and position of the last token it read.
  bool CurrentToken(TToken& Token) const;
  // The same for the token after the cursor.
  bool PeekToken(TToken& Token) const;
  // PeekToken, then the cursor advances in every case (also past the end).
  bool NextToken(TToken& Token);
  std::int32_t GetCursor() const;
  // Sets the cursor and returns CurrentToken.
  bool SetCursor(std::int32_t Index, TToken& Token);
  // True for a reserved word of that number, or for any reserved word with
  // AnyReservedWord.
  static bool IsReservedWord(const TToken& Token, TSQLWord Index);

  std::string SQLText;
  const TParams* Params = nullptr;
  std::int32_t StatementCount = 0;
  std::vector<TSQLCommand> Statements;
  std::int32_t CurrentStatement = -1;

private:
  void Tokenize();
  bool TokenAt(std::int32_t Index, TToken& Token) const;
};
