// The options dialog: its pages as drawn, the way every option goes into a control and
// back (read from "qor.ini" by Python after a shut-down), the case rules, the keys, the
// remembered page, the program choice, and the settings acting at once after OK.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/form_options.h"
#include "engine/QUMA.h"
#include "hue/HueIni.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TrayArea.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/platform/gui/Golden.h"

namespace formoptions_test {

using namespace maintest;

// The point is relative to the control's own top left corner, so it suits a click sent to that
// control's handle, not one sent to its parent or to the dialog.
POINT Middle(TControl* C) { return POINT{C->Width() / 2, C->Height() / 2}; }

// Runs the dialog through an answerer; Act gets it shown and gives its result.
int RunOptions(TFormOptions& Dialog, const std::function<int(TFormOptions&)>& Act) {
  // The previous answerer is kept and put back below, because this one refers to Act, which may
  // not outlive the call. The cast is to a reference, so a form of another type throws instead of
  // being answered wrongly.
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& D) -> int {
    windriver::Pump();
    return Act(dynamic_cast<TFormOptions&>(D));
  });
  // Blocks until Act has given its result; the options are untouched here, since storing them is
  // up to the caller.
  const int result = ExecuteDialogForm(Dialog);
  SetDialogAnswerer(previous);
  return result;
}

TEST(FormOptions, TheFivePagesAsDrawn) {
  // The media player's default comes from the PATH: none here, whatever the machine has.
  testsupport::ScopedEnv noPlayer("PATH", "");
  // A desktop with a tray: no note beside "Minimize to tray".
  ScopedTray tray;
  TQorOptions options;
  TFormOptions dialog(nullptr);
  // The dialog shows whatever the options hold, here a freshly constructed set, so the drawn pages
  // depend on the default values.
  dialog.LoadFromOptions(options);
  const char* names[] = {"app_options_general", "app_options_case", "app_options_filename", "app_options_player",
                         "app_options_interface"};
  RunOptions(dialog, [&](TFormOptions& D) {
    EXPECT_EQ(D.Caption(), "Options");
    EXPECT_EQ(D.Heading.Title->Caption(), "Program Options");
    EXPECT_EQ(D.PAGES->PageCount(), 5);
    const char16_t* captions[] = {u"General", u"Case", u"Filename", u"Player / Playlist", u"Interface"};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(D.PAGES->Pages(i)->Caption(), captions[i]);
      D.PAGES->SetActivePageIndex(i);
      // The newly chosen page has to be shown and painted before the capture, or the picture would
      // still hold the page before it.
      windriver::Pump();
      HBITMAP shot = windriver::Capture(D.Handle());
      EXPECT_TRUE(goldens::Matches(shot, names[i], 64, 400)) << names[i];
      // Capture hands over a bitmap that the caller has to delete, one for each page.
      DeleteObject(shot);
    }
    return mrCancel;
  });
}

// Every option of the dialog with a value other than its default, as "qor.ini" lines.
const std::map<std::string, std::string> kStored = {{"MinimazeToTray", "1"},
                                                    {"DefaultID3", "1"},
                                                    {"Case_Mode", "3"},
                                                    {"CaseSymbols", "_-"},
                                                    {"Case_UseWordsList", "1"},
                                                    {"CaseUpperWords", "ABC DEF"},
                                                    {"CaseLowerWords", "xy zw"},
                                                    {"Replace_Spaces_Mode", "2"},
                                                    {"Filename_to_Tag_Spaces_Detector", "0"},
                                                    {"Player_Winamp", "/opt/amp/amp"},
                                                    {"Player_Custom", "/usr/bin/mpv"},
                                                    {"Playlist_FullPath", "1"},
                                                    {"Playlist_EXTINF", "0"},
                                                    {"DoubleClickMode", "2"},
                                                    {"Tracklist_ShowHint", "0"},
                                                    {"FoldersTree_DblClick", "1"},
                                                    {"DLG_DeleteTags", "0"},
                                                    {"DLG_FilenameToTag", "0"},
                                                    {"DLG_RenameFiles", "0"},
                                                    {"DLG_SaveTags", "0"},
                                                    {"TabOptions", "3"}};

// What each control shows for kStored.
void ExpectShowsStored(TFormOptions& D) {
  // Several stored numbers are choices spread over more than one control. DefaultID3=1 switches on
  // the v1 radio and leaves v2 off; DoubleClickMode=2 is rb_ID3v1_ID3v2_TagEditor;
  // Filename_to_Tag_Spaces_Detector=0 is an unticked box.
  EXPECT_TRUE(D.cb_MinToTray->GetChecked());
  EXPECT_TRUE(D.rb_Id3v1->GetChecked());
  EXPECT_FALSE(D.rb_ID3v2->GetChecked());
  // Case_Mode fills two things at once: any of its values 1 to 4 ticks the filter box, and the
  // number picks the radio. The stored 3 therefore means box on and rb_FirstWord on, with the
  // other three off.
  EXPECT_TRUE(D.cb_UseCase->GetChecked());
  EXPECT_TRUE(D.rb_FirstWord->GetChecked());
  for (THueRadioButton* r : {D.rb_Lowercase, D.rb_Uppercase, D.rb_FirstLetter}) EXPECT_FALSE(r->GetChecked());
  EXPECT_EQ(D.ed_CaseSymbols->Text(), "_-");
  EXPECT_TRUE(D.cb_UseCaseWordsList->GetChecked());
  EXPECT_EQ(D.ed_CaseWords_Upper->Text(), "ABC DEF");
  EXPECT_EQ(D.ed_CaseWords_Lower->Text(), "xy zw");
  EXPECT_EQ(D.CCB_RenameSpaceMode->ItemIndex(), 2);
  EXPECT_FALSE(D.ccb_FNT_Spaces->GetChecked());
  EXPECT_EQ(D.ed_WinAmpPath->Text(), "/opt/amp/amp");
  EXPECT_EQ(D.edCustomPlayer->Text(), "/usr/bin/mpv");
  EXPECT_TRUE(D.cb_M3U_SaveFullFilename->GetChecked());
  EXPECT_FALSE(D.cbpls_EXTInf->GetChecked());
  EXPECT_TRUE(D.rb_ID3v1_ID3v2_TagEditor->GetChecked());
  EXPECT_FALSE(D.cbTracklist_Hint->GetChecked());
  EXPECT_TRUE(D.cb_oldersTree_DblClick->GetChecked());
  for (THueCheckBox* c : {D.cbd_DeleteTag, D.cbd_FilenameToTag, D.cbd_RenameFiles, D.cbd_SaveTags})
    EXPECT_FALSE(c->GetChecked());
  // The page of TabOptions is the one shown.
  EXPECT_EQ(D.PAGES->ActivePageIndex(), 3);
}

// Has to run before the program starts, as the settings are taken from the file then. Lines end in
// CR LF, and the keys come out in the map's sorted order.
void WriteStored(const ScratchProgram& Program) {
  std::string lines = ";Automatically generated file. DO NOT MODIFY!!!\r\n";
  for (const auto& [key, value] : kStored) lines += key + "=" + value + "\r\n";
  testsupport::WriteAll(Program.Path("qor.ini"), lines);
}

// Replaces an edit's text by typing: the field is emptied by Backspace after End.
void TypeInto(TEdit* Edit, const std::string& Text) {
  // The click gives the field the focus but may leave the caret anywhere in the text; End moves it
  // behind the last character, since Backspace deletes to the left.
  windriver::Click(Edit->Handle(), Middle(Edit));
  windriver::PressKey(Edit->Handle(), VK_END);
  for (std::size_t i = 0; i < Edit->Text().size() + 2; ++i) windriver::PressKey(Edit->Handle(), VK_BACK);
  // Widens byte by byte, so the text has to be plain ASCII; a UTF-8 letter of two bytes would
  // arrive as two wrong characters.
  windriver::Type(Edit->Handle(), std::u16string(Text.begin(), Text.end()));
}

// The control's page is brought up first and pumped, because a control on a hidden page cannot be
// clicked as a user would. The click lands 8 pixels from the left edge, independent of how wide
// the caption makes the control.
void ClickOn(TFormOptions& D, int Page, TWinControl* C) {
  D.PAGES->SetActivePageIndex(Page);
  windriver::Pump();
  windriver::Click(C->Handle(), POINT{8, C->Height() / 2});
  windriver::Pump();
}

// Goes the whole way round: file to options, options to controls, user input to controls, OK to
// the running program, and shut-down to the file again. The starting values are chosen so that a
// single click or key per control gives a different value to look for.
TEST_F(MainWindowTest, EveryOptionGoesIntoItsControlAndBackIntoTheSettingsFile) {
  WriteStored(program);
  {
    TMainRun run;
    run.Start();
    // Counts the calls of the answerer. Without the check on it below, a dialog that failed to
    // open would skip the expectations inside the lambda unnoticed.
    int shown = 0;
    TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& Form) -> int {
      auto& D = dynamic_cast<TFormOptions&>(Form);
      ++shown;
      windriver::Pump();
      ExpectShowsStored(D);
      // Each control changed by the mouse or the keyboard.
      ClickOn(D, 0, D.cb_MinToTray);
      ClickOn(D, 0, D.rb_ID3v2);
      // TypeInto does not change pages, so the page is set by hand before the edits are used. The
      // two word lists accept typing because Case_UseWordsList=1 was stored, which enables them.
      D.PAGES->SetActivePageIndex(1);
      windriver::Pump();
      TypeInto(D.ed_CaseSymbols, "_+");
      TypeInto(D.ed_CaseWords_Upper, "QQ");
      TypeInto(D.ed_CaseWords_Lower, "ww");
      // Moves Case_Mode from 3 to 2; the filter box stays ticked, otherwise 0 would be stored.
      ClickOn(D, 1, D.rb_Uppercase);
      D.PAGES->SetActivePageIndex(2);
      windriver::Pump();
      // One step down in the list takes the item index from 2 to 3, which is the
      // Replace_Spaces_Mode expected in the file.
      windriver::PressKey(D.CCB_RenameSpaceMode->Handle(), VK_DOWN);
      ClickOn(D, 2, D.ccb_FNT_Spaces);
      D.PAGES->SetActivePageIndex(3);
      windriver::Pump();
      TypeInto(D.ed_WinAmpPath, "/w/amp");
      TypeInto(D.edCustomPlayer, "/usr/bin/vlc");
      ClickOn(D, 3, D.cb_M3U_SaveFullFilename);
      ClickOn(D, 3, D.cbpls_EXTInf);
      // Takes DoubleClickMode from 2 to 1. Page 4 is also the last one visited, so TabOptions is
      // expected to go from 3 to 4.
      ClickOn(D, 4, D.rb_AdvTagEditor);
      ClickOn(D, 4, D.cbTracklist_Hint);
      ClickOn(D, 4, D.cb_oldersTree_DblClick);
      // Page 4 is already showing after the clicks above, so these boxes can be clicked without
      // choosing the page again.
      for (THueCheckBox* c : {D.cbd_DeleteTag, D.cbd_FilenameToTag, D.cbd_RenameFiles, D.cbd_SaveTags}) {
        windriver::Click(c->Handle(), POINT{8, c->Height() / 2});
        windriver::Pump();
      }
      windriver::PressKey(D.Handle(), VK_RETURN);
      windriver::Pump();
      return D.ModalResult();
    });
    // The dialog is opened as a user would, by F12 on the active main window, so the shortcut is
    // covered along with the dialog.
    SetActiveWindow(run->Handle());
    windriver::PressKey(run->Handle(), VK_F12);
    Application->ProcessMessages();
    // The lambda refers to the local counter, so it must not stay installed after this block ends.
    SetDialogAnswerer(previous);
    EXPECT_EQ(shown, 1);
    // Applied at once.
    EXPECT_EQ(run->AudioFile->TagMode, 2);
    // Read from the engine object while the program still runs: uppercase is 2, the space mode 3,
    // the ticked detector 1. A value that only took effect after a restart would fail here.
    EXPECT_EQ(run->AudioFile->CaseMode, 2);
    EXPECT_EQ(run->AudioFile->ReplaceSpacesMode, 3);
    EXPECT_EQ(run->AudioFile->SpacesDetector, 1);
    // The program is shut down before the file is read, so what is compared below is what remains
    // after a complete run.
    run.Close();
  }
  // Differs from kStored in each entry but Case_UseWordsList, whose box is left ticked so that the
  // two typed word lists are stored.
  const std::map<std::string, std::string> want = {{"MinimazeToTray", "0"},
                                                   {"DefaultID3", "2"},
                                                   {"Case_Mode", "2"},
                                                   {"CaseSymbols", "_+"},
                                                   {"Case_UseWordsList", "1"},
                                                   {"CaseUpperWords", "QQ"},
                                                   {"CaseLowerWords", "ww"},
                                                   {"Replace_Spaces_Mode", "3"},
                                                   {"Filename_to_Tag_Spaces_Detector", "1"},
                                                   {"Player_Winamp", "/w/amp"},
                                                   {"Player_Custom", "/usr/bin/vlc"},
                                                   {"Playlist_FullPath", "0"},
                                                   {"Playlist_EXTINF", "1"},
                                                   {"DoubleClickMode", "1"},
                                                   {"Tracklist_ShowHint", "1"},
                                                   {"FoldersTree_DblClick", "0"},
                                                   {"DLG_DeleteTags", "1"},
                                                   {"DLG_FilenameToTag", "1"},
                                                   {"DLG_RenameFiles", "1"},
                                                   {"DLG_SaveTags", "1"},
                                                   {"TabOptions", "4"}};
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  for (const auto& [key, value] : want) {
    // Stops with the key's name when it is missing; at() on the next line would otherwise throw
    // without saying which key it was.
    ASSERT_TRUE(ini.count(key)) << key;
    EXPECT_EQ(ini.at(key), value) << key;
  }
}

// Both ways out are tried in one run, Cancel first and then Escape, with the changes made on two
// pages. A value leaking through from either round would show in the file after the shut-down.
TEST_F(MainWindowTest, CancelAndEscapeChangeNoOption) {
  WriteStored(program);
  {
    TMainRun run;
    run.Start();
    for (bool escape : {false, true}) {
      TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& Form) -> int {
        auto& D = dynamic_cast<TFormOptions&>(Form);
        windriver::Pump();
        ClickOn(D, 0, D.cb_MinToTray);
        ClickOn(D, 4, D.rb_TagEditor);
        TypeInto(D.ed_CaseSymbols, "!!");
        if (escape) windriver::PressKey(D.ed_CaseSymbols->Handle(), VK_ESCAPE);
        else windriver::Click(D.btCancel->Handle(), Middle(D.btCancel));
        windriver::Pump();
        return D.ModalResult();
      });
      // Runs the action directly, so neither the shortcut nor the active window matters here.
      run->actOptions->Execute();
      SetDialogAnswerer(previous);
    }
    run.Close();
  }
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  // The comparison includes TabOptions: the dialog was left on another page than the stored 3, and
  // a cancelled dialog must not remember that page either.
  for (const auto& [key, value] : kStored) EXPECT_EQ(ini.at(key), value) << key;
}

// The dialog opened and closed with OK, untouched, on stored choices other than the
// defaults: each round stores its choices, opens the dialog on the page that shows them
// and compares the settings file written before and after, byte for byte.
TEST_F(MainWindowTest, OkWithoutAChangeWritesTheSameSettingsFile) {
  WriteStored(program);
  // The rounds below are filled by position, so reordering these members would silently change
  // what each round stores.
  struct Round {
    int Page, DoubleClick, CaseMode, Spaces, Id3;
    bool Words;
  };
  // Together the rounds take in case modes 1 to 4, space modes 0 to 3, both tag choices, double
  // click modes 1 and 2, and the word list on and off.
  const Round rounds[] = {
      {4, 1, 3, 2, 1, true},  {4, 2, 1, 1, 2, false}, {1, 1, 4, 0, 2, true},
      {0, 1, 2, 3, 1, false}, {3, 2, 3, 1, 1, true},
  };
  TMainRun run;
  run.Start();
  for (const Round& r : rounds) {
    // A reference to the program's live options, not a copy: the dialog opened by F12 has to see
    // these values.
    TQorOptions& o = *run->Options;
    o.TabOptions = static_cast<std::uint8_t>(r.Page);
    o.DoubleClickMode = static_cast<std::uint8_t>(r.DoubleClick);
    o.Case_Mode = static_cast<std::uint8_t>(r.CaseMode);
    o.Replace_Spaces_Mode = r.Spaces;
    o.DefaultID3 = static_cast<std::uint8_t>(r.Id3);
    o.Case_UseWordsList = r.Words;
    o.Save();
    run->ApplySettings();
    run->SaveSettings();
    // The file is written out before it is read, here and again after the dialog, so both texts
    // come from the same kind of save.
    run->INIFILE->Save();
    const std::string before = testsupport::ReadAll(program.Path("qor.ini"));
    // Proves the round's value reached the disk; otherwise two equally stale files would compare
    // as equal. The line end is part of the search so that 1 cannot match a longer number such as
    // 10.
    ASSERT_NE(before.find("DoubleClickMode=" + std::to_string(r.DoubleClick) + "\r\n"), std::string::npos);
    int shown = 0;
    TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& Form) -> int {
      auto& D = dynamic_cast<TFormOptions&>(Form);
      ++shown;
      windriver::Pump();
      EXPECT_EQ(D.PAGES->ActivePageIndex(), r.Page);
      EXPECT_TRUE(D.EditorRadio(r.DoubleClick)->GetChecked()) << r.DoubleClick;
      windriver::PressKey(D.Handle(), VK_RETURN);
      windriver::Pump();
      return D.ModalResult();
    });
    SetActiveWindow(run->Handle());
    windriver::PressKey(run->Handle(), VK_F12);
    Application->ProcessMessages();
    SetDialogAnswerer(previous);
    EXPECT_EQ(shown, 1);
    // Without this write the comparison could read the old file and pass whatever OK had stored.
    run->INIFILE->Save();
    EXPECT_EQ(testsupport::ReadAll(program.Path("qor.ini")), before)
        << "page " << r.Page << ", double click " << r.DoubleClick << ", case " << r.CaseMode;
  }
  run.Close();
}

// The note beside "Minimize to tray" says the option only minimises: shown exactly while
// the desktop has no tray, as it is when the dialog opens and as it changes while open.
TEST(FormOptions, TheNoTrayNoteFollowsTheDesktop) {
  ScopedTray tray;
  for (const bool present : {true, false}) {
    // Set before the dialog is made, so that the note's first state already belongs to this
    // desktop. With present true the note goes hidden, shown, hidden; with present false it goes
    // shown, hidden, shown.
    tray.Tray.RefuseAdd = !present;
    TFormOptions dialog(nullptr);
    TQorOptions options;
    dialog.LoadFromOptions(options);
    RunOptions(dialog, [&](TFormOptions& D) {
      TLabel* note = D.lb_NoTray;
      EXPECT_EQ(note->Visible(), !present) << "present " << present;
      EXPECT_EQ(note->Parent(), D.TabGeneral);
      EXPECT_NE(note->Caption().find("No system tray"), std::string::npos) << note->Caption();
      // Beside the box, on the page, clear of the tag group below.
      EXPECT_GE(note->Left(), D.cb_MinToTray->Left() + D.cb_MinToTray->Width());
      EXPECT_LE(note->Left() + note->Width(), D.TabGeneral->ClientWidth());
      EXPECT_GE(note->Top(), D.cb_MinToTray->Top() - 4);
      // The desktop's tray comes and goes while the dialog is open.
      tray.Tray.SetPresent(!present);
      // The open dialog learns of the change through messages, so the note is checked after they
      // are handled.
      windriver::Pump();
      EXPECT_EQ(note->Visible(), present) << "present " << !present;
      tray.Tray.SetPresent(present);
      windriver::Pump();
      EXPECT_EQ(note->Visible(), !present) << "present " << present;
      return mrCancel;
    });
  }
}

// Checks what StoreToOptions writes and what it leaves alone. The options start with values that
// differ from the typed ones, so an "old" or a 3 afterwards means the field was skipped.
TEST(FormOptions, CaseRules) {
  const TCaseDefaults defaults = EngineCaseDefaults();
  struct Case {
    const char* What;
    bool UseCase;
    int Radio;  // 0: none switched on
    bool Words;
    bool SetDefaults;
    int WantMode;
    std::string WantLower, WantSymbols;
  };
  // Stored before: Case_Mode 3, lower words "old", symbols "#".
  const Case cases[] = {
      {"filter off stores 0 whatever radio is on", false, 4, true, false, 0, "typed", "typed#"},
      {"filter on stores the radio", true, 1, false, false, 1, "old", "typed#"},
      {"filter on, no radio keeps the old mode", true, 0, false, false, 3, "old", "typed#"},
      {"words stored only with the list box on", true, 2, true, false, 2, "typed", "typed#"},
      {"defaults fill and untick both boxes", true, 2, true, true, 0, "old", defaults.Symbols},
  };
  for (const Case& c : cases) {
    TQorOptions o;
    o.Case_Mode = 3;
    o.CaseLowerWords = "old";
    o.CaseSymbols = "#";
    TFormOptions d(nullptr);
    d.LoadFromOptions(o);
    d.cb_UseCase->SetChecked(c.UseCase);
    // Switching off the four radios first makes the state exact, including the one with none on,
    // where Radio is 0 and the stored mode 3 has to survive.
    for (int m = 1; m <= 4; ++m) d.CaseRadio(m)->SetChecked(false);
    if (c.Radio) d.CaseRadio(c.Radio)->SetChecked(true);
    d.cb_UseCaseWordsList->SetChecked(c.Words);
    d.ed_CaseWords_Lower->SetText("typed");
    d.ed_CaseSymbols->SetText("typed#");
    if (c.SetDefaults) {
      // The button replaces the typed texts and unticks both boxes. Storing then gives mode 0 as
      // the filter is off, keeps "old" because the list box is off, and still writes the default
      // symbols, which do not depend on either box.
      d.btSetDefaultCaseClick(nullptr);
      EXPECT_EQ(d.ed_CaseWords_Lower->Text(), "a in of the on is it aka to at vs feat") << c.What;
      EXPECT_EQ(d.ed_CaseWords_Upper->Text(), "I ATB UB40 U2 NRG ZZ OMD A1 U96 2XLC INXS AC/DC ABBA PPK") << c.What;
      EXPECT_EQ(d.ed_CaseSymbols->Text(), "_ ()[]{}\"&#.,1234567890\\/") << c.What;
      // Counts the characters after the escapes are resolved: 13 signs including the space, 10
      // digits and the two slashes make 25.
      EXPECT_EQ(d.ed_CaseSymbols->Text().size(), 25u);
      EXPECT_FALSE(d.cb_UseCase->GetChecked()) << c.What;
      EXPECT_FALSE(d.cb_UseCaseWordsList->GetChecked()) << c.What;
    }
    d.StoreToOptions(o);
    EXPECT_EQ(o.Case_Mode, c.WantMode) << c.What;
    EXPECT_EQ(o.CaseLowerWords, c.WantLower) << c.What;
    EXPECT_EQ(o.CaseSymbols, c.WantSymbols) << c.What;
  }
}

// Goes through the four combinations to show that the boxes act independently: the radios and the
// symbols follow the filter box, the two word lists follow the list box.
TEST(FormOptions, CaseControlsFollowTheirBoxes) {
  TQorOptions o;
  TFormOptions d(nullptr);
  d.LoadFromOptions(o);
  for (bool useCase : {false, true})
    for (bool words : {false, true}) {
      d.cb_UseCase->SetChecked(useCase);
      d.cb_UseCaseWordsList->SetChecked(words);
      // Called outright, so the result does not depend on whether setting a box from code triggers
      // the update.
      d.UpdateCaseControls();
      for (int m = 1; m <= 4; ++m) EXPECT_EQ(d.CaseRadio(m)->Enabled(), useCase);
      EXPECT_EQ(d.ed_CaseSymbols->Enabled(), useCase);
      EXPECT_EQ(d.ed_CaseSymbols->Color(), useCase ? clWindow : clBtnFace);
      for (TEdit* e : {d.ed_CaseWords_Upper, d.ed_CaseWords_Lower}) {
        EXPECT_EQ(e->Enabled(), words);
        EXPECT_EQ(e->Color(), words ? clWindow : clBtnFace);
      }
    }
}

TEST(FormOptions, EnterIsOkEscapeIsCancel) {
  TQorOptions o;
  for (const auto& [key, want] : {std::pair{VK_RETURN, mrOk}, std::pair{VK_ESCAPE, mrCancel}}) {
    TFormOptions d(nullptr);
    d.LoadFromOptions(o);
    // The key is captured through an initialiser because a structured binding cannot be captured
    // by name before C++20.
    EXPECT_EQ(RunOptions(d,
                         [&, key = key](TFormOptions& D) {
                           // Sent to a check box rather than to the window, so the dialog has to
                           // pick the key up from a child control.
                           windriver::PressKey(D.cb_MinToTray->Handle(), key);
                           windriver::Pump();
                           return D.ModalResult();
                         }),
              want);
  }
}

TEST(FormOptions, TheProgramChoiceLandsUnchangedInItsEdit) {
  TQorOptions o;
  TFormOptions d(nullptr);
  d.LoadFromOptions(o);
  // Carries the path between the two branches of the answerer: the options branch sets it before
  // the click, and the nested call for the file window reads it.
  std::string chosen;
  int asked = 0;
  // One answerer for both windows: the options dialog and the program choice it opens.
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& F) -> int {
    windriver::Pump();
    // A null result means the form is the options dialog. The file window is answered while the
    // options branch is still waiting inside its button click.
    if (auto* files = dynamic_cast<dialogs::TFileDialogForm*>(&F)) {
      ++asked;
      // Opens on "All files" and adds no extension.
      EXPECT_EQ(files->FilterIndex(), 2);
      EXPECT_EQ(files->DefaultExt, "");
      files->NameEdit->SetText(chosen);
      windriver::Click(files->OkButton->Handle(), Middle(files->OkButton));
      windriver::Pump();
      return files->ModalResult();
    }
    auto& D = dynamic_cast<TFormOptions&>(F);
    D.PAGES->SetActivePageIndex(3);
    windriver::Pump();
    for (TButton* b : {D.btOpenWinamp, D.btOpenCustomPlayer}) {
      // Tag 1 marks the button belonging to ed_WinAmpPath. The two paths differ, so a choice
      // landing in the wrong edit would be noticed.
      chosen = b->Tag() == 1 ? "/usr/bin/vlc" : "/usr/local/bin/player";
      windriver::Click(b->Handle(), Middle(b));
      windriver::Pump();
      EXPECT_EQ((b->Tag() == 1 ? D.ed_WinAmpPath : D.edCustomPlayer)->Text(), chosen);
    }
    // The page stays where the user is after the program choice came back.
    EXPECT_EQ(D.PAGES->ActivePageIndex(), 3);
    return mrCancel;
  });
  // RunOptions cannot be used here: it casts whatever form it is given to the options dialog and
  // would throw on the file window.
  ExecuteDialogForm(d);
  SetDialogAnswerer(previous);
  // One file window for each of the two buttons; fewer would mean its checks were skipped.
  EXPECT_EQ(asked, 2);
  // Filter entries are pairs of description and pattern counted from 1, so the index 2 expected
  // above is "All files".
  EXPECT_EQ(d.OpenDialog->Filter, "Exe files (*.exe)|*.exe|All files (*.*)|*.*");
}

}  // namespace formoptions_test
