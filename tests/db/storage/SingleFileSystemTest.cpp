// The container's file API: handles, reads and writes, folders, passwords, repair.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "db/common/ESFSPassword.h"
#include "db/common/ETblCipher.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace single_file_system_test {
namespace {

std::unique_ptr<TESingleFileSystem> Make(const std::string& Name, const std::string& Password = "",
                                         std::int32_t PageSize = 2048, std::int32_t Extent = 2) {
  return std::make_unique<TESingleFileSystem>(Name, ESFS_MODE_CREATE, false, Password, "", "", PageSize, Extent);
}

std::unique_ptr<TESingleFileSystem> Open(const std::string& Name, const std::string& Password = "",
                                         std::uint16_t Mode = ESFS_MODE_READWRITE) {
  return std::make_unique<TESingleFileSystem>(Name, Mode, false, Password, "", "", 4096, 8);
}

void Put(TESingleFileSystem& S, const std::string& Path, const std::string& Bytes, const std::string& Pw = "") {
  std::int32_t h = S.FileOpen(Path, ESFS_MODE_CREATE, Pw);
  ASSERT_GE(h, 0) << Path;
  ASSERT_EQ(S.FileWrite(h, Bytes.data(), std::int32_t(Bytes.size())), std::int32_t(Bytes.size()));
  S.FileClose(h);
}

std::string Get(TESingleFileSystem& S, const std::string& Path, const std::string& Pw = "") {
  std::int32_t h = S.FileOpen(Path, ESFS_MODE_READ, Pw);
  if (h < 0) return "<cannot open>";
  std::int64_t size = S.FileSeek(h, 2, 0);
  S.FileSeek(h, 0, 0);
  std::string out(std::size_t(size), '\0');
  std::int32_t n = size ? S.FileRead(h, out.data(), std::int32_t(size)) : 0;
  S.FileClose(h);
  out.resize(std::size_t(std::max(n, 0)));
  return out;
}

std::string Pattern(std::size_t N, unsigned Seed) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = char((i * 131 + Seed * 7 + i / 97) & 0xFF);
  return s;
}

}  // namespace

TEST(SingleFileSystem, HandlesReadsWritesAndSeeks) {
  TempDir dir;
  auto s = Make(dir.file("a.mbd"));
  std::int32_t h = s->FileOpen("\\x.dat", ESFS_MODE_CREATE);
  EXPECT_EQ(h, 0);
  std::string data = Pattern(5000, 1);
  EXPECT_EQ(s->FileWrite(h, data.data(), 5000), 5000);
  // Past the end: the gap reads as zeros.
  EXPECT_EQ(s->FileSeek(h, 2, 3000), 8000);
  EXPECT_EQ(s->FileWrite(h, "end", 3), 3);
  char buf[16];
  EXPECT_EQ(s->FileRead(h, buf, 16), 0);  // at the end
  EXPECT_EQ(s->FileSeek(h, 0, 1 << 20), 1 << 20);
  EXPECT_EQ(s->FileRead(h, buf, 16), 0);  // beyond it
  EXPECT_EQ(s->FileSeek(h, 0, -1), -1);  // before the start is refused
  EXPECT_EQ(s->FileSeek(h, 1, 0), 1 << 20);
  s->FileClose(h);
  std::string expect = data + std::string(3000, '\0') + "end";
  EXPECT_EQ(Get(*s, "/X.DAT"), expect);  // either separator, any case
  // Numbers are never reused.
  EXPECT_EQ(s->FileOpen("x.dat", ESFS_MODE_READ), 2);
  EXPECT_EQ(s->FileOpen("\\missing", ESFS_MODE_READ), -1);
  // 64-bit positions pass through untouched.
  const std::int64_t far = 5'000'000'000LL;
  EXPECT_EQ(s->FileSeek(2, 0, far), far);
  EXPECT_EQ(s->FileSeek(2, 1, 7), far + 7);
  s->FileClose(2);

  h = s->FileOpen("x.dat", ESFS_MODE_READWRITE);
  EXPECT_EQ(s->FileSetSize(h, 100), 100);
  EXPECT_EQ(s->FileSetSize(h, 4100), 4100);
  s->FileClose(h);
  EXPECT_EQ(Get(*s, "x.dat"), data.substr(0, 100) + std::string(4000, '\0'));
  EXPECT_EQ(s->FileSetSize(99, 1), ESFS_ERR_INVALID_HANDLE);
}

// Pieces written in one pass land as if written one by one, in and across pages, with or
// without a password; pieces out of order, overlapping or past the end are refused
// whole, and a page that cannot be read stops the pass after the pieces before it.
TEST(SingleFileSystem, PiecesWrittenInOnePassLandAsOneByOne) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(*password ? "with a password" : "without");
    TempDir dir;
    auto s = Make(dir.file("p.mbd"), password);
    const std::int32_t d = s->PFM->GetPageDataSize();
    std::string model = Pattern(std::size_t(12 * d), 1);
    Put(*s, "\\f", model);
    const std::vector<std::pair<std::int64_t, std::string>> parts = {
        {5, Pattern(10, 2)},    {d - 3, Pattern(7, 3)},           {std::int64_t(d) + 40, Pattern(3 * d, 4)},
        {6 * d, Pattern(d, 5)}, {9 * d + 100, Pattern(2 * d, 6)}, {12 * std::int64_t(d) - 1, "z"}};
    std::vector<TESFSWritePiece> pieces;
    for (const auto& [at, bytes] : parts) {
      pieces.push_back({at, bytes.data(), std::int32_t(bytes.size())});
      model.replace(std::size_t(at), bytes.size(), bytes);
    }
    const std::int32_t h = s->FileOpen("\\f", ESFS_MODE_READWRITE);
    EXPECT_EQ(s->FileWritePieces(h, pieces.data(), std::int32_t(pieces.size())), std::int32_t(pieces.size()));
    std::vector<TESFSWritePiece> bad = {pieces[1], pieces[0]};
    EXPECT_EQ(s->FileWritePieces(h, bad.data(), 2), -1) << "out of order";
    bad = {{0, "abcd", 4}, {2, "xy", 2}};
    EXPECT_EQ(s->FileWritePieces(h, bad.data(), 2), -1) << "overlapping";
    bad = {{12 * std::int64_t(d) - 1, "ab", 2}};
    EXPECT_EQ(s->FileWritePieces(h, bad.data(), 1), -1) << "past the end";
    s->FileClose(h);
    EXPECT_TRUE(Get(*s, "\\f") == model);
    s.reset();
    auto again = Open(dir.file("p.mbd"), password);
    std::string log;
    EXPECT_TRUE(again->CheckContainer(log)) << log;
    EXPECT_TRUE(Get(*again, "\\f") == model);

    // A damaged page stops the pass: the pieces before it are written, and say so.
    TDIRItem item;
    again->DIR->ReadItem(again->DIR->FindPath("\\f"), item);
    TIntegerArray pages(0, 10, 100);
    ASSERT_TRUE(again->UFM->GetPageList(item, false, pages, 12 * std::int64_t(d), 0));
    const std::int64_t damaged = std::int64_t(pages.Items[7]) * again->PFM->Header.PageSize + 100;
    again.reset();
    {
      TESFSHugeFile f(dir.file("p.mbd"), false, false, false, -1);
      ASSERT_TRUE(f.Open(false, true));
      f.Seek(0, damaged);
      f.WriteBuffer("\xFF\xFE", 2);
    }
    auto third = Open(dir.file("p.mbd"), password);
    const std::int32_t k = third->FileOpen("\\f", ESFS_MODE_READWRITE);
    const std::string a = Pattern(20, 7), b = Pattern(20, 8);
    const std::vector<TESFSWritePiece> two = {{10, a.data(), 20}, {7 * std::int64_t(d) + 10, b.data(), 20}};
    EXPECT_EQ(third->FileWritePieces(k, two.data(), 2), 1);
    EXPECT_EQ(third->LastError, ESFS_ERR_PAGE_CHECKSUM);
    third->FileClose(k);
    std::string head(20, '\0');
    const std::int32_t r = third->FileOpen("\\f", ESFS_MODE_READ);
    third->FileSeek(r, 0, 10);
    EXPECT_EQ(third->FileRead(r, head.data(), 20), 20);
    third->FileClose(r);
    EXPECT_EQ(head, a);
  }
}

// Pages the pieces fill whole are written without reading them first: a damaged page
// covered by pieces (one piece, or neighbours meeting inside it) comes out whole and
// right, while a piece filling only part of a damaged page still stops the pass there.
TEST(SingleFileSystem, PiecesFillingWholePagesNeedNoRead) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(*password ? "with a password" : "without");
    TempDir dir;
    const std::string name = dir.file("w.mbd");
    std::int32_t d;
    std::string model;
    std::vector<std::int64_t> offsets;  // of the file's pages in the container
    {
      auto s = Make(name, password);
      d = s->PFM->GetPageDataSize();
      model = Pattern(std::size_t(8 * d), 1);
      Put(*s, "\\f", model);
      TDIRItem item;
      s->DIR->ReadItem(s->DIR->FindPath("\\f"), item);
      TIntegerArray pages(0, 10, 100);
      ASSERT_TRUE(s->UFM->GetPageList(item, false, pages, 8 * std::int64_t(d), 0));
      for (std::int32_t i = 0; i < pages.Count; ++i)
        offsets.push_back(std::int64_t(pages.Items[std::size_t(i)]) * s->PFM->Header.PageSize);
    }
    {
      TESFSHugeFile f(name, false, false, false, -1);
      ASSERT_TRUE(f.Open(false, true));
      for (const std::size_t page : {std::size_t(2), std::size_t(3), std::size_t(5)}) {
        f.Seek(0, offsets[page] + 100);
        f.WriteBuffer("\xFF\xFE", 2);
      }
    }
    auto s = Open(name, password);
    const std::int32_t h = s->FileOpen("\\f", ESFS_MODE_READWRITE);
    // Page 2 by one piece, page 3 by two that meet inside it, page 5 in part.
    const std::string a = Pattern(std::size_t(d), 2), b = Pattern(std::size_t(d) / 2, 3),
                      c = Pattern(std::size_t(d) - b.size(), 4), e = Pattern(10, 5);
    const std::int64_t p2 = 2 * std::int64_t(d), p3 = 3 * std::int64_t(d), mid = p3 + std::int64_t(b.size());
    std::vector<TESFSWritePiece> pieces = {{p2, a.data(), std::int32_t(a.size())},
                                           {p3, b.data(), std::int32_t(b.size())},
                                           {mid, c.data(), std::int32_t(c.size())},
                                           {5 * std::int64_t(d) + 7, e.data(), std::int32_t(e.size())}};
    EXPECT_EQ(s->FileWritePieces(h, pieces.data(), 4), 3);
    EXPECT_EQ(s->LastError, ESFS_ERR_PAGE_CHECKSUM);
    s->FileClose(h);
    model.replace(std::size_t(p2), a.size(), a);
    model.replace(std::size_t(p3), b.size(), b);
    model.replace(std::size_t(mid), c.size(), c);
    // Page 5 stays damaged: read only up to it.
    std::string got(std::size_t(5 * d), '\0');
    const std::int32_t r = s->FileOpen("\\f", ESFS_MODE_READ);
    EXPECT_EQ(s->FileRead(r, got.data(), 5 * d), 5 * d);
    s->FileClose(r);
    EXPECT_TRUE(got == model.substr(0, std::size_t(5 * d)));
  }
}

// Neighbouring pages of a file are read in one go: any offset and length reads the
// stored bytes, encrypted or not, and a damaged page in the middle of such a run still
// ends the read at that page with its own error.
TEST(SingleFileSystem, ReadsAcrossManyPagesAndStopAtADamagedOne) {
  for (const std::string password : {"", "box"}) {
    SCOPED_TRACE(password.empty() ? "plain" : "encrypted");
    TempDir dir;
    auto s = Make(dir.file("m.mbd"), password);
    const std::int32_t d = s->PFM->GetPageDataSize();
    const std::string data = Pattern(std::size_t(150 * d + 123), 9);
    Put(*s, "\\m.dat", data);
    std::int32_t h = s->FileOpen("\\m.dat", ESFS_MODE_READ);
    ASSERT_GE(h, 0);
    auto read = [&](std::int64_t From, std::int32_t Count) {
      std::string out(std::size_t(Count), '\0');
      s->FileSeek(h, 0, From);
      out.resize(std::size_t(std::max(s->FileRead(h, out.data(), Count), 0)));
      return out;
    };
    const std::pair<std::int64_t, std::int32_t> spans[] = {
        {0, std::int32_t(data.size())}, {d - 5, 3 * d + 10}, {7, 1}, {2 * d, 64 * d}, {3, 70 * d + 1}};
    for (const auto& [from, count] : spans)
      EXPECT_EQ(read(from, count), data.substr(std::size_t(from), std::size_t(count))) << from << " " << count;
    // One byte of the data area of the file's 40th page changed behind the container.
    TDIRItem item;
    s->DIR->ReadItem(s->DIR->FindPath("\\m.dat"), item);
    TIntegerArray pages(0, 10, 100);
    ASSERT_TRUE(s->UFM->GetPageList(item, false, pages, std::int64_t(data.size()), 0, ""));
    ASSERT_GT(pages.Count, 40);
    const std::int64_t at = s->PFM->GetPageOffset(pages.Items[40]) + ESFSPageHeaderSize + 5;
    std::uint8_t b = 0;
    s->PFM->HugeFile->Seek(0, at);
    s->PFM->HugeFile->ReadBuffer(&b, 1);
    b ^= 0x5A;
    s->PFM->HugeFile->Seek(0, at);
    s->PFM->HugeFile->WriteBuffer(&b, 1);
    EXPECT_EQ(read(0, std::int32_t(data.size())), data.substr(0, std::size_t(40 * d)));
    EXPECT_EQ(s->LastError, ESFS_ERR_PAGE_CHECKSUM);
    EXPECT_EQ(read(d + 1, 45 * d), data.substr(std::size_t(d + 1), std::size_t(39 * d - 1)));
    EXPECT_EQ(read(41 * d, 100 * d), data.substr(std::size_t(41 * d), std::size_t(100 * d)));
    EXPECT_EQ(s->LastError, 0);
    s->FileClose(h);
  }
}

TEST(SingleFileSystem, CreatingAnOpenFileFailsAndKeepsItsContent) {
  TempDir dir;
  auto s = Make(dir.file("a.mbd"));
  Put(*s, "keep.dat", "precious");
  std::int32_t h = s->FileOpen("keep.dat", ESFS_MODE_READ);
  ASSERT_GE(h, 0);
  EXPECT_EQ(s->FileOpen("keep.dat", ESFS_MODE_CREATE), -1);
  EXPECT_EQ(s->LastError, ESFS_ERR_FILE_OPEN);
  EXPECT_EQ(s->CreateFile("keep.dat"), ESFS_ERR_FILE_OPEN);
  s->FileClose(h);
  EXPECT_EQ(Get(*s, "keep.dat"), "precious");
  // Once closed it may be replaced.
  Put(*s, "keep.dat", "new");
  EXPECT_EQ(Get(*s, "keep.dat"), "new");
}

TEST(SingleFileSystem, FoldersHoldingItemsStay) {
  TempDir dir;
  auto s = Make(dir.file("a.mbd"));
  ASSERT_TRUE(s->ForceDirectories("\\f1\\f2"));
  Put(*s, "\\f1\\f2\\in.dat", "inside");
  EXPECT_FALSE(s->DeleteFile("\\f1\\f2"));
  EXPECT_FALSE(s->DeleteFile("\\f1"));
  EXPECT_EQ(s->FileOpen("\\f1", ESFS_MODE_CREATE), -1);
  EXPECT_EQ(s->CreateFile("\\f1\\f2"), ESFS_ERR_IS_FOLDER);
  EXPECT_TRUE(s->DirectoryExists("\\f1\\f2"));
  EXPECT_EQ(Get(*s, "\\f1\\f2\\in.dat"), "inside");
  EXPECT_EQ(s->FileOpen("\\f1", ESFS_MODE_READ), -1);  // a folder is no file
  EXPECT_TRUE(s->DeleteFile("\\f1\\f2\\in.dat"));
  EXPECT_TRUE(s->DeleteFile("\\f1\\f2"));
  EXPECT_TRUE(s->DeleteFile("\\f1"));
  EXPECT_FALSE(s->FileExists("\\f1"));
  std::string log;
  EXPECT_TRUE(s->CheckContainer(log)) << log;
}

TEST(SingleFileSystem, ReadOnlyHandlesAndContainersRefuseChanges) {
  TempDir dir;
  const std::string name = dir.file("a.mbd");
  {
    auto s = Make(name);
    Put(*s, "f", "original");
    std::int32_t h = s->FileOpen("f", ESFS_MODE_READ);
    EXPECT_EQ(s->FileWrite(h, "XX", 2), 0);
    EXPECT_EQ(s->LastError, ESFS_ERR_READ_ONLY);
    EXPECT_EQ(s->FileSetSize(h, 1), ESFS_ERR_READ_ONLY);
    s->FileClose(h);
    EXPECT_EQ(Get(*s, "f"), "original");
  }
  auto r = Open(name, "", 0x40);
  EXPECT_TRUE(r->ReadOnly);
  std::int32_t h = r->FileOpen("f", ESFS_MODE_READWRITE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(r->FileWrite(h, "XX", 2), 0);
  r->FileClose(h);
  EXPECT_FALSE(r->DeleteFile("f"));
  EXPECT_FALSE(r->RenameFile("f", "g"));
  EXPECT_FALSE(r->ForceDirectories("\\d"));
  EXPECT_LT(r->FileOpen("new", ESFS_MODE_CREATE), 0);
  std::string log;
  EXPECT_FALSE(r->Rebuild(log, false));
  EXPECT_EQ(Get(*r, "f"), "original");
}

TEST(SingleFileSystem, WrongPasswordAndDamagedHeaderAreToldApart) {
  TempDir dir;
  const std::string name = dir.file("p.mbd");
  {
    auto s = Make(name, "right");
    Put(*s, "secret.dat", "top secret");
  }
  EXPECT_TRUE(IsContainerPasswordProtected(name));
  EXPECT_TRUE(CheckContainerPassword(name, "right"));
  EXPECT_FALSE(CheckContainerPassword(name, "wrong"));
  try {
    Open(name, "wrong");
    FAIL();
  } catch (const EESFSInvalidPassword& e) {
    EXPECT_EQ(e.Message, "TESingleFileSystem.Create - invalid password specified, file name = \"" + name + "\"");
  }
  EXPECT_EQ(Get(*Open(name, "right"), "secret.dat"), "top secret");

  // A wrong password whose 16-bit check passes (one in 65536 do) is still refused:
  // the check value is set to what the wrong password unseals.
  std::string raw = testsupport::ReadAll(name);
  TESFSHeader header;
  std::memcpy(&header, raw.data() + 280, sizeof header);
  std::uint8_t unsealed[32];
  {
    TCipher_Rijndael cipher(std::string("lucky"));
    cipher.DecryptBuffer(header.PasswordBlock, unsealed, 32);
  }
  std::uint32_t check = BlockChecksum(unsealed, 32, 1);
  std::memcpy(header.PasswordBlock + 64, &check, 4);
  header.HeaderChecksum = TPageFileManager::HeaderChecksumOf(header);
  std::memcpy(raw.data() + 280, &header, sizeof header);
  testsupport::WriteAll(name, raw);
  PasswordBlock block;
  std::memcpy(block.data(), header.PasswordBlock, block.size());
  std::string key;
  ASSERT_TRUE(UnwrapDataKey(block, "lucky", key));
  EXPECT_FALSE(CheckContainerPassword(name, "lucky"));
  EXPECT_THROW(Open(name, "lucky"), EESFSInvalidPassword);

  // A damaged header is not a password matter.
  raw[280 + 20] ^= 0x5A;
  testsupport::WriteAll(name, raw);
  try {
    Open(name, "right");
    FAIL();
  } catch (const EESFSInvalidPassword&) {
    FAIL() << "reported as a wrong password";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "The container \"" + name + "\" is damaged: its header's checksum does not match.");
  }
}

TEST(SingleFileSystem, FilePasswordsAskThroughTheEventOrTheQuery) {
  TempDir dir;
  auto s = Make(dir.file("a.mbd"), "box");
  Put(*s, "own.dat", "mine", "filepw");
  EXPECT_EQ(Get(*s, "own.dat", "filepw"), "mine");

  std::vector<std::string> asked;
  s->OnPassword = [&](TObject*, const std::string& Path, std::string& Pw, bool& Cancel) {
    asked.push_back(Path);
    Pw = asked.size() < 2 ? "nope" : "filepw";
    Cancel = false;  // ask again after a wrong answer
  };
  std::int32_t h = s->FileOpen("own.dat", ESFS_MODE_READ, "bad");
  EXPECT_GE(h, 0);
  EXPECT_EQ(asked.size(), 2u);
  s->FileClose(h);
  s->OnPassword = [&](TObject*, const std::string&, std::string&, bool& Cancel) { Cancel = true; };
  EXPECT_EQ(s->FileOpen("own.dat", ESFS_MODE_READ, "bad"), -1);

  // Without a handler the input query asks; nothing installed means cancelled.
  s->OnPassword = nullptr;
  EXPECT_EQ(s->FileOpen("own.dat", ESFS_MODE_READ), -1);
  std::string caption, prompt;
  SetESFSInputQuery([&](const std::string& C, const std::string& P, std::string& Value) {
    caption = C;
    prompt = P;
    Value = "filepw";
    return true;
  });
  h = s->FileOpen("own.dat", ESFS_MODE_READ);
  SetESFSInputQuery(nullptr);
  EXPECT_GE(h, 0);
  EXPECT_EQ(caption, "Password for \"own.dat\"");
  EXPECT_EQ(prompt, "Enter password: ");
  s->FileClose(h);
}

TEST(SingleFileSystem, RepairKeepsEveryByteAndEachPagesEncryption) {
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "lenient");
    TempDir dir;
    const std::string name = dir.file("r.mbd");
    auto s = Make(name, "box");
    const std::int32_t d = s->PFM->GetPageDataSize();
    std::string exact = Pattern(std::size_t(3 * d), 3), odd = Pattern(std::size_t(d + 17), 4);
    ASSERT_TRUE(s->ForceDirectories("\\a\\b"));
    Put(*s, "\\a\\b\\exact.dat", exact);
    Put(*s, "\\odd.dat", odd);
    Put(*s, "\\own.dat", "own bytes", "filepw");
    Put(*s, "\\gone.dat", "x");
    ASSERT_TRUE(s->DeleteFile("\\gone.dat"));
    // Zero pages grown without the file's key are stored unencrypted; they must stay so.
    std::int32_t no = s->DIR->FindPath("\\own.dat");
    TDIRItem item;
    s->DIR->ReadItem(no, item);
    ASSERT_TRUE(s->UFM->SetFileSize(item, true, 3 * std::int64_t(d)));
    item.Size = 3 * std::int64_t(d);
    s->DIR->WriteItem(no, item);
    std::string own = "own bytes" + std::string(std::size_t(3 * d - 9), '\0');
    ASSERT_EQ(Get(*s, "\\own.dat", "filepw"), own);

    std::string log;
    ASSERT_TRUE(s->Rebuild(log, strict)) << log;
    EXPECT_EQ(log, "");
    EXPECT_FALSE(fs::exists(name + "_new"));
    EXPECT_FALSE(fs::exists(name + "0"));
    EXPECT_EQ(Get(*s, "\\a\\b\\exact.dat"), exact);
    EXPECT_EQ(Get(*s, "\\odd.dat"), odd);
    EXPECT_EQ(Get(*s, "\\own.dat", "filepw"), own);
    EXPECT_FALSE(s->FileExists("\\gone.dat"));
    EXPECT_TRUE(s->CheckContainer(log)) << log;
    s.reset();
    auto again = Open(name, "box");
    EXPECT_EQ(Get(*again, "\\a\\b\\exact.dat"), exact);
    EXPECT_EQ(Get(*again, "\\own.dat", "filepw"), own);
  }
}

TEST(SingleFileSystem, RepairChangesThePassword) {
  TempDir dir;
  const std::string name = dir.file("r.mbd");
  auto s = Make(name, "old");
  Put(*s, "f.dat", Pattern(7000, 5));
  std::string log;
  ASSERT_TRUE(s->RepairFile(log, true, true, "new", "", "")) << log;
  EXPECT_EQ(Get(*s, "f.dat"), Pattern(7000, 5));
  s.reset();
  EXPECT_FALSE(CheckContainerPassword(name, "old"));
  EXPECT_EQ(Get(*Open(name, "new"), "f.dat"), Pattern(7000, 5));
  // And away: no password at all.
  s = Open(name, "new");
  ASSERT_TRUE(s->RepairFile(log, true, true, "", "", "")) << log;
  s.reset();
  EXPECT_FALSE(IsContainerPasswordProtected(name));
  EXPECT_EQ(Get(*Open(name), "f.dat"), Pattern(7000, 5));
}

TEST(SingleFileSystem, CancelledRepairLeavesTheContainerAlone) {
  // Reading "f4" stamps its last access time in two-second steps: a run that crosses a
  // step changes that stamp, so it is tried again (up to three times).
  for (int attempt = 0; attempt < 3; ++attempt) {
    TempDir dir;
    const std::string name = dir.file("r.mbd");
    const std::int64_t step = NowFileTime();
    auto s = Make(name);
    for (int i = 0; i < 5; ++i) Put(*s, "f" + std::to_string(i), Pattern(3000, unsigned(i)));
    s.reset();
    const std::string before = testsupport::ReadAll(name);
    s = Open(name);
    std::vector<double> seen;
    s->OnProgress = [&](TObject*, bool& Cancel, double Percent) {
      seen.push_back(Percent);
      if (seen.size() == 3) Cancel = true;
    };
    std::string log;
    EXPECT_FALSE(s->Rebuild(log, false));
    EXPECT_EQ(log, "RepairFile cancelled. Original file restored.\r\n");
    EXPECT_FALSE(fs::exists(name + "_new"));
    EXPECT_EQ(Get(*s, "f4"), Pattern(3000, 4));
    s.reset();
    const std::string after = testsupport::ReadAll(name);
    if (NowFileTime() != step && attempt < 2) continue;
    EXPECT_EQ(after, before);
    break;
  }
}

TEST(SingleFileSystem, RepairReopensWithTheSameSharing) {
  TempDir dir;
  const std::string name = dir.file("r.mbd");
  Make(name).reset();
  auto exclusive = Open(name, "", ESFS_MODE_READWRITE | 0x10);
  EXPECT_THROW(Open(name, "", 0x40), std::exception);
  std::string log;
  ASSERT_TRUE(exclusive->Rebuild(log, false)) << log;
  EXPECT_TRUE(exclusive->Exclusive);
  EXPECT_THROW(Open(name, "", 0x40), std::exception);
  exclusive.reset();

  auto shared = Open(name, "", 0x42);
  ASSERT_TRUE(shared->Rebuild(log, false)) << log;
  EXPECT_NO_THROW(Open(name, "", 0x40));
}

TEST(SingleFileSystem, LeftoversOfAnInterruptedRepairAreResolved) {
  TempDir dir;
  const std::string name = dir.file("r.mbd");
  auto build = [&](const std::string& N, const std::string& Content) {
    auto s = Make(N);
    Put(*s, "f", Content);
  };
  // Killed while copying: the unfinished copy goes.
  build(name, "old");
  build(name + "_new", "half");
  EXPECT_EQ(Get(*Open(name), "f"), "old");
  EXPECT_FALSE(fs::exists(name + "_new"));
  // Killed after moving the old files aside: the complete copy takes the name.
  fs::rename(name, name + "0");
  build(name + "_new", "copy");
  EXPECT_EQ(Get(*Open(name), "f"), "copy");
  EXPECT_FALSE(fs::exists(name + "0"));
  EXPECT_FALSE(fs::exists(name + "_new"));
  // Killed before deleting the old files: they go.
  build(name + "0", "stale");
  EXPECT_EQ(Get(*Open(name), "f"), "copy");
  EXPECT_FALSE(fs::exists(name + "0"));
  // Only the moved-aside files: they get their name back.
  fs::rename(name, name + "0");
  EXPECT_EQ(Get(*Open(name), "f"), "copy");
}

TEST(SingleFileSystem, CheckFindsLeakedAndSharedPages) {
  TempDir dir;
  auto s = Make(dir.file("c.mbd"));
  Put(*s, "a", Pattern(5000, 1));
  Put(*s, "b", Pattern(5000, 2));
  std::string log;
  ASSERT_TRUE(s->CheckContainer(log)) << log;
  TIntegerArray pages(0, 10, 10);
  ASSERT_TRUE(s->FSM->GetPages(1, 1, pages, false));
  EXPECT_FALSE(s->CheckContainer(log));
  EXPECT_NE(log.find("marked in use but nothing uses it"), std::string::npos) << log;
  ASSERT_TRUE(s->Rebuild(log, false)) << log;
  EXPECT_TRUE(s->CheckContainer(log)) << log;
  EXPECT_EQ(Get(*s, "b"), Pattern(5000, 2));
}

// An open stamps the file's last-access time at the stored two-second step, in memory:
// the host file keeps its bytes and modification time until something is written, and the
// next write of the directory page carries the stamp to disk. A read-only container
// leaves it alone.
TEST(SingleFileSystem, OpenStampsTheLastAccessTimeAndWritesItOnlyWithAWrite) {
  TempDir dir;
  const std::string name = dir.file("t.mbd");
  const std::int64_t stale = NowFileTime() - 20'000'000'000LL;  // well over half an hour ago
  {
    auto s = Make(name);
    Put(*s, "f", "data");
    Put(*s, "g", "other");
    const std::int32_t no = s->DIR->FindPath("f");
    TDIRItem item;
    s->DIR->ReadItem(no, item);
    item.LastAccessTime = stale;
    s->DIR->WriteItem(no, item);
  }
  const auto onDisk = [&](const std::string& Path) {
    auto r = Open(name, "", 0x40);
    TDIRItem item;
    r->DIR->ReadItem(r->DIR->FindPath(Path), item);
    return std::int64_t(item.LastAccessTime);
  };
  ASSERT_EQ(onDisk("f"), stale);
  const std::string bytes = testsupport::ReadAll(name);
  const auto time = fs::last_write_time(name);
  std::int64_t stamped = 0;
  {
    auto s = Open(name);
    const std::int32_t no = s->DIR->FindPath("f");
    TDIRItem item;
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(Get(*s, "f"), "data");
      s->DIR->ReadItem(no, item);
      EXPECT_GT(std::int64_t(item.LastAccessTime), stale);
      EXPECT_EQ(item.LastAccessTime % 20'000'000, 0) << "two-second steps";
    }
    stamped = item.LastAccessTime;
  }
  EXPECT_EQ(testsupport::ReadAll(name), bytes) << "an open and read wrote the host file";
  EXPECT_EQ(fs::last_write_time(name), time);
  EXPECT_EQ(onDisk("f"), stale);
  {
    auto s = Open(name);
    EXPECT_EQ(Get(*s, "f"), "data");
    // Another file of the same directory page is written: the page carries f's stamp.
    Put(*s, "g", "changed");
  }
  EXPECT_NE(testsupport::ReadAll(name), bytes);
  EXPECT_GE(onDisk("f"), stamped);
  const std::int64_t kept = onDisk("f");
  auto r = Open(name, "", 0x40);
  ASSERT_TRUE(r->ReadOnly);
  EXPECT_EQ(Get(*r, "f"), "data");
  const std::int32_t no = r->DIR->FindPath("f");
  TDIRItem item;
  r->DIR->ReadItem(no, item);
  EXPECT_EQ(std::int64_t(item.LastAccessTime), kept);
}

}  // namespace single_file_system_test

namespace single_file_system_test {

// Damage a failing disk or a copy cut short leaves in a container the engine made: each is
// refused at the open, naming the file and what is wrong, and the file is left as it was.
TEST(SingleFileSystem, ADamagedContainerIsRefusedNamingTheFileAndTheDamage) {
  TempDir dir;
  const std::string name = dir.file("Default.mbd");
  {
    auto s = Make(name);
    for (int i = 0; i < 4; ++i) Put(*s, "\\t" + std::to_string(i) + ".dat", Pattern(20000, unsigned(i)));
  }
  const std::string good = testsupport::ReadAll(name);
  ASSERT_GT(good.size(), 40000u);
  // The header with more pages than the file holds, its checksum right.
  std::string beyond = good;
  TESFSHeader header;
  std::memcpy(&header, beyond.data() + ESFSPartHeaderSize, sizeof header);
  header.TotalPageCount += 3;
  header.HeaderChecksum = TPageFileManager::HeaderChecksumOf(header);
  std::memcpy(beyond.data() + ESFSPartHeaderSize, &header, sizeof header);
  const std::string zeroed =
      std::string(ESFSPartHeaderSize + ESFSHeaderSize, '\0') + good.substr(ESFSPartHeaderSize + ESFSHeaderSize);
  struct Case {
    const char* name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"cut to half", good.substr(0, good.size() / 2), "it is cut short (its header counts "},
      {"page count beyond the file", beyond, "it is cut short (its header counts "},
      {"zeroed header", zeroed, "its header is zeroed"},
      {"wrong magic", "XXXXXXXX" + good.substr(8), "it does not start with a container's signature"},
      {"cut inside its header", good.substr(0, 400), "it is cut short inside its header"},
      {"cut inside its file header", good.substr(0, 100), "it is cut short (100 bytes, less than its headers)"},
      {"empty", "", "it is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteAll(name, c.bytes);
    std::string message = "<opened>";
    try {
      Open(name);
    } catch (const Exception& e) {
      message = e.Message;
    }
    EXPECT_EQ(message.rfind("The container \"" + name + "\" is damaged: " + c.says, 0), 0u) << message;
    EXPECT_EQ(testsupport::ReadAll(name), c.bytes);
  }
}

// A page of a file inside the container that fails its checksum: the read through the table
// engine's file names that file, the container and the damage.
TEST(SingleFileSystem, AReadOfADamagedPageNamesTheFileAndTheContainer) {
  TempDir dir;
  const std::string name = dir.file("Default.mbd");
  const std::string content = Pattern(20000, 3);
  {
    auto s = Make(name);
    Put(*s, "\\a.dat", Pattern(20000, 1));
    Put(*s, "\\b.dat", content);
  }
  std::string raw = testsupport::ReadAll(name);
  const std::size_t at = raw.find(content.substr(9000, 64));
  ASSERT_NE(at, std::string::npos);
  raw[at] = char(raw[at] ^ 0x55);
  testsupport::WriteAll(name, raw);
  TESFSPlainFileSystem store(name, "", pfsContainerStore, dfmCompact, true, false, false);
  TAbstractFile* file = store.OpenFile("\\b.dat", false, false, true);
  std::string out(content.size(), '\0');
  std::string message;
  try {
    file->ReadBuffer(out.data(), std::int32_t(out.size()));
  } catch (const Exception& e) {
    message = e.Message;
  }
  EXPECT_EQ(message,
            "TAbstractFile.ReadBuffer - Stream read error: the file \"\\b.dat\" of the container \"" + name +
                "\" is damaged: a page fails its checksum");
}

}  // namespace single_file_system_test
