// The track list between runs and between windows on one data folder: a second window
// starts on the list the first one shows, the window closed last leaves the next start its
// folder together with its list, and a start reads again the rows whose files changed after
// the list was written. The rows are read by tools/sqlrun, the files by mutagen
// (scan_fixture.py); the other window is util-linux's flock holding the list's lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/form_main.h"
#include "grove/GroveTrees.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "shared/MyNodeData.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "tests/support/TestSupport.h"

namespace tracklist_test {

using namespace maintest;
using namespace scanfix;

// Another window on the same data folder as far as the list is concerned: a process holding
// the list's lock until this object goes (its input closed, flock lets go as it ends).
class TOtherWindow {
public:
  explicit TOtherWindow(const std::string& Lock) : lock_(Lock) {
    pipe_ = popen(("flock " + Q(Lock) + " cat >/dev/null").c_str(), "w");
    // Until flock holds it: a try of our own fails then (a hang guard, not a pause).
    for (int i = 0; i < 3000 && pipe_ && Free(); ++i) usleep(10000);
  }
  ~TOtherWindow() { Close(); }
  TOtherWindow(const TOtherWindow&) = delete;
  TOtherWindow& operator=(const TOtherWindow&) = delete;
  bool Holding() const { return pipe_ && !Free(); }
  void Close() {
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
  }

private:
  bool Free() const { return testsupport::Run("flock -n " + Q(lock_) + " true") == 0; }
  std::string lock_;
  FILE* pipe_ = nullptr;
};

struct TrackListTest : MainWindowTest {
  testsupport::TempDir place;
  std::string music;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "eyeD3", "flock"}) REQUIRE_TOOL(tool);
    if (!testsupport::HavePythonModules("mutagen")) GTEST_SKIP() << "missing mutagen";
    music = (place.path() / "Музыка").string();
    fs::copy(Fixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
  }

  std::string Db() const { return program.Folder() + "Tracklist/Default.lst"; }
  std::string Lock() const { return program.Folder() + "tracklist.lck"; }

  // The list files of the data folder.
  std::vector<std::string> ListFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program.Path("Tracklist")))
      if (e.path().extension() == ".lst") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The paths of a list file's rows, sorted, as tools/sqlrun reads them.
  static std::vector<std::string> StoredNames(const std::string& File) {
    std::string out;
    testsupport::Run(
        "printf 'SELECT aFullFileName FROM qorTRACK;' | " + std::string(TAGVANE_SQLRUN) + " " + Q(File) + " -", &out);
    std::vector<std::string> names;
    std::istringstream in(out);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (header) {
        header = false;
        continue;
      }
      if (!line.empty()) names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The paths of the window's file rows, sorted.
  static std::vector<std::string> ShownNames(TFormMain& F) {
    std::vector<std::string> names;
    for (TGroveNode* n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
      if (F.NodeData(n)->NodeKind == NODE_FILE) names.push_back(F.NodeData(n)->FullFileName);
    std::sort(names.begin(), names.end());
    return names;
  }
  static void ListFolder(TMainRun& Run, const std::string& Folder) {
    Run->Options->Mask_Structure = "<Files>";
    Run->edPath->SetText(Folder);
    Run->actRefreshTracklist->Execute();
  }
  // The list file's rows against mutagen's model of the folder: "ok N" when they agree.
  std::string CompareRows(const std::string& Folder, const std::string& File) {
    std::string out;
    ScanFixture({"compare", Folder, "0", "2", "1", TAGVANE_SQLRUN, File}, &out);
    return Trim(out);
  }
};

TEST_F(TrackListTest, ASecondWindowStartsOnTheFirstOnesListAndTheLastClosedLeavesItsFolderWithItsList) {
  const std::string other = music + "/Other";
  {
    TMainRun run;
    run.Start();
    ListFolder(run, music);
    run.Close();
  }
  const std::vector<std::string> whole = StoredNames(Db());
  ASSERT_EQ(whole.size(), 28u);
  {
    // The first window still runs: this one shows the same list, in a file of its own.
    TOtherWindow first(Lock());
    ASSERT_TRUE(first.Holding());
    TMainRun run;
    run.Start();
    EXPECT_EQ(ShownNames(*run), whole);
    EXPECT_EQ(ListFiles().size(), 2u) << testing::PrintToString(ListFiles());
    ListFolder(run, other);
    EXPECT_EQ(ShownNames(*run).size(), 3u);
    // Closed before the first window: the first one's closing decides the next start, so
    // this window's list goes and the default list is the first one's.
    run.Close();
    EXPECT_EQ(ListFiles(), std::vector<std::string>{"Default.lst"});
    EXPECT_EQ(StoredNames(Db()), whole);
  }
  {
    TOtherWindow first(Lock());
    ASSERT_TRUE(first.Holding());
    TMainRun run;
    run.Start();
    EXPECT_EQ(ShownNames(*run), whole);
    ListFolder(run, other);
    const std::vector<std::string> mine = ShownNames(*run);
    ASSERT_EQ(mine.size(), 3u);
    // The first window closes before this one: this one's settings and list are the next
    // start's, both of them.
    first.Close();
    run.Close();
    EXPECT_EQ(ListFiles(), std::vector<std::string>{"Default.lst"});
    EXPECT_EQ(StoredNames(Db()), mine);
    EXPECT_EQ(CompareRows(other, Db()), "ok 3");
    EXPECT_EQ(ReadIniWithPython(program.Path("qor.ini")).at("LastFolder"), other);
  }
  {
    TMainRun run;
    run.Start();
    EXPECT_EQ(run->edPath->Text(), other);
    EXPECT_EQ(ShownNames(*run).size(), 3u);
    run.Close();
  }
  {
    // A list written after the settings (a run killed after its scan) names the folder the
    // start shows: the address box and the tree both.
    std::ofstream(Db() + ".folder", std::ios::binary | std::ios::trunc) << music << '\n';
    fs::last_write_time(Db() + ".folder", fs::last_write_time(program.Path("qor.ini")) + std::chrono::seconds(5));
    TMainRun run;
    run.Start();
    EXPECT_EQ(run->edPath->Text(), music);
    EXPECT_EQ(WideToUTF8(run->Tree_Shell->FocusedPath()), music);
    run.Close();
  }
}

// A second window reads the list the first one holds without copying it (its own list is a
// second name of the same file), and gets a list of its own only when it first writes a row:
// the default list keeps the first window's rows whatever the second one writes, and a second
// window that only read leaves no list behind, whichever window closes last.
TEST_F(TrackListTest, ASecondWindowReadsTheFirstOnesListWithoutACopyUntilItWritesARow) {
  {
    TMainRun run;
    run.Start();
    ListFolder(run, music);
    run.Close();
  }
  const std::vector<std::string> whole = StoredNames(Db());
  ASSERT_EQ(whole.size(), 28u);
  auto inode = [](const std::string& File) {
    struct stat st {};
    return stat(File.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  // The list files of the data folder other than the default one.
  auto others = [&] {
    std::vector<std::string> names = ListFiles();
    names.erase(std::remove(names.begin(), names.end(), "Default.lst"), names.end());
    return names;
  };
  const ino_t list = inode(Db());
  {
    // Closed after the first window: the name it read by goes, the list stays.
    auto first = std::make_unique<TOtherWindow>(Lock());
    ASSERT_TRUE(first->Holding());
    TMainRun run;
    run.Start();
    EXPECT_EQ(ShownNames(*run), whole);
    ASSERT_EQ(others().size(), 1u);
    EXPECT_EQ(inode(program.Folder() + "Tracklist/" + others()[0]), list);
    first.reset();
    run.Close();
    EXPECT_EQ(ListFiles(), std::vector<std::string>{"Default.lst"});
    EXPECT_EQ(inode(Db()), list);
    EXPECT_EQ(StoredNames(Db()), whole);
  }
  {
    TOtherWindow first(Lock());
    ASSERT_TRUE(first.Holding());
    TMainRun run;
    run.Start();
    ASSERT_EQ(others().size(), 1u);
    const std::string mine = program.Folder() + "Tracklist/" + others()[0];
    EXPECT_EQ(inode(mine), list);
    // A file changed while the windows run: Quick Refresh writes its row, into a copy.
    const std::string retagged = music + "/07 split.mp3";
    ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(retagged) + " " +
                               Q("Newer artist") + " " + Q("Newer title")),
              0);
    run->actQuickRefresh->Execute();
    EXPECT_NE(inode(mine), list);
    EXPECT_EQ(CompareRows(music, mine), "ok 28");
    EXPECT_NE(CompareRows(music, Db()), "ok 28");
    EXPECT_EQ(inode(Db()), list);
    EXPECT_EQ(StoredNames(Db()), whole);
    run.Close();
    EXPECT_EQ(ListFiles(), std::vector<std::string>{"Default.lst"});
  }
}

// Files changed after the list was written (another program, a run killed in the middle of
// a batch): the start lists what they hold. A changed time is found, a changed size with the
// time put back too, and the row of a file that is gone goes.
TEST_F(TrackListTest, AStartReadsAgainTheRowsWhoseFilesChangedAfterTheListWasWritten) {
  {
    TMainRun run;
    run.Start();
    ListFolder(run, music);
    run.Close();
  }
  ASSERT_EQ(CompareRows(music, Db()), "ok 28");
  const std::string retagged = music + "/07 split.mp3";
  const std::string stripped = music + "/10 greatest.mp3";
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(retagged) + " " +
                             Q("Newer artist") + " " + Q("Newer title")),
            0);
  // The tag removed and the file's time put back as it was, to the nanosecond.
  ASSERT_EQ(testsupport::Run(kPython + " -c " +
                             Q("import os, sys\n"
                               "from mutagen import id3\n"
                               "st = os.stat(sys.argv[1])\n"
                               "id3.ID3(sys.argv[1]).delete(sys.argv[1])\n"
                               "os.utime(sys.argv[1], ns=(st.st_atime_ns, st.st_mtime_ns))\n"
                               "assert os.stat(sys.argv[1]).st_size != st.st_size\n") +
                             " " + Q(stripped)),
            0);
  // Files changed only, then a file gone too: two starts, each read back while it runs.
  {
    TMainRun run;
    run.Start();
    EXPECT_EQ(CompareRows(music, Db()), "ok 28");
    run.Close();
  }
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(retagged) + " " +
                             Q("Newest artist") + " " + Q("Newer title")),
            0);
  fs::remove(music + "/09 greatest.mp3");
  {
    TMainRun run;
    run.Start();
    TFormMain& f = *run;
    EXPECT_EQ(CompareRows(music, Db()), "ok 27");
    for (TGroveNode* n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n)) {
      const TMyNodeData& d = *f.NodeData(n);
      if (d.FullFileName == retagged) {
        EXPECT_EQ(NodeTagText(d, tfTitle), "Newer title");
      }
      if (d.FullFileName == stripped) {
        EXPECT_EQ(NodeTagText(d, tfTitle), "");
      }
    }
    EXPECT_EQ(ShownNames(f), StoredNames(Db()));
    EXPECT_EQ(ShownNames(f).size(), 27u);
    run.Close();
  }
}

// A text column holds its width in characters of any script: a file whose whole path is
// 1024 characters, every folder and its name in CJK (three bytes a character), tagged with
// a title and an artist of 255 CJK characters, is stored whole (mutagen's model against
// the list file as sqlrun reads it) and shown whole from the stored list at the next start.
TEST_F(TrackListTest, AFullWidthPathAndTitleInCJKAreStoredAndShownWhole) {
  auto chars = [](const std::string& Utf8) {
    return std::count_if(Utf8.begin(), Utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  // Characters taken in turn, so that a text cut or shifted anywhere shows.
  auto cjk = [](std::size_t Count, std::size_t From) {
    static const char* const kinds[] = {"春", "夏", "秋", "冬", "東", "京", "音", "楽", "曲", "歌"};
    std::string text;
    for (std::size_t i = 0; i < Count; ++i) text += kinds[(From + i) % 10];
    return text;
  };
  // Folders of at most 80 characters (240 bytes, below the file system's 255 a name),
  // and a file name that makes the path 1024 characters.
  std::string folder = place.path().string();
  std::size_t rest = 1024 - static_cast<std::size_t>(chars(folder));
  for (std::size_t n = 0; rest > 141; ++n, rest -= 81) folder += "/" + cjk(80, n);
  if (rest > 60) {
    folder += "/" + cjk(rest - 61, 3);
    rest = 60;
  }
  const std::string file = folder + "/" + cjk(rest - 5, 7) + ".mp3";
  ASSERT_EQ(chars(file), 1024);
  fs::create_directories(folder);
  fs::copy_file(music + "/07 split.mp3", file);
  const std::string title = cjk(255, 1), artist = cjk(255, 5);
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(file) + " " + Q(artist) + " " +
                             Q(title)),
            0);
  {
    TMainRun run;
    run.Start();
    ListFolder(run, folder);
    EXPECT_EQ(ShownNames(*run), std::vector<std::string>{file});
    run.Close();
  }
  EXPECT_EQ(CompareRows(folder, Db()), "ok 1");
  EXPECT_EQ(StoredNames(Db()), std::vector<std::string>{file});
  {
    TMainRun run;
    run.Start();
    TFormMain& f = *run;
    ASSERT_EQ(ShownNames(f), std::vector<std::string>{file});
    for (TGroveNode* n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      if (f.NodeData(n)->NodeKind == NODE_FILE) {
        EXPECT_EQ(NodeTagText(*f.NodeData(n), tfTitle), title);
        EXPECT_EQ(NodeTagText(*f.NodeData(n), tfArtist), artist);
      }
    run.Close();
  }
}

}  // namespace tracklist_test
