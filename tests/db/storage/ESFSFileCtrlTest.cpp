/*
 * Checks how TESFSHugeFile presents one continuous run of bytes that is spread over numbered part
 * files, each starting with a 280-byte header that gives the part size and the name of the next
 * part. The helpers build and decode raw headers and do positioned reads and writes, so a test can
 * compare what the object reports with the bytes on disk. Most disk tests write through one
 * object, then close or flush it before looking at the files or opening them with a second object.
 * Some cases also run with parts held in memory.
 */
#include "db/storage/ESFSFileCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Smallest legal parts: 100 data bytes each.
constexpr std::int64_t SmallPart = 380;

std::string HeaderBytes(std::int64_t MaxPartSize, const std::string& Next) {
  TESFSPartHeader h;
  BuildPartHeader(h, MaxPartSize, Next);
  return std::string(reinterpret_cast<const char*>(h.Bytes), sizeof h.Bytes);
}

// Cuts the result to the count Read returned, so a read that meets the end gives a shorter string
// and not one padded with zeros.
std::string ReadAt(TESFSHugeFile& F, std::int64_t Pos, std::int32_t Count) {
  std::string s(std::size_t(Count), '\0');
  F.Seek(0, Pos);
  s.resize(std::size_t(F.Read(s.data(), Count)));
  return s;
}

void WriteAt(TESFSHugeFile& F, std::int64_t Pos, const std::string& S) {
  F.Seek(0, Pos);
  F.WriteBuffer(S.data(), std::int32_t(S.size()));
}

// The file must hold at least HeaderOffset + 280 bytes, because the copy does not check the
// length.
std::string Next(const std::string& PartFile, std::int64_t HeaderOffset = 0) {
  std::string all = ReadAll(PartFile);
  TESFSPartHeader h;
  std::memcpy(h.Bytes, all.data() + HeaderOffset, sizeof h.Bytes);
  return PartHeaderNext(h);
}

}  // namespace

TEST(ESFSPartHeader, GoldenBytes) {
  // Eight different byte values make the order visible: the size is stored lowest byte first, so
  // 08 leads and 01 ends.
  std::string h = HeaderBytes(0x0102030405060708LL, "data.mbd1");
  ASSERT_EQ(h.size(), 280u);
  EXPECT_EQ(h.substr(0, 8), "AAMVHFSS");
  EXPECT_EQ(h.substr(8, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  // The explicit length 10 takes in the zero byte after the nine characters of the name.
  EXPECT_EQ(h.substr(16, 10), std::string("data.mbd1\0", 10));
  // The unused rest of the name field must be zero, otherwise the whole-header comparisons in
  // other tests would not be repeatable.
  EXPECT_EQ(h.substr(26), std::string(280 - 26, '\0'));
}

TEST(ESFSHugeFile, PartSizeLimits) {
  TempDir dir;
  try {
    TESFSHugeFile f(dir.file("a.mbd"), false, false, false, 379);
    FAIL() << "379 accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "File part size is too small. Minimal part size is 380");
  }
  TESFSHugeFile ok(dir.file("a.mbd"), false, false, false, 380);
  // 380 minus the 280-byte header leaves 100 data bytes.
  EXPECT_EQ(ok.PartDataSize, 100);
  // No drive letters or known file systems here: the default applies.
  TESFSHugeFile def(dir.file("b.mbd"), false, false, false, -1);
  EXPECT_EQ(def.MaxPartSize, 2147483647LL);
}

TEST(ESFSHugeFile, DefaultPartSizeTable) {
  struct Case {
    const char* fs;
    int major, minor;
    const char* root;
    std::int64_t expect;
  } cases[] = {
      {"FAT32", 5, 1, "C:\\", 4294967295LL},
      {"FAT32", 4, 10, "C:\\", 2147483647LL},
      {"NTFS", 5, 0, "C:\\", 9223372036854775806LL},
      {"FAT16", 4, 0, "C:\\", 2147483647LL},
      {"CDFS", 5, 1, "D:\\", 0},
      {"FS_UDF", 5, 1, "D:\\", 12345},
      {"FAT", 5, 1, "a:\\", 1457664},
      {"FAT", 5, 1, "C:\\", 2147483647LL},
      {"ext4", 5, 1, "/", 0},
      // A version we do not know still gets the file system's row.
      {"NTFS", 10, 0, "C:\\", 9223372036854775806LL},
      {"FAT32", -1, -1, "C:\\", 2147483647LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultPartSizeFor(c.fs, c.major, c.minor, c.root, 12345), c.expect) << c.fs << " " << c.major;
}

TEST(ESFSHugeFile, OneByteAtPartBoundaryStartsSecondPart) {
  TempDir dir;
  std::string name = dir.file("data.mbd");
  TESFSHugeFile f(name, false, false, false, SmallPart);
  ASSERT_TRUE(f.Open(true, false));
  // The file is still empty, so this write leaves a gap of 100 bytes. Filling it completes the
  // first part (280 + 100 = 380), and the single byte lands in the second (280 + 1 = 281).
  WriteAt(f, 100, "x");
  EXPECT_EQ(f.GetSize(), 101);
  ASSERT_EQ(f.Parts.size(), 2u);
  f.Close();
  EXPECT_EQ(fs::file_size(name), 380u);
  EXPECT_EQ(fs::file_size(name + "1"), 281u);
  EXPECT_EQ(Next(name), "data.mbd1");
  EXPECT_EQ(Next(name + "1"), "");
  EXPECT_EQ(ReadAll(name).substr(0, 280), HeaderBytes(SmallPart, "data.mbd1"));
}

TEST(ESFSHugeFile, EndOfExactlyFullLastPart) {
  for (bool inMemory : {false, true}) {
    TempDir dir;
    std::string name = dir.file("full.mbd");
    TESFSHugeFile f(name, false, false, inMemory, SmallPart);
    ASSERT_TRUE(f.Open(true, false));
    std::string data(200, 'a');
    WriteAt(f, 0, data);
    // 200 bytes fill two parts exactly; no empty third part may appear until another byte is
    // written.
    ASSERT_EQ(f.Parts.size(), 2u);
    // Position 200 lies just behind the full second part.
    EXPECT_EQ(f.Seek(0, 200), 200);
    char c;
    // Reading exactly at the end returns 0, while a position beyond the end throws, as SeekChecks
    // shows.
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.Seek(2, 0), 200);
    EXPECT_EQ(ReadAt(f, 150, 100), std::string(50, 'a'));
    WriteAt(f, 200, "b");
    EXPECT_EQ(f.Parts.size(), 3u);
    EXPECT_EQ(ReadAt(f, 199, 2), "ab");
  }
}

TEST(ESFSHugeFile, ChunksAfterPartBoundaryArePositionedExplicitly) {
  TempDir dir;
  std::string name = dir.file("pos.mbd");
  TESFSHugeFile f(name, false, false, false, SmallPart);
  ASSERT_TRUE(f.Open(true, false));
  std::string data;
  // The pattern repeats every 26 bytes, which does not divide 100, so bytes taken from the same
  // offset of a wrong part would not match.
  for (int i = 0; i < 350; ++i) data += char('A' + i % 26);
  WriteAt(f, 0, data);
  // Move every part's own file position somewhere else.
  for (auto& p : f.Parts) p->Seek(0, 5);
  // Bytes 90 to 289 come from three parts, as 10 + 100 + 90. Each piece needs its own seek, since
  // the parts now stand at position 5.
  EXPECT_EQ(ReadAt(f, 90, 200), data.substr(90, 200));
  for (auto& p : f.Parts) p->Seek(0, 7);
  // This write splits into 5 + 100 + 5 bytes and starts from positions that are wrong in every
  // part.
  WriteAt(f, 95, std::string(110, 'z'));
  data.replace(95, 110, std::string(110, 'z'));
  EXPECT_EQ(ReadAt(f, 0, 350), data);
}

// Applies the same random writes, resizes and reads to the file and to a plain string, which
// serves as the expected content. The fixed seeds make a failure repeatable.
TEST(ESFSHugeFile, RandomOperationsAgreeWithModel) {
  for (bool inMemory : {false, true}) {
    TempDir dir;
    std::string name = dir.file("rnd.mbd");
    std::mt19937 rng(inMemory ? 7 : 11);
    std::string model;
    // SmallPart + 37 gives 137 data bytes per part, so part boundaries do not fall on round
    // positions.
    auto f = std::make_unique<TESFSHugeFile>(name, false, false, inMemory, SmallPart + 37);
    ASSERT_TRUE(f->Open(true, false));
    for (int op = 0; op < 600; ++op) {
      int kind = int(rng() % 10);
      // Positions reach up to 299 bytes past the end, so gaps and growth by SetSize are covered
      // too.
      std::int64_t pos = std::int64_t(rng() % (model.size() + 300));
      if (kind < 5) {
        std::string s(rng() % 400 + 1, '\0');
        for (char& c : s) c = char(rng());
        WriteAt(*f, pos, s);
        // A gap before the written data must read back as zeros.
        if (model.size() < std::size_t(pos)) model.resize(std::size_t(pos), '\0');
        // The replaced length is clipped to what exists behind pos; the rest of s then extends the
        // model.
        model.replace(std::size_t(pos), std::min(s.size(), model.size() - std::size_t(pos)), s);
      } else if (kind < 7) {
        f->SetSize(pos);
        model.resize(std::size_t(pos), '\0');
      } else if (kind < 9) {
        // Kept at or below the size, because reading from beyond the end throws.
        std::int64_t at = std::int64_t(rng() % (model.size() + 1));
        std::int32_t n = std::int32_t(rng() % 500);
        std::string expect = model.substr(std::size_t(at), std::size_t(n));
        ASSERT_EQ(ReadAt(*f, at, n), expect) << "op " << op;
      } else if (!inMemory) {
        f->Close();
        // Opened with -1, so the part size checked below has to come from the stored header and
        // not from the constructor.
        f = std::make_unique<TESFSHugeFile>(name, false, false, false, -1);
        ASSERT_TRUE(f->Open(false, false));
        ASSERT_EQ(f->MaxPartSize, SmallPart + 37);
      }
      ASSERT_EQ(f->GetSize(), std::int64_t(model.size())) << "op " << op;
    }
    ASSERT_EQ(ReadAt(*f, 0, std::int32_t(model.size())), model);
    if (!inMemory) {
      // Only the last part may be short; no stray parts are left behind.
      std::size_t parts = f->Parts.size();
      f->Close();
      std::size_t files = 0;
      // The directory holds nothing but parts, so its file count must equal the number of parts.
      for (auto& e : fs::directory_iterator(dir.path())) (void)e, ++files;
      EXPECT_EQ(files, parts);
    }
  }
}

TEST(ESFSHugeFile, ShrinkingDeletesLaterPartsAndClearsNextName) {
  TempDir dir;
  std::string name = dir.file("s.mbd");
  TESFSHugeFile f(name, false, false, false, SmallPart);
  ASSERT_TRUE(f.Open(true, false));
  WriteAt(f, 0, std::string(350, 'q'));
  ASSERT_TRUE(fs::exists(name + "3"));
  // Going from 350 to 150 bytes leaves 100 in the first part and 50 in the second, which becomes
  // the last and must no longer name a successor.
  f.SetSize(150);
  // The object stays open, so changes have to be flushed before the files are inspected directly.
  f.Flush();
  EXPECT_FALSE(fs::exists(name + "2"));
  EXPECT_FALSE(fs::exists(name + "3"));
  EXPECT_EQ(Next(name + "1"), "");
  EXPECT_EQ(fs::file_size(name + "1"), 280u + 50u);
}

TEST(ESFSHugeFile, SeekChecks) {
  TESFSHugeFile f("mem.mbd", false, false, true, SmallPart);
  ASSERT_TRUE(f.Open(true, false));
  WriteAt(f, 0, "hello");
  try {
    f.Seek(0, -1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  }
  // Origin 2 counts from the end: 5 - 1 = 4.
  EXPECT_EQ(f.Seek(2, -1), 4);
  // Seeking past the end is allowed; only the read that follows fails.
  f.Seek(0, 10);
  char c;
  EXPECT_THROW(f.Read(&c, 1), Exception);
}

TEST(ESFSHugeFile, HeaderOffsetFoundAndNotCountedTwice) {
  TempDir dir;
  std::string name = dir.file("off.mbd");
  // Contains the first four bytes of the magic, so the header search must go on after a partial
  // match.
  std::string foreign = "#!foreign prefix bytes AAMV but not a header";
  std::string body = HeaderBytes(SmallPart, "") + "AASFSSGN" + std::string(12, 'd');
  WriteAll(name, foreign + body);
  TESFSHugeFile f(name, false, false, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(f.HeaderOffset, std::int64_t(foreign.size()));
  EXPECT_EQ(f.GetSize(), 20);
  EXPECT_EQ(ReadAt(f, 0, 8), "AASFSSGN");
  // Part 0 holds PartDataSize - HeaderOffset data bytes.
  std::int64_t part0 = 100 - f.HeaderOffset;
  // The 44 foreign bytes count towards the part size, so part 0 holds 56 data bytes: 44 + 280 + 56
  // = 380.
  f.SetSize(part0);
  f.Flush();
  EXPECT_EQ(std::int64_t(fs::file_size(name)), SmallPart);
  f.SetSize(part0 + 10);
  f.Flush();
  EXPECT_EQ(std::int64_t(fs::file_size(name)), SmallPart);
  EXPECT_EQ(fs::file_size(name + "1"), 290u);
  // Two bytes go to the end of part 0 and two to the start of part 1, which has no foreign prefix.
  WriteAt(f, part0 - 2, "WXYZ");
  EXPECT_EQ(ReadAt(f, part0 - 2, 4), "WXYZ");
  EXPECT_EQ(ReadAll(name).substr(0, foreign.size()), foreign);
}

TEST(ESFSHugeFile, MagicAcrossSearchBlockBoundaryIsNotFound) {
  TempDir dir;
  std::string name = dir.file("cross.mbd");
  std::string body = HeaderBytes(SmallPart, "") + "AASFSSGN" + std::string(12, 'd');
  // The header starts at offset 65533, so two magic bytes lie before offset 65535 and six after
  // it. The test pins down that Open then returns false.
  WriteAll(name, std::string(65535 - 2, 'x') + body);
  TESFSHugeFile f(name, false, false, false, -1);
  EXPECT_FALSE(f.Open(false, false));
}

TEST(ESFSHugeFile, ShortPartThatNamesANextPart) {
  TempDir dir;
  std::string name = dir.file("chain.mbd");
  {
    TESFSHugeFile f(name, false, false, false, SmallPart);
    ASSERT_TRUE(f.Open(true, false));
    WriteAt(f, 0, std::string(250, 'c'));
  }
  // Leaves 20 data bytes in the second part while its header still names a third one.
  fs::resize_file(name + "1", 300);
  TESFSHugeFile strict(name, false, false, false, -1);
  EXPECT_FALSE(strict.Open(false, false));
  strict.Close();
  TESFSHugeFile lax(name, false, false, false, -1);
  ASSERT_TRUE(lax.Open(false, true));
  // With the second argument true, Open succeeds but drops the short part entirely, so the size is
  // 100 and not 120.
  EXPECT_EQ(lax.Parts.size(), 1u);
  EXPECT_EQ(lax.GetSize(), 100);
}

TEST(ESFSHugeFile, DamagedNextNameNeverReachesAnotherFile) {
  TempDir dir;
  std::string name = dir.file("d.mbd");
  std::string victim = dir.file("victim.txt");
  // The victim has exactly the size of a full part, so its length alone would not rule it out as
  // one.
  WriteAll(victim, std::string(SmallPart, 'v'));
  {
    TESFSHugeFile f(name, false, false, false, SmallPart);
    ASSERT_TRUE(f.Open(true, false));
    WriteAt(f, 0, std::string(100, 'c'));
  }
  std::string bytes = ReadAll(name);
  // The three names are an unrelated file, a path out of the directory and a suffix that is not a
  // number.
  for (const std::string& bad : {std::string("victim.txt"), std::string("../d.mbd1"), std::string("d.mbdx")}) {
    std::string h = HeaderBytes(SmallPart, bad);
    WriteAll(name, h + bytes.substr(280));
    TESFSHugeFile f(name, false, false, false, -1);
    EXPECT_FALSE(f.Open(false, false)) << bad;
    f.Close();
    TESFSHugeFile r(name, false, false, false, -1);
    // The results of renaming and deleting are ignored; what counts is that neither follows the
    // bad name to the victim.
    r.RenameFile(dir.file("e.mbd"));
    TESFSHugeFile back(dir.file("e.mbd"), false, false, false, -1);
    back.RenameFile(name);
    TESFSHugeFile del(name, false, false, false, -1);
    del.DeleteFiles();
    EXPECT_TRUE(fs::exists(victim)) << bad;
    EXPECT_EQ(ReadAll(victim), std::string(SmallPart, 'v'));
  }
}

TEST(ESFSHugeFile, RenameRenamesEveryPart) {
  TempDir dir;
  std::string name = dir.file("data.mbd");
  {
    TESFSHugeFile f(name, false, false, false, SmallPart);
    ASSERT_TRUE(f.Open(true, false));
    WriteAt(f, 0, std::string(250, 'r'));
  }
  TESFSHugeFile f(name, false, false, false, -1);
  ASSERT_TRUE(f.RenameFile(dir.file("cat.mbd")));
  EXPECT_FALSE(fs::exists(name));
  EXPECT_FALSE(fs::exists(name + "1"));
  // Renaming must also rewrite the next names in the headers, or the chain would still point to
  // the old files.
  EXPECT_EQ(Next(dir.file("cat.mbd")), "cat.mbd1");
  EXPECT_EQ(Next(dir.file("cat.mbd1")), "cat.mbd2");
  TESFSHugeFile g(dir.file("cat.mbd"), false, false, false, -1);
  ASSERT_TRUE(g.Open(false, false));
  EXPECT_EQ(ReadAt(g, 0, 300), std::string(250, 'r'));
  g.Close();
  EXPECT_TRUE(g.DeleteFiles());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ESFSHugeFile, ZeroByteDiskWriteTruncates) {
  TempDir dir;
  TESFSDiskFile f(dir.file("t.bin"), false, false);
  ASSERT_TRUE(f.Open(true));
  f.WriteBuffer("0123456789", 10);
  f.Seek(0, 4);
  // A write of zero bytes cuts the file at the current position, so callers must not pass an empty
  // buffer unless they want that.
  EXPECT_EQ(f.Write("", 0), 0);
  EXPECT_EQ(f.GetSize(), 4);
}

TEST(ESFSHugeFile, MemoryPartsOpenFromDiskAndSurviveClose) {
  TempDir dir;
  std::string name = dir.file("m.mbd");
  {
    TESFSHugeFile f(name, false, false, false, SmallPart);
    ASSERT_TRUE(f.Open(true, false));
    WriteAt(f, 0, std::string(230, 'm'));
  }
  TESFSHugeFile mem(name, false, false, true, -1);
  ASSERT_TRUE(mem.Open(false, false));
  EXPECT_EQ(mem.Parts.size(), 3u);
  WriteAt(mem, 0, "changed");
  mem.Close();
  // Opening again after Close must find the changed bytes in memory, not load the parts from disk
  // anew.
  ASSERT_TRUE(mem.Open(false, false));
  EXPECT_EQ(ReadAt(mem, 0, 7), "changed");
  // The disk copy is untouched.
  TESFSHugeFile disk(name, false, false, false, -1);
  ASSERT_TRUE(disk.Open(false, false));
  EXPECT_EQ(ReadAt(disk, 0, 7), "mmmmmmm");
  try {
    TESFSMemoryFile m("x", false, false);
    m.Open(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TESFSMemoryFile.Open - File cannot be open, only creation is available.");
  }
}
