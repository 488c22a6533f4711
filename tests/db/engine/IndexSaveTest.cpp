// The index file's save after a run of writes: what it writes, and that the file it leaves
// is the one a save from nothing makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Files.h"
#include "db/storage/ETblFileManage.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"

using namespace enginetest;

namespace {

// Title String(20), Year Integer; records appended straight to the log.
class SavedTable {
public:
  SavedTable() : dm("t") {
    dm.FieldHeaders = {{"Title", std::uint8_t(ftString), 21, 0}, {"Year", std::uint8_t(ftInteger), 4, 0}};
    dm.TableHeader.FieldCount = 2;
    dm.TableHeader.IdFieldName = "RowNo";
    TRecordLayout layout;
    ComputeRecordLayout(internalCurrentVersion, dm.FieldHeaders, layout);
    dm.SetDerivedSizes(layout);
    dm.DatFile = store.OpenFile("t.dat", true, false, false);
    WriteTableHeaders(*dm.DatFile, dm.TableHeader, dm.FieldHeaders);
    dm.IdxFile = store.OpenFile("t.idx", true, false, false);
    dm.RecordsCache = std::make_unique<TaaRecordsArray>(&dm, false);
    dm.BufferLog = std::make_unique<TaaBufferLogArray>(dm.DatFile, nullptr, 0, dm.DataOffset, 0);
    dm.Opened = true;
  }

  void Append(std::int32_t Year) {
    std::vector<std::uint8_t> r(std::size_t(dm.RecordSize), 0);
    const std::string title = "t" + std::to_string(Year % 1000);
    std::memcpy(r.data(), title.data(), title.size());
    std::memcpy(r.data() + dm.FieldOffsets[1], &Year, 4);
    const std::int32_t n = dm.TableHeader.RecordCount;
    const std::uint32_t id = std::uint32_t(n + 1);
    std::memcpy(r.data() + dm.DataSize, &id, 4);
    dm.RecordsCache->AppendRecord(r.data());
    dm.TableHeader.RecordCount = n + 1;
    dm.TableHeader.ChangeCounter += 1;
    dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, r.data(), dm.RecordSize, n, nullptr, 0);
    for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) dm.UnbuildIndex(i);
  }

  std::vector<std::uint8_t> Bytes(TAbstractFile& F) {
    std::vector<std::uint8_t> b(std::size_t(F.GetSize()));
    F.SetPosition(0);
    F.ReadBuffer(b.data(), std::int32_t(b.size()));
    return b;
  }

  TMemoryPlainFileSystem store{"MEMORY"};
  TQorDataManager dm;
};

}  // namespace

// A save after a statement's appends writes the blocks of each array that changed, the
// hashes and the seal; the file it leaves is byte for byte the file a save of the whole
// table into an empty file makes. Rewritten whole, each batch of inserts wrote (and the
// container journalled) every index in full, a cost that grew with the table.
TEST(IndexSave, ASaveWritesWhatChangedAndLeavesTheWholeSavesFile) {
  struct Case {
    const char* Name;
    std::vector<const char*> Indexes;  // each on the field of its name
    std::int32_t Step;  // the next key: ascending, or each the smallest yet
    std::int64_t MostWritten;  // bytes a save of 100 appends may write; -1 any
  };
  const std::vector<Case> cases = {
      // The appended keys sort last: the array's last block and its new ones change.
      {"appended at the end", {"Year"}, 1, 40 << 10},
      // Each new key sorts first: every entry moves, every block is written.
      {"inserted in front", {"Year"}, -1, -1},
      // Each array has room to grow where it lies: a second one does not move either.
      {"two arrays", {"Year", "Year"}, 1, 80 << 10},
      {"two arrays, the second's keys scattered", {"Year", "Title"}, 1, -1},
  };
  constexpr std::int32_t Rows = 40000, More = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SavedTable t;
    for (const char* f : c.Indexes)
      t.dm.AddIndex(std::string("By") + f + std::to_string(t.dm.IndexHeaders.size()), f, 0, "", "", true);
    std::int32_t key = 1000000;
    for (std::int32_t i = 0; i < Rows; ++i, key += c.Step) t.Append(key);
    t.dm.SaveIndexes();
    const std::int64_t whole = t.dm.IdxFile->GetSize();
    for (std::int32_t i = 0; i < More; ++i, key += c.Step) t.Append(key);
    TCountedFile counted(*t.dm.IdxFile);
    TAbstractFile* const real = t.dm.IdxFile;
    t.dm.IdxFile = &counted;
    t.dm.SaveIndexes();
    t.dm.IdxFile = real;
    if (c.MostWritten >= 0) {
      EXPECT_LE(counted.Written, c.MostWritten);
      EXPECT_GT(whole, 3 * c.MostWritten);  // the file is far larger than the bound
    }
    const std::vector<std::uint8_t> saved = t.Bytes(*real);
    // The same table saved from nothing.
    t.dm.IdxFile = t.store.OpenFile("fresh.idx", true, false, false);
    t.dm.SaveIndexes();
    EXPECT_TRUE(saved == t.Bytes(*t.dm.IdxFile)) << saved.size() << " bytes against " << t.dm.IdxFile->GetSize();
    // A save with nothing changed in between writes no array at all.
    TCountedFile again(*t.dm.IdxFile);
    TAbstractFile* const fresh = t.dm.IdxFile;
    t.dm.IdxFile = &again;
    t.dm.SaveIndexes();
    t.dm.IdxFile = fresh;
    EXPECT_LT(again.Written, 4096);
    EXPECT_TRUE(saved == t.Bytes(*fresh));
  }
}

namespace {

// The index file through a counter of its changes (sizes set, writes) that fails the
// change numbered StopAt, as a kill there would leave the file.
class TCutFile : public TCountedFile {
public:
  TCutFile(TAbstractFile& Inner, int StopAt) : TCountedFile(Inner), StopAt(StopAt) {}
  void SetSize(std::int64_t Size) override {
    Step();
    TCountedFile::SetSize(Size);
  }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    Step();
    return TCountedFile::Write(Buffer, Count);
  }
  int StopAt;
  int Steps = 0;

private:
  void Step() {
    if (Steps++ == StopAt) throw Exception("cut here");
  }
};

}  // namespace

// A save cut short at any of its writes, whether the arrays stay where they lie or move to
// a larger room, leaves a file whose next load gives every index as the records sort it:
// blocks already written, the last save's seal or none, never arrays taken as they lie.
TEST(IndexSave, ASaveCutShortAtAnyWriteLoadsTheRecordsIndexes) {
  constexpr std::int32_t Rows = 5000;
  for (const std::int32_t more : {100, 1500}) {  // the room holds 5,120 entries
    for (int stop = 0;; ++stop) {
      SCOPED_TRACE(std::to_string(more) + " appended, cut at change " + std::to_string(stop));
      SavedTable t;
      t.dm.AddIndex("ByYear", "Year", 0, "", "", true);
      t.dm.AddIndex("ByTitle", "Title", 0, "", "", true);
      std::int32_t key = 1000000;
      for (std::int32_t i = 0; i < Rows; ++i) t.Append(key++);
      t.dm.SaveIndexes();
      for (std::int32_t i = 0; i < more; ++i) t.Append(key++);
      std::vector<std::vector<std::int32_t>> want;
      for (std::size_t i = 0; i < t.dm.IndexHeaders.size(); ++i) {
        t.dm.BuildIndex(std::int32_t(i), 1);
        const TaaIntArray& a = *t.dm.IndexArrays[i];
        want.emplace_back(a.Items.begin(), a.Items.begin() + a.Count);
      }
      TCutFile cut(*t.dm.IdxFile, stop);
      TAbstractFile* const real = t.dm.IdxFile;
      t.dm.IdxFile = &cut;
      bool whole = true;
      try {
        t.dm.SaveIndexes();
      } catch (const Exception&) {
        whole = false;
      }
      t.dm.IdxFile = real;
      t.dm.LoadIndexes();
      ASSERT_EQ(t.dm.IndexHeaders.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        const TaaIntArray& a = *t.dm.IndexArrays[i];
        EXPECT_TRUE(std::vector<std::int32_t>(a.Items.begin(), a.Items.begin() + a.Count) == want[i])
            << t.dm.IndexHeaders[i].Name;
      }
      if (whole) {
        EXPECT_GT(stop, 2);
        break;
      }
    }
  }
}
