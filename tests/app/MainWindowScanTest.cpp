// The main road: a folder scanned into the track list, the list filtered and grouped,
// shown, refreshed. The rows are read by tools/sqlrun and compared with what mutagen,
// ffprobe and os.walk see in a fixture folder the test makes; the filter statements with
// SQLite's answer over the same rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/ListColumns.h"
#include "app/Program.h"
#include "app/form_search_splash.h"
#include "platform/core/Process.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace scan_test {

using namespace maintest;

using namespace scanfix;

struct ScanTest : MainWindowTest {
  testsupport::TempDir place;
  std::string music;
  std::vector<std::string> boxes;
  MessageBoxAnswerer previous;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "eyeD3"}) REQUIRE_TOOL(tool);
    if (!testsupport::HavePythonModules("mutagen")) GTEST_SKIP() << "missing mutagen";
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
    std::vector<std::string> args = {"compare",      music, std::to_string(Type), std::to_string(Mode), "1",
                                     TAGVANE_SQLRUN, Db()};
    args.insert(args.end(), Gone.begin(), Gone.end());
    std::string out;
    ScanFixture(args, &out);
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
  EXPECT_EQ(Compare(0, 2, {gone}), "ok 28");
  // The list shows exactly the table's files, Musepack among them.
  const std::set<std::string> listed = FileNames(*run);
  EXPECT_EQ(listed.size(), 28u);
  EXPECT_TRUE(listed.count(File("06 LOUD.MP3")));
  EXPECT_TRUE(listed.count(File("17 pack.mpc")));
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

// ---- Loading on several threads

// Every row of the list in tree order, with its depth and every value a row shows.
std::vector<std::string> ListDump(TFormMain& F) {
  std::vector<std::string> out;
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n)) {
    const TMyNodeData& d = *F.NodeData(n);
    std::ostringstream row;
    row << F.LIST_Main->GetNodeLevel(n) << '|' << int(d.NodeKind) << '|' << d.FileName << '|' << d.FullFileName << '|'
        << WideToUTF8(d.Title) << '|' << WideToUTF8(d.Artist) << '|' << WideToUTF8(d.Album) << '|' << d.Track << '|'
        << d.Genre << '|' << d.Year << '|' << WideToUTF8(d.Comment) << '|' << d.TagVersion << '|' << d.Encoder << '|'
        << d.Channel << '|' << d.Bitrate << '|' << d.SampleRate << '|' << d.FileSize << '|' << d.Time << '|'
        << d.FileType << '|' << d.LastWrite << '|' << d.RecordID << '|' << int(d.IconIndex) << '|' << int(d.FormatKind)
        << '|' << d.TagExists << d.ValidMpeg << d.ExistsArt << d.ExistsLyrics;
    out.push_back(row.str());
  }
  return out;
}

struct ParallelScanTest : ScanTest {
  // The track list's rows as tools/sqlrun reads them, by ID.
  std::string TableDump() {
    const std::string sql = (place.path() / "dump.sql").string();
    testsupport::WriteAll(sql, "SELECT * FROM qorTRACK ORDER BY ID");
    std::string out;
    EXPECT_EQ(testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + Q(Db()) + " - < " + Q(sql), &out), 0) << out;
    return out;
  }
  // 2,000 files: the fixture's files (every kind, the damaged ones too) copied over and
  // over into one folder under names of their own.
  void MakeLargeFolder() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(Fixture()))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    music = (place.path() / "large").string();
    fs::create_directories(music);
    for (int i = 0; i < 2000; ++i) {
      const fs::path& from = files[std::size_t(i) % files.size()];
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%04d ", i);
      fs::copy_file(from, fs::path(music) / (prefix + from.filename().string()));
    }
  }
};

TEST_F(ParallelScanTest, LoadingOnThreadsListsAndStoresExactlyWhatTheOneThreadScanDoes) {
  MakeLargeFolder();
  std::vector<std::string> table, rows;
  for (int threads : {1, 4}) {
    TMainRun run;
    StartOn(run, "<artist>\\<album>");
    run->ScanThreads = threads;
    std::vector<std::string> order;
    run->OnLoadFile = [&](const std::string& Name) { order.push_back(Name); };
    Scan(run);
    // The loads are told in the engine's list order whatever thread did them.
    std::vector<std::string> listed;
    for (int i = 0; i < run->AudioFile->Files.GetCount(); ++i)
      listed.push_back(WideToUTF8(run->AudioFile->Files.Get(i)));
    EXPECT_EQ(order, listed) << threads << " threads";
    EXPECT_GT(listed.size(), 1500u);
    EXPECT_TRUE(Idle(*run));
    if (threads == 1) {
      table.push_back(TableDump());
      rows = ListDump(*run);
      continue;
    }
    EXPECT_TRUE(TableDump() == table[0]) << "the track list differs from the one-thread scan's";
    const std::vector<std::string> now = ListDump(*run);
    ASSERT_EQ(now.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(now[i], rows[i]) << "row " << i;
    run.Close();
  }
}

TEST_F(ParallelScanTest, StopEndsAScanOnThreadsAtTheNextFileWithTheRowsBeforeItStored) {
  MakeLargeFolder();
  constexpr int k = 300;
  std::string whole;
  {
    TMainRun run;
    StartOn(run);
    run->ScanThreads = 1;
    Scan(run);
    whole = TableDump();
  }
  TMainRun run;
  StartOn(run);
  run->ScanThreads = 4;
  int loads = 0;
  std::vector<int> gauge;
  run->OnLoadFile = [&](const std::string&) {
    if (++loads % 50 == 0) gauge.push_back(run->ProgressWindow()->GScaner->Progress());
    // The progress window's Stop, as a click on it runs it.
    if (loads == k) run->ProgressWindow()->LBStopClick(nullptr);
  };
  Scan(run);
  EXPECT_EQ(loads, k);
  EXPECT_EQ(TableRows(), k);
  EXPECT_EQ(FileRows(*run).size(), std::size_t(k));
  // The gauge moved with the rows.
  ASSERT_EQ(gauge.size(), std::size_t(k / 50));
  EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()) && gauge.front() < gauge.back());
  // The rows stored are the first k of the whole scan's, whole and in order.
  const std::string stopped = TableDump();
  EXPECT_GT(stopped.size(), std::size_t(k) * 20);
  EXPECT_TRUE(whole.compare(0, stopped.size(), stopped) == 0) << "the stopped scan's rows are not the first ones";
  EXPECT_TRUE(Idle(*run));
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
  const std::string bytes = testsupport::ReadAll(Db());
  const auto stamp = fs::last_write_time(Db());
  // Past the two-second step of the access stamps the first run left, so that a start
  // which stamped its opens on disk would have to write.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  TMainRun again;
  int loads = 0;
  again->OnLoadFile = [&](const std::string&) { ++loads; };
  again.Start();
  again->edPath->SetText(music);
  EXPECT_EQ(FileNames(*again), std::set<std::string>(first.begin(), first.end()));
  EXPECT_EQ(loads, 0);
  again.Close();
  // A start that only lists leaves the track-list file as the first run wrote it.
  EXPECT_TRUE(testsupport::ReadAll(Db()) == bytes) << "the second start wrote the track list";
  EXPECT_EQ(fs::last_write_time(Db()), stamp);
  EXPECT_EQ(TableRows(), k);
}

TEST_F(ScanTest, AStopWaitingWhenTheFolderIsListedEndsTheListingAtItsFirstEntry) {
  // The listing lets the message loop run (at most every few milliseconds, the first entry
  // at once): a Stop click waiting in the queue then ends it before the second entry.
  TMainRun run;
  StartOn(run);
  constexpr UINT kStopClick = WM_APP + 118;
  int stops = 0;
  const TMessageEvent previousHandler = Application->OnMessage;
  Application->OnMessage = [&](MSG& Msg, bool& Handled) {
    if (Msg.message != kStopClick) return;
    ++stops;
    run->ProgressWindow()->LBStopClick(nullptr);
    Handled = true;
  };
  run->OnStatusText = [&](const std::string& Text) {
    if (Text == "Scan files...") PostMessageW(run->Handle(), kStopClick, 0, 0);
  };
  Scan(run);
  Application->OnMessage = previousHandler;
  EXPECT_EQ(stops, 1);
  EXPECT_LE(run->AudioFile->Files.GetCount(), 1);
  EXPECT_LE(FileRows(*run).size(), 1u);
  EXPECT_TRUE(Idle(*run));
  // Left alone, the same folder lists all its files.
  run->OnStatusText = nullptr;
  Scan(run);
  EXPECT_EQ(FileRows(*run).size(), 28u);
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

// ---- Data another build stored

// The start on what an older build left: a track list without the newest column and a
// column layout without the newest list column; then on a layout of a newer build (one
// column more) and on a track list that is no database at all. Each start lists without
// an error box, and the list has exactly this build's columns.
TEST_F(ScanTest, AStartOnAnotherBuildsTrackListAndLayoutListsWithEveryColumn) {
  std::set<std::string> scanned;
  {
    TMainRun run;
    StartOn(run);
    Scan(run);
    scanned = FileNames(*run);
    // An older build's layout: without the newest column.
    run->LIST_Main->Header()->Columns()->Delete(lcCount - 1);
    ASSERT_EQ(run->LIST_Main->Header()->Columns()->Count(), lcCount - 1);
    run.Close();
  }
  ASSERT_FALSE(scanned.empty());
  auto sql = [&](const std::string& Statement, std::string* Out = nullptr) {
    const std::string file = (place.path() / "statement.sql").string();
    testsupport::WriteAll(file, Statement);
    std::string out;
    const int rc = testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + Q(Db()) + " " + Q(file) + " 2>&1", &out);
    if (Out) *Out = out;
    return rc;
  };
  // An older build's list: the newest column dropped, the rows kept.
  ASSERT_EQ(sql("ALTER TABLE qorTRACK DROP (aExistsLyrics)"), 0);
  ASSERT_NE(sql("SELECT aExistsLyrics FROM qorTRACK"), 0) << "the column is still there";
  auto expectEveryColumn = [&](TFormMain& F, const char* Case) {
    TGroveTreeColumns* columns = F.LIST_Main->Header()->Columns();
    ASSERT_EQ(columns->Count(), lcCount) << Case;
    for (int i = 0; i < lcCount; ++i) EXPECT_EQ(WideToUTF8(columns->GetColumn(i)->Text()), kListColumns[i].Caption);
    // The newest column comes as a first start shows it.
    EXPECT_EQ(columns->GetColumn(lcCount - 1)->Options().Contains(coVisible), kListColumns[lcCount - 1].Shown) << Case;
  };
  {
    TMainRun run;
    int loads = 0;
    run->OnLoadFile = [&](const std::string&) { ++loads; };
    run.Start();
    run->edPath->SetText(music);
    EXPECT_EQ(FileNames(*run), scanned);
    EXPECT_EQ(loads, 0);  // listed, not scanned
    expectEveryColumn(*run, "older layout");
    // A newer build's layout: one column more, which this build drops.
    run->LIST_Main->Header()->Columns()->AddColumn()->SetText(u"Composer");
    run.Close();
  }
  std::string out;
  EXPECT_EQ(sql("SELECT COUNT(*) FROM qorTRACK WHERE aExistsLyrics IS NULL", &out), 0) << out;
  EXPECT_NE(out.find("\n" + std::to_string(scanned.size())), std::string::npos) << out;
  {
    TMainRun run;
    run.Start();
    run->edPath->SetText(music);
    EXPECT_EQ(FileNames(*run), scanned);
    expectEveryColumn(*run, "newer layout");
    run.Close();
  }
  // A file that is no track list at all is made anew: an empty list, and a scan fills it.
  testsupport::WriteAll(Db(), std::string(4096, 'x'));
  {
    TMainRun run;
    StartOn(run);
    EXPECT_TRUE(FileRows(*run).empty());
    Scan(run);
    EXPECT_EQ(FileNames(*run), scanned);
    EXPECT_TRUE(Idle(*run));
    run.Close();
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The run of the read-only case, in a process of its own (started by the test below
// with the program folder, the home and the music folder in the environment).
TEST(ReadOnlyRun, DISABLED_ScanWithAReadOnlyDefaultFile) {
  const char* folder = std::getenv("TAGVANE_TEST_PROGRAM");
  const char* music = std::getenv("TAGVANE_TEST_MUSIC");
  // A run of every test, disabled ones too, meets it without its environment.
  if (!folder || !music) GTEST_SKIP() << "started by ScanTest.AReadOnlyDefaultFileIsReplacedByARandomNamedOne";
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
      // The shard variables of the run that started this test would leave the child nothing to run.
      testsupport::Run(prefix + "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS HOME=" + Q(program.Home()) +
                           " TAGVANE_TEST_PROGRAM=" + Q(program.Folder()) + " TAGVANE_TEST_MUSIC=" + Q(music) + " " +
                           Q(fs::read_symlink("/proc/self/exe").string()) +
                           " --gtest_also_run_disabled_tests"
                           " --gtest_filter=ReadOnlyRun.DISABLED_ScanWithAReadOnlyDefaultFile 2>&1",
                       &out);
  ASSERT_EQ(rc, 0) << out;
  std::vector<std::string> others;
  for (const auto& e : fs::directory_iterator(program.Path("Tracklist")))
    if (e.path().extension() == ".lst" && e.path().filename() != "Default.lst") others.push_back(e.path().filename());
  ASSERT_EQ(others.size(), 1u) << testing::PrintToString(others);
  EXPECT_TRUE(std::regex_match(others[0], std::regex(R"(^\d{1,4}-\d{1,4}\.lst$)"))) << others[0];
  // The scan went into it; the read-only file was not written.
  std::string count;
  testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + Q(program.Path("Tracklist/" + others[0]).string()) + " - < " +
                       Script("count_rows.sql"),
                   &count);
  EXPECT_EQ(count, "n\r\n28\r\n");
  EXPECT_EQ(fs::last_write_time(Db()), stamp);
}

// ---- The filter bar

// Picks the filter field, operator and value as the user does; "" leaves a box alone.
void Filter(TFormMain& F, const std::string& Field, const std::string& Op, const std::string& Value) {
  F.ef1->SetItemIndex(F.ef1->Items()->IndexOf(Field));
  F.FilterFieldChanged();
  if (!Op.empty()) F.ef2->SetItemIndex(F.ef2->Items()->IndexOf(Op));
  if (F.ef3->Items()->IndexOf(Value) >= 0) F.ef3->SetItemIndex(F.ef3->Items()->IndexOf(Value));
  else F.ef3->SetText(Value);
}

std::string RecordIds(TFormMain& F) {
  std::vector<int> ids;
  for (TMyNodeData* d : FileRows(F)) ids.push_back(d->RecordID);
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : " ") + std::to_string(id);
  return out.empty() ? "-" : out;
}

TEST_F(ScanTest, EveryFilterListsWhatSQLiteAnswersToTheSameStatement) {
  TMainRun run;
  StartOn(run);
  Scan(run);
  const int rows = TableRows();
  ASSERT_EQ(rows, 28);
  struct Case {
    int Type;
    const char* Field;
    const char* Op;
    const char* Value;
    const char* Statement;  // exact, or null
  };
  const Case cases[] = {
      {0, "Artist", "Include", "o'b",
       "Select * from qorTRACK Where LOWER(aArtist) LIKE '%o''b%' and (aFileType >0) order by aTrackNum"},
      {0, "No Filter", "", "", "Select * from qorTRACK Where  ID > 0 order by aTrackNum"},
      {3, "No Filter", "", "", "Select * from qorTRACK Where aFileType=3 order by aTrackNum"},
      // Texts: the value is lower-cased as LOWER does, in every script.
      {0, "Artist", "=", "КИНО",
       "Select * from qorTRACK Where LOWER(aArtist) = 'кино' and (aFileType >0) order by aTrackNum"},
      {0, "Artist", "<>", "Кино", nullptr},
      {3, "Artist", "Include", "坂本", nullptr},
      {0, "Album", "Include", "GREAT", nullptr},
      {0, "Title", "=", "Hit One", nullptr},
      {0, "Year", "=", "1988", nullptr},
      {0, "Genre", "Include", "ock", nullptr},
      {0, "Title", "Include", "it's", nullptr},
      // Numbers with each operator.
      {0, "Bitrate", "=", "128", "Select * from qorTRACK Where aBitrate = 128 and (aFileType >0) order by aTrackNum"},
      {0, "Bitrate", "<>", "128", nullptr},
      {3, "Bitrate", "<", "160", nullptr},
      {0, "Samplerate", ">", "22050", nullptr},
      {0, "File Size", "<=", "40", nullptr},
      {0, "File Size", ">=", "+50", nullptr},
      // The track number, not its text: 10 is above 3 and "05/12" is track 5.
      {0, "Track", ">", "3", "Select * from qorTRACK Where aTrackNum > 3 and (aFileType >0) order by aTrackNum"},
      {0, "Track", "=", " 5 ", nullptr},
      {3, "Track", ">=", "-1", nullptr},
      // Booleans from the pick list.
      {0, "Art Exists", "=", "True",
       "Select * from qorTRACK Where aExistsArt = true and (aFileType >0) order by aTrackNum"},
      {0, "Art Exists", "=", "False", nullptr},
      {3, "Lyrics Exists", "<>", "True", nullptr},
      {0, "Lyrics Exists", "=", "True", nullptr},
  };
  std::string statements;
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    run->Options->DefaultFileType = c.Type;
    Filter(*run, c.Field, c.Op, c.Value);
    const std::string sql = run->BuildFilterSQL();
    if (c.Statement) {
      EXPECT_EQ(sql, c.Statement);
    }
    run->BuildList();
    EXPECT_EQ(run->LastFilterStatement, "") << sql;
    statements += sql + "\n";
    listed.push_back(RecordIds(*run));
    EXPECT_TRUE(Idle(*run)) << sql;
  }
  EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
  const std::string file = place.file("statements.txt");
  testsupport::WriteAll(file, statements);
  std::string out;
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("list_oracle.py") + " " + TAGVANE_SQLRUN + " " + Q(Db()) + " < " +
                                 Q(file) + " 2>&1",
                             &out),
            0)
      << out;
  std::istringstream answers(out);
  for (size_t i = 0; i < listed.size(); ++i) {
    std::string want;
    std::getline(answers, want);
    EXPECT_EQ(listed[i], want) << cases[i].Field << " " << cases[i].Op << " " << cases[i].Value;
  }
  // The cases that matter are not empty answers.
  EXPECT_NE(listed[3], "-");
  EXPECT_NE(listed[17], "-");
  EXPECT_NE(listed[18], "-");
}

TEST_F(ScanTest, AFilterThatCannotRunNamesItsFieldAndValueAndKeepsTheList) {
  TMainRun run;
  StartOn(run);
  Scan(run);
  const int rows = TableRows();
  ASSERT_EQ(FileRows(*run).size(), static_cast<size_t>(rows));
  struct Case {
    const char* Field;
    const char* Op;
    const char* Value;
    std::string Box;
  };
  const std::string number = "cannot be applied: the value must be a whole number.";
  const std::vector<Case> cases = {
      {"Bitrate", ">", "abc", "The filter Bitrate > \"abc\" " + number},
      {"Bitrate", "=", "12a", "The filter Bitrate = \"12a\" " + number},
      {"Bitrate", "=", "", "The filter Bitrate = \"\" " + number},
      {"Bitrate", "=", "1; DELETE FROM qorTRACK WHERE aBitrate > 0",
       "The filter Bitrate = \"1; DELETE FROM qorTRACK WHERE aBitrate > 0\" " + number},
      {"Bitrate", "=", "1 OR 1=1", "The filter Bitrate = \"1 OR 1=1\" " + number},
      {"Bitrate", "=", "1.5", "The filter Bitrate = \"1.5\" " + number},
      {"Artist", "", "Кино", "The filter Artist  \"Кино\" cannot be applied: choose a comparison for it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Op + " " + c.Value);
    boxes.clear();
    Filter(*run, c.Field, c.Op, c.Value);
    if (!*c.Op) run->ef2->SetItemIndex(-1);
    const std::string sql = run->BuildFilterSQL();
    // Enter in the value box applies the filter.
    run->ef3->SetFocus();
    windriver::PressKey(run->Handle(), VK_RETURN);
    windriver::Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.Box);
    EXPECT_EQ(boxes[0].find("qorTRACK Where"), std::string::npos);
    EXPECT_EQ(run->LastFilterStatement, sql);
    EXPECT_EQ(FileRows(*run).size(), static_cast<size_t>(rows));
    EXPECT_EQ(TableRows(), rows);
    EXPECT_TRUE(Idle(*run));
  }
  // "No Filter" lists everything again.
  Filter(*run, "No Filter", "", "");
  EXPECT_EQ(FileRows(*run).size(), static_cast<size_t>(rows));
}

// ---- Grouping

// The tree as lines: indent by level, kind letter, the row's name, and for group rows
// their key, artist and album.
std::string Outline(TFormMain& F, PGroveNode Parent = nullptr, int Level = 0, bool FilesToo = false) {
  std::string out;
  for (PGroveNode n = F.LIST_Main->GetFirstChild(Parent); n; n = F.LIST_Main->GetNextSibling(n)) {
    const TMyNodeData* d = F.NodeData(n);
    if (d->NodeKind == NODE_FILE && !FilesToo) continue;
    out += std::string(Level * 2, ' ') +
        "FGL"[d->NodeKind == NODE_FOLDER      ? 0
                  : d->NodeKind == NODE_GROUP ? 1
                                              : 2] +
        " " + d->FileName;
    if (d->NodeKind == NODE_GROUP)
      out += " | " + d->FullFileName + " | " + WideToUTF8(d->Artist) + " | " + WideToUTF8(d->Album) + " | " +
          std::to_string(d->IconIndex);
    out += "\n";
    out += Outline(F, n, Level + 1, FilesToo);
  }
  return out;
}

PGroveNode Child(TFormMain& F, PGroveNode Parent, const std::string& Name) {
  for (PGroveNode n = F.LIST_Main->GetFirstChild(Parent); n; n = F.LIST_Main->GetNextSibling(n))
    if (F.NodeData(n)->FileName == Name) return n;
  return nullptr;
}

TEST_F(ScanTest, TheListIsGroupedByFoldersByTagLevelsOrNotAtAll) {
  TMainRun run;
  StartOn(run, "<Folders>");
  Scan(run);
  TFormMain& f = *run;
  // Folders: the folder's own files on the top level, sub-folders as nested folder rows.
  EXPECT_EQ(Outline(f), "F Other\nF Альбом\n  F 光\n");
  PGroveNode album = Child(f, nullptr, "Альбом");
  ASSERT_TRUE(album);
  EXPECT_EQ(f.NodeData(Child(f, album, "光"))->FullFileName, music + "/Альбом/光");
  EXPECT_TRUE(Child(f, nullptr, "01 Кино.mp3"));
  EXPECT_TRUE(Child(f, Child(f, album, "光"), "b2.mp3"));

  // Files: no rows but file rows, all on the top level.
  f.Options->Mask_Structure = "<Files>";
  f.BuildList();
  EXPECT_EQ(Outline(f), "");
  EXPECT_EQ(f.LIST_Main->RootNodeCount(), 28u);

  // Artist and album: an empty album is "[empty]"; one album name by two artists is two
  // rows; "AB"/"C" and "A"/"BC" stay apart, as the keys hold the level separator.
  f.Options->Mask_Structure = "<artist>\\<album>";
  f.BuildList();
  const std::string outline = Outline(f);
  EXPECT_NE(outline.find("G Кино | Кино | Кино |  | 5\n  G [empty] | Кино\\[empty] | Кино | [empty] | 6\n"),
            std::string::npos)
      << outline;
  EXPECT_NE(outline.find("  G Greatest | Кино\\Greatest | Кино | Greatest | 6\n"), std::string::npos) << outline;
  EXPECT_NE(outline.find("  G Greatest | Аквариум\\Greatest | Аквариум | Greatest | 6\n"), std::string::npos)
      << outline;
  EXPECT_NE(outline.find("G AB | AB | AB |  | 5\n  G C | AB\\C | AB | C | 6\n"), std::string::npos) << outline;
  EXPECT_NE(outline.find("G A | A | A |  | 5\n  G BC | A\\BC | A | BC | 6\n"), std::string::npos) << outline;
  EXPECT_TRUE(Child(f, Child(f, Child(f, nullptr, "Кино"), "[empty]"), "08 no album.mp3"));
  // Column 14 of a group row shows its key.
  EXPECT_EQ(WideToUTF8(f.ListText(Child(f, Child(f, nullptr, "AB"), "C"), 14)), "AB\\C");

  // The encoder level is of kind 0: its value fills the row's Artist too.
  f.Options->Mask_Structure = "<encoder>\\<bitrate>\\<version>";
  f.BuildList();
  int encoders = 0;
  for (PGroveNode n = f.LIST_Main->GetFirstChild(nullptr); n; n = f.LIST_Main->GetNextSibling(n)) {
    const TMyNodeData* d = f.NodeData(n);
    if (d->NodeKind != NODE_GROUP) continue;
    ++encoders;
    EXPECT_EQ(WideToUTF8(d->Artist), d->FileName);
    EXPECT_EQ(d->IconIndex, 5);
    PGroveNode rate = f.LIST_Main->GetFirstChild(n);
    ASSERT_TRUE(rate);
    EXPECT_EQ(f.NodeData(rate)->IconIndex, 27);
    EXPECT_EQ(f.NodeData(rate)->Artist, d->Artist);
    EXPECT_EQ(WideToUTF8(f.NodeData(rate)->Title), "<bitrate>");
    // "<version>" has no kind of its own: kind 0, as the artist.
    PGroveNode version = f.LIST_Main->GetFirstChild(rate);
    ASSERT_TRUE(version);
    EXPECT_EQ(f.NodeData(version)->IconIndex, 5);
  }
  EXPECT_GE(encoders, 2);

  // Ten levels: the ninth and tenth are literal levels (no token, icon 4), inheriting the
  // group values; eight descriptions are read, no more.
  f.Options->Mask_Structure =
      "<artist>\\<album>\\<year>\\<genre>\\<track>\\<bitrate>\\<samplerate>\\<genre>\\<title>\\<album>";
  f.BuildList();
  PGroveNode n = Child(f, nullptr, "Кино");
  struct Level {
    const char* Value;
    int Icon;
    const char* Title;
  };
  const Level levels[] = {{"Группа крови", 6, "<album>"}, {"1988", 25, "<year>"},
                          {"Rock", 23, "<genre>"},        {"1", 4, "<track>"},
                          {"128", 27, "<bitrate>"},       {"44100", 27, "<samplerate>"},
                          {"Rock", 23, "<genre>"},        {"Звезда по имени Солнце", 4, ""},
                          {"Группа крови", 4, ""}};
  for (size_t i = 0; i < std::size(levels); ++i) {
    const Level& l = levels[i];
    n = Child(f, n, l.Value);
    ASSERT_TRUE(n) << l.Value;
    const TMyNodeData* d = f.NodeData(n);
    EXPECT_EQ(d->IconIndex, l.Icon) << l.Value;
    EXPECT_EQ(WideToUTF8(d->Title), l.Title) << l.Value;
    EXPECT_EQ(WideToUTF8(d->Artist), "Кино") << l.Value;
    EXPECT_EQ(WideToUTF8(d->Album), "Группа крови") << l.Value;
    // Year and genre come with their own levels and are inherited below them.
    EXPECT_EQ(d->Year, i >= 1 ? "1988" : "") << l.Value;
    EXPECT_EQ(d->Genre, i >= 2 ? "Rock" : "") << l.Value;
  }
  ASSERT_TRUE(n);
  EXPECT_TRUE(Child(f, n, "01 Кино.mp3"));

  // A blank group path or folder says so, and its file goes to the top level.
  boxes.clear();
  EXPECT_EQ(f.GroupByMask(music + "/01 Кино.mp3", u"  "), nullptr);
  EXPECT_EQ(f.GroupByFolders(music + "/01 Кино.mp3", "  "), nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Bad Dir Name", "Bad Directory Name"}));
}

// The tokens are replaced one after the other, each without regard to case: a tag text that
// holds a later token (written by mutagen) has it replaced too, an earlier one stays as it is.
TEST_F(ScanTest, AGroupPathReplacesTheTokensInTurnAlsoInsideTheValues) {
  std::string out;
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(File("01 Кино.mp3")) + " " +
                                 Q("<Title> of <ALBUM>") + " " + Q("<artist> Звезда") + " 2>&1",
                             &out),
            0)
      << out;
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  const struct {
    const char* Mask;
    std::vector<const char*> Levels;  // from the top, the file row's group rows
  } cases[] = {
      {"<artist>\\<album>", {"<artist> Звезда of Группа крови", "Группа крови"}},
      {"<ALBUM> - <bitrate>\\<Title>", {"Группа крови - 128", "<artist> Звезда"}},
      {"<YEAR>\\<Genre>-<genre>", {"1988", "Rock-Rock"}},
  };
  for (const auto& c : cases) {
    f.Options->Mask_Structure = c.Mask;
    f.BuildList();
    PGroveNode row = RowNamed(f, "01 Кино.mp3", NODE_FILE);
    ASSERT_TRUE(row) << c.Mask;
    std::vector<std::string> levels;
    for (PGroveNode up = row->Parent; up && up != f.LIST_Main->RootNode(); up = up->Parent)
      levels.insert(levels.begin(), f.NodeData(up)->FileName);
    EXPECT_EQ(levels, std::vector<std::string>(c.Levels.begin(), c.Levels.end())) << c.Mask;
  }
}

TEST_F(ScanTest, FilesOutsideTheAddressBoxFolderHangOnTheTopLevel) {
  TMainRun run;
  StartOn(run, "<Folders>");
  Scan(run);
  // The address box edited after the scan, then "Apply": no folder rows from cut paths.
  run->edPath->SetText(music + "/Альбом");
  run->BuildList();
  EXPECT_EQ(Outline(*run), "F 光\n");
  EXPECT_TRUE(Child(*run, nullptr, "01 Кино.mp3"));
  EXPECT_TRUE(Child(*run, nullptr, "x.mp3"));
  EXPECT_TRUE(Child(*run, nullptr, "a1.mp3"));
  EXPECT_TRUE(Child(*run, Child(*run, nullptr, "光"), "b1.mp3"));
  run->edPath->SetText(music + "-other");
  run->BuildList();
  EXPECT_EQ(Outline(*run), "");
}

// ---- Display

TEST_F(ScanTest, RowsShowTheirTextsImagesAndColours) {
  TMainRun run;
  StartOn(run, "<Folders>");
  Scan(run);
  TFormMain& f = *run;
  PGroveNode kino = RowNamed(f, "01 Кино.mp3");
  PGroveNode folder = RowNamed(f, "Альбом", NODE_FOLDER);
  ASSERT_TRUE(kino && folder);
  const TMyNodeData* k = f.NodeData(kino);
  const std::vector<std::string> texts = {"01 Кино.mp3",
                                          "Звезда по имени Солнце",
                                          "Группа крови",
                                          "Кино",
                                          "1988",
                                          "Rock",
                                          "1",
                                          "Комментарий",
                                          "128",
                                          "44100",
                                          std::to_string(k->FileSize),
                                          k->TimeText,
                                          k->TagVersion,
                                          k->Channel,
                                          File("01 Кино.mp3"),
                                          QUMA_FORMATS[2].Description,
                                          k->Encoder,
                                          "",
                                          ""};
  for (int c = 0; c < 19; ++c) EXPECT_EQ(WideToUTF8(f.ListText(kino, c)), texts[c]) << c;
  EXPECT_EQ(k->TimeText, "00:03");
  EXPECT_FALSE(k->TagVersion.empty());
  // Folder rows: columns 0 to 7 and 14 only.
  EXPECT_EQ(WideToUTF8(f.ListText(folder, 0)), "Альбом");
  EXPECT_EQ(WideToUTF8(f.ListText(folder, 14)), music + "/Альбом");
  for (int c : {8, 9, 10, 11, 15}) EXPECT_EQ(f.ListText(folder, c), u"") << c;
  // Images: folder 0, file rows by their kind and tags, lyrics 21, picture 20.
  EXPECT_EQ(f.ListImageIndex(folder, 0), 0);
  EXPECT_EQ(f.ListImageIndex(kino, 0), 10);  // MP3 with ID3v2 only
  EXPECT_EQ(f.ListImageIndex(kino, 18), 20);
  EXPECT_EQ(f.ListImageIndex(kino, 17), -1);
  EXPECT_EQ(f.ListImageIndex(RowNamed(f, "02 Аквариум.mp3"), 17), 21);
  EXPECT_EQ(f.ListImageIndex(RowNamed(f, "04 untagged.mp3"), 0), 8);
  EXPECT_EQ(f.ListImageIndex(RowNamed(f, "12 plain.ogg"), 0), 11);
  EXPECT_EQ(f.ListImageIndex(RowNamed(f, "15 sigur.ape"), 0), 17);
  // Colours by kind, parity and flags: an invalid stream over a missing tag.
  auto rgb = [](int R, int G, int B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); };
  auto parity = [](PGroveNode N) { return N->Index % 2; };
  PGroveNode untagged = RowNamed(f, "04 untagged.mp3");
  PGroveNode junk = RowNamed(f, "05 noaudio.mp3");
  EXPECT_EQ(f.ListRowColor(folder), parity(folder) ? rgb(248, 239, 205) : rgb(240, 221, 147));
  EXPECT_EQ(f.ListRowColor(kino), parity(kino) ? rgb(248, 248, 248) : clWhite);
  EXPECT_EQ(f.ListRowColor(untagged), parity(untagged) ? rgb(255, 213, 213) : rgb(255, 225, 225));
  EXPECT_EQ(f.ListRowColor(junk), parity(junk) ? rgb(255, 221, 255) : rgb(255, 232, 255));
  // The colours reach the screen: each row's strip holds its colour.
  f.LIST_Main->FullCollapse();
  f.LIST_Main->ScrollIntoView(junk, false);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.LIST_Main->Handle());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "app_main_window_file_list", 8, 400));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  BITMAP info{};
  GetObject(shot, sizeof info, &info);
  for (PGroveNode n : {untagged, junk, folder}) {
    const COLORREF want = ColorToRGB(f.ListRowColor(n));
    int hits = 0;
    for (int y = 0; y < info.bmHeight; ++y)
      for (int x = 0; x < info.bmWidth; ++x)
        if ((GetPixel(dc, x, y) & 0xFFFFFF) == want) ++hits;
    EXPECT_GT(hits, info.bmWidth / 2) << f.NodeData(n)->FileName;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
}

TEST_F(ScanTest, HeaderClicksSortAndReverseAndTrackTextsSortByTheirNumbers) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  auto order = [&](std::initializer_list<const char*> Names) {
    std::vector<std::string> out;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      for (const char* name : Names)
        if (f.NodeData(n)->FileName == name) out.push_back(name);
    return out;
  };
  TGVHeader* header = f.LIST_Main->Header();
  f.ListHeaderClick(6, mbLeft);
  EXPECT_EQ(header->SortColumn(), 6);
  EXPECT_EQ(header->SortDirection(), sdAscending);
  // "1", "02", "10/12".
  EXPECT_EQ(order({"06 LOUD.MP3", "02 Аквариум.mp3", "01 Кино.mp3"}),
            (std::vector<std::string>{"01 Кино.mp3", "02 Аквариум.mp3", "06 LOUD.MP3"}));
  f.ListHeaderClick(6, mbLeft);
  EXPECT_EQ(header->SortDirection(), sdDescending);
  EXPECT_EQ(order({"06 LOUD.MP3", "02 Аквариум.mp3", "01 Кино.mp3"}),
            (std::vector<std::string>{"06 LOUD.MP3", "02 Аквариум.mp3", "01 Кино.mp3"}));
  f.ListHeaderClick(0, mbRight);
  f.ListHeaderClick(0, mbMiddle);
  EXPECT_EQ(header->SortColumn(), 6);
  EXPECT_EQ(header->SortDirection(), sdDescending);
  // Column 0: folder rows first ascending, last descending; names compare with case.
  f.Options->Mask_Structure = "<Folders>";
  f.ListHeaderClick(0, mbLeft);
  f.BuildList();
  EXPECT_EQ(f.NodeData(f.LIST_Main->GetFirstChild(nullptr))->NodeKind, NODE_FOLDER);
  f.ListHeaderClick(0, mbLeft);
  EXPECT_EQ(f.NodeData(f.LIST_Main->GetLastChild(nullptr))->NodeKind, NODE_FOLDER);
  EXPECT_GT(f.CompareListNodes(RowNamed(f, "b1.mp3"), RowNamed(f, "06 LOUD.MP3"), 0), 0);
}

// Rows that tie in the sorted column come in the order of their file names (reversed with
// the sort), whatever order they had before: a list built again shows them as before.
TEST_F(ScanTest, RowsThatTieInTheSortedColumnGoByFileName) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  for (int column : {1, 2, 3}) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : " ascending"));
      // The rows by file name the other way round first: a sort that keeps the order of
      // equal rows would leave them so.
      f.SortList(0, !descending);
      f.SortList(column, descending);
      int ties = 0;
      for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNextSibling(n)) {
        PGroveNode next = f.LIST_Main->GetNextSibling(n);
        if (!next || f.ListText(n, column) != f.ListText(next, column)) continue;
        ++ties;
        const int byName = f.CompareListNodes(n, next, 0);
        EXPECT_TRUE(descending ? byName > 0 : byName < 0)
            << f.NodeData(n)->FileName << " before " << f.NodeData(next)->FileName;
      }
      EXPECT_GT(ties, 0);
    }
  }
  // Built again (as after a refresh), the sorted list comes back in the same order.
  auto order = [&] {
    std::vector<std::string> out;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n)) out.push_back(f.NodeData(n)->FileName);
    return out;
  };
  f.ListHeaderClick(1, mbLeft);
  const std::vector<std::string> sorted = order();
  f.BuildList();
  EXPECT_EQ(order(), sorted);
}

// A sort by a text column through keys made once per row puts the rows, folder and group
// rows too, in the order the sort comparing the texts at every step gives.
TEST_F(ScanTest, SortingByKeysKeepsTheOrderOfTheCollatedSort) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  auto rows = [&] {
    std::vector<std::string> out;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      out.push_back(f.NodeData(n)->FullFileName + "|" + f.NodeData(n)->FileName);
    return out;
  };
  for (const char* structure : {"<Folders>", "<artist>\\<album>"}) {
    f.Options->Mask_Structure = structure;
    for (int column : {0, 1, 2, 3, 4, 5, 7, 12, 13, 14, 15, 16})
      for (TSortDirection direction : {sdAscending, sdDescending}) {
        SCOPED_TRACE(testing::Message() << structure << " column " << column << " " << int(direction));
        f.LIST_Main->Header()->SetSortColumn(ColumnNone);
        f.BuildList();
        const std::vector<std::string> unsorted = rows();
        f.SortList(column, direction == sdDescending);
        const std::vector<std::string> keyed = rows();
        f.BuildList();
        ASSERT_EQ(rows(), unsorted);
        f.LIST_Main->SortTree(column, direction);
        EXPECT_EQ(keyed, rows());
        // The keys are let go after the sort.
        for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
          EXPECT_TRUE(f.NodeData(n)->SortKey.empty());
      }
  }
}

// ---- Hints

TEST_F(ScanTest, HintsSummariseFilesAndFolders) {
  TMainRun run;
  StartOn(run, "<Folders>");
  Scan(run);
  TFormMain& f = *run;
  PGroveNode kino = RowNamed(f, "01 Кино.mp3");
  const TMyNodeData* k = f.NodeData(kino);
  EXPECT_EQ(WideToUTF8(f.ListHint(kino, 1)),
            "01 Кино.mp3\rArtist: Кино\rAlbum: Группа крови\r"
            "Title: 1 - Звезда по имени Солнце\rTime/Size: 00:03 sec / " +
                std::to_string(k->FileSize) + " Kb\rBitrate/Hz: 128 / 44100");
  EXPECT_EQ(WideToUTF8(f.ListHint(kino, 7)), "Комментарий");
  EXPECT_EQ(WideToUTF8(f.ListHint(kino, 17)), "No Lyrics.");
  EXPECT_EQ(WideToUTF8(f.ListHint(RowNamed(f, "02 Аквариум.mp3"), 17)), "Строка один\nСтрока два");
  EXPECT_EQ(f.ListHint(kino, 0), u"");
  // The album report of a folder row; a sub-folder's line counts the files below it.
  PGroveNode light = RowNamed(f, "光", NODE_FOLDER);
  int size = 0, time = 0;
  for (PGroveNode c = f.LIST_Main->GetFirstChild(light); c; c = f.LIST_Main->GetNextSibling(c)) {
    size += f.NodeData(c)->FileSize;
    time += f.NodeData(c)->Time;
  }
  EXPECT_EQ(WideToUTF8(f.ListHint(light, 3)),
            "[光] - Folder. Total files: 3\r\nTotal time: 00:0" + std::to_string(time) + " min:sec\r\nTotal size: " +
                std::to_string(size) + " Kb\r\n\r\n1 - 光\r\n2 - Simple and Clean\r\n3 - Windows Media");
  const std::string album = WideToUTF8(f.ListHint(RowNamed(f, "Альбом", NODE_FOLDER), 2));
  EXPECT_EQ(album.rfind("[Альбом] - Folder. Total files: 4\r\n", 0), 0u) << album;
  EXPECT_NE(album.find("\r\n[光] - Folder. Files: 3"), std::string::npos) << album;
  f.Options->Tracklist_ShowHint = false;
  EXPECT_EQ(f.ListHint(kino, 1), u"");
  EXPECT_EQ(f.ListHint(light, 3), u"");
}

std::string Md5Of(const std::string& Folder) {
  std::string out;
  testsupport::Run("cd " + Q(Folder) + " && find . -type f -print0 | sort -z | xargs -0 md5sum", &out);
  return out;
}

TEST_F(ScanTest, ALyricsHintDuringABatchLeavesTheBatchOnItsFiles) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  PGroveNode hovered = RowNamed(f, "02 Аквариум.mp3");
  ASSERT_TRUE(hovered);
  const std::vector<std::string> batch = {File("Other/x.mp3"), File("Альбом/a1.mp3")};
  std::string before;
  testsupport::Run("cd " + Q(music) + " && find . -type f -print0 | sort -z | xargs -0 md5sum", &before);
  TAudioFile& engine = *f.AudioFile;
  engine.Files.Clear();
  for (const std::string& b : batch) engine.Files.Add(UTF8ToWide(b));
  engine.ClearTag(engine.Tag);
  engine.Tag.Comment = u"Batch comment";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfComment] = true;
  int hints = 0;
  // The batch pumps between loading a file and writing it; a hint is asked for then.
  engine.OnFile = [&](const std::u16string&) {
    EXPECT_EQ(WideToUTF8(f.ListHint(hovered, 17)), "Строка один\nСтрока два");
    ++hints;
  };
  engine.SaveTags();
  EXPECT_EQ(hints, 2);
  const std::string after = Md5Of(music);
  std::istringstream a(before), b(after);
  std::vector<std::string> changed;
  for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
    if (x != y) changed.push_back(x.substr(x.find("./") + 2));
  EXPECT_EQ(changed, (std::vector<std::string>{"Other/x.mp3", "Альбом/a1.mp3"}));
  for (const std::string& file : batch) {
    std::string out;
    testsupport::Run(
        kPython +
            " -c 'import sys; from mutagen import id3; print(id3.ID3(sys.argv[1]).getall(\"COMM\")[0].text[0])' " +
            Q(file),
        &out);
    EXPECT_EQ(Trim(out), "Batch comment") << file;
  }
}

// ---- List commands

TEST_F(ScanTest, TheListCommandsOverFolderGroupAndFileRows) {
  TMainRun run;
  StartOn(run, "<Folders>");
  Scan(run);
  TFormMain& f = *run;
  TGroveStringTree* list = f.LIST_Main;
  auto expandedFolders = [&] {
    int n = 0;
    for (PGroveNode x = list->GetFirst(); x; x = list->GetNext(x))
      if (list->Expanded(x)) ++n;
    return n;
  };
  std::uint32_t all = 0;
  for (PGroveNode x = list->GetFirst(); x; x = list->GetNext(x)) ++all;
  list->SetFocus();
  windriver::Pump();
  // Shortcuts reach the list's commands.
  windriver::PressKey(list->Handle(), VK_RIGHT, MK_CONTROL | MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(expandedFolders(), 3);
  windriver::PressKey(list->Handle(), VK_LEFT, MK_CONTROL | MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(expandedFolders(), 0);
  f.ListCommand(3);
  EXPECT_EQ(list->SelectedCount(), all);
  f.ListCommand(4);
  EXPECT_EQ(list->SelectedCount(), 0u);
  list->SetSelected(RowNamed(f, "01 Кино.mp3"), true);
  f.ListCommand(5);
  EXPECT_EQ(list->SelectedCount(), all - 1);
  EXPECT_FALSE(list->Selected(RowNamed(f, "01 Кино.mp3")));
  // Select Folder on a focused folder row: its direct children.
  f.ListCommand(4);
  f.ListCommand(1);
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  list->SetFocusedNode(album);
  windriver::PressKey(list->Handle(), VK_INSERT, MK_SHIFT);
  windriver::Pump();
  std::set<std::string> selected;
  for (PGroveNode x = list->GetFirstSelected(); x; x = list->GetNextSelected(x))
    selected.insert(f.NodeData(x)->FileName);
  EXPECT_EQ(selected, (std::set<std::string>{"a1.mp3", "a2.ogg", "a3.flac", "光"}));
  // On a focused file row: the row and its siblings.
  f.ListCommand(4);
  list->SetFocusedNode(RowNamed(f, "b2.mp3"));
  f.ListCommand(6);
  selected.clear();
  for (PGroveNode x = list->GetFirstSelected(); x; x = list->GetNextSelected(x))
    selected.insert(f.NodeData(x)->FileName);
  EXPECT_EQ(selected, (std::set<std::string>{"b1.mp3", "b2.mp3", "c.wma"}));
  // Group rows behave as folder rows.
  f.Options->Mask_Structure = "<artist>\\<album>";
  f.BuildList();
  f.ListCommand(1);
  list->SetFocusedNode(RowNamed(f, "AB", NODE_GROUP));
  f.ListCommand(6);
  selected.clear();
  for (PGroveNode x = list->GetFirstSelected(); x; x = list->GetNextSelected(x))
    selected.insert(f.NodeData(x)->FileName);
  EXPECT_EQ(selected, (std::set<std::string>{"C"}));
}

// ---- Quick Refresh, type switches, structure choice

TEST_F(ScanTest, QuickRefreshReadsOnlyTheChangedFiles) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  for (const char* name : {"01 Кино.mp3", "Other/x.mp3"}) {
    std::string out;
    ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(File(name)) + " " +
                                   Q(std::string("New ") + name) + " 'New title' 2>&1",
                               &out),
              0)
        << out;
    // The write time surely moves, whatever the clock's resolution.
    fs::last_write_time(File(name), fs::last_write_time(File(name)) + std::chrono::seconds(5));
  }
  // The viewer shows the focused row; it follows the row's new values.
  f.LIST_Main->SetFocusedNode(RowNamed(f, "01 Кино.mp3"));
  windriver::Pump();
  ASSERT_TRUE(f.tbViewer->Visible());
  EXPECT_EQ(f.lbv_Tag[0]->Caption().find("New 01"), std::string::npos);
  std::vector<std::string> loaded;
  f.OnLoadFile = [&](const std::string& Name) { loaded.push_back(Name); };
  f.actQuickRefresh->Execute();
  EXPECT_NE(f.lbv_Tag[0]->Caption().find("New 01 Кино.mp3 - "), std::string::npos) << f.lbv_Tag[0]->Caption();
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{File("01 Кино.mp3"), File("Other/x.mp3")}));
  EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "01 Кино.mp3"))->Artist), "New 01 Кино.mp3");
  EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "x.mp3"))->Title), "New title");
  EXPECT_EQ(Compare(0, 2), "ok 28");
  EXPECT_TRUE(Idle(f));
  // A deleted file turns it into the full rescan.
  fs::remove(File("Other/x.mp3"));
  loaded.clear();
  f.actQuickRefresh->Execute();
  EXPECT_EQ(loaded.size(), 27u);
  EXPECT_EQ(Compare(0, 2), "ok 27");
  EXPECT_TRUE(Idle(f));
}

// Many changed files at once, read by the window's own engine (one thread) and on the
// loader threads: only they are read, and every node and track-list row gets the file's
// new values (the table then equals what mutagen reads).
TEST_F(ScanTest, QuickRefreshWritesEveryChangedRowOnOneOrSeveralThreads) {
  const std::vector<std::string> names = {"01 Кино.mp3",     "02 Аквариум.mp3", "03 old.mp3",  "07 split.mp3",
                                          "09 greatest.mp3", "11 both.mp3",     "Other/x.mp3", "Альбом/光/b2.mp3"};
  for (int threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " thread(s)");
    TMainRun run;
    StartOn(run, "<Files>");
    Scan(run);
    TFormMain& f = *run;
    f.ScanThreads = threads;
    std::vector<std::string> changed;
    for (const std::string& name : names) {
      std::string out;
      const std::string artist = "Artist " + std::to_string(threads) + " " + name;
      ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(File(name)) + " " +
                                     Q(artist) + " 'Retitled' 2>&1",
                                 &out),
                0)
          << out;
      fs::last_write_time(File(name), fs::last_write_time(File(name)) + std::chrono::seconds(5));
      changed.push_back(File(name));
    }
    std::vector<std::string> loaded;
    f.OnLoadFile = [&](const std::string& Name) { loaded.push_back(Name); };
    f.actQuickRefresh->Execute();
    f.OnLoadFile = nullptr;
    std::sort(loaded.begin(), loaded.end());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(loaded, changed);
    for (const std::string& name : names) {
      const TMyNodeData* d = f.NodeData(RowNamed(f, fs::path(name).filename().string()));
      ASSERT_TRUE(d) << name;
      EXPECT_EQ(WideToUTF8(d->Artist), "Artist " + std::to_string(threads) + " " + name);
      EXPECT_EQ(WideToUTF8(d->Title), "Retitled");
    }
    EXPECT_EQ(Compare(0, 2), "ok 28");
    EXPECT_TRUE(Idle(f));
  }
}

TEST_F(ScanTest, TypeSwitchesChooseWhatIsScannedAndHowMp3IsRead) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  // The File Type items are Ctrl+1 to Ctrl+8 in their order: OGG, the fourth, is Ctrl+4.
  windriver::PressKey(f.Handle(), '4', MK_CONTROL);
  windriver::Pump();
  ASSERT_TRUE(f.TABS_Types->ActivePage());
  EXPECT_EQ(WideToUTF8(f.TABS_Types->ActivePage()->Caption()), "OGG");
  EXPECT_EQ(f.Label_TypesInfo->Caption(), " OGG - (ogg Vorbis files)");
  EXPECT_EQ(f.Options->DefaultFileType, 3);
  EXPECT_EQ(Compare(3, 2), "ok 3");
  for (TMyNodeData* d : FileRows(f)) EXPECT_EQ(d->FileType, 3) << d->FileName;
  // Musepack files alone with their own type.
  f.SelectFileType(5);
  EXPECT_EQ(Compare(5, 2), "ok 2");
  // MP3, then the ID3v1 tag: the rows are read again from it.
  windriver::PressKey(f.Handle(), '2', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(f.Options->DefaultFileType, 1);
  windriver::PressKey(f.Handle(), '1', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(f.AudioFile->TagMode, 1);
  EXPECT_EQ(f.Options->DefaultID3, 1);
  EXPECT_EQ(Compare(1, 1), "ok 16");
  std::string out;
  testsupport::Run("eyeD3 -1 --no-color " + Q(File("11 both.mp3")) + " 2>/dev/null", &out);
  EXPECT_NE(out.find("artist: " + WideToUTF8(f.NodeData(RowNamed(f, "11 both.mp3"))->Artist)), std::string::npos)
      << out;
  EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "11 both.mp3"))->Artist), "Both V1");
}

TEST_F(ScanTest, AStructureItemStoresItsMaskAndRebuildsTheList) {
  TMainRun run;
  StartOn(run, "<Files>");
  Scan(run);
  TFormMain& f = *run;
  TTbrCustomItem* item = nullptr;
  for (TTbrCustomItem* i : f.StructureItems())
    if (i->Caption() == "<artist>\\<album>") item = i;
  ASSERT_TRUE(item);
  item->Click();
  windriver::Pump();
  EXPECT_EQ(f.Options->Mask_Structure, "<artist>\\<album>");
  EXPECT_TRUE(item->Checked());
  EXPECT_TRUE(RowNamed(f, "Группа крови", NODE_GROUP));
}

// ---- Every road ends with the controls enabled and no progress window

TEST_F(ScanTest, EveryRoadEndsEnabledWithoutTheProgressWindow) {
  struct Road {
    const char* Name;
    std::function<void(ScanTest&, TMainRun&)> Go;
  };
  const Road roads[] = {
      {"scan", [](ScanTest& T, TMainRun& R) { T.Scan(R); }},
      {"scan without a database",
       [](ScanTest& T, TMainRun& R) {
         fs::remove(T.program.Path("track_cfg.sql"));
         T.Scan(R);
       }},
      {"refused filter",
       [](ScanTest& T, TMainRun& R) {
         T.Scan(R);
         Filter(*R, "Track", ">", "x");
         R->BuildList();
       }},
      {"Stop",
       [](ScanTest& T, TMainRun& R) {
         R->OnLoadFile = [&R](const std::string&) { R->StopExecute(); };
         T.Scan(R);
       }},
      {"Quick Refresh of a gone file with a blank address box, the folder dialog cancelled",
       [](ScanTest& T, TMainRun& R) {
         T.Scan(R);
         fs::remove(T.File("01 Кино.mp3"));
         R->edPath->SetText(" ");
         SetDialogAnswerer([](TCustomForm&) { return static_cast<int>(mrCancel); });
         R->actQuickRefresh->Execute();
         SetDialogAnswerer({});
       }},
  };
  int round = 0;
  for (const Road& road : roads) {
    // A fresh folder each time (the folder tree watches the old one).
    music = (place.path() / ("road " + std::to_string(++round))).string();
    fs::copy(Fixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
    TMainRun run;
    StartOn(run, "<Files>");
    road.Go(*this, run);
    EXPECT_TRUE(Idle(*run)) << road.Name;
    EXPECT_TRUE(run->Main_Menu->Enabled()) << road.Name;
    EXPECT_FALSE(run->ProgressWindow()->Visible()) << road.Name;
  }
}

}  // namespace scan_test
