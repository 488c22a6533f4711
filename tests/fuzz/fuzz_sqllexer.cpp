// SQL scripts, date masks and texts read by masks come from users and files: the
// lexer, the mask reader and the text conversions of typed values may only fail with
// the engine's error, the platform's conversion error or the parameter error. The
// text is also parsed as a condition and as a value, then bound to a small operator,
// evaluated, dumped and rendered: again only clean errors (and the arithmetic errors
// of evaluation), and nothing leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/sql/ETblDateFormater.h"
#include "db/sql/ETblLexer.h"
#include "db/common/ETblEngine_Arrays.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "platform/rtl/DB.h"
#include "tests/fuzz/SqlRefusals.h"

namespace {

const TParams& FuzzParams() {
  static TParams* params = [] {
    auto* p = new TParams;
    p->CreateParam(ftString, "a", ptInput)->SetAsString("text");
    p->CreateParam(ftFloat, "f", ptInput)->SetAsFloat(2.5);
    p->CreateParam(ftInteger, "n", ptInput)->SetAsInteger(-3);
    p->CreateParam(ftWideString, "w", ptInput)->SetAsWideString(u"\u00e9");
    p->CreateParam(ftBlob, "b", ptInput)->SetAsBlob("xyz");
    p->CreateParam(ftDate, "d", ptInput)->SetAsDate(38051);
    p->CreateParam(ftBoolean, "t", ptInput)->SetAsBoolean(true);
    return p;
  }();
  return *params;
}

template <class F>
void Expected(F&& f) {
  try {
    f();
  } catch (const ETblException&) {
  } catch (const EConvertError&) {
  } catch (const EDatabaseError&) {
  }
}

// Expressions are evaluated without a dataset here: fields read the operator below.
}  // namespace

namespace {

// One row of four fields: x 5, y a Float NULL, s 'ab', d a Date.
class FuzzOperator : public TQorAOInterface {
public:
  FuzzOperator() {
    SetIntegerValue(row_[0], 5);
    SetNullValue(row_[1], ftFloat);
    SetStringValue(row_[2], "ab");
    SetDateValue(row_[3], 38051);
  }
  ~FuzzOperator() override {
    for (TETblValue& v : row_) ClearValue(v);
  }
  std::int32_t FindFields(const std::string& FieldName, const std::string& Qualifier, bool, TaaIntArray* Into,
                          bool) override {
    if (!Qualifier.empty() && !SameText(Qualifier, "t")) return 0;
    for (std::int32_t i = 0; i < 4; ++i)
      if (SameText(FieldName, names_[i])) {
        if (Into) Into->Append(i);
        return 1;
      }
    return 0;
  }
  // A field number outside the row raises, as an operator does.
  std::string GetFieldName(std::int32_t FieldNo, bool) override { return names_[Checked(FieldNo, 11)]; }
  std::uint8_t GetFieldType(std::int32_t FieldNo) override { return row_[Checked(FieldNo, 45)].DataType; }
  std::int32_t GetFieldSize(std::int32_t FieldNo) override { return Checked(FieldNo, 42) == 2 ? 10 : 0; }
  void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool) override {
    Value = row_[Checked(FieldNo, 41)];
    Value.Borrowed = 1;
  }
  void SetCondition(std::unique_ptr<TETblExpression>) override {}
  TQorAOInterface* GetLeftInput() override { return nullptr; }
  TQorAOInterface* GetRightInput() override { return nullptr; }
  bool IsOuterJoin() const override { return false; }

private:
  static std::int32_t Checked(std::int32_t FieldNo, std::int32_t Code) {
    if (FieldNo < 0 || FieldNo > 3) throw ETblException(Code);
    return FieldNo;
  }
  const char* names_[4] = {"x", "y", "s", "d"};
  TETblValue row_[4];
};

// The failures evaluation may end in: the engine's errors, conversions, arithmetic,
// a table LASTAUTOINC cannot open, and LASTAUTOINC bound to the operator below, which
// is no table and so names no database. Anything else aborts.
template <class F>
void Clean(F&& f) {
  try {
    f();
  } catch (const ETblException&) {
  } catch (const EConvertError&) {
  } catch (const EMathError&) {
  } catch (const EDatabaseError&) {
  } catch (const Exception& ex) {
    if (ex.Message.rfind("LASTAUTOINC", 0) != 0 && ex.Message.rfind("Internal Error: GetDbInfo", 0) != 0) std::abort();
  }
}

// Parses Text as a condition or a value and uses the tree every way a query would.
void ParseAndEvaluate(const std::string& Text, bool Condition) {
  TQorLexer lexer(Text, nullptr);
  if (!lexer.NextStatement()) return;
  TETblExpression e(&lexer);
  try {
    if (Condition) e.ParseCondition();
    else e.ParseValueExpression();
  } catch (const std::exception& ex) {
    // Only the engine's documented refusals (its errors, a literal out of range, the
    // parser's bounds).
    if (!fuzzsql::IsDocumentedRefusal(ex)) std::abort();
    return;
  }
  FuzzOperator op;
  TETblValue v;
  e.DumpTree();
  e.IsConstant();
  e.ContainsAggregate();
  Clean([&] { e.Bind(&op); });
  Clean([&] {
    e.GetResultType();
    e.GetResultSize();
  });
  Clean([&] { e.Evaluate(nullptr, v); });
  Clean([&] {
    e.ResetAggregates();
    e.Accumulate();
    e.Accumulate();
    e.Evaluate(nullptr, v);
  });
  Clean([&] { e.GetConditionText(&op); });
  Clean([&] { e.DistributeConditions(&op); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Expected([&] {
    TQorLexer lexer(text, (mode & 1) ? &FuzzParams() : nullptr);
    TToken t;
    while (lexer.NextStatement())
      while (lexer.NextToken(t)) {
      }
  });

  Expected([&] { ParseAndEvaluate(text, true); });
  Expected([&] { ParseAndEvaluate(text, false); });

  // Mask, a line break, the text to read by it.
  const std::size_t nl = text.find('\n');
  const std::string mask = text.substr(0, nl);
  const std::string input = nl == std::string::npos ? text : text.substr(nl + 1);
  TDateFormater formater(mask);
  Expected([&] { formater.ParseDateText(input); });
  Expected([&] { formater.FormatDateValue(double(mode) * 997.25 - 20000.0); });
  formater.GetFormattedWidth();

  // Text converted to every type, then compared and added to itself.
  const std::uint8_t target = std::uint8_t(mode % 26);
  TETblValue v, w;
  TETblValueGuard gv(v), gw(w);
  SetStringValue(v, input);
  AssignValue(v, w);
  Expected([&] { ConvertValue(v, target); });
  Expected([&] { CompareValues(v, w, mode & 2, mode & 4); });
  Expected([&] { AddValues(v, w, mode & 8); });
  return 0;
}
