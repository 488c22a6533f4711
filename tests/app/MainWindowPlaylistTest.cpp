// M3U playlists of the main window: relative paths against Python's posixpath.relpath, the
// four actions on their shortcuts, the save dialog, the extended lines against the
// fixture's model (mutagen, ffprobe), the questions and warnings. playlist_check.py reads
// every written playlist.
#include <sys/stat.h>

#include <sstream>

#include "app/form_main.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "toolbars/TbrToolbar.h"

namespace playlist_test {

using namespace commands_test;

struct PlaylistTest : CommandsTest {
  // The files a playlist names, in its order, as playlist_check.py reads them; the
  // checker's fault text instead when it finds one.
  std::vector<std::string> Check(const std::string& Playlist, bool Extinf, int Mode = 2) {
    std::string out;
    const int rc = testsupport::Run(kPython + " " + Script("playlist_check.py") + " " + Q(Playlist) + " " + Q(music) +
                                        " " + std::to_string(Mode) + (Extinf ? " 1" : " 0") + " 2>&1",
                                    &out);
    std::vector<std::string> files;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) files.push_back(line);
    if (rc != 0) return {"fault: " + out};
    return files;
  }
  // The file rows of the list in tree order (all, or the selected ones).
  static std::vector<std::string> TreeFiles(TFormMain& F, bool SelectedOnly) {
    std::vector<std::string> out;
    for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
      if (F.NodeData(n)->NodeKind == NODE_FILE && (!SelectedOnly || F.LIST_Main->Selected(n)))
        out.push_back(F.NodeData(n)->FullFileName);
    return out;
  }
  std::string Status(TFormMain&) { return statuses.empty() ? std::string() : statuses.back(); }
  std::vector<std::string> statuses;
  void Start(TMainRun& Run, const std::string& Structure = "<Folders>") {
    StartOn(Run, Structure);
    Run->OnStatusText = [this](const std::string& S) { statuses.push_back(S); };
  }
};

TEST(MakeRelativePath, EqualsPythonsRelpath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/m/B/list.m3u", "/m/A/song.mp3"},
      {"/m/Al/list.m3u", "/m/Album/song.mp3"},
      {"/m/Album/list.m3u", "/m/Al/song.mp3"},
      {"/m/a/b/c/list.m3u", "/m/a/x/y/song.mp3"},
      {"/m/list.m3u", "/m/song.mp3"},
      {"/m/list.m3u", "/m/sub/deeper/song.mp3"},
      {"/list.m3u", "/m/song.mp3"},
      {"/m/sub/list.m3u", "/song.mp3"},
      {"/Музыка/Кино/list.m3u", "/Музыка/Аквариум/Табу 1.mp3"},
      {"/a/b/list.m3u", "/a/b/c/d/e.mp3"}};
  std::string command = kPython + " " + Script("playlist_check.py") + " relpath";
  std::vector<std::string> want;
  for (const auto& [playlist, file] : cases) {
    std::string out;
    ASSERT_EQ(testsupport::Run(command + " " + Q(playlist) + " " + Q(file), &out), 0);
    EXPECT_EQ(TFormMain::MakeRelativePath(playlist, file), Trim(out)) << playlist << " / " << file;
  }
  // Paths that are not both absolute come back as they are.
  EXPECT_EQ(TFormMain::MakeRelativePath("/m/list.m3u", "c:\\Music\\a.mp3"), "c:\\Music\\a.mp3");
  EXPECT_EQ(TFormMain::MakeRelativePath("list.m3u", "/m/a.mp3"), "/m/a.mp3");
}

TEST_F(PlaylistTest, TheFourActionsOnTheirShortcuts) {
  TMainRun run;
  Start(run);
  TFormMain& f = *run;
  EXPECT_EQ(f.act_m3u_Selected_as->ShortCut(), ShortCut('L', TShiftState{ssCtrl, ssShift}));
  EXPECT_EQ(f.act_m3u_All_as->ShortCut(), ShortCut('L', TShiftState{ssCtrl, ssAlt}));
  EXPECT_EQ(f.act_m3u_Selected_Quick->ShortCut(), ShortCut('L', TShiftState{ssCtrl}));
  EXPECT_EQ(f.act_m3u_All_Quick->ShortCut(), ShortCut('L', TShiftState{ssAlt}));
  for (TAction* a : {f.act_m3u_Selected_as, f.act_m3u_All_as, f.act_m3u_Selected_Quick, f.act_m3u_All_Quick})
    EXPECT_EQ(a->Category(), "Playlist");

  // Alt+L: all files, saved in the folder under the folder's own name, relative paths
  // and the extended lines (the options' defaults).
  f.LIST_Main->SetFocus();
  windriver::PressKey(f.LIST_Main->Handle(), 'L', windriver::MK_ALT);
  windriver::Pump();
  const std::string all = music + "/Музыка.m3u";
  ASSERT_TRUE(fs::exists(all));
  EXPECT_EQ(Check(all, true), TreeFiles(f, false));
  EXPECT_EQ(Status(f), "Playlist: " + all);
  EXPECT_NE(FileLines(all)[1].find("#EXTINF:"), std::string::npos);

  // Ctrl+L: the selection, named after the first row's artist and album.
  Select(f, {"01 Кино.mp3", "09 greatest.mp3"});
  windriver::PressKey(f.LIST_Main->Handle(), 'L', MK_CONTROL);
  windriver::Pump();
  const std::string quick = music + "/Кино - Группа крови.m3u";
  ASSERT_TRUE(fs::exists(quick)) << Status(f);
  EXPECT_EQ(Check(quick, true), TreeFiles(f, true));
  EXPECT_EQ(TreeFiles(f, true).size(), 2u);

  // Without the extended form and with full paths: path lines only, absolute.
  f.Options->Playlist_EXTINF = false;
  f.Options->Playlist_FullPath = true;
  answers = {IDYES};  // replace
  f.act_m3u_Selected_Quick->Execute();
  EXPECT_EQ(Check(quick, false), TreeFiles(f, true));
  for (const std::string& line : FileLines(quick)) EXPECT_EQ(line.substr(0, 1), "/") << line;
}

TEST_F(PlaylistTest, SaveAsProposesANameAndFolderAndWritesRelativePaths) {
  TMainRun run;
  Start(run);
  TFormMain& f = *run;
  // A group (folder) row stands for its files, in tree order.
  PGroveNode folder = nullptr;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n && !folder; n = f.LIST_Main->GetNext(n))
    if (f.NodeData(n)->NodeKind == NODE_FOLDER && n->ChildCount > 1) folder = n;
  ASSERT_TRUE(folder);
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(folder, true);
  f.LIST_Main->SetFocusedNode(folder);
  const TMyNodeData first = *f.NodeData(folder->FirstChild);
  const std::string other = (place.path() / "lists" / "deeper").string();
  fs::create_directories(other);
  std::string shownName, shownFolder;
  TDialogAnswerer previousDialogs = SetDialogAnswerer([&](TCustomForm& F) -> int {
    auto& files = dynamic_cast<dialogs::TFileDialogForm&>(F);
    shownName = files.NameEdit->Text();
    shownFolder = files.Folder();
    files.NameEdit->SetText(other + "/chosen");
    windriver::Click(files.OkButton->Handle(), POINT{files.OkButton->Width() / 2, files.OkButton->Height() / 2});
    windriver::Pump();
    return files.ModalResult();
  });
  f.act_m3u_Selected_as->Execute();
  windriver::Pump();
  SetDialogAnswerer(previousDialogs);
  const std::string want =
      WideToUTF8(f.AudioFile->FileTools().MakeFileNameSafe(first.Artist + u" - " + first.Album)) + ".m3u";
  EXPECT_EQ(shownName, want);
  EXPECT_EQ(IncludeTrailingPathDelimiter(shownFolder), ExtractFilePath(first.FullFileName));
  EXPECT_EQ(f.SaveDialog->Filter, "Playlist files (*.m3u)|*.m3u|All files (*.*)|*.*");
  EXPECT_EQ(f.SaveDialog->DefaultExt, "m3u");
  const std::string written = other + "/chosen.m3u";
  ASSERT_TRUE(fs::exists(written)) << Status(f);
  const std::vector<std::string> files = TreeFiles(f, true);
  EXPECT_GT(files.size(), 1u);
  EXPECT_EQ(Check(written, true), files);
  for (const std::string& line : FileLines(written)) {
    if (line[0] != '#') {
      EXPECT_EQ(line.substr(0, 6), "../../") << line;
    }
  }
}

TEST_F(PlaylistTest, QuestionsAndWarnings) {
  TMainRun run;
  Start(run);
  TFormMain& f = *run;
  f.LIST_Main->ClearSelection();
  f.act_m3u_Selected_Quick->Execute();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().Text, "No Selected files!");

  // An existing playlist: No keeps it, and the status line still names it.
  const std::string all = music + "/Музыка.m3u";
  testsupport::WriteAll(all, "old");
  boxes.clear();
  answers = {IDNO};
  f.act_m3u_All_Quick->Execute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (TBox{"File already exists! Do you want to REPLACE file?\r" + all, kQuestion}));
  EXPECT_EQ(testsupport::ReadAll(all), "old");
  EXPECT_EQ(Status(f), "Playlist: " + all);
  answers = {IDYES};
  f.act_m3u_All_Quick->Execute();
  EXPECT_EQ(Check(all, true), TreeFiles(f, false));

  // A playlist that cannot be written (a folder has its name) is reported.
  fs::remove(all);
  fs::create_directory(all);
  boxes.clear();
  f.act_m3u_All_Quick->Execute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (TBox{"Can not save Playlist to File:\r" + all, MB_YESONLY | MB_ICONWARNING}));
  EXPECT_FALSE(f.Busy());
  EXPECT_TRUE(f.Main_Menu->Enabled());
}

}  // namespace playlist_test
