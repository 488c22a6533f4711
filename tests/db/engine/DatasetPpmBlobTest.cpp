// BLOBs of tables compressed at levels 2 and 3 (the PPM coder) through the dataset:
// values from one byte to 4 MB are stored, overwritten and read back, the same after
// the database is closed and opened again; an empty value reads back empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/PpmSamples.h"

using datasettest::FolderDb;

namespace datasetppmblobtest {

std::string Text(const ppmsamples::Bytes& B) { return std::string(B.begin(), B.end()); }

// Values of the sizes that matter to the coder: one byte, one past a level-2 record of
// 819,200 input bytes, and 4 MB (three level-3 records); text and random bytes (which
// expand).
std::vector<std::string> Values(unsigned Seed) {
  using namespace ppmsamples;
  return {Text(Random(1, Seed)),     Text(Prose(2, Seed)),       Text(Random(511, Seed)),
          Text(Random(70000, Seed)), Text(Lyrics(819201, Seed)), Text(TagText(4 << 20, Seed))};
}

struct PpmTable {
  FolderDb Db;
  std::unique_ptr<TQorDataset> D;
  explicit PpmTable(TCompressionLevel Level) {
    std::unique_ptr<TQorDataset> c(Db.Dataset("P"));
    c->FieldDefs().Add("Id", ftAutoInc, 0);
    c->FieldDefs().Add("Data", ftBlob, 0);
    c->BLOBCompression = Level;
    c->InternalCreateTable();
    Open();
  }
  void Open() {
    D.reset(Db.Dataset("P"));
    D->Open();
  }
  void Reopen() {
    D.reset();
    Db.Db->Close();
    Db.Db->Open();
    Open();
  }
  void Put(const std::string& Bytes) {
    std::unique_ptr<TStream> s = D->CreateBlobStream(D->FieldByName("Data"), bmWrite);
    if (!Bytes.empty()) s->WriteBuffer(Bytes.data(), std::int64_t(Bytes.size()));
  }
  std::string Get() {
    std::unique_ptr<TStream> s = D->CreateBlobStream(D->FieldByName("Data"), bmRead);
    std::string out(std::size_t(s->Size()), '\0');
    if (!out.empty()) s->ReadBuffer(out.data(), std::int64_t(out.size()));
    return out;
  }
  void ExpectAll(const std::vector<std::string>& Want, const std::string& Where) {
    std::size_t i = 0;
    for (D->First(); !D->Eof(); D->Next(), ++i) {
      ASSERT_LT(i, Want.size()) << Where;
      std::string got = Get();
      EXPECT_EQ(got.size(), Want[i].size()) << Where << ", row " << i;
      EXPECT_TRUE(got == Want[i]) << Where << ", row " << i;
      EXPECT_EQ(D->FieldByName("Data")->IsNull(), Want[i].empty()) << Where << ", row " << i;
    }
    EXPECT_EQ(i, Want.size()) << Where;
  }
};

TEST(DatasetPpmBlob, StoreOverwriteAndReopenAtLevelsTwoAndThree) {
  for (TCompressionLevel level : {clDefault, clMax}) {
    SCOPED_TRACE("level " + std::to_string(int(level)));
    PpmTable t(level);
    std::vector<std::string> want = Values(7);
    for (const std::string& v : want) {
      t.D->Append();
      t.Put(v);
      t.D->Post();
    }
    t.ExpectAll(want, "stored");
    t.Reopen();
    EXPECT_EQ(t.D->GetDataManager()->TableHeader.BLOBCompression, level);
    t.ExpectAll(want, "stored, reopened");
    // Overwrite every value with one of another size and kind (the list reversed).
    std::vector<std::string> next = Values(8);
    std::reverse(next.begin(), next.end());
    std::size_t i = 0;
    for (t.D->First(); !t.D->Eof(); t.D->Next(), ++i) {
      t.D->Edit();
      t.Put(next[i]);
      t.D->Post();
    }
    t.ExpectAll(next, "overwritten");
    t.Reopen();
    t.ExpectAll(next, "overwritten, reopened");
  }
}

// The storage deletes an empty value rather than compressing it (the coder refuses an
// empty input): it reads back empty and NULL, also over an earlier value.
TEST(DatasetPpmBlob, EmptyValueReadsBackEmpty) {
  for (TCompressionLevel level : {clDefault, clMax}) {
    SCOPED_TRACE("level " + std::to_string(int(level)));
    PpmTable t(level);
    t.D->Append();
    t.Put("");
    t.D->Post();
    t.D->Append();
    t.Put("some text to replace");
    t.D->Post();
    t.D->Edit();
    t.Put("");
    t.D->Post();
    t.ExpectAll({"", ""}, "emptied");
    t.Reopen();
    t.ExpectAll({"", ""}, "emptied, reopened");
    TMemoryStream m;
    t.D->GetDataManager()->ReadBLOBValue(&m, 0, 1);
    EXPECT_EQ(m.Size(), 0);
  }
}

}  // namespace datasetppmblobtest
