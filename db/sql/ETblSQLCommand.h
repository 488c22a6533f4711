// The SQL commands: one object per statement of a script, parsed when it is made (by
// Create below) and executed once by the script processor for a query. The base class
// holds the token cursor (TQorParser) and two list-parsing helpers; the SELECT and
// set-operation commands, INSERT, UPDATE and DELETE and the table and index
// definitions derive from it. Sources by topic: ETblSQLCommand.cpp (base, helpers),
// _Select (SELECT, query expressions, the single-table plan), _DML (INSERT, UPDATE,
// DELETE), _DDL (CREATE/DROP/ALTER TABLE, CREATE/DROP INDEX).
//
// Errors are ETblException with the engine's codes: syntax errors from Parse name the
// token, its line and column; execution errors come from the table engine and pass on
// (CREATE, DROP and ALTER TABLE wrap them). Single-threaded, like the query.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExpression.h"
#include "db/sql/ETblSQLOperator.h"
#include "platform/rtl/Classes.h"

class TQorAO;
class TQorDataset;
class TQorLexer;
class TQorQuery;

// Values a command owns for a while (one row), cleared when they go.
struct TETblOwnedValues {
  explicit TETblOwnedValues(std::size_t N) : Items(N) {}
  ~TETblOwnedValues();
  TETblOwnedValues(const TETblOwnedValues&) = delete;
  TETblOwnedValues& operator=(const TETblOwnedValues&) = delete;
  std::vector<TETblValue> Items;
};

class TQorSQLCommand : public TQorParser {
public:
  explicit TQorSQLCommand(TQorLexer* Lexer) : TQorParser(Lexer) {}
  std::string ClassName() const override { return "TQorSQLCommand"; }

  // Makes a command of class C over the lexer's current statement and parses it.
  template <class C>
  static std::unique_ptr<C> Create(TQorLexer* Lexer) {
    auto c = std::make_unique<C>(Lexer);
    c->Parse();
    return c;
  }

  // Runs the command for Query (nothing here).
  virtual void Execute(TQorQuery* Query, bool AsCursor);
  // The table that holds the result rows, or nullptr. Owned by the command (through
  // its operator tree): valid until the command goes; never freed by the caller.
  virtual TQorDataset* GetResultDataset() { return nullptr; }
  // The code the processor raises for a token left after the statement.
  virtual std::int32_t TrailingTokenCode() const { return ecTrailingToken; }

  // Identifiers separated by commas into List (created on first use): ETblException
  // 1036 for a first token that is no identifier, 1034 after a comma (1008 at the end).
  void ParseIdentifierList(std::unique_ptr<TStringList>& List);
  // Plain field references separated by commas (ETblException 1066 for anything else,
  // 1046 for a comma not followed by a name).
  void ParseFieldList(TETblFields& Fields);

  bool InMemoryTarget = false;

private:
  int FNesting = 0;

protected:
  // Token-type sets for AdvanceExpecting.
  static constexpr std::uint16_t IdentifierTypes =
      TokenTypeBit(tktString) | TokenTypeBit(tktQuotedString) | TokenTypeBit(tktBracketedString);
  static constexpr std::uint16_t NameTypes = IdentifierTypes | TokenTypeBit(tktReservedWord);

  // Token tests on the current token.
  bool IsWord(const char* Word) const;
  bool IsIdentifier() const;  // string, quoted string or bracketed string
  bool IsNameToken() const;  // an identifier or a reserved word
  bool IsText(const char* Text) const;  // an unquoted token of that text
  // Raises ETblException Code with the current token's text, line and column (the
  // template's Expected first when given).
  [[noreturn]] void Fail(std::int32_t Code) const;

  // Counts one level of a rule that recurses (parenthesised table references, joins,
  // query expressions): deeper than any real statement nests is refused with the
  // expression grammar's "SQL expression nested too deeply" error, before the stack runs out.
  class TNestingGuard {
  public:
    explicit TNestingGuard(TQorSQLCommand& Command);
    ~TNestingGuard() { --FCommand.FNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

  private:
    TQorSQLCommand& FCommand;
  };
  // A join chain or a chain of set operations builds its tree left-deep without
  // recursing while it parses, and every walk of that tree recurses (planning, opening,
  // freeing): a tree higher than the nesting limit is refused with the same error.
  void CheckHeight(std::int32_t Height) const;
  [[noreturn]] void FailExpected(std::int32_t Code, const std::string& Expected) const;
  // Raises Code's "Unexpected end of SQL command found at line %d" with the line.
  [[noreturn]] void FailEnd(std::int32_t Code) const;
  // When a token follows the statement, raises Code with the statement's last token.
  void FailOnTrailingToken(std::int32_t Code);
  // A table component of the engine for a statement of Query (its database, file and
  // session), freed by the caller; in memory in the "memory" database when InMemory or
  // the query is in memory; Encrypted exactly when a password is given.
  static std::unique_ptr<TQorDataset> MakeQueryTable(TQorQuery* Query, const std::string& TableName,
                                                     const std::string& Password, bool InMemory);
};

// A parsed FROM item: a table, or a join of two items.
class TETblTableReference : public TObject {
public:
  std::string ClassName() const override { return "TETblTableReference"; }
  bool IsJoin = false;
  std::string DatabaseName, TableName, Alias, Password;
  bool InMemory = false;
  bool Natural = false;
  TJoinKind JoinKind = TJoinKind::Inner;
  std::unique_ptr<TETblTableReference> Left, Right;
  std::unique_ptr<TStringList> UsingColumns;
  std::unique_ptr<TETblExpression> OnCondition;
  std::int32_t Height = 1;  // levels of joins from here down (1 for a table)
};

struct TETblSortSpecification {
  std::string Qualifier;
  std::string FieldName;
  bool Descending = false;
};

// A command that yields a cursor.
class TQorSQLCursorCommand : public TQorSQLCommand {
public:
  // Out of line, where the operator classes are complete.
  explicit TQorSQLCursorCommand(TQorLexer* Lexer);
  ~TQorSQLCursorCommand() override;
  std::string ClassName() const override { return "TQorSQLCursorCommand"; }
  // Builds and opens the operator tree; with AsCursor sets the query's read-only flag
  // (off only with RequestLive over a single base table).
  void Execute(TQorQuery* Query, bool AsCursor) override;
  TQorDataset* GetResultDataset() override;
  virtual std::unique_ptr<TQorAO> BuildOperatorTree(TQorQuery* Query) = 0;
  // Owned by the command; null until Execute built the tree.
  TQorAO* GetResultOperator() const { return Root.get(); }
  // SELECT ... INTO: a new table (replacing one of that name) with the selected columns
  // holds exactly the rows the query shows. Over one base table the query still shows
  // the source; over any other tree the new table becomes the query's result.
  void CopyInto(TQorQuery* Query);

  // One selected column of the opened result: its output name (made unique), type,
  // size and the result table's field number it is read from.
  struct TShownColumn {
    std::string Name;
    std::uint8_t DataType = 0;
    std::int32_t Size = 0;
    std::int32_t From = 0;
  };
  std::vector<TShownColumn> ShownColumns();
  // Every row the opened query shows, in its order (WHERE, DISTINCT, ORDER BY and TOP
  // applied), read whole as owned values of Columns.
  std::vector<std::unique_ptr<TETblOwnedValues>> ReadShownRows(const std::vector<TShownColumn>& Columns);
  // The same rows handed one at a time to Take, which may keep nothing: a walk holds
  // one row, whatever the result's size. Take must not write the table the result
  // reads (ReadsTable), as the walk would then meet the rows it wrote.
  void ForEachShownRow(const std::vector<TShownColumn>& Columns, const std::function<void(TETblOwnedValues&)>& Take);
  // As ForEachShownRow, reading only the columns Read marks (the others stay NULL) and
  // giving Take the result table too, its given record (GivenRecord) the row's.
  void ForEachShownRow(const std::vector<TShownColumn>& Columns, const std::vector<char>& Read,
                       const std::function<void(TQorDataset&, TETblOwnedValues&)>& Take);
  // Set before Execute by a statement that walks the rows itself (INSERT … SELECT): a
  // select list with computed columns over one base table, without DISTINCT, ORDER BY or
  // TOP, whose columns are numbers, dates, truth values or the table's own texts, then
  // writes no work table (Streams), and ForEachStreamedRow reads the base table's rows.
  bool StreamPlainRows = false;
  bool Streams() const;
  // Each row of a streamed result as values of Columns (ShownColumns), handed to Take,
  // which keeps none (a text may be borrowed from the current record); CountRead: each
  // row read counts against the query's budget. A second walk gives the same rows, as
  // long as nothing writes the base table.
  void ForEachStreamedRow(const std::vector<TShownColumn>& Columns, bool CountRead,
                          const std::function<void(TETblOwnedValues&)>& Take);
  // A streamed result written into its work table after all (its reader writes the base
  // table); ShownColumns changes with it.
  void MaterializeStreamed();
  // The table the opened result's rows are read from.
  TQorDataset& ShownRowsTable() const;
  // Whether the opened result reads the table Table has open directly (not through a
  // work table holding its rows).
  bool ReadsTable(const TQorDataset& Table) const;

  std::unique_ptr<TQorAO> Root;
  TQorQuery* Query = nullptr;
  std::string IntoDatabase, IntoTable;

protected:
  // From ORDER on: column names, qualified or not, each ASC or DESC (1045, 1046, 1049,
  // 1050 for a malformed list).
  void ParseOrderBy(std::vector<TETblSortSpecification>& Into);
};

class TQorSQLSelect : public TQorSQLCursorCommand {
public:
  using TQorSQLCursorCommand::TQorSQLCursorCommand;
  ~TQorSQLSelect() override;
  std::string ClassName() const override { return "TQorSQLSelect"; }
  // From SELECT on; leaves the first token after the statement current.
  void Parse() override;
  // The plan: the FROM items, computed columns, grouping with HAVING, WHERE distributed
  // over the tree (1069 for a part no operator can take), the alias check (1093),
  // ORDER BY (1051 for a column the result does not have) and TOP.
  std::unique_ptr<TQorAO> BuildOperatorTree(TQorQuery* Query) override;

  bool Distinct = false;
  std::int32_t TopCount = -1;
  std::int32_t TopFirst = -1;
  bool SelectAll = false;
  std::vector<TETblSelectListItem> SelectList;
  std::vector<std::unique_ptr<TETblExpression>> SelectExpressions;  // owned, of items with IsExpression
  std::vector<std::unique_ptr<TETblTableReference>> TableRefs;
  std::unique_ptr<TETblExpression> Where;
  TETblFields GroupBy;
  std::unique_ptr<TETblExpression> Having;
  std::vector<TETblSortSpecification> OrderBy;

private:
  // The FROM items as one operator: a base table, or joins combined left-deep (comma
  // items joined on the WHERE equalities between them, else crossed).
  std::unique_ptr<TQorAO> BuildFrom(TQorQuery* Query);
  // Padded: an outer join above pads this item's rows with NULLs.
  std::unique_ptr<TQorAO> BuildTableReference(TETblTableReference& Ref, TQorQuery* Query, bool Padded = false);
  std::unique_ptr<TETblTableReference> ParseTableReference();
  void ParseJoins(std::unique_ptr<TETblTableReference>& Ref);
};

// One node of a query expression: a SELECT (operation 0) or a set operation.
class TETblQueryExprNode : public TObject {
public:
  std::string ClassName() const override { return "TETblQueryExprNode"; }
  std::uint8_t Operation = 0;  // 0 SELECT, 1 UNION, 2 EXCEPT/MINUS, 3 INTERSECT
  std::unique_ptr<TETblQueryExprNode> Left, Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<TStringList> Columns;
  std::unique_ptr<TQorSQLSelect> Select;
  bool Parenthesised = false;
  std::int32_t Height = 1;  // levels of set operations from here down (1 for a SELECT)
};

class TQorSQLUnion : public TQorSQLCursorCommand {
public:
  using TQorSQLCursorCommand::TQorSQLCursorCommand;
  std::string ClassName() const override { return "TQorSQLUnion"; }
  void Parse() override;
  // A single SELECT builds its own tree; a set operation combines its two sides.
  std::unique_ptr<TQorAO> BuildOperatorTree(TQorQuery* Query) override;

  std::unique_ptr<TETblQueryExprNode> Tree;
  // The ORDER BY after the last SELECT of a set operation (not in parentheses), or after
  // a closing parenthesis, sorts the whole result.
  std::vector<TETblSortSpecification> OrderBy;

private:
  std::unique_ptr<TQorAO> BuildNode(TETblQueryExprNode& Node, TQorQuery* Query);
  std::unique_ptr<TETblQueryExprNode> ParseExpression();
  std::unique_ptr<TETblQueryExprNode> ParseTerm();
  std::unique_ptr<TETblQueryExprNode> ParsePrimary();
  void ParseSetOptions(TETblQueryExprNode& Node);
};

// INSERT INTO [MEMORY] t [PASSWORD 'p'] [(columns)] VALUES (...) | SELECT ...
class TQorSQLInsert : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorSQLInsert"; }
  void Parse() override;
  // A column list whose length differs from the values (or the SELECT's columns), or
  // more values than the table has fields, raises Exception naming both counts;
  // nothing is inserted then. An AutoInc value already in the table raises
  // ETblException 2158 (2159 from a SELECT). The SELECT may be any single SELECT (its
  // rows are exactly those it shows, read whole before any is written).
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecInsertTrailingToken; }

  std::string TableName, Password;
  std::vector<std::string> ColumnNames;
  std::vector<std::unique_ptr<TETblExpression>> ValueExpressions;
  std::unique_ptr<TQorSQLSelect> SourceSelect;
};

// UPDATE [MEMORY] t [PASSWORD 'p'] SET c = e {, c = e} [WHERE condition]
class TQorSQLUpdate : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorSQLUpdate"; }
  void Parse() override;
  // Every SET expression reads the row as it was before the statement. Stores the
  // rows changed in the query's RowsAffected (-1 after an AutoInc conflict, 2157).
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecUpdateTrailingToken; }

  std::string TableName, Password;
  std::vector<std::string> ColumnNames;
  std::vector<std::unique_ptr<TETblExpression>> ValueExpressions;
  std::unique_ptr<TQorSQLSelect> RowSelect;
};

// DELETE FROM [MEMORY] t [PASSWORD 'p'] [WHERE condition], read as SELECT * FROM ...
class TQorSQLDelete : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorSQLDelete"; }
  // More than one table in FROM raises Exception naming them.
  void Parse() override;
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecDeleteTrailingToken; }

  std::unique_ptr<TQorSQLSelect> RowSelect;
};

// One column of a table definition.
struct TQorFieldDef {
  std::string Name;
  std::uint8_t DataType = 0;  // 0 = not given
  std::int32_t Size = 0;
  std::uint8_t Nullable = 1;  // 1 nullable, 0 NOT NULL, 2 unchanged (ALTER ... MODIFY)
};

struct TQorIndexField {
  std::string Name;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TQorDDLTableManipulation : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorDDLTableManipulation"; }

  std::string Password;
  std::int32_t BlobBlockSize = 0;
  std::int32_t BlobCompression = 0;  // 1 NONE ... 4 MAX; 0 not given
  std::int32_t LastAutoInc = 0;
  std::string TableName;
  std::vector<TQorFieldDef> FieldDefs;
  std::unique_ptr<TStringList> PrimaryKeyFields = std::make_unique<TStringList>();
  bool AutoIndexes = false;
  bool AutoIndexesGiven = false;

protected:
  // The table name after TABLE (MEMORY first sets InMemoryTarget).
  void ParseTableName();
  // The items inside the parentheses up to ")"; Alter allows NEW PASSWORD and a
  // column without type.
  void ParseItems(bool Alter);
  // A table component of the engine for the query's database, set up from the
  // statement (fields included when WithFields).
  std::unique_ptr<TQorDataset> MakeTable(TQorQuery* Query, bool WithFields);
  // The primary index from PrimaryKeyFields on Table's IndexDefs.
  void AddPrimaryIndex(TQorDataset& Table);

  std::uint8_t Action = 0;  // ALTER: 0 ADD, 1 DROP, 2 MODIFY
  std::string NewPassword;
  bool PasswordChanged = false;
};

class TQorDDLCreateTable : public TQorDDLTableManipulation {
public:
  using TQorDDLTableManipulation::TQorDDLTableManipulation;
  std::string ClassName() const override { return "TQorDDLCreateTable"; }
  void Parse() override;
  // 2117 when the table exists; engine failures become 2014.
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecDDLTableNameExpected; }
};

class TQorDDLDropTable : public TQorDDLTableManipulation {
public:
  using TQorDDLTableManipulation::TQorDDLTableManipulation;
  std::string ClassName() const override { return "TQorDDLDropTable"; }
  void Parse() override;
  // Engine failures become 2033.
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecDropTableTrailingToken; }
};

class TQorDDLAlterTable : public TQorDDLTableManipulation {
public:
  using TQorDDLTableManipulation::TQorDDLTableManipulation;
  std::string ClassName() const override { return "TQorDDLAlterTable"; }
  void Parse() override;
  // Rebuilds the table with the changed columns, keeping its rows, its primary index
  // (unless a key column is dropped or PRIMARY KEY restates it) and its AutoIndexes
  // (unless AUTOINDEXES or NOAUTOINDEXES is given). The new table is built from the
  // old one moved aside (TQorDataset::RebuildTableAside): a failure gives the old table
  // back, a killed process leaves the old table or the new one whole. Failures become
  // 2047.
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecAlterTrailingToken; }
};

class TQorDDLCreateIndex : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorDDLCreateIndex"; }
  void Parse() override;
  // Opens the table for the call and adds the index to it; the engine's open and
  // index errors (no table, wrong password, a name taken, a unique key repeated) pass
  // on unwrapped.
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecCreateIndexTrailingToken; }

  bool Unique = false;
  std::string IndexName, TableName, Password;
  std::vector<TQorIndexField> IndexFields;
};

class TQorDDLDropIndex : public TQorSQLCommand {
public:
  using TQorSQLCommand::TQorSQLCommand;
  std::string ClassName() const override { return "TQorDDLDropIndex"; }
  void Parse() override;
  // Opens the table for the call and drops the index; the engine's errors pass on
  // unwrapped.
  void Execute(TQorQuery* Query, bool AsCursor) override;
  std::int32_t TrailingTokenCode() const override { return ecDropIndexTrailingToken; }

  std::string TableName, IndexName, Password;
};
