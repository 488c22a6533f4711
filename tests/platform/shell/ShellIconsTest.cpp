// The system image list and SHGetFileInfo.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CommCtrl.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellIcons.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"
#include "tests/platform/shell/ShellGolden.h"
#include "tests/support/TestSupport.h"

namespace iconstest {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteAll;

using shellgolden::Pixels;

// Every image of both lists on a grey sheet: the small row, the large row, then a
// folder with the link overlay at each size.
TEST(ShellIcons, SystemImageListGolden) {
  // Asking again returns the same handle, so the lists belong to the shell and are not destroyed
  // here.
  HIMAGELIST small = ShellSystemImageList(true), large = ShellSystemImageList(false);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small, ShellSystemImageList(true));
  EXPECT_EQ(ImageList_GetImageCount(small), shell::IconCount);
  EXPECT_EQ(ImageList_GetImageCount(large), shell::IconCount);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(large, &cx, &cy);
  EXPECT_EQ(cx, 32);
  // Each icon gets a column of 32 pixels and a gap of 2. The rows start at 0, 18 and 52, which
  // makes the sheet 84 pixels high.
  const int width = 34 * shell::IconCount, height = 16 + 2 + 32 + 2 + 32;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP sheet = CreateCompatibleBitmap(nullptr, width, height);
  HGDIOBJ old = SelectObject(dc, sheet);
  // Half-bright green and blue make a teal ground that shows wherever an image is transparent, so
  // a wrong mask changes the sheet.
  HBRUSH grey = CreateSolidBrush(RGB(0, 128, 128));
  RECT all{0, 0, width, height};
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  for (int i = 0; i < shell::IconCount; ++i) {
    ImageList_Draw(small, i, dc, i * 34, 0, ILD_TRANSPARENT);
    ImageList_Draw(large, i, dc, i * 34, 18, ILD_TRANSPARENT);
  }
  // Overlay 1 goes over the small folder in the first column and over the large audio icon in the
  // second.
  ImageList_Draw(small, shell::IconFolder, dc, 0, 52, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  ImageList_Draw(large, shell::IconAudio, dc, 34, 52, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  // The bitmap must be out of the device context before GetDIBits reads it in the comparison.
  SelectObject(dc, old);
  DeleteDC(dc);

  // The sheet is all icons and no text: it must match to the pixel.
  EXPECT_TRUE(shellgolden::LooksLike(sheet, "system_images", 0, 0));
  DeleteObject(sheet);
}

TEST(ShellIcons, FileInfo) {
  TempDir dir;
  fs::create_directories(dir.path() / "Папка");
  WriteAll(dir.path() / "song.MP3", "s");
  WriteAll(dir.path() / "cover.jpg", "c");
  WriteAll(dir.path() / "notes.zyxwv", "n");
  WriteAll(dir.path() / "run", "#!/bin/sh\n");
  // The name has no extension, so the execute permission is what sets this file apart as a
  // program.
  chmod(dir.file("run").c_str(), 0755);
  fs::create_symlink("song.MP3", dir.path() / "link.mp3");

  struct Case {
    std::string name;
    int icon;
    std::string type;
  };
  // The type names of mp3 and jpg come from the shared MIME database. Cases with an empty type are
  // checked for having some name, and only where that database is installed.
  const bool mime = fs::exists("/usr/share/mime/globs2");
  for (const Case& c :
       {Case{"Папка", shell::IconFolder, "File Folder"}, Case{"song.MP3", shell::IconAudio, ""},
        Case{"cover.jpg", shell::IconPicture, ""}, Case{"notes.zyxwv", shell::IconDocument, "ZYXWV File"},
        Case{"run", shell::IconProgram, "File"}}) {
    SHFILEINFOA info;
    const DWORD_PTR list =
        SHGetFileInfoA(dir.file(c.name).c_str(), 0, &info, sizeof info,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES);
    // With SHGFI_SYSICONINDEX the return value is the handle of the image list that iIcon indexes.
    EXPECT_EQ(list, reinterpret_cast<DWORD_PTR>(ShellSystemImageList(true))) << c.name;
    EXPECT_EQ(info.iIcon, c.icon) << c.name;
    EXPECT_STREQ(info.szDisplayName, c.name.c_str());
    if (!c.type.empty()) {
      EXPECT_STREQ(info.szTypeName, c.type.c_str()) << c.name;
    } else if (mime) {
      EXPECT_STRNE(info.szTypeName, "") << c.name;
    }
    // The folder attribute has to agree with the icon: set for the one folder, clear for the four
    // files.
    EXPECT_EQ(bool(info.dwAttributes & SFGAO_FOLDER), c.icon == shell::IconFolder) << c.name;
  }
  // The open folder, by attributes alone ("*.*" names no file), and the classic probe.
  SHFILEINFOW wide;
  EXPECT_NE(SHGetFileInfoW(
                u"*.*", FILE_ATTRIBUTE_DIRECTORY, &wide, sizeof wide,
                SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON | SHGFI_SMALLICON),
            0u);
  EXPECT_EQ(wide.iIcon, shell::IconFolderOpen);
  EXPECT_NE(SHGetFileInfoW(u"*.zyxwv", FILE_ATTRIBUTE_NORMAL, &wide, sizeof wide,
                           SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME),
            0u);
  EXPECT_EQ(wide.iIcon, shell::IconDocument);
  EXPECT_EQ(std::u16string(wide.szTypeName), u"ZYXWV File");
  // An icon for the caller; a link gets the overlay (its pixels differ from the plain one).
  SHFILEINFOA plain, linked;
  // SHGFI_ICON creates an icon that the caller owns, hence the DestroyIcon calls below.
  ASSERT_NE(SHGetFileInfoA(dir.file("song.MP3").c_str(), 0, &plain, sizeof plain, SHGFI_ICON | SHGFI_SMALLICON), 0u);
  ASSERT_NE(SHGetFileInfoA(dir.file("link.mp3").c_str(), 0, &linked, sizeof linked,
                           SHGFI_ICON | SHGFI_SMALLICON | SHGFI_ATTRIBUTES),
            0u);
  ASSERT_NE(plain.hIcon, nullptr);
  ASSERT_NE(linked.hIcon, nullptr);
  EXPECT_TRUE(linked.dwAttributes & SFGAO_LINK);
  ICONINFO ip, il;
  // GetIconInfo makes new colour and mask bitmaps, so four of them have to be deleted in addition
  // to the two icons.
  ASSERT_TRUE(GetIconInfo(plain.hIcon, &ip));
  ASSERT_TRUE(GetIconInfo(linked.hIcon, &il));
  int w, h;
  EXPECT_NE(Pixels(ip.hbmColor, &w, &h), Pixels(il.hbmColor, &w, &h));
  for (HBITMAP bm : {ip.hbmColor, ip.hbmMask, il.hbmColor, il.hbmMask}) DeleteObject(bm);
  DestroyIcon(plain.hIcon);
  DestroyIcon(linked.hIcon);
  // The namespace's places and a missing file.
  LPITEMIDLIST computer = nullptr, trash = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
  SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &trash);
  SHFILEINFOA info;
  // SHGFI_PIDL says that the first argument is an item ID list, although its type is that of a
  // string.
  SHGetFileInfoA(reinterpret_cast<LPCSTR>(computer), 0, &info, sizeof info,
                 SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME);
  EXPECT_EQ(info.iIcon, shell::IconComputer);
  EXPECT_STREQ(info.szDisplayName, "Computer");
  SHGetFileInfoA(reinterpret_cast<LPCSTR>(trash), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_SYSICONINDEX);
  // This test does not redirect HOME, so the trash may or may not hold something and either icon
  // is right.
  EXPECT_TRUE(info.iIcon == shell::IconTrash || info.iIcon == shell::IconTrashFull);
  ILFree(computer);
  ILFree(trash);
  // Without SHGFI_USEFILEATTRIBUTES the file has to exist; a missing one gives 0.
  EXPECT_EQ(SHGetFileInfoA(dir.file("none").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX), 0u);
  // Folders answer IShellIcon with the same indexes.
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  IShellIcon* icons = nullptr;
  // QueryInterface adds a reference, so the folder and its icon interface are each released at the
  // end.
  ASSERT_EQ(desktop->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&icons)), S_OK);
  LPITEMIDLIST song = nullptr;
  const std::u16string songPath = shell::Widen(dir.file("song.MP3"));
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, songPath.c_str(), nullptr, &song, nullptr), S_OK);
  // Starts at a value that is no icon index, so an answer that was never written cannot pass.
  int index = -1;
  EXPECT_EQ(icons->GetIconOf(song, 0, &index), S_OK);
  EXPECT_EQ(index, shell::IconAudio);
  ILFree(song);
  icons->Release();
  desktop->Release();
}

// The icon thread asks while the interface thread does: one list, the same answers.
TEST(ShellIcons, AnswersFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes its own element and the vectors never grow,
  // so no lock is needed.
  std::vector<DWORD_PTR> lists(4);
  std::vector<int> indexes(4);
  for (int t = 0; t < 4; ++t) {
    // The thread number is copied because the loop changes it while the threads run; the vectors
    // are shared by reference and outlive the join.
    threads.emplace_back([&, t] {
      SHFILEINFOW info;
      for (int i = 0; i < 50; ++i)
        lists[t] = SHGetFileInfoW(u"a.flac", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                  SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX);
      indexes[t] = info.iIcon;
    });
  }
  // The results may be read only after the threads that write them have ended.
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    // No SHGFI_SMALLICON was given, so the large list is expected.
    EXPECT_EQ(lists[t], reinterpret_cast<DWORD_PTR>(ShellSystemImageList(false)));
    EXPECT_EQ(indexes[t], shell::IconAudio);
  }
}

}  // namespace iconstest
