// The tables of list columns and quick editor boxes: a row's tag texts through the one
// field-to-member accessor, a tag's texts through the tag field table, the track list's
// script agreeing with both tables, and every quick editor box end to end: typed, saved
// (read back by mutagen), shown in its column from the track list, and sorted by.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/ListColumns.h"
#include "app/QuickBoxes.h"
#include "tags/TagFields.h"
#include "tests/app/MainWindowCommandsTest.h"

namespace commands_test {

namespace {

// A text of every kind a field holds: non-Latin letters, an ASCII sign, a digit.
std::string Sample(TTagField Field) { return std::string(TagFieldInfo(Field).Name) + " ü 光 #1"; }

}  // namespace

TEST(ListColumnTables, EveryFieldOfARowReadsBackWhatWasSetAndKeepsToItsOwnMember) {
  TMyNodeData d;
  // All fields set first: two fields sharing a member would read back the other's text.
  for (const TTagFieldInfo& f : TagFields())
    if (f.Field != tfBPM) SetNodeTagText(d, f.Field, Sample(f.Field));
  SetNodeTagText(d, tfBPM, "128");
  for (const TTagFieldInfo& f : TagFields()) {
    SCOPED_TRACE(f.Name);
    std::string want = f.Field == tfBPM ? "128" : Sample(f.Field);
    // A row keeps no picture; its track text is cut to the tag's 12 bytes.
    if (f.Field == tfImage) want = "";
    if (f.Field == tfTrack) want = "Track ü 光";
    EXPECT_EQ(NodeTagText(d, f.Field), want);
    EXPECT_EQ(NodeTagTextW(d, f.Field), UTF8ToWide(want));
  }
  // The members the list and its hints read by name.
  EXPECT_EQ(WideToUTF8(d.Title), Sample(tfTitle));
  EXPECT_EQ(d.Year, Sample(tfYear));
  EXPECT_EQ(WideToUTF8(d.Rights.Get()), Sample(tfCopyright));
  EXPECT_EQ(WideToUTF8(d.ContentGroup.Get()), Sample(tfCatDescr));
  EXPECT_EQ(WideToUTF8(d.Remixer.Get()), Sample(tfRemixed));
  EXPECT_EQ(d.BPM, 128);
  EXPECT_TRUE(d.ImageFile.empty());
  // The track text is never cut inside a character: 11 bytes of "1" and a 2-byte letter.
  SetNodeTagText(d, tfTrack, "11111111111ü");
  EXPECT_EQ(d.Track, "11111111111");
}

TEST(ListColumnTables, EveryFieldOfATagReadsBackWhatWasSet) {
  TTagFull tag;
  for (const TTagFieldInfo& f : TagFields())
    if (f.Field != tfBPM) SetFieldText(tag, TagFieldInfo(f.Field), Sample(f.Field));
  SetFieldText(tag, TagFieldInfo(tfBPM), " 97 ");
  for (const TTagFieldInfo& f : TagFields()) {
    SCOPED_TRACE(f.Name);
    const std::string want = f.Field == tfBPM ? "97" : f.Field == tfTrack ? "Track ü 光" : Sample(f.Field);
    EXPECT_EQ(FieldTextUTF8(tag, TagFieldInfo(f.Field)), want);
  }
  EXPECT_EQ(WideToUTF8(tag.Composer), Sample(tfComposer));
  EXPECT_EQ(tag.Genre, Sample(tfGenre));
  EXPECT_EQ(tag.BPM, 97);
}

// The track list's script declares the field of every tag column, and a quick editor box's
// length is the one the script gives its field; a box's field has a list column, whose row
// keeps what the box shows. The names of the boxes are distinct.
TEST(ListColumnTables, TheTrackListScriptAndTheQuickEditorAgreeWithTheColumns) {
  std::ifstream in(testsupport::DataDir().parent_path().parent_path() / "app" / "data" / "track_cfg.sql");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> types;
  const std::regex line(R"(^\s*(a\w+)\s+([A-Z]+(\(\d+\))?),?\s*$)");
  for (std::string s; std::getline(in, s);)
    if (std::smatch m; std::regex_match(s, m, line)) types[m[1]] = m[2];
  ASSERT_FALSE(types.empty());
  for (const TListColumnDefault& c : kListColumns) {
    if (c.Field == kNoTagField) continue;
    const std::string name = std::string("a") + TagFieldInfo(c.Field).Name;
    ASSERT_TRUE(types.count(name)) << c.Caption << ": " << name;
    EXPECT_TRUE(types[name].rfind("STRING", 0) == 0 || types[name] == "MEMO") << name << " " << types[name];
  }
  std::set<std::string> names;
  for (const TQuickBox& q : kQuickBoxes) {
    SCOPED_TRACE(q.Name);
    EXPECT_LT(ListColumnOf(q.Field), lcCount);
    const std::string type = types[std::string("a") + TagFieldInfo(q.Field).Name];
    EXPECT_EQ(type == "MEMO" ? "0" : type.substr(type.find('(') + 1, type.find(')') - type.find('(') - 1),
              std::to_string(q.ColumnWidth));
    EXPECT_TRUE(names.insert(q.Name).second && names.insert(q.CheckName).second);
  }
}

// Each box in turn: three files get three values through the quick editor, one file
// selected at a time. mutagen reads them from the files; the field's column shows them,
// in the rows the save refreshed and in the list built again from the track list; the
// column sorts the three rows by them.
TEST_F(CommandsTest, EachQuickEditorBoxSavesItsFieldWhichItsColumnShowsAndSorts) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  const std::vector<std::string> files = {"01 Кино.mp3", "02 Аквариум.mp3", "06 LOUD.MP3"};
  for (int i = 0; i < kQuickBoxCount; ++i) {
    const TQuickBox& q = kQuickBoxes[i];
    SCOPED_TRACE(q.Name);
    const int column = ListColumnOf(q.Field);
    ASSERT_LT(column, lcCount);
    // Three values and the files in the order the column sorts them: numbers for the
    // track, names of the genre list for the genre, letters elsewhere.
    std::vector<std::string> values = {"Mittel ü", "Anfang 光", "Zuletzt"};
    std::vector<int> order = {1, 0, 2};
    if (q.Field == tfTrack) {
      values = {"3", "10/12", "2"};
      order = {2, 0, 1};
    } else if (q.Field == tfYear) {
      values = {"2001", "1999", "2010"};
    } else if (q.Field == tfGenre) {
      values = {"Jazz", "Blues", "Rock"};
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
      Select(f, {files[k]});
      windriver::Pump();
      f.mte_Box[i]->SetText(values[k]);
      f.QuickSaveClick();
      windriver::Pump();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    boxes.clear();
    // The table's ID3v2 frame; mutagen reads version 2.3's year as 2.4's.
    std::string frame = TagFieldInfo(q.Field).ID3v2;
    frame = frame.substr(frame.rfind('/') + 1);
    for (std::size_t k = 0; k < files.size(); ++k) {
      std::string out;
      EXPECT_EQ(
          testsupport::Run(
              kPython + " " + Script("id3_text.py") + " " + Q(music + "/" + files[k]) + " " + frame + " 2>&1", &out),
          0)
          << out;
      EXPECT_EQ(Trim(out), values[k]) << files[k];
      EXPECT_EQ(WideToUTF8(f.ListText(RowNamed(f, files[k]), column)), values[k]) << files[k] << " refreshed";
    }
    f.BuildList();
    for (std::size_t k = 0; k < files.size(); ++k)
      EXPECT_EQ(WideToUTF8(f.ListText(RowNamed(f, files[k]), column)), values[k]) << files[k] << " listed";
    for (bool descending : {false, true}) {
      f.SortList(column, descending);
      std::vector<std::string> seen;
      for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
        if (std::find(files.begin(), files.end(), f.NodeData(n)->FileName) != files.end())
          seen.push_back(f.NodeData(n)->FileName);
      std::vector<std::string> want;
      for (int k : order) want.push_back(files[static_cast<std::size_t>(k)]);
      if (descending) std::reverse(want.begin(), want.end());
      EXPECT_EQ(seen, want) << (descending ? "descending" : "ascending");
    }
  }
}

}  // namespace commands_test
