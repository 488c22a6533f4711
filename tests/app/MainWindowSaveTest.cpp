// Every way of saving a tag from the main window (the Tools menu, the "Select / Edit"
// bar's button, the quick editor's own button, the simple tag editor, its Save and Next,
// paste) writes the fields ticked in the editor with the values shown, into exactly the
// selected files: one file, two, a group row, a folder row, in both MP3 tag modes. The
// engine has just read another file each time, as a scan or the viewer leaves it. What
// the files hold afterwards is read by mutagen (scan_fixture.py).
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/form_tag_editor.h"
#include "engine/EngineDialogs.h"
#include "hue/controls/HuePgCtl.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "toolbars/TbrToolbar.h"
#include "uni/UniStdCtrls.h"

namespace commands_test {

namespace {

// The field chooser of paste: Title ticked.
struct TTitleChooser : TEngineDialogs {
  bool TagFields(TTagFieldsModel& Model) override {
    Model.Checked[tfTitle] = true;
    return true;
  }
};

// Runs "Tag Editor" with the editor handed to Act.
void WithEditor(TFormMain& F, const std::function<void(TFormTagEditor&)>& Act) {
  TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* editor = dynamic_cast<TFormTagEditor*>(&D);
    EXPECT_TRUE(editor) << D.ClassName();
    if (!editor) return mrCancel;
    EnableWindow(F.Handle(), false);
    windriver::Pump();
    Act(*editor);
    windriver::Pump();
    return editor->ModalResult();
  });
  F.actShowTagEditor->Execute();
  SetDialogAnswerer(previous);
  EnableWindow(F.Handle(), true);
}

void Press(TWinControl* C) {
  windriver::Click(C->Handle(), POINT{6, 6});
  windriver::Pump();
}

// The item of a bar or menu bound to the action.
TTbrCustomItem* ItemOf(TTbrCustomItem* Parent, TBasicAction* Action) {
  for (int i = 0; i < Parent->Count(); ++i)
    if (Parent->Items(i)->Action() == Action) return Parent->Items(i);
  return nullptr;
}

// The file rows below a row, at any depth, as paths below the folder.
void FilesBelow(TFormMain& F, PGroveNode Row, const std::string& Root, std::vector<std::string>& Out) {
  for (PGroveNode n = F.LIST_Main->GetFirstChild(Row); n; n = F.LIST_Main->GetNextSibling(n)) {
    if (F.NodeData(n)->NodeKind == NODE_FILE)
      Out.push_back(fs::relative(fs::path(F.NodeData(n)->FullFileName), Root).string());
    else FilesBelow(F, n, Root, Out);
  }
}

}  // namespace

TEST_F(CommandsTest, EverySavePathWritesWhatTheEditorShowsIntoExactlyTheSelection) {
  enum TPath { Menu, Toolbar, QuickButton, Editor, SaveAndNext, Paste };
  enum TSelection { OneFile, TwoFiles, GroupRow, FolderRow };
  const char* pathNames[] = {"menu", "toolbar", "quick button", "editor", "save and next", "paste"};
  const char* selectionNames[] = {"one file", "two files", "group row", "folder row"};
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  TTitleChooser chooser;
  f.AudioFile->Dialogs = &chooser;
  f.Options->DLG_SaveTags = true;
  TTbrCustomItem* menuItem = ItemOf(f.mnuTools, f.actSaveTag);
  TTbrCustomItem* barItem = ItemOf(f.tbt_editor->Items(), f.actSaveTag);
  ASSERT_TRUE(menuItem && barItem);
  // The tag a paste takes.
  Select(f, {"11 both.mp3"});
  f.actCopyTag->Execute();
  // MP3 rows only: the tag mode is theirs.
  f.Options->DefaultFileType = 1;
  // The quick editor's page, where its button can be clicked.
  f.PAGE_VIEWER->SetActivePage(f.TAB_Editor);

  for (const int mode : {2, 1}) {
    if (mode == 1)
      for (int i = 0; i < f.tbsm_FileType->Count(); ++i)
        if (f.tbsm_FileType->Items(i)->Caption() == "ID3v1") f.tbsm_FileType->Items(i)->Click();
    ASSERT_EQ(f.AudioFile->TagMode, mode);
    bool first = true;
    for (int path = Menu; path <= Paste; ++path)
      for (int selection = OneFile; selection <= FolderRow; ++selection) {
        // The tag editor's Save and Next and paste work on one file.
        if ((path == SaveAndNext || path == Paste) && selection != OneFile) continue;
        const std::string name = std::string(pathNames[path]) + ", " + selectionNames[selection];
        SCOPED_TRACE(name + ", mode " + std::to_string(mode));
        f.Options->Mask_Structure = selection == GroupRow ? "<artist>" : "<Folders>";
        f.BuildList();
        std::vector<std::string> files;
        if (selection == OneFile) {
          Select(f, {"07 split.mp3"});
          files = {"07 split.mp3"};
        } else if (selection == TwoFiles) {
          Select(f, {"07 split.mp3", "09 greatest.mp3"});
          files = {"07 split.mp3", "09 greatest.mp3"};
        } else {
          PGroveNode row = nullptr;
          for (PGroveNode n = f.LIST_Main->GetFirst(); n && !row; n = f.LIST_Main->GetNext(n)) {
            const TMyNodeData& d = *f.NodeData(n);
            if (selection == FolderRow ? d.NodeKind == NODE_FOLDER && d.FileName == "光"
                                       : d.NodeKind == NODE_GROUP && f.LIST_Main->ChildCount(n) > 1)
              row = n;
          }
          ASSERT_TRUE(row);
          FilesBelow(f, row, music, files);
          f.LIST_Main->ClearSelection();
          f.LIST_Main->SetSelected(row, true);
          f.LIST_Main->SetFocusedNode(row);
        }
        windriver::Pump();
        std::sort(files.begin(), files.end());
        const std::string title =
            path == Paste ? "Both tags" : "Saved " + std::to_string(mode * 10 + path) + std::to_string(selection);
        // The quick editor: in multi-row mode only Title ticked; with one file every box
        // shows the row and is written.
        for (TCheckBox* c : f.cbmte_Box) c->SetChecked(c == f.cbmte_Box[1]);
        if (path != Editor && path != SaveAndNext && path != Paste) f.mte_Title->SetText(title);
        // What the engine holds now is another file's tag, every field chosen.
        f.AudioFile->FileName = UTF8ToWide(music + "/06 LOUD.MP3");
        ASSERT_TRUE(f.AudioFile->LoadFile());
        f.AudioFile->SelectAllFields(f.AudioFile->Fields);
        // The model is read once per mode; each round's Changes keeps it for the next.
        if (first) Snapshot(mode);
        else SnapshotBytes();
        first = false;
        boxes.clear();
        switch (path) {
          case Menu: menuItem->Click(); break;
          case Toolbar: barItem->Click(); break;
          case QuickButton: Press(f.bt_mte_Save); break;
          case Editor:
          case SaveAndNext:
            WithEditor(f, [&](TFormTagEditor& e) {
              e.edTitle->SetText(UTF8ToWide(title));
              if (path == Editor) {
                Press(e.btS);
              } else {
                Press(e.btSN);
                e.SetModalResult(mrCancel);
              }
            });
            break;
          case Paste: f.actPasteTag->Execute(); break;
        }
        // A file named .mp3 that holds no MPEG audio is refused whole: its bytes stay, and
        // the save's report names it in a box of its own.
        const std::string refused = "05 noaudio.mp3";
        const bool refusedOne = std::find(files.begin(), files.end(), refused) != files.end();
        std::string want;
        std::set<std::string> touched;
        for (const std::string& file : files)
          if (file != refused) {
            want += file + "\taTitle\t" + title + "\n";
            touched.insert(file);
          }
        EXPECT_EQ(Changes(mode, true), want);
        EXPECT_EQ(Touched(), touched);
        const bool asked = files.size() > 1;
        EXPECT_EQ(boxes.size(), (asked ? 1u : 0u) + (refusedOne ? 1u : 0u));
      }
  }
}

// A save with no field ticked has nothing to write: it asks nothing, says so and touches no
// file, from the menu (the engine's fields empty) and from the quick editor (no box ticked).
TEST_F(CommandsTest, ASaveWithNoFieldTickedAsksNothingSaysSoAndTouchesNoFile) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  f.Options->DLG_SaveTags = true;
  f.PAGE_VIEWER->SetActivePage(f.TAB_Editor);
  TTbrCustomItem* menuItem = ItemOf(f.mnuTools, f.actSaveTag);
  ASSERT_TRUE(menuItem);
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick editor" : "menu");
    Select(f, {"07 split.mp3", "09 greatest.mp3"});
    windriver::Pump();
    for (TCheckBox* c : f.cbmte_Box) c->SetChecked(false);
    f.mte_Title->SetText("Not saved");
    f.AudioFile->SelectNoFields(f.AudioFile->Fields);
    SnapshotBytes();
    boxes.clear();
    if (quick) Press(f.bt_mte_Save);
    else menuItem->Click();
    EXPECT_EQ(boxes, (std::vector<TBox>{{"No field is ticked: no file was saved.", MB_OK | MB_ICONINFORMATION}}));
    EXPECT_TRUE(Touched().empty());
  }
}

}  // namespace commands_test
