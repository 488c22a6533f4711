// The filter-expression parser: a filter, master range or find condition as a flat
// list of search operations, evaluated over the whole table (one flag per record) or
// for one record. The parser knows no field types; the dataset it serves converts
// literals and tests records (TSearchDataset).
//
// Grammar: expression = or-term {"or" or-term}; or-term = unary {"and" unary};
// unary = "not" unary | "(" expression ")" | condition; condition = field operator
// [literal]. Keywords match without case and end at a word boundary; the words of
// "not like", "is null" and "is not null" stand apart by blanks.
//
// One thread at a time (the dataset's session lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"

// Operators, by their index in the parser's operator table.
enum : std::uint8_t {
  soEqual = 0,
  soNotEqual = 1,
  soLessOrEqual = 2,
  soGreaterOrEqual = 3,
  soLess = 4,
  soGreater = 5,
  soLike = 6,
  soNotLike = 7,
  soIsNull = 8,
  soIsNotNull = 9,
};

// Operation kinds.
enum : std::uint8_t { skCondition = 0, skNot = 1, skAnd = 2, skOr = 3, skOpen = 4, skClose = 5 };

// Filter option bits: case-insensitive, no partial compare.
inline constexpr std::uint8_t FilterCaseInsensitive = 1;
inline constexpr std::uint8_t FilterNoPartialCompare = 2;

// One condition or connective of a filter.
struct TSearchOperation {
  std::uint8_t Kind = skCondition;
  std::int32_t FieldNo = 0;  // -1: the row identity
  std::string FieldName;
  std::uint8_t Operator = soEqual;
  std::uint8_t PartialMatch = 0;  // 1: a string value may match as a prefix
  // The search value in the layout of a record buffer, made by the dataset; empty
  // until then. Owned by the operation.
  std::vector<std::uint8_t> Value;
};
using TSearchOperations = std::vector<TSearchOperation>;

// What the parser needs of a dataset.
class TSearchDataset {
public:
  virtual ~TSearchDataset() = default;
  // The field number of Name (-1 the row identity); raises for an unknown name.
  virtual std::int32_t SearchFieldNo(const std::string& Name) = 0;
  // Fills Buffer with the literal Text for the field; may change Operator.
  virtual void PrepareValueBuffer(std::int32_t FieldNo, std::uint8_t& Operator, std::vector<std::uint8_t>& Buffer,
                                  const std::string& Text) = 0;
  // Sets the flag of every record that satisfies the condition.
  virtual void FlagMatchedRecords(const TSearchOperation& Operation, std::uint8_t Options, TBitsArray& Bits) = 0;
  virtual bool IsRecordMatches(const TSearchOperation& Operation, std::uint8_t Options, const std::uint8_t* Record) = 0;
  virtual std::int32_t SearchRecordCount() = 0;
};

class TSearchParser : public TObject {
public:
  // Dataset is not owned and must outlive the parser.
  explicit TSearchParser(TSearchDataset* Dataset);
  std::string ClassName() const override { return "TSearchParser"; }

  // Parses Text into Operations; a blank Text gives no operations. Raises the parse
  // messages ("End of line expected, but ...", "Operator expected, but ...", ...)
  // and what the field lookup and the literal conversion raise; after a failure the
  // list is empty (Expression holds Text either way).
  void SetExpression(const std::string& Text);
  // Evaluates the list over the whole table: afterwards ResultStack[0] holds 1 for each
  // record that satisfies it. Raises "TSearchParser.Parse - Expression is blank." for
  // an empty list.
  void Parse();
  // Whether the record image RecordBuffer satisfies the list (true for an empty list).
  bool Evaluate(const std::uint8_t* RecordBuffer);

  TSearchDataset* Dataset;
  std::string Expression;
  std::vector<std::unique_ptr<TBitsArray>> ResultStack;
  std::int32_t StackSize = 0;
  std::int32_t StackTop = 0;
  std::int32_t StackGrowth = 5;
  const std::uint8_t* CurrentRecord = nullptr;
  TSearchOperations Operations;
  std::int32_t OperationCount = 0;
  std::int32_t ParseCount = 0;
  std::uint8_t Options = 0;

private:
  // Parsing; Pos_ is 0-based.
  void ParseExpression();
  void ParseOrTerm();
  void ParseUnary();
  void ParseCondition();
  std::string ParseLiteral(TSearchOperation& Op);
  bool MatchSymbol(const char* Symbol);
  bool MatchWords(const char* Words);
  void SkipBlanks();
  std::string Rest() const { return Pos_ < Text_.size() ? Text_.substr(Pos_) : std::string(); }
  TSearchOperation& Append(std::uint8_t Kind);

  // Whole-table walk.
  void FlagsOrLevel(std::int32_t& I);
  void FlagsAndLevel(std::int32_t& I);
  void FlagsUnary(std::int32_t& I);
  void Push(std::int32_t RecordCount);
  // Record-wise walk.
  bool RecordOrLevel(std::int32_t& I);
  bool RecordAndLevel(std::int32_t& I);
  bool RecordUnary(std::int32_t& I);

  std::string Text_;
  std::size_t Pos_ = 0;
};
