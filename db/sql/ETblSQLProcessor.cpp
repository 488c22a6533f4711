// Parses a whole script into commands before any runs, runs them in order and hands the last result
// to the query.
#include "db/sql/ETblSQLProcessor.h"

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"

namespace etblsqlprocessor {

// A token matches only when the lexer classed it as a reserved word, so a name or literal spelled
// the same never selects a command.
bool IsWordToken(const TToken& T, const char* Word) {
  return T.TokenType == tktReservedWord && T.ReservedWord == ReservedWordOf(Word);
}

}  // namespace etblsqlprocessor

using etblsqlprocessor::IsWordToken;

// If Parse throws, the destructor body does not run. Members then go in reverse order of
// declaration, so Commands still goes before Lexer.
TSQLScriptProcessor::TSQLScriptProcessor(const std::string& SQLText, const TParams* AParams) : Params(AParams) {
  Lexer = std::make_unique<TQorLexer>(SQLText, Params);
  Parse();
}

TSQLScriptProcessor::~TSQLScriptProcessor() {
  // Commands (and their result tables) go before the lexer they read.
  Commands.clear();
}

void TSQLScriptProcessor::Parse() {
  // A script with no statements and a statement with no tokens are separate errors; the second is
  // caught inside the loop.
  if (Lexer->StatementCount == 0) throw ETblException(ecNoStatement);
  while (Lexer->NextStatement()) {
    TToken first;
    if (!Lexer->CurrentToken(first)) throw ETblException(ecStatementEmpty);
    std::unique_ptr<TQorSQLCommand> command;
    bool atCurrent = false;  // the trailing test looks at the current token, not the next
    // Advances the lexer to the word after the first one. When there is none, the error can give
    // only the first token's line.
    auto second = [&](std::int32_t EndCode) {
      TToken t;
      if (!Lexer->NextToken(t)) throw ETblException::CreateFmt(EndCode, {first.Line});
      return t;
    };
    // A statement may also open with a parenthesis, as in (SELECT ...) UNION (SELECT ...), so both
    // forms go to the union parser.
    if (IsWordToken(first, "SELECT") || first.TokenType == tktLeftParenthesis) {
      command = TQorSQLCommand::Create<TQorSQLUnion>(Lexer.get());
      atCurrent = true;
    } else if (IsWordToken(first, "INSERT")) {
      command = TQorSQLCommand::Create<TQorSQLInsert>(Lexer.get());
    } else if (IsWordToken(first, "UPDATE")) {
      command = TQorSQLCommand::Create<TQorSQLUpdate>(Lexer.get());
    } else if (IsWordToken(first, "DELETE")) {
      command = TQorSQLCommand::Create<TQorSQLDelete>(Lexer.get());
    } else if (IsWordToken(first, "CREATE")) {
      // The second word is consumed before the command is made, so its parser starts there: on
      // UNIQUE for CREATE UNIQUE INDEX.
      const TToken t = second(ecCreateWhatMissing);
      if (IsWordToken(t, "TABLE")) command = TQorSQLCommand::Create<TQorDDLCreateTable>(Lexer.get());
      else if (IsWordToken(t, "UNIQUE") || IsWordToken(t, "INDEX"))
        command = TQorSQLCommand::Create<TQorDDLCreateIndex>(Lexer.get());
      else throw ETblException::CreateFmt(ecCreateWhatExpected, {t.Text, t.Line, t.Column});
    } else if (IsWordToken(first, "ALTER") || IsWordToken(first, "DROP")) {
      // Both words share one branch and its error codes. TABLE goes with either, INDEX only with
      // DROP, so ALTER INDEX ends in the final throw.
      const bool alter = IsWordToken(first, "ALTER");
      const TToken t = second(ecDropWhatMissing);
      if (IsWordToken(t, "TABLE") && alter) command = TQorSQLCommand::Create<TQorDDLAlterTable>(Lexer.get());
      else if (IsWordToken(t, "TABLE")) command = TQorSQLCommand::Create<TQorDDLDropTable>(Lexer.get());
      else if (IsWordToken(t, "INDEX") && !alter) command = TQorSQLCommand::Create<TQorDDLDropIndex>(Lexer.get());
      else throw ETblException::CreateFmt(ecDropWhatExpected, {t.Text, t.Line, t.Column});
    } else {
      throw ETblException::CreateFmt(
          first.TokenType == tktReservedWord ? ecStatementWordUnknown : ecStatementStartUnexpected,
          {first.Text, first.Line, first.Column});
    }
    TToken rest;
    // The union parser reads ahead and stops on the first token it does not take, so that token is
    // already current. The other parsers must stop on their own last token; looking at the current
    // one would report it as left over.
    const bool left = atCurrent ? Lexer->CurrentToken(rest) : Lexer->NextToken(rest);
    if (left) throw ETblException::CreateFmt(command->TrailingTokenCode(), {rest.Text, rest.Line, rest.Column});
    Commands.push_back(std::move(command));
    ++Count;
  }
}

void TSQLScriptProcessor::Execute(TQorQuery* Query) {
  // Freed commands leave null slots, so a script of several statements can be run only once per
  // processor.
  for (std::size_t i = 0; i < Commands.size(); ++i) {
    Commands[i]->Execute(Query, true);
    // An earlier statement's result is not needed once it has run.
    if (i + 1 < Commands.size()) Commands[i].reset();
  }
}

TQorDataset* TSQLScriptProcessor::GetResultDataset() {
  if (Commands.empty() || !Commands.back()) return nullptr;
  return Commands.back()->GetResultDataset();
}

TQorAO* TSQLScriptProcessor::GetResultOperator() {
  // A null or non-cursor last command makes the cast yield null, and both end in the same
  // exception.
  auto* c = Commands.empty() ? nullptr : dynamic_cast<TQorSQLCursorCommand*>(Commands.back().get());
  if (!c) throw ETblException(ecNoCursorInQuery);
  return c->GetResultOperator();
}
