// The nodes of a parsed expression: constants, fields, arithmetic, comparisons, the
// boolean operators, CAST, the string and date functions, LASTAUTOINC and the
// aggregates. A node owns its operands and its last result (Value); each evaluation
// overwrites it. Errors are ETblException with the engine's codes.
//
// A tree belongs to the command or expression that parsed it and is used by the thread
// that runs that query; nothing here locks. Operators and datasets handed in are
// borrowed: a node keeps only the pointer its Bind was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblExpression.h"
#include "db/common/ETblSQLTypes.h"
#include "db/sql/ETblDateFormater.h"
#include "db/sql/ETblSQLOperator.h"

class TETblExprNode : public TObject {
public:
  explicit TETblExprNode(std::uint8_t Operator) : Operator(Operator) {}
  TETblExprNode(std::uint8_t Operator, std::unique_ptr<TETblExprNode> A, std::unique_ptr<TETblExprNode> B = nullptr,
                std::unique_ptr<TETblExprNode> C = nullptr);
  ~TETblExprNode() override;
  std::string ClassName() const override { return "TETblExprNode"; }

  // Appends an operand and keeps Height.
  void Add(std::unique_ptr<TETblExprNode> Operand) {
    if (Operand->Height >= Height) Height = Operand->Height + 1;
    Children.push_back(std::move(Operand));
  }

  // True when every operand can be evaluated on Operator's fields.
  virtual bool CanEvaluateOn(TQorAOInterface* Operator);
  // Appends the node's text (fields as Operator names them).
  virtual void GetConditionText(TQorAOInterface* Operator, std::string& Text);
  virtual bool IsJoinCondition(TQorAOInterface* Left, TQorAOInterface* Right);
  virtual void ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex);
  // Binds the tree's fields to Source (borrowed; it must outlive the evaluations). A
  // field Source does not have exactly once raises ETblException 2108.
  virtual void Bind(TQorAOInterface* Source);
  // The node's result for the current row; the reference is Value, valid until the
  // next evaluation. Failures raise (conversion, arithmetic, an unbound field: 2108);
  // a NULL operand gives a NULL result, not an error, unless the node says otherwise.
  virtual const TETblValue& Evaluate(TQorDataset* Dataset) = 0;
  virtual void ResetAggregates();
  virtual void Accumulate();
  // Whether Accumulate reads the current row (an aggregate of a value); COUNT(*) only
  // counts.
  virtual bool AccumulatesFromRow();
  // Width in characters of a text result (0 for other results).
  virtual std::int32_t GetResultSize();
  virtual std::uint8_t GetResultType();
  virtual bool ContainsAggregate();
  virtual bool IsConstant();
  virtual void DumpTree(std::int32_t Depth, std::string& Text);
  // A deep copy of the node and its operands (the parser reuses trees it has read).
  virtual std::unique_ptr<TETblExprNode> Clone() const = 0;

  std::vector<std::unique_ptr<TETblExprNode>> Children;
  // Levels of the tree from this node down (1 for a leaf), kept by Add: every walk of a
  // tree recurses, so the parser refuses one deeper than the nesting limit. Taking
  // operands away may leave it too high, never too low.
  std::int32_t Height = 1;
  std::uint8_t Operator;
  TETblValue Value;
  char IndentChar = ' ';

protected:
  const TETblValue& EvaluateChild(std::size_t Index, TQorDataset* Dataset) {
    return Children[Index]->Evaluate(Dataset);
  }
  std::string Indent(std::int32_t Depth) const { return std::string(std::size_t(Depth) * 2, IndentChar); }
  // The width the base rule gives text results: each operand's text width, or the
  // width of its number or date type.
  std::int32_t SumOfOperandWidths();
  void DumpChildren(std::int32_t Depth, std::string& Text);
  // Copies operator, value and cloned operands into Copy; returns it.
  std::unique_ptr<TETblExprNode> CloneInto(std::unique_ptr<TETblExprNode> Copy) const;
};

// The type of a sum with a NULL operand: a NULL keeps the type the values have in
// common, so that text functions still take it (untyped only when both are).
std::uint8_t NullSumType(const TETblValue& A, const TETblValue& B);

// The text width of a value of DataType (SmallInt 6, Integer 11, ...), 0 for text.
std::int32_t DataTypeTextWidth(std::uint8_t DataType);

class TETblExprNodeConst : public TETblExprNode {
public:
  TETblExprNodeConst() : TETblExprNode(opNone) {}
  std::string ClassName() const override { return "TETblExprNodeConst"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  bool CanEvaluateOn(TQorAOInterface*) override { return true; }
  void GetConditionText(TQorAOInterface* Operator, std::string& Text) override;
  const TETblValue& Evaluate(TQorDataset*) override { return Value; }
  std::int32_t GetResultSize() override;
  std::uint8_t GetResultType() override { return Value.DataType; }
  void DumpTree(std::int32_t Depth, std::string& Text) override;
};

class TETblExprNodeField : public TETblExprNode {
public:
  TETblExprNodeField(std::string TableName, std::string FieldName)
      : TETblExprNode(opNone), FieldName(std::move(FieldName)), TableName(std::move(TableName)) {}
  std::string ClassName() const override { return "TETblExprNodeField"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  bool CanEvaluateOn(TQorAOInterface* Operator) override;
  void GetConditionText(TQorAOInterface* Operator, std::string& Text) override;
  void ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex) override;
  void Bind(TQorAOInterface* Source) override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::int32_t GetResultSize() override;
  std::uint8_t GetResultType() override;
  bool IsConstant() override { return false; }
  void DumpTree(std::int32_t Depth, std::string& Text) override;

  std::string FieldName;
  std::string TableName;
  std::int32_t FieldNo = -1;
  TQorAOInterface* Source = nullptr;  // not owned
};

class TETblExprNodeArithmetic : public TETblExprNode {
public:
  using TETblExprNode::TETblExprNode;
  std::string ClassName() const override { return "TETblExprNodeArithmetic"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::int32_t GetResultSize() override;
  std::uint8_t GetResultType() override;
};

class TETblExprNodeComparison : public TETblExprNode {
public:
  using TETblExprNode::TETblExprNode;
  std::string ClassName() const override { return "TETblExprNodeComparison"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  void GetConditionText(TQorAOInterface* Operator, std::string& Text) override;
  bool IsJoinCondition(TQorAOInterface* Left, TQorAOInterface* Right) override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::uint8_t GetResultType() override { return ftBoolean; }
};

class TETblExprNodeBoolean : public TETblExprNode {
public:
  using TETblExprNode::TETblExprNode;
  std::string ClassName() const override { return "TETblExprNodeBoolean"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  void GetConditionText(TQorAOInterface* Operator, std::string& Text) override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::uint8_t GetResultType() override { return ftBoolean; }

private:
  bool EvaluatePositive(TQorDataset* Dataset);  // false when the result is NULL
};

class TETblExprNodeCast : public TETblExprNode {
public:
  TETblExprNodeCast(std::unique_ptr<TETblExprNode> Operand, std::uint8_t TargetType)
      : TETblExprNode(opCast, std::move(Operand)), TargetType(TargetType) {}
  std::string ClassName() const override { return "TETblExprNodeCast"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::uint8_t GetResultType() override { return TargetType; }
  std::uint8_t TargetType;
};

// Concatenation and the string functions. A concatenation joins each further operand
// with "||" (text join; NULL counts as empty text) or "+" (the sum: texts joined,
// numbers added, NULL makes it NULL), as written; Joins[i] is true for "||" before
// operand i.
class TETblExprNodeStringFunction : public TETblExprNode {
public:
  using TETblExprNode::TETblExprNode;
  std::string ClassName() const override { return "TETblExprNodeStringFunction"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::int32_t GetResultSize() override;
  std::uint8_t GetResultType() override;
  void DumpTree(std::int32_t Depth, std::string& Text) override;

  std::vector<bool> Joins;

private:
  bool JoinsText() const;
  bool HasWideOperand();
};

class TETblExprNodeDateFunction : public TETblExprNode {
public:
  using TETblExprNode::TETblExprNode;
  std::string ClassName() const override { return "TETblExprNodeDateFunction"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::int32_t GetResultSize() override;
  std::uint8_t GetResultType() override;

  std::unique_ptr<TDateFormater> Formater;  // TODATE and TOSTRING only
};

// LASTAUTOINC: a table's last auto-increment value.
class TETblExprNodeSystem : public TETblExprNode {
public:
  TETblExprNodeSystem() : TETblExprNode(opNone) {}
  std::string ClassName() const override { return "TETblExprNodeSystem"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  void Bind(TQorAOInterface* Source) override { this->Source = Source; }
  // Opens the table for the time of the call in the database of the bound operator's
  // base table (GetDbInfo), else of Dataset ("MEMORY" for MEMORY), and reads its last
  // auto-increment value; the engine's open errors (no table, wrong password) pass on.
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  std::uint8_t GetResultType() override { return ftInteger; }

  std::string TableName;
  bool InMemory = false;
  std::string Password;
  TQorAOInterface* Source = nullptr;  // not owned
};

class TETblExprNodeAggregated : public TETblExprNode {
public:
  TETblExprNodeAggregated(std::uint8_t Operator, std::unique_ptr<TETblExprNode> Argument, bool Distinct);
  ~TETblExprNodeAggregated() override;
  std::string ClassName() const override { return "TETblExprNodeAggregated"; }
  std::unique_ptr<TETblExprNode> Clone() const override;
  const TETblValue& Evaluate(TQorDataset* Dataset) override;
  void ResetAggregates() override;
  void Accumulate() override;
  bool AccumulatesFromRow() override { return Operator != opCountAll || TETblExprNode::AccumulatesFromRow(); }
  std::uint8_t GetResultType() override;
  // MIN and MAX of text are as wide as their argument, so a work table keeps them whole.
  std::int32_t GetResultSize() override;
  bool ContainsAggregate() override { return true; }
  void DumpTree(std::int32_t Depth, std::string& Text) override;

  std::int32_t RowCount = 0;
  bool Distinct;
  TETblValue Sum;  // AVG's running sum (Float)

private:
  // Whether the value was not seen before in this group (and remembers it).
  bool FirstOccurrence(const TETblValue& V);
  std::vector<TETblValue> seen_;  // sorted, owned copies (DISTINCT only)
};
