// The generated differential corpus: a few hundred queries from templates over tables
// with NULLs, ties and an empty table, through tools/sqlrun and through SQLite, must
// give the same rows (sql_differential.py says how they are compared).
// TAGVANE_SQL_DIFF_SEED runs one other seed instead of the fixed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqldifferentialtest {

TEST(SQLDifferential, GeneratedQueriesAgreeWithSQLite) {
  REQUIRE_TOOL("python3");
  std::vector<int> seeds = {1, 2};
  if (const int chosen = testsupport::EnvInt("TAGVANE_SQL_DIFF_SEED", 0); chosen > 0) seeds = {chosen};
  for (int seed : seeds) {
    testsupport::TempDir work;
    std::string out;
    const int rc = testsupport::Run(std::string("python3 ") + SQL_DIFFERENTIAL + " " + TAGVANE_SQLRUN + " " +
                                        work.path().string() + " --seed " + std::to_string(seed) + " 2>&1",
                                    &out);
    EXPECT_EQ(rc, 0) << "seed " << seed << ": " << out;
    // The whole corpus was compared, not a prefix of it.
    ASSERT_EQ(out.rfind("ok ", 0), 0u) << out;
    EXPECT_GE(std::atoi(out.c_str() + 3), 300) << out;
  }
}

}  // namespace sqldifferentialtest
