/*
 * Exercises the registry calls in their 8-bit and UTF-16 forms against a store file on disk:
 * values written, saved and read back, keys and values listed and deleted, and calls that must be
 * refused. Changes stay in memory until RegFlushKey, so a test has to flush before it looks at the
 * file. Create makes keys below HKEY_CURRENT_USER and leaves closing them to the test, while
 * QueryString returns a value's raw bytes, closing NUL included. Sizes are passed in and out
 * through the same variable, which is why the tests set it again between calls.
 */
#include "platform/core/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

const char* kToolbars = "Software\\Brelmont\\Norlith Tagvane\\Toolbars";

// Every test gets its own store under a fresh XDG_CONFIG_HOME.
class Registry : public testing::Test {
protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  std::filesystem::path StoreFile() const { return dir.path() / "norlith-tagvane" / "registry"; }

  // Missing parents are created on the way, so a test can name a deep path in an empty store. A
  // failure is recorded and null comes back.
  HKEY Create(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    return key;
  }

  testsupport::TempDir dir;
};

std::string QueryString(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "<none>";
  std::string data(size, '\0');
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
  return data;
}

TEST_F(Registry, TypedValuesSurviveTheStoreFile) {
  HKEY key = Create((std::string(kToolbars) + "\\Main").c_str());
  ASSERT_NE(key, nullptr);
  const char text[] = "Grüße \"quoted\"\nline";
  DWORD number = 0xDEADBEEF;
  // A zero, a 0xFF and a newline would break a line-based text file if they were written raw.
  const BYTE blob[] = {0, 1, 2, 0xFF, '\n'};
  const char16_t multi[] = u"one\0two\0\0";
  const char16_t odd[] = u"with\0nul";  // a NUL inside a string value
  ASSERT_EQ(RegSetValueExA(key, "Caption", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Layout", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // The array has 10 units, the last being the NUL the compiler adds. Subtracting 2 bytes leaves
  // 18, which is 9 units: both strings with their NULs and the NUL that ends the list.
  ASSERT_EQ(RegSetValueExW(key, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi - 2),
            ERROR_SUCCESS);
  // The tab in the name and the NUL inside the data must both survive. The size covers all 9
  // units, so the data must not be cut at the first NUL.
  ASSERT_EQ(RegSetValueExW(key, u"Odd\tname", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(odd), sizeof odd),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8), ERROR_SUCCESS);
  // The file is written here. Without the flush there would be nothing to move away below.
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Take the file away: the store is read from disk, so the values are gone...
  ASSERT_TRUE(std::filesystem::exists(StoreFile()));
  std::filesystem::rename(StoreFile(), dir.path() / "saved");
  HKEY reopened = nullptr;
  // The parent path is enough: with the file gone, even this key must be missing, which shows that
  // no copy in memory is being served.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kToolbars, 0, KEY_READ, &reopened), ERROR_FILE_NOT_FOUND);
  // ... and back with it, whatever spelling the caller uses.
  std::filesystem::rename(dir.path() / "saved", StoreFile());
  // Differs from the stored path in case and has a leading backslash, and both must be accepted.
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_CURRENT_USER, "\\SOFTWARE\\brelmont\\NORLITH TAGVANE\\toolbars\\MAIN", 0, KEY_READ, &reopened),
      ERROR_SUCCESS);
  EXPECT_EQ(QueryString(reopened, "caption"), std::string(text, sizeof text));
  EXPECT_EQ(QueryString(reopened, ""), std::string("default", 8));
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(reopened, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0xDEADBEEFu);
  // Two bytes cannot hold the five of Layout. The call must fail and still report 5 as the size
  // needed.
  BYTE small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(reopened, "Layout", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof blob);
  BYTE got[16];
  size = sizeof got;
  EXPECT_EQ(RegQueryValueExA(reopened, "Layout", nullptr, &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(got, blob, sizeof blob), 0);
  char16_t wide[16];
  size = sizeof wide;
  EXPECT_EQ(RegQueryValueExW(reopened, u"list", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(std::u16string(wide, size / 2), std::u16string(multi, sizeof multi / 2 - 1));
  // The 8-bit form turns the 18 stored bytes into 9, and the NULs between the strings are kept.
  EXPECT_EQ(QueryString(reopened, "List"), std::string("one\0two\0\0", 9));
  size = sizeof wide;
  EXPECT_EQ(RegQueryValueExW(reopened, u"ODD\tNAME", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(std::u16string(wide, size / 2), std::u16string(odd, sizeof odd / 2));
  EXPECT_EQ(RegQueryValueExA(reopened, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A key opened for reading cannot be written.
  EXPECT_EQ(RegSetValueExA(reopened, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(reopened);
  // Saved through a temporary file that is gone afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(StoreFile().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Two orders matter here: sub-keys are listed sorted without regard to case, values in the order
// they were set. Deletion is then checked through handles that are still open on the removed keys.
TEST_F(Registry, EnumerationInfoAndDeletion) {
  HKEY toolbars = Create(kToolbars);
  for (const char* name : {"Tools", "main", "Édition", "Browser"}) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(toolbars, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(sub);
  }
  // Opens the existing main under another spelling. The handle is kept to see what it does once
  // the key has been deleted.
  HKEY again = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(toolbars, "MAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // The size 6 is the five digits and the NUL, which is the figure expected for the longest data
  // further down.
  for (const char* v : {"Zeta", "alpha", "Mid"})
    RegSetValueExA(toolbars, v, 0, REG_SZ, reinterpret_cast<const BYTE*>("12345"), 6);

  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    // Goes in as the buffer's capacity and comes out as the name's length without the NUL, so it
    // has to be reset on each round.
    DWORD length = sizeof name;
    LONG r = RegEnumKeyExA(toolbars, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(length, std::strlen(name));
    keys.push_back(name);
  }
  // Plain byte order would put Tools before main. The accented name comes after the ASCII ones.
  EXPECT_EQ(keys, (std::vector<std::string>{"Browser", "main", "Tools", "Édition"}));
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name, type = 0;
    if (RegEnumValueA(toolbars, i, name, &length, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    values.push_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  // Browser needs 8 characters with its NUL, so a capacity of 3 must be refused.
  DWORD length = 3;
  EXPECT_EQ(RegEnumKeyExA(toolbars, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD subKeys, maxSub, nValues, maxName, maxData;
  ASSERT_EQ(RegQueryInfoKeyA(toolbars, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  // The accented letter takes two bytes in UTF-8, so this is 8, while the UTF-16 query below
  // counts 7 units.
  EXPECT_EQ(maxSub, std::strlen("Édition"));  // bytes of the 8-bit form
  EXPECT_EQ(nValues, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 6u);
  ASSERT_EQ(RegQueryInfoKeyW(toolbars, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, nullptr, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(maxSub, 7u);  // UTF-16 units
  // The data size is in bytes even in the wide form: 6 units of 2 bytes each.
  EXPECT_EQ(maxData, 12u);

  EXPECT_EQ(RegDeleteValueA(toolbars, "MID"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(toolbars, "MID"), ERROR_FILE_NOT_FOUND);
  // Gives main a sub-key and a second level, so that the plain delete has a reason to refuse and
  // the tree delete has something to descend into.
  HKEY deep = Create((std::string(kToolbars) + "\\Main\\Bands\\One").c_str());
  EXPECT_EQ(RegDeleteKeyA(toolbars, "main"), ERROR_ACCESS_DENIED);  // it has sub-keys
  EXPECT_EQ(RegDeleteTreeA(toolbars, "MAIN"), ERROR_SUCCESS);
  // A handle outlives its key: it is still valid to close, but a write through it reports the
  // deletion instead of bringing the key back.
  EXPECT_EQ(RegSetValueExA(deep, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(again, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyA(toolbars, "tools"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(toolbars, "tools"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegQueryInfoKeyA(toolbars, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &nValues, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Four sub-keys less main and Tools, and three values less Mid.
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(nValues, 2u);
  for (HKEY k : {toolbars, again, deep}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // Closing a handle a second time must be reported as an error.
  EXPECT_EQ(RegCloseKey(toolbars), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, OtherRootsAreEmptyAndReadOnly) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Starts at 9 so that the zero below must have been written by the call.
  DWORD count = 9;
  EXPECT_EQ(RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 0u);
  char name[8];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Nothing\\Here", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A store that cannot be written reports it at the save point and keeps the change
  // for the next one.
  testsupport::WriteAll(dir.path() / "norlith-tagvane", "");  // a file where the folder should be
  // Succeeds although the store cannot be saved, because creating a key changes only memory.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The key's own handle is already closed, so the pending change belongs to the store and not to
  // the handle. Flushing the root is enough to try to save it.
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_CANTWRITE);
  std::filesystem::remove(dir.path() / "norlith-tagvane");
  // No change was made since the failed save, so Y can reach the file only if that failure left it
  // pending.
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_NE(testsupport::ReadAll(StoreFile()).find("[Software\\\\Y]"), std::string::npos);
}

}  // namespace
