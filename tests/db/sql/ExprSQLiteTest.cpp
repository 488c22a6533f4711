// Generated expressions evaluated by our engine and by SQLite (Python's sqlite3, with
// case-sensitive LIKE) over constants and over the fields of a small table. Where
// our dialect is documented to differ, SQLite's side is written to ask the same
// question: empty text is NULL (a text result of '' counts as NULL), "||" and LIKE
// take a NULL as empty text, LENGTH of NULL text is 0, "/" divides as Float and
// POSITION of empty text is 0. Each of those differences has its own test below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "db/common/ETblExcept.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

using exprtest::TestOperator;

namespace {

struct Pair {
  std::string Ours, Lite;
};

// The table both engines read: i and j Integer, f Float, s and u text.
const char* const TableRows[][5] = {
    {"3", "7", "2.5", "abc", "b"},   {"-2", "NULL", "0.5", "xyz", "NULL"}, {"NULL", "4", "NULL", "NULL", "abcabc"},
    {"0", "0", "-1.25", "ab", "ba"}, {"9", "-5", "10", "q", "q"},          {"1", "1", "NULL", "bca", "c"},
};

class Generator {
public:
  Generator(std::uint32_t Seed, bool Fields) : rng_(Seed), fields_(Fields) {}

  Pair Number(int depth, bool integersOnly = false) {
    if (depth == 0 || Chance(30)) return NumberLeaf(integersOnly);
    switch (Pick(integersOnly ? 4 : 7)) {
      case 0:
      case 1: {
        static const char* const ops[] = {"+", "-", "*"};
        const std::string op = ops[Pick(3)];
        Pair a = Number(depth - 1, integersOnly), b = Number(depth - 1, integersOnly);
        return {"(" + a.Ours + " " + op + " " + b.Ours + ")", "(" + a.Lite + " " + op + " " + b.Lite + ")"};
      }
      case 2: {
        Pair a = Number(depth - 1, integersOnly);
        return {"(-(" + a.Ours + "))", "(-(" + a.Lite + "))"};
      }
      case 3: {
        Pair t = Text(depth - 1, false);
        return {"LENGTH(" + t.Ours + ")", "IFNULL(LENGTH(" + t.Lite + "), 0)"};
      }
      case 4: {
        static const char* const divisors[] = {"2", "4", "5", "8"};
        const std::string k = divisors[Pick(4)];
        Pair a = Number(depth - 1);
        return {"(" + a.Ours + " / " + k + ")", "(CAST(" + a.Lite + " AS REAL) / " + k + ")"};
      }
      case 5: {
        Pair a = Text(depth - 1, false), b = Text(depth - 1, false);
        return {"POSITION(" + a.Ours + " IN " + b.Ours + ")",
                "(CASE WHEN IFNULL(" + a.Lite + ", '') = '' OR " + b.Lite + " IS NULL THEN 0 ELSE instr(" + b.Lite +
                    ", " + a.Lite + ") END)"};
      }
      default: {
        Pair a = Number(depth - 1, true);
        return {"CAST(" + a.Ours + " AS FLOAT)", "CAST(" + a.Lite + " AS REAL)"};
      }
    }
  }

  // Lower-case texts without blanks compare alike under any collation.
  Pair Text(int depth, bool comparable) {
    if (depth == 0 || Chance(30)) return TextLeaf();
    int choice = Pick(comparable ? 5 : 8);
    if (comparable && choice == 3) choice = 2;  // a minus sign collates apart from binary order
    switch (choice) {
      case 0: {
        Pair a = Text(depth - 1, comparable), b = Text(depth - 1, comparable);
        return {"(" + a.Ours + " || " + b.Ours + ")",
                Empty("IFNULL(" + a.Lite + ", '') || IFNULL(" + b.Lite + ", '')")};
      }
      case 1: {
        Pair a = Text(depth - 1, comparable);
        const std::string k = std::to_string(1 + Pick(3));
        if (Chance(50)) return {"SUBSTRING(" + a.Ours + " FROM " + k + ")", Empty("substr(" + a.Lite + ", " + k + ")")};
        const std::string m = std::to_string(1 + Pick(3));
        return {"SUBSTRING(" + a.Ours + ", " + k + ", " + m + ")",
                Empty("substr(" + a.Lite + ", " + k + ", " + m + ")")};
      }
      case 2: {
        Pair a = Text(depth - 1, comparable);
        return {"LOWER(" + a.Ours + ")", "lower(" + a.Lite + ")"};
      }
      case 3: {
        Pair a = Number(depth - 1, true);
        return {"CAST(" + a.Ours + " AS VARCHAR)", "CAST(" + a.Lite + " AS TEXT)"};
      }
      case 4: {
        static const char* const trims[] = {"TRIM", "LTRIM", "RTRIM"};
        const std::string f = trims[Pick(3)];
        Pair a = Chance(50) ? Pair{"'  ab c '", "'  ab c '"} : Text(depth - 1, comparable);
        if (comparable) a = Text(depth - 1, comparable);
        return {f + "(" + a.Ours + ")", Empty(f + "(" + a.Lite + ")")};
      }
      case 5: {
        Pair a = Text(depth - 1, false);
        return {"UPPER(" + a.Ours + ")", "upper(" + a.Lite + ")"};
      }
      case 6: {
        Pair a = Text(depth - 1, false), b = Text(depth - 1, false);
        return {"(" + a.Ours + " + " + b.Ours + ")", "(" + a.Lite + " || " + b.Lite + ")"};
      }
      default: {
        Pair a = Text(depth - 1, false);
        return {"(" + a.Ours + " || ' x')", "(IFNULL(" + a.Lite + ", '') || ' x')"};
      }
    }
  }

  Pair Condition(int depth) {
    if (depth > 0 && Chance(40)) {
      switch (Pick(3)) {
        case 0: {
          Pair a = Condition(depth - 1);
          return {"NOT (" + a.Ours + ")", "NOT (" + a.Lite + ")"};
        }
        default: {
          const std::string op = Chance(50) ? " AND " : " OR ";
          Pair a = Condition(depth - 1), b = Condition(depth - 1);
          return {"(" + a.Ours + op + b.Ours + ")", "(" + a.Lite + op + b.Lite + ")"};
        }
      }
    }
    static const char* const cmp[] = {"=", "<>", "<", ">", "<=", ">="};
    const std::string no = Chance(30) ? "NOT " : "";
    switch (Pick(7)) {
      case 0: {
        Pair a = Number(2), b = Number(2);
        const std::string op = cmp[Pick(6)];
        return {a.Ours + " " + op + " " + b.Ours, a.Lite + " " + op + " " + b.Lite};
      }
      case 1: {
        Pair a = Text(2, true), b = Text(2, true);
        const std::string op = cmp[Pick(6)];
        return {a.Ours + " " + op + " " + b.Ours, a.Lite + " " + op + " " + b.Lite};
      }
      case 2: {
        Pair a = Chance(50) ? Number(2) : Text(2, false);
        return {a.Ours + " IS " + no + "NULL", a.Lite + " IS " + no + "NULL"};
      }
      case 3: {
        Pair a = Number(2);
        std::string items = std::to_string(Pick(10)) + ", " + std::to_string(Pick(10) - 3);
        if (Chance(30)) items += ", NULL";
        if (Chance(30)) items += ", 2.5";
        return {a.Ours + " " + no + "IN (" + items + ")", a.Lite + " " + no + "IN (" + items + ")"};
      }
      case 4: {
        Pair a = Number(2), lo = Number(1), hi = Number(1);
        return {a.Ours + " " + no + "BETWEEN " + lo.Ours + " AND " + hi.Ours,
                a.Lite + " " + no + "BETWEEN " + lo.Lite + " AND " + hi.Lite};
      }
      case 5: {
        static const char* const patterns[] = {"'a%'", "'%b%'",  "'_b%'", "'%c'",  "'abc'",
                                               "'%'",  "'a_c%'", "'%B%'", "'x_z'", "'%a%b%'"};
        Pair a = Text(2, false);
        const std::string p = patterns[Pick(10)];
        return {a.Ours + " " + no + "LIKE " + p, "IFNULL(" + a.Lite + ", '') " + no + "LIKE " + p};
      }
      default: {
        Pair a = Text(2, true);
        return {a.Ours + " " + no + "IN ('ab', 'q', 'bc')", a.Lite + " " + no + "IN ('ab', 'q', 'bc')"};
      }
    }
  }

private:
  // Empty text is NULL in our dialect: SQLite's empty results are made NULL where
  // they arise, so that later steps see the same value.
  static std::string Empty(const std::string& lite) { return "NULLIF(" + lite + ", '')"; }

  bool Chance(int percent) { return int(rng_() % 100) < percent; }
  int Pick(int n) { return int(rng_() % std::uint32_t(n)); }

  Pair NumberLeaf(bool integersOnly) {
    if (fields_ && Chance(50)) {
      const char* f = integersOnly ? (Chance(50) ? "i" : "j") : (Pick(3) == 0 ? "f" : (Chance(50) ? "i" : "j"));
      return {f, f};
    }
    if (!integersOnly && Chance(25)) {
      static const char* const floats[] = {"0.5", "1.5", "2.25", "0.125"};
      const std::string f = floats[Pick(4)];
      return {f, f};
    }
    const std::string k = std::to_string(Pick(10));
    return {k, k};
  }

  Pair TextLeaf() {
    if (fields_ && Chance(50)) {
      const char* f = Chance(50) ? "s" : "u";
      return {f, f};
    }
    static const char* const texts[] = {"'ab'", "'b'", "'abc'", "'xy'", "'q'", "'bca'"};
    const std::string t = texts[Pick(6)];
    return {t, t};
  }

  std::mt19937 rng_;
  bool fields_;
};

// Our result as the oracle prints it: "I:n", "F:x", "S:text" or "NULL".
std::string Canonical(const TETblValue& V) {
  if (V.IsNull) return "NULL";
  switch (V.DataType) {
    case ftBoolean: return std::string("I:") + (GetBooleanValue(V) ? "1" : "0");
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: {
      TETblValue c;
      TETblValueGuard g(c);
      AssignValue(V, c);
      ConvertValue(c, ftLargeint);
      std::int64_t n;
      std::memcpy(&n, c.Data, 8);
      return "I:" + std::to_string(n);
    }
    case ftFloat: {
      double d;
      std::memcpy(&d, V.Data, 8);
      return "F:" + FloatToStr(d, '.');
    }
    case ftString: return "S:" + GetStringValue(V);
    default: return "?" + DataTypeName(V.DataType);
  }
}

bool SameResult(const std::string& ours, const std::string& lite) {
  if (ours == lite) return true;
  if (lite == "S:" && ours == "NULL") return true;  // empty text is NULL here
  auto number = [](const std::string& s, double& d) {
    if (s.size() < 2 || (s[0] != 'I' && s[0] != 'F') || s[1] != ':') return false;
    d = std::strtod(s.c_str() + 2, nullptr);
    return true;
  };
  double a, b;
  if (number(ours, a) && number(lite, b)) return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
  return false;
}

// TAGVANE_SQL_EXPRS asks for a longer run.
int ExprCount() {
  const char* n = std::getenv("TAGVANE_SQL_EXPRS");
  return n ? std::atoi(n) : 1200;
}

}  // namespace

TEST(ExprSQLite, GeneratedExpressionsAgree) {
  REQUIRE_TOOL("python3");
  struct Expr {
    Pair Text;
    bool Condition;
    bool Fields;
  };
  std::vector<Expr> exprs;
  for (int n = 0; n < ExprCount(); ++n) {
    const bool fields = n % 3 != 0;
    Generator g(std::uint32_t(1000 + n), fields);
    const bool condition = n % 2 == 0;
    exprs.push_back({condition ? g.Condition(2) : (n % 4 == 1 ? g.Number(3) : g.Text(3, false)), condition, fields});
  }

  // The oracle: one line per expression, the results of the rows separated by tabs.
  testsupport::TempDir dir;
  std::string lines;
  for (const Expr& e : exprs) lines += e.Text.Lite + "\n";
  testsupport::WriteAll(dir.path() / "exprs.sql", lines);
  std::string rows;
  for (const auto& r : TableRows) {
    rows += "(";
    for (int c = 0; c < 5; ++c) {
      const std::string v = r[c];
      rows += (c ? ", " : "") + (v == "NULL" || c < 3 ? v : "'" + v + "'");
    }
    rows += "),";
  }
  rows.pop_back();
  const std::string script =
      "import sqlite3,sys\n"
      "db=sqlite3.connect(':memory:')\n"
      "db.execute('PRAGMA case_sensitive_like=ON')\n"
      "db.execute('CREATE TABLE t(i INTEGER, j INTEGER, f REAL, s TEXT, u TEXT)')\n"
      "db.execute(\"INSERT INTO t VALUES " +
      rows +
      "\")\n"
      "def show(v):\n"
      "  if v is None: return 'NULL'\n"
      "  if isinstance(v,int): return 'I:%d'%v\n"
      "  if isinstance(v,float): return 'F:%r'%v\n"
      "  return 'S:'+v\n"
      "for line in open(sys.argv[1]):\n"
      "  try:\n"
      "    print('\\t'.join(show(r[0]) for r in db.execute('SELECT '+line.strip()+' FROM t ORDER BY rowid')))\n"
      "  except Exception as e:\n"
      "    print('ERROR '+str(e))\n";
  testsupport::WriteAll(dir.path() / "oracle.py", script);
  std::string out;
  ASSERT_EQ(testsupport::Run("python3 " + dir.file("oracle.py") + " " + dir.file("exprs.sql"), &out), 0);

  TestOperator op("t",
                  {{"t", "i", ftInteger, 0},
                   {"t", "j", ftInteger, 0},
                   {"t", "f", ftFloat, 0},
                   {"t", "s", ftString, 10},
                   {"t", "u", ftString, 10}});
  for (const auto& r : TableRows)
    op.Data.AddRow({{ftInteger, r[0]}, {ftInteger, r[1]}, {ftFloat, r[2]}, {ftString, r[3]}, {ftString, r[4]}});

  std::istringstream oracle(out);
  int failures = 0, compared = 0;
  std::set<std::string> seen;  // kinds of result met
  for (const Expr& e : exprs) {
    std::string line;
    ASSERT_TRUE(std::getline(oracle, line));
    std::vector<std::string> lite;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) lite.push_back(cell);
    ASSERT_EQ(lite.size(), std::size(TableRows)) << e.Text.Lite << "\n" << line;

    auto p = e.Condition ? exprtest::ParseCondition(e.Text.Ours) : exprtest::ParseValue(e.Text.Ours);
    ASSERT_EQ(p.Rest(), "") << e.Text.Ours;
    p.Expr->Bind(&op);
    for (std::size_t row = 0; row < lite.size(); ++row) {
      op.Data.Current = row;
      TETblValue v;
      std::string ours;
      try {
        p.Expr->Evaluate(nullptr, v);
        ours = Canonical(v);
      } catch (const Exception& ex) {
        ours = "ERROR " + ex.Message;
      }
      ++compared;
      seen.insert(ours.substr(0, 2));
      if (!SameResult(ours, lite[row]) && ++failures <= 20)
        ADD_FAILURE() << e.Text.Ours << "\n  sqlite: " << e.Text.Lite << "\n  row " << row << ": ours " << ours
                      << ", sqlite " << lite[row];
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(compared, int(exprs.size() * std::size(TableRows)));
  EXPECT_EQ(seen, (std::set<std::string>{"I:", "F:", "S:", "NU"}));
}

// Where the dialect differs from SQLite on purpose, one test each.
TEST(ExprSQLite, DocumentedDifferences) {
  struct Case {
    const char* text;
    bool condition;
    const char* ours;
    const char* sqlite;  // what SQLite answers, for the record
  };
  const Case cases[] = {
      // NULL takes part in LIKE as empty text (the list filter keeps empty fields).
      {"CAST(NULL AS VARCHAR) LIKE '%'", true, "Boolean:true", "NULL"},
      {"CAST(NULL AS VARCHAR) LIKE '%x%'", true, "Boolean:false", "NULL"},
      // "||" joins NULL as empty text; empty text is NULL.
      {"'a' || CAST(NULL AS VARCHAR)", false, "String:a", "NULL"},
      {"TRIM('  ')", false, "String:NULL", "''"},
      {"LENGTH(CAST(NULL AS VARCHAR))", false, "Integer:0", "NULL"},
      {"POS('', 'abc')", false, "Integer:0", "1"},
      {"7 / 2", false, "Float:3.5", "3"},
      {"CAST(3.7 AS INTEGER)", false, "Integer:4", "3"},
      // LIKE is case-sensitive (SQLite only with case_sensitive_like).
      {"'abc' LIKE 'A%'", true, "Boolean:false", "1"},
      // A text and a number compare as texts; SQLite orders every number before text.
      {"'12' = 12", true, "Boolean:true", "0"},
      {"'9' > 10", true, "Boolean:true", "1"},
      {"'9' > 100 + 0", true, "Boolean:true", "1"},
      // x IS TRUE is x itself, so an unknown stays unknown under IS NOT TRUE.
      {"CAST(NULL AS INTEGER) = 1 IS NOT TRUE", true, "Boolean:NULL", "1"},
      // One sign to a factor: a second one needs parentheses.
      {"3 - (-2)", false, "Integer:5", "5"},
      // Texts compare by the user's collation, which passes over hyphens.
      {"'-5' < '0'", true, "Boolean:false", "1"},
      // A start before the first character counts from the first one.
      {"SUBSTRING('abc', 0, 2)", false, "String:ab", "a"},
      // Integers are 32-bit and wrap.
      {"2147483647 + 1", false, "Integer:-2147483648", "2147483648"},
      // The sign binds tighter than "||" reads; "+" and "||" bind as addition does.
      {"1 + 2 || 'x'", false, "String:3x", "12x"},
  };
  for (const Case& c : cases) {
    auto p = c.condition ? exprtest::ParseCondition(c.text) : exprtest::ParseValue(c.text);
    TETblValue v;
    p.Expr->Evaluate(nullptr, v);
    EXPECT_EQ(exprtest::Show(v), c.ours) << c.text << " (SQLite: " << c.sqlite << ")";
  }
}
