// The data manager's table files: opening through the database manager, reading the
// header, deleting and renaming the four files.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;
using testsupport::TempDir;

namespace {

// A current-layout table: String(10), Integer, Blob, two records of 47 bytes, then
// Extra bytes past the last record.
std::string TableBytes(double Version = 4.5, std::size_t Extra = 0) {
  ByteImage b;
  b.Str(4, "RowNo");
  b.I32(260, 3);
  b.I32(264, 2);
  b.F64(268, Version);
  b.U8(276, 0xF0);
  b.Str(284, "Title");
  b.U8(284 + 256, ftString);
  b.I32(284 + 259, 11);
  b.Str(551, "Year");
  b.U8(551 + 256, ftInteger);
  b.I32(551 + 259, 4);
  b.Str(818, "Cover");
  b.U8(818 + 256, ftBlob);
  b.Grow(1085 + 2 * 47 + Extra);
  return b.Bytes;
}

void PutTable(const TempDir& Dir, const std::string& Name, const std::string& Dat, bool Blobs = true) {
  testsupport::WriteAll(Dir.file(Name + ".dat"), Dat);
  if (Blobs) {
    testsupport::WriteAll(Dir.file(Name + ".bif"), "");
    testsupport::WriteAll(Dir.file(Name + ".bdf"), "");
  }
}

}  // namespace

TEST(TableFiles, OpenReadsTheHeaderAndCutsTheDataFile) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  TQorDataManager dm("t", &db);
  EXPECT_FALSE(dm.OpenFiles(false));  // no ".dat"
  PutTable(dir, "t", TableBytes(4.5, 30));
  ASSERT_TRUE(dm.OpenFiles(false));
  EXPECT_EQ(dm.TableHeader.IdFieldName, "RowNo");
  EXPECT_EQ(dm.RecordSize, 47);
  EXPECT_EQ(dm.DataOffset, 1085);
  EXPECT_TRUE(dm.HasBLOBs);
  EXPECT_NE(dm.BifFile, nullptr);
  EXPECT_NE(dm.BdfFile, nullptr);
  EXPECT_EQ(dm.DatFile->GetSize(), 1085 + 2 * 47);
  EXPECT_TRUE(std::filesystem::exists(dir.file("t.idx")));  // a missing ".idx" is created
  EXPECT_EQ(dm.InternalGetFieldNo("rowno", false), -1);
  EXPECT_EQ(dm.InternalGetFieldNo("YEAR", false), 1);
  EXPECT_EQ(dm.InternalGetFieldNo("none", false), -2);
  EXPECT_EQ(MessageOf([&] { dm.InternalGetFieldNo("none", true); }),
            "Error in TQorDataManager.InternalGetFieldNo - field \"none\" not found!");
  EXPECT_EQ(dm.GetFieldType(-1), ftAutoInc);
  EXPECT_EQ(dm.GetFieldType(3), ftAutoInc);
  EXPECT_EQ(dm.GetFieldType(2), ftBlob);
  dm.CloseFiles();
  EXPECT_EQ(dm.DatFile, nullptr);
  EXPECT_EQ(testsupport::ReadAll(dir.file("t.dat")).size(), 1085u + 2 * 47);
}

TEST(TableFiles, OpenFailures) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  // Read-only with no ".idx": refused, naming the file.
  PutTable(dir, "r", TableBytes());
  TQorDataManager ro("r", &db);
  ro.ReadOnly = true;
  EXPECT_EQ(MessageOf([&] { ro.OpenFiles(false); }),
            "TQorDataManager.OpenFiles - can not open file \"r.idx\", bCreated = 0, ReadOnly = 1");
  ro.CloseFiles();
  // BLOB fields without their files.
  PutTable(dir, "b", TableBytes(), false);
  TQorDataManager nb("b", &db);
  EXPECT_EQ(MessageOf([&] { nb.OpenFiles(false); }),
            "TQorDataManager.OpenFiles - can not open file \"b.bif\", bCreated = 0, ReadOnly = 0");
  nb.CloseFiles();
  // Between the layouts: read-only, and the data file is left as it is.
  PutTable(dir, "v", [] {
    ByteImage b;
    b.Str(4, "id");
    b.I32(28, 1);
    b.F64(40, 4.495);
    b.Str(56, "Name");
    b.U8(56 + 21, ftInteger);
    b.I32(56 + 24, 4);
    b.Grow(88 + 500);
    return b.Bytes;
  }());
  TQorDataManager v("v", &db);
  ASSERT_TRUE(v.OpenFiles(false));
  EXPECT_TRUE(v.ReadOnly);
  EXPECT_EQ(v.DatFile->GetSize(), 588);
  v.CloseFiles();
}

TEST(TableFiles, DeleteSkipsMissingFiles) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  testsupport::WriteAll(dir.file("t.dat"), "d");
  testsupport::WriteAll(dir.file("t.idx"), "i");
  TQorDataManager dm("t", &db);
  dm.DeleteTable();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TableFiles, RenameNeverOverwritesAndUndoesAFailure) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) testsupport::WriteAll(dir.file(std::string("t") + ext), ext);
  testsupport::WriteAll(dir.file("u.idx"), "another table's");
  TQorDataManager dm("t", &db);
  EXPECT_EQ(MessageOf([&] { dm.RenameTable("u"); }),
            "Error in TQorDataManager.RenameTable - t.idx file cannot be overwritten");
  EXPECT_EQ(dm.TableName, "t");
  EXPECT_EQ(testsupport::ReadAll(dir.file("u.idx")), "another table's");
  EXPECT_TRUE(std::filesystem::exists(dir.file("t.bdf")));
  // A rename that fails midway (a folder in the way of "w.idx") puts the rest back.
  std::filesystem::create_directory(dir.file("w.idx"));
  EXPECT_EQ(MessageOf([&] { dm.RenameTable("w"); }),
            "Error in TQorDataManager.RenameTable - t.idx file cannot be renamed.");
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    EXPECT_EQ(testsupport::ReadAll(dir.file(std::string("t") + ext)), ext);
    EXPECT_FALSE(std::filesystem::is_regular_file(dir.file(std::string("w") + ext))) << ext;
  }
  // A change of case only is no overwrite.
  dm.RenameTable("T");
  EXPECT_EQ(dm.TableName, "T");
  EXPECT_EQ(testsupport::ReadAll(dir.file("T.dat")), ".dat");
  dm.RenameTable("x");
  EXPECT_EQ(testsupport::ReadAll(dir.file("x.bdf")), ".bdf");
}

// In the memory store the table is copied in from the database on first opening.
TEST(TableFiles, MemoryStoreOpensACopy) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  PutTable(dir, "t", TableBytes(4.5, 10));
  testsupport::WriteAll(dir.file("t.idx"), "");
  TQorDataManager dm("t", &db);
  dm.StoreMode = pfsMemoryStore;
  ASSERT_TRUE(dm.OpenFiles(false));
  EXPECT_EQ(dm.DatFile->FileSystem->StoreType, pfsMemoryStore);
  EXPECT_EQ(dm.DatFile->GetSize(), 1085 + 2 * 47);
  EXPECT_EQ(testsupport::ReadAll(dir.file("t.dat")).size(), 1085u + 2 * 47 + 10);  // the stored file is untouched
  dm.CloseFiles();
}

// A rename is written down as an intent before the files move; a process killed between
// two files leaves some under each name, and the next manager of the store finishes the
// move. An intent cut short (no final line feed) was written before anything moved.
TEST(TableFiles, RenameCutShortIsFinishedByTheNextManager) {
  TempDir dir;
  const std::string container = dir.file("db.mbd");
  {
    TPFSManager registry;
    ASSERT_TRUE(registry.CreateContainer(container, "", false, dfmNormal));
  }
  const std::vector<std::string> exts = {".dat", ".idx", ".bif", ".bdf"};
  struct Case {
    std::uint8_t Mode;
    std::string Intent;
    std::size_t Moved;  // how many files (in the rename's order) already carry the new name
    bool Finished;
  };
  for (const Case& c : {Case{pfsDiskStore, "u\n", 1, true}, Case{pfsDiskStore, "u\n", 0, true},
                        Case{pfsDiskStore, "u\n", 4, true}, Case{pfsDiskStore, "u", 0, false},
                        Case{pfsContainerStore, "u\n", 2, true}, Case{pfsContainerStore, "u", 0, false}}) {
    SCOPED_TRACE(std::to_string(c.Mode) + " intent \"" + c.Intent + "\" moved " + std::to_string(c.Moved));
    const std::string path = c.Mode == pfsDiskStore ? dir.path().string() : container;
    TPFSManager registry;
    auto put = [&](TQorDatabaseManager& Db, const std::string& Name, const std::string& Bytes) {
      TAbstractFile* f = Db.OpenFile(Name, 0, true, false, false);
      f->Write(Bytes.data(), std::int32_t(Bytes.size()));
      Db.CloseFile(f);
    };
    {
      TQorDatabaseManager db(registry, path, c.Mode);
      for (const std::string& e : exts) put(db, "t" + e, "bytes of t" + e);
      put(db, "t.rnm", c.Intent);
      // The rename's own order: ".bdf", ".bif", ".idx", ".dat".
      for (std::size_t k = 0; k < c.Moved; ++k) ASSERT_TRUE(db.RenameFile("t" + exts[3 - k], "u" + exts[3 - k], 0));
    }
    TQorDatabaseManager next(registry, path, c.Mode);
    const std::string to = c.Finished ? "u" : "t", from = c.Finished ? "t" : "u";
    for (const std::string& e : exts) {
      EXPECT_FALSE(next.FileExists(from + e, 0)) << e;
      ASSERT_TRUE(next.FileExists(to + e, 0)) << e;
      TAbstractFile* f = next.OpenFile(to + e, 0, false, false, true);
      std::string bytes(std::size_t(f->GetSize()), '\0');
      f->Read(bytes.data(), std::int32_t(bytes.size()));
      next.CloseFile(f);
      EXPECT_EQ(bytes, "bytes of t" + e);
      next.DeleteFile(to + e, 0);
    }
    EXPECT_FALSE(next.FileExists("t.rnm", 0));
  }
}

// The rename through the data manager leaves no intent behind, and a stale intent under
// the new name cannot move the arriving files away later.
TEST(TableFiles, RenameLeavesNoIntent) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  for (const char* ext : {".dat", ".idx"}) testsupport::WriteAll(dir.file(std::string("t") + ext), ext);
  testsupport::WriteAll(dir.file("u.rnm"), "elsewhere\n");
  TQorDataManager dm("t", &db);
  dm.RenameTable("u");
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.rnm")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("u.rnm")));
  TQorDatabaseManager next(registry, dir.path().string(), pfsDiskStore);
  EXPECT_TRUE(next.FileExists("u.dat", 0));
  EXPECT_FALSE(next.FileExists("elsewhere.dat", 0));
  EXPECT_EQ(testsupport::ReadAll(dir.file("u.idx")), ".idx");
}

// A table rebuilt from a backup: while "<table>.mnt" names the backup, the next manager
// gives the table back from it (a half-built new table goes); once "<table>.mnd" names
// it, what is left of the backup goes and the new table stays. A "<table>.mnd" cut short
// while being written stands beside its ".mnt", which then decides.
TEST(TableFiles, RebuildMarksGiveBackOrLetGo) {
  const std::vector<std::string> exts = {".dat", ".idx", ".bif", ".bdf"};
  struct Case {
    std::vector<std::pair<const char*, const char*>> Marks;
    bool Back;
  };
  const Case cases[] = {{{{".mnt", "t_backup\n"}}, true},
                        {{{".mnd", "t_backup\n"}}, false},
                        {{{".mnt", "t_backup\n"}, {".mnd", "t_ba"}}, true},
                        {{{".mnt", "t_backup\n"}, {".mnd", ""}}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Marks.back().first) + " \"" + c.Marks.back().second + "\"");
    TempDir dir;
    for (const std::string& e : exts) {
      testsupport::WriteAll(dir.file("t_backup" + e), "old" + e);
      if (e != ".bdf") testsupport::WriteAll(dir.file("t" + e), "new" + e);  // cut short
    }
    for (const auto& [mark, text] : c.Marks) testsupport::WriteAll(dir.file(std::string("t") + mark), text);
    TPFSManager registry;
    TQorDatabaseManager next(registry, dir.path().string(), pfsDiskStore);
    EXPECT_TRUE(next.FileExists("t.dat", 0));
    const bool back = c.Back;
    for (const std::string& e : exts) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("t_backup" + e))) << e;
      if (back) {
        EXPECT_EQ(testsupport::ReadAll(dir.file("t" + e)), "old" + e);
      } else if (e != ".bdf") {
        EXPECT_EQ(testsupport::ReadAll(dir.file("t" + e)), "new" + e);
      }
    }
    for (const char* m : {".mnt", ".mnd", ".rnm"})
      EXPECT_FALSE(std::filesystem::exists(dir.file(std::string("t") + m)));
  }
}
