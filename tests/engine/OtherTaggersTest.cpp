// Tags as other taggers write them, made by mutagen (tests/data/engine/other_taggers.py):
// what the engine shows of them, and what mutagen reads after the engine saved them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/QUMA.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;
using testsupport::TempDir;

namespace {

std::string TaggerScript() {
  return kPython + " " + Quote((testsupport::DataDir() / "engine" / "other_taggers.py").string());
}

// "name<TAB>value" lines as the script prints them, in their order.
std::vector<std::pair<std::string, std::string>> TaggerLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    out.emplace_back(line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1));
  }
  return out;
}

std::map<std::string, std::string> TaggerId3Dump(const std::string& file) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : TaggerLines(Must(TaggerScript() + " id3dump " + Quote(file)))) out[name] = value;
  return out;
}

std::string LowerKey(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Loads the file in the mode; the load must succeed.
void LoadAs(TAudioFile& engine, const std::string& file, int mode) {
  engine.SetTagMode(static_cast<std::uint8_t>(mode));
  engine.FileName = W(file);
  ASSERT_TRUE(engine.LoadFile());
}

// Saves the one field with the value now in the engine's record.
void SaveOnlyField(TAudioFile& engine, TTagField field) {
  TTagFieldMask mask;
  mask[field] = true;
  engine.Fields = mask;
  ASSERT_TRUE(engine.SaveFile()) << engine.SaveFailure();
}

class OtherTaggers : public testing::Test {
protected:
  void SetUp() override { REQUIRE_ENGINE_TOOLS(); }
};

}  // namespace

// A title item spelled TITLE, Title or title is the title on every format that shows an
// APEv2 tag; a save of the title leaves one title item, in the file's spelling.
TEST_F(OtherTaggers, APEv2KeysInAnyCase) {
  TempDir dir;
  struct Kind {
    const char* name;
    int mode;
    bool writesAPE;  // an MP3 shows its APEv2 tag without an ID3v2 one, and a save writes ID3v2 and APEv2
  };
  for (const Kind& k : {Kind{"ape", 2, true}, Kind{"mpc", 2, true}, Kind{"mp3v2", 2, false}}) {
    for (const char* key : {"TITLE", "Title", "title"}) {
      SCOPED_TRACE(std::string(k.name) + " " + key);
      const std::string file = CopyOf(k.name, dir, std::string(k.name) + "_" + key);
      Must(TaggerScript() + " ape " + key + " " + Quote(file));
      TAudioFile engine;
      LoadAs(engine, file, k.mode);
      EXPECT_EQ(engine.Tag.Title, u"Orig Title");
      EXPECT_EQ(engine.Tag.Artist, u"Orig Artist");

      engine.Tag.Title = u"New Title";
      SaveOnlyField(engine, tfTitle);
      const auto items = TaggerLines(Must(TaggerScript() + " apedump " + Quote(file)));
      int titles = 0;
      for (const auto& [name, value] : items) {
        if (LowerKey(name) != "title") continue;
        ++titles;
        EXPECT_EQ(name, key);
        EXPECT_EQ(value, "New Title");
      }
      EXPECT_EQ(titles, 1);
      // The untouched item keeps its key's bytes.
      EXPECT_NE(
          std::find(items.begin(), items.end(), std::make_pair(std::string("ARTIST"), std::string("Orig Artist"))),
          items.end());
      if (!k.writesAPE) {
        EXPECT_EQ(TaggerId3Dump(file)["TIT2"], "New Title");
      }
      TAudioFile back;
      LoadAs(back, file, k.mode);
      EXPECT_EQ(back.Tag.Title, u"New Title");
      // An MP3 then shows its new ID3v2 tag, which holds what the row showed.
      EXPECT_EQ(back.Tag.Artist, u"Orig Artist");
    }
  }
}

// Two TPE1 frames in a 2.3 tag: both values shown as mutagen shows them, both frames kept
// by a save that did not touch the artist, one frame after a save that did.
TEST_F(OtherTaggers, RepeatedID3v2TextFrames) {
  TempDir dir;
  const std::string untouched = CopyOf("mp3v2", dir, "untouched"), changed = CopyOf("mp3v2", dir, "changed");
  for (const std::string& file : {untouched, changed}) Must(TaggerScript() + " tpe1 " + Quote(file));
  ASSERT_EQ(TaggerId3Dump(untouched)["TPE1"], "piman|jzig");

  TAudioFile engine;
  LoadAs(engine, untouched, 2);
  EXPECT_EQ(engine.Tag.Artist, u"piman/jzig");
  engine.Tag.Title = u"New Title";
  SaveOnlyField(engine, tfTitle);
  auto after = TaggerId3Dump(untouched);
  EXPECT_EQ(after["TIT2"], "New Title");
  EXPECT_EQ(after["TPE1"], "piman|jzig");
  // The artist saved as it showed keeps the frames too.
  LoadAs(engine, untouched, 2);
  SaveOnlyField(engine, tfArtist);
  EXPECT_EQ(TaggerId3Dump(untouched)["TPE1"], "piman|jzig");

  LoadAs(engine, changed, 2);
  engine.Tag.Artist = u"Solo";
  SaveOnlyField(engine, tfArtist);
  after = TaggerId3Dump(changed);
  EXPECT_EQ(after["TPE1"], "Solo");
  EXPECT_EQ(after["TIT2"], "Orig Title");
}

// A 2.4 tag holding the 2.3 TYER (and TDAT) shows the year, and a save keeps them.
TEST_F(OtherTaggers, VersionThreeYearInVersionFourTag) {
  TempDir dir;
  const std::string file = CopyOf("mp3v2", dir, "tyer24");
  Must(TaggerScript() + " tyer24 " + Quote(file));
  TAudioFile engine;
  LoadAs(engine, file, 2);
  EXPECT_EQ(engine.Tag.TagVersion, "2.4");
  EXPECT_EQ(engine.Tag.Year, u"2004");
  EXPECT_EQ(engine.Tag.Title, u"Orig Title");
  engine.Tag.Title = u"New Title";
  SaveOnlyField(engine, tfTitle);
  const auto after = TaggerId3Dump(file);
  EXPECT_EQ(after.at("TYER"), "2004");
  EXPECT_EQ(after.at("TDAT"), "0506");
  EXPECT_EQ(after.at("TIT2"), "New Title");
}

// Every field with an ID3v2 text frame is read from a 2.4 tag under the 2.4 name the tag
// field table gives it, and a save writes it back under its 2.3 name with its value.
TEST_F(OtherTaggers, VersionFourFrameNamesFromTheFieldTable) {
  TempDir dir;
  const std::string file = CopyOf("mp3v2", dir, "frames24");
  struct Case {
    const TTagFieldInfo* Row;
    std::string V23, V24, Value;
  };
  std::vector<Case> cases;
  std::string pairs;
  for (const TTagFieldInfo& row : TagFields()) {
    if (!row.ID3v2 || (row.ID3v2[0] != 'T' && std::string_view(row.ID3v2) != "WXXX")) continue;
    const std::string ids = row.ID3v2;
    const auto slash = ids.find('/');
    Case c{&row, ids.substr(0, slash), slash == std::string::npos ? ids : ids.substr(slash + 1), {}};
    // Values the field keeps as they are: numbers for the numeric ones, a URL for the link.
    if (row.Field == tfYear) c.Value = "2004";
    else if (row.Field == tfTrack) c.Value = "7";
    else if (row.Field == tfBPM) c.Value = "128";
    else if (row.Field == tfLink) c.Value = "http://example.org/x";
    else if (row.Field == tfGenre) c.Value = "Blues";
    else c.Value = std::string("v ") + row.Name;
    pairs += " " + Quote(c.V24 + "=" + c.Value);
    cases.push_back(c);
  }
  // The table has rows whose 2.4 name differs from the 2.3 one (the year's TDRC).
  ASSERT_TRUE(std::any_of(cases.begin(), cases.end(), [](const Case& c) { return c.V23 != c.V24; }));
  Must(TaggerScript() + " frames24" + pairs + " " + Quote(file));
  const auto theirs = TaggerId3Dump(file);
  for (const Case& c : cases) {
    if (c.V24 == "WXXX") continue;  // the dump lists text frames only
    ASSERT_EQ(theirs.at(c.V24), c.Value) << c.V24;
  }

  TAudioFile engine;
  LoadAs(engine, file, 2);
  EXPECT_EQ(engine.Tag.TagVersion, "2.4");
  for (const Case& c : cases) EXPECT_EQ(FieldTextUTF8(engine.Tag, *c.Row), c.Value) << c.V24;

  engine.Tag.Title = u"New Title";
  SaveOnlyField(engine, tfTitle);
  // The tag stays a 2.4 one: every frame under its 2.4 name.
  const auto after = TaggerId3Dump(file);
  for (const Case& c : cases) {
    if (c.V24 == "WXXX") continue;
    EXPECT_EQ(after.at(c.V24), c.Row->Field == tfTitle ? "New Title" : c.Value) << c.V24;
  }
  TAudioFile back;
  LoadAs(back, file, 2);
  for (const Case& c : cases)
    EXPECT_EQ(FieldTextUTF8(back.Tag, *c.Row), c.Row->Field == tfTitle ? "New Title" : c.Value) << c.V23;
}

// ID3v1.1's track byte 0 is no track.
TEST_F(OtherTaggers, ID3v1TrackZeroIsNoTrack) {
  TempDir dir;
  const std::string file = CopyOf("mp3v2", dir, "v1track0");
  Must(TaggerScript() + " v1track0 " + Quote(file));
  const auto theirs = TaggerId3Dump(file);
  ASSERT_EQ(theirs.at("v1title"), "Orig Title");
  ASSERT_EQ(theirs.at("v1track"), "");
  TAudioFile engine;
  LoadAs(engine, file, 1);
  EXPECT_TRUE(engine.Tag.ExistsV1);
  EXPECT_EQ(engine.Tag.Title, u"Orig Title");
  EXPECT_EQ(engine.Tag.Track.str(), "");
  EXPECT_EQ(engine.Tag.TrackNum, 0);
  // In ID3v2 mode the row shows the ID3v1 tag the same way.
  LoadAs(engine, file, 2);
  EXPECT_EQ(engine.Tag.Title, u"Orig Title");
  EXPECT_EQ(engine.Tag.Track.str(), "");
}

// An APE or Musepack file with ID3 tags around its APEv2 tag: after a save no tag still
// holds the old title, and the stream reads as before.
TEST_F(OtherTaggers, APEv2SaveLeavesNoStaleID3Tag) {
  TempDir dir;
  for (const char* kind : {"ape", "mpc"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, "leading");
    Must(TaggerScript() + " leading " + Quote(file));
    const auto before = TaggerId3Dump(file);
    ASSERT_EQ(before.at("TIT2"), "Orig Title");
    ASSERT_EQ(before.at("v1title"), "Orig Title");
    TAudioFile engine;
    LoadAs(engine, file, 2);
    EXPECT_EQ(engine.Tag.Title, u"Orig Title");
    const auto time = engine.Stream.Time;
    const auto rate = engine.Stream.SampleRate;

    engine.Tag.Title = u"New Title";
    SaveOnlyField(engine, tfTitle);
    const auto after = TaggerId3Dump(file);
    EXPECT_EQ(after.count("TIT2"), 0u);
    EXPECT_EQ(after.count("none"), 1u);  // the ID3v2 tag in front is gone
    EXPECT_EQ(after.at("v1title"), "New Title");
    const auto items = TaggerLines(Must(TaggerScript() + " apedump " + Quote(file)));
    EXPECT_NE(std::find(items.begin(), items.end(), std::make_pair(std::string("Title"), std::string("New Title"))),
              items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), std::make_pair(std::string("Artist"), std::string("Orig Artist"))),
              items.end());
    TAudioFile back;
    LoadAs(back, file, 2);
    EXPECT_EQ(back.Tag.Title, u"New Title");
    EXPECT_EQ(back.Stream.Time, time);
    EXPECT_EQ(back.Stream.SampleRate, rate);
  }
}

// The values of an ID3v2 tag in front of an APE or Musepack file show where its APEv2 tag
// has none, and a save, which removes that ID3v2 tag, carries them into the APEv2 tag:
// mutagen and ffprobe then read them there.
TEST_F(OtherTaggers, LeadingID3v2ValuesGoIntoTheAPEv2Tag) {
  TempDir dir;
  struct Case {
    const char* kind;
    bool ape;  // an APEv2 tag with a title and an artist besides the ID3v2 tag
  };
  for (const Case c : {Case{"ape", false}, Case{"ape", true}, Case{"mpc", false}, Case{"mpc", true}}) {
    SCOPED_TRACE(std::string(c.kind) + (c.ape ? " with APEv2" : " alone"));
    const std::string file = CopyOf(c.kind, dir, std::string("front_") + (c.ape ? "ape" : "id3"));
    Must(TaggerScript() + " front " + (c.ape ? "ape " : "none ") + Quote(file));
    const std::u16string artist = c.ape ? u"APE Artist" : u"ID3 Artist";
    TAudioFile engine;
    LoadAs(engine, file, 2);
    EXPECT_TRUE(engine.HasTag());
    EXPECT_EQ(engine.Tag.Title, c.ape ? u"Orig Title" : u"ID3 Title");
    EXPECT_EQ(engine.Tag.Artist, artist);
    EXPECT_EQ(engine.Tag.Album, u"ID3 Album");
    EXPECT_EQ(engine.Tag.Comment, u"ID3 Comment");
    EXPECT_TRUE(engine.Tag.ExistsArt);
    EXPECT_EQ(engine.Tag.TagVersion, c.ape ? "2.0" : "ID3v2.3");

    engine.Tag.Title = u"New Title";
    SaveOnlyField(engine, tfTitle);
    EXPECT_EQ(TaggerId3Dump(file).count("none"), 1u);  // the ID3v2 tag is gone
    const auto theirs = Dump(c.kind, file);
    EXPECT_EQ(theirs.count("title") ? theirs.at("title") : "", "New Title");
    EXPECT_EQ(theirs.count("artist") ? theirs.at("artist") : "", WideToUTF8(artist));
    EXPECT_EQ(theirs.count("album") ? theirs.at("album") : "", "ID3 Album");
    EXPECT_EQ(theirs.count("comment") ? theirs.at("comment") : "", "ID3 Comment");
    EXPECT_EQ(theirs.count("picture") ? theirs.at("picture") : "", Unhex(Must(TaggerScript() + " picture x")));
    std::map<std::string, std::string> probed;
    for (const auto& [key, value] :
         KeyValues(Must("ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quote(file))))
      probed[LowerKey(key)] = value;
    EXPECT_EQ(probed["tag:album"], "ID3 Album");
    EXPECT_EQ(probed["tag:artist"], WideToUTF8(artist));
    EXPECT_EQ(probed["tag:title"], "New Title");
    TAudioFile back;
    LoadAs(back, file, 2);
    EXPECT_EQ(back.Tag.Album, u"ID3 Album");
    EXPECT_EQ(back.Tag.Artist, artist);
  }
}

// Delete Tag(s) of an APE or Musepack file leaves no tag for other programs to show: the
// ID3v2 tag in front and the ID3v1 tag behind go with the APEv2 tag, and the stream stays.
TEST_F(OtherTaggers, APEv2DeleteLeavesNoID3Tag) {
  TempDir dir;
  for (const char* kind : {"ape", "mpc"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, "deleted");
    Must(TaggerScript() + " leading " + Quote(file));
    const auto before = TaggerId3Dump(file);
    ASSERT_EQ(before.at("TIT2"), "Orig Title");
    ASSERT_EQ(before.at("v1title"), "Orig Title");
    ASSERT_FALSE(TaggerLines(Must(TaggerScript() + " apedump " + Quote(file))).empty());
    TAudioFile engine;
    LoadAs(engine, file, 2);
    const auto time = engine.Stream.Time;
    const auto rate = engine.Stream.SampleRate;

    engine.Files.Add(W(file));
    engine.DeleteTags();
    EXPECT_TRUE(engine.Failures.empty());
    const auto after = TaggerId3Dump(file);
    EXPECT_EQ(after.count("none"), 1u);
    EXPECT_EQ(after.count("TIT2"), 0u);
    EXPECT_EQ(after.count("v1title"), 0u);
    EXPECT_TRUE(TaggerLines(Must(TaggerScript() + " apedump " + Quote(file))).empty());
    TAudioFile back;
    LoadAs(back, file, 2);
    EXPECT_EQ(back.Tag.Title, u"");
    EXPECT_EQ(back.Tag.Artist, u"");
    EXPECT_EQ(back.Stream.Time, time);
    EXPECT_EQ(back.Stream.SampleRate, rate);
    // Once more on the file without tags: nothing to remove is no failure.
    engine.DeleteTags();
    EXPECT_TRUE(engine.Failures.empty());
  }
}

// Vorbis comment names in lower or mixed case keep their spelling through a save, the
// changed one's included.
TEST_F(OtherTaggers, VorbisNamesKeepTheirSpelling) {
  TempDir dir;
  for (const char* kind : {"ogg", "flac"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, "names");
    Must(TaggerScript() + " vorbis " + Quote(file));
    TAudioFile engine;
    LoadAs(engine, file, 2);
    EXPECT_EQ(engine.Tag.Title, u"Orig Title");
    EXPECT_EQ(engine.Tag.Artist, u"y");
    engine.Tag.Title = u"New Title";
    SaveOnlyField(engine, tfTitle);
    auto comments = TaggerLines(Must(TaggerScript() + " vorbisdump " + Quote(file)));
    std::sort(comments.begin(), comments.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Title", "New Title"}, {"artist", "y"}, {"encoder", "x"}};
    EXPECT_EQ(comments, expected);
  }
}
