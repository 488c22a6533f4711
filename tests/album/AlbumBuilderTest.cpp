// The album builder on files made by album_fixture.py (lame, eyeD3, oggenc, flac, PIL) and
// read back by mutagen: rows, columns, colours, the file-name list, the matching of files
// to rows, the tools, the row commands, sorting, the layout files, Build Album with the
// chooser scripted, Save to Database and Get Album from the catalogue read by tools/sqlrun.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Threads.h"
#include "album/form_filenames.h"
#include "album/form_lyr_grabber.h"
#include "album/form_web_grabber.h"
#include "shared/form_TagFull_Editor.h"
#include "tags/TagFields.h"
#include "uni/UniControls.h"
#include "engine/EngineDialogs.h"
#include "engine/QUMA.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FieldChooser.h"
#include "tests/album/CatalogueWindowSupport.h"
#include "tests/album/GrabberTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace albumbuilder {

namespace fs = std::filesystem;

// Drives the album builder window through its actions and methods and checks the rows, files and
// catalogue that come out. SetUpTestSuite has a script make the music once; SetUp copies it into
// the test's own folder, and Open creates the window over that copy. No dialog waits for a person:
// a function given to SetDialogAnswerer plays the user, the chooser answers the choice of fields,
// and boxes collects message texts. Tags written to disk are read back by the script,
// independently of the window. TearDown drops the answerer and the window before the folder goes.
const std::string kPython = "/usr/bin/python3";

std::string Script() { return ALBUM_FIXTURE; }
// Quotes a path for the shell. S must hold no single quote, because none is escaped here.
std::string Q(const std::string& S) { return "'" + S + "'"; }

// mutagen's reading of a file: one JSON object as album_fixture.py prints it.
std::string Mutagen(const std::string& File) {
  std::string out;
  // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; a failing
  // script is reported with its output and the text is returned regardless.
  EXPECT_EQ(testsupport::Run(kPython + " " + Script() + " read " + Q(File), &out), 0) << out;
  return out;
}

// One field of that JSON object (strings only; "" when absent); the covers' list as text.
std::string Field(const std::string& Json, const std::string& Key) {
  // A plain text search, so the key must be followed by a colon and one space exactly. For
  // "title": "Song One" the position lands on the opening quote, steps over it and stops before
  // the next quote, giving Song One. A value with an escaped quote inside would end there.
  const std::string key = "\"" + Key + "\": ";
  const std::size_t at = Json.find(key);
  if (at == std::string::npos) return "";
  std::size_t from = at + key.size();
  // A list is returned with its brackets, up to the first closing one, so callers compare against
  // text such as ["..."].
  if (Json[from] == '[') return Json.substr(from, Json.find(']', from) - from + 1);
  ++from;
  return Json.substr(from, Json.find('"', from) - from);
}

using Chooser = testsupport::FieldChooser;

// The fixture is made once; every test works on a copy in its own data folder.
class AlbumBuilderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A missing tool leaves fixture null and is no failure: SetUp turns that into a skip of each
    // test.
    if (!testsupport::HaveTool("lame") || !testsupport::HaveTool("eyeD3") || !testsupport::HaveTool("oggenc") ||
        !testsupport::HaveTool("flac") || !testsupport::HaveTool("ffmpeg"))
      return;
    if (testsupport::Run(kPython + " -c 'import mutagen, PIL' >/dev/null 2>&1") != 0) return;
    fixture = new testsupport::TempDir();
    std::string out;
    if (testsupport::Run(kPython + " " + Script() + " make " + Q(fixture->path().string() + "/music") + " 2>&1",
                         &out) != 0) {
      // The script's output is kept for the skip message, and the half-made folder is dropped so
      // that no test copies from it.
      failure = out;
      delete fixture;
      fixture = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete fixture;
    fixture = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running; TearDown still runs, with window
    // null, which reset accepts.
    if (!fixture) GTEST_SKIP() << "missing lame, eyeD3, oggenc, flac, ffmpeg or mutagen " << failure;
    // Ends in a slash, because the tests append bare file names to it.
    music = dir.path().string() + "/music/";
    fs::copy(fixture->path() / "music", music, fs::copy_options::recursive);
    // The window's picture copies are expected in this folder.
    fs::create_directories(dir.path() / "Temp");
  }
  void TearDown() override {
    // The answerer goes first: it usually holds references to locals of the test body, which no
    // longer exist here. The window follows, then the messages still queued are handled. The
    // immutable flag is lifted last, because not even root can delete a file that carries it.
    SetDialogAnswerer({});
    window.reset();
    windriver::Pump();
    for (const std::string& f : immutable) testsupport::Run("chattr -i " + Q(f) + " 2>/dev/null");
  }
  TFormSetFilename& Open() {
    // The new window is built before the old one is destroyed. A test that needs the old window's
    // files on disk, or its closing finished, must call window.reset() first. References from an
    // earlier Open are dead afterwards.
    window = std::make_unique<TFormSetFilename>(nullptr);
    window->SetEngineDialogs(&chooser);
    return *window;
  }
  // N must lie in 1 to 12, as it indexes the names. Song(3) is the music folder followed by "03 -
  // Song Three.mp3".
  std::string Song(int N) const {
    static const char* names[] = {"One",   "Two",   "Three", "Four", "Five",   "Six",
                                  "Seven", "Eight", "Nine",  "Ten",  "Eleven", "Twelve"};
    char number[4];
    std::snprintf(number, sizeof number, "%02d", N);
    return music + number + " - Song " + names[N - 1] + ".mp3";
  }
  // Top-level nodes in their present order. Fetch them again after a move or a sort, and do not
  // use a node once its row is deleted or the list cleared.
  std::vector<PGroveNode> Rows() const {
    std::vector<PGroveNode> out;
    for (PGroveNode n = window->TrackList->GetFirst(); n; n = window->TrackList->GetNextSibling(n)) out.push_back(n);
    return out;
  }
  // The shown text of one column, top to bottom. The numbers used by the tests are 0 file name, 1
  // track, 2 title, 3 artist, 4 album, 5 genre, 6 year, 7 lyrics, 8 picture, 9 comment and 10
  // OrArtist.
  std::vector<std::string> Column(int C) const {
    std::vector<std::string> out;
    for (PGroveNode n : Rows()) out.push_back(WideToUTF8(window->RowText(n, C)));
    return out;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->CBFileName->Items()->Count(); ++i)
      out.push_back(window->CBFileName->Items()->Strings(i));
    return out;
  }
  // Makes the file unwritable for whoever runs the test, root included.
  bool MakeReadOnly(const std::string& File) {
    chmod(File.c_str(), 0444);
    // A mode of 0444 stops an ordinary user but not root, who needs the immutable flag. Where that
    // flag cannot be set the answer is false and the caller must leave out its read-only checks;
    // where it can, the file is noted so that TearDown frees it.
    if (getuid() != 0) return true;
    if (testsupport::Run("chattr +i " + Q(File) + " 2>/dev/null") != 0) return false;
    immutable.push_back(File);
    return true;
  }

  static testsupport::TempDir* fixture;
  static std::string failure;
  testsupport::TempDir dir;
  // Built from dir, so dir has to be declared before it. In the same way chooser stands before
  // window, which holds a pointer to it, and is therefore destroyed later.
  cataloguetest::DataFolder data{dir.path()};
  cataloguewindow::Boxes boxes;
  Chooser chooser;
  std::string music;
  std::unique_ptr<TFormSetFilename> window;
  std::vector<std::string> immutable;
};

testsupport::TempDir* AlbumBuilderTest::fixture = nullptr;
std::string AlbumBuilderTest::failure;

// ---------------------------------------------------------------------------------
// Matching files to rows

struct MatchCase {
  const char* Name;
  const char* Title;
  const char* Track;
  // Starts with an empty entry, as the window's own list of files does.
  std::vector<std::string> Entries;
  // Full path the row must be tied to, or empty when no entry may match.
  std::string Expected;
};

// The cases pin two passes: first title against file name, lower-cased and without separators,
// either one containing the other; then the track number against a whole run of digits in the
// name. Track "259" is kept in 8 bits as 259 - 256 = 3 and so finds 03.mp3; "5/12" counts as 5 and
// finds 005; "20" is not found inside 2001. The extension takes part in the title pass, as
// "Intro.mp3 (extended)" shows, but its 3 is no track number.
TEST_F(AlbumBuilderTest, AssignFileNamesTiesTheFirstMatchingFileAsATable) {
  const std::vector<MatchCase> cases = {
      {"title in the name",
       "Some Song",
       "7",
       {"", "/m/01 - Other.mp3", "/m/03 - Some Song.mp3"},
       "/m/03 - Some Song.mp3"},
      {"name in the title", "Intro.mp3 (extended)", "0", {"", "/m/intro.mp3"}, "/m/intro.mp3"},
      {"the number when no title matches", "Lost", "3", {"", "/m/03 - Some Song.mp3"}, "/m/03 - Some Song.mp3"},
      {"mp3 holds no 3", "Lost", "3", {"", "/m/Alpha.mp3", "/m/Beta.mp3"}, ""},
      {"a year in every name is harmless",
       "Lost",
       "1",
       {"", "/m/Band - 2001 - 02 - B.mp3", "/m/Band - 2001 - 01 - A.mp3"},
       "/m/Band - 2001 - 01 - A.mp3"},
      {"the year's digits are not the track's", "Lost", "20", {"", "/m/Band - 2001 - 02 - B.mp3"}, ""},
      {"leading zeros", "Lost", "5/12", {"", "/m/x 005 y.ogg"}, "/m/x 005 y.ogg"},
      {"track 0 matches nothing", "Lost", "0", {"", "/m/00 - Zero.mp3", "/m/10.mp3"}, ""},
      {"a track text that is no number", "Lost", "x3", {"", "/m/3.mp3"}, ""},
      {"the number kept in 8 bits", "Lost", "259", {"", "/m/259.mp3", "/m/03.mp3"}, "/m/03.mp3"},
      {"an empty title matches nothing", "", "0", {"", "/m/a.mp3"}, ""},
      {"the 31 separators go",
       "Rock'n'Roll: #1 (Live)! ~@$%^&*_+-=[]{};,.<>/\\|` x",
       "0",
       {"", "/m/rocknroll1livex.flac"},
       "/m/rocknroll1livex.flac"},
      {"lower case in every script",
       "ÜBER ALLES ПЕСНЯ",
       "0",
       {"", "/m/über alles песня.ogg"},
       "/m/über alles песня.ogg"},
      {"the first entry wins", "Song", "0", {"", "/m/Song A.mp3", "/m/Song B.mp3"}, "/m/Song A.mp3"},
  };
  TFormSetFilename& f = Open();
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    f.ClearTrackList();
    f.CBFileName->Items()->Clear();
    // The entries go straight into the list instead of through AddFile, so the paths need not
    // exist.
    for (const std::string& e : c.Entries) f.CBFileName->Items()->Add(e);
    TTagFull t;
    t.Title = UTF8ToWide(c.Title);
    t.Track = c.Track;
    PGroveNode row = f.AddRowFromTag(t);
    f.AssignFileNames();
    EXPECT_EQ(f.RowData(row)->FullFileName, c.Expected);
    // The short name must follow the full one, down to both being empty when nothing matched.
    EXPECT_EQ(f.RowData(row)->FileName, ExtractFileName(c.Expected));
  }
}

TEST_F(AlbumBuilderTest, OneFileCanBeTiedToSeveralRowsAndAnUntiedRowIsEmptied) {
  TFormSetFilename& f = Open();
  for (const char* e : {"", "/m/01 - Song.mp3"}) f.CBFileName->Items()->Add(e);
  TTagFull t;
  t.Title = u"Song";
  PGroveNode a = f.AddRowFromTag(t);
  PGroveNode b = f.AddRowFromTag(t);
  // The same tag object is reused for the third row; the first two rows must keep "Song", which
  // the expectations below depend on.
  t.Title = u"Nothing";
  PGroveNode c = f.AddRowFromTag(t);
  // A leftover path, to show that AssignFileNames clears a row without a match rather than leaving
  // it alone.
  f.RowData(c)->FullFileName = "/m/old.mp3";
  f.AssignFileNames();
  EXPECT_EQ(f.RowData(a)->FullFileName, "/m/01 - Song.mp3");
  EXPECT_EQ(f.RowData(b)->FullFileName, "/m/01 - Song.mp3");
  EXPECT_EQ(f.RowData(c)->FullFileName, "");
  EXPECT_EQ(f.RowData(c)->FileName, "");
}

// ---------------------------------------------------------------------------------
// Rows, columns, the list

TEST_F(AlbumBuilderTest, AddFileMakesRowsOfTheReadableFilesAndTheFileNameList) {
  TFormSetFilename& f = Open();
  std::vector<std::string> added;
  for (const char* name :
       {"03 - Song Three.mp3", "13 - Ogg Song.ogg", "14 - Flac Song.flac", "15 - Untagged.mp3", "16 - Broken.ogg"})
    EXPECT_EQ(f.AddFile(music + name), std::string(name) != "16 - Broken.ogg") << name;
  // A file that is gone and a file of no audio kind give no row either.
  EXPECT_FALSE(f.AddFile(music + "gone.mp3"));
  testsupport::WriteAll(music + "notes.txt", "text");
  EXPECT_FALSE(f.AddFile(music + "notes.txt"));
  TTagFull web;
  // A row with tags but no file, for the placeholder name, the "no file" picture and the green
  // colour below.
  web.Title = u"From the web";
  web.Track = "9";
  web.TrackNum = 9;
  web.Lyrics = u"  la la  ";
  f.AddRowFromTag(web);
  EXPECT_EQ(Column(0),
            (std::vector<std::string>{"03 - Song Three.mp3", "13 - Ogg Song.ogg", "14 - Flac Song.flac",
                                      "15 - Untagged.mp3", "<No Filename>"}));
  // What mutagen reads, column by column.
  const std::string three = Mutagen(Song(3)), ogg = Mutagen(music + "13 - Ogg Song.ogg");
  // The FLAC file's row is there; which of its tags the engine reads is the engine's matter.
  const std::vector<std::string> titles = Column(2);
  EXPECT_EQ(titles[0], Field(three, "title"));
  EXPECT_EQ(titles[1], Field(ogg, "title"));
  EXPECT_EQ(titles[3], "");
  EXPECT_EQ(titles[4], "From the web");
  EXPECT_EQ(Column(3)[0], Field(three, "artist"));
  EXPECT_EQ(Column(4)[0], Field(three, "album"));
  EXPECT_EQ(Column(5)[0], Field(three, "genre"));
  EXPECT_EQ(Column(6)[0], Field(three, "year"));
  EXPECT_EQ(Column(9)[0], Field(three, "comment"));
  EXPECT_EQ(Column(3)[1], Field(ogg, "artist"));
  EXPECT_EQ(Column(1)[4], "9");
  // Pictures: file 0, no file 1, a picture 2, lyrics 3.
  const std::vector<PGroveNode> rows = Rows();
  EXPECT_EQ(f.RowImage(rows[0], 0), 0);
  EXPECT_EQ(f.RowImage(rows[4], 0), 1);
  EXPECT_EQ(f.RowImage(rows[0], 8), 2);
  EXPECT_EQ(f.RowImage(rows[1], 8), -1);
  EXPECT_EQ(f.RowImage(rows[4], 7), 3);
  EXPECT_EQ(f.RowImage(rows[0], 7), -1);
  // Colours: rows with a file grey and white, rows without light green.
  EXPECT_EQ(f.RowColor(rows[0]), clWhite);
  EXPECT_EQ(f.RowColor(rows[1]), static_cast<TColor>(0x00F8F8F8));
  // TColor holds red in the lowest byte, so this is red 226, green 252, blue 231. The empty row
  // inserted next has the darker shade: rows without a file alternate in two greens by position,
  // as the others do in white and grey.
  EXPECT_EQ(f.RowColor(rows[4]), static_cast<TColor>(226 | (252 << 8) | (231 << 16)));
  f.InsertEmptyRow();
  EXPECT_EQ(f.RowColor(Rows()[5]), static_cast<TColor>(207 | (250 << 8) | (214 << 16)));
  // The list of files: an empty entry, then every row's file.
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"", Song(3), music + "13 - Ogg Song.ogg", music + "14 - Flac Song.flac",
                                      music + "15 - Untagged.mp3"}));
  // The row's picture is a copy of its own, with the bytes mutagen reads from the file.
  ASSERT_EQ(f.PictureCopies().size(), 1u);
  const std::string copy = f.RowData(rows[0])->ImageFile;
  // rfind with position 0 can match at the start alone, which makes it a test for a prefix.
  EXPECT_EQ(copy.rfind(dir.path().string() + "/Temp/", 0), 0u) << copy;
  std::string sha;
  // sha256sum prints the digest and then the file name; cut keeps the 64 hex digits. The substr
  // below drops the line break after them.
  testsupport::Run("sha256sum " + Q(copy) + " | cut -c1-64", &sha);
  EXPECT_EQ(Field(three, "pictures"), "[\"" + sha.substr(0, 64) + "\"]");
  // The copy goes with its row.
  f.TrackList->SetFocusedNode(rows[0]);
  f.actDeleteTrack->Execute();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(f.PictureCopies().empty());
}

TEST_F(AlbumBuilderTest, TheWindowLooksAsDrawn) {
  TFormSetFilename& f = Open();
  for (int i : {1, 2}) f.AddFile(Song(i));
  f.AddFile(music + "15 - Untagged.mp3");
  TTagFull t;
  t.Title = u"No file here";
  t.Track = "4";
  t.Lyrics = u"words";
  f.AddRowFromTag(t);
  f.InsertEmptyRow();
  // A fixed place and size keep the capture comparable with the stored picture, and Pump lets the
  // painting finish before it is taken.
  f.SetBounds(20, 20, 900, 420);
  f.Show();
  windriver::Pump();
  // The focused row has no file, so the box shows no scratch path.
  f.TrackList->SetFocusedNode(Rows()[3]);
  f.TrackList->SetSelected(Rows()[3], true);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.Handle());
  EXPECT_TRUE(goldens::Matches(shot, "album_builder_window", 64, 600));
  // The captured bitmap belongs to the test and is freed here, whether or not it matched.
  DeleteObject(shot);
}

TEST_F(AlbumBuilderTest, UpdateStatesShowsTheCountsAndTheFocusedFile) {
  TFormSetFilename& f = Open();
  EXPECT_EQ(WideToUTF8(f.StatusBar->Panels()->Items(0)->Text()), "Total: 0 Selected: 0");
  EXPECT_FALSE(f.actBuildAlbum->Enabled());
  for (TAction* a : f.Tools) EXPECT_FALSE(a->Enabled()) << a->Caption();
  // The web album needs no row; a row's lyrics need a focused row.
  EXPECT_TRUE(f.actGetAlbumInternet->Enabled());
  EXPECT_FALSE(f.actGetLyricsFromInternet->Enabled());
  for (int i : {1, 2, 3}) f.AddFile(Song(i));
  f.InsertEmptyRow();
  const std::vector<PGroveNode> rows = Rows();
  // Two rows are selected and one of them has the focus: the counts follow the selection, the file
  // name follows the focus, and the move commands are off because the selection is not a single
  // row.
  f.TrackList->SetSelected(rows[0], true);
  f.TrackList->SetSelected(rows[2], true);
  f.TrackList->SetFocusedNode(rows[2]);
  f.UpdateStates();
  EXPECT_EQ(WideToUTF8(f.StatusBar->Panels()->Items(0)->Text()), "Total: 4 Selected: 2");
  EXPECT_EQ(WideToUTF8(f.StatusBar->Panels()->Items(1)->Text()), "Filename: 03 - Song Three.mp3");
  EXPECT_FALSE(f.actMoveUp->Enabled());
  EXPECT_FALSE(f.actMoveDown->Enabled());
  EXPECT_TRUE(f.actBuildAlbum->Enabled());
  EXPECT_TRUE(f.actTagEditor->Enabled());
  for (TAction* a : f.Tools) EXPECT_TRUE(a->Enabled()) << a->Caption();
  EXPECT_TRUE(f.actGetAlbumInternet->Enabled());
  EXPECT_TRUE(f.actGetLyricsFromInternet->Enabled());
  // Focusing a row shows its file in the box.
  f.TrackList->SetFocusedNode(rows[1]);
  // Entry 0 is the empty one, so the second row's file sits at index 2.
  EXPECT_EQ(f.CBFileName->ItemIndex(), 2);
  // Choosing an entry ties the focused row to it.
  f.TrackList->SetFocusedNode(rows[3]);
  // The index is set in code and FileNameChosen is then called directly to play the user's choice.
  // Entry 1 is already the first row's file, which does not prevent a second row from taking it.
  f.CBFileName->SetItemIndex(1);
  f.FileNameChosen();
  EXPECT_EQ(f.RowData(rows[3])->FullFileName, Song(1));
  EXPECT_EQ(WideToUTF8(f.StatusBar->Panels()->Items(1)->Text()), "Filename: 01 - Song One.mp3");
}

TEST_F(AlbumBuilderTest, TheActionsCarryTheirCaptionsAndShortcuts) {
  TFormSetFilename& f = Open();
  const std::vector<std::pair<TAction*, std::pair<const char*, const char*>>> table = {
      {f.actMoveUp, {"Move UP", "Ctrl+Up"}},
      {f.actMoveDown, {"Move DOWN", "Ctrl+Down"}},
      {f.addFilenames, {"Add Files", "Ctrl+O"}},
      {f.actDeleteTrack, {"Delete Track", "Del"}},
      {f.actInsertEmptyNode, {"Add Empty", "Ins"}},
      {f.actClearTrackList, {"Clear Tracklist", "Ctrl+W"}},
      {f.actBuildAlbum, {"Build Album", "Ctrl+B"}},
      {f.actTagEditor, {"Tag Editor", "Ctrl+E"}},
      {f.actGetAlbumInternet, {"Get Album", "F5"}},
      {f.actGetLyricsFromInternet, {"Get Lyrics", "F6"}},
      {f.actGetAlbumFromDatabase, {"Get Album from Database", "F9"}},
      {f.actSaveAlbumToDatabase, {"Save to Database", "Ctrl+S"}},
      {f.Tools[0], {"Auto fill tracks numbers [1..x]", "Ctrl+T"}},
  };
  for (const auto& [action, expected] : table) {
    EXPECT_EQ(action->Caption(), expected.first);
    EXPECT_EQ(ShortCutToText(action->ShortCut()), expected.second) << expected.first;
  }
  // The closing delay after a save: off at the start, switched on once the album has been stored,
  // as the test of SetStartSaveAlbumToDatabase checks.
  EXPECT_EQ(f.TimerEnd->Interval(), 50u);
  EXPECT_FALSE(f.TimerEnd->Enabled());
  EXPECT_EQ(f.ID3Version(), 2);
  EXPECT_EQ(f.StatusBar->Panels()->Items(0)->Width(), 120);
  EXPECT_EQ(f.StatusBar->Panels()->Items(1)->Width(), 50);
}

// The nine tools over three rows, the middle one focused (or none).
struct ToolCase {
  // Finds the action in Tools by its Tag, so the order of that array does not matter here.
  int Tag;
  bool Focused;
  // Turns the part of a row that the tool should change into text for comparison.
  std::function<std::string(TFormSetFilename&, PGroveNode)> Read;
  std::vector<std::string> Expected;
};

TEST_F(AlbumBuilderTest, TheNineToolsAsATable) {
  // Wraps a getter over the row's data into the form that Read needs, so each case below names
  // just the fields it looks at.
  auto field = [](auto Get) { return [Get](TFormSetFilename& F, PGroveNode N) { return Get(*F.RowData(N)); }; };
  // Tool 1 numbers the rows from 1 in both the text and the number; tools 2 to 6 copy one field of
  // the focused row into all rows; 10, 11 and 12 clear lyrics, comment and picture flag. With no
  // focused row there is no value to copy, and tool 4 leaves the years empty.
  const std::vector<ToolCase> cases = {
      {1,
       true,
       field([](TMyNodeData& d) { return d.Track + ":" + std::to_string(d.TrackNum); }),
       {"1:1", "2:2", "3:3"}},
      {2, true, field([](TMyNodeData& d) { return WideToUTF8(d.Album); }), {"Album 2", "Album 2", "Album 2"}},
      {3, true, field([](TMyNodeData& d) { return WideToUTF8(d.Artist); }), {"Artist 2", "Artist 2", "Artist 2"}},
      {4, true, field([](TMyNodeData& d) { return d.Year; }), {"2002", "2002", "2002"}},
      {4, false, field([](TMyNodeData& d) { return d.Year; }), {"", "", ""}},
      {5, true, field([](TMyNodeData& d) { return d.Genre; }), {"Genre 2", "Genre 2", "Genre 2"}},
      {6, true, field([](TMyNodeData& d) { return WideToUTF8(d.Comment); }), {"Note 2", "Note 2", "Note 2"}},
      {10,
       true,
       field([](TMyNodeData& d) { return WideToUTF8(d.Lyrics) + (d.ExistsLyrics ? "+" : "-"); }),
       {"-", "-", "-"}},
      {11, true, field([](TMyNodeData& d) { return WideToUTF8(d.Comment); }), {"", "", ""}},
      // The picture paths stay; only the flag goes.
      {12,
       true,
       field([](TMyNodeData& d) { return d.ImageFile + (d.ExistsArt ? "+" : "-"); }),
       {"/p/1.jpg-", "/p/2.jpg-", "/p/3.jpg-"}},
  };
  TFormSetFilename& f = Open();
  for (const ToolCase& c : cases) {
    SCOPED_TRACE("tool " + std::to_string(c.Tag) + (c.Focused ? "" : " without a focused row"));
    // Cleared for each case, so that neither values nor a focused row are carried over from the
    // one before.
    f.ClearTrackList();
    for (int i = 1; i <= 3; ++i) {
      TTagFull t;
      const std::string n = std::to_string(i);
      t.Album = UTF8ToWide("Album " + n);
      t.Artist = UTF8ToWide("Artist " + n);
      t.Year = UTF8ToWide("200" + n);
      t.Genre = "Genre " + n;
      t.Comment = UTF8ToWide("Note " + n);
      t.Lyrics = UTF8ToWide("Words " + n);
      // The tracks start as 9, 8 and 7, so that tool 1 has to change each of them to reach 1, 2
      // and 3.
      t.Track = std::to_string(10 - i);
      t.ExistsArt = true;
      t.Image = "/p/" + n + ".jpg";
      f.AddRowFromTag(t);
    }
    if (c.Focused) f.TrackList->SetFocusedNode(Rows()[1]);
    TAction* tool = nullptr;
    for (TAction* a : f.Tools)
      if (a->Tag() == c.Tag) tool = a;
    // Stops here if no tool has the wanted Tag, as the next line uses the pointer.
    ASSERT_TRUE(tool);
    tool->Execute();
    std::vector<std::string> got;
    for (PGroveNode n : Rows()) got.push_back(c.Read(f, n));
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(AlbumBuilderTest, MoveRowsOnlyWithOneSelectedRow) {
  TFormSetFilename& f = Open();
  for (const char* title : {"A", "B", "C"}) {
    TTagFull t;
    t.Title = UTF8ToWide(title);
    f.AddRowFromTag(t);
  }
  std::vector<PGroveNode> rows = Rows();
  // B gets both focus and selection, as the move needs a single selected row. It goes from the
  // middle to the top, then down twice to the end, and the selection travels with it, so the row
  // is not chosen again between the moves.
  f.TrackList->SetFocusedNode(rows[1]);
  f.TrackList->SetSelected(rows[1], true);
  f.actMoveUp->Execute();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"B", "A", "C"}));
  f.actMoveDown->Execute();
  f.actMoveDown->Execute();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"A", "C", "B"}));
  // At the end nothing moves further.
  f.actMoveDown->Execute();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"A", "C", "B"}));
  // Two selected rows: neither command runs.
  f.TrackList->SetSelected(Rows()[0], true);
  f.actMoveUp->Execute();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_FALSE(f.actMoveUp->Enabled());
}

TEST_F(AlbumBuilderTest, TheHeaderPopupTogglesColumnsAndEveryColumnSorts) {
  TFormSetFilename& f = Open();
  f.BuildHeaderPopup();
  TTbrRootItem* items = f.PM_GVHeader->Items();
  // Ten items for columns 1 to 10; the file name column has no item and cannot be hidden from this
  // menu. Item i therefore stands for column i + 1, and item 3, "Album", for column 4.
  ASSERT_EQ(items->Count(), 10);
  EXPECT_EQ(items->GetItem(0)->Caption(), "Track");
  EXPECT_EQ(items->GetItem(9)->Caption(), "Or. Artist");
  EXPECT_TRUE(items->GetItem(3)->Checked());
  items->GetItem(3)->Click();  // "Album"
  EXPECT_FALSE(f.TrackList->Header()->Columns()->GetColumn(4)->Options().Contains(coVisible));
  EXPECT_FALSE(f.PM_GVHeader->Items()->GetItem(3)->Checked());
  // The items are asked for again after the click instead of through the earlier pointer, so the
  // check does not depend on the menu keeping the same objects.
  f.PM_GVHeader->Items()->GetItem(3)->Click();
  EXPECT_TRUE(f.TrackList->Header()->Columns()->GetColumn(4)->Options().Contains(coVisible));

  struct Row {
    const char* File;
    const char* Track;
    int TrackNum;
    const char* Text;
    bool Lyrics, Art;
  };
  // Chosen so that wrong rules show: as text "10" would come before "2", and the second row has
  // TrackNum 0, so its 9 must be read from "9/12". By number the order is 2, 9, 10, that is Gamma,
  // alpha, beta.
  const Row rows[3] = {{"b.mp3", "10", 10, "beta", true, false},
                       {"a.mp3", "9/12", 0, "alpha", false, true},
                       {"c.mp3", "2", 2, "Gamma", false, false}};
  for (const Row& r : rows) {
    TTagFull t;
    t.Track = r.Track;
    t.TrackNum = r.TrackNum;
    t.Title = t.Artist = t.Album = t.Comment = t.OrArtist = UTF8ToWide(r.Text);
    t.Genre = r.Text;
    t.Year = UTF8ToWide(r.Text);
    t.Lyrics = r.Lyrics ? u"x" : u"";
    t.ExistsArt = r.Art;
    PGroveNode n = f.AddRowFromTag(t);
    f.RowData(n)->FileName = r.File;
    f.RowData(n)->FullFileName = std::string("/m/") + r.File;
  }
  // Texts by the locale's order; "Track" by number (9 from "9/12" when a number is 0);
  // lyrics and pictures: rows without first.
  std::string byText;
  {
    // The expected order is computed with AnsiCompareStr because it depends on the locale: one
    // that compares bytes puts "Gamma" first, a language's order puts it last.
    std::vector<std::string> texts = {"beta", "alpha", "Gamma"};
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareStr(a, b) < 0; });
    for (const std::string& t : texts) byText += t + " ";
  }
  for (int column = 0; column < 11; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    // With no sort column set, the click counts as the first on its column and sorts upwards;
    // without this a repeated column would turn round instead.
    f.TrackList->Header()->SetSortColumn(-1);
    f.HeaderClick(column, mbLeft);
    std::string order;
    for (PGroveNode n : Rows()) order += WideToUTF8(f.RowData(n)->Title) + " ";
    // For lyrics and pictures two of the three rows are equal, so just the last place is checked:
    // "beta" alone has lyrics and "alpha" alone has a picture.
    if (column == 0) EXPECT_EQ(order, "alpha beta Gamma ");
    else if (column == 1) EXPECT_EQ(order, "Gamma alpha beta ");
    else if (column == 7) EXPECT_EQ(order.substr(order.size() - 5), "beta ");
    else if (column == 8) EXPECT_EQ(order.substr(order.size() - 6), "alpha ");
    else EXPECT_EQ(order, byText);
  }
  // A second click turns the order; the right button sorts nothing.
  f.HeaderClick(10, mbLeft);
  std::string reversed;
  for (PGroveNode n : Rows()) reversed = WideToUTF8(f.RowData(n)->Title) + " " + reversed;
  EXPECT_EQ(reversed, byText);
  f.HeaderClick(1, mbRight);
  EXPECT_EQ(f.TrackList->Header()->SortColumn(), 10);
}

TEST_F(AlbumBuilderTest, TheLayoutAndHeaderFilesAreWrittenAndReadBack) {
  {
    TFormSetFilename& f = Open();
    // Left 33, top 44, width 701 and height 402 all differ, so a mix-up between the four numbers
    // in the file would be seen.
    f.SetBounds(33, 44, 701, 402);
    f.TrackList->Header()->Columns()->GetColumn(2)->SetWidth(222);
    f.ToggleColumn(5);
    // The files are written when the window goes, so it is destroyed before they are read.
    window.reset();
  }
  const std::string folder = dir.path().string() + "/Setup/SetFilename/";
  // The keys stand for top, left, height and width in that order, one to a line with CR LF.
  EXPECT_EQ(testsupport::ReadAll(folder + "Default.set"), "01:44\r\n02:33\r\n03:402\r\n04:701\r\n");
  EXPECT_GT(fs::file_size(folder + "header.set"), 0u);
  TFormSetFilename& g = Open();
  EXPECT_EQ(g.Top(), 44);
  EXPECT_EQ(g.Left(), 33);
  EXPECT_EQ(g.Height(), 402);
  EXPECT_EQ(g.Width(), 701);
  EXPECT_EQ(g.TrackList->Header()->Columns()->GetColumn(2)->Width(), 222);
  EXPECT_FALSE(g.TrackList->Header()->Columns()->GetColumn(5)->Options().Contains(coVisible));
  // A damaged header file is ignored.
  window.reset();
  // Written after the previous window has gone, because its closing saves a good header file over
  // this one.
  testsupport::WriteAll(folder + "header.set", "garbage");
  TFormSetFilename& h = Open();
  // The bounds come from the other file, so a bad header does not cost the window its size.
  EXPECT_EQ(h.Width(), 701);
}

// ---------------------------------------------------------------------------------
// Build Album

TEST_F(AlbumBuilderTest, BuildAlbumWritesTheChosenFieldsAndEachFileKeepsItsPicture) {
  std::map<int, std::string> before;
  for (int i = 1; i <= 12; ++i) before[i] = Mutagen(Song(i));
  TFormSetFilename& f = Open();
  for (int i = 1; i <= 12; ++i) ASSERT_TRUE(f.AddFile(Song(i)));
  // A thirteenth row without a file: it must be passed over when writing but still counted in the
  // progress.
  f.InsertEmptyRow();
  const std::vector<PGroveNode> rows = Rows();
  for (PGroveNode n : rows) {
    f.RowData(n)->Artist = u"New Artist";
    // Changed in the rows but left out of the choice of fields below, so the files have to keep
    // "old note".
    f.RowData(n)->Comment = u"new note";
    f.RowData(n)->Title = u"Новое " + f.RowData(n)->Title;
  }
  // The fifth row's picture is changed in the tag editor.
  const std::string newCover = music + "new_cover.png";
  f.TrackList->SetFocusedNode(rows[4]);
  // The answerer gets each dialog in place of the user. The cast tells the tag editor from others;
  // anything unexpected is cancelled instead of being accepted by accident.
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* editor = dynamic_cast<TFormTagFull_Editor*>(&D);
    if (!editor) return mrCancel;
    editor->SetPicture(newCover, u"");
    return mrOk;
  });
  f.actTagEditor->Execute();
  SetDialogAnswerer({});
  EXPECT_EQ(f.RowData(rows[4])->ImageFile, newCover);

  // Cancelled: nothing is written, nothing built.
  chooser.Confirm = false;
  f.actBuildAlbum->Execute();
  EXPECT_EQ(chooser.Calls, 1);
  EXPECT_FALSE(f.AlbumBuilt());
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(Mutagen(Song(i)), before[i]);

  chooser.Confirm = true;
  // These three fields alone may reach the files; the rest of each tag must come through
  // unchanged.
  chooser.Check = {tfArtist, tfTitle, tfImage};
  f.actBuildAlbum->Execute();
  EXPECT_TRUE(f.AlbumBuilt());
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  // Every row, the one without a file too, moved the bar; the window is idle again.
  EXPECT_EQ(f.ProgressMax(), 13);
  EXPECT_FALSE(f.Busy());
  EXPECT_FALSE(f.ProgressVisible());
  EXPECT_TRUE(f.TrackList->Enabled());
  std::string newSha;
  testsupport::Run("sha256sum " + Q(newCover) + " | cut -c1-64", &newSha);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(Song(i));
    const std::string after = Mutagen(Song(i));
    EXPECT_EQ(Field(after, "artist"), "New Artist");
    EXPECT_EQ(Field(after, "title"), "Новое " + Field(before[i], "title"));
    // Fields not chosen stay as they were.
    EXPECT_EQ(Field(after, "comment"), "old note");
    EXPECT_EQ(Field(after, "album"), Field(before[i], "album"));
    EXPECT_EQ(Field(after, "year"), Field(before[i], "year"));
    // The picture field is chosen for all rows, yet file 5 alone changes: each other row writes
    // back the copy of its own picture.
    if (i == 5) EXPECT_EQ(Field(after, "pictures"), "[\"" + newSha.substr(0, 64) + "\"]");
    else EXPECT_EQ(Field(after, "pictures"), Field(before[i], "pictures"));
  }
}

// The tag editor over a row: every box of the full editor shows the row's field and
// every box's new text is the row's afterwards (the boxes are the tag field table's).
TEST_F(AlbumBuilderTest, TheTagEditorShowsAndKeepsEveryFieldOfTheRow) {
  TFormSetFilename& f = Open();
  TTagFull tag;
  // Each text field holds its own name, so two boxes that were swapped would be noticed. Members
  // of integer type get a number instead, as a word would not fit; the type of the member pointer
  // tells which is which.
  for (const TTagFieldInfo& row : TagFields())
    SetFieldText(tag, row, std::holds_alternative<std::int32_t TTagFull::*>(row.Member) ? "120" : row.Name);
  // Emptied because the field would otherwise hold its own name as the path of a picture.
  tag.Image.clear();
  PGroveNode node = f.AddRowFromTag(tag);
  f.TrackList->SetFocusedNode(node);
  // Hides the fixture's member of the same name within this test; here it counts the boxes
  // visited.
  int boxes = 0;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* editor = dynamic_cast<TFormTagFull_Editor*>(&D);
    if (!editor) return mrCancel;
    for (const TTagFieldInfo& row : TagFields()) {
      TWinControl* box = editor->FieldBox(row.Field);
      if (!box) continue;
      SCOPED_TRACE(row.Name);
      ++boxes;
      // The old text is checked before the new one is set, so showing and storing are tested in
      // one visit to the dialog.
      EXPECT_EQ(ControlWideText(box), FieldText(tag, row));
      SetControlWideText(
          box, std::holds_alternative<std::int32_t TTagFull::*>(row.Member) ? u"96" : u"new " + FieldText(tag, row));
    }
    return mrOk;
  });
  f.actTagEditor->Execute();
  SetDialogAnswerer({});
  // Guards against a pass without work: had no box been found, the loop would have compared
  // nothing.
  EXPECT_GT(boxes, 9);
  const TTagFull after = f.GetRowTag(node);
  for (const TTagFieldInfo& row : TagFields()) {
    // Fields without a box, and those whose entry is Page, were not given a new text this way and
    // are left out.
    if (row.EditorBox == TTagEditorBox::None || row.EditorBox == TTagEditorBox::Page) continue;
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FieldTextUTF8(after, row),
              std::holds_alternative<std::int32_t TTagFull::*>(row.Member) ? "96" : std::string("new ") + row.Name);
  }
}

TEST_F(AlbumBuilderTest, BuildAlbumReportsFilesItCannotWriteAndGoesOn) {
  TFormSetFilename& f = Open();
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(f.AddFile(Song(i)));
  const std::vector<PGroveNode> rows = Rows();
  for (PGroveNode n : rows) f.RowData(n)->Album = u"Built";
  // The second file cannot be written; the third row's picture file is gone (its read
  // raised out of the loop once, and the window stayed busy).
  // Where even root cannot be kept from writing (no immutable flag on this file system),
  // the read-only half is left out and the rest still runs.
  const bool readOnly = MakeReadOnly(Song(2));
  const std::string readOnlyBytes = testsupport::ReadAll(Song(2));
  // The picture belongs to the third row and is its scratch copy, not the music file, so reading
  // it fails before anything is saved.
  const std::string picture = f.RowData(rows[2])->ImageFile;
  ASSERT_TRUE(fs::remove(picture));
  chooser.Check = {tfAlbum, tfImage};
  f.actBuildAlbum->Execute();
  // Each message names its cause; the lock's own words depend on how it was made (a mode
  // or the immutable flag).
  ASSERT_EQ(boxes.Texts.size(), readOnly ? 2u : 1u);
  if (readOnly) {
    EXPECT_EQ(boxes.Texts[0].rfind("Can not Save Tag to file: " + Song(2) + " (cannot save: ", 0), 0u)
        << boxes.Texts[0];
  }
  // Rows are handled from top to bottom, so the third row's message is the last one with or
  // without the read-only half.
  EXPECT_EQ(boxes.Texts.back(), "Can not Save Tag to file: " + Song(3) + " (cannot read the picture)");
  if (readOnly) {
    EXPECT_EQ(testsupport::ReadAll(Song(2)), readOnlyBytes);
  }
  EXPECT_EQ(Field(Mutagen(Song(1)), "album"), "Built");
  // The album was chosen as well, but one unreadable picture holds back the whole file rather than
  // saving it in part. The fourth file shows that the loop went on after both failures.
  EXPECT_EQ(Field(Mutagen(Song(3)), "album"), "Old Album");
  EXPECT_EQ(Field(Mutagen(Song(4)), "album"), "Built");
  EXPECT_FALSE(f.Busy());
  EXPECT_TRUE(f.TrackList->Enabled());
  EXPECT_TRUE(f.btBuildAlbum->Enabled());
  EXPECT_TRUE(f.ttbTrackListMain->Enabled());
  EXPECT_EQ(f.ProgressPosition(), 0);
}

// ---------------------------------------------------------------------------------
// The catalogue

TEST_F(AlbumBuilderTest, SaveToDatabaseStoresTheAlbumAsTheRowsHoldIt) {
  std::string folder = dir.path().string() + "/";
  cataloguewindow::SmallCatalogue catalogue;
  catalogue.Make(folder);
  TFormSetFilename& f = Open();
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(f.AddFile(Song(i)));
  const std::vector<PGroveNode> rows = Rows();
  // The apostrophes have to survive the trip through SQL text. Artist, album and year are changed
  // in the first row alone, which is where the stored album takes them from.
  f.RowData(rows[0])->Artist = u"Rock 'n' Roll Band";
  f.RowData(rows[0])->Album = u"Über Album";
  f.RowData(rows[0])->Year = "2003";
  f.RowData(rows[1])->Lyrics = u"first line\r\nsecond line";
  // Text and flag are separate fields, so both are set, as for a row that came with lyrics.
  f.RowData(rows[1])->ExistsLyrics = true;
  int shown = 0;
  // Counts dialogs rather than serving one: with a catalogue in place, this way of saving must ask
  // nothing.
  SetDialogAnswerer([&](TCustomForm&) {
    ++shown;
    return mrCancel;
  });
  // Notes that the save should start with the window; FormActivate then carries it out as if the
  // window had just appeared.
  f.SetStartSaveAlbumToDatabase();
  f.FormActivate();
  EXPECT_EQ(shown, 0);
  // The store closes the window through its timer, 50 ms on.
  EXPECT_TRUE(f.TimerEnd->Enabled());
  // Its 50 ms come late on a busy machine: waited for, a minute at most.
  for (DWORD t0 = GetTickCount(); f.ModalResult() != mrCancel && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_EQ(f.ModalResult(), mrCancel);
  EXPECT_FALSE(f.TimerEnd->Enabled());
  EXPECT_FALSE(f.Busy());
  const std::string album = cataloguewindow::Query(
      catalogue.Path,
      "SELECT ART_NAME, ALB_NAME, ALB_YEAR FROM ALBUMS, ARTISTS WHERE ALBUMS.ID_ARTIST = ARTISTS.ID AND ALB_YEAR = "
      "2003;");
  EXPECT_NE(album.find("Rock 'n' Roll Band"), std::string::npos) << album;
  EXPECT_NE(album.find("Über Album"), std::string::npos) << album;
  // In the catalogue that Make filled, the saved album is expected under ID 4; the year 2003 above
  // picks the same album by content.
  const std::string tracks = cataloguewindow::Query(
      catalogue.Path, "SELECT TR_TITLE, TR_NUMBER, TR_ARTIST FROM TRACKS WHERE ID_ALBUM = 4 ORDER BY TR_NUMBER;");
  for (int i = 1; i <= 3; ++i) EXPECT_NE(tracks.find(Field(Mutagen(Song(i)), "title")), std::string::npos) << tracks;
  const std::string lyrics =
      cataloguewindow::Query(catalogue.Path, "SELECT LYR_DESCR, LYR_TEXT FROM LYRICS WHERE ID_ALBUM = 4;");
  // The lyrics are described by their track's title. "Song One" must be missing, as that row has
  // no lyrics and so may not leave an entry.
  EXPECT_NE(lyrics.find("Song Two"), std::string::npos) << lyrics;
  EXPECT_NE(lyrics.find("second line"), std::string::npos) << lyrics;
  EXPECT_EQ(lyrics.find("Song One"), std::string::npos) << lyrics;
  // The album picture: the first row's own copy, stored byte for byte.
  const std::string images = cataloguewindow::Query(catalogue.Path, "SELECT COUNT(*) FROM IMAGES WHERE ID_ALBUM = 4;");
  EXPECT_NE(images.find("1"), std::string::npos) << images;
}

// A fresh install has no catalogue: the first save makes the default one without a word;
// the same album saved again is asked about first, and each save says what it did.
TEST_F(AlbumBuilderTest, SaveToDatabaseMakesTheFirstCatalogueAndAsksBeforeASecondCopy) {
  const std::string path = dir.path().string() + "/Database/Default.mbd";
  // Makes sure the test starts without a catalogue; otherwise the first round would prove nothing.
  ASSERT_FALSE(fs::exists(dir.path() / "Database"));
  TFormSetFilename& f = Open();
  for (int i = 1; i <= 2; ++i) ASSERT_TRUE(f.AddFile(Song(i)));
  f.RowData(Rows()[0])->Artist = u"Abba";
  f.RowData(Rows()[0])->Album = u"Arrival";
  EXPECT_EQ(f.SaveReport(), "");
  const std::string albums = "SELECT ALB_NAME FROM ALBUMS;";
  struct Round {
    int Answer;
    std::size_t Boxes;
    const char* Albums;
    const char* Report;
  };
  // The rounds share one window and one catalogue, so their order matters: the first stores the
  // album, the second is answered No and leaves one copy, the third is answered Yes and leaves
  // two. The first round's answer is not used, as no question is asked.
  const Round rounds[] = {
      {IDYES, 0, "ALB_NAME\r\nArrival\r\n", "Saved to the catalogue: Abba - Arrival, 2 track(s)."},
      {IDNO, 1, "ALB_NAME\r\nArrival\r\n", "Album not saved: Abba - Arrival (already in the catalogue)."},
      {IDYES, 1, "ALB_NAME\r\nArrival\r\nArrival\r\n", "Saved to the catalogue: Abba - Arrival, 2 track(s)."},
  };
  for (const Round& r : rounds) {
    boxes.Texts.clear();
    boxes.Answer = r.Answer;
    f.SaveAlbumToDatabaseExecute();
    // The text is guarded because the list may well be empty when this fails, and front() on an
    // empty list is undefined.
    ASSERT_EQ(boxes.Texts.size(), r.Boxes) << (boxes.Texts.empty() ? "" : boxes.Texts.front());
    if (r.Boxes) {
      EXPECT_EQ(boxes.Texts[0],
                "The catalogue already holds the album \"Arrival\" by Abba.\rSave it once more as another album?");
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(cataloguewindow::Query(path, albums), r.Albums);
    EXPECT_EQ(f.SaveReport(), r.Report);
    EXPECT_FALSE(f.Busy());
  }
  // Two albums but one artist: the second save has to reuse the artist that is already stored.
  EXPECT_EQ(cataloguewindow::Query(path, "SELECT ART_NAME FROM ARTISTS;"), "ART_NAME\r\nAbba\r\n");
}

TEST_F(AlbumBuilderTest, GetAlbumFromTheCatalogueFillsTheRowsAndTiesTheFiles) {
  std::string folder = dir.path().string() + "/";
  cataloguewindow::SmallCatalogue catalogue;
  catalogue.Make(folder);
  // Files named after two of the album's tracks.
  fs::rename(Song(1), music + "Something.mp3");
  fs::rename(Song(2), music + "02 - whatever.mp3");
  TFormSetFilename& f = Open();
  ASSERT_TRUE(f.AddFile(music + "Something.mp3"));
  ASSERT_TRUE(f.AddFile(music + "02 - whatever.mp3"));
  std::vector<int> steps;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* db = dynamic_cast<TFormDB_Editor*>(&D);
    if (!db) return mrCancel;
    EXPECT_EQ(db->Mode(), cmGetAlbum);
    // Activated by hand before the tree is searched, since the answerer takes the place of a user
    // in front of the window.
    db->FormActivate();
    PGroveNode abbey = cataloguewindow::NodeNamed(*db, db->TreeArtist, u"Abbey Road (1969)");
    EXPECT_TRUE(abbey);
    db->TreeArtist->SetFocusedNode(abbey);
    return mrOk;
  });
  // Packs two numbers into one: position 1 of 4 becomes 14. This stays readable because both are
  // below ten.
  f.OnProgressStep = [&] { steps.push_back(f.ProgressPosition() * 10 + f.ProgressMax()); };
  f.actGetAlbumFromDatabase->Execute();
  // The catalogue's order: by track number, then title.
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Come Together", "Something", "Another", "Because"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "8", "8"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"1969", "1969", "1969", "1969"}));
  // "Something" by its title; "Come Together" (track 1) has no file; track 2's title
  // matched first, so "02 - whatever" is tied to no row.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"<No Filename>", "Something.mp3", "<No Filename>", "<No Filename>"}));
  EXPECT_EQ(f.ProgressMax(), 4);
  EXPECT_FALSE(f.Busy());
  // One step per track, out of the album's track count.
  EXPECT_EQ(steps, (std::vector<int>{14, 24, 34, 44}));
  // Lyrics came with the track that has them.
  EXPECT_TRUE(f.RowData(Rows()[1])->ExistsLyrics);
  // Cancelled: the list is emptied and stays so; the window is idle.
  SetDialogAnswerer([](TCustomForm&) { return mrCancel; });
  f.actGetAlbumFromDatabase->Execute();
  // The rows are cleared before the choice is made, so Cancel does not bring them back; the web
  // search, tested further down, keeps its rows on Cancel.
  EXPECT_EQ(f.TrackList->RootNodeCount(), 0u);
  EXPECT_FALSE(f.Busy());
}

}  // namespace albumbuilder

namespace albumbuilder {

// The web grabber and the lyrics grabber on the fixture sites, answered while they show.
TEST_F(AlbumBuilderTest, GetAlbumFromTheWebTakesTheGrabbersRecordsAndGetLyricsFillsTheRow) {
  grabbertest::Sites sites;
  ASSERT_TRUE(sites.Ok());
  grabbertest::SiteLists lists(sites.Home("guide") + ";" + sites.Home("cddb") + ";;" + sites.Home("lyrics1") + ";" +
                               sites.Home("lyrics2"));
  // The registry store of the windows' choices in this test's folder.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // The destructor takes the variable away on each way out, including the early return of a failed
  // ASSERT, so later tests do not read from this folder.
  struct Unset {
    ~Unset() { unsetenv("XDG_CONFIG_HOME"); }
  } unset;
  // Two files named by titles of the fixture album, one only by a track number.
  fs::copy_file(Song(1), music + "Open Road.mp3");
  fs::copy_file(Song(4), music + "paper moon (demo).mp3");
  TFormSetFilename& f = Open();
  for (const std::string& file : {music + "Open Road.mp3", Song(2), music + "paper moon (demo).mp3"})
    ASSERT_TRUE(f.AddFile(file));
  // Artist, album and title for the search; the first two must reappear in the grabber's boxes.
  f.SetAlbumInfo(u"The Testers", u"Blue Sky Songs", u"Morning Light");
  f.SetStartGetAlbumInternet();

  std::vector<std::string> searched;
  std::vector<TTagFull> records;
  // Captured by reference and changed later, so one function can confirm or cancel depending on
  // the stage of the test.
  int answer = mrOk;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* g = dynamic_cast<TForm_WebGrabber*>(&D);
    if (!g) return mrCancel;
    windriver::Pump();
    EXPECT_TRUE(f.Busy());
    searched.push_back(WideToUTF8(g->cArtist->Text()) + "/" + WideToUTF8(g->cAlbum->Text()));
    records.clear();
    if (answer != mrOk) return answer;
    // Ends when the album is found or the grabber reaches step 4 without it, so a failed search
    // does not use up the whole wait.
    grabbertest::PumpUntil([&] { return g->Found() || g->Step() >= 4; });
    EXPECT_TRUE(g->Found());
    TAlbumFull album;
    g->GetAlbum(album);
    // Tracks are numbered from 1 to TrackCount inclusive. The records are kept so the rows can be
    // compared with what the grabber delivered, not just with fixed texts.
    for (int n = 1; n <= album.TrackCount; ++n) {
      records.emplace_back();
      g->GetTrack(n, records.back());
    }
    return mrOk;
  });
  f.FormActivate();
  EXPECT_EQ(searched, (std::vector<std::string>{"The Testers/Blue Sky Songs"}));
  EXPECT_FALSE(f.Busy());
  // One row per track record, holding what the record holds.
  const std::vector<std::string> titles = {"Morning Light", "[Intro] Rain Dance", "Open Road",     "Slow River",
                                           "Paper Moon",    "Night Train",        "Hidden Garden", "Silver Line",
                                           "Cold Fire",     "Long Way Home",      "Quiet Storm",   "Last Song"};
  EXPECT_EQ(Column(2), titles);
  // Must hold before the loop, which uses the same index for the records and the rows.
  ASSERT_EQ(records.size(), Rows().size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const TTagFull row = f.GetRowTag(Rows()[i]);
    EXPECT_EQ(row.Title, records[i].Title);
    EXPECT_EQ(std::string(row.Track), std::string(records[i].Track));
    EXPECT_EQ(row.Artist, u"The Testers");
    EXPECT_EQ(row.Artist, records[i].Artist);
    EXPECT_EQ(row.Album, records[i].Album);
    EXPECT_EQ(row.Year, records[i].Year);
    EXPECT_EQ(std::string(row.Genre), std::string(records[i].Genre));
    EXPECT_EQ(row.Comment, records[i].Comment);
  }
  // Files tied by title (either way round), the numbered file by its track number.
  std::vector<std::string> names(12, "<No Filename>");
  // Index 1 is track 2, "[Intro] Rain Dance": no title matches this file, so its leading 02
  // decides. "Paper Moon" is found inside "paper moon (demo)" although the file name says more.
  names[1] = "02 - Song Two.mp3";
  names[2] = "Open Road.mp3";
  names[4] = "paper moon (demo).mp3";
  EXPECT_EQ(Column(0), names);

  // Lyrics for the focused row from the first lyrics site.
  const std::string lyrics =
      "Morning light comes over the hill\r\nthe river is slow and the air is still\r\n\r\nwe wait for the day to "
      "begin\r\nand open the door to let it in";
  std::string song;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* g = dynamic_cast<TForm_LyricsGrabber*>(&D);
    if (!g) return mrCancel;
    song = WideToUTF8(g->cArtist->Text()) + "/" + WideToUTF8(g->cAlbum->Text()) + "/" + WideToUTF8(g->cTitle->Text());
    windriver::Pump();
    // Waits for the lyrics even when the answer will be Cancel, so the check after it shows that
    // lyrics already found are still dropped.
    EXPECT_TRUE(grabbertest::PumpUntil([&] { return g->HasLyrics(); }));
    return answer;
  });
  f.TrackList->SetFocusedNode(Rows()[0]);
  // Cancel comes first while the row has no lyrics; after a successful run the flag would be set
  // already and the check would say nothing.
  answer = mrCancel;
  f.actGetLyricsFromInternet->Execute();
  EXPECT_FALSE(f.RowData(Rows()[0])->ExistsLyrics);
  answer = mrOk;
  f.actGetLyricsFromInternet->Execute();
  EXPECT_EQ(song, "The Testers/Blue Sky Songs/Morning Light");
  EXPECT_EQ(WideToUTF8(f.RowData(Rows()[0])->Lyrics), lyrics);
  EXPECT_TRUE(f.RowData(Rows()[0])->ExistsLyrics);
  // The lyrics go to the focused row alone.
  EXPECT_FALSE(f.RowData(Rows()[1])->ExistsLyrics);

  // A later search starts from the same search texts; its Cancel keeps the rows and
  // leaves the window idle.
  answer = mrCancel;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* g = dynamic_cast<TForm_WebGrabber*>(&D);
    if (!g) return mrCancel;
    windriver::Pump();
    // The list is not cleared between the searches, so two equal entries prove both that the
    // grabber opened again and that it kept the search texts.
    searched.push_back(WideToUTF8(g->cArtist->Text()) + "/" + WideToUTF8(g->cAlbum->Text()));
    return mrCancel;
  });
  boxes.Texts.clear();
  f.actGetAlbumInternet->Execute();
  EXPECT_EQ(searched, (std::vector<std::string>{"The Testers/Blue Sky Songs", "The Testers/Blue Sky Songs"}));
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  // Titles and tied files are compared with the lists from the first search, so a cancelled search
  // may neither empty the rows nor tie the files anew.
  EXPECT_EQ(Column(2), titles);
  EXPECT_EQ(Column(0), names);
  EXPECT_FALSE(f.Busy());
}

}  // namespace albumbuilder
