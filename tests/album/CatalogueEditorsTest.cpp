// The catalogue window's editors over the full tag editor, answered by a script that reads
// and sets the dialog's controls: masks, enabled catalogue boxes, captions and pages per
// editor; what OK stores (read back through tools/sqlrun, rich text through unrtf); and
// the exchange file that cannot be written or read back.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shared/form_TagFull_Editor.h"
#include "tags/Unicode.h"
#include "tests/album/CatalogueWindowSupport.h"

namespace {

using namespace cataloguewindow;

// What one dialog showed.
struct Seen {
  std::string Caption, Title;
  int Page = -1;
  std::vector<int> Fields;  // mask indexes whose controls were enabled
  std::string Catalogue;  // Day, Month, comment, picture, link, lyrics title: 1 enabled
};

Seen Look(TFormTagFull_Editor& E) {
  Seen s;
  s.Caption = E.Caption();
  s.Title = E.LBNAME->Caption();
  s.Page = E.GetActivePage();
  const std::vector<std::pair<int, TControl*>> fields = {{tfAlbum, E.edAlbum},
                                                         {tfArtist, E.edArtist},
                                                         {tfBand, E.edBand},
                                                         {tfBPM, E.edBPM},
                                                         {tfComment, E.mComment},
                                                         {tfComposer, E.edComposer},
                                                         {tfConductor, E.edConductor},
                                                         {tfCopyright, E.edCopyright},
                                                         {tfGenre, E.edGenre},
                                                         {tfImage, E.btLoad},
                                                         {tfLink, E.edLink},
                                                         {tfLyricist, E.edLyricist},
                                                         {tfLyrics, E.mLyrics},
                                                         {tfMood, E.edMood},
                                                         {tfOrAlbum, E.edOrAlbum},
                                                         {tfOrArtist, E.edOrArtist},
                                                         {tfOrLyricist, E.edOrLyricist},
                                                         {tfRecDate, E.edRecDate},
                                                         {tfRemixed, E.edRemixed},
                                                         {tfSubtitle, E.edSubtitle},
                                                         {tfTitle, E.edTitle},
                                                         {tfTrack, E.edTrack},
                                                         {tfYear, E.edYear}};
  for (const auto& [index, control] : fields)
    if (control->Enabled()) s.Fields.push_back(index);
  for (TControl* c : std::initializer_list<TControl*>{E.edDay, E.edmonth, E.edTitleComment, E.edArtTitle, E.edLinkTitle,
                                                      E.edTitleLyrics})
    s.Catalogue += c->Enabled() ? '1' : '0';
  return s;
}

class CatalogueEditors : public CatalogueWindowTest {
protected:
  void SetUp() override {
    CatalogueWindowTest::SetUp();
    Open();
    window->TreeArtist->FullExpand(nullptr);
    windriver::Pump();
  }
  void Focus(TGroveStringTree* Tree, const std::u16string& Text) {
    window->TreeArtist->FullExpand(nullptr);
    windriver::Pump();
    PGroveNode n = NodeNamed(*window, Tree, Text);
    ASSERT_TRUE(n) << WideToUTF8(Text);
    ClickNode(Tree, n);
    ASSERT_EQ(Tree->FocusedNode(), n);
  }
  // Runs Action; the dialog is looked at, then Act sets it and gives the result.
  void Edit(TAction* Action, std::function<int(TFormTagFull_Editor&)> Act) {
    SetDialogAnswerer([&](TCustomForm& F) -> int {
      auto& e = dynamic_cast<TFormTagFull_Editor&>(F);
      windriver::Pump();
      seen.push_back(Look(e));
      return Act(e);
    });
    Action->Execute();
    SetDialogAnswerer({});
    windriver::Pump();
  }
  // sqlrun's reading of the file, with the catalogue closed meanwhile (its writes are
  // cached until then).
  std::string Read(const std::string& Sql) {
    window->Store.CloseDatabase();
    const std::string out = Query(catalogue.Path, Sql);
    EXPECT_TRUE(window->Store.OpenDatabase(catalogue.Path));
    return out;
  }
  // Every table of the catalogue as sqlrun reads it.
  std::string Dump() {
    std::string all;
    for (const char* t : {"ARTISTS", "ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
      all += Read(std::string("SELECT * FROM ") + t + " ORDER BY ID");
    return all;
  }
  // The single value a query gives, unquoted by Python's csv reader.
  std::string Value(const std::string& Sql) {
    testsupport::TempDir d;
    testsupport::WriteAll(d.path() / "out.csv", Read(Sql));
    std::string v;
    testsupport::Run(
        "/usr/bin/python3 -c \"import csv,sys; print(list(csv.reader(open(sys.argv[1], newline='')))[1][0], "
        "end='')\" '" +
            (d.path() / "out.csv").string() + "'",
        &v);
    return v;
  }
  std::vector<Seen> seen;
};

int Cancel(TFormTagFull_Editor&) { return mrCancel; }

TEST_F(CatalogueEditors, MasksBoxesCaptionsAndPages) {
  TFormDB_Editor& f = *window;
  struct Case {
    const char* Name;
    std::function<void()> Focus;
    TAction* Action;
    std::string Caption;
    std::vector<int> Fields;
    std::string Catalogue;
    int Page;
  };
  const std::vector<int> artist = {tfArtist, tfComment, tfImage, tfLink};
  const std::vector<int> album = {tfAlbum, tfComment, tfImage, tfLink, tfYear};
  const std::vector<int> track = {tfArtist,    tfBand,     tfBPM,   tfComment,  tfComposer, tfConductor,
                                  tfCopyright, tfGenre,    tfLink,  tfLyricist, tfLyrics,   tfMood,
                                  tfOrArtist,  tfSubtitle, tfTitle, tfTrack};
  auto on = [&](TGroveStringTree* Tree, std::u16string Text) { return [=, this] { Focus(Tree, Text); }; };
  auto onTrack = [&](std::u16string Artist, std::u16string Row) {
    return [=, this] {
      Focus(window->TreeArtist, Artist);
      Focus(window->TrackList, Row);
    };
  };
  auto onItem = [&](std::u16string Item) {
    return [=, this] {
      Focus(window->TreeArtist, u"Beatles");
      Focus(window->TreeAdvanced, Item);
    };
  };
  const std::vector<Case> cases = {
      {"artist edit", on(f.TreeArtist, u"Beatles"), f.actArtistEditor, "Edit: Artist", artist, "001110", 0},
      {"artist add", on(f.TreeArtist, u"Beatles"), f.actAddArtist, "Add new: Artist", artist, "001110", 0},
      {"album edit", on(f.TreeArtist, u"Abbey Road (1969)"), f.actAlbumEditor, "Edit: Album", album, "111110", 0},
      {"album add", on(f.TreeArtist, u"Beatles"), f.actAlbumAdd, "Add new: Album", album, "111110", 0},
      {"track edit", onTrack(u"Beatles", u"Something"), f.actTrackEditor, "Edit: Track", track, "001011", 0},
      {"track add", on(f.TreeArtist, u"Help"), f.actTrackAdd, "Add new: Track", track, "001011", 0},
      {"lyrics item", onItem(u"A lyric"), f.actEditItem, "Edit: Lyrics", {tfLyrics}, "000001", 3},
      {"comment item", onItem(u"Bio"), f.actEditItem, "Edit: Comment", {tfComment}, "001000", 2},
      {"picture item", onItem(u"Cover"), f.actEditItem, "Edit: Image", {tfImage}, "000100", 4},
      {"link item", onItem(u"Home"), f.actEditItem, "Edit: Link", {tfLink}, "000010", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Focus();
    seen.clear();
    Edit(c.Action, Cancel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Caption, c.Caption);
    EXPECT_EQ(seen[0].Title, c.Caption);
    EXPECT_EQ(seen[0].Fields, c.Fields);
    EXPECT_EQ(seen[0].Catalogue, c.Catalogue);
    EXPECT_EQ(seen[0].Page, c.Page);
  }

  // Each of the three editors reopens its own last page, after Cancel as after OK.
  auto pageRound = [&](TAction* Action, int Set, int Result) {
    seen.clear();
    Edit(Action, [&](TFormTagFull_Editor& E) {
      E.SetActivePage(Set);
      return Result;
    });
    return seen.at(0).Page;
  };
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  EXPECT_EQ(pageRound(f.actArtistEditor, 3, mrCancel), 0);
  EXPECT_EQ(pageRound(f.actAlbumEditor, 1, mrCancel), 0);
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  EXPECT_EQ(pageRound(f.actArtistEditor, 2, mrCancel), 3);
  EXPECT_EQ(pageRound(f.actAlbumEditor, 5, mrOk), 1);
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  EXPECT_EQ(pageRound(f.actAlbumEditor, 0, mrCancel), 5);
  EXPECT_EQ(pageRound(f.actTrackAdd, 4, mrCancel), 0);
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  EXPECT_EQ(pageRound(f.actTrackAdd, 4, mrCancel), 4);
  EXPECT_EQ(f.ArtistPage(), 2);
  EXPECT_EQ(f.AlbumPage(), 0);
  EXPECT_EQ(f.TrackPage(), 4);
  // The item editors keep their fixed pages.
  onItem(u"Home")();
  EXPECT_EQ(pageRound(f.actEditItem, 1, mrCancel), 5);
}

TEST_F(CatalogueEditors, FieldsShownAndStored) {
  TFormDB_Editor& f = *window;
  // The album editor shows the row and its items.
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  const std::string before = Dump();
  Focus(f.TreeArtist, u"Abbey Road (1969)");
  Edit(f.actAlbumEditor, [&](TFormTagFull_Editor& E) {
    EXPECT_EQ(WideToUTF8(E.edAlbum->Text()), "Abbey Road");
    EXPECT_EQ(WideToUTF8(E.edYear->Text()), "1969");
    EXPECT_EQ(E.edmonth->ItemIndex(), 9);
    EXPECT_EQ(WideToUTF8(E.edDay->Text()), "26");
    EXPECT_EQ(WideToUTF8(E.edTitleComment->Text()), "Notes");
    EXPECT_EQ(WideToUTF8(E.edArtTitle->Text()), "Cover");
    EXPECT_TRUE(E.HasPicture());
    std::u16string lines;
    E.GetCommentText(lines);
    EXPECT_EQ(Stripped(WideToUTF8(lines)), "Recorded at EMI studios");
    // Rule of storing: comment text and title cleared, the comment goes.
    E.mComment->Clear();
    E.edTitleComment->SetText(u"");
    return mrOk;
  });
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM COMMENTS WHERE ID = 1"), "N\r\n0\r\n");
  // The picture went out and came back byte for byte; the album row is as it was.
  EXPECT_EQ(Read("SELECT ALB_NAME, ALB_YEAR, ALB_MONTH, ALB_DAY FROM ALBUMS WHERE ID = 2"),
            "ALB_NAME,ALB_YEAR,ALB_MONTH,ALB_DAY\r\nAbbey Road,1969,9,26\r\n");
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM IMAGES"), "N\r\n1\r\n");
  EXPECT_NE(before, Dump());

  // A new album with a year that is no number and month "<no>".
  Focus(f.TreeArtist, u"Cream");
  Edit(f.actAlbumAdd, [&](TFormTagFull_Editor& E) {
    EXPECT_EQ(WideToUTF8(E.edAlbum->Text()), "new album");
    E.edAlbum->SetText(u"Disraeli Gears");
    E.edYear->SetText(u"x");
    E.edmonth->SetItemIndex(0);
    return mrOk;
  });
  EXPECT_EQ(Read("SELECT ID_ARTIST, ALB_NAME, ALB_YEAR, ALB_MONTH FROM ALBUMS WHERE ID = 4"),
            "ID_ARTIST,ALB_NAME,ALB_YEAR,ALB_MONTH\r\n3,Disraeli Gears,0,0\r\n");
  // Nothing but the album: no empty comment, link or picture rows.
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM COMMENTS WHERE ID_ALBUM = 4"), "N\r\n0\r\n");
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM LINKS WHERE ID_ALBUM = 4"), "N\r\n0\r\n");
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM IMAGES WHERE ID_ALBUM = 4"), "N\r\n0\r\n");

  // A picture without a title is stored; removing file and title removes it.
  Focus(f.TreeArtist, u"Cream");
  Edit(f.actArtistEditor, [&](TFormTagFull_Editor& E) {
    EXPECT_EQ(WideToUTF8(E.edArtist->Text()), "Cream");
    E.SetPicture(catalogue.PictureFile, u"");
    E.edArtTitle->SetText(u"");
    return mrOk;
  });
  EXPECT_EQ(Read("SELECT ID, ID_ARTIST, ID_ALBUM, IMG_INFO FROM IMAGES WHERE ID = 2"),
            "ID,ID_ARTIST,ID_ALBUM,IMG_INFO\r\n2,3,0,\r\n");
  {
    const TTextFull stored = f.ReadImage(2, clItem);
    EXPECT_EQ(testsupport::ReadAll(stored.FileName), testsupport::ReadAll(catalogue.PictureFile));
  }
  Focus(f.TreeArtist, u"Cream");
  Edit(f.actArtistEditor, [&](TFormTagFull_Editor& E) {
    EXPECT_TRUE(E.HasPicture());
    E.SetActivePage(4);
    windriver::Pump();
    windriver::Click(E.btClear->Handle(), POINT{5, 5});
    windriver::Pump();
    E.edArtTitle->SetText(u"");
    return mrOk;
  });
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM IMAGES WHERE ID_ARTIST = 3"), "N\r\n0\r\n");

  // Adding a track needs an album: an artist with a track row focused is not enough.
  Focus(f.TreeArtist, u"Beatles");
  Focus(f.TrackList, u"Yesterday");
  boxes.Texts.clear();
  seen.clear();
  Edit(f.actTrackAdd, Cancel);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Please select Album."});

  // The track editor: the row's fields in, a new track with its lyrics out.
  Focus(f.TreeArtist, u"Beatles");
  Focus(f.TrackList, u"Something");
  Edit(f.actTrackEditor, [&](TFormTagFull_Editor& E) {
    EXPECT_EQ(WideToUTF8(E.edTitle->Text()), "Something");
    EXPECT_EQ(WideToUTF8(E.edTrack->Text()), "2");
    EXPECT_EQ(WideToUTF8(E.edBPM->Text()), "66");
    EXPECT_EQ(WideToUTF8(E.edComposer->Text()), "Harrison");
    EXPECT_EQ(WideToUTF8(E.edTitleLyrics->Text()), "Something");
    E.edBPM->SetText(u"67");
    E.edTitleLyrics->SetText(u"");
    E.mLyrics->SetText(u"");
    return mrOk;
  });
  EXPECT_EQ(Read("SELECT TR_TITLE, TR_NUMBER, TR_BPM FROM TRACKS WHERE ID = 1"),
            "TR_TITLE,TR_NUMBER,TR_BPM\r\nSomething,2,67\r\n");
  EXPECT_EQ(Read("SELECT COUNT(*) AS N FROM LYRICS WHERE ID_TRACK = 1"), "N\r\n0\r\n");
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Please select Album."});
}

// A text longer than its column keeps (255 characters of any script) is cut when stored,
// and the user is told which; the lyrics, a long text of their own, are kept whole and
// need no word.
TEST_F(CatalogueEditors, TextsCutByTheCatalogueAreReported) {
  TFormDB_Editor& f = *window;
  const std::u16string lyrics(2000, u'y');
  struct Case {
    std::u16string Title;
    bool Cut;
  };
  const Case cases[] = {{u"Something", false},
                        {std::u16string(300, u'x'), true},
                        {std::u16string(200, u'\u97F3'), false},  // 600 bytes of UTF-8, 200 characters
                        {std::u16string(300, u'\u97F3'), true}};
  std::string track = "Something";
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Title));
    boxes.Texts.clear();
    Focus(f.TreeArtist, u"Abbey Road (1969)");
    Focus(f.TrackList, UTF8ToWide(track));
    Edit(f.actTrackEditor, [&](TFormTagFull_Editor& E) {
      E.edTitle->SetText(c.Title);
      E.mLyrics->SetText(lyrics);
      return mrOk;
    });
    EXPECT_EQ(boxes.Texts,
              c.Cut ? std::vector<std::string>{"The catalogue keeps only the start of these texts; "
                                               "they were cut: Title."}
                    : std::vector<std::string>{});
    const std::u16string kept = c.Title.substr(0, 255);
    EXPECT_EQ(Read("SELECT TR_TITLE FROM TRACKS WHERE ID = 1"), "TR_TITLE\r\n" + WideToUTF8(kept) + "\r\n");
    track = WideToUTF8(kept);
  }
  EXPECT_EQ(Read("SELECT LYR_TEXT FROM LYRICS WHERE ID_TRACK = 1"), "LYR_TEXT\r\n" + std::string(2000, 'y') + "\r\n");
}

TEST_F(CatalogueEditors, BoldCommentSurvivesAnEditRound) {
  const std::string rich = Value("SELECT COM_TEXT FROM COMMENTS WHERE ID = 2");
  Focus(window->TreeArtist, u"Beatles");
  Focus(window->TreeAdvanced, u"Bio");
  Edit(window->actEditItem, [&](TFormTagFull_Editor& E) {
    std::u16string lines;
    E.GetCommentText(lines);
    EXPECT_EQ(Stripped(WideToUTF8(lines)), "The Fab Four");
    return mrOk;
  });
  const std::string stored = Value("SELECT COM_TEXT FROM COMMENTS WHERE ID = 2");
  EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;
  EXPECT_EQ(Stripped(Unrtf(stored)), Stripped(Unrtf(rich)));
  EXPECT_EQ(Stripped(Unrtf(stored)), "The Fab Four");
  EXPECT_NE(Unrtf(stored, "--html").find("<b>Fab</b>"), std::string::npos) << Unrtf(stored, "--html");
  EXPECT_FALSE(fs::exists(TFormDB_Editor::ExchangeFileName()));
}

// The exchange file cannot be written (its name taken by a folder, which holds even for a
// user the file permissions do not stop): the file error, no dialog, nothing changed. Read
// back after OK fails: the error, nothing stored from that round.
TEST_F(CatalogueEditors, FailedExchangeFileChangesNothing) {
  const std::string before = Dump();
  const std::string exchange = TFormDB_Editor::ExchangeFileName();
  // A folder with something in it: removing the old file before the round cannot clear it.
  auto block = [&] {
    fs::remove_all(exchange);
    fs::create_directories(exchange);
    testsupport::WriteAll(fs::path(exchange) / "keep", "x");
  };
  block();
  struct Case {
    const char* Name;
    std::function<void()> Focus;
    TAction* Action;
  };
  const std::vector<Case> cases = {
      {"artist", [&] { Focus(window->TreeArtist, u"Beatles"); }, window->actArtistEditor},
      {"album", [&] { Focus(window->TreeArtist, u"Abbey Road (1969)"); }, window->actAlbumEditor},
      {"comment item",
       [&] {
         Focus(window->TreeArtist, u"Beatles");
         Focus(window->TreeAdvanced, u"Bio");
       },
       window->actEditItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Focus();
    seen.clear();
    boxes.Texts.clear();
    Edit(c.Action, [](TFormTagFull_Editor&) { return mrOk; });
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find(exchange), std::string::npos) << boxes.Texts[0];
  }
  EXPECT_EQ(Dump(), before);
  fs::remove_all(exchange);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", read back");
    c.Focus();
    seen.clear();
    boxes.Texts.clear();
    Edit(c.Action, [&](TFormTagFull_Editor& E) {
      E.mComment->SetText("Replaced");
      E.edTitleComment->SetText(u"");
      E.edArtist->SetText(u"Renamed");
      block();
      return mrOk;
    });
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find(exchange), std::string::npos) << boxes.Texts[0];
    fs::remove_all(exchange);
  }
  EXPECT_EQ(Dump(), before);
}

}  // namespace
