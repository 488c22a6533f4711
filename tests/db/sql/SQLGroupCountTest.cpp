// GROUP BY whose aggregates only count rows, over a whole base table (grouped by the
// keys' bytes in one pass, no sort): SQLite's groups and counts (tools/sqlrun against
// Python's sqlite3) with NULL keys, negative and repeated integers, 0 and -0, texts the
// collation weighs alike, case and accents, two key columns, HAVING, TOP, an empty
// table, after updates and deletes, under two collation locales; and the groups come in
// the order of their keys, as a TOP without ORDER BY shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/db/sql/SqliteOracle.h"
#include "tests/support/TestSupport.h"

namespace sqlgroupcounttest {

// A JSON string, non-ASCII escaped: the oracle reads the same code points whatever the
// locale it runs in.
std::string Json(const std::string& S) {
  std::string out = "\"";
  for (std::size_t i = 0; i < S.size();) {
    const auto c = std::uint8_t(S[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      out += char(c);
      ++i;
      continue;
    }
    const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t u = c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) u = u << 6 | (std::uint8_t(S[i + std::size_t(k)]) & 0x3F);
    auto hex = [&](std::uint32_t V) {
      char b[16];
      std::snprintf(b, sizeof b, "\\u%04x", unsigned(V));
      out += b;
    };
    if (u >= 0x10000) {
      hex(0xD800 + ((u - 0x10000) >> 10));
      hex(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      hex(u);
    }
    i += std::size_t(n);
  }
  return out + "\"";
}

struct Step {
  std::string Ours, Lite = {};  // Lite empty: the same text
  bool Query = false;
  std::vector<std::string> Order = {};  // columns the rows must come in order of
};

std::string Steps(const std::vector<Step>& All) {
  std::string json = "[";
  for (const Step& s : All) {
    json += std::string(json.size() > 1 ? "," : "") + "{\"ours\":" + Json(s.Ours) +
        ",\"lite\":" + Json(s.Lite.empty() ? s.Ours : s.Lite);
    if (s.Query) {
      json += ",\"query\":true,\"order\":[";
      for (std::size_t k = 0; k < s.Order.size(); ++k) json += (k ? ",[" : "[") + Json(s.Order[k]) + ",false]";
      json += "]";
    }
    json += "}";
  }
  return json + "]";
}

// Sets a variable for the processes the oracle starts, and puts it back after.
struct TEnv {
  std::string Name, Old;
  bool Had;
  TEnv(const char* N, const char* Value) : Name(N), Had(std::getenv(N) != nullptr) {
    if (Had) Old = std::getenv(N);
    setenv(N, Value, 1);
  }
  ~TEnv() {
    if (Had) setenv(Name.c_str(), Old.c_str(), 1);
    else unsetenv(Name.c_str());
  }
};

TEST(SQLGroupCount, CountedGroupsAreSQLitesInKeyOrder) {
  REQUIRE_TOOL("python3");
  const std::vector<std::string> texts = {
      "ab",          "a\u200Bb", "Ab", "\u00C4pfel", "apfel", "zebra", "Zebra", "\u00E9t\u00E9", "e\u0301te\u0301",
      "\u65E5\u672C"};
  std::vector<Step> steps = {
      {"CREATE TABLE g (ID AUTOINC, K INTEGER, S STRING(12), F FLOAT, P INTEGER, PRIMARY KEY (ID))",
       "CREATE TABLE g (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, S TEXT, F REAL, P INTEGER)"},
      {"CREATE TABLE e (K INTEGER, S STRING(12))", "CREATE TABLE e (K INTEGER, S TEXT)"}};
  for (int i = 0; i < 70; ++i) {
    const std::string k = i % 9 == 0 ? "NULL" : std::to_string((i * 7) % 13 - 6);
    const std::string s = i % 11 == 0 ? "NULL" : "'" + texts[std::size_t(i * 3) % texts.size()] + "'";
    // -0 and 0 are one group; its row is a 0 (SQLite stores -0 as 0, this engine keeps it).
    const std::string f = i % 8 == 0 ? "NULL"
        : i % 5 == 0 && i < 30       ? "-0.0"
        : i % 5 == 0 || i % 5 == 1   ? "0.0"
                                     : std::to_string(i % 4) + ".25";
    const std::string sql =
        "INSERT INTO g (K, S, F, P) VALUES (" + k + ", " + s + ", " + f + ", " + std::to_string(i) + ")";
    steps.push_back({sql});
  }
  const std::vector<Step> queries = {
      {"SELECT K, COUNT(*) AS n FROM g GROUP BY K", "", true, {"K"}},
      {"SELECT S, COUNT(*) AS n FROM g GROUP BY S", "", true},
      {"SELECT F, COUNT(*) AS n FROM g GROUP BY F", "", true, {"F"}},
      {"SELECT K, S, COUNT(*) AS n FROM g GROUP BY K, S", "", true},
      {"SELECT ID, COUNT(*) AS n FROM g GROUP BY ID", "", true, {"ID"}},
      {"SELECT K, COUNT(*) AS n FROM g GROUP BY K HAVING COUNT(*) > 5", "", true, {"K"}},
      {"SELECT K, COUNT(*) + 1 AS n FROM g GROUP BY K", "", true, {"K"}},
      // Without ORDER BY a TOP takes the first groups of the key order.
      {"SELECT TOP 3 K, COUNT(*) AS n FROM g GROUP BY K",
       "SELECT K, COUNT(*) AS n FROM g GROUP BY K ORDER BY K LIMIT 3",
       true,
       {"K"}},
      // What is still read sorted: a filtered table, an aggregate of a value.
      {"SELECT K, COUNT(*) AS n FROM g WHERE P > 20 GROUP BY K", "", true, {"K"}},
      {"SELECT K, COUNT(*) AS n, MIN(P) AS lo FROM g GROUP BY K", "", true, {"K"}},
      {"SELECT K, COUNT(*) AS n FROM e GROUP BY K", "", true},
      {"SELECT S, COUNT(*) AS n FROM e GROUP BY S HAVING COUNT(*) = 0", "", true},
  };
  steps.insert(steps.end(), queries.begin(), queries.end());
  // Changed rows are read as they are now, wherever they wait to be written.
  steps.push_back({"UPDATE g SET K = 40, S = 'ab' WHERE P < 12"});
  steps.push_back({"DELETE FROM g WHERE P > 55"});
  steps.push_back({"INSERT INTO g (K, S, F, P) VALUES (-6, 'Zebra', 1.25, 100)"});
  steps.insert(steps.end(), queries.begin(), queries.end());
  const std::string json = Steps(steps);
  for (const char* locale : {"en_US.UTF-8", "sv_SE.UTF-8"}) {
    SCOPED_TRACE(locale);
    TEnv env("LC_ALL", locale);
    EXPECT_EQ(sqltest::RunOracleSteps(json), "");
  }
}

}  // namespace sqlgroupcounttest
