// Parsing and evaluating expressions in tests: a parsed expression with the lexer it
// reads from, an in-memory dataset and an in-memory relational operator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"
#include "db/common/ETblExpression.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "db/sql/ETblSQLOperator.h"

namespace exprtest {

// A typed cell: "NULL" for a NULL of Type.
struct Cell {
  std::uint8_t Type;
  std::string Text;  // as a String value, converted to Type
};

// Values owned by the test; Set* makes them from text through the engine's conversion.
TETblValue MakeValue(const Cell& C);

// "Type:text", "Type:NULL" (untyped NULL: "NULL").
std::string Show(const TETblValue& V);

struct Parsed {
  std::unique_ptr<TQorLexer> Lexer;
  std::unique_ptr<TETblExpression> Expr;
  // Texts of the tokens the parse left over.
  std::string Rest() const;
};

Parsed ParseCondition(const std::string& Text);
Parsed ParseValue(const std::string& Text);

// "code|message" of the ETblException a parse raises, or "" when it parses.
std::string ConditionError(const std::string& Text);
std::string ValueError(const std::string& Text);

// Rows of typed cells standing in for a table: expressions read them through the
// dataset's field read while it is the dataset handed to Evaluate.
class TestDataset : public TQorDataset {
public:
  TestDataset() : TQorDataset(nullptr) {}
  ~TestDataset() override;
  void AddRow(const std::vector<Cell>& Row);
  void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool CopyData) override;
  TQorDataset* AsDataset() { return this; }
  std::vector<std::vector<TETblValue>> Rows;
  std::size_t Current = 0;
};

// One operator over named, typed columns (each with a qualifier) and rows; a join is
// made from two inputs and shows the left columns, then the right ones.
class TestOperator : public TQorAOInterface {
public:
  struct Column {
    std::string Qualifier, Name;
    std::uint8_t Type;
    std::int32_t Size;
  };
  TestOperator(std::string Name, std::vector<Column> Columns);
  TestOperator(std::string Name, std::unique_ptr<TestOperator> Left, std::unique_ptr<TestOperator> Right, bool Outer);

  std::int32_t FindFields(const std::string& FieldName, const std::string& Qualifier, bool Unhide, TaaIntArray* Into,
                          bool KeepHidden) override;
  std::string GetFieldName(std::int32_t FieldNo, bool Deep) override;
  std::uint8_t GetFieldType(std::int32_t FieldNo) override;
  std::int32_t GetFieldSize(std::int32_t FieldNo) override;
  void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool IncludeHidden) override;
  void SetCondition(std::unique_ptr<TETblExpression> Condition) override;
  TQorAOInterface* GetLeftInput() override { return Left.get(); }
  TQorAOInterface* GetRightInput() override { return Right.get(); }
  bool IsOuterJoin() const override { return Outer; }

  std::string Name;
  std::vector<Column> Columns;
  TestDataset Data;  // the current row is Data.Current
  std::unique_ptr<TestOperator> Left, Right;
  bool Outer = false;
  std::unique_ptr<TETblExpression> Condition;
};

}  // namespace exprtest
