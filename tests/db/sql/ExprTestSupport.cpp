/*
 * Turns expression text into a parsed tree with the engine's own lexer and parser, and supplies
 * the columns and rows the tree is bound to and evaluated over. Cells become engine values when a
 * row is added, and the dataset keeps them until its destructor clears them. Both field reads take
 * their row from Current, so a test sets that before it evaluates.
 */
#include "ExprTestSupport.h"

#include <cstring>

#include "db/common/ETblExcept.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"

namespace exprtest {

TETblValue MakeValue(const Cell& C) {
  TETblValue v;
  if (C.Text == "NULL") {
    SetNullValue(v, C.Type);
    return v;
  }
  SetStringValue(v, C.Text);
  if (C.Type == ftFloat) SetFloatValue(v, StrToFloat(C.Text));
  else ConvertValue(v, C.Type);
  return v;
}

std::string Show(const TETblValue& V) {
  if (V.IsNull) return V.DataType == 0 ? "NULL" : DataTypeName(V.DataType) + ":NULL";
  std::string text;
  switch (V.DataType) {
    case ftBoolean: text = GetBooleanValue(V) ? "true" : "false"; break;
    case ftFloat:
    // Both types are read as an eight-byte double; the fixed '.' gives texts such as "Float:3.5".
    case ftCurrency: {
      double d;
      std::memcpy(&d, V.Data, 8);
      text = FloatToStr(d, '.');
      break;
    }
    case ftWideString: text = WideToAnsi(GetWideStringValue(V)); break;
    default: {
      // ConvertValue works in place, so a guarded copy is converted and V stays as it was.
      TETblValue c;
      TETblValueGuard g(c);
      AssignValue(V, c);
      ConvertValue(c, ftString);
      text = GetStringValue(c);
    }
  }
  return DataTypeName(V.DataType) + ":" + text;
}

std::string Parsed::Rest() const {
  std::string out;
  TToken t;
  if (!Lexer->CurrentToken(t)) return out;
  // The walk moves the lexer's cursor and does not put it back.
  std::int32_t at = Lexer->GetCursor();
  while (Lexer->SetCursor(at++, t)) out += (out.empty() ? "" : " ") + t.Text;
  return out;
}

namespace {

Parsed Parse(const std::string& Text, bool Condition) {
  Parsed p;
  // The expression keeps a plain pointer to the lexer; being on the heap, the lexer stays put when
  // Parsed is moved.
  p.Lexer = std::make_unique<TQorLexer>(Text, nullptr);
  p.Lexer->NextStatement();
  p.Expr = std::make_unique<TETblExpression>(p.Lexer.get());
  if (Condition) p.Expr->ParseCondition();
  else p.Expr->ParseValueExpression();
  return p;
}

// Leftover tokens are not checked here, and exceptions of other types pass through to the test.
std::string ErrorOf(const std::string& Text, bool Condition) {
  try {
    Parse(Text, Condition);
  } catch (const ETblException& e) {
    return std::to_string(e.NativeError) + "|" + e.Message;
  }
  return "";
}

}  // namespace

Parsed ParseCondition(const std::string& Text) { return Parse(Text, true); }
Parsed ParseValue(const std::string& Text) { return Parse(Text, false); }
std::string ConditionError(const std::string& Text) { return ErrorOf(Text, true); }
std::string ValueError(const std::string& Text) { return ErrorOf(Text, false); }

TestDataset::~TestDataset() {
  for (auto& row : Rows)
    for (auto& v : row) ClearValue(v);
}

void TestDataset::GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool) {
  AssignValue(Rows.at(Current).at(std::size_t(FieldNo)), Value);
}

void TestDataset::AddRow(const std::vector<Cell>& Row) {
  Rows.emplace_back();
  for (const Cell& c : Row) Rows.back().push_back(MakeValue(c));
}

TestOperator::TestOperator(std::string Name, std::vector<Column> Columns)
    : Name(std::move(Name)), Columns(std::move(Columns)) {}

TestOperator::TestOperator(std::string Name, std::unique_ptr<TestOperator> Left, std::unique_ptr<TestOperator> Right,
                           bool Outer)
    : Name(std::move(Name)), Left(std::move(Left)), Right(std::move(Right)), Outer(Outer) {
  // The parameters hide the members and are already moved from, so this-> is needed to avoid null
  // pointers. With two left columns, the first right one is field 2.
  for (auto* in : {this->Left.get(), this->Right.get()})
    for (const Column& c : in->Columns) Columns.push_back(c);
}

std::int32_t TestOperator::FindFields(const std::string& FieldName, const std::string& Qualifier, bool,
                                      TaaIntArray* Into, bool) {
  // Counts the matches, so an unqualified name found in both join inputs gives 2; Into may be null
  // when just the count is wanted.
  std::int32_t n = 0;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    if (!SameText(Columns[i].Name, FieldName)) continue;
    if (!Qualifier.empty() && !SameText(Columns[i].Qualifier, Qualifier)) continue;
    ++n;
    if (Into) Into->Append(std::int32_t(i));
  }
  return n;
}

std::string TestOperator::GetFieldName(std::int32_t FieldNo, bool) { return Columns.at(std::size_t(FieldNo)).Name; }
std::uint8_t TestOperator::GetFieldType(std::int32_t FieldNo) { return Columns.at(std::size_t(FieldNo)).Type; }
std::int32_t TestOperator::GetFieldSize(std::int32_t FieldNo) { return Columns.at(std::size_t(FieldNo)).Size; }

// A join too reads its own Data, not its inputs' rows.
void TestOperator::GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool) {
  // Borrowed, as operators hand out record bytes.
  Value = Data.Rows.at(Data.Current).at(std::size_t(FieldNo));
  // The plain copy shares storage with the row, which still clears it.
  Value.Borrowed = 1;
}

void TestOperator::SetCondition(std::unique_ptr<TETblExpression> C) { Condition = std::move(C); }

}  // namespace exprtest
