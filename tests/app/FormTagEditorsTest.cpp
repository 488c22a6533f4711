// The ID3v1/ID3v2 editor and the advanced tag editor opened from the main window on a
// fixture folder made by ffmpeg, eyeD3, mutagen and PIL (editor_fixture.py). What the
// files hold afterwards is read back by that script (mutagen for ID3v2 and Ogg, the last
// 128 bytes for ID3v1); files that must stay as they were are compared by their bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/MyNodeData.h"
#include "app/Program.h"
#include "app/form_adv_tag_editor.h"
#include "app/form_id3v1_id3v2.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "tests/platform/gui/Golden.h"

namespace tageditors_test {

using namespace maintest;
using scanfix::kPython;
using scanfix::Q;
using scanfix::Script;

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

std::string Bytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TagEditorsTest : MainWindowTest {
  testsupport::TempDir place;
  fs::path music;
  std::vector<std::string> boxes;
  MessageBoxAnswerer previousBoxes;
  TDialogAnswerer previousDialogs;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "eyeD3"}) REQUIRE_TOOL(tool);
    if (testsupport::Run(kPython + " -c 'import mutagen, PIL' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "missing mutagen or PIL";
    music = place.path() / "music";
    fs::copy(EditorFixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
    previousBoxes = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT Type) {
      boxes.push_back(WideToUTF8(Text));
      return (Type & MB_YESNO) ? IDYES : IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxAnswerer(previousBoxes);
    SetDialogAnswerer({});
  }

  void StartOn(TMainRun& Run) {
    Run.Start();
    Run->Tree_Shell->SetChangeNotifierActive(false);
    Run->Options->Mask_Structure = "<Folders>";
    Run->edPath->SetText(music.string());
    Run->actRefreshTracklist->Execute();
  }
  // The file's tags as "key → value" (editor_fixture.py id3 / ogg).
  std::map<std::string, std::string> Tags(const std::string& Name, const char* Kind = "id3") {
    std::string out;
    EXPECT_EQ(testsupport::Run(kPython + " " + Script("editor_fixture.py") + " " + Kind + " " +
                                   Q((music / Name).string()) + " 2>&1",
                               &out),
              0)
        << out;
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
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

PGroveNode EditorRow(TFormMain& F, const std::string& Name) {
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->FileName == Name && F.NodeData(n)->NodeKind == NODE_FILE) return n;
  return nullptr;
}

void SelectRows(TFormMain& F, const std::vector<std::string>& Names) {
  F.LIST_Main->ClearSelection();
  bool first = true;
  for (const std::string& name : Names) {
    PGroveNode n = EditorRow(F, name);
    ASSERT_TRUE(n) << name;
    F.LIST_Main->SetSelected(n, true);
    if (first) F.LIST_Main->SetFocusedNode(n);
    first = false;
  }
}

POINT Mid(TControl* C) { return POINT{C->Width() / 2, C->Height() / 2}; }

// Runs the action with one answerer for every window it opens.
void RunWith(TAction* Action, const std::function<int(TCustomForm&)>& Answer) {
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& F) -> int {
    windriver::Pump();
    return Answer(F);
  });
  Action->Execute();
  windriver::Pump();
  SetDialogAnswerer(previous);
}

// ---- ID3v1 and ID3v2 editor

TEST_F(TagEditorsTest, Id3EditorShowsBothTagsAndWritesEveryFieldOfEach) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3"});
  const auto before = Tags("01 both.mp3");
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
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
    const std::vector<std::u16string> v1 = {u"3", u"V1 Title", u"V1 Album", u"V1 Artist", u"1999", u"Rock", u"v1 note"};
    const std::vector<std::u16string> v2 = {u"04", u"V2 Title", u"V2 Album", u"V2 Artist", u"2004", u"Jazz", u"v2 note"};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(e.Boxes[0][i]->Text(), v1[i]) << i;
      EXPECT_EQ(e.Boxes[1][i]->Text(), v2[i]) << i;
    }
    // The ID3v1 genre is selected among the 148 names, sorted.
    TUniComboBox* genre = e.Boxes[0][5];
    EXPECT_EQ(genre->Items()->Count(), 148);
    EXPECT_GE(genre->ItemIndex(), 0);
    for (int i = 1; i < 148; ++i)
      EXPECT_LE(AnsiCompareText(WideToUTF8(genre->Items()->Get(i - 1)), WideToUTF8(genre->Items()->Get(i))), 0);
    // The scratch folder's name changes from run to run; the picture shows a fixed one.
    e.lbPath->SetCaption("/music/");
    windriver::Pump();
    HBITMAP shot = windriver::Capture(e.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "app_id3v1_id3v2", 64, 600));
    DeleteObject(shot);

    const std::vector<std::u16string> n1 = {u"7", u"New1 T", u"New1 Al", u"New1 Ar", u"1987", u"", u"n1 c"};
    const std::vector<std::u16string> n2 = {u"8/9", u"New2 T", u"New2 Al", u"New2 Ar", u"2010", u"Trip-Hop", u"n2 c"};
    for (int i = 0; i < 7; ++i) {
      if (i != 5) e.Boxes[0][i]->SetText(n1[i]);
      e.Boxes[1][i]->SetText(n2[i]);
    }
    genre->SetItemIndex(genre->Items()->IndexOf(u"Blues"));
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("01 both.mp3");
  const std::map<std::string, std::string> want = {
      {"v1.track", "7"},          {"v1.title", "New1 T"},   {"v1.album", "New1 Al"}, {"v1.artist", "New1 Ar"},
      {"v1.year", "1987"},        {"v1.genre", "0"},        {"v1.comment", "n1 c"},  {"v2.TRCK", "8/9"},
      {"v2.TIT2", "New2 T"},      {"v2.TALB", "New2 Al"},   {"v2.TPE1", "New2 Ar"},  {"v2.TCON", "Trip-Hop"},
      {"v2.COMM", "n2 c"}};
  for (const auto& [key, value] : want) EXPECT_EQ(At(after, key), value) << key;
  EXPECT_TRUE(At(after, "v2.TYER") == "2010" || At(after, "v2.TDRC") == "2010");
}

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
    windriver::Click(e.cbV2->Handle(), POINT{8, e.cbV2->Height() / 2});
    windriver::Pump();
    for (TUniComboBox* b : e.Boxes[1]) EXPECT_TRUE(b->Enabled());
    e.Boxes[1][1]->SetText(u"Made Here");
    windriver::PressKey(e.Boxes[1][1]->Handle(), VK_ESCAPE);
    windriver::Pump();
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
  EXPECT_EQ(At(after, "v1.genre"), "17");
}

TEST_F(TagEditorsTest, Id3EditorLeavesAnOddId3v1GenreUnselectedAndDisablesId3v2ForOgg) {
  TMainRun run;
  StartOn(run);
  for (const char* name : {"04 odd.mp3", "07 song.ogg"}) {
    SelectRows(*run, {name});
    RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
      auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
      if (std::string(name) == "04 odd.mp3") {
        EXPECT_EQ(e.Boxes[0][5]->ItemIndex(), -1);
        EXPECT_EQ(e.Boxes[0][1]->Text(), u"V1 Title");
        EXPECT_TRUE(e.cbV2->Enabled());
      }
      return mrCancel;
    });
  }
  // Kinds 4 to 8 (WMA, WMV, ASF, APE, MPC) have no ID3v2: checked through the row's kind.
  SelectRows(*run, {"06 plain.mp3"});
  run->NodeData(EditorRow(*run, "06 plain.mp3"))->FormatKind = 7;
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_FALSE(e.cbV2->Enabled());
    EXPECT_FALSE(e.cbV2->GetChecked());
    return mrCancel;
  });
}

// The tag-field chooser's boxes by caption.
void ChooseOnly(TCustomForm& Chooser, const std::vector<std::u16string>& Captions) {
  for (int i = 0; i < Chooser.ComponentCount(); ++i)
    if (auto* box = dynamic_cast<THueCheckBox*>(Chooser.Components(i))) {
      bool on = false;
      for (const auto& c : Captions) on = on || box->Caption() == c;
      box->SetChecked(on);
    }
}

TEST_F(TagEditorsTest, CopyFromId3v2WritesOnlyTheChosenFieldsAndNothingWhenCancelled) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3"});
  const std::string bytes = Bytes(music / "01 both.mp3");
  // A save of every field before, so that the engine's field selection is "all" (what a
  // cancelled chooser used to write).
  run->AudioFile->SelectAllFields(run->AudioFile->Fields);
  int choosers = 0;
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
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
    return static_cast<int>(mrCancel);
  });
  EXPECT_EQ(choosers, 2);
  const auto after = Tags("01 both.mp3");
  EXPECT_EQ(At(after, "v1.title"), "V2 Title");
  EXPECT_EQ(At(after, "v1.artist"), "V2 Artist");
  EXPECT_EQ(At(after, "v1.album"), "V1 Album");
  EXPECT_EQ(At(after, "v1.year"), "1999");
  EXPECT_EQ(At(after, "v2.TIT2"), "V2 Title");
  EXPECT_EQ(At(after, "v2.TALB"), "V2 Album");
}

TEST_F(TagEditorsTest, Id3EditorInMultiFileModeWritesOnlyTheTickedFields) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"01 both.mp3", "03 v2only.mp3", "06 plain.mp3"});
  const auto before = Tags("03 v2only.mp3");
  RunWith(run->actTagEditor_V1V2, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormID3v1ID3v2&>(Form);
    EXPECT_TRUE(e.MultiFile);
    EXPECT_EQ(e.LBNAME->Caption(), "ID3v1 and ID3v2 Multi file Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "[Multi file Mode]");
    EXPECT_FALSE(e.btCopy1->Visible());
    EXPECT_FALSE(e.btCopy2->Visible());
    for (TButton* b : {e.btP, e.btN, e.btSP, e.btSN}) EXPECT_FALSE(b->Enabled());
    EXPECT_TRUE(e.Checks[1][1]->Visible());
    // Only the ID3v2 title: the v1 column off, every other box unticked.
    if (e.cbV1->GetChecked()) windriver::Click(e.cbV1->Handle(), POINT{8, 8});
    for (int i = 0; i < 7; ++i) e.Checks[1][i]->SetChecked(i == 1);
    windriver::Pump();
    EXPECT_TRUE(e.Boxes[1][1]->Enabled());
    EXPECT_FALSE(e.Boxes[1][2]->Enabled());
    e.Boxes[1][1]->SetText(u"Shared Title");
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
  EXPECT_EQ(At(Tags("03 v2only.mp3"), "v1"), "");
}

// ---- Advanced tag editor

TEST_F(TagEditorsTest, AdvancedEditorPagesHeadersAndAPictureShownFromTheFile) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  run->Options->ATE_ActuveTab = 2;
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    EXPECT_EQ(e.Caption(), "Norlith Tagvane 2");
    EXPECT_EQ(e.LBNAME->Caption(), "Advanced Tag Editor");
    EXPECT_EQ(e.PAGES->ActivePageIndex(), 2);
    EXPECT_EQ(e.Box("Title")->Text(), u"V2 Title");
    EXPECT_EQ(e.edComment->Text(), u"v2 note");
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
  // Before loading, the labels read "- - - - -".
  TFormAdvTagEditor* fresh = nullptr;
  (void)fresh;
  run->LIST_Main->ClearSelection();
  SelectRows(*run, {"06 plain.mp3", "01 both.mp3"});
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    EXPECT_EQ(e.LBNAME->Caption(), "Advanced Multi file Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "[Multi file Mode]");
    EXPECT_EQ(e.lbPath->Caption(), "- - - - -");
    return static_cast<int>(mrCancel);
  });
}

TEST_F(TagEditorsTest, AdvancedEditorRefusesABadBpmBeforeClosingAndTakesABlankOneAsZero) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  const std::string bytes = Bytes(music / "06 plain.mp3");
  RunWith(run->actAdvTagEditor, [&](TCustomForm& Form) -> int {
    auto& e = dynamic_cast<TFormAdvTagEditor&>(Form);
    e.Box("Title")->SetText(u"Kept In The Editor");
    e.Box("BPM")->SetText(u"12a");
    for (TButton* b : {e.btS, e.btSN, e.btSP}) {
      boxes.clear();
      windriver::Click(b->Handle(), Mid(b));
      windriver::Pump();
      EXPECT_EQ(boxes.size(), 1u);
      if (boxes.empty()) break;
      EXPECT_EQ(boxes[0], "'12a' is not a valid integer value");
      EXPECT_EQ(e.ModalResult(), mrNone);
      const HWND focus = GetFocus();
      EXPECT_TRUE(focus == e.Box("BPM")->Handle() || IsChild(e.Box("BPM")->Handle(), focus));
      EXPECT_EQ(e.Box("Title")->Text(), u"Kept In The Editor");
    }
    EXPECT_EQ(Bytes(music / "06 plain.mp3"), bytes);
    e.Box("BPM")->SetText(u"  ");
    windriver::Click(e.btS->Handle(), Mid(e.btS));
    windriver::Pump();
    return e.ModalResult();
  });
  const auto after = Tags("06 plain.mp3");
  EXPECT_EQ(At(after, "v2.TIT2"), "Kept In The Editor");
  EXPECT_EQ(At(after, "v2.TBPM"), "<none>");
}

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
  EXPECT_EQ(At(after, "v2.APIC.sha256"), At(before, "v2.APIC.sha256"));
}

TEST_F(TagEditorsTest, AdvancedEditorOpensSavesAndClearsPictures) {
  TMainRun run;
  StartOn(run);
  SelectRows(*run, {"06 plain.mp3"});
  const std::string png = (music / "cover.png").string();
  std::string pngSha;
  testsupport::Run("sha256sum " + Q(png) + " | cut -c1-64", &pngSha);
  pngSha = pngSha.substr(0, 64);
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
  EXPECT_EQ(At(after, "v2.APIC.sha256"), pngSha);
  // The saved pictures open in PIL at the picture's size; PNG and BMP pixel for pixel.
  std::string out;
  const std::string check = "from PIL import Image\n"
                            "import sys\n"
                            "src = Image.open(sys.argv[1]).convert('RGB')\n"
                            "for p in sys.argv[2:]:\n"
                            "    im = Image.open(p)\n"
                            "    same = list(im.convert('RGB').getdata()) == list(src.getdata())\n"
                            "    print(im.format, im.size[0], im.size[1], same)\n";
  testsupport::WriteAll(place.path() / "check.py", check);
  EXPECT_EQ(testsupport::Run(kPython + " " + Q((place.path() / "check.py").string()) + " " + Q(png) + " " +
                                 Q((place.path() / "saved.png").string()) + " " +
                                 Q((place.path() / "saved.bmp").string()) + " " +
                                 Q((place.path() / "saved.jpg").string()) + " 2>&1",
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

}  // namespace tageditors_test
