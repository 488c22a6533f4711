// BLOB fields of the dataset: the stream modes, the cache across repeated opens in
// edit state, cancel, read-only datasets, the NULL flag on close and the change event.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"

using datasettest::FolderDb;
using testsupport::MessageOf;

namespace datasetblobtest {

struct BlobTable {
  FolderDb Db;
  std::unique_ptr<TQorDataset> D;
  int Changes = 0;
  BlobTable() {
    Db.Create("B", {{"Id", ftAutoInc}, {"Data", ftBlob}, {"N", ftInteger}});
    D.reset(Db.Dataset("B"));
    D->Open();
    D->AppendRecord({Variant(), Variant(1)});
    D->Edit();
    Put(bmWrite, "stored");
    D->Post();
  }
  TField* Data() { return D->FieldByName("Data"); }
  std::string Get(TBlobStreamMode Mode = bmRead) {
    std::unique_ptr<TStream> s = D->CreateBlobStream(Data(), Mode);
    std::string out(std::size_t(s->Size()), '\0');
    if (!out.empty()) s->ReadBuffer(out.data(), std::int64_t(out.size()));
    return out;
  }
  void Put(TBlobStreamMode Mode, const std::string& Bytes) {
    std::unique_ptr<TStream> s = D->CreateBlobStream(Data(), Mode);
    s->WriteBuffer(Bytes.data(), std::int64_t(Bytes.size()));
  }
  std::string Stored() {
    TMemoryStream m;
    D->GetDataManager()->ReadBLOBValue(&m, 0, 0);
    return std::string(static_cast<const char*>(m.Memory()), std::size_t(m.Size()));
  }
};

TEST(DatasetBlob, StreamModes) {
  BlobTable t;
  EXPECT_EQ(t.Get(), "stored");
  t.D->Edit();
  {
    // Read-write keeps the value and starts at 0.
    std::unique_ptr<TStream> s = t.D->CreateBlobStream(t.Data(), bmReadWrite);
    EXPECT_EQ(s->Size(), 6);
    EXPECT_EQ(s->Position(), 0);
    s->WriteBuffer("ST", 2);
  }
  EXPECT_EQ(t.Get(), "STored");
  t.Put(bmWrite, "new");  // write truncates
  EXPECT_EQ(t.Get(), "new");
  EXPECT_EQ(t.Stored(), "stored");  // unsaved until the post
  t.D->Post();
  EXPECT_EQ(t.Stored(), "new");
  {
    std::unique_ptr<TStream> s = t.D->CreateBlobStream(t.Data(), bmRead);
    EXPECT_EQ(MessageOf([&] { s->Write("x", 1); }), "Error in TQorBlobStream.Write - blob stream is read only!");
  }
}

TEST(DatasetBlob, CancelDiscardsUnsavedContent) {
  BlobTable t;
  t.D->Edit();
  t.Put(bmWrite, "draft");
  EXPECT_EQ(t.Get(), "draft");
  t.D->Cancel();
  EXPECT_EQ(t.Get(), "stored");
  EXPECT_EQ(t.Stored(), "stored");
}

// Reading RecNo in edit state keeps the unsaved BLOB: the post stores it.
TEST(DatasetBlob, RecNoInEditStateKeepsTheUnsavedValue) {
  BlobTable t;
  t.D->Edit();
  t.Put(bmWrite, "edited bytes");
  EXPECT_EQ(t.D->RecNo(), 1);
  t.D->Post();
  EXPECT_EQ(t.Stored(), "edited bytes");
  EXPECT_EQ(t.Get(), "edited bytes");
}

TEST(DatasetBlob, ClosingSetsTheNullFlagBySize) {
  BlobTable t;
  EXPECT_FALSE(t.Data()->IsNull());
  t.D->Edit();
  t.Put(bmWrite, "");
  EXPECT_TRUE(t.Data()->IsNull());
  t.D->Post();
  EXPECT_TRUE(t.Data()->IsNull());
  t.D->Edit();
  t.Put(bmWrite, "x");
  EXPECT_FALSE(t.Data()->IsNull());
  t.D->Post();
  EXPECT_FALSE(t.Data()->IsNull());
}

TEST(DatasetBlob, OnlyAWriteRaisesTheFieldChange) {
  BlobTable t;
  int changes = 0;
  TDataSource source(nullptr);
  source.SetDataSet(t.D.get());
  source.OnDataChange = [&](TObject*, TField* f) {
    if (f == t.Data()) ++changes;
  };
  t.D->Edit();
  t.Get(bmRead);
  t.Get(bmReadWrite);
  EXPECT_EQ(changes, 0);
  t.Put(bmReadWrite, "w");
  EXPECT_EQ(changes, 1);
  t.D->Cancel();
}

TEST(DatasetBlob, ReadOnlyDatasetAndNoActiveRecord) {
  FolderDb db;
  db.Create("R", {{"Id", ftAutoInc}, {"Data", ftBlob}});
  std::unique_ptr<TQorDataset> d(db.Dataset("R"));
  d->ReadOnly = true;
  d->Open();
  EXPECT_EQ(MessageOf([&] { d->CreateBlobStream(d->FieldByName("Data"), bmWrite); }),
            "Error in TQorDataset.CreateBlobStream - Dataset is read only!");
  EXPECT_EQ(MessageOf([&] { TQorBlobStream s(d->FieldByName("Data"), bmWrite); }),
            "Error in TQorBlobStream.Create - Dataset is read only!");
  d->Close();
  // The store keeps the read-only mode its first dataset gave it: another database.
  FolderDb other;
  other.Create("R", {{"Id", ftAutoInc}, {"Data", ftBlob}});
  std::unique_ptr<TQorDataset> e(other.Dataset("R"));
  e->Open();
  // An empty table: no active record, the stream moves nothing and changes nothing.
  {
    TQorBlobStream s(e->FieldByName("Data"), bmWrite);
    EXPECT_FALSE(s.Opened);
    EXPECT_EQ(s.Write("abc", 3), 0);
    EXPECT_EQ(s.Size(), 0);
  }
  EXPECT_EQ(e->RecordCount(), 0);
}

TEST(DatasetBlob, InsertWritesTheNewRecordsValue) {
  BlobTable t;
  t.D->Insert();
  t.Put(bmWrite, "first of insert");
  t.D->FieldByName("N")->SetAsInteger(2);
  t.D->Post();
  EXPECT_EQ(t.Get(), "first of insert");
  t.D->First();
  EXPECT_EQ(t.Get(), "stored");
  // Deleting the first record moves the second into its slot with its BLOB.
  t.D->Delete();
  EXPECT_EQ(t.D->FieldByName("N")->AsInteger(), 2);
  EXPECT_EQ(t.Get(), "first of insert");
}

// The count hint reserves room for the BLOB headers of the records it promises: they
// stay where they are as the table fills up to it. A hint past reason reserves a
// bounded room (an unbounded one would ask for 64 GiB here).
TEST(DatasetBlob, CountHintReservesRoomForTheHeaders) {
  FolderDb db;
  db.Create("H", {{"Id", ftAutoInc}, {"Note", ftMemo}});
  std::int32_t rows = 0;
  for (std::int32_t hint : {2500, INT32_MAX}) {
    std::unique_ptr<TQorDataset> d(db.Dataset("H"));
    d->ExpectedRecordCount = hint;
    d->Open();
    const TQorDataManager& dm = *d->GetDataManager();
    const BLOBHeaderType* at = nullptr;
    for (std::int32_t i = 0; i < (hint == 2500 ? 2000 : 5); ++i, ++rows) {
      d->Insert();
      d->FieldByName("Note")->SetAsString("note " + std::to_string(rows));
      d->Post();
      if (!at) at = dm.BLOBHeaders.Headers.data();
    }
    EXPECT_GE(dm.BLOBHeaders.Headers.capacity(), std::size_t(std::min(hint, 1 << 23)));
    EXPECT_LE(dm.BLOBHeaders.Headers.capacity(), std::size_t(1) << 23);
    if (hint == 2500) {
      EXPECT_EQ(dm.BLOBHeaders.Headers.data(), at);
    }
    d->Close();
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("H"));
  d->Open();
  ASSERT_EQ(d->RecordCount(), rows);
  d->Last();
  EXPECT_EQ(d->FieldByName("Note")->AsString(), "note " + std::to_string(rows - 1));
  d->First();
  EXPECT_EQ(d->FieldByName("Note")->AsString(), "note 0");
}

// A value read back before its flush is written to the ".bdf" early (its blocks belong
// to no published value); the flush that publishes its index still puts the ".bdf" on
// the device first, or a power cut could leave the index pointing at blocks that never
// reached it.
TEST(DatasetBlob, AValueReadBeforeItsFlushIsSyncedByTheFlush) {
  FolderDb db;
  db.Create("W", {{"Id", ftAutoInc}, {"Note", ftMemo}});
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("W"));
    d->Open();
    d->Insert();
    d->FieldByName("Note")->SetAsString("first");
    d->Post();
    TQorDataManager& dm = *d->GetDataManager();
    dm.FlushBuffers();
    ASSERT_TRUE(dm.BdfFile && dm.BufferLog);
    enginetest::TCountedFile bdf(*dm.BdfFile);
    TAbstractFile* const real = dm.BdfFile;
    dm.BdfFile = dm.BufferLog->BlobFile = &bdf;
    const auto restore = core::OnScopeExit([&] { dm.BdfFile = dm.BufferLog->BlobFile = real; });
    d->Edit();
    d->FieldByName("Note")->SetAsString(std::string(3000, 'n'));
    d->Post();
    EXPECT_EQ(bdf.Written, 0);  // still in the log
    TMemoryStream value;
    dm.ReadBLOBValue(&value, 0, 0);
    EXPECT_EQ(value.Size(), 3000);
    EXPECT_GE(bdf.Written, 3000);
    EXPECT_EQ(bdf.Syncs, 0);
    dm.FlushBuffers();
    EXPECT_EQ(bdf.Syncs, 1);
    // The next flush has nothing of it left to sync.
    d->Edit();
    d->FieldByName("Note")->SetAsString("");
    d->Post();
    dm.FlushBuffers();
    EXPECT_EQ(bdf.Syncs, 1);
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("W"));
  d->Open();
  EXPECT_EQ(d->FieldByName("Note")->AsString(), "");
}

}  // namespace datasetblobtest
