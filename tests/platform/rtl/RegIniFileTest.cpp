// The registry read as an initialisation file: sections as subkeys, integers as decimal
// text, defaults for everything that is missing or not of the expected form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

struct RegIniFixture : ::testing::Test {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};

  // The raw value as the store holds it: type and bytes.
  static bool RawValue(const char* Path, const char* Name, DWORD& Type, std::string& Bytes) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    bool ok = RegQueryValueExA(k, Name, nullptr, &Type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
      Bytes.assign(size, '\0');
      ok = RegQueryValueExA(k, Name, nullptr, &Type, reinterpret_cast<BYTE*>(Bytes.data()), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(k);
    return ok;
  }
};

TEST_F(RegIniFixture, SectionsAreSubkeysAndIntegersDecimalStrings) {
  TRegIniFile ini;
  EXPECT_EQ(ini.RootKey(), HKEY_CURRENT_USER);
  EXPECT_FALSE(ini.OpenKey("Software\\Missing", false));
  ASSERT_TRUE(ini.OpenKey("Software\\Test", true));
  ini.WriteInteger("Bar", "Row", -12);
  ini.WriteString("Bar", "Dock", "Top dock");
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(RawValue("Software\\Test\\Bar", "Row", type, bytes));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes, std::string("-12", 4));  // with its terminating NUL
  // Ident and section names ignore case, values keep theirs.
  EXPECT_EQ(ini.ReadInteger("BAR", "row", 7), -12);
  EXPECT_EQ(ini.ReadString("bar", "DOCK", "x"), "Top dock");
  EXPECT_EQ(ini.ReadString("Other", "Dock", "x"), "x");
  // Reopening without creation finds what was written.
  TRegIniFile again;
  ASSERT_TRUE(again.OpenKey("Software\\Test", false));
  EXPECT_EQ(again.ReadInteger("Bar", "Row", 0), -12);
}

TEST_F(RegIniFixture, DamagedIntegersReadAsTheDefault) {
  TRegIniFile ini;
  ASSERT_TRUE(ini.OpenKey("Software\\Test", true));
  struct Case {
    const char* Text;
    int Expected;
  } cases[] = {{"", 42},
               {"12x", 42},
               {"99999999999", 42},
               {" 5", 42},
               {"$10", 42},
               {"-", 42},
               {"-5", -5},
               {"+7", 7},
               {"2000000000", 2000000000},
               {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1},
               {"2147483648", 42}};
  for (const Case& c : cases) {
    ini.WriteString("S", "V", c.Text);
    EXPECT_EQ(ini.ReadInteger("S", "V", 42), c.Expected) << '"' << c.Text << '"';
  }
  // A value of another type is not read, neither as a string nor as an integer.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\S", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD five = 5;
  RegSetValueExA(k, "D", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
  RegCloseKey(k);
  EXPECT_EQ(ini.ReadInteger("S", "D", 42), 42);
  EXPECT_EQ(ini.ReadString("S", "D", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 42), 42);
}

TEST_F(RegIniFixture, WritingWithoutAnOpenKeyRaises) {
  TRegIniFile ini;
  try {
    ini.WriteInteger("S", "V", 1);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Failed to write 'V'");
  }
  EXPECT_EQ(ini.ReadInteger("S", "V", 3), 3);
  // The other roots are read-only: opening with creation fails there.
  ini.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(ini.OpenKey("Software\\Test", true));
}

}  // namespace
