// Table repair: the table rebuilt from its backup, duplicate row identities renumbered,
// unreadable BLOBs emptied, records that cannot be written cancelled and logged with
// the backup kept under its free name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

// Rewrites physical record RecNo of D's table through Change, below the dataset's checks.
template <class F>
void Damage(TQorDataset& D, std::int32_t RecNo, F Change) {
  TQorDataManager& dm = *D.GetDataManager();
  std::vector<std::uint8_t> image(dm.RecordsCache->GetRecordPtr(RecNo),
                                  dm.RecordsCache->GetRecordPtr(RecNo) + dm.RecordSize);
  Change(dm, image.data());
  dm.aaModifyRecord(image.data(), 0, RecNo);
}

}  // namespace

TEST(DatasetRepair, DuplicateRowIdentitiesAndUnreadableBlobs) {
  FolderDb db;
  db.Create("R", {{"Id", ftAutoInc}, {"N", ftInteger}, {"B", ftBlob}});
  auto t = db.Table("R");
  t->Open();
  for (int n = 1; n <= 5; ++n) {
    t->Insert();
    t->FieldByName("N")->SetAsInteger(n * 10);
    PutBlobValue(*t, "B", "blob " + std::to_string(n) + std::string(600, char('a' + n)));
    t->Post();
  }
  // Record 4 takes record 2's row identity.
  Damage(*t, 3, [](TQorDataManager& Dm, std::uint8_t* Image) {
    const std::uint32_t two = 2;
    std::memcpy(Image + Dm.DataSize, &two, 4);
  });
  t->Close();
  // The first block of the BLOB data file no longer matches its checksum.
  {
    std::fstream bdf(db.Dir.file("R.bdf"), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(bdf.good());
    bdf.seekp(40);
    bdf.write("XXXXXXXX", 8);
  }
  std::vector<double> progress;
  t->OnProgress = [&](TQorDataset*, double Percent, TaaProgressProcess Process) {
    EXPECT_EQ(Process, ppRepairTable);
    progress.push_back(Percent);
  };
  std::string log;
  EXPECT_TRUE(t->InternalRepairTable(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_FALSE(t->Active());
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "R_backup.dat"));
  EXPECT_EQ(progress.back(), 100);
  t->Open();
  ASSERT_EQ(t->RecordCount(), 5);
  std::vector<std::pair<int, int>> rows;  // (Id, N)
  int empty = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    rows.push_back({t->FieldByName("Id")->AsInteger(), t->FieldByName("N")->AsInteger()});
    const std::string b = BlobValue(*t, "B");
    if (b.empty()) ++empty;
    else EXPECT_EQ(b.substr(0, 6), "blob " + std::to_string(t->FieldByName("N")->AsInteger() / 10));
  }
  // The later of the two records with row identity 2 got the highest + 1.
  const std::vector<std::pair<int, int>> expected = {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 40}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(empty, 1);  // the damaged BLOB only
  // New records continue after the highest.
  t->Insert();
  t->FieldByName("N")->SetAsInteger(70);
  t->Post();
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 7);
}

TEST(DatasetRepair, RecordThatCannotBeWrittenKeepsTheBackup) {
  FolderDb db;
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("Q"));
    d->FieldDefs().Add("Id", ftAutoInc, 0);
    d->FieldDefs().Add("N", ftInteger, 0, true);
    d->FieldDefs().Add("B", ftBlob, 0);
    d->InternalCreateTable();
  }
  db.Create("Q_backup", {{"N", ftInteger}});
  db.Create("Q_backup0", {{"N", ftInteger}});
  auto t = db.Table("Q");
  EXPECT_EQ(MessageOf([&] {
              std::string log;
              auto missing = db.Table("Missing");
              missing->InternalRepairTable(log);
            }),
            "Error in TQorDataset.InternalRepairTable - table \"Missing\" does not exist.");
  t->Open();
  for (int n : {1, 2, 3}) {
    t->Insert();
    t->FieldByName("N")->SetAsInteger(n);
    t->Post();
  }
  // Record 2 loses its required value below the checks.
  Damage(*t, 1, [](TQorDataManager& Dm, std::uint8_t* Image) { SetNullFlag(Image + Dm.NullFlagsOffset, 0, true); });
  t->Close();
  std::string log;
  EXPECT_FALSE(t->InternalRepairTable(log));
  EXPECT_EQ(log,
            "Error in TQorTable.RepairTable - error while saving data. Invalid record #2\r\n"
            "Errors occured while repairing table. Original table is copied as \"Q_backup1\"");
  EXPECT_TRUE(std::filesystem::exists(db.Dir.path() / "Q_backup1.dat"));
  t->Open();
  std::string ns;
  for (t->First(); !t->Eof(); t->Next()) ns += std::to_string(t->FieldByName("N")->AsInteger()) + ",";
  EXPECT_EQ(ns, "1,3,");
  // The backup still holds every record.
  auto backup = db.Table("Q_backup1");
  backup->Open();
  EXPECT_EQ(backup->RecordCount(), 3);
}
