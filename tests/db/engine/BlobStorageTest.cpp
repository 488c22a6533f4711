// BLOB storage of the data manager: a model test against a map of values, the
// allocation and rewrite cases, damaged indexes, and the ".bif" read back by Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "db/engine/ETblEngine_Files.h"
#include "tests/db/engine/BlobStorageTest.h"
#include "tests/db/engine/EngineTestSupport.h"

using namespace blobtest;
using enginetest::MessageOf;

namespace blobtest {

// The explicit length of 8 keeps the zero bytes, at which a plain C string would end. StoredForm
// compares just the first four bytes with a value; the rest make the head as long as the part that
// is dropped.
const std::string GraphicHead("\x01\x00\x00\x01\x10\x00\x00\x00", 8);

// What a field gives back for a written value: a Graphic field drops the picture header.
std::string StoredForm(std::int32_t FieldNo, const std::string& Value) {
  // The size test comes first so that bytes 8 and 9 exist before they are read. A value of 8 head
  // bytes, "BM" and 100 more is 110 bytes long and is expected back as the last 102. On a field
  // other than PictureField the same bytes are expected back whole.
  if (FieldNo == PictureField && Value.size() >= 10 && Value.compare(0, 4, GraphicHead, 0, 4) == 0 && Value[8] == 'B' &&
      Value[9] == 'M')
    return Value.substr(8);
  return Value;
}

// Draws sizes around the block size, since allocation changes at block borders. Of 100 shapes, 8
// give an empty value, 37 up to one block, 45 up to four blocks and 10 up to 20000 bytes. Plain
// modulo on the generator is used because the standard fixes the output of mt19937 but not that of
// its distributions, so a seed gives the same sizes on another library.
std::string RandomBlobValue(std::mt19937& Rng, std::int32_t BlockSize) {
  const int shape = int(Rng() % 100);
  std::size_t size;
  if (shape < 8) size = 0;
  else if (shape < 45) size = 1 + Rng() % std::uint32_t(BlockSize);
  else if (shape < 90) size = 1 + Rng() % std::uint32_t(4 * BlockSize);
  else size = 1 + Rng() % 20000;
  std::string v(size, '\0');
  // Half of the values are random bytes, which hardly compress, and half repeat a short word,
  // which compresses well. At a compressing level the stored size thus falls on either side of
  // what the value's own size suggests.
  if (Rng() % 2) {
    for (char& c : v) c = char(Rng());
  } else {
    const std::string word = "track" + std::to_string(Rng() % 50) + " ";
    for (std::size_t i = 0; i < size; ++i) v[i] = word[i % word.size()];
  }
  // About one in six values of ten bytes or more gets the picture header, whatever field it is
  // meant for, so the other fields are also tried with bytes they must keep. The size test keeps
  // v[8] and v[9] inside the string.
  if (size >= 10 && Rng() % 6 == 0) {
    v.replace(0, 8, GraphicHead);
    v[8] = 'B';
    v[9] = 'M';
  }
  return v;
}

using Runs = std::vector<BLOBPartType>;

// Ordering by the first block is enough for the walk in ExpectRunsTileTheFile: of two runs with
// the same start, the second one fails there, because the first has already moved the expected
// position on.
void SortRuns(Runs& R) {
  std::sort(R.begin(), R.end(),
            [](const BLOBPartType& a, const BLOBPartType& b) { return a.FirstBlock < b.FirstBlock; });
}

// Every block below NextBlock belongs to exactly one run: a value's, a free one or one
// waiting for the next flush.
void ExpectRunsTileTheFile(TQorDataManager& Dm) {
  // Collects the runs from three places: the values of records in the map, the free list, and the
  // runs released since the last flush. Leaving one of them out would show up as a gap in the walk
  // below.
  Runs all;
  for (std::int32_t r = 0; r < Dm.BLOBMap.Count; ++r)
    for (std::int32_t j = 0; j < Dm.BLOBFileHeader.BLOBFieldCount; ++j) {
      // BLOBMap gives the position of a record's first header and field j lies j places after it.
      // Headers and Parts are parallel, so the same position serves both.
      const auto& parts = Dm.BLOBHeaders.Parts[std::size_t(Dm.BLOBMap.Items[std::size_t(r)] + j)];
      // The number of runs is kept twice, as the size of the list and as PartCount in the header,
      // and the two must agree.
      ASSERT_EQ(std::int32_t(parts.size()),
                Dm.BLOBHeaders.Headers[std::size_t(Dm.BLOBMap.Items[std::size_t(r)] + j)].PartCount);
      all.insert(all.end(), parts.begin(), parts.end());
    }
  // Count says how many entries are in use, so the copy stops there and not at the end of Items.
  for (const TaaBLOBPartsArray* list : {&Dm.FreeParts, &Dm.ReleasedParts})
    all.insert(all.end(), list->Items.begin(), list->Items.begin() + list->Count);
  SortRuns(all);
  // Walks the sorted runs with the block expected next. Runs 0+3, 3+1 and 4+2 move it to 3, 4 and
  // 6, and NextBlock must then be 6. A start above the expected block is a gap, one below it an
  // overlap.
  std::int32_t at = 0;
  for (const auto& run : all) {
    ASSERT_EQ(run.FirstBlock, at) << "gap or overlap";
    ASSERT_GT(run.BlockCount, 0);
    at += run.BlockCount;
  }
  EXPECT_EQ(at, Dm.BLOBHeaders.NextBlock);
  EXPECT_EQ(Dm.BLOBFileHeader.FreePartCount, Dm.FreeParts.Count);
}

// The blocks the ".bif" on disk gives to values.
Runs DiskValueRuns(TQorDataManager& Dm) {
  // Reads the index back from the file and not from the manager's memory, so between flushes it
  // still shows the state of the last index written.
  const std::vector<std::uint8_t> block = ReadBLOBIndexFile(*Dm.BifFile, Dm.TableHeader.Version, Dm.TableName);
  const BLOBFileHeaderType h = DecodeBLOBFileHeader(block.data());
  Runs out;
  // Goes by the layout: 24 bytes of file header, 32 for a BLOB header, 8 for a run. The free runs
  // at the end of the block are left out, since a pending write may go into those.
  for (std::int32_t i = 0; i < h.RecordCount * h.BLOBFieldCount; ++i) {
    const BLOBHeaderType b = DecodeBLOBHeader(block.data() + 24 + 32 * i);
    for (std::int32_t p = 0; p < b.PartCount; ++p) out.push_back(DecodeBLOBPart(block.data() + b.PartsOffset + 8 * p));
  }
  return out;
}

// Runs are half-open, so neighbours do not overlap: for 3+1 and 4+1 the second comparison is 4 <
// 4. For 0+2 and 1+1 both comparisons hold, as block 1 is in both.
bool Overlap(const BLOBPartType& A, const BLOBPartType& B) {
  return A.FirstBlock < B.FirstBlock + B.BlockCount && B.FirstBlock < A.FirstBlock + A.BlockCount;
}

// No pending BLOB write goes into blocks that the index on disk still gives to a value.
void ExpectPendingWritesMissDiskValues(TQorDataManager& Dm) {
  // This is the rule that keeps old values readable: if a flush stopped after the data but before
  // the new index, the index on disk would still lead to whole values.
  const Runs disk = DiskValueRuns(Dm);
  for (std::int32_t i = 0; i < Dm.BufferLog->Count; ++i) {
    const TaaBufferLogEntry& e = Dm.BufferLog->Entries[std::size_t(i)];
    // Entries of another kind are passed over before BlobParts is touched.
    if (e.Kind != TaaBufferLogArray::KindBlob) continue;
    for (std::int32_t p = 0; p < e.BlobParts->Count; ++p)
      for (const auto& d : disk)
        ASSERT_FALSE(Overlap(e.BlobParts->Items[std::size_t(p)], d))
            << "pending run " << e.BlobParts->Items[std::size_t(p)].FirstBlock << " hits a published value";
  }
}

}  // namespace blobtest

// One shape of table for the model test. An empty Password stands for a table without encryption,
// and Name becomes part of the test's name.
struct BlobModelCase {
  const char* Name;
  bool Memory;
  std::uint8_t Level;
  const char* Password;
  std::int32_t BlockSize;
};
// GoogleTest finds this overload by its argument type and prints the name for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const BlobModelCase& C, std::ostream* Out) { *Out << C.Name; }

class BlobModel : public ::testing::TestWithParam<BlobModelCase> {};

// Runs the same random operations on the table and on a vector of rows, where row r holds the
// three values of record r. After a step the two must agree in record order as well as in values,
// so the model has to copy how the table renumbers records.
TEST_P(BlobModel, RandomOperationsAgainstAMap) {
  const BlobModelCase& c = GetParam();
  BlobTable t(c.Memory, c.Level, c.Password, c.BlockSize);
  // The seed is built from the case, so a failing run can be repeated and the eight cases draw
  // different sequences: 15872 for Level0_Plain_512, 15880 for Level1_Password_512. An empty
  // password still has its closing zero byte to read at index 0.
  std::mt19937 rng(std::uint32_t(c.BlockSize * 31 + c.Level * 7 + (c.Password[0] ? 1 : 0) + (c.Memory ? 3 : 0)));
  std::vector<std::array<std::string, 3>> model;
  // An ASSERT in here leaves the lambda and not the test, so the loop relies on its
  // HasFatalFailure check to stop. The counts are compared first, which keeps the reads below
  // within the table's records.
  auto verifyAll = [&] {
    ASSERT_EQ(t.Dm().TableHeader.RecordCount, std::int32_t(model.size()));
    ASSERT_EQ(t.Dm().BLOBFileHeader.RecordCount, std::int32_t(model.size()));
    for (std::size_t r = 0; r < model.size(); ++r)
      for (int j = 0; j < 3; ++j)
        ASSERT_EQ(t.Read(BlobFieldNos[j], std::int32_t(r)), model[r][std::size_t(j)]) << r << "/" << j;
  };
  for (int step = 0; step < 700; ++step) {
    SCOPED_TRACE(step);
    // Out of 100 draws, 14 add a record, 8 delete one, 40 write a value, 20 read one, 8 flush, 3
    // reopen and 7 write an empty value. Adding is forced while the table is empty, because the
    // other steps on a value need a record.
    const int op = int(rng() % 100);
    const std::int32_t n = std::int32_t(model.size());
    // The test for zero avoids a modulo by zero on an empty table.
    const std::int32_t r = n ? std::int32_t(rng() % std::uint32_t(n)) : 0;
    const int j = int(rng() % 3);
    if (n == 0 || op < 14) {
      t.Add();
      model.push_back({});
    } else if (op < 22) {
      t.Delete(r);
      // Deleting moves the last record into the hole and does not shift the ones behind it. With
      // rows 0 to 4, deleting 1 puts row 4 in place 1 and leaves four rows. If r is the last row,
      // it is assigned to itself and then popped.
      model[std::size_t(r)] = model.back();
      model.pop_back();
    } else if (op < 62) {
      const std::string v = RandomBlobValue(rng, c.BlockSize);
      t.Write(BlobFieldNos[j], r, v);
      // The model keeps what a read should return, which for a picture is 8 bytes shorter than
      // what was written.
      model[std::size_t(r)][std::size_t(j)] = StoredForm(BlobFieldNos[j], v);
    } else if (op < 82) {
      ASSERT_EQ(t.Read(BlobFieldNos[j], r), model[std::size_t(r)][std::size_t(j)]);
    } else if (op < 90) {
      t.Dm().FlushBuffers();
      // After a flush the index on disk no longer names the released runs, so none may be left
      // waiting.
      ASSERT_EQ(t.Dm().ReleasedParts.Count, 0);
    } else if (op < 93) {
      // Reopening drops the state in memory, so the comparison that follows rests on what the
      // table keeps in its files.
      t.Reopen();
      verifyAll();
    } else {
      t.Write(BlobFieldNos[j], r, "");
      model[std::size_t(r)][std::size_t(j)].clear();
      // An empty value holds no blocks at all, not one unused block.
      ASSERT_EQ(t.Dm().BLOBHeaders.Headers[std::size_t(t.Dm().BLOBMap.Items[std::size_t(r)] + j)].PartCount, 0);
    }
    // Both checks run after each step, reads included, so the SCOPED_TRACE number names the
    // operation that broke a rule and not a later one that tripped over it.
    ExpectRunsTileTheFile(t.Dm());
    ExpectPendingWritesMissDiskValues(t.Dm());
    // An ASSERT in a helper or in verifyAll returns from that function alone. Without this line
    // the loop would go on with a table and a model that no longer match.
    if (HasFatalFailure()) return;
  }
  // The first pass checks the state with writes possibly still pending, the second the same values
  // after a reopen.
  verifyAll();
  t.Reopen();
  verifyAll();
  ExpectRunsTileTheFile(t.Dm());
}

// The cases vary level, password, block size and store. A block of 100 bytes makes longer chains
// of runs and is not a power of two; with 4096 many values fit in one block.
INSTANTIATE_TEST_SUITE_P(Shapes, BlobModel,
                         ::testing::Values(BlobModelCase{"Level0_Plain_512", false, 0, "", 512},
                                           BlobModelCase{"Level1_Plain_512", false, 1, "", 512},
                                           BlobModelCase{"Level0_Password_512", false, 0, "secret", 512},
                                           BlobModelCase{"Level1_Password_512", false, 1, "secret", 512},
                                           BlobModelCase{"Level0_Plain_100", false, 0, "", 100},
                                           BlobModelCase{"Level1_Password_100", false, 1, "secret", 100},
                                           BlobModelCase{"Level1_Plain_4096_Memory", true, 1, "", 4096},
                                           BlobModelCase{"Level0_Password_100_Memory", true, 0, "pw", 100}),
                         [](const ::testing::TestParamInfo<BlobModelCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in such names and
                           // needs them to differ within the suite.
                           return std::string(info.param.Name);
                         });

// The PPM levels through the table, an empty value among them.
TEST(BlobStorage, PpmLevelsThroughTheTable) {
  for (std::uint8_t level : {std::uint8_t(2), std::uint8_t(3)}) {
    SCOPED_TRACE(int(level));
    BlobTable t(false, level, "", 512);
    // 400 lines with 37 different numbers make 8690 bytes of repeating text, so a stored size
    // below a third, 2896, shows that the level really compresses.
    const std::string text = [] {
      std::string s;
      for (int i = 0; i < 400; ++i) s += "line " + std::to_string(i % 37) + " of the lyrics\n";
      return s;
    }();
    t.Add();
    t.Add();
    t.Write(CoverField, 0, text);
    t.Write(NotesField, 1, "x");
    // Overwrites a one-byte value with an empty one, so the reopened table must give back an empty
    // string for a field that once had blocks.
    t.Write(NotesField, 1, "");
    EXPECT_LT(t.Dm().BLOBHeaders.Headers[0].StoredSize, std::int32_t(text.size()) / 3);
    t.Reopen();
    EXPECT_EQ(t.Read(CoverField, 0), text);
    EXPECT_EQ(t.Read(NotesField, 1), "");
    EXPECT_EQ(t.Read(PictureField, 0), "");
  }
}

// At level 0 without a password the stored size equals the value's size. 1300 bytes need three
// blocks of 512, as two hold just 1024, and the data file grows by whole blocks to 3 * 512 = 1536.
TEST(BlobStorage, ValueSizesAndBlocks) {
  BlobTable t(false, 0, "", 512);
  t.Add();
  t.Write(CoverField, 0, std::string(1300, 'v'));
  const BLOBHeaderType& h = t.Dm().BLOBHeaders.Headers[0];
  EXPECT_EQ(h.StoredSize, 1300);
  EXPECT_EQ(h.DataSize, 1300);
  ASSERT_EQ(h.PartCount, 1);
  EXPECT_EQ(t.Dm().BLOBHeaders.Parts[0][0].BlockCount, 3);
  t.Dm().FlushBuffers();
  EXPECT_EQ(t.Dm().BdfFile->GetSize(), 1536);
}

// Calls the allocator directly on hand-made free lists. It takes from the last free run towards
// the first and goes to NextBlock when the list is used up. For 5 blocks from 10+2 and 40+2 it
// takes 40+2, then 10+2, then one new block at 50, which moves NextBlock to 51. A run larger than
// needed gives its front: 4 out of 40+5 leave 44+1.
TEST(BlobStorage, FreeRunWalks) {
  struct Case {
    const char* Name;
    Runs Free;
    std::int32_t N;
    Runs Taken, FreeAfter;
    std::int32_t NextAfter;
  } cases[] = {
      {"splits the last run", {{10, 2}, {40, 5}}, 4, {{40, 4}}, {{10, 2}, {44, 1}}, 50},
      {"takes both, then the end", {{10, 2}, {40, 2}}, 5, {{40, 2}, {10, 2}, {50, 1}}, {}, 51},
      {"exact fit", {{10, 2}, {40, 3}}, 3, {{40, 3}}, {{10, 2}}, 50},
      {"no free runs", {}, 2, {{50, 2}}, {}, 52},
  };
  BlobTable t(true, 0, "", 512);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TQorDataManager& dm = t.Dm();
    // The cases share one table, so each sets up the free list and NextBlock anew and does not
    // depend on what the case before it left.
    dm.FreeParts.SetCount(0);
    dm.FreeParts.AddParts(c.Free.data(), std::int32_t(c.Free.size()));
    dm.BLOBHeaders.NextBlock = 50;
    TBLOBRunList taken;
    dm.AllocateBLOBBlocks(c.N, taken);
    ASSERT_EQ(taken.size(), c.Taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i].FirstBlock, c.Taken[i].FirstBlock);
      EXPECT_EQ(taken[i].BlockCount, c.Taken[i].BlockCount);
    }
    ASSERT_EQ(dm.FreeParts.Count, std::int32_t(c.FreeAfter.size()));
    for (std::size_t i = 0; i < c.FreeAfter.size(); ++i) {
      EXPECT_EQ(dm.FreeParts.Items[i].FirstBlock, c.FreeAfter[i].FirstBlock);
      EXPECT_EQ(dm.FreeParts.Items[i].BlockCount, c.FreeAfter[i].BlockCount);
    }
    EXPECT_EQ(dm.BLOBFileHeader.FreePartCount, dm.FreeParts.Count);
    EXPECT_EQ(dm.BLOBHeaders.NextBlock, c.NextAfter);
  }
  // The last case leaves NextBlock at 52 though no value holds a block. Both settings go back to
  // those of an empty table before it is torn down.
  t.Dm().FreeParts.SetCount(0);
  t.Dm().BLOBHeaders.NextBlock = 0;
}

// A rewrite never lands in the blocks the index on disk still gives to the old value;
// those become free once an index without them is flushed.
TEST(BlobStorage, RewritesGoToOtherBlocksUntilTheIndexIsFlushed) {
  BlobTable t(false, 0, "", 512);
  TQorDataManager& dm = t.Dm();
  t.Add();
  t.Write(CoverField, 0, std::string(1500, 'a'));  // 3 blocks
  dm.FlushBuffers();
  // A copy is needed, because the next write replaces the list in Parts[0].
  const TBLOBRunList old = dm.BLOBHeaders.Parts[0];
  ASSERT_EQ(old.size(), 1u);
  t.Write(CoverField, 0, std::string(1000, 'b'));  // 2 blocks
  const TBLOBRunList fresh = dm.BLOBHeaders.Parts[0];
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_FALSE(Overlap(fresh[0], old[0]));
  // The old run is counted as released and not as free, so an allocation before the flush cannot
  // pick it.
  EXPECT_EQ(dm.FreeParts.Count, 0);
  ASSERT_EQ(dm.ReleasedParts.Count, 1);
  // Before the flush the file still reads the old value through the disk index.
  EXPECT_EQ(DiskValueRuns(dm).front().FirstBlock, old[0].FirstBlock);
  // Publishing the new index is what turns released runs into free ones. The old value had 1500
  // bytes, hence the three blocks now free.
  dm.FlushBuffers();
  ASSERT_EQ(dm.FreeParts.Count, 1);
  EXPECT_EQ(dm.FreeParts.Items[0].FirstBlock, old[0].FirstBlock);
  EXPECT_EQ(dm.FreeParts.Items[0].BlockCount, 3);
  // The next value reuses 2 of the 3 freed blocks and leaves 1 free.
  t.Write(NotesField, 0, std::string(900, 'c'));
  EXPECT_EQ(dm.BLOBHeaders.Parts[1][0].FirstBlock, old[0].FirstBlock);
  EXPECT_EQ(dm.BLOBHeaders.Parts[1][0].BlockCount, 2);
  ASSERT_EQ(dm.FreeParts.Count, 1);
  EXPECT_EQ(dm.FreeParts.Items[0].BlockCount, 1);
  // An empty write frees the value the same way.
  t.Write(CoverField, 0, "");
  EXPECT_EQ(dm.BLOBHeaders.Headers[0].PartCount, 0);
  EXPECT_EQ(dm.ReleasedParts.Count, 1);
  dm.FlushBuffers();
  EXPECT_EQ(dm.ReleasedParts.Count, 0);
  // Two free runs remain: the single block left over from the first value and the two blocks of
  // the second. They are neighbours, blocks 2 and 3+2, yet stay separate entries.
  EXPECT_EQ(dm.FreeParts.Count, 2);
  t.Reopen();
  EXPECT_EQ(t.Read(CoverField, 0), "");
  EXPECT_EQ(t.Read(NotesField, 0), std::string(900, 'c'));
  ExpectRunsTileTheFile(t.Dm());
}

// Writes the same 110 bytes to three fields and reads them after a reopen, so the answers come
// from the stored form. PictureField gives back 102 bytes starting with "BM"; the other two return
// the whole value.
TEST(BlobStorage, PictureHeaderOnlyOffGraphicFields) {
  BlobTable t(false, 0, "", 512);
  t.Add();
  std::string picture = GraphicHead + "BM" + std::string(100, 'p');
  t.Write(PictureField, 0, picture);
  t.Write(CoverField, 0, picture);
  t.Write(NotesField, 0, picture);
  t.Reopen();
  EXPECT_EQ(t.Read(PictureField, 0), picture.substr(8));
  EXPECT_EQ(t.Read(CoverField, 0), picture);
  EXPECT_EQ(t.Read(NotesField, 0), picture);
  // Bytes 4 to 7 are not looked at; a short or different head is kept.
  const std::string other = std::string("\x01\x00\x00\x02", 4) + "xxxxBM";
  // The head differs from GraphicHead in its fourth byte, so the value comes back with all its 10
  // bytes although "BM" stands at 8.
  t.Write(PictureField, 0, other);
  EXPECT_EQ(t.Read(PictureField, 0), other);
}

// The cases run in the order of the array and share one table. The password cleared by "read
// without password" is still empty for the write after it, and the next case then sets a wrong
// one, so moving a case changes what the others test.
TEST(BlobStorage, Messages) {
  BlobTable t(false, 1, "secret", 512);
  t.Add();
  t.Write(CoverField, 0, "value");
  TQorDataManager& dm = t.Dm();
  struct Case {
    const char* Name;
    std::function<void()> Call;
    std::string Message;
  } cases[] = {
      {"read without stream", [&] { dm.ReadBLOBValue(nullptr, CoverField, 0); },
       "Error in TQorDataManager.aaReadBLOBValue - stream is not opened."},
      {"write without stream", [&] { dm.WriteBLOBValue(nullptr, CoverField, 0); },
       "Error in TQorDataManager.aaWriteBLOBValue - stream is not opened."},
      {"read of a text field", [&] { t.Read(0, 0); },
       "Error in TQorDataManager.ReadBLOBValue - 0 pointer to pFieldHeader, fieldNum = .0"},
      {"write past the fields", [&] { t.Write(9, 0, "x"); },
       "Error in TQorDataManager.WriteBLOBValue - 0 pointer to pFieldHeader, fieldNum = .9"},
      {"delete past the fields", [&] { dm.DeleteBLOBValue(4, 0); },
       "Error in TQorDataManager.DeleteBLOBValue - 0 pointer to pFieldHeader, fieldNum = .4"},
      {"read without password",
       [&] {
         dm.Password.clear();
         t.Read(CoverField, 0);
       },
       "Error in TQorDataManager.aaReadBLOBValue - no password specified."},
      {"write without password", [&] { t.Write(CoverField, 0, "new"); },
       "Error in TQorDataManager.aaWriteBLOBValue - no password specified."},
      {"read with a wrong password",
       [&] {
         // Bytes decrypted with the wrong password do not inflate, so the complaint comes from the
         // decompressor, with tSize 5 for the five letters of "value". The expected text takes
         // StoredSize while the array is built, before a case has run.
         dm.Password = "wrong";
         t.Read(CoverField, 0);
       },
       "Error in TQorDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = 1, k = 0, tSize = 5, "
       "hSize = " +
           std::to_string(dm.BLOBHeaders.Headers[0].StoredSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf(c.Call), c.Message);
  }
  // A failed write left the value as it was.
  dm.Password = "secret";
  // Reads with the right password again: the refused write of "new" must have changed neither the
  // header nor the stored bytes.
  EXPECT_EQ(t.Read(CoverField, 0), "value");
}

TEST(BlobStorage, EmptyTableIndexAndCountChecks) {
  BlobTable t(false, 0, "", 512);
  t.Add();
  t.Add();
  t.Write(CoverField, 1, std::string(3000, 'z'));
  t.Dm().FlushBuffers();
  EXPECT_GT(t.Dm().BdfFile->GetSize(), 0);
  // Once the last record is gone, the flush cuts the data file to nothing and does not keep its
  // blocks as free runs.
  t.Delete(1);
  t.Delete(0);
  t.Dm().FlushBuffers();
  EXPECT_EQ(t.Dm().BdfFile->GetSize(), 0);
  const std::string bif = enginetest::WholeFile(*t.Dm().BifFile);
  ASSERT_GT(bif.size(), 4u);
  // The first four bytes are the length of the index block, 24 in little-endian order: the file
  // header with no BLOB headers or runs behind it.
  EXPECT_EQ(bif.substr(0, 4), std::string("\x18\0\0\0", 4));
  std::vector<std::uint8_t> header(24);
  BLOBFileHeaderType expected = t.Dm().BLOBFileHeader;
  EncodeBLOBFileHeader(expected, header.data());
  // The block read from disk must equal the manager's own header encoded afresh, byte for byte, so
  // header in memory and index on disk agree after the flush.
  EXPECT_EQ(ReadBLOBIndexFile(*t.Dm().BifFile, t.Dm().TableHeader.Version, "tracks"), header);
  EXPECT_EQ(expected.RecordCount, 0);
  EXPECT_EQ(expected.FreePartCount, 0);

  // A record without its BLOB record: the close refuses it and still releases.
  std::vector<std::uint8_t> r(std::size_t(t.Dm().RecordSize), 0);
  // Adds to the table's record count but not to the BLOB record count, giving 1 against 0, which
  // CloseTable compares.
  t.Dm().aaAddRecord(r.data(), 0);
  EXPECT_EQ(MessageOf([&] { t.Dm().CloseTable(); }),
            "TQorDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
  EXPECT_FALSE(t.Dm().Opened);
  EXPECT_EQ(MessageOf([&] {
              t.Dm().aaAddBLOBRecord();
              // The extra entry makes the map longer than the BLOB record count, and the following
              // call must refuse to add to it.
              t.Dm().BLOBMap.Append(0);
              t.Dm().aaAddBLOBRecord();
            }),
            "TQorDataManager.aaAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
}

// The open sequence gives records without BLOB headers empty ones, drops headers past
// the last record, and frees blocks of the ".bdf" that no run holds.
TEST(BlobStorage, OpenReconcilesCountsAndUnheldBlocks) {
  // Leaves three records and one value of 700 bytes, which takes two blocks of 512.
  BlobTable t(false, 0, "", 512);
  for (int i = 0; i < 3; ++i) t.Add();
  t.Write(CoverField, 2, std::string(700, 'q'));
  t.Close();
  // Two more records in the ".dat" only; the ".bdf" grows by 4 blocks nobody holds.
  {
    // Works on the closed table with a manager of its own, since aaAddRecord there skips the BLOB
    // side that t.Add keeps in step.
    TQorDataManager dm("tracks", &t.Db());
    BlobDataset ds;
    ds.Password = "none";
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    std::vector<std::uint8_t> r(std::size_t(dm.RecordSize), 0);
    dm.aaAddRecord(r.data(), 0);
    dm.aaAddRecord(r.data(), 0);
    // Adding plain records must not mark the BLOB index as changed; otherwise the flush could
    // write an index that already covers the new records and nothing would be left to reconcile.
    ASSERT_FALSE(dm.BLOBIndexDirty);
    dm.JournalledFlush();
    const std::string zeros(4 * 512, '\0');
    dm.BdfFile->SetPosition(dm.BdfFile->GetSize());
    dm.BdfFile->WriteBuffer(zeros.data(), std::int32_t(zeros.size()));
    // CloseTable would raise on record counts of 5 and 3, so the table is released without that
    // check.
    dm.ReleaseTable();
  }
  t.Open();
  EXPECT_EQ(t.Dm().TableHeader.RecordCount, 5);
  EXPECT_EQ(t.Dm().BLOBFileHeader.RecordCount, 5);
  EXPECT_EQ(t.Read(CoverField, 2), std::string(700, 'q'));
  EXPECT_EQ(t.Read(CoverField, 4), "");
  // The tiling check now spans six blocks: two for the value and four that the open had to turn
  // into free runs. Without those the walk would end short or the sum below would not be 4.
  ExpectRunsTileTheFile(t.Dm());
  std::int32_t free = 0;
  for (std::int32_t i = 0; i < t.Dm().FreeParts.Count; ++i) free += t.Dm().FreeParts.Items[std::size_t(i)].BlockCount;
  EXPECT_EQ(free, 4);
  t.Close();
}

namespace blobtest {

// One BLOB header as it is to be written. PartCount and PartsOffset are not derived from Parts, so
// a case can claim two runs and supply one.
struct IndexBlob {
  std::int32_t PartCount, PartsOffset, Stored, Size;
  Runs Parts;
};

// A block at literal offsets: header, BLOB headers as given, then runs where they say.
std::vector<std::uint8_t> LiteralBlock(std::int32_t BlockSize, std::int32_t Fields, std::int32_t Records,
                                       const std::vector<IndexBlob>& Blobs, const Runs& Free,
                                       std::int32_t FreeCount = std::numeric_limits<std::int32_t>::min()) {
  enginetest::ByteImage b;
  // Makes room for the headers first, so that a block without value runs still has its free runs
  // behind them.
  b.Grow(24 + 32 * Blobs.size());
  b.I32(0, BlockSize);
  // The smallest integer means "use the size of Free". Zero or -1 would be a poor marker, since a
  // count such as -2 is itself a case.
  b.I32(4, FreeCount != std::numeric_limits<std::int32_t>::min() ? FreeCount : std::int32_t(Free.size()));
  b.I32(8, Fields);
  b.I32(12, Records);
  b.F64(16, internalCurrentVersion);
  for (std::size_t i = 0; i < Blobs.size(); ++i) {
    const std::size_t at = 24 + 32 * i;
    b.I32(at, Blobs[i].PartCount);
    b.I32(at + 4, Blobs[i].PartsOffset);
    b.I32(at + 8, Blobs[i].Stored);
    b.I32(at + 12, Blobs[i].Size);
    for (std::size_t p = 0; p < Blobs[i].Parts.size(); ++p) {
      b.I32(std::size_t(Blobs[i].PartsOffset) + 8 * p, Blobs[i].Parts[p].FirstBlock);
      b.I32(std::size_t(Blobs[i].PartsOffset) + 8 * p + 4, Blobs[i].Parts[p].BlockCount);
    }
  }
  // Free runs start where the image ends after the value runs. With three headers and no value
  // runs that is offset 120.
  const std::size_t end = b.Bytes.size();
  for (std::size_t p = 0; p < Free.size(); ++p) {
    b.I32(end + 8 * p, Free[p].FirstBlock);
    b.I32(end + 8 * p + 4, Free[p].BlockCount);
  }
  return std::vector<std::uint8_t>(b.Bytes.begin(), b.Bytes.end());
}

}  // namespace blobtest

TEST(BlobStorage, DamagedIndexIsCorruptNotACrash) {
  // One record, three BLOB fields, a ".bdf" of 4 blocks of 512.
  const IndexBlob none{0, 0, 0, 0, {}};
  // The first byte after the headers, 120, for one record with three fields.
  const std::int32_t runsAt = 24 + 3 * 32;
  // Each block breaks one rule against a data file of four blocks. Nine records of three fields
  // need 888 bytes of headers, but the block has 120. Two runs at offset 120 need 16 bytes where 8
  // are present. Run 3+2 would end at block 5. Runs 0+2 and 1+1 share block 1. A stored size of
  // 513 does not fit one block of 512.
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Block;
  } cases[] = {
      {"field count", LiteralBlock(512, 2, 1, {none, none}, {})},
      {"block size 0", LiteralBlock(0, 3, 1, {none, none, none}, {})},
      {"records past the block", LiteralBlock(512, 3, 9, {none, none, none}, {})},
      {"negative record count", LiteralBlock(512, 3, -1, {none, none, none}, {})},
      {"parts past the block", LiteralBlock(512, 3, 1, {{2, runsAt, 10, 10, {{0, 1}}}, none, none}, {})},
      {"parts inside the headers", LiteralBlock(512, 3, 1, {{1, 24, 10, 10, {}}, none, none}, {{0, 1}})},
      {"negative part count", LiteralBlock(512, 3, 1, {{-1, runsAt, 10, 10, {}}, none, none}, {})},
      {"free count past the block", LiteralBlock(512, 3, 1, {none, none, none}, {{0, 1}}, 40)},
      {"negative free count", LiteralBlock(512, 3, 1, {none, none, none}, {}, -2)},
      {"run past the bdf", LiteralBlock(512, 3, 1, {{1, runsAt, 10, 10, {{3, 2}}}, none, none}, {})},
      {"empty run", LiteralBlock(512, 3, 1, {{1, runsAt, 10, 10, {{1, 0}}}, none, none}, {})},
      {"negative block", LiteralBlock(512, 3, 1, {{1, runsAt, 10, 10, {{-1, 1}}}, none, none}, {})},
      {"runs overlap",
       LiteralBlock(512, 3, 1, {{1, runsAt, 10, 10, {{0, 2}}}, {1, runsAt + 8, 10, 10, {{1, 1}}}, none}, {})},
      {"free run overlaps a value", LiteralBlock(512, 3, 1, {{1, runsAt, 10, 10, {{0, 2}}}, none, none}, {{1, 2}})},
      {"stored past its blocks", LiteralBlock(512, 3, 1, {{1, runsAt, 513, 513, {{0, 1}}}, none, none}, {})},
      {"stored size 0 with runs", LiteralBlock(512, 3, 1, {{1, runsAt, 0, 10, {{0, 1}}}, none, none}, {})},
      {"header only", std::vector<std::uint8_t>(10, 0)},
  };
  // The real table supplies the data file of the size the cases count on: 2000 bytes take four
  // blocks, 2048 bytes. It is closed so that its index can be replaced.
  BlobTable t(false, 0, "", 512);
  t.Add();
  t.Write(CoverField, 0, std::string(2000, 'k'));  // 4 blocks
  t.Close();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAbstractFile* f = t.Db().OpenFile("tracks.bif", pfsDiskStore, false, false, false);
    // The block goes through the normal framing, so length and zlib stream are in order and the
    // open has to find the damage in the contents.
    WriteBLOBIndexFile(*f, internalCurrentVersion, c.Block, "tracks");
    t.Db().CloseFile(f);
    TQorDataManager dm("tracks", &t.Db());
    BlobDataset ds;
    ds.Password = "none";
    EXPECT_EQ(MessageOf([&] { dm.ConnectDataset(&ds); }),
              "Table is corrupted - blob headers cannot be decompressed. TableName = tracks");
    // A failed open must leave the manager closed, so that the next case can open the same files.
    EXPECT_FALSE(dm.Opened);
  }
  // A sound hand-made index opens: the value's blocks and a free run.
  TAbstractFile* f = t.Db().OpenFile("tracks.bif", pfsDiskStore, false, false, false);
  // The three values are empty and the free run 0+4 accounts for all four blocks, which satisfies
  // the checks that the cases above failed.
  WriteBLOBIndexFile(*f, internalCurrentVersion, LiteralBlock(512, 3, 1, {none, none, none}, {{0, 4}}), "tracks");
  t.Db().CloseFile(f);
  t.Open();
  EXPECT_EQ(t.Read(CoverField, 0), "");
  EXPECT_EQ(t.Dm().FreeParts.Count, 1);
  ExpectRunsTileTheFile(t.Dm());
}

namespace blobtest {

// Reads a ".bif" and its ".bdf" with nothing but the file layout and zlib: checks the
// headers and runs and prints each value in hexadecimal.
const char* const BlobFilesScript = R"PY(
import struct, sys, zlib
bif, bdf, level = sys.argv[1], sys.argv[2], int(sys.argv[3])
raw = open(bif, 'rb').read()
data = open(bdf, 'rb').read()
(length,) = struct.unpack_from('<i', raw, 0)
block = zlib.decompress(raw[4:])
assert len(block) == length
bs, free, fields, records, version = struct.unpack_from('<iiiid', block, 0)
assert len(data) % bs == 0
blocks = len(data) // bs
used = []
offset = 24 + 32 * records * fields
print('header', bs, fields, records)
for i in range(records * fields):
  count, at, stored, size = struct.unpack_from('<iiii', block, 24 + 32 * i)
  assert at == offset, (at, offset)
  offset += 8 * count
  runs = [struct.unpack_from('<ii', block, at + 8 * j) for j in range(count)]
  used += runs
  value = b''.join(data[f * bs:(f + n) * bs] for f, n in runs)[:stored]
  if level == 1 and count:
    value = zlib.decompress(value)
  assert len(value) == size
  print('blob', i, value.hex())
assert offset + 8 * free == length
for j in range(free):
  used.append(struct.unpack_from('<ii', block, offset + 8 * j))
used.sort()
at = 0
for f, n in used:
  assert f >= at and n > 0, (f, n, at)
  at = f + n
assert at <= blocks
print('ok')
)PY";

// Gives two lower-case digits for a byte, the form of Python's bytes.hex(), so 0xB4 becomes "b4".
// Reading the bytes as unsigned keeps the index into digits from going negative for values above
// 127.
std::string Hex(const std::string& S) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : S) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace blobtest

// The long run makes an index of some thousand headers, which is written and read back a
// piece at a time.
TEST(BlobStorage, PythonReadsTheTablesFiles) {
  REQUIRE_TOOL("python3");
  // The script can undo zlib but no encryption or other level, so the runs keep to levels 0 and 1
  // and an empty password.
  for (const auto& [level, steps] :
       {std::pair{std::uint8_t(0), 60}, std::pair{std::uint8_t(1), 60}, std::pair{std::uint8_t(1), 6000}}) {
    SCOPED_TRACE(int(level));
    SCOPED_TRACE(steps);
    BlobTable t(false, level, "", 256);
    // Both runs at level 1 use the seed 6, so the long one starts with the same 60 steps as the
    // short one.
    std::mt19937 rng(5 + level);
    std::vector<std::array<std::string, 3>> model;
    for (int step = 0; step < steps; ++step) {
      // Two in ten draws add a record, one deletes and seven write. Over 6000 steps that leaves
      // around 600 records, or some 1800 BLOB headers.
      const int op = int(rng() % 10);
      if (model.empty() || op < 2) {
        t.Add();
        model.push_back({});
      } else if (op < 3) {
        const std::int32_t r = std::int32_t(rng() % model.size());
        t.Delete(r);
        model[std::size_t(r)] = model.back();
        model.pop_back();
      } else {
        const std::int32_t r = std::int32_t(rng() % model.size());
        const int j = int(rng() % 3);
        const std::string v = RandomBlobValue(rng, 256);
        t.Write(BlobFieldNos[j], r, v);
        model[std::size_t(r)][std::size_t(j)] = StoredForm(BlobFieldNos[j], v);
      }
      // Flushing now and then lets released runs become free and be used again, so values end up
      // spread over several runs.
      if (op == 9) t.Dm().FlushBuffers();
    }
    // The files are read from outside the engine, so the table is closed first to have its pending
    // writes in them.
    t.Close();
    testsupport::TempDir dir;
    testsupport::WriteAll(dir.file("blob.py"), BlobFilesScript);
    std::string out;
    ASSERT_EQ(testsupport::Run("python3 '" + dir.file("blob.py") + "' '" + t.File(".bif") + "' '" + t.File(".bdf") +
                                   "' " + std::to_string(level) + " 2>&1",
                               &out),
              0)
        << out;
    // The expected text holds what follows from the model: block size, fields, record count and
    // the values. Where the blocks lie depends on the allocator, so the script checks the runs
    // itself and prints "ok". An empty value leaves a space at the end of its line, as Python's
    // print does.
    std::string expected = "header 256 3 " + std::to_string(model.size()) + "\n";
    for (std::size_t r = 0; r < model.size(); ++r)
      for (int j = 0; j < 3; ++j)
        expected += "blob " + std::to_string(r * 3 + std::size_t(j)) + " " + Hex(model[r][std::size_t(j)]) + "\n";
    EXPECT_EQ(out, expected + "ok\n");
    // The same files are then read by the engine, which ties its own reading to the answer Python
    // gave.
    t.Open();
    for (std::size_t r = 0; r < model.size(); ++r)
      for (int j = 0; j < 3; ++j)
        ASSERT_EQ(t.Read(BlobFieldNos[j], std::int32_t(r)), model[r][std::size_t(j)]) << r << "/" << j;
    ExpectRunsTileTheFile(t.Dm());
  }
}

// Sizes in a header that the stored bytes cannot hold raise, before any buffer of
// that size is made.
TEST(BlobStorage, DamagedSizesRaise) {
  BlobTable t(true, 1, "", 512);
  t.Add();
  t.Write(CoverField, 0, std::string(5000, 'r'));
  // A reference to the live header, so the changes below act on the next read. The stored bytes
  // stay as written.
  BLOBHeaderType& h = t.Dm().BLOBHeaders.Headers[0];
  const std::int32_t stored = h.StoredSize;
  h.DataSize = 2000000000;
  EXPECT_EQ(MessageOf([&] { t.Read(CoverField, 0); }),
            "Error in TQorDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = 1, k = 0, tSize = "
            "2000000000, hSize = " +
                std::to_string(stored));
  // One byte less than the value really has: a size that is nearly right must be refused too, not
  // answered with a shortened value.
  h.DataSize = 4999;
  EXPECT_EQ(MessageOf([&] { t.Read(CoverField, 0); }),
            "Error in TQorDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = 1, k = 0, tSize = "
            "4999, hSize = " +
                std::to_string(stored));
  h.DataSize = 5000;
  // Crc[0] holds the length of the text, so the first character is at 1. Flipping its lowest bit
  // makes the comparison fail, and flipping it again restores it for the next check.
  h.Crc[1] ^= 1;
  EXPECT_EQ(MessageOf([&] { t.Read(CoverField, 0); }), "Error in TQorDataManager.aaReadBLOBValue - crc error");
  h.Crc[1] ^= 1;
  // 5000 equal bytes deflate into a single block of 512. The size is checked against the run's
  // length, and the read reports it with the crc message.
  h.StoredSize = 513;  // past its one block
  EXPECT_EQ(MessageOf([&] { t.Read(CoverField, 0); }), "Error in TQorDataManager.aaReadBLOBValue - crc error");
}
