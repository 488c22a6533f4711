// A table whose index file an earlier build wrote (arrays one right behind the other,
// sealed "TVI3") opens, answers through its indexes, takes writes (the next save gives
// each array room to grow) and answers the same in the next process, as SQLite does on
// the same rows. Its records are in chunks of that build's kind (deflated): the first
// process reads them, the writes store the chunk again in this build's kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace indexfilelayouttest {

// The rows the fixture holds: t (ID AUTOINC, K INTEGER, S STRING(20)) with indexes on K
// and on S, filled by these 300 inserts.
std::string FixtureRows() {
  std::string out;
  for (int i = 1; i <= 300; ++i) {
    char s[8];
    std::snprintf(s, sizeof s, "s%03d", i * 13 % 300);
    out += "INSERT INTO t (K, S) VALUES (" + std::to_string(i * 7 % 301) + ", '" + s + "');\n";
  }
  return out;
}

// The rows of each result set, header lines and blank lines left out, each line's end
// without its carriage return: sqlrun writes CSV with a header, sqlite3 -csv without.
std::vector<std::string> Lines(const std::string& Out, bool SkipHeaders) {
  std::vector<std::string> lines;
  std::istringstream in(Out);
  bool header = SkipHeaders;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty()) {
      header = SkipHeaders;
      continue;
    }
    if (std::exchange(header, false)) continue;
    lines.push_back(l);
  }
  return lines;
}

TEST(IndexFileLayout, AnEarlierBuildsIndexFileReadsTakesWritesAndReadsAgain) {
  REQUIRE_TOOL("sqlite3");
  testsupport::TempDir dir;
  const auto ours = dir.path() / "old.mbd";
  const auto lite = dir.path() / "lite.db";
  testsupport::WriteAll(ours, testsupport::ReadAll(testsupport::DataDir() / "db" / "indexed_rows_tvi3.mbd"));
  // Lookups by each index, a range, and the whole table in key order.
  const std::string queries =
      "SELECT ID, K, S FROM t WHERE K = 14 ORDER BY ID;\n"
      "SELECT ID, K, S FROM t WHERE S = 's013' ORDER BY ID;\n"
      "SELECT ID, K FROM t WHERE K >= 295 ORDER BY K, ID;\n"
      "SELECT COUNT(*) FROM t;\n"
      "SELECT ID, K, S FROM t ORDER BY S, ID;\n";
  // Writes that append, change keys and delete, with the same lookups after each.
  std::string writes = "INSERT INTO t (K, S) VALUES (14, 'a-new');\n";
  for (int k = 0; k < 40; ++k)
    writes += "INSERT INTO t (K, S) VALUES (" + std::to_string(1000 - k % 7) + ", 'n" + std::to_string(k) + "');\n";
  writes +=
      "UPDATE t SET K = 14 WHERE S = 's013';\n"
      "DELETE FROM t WHERE K = 295 OR S = 's100';\n";
  const std::vector<std::string> steps = {queries, writes + queries, queries};
  const std::string liteMake = "CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, S TEXT);\nBEGIN;\n" + FixtureRows() +
      "COMMIT;\nCREATE INDEX tk ON t (K);\nCREATE INDEX ts ON t (S);\n";
  testsupport::WriteAll(dir.path() / "make.sql", liteMake);
  ASSERT_EQ(testsupport::Run("sqlite3 " + lite.string() + " < " + (dir.path() / "make.sql").string()), 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("process " + std::to_string(i));
    // Each step its own process: the second reads what the first one's saves left.
    const auto script = dir.path() / ("s" + std::to_string(i) + ".sql");
    testsupport::WriteAll(script, steps[i]);
    std::string a, b;
    ASSERT_EQ(testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + ours.string() + " " + script.string() + " 2>&1", &a),
              0)
        << a;
    ASSERT_EQ(testsupport::Run("sqlite3 -csv " + lite.string() + " < " + script.string() + " 2>&1", &b), 0) << b;
    EXPECT_EQ(Lines(a, true), Lines(b, false));
    EXPECT_GT(Lines(b, false).size(), 300u);
  }
}

}  // namespace indexfilelayouttest
