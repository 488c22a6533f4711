// The catalogue store: every operation on a fresh catalogue compared with SQLite (Python's
// sqlite3 running the statements each operation amounts to, our file read through
// tools/sqlrun); the item readers; pictures made and checked by PIL; opening and creating
// with their messages; QuoteSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "album/form_database_qor_Store.h"
#include "db/engine/QorTable_Database.h"
#include "db/sql/QorTable_Query.h"
#include "db/storage/ESFSEngine.h"
#include "tests/album/CatalogueTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using cataloguetest::MessageLog;
using cataloguetest::SqlRun;

using cataloguetest::Cols;
using cataloguetest::Insert;
using cataloguetest::Lit;
using cataloguetest::Update;

// The literals are UTF-8 and are widened here, since the tag's text fields hold wide strings. The
// number goes in twice, as TrackNum and as the raw text of the tag, because the store chooses
// between them: with 0 and "7/12" it stores 7, with 3 and "9" it stores 3.
TTagFull Track(const char* Title, int TrackNum, const char* TrackText) {
  TTagFull t;
  t.Title = UTF8ToWide(Title);
  t.TrackNum = TrackNum;
  t.Track = TrackText;
  return t;
}

// Year, month and day are text, as an import supplies them, so the tests can pass values that do
// not convert. "1999/2000" is stored as 1999, while "x" and an empty string become 0.
TAlbumFull Album(const char* Artist, const char* Name, const char* Year, const char* Month = "0",
                 const char* Day = "0") {
  TAlbumFull a;
  a.Artist = UTF8ToWide(Artist);
  a.Album = UTF8ToWide(Name);
  a.Year = Year;
  a.Month = Month;
  a.Day = Day;
  return a;
}

// An ID of 0 asks a writer for a new row; another value names the row to edit. The zeros among the
// owner numbers give the level: 1,0,0 is an item of artist 1, 1,1,0 one of album 1, and 1,1,1 one
// of track 1.
TTextFull Item(int ID, int Artist, int AlbumID, int TrackID, const char* Title, const char* Text) {
  TTextFull i;
  i.ID = ID;
  i.ArtistID = Artist;
  i.AlbumID = AlbumID;
  i.TrackID = TrackID;
  i.Title = Title;
  i.Text = Text;
  return i;
}

// Gives a test an open, empty catalogue in a folder of its own. The order of the members matters:
// the later ones are destroyed first, so the store is gone before the message log and before the
// folder that holds its file.
class CatalogueStore : public ::testing::Test {
protected:
  void SetUp() override {
    store.CreateCatalog(file);
    // The message log is tested for being empty before back() is called, which has no defined
    // result on an empty vector. A fatal failure here keeps the test body from running, so the
    // tests can take an open store for granted.
    ASSERT_TRUE(store.Connected()) << (messages.Texts.empty() ? "" : messages.Texts.back());
    ASSERT_TRUE(messages.Texts.empty());
  }
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  TCatalogStore store;
  std::string file = dir.file("cat.mbd");
};

// One operation on the store and the SQLite statements it amounts to.
struct Scenario {
  // Shown by SCOPED_TRACE when a step fails, and handed to the oracle with the step's statements.
  std::string Name;
  // Must return with the catalogue open, since the loop that calls it then closes, copies and
  // reopens the file itself.
  std::function<void(TCatalogStore&)> Act;
  // Holds just what this step adds. The statements build on those of earlier steps, so they may
  // name rows inserted there; an empty string means the catalogue must not have changed.
  std::string Lite;
};

// The steps share one catalogue and run in order, and the IDs they expect follow from the rows
// made before them. Artist 3, for example, is the nameless one because two named artists came
// first. A step put in the middle that inserts a row shifts the expected IDs of the steps after
// it.
TEST_F(CatalogueStore, OperationsMatchSQLite) {
  REQUIRE_TOOL("python3");
  // TrackNum 3 and the text "9" disagree on purpose, so the stored number shows which one wins.
  // The values also carry quotes, letters outside ASCII and a line break, which must come through
  // unchanged.
  TTagFull full = Track("Three", 3, "9");
  full.Artist = u"Rock 'n' Roll";
  full.Subtitle = u"Sub";
  full.Genre = "Rock";
  full.BPM = 120;
  full.OrArtist = u"Or";
  full.Composer = u"Comp";
  full.Lyricist = u"Lyr";
  full.Conductor = u"Cond";
  full.Band = u"Band";
  full.Mood = u"Calm";
  full.Copyright = u"(c) Üñï";
  full.ExistsLyrics = true;
  full.Lyrics = u"la la\r\nla";
  // The columns expected for the track above, with its number as 3 and not 9. The owner columns
  // are left out because the same set serves an insert under artist 1, album 1 and an update under
  // artist 4, album 6. Lyrics are missing because they go to a table of their own.
  const Cols fullCols = {{"TR_TITLE", "Three"},      {"TR_ARTIST", "Rock 'n' Roll"},
                         {"TR_SUBTITLE", "Sub"},     {"TR_NUMBER", 3},
                         {"TR_GENRE", "Rock"},       {"TR_BPM", 120},
                         {"TR_ORARTIST", "Or"},      {"TR_COMPOSER", "Comp"},
                         {"TR_LYRICIST", "Lyr"},     {"TR_CONDUCTOR", "Cond"},
                         {"TR_BAND", "Band"},        {"TR_MOOD", "Calm"},
                         {"TR_COPYRIGHT", "(c) Üñï"}};
  // Takes the columns by value, so the shared set stays as it was for the next use.
  auto withOwners = [](int Artist, int AlbumID, Cols C) {
    C.insert(C.begin(), {{"ID_ARTIST", Artist}, {"ID_ALBUM", AlbumID}});
    return C;
  };
  // The rows that writing one item through writeItems must leave in three tables. The language
  // "eng" and the code 1 are not part of the item: the comment writer supplies them itself.
  auto items = [](int A, int B, int T, const char* Title, const char* Text) {
    return Insert("COMMENTS",
                  {{"ID_ARTIST", A},
                   {"ID_ALBUM", B},
                   {"ID_TRACK", T},
                   {"COM_LNG", "eng"},
                   {"COM_CODE", 1},
                   {"COM_TEXT", Text},
                   {"COM_DESCR", Title}}) +
        Insert("LYRICS",
               {{"ID_ARTIST", A}, {"ID_ALBUM", B}, {"ID_TRACK", T}, {"LYR_TEXT", Text}, {"LYR_DESCR", Title}}) +
        Insert("LINKS", {{"ID_ARTIST", A}, {"ID_ALBUM", B}, {"ID_TRACK", T}, {"URL_LINK", Text}, {"URL_INFO", Title}});
  };
  // Writes one item as three kinds, so a single list of owners and texts covers the three writers.
  // Pictures are left to a step of their own, as their row takes a file and no text.
  auto writeItems = [](TCatalogStore& S, const TTextFull& I) {
    S.WriteComment(I);
    S.WriteLyrics(I);
    S.WriteLink(I);
  };
  std::vector<Scenario> scenarios = {
      {"created", [](TCatalogStore&) {}, "INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');"},
      {"import: a quoted artist, year 1999/2000, empty month and day",
       [](TCatalogStore& S) {
         // AddAlbum leaves the IDs of its artist and album in the store, and the AddTrack calls of
         // the next steps take their owners from there. The quotes in the artist's name must
         // survive both the lookup and the insert.
         S.AddAlbum(Album("Rock 'n' Roll", "First", "1999/2000", "", ""));
         EXPECT_EQ(S.ImportArtistID, 1);
         EXPECT_EQ(S.ImportAlbumID, 1);
       },
       Insert("ARTISTS", {{"ART_NAME", "Rock 'n' Roll"}}) +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 1}, {"ALB_YEAR", 1999}, {"ALB_MONTH", 0}, {"ALB_DAY", 0}, {"ALB_NAME", "First"}})},
      {"track number from the text 7/12; lyrics with only a title",
       [](TCatalogStore& S) {
         // With TrackNum 0 the text decides, and the digits before the slash count: 7 of "7/12".
         // The lyrics have no text, yet a row is made because they take the track's title as their
         // own; its text column stays unset.
         TTagFull t = Track("One", 0, "7/12");
         t.ExistsLyrics = true;
         S.AddTrack(t);
       },
       Insert("TRACKS", {{"ID_ARTIST", 1}, {"ID_ALBUM", 1}, {"TR_TITLE", "One"}, {"TR_NUMBER", 7}, {"TR_BPM", 0}}) +
           Insert("LYRICS", {{"ID_ARTIST", 1}, {"ID_ALBUM", 1}, {"ID_TRACK", 1}, {"LYR_DESCR", "One"}})},
      {"track A1 is number 0; blank lyrics title and text store no lyrics",
       [](TCatalogStore& S) {
         // "A1" does not start with a digit, so the number is 0. The empty title is expected as an
         // unset column, not as an empty string. ExistsLyrics alone does not make a row: the title
         // is empty and the text is two spaces, so the next lyrics stored get ID 2.
         TTagFull t = Track("", 0, "A1");
         t.ExistsLyrics = true;
         t.Lyrics = u"  ";
         S.AddTrack(t);
       },
       Insert("TRACKS", {{"ID_ARTIST", 1}, {"ID_ALBUM", 1}, {"TR_NUMBER", 0}, {"TR_BPM", 0}})},
      {"every track column; TrackNum before the text", [&](TCatalogStore& S) { S.AddTrack(full); },
       Insert("TRACKS", withOwners(1, 1, fullCols)) +
           Insert("LYRICS",
                  {{"ID_ARTIST", 1},
                   {"ID_ALBUM", 1},
                   {"ID_TRACK", 3},
                   {"LYR_TEXT", "la la\r\nla"},
                   {"LYR_DESCR", "Three"}})},
      {"the artist is reused; the same album name makes a second album; year x",
       [](TCatalogStore& S) {
         // Artists are looked up by name and reused, but albums are not: importing "First" again
         // gives album 2 beside album 1.
         S.AddAlbum(Album("Rock 'n' Roll", "First", "x", "5", ""));
         EXPECT_EQ(S.ImportArtistID, 1);
         EXPECT_EQ(S.ImportAlbumID, 2);
       },
       Insert("ALBUMS", {{"ID_ARTIST", 1}, {"ALB_YEAR", 0}, {"ALB_MONTH", 5}, {"ALB_DAY", 0}, {"ALB_NAME", "First"}})},
      {"another artist", [](TCatalogStore& S) { S.AddAlbum(Album("ABBA", "Arrival", "1976", "10", "11")); },
       Insert("ARTISTS", {{"ART_NAME", "ABBA"}}) +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 2}, {"ALB_YEAR", 1976}, {"ALB_MONTH", 10}, {"ALB_DAY", 11}, {"ALB_NAME", "Arrival"}})},
      {"two nameless imports give one artist",
       [](TCatalogStore& S) {
         // The missing name is stored as NULL. In SQL an equality test against NULL is never true,
         // so a plain lookup by name would miss artist 3 at the second import and insert another.
         // The album ID still moves on, from 4 to 5.
         S.AddAlbum(Album("", "Nameless 1", ""));
         EXPECT_EQ(S.ImportArtistID, 3);
         S.AddAlbum(Album("", "Nameless 2", ""));
         EXPECT_EQ(S.ImportArtistID, 3);
         EXPECT_EQ(S.ImportAlbumID, 5);
       },
       "INSERT INTO ARTISTS (ART_NAME) VALUES (NULL);" +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 3}, {"ALB_YEAR", 0}, {"ALB_MONTH", 0}, {"ALB_DAY", 0}, {"ALB_NAME", "Nameless 1"}}) +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 3}, {"ALB_YEAR", 0}, {"ALB_MONTH", 0}, {"ALB_DAY", 0}, {"ALB_NAME", "Nameless 2"}})},
      {"artist writer: new, edited, stale ID",
       [](TCatalogStore& S) {
         // ID 0 inserts and an existing ID edits in place. ID 99 has no row, so the name is
         // inserted as a new artist, and the result is the ID it really got, 5, not the one asked
         // for.
         EXPECT_EQ(S.WriteArtist(0, "Zed"), 4);
         EXPECT_EQ(S.WriteArtist(4, "Zed Two"), 4);
         EXPECT_EQ(S.WriteArtist(99, "Stale"), 5);
       },
       Insert("ARTISTS", {{"ART_NAME", "Zed"}}) + Update("ARTISTS", 4, {{"ART_NAME", "Zed Two"}}) +
           Insert("ARTISTS", {{"ART_NAME", "Stale"}})},
      {"album writer: new, edited, stale ID",
       [](TCatalogStore& S) {
         // The expected update sets no ID_ARTIST: an edit changes the name and the date, while a
         // change of owner goes through MoveAlbum. As with artists, the stale ID 98 turns into an
         // insert and returns the new ID 7.
         EXPECT_EQ(S.WriteAlbum(0, TFullDBAlbum{false, 4, "Z1", 2001, 2, 3}), 6);
         EXPECT_EQ(S.WriteAlbum(6, TFullDBAlbum{false, 4, "Z1b", 2002, 0, 0}), 6);
         EXPECT_EQ(S.WriteAlbum(98, TFullDBAlbum{false, 5, "Stale", 0, 0, 0}), 7);
       },
       Insert("ALBUMS", {{"ALB_NAME", "Z1"}, {"ALB_YEAR", 2001}, {"ALB_MONTH", 2}, {"ALB_DAY", 3}, {"ID_ARTIST", 4}}) +
           Update("ALBUMS", 6, {{"ALB_NAME", "Z1b"}, {"ALB_YEAR", 2002}, {"ALB_MONTH", 0}, {"ALB_DAY", 0}}) +
           Insert("ALBUMS",
                  {{"ALB_NAME", "Stale"}, {"ALB_YEAR", 0}, {"ALB_MONTH", 0}, {"ALB_DAY", 0}, {"ID_ARTIST", 5}})},
      {"track writer: new, edited, stale ID writes nothing",
       [&](TCatalogStore& S) {
         // The blank text " " gives track number 0. Unlike the artist and album writers, this one
         // does not insert for a stale ID: 97 returns 0 and leaves the table alone. The edit
         // passes a track with lyrics, yet no lyrics row is expected from it.
         EXPECT_EQ(S.WriteTrack(0, 4, 6, Track("Zt", 0, " ")), 4);
         EXPECT_EQ(S.WriteTrack(4, 4, 6, full), 4);
         EXPECT_EQ(S.WriteTrack(97, 4, 6, full), 0);
       },
       Insert("TRACKS", {{"ID_ARTIST", 4}, {"ID_ALBUM", 6}, {"TR_TITLE", "Zt"}, {"TR_NUMBER", 0}, {"TR_BPM", 0}}) +
           Update("TRACKS", 4, withOwners(4, 6, fullCols))},
      {"items at artist, album and track level",
       [&](TCatalogStore& S) {
         // These six calls fix the IDs used further down. COMMENTS and LINKS are empty before them
         // and number the items 1 to 6. LYRICS already has two rows from the imported tracks, so
         // there the same items are 3 to 8. An item with just a title or just a text is still
         // stored.
         writeItems(S, Item(0, 1, 0, 0, "b artist", "text b"));
         writeItems(S, Item(0, 1, 1, 0, "b album", "http://x/b"));
         writeItems(S, Item(0, 1, 1, 0, "a album", "text a"));
         writeItems(S, Item(0, 1, 1, 1, "track one", ""));
         writeItems(S, Item(0, 1, 2, 0, "", "untitled"));
         writeItems(S, Item(0, 2, 3, 0, "abba", "t"));
       },
       items(1, 0, 0, "b artist", "text b") + items(1, 1, 0, "b album", "http://x/b") +
           items(1, 1, 0, "a album", "text a") + items(1, 1, 1, "track one", "") + items(1, 2, 0, "", "untitled") +
           items(2, 3, 0, "abba", "t")},
      {"items with nothing to store are not stored",
       [&](TCatalogStore& S) {
         // Spaces and tabs count as nothing, both in the title and in the text. The writers answer
         // 0, and the empty statement list makes the oracle expect the same catalogue as after the
         // step before.
         EXPECT_EQ(S.WriteComment(Item(0, 1, 0, 0, "  ", "")), 0);
         EXPECT_EQ(S.WriteLyrics(Item(0, 1, 0, 0, "", " \t")), 0);
         EXPECT_EQ(S.WriteLink(Item(0, 1, 0, 0, "", "")), 0);
         EXPECT_EQ(S.WriteImage(Item(0, 1, 0, 0, " ", "")), 0);
       },
       ""},
      {"item writers: edits; stale lyrics and links insert, stale comments and pictures write nothing",
       [&](TCatalogStore& S) {
         // The same item has different IDs by table: "b artist" is row 3 of LYRICS, but row 3 of
         // LINKS is "a album". The comment's text must be stored with its markup, not as plain
         // text.
         EXPECT_EQ(S.WriteComment(Item(2, 1, 1, 0, "b album", "{\\rtf1 edited}")), 2);
         EXPECT_EQ(S.WriteLyrics(Item(3, 1, 0, 0, "b artist", "edited")), 3);
         EXPECT_EQ(S.WriteLink(Item(3, 1, 1, 0, "a album", "http://y/")), 3);
         // A stale ID inserts here, at the next free numbers: 9 in LYRICS after rows 3 to 8, and 7
         // in LINKS after rows 1 to 6.
         EXPECT_EQ(S.WriteLyrics(Item(96, 2, 0, 0, "stale", "x")), 9);
         EXPECT_EQ(S.WriteLink(Item(95, 2, 0, 0, "stale", "http://s/")), 7);
         EXPECT_EQ(S.WriteComment(Item(94, 2, 0, 0, "stale", "x")), 0);
         // The title is not blank, so it is the missing row 93 that makes the writer answer 0, not
         // the rule for items with nothing to store.
         TTextFull picture = Item(93, 2, 0, 0, "stale", "");
         EXPECT_EQ(S.WriteImage(picture), 0);
       },
       Update("COMMENTS", 2,
              {{"ID_ARTIST", 1},
               {"ID_ALBUM", 1},
               {"ID_TRACK", 0},
               {"COM_LNG", "eng"},
               {"COM_CODE", 1},
               {"COM_TEXT", "{\\rtf1 edited}"},
               {"COM_DESCR", "b album"}}) +
           Update("LYRICS", 3,
                  {{"ID_ARTIST", 1},
                   {"ID_ALBUM", 0},
                   {"ID_TRACK", 0},
                   {"LYR_TEXT", "edited"},
                   {"LYR_DESCR", "b artist"}}) +
           Update("LINKS", 3,
                  {{"ID_ARTIST", 1},
                   {"ID_ALBUM", 1},
                   {"ID_TRACK", 0},
                   {"URL_LINK", "http://y/"},
                   {"URL_INFO", "a album"}}) +
           Insert("LYRICS",
                  {{"ID_ARTIST", 2}, {"ID_ALBUM", 0}, {"ID_TRACK", 0}, {"LYR_TEXT", "x"}, {"LYR_DESCR", "stale"}}) +
           Insert(
               "LINKS",
               {{"ID_ARTIST", 2}, {"ID_ALBUM", 0}, {"ID_TRACK", 0}, {"URL_LINK", "http://s/"}, {"URL_INFO", "stale"}})},
      {"pictures at album and track level",
       [&](TCatalogStore& S) {
         // The first picture gets ID 1, which also shows that the refused writes of the steps
         // before used up no ID. No file is named, so the rows have a title and no picture data;
         // the edit of row 1 changes its title alone.
         EXPECT_EQ(S.WriteImage(Item(0, 1, 1, 0, "cover", "")), 1);
         EXPECT_EQ(S.WriteImage(Item(0, 1, 1, 1, "track", "")), 2);
         EXPECT_EQ(S.WriteImage(Item(1, 1, 1, 0, "front", "")), 1);
       },
       Insert("IMAGES", {{"ID_ARTIST", 1}, {"ID_ALBUM", 1}, {"ID_TRACK", 0}, {"IMG_INFO", "cover"}}) +
           Insert("IMAGES", {{"ID_ARTIST", 1}, {"ID_ALBUM", 1}, {"ID_TRACK", 1}, {"IMG_INFO", "track"}}) +
           Update("IMAGES", 1, {{"IMG_INFO", "front"}})},
      {"move album 1 from artist 1 to 2: artist-level items stay", [](TCatalogStore& S) { S.MoveAlbum(1, 1, 2); },
       "UPDATE ALBUMS SET ID_ARTIST = 2 WHERE ID = 1;"
       "UPDATE TRACKS SET ID_ARTIST = 2 WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 1));"
       "UPDATE COMMENTS SET ID_ARTIST = 2 WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 1));"
       "UPDATE LYRICS SET ID_ARTIST = 2 WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 1));"
       "UPDATE IMAGES SET ID_ARTIST = 2 WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 1));"
       "UPDATE LINKS SET ID_ARTIST = 2 WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 1));"},
      {"delete one item of each kind",
       [](TCatalogStore& S) {
         // The number 6 means different items: in LYRICS it is "track one", in COMMENTS and LINKS
         // it is "abba". Deleting by the wrong table would therefore show up in the comparison.
         // Picture 2 is the one at track level.
         S.DeleteItem(ckLyrics, 6);
         S.DeleteItem(ckComment, 6);
         S.DeleteItem(ckLink, 6);
         S.DeleteItem(ckPicture, 2);
       },
       "DELETE FROM LYRICS WHERE ID = 6; DELETE FROM COMMENTS WHERE ID = 6; DELETE FROM LINKS WHERE ID = 6;"
       "DELETE FROM IMAGES WHERE ID = 2;"},
      {"delete a track with its items", [](TCatalogStore& S) { S.DeleteTrackRows(1); },
       "DELETE FROM TRACKS WHERE ID = 1; DELETE FROM LYRICS WHERE ID_TRACK = 1;"
       "DELETE FROM COMMENTS WHERE ID_TRACK = 1; DELETE FROM IMAGES WHERE ID_TRACK = 1;"
       "DELETE FROM LINKS WHERE ID_TRACK = 1;"},
      {"delete an album with its album- and track-level items", [](TCatalogStore& S) { S.DeleteAlbumRows(1); },
       "DELETE FROM ALBUMS WHERE ID = 1; DELETE FROM TRACKS WHERE ID_ALBUM = 1; DELETE FROM LYRICS WHERE ID_ALBUM = 1;"
       "DELETE FROM COMMENTS WHERE ID_ALBUM = 1; DELETE FROM IMAGES WHERE ID_ALBUM = 1;"
       "DELETE FROM LINKS WHERE ID_ALBUM = 1;"},
      {"delete an artist with everything of its ID", [](TCatalogStore& S) { S.DeleteArtistRows(2); },
       "DELETE FROM ARTISTS WHERE ID = 2; DELETE FROM ALBUMS WHERE ID_ARTIST = 2; DELETE FROM TRACKS WHERE ID_ARTIST = "
       "2;"
       "DELETE FROM LYRICS WHERE ID_ARTIST = 2; DELETE FROM COMMENTS WHERE ID_ARTIST = 2;"
       "DELETE FROM IMAGES WHERE ID_ARTIST = 2; DELETE FROM LINKS WHERE ID_ARTIST = 2;"},
      {"after deletes the import's IDs are the rows it inserted",
       [](TCatalogStore& S) {
         // Artist 5 and its album 7 are the newest rows of their tables, and both go. The next
         // import must still get 6 and 8: the IDs of deleted rows are not given out again, so an
         // ID guessed from the highest one left would be wrong.
         S.DeleteArtistRows(5);
         S.AddAlbum(Album("New", "After deletes", "2020"));
         EXPECT_EQ(S.ImportArtistID, 6);
         EXPECT_EQ(S.ImportAlbumID, 8);
       },
       "DELETE FROM ARTISTS WHERE ID = 5; DELETE FROM ALBUMS WHERE ID_ARTIST = 5; DELETE FROM TRACKS WHERE ID_ARTIST = "
       "5;"
       "DELETE FROM LYRICS WHERE ID_ARTIST = 5; DELETE FROM COMMENTS WHERE ID_ARTIST = 5;"
       "DELETE FROM IMAGES WHERE ID_ARTIST = 5; DELETE FROM LINKS WHERE ID_ARTIST = 5;" +
           Insert("ARTISTS", {{"ART_NAME", "New"}}) +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 6},
                   {"ALB_YEAR", 2020},
                   {"ALB_MONTH", 0},
                   {"ALB_DAY", 0},
                   {"ALB_NAME", "After deletes"}})},
      {"after a compaction too",
       [](TCatalogStore& S) {
         // Again the newest artist and album go, 6 and 8, this time with the file rebuilt before
         // the next import. The numbering must survive the rebuild and go on with 7 and 9.
         S.DeleteArtistRows(6);
         S.CloseDatabase();
         std::string log;
         // A failed ASSERT inside a lambda leaves the lambda alone, not the test. The loop then
         // goes on with its own close, copy and reopen.
         ASSERT_TRUE(S.DBMain->CompactDatabase(log)) << log;
         ASSERT_TRUE(S.OpenDatabase(S.DBMain->GetDatabaseFileName()));
         S.AddAlbum(Album("Newer", "After compaction", "2021"));
         EXPECT_EQ(S.ImportArtistID, 7);
         EXPECT_EQ(S.ImportAlbumID, 9);
       },
       "DELETE FROM ARTISTS WHERE ID = 6; DELETE FROM ALBUMS WHERE ID_ARTIST = 6; DELETE FROM TRACKS WHERE ID_ARTIST = "
       "6;"
       "DELETE FROM LYRICS WHERE ID_ARTIST = 6; DELETE FROM COMMENTS WHERE ID_ARTIST = 6;"
       "DELETE FROM IMAGES WHERE ID_ARTIST = 6; DELETE FROM LINKS WHERE ID_ARTIST = 6;" +
           Insert("ARTISTS", {{"ART_NAME", "Newer"}}) +
           Insert("ALBUMS",
                  {{"ID_ARTIST", 7},
                   {"ALB_YEAR", 2021},
                   {"ALB_MONTH", 0},
                   {"ALB_DAY", 0},
                   {"ALB_NAME", "After compaction"}})},
  };
  // Each step's file is copied while the catalogue is closed, and read by sqlrun later.
  std::string json = "[";
  // The index gives each step a snapshot file of its own, so the oracle can compare the steps one
  // by one after the last has run, and a difference is tied to the step that caused it.
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(scenarios[i].Name);
    scenarios[i].Act(store);
    const std::string snapshot = dir.file("step" + std::to_string(i) + ".mbd");
    store.CloseDatabase();
    fs::copy_file(file, snapshot);
    // Fatal on failure, because the next step needs an open store and the rows already made.
    ASSERT_TRUE(store.OpenDatabase(file));
    json += std::string(i ? "," : "") + cataloguetest::OracleStep(scenarios[i].Name, scenarios[i].Lite, snapshot);
  }
  json += "]";
  // Covers the whole run: the stale and empty writes above are answered by their return value,
  // without a message.
  EXPECT_TRUE(messages.Texts.empty()) << messages.Texts.front();
  std::string out;
  // A result of 0 means that the steps matched; otherwise the oracle's output is printed as the
  // explanation.
  EXPECT_EQ(cataloguetest::RunOracle(json, out), 0) << out;
}

// The readers' first row by title, the owner fields, and the plain-text hook.
TEST_F(CatalogueStore, ReadersTakeTheFirstRowByTitle) {
  store.AddAlbum(Album("A", "Al", "2000"));
  const int track = store.WriteTrack(0, 1, 1, Track("T", 1, ""));
  // The insertion order m, c, x gives IDs 1, 2, 3 in each of the three tables. The first by title
  // is "c" with ID 2, which is neither the first nor the last row, so a reader that went by ID
  // would be caught.
  for (const char* title : {"m", "c", "x"}) {
    TTextFull i = Item(0, 1, 1, 0, title, (std::string("text ") + title).c_str());
    store.WriteComment(i);
    store.WriteLyrics(i);
    store.WriteLink(i);
  }
  // The next lyrics IDs are 4 for the artist's item and 5 and 6 for the track's two. "b track"
  // sorts before "c" and belongs to the same album, so the album reader must leave out rows with a
  // track number, or it would return row 6 in place of row 2.
  store.WriteLyrics(Item(0, 1, 0, 0, "artist", "artist text"));
  store.WriteLyrics(Item(0, 1, 1, track, "z track", "tz"));
  store.WriteLyrics(Item(0, 1, 1, track, "b track", "tb"));
  // Lyrics and link texts go through the rich-to-plain hook; comments keep their text.
  store.Events.RichToPlain = [](const std::string& S) { return "<" + S + ">"; };
  // One call of a reader with the fields it must return. The number passed to the reader is taken
  // by level: 1 with clAlbum means album 1, while 3 with clItem means the row with ID 3.
  struct Case {
    const char* Name;
    std::function<TTextFull()> Read;
    // When this is false the ID is expected as 0 and the texts as empty, but owner fields may
    // still be set.
    bool Found;
    int ID, Artist, AlbumID, TrackID;
    const char* Title;
    const char* Text;
  };
  const Case cases[] = {
      {"album comments", [&] { return store.ReadComment(1, clAlbum); }, true, 2, 1, 1, 0, "c", "text c"},
      {"album links", [&] { return store.ReadLink(1, clAlbum); }, true, 2, 1, 1, 0, "c", "<text c>"},
      {"album lyrics", [&] { return store.ReadLyrics(1, clAlbum); }, true, 2, 1, 1, 0, "c", "<text c>"},
      {"artist lyrics", [&] { return store.ReadLyrics(1, clArtist); }, true, 4, 1, 0, 0, "artist", "<artist text>"},
      {"track lyrics", [&] { return store.ReadLyrics(track, clTrack); }, true, 6, 1, 1, track, "b track", "<tb>"},
      {"one link", [&] { return store.ReadLink(3, clItem); }, true, 3, 1, 1, 0, "x", "<text x>"},
      // Not found: the comment reader still names the owner it was asked for.
      {"no artist comment", [&] { return store.ReadComment(7, clArtist); }, false, 0, 7, 0, 0, "", ""},
      {"no track comment", [&] { return store.ReadComment(8, clTrack); }, false, 0, 0, 0, 8, "", ""},
      {"no link", [&] { return store.ReadLink(9, clItem); }, false, 0, 0, 0, 0, "", ""},
      {"no picture", [&] { return store.ReadImage(1, clAlbum); }, false, 0, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reader runs here and not when the table is built, so the hook has to stay set until the
    // loop is done.
    const TTextFull r = c.Read();
    EXPECT_EQ(r.Found, c.Found);
    EXPECT_EQ(r.ID, c.ID);
    EXPECT_EQ(r.ArtistID, c.Artist);
    EXPECT_EQ(r.AlbumID, c.AlbumID);
    EXPECT_EQ(r.TrackID, c.TrackID);
    EXPECT_EQ(r.Title, c.Title);
    EXPECT_EQ(r.Text, c.Text);
  }
  // The shortcut for a track must agree with the clTrack case above: the first row by title,
  // passed through the hook. A track without lyrics is simply not found.
  TTextFull lyrics = store.ReadTrackLyrics(track);
  EXPECT_TRUE(lyrics.Found);
  EXPECT_EQ(lyrics.Title, "b track");
  EXPECT_EQ(lyrics.Text, "<tb>");
  EXPECT_FALSE(store.ReadTrackLyrics(track + 1).Found);
  // Without a hook, text passes unchanged.
  store.Events.RichToPlain = nullptr;
  EXPECT_EQ(store.ReadLink(1, clItem).Text, "text m");
  // The album row.
  const TFullDBAlbum a = store.ReadAlbumRow(1);
  EXPECT_TRUE(a.Found);
  EXPECT_EQ(a.Name, "Al");
  EXPECT_EQ(a.Year, 2000);
  EXPECT_EQ(a.ArtistID, 1);
  EXPECT_FALSE(store.ReadAlbumRow(2).Found);
  EXPECT_TRUE(messages.Texts.empty());
}

// Pictures made by PIL are stored and exported byte for byte, under the name of their kind.
TEST_F(CatalogueStore, PicturesRoundTrip) {
  // No artist or album is made in this test: the picture writer takes the owner numbers as given.
  REQUIRE_TOOL("python3");
  // Format serves as PIL's format name, as the ending of the source file and as the picture's
  // title. Ending is what the exported file must be called, so "pic.JPEG" has to come back as a
  // name ending in "tmp_db.jpg".
  struct Kind {
    const char* Format;
    const char* Ending;
  };
  const std::string temp = ProgramDataFolder() + "Temp/";
  // Lives outside the loop because the row of the last picture, the PNG, is edited further down.
  int id = 0;
  for (const Kind& k : {Kind{"JPEG", "tmp_db.jpg"}, Kind{"BMP", "tmp_db.bmp"}, Kind{"PNG", "tmp_db.png"}}) {
    SCOPED_TRACE(k.Format);
    const std::string source = dir.file(std::string("pic.") + k.Format);
    ASSERT_TRUE(cataloguetest::MakePicture(source, k.Format));
    TTextFull p = Item(0, 1, 1, 0, k.Format, "");
    p.FileName = source;
    id = store.WriteImage(p);
    ASSERT_GT(id, 0);
    const TTextFull r = store.ReadImage(id, clItem);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.Title, k.Format);
    // rfind with position 0 looks at the start of the string alone, so this tests for a prefix.
    EXPECT_EQ(r.FileName.rfind(temp, 0), 0u) << r.FileName;
    // Has to be fatal: with a shorter name the subtraction in the next check would wrap round and
    // substr would throw.
    ASSERT_GE(r.FileName.size(), std::string(k.Ending).size());
    EXPECT_EQ(r.FileName.substr(r.FileName.size() - std::string(k.Ending).size()), k.Ending);
    // The 10 is the length of "tmp_db.jpg", and the other two endings are as long. What stays
    // between the folder and the ending is the number: "417tmp_db.png" gives 417.
    const std::string number = r.FileName.substr(temp.size(), r.FileName.size() - temp.size() - 10);
    EXPECT_LE(std::stoi(number), 998);
    EXPECT_EQ(testsupport::ReadAll(r.FileName), testsupport::ReadAll(source));
    EXPECT_TRUE(cataloguetest::PilOpens(r.FileName));
  }
  EXPECT_TRUE(messages.Texts.empty());
  // An empty BLOB: found, no file.
  const int empty = store.WriteImage(Item(0, 1, 1, 0, "no data", ""));
  TTextFull r = store.ReadImage(empty, clItem);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.FileName, "");
  // Bytes no decoder takes: the message, not found.
  testsupport::WriteAll(dir.path() / "garbage.jpg", std::string("\xFF\xD8garbage that is no picture", 28));
  // Plain text lacks even the two bytes a JPEG starts with, which the other file has. Both must
  // end in the same message, whatever the name's ending.
  testsupport::WriteAll(dir.path() / "other.bin", "just text");
  for (const char* name : {"garbage.jpg", "other.bin"}) {
    SCOPED_TRACE(name);
    messages.Texts.clear();
    TTextFull g = Item(0, 1, 1, 0, name, "");
    g.FileName = dir.file(name);
    // The inner call runs first and stores the bytes without looking at them; it is the reader
    // that tries to decode them. Found is false although the row exists.
    r = store.ReadImage(store.WriteImage(g), clItem);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Invalid BLOB field value. This is not an jpeg file!"});
  }
  // A picture file that cannot be read: the message, and the row written all the same.
  messages.Texts.clear();
  // The folder "nowhere" does not exist, so the file cannot be opened. The artist number 2 sets
  // this row apart from the others in the test, which belong to artist 1.
  TTextFull missing = Item(0, 2, 0, 0, "missing", "");
  missing.FileName = dir.file("nowhere/none.jpg");
  const int written = store.WriteImage(missing);
  EXPECT_GT(written, 0);
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"Cannot open image file: '" + missing.FileName + "'"});
  // Over a stored picture, an unreadable file keeps the picture.
  messages.Texts.clear();
  // Turns the same item into an edit of the PNG's row. The title must change to "missing" while
  // the stored picture stays, so a failed read must not empty the column.
  missing.ID = id;
  EXPECT_EQ(store.WriteImage(missing), id);
  r = store.ReadImage(id, clItem);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.Title, "missing");
  // Compared with the PNG because it was the last picture of the loop, and its ID is the one kept.
  EXPECT_EQ(testsupport::ReadAll(r.FileName), testsupport::ReadAll(dir.file("pic.PNG")));
  store.CloseDatabase();
  std::string out;
  // Reads the row written without its picture by its own ID, to show that it really is in the file
  // and kept its owner and title.
  ASSERT_EQ(SqlRun(file, "SELECT ID, ID_ARTIST, IMG_INFO FROM IMAGES WHERE ID = " + std::to_string(written), out), 0)
      << out;
  EXPECT_EQ(out, "ID,ID_ARTIST,IMG_INFO\r\n" + std::to_string(written) + ",2,missing\r\n");
}

// Names with the characters a statement could trip on are found and stored as typed.
TEST_F(CatalogueStore, QuotedNamesAreStoredAsTyped) {
  // Doubles the single quotes inside the text and adds none around it, so two quotes become four
  // and an empty string stays empty.
  EXPECT_EQ(QuoteSQL(u"Rock 'n' Roll"), u"Rock ''n'' Roll");
  EXPECT_EQ(QuoteSQL(u"''"), u"''''");
  EXPECT_EQ(QuoteSQL(u""), u"");
  EXPECT_EQ(QuoteSQL(u"plain"), u"plain");
  // Besides quotes, a colon could be read as the start of a parameter, a percent sign or an
  // underscore as a wildcard, and a backslash as an escape. The trailing space must not be
  // trimmed, and the last name would change the condition of a lookup if its quotes were not
  // doubled.
  const char* names[] = {"Rock 'n' Roll", "a:b",       ":x", "100%",       "under_score",
                         "back\\slash",   "trailing ", "'",  "Grüße 音楽", "a' OR '1'='1"};
  int artists = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    store.AddAlbum(Album(name, name, "1"));
    ++artists;
    // A new name must get the next ID, so the count of names so far is the expected ID. A lookup
    // that matched an earlier name by mistake would return a smaller one.
    EXPECT_EQ(store.ImportArtistID, artists);
    // Found again, not made twice.
    store.AddAlbum(Album(name, name, "2"));
    EXPECT_EQ(store.ImportArtistID, artists);
    // The album's name takes the same route as the artist's and is read back through the store, so
    // both directions are covered.
    EXPECT_EQ(store.ReadAlbumRow(store.ImportAlbumID).Name, name);
  }
  // The column holds 255 characters of any script: 200 two-byte ones whole, and of 300
  // three-byte ones the first 255.
  std::string twoByte, threeByte;
  // 200 of these letters are 400 bytes in UTF-8. They must all be kept, which shows that the limit
  // of 255 counts characters and not bytes.
  for (int i = 0; i < 200; ++i) twoByte += "é";
  for (int i = 0; i < 300; ++i) threeByte += "音";
  store.AddAlbum(Album("Long", twoByte.c_str(), "1"));
  EXPECT_EQ(store.ReadAlbumRow(store.ImportAlbumID).Name, twoByte);
  store.AddAlbum(Album("Long", threeByte.c_str(), "2"));
  // 300 characters of three bytes are 900 bytes; the first 255 of them are 765. The cut has to
  // fall between two characters.
  EXPECT_EQ(store.ReadAlbumRow(store.ImportAlbumID).Name, threeByte.substr(0, 255 * 3));
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "é";
  // An artist named as long is found again by the next import, not made twice.
  store.AddAlbum(Album(longName.c_str(), "First", "1"));
  // Kept in a variable because the next import overwrites ImportArtistID. The stored name is
  // shorter than the one imported, 255 characters against 300, so the lookup has to allow for the
  // cut to find it.
  const std::int32_t longArtist = store.ImportArtistID;
  store.AddAlbum(Album(longName.c_str(), "Second", "2"));
  EXPECT_EQ(store.ImportArtistID, longArtist);
  store.CloseDatabase();
  std::string out;
  // The ten names have the IDs 1 to 10. The artist "Long" and the one with the long name come
  // after them and are left out by the condition.
  ASSERT_EQ(SqlRun(file, "SELECT ART_NAME FROM ARTISTS WHERE ID <= " + std::to_string(artists), out), 0) << out;
  std::string expected = "ART_NAME\r\n";
  for (const char* name : names) {
    std::string n = name;
    if (n.find_first_of(",\"") != std::string::npos) n = "\"" + n + "\"";
    expected += n + "\r\n";
  }
  EXPECT_EQ(out, expected);
  // The long artist keeps its first 255 characters.
  ASSERT_EQ(SqlRun(file, "SELECT ART_NAME FROM ARTISTS WHERE ID = " + std::to_string(longArtist), out), 0) << out;
  // 255 letters of two bytes each are the first 510 bytes of the name.
  EXPECT_EQ(out, "ART_NAME\r\n" + longName.substr(0, 255 * 2) + "\r\n");
}

// Opening: a missing file, a foreign database, an empty identity table, a password; the
// message says what is wrong in its second line.
TEST(CatalogueOpen, ReportsWhatItFinds) {
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  TCatalogStore store;
  // The three hooks record what an open reports to its window: the captions in order, how often
  // the trees are loaded and how often the commands are refreshed. The counts are not reset
  // between the cases, so they add up over the test.
  std::vector<std::string> captions;
  int trees = 0, refreshes = 0;
  store.Events.SetCaption = [&](const std::string& C) { captions.push_back(C); };
  store.Events.LoadTrees = [&] { ++trees; };
  store.Events.RefreshCommands = [&] { ++refreshes; };

  const std::string missing = dir.file("none.mbd");
  EXPECT_FALSE(store.OpenDatabase(missing));
  // The caption falls back to the program's title and never reaches the path, as the file is
  // looked for first. The commands are refreshed even though nothing was opened, and the failed
  // open must not create the file.
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"Database file not found!\r" + missing});
  EXPECT_EQ(captions, std::vector<std::string>{"Tagvane DB Editor"});
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(refreshes, 1);

  // The track list's database has no ADMIN table: reported and left closed, unchanged.
  const std::string tracks = dir.file("tracks.lst");
  std::string out;
  // The script makes a proper database that merely is not a catalogue, so the open gets as far as
  // looking for the ADMIN table.
  ASSERT_EQ(SqlRun(tracks,
                   testsupport::ReadAll(testsupport::DataDir() / ".." / ".." / "app" / "data" / "track_cfg.sql"), out),
            0)
      << out;
  // Taken after the database is made and before the store touches it, so the comparison below
  // covers the whole failed open.
  const std::string before = testsupport::ReadAll(tracks);
  messages.Texts.clear();
  captions.clear();
  EXPECT_FALSE(store.OpenDatabase(tracks));
  EXPECT_FALSE(store.Connected());
  EXPECT_EQ(messages.Texts,
            std::vector<std::string>{"Can not open Databse: " + tracks +
                                     "\rTQorDataset.OpenTable - table \"ADMIN\" does not exist."});
  // This time the file exists, so the caption changes to the path before the open fails on its
  // content. The trees must stay unloaded.
  EXPECT_EQ(captions, (std::vector<std::string>{"Tagvane DB Editor", tracks}));
  EXPECT_EQ(trees, 0);
  EXPECT_EQ(testsupport::ReadAll(tracks), before);

  // Bytes that are no database at all: reported, closed, untouched.
  const std::string junk = dir.file("junk.mbd");
  testsupport::WriteAll(junk, std::string(5000, 'j'));
  messages.Texts.clear();
  EXPECT_FALSE(store.OpenDatabase(junk));
  EXPECT_FALSE(store.Connected());
  EXPECT_EQ(messages.Texts,
            std::vector<std::string>{"Can not open Databse: " + junk + "\rThe container \"" + junk +
                                     "\" is damaged: it does not start with a container's signature."});
  EXPECT_EQ(testsupport::ReadAll(junk), std::string(5000, 'j'));

  // A catalogue without its identity row stays open, without its trees.
  const std::string bare = dir.file("bare.mbd");
  // The script makes the tables but no row in ADMIN. That is not a failed open: the result is true
  // and the store stays connected, and just the message and the missing trees tell the difference.
  ASSERT_EQ(SqlRun(bare, cataloguetest::CatalogueScript(), out), 0) << out;
  messages.Texts.clear();
  EXPECT_TRUE(store.OpenDatabase(bare));
  EXPECT_EQ(messages.Texts,
            std::vector<std::string>{"Invalid Database format! You may use only Norlith Tagvane Database!"});
  EXPECT_EQ(trees, 0);
  // A later format does nothing more.
  store.CloseDatabase();
  // Now the identity row exists, so the message about the format is gone, but its first value is 2
  // and not 1. The catalogue opens without a word and still without its trees.
  ASSERT_EQ(SqlRun(bare, "INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (2,1,'later')", out), 0) << out;
  messages.Texts.clear();
  EXPECT_TRUE(store.OpenDatabase(bare));
  EXPECT_TRUE(messages.Texts.empty());
  EXPECT_EQ(trees, 0);
  store.CloseDatabase();

  // A catalogue with a password fails to open.
  const std::string locked = dir.file("locked.mbd");
  {
    // Made with the engine directly, because the store's own creation sets no password. The file
    // gets the same tables and identity row as a good catalogue, so the password is all that can
    // stop the open.
    TQorDatabase db(nullptr);
    db.SetDatabaseName("LOCKED");
    db.SetDatabaseFileName(locked);
    // Set before Open, which creates the file, so that it is encrypted from the start; the check
    // at the end of the block confirms it.
    db.Password = "pw";
    db.Open();
    TQorQuery q(nullptr);
    // The query finds its database by this name, which has to match the one given to the database
    // above.
    q.DatabaseName = "LOCKED";
    q.SetSQLText(cataloguetest::CatalogueScript());
    q.ExecSQL();
    q.SetSQLText("INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database')");
    q.ExecSQL();
    q.Close();
    db.Close();
    ASSERT_TRUE(db.GetEncrypted());
  }
  messages.Texts.clear();
  EXPECT_FALSE(store.OpenDatabase(locked));
  EXPECT_FALSE(store.Connected());
  EXPECT_EQ(messages.Texts,
            std::vector<std::string>{"Can not open Databse: " + locked +
                                     "\rTQorDatabase.Open - Invalid password or corrupted database file."});

  // A created catalogue opens with its trees and its path as the caption.
  const std::string made = dir.file("made.mbd");
  messages.Texts.clear();
  captions.clear();
  // Creating also opens. The tree count is still 0 from the cases before, so 1 means exactly one
  // load, made by this call.
  store.CreateCatalog(made);
  EXPECT_TRUE(store.Connected());
  EXPECT_TRUE(messages.Texts.empty());
  EXPECT_EQ(trees, 1);
  // Just the last caption is compared, since an open may set the program's title before the path.
  EXPECT_EQ(captions.back(), made);
  EXPECT_FALSE(store.DBMain->GetEncrypted());
  store.CloseDatabase();
  ASSERT_EQ(SqlRun(made, "SELECT * FROM ADMIN", out), 0) << out;
  EXPECT_EQ(out, "vkDB,vkTB,vkDS\r\n1,1,Norlith Tagvane Database\r\n");
}

// A catalogue the program made, damaged as a failing disk or a copy cut short leaves it: the
// open is refused, not made silently on what is left, with one message naming the file and
// the damage, and the file stays as it was.
TEST(CatalogueOpen, ADamagedCatalogueIsRefusedNamingItAndTheDamage) {
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  TCatalogStore store;
  const std::string path = dir.file("Default.mbd");
  store.CreateCatalog(path);
  ASSERT_TRUE(store.Connected());
  // The imports put real content into the file, so the damaged copies come from a catalogue in use
  // and not from an empty one.
  for (int i = 0; i < 30; ++i) store.AddAlbum(Album(("Artist " + std::to_string(i)).c_str(), "Album", "2001"));
  store.CloseDatabase();
  ASSERT_TRUE(messages.Texts.empty());
  // Read after the close, and used both as the source of the damaged copies and to restore the
  // file at the end.
  const std::string good = testsupport::ReadAll(path);
  std::string beyond = good;
  TESFSHeader header;
  // The header does not start at byte 0 but after a part header. It is copied out and back with
  // memcpy because the bytes of a string cannot be relied on to be aligned for the structure.
  std::memcpy(&header, beyond.data() + ESFSPartHeaderSize, sizeof header);
  // Claims two pages more than the file has.
  header.TotalPageCount += 2;
  // The checksum is made again over the changed header, so that the page count is the one thing
  // wrong with it.
  header.HeaderChecksum = TPageFileManager::HeaderChecksumOf(header);
  std::memcpy(beyond.data() + ESFSPartHeaderSize, &header, sizeof header);
  // The damage is described by the start of its text: the page numbers that follow "(its header
  // counts " are not compared. The zeroed header and the wrong magic replace bytes in place, so in
  // those two cases the file keeps its length.
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"cut to half", good.substr(0, good.size() / 2), "it is cut short (its header counts "},
      {"zeroed header", std::string(600, '\0') + good.substr(600), "its header is zeroed"},
      {"wrong magic", "AAMVHFSX" + good.substr(8), "it does not start with a container's signature"},
      {"page count beyond the file", beyond, "it is cut short (its header counts "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteAll(path, c.bytes);
    messages.Texts.clear();
    EXPECT_FALSE(store.OpenDatabase(path));
    EXPECT_FALSE(store.Connected());
    // Fatal, since the next check reads the first message. It also holds the store to one message
    // per refusal.
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0].rfind(
                  "Can not open Databse: " + path + "\rThe container \"" + path + "\" is damaged: " + c.says, 0),
              0u)
        << messages.Texts[0];
    EXPECT_EQ(testsupport::ReadAll(path), c.bytes);
  }
  // The file whole again opens as before.
  testsupport::WriteAll(path, good);
  messages.Texts.clear();
  // Uses the same store as the four refusals, so this also shows that a failed open leaves nothing
  // behind in it that blocks the next.
  EXPECT_TRUE(store.OpenDatabase(path));
  EXPECT_TRUE(messages.Texts.empty());
  store.CloseDatabase();
}

// A creation that fails leaves no file behind.
TEST(CatalogueCreate, FailureLeavesNoFile) {
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  TCatalogStore store;
  struct Case {
    const char* Name;
    const char* Script;  // nullptr: no script in the folder
  };
  // The second script breaks off in the middle of a statement, so the failure comes at a point
  // where a file may already have been started. Both cases must end in the same message.
  for (const Case& c : {Case{"script missing", nullptr}, Case{"script fails", "CREATE TABLE ADMIN (vkDB INTEGR"}}) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, so that the first really has no script in it.
    testsupport::TempDir scripts;
    if (c.Script) testsupport::WriteAll(scripts.path() / "qor_database.sql", c.Script);
    store.ScriptFolder = scripts.path().string() + "/";
    const std::string path = dir.file("new.mbd");
    messages.Texts.clear();
    store.CreateCatalog(path);
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Create database Error!"});
    EXPECT_FALSE(store.Connected());
    // Both cases use the same path, so a file left by the first would also be in the way of the
    // second.
    EXPECT_EQ(testsupport::FindListing(dir.path().string()).count("new.mbd"), 0u);
  }
  // A folder where the catalogue would go is refused and left, empty as it was.
  store.ScriptFolder.clear();
  const std::filesystem::path folder = dir.path() / "Default.mbd";
  std::filesystem::create_directory(folder);
  messages.Texts.clear();
  // The cleanup after a failed creation must not take away what was there before: the path is a
  // directory here, and it has to survive.
  store.CreateCatalog(folder.string());
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"Create database Error!"});
  EXPECT_FALSE(store.Connected());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace

// An edit confirmed through the store is in the file before the next edit: another program
// reading the file while the catalogue stays open (as after OK, before the window closes)
// sees it, so a crash then loses nothing.
TEST_F(CatalogueStore, ConfirmedEditsReachTheFileAtOnce) {
  store.AddAlbum(Album("Artist", "Album", "2001"));
  store.AddTrack(Track("Dawn Song", 1, "1"));
  // ID 1 is the track just added, so this is an edit and not an insert. The result is checked
  // before the file is read.
  const std::int32_t id = store.WriteTrack(1, store.ImportArtistID, store.ImportAlbumID, Track("Three by A", 1, "1"));
  ASSERT_EQ(id, 1);
  std::string out;
  // The store is not closed before this, which is the point of the test: another process reads the
  // file as it is on disk at this moment.
  ASSERT_EQ(SqlRun(file, "SELECT TR_TITLE FROM TRACKS WHERE ID = 1", out), 0) << out;
  EXPECT_NE(out.find("Three by A"), std::string::npos) << out;
  // The old title must be gone, so that a reader does not get the row as it was before the edit.
  EXPECT_EQ(out.find("Dawn Song"), std::string::npos) << out;
}

// A catalogue another program holds is refused with a message and left untouched; once
// that program lets go it opens. The store's own hold is seen by other programs too.
TEST(CatalogueOpen, SecondProgramIsRefused) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  const std::string file = dir.file("cat.mbd");
  {
    // Lives in a block of its own so that its hold on the catalogue ends before the other program
    // asks for the lock.
    TCatalogStore maker;
    maker.CreateCatalog(file);
    ASSERT_TRUE(maker.Connected());
  }
  // Mode 'a' creates the lock file if needed without emptying it. The output is flushed because
  // Python buffers what it writes to a pipe, and the test would otherwise wait for the word until
  // the sleep ends.
  const std::string holder =
      "import fcntl,sys,time\n"
      "f=open(sys.argv[1],'a')\n"
      "fcntl.flock(f,fcntl.LOCK_EX)\n"
      "print('held',flush=True)\n"
      "time.sleep(120)\n";
  const std::string before = testsupport::ReadAll(file);
  {
    testsupport::SpawnedChild other;
    int out = -1;
    // The lock is taken on the name LockName gives for the catalogue, the same one the store has
    // to respect.
    ASSERT_TRUE(other.Start({"python3", "-c", holder, TCatalogStore::LockName(file)}, &out));
    char buf[5] = {};
    // Blocks until the child has written its word, which it does after taking the lock. Without
    // this wait the open below could come first and succeed.
    ASSERT_EQ(::read(out, buf, 4), 4);
    ::close(out);
    ASSERT_EQ(std::string(buf), "held");
    // Declared after the child, so it is destroyed first. The end of the block must also end the
    // child, as the open after it needs the lock free again.
    TCatalogStore store;
    EXPECT_FALSE(store.OpenDatabase(file));
    EXPECT_FALSE(store.Connected());
    EXPECT_EQ(messages.Texts,
              std::vector<std::string>{"The catalogue is open in another window of Norlith Tagvane:\r" + file +
                                       "\rClose it there to use it here."});
    EXPECT_EQ(testsupport::ReadAll(file), before);
  }
  messages.Texts.clear();
  TCatalogStore store;
  ASSERT_TRUE(store.OpenDatabase(file));
  EXPECT_TRUE(messages.Texts.empty());
  // Whether a third program could take the lock now.
  testsupport::WriteAll(dir.path() / "probe.py",
                        "import fcntl,sys\n"
                        "f=open(sys.argv[1],'a')\n"
                        "try:\n"
                        "  fcntl.flock(f,fcntl.LOCK_EX|fcntl.LOCK_NB); print('free')\n"
                        "except OSError: print('busy')\n");
  // Runs the probe as a separate process, so it sees the lock as another program would. LOCK_NB
  // makes it fail at once instead of waiting, and a lock it does get is released when it exits, so
  // asking does not change the answer.
  auto lockState = [&] {
    std::string answer;
    testsupport::Run("python3 '" + (dir.path() / "probe.py").string() + "' '" + TCatalogStore::LockName(file) + "'",
                     &answer);
    return answer;
  };
  EXPECT_EQ(lockState(), "busy\n");
  store.CloseDatabase();
  // The store object still exists here, so it is the close that gives up the lock, not the
  // destructor.
  EXPECT_EQ(lockState(), "free\n");
}
