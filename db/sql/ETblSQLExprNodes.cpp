// The node base, constants, fields, arithmetic, comparisons, the boolean operators
// and CAST.
#include "db/sql/ETblSQLExprNodes.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "db/common/ETblEngine_Arrays.h"
#include "db/common/ETblEngine_Collation.h"
#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes_Data.h"
#include "platform/rtl/SysUtils.h"

namespace etblexprnodes {

// A deep copy that the scope clears: the operations of typed values convert in place,
// so node results are only ever handed to them as copies.
struct OwnedCopy {
  explicit OwnedCopy(const TETblValue& Source) { AssignValue(Source, V); }
  ~OwnedCopy() { ClearValue(V); }
  OwnedCopy(const OwnedCopy&) = delete;
  OwnedCopy& operator=(const OwnedCopy&) = delete;
  TETblValue V;
};

// Decides whether an operand's width comes from its own GetResultSize or from the fixed width of
// its type.
bool IsTextType(std::uint8_t T) { return T == ftString || T == ftWideString || T == ftBytes; }

// The text of a non-NULL String value, up to its terminator.
std::string_view TextOf(const TETblValue& V) {
  const char* p = reinterpret_cast<const char*>(V.Data);
  // The scan is bounded by Size, so a buffer filled to the end without a terminator is not read
  // past.
  std::size_t n = 0;
  while (n < std::size_t(V.Size) && p[n]) ++n;
  // The view points into the value's own buffer and is good only until that value is cleared or
  // overwritten.
  return {p, n};
}

// Whether two String values are equal, when that is certain without collating: equal
// texts are, and two different texts of ASCII letters and digits are not, in every collation (none ignores or merges those). -1 when the locale has to
// decide.
int CertainTextEquality(const TETblValue& A, const TETblValue& B) {
  // NULLs and other types are left to CompareValues, which keeps their rules in one place.
  if (A.DataType != ftString || B.DataType != ftString || A.IsNull || B.IsNull || !A.Data || !B.Data) return -1;
  const std::string_view a = TextOf(A), b = TextOf(B);
  if (a == b) return 1;
  auto plain = [](std::string_view S) {
    return std::all_of(S.begin(), S.end(), [](char C) {
      return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    });
  };
  // "a1" and "a2" give 0, while "a-b" and "ab" give -1, since the hyphen is not a plain character.
  return plain(a) && plain(b) ? 0 : -1;
}

// -1 NULL, 0 false, 1 true; a value that is not Boolean is converted first.
int TruthOf(const TETblValue& R) {
  // NULL is answered before any conversion, whatever type the value carries.
  if (R.IsNull) return -1;
  if (R.DataType == ftBoolean) return GetBooleanValue(R) ? 1 : 0;
  OwnedCopy c(R);
  ConvertValue(c.V, ftBoolean);
  return GetBooleanValue(c.V) ? 1 : 0;
}

// The counterpart of TruthOf: it stores -1, 0 or 1 back as a Boolean, where even the NULL keeps
// the Boolean type.
void SetTruth(TETblValue& V, int Truth) {
  if (Truth < 0) SetNullValue(V, ftBoolean);
  else SetBooleanValue(V, Truth != 0);
}

// CompareValues of copies, so that neither operand changes type.
std::int32_t CompareCopies(const TETblValue& A, const TETblValue& B) {
  OwnedCopy a(A), b(B);
  // The result is 0 for equal, 1 when A is greater, 2 when A is less, and 3 or more when NULL
  // leaves no order.
  return CompareValues(a.V, b.V, false, false);
}

// The integer a non-NULL value of an integer type holds; false for every other value.
bool IntegerOf(const TETblValue& V, std::int64_t& Out) {
  if (!etblvalue::HasData(V)) return false;
  switch (V.DataType) {
    case ftSmallint: Out = etblvalue::Read<std::int16_t>(V); return true;
    // Read as unsigned, so a Word of 40000 widens to 40000 and not to a negative number.
    case ftWord: Out = etblvalue::Read<std::uint16_t>(V); return true;
    case ftInteger:
    case ftAutoInc: Out = etblvalue::Read<std::int32_t>(V); return true;
    case ftLargeint: Out = etblvalue::Read<std::int64_t>(V); return true;
    // Out is left untouched here, so callers must look at the returned flag before using it.
    default: return false;
  }
}

// The SQL name and the bounds of an integer type; false for other types.
bool IntegerRange(std::uint8_t Type, const char*& Name, std::int64_t& Low, std::int64_t& High) {
  switch (Type) {
    case ftSmallint: Name = "SMALLINT", Low = -32768, High = 32767; return true;
    case ftWord: Name = "WORD", Low = 0, High = 65535; return true;
    case ftInteger: Name = "INTEGER", Low = INT32_MIN, High = INT32_MAX; return true;
    case ftAutoInc: Name = "AUTOINC", Low = INT32_MIN, High = INT32_MAX; return true;
    case ftLargeint: Name = "LARGEINT", Low = INT64_MIN, High = INT64_MAX; return true;
    default: return false;
  }
}

std::string Int128Text(__int128 V) {
  const bool negative = V < 0;
  // The sign is removed in unsigned arithmetic, because negating the lowest 128-bit value as a
  // signed number would overflow.
  unsigned __int128 u = negative ? 0 - static_cast<unsigned __int128>(V) : static_cast<unsigned __int128>(V);
  std::string digits;
  // The loop runs at least once so that 0 yields "0"; digits come out lowest first and are
  // therefore inserted at the front.
  do {
    digits.insert(digits.begin(), char('0' + int(u % 10)));
    u /= 10;
  } while (u);
  return negative ? "-" + digits : digits;
}

// The refusal of a number an integer type cannot hold, worded as a column's.
[[noreturn]] void RaiseOutOfRange(__int128 V, const char* TypeName) {
  throw EConvertError("value " + Int128Text(V) + " out of range for " + TypeName);
}

// Integer arithmetic reaching 64 bits (a LargeInt operand) is refused past them: a
// wrapped product would be stored as a plausible number of the other sign. Narrower
// integer arithmetic keeps wrapping at 32 bits, as stored filters rely on.
void CheckLargeIntResult(const TETblValue& A, const TETblValue& B, bool Multiply) {
  if (A.DataType != ftLargeint && B.DataType != ftLargeint) return;
  std::int64_t a = 0, b = 0;
  // If either operand is NULL or not an integer, there is no exact integer result to test and the
  // operation itself decides.
  if (!IntegerOf(A, a) || !IntegerOf(B, b)) return;
  // 128 bits hold the exact result: a product of two 64-bit numbers has a magnitude of at most 2
  // to the power of 126. 9223372036854775807 + 1 is thus seen as one too many instead of wrapping.
  const __int128 r = Multiply ? __int128(a) * __int128(b) : __int128(a) + __int128(b);
  if (r < INT64_MIN || r > INT64_MAX) RaiseOutOfRange(r, "LARGEINT");
}

}  // namespace etblexprnodes

std::uint8_t NullSumType(const TETblValue& A, const TETblValue& B) {
  // Type 0 marks an untyped value, which takes the type of the other side; with both untyped the
  // result stays 0.
  if (!A.DataType) return B.DataType;
  if (!B.DataType) return A.DataType;
  return CommonType(A.DataType, B.DataType);
}

using etblexprnodes::CompareCopies;
using etblexprnodes::OwnedCopy;

// Returns how many fields match and puts their numbers into Into. Bind insists on exactly one
// match and uses the first number.
std::int32_t FindFieldsToBind(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier,
                              TaaIntArray& Into) {
  return Operator.FindFields(FieldName, Qualifier, false, &Into, true);
}

// Uses the same lookup as binding, so that a field accepted when conditions are distributed is
// looked up the same way once it is bound there.
std::int32_t FindFieldsToTest(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier,
                              TaaIntArray& Into) {
  return Operator.FindFields(FieldName, Qualifier, false, &Into, true);
}

// Passes no array, for callers that need the number of matches but not which fields they are.
std::int32_t FindFieldsToCount(TQorAOInterface& Operator, const std::string& FieldName, const std::string& Qualifier) {
  return Operator.FindFields(FieldName, Qualifier, false, nullptr, true);
}

// Integer widths fit the longest value with its sign: "-32768" takes 6 characters, "65535" 5,
// "-2147483648" 11 and "-9223372036854775808" 20.
std::int32_t DataTypeTextWidth(std::uint8_t DataType) {
  switch (DataType) {
    case ftSmallint: return 6;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftWord:
    case ftBoolean: return 5;
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime: return 26;
    case ftCurrency: return 21;
    case ftLargeint: return 20;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------
// Base

TETblExprNode::TETblExprNode(std::uint8_t Operator, std::unique_ptr<TETblExprNode> A, std::unique_ptr<TETblExprNode> B,
                             std::unique_ptr<TETblExprNode> C)
    : Operator(Operator) {
  // Null operands are skipped, not stored, so Children holds no gaps; CAST's Clone relies on this
  // when it passes no operand. Going through Add keeps Height right.
  for (auto* n : {&A, &B, &C})
    if (*n) Add(std::move(*n));
}

TETblExprNode::~TETblExprNode() { ClearValue(Value); }

// The common half of Clone: a class creates a node of its own type with its own members set, and
// this fills in what the base holds.
std::unique_ptr<TETblExprNode> TETblExprNode::CloneInto(std::unique_ptr<TETblExprNode> Copy) const {
  Copy->Operator = Operator;
  AssignValue(Value, Copy->Value);
  Copy->Children.clear();
  // Height is rebuilt by Add instead of copied, so a value left too high by removed operands is
  // not carried into the copy.
  Copy->Height = 1;
  for (const auto& c : Children) Copy->Add(c->Clone());
  return Copy;
}

// A node without operands answers true, so in the end the field nodes, which override this, decide
// for the whole tree.
bool TETblExprNode::CanEvaluateOn(TQorAOInterface* Op) {
  for (auto& c : Children)
    if (!c->CanEvaluateOn(Op)) return false;
  return true;
}

void TETblExprNode::GetConditionText(TQorAOInterface* Op, std::string& Text) {
  for (auto& c : Children) {
    Text += ' ';
    c->GetConditionText(Op, Text);
  }
}

// The comparison node overrides this for equalities. A condition answering false stays in the tree
// when join fields are extracted.
bool TETblExprNode::IsJoinCondition(TQorAOInterface*, TQorAOInterface*) { return false; }

void TETblExprNode::ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex) {
  for (auto& c : Children) c->ApplySelectAliases(Items, LastIndex);
}

// A field that cannot be bound raises at once, leaving operands before it bound and those after it
// untouched.
void TETblExprNode::Bind(TQorAOInterface* Source) {
  for (auto& c : Children) c->Bind(Source);
}

// Ordinary nodes keep no state of a group, so this and Accumulate merely carry the call down to
// the aggregates below.
void TETblExprNode::ResetAggregates() {
  for (auto& c : Children) c->ResetAggregates();
}

void TETblExprNode::Accumulate() {
  for (auto& c : Children) c->Accumulate();
}

bool TETblExprNode::AccumulatesFromRow() {
  for (auto& c : Children)
    if (c->AccumulatesFromRow()) return true;
  return false;
}

std::int32_t TETblExprNode::SumOfOperandWidths() {
  std::int32_t sum = 0;
  for (auto& c : Children) {
    const std::uint8_t t = c->GetResultType();
    // For a String field of width 10, the constant '-' and an Integer the sum is 10 + 1 + 11 = 22.
    sum += etblexprnodes::IsTextType(t) ? c->GetResultSize() : DataTypeTextWidth(t);
  }
  return sum;
}

std::int32_t TETblExprNode::GetResultSize() {
  const std::uint8_t t = GetResultType();
  if (!etblexprnodes::IsTextType(t)) return 0;
  // Only operators that build text from their operands get a width here; CAST of an Integer to
  // String gives 11. Other text results report 0 unless their class overrides this.
  if (Operator != opAdd && Operator != opConcat && Operator != opCast) return 0;
  const std::int32_t sum = SumOfOperandWidths();
  return t == ftWideString ? sum * 2 : sum;
}

std::uint8_t TETblExprNode::GetResultType() {
  if (Children.empty()) return 0;
  std::uint8_t t = Children[0]->GetResultType();
  // The type is folded from left to right, so the common type of the first two operands is what
  // meets the third.
  for (std::size_t i = 1; i < Children.size(); ++i) t = CommonType(t, Children[i]->GetResultType());
  return t;
}

bool TETblExprNode::ContainsAggregate() {
  for (auto& c : Children)
    if (c->ContainsAggregate()) return true;
  return false;
}

// A node without operands counts as constant, which suits a literal; the field node overrides this
// with false.
bool TETblExprNode::IsConstant() {
  for (auto& c : Children)
    if (!c->IsConstant()) return false;
  return true;
}

void TETblExprNode::DumpChildren(std::int32_t Depth, std::string& Text) {
  for (auto& c : Children) c->DumpTree(Depth + 1, Text);
}

void TETblExprNode::DumpTree(std::int32_t Depth, std::string& Text) {
  Text += Indent(Depth) + "(" + OperatorName(Operator) + ") " + ClassName() + "\r\n";
  DumpChildren(Depth, Text);
}

// ---------------------------------------------------------------------------------
// Constants

std::unique_ptr<TETblExprNode> TETblExprNodeConst::Clone() const {
  // The literal is held in Value, which CloneInto copies, so nothing more has to be set.
  return CloneInto(std::make_unique<TETblExprNodeConst>());
}

void TETblExprNodeConst::GetConditionText(TQorAOInterface*, std::string& Text) {
  const std::string s = GetStringValue(Value);
  // Quotes inside the text are doubled: O'Neil is rendered as 'O''Neil', so the literal does not
  // end early.
  if (Value.DataType == ftString) Text += AnsiQuotedStr(s, '\'');
  else Text += s;
}

std::int32_t TETblExprNodeConst::GetResultSize() {
  if (Value.DataType != ftString) return 0;
  // A text column's width counts characters: one per byte that does not continue one.
  const std::string text = GetStringValue(Value);
  // In UTF-8 a continuation byte has the top bits 10. "Café" is five bytes, one of them a
  // continuation, and counts as 4.
  return std::int32_t(std::count_if(text.begin(), text.end(), [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
}

void TETblExprNodeConst::DumpTree(std::int32_t Depth, std::string& Text) {
  std::string s;
  // Dumping works on a copy so the constant keeps its type, and a conversion raising ETblException
  // leaves the shown text empty instead of failing the dump.
  try {
    OwnedCopy c(Value);
    ConvertValue(c.V, ftString);
    s = GetStringValue(c.V);
  } catch (const ETblException&) {
  }
  Text += Indent(Depth) + "(" + s + ")  " + DataTypeName(Value.DataType) + "  <const>\r\n";
}

// ---------------------------------------------------------------------------------
// Fields

std::unique_ptr<TETblExprNode> TETblExprNodeField::Clone() const {
  auto c = std::make_unique<TETblExprNodeField>(TableName, FieldName);
  // The clone keeps the binding and can be evaluated without another Bind, but it borrows the same
  // operator, which must outlive it too.
  c->FieldNo = FieldNo;
  c->Source = Source;
  return CloneInto(std::move(c));
}

void TETblExprNodeField::Bind(TQorAOInterface* ASource) {
  Source = ASource;
  // Binding to null detaches the field: its type and size then read as 0, and Evaluate works only
  // with a dataset.
  if (!Source) return;
  TaaIntArray found(0, 10000, 1000);
  // No match means an unknown name and several mean an ambiguous one; both raise. The test of
  // Count protects the read of Items[0] below.
  if (FindFieldsToBind(*Source, FieldName, TableName, found) != 1 || found.Count < 1)
    throw ETblException::CreateFmt(ecFieldNotBound, {TableName + "." + FieldName});
  FieldNo = found.Items[0];
}

const TETblValue& TETblExprNodeField::Evaluate(TQorDataset* Dataset) {
  // The result of the previous row is released before the new one is fetched into the same Value.
  ClearValue(Value);
  // A dataset takes precedence over the bound operator. Both are read by FieldNo, which is -1
  // until it is bound or set, so passing a dataset does not replace binding.
  if (Dataset) GetDatasetFieldValue(Dataset, Value, FieldNo);
  else if (Source) Source->GetFieldValue(Value, FieldNo, true);
  else throw ETblException::CreateFmt(ecFieldNotBound, {TableName + "." + FieldName});
  return Value;
}

std::int32_t TETblExprNodeField::GetResultSize() { return Source ? Source->GetFieldSize(FieldNo) : 0; }

std::uint8_t TETblExprNodeField::GetResultType() { return Source ? Source->GetFieldType(FieldNo) : 0; }

bool TETblExprNodeField::CanEvaluateOn(TQorAOInterface* Op) {
  if (!Op) return false;
  TaaIntArray found(0, 10000, 1000);
  // An ambiguous name is refused like a missing one, so a condition using it is not handed to this
  // operator.
  return FindFieldsToTest(*Op, FieldName, TableName, found) == 1;
}

void TETblExprNodeField::ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex) {
  // A qualified name is a table's column, never an output name: in
  // "SELECT f.T AS s, g.S AS t … WHERE f.T = 1" the condition is on f's T.
  if (!TableName.empty()) return;
  // Names are compared in upper case. The name is taken once before the loop, so later items are
  // compared with the name as written, not with its replacement.
  const std::string name = AnsiUpperCase(FieldName);
  // LastIndex is inclusive, so -1 stands for an empty list.
  for (std::int32_t i = 0; i <= LastIndex; ++i) {
    const TETblSelectListItem& item = Items[i];
    // A computed item has no single field to put in place of the alias, so it is passed over.
    if (item.IsExpression || AnsiUpperCase(item.Alias) != name) continue;
    // After "SELECT Qty AS N" an unqualified N becomes Qty with that item's qualifier. The loop
    // goes on, so among equal aliases the last one wins.
    FieldName = item.FieldName;
    TableName = item.Qualifier;
  }
}

void TETblExprNodeField::GetConditionText(TQorAOInterface* Op, std::string& Text) {
  TaaIntArray found(0, 10000, 1000);
  // Rendering needs at least one match and uses the first, unlike binding, which insists on
  // exactly one.
  if (!Op || FindFieldsToTest(*Op, FieldName, TableName, found) < 1 || found.Count < 1)
    throw ETblException::CreateFmt(ecConditionFieldNotFound, {FieldName});
  const std::string name = Op->GetFieldName(found.Items[0], false);
  // The operator's own name for the field is written, in brackets if it contains a space: [Unit
  // Price].
  Text += name.find(' ') != std::string::npos ? "[" + name + "]" : name;
}

void TETblExprNodeField::DumpTree(std::int32_t Depth, std::string& Text) {
  Text += Indent(Depth) + "(" + (TableName.empty() ? "" : TableName + ".") + FieldName + ")  [field]\r\n";
}

// ---------------------------------------------------------------------------------
// Arithmetic

std::unique_ptr<TETblExprNode> TETblExprNodeArithmetic::Clone() const {
  return CloneInto(std::make_unique<TETblExprNodeArithmetic>(Operator));
}

const TETblValue& TETblExprNodeArithmetic::Evaluate(TQorDataset* Dataset) {
  switch (Operator) {
    case opAdd:
      // The sum is built up in this node's Value, because the arithmetic works in place and must
      // not change the operand's own result.
      AssignValue(EvaluateChild(0, Dataset), Value);
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const TETblValue& r = EvaluateChild(i, Dataset);
        // A NULL operand makes the sum NULL, whichever side it is on.
        if (Value.IsNull || r.IsNull) {
          SetNullValue(Value, NullSumType(Value, r));
          // The loop goes on after a NULL so that the remaining operands still contribute to the
          // type: an untyped NULL plus a String ends as a NULL of type String.
          continue;
        }
        // The test must come before the addition, while both operands are still there to compute
        // the exact sum from.
        etblexprnodes::CheckLargeIntResult(Value, r, false);
        AddValues(Value, r, false);
      }
      break;
    case opNegate:
      AssignValue(EvaluateChild(0, Dataset), Value);
      // The lowest LargeInt is the one value whose negation does not fit: 9223372036854775808 is
      // one above the maximum.
      if (std::int64_t i = 0; Value.DataType == ftLargeint && etblexprnodes::IntegerOf(Value, i) && i == INT64_MIN)
        etblexprnodes::RaiseOutOfRange(-__int128(i), "LARGEINT");
      NegateValue(Value);
      break;
    case opMultiply:
    case opDivide: {
      AssignValue(EvaluateChild(0, Dataset), Value);
      const TETblValue& r = EvaluateChild(1, Dataset);
      if (Operator == opMultiply) {
        etblexprnodes::CheckLargeIntResult(Value, r, true);
        MultiplyValues(Value, r);
      } else DivideValues(Value, r);
      break;
    }
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

std::uint8_t TETblExprNodeArithmetic::GetResultType() {
  // A quotient is typed Float even for two integers, where the base rule would give their common
  // integer type.
  if (Operator == opDivide) return ftFloat;
  return TETblExprNode::GetResultType();
}

std::int32_t TETblExprNodeArithmetic::GetResultSize() {
  if (Operator != opAdd || !etblexprnodes::IsTextType(GetResultType())) return 0;
  // Adding texts joins them, so widths add up: a String of 10 and one of 5 give 15.
  return SumOfOperandWidths();
}

// ---------------------------------------------------------------------------------
// Comparisons

std::unique_ptr<TETblExprNode> TETblExprNodeComparison::Clone() const {
  return CloneInto(std::make_unique<TETblExprNodeComparison>(Operator));
}

const TETblValue& TETblExprNodeComparison::Evaluate(TQorDataset* Dataset) {
  // Each operand's result stays valid until that operand is evaluated again, so plain
  // texts are decided on the results themselves; only a comparison that may convert
  // works on copies.
  const TETblValue& leftResult = EvaluateChild(0, Dataset);
  const TETblValue& rightResult = EvaluateChild(1, Dataset);
  // The shortcut serves equality tests alone; which of two different texts comes first depends on
  // the collation.
  if (Operator == opEqual || Operator == opNotEqual) {
    const int equal = etblexprnodes::CertainTextEquality(leftResult, rightResult);
    if (equal >= 0) {
      // Equal texts make "=" true and "<>" false, and certainly different texts do the reverse.
      SetBooleanValue(Value, (equal == 1) == (Operator == opEqual));
      return Value;
    }
  }
  OwnedCopy left(leftResult);
  OwnedCopy right(rightResult);
  const std::int32_t c = CompareValues(left.V, right.V, false, false);
  // A code of 3 or more means there is no order because of a NULL, so the result is NULL and not
  // false.
  if (c >= 3) {
    SetNullValue(Value, ftBoolean);
    return Value;
  }
  bool r;
  // Comparing 5 with 7 gives code 2, which makes "<", "<=" and "<>" true and the other three
  // false.
  switch (Operator) {
    case opEqual: r = c == 0; break;
    case opNotEqual: r = c != 0; break;
    case opGreater: r = c == 1; break;
    case opLess: r = c == 2; break;
    case opGreaterEqual: r = c == 0 || c == 1; break;
    case opLessEqual: r = c == 0 || c == 2; break;
    default: throw Exception("Unknown Operator");
  }
  SetBooleanValue(Value, r);
  return Value;
}

bool TETblExprNodeComparison::IsJoinCondition(TQorAOInterface* Left, TQorAOInterface* Right) {
  // Only a plain field equality can serve as a join key; a field compared with a constant or a
  // computed value stays an ordinary condition.
  if (Operator != opEqual || Children.size() != 2) return false;
  auto* a = dynamic_cast<TETblExprNodeField*>(Children[0].get());
  auto* b = dynamic_cast<TETblExprNodeField*>(Children[1].get());
  if (!a || !b || !Left || !Right) return false;
  const std::int32_t aLeft = FindFieldsToCount(*Left, a->FieldName, a->TableName);
  const std::int32_t aRight = FindFieldsToCount(*Right, a->FieldName, a->TableName);
  // A field found in both inputs raises instead of answering false, since it cannot be told which
  // side was meant.
  if (aLeft > 0 && aRight > 0) throw ETblException::CreateFmt(ecJoinLeftFieldAmbiguous, {a->FieldName});
  const std::int32_t bLeft = FindFieldsToCount(*Left, b->FieldName, b->TableName);
  const std::int32_t bRight = FindFieldsToCount(*Right, b->FieldName, b->TableName);
  if (bLeft > 0 && bRight > 0) throw ETblException::CreateFmt(ecJoinRightFieldAmbiguous, {b->FieldName});
  // Each field must match exactly once across both inputs; a field of neither input, or one
  // matching twice in one of them, rules the pair out.
  if (aLeft + aRight != 1 || bLeft + bRight != 1) return false;
  // The fields must come from different inputs. For "a.X = a.Y" both counts on the left are 1, so
  // the answer is false and the condition stays in the tree.
  return (aLeft == 1) != (bLeft == 1);
}

void TETblExprNodeComparison::GetConditionText(TQorAOInterface* Op, std::string& Text) {
  Children[0]->GetConditionText(Op, Text);
  Text += " " + OperatorName(Operator) + " ";
  Children[1]->GetConditionText(Op, Text);
}

// ---------------------------------------------------------------------------------
// Boolean operators

std::unique_ptr<TETblExprNode> TETblExprNodeBoolean::Clone() const {
  return CloneInto(std::make_unique<TETblExprNodeBoolean>(Operator));
}

// Computes IN, BETWEEN and LIKE without regard to NOT, so both forms share one rule. On false the
// result is NULL and Value may not have been written; Evaluate then sets it.
bool TETblExprNodeBoolean::EvaluatePositive(TQorDataset* Dataset) {
  using etblexprnodes::SetTruth;
  using etblexprnodes::TruthOf;
  switch (Operator) {
    case opIn:
    case opNotIn: {
      const TETblValue& x = EvaluateChild(0, Dataset);
      if (x.IsNull) return false;
      OwnedCopy xv(x);
      bool sawNull = false;
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const TETblValue& r = EvaluateChild(i, Dataset);
        if (r.IsNull) {
          // A NULL item does not end the search, because a later match still makes the result
          // true: 3 IN (1, NULL, 3) is true, 2 IN (1, NULL) is NULL and 2 IN (1, 3) is false.
          sawNull = true;
          continue;
        }
        if (CompareCopies(xv.V, r) == 0) {
          SetBooleanValue(Value, true);
          return true;
        }
      }
      SetTruth(Value, sawNull ? -1 : 0);
      return !sawNull;
    }
    case opBetween:
    case opNotBetween: {
      OwnedCopy x(EvaluateChild(0, Dataset));
      if (x.V.IsNull) return false;
      // Both bounds are fetched before any test, so an error in the upper one surfaces even if the
      // lower bound already rules x out.
      OwnedCopy low(EvaluateChild(1, Dataset));
      OwnedCopy high(EvaluateChild(2, Dataset));
      // Each bound is compared with its own copy of x, so that the first comparison's
      // conversion does not decide how the second one compares.
      if (!low.V.IsNull && CompareCopies(x.V, low.V) == 2) {
        // One missed bound settles the result even if the other is NULL: 5 BETWEEN 7 AND NULL is
        // false, while 8 BETWEEN 7 AND NULL stays NULL.
        SetBooleanValue(Value, false);
        return true;
      }
      if (!high.V.IsNull && CompareCopies(x.V, high.V) == 1) {
        SetBooleanValue(Value, false);
        return true;
      }
      SetTruth(Value, low.V.IsNull || high.V.IsNull ? -1 : 1);
      return !(low.V.IsNull || high.V.IsNull);
    }
    case opLike:
    case opNotLike: {
      OwnedCopy value(EvaluateChild(0, Dataset));
      OwnedCopy pattern(EvaluateChild(1, Dataset));
      const std::uint8_t type = CommonType(value.V.DataType, pattern.V.DataType);
      if (type != ftString && type != ftWideString) {
        const TSQLFunctionCode& c = SQLFunctionCode(TSQLFunctionFault::LikeNotString);
        throw ETblException::CreateFmt(c.Code, {std::string(c.Function)});
      }
      // Value and pattern are brought to their common type first, so that one matching routine
      // sees both in the same form.
      ConvertValue(value.V, type);
      ConvertValue(pattern.V, type);
      // A NULL takes part as empty text (empty text is stored as NULL).
      bool match;
      if (type == ftString) match = LikeMatch(GetStringValue(value.V), GetStringValue(pattern.V), false);
      else match = LikeMatchWide(GetWideStringValue(value.V), GetWideStringValue(pattern.V), false);
      SetBooleanValue(Value, match);
      // LIKE reports a definite answer even for NULL operands, so NOT LIKE simply reverses it.
      return true;
    }
    default: throw Exception("Unknown Operator");
  }
}

const TETblValue& TETblExprNodeBoolean::Evaluate(TQorDataset* Dataset) {
  using etblexprnodes::SetTruth;
  using etblexprnodes::TruthOf;
  switch (Operator) {
    case opNot: {
      const int t = TruthOf(EvaluateChild(0, Dataset));
      // NOT of NULL remains NULL; only true and false change places.
      SetTruth(Value, t < 0 ? -1 : (t == 0 ? 1 : 0));
      return Value;
    }
    case opAnd: {
      // False when any operand is false, else NULL when any is NULL.
      bool sawNull = false;
      for (std::size_t i = 0; i < Children.size(); ++i) {
        const int t = TruthOf(EvaluateChild(i, Dataset));
        // The first false ends the evaluation, so later operands are not evaluated and cannot
        // raise. A NULL does not end it: NULL AND false is false, NULL AND true is NULL.
        if (t == 0) {
          SetBooleanValue(Value, false);
          return Value;
        }
        if (t < 0) sawNull = true;
      }
      SetTruth(Value, sawNull ? -1 : 1);
      return Value;
    }
    case opOr: {
      bool sawNull = false;
      for (std::size_t i = 0; i < Children.size(); ++i) {
        const int t = TruthOf(EvaluateChild(i, Dataset));
        // The mirror of AND: the first true decides and skips the rest, and a NULL matters only if
        // no operand is true.
        if (t == 1) {
          SetBooleanValue(Value, true);
          return Value;
        }
        if (t < 0) sawNull = true;
      }
      SetTruth(Value, sawNull ? -1 : 0);
      return Value;
    }
    case opIsNull:
    case opIsNotNull: {
      // Looks at the NULL flag and converts nothing, so the answer is true or false for any
      // operand type.
      const bool isNull = EvaluateChild(0, Dataset).IsNull != 0;
      SetBooleanValue(Value, Operator == opIsNull ? isNull : !isNull);
      return Value;
    }
    case opIn:
    case opBetween:
    case opLike:
      if (!EvaluatePositive(Dataset)) SetNullValue(Value, ftBoolean);
      return Value;
    case opNotIn:
    case opNotBetween:
    case opNotLike:
      // Only a definite result is reversed. 2 NOT IN (1, NULL) must stay NULL, as the unknown item
      // might have been 2.
      if (EvaluatePositive(Dataset)) SetBooleanValue(Value, !GetBooleanValue(Value));
      else SetNullValue(Value, ftBoolean);
      return Value;
    default: throw Exception("Unknown Operator");
  }
}

void TETblExprNodeBoolean::GetConditionText(TQorAOInterface* Op, std::string& Text) {
  switch (Operator) {
    case opNot:
      Text += " NOT ";
      Children[0]->GetConditionText(Op, Text);
      return;
    case opIsNull:
    case opIsNotNull:
      Children[0]->GetConditionText(Op, Text);
      Text += " " + OperatorName(Operator) + " ";
      return;
    case opLike:
    case opNotLike:
      Children[0]->GetConditionText(Op, Text);
      Text += " " + OperatorName(Operator) + " ";
      Children[1]->GetConditionText(Op, Text);
      return;
    case opAnd:
    case opOr:
      for (std::size_t i = 0; i < Children.size(); ++i) {
        if (i > 0) Text += " " + OperatorName(Operator) + " ";
        Children[i]->GetConditionText(Op, Text);
      }
      return;
    default: TETblExprNode::GetConditionText(Op, Text);
  }
}

// ---------------------------------------------------------------------------------
// CAST

std::unique_ptr<TETblExprNode> TETblExprNodeCast::Clone() const {
  // The operand is passed as null because CloneInto adds the cloned one itself.
  auto c = std::make_unique<TETblExprNodeCast>(nullptr, TargetType);
  return CloneInto(std::move(c));
}

const TETblValue& TETblExprNodeCast::Evaluate(TQorDataset* Dataset) {
  // The conversion changes the value in place, so it works on this node's copy and not on the
  // operand's result.
  AssignValue(EvaluateChild(0, Dataset), Value);
  // The conversion keeps an integer's low bits (40000 as a SMALLINT would be -25536):
  // a number the narrower type cannot hold is refused instead. Text is read as the
  // number it spells first; text that spells none is left to the conversion's error.
  const char* name = nullptr;
  std::int64_t low = 0, high = 0, i = 0;
  // The range test applies to integer targets with a value present; in other cases the name and
  // bounds stay unset and the conversion below decides alone.
  if (etblvalue::HasData(Value) && etblexprnodes::IntegerRange(TargetType, name, low, high)) {
    bool isInteger = etblexprnodes::IntegerOf(Value, i);
    if (!isInteger && (Value.DataType == ftString || Value.DataType == ftWideString)) {
      etblexprnodes::OwnedCopy c(Value);
      try {
        // LargeInt serves as the trial type because it is wide enough to show that a number
        // exceeds a narrower target. The trial works on a copy, so Value still holds the original
        // text for the conversion below.
        ConvertValue(c.V, ftLargeint);
        isInteger = etblexprnodes::IntegerOf(c.V, i);
      } catch (const std::exception&) {
      }
    }
    // For CAST('40000' AS SMALLINT) i is 40000, above 32767, and the error reads "value 40000 out
    // of range for SMALLINT".
    if (isInteger && (i < low || i > high)) etblexprnodes::RaiseOutOfRange(i, name);
  }
  ConvertValue(Value, TargetType);
  return Value;
}
