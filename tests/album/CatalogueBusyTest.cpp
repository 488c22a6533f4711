// A large catalogue loads with the progress bar stepping once per row and the trees
// disabled until the load ends; the load times are printed (no timed assertion). Making
// the catalogue row by row is what takes the time here, so the suite's catalogue is a
// twentieth of the 2,000 artists and 20,000 tracks the window was also run on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "tests/album/CatalogueWindowSupport.h"

namespace {

using namespace cataloguewindow;

constexpr int kArtists = 100;
constexpr int kTracks = 1000;  // all on the first artist's album

TEST(CatalogueBusy, LargeCatalogueLoadsStepByStep) {
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  Boxes boxes;
  const std::string folder = dir.path().string() + "/";
  fs::create_directories(folder + "Database");
  {
    TCatalogStore s;
    s.CreateCatalog(folder + "Database/Default.mbd");
    ASSERT_TRUE(s.Connected());
    char name[32];
    for (int i = 1; i <= kArtists; ++i) {
      std::snprintf(name, sizeof name, "Artist %04d", i);
      const int artist = s.WriteArtist(0, name);
      TFullDBAlbum album;
      album.ArtistID = artist;
      album.Name = std::string("Album of ") + name;
      album.Year = 1990;
      s.WriteAlbum(0, album);
    }
    TTagFull t;
    for (int i = 1; i <= kTracks; ++i) {
      std::snprintf(name, sizeof name, "Track %05d", i);
      t.Title = UTF8ToWide(name);
      t.TrackNum = i;
      s.WriteTrack(0, 1, 1, t);
    }
    s.CloseDatabase();
  }

  TFormDB_Editor f(nullptr);
  f.SetBounds(20, 20, 1000, 600);
  std::vector<int> positions;
  bool treesOff = true, busy = true;
  f.OnLoadStep = [&] {
    positions.push_back(f.ProgressBarDB->Position());
    treesOff = treesOff && !f.TreeArtist->Enabled() && !f.TrackList->Enabled() && !f.TreeAdvanced->Enabled() &&
        !f.actOpenDatabase->Enabled();
    busy = busy && f.Busy();
  };
  auto steps = [](int N) {
    std::vector<int> v;
    for (int i = 1; i <= N; ++i) v.push_back(i);
    return v;
  };
  auto start = std::chrono::steady_clock::now();
  f.FormActivate();
  f.Show();
  windriver::Pump();
  const double artists = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(f.Store.Connected());
  EXPECT_EQ(f.TreeArtist->RootNodeCount(), std::uint32_t(kArtists));
  // The opening loads the trees, and the first activation once more: two runs of steps.
  std::vector<int> twice = steps(kArtists);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(positions, twice);
  EXPECT_EQ(f.ProgressBarDB->Max(), 100);
  EXPECT_TRUE(treesOff);
  EXPECT_TRUE(busy);
  EXPECT_FALSE(f.Busy());
  EXPECT_TRUE(f.TreeArtist->Enabled() && f.actOpenDatabase->Enabled());

  positions.clear();
  start = std::chrono::steady_clock::now();
  ClickNode(f.TreeArtist, f.TreeArtist->GetFirst());
  const double tracks = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(f.TrackList->RootNodeCount(), std::uint32_t(kTracks));
  EXPECT_EQ(positions, steps(kTracks));
  EXPECT_TRUE(treesOff);
  EXPECT_TRUE(f.TreeArtist->Enabled() && f.TrackList->Enabled());
  std::printf("catalogue of %d artists: tree loaded in %.1f s (twice); %d tracks of one artist in %.1f s\n", kArtists,
              artists, kTracks, tracks);
  EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
