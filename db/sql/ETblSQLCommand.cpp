// The command base: token tests, error raising and the two list parsers.
#include "db/sql/ETblSQLCommand.h"

#include <string>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLLimits.h"
#include "db/sql/QorTable_Query.h"
#include "platform/rtl/SysUtils.h"

TETblOwnedValues::~TETblOwnedValues() {
  for (TETblValue& v : Items) ClearValue(v);
}

void TQorSQLCommand::Execute(TQorQuery*, bool) {}

// A quoted or bracketed name spelled like a keyword fails here, because the token type must be a
// reserved word before the codes are compared.
bool TQorSQLCommand::IsWord(const char* Word) const {
  return Token.TokenType == tktReservedWord && Token.ReservedWord == ReservedWordOf(Word);
}

bool TQorSQLCommand::IsIdentifier() const {
  return Token.TokenType == tktString || Token.TokenType == tktQuotedString || Token.TokenType == tktBracketedString;
}

bool TQorSQLCommand::IsNameToken() const { return IsIdentifier() || Token.TokenType == tktReservedWord; }

// Quoted and bracketed tokens never match, so a delimited name cannot pass for syntax; the
// comparison is exact, case included.
bool TQorSQLCommand::IsText(const char* Text) const {
  return Token.TokenType != tktNone && Token.TokenType != tktQuotedString && Token.TokenType != tktBracketedString &&
      Token.Text == Text;
}

void TQorSQLCommand::Fail(std::int32_t Code) const {
  throw ETblException::CreateFmt(Code, {Token.Text, Token.Line, Token.Column});
}

void TQorSQLCommand::FailExpected(std::int32_t Code, const std::string& Expected) const {
  throw ETblException::CreateFmt(Code, {Expected, Token.Text, Token.Line, Token.Column});
}

// The limit is tested before the count goes up: a constructor that throws gets no destructor call,
// so a refused level must leave FNesting unchanged.
TQorSQLCommand::TNestingGuard::TNestingGuard(TQorSQLCommand& Command) : FCommand(Command) {
  // As deep as the expression grammar allows.
  if (FCommand.FNesting >= MaxSQLNesting)
    throw Exception(Format(std::string(SQLNestedTooDeeply) + " at line %d, column %d",
                           {FCommand.Token.Line, FCommand.Token.Column}));
  ++FCommand.FNesting;
}

// A Height equal to MaxSQLNesting still passes.
void TQorSQLCommand::CheckHeight(std::int32_t Height) const {
  if (Height > MaxSQLNesting)
    throw Exception(Format(std::string(SQLNestedTooDeeply) + " at line %d, column %d", {Token.Line, Token.Column}));
}

void TQorSQLCommand::FailEnd(std::int32_t Code) const { throw ETblException::CreateFmt(Code, {Token.Line}); }

// Expects Token on the first name and leaves it on the first token after the list: "a, b)" adds a
// and b and stops at ")". An existing List is appended to, and names read before a failure stay in
// it.
void TQorSQLCommand::ParseIdentifierList(std::unique_ptr<TStringList>& List) {
  if (!List) List = std::make_unique<TStringList>();
  if (!IsIdentifier()) Fail(ecIdentifierListNameExpected);
  List->Add(Token.Text);
  AdvanceToken();
  while (Token.TokenType == tktComma) {
    if (!AdvanceToken()) FailEnd(ecUnexpectedEnd);
    if (!IsIdentifier()) Fail(ecIdentifierListUnexpected);
    List->Add(Token.Text);
    AdvanceToken();
  }
}

void TQorSQLCommand::ParseFieldList(TETblFields& Fields) {
  for (;;) {
    const TToken at = Token;
    TETblExpression e(Lexer);
    e.ParseValueExpression();
    if (e.IsEmpty() || !e.IsFieldReference()) {
      // Puts back the item's first token so that the error gives the place where the item began.
      Token = at;
      Fail(ecFieldListNameExpected);
    }
    TETblSelectListItem item;
    e.GetFieldReference(item.Qualifier, item.FieldName);
    Fields.Add(item);
    // The expression was parsed through Lexer, so Token is read again before the comma test.
    ReadCurrentToken();
    if (Token.TokenType != tktComma) return;
    AdvanceToken();
    // Reserved words pass this check too; the next round still demands a field reference.
    if (!IsNameToken()) Fail(ecFieldListUnexpected);
  }
}

// Peeking first lets a finished statement return without consuming anything. Otherwise the
// remaining tokens are read to the end and the cursor steps back one before Code is raised.
void TQorSQLCommand::FailOnTrailingToken(std::int32_t Code) {
  TToken rest;
  if (!Lexer->PeekToken(rest)) return;
  while (AdvanceToken()) {
  }
  SetCursor(GetCursor() - 1);
  Fail(Code);
}

// The caller owns the returned table, which is set up but not yet opened.
std::unique_ptr<TQorDataset> TQorSQLCommand::MakeQueryTable(TQorQuery* Query, const std::string& TableName,
                                                            const std::string& Password, bool InMemory) {
  auto t = std::make_unique<TQorDataset>(nullptr);
  t->DatabaseName = Query->DatabaseName;
  if (!Query->DatabaseFileName.empty()) t->DatabaseFileName = Query->DatabaseFileName;
  t->SessionName = Query->GetSessionName();
  t->TableName = TableName;
  t->Password = Password;
  t->Encrypted = !Password.empty();
  // Must follow the DatabaseName assignment above, which it overrides; a query that is itself in
  // memory forces this whatever InMemory says.
  if (InMemory || Query->InMemory) {
    t->InMemory = true;
    t->DatabaseName = "memory";
  }
  return t;
}
