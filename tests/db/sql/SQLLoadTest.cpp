// Loads larger than what a statement's write-back log holds: the rows it writes on the way
// (before its last flush commits them) read back as SQLite's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "db/engine/QorTable.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/db/sql/SqliteOracle.h"
#include "tests/support/TestSupport.h"

namespace sqlloadtest {

using sqltest::Json;

struct Step {
  std::string Ours, Lite = {};  // Lite empty: the same text
  bool Query = false, ById = false;
};

// Each INSERT … SELECT below writes 12,544 rows of three STRING(255) texts of 250
// characters: the log it holds (4 MB of what the images and their entries hold, some
// 860 bytes a row) is written out twice or more before the statement ends; the UPDATE
// between them changes committed rows, then a load reads the table it fills. The rows
// are listed by their numbers and each text's rows counted and summed; then the rows are
// copied with computed columns into another table.
TEST(SQLLoad, LoadsPastTheHeldLogGiveSqlitesRows) {
  REQUIRE_TOOL("sqlite3");
  std::vector<Step> steps = {
      {"CREATE TABLE y (N INTEGER, A STRING(255), B STRING(255), C STRING(255))",
       "CREATE TABLE y (N INTEGER, A TEXT, B TEXT, C TEXT)"},
      {"CREATE TABLE t (ID AUTOINC, K INTEGER, A STRING(255), B STRING(255), C STRING(255), PRIMARY KEY (ID))",
       "CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, A TEXT, B TEXT, C TEXT)"},
  };
  constexpr int Seed = 112;
  const auto text = [](char Lead, int N) {
    std::string t = Lead + std::to_string(N);
    for (int k = 0; t.size() < 250; ++k) t += char('a' + (N * 7 + k * (N % 5 + 1)) % 26);
    return t;
  };
  for (int n = 0; n < Seed; ++n)
    steps.push_back({"INSERT INTO y VALUES (" + std::to_string(n) + ", '" + text('a', n % 7) + "', '" +
                     text('b', n * 5 % 64) + "', '" + text('c', n) + "')"});
  const std::string load =
      "INSERT INTO t (K, A, B, C) SELECT a.N * " + std::to_string(Seed) + " + b.N, a.A, b.B, b.C FROM y a, y b";
  steps.push_back({load});
  steps.push_back({"UPDATE t SET A = 'changed' WHERE K < 100"});
  steps.push_back(
      {"INSERT INTO t (K, A, B, C) SELECT t.K + 100000, t.B, t.C, t.A FROM y a, t WHERE a.N = 3 AND t.K < 4096"});
  steps.push_back({load});
  steps.push_back({"SELECT ID, K FROM t ORDER BY ID", "", true, true});
  for (const char* f : {"A", "B", "C"})
    steps.push_back(
        {std::string("SELECT ") + f + ", COUNT(*) AS rows_of, SUM(K) AS k_sum FROM t GROUP BY " + f, "", true});
  steps.push_back({"SELECT COUNT(*) AS c, SUM(K) AS s, MIN(A) AS a, MAX(B) AS b FROM t", "", true});
  // Computed columns over one table, read from it (no work table) twice: every value
  // checked first, then the rows written; past the held log too.
  steps.push_back(
      {"CREATE TABLE z (K INTEGER, A STRING(255), B STRING(255))", "CREATE TABLE z (K INTEGER, A TEXT, B TEXT)"});
  steps.push_back({"INSERT INTO z (K, A, B) SELECT K * 2 + 1, C, A FROM t WHERE K > 50"});
  steps.push_back({"SELECT COUNT(*) AS c, SUM(K) AS s, MIN(A) AS a, MAX(B) AS b FROM z", "", true});
  steps.push_back({"SELECT B, COUNT(*) AS rows_of, SUM(K) AS k_sum FROM z GROUP BY B", "", true});
  std::string json = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    json +=
        std::string(i ? "," : "") + "{\"ours\":" + Json(s.Ours) + ",\"lite\":" + Json(s.Lite.empty() ? s.Ours : s.Lite);
    if (s.Query) json += std::string(",\"query\":true,\"order\":[") + (s.ById ? "[\"ID\",false]" : "") + "]";
    json += "}";
  }
  json += "]";
  EXPECT_EQ(sqltest::RunOracleSteps(json), "");
}

// A table another dataset holds open keeps its record pages between statements: the rows
// an INSERT … SELECT appends (the last ones held in pages that held longer texts, or a
// row made longer through that dataset) read back through it as written.
TEST(SQLLoad, RowsAppendedIntoATableHeldOpenReadBackThroughIt) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE y (N INTEGER, A STRING(255), B STRING(255))");
  db.Exec("CREATE TABLE u (N INTEGER, A STRING(255), B STRING(255))");
  std::vector<std::string> rows;
  constexpr int Rows = 40;
  const std::string longer(200, 'z');
  for (int i = 0; i < Rows; ++i) {
    // Long texts, then short ones in the last three rows.
    const std::string a = i >= Rows - 3 ? "a" + std::to_string(i) : std::string(60 + i, 'a');
    const std::string b = i % 3 == 0 ? "" : std::string(i % 5 == 0 ? 90 : 2, char('k' + i % 7));
    db.Exec("INSERT INTO y VALUES (" + std::to_string(i) + ", '" + a + "', '" + b + "')");
    rows.push_back(std::to_string(i) + "|" + (i == Rows - 3 ? longer : a) + "|" + (b.empty() ? "-" : b));
  }
  // With the small cache of one-record pages, as a statement's own open gives it.
  std::unique_ptr<TQorDataset> held(db.Db.Dataset("u"));
  held->CacheDisabled = true;
  held->Open();
  db.Exec("INSERT INTO u SELECT N, A, B FROM y WHERE N < " + std::to_string(Rows - 1));
  // The row before the last made longer where its page holds it (no pass over the
  // table, which would let the pages go); the next row appended takes that page.
  held->Refresh();
  held->Last();
  held->Prior();
  ASSERT_EQ(held->FieldByName("N")->AsString(), std::to_string(Rows - 3));
  held->Edit();
  held->FieldByName("A")->SetAsString(longer);
  held->Post();
  db.Exec("INSERT INTO u SELECT N, A, B FROM y WHERE N = " + std::to_string(Rows - 1));
  held->Refresh();
  // From the last: the rows the pages still hold are read first.
  std::vector<std::string> back;
  for (held->Last(); !held->Bof(); held->Prior()) {
    std::string row;
    for (int i = 0; i < held->Fields().Count(); ++i)
      row += (i ? "|" : "") + (held->Fields()[i]->IsNull() ? std::string("-") : held->Fields()[i]->AsString());
    back.insert(back.begin(), row);
  }
  EXPECT_EQ(back, rows);
}

}  // namespace sqlloadtest
