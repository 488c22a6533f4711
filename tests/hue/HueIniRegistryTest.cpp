/*
 * Checks the settings store with registry use switched on, where SetPath names a base key and the
 * key arguments are resolved beneath it. The fixture redirects the configuration folder before a
 * test body runs, so what one test writes is not there for the next. Writes reach the registry
 * without a Save, which is why a second store given the same base key can read them back. The
 * remaining tests cover enumeration and deletion, the calls that raise in this mode, and a root
 * that refuses writes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "hue/HueIni.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets its own registry store file.
class HueIniRegistry : public ::testing::Test {
protected:
  // The final 1 overwrites a value already in the environment. This must happen before a test
  // creates its store, and the variable stays set afterwards until the next SetUp replaces it.
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  testsupport::TempDir dir;
};

std::vector<std::string> Lines(TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

TEST_F(HueIniRegistry, ValuesLiveUnderTheBaseKeyAndSurviveANewStore) {
  {
    // The inner scope destroys this store before the second one is made, so the reads below cannot
    // be served from its memory.
    THueIniFile ini;
    ini.SetUseRegistry(true);
    EXPECT_EQ(ini.Path(), "\\SOFTWARE");
    // The base key is normalised: a missing leading delimiter is added and a trailing one dropped.
    ini.SetPath("Norlith\\Tagvane\\");
    EXPECT_EQ(ini.Path(), "\\Norlith\\Tagvane");
    EXPECT_EQ(ini.CurrentPath(), "\\");
    const BYTE bytes[] = {1, 2, 0xFF};
    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    EXPECT_TRUE(ini.WriteBool("\\Main", "Visible", true));
    EXPECT_TRUE(ini.WriteInteger("\\Main", "Width", -800));
    EXPECT_TRUE(ini.WriteString("\\Main", "Title", "Tagvane é"));
    EXPECT_TRUE(ini.WriteBinary("\\Main", "State", bytes, 3));
    EXPECT_TRUE(ini.WriteMultiString("\\Main", "Recent", lines));
    EXPECT_EQ(ini.CurrentPath(), "\\");
    // Load and Save answer false here, yet the values written above are found by the next store.
    EXPECT_FALSE(ini.Load());
    EXPECT_FALSE(ini.Save());
  }
  THueIniFile ini;
  ini.SetUseRegistry(true);
  ini.SetPath("\\Norlith\\Tagvane");
  ASSERT_TRUE(ini.OpenKey("Main", false));
  EXPECT_EQ(ini.CurrentPath(), "\\Main");
  bool b = false;
  int i = 0;
  std::string s;
  EXPECT_TRUE(ini.ReadBool("", "Visible", false, b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(ini.ReadInteger("", "Width", 0, i));
  EXPECT_EQ(i, -800);
  // A string read as an integer counts as not found and delivers the caller's default, 5.
  EXPECT_FALSE(ini.ReadInteger("", "Title", 5, i));
  EXPECT_EQ(i, 5);
  struct Case {
    const char* name;
    const char* text;
  };
  // Text forms differ from the in-memory tree: true reads as "1" instead of "true", and a list has
  // no line break after its last item.
  for (const Case& c : {Case{"Visible", "1"}, Case{"Width", "-800"}, Case{"Title", "Tagvane é"},
                        Case{"State", "454C 3 01 02 FF "}, Case{"Recent", "one\r\ntwo"}}) {
    EXPECT_TRUE(ini.ReadString("", c.name, "", s)) << c.name;
    EXPECT_EQ(s, c.text) << c.name;
  }
  TStringList got;
  EXPECT_TRUE(ini.ReadMultiString("\\Main", "Recent", got));
  EXPECT_EQ(Lines(got), (std::vector<std::string>{"one", "two"}));
  BYTE buffer[4];
  int size = 1;
  // The size goes in as the buffer's capacity and comes back as the length needed: 1 is too small
  // for three bytes, so the call fails and sets it to 3.
  EXPECT_FALSE(ini.ReadBinary("", "State", buffer, size));
  EXPECT_EQ(size, 3);
  size = 4;
  EXPECT_TRUE(ini.ReadBinary("", "State", buffer, size));
  EXPECT_EQ(buffer[2], 0xFF);
}

TEST_F(HueIniRegistry, EnumerateDeleteClearAndRename) {
  THueIniFile ini;
  ini.SetUseRegistry(true);
  ini.SetPath("\\App");
  ini.WriteInteger("\\k\\sub", "v", 1);
  ini.WriteInteger("\\k", "val", 2);
  ini.WriteInteger("\\k", "sub", 3);  // a value named like a sub-key is left out
  TStringList keys, values;
  EXPECT_TRUE(ini.EnumSubKeys("\\k", keys));
  EXPECT_TRUE(ini.EnumValues("\\k", values));
  EXPECT_EQ(Lines(keys), std::vector<std::string>{"sub"});
  EXPECT_EQ(Lines(values), std::vector<std::string>{"val"});

  EXPECT_TRUE(ini.RenameValue("\\k", "val", "val2"));
  EXPECT_FALSE(ini.RenameValue("\\k", "missing", "x"));
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\k", "val2", 0, v));
  EXPECT_EQ(v, 2);

  EXPECT_TRUE(ini.Delete("\\k", "val2"));
  EXPECT_FALSE(ini.ReadInteger("\\k", "val2", 0, v));

  // The current key is the one about to be deleted, so it has to move up to the parent.
  ini.OpenKey("\\k\\sub", false);
  EXPECT_TRUE(ini.Delete("\\k\\sub", ""));
  EXPECT_FALSE(ini.KeyExists("\\k\\sub"));
  EXPECT_EQ(ini.CurrentPath(), "\\k");

  ini.WriteInteger("\\k\\again", "v", 1);
  EXPECT_TRUE(ini.ClearKey("\\k"));
  // Emptied first, so the zero below counts nothing left from the earlier enumerations.
  keys.Clear();
  values.Clear();
  ini.EnumSubKeys("\\k", keys);
  ini.EnumValues("\\k", values);
  EXPECT_EQ(keys.Count() + values.Count(), 0);
}

TEST_F(HueIniRegistry, TreeOnlyOperationsRaise) {
  THueIniFile ini;
  ini.SetUseRegistry(true);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { ini.CreateValue("", "x"); }, "CreateValue method is not available when using registry."},
      {[&] { ini.GetValueEntry("", "x"); }, "GetValueEntry method is not available when using registry."},
      {[&] { ini.SetValueType("", "x", hvkInteger); }, "SetValueType method is not available when using registry."},
      {[&] { ini.RenameKey("\\a", "b"); }, "Key can not be renamed when using registry."},
      {[&] { ini.SetDelimiter('/'); }, "Changing delimiter is not available when using registry."},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only if the call returned without raising.
      ADD_FAILURE() << c.message;
    } catch (const EHueIniError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  // Setting the delimiter already in use is accepted.
  EXPECT_NO_THROW(ini.SetDelimiter('\\'));
}

TEST_F(HueIniRegistry, ReadOnlyRootsRefuseWrites) {
  THueIniFile ini;
  ini.SetRegRoot(rrtUnknown);  // changes nothing
  EXPECT_EQ(ini.RegRoot(), rrtHKEY_CURRENT_USER);
  ini.SetRegRoot(rrtHKEY_LOCAL_MACHINE);
  ini.SetUseRegistry(true);
  EXPECT_EQ(ini.RegRoot(), rrtHKEY_LOCAL_MACHINE);
  // A refused write is reported by the return value, without an exception, and the read then
  // delivers its default.
  EXPECT_FALSE(ini.WriteInteger("\\x", "v", 1));
  int v = 0;
  EXPECT_FALSE(ini.ReadInteger("\\x", "v", 7, v));
  EXPECT_EQ(v, 7);
}

}  // namespace
