// The parsed SQL expression as every layer sees it. The table engine filters records
// with it (it calls Evaluate with itself as the dataset and never needs more); the SQL
// engine parses it, binds it to its relational operators and splits it among them.
// Only the declaration lives here, so that the table engine can hold and evaluate an
// expression without including the SQL engine; the code is the SQL engine's (db_sql).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/common/ETblSQLToken.h"
#include "db/common/ETblSQLTypes.h"
#include "platform/rtl/Classes.h"

class TQorLexer;
class TQorDataset;
class TETblExprNode;
class TQorAOInterface;
class TETblFields;
struct TETblSelectListItem;

// Reads field FieldNo of Dataset's current record (or of the record being filtered)
// into Value as an owned copy; FieldNo -1 is the row identity. Raises the dataset's
// errors. Provided by the table engine (its TQorDataset::GetFieldValue with the copy
// flag); the SQL engine only calls it.
void GetDatasetFieldValue(TQorDataset* Dataset, TETblValue& Value, std::int32_t FieldNo);

// Token-set bit of a token type, for AdvanceExpecting.
constexpr std::uint16_t TokenTypeBit(std::uint8_t Type) { return std::uint16_t(1u << Type); }

// The base of every parser that reads tokens from a lexer: a copy of the current token
// and the cursor steps. The lexer is not owned and must outlive the parser. Parsers
// of one statement share the lexer's cursor. Not thread-safe.
class TQorParser : public TObject {
public:
  explicit TQorParser(TQorLexer* Lexer) : Lexer(Lexer) {}
  std::string ClassName() const override { return "TQorParser"; }

  // Reads the whole statement from the current token on; the command classes say how.
  virtual void Parse() = 0;

  // Token := the lexer's current token; false when there is none (Token then keeps
  // the text and position of the last token read).
  bool ReadCurrentToken();
  // Token := the next token (the cursor moves in every case); false at the end.
  bool AdvanceToken();
  // AdvanceToken; at the end raises ETblException Code with the last token's text,
  // line and column.
  void AdvanceOrFail(std::int32_t Code);
  // AdvanceToken, then: at the end ETblException 1008 when Raise, else false; with no
  // Types or Code -1 whether a token came; otherwise whether its type is in Types
  // (ETblException Code with its text, line and column when it is not and Raise).
  bool AdvanceExpecting(std::uint16_t Types, std::int32_t Code, bool Raise);
  std::int32_t GetCursor() const;
  // Moves the cursor and reloads Token.
  void SetCursor(std::int32_t Index);

  TQorLexer* Lexer;
  TToken Token;
};

// A search condition or value expression and the tree of nodes it owns. Parsing never
// touches a table. Evaluation writes into the nodes: one tree serves one caller at a
// time. Errors are ETblException; after a failed parse Root is what it was before.
class TETblExpression : public TQorParser {
public:
  explicit TETblExpression(TQorLexer* Lexer);
  // An expression without lexer that owns an existing tree (Root may be empty).
  static std::unique_ptr<TETblExpression> CreateFromNode(std::unique_ptr<TETblExprNode> Root);
  ~TETblExpression() override;
  std::string ClassName() const override { return "TETblExpression"; }

  // Raises Exception "This Method is not supported": use the two entry points below.
  void Parse() override;
  // A condition from the current token on; the cursor stops after it. ETblException
  // 1039 without a token, the grammar's codes otherwise.
  void ParseCondition();
  // A value from the current token on; Root stays empty when none is there (the
  // caller reports it). ETblException 1039 without a token.
  void ParseValueExpression();

  // The result for the current record of Dataset, or, with no dataset, for the current
  // rows of the operators the fields are bound to. Value becomes a borrowed view of
  // the root's result: valid until the next evaluation of this tree, never cleared by
  // the caller. ETblException 1070 without a tree; evaluation errors propagate.
  virtual void Evaluate(TQorDataset* Dataset, TETblValue& Value);
  // True when no node reads a field (false without a tree).
  virtual bool IsConstant();

  // Binds every field to Source (ETblException 2108 for a field it does not have).
  void Bind(TQorAOInterface* Source);
  std::uint8_t GetResultType();
  std::int32_t GetResultSize();
  void ResetAggregates();
  void Accumulate();
  bool ContainsAggregate();
  bool IsEmpty() const { return Root == nullptr; }
  bool IsFieldReference() const;
  // Qualifier and name of a field root; ETblException 1062 for any other root.
  void GetFieldReference(std::string& TableName, std::string& FieldName) const;
  // Fields named by an alias of the select list (items 0 .. LastIndex) take that
  // item's field and qualifier.
  void ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex);
  // The condition as text, fields named as Operator names them (ETblException 1052
  // for a field it lacks).
  std::string GetConditionText(TQorAOInterface* Operator);
  // Hands each conjunct to the lowest operator of the tree below Operator that can
  // evaluate it (none below an outer join), with SetCondition; what no operator can
  // take stays in Root.
  void DistributeConditions(TQorAOInterface* Operator);
  // Takes the equalities between a field of Left and a field of Right out of the tree
  // (written order) and appends their fields to the two lists; returns the number of
  // pairs. ETblException 1054/1055 for a field found on both sides.
  std::int32_t ExtractJoinFields(TQorAOInterface* Left, TQorAOInterface* Right, TETblFields& LeftFields,
                                 TETblFields& RightFields);
  // The tree, one node a line, for diagnostics.
  std::string DumpTree();

  std::unique_ptr<TETblExprNode> Root;
};
