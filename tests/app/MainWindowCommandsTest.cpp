// The tag commands on the scanned fixture folder: what the selection hands to the engine,
// the save and delete commands with their questions, and moving between file rows. What
// the files hold afterwards is read by mutagen (scan_fixture.py), the rows by tools/sqlrun;
// every file the command should not touch must keep its bytes.
#include "tests/app/MainWindowCommandsTest.h"

#include <algorithm>
#include <iterator>

#include "app/QuickBoxes.h"
#include "platform/gui/ExtCtrls.h"

namespace commands_test {

// ---- Save

TEST_F(CommandsTest, SaveWritesTheChosenFieldsIntoExactlyTheGatheredFiles) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  ASSERT_TRUE(album);
  f.LIST_Main->SetExpanded(album, false);

  struct Case {
    const char* Name;
    std::vector<std::string> Rows;
    bool Ask;
    int Answer;
    std::vector<TBox> Boxes;
    std::string Changes;
  };
  const std::string q2 = "Do you really want to SAVE tag(s) / 2 file(s)?";
  const std::vector<Case> cases = {
      {"one file, never asked",
       {"07 split.mp3"},
       true,
       IDYES,
       {},
       Lines({"07 split.mp3\taTitle\tone file, never asked", "07 split.mp3\taYear\t2001"})},
      {"two files asked, Yes",
       {"07 split.mp3", "09 greatest.mp3"},
       true,
       IDYES,
       {{q2, kQuestion}},
       Lines({"07 split.mp3\taTitle\ttwo files asked, Yes", "09 greatest.mp3\taTitle\ttwo files asked, Yes",
              "09 greatest.mp3\taYear\t2001"})},
      {"two files asked, No", {"07 split.mp3", "09 greatest.mp3"}, true, IDNO, {{q2, kQuestion}}, ""},
      {"two files not asked",
       {"09 greatest.mp3", "10 greatest.mp3"},
       false,
       IDYES,
       {},
       Lines({"09 greatest.mp3\taTitle\ttwo files not asked", "10 greatest.mp3\taTitle\ttwo files not asked",
              "10 greatest.mp3\taYear\t2001"})},
      {"collapsed folder row",
       {"Альбом"},
       true,
       IDYES,
       {{"Do you really want to SAVE tag(s) / 6 file(s)?", kQuestion}},
       Lines({"Альбом/a1.mp3\taTitle\tcollapsed folder row", "Альбом/a1.mp3\taYear\t2001",
              "Альбом/a2.ogg\taTitle\tcollapsed folder row", "Альбом/a2.ogg\taYear\t2001",
              "Альбом/a3.flac\taTitle\tcollapsed folder row", "Альбом/a3.flac\taYear\t2001",
              "Альбом/光/b1.mp3\taTitle\tcollapsed folder row", "Альбом/光/b1.mp3\taYear\t2001",
              "Альбом/光/b2.mp3\taTitle\tcollapsed folder row", "Альбом/光/b2.mp3\taYear\t2001",
              "Альбом/光/c.wma\taTitle\tcollapsed folder row", "Альбом/光/c.wma\taYear\t2001"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Snapshot(2);
    Select(f, c.Rows);
    f.Options->DLG_SaveTags = c.Ask;
    boxes.clear();
    statuses.clear();
    answers = {c.Answer};
    f.AudioFile->SelectNoFields(f.AudioFile->Fields);
    f.AudioFile->Fields[tfTitle] = true;
    f.AudioFile->Fields[tfYear] = true;
    f.AudioFile->ClearTag(f.AudioFile->Tag);
    f.AudioFile->Tag.Title = UTF8ToWide(c.Name);
    f.AudioFile->Tag.Year = u"2001";
    f.AudioFile->Tag.Artist = u"never written";
    f.SaveTagExecute();
    EXPECT_EQ(boxes, c.Boxes);
    EXPECT_EQ(Changes(2), c.Changes);
    // Files outside the batch keep every byte.
    std::set<std::string> expected;
    std::istringstream in(c.Changes);
    for (std::string line; std::getline(in, line);) expected.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(Touched(), expected);
    EXPECT_EQ(statuses, c.Answer == IDNO ? std::vector<std::string>{} : std::vector<std::string>{"OK."});
    // The rows were refreshed from the files.
    EXPECT_EQ(CompareRows(2), "ok 28");
    if (c.Answer != IDNO)
      for (const std::string& name : c.Rows) {
        const TMyNodeData* d = f.NodeData(RowNamed(f, name));
        if (d->NodeKind == NODE_FILE) {
          EXPECT_EQ(WideToUTF8(d->Title), c.Name);
          EXPECT_NE(EyeD3("-2", name).find("title: " + std::string(c.Name)), std::string::npos) << name;
        }
      }
  }
  // The folder row's files stay selected: it stands for them.
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 7u);
}

TEST_F(CommandsTest, InID3v1ModeTheSaveWritesTheID3v1Tag) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  TTbrCustomItem* v1 = nullptr;
  for (int i = 0; i < f.tbsm_FileType->Count(); ++i)
    if (f.tbsm_FileType->Items(i)->Caption() == "ID3v1") v1 = f.tbsm_FileType->Items(i);
  ASSERT_TRUE(v1);
  v1->Click();
  ASSERT_EQ(f.AudioFile->TagMode, 1);
  Snapshot(1);
  Select(f, {"03 old.mp3"});
  f.AudioFile->SelectNoFields(f.AudioFile->Fields);
  f.AudioFile->Fields[tfAlbum] = true;
  f.AudioFile->Tag.Album = u"V1 saved";
  f.SaveTagExecute();
  EXPECT_EQ(Changes(1), "03 old.mp3\taAlbum\tV1 saved\n");
  EXPECT_NE(EyeD3("-1", "03 old.mp3").find("album: V1 saved"), std::string::npos);
  EXPECT_EQ(Touched(), std::set<std::string>{"03 old.mp3"});
  EXPECT_EQ(WideToUTF8(f.NodeData(RowNamed(f, "03 old.mp3"))->Album), "V1 saved");
}

// A file gone after the selection: one warning names it, and the status line does not
// claim success.
TEST_F(CommandsTest, FilesTheBatchCouldNotWriteAreReportedNotCalledOK) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  std::vector<std::string> statuses;
  f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
  Select(f, {"07 split.mp3", "09 greatest.mp3"});
  f.Options->DLG_SaveTags = false;
  const std::string gone = music + "/09 greatest.mp3";
  fs::remove(gone);
  Snapshot(2);
  f.AudioFile->SelectNoFields(f.AudioFile->Fields);
  f.AudioFile->Fields[tfTitle] = true;
  f.AudioFile->Tag.Title = u"Still written";
  boxes.clear();
  f.SaveTagExecute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Type, UINT(MB_OK | MB_ICONWARNING));
  EXPECT_EQ(boxes[0].Text.rfind("Can not Save Tag to file: " + gone, 0), 0u) << boxes[0].Text;
  EXPECT_EQ(std::count(boxes[0].Text.begin(), boxes[0].Text.end(), '\n'), 0);
  EXPECT_EQ(Changes(2), "07 split.mp3\taTitle\tStill written\n");
  ASSERT_FALSE(statuses.empty());
  EXPECT_NE(statuses.back(), "OK.");
}

// ---- Delete

TEST_F(CommandsTest, DeleteAsksForAnyCountAndRemovesTheTagOfTheMode) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Snapshot(2);
  Select(f, {"07 split.mp3"});
  answers = {IDNO};
  f.act_DeleteTag->Execute();
  EXPECT_EQ(boxes, (std::vector<TBox>{{"Do you really want to DELETE tags from 1 file(s)?", kQuestion}}));
  EXPECT_TRUE(Touched().empty());
  boxes.clear();
  f.act_DeleteTag->Execute();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Changes(2),
            Lines({"07 split.mp3\taAlbum\t", "07 split.mp3\taArtist\t", "07 split.mp3\taTitle\t",
                   "07 split.mp3\taTrack\t", "07 split.mp3\taTrackNum\t0"}));
  EXPECT_EQ(CompareRows(2), "ok 28");
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
}

// ---- What the window says and shows after a command

// The quick editor shows what the files hold once a command changed them: boxes still
// holding a deleted tag would write it back at the next save. One row shows itself; over
// several rows the boxes show the focused one.
TEST_F(CommandsTest, AfterDeleteTheQuickEditorShowsWhatTheFilesHold) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Rows;  // the first is focused
  };
  for (const TCase& c :
       {TCase{"one row", {"07 split.mp3"}}, TCase{"two rows", {"10 greatest.mp3", "09 greatest.mp3"}}}) {
    SCOPED_TRACE(c.Name);
    TMainRun run;
    StartOn(run, "<Files>");
    TFormMain& f = *run;
    f.Options->DLG_DeleteTags = false;
    Select(f, c.Rows);
    const std::string focused = music + "/" + c.Rows[0];
    ASSERT_FALSE(f.mte_Title->Text().empty());
    ASSERT_EQ(f.mte_Title->Text(), NodeTagText(*f.NodeData(RowNamed(f, c.Rows[0])), tfTitle));
    Snapshot(2);
    f.act_DeleteTag->Execute();
    // mutagen: the tags are gone from the files.
    const std::string changes = Changes(2);
    ASSERT_NE(changes.find(c.Rows[0] + "\taTitle\t\n"), std::string::npos) << changes;
    for (TComboBox* box : {f.mte_Title, f.mte_Artist, f.mte_Album}) EXPECT_EQ(box->Text(), "") << box->Name();
    run.Close();
  }
}

// A list of one file row is read again after a command like any other.
TEST_F(CommandsTest, AListOfOneFileIsReadAgainAfterACommand) {
  const std::string one = (place.path() / "One").string();
  fs::create_directories(one);
  fs::copy_file(music + "/07 split.mp3", one + "/07 split.mp3");
  TMainRun run;
  run.Start();
  run->Options->Mask_Structure = "<Files>";
  run->edPath->SetText(one);
  run->actRefreshTracklist->Execute();
  TFormMain& f = *run;
  f.Options->DLG_DeleteTags = false;
  PGroveNode row = RowNamed(f, "07 split.mp3");
  ASSERT_TRUE(row);
  ASSERT_FALSE(f.NodeData(row)->Title.empty());
  Select(f, {"07 split.mp3"});
  f.act_DeleteTag->Execute();
  row = RowNamed(f, "07 split.mp3");
  ASSERT_TRUE(row);
  EXPECT_EQ(f.NodeData(row)->Title, u"");
  EXPECT_EQ(f.mte_Title->Text(), "");
  run.Close();
}

// A Stop ends a batch between two files: the status line says how many of how many were
// done (never "OK."), and the log names the first file the batch left.
TEST_F(CommandsTest, AStoppedBatchSaysHowManyFilesItDidAndNamesTheFirstLeft) {
  struct TCase {
    const char* Name;
    const char* Verb;
    std::string ChangedKey;  // what mutagen reads differently in each file done
  };
  const std::vector<std::string> rows = {"01 Кино.mp3", "02 Аквариум.mp3", "07 split.mp3", "09 greatest.mp3",
                                         "10 greatest.mp3"};
  for (const TCase& c :
       {TCase{"save", "saved", "\taTitle\tStopped halfway\n"}, TCase{"delete", "cleared", "\taTitle\t\n"}}) {
    SCOPED_TRACE(c.Name);
    TMainRun run;
    StartOn(run, "<Files>");
    TFormMain& f = *run;
    f.Options->DLG_SaveTags = false;
    f.Options->DLG_DeleteTags = false;
    std::vector<std::string> statuses;
    f.OnStatusText = [&](const std::string& S) { statuses.push_back(S); };
    Select(f, rows);
    Snapshot(2);
    // Stop while the third file is the batch's: it is finished, the other two are left.
    f.ProgressPump = [&] {
      if (f.Busy() && f.AudioFile->Files.Count() == 5 && f.AudioFile->FileName == f.AudioFile->Files.Get(2))
        f.StopExecute();
    };
    testing::internal::CaptureStderr();
    if (std::string(c.Name) == "save") {
      f.AudioFile->SelectNoFields(f.AudioFile->Fields);
      f.AudioFile->Fields[tfTitle] = true;
      f.AudioFile->Tag.Title = u"Stopped halfway";
      f.SaveTagExecute();
    } else {
      f.act_DeleteTag->Execute();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    f.ProgressPump = nullptr;
    const std::vector<std::string> order = BatchNames(f, music);
    ASSERT_EQ(order.size(), 5u);
    // mutagen: exactly the first three files changed.
    const std::string changes = Changes(2);
    for (std::size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(changes.find(order[i] + c.ChangedKey) != std::string::npos, i < 3) << order[i] << "\n" << changes;
    std::set<std::string> done(order.begin(), order.begin() + 3);
    EXPECT_EQ(Touched(), done);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Stopped: 3 of 5 files " + std::string(c.Verb) + ".");
    EXPECT_NE(log.find("The first file left: " + music + "/" + order[3]), std::string::npos) << log;
    run.Close();
  }
}

// The status line's count, grouped by thousands, less the files that failed.
TEST(StoppedText, CountsTheFilesDoneOfAll) {
  struct TCase {
    int Reached, Count;
    std::size_t Failed;
    const char* Want;
  } cases[] = {{1282, 20000, 0, "Stopped: 1,282 of 20,000 files saved."},
               {3, 5, 1, "Stopped: 2 of 5 files saved."},
               {1, 1000000, 1, "Stopped: 0 of 1,000,000 files saved."},
               {999, 1000, 0, "Stopped: 999 of 1,000 files saved."}};
  for (const TCase& c : cases) {
    TFormMain::TBatchEnd end;
    end.Reached = c.Reached;
    end.Count = c.Count;
    end.Stopped = true;
    EXPECT_EQ(TFormMain::StoppedText(end, c.Failed, "saved"), c.Want);
  }
}

// ---- The selection helpers

TEST_F(CommandsTest, TheSelectionGathersFileRowsInTreeOrderAndRowsBelowFolders) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  struct Case {
    std::vector<std::string> Rows;
    std::vector<std::string> Batch;
  };
  const std::vector<Case> cases = {
      {{"x.mp3", "01 Кино.mp3"}, {"01 Кино.mp3", "Other/x.mp3"}},
      {{"光"}, {"Альбом/光/b1.mp3", "Альбом/光/b2.mp3", "Альбом/光/c.wma"}},
      {{"Other", "b1.mp3"}, {"Other/x.mp3", "Other/y.ape", "Other/z.mpc", "Альбом/光/b1.mp3"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Select(f, c.Rows);
    f.CollectSelectedFiles();
    std::vector<std::string> batch = BatchNames(f, music);
    // Tree order: the list sorts by file name, folders first.
    EXPECT_EQ(std::set<std::string>(batch.begin(), batch.end()), std::set<std::string>(c.Batch.begin(), c.Batch.end()));
    std::set<std::string> selected;
    for (PGroveNode n = f.LIST_Main->GetFirstSelected(); n; n = f.LIST_Main->GetNextSelected(n))
      if (f.NodeData(n)->NodeKind == NODE_FILE) selected.insert(f.NodeData(n)->FullFileName.substr(music.size() + 1));
    EXPECT_EQ(selected, std::set<std::string>(c.Batch.begin(), c.Batch.end()));
    std::vector<std::string> tree;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      if (f.LIST_Main->Selected(n) && f.NodeData(n)->NodeKind == NODE_FILE)
        tree.push_back(f.NodeData(n)->FullFileName.substr(music.size() + 1));
    EXPECT_EQ(batch, tree);
  }
  // Nothing selected: the warning, and true.
  Select(f, {});
  boxes.clear();
  EXPECT_TRUE(f.NoFilesSelected());
  EXPECT_EQ(boxes, (std::vector<TBox>{{"No Selected Files!", MB_OK | MB_ICONWARNING}}));
  Select(f, {"x.mp3"});
  EXPECT_FALSE(f.NoFilesSelected());
}

TEST_F(CommandsTest, FocusedFileDataWalksForwardToAFileRow) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  // The first selected row, else the focused row, else the first row.
  Select(f, {"光"});
  EXPECT_EQ(f.GetFocusedFileData()->FileName, "b1.mp3");
  EXPECT_EQ(WideToUTF8(f.AudioFile->FileName), music + "/Альбом/光/b1.mp3");
  Select(f, {"y.ape"});
  EXPECT_EQ(f.GetFocusedFileData()->FileName, "y.ape");
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetFocusedNode(RowNamed(f, "Other"));
  EXPECT_EQ(f.GetFocusedFileData()->FileName, "x.mp3");
  // Off the end: the last row visited, the engine's file unchanged.
  PGroveNode last = f.LIST_Main->GetLast();
  f.AudioFile->FileName = u"kept";
  if (f.NodeData(last)->NodeKind != NODE_FILE) {
    f.LIST_Main->SetFocusedNode(last);
    EXPECT_EQ(f.GetFocusedFileData(), f.NodeData(last));
    EXPECT_EQ(f.AudioFile->FileName, u"kept");
  }
}

TEST_F(CommandsTest, NextAndPrevStepToFileSiblingsOnly) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  auto focused = [&] { return f.NodeData(f.LIST_Main->FocusedNode())->FileName; };
  // b1, b2, c.wma in 光: no sibling backward keeps the row.
  Select(f, {"b1.mp3"});
  f.actPrevFile->Execute();
  EXPECT_EQ(focused(), "b1.mp3");
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 1u);
  f.actNextFile->Execute();
  EXPECT_EQ(focused(), "b2.mp3");
  EXPECT_TRUE(f.LIST_Main->Selected(RowNamed(f, "b2.mp3")));
  EXPECT_FALSE(f.LIST_Main->Selected(RowNamed(f, "b1.mp3")));
  f.actNextFile->Execute();
  f.actNextFile->Execute();
  EXPECT_EQ(focused(), "c.wma");
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 1u);
  // In Альбом the folder row 光 comes first: Prev from the first file steps over it to
  // nothing, and the row stays selected.
  PGroveNode album = RowNamed(f, "Альбом", NODE_FOLDER);
  PGroveNode first = f.LIST_Main->GetFirstChild(album);
  ASSERT_EQ(f.NodeData(first)->NodeKind, NODE_FOLDER);
  PGroveNode a1 = f.LIST_Main->GetNextSibling(first);
  Select(f, {f.NodeData(a1)->FileName});
  f.actPrevFile->Execute();
  EXPECT_EQ(f.LIST_Main->FocusedNode(), a1);
  EXPECT_TRUE(f.LIST_Main->Selected(a1));
  EXPECT_EQ(f.LIST_Main->SelectedCount(), 1u);
  // Never leaving the parent: the last file of Other stays.
  Select(f, {"z.mpc"});
  f.actNextFile->Execute();
  EXPECT_EQ(focused(), "z.mpc");
}

// ---- The quick editor

TEST_F(CommandsTest, TheQuickEditorEditsTheSelectedRowNotTheFocusedOne) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  // A changed by another program after the listing: its row is old.
  const std::string a = music + "/07 split.mp3";
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("scan_fixture.py") + " retag " + Q(a) + " " + Q("Newer artist") +
                             " " + Q("Newer title")),
            0);
  Snapshot(2);
  // A selected, then the focus moved to B alone (Ctrl+click B twice leaves it so).
  Select(f, {"07 split.mp3"});
  f.LIST_Main->SetFocusedNode(RowNamed(f, "09 greatest.mp3"));
  EXPECT_FALSE(f.QuickEditorInUse());
  EXPECT_EQ(f.mte_Artist->Text(), "Newer artist");
  EXPECT_EQ(f.mte_Title->Text(), "Newer title");
  f.mte_Year->SetText("1977");
  f.bt_mte_Save->Click();
  // Only the edited box differs from what the file held.
  EXPECT_EQ(Changes(2), "07 split.mp3\taYear\t1977\n");
  EXPECT_EQ(Touched(), std::set<std::string>{"07 split.mp3"});
}

TEST_F(CommandsTest, SeveralRowsWriteOnlyTheTickedBoxes) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Snapshot(2);
  Select(f, {"07 split.mp3", "09 greatest.mp3"});
  EXPECT_TRUE(f.QuickEditorInUse());
  EXPECT_TRUE(f.cbmte_Box[5]->Visible());
  f.cbmte_Box[5]->SetChecked(true);
  EXPECT_TRUE(f.mte_Album->Enabled());
  EXPECT_FALSE(f.mte_Title->Enabled());
  f.mte_Album->SetText("Both");
  f.mte_Title->SetText("never written");
  boxes.clear();
  f.bt_mte_Save->Click();
  EXPECT_EQ(boxes, (std::vector<TBox>{{"Do you really want to SAVE tag(s) / 2 file(s)?", kQuestion}}));
  EXPECT_EQ(Changes(2), Lines({"07 split.mp3\taAlbum\tBoth", "09 greatest.mp3\taAlbum\tBoth"}));
  // Nothing ticked: still asked, nothing written.
  Snapshot(2);
  f.cbmte_Box[5]->SetChecked(false);
  boxes.clear();
  f.bt_mte_Save->Click();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Touched().empty());
  // One folder-less single file row: no boxes, every field enabled.
  Select(f, {"07 split.mp3"});
  EXPECT_FALSE(f.cbmte_Box[5]->Visible());
  EXPECT_TRUE(f.mte_Title->Enabled());
}

TEST_F(CommandsTest, QuickEditorMaskAndTagAsTables) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  const struct {
    const char* Track;
    int Number;
    const char* Kept;
  } tracks[] = {{"7/12", 7, "7/12"}, {"x", 0, "x"}, {"12345678901234", 0, "123456789012"}, {"", 0, ""}};
  for (const auto& t : tracks) {
    f.mte_Track->SetText(t.Track);
    TTagFull tag;
    f.GetQuickEditorTag(tag);
    EXPECT_EQ(tag.TrackNum, t.Number) << t.Track;
    EXPECT_EQ(tag.Track.str(), t.Kept);
  }
  // Not in use (no rows): the boxes' flags set (the seven basic fields among them), others
  // untouched; Set does nothing.
  TTagFieldMask mask;
  mask[tfLyrics] = true;
  f.GetQuickEditorFieldMask(mask);
  for (int flag : {tfTrack, tfTitle, tfYear, tfGenre, tfArtist, tfAlbum, tfComment}) EXPECT_TRUE(mask[flag]);
  for (int flag = 0; flag < TagFieldCount; ++flag) {
    const bool boxed = std::any_of(std::begin(kQuickBoxes), std::end(kQuickBoxes),
                                   [&](const TQuickBox& Q) { return Q.Field == flag; });
    EXPECT_EQ(mask[flag], boxed || flag == tfLyrics) << flag;
  }
  f.SetQuickEditorFieldMask(mask);
  for (TCheckBox* c : f.cbmte_Box) EXPECT_FALSE(c->Checked());
}

TEST_F(CommandsTest, StatusTotalsFollowEverySelection) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  auto panel = [&](int I) { return WideToUTF8(f.StatusBar->Panels()->Items(I)->Text()); };
  // The bar shows its panels, not one simple text: otherwise none of this is painted.
  EXPECT_FALSE(f.StatusBar->SimplePanel());
  Select(f, {"07 split.mp3"});
  EXPECT_EQ(panel(0), "Selected: <b>1</b> / <b>28</b>");
  const std::string first = panel(1);
  const TMyNodeData* b = f.NodeData(RowNamed(f, "13 Björk.flac"));
  Select(f, {"13 Björk.flac"});
  // Another single row: the same count, other figures.
  EXPECT_EQ(panel(1),
            "Selected: <img src=\"37\"> " + f.AudioFile->StrTools().SecondsToTime(b->Time, ":") +
                "  <img src=\"52\"> " + f.AudioFile->StrTools().FormatThousands(b->FileSize, ".") + " Kb");
  EXPECT_NE(panel(1), first);
  EXPECT_EQ(panel(2).rfind("Total: <img src=\"37\"> ", 0), 0u);
  // Refilling the address box recomputes the totals and the quick editor's state even
  // though the selection is the same.
  Select(f, {"07 split.mp3", "13 Björk.flac"});
  const std::string two = panel(0);
  ASSERT_TRUE(f.cbmte_Box[0]->Visible());
  f.StatusBar->Panels()->Items(0)->SetText(u"stale");
  f.cbmte_Box[0]->SetVisible(false);
  f.RefreshAddressBox();
  EXPECT_EQ(panel(0), two);
  EXPECT_TRUE(f.cbmte_Box[0]->Visible());
}

// Folder rows stand for the files below them in the totals, as in the commands: Ctrl+A on
// the folder rows of "<Folders>" counts every file.
TEST_F(CommandsTest, StatusTotalsCountTheFilesBelowSelectedFolderRows) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  auto panel = [&](int I) { return WideToUTF8(f.StatusBar->Panels()->Items(I)->Text()); };
  Select(f, {"Other"});
  EXPECT_EQ(panel(0), "Selected: <b>3</b> / <b>28</b>");
  Select(f, {"Альбом"});
  EXPECT_EQ(panel(0), "Selected: <b>6</b> / <b>28</b>");
  // A folder row and a file row below it count the file once.
  Select(f, {"Альбом", "b1.mp3"});
  EXPECT_EQ(panel(0), "Selected: <b>6</b> / <b>28</b>");
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetFocus();
  const HWND list = f.LIST_Main->Handle();
  windriver::KeyDown(list, VK_CONTROL, MK_CONTROL);
  windriver::PressKey(list, 'A', MK_CONTROL);
  windriver::KeyUp(list, VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(panel(0), "Selected: <b>28</b> / <b>28</b>");
  EXPECT_EQ(panel(1), panel(2).replace(0, 5, "Selected"));
  // The save's gathering selects the rows below in one change: the totals stay.
  f.CollectSelectedFiles();
  Application->ProcessMessages();
  EXPECT_EQ(f.AudioFile->Files.Count(), 28);
  EXPECT_EQ(panel(0), "Selected: <b>28</b> / <b>28</b>");
}

// ---- The viewer

TEST_F(CommandsTest, TheViewerDescribesTheFocusedRowByItsKind) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  auto label = [&](int I) { return f.lbv_Tag[I]->Caption(); };
  PGroveNode kino = RowNamed(f, "02 Аквариум.mp3");
  const TMyNodeData* d = f.NodeData(kino);
  Select(f, {"02 Аквариум.mp3"});
  EXPECT_EQ(label(0), "Аквариум - Сидя на красивом холме");
  EXPECT_EQ(label(1), "Табу, Track: 02   [Time: " + d->TimeText + "]");
  EXPECT_EQ(label(2),
            "1982  Rock (" + std::to_string(d->Bitrate) + " kb/s,  " +
                f.AudioFile->StrTools().FormatThousands(d->FileSize, ".") + " Kb)");
  EXPECT_EQ(label(3), "02 Аквариум.mp3");
  EXPECT_EQ(label(4), music + "/");
  EXPECT_EQ(f.edvLyrics->Lines()->Count(), 2);
  EXPECT_EQ(f.edvLyrics->Lines()->Strings(0), "Строка один");
  EXPECT_EQ(f.Viewer_Gradient->EndColor(), static_cast<TColor>(0x00FDEFE1));
  // The folder line holds the scratch folder's random name, checked as text above.
  f.lbv_Tag[4]->SetCaption("/music/");
  HBITMAP shot = windriver::Capture(f.tbViewer->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "app_viewer_file", 64, 300));
  DeleteObject(shot);

  Select(f, {"Альбом"});
  // The tracks at any depth: three beside 光 and three in it.
  EXPECT_EQ(label(0).rfind("6 Track(s), Size: ", 0), 0u) << label(0);
  EXPECT_EQ(label(1).rfind("Total Time: ", 0), 0u);
  EXPECT_EQ(label(2).rfind("Bitrate: ", 0), 0u);
  EXPECT_EQ(label(3), "Folder: [Альбом]");
  EXPECT_EQ(label(4), music + "/");
  EXPECT_EQ(f.Viewer_Gradient->EndColor(), static_cast<TColor>(0x0028D5FF));
  EXPECT_TRUE(f.AudioFile->FileName.empty());

  // Hidden by F9: the labels stay, the engine's file still follows the focus.
  f.actViewerShowHide->Execute();
  ASSERT_FALSE(f.tbViewer->Visible());
  Select(f, {"x.mp3"});
  EXPECT_EQ(label(3), "Folder: [Альбом]");
  EXPECT_EQ(WideToUTF8(f.AudioFile->FileName), music + "/Other/x.mp3");
}

}  // namespace commands_test
