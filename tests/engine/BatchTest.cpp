// The multi-file tag commands with scripted dialogs, read back by mutagen and eyeD3.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/PasteFixture.h"
#include "tests/engine/SyncFixture.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Every window answers by its function; an unset one is Cancel.
struct ScriptedDialogs : TEngineDialogs {
  std::function<bool(TTagFieldsModel&)> onTagFields;
  std::function<bool(TTrackFormatModel&)> onTrackFormat;
  std::function<bool(TID3SyncModel&)> onSync;
  std::function<bool(TAdvWizardModel&)> onAdvWizard;
  std::function<bool(TRenameModel&)> onRename;
  std::function<bool(TReplaceModel&)> onReplace;

  bool TagFields(TTagFieldsModel& m) override { return onTagFields && onTagFields(m); }
  bool TrackFormat(TTrackFormatModel& m) override { return onTrackFormat && onTrackFormat(m); }
  bool ID3Sync(TID3SyncModel& m) override { return onSync && onSync(m); }
  bool AdvWizard(TAdvWizardModel& m) override { return onAdvWizard && onAdvWizard(m); }
  bool QuickRename(TRenameModel& m) override { return onRename && onRename(m); }
  bool ReplaceWizard(TReplaceModel& m) override { return onReplace && onReplace(m); }
};

std::vector<std::string> Copies(const std::string& kind, const TempDir& dir, int count, TAudioFile& engine) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(CopyOf(kind, dir, "f" + std::to_string(i)));
    engine.Files.Add(W(files.back()));
  }
  return files;
}

}  // namespace

TEST(Batch, SaveTagsWritesOnlyTheChosenFieldsAndListsFailures) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(2);
  const auto files = Copies("mp3v2", dir, 2, engine);
  fs::create_directory(dir.file("folder.mp3"));  // a name that cannot be loaded
  engine.Files.Insert(1, W(dir.file("folder.mp3")));
  const auto before = Dump("mp3v2", files[0]);
  engine.Tag.Title = u"New title";
  engine.Tag.Artist = u"Not written";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.SaveTags();
  for (const auto& after : DumpMany("mp3v2", files)) {
    EXPECT_EQ(after.at("title"), "New title");
    EXPECT_EQ(after.at("artist"), before.at("artist"));
    EXPECT_EQ(after.at("picture"), before.at("picture"));
    EXPECT_EQ(after.at("lyrics"), before.at("lyrics"));
  }
  ASSERT_EQ(engine.Failures.size(), 1u);
  EXPECT_EQ(WideToUTF8(engine.Failures[0].FileName), dir.file("folder.mp3"));

  // A read-only file is listed and the rest are written (root may write anything).
  if (geteuid() != 0) {
    fs::permissions(files[0], fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    engine.Tag.Title = u"Third title";
    engine.SaveTags();
    ASSERT_EQ(engine.Failures.size(), 2u);
    EXPECT_EQ(WideToUTF8(engine.Failures[0].FileName), files[0]);
    EXPECT_EQ(Dump("mp3v2", files[1]).at("title"), "Third title");
    EXPECT_EQ(Dump("mp3v2", files[0]).at("title"), "New title");
  }
}

// A save that chooses no field a tag holds (none, or only the catalogue's mood) reads and
// rewrites no file: a rewrite with the same tags would still give each a new time.
TEST(Batch, SaveTagsWithNoFieldChosenTouchesNoFile) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(2);
  const auto files = Copies("mp3v2", dir, 2, engine);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const std::string& f : files) fs::last_write_time(f, old);
  const std::string bytes = ReadAll(files[0]);
  engine.Tag.Title = u"Not written";
  int seen = 0;
  engine.OnFile = [&](const std::u16string&) { ++seen; };
  for (const bool mood : {false, true}) {
    SCOPED_TRACE(mood ? "mood only" : "nothing");
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfMood] = mood;
    engine.SaveTags();
    EXPECT_TRUE(engine.Failures.empty());
    EXPECT_EQ(seen, 0);
    for (const std::string& f : files) EXPECT_EQ(fs::last_write_time(f), old) << f;
    EXPECT_EQ(ReadAll(files[0]), bytes);
  }
}

TEST(Batch, CancelStopsTheLoopsThatHonourIt) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  dialogs.onReplace = [](TReplaceModel&) { return true; };
  dialogs.onSync = [](TID3SyncModel&) { return true; };
  dialogs.onTrackFormat = [](TTrackFormatModel&) { return true; };
  engine.SetTagMode(2);
  Copies("mp3v1", dir, 5, engine);
  TTagSynchronizator apply;
  apply.ExistsV1 = true;
  const struct {
    const char* name;
    std::function<void()> run;
    int expected;
  } ops[] = {
      {"save",
       [&] {
         engine.Fields[tfComment] = true;
         engine.SaveTags();
       },
       3},
      {"delete", [&] { engine.DeleteTags(); }, 3},
      {"replace", [&] { engine.ReplaceWizard(); }, 3},
      {"sync", [&] { engine.SyncWizard(); }, 3},
      {"apply sync", [&] { engine.ApplySync(apply); }, 3},
      {"numbering", [&] { engine.NumberTracks(); }, 5},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    int seen = 0;
    engine.OnFile = [&](const std::u16string&) {
      if (++seen == 3) engine.Cancel = true;
    };
    engine.Cancel = true;  // a stale flag from before does not stop the batch
    op.run();
    EXPECT_EQ(seen, op.expected);
  }
}

TEST(Batch, ReplaceWizardPairsInOrder) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  const auto files = Copies("mp3v2", dir, 1, engine);
  // Set known titles first.
  engine.Tag.Title = u"a A xy";
  engine.Tag.Comment = u"a";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = engine.Fields[tfComment] = true;
  engine.SaveTags();

  engine.ReplaceWords = u"a\tb\tb\tc\tx\t\tlonely";
  std::u16string shown;
  dialogs.onReplace = [&](TReplaceModel& m) {
    shown = m.PairsText();
    m.Checks = {false, true, false, false, false, false, false, false};  // title only
    EXPECT_FALSE(m.Delete(7));
    return true;
  };
  engine.ReplaceWizard();
  EXPECT_TRUE(engine.Confirmed);
  EXPECT_EQ(shown, u"a\tb\tb\tc\tx\t");  // the odd last item is dropped
  const auto after = Dump("mp3v2", files[0]);
  EXPECT_EQ(after.at("title"), "c A y");
  EXPECT_EQ(after.at("comment"), "a");
  TTagFieldMask titleOnly;
  titleOnly[tfTitle] = true;
  EXPECT_EQ(engine.Fields, titleOnly);

  // The empty last replacement survives the next opening.
  dialogs.onReplace = [&](TReplaceModel& m) {
    EXPECT_EQ(m.Rows.size(), 3u);
    EXPECT_EQ(m.PairsText(), u"a\tb\tb\tc\tx\t");
    return false;
  };
  engine.ReplaceWizard();
  EXPECT_FALSE(engine.Confirmed);
}

TEST(Batch, NumberTracks) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  const auto files = Copies("mp3v2", dir, 5, engine);
  engine.FormatTrackType = 1;
  engine.FormatTrackLen = 3;
  std::vector<std::string> preview;
  dialogs.onTrackFormat = [&](TTrackFormatModel& m) {
    EXPECT_TRUE(m.Single);
    EXPECT_EQ(m.Length, 3);  // the remembered "###"
    m.Single = false;
    m.AutoFill = true;
    m.Start = 9;
    preview = m.Preview();
    return true;
  };
  EXPECT_TRUE(engine.NumberTracks());
  ASSERT_EQ(preview.size(), 5u);
  EXPECT_EQ(preview[0].substr(0, 11), "009/005  - ");
  std::vector<std::string> tracks;
  for (const auto& d : DumpMany("mp3v2", files)) tracks.push_back(d.at("track"));
  EXPECT_EQ(tracks, (std::vector<std::string>{"009/005", "010/005", "011/005", "012/005", "013/005"}));
  EXPECT_EQ(engine.FormatTrackType, 2);

  // Without auto fill each file keeps its own number in the new form, and a file with no
  // track number (its tag taken away by mutagen) is left as it is; cancelling still
  // remembers the format.
  const std::string untagged = CopyOf("mp3v2", dir, "f5");
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import sys, mutagen.id3; mutagen.id3.delete(sys.argv[1])' " +
                             Quote(untagged)),
            0);
  engine.Files.Add(W(untagged));
  const std::string untaggedBytes = testsupport::ReadAll(untagged);
  dialogs.onTrackFormat = [](TTrackFormatModel& m) {
    m.Single = true;
    m.Length = 2;
    return true;
  };
  EXPECT_TRUE(engine.NumberTracks());
  EXPECT_EQ(Dump("mp3v2", files[4]).at("track"), "13");
  EXPECT_EQ(testsupport::ReadAll(untagged), untaggedBytes);
  dialogs.onTrackFormat = [](TTrackFormatModel& m) {
    m.Length = 1;
    m.Single = false;
    return false;
  };
  EXPECT_FALSE(engine.NumberTracks());
  EXPECT_EQ(engine.FormatTrackLen, 1);
  EXPECT_EQ(engine.FormatTrackType, 2);
  EXPECT_EQ(Dump("mp3v2", files[4]).at("track"), "13");
}

TEST(Batch, SyncDirectionsAndRulesReadBackWithEyeD3) {
  REQUIRE_ENGINE_TOOLS();
  REQUIRE_TOOL("eyeD3");
  TempDir dir;
  ScriptedDialogs dialogs;
  std::vector<std::string> files;
  for (const SyncCase& c : kSyncCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " rule " + std::to_string(c.rule));
    TAudioFile engine;
    engine.Dialogs = &dialogs;
    const std::string file = SyncFixture(engine, dir, c);
    dialogs.onSync = [&](TID3SyncModel& m) {
      EXPECT_EQ(m.Mode, 3);
      EXPECT_EQ(m.Rule, 2);
      m.Mode = c.mode;
      m.Rule = c.rule;
      return true;
    };
    engine.SyncWizard();
    EXPECT_TRUE(engine.Confirmed);
    files.push_back(file);
  }
  ExpectSynced(files);
}

TEST(Batch, AdvancedWizardRunsItsStepsInOrder) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  fs::create_directory(dir.file("src"));
  std::vector<std::string> files;
  for (const char* name : {"Abc - One.mp3", "Def - Two.mp3"}) {
    files.push_back(dir.file(std::string("src/") + name));
    fs::copy_file(Pristine("mp3v2"), files.back());
    engine.Files.Add(W(files.back()));
  }
  TMegaWizardInfo info;
  info.MoveFolder = W(dir.file("moved"));
  info.MultiTagFields[tfAlbum] = true;
  info.MultiTag.Album = u"Common";
  dialogs.onAdvWizard = [&](TAdvWizardModel& m) {
    EXPECT_TRUE(m.Move);
    EXPECT_TRUE(m.MultiTag);
    EXPECT_TRUE(m.mtFields[2]);
    EXPECT_EQ(m.Files, (std::vector<std::u16string>{u"Abc - One.mp3", u"Def - Two.mp3"}));
    m.FilenameToTag = m.Rename = true;
    m.FilenameToTagMask = u"<artist> - <title>";
    m.ftFields = {false, true, false, true, false, false, false};
    m.RenameMask = u"<counter> <album> <artist> <title>";
    return true;
  };
  engine.MegaWizard(info);
  EXPECT_TRUE(engine.Confirmed);
  EXPECT_TRUE(engine.Failures.empty());
  const std::string first = dir.file("moved/01 Common Abc One.mp3");
  const std::string second = dir.file("moved/02 Common Def Two.mp3");
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(Dump("mp3v2", second).at("album"), "Common");
  EXPECT_TRUE(fs::is_empty(dir.file("src")));

  // A blank move folder skips the move instead of sending the files to "/".
  engine.Files.Clear();
  engine.Files.Add(W(first));
  dialogs.onAdvWizard = [](TAdvWizardModel& m) {
    m.Move = true;
    m.MoveFolder = u"  ";
    m.MultiTag = false;
    return true;
  };
  engine.MegaWizard(TMegaWizardInfo{});
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(WideToUTF8(engine.Files.Get(0)), first);
}

TEST(Batch, ChooseFieldsAndQuickRename) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfBand] = engine.Fields[tfTitle] = true;
  TTagFieldMask result;
  dialogs.onTagFields = [](TTagFieldsModel& m) {
    EXPECT_FALSE(m.Enabled[tfLyrics]);  // only the default seven can change
    m.SelectAll(3);
    return true;
  };
  engine.ChooseFieldsDefault(result);
  EXPECT_TRUE(engine.Confirmed);
  EXPECT_TRUE(result[tfBand]);  // not a box: kept
  EXPECT_FALSE(result[tfTitle]);  // flipped
  // Disabled boxes flip on the screen, but only enabled ones are read back.
  EXPECT_FALSE(result[tfLyrics]);
  EXPECT_FALSE(result[tfImage]);
  EXPECT_FALSE(result[tfOrArtist]);
  dialogs.onTagFields = nullptr;
  engine.ChooseFieldsDefault(result);
  EXPECT_FALSE(engine.Confirmed);
  EXPECT_EQ(result, engine.Fields);

  const std::string old = CopyOf("mp3v2", dir, "old");
  fs::copy_file(old, dir.file("Taken.mp3"));
  engine.QuickList().Titles.Add(u"Taken");
  std::vector<std::u16string> offered;
  dialogs.onRename = [&](TRenameModel& m) {
    offered = m.Suggestions;
    EXPECT_EQ(m.NewName, W(old));
    m.NewName = m.Suggestions[1];
    return true;
  };
  std::u16string now;
  engine.QuickRenameFile(W(old), now);
  EXPECT_EQ(offered, (std::vector<std::u16string>{W(old), W(dir.file("Taken.mp3"))}));
  EXPECT_EQ(WideToUTF8(now), dir.file("Taken_copy_000.mp3"));
  EXPECT_TRUE(fs::exists(dir.file("Taken_copy_000.mp3")));
  EXPECT_TRUE(fs::exists(dir.file("Taken.mp3")));

  // A bare name, typed without a folder, stays in the file's folder (and a folder's in its
  // parent), never in the process's working folder.
  dialogs.onRename = [&](TRenameModel& m) {
    m.NewName = u"Bare.mp3";
    return true;
  };
  engine.QuickRenameFile(W(dir.file("Taken_copy_000.mp3")), now);
  EXPECT_EQ(WideToUTF8(now), dir.file("Bare.mp3"));
  EXPECT_TRUE(fs::exists(dir.file("Bare.mp3")));
  EXPECT_FALSE(fs::exists(fs::current_path() / "Bare.mp3"));
  fs::create_directory(dir.file("Old folder"));
  dialogs.onRename = [&](TRenameModel& m) {
    m.NewName = u"New folder";
    return true;
  };
  engine.QuickRenameFolder(W(dir.file("Old folder")), now);
  EXPECT_TRUE(fs::is_directory(dir.file("New folder")));
  EXPECT_FALSE(fs::exists(dir.file("Old folder")));
  EXPECT_FALSE(fs::exists(fs::current_path() / "New folder"));
}

// Paste Tag: a copied tag put into a file through the default chooser after "Select
// All". The disabled Lyrics and Image boxes are checked on the screen, yet the target's
// USLT and APIC frames (read by mutagen) stay as they were.
TEST(Batch, PasteAfterSelectAllKeepsLyricsAndPicture) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  ScriptedDialogs dialogs;
  engine.Dialogs = &dialogs;
  dialogs.onTagFields = [](TTagFieldsModel& m) {
    m.SelectAll(1);
    EXPECT_TRUE(m.Checked[tfLyrics]);
    return true;
  };
  PasteAndCheck(engine, dir);
}

// The advanced wizard's enable rule, headless: each group's combo with its group, the
// boxes with theirs, a value combo only with the multi-tag group and its own box.
TEST(Batch, AdvancedWizardEnableRule) {
  struct Case {
    bool Move, Rename, Ftt, Multi, mtAlbum;
    bool MoveCombo, RenameCombo, FttCombo, ftBoxes, mtBoxes, AlbumValue;
  };
  const Case cases[] = {
      {false, false, false, false, false, false, false, false, false, false, false},
      {true, false, false, false, true, true, false, false, false, false, false},
      {false, true, true, false, false, false, true, true, true, false, false},
      {false, false, false, true, false, false, false, false, false, true, false},
      {false, false, false, true, true, false, false, false, false, true, true},
      {false, false, false, false, true, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TAdvWizardModel m;
    m.Move = c.Move;
    m.Rename = c.Rename;
    m.FilenameToTag = c.Ftt;
    m.MultiTag = c.Multi;
    m.mtFields[2] = c.mtAlbum;
    const auto e = m.Enables();
    EXPECT_EQ(e.MoveCombo, c.MoveCombo);
    EXPECT_EQ(e.RenameCombo, c.RenameCombo);
    EXPECT_EQ(e.FilenameToTagCombo, c.FttCombo);
    EXPECT_EQ(e.ftBoxes, c.ftBoxes);
    EXPECT_EQ(e.mtBoxes, c.mtBoxes);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(e.Values[i], i == 2 && c.AlbumValue) << i;
  }
}
