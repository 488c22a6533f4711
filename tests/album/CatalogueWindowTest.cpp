// The catalogue window on a small catalogue made through the store: what the three lists
// show and in which order, the labels and item lists as the user clicks (windriver), the
// header sort, the command states, the modes with Enter and Esc, the album and track
// hand-over (the comment read by unrtf, the picture's bytes), and the look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/album/CatalogueWindowSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

using namespace cataloguewindow;

// Gives a label's text as UTF-8, so the tests can compare it with plain string literals.
std::string Caption(TUniLabel* L) { return WideToUTF8(L->Caption()); }

// The checks run from the loaded tree to the click that fills the other two lists, and end with
// the picture. The track list and item checks depend on the click on "Beatles", so they can't move
// above it.
TEST_F(CatalogueWindowTest, LoadsAndShowsTheCatalogue) {
  TFormDB_Editor& f = Open();
  ASSERT_TRUE(f.Store.Connected());
  EXPECT_EQ(f.Caption(), catalogue.Path);
  // Rows stand by name and not by ID: "Help" has album ID 1 yet follows "Abbey Road (1969)". The
  // year is added in brackets only when there is one; "Help", whose year is "0", shows its bare
  // name.
  EXPECT_EQ(Texts(f, f.TreeArtist),
            (std::vector<std::string>{"Abba", "Arrival (1976)", "Beatles", "Abbey Road (1969)", "Help", "Cream"}));
  // Artists and albums carry their kind, picture and IDs.
  PGroveNode help = NodeNamed(f, f.TreeArtist, u"Help");
  // A missing node has to stop the test here, because the data behind it is dereferenced next.
  ASSERT_TRUE(help);
  const TCatalogNodeData* h = TFormDB_Editor::NodeData(f.TreeArtist, help);
  EXPECT_EQ(h->Kind, nkAlbum);
  EXPECT_EQ(h->ImageIndex, 1);
  EXPECT_EQ(h->AlbumID, 1);
  EXPECT_EQ(h->ArtistID, 1);
  EXPECT_EQ(h->ArtistName, "Beatles");
  EXPECT_EQ(h->Year, "0");
  EXPECT_EQ(TFormDB_Editor::NodeData(f.TreeArtist, f.TreeArtist->GetFirst())->ImageIndex, 0);

  // The columns of the track list.
  const std::vector<std::pair<std::string, int>> columns = {
      {"Title", 220},   {"Track", 50},     {"Artist", 100}, {"Album", 100},      {"Genre", 50},
      {"Subtitle", 50}, {"Lyrics", 50},    {"BPM", 50},     {"Or. Artist", 100}, {"Composer", 80},
      {"Lyricist", 50}, {"Conductor", 50}, {"Band", 50},    {"Mood", 50},        {"Copyright", 50}};
  TGroveTreeColumns* c = f.TrackList->Header()->Columns();
  // Fatal on a mismatch, since the loop below indexes both the header and the 15 expected entries
  // by the same number.
  ASSERT_EQ(c->Count(), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(WideToUTF8(c->GetColumn(i)->Text()), columns[std::size_t(i)].first);
    EXPECT_EQ(c->GetColumn(i)->Width(), columns[std::size_t(i)].second) << i;
  }

  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Beatles"));
  // Album ID, then number, then title.
  EXPECT_EQ(Texts(f, f.TrackList),
            (std::vector<std::string>{"Help!", "Yesterday", "Come Together", "Something", "Another", "Because"}));
  // The number column shows the three sort keys at work: "Help" (album ID 1) gives 1 and 13, then
  // "Abbey Road" starts again at 1. The two tracks numbered 8 fall back to their titles, "Another"
  // before "Because".
  EXPECT_EQ(Texts(f, f.TrackList, 1), (std::vector<std::string>{"1", "13", "1", "2", "8", "8"}));
  EXPECT_EQ(Texts(f, f.TrackList, 3),
            (std::vector<std::string>{"Help", "Help", "Abbey Road", "Abbey Road", "Abbey Road", "Abbey Road"}));
  // A BPM of 0 is shown as an empty cell: "Because" is blank here, while GetTrack hands its BPM
  // over as 0.
  EXPECT_EQ(Texts(f, f.TrackList, 7), (std::vector<std::string>{"", "97", "85", "66", "120", ""}));
  // The lyrics column has no text in any row; whether a track has lyrics is told by the image
  // checked below.
  EXPECT_EQ(Texts(f, f.TrackList, 6), (std::vector<std::string>(6, "")));
  std::vector<int> lyricsImages, rowImages;
  std::vector<TColor> colours;
  for (PGroveNode n = f.TrackList->GetFirst(); n; n = f.TrackList->GetNextSibling(n)) {
    lyricsImages.push_back(f.TrackImage(n, 6));
    rowImages.push_back(f.TrackImage(n, 0));
    colours.push_back(f.TrackRowColor(n));
  }
  // Image 5 marks a row with lyrics and -1 means no image. Only "Come Together" and "Something"
  // have lyrics, the third and fourth rows.
  EXPECT_EQ(lyricsImages, (std::vector<int>{-1, -1, 5, 5, -1, -1}));
  EXPECT_EQ(rowImages, std::vector<int>(6, 6));
  // The three colour bytes are equal, so their order within a TColor makes no difference.
  const TColor grey = static_cast<TColor>(0xF8F8F8);
  EXPECT_EQ(colours, (std::vector<TColor>{clWhite, grey, clWhite, grey, clWhite, grey}));

  // Items: pictures, lyrics, comments, links, each by its title.
  EXPECT_EQ(Texts(f, f.TreeAdvanced),
            (std::vector<std::string>{"Cover", "A lyric", "Something", "Bio", "Notes", "Film", "Home"}));
  // Both lists are gathered in the order of the texts above, so one index describes one row:
  // "Cover" is kind 12 with image 3, and "Film" is kind 13 with image 7.
  std::vector<int> kinds, images;
  for (PGroveNode n = f.TreeAdvanced->GetFirst(); n; n = f.TreeAdvanced->GetNext(n)) {
    kinds.push_back(TFormDB_Editor::NodeData(f.TreeAdvanced, n)->Kind);
    images.push_back(TFormDB_Editor::NodeData(f.TreeAdvanced, n)->ImageIndex);
  }
  EXPECT_EQ(kinds, (std::vector<int>{12, 10, 10, 11, 11, 13, 13}));
  EXPECT_EQ(images, (std::vector<int>{3, 4, 4, 5, 5, 7, 7}));

  // The look: the album focused, a track chosen.
  f.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Abbey Road (1969)"));
  ClickNode(f.TrackList, NodeNamed(f, f.TrackList, u"Something"));
  // The caption normally shows the path of the test's catalogue. A fixed text keeps the picture
  // the same wherever that file lies.
  f.SetCaption("/music/Database/Default.mbd");
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.Handle());
  // A mismatch must not end the test here, or the bitmap would not be freed on the next line.
  EXPECT_TRUE(goldens::Matches(shot, "album_catalogue_window", 64, 600));
  DeleteObject(shot);
}

// Typing in the tree goes to the next artist or album whose name starts with the letters,
// whatever their case; the track list does the same on its titles.
TEST_F(CatalogueWindowTest, TypingFindsTheNextRowStartingWithTheLetters) {
  TFormDB_Editor& f = Open();
  SetActiveWindow(f.Handle());
  windriver::Pump();
  // The steps share one focus, so their order matters: each search starts after the row the last
  // one found. From "Cream", the last row, "h" wraps round to "Help"; then "a" three times gives
  // "Abba", "Arrival (1976)" and "Abbey Road (1969)". That last stop also fills the track list for
  // the remaining steps.
  const struct {
    TGroveStringTree* Tree;
    const char16_t* Typed;
    const char* Found;
  } steps[] = {{f.TreeArtist, u"c", "Cream"},
               {f.TreeArtist, u"h", "Help"},
               {f.TreeArtist, u"a", "Abba"},
               {f.TreeArtist, u"a", "Arrival (1976)"},
               {f.TreeArtist, u"A", "Abbey Road (1969)"},
               {f.TrackList, u"s", "Something"},
               {f.TrackList, u"a", "Another"},
               {f.TrackList, u"C", "Come Together"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(WideToUTF8(s.Typed));
    // The track list holds the tracks of the album the tree stopped on.
    ASSERT_TRUE(s.Tree == f.TreeArtist || f.TrackList->RootNodeCount() == 4u);
    // The keys as the tree's window gets them: each a key-down and its character.
    for (char16_t c : std::u16string(s.Typed)) {
      // The virtual key of a letter is the code of its capital, so 'c' is sent as 'C' in the key
      // messages, while WM_CHAR keeps the case that was typed.
      const WPARAM key = c >= u'a' && c <= u'z' ? c - u'a' + 'A' : c;
      // SendMessageW goes straight to the window procedure and past the message loop, where a
      // key-down would be translated into a character. The test therefore has to send WM_CHAR
      // itself.
      SendMessageW(s.Tree->Handle(), WM_KEYDOWN, key, 0);
      SendMessageW(s.Tree->Handle(), WM_CHAR, c, 0);
      SendMessageW(s.Tree->Handle(), WM_KEYUP, key, 0);
    }
    windriver::Pump();
    ASSERT_TRUE(s.Tree->FocusedNode());
    EXPECT_EQ(WideToUTF8(s.Tree->GetText(s.Tree->FocusedNode(), 0)), s.Found);
    // The next search starts afresh once the typing paused.
    windriver::PumpFor(s.Tree->IncrementalSearchTimeout() + 200);
  }
}

// Find (Ctrl+F) goes to the next artist, album or track holding the text, in any case,
// from the focus on and round again; a text nothing holds is said so.
TEST_F(CatalogueWindowTest, FindGoesToTheNextArtistAlbumOrTrack) {
  TFormDB_Editor& f = Open();
  SetActiveWindow(f.Handle());
  windriver::Pump();
  std::vector<std::string> asked;
  // Stands in for the user at the Find box: it notes the caption and prompt, types "road" and
  // answers OK. The cast to a reference throws if some other form comes up.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& input = dynamic_cast<dialogs::TInputForm&>(d);
    asked.push_back(input.Caption() + "/" + input.PromptLabel->Caption());
    input.ValueEdit->SetText("road");
    return static_cast<int>(mrOk);
  });
  f.TreeArtist->SetFocus();
  windriver::Pump();
  windriver::PressKey(f.TreeArtist->Handle(), 'F', MK_CONTROL);
  windriver::Pump();
  SetDialogAnswerer({});
  EXPECT_EQ(asked, std::vector<std::string>{"Find/Artist, album or track:"});
  // Each search goes on from the row the step before left focused. "ROAD" starts on the only row
  // that holds it and comes round to it again. Tracks are not visited in list order: after
  // "Dancing Queen" comes "Money, Money, Money", which the list shows above it, and the first hit
  // in "Abbey Road" is "Another", its third row.
  const struct {
    const char* Sought;
    const char* Tree;
    const char* Track;  // "": the tree has the focus
  } steps[] = {{"ROAD", "Abbey Road (1969)", ""},
               {"queen", "Arrival (1976)", "Dancing Queen"},
               {"e", "Arrival (1976)", "Money, Money, Money"},
               {"e", "Beatles", ""},
               {"e", "Abbey Road (1969)", ""},
               {"e", "Abbey Road (1969)", "Another"},
               {"abba", "Abba", ""}};
  ASSERT_TRUE(f.TreeArtist->FocusedNode());
  EXPECT_EQ(WideToUTF8(f.TreeArtist->GetText(f.TreeArtist->FocusedNode(), 0)), "Abbey Road (1969)");
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Sought);
    EXPECT_TRUE(f.FindNext(s.Sought));
    windriver::Pump();
    ASSERT_TRUE(f.TreeArtist->FocusedNode());
    EXPECT_EQ(WideToUTF8(f.TreeArtist->GetText(f.TreeArtist->FocusedNode(), 0)), s.Tree);
    if (*s.Track) {
      ASSERT_TRUE(f.TrackList->FocusedNode());
      EXPECT_EQ(WideToUTF8(f.TrackList->GetText(f.TrackList->FocusedNode(), 0)), s.Track);
    }
  }
  // Checked before the failing search, so the one text expected afterwards can only come from
  // "Zeppelin".
  EXPECT_TRUE(boxes.Texts.empty());
  EXPECT_FALSE(f.FindNext("Zeppelin"));
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Not found: \"Zeppelin\""});
}

// Clicks through the lists in one window, so each step also shows that what the step before had
// filled in is replaced or cleared.
TEST_F(CatalogueWindowTest, ClicksFillTheLabelsAndTheItemLists) {
  TFormDB_Editor& f = Open();
  f.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  struct Step {
    TGroveStringTree* Tree;
    std::u16string Node;
    std::string Artist, Album, Track;
    std::vector<std::string> Items;
  };
  // The album label leaves out the year that the tree row carries, and the track label puts the
  // number before the title. An artist lists the items of its albums and tracks too, an album
  // drops "Bio", "Film" and "Home" of the others, and a track narrows the list further:
  // "Something" keeps one item and "Another" none.
  const std::vector<Step> steps = {
      {f.TreeArtist, u"Beatles", "Beatles", "", "", {"Cover", "A lyric", "Something", "Bio", "Notes", "Film", "Home"}},
      {f.TreeArtist, u"Abbey Road (1969)", "Beatles", "Abbey Road", "", {"Cover", "A lyric", "Something", "Notes"}},
      {f.TrackList, u"Something", "Beatles", "Abbey Road", "2 Something", {"Something"}},
      {f.TrackList, u"Another", "Beatles", "Abbey Road", "8 Another", {}},
      {f.TreeArtist, u"Help", "Beatles", "Help", "", {"Film"}},
      {f.TrackList, u"Help!", "Beatles", "Help", "1 Help!", {"Film"}},
      {f.TreeArtist, u"Abba", "Abba", "", "", {"About"}},
      {f.TreeArtist, u"Arrival (1976)", "Abba", "Arrival", "", {"About"}},
      {f.TreeArtist, u"Cream", "Cream", "", "", {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(WideToUTF8(s.Node));
    // Looked up just before its click, because the track rows exist only once the album of an
    // earlier step has filled the list.
    PGroveNode n = NodeNamed(f, s.Tree, s.Node);
    ASSERT_TRUE(n);
    ClickNode(s.Tree, n);
    // Tells a click that missed its row apart from wrong labels or items.
    EXPECT_EQ(s.Tree->FocusedNode(), n);
    EXPECT_EQ(Caption(f.lbArtist), s.Artist);
    EXPECT_EQ(Caption(f.lbAlbum), s.Album);
    EXPECT_EQ(Caption(f.lbTrack), s.Track);
    EXPECT_EQ(Texts(f, f.TreeAdvanced), s.Items);
  }
  // An album lists only its own tracks.
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Arrival (1976)"));
  EXPECT_EQ(Texts(f, f.TrackList), (std::vector<std::string>{"Money, Money, Money", "Dancing Queen"}));
}

TEST_F(CatalogueWindowTest, HeaderClicksSortTheTrackList) {
  TFormDB_Editor& f = Open();
  PGroveNode beatles = NodeNamed(f, f.TreeArtist, u"Beatles");
  struct Case {
    TColumnIndex Column;
    int Clicks;
    std::vector<std::string> Titles;
  };
  // Rows that compare equal keep their loaded order in both directions: with column 6, "Help!",
  // "Yesterday", "Another" and "Because" stay in that sequence whether they come first or last. In
  // column 7 the rows without a BPM sort lowest, then 66, 85, 97 and 120.
  const std::vector<Case> cases = {
      // Rows without lyrics first; the second click puts them last.
      {6, 1, {"Help!", "Yesterday", "Another", "Because", "Come Together", "Something"}},
      {6, 2, {"Come Together", "Something", "Help!", "Yesterday", "Another", "Because"}},
      // Numbers as numbers: 13 after 8.
      {1, 1, {"Help!", "Come Together", "Something", "Another", "Because", "Yesterday"}},
      {7, 1, {"Help!", "Because", "Something", "Come Together", "Yesterday", "Another"}},
      {7, 2, {"Another", "Yesterday", "Come Together", "Something", "Help!", "Because"}},
      // Texts by the locale: letter case second to the letters, lower case first.
      {9, 1, {"Another", "Something", "Come Together", "Because", "Help!", "Yesterday"}},
      {4, 1, {"Another", "Yesterday", "Help!", "Come Together", "Something", "Because"}},
      {0, 2, {"Yesterday", "Something", "Help!", "Come Together", "Because", "Another"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.Column) + ", clicks " + std::to_string(c.Clicks));
    // Cases repeat a column, so a sort left over from the last one would turn the first click into
    // a change of direction.
    f.TrackList->Header()->SetSortColumn(ColumnNone);
    // "Beatles" is still focused from the case before. Clearing the focus makes the click below
    // move it again.
    f.TreeArtist->SetFocusedNode(nullptr);
    ClickNode(f.TreeArtist, beatles);
    for (int i = 0; i < c.Clicks; ++i) {
      windriver::Click(f.TrackList->Handle(), HeaderPoint(f.TrackList, c.Column));
      windriver::Pump();
    }
    EXPECT_EQ(f.TrackList->Header()->SortColumn(), c.Column);
    EXPECT_EQ(f.TrackList->Header()->SortDirection(), c.Clicks == 1 ? sdAscending : sdDescending);
    EXPECT_EQ(Texts(f, f.TrackList), c.Titles);
  }
  // Only the left button sorts.
  f.TrackList->Header()->SetSortColumn(ColumnNone);
  windriver::Click(f.TrackList->Handle(), HeaderPoint(f.TrackList, 1), windriver::Button::Right);
  windriver::Pump();
  EXPECT_EQ(f.TrackList->Header()->SortColumn(), ColumnNone);
}

TEST_F(CatalogueWindowTest, CommandStatesFollowTheFocus) {
  TFormDB_Editor& f = Open();
  f.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  // Repair, Compact, Close, Add artist | artist Edit, Delete, album Add | album Edit,
  // Delete, track Add | track Edit, Delete | item Edit, Delete | Move to.
  auto states = [&] {
    // One character per command in the order above, '1' when enabled: 14 actions, then the move
    // button as the fifteenth.
    std::string s;
    for (TAction* a : {f.act_DB_Repair, f.act_DB_Compact, f.acdbCloseDB, f.actAddArtist, f.actArtistEditor,
                       f.actDeleteArtist, f.actAlbumAdd, f.actAlbumEditor, f.actDeleteAlbum, f.actTrackAdd,
                       f.actTrackEditor, f.actTrackDelete, f.actEditItem, f.actDeleteItem})
      s += a->Enabled() ? '1' : '0';
    return s + (f.TB_MOVE->Enabled() ? '1' : '0');
  };
  EXPECT_EQ(states(), "111100000000000");
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Abba"));
  EXPECT_EQ(states(), "111111100000000");
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Arrival (1976)"));
  // An album adds its own Edit and Delete, the track Add and the move button; the track and item
  // commands stay off.
  EXPECT_EQ(states(), "111111111100001");
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Beatles"));
  ClickNode(f.TrackList, NodeNamed(f, f.TrackList, u"Yesterday"));
  // A focused track switches the album commands on although the tree stands on an artist, but not
  // the move button.
  EXPECT_EQ(states(), "111111111111000");
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Beatles"));
  ClickNode(f.TreeAdvanced, NodeNamed(f, f.TreeAdvanced, u"Bio"));
  // With an item focused, the album and track commands are off again and only the artist's and the
  // item's remain.
  EXPECT_EQ(states(), "111111100000110");
  EXPECT_FALSE(f.tbEditProperties->Enabled());
  // Busy: the trees and Open off until the load ends.
  f.SetBusy(true, 10);
  // The OR inside the negation demands that all three trees are off; an AND would pass with just
  // one of them disabled.
  EXPECT_FALSE(f.TreeArtist->Enabled() || f.TrackList->Enabled() || f.TreeAdvanced->Enabled());
  EXPECT_FALSE(f.actOpenDatabase->Enabled());
  f.SetBusy(false, 100);
  EXPECT_TRUE(f.TreeArtist->Enabled() && f.TrackList->Enabled() && f.TreeAdvanced->Enabled());
  EXPECT_TRUE(f.actOpenDatabase->Enabled());
  f.acdbCloseDB->Execute();
  EXPECT_EQ(states(), "000000000000000");
  EXPECT_EQ(f.Caption(), "Tagvane DB Editor");
  EXPECT_EQ(f.TreeArtist->RootNodeCount(), 0u);
  EXPECT_TRUE(f.actNewDatabase->Enabled() && f.actOpenDatabase->Enabled());
  // Captions and shortcuts of the actions.
  EXPECT_EQ(f.actNewDatabase->Caption(), "New");
  EXPECT_EQ(f.actNewDatabase->ShortCut(), ShortCut('N', TShiftState{ssCtrl}));
  EXPECT_EQ(f.actOpenDatabase->ShortCut(), ShortCut('O', TShiftState{ssCtrl}));
  EXPECT_EQ(f.acdbCloseDB->ShortCut(), ShortCut('W', TShiftState{ssCtrl}));
  EXPECT_EQ(f.act_DB_Compact->Tag(), 2);
  EXPECT_EQ(f.act_DB_Repair->Tag(), 1);
}

// Runs each mode once with Enter and once with Esc, with a new form each time, so no focus or
// modal result carries over.
TEST_F(CatalogueWindowTest, ModesButtonsAndKeys) {
  struct Case {
    void (TFormDB_Editor::*Mode)();
    const char* Name;
    bool Album, Track;
  };
  for (const Case& m : {Case{&TFormDB_Editor::SetModeViewer, "viewer", false, false},
                        Case{&TFormDB_Editor::SetModeGetAlbum, "get album", true, false},
                        Case{&TFormDB_Editor::SetModeGetTrack, "get track", false, true}}) {
    for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
      SCOPED_TRACE(std::string(m.Name) + (key == VK_RETURN ? ", Enter" : ", Esc"));
      TFormDB_Editor f(nullptr);
      f.SetBounds(20, 20, 1100, 600);
      (f.*m.Mode)();
      // Runs in place of the user while the form is up. The clicks go to an album and then to an
      // artist, and the buttons must follow the mode in both places, not the kind of node.
      SetDialogAnswerer([&](TCustomForm&) -> int {
        windriver::Pump();
        EXPECT_TRUE(f.Store.Connected());
        EXPECT_EQ(f.btGetAlbum->Enabled(), m.Album);
        EXPECT_FALSE(f.btGetLyrics->Enabled());
        EXPECT_EQ(f.btGetTrack->Enabled(), m.Track);
        f.TreeArtist->FullExpand(nullptr);
        windriver::Pump();
        // "Get Album" is weighed again at every focus change of the artist tree.
        ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Help"));
        EXPECT_EQ(f.btGetAlbum->Enabled(), m.Album);
        ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Abba"));
        EXPECT_EQ(f.btGetAlbum->Enabled(), m.Album);
        EXPECT_FALSE(f.btGetLyrics->Enabled());
        // The key goes to the focused tree; the form sees it first.
        windriver::PressKey(f.TreeArtist->Handle(), key);
        windriver::Pump();
        // The answer is whatever result the key set on the form, so a key the form ignored fails
        // the comparison below.
        return f.ModalResult();
      });
      EXPECT_EQ(ExecuteDialogForm(f), key == VK_RETURN ? mrOk : mrCancel);
      // The answerer refers to the form of this pass, so it is taken away before that form is
      // destroyed.
      SetDialogAnswerer({});
    }
  }
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST_F(CatalogueWindowTest, AlbumAndTracksHandedOver) {
  TFormDB_Editor& f = Open();
  // Nothing focused: a zero-filled record.
  TTagFull tag;
  // Without old content, a call that left the record untouched would pass as well.
  tag.Title = u"left over";
  f.GetTrack(0, tag);
  EXPECT_EQ(tag, TTagFull{});
  f.TreeArtist->FullExpand(nullptr);
  windriver::Pump();
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Abbey Road (1969)"));

  TAlbumFull album;
  f.GetAlbum(album);
  EXPECT_EQ(WideToUTF8(album.Album), "Abbey Road");
  EXPECT_EQ(album.Year, "1969");
  EXPECT_EQ(album.TrackCount, 4);
  EXPECT_TRUE(album.Artist.empty());
  EXPECT_TRUE(album.Genre.empty());
  EXPECT_TRUE(album.Day.empty());
  EXPECT_TRUE(album.Month.empty());
  // Read from the database file itself and used at the end, to prove that the stored comment is
  // RTF and the plain text above came from a conversion.
  const std::string stored = Stripped(Query(catalogue.Path, "SELECT COM_TEXT FROM COMMENTS WHERE ID = 1"));
  EXPECT_EQ(Stripped(WideToUTF8(album.Comment)), Stripped(Unrtf("{\\rtf1\\ansi Recorded at {\\b EMI} studios\\par}")));
  // The literal keeps the comparison with unrtf from passing when both sides are empty or wrong in
  // the same way.
  EXPECT_EQ(Stripped(WideToUTF8(album.Comment)), "Recorded at EMI studios");
  ASSERT_FALSE(album.Image.empty());
  // The image field names a file, whose content must equal the original picture byte for byte.
  EXPECT_EQ(testsupport::ReadAll(album.Image), testsupport::ReadAll(catalogue.PictureFile));
  EXPECT_TRUE(cataloguetest::PilOpens(album.Image));

  struct Row {
    int N;
    const char* Title;
    int Number;
    const char* Lyrics;
    int BPM;
  };
  // Row numbers count from 1 in list order, since 0 stands for the focused row.
  const Row rows[] = {{1, "Come Together", 1, "Here come old flat top", 85},
                      {2, "Something", 2, "Something in the way she moves", 66},
                      {3, "Another", 8, "", 120},
                      {4, "Because", 8, "", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Title);
    // The same record is filled again for each row, so the empty lyrics of "Another" also show
    // that those of "Something" were cleared.
    f.GetTrack(r.N, tag);
    EXPECT_EQ(WideToUTF8(tag.Title), r.Title);
    EXPECT_EQ(tag.TrackNum, r.Number);
    EXPECT_EQ(tag.Track.str(), std::to_string(r.Number));
    EXPECT_EQ(Stripped(WideToUTF8(tag.Lyrics)), r.Lyrics);
    EXPECT_EQ(tag.BPM, r.BPM);
    // The track's own artist, not the name of the tree's artist node, which is "Beatles".
    EXPECT_EQ(WideToUTF8(tag.Artist), "The Beatles");
    EXPECT_EQ(WideToUTF8(tag.Album), "Abbey Road");
    EXPECT_EQ(tag.Genre, r.N == 3 ? "beat" : "Rock");
    EXPECT_EQ(WideToUTF8(tag.Year), "1969");
    EXPECT_EQ(Stripped(WideToUTF8(tag.Comment)), "Recorded at EMI studios");
    EXPECT_TRUE(tag.ExistsV1);
    EXPECT_TRUE(tag.ExistsArt);
    EXPECT_EQ(testsupport::ReadAll(tag.Image), testsupport::ReadAll(catalogue.PictureFile));
  }
  // Past the last row: nothing from a row.
  f.GetTrack(5, tag);
  // The album has four tracks and the record still held "Because", so an empty title proves that
  // the call cleared it.
  EXPECT_TRUE(tag.Title.empty());
  EXPECT_FALSE(tag.ExistsV1);
  // The focused row, through GetTrack(0) and GetFocusedTrack alike.
  ClickNode(f.TrackList, NodeNamed(f, f.TrackList, u"Something"));
  f.GetFocusedTrack(tag);
  EXPECT_EQ(WideToUTF8(tag.Title), "Something");
  EXPECT_EQ(Stripped(WideToUTF8(tag.Lyrics)), "Something in the way she moves");

  // An artist node: no album comment, no picture, no year.
  ClickNode(f.TreeArtist, NodeNamed(f, f.TreeArtist, u"Beatles"));
  f.GetAlbum(album);
  EXPECT_TRUE(album.Album.empty());
  EXPECT_TRUE(album.Comment.empty());
  EXPECT_TRUE(album.Image.empty());
  // All tracks of the artist count: two of "Help" and four of "Abbey Road".
  EXPECT_EQ(album.TrackCount, 6);
  // Row 1 follows the list now shown, so it is the first track of "Help" and no longer "Come
  // Together".
  f.GetTrack(1, tag);
  EXPECT_EQ(WideToUTF8(tag.Title), "Help!");
  EXPECT_TRUE(tag.Comment.empty());
  EXPECT_FALSE(tag.ExistsArt);
  EXPECT_TRUE(tag.Year.empty());
  EXPECT_NE(stored.find("{\\rtf1"), std::string::npos) << stored;
  EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
