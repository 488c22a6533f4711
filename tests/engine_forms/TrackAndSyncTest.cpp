// The track-number format dialog and the ID3 synchronisation wizard driven through
// windriver, with the files they write read back by mutagen and eyeD3.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/forms/FormID3Syncronizator.h"
#include "engine/forms/Form_TrackFormat.h"
#include "tests/engine/SyncFixture.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Drives the track-number dialog and the ID3 wizard as a user would, then checks what the model,
// the engine and the written files hold. Each dialog test installs an answerer first, then makes
// the call that opens the dialog; the answerer casts the form, works its controls and returns its
// ModalResult, and the assertions after the call see the outcome. Inside the answerers only EXPECT
// macros are used, because ASSERT returns nothing and a lambda returning int can't do that. The
// end-to-end tests collect their files in a loop and read the tags back in one go at the end.
class TrackFormat : public EngineForms {};
// An empty subclass, so that the wizard's tests run under a suite name of their own.
class ID3Sync : public EngineForms {};

// Copies the list out as UTF-8, in order, so a test can compare all lines in one expectation; an
// empty list gives an empty vector.
std::vector<std::string> Lines(THueListBox* List) {
  std::vector<std::string> out;
  for (int i = 0; i < List->Items()->Count(); ++i) out.push_back(WideToUTF8(List->Items()->Strings(i)));
  return out;
}

// "###", "Advanced ( ##/## )" and "Auto fill from:" 9 over five files, chosen with the
// mouse and the keyboard.
TEST_F(TrackFormat, PreviewOfAdvancedAutoFill) {
  TTrackFormatModel model;
  model.Numbers = {1, 2, 3, 4, 5};
  model.Titles = {"a", "b", "c", "d", "e"};
  // These two values match the state the dialog is expected to open in: "#" in the combo box and
  // RB1 checked.
  model.Initialise(1, 1);
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TForm_TrackFormat&>(d);
    EXPECT_EQ(f.Caption(), "Track Number format");
    EXPECT_EQ(f.LabelTitle->Caption(), "Track Numbers Format");
    EXPECT_EQ(f.LabelNote->Caption(), "For MP3 ID3v2, WMA and OGG only.");
    EXPECT_EQ(f.BorderStyle(), bsSizeToolWin);
    EXPECT_EQ(f.CBNUM->GetWideText(), u"#");
    EXPECT_TRUE(f.RB1->GetChecked());
    EXPECT_FALSE(f.edNumStart->Enabled());
    EXPECT_EQ(f.edNumStart->Color(), clBtnFace);
    EXPECT_EQ(Lines(f.LBTEST), (std::vector<std::string>{"1  - a", "2  - b", "3  - c", "4  - d", "5  - e"}));
    Look(d, "engine_track_format");
    f.CBNUM->SetFocus();
    // The combo box starts at "#", so two Down presses pass "##" and stop at "###"; that is where
    // the Length of 3 checked at the end comes from.
    Key(f.CBNUM, VK_DOWN);
    Key(f.CBNUM, VK_DOWN);
    EXPECT_EQ(f.CBNUM->GetWideText(), u"###");
    Click(f.RB2, POINT{6, 8});
    Click(f.cbAutoFill, POINT{6, 8});
    // The start number can be edited only once both the advanced form and the auto fill are on;
    // its colour changes along with its enabled state.
    EXPECT_TRUE(f.edNumStart->Enabled());
    EXPECT_EQ(f.edNumStart->Color(), clWindow);
    f.edNumStart->SetFocus();
    for (int i = 0; i < 8; ++i) Key(f.edNumStart, VK_UP);
    EXPECT_EQ(f.edNumStart->Value(), 9);
    // The number runs on from 9, while the part after the slash is the count of files, not the
    // last number: the fifth line is 013/005. Both parts are padded to the three digits of "###".
    EXPECT_EQ(
        Lines(f.LBTEST),
        (std::vector<std::string>{"009/005  - a", "010/005  - b", "011/005  - c", "012/005  - d", "013/005  - e"}));
    // Enter in the number edit accepts the dialog, which the ASSERT_TRUE on the call below depends
    // on.
    Key(f.edNumStart, VK_RETURN);
    return d.ModalResult();
  });
  ASSERT_TRUE(windows.TrackFormat(model));
  EXPECT_FALSE(model.Single);
  EXPECT_EQ(model.Length, 3);
  EXPECT_TRUE(model.AutoFill);
  EXPECT_EQ(model.Start, 9);
}

// Until its first activation the dialog shows no preview; the model says so headless.
TEST_F(TrackFormat, PreviewEmptyUntilActivation) {
  TTrackFormatModel model;
  model.Numbers = {7};
  model.Titles = {"x"};
  EXPECT_TRUE(model.Shown().empty());
  model.Activate();
  EXPECT_EQ(model.Shown(), (std::vector<std::string>{"7  - x"}));
  TForm_TrackFormat f(nullptr);
  // The form gets a fresh model, not the one activated above, so the empty list that follows is
  // really the state before activation.
  f.Load(TTrackFormatModel{{7}, {"x"}});
  EXPECT_EQ(f.LBTEST->Items()->Count(), 0);
  f.Show();
  // The list is filled in answer to the activation, so the messages are pumped before it is read.
  windriver::Pump();
  EXPECT_EQ(Lines(f.LBTEST), (std::vector<std::string>{"7  - x"}));
}

// The remembered format opens the dialog; Close keeps what it showed, Escape cancels.
TEST_F(TrackFormat, RememberedFormatAndKeys) {
  // Type 2 stands for RB2 and length 3 for "###", as the first two checks in the answerer show.
  engine.FormatTrackType = 2;
  engine.FormatTrackLen = 3;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TForm_TrackFormat&>(d);
    EXPECT_EQ(f.CBNUM->GetWideText(), u"###");
    EXPECT_TRUE(f.RB2->GetChecked());
    Click(f.RB1, POINT{6, 8});
    Key(f.RB1, VK_ESCAPE);
    return d.ModalResult();
  });
  EXPECT_FALSE(engine.NumberTracks());
  // The call reports a cancel, yet the type has gone from 2 to 1: the choice on show when the
  // dialog closed is stored even then. The length was not touched and stays 3.
  EXPECT_EQ(engine.FormatTrackType, 1);
  EXPECT_EQ(engine.FormatTrackLen, 3);
}

// Twelve MP3s numbered "##" in the advanced form from 1: TRCK "01/12" … "12/12".
TEST_F(TrackFormat, TwelveFilesNumberedEndToEnd) {
  REQUIRE_ENGINE_TOOLS();
  testsupport::TempDir dir;
  engine.SetTagMode(2);
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    // Counting from 100 gives names of equal length, t100 to t111, so sorting them by name keeps
    // the order in which they were added.
    files.push_back(CopyOf("mp3v2", dir, "t" + std::to_string(100 + i)));
    engine.Files.Add(W(files.back()));
  }
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TForm_TrackFormat&>(d);
    f.CBNUM->SetFocus();
    Key(f.CBNUM, VK_DOWN);
    Click(f.RB2, POINT{6, 8});
    Click(f.cbAutoFill, POINT{6, 8});
    // Index 11 is the twelfth line; its first five characters are the number and the total,
    // without the title.
    EXPECT_EQ(WideToUTF8(f.LBTEST->Items()->Strings(11)).substr(0, 5), "12/12");
    Click(f.btOK);
    return d.ModalResult();
  });
  ASSERT_TRUE(engine.NumberTracks());
  EXPECT_TRUE(engine.Failures.empty());
  const auto dumps = DumpMany("mp3v2", files);
  // An ASSERT, because the loop below indexes the dumps up to 11.
  ASSERT_EQ(dumps.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    char want[8];
    // The text is five characters plus the terminator, so it fits the eight bytes; i = 0 gives
    // "01/12".
    std::snprintf(want, sizeof want, "%02d/12", i + 1);
    EXPECT_EQ(dumps[static_cast<std::size_t>(i)].at("track"), want);
  }
  EXPECT_EQ(engine.FormatTrackType, 2);
  EXPECT_EQ(engine.FormatTrackLen, 2);
}

TEST_F(ID3Sync, DefaultsLookAndNoDialogKeys) {
  TID3SyncModel model;
  // A new model starts with every box checked and mode 3, as the second half of this test shows.
  // Setting other values proves that the form shows the model it is given; Rule keeps its default
  // 2, hence rbOverwrite_blank.
  model.Checks.fill(false);
  model.Mode = 1;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormID3Syncronizator&>(d);
    EXPECT_EQ(f.Caption(), "ID3 Synchronization Wizard");
    EXPECT_EQ(f.Heading.Title->Caption(), "ID3 Synchronization Wizard");
    EXPECT_EQ(f.BorderStyle(), bsDialog);
    EXPECT_TRUE(f.rbCopy_1_2->GetChecked());
    EXPECT_FALSE(f.rbScan_Blank->GetChecked());
    EXPECT_TRUE(f.rbOverwrite_blank->GetChecked());
    for (THueCheckBox* b : f.Boxes()) EXPECT_FALSE(b->GetChecked());
    // The tags the form gives its buttons.
    EXPECT_EQ(
        (std::vector<std::intptr_t>{f.rbCopy_1_2->Tag(), f.rbCopy_2_1->Tag(), f.rbScan_Blank->Tag(),
                                    f.rbOverwrite_all->Tag(), f.rbOverwrite_blank->Tag(), f.rbOverwrite_Skip->Tag()}),
        (std::vector<std::intptr_t>{1, 2, 3, 1, 2, 3}));
    Click(f.btSelectAll);
    Click(f.cbYear, POINT{6, 8});
    Click(f.btInvert);
    // All are selected, Year is cleared, then everything is inverted, so Year alone ends up
    // checked.
    for (THueCheckBox* b : f.Boxes()) EXPECT_EQ(b->GetChecked(), b == f.cbYear) << WideToUTF8(b->Caption());
    Click(f.btUnselect);
    Click(f.cbTitle, POINT{6, 8});
    // Neither Enter nor Escape closes it.
    Key(f.cbTitle, VK_RETURN);
    Key(f.cbTitle, VK_ESCAPE);
    // mrNone means that neither key ended the dialog, so it takes the click on Cancel to close it
    // and make the call return false.
    EXPECT_EQ(d.ModalResult(), mrNone);
    Click(f.btCancel);
    return d.ModalResult();
  });
  EXPECT_FALSE(windows.ID3Sync(model));
  // The wizard's own defaults, as the engine opens it.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormID3Syncronizator&>(d);
    for (THueCheckBox* b : f.Boxes()) EXPECT_TRUE(b->GetChecked());
    EXPECT_TRUE(f.rbScan_Blank->GetChecked());
    EXPECT_TRUE(f.rbOverwrite_blank->GetChecked());
    Look(d, "engine_id3_sync");
    // Every box is checked at this point, so the click clears Title, the second of the seven
    // values compared below.
    Click(f.cbTitle, POINT{6, 8});
    Click(f.btOK);
    return d.ModalResult();
  });
  TID3SyncModel defaults;
  EXPECT_TRUE(windows.ID3Sync(defaults));
  EXPECT_EQ(defaults.Checks, (std::array<bool, 7>{true, false, true, true, true, true, true}));
  // Mode and rule carry the tags of the checked buttons: 3 for rbScan_Blank, 2 for
  // rbOverwrite_blank.
  EXPECT_EQ(defaults.Mode, 3);
  EXPECT_EQ(defaults.Rule, 2);
}

// Every mode with every rule, chosen by clicking the radio buttons, read back by eyeD3.
TEST_F(ID3Sync, ModesAndRulesEndToEnd) {
  REQUIRE_ENGINE_TOOLS();
  REQUIRE_TOOL("eyeD3");
  testsupport::TempDir dir;
  std::vector<std::string> files;
  for (const SyncCase& c : kSyncCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " rule " + std::to_string(c.rule));
    const std::string file = SyncFixture(engine, dir, c);
    // The lambda captures the case by reference; that holds because SyncWizard runs it within the
    // same pass of the loop.
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TFormID3Syncronizator&>(d);
      THueRadioButton* modes[] = {f.rbCopy_1_2, f.rbCopy_2_1, f.rbScan_Blank};
      THueRadioButton* rules[] = {f.rbOverwrite_all, f.rbOverwrite_blank, f.rbOverwrite_Skip};
      // Modes and rules count from 1 and the arrays from 0, so mode 3 picks modes[2],
      // rbScan_Blank. The arrays must keep the order of the buttons' tags.
      Click(modes[c.mode - 1], POINT{6, 8});
      Click(rules[c.rule - 1], POINT{6, 8});
      Click(f.btOK);
      return d.ModalResult();
    });
    engine.SyncWizard();
    EXPECT_TRUE(engine.Confirmed);
    files.push_back(file);
  }
  // Only the paths are handed over, so they must stay in the order of kSyncCases.
  ExpectSynced(files);
}

}  // namespace
