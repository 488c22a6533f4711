// The thread road of the folder scan: the scanner walks the fixture folder on its worker and
// each hit is loaded, written and shown here. The table is read by tools/sqlrun and compared
// with what mutagen, ffprobe and os.walk see (scan_fixture.py), as for the default road.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/FScanner.h"
#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "app/form_search_splash.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace thread_scan_test {

using namespace maintest;
using namespace scanfix;

// Serves the walk's hand-overs and the window's messages until the scan has ended. The
// deadline only keeps a hung walk from hanging the suite.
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

// The scanned copy of the fixture and the answered message boxes of the command tests.
struct ThreadScanTest : commands_test::CommandsTest {
  std::vector<std::string> statuses;

  std::string Compare(const std::string& Folder) {
    std::string out;
    ScanFixture({"compare", Folder, "0", "2", "1", TAGVANE_SQLRUN, Db()}, &out);
    return Trim(out);
  }
  // "<count> <size // 1024>" of the files of every type "All Music Files" holds, by os.walk.
  std::string PythonTotals(const std::string& Folder) {
    std::string out;
    testsupport::Run(
        kPython + " -c " +
            Q("import os,sys\n"
              "ext={'mp3','mp2','mp1','wma','ogg','ape','mpc','aac','flac'}\n"
              "n=s=0\n"
              "for r,d,f in os.walk(sys.argv[1]):\n"
              "  for x in f:\n"
              "    if os.path.splitext(x)[1][1:].lower() in ext: n+=1; s+=os.path.getsize(os.path.join(r,x))\n"
              "print(n, s//1024)") +
            " " + Q(Folder),
        &out);
    return Trim(out);
  }
  void StartThreaded(TMainRun& Run) {
    Run.Start();
    Run->Options->Mask_Structure = "<Files>";
    Run->tbi_ThreadScanning->SetChecked(true);
    Run->OnStatusText = [this](const std::string& S) { statuses.push_back(S); };
  }
  void Scan(TMainRun& Run, const std::string& Folder) {
    Run->edPath->SetText(Folder);
    Run->actRefreshTracklist->Execute();
  }
};

std::set<std::string> ListedFiles(TFormMain& F) {
  std::set<std::string> out;
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->NodeKind == NODE_FILE) out.insert(F.NodeData(n)->FullFileName);
  return out;
}

std::string Grouped(const std::string& Digits) {
  std::string out;
  for (size_t i = 0; i < Digits.size(); ++i) {
    if (i > 0 && (Digits.size() - i) % 3 == 0) out += '.';
    out += Digits[i];
  }
  return out;
}

TEST_F(ThreadScanTest, TheTableEqualsTheModelAndTheEndTellsCountAndSize) {
  TMainRun run;
  StartThreaded(run);
  int loads = 0;
  bool listGrew = false;
  run->OnLoadFile = [&](const std::string&) {
    // Each hit shows its row at once, before the next one is loaded.
    listGrew |= loads > 0 && static_cast<int>(run->LIST_Main->TotalCount()) == loads;
    ++loads;
  };
  Scan(run, music);
  // The walk runs on: the call returned with the controls disabled.
  EXPECT_TRUE(run->ThreadScanRunning());
  EXPECT_FALSE(run->Main_Menu->Enabled());
  ASSERT_TRUE(WaitForScan(*run));
  EXPECT_TRUE(listGrew);

  const std::string compared = Compare(music);
  EXPECT_EQ(compared.substr(0, 3), "ok ") << compared;
  const std::string totals = PythonTotals(music);
  const size_t blank = totals.find(' ');
  ASSERT_NE(blank, std::string::npos) << totals;
  EXPECT_EQ(compared, "ok " + totals.substr(0, blank));
  const std::string end =
      "Search completed. Found " + totals.substr(0, blank) + " files (" + Grouped(totals.substr(blank + 1)) + " Kb)";
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), end), statuses.end()) << end;
  EXPECT_EQ(ListedFiles(*run).size(), static_cast<size_t>(std::stoi(totals.substr(0, blank))));
  EXPECT_TRUE(run->Main_Menu->Enabled());
  EXPECT_TRUE(run->LIST_Main->Enabled());
  EXPECT_FALSE(run->Busy());
  EXPECT_FALSE(run->ProgressWindow()->Visible());
}

TEST_F(ThreadScanTest, AnotherFolderChosenDuringAWalkListsOnlyItsOwnFiles) {
  const std::string other = (place.path() / "other").string();
  fs::create_directories(other);
  fs::copy_file(music + "/01 Кино.mp3", other + "/a.mp3");
  fs::copy_file(music + "/03 old.mp3", other + "/b.mp3");
  TMainRun run;
  StartThreaded(run);
  int loads = 0;
  run->OnLoadFile = [&](const std::string&) {
    // The first walk is still running when the user chooses the other folder.
    if (++loads == 3) {
      run->edPath->SetText(other);
      run->SelectFolder(other);
    }
  };
  Scan(run, music);
  ASSERT_TRUE(WaitForScan(*run));
  EXPECT_EQ(ListedFiles(*run), (std::set<std::string>{other + "/a.mp3", other + "/b.mp3"}));
  EXPECT_EQ(Compare(other), "ok 2");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "Search completed. Found 2 files (" + Grouped(PythonTotals(other).substr(2)) + " Kb)"),
            statuses.end());
  EXPECT_TRUE(run->Main_Menu->Enabled());
}

TEST_F(ThreadScanTest, ClosingTheWindowDuringAWalkEndsTheProgram) {
  TMainRun run;
  StartThreaded(run);
  int loads = 0;
  run->OnLoadFile = [&](const std::string&) {
    if (++loads == 2) run->Close();
  };
  Scan(run, music);
  ASSERT_TRUE(WaitForScan(*run));
  windriver::Pump();
  EXPECT_TRUE(TMainRun::TakeQuit());
  // The walk stopped soon after the close: far fewer loads than files.
  EXPECT_LT(loads, 10);
  EXPECT_FALSE(run->FileScanner->IsScanning());
}

TEST_F(ThreadScanTest, AFileDatedBefore1980DoesNotEndTheWalk) {
  const std::string folder = (place.path() / "old").string();
  fs::create_directories(folder);
  for (int i = 0; i < 20; ++i) {
    char name[16];
    snprintf(name, sizeof name, "%02d.mp3", i);
    fs::copy_file(music + "/04 untagged.mp3", folder + "/" + name);
  }
  ASSERT_EQ(
      testsupport::Run(kPython + " -c 'import os,sys; os.utime(sys.argv[1], (86400, 86400))' " + Q(folder + "/01.mp3")),
      0);
  TMainRun run;
  StartThreaded(run);
  Scan(run, folder);
  ASSERT_TRUE(WaitForScan(*run));
  EXPECT_EQ(ListedFiles(*run).size(), 20u);
  EXPECT_EQ(Compare(folder), "ok 20");
  const std::string totals = PythonTotals(folder);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "Search completed. Found 20 files (" + Grouped(totals.substr(totals.find(' ') + 1)) + " Kb)"),
            statuses.end());
}

}  // namespace thread_scan_test
