// Old tables on open: 2.1 and 1.2 converted to the current layout in a new ".dat"
// swapped in when complete, 4.0 kept in its layout, BLOB tables below 2.199 refused,
// and a conversion a crash interrupted finished or forgotten on the next open.
#include <gtest/gtest.h>

#include "tests/db/engine/EngineTestSupport.h"
#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace {

struct OldRow {
  std::int32_t Id;
  const char* Title;  // null: NULL
  std::int32_t Year;
};

const OldRow OldRows[] = {{1, "alpha", 1999}, {2, nullptr, 2005}, {3, "Beta", -7}};

// A ".dat" in the short header layout written field by field: Title String(10),
// Year Integer, optionally Cover Blob; three records of 47 bytes from offset 120 (152
// with the BLOB field's header).
std::string OldTable(double Version, bool Blob) {
  const std::int32_t fieldCount = Blob ? 3 : 2;
  const std::int32_t flagsSize = Version < 1.24 ? 8 : 1;
  ByteImage b;
  b.I32(0, 3);
  b.Str(4, "RowNo");
  b.I32(28, fieldCount);
  b.I32(32, 3);
  b.F64(40, Version);
  b.U8(48, 0xF0);
  b.I32(52, 17);
  auto field = [&](int I, const std::string& Name, std::uint8_t Type, std::int32_t Size) {
    b.Str(56 + 32 * std::size_t(I), Name);
    b.U8(56 + 32 * std::size_t(I) + 21, Type);
    b.I32(56 + 32 * std::size_t(I) + 24, Size);
  };
  field(0, "Title", ftString, 11);
  field(1, "Year", ftInteger, 4);
  if (Blob) field(2, "Cover", ftBlob, 0);
  const std::size_t offset = 56 + 32 * std::size_t(fieldCount);
  for (std::size_t r = 0; r < std::size(OldRows); ++r) {
    const std::size_t at = offset + 47 * r;
    if (OldRows[r].Title) b.Text(at, OldRows[r].Title);
    b.I32(at + 11, OldRows[r].Year);
    b.I32(at + 15, OldRows[r].Id);
    b.U8(at + 19, OldRows[r].Title ? 0 : 1);  // NULL flags
    b.U8(at + 19 + std::size_t(flagsSize), 0xAB);  // checksum area: kept as it is
    b.Grow(at + 47);
  }
  return b.Bytes;
}

}  // namespace

class OldTables : public ::testing::Test {
protected:
  void SetUp() override { db = std::make_unique<TQorDatabaseManager>(registry, dir.path().string(), pfsDiskStore); }

  void Put(const std::string& Name, const std::string& Bytes) {
    TAbstractFile* f = db->OpenFile(Name, 0, true, false, false);
    if (!Bytes.empty()) f->WriteBuffer(Bytes.data(), std::int32_t(Bytes.size()));
    db->CloseFile(f);
  }
  std::string Get(const std::string& Name) { return testsupport::ReadAll(dir.file(Name)); }

  // Opens "t" and checks that it holds OldRows at Version.
  void ExpectRows(double Version) {
    TQorDataManager dm("t", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    EXPECT_DOUBLE_EQ(dm.TableHeader.Version, Version);
    ASSERT_EQ(dm.TableHeader.RecordCount, 3);
    for (std::int32_t r = 0; r < 3; ++r) {
      const std::uint8_t* p = dm.RecordsCache->GetRecordPtr(r);
      std::int32_t id, year;
      std::memcpy(&year, p + dm.FieldOffsets[1], 4);
      std::memcpy(&id, p + dm.DataSize, 4);
      EXPECT_EQ(id, OldRows[r].Id);
      EXPECT_EQ(year, OldRows[r].Year);
      EXPECT_EQ(IsNullFlagSet(p + dm.NullFlagsOffset, 0), OldRows[r].Title == nullptr) << "row " << r;
      if (OldRows[r].Title) {
        EXPECT_STREQ(reinterpret_cast<const char*>(p + dm.FieldOffsets[0]), OldRows[r].Title);
      }
      EXPECT_EQ(p[dm.CrcOffset], 0xAB) << "row " << r;
    }
    if (Version == FixedRecordsVersion) {
      EXPECT_EQ(dm.DatFile->GetSize(), 284 + 2 * 267 + 3 * dm.RecordSize) << "the whole file is in the current layout";
    }
    dm.DisconnectDataset(&ds);
  }

  testsupport::TempDir dir;
  TPFSManager registry;
  std::unique_ptr<TQorDatabaseManager> db;
  tablecrash::Dataset ds;
};

TEST_F(OldTables, OlderVersionsConvertedNewerKept) {
  struct Case {
    double Version;
    bool AddsCaseInsensitiveIndex;
  };
  for (const Case c : {Case{2.1, false}, Case{1.2, true}}) {
    SCOPED_TRACE(c.Version);
    Put("t.dat", OldTable(c.Version, false));
    ExpectRows(FixedRecordsVersion);
    EXPECT_FALSE(db->FileExists("t.cvt", 0));
    EXPECT_FALSE(db->FileExists("t.cvo", 0));
    ExpectRows(FixedRecordsVersion);  // and again, read as a current table
    TQorDataManager dm("t", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    EXPECT_EQ(dm.IndexOfName("@@Title") >= 0, c.AddsCaseInsensitiveIndex);
    dm.DisconnectDataset(&ds);
    dm.DeleteTable();
  }
  const std::string v40 = OldTable(4.0, false);
  Put("t.dat", v40);
  ExpectRows(4.0);
  EXPECT_EQ(Get("t.dat"), v40) << "a 4.0 table keeps its layout";
}

TEST_F(OldTables, BlobTablesBelow2199Refused) {
  Put("t.dat", OldTable(1.2, true));
  Put("t.bif", "");
  Put("t.bdf", "");
  TQorDataManager dm("t", db.get());
  EXPECT_EQ(MessageOf([&] { dm.ConnectDataset(&ds); }),
            std::string("Error in TQorDataManager.ConvertToCurrentTable - this table format is not supported, "
                        "version = 1.20\r\nPlease, contact us - mailto:") +
                EngineSupportAddress + " to solve this problem.");
  Put("t.dat", OldTable(2.1, true));
  Put("t.bif", std::string(12, '\x01'));
  EXPECT_EQ(MessageOf([&] { dm.ConnectDataset(&ds); }),
            std::string("Unsupported table format. Contact us at ") + EngineSupportAddress +
                " to convert this table to a new format.");
  EXPECT_EQ(Get("t.dat"), OldTable(2.1, true)) << "a refused table is left as it was";
  ds.ReadOnly = true;
  Put("t.dat", OldTable(2.1, false));
  EXPECT_EQ(MessageOf([&] { dm.ConnectDataset(&ds); }),
            "Error in TQorDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
}

TEST_F(OldTables, InterruptedConversionFinishedOrForgotten) {
  // Killed while the new file was written: the old table is converted again.
  Put("t.dat", OldTable(2.1, false));
  Put("t.cvt", std::string(100, '\x5A'));
  ExpectRows(FixedRecordsVersion);
  EXPECT_FALSE(db->FileExists("t.cvt", 0));
  // Killed between the renames: the complete new file is taken.
  ASSERT_TRUE(db->RenameFile("t.dat", "t.cvt", 0));
  Put("t.cvo", OldTable(2.1, false));
  ExpectRows(FixedRecordsVersion);
  EXPECT_FALSE(db->FileExists("t.cvo", 0));
  EXPECT_FALSE(db->FileExists("t.cvt", 0));
}
