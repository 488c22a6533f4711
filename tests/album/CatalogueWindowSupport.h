// Shared by the catalogue window's tests: a small catalogue made through the store with
// the SQLite statements that hold the same rows, the window shown on it, message boxes
// answered and recorded, and points to click in its trees. The header sees no splitter
// and no common control, so a test unit may add either.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "album/form_database_qor.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/album/CatalogueTestSupport.h"

namespace cataloguewindow {

namespace fs = std::filesystem;
using cataloguetest::Cols;
using cataloguetest::Insert;
using cataloguetest::Lit;

// Answers every message box with Answer (Yes unless set) and records text and caption.
class Boxes {
public:
  Boxes() {
    Previous = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT) {
      Texts.push_back(WideToUTF8(Text));
      return Answer;
    });
  }
  ~Boxes() { SetMessageBoxAnswerer(Previous); }
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;
  std::vector<std::string> Texts;
  int Answer = IDYES;

private:
  MessageBoxAnswerer Previous;
};

// The rows of the small catalogue, written through the store and mirrored as SQLite
// statements (Lite) for catalogue_oracle.py.
struct SmallCatalogue {
  std::string Lite;
  std::string Path;
  std::string PictureFile;  // the album picture's source file (a JPEG made by PIL)

  int Artist(TCatalogStore& S, const char* Name) {
    Lite += Insert("ARTISTS", {{"ART_NAME", Name}});
    return S.WriteArtist(0, Name);
  }
  int Album(TCatalogStore& S, int ArtistID, const char* Name, int Year, int Month = 0, int Day = 0) {
    TFullDBAlbum a;
    a.ArtistID = ArtistID;
    a.Name = Name;
    a.Year = Year;
    a.Month = Month;
    a.Day = Day;
    Lite += Insert(
        "ALBUMS",
        {{"ID_ARTIST", ArtistID}, {"ALB_NAME", Name}, {"ALB_YEAR", Year}, {"ALB_MONTH", Month}, {"ALB_DAY", Day}});
    return S.WriteAlbum(0, a);
  }
  int Track(TCatalogStore& S, int ArtistID, int AlbumID, const char* Title, int Number, int BPM, const char* Genre,
            const char* Composer, const char* TrackArtist = "") {
    TTagFull t;
    t.Title = UTF8ToWide(Title);
    t.TrackNum = Number;
    t.BPM = BPM;
    t.Genre = Genre;
    t.Composer = UTF8ToWide(Composer);
    t.Artist = UTF8ToWide(TrackArtist);
    Lite += Insert("TRACKS",
                   {{"ID_ARTIST", ArtistID},
                    {"ID_ALBUM", AlbumID},
                    {"TR_TITLE", Title},
                    {"TR_ARTIST", TrackArtist},
                    {"TR_SUBTITLE", ""},
                    {"TR_NUMBER", Number},
                    {"TR_GENRE", Genre},
                    {"TR_BPM", BPM},
                    {"TR_ORARTIST", ""},
                    {"TR_COMPOSER", Composer},
                    {"TR_LYRICIST", ""},
                    {"TR_CONDUCTOR", ""},
                    {"TR_BAND", ""},
                    {"TR_MOOD", ""},
                    {"TR_COPYRIGHT", ""}});
    return S.WriteTrack(0, ArtistID, AlbumID, t);
  }
  // Lyrics, comments and links.
  int Item(TCatalogStore& S, TCatalogItemKind Kind, int ArtistID, int AlbumID, int TrackID, const char* Title,
           const char* Text) {
    TTextFull i;
    i.ArtistID = ArtistID;
    i.AlbumID = AlbumID;
    i.TrackID = TrackID;
    i.Title = Title;
    i.Text = Text;
    Cols owners{{"ID_ARTIST", ArtistID}, {"ID_ALBUM", AlbumID}, {"ID_TRACK", TrackID}};
    switch (Kind) {
      case ckLyrics:
        owners.push_back({"LYR_TEXT", Text});
        owners.push_back({"LYR_DESCR", Title});
        Lite += Insert("LYRICS", owners);
        return S.WriteLyrics(i);
      case ckComment:
        owners.push_back({"COM_LNG", "eng"});
        owners.push_back({"COM_CODE", 1});
        owners.push_back({"COM_TEXT", Text});
        owners.push_back({"COM_DESCR", Title});
        Lite += Insert("COMMENTS", owners);
        return S.WriteComment(i);
      default:
        owners.push_back({"URL_LINK", Text});
        owners.push_back({"URL_INFO", Title});
        Lite += Insert("LINKS", owners);
        return S.WriteLink(i);
    }
  }
  int Picture(TCatalogStore& S, int ArtistID, int AlbumID, const char* Title, const std::string& File) {
    TTextFull i;
    i.ArtistID = ArtistID;
    i.AlbumID = AlbumID;
    i.Title = Title;
    i.FileName = File;
    std::string hex;
    for (unsigned char c : testsupport::ReadAll(File)) {
      static const char* digits = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    Lite += "INSERT INTO IMAGES (ID_ARTIST, ID_ALBUM, ID_TRACK, IMG_DATA, IMG_INFO) VALUES (" +
        std::to_string(ArtistID) + ", " + std::to_string(AlbumID) + ", 0, X'" + hex + "', " + Lit(Title).Sql() + ");";
    return S.WriteImage(i);
  }

  // The catalogue at the default path under the data folder:
  //   artists 1 Beatles, 2 Abba, 3 Cream (no albums);
  //   albums 1 Help (Beatles, year 0), 2 Abbey Road (Beatles, 1969), 3 Arrival (Abba, 1976);
  //   tracks 1 Something, 2 Come Together, 5 Because, 6 Another on Abbey Road; 3 Yesterday,
  //   4 Help! on Help; 7 Dancing Queen, 8 Money on Arrival;
  //   items: comments 1 "Notes" (Abbey Road, rich), 2 "Bio" (Beatles, rich), 3 "About"
  //   (Arrival, plain); links 1 "Home" (Beatles), 2 "Film" (Help!); lyrics 1 "Something"
  //   (track 1), 2 "A lyric" (track 2); picture 1 "Cover" (Abbey Road).
  void Make(const std::string& Folder) {
    Path = Folder + "Database/Default.mbd";
    fs::create_directories(Folder + "Database");
    PictureFile = Folder + "cover.jpg";
    ASSERT_TRUE(cataloguetest::MakePicture(PictureFile, "JPEG"));
    TCatalogStore s;
    s.CreateCatalog(Path);
    ASSERT_TRUE(s.Connected());
    Lite = "INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');";
    const int beatles = Artist(s, "Beatles"), abba = Artist(s, "Abba");
    Artist(s, "Cream");
    const int help = Album(s, beatles, "Help", 0), abbey = Album(s, beatles, "Abbey Road", 1969, 9, 26);
    const int arrival = Album(s, abba, "Arrival", 1976);
    const int something = Track(s, beatles, abbey, "Something", 2, 66, "Rock", "Harrison", "The Beatles");
    const int together = Track(s, beatles, abbey, "Come Together", 1, 85, "Rock", "lennon", "The Beatles");
    Track(s, beatles, help, "Yesterday", 13, 97, "Pop", "McCartney", "The Beatles");
    const int helpTrack = Track(s, beatles, help, "Help!", 1, 0, "Rock", "Lennon", "The Beatles");
    Track(s, beatles, abbey, "Because", 8, 0, "Rock", "lennon", "The Beatles");
    Track(s, beatles, abbey, "Another", 8, 120, "beat", "", "The Beatles");
    Track(s, abba, arrival, "Dancing Queen", 2, 101, "Pop", "Andersson", "ABBA");
    Track(s, abba, arrival, "Money, Money, Money", 1, 0, "Pop", "Andersson", "ABBA");
    Item(s, ckComment, beatles, abbey, 0, "Notes", "{\\rtf1\\ansi Recorded at {\\b EMI} studios\\par}");
    Item(s, ckComment, beatles, 0, 0, "Bio", "{\\rtf1\\ansi The {\\b Fab} Four\\par}");
    Item(s, ckComment, abba, arrival, 0, "About", "Plain arrival");
    Item(s, ckLink, beatles, 0, 0, "Home", "http://beatles.example/");
    Item(s, ckLink, beatles, help, helpTrack, "Film", "http://help.example/");
    Item(s, ckLyrics, beatles, abbey, something, "Something", "Something in the way she moves");
    Item(s, ckLyrics, beatles, abbey, together, "A lyric", "Here come old flat top");
    Picture(s, beatles, abbey, "Cover", PictureFile);
    s.CloseDatabase();
  }
};

// unrtf's reading of rich text: as plain text (header cut off) or as HTML.
inline std::string Unrtf(const std::string& Rich, const char* Mode = "--text") {
  testsupport::TempDir d;
  testsupport::WriteAll(d.path() / "c.rtf", Rich);
  std::string out;
  testsupport::Run(std::string("unrtf --nopict ") + Mode + " '" + (d.path() / "c.rtf").string() + "' 2>/dev/null",
                   &out);
  const std::size_t body = out.find("-----------------\n");
  if (body != std::string::npos) out = out.substr(body + 18);
  // unrtf's own remarks ("### font table ...") are no part of the text.
  std::string text, line;
  for (char c : out + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind("###", 0) != 0) text += line + "\n";
    line.clear();
  }
  return text;
}

// Text without the line breaks and blanks at its ends.
inline std::string Stripped(const std::string& S) {
  const std::size_t b = S.find_first_not_of(" \r\n");
  if (b == std::string::npos) return "";
  return S.substr(b, S.find_last_not_of(" \r\n") - b + 1);
}

// sqlrun's reading of one query on the catalogue file.
inline std::string Query(const std::string& File, const std::string& Sql) {
  std::string out;
  EXPECT_EQ(cataloguetest::SqlRun(File, Sql, out), 0) << out;
  return out;
}

// A client point on a node's first letters: past its indent, button and picture.
inline POINT NodePoint(TGroveStringTree* Tree, PGroveNode Node) {
  const RECT r = Tree->GetNodeCellRect(Node, Tree->Header()->MainColumn());
  const int x = (static_cast<int>(Tree->GetNodeLevel(Node)) + 1) * Tree->Indent() + 16 + 8;
  return POINT{r.left + x, (r.top + r.bottom) / 2};
}

// A client point on a column's header cell (the header lies above the client area).
inline POINT HeaderPoint(TGroveStringTree* Tree, TColumnIndex Column) {
  int left = 0, right = 0;
  Tree->Header()->Columns()->ColumnBounds(Column, left, right);
  return POINT{(left + right) / 2, -Tree->Header()->Height() / 2};
}

inline void ClickNode(TGroveStringTree* Tree, PGroveNode Node) {
  windriver::Click(Tree->Handle(), NodePoint(Tree, Node));
  windriver::Pump();
  if (Tree->FocusedNode() == Node || !Node) return;
  // Taken for the second half of a double click when the machine is slow: once more, after
  // the double-click time.
  windriver::PumpFor(GetDoubleClickTime() + 100);
  windriver::Click(Tree->Handle(), NodePoint(Tree, Node));
  windriver::Pump();
}

// The node whose shown text is Text, searched in tree order; nil when none.
inline PGroveNode NodeNamed(TFormDB_Editor& F, TGroveStringTree* Tree, const std::u16string& Text) {
  for (PGroveNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
    if ((Tree == F.TrackList ? F.TrackText(n, 0) : F.TreeText(Tree, n)) == Text) return n;
  return nullptr;
}

// The shown texts of a tree's nodes in tree order (the track list: column 0).
inline std::vector<std::string> Texts(TFormDB_Editor& F, TGroveStringTree* Tree, TColumnIndex Column = 0) {
  std::vector<std::string> out;
  for (PGroveNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
    out.push_back(WideToUTF8(Tree == F.TrackList ? F.TrackText(n, Column) : F.TreeText(Tree, n)));
  return out;
}

// The data folder pointed at a scratch folder with the small catalogue in it, and the
// window shown on it (first activation done).
class CatalogueWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = dir.path().string() + "/";
    catalogue.Make(folder);
  }
  void TearDown() override {
    SetDialogAnswerer({});
    window.reset();
    windriver::Pump();
  }
  TFormDB_Editor& Open() {
    window = std::make_unique<TFormDB_Editor>(nullptr);
    window->SetBounds(20, 20, 1100, 600);
    window->Show();
    windriver::Pump();
    window->FormActivate();
    windriver::Pump();
    return *window;
  }
  // The catalogue's file as it stands, copied with the catalogue closed, then opened again.
  std::string Snapshot(const std::string& Name) {
    const std::string copy = folder + Name + ".mbd";
    window->Store.CloseDatabase();
    fs::copy_file(catalogue.Path, copy, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(window->Store.OpenDatabase(catalogue.Path));
    return copy;
  }

  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  std::string folder;
  SmallCatalogue catalogue;
  Boxes boxes;
  std::unique_ptr<TFormDB_Editor> window;
};

}  // namespace cataloguewindow
