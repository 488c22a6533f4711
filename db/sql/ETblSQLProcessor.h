// The single door through which SQL text enters the engine: the whole script is cut
// into statements by the lexer and every statement is parsed into a command at once
// (a syntax error anywhere raises from the constructor and nothing runs); Execute then
// runs the commands in order for a query. Every command but the last is freed as soon
// as it has run; the last one, with its result table, lives until the processor goes.
// Single-threaded: the thread that opens or executes the query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLCommand.h"

class TParams;
class TQorQuery;

class TSQLScriptProcessor : public TObject {
public:
  // Parses SQLText with the query's Params (not owned; read while parsing). Raises
  // ETblException 1001 for a text without statements, 1002 for an empty one, 1003 and
  // 1059 for a statement that starts with no command word, 2001/2002 and 2035/2036 for
  // CREATE, ALTER and DROP without TABLE or INDEX, the commands' own codes, and their
  // trailing-token codes for a token left after a statement.
  TSQLScriptProcessor(const std::string& SQLText, const TParams* Params);
  ~TSQLScriptProcessor() override;
  std::string ClassName() const override { return "TSQLScriptProcessor"; }

  // Runs the commands in order for Query; an exception stops the run and leaves what
  // already ran in the database.
  void Execute(TQorQuery* Query);
  // The last command's result table (nullptr unless the last statement is a SELECT).
  TQorDataset* GetResultDataset();
  // The last command's root operator; ETblException 1068 when it is no SELECT.
  TQorAO* GetResultOperator();

  std::unique_ptr<TQorLexer> Lexer;
  const TParams* Params;
  std::vector<std::unique_ptr<TQorSQLCommand>> Commands;
  std::int32_t Count = 0;

private:
  void Parse();
};
