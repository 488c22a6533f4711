#include "settings/QorOptions.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::DataDir;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// The main window's arrangement: the store holds "qor.ini", the settings object
// reads and writes its top-level values.
struct TSettings {
  explicit TSettings(const std::string& Path) {
    ini.SetPath(Path);
    options.SetStorage(&ini);
    options.StorageType = eosElIni;
  }
  THueIniFile ini;
  TQorOptions options;
};

TEST(QorOptions, DefaultsAndStoreChoice) {
  TQorOptions o(nullptr);
  EXPECT_EQ(o.Owner(), nullptr);
  EXPECT_EQ(o.IniSection, "");
  EXPECT_EQ(o.StorageType, eosRegistry);
  EXPECT_FALSE(o.AutoSave());
  EXPECT_EQ(o.DefaultID3, 2);
  EXPECT_EQ(o.Main_Width, 800);
  EXPECT_EQ(o.Mask_Structure, "Folders");
  EXPECT_TRUE(o.Viewer_Visible);
  EXPECT_EQ(GetPropList(&o).size(), 55u);  // 48 of its own, 5 of THueOptions, Name and Tag

  // The base class keeps its own section name.
  THueOptions base(nullptr);
  EXPECT_EQ(base.IniSection, "Options");
}

// The media player is the first of "audacious" and "vlc" on the PATH when the options are
// made; a PATH with neither leaves it empty.
TEST(QorOptions, TheMediaPlayerIsFoundOnThePath) {
  TempDir first, second;
  auto program = [](const std::filesystem::path& Path) {
    WriteAll(Path.string(), "#!/bin/sh\n");
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
  };
  program(second.path() / "audacious");
  program(first.path() / "vlc");
  {
    testsupport::ScopedEnv path("PATH", first.path().string() + ":" + second.path().string());
    EXPECT_EQ(TQorOptions().Player_Winamp, (second.path() / "audacious").string());
  }
  {
    testsupport::ScopedEnv path("PATH", first.path().string());
    EXPECT_EQ(TQorOptions().Player_Winamp, (first.path() / "vlc").string());
  }
  {
    testsupport::ScopedEnv path("PATH", "");
    EXPECT_EQ(TQorOptions().Player_Winamp, "");
  }
  // A stored Windows path stays as text.
  TempDir dir;
  const std::string ini = dir.file("qor.ini");
  WriteAll(ini, "Player_Winamp=c:\\Program Files\\Winamp\\winamp.exe\r\n");
  TSettings s(ini);
  ASSERT_TRUE(s.ini.Load());
  s.options.Load();
  EXPECT_EQ(s.options.Player_Winamp, "c:\\Program Files\\Winamp\\winamp.exe");
}

TEST(QorOptions, FreshSettingsFileMatchesTheGoldenFile) {
  // No player on the PATH: the golden file holds an empty player.
  testsupport::ScopedEnv noPlayer("PATH", "");
  TempDir dir;
  const std::string path = dir.file("qor.ini");
  TSettings s(path);
  s.options.Load();  // nothing stored yet: every default stays
  EXPECT_EQ(s.options.Main_Width, 800);
  EXPECT_TRUE(s.options.DLG_SaveTags);
  s.options.Save();
  ASSERT_TRUE(s.ini.Save());
  EXPECT_EQ(ReadAll(path), ReadAll(DataDir() / "settings" / "qor.ini"));
}

TEST(QorOptions, HandEditedFileLoads) {
  TempDir dir;
  const std::string path = dir.file("qor.ini");
  WriteAll(path,
           "; my settings\r\n"
           "Main_Width=1024\n"
           "DLG_SaveTags=2\n"  // counts as true
           "DLG_RenameFiles=garbage\n"  // no number: stays as it is
           "DLG_DeleteTags=false\n"  // a Boolean the store knows
           "Playlist_FullPath=TRUE\n"
           "DefaultID3=300\n"  // a byte keeps the low 8 bits
           "Main_Left=-20\n"
           "StorageType=9\n"  // names no store: unchanged
           "Name=not a name\n"  // the component refuses it: unchanged
           "Mask_Rename=1.5\n"  // reads as a pair, taken as its text
           "Replace_Words=TRUE\n"
           "LastFolder=\"/music;old\"\n"  // quoted, so the ';' stays
           "Player_Custom=/usr/bin/player ; comment\n"
           "CaseSymbols=\" .,;\"\"\"\n"
           "\n[Columns]\nMain_Height=1\n");
  TSettings s(path);
  ASSERT_TRUE(s.ini.Load());
  s.options.Load();
  TQorOptions& o = s.options;
  EXPECT_EQ(o.Main_Width, 1024);
  EXPECT_TRUE(o.DLG_SaveTags);
  EXPECT_EQ(GetOrdProp(&o, "DLG_SaveTags"), 1);
  EXPECT_TRUE(o.DLG_RenameFiles);
  EXPECT_FALSE(o.DLG_DeleteTags);
  EXPECT_TRUE(o.Playlist_FullPath);
  EXPECT_EQ(o.DefaultID3, 44);
  EXPECT_EQ(o.Main_Left, -20);
  EXPECT_EQ(o.StorageType, eosElIni);
  EXPECT_EQ(o.Name(), "");
  EXPECT_EQ(o.Mask_Rename, "1.5");
  EXPECT_EQ(o.Replace_Words, "true");
  EXPECT_EQ(o.LastFolder, "/music;old");
  EXPECT_EQ(o.Player_Custom, "/usr/bin/player ");
  EXPECT_EQ(o.CaseSymbols, " .,;\"");
  EXPECT_EQ(o.Main_Height, 600);  // only the section has it
  EXPECT_EQ(o.Main_Top, 50);  // missing: the default
  EXPECT_EQ(s.ini.CurrentPath(), "\\");

  // Saving keeps the file's own order and appends the values new to it after the
  // existing top-level values, before the sections.
  o.Viewer_Lyrics = 360;
  o.Save();
  ASSERT_TRUE(s.ini.Save());
  std::string text = ReadAll(path);
  EXPECT_EQ(text.find("Main_Width=1024\r\nDLG_SaveTags=1\r\n"), text.find("Main_Width"));
  EXPECT_LT(text.find("Viewer_Lyrics=360"), text.find("[Columns]"));
  EXPECT_LT(text.find("CaseSymbols="), text.find("ATE_ActuveTab=0"));

  TSettings again(path);
  ASSERT_TRUE(again.ini.Load());
  again.options.Load();
  EXPECT_EQ(again.options.Viewer_Lyrics, 360);
  EXPECT_EQ(again.options.CaseSymbols, " .,;\"");
  EXPECT_EQ(again.options.Mask_Rename, "1.5");
  EXPECT_EQ(again.options.DefaultID3, 44);
}

TEST(QorOptions, EveryValueComesBackAsSaved) {
  TempDir dir;
  const std::string path = dir.file("qor.ini");
  {
    TSettings s(path);
    TQorOptions& o = s.options;
    o.ATE_ActuveTab = -2147483647 - 1;
    o.Case_Mode = 255;
    o.Case_UseWordsList = true;
    o.DLG_SaveTags = false;
    o.Main_Width = 2147483647;
    o.CaseSymbols = "1.5";  // would read as a pair unquoted
    o.CaseUpperWords = "TRUE";
    o.CaseLowerWords = "454C 1 00 ";
    o.LastFolder = "/music;new";
    o.Mask_Rename = "\"<track>\" - <title>";
    o.Replace_Words = "a=b\r\nc=d";
    o.Export_CSV_Fields = "007";
    o.HTML_Charset = "  utf-8  ";
    o.SetTag(-5);
    o.Save();
    ASSERT_TRUE(s.ini.Save());
  }
  TSettings s(path);
  ASSERT_TRUE(s.ini.Load());
  s.options.Load();
  TQorOptions& o = s.options;
  EXPECT_EQ(o.ATE_ActuveTab, -2147483647 - 1);
  EXPECT_EQ(o.Case_Mode, 255);
  EXPECT_TRUE(o.Case_UseWordsList);
  EXPECT_FALSE(o.DLG_SaveTags);
  EXPECT_EQ(o.Main_Width, 2147483647);
  EXPECT_EQ(o.CaseSymbols, "1.5");
  EXPECT_EQ(o.CaseUpperWords, "TRUE");
  EXPECT_EQ(o.CaseLowerWords, "454C 1 00 ");
  EXPECT_EQ(o.LastFolder, "/music;new");
  EXPECT_EQ(o.Mask_Rename, "\"<track>\" - <title>");
  EXPECT_EQ(o.Replace_Words, "a=b\r\nc=d");
  EXPECT_EQ(o.Export_CSV_Fields, "007");
  EXPECT_EQ(o.HTML_Charset, "  utf-8  ");
  EXPECT_EQ(o.Tag(), -5);
}

TEST(QorOptions, AutoSaveWritesTheSettingsOnDestruction) {
  THueIniFile ini;
  {
    TQorOptions o;
    o.SetStorage(&ini);
    o.StorageType = eosElIni;
    o.Main_Top = 77;
    o.SetAutoSave(true);
  }
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\", "Main_Top", 0, v));
  EXPECT_EQ(v, 77);
  bool autoSave = false;
  EXPECT_TRUE(ini.ReadBool("\\", "AutoSave", false, autoSave));
  EXPECT_TRUE(autoSave);
}

}  // namespace
