// What a statement may not get wrong silently: a unique index over rows that repeat a
// key is refused (as SQLite refuses it), a CAST or LargeInt arithmetic that would keep
// only the low bits of a number is refused before anything is stored, a TOP is the head
// of its statement's own order, and a query's memory bound counts the bytes its rows
// hold, so joins of short texts SQLite answers are answered with SQLite's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLLimits.h"
#include "platform/rtl/SysUtils.h"
#include "tests/db/sql/SqliteOracle.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqlintegritytest {

// The sanitizers' build runs the heavy joins at a quarter of the rows, every bound scaled
// alike: the same checks, a sixteenth of the pairs compared (58 s of CPU there at full size).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBudgetRows = 500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kBudgetRows = 500;
#else
constexpr int kBudgetRows = 2000;
#endif
#else
constexpr int kBudgetRows = 2000;
#endif

using Rows = std::vector<std::string>;

using sqltest::Json;

struct Step {
  std::string Ours, Lite = {};  // Lite empty: the same text
  bool Query = false, Refused = false;
  std::vector<std::pair<std::string, bool>> Order = {};  // column, descending
};

// Runs the steps through sqlrun and SQLite (tests/db/sql/sqlite_oracle.py); "" when
// both answer alike, else the first difference.
std::string Oracle(const std::vector<Step>& Steps) {
  std::string json = "[";
  for (std::size_t i = 0; i < Steps.size(); ++i) {
    const Step& s = Steps[i];
    json +=
        std::string(i ? "," : "") + "{\"ours\":" + Json(s.Ours) + ",\"lite\":" + Json(s.Lite.empty() ? s.Ours : s.Lite);
    if (s.Refused) json += ",\"refused\":true";
    if (s.Query) {
      json += ",\"query\":true,\"order\":[";
      for (std::size_t k = 0; k < s.Order.size(); ++k)
        json += std::string(k ? "," : "") + "[" + Json(s.Order[k].first) + "," +
            (s.Order[k].second ? "true" : "false") + "]";
      json += "]";
    }
    json += "}";
  }
  json += "]";
  return sqltest::RunOracleSteps(json);
}

// The message of what Call raises; "" when it raises nothing.
template <class F>
std::string MessageOf(F&& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "";
}

TEST(SQLIntegrity, UniqueIndexOverRepeatedKeysIsRefused) {
  REQUIRE_TOOL("python3");
  // Refused on either side, the index is not there: the repeated key goes in again, and
  // once the repeat is gone the same index is made and holds. Texts compare as the index
  // does: with case, 'b' and 'B' are two keys; without it, one.
  const std::vector<Step> steps = {
      {"CREATE TABLE q (N INTEGER, T STRING(10))", "CREATE TABLE q (N INTEGER, T TEXT)"},
      {"INSERT INTO q (N, T) VALUES (1, 'a')"},
      {"INSERT INTO q (N, T) VALUES (1, 'b')"},
      {"INSERT INTO q (N, T) VALUES (2, 'b')"},
      {"INSERT INTO q (N, T) VALUES (3, 'B')"},
      {"CREATE UNIQUE INDEX qn ON q (N)", "", false, true},
      {"CREATE UNIQUE INDEX qt ON q (T)", "", false, true},
      {"CREATE UNIQUE INDEX qnt ON q (N, T)"},
      {"INSERT INTO q (N, T) VALUES (1, 'c')"},
      {"INSERT INTO q (N, T) VALUES (1, 'c')", "", false, true},
      {"SELECT N, T FROM q", "", true},
      {"DELETE FROM q WHERE N = 1 AND T <> 'a'"},
      {"CREATE UNIQUE INDEX qn ON q (N)"},
      {"INSERT INTO q (N, T) VALUES (1, 'z')", "", false, true},
      {"DELETE FROM q WHERE T = 'b'"},
      {"INSERT INTO q (N, T) VALUES (4, 'b')"},
      {"CREATE UNIQUE INDEX qtc ON q (T)"},
      {"CREATE UNIQUE INDEX qti ON q (T NOCASE)", "CREATE UNIQUE INDEX qti ON q (T COLLATE NOCASE)", false, true},
      {"INSERT INTO q (N, T) VALUES (5, 'A')"},
      {"SELECT N, T FROM q", "", true},
  };
  EXPECT_EQ(Oracle(steps), "");

  // The refusal names the index and a key it finds twice; nothing is built, in memory or
  // in the table's files (each statement opens the table anew: no such index to drop).
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE q (N INTEGER, T STRING(10))");
  for (const char* v : {"(7, 'x')", "(3, 'y')", "(7, 'z')", "(3, 'y')", "(5, 'Y')"})
    db.Exec(std::string("INSERT INTO q (N, T) VALUES ") + v);
  for (const auto& c : std::vector<std::pair<std::string, std::string>>{
           {"qn ON q (N)", "the key 3 is in more than one record"},
           {"qnt ON q (T, N)", "the key 'y', 3 is in more than one record"},
           {"qti ON q (T NOCASE)", "the key 'y' is in more than one record"}}) {  // or 'Y': one key
    // Named copies: a lambda may not capture a structured binding in every compiler here.
    const std::string& index = c.first;
    const std::string& key = c.second;
    const std::string name = index.substr(0, index.find(' '));
    const std::string message = MessageOf([&] { db.Exec("CREATE UNIQUE INDEX " + index); });
    EXPECT_NE(message.find("unique index \"" + name + "\" cannot be built"), std::string::npos) << message;
    EXPECT_NE(LowerCase(message).find(key), std::string::npos) << message;
    EXPECT_NE(MessageOf([&] { db.Exec("DROP INDEX q." + name); }), "") << name << " was kept";
  }
  EXPECT_EQ(db.Rows("SELECT COUNT(*) AS c FROM q"), Rows{"5"});
}

TEST(SQLIntegrity, NarrowingCastAndLargeIntOverflowAreRefused) {
  struct Case {
    std::string Statement, Message;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO r (SM) VALUES (CAST(40000 AS SMALLINT))", "value 40000 out of range for SMALLINT"},
      {"INSERT INTO r (SM) VALUES (CAST('-32769' AS SMALLINT))", "value -32769 out of range for SMALLINT"},
      {"UPDATE r SET SM = CAST(SM * 2 AS SMALLINT)", "value 40000 out of range for SMALLINT"},
      {"INSERT INTO r (W) VALUES (CAST(-5 AS WORD))", "value -5 out of range for WORD"},
      {"UPDATE r SET I = CAST(L AS INTEGER)", "value 9223372028264841218 out of range for INTEGER"},
      {"INSERT INTO r (L) VALUES (CAST(2147483647 AS LARGEINT) * 2147483647 * 4)",
       "value 18446744056529682436 out of range for LARGEINT"},
      {"UPDATE r SET L = L + L", "value 18446744056529682436 out of range for LARGEINT"},
      {"UPDATE r SET L = 1 - L * -2", "value 18446744056529682436 out of range for LARGEINT"},
      // From another table, the first row's value fits and the second's does not:
      // neither is written.
      {"INSERT INTO r (SM, I) SELECT CAST(N * 2 AS SMALLINT), N FROM s", "value 40000 out of range for SMALLINT"},
      {"INSERT INTO r (L) SELECT CAST(N AS LARGEINT) * 2147483647 * 2147483647 * 2 FROM s WHERE N > 0",
       "value 92233720282648412180000 out of range for LARGEINT"},
  };
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE s (N INTEGER)");
  db.Exec("INSERT INTO s (N) VALUES (1)");
  db.Exec("INSERT INTO s (N) VALUES (20000)");
  db.Exec("CREATE TABLE r (SM SMALLINT, W WORD, I INTEGER, L LARGEINT)");
  // The bounds themselves are held; 2^63 - 2^33 + 2 is the largest product here.
  db.Exec(
      "INSERT INTO r (SM, W, I, L) VALUES (CAST(20000 AS SMALLINT), CAST(65535 AS WORD), "
      "CAST('-2147483648' AS INTEGER), CAST(2147483647 AS LARGEINT) * 2147483647 * 2)");
  db.Exec("INSERT INTO r (SM, W) VALUES (CAST(-32768 AS SMALLINT), CAST(0 AS WORD))");
  const Rows before = db.Rows("SELECT SM, W, I, L FROM r ORDER BY SM");
  ASSERT_EQ(before, (Rows{"-32768|0|-|-", "20000|65535|-2147483648|9223372028264841218"}));
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { db.Exec(c.Statement); }), c.Message) << c.Statement;
    EXPECT_EQ(db.Rows("SELECT SM, W, I, L FROM r ORDER BY SM"), before) << c.Statement;
  }
}

// Rows of equal keys under TOP n are the first n of the same statement without TOP,
// with the table's own index in either direction or a sort of its own; the whole
// order is SQLite's up to ties.
TEST(SQLIntegrity, TopIsTheHeadOfItsOwnOrder) {
  REQUIRE_TOOL("python3");
  for (const std::string index : {"", "CREATE INDEX gi ON g (G)", "CREATE INDEX gi ON g (G DESC)"}) {
    sqltest::SqlDb db;
    std::vector<Step> steps = {{"CREATE TABLE g (K INTEGER, G INTEGER)"}};
    if (!index.empty())
      steps.push_back(
          {index,
           "CREATE INDEX gi ON g (G" + std::string(index.find("DESC") != std::string::npos ? " DESC" : "") + ")"});
    for (int k = 1; k <= 24; ++k)
      steps.push_back({"INSERT INTO g (K, G) VALUES (" + std::to_string(k) + ", " + std::to_string((k * 7) % 5) + ")"});
    for (const Step& s : steps) db.Exec(s.Ours);
    for (const std::string dir : {"DESC", "ASC"}) {
      const std::string order = " K, G FROM g ORDER BY G " + dir;
      const Rows all = db.Rows("SELECT" + order);
      ASSERT_EQ(all.size(), 24u);
      for (std::size_t n : {1, 3, 5, 6, 7, 12, 23}) {
        const Rows top = db.Rows("SELECT TOP " + std::to_string(n) + order);
        EXPECT_EQ(top, Rows(all.begin(), all.begin() + std::ptrdiff_t(n))) << index << " TOP " << n << order;
      }
      steps.push_back({"SELECT" + order, "", true, false, {{"G", dir == "DESC"}}});
    }
    EXPECT_EQ(Oracle(steps), "") << index;
  }
}

// The bound on what a query holds, lowered here to 1 MiB so that a small table shows
// it: 2,000 rows of three STRING(255) columns declare 6 MB, their texts hold 40 KB (a
// quarter of the rows under a quarter of the bound in the sanitizers' build).
TEST(SQLIntegrity, WorkBudgetCountsTheBytesRowsHold) {
  REQUIRE_TOOL("sqlite3");
  TQorWorkBudget::SetLimits(MaxSQLRowsRead, (std::int64_t(1) << 20) * kBudgetRows / 2000);
  struct Restore {
    ~Restore() { TQorWorkBudget::SetLimits(MaxSQLRowsRead, MaxSQLWorkBytes); }
  } restore;
  sqltest::SqlDb db;
  std::string lite = "CREATE TABLE t (A TEXT, B TEXT, C TEXT, N INTEGER);\n";
  db.Exec("CREATE TABLE t (A STRING(255), B STRING(255), C STRING(255), N INTEGER)");
  // 2,000 rows: 250 written, then doubled three times.
  const std::string half = std::to_string(kBudgetRows / 2), all = std::to_string(kBudgetRows);
  for (int n = 0; n < kBudgetRows / 8; ++n) {
    const std::string v =
        "('a" + std::to_string(n % 7) + "', 'b" + std::to_string(n % 13) + "', 'c', " + std::to_string(n) + ")";
    db.Exec("INSERT INTO t (A, B, C, N) VALUES " + v);
    lite += "INSERT INTO t (A, B, C, N) VALUES " + v + ";\n";
  }
  for (int step : {kBudgetRows / 8, kBudgetRows / 4, kBudgetRows / 2}) {
    const std::string copy = "INSERT INTO t (A, B, C, N) SELECT B, A, C, N + " + std::to_string(step) + " FROM t";
    db.Exec(copy);
    lite += copy + ";\n";
  }
  // The same statements in SQLite, each result as our rows print: "|" between fields.
  const std::vector<std::string> queries = {
      "SELECT x.A, y.B, y.N FROM t x JOIN t y ON x.N = y.N ORDER BY y.N",
      "SELECT x.C, y.A, x.N FROM t x, t y WHERE x.N = y.N + " + half + " ORDER BY x.N",
      "SELECT DISTINCT A, B FROM t ORDER BY B, A",
  };
  std::vector<Rows> ours;
  for (const std::string& q : queries) ASSERT_NO_THROW(ours.push_back(db.Rows(q))) << q;
  ASSERT_NO_THROW(db.Exec("INSERT INTO t (A, B, C, N) SELECT A, B, C, N + " + all + " FROM t")) << "INSERT … SELECT";
  ours.push_back(db.Rows("SELECT COUNT(*) AS c, SUM(N) AS s FROM t"));
  lite += "INSERT INTO t (A, B, C, N) SELECT A, B, C, N + " + all + " FROM t;\n";
  testsupport::TempDir work;
  for (std::size_t i = 0; i <= queries.size(); ++i) {
    const std::string q = i < queries.size() ? queries[i] : "SELECT COUNT(*), SUM(N) FROM t";
    // The INSERT runs before the last query only.
    std::string script = i < queries.size() ? lite.substr(0, lite.rfind("INSERT INTO t (A, B, C, N) SELECT")) : lite;
    testsupport::WriteAll(work.path() / "s.sql", script + q + ";\n");
    std::string out;
    ASSERT_EQ(testsupport::Run("sqlite3 :memory: < " + (work.path() / "s.sql").string(), &out), 0) << out;
    Rows expected;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      expected.push_back(out.substr(at, end - at));
      at = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(ours[i], expected) << q;
  }
  // The bound still holds: a cross join of all rows is refused.
  EXPECT_EQ(sqltest::NativeOf([&] { db.Rows("SELECT x.A, y.B FROM t x, t y"); }), 2162);
}

}  // namespace sqlintegritytest
