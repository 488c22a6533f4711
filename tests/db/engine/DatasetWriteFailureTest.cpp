// A write that fails half-way leaves the table as it was: the BLOB map entry of an
// insert whose record could not be appended is taken back, so later posts and the
// close still work and a reopen shows every record that was written.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/engine/QorTable_DatabaseManager.h"
#include "db/storage/ETblFileManage.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

void InsertWithBlob(TQorDataset& D, int N) {
  D.Insert();
  D.FieldByName("N")->SetAsInteger(N);
  PutBlobValue(D, "Data", "value " + std::to_string(N));
  D.Post();
}

}  // namespace

TEST(DatasetWriteFailure, FailedAppendTakesBackItsBlobRecord) {
  FolderDb db;
  db.Create("W", {{"Id", ftAutoInc}, {"Data", ftBlob}, {"N", ftInteger}});
  std::unique_ptr<TQorDataset> d(db.Dataset("W"));
  d->CacheDisabled = true;  // the small cache: one record a page, 25 pages
  d->Open();
  for (int n = 0; n < 25; ++n) InsertWithBlob(*d, n);
  TQorDataManager& dm = *d->GetDataManager();
  ASSERT_EQ(dm.RecordsCache->RecordsPerPage, 1);
  ASSERT_EQ(dm.RecordsCache->PageCount, 25);
  // Every page held: the records read, but the next append finds no page to take.
  for (int r = 0; r < 25; ++r) dm.RecordsCache->LockRecordPage(r);
  d->Insert();
  d->FieldByName("N")->SetAsInteger(99);
  PutBlobValue(*d, "Data", "never stored");
  EXPECT_EQ(MessageOf([&] { d->Post(); }), "TaaRecordsArray.GetPageToUse - There are no free pages.");
  d->Cancel();
  EXPECT_EQ(dm.TableHeader.RecordCount, 25);
  EXPECT_EQ(dm.BLOBMap.Count, 25);
  EXPECT_EQ(dm.BLOBFileHeader.RecordCount, 25);
  for (int r = 0; r < 25; ++r) dm.RecordsCache->UnlockRecordPage(r);
  // Later posts go to their own slots, and the close flushes everything.
  InsertWithBlob(*d, 25);
  InsertWithBlob(*d, 26);
  d->Close();
  d->Open();
  ASSERT_EQ(d->RecordCount(), 27);
  int n = 0;
  for (d->First(); !d->Eof(); d->Next(), ++n) {
    EXPECT_EQ(d->FieldByName("N")->AsInteger(), n);
    EXPECT_EQ(BlobValue(*d, "Data"), "value " + std::to_string(n));
  }
}

// A close whose flush fails keeps the table's changes for a later close, and lets go of
// the dataset everywhere: freed after such a close, a dataset was still listed by its
// database's store, which read it when the database closed (a reader beside another
// program's write crashed now and then).
TEST(DatasetWriteFailure, FailedCloseLeavesNoListHoldingTheDataset) {
  FolderDb db;
  db.Create("W", {{"Id", ftAutoInc}, {"N", ftInteger}});
  // The freed dataset as each list holds it, compared by address only.
  const TQorDatasetClient* goneFromStore = nullptr;
  const TQorDataManagerClient* goneFromTable = nullptr;
  TQorDataManager* dm = nullptr;
  TAbstractFile* real = nullptr;
  // A data file that fails under the table, as a lost drive does.
  TMemoryFile broken(nullptr, "W.dat", false, false);
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("W"));
    d->Open();
    d->Insert();
    d->FieldByName("N")->SetAsInteger(7);
    d->Post();
    dm = d->GetDataManager();
    real = dm->DatFile;
    dm->DatFile = &broken;
    dm->BufferLog->DataFile = &broken;
    goneFromStore = d.get();
    goneFromTable = d.get();
    EXPECT_NE(MessageOf([&] { d->Close(); }), "");
  }
  for (const TQorDatasetClient* c : db.Db->Manager->DataSets) EXPECT_NE(c, goneFromStore) << "the store";
  for (const TQorDataManagerClient* c : dm->Datasets) EXPECT_NE(c, goneFromTable) << "the table";
  // The changes wait in the open table, which the next open takes up and closes.
  dm->DatFile = real;
  dm->BufferLog->DataFile = real;
  std::unique_ptr<TQorDataset> again(db.Dataset("W"));
  again->Open();
  again->Close();
  again->Open();
  ASSERT_EQ(again->RecordCount(), 1);
  EXPECT_EQ(again->FieldByName("N")->AsInteger(), 7);
}
