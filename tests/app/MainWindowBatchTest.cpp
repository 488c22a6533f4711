// The Tools commands on the scanned fixture folder through a scripted set of the engine's
// windows: each command's guard, question, window, progress, refresh and status; the mask
// menus, the mask editors, quick rename, and the two mask previews. The files are read back
// by mutagen (scan_fixture.py), the folders by Python's os.walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "app/form_test_rename.h"
#include "engine/QUMA.h"
#include "engine/maskEditor.h"
#include "grove/GroveTrees.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tags/forms/form_GenresEditor.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"
#include "toolbars/TbrView.h"

namespace batch_test {

using namespace maintest;
using namespace scanfix;

using commands_test::kQuestion;
using commands_test::Lines;
using commands_test::RowNamed;
using commands_test::Select;
using commands_test::TBox;

constexpr UINT kInfo = MB_OK | MB_ICONINFORMATION;
constexpr UINT kWarning = MB_OK | MB_ICONWARNING;

// The engine's windows as a script: every call is recorded with whether the progress
// window was up, the Hook may change the model, Answer is OK or Cancel.
struct TScriptDialogs : TEngineDialogs {
  TFormMain* Form = nullptr;
  std::vector<std::string> Calls;
  bool Answer = true;
  std::function<void(TAdvWizardModel&)> Adv;
  std::function<void(TTrackFormatModel&)> Track;
  std::function<void(TID3SyncModel&)> Sync;
  std::function<void(TReplaceModel&)> Replace;
  std::function<void(TCSVWizardModel&)> CSV;
  std::function<void(TRenameModel&)> Rename;
  std::function<void(TMaskEditorModel&)> Mask;
  std::u16string Folder;

  bool Note(const char* Name) {
    Calls.push_back(std::string(Name) + (Form->Busy() ? " +progress" : ""));
    return Answer;
  }
  template <class M, class F>
  bool Run(const char* Name, M& Model, const F& Hook) {
    if (Hook) Hook(Model);
    return Note(Name);
  }
  bool AdvWizard(TAdvWizardModel& M) override { return Run("AdvWizard", M, Adv); }
  bool TrackFormat(TTrackFormatModel& M) override { return Run("TrackFormat", M, Track); }
  bool ID3Sync(TID3SyncModel& M) override { return Run("ID3Sync", M, Sync); }
  bool ReplaceWizard(TReplaceModel& M) override { return Run("ReplaceWizard", M, Replace); }
  bool CSVWizard(TCSVWizardModel& M) override { return Run("CSVWizard", M, CSV); }
  bool HTMLWizard(THTMLWizard&) override { return Note("HTMLWizard"); }
  bool QuickRename(TRenameModel& M) override { return Run("QuickRename", M, Rename); }
  bool MaskEditor(TMaskEditorModel& M) override { return Run("MaskEditor", M, Mask); }
  bool ChooseFolder(std::u16string& F) override {
    F = Folder;
    return Note("ChooseFolder");
  }
};

// Script steps run from inside the menus' tracking loop, one per timer tick.
std::deque<std::function<void()>> gMenuSteps;
void RunMenuStep(HWND Wnd, UINT, UINT_PTR Id, DWORD) {
  if (gMenuSteps.empty()) {
    KillTimer(Wnd, Id);
    return;
  }
  auto step = std::move(gMenuSteps.front());
  gMenuSteps.pop_front();
  step();
}

// The deepest open menu's view and the window it is drawn in.
std::pair<TTbrView*, TWinControl*> DeepestMenu(TFormMain& F) {
  TTbrView* view = F.Main_Menu->View();
  TWinControl* window = F.Main_Menu;
  while (view->OpenViewerView()) {
    window = view->OpenViewerWindow();
    view = view->OpenViewerView();
  }
  return {view, window};
}

// The menu bar's Top, then each caption of Path, chosen as a user does: a press on Top in
// the menu bar opens it; each item is pointed at with the mouse, a submenu opened with the
// Right key, the last item clicked. The command runs once the menu loop has ended. False
// when an item was not found in its open menu.
bool ChooseFromMenu(TFormMain& F, TTbrCustomItem* Top, const std::vector<std::string>& Path) {
  bool found = true;
  TTbrView* bar = F.Main_Menu->View();
  TTbrItemViewer* tools = nullptr;
  for (int k = 0; k < bar->ViewerCount(); ++k)
    if (bar->Viewers(k)->Item == Top) tools = bar->Viewers(k);
  if (!tools) return false;
  const POINT press{(tools->BoundsRect.left + tools->BoundsRect.right) / 2,
                    (tools->BoundsRect.top + tools->BoundsRect.bottom) / 2};
  const HWND menuBar = F.Main_Menu->Handle();
  gMenuSteps.push_back([menuBar, press] { windriver::MouseUp(menuBar, press); });
  for (size_t i = 0; i < Path.size(); ++i) {
    const bool last = i + 1 == Path.size();
    gMenuSteps.push_back([&F, &found, caption = Path[i], last] {
      auto [view, window] = DeepestMenu(F);
      TTbrItemViewer* viewer = nullptr;
      for (int k = 0; k < view->ViewerCount(); ++k)
        if (view->Viewers(k)->Item->Caption() == caption && view->Viewers(k)->Show) viewer = view->Viewers(k);
      if (!viewer || window == F.Main_Menu) {
        found = false;
        return;
      }
      const RECT& r = viewer->BoundsRect;
      const POINT at{r.left + 8, (r.top + r.bottom) / 2};
      windriver::MouseMove(window->Handle(), at);
      if (last) windriver::Click(window->Handle(), at);
      else windriver::PressKey(window->Handle(), VK_RIGHT);
    });
  }
  // A script that went wrong still ends the loop.
  for (int i = 0; i < 4; ++i)
    gMenuSteps.push_back([] {
      if (HWND capture = GetCapture()) windriver::PressKey(capture, VK_ESCAPE);
    });
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, RunMenuStep);
  windriver::MouseMove(menuBar, press);
  windriver::MouseDown(menuBar, press);
  windriver::Pump();
  KillTimer(nullptr, timer);
  gMenuSteps.clear();
  windriver::Pump();
  return found;
}

bool ChooseFromTools(TFormMain& F, const std::vector<std::string>& Path) { return ChooseFromMenu(F, F.mnuTools, Path); }

// The first window below Parent whose control is of the class Name.
HWND ChildOfClass(HWND Parent, const std::string& Name) {
  struct Search {
    const std::string* Name;
    HWND Found = nullptr;
  } search{&Name};
  EnumChildWindows(
      Parent,
      [](HWND W, LPARAM P) -> BOOL {
        auto* s = reinterpret_cast<Search*>(P);
        TWinControl* c = FindControl(W);
        if (!c || c->ClassName() != *s->Name) return TRUE;
        s->Found = W;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

struct BatchTest : commands_test::CommandsTest {
  TScriptDialogs script;

  void TearDown() override {
    CommandsTest::TearDown();
    SetDialogAnswerer({});
  }

  // Started on the fixture grouped by folders; the engine's windows are the script unless
  // the test keeps the real ones.
  void StartOn(TMainRun& Run, bool Scripted = true) {
    CommandsTest::StartOn(Run, "<Folders>");
    script.Form = &*Run;
    if (Scripted) Run->AudioFile->Dialogs = &script;
  }
  // Title and track of the two files the table works on, read by mutagen.
  std::string TwoTags() {
    std::string out;
    testsupport::Run(kPython +
                         " -c 'import sys\nfrom mutagen.id3 import ID3\nfor p in sys.argv[1:]:\n t=ID3(p); "
                         "print(t.get(\"TIT2\"), \"/\", t.get(\"TRCK\"))' " +
                         Q(music + "/07 split.mp3") + " " + Q(music + "/09 greatest.mp3"),
                     &out);
    return out;
  }
  // The names in a folder (os.listdir), sorted, one per line.
  static std::string ListDir(const std::string& Folder) {
    std::string out;
    testsupport::Run(kPython + " -c 'import os,sys; print(\"\\n\".join(sorted(os.listdir(sys.argv[1]))))' " + Q(Folder),
                     &out);
    return out;
  }
};

const std::vector<std::string> kTwo = {"07 split.mp3", "09 greatest.mp3"};

// The batch table: per command its guard, question, window (and whether the progress
// window was up meanwhile), the refresh that follows, the status texts and the files'
// changes read by mutagen. A row the commands never touch carries a mark: a full refresh
// rebuilds the rows and loses it, a quick refresh reads only the changed files again.
TEST_F(BatchTest, EachCommandGuardsAsksRunsRefreshesAndReports) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  std::vector<std::string> loads;
  f.OnLoadFile = [&](const std::string& Name) { loads.push_back(Name); };
  f.Options->Mask_FilenameToTag = "<track> <title>";

  struct Case {
    const char* Name;
    std::vector<std::string> Rows;
    std::function<void()> Command;
    std::function<void()> Prepare;
    bool Answer;  // the window's
    std::deque<int> Boxes;  // the message boxes' answers
    std::vector<TBox> Expected;
    std::vector<std::string> Calls;
    const char* Refresh;  // "none", "quick", "full"
    std::vector<std::string> Statuses;
    std::string Tags;  // title / track of the two files afterwards; "" for unchanged
  };
  const std::string two = "Do you really want to write Tags / 2 file(s)?";
  const TBox none = {"No Selected files.", kInfo};
  auto tags = [](const char* T1, const char* N1, const char* T2, const char* N2) {
    return std::string(T1) + " / " + N1 + "\n" + T2 + " / " + N2 + "\n";
  };
  const std::vector<Case> cases = {
      {"word replacement",
       kTwo,
       [&] { f.actReplaceWizard->Execute(); },
       [&] {
         script.Replace = [](TReplaceModel& M) {
           M.Rows = {{u"key", u"lock"}};
           M.Checks = {false, true, false, false, false, false, false, false};
         };
       },
       true,
       {},
       {},
       {"ReplaceWizard +progress"},
       "quick",
       {},
       tags("Split lock", "3", "Hit one", "05/12")},
      {"advanced wizard, nothing selected",
       {},
       [&] { f.actMegaWizard->Execute(); },
       {},
       true,
       {},
       {none},
       {},
       "none",
       {"OK."},
       ""},
      {"advanced wizard, fill titles",
       kTwo,
       [&] { f.actMegaWizard->Execute(); },
       [&] {
         script.Adv = [](TAdvWizardModel& M) {
           M.MultiTag = true;
           M.mtFields = {false, true, false, false, false, false, false};
           M.Values.Title = u"Wizard title";
         };
       },
       true,
       {},
       {},
       {"AdvWizard +progress"},
       "quick",
       {"OK."},
       tags("Wizard title", "3", "Wizard title", "05/12")},
      {"advanced wizard, cancelled",
       kTwo,
       [&] { f.actMegaWizard->Execute(); },
       {},
       false,
       {},
       {},
       {"AdvWizard +progress"},
       "none",
       {"OK."},
       ""},
      {"file name to tag, nothing selected",
       {},
       [&] { f.actFileNameToTag->Execute(); },
       {},
       true,
       {},
       {none},
       {},
       "none",
       {},
       ""},
      {"file name to tag, No",
       kTwo,
       [&] { f.actFileNameToTag->Execute(); },
       {},
       true,
       {IDNO},
       {{two, kQuestion}},
       {},
       "none",
       {},
       ""},
      {"file name to tag, Yes",
       kTwo,
       [&] { f.actFileNameToTag->Execute(); },
       {},
       true,
       {IDYES},
       {{two, kQuestion}},
       {},
       "quick",
       {"OK."},
       tags("split", "07", "greatest", "09")},
      {"rename asks with 0, then the notice",
       {},
       [&] { f.actRenameFiles->Execute(); },
       {},
       true,
       {IDYES},
       {{"Do you really want to RENAME 0 file(s)?", kQuestion}, none},
       {},
       "none",
       {},
       ""},
      {"rename, No",
       kTwo,
       [&] { f.actRenameFiles->Execute(); },
       {},
       true,
       {IDNO},
       {{"Do you really want to RENAME 2 file(s)?", kQuestion}},
       {},
       "none",
       {},
       ""},
      {"track numbers",
       kTwo,
       [&] { f.actFormatTrackNumbers->Execute(); },
       [&] {
         script.Track = [](TTrackFormatModel& M) {
           M.AutoFill = true;
           M.Start = 9;
           M.Single = true;
           M.Length = 3;
         };
       },
       true,
       {},
       {},
       {"TrackFormat"},
       "quick",
       {"Start: [Track format]...", "OK."},
       tags("split", "009", "greatest", "010")},
      {"track numbers, cancelled",
       kTwo,
       [&] { f.actFormatTrackNumbers->Execute(); },
       {},
       false,
       {},
       {},
       {"TrackFormat"},
       "none",
       {"Start: [Track format]...", "OK."},
       ""},
      {"ID3 synchronisation, cancelled",
       kTwo,
       [&] { f.actID3Synchronization->Execute(); },
       {},
       false,
       {},
       {},
       {"ID3Sync +progress"},
       "none",
       {"OK."},
       ""},
      {"ID3 synchronisation",
       kTwo,
       [&] { f.actID3Synchronization->Execute(); },
       {},
       true,
       {},
       {},
       {"ID3Sync +progress"},
       "full",
       {"OK."},
       ""},
      {"HTML export",
       kTwo,
       [&] { f.actWizard_HTML->Execute(); },
       {},
       false,
       {},
       {},
       {"HTMLWizard +progress"},
       "none",
       {},
       ""},
  };
  // What the scan says while it runs again is the scan's, not the command's.
  const std::set<std::string> scanTexts = {"Build Tree structure...", "Scan files...", "Search completed."};
  std::string last = TwoTags();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    f.LIST_Main->ClearSelection();
    if (!c.Rows.empty()) Select(f, c.Rows);
    script = TScriptDialogs{};
    script.Form = &f;
    script.Answer = c.Answer;
    if (c.Prepare) c.Prepare();
    boxes.clear();
    answers = c.Boxes;
    statuses.clear();
    TMyNodeData* marked = f.NodeData(RowNamed(f, "12 plain.ogg"));
    marked->Encoder = "mark";
    loads.clear();
    c.Command();
    EXPECT_EQ(boxes, c.Expected);
    EXPECT_EQ(script.Calls, c.Calls);
    std::vector<std::string> said;
    for (const std::string& s : statuses)
      if (!scanTexts.count(s)) said.push_back(s);
    if (c.Refresh == std::string("full")) said.erase(said.begin(), said.end() - std::min<size_t>(said.size(), 1));
    EXPECT_EQ(said, c.Statuses);
    const std::string now = TwoTags();
    EXPECT_EQ(now, c.Tags.empty() ? last : c.Tags);
    last = now;
    const bool rebuilt = f.NodeData(RowNamed(f, "12 plain.ogg"))->Encoder != "mark";
    const std::string refresh = rebuilt ? "full" : loads.empty() ? "none" : "quick";
    EXPECT_EQ(refresh, c.Refresh);
  }
  // The synchronisation wrote ID3v1 tags from the ID3v2 values (eyeD3 reads them).
  std::string v1;
  testsupport::Run("eyeD3 -1 " + Q(music + "/07 split.mp3") + " 2>&1", &v1);
  EXPECT_NE(v1.find("split"), std::string::npos) << v1;
  // The choices kept: the track format and the word pairs.
  EXPECT_EQ(f.Options->FormatTrack_Len, 3);
  EXPECT_EQ(f.Options->Replace_Words, "key\tlock");
}

// The rename by the mask of a mask item, the names checked with os.listdir; the item sets
// the option, the viewer's box and the hint first. Without a selection: the warning.
TEST_F(BatchTest, AMaskItemSetsTheMaskAndRenamesOrWarns) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  TTbrCustomItem* item = nullptr;
  for (int i = 0; i < f.tbsm_Rename->Count(); ++i)
    if (f.tbsm_Rename->GetItem(i)->Caption() == "<track> - <title>") item = f.tbsm_Rename->GetItem(i);
  ASSERT_TRUE(item) << "the default list holds it: " << ::testing::PrintToString(Captions(f.tbsm_Rename));
  f.LIST_Main->ClearSelection();
  ASSERT_TRUE(ChooseFromTools(f, {"Rename", "<track> - <title>"}));
  EXPECT_EQ(f.Options->Mask_Rename, "<track> - <title>");
  EXPECT_EQ(f.CB_REN_Mask->Text(), "<track> - <title>");
  EXPECT_EQ(f.tbsm_Rename->Hint(), "Selected mask: <track> - <title>");
  EXPECT_TRUE(item->Checked());
  EXPECT_EQ(boxes, (std::vector<TBox>{{"No Selected Files!", kWarning}}));

  Select(f, kTwo);
  boxes.clear();
  ASSERT_TRUE(ChooseFromTools(f, {"Rename", "<track> - <title>"}));
  EXPECT_EQ(boxes, (std::vector<TBox>{{"Do you really want to RENAME 2 file(s)?", kQuestion}}));
  const std::string names = ListDir(music);
  EXPECT_NE(names.find("03 - Split key.mp3\n"), std::string::npos) << names;
  EXPECT_NE(names.find("05 - Hit one.mp3\n"), std::string::npos) << names;
  EXPECT_EQ(names.find("07 split.mp3"), std::string::npos);
  // The folder was scanned again: the rows carry the new names.
  EXPECT_TRUE(RowNamed(f, "03 - Split key.mp3"));
  EXPECT_FALSE(RowNamed(f, "07 split.mp3"));
  EXPECT_EQ(statuses.back(), "OK.");

  // The file-name-to-tag menu the same way.
  TTbrCustomItem* fnt = f.tbsm_FilenameToTag->GetItem(0);
  f.LIST_Main->ClearSelection();
  boxes.clear();
  ASSERT_TRUE(ChooseFromTools(f, {"Filename to Tag", fnt->Caption()}));
  EXPECT_EQ(f.Options->Mask_FilenameToTag, fnt->Caption());
  EXPECT_EQ(f.cb_FNT_Mask->Text(), fnt->Caption());
  EXPECT_EQ(f.tbsm_FilenameToTag->Hint(), "Selected mask: " + fnt->Caption());
  EXPECT_EQ(boxes, (std::vector<TBox>{{"No Selected Files!", kWarning}}));
}

// A rename that cannot finish a file (its target folder is a file) names it in one warning
// and does not say "OK.".
TEST_F(BatchTest, ARenameThatFailsIsReported) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  f.Options->DLG_RenameFiles = false;
  f.Options->Mask_Rename = "readme.txt/<title>";
  Select(f, {"07 split.mp3"});
  f.actRenameFiles->Execute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Type, kWarning);
  EXPECT_EQ(boxes[0].Text.rfind("Can not Rename file: " + music + "/07 split.mp3", 0), 0u) << boxes[0].Text;
  EXPECT_NE(statuses.back(), "OK.");
  EXPECT_TRUE(fs::exists(music + "/07 split.mp3"));
}

// Lyrics and pictures: to the file's folder, to its "Lyrics"/"Images" folder and to a
// chosen folder; read back with os.walk and compared byte for byte.
TEST_F(BatchTest, ExtractionWritesBesideTheFileInItsSubfolderOrInTheChosenFolder) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  testsupport::TempDir chosen;
  script.Folder = UTF8ToWide(chosen.path().string());
  // Chosen in the real menus: Tools → Export tools → the submenu → the item of that Tag.
  auto click = [&](TTbrSubmenuItem* Menu, int Tag) {
    for (int i = 0; i < Menu->Count(); ++i) {
      if (Menu->GetItem(i)->Tag() != Tag) continue;
      EXPECT_TRUE(ChooseFromTools(f, {"Export tools", Menu->Caption(), Menu->GetItem(i)->Caption()}));
    }
  };
  auto walk = [&](const std::string& Folder) {
    std::string out;
    testsupport::Run(kPython +
                         " -c 'import os,sys\nfor r,d,f in os.walk(sys.argv[1]):\n for n in sorted(f): "
                         "print(os.path.relpath(os.path.join(r,n),sys.argv[1]), os.path.getsize(os.path.join(r,n)))' " +
                         Q(Folder) + " | sort",
                     &out);
    return out;
  };
  Select(f, {"02 Аквариум.mp3", "01 Кино.mp3"});
  const std::string before = walk(music);
  click(f.tbsm_ExtractLyrics, 2);
  click(f.tbsm_ExtractLyrics, 3);
  click(f.tbsm_ExtractImages, 5);
  click(f.tbsm_ExtractImages, 1);
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"ChooseFolder +progress"}));
  std::string added;
  {
    std::istringstream b(before), a(walk(music));
    std::set<std::string> old;
    for (std::string l; std::getline(b, l);) old.insert(l);
    for (std::string l; std::getline(a, l);)
      if (!old.count(l)) added += l + "\n";
  }
  // 72 bytes: the fixture's picture; the lyrics' two lines end with CR LF.
  EXPECT_EQ(added,
            Lines({"01 Звезда по имени Солнце.png 72", "02 - Сидя на красивом холме.txt 44",
                   "Lyrics/02 - Сидя на красивом холме.txt 44"}));
  EXPECT_EQ(walk(chosen.path().string()), "1988 Группа крови.png 72\n");
}

// Quick rename of a file row and of a folder row (Cyrillic names): the disk and the rows
// change, the rows below the folder follow, nothing is scanned again.
TEST_F(BatchTest, QuickRenameChangesTheDiskAndTheRows) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  script.Rename = [&](TRenameModel& M) { M.NewName = UTF8ToWide(music + "/Новое имя.mp3"); };
  Select(f, {"07 split.mp3"});
  PGroveNode row = RowNamed(f, "07 split.mp3");
  f.actRenameFileForm->Execute();
  EXPECT_EQ(f.NodeData(row)->FileName, "Новое имя.mp3");
  EXPECT_EQ(f.NodeData(row)->FullFileName, music + "/Новое имя.mp3");
  EXPECT_NE(ListDir(music).find("Новое имя.mp3\n"), std::string::npos);

  script.Rename = [&](TRenameModel& M) { M.NewName = UTF8ToWide(music + "/Новая папка"); };
  Select(f, {"Альбом"});
  PGroveNode folder = RowNamed(f, "Альбом", NODE_FOLDER);
  f.actRenameFolderForm->Execute();
  EXPECT_EQ(f.NodeData(folder)->FileName, "Новая папка");
  EXPECT_EQ(f.NodeData(RowNamed(f, "b1.mp3"))->FullFileName, music + "/Новая папка/光/b1.mp3");
  EXPECT_EQ(ListDir(music + "/Новая папка/光"), "b1.mp3\nb2.mp3\nc.wma\n");
  // Cancel: nothing renamed.
  script.Answer = false;
  f.actRenameFolderForm->Execute();
  EXPECT_TRUE(fs::is_directory(music + "/Новая папка"));
}

// The mask editors: the rename editor's OK sets the option and the box; an edited list,
// UTF-16 with Cyrillic masks, reaches the menus at once and stays UTF-16 on disk.
TEST_F(BatchTest, MaskEditorsReachTheOptionsAndTheMenus) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  // "Setup" and "setup" are one folder to the program, whichever exists.
  const fs::path list = program.Path(EntriesNamed(program.Folder(), "setup").at(0)) / "rename_mask.dat";
  // A UTF-16 list as another editor may have left it.
  {
    const std::u16string text = u"\ufeff<artist> — <title>\r\nПесня <track>\r\n";
    std::ofstream out(list, std::ios::binary);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  }
  script.Mask = [](TMaskEditorModel& M) {
    M.Mask = u"<год> <title>";
    M.AddMask();
  };
  f.actMaskEditor_Rename->Execute();
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"MaskEditor"}));
  EXPECT_EQ(f.Options->Mask_Rename, "<год> <title>");
  EXPECT_EQ(f.CB_REN_Mask->Text(), "<год> <title>");
  std::string decoded;
  ASSERT_EQ(testsupport::Run(kPython +
                                 " -c 'import sys; b=open(sys.argv[1],\"rb\").read(); "
                                 "assert b[:2]==b\"\\xff\\xfe\", b[:8]; "
                                 "sys.stdout.buffer.write(b[2:].decode(\"utf-16-le\").encode())' " +
                                 Q(list.string()),
                             &decoded),
            0)
      << "the list stays UTF-16";
  std::vector<std::string> masks;
  std::istringstream in(decoded);
  for (std::string l; std::getline(in, l);) masks.push_back(l.substr(0, l.find('\r')));
  EXPECT_EQ(masks, (std::vector<std::string>{"<год> <title>", "<artist> — <title>", "Песня <track>"}));
  std::vector<std::string> captions = Captions(f.tbsm_Rename);
  captions.resize(masks.size());
  EXPECT_EQ(captions, masks);
  // The structure editor's choice is not kept; its menu is built again.
  script.Calls.clear();
  const std::string structure = f.Options->Mask_Structure;
  script.Mask = [](TMaskEditorModel& M) { M.Mask = u"<artist>"; };
  f.actMaskEditor_Structure->Execute();
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"MaskEditor"}));
  EXPECT_EQ(f.Options->Mask_Structure, structure);
  // The three editors' items are shown in their menus.
  for (TAction* a : {f.actMaskEditor_Rename, f.actMaskEditor_FilenameToTag, f.actMaskEditor_Structure,
                     f.acren_Test_Rename, f.acfn_FilenameToTag}) {
    bool shown = false;
    for (TTbrSubmenuItem* m : {f.tbsm_Rename, f.tbsm_FilenameToTag, f.tbsm_Structure})
      for (int i = 0; i < m->Count(); ++i)
        if (m->GetItem(i)->Action() == a && m->GetItem(i)->Visible()) shown = true;
    EXPECT_TRUE(shown) << a->Name();
  }
}

// The rename preview: rows numbered from the engine's counter, the same after a second
// recompute (Enter in the mask box) and on disk after "Rename"; the state file written.
TEST_F(BatchTest, TheRenamePreviewShowsTheNamesTheRenameGives) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  f.AudioFile->Counter = 5;
  f.AudioFile->CounterDigits = 2;
  f.Options->Mask_Rename = "<counter> - <title>";
  f.Options->DLG_RenameFiles = false;
  // A stored top far off the screen opens at 100; a stored position 0 is not applied.
  {
    std::ofstream state(program.Path("Setup") / "frf_frm.cfg", std::ios::binary);
    state << "Top:5000\r\nLeft:40\r\nCP1:0\r\nCW1:333\r\n";
  }
  std::vector<std::pair<std::u16string, std::u16string>> shown;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& p = dynamic_cast<TForm_Test_Rename&>(d);
    EXPECT_EQ(p.Caption(), "Test : Rename Files");
    EXPECT_EQ(p.Top(), 100);
    EXPECT_EQ(p.Left(), 40);
    EXPECT_EQ(p.ColumnWidth(1), 333);
    EXPECT_EQ(p.ColumnPosition(1), 1);
    const auto first = p.Rows();
    p.FocusMask();
    windriver::Pump();
    windriver::PressKey(GetFocus(), VK_RETURN);
    windriver::Pump();
    shown = p.Rows();
    EXPECT_EQ(shown, first) << "a second recompute numbers alike";
    return mrOk;
  });
  Select(f, kTwo);
  f.acren_Test_Rename->Execute();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(WideToUTF8(shown[0].second), music + "/05 - Split key.mp3");
  const std::string names = ListDir(music);
  for (const auto& [from, to] : shown) {
    EXPECT_NE(names.find(WideToUTF8(to.substr(to.rfind(u'/') + 1)) + "\n"), std::string::npos) << names;
    EXPECT_FALSE(fs::exists(WideToUTF8(from)));
  }
  const std::vector<std::string> state = FileLines(program.Path("Setup") / "frf_frm.cfg");
  for (const char* key : {"Top:", "Left:", "Width:", "Heigth:", "CW0:", "CP0:", "CW1:", "CP1:"})
    EXPECT_TRUE(std::any_of(state.begin(), state.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; }))
        << key;
}

TEST_F(BatchTest, ACancelledPreviewKeepsTheMaskAndRenamesNothing) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  f.Options->Mask_Rename = "<title>";
  Select(f, kTwo);
  const std::string before = ListDir(music);
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& p = dynamic_cast<TForm_Test_Rename&>(d);
    p.SetMask(u"<artist>");
    p.Recompute();
    EXPECT_EQ(WideToUTF8(p.Rows()[0].second), music + "/A.mp3");
    // "Edit": the editor's mask is taken and the rows computed with it.
    script.Mask = [](TMaskEditorModel& M) { M.Mask = u"<album>"; };
    p.EditMask();
    EXPECT_EQ(WideToUTF8(p.Rows()[0].second), music + "/BC.mp3");
    windriver::PressKey(p.Handle(), VK_ESCAPE);
    windriver::Pump();
    return p.ModalResult();
  });
  f.acren_Test_Rename->Execute();
  EXPECT_EQ(ListDir(music), before);
  // Only the editor's OK changed the option, as the editor does from the menu.
  EXPECT_EQ(f.Options->Mask_Rename, "<album>");
  EXPECT_FALSE(FileLines(program.Path("Setup") / "frf_frm.cfg").empty());
}

// The file-name-to-tag preview: its columns from the names; "Write Tags" writes only the
// mask's fields.
TEST_F(BatchTest, TheFilenameToTagPreviewShowsAndWritesTheMasksFields) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  f.Options->Mask_FilenameToTag = "<track> <title>";
  f.Options->DLG_FilenameToTag = false;
  Snapshot(2);
  std::vector<std::vector<std::u16string>> cells;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& p = dynamic_cast<TForm_TestFilenameToTag&>(d);
    EXPECT_EQ(p.Caption(), "Test : Filename to Tag");
    for (const TMyNodeData& r : p.Rows())
      cells.push_back({UTF8ToWide(r.FileName), UTF8ToWide(r.Track), r.Title, r.Artist});
    return mrOk;
  });
  Select(f, kTwo);
  f.acfn_FilenameToTagExecute();
  EXPECT_EQ(cells,
            (std::vector<std::vector<std::u16string>>{{u"07 split.mp3", u"07", u"split", u""},
                                                      {u"09 greatest.mp3", u"09", u"greatest", u""}}));
  EXPECT_EQ(
      Changes(2),
      Lines({"07 split.mp3\taTitle\tsplit", "07 split.mp3\taTrack\t07", "07 split.mp3\taTrackNum\t7",
             "09 greatest.mp3\taTitle\tgreatest", "09 greatest.mp3\taTrack\t09", "09 greatest.mp3\taTrackNum\t9"}));
  EXPECT_FALSE(FileLines(program.Path("Setup") / "fnt_frm.cfg").empty());
}

// The Tools toolbar: a click on each command's button (windriver) opens its window; the
// toolbar is listed in the Toolbars menu.
TEST_F(BatchTest, TheToolsToolbarRunsItsCommands) {
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  EXPECT_EQ(f.TB_Tools->Caption(), "Tools");
  EXPECT_EQ(f.TB_Tools->Tag(), 5);
  f.BuildToolbarsMenu();
  const std::vector<std::string> bars = Captions(f.TBS_Toolbars);
  EXPECT_NE(std::find(bars.begin(), bars.end(), "Tools"), bars.end());
  Select(f, kTwo);
  script.Answer = false;
  // Wide enough for every button's caption, the bar on a row of its own.
  f.TB_Tools->SetDockRow(10);
  f.SetBounds(0, 0, 1500, 700);
  windriver::Pump();
  for (TAction* a : {f.actMegaWizard, f.actID3Synchronization, f.actFormatTrackNumbers, f.actReplaceWizard}) {
    TTbrItemViewer* button = nullptr;
    TTbrView* view = f.TB_Tools->View();
    for (int i = 0; i < view->ViewerCount(); ++i)
      if (view->Viewers(i)->Item->Action() == a) button = view->Viewers(i);
    ASSERT_TRUE(button && button->Show) << a->Name();
    const RECT r = button->BoundsRect;
    script.Calls.clear();
    windriver::Click(f.TB_Tools->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    windriver::Pump();
    EXPECT_EQ(script.Calls.size(), 1u) << a->Name();
  }
  // The shortcuts of the exports.
  script.Calls.clear();
  windriver::PressKey(f.Handle(), 'H', MK_CONTROL | windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"HTMLWizard +progress"}));
}

// The program's own windows behind every Tools command: each menu item, chosen in the real
// menus with windriver's mouse and keys, opens its window (Cancel leaves the files as they were); the toolbar's "Format Track Numbers" and Enter in
// its window number the selected files (mutagen reads them).
TEST_F(BatchTest, TheRealWindowsOpenFromTheMenusAndTheToolbar) {
  TMainRun run;
  StartOn(run, false);
  TFormMain& f = *run;
  Select(f, kTwo);
  const std::string before = TwoTags();
  struct Case {
    TTbrCustomItem* Top;
    std::vector<std::string> Path;
    std::string Window;
  };
  const std::vector<Case> windows = {
      {f.mnuTools, {"Advanced file Wizard"}, "TFormAdvWizard"},
      {f.mnuTools, {"ID3 Synchronization Wizard"}, "TFormID3Syncronizator"},
      {f.mnuTools, {"Format Track Numbers"}, "TForm_TrackFormat"},
      {f.mnuTools, {"Words replacement wizard"}, "TFormReplaceWizard"},
      {f.mnuTools, {"Rename File"}, "TFormRename"},
      {f.mnuTools, {"Rename", "Rename Mask Editor"}, "TForm_MaskEditor"},
      {f.mnuTools, {"Filename to Tag", "Filename to Tag Mask Editor..."}, "TForm_MaskEditor"},
      {f.mnuView, {"Structure", "Tree structure Mask Editor"}, "TForm_MaskEditor"},
      {f.mnuTools, {"Rename", "Test"}, "TForm_Test_Rename"},
      {f.mnuTools, {"Filename to Tag", "Test"}, "TForm_TestFilenameToTag"},
      {f.mnuTools, {"Genres List Editor"}, "TFormGenresEditor"},
  };
  for (const Case& c : windows) {
    SCOPED_TRACE(c.Path.back());
    std::vector<std::string> shown;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      shown.push_back(d.ClassName());
      return mrCancel;
    });
    EXPECT_TRUE(ChooseFromMenu(f, c.Top, c.Path));
    EXPECT_EQ(shown, std::vector<std::string>{c.Window});
  }
  EXPECT_EQ(TwoTags(), before);
  // Rename Folder wants a folder row.
  Select(f, {"Альбом"});
  std::vector<std::string> shown;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    shown.push_back(d.ClassName());
    return mrCancel;
  });
  EXPECT_TRUE(ChooseFromTools(f, {"Rename Folder"}));
  EXPECT_EQ(shown, std::vector<std::string>{"TFormRename"});
  Select(f, kTwo);

  // The genres editor edits the program's own remembered lists: a custom genre added in it
  // is in them after OK.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    if (auto* input = dynamic_cast<dialogs::TInputForm*>(&d)) {
      windriver::ImeCommit(input->ValueEdit->Handle(), u"Чиптюн");
      windriver::Pump();
      windriver::PressKey(input->ValueEdit->Handle(), VK_RETURN);
      windriver::Pump();
      return input->ModalResult();
    }
    auto* editor = dynamic_cast<TFormGenresEditor*>(&d);
    if (!editor) return mrCancel;
    windriver::Click(editor->btAdd->Handle(), POINT{10, 10});
    windriver::Pump();
    return mrOk;
  });
  EXPECT_TRUE(ChooseFromTools(f, {"Genres List Editor"}));
  const TStringList& genres = f.AudioFile->QuickList().Genres;
  bool found = false;
  for (int i = 0; i < genres.Count(); ++i) found = found || genres.Strings(i) == "Чиптюн";
  EXPECT_TRUE(found);

  f.TB_Tools->SetDockRow(10);
  f.SetBounds(0, 0, 1500, 700);
  windriver::Pump();
  TTbrItemViewer* button = nullptr;
  for (int i = 0; i < f.TB_Tools->View()->ViewerCount(); ++i)
    if (f.TB_Tools->View()->Viewers(i)->Item->Action() == f.actFormatTrackNumbers)
      button = f.TB_Tools->View()->Viewers(i);
  ASSERT_TRUE(button);
  f.Options->FormatTrack_Len = 2;
  f.Options->FormatTrack_Type = 2;
  std::string caption;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    caption = d.Caption();
    windriver::PressKey(d.Handle(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  const RECT r = button->BoundsRect;
  windriver::Click(f.TB_Tools->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  windriver::Pump();
  EXPECT_FALSE(caption.empty());
  // The remembered "##/##" form over the files' own numbers.
  EXPECT_EQ(TwoTags(), "Split key / 03/02\nHit one / 05/02\n");
}

// Tools → Format Track Numbers chosen in the real menu over a folder of twelve MP3s: the
// window's "Auto fill from:" ticked with the mouse, Enter; mutagen reads "01/12" … "12/12".
TEST_F(BatchTest, FormatTrackNumbersFromTheMenuNumbersTwelveFiles) {
  const fs::path twelve = fs::path(music) / "Twelve";
  fs::create_directory(twelve);
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d.mp3", i);
    fs::copy_file(fs::path(music) / "07 split.mp3", twelve / name);
  }
  TMainRun run;
  StartOn(run, false);
  TFormMain& f = *run;
  f.Options->FormatTrack_Len = 2;
  f.Options->FormatTrack_Type = 2;
  Select(f, {"Twelve"});
  std::string window;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    window = d.ClassName();
    windriver::Pump();
    // Its one check box: "Auto fill from:", starting at 1.
    HWND autoFill = ChildOfClass(d.Handle(), "THueCheckBox");
    EXPECT_TRUE(autoFill);
    if (!autoFill) return mrCancel;
    windriver::Click(autoFill, POINT{6, 6});
    windriver::Pump();
    windriver::PressKey(GetFocus(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  ASSERT_TRUE(ChooseFromTools(f, {"Format Track Numbers"}));
  EXPECT_EQ(window, "TForm_TrackFormat");
  std::string tracks;
  testsupport::Run(kPython +
                       " -c 'import sys,os\nfrom mutagen.id3 import ID3\nfor n in sorted(os.listdir(sys.argv[1])): "
                       "print(n, ID3(os.path.join(sys.argv[1], n))[\"TRCK\"])' " +
                       Q(twelve.string()),
                   &tracks);
  std::string expected;
  for (int i = 1; i <= 12; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "t%02d.mp3 %02d/12\n", i, i);
    expected += line;
  }
  EXPECT_EQ(tracks, expected);
  EXPECT_EQ(f.Options->FormatTrack_Len, 2);
}

// Every command that asks before it writes, chosen from its menu item: No leaves every file
// byte for byte as it was (and every name), Yes writes the two selected files and nothing
// else. Each answer starts from the fixture's own files, scanned again.
TEST_F(BatchTest, EveryQuestionAnsweredNoChangesNothingAndYesWritesTheSelection) {
  TMainRun run;
  StartOn(run, false);
  TFormMain& f = *run;
  f.Options->DLG_SaveTags = f.Options->DLG_DeleteTags = f.Options->DLG_RenameFiles = f.Options->DLG_FilenameToTag =
      true;
  f.Options->Mask_FilenameToTag = "<track> <title>";
  const std::string firstRename = [&] {
    for (int i = 0; i < f.tbsm_Rename->Count(); ++i)
      if (!f.tbsm_Rename->GetItem(i)->Action() && !f.tbsm_Rename->GetItem(i)->Caption().empty())
        return f.tbsm_Rename->GetItem(i)->Caption();
    return std::string();
  }();
  const std::string firstFnt = [&] {
    for (int i = 0; i < f.tbsm_FilenameToTag->Count(); ++i)
      if (!f.tbsm_FilenameToTag->GetItem(i)->Action() && !f.tbsm_FilenameToTag->GetItem(i)->Caption().empty())
        return f.tbsm_FilenameToTag->GetItem(i)->Caption();
    return std::string();
  }();
  ASSERT_FALSE(firstRename.empty());
  ASSERT_FALSE(firstFnt.empty());
  const std::string save = "Do you really want to SAVE tag(s) / 2 file(s)?";
  const std::string remove = "Do you really want to DELETE tags from 2 file(s)?";
  const std::string rename = "Do you really want to RENAME 2 file(s)?";
  const std::string write = "Do you really want to write Tags / 2 file(s)?";
  struct Case {
    std::vector<std::string> Path;
    std::string Question;
    std::function<void()> Prepare;
  };
  auto albumBox = [&] {
    f.cbmte_Box[5]->SetChecked(true);
    f.mte_Album->SetText("Both");
  };
  const std::vector<Case> cases = {
      {{"Save Tag(s)"}, save, albumBox},
      {{"&Delete Tag(s)"}, remove, {}},
      {{"Rename"}, rename, [&] { f.Options->Mask_Rename = "r <title>"; }},
      {{"Rename", firstRename}, rename, {}},
      {{"Filename to Tag"}, write, {}},
      {{"Filename to Tag", firstFnt}, write, {}},
      {{"Rename", "Test"}, rename, [&] { f.Options->Mask_Rename = "t <title>"; }},
      {{"Filename to Tag", "Test"}, write, {}},
  };
  // The previews are accepted as they open.
  SetDialogAnswerer([](TCustomForm&) { return int(mrOk); });
  for (const Case& c : cases) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(c.Path.back() + (answer == IDYES ? ", Yes" : ", No"));
      fs::remove_all(music);
      fs::copy(Fixture(), music, fs::copy_options::recursive);
      f.actRefreshTracklist->Execute();
      Select(f, kTwo);
      if (c.Prepare) c.Prepare();
      SnapshotBytes();
      const std::string names = ListDir(music);
      boxes.clear();
      answers = {answer};
      ASSERT_TRUE(ChooseFromTools(f, c.Path));
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], (TBox{c.Question, kQuestion}));
      if (answer == IDNO) {
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(Touched().empty());
        EXPECT_EQ(ListDir(music), names);
      } else {
        EXPECT_EQ(Touched(), std::set<std::string>(kTwo.begin(), kTwo.end()));
      }
    }
  }
}

// The cells a preview's list shows, row by row, columns joined by " | ".
std::vector<std::string> PreviewCells(TMaskPreviewForm& P) {
  std::vector<std::string> out;
  for (PGroveNode n = P.TestView->GetFirst(); n; n = P.TestView->GetNext(n)) {
    std::string line;
    for (int c = 0; c < P.ColumnCount(); ++c) line += (c ? " | " : "") + WideToUTF8(P.TestView->GetText(n, c));
    out.push_back(line);
  }
  return out;
}

// Every "Key:" a state file must hold: the geometry and each column's width and position.
void ExpectStateKeys(const std::vector<std::string>& State, int Columns) {
  std::vector<std::string> keys = {"Top:", "Left:", "Width:", "Heigth:"};
  for (int c = 0; c < Columns; ++c) {
    keys.push_back("CW" + std::to_string(c) + ":");
    keys.push_back("CP" + std::to_string(c) + ":");
  }
  for (const std::string& key : keys)
    EXPECT_TRUE(std::any_of(State.begin(), State.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; }))
        << key;
}

// The rename preview: an untagged file's new name is "[tag not exists]"; "Show Full path"
// (ticked with the mouse) switches both columns to full paths, the marker excepted; Cancel
// renames nothing and still writes the state file. The file-name-to-tag preview cuts a
// long track to 12 characters and writes its own state file.
TEST_F(BatchTest, ThePreviewsShowMissingTagsFullPathsAndCutTracks) {
  fs::copy_file(fs::path(music) / "07 split.mp3", fs::path(music) / "12345678901234567 long.mp3");
  TMainRun run;
  StartOn(run);
  TFormMain& f = *run;
  f.Options->Mask_Rename = "<title>";
  Select(f, {"04 untagged.mp3", "07 split.mp3"});
  const std::string names = ListDir(music);
  std::vector<std::string> shortCells, fullCells;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& p = dynamic_cast<TMaskPreviewForm&>(d);
    windriver::Pump();
    shortCells = PreviewCells(p);
    HWND full = ChildOfClass(p.Handle(), "THueCheckBox");
    EXPECT_TRUE(full);
    if (full) windriver::Click(full, POINT{6, 6});
    windriver::Pump();
    fullCells = PreviewCells(p);
    return mrCancel;
  });
  ASSERT_TRUE(ChooseFromTools(f, {"Rename", "Test"}));
  EXPECT_EQ(shortCells,
            (std::vector<std::string>{"04 untagged.mp3 | [tag not exists]", "07 split.mp3 | Split key.mp3"}));
  EXPECT_EQ(fullCells,
            (std::vector<std::string>{music + "/04 untagged.mp3 | [tag not exists]",
                                      music + "/07 split.mp3 | " + music + "/Split key.mp3"}));
  EXPECT_EQ(ListDir(music), names);
  EXPECT_EQ(f.Options->Mask_Rename, "<title>");
  ExpectStateKeys(FileLines(program.Path("Setup") / "frf_frm.cfg"), 2);

  f.Options->Mask_FilenameToTag = "<track> <title>";
  Select(f, {"12345678901234567 long.mp3"});
  std::vector<std::string> cells;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    windriver::Pump();
    cells = PreviewCells(dynamic_cast<TMaskPreviewForm&>(d));
    return mrCancel;
  });
  SnapshotBytes();
  ASSERT_TRUE(ChooseFromTools(f, {"Filename to Tag", "Test"}));
  EXPECT_EQ(cells, std::vector<std::string>{"12345678901234567 long.mp3 | 123456789012 | long |  |  |  |  | "});
  EXPECT_TRUE(Touched().empty());
  ExpectStateKeys(FileLines(program.Path("Setup") / "fnt_frm.cfg"), 8);
}

}  // namespace batch_test
