// A second process on a database file another process is writing: tools/sqlrun, a real
// process of its own, either reads the rows last written whole or is told, in one message
// that names the file, that another program is writing it; a second writer is told the
// same. Never "corrupted", a wrong password or a crash, and no writer's row is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/storage/ESingleFileSystem.h"
#include "tests/support/TestSupport.h"

namespace sqlsecondprocesstest {

// Rounds of the busy test and rows its writer inserts in each: the sanitizers' build, where
// each sqlrun starts and runs several times slower and the readers beside the writer grow
// with it (66 s of CPU there at full size), runs two shorter rounds of the same checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2, kRows = 200;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kRounds = 2, kRows = 200;
#else
constexpr int kRounds = 3, kRows = 500;
#endif
#else
constexpr int kRounds = 3, kRows = 500;
#endif

namespace fs = std::filesystem;

struct Outcome {
  int Status = 0;
  std::string Out, Err;
};

// sqlrun on Db with Script; a hang guard ten times what a busy round takes.
Outcome Sqlrun(const fs::path& Db, const std::string& Script, const fs::path& Work, const std::string& Tag) {
  const fs::path script = Work / (Tag + ".sql"), err = Work / (Tag + ".err");
  testsupport::WriteAll(script, Script);
  Outcome o;
  o.Status = testsupport::Run("timeout 300 " + std::string(TAGVANE_SQLRUN) + " '" + Db.string() + "' '" +
                                  script.string() + "' 2> '" + err.string() + "'",
                              &o.Out);
  // CSV rows end in CR LF.
  std::erase(o.Out, '\r');
  o.Err = testsupport::ReadAll(err);
  return o;
}

std::string Busy(const fs::path& Db) {
  return "The file \"" + Db.string() + "\" is being written by another program; try again once it has finished.\n";
}

// The one row of "SELECT COUNT(*) AS c, SUM(K) AS s, MAX(K) AS m": the writer inserts
// 1, 2, 3 … one statement each, so a committed state holds 1 … m and nothing else.
bool IsCommittedCount(const std::string& Out, std::int64_t& Count) {
  const std::string head = "c,s,m\n";
  if (Out.rfind(head, 0) != 0 || Out.back() != '\n') return false;
  const std::string row = Out.substr(head.size(), Out.size() - head.size() - 1);
  if (row == "0,,") {
    Count = 0;
    return true;
  }
  const std::size_t a = row.find(','), b = row.rfind(',');
  if (a == std::string::npos || a == b) return false;
  try {
    const std::int64_t c = std::stoll(row.substr(0, a)), s = std::stoll(row.substr(a + 1, b - a - 1)),
                       m = std::stoll(row.substr(b + 1));
    Count = c;
    return c == m && s == m * (m + 1) / 2;
  } catch (const std::exception&) {
    return false;
  }
}

// This process holds the container open for writing, as a program with the database open
// does. While it only holds it, sqlrun reads it (shared opening); a change sqlrun asks for
// is refused by name. While it is in the middle of a write, sqlrun's read waits a moment
// and is refused by name too; once the write is over, the read goes through.
TEST(SQLSecondProcess, AContainerHeldForWritingIsReadAndARunningWriteRefusedByName) {
  REQUIRE_TOOL("timeout");
  testsupport::TempDir work;
  const fs::path db = work.path() / "held.mbd";
  ASSERT_EQ(Sqlrun(db, "CREATE TABLE t (K INTEGER); INSERT INTO t (K) VALUES (1)", work.path(), "make").Status, 0);
  TESingleFileSystem writer(db.string(), ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
  ASSERT_FALSE(writer.ReadOnly);
  const Outcome read = Sqlrun(db, "SELECT K FROM t", work.path(), "read");
  EXPECT_EQ(read.Status, 0) << read.Err;
  EXPECT_EQ(read.Out, "K\n1\n");
  for (const char* script : {"INSERT INTO t (K) VALUES (2)", "UPDATE t SET K = 3", "DELETE FROM t",
                             "CREATE TABLE u (K INTEGER)", "CREATE INDEX tk ON t (K)", "DROP TABLE t"}) {
    const Outcome o = Sqlrun(db, script, work.path(), "second");
    EXPECT_EQ(o.Status, 1) << script;
    EXPECT_EQ(o.Err, Busy(db)) << script;
  }
  // A write under way: a file of the container written and not yet closed.
  const std::int32_t h = writer.FileOpen("\\scratch.bin", ESFS_MODE_CREATE);
  ASSERT_GE(h, 0);
  ASSERT_EQ(writer.FileWrite(h, "abcd", 4), 4);
  const Outcome during = Sqlrun(db, "SELECT K FROM t", work.path(), "during");
  EXPECT_EQ(during.Status, 1);
  EXPECT_EQ(during.Err, Busy(db));
  writer.FileClose(h);
  const Outcome after = Sqlrun(db, "SELECT K FROM t", work.path(), "after");
  EXPECT_EQ(after.Status, 0) << after.Err;
  EXPECT_EQ(after.Out, "K\n1\n");
}

// sqlrun beside sqlrun, rounds of a writer inserting row after row while readers and
// second writers come and go: each reader gets a committed state (rows 1 … m, checked by
// their count, sum and maximum) or the one message; each second writer its row or the
// message; afterwards a fresh open finds every row a writer was not refused.
TEST(SQLSecondProcess, ReadersAndWritersBesideAWriterGetCommittedRowsOrTheMessage) {
  REQUIRE_TOOL("timeout");
  testsupport::TempDir work;
  const fs::path db = work.path() / "busy.mbd";
  ASSERT_EQ(Sqlrun(db, "CREATE TABLE t (K INTEGER, S STRING(20))", work.path(), "make").Status, 0);
  constexpr int Rounds = kRounds, Rows = kRows;
  std::map<std::string, int> wrong;  // what went wrong, and how often
  int reads = 0, refusedReads = 0, extraRows = 0, refusedWriters = 0;
  for (int round = 0; round < Rounds; ++round) {
    const int base = round * Rows;
    std::string inserts;
    for (int k = base + 1; k <= base + Rows; ++k)
      inserts += "INSERT INTO t (K, S) VALUES (" + std::to_string(k) + ", 'row" + std::to_string(k) + "');\n";
    std::atomic<bool> done{false};
    Outcome first;
    std::thread writer([&] {
      first = Sqlrun(db, inserts, work.path(), "writer" + std::to_string(round));
      done = true;
    });
    std::int64_t last = 0;
    for (int n = 0; !done; ++n) {
      const std::string tag = "other" + std::to_string(round) + "_" + std::to_string(n);
      if (n % 4 == 3) {
        // A second writer: its row is -1, outside the counted rows.
        const Outcome o = Sqlrun(db, "INSERT INTO t (K, S) VALUES (-1, 'second')", work.path(), tag);
        if (o.Status == 0 && o.Err.empty()) ++extraRows;
        else if (o.Status == 1 && o.Err == Busy(db)) ++refusedWriters;
        else ++wrong["second writer " + std::to_string(o.Status) + ": " + o.Err];
        continue;
      }
      const Outcome o =
          Sqlrun(db, "SELECT COUNT(*) AS c, SUM(K) AS s, MAX(K) AS m FROM t WHERE K > 0", work.path(), tag);
      std::int64_t count = 0;
      if (o.Status == 1 && o.Err == Busy(db)) {
        ++refusedReads;
      } else if (o.Status == 0 && o.Err.empty() && IsCommittedCount(o.Out, count)) {
        ++reads;
        // What was committed stays: a later reader never sees fewer rows.
        if (count < last || count < base || count > base + Rows) ++wrong["count went from " + std::to_string(last)];
        last = count;
      } else {
        ++wrong["reader " + std::to_string(o.Status) + ": " + o.Err + o.Out];
      }
    }
    writer.join();
    // The writer was refused only when a second writer had opened the file first.
    std::int64_t count = 0;
    const Outcome check =
        Sqlrun(db, "SELECT COUNT(*) AS c, SUM(K) AS s, MAX(K) AS m FROM t WHERE K > 0", work.path(), "check");
    ASSERT_EQ(check.Status, 0) << check.Err;
    ASSERT_TRUE(IsCommittedCount(check.Out, count)) << check.Out;
    if (first.Status == 0) {
      EXPECT_EQ(count, base + Rows) << "round " << round;
    } else {
      EXPECT_EQ(first.Err, Busy(db));
      // The rows of the other rounds are counted on: this one is inserted again.
      const Outcome again = Sqlrun(db, inserts, work.path(), "again" + std::to_string(round));
      ASSERT_EQ(again.Status, 0) << again.Err;
    }
  }
  for (const auto& [what, times] : wrong) ADD_FAILURE() << times << " x " << what;
  EXPECT_GT(reads + refusedReads, 0) << "no reader ran beside the writer";
  const Outcome extra = Sqlrun(db, "SELECT COUNT(*) AS c FROM t WHERE K = -1", work.path(), "extra");
  ASSERT_EQ(extra.Status, 0) << extra.Err;
  EXPECT_EQ(extra.Out, "c\n" + std::to_string(extraRows) + "\n");
  RecordProperty("reads", reads);
  RecordProperty("refused_reads", refusedReads);
  RecordProperty("refused_writers", refusedWriters);
}

}  // namespace sqlsecondprocesstest
