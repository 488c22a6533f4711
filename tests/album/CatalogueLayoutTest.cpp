// The catalogue window's layout file (written on every close, applied at the next
// creation, a bad number skipped), the default path taking the place of one without
// ".mbd", and a window never shown that opens the last catalogue and takes an album.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/album/CatalogueWindowSupport.h"
#include "toolbars/DkSplit.h"

namespace {

using namespace cataloguewindow;

std::vector<std::string> Lines(const std::string& File) {
  std::vector<std::string> out;
  std::string all = testsupport::ReadAll(File), line;
  for (char c : all) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

TEST_F(CatalogueWindowTest, LayoutFileWrittenOnCloseAndApplied) {
  const std::string file = folder + "Setup/DBEditor/Default.set";
  {
    TFormDB_Editor& f = Open();
    f.SetBounds(33, 44, 900, 650);
    f.SPLIT_MAIN->SetPosition(250);
    f.SPLIT_ARTIST->SetPercent(40);
    windriver::Pump();
    f.acdbCloseDB->Execute();
    EXPECT_EQ(Lines(file),
              (std::vector<std::string>{"01:44\r", "02:33\r", "03:650\r", "04:900\r", "05:250\r", "06:40\r",
                                        "10:" + catalogue.Path + "\r"}));
    window.reset();
  }
  {
    TFormDB_Editor g(nullptr);
    EXPECT_EQ(g.Top(), 44);
    EXPECT_EQ(g.Left(), 33);
    EXPECT_EQ(g.Height(), 650);
    EXPECT_EQ(g.Width(), 900);
    EXPECT_EQ(g.SPLIT_MAIN->Position(), 250);
    EXPECT_EQ(g.SPLIT_ARTIST->Percent(), 40);
    EXPECT_EQ(WideToUTF8(g.CatalogPath()), catalogue.Path);
  }

  // A line with letters is passed over; the others still count.
  testsupport::WriteAll(file, "01:10\r\n03:abc\r\n04:7x0\r\n06:30\r\n10:" + catalogue.Path + "\r\n");
  TFormDB_Editor h(nullptr);
  EXPECT_EQ(h.Top(), 10);
  // The form's own size stays where the line did not convert.
  EXPECT_EQ(h.Height(), 580);
  EXPECT_EQ(h.Width(), 860);
  EXPECT_EQ(h.SPLIT_ARTIST->Percent(), 30);
}

TEST_F(CatalogueWindowTest, PathWithoutMbdGivesWayToTheDefault) {
  const std::string other = folder + "other.db";
  fs::copy_file(catalogue.Path, other);
  for (const std::string& path : {other, std::string("   "), folder + "Database/Default.MBD"}) {
    SCOPED_TRACE(path);
    testsupport::WriteAll(folder + "Setup/DBEditor/Default.set", "10:" + path + "\r\n");
    TFormDB_Editor f(nullptr);
    f.FormActivate();
    EXPECT_EQ(WideToUTF8(f.CatalogPath()), catalogue.Path);
    EXPECT_TRUE(f.Store.Connected());
    EXPECT_EQ(f.Caption(), catalogue.Path);
  }
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
}

// A fresh install: no catalogue and no "Database" folder. The first activation makes the
// default catalogue and opens it, empty, without a message; a path of the user's own that
// is missing is reported and nothing is made.
TEST_F(CatalogueWindowTest, FirstUseMakesTheDefaultCatalogue) {
  fs::remove_all(folder + "Database");
  {
    TFormDB_Editor f(nullptr);
    f.FormActivate();
    EXPECT_TRUE(f.Store.Connected());
    EXPECT_EQ(f.Caption(), catalogue.Path);
    EXPECT_EQ(f.TreeArtist->RootNodeCount(), 0u);
  }
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  EXPECT_EQ(Query(catalogue.Path, "SELECT * FROM ADMIN"), "vkDB,vkTB,vkDS\r\n1,1,Norlith Tagvane Database\r\n");
  const std::string mine = folder + "mine.mbd";
  testsupport::WriteAll(folder + "Setup/DBEditor/Default.set", "10:" + mine + "\r\n");
  TFormDB_Editor f(nullptr);
  f.FormActivate();
  EXPECT_FALSE(f.Store.Connected());
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Database file not found!\r" + mine});
}

// The album builder's use: never shown, activated by hand, an album stored.
TEST_F(CatalogueWindowTest, HiddenWindowOpensTheLastCatalogueAndTakesAnAlbum) {
  {
    TFormDB_Editor f(nullptr);
    f.FormActivate();
    ASSERT_TRUE(f.Store.Connected());
    EXPECT_FALSE(f.HandleAllocated() && IsWindowVisible(f.Handle()));
    EXPECT_EQ(f.TreeArtist->RootNodeCount(), 3u);
    TAlbumFull album;
    album.Artist = u"Abba";
    album.Album = u"Voulez-Vous";
    album.Year = "1979";
    f.AddAlbum(album);
    TTagFull t;
    t.Title = u"Chiquitita";
    t.TrackNum = 5;
    t.Lyrics = u"Chiquitita, tell me what's wrong";
    t.ExistsLyrics = true;
    f.AddTrack(t);
    EXPECT_EQ(f.Store.ImportArtistID, 2);
  }
  EXPECT_EQ(Query(catalogue.Path, "SELECT ID, ID_ARTIST, ALB_NAME, ALB_YEAR FROM ALBUMS WHERE ID = 4"),
            "ID,ID_ARTIST,ALB_NAME,ALB_YEAR\r\n4,2,Voulez-Vous,1979\r\n");
  EXPECT_EQ(Query(catalogue.Path, "SELECT ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER FROM TRACKS WHERE ID = 9"),
            "ID_ARTIST,ID_ALBUM,TR_TITLE,TR_NUMBER\r\n2,4,Chiquitita,5\r\n");
  EXPECT_EQ(Query(catalogue.Path, "SELECT ID_TRACK, LYR_DESCR FROM LYRICS WHERE ID = 3"),
            "ID_TRACK,LYR_DESCR\r\n9,Chiquitita\r\n");
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
}

}  // namespace
