// The side journal of the container's writes: a page a killed process left half written
// comes back from the journal's image on the next open; entries that are torn, retired
// or foreign to the page are left alone; containers without a journal open as before; a
// torn file data page that no entry covers (left by a writer that did not journal data
// pages) is kept as far as it goes by a repair.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "db/storage/ESingleFileSystem.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

std::string Pattern(std::size_t N, unsigned Seed) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = char((i * 131 + Seed * 7 + i / 97) & 0xFF);
  return s;
}

void Put(TESingleFileSystem& S, const std::string& Path, const std::string& Bytes) {
  std::int32_t h = S.FileOpen(Path, ESFS_MODE_CREATE);
  ASSERT_GE(h, 0) << Path;
  ASSERT_EQ(S.FileWrite(h, Bytes.data(), std::int32_t(Bytes.size())), std::int32_t(Bytes.size()));
  S.FileClose(h);
}

std::string Get(TESingleFileSystem& S, const std::string& Path) {
  std::int32_t h = S.FileOpen(Path, ESFS_MODE_READ);
  if (h < 0) return "<cannot open>";
  std::int64_t size = S.FileSeek(h, 2, 0);
  S.FileSeek(h, 0, 0);
  std::string out(std::size_t(size), '\0');
  std::int32_t n = size ? S.FileRead(h, out.data(), std::int32_t(size)) : 0;
  S.FileClose(h);
  out.resize(std::size_t(std::max(n, 0)));
  return out;
}

// Bytes of the container's stream, past the part header.
std::string ReadAt(const std::string& Name, std::int64_t Offset, std::int32_t Count) {
  TESFSHugeFile f(Name, true, false, false, -1);
  EXPECT_TRUE(f.Open(false, true));
  std::string out(std::size_t(Count), '\0');
  f.Seek(0, Offset);
  f.ReadBuffer(out.data(), Count);
  return out;
}

void WriteAt(const std::string& Name, std::int64_t Offset, const std::string& Bytes) {
  TESFSHugeFile f(Name, false, false, false, -1);
  ASSERT_TRUE(f.Open(false, true));
  f.Seek(0, Offset);
  f.WriteBuffer(Bytes.data(), std::int32_t(Bytes.size()));
}

// What a write cut short by a kill leaves: the first half new, the rest something else
// (bytes that do not cancel out in a checksum of XORed words).
void Tear(const std::string& Name, std::int64_t Offset, std::int32_t Count) {
  WriteAt(Name, Offset + Count / 2, Pattern(std::size_t(Count - Count / 2), 99));
}

// A process that journals a write and dies before it retires the entry (or after).
void LeaveEntry(const std::string& Name, std::int64_t Offset, std::int32_t PageSize, const std::string& Image,
                bool Retired = false) {
  const std::optional<int> status = testsupport::RunInChild([&]() -> int {
    TESFSPageJournal j(Name);
    bool ok = j.Record(Offset, PageSize, Image.data(), std::int32_t(Image.size()));
    if (Retired) j.Retire();
    // Gone without the journal's destructor, as a killed process is.
    _exit(ok ? 0 : 1);
  });
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

using Contents = std::map<std::string, std::string>;

// Empty when the container opens, passes its check and holds Expected; else what failed.
std::string Whole(const std::string& Name, const std::string& Password, std::uint16_t Mode, const Contents& Expected) {
  try {
    TESingleFileSystem s(Name, Mode, false, Password, "", "", 4096, 8);
    std::string log;
    if (!s.CheckContainer(log)) return "check: " + log;
    for (auto& [path, bytes] : Expected)
      if (Get(s, path) != bytes) return path + " differs";
    return "";
  } catch (const std::exception& e) {
    return std::string("open: ") + e.what();
  }
}

struct Sample {
  std::string Name, Password;
  std::int32_t PageSize;
  Contents Files;
  std::int32_t DirPage, DirBytes, PFSBytes, GAMBytes, MapPage;
};

// A container with a folder and two closed files, and where its metadata lies.
Sample MakeSample(const TempDir& Dir, std::int32_t PageSize, const std::string& Password,
                  std::int64_t MaxPartSize = -1) {
  Sample s{Dir.file("j.mbd"), Password, PageSize, {}, 0, 0, 0, 0, 0};
  TESingleFileSystem c(s.Name, ESFS_MODE_CREATE, false, Password, "", "", PageSize, 4, MaxPartSize);
  c.ForceDirectories("\\d");
  s.Files["\\d\\a"] = Pattern(std::size_t(3 * c.PFM->GetPageDataSize() + 100), 1);
  s.Files["\\b"] = Pattern(50, 2);
  for (auto& [path, bytes] : s.Files) Put(c, path, bytes);
  s.DirPage = c.PFM->Header.FirstDirPageNo;
  s.DirBytes = ESFSPageHeaderSize + c.DIR->PageBytes;
  s.PFSBytes = ESFSPageHeaderSize + c.FSM->PFSBytesPerPage;
  s.GAMBytes = ESFSPageHeaderSize + c.FSM->GAMBytesPerPage;
  TDIRItem item;
  c.DIR->ReadItem(c.DIR->FindPath("\\d\\a"), item);
  s.MapPage = item.FirstMapPageNo;
  return s;
}

// Every file of a folder (the container's parts), to put back as it was.
std::map<fs::path, std::string> Snapshot(const TempDir& Dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::directory_iterator(Dir.path())) out[e.path()] = testsupport::ReadAll(e.path());
  return out;
}

void Restore(const std::map<fs::path, std::string>& Files) {
  for (const auto& [path, bytes] : Files) testsupport::WriteAll(path, bytes);
}

}  // namespace

TEST(PageJournal, TornMetadataPageIsRestoredOnOpen) {
  struct Case {
    const char* What;
    std::int32_t PageSize;
    const char* Password;
    std::int64_t MaxPartSize;
  };
  for (const Case& k : {Case{"8K pages", 8192, "", -1}, Case{"4K pages with a password", 4096, "pw", -1},
                        Case{"8K pages in parts of 20 KB", 8192, "", 20000}}) {
    TempDir dir;
    const Sample s = MakeSample(dir, k.PageSize, k.Password, k.MaxPartSize);
    const std::int64_t ps = s.PageSize;
    const auto pristine = Snapshot(dir);
    if (k.MaxPartSize > 0) {
      ASSERT_GT(pristine.size(), 2u) << "the container should span several parts";
    }
    const std::string journal = TESFSPageJournal::NameFor(s.Name);
    struct Region {
      const char* What;
      std::int64_t Offset;
      std::int32_t Count;
    };
    for (const Region& r :
         {Region{"header", 0, ESFSHeaderSize}, Region{"directory page", s.DirPage * ps, s.DirBytes},
          Region{"free-page map", ps, s.PFSBytes}, Region{"extent map", 2 * ps, s.GAMBytes},
          Region{"mixed-extent map", 3 * ps, s.GAMBytes}, Region{"file page map", s.MapPage * ps, s.PageSize}}) {
      SCOPED_TRACE(std::string(k.What) + ", " + r.What);
      Restore(pristine);
      const std::string image = ReadAt(s.Name, r.Offset, r.Count);
      // Without the journal the damage is real.
      Tear(s.Name, r.Offset, r.Count);
      EXPECT_NE(Whole(s.Name, s.Password, ESFS_MODE_READWRITE, s.Files), "");

      Restore(pristine);
      Tear(s.Name, r.Offset, r.Count);
      LeaveEntry(s.Name, r.Offset, s.PageSize, image);
      // A reader sees the page as the journal has it and leaves both files alone.
      EXPECT_EQ(Whole(s.Name, s.Password, ESFS_MODE_READ, s.Files), "");
      EXPECT_TRUE(ReadAt(s.Name, r.Offset, r.Count) != image);
      EXPECT_TRUE(fs::exists(journal));
      // A writer puts the page back in place and the journal goes. The page is compared
      // before any file is read: reading files through a writer updates their times in
      // the directory, which would rewrite the directory page.
      { TESingleFileSystem writer(s.Name, ESFS_MODE_READWRITE, false, s.Password, "", "", 4096, 8); }
      EXPECT_TRUE(ReadAt(s.Name, r.Offset, r.Count) == image);
      EXPECT_FALSE(fs::exists(journal));
      EXPECT_EQ(Whole(s.Name, s.Password, ESFS_MODE_READWRITE, s.Files), "");
    }
  }
}

TEST(PageJournal, TornRetiredAndForeignEntriesAreNotApplied) {
  TempDir dir;
  Sample s = MakeSample(dir, 8192, "");
  const std::int64_t at = std::int64_t(s.DirPage) * s.PageSize;
  const std::string image = ReadAt(s.Name, at, s.DirBytes);
  const std::string journal = TESFSPageJournal::NameFor(s.Name);
  const std::string pristine = testsupport::ReadAll(s.Name);

  enum Kind { BadHash, CutShort, Retired };
  for (Kind kind : {BadHash, CutShort, Retired}) {
    SCOPED_TRACE(kind);
    testsupport::WriteAll(s.Name, pristine);
    Tear(s.Name, at, s.DirBytes);
    const std::string torn = ReadAt(s.Name, at, s.DirBytes);
    LeaveEntry(s.Name, at, s.PageSize, image, kind == Retired);
    std::string entry = testsupport::ReadAll(journal);
    if (kind == BadHash) entry.back() = char(entry.back() ^ 1);
    if (kind == CutShort) entry.resize(entry.size() - 100);
    testsupport::WriteAll(journal, entry);
    // The page keeps the bytes it had: nothing from the entry lands on it.
    EXPECT_NE(Whole(s.Name, s.Password, ESFS_MODE_READWRITE, s.Files), "");
    EXPECT_TRUE(ReadAt(s.Name, at, s.DirBytes) == torn);
  }

  // A sound page is never replaced, even by a complete entry: the journal may have been
  // left beside a container that was copied over since.
  testsupport::WriteAll(s.Name, pristine);
  {
    TESingleFileSystem c(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
    s.Files["\\c"] = Pattern(5000, 3);
    Put(c, "\\c", s.Files["\\c"]);
  }
  const std::string now = ReadAt(s.Name, at, s.DirBytes);
  ASSERT_TRUE(now != image);
  LeaveEntry(s.Name, at, s.PageSize, image);
  // Compared before any file is read through a writer, which updates times in the directory.
  { TESingleFileSystem writer(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8); }
  EXPECT_TRUE(ReadAt(s.Name, at, s.DirBytes) == now);
  EXPECT_EQ(Whole(s.Name, "", ESFS_MODE_READWRITE, s.Files), "");
}

// The single-chain entry hash earlier builds wrote.
std::uint64_t EarlierEntryHash(const std::string& Bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  const std::size_t n = Bytes.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

TEST(PageJournal, EntryAnEarlierBuildLeftIsStillPutBack) {
  TempDir dir;
  Sample s = MakeSample(dir, 8192, "");
  const std::int64_t at = std::int64_t(s.DirPage) * s.PageSize;
  const std::string image = ReadAt(s.Name, at, s.DirBytes);
  const std::string journal = TESFSPageJournal::NameFor(s.Name);
  Tear(s.Name, at, s.DirBytes);
  LeaveEntry(s.Name, at, s.PageSize, image);
  // The same entry sealed as an earlier build sealed it.
  std::string entry = testsupport::ReadAll(journal);
  ASSERT_GT(entry.size(), 8u);
  const std::uint64_t earlier = EarlierEntryHash(entry.substr(0, entry.size() - 8));
  std::uint64_t now;
  std::memcpy(&now, entry.data() + entry.size() - 8, 8);
  ASSERT_NE(earlier, now);
  std::memcpy(entry.data() + entry.size() - 8, &earlier, 8);
  testsupport::WriteAll(journal, entry);
  { TESingleFileSystem writer(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8); }
  EXPECT_TRUE(ReadAt(s.Name, at, s.DirBytes) == image);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(Whole(s.Name, "", ESFS_MODE_READWRITE, s.Files), "");
}

TEST(PageJournal, ContainerMadeBeforeTheJournalOpensAndLeavesNoJournal) {
  TempDir dir;
  const std::string name = dir.file("old.mbd");
  fs::copy_file(fs::path(STORAGE_TEST_DATA) / "before-journal.mbd", name);
  std::string letters;
  for (int i = 0; i < 5000; ++i) letters += char('a' + i % 26);
  Contents files{{"\\readme.txt", "made by the container code as it was\n"}, {"\\docs\\old\\letters.bin", letters}};
  EXPECT_EQ(Whole(name, "", ESFS_MODE_READ, files), "");
  {
    TESingleFileSystem c(name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
    files["\\docs\\new.bin"] = Pattern(9000, 4);
    Put(c, "\\docs\\new.bin", files["\\docs\\new.bin"]);
    EXPECT_TRUE(fs::exists(TESFSPageJournal::NameFor(name)));
  }
  // A clean close leaves the container alone, as any reader expects it.
  EXPECT_FALSE(fs::exists(TESFSPageJournal::NameFor(name)));
  EXPECT_EQ(Whole(name, "", ESFS_MODE_READWRITE, files), "");

  // A memory container cannot be killed apart from its process: it has no journal.
  const std::string memory = dir.file("memory.mbd");
  TESingleFileSystem m(memory, ESFS_MODE_CREATE, true, "", "", "", 2048, 2);
  Put(m, "\\x", Pattern(3000, 6));
  EXPECT_EQ(m.PFM->GetJournal(), nullptr);
  EXPECT_FALSE(fs::exists(TESFSPageJournal::NameFor(memory)));
}

TEST(PageJournal, RepairKeepsWhatATornDataPageHolds) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(*password ? "with a password" : "without a password");
    TempDir dir;
    const std::string name = dir.file("d.mbd");
    std::string bytes;
    std::int64_t at = 0;
    std::int32_t d = 0;
    {
      TESingleFileSystem c(name, ESFS_MODE_CREATE, false, password, "", "", 4096, 4);
      d = c.PFM->GetPageDataSize();
      bytes = Pattern(std::size_t(3 * d), 5);
      Put(c, "\\f", bytes);
      TDIRItem item;
      c.DIR->ReadItem(c.DIR->FindPath("\\f"), item);
      TIntegerArray pages(0, 10, 100);
      ASSERT_TRUE(c.UFM->GetPageList(item, false, pages, 3 * d, 0));
      at = std::int64_t(pages.Items[1]) * 4096;
    }
    Tear(name, at, ESFSPageHeaderSize + d);
    TESingleFileSystem c(name, ESFS_MODE_READWRITE, false, password, "", "", 4096, 8);
    std::string log;
    ASSERT_FALSE(c.CheckContainer(log));
    ASSERT_TRUE(c.Rebuild(log, false)) << log;
    ASSERT_TRUE(c.CheckContainer(log)) << log;
    const std::string back = Get(c, "\\f");
    ASSERT_EQ(back.size(), bytes.size());
    // Every byte before the torn part of the page is as written, every page after it too.
    const std::size_t tornFrom = std::size_t(d + (ESFSPageHeaderSize + d) / 2 - ESFSPageHeaderSize);
    EXPECT_TRUE(back.substr(0, tornFrom) == bytes.substr(0, tornFrom));
    EXPECT_TRUE(back.substr(std::size_t(2 * d)) == bytes.substr(std::size_t(2 * d)));
  }
}

// A container another process has open for writing is only read by a second opener that
// asks to write: that process's journal and pages are live, so the open neither plays its
// journal back nor removes it, and reading leaves every byte as it was (a writer's reads
// update the directory's times). Once that process has closed it, an open writes again.
TEST(PageJournal, AContainerAnotherProcessWritesIsOnlyRead) {
  TempDir dir;
  const Sample s = MakeSample(dir, 8192, "");
  const std::string journal = TESFSPageJournal::NameFor(s.Name);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    int code = 1;
    {
      TESingleFileSystem writer(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
      const std::string more = Pattern(70, 3);
      const std::int32_t h = writer.FileOpen("\\c", ESFS_MODE_CREATE);
      if (h >= 0 && writer.FileWrite(h, more.data(), 70) == 70) code = 0;
      writer.FileClose(h);
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) code = 1;
      // Open until the other side has read the container.
      if (read(done[0], &c, 1) != 1) code = 1;
    }
    _exit(code);
  }
  close(ready[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_TRUE(fs::exists(journal)) << "the writer's journal is open beside the container";
  const auto before = Snapshot(dir);
  {
    TESingleFileSystem second(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
    EXPECT_TRUE(second.ReadOnly);
    for (const auto& [path, bytes] : s.Files) EXPECT_EQ(Get(second, path), bytes) << path;
    EXPECT_EQ(Get(second, "\\c"), Pattern(70, 3));
    // A second writer is told, by the file's name, that another program writes it.
    EXPECT_THROW(second.FileOpen("\\e", ESFS_MODE_CREATE), EESFSWrittenElsewhere) << "a second writer wrote";
  }
  EXPECT_TRUE(fs::exists(journal)) << "the live journal was removed";
  EXPECT_TRUE(Snapshot(dir) == before) << "reading changed the container another process writes";
  c = 'd';
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(done[1]);
  TESingleFileSystem later(s.Name, ESFS_MODE_READWRITE, false, "", "", "", 4096, 8);
  EXPECT_FALSE(later.ReadOnly);
  Put(later, "\\e", Pattern(20, 4));
  EXPECT_EQ(Get(later, "\\e"), Pattern(20, 4));
}

// A journal names the container that wrote it. Copied beside another container of the
// same name (a second catalogue's folder), it is refused there and left as it is, with
// that container unchanged; beside its own container it is read and removed as before.
TEST(PageJournal, AJournalOfAnotherContainerIsRefusedAndKept) {
  TempDir mine, other;
  const Sample a = MakeSample(mine, 8192, "");
  const Sample b = MakeSample(other, 8192, "");
  std::string live;
  {
    TESingleFileSystem writer(a.Name, ESFS_MODE_READWRITE, false, "", "", "", 8192, 4);
    Put(writer, "\\d\\a", Pattern(a.Files.at("\\d\\a").size(), 9));
    live = testsupport::ReadAll(TESFSPageJournal::NameFor(a.Name));
  }
  ASSERT_FALSE(live.empty()) << "the writer's journal held its last write";
  const std::string foreign = TESFSPageJournal::NameFor(b.Name);
  testsupport::WriteAll(foreign, live);
  const auto before = Snapshot(other);
  for (std::uint16_t mode : {std::uint16_t(ESFS_MODE_READWRITE), std::uint16_t(0x40)}) {
    std::string message;
    try {
      TESingleFileSystem opened(b.Name, mode, false, "", "", "", 8192, 4);
    } catch (const Exception& e) {
      message = e.Message;
    }
    EXPECT_EQ(message,
              "The journal j.mbd-journal beside j.mbd belongs to another container; it was left in "
              "place. Move it away to open the container.")
        << "mode " << mode;
    EXPECT_TRUE(Snapshot(other) == before) << "mode " << mode;
  }
  fs::remove(foreign);
  {
    TESingleFileSystem opened(b.Name, ESFS_MODE_READWRITE, false, "", "", "", 8192, 4);
    for (const auto& [path, bytes] : b.Files) EXPECT_EQ(Get(opened, path), bytes) << path;
  }
  // Beside its own container the same entry is taken as that container's.
  testsupport::WriteAll(TESFSPageJournal::NameFor(a.Name), live);
  {
    TESingleFileSystem opened(a.Name, ESFS_MODE_READWRITE, false, "", "", "", 8192, 4);
    EXPECT_EQ(Get(opened, "\\d\\a"), Pattern(a.Files.at("\\d\\a").size(), 9));
  }
  EXPECT_FALSE(fs::exists(TESFSPageJournal::NameFor(a.Name)));
}
