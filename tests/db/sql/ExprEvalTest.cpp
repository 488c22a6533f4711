// Evaluating expressions: three-valued logic, arithmetic, functions, aggregates,
// declared result types, fields read from datasets and operators, and the tree
// services the relational operators use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "db/common/ETblExcept.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

using exprtest::Cell;
using exprtest::Show;
using exprtest::TestOperator;

namespace {

// One row: i 5, n Integer NULL, f 2.5, s 'abc', e String NULL, b true, w a😀b (wide).
std::unique_ptr<TestOperator> RowOperator() {
  // Each column is given as qualifier, name, type and size. The cells of the row below follow the
  // same order, so a new column needs its cell at the same place.
  auto op = std::make_unique<TestOperator>("t",
                                           std::vector<TestOperator::Column>{{"t", "i", ftInteger, 0},
                                                                             {"t", "n", ftInteger, 0},
                                                                             {"t", "f", ftFloat, 0},
                                                                             {"t", "s", ftString, 20},
                                                                             {"t", "e", ftString, 20},
                                                                             {"t", "b", ftBoolean, 0},
                                                                             {"t", "w", ftWideString, 10}});
  // Cells are given as text, with "NULL" for no value. The wide text is written in two literals
  // because b is a hex digit: directly after \x80 it would be read as part of the escape.
  op->Data.AddRow({{ftInteger, "5"},
                   {ftInteger, "NULL"},
                   {ftFloat, "2.5"},
                   {ftString, "abc"},
                   {ftString, "NULL"},
                   {ftBoolean, "true"},
                   {ftWideString,
                    "a\xF0\x9F\x98\x80"
                    "b"}});
  return op;
}

// Parses the text as a condition or as a value, binds it to the one-row operator and evaluates it
// with no dataset, so that fields come from that operator. The result is turned into text while
// the operator and the expression still exist, because a Borrowed value may point into memory they
// hold.
std::string Eval(const std::string& text, bool condition = false) {
  auto op = RowOperator();
  auto p = condition ? exprtest::ParseCondition(text) : exprtest::ParseValue(text);
  // A parser that stops early can still leave an expression that evaluates: "i + 1" cut after i
  // would give 5. The unread rest must therefore be empty.
  EXPECT_EQ(p.Rest(), "") << text;
  p.Expr->Bind(op.get());
  TETblValue v;
  p.Expr->Evaluate(nullptr, v);
  EXPECT_TRUE(v.Borrowed);
  return Show(v);
}

std::string Cond(const std::string& text) { return Eval(text, true); }

// The native code raised while evaluating.
std::int32_t EvalError(const std::string& text, bool condition = false) {
  try {
    Eval(text, condition);
  } catch (const ETblException& e) {
    return e.NativeError;
  }
  // Zero means that no ETblException was raised. Exceptions of other types are not caught here and
  // reach the test.
  return 0;
}

// The two arrays and the tables of the truth test share one index, so their order can only change
// together. The third text is NULL because the column n is.
const char* const TruthTexts[] = {"1 = 1", "1 = 2", "n = 1"};  // TRUE, FALSE, NULL
const char* const TruthNames[] = {"Boolean:true", "Boolean:false", "Boolean:NULL"};

}  // namespace

TEST(ExprEval, NotAndOrTruthTables) {
  // Indexes: 0 TRUE, 1 FALSE, 2 NULL.
  const int andTable[3][3] = {{0, 1, 2}, {1, 1, 1}, {2, 1, 2}};
  // A deciding operand wins over NULL: FALSE for AND, TRUE for OR. Otherwise a NULL operand makes
  // the result NULL, and NOT leaves NULL as it is.
  const int orTable[3][3] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}};
  const int notTable[3] = {1, 0, 2};
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(Cond(std::string("NOT (") + TruthTexts[a] + ")"), TruthNames[notTable[a]]) << a;
    for (int b = 0; b < 3; ++b) {
      const std::string l = TruthTexts[a], r = TruthTexts[b];
      // Once a fault: NULL AND FALSE was NULL.
      EXPECT_EQ(Cond(l + " AND " + r), TruthNames[andTable[a][b]]) << l << " AND " << r;
      EXPECT_EQ(Cond(l + " OR " + r), TruthNames[orTable[a][b]]) << l << " OR " << r;
      // A third operand that is TRUE must change nothing, so this checks that NULL and FALSE
      // survive a longer chain.
      EXPECT_EQ(Cond(l + " AND " + r + " AND 1 = 1"), TruthNames[andTable[a][b]]);
    }
  }
}

TEST(ExprEval, PredicatesOverNull) {
  struct Case {
    const char* text;
    const char* result;
  };
  // IN is TRUE on a match even beside a NULL; without a match a NULL in the list makes it NULL. So
  // 5 IN (1, NULL, 5) is TRUE and 5 IN (1, NULL, 2) is NULL. BETWEEN joins two comparisons with
  // AND: for 6 AND NULL the lower bound already fails, which gives FALSE, while 1 AND NULL stays
  // open. LIKE respects case and turns a number or Boolean on its left into text first.
  const Case cases[] = {
      {"i IN (1, NULL, 5)", "Boolean:true"},
      {"i IN (1, NULL, 2)", "Boolean:NULL"},
      {"i IN (1, 2)", "Boolean:false"},
      {"n IN (1, 2)", "Boolean:NULL"},
      {"n NOT IN (1, 2)", "Boolean:NULL"},
      {"i NOT IN (1, 2)", "Boolean:true"},
      {"i NOT IN (5, NULL)", "Boolean:false"},
      {"i NOT IN (1, NULL)", "Boolean:NULL"},
      {"i BETWEEN 1 AND 5", "Boolean:true"},
      {"i BETWEEN 6 AND NULL", "Boolean:false"},
      {"i BETWEEN 1 AND NULL", "Boolean:NULL"},
      {"i BETWEEN NULL AND 4", "Boolean:false"},
      {"n BETWEEN 1 AND 2", "Boolean:NULL"},
      {"i NOT BETWEEN 1 AND 4", "Boolean:true"},
      {"i NOT BETWEEN 1 AND NULL", "Boolean:NULL"},
      {"s LIKE 'a%'", "Boolean:true"},
      {"s LIKE 'A%'", "Boolean:false"},
      {"LOWER('ABC') LIKE 'a_c'", "Boolean:true"},
      {"s NOT LIKE '%b%'", "Boolean:false"},
      {"i LIKE '5%'", "Boolean:true"},
      {"b LIKE 't%'", "Boolean:true"},
      {"n IS NULL", "Boolean:true"},
      {"i IS NULL", "Boolean:false"},
      {"n IS NOT NULL", "Boolean:false"},
      {"n = 1 IS UNKNOWN", "Boolean:true"},
      {"n = 1 IS NOT UNKNOWN", "Boolean:false"},
      {"i = 5 IS FALSE", "Boolean:false"},
      {"n = 1 IS NOT TRUE", "Boolean:NULL"},
      {"i = NULL", "Boolean:NULL"},
      {"NULL = NULL", "Boolean:NULL"},
      {"NOT (i = 2)", "Boolean:true"},
      {"TRUE", "Boolean:true"},
      {"FALSE OR i > 4", "Boolean:true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cond(c.text), c.result) << c.text;
  // A literal NULL as the text and a number as the pattern are refused with the same code,
  // although the Integer field i is accepted as the text above.
  EXPECT_EQ(EvalError("NULL LIKE 'a'", true), 2114);
  EXPECT_EQ(EvalError("i LIKE 5", true), 2114);
}

TEST(ExprEval, BetweenComparesEachBoundWithItsOwnCopy) {
  // Once a fault: x was converted to text at the first bound and then compared with 10
  // as text ("5" > "10").
  EXPECT_EQ(Cond("5 BETWEEN '1' AND 10"), "Boolean:true");
  // The field takes the same path as the constant: 5 is compared with '1' as text and with 10 as a
  // number. The NOT form only reverses the outcome.
  EXPECT_EQ(Cond("i BETWEEN '1' AND 10"), "Boolean:true");
  EXPECT_EQ(Cond("i NOT BETWEEN '1' AND 10"), "Boolean:false");
}

TEST(ExprEval, Arithmetic) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Integer operands of +, - and * give an Integer that wraps at 32 bits, so 2147483647 + 1 is
  // -2147483648. Division gives a Float even when it comes out even, as 5 / 5 does. A NULL operand
  // makes every result NULL; sums and differences keep their type, while products and quotients
  // give a NULL without one. The cast to INTEGER rounds, and 2.5 goes to the even neighbour 2.
  const Case cases[] = {
      {"i + 1", "Integer:6"},
      {"i - 7", "Integer:-2"},
      {"-i * 2", "Integer:-10"},
      {"i * f", "Float:12.5"},
      {"7 / 2", "Float:3.5"},
      {"i / 5", "Float:1"},
      {"2147483647 + 1", "Integer:-2147483648"},
      // Once a fault: a + NULL was a while NULL + a was NULL.
      {"i + n", "Integer:NULL"},
      {"n + i", "Integer:NULL"},
      {"i - n", "Integer:NULL"},
      {"i + n + 1", "Integer:NULL"},
      {"f + n", "Float:NULL"},
      {"i * n", "NULL"},
      {"n / 2", "NULL"},
      {"CAST(3.7 AS INTEGER)", "Integer:4"},
      {"CAST(2.5 AS INTEGER)", "Integer:2"},
      {"CAST(i AS STRING)", "String:5"},
      {"CAST(NULL AS DATE)", "Date:NULL"},
      {"CAST('12' AS FLOAT) * 2", "Float:24"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
  EXPECT_EQ(EvalError("CAST('x' AS INTEGER)"), 2093);
  EXPECT_EQ(EvalError("-b"), 2089);
  // Division by zero raises the platform's own exception and not a native code, so EvalError is
  // not used for it.
  EXPECT_THROW(Eval("i / 0"), EZeroDivide);
}

TEST(ExprEval, ConcatenationJoinsTextAndSumsAdd) {
  struct Case {
    const char* text;
    const char* result;
  };
  // "||" turns its operands into text and skips a NULL, giving NULL only when both are NULL; a
  // wide operand makes the whole join wide. "+" depends on its operands and works from the left:
  // 'x' + 1 is the text x1, and adding 2 gives x12. In 1 + 2 || 'x' the numbers are added before
  // the join, which gives 3x.
  const Case cases[] = {
      // Once a fault: 1 || 2 was 3, and a NULL first operand made the join NULL.
      {"1 || 2", "String:12"},
      {"'a' || e", "String:a"},
      {"e || 'a'", "String:a"},
      {"e || e", "String:NULL"},
      {"'a' || 1.5 || s", "String:a1.5abc"},
      {"s || w",
       "WideString:abca\xF0\x9F\x98\x80"
       "b"},
      // "+" still joins texts and adds numbers; a NULL makes it NULL.
      {"'a' + 'b'", "String:ab"},
      {"i + 'b'", "String:5b"},
      {"'x' + 1 + 2", "String:x12"},
      {"1 + 2 || 'x'", "String:3x"},
      {"'a' + e", "String:NULL"},
      {"e + 'a'", "String:NULL"},
      {"LENGTH(s + e)", "Integer:0"},
      {"s + s", "String:abcabc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST(ExprEval, StringFunctions) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Lengths and positions count characters, not bytes: the euro sign in the POS case is the fourth
  // character but starts at the sixth byte counted from one less, and the emoji in w counts as
  // one. A text function whose result is empty gives NULL, as TRIM of blanks and SUBSTRING past
  // the end show. A start of 0 acts like 1. UPPER and LOWER return String even for wide text,
  // while SUBSTRING keeps it wide.
  const Case cases[] = {
      {"UPPER('abc')", "String:ABC"},
      {"TRIM('  a  ')", "String:a"},
      {"LTRIM('  a  ')", "String:a  "},
      {"RTRIM('  a  ')", "String:  a"},
      {"UPPER(e)", "String:NULL"},
      {"TRIM('   ')", "String:NULL"},
      {"UPPER(5)", "String:5"},
      {"LOWER(w)",
       "String:a\xF0\x9F\x98\x80"
       "b"},
      {"UPPER('\xC3\xA9\xCE\xBB\xD0\xB6')", "String:\xC3\x89\xCE\x9B\xD0\x96"},  // éλж
      {"LOWER('\xC3\x89\xCE\x9B\xD0\x96')", "String:\xC3\xA9\xCE\xBB\xD0\xB6"},
      {"LENGTH('')", "Integer:0"},
      {"LENGTH(e)", "Integer:0"},
      {"LENGTH(s)", "Integer:3"},
      {"LENGTH('gr\xC3\xB6\xC3\x9F"
       "e')",
       "Integer:5"},
      {"LENGTH(w)", "Integer:3"},
      {"POSITION('b' IN 'abc')", "Integer:2"},
      {"POS('', 'abc')", "Integer:0"},
      {"POS('x', s)", "Integer:0"},
      {"POS('\xE2\x82\xAC', 'a\xC3\xB1"
       "b\xE2\x82\xAC"
       "c')",
       "Integer:4"},
      {"POS('b', w)", "Integer:3"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "String:bcd"},
      {"SUBSTRING('abcdef', 3)", "String:cdef"},
      {"SUBSTRING('abc', 0, 2)", "String:ab"},
      {"SUBSTRING('abc', 4)", "String:NULL"},
      {"SUBSTRING('abc', 2, 0)", "String:NULL"},
      {"SUBSTRING(e, 1)", "String:NULL"},
      {"SUBSTRING('a\xC3\xB1"
       "b\xE2\x82\xAC"
       "c', 2, 3)",
       "String:\xC3\xB1"
       "b\xE2\x82\xAC"},
      {"SUBSTRING(w, 2, 1)", "WideString:\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
  // POS reports a wrong first argument with 2122 when searching a String and with 2123 when
  // searching wide text; a wrong second argument gives 2124.
  EXPECT_EQ(EvalError("LENGTH(5)"), 2121);
  EXPECT_EQ(EvalError("POS(1, 'abc')"), 2122);
  EXPECT_EQ(EvalError("POS(1, w)"), 2123);
  EXPECT_EQ(EvalError("POS('a', i)"), 2124);
  // 2.0 is a Float, and the start must be an Integer even when the value is whole.
  EXPECT_EQ(EvalError("SUBSTRING('abc', 2.0, 1)"), 2107);
  EXPECT_EQ(EvalError("SUBSTRING(i, 1)"), 2125);
}

TEST(ExprEval, DeclaredTypesAgreeWithValues) {
  // Once a fault: UPPER(5) declared Integer, 1 || 2 the fold of its operands.
  struct Case {
    const char* text;
    std::uint8_t type;
    std::int32_t size;
  };
  // The size is the room the longest text may need. An Integer takes 11 characters, as in
  // -2147483648, so 1 || 2 declares 22, 'ab' || i declares 13 and s + i declares 20 + 11 = 31.
  // TOSTRING takes the width of its mask, here 17. Types other than text declare 0.
  const Case cases[] = {
      {"UPPER(5)", ftString, 11},
      {"LOWER(s)", ftString, 20},
      {"TRIM(f)", ftString, 26},
      {"UPPER(w)", ftString, 10},
      {"1 || 2", ftString, 22},
      {"'ab' || i", ftString, 13},
      {"s || w", ftWideString, 30},
      {"SUBSTRING(w, 1)", ftWideString, 10},
      {"SUBSTRING(s, 1)", ftString, 20},
      {"LENGTH(s)", ftInteger, 0},
      {"POS('a', s)", ftInteger, 0},
      {"'a' + 'bc'", ftString, 3},
      {"i + f", ftFloat, 0},
      {"i / 2", ftFloat, 0},
      {"s + i", ftString, 31},
      {"TOSTRING(NOW, 'DD MONTH YYYY')", ftString, 17},
      {"TODATE('2004', 'YYYY')", ftDateTime, 0},
      {"CURRENT_DATE", ftDate, 0},
      {"CURRENT_TIME", ftTime, 0},
      {"CAST(i AS LARGEINT)", ftLargeint, 0},
  };
  auto op = RowOperator();
  for (const Case& c : cases) {
    auto p = exprtest::ParseValue(c.text);
    // Types and sizes of columns are known only through the operator, so binding comes before
    // asking for them.
    p.Expr->Bind(op.get());
    EXPECT_EQ(int(p.Expr->GetResultType()), int(c.type)) << c.text;
    EXPECT_EQ(p.Expr->GetResultSize(), c.size) << c.text;
    TETblValue v;
    p.Expr->Evaluate(nullptr, v);
    // The value is held against the same type as the declaration, so the two cannot drift apart.
    // The casts to int make a failure print numbers instead of characters.
    EXPECT_EQ(int(v.DataType), int(c.type)) << c.text;
  }
}

TEST(ExprEval, DateFunctions) {
  const double before = Now();
  auto p = exprtest::ParseValue("NOW");
  TETblValue v;
  for (const char* name : {"NOW", "SYSDATE", "CURRENT_TIMESTAMP"}) {
    auto q = exprtest::ParseValue(name);
    // These functions read no field, so they can be evaluated without Bind.
    q.Expr->Evaluate(nullptr, v);
    ASSERT_EQ(v.DataType, ftDateTime);
    // A day counts as 1, so the tolerance is one hour. It leaves room for a slow run and still
    // tells a date without its time from the present moment at most hours.
    EXPECT_NEAR(GetDateTimeValue(v), before, 1.0 / 24);
  }
  // Once a fault: NOW - 7 left "- 7" behind; now it is seven days earlier.
  auto week = exprtest::ParseValue("NOW - 7");
  week.Expr->Evaluate(nullptr, v);
  EXPECT_NEAR(GetDateTimeValue(v), before - 7, 1.0 / 24);

  // Two different masks are used, so text handed through unchanged would fail.
  EXPECT_EQ(Eval("TOSTRING(TODATE('2004-03-05 17:08:09', 'YYYY-MM-DD HH24:NN:SS'), 'DD.MM.YYYY HH24:NN:SS')"),
            "String:05.03.2004 17:08:09");
  // A NULL argument gives a NULL without a type here, whereas TODATE below keeps DateTime.
  EXPECT_EQ(Eval("TOSTRING(NULL, 'YYYY')"), "NULL");
  EXPECT_EQ(Eval("TOSTRING(e, 'YYYY')"), "NULL");
  // A row without a text has no date: NULL, not a failure of the whole query.
  EXPECT_EQ(Eval("TODATE(e, 'YYYY-MM-DD')"), "DateTime:NULL");
  EXPECT_EQ(EvalError("TOSTRING(5, 'YYYY')"), 2140);
  // The error comes from reading the text by the mask and reaches the caller as EConvertError.
  EXPECT_THROW(Eval("TODATE('x', 'YYYY')"), EConvertError);
}

namespace {

// The aggregate's result over a column of Integer cells (one group).
std::string Aggregate(const std::string& text, const std::vector<std::string>& cells, std::uint8_t type = ftInteger) {
  // The chosen type applies to the single column x and to its cells, and "NULL" makes an empty
  // cell.
  TestOperator op("t", {{"t", "x", type, 10}});
  for (const std::string& c : cells) op.Data.AddRow({{type, c}});
  auto p = exprtest::ParseValue(text);
  p.Expr->Bind(&op);
  // The order matters: Bind gives access to the column, ResetAggregates starts the group,
  // Accumulate takes in one row at a time, and Evaluate reads the total.
  p.Expr->ResetAggregates();
  // Accumulate reads the row that Current points at. After the loop Current is past the last row,
  // so Evaluate has to answer from what was gathered.
  for (op.Data.Current = 0; op.Data.Current < op.Data.Rows.size(); ++op.Data.Current) p.Expr->Accumulate();
  TETblValue v;
  p.Expr->Evaluate(nullptr, v);
  return Show(v);
}

}  // namespace

TEST(ExprEval, Aggregates) {
  struct Case {
    const char* text;
    std::vector<std::string> cells;
    const char* result;
  };
  // Over no rows COUNT gives 0 and the others NULL. MIN then has no type, while a group holding
  // only NULL cells gives MAX an Integer NULL. COUNT(*) counts rows; the other forms skip NULL, so
  // AVG of 1, 2 and NULL is 3 / 2 = 1.5. DISTINCT compares the value of the argument, which may be
  // an expression: 1, 1, 2, NULL, 2 counts as 2.
  const std::vector<Case> cases = {
      {"SUM(x)", {}, "LargeInt:NULL"},
      {"COUNT(x)", {}, "Integer:0"},
      {"COUNT(*)", {}, "Integer:0"},
      {"AVG(x)", {}, "Float:NULL"},
      {"MIN(x)", {}, "NULL"},
      {"SUM(x)", {"NULL", "NULL"}, "LargeInt:NULL"},
      {"COUNT(x)", {"NULL", "NULL"}, "Integer:0"},
      {"COUNT(*)", {"NULL", "NULL"}, "Integer:2"},
      {"MAX(x)", {"NULL", "NULL"}, "Integer:NULL"},
      {"AVG(x)", {"1", "2", "NULL"}, "Float:1.5"},
      {"MIN(x)", {"NULL", "3", "1", "2"}, "Integer:1"},
      {"MAX(x)", {"3", "NULL", "7", "2"}, "Integer:7"},
      {"SUM(x) + 1", {"1", "2"}, "LargeInt:4"},
      // Once a fault: integer SUM wrapped at 32 bits and kept the argument's type.
      {"SUM(x)", {"2147483647", "1"}, "LargeInt:2147483648"},
      {"AVG(x)", {"2147483647", "2147483647"}, "Float:2147483647"},
      // Once a fault: DISTINCT counted and summed duplicates.
      {"COUNT(DISTINCT x)", {"1", "1", "2", "NULL", "2"}, "Integer:2"},
      {"COUNT(x)", {"1", "1", "NULL"}, "Integer:2"},
      {"SUM(DISTINCT x)", {"1", "1", "2"}, "LargeInt:3"},
      {"AVG(DISTINCT x)", {"1", "1", "2"}, "Float:1.5"},
      {"COUNT(DISTINCT x + 0)", {"1", "1"}, "Integer:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Aggregate(c.text, c.cells), c.result) << c.text;
  EXPECT_EQ(Aggregate("SUM(x)", {"1.5", "2"}, ftFloat), "Float:3.5");
  EXPECT_EQ(Aggregate("MIN(x)", {"b", "a", "NULL"}, ftString), "String:a");
  // DISTINCT respects case: b, a and A are three values.
  EXPECT_EQ(Aggregate("COUNT(DISTINCT x)", {"b", "a", "b", "A"}, ftString), "Integer:3");
  EXPECT_THROW(Aggregate("SUM(x)", {"NULL"}, ftString), ETblException);  // 2109 before NULL
  EXPECT_THROW(Aggregate("AVG(x)", {"a"}, ftString), ETblException);

  // Groups start afresh.
  TestOperator op("t", {{"t", "x", ftInteger, 0}});
  op.Data.AddRow({{ftInteger, "4"}});
  auto p = exprtest::ParseValue("COUNT(DISTINCT x)");
  p.Expr->Bind(&op);
  EXPECT_TRUE(p.Expr->ContainsAggregate());
  TETblValue v;
  // The same 4 must be counted in both groups. If ResetAggregates kept the values DISTINCT has
  // already seen, the second group would skip it.
  for (int group = 0; group < 2; ++group) {
    p.Expr->ResetAggregates();
    p.Expr->Accumulate();
    p.Expr->Evaluate(nullptr, v);
    EXPECT_EQ(Show(v), "Integer:1");
  }
}

TEST(ExprEval, FieldsReadFromTheDatasetOrTheBoundOperator) {
  auto op = RowOperator();
  // Holds only i and n, the two columns the condition reads: first 7 and 1, then NULL and 2.
  exprtest::TestDataset filtered;
  filtered.AddRow({{ftInteger, "7"}, {ftInteger, "1"}});
  filtered.AddRow({{ftInteger, "NULL"}, {ftInteger, "2"}});
  auto p = exprtest::ParseCondition("i > n + 4");
  p.Expr->Bind(op.get());
  TETblValue v;
  p.Expr->Evaluate(nullptr, v);  // the operator's row: 5 > NULL
  EXPECT_EQ(Show(v), "Boolean:NULL");
  // A dataset passed to Evaluate takes the place of the bound operator for that call, so one bound
  // expression can serve both sources.
  p.Expr->Evaluate(filtered.AsDataset(), v);  // the record being filtered: 7 > 5
  EXPECT_EQ(Show(v), "Boolean:true");
  // Moving to the next record needs no new Bind; the fields are read again at each evaluation.
  filtered.Current = 1;
  p.Expr->Evaluate(filtered.AsDataset(), v);
  EXPECT_EQ(Show(v), "Boolean:NULL");

  auto missing = exprtest::ParseCondition("Title = 'x'");
  try {
    missing.Expr->Bind(op.get());
    FAIL();
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError, 2108);
    // The message joins qualifier and name with a dot, so a field written without a qualifier
    // appears with the dot in front.
    EXPECT_NE(e.Message.find("'.Title'"), std::string::npos) << e.Message;
  }
  // The qualifier has to match as well: the operator has a field i, but none under u.
  EXPECT_EQ(EvalError("u.i = 1", true), 2108);
  auto unbound = exprtest::ParseCondition("i = 1");
  // With neither an operator nor a dataset a field has no source, and this raises an error instead
  // of giving NULL.
  EXPECT_THROW(unbound.Expr->Evaluate(nullptr, v), ETblException);

  // An expression without a tree can be asked whether it is empty, but evaluating it raises 1070.
  TETblExpression empty(nullptr);
  EXPECT_TRUE(empty.IsEmpty());
  try {
    empty.Evaluate(nullptr, v);
    FAIL();
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError, 1070);
  }
  auto field = exprtest::ParseValue("t.i");
  std::string table, name;
  EXPECT_TRUE(field.Expr->IsFieldReference());
  // Fills both names for a plain field. Other expressions raise 1062, as the constant below does,
  // so IsFieldReference should be asked first.
  field.Expr->GetFieldReference(table, name);
  EXPECT_EQ(table + "." + name, "t.i");
  EXPECT_FALSE(field.Expr->IsConstant());
  auto constant = exprtest::ParseValue("1 + 2 * 3");
  EXPECT_TRUE(constant.Expr->IsConstant());
  try {
    constant.Expr->GetFieldReference(table, name);
    FAIL();
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError, 1062);
  }
}

namespace {

// Builds an operator whose columns are all Integer and carry the operator's name as qualifier, so
// a.id and b.id stay distinct under a join.
std::unique_ptr<TestOperator> Table(const std::string& name, std::vector<std::string> columns) {
  std::vector<TestOperator::Column> cols;
  for (const std::string& c : columns) cols.push_back({name, c, ftInteger, 0});
  return std::make_unique<TestOperator>(name, cols);
}

// A dash marks an operator that received no condition, which keeps that case apart from an empty
// text.
std::string ConditionOf(TestOperator* op) {
  return op->Condition ? op->Condition->GetConditionText(op) : std::string("-");
}

}  // namespace

TEST(ExprServices, DistributeConditionsToTheLowestOperator) {
  auto join = std::make_unique<TestOperator>("j", Table("a", {"id", "x"}), Table("b", {"id", "y"}), false);
  // Each part of the AND goes to the lowest operator that knows all its fields. a.x = 1 goes left;
  // y < 3 goes right, because only b has y. The parts that need both tables stay at the join, and
  // the OR moves as one piece although each half names one table. No table has c.
  auto p = exprtest::ParseCondition("a.x = 1 AND b.y > a.x AND y < 3 AND a.id = b.id AND c = 4 AND (x = 2 OR y = 2)");
  p.Expr->DistributeConditions(join.get());
  EXPECT_EQ(ConditionOf(join->Left.get()), "x = 1");
  EXPECT_EQ(ConditionOf(join->Right.get()), "y < 3");
  // The text leaves out qualifiers and parentheses: "id = id" is a.id = b.id, and the closing OR
  // is a single part of the AND.
  EXPECT_EQ(ConditionOf(join.get()), "y > x AND id = id AND x = 2 OR y = 2");
  // What no operator can take stays, and cannot be named against the top operator.
  ASSERT_FALSE(p.Expr->IsEmpty());
  try {
    p.Expr->GetConditionText(join.get());
    FAIL();
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError, 1052);
    EXPECT_NE(e.Message.find("'c'"), std::string::npos);
  }

  // Nothing goes below an outer join.
  auto outer = std::make_unique<TestOperator>("j", Table("a", {"id", "x"}), Table("b", {"id", "y"}), true);
  // Filtering below an outer join could change its result: a row removed too early from the
  // optional side leaves its partner unmatched, and that partner comes out filled with NULL
  // instead of being dropped.
  auto q = exprtest::ParseCondition("a.x = 1 AND b.y = 2");
  q.Expr->DistributeConditions(outer.get());
  EXPECT_EQ(ConditionOf(outer->Left.get()), "-");
  EXPECT_EQ(ConditionOf(outer->Right.get()), "-");
  EXPECT_EQ(ConditionOf(outer.get()), "x = 1 AND y = 2");
  // Parts that were handed over leave the source expression, so an empty one means that every part
  // found its operator.
  EXPECT_TRUE(q.Expr->IsEmpty());

  // A single condition moves whole.
  auto single = Table("a", {"x"});
  // There is no AND at the top here, so the root itself is handed over.
  auto r = exprtest::ParseCondition("NOT x IS NULL");
  r.Expr->DistributeConditions(single.get());
  EXPECT_TRUE(r.Expr->IsEmpty());
  EXPECT_EQ(ConditionOf(single.get()), " NOT x IS NULL ");
}

TEST(ExprServices, ExtractJoinFieldsInWrittenOrder) {
  auto a = Table("a", {"id", "k", "x"});
  auto b = Table("b", {"id", "k", "y"});
  // Only equalities with one field from each side are join pairs, which makes three. a.x = 1
  // compares with a constant and a.x = a.k stays within one table.
  auto p = exprtest::ParseCondition("b.id = a.id AND a.x = 1 AND a.k = b.k AND y = x AND a.x = a.k");
  TETblFields left, right;
  EXPECT_EQ(p.Expr->ExtractJoinFields(a.get(), b.get(), left, right), 3);
  std::string pairs;
  for (int i = 0; i < left.Count; ++i)
    pairs += left.Items[i].Qualifier + "." + left.Items[i].FieldName + "=" + right.Items[i].Qualifier + "." +
        right.Items[i].FieldName + " ";
  // Once a fault: the first operand of b.id = a.id went to the left list whatever its side.
  EXPECT_EQ(pairs, "a.id=b.id a.k=b.k .x=.y ");
  EXPECT_EQ(p.Expr->DumpTree().substr(0, 28), "(AND) TETblExprNodeBoolean\r\n");
  // The extracted pairs are gone from the tree; a.x = 1 and a.x = a.k remain under the AND.
  EXPECT_EQ(p.Expr->Root->Children.size(), 2u);

  auto whole = exprtest::ParseCondition("a.id = b.id");
  EXPECT_EQ(whole.Expr->ExtractJoinFields(a.get(), b.get(), left, right), 1);
  // The equality was the root itself, so extracting it leaves no tree.
  EXPECT_TRUE(whole.Expr->IsEmpty());

  struct Case {
    const char* text;
    std::int32_t code;
  };
  // An unqualified id or k exists in both tables and cannot be assigned to one. The code tells
  // which operand is ambiguous, 1054 for the first and 1055 for the second, whichever table the
  // other operand belongs to.
  for (const Case& c : {Case{"id = b.k", 1054}, Case{"a.k = k", 1055}, Case{"b.k = id AND a.x = 1", 1055}}) {
    auto e = exprtest::ParseCondition(c.text);
    try {
      e.Expr->ExtractJoinFields(a.get(), b.get(), left, right);
      ADD_FAILURE() << c.text;
    } catch (const ETblException& ex) {
      EXPECT_EQ(ex.NativeError, c.code) << c.text;
    }
  }
}

TEST(ExprServices, ConditionTextAndSelectAliases) {
  auto t = std::make_unique<TestOperator>(
      "t", std::vector<TestOperator::Column>{{"t", "My Field", ftString, 10}, {"t", "x", ftInteger, 0}});
  auto p = exprtest::ParseCondition("[My Field] LIKE 'it''s%' OR x IS NOT NULL AND x IN (1, 2) OR x = 1.5");
  // A name with a space keeps its brackets, and the quote inside the literal is doubled again.
  // Spacing is compared exactly.
  EXPECT_EQ(p.Expr->GetConditionText(t.get()), "[My Field] LIKE 'it''s%' OR x IS NOT NULL  AND  x 1 2 OR x = 1.5");

  TETblSelectListItem items[2];
  // The first item names a plain field under an alias; the second is an expression and has no
  // field name.
  items[0].Qualifier = "t";
  items[0].FieldName = "x";
  items[0].Alias = "Alias1";
  items[1].IsExpression = true;
  items[1].Alias = "y";
  auto q = exprtest::ParseCondition("ALIAS1 = 1 AND y = 2");
  q.Expr->ApplySelectAliases(items, 1);
  // ALIAS1 matches Alias1 in spite of the case and becomes the field t.x, while y, the alias of
  // the expression, stays as written. The dump indents each level by two spaces and ends its lines
  // with CR LF.
  EXPECT_EQ(q.Expr->DumpTree(),
            "(AND) TETblExprNodeBoolean\r\n  (=) TETblExprNodeComparison\r\n    (t.x)  [field]\r\n"
            "    (1)  Integer  <const>\r\n  (=) TETblExprNodeComparison\r\n    (y)  [field]\r\n"
            "    (2)  Integer  <const>\r\n");
}
