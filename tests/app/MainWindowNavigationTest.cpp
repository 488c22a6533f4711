// Choosing a folder: the tree at start-up, focus change or double click, the address box,
// Up, Refresh and Open Folder; the path-road flag after each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueFolderDlg.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellDialogs.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace mainnav_test {

using namespace maintest;

std::vector<std::string> Remembered(TFormMain& F) {
  std::vector<std::string> out;
  const TWideStringList& folders = F.AudioFile->QuickList().Folders;
  for (int i = 0; i < folders.GetCount(); ++i) out.push_back(WideToUTF8(folders.Get(i)));
  return out;
}

std::vector<std::string> BoxItems(TFormMain& F) {
  std::vector<std::string> out;
  for (int i = 0; i < F.edPath->Items()->Count(); ++i) out.push_back(F.edPath->Items()->Get(i));
  return out;
}

// The tree's node of a child of Parent by its shown name; null when none.
PGroveNode ChildNamed(TFormMain& F, PGroveNode Parent, const std::string& Name) {
  for (PGroveNode n = F.Tree_Shell->GetFirstChild(Parent); n; n = F.Tree_Shell->GetNextSibling(n))
    if (WideToUTF8(F.Tree_Shell->GetText(n, -1)) == Name) return n;
  return nullptr;
}

POINT NodePoint(TFormMain& F, PGroveNode Node) {
  const RECT r = F.Tree_Shell->GetNodeCellRect(Node, F.Tree_Shell->Header()->MainColumn(), true);
  return POINT{r.left + 4, (r.top + r.bottom) / 2};
}

struct StartedTest : MainWindowTest {
  void StoreSettings(const std::string& Lines) {
    testsupport::WriteAll(program.Path("qor.ini"), ";Automatically generated file. DO NOT MODIFY!!!\r\n" + Lines);
  }
  ~StartedTest() override { SetDialogAnswerer({}); }
};

TEST_F(StartedTest, AnExistingLastFolderIsWhereTheTreeStartsAndNothingElseRuns) {
  const std::string music = program.Home() + "/Music/Альбом";
  fs::create_directories(music);
  StoreSettings("LastFolder=" + music + "\r\nViewer_Index_TAB=2\r\n");
  TMainRun run;
  run.Start();
  EXPECT_EQ(WideToUTF8(run->Tree_Shell->FocusedPath()), music);
  EXPECT_EQ(run->edPath->Text(), music);
  EXPECT_EQ(Remembered(*run), std::vector<std::string>{music});
  EXPECT_EQ(BoxItems(*run), std::vector<std::string>{music});
  EXPECT_EQ(run->PAGE_VIEWER->ActivePageIndex(), 2);
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);
  EXPECT_FALSE(run->Busy());
  EXPECT_TRUE(run->Main_Menu->Enabled());
  EXPECT_TRUE(run->LIST_Main->Enabled());
}

TEST_F(StartedTest, AMissingLastFolderLeavesTheTreeAtItsRootAndChoosesNothing) {
  StoreSettings("LastFolder=" + program.Home() + "/gone\r\n");
  TMainRun run;
  run.Start();
  EXPECT_EQ(run->Tree_Shell->FocusedPath(), u"");
  EXPECT_EQ(run->edPath->Text(), "");
  EXPECT_TRUE(Remembered(*run).empty());
  EXPECT_TRUE(run->Main_Menu->Enabled());
}

TEST_F(StartedTest, InDoubleClickModeAFocusChangeChoosesNothingAndADoubleClickDoes) {
  StoreSettings("FoldersTree_DblClick=1\r\n");
  TMainRun run;
  run.Start();
  PGroveNode desktop = run->Tree_Shell->GetFirst();
  ASSERT_NE(desktop, nullptr);
  PGroveNode home = ChildNamed(*run, desktop, "Home");
  ASSERT_NE(home, nullptr);
  windriver::Click(run->Tree_Shell->Handle(), NodePoint(*run, home));
  windriver::Pump();
  EXPECT_EQ(run->Tree_Shell->FocusedNode(), home);
  EXPECT_EQ(run->edPath->Text(), "");
  EXPECT_TRUE(Remembered(*run).empty());
  windriver::DoubleClick(run->Tree_Shell->Handle(), NodePoint(*run, home));
  windriver::Pump();
  EXPECT_EQ(run->edPath->Text(), program.Home());
  EXPECT_EQ(run->Options->LastFolder, program.Home());
  EXPECT_EQ(Remembered(*run), std::vector<std::string>{program.Home()});
}

TEST_F(StartedTest, AFocusChangeChoosesTheFolderWhenNotInDoubleClickMode) {
  TMainRun run;
  run.Start();
  PGroveNode home = ChildNamed(*run, run->Tree_Shell->GetFirst(), "Home");
  ASSERT_NE(home, nullptr);
  windriver::Click(run->Tree_Shell->Handle(), NodePoint(*run, home));
  windriver::Pump();
  EXPECT_EQ(run->edPath->Text(), program.Home());
  EXPECT_EQ(run->Options->LastFolder, program.Home());
  EXPECT_TRUE(run->Main_Menu->Enabled());
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);
}

TEST_F(StartedTest, UpRefreshAndOpenFolderChooseByPath) {
  TMainRun run;
  run.Start();
  // Every choice scans its folder; "/" with its sub-folders would walk the whole disk.
  run->ttb_SearchSubfolders->SetChecked(false);
  // The tree follows a chosen path a moment after the address box (through the file system
  // for a folder outside its namespace), later on a loaded machine: its focused path is read
  // once it is the one expected, or after a minute.
  const auto treePath = [&](const std::string& expected) {
    for (int i = 0; i < 6000 && WideToUTF8(run->Tree_Shell->FocusedPath()) != expected; ++i) windriver::PumpFor(10);
    return WideToUTF8(run->Tree_Shell->FocusedPath());
  };
  struct {
    const char* from;
    const char* to;
  } ups[] = {{"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}};
  for (const auto& u : ups) {
    run->edPath->SetText(u.from);
    run->actUpFolder->Execute();
    EXPECT_EQ(run->edPath->Text(), u.to) << u.from;
    EXPECT_EQ(run->Options->LastFolder, u.to) << u.from;
    EXPECT_EQ(run->PathRoad(), ROAD_TREE) << u.from;
  }

  // Refresh with a path chooses it, and the tree follows the path.
  const std::string music = program.Home() + "/Music";
  fs::create_directories(music + "/Rock");
  run->edPath->SetText(music);
  run->actRefreshTracklist->Execute();
  EXPECT_EQ(run->Options->LastFolder, music);
  EXPECT_EQ(treePath(music), music);
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);

  // A drop-down entry runs Refresh: the entry chosen by the keyboard becomes the folder.
  ASSERT_GE(run->edPath->Items()->Count(), 2);
  const std::string other = run->edPath->Items()->Get(1);
  run->edPath->SetItemIndex(0);
  run->edPath->SetFocus();
  windriver::PressKey(run->Handle(), VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(run->Options->LastFolder, other);
  EXPECT_EQ(treePath(other), other);
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);

  // A typed path and Enter go there.
  run->edPath->SetFocus();
  run->edPath->SetText("");
  windriver::Type(run->Handle(), UTF8ToWide(music + "/Rock"));
  windriver::PressKey(run->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(run->Options->LastFolder, music + "/Rock");
  EXPECT_EQ(treePath(music + "/Rock"), music + "/Rock");
  // A folder outside the home folder: the tree goes there through the file system.
  testsupport::TempDir outside;
  fs::create_directories(outside.path() / "Outside");
  const std::string away = fs::canonical(outside.path() / "Outside").string();
  run->edPath->SetText(away);
  run->actRefreshTracklist->Execute();
  EXPECT_EQ(run->Options->LastFolder, away);
  EXPECT_EQ(treePath(away), away);
  // Written with a trailing separator, or in other letter case (the file layer finds both),
  // the path still takes the tree there.
  // A folder through a symbolic link made a moment ago: the tree reads its parent again and
  // shows the link's own node, not the folder chosen before.
  fs::create_directory_symlink(away, music + "/Linked");
  run->edPath->SetText(music);
  run->actRefreshTracklist->Execute();
  run->edPath->SetText(music + "/Linked");
  run->actRefreshTracklist->Execute();
  EXPECT_EQ(run->Options->LastFolder, music + "/Linked");
  EXPECT_EQ(treePath(music + "/Linked"), music + "/Linked");
  fs::remove(music + "/Linked");
  for (const std::string& written : {away + "/", music + "/rock"}) {
    run->edPath->SetText(written);
    run->actRefreshTracklist->Execute();
    EXPECT_EQ(treePath(written == away + "/" ? away : music + "/Rock"), written == away + "/" ? away : music + "/Rock")
        << written;
  }
  run->edPath->SetText(music + "/Rock");
  run->actRefreshTracklist->Execute();
  // Up from there: the tree goes up with the address box.
  run->actUpFolder->Execute();
  EXPECT_EQ(run->edPath->Text(), music);
  EXPECT_EQ(treePath(music), music);
  run->edPath->SetText(music + "/Rock");
  run->actRefreshTracklist->Execute();

  // Refresh with an empty address box opens the folder dialog; Open Folder too.
  int asked = 0;
  SetDialogAnswerer([&](TCustomForm& form) {
    ++asked;
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(form);
    const int index = f.FolderList->Items()->IndexOf("Rock");
    EXPECT_GE(index, 0);
    if (index < 0) return static_cast<int>(mrCancel);
    const RECT r = f.FolderList->ItemRect(index);
    windriver::Click(f.FolderList->Handle(), POINT{r.left + 30, (r.top + r.bottom) / 2});
    windriver::Pump();
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return form.ModalResult();
  });
  run->edPath->SetText("  ");
  run->FolderDialog->SetFolder(music);
  run->actRefreshTracklist->Execute();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(run->Options->LastFolder, music + "/Rock");
  EXPECT_EQ(run->edPath->Text(), music + "/Rock");
  EXPECT_EQ(treePath(music + "/Rock"), music + "/Rock");
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);

  SetDialogAnswerer([&](TCustomForm&) {
    ++asked;
    return static_cast<int>(mrCancel);
  });
  run->actOpenFolder->Execute();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(run->Options->LastFolder, music + "/Rock");
  EXPECT_EQ(run->PathRoad(), ROAD_TREE);
}

}  // namespace mainnav_test
