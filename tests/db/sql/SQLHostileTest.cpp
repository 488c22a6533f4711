// Scripts an attacker would write, run through tools/sqlrun as a child process: flat
// chains of operators, set operations and joins far longer than any real query, joins
// whose work or result grows without end, huge literals and column sizes. Each must end
// by itself with a plain refusal (or the right answer), never by a signal, and in the
// release build within the memory the program may take. The child runs under a CPU-time
// limit ten times what the slowest case takes, so a query that never ends fails the test
// instead of hanging it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "db/sql/ETblSQLLimits.h"
#include "tests/support/Sanitized.h"

#ifndef TAGVANE_SQLRUN
#error "the hostile SQL tests run tools/sqlrun"
#endif

namespace sqlhostiletest {

namespace fs = std::filesystem;

struct Outcome {
  int Status = -1;  // exit status, or -1 when a signal ended it
  int Signal = 0;
  long PeakKiB = 0;
  double Seconds = 0;  // wall time, reported only
  std::string Out, Err;
};

std::string Slurp(const fs::path& P) {
  std::ifstream f(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs sqlrun on the database Db (made when absent) with Script, and measures the child's
// peak memory. Forks itself rather than through RunInChild, as it needs the child's
// resource use from wait4; it waits for that pid only, and a failed fork is a failure.
Outcome RunScript(const fs::path& Dir, const fs::path& Db, const std::string& Name, const std::string& Script) {
  const fs::path script = Dir / (Name + ".sql"), out = Dir / (Name + ".out"), err = Dir / (Name + ".err");
  const fs::path& db = Db;
  {
    std::ofstream f(script, std::ios::binary);
    f << Script;
  }
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  // Only calls a forked child of a threaded program may make, on strings made before.
  const std::string outName = out.string(), errName = err.string(), dbName = db.string(), scriptName = script.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // The guard against a query without end: CPU seconds, not wall time.
    const rlimit cpu{100, 100};
    setrlimit(RLIMIT_CPU, &cpu);
    const int o1 = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int o2 = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o1 < 0 || o2 < 0) _exit(127);
    dup2(o1, 1);
    dup2(o2, 2);
    execl(TAGVANE_SQLRUN, TAGVANE_SQLRUN, dbName.c_str(), scriptName.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid <= 0) {
    ADD_FAILURE() << "fork failed";
    return o;
  }
  int status = 0;
  rusage usage{};
  pid_t got;
  do got = wait4(pid, &status, 0, &usage);
  while (got < 0 && errno == EINTR);
  if (got != pid) return o;
  o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) o.Status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) o.Signal = WTERMSIG(status);
  o.PeakKiB = usage.ru_maxrss;
  o.Out = Slurp(out);
  o.Err = Slurp(err);
  return o;
}

std::string Repeat(const std::string& Piece, int Times, const std::string& Separator = "") {
  std::string s;
  for (int i = 0; i < Times; ++i) s += (i ? Separator : "") + Piece;
  return s;
}

// a (k, x) holds one row (1, 'p').
const std::string SmallTables = "CREATE TABLE a (k INTEGER, x STRING(10));\nINSERT INTO a VALUES (1, 'p');\n";

// And b holds 10,000 rows k = 0 … 9999 and c 3,000 rows k = 1, made by the engine itself
// from a table of 100.
std::string LargeTables() {
  std::string s = SmallTables + "CREATE TABLE h (k INTEGER);\n";
  for (int i = 0; i < 100; ++i) s += "INSERT INTO h VALUES (" + std::to_string(i) + ");\n";
  return s +
      "CREATE TABLE b (k INTEGER);\nINSERT INTO b SELECT h1.k * 100 + h2.k FROM h h1, h h2;\n"
      "CREATE TABLE c (k INTEGER);\nINSERT INTO c SELECT 1 FROM h h1, h h2 WHERE h1.k < 30;\n";
}

struct Case {
  const char* Name;
  std::string Script;  // after the tables
  std::string Error;  // a regular expression the first line of stderr matches; "" for success
  std::string Out;  // the last line of stdout on success
};

std::string LastLine(const std::string& Text) {
  std::string t = Text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// A folder for one test's files, removed with it.
struct Scratch {
  Scratch() : Dir(fs::temp_directory_path() / ("sqlhostile-" + std::to_string(getpid()))) {
    fs::create_directories(Dir);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  fs::path Dir;
};

// Runs the case on Db after Tables (each run of sqlrun is one script), prints its peak
// memory and time, and checks what it answered.
void RunCase(const Scratch& S, const fs::path& Db, const std::string& Tables, const Case& C) {
  SCOPED_TRACE(C.Name);
  static int n = 0;
  const Outcome o = RunScript(S.Dir, Db, "case" + std::to_string(n++), Tables + C.Script);
  std::printf("%-48s %6ld KiB %6.2f s\n", C.Name, o.PeakKiB, o.Seconds);
  EXPECT_EQ(o.Signal, 0) << "ended by a signal";
  if (C.Error.empty()) {
    EXPECT_EQ(o.Status, 0) << FirstLine(o.Err);
    EXPECT_EQ(LastLine(o.Out), C.Out);
  } else {
    EXPECT_EQ(o.Status, 1);
    EXPECT_TRUE(std::regex_match(FirstLine(o.Err), std::regex(C.Error))) << FirstLine(o.Err);
  }
  // AddressSanitizer's shadow memory and quarantine double the peak: the bound is the release build's.
  if (!testsupport::kSanitized) {
    EXPECT_LT(o.PeakKiB, 256 * 1024) << "KiB at the peak";
  }
}

// Each case on a database of its own, made by the case's script after Tables.
void RunCases(const std::string& Tables, const std::vector<Case>& Cases) {
  Scratch s;
  int n = 0;
  for (const Case& c : Cases) RunCase(s, s.Dir / ("db" + std::to_string(n++) + ".qdb"), Tables, c);
}

const std::string Nested = "SQL expression nested too deeply at line [0-9]+, column [0-9]+";

// SELECT * over a0 JOIN a1 ON a0.k = a1.k JOIN a2 … (N joins, left-deep).
std::string Joins(int N) {
  std::string s = "SELECT * FROM a a0";
  for (int i = 1; i <= N; ++i)
    s += " JOIN a a" + std::to_string(i) + " ON a" + std::to_string(i - 1) + ".k = a" + std::to_string(i) + ".k";
  return s;
}

// Left-deep chains build their trees without recursing while they parse, and every walk
// of a tree recurses: refused past the nesting limit, answered up to it. One test a case.
class SQLHostileChain : public ::testing::TestWithParam<Case> {};

TEST_P(SQLHostileChain, IsRefusedOrAnswered) { RunCases(SmallTables, {GetParam()}); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SQLHostileChain,
    ::testing::Values(Case{"product of 50,000", "SELECT " + Repeat("k", 50000, "*") + " FROM a", Nested, ""},
                      Case{"product of 128", "SELECT " + Repeat("k", 128, "*") + " FROM a", "", "1"},
                      Case{"product of 129", "SELECT " + Repeat("k", 129, "*") + " FROM a", Nested, ""},
                      Case{"quotients of 50,000 in a condition",
                           "SELECT x FROM a WHERE " + Repeat("k", 50000, " / ") + " = 1", Nested, ""},
                      Case{"10,000 UNIONs", Repeat("SELECT k FROM a", 10000, " UNION "), Nested, ""},
                      Case{"128 UNIONs", Repeat("SELECT k FROM a", 128, " UNION "), "", "1"},
                      Case{"129 UNIONs", Repeat("SELECT k FROM a", 129, " UNION "), Nested, ""},
                      Case{"1,000 INTERSECTs", Repeat("SELECT k FROM a", 1000, " INTERSECT "), Nested, ""},
                      Case{"1,000 JOINs", Joins(1000), Nested, ""}, Case{"200 JOINs", Joins(200), Nested, ""},
                      Case{"10,000 FROM items",
                           "SELECT a0.k FROM a a0" +
                               [] {
                                 std::string s;
                                 for (int i = 1; i < 10000; ++i) s += ", a a" + std::to_string(i);
                                 return s;
                               }(),
                           Nested, ""},
                      // 128 tables: each repeated column keeps a name a work table takes.
                      Case{"127 JOINs", Joins(127), "", Repeat("1,p", 128, ",")},
                      // A name one table of 128 has, unqualified: each join looks into each
                      // of its inputs once, not once for every join above it.
                      Case{"127 FROM items and a name one has",
                           "CREATE TABLE u (z INTEGER);\nINSERT INTO u VALUES (7);\nSELECT z FROM u" +
                               [] {
                                 std::string s;
                                 for (int i = 1; i < 128; ++i) s += ", a a" + std::to_string(i);
                                 return s;
                               }() +
                               " WHERE z = 7 AND a1.k = 1",
                           "", "7"},
                      Case{"127 JOINs, each ON naming a column of the first table",
                           "CREATE TABLE u (z INTEGER);\nINSERT INTO u VALUES (1);\nSELECT z FROM u" +
                               [] {
                                 std::string s;
                                 for (int i = 1; i < 128; ++i)
                                   s += " JOIN a a" + std::to_string(i) + " ON a" + std::to_string(i) + ".k = z";
                                 return s;
                               }(),
                           "", "1"},
                      // A flat list of alternatives is no nesting: one node, answered.
                      Case{"100,000 ORs",
                           "SELECT x FROM a WHERE " +
                               [] {
                                 std::string s;
                                 for (int i = 100000; i > 0; --i)
                                   s += (s.empty() ? "" : " OR ") + std::string("k = ") + std::to_string(i);
                                 return s;
                               }(),
                           "", "p"}),
    [](const ::testing::TestParamInfo<Case>& I) { return "case" + std::to_string(I.index); });

// A join's work and the rows its query holds are bounded: past either the query is refused,
// within them it answers. One test a case, over one database made once.
class SQLHostileWork : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    const Outcome o = RunScript(scratch_->Dir, Db(), "tables", LargeTables());
    ASSERT_EQ(o.Status, 0) << o.Err;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static fs::path Db() { return scratch_->Dir / "large.qdb"; }
  static Scratch* scratch_;
};
Scratch* SQLHostileWork::scratch_ = nullptr;

TEST_P(SQLHostileWork, EndsWithinTheBudget) {
  ASSERT_NE(scratch_, nullptr);
  RunCase(*scratch_, Db(), "", GetParam());
}

const std::string TooLarge = "Query result too large: its intermediate rows pass 64 MB - Native error: 02162";
const std::string ReadsTooMuch = "Query result too large: it reads more than 10 million rows - Native error: 02163";

INSTANTIATE_TEST_SUITE_P(
    Cases, SQLHostileWork,
    ::testing::Values(
        Case{"three-way cross join of 10,000 rows", "SELECT COUNT(*) FROM b b1, b b2, b b3", TooLarge, ""},
        Case{"three-way self-join on 3,000 equal keys",
             "SELECT COUNT(*) FROM c c1 JOIN c c2 ON c1.k = c2.k JOIN c c3 ON c2.k = c3.k", TooLarge, ""},
        Case{"a join that compares 10^8 pairs and keeps none",
             "SELECT COUNT(*) FROM b b1 JOIN b b2 ON b1.k < b2.k - 20000", ReadsTooMuch, ""},
        Case{"a join within the budget", "SELECT COUNT(*) FROM b b1 JOIN c c1 ON b1.k = c1.k", "", "3000"},
        Case{"a sum over every row of the large table", "SELECT SUM(k) FROM b", "", "49995000"}),
    [](const ::testing::TestParamInfo<Case>& I) { return "case" + std::to_string(I.index); });

// A literal is read up to a bound and refused past it at its opening quote; a column size
// whose stored size passes 32 bits is refused with the column's name.
TEST(SQLHostile, LiteralsAndColumnSizesAreBounded) {
  const std::string literal(MaxSQLLiteralBytes, 'x');
  RunCases(
      SmallTables,
      {
          {"literal at the bound", "SELECT LENGTH('" + literal + "') AS n FROM a", "", std::to_string(literal.size())},
          {"literal past the bound", "SELECT LENGTH('" + literal + "x') AS n FROM a",
           "SQL literal longer than 1048576 bytes at line 3, column 15", ""},
          {"STRING(2147483647)", "CREATE TABLE s (v STRING(2147483647))",
           ".*field \"v\" of 2147483647 characters is larger than a record can hold.*", ""},
          {"WIDESTRING(2147483646)", "CREATE TABLE s (v WIDESTRING(2147483646))",
           ".*field \"v\" of 2147483646 characters is larger than a record can hold.*", ""},
      });
}

}  // namespace sqlhostiletest
