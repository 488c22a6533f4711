// The catalogue window's commands with their boxes and dialogs answered: the deletes and
// the album move, each answered No (the file unchanged) and Yes (the file changed as
// SQLite changes its copy, read through tools/sqlrun by catalogue_oracle.py); New and Open
// with their filter; Repair and Compact through the compact-and-repair dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/formRepairCompact.h"
#include "tests/album/CatalogueWindowSupport.h"

namespace {

using namespace cataloguewindow;

// Puts the focus on a node of a tree by the user's click.
void Focus(TFormDB_Editor& F, TGroveStringTree* Tree, const std::u16string& Text) {
  // Expands every artist first, so that a case can name an album row as well as an artist, and
  // pumps messages before the row is looked up and clicked.
  F.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  PGroveNode n = NodeNamed(F, Tree, Text);
  // A fatal assertion leaves only this helper: the calling test records the failure and goes on
  // with its next statement.
  ASSERT_TRUE(n) << WideToUTF8(Text);
  ClickNode(Tree, n);
  ASSERT_EQ(Tree->FocusedNode(), n);
}

// The cases share one catalogue and run in order, each Yes building on the ones before. Album 1
// goes to artist 2 before artist 1 is deleted, for example, so the last cascade on ID_ARTIST = 1
// no longer reaches Help, and Help is still there at the end. Reordering the cases changes what
// their SQL does to the copy.
TEST_F(CatalogueWindowTest, DeletesAndMoveChangeTheFileAsSQLiteDoes) {
  TFormDB_Editor& f = Open();
  f.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  struct Case {
    const char* Name;
    // Called once before each answer, so twice per case; it has to work again after a No.
    std::function<void()> Focus;
    std::function<void()> Run;
    std::string Text;
    std::string Lite;  // what Yes amounts to
  };
  // Builds one statement: del("LINKS", "ID", 1) gives "DELETE FROM LINKS WHERE ID = 1;".
  auto del = [](const char* Table, const char* Column, int ID) {
    return std::string("DELETE FROM ") + Table + " WHERE " + Column + " = " + std::to_string(ID) + ";";
  };
  // Joins one delete per table on the same column, to follow the delete of the parent row itself.
  auto cascade = [&](std::initializer_list<const char*> Tables, const char* Column, int ID) {
    std::string s;
    for (const char* t : Tables) s += del(t, Column, ID);
    return s;
  };
  // Handed from the move case's Focus step to its Run step. Both lambdas hold it by reference, so
  // it is declared ahead of the cases, and it is fetched again before each answer.
  TTbrCustomItem* abbaEntry = nullptr;
  const std::vector<Case> cases = {
      {"link item",
       [&] {
         // The artist gets the focus before the item is looked up in the second tree, which shows
         // the items of what is focused here.
         Focus(f, f.TreeArtist, u"Beatles");
         Focus(f, f.TreeAdvanced, u"Home");
       },
       [&] { f.actDeleteItem->Execute(); }, "Do you want to DELETE: Link from database?", del("LINKS", "ID", 1)},
      {"lyrics item",
       [&] {
         Focus(f, f.TreeArtist, u"Beatles");
         Focus(f, f.TreeAdvanced, u"A lyric");
       },
       [&] { f.actDeleteItem->Execute(); }, "Do you want to DELETE: Lyrics from database?", del("LYRICS", "ID", 2)},
      {"comment item",
       [&] {
         Focus(f, f.TreeArtist, u"Arrival (1976)");
         Focus(f, f.TreeAdvanced, u"About");
       },
       [&] { f.actDeleteItem->Execute(); }, "Do you want to DELETE: Comment from database?", del("COMMENTS", "ID", 3)},
      {"track",
       [&] {
         Focus(f, f.TreeArtist, u"Beatles");
         Focus(f, f.TrackList, u"Something");
       },
       [&] { f.actTrackDelete->Execute(); }, "Do you want to DELETE: Track from database?",
       del("TRACKS", "ID", 1) + cascade({"LYRICS", "COMMENTS", "IMAGES", "LINKS"}, "ID_TRACK", 1)},
      {"move Help to Abba",
       [&] {
         Focus(f, f.TreeArtist, u"Help");
         // The entries are read only after the popup handler has run. They are the artists by
         // name, with the album's present owner disabled. Beatles is the disabled one in both
         // rounds, because the No round leaves Help where it was.
         f.TB_MOVEPopup();
         ASSERT_EQ(f.TB_MOVE->Count(), 3);
         std::vector<std::string> captions;
         std::vector<bool> enabled;
         for (int i = 0; i < 3; ++i) {
           captions.push_back(f.TB_MOVE->GetItem(i)->Caption());
           enabled.push_back(f.TB_MOVE->GetItem(i)->Enabled());
           EXPECT_EQ(f.TB_MOVE->GetItem(i)->ImageIndex(), 15);
         }
         EXPECT_EQ(captions, (std::vector<std::string>{"Abba", "Beatles", "Cream"}));
         EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
         abbaEntry = f.TB_MOVE->GetItem(0);
       },
       [&] { abbaEntry->Click(); }, "Do you want to Move selected album?",
       "UPDATE ALBUMS SET ID_ARTIST = 2 WHERE ID = 1;"
       "UPDATE TRACKS SET ID_ARTIST = 2 WHERE ID_ARTIST = 1 AND ID_ALBUM = 1;"
       "UPDATE COMMENTS SET ID_ARTIST = 2 WHERE ID_ARTIST = 1 AND ID_ALBUM = 1;"
       "UPDATE LYRICS SET ID_ARTIST = 2 WHERE ID_ARTIST = 1 AND ID_ALBUM = 1;"
       "UPDATE IMAGES SET ID_ARTIST = 2 WHERE ID_ARTIST = 1 AND ID_ALBUM = 1;"
       "UPDATE LINKS SET ID_ARTIST = 2 WHERE ID_ARTIST = 1 AND ID_ALBUM = 1;"},
      {"album", [&] { Focus(f, f.TreeArtist, u"Arrival (1976)"); }, [&] { f.actDeleteAlbum->Execute(); },
       "Do you want to DELETE: Album from database?",
       del("ALBUMS", "ID", 3) + cascade({"TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"}, "ID_ALBUM", 3)},
      // An album focused: its whole artist goes.
      {"artist through its album", [&] { Focus(f, f.TreeArtist, u"Abbey Road (1969)"); },
       [&] { f.actDeleteArtist->Execute(); }, "Do you want to DELETE: Artist from database?",
       del("ARTISTS", "ID", 1) +
           cascade({"ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"}, "ID_ARTIST", 1)},
  };
  // The oracle's input is a JSON array of steps, each with a name, the SQL for the copy and a
  // snapshot of the real file. The first step pairs the SQL of the starting catalogue with a
  // snapshot taken before any command.
  std::string json = "[" + cataloguetest::OracleStep("catalogue", catalogue.Lite, Snapshot("start"));
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // No has to come before Yes: it leaves the row in place for the second round to focus, while
    // after a Yes the row would be gone.
    for (int answer : {IDNO, IDYES}) {
      c.Focus();
      // Cleared after focusing and before the command, so the comparison below sees just the boxes
      // the command raised.
      boxes.Texts.clear();
      boxes.Answer = answer;
      c.Run();
      windriver::Pump();
      EXPECT_EQ(boxes.Texts, std::vector<std::string>{c.Text});
      const std::string name = std::string(c.Name) + (answer == IDNO ? ", No" : ", Yes");
      // A No passes empty SQL, so the copy stays as it was and the snapshot has to match the
      // previous state. Seven cases with two answers give snapshots step1 to step14.
      json += "," +
          cataloguetest::OracleStep(name, answer == IDNO ? "" : c.Lite, Snapshot("step" + std::to_string(++step)));
    }
  }
  json += "]";
  std::string out;
  // All steps are compared in this one run; on a failure the oracle's output is what tells which
  // step differs.
  EXPECT_EQ(cataloguetest::RunOracle(json, out), 0) << out;
  // What is left shows: Abba with the moved album, Cream.
  EXPECT_EQ(Texts(f, f.TreeArtist), (std::vector<std::string>{"Abba", "Help", "Cream"}));
}

// An edit, a move or a delete reloads the tree: the artists open before stay open and the
// focus stays where the user works (the album edited or moved, the artist of an album
// deleted, the next artist of one deleted), its tracks shown.
TEST_F(CatalogueWindowTest, EditsMovesAndDeletesKeepTheTreeOpenAndTheFocus) {
  TFormDB_Editor& f = Open();
  // Every dialog is answered OK with its controls untouched, so the two edit cases store what the
  // editor was filled with.
  SetDialogAnswerer([](TCustomForm&) { return static_cast<int>(mrOk); });
  boxes.Answer = IDYES;
  struct Case {
    const char* Name;
    const char16_t* Start;
    std::function<void()> Run;
    const char* Focused;
    // A zero asks only for a track list that is not empty.
    std::uint32_t Tracks;  // 0: some
  };
  // The order matters here too. Help is moved to Abba before Arrival is deleted, so Abba still has
  // an album and tracks to show when it takes the focus. Cream is the last artist, with no next
  // one, so the focus goes back to Beatles.
  const std::vector<Case> cases = {
      {"album edited", u"Abbey Road (1969)", [&] { f.actAlbumEditor->Execute(); }, "Abbey Road (1969)", 4},
      {"artist edited", u"Abba", [&] { f.actArtistEditor->Execute(); }, "Abba", 0},
      {"album moved", u"Help",
       [&] {
         f.TB_MOVEPopup();
         f.TB_MOVE->GetItem(0)->Click();
       },
       "Help", 2},
      {"album deleted", u"Arrival (1976)", [&] { f.actDeleteAlbum->Execute(); }, "Abba", 0},
      {"last artist deleted", u"Cream", [&] { f.actDeleteArtist->Execute(); }, "Beatles", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Focus(f, f.TreeArtist, c.Start);
    c.Run();
    windriver::Pump();
    // Walks the top level only, and skips artists without albums, which have nothing to expand.
    for (PGroveNode a = f.TreeArtist->GetFirst(); a; a = f.TreeArtist->GetNextSibling(a))
      if (f.TreeArtist->GetFirstChild(a)) {
        EXPECT_TRUE(f.TreeArtist->Expanded(a)) << WideToUTF8(f.TreeArtist->GetText(a, 0));
      }
    ASSERT_TRUE(f.TreeArtist->FocusedNode());
    EXPECT_EQ(WideToUTF8(f.TreeArtist->GetText(f.TreeArtist->FocusedNode(), 0)), c.Focused);
    if (c.Tracks) EXPECT_EQ(f.TrackList->RootNodeCount(), c.Tracks);
    else EXPECT_GT(f.TrackList->RootNodeCount(), 0u);
  }
  SetDialogAnswerer({});
}

TEST_F(CatalogueWindowTest, NewAndOpenUseTheCatalogueFilter) {
  TFormDB_Editor& f = Open();
  struct Asked {
    bool Save;
    std::vector<std::string> Types;
    std::string DefaultExt;
    std::string Folder;
  };
  std::vector<Asked> asked;
  // The answerer reads this by reference when a dialog opens, so setting it before each command
  // chooses the name typed.
  std::string name;
  SetDialogAnswerer([&](TCustomForm& F) -> int {
    // The cast to a reference throws if a command opens some other kind of dialog.
    auto& d = dynamic_cast<dialogs::TFileDialogForm&>(F);
    Asked a;
    a.Save = d.OkButton->Caption().find("Save") != std::string::npos;
    for (int i = 0; i < d.TypeCombo->Items()->Count(); ++i) a.Types.push_back(d.TypeCombo->Items()->Strings(i));
    a.DefaultExt = d.DefaultExt;
    // Noted before ShowFolder below changes it, so this is the folder the window itself offered.
    a.Folder = d.Folder();
    asked.push_back(a);
    d.ShowFolder(folder + "Database");
    d.NameEdit->SetText(name);
    // Clicking the real button runs the dialog's own OK handling, which turns a bare "fresh" into
    // "fresh.mbd".
    windriver::Click(d.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  // New on an existing file: the message and nothing else.
  name = "Default";
  f.actNewDatabase->Execute();
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Error : File exists!"});
  EXPECT_TRUE(f.Store.Connected());
  EXPECT_EQ(f.Caption(), catalogue.Path);
  EXPECT_EQ(f.TreeArtist->RootNodeCount(), 3u);
  // A new name: made with "mbd" added, opened empty.
  boxes.Texts.clear();
  name = "fresh";
  f.actNewDatabase->Execute();
  const std::string fresh = folder + "Database/fresh.mbd";
  // The streamed text is evaluated only when the expectation fails, so front() is not reached on
  // an empty list.
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  EXPECT_TRUE(f.Store.Connected());
  EXPECT_EQ(f.Caption(), fresh);
  EXPECT_EQ(WideToUTF8(f.CatalogPath()), fresh);
  EXPECT_EQ(f.TreeArtist->RootNodeCount(), 0u);
  EXPECT_EQ(Query(fresh, "SELECT * FROM ADMIN"), "vkDB,vkTB,vkDS\r\n1,1,Norlith Tagvane Database\r\n");
  // Open goes back to the first one.
  name = "Default.mbd";
  f.actOpenDatabase->Execute();
  EXPECT_EQ(f.Caption(), catalogue.Path);
  EXPECT_EQ(f.TreeArtist->RootNodeCount(), 3u);
  // The refused New, the successful New and the Open, in that order; fatal because the checks
  // below index the list.
  ASSERT_EQ(asked.size(), 3u);
  const std::vector<std::string> types = {"QOR database (*.mbd)", "All files (*.*)"};
  EXPECT_TRUE(asked[0].Save);
  EXPECT_FALSE(asked[2].Save);
  for (const Asked& a : asked) EXPECT_EQ(a.Types, types);
  EXPECT_EQ(asked[0].DefaultExt, "mbd");
  // A new catalogue is offered beside the default one.
  EXPECT_EQ(asked[0].Folder, folder + "Database/");
  EXPECT_EQ(asked[1].Folder, folder + "Database/");
  EXPECT_EQ(asked[1].DefaultExt, "mbd");
}

TEST_F(CatalogueWindowTest, RepairAndCompactRunTheDialogThenReopen) {
  TFormDB_Editor& f = Open();
  struct Seen {
    std::string Caption, Program, Path;
    int Operation;
    bool Connected;
  };
  std::vector<Seen> seen;
  SetDialogAnswerer([&](TCustomForm& F) -> int {
    auto& d = dynamic_cast<TFormCompactRepair&>(F);
    windriver::Pump();
    // Copied before OK is clicked, while the dialog still stands, so Connected tells the state of
    // the store during the dialog.
    seen.push_back({d.Caption(), d.lbInfo->Caption(), d.DatabasePath(), d.Operation(), f.Store.Connected()});
    windriver::Click(d.btOK->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  // Compact runs first, so seen[0] belongs to it, with operation 2, and seen[1] to Repair, with
  // operation 1.
  f.act_DB_Compact->Execute();
  f.act_DB_Repair->Execute();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Caption, "Compact Database");
  EXPECT_EQ(seen[0].Operation, 2);
  EXPECT_EQ(seen[1].Caption, "Repair Database");
  EXPECT_EQ(seen[1].Operation, 1);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.Program, "Tagvane DB Editor");
    EXPECT_EQ(s.Path, catalogue.Path);
    // The catalogue is closed while the dialog works on its file.
    EXPECT_FALSE(s.Connected);
  }
  EXPECT_TRUE(f.Store.Connected());
  // All three artists and their three albums are listed again, so the content came through both
  // runs.
  EXPECT_EQ(Texts(f, f.TreeArtist),
            (std::vector<std::string>{"Abba", "Arrival (1976)", "Beatles", "Abbey Road (1969)", "Help", "Cream"}));
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
}

}  // namespace
