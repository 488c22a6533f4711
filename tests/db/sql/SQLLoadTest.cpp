// Loads larger than what a statement's write-back log holds: the rows it writes on the way
// (before its last flush commits them) read back as SQLite's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/sql/SqliteOracle.h"
#include "tests/support/TestSupport.h"

namespace sqlloadtest {

using sqltest::Json;

struct Step {
  std::string Ours, Lite = {};  // Lite empty: the same text
  bool Query = false, ById = false;
};

// Each INSERT … SELECT below writes 4,096 rows of two STRING(255) texts, some 2 KB an
// image: the log it holds (4 MB) is written out twice or more before the statement ends;
// the UPDATE between them changes committed rows, then a load reads the table it fills.
TEST(SQLLoad, LoadsPastTheHeldLogGiveSqlitesRows) {
  REQUIRE_TOOL("sqlite3");
  std::vector<Step> steps = {
      {"CREATE TABLE y (N INTEGER, A STRING(255), B STRING(255))", "CREATE TABLE y (N INTEGER, A TEXT, B TEXT)"},
      {"CREATE TABLE t (ID AUTOINC, K INTEGER, A STRING(255), B STRING(255), PRIMARY KEY (ID))",
       "CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, A TEXT, B TEXT)"},
  };
  for (int n = 0; n < 64; ++n)
    steps.push_back({"INSERT INTO y VALUES (" + std::to_string(n) + ", 'a" + std::to_string(n % 7) + "', 'b" +
                     std::to_string(n * 5 % 64) + "')"});
  const std::string load = "INSERT INTO t (K, A, B) SELECT a.N * 64 + b.N, a.A, b.B FROM y a, y b";
  steps.push_back({load});
  steps.push_back({"UPDATE t SET A = 'changed' WHERE K < 100"});
  steps.push_back({"INSERT INTO t (K, A, B) SELECT t.K + 10000, t.B, t.A FROM y a, t WHERE a.N = 3 AND t.K < 4096"});
  steps.push_back({load});
  steps.push_back({"SELECT ID, K, A, B FROM t ORDER BY ID", "", true, true});
  steps.push_back({"SELECT COUNT(*) AS c, SUM(K) AS s, MIN(A) AS a, MAX(B) AS b FROM t", "", true});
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

}  // namespace sqlloadtest
