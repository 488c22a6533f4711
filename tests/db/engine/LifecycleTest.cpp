// The data manager's lifecycle: create, connect (open results), write, close, reopen,
// empty, in a folder, a container and the memory store.
#include <gtest/gtest.h>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;
using testsupport::TempDir;

namespace {

// Runs the data manager through a table's whole life against real stores, with a plain struct in
// the place of the dataset that would normally be its client. The manager asks this client for
// password, modes and cache use, so a test steers a connection by setting fields before
// ConnectDataset. The parameterised fixture builds a store, creates tables in it and packs raw
// record buffers; its tests then write, reopen and empty them, or provoke the refusals. The
// remaining tests use a folder store to check what CreateTable accepts and how a failed close can
// be repeated.
struct StandInDataset : TQorDataManagerClient {
  bool InMemory = false, Temporary = false, ReadOnly = false, Encrypted = false, Cache = true;
  std::string Password;
  bool GetInMemory() const override { return InMemory; }
  bool GetTemporaryMode() const override { return Temporary; }
  std::string GetPassword() const override { return Password; }
  bool GetEncrypted() override { return Encrypted; }
  bool GetReadOnly() const override { return ReadOnly; }
  void SetReadOnly(bool Value) override { ReadOnly = Value; }
  std::int32_t GetRecordCountHint() const override { return 1000; }
  bool GetCacheEnabled() const override { return Cache; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

}  // namespace

struct LifecycleStore {
  const char* Name;
  std::uint8_t Mode;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LifecycleStore; without it, failure output would show the parameter as raw bytes.
void PrintTo(const LifecycleStore& Store, std::ostream* Out) { *Out << Store.Name; }

class TableLifecycle : public ::testing::TestWithParam<LifecycleStore> {
protected:
  void SetUp() override {
    std::string path = dir.path().string();
    // The container file has to exist before the database manager opens it, and it is created
    // through the same registry the manager is given. A fatal failure here leaves db null, but
    // GoogleTest then skips the test body.
    if (GetParam().Mode == pfsContainerStore) {
      path = dir.file("db.mbd");
      ASSERT_TRUE(registry.CreateContainer(path, "", false, dfmNormal));
    }
    if (GetParam().Mode == pfsMemoryStore) path = "MEMORY";
    db = std::make_unique<TQorDatabaseManager>(registry, path, GetParam().Mode);
    db->OpenContainer();
  }

  // The manager used for creating is local, so tests open the table later through a manager of
  // their own. Encryption is switched on by a non-empty Password and must be set before
  // CreateTable.
  void Create(const std::string& Name, bool Blob = true, const std::string& Password = "") {
    TQorDataManager dm(Name, db.get());
    dm.EncryptionOn = !Password.empty();
    dm.Password = Password;
    TFieldDefs fields;
    fields.Add("RowNo", ftAutoInc);
    fields.Add("Title", ftString, 20);
    fields.Add("Year", ftInteger);
    if (Blob) fields.Add("Cover", ftBlob);
    TIndexDefs indexes;
    indexes.Add("ByYear", "Year", TIndexOptions{});
    dm.CreateTable(fields, indexes, true, 1000);
  }

  // Packs a record by hand: field values at their offsets, then the 4-byte row identity at
  // DataSize. RowNo is the identity and has no field offset, so Title is 0 and Year is 1. The
  // buffer starts zeroed, which ends a short Title. With LastAutoInc at 0, the first row gets
  // identity 1.
  std::vector<std::uint8_t> Row(TQorDataManager& Dm, const std::string& Title, std::int32_t Year) {
    std::vector<std::uint8_t> r(std::size_t(Dm.RecordSize), 0);
    std::memcpy(r.data() + Dm.FieldOffsets[0], Title.data(), Title.size());
    std::memcpy(r.data() + Dm.FieldOffsets[1], &Year, 4);
    std::int32_t id = Dm.TableHeader.LastAutoInc + 1;
    std::memcpy(r.data() + Dm.DataSize, &id, 4);
    return r;
  }

  // Members are destroyed in reverse order: the database goes first, then the registry it uses,
  // then the folder holding the files.
  TempDir dir;
  TPFSManager registry;
  std::unique_ptr<TQorDatabaseManager> db;
};

TEST_P(TableLifecycle, CreateWriteCloseReopen) {
  Create("tracks");
  EXPECT_TRUE(db->FileExists("tracks.dat", 0));
  EXPECT_TRUE(db->FileExists("tracks.idx", 0));
  EXPECT_TRUE(db->FileExists("tracks.bif", 0));
  Create("plain", false);
  EXPECT_FALSE(db->FileExists("plain.bif", 0));
  EXPECT_FALSE(db->FileExists("plain.bdf", 0));
  {
    TQorDataManager dm("tracks", db.get());
    StandInDataset ds;
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    EXPECT_EQ(dm.TableHeader.IdFieldName, "RowNo");
    EXPECT_EQ(dm.TableHeader.RowIdKind, RowIdVisible);
    std::vector<std::string> names;
    for (const auto& h : dm.IndexHeaders) names.push_back(h.Name);
    // Create defines just ByYear; the other four indexes are the manager's own. The comparison
    // also fixes their order, and Cover gets no index.
    EXPECT_EQ(names, (std::vector<std::string>{"@RowNo", "@@Title", "@Title", "@Year", "ByYear"}));
    for (int i = 0; i < 30; ++i) {
      // Each record is paired with a BLOB record, and the deletion below removes number 3 from
      // both, so the two stay in step.
      dm.aaAddRecord(Row(dm, "t" + std::to_string(i), 2000 - i).data(), 0);
      dm.aaAddBLOBRecord();
    }
    dm.aaDeleteRecord(0, 3);
    dm.aaDeleteBLOBRecord(3);
    dm.DisconnectDataset(&ds);
    EXPECT_FALSE(dm.Opened);
  }
  TQorDataManager dm("tracks", db.get());
  StandInDataset ds;
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  EXPECT_EQ(dm.TableHeader.RecordCount, 29);
  // Deleting one of the 30 rows lowers the count to 29 but not the last identity, which stays 30.
  EXPECT_EQ(dm.TableHeader.LastAutoInc, 30);
  const std::int32_t byYear = dm.IndexOfName("ByYear");
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(byYear)];
  EXPECT_EQ(dm.IndexBuilt[std::size_t(byYear)], 1);
  std::int32_t year0, year1;
  // Items holds record numbers in index order, so the first two entries lead to the lowest years.
  // Row i has year 2000 - i: i = 29 gives 1971 and i = 28 gives 1972.
  std::memcpy(&year0, dm.RecordsCache->GetRecordPtr(a.Items[0]) + dm.FieldOffsets[1], 4);
  std::memcpy(&year1, dm.RecordsCache->GetRecordPtr(a.Items[1]) + dm.FieldOffsets[1], 4);
  EXPECT_EQ(year0, 1971);
  EXPECT_EQ(year1, 1972);
  // Emptying: no records, row identities from 1 again.
  dm.DisconnectDataset(&ds);
  dm.EmptyTable();
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  EXPECT_EQ(dm.TableHeader.RecordCount, 0);
  EXPECT_EQ(dm.TableHeader.LastAutoInc, 0);
  dm.DisconnectDataset(&ds);
}

// ConnectDataset reports expected refusals as return values: 255 for a missing table, 252 for a
// damaged header, 253 for a password that does not fit. A conflict with an already connected
// dataset raises an exception instead.
TEST_P(TableLifecycle, OpenResults) {
  TQorDataManager missing("none", db.get());
  StandInDataset ds;
  EXPECT_EQ(missing.ConnectDataset(&ds), 255);
  EXPECT_TRUE(missing.Datasets.empty());
  // A damaged header.
  TAbstractFile* f = db->OpenFile("bad.dat", 0, true, false, false);
  f->WriteBuffer("not a table at all, not at all", 30);
  db->CloseFile(f);
  TQorDataManager bad("bad", db.get());
  EXPECT_EQ(bad.ConnectDataset(&ds), 252);
  // Encrypted: no password, then a wrong one once a record is there.
  Create("secret", false, "pw");
  TQorDataManager enc("secret", db.get());
  EXPECT_EQ(enc.ConnectDataset(&ds), 253);
  ds.Password = "anything";  // without records there is nothing to check it against
  ASSERT_EQ(enc.ConnectDataset(&ds), 0);
  enc.aaAddRecord(Row(enc, "x", 1).data(), 0);  // now encrypted with "anything"
  enc.DisconnectDataset(&ds);
  ds.Password = "pw";
  // The password given at creation is now refused, because the first record was written under the
  // other one.
  EXPECT_EQ(enc.ConnectDataset(&ds), 253);
  ds.Password = "anything";
  ASSERT_EQ(enc.ConnectDataset(&ds), 0);
  StandInDataset other;
  other.Password = "other";
  other.Encrypted = true;
  EXPECT_EQ(MessageOf([&] { enc.ConnectDataset(&other); }),
            "TQorDataManager.ConnectDataset - Inavlid password for table \"secret\"");
  // The password of this client is still wrong, yet the message is about the mode, so the mode
  // conflict is checked first.
  other.InMemory = true;
  EXPECT_EQ(MessageOf([&] { enc.ConnectDataset(&other); }),
            "TQorDataManager.ConnectDataset - Cannot open dataset in both InMemory and other modes.");
  enc.DisconnectDataset(&ds);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableLifecycle,
                         ::testing::Values(LifecycleStore{"Folder", pfsDiskStore},
                                           LifecycleStore{"Container", pfsContainerStore},
                                           LifecycleStore{"Memory", pfsMemoryStore}),
                         [](const ::testing::TestParamInfo<LifecycleStore>& info) {
                           // The returned text becomes part of the test's name, so each must be
                           // unique and made of letters, digits or underscores.
                           return std::string(info.param.Name);
                         });

TEST(TableCreate, NamesAndTypes) {
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  TQorDataManager dm("t", &db);
  auto create = [&](std::vector<std::pair<std::string, TFieldType>> Fields) {
    TFieldDefs defs;
    // Strings get size 10 and every other type 0.
    for (auto& [name, type] : Fields) defs.Add(name, type, type == ftString ? 10 : 0);
    dm.CreateTable(defs, TIndexDefs(), false, 1000);
  };
  const std::string advice =
      "Make sure that the name doen't contain a period (.),bracket ([]) leading or trailing space, or non-printable "
      "character such as a carriage return";
  EXPECT_EQ(MessageOf([&] { create({{"a.b", ftInteger}}); }), "Invalid field name \"a.b\". " + advice);
  EXPECT_EQ(MessageOf([&] { create({{"[a]", ftInteger}}); }), "Invalid field name \"[a]\". " + advice);
  EXPECT_EQ(MessageOf([&] { create({{" a", ftInteger}}); }), "Invalid field name \" a\". " + advice);
  EXPECT_EQ(MessageOf([&] {
              create({{std::string(254, 'f'), ftInteger}});
            }),
            "Field name must have <= 253 chars. Please shorten field name \"" + std::string(254, 'f') + "\"");
  EXPECT_EQ(MessageOf([&] {
              create({{"v", TFieldType(13)}});
            }),
            "Error in TQorDataManager.CreateTable - Unsupported DB type!");
  EXPECT_EQ(MessageOf([&] {
              // The ftBytes field is refused for its size of 0, which the helper gives to
              // non-string types.
              create({{"big", ftString}, {"huge", ftBytes}});
            }),
            "Error in TQorDataManager.CreateTable - illegal ftBytes size !");
  // A carriage return inside a name passes; a second AutoInc is an Integer of 4 bytes.
  create({{"Id", ftAutoInc}, {"a\rb", ftString}, {"Other", ftAutoInc}});
  StandInDataset ds;
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  // Three fields were defined, but the first AutoInc became the row identity and is not listed, so
  // index 0 is the string field.
  ASSERT_EQ(dm.FieldHeaders.size(), 2u);
  EXPECT_EQ(dm.FieldHeaders[0].Name, "a\rb");
  EXPECT_EQ(dm.FieldHeaders[1].DataType, ftInteger);
  EXPECT_EQ(dm.FieldHeaders[1].Size, 4);
  dm.DisconnectDataset(&ds);
  // Without an AutoInc the hidden row identity gets a made-up name.
  TQorDataManager hidden("h", &db);
  TFieldDefs defs;
  defs.Add("Name", ftString, 5);
  hidden.CreateTable(defs, TIndexDefs(), false, 1000);
  ASSERT_EQ(hidden.ConnectDataset(&ds), 0);
  EXPECT_EQ(hidden.TableHeader.RowIdKind, RowIdHidden);
  // A starts-with test: the generated name must begin with "id", and the rest is left open.
  EXPECT_EQ(hidden.TableHeader.IdFieldName.rfind("id", 0), 0u);
  hidden.DisconnectDataset(&ds);
}

// A close whose flush fails says so and keeps the changes for another try.
TEST(TableClose, FailedFlushRaisesAndKeepsTheChanges) {
  enginetest::FixedWidthTables fixedWidth;
  TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  TQorDataManager dm("t", &db);
  TFieldDefs defs;
  defs.Add("Id", ftAutoInc);
  defs.Add("N", ftInteger);
  dm.CreateTable(defs, TIndexDefs(), false, 1000);
  StandInDataset ds;
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  std::vector<std::uint8_t> r(std::size_t(dm.RecordSize), 0);
  r[std::size_t(dm.DataSize)] = 1;
  dm.aaAddRecord(r.data(), 0);
  // The data file fails under the table (a lost drive): a file never opened reads and
  // writes nothing.
  const std::string dat = dir.file("t.dat");
  TAbstractFile* real = dm.DatFile;
  TMemoryFile broken(nullptr, "t.dat", false, false);
  dm.DatFile = &broken;
  dm.BufferLog->DataFile = &broken;
  EXPECT_EQ(MessageOf([&] { dm.CloseTable(); }),
            "TQorDataManager.CloseTable - Cannot flush changes. Probably the table is opened by other application.");
  EXPECT_TRUE(dm.Opened);
  EXPECT_EQ(dm.BufferLog->Count, 1);
  dm.DatFile = real;
  dm.BufferLog->DataFile = real;
  // The dataset stayed connected through the failed close, so disconnecting it closes the table
  // again, this time flushing the kept record to the real file.
  dm.DisconnectDataset(&ds);
  EXPECT_FALSE(dm.Opened);
  // Exactly one record follows the data offset, so the retry wrote the row once.
  EXPECT_EQ(testsupport::ReadAll(dat).size(), std::size_t(dm.DataOffset + dm.RecordSize));
}
