// The SQLite oracle of the SQL tests (sqlite_oracle.py): steps as JSON, run through sqlrun
// and through SQLite, compared there. Only for tests_db_sql, which defines SQLITE_ORACLE and
// TAGVANE_SQLRUN.
#pragma once

#include <string>

#include "tests/support/TestSupport.h"

namespace sqltest {

// S as a JSON string literal.
inline std::string Json(const std::string& S) {
  std::string out = "\"";
  for (char c : S) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Runs the oracle's "steps" mode on StepsJson; "" when both answer alike, else the first
// difference. A failure of the oracle itself is a difference too, whatever it printed.
inline std::string RunOracleSteps(const std::string& StepsJson) {
  testsupport::TempDir work;
  testsupport::WriteAll(work.path() / "steps.json", StepsJson);
  std::string out;
  const int rc =
      testsupport::Run(std::string("python3 ") + SQLITE_ORACLE + " " + TAGVANE_SQLRUN + " " + work.path().string() +
                           " steps < " + (work.path() / "steps.json").string() + " 2>&1",
                       &out);
  return rc == 0 ? "" : "exit " + std::to_string(rc) + ": " + out;
}

}  // namespace sqltest
