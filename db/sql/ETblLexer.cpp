// The SQL lexer: a script into statements of tokens, with the cursor the parsers walk and the
// reserved-word test.
#include "db/sql/ETblLexer.h"

#include <cstdint>
#include <string>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/sql/ETblSQLLimits.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Splits a script into statements of typed tokens in one forward pass, then lets parsers read them
// through a cursor. The tokenizer grows one pending token at a time and settles its final type
// only when the token closes, since reserved words, parameters and floats can be told apart only
// from the whole text. The lexer object runs that pass while it is constructed, so a syntax error
// leaves no lexer behind. Afterwards no statement is current: NextStatement has to be called
// before the first token can be read. Each statement keeps a cursor of its own.
bool IsSQLWhite(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
bool IsSQLDigit(char C) { return C >= '0' && C <= '9'; }

// One pass over the script; the running values of the lexer live here so that the
// lexer object itself only keeps the result.
class SQLTokenizer {
public:
  SQLTokenizer(const std::string& Text, const TParams* Params, std::vector<TSQLCommand>& Statements)
      : s_(Text), params_(Params), statements_(Statements) {}

  // Each turn consumes at least one byte, and a byte that starts a token first closes the pending
  // one. For "a<=5", "<" closes a, takes the "=" with it and closes at once, and the 5 stays
  // pending until the script ends.
  void Run() {
    while (pos_ < s_.size()) {
      const char ch = s_[pos_];
      // A ";" or a comment mark inside a quoted literal never reaches these tests, because
      // StartToken consumes the whole literal in one call.
      if (ch == ';') {
        EndStatement();
        Step();
      } else if (ch == '-' && Next() == '-') {
        // A comment separates words like white space does.
        CloseToken();
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        // The newline is skipped without Step, so the line and column are set by hand below.
        if (pos_ < s_.size()) ++pos_;
        ++line_;
        column_ = 1;
        prev_ = ' ';
      } else if (ch == '/' && Next() == '*') {
        CloseToken();
        Step();
        Step();
        while (pos_ < s_.size() && !(s_[pos_] == '*' && Next() == '/')) Step();
        // A block comment with no end runs to the end of the script and raises nothing.
        if (pos_ < s_.size()) {
          Step();
          Step();
        }
        prev_ = ' ';
      } else if (IsSQLWhite(ch)) {
        CloseToken();
        Step();
      } else if (!open_ || StartsToken(ch)) {
        CloseToken();
        StartToken(ch);
      } else {
        Append();
      }
    }
    // The last statement needs no ";": its pending token and its checks are handled here.
    EndStatement();
  }

private:
  struct Position {
    std::int32_t Line = 0, Column = 0;
  };

  char Next() const { return pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0'; }

  // Moves past the current byte, counting lines and characters (a UTF-8 continuation
  // byte is part of the character before it; a carriage return takes no column).
  void Step() {
    const char ch = s_[pos_];
    if (ch == '\n') {
      ++line_;
      column_ = 1;
    } else if (ch != '\r' && (static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
      ++column_;
    }
    prev_ = ch;
    ++pos_;
  }

  // The whole UTF-8 character at the current position, for messages.
  std::string CharacterHere() const {
    std::size_t end = pos_ + 1;
    while (end < s_.size() && (static_cast<unsigned char>(s_[end]) & 0xC0) == 0x80) ++end;
    return s_.substr(pos_, end - pos_);
  }

  // Asked only while a token is pending; the answer depends on that token's type so far.
  bool StartsToken(char ch) const {
    switch (ch) {
      case '>':
      case '<':
      case '=':
      case '(':
      case ')':
      case ',':
      case '/':
      case '*':
      case ':':
      case '|': return true;
      default: break;
    }
    // A point continues a number ("1.5" is one token) but ends a word, so "t.a" gives t, the dot
    // and a.
    if (ch == '.') return token_.TokenType != tktInt;
    // After a dot, a digit joins it to make a number, while anything else leaves the dot as a
    // token of its own.
    if (token_.TokenType == tktDot) return !IsSQLDigit(ch);
    if (ch == '+' || ch == '-') {
      if (token_.TokenType == tktString) return true;
      // A sign belongs to the number only right after its exponent letter: "1e-5" is one token,
      // "1-5" is three.
      if (token_.TokenType == tktInt) return prev_ != 'e' && prev_ != 'E';
    }
    return false;
  }

  void Append() {
    const char ch = s_[pos_];
    if (token_.TokenType == tktInt || token_.TokenType == tktFloat) {
      bool numeric = IsSQLDigit(ch) || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-';
      // Raised before Step, so the line and column are those of the offending character: "12abc"
      // is refused at the a, column 3 when it opens the script.
      if (!numeric) throw ETblException::CreateFmt(ecInvalidNumericSymbol, {CharacterHere(), line_, column_});
    } else if (token_.TokenType == tktDot) {
      token_.TokenType = tktInt;  // ".5" is a number
    }
    token_.Text += ch;
    Step();
  }

  // Statements are created by their first token, which is why ";;" or a lone comment adds none.
  // The parenthesis depth starts again with each.
  void NewStatementIfNone() {
    if (statementOpen_) return;
    statements_.emplace_back();
    statementOpen_ = true;
    depth_ = 0;
  }

  // Needs a statement in the list, which StartToken ensures, and keeps TokenCount equal to the
  // size of Tokens.
  void Push(TToken&& Token) {
    TSQLCommand& cmd = statements_.back();
    cmd.Tokens.push_back(std::move(Token));
    cmd.TokenCount = std::int32_t(cmd.Tokens.size());
  }

  // Literals, operators, commas and parentheses are complete on return and already pushed. Words,
  // numbers and dots are left pending for Run to extend.
  void StartToken(char ch) {
    NewStatementIfNone();
    token_ = TToken{};
    token_.Text.assign(1, ch);
    token_.Line = line_;
    token_.Column = column_;
    token_.ReservedWord = AnyReservedWord;
    open_ = true;
    const Position here{line_, column_};
    switch (ch) {
      case '\'':
      case '"':
      case '[': {
        const char closing = ch == '[' ? ']' : ch;
        // The type set here keeps Close from looking the text up as a reserved word or a
        // parameter, so a quoted 'select' stays a literal.
        token_.TokenType = ch == '[' ? tktBracketedString : tktQuotedString;
        // The delimiters are not kept: 'it''s' gives the text it's, and [a]]b] gives a]b.
        token_.Text.clear();
        Step();
        bool closed = false;
        while (pos_ < s_.size()) {
          const char c = s_[pos_];
          if (c == closing) {
            if (Next() == closing) {  // doubled: the character itself
              token_.Text += c;
              Step();
              Step();
              continue;
            }
            Step();
            closed = true;
            break;
          }
          token_.Text += c;
          Step();
          // Refused as soon as it passes the bound: the script's tokens and every value
          // made from it would each hold another copy.
          if (token_.Text.size() > MaxSQLLiteralBytes)
            throw Exception(Format(std::string(SQLLiteralTooLong) + " %d bytes at line %d, column %d",
                                   {std::int32_t(MaxSQLLiteralBytes), here.Line, here.Column}));
        }
        if (!closed) {
          // Only noted here; EndStatement raises the error, once the literal has taken the rest of
          // the script.
          openString_ = true;
          stringStart_ = here;
        }
        Close();
        return;
      }
      case '(':
        token_.TokenType = tktLeftParenthesis;
        ++depth_;
        lastLeft_ = here;
        Step();
        Close();
        return;
      case ')':
        token_.TokenType = tktRightParenthesis;
        --depth_;
        lastRight_ = here;
        Step();
        Close();
        return;
      case '.':
        // Left pending, because the next byte decides between a separator and a number such as
        // ".5".
        token_.TokenType = tktDot;
        Step();
        return;
      case ',':
        token_.TokenType = tktComma;
        Step();
        Close();
        return;
      case '-':
      case '+':
      case '*':
      case '/':
      case '=':
        // A sign is always a token of its own here, so "-5" in a script gives two tokens.
        token_.TokenType = tktString;
        Step();
        Close();
        return;
      case '|':
      case '<':
      case '>': {
        token_.TokenType = tktString;
        Step();
        const char c = pos_ < s_.size() ? s_[pos_] : '\0';
        // Joins just "||", "<=", "<>" and ">=". "=>" stays two tokens, as "=" closes alone.
        if ((ch == '|' && c == '|') || (ch == '<' && (c == '=' || c == '>')) || (ch == '>' && c == '=')) {
          token_.Text += c;
          Step();
        }
        Close();
        return;
      }
      default:
        // A provisional type: Close turns "1e5" into a float, and a word beginning with ":" into a
        // parameter.
        token_.TokenType = IsSQLDigit(ch) ? tktInt : tktString;
        Step();
        return;
    }
  }

  void CloseToken() {
    if (open_) Close();
  }

  void Close() {
    open_ = false;
    TToken& t = token_;
    if (t.TokenType == tktInt) {
      if (t.Text.find_first_of(".eE") != std::string::npos) t.TokenType = tktFloat;
    } else if (t.TokenType == tktString && !t.Text.empty() && t.Text[0] == ':') {
      // Without a parameter collection the token stays a tktParam whose text is the name without
      // its colon.
      t.TokenType = tktParam;
      t.Text.erase(0, 1);
      if (params_) ReplaceParameter(t);
    } else if (t.TokenType == tktString) {
      // Index 0 (ABSOLUTE) is never taken as a reserved word.
      const TSQLWord word = ReservedWordOf(t.Text);
      if (word != AnyReservedWord && word != TSQLWord::Absolute) {
        t.TokenType = tktReservedWord;
        t.ReservedWord = word;
      }
    }
    Push(std::move(t));
    // The token has been moved from, so it is put back into a known state.
    token_ = TToken{};
  }

  // Turns a parameter token into a literal of the value's type: the first switch picks the token
  // type, the second its text. The value goes into this one token and is not scanned again, so a
  // quote or ";" within it splits nothing.
  void ReplaceParameter(TToken& t) const {
    const TParam* p = params_->ParamByName(t.Text);
    const std::string name = t.Text;
    switch (p->DataType()) {
      case ftString:
      case ftDate:
      case ftTime:
      case ftDateTime:
      case ftBlob:
      case ftMemo:
      case ftGraphic:
      case ftFmtMemo:
      case ftWideString: t.TokenType = tktQuotedString; break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint: t.TokenType = tktInt; break;
      case ftFloat:
      case ftCurrency:
      case ftBCD: t.TokenType = tktFloat; break;
      default: t.TokenType = tktString; break;
    }
    switch (p->DataType()) {
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        // Always "." whatever the user's separator, and without touching the shared
        // setting, which other threads may be formatting with.
        t.Text = FloatToStr(p->AsFloat(), '.');
        break;
      case ftDate: t.Text = DateToStr(p->AsDateTime()); break;
      case ftTime: t.Text = TimeToStr(p->AsDateTime()); break;
      case ftBlob:
      case ftMemo:
      case ftGraphic:
      case ftFmtMemo:
        // The command that writes the row reads the data from the parameter itself.
        t.Text = "$Blob$Marker$" + name;
        break;
      case ftWideString:
        // The wide value is kept beside its converted text, so readers can take it without the
        // conversion.
        t.WideText = p->AsWideString();
        t.Text = WideToAnsi(t.WideText);
        break;
      default: t.Text = p->Text(); break;
    }
  }

  // The pending token is closed first, since it still belongs to this statement. The parenthesis
  // checks come before the string check, so "('abc" reports the missing parenthesis and not the
  // open literal.
  void EndStatement() {
    CloseToken();
    statementOpen_ = false;
    if (depth_ > 0) throw ETblException::CreateFmt(ecMissingRightParenthesis, {lastLeft_.Line, lastLeft_.Column});
    if (depth_ < 0) throw ETblException::CreateFmt(ecUnexpectedRightParenthesis, {lastRight_.Line, lastRight_.Column});
    if (openString_) throw ETblException::CreateFmt(ecUnterminatedString, {stringStart_.Line, stringStart_.Column});
  }

  const std::string& s_;
  const TParams* params_;
  std::vector<TSQLCommand>& statements_;
  std::size_t pos_ = 0;
  std::int32_t line_ = 1, column_ = 1;
  // The byte last passed; StartsToken uses it to recognise the exponent letter before a sign.
  char prev_ = ' ';
  bool open_ = false;
  TToken token_;
  bool statementOpen_ = false;
  std::int32_t depth_ = 0;
  // Positions for the error messages. Each parenthesis overwrites the one before it, so a message
  // names the last of its kind in the script so far.
  Position lastLeft_, lastRight_, stringStart_;
  bool openString_ = false;
};

}  // namespace

TQorLexer::TQorLexer(const std::string& SQLText, const TParams* Params) : SQLText(SQLText), Params(Params) {
  Tokenize();
  CurrentStatement = -1;
  for (TSQLCommand& cmd : Statements) cmd.Cursor = 0;
}

void TQorLexer::Tokenize() {
  Statements.clear();
  SQLTokenizer(SQLText, Params, Statements).Run();
  StatementCount = std::int32_t(Statements.size());
}

// Stops one past the last statement and stays there. With two statements the calls give true,
// true, then false from then on. Cursors are not rewound.
bool TQorLexer::NextStatement() {
  if (CurrentStatement < StatementCount) ++CurrentStatement;
  return CurrentStatement < StatementCount;
}

bool TQorLexer::TokenAt(std::int32_t Index, TToken& Token) const {
  if (CurrentStatement < 0 || CurrentStatement >= StatementCount) {
    Token.TokenType = tktNone;
    return false;
  }
  const TSQLCommand& cmd = Statements[std::size_t(CurrentStatement)];
  if (Index < 0 || Index >= cmd.TokenCount) {
    Token.TokenType = tktNone;
    return false;
  }
  Token = cmd.Tokens[std::size_t(Index)];
  return true;
}

bool TQorLexer::CurrentToken(TToken& Token) const { return TokenAt(GetCursor(), Token); }

bool TQorLexer::PeekToken(TToken& Token) const { return TokenAt(GetCursor() + 1, Token); }

// A fresh cursor stands on token 0, so the first call returns token 1. For "SELECT a",
// CurrentToken gives SELECT, NextToken gives a, and another NextToken returns false with the
// cursor at 2.
bool TQorLexer::NextToken(TToken& Token) {
  bool ok = PeekToken(Token);
  if (CurrentStatement >= 0 && CurrentStatement < StatementCount) {
    TSQLCommand& cmd = Statements[std::size_t(CurrentStatement)];
    if (cmd.Cursor < INT32_MAX) ++cmd.Cursor;
  }
  return ok;
}

// The 0 given without a current statement is also a real position, so it does not tell the two
// cases apart; TokenAt does.
std::int32_t TQorLexer::GetCursor() const {
  if (CurrentStatement < 0 || CurrentStatement >= StatementCount) return 0;
  return Statements[std::size_t(CurrentStatement)].Cursor;
}

// Any index is stored unchecked, and reads outside the tokens simply return false. After
// SetCursor(-1), NextToken returns token 0.
bool TQorLexer::SetCursor(std::int32_t Index, TToken& Token) {
  if (CurrentStatement >= 0 && CurrentStatement < StatementCount)
    Statements[std::size_t(CurrentStatement)].Cursor = Index;
  return CurrentToken(Token);
}

bool TQorLexer::IsReservedWord(const TToken& Token, TSQLWord Index) {
  // The type has to be tested as well: ordinary tokens carry AnyReservedWord in ReservedWord and
  // would otherwise match it.
  return Token.TokenType == tktReservedWord && (Token.ReservedWord == Index || Index == AnyReservedWord);
}
