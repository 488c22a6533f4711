// The registry's store file as a damaged disk or another user could leave it, and when the
// store writes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "platform/core/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/PipeGuard.h"

namespace {

namespace fs = std::filesystem;

// Put in front of the hand-written stores and expected at the head of the saved ones, so a change
// to the format's first line has to be made here too.
const char* kHeader = "NORLITH TAGVANE REGISTRY 1\n";

// Points the registry at a folder of its own for each test. SetUp creates the inner folder itself
// because the tests write the store by hand before the first registry call could create it.
class RegistryStore : public testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    fs::create_directories(dir.path() / "norlith-tagvane");
  }
  // Without this, a later test in the same process would inherit a path into this test's folder.
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  fs::path StoreFile() const { return dir.path() / "norlith-tagvane" / "registry"; }

  testsupport::TempDir dir;
};

// Turns any failure into null, so a test that cares about the error code calls RegOpenKeyExA
// directly. The key is opened for writing as well, and the caller closes it.
HKEY Open(const std::string& path) {
  HKEY key = nullptr;
  return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS ? key : nullptr;
}

// A failed read is recorded under the value's name and the test goes on. The type is fetched but
// not compared.
DWORD QueryDword(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS) << name;
  return value;
}

LONG SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Guards against work that grows with depth: a load, save or delete that recursed once per level
// could exhaust the stack on this chain.
TEST_F(RegistryStore, KeyNestedTwentyThousandDeepLoadsSavesAndGoes) {
  std::string deep;
  // The first level adds one character and the other 19,999 add three each, so the escaped path is
  // 59,998 characters long.
  for (int i = 0; i < 20000; ++i) deep += i ? "\\\\a" : "a";  // a '\' is written "\\"
  const std::string content = std::string(kHeader) + "[" + deep + "]\n[Software\\\\Keep]\n\"v\"=dword:00000007\n";
  testsupport::WriteAll(StoreFile(), content);

  // The first open is what reads the store, so the file has to be in place before it.
  HKEY keep = Open("Software\\Keep");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(QueryDword(keep, "v"), 7u);
  ASSERT_EQ(SetDword(keep, "w", 8), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(keep), ERROR_SUCCESS);
  // Written back no larger than read, but for the one value added.
  const std::string written = testsupport::ReadAll(StoreFile());
  // Only the deepest key may get a section line. Writing one for each of its 20,000 ancestors as
  // well would take about 600 MB, since their paths average some 30,000 characters.
  EXPECT_LE(written.size(), content.size() + std::string("\"w\"=dword:00000008\n").size());
  EXPECT_NE(written.find("[" + deep + "]\n"), std::string::npos);

  std::string path;
  // The same path as the API takes it, with single separators: 39,999 characters.
  for (int i = 0; i < 20000; ++i) path += i ? "\\a" : "a";
  HKEY leaf = Open(path);
  EXPECT_NE(leaf, nullptr);
  RegCloseKey(leaf);
  // Deleting the top key must take the whole chain along, so the next save holds just the Keep
  // section, with v still ahead of the later w.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "a"), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(keep), ERROR_SUCCESS);
  EXPECT_EQ(testsupport::ReadAll(StoreFile()),
            std::string(kHeader) + "[Software\\\\Keep]\n\"v\"=dword:00000007\n" + "\"w\"=dword:00000008\n");
  RegCloseKey(keep);
}

// An ordinary open of a named pipe for reading blocks until a writer appears, so the call runs
// through a helper that is told the pipe's path.
void Guarded(const std::function<void()>& call, const fs::path& pipe) { testsupport::CallGuarded(call, pipe.string()); }

TEST_F(RegistryStore, WhatIsNoFileOrTooLargeIsSetAsideAndTheDefaultsUsed) {
  // One thing that may sit where the store belongs: make puts it there, reason is a piece of the
  // expected message, and keptAside checks what was moved away. The size case writes 65 << 20 =
  // 68,157,440 newlines after the header, so the file is strictly larger than that figure.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
    std::function<bool(const fs::path&)> keptAside;
  } cases[] = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "device",
       [](const fs::path& p) { return fs::read_symlink(p) == "/dev/zero"; }},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "named pipe",
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "folder",
       [](const fs::path& p) { return fs::is_directory(p); }},
      {"65 MB", [](const fs::path& p) { testsupport::WriteAll(p, kHeader + std::string(65 << 20, '\n')); },
       "larger than", [](const fs::path& p) { return fs::file_size(p) > (65u << 20); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, numbered from 1, keeps the store and the refused item of one case
    // out of the next.
    const fs::path config = dir.path() / std::to_string(++n);
    const fs::path store = config / "norlith-tagvane" / "registry";
    fs::create_directories(store.parent_path());
    // The variable changes while the process is running, and the next open has to load from the
    // new place.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    c.make(store);
    HKEY key = nullptr;
    // The refused store counts as an empty one: the open reports a missing key and not a read
    // error.
    Guarded([&] { EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND); },
            store);
    const std::string problem = core::RegistryLoadProblem();
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_NE(problem.find("registry.refused"), std::string::npos) << problem;
    // The item itself must have been renamed. The checks look for the link, pipe or folder as
    // such, which a copy of its content would not satisfy.
    EXPECT_TRUE(c.keptAside(store.string() + ".refused"));
    // The next save point writes a fresh store in its place.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, "x", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    RegCloseKey(key);
    // symlink_status does not follow links, so a save that wrote through the old link would fail
    // here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store)));
    EXPECT_EQ(testsupport::ReadAll(store), std::string(kHeader) + "[Software]\n\"x\"=dword:00000001\n");
  }
  // A store read whole says nothing.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // A header alone is a valid, empty store. Loading it must also clear the problem text left by
  // the last case.
  testsupport::WriteAll(StoreFile(), kHeader);
  EXPECT_EQ(Open("Software"), nullptr);
  EXPECT_EQ(core::RegistryLoadProblem(), "");
}

TEST_F(RegistryStore, ThirtyThousandValuesOfOneKeyLoadInTimeLinearInTheirCount) {
  std::string content = std::string(kHeader) + "[Software\\\\Many]\n";
  for (int i = 0; i < 30000; ++i) content += "\"Value " + std::to_string(i) + "\"=dword:00000001\n";
  testsupport::WriteAll(StoreFile(), content);
  // Started before the open, so that the load is inside the measured time.
  const auto start = std::chrono::steady_clock::now();
  HKEY key = Open("Software\\Many");
  ASSERT_NE(key, nullptr);
  // The last value written, asked for in another case: lookup ignores case, and the end of the
  // file was reached.
  EXPECT_EQ(QueryDword(key, "VALUE 29999"), 1u);
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 30000u);
  RegCloseKey(key);
  // A hang guard, ten times the load's figure under the sanitizers on an idle machine
  // (0.12 s in a release build); looked up one by one, the names took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(RegistryStore, ChangesAreWrittenOncePerSavePointAndKeepAnotherProcesssWrites) {
  // A store holding one value of 10 MB: written at every change, each session took minutes.
  const std::string big =
      std::string(kHeader) + "[Software\\\\Big]\n\"Blob\"=hex(3):" + std::string(20 << 20, 'e') + "\n";
  // The blob's 20 << 20 = 20,971,520 hex digits stand for 10,485,760 bytes.
  testsupport::WriteAll(StoreFile(), big);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Mine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Read after the key's creation, which is itself a change still waiting to be saved. The first
  // flush below therefore writes the key and its hundred values in one go.
  const std::uint64_t writes = core::RegistryStoreWrites();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(SetDword(key, ("v" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
  EXPECT_EQ(core::RegistryStoreWrites(), writes);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both huge strings on a failure.
  EXPECT_TRUE(testsupport::ReadAll(StoreFile()) == big);  // untouched
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(core::RegistryStoreWrites(), writes + 1);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);  // nothing new: nothing written
  EXPECT_EQ(core::RegistryStoreWrites(), writes + 1);

  // A change held here while another process writes the store: neither is lost. That
  // process, too, writes its changes once, when it ends.
  ASSERT_EQ(SetDword(key, "held", 1), ERROR_SUCCESS);
  std::string out;
  ASSERT_EQ(testsupport::Run(std::string("'") + TAGVANE_PROCESS_FOLDERS + "' registry 'Software\\Other' 3", &out), 0);
  EXPECT_EQ(out, "writes=0\n");
  // Finding this key proves that the store was read again after the other process ended. The two
  // queries after it prove that the reload kept both the pending value and the saved ones.
  HKEY other = Open("Software\\Other");
  ASSERT_NE(other, nullptr);
  RegCloseKey(other);
  EXPECT_EQ(QueryDword(key, "held"), 1u);
  EXPECT_EQ(QueryDword(key, "v99"), 99u);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const std::string written = testsupport::ReadAll(StoreFile());
  EXPECT_TRUE(written.find("[Software\\\\Other]\n\"v0\"=sz:\"v0\"\n") != std::string::npos);
  EXPECT_TRUE(written.find("\"held\"=dword:00000001") != std::string::npos);
  // The header's length is skipped, so the Big section has to reappear byte for byte somewhere in
  // the file.
  EXPECT_TRUE(written.find(big.substr(std::strlen(kHeader))) != std::string::npos);
  RegCloseKey(key);
}

}  // namespace
