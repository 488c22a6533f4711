// The simple tag editor as "Tag Editor" opens it (one file, a folder row, stepping with
// Save and Next), copy and paste of a tag through a scripted tag-field chooser, the
// action states by the selection, and the failure report for a read-only file in a
// worker that has given up root's rights. What the files hold afterwards is read by
// mutagen; every file the command should not touch must keep its bytes.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "app/form_search_splash.h"
#include "app/form_tag_editor.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/core/Process.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "uni/UniStdCtrls.h"

extern char** environ;

namespace commands_test {

// The chooser and the other engine windows, answered by the test.
struct ScriptedDialogs : TEngineDialogs {
  std::vector<TTagFieldsModel> Seen;
  std::function<bool(TTagFieldsModel&)> Answer = [](TTagFieldsModel&) { return false; };
  bool TagFields(TTagFieldsModel& Model) override {
    Seen.push_back(Model);
    return Answer(Model);
  }
};

// Runs "Tag Editor" with the editor handed to Act; the editor's modal result.
int RunEditor(TFormMain& F, const std::function<void(TFormTagEditor&)>& Act) {
  int result = -1;
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* editor = dynamic_cast<TFormTagEditor*>(&D);
    EXPECT_TRUE(editor) << D.ClassName();
    if (!editor) return mrCancel;
    // As a modal run leaves it: the main window disabled.
    EnableWindow(F.Handle(), false);
    windriver::Pump();
    Act(*editor);
    windriver::Pump();
    result = editor->ModalResult();
    return result;
  });
  F.actShowTagEditor->Execute();
  SetDialogAnswerer(previous);
  EnableWindow(F.Handle(), true);
  return result;
}

void ClickOn(TWinControl* C) {
  windriver::Click(C->Handle(), POINT{6, 6});
  windriver::Pump();
}

std::string Text(TUniComboBox* Box) { return WideToUTF8(Box->Text()); }

// ---- The simple tag editor

TEST_F(CommandsTest, TheTagEditorOnOneFileShowsItsRowAndWritesAllSevenFields) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Snapshot(2);
  Select(f, {"01 Кино.mp3"});
  // Escape: nothing written.
  EXPECT_EQ(RunEditor(f,
                      [](TFormTagEditor& e) {
                        e.edComment->SetFocus();
                        windriver::PressKey(e.edComment->Handle(), VK_ESCAPE);
                      }),
            mrCancel);
  EXPECT_TRUE(Touched().empty());
  // Enter does not close it.
  RunEditor(f, [](TFormTagEditor& e) {
    e.edComment->SetFocus();
    windriver::PressKey(e.edComment->Handle(), VK_RETURN);
    EXPECT_EQ(e.ModalResult(), mrNone);
    e.SetModalResult(mrCancel);
  });

  const int result = RunEditor(f, [&](TFormTagEditor& e) {
    EXPECT_FALSE(e.MultiFile);
    EXPECT_EQ(e.Caption(), "Norlith Tagvane 2");
    EXPECT_EQ(e.LBNAME->Caption(), "Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "01 Кино.mp3");
    EXPECT_EQ(e.lbPath->Caption(), music + "/");
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(e.Checks[i]->Visible()) << i;
    for (TWinControl* c : std::initializer_list<TWinControl*>{e.edTrack, e.edYear, e.edTitle, e.edAlbum, e.edArtist,
                                                              e.edGenre, e.edComment})
      EXPECT_TRUE(c->Enabled()) << c->Name();
    EXPECT_EQ(Text(e.edTrack), "1");
    EXPECT_EQ(Text(e.edYear), "1988");
    EXPECT_EQ(Text(e.edTitle), "Звезда по имени Солнце");
    EXPECT_EQ(Text(e.edAlbum), "Группа крови");
    EXPECT_EQ(Text(e.edArtist), "Кино");
    EXPECT_EQ(Text(e.edGenre), "Rock");
    EXPECT_EQ(WideToUTF8(e.edComment->Text()), "Комментарий");
    // The row has a picture and no lyrics.
    EXPECT_TRUE(e.IMG_ART->Visible());
    EXPECT_FALSE(e.IMG_LYR->Visible());
    EXPECT_TRUE(e.btN->Enabled());
    EXPECT_TRUE(e.btSN->Enabled());
    // The bar shows the main window's "Export tools", its "Filename to Tag" hidden.
    EXPECT_EQ(e.tbExportTools->LinkSubitems(), f.tbsm_ExportTools);
    EXPECT_EQ(e.tbFilenameToTag->LinkSubitems(), f.tbsm_FilenameToTag);
    EXPECT_FALSE(e.tbFilenameToTag->Visible());
    e.lbPath->SetCaption("/music/");
    HBITMAP shot = windriver::Capture(e.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "app_tag_editor_single", 64, 300));
    DeleteObject(shot);
    e.edYear->SetText(u"1990");
    e.edTitle->SetText(u"Новая звезда");
    ClickOn(e.btS);
  });
  EXPECT_EQ(result, mrOk);
  for (int flag : {tfTrack, tfYear, tfTitle, tfAlbum, tfArtist, tfGenre, tfComment})
    EXPECT_TRUE(f.AudioFile->Fields[flag]) << flag;
  EXPECT_FALSE(f.AudioFile->Fields[tfLyrics]);
  EXPECT_EQ(Changes(2), Lines({"01 Кино.mp3\taTitle\tНовая звезда", "01 Кино.mp3\taYear\t1990"}));
  EXPECT_EQ(Touched(), std::set<std::string>{"01 Кино.mp3"});
  EXPECT_EQ(CompareRows(2), "ok 28");

  // The quick editor on the same single row shows the saved values, its fields labelled.
  EXPECT_EQ(f.mte_Title->Text(), "Новая звезда");
  f.PAGE_VIEWER->SetActivePage(f.TAB_Editor);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.tbViewer->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "app_quick_editor_single", 64, 300));
  DeleteObject(shot);
}

TEST_F(CommandsTest, TheTagEditorOnAFolderRowEditsItsFilesWithTheQuickEditorsBoxes) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  // The quick editor's Album box ticked while two rows were selected.
  Select(f, {"x.mp3", "y.ape"});
  f.cbmte_Box[5]->SetChecked(true);
  Select(f, {"光"});
  ASSERT_TRUE(f.QuickEditorInUse());
  f.PAGE_VIEWER->SetActivePage(f.TAB_Editor);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.tbViewer->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "app_quick_editor_multi", 64, 300));
  DeleteObject(shot);
  Snapshot(2);
  boxes.clear();
  const int result = RunEditor(f, [&](TFormTagEditor& e) {
    EXPECT_TRUE(e.MultiFile);
    EXPECT_EQ(e.LBNAME->Caption(), "Multi file Tag Editor");
    EXPECT_EQ(e.lbFilename->Caption(), "[Multi file Mode]");
    // The folder row's files were selected; the fields show the first of them.
    EXPECT_EQ(f.LIST_Main->SelectedCount(), 4u);
    EXPECT_EQ(Text(e.edTitle), "光");
    EXPECT_EQ(Text(e.edTrack), "1");
    for (TButton* b : {e.btP, e.btN, e.btSP, e.btSN}) EXPECT_FALSE(b->Enabled()) << b->Name();
    for (int i = 0; i < 7; ++i) {
      EXPECT_TRUE(e.Checks[i]->Visible()) << i;
      EXPECT_EQ(e.Checks[i]->Checked(), i == 3) << i;  // Album
    }
    EXPECT_TRUE(e.edAlbum->Enabled());
    EXPECT_FALSE(e.edGenre->Enabled());
    EXPECT_FALSE(e.edComment->Enabled());
    EXPECT_FALSE(e.IMG_ART->Visible());
    HBITMAP editor = windriver::Capture(e.Handle());
    EXPECT_TRUE(goldens::Matches(editor, "app_tag_editor_multi", 64, 300));
    DeleteObject(editor);
    // A box switches its field.
    e.Checks[5]->SetChecked(true);
    EXPECT_TRUE(e.edGenre->Enabled());
    e.Checks[3]->SetChecked(false);
    EXPECT_FALSE(e.edAlbum->Enabled());
    e.edGenre->SetText(u"Jazz");
    e.edTitle->SetText(u"never written");
    ClickOn(e.btS);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(boxes, (std::vector<TBox>{{"Do you really want to SAVE tag(s) / 3 file(s)?", kQuestion}}));
  EXPECT_EQ(
      Changes(2),
      Lines({"Альбом/光/b1.mp3\taGenre\tJazz", "Альбом/光/b2.mp3\taGenre\tJazz", "Альбом/光/c.wma\taGenre\tJazz"}));
  EXPECT_EQ(CompareRows(2), "ok 28");
  // The choice went back to the quick editor.
  EXPECT_TRUE(f.cbmte_Box[3]->Checked());
  EXPECT_FALSE(f.cbmte_Box[5]->Checked());
}

TEST_F(CommandsTest, SaveAndNextWritesEachFileSilentlyAndPrevShowsTheSavedValues) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  f.Options->DLG_SaveTags = true;
  int shown = 0;
  run.Progress()->OnShow = [&](TObject*) { ++shown; };
  Snapshot(2);
  Select(f, {"b1.mp3"});
  boxes.clear();
  RunEditor(f, [&](TFormTagEditor& e) {
    // P&rev on the first file stays; N&ext moves without writing.
    ClickOn(e.btP);
    EXPECT_EQ(e.lbFilename->Caption(), "b1.mp3");
    ClickOn(e.btN);
    EXPECT_EQ(e.lbFilename->Caption(), "b2.mp3");
    ClickOn(e.btP);
    EXPECT_EQ(Text(e.edTitle), "光");
    for (const char* title : {"S1", "S2", "S3"}) {
      e.edTitle->SetText(UTF8ToWide(title));
      ClickOn(e.btSN);
    }
    // The last sibling: saved, and it stays.
    EXPECT_EQ(e.lbFilename->Caption(), "c.wma");
    EXPECT_EQ(Text(e.edTitle), "S3");
    // No refresh ran: the first row still holds what was listed.
    EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "b1.mp3"))->Title), "光");
    // Back: the row is read again from its newer file.
    ClickOn(e.btP);
    EXPECT_EQ(e.lbFilename->Caption(), "b2.mp3");
    EXPECT_EQ(Text(e.edTitle), "S2");
    ClickOn(e.btP);
    EXPECT_EQ(Text(e.edTitle), "S1");
    EXPECT_EQ(Text(e.edArtist), "宇多田ヒカル");
    e.SetModalResult(mrCancel);
  });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(f.Options->DLG_SaveTags);
  EXPECT_FALSE(f.SilentSave);
  EXPECT_EQ(Changes(2),
            Lines({"Альбом/光/b1.mp3\taTitle\tS1", "Альбом/光/b2.mp3\taTitle\tS2", "Альбом/光/c.wma\taTitle\tS3"}));
}

TEST_F(CommandsTest, ADoubleClickOpensTheEditorTheOptionNames) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Select(f, {"07 split.mp3"});
  int opened = 0;
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& D) {
    opened += dynamic_cast<TFormTagEditor*>(&D) ? 1 : 100;
    return int(mrCancel);
  });
  f.Options->DoubleClickMode = 0;
  f.ListDblClick();
  EXPECT_EQ(opened, 1);
  f.Options->DoubleClickMode = 7;
  f.ListDblClick();
  EXPECT_EQ(opened, 1);
  // Nothing selected: the warning, no editor.
  f.Options->DoubleClickMode = 0;
  f.LIST_Main->ClearSelection();
  boxes.clear();
  f.ShowTagEditorExecute();
  EXPECT_EQ(boxes, (std::vector<TBox>{{"No Selected Files!", MB_OK | MB_ICONWARNING}}));
  EXPECT_EQ(opened, 1);
  // Alt+F1 on a row opens it.
  Select(f, {"07 split.mp3"});
  f.UpdateActions();
  f.LIST_Main->SetFocus();
  windriver::PressKey(f.LIST_Main->Handle(), VK_F1, windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(opened, 2);
  SetDialogAnswerer(previous);
}

// ---- Copy and paste

TEST_F(CommandsTest, PasteWritesOnlyTheChosenFieldsOfTheCopiedTag) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  ScriptedDialogs dialogs;
  f.AudioFile->Dialogs = &dialogs;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  Select(f, {"07 split.mp3"});
  f.actCopyTag->Execute();
  EXPECT_EQ(f.actPasteTag->Caption(), "Paste Tag: 3 Split key");
  EXPECT_EQ(f.actPasteTag->Hint(), "Paste Tag( Track:3 Title:Split key Artist:A Album:BC )");
  // A file that does not load (gone since it was listed) is not copied.
  const std::string gone = music + "/10 greatest.mp3";
  fs::remove(gone);
  Select(f, {"10 greatest.mp3"});
  f.actCopyTag->Execute();
  EXPECT_EQ(f.actPasteTag->Caption(), "Paste Tag: 3 Split key");
  EXPECT_EQ(WideToUTF8(f.CopiedTag->Title), "Split key");

  Snapshot(2);
  Select(f, {"09 greatest.mp3"});
  EXPECT_TRUE(f.actPasteTag->Enabled());
  // Cancelled, and confirmed with nothing ticked: nothing written.
  f.actPasteTag->Execute();
  dialogs.Answer = [](TTagFieldsModel&) { return true; };
  f.actPasteTag->Execute();
  EXPECT_TRUE(Touched().empty());
  dialogs.Answer = [](TTagFieldsModel& M) {
    M.Checked[tfTitle] = true;
    M.Checked[tfArtist] = true;
    return true;
  };
  f.actPasteTag->Execute();
  ASSERT_EQ(dialogs.Seen.size(), 3u);
  // The seven default fields can be ticked, none is ticked at first.
  for (int field : TTagFieldsModel::Boxes) {
    const bool basic = field == tfArtist || field == tfAlbum || field == tfTrack || field == tfTitle ||
        field == tfGenre || field == tfYear || field == tfComment;
    EXPECT_EQ(dialogs.Seen[2].Enabled[field], basic) << field;
    EXPECT_FALSE(dialogs.Seen[2].Checked[field]) << field;
  }
  EXPECT_EQ(Changes(2), Lines({"09 greatest.mp3\taArtist\tA", "09 greatest.mp3\taTitle\tSplit key"}));
  EXPECT_EQ(Touched(), std::set<std::string>{"09 greatest.mp3"});
  EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "09 greatest.mp3"))->Title), "Split key");
  EXPECT_TRUE(boxes.empty());

  // Nor is one pasted into: the warning names it, no "OK.".
  const std::string gone2 = music + "/08 no album.mp3";
  fs::remove(gone2);
  Select(f, {"08 no album.mp3"});
  statuses.clear();
  f.actPasteTag->Execute();
  EXPECT_EQ(boxes,
            (std::vector<TBox>{{"Can not Save Tag to file: " + gone2 + " (cannot load: file changed or removed)",
                                MB_OK | MB_ICONWARNING}}));
  ASSERT_FALSE(statuses.empty());
  EXPECT_NE(statuses.back(), "OK.");
  f.AudioFile->Dialogs = f.EngineWindows.get();
}

// The text on the program's clipboard, or "<none>".
std::string ClipboardText() {
  if (!OpenClipboard(nullptr)) return "<closed>";
  std::string out = "<none>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    out = WideToUTF8(static_cast<const char16_t*>(GlobalLock(h)));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

TEST_F(CommandsTest, InAQuickEditorBoxCtrlCAndCtrlVAreTheBoxsOwn) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  ScriptedDialogs dialogs;
  f.AudioFile->Dialogs = &dialogs;
  f.PAGE_VIEWER->SetActivePage(f.TAB_Editor);
  auto chord = [&](char Key) {
    HWND to = GetFocus();
    windriver::KeyDown(to, VK_CONTROL, MK_CONTROL);
    windriver::PressKey(to, Key, MK_CONTROL);
    windriver::KeyUp(to, VK_CONTROL);
    // The program's own loop: a key a shortcut took is not translated into a character.
    Application->ProcessMessages();
  };
  // On the list the keys are the tag's.
  Select(f, {"07 split.mp3"});
  f.LIST_Main->SetFocus();
  f.UpdateActions();
  chord('C');
  EXPECT_EQ(f.actPasteTag->Caption(), "Paste Tag: 3 Split key");
  SnapshotBytes();
  // In the title box of another file they copy and paste text.
  Select(f, {"09 greatest.mp3"});
  const std::string title = f.mte_Title->Text();
  ASSERT_NE(title, "");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  f.mte_Title->SetFocus();
  f.mte_Title->SelectAll();
  chord('C');
  EXPECT_EQ(ClipboardText(), title);
  EXPECT_EQ(f.actPasteTag->Caption(), "Paste Tag: 3 Split key");
  f.UpdateActions();
  EXPECT_FALSE(f.actCopyTag->Enabled());
  EXPECT_FALSE(f.actPasteTag->Enabled());
  f.mte_Comment->SetFocus();
  f.mte_Comment->SetText("");
  chord('V');
  EXPECT_EQ(f.mte_Comment->Text(), title);
  EXPECT_TRUE(dialogs.Seen.empty());
  EXPECT_TRUE(Touched().empty());
  // Back on the list they are the tag's again: the paste asks for its fields.
  f.LIST_Main->SetFocus();
  f.UpdateActions();
  EXPECT_TRUE(f.actPasteTag->Enabled());
  chord('V');
  EXPECT_EQ(dialogs.Seen.size(), 1u);
  f.AudioFile->Dialogs = f.EngineWindows.get();
}

// ---- Action states

TEST_F(CommandsTest, ActionStatesFollowTheSelectionAndTheRowKind) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  struct Case {
    const char* Name;
    std::vector<std::string> Rows;
    bool Editor, Copy;
  };
  const std::vector<Case> cases = {
      {"one file", {"x.mp3"}, true, true},
      {"two files", {"x.mp3", "y.ape"}, true, false},
      {"one folder row", {"Other"}, true, false},
      // Files selected, the focus on a folder row (as after Ctrl+A on a folder row).
      {"a folder row focused among files", {"Other", "x.mp3", "y.ape"}, true, false},
      {"nothing", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(f, c.Rows);
    if (c.Rows.empty()) f.LIST_Main->SetFocusedNode(nullptr);
    f.UpdateActions();
    // The commands of the selection follow the selection, not the focused row's kind.
    for (TAction* a : {f.actShowTagEditor, f.actSaveTag, f.act_DeleteTag, f.actRenameFiles, f.actFileNameToTag})
      EXPECT_EQ(a->Enabled(), c.Editor) << a->Name();
    EXPECT_EQ(f.bt_mte_Save->Enabled(), c.Editor);
    EXPECT_EQ(f.actCopyTag->Enabled(), c.Copy);
    EXPECT_EQ(f.actPasteTag->Enabled(), c.Copy);
  }
  // Each activation of the window brings the states up to date.
  Select(f, {"x.mp3"});
  f.actShowTagEditor->SetEnabled(false);
  f.actCopyTag->SetEnabled(false);
  SendMessageW(f.Handle(), CM_ACTIVATE, 0, 0);
  EXPECT_TRUE(f.actShowTagEditor->Enabled());
  EXPECT_TRUE(f.actCopyTag->Enabled());
  // Delete follows the selection, a folder row's included.
  f.act_DeleteTag->SetEnabled(false);
  Select(f, {"Other"});
  EXPECT_TRUE(f.act_DeleteTag->Enabled());
  // Nothing selected, the focus still on a file row: no tags to delete.
  f.LIST_Main->ClearSelection();
  f.UpdateActions();
  EXPECT_FALSE(f.act_DeleteTag->Enabled());
  // A new list (F5) selects nothing: Delete Tag(s) is off, the quick editor's boxes and the
  // viewer show no row of the old list.
  Select(f, {"x.mp3"});
  f.UpdateActions();
  ASSERT_TRUE(f.act_DeleteTag->Enabled());
  ASSERT_FALSE(f.mte_Title->Text().empty());
  f.BuildList();
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 0u);
  EXPECT_FALSE(f.act_DeleteTag->Enabled());
  for (TComboBox* box : f.mte_Box) EXPECT_EQ(box->Text(), "") << box->Name();
  for (TLabel* label : f.lbv_Tag) EXPECT_EQ(label->Caption(), "") << label->Name();
  // A group row: the editor yes, copy and paste no.
  f.Options->Mask_Structure = "<artist>";
  f.BuildList();
  PGroveNode group = nullptr;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n && !group; n = f.LIST_Main->GetNext(n))
    if (f.NodeData(n)->NodeKind == NODE_GROUP) group = n;
  ASSERT_TRUE(group);
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(group, true);
  f.LIST_Main->SetFocusedNode(group);
  f.UpdateActions();
  EXPECT_TRUE(f.actShowTagEditor->Enabled());
  EXPECT_FALSE(f.actCopyTag->Enabled());
  EXPECT_FALSE(f.actPasteTag->Enabled());
}

// ---- A read-only file

// The run of the read-only case, in a process of its own that may not write the file
// (started by the test below with the folders in the environment).
TEST(ReadOnlySave, DISABLED_SaveAndPasteReportTheFileTheyCannotWrite) {
  const char* folder = std::getenv("TAGVANE_TEST_PROGRAM");
  const char* music = std::getenv("TAGVANE_TEST_MUSIC");
  if (!folder || !music) GTEST_SKIP() << "started by CommandsTest.AReadOnlyFileIsReportedBySaveAndPaste";
  const std::string locked = std::string(music) + "/09 greatest.mp3";
  ASSERT_NE(access(locked.c_str(), W_OK), 0) << "the file is writable";
  std::vector<TBox> seen;
  MessageBoxAnswerer previous =
      SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT Type) {
        seen.push_back({WideToUTF8(Text), Type});
        return (Type & MB_YESNO) ? IDYES : IDOK;
      });
  SetProgramDataFolder(folder);
  {
    TMainRun run;
    run.Start();
    TFormMain& f = *run;
    f.Options->Mask_Structure = "<Files>";
    f.edPath->SetText(music);
    f.actRefreshTracklist->Execute();
    std::vector<std::string> statuses;
    f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
    Select(f, {"07 split.mp3", "09 greatest.mp3"});
    f.Options->DLG_SaveTags = false;
    f.AudioFile->SelectNoFields(f.AudioFile->Fields);
    f.AudioFile->Fields[tfTitle] = true;
    f.AudioFile->Tag.Title = u"Written where allowed";
    f.SaveTagExecute();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(seen[0].Text, "Can not Save Tag to file: " + locked + " (cannot save: permission denied)");
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back(), "OK.");
    // The paste into it through the chooser.
    ScriptedDialogs dialogs;
    dialogs.Answer = [](TTagFieldsModel& M) {
      M.Checked[tfAlbum] = true;
      return true;
    };
    f.AudioFile->Dialogs = &dialogs;
    Select(f, {"07 split.mp3"});
    f.actCopyTag->Execute();
    Select(f, {"09 greatest.mp3"});
    seen.clear();
    statuses.clear();
    f.actPasteTag->Execute();
    EXPECT_EQ(seen,
              (std::vector<TBox>{{"Can not Save Tag to file: " + locked + " (cannot save: permission denied)",
                                  MB_OK | MB_ICONWARNING}}));
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back(), "OK.");
    f.AudioFile->Dialogs = nullptr;
    run.Close();
  }
  SetProgramDataFolder("");
  SetMessageBoxAnswerer(previous);
}

TEST_F(CommandsTest, AReadOnlyFileIsReportedBySaveAndPaste) {
  Snapshot(2);
  const std::string locked = music + "/09 greatest.mp3";
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  // Root writes anything: the worker runs as "nobody", who owns the scratch folders but
  // not the read-only file.
  const bool root = getuid() == 0;
  if (root) {
    for (const fs::path& top : {fs::path(program.Folder()), fs::path(program.Home()), fs::path(music)}) {
      ASSERT_EQ(chown(top.c_str(), 65534, 65534), 0);
      for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(locked.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(place.path().c_str(), 0755), 0);
  }
  // Everything the worker needs is made before the fork.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=ReadOnlySave.DISABLED_SaveAndPasteReportTheFileTheyCannotWrite"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The shard variables of this run would leave the worker nothing to run.
    if (v.rfind("GTEST_SHARD_INDEX=", 0) == 0 || v.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || v.rfind("HOME=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("HOME=" + program.Home());
  env.push_back("TAGVANE_TEST_PROGRAM=" + program.Folder());
  env.push_back("TAGVANE_TEST_MUSIC=" + music);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string log = (place.path() / "worker.log").string();
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  ASSERT_GT(pid, 0);
  int status = 0;
  // The worker is ours alone: ended by us only when it outlives any reasonable run.
  int waited = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (++waited > 6000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(100000);
  }
  const std::string output = testsupport::ReadAll(log);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  // The writable file took the title; the read-only one kept every byte.
  EXPECT_EQ(Changes(2), "07 split.mp3\taTitle\tWritten where allowed\n");
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
}

}  // namespace commands_test
