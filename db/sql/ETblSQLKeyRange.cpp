// Key ranges from a WHERE condition (see the header).
#include "db/sql/ETblSQLKeyRange.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "db/common/ETblExcept.h"
#include "db/common/ETblExpression.h"
#include "db/common/ETblSQLTypes.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLExprNodes.h"

namespace etblsqlkeyrange {

bool IsIntegerType(std::uint8_t T) {
  return T == ftSmallint || T == ftInteger || T == ftWord || T == ftLargeint || T == ftAutoInc;
}

// V must be of a type IsIntegerType accepts and must have data. The bytes are copied out with
// memcpy, which needs no alignment of the block.
std::int64_t IntegerOf(const TETblValue& V) {
  switch (V.DataType) {
    case ftSmallint: {
      std::int16_t v;
      std::memcpy(&v, V.Data, 2);
      return v;
    }
    case ftWord: {
      // Read as unsigned, so the bytes FF FF give 65535 and not -1.
      std::uint16_t v;
      std::memcpy(&v, V.Data, 2);
      return v;
    }
    case ftLargeint: {
      std::int64_t v;
      std::memcpy(&v, V.Data, 8);
      return v;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, V.Data, 4);
      return v;
    }
  }
}

// A tree of constants and arithmetic on them only: its value is the same for every row
// (functions, even without fields, may not be, as the time is not).
bool IsPlainConstant(TETblExprNode* N) {
  if (dynamic_cast<TETblExprNodeConst*>(N)) return true;
  // A node without children is refused explicitly, because all_of is true for an empty list.
  if (!dynamic_cast<TETblExprNodeArithmetic*>(N) || N->Children.empty()) return false;
  return std::all_of(N->Children.begin(), N->Children.end(), [](const auto& C) { return IsPlainConstant(C.get()); });
}

// The table field a node reads directly (the field count for the row identity), or -1.
std::int32_t TableFieldOf(TQorAO& Table, TETblExprNode* N, std::uint8_t& Type) {
  // Two numberings meet here: the node's FieldNo is an index into Table.Fields, and the link found
  // there holds the number returned.
  auto* f = dynamic_cast<TETblExprNodeField*>(N);
  if (!f || f->Source != &Table || f->FieldNo < 0 || f->FieldNo >= std::int32_t(Table.Fields.size())) return -1;
  const TETblFieldLink& l = Table.Fields[std::size_t(f->FieldNo)];
  // A computed column or an expression is not read directly from a field, so it gives no range.
  if (!l.Dataset || l.Computed || l.Expression) return -1;
  Type = l.DataType;
  return l.FieldNo;
}

// The constant as a value of the field's own type, exactly; false when it is not one.
bool KeyValueOf(TETblExprNode* N, std::uint8_t FieldType, TETblValue& Out) {
  if (!IsPlainConstant(N)) return false;
  // c only borrows the node's block, so it has no guard and must not be cleared.
  TETblValue c;
  try {
    // The constant's own result, a view valid until the next evaluation.
    c = N->Evaluate(nullptr);
  } catch (const std::exception&) {
    // A constant that fails to evaluate just gives no bound; planning goes on with the rest of the
    // condition.
    return false;
  }
  if (c.IsNull || !c.Data) return false;
  if (IsIntegerType(FieldType)) {
    // A Float constant gives no bound on an integer field, since a value such as 2.5 has no exact
    // integer form.
    if (!IsIntegerType(c.DataType)) return false;
    const std::int64_t v = IntegerOf(c);
    auto within = [&](std::int64_t Lo, std::int64_t Hi) { return v >= Lo && v <= Hi; };
    switch (FieldType) {
      case ftSmallint:
        // Out-of-range constants are refused, not cut down: 40000 stored as a Smallint would turn
        // into -25536 and bound the wrong rows.
        if (!within(-32768, 32767)) return false;
        SetSmallIntValue(Out, std::int16_t(v));
        return true;
      case ftWord:
        if (!within(0, 65535)) return false;
        SetWordValue(Out, std::uint16_t(v));
        return true;
      case ftLargeint: SetLargeIntValue(Out, v); return true;
      default:
        if (!within(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) return false;
        SetIntegerValue(Out, std::int32_t(v));
        return true;
    }
  }
  if (FieldType == ftFloat) {
    if (c.DataType == ftFloat) {
      double d;
      std::memcpy(&d, c.Data, 8);
      // Only NaN differs from itself; it has no place in an order and so cannot be a bound.
      if (d != d) return false;
      SetFloatValue(Out, d);
      return true;
    }
    if (!IsIntegerType(c.DataType)) return false;
    const std::int64_t v = IntegerOf(c);
    // Past 2^53 a double holds no longer every integer.
    if (v > (std::int64_t(1) << 53) || v < -(std::int64_t(1) << 53)) return false;
    SetFloatValue(Out, double(v));
    return true;
  }
  if (FieldType == ftString && c.DataType == ftString) {
    AssignValue(c, Out);
    return true;
  }
  return false;
}

// The range collected for one field. It does not record whether a bound is strict: x > 5 and x >=
// 5 both give Low = 5. Copying is forbidden because the destructor releases both values, and a
// second owner would release them again.
struct TRange {
  std::int32_t FieldNo = -1;
  std::uint8_t Type = 0;
  TETblValue Low, High;  // owned; NULL when open
  TRange() = default;
  TRange(const TRange&) = delete;
  TRange& operator=(const TRange&) = delete;
  ~TRange() {
    ClearValue(Low);
    ClearValue(High);
  }
  bool IsEquality() const;
};

// -1, 0 or 1 for two values of one type.
int Compare(const TETblValue& A, const TETblValue& B) {
  TETblValue a, b;
  TETblValueGuard ga(a), gb(b);
  AssignValue(A, a);
  AssignValue(B, b);
  const std::int32_t c = CompareValues(a, b, false, false);
  // CompareValues answers 0 for equal and 1 for greater; its remaining answer becomes -1.
  return c == 0 ? 0 : (c == 1 ? 1 : -1);
}

// True also for x >= 5 AND x <= 5, as only the two bounds are compared and not how they arose.
bool TRange::IsEquality() const { return !Low.IsNull && !High.IsNull && Compare(Low, High) == 0; }

// Walk gathers ranges from the condition, and HandTo passes them on once it is done. Parts that
// cannot be used are skipped, so the ranges may admit rows the condition rejects and do not
// replace testing it.
class TPlanner {
public:
  explicit TPlanner(TQorAO& Table) : Table_(Table) {}

  void Walk(TETblExprNode* N) {
    if (!N) return;
    // Only AND is descended into, as each of its sides must hold by itself. A side of an OR need
    // not hold, so a bound taken from it would lose rows.
    if (dynamic_cast<TETblExprNodeBoolean*>(N) && N->Operator == opAnd) {
      for (auto& c : N->Children) Walk(c.get());
      return;
    }
    if (dynamic_cast<TETblExprNodeBoolean*>(N) && N->Operator == opBetween && N->Children.size() == 3) {
      std::uint8_t type = 0;
      const std::int32_t f = TableFieldOf(Table_, N->Children[0].get(), type);
      if (f < 0) return;
      Bound(f, type, N->Children[1].get(), true);
      Bound(f, type, N->Children[2].get(), false);
      return;
    }
    if (!dynamic_cast<TETblExprNodeComparison*>(N) || N->Children.size() != 2) return;
    // A copy of the operator, so that turning the comparison round leaves the tree as it was: 5 <
    // x is planned as x > 5.
    std::uint8_t op = N->Operator;
    if (op != opEqual && op != opGreater && op != opLess && op != opGreaterEqual && op != opLessEqual) return;
    std::uint8_t type = 0;
    TETblExprNode* value = N->Children[1].get();
    std::int32_t f = TableFieldOf(Table_, N->Children[0].get(), type);
    if (f < 0) {
      // The constant on the left: the comparison read the other way round.
      f = TableFieldOf(Table_, N->Children[1].get(), type);
      if (f < 0) return;
      value = N->Children[0].get();
      if (op == opGreater) op = opLess;
      else if (op == opLess) op = opGreater;
      else if (op == opGreaterEqual) op = opLessEqual;
      else if (op == opLessEqual) op = opGreaterEqual;
    }
    // An equality sets both bounds to the same value, which IsEquality later recognises.
    if (op == opEqual || op == opGreater || op == opGreaterEqual) Bound(f, type, value, true);
    if (op == opEqual || op == opLess || op == opLessEqual) Bound(f, type, value, false);
  }

  void HandTo(TQorDataset& Target) {
    // Equalities first: they narrow most.
    std::stable_partition(Ranges_.begin(), Ranges_.end(), [](const auto& R) { return R->IsEquality(); });
    for (const auto& r : Ranges_)
      Target.AddKeyRange(r->FieldNo, r->Low.IsNull ? nullptr : &r->Low, r->High.IsNull ? nullptr : &r->High);
  }

private:
  // Narrows the field's range by one bound (the greater low, the smaller high).
  void Bound(std::int32_t FieldNo, std::uint8_t Type, TETblExprNode* Value, bool Low) {
    TETblValue v;
    TETblValueGuard gv(v);
    // Both bounds of a field are converted to its type here, so Compare gets two values of one
    // type.
    if (!KeyValueOf(Value, Type, v)) return;
    TRange* r = nullptr;
    for (auto& x : Ranges_)
      if (x->FieldNo == FieldNo) r = x.get();
    if (!r) {
      Ranges_.push_back(std::make_unique<TRange>());
      r = Ranges_.back().get();
      r->FieldNo = FieldNo;
      r->Type = Type;
    }
    TETblValue& into = Low ? r->Low : r->High;
    if (!into.IsNull) {
      // For x > 3 AND x > 7 the second bound compares as 1 and replaces 3; in the other order 3
      // compares as -1 and 7 stays. Contradictory conditions may leave Low above High, and they
      // are handed on like that.
      const int c = Compare(v, into);
      if (Low ? c <= 0 : c >= 0) return;
    }
    ClearValue(into);
    AssignValue(v, into);
  }

  TQorAO& Table_;
  std::vector<std::unique_ptr<TRange>> Ranges_;
};

}  // namespace etblsqlkeyrange

// Adds nothing to Target when there is no condition or Table is not a base table.
void PlanKeyRanges(TQorAO& Table, TETblExpression* Condition, TQorDataset& Target) {
  if (!Condition || Condition->IsEmpty() || !Table.IsBaseTable) return;
  etblsqlkeyrange::TPlanner planner(Table);
  planner.Walk(Condition->Root.get());
  planner.HandTo(Target);
}
