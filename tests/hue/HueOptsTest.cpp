/*
 * Saves and reloads a sample options object through each kind of storage and checks which fields
 * survive. The sample publishes its fields by name, and the base class walks that list to write or
 * read them. Change gives the fields new values, and ExpectChanged verifies them on a freshly
 * built object, so a match can only come from storage. The remaining tests cover name ordering and
 * saving on destruction.
 */
#include "hue/HueOpts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadAll;
using testsupport::TempDir;

// Enum values are stored as ordinals, so shDark appears as 1 in the saved text and reordering the
// names would change the meaning of stored files.
PUBLISHED_ENUM(TShade, shLight, shDark, shAuto)

// Options of every kind the walk handles, and some it leaves alone.
class TSampleOptions : public THueOptions {
public:
  explicit TSampleOptions(TComponent* AOwner = nullptr) : THueOptions(AOwner) { List = &ownList; }
  // The save must start in this destructor: once the base destructor runs, the fields declared
  // here are already destroyed.
  ~TSampleOptions() override { SaveOnDestroy(); }
  std::string ClassName() const override { return "TSampleOptions"; }

  std::int32_t Width = 10;
  std::uint8_t Level = 1;
  std::int16_t Offset = 0;
  bool Visible = true;
  TShade Shade = shAuto;
  std::string Caption = "first";
  ShortString<8> Code = "ab";
  TStringList* List;
  double Ratio = 0.5;  // floats are not handled
  std::u16string Wide = u"w";  // nor are wide strings
  char Letter = 'x';

  // Publishing a field is not enough to have it stored: Ratio, Wide and Letter are listed here but
  // the walk skips their types.
  PUBLISHED(TSampleOptions, THueOptions, PUBLISHED_FIELD(Width), PUBLISHED_FIELD(Level), PUBLISHED_FIELD(Offset),
            PUBLISHED_FIELD(Visible), PUBLISHED_FIELD(Shade), PUBLISHED_FIELD(Caption), PUBLISHED_FIELD(Code),
            PUBLISHED_FIELD(List), PUBLISHED_FIELD(Ratio), PUBLISHED_FIELD(Wide), PUBLISHED_FIELD(Letter))

private:
  TStringList ownList;
};

void Change(TSampleOptions& o) {
  o.Width = -123456;
  o.Level = 200;
  o.Offset = -3;
  o.Visible = false;
  o.Shade = shDark;
  // The semicolon makes the store quote this value, which the round trip must undo.
  o.Caption = "second; with a comment sign";
  o.Code = "xyz";
  o.List->Add("one");
  o.List->Add("two=2");
  o.Ratio = 2.5;
  o.Wide = u"v";
  o.Letter = 'y';
}

void ExpectChanged(const TSampleOptions& o, bool WithList) {
  EXPECT_EQ(o.Width, -123456);
  EXPECT_EQ(o.Level, 200);
  EXPECT_EQ(o.Offset, -3);
  EXPECT_FALSE(o.Visible);
  EXPECT_EQ(o.Shade, shDark);
  EXPECT_EQ(o.Caption, "second; with a comment sign");
  EXPECT_EQ(o.Code, "xyz");
  if (WithList) {
    EXPECT_EQ(o.List->Text(), "one\r\ntwo=2\r\n");
  }
  // Change altered these three as well, but they were not written, so the new object still has its
  // initial values.
  EXPECT_EQ(o.Ratio, 0.5);
  EXPECT_EQ(o.Wide, u"w");
  EXPECT_EQ(o.Letter, 'x');
}

// Clearing the bit makes letters compare as capitals, while the underscore stays 0x5F, above every
// capital. Hence CaseSymbols sorts before Case_Mode (0x53 against 0x5F), and a name that is a
// prefix of another comes first.
TEST(HueOpts, NamesSortWithBit0x20Cleared) {
  struct Case {
    const char* A;
    const char* B;
    int Result;
  };
  const Case cases[] = {{"ATE_ActuveTab", "AutoSave", -1}, {"CaseSymbols", "Case_Mode", -1},
                        {"CSV_Export", "Case_Mode", 1},    {"main_top", "Main_Top", 0},
                        {"Tag", "TabOptions", 1},          {"Name", "Names", -1},
                        {"Viewer_Height", "ViewerX", 1}};
  for (const Case& c : cases) EXPECT_EQ(hue::ComparePropNames(c.A, c.B), c.Result) << c.A << " " << c.B;
}

TEST(HueOpts, ElIniRoundTripOfEveryHandledKind) {
  THueIniFile ini;
  ini.OpenKey("\\Elsewhere", true);  // the store's current key comes back after each run
  {
    TSampleOptions o;
    o.SetStorage(&ini);
    o.StorageType = eosElIni;
    o.IniSection = "Opts\\Sub";
    Change(o);
    o.Save();
  }
  EXPECT_EQ(ini.CurrentPath(), "\\Elsewhere");
  // Written under the section key, in name order; floats, wide strings and chars are not.
  std::string text = ini.SaveToText();
  // Inherited properties are saved too, and a string list takes one indexed entry per line. The
  // second item contains an equals sign itself, so only the first one on the line separates name
  // from value.
  EXPECT_NE(text.find("[Opts\\Sub]\r\nAutoSave=0\r\nCaption=\"second; with a comment sign\"\r\nCode=xyz\r\n"
                      "IniName=\r\nIniSection=Opts\\Sub\r\nLevel=200\r\nList[0]=one\r\nList[1]=two=2\r\nName=\r\n"
                      "Offset=-3\r\nShade=1\r\nStorageType=2\r\nTag=0\r\nVisible=0\r\nWidth=-123456\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Ratio"), std::string::npos);

  // Loading from a second store built from the text proves that the text alone carries the state.
  THueIniFile copy;
  ASSERT_TRUE(copy.LoadFromText(text));
  TSampleOptions o;
  o.SetStorage(&copy);
  o.StorageType = eosElIni;
  o.IniSection = "Opts\\Sub";
  o.Load();
  ExpectChanged(o, true);
  EXPECT_FALSE(o.Loading());
}

TEST(HueOpts, PrivateStoreOnIniNameReadsAndKeepsItsFile) {
  TempDir dir;
  const std::string path = dir.file("private.ini");
  testsupport::WriteAll(path, "[Other]\r\nKeep=1\r\n[Options]\r\nWidth=42\r\n");
  {
    TSampleOptions o;
    // With no storage object assigned, the options open their own store on IniName. IniSection is
    // not set either, so the section used is Options.
    o.StorageType = eosElIni;
    o.IniName = path;
    o.Load();
    EXPECT_EQ(o.Width, 42);
    Change(o);
    o.Save();  // the private store saves itself when the run ends
  }
  std::string text = ReadAll(path);
  EXPECT_NE(text.find("[Other]\r\nKeep=1\r\n"), std::string::npos) << text;
  // Width keeps its place directly below the header because the existing entry is updated, while
  // new entries follow it.
  EXPECT_NE(text.find("[Options]\r\nWidth=-123456\r\n"), std::string::npos) << text;
}

TEST(HueOpts, ProfileFileRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("opts.ini");
  testsupport::WriteAll(path, "[Other]\nWidth=5\n\n[Options]\nWidth=7\nUnknown=1\n");
  TSampleOptions first;
  first.StorageType = eosIni;
  first.IniName = path;
  first.Load();
  // The 7 comes from the Options section; the entry of the same name under Other must not be
  // picked up.
  EXPECT_EQ(first.Width, 7);
  Change(first);
  first.Save();
  std::string text = ReadAll(path);
  EXPECT_NE(text.find("[Other]\r\nWidth=5\r\n"), std::string::npos) << text;
  // Entries that match no property survive the save, and the rewritten file ends its lines with CR
  // LF.
  EXPECT_NE(text.find("[Options]\r\nWidth=-123456\r\nUnknown=1\r\n"), std::string::npos) << text;

  TSampleOptions o;
  o.StorageType = eosIni;
  o.IniName = path;
  o.Load();
  ExpectChanged(o, false);  // string lists live only in a THueIniFile
  EXPECT_EQ(o.List->Count(), 0);
}

TEST(HueOpts, RegistryRoundTrip) {
  TempDir dir;
  // Redirects the user's configuration directory to the temporary one, so the test leaves the real
  // settings alone.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  {
    TSampleOptions o;
    // StorageType keeps its default here, and IniName holds a key path instead of a file name.
    o.IniName = "Software\\Norlith\\Test";
    Change(o);
    o.Save();
  }
  TSampleOptions o;
  o.IniName = "Software\\Norlith\\Test";
  o.Load();
  ExpectChanged(o, false);
  unsetenv("XDG_CONFIG_HOME");
}

TEST(HueOpts, AutoSaveOnlyWhenOn) {
  // The store is declared outside the block because the options write to it while being destroyed.
  THueIniFile ini;
  {
    TSampleOptions o;
    o.SetStorage(&ini);
    o.StorageType = eosElIni;
    o.Width = 99;
    o.SetAutoSave(true);
  }
  int width = 0;
  EXPECT_TRUE(ini.ReadInteger("\\Options", "Width", 0, width));
  EXPECT_EQ(width, 99);

  // Without AutoSave nothing is written.
  THueIniFile other;
  {
    TSampleOptions o;
    o.SetStorage(&other);
    o.StorageType = eosElIni;
  }
  // Not even an empty section key may be created.
  EXPECT_FALSE(other.KeyExists("\\Options"));
}

}  // namespace
