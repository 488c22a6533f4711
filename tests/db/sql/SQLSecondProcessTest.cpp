// A second process on a database file another process is writing: tools/sqlrun, a real
// process of its own, either reads the rows last written whole or is refused with one
// message naming the file, whether it reads or writes; never "corrupted", never a
// wrong password, and the writer's rows are all there afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "db/storage/ESingleFileSystem.h"
#include "tests/support/TestSupport.h"

namespace sqlsecondprocesstest {

namespace fs = std::filesystem;

struct Outcome {
  int Status = 0;
  std::string Out, Err;
};

Outcome Sqlrun(const fs::path& Db, const std::string& Script, const fs::path& Work, const std::string& Tag) {
  const fs::path script = Work / (Tag + ".sql"), err = Work / (Tag + ".err");
  testsupport::WriteAll(script, Script);
  Outcome o;
  o.Status = testsupport::Run(
      std::string(TAGVANE_SQLRUN) + " '" + Db.string() + "' '" + script.string() + "' 2> '" + err.string() + "'",
      &o.Out);
  // CSV rows end in CR LF.
  std::erase(o.Out, '\r');
  o.Err = testsupport::ReadAll(err);
  return o;
}

std::string Refusal(const fs::path& Db) {
  return "The file \"" + Db.string() +
      "\" is being written by another program; it can be opened once that program has closed it.\n";
}

// This process holds the container open for writing, as a program with the database
// open does; sqlrun is refused the same way to read and to write, and reads it once
// it is closed.
TEST(SQLSecondProcess, AContainerOpenForWritingElsewhereIsRefusedByName) {
  testsupport::TempDir work;
  const fs::path db = work.path() / "held.mbd";
  ASSERT_EQ(Sqlrun(db, "CREATE TABLE t (K INTEGER); INSERT INTO t (K) VALUES (1)", work.path(), "make").Status, 0);
  {
    TESingleFileSystem writer(db.string(), ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
    ASSERT_FALSE(writer.ReadOnly);
    for (const char* script : {"SELECT K FROM t", "INSERT INTO t (K) VALUES (2)", "CREATE TABLE u (K INTEGER)"}) {
      const Outcome o = Sqlrun(db, script, work.path(), "second");
      EXPECT_EQ(o.Status, 1) << script;
      EXPECT_EQ(o.Err, Refusal(db)) << script;
      EXPECT_EQ(o.Out, "") << script;
    }
  }
  const Outcome after = Sqlrun(db, "SELECT K FROM t", work.path(), "after");
  EXPECT_EQ(after.Status, 0) << after.Err;
  EXPECT_EQ(after.Out, "K\n1\n");
}

// sqlrun beside sqlrun: while one inserts row after row, others read and insert. Each
// of them reads a count of rows the writer had written, or is refused by name; the
// writer loses nothing.
TEST(SQLSecondProcess, ReadersAndWritersBesideAWriterGetRowsOrTheRefusal) {
  testsupport::TempDir work;
  const fs::path db = work.path() / "busy.mbd";
  ASSERT_EQ(Sqlrun(db, "CREATE TABLE t (K INTEGER, S STRING(20))", work.path(), "make").Status, 0);
  std::string inserts;
  constexpr int Rows = 1500;
  for (int k = 1; k <= Rows; ++k)
    inserts += "INSERT INTO t (K, S) VALUES (" + std::to_string(k) + ", 'row" + std::to_string(k) + "');\n";
  std::atomic<bool> done{false};
  Outcome writer;
  std::thread first([&] {
    writer = Sqlrun(db, inserts, work.path(), "writer");
    done = true;
  });
  int refused = 0, n = 0;
  std::set<std::string> wrong;
  while (!done) {
    const bool reads = n % 2 == 0;
    const Outcome o = Sqlrun(db, reads ? "SELECT COUNT(*) AS c FROM t" : "INSERT INTO t (K, S) VALUES (-1, 'x')",
                             work.path(), "other" + std::to_string(n));
    ++n;
    if (o.Status == 1 && o.Err == Refusal(db)) {
      ++refused;
    } else if (o.Status == 0 && o.Err.empty() && reads) {
      // One count of whole rows: the writer's, and the -1 rows of inserts let in.
      const std::string count = o.Out.substr(o.Out.find('\n') + 1);
      if (count.empty() || std::stoi(count) < 0 || std::stoi(count) > Rows + n) wrong.insert("count " + o.Out);
    } else if (o.Status != 0 || !o.Err.empty()) {
      wrong.insert(std::to_string(o.Status) + ": " + o.Err);
    }
  }
  first.join();
  EXPECT_TRUE(wrong.empty()) << *wrong.begin();
  EXPECT_GT(refused, 0) << "no second process ran while the writer wrote";
  // The writer may have been refused itself only when a second process held the file
  // first; either way every row it wrote is there.
  const Outcome count = Sqlrun(db, "SELECT COUNT(*) AS c FROM t WHERE K > 0", work.path(), "count");
  ASSERT_EQ(count.Status, 0) << count.Err;
  if (writer.Status == 0) EXPECT_EQ(count.Out, "c\n" + std::to_string(Rows) + "\n");
  else EXPECT_EQ(writer.Err, Refusal(db));
}

}  // namespace sqlsecondprocesstest
