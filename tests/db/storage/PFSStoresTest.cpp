// The stores of the table engine and their registry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>

#include "db/storage/ESFSEngine.h"
#include "db/storage/ESFSFileCtrl.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ExceptionText.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Tests the disk, container, memory and temporary stores through their common file system
// interface, along with the manager that opens them by name. One parameterized test plays a random
// session against a map of strings; the others fix single rules on sharing, error reports,
// read-only use, file lifetime, large positions, listings and syncs. Files belong to their store:
// a test gets a pointer from OpenFile and hands it back with CloseFile, never deleting it. Disk
// and container stores refuse a second open of a file still open, so the session closes a file
// before its next step.
std::string ReadWhole(TAbstractFile& F) {
  std::string out(std::size_t(F.GetSize()), '\0');
  F.SetPosition(0);
  F.ReadBuffer(out.data(), std::int32_t(out.size()));
  return out;
}

// Sorted because the order a store lists files in is not under test. The sort is by byte value, so
// capitals come first: "Beta" stands before "alpha".
std::vector<std::string> Names(TAbstractPlainFileSystem& S, const std::string& Ext) {
  TStringList list;
  S.GetFileNames(Ext, list);
  std::vector<std::string> v;
  for (int i = 0; i < list.GetCount(); ++i) v.push_back(list.Strings(i));
  std::sort(v.begin(), v.end());
  return v;
}

using testsupport::MessageOf;

// The type serves as the array index, so it must lie between 0 and 4.
std::string StoreName(std::uint8_t Type) {
  const char* n[] = {"", "Disk", "Container", "Memory", "Temporary"};
  return n[Type];
}

}  // namespace

// The same random session on every kind of store must give the same files.
class PFSStoreModel : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(PFSStoreModel, AgreesWithPlainModel) {
  TempDir dir;
  TPFSManager manager;
  const std::uint8_t type = GetParam();
  // A container store is named by its file, disk and temporary stores by their folder.
  std::string name = type == pfsContainerStore ? dir.file("model.mbd") : dir.path().string();
  if (type == pfsMemoryStore) name = "MEMORY";
  if (type == pfsContainerStore) {
    // The container has to exist first, because GetPFSHandle returns null for a missing one.
    ASSERT_TRUE(manager.CreateContainer(name, "pw", false, dfmCompact));
  }
  bool readOnly = false;
  TAbstractPlainFileSystem* store = manager.GetPFSHandle(name, "pw", type, readOnly, false, dfmCompact);
  ASSERT_NE(store, nullptr) << manager.LastErrorMessage;
  EXPECT_FALSE(readOnly);

  std::map<std::string, std::string> model;
  // Seeded by the store type: a failing session repeats on the next run, and each kind of store
  // draws its own sequence.
  std::mt19937 rng(type * 77u);
  const char* names[] = {"t1.dat", "t1.idx", "T2.dat", "blob.bdf"};
  for (int op = 0; op < 300; ++op) {
    SCOPED_TRACE("op " + std::to_string(op));
    std::string f = names[rng() % 4];
    // Stores ignore letter case, so the model files "T2.dat" under "t2.dat".
    std::string key = LowerCase(f);
    int kind = int(rng() % 10);
    if (kind < 6) {
      // A missing file must be created. An existing one is created anew about once in eight times,
      // which has to empty it.
      bool create = !model.count(key) || rng() % 8 == 0;
      TAbstractFile* file = store->OpenFile(f, create, false, false);
      if (create) model[key].clear();
      if (!create) {
        // Checks that the content outlived the earlier close, before this step changes it.
        ASSERT_EQ(ReadWhole(*file), model[key]);
      }
      std::string& m = model[key];
      // The position can be up to 2999 bytes past the end; the model fills such a gap with zeros,
      // and the store must read back the same.
      std::int64_t pos = std::int64_t(rng() % (m.size() + 3000));
      std::string bytes(rng() % 9000 + 1, '\0');
      for (char& c : bytes) c = char(rng());
      // Needed because ReadWhole leaves the position at the end of the file.
      file->SetPosition(pos);
      file->WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
      if (m.size() < std::size_t(pos)) m.resize(std::size_t(pos), '\0');
      m.replace(std::size_t(pos), std::min(bytes.size(), m.size() - std::size_t(pos)), bytes);
      if (rng() % 3 == 0) {
        // From 0 to 99 bytes more than the present size, so both cutting and growing occur.
        std::int64_t size = std::int64_t(rng() % (m.size() + 100));
        file->SetSize(size);
        m.resize(std::size_t(size), '\0');
      }
      ASSERT_EQ(file->GetSize(), std::int64_t(m.size()));
      ASSERT_EQ(ReadWhole(*file), m);
      store->CloseFile(file);
    } else if (kind < 7 && model.count(key)) {
      ASSERT_TRUE(store->DeleteFile(f));
      model.erase(key);
    } else if (kind < 8 && model.count(key)) {
      std::string to = names[rng() % 4];
      // Skips targets that exist, which includes the file's own name.
      if (model.count(LowerCase(to))) continue;
      ASSERT_TRUE(store->RenameFile(f, to));
      model[LowerCase(to)] = model[key];
      model.erase(key);
    } else {
      // Also reached by delete and rename steps whose file does not exist, so those turn into a
      // check of names and listings.
      for (const char* n : names) ASSERT_EQ(store->FileExists(n), model.count(LowerCase(n)) != 0) << n;
      std::vector<std::string> expect;
      for (auto& [k, v] : model)
        if (k.size() > 4 && k.substr(k.size() - 4) == ".dat") expect.push_back(ChangeFileExt(k, ""));
      std::vector<std::string> got = Names(*store, ".dat");
      for (std::string& g : got) g = LowerCase(g);
      // Sorted again because lowering the letters can break the order: "T2", "t1" becomes "t2",
      // "t1", while the model expects "t1" first.
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expect);
    }
  }
  for (auto& [k, v] : model) {
    TAbstractFile* file = store->OpenFile(k, false, false, true);
    EXPECT_EQ(ReadWhole(*file), v) << k;
    store->CloseFile(file);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStore, PFSStoreModel,
                         ::testing::Values(pfsDiskStore, pfsContainerStore, pfsMemoryStore, pfsTemporaryStore),
                         [](const ::testing::TestParamInfo<std::uint8_t>& i) { return StoreName(i.param); });

TEST(PFSManager, OneStorePerNameClosedWithTheRegistry) {
  TempDir dir;
  const std::string name = dir.file("Data.mbd");
  TPFSManager manager;
  ASSERT_TRUE(manager.CreateContainer(name, "", false, dfmNormal));
  EXPECT_TRUE(fs::exists(name));
  EXPECT_TRUE(manager.Stores.empty());  // left closed on disk
  bool ro = false;
  TAbstractPlainFileSystem* a = manager.GetPFSHandle(name, "", pfsContainerStore, ro, false, dfmNormal);
  ASSERT_NE(a, nullptr);
  std::string upper = name;
  // Replaces the last eight characters, "Data.mbd", so the path differs in letter case alone and
  // must lead to the store already open.
  upper.replace(upper.size() - 8, 8, "DATA.MBD");
  EXPECT_EQ(manager.GetPFSHandle(upper, "", pfsContainerStore, ro, false, dfmNormal), a);
  EXPECT_EQ(manager.Stores.size(), 1u);
  auto* container = dynamic_cast<TESFSPlainFileSystem*>(a);
  ASSERT_NE(container, nullptr);
  // dfmNormal stands for 4096-byte pages and a directory threshold of 8.
  EXPECT_EQ(container->Container->PFM->Header.PageSize, 4096);
  EXPECT_EQ(container->Container->DIR->GetDirThreshold(), 8);
  manager.CloseContainer(name, false);
  EXPECT_TRUE(manager.Stores.empty());
  // Back at zero, so the calls above released the manager's lock as often as they took it.
  EXPECT_EQ(manager.LockDepth, 0);

  // Nothing to open, or the wrong password: nil, with the reason kept apart.
  EXPECT_EQ(manager.GetPFSHandle(dir.file("none.mbd"), "", pfsContainerStore, ro, false, dfmNormal), nullptr);
  EXPECT_EQ(manager.LastOpenError, pfsErrNotFound);
  ASSERT_TRUE(manager.CreateContainer(dir.file("pw.mbd"), "secret", false, dfmLarge));
  EXPECT_EQ(manager.GetPFSHandle(dir.file("pw.mbd"), "other", pfsContainerStore, ro, false, dfmNormal), nullptr);
  EXPECT_EQ(manager.LastOpenError, pfsErrInvalidPassword);
  // A file that exists but is no container must be told apart from a missing file and from a wrong
  // password.
  testsupport::WriteAll(dir.file("junk.mbd"), std::string(4000, 'j'));
  EXPECT_EQ(manager.GetPFSHandle(dir.file("junk.mbd"), "", pfsContainerStore, ro, false, dfmNormal), nullptr);
  EXPECT_EQ(manager.LastOpenError, pfsErrFailed);
  EXPECT_EQ(manager.GetPFSHandle("x", "", 9, ro, false, dfmNormal), nullptr);
  // Compared letter by letter, so the text here has to match the manager's own spelling.
  EXPECT_EQ(manager.LastErrorMessage, "TPFSManager.GetPFSHandle - Unsuuported file store mode.");
}

TEST(PFSManager, ReadOnlyContainerFileOpensReadOnly) {
  TempDir dir;
  const std::string name = dir.file("ro.mbd");
  TPFSManager manager;
  ASSERT_TRUE(manager.CreateContainer(name, "", false, dfmCompact));
  {
    // The table is written and the container closed while the file can still be written; the mode
    // changes afterwards.
    bool ro = false;
    auto* s = manager.GetPFSHandle(name, "", pfsContainerStore, ro, false, dfmCompact);
    TAbstractFile* f = s->OpenFile("t.dat", true, false, false);
    f->WriteBuffer("table", 5);
    s->CloseFile(f);
    manager.CloseContainer(name, false);
  }
  ::chmod(name.c_str(), 0444);
  bool ro = false;
  auto* s =
      dynamic_cast<TESFSPlainFileSystem*>(manager.GetPFSHandle(name, "", pfsContainerStore, ro, false, dfmCompact));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(ro);
  EXPECT_TRUE(s->Container->ReadOnly);
  // A file asked for writing comes back read-only and says so.
  TAbstractFile* f = s->OpenFile("t.dat", false, false, false);
  EXPECT_EQ(ReadWhole(*f), "table");
  // A write to a read-only file reports 0 bytes written instead of throwing.
  EXPECT_EQ(f->Write("x", 1), 0);
  bool again = false;
  // Asking for a store that is already open returns the same object and must still set the
  // read-only flag for the new caller.
  EXPECT_EQ(manager.GetPFSHandle(name, "", pfsContainerStore, again, false, dfmCompact), s);
  EXPECT_TRUE(again);
  ::chmod(name.c_str(), 0644);
}

TEST(PFSStores, OpeningTwiceAndMissingFiles) {
  TempDir dir;
  TPFSManager manager;
  bool ro = false;
  auto* disk = manager.GetPFSHandle(dir.path().string(), "", pfsDiskStore, ro, false, dfmNormal);
  TAbstractFile* f = disk->OpenFile("a.dat", true, false, false);
  // The other letter case shows that the check for open files ignores case. The message holds the
  // full path, so it is built from the store's own GetFullName.
  EXPECT_EQ(MessageOf([&] { disk->OpenFile("A.DAT", false, false, false); }),
            "TDiskPlainFileSystem.OpenFile - File \"" +
                dynamic_cast<TDiskPlainFileSystem*>(disk)->GetFullName("A.DAT") + "\" is already open.");
  disk->CloseFile(f);
  // A result of 0 from rfind with start 0 means the message begins with this text; the rest
  // depends on the temporary folder.
  EXPECT_EQ(MessageOf([&] { disk->OpenFile("none.dat", false, false, false); }).rfind("Cannot open file \"", 0), 0u);

  ASSERT_TRUE(manager.CreateContainer(dir.file("c.mbd"), "", false, dfmNormal));
  auto* cont = manager.GetPFSHandle(dir.file("c.mbd"), "", pfsContainerStore, ro, false, dfmNormal);
  f = cont->OpenFile("a.dat", true, false, false);
  // Asking to create does not get round the check for a file already open.
  EXPECT_EQ(MessageOf([&] { cont->OpenFile("a.dat", true, false, false); }),
            "TESFSPlainFileSystem.OpenFile - File \"a.dat\" is already open.");
  cont->CloseFile(f);
  EXPECT_EQ(MessageOf([&] { cont->OpenFile("none.dat", false, false, false); }), "Cannot open file \"none.dat\"");

  auto* mem = manager.GetPFSHandle("MEMORY", "", pfsMemoryStore, ro, false, dfmNormal);
  EXPECT_EQ(MessageOf([&] { mem->OpenFile("none.dat", false, false, false); }),
            "TMemoryFile.Open - File cannot be open, only creation is available.");
  TAbstractFile* m = mem->OpenFile("m.dat", true, false, false);
  m->WriteBuffer("memory", 6);
  mem->CloseFile(m);
  EXPECT_EQ(mem->OpenFile("M.DAT", false, false, true), m);  // same object, content kept
  EXPECT_EQ(ReadWhole(*m), "memory");
  // Creating over an existing memory file keeps the object and drops its content, hence the size
  // of 0 below.
  EXPECT_EQ(mem->OpenFile("m.dat", true, false, false), m);
  EXPECT_EQ(m->GetSize(), 0);
  // The file is empty, so reading even one byte must throw. The flag's address merely serves as a
  // one-byte buffer.
  EXPECT_EQ(MessageOf([&] { m->ReadBuffer(&ro, 1); }), "TAbstractFile.ReadBuffer - Stream read error");
}

TEST(PFSStores, TemporaryFilesLiveUntilDeleted) {
  TempDir dir;
  TTemporaryPlainFileSystem temp(dir.path().string());
  TAbstractFile* f = temp.OpenFile("sort.tmp", true, false, false);
  f->WriteBuffer("scratch", 7);
  temp.CloseFile(f);
  EXPECT_TRUE(temp.FileExists("sort.tmp"));
  // Reopening with other flags keeps the file and what it holds.
  f->SetReadOnly(true);
  f->SetReadOnly(false);
  EXPECT_TRUE(temp.FileExists("sort.tmp"));
  EXPECT_EQ(ReadWhole(*f), "scratch");
  // Closing left the object with the store, so a later open, in any letter case, returns the same
  // pointer.
  EXPECT_EQ(temp.OpenFile("SORT.TMP", false, false, false), f);
  // Renaming an open temporary file keeps it, open, under the new name.
  EXPECT_TRUE(temp.RenameFile("sort.tmp", "sorted.tmp"));
  EXPECT_FALSE(temp.FileExists("sort.tmp"));
  EXPECT_EQ(temp.OpenFile("sorted.tmp", false, false, false), f);
  EXPECT_EQ(ReadWhole(*f), "scratch");
  EXPECT_TRUE(temp.RenameFile("sorted.tmp", "sort.tmp"));
  EXPECT_TRUE(temp.DeleteFile("sort.tmp"));
  EXPECT_FALSE(fs::exists(dir.file("sort.tmp")));
  // Deleting a file that is already gone reports false rather than throwing.
  EXPECT_FALSE(temp.DeleteFile("sort.tmp"));
  {
    TTemporaryPlainFileSystem scoped(dir.path().string());
    // Left open on purpose: the store's destructor must remove the file even without a CloseFile.
    scoped.OpenFile("gone.tmp", true, false, false)->WriteBuffer("x", 1);
    EXPECT_TRUE(fs::exists(dir.file("gone.tmp")));
  }
  EXPECT_FALSE(fs::exists(dir.file("gone.tmp")));
}

TEST(PFSStores, DiskFilesUseSixtyFourBitPositions) {
  TempDir dir;
  TDiskPlainFileSystem disk(dir.path().string());
  TAbstractFile* f = disk.OpenFile("big.dat", true, false, false);
  // Beyond 2^32 = 4,294,967,296, so a position cut to 32 bits would land at 705,032,704 and the
  // size check would fail.
  const std::int64_t far = 5'000'000'000LL;  // a sparse file: nothing is written in between
  f->SetPosition(far);
  f->WriteBuffer("!", 1);
  EXPECT_EQ(f->GetSize(), far + 1);
  EXPECT_EQ(f->GetPosition(), far + 1);
  // Half of it, 2,500,000,000, is still above the signed 32-bit limit of 2,147,483,647, so SetSize
  // is tested with a large value too.
  f->SetSize(far / 2);
  EXPECT_EQ(f->GetSize(), far / 2);
  disk.CloseFile(f);
}

TEST(PFSStores, ContainerFileNamesWithoutExtensionsOrFolders) {
  TempDir dir;
  TESFSPlainFileSystem s(dir.file("n.mbd"), "", pfsContainerStore, dfmNormal, false, false, true);
  for (const char* n : {"alpha.dat", "alpha.idx", "Beta.dat", "gamma.blb"})
    s.CloseFile(s.OpenFile(n, true, false, false));
  // A folder whose name ends in the extension asked for must not show up among the files.
  ASSERT_TRUE(s.Container->ForceDirectories("\\folder.dat"));
  EXPECT_EQ(Names(s, ".dat"), (std::vector<std::string>{"Beta", "alpha"}));
  EXPECT_EQ(Names(s, ".idx"), (std::vector<std::string>{"alpha"}));
}

namespace {

// Syncs the container's host file has issued so far, over all its parts.
std::int64_t HostSyncs(TESFSPlainFileSystem& S) {
  std::int64_t n = 0;
  // Parts of another type than TESFSDiskFile add nothing to the sum. Callers compare two readings,
  // so the absolute number does not matter.
  for (auto& part : S.Container->PFM->HugeFile->Parts)
    if (auto* disk = dynamic_cast<TESFSDiskFile*>(part.get())) n += disk->SyncCount;
  return n;
}

}  // namespace

// Closing a table file the caller only read brings nothing to the disk, so it does not
// sync; a file that was written, or a close while another handle's writes are pending,
// still does.
TEST(PFSStores, ContainerFileSyncsOnCloseOnlyWhatWasWritten) {
  TempDir dir;
  const std::string name = dir.file("sync.mbd");
  TPFSManager manager;
  ASSERT_TRUE(manager.CreateContainer(name, "", false, dfmCompact));
  bool ro = false;
  auto* s =
      dynamic_cast<TESFSPlainFileSystem*>(manager.GetPFSHandle(name, "", pfsContainerStore, ro, false, dfmCompact));
  ASSERT_NE(s, nullptr);

  std::int64_t before = HostSyncs(*s);
  TAbstractFile* f = s->OpenFile("t.dat", true, false, false);
  f->WriteBuffer("table rows", 10);
  s->CloseFile(f);
  EXPECT_GT(HostSyncs(*s), before) << "a written file syncs on close";

  // The open stamps the access time when its stored two-second step changes, which is a
  // write of its own; a pass that crossed a step is tried again.
  bool measured = false;
  for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
    // Taken before the first open, so the comparison at the end covers the whole pass.
    const std::int64_t step = NowFileTime();
    // This extra open and close takes up an access-time stamp that is due, so that the measured
    // open below finds the time current and writes nothing.
    s->CloseFile(s->OpenFile("t.dat", false, false, false));
    before = HostSyncs(*s);
    f = s->OpenFile("t.dat", false, false, false);  // read-write, as a table opens it
    EXPECT_EQ(ReadWhole(*f), "table rows");
    s->CloseFile(f);
    const std::int64_t after = HostSyncs(*s);
    // The clock moved on during the pass, so a sync may have come from the time stamp; the numbers
    // are dropped and the next attempt starts afresh.
    if (NowFileTime() != step) continue;
    measured = true;
    EXPECT_EQ(after, before) << "a file only read closes without a sync";
  }
  // Fails when all three passes crossed a step, since nothing would have been checked then.
  EXPECT_TRUE(measured);

  // Another handle's unsynced writes reach the disk at the reader's close.
  TAbstractFile* w = s->OpenFile("w.dat", true, false, false);
  w->WriteBuffer("pending", 7);
  // Read after the write, so a sync the write itself might cause is not counted.
  before = HostSyncs(*s);
  f = s->OpenFile("t.dat", false, false, false);
  s->CloseFile(f);
  EXPECT_GT(HostSyncs(*s), before);
  // Closed after the measurement, because closing a written file syncs by itself and would hide
  // what the reader's close did.
  s->CloseFile(w);
}
