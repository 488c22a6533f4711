// The main window's web, catalogue, help, file and tray commands on the scanned fixture
// folder: the action table, the album builder's launch (search texts, tag version, Quick
// Refresh), a track from the catalogue (mutagen reads the file), help through the opener
// hook, files and folders to the trash (trash-list tells), the properties dialog, the
// list's popup menu and keys, and the tray through the recording notification area.
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include "album/form_database_qor.h"
#include "album/form_filenames.h"
#include "album/form_lyr_grabber.h"
#include "app/form_about.h"
#include "fx/FXShell.h"
#include "fx/FxNotify.h"
#include "platform/gui/Menus.h"
#include "platform/gui/TrayArea.h"
#include "tests/app/MainWindowSupport.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellDialogs.h"
#include "tests/support/FieldChooser.h"
#include "tests/album/CatalogueWindowSupport.h"
#include "tests/album/GrabberTestSupport.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "toolbars/TbrPopup.h"

namespace commands_test {

namespace {

using Chooser = testsupport::FieldChooser;

// Counts the Quick Refresh runs and still runs it.
struct RefreshCounter {
  explicit RefreshCounter(TFormMain& F) : Form(F), Previous(F.actQuickRefresh->OnExecute) {
    F.actQuickRefresh->OnExecute = [this](TObject* S) {
      ++Count;
      if (Previous) Previous(S);
    };
  }
  ~RefreshCounter() { Form.actQuickRefresh->OnExecute = Previous; }
  TFormMain& Form;
  TNotifyEvent Previous;
  int Count = 0;
};

// What the opener hook was given, one line per call.
struct Opener {
  testsupport::TempDir dir;
  fs::path log = dir.path() / "opened.txt";
  std::unique_ptr<testsupport::ScopedEnv> env;
  Opener() {
    const fs::path script = dir.path() / "opener.sh";
    testsupport::WriteAll(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    env = std::make_unique<testsupport::ScopedEnv>("TAGVANE_OPENER", script.string());
  }
  // Waits for the started opener to write its line.
  std::string Next(std::size_t Lines) {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(log)) {
        const std::string text = testsupport::ReadAll(log);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= Lines) return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(log) ? testsupport::ReadAll(log) : "<nothing>";
  }
};

PGroveNode FirstOfKind(TFormMain& F, int Kind) {
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->NodeKind == Kind) return n;
  return nullptr;
}

}  // namespace

struct WebCommandsTest : CommandsTest {
  // The trash of the scratch home, as trash-list reads it.
  std::string TrashList() {
    std::string out;
    testsupport::Run("trash-list 2>/dev/null", &out);
    return out;
  }
};

// ---- The action table

TEST_F(WebCommandsTest, TheActionTableHoldsCaptionsHintsCategoriesShortcutsAndTags) {
  TMainRun run;
  TFormMain& f = *run;
  // As made, before any selection moved the states.
  std::map<std::string, bool> atStart;
  for (int i = 0; i < f.ComponentCount(); ++i)
    if (auto* a = dynamic_cast<TAction*>(f.Components(i))) atStart[a->Name()] = a->Enabled();
  StartOn(run, "<Folders>");
  struct Row {
    TAction* Action;
    const char* Caption;
    const char* Hint;
    const char* Category;
    const char* Keys;
    int Tag;
    bool Enabled;
  };
  // At start nothing is selected and no row has the focus: the commands on rows are dark.
  const std::vector<Row> table = {
      {f.acweb_GetAlbum, "Get Album", "Get Album from Internet", "Web_DB", "Shift+F5", 1, false},
      {f.acweb_GetLyrics, "Get Lyrics", "Get Lyrics from Internet", "Web_DB", "Shift+F6", 0, false},
      {f.acdb_GetAlbum, "Get Album", "Get Album from Database", "Web_DB", "Ctrl+F5", 2, false},
      {f.acdb_SaveAlbum, "Save Album", "Save album to Database", "Web_DB", "Ctrl+F8", 3, false},
      {f.acdb_GetTrack, "Get Track", "Get Track from Database", "Web_DB", "Ctrl+F7", 0, true},
      {f.acdb_DatabaseViewer, "Database Viewer", "Database Viewer", "Web_DB", "F10", 0, true},
      {f.ah_Help, "Contents", "Contents", "Help", "F1", 1, true},
      {f.ah_OpenHomepage, "Open Homepage", "Open Homepage", "Help", "", 2, true},
      {f.ah_SendSuggestion, "Send a suggestion", "Send a suggestion", "Help", "", 3, true},
      {f.ah_SendFriend, "&Tell a friend", "Tell a friend", "Help", "", 4, true},
      {f.ah_About, "About", "About", "Help", "", 0, true},
      {f.act_DeleteFile, "Delete file(s)", "Delete file(s)", "", "", 0, false},
      {f.act_DeleteFolder, "Delete Folder", "Delete Folder", "", "", 0, false},
      {f.act_FileProperties, "File Properties", "File Properties", "", "", 0, true},
      {f.act_Exit, "Close", "Close Norlith Tagvane", "Navigate", "", 0, true},
      {f.act_Restore, "Restore", "Restore Norlith Tagvane", "Navigate", "", 0, true},
      // Made by other parts of the window; their hints are theirs.
      {f.actOptions, "Program Options", nullptr, "Navigate", "F12", 0, true},
      {f.acren_Test_Rename, "Test", nullptr, "", "", 0, true},
      {f.acfn_FilenameToTag, "Test", "Test: File name to Tag", "", "", 0, true},
  };
  for (const Row& r : table) {
    ASSERT_TRUE(r.Action);
    SCOPED_TRACE(r.Action->Name());
    EXPECT_EQ(r.Action->Caption(), r.Caption);
    if (r.Hint) {
      EXPECT_EQ(r.Action->Hint(), r.Hint);
    }
    EXPECT_EQ(r.Action->Category(), r.Category);
    EXPECT_EQ(ShortCutToText(r.Action->ShortCut()), r.Keys);
    EXPECT_EQ(r.Action->Tag(), r.Tag);
    ASSERT_TRUE(atStart.count(r.Action->Name()));
    EXPECT_EQ(atStart[r.Action->Name()], r.Enabled);
  }
  // The tray's menu.
  EXPECT_EQ(Captions(f.PM_Tray->Items()),
            (std::vector<std::string>{"About", "Open Homepage", "Send a suggestion", "Contents", "Close", "Restore"}));
  // The web grabber is in the program: its menu item shows.
  EXPECT_TRUE(f.tbi_WebGetAlbum->Visible());
  run.Close();
}

// ---- The album builder

TEST_F(WebCommandsTest, TheBuilderGetsTheSourceRowTheTagVersionAndTheFilesAndRefreshesOnlyAfterABuild) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  Chooser chooser;
  chooser.Confirm = false;
  f.AudioFile->Dialogs = &chooser;
  RefreshCounter refresh(f);
  struct Seen {
    std::string Artist, Album, Title;
    int Version = 0, Code = 0;
    std::vector<std::string> Files;
  };
  Seen seen;
  bool build = false;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* b = dynamic_cast<TFormSetFilename*>(&D);
    if (!b) return mrCancel;
    seen.Artist = WideToUTF8(b->SearchArtist());
    seen.Album = WideToUTF8(b->SearchAlbum());
    seen.Title = WideToUTF8(b->SearchTitle());
    seen.Version = b->ID3Version();
    seen.Code = b->StartCode();
    // The start code has run by now (the catalogue was asked and cancelled, the list
    // emptied); the file-name list keeps the files that were handed over.
    seen.Files.clear();
    for (int i = 1; i < b->CBFileName->Items()->Count(); ++i)
      seen.Files.push_back(ExtractFileName(b->CBFileName->Items()->Strings(i)));
    if (build) {
      b->InsertEmptyRow();
      chooser.Confirm = true;
      chooser.Check = {};
      b->actBuildAlbum->Execute();
    }
    return mrCancel;
  });
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  ASSERT_TRUE(album);
  const TMyNodeData* split = f.NodeData(RowNamed(f, "07 split.mp3"));
  const TMyNodeData* greatest = f.NodeData(RowNamed(f, "09 greatest.mp3"));

  // A focused file row gives its own texts; mode 2 gives version 2.
  f.AudioFile->SetTagMode(2);
  Select(f, {"07 split.mp3", "09 greatest.mp3"});
  f.acdb_GetAlbum->Execute();
  EXPECT_EQ(seen.Artist, WideToUTF8(split->Artist));
  EXPECT_EQ(seen.Title, WideToUTF8(split->Title));
  EXPECT_EQ(seen.Version, 2);
  EXPECT_EQ(seen.Code, 2);
  EXPECT_EQ(seen.Files, (std::vector<std::string>{"07 split.mp3", "09 greatest.mp3"}));
  EXPECT_EQ(refresh.Count, 0);

  // No focused row: the first selected row; mode 1 gives version 1.
  f.AudioFile->SetTagMode(1);
  Select(f, {"09 greatest.mp3"});
  f.LIST_Main->SetFocusedNode(nullptr);
  f.acdb_SaveAlbum->Execute();
  EXPECT_EQ(seen.Title, WideToUTF8(greatest->Title));
  EXPECT_EQ(seen.Version, 1);
  EXPECT_EQ(seen.Code, 3);
  f.AudioFile->SetTagMode(2);

  // A focused folder row: its first child.
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(album, true);
  f.LIST_Main->SetFocusedNode(album);
  f.acdb_GetAlbum->Execute();
  const TMyNodeData* child = f.NodeData(f.LIST_Main->GetFirstChild(album));
  EXPECT_EQ(seen.Title, WideToUTF8(child->Title));
  EXPECT_EQ(seen.Album, WideToUTF8(child->Album));
  EXPECT_EQ(refresh.Count, 0);

  // A built album refreshes the list.
  build = true;
  Select(f, {"07 split.mp3"});
  f.acdb_GetAlbum->Execute();
  EXPECT_EQ(refresh.Count, 1);
  // The web command opens the builder with the web start code (its grabber is cancelled).
  build = false;
  seen = Seen{};
  f.acweb_GetAlbum->Execute();
  EXPECT_EQ(seen.Code, 1);
  EXPECT_EQ(seen.Files, std::vector<std::string>{"07 split.mp3"});
  EXPECT_EQ(seen.Title, "Split key");
  EXPECT_EQ(refresh.Count, 1);
  SetDialogAnswerer({});
  f.AudioFile->Dialogs = nullptr;
  run.Close();
}

// ---- The catalogue

TEST_F(WebCommandsTest, GetTrackWritesOnlyAfterATrackAndTheChooserAndTheViewerOpensInMode0) {
  cataloguewindow::SmallCatalogue catalogue;
  catalogue.Make(program.Folder());
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Chooser chooser;
  chooser.Confirm = false;
  f.AudioFile->Dialogs = &chooser;
  RefreshCounter refresh(f);
  Snapshot(2);
  enum { Cancel, OkWithoutTrack, OkWithTrack } answer = Cancel;
  int viewerMode = -1;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* db = dynamic_cast<TFormDB_Editor*>(&D);
    if (!db) return mrCancel;
    db->FormActivate();
    viewerMode = db->Mode();
    if (answer == Cancel) return mrCancel;
    if (answer == OkWithTrack) {
      PGroveNode abbey = cataloguewindow::NodeNamed(*db, db->TreeArtist, u"Abbey Road (1969)");
      db->TreeArtist->SetFocusedNode(abbey);
      db->TrackList->SetFocusedNode(cataloguewindow::NodeNamed(*db, db->TrackList, u"Something"));
    }
    return mrOk;
  });
  Select(f, {"07 split.mp3"});
  f.acdb_GetTrack->Execute();
  EXPECT_EQ(viewerMode, cmGetTrack);
  answer = OkWithoutTrack;
  f.acdb_GetTrack->Execute();
  answer = OkWithTrack;
  chooser.Confirm = false;
  f.acdb_GetTrack->Execute();
  EXPECT_EQ(chooser.Calls, 1);
  // Nothing written so far; the list was refreshed every time all the same.
  EXPECT_EQ(Touched(), std::set<std::string>{});
  EXPECT_EQ(refresh.Count, 3);
  chooser.Confirm = true;
  chooser.Check = {tfTitle, tfArtist};
  f.acdb_GetTrack->Execute();
  EXPECT_EQ(Changes(2), Lines({"07 split.mp3\taArtist\tThe Beatles", "07 split.mp3\taTitle\tSomething"}));
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
  EXPECT_TRUE(boxes.empty());
  // A file that cannot be written: the failure is reported with its cause.
  const std::string locked = music + "/09 greatest.mp3";
  chmod(locked.c_str(), 0444);
  Select(f, {"09 greatest.mp3"});
  f.acdb_GetTrack->Execute();
  EXPECT_EQ(boxes,
            (std::vector<TBox>{{"Can not Save Tag to file: " + locked + " (cannot save: permission denied)",
                                MB_OK | MB_ICONWARNING}}));
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
  chmod(locked.c_str(), 0644);
  // A folder row: nothing opens.
  viewerMode = -1;
  f.LIST_Main->SetFocusedNode(nullptr);
  f.acdb_GetTrack->Execute();
  EXPECT_EQ(viewerMode, -1);
  f.acdb_DatabaseViewer->Execute();
  EXPECT_EQ(viewerMode, cmViewer);
  SetDialogAnswerer({});
  f.AudioFile->Dialogs = nullptr;
  run.Close();
}

// ---- Lyrics from the web

// The lyrics the first fixture lyrics site gives.
const char* const kSiteLyrics =
    "Morning light comes over the hill\r\nthe river is slow and the air is still\r\n\r\nwe wait for the day to "
    "begin\r\nand open the door to let it in";

TEST_F(WebCommandsTest, GetLyricsAsksWritesOnlyTheLyricsAndReportsAFileItCannotWrite) {
  grabbertest::Sites sites;
  ASSERT_TRUE(sites.Ok());
  grabbertest::SiteLists lists(";;;" + sites.Home("lyrics1") + ";" + sites.Home("lyrics2"));
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.AudioFile->SetTagMode(2);
  RefreshCounter refresh(f);
  SnapshotBytes();
  int answer = mrOk;
  std::vector<std::string> songs;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    auto* g = dynamic_cast<TForm_LyricsGrabber*>(&D);
    if (!g) return mrCancel;
    songs.push_back(WideToUTF8(g->cArtist->Text()) + "/" + WideToUTF8(g->cAlbum->Text()) + "/" +
                    WideToUTF8(g->cTitle->Text()));
    windriver::Pump();
    EXPECT_TRUE(grabbertest::PumpUntil([&] { return g->HasLyrics(); }));
    return answer;
  });
  // mutagen's reading of the ID3v2 lyrics, title and artist of a file of the folder.
  auto lyricsOf = [&](const std::string& Name) {
    std::string out;
    testsupport::Run(kPython +
                         " -c 'import sys,json; from mutagen import id3; t=id3.ID3(sys.argv[1]); "
                         "print(json.dumps([[u.text for u in t.getall(\"USLT\")], str(t[\"TIT2\"]), "
                         "str(t[\"TPE1\"])]))' " +
                         Q(music + "/" + Name),
                     &out);
    return out;
  };
  const std::string before = lyricsOf("07 split.mp3");
  ASSERT_EQ(before, "[[], \"Split key\", \"A\"]\n");

  // The grabber cancelled: nothing asked, written or refreshed.
  f.Options->DLG_SaveTags = true;
  Select(f, {"07 split.mp3"});
  answer = mrCancel;
  f.acweb_GetLyrics->Execute();
  EXPECT_EQ(songs, std::vector<std::string>{"A/BC/Split key"});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(refresh.Count, 0);

  // Asked by its exact question; No leaves the file and the list as they were.
  answer = mrOk;
  answers = {IDNO};
  f.acweb_GetLyrics->Execute();
  EXPECT_EQ(boxes,
            (std::vector<TBox>{{"Do you really want to SAVE Lyrics: 07 split.mp3?", MB_YESNO | MB_ICONQUESTION}}));
  EXPECT_EQ(Touched(), std::set<std::string>{});
  EXPECT_FALSE(f.NodeData(RowNamed(f, "07 split.mp3"))->ExistsLyrics);
  EXPECT_EQ(refresh.Count, 0);

  // Without the question the lyrics alone are written, the row shows them, the list is
  // refreshed. A case filter ("First Letter") is no reason to recase the title.
  f.Options->DLG_SaveTags = false;
  boxes.clear();
  Select(f, {"07 split.mp3"});
  f.AudioFile->CaseMode = 4;
  f.acweb_GetLyrics->Execute();
  EXPECT_EQ(f.AudioFile->CaseMode, 4);
  f.AudioFile->CaseMode = 0;
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(lyricsOf("07 split.mp3"),
            "[[\"" + grabbertest::ReplaceAll(kSiteLyrics, "\r\n", "\\r\\n") + "\"], \"Split key\", \"A\"]\n");
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
  EXPECT_EQ(refresh.Count, 1);
  const TMyNodeData* split = f.NodeData(RowNamed(f, "07 split.mp3"));
  EXPECT_TRUE(split->ExistsLyrics);
  EXPECT_EQ(WideToUTF8(split->Lyrics), kSiteLyrics);

  // A file that cannot be written is reported; its row and its bytes stay as they were.
  const std::string locked = music + "/10 greatest.mp3";
  chmod(locked.c_str(), 0444);
  const bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(testsupport::Run("chattr +i " + Q(locked)), 0);
  }
  struct Unlock {
    std::string File;
    bool Root;
    ~Unlock() {
      if (Root) testsupport::Run("chattr -i " + Q(File));
    }
  } unlock{locked, root};
  Select(f, {"10 greatest.mp3"});
  f.acweb_GetLyrics->Execute();
  EXPECT_EQ(boxes,
            (std::vector<TBox>{
                {"Can not Save Tag to file: " + locked + " (cannot save: permission denied)", MB_OK | MB_ICONERROR}}));
  const TMyNodeData* greatest = f.NodeData(RowNamed(f, "10 greatest.mp3"));
  EXPECT_FALSE(greatest->ExistsLyrics);
  EXPECT_TRUE(greatest->Lyrics.empty());
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
  EXPECT_EQ(refresh.Count, 1);
  SetDialogAnswerer({});
  run.Close();
}

// ---- Help

TEST_F(WebCommandsTest, HelpOpensItsFourTargetsThroughTheOpener) {
  Opener opener;
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  // The help page is opened only when it is there (beside the program); a missing one is not
  // reported.
  f.ah_Help->Execute();
  testsupport::WriteAll(program.Folder() + "tagvane-help.html", "help");
  for (TAction* a : {f.ah_Help, f.ah_OpenHomepage, f.ah_SendSuggestion, f.ah_SendFriend}) a->Execute();
  EXPECT_EQ(
      opener.Next(4),
      Lines({program.Folder() + "tagvane-help.html", TAGVANE_HOMEPAGE,
             "mailto:suggestions@tagvane.norlith.invalid?subject=Qor-2-010%20Suggestion",
             std::string("mailto:?subject=Take%20a%20look:%20Norlith%20Tagvane%202%20at%20") + TAGVANE_HOMEPAGE}));
  EXPECT_TRUE(boxes.empty());
  run.Close();
}

// ---- Files and folders

TEST_F(WebCommandsTest, DeleteFilesSendsTheSelectionToTheTrashInOneOperation) {
  if (!testsupport::HaveTool("trash-list")) GTEST_SKIP() << "missing trash-cli";
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  RefreshCounter refresh(f);
  // Nothing selected.
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetFocusedNode(nullptr);
  f.act_DeleteFile->SetEnabled(true);
  f.act_DeleteFile->Execute();
  EXPECT_EQ(boxes, (std::vector<TBox>{{"No selected files!", MB_OK | MB_ICONWARNING}}));
  // The shell's question answered No: "Cancelled", the files stay.
  boxes.clear();
  Select(f, {"07 split.mp3", "09 greatest.mp3"});
  answers = {IDNO};
  f.act_DeleteFile->SetEnabled(true);
  f.act_DeleteFile->Execute();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], (TBox{"Cancelled", MB_OK | MB_ICONINFORMATION}));
  EXPECT_TRUE(fs::exists(music + "/07 split.mp3"));
  EXPECT_EQ(refresh.Count, 0);
  // Yes, the command run by the Delete key in the list: one question for both, both in
  // the trash.
  boxes.clear();
  Select(f, {"07 split.mp3", "09 greatest.mp3"});
  f.UpdateActions();
  f.LIST_Main->SetFocus();
  windriver::PressKey(f.LIST_Main->Handle(), VK_DELETE);
  windriver::Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Are you sure you want to move these 2 items to the Trash?");
  EXPECT_FALSE(fs::exists(music + "/07 split.mp3"));
  EXPECT_FALSE(fs::exists(music + "/09 greatest.mp3"));
  const std::string trash = TrashList();
  EXPECT_NE(trash.find(music + "/07 split.mp3"), std::string::npos) << trash;
  EXPECT_NE(trash.find(music + "/09 greatest.mp3"), std::string::npos) << trash;
  EXPECT_EQ(refresh.Count, 1);
  run.Close();
}

TEST_F(WebCommandsTest, DeleteFolderAndPropertiesWantTheirRowKinds) {
  if (!testsupport::HaveTool("trash-list")) GTEST_SKIP() << "missing trash-cli";
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  RefreshCounter refresh(f);
  std::string shown;
  SetDialogAnswerer([&](TCustomForm& D) -> int {
    if (auto* p = dynamic_cast<shell::TShellPropertiesForm*>(&D)) shown = p->NameEdit->Text();
    return mrCancel;
  });
  // Properties: a file row shows the dialog, a folder row the warning.
  Select(f, {"07 split.mp3"});
  f.act_FileProperties->Execute();
  EXPECT_EQ(shown, "07 split.mp3");
  EXPECT_TRUE(f.FocusedIsFile());
  EXPECT_EQ(f.GetFocusedPath(), music + "/07 split.mp3");
  f.act_DeleteFolder->SetEnabled(true);
  f.act_DeleteFolder->Execute();
  EXPECT_EQ(boxes, (std::vector<TBox>{{"You must select: FOLDER!", MB_OK | MB_ICONWARNING}}));
  boxes.clear();
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  ASSERT_TRUE(album);
  const std::string folder = f.NodeData(album)->FullFileName;
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(album, true);
  f.LIST_Main->SetFocusedNode(album);
  shown.clear();
  // The list's own state keeps the command off on a folder row; the command still refuses.
  f.act_FileProperties->SetEnabled(true);
  f.act_FileProperties->Execute();
  EXPECT_EQ(shown, "");
  EXPECT_EQ(boxes, (std::vector<TBox>{{"You must select: FILE!", MB_OK | MB_ICONWARNING}}));
  boxes.clear();
  // The folder to the trash, after the shell's own question.
  EXPECT_TRUE(f.FocusedIsFolder());
  f.act_DeleteFolder->SetEnabled(true);
  f.act_DeleteFolder->Execute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_NE(TrashList().find(folder), std::string::npos);
  EXPECT_EQ(refresh.Count, 1);
  SetDialogAnswerer({});
  run.Close();
}

// ---- The list's popup menu and keys

TEST_F(WebCommandsTest, ThePopupMenuFollowsTheRowKindAndTheKeysSelect) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  struct Case {
    const char* Name;
    std::function<void()> Pick;
    bool FolderItems, FileItem, CopyPaste, DeleteFile, DeleteFolder;
  };
  auto only = [&](PGroveNode N) {
    f.LIST_Main->ClearSelection();
    f.LIST_Main->SetSelected(N, true);
    f.LIST_Main->SetFocusedNode(N);
  };
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  ASSERT_TRUE(album);
  const std::vector<Case> cases = {
      {"one folder row", [&] { only(album); }, true, false, false, false, true},
      {"a folder row among two",
       [&] {
         only(album);
         f.LIST_Main->SetSelected(RowNamed(f, "07 split.mp3"), true);
       },
       false, false, false, false, true},
      {"one file row", [&] { Select(f, {"07 split.mp3"}); }, false, true, true, true, false},
      {"two file rows",
       [&] {
         Select(f, {"07 split.mp3", "09 greatest.mp3"});
       },
       false, false, false, true, false},
      {"a group row",
       [&] {
         f.Options->Mask_Structure = "<artist>";
         f.BuildList();
         only(FirstOfKind(f, NODE_GROUP));
       },
       false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Pick();
    f.PM_TRackListPopup();
    EXPECT_EQ(f.ttb_OpenFolder->Visible(), c.FolderItems);
    ASSERT_TRUE(f.tbi_RenameFolder && f.tbi_RenameFile);
    EXPECT_EQ(f.tbi_RenameFolder->Visible(), c.FolderItems);
    EXPECT_EQ(f.tbi_RenameFile->Visible(), c.FileItem);
    EXPECT_EQ(f.actCopyTag->Enabled(), c.CopyPaste);
    EXPECT_EQ(f.actPasteTag->Enabled(), c.CopyPaste);
    EXPECT_EQ(f.act_DeleteFile->Enabled(), c.DeleteFile);
    EXPECT_EQ(f.act_DeleteFolder->Enabled(), c.DeleteFolder);
    EXPECT_EQ(f.ttb_OpenFolder->Hint(), f.NodeData(f.LIST_Main->FocusedNode())->FullFileName);
  }
  // With no focused row nothing changes.
  f.LIST_Main->SetFocusedNode(nullptr);
  f.act_DeleteFolder->SetEnabled(true);
  f.PM_TRackListPopup();
  EXPECT_TRUE(f.act_DeleteFolder->Enabled());

  // "+", "-" and "*" while the list has the focus.
  f.Options->Mask_Structure = "<Files>";
  f.BuildList();
  const std::uint32_t rows = f.LIST_Main->TotalCount();
  f.LIST_Main->SetFocus();
  windriver::Pump();
  ASSERT_TRUE(f.LIST_Main->Focused());
  Select(f, {"07 split.mp3"});
  windriver::Type(f.LIST_Main->Handle(), u"+");
  windriver::Pump();
  EXPECT_EQ(f.LIST_Main->SelectedCount(), rows);
  windriver::Type(f.LIST_Main->Handle(), u"-");
  windriver::Pump();
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 0u);
  Select(f, {"07 split.mp3"});
  windriver::Type(f.LIST_Main->Handle(), u"*");
  windriver::Pump();
  EXPECT_EQ(f.LIST_Main->SelectedCount(), rows - 1);
  EXPECT_FALSE(f.LIST_Main->Selected(RowNamed(f, "07 split.mp3")));
  run.Close();
}

// ---- The notification area

TEST_F(WebCommandsTest, MinimisingToTheTrayHidesTheWindowAndAClickBringsItBack) {
  ScopedTray scoped;
  TRecordingTrayArea& tray = scoped.Tray;
  {
    TMainRun run;
    run.Start();
    TFormMain& f = *run;
    EXPECT_FALSE(f.TrayIcon->Active());
    ASSERT_TRUE(f.FxFolderMonitorMain);
    EXPECT_FALSE(f.FxFolderMonitorMain->Active());
    EXPECT_EQ(f.FxFolderMonitorMain->DelayTime(), 1000u);
    // The tip is the caption.
    f.RefreshAddressBox();
    EXPECT_EQ(f.TrayIcon->Hint(), f.Caption());
    EXPECT_EQ(f.TrayIcon->PopupMenu(), f.PM_Tray);

    // Off: minimising leaves the window where it is.
    f.Options->MinimazeToTray = false;
    f.ApplicationEventsMinimize();
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(f.TrayIcon->Active());

    // On: hidden, and the icon shown.
    f.Options->MinimazeToTray = true;
    Application->Minimize();
    windriver::Pump();
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.TrayIcon->Active());
    ASSERT_TRUE(tray.Shown(f.TrayIcon->Handle(), 0));
    // A click on the icon restores the window and takes the icon away.
    ASSERT_TRUE(tray.SendMouse(f.TrayIcon->Handle(), 0, WM_LBUTTONDOWN));
    ASSERT_TRUE(tray.SendMouse(f.TrayIcon->Handle(), 0, WM_LBUTTONUP));
    windriver::Pump();
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(f.TrayIcon->Active());
    EXPECT_FALSE(tray.Shown(f.TrayIcon->Handle(), 0));
    EXPECT_FALSE(Application->Minimized());
    // Restore from the menu does the same.
    Application->Minimize();
    windriver::Pump();
    EXPECT_FALSE(f.Visible());
    f.act_Restore->Execute();
    windriver::Pump();
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(f.TrayIcon->Active());
    f.Options->MinimazeToTray = false;
    run.Close();
  }
}

// With no tray the minimise is the plain one; a tray that starts takes the window, and one
// that goes away with its icon gives it back minimised, never hidden with no way back.
TEST_F(WebCommandsTest, WithNoTrayTheWindowMinimisesAsUsualAndATrayThatStartsTakesIt) {
  ScopedTray scoped;
  TRecordingTrayArea& tray = scoped.Tray;
  {
    TMainRun run;
    run.Start();
    TFormMain& f = *run;
    f.Options->MinimazeToTray = true;
    tray.RefuseAdd = true;
    Application->Minimize();
    windriver::Pump();
    EXPECT_TRUE(f.Visible());
    EXPECT_TRUE(Application->Minimized());
    EXPECT_FALSE(tray.Shown(f.TrayIcon->Handle(), 0));

    struct Step {
      bool Present;  // the desktop's tray after the change
      bool Visible;  // the window then
    };
    for (const Step& step : {Step{true, false}, Step{false, true}, Step{true, false}}) {
      tray.SetPresent(step.Present);
      windriver::Pump();
      EXPECT_EQ(f.Visible(), step.Visible) << "tray " << step.Present;
      EXPECT_EQ(tray.Shown(f.TrayIcon->Handle(), 0), step.Present);
      EXPECT_TRUE(Application->Minimized()) << "tray " << step.Present;
    }
    // Back from the tray the later one gave it.
    ASSERT_TRUE(tray.SendMouse(f.TrayIcon->Handle(), 0, WM_LBUTTONDOWN));
    ASSERT_TRUE(tray.SendMouse(f.TrayIcon->Handle(), 0, WM_LBUTTONUP));
    windriver::Pump();
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(Application->Minimized());
    EXPECT_FALSE(tray.Shown(f.TrayIcon->Handle(), 0));
    // A tray that starts with the window shown takes nothing.
    tray.SetPresent(false);
    tray.SetPresent(true);
    windriver::Pump();
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(tray.Shown(f.TrayIcon->Handle(), 0));
    f.Options->MinimazeToTray = false;
    run.Close();
  }
}

}  // namespace commands_test
