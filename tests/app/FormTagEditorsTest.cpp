// The ID3v1/ID3v2 editor and the advanced tag editor opened from the main window on a
// fixture folder made by ffmpeg, eyeD3, mutagen and PIL (editor_fixture.py). What the
// files hold afterwards is read back by that script (mutagen for ID3v2 and Ogg, the last
// 128 bytes for ID3v1); files that must stay as they were are compared by their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "app/form_adv_tag_editor.h"
#include "app/form_id3v1_id3v2.h"
#include "app/form_options.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/TbrItem.h"

namespace tageditors_test {

using namespace maintest;
using scanfix::kPython;
using scanfix::Q;
using scanfix::Script;

// The folder is made by the script once in the process and kept in function-local statics, so the
// slow encoding runs a single time however many tests ask for it. The directory is declared before
// the path because the initialiser of the path reads it. The check is an EXPECT since the lambda
// returns a value, which ASSERT does not allow; after a failure the path still comes back and the
// caller goes on.
const fs::path& EditorFixture() {
  static testsupport::TempDir dir;
  static const fs::path music = [] {
    const fs::path m = dir.path() / "music";
    std::string out;
    EXPECT_EQ(testsupport::Run(kPython + " " + Script("editor_fixture.py") + " make " + Q(m.string()) + " 2>&1", &out),
              0)
        << out;
    return m;
  }();
  return music;
}

std::string Bytes(const fs::path& File) { return testsupport::ReadAll(File); }

// The title mutagen reads from the file's own tag, whatever its kind.
std::string Title(const fs::path& File) {
  // The exit status is not looked at and stderr is merged in, so when python fails its error text
  // is what comes back as the title.
  std::string out;
  testsupport::Run(kPython + " -c 'import mutagen,sys; t=mutagen.File(sys.argv[1]).tags; print(t[\"Title\"][0])' " +
                       Q(File.string()) + " 2>&1",
                   &out);
  return out;
}

// Each test works on its own copy of the fixture folder, so what one test writes is not seen by
// the next. Message boxes are answered without a user and their texts collected, which lets a test
// prove both that a warning came and that no question was asked.
struct TagEditorsTest : MainWindowTest {
  testsupport::TempDir place;
  fs::path music;
  // Texts of the message boxes in the order they appeared, as UTF-8. It grows through the whole
  // test, so a test that looks at one step clears it first.
  std::vector<std::string> boxes;
  MessageBoxAnswerer previousBoxes;
  TDialogAnswerer previousDialogs;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "eyeD3"}) REQUIRE_TOOL(tool);
    // GTEST_SKIP returns from SetUp, so nothing below it runs and the test body is not entered.
    if (!testsupport::HavePythonModules("mutagen, PIL")) GTEST_SKIP() << "missing mutagen or PIL";
    music = place.path() / "music";
    // The target folder does not exist yet, so the recursive copy creates it and puts the
    // fixture's contents directly in it, not in a subfolder.
    fs::copy(EditorFixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
    previousBoxes = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT Type) {
      boxes.push_back(WideToUTF8(Text));
      // MB_YESNO is a bit value of 4: a question with an icon, 0x24, gives 0x24 & 4 = 4 and is
      // answered Yes, while a plain MB_OK message, 0, is answered OK.
      return (Type & MB_YESNO) ? IDYES : IDOK;
    });
  }
  // The box answerer captures this fixture, so it has to be replaced before the fixture is
  // destroyed; otherwise a later message box would call into a dead object.
  void TearDown() override {
    SetMessageBoxAnswerer(previousBoxes);
    SetDialogAnswerer({});
  }

  // Brings the main window up on this test's copy of the music folder. The mask and the path are
  // set before the refresh, because the refresh is what fills the list that EditorRow searches.
  void StartOn(TMainRun& Run) {
    Run.Start();
    Run->Tree_Shell->SetChangeNotifierActive(false);
    Run->Options->Mask_Structure = "<Folders>";
    Run->edPath->SetText(music.string());
    Run->actRefreshTracklist->Execute();
  }
  // The file's tags as "key → value" (editor_fixture.py id3 / ogg).
  std::map<std::string, std::string> Tags(const std::string& Name, const char* Kind = "id3") {
    // A failing script is reported together with its output, yet the parse below still runs, so
    // the test goes on with whatever lines were printed.
    std::string out;
    EXPECT_EQ(testsupport::Run(
                  kPython + " " + Script("editor_fixture.py") + " " + Kind + " " + Q((music / Name).string()) + " 2>&1",
                  &out),
              0)
        << out;
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // The split is at the first tab: "v2.TIT2", a tab and "New2 T" become that key and value,
      // and a further tab would stay in the value. Lines without a tab are passed over.
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
  }
  static std::string At(const std::map<std::string, std::string>& M, const std::string& Key) {
    auto it = M.find(Key);
    return it == M.end() ? "<none>" : it->second;
  }
};

// Walks the list from its first node and compares the stored name. The kind is tested too, so a
// row of another kind that carries the same name is not returned. Gives null when no file row
// matches.
PGroveNode EditorRow(TFormMain& F, const std::string& Name) {
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->FileName == Name && F.NodeData(n)->NodeKind == NODE_FILE) return n;
  return nullptr;
}

// Replaces the selection by the named rows. A name that is not in the list fails the assertion,
// which leaves this function but not the test: rows handled before it stay selected and the caller
// continues.
void SelectRows(TFormMain& F, const std::vector<std::string>& Names) {
  F.LIST_Main->ClearSelection();
  bool first = true;
  for (const std::string& name : Names) {
    PGroveNode n = EditorRow(F, name);
    ASSERT_TRUE(n) << name;
    F.LIST_Main->SetSelected(n, true);
    // The focus goes to the first name given, not to the topmost row. With "06 plain.mp3" before
    // "01 both.mp3" the focused row is 06.
    if (first) F.LIST_Main->SetFocusedNode(n);
    first = false;
  }
}

// The result is in the control's own client coordinates, so it fits a click sent to that same
// control's handle and not one sent to its form.
POINT Mid(TControl* C) { return POINT{C->Width() / 2, C->Height() / 2}; }

// Runs the action with one answerer for every window it opens.
void RunWith(TAction* Action, const std::function<int(TCustomForm&)>& Answer) {
  // The answerer takes the place of the modal loop: it gets the shown form, acts on it and returns
  // the modal result. It is also called again for windows opened from inside the first, such as
  // the field chooser or a file dialog, so tests that meet those look at the class name first.
  // Pumping beforehand lets the form finish its pending messages.
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& F) -> int {
    windriver::Pump();
    return Answer(F);
  });
  Action->Execute();
  windriver::Pump();
  // The installed lambda holds a reference to Answer, which lives only as long as this call, so
  // the earlier answerer must be back before returning.
  SetDialogAnswerer(previous);
}

// ---- ID3v1 and ID3v2 editor

TEST_F(TagEditorsTest, Id3EditorShowsBothTagsAndWritesEveryFieldOfEach) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3"});
  const auto before = Tags("01 both.mp3");
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    // The cast is to a reference, so an unexpected window throws std::bad_cast and fails the test
    // instead of being read as this editor.
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_EQ(e.Caption(), "Norlith Tagvane 2");
    EXPECT_EQ(e.LBNAME->Caption(), "ID3v1 and ID3v2 Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "01 both.mp3");
    EXPECT_FALSE(e.MultiFile);
    EXPECT_TRUE(e.btCopy1->Visible());
    EXPECT_TRUE(e.btN->Enabled());
    EXPECT_FALSE(e.Checks[0][0]->Visible());
    EXPECT_TRUE(e.cbV1->GetChecked());
    EXPECT_TRUE(e.cbV2->GetChecked());
    // The first index of Boxes is the column, 0 for ID3v1 and 1 for ID3v2. The second follows the
    // order used in these lists: track, title, album, artist, year, genre, comment. The two tags
    // hold different texts in each place, so a column filled from the wrong tag shows up.
    const std::vector<std::u16string> v1 = {u"3", u"V1 Title", u"V1 Album", u"V1 Artist", u"1999", u"Rock", u"v1 note"};
    const std::vector<std::u16string> v2 = {u"04",   u"V2 Title", u"V2 Album", u"V2 Artist",
                                            u"2004", u"Jazz",     u"v2 note"};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(e.Boxes[0][i]->Text(), v1[i]) << i;
      EXPECT_EQ(e.Boxes[1][i]->Text(), v2[i]) << i;
    }
    // The ID3v1 genre is selected among the 148 names, sorted.
    TUniComboBox* genre = e.Boxes[0][5];
    EXPECT_EQ(genre->Items()->Count(), 148);
    EXPECT_GE(genre->ItemIndex(), 0);
    // Neighbours are compared by the case-insensitive AnsiCompareText, and equal names are
    // allowed. The list is therefore in alphabetical order and a position in it is not the genre's
    // number in the file.
    for (int i = 1; i < 148; ++i)
      EXPECT_LE(AnsiCompareText(WideToUTF8(genre->Items()->Get(i - 1)), WideToUTF8(genre->Items()->Get(i))), 0);
    // The scratch folder's name changes from run to run; the picture shows a fixed one.
    e.lbPath->SetCaption("/music/");
    // The changed caption has to be painted before the window is captured, or the picture would
    // still hold the old path.
    windriver::Pump();
    HBITMAP shot = windriver::Capture(e.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "app_id3v1_id3v2", 64, 600));
    // The captured bitmap is a GDI object that the test owns, so it is deleted here after the
    // comparison.
    DeleteObject(shot);

    const std::vector<std::u16string> n1 = {u"7", u"New1 T", u"New1 Al", u"New1 Ar", u"1987", u"", u"n1 c"};
    const std::vector<std::u16string> n2 = {u"8/9", u"New2 T", u"New2 Al", u"New2 Ar", u"2010", u"Trip-Hop", u"n2 c"};
    for (int i = 0; i < 7; ++i) {
      // Box 5 of the ID3v1 column is the genre, which is chosen by its list position further down;
      // its entry in n1 is empty for that reason.
      if (i != 5) e.Boxes[0][i]->SetText(n1[i]);
      e.Boxes[1][i]->SetText(n2[i]);
    }
    // IndexOf gives the place of "Blues" in the sorted list, while the file must hold Blues as
    // genre byte 0. The later check for "0" thus proves that the editor turns the place back into
    // the right byte.
    genre->SetItemIndex(genre->Items()->IndexOf(u"Blues"));
    // A real click is sent, so the button's own handler saves and sets the modal result. The
    // messages must be pumped before that result is read and returned.
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("01 both.mp3");
  const std::map<std::string, std::string> want = {
      {"v1.track", "7"},     {"v1.title", "New1 T"}, {"v1.album", "New1 Al"}, {"v1.artist", "New1 Ar"},
      {"v1.year", "1987"},   {"v1.genre", "0"},      {"v1.comment", "n1 c"},  {"v2.TRCK", "8/9"},
      {"v2.TIT2", "New2 T"}, {"v2.TALB", "New2 Al"}, {"v2.TPE1", "New2 Ar"},  {"v2.TCON", "Trip-Hop"},
      {"v2.COMM", "n2 c"}};
  for (const auto& [key, value] : want) EXPECT_EQ(At(after, key), value) << key;
  // The year frame is TYER in ID3v2.3 and TDRC in ID3v2.4, so either one counts.
  EXPECT_TRUE(At(after, "v2.TYER") == "2010" || At(after, "v2.TDRC") == "2010");
  // eyeD3 lists each version as written.
  for (const auto& [version, lines] : std::map<std::string, std::vector<std::string>>{
           {"-1", {"title: New1 T", "artist: New1 Ar", "genre: Blues"}},
           {"-2", {"title: New2 T", "album: New2 Al", "genre: Trip-Hop"}}}) {
    // A second reader, separate from mutagen, confirms the result. The lines are searched for as
    // substrings, so the order of eyeD3's output does not matter.
    std::string out;
    testsupport::Run("eyeD3 --no-color " + version + " " + Q((music / "01 both.mp3").string()) + " 2>/dev/null", &out);
    for (const std::string& line : lines) EXPECT_NE(out.find(line), std::string::npos) << version << " " << line;
  }
}

// A file with an ID3v1 tag alone must open with the ID3v2 column off but available. Ticking the
// box enables the column, and saving then creates the tag while the ID3v1 fields keep their
// values.
TEST_F(TagEditorsTest, Id3EditorWithoutId3v2OpensItOffAndTickingItCreatesTheTag) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"02 v1only.mp3"});
  ASSERT_EQ(At(Tags("02 v1only.mp3"), "v2"), "");
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_TRUE(e.cbV1->GetChecked());
    EXPECT_FALSE(e.cbV2->GetChecked());
    EXPECT_TRUE(e.cbV2->Enabled());
    for (TUniComboBox* b : e.Boxes[1]) EXPECT_FALSE(b->Enabled());
    // The click lands near the left edge at half the height, on the tick itself. It goes through
    // the mouse handling, so the code that enables the column runs as it would for a user.
    windriver::Click(e.cbV2->Handle(), POINT{8, e.cbV2->Height() / 2});
    windriver::Pump();
    for (TUniComboBox* b : e.Boxes[1]) EXPECT_TRUE(b->Enabled());
    e.Boxes[1][1]->SetText(u"Made Here");
    // Escape is sent to the box being typed in, not to the form, so this also shows that the form
    // sees the key while a field has the focus.
    windriver::PressKey(e.Boxes[1][1]->Handle(), VK_ESCAPE);
    windriver::Pump();
    // No modal loop is running here, so a result of mrCancel does not yet end the dialog. The same
    // form can go on being used once the result is set back to mrNone.
    EXPECT_EQ(e.ModalResult(), mrCancel);
    // Escape closes without writing; the save of OK comes next.
    e.SetModalResult(mrNone);
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("02 v1only.mp3");
  EXPECT_EQ(At(after, "v2.TIT2"), "Made Here");
  EXPECT_EQ(At(after, "v1.title"), "V1 Title");
  // Byte 17 is Rock in the ID3v1 genre list. It must come through the save unchanged although the
  // box shows a sorted list.
  EXPECT_EQ(At(after, "v1.genre"), "17");
}

TEST_F(TagEditorsTest, Id3EditorLeavesAnOddId3v1GenreUnselectedAndOpensAnOggFile) {
  TMainRun run;
  StartOn(run);
  for (const char* name : {"04 odd.mp3", "07 song.ogg"}) {
    SelectRows(*run, {name});
    RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
      auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
      // For the Ogg file there is nothing more to compare: that pass shows that the editor opens
      // on a file without ID3 tags and can be cancelled. The field checks apply to the mp3.
      if (std::string(name) == "04 odd.mp3") {
        EXPECT_EQ(e.Boxes[0][5]->ItemIndex(), -1);
        EXPECT_EQ(e.Boxes[0][1]->Text(), u"V1 Title");
        EXPECT_TRUE(e.cbV2->Enabled());
      }
      return mrCancel;
    });
  }
}

// WMA, Monkey's Audio and Musepack files have no ID3v2: its box is off and cannot be
// ticked, its column disabled, and a save adds no ID3v2 tag.
TEST_F(TagEditorsTest, Id3EditorHasId3v2OffForWmaApeAndMpcFiles) {
  // These files live in their own folder beside the music copy, which is why StartOn is not used
  // and its steps are repeated below with another path.
  const fs::path kinds = place.path() / "kinds";
  std::string out;
  ASSERT_EQ(
      testsupport::Run(kPython + " " + Script("editor_fixture.py") + " kinds " + Q(kinds.string()) + " 2>&1", &out), 0)
      << out;
  TMainRun run;
  run.Start();
  run->Tree_Shell->SetChangeNotifierActive(false);
  run->Options->Mask_Structure = "<Folders>";
  const struct {
    const char* name;
    // The number handed to SelectFileType for this kind of file. The type is switched before the
    // refresh, so that the refreshed list is the one for that type.
    int fileType;
  } files[] = {{"08 media.wma", 2}, {"09 monkey.ape", 4}, {"10 pack.mpc", 5}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    run->SelectFileType(file.fileType);
    run->edPath->SetText(kinds.string());
    run->actRefreshTracklist->Execute();
    SelectRows(*run, {file.name});
    const std::string titleBefore = Title(kinds / file.name);
    // Checks inside the answerer prove nothing if the window does not open, so openings are
    // counted and compared with 1 afterwards.
    int shown = 0;
    RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
      auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
      ++shown;
      EXPECT_EQ(e.lbFilename->Caption(), file.name);
      EXPECT_FALSE(e.cbV2->Enabled());
      EXPECT_FALSE(e.cbV2->GetChecked());
      // The box is disabled, and a click at the spot that ticks it in the other tests must leave
      // it as it was.
      windriver::Click(e.cbV2->Handle(), POINT{8, e.cbV2->Height() / 2});
      windriver::Pump();
      EXPECT_FALSE(e.cbV2->GetChecked());
      for (TUniComboBox* b : e.Boxes[1]) EXPECT_FALSE(b->Enabled());
      windriver::Click(e.btS->Handle(), Mid(e.btS));
      windriver::Pump();
      return e.ModalResult();
    });
    EXPECT_EQ(shown, 1);
    // An ID3v2 tag at the start of a file begins with the letters "ID3", so the first three bytes
    // tell whether the save put one there.
    EXPECT_NE(Bytes(kinds / file.name).substr(0, 3), "ID3");
    EXPECT_EQ(Title(kinds / file.name), titleBefore);
    // Two failed or empty reads could be equal as well; this makes sure that the compared text
    // came out with the word expected in it.
    EXPECT_NE(titleBefore.find("Title"), std::string::npos) << titleBefore;
  }
}

// An ID3v1 genre byte outside the 148 names shows as no genre; a save that does not
// touch the genre keeps the byte, both tags' other fields written as typed.
TEST_F(TagEditorsTest, Id3EditorSaveKeepsAnOddId3v1GenreByteLeftAlone) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"04 odd.mp3"});
  // The genre bytes of the list run from 0 to 147, so 200 has no name. The assertion stops the
  // test if the fixture no longer has such a byte, as the rest would then show nothing.
  ASSERT_EQ(At(Tags("04 odd.mp3"), "v1.genre"), "200");
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    // An index of -1 means no selection. The save has to treat it as "leave the byte alone", not
    // as a genre to write.
    EXPECT_EQ(e.Boxes[0][5]->ItemIndex(), -1);
    e.Boxes[0][1]->SetText(u"Kept Genre");
    e.Boxes[1][1]->SetText(u"V2 Changed");
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("04 odd.mp3");
  EXPECT_EQ(At(after, "v1.title"), "Kept Genre");
  EXPECT_EQ(At(after, "v1.genre"), "200");
  EXPECT_EQ(At(after, "v1.artist"), "V1 Artist");
  EXPECT_EQ(At(after, "v2.TIT2"), "V2 Changed");
  EXPECT_EQ(At(after, "v2.TCON"), "Jazz");
}

// The tag-field chooser's boxes by caption.
void ChooseOnly(TCustomForm& Chooser, const std::vector<std::u16string>& Captions) {
  // Sets each check box found among the form's components: on when its caption is in the list, off
  // otherwise. Choices left from before are wiped, an empty list turns them off altogether, and a
  // caption that matches no box is passed over in silence.
  for (int i = 0; i < Chooser.ComponentCount(); ++i)
    if (auto* box = dynamic_cast<THueCheckBox*>(Chooser.Components(i))) {
      bool on = false;
      for (const auto& c : Captions) on = on || box->Caption() == c;
      box->SetChecked(on);
    }
}

// The copy button opens the field chooser and writes to the file straight away. The test cancels
// the chooser once, where the file's bytes must stay the same, and then picks two fields, where
// just those two may change in the ID3v1 tag.
TEST_F(TagEditorsTest, CopyFromId3v2WritesOnlyTheChosenFieldsAndNothingWhenCancelled) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3"});
  const std::string bytes = Bytes(music / "01 both.mp3");
  // A save of every field before, so that the engine's field selection is "all" (what a
  // cancelled chooser used to write).
  run->AudioFile->SelectAllFields(run->AudioFile->Fields);
  // An UPPER CASE filter on: a copy copies, it recases neither the copied texts nor the others.
  run->AudioFile->CaseMode = 2;
  int choosers = 0;
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    // The chooser opens while the editor's click is being pumped, so this same lambda is entered a
    // second time from within itself. The class name is tested before the cast to the editor,
    // which would throw for the chooser.
    if (Form.ClassName() == "TFormTagFields") {
      ++choosers;
      if (choosers == 1) return static_cast<int>(mrCancel);
      ChooseOnly(Form, {u"Title", u"Artist"});
      return static_cast<int>(mrOk);
    }
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    windriver::Click(e.btCopy1->Handle(), Mid(e.btCopy1));
    windriver::Pump();
    EXPECT_EQ(Bytes(music / "01 both.mp3"), bytes) << "a cancelled chooser wrote the file";
    windriver::Click(e.btCopy1->Handle(), Mid(e.btCopy1));
    windriver::Pump();
    // The editor shows the result at once.
    EXPECT_EQ(e.Boxes[0][1]->Text(), u"V2 Title");
    EXPECT_EQ(e.Boxes[0][2]->Text(), u"V1 Album");
    // Cancelling the editor does not take the copy back: the file was written when the chooser was
    // accepted, as the tags read below show.
    return static_cast<int>(mrCancel);
  });
  EXPECT_EQ(choosers, 2);
  // The mode has to be 2 again, or still, after the copy. The copied title stays "V2 Title" and
  // does not become "V2 TITLE", so the filter was not applied to it.
  EXPECT_EQ(run->AudioFile->CaseMode, 2);
  const auto after = Tags("01 both.mp3");
  EXPECT_EQ(At(after, "v1.title"), "V2 Title");
  EXPECT_EQ(At(after, "v1.artist"), "V2 Artist");
  EXPECT_EQ(At(after, "v1.album"), "V1 Album");
  EXPECT_EQ(At(after, "v1.year"), "1999");
  EXPECT_EQ(At(after, "v2.TIT2"), "V2 Title");
  EXPECT_EQ(At(after, "v2.TALB"), "V2 Album");
}

// With several files selected the editor gives each field a tick of its own, and a save may touch
// the ticked ones alone. The initial ticks come from the quick editor of the main window.
TEST_F(TagEditorsTest, Id3EditorInMultiFileModeWritesOnlyTheTickedFields) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3", "03 v2only.mp3", "06 plain.mp3"});
  const auto before = Tags("03 v2only.mp3");
  // The quick editor's boxes with two of them off: the editor starts from them.
  for (TCheckBox* c : run->cbmte_Box)
    c->SetChecked(c->Tag() != run->mte_Track->Tag() && c->Tag() != run->mte_Year->Tag());
  TTagFieldMask quick;
  run->GetQuickEditorFieldMask(quick);
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_TRUE(e.MultiFile);
    int off = 0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 7; ++i) {
        // kFlags gives the tag field that belongs to a box position, so both columns are compared
        // with the same entries of the quick editor's mask.
        EXPECT_EQ(e.Checks[c][i]->GetChecked(), quick[TFormID3v1ID3v2::kFlags[i]]) << c << i;
        off += e.Checks[c][i]->GetChecked() ? 0 : 1;
      }
    // Track and year are off, and each appears in both columns: 2 fields × 2 columns = 4 boxes.
    EXPECT_EQ(off, 4);
    EXPECT_EQ(e.LBNAME->Caption(), "ID3v1 and ID3v2 Multi file Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "[Multi file Mode]");
    EXPECT_FALSE(e.btCopy1->Visible());
    EXPECT_FALSE(e.btCopy2->Visible());
    for (TButton* b : {e.btP, e.btN, e.btSP, e.btSN}) EXPECT_FALSE(b->Enabled());
    EXPECT_TRUE(e.Checks[1][1]->Visible());
    // Only the ID3v2 title: the v1 column off, every other box unticked.
    if (e.cbV1->GetChecked()) windriver::Click(e.cbV1->Handle(), POINT{8, 8});
    // Position 1 is the title. Setting the ticks also enables or disables the text boxes beside
    // them, which is checked after the pump.
    for (int i = 0; i < 7; ++i) e.Checks[1][i]->SetChecked(i == 1);
    windriver::Pump();
    EXPECT_TRUE(e.Boxes[1][1]->Enabled());
    EXPECT_FALSE(e.Boxes[1][2]->Enabled());
    e.Boxes[1][1]->SetText(u"Shared Title");
    // Text is placed in a disabled box on purpose. The album must still read "V2 Album" in the
    // three files, so it is the tick that decides and not the content of the box.
    e.Boxes[1][2]->SetText(u"Not written");
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  for (const char* name : {"01 both.mp3", "03 v2only.mp3", "06 plain.mp3"}) {
    const auto after = Tags(name);
    EXPECT_EQ(At(after, "v2.TIT2"), "Shared Title") << name;
    EXPECT_EQ(At(after, "v2.TALB"), "V2 Album") << name;
  }
  EXPECT_EQ(At(Tags("01 both.mp3"), "v1.title"), "V1 Title");
  // The ID3v1 column was switched off, so a file that had no ID3v1 tag must not have gained one;
  // an empty value under "v1" stands for that.
  EXPECT_EQ(At(Tags("03 v2only.mp3"), "v1"), "");
}

// The step buttons go along the rows of the list, not along the selection: one file is selected,
// and Next still reaches the one after it. Plain Next and Previous only load, whereas btSN saves
// the current file first.
TEST_F(TagEditorsTest, Id3EditorStepsBetweenFilesAndSavesOnTheWay) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"04 odd.mp3"});
  // The question before saving is switched on, so an empty list of boxes at the end proves that
  // saving while stepping does not ask it.
  run->Options->DLG_SaveTags = true;
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_FALSE(e.IMG_ART->Visible());
    windriver::Click(e.btN->Handle(), Mid(e.btN));
    windriver::Pump();
    EXPECT_EQ(e.lbFilename->Caption(), "05 webp.mp3");
    // The picture's presence shows, whether or not it can be drawn.
    EXPECT_TRUE(e.IMG_ART->Visible());
    EXPECT_FALSE(e.IMG_LYR->Visible());
    // The ticks are taken anew from each file: this one has no ID3v1 tag, and going back to "04
    // odd.mp3" ticks the box again.
    EXPECT_FALSE(e.cbV1->GetChecked());
    windriver::Click(e.btP->Handle(), Mid(e.btP));
    windriver::Pump();
    EXPECT_EQ(e.lbFilename->Caption(), "04 odd.mp3");
    EXPECT_TRUE(e.cbV1->GetChecked());
    e.Boxes[1][1]->SetText(u"Saved On The Way");
    windriver::Click(e.btSN->Handle(), Mid(e.btSN));
    windriver::Pump();
    EXPECT_EQ(e.lbFilename->Caption(), "05 webp.mp3");
    // The typed title belongs to the file just left. Here the box must hold the next file's own
    // title, or a further save would carry the text over.
    EXPECT_EQ(e.Boxes[1][1]->Text(), u"V2 Title");
    EXPECT_TRUE(run->Options->DLG_SaveTags);
    // The flag that silences the question must be down again after the save, and the option itself
    // unchanged, or later saves would go on without asking.
    EXPECT_FALSE(run->SilentSave);
    return static_cast<int>(mrCancel);
  });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(At(Tags("04 odd.mp3"), "v2.TIT2"), "Saved On The Way");
  EXPECT_EQ(At(Tags("05 webp.mp3"), "v2.TIT2"), "V2 Title");
}

// ---- Advanced tag editor

TEST_F(TagEditorsTest, AdvancedEditorPagesHeadersAndAPictureShownFromTheFile) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  // The page index is read from the options on opening and stored there on closing. It starts at 2
  // and the test leaves the editor on page 1, so the two directions cannot be mistaken for one
  // another.
  run->Options->ATE_ActuveTab = 2;
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    EXPECT_EQ(e.Caption(), "Norlith Tagvane 2");
    EXPECT_EQ(e.LBNAME->Caption(), "Advanced Tag Editor");
    EXPECT_EQ(e.PAGES->ActivePageIndex(), 2);
    EXPECT_EQ(e.Box("Title")->Text(), u"V2 Title");
    EXPECT_EQ(e.edComment->Text(), u"v2 note");
    // The folder's path differs from run to run, so a fixed one is put in before the pages are
    // compared with the stored pictures.
    e.lbPath->SetCaption("/music/");
    const char* names[] = {"app_adv_tag_editor_common", "app_adv_tag_editor_comment", "app_adv_tag_editor_lyrics"};
    for (int i = 0; i < 3; ++i) {
      e.PAGES->SetActivePageIndex(i);
      windriver::Pump();
      HBITMAP shot = windriver::Capture(e.Handle());
      EXPECT_TRUE(goldens::Matches(shot, names[i], 64, 600)) << names[i];
      DeleteObject(shot);
    }
    e.PAGES->SetActivePageIndex(1);
    windriver::PressKey(e.Handle(), VK_ESCAPE);
    windriver::Pump();
    return e.ModalResult();
  });
  // The page is remembered when the editor closes, also by Escape.
  EXPECT_EQ(run->Options->ATE_ActuveTab, 1);
  // Multi-file mode: no file's path; the label keeps its "- - - - -".
  SelectRows(*run, {"06 plain.mp3", "01 both.mp3"});
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    EXPECT_EQ(e.LBNAME->Caption(), "Advanced Multi file Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "[Multi file Mode]");
    EXPECT_EQ(e.lbPath->Caption(), "- - - - -");
    return static_cast<int>(mrCancel);
  });
}

// The number is checked before anything is written, for each of the three save buttons. After a
// refusal the editor stays open with its texts, the focus is in the faulty box and the file's
// bytes are the same.
TEST_F(TagEditorsTest, AdvancedEditorRefusesABadOrBlankBpmBeforeWritingAnything) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  const std::string bytes = Bytes(music / "06 plain.mp3");
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    // This change is valid by itself. It must not reach the file while the BPM is refused, and it
    // must still be in the box for the save that succeeds at the end.
    e.Box("Title")->SetText(u"Kept In The Editor");
    e.Box("BPM")->SetText(u"12a");
    for (TButton* b : {e.btS, e.btSN, e.btSP}) {
      boxes.clear();
      windriver::Click(b->Handle(), Mid(b));
      windriver::Pump();
      EXPECT_EQ(boxes.size(), 1u);
      // Without a message there is no boxes[0] to read, so the loop ends after the failed
      // expectation.
      if (boxes.empty()) break;
      EXPECT_EQ(boxes[0], "'12a' is not a valid integer value");
      EXPECT_EQ(e.ModalResult(), mrNone);
      const HWND focus = GetFocus();
      // The keyboard focus may be on the combo box or on the edit window inside it, so both are
      // accepted.
      EXPECT_TRUE(focus == e.Box("BPM")->Handle() || IsChild(e.Box("BPM")->Handle(), focus));
      EXPECT_EQ(e.Box("Title")->Text(), u"Kept In The Editor");
    }
    EXPECT_EQ(Bytes(music / "06 plain.mp3"), bytes);
    // Blank is refused the same way, not taken as 0.
    e.Box("BPM")->SetText(u"  ");
    boxes.clear();
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    EXPECT_EQ(boxes, (std::vector<std::string>{"'  ' is not a valid integer value"}));
    EXPECT_EQ(e.ModalResult(), mrNone);
    EXPECT_EQ(Bytes(music / "06 plain.mp3"), bytes);
    // A blank before the digits is accepted, unlike a text of blanks alone, and the file gets "96"
    // without it.
    e.Box("BPM")->SetText(u" 96");
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("06 plain.mp3");
  EXPECT_EQ(At(after, "v2.TIT2"), "Kept In The Editor");
  EXPECT_EQ(At(after, "v2.TBPM"), "96");
}

// A picture that cannot be decoded must not block editing, nor be lost. The editor holds no image
// for it, so a save that wrote what is shown would drop it.
TEST_F(TagEditorsTest, AdvancedEditorKeepsAPictureItCannotShow) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"05 webp.mp3"});
  const auto before = Tags("05 webp.mp3");
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    // The message of the picture classes was shown; the editor opened all the same.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(!e.IMG->Picture()->Graphic() || e.IMG->Picture()->Graphic()->Empty());
    e.Box("Title")->SetText(u"Still Editable");
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("05 webp.mp3");
  EXPECT_EQ(At(after, "v2.TIT2"), "Still Editable");
  EXPECT_EQ(At(after, "v2.APIC.mime"), "image/webp");
  // Equal hashes show that the picture's bytes went through the save untouched.
  EXPECT_EQ(At(after, "v2.APIC.sha256"), At(before, "v2.APIC.sha256"));
}

TEST_F(TagEditorsTest, AdvancedEditorOpensSavesAndClearsPictures) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  const std::string png = (music / "cover.png").string();
  std::string pngSha;
  testsupport::Run("sha256sum " + Q(png) + " | cut -c1-64", &pngSha);
  // The hash is 64 hexadecimal digits; cutting there drops the line end of the command's output.
  pngSha = pngSha.substr(0, 64);
  // Tells the file dialog's answer what to type: empty while a picture is being opened, otherwise
  // the path to save to. It must be set before the button is clicked, since the dialog is answered
  // during the pump.
  std::string saveAs;
  auto answerFile = [&](TCustomForm& F, const std::string& Name) {
    auto& files = dynamic_cast<dialogs::TFileDialogForm&>(F);
    files.NameEdit->SetText(Name);
    windriver::Click(files.OkButton->Handle(), Mid(files.OkButton));
    windriver::Pump();
    return files.ModalResult();
  };
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    if (Form.ClassName() == "TFileDialogForm") return answerFile(Form, saveAs.empty() ? png : saveAs);
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    windriver::Click(e.HuePopupButton3->Handle(), Mid(e.HuePopupButton3));
    windriver::Pump();
    EXPECT_EQ(e.IMG->Picture()->Width(), 24);
    // The extension decides the format, and PIL later reads PNG, BMP and JPEG back from the three
    // files.
    for (const char* ext : {".png", ".bmp", ".jpg"}) {
      saveAs = (place.path() / (std::string("saved") + ext)).string();
      windriver::Click(e.HuePopupButton2->Handle(), Mid(e.HuePopupButton2));
      windriver::Pump();
    }
    saveAs.clear();
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  auto after = Tags("06 plain.mp3");
  EXPECT_EQ(At(after, "v2.APIC.mime"), "image/png");
  // The tag holds the very bytes of the chosen file: a picture encoded afresh would give another
  // hash even if it looked the same.
  EXPECT_EQ(At(after, "v2.APIC.sha256"), pngSha);
  // The saved pictures open in PIL at the picture's size; PNG and BMP pixel for pixel.
  std::string out;
  // For each saved file the script prints its real format, width, height and whether its RGB
  // pixels equal the source, giving a line such as "PNG 24 16 True".
  const std::string check =
      "from PIL import Image\n"
      "import sys\n"
      "src = Image.open(sys.argv[1]).convert('RGB')\n"
      "for p in sys.argv[2:]:\n"
      "    im = Image.open(p)\n"
      "    same = list(im.convert('RGB').getdata()) == list(src.getdata())\n"
      "    print(im.format, im.size[0], im.size[1], same)\n";
  testsupport::WriteAll(place.path() / "check.py", check);
  EXPECT_EQ(
      testsupport::Run(kPython + " " + Q((place.path() / "check.py").string()) + " " + Q(png) + " " +
                           Q((place.path() / "saved.png").string()) + " " + Q((place.path() / "saved.bmp").string()) +
                           " " + Q((place.path() / "saved.jpg").string()) + " 2>&1",
                       &out),
      0)
      << out;
  std::istringstream lines(out);
  std::string l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  EXPECT_EQ(l1, "PNG 24 16 True");
  EXPECT_EQ(l2, "BMP 24 16 True");
  // JPEG loses detail, so the last word may be True or False. The first 11 characters, "JPEG 24 16
  // ", cover format and size and leave it out.
  EXPECT_EQ(l3.substr(0, 11), "JPEG 24 16 ");

  // Clear Image, then save: the picture goes.
  SelectRows(*run, {"06 plain.mp3"});
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    EXPECT_EQ(e.IMG->Picture()->Width(), 24);
    windriver::Click(e.HuePopupButton1->Handle(), Mid(e.HuePopupButton1));
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  EXPECT_EQ(At(Tags("06 plain.mp3"), "v2.APIC.mime"), "<none>");
}

// The editor's check boxes all off but the one of Tag (0: none).
void TickOnly(TFormAdvTagEditor& E, int Tag) {
  // The image, comment and lyrics boxes are not part of Checks, so they need a loop of their own.
  // Tag 3, for example, leaves the title alone ticked.
  for (THueCheckBox* c : E.Checks) c->SetChecked(c->Tag() == Tag);
  for (THueCheckBox* c : {E.cbImage, E.cbComment, E.cbLyrics}) c->SetChecked(c->Tag() == Tag);
}

// Runs one round for each row of the table with a single field ticked and other texts in the
// unticked boxes. The tags before and after are compared as whole maps, so a value written to a
// wrong frame is caught as well as one not written. Two files of different kinds keep the editor
// in multi-file mode.
TEST_F(TagEditorsTest, AdvancedEditorWritesEachFieldAloneAndRemembersTheChoice) {
  TMainRun run;
  StartOn(run);
  // Each field: its Tag, the value typed, the frame mutagen lists it under.
  struct Field {
    int Tag;
    const char* Name;
    std::u16string Value;
    // An empty Frame means that the key is not checked, just that one key changed and holds the
    // wanted value.
    std::string Frame, Want;
  };
  const std::vector<Field> fields = {
      {1, "Track", u"5/12", "v2.TRCK", "5/12"},       {2, "BPM", u"128", "v2.TBPM", "128"},
      {3, "Title", u"A Title", "v2.TIT2", "A Title"}, {4, "Subtitle", u"Sub", "v2.TIT3", "Sub"},
      {5, "Genre", u"Ska", "v2.TCON", "Ska"},         {6, "Remixed", u"Rmx", "v2.TPE4", "Rmx"},
      {7, "Album", u"Alb", "v2.TALB", "Alb"},         {8, "OrAlbum", u"OAlb", "v2.TOAL", "OAlb"},
      {9, "Year", u"1977", "v2.TDRC", "1977"},        {10, "Language", u"eng", "v2.TLAN", "eng"},
      {11, "CatDescr", u"Grp", "v2.TIT1", "Grp"},     {12, "Artist", u"Art", "v2.TPE1", "Art"},
      {13, "OrArtist", u"OArt", "v2.TOPE", "OArt"},   {14, "Band", u"Bnd", "v2.TPE2", "Bnd"},
      {15, "Conductor", u"Cnd", "v2.TPE3", "Cnd"},    {16, "Lyricist", u"Lyr", "v2.TEXT", "Lyr"},
      {17, "OrLyricist", u"OLyr", "v2.TOLY", "OLyr"}, {18, "Composer", u"Cmp", "v2.TCOM", "Cmp"},
      {19, "Copyright", u"Cpy", "v2.TCOP", "Cpy"},    {20, "Link", u"http://x.invalid/", "", "http://x.invalid/"},
      {30, "", u"A comment", "v2.COMM", "A comment"}, {31, "", u"Some words", "", "Some words"},
  };
  // Each round's tags after the save are the next round's tags before it: nothing writes
  // between, and a stray write there would show as a second change.
  auto before = Tags("06 plain.mp3");
  auto oggBefore = Tags("07 song.ogg", "ogg");
  for (const Field& f : fields) {
    SelectRows(*run, {"06 plain.mp3", "07 song.ogg"});
    RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
      auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
      TickOnly(e, f.Tag);
      // Box i belongs to Tag i + 1, so the title, Tag 3, is box 2. The others get "9", which
      // differs from the wanted values and is a whole number, so the BPM box does not hold a text
      // the editor refuses.
      for (std::size_t i = 0; i < TFormAdvTagEditor::kLineFields.size(); ++i)
        e.Boxes[i]->SetText(i + 1 == static_cast<std::size_t>(f.Tag) ? f.Value : u"9");
      e.edComment->SetText(f.Tag == 30 ? f.Value : u"no");
      e.edLyrics->SetText(f.Tag == 31 ? f.Value : u"no");
      windriver::Click(e.btS->Handle(), Mid(e.btS));
      windriver::Pump();
      return e.ModalResult();
    });
    const auto after = Tags("06 plain.mp3");
    std::vector<std::string> changed;
    // The first pass finds keys that are new or have another value, the second those that are
    // gone. Both are needed, since a frame removed by the save appears in the old map alone.
    for (const auto& [key, value] : after)
      if (At(before, key) != value) changed.push_back(key);
    for (const auto& [key, value] : before)
      if (!after.count(key)) changed.push_back(key);
    // The assertion also guards the lines below, which read changed[0]; the message names the
    // field's Tag and the first stray key.
    ASSERT_EQ(changed.size(), 1u) << f.Tag << " " << (changed.empty() ? "" : changed[0]);
    if (!f.Frame.empty()) {
      EXPECT_EQ(changed[0], f.Frame) << f.Tag;
    }
    EXPECT_EQ(after.at(changed[0]), f.Want) << f.Tag;
    // The Ogg file: the comment of that field, when its writer stores one, and no other.
    const auto oggAfter = Tags("07 song.ogg", "ogg");
    std::vector<std::string> oggChanged;
    for (const auto& [key, value] : oggAfter)
      if (At(oggBefore, key) != value) oggChanged.push_back(key);
    for (const auto& [key, value] : oggBefore)
      if (!oggAfter.count(key)) oggChanged.push_back(key);
    EXPECT_LE(oggChanged.size(), 1u) << f.Tag << " " << (oggChanged.empty() ? "" : oggChanged[0]);
    if (oggChanged.size() == 1) {
      EXPECT_EQ(At(oggAfter, oggChanged[0]), f.Want) << f.Tag;
    }
    // The state just read becomes the starting point of the next round, because the files keep the
    // fields written so far.
    before = after;
    oggBefore = oggAfter;
  }
  // The last choice comes back at the next opening.
  SelectRows(*run, {"06 plain.mp3", "07 song.ogg"});
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    // The last row of the table was Tag 31, the lyrics, so that box alone comes back ticked and
    // its text field enabled.
    EXPECT_TRUE(e.cbLyrics->GetChecked());
    EXPECT_TRUE(e.edLyrics->Enabled());
    EXPECT_FALSE(e.cbComment->GetChecked());
    for (THueCheckBox* c : e.Checks) EXPECT_FALSE(c->GetChecked());
    return static_cast<int>(mrCancel);
  });
  EXPECT_TRUE(run->AdvEditorFields[tfLyrics]);
  EXPECT_FALSE(run->AdvEditorFields[tfTitle]);
}

// Loads a picture into one file, saves and steps on. The next file must start without that
// picture, and saving it as well must not put the picture there. No question may appear on the way
// although the option asks for one.
TEST_F(TagEditorsTest, SaveAndNextAsksNothingAndCarriesNoPictureOver) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"02 v1only.mp3"});
  const std::string png = (music / "cover.png").string();
  run->Options->DLG_SaveTags = true;
  // The silent flag is up just during the save, when the test has no control. The status text hook
  // runs in the middle of it and notes whether the flag was seen.
  bool silentInside = false;
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    if (Form.ClassName() == "TFileDialogForm") {
      auto& files = dynamic_cast<dialogs::TFileDialogForm&>(Form);
      files.NameEdit->SetText(png);
      windriver::Click(files.OkButton->Handle(), Mid(files.OkButton));
      windriver::Pump();
      return files.ModalResult();
    }
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    windriver::Click(e.HuePopupButton3->Handle(), Mid(e.HuePopupButton3));
    windriver::Pump();
    EXPECT_EQ(e.IMG->Picture()->Width(), 24);
    run->OnStatusText = [&](const std::string&) { silentInside = silentInside || run->SilentSave; };
    windriver::Click(e.btSN->Handle(), Mid(e.btSN));
    windriver::Pump();
    EXPECT_EQ(e.lbFilename->Caption(), "03 v2only.mp3");
    EXPECT_TRUE(!e.IMG->Picture()->Graphic() || e.IMG->Picture()->Graphic()->Empty());
    EXPECT_FALSE(run->SilentSave);
    EXPECT_TRUE(run->Options->DLG_SaveTags);
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  // The hook refers to silentInside, a local of this test, so it is taken off before that variable
  // goes.
  run->OnStatusText = nullptr;
  EXPECT_TRUE(silentInside);
  // The text after << is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(At(Tags("02 v1only.mp3"), "v2.APIC.mime"), "image/png");
  EXPECT_EQ(At(Tags("03 v2only.mp3"), "v2.APIC.mime"), "<none>");
}

// A picture can arrive in two ways: as a path left by the main window before the editor opens, or
// as a drop on the panel while it is open. Both must show the picture and tick its box, as in
// multi-file mode an unticked field is not written.
TEST_F(TagEditorsTest, APictureDroppedOrHandedOverIsShownAndTicked) {
  TMainRun run;
  StartOn(run);
  const std::string jpg = (music / "cover.jpg").string();
  SelectRows(*run, {"06 plain.mp3", "03 v2only.mp3"});
  // Handed over by the main window (a picture dropped on the list).
  run->AudioFile->DroppedImage = UTF8ToWide(jpg);
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    // The JPEG is 20 pixels wide and the PNG cover 24, so the width tells which picture was
    // loaded.
    EXPECT_EQ(e.IMG->Picture()->Width(), 20);
    EXPECT_TRUE(e.cbImage->GetChecked());
    EXPECT_EQ(e.PictureFile, jpg);
    return static_cast<int>(mrCancel);
  });
  // The path is used up by the opening. Left in place, it would be shown again by the next editor.
  EXPECT_TRUE(run->AudioFile->DroppedImage.empty());
  // Dropped from another program on the picture panel.
  SelectRows(*run, {"06 plain.mp3", "03 v2only.mp3"});
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    // The ticks are cleared first, so that the tick seen after the drop can come from the drop
    // alone.
    TickOnly(e, 0);
    EXPECT_FALSE(e.cbImage->GetChecked());
    // The list names a sound file first and the picture second, so the panel has to look past an
    // entry that is not a picture.
    const std::map<std::string, std::string> offer = {
        {"text/uri-list", "file://" + (music / "07 song.ogg").string() + "\r\nfile://" + jpg + "\r\n"}};
    using windriver::DragStep;
    const HWND panel = e.PANEL_DropImage->Handle();
    windriver::DesktopDrag(panel, {20, 20}, DragStep::Enter, offer);
    windriver::DesktopDrag(panel, {20, 20}, DragStep::Move, offer);
    windriver::DesktopDrag(panel, {20, 20}, DragStep::Drop, offer);
    windriver::Pump();
    EXPECT_EQ(e.IMG->Picture()->Width(), 20);
    EXPECT_TRUE(e.cbImage->GetChecked());
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  std::string jpgSha;
  testsupport::Run("sha256sum " + Q(jpg) + " | cut -c1-64", &jpgSha);
  for (const char* name : {"06 plain.mp3", "03 v2only.mp3"}) {
    EXPECT_EQ(At(Tags(name), "v2.APIC.mime"), "image/jpeg") << name;
    EXPECT_EQ(At(Tags(name), "v2.APIC.sha256"), jpgSha.substr(0, 64)) << name;
  }
}

TEST_F(TagEditorsTest, TheEditorsAreInTheToolsMenuWithTheirShortcuts) {
  TMainRun run;
  run.Start();
  EXPECT_EQ(run->actAdvTagEditor->ShortCut(), ShortCut(VK_F2, TShiftState{ssAlt}));
  EXPECT_EQ(run->actTagEditor_V1V2->ShortCut(), ShortCut(VK_F3, TShiftState{ssAlt}));
  EXPECT_EQ(run->actOptions->ShortCut(), static_cast<TShortCut>(VK_F12));
  const auto captions = Captions(run->mnuTools);
  for (const char* c : {"Advanced Tag Editor", "Tag Editor (ID3v1 and ID3v2)", "Program Options"})
    EXPECT_NE(std::find(captions.begin(), captions.end(), c), captions.end()) << c;
  // With nothing selected the editors are dark; run all the same, they warn and open nothing.
  EXPECT_FALSE(run->actAdvTagEditor->Enabled());
  EXPECT_FALSE(run->actTagEditor_V1V2->Enabled());
  // With nothing selected the action is disabled. It is enabled by force so that the check inside
  // its handler is reached: one warning and no window.
  run->actAdvTagEditor->SetEnabled(true);
  int opened = 0;
  RunWith(run->actAdvTagEditor, [&](TCustomForm&) -> int {
    ++opened;
    return static_cast<int>(mrCancel);
  });
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "No Selected Files!");
}

// ---- Settings of the options dialog acting at once

TEST_F(TagEditorsTest, OptionsActAtOnceAfterOk) {
  TMainRun run;
  StartOn(run);
  // Opens the options, applies the given change and accepts with the Return key, so the settings
  // take effect by the same path as for a user. Settings a change does not touch stay from the
  // round before.
  auto options = [&](const std::function<void(TFormOptions&)>& Change) {
    RunWith(run->actOptions, [&](TCustomForm& Form) -> int {
      auto& d = dynamic_cast<TFormOptions&>(Form);
      Change(d);
      windriver::PressKey(d.Handle(), VK_RETURN);
      windriver::Pump();
      return d.ModalResult();
    });
  };
  options([](TFormOptions& d) {
    d.cb_UseCase->SetChecked(true);
    d.rb_FirstLetter->SetChecked(true);
    d.cbd_SaveTags->SetChecked(false);
    d.rb_AdvTagEditor->SetChecked(true);
    d.PAGES->SetActivePageIndex(2);
    windriver::Pump();
    // The index is set to 0 first so that one Down key leads to 1. The page with this box was made
    // active and pumped beforehand, as a key needs a box that is shown.
    d.CCB_RenameSpaceMode->SetItemIndex(0);
    windriver::PressKey(d.CCB_RenameSpaceMode->Handle(), VK_DOWN);
  });
  EXPECT_EQ(run->Options->Replace_Spaces_Mode, 1);
  // Case_Mode 4: the next save writes the title in title case; no question for two files.
  SelectRows(*run, {"03 v2only.mp3", "06 plain.mp3"});
  run->AudioFile->SelectNoFields(run->AudioFile->Fields);
  // The title alone is marked, so the save takes that field from the engine's tag and the artist
  // of the file remains for the rename further down.
  run->AudioFile->Fields[tfTitle] = true;
  run->AudioFile->Tag.Title = u"hello big world";
  run->SaveTagExecute();
  EXPECT_TRUE(boxes.empty());
  for (const char* name : {"03 v2only.mp3", "06 plain.mp3"}) EXPECT_EQ(At(Tags(name), "v2.TIT2"), "Hello Big World");
  // DoubleClickMode 1: a double click of the mouse on a file row opens the advanced
  // editor on that row.
  std::string opened;
  // Another row than the one clicked is selected, so the caption proves that the double click
  // moved to the row under the mouse before the editor opened.
  SelectRows(*run, {"01 both.mp3"});
  PGroveNode row = EditorRow(*run, "06 plain.mp3");
  ASSERT_TRUE(row);
  // The row has to be in view and laid out before its rectangle is taken, otherwise the click
  // could fall outside the visible list.
  run->LIST_Main->ScrollIntoView(row, false);
  windriver::Pump();
  const RECT cell = run->LIST_Main->GetNodeCellRect(row, run->LIST_Main->Header()->MainColumn(), true);
  // RunWith is not usable because a mouse click, not an action, opens the window. Another kind of
  // window would leave the text empty and fail the comparison.
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& F) -> int {
    if (auto* e = dynamic_cast<TFormAdvTagEditor*>(&F)) opened = e->LBNAME->Caption() + " " + e->lbFilename->Caption();
    return static_cast<int>(mrCancel);
  });
  windriver::DoubleClick(run->LIST_Main->Handle(), POINT{cell.left + 4, (cell.top + cell.bottom) / 2});
  windriver::Pump();
  SetDialogAnswerer(previous);
  EXPECT_EQ(opened, "Advanced Tag Editor 06 plain.mp3");
  // DefaultID3 1 switches the engine to ID3v1.
  options([](TFormOptions& d) { d.rb_Id3v1->SetChecked(true); });
  EXPECT_EQ(run->AudioFile->TagMode, 1);
  EXPECT_EQ(run->Options->DefaultID3, 1);
  // Replace_Spaces_Mode 1: the rename writes "_" for each space of the new name.
  SelectRows(*run, {"03 v2only.mp3"});
  run->Options->Mask_Rename = "<artist> - <title>";
  // Back to ID3v2, so that the new name is built from "V2 Artist" and the title saved above. The
  // space mode chosen in the first round is still in force.
  options([](TFormOptions& d) { d.rb_ID3v2->SetChecked(true); });
  run->actRenameFiles->Execute();
  windriver::Pump();
  std::string names;
  // The names are sorted and joined by bars, giving one string to search in.
  EXPECT_EQ(testsupport::Run(kPython + " -c 'import os,sys; print(\"|\".join(sorted(os.listdir(sys.argv[1]))))' " +
                                 Q(music.string()),
                             &names),
            0);
  // The bars on both sides make this a match of the whole name. They are there because "V" sorts
  // after the digits of the other songs and before the small letters of the cover files.
  EXPECT_NE(names.find("|V2_Artist_-_Hello_Big_World.mp3|"), std::string::npos) << names;
  // The old name must be gone, which tells a rename from a copy.
  EXPECT_EQ(names.find("03 v2only.mp3"), std::string::npos) << names;
}

}  // namespace tageditors_test
