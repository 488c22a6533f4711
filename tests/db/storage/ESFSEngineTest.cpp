/*
 * Exercises the container engine layer by layer: page file, free-space maps, directory, then the
 * page maps of files. Tests act through the managers of a TestContainer and compare the result
 * with bytes read straight from the file, so the expected values spell out the stored format.
 * Damage is put in below the managers, and a Reload or a fresh Open then shows what was really
 * stored rather than held in memory. Page numbers follow from the geometry: page 0 holds the
 * header, extents start at page 1, and the first three pages of a new container become map pages,
 * which makes 4 the first page handed out.
 */
#include "db/storage/ESFSEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/rtl/SysUtils.h"
#include "tests/db/storage/ContainerFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Reads past the page layer, so no checksum or decryption applies. The result is cut to what the
// file holds, hence shorter than Count at its end.
std::string Bytes(TPageFileManager& P, std::int64_t Offset, std::int32_t Count) {
  std::string s(std::size_t(Count), '\0');
  P.HugeFile->Seek(0, Offset);
  s.resize(std::size_t(P.HugeFile->Read(s.data(), Count)));
  return s;
}

// Changes stored bytes without touching any checksum, which is how the tests make damage. A
// literal passed as S ends at its first zero byte, so a zero cannot be poked that way.
void Poke(TPageFileManager& P, std::int64_t Offset, const std::string& S) {
  P.HugeFile->Seek(0, Offset);
  P.HugeFile->WriteBuffer(S.data(), std::int32_t(S.size()));
}

// Lowest byte first, whatever the machine's own order: 4096 gives 00 10 00 00.
std::string LE32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(v >> (8 * i));
  return s;
}

// Takes Count entries, not the whole of Items, which may have spare room behind them.
std::vector<std::int32_t> List(const TIntegerArray& A) {
  return std::vector<std::int32_t>(A.Items.begin(), A.Items.begin() + A.Count);
}

// Catches Exception and hands back its message for comparison; another exception type passes
// through and fails the test. The marker for no exception differs from the messages expected here.
std::string ExpectThrow(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "<no exception>";
}

struct Preset {
  const char* name;
  std::int32_t page, extent;
};
// The extent of 2 matters: the three map pages do not fit in it, so the third falls into extent 1,
// while extents of 8 and 16 hold all three in extent 0.
const Preset Presets[] = {{"compact", 2048, 2}, {"normal", 4096, 8}, {"large", 8192, 16}};

}  // namespace

// ---------------------------------------------------------------------------------
// Page manager

TEST(ESFSPageFile, NewContainerHeaderBytes) {
  auto c = TestContainer::Create("mem.cnt", true, 4096, 8);
  std::string h = Bytes(*c->PFM, 0, 256);
  ASSERT_EQ(h.size(), 256u);
  // An 8-byte signature and eleven 4-byte values make 52 bytes; 204 zeros fill the header up to
  // 256. The 4096 and 8 are the geometry passed to Create.
  std::string expect = "AASFSSGN" + LE32(0x400841E4u) + std::string("\xEC\x51\x08\x40", 4) + LE32(4096) + LE32(8) +
      LE32(1) + LE32(0) + LE32(0) + LE32(0) + LE32(0) + LE32(0) + LE32(1) + std::string(204, '\0');
  EXPECT_EQ(h, expect);
  // A new container is its header alone; page 0 reaches its full length when the first pages are
  // added.
  EXPECT_EQ(c->PFM->HugeFile->GetSize(), 256);
}

// Creation checks the geometry it is given, while opening ignores it: the file made with 8192 and
// 16 keeps them although 2048 and 2 are passed.
TEST(ESFSPageFile, CreateChecksAndReopenTakesHeaderGeometry) {
  TempDir dir;
  EXPECT_EQ(ExpectThrow([&] { TPageFileManager p(dir.file("a"), ESFS_MODE_CREATE, "", "", "", false, 1024, 8, -1); }),
            "TPageFileManager.Create - page size should be >= 2048bytes .");
  EXPECT_EQ(ExpectThrow([&] { TPageFileManager p(dir.file("a"), ESFS_MODE_CREATE, "", "", "", false, 4096, 0, -1); }),
            "TPageFileManager.Create - extent page count should be >= 1 Page.");
  EXPECT_EQ(ExpectThrow([&] { TPageFileManager p(dir.file("none"), 2, "", "", "", false, 4096, 8, -1); }),
            "File '" + dir.file("none") + "' not found");
  { TPageFileManager p(dir.file("c.cnt"), ESFS_MODE_CREATE, "", "", "", false, 8192, 16, -1); }
  TPageFileManager q(dir.file("c.cnt"), 2, "", "", "", false, 2048, 2, -1);
  EXPECT_EQ(q.Header.PageSize, 8192);
  EXPECT_EQ(q.Header.ExtentPageCount, 16);
}

TEST(ESFSPageFile, HeaderChecksumGuardsTheHeader) {
  TempDir dir;
  std::string name = dir.file("h.cnt");
  { TPageFileManager p(name, ESFS_MODE_CREATE, "", "", "", false, 4096, 8, -1); }
  {
    TPageFileManager p(name, 2, "", "", "", false, 4096, 8, -1);
    // Byte 30 lies in a value that is 0 in a new header, so it becomes 65536 while the stored
    // checksum stays. Closing must not save the header again, or the damage would be gone.
    Poke(p, 30, "\x01");
  }
  EXPECT_EQ(ExpectThrow([&] { TPageFileManager p(name, 2, "", "", "", false, 4096, 8, -1); }),
            "The container \"" + name + "\" is damaged: its header's checksum does not match.");
  {
    // Create mode replaces the damaged file instead of reading it.
    TPageFileManager p(name, ESFS_MODE_CREATE, "", "", "", false, 4096, 8, -1);
    p.Header.Version[0] = 0x11;
    // SaveHeader computes the checksum anew, so a changed version passes the check on opening.
    p.SaveHeader();
  }
  TPageFileManager ok(name, 2, "", "", "", false, 4096, 8, -1);
  EXPECT_EQ(ok.Header.Version[0], 0x11);
  // A header of impossible geometry with a right checksum is refused as well.
  ok.Header.PageSize = 40;
  // The checksum matches here, so the refusal has to come from the range check on the page size.
  ok.SaveHeader();
  EXPECT_EQ(ExpectThrow([&] { TPageFileManager p(name, 2, "", "", "", false, 4096, 8, -1); }),
            "The container \"" + name + "\" is damaged: its header holds values out of range.");
}

// Mode 0 opens for reading: SaveHeader then returns without an error, and the changed count stays
// in memory while the file keeps its bytes.
TEST(ESFSPageFile, ReadOnlyNeverRewritesTheHeader) {
  TempDir dir;
  std::string name = dir.file("ro.cnt");
  { TPageFileManager p(name, ESFS_MODE_CREATE, "", "", "", false, 4096, 8, -1); }
  std::string before = testsupport::ReadAll(name);
  {
    TPageFileManager p(name, 0, "", "", "", false, 4096, 8, -1);
    EXPECT_TRUE(p.ReadOnly);
    p.Header.DirItemCount = 5;
    p.SaveHeader();
  }
  EXPECT_EQ(testsupport::ReadAll(name), before);
}

TEST(ESFSPageFile, PageHeaderBytesAndChecks) {
  auto c = TestContainer::Create("pages.cnt", true, 4096, 8);
  TPageFileManager& p = *c->PFM;
  // Three pages join page 0, and the file grows from 256 bytes to four full pages.
  ASSERT_TRUE(p.AddPages(3));
  EXPECT_EQ(p.Header.TotalPageCount, 4);
  EXPECT_EQ(p.HugeFile->GetSize(), 4 * 4096);
  TESFSPage page;
  p.InitPage(page);
  for (std::size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = std::uint8_t(i);
  page.Header.NextPageNo = 3;
  page.Header.PageType = ptFileData;
  ASSERT_TRUE(p.WritePage(page, 2, "", -1));
  std::uint32_t x = 0;
  // The page checksum is the XOR of the data's 32-bit words; 4064 is the page of 4096 less its
  // 32-byte header.
  for (std::size_t i = 0; i + 4 <= 4064; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, page.Data.data() + i, 4);
    x ^= w;
  }
  std::string h = Bytes(p, 2 * 4096, 32);
  // Next page, checksum, then one byte each for page type, encryption type and checksum type; 21
  // zeros complete the 32 bytes.
  EXPECT_EQ(h, LE32(3) + LE32(x) + std::string("\x06\x00\x00", 3) + std::string(21, '\0'));
  EXPECT_EQ(Bytes(p, 2 * 4096 + 32, 4), std::string("\x00\x01\x02\x03", 4));

  // Damaged data: the header alone still reads; the data does not.
  Poke(p, 2 * 4096 + 100, "\xFF");
  TESFSPage in;
  p.InitPage(in);
  // A count of 0 reads the header without checking the data, -1 reads the whole page. The poked
  // byte at offset 100 is data byte 68, so the second call alone sees the mismatch.
  EXPECT_TRUE(p.ReadPage(in, 2, false, "", 0));
  EXPECT_FALSE(p.ReadPage(in, 2, false, "", -1));
  EXPECT_EQ(p.LastError(), ESFS_ERR_PAGE_CHECKSUM);
  // A checksum kind this system does not know is not verified.
  Poke(p, 2 * 4096 + 10, "\x02");
  // Offset 10 is the checksum type. The data is still damaged, yet the read succeeds.
  EXPECT_TRUE(p.ReadPage(in, 2, false, "", -1));
  // Page 0 and pages past the end are never touched through page calls.
  EXPECT_FALSE(p.WritePage(page, 0, "", -1));
  EXPECT_EQ(p.LastError(), ESFS_ERR_PAGE_HEADER_WRITE);
  // There are 4 pages, 0 to 3, so 4 is the first number past the end.
  EXPECT_FALSE(p.ReadPage(in, 4, false, "", -1));
  EXPECT_EQ(p.LastError(), ESFS_ERR_PAGE_HEADER_READ);
  EXPECT_EQ(Bytes(p, 0, 8), "AASFSSGN");
  // A failure hands back its reason with its code; the last one is also remembered.
  Poke(p, 2 * 4096 + 9, "\x07");
  // Offset 9 is the encryption type, and 7 names no known kind, so the failure comes from
  // decrypting.
  const TESFSStatus read = p.ReadPage(in, 2, false, "", -1);
  EXPECT_EQ(read.Code(), ESFS_ERR_PAGE_DECRYPT);
  EXPECT_EQ(read.Message(), "unknown encryption type 7");
  EXPECT_EQ(p.LastStatus().Message(), read.Message());
  // With true the page is returned as stored, so the unknown encryption type does not matter. The
  // success also clears the remembered error.
  EXPECT_TRUE(p.ReadPage(in, 2, true, "", -1));
  EXPECT_EQ(p.LastError(), 0);
}

// WritePage encrypts in the caller's buffer, so after a write the plain data is gone from it. Code
// that needs the data again must keep a copy or read the page back.
TEST(ESFSPageFile, EncryptedPagesLeaveCiphertextInTheBuffer) {
  TempDir dir;
  std::string name = dir.file("enc.cnt");
  {
    auto c = TestContainer::Create(name, false, 4096, 8, -1, "secret");
    EXPECT_EQ(c->PFM->Header.PasswordSet, 1);
    EXPECT_EQ(c->PFM->DataKey.size(), 33u);
    ASSERT_TRUE(c->PFM->AddPages(1));
    TESFSPage page;
    c->PFM->InitPage(page);
    std::memset(page.pData(), 'p', page.Data.size());
    // The page's own header decides whether it is encrypted; a password on the container does not
    // do so by itself.
    page.Header.EncryptionType = 1;
    ASSERT_TRUE(c->PFM->WritePage(page, 1, "", -1));
    // The key is random: a single ciphertext byte equals 'p' once in 256 runs, a whole page never.
    EXPECT_NE(std::string(page.Data.begin(), page.Data.end()), std::string(page.Data.size(), 'p'));
  }
  auto c = TestContainer::Open(name, "secret");
  TESFSPage page;
  c->PFM->InitPage(page);
  ASSERT_TRUE(c->PFM->ReadPage(page, 1, false, "", -1));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page.pData()), 4), "pppp");
  // Passing true skips decryption, which shows that the stored bytes are not the plain text.
  ASSERT_TRUE(c->PFM->ReadPage(page, 1, true, "", -1));
  EXPECT_NE(std::string(page.Data.begin(), page.Data.end()), std::string(page.Data.size(), 'p'));
}

// ---------------------------------------------------------------------------------
// Free-space maps

TEST(ESFSFreeSpace, FirstPageOfANewContainer) {
  for (const Preset& ps : Presets) {
    auto c = TestContainer::Create("fs.cnt", true, ps.page, ps.extent);
    TIntegerArray pages(0, 10, 100);
    // The arguments are the number of pages, the page to search near, the list to fill and whether
    // to take whole extents.
    ASSERT_TRUE(c->FSM->GetPages(1, 1, pages, false)) << ps.name;
    EXPECT_EQ(List(pages), std::vector<std::int32_t>{4}) << ps.name;
    // The file grows by whole extents until page 4 exists. Extents of 8 need one, 1 + 8 = 9 pages;
    // extents of 2 need two, 1 + 2 * 2 = 5 pages.
    std::int32_t total = ps.extent >= 3 ? 1 + ps.extent : 1 + 2 * ps.extent;
    EXPECT_EQ(c->PFM->Header.TotalPageCount, total) << ps.name;
    EXPECT_EQ(c->PFM->Header.PFSPageCount, 1);
    EXPECT_EQ(c->PFM->Header.GAMPageCount, 1);
    EXPECT_EQ(c->PFM->HugeFile->GetSize(), std::int64_t(total) * ps.page);
    // Map pages on disk: PFS bits of pages 1..4 cleared, extent 0 mixed.
    TESFSPage page;
    c->PFM->InitPage(page);
    ASSERT_TRUE(c->PFM->ReadPage(page, 1, false, "", -1));
    EXPECT_EQ(page.Header.PageType, ptPFS);
    // In the PFS a set bit means a free page. The lowest four bits stand for pages 1 to 4: three
    // map pages and the one just taken.
    EXPECT_EQ(page.Data[0] & 0x0F, 0);
    ASSERT_TRUE(c->PFM->ReadPage(page, 3, false, "", -1));
    EXPECT_EQ(page.Header.PageType, ptSGAM);
    EXPECT_EQ(page.Data[0] & 1, 1);
  }
}

TEST(ESFSFreeSpace, CompactExtentWithTheSGAMPageIsNeverWhollyFree) {
  auto c = TestContainer::Create("compact.cnt", true, 2048, 2);
  TIntegerArray pages(0, 10, 100);
  ASSERT_TRUE(c->FSM->GetPages(1, 1, pages, false));
  TFreeSpaceManager& f = *c->FSM;
  // Extent 1 holds the SGAM page (page 3) and page 4.
  EXPECT_FALSE(TFreeSpaceManager::GetBit(f.GAM, 1));
  // A request for whole extents gets full ones, never the one with a map page.
  ASSERT_TRUE(f.GetPages(4, 1, pages, true));
  // The container had 5 pages, so extents 2 and 3 are added and taken whole: pages 5, 6 and 7, 8.
  EXPECT_EQ(List(pages), (std::vector<std::int32_t>{5, 6, 7, 8}));
  ASSERT_TRUE(f.FreePages(pages) == 4);
  TIntegerArray four(0, 10, 100);
  four.Append(4);
  // Page 4 can be freed, but page 3 of the same extent is a map page and stays in use. The GAM
  // bit, which marks a wholly free extent, must therefore remain clear.
  EXPECT_EQ(f.FreePages(four), 1);
  EXPECT_FALSE(TFreeSpaceManager::GetBit(f.GAM, 1));
  // These are extents 2 and 3, emptied above; counting extent 1 as well would give 3.
  EXPECT_EQ(f.FreeExtentCount, 2);
}

TEST(ESFSFreeSpace, HintExtentFirstLowestFirst) {
  auto c = TestContainer::Create("hint.cnt", true, 4096, 8);
  TFreeSpaceManager& f = *c->FSM;
  TIntegerArray a(0, 10, 100), b(0, 10, 100);
  ASSERT_TRUE(f.GetPages(16, 1, a, false));  // pages 4..8 of extent 0, then 9..19
  TIntegerArray back(0, 10, 100);
  // Freed out of order on purpose, so that the ascending result below cannot come from the order
  // of freeing.
  for (std::int32_t p : {12, 10, 11}) back.Append(p);
  EXPECT_EQ(f.FreePages(back), 3);
  // Hint page 10 lies in extent 1, pages 9 to 16. Its free pages are used up before other extents,
  // starting at the lowest.
  ASSERT_TRUE(f.GetPages(2, 10, b, false));
  EXPECT_EQ(List(b), (std::vector<std::int32_t>{10, 11}));
}

TEST(ESFSFreeSpace, FreePagesRefusesWhatIsNotAUsedDataPage) {
  auto c = TestContainer::Create("free.cnt", true, 4096, 8);
  TFreeSpaceManager& f = *c->FSM;
  TIntegerArray a(0, 10, 100);
  ASSERT_TRUE(f.GetPages(13, 1, a, false));  // 4..8, 9..16
  // Copies of all three maps, to show that a refused page changes no bit anywhere.
  std::vector<std::uint8_t> pfs = f.PFS, gam = f.GAM, sgam = f.SGAM;
  TIntegerArray bad(0, 10, 100);
  for (std::int32_t p : {-5, 0, 1, 2, 3, 17, 999}) bad.Append(p);
  // Makes sure that 17 in the list above is really the first page past the end.
  ASSERT_EQ(c->PFM->Header.TotalPageCount, 17);
  EXPECT_EQ(f.FreePages(bad), 0);
  EXPECT_EQ(f.PFS, pfs);
  EXPECT_EQ(f.GAM, gam);
  EXPECT_EQ(f.SGAM, sgam);
  TIntegerArray some(0, 10, 100);
  for (std::int32_t p : {9, 10}) some.Append(p);
  EXPECT_EQ(f.FreePages(some), 2);
  // Two of its eight pages are free, so extent 1 is not a free extent yet.
  EXPECT_FALSE(TFreeSpaceManager::GetBit(f.GAM, 1));
  EXPECT_EQ(f.FreePages(some), 0);  // already free
  TIntegerArray rest(0, 10, 100);
  for (std::int32_t p = 11; p <= 16; ++p) rest.Append(p);
  std::int32_t freeBefore = f.FreeExtentCount;
  // Pages 11 to 16 were the last in use in extent 1. Freeing them sets its GAM bit, clears its
  // SGAM bit and adds one to the count of free extents.
  EXPECT_EQ(f.FreePages(rest), 6);
  EXPECT_TRUE(TFreeSpaceManager::GetBit(f.GAM, 1));
  EXPECT_FALSE(TFreeSpaceManager::GetBit(f.SGAM, 1));
  EXPECT_EQ(f.FreeExtentCount, freeBefore + 1);
  // Freeing the same pages twice must not count the extent a second time, or FreeExtentCount would
  // no longer match the GAM.
  EXPECT_EQ(f.FreePages(rest), 0);
  EXPECT_EQ(f.FreeExtentCount, freeBefore + 1);
  // The maps on disk say the same after a reload.
  c->Reload();
  EXPECT_TRUE(TFreeSpaceManager::GetBit(c->FSM->GAM, 1));
  EXPECT_TRUE(c->FSM->IsPageFree(9));
  EXPECT_FALSE(c->FSM->IsPageFree(8));
}

TEST(ESFSFreeSpace, FailedGrowthRollsBack) {
  TempDir dir;
  std::string name = dir.file("full.cnt");
  // Parts of 3 pages; a folder squats on the second part's name.
  auto c = TestContainer::Create(name, false, 4096, 8, 3 * 4096 + 280);
  // The first growth needs 9 pages, more than the 3 of one part. The second part cannot be created
  // while a folder has its name.
  fs::create_directory(name + "1");
  TFreeSpaceManager& f = *c->FSM;
  TIntegerArray pages(0, 10, 100);
  // An entry left from earlier use must not survive a failed call, or a caller could take page 77
  // for one it was given.
  pages.Append(77);
  EXPECT_FALSE(f.GetPages(1, 1, pages, false));
  EXPECT_EQ(pages.Count, 0);
  EXPECT_EQ(c->PFM->Header.TotalPageCount, 1);
  EXPECT_EQ(c->PFM->Header.PFSPageCount, 0);
  EXPECT_EQ(c->PFM->Header.GAMPageCount, 0);
  EXPECT_EQ(f.ExtentCount, 0);
  EXPECT_EQ(f.PFS.size(), 0u);
  EXPECT_EQ(f.FreeExtentCount + f.MixedExtentCount, 0);
  // The directory reports no space, and the container still opens as it was.
  TDIRItem item;
  ClearItem(item);
  SetItemName("x", item);
  item.ParentID = -1;
  // A first item needs a directory page, so the lack of space reaches the caller through the
  // directory's own error.
  EXPECT_FALSE(c->DIR->AddItem(item));
  EXPECT_EQ(c->DIR->LastError(), ESFS_ERR_NO_SPACE);
  // Stores the header after the rollback; if a raised page count had been left in it, opening
  // below would find pages that do not exist.
  c->PFM->SaveHeader();
  c.reset();
  fs::remove(name + "1");
  auto d = TestContainer::Open(name);
  EXPECT_EQ(d->PFM->Header.TotalPageCount, 1);
  ASSERT_TRUE(d->FSM->GetPages(1, 1, pages, false));
  // The same first page as in a new container, so the failed attempt left nothing behind.
  EXPECT_EQ(List(pages), std::vector<std::int32_t>{4});
}

TEST(ESFSFreeSpace, SecondMapPageRange) {
  TempDir dir;
  std::string name = dir.file("big.cnt");
  std::int32_t lastPage = 0;
  {
    auto c = TestContainer::Create(name, false, 2048, 2);
    TFreeSpaceManager& f = *c->FSM;
    // Compact: one PFS page covers 8064 extents of 2 pages.
    TIntegerArray pages(0, 10, 100);
    // One PFS page has 2016 * 8 = 16128 bits, one for each of pages 1 to 16128, so this request
    // runs past it and the next PFS page is 16129. A GAM bit stands for an extent, so one GAM page
    // is still enough.
    ASSERT_TRUE(f.GetPages(16200, 1, pages, false));
    EXPECT_EQ(c->PFM->Header.PFSPageCount, 2);
    EXPECT_EQ(c->PFM->Header.GAMPageCount, 1);
    EXPECT_EQ(List(f.PFSPageMap), (std::vector<std::int32_t>{1, 16129}));
    std::vector<std::int32_t> got = List(pages);
    std::sort(got.begin(), got.end());
    // In the sorted list a page handed out twice would stand next to itself.
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    for (std::int32_t p : got) ASSERT_FALSE(f.IsMapPage(p)) << p;
    EXPECT_EQ(std::count(got.begin(), got.end(), 16129), 0);
    lastPage = got.back();
    // Free a run across the range boundary and take it again.
    TIntegerArray back(0, 10, 100);
    for (std::int32_t p = 16120; p <= 16140; ++p)
      if (!f.IsMapPage(p)) back.Append(p);
    // Every page of the run that is not a map page was in use, since the request reached beyond
    // 16140; all of them must therefore be accepted.
    EXPECT_EQ(f.FreePages(back), back.Count);
  }
  auto c = TestContainer::Open(name);
  EXPECT_EQ(c->FSM->PFSPageMap.Count, 2);
  EXPECT_TRUE(c->FSM->IsPageFree(16130));
  // A map page counts as used, although its neighbours on both sides were freed.
  EXPECT_FALSE(c->FSM->IsPageFree(16129));
  EXPECT_FALSE(c->FSM->IsPageFree(lastPage));
  TIntegerArray again(0, 10, 100);
  // The hint lies just before the second PFS page, so the search passes close to it and must step
  // over it.
  ASSERT_TRUE(c->FSM->GetPages(5, 16125, again, false));
  for (std::int32_t i = 0; i < again.Count; ++i) EXPECT_NE(again.Items[i], 16129);
}

TEST(ESFSFreeSpace, TooFewMapPagesForTheFileFailsToOpen) {
  TempDir dir;
  std::string name = dir.file("few.cnt");
  {
    auto c = TestContainer::Create(name, false, 4096, 8);
    TIntegerArray pages(0, 10, 100);
    ASSERT_TRUE(c->FSM->GetPages(1, 1, pages, false));
    // SaveHeader gives this wrong count a matching checksum, so the page file opens and the
    // refusal comes from the free-space manager.
    c->PFM->Header.PFSPageCount = 0;
    c->PFM->SaveHeader();
  }
  EXPECT_EQ(ExpectThrow([&] { TestContainer::Open(name); }),
            "TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
}

// ---------------------------------------------------------------------------------
// Directory

TEST(ESFSDirectory, ItemLayoutAndFirstPage) {
  auto c = TestContainer::Create("dir.cnt", true, 4096, 8);
  EXPECT_GE(c->DIR->CreateItem("\\hello.dat", "", "", ""), 0);
  EXPECT_EQ(c->PFM->Header.FirstDirPageNo, 4);
  EXPECT_EQ(c->PFM->Header.DirPageCount, 1);
  EXPECT_EQ(c->PFM->Header.DirItemCount, 1);
  // 4064 data bytes hold seven items of 512; the remaining 480 bytes are too few for another.
  EXPECT_EQ(c->DIR->ItemsPerPage, 7);
  std::string page = Bytes(*c->PFM, 4 * 4096, 32 + 512);
  // The directory page's next-page field is -1, the end of the chain.
  EXPECT_EQ(page.substr(0, 4), LE32(0xFFFFFFFFu));
  EXPECT_EQ(page[8], char(ptDirectory));
  // Items start behind the 32-byte page header. The substrings below pin the stored layout, so
  // moving a field breaks existing containers as well as this test.
  std::string item = page.substr(32);
  EXPECT_EQ(item.substr(0, 4), LE32(0xFFFFFFFFu));  // FirstMapPageNo
  EXPECT_EQ(item.substr(4, 8), std::string(8, '\0'));  // Size
  EXPECT_EQ(item.substr(12, 8), item.substr(20, 8));  // creation = last write
  EXPECT_EQ(item.substr(36, 4), LE32(0));  // Attributes
  EXPECT_EQ(item.substr(40, 4), LE32(0xFFFFFFFFu));  // ParentID root
  EXPECT_EQ(item.substr(44, 180), std::string(180, '\0'));  // reserved, password block, flags
  EXPECT_EQ(item.substr(224, 10), std::string("hello.dat\0", 10));  // FileName
  std::int64_t ft;
  std::memcpy(&ft, item.data() + 12, 8);
  // The time counts units of 100 nanoseconds, so 20000000 of them are two seconds.
  EXPECT_EQ(ft % 20000000, 0);  // two-second resolution
  EXPECT_TRUE(c->DIR->CreateDir("\\sub"));
  TDIRItem d = c->Item(1);
  EXPECT_EQ(std::uint32_t(d.Attributes), 16u);
  EXPECT_EQ(d.IsDirectory, 1);
}

// A page of 2048 has 2016 data bytes, room for three items of 512. Item 3 starts a second page,
// which is reached through the first page's next-page field.
TEST(ESFSDirectory, FourthCompactItemTakesAndLinksASecondPage) {
  auto c = TestContainer::Create("dir2.cnt", true, 2048, 2);
  // CreateItem returns 0 for success, not the item's number.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(c->DIR->CreateItem("f" + std::to_string(i), "", "", ""), 0);
  EXPECT_EQ(c->PFM->Header.DirPageCount, 2);
  ASSERT_EQ(c->DIR->DirPages.size(), 2u);
  std::int32_t first = c->DIR->DirPages[0], second = c->DIR->DirPages[1];
  EXPECT_EQ(Bytes(*c->PFM, std::int64_t(first) * 2048, 4), LE32(std::uint32_t(second)));
  c->Reload();
  // After the reload the item can be found only if the link to the second page was stored.
  EXPECT_EQ(c->Find("f3"), 3);
}

TEST(ESFSDirectory, PathsNamesAndReuse) {
  auto c = TestContainer::Create("paths.cnt", true, 4096, 8);
  TDIRManager& d = *c->DIR;
  ASSERT_TRUE(d.ForceDirectories("\\A\\sub"));
  ASSERT_EQ(d.CreateItem("\\A\\b.DAT", "", "", ""), 0);
  std::int32_t no = d.FindPath("\\A\\b.DAT");
  EXPECT_GE(no, 0);
  // Lookup accepts either slash, a missing leading one and any letter case, and leads to the same
  // item.
  EXPECT_EQ(d.FindPath("/a/B.dat"), no);
  EXPECT_EQ(d.FindPath("a\\sub\\..\\b.dat"), no);
  // The codes differ: -2 for the empty name between two separators, -3 when the last name is not
  // found, -1 for the root itself.
  EXPECT_EQ(d.FindPath("a\\\\b.dat"), -2);
  EXPECT_EQ(d.FindPath("a\\nothing"), -3);
  EXPECT_EQ(d.FindPath("\\"), -1);
  // ".." at the root stays at the root.
  EXPECT_EQ(d.FindPath("..\\..\\a\\b.dat"), no);
  EXPECT_EQ(d.FindPath(".."), -1);
  std::string path;
  d.GetFullPath(no, path);
  // The path comes back as it was stored, whatever spelling found the item.
  EXPECT_EQ(path, "\\A\\b.DAT");

  // The name field holds 259 characters and a terminating zero. Creation and lookup both cut at
  // 259, so the full 300 characters still find the item.
  std::string longName(300, 'n');
  ASSERT_EQ(d.CreateItem(longName, "", "", ""), 0);
  EXPECT_GE(d.FindPath(longName.substr(0, 259)), 0);
  EXPECT_EQ(d.FindPath(longName), d.FindPath(longName.substr(0, 259)));

  // A deleted item's slot is taken before the directory grows: the new item gets the old number
  // and the count stays the same. A number kept after deletion may thus mean another file.
  std::int32_t items = c->PFM->Header.DirItemCount;
  TDIRItem it = c->Item(no);
  it.Deleted = 1;
  d.WriteItem(no, it);
  EXPECT_EQ(d.FindPath("\\A\\b.DAT"), -3);
  ASSERT_EQ(d.CreateItem("\\reused", "", "", ""), 0);
  EXPECT_EQ(d.FindPath("reused"), no);
  EXPECT_EQ(c->PFM->Header.DirItemCount, items);
  // Names that no path could reach are refused.
  EXPECT_EQ(d.CreateItem("..", "", "", ""), -1);
  // CreateItem does not make missing parent folders; RenameItem, tested below, does.
  EXPECT_EQ(d.CreateItem("\\nope\\x", "", "", ""), -1);
}

TEST(ESFSDirectory, FindFirstMasksAndAttributes) {
  auto c = TestContainer::Create("find.cnt", true, 4096, 8);
  TDIRManager& d = *c->DIR;
  for (const char* n : {"one.dat", "TWO.DAT", "three.idx", "[x].dat"}) ASSERT_EQ(d.CreateItem(n, "", "", ""), 0);
  ASSERT_TRUE(d.CreateDir("folder.dat"));
  auto names = [&](const std::string& mask, std::int32_t attr) {
    std::vector<std::string> out;
    TESFSSearchRec rec;
    // FindFirst and FindNext return 0 for a match and a negative code at the end or on failure.
    for (std::int32_t r = d.FindFirst(mask, attr, rec); r == 0; r = d.FindNext(rec)) out.push_back(rec.Name);
    d.FindClose(rec);
    return out;
  };
  EXPECT_EQ(names("\\*.dat", 0), (std::vector<std::string>{"one.dat", "TWO.DAT", "[x].dat"}));
  // Attribute 16 adds folders to the files found; it does not leave files out.
  EXPECT_EQ(names("\\*.dat", 16), (std::vector<std::string>{"one.dat", "TWO.DAT", "[x].dat", "folder.dat"}));
  EXPECT_EQ(names("*.*", 0).size(), 4u);
  EXPECT_EQ(names("t?o.*", 0), (std::vector<std::string>{"TWO.DAT"}));
  // Only letters compare without case: "[" is not "{".
  EXPECT_EQ(names("{x}.dat", 0), std::vector<std::string>{});
  EXPECT_EQ(names("\\nowhere\\*.dat", 0), std::vector<std::string>{});
  TESFSSearchRec rec;
  // A missing folder gives -2, which tells it apart from a folder without matches. FindNext on a
  // closed search gives -4.
  EXPECT_EQ(d.FindFirst("\\nowhere\\*", 0, rec), -2);
  d.FindClose(rec);
  EXPECT_EQ(d.FindNext(rec), -4);
  // The first name is a file, and the call answers true for it as well.
  EXPECT_TRUE(d.DirectoryExists("one.dat"));
  EXPECT_TRUE(d.DirectoryExists("\\"));
  EXPECT_FALSE(d.DirectoryExists("missing"));
}

// Letters match in either case, but pairs such as "@" and "`" or "[" and "{" also differ by 0x20
// and must stay distinct. In the UTF-8 case "?" takes a whole two-byte character. The long text
// has no "b", so matching that retried every way to place the stars would hardly finish.
TEST(ESFSDirectory, MatchMaskTable) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"abc", "*.*", true},
      {"abc", "a*", true},
      {"abc", "A?C", true},
      {"abc", "*c", true},
      {"abc", "*b", false},
      {"a", "a**", true},
      {"", "*", true},
      {"ab", "abc", false},
      {"a@", "a`", false},
      {"[", "{", false},
      {"Zebra", "z*A", true},
      {"x.dat", "*.DAT", true},
      {"\xC3\xA9t\xC3\xA9", "?t?", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchMask(c.name, c.mask, true), c.match) << c.name << " ~ " << c.mask;
  std::string text(5000, 'a');
  EXPECT_FALSE(MatchMask(text, "*a*a*a*a*a*a*a*b", true));
}

TEST(ESFSDirectory, Renames) {
  auto c = TestContainer::Create("ren.cnt", true, 4096, 8);
  TDIRManager& d = *c->DIR;
  ASSERT_EQ(d.CreateItem("a.dat", "", "", ""), 0);
  ASSERT_EQ(d.CreateItem("b.dat", "", "", ""), 0);
  std::int32_t a = d.FindPath("a.dat");
  // The new name finds the item itself, which must not count as a name already taken.
  EXPECT_TRUE(d.RenameItem("a.dat", "A.DAT"));
  EXPECT_EQ(d.FindPath("a.dat"), a);
  EXPECT_EQ(std::string(c->Item(a).FileName), "A.DAT");
  EXPECT_FALSE(d.RenameItem("a.dat", "b.dat"));
  std::string key;
  // An open item cannot be renamed; after CloseItem the rename below goes through.
  ASSERT_EQ(d.OpenItem("b.dat", "", key), d.FindPath("b.dat"));
  EXPECT_FALSE(d.RenameItem("b.dat", "c.dat"));
  d.CloseItem(d.FindPath("b.dat"));
  // Folders missing from the target path are made on the way.
  EXPECT_TRUE(d.RenameItem("b.dat", "\\new\\deeper\\c.dat"));
  EXPECT_TRUE(d.DirectoryExists("\\new\\deeper"));
  EXPECT_GE(d.FindPath("new\\deeper\\c.dat"), 0);
  // A folder keeps its contents when it moves, but never into its own subtree.
  EXPECT_TRUE(d.RenameItem("\\new", "\\moved"));
  EXPECT_GE(d.FindPath("moved\\deeper\\c.dat"), 0);
  // Moving a folder below itself would cut it off from the root and close its parents into a loop.
  EXPECT_FALSE(d.RenameItem("\\moved", "\\moved\\deeper\\x"));
  EXPECT_FALSE(d.RenameItem("\\moved", "\\moved\\fresh\\x"));
  // The refusal comes before the folders of the target are made, so the failed rename leaves no
  // empty one.
  EXPECT_FALSE(d.DirectoryExists("\\moved\\fresh"));
  // The target resolves to \moved\y, so the check must follow ".." and not just compare the start
  // of the text.
  EXPECT_FALSE(d.RenameItem("\\moved", "\\moved\\..\\moved\\y"));
  std::string path;
  d.GetFullPath(d.FindPath("moved\\deeper\\c.dat"), path);
  EXPECT_EQ(path, "\\moved\\deeper\\c.dat");
}

// An item written again as it stands is on its page already and is not written again,
// unless the page's last write failed: then its bytes on disk are not what memory holds.
TEST(ESFSDirectory, AnUnchangedItemIsWrittenOnlyWhenItsPageMayDifferFromIt) {
  TempDir dir;
  std::string name = dir.file("unchanged.cnt");
  auto c = TestContainer::Create(name, false, 4096, 8);
  ASSERT_EQ(c->DIR->CreateItem("f", "", "", ""), 0);
  const std::int64_t dirPage = std::int64_t(c->DIR->DirPages[0]) * 4096;
  int writes = 0;
  bool fail = false;
  // Called ahead of each write. The offset test leaves out map and header writes, so the counter
  // covers the directory page alone, and throwing stands in for a failed disk.
  c->PFM->BeforeWrite = [&](std::int64_t Offset, const void*, std::int32_t) {
    if (Offset != dirPage) return;
    ++writes;
    if (fail) throw Exception("the disk refuses");
  };
  TDIRItem it = c->Item(0);
  c->DIR->WriteItem(0, it);
  EXPECT_EQ(writes, 0);
  it.Size = 7;
  c->DIR->WriteItem(0, it);
  EXPECT_EQ(writes, 1);

  it.Size = 9;
  fail = true;
  // Memory now holds size 9 while the page still has 7, so comparing with memory alone would skip
  // the next write and lose the change.
  EXPECT_THROW(c->DIR->WriteItem(0, it), Exception);
  EXPECT_EQ(writes, 2);
  fail = false;
  c->DIR->WriteItem(0, it);  // what memory holds already, but not its page
  EXPECT_EQ(writes, 3);
  c->DIR->WriteItem(0, it);
  EXPECT_EQ(writes, 3);
  // The hook refers to locals declared after the container and destroyed before it, so it is
  // removed while they still exist.
  c->PFM->BeforeWrite = nullptr;
  c->Reload();
  EXPECT_EQ(std::int64_t(c->Item(0).Size), 9);
}

TEST(ESFSDirectory, DamagedItemsFromDiskStaySafe) {
  TempDir dir;
  std::string name = dir.file("damaged.cnt");
  {
    auto c = TestContainer::Create(name, false, 4096, 8);
    ASSERT_TRUE(c->DIR->CreateDir("a"));
    ASSERT_EQ(c->DIR->CreateItem("a\\f", "", "", ""), 0);
    ASSERT_EQ(c->DIR->CreateItem("g", "", "", ""), 0);
    // Loop the folder onto its own file, run the file's name to the end of its field,
    // and point the third item's map far outside the file.
    TDIRItem a = c->Item(0), f = c->Item(1), g = c->Item(2);
    // The folder's parent becomes file 1, whose parent is the folder: a walk up from either never
    // reaches the root.
    a.ParentID = 1;
    // Fills the field without a terminating zero, so reading the name as plain text would run into
    // the next field.
    std::memset(f.FileName, 'z', sizeof f.FileName);
    g.FirstMapPageNo = 1000000;
    g.Size = 10;
    // Written through the page manager, so the checksum is right and the damage shows only in the
    // values. Page 4 is the first directory page, and item no starts at no * 512.
    for (auto [no, it] : {std::pair{0, a}, std::pair{1, f}, std::pair{2, g}}) {
      TESFSPage page;
      c->PFM->InitPage(page);
      ASSERT_TRUE(c->PFM->ReadPage(page, 4, false, "", -1));
      std::memcpy(page.pData() + no * 512, &it, 512);
      page.Header.EncryptionType = 0;
      ASSERT_TRUE(c->PFM->WritePage(page, 4, "", -1));
    }
  }
  auto c = TestContainer::Open(name);
  std::string path;
  c->DIR->GetFullPath(1, path);
  EXPECT_EQ(path, "\\a\\" + std::string(259, 'z'));  // the walk stops at the loop
  // Loading has to put the terminating zero back, which costs the last character: 260 become 259.
  EXPECT_EQ(std::strlen(c->Item(1).FileName), 259u);
  // With its parent changed, the folder is no longer found under the root.
  EXPECT_EQ(c->Find("\\a"), -3);
  TDIRItem g = c->Item(2);
  // The map page number is checked against the container before it is used.
  EXPECT_EQ(ExpectThrow([&] {
              TUserFilePageMapManager::TPageList m, d;
              c->UFM->GetMaps(g, m, d);
            }),
            "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
}

TEST(ESFSDirectory, DirectoryChainThatLoopsIsRefused) {
  TempDir dir;
  std::string name = dir.file("loop.cnt");
  {
    auto c = TestContainer::Create(name, false, 2048, 2);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(c->DIR->CreateItem("f" + std::to_string(i), "", "", ""), 0);
    std::int32_t second = c->DIR->DirPages[1];
    TESFSPage page;
    c->PFM->InitPage(page);
    ASSERT_TRUE(c->PFM->ReadPage(page, c->DIR->DirPages[0], false, "", 0));
    // Four items fill two pages. A count of 3 makes loading follow the second page's link, which
    // now leads back to the first.
    c->PFM->Header.DirPageCount = 3;
    c->PFM->SaveHeader();
    // Second page points back to the first.
    TESFSPage p2;
    c->PFM->InitPage(p2);
    // A count of 0 reads and writes the header alone, so the items on the page stay as they are.
    ASSERT_TRUE(c->PFM->ReadPage(p2, second, false, "", 0));
    p2.Header.NextPageNo = c->DIR->DirPages[0];
    ASSERT_TRUE(c->PFM->WritePage(p2, second, "", 0));
  }
  EXPECT_NE(ExpectThrow([&] { TestContainer::Open(name); }).find("TDIRManager.Load - can not load page"),
            std::string::npos);
}

TEST(ESFSDirectory, ThresholdBelongsToTheContainer) {
  auto a = TestContainer::Create("t1.cnt", true, 4096, 8);
  auto b = TestContainer::Create("t2.cnt", true, 2048, 2);
  a->DIR->SetDirThreshold(8);
  b->DIR->SetDirThreshold(2);
  EXPECT_EQ(a->DIR->GetDirThreshold(), 8);
  EXPECT_EQ(b->DIR->GetDirThreshold(), 2);
  // Past the threshold, directory pages come from whole extents.
  for (int i = 0; i < 3 * 4; ++i) ASSERT_EQ(b->DIR->CreateItem("f" + std::to_string(i), "", "", ""), 0);
  std::int32_t last = b->DIR->DirPages.back();
  // Twelve items at three to a page need four pages, past the threshold of 2. Extents of 2 begin
  // at pages 1, 3, 5 and so on, hence the test for an odd page.
  EXPECT_EQ((last - 1) % 2, 0) << last;  // first page of an extent
}

// ---------------------------------------------------------------------------------
// File page maps

TEST(ESFSPageMap, PagesPerSizeAndSecondMapPage) {
  auto c = TestContainer::Create("maps.cnt", true, 4096, 8);
  const std::int32_t d = c->DataSize();
  ASSERT_EQ(c->DIR->CreateItem("f", "", "", ""), 0);
  ASSERT_TRUE(c->SetSize("f", d));
  TUserFilePageMapManager::TPageList maps, data;
  c->UFM->GetMaps(c->Item(0), maps, data);
  EXPECT_EQ(maps->Count, 1);
  EXPECT_EQ(data->Count, 1);
  // One byte more than a page holds takes a second data page.
  ASSERT_TRUE(c->SetSize("f", d + 1));
  c->UFM->GetMaps(c->Item(0), maps, data);
  EXPECT_EQ(data->Count, 2);
  std::int32_t firstMap = c->Item(0).FirstMapPageNo;
  EXPECT_EQ(Bytes(*c->PFM, std::int64_t(firstMap) * 4096, 4), LE32(0xFFFFFFFFu));
  // A map page has 4064 / 4 = 1016 entries, so this size fills the first one exactly, and page
  // 1017 below needs a second map page linked from the first.
  ASSERT_TRUE(c->SetSize("f", std::int64_t(d) * 1016));
  c->UFM->GetMaps(c->Item(0), maps, data);
  EXPECT_EQ(maps->Count, 1);
  ASSERT_TRUE(c->SetSize("f", std::int64_t(d) * 1017));
  c->UFM->GetMaps(c->Item(0), maps, data);
  ASSERT_EQ(maps->Count, 2);
  EXPECT_EQ(Bytes(*c->PFM, std::int64_t(firstMap) * 4096, 4), LE32(std::uint32_t(maps->Items[1])));
  // Map page bytes: type 5, entries in order.
  std::string mp = Bytes(*c->PFM, std::int64_t(firstMap) * 4096, 32 + 8);
  EXPECT_EQ(mp[8], char(ptFileMap));
  EXPECT_EQ(mp.substr(32, 8), LE32(std::uint32_t(data->Items[0])) + LE32(std::uint32_t(data->Items[1])));
  // Shrinking to nothing gives every page back.
  std::int32_t freeBefore = 0;
  // Counts free pages before and after; the difference is the 1017 data pages and the two map
  // pages.
  for (std::int32_t p = 1; p < c->PFM->Header.TotalPageCount; ++p) freeBefore += c->FSM->IsPageFree(p);
  ASSERT_TRUE(c->SetSize("f", 0));
  // An empty file has no map page, and -1 marks that.
  EXPECT_EQ(std::int32_t(c->Item(0).FirstMapPageNo), -1);
  std::int32_t freeAfter = 0;
  for (std::int32_t p = 1; p < c->PFM->Header.TotalPageCount; ++p) freeAfter += c->FSM->IsPageFree(p);
  EXPECT_EQ(freeAfter - freeBefore, 1017 + 2);
}

TEST(ESFSPageMap, DamagedMapPageFailsOnlyItsFile) {
  auto c = TestContainer::Create("dmg.cnt", true, 4096, 8);
  for (const char* n : {"a", "b"}) {
    ASSERT_EQ(c->DIR->CreateItem(n, "", "", ""), 0);
    ASSERT_TRUE(c->Write(n, 0, std::string(5000, n[0])));
  }
  std::int32_t mapA = c->Item(c->Find("a")).FirstMapPageNo;
  // Offset 40 is the third map entry, behind the two that 5000 bytes use. No page number in use
  // changes, so it is the checksum that finds the damage.
  Poke(*c->PFM, std::int64_t(mapA) * 4096 + 40, "\x55");
  // Drops the cached maps; without it the damaged page might not be read again.
  c->Reload();
  EXPECT_EQ(ExpectThrow([&] { c->Read("a"); }), "TUserFilePageMapManager.GetMaps - Error on reading map page.");
  EXPECT_EQ(c->Read("b"), std::string(5000, 'b'));
}

TEST(ESFSPageMap, WritingFarBeyondTheEndFillsZeros) {
  for (const char* pw : {"", "pw"}) {
    TempDir dir;
    auto c = TestContainer::Create(dir.file("z.cnt"), false, 2048, 2, -1, pw);
    ASSERT_EQ(c->DIR->CreateItem("z", "", "", ""), 0);
    // With 2016 data bytes, position 10000 is byte 1936 of the fifth page. The four pages before
    // it are filled by the page map manager and not by the fixture's Write.
    ASSERT_TRUE(c->Write("z", 10000, "end"));
    std::string expect = std::string(10000, '\0') + "end";
    EXPECT_EQ(c->Read("z"), expect);
    // Zero pages of a protected container are stored encrypted like every other page.
    TUserFilePageMapManager::TPageList maps, data;
    c->UFM->GetMaps(c->Item(0), maps, data);
    std::string h = Bytes(*c->PFM, std::int64_t(data->Items[1]) * 2048, 32);
    // Offset 9 is the encryption type; data page 1 is one of the zero pages in the gap.
    EXPECT_EQ(h[9], *pw ? 1 : 0);
    if (*pw) {
      EXPECT_NE(Bytes(*c->PFM, std::int64_t(data->Items[1]) * 2048 + 32, 16), std::string(16, '\0'));
    }
    // Closes the container before it is opened again, so the zeros are read from the file.
    c.reset();
    auto r = TestContainer::Open(dir.file("z.cnt"), pw);
    EXPECT_EQ(r->Read("z"), expect);
  }
}

TEST(ESFSPageMap, ManyFilesInOneSession) {
  auto c = TestContainer::Create("many.cnt", true, 2048, 2);
  // More files than the cache keeps, so lists are dropped and loaded again during the loops.
  const int files = 160;
  for (int i = 0; i < files; ++i) {
    std::string n = "file" + std::to_string(i);
    ASSERT_EQ(c->DIR->CreateItem(n, "", "", ""), 0);
    ASSERT_TRUE(c->Write(n, 0, std::string(std::size_t(100 + i * 13), char('a' + i % 26))));
  }
  // Touch them all again in an order that keeps the cache turning over.
  for (int round = 0; round < 2; ++round)
    for (int i = files - 1; i >= 0; --i) {
      std::string n = "file" + std::to_string(i);
      // Starts 50 bytes before the old end, so each write both overwrites and appends: file 0
      // becomes 50 old and 3000 new bytes.
      ASSERT_TRUE(c->Write(n, std::int64_t(50 + i * 13), std::string(3000, char('A' + i % 26))));
      std::string expect =
          std::string(std::size_t(50 + i * 13), char('a' + i % 26)) + std::string(3000, char('A' + i % 26));
      ASSERT_EQ(c->Read(n), expect) << n;
    }
  EXPECT_LE(c->UFM->CachedFileCount(), 101u);
  c->Reload();
  // Size is the start plus the new bytes: 50 + i * 13 + 3000.
  for (int i = 0; i < files; i += 17) EXPECT_EQ(c->Read("file" + std::to_string(i)).size(), std::size_t(3050 + i * 13));
}

TEST(ESFSPageMap, FailedAppendReturnsItsPages) {
  TempDir dir;
  std::string name = dir.file("app.cnt");
  // Each part holds 6 pages. The first growth gives 9 pages, in two parts; the next extent would
  // need a third part.
  auto c = TestContainer::Create(name, false, 4096, 8, 6 * 4096 + 280);
  ASSERT_EQ(c->DIR->CreateItem("f", "", "", ""), 0);
  ASSERT_TRUE(c->Write("f", 0, "x"));
  std::int32_t total = c->PFM->Header.TotalPageCount;
  std::vector<std::uint8_t> pfs = c->FSM->PFS;
  TDIRItem before = c->Item(0);
  fs::create_directory(name + "2");  // the container cannot grow past its second part
  // Forty pages are wanted and cannot be had. Page counts, maps and the item must be as before,
  // and since no data is written before the pages are there, the file still reads "x".
  EXPECT_FALSE(c->Write("f", 0, std::string(40 * 4064, 'y')));
  EXPECT_EQ(c->UFM->LastError(), ESFS_ERR_NO_SPACE);
  EXPECT_EQ(c->PFM->Header.TotalPageCount, total);
  EXPECT_EQ(c->FSM->PFS, pfs);
  EXPECT_EQ(std::int32_t(c->Item(0).FirstMapPageNo), std::int32_t(before.FirstMapPageNo));
  EXPECT_EQ(c->Read("f"), "x");
  // A file without a map gets none either.
  ASSERT_EQ(c->DIR->CreateItem("g", "", "", ""), 0);
  EXPECT_FALSE(c->Write("g", 0, std::string(40 * 4064, 'y')));
  EXPECT_EQ(std::int32_t(c->Item(c->Find("g")).FirstMapPageNo), -1);
  EXPECT_EQ(c->FSM->PFS, pfs);
  fs::remove(name + "2");
  // With the obstacle gone the same write succeeds, so the failure left no lasting state.
  ASSERT_TRUE(c->Write("f", 0, std::string(40 * 4064, 'y')));
  EXPECT_EQ(c->Read("f"), std::string(40 * 4064, 'y'));
}

// A file grown a page at a time moves its page list a few times (steps that double), not
// every few pages, and a map loaded afresh takes its lists at their exact sizes: both were
// copied whole every 25 pages, which made a large table's open take minutes.
TEST(ESFSPageMap, ListsGrowByDoublingStepsAndLoadAtTheirSize) {
  auto c = TestContainer::Create("grow.cnt", true, 2048, 2);
  const std::int32_t d = c->DataSize(), pages = 3000;
  ASSERT_EQ(c->DIR->CreateItem("f", "", "", ""), 0);
  std::int32_t moves = 0, capacity = -1;
  for (std::int32_t k = 1; k <= pages; ++k) {
    ASSERT_TRUE(c->SetSize("f", std::int64_t(d) * k));
    TUserFilePageMapManager::TPageList maps, data;
    c->UFM->GetMaps(c->Item(0), maps, data);
    ASSERT_EQ(data->Count, k);
    // Each change of capacity stands for one copy of the list. The first round counts too, as
    // capacity starts at -1. Steps of 25 would need about 120 moves for 3000 pages; doubling stays
    // within 16.
    if (data->Capacity != capacity) ++moves;
    capacity = data->Capacity;
  }
  EXPECT_LE(moves, 16);
  c->Reload();
  TUserFilePageMapManager::TPageList maps, data;
  c->UFM->GetMaps(c->Item(0), maps, data);
  ASSERT_EQ(data->Count, pages);
  EXPECT_EQ(data->Capacity, pages);
  // Rounds up: 2016 / 4 = 504 entries to a map page, and 3000 pages need 6 of them.
  EXPECT_EQ(maps->Count, (pages + c->DataSize() / 4 - 1) / (c->DataSize() / 4));
  EXPECT_EQ(maps->Capacity, maps->Count);
  // The lists read back are the pages the writes were given.
  TIntegerArray part(0, 10, 100);
  TDIRItem item = c->Item(0);
  ASSERT_TRUE(c->UFM->GetPageList(item, false, part, std::int64_t(d) * 2, std::int64_t(d) * 1000));
  // The range ends exactly where page 1002 begins, and that page is listed too: 1000, 1001 and
  // 1002.
  ASSERT_EQ(part.Count, 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(part.Items[std::size_t(i)], data->Items[std::size_t(1000 + i)]);
}
