// A write that fails half-way leaves the table as it was: the BLOB map entry of an
// insert whose record could not be appended is taken back, so later posts and the
// close still work and a reopen shows every record that was written.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
