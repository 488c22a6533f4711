// The main road: a folder scanned into the track list, the list filtered and grouped,
// shown, refreshed. The rows are read by tools/sqlrun and compared with what mutagen,
// ffprobe and os.walk see in a fixture folder the test makes; the filter statements with
// SQLite's answer over the same rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MyNodeData.h"
#include "app/Program.h"
#include "platform/core/Process.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/TbrItem.h"

namespace scan_test {

using namespace maintest;

const std::string kPython = "/usr/bin/python3";

std::string Q(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Script(const char* Name) { return Q((fs::path(__FILE__).parent_path() / Name).string()); }

// The fixture folder, made once per test process and copied for each test.
const fs::path& Fixture() {
  static testsupport::TempDir dir;
  static const fs::path music = [] {
    const fs::path m = dir.path() / "music";
    std::string out;
    const int rc =
        testsupport::Run(kPython + " " + Script("scan_fixture.py") + " make " + Q(m.string()) + " 2>&1", &out);
    EXPECT_EQ(rc, 0) << out;
    return m;
  }();
  return music;
}

struct ScanTest : MainWindowTest {
  testsupport::TempDir place;
  std::string music;
  std::vector<std::string> boxes;
  MessageBoxAnswerer previous;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "eyeD3"}) REQUIRE_TOOL(tool);
    if (testsupport::Run(kPython + " -c 'import mutagen' >/dev/null 2>&1") != 0) GTEST_SKIP() << "missing mutagen";
    music = (place.path() / "Музыка").string();
    fs::copy(Fixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
    previous = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT) {
      boxes.push_back(WideToUTF8(Text));
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxAnswerer(previous); }

  std::string Db() const { return program.Folder() + "Tracklist/Default.lst"; }
  std::string File(const std::string& Name) const { return music + "/" + Name; }

  // "ok N" when the table equals the model of the folder; else the first difference.
  std::string Compare(int Type, int Mode, const std::vector<std::string>& Gone = {}) {
    std::string command = kPython + " " + Script("scan_fixture.py") + " compare " + Q(music) + " " +
        std::to_string(Type) + " " + std::to_string(Mode) + " 1 " + TAGVANE_SQLRUN + " " + Q(Db());
    for (const std::string& g : Gone) command += " " + Q(g);
    std::string out;
    testsupport::Run(command + " 2>&1", &out);
    return Trim(out);
  }
  int TableRows() {
    std::string out;
    testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + Q(Db()) + " - < " + Script("count_rows.sql"), &out);
    std::istringstream in(out);
    std::string header, n;
    std::getline(in, header);
    std::getline(in, n);
    return StrToIntDef(Trim(n), -1);
  }
  // Starts the window on the fixture as the user left it: a flat list of every type.
  void StartOn(TMainRun& Run, const std::string& Structure = "<Files>") {
    Run.Start();
    Run->Options->Mask_Structure = Structure;
    Run->edPath->SetText(music);
  }
  void Scan(TMainRun& Run) {
    Run->edPath->SetText(music);
    Run->actRefreshTracklist->Execute();
  }
};

std::vector<TMyNodeData*> FileRows(TFormMain& F) {
  std::vector<TMyNodeData*> out;
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->NodeKind == NODE_FILE) out.push_back(F.NodeData(n));
  return out;
}

std::set<std::string> FileNames(TFormMain& F) {
  std::set<std::string> out;
  for (TMyNodeData* d : FileRows(F)) out.insert(d->FullFileName);
  return out;
}

PGroveNode RowNamed(TFormMain& F, const std::string& Name, int Kind = -1) {
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->FileName == Name && (Kind < 0 || F.NodeData(n)->NodeKind == Kind)) return n;
  return nullptr;
}

bool Idle(TFormMain& F) {
  return F.Main_Menu->Enabled() && F.LIST_Main->Enabled() && !F.Busy() && !F.ProgressWindow()->Visible();
}

// ---- The scan

TEST_F(ScanTest, AScanListsEveryFileOfTheTypeAsTheIndependentReadersSeeIt) {
  TMainRun run;
  StartOn(run);
  // A file removed after the listing and before its load is still listed, by its name.
  const std::string gone = File("18 vanishing.mp3");
  run->AudioFile->ScanPump = [&] {
    const TWideStringList& files = run->AudioFile->Files;
    for (int i = 0; i < files.GetCount(); ++i)
      if (WideToUTF8(files.Get(i)) == gone) fs::remove(gone);
  };
  std::vector<std::string> statuses;
  run->OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  Scan(run);

  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(Compare(0, 2, {gone}), "ok 26");
  // The list shows exactly the table's files; Musepack waits for its own type.
  const std::set<std::string> listed = FileNames(*run);
  EXPECT_EQ(listed.size(), 26u);
  EXPECT_TRUE(listed.count(File("06 LOUD.MP3")));
  EXPECT_FALSE(listed.count(File("17 pack.mpc")));
  const TMyNodeData* loud = run->NodeData(RowNamed(*run, "06 LOUD.MP3"));
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->FileType, 1);
  // The status texts of the scan, in order, from its start.
  const auto from = std::find(statuses.rbegin(), statuses.rend(), "Scan files...");
  ASSERT_NE(from, statuses.rend());
  EXPECT_EQ(std::vector<std::string>(statuses.end() - (from - statuses.rbegin()) - 1, statuses.end()),
            (std::vector<std::string>{"Scan files...", "Build Tree structure...", "OK.", "Search completed."}));
  EXPECT_TRUE(Idle(*run));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ScanTest, StopListsTheFilesLoadedSoFarAndARestartListsThemWithoutScanning) {
  constexpr int k = 7;
  std::vector<std::string> first;
  {
    TMainRun run;
    StartOn(run);
    int loads = 0;
    run->OnLoadFile = [&](const std::string&) {
      if (++loads == k) run->AudioFile->Cancel = true;
    };
    Scan(run);
    ASSERT_GE(run->AudioFile->Files.GetCount(), k + 1);
    for (int i = 0; i < k; ++i) first.push_back(WideToUTF8(run->AudioFile->Files.Get(i)));
    EXPECT_EQ(TableRows(), k);
    const std::set<std::string> listed = FileNames(*run);
    EXPECT_EQ(listed, std::set<std::string>(first.begin(), first.end()));
    EXPECT_TRUE(Idle(*run));
    run.Close();
  }
  const auto size = fs::file_size(Db());
  TMainRun again;
  int loads = 0;
  again->OnLoadFile = [&](const std::string&) { ++loads; };
  again.Start();
  again->edPath->SetText(music);
  EXPECT_EQ(FileNames(*again), std::set<std::string>(first.begin(), first.end()));
  EXPECT_EQ(loads, 0);
  again.Close();
  // The rows are the ones the first run wrote. (The container stamps its tables' access
  // times when they open, so the file's own time is not a witness here.)
  EXPECT_EQ(TableRows(), k);
  EXPECT_EQ(fs::file_size(Db()), size);
}

TEST_F(ScanTest, WithoutTheSchemaScriptAScanSaysSoAndEndsEnabled) {
  fs::remove(program.Path("track_cfg.sql"));
  TMainRun run;
  StartOn(run);
  // A start-up says nothing.
  EXPECT_TRUE(boxes.empty());
  Scan(run);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Can not open: Tracklist Database!");
  EXPECT_TRUE(Idle(*run));
  EXPECT_EQ(run->LIST_Main->GetFirst(), nullptr);
}

// The run of the read-only case, in a process of its own (started by the test below
// with the program folder, the home and the music folder in the environment).
TEST(ReadOnlyRun, DISABLED_ScanWithAReadOnlyDefaultFile) {
  const char* folder = std::getenv("TAGVANE_TEST_PROGRAM");
  const char* music = std::getenv("TAGVANE_TEST_MUSIC");
  ASSERT_TRUE(folder && music);
  ASSERT_NE(access((std::string(folder) + "Tracklist/Default.lst").c_str(), W_OK), 0) << "the file is writable";
  SetProgramDataFolder(folder);
  {
    TMainRun run;
    run.Start();
    run->Options->Mask_Structure = "<Files>";
    run->edPath->SetText(music);
    run->actRefreshTracklist->Execute();
    EXPECT_FALSE(FileRows(*run).empty());
    run.Close();
  }
  SetProgramDataFolder("");
}

TEST_F(ScanTest, AReadOnlyDefaultFileIsReplacedByARandomNamedOne) {
  {
    TMainRun run;
    StartOn(run);
    run.Close();
  }
  ASSERT_TRUE(fs::exists(Db()));
  fs::permissions(Db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto stamp = fs::last_write_time(Db());
  // Root opens anything for writing: as root the run happens as "nobody", who owns
  // everything of the scratch folders but the read-only file.
  std::string prefix;
  if (getuid() == 0) {
    for (const fs::path& top : {fs::path(program.Folder()), fs::path(program.Home()), fs::path(music)}) {
      ASSERT_EQ(chown(top.c_str(), 65534, 65534), 0);
      for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(Db().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(place.path().c_str(), 0755), 0);
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::string out;
  const int rc =
      testsupport::Run(prefix + "env HOME=" + Q(program.Home()) + " TAGVANE_TEST_PROGRAM=" + Q(program.Folder()) +
                           " TAGVANE_TEST_MUSIC=" + Q(music) + " " + Q(fs::read_symlink("/proc/self/exe").string()) +
                           " --gtest_also_run_disabled_tests"
                           " --gtest_filter=ReadOnlyRun.DISABLED_ScanWithAReadOnlyDefaultFile 2>&1",
                       &out);
  ASSERT_EQ(rc, 0) << out;
  std::vector<std::string> others;
  for (const auto& e : fs::directory_iterator(program.Path("Tracklist")))
    if (e.path().filename() != "Default.lst") others.push_back(e.path().filename());
  ASSERT_EQ(others.size(), 1u) << testing::PrintToString(others);
  EXPECT_TRUE(std::regex_match(others[0], std::regex(R"(^\d{1,4}-\d{1,4}\.lst$)"))) << others[0];
  // The scan went into it; the read-only file was not written.
  std::string count;
  testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + Q(program.Path("Tracklist/" + others[0]).string()) + " - < " +
                       Script("count_rows.sql"),
                   &count);
  EXPECT_EQ(count, "n\r\n26\r\n");
  EXPECT_EQ(fs::last_write_time(Db()), stamp);
}

}  // namespace scan_test
