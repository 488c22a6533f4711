// What expressions need of the relational operators: the side of an operator that
// expression nodes call to find, name, type and read fields, and to take conditions.
// The relational operator base implements it; tests use small in-memory operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblExpression.h"
#include "db/common/ETblSQLTypes.h"

class TaaIntArray;

// One item of a select list (also used for GROUP BY lists, join keys and
// CORRESPONDING BY lists, where only Qualifier and FieldName matter).
struct TETblSelectListItem {
  std::string Qualifier;
  bool AllColumns = false;  // qualifier followed by ".*"
  std::string FieldName;
  bool IsExpression = false;
  // Kept only when IsExpression; not owned by the record (the command that parsed it
  // owns it).
  TETblExpression* Expression = nullptr;
  std::string Alias;
};

// A growable list of select-list records.
class TETblFields : public TObject {
public:
  std::string ClassName() const override { return "TETblFields"; }
  void Add(const TETblSelectListItem& Item) {
    Items.push_back(Item);
    Count = std::int32_t(Items.size());
  }
  std::vector<TETblSelectListItem> Items;
  std::int32_t Count = 0;
};

// A relational operator as expression nodes see it. Field numbers are the operator's
// output link indices. Single-threaded, like the query that owns the operator tree.
class TQorAOInterface {
public:
  virtual ~TQorAOInterface() = default;

  // The links matching FieldName under Qualifier (empty: any): their number, their
  // indices appended to Into when given. Unhide makes matches visible unless
  // KeepHidden. Expressions use three forms: binding (Into given), testing whether
  // a field can be read here, and counting matches; none of them unhides.
  virtual std::int32_t FindFields(const std::string& FieldName, const std::string& Qualifier, bool Unhide,
                                  TaaIntArray* Into, bool KeepHidden) = 0;
  // The link's name (the underlying table field's when Deep); ETblException 11 for a
  // number outside the links.
  virtual std::string GetFieldName(std::int32_t FieldNo, bool Deep) = 0;
  // ETblException 45 / 42 for a number outside the links.
  virtual std::uint8_t GetFieldType(std::int32_t FieldNo) = 0;
  virtual std::int32_t GetFieldSize(std::int32_t FieldNo) = 0;
  // The field of the current row into Value (NULL first; the bytes may be borrowed
  // from a record buffer). ETblException 41, 15, 16 as the operator says.
  virtual void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool IncludeHidden) = 0;
  // Takes ownership of a condition to apply (replacing an earlier one).
  virtual void SetCondition(std::unique_ptr<TETblExpression> Condition) = 0;
  // The inputs (nullptr when absent) and whether this is an outer join.
  virtual TQorAOInterface* GetLeftInput() = 0;
  virtual TQorAOInterface* GetRightInput() = 0;
  virtual bool IsOuterJoin() const = 0;
};

// The kind of a join in FROM and of the join operator.
enum class TJoinKind : std::uint8_t { Cross, Inner, Left, Right, Full };
// The rows of the left input without a partner are kept, padded on the right (LEFT,
// FULL); likewise the right input's (RIGHT, FULL).
constexpr bool KeepsLeftRows(TJoinKind K) { return K == TJoinKind::Left || K == TJoinKind::Full; }
constexpr bool KeepsRightRows(TJoinKind K) { return K == TJoinKind::Right || K == TJoinKind::Full; }
constexpr bool IsOuterKind(TJoinKind K) { return KeepsLeftRows(K) || KeepsRightRows(K); }

// The three forms of FindFields that expressions use.
std::int32_t FindFieldsToBind(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier,
                              TaaIntArray& Into);
std::int32_t FindFieldsToTest(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier,
                              TaaIntArray& Into);
std::int32_t FindFieldsToCount(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier);
