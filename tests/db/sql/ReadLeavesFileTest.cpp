// An open that only reads leaves a container database's file as it was, its bytes and its
// modification time: through the table component, a query and tools/sqlrun alike. A write
// still changes both. (A program that lists its table at every start must not make its
// file look changed.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/sql/QorTable_Query.h"
#include "tests/support/TestSupport.h"

namespace read_leaves_file_test {

namespace fs = std::filesystem;

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

struct ContainerDb {
  testsupport::TempDir Dir;
  std::string File = (Dir.path() / "tracks.lst").string();
  // The file's time is put back to this before each step, so that any write moves it.
  const fs::file_time_type Old = fs::file_time_type::clock::now() - std::chrono::hours(48);

  // Runs Body on a connected database of the file, closed afterwards.
  template <class F>
  void WithDatabase(const std::string& Name, F&& Body) {
    Owner form;
    auto* db = new TQorDatabase(&form);
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(File);
    if (!fs::exists(File)) db->CreateDatabase();
    db->Open();
    ASSERT_TRUE(db->GetConnected());
    Body();
    db->Close();
  }
  void Exec(const std::string& Sql) {
    WithDatabase("READLEAVES_EXEC", [&] {
      TQorQuery q(nullptr);
      q.DatabaseName = "READLEAVES_EXEC";
      q.SetSQLText(Sql);
      q.ExecSQL();
    });
  }
  void Age() { fs::last_write_time(File, Old); }
};

// Each way of reading, and the rows it saw.
struct Reader {
  const char* Name;
  std::string (*Read)(ContainerDb&);
};

std::string ByTable(ContainerDb& C) {
  std::string seen;
  C.WithDatabase("READLEAVES_TABLE", [&] {
    TQorTable t(nullptr);
    t.SetDatabaseName("READLEAVES_TABLE");
    t.SetTableName("tracks");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) seen += t.FieldByName("title")->AsString() + ";";
    t.Close();
  });
  return seen;
}

std::string ByQuery(ContainerDb& C) {
  std::string seen;
  C.WithDatabase("READLEAVES_QUERY", [&] {
    TQorQuery q(nullptr);
    q.DatabaseName = "READLEAVES_QUERY";
    q.SetSQLText("SELECT * FROM tracks WHERE LOWER(title) LIKE '%o%' ORDER BY num");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) seen += q.FieldByName("title")->AsString() + ";";
    q.Close();
  });
  return seen;
}

std::string BySqlrun(ContainerDb& C) {
  std::string out;
  EXPECT_EQ(testsupport::Run(
                "echo 'SELECT title FROM tracks ORDER BY num' | " + std::string(TAGVANE_SQLRUN) + " '" + C.File + "' -",
                &out),
            0);
  return out;
}

TEST(ReadLeavesFile, AnOpenThatOnlyReadsLeavesBytesAndTimeAndAWriteChangesThem) {
  ContainerDb c;
  c.Exec("CREATE TABLE tracks (id AUTOINC, title STRING(40), num INTEGER)");
  c.Exec("INSERT INTO tracks (title, num) VALUES ('one', 1)");
  c.Exec("INSERT INTO tracks (title, num) VALUES ('two', 2)");
  const Reader readers[] = {{"table", ByTable}, {"query", ByQuery}, {"sqlrun", BySqlrun}, {"table again", ByTable}};
  const std::string expected[] = {"one;two;", "one;two;", "title\r\none\r\ntwo\r\n", "one;two;"};
  for (std::size_t i = 0; i < std::size(readers); ++i) {
    SCOPED_TRACE(readers[i].Name);
    c.Age();
    const std::string bytes = testsupport::ReadAll(c.File);
    EXPECT_EQ(readers[i].Read(c), expected[i]);
    EXPECT_TRUE(testsupport::ReadAll(c.File) == bytes) << "the read wrote the file";
    EXPECT_EQ(fs::last_write_time(c.File), c.Old);
  }
  // A write moves the time and changes the bytes, and the next read sees it.
  c.Age();
  const std::string bytes = testsupport::ReadAll(c.File);
  c.Exec("UPDATE tracks SET title = 'three' WHERE num = 2");
  EXPECT_FALSE(testsupport::ReadAll(c.File) == bytes);
  EXPECT_GT(fs::last_write_time(c.File), c.Old);
  EXPECT_EQ(ByTable(c), "one;three;");
}

}  // namespace read_leaves_file_test
