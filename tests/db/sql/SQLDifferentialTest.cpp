// The generated differential corpus: a few hundred queries from templates over tables
// with NULLs, ties and an empty table, and for the first seed 5,000 random statements
// more (self-referencing UPDATEs, DELETEs, INSERTs, WHERE over trees of outer joins,
// self-joins of a bare table and an aliased one, qualified names),
// through tools/sqlrun and through SQLite, must give the same rows
// (sql_differential.py says how they are compared).
// TAGVANE_SQL_DIFF_SEED runs one other seed instead of the fixed ones, with
// TAGVANE_SQL_DIFF_STATEMENTS random statements (5,000 when unset).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqldifferentialtest {

TEST(SQLDifferential, GeneratedQueriesAgreeWithSQLite) {
  REQUIRE_TOOL("python3");
  // (seed, random statements)
  std::vector<std::pair<int, int>> runs = {{1, 5000}, {2, 0}};
  if (const int chosen = testsupport::EnvInt("TAGVANE_SQL_DIFF_SEED", 0); chosen > 0)
    runs = {{chosen, testsupport::EnvInt("TAGVANE_SQL_DIFF_STATEMENTS", 5000)}};
  // The engine syncs its file after every statement; the comparison is of results, so
  // the database lives in memory where the system has a memory file system.
  std::unique_ptr<testsupport::ScopedEnv> inMemory;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec))
    inMemory = std::make_unique<testsupport::ScopedEnv>("TMPDIR", "/dev/shm");
  for (const auto& [seed, statements] : runs) {
    testsupport::TempDir work;
    std::string out;
    const int rc = testsupport::Run(std::string("python3 ") + SQL_DIFFERENTIAL + " " + TAGVANE_SQLRUN + " " +
                                        work.path().string() + " --seed " + std::to_string(seed) + " --statements " +
                                        std::to_string(statements) + " 2>&1",
                                    &out);
    EXPECT_EQ(rc, 0) << "seed " << seed << ": " << out;
    // The whole corpus was compared, not a prefix of it: "ok QUERIES of STATEMENTS".
    int queries = 0, total = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "ok %d of %d statements", &queries, &total), 2) << out;
    EXPECT_GE(queries, 300) << out;
    EXPECT_GE(total, statements) << out;
  }
}

}  // namespace sqldifferentialtest
