// The redo journal of a flush: its bytes, the replay of a complete journal when a table
// opens, the drop of a torn one, delete and rename taking it along, and records past the
// committed end going in place ahead of it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "db/common/ETblCipher_Protection.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Journal.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/storage/ESFSEngine.h"
#include "db/storage/ESFSFileCtrl.h"
#include "db/storage/ESingleFileSystem.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace {

std::vector<TaaJournalChange> SampleChanges() {
  return {{JournalChangeWrite, 1179, {1, 2, 3, 4, 5}},
          {JournalChangeSize, 4096, {}},
          {JournalChangeWrite, 0, {9}, JournalTargetBlobIndex}};
}

// Runs Body in a forked child, whose engine state dies with it, and gives the child's
// wait status: Body's result is its exit code, an exception makes it Thrown. -1 (a failed
// test already) when there was no child.
int ChildStatus(const std::function<int()>& Body, int Thrown) {
  return testsupport::RunInChild([&] {
           try {
             return Body();
           } catch (const std::exception&) {
             return Thrown;
           }
         })
      .value_or(-1);
}

}  // namespace

TEST(RedoJournal, RoundTripAndEveryTornOrDamagedFormRefused) {
  const std::vector<std::uint8_t> bytes = EncodeRedoJournal(SampleChanges());
  std::vector<TaaJournalChange> out;
  ASSERT_TRUE(DecodeRedoJournal(bytes.data(), bytes.size(), out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Offset, 1179);
  EXPECT_EQ(out[0].Bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(out[1].Kind, JournalChangeSize);
  EXPECT_EQ(out[1].Offset, 4096);
  EXPECT_EQ(out[2].Bytes, std::vector<std::uint8_t>{9});
  EXPECT_EQ(out[0].Target, JournalTargetData);
  EXPECT_EQ(out[2].Target, JournalTargetBlobIndex);
  // A target the journal does not know is damage.
  std::vector<TaaJournalChange> unknown = SampleChanges();
  unknown[1].Target = 2;
  const std::vector<std::uint8_t> foreign = EncodeRedoJournal(unknown);
  EXPECT_FALSE(DecodeRedoJournal(foreign.data(), foreign.size(), out));
  // Cut anywhere (a flush killed while writing it) or with any byte changed: dropped.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeRedoJournal(bytes.data(), n, out)) << "cut at " << n;
    EXPECT_TRUE(out.empty());
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::vector<std::uint8_t> bad = bytes;
    bad[i] ^= 0x40;
    EXPECT_FALSE(DecodeRedoJournal(bad.data(), bad.size(), out)) << "byte " << i;
  }
}

// The head's checksum is the common CRC-32 of the body, as journals written before
// carry it: over a short body, and over one long enough to be checked in parts.
TEST(RedoJournal, ChecksumIsTheCommonCrc32OfTheBody) {
  std::vector<std::uint8_t> big(300000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t((i * 2654435761u) >> 13);
  std::vector<TaaJournalChange> large = SampleChanges();
  large.push_back({JournalChangeWrite, 77, big});
  for (const auto& changes : {SampleChanges(), large}) {
    const std::vector<std::uint8_t> bytes = EncodeRedoJournal(changes);
    ASSERT_GT(bytes.size(), 20u);
    const std::uint32_t stored = std::uint32_t(bytes[16]) | std::uint32_t(bytes[17]) << 8 |
        std::uint32_t(bytes[18]) << 16 | std::uint32_t(bytes[19]) << 24;
    EXPECT_EQ(stored, ~Crc32Update(0xFFFFFFFFu, bytes.data() + 20, std::int32_t(bytes.size() - 20)));
  }
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, check, 9), 0xCBF43926u) << "the common CRC-32";
}

// Built change by change, the journal has EncodeRedoJournal's bytes; a write that
// continues the one before on the same target lengthens it.
TEST(RedoJournal, WriterMatchesTheEncoderAndJoinsOnlyWritesThatMeet) {
  TRedoJournalWriter w;
  const std::uint8_t a[] = {1, 2, 3}, b[] = {4, 5}, c[] = {6};
  w.WriteOrExtend(JournalTargetData, 100, a, 3);
  w.WriteOrExtend(JournalTargetData, 103, b, 2);  // joins
  w.WriteOrExtend(JournalTargetData, 106, c, 1);  // a byte apart: its own change
  w.WriteOrExtend(JournalTargetBlobIndex, 107, c, 1);  // another target
  w.SetSize(JournalTargetData, 4096);
  w.WriteOrExtend(JournalTargetData, 4096, a, 3);  // a size change stands between
  const std::vector<std::uint8_t> bytes = w.Finish();
  const std::vector<TaaJournalChange> expect = {{JournalChangeWrite, 100, {1, 2, 3, 4, 5}},
                                                {JournalChangeWrite, 106, {6}},
                                                {JournalChangeWrite, 107, {6}, JournalTargetBlobIndex},
                                                {JournalChangeSize, 4096, {}},
                                                {JournalChangeWrite, 4096, {1, 2, 3}}};
  EXPECT_EQ(bytes, EncodeRedoJournal(expect));
  std::vector<TaaJournalChange> out;
  ASSERT_TRUE(DecodeRedoJournal(bytes.data(), bytes.size(), out));
  ASSERT_EQ(out.size(), expect.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Offset, expect[i].Offset) << i;
    EXPECT_EQ(out[i].Bytes, expect[i].Bytes) << i;
    EXPECT_EQ(out[i].Target, expect[i].Target) << i;
  }
}

// Storage of StorageFor(the changes' bytes and heads) holds the whole journal: the bytes
// are built where they were given, never moved to fresh memory on the way.
TEST(RedoJournal, StorageForTheChangesHoldsTheWholeJournal) {
  const std::vector<std::uint8_t> image(913, 0x5A);
  for (const std::size_t changes : {std::size_t(1), std::size_t(2), std::size_t(1000)}) {
    SCOPED_TRACE(changes);
    const std::size_t body = changes * (image.size() + TRedoJournalWriter::ChangeHeadSize);
    std::vector<std::uint8_t> storage;
    storage.reserve(TRedoJournalWriter::StorageFor(body));
    const std::uint8_t* const given = storage.data();
    TRedoJournalWriter w(std::move(storage), body);
    for (std::size_t k = 0; k < changes; ++k)  // a record apart each: no two join
      w.WriteOrExtend(JournalTargetData, std::int64_t(k * 2 * image.size()), image.data(), image.size());
    const std::vector<std::uint8_t> bytes = w.Finish();
    EXPECT_EQ(bytes.data(), given);
    EXPECT_EQ(bytes.size(), TRedoJournalWriter::StorageFor(body));
  }
}

// Streamed a chunk at a time, the pieces laid at their offsets are the bytes the writer
// gives whole, whatever the chunk size: writes joined across a chunk's end, one write
// longer than a chunk, size changes. Until the head comes (last), no valid journal stands.
TEST(RedoJournal, StreamedJournalHasTheWholeJournalsBytes) {
  std::vector<std::uint8_t> big(3000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + 1);
  auto build = [&](TRedoJournalWriter& W) {
    for (std::int64_t r = 0; r < 40; ++r)  // records 0..19 meet, then every other one
      W.WriteOrExtend(JournalTargetData, (r < 20 ? r : 2 * r) * 100, big.data() + r, 100);
    W.SetSize(JournalTargetData, 9000);
    W.WriteOrExtend(JournalTargetData, 10, big.data(), big.size());
    W.WriteOrExtend(JournalTargetData, 10 + std::int64_t(big.size()), big.data(), 5);
    W.Write(JournalTargetBlobIndex, 0, big.data() + 9, 300);
  };
  TRedoJournalWriter whole;
  build(whole);
  const std::vector<std::uint8_t> expect = whole.Finish();
  for (const std::size_t chunk : {std::size_t(1), std::size_t(64), std::size_t(250), std::size_t(2999),
                                  expect.size() - 1, expect.size(), std::size_t(1) << 20}) {
    SCOPED_TRACE(chunk);
    std::vector<std::uint8_t> file;
    std::vector<std::int64_t> offsets;
    bool headSeen = false;
    TRedoJournalWriter w(std::vector<std::uint8_t>(7, 0xAB), 0);
    w.StreamTo(
        [&](std::int64_t At, const std::uint8_t* Data, std::size_t Size) {
          ASSERT_FALSE(headSeen) << "nothing follows the head";
          if (At == 0) headSeen = true;
          if (file.size() < std::size_t(At) + Size) file.resize(std::size_t(At) + Size);
          std::copy(Data, Data + Size, file.begin() + At);
          offsets.push_back(At);
          std::vector<TaaJournalChange> out;
          if (!headSeen) {
            EXPECT_FALSE(DecodeRedoJournal(file.data(), file.size(), out));
          }
        },
        chunk);
    build(w);
    EXPECT_TRUE(w.Finish().empty());
    EXPECT_TRUE(headSeen);
    EXPECT_EQ(file, expect);
    if (chunk > expect.size()) {
      EXPECT_EQ(offsets, std::vector<std::int64_t>{0}) << "one piece when it fits";
    } else {
      EXPECT_GT(offsets.size(), 2u);
    }
  }
}

namespace {

// Adds the rows First..Last of table "t" (Num ten times the row identity) and closes it.
void AddRows(TQorDatabaseManager& Db, tablecrash::Dataset& Ds, std::uint32_t First, std::uint32_t Last) {
  TQorDataManager dm("t", &Db);
  ASSERT_EQ(dm.ConnectDataset(&Ds), 0);
  for (std::uint32_t id = First; id <= Last; ++id) {
    const std::vector<std::uint8_t> r = tablecrash::RowImage(dm, id, std::int32_t(id * 10));
    dm.aaAddRecord(r.data(), 0);
    dm.aaAddBLOBRecord();
  }
  dm.DisconnectDataset(&Ds);
}

// The Num of every record of table "t", in record order.
std::vector<std::int32_t> Nums(TQorDatabaseManager& Db, tablecrash::Dataset& Ds) {
  TQorDataManager dm("t", &Db);
  EXPECT_EQ(dm.ConnectDataset(&Ds), 0);
  std::vector<std::int32_t> out;
  for (std::int32_t r = 0; r < dm.TableHeader.RecordCount; ++r) {
    std::int32_t v;
    std::memcpy(&v, dm.RecordsCache->GetRecordPtr(r) + dm.FieldOffsets[0], 4);
    out.push_back(v);
  }
  dm.DisconnectDataset(&Ds);
  return out;
}

// The changes of a flush that deletes record 0 of three (record 2 moves into its place).
std::vector<TaaJournalChange> DeleteFirstOfThreeChanges(TQorDataManager& Dm) {
  std::vector<TaaJournalChange> changes;
  const std::uint8_t* moved = Dm.RecordsCache->GetRecordPtr(2);
  changes.push_back({JournalChangeWrite, Dm.DataOffset, std::vector<std::uint8_t>(moved, moved + Dm.RecordSize)});
  changes.push_back({JournalChangeSize, Dm.DataOffset + 2 * Dm.RecordSize, {}});
  TableHeaderType h = Dm.TableHeader;
  h.RecordCount = 2;
  h.ChangeCounter += 1;
  changes.push_back({JournalChangeWrite, 0, EncodeTableHeaders(h, Dm.FieldHeaders)});
  return changes;
}

}  // namespace

class JournalReplay : public ::testing::Test {
protected:
  // The journal's changes land in place byte for byte in the fixed-width layout; the
  // packed layout's own kills are the crash harness's.
  enginetest::FixedWidthTables fixedWidth;
  void SetUp() override {
    db = std::make_unique<TQorDatabaseManager>(registry, dir.path().string(), pfsDiskStore);
    tablecrash::CreateCrashTable(*db, "t", "");
    AddRows(1, 3);
    EXPECT_FALSE(db->FileExists("t.jnl", 0)) << "an empty journal is removed at close";
  }

  void AddRows(std::uint32_t First, std::uint32_t Last) { ::AddRows(*db, ds, First, Last); }

  // Gives every other record (0, 2, ...) the Num Nums holds for it, each its own change.
  static void SetEveryOtherNum(TQorDataManager& Dm, const std::vector<std::int32_t>& Nums) {
    for (std::int32_t r = 0; r < Dm.TableHeader.RecordCount; r += 2) {
      std::uint32_t id;
      std::memcpy(&id, Dm.RecordsCache->GetRecordPtr(r) + Dm.DataSize, 4);
      const std::vector<std::uint8_t> changed = tablecrash::RowImage(Dm, id, Nums[std::size_t(r)]);
      Dm.aaModifyRecord(changed.data(), 0, r);
    }
  }

  // Gives every other record the Num Want holds for it when the table (opened writable,
  // so a waiting journal is replayed or dropped first) holds other Nums.
  void ResetEveryOtherNum(const std::vector<std::int32_t>& Want) {
    if (Nums() == Want) return;
    TQorDataManager dm("t", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    SetEveryOtherNum(dm, Want);
    dm.DisconnectDataset(&ds);
  }

  // In a child process, every other record changed to Want (each its own change) and
  // flushed with 64-byte journal chunks under a file-size limit of Limit bytes. The
  // child's wait status: exit 2 when the flush completed, SIGXFSZ when the limit
  // stopped it.
  int FlushEveryOtherUnderLimit(const std::vector<std::int32_t>& Want, rlim_t Limit) {
    return ChildStatus(
        [&] {
          TQorDataManager dm("t", db.get());
          if (dm.ConnectDataset(&ds) != 0) return 3;
          dm.DisableAutoFlush();
          dm.JournalChunkBytes = 64;
          SetEveryOtherNum(dm, Want);
          const rlimit limit{Limit, Limit};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
          dm.FlushBuffers();
          return 2;
        },
        5);
  }

  // The journal of a flush that deletes record 0 (record 2 moves into its place), as
  // written before the killed process could touch the ".dat".
  std::vector<std::uint8_t> DeleteJournal() {
    TQorDataManager dm("t", db.get());
    EXPECT_EQ(dm.ConnectDataset(&ds), 0);
    const std::vector<TaaJournalChange> changes = DeleteFirstOfThreeChanges(dm);
    dm.DisconnectDataset(&ds);
    return EncodeRedoJournal(changes);
  }

  std::vector<std::int32_t> Nums() { return ::Nums(*db, ds); }

  void PutJournal(const std::vector<std::uint8_t>& Bytes) {
    TAbstractFile* f = db->OpenFile("t.jnl", 0, true, false, false);
    f->WriteBuffer(Bytes.data(), std::int32_t(Bytes.size()));
    db->CloseFile(f);
  }

  testsupport::TempDir dir;
  TPFSManager registry;
  std::unique_ptr<TQorDatabaseManager> db;
  tablecrash::Dataset ds;
};

TEST_F(JournalReplay, CompleteJournalIsReplayedTornOneDropped) {
  ASSERT_EQ(Nums(), (std::vector<std::int32_t>{10, 20, 30}));
  const std::vector<std::uint8_t> journal = DeleteJournal();
  PutJournal(std::vector<std::uint8_t>(journal.begin(), journal.end() - 1));
  EXPECT_EQ(Nums(), (std::vector<std::int32_t>{10, 20, 30})) << "a torn journal changes nothing";
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
  PutJournal(journal);
  EXPECT_EQ(Nums(), (std::vector<std::int32_t>{30, 20}));
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
}

// A table's close syncs the emptied journal together with the index file it writes
// after it, so a crash in between can leave the last flush's journal whole: replayed
// over the files that already hold it, it changes nothing.
TEST_F(JournalReplay, AJournalReplayedAgainChangesNothing) {
  // The journal of a flush that gives record 1 the Num 21.
  std::vector<TaaJournalChange> changes;
  {
    TQorDataManager dm("t", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    changes.push_back({JournalChangeWrite, dm.DataOffset + dm.RecordSize, tablecrash::RowImage(dm, 2, 21)});
    changes.push_back({JournalChangeSize, dm.DataOffset + 3 * dm.RecordSize, {}});
    TableHeaderType h = dm.TableHeader;
    h.ChangeCounter += 1;
    changes.push_back({JournalChangeWrite, 0, EncodeTableHeaders(h, dm.FieldHeaders)});
    dm.DisconnectDataset(&ds);
  }
  const std::vector<std::uint8_t> journal = EncodeRedoJournal(changes);
  PutJournal(journal);
  ASSERT_EQ(Nums(), (std::vector<std::int32_t>{10, 21, 30}));
  const std::string dat = testsupport::ReadAll(dir.path() / "t.dat");
  PutJournal(journal);
  EXPECT_EQ(Nums(), (std::vector<std::int32_t>{10, 21, 30}));
  EXPECT_EQ(testsupport::ReadAll(dir.path() / "t.dat"), dat);
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
}

TEST_F(JournalReplay, DeleteAndRenameTakeTheJournalAlong) {
  const std::vector<std::uint8_t> journal = DeleteJournal();
  PutJournal(journal);
  {
    TQorDataManager dm("t", db.get());
    dm.RenameTable("u");
  }
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
  ASSERT_TRUE(db->FileExists("u.jnl", 0));
  {
    TQorDataManager dm("u", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    EXPECT_EQ(dm.TableHeader.RecordCount, 2) << "the renamed table's journal is replayed";
    dm.DisconnectDataset(&ds);
  }
  PutJournal(journal);  // a stale "t.jnl" must not be taken by a new table "t"
  {
    TQorDataManager dm("t", db.get());
    dm.DeleteTable();
  }
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
  // A journal left by a table in the way of a rename is refused like its other files.
  PutJournal(journal);
  TQorDataManager dm("u", db.get());
  EXPECT_EQ(enginetest::MessageOf([&] { dm.RenameTable("t"); }),
            "Error in TQorDataManager.RenameTable - u.jnl file cannot be overwritten");
}

// Records past the end the header on disk counts hold no committed bytes: a flush writes
// them in place before its journal, which then carries only the changed records and the
// header. A flush stopped before its journal (here: the journal cannot be made) leaves
// them past the end of the ".dat", and the next open gives the table as it was.
TEST_F(JournalReplay, RecordsPastTheCommittedEndGoInPlaceBeforeTheJournal) {
  const std::filesystem::path dat = dir.path() / "t.dat";
  const std::uintmax_t committed = std::filesystem::file_size(dat);
  std::int64_t recordSize = 0;
  {
    TQorDataManager dm("t", db.get());
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    recordSize = dm.RecordSize;
    dm.DisconnectDataset(&ds);
  }
  const int status = ChildStatus(
      [&] {
        TQorDataManager dm("t", db.get());
        if (dm.ConnectDataset(&ds) != 0) return 3;
        dm.DisableAutoFlush();
        for (std::uint32_t id = 4; id <= 5; ++id) {
          const std::vector<std::uint8_t> r = tablecrash::RowImage(dm, id, std::int32_t(id * 10));
          dm.aaAddRecord(r.data(), 0);
          dm.aaAddBLOBRecord();
        }
        const std::vector<std::uint8_t> changed = tablecrash::RowImage(dm, 1, 11);
        dm.aaModifyRecord(changed.data(), 0, 0);
        std::filesystem::create_directory(dir.path() / "t.jnl");
        dm.FlushBuffers();
        return 1;
      },
      0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the flush should fail at its journal";
  EXPECT_EQ(std::filesystem::file_size(dat), committed + std::uintmax_t(2 * recordSize))
      << "the two new records are in place, past the committed end";
  std::filesystem::remove(dir.path() / "t.jnl");
  EXPECT_EQ(Nums(), (std::vector<std::int32_t>{10, 20, 30})) << "the changed record waited for the journal";
  EXPECT_EQ(std::filesystem::file_size(dat), committed) << "the open cuts what the header does not count";
}

// A journal written a chunk at a time: a kill at any of its writes (the process stopped
// by a file-size limit as the journal grows) leaves a journal the next open drops and
// the table exactly as the last complete flush left it; unhindered, the flush lands.
TEST_F(JournalReplay, KillWhileTheJournalIsWrittenInChunksLeavesTheTableWhole) {
  AddRows(4, 60);
  const std::vector<std::int32_t> before = Nums();
  ASSERT_EQ(before.size(), 60u);
  std::vector<std::int32_t> after = before;
  for (std::size_t r = 0; r < after.size(); r += 2) after[r] += 1;
  const std::filesystem::path jnl = dir.path() / "t.jnl";
  std::set<std::size_t> cutAt;  // the sizes of the torn journals kills left behind
  int pastTheJournal = 0;
  bool landed = false;
  for (rlim_t limit = 32; limit < 64 * 1024 && !landed; limit += 96) {
    SCOPED_TRACE(limit);
    // Each try starts from the table before the flush.
    ResetEveryOtherNum(before);
    ASSERT_EQ(Nums(), before);
    const int status = FlushEveryOtherUnderLimit(after, limit);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      landed = true;
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    ASSERT_TRUE(std::filesystem::exists(jnl));
    const std::string left = testsupport::ReadAll(jnl);
    std::vector<TaaJournalChange> changes;
    if (DecodeRedoJournal(reinterpret_cast<const std::uint8_t*>(left.data()), left.size(), changes)) {
      // Killed past the journal, in place: the open makes the flush again.
      EXPECT_EQ(Nums(), after);
      ++pastTheJournal;
      continue;
    }
    cutAt.insert(left.size());
    EXPECT_EQ(Nums(), before) << "a torn journal is dropped and nothing changed in place";
  }
  ASSERT_TRUE(landed) << "no limit let the flush finish";
  EXPECT_GE(cutAt.size(), 5u) << "kills at several journal writes";
  EXPECT_GT(pastTheJournal, 0);
  EXPECT_EQ(Nums(), after);
}

// A read-only open writes nothing, so it cannot finish a flush a killed process left
// half done in place: it refuses the table, saying a writable open repairs it, rather
// than read records that may be half written. A clean table, and one whose journal is
// empty or torn (the ".dat" is then as the last finished flush left it), opens
// read-only without a single write, the journal left as it lies.
TEST_F(JournalReplay, ReadOnlyOpenRefusesAWaitingJournalAndWritesNothing) {
  AddRows(4, 60);
  const std::vector<std::int32_t> before = Nums();
  std::vector<std::int32_t> after = before;
  for (std::size_t r = 0; r < after.size(); r += 2) after[r] += 1;
  // Every file of the store with its bytes and modification time.
  using Files = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;
  auto files = [&] {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out[e.path().filename().string()] = {testsupport::ReadAll(e.path()), e.last_write_time()};
    return out;
  };
  tablecrash::Dataset ro;
  ro.ReadOnly = true;
  // The open result of a read-only open, and the rows it read when it opened.
  auto readOnly = [&](std::vector<std::int32_t>* Read) {
    TQorDataManager dm("t", db.get());
    const std::int32_t result = dm.ConnectDataset(&ro);
    if (result != 0) return result;
    for (std::int32_t r = 0; r < dm.TableHeader.RecordCount && Read; ++r) {
      std::int32_t v;
      std::memcpy(&v, dm.RecordsCache->GetRecordPtr(r) + dm.FieldOffsets[0], 4);
      Read->push_back(v);
    }
    dm.DisconnectDataset(&ro);
    return result;
  };
  const std::vector<std::uint8_t> deleteJournal = DeleteJournal();
  const std::vector<std::vector<std::uint8_t>> harmless = {
      {}, {deleteJournal.begin(), deleteJournal.end() - 1}, {deleteJournal.begin(), deleteJournal.begin() + 9}};
  for (std::size_t k = 0; k <= harmless.size(); ++k) {
    SCOPED_TRACE(k == 0 ? std::string("no journal")
                        : "a journal of " + std::to_string(harmless[k - 1].size()) + " bytes");
    if (k > 0) PutJournal(harmless[k - 1]);
    const Files stored = files();
    std::vector<std::int32_t> read;
    EXPECT_EQ(readOnly(&read), 0);
    EXPECT_EQ(read, before);
    EXPECT_EQ(files(), stored) << "a read-only open wrote";
  }
  std::filesystem::remove(dir.path() / "t.jnl");

  // Killed in the middle of a flush, past its journal: the process stopped by a
  // file-size limit as it writes the changes in place.
  bool waiting = false;
  for (rlim_t limit = 32; limit < 64 * 1024 && !waiting; limit += 96) {
    ResetEveryOtherNum(before);
    const int status = FlushEveryOtherUnderLimit(after, limit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status << ", limit " << limit;
    const std::string left = testsupport::ReadAll(dir.path() / "t.jnl");
    std::vector<TaaJournalChange> changes;
    waiting = DecodeRedoJournal(reinterpret_cast<const std::uint8_t*>(left.data()), left.size(), changes);
  }
  ASSERT_TRUE(waiting) << "no kill came after the journal";
  const Files stored = files();
  EXPECT_EQ(readOnly(nullptr), OpenResultNeedsWritable);
  {
    datasettest::Owner form;
    auto* database = new TQorDatabase(&form);
    database->SetDatabaseName(dir.path().string());
    database->Open();
    TQorDataset t(nullptr);
    t.DatabaseName = dir.path().string();
    t.TableName = "t";
    t.ReadOnly = true;
    EXPECT_EQ(enginetest::MessageOf([&] { t.Open(); }),
              "TQorDataset.OpenTable - table \"t\" was left in the middle of a flush and needs a writable open to "
              "be repaired.");
    EXPECT_FALSE(t.Active());
  }
  EXPECT_EQ(files(), stored) << "a read-only open wrote";
  // A writable open finishes the flush; read-only opens read it from then on.
  EXPECT_EQ(Nums(), after);
  EXPECT_FALSE(db->FileExists("t.jnl", 0));
  std::vector<std::int32_t> read;
  EXPECT_EQ(readOnly(&read), 0);
  EXPECT_EQ(read, after);
}

namespace {

// The syncs a container's files on the host have been asked for.
std::int64_t HostSyncs(const TESFSPlainFileSystem& Store) {
  std::int64_t n = 0;
  for (auto& part : Store.Container->PFM->HugeFile->Parts)
    if (auto* disk = dynamic_cast<TESFSDiskFile*>(part.get())) n += disk->SyncCount;
  return n;
}

}  // namespace

// A close after changes syncs a container twice: the journal, then the records in place.
// The emptied journal and the index file written after go to the device with the
// container's next sync (the index file checks itself at the next open), so the files'
// closes and the emptied journal's deletion sync nothing. What the close wrote is all
// there after a reopen.
TEST(JournalSyncs, ACloseAfterChangesSyncsTheContainerTwice) {
  enginetest::FixedWidthTables fixedWidth;
  testsupport::TempDir dir;
  TPFSManager registry;
  const std::string file = dir.file("db.mbd");
  ASSERT_TRUE(registry.CreateContainer(file, "", false, dfmNormal));
  TQorDatabaseManager db(registry, file, pfsContainerStore);
  tablecrash::CreateCrashTable(db, "t", "");
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(db.GetFileSystem(0));
  ASSERT_NE(store, nullptr);
  auto hostSyncs = [&] { return HostSyncs(*store); };
  tablecrash::Dataset ds;
  AddRows(db, ds, 1, 3);
  {
    TQorDataManager dm("t", &db);
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    const std::vector<std::uint8_t> changed = tablecrash::RowImage(dm, 2, 21);
    dm.aaModifyRecord(changed.data(), 0, 1);
    const std::int64_t before = hostSyncs();
    dm.DisconnectDataset(&ds);
    EXPECT_EQ(hostSyncs() - before, 2);
  }
  EXPECT_FALSE(db.FileExists("t.jnl", 0));
  EXPECT_EQ(Nums(db, ds), (std::vector<std::int32_t>{10, 21, 30}));
}

// A table only read syncs nothing at its close, though another file of the container was
// written since the last sync: that file's own close (or a flush) syncs it. A table read
// by each statement of a script paid the sync of what others had written.
TEST(JournalSyncs, AReadTablesCloseSyncsNothing) {
  testsupport::TempDir dir;
  TPFSManager registry;
  const std::string file = dir.file("db.mbd");
  ASSERT_TRUE(registry.CreateContainer(file, "", false, dfmNormal));
  TQorDatabaseManager db(registry, file, pfsContainerStore);
  tablecrash::CreateCrashTable(db, "t", "");
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(db.GetFileSystem(0));
  ASSERT_NE(store, nullptr);
  tablecrash::Dataset ds;
  AddRows(db, ds, 1, 3);
  TAbstractFile* other = db.OpenFile("other.bin", pfsContainerStore, true, false, false);
  other->WriteBuffer("unsynced", 8);
  const std::int64_t before = HostSyncs(*store);
  EXPECT_EQ(Nums(db, ds), (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(HostSyncs(*store) - before, 0);
  db.CloseFile(other);
  EXPECT_EQ(HostSyncs(*store) - before, 1);
}

// A statement's run of appends holds the log and flushes it many times on the way; those
// flushes write the records past the committed end and nothing more: no sync, no journal,
// no header, so the header on disk still counts the rows before the run (a kill leaves
// them) until the close commits the whole run with the syncs of one flush.
TEST(JournalSyncs, AHeldRunOfAppendsSyncsOnlyAtItsCommit) {
  testsupport::TempDir dir;
  TPFSManager registry;
  const std::string file = dir.file("db.mbd");
  ASSERT_TRUE(registry.CreateContainer(file, "", false, dfmNormal));
  TQorDatabaseManager db(registry, file, pfsContainerStore);
  tablecrash::CreateCrashTable(db, "t", "");
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(db.GetFileSystem(0));
  ASSERT_NE(store, nullptr);
  auto hostSyncs = [&] { return HostSyncs(*store); };
  tablecrash::Dataset ds;
  AddRows(db, ds, 1, 3);
  constexpr std::uint32_t Last = 3000;
  {
    TQorDataManager dm("t", &db);
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    // A hold of a few records' images: the run flushes the log every few records.
    dm.HoldWriteBack(std::int64_t(dm.RecordSize) * 8);
    const std::int64_t before = hostSyncs();
    for (std::uint32_t id = 4; id <= Last; ++id) {
      const std::vector<std::uint8_t> r = tablecrash::RowImage(dm, id, std::int32_t(id * 10));
      dm.aaAddRecord(r.data(), 0);
      dm.aaAddBLOBRecord();
    }
    EXPECT_EQ(hostSyncs() - before, 0);
    EXPECT_EQ(dm.FirstUncommittedRecord(), 3);
    EXPECT_LT(dm.BufferLog->Count, 100);  // the log was flushed on the way
    dm.ReleaseWriteBack();
    const std::int64_t run = hostSyncs();
    dm.DisconnectDataset(&ds);
    EXPECT_LE(hostSyncs() - run, 3);
  }
  std::vector<std::int32_t> want;
  for (std::uint32_t id = 1; id <= Last; ++id) want.push_back(std::int32_t(id * 10));
  EXPECT_EQ(Nums(db, ds), want);
}

// A flush of a packed table in a container sends its new root to the device in the same
// sync as its journal, which names the root. A journal naming a root that is not the
// table's (the sync cut short) is void: the table stays as the flush before left it. One
// naming the table's root is replayed.
TEST(RedoJournal, AJournalNamingAPackedRootNotOnTheDeviceIsVoid) {
  struct Case {
    std::uint64_t Ahead;  // the root named, past the table's
    std::vector<std::int32_t> Nums;
  };
  for (const Case& c : {Case{1, {10, 20, 30}}, Case{0, {30, 20}}}) {
    SCOPED_TRACE(c.Ahead);
    testsupport::TempDir dir;
    TPFSManager registry;
    TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
    tablecrash::Dataset ds;
    tablecrash::CreateCrashTable(db, "t", "");
    AddRows(db, ds, 1, 3);
    std::vector<TaaJournalChange> changes;
    {
      TQorDataManager dm("t", &db);
      ASSERT_EQ(dm.ConnectDataset(&ds), 0);
      ASSERT_NE(dm.PackedDat, nullptr);
      changes.push_back({JournalChangeRoot, std::int64_t(dm.PackedDat->RootSequence() + c.Ahead), {}});
      for (TaaJournalChange& change : DeleteFirstOfThreeChanges(dm)) changes.push_back(std::move(change));
      dm.DisconnectDataset(&ds);
    }
    const std::vector<std::uint8_t> journal = EncodeRedoJournal(changes);
    TAbstractFile* f = db.OpenFile("t.jnl", 0, true, false, false);
    f->WriteBuffer(journal.data(), std::int32_t(journal.size()));
    db.CloseFile(f);
    EXPECT_EQ(Nums(db, ds), c.Nums);
    EXPECT_FALSE(db.FileExists("t.jnl", 0));
  }
}
