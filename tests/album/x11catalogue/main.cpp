// Shows the catalogue window on the X display on a small catalogue made through the
// store, clicks an artist, saves a screenshot of the whole screen and checks that the
// track list's rows are where the window says they are: the second row light grey, the
// header label naming the artist.
//
//   x11catalogue <screenshot.png>      (DISPLAY set, QT_QPA_PLATFORM=xcb)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "album/form_database_qor.h"
#include "platform/core/Process.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tags/Unicode.h"
#include "tests/support/X11Wait.h"

namespace {

COLORREF Pixel(HBITMAP bm, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

bool MakeCatalogue(const std::string& Path) {
  TCatalogStore s;
  s.CreateCatalog(Path);
  if (!s.Connected()) return false;
  const int artist = s.WriteArtist(0, "Nina Simone");
  TFullDBAlbum a;
  a.ArtistID = artist;
  a.Name = "Pastel Blues";
  a.Year = 1965;
  const int album = s.WriteAlbum(0, a);
  int n = 0;
  for (const char* title : {"Be My Husband", "Nobody Knows You", "Trouble in Mind", "Sinnerman"}) {
    TTagFull t;
    t.Title = UTF8ToWide(title);
    t.TrackNum = ++n;
    s.WriteTrack(0, artist, album, t);
  }
  s.WriteArtist(0, "Odetta");
  s.CloseDatabase();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11catalogue <screenshot.png>\n");
    return 2;
  }
  char scratch[] = "/tmp/x11catalogueXXXXXX";
  if (!mkdtemp(scratch)) return 1;
  const std::string folder = std::string(scratch) + "/";
  SetProgramDataFolder(folder);
  std::filesystem::copy_file(ExecutableFolder() + "qor_database.sql", folder + "qor_database.sql");
  std::filesystem::create_directories(folder + "Database");
  int status = 1;
  if (MakeCatalogue(folder + "Database/Default.mbd")) {
    TFormDB_Editor form(nullptr);
    form.SetBounds(40, 40, 900, 560);
    form.Show();
    // Each step waits for what it needs (the window shown, the artists listed, the click's
    // album read); the guards only catch a state that never comes.
    x11wait::PumpUntil([&] { return IsWindowVisible(form.Handle()) != 0; }, 60);
    form.FormActivate();
    x11wait::PumpUntil([&] { return form.TreeArtist->GetFirst() != nullptr; }, 60);
    PGroveNode first = form.TreeArtist->GetFirst();
    const RECT r = first ? form.TreeArtist->GetNodeCellRect(first, form.TreeArtist->Header()->MainColumn()) : RECT{};
    windriver::Click(form.TreeArtist->Handle(), POINT{form.TreeArtist->Indent() + 24, (r.top + r.bottom) / 2});
    x11wait::PumpUntil(
        [&] { return form.TrackList->RootNodeCount() == 4 && WideToUTF8(form.lbArtist->Caption()) == "Nina Simone"; },
        60);
    const std::string artist = WideToUTF8(form.lbArtist->Caption());
    const unsigned rows = form.TrackList->RootNodeCount();
    // The screen once the rows are painted: the second row's empty cell shows its colour.
    PGroveNode second = form.TrackList->GetNextSibling(form.TrackList->GetFirst());
    const RECT row = second ? form.TrackList->GetNodeCellRect(second, 5) : RECT{};
    const POINT at = form.TrackList->ClientToScreen(POINT{row.left + 20, (row.top + row.bottom) / 2});
    COLORREF c = 0;
    bool saved = false;
    x11wait::PumpUntil(
        [&] {
          saved = windriver::SaveScreenPng(argv[1]);
          HBITMAP shot = saved ? LoadBitmapFromImageFile(argv[1]) : nullptr;
          c = shot ? Pixel(shot, at.x, at.y) : 0;
          if (shot) DeleteObject(shot);
          return !saved || c == RGB(248, 248, 248);
        },
        60);
    if (saved) {
      // The second row, in the "Subtitle" column that has no text.
      if (artist == "Nina Simone" && rows == 4 && c == RGB(248, 248, 248)) status = 0;
      else
        std::fprintf(stderr, "x11catalogue: label \"%s\", %u rows, second row %06X\n", artist.c_str(), rows,
                     unsigned(c));
    } else {
      std::fprintf(stderr, "x11catalogue: no screenshot\n");
    }
  }
  std::filesystem::remove_all(scratch);
  return status;
}
