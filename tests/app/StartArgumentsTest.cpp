// The files and folders the program is started with: the command line read into a folder and
// files, and the main window that lists the folder and selects those files, on either scan
// road and grouped or flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/FScanner.h"
#include "app/Program.h"
#include "app/StartArguments.h"
#include "grove/GroveTrees.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shared/MyNodeData.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace start_arguments_test {

using namespace maintest;
using namespace scanfix;

TEST(StartArguments, FolderAndFilesFromTheCommandLine) {
  testsupport::TempDir dir;
  const std::string root = dir.path().string();
  fs::create_directories(root + "/music/sub");
  fs::create_directories(root + "/other");
  for (const char* f : {"/music/a.mp3", "/music/b.flac", "/music/sub/c.ogg", "/other/d.mp3"})
    testsupport::WriteAll(root + f, "x");
  struct {
    std::vector<std::string> params;
    std::string folder;  // "" when nothing is opened
    std::vector<std::string> files;
  } cases[] = {
      {{}, "", {}},
      {{"debug"}, "", {}},
      {{"DEBUG", root + "/music/a.mp3"}, root + "/music", {root + "/music/a.mp3"}},
      {{root + "/music/"}, root + "/music", {}},
      {{root + "/music"}, root + "/music", {}},
      // Relative to the working folder, and normalised as the list names files.
      {{"music/b.flac", "./music/sub/../a.mp3"}, root + "/music", {root + "/music/b.flac", root + "/music/a.mp3"}},
      // Missing paths are skipped; "debug" past the first is a path like any other.
      {{root + "/gone.mp3", "debug", root + "/music/sub/c.ogg"}, root + "/music/sub", {root + "/music/sub/c.ogg"}},
      // The first path chooses the folder; every file given is kept.
      {{root + "/other/d.mp3", root + "/music/a.mp3"}, root + "/other", {root + "/other/d.mp3", root + "/music/a.mp3"}},
      {{root + "/music", root + "/other/d.mp3"}, root + "/music", {root + "/other/d.mp3"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& p : c.params) shown += p + " ";
    SCOPED_TRACE(shown);
    const TStartArguments got = ParseStartArguments(c.params, root);
    EXPECT_EQ(got.Folder, c.folder);
    EXPECT_EQ(got.Files, c.files);
  }
}

struct StartWindowTest : MainWindowTest {
  testsupport::TempDir place;
  std::string music;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "eyeD3"}) REQUIRE_TOOL(tool);
    if (!testsupport::HavePythonModules("mutagen")) GTEST_SKIP() << "missing mutagen";
    music = (place.path() / "Музыка").string();
    fs::copy(Fixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
  }
};

// Serves the walk's hand-overs and the window's messages until no scan runs. The deadline
// only keeps a hung walk from hanging the suite.
bool WaitForScan(TFormMain& F) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (F.ThreadScanRunning() || (F.FileScanner && F.FileScanner->IsScanning())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    windriver::Pump();
    if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  windriver::Pump();
  return true;
}

TEST_F(StartWindowTest, TheWindowListsTheFolderWithTheFilesGivenSelected) {
  const std::vector<std::string> given = {music + "/09 greatest.mp3", music + "/07 split.mp3"};
  for (const bool threaded : {false, true}) {
    for (const char* structure : {"<Files>", "<artist>\\<album>"}) {
      SCOPED_TRACE(std::string(threaded ? "thread road, " : "default road, ") + structure);
      TMainRun run;
      run.Start();
      run->Options->Mask_Structure = structure;
      run->tbi_ThreadScanning->SetChecked(threaded);
      run->OpenStartArguments(TStartArguments{music, given});
      ASSERT_TRUE(WaitForScan(*run));
      EXPECT_EQ(run->edPath->Text(), music);
      EXPECT_EQ(run->Options->LastFolder, music);
      std::set<std::string> listed, selected;
      for (PGroveNode n = run->LIST_Main->GetFirst(); n; n = run->LIST_Main->GetNext(n)) {
        const TMyNodeData* d = run->NodeData(n);
        if (d->NodeKind == NODE_FILE) listed.insert(d->FullFileName);
        if (run->LIST_Main->Selected(n)) {
          selected.insert(d->FullFileName);
          // Shown: every group above it is open.
          for (PGroveNode p = n->Parent; p && p != run->LIST_Main->RootNode(); p = p->Parent)
            EXPECT_TRUE(run->LIST_Main->Expanded(p)) << d->FullFileName;
        }
      }
      EXPECT_GT(listed.size(), 2u);
      EXPECT_EQ(selected, std::set<std::string>(given.begin(), given.end()));
      ASSERT_NE(run->LIST_Main->FocusedNode(), nullptr);
      EXPECT_TRUE(selected.count(run->NodeData(run->LIST_Main->FocusedNode())->FullFileName));
      EXPECT_TRUE(run->LIST_Main->Focused());
      EXPECT_TRUE(run->Main_Menu->Enabled());
      // A later scan of the folder selects nothing by itself.
      run->LIST_Main->ClearSelection();
      run->actRefreshTracklist->Execute();
      ASSERT_TRUE(WaitForScan(*run));
      EXPECT_EQ(run->LIST_Main->SelectedCount(), 0u);
      run.Close();
    }
  }
}

// A second program on the same folders (another start from the desktop) lists into a track
// list of its own while the first holds the default one, and removes it when it closes.
TEST_F(StartWindowTest, WhileAnotherProgramHoldsTheListThisRunListsIntoItsOwn) {
  const std::string lock = program.Folder() + "tracklist.lck";
  // The other program: util-linux's flock holding the lock until its input is closed.
  FILE* holder = popen(("flock " + Q(lock) + " cat >/dev/null").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  for (int i = 0; i < 500 && testsupport::Run("flock -n " + Q(lock) + " true") == 0; ++i) usleep(10000);
  ASSERT_EQ(testsupport::Run("flock -n " + Q(lock) + " true"), 1);
  auto lists = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program.Path("Tracklist")))
      if (e.path().extension() == ".lst") names.push_back(e.path().filename().string());
    return names;
  };
  {
    TMainRun run;
    run.Start();
    run->Options->Mask_Structure = "<Files>";
    run->OpenStartArguments(TStartArguments{music, {music + "/07 split.mp3"}});
    ASSERT_TRUE(WaitForScan(*run));
    EXPECT_EQ(run->LIST_Main->SelectedCount(), 1u);
    const std::vector<std::string> own = lists();
    ASSERT_EQ(own.size(), 1u) << testing::PrintToString(own);
    EXPECT_NE(own[0], "Default.lst");
    // The scan went into it.
    std::string out;
    testsupport::Run("printf 'SELECT aFullFileName FROM qorTRACK;' | " + std::string(TAGVANE_SQLRUN) + " " +
                         Q(program.Path("Tracklist/" + own[0]).string()) + " -",
                     &out);
    EXPECT_NE(out.find("07 split.mp3"), std::string::npos) << out;
    run.Close();
  }
  EXPECT_TRUE(lists().empty()) << testing::PrintToString(lists());
  pclose(holder);
  // Alone again, the program keeps the default list.
  {
    TMainRun run;
    run.Start();
    run->OpenStartArguments(TStartArguments{music, {}});
    ASSERT_TRUE(WaitForScan(*run));
    run.Close();
  }
  EXPECT_EQ(lists(), std::vector<std::string>{"Default.lst"});
  // Closed, it has let go of the default list.
  EXPECT_EQ(testsupport::Run("flock -n " + Q(lock) + " true"), 0);
}

}  // namespace start_arguments_test
