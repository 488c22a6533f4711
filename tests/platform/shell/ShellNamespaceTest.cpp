// The namespace over temporary trees: special folders, enumeration against find and
// stat, parsing, names, attributes, renames and the item verbs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/FileTimes.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"
#include "tests/support/TestSupport.h"

namespace namespacetest {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// HOME (and the XDG folders) pointed at a scratch tree for one test.
class ScratchHome {
public:
  // The XDG variables have to move together with HOME, since values set in the user's session
  // would otherwise win over the defaults below HOME. The trash and its contents then land in the
  // scratch tree as well. Create it before the first shell call of a test.
  explicit ScratchHome(const std::string& home)
      : Home("HOME", home), Config("XDG_CONFIG_HOME", home + "/.config"),
        Data("XDG_DATA_HOME", home + "/.local/share") {}

private:
  // Members, so that the three settings last exactly as long as this object.
  testsupport::ScopedEnv Home, Config, Data;
};

// Owns one item ID list. Calls that return a list write to &P. Fill it once: a second call would
// overwrite the pointer and the first list would not be freed.
struct Pidl {
  LPITEMIDLIST P = nullptr;
  ~Pidl() { ILFree(P); }
};

template <class T>
struct Ref {
  // The one reference that this holder owns, or null until a call has filled it.
  T* P = nullptr;
  ~Ref() {
    if (P) P->Release();
  }
  T* operator->() const { return P; }
  // For calls that return an interface through void**. Like P itself it is meant to be filled
  // once, since the old pointer is not released first.
  void** Out() { return reinterpret_cast<void**>(&P); }
};

// The result is a temporary when used inside a call, good until that full expression ends. Keep it
// in a variable if the pointer is needed again.
std::u16string W(const std::string& s) { return shell::Widen(s); }

// A name comes back as a STRRET, which can hold its text in several forms. StrRetToStrW turns any
// of them into an allocated string, which is copied and then freed. A failure yields a marker that
// equals none of the expected names, so comparisons fail visibly.
std::string NameOf(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags) {
  STRRET r;
  if (FAILED(folder->GetDisplayNameOf(pidl, flags, &r))) return "<failed>";
  LPWSTR text = nullptr;
  StrRetToStrW(&r, pidl, &text);
  std::string out = shell::Narrow(text);
  CoTaskMemFree(text);
  return out;
}

// Returns a list that the caller has to free, or null if the name does not resolve. The list is
// relative to the folder that parsed it: the desktop gives a full list, another folder just the
// part below itself.
LPITEMIDLIST Parse(IShellFolder* folder, const std::string& name) {
  LPITEMIDLIST pidl = nullptr;
  const std::u16string w = W(name);
  return SUCCEEDED(folder->ParseDisplayName(nullptr, nullptr, w.c_str(), nullptr, &pidl, nullptr)) ? pidl : nullptr;
}

TEST(ShellNamespace, SpecialFolders) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  fs::create_directories(dir.path() / "Desktop");
  WriteAll(dir.path() / "Desktop" / "note.txt", "n");
  Ref<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);

  // The desktop: Home, Computer, Trash, then the desktop folder's items.
  Ref<IEnumIDList> list;
  ASSERT_EQ(desktop->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &list.P), S_OK);
  std::vector<std::string> names;
  LPITEMIDLIST item = nullptr;
  ULONG got = 0;
  // Next hands over one item at a time and the caller owns it. It stops returning S_OK when the
  // items run out.
  while (list->Next(1, &item, &got) == S_OK) {
    names.push_back(NameOf(desktop.P, item, SHGDN_NORMAL));
    ILFree(item);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Computer", "Trash", "note.txt"}));

  struct Case {
    int csidl;
    bool exists;
    std::string parsing;
  };
  // Templates fails here because its folder has not been made yet; it is asked for again below.
  // The desktop and the desktop directory share one parsing name although their lists differ.
  for (const Case& c :
       {Case{CSIDL_DESKTOP, true, dir.file("Desktop")}, Case{CSIDL_PERSONAL, true, dir.path().string()},
        Case{CSIDL_DRIVES, true, "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        Case{CSIDL_BITBUCKET, true, "::{645FF040-5081-101B-9F08-00AA002F954E}"},
        Case{CSIDL_DESKTOPDIRECTORY, true, dir.file("Desktop")}, Case{CSIDL_TEMPLATES, false, ""},
        Case{CSIDL_CONTROLS, false, ""}, Case{CSIDL_PRINTERS, false, ""}, Case{CSIDL_FAVORITES, false, ""},
        Case{CSIDL_NETWORK, false, ""}, Case{CSIDL_HISTORY, false, ""}}) {
    Pidl p;
    const HRESULT hr = SHGetSpecialFolderLocation(nullptr, c.csidl, &p.P);
    ASSERT_EQ(SUCCEEDED(hr), c.exists) << c.csidl;
    if (!c.exists) {
      // A failed lookup must leave null, or the Pidl would free a stray pointer.
      EXPECT_EQ(p.P, nullptr);
      continue;
    }
    EXPECT_EQ(NameOf(desktop.P, p.P, SHGDN_FORPARSING), c.parsing) << c.csidl;
    // Parsing the parsing name gives the same list back.
    Pidl again;
    again.P = Parse(desktop.P, c.parsing);
    // The desktop itself is the empty list, while parsing its path gives the list of the folder on
    // disk, so the two are not compared.
    if (c.csidl != CSIDL_DESKTOP) {
      EXPECT_TRUE(ILIsEqual(again.P, p.P)) << c.csidl;
    }
  }
  // The documents folder's classic name, in lower case as the explorer writes it: Home.
  Pidl documents, homeList;
  documents.P = Parse(desktop.P, "::{450d8fba-ad25-11d0-98a8-0800361b1103}");
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &homeList.P), S_OK);
  EXPECT_TRUE(ILIsEqual(documents.P, homeList.P));
  Pidl unknown;
  // A well-formed class ID that names no known place is refused, not taken for a file name.
  unknown.P = Parse(desktop.P, "::{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(unknown.P, nullptr);
  fs::create_directories(dir.path() / "Templates");
  Pidl templates;
  // The same request failed above. It succeeds as soon as the folder exists, so the earlier answer
  // was not remembered.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_TEMPLATES, &templates.P), S_OK);
  // Computer holds "/" first.
  Pidl computer;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer.P), S_OK);
  Ref<IShellFolder> drives;
  ASSERT_EQ(desktop->BindToObject(computer.P, nullptr, IID_IShellFolder, drives.Out()), S_OK);
  Ref<IEnumIDList> volumes;
  ASSERT_EQ(drives->EnumObjects(nullptr, SHCONTF_FOLDERS, &volumes.P), S_OK);
  ASSERT_EQ(volumes->Next(1, &item, &got), S_OK);
  EXPECT_EQ(NameOf(drives.P, item, SHGDN_FORPARSING), "/");
  // The mask works both ways: it goes in with the attributes that are asked about and comes back
  // with those that hold.
  ULONG attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
  LPCITEMIDLIST one = item;
  EXPECT_EQ(drives->GetAttributesOf(1, &one, &attributes), S_OK);
  EXPECT_EQ(attributes, SFGAO_FOLDER | SFGAO_FILESYSTEM);
  ILFree(item);
  // The desktop asked about itself (an empty list) is a folder, not a file-system item.
  Pidl self;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &self.P), S_OK);
  // SFGAO_FILESYSTEM is asked for on purpose, so that its absence from the answer means something.
  ULONG own = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM;
  LPCITEMIDLIST empty = self.P;
  EXPECT_EQ(desktop->GetAttributesOf(1, &empty, &own), S_OK);
  EXPECT_EQ(own, static_cast<ULONG>(SFGAO_FOLDER | SFGAO_HASSUBFOLDER));
}

TEST(ShellNamespace, EnumerationAgreesWithFindAndStat) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "Sub folder");
  fs::create_directories(tree / ".hidden dir");
  fs::create_directories(tree / "empty");
  fs::create_directories(tree / "locked");
  WriteAll(tree / "a.mp3", std::string(1234, 'x'));
  WriteAll(tree / ".dotfile", "d");
  WriteAll(tree / "Песня.flac", "cyr");
  WriteAll(tree / "音楽.ogg", "cjk!");
  fs::create_symlink("a.mp3", tree / "link.mp3");
  fs::create_symlink("Sub folder", tree / "link dir");
  // Without any permission the folder can still be listed by its parent, but its own contents
  // cannot be read.
  chmod((tree / "locked").c_str(), 0);

  Ref<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  Pidl folderPidl;
  folderPidl.P = Parse(desktop.P, tree.string());
  ASSERT_NE(folderPidl.P, nullptr);
  Ref<IShellFolder> folder;
  ASSERT_EQ(desktop->BindToObject(folderPidl.P, nullptr, IID_IShellFolder, folder.Out()), S_OK);

  const auto expected = testsupport::FindListing(tree.string());
  // Four folders, four files and two links. Guards against a listing that is empty or incomplete,
  // with which the comparison below would prove little.
  ASSERT_EQ(expected.size(), 10u);
  Ref<IEnumIDList> list;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &list.P), S_OK);
  std::map<std::string, std::string> seen;
  LPITEMIDLIST item = nullptr;
  while (list->Next(1, &item, nullptr) == S_OK) {
    WIN32_FIND_DATAW fd;
    // The find data are taken from the item itself and hold its name, size, times and file
    // attributes.
    ASSERT_EQ(SHGetDataFromIDListW(folder.P, item, SHGDFIL_FINDDATA, &fd, sizeof fd), S_OK);
    const std::string name = shell::Narrow(fd.cFileName);
    EXPECT_EQ(NameOf(folder.P, item, SHGDN_INFOLDER), name);
    EXPECT_EQ(NameOf(folder.P, item, SHGDN_FORPARSING), (tree / name).string());
    // Every bit set asks for all attributes at once.
    ULONG a = 0xFFFFFFFF;
    LPCITEMIDLIST one = item;
    ASSERT_EQ(folder->GetAttributesOf(1, &one, &a), S_OK);
    // is_symlink looks at the link and is_directory follows it, so "link dir" is both a link and a
    // folder, and the shell has to report both.
    const bool link = fs::is_symlink(tree / name);
    const bool dirLike = fs::is_directory(tree / name);
    EXPECT_EQ(bool(a & SFGAO_LINK), link) << name;
    EXPECT_EQ(bool(a & SFGAO_FOLDER), dirLike) << name;
    EXPECT_EQ(bool(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN), name[0] == '.') << name;
    // find: kind (d, f or l), size (folders: the item has none), seconds of mtime.
    const std::int64_t seconds = (core::FileTimeToTicks(fd.ftLastWriteTime) - core::kUnixEpochTicks) / 10000000;
    const std::string kind = link ? "l" : (dirLike ? "d" : "f");
    const std::uint64_t size = (std::uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    std::string findSize = expected.count(name) ? expected.at(name).substr(2, expected.at(name).find(' ', 2) - 2) : "";
    if (dirLike && !link) {
      // find reports a size for the directory itself, which the item does not carry, so folders
      // are compared with size 0 on both sides.
      findSize = "0";
      EXPECT_EQ(size, 0u);
    }
    // Builds a line in the form of the listing: kind, size and seconds. A file of 1234 bytes
    // written at second 99 gives "f 1234 99". A link to a folder keeps its size, since only true
    // folders are set to 0.
    seen[name] = kind + " " + (dirLike && !link ? findSize : std::to_string(size)) + " " + std::to_string(seconds);
    ILFree(item);
  }
  // Has to come before the loop: seen[name] adds an entry for a missing name and would change the
  // count.
  EXPECT_EQ(seen.size(), expected.size());
  for (auto& [name, line] : expected) {
    std::string want = line;
    // Replaces the size of a folder: in "d 4096 99" the second space is at 6, so the rest is " 99"
    // and the line becomes "d 0 99".
    if (line[0] == 'd') want = "d 0" + line.substr(line.find(' ', 2));
    EXPECT_EQ(seen[name], want) << name;
  }
  // Hidden items only when asked; folders and non-folders apart.
  auto count = [&](DWORD flags) {
    Ref<IEnumIDList> l;
    // A failure counts as -1, which tells it apart from a folder that has no matching items.
    if (folder->EnumObjects(nullptr, flags, &l.P) != S_OK) return -1;
    int n = 0;
    LPITEMIDLIST p;
    while (l->Next(1, &p, nullptr) == S_OK) ++n, ILFree(p);
    return n;
  };
  EXPECT_EQ(count(SHCONTF_FOLDERS), 4);  // Sub folder, empty, locked, link dir
  // a.mp3, the two files with Cyrillic and Japanese names, and link.mp3, whose target is a file.
  EXPECT_EQ(count(SHCONTF_NONFOLDERS), 4);
  // The four from above and ".hidden dir".
  EXPECT_EQ(count(SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN), 5);
  // An empty folder enumerates nothing; an unreadable one cannot be enumerated.
  Ref<IShellFolder> empty, locked;
  Pidl emptyPidl, lockedPidl;
  emptyPidl.P = Parse(folder.P, "empty");
  lockedPidl.P = Parse(folder.P, "locked");
  ASSERT_EQ(folder->BindToObject(emptyPidl.P, nullptr, IID_IShellFolder, empty.Out()), S_OK);
  Ref<IEnumIDList> none;
  // Success with an enumerator that ends at once, unlike the unreadable folder below, where
  // EnumObjects itself returns S_FALSE.
  ASSERT_EQ(empty->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &none.P), S_OK);
  EXPECT_EQ(none->Next(1, &item, nullptr), S_FALSE);
  // Binding does not read the folder, so it succeeds; the refusal comes with the enumeration.
  ASSERT_EQ(folder->BindToObject(lockedPidl.P, nullptr, IID_IShellFolder, locked.Out()), S_OK);
  Ref<IEnumIDList> refused;
  // Root ignores permission bits and could read the folder after all.
  if (geteuid() != 0) {
    EXPECT_EQ(locked->EnumObjects(nullptr, SHCONTF_FOLDERS, &refused.P), S_FALSE);
  }
  // Gives the permissions back so that the temporary tree can be removed.
  chmod((tree / "locked").c_str(), 0755);
}

TEST(ShellNamespace, ParsingRoundTripsAndSorts) {
  TempDir dir;
  // Home is one level below the temporary folder, which leaves room beside it for a file that is
  // outside Home.
  ScratchHome home(dir.file("home"));
  fs::create_directories(dir.path() / "home" / "Музыка" / "音楽");
  WriteAll(dir.path() / "home" / "Музыка" / "b.mp3", "b");
  WriteAll(dir.path() / "home" / "Музыка" / "A.mp3", "a");
  WriteAll(dir.path() / "outside.txt", "o");
  Ref<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  const std::vector<std::string> paths{dir.file("home/Музыка/音楽"), dir.file("home/Музыка/b.mp3"),
                                       dir.file("outside.txt"), dir.file("home")};
  for (const std::string& path : paths) {
    Pidl p;
    p.P = Parse(desktop.P, path);
    ASSERT_NE(p.P, nullptr) << path;
    // The path has to survive both ways back: through the folder's parsing name and through the
    // list alone.
    EXPECT_EQ(NameOf(desktop.P, p.P, SHGDN_FORPARSING), path);
    EXPECT_EQ(ShellPathOfIDList(p.P), path);
  }
  // Backslashes and another letter case resolve as the platform's files do.
  Pidl loose;
  loose.P = Parse(desktop.P, dir.file("home") + "\\музыка\\B.MP3");
  // The list holds the names as they are spelled on disk, not as they were typed, and the case of
  // Cyrillic letters is ignored too.
  EXPECT_EQ(ShellPathOfIDList(loose.P), dir.file("home/Музыка/b.mp3"));
  Pidl missing;
  missing.P = Parse(desktop.P, dir.file("home/none"));
  EXPECT_EQ(missing.P, nullptr);
  // Below Home or below its volume in Computer.
  Pidl inHome, outside;
  inHome.P = Parse(desktop.P, dir.file("home/Музыка"));
  outside.P = Parse(desktop.P, dir.file("outside.txt"));
  Pidl homePidl, computerPidl;
  SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &homePidl.P);
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computerPidl.P);
  // The folder lies directly in Home. The outside file is several levels below Computer, so there
  // the test for a direct parent is turned off.
  EXPECT_TRUE(ILIsParent(homePidl.P, inHome.P, TRUE));
  EXPECT_TRUE(ILIsParent(computerPidl.P, outside.P, FALSE));

  // Column 0: folders first, then names ignoring case.
  Ref<IShellFolder2> music;
  ASSERT_EQ(desktop->BindToObject(inHome.P, nullptr, IID_IShellFolder2, music.Out()), S_OK);
  Pidl a, b, folder;
  a.P = Parse(music.P, "A.mp3");
  b.P = Parse(music.P, "b.mp3");
  folder.P = Parse(music.P, "音楽");
  auto order = [&](LPCITEMIDLIST x, LPCITEMIDLIST y) {
    // CompareIDs puts a signed order into the low 16 bits of its result. The cast to short
    // restores the sign: 0xFFFF becomes -1, where a plain int would hold 65535 and look greater.
    return static_cast<short>(music->CompareIDs(0, x, y) & 0xFFFF);
  };
  EXPECT_LT(order(a.P, b.P), 0);
  EXPECT_GT(order(b.P, a.P), 0);
  // By name alone the Japanese folder would come after "A.mp3", so this order shows that folders
  // go first.
  EXPECT_LT(order(folder.P, a.P), 0);
  EXPECT_EQ(order(a.P, a.P), 0);
  // Details: titles and texts.
  SHELLDETAILS details;
  // Without an item GetDetailsOf gives the title of the column, with an item its text. Either way
  // the string is allocated and freed by the caller.
  ASSERT_EQ(music->GetDetailsOf(nullptr, 2, &details), S_OK);
  EXPECT_EQ(std::u16string(details.str.pOleStr), u"Type");
  CoTaskMemFree(details.str.pOleStr);
  ASSERT_EQ(music->GetDetailsOf(folder.P, 2, &details), S_OK);
  EXPECT_EQ(std::u16string(details.str.pOleStr), u"File Folder");
  CoTaskMemFree(details.str.pOleStr);
  // A column that does not exist is an error, which lets a caller find the end by counting up.
  EXPECT_EQ(music->GetDetailsOf(nullptr, 4, &details), E_FAIL);
  // The info tip tells type, size and date.
  LPCITEMIDLIST tipItems[] = {b.P};
  Ref<IQueryInfo> info;
  ASSERT_EQ(music->GetUIObjectOf(nullptr, 1, tipItems, IID_IQueryInfo, nullptr, info.Out()), S_OK);
  LPWSTR tip = nullptr;
  ASSERT_EQ(info->GetInfoTip(0, &tip), S_OK);
  const std::string tipText = shell::Narrow(tip);
  CoTaskMemFree(tip);
  // The type name depends on the MIME database of the machine, so the expected text is asked from
  // the same function and not written out.
  EXPECT_EQ(tipText.substr(0, tipText.find('\n')), "Type: " + shell::TypeNameOfFile("b.mp3", false));
  // The file has one byte, so sizes are rounded up to whole kilobytes. The date is left open
  // because it is the time of the run.
  EXPECT_NE(tipText.find("\nSize: 1 KB\nDate Modified: "), std::string::npos);
  EXPECT_EQ(shell::TypeNameOfFile("x.zyxwv", false), "ZYXWV File");
  if (fs::exists("/usr/share/mime/globs2")) {
    EXPECT_FALSE(shell::MimeComment("mp3").empty());
    // The extension is looked up without regard to letter case.
    EXPECT_EQ(shell::TypeNameOfFile("x.MP3", false), shell::MimeComment("mp3"));
  }
}

// A typed path means its "." and ".." by the text ("/a/b/../c" is "/a/c", whether b is
// there or not) and may end in separators; what it then names must exist. The desktop
// parses absolute paths; a folder parses names that end below itself, nothing outside.
TEST(ShellNamespace, ParsingTakesDotsAndTrailingSeparatorsByTheText) {
  TempDir dir;
  ScratchHome home(dir.file("home"));
  fs::create_directories(dir.path() / "home" / "a" / "b");
  fs::create_directories(dir.path() / "home" / "a" / "c");
  fs::create_directories(dir.path() / "outside");
  WriteAll(dir.path() / "home" / "a" / "c" / "f.txt", "f");
  const std::string h = dir.file("home");
  Ref<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  struct Case {
    std::string Typed, Names;  // Names: the path it resolves to, empty when it fails
  };
  // Each part is taken in turn and ".." drops the one before it. "a/b/../../missing/.." goes to a,
  // b, back to a, back to home, to missing and back to home, so it resolves although "missing"
  // does not exist. In "f.txt/../.." the file is dropped in the same way, and ".." at the root
  // stays at the root.
  const Case cases[] = {
      {h + "/a/b/../c", h + "/a/c"},
      {h + "/a/missing/../c", h + "/a/c"},
      {h + "/a/./c", h + "/a/c"},
      {h + "/a/c/", h + "/a/c"},
      {h + "/a/c/.", h + "/a/c"},
      {h + "/a/c/..", h + "/a"},
      {h + "/a/c/f.txt/../../b/", h + "/a/b"},
      {h + "//a///c//", h + "/a/c"},
      {h + "\\a\\b\\..\\c\\", h + "/a/c"},
      {h + "/A/B/../C/F.TXT", h + "/a/c/f.txt"},
      {"/../.." + h + "/a/b", h + "/a/b"},
      {h + "/../outside/", dir.file("outside")},
      {h + "/a/../missing", ""},
      {h + "/a/c/../missing/", ""},
      {h + "/a/b/../../missing/..", h},
  };
  for (const Case& c : cases) {
    Pidl p;
    p.P = Parse(desktop.P, c.Typed);
    // An unresolved name gives an empty string, which is what the cases that must fail expect.
    EXPECT_EQ(p.P ? ShellPathOfIDList(p.P) : std::string(), c.Names) << c.Typed;
  }
  Pidl a;
  a.P = Parse(desktop.P, h + "/a");
  Ref<IShellFolder> folder;
  ASSERT_EQ(desktop->BindToObject(a.P, nullptr, IID_IShellFolder, folder.Out()), S_OK);
  // The name may leave the folder on its way if it ends below it, as "../a/c" does.
  // "c/../../../outside" ends at a folder that exists but lies elsewhere, so it fails.
  const Case relative[] = {
      {"c/../b", h + "/a/b"}, {"./c/", h + "/a/c"},       {"b/../c/f.txt", h + "/a/c/f.txt"},
      {"../a/c", h + "/a/c"}, {"c/../../../outside", ""}, {"b/../none", ""},
  };
  for (const Case& c : relative) {
    Pidl p;
    p.P = Parse(folder.P, c.Typed);
    Pidl whole;
    // The parsed list starts at the folder, so it needs the folder's own list in front before it
    // has a full path.
    if (p.P) whole.P = ILCombine(a.P, p.P);
    EXPECT_EQ(whole.P ? ShellPathOfIDList(whole.P) : std::string(), c.Names) << c.Typed;
  }
}

TEST(ShellNamespace, SetNameOfNeverReplacesNorMoves) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  fs::create_directories(dir.path() / "m" / "Папка");
  fs::create_directories(dir.path() / "m" / "フォルダ");
  WriteAll(dir.path() / "m" / "Папка" / "x", "1");
  WriteAll(dir.path() / "m" / "abc", "abc");
  WriteAll(dir.path() / "m" / "taken", "keep");
  Ref<IShellFolder> desktop, folder;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  Pidl m;
  m.P = Parse(desktop.P, dir.file("m"));
  ASSERT_EQ(desktop->BindToObject(m.P, nullptr, IID_IShellFolder, folder.Out()), S_OK);
  // Looks the item up by its current name, renames it in place and hands back the name read from
  // the list that SetNameOf returns. That list is owned here and freed on return.
  auto rename = [&](const std::string& from, const std::string& to, std::string* newName = nullptr) {
    Pidl child, renamed;
    child.P = Parse(folder.P, from);
    // E_FAIL differs from the codes expected below, so a source that is not found cannot pass for
    // a refused rename.
    if (!child.P) return E_FAIL;
    const std::u16string w = W(to);
    const HRESULT hr = folder->SetNameOf(nullptr, child.P, w.c_str(), SHGDN_INFOLDER, &renamed.P);
    if (newName && renamed.P) *newName = NameOf(folder.P, renamed.P, SHGDN_INFOLDER);
    return hr;
  };
  std::string newName;
  EXPECT_EQ(rename("Папка", "Новая папка", &newName), S_OK);
  EXPECT_EQ(newName, "Новая папка");
  // The file is found under the new name, so the folder was renamed with its contents.
  EXPECT_EQ(ReadAll(dir.path() / "m" / "Новая папка" / "x"), "1");
  EXPECT_EQ(rename("フォルダ", "新しいフォルダ"), S_OK);
  EXPECT_TRUE(fs::is_directory(dir.path() / "m" / "新しいフォルダ"));
  // A change of letter case alone.
  EXPECT_EQ(rename("abc", "ABC"), S_OK);
  // Lookups ignore letter case, so the new name finds the item itself. That must not count as a
  // name already taken.
  EXPECT_EQ(ReadAll(dir.path() / "m" / "ABC"), "abc");
  EXPECT_FALSE(fs::exists(dir.path() / "m" / "abc"));
  // Onto an existing name: refused, nothing lost.
  EXPECT_EQ(rename("ABC", "taken"), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadAll(dir.path() / "m" / "taken"), "keep");
  EXPECT_EQ(ReadAll(dir.path() / "m" / "ABC"), "abc");
  // A typed name never moves the item.
  for (const std::string bad : {"", ".", "..", "../out", "sub/x", "sub\\x", "/tmp/x"}) {
    // These are empty, a dot name or contain a separator. The backslash is a legal character in a
    // Unix file name, yet it is refused because paths here accept it as a separator.
    EXPECT_EQ(rename("ABC", bad), HRESULT_FROM_WIN32(ERROR_INVALID_NAME)) << bad;
  }
  EXPECT_EQ(ReadAll(dir.path() / "m" / "ABC"), "abc");
  // This is where "../out" would have put the item.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(ShellNamespace, ContextMenuVerbs) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  fs::create_directories(dir.path() / "m" / "Фото");
  WriteAll(dir.path() / "m" / "song.mp3", "s");
  WriteAll(dir.path() / "m" / "other.mp3", "o");
  Ref<IShellFolder> desktop, folder;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  Pidl m;
  m.P = Parse(desktop.P, dir.file("m"));
  ASSERT_EQ(desktop->BindToObject(m.P, nullptr, IID_IShellFolder, folder.Out()), S_OK);
  Pidl photo;
  photo.P = Parse(folder.P, "Фото");
  LPCITEMIDLIST items[] = {photo.P};
  Ref<IContextMenu> menu;
  ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, menu.Out()), S_OK);
  Ref<IContextMenu3> menu3;
  // The newer interface has to be available from the same object.
  EXPECT_EQ(menu->QueryInterface(IID_IContextMenu3, menu3.Out()), S_OK);

  HMENU popup = CreatePopupMenu();
  // Command IDs start at 1, so an ID is its offset plus 1. The result is one more than the highest
  // offset used: 8 commands, which with two separators make 10 entries.
  const HRESULT added = menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE);
  EXPECT_EQ(added, 8);
  ASSERT_EQ(GetMenuItemCount(popup), 10);
  std::vector<std::string> verbs;
  for (int i = 0; i < 10; ++i) {
    // A separator has ID 0, which is why the commands must not start there.
    if (GetMenuItemID(popup, i) == 0) {
      verbs.push_back("-");
      continue;
    }
    char verb[128];
    // GetCommandString takes the offset, not the ID of the menu entry.
    ASSERT_EQ(menu->GetCommandString(GetMenuItemID(popup, i) - 1, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
    verbs.push_back(verb);
  }
  EXPECT_EQ(
      verbs,
      (std::vector<std::string>{"open", "cut", "copy", "paste", "delete", "rename", "-", "link", "-", "properties"}));
  // FALSE asks for the ID and not the position; 1 is offset 0, "open".
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 1u);
  char16_t wide[16];
  // The wide form passes its buffer through a narrow pointer, and the size counts characters, not
  // bytes.
  ASSERT_EQ(menu->GetCommandString(5, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(wide), 16), S_OK);
  EXPECT_EQ(std::u16string(wide), u"rename");
  // The commands below still work after this: the context menu object does not depend on the popup
  // it filled.
  DestroyMenu(popup);

  // "rename" by its text with the new name as parameters; "properties" needs the dialog.
  CMINVOKECOMMANDINFOEX info;
  // This flag makes the call read the wide verb and parameters in place of the narrow ones.
  info.fMask = CMIC_MASK_UNICODE;
  info.lpVerbW = u"Rename";  // verbs ignore case
  info.lpParametersW = u"写真";
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  EXPECT_TRUE(fs::is_directory(dir.path() / "m" / "写真"));
  CMINVOKECOMMANDINFO byOffset;
  // A pointer value this small is read as a command offset, not as a string. Offset 6 is
  // "properties" although "link" stands above it in the menu, so offsets do not follow the order
  // of the entries.
  byOffset.lpVerb = reinterpret_cast<LPCSTR>(std::uintptr_t{6});
  // With no dialog installed the command has to report that it is not supported. The previous
  // dialog is kept and put back below.
  ShellPropertiesDialog old = SetShellPropertiesDialog(nullptr);
  EXPECT_EQ(menu->InvokeCommand(&byOffset), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  // Static because the callback is a plain function pointer: a lambda converted to one cannot
  // capture, but it can use a static variable.
  static std::vector<std::string> shown;
  SetShellPropertiesDialog([](HWND, const std::vector<std::string>& paths) -> BOOL {
    shown = paths;
    return TRUE;
  });
  EXPECT_EQ(menu->InvokeCommand(&byOffset), S_OK);
  SetShellPropertiesDialog(old);
  // On disk the folder has been renamed by now, so the dialog receives a path that no longer
  // exists.
  EXPECT_EQ(shown, (std::vector<std::string>{dir.file("m/Фото")}));  // the list the menu was made for

  // A rename by the verb onto a taken name fails; nothing lost.
  Pidl song;
  song.P = Parse(folder.P, "song.mp3");
  LPCITEMIDLIST songItems[] = {song.P};
  Ref<IContextMenu> songMenu;
  ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, songItems, IID_IContextMenu, nullptr, songMenu.Out()), S_OK);
  CMINVOKECOMMANDINFO rename;
  // Without the Unicode flag the narrow verb and parameters are read.
  rename.lpVerb = "rename";
  rename.lpParameters = "other.mp3";
  EXPECT_EQ(songMenu->InvokeCommand(&rename), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadAll(dir.path() / "m" / "other.mp3"), "o");
  EXPECT_EQ(ReadAll(dir.path() / "m" / "song.mp3"), "s");
  // An unknown verb is refused.
  CMINVOKECOMMANDINFO unknown;
  unknown.lpVerb = "print";
  // An unknown verb gives a different code from a known one that cannot be carried out, such as
  // "properties" without a dialog.
  EXPECT_EQ(songMenu->InvokeCommand(&unknown), E_INVALIDARG);
}

}  // namespace namespacetest

namespace namespacetest {

TEST(ShellNamespace, LinksAreSymbolicLinks) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  fs::create_directories(dir.path() / "music" / "Альбом");
  WriteAll(dir.path() / "music" / "Альбом" / "t.mp3", "t");
  // The target is relative to the folder that holds the link.
  fs::create_symlink("Альбом/t.mp3", dir.path() / "music" / "link.mp3");
  WriteAll(dir.path() / "plain.txt", "p");

  Ref<IShellLinkW> link;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out()), S_OK);
  Ref<IPersistFile> file;
  // A second interface of the same object: what is loaded through this one is read through the
  // other. Each holder releases its own reference.
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.Out()), S_OK);
  const std::u16string linkPath = W(dir.file("music/link.mp3"));
  ASSERT_EQ(file->Load(linkPath.c_str(), STGM_READWRITE), S_OK);
  char16_t path[MAX_PATH];
  WIN32_FIND_DATAW fd;
  ASSERT_EQ(link->GetPath(path, MAX_PATH, &fd, SLGP_UNCPRIORITY), S_OK);
  // The relative target comes back as an absolute path.
  EXPECT_EQ(shell::Narrow(path), dir.file("music/Альбом/t.mp3"));
  // One byte is the size of the target file, so the find data describe the target and not the
  // link.
  EXPECT_EQ(fd.nFileSizeLow, 1u);
  Pidl target;
  ASSERT_EQ(link->GetIDList(&target.P), S_OK);
  EXPECT_EQ(ShellPathOfIDList(target.P), dir.file("music/Альбом/t.mp3"));
  int show = 0;
  EXPECT_EQ(link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, 1);
  char16_t text[8];
  EXPECT_EQ(link->GetArguments(text, 8), S_OK);
  // A symbolic link has nowhere to keep arguments, so the text is empty but the call succeeds.
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(link->Resolve(nullptr, 0), S_OK);
  // Not a link: the load fails.
  const std::u16string plain = W(dir.file("plain.txt"));
  // An existing file is not enough; it has to be a link.
  EXPECT_EQ(file->Load(plain.c_str(), STGM_READ), E_FAIL);

  // Saving writes a symbolic link; it never replaces a file that is not one.
  Ref<IShellLinkW> made;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, made.Out()), S_OK);
  const std::u16string album = W(dir.file("music/Альбом"));
  ASSERT_EQ(made->SetPath(album.c_str()), S_OK);
  Ref<IPersistFile> saver;
  ASSERT_EQ(made->QueryInterface(IID_IPersistFile, saver.Out()), S_OK);
  const std::u16string newLink = W(dir.file("album link"));
  ASSERT_EQ(saver->Save(newLink.c_str(), TRUE), S_OK);
  // The target is written as it was given to SetPath, here an absolute path.
  EXPECT_EQ(fs::read_symlink(dir.path() / "album link").string(), dir.file("music/Альбом"));
  // The file exists and is not a link, so saving is refused and its contents stay.
  EXPECT_EQ(saver->Save(plain.c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadAll(dir.path() / "plain.txt"), "p");
  // The folder sees it as a link to a folder.
  Ref<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  Pidl linkPidl;
  ULONG attributes = SFGAO_LINK | SFGAO_FOLDER;
  // Parsing can answer attributes in the same call, with the mask used both ways as in
  // GetAttributesOf. The temporary wide string lives until the call has returned.
  ASSERT_EQ(
      desktop->ParseDisplayName(nullptr, nullptr, W(dir.file("album link")).c_str(), nullptr, &linkPidl.P, &attributes),
      S_OK);
  EXPECT_EQ(attributes, SFGAO_LINK | SFGAO_FOLDER);
}

}  // namespace namespacetest

namespace namespacetest {

// "copy" or "cut" on items, then "paste" on a folder.
TEST(ShellNamespace, CopyCutAndPasteVerbs) {
  TempDir dir;
  ScratchHome home(dir.path().string());
  fs::create_directories(dir.path() / "m" / "to");
  WriteAll(dir.path() / "m" / "a.mp3", "a");
  WriteAll(dir.path() / "m" / "b.mp3", "b");
  Ref<IShellFolder> desktop, folder;
  ASSERT_EQ(SHGetDesktopFolder(&desktop.P), S_OK);
  Pidl m;
  m.P = Parse(desktop.P, dir.file("m"));
  ASSERT_EQ(desktop->BindToObject(m.P, nullptr, IID_IShellFolder, folder.Out()), S_OK);
  // Runs one verb on the named items through a new menu each time. What "copy" or "cut" remembers
  // for a later "paste" must therefore live outside the menu object.
  auto run = [&](const std::vector<std::string>& names, const char* verb) {
    // Given its full size at once: growing the vector would copy Pidls, and two of them would free
    // one list. It also keeps the lists alive until the command has run.
    std::vector<Pidl> pidls(names.size());
    std::vector<LPCITEMIDLIST> items;
    for (std::size_t i = 0; i < names.size(); ++i) {
      pidls[i].P = Parse(folder.P, names[i]);
      items.push_back(pidls[i].P);
    }
    Ref<IContextMenu> menu;
    if (FAILED(folder->GetUIObjectOf(nullptr, static_cast<UINT>(items.size()), items.data(), IID_IContextMenu, nullptr,
                                     menu.Out())))
      return E_FAIL;
    CMINVOKECOMMANDINFO info;
    info.lpVerb = verb;
    return menu->InvokeCommand(&info);
  };
  ASSERT_EQ(run({"a.mp3"}, "copy"), S_OK);
  // The selected folder is where the files go, not the folder that shows the menu.
  ASSERT_EQ(run({"to"}, "paste"), S_OK);
  EXPECT_EQ(ReadAll(dir.path() / "m" / "to" / "a.mp3"), "a");
  // Copying leaves the source in place, whereas after cut and paste it must be gone.
  EXPECT_TRUE(fs::exists(dir.path() / "m" / "a.mp3"));
  ASSERT_EQ(run({"b.mp3"}, "cut"), S_OK);
  ASSERT_EQ(run({"to"}, "paste"), S_OK);
  EXPECT_EQ(ReadAll(dir.path() / "m" / "to" / "b.mp3"), "b");
  EXPECT_FALSE(fs::exists(dir.path() / "m" / "b.mp3"));
  // Paste is a folder's verb only.
  EXPECT_EQ(run({"a.mp3"}, "paste"), E_INVALIDARG);
  // Delete goes to the trash (no question with the no-UI flag).
  Pidl a;
  // Built by hand here because the helper above has no way to set the flags.
  a.P = Parse(folder.P, "a.mp3");
  LPCITEMIDLIST items[] = {a.P};
  Ref<IContextMenu> menu;
  ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, menu.Out()), S_OK);
  CMINVOKECOMMANDINFO del;
  del.lpVerb = "delete";
  // Without this flag the command could stop to ask for confirmation, and nobody would answer.
  del.fMask = CMIC_MASK_FLAG_NO_UI;
  ASSERT_EQ(menu->InvokeCommand(&del), S_OK);
  EXPECT_FALSE(fs::exists(dir.path() / "m" / "a.mp3"));
  // The trash is found through XDG_DATA_HOME, which points into the scratch tree, so the user's
  // own trash is not touched. The deleted file keeps its name and contents there.
  EXPECT_EQ(ReadAll(dir.path() / ".local" / "share" / "Trash" / "files" / "a.mp3"), "a");
}

}  // namespace namespacetest
