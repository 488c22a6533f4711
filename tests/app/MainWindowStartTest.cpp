// The main window's first start in an empty program folder and its close: the data
// folders, the default mask lists, the window as the defaults lay it out (and its
// picture), and what the close leaves on disk, read without the program's own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/QuickBoxes.h"
#include "engine/maskEditor.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/core/Process.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/platform/gui/Golden.h"
#include "shell/GroveExplorerTree.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"
#include "toolbars/TbrItem.h"

namespace mainstart_test {

using namespace maintest;

TEST_F(MainWindowTest, FirstStartMakesTheFoldersAndTheListsAndShowsTheDefaults) {
  TMainRun run;
  run.Start();
  for (const char* name : DATA_FOLDERS) {
    const std::vector<std::string> found = EntriesNamed(program.Folder(), name);
    ASSERT_EQ(found.size(), 1u) << name;  // "Setup" and "setup" are one folder
    EXPECT_TRUE(fs::is_directory(program.Path(found[0]))) << name;
  }
  // Uses the name as found on disk, since the folder may be spelled "Setup" or "setup" and paths
  // can be case-sensitive.
  const fs::path setup = program.Path(EntriesNamed(program.Folder(), "setup")[0]);
  // mode is the argument that DefaultMaskList takes for the list in that file. The line counts are
  // fixed here as well, because comparing with DefaultMaskList alone would still pass if that
  // function lost entries.
  struct {
    const char* file;
    int mode;
    size_t lines;
  } lists[] = {{"struct_list.dat", 2, 15}, {"rename_mask.dat", 0, 8}, {"filename_to_tag.dat", 1, 8}};
  for (const auto& l : lists) {
    const std::vector<std::string> lines = FileLines(setup / l.file);
    EXPECT_EQ(lines.size(), l.lines) << l.file;
    EXPECT_EQ(lines, DefaultMaskList(l.mode)) << l.file;
  }

  TFormMain& f = *run;
  EXPECT_EQ(f.BoundsRect().left, 50);
  EXPECT_EQ(f.BoundsRect().top, 50);
  EXPECT_EQ(f.Width(), 800);
  EXPECT_EQ(f.Height(), 600);
  // The folder tree is wider than the stored default of 100, as its names ask (below).
  EXPECT_GT(f.DkSplitter->Position(), 100);
  EXPECT_EQ(f.tbViewer->Height(), 125);
  EXPECT_EQ(f.Panel_Picture->Width(), 110);
  // First-run width. It is not the 360 that the settings test expects in place of an unusable
  // stored value, so the two defaults have to be kept apart.
  EXPECT_EQ(f.Panel_Lyrics->Width(), 200);
  EXPECT_EQ(f.Caption(), "Norlith Tagvane 2 ");
  EXPECT_EQ(f.Panel_V_Grad->Caption(), "For HELP press F1");
  EXPECT_EQ(f.Options->Mask_Structure, "<Folders>");
  // Likewise a first-run value: an empty stored rename mask becomes "<track> - <title>", without
  // the album.
  EXPECT_EQ(f.Options->Mask_Rename, "<album> - <track> - <title>");
  EXPECT_EQ(f.Options->Mask_FilenameToTag, "<album> - <track> - <title>");
  EXPECT_FALSE(f.FirstShow);
  EXPECT_FALSE(f.Busy());

  // Lets waiting window messages be handled before the picture is taken, so that it shows the
  // finished window. The bitmap belongs to the caller, who deletes it below.
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.Handle());
  EXPECT_TRUE(goldens::Matches(shot, "app_main_window_first_start", 8, 400));
  DeleteObject(shot);
}

// The bars of the top dock as they stand: name, row, place, size, shown.
struct TBarPlace {
  // The defaulted comparison covers every field, so two layouts are equal only if each bar agrees
  // in place, size and visibility.
  std::string Name;
  int Row, Pos, Width, Height;
  bool Shown;
  bool operator==(const TBarPlace&) const = default;
};
// Hidden bars are listed too. Sorting by name makes the result independent of the order in
// DockList, so lists from two runs can be compared directly.
std::vector<TBarPlace> BarPlaces(TFormMain& F) {
  std::vector<TBarPlace> places;
  for (TTbrCustomDockableWindow* bar : F.TBDockUp->DockList())
    places.push_back(
        {bar->Name(), bar->EffectiveDockRow, bar->EffectiveDockPos, bar->Width(), bar->Height(), bar->Visible()});
  std::sort(places.begin(), places.end(), [](const TBarPlace& A, const TBarPlace& B) { return A.Name < B.Name; });
  return places;
}
// Used by the test framework to print a bar when a check fails, for instance "tbtPath row 2 at 0
// 200x24 hidden". It has to be in the namespace of TBarPlace to be found.
std::ostream& operator<<(std::ostream& Out, const TBarPlace& P) {
  return Out << P.Name << " row " << P.Row << " at " << P.Pos << " " << P.Width << "x" << P.Height
             << (P.Shown ? "" : " hidden");
}

TEST_F(MainWindowTest, TheFirstLayoutLeavesRoomForTheListTheTreeNamesAndTheQuickEditor) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  // The row counts and widths below are meant for this window size, so the test stops here if it
  // differs.
  ASSERT_EQ(f.Width(), 800);
  ASSERT_EQ(f.Height(), 600);

  // The menu on its row, the shown bars on at most three rows below it.
  int lowest = 0;
  // Rows count from 0 and the menu has row 0, so a lowest row of 3 means at most three rows of
  // bars. Hidden bars are left out because they take no room.
  for (const TBarPlace& p : BarPlaces(f))
    if (p.Shown) lowest = std::max(lowest, p.Row);
  EXPECT_LE(lowest, 3) << ::testing::PrintToString(BarPlaces(f));
  EXPECT_EQ(f.Main_Menu->EffectiveDockRow, 0);
  for (const TBarPlace& p : BarPlaces(f))
    if (p.Shown && p.Name != "Main_Menu") {
      EXPECT_GT(p.Row, 0) << p;
    }
  // One bar shows the file types.
  EXPECT_TRUE(f.tbt_Formats_Tabs->Visible());
  EXPECT_FALSE(f.tbt_Types->Visible());

  // At least 14 whole rows of the list under its header.
  const int rows = (f.LIST_Main->ClientHeight() - f.LIST_Main->Header()->Height()) / f.LIST_Main->DefaultNodeHeight();
  // The division drops a row that is only partly visible: 280 pixels with rows of 18 count as 15,
  // not 16.
  EXPECT_GE(rows, 14) << "client " << f.LIST_Main->ClientHeight();

  // The tree's names, and those one level below "Computer", are whole.
  GroveExplorerTree::TGroveExplorerTreeview* tree = f.Tree_Shell;
  const TColumnIndex column = tree->Header()->MainColumn();
  PGroveNode computer = nullptr;
  // Walks the visible nodes and compares the text of the main column, the one that holds the
  // names.
  for (PGroveNode n = tree->GetFirstVisible(); n; n = tree->GetNextVisible(n))
    if (tree->GetText(n, column) == u"Computer") computer = n;
  ASSERT_TRUE(computer);
  // Expanded before the children are listed and the column is measured, so that the width checked
  // at the end includes the names one level down.
  tree->SetExpanded(computer, true);
  std::vector<std::u16string> below;
  for (PGroveNode n = tree->GetFirstVisibleChild(computer); n; n = tree->GetNextVisibleSibling(n))
    below.push_back(tree->GetText(n, column));
  EXPECT_NE(std::find(below.begin(), below.end(), u"File System"), below.end());
  // The widest name has to fit into the client width, otherwise it would be cut off or need
  // scrolling.
  EXPECT_LE(tree->GetMaxColumnWidth(column), tree->ClientWidth());

  // The quick editor: its tab has its caption, and every box and button lies inside the page.
  EXPECT_EQ(f.TAB_Editor->Caption(), u"Editor");
  // The editor page is brought to the front and its messages handled first, so the positions read
  // below are those of a page on show.
  f.PAGE_VIEWER->SetActivePageIndex(1);
  windriver::Pump();
  // Bounds of a control are relative to its parent, so the outer rectangle starts at 0,0 and has
  // the page's client size. The buttons are measured against their group in the same way.
  const RECT page{0, 0, f.TAB_Editor->ClientWidth(), f.TAB_Editor->ClientHeight()};
  // Touching an edge counts as inside, because right and bottom are the first positions beyond a
  // rectangle.
  auto inside = [](const RECT& Outer, const RECT& R) {
    return R.left >= Outer.left && R.top >= Outer.top && R.right <= Outer.right && R.bottom <= Outer.bottom;
  };
  for (TComboBox* box : f.mte_Box) EXPECT_TRUE(inside(page, box->BoundsRect())) << box->Name();
  EXPECT_TRUE(inside(page, f.gbControl->BoundsRect()));
  const RECT group{0, 0, f.gbControl->ClientWidth(), f.gbControl->ClientHeight()};
  for (TControl* button : {static_cast<TControl*>(f.bt_mte_Save), static_cast<TControl*>(f.bt_mte_Delete)})
    EXPECT_TRUE(inside(group, button->BoundsRect())) << button->Name();
  // Two columns, the left one filled first: each box above the next of its column, the
  // right column left of the group.
  const int boxRows = (kQuickBoxCount + 1) / 2;
  // boxRows rounds up, so with an odd count the left column has one box more. With nine boxes it
  // would be 5, and i = 4 is skipped: box 4 ends the left column and box 5 starts the right one,
  // so neither is above the other.
  for (int i = 0; i + 1 < kQuickBoxCount; ++i)
    if ((i + 1) % boxRows != 0) {
      EXPECT_LE(f.mte_Box[i]->BoundsRect().bottom, f.mte_Box[i + 1]->BoundsRect().top) << i;
    }
  // The top boxes of the two columns stand for their columns here: left column, right column, then
  // the group, with no overlap.
  EXPECT_LE(f.mte_Box[0]->BoundsRect().right, f.mte_Box[boxRows]->BoundsRect().left);
  EXPECT_LE(f.mte_Box[boxRows]->BoundsRect().right, f.gbControl->Left());
}

TEST_F(MainWindowTest, AStoredLayoutComesBackAsItWas) {
  std::vector<TBarPlace> before;
  {
    TMainRun run;
    run.Start();
    // Each change departs from the first layout, in which this bar is hidden, so a restart that
    // merely laid out the defaults again would fail.
    run->tbt_Types->SetVisible(true);
    run->TB_Tools->SetDockRow(1);
    run->DkSplitter->SetPosition(230);
    windriver::Pump();
    // Taken after the messages are handled and before the close, while the bars still stand as the
    // user would see them.
    before = BarPlaces(*run);
    EXPECT_TRUE(run.Close());
  }
  TMainRun run;
  run.Start();
  EXPECT_EQ(run->DkSplitter->Position(), 230);
  EXPECT_EQ(BarPlaces(*run), before);
  EXPECT_EQ(run->tbt_Formats_Tabs->ClientAreaHeight(), 24);
}

TEST_F(MainWindowTest, CloseWritesTheSettingsTheToolbarLayoutAndTheColumnLayout) {
  const std::string folder = program.Home();
  {
    TMainRun run;
    run.Start();
    // Position, size, splitter and viewer height all differ from their defaults, so a close that
    // wrote defaults would be noticed.
    run->SetBounds(60, 70, 700, 500);
    run->DkSplitter->SetPosition(140);
    run->tbViewer->SetHeight(150);
    run->edPath->SetText(folder);
    run->ttb_SearchSubfolders->SetChecked(false);
    EXPECT_TRUE(run.Close());
    // The run object outlives the close, so the form's fields can still be read here.
    EXPECT_EQ(run->AudioFile, nullptr);  // freed by the shut-down
  }
  const std::vector<std::string> lines = FileLines(program.Path("qor.ini"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], ";Automatically generated file. DO NOT MODIFY!!!");
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  // The picture and lyrics widths were not changed above; their values show that untouched
  // settings are written as well.
  const std::map<std::string, std::string> want = {{"Main_Left", "60"},
                                                   {"Main_Top", "70"},
                                                   {"Main_Width", "700"},
                                                   {"Main_Height", "500"},
                                                   {"TreeFolders_Width", "140"},
                                                   {"Viewer_Height", "150"},
                                                   {"Viewer_Image_Panel", "110"},
                                                   {"Viewer_Lyrics", "200"},
                                                   {"LastFolder", folder},
                                                   {"Scan_Subfolders", "0"},
                                                   {"Maximize", "0"},
                                                   {"Viewer_Visible", "1"}};
  // A missing key is reported as "<missing>" under its own name and the loop goes on, where at()
  // alone would throw and end the test.
  for (const auto& [key, value] : want) EXPECT_EQ(ini.count(key) ? ini.at(key) : "<missing>", value) << key;
  // The bars' layout is kept in the registry store and not in the ini file, with a subkey for a
  // bar under its name.
  EXPECT_TRUE(RegistryKeyExists("Software\\Brelmont\\Norlith Tagvane\\Toolbars"));
  EXPECT_TRUE(RegistryKeyExists("Software\\Brelmont\\Norlith Tagvane\\Toolbars\\tbtPath"));
  const fs::path setup = program.Path(EntriesNamed(program.Folder(), "setup")[0]);
  EXPECT_TRUE(fs::is_regular_file(setup / "column_default.hdr"));
  EXPECT_GT(fs::file_size(setup / "column_default.hdr"), 0u);
}

TEST_F(MainWindowTest, DebugOnTheCommandLineTellsWhereTheLogIsAboveEveryOtherWindow) {
  std::vector<std::u16string> boxes;
  std::vector<UINT> types;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT type) {
    boxes.push_back(text);
    types.push_back(type);
    return IDOK;
  });
  const std::string exe = ExecutablePath();
  const char* debug[] = {exe.c_str(), "debug"};
  // Neither run calls Start, so the box has to come from making the window. The second run,
  // without the word, must add no box; that is why exactly one is expected in the end.
  SetCommandLine(2, debug);
  { TMainRun run; }
  const char* plain[] = {exe.c_str()};
  SetCommandLine(1, plain);
  { TMainRun run; }
  SetMessageBoxAnswerer(nullptr);

  // The folder string is joined without a separator, so it has to end in one. A program called
  // "app" would give "app_DEBUG.TXT".
  const std::string log = program.Folder() + fs::path(exe).filename().string() + "_DEBUG.TXT";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(WideToUTF8(boxes[0]), "Debug mode Enabled. See file: " + log);
  // Above the stay-on-top splash that is showing while the window is made.
  EXPECT_TRUE(types[0] & MB_TOPMOST);
  const std::vector<std::string> lines = FileLines(log);
  // Guards the access to lines[1], where the opening banner is looked for.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines[1].find(":::::::: START DEBUG INFORMATION :::::::::"), std::string::npos);
}

}  // namespace mainstart_test
