// The database manager's table-file operations on a folder, a container and memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/engine/QorTable_DatabaseManager.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;
using testsupport::TempDir;

// Mode picks both the path the test prepares and the store type handed to the manager. Name only
// labels the case.
struct StoreCase {
  const char* Name;
  std::uint8_t Mode;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const StoreCase& Case, std::ostream* Out) { *Out << Case.Name; }

class DatabaseManagerFiles : public ::testing::TestWithParam<StoreCase> {};

TEST_P(DatabaseManagerFiles, OpenWriteRenameDelete) {
  TempDir dir;
  TPFSManager registry;
  std::string path = dir.path().string();
  // The manager opens a container but does not create one, so the file has to exist before
  // OpenContainer. The folder case uses the temporary directory itself as its path.
  if (GetParam().Mode == pfsContainerStore) {
    path = dir.file("db.mbd");
    ASSERT_TRUE(registry.CreateContainer(path, "", false, dfmNormal));
  }
  if (GetParam().Mode == pfsMemoryStore) path = "MEMORY";
  TQorDatabaseManager db(registry, path, GetParam().Mode);
  db.OpenContainer();
  EXPECT_FALSE(db.FileExists("t.dat", 0));
  // Store type 0 means the database's own store, so the same calls serve all three cases. The
  // first flag asks for creation; with it false, a file that is not there raises an exception, as
  // the last check shows.
  TAbstractFile* f = db.OpenFile("t.dat", 0, true, false, false);
  f->WriteBuffer("table bytes", 11);
  db.CloseFile(f);
  EXPECT_TRUE(db.FileExists("t.dat", 0));
  EXPECT_TRUE(db.RenameFile("t.dat", "u.dat", 0));
  EXPECT_FALSE(db.FileExists("t.dat", 0));
  f = db.OpenFile("u.dat", 0, false, false, true);
  EXPECT_EQ(WholeFile(*f), "table bytes");
  db.CloseFile(f);
  EXPECT_TRUE(db.DeleteFile("u.dat", 0));
  EXPECT_FALSE(db.FileExists("u.dat", 0));
  // Deleting a file that is already gone reports false and does not throw, unlike opening one.
  EXPECT_FALSE(db.DeleteFile("u.dat", 0));
  EXPECT_NE(MessageOf([&] { db.OpenFile("missing.dat", 0, false, false, false); }), "<no exception>");
}

// The name generator ends each test name with Folder, Container or Memory in place of an index.
// GoogleTest accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Stores, DatabaseManagerFiles,
                         ::testing::Values(StoreCase{"Folder", pfsDiskStore}, StoreCase{"Container", pfsContainerStore},
                                           StoreCase{"Memory", pfsMemoryStore}),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.Name); });

// A table opened in memory on a folder database starts as the stored file and keeps
// its changes in memory.
TEST(DatabaseManager, MemoryCopyOfAStoredFile) {
  TempDir dir;
  TPFSManager registry;
  testsupport::WriteAll(dir.file("t.dat"), "stored content");
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  TAbstractFile* m = db.OpenFile("t.dat", pfsMemoryStore, false, false, false);
  EXPECT_EQ(m->GetPosition(), 0);
  EXPECT_EQ(WholeFile(*m), "stored content");
  // Back to the start after the whole read, so the six bytes replace "stored" and the rest stays:
  // "STORED content".
  m->SetPosition(0);
  m->WriteBuffer("STORED", 6);
  db.CloseFile(m);
  EXPECT_EQ(testsupport::ReadAll(dir.file("t.dat")), "stored content");
  // Open again: the memory file, not a second copy.
  m = db.OpenFile("t.dat", pfsMemoryStore, false, false, false);
  EXPECT_EQ(WholeFile(*m), "STORED content");
  // A file the database does not have leaves no empty copy behind.
  EXPECT_NE(MessageOf([&] { db.OpenFile("none.dat", pfsMemoryStore, false, false, false); }), "<no exception>");
  EXPECT_FALSE(db.FileExists("none.dat", pfsMemoryStore));
}

TEST(DatabaseManager, MissingOrLockedContainer) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager missing(registry, dir.file("none.mbd"), pfsContainerStore);
  // Opening a missing container does not throw. The failure shows as a null file system and in the
  // registry's LastOpenError; later queries answer false, and only OpenFile raises.
  missing.OpenContainer();
  EXPECT_EQ(missing.GetFileSystem(0), nullptr);
  EXPECT_EQ(registry.LastOpenError, pfsErrNotFound);
  EXPECT_FALSE(missing.FileExists("t.dat", 0));
  EXPECT_FALSE(missing.DeleteFile("t.dat", 0));
  EXPECT_FALSE(missing.RenameFile("t.dat", "u.dat", 0));
  // The creation flag applies to the file inside the container, so it cannot make up for the
  // absent container.
  EXPECT_NE(MessageOf([&] { missing.OpenFile("t.dat", 0, true, false, false); }).find("cannot be opened"),
            std::string::npos);

  ASSERT_TRUE(registry.CreateContainer(dir.file("pw.mbd"), "right", false, dfmNormal));
  // OpenContainer is not called on this one, yet the password error is recorded by the time
  // GetFileSystem returns null.
  TQorDatabaseManager wrong(registry, dir.file("pw.mbd"), pfsContainerStore, "wrong");
  EXPECT_EQ(wrong.GetFileSystem(0), nullptr);
  EXPECT_EQ(registry.LastOpenError, pfsErrInvalidPassword);
  {
    TQorDatabaseManager right(registry, dir.file("pw.mbd"), pfsContainerStore, "right");
    right.OpenContainer();
    EXPECT_NE(registry.FindPFSHandle(dir.file("pw.mbd"), pfsContainerStore), nullptr);
  }
  // The manager closes its container when it goes.
  EXPECT_EQ(registry.FindPFSHandle(dir.file("pw.mbd"), pfsContainerStore), nullptr);
}

// In an in-memory container, store type 3 is the container itself.
TEST(DatabaseManager, InMemoryContainerServesTheMemoryStoreType) {
  TempDir dir;
  TPFSManager registry;
  // The true here makes the container an in-memory one, and the manager below is given a matching
  // true as its last argument.
  ASSERT_TRUE(registry.CreateContainer(dir.file("m.mbd"), "", true, dfmNormal));
  TQorDatabaseManager db(registry, dir.file("m.mbd"), pfsContainerStore, "", false, true);
  TAbstractPlainFileSystem* own = db.GetFileSystem(0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(db.GetFileSystem(pfsMemoryStore), own);
  TAbstractFile* f = db.OpenFile("t.dat", pfsMemoryStore, true, false, false);
  db.CloseFile(f);
  // Looked up through the container's own file system, which proves that the file created under
  // the memory store type landed there.
  EXPECT_TRUE(own->FileExists("t.dat"));
}
