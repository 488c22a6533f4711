// TNamespace over temporary trees, checked against find and stat: enumeration per flag
// combination, names, attributes, sizes and their texts, times, columns, icons, caches
// and the desktop root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/core/FileTimes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellAPI.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace nsitems_test {

using namespace nstest;
using GroveNamespace::EVSTInvalidFileName;
using testsupport::Run;
using testsupport::WriteAll;

// Without -L, stat describes a link itself and not its target. The trailing newline is cut so that
// results compare directly with numbers turned into text.
std::string Stat(const std::string& format, const fs::path& path) {
  std::string out;
  testsupport::Run("stat -c '" + format + "' '" + path.string() + "'", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Ticks last 100 ns, so 10,000,000 make a second. 25,000,000 ticks past the Unix epoch give 2, the
// fraction being dropped.
long long UnixSeconds(const FILETIME& t) { return (core::FileTimeToTicks(t) - core::kUnixEpochTicks) / 10000000; }

// The tree every test here looks at.
class NamespaceItems : public ::testing::Test {
protected:
  void SetUp() override {
    root = home.path() / "tree";
    fs::create_directories(root / "Папка");
    fs::create_directories(root / "empty");
    fs::create_directories(root / "locked");
    fs::create_directories(root / "a.b");
    WriteAll(root / "a.b" / "c", "c");
    WriteAll(root / "Папка" / "файл.txt", "ф");
    WriteAll(root / "zero.bin", "");
    WriteAll(root / "one.txt", "1");
    // One byte short of 2 KiB: the expected "1 KB" shows that sizes are rounded down.
    WriteAll(root / "日本語.mp3", std::string(2047, 'j'));
    WriteAll(root / "mb.dat", std::string(1048576, 'm'));
    WriteAll(root / "big.dat", std::string(1234567, 'b'));
    WriteAll(root / ".dotfile", "h");
    WriteAll(root / "ro.txt", "r");
    chmod((root / "ro.txt").c_str(), 0444);
    WriteAll(root / ".ro-hidden", "rh");
    chmod((root / ".ro-hidden").c_str(), 0444);
    // Link targets are absolute, so the link's own size is the length of that path.
    fs::create_symlink(root / "one.txt", root / "link-file");
    fs::create_directory_symlink(root / "Папка", root / "link-dir");
    // The folder is empty as well as unreadable, so the checks for no children hold even for root,
    // whom mode 0 does not stop.
    chmod((root / "locked").c_str(), 0);
    folder = TNamespace::CreateFromPath(W(root.string()));
  }
  // The separator is global. Resetting it here covers a test that ends early.
  void TearDown() override { ThousandSeparator = ','; }
  // Looks in the cached list first, so repeated calls return the same object with its cached
  // texts. A miss enumerates anew and replaces the list, which destroys every namespace returned
  // before. Clearing kids forces such a fresh read.
  TNamespace* Child(const std::string& name) {
    for (auto& c : kids)
      if (N(c->InFolderName()) == name) return c.get();
    kids = Children(*folder, true, true, true);
    for (auto& c : kids)
      if (N(c->InFolderName()) == name) return c.get();
    return nullptr;
  }
  ScratchHome home;
  fs::path root;
  std::unique_ptr<TNamespace> folder;
  std::vector<std::unique_ptr<TNamespace>> kids;
};

TEST_F(NamespaceItems, EnumerationPerFlagsListsWhatFindLists) {
  // Maps each name to its kinds: the first character is that of the entry itself, the second that
  // of what it points to. A link to a folder therefore has 'l' and then 'd'.
  const auto entries = testsupport::FindListing(root.string(), true);
  // The three low bits give all eight combinations: 5, for example, asks for folders and hidden
  // items but no files.
  for (int flags = 0; flags < 8; ++flags) {
    const bool folders = flags & 1, files = flags & 2, hidden = flags & 4;
    std::set<std::string> expected, listed;
    for (const auto& [name, info] : entries) {
      const bool isFolder = info[1] == 'd';  // the target's kind
      if (!hidden && name[0] == '.') continue;
      // A link is sorted by its target, so link-dir is expected among the folders. The hidden flag
      // only adds dot names and never replaces the visible ones.
      if (isFolder ? folders : files) expected.insert(name);
    }
    // Sets are compared, so the order of enumeration does not matter.
    for (auto& c : Children(*folder, folders, files, hidden)) listed.insert(N(c->InFolderName()));
    EXPECT_EQ(listed, expected) << "flags " << flags;
  }
  // Each child as find and stat see it.
  for (auto& c : Children(*folder, true, true, true)) {
    const std::string name = N(c->InFolderName());
    SCOPED_TRACE(name);
    ASSERT_TRUE(entries.count(name));
    const std::string& info = entries.at(name);
    const fs::path path = root / name;
    EXPECT_EQ(c->IsFolder(), info[1] == 'd');
    EXPECT_EQ(c->IsLink(), info[0] == 'l');
    EXPECT_EQ(c->HiddenAttribute(), name[0] == '.');
    // The mode text is read as octal and tested for the owner's write bit: 444 & 0200 is 0, so
    // read-only. Only regular files qualify; the locked folder also lacks the bit and is still not
    // read-only.
    EXPECT_EQ(c->ReadOnlyAttribute(), info[0] == 'f' && (std::stoi(Stat("%a", path), nullptr, 8) & 0200) == 0);
    EXPECT_EQ(c->DirectoryAttribute(), info[1] == 'd');  // a link: its target's kind
    EXPECT_EQ(N(c->ParsingName()), path.string());
    // Folders are left out of the size check. Links stay in and are measured as links.
    if (info[0] != 'd') {
      EXPECT_EQ(std::to_string(c->SizeBytes()), Stat("%s", path));
    }
    // stat prints whole seconds, so the finer part of the time is dropped before comparing.
    EXPECT_EQ(std::to_string(UnixSeconds(c->LastWriteTimeRaw())), Stat("%Y", path));
    EXPECT_EQ(c->FileName(), c->InFolderName());
  }
  // An unreadable and an empty folder have no children.
  EXPECT_TRUE(Child("locked")->IsFolder());
  // Failing to read a folder looks like an empty one, not like an error.
  EXPECT_FALSE(Child("locked")->HasChildren());
  EXPECT_FALSE(Child("empty")->HasChildren());
  EXPECT_TRUE(Child("Папка")->HasChildren());
  // It holds a file but no folder, so having children does not imply having subfolders.
  EXPECT_FALSE(Child("Папка")->HasSubFoldersByEnumeration());
  EXPECT_EQ(Children(*Child("locked"), true, true, true).size(), 0u);
}

TEST_F(NamespaceItems, SizeTextsAndAttributes) {
  struct Case {
    std::string name, size, sizeKB, attributes;
  };
  // Kilobytes are rounded down but never below one: 0 bytes give 1 KB, 2047 give 1, and 1234567 /
  // 1024 = 1205.6 gives 1,205. A folder has neither size nor attribute text. The letters come in
  // the order A, H, R.
  for (const Case& c :
       {Case{"zero.bin", "0", "1 KB", "A"}, Case{"one.txt", "1", "1 KB", "A"}, Case{"日本語.mp3", "2,047", "1 KB", "A"},
        Case{"mb.dat", "1,048,576", "1,024 KB", "A"}, Case{"big.dat", "1,234,567", "1,205 KB", "A"},
        Case{"ro.txt", "1", "1 KB", "AR"}, Case{".ro-hidden", "2", "1 KB", "AHR"}, Case{"Папка", "", "", ""}}) {
    SCOPED_TRACE(c.name);
    TNamespace* ns = Child(c.name);
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(N(ns->SizeText()), c.size);
    EXPECT_EQ(N(ns->SizeKBText()), c.sizeKB);
    EXPECT_EQ(N(ns->AttributesString()), c.attributes);
    std::string lower = c.attributes;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    // Passing false yields the same letters in lower case.
    EXPECT_EQ(N(ns->BuildAttributesString(false)), lower);
  }
  // Size on disk: whole blocks of the volume holding the item.
  const long long block = std::stoll([&] {
    std::string out;
    testsupport::Run("stat -f -c %S '" + root.string() + "'", &out);
    // The newline at the end may stay, as stoll stops at the first character that is no digit.
    return out;
  }());
  // Guards the division below.
  ASSERT_GT(block, 0);
  for (const std::string name : {"zero.bin", "one.txt", "big.dat"}) {
    SCOPED_TRACE(name);
    const long long size = static_cast<long long>(fs::file_size(root / name));
    // Rounds up to whole blocks. With blocks of 4096, 1 byte gives 4096, 1234567 gives 302 * 4096
    // = 1236992, and 0 stays 0.
    const long long onDisk = (size + block - 1) / block * block;
    std::string text = std::to_string(onDisk);
    // Works from the right so that earlier positions stay valid: 1236992 gets commas at 4 and then
    // at 1. The test at > 0 keeps "123" from getting one in front.
    for (int at = static_cast<int>(text.size()) - 3; at > 0; at -= 3) text.insert(static_cast<std::size_t>(at), ",");
    EXPECT_EQ(N(Child(name)->SizeOnDiskText()), text);
  }
  EXPECT_EQ(N(Child("empty")->SizeOnDiskText()), "");
  // Another separator, read once the cached texts are invalidated.
  TNamespace* mb = Child("mb.dat");
  ThousandSeparator = '.';
  EXPECT_EQ(N(mb->SizeKBText()), "1,024 KB");  // still the cached text
  // The argument false drops the texts but leaves the icon indexes alone, as the icon test checks.
  mb->Invalidate(false);
  EXPECT_EQ(N(mb->SizeKBText()), "1.024 KB");
  EXPECT_EQ(N(mb->SizeText()), "1.048.576");
}

TEST_F(NamespaceItems, OnlyTheLastComponentGivesTheExtension) {
  // The file c has no dot, but its folder does. Searching the whole path for the last dot would
  // wrongly find ".b/c".
  auto inner = Children(*Child("a.b"), true, true, true);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(N(inner[0]->Extension()), "");
  // A folder's name is treated like a file's, so it can have an extension.
  EXPECT_EQ(N(Child("a.b")->Extension()), ".b");
  EXPECT_EQ(N(Child("日本語.mp3")->Extension()), ".mp3");
  EXPECT_EQ(N(Child("zero.bin")->FileType()), N(Child("zero.bin")->ColumnText(2)));
}

TEST_F(NamespaceItems, ColumnsAndTimes) {
  TNamespace* file = Child("one.txt");
  EXPECT_EQ(folder->ColumnCount(), 4);  // the folder's own columns
  EXPECT_EQ(file->ColumnCount(), 5);  // not a folder: no details of its own
  EXPECT_EQ(N(folder->ColumnTitle(0)), "Name");
  EXPECT_EQ(N(folder->ColumnTitle(3)), "Modified");
  // An index just past the last column gives an empty title instead of failing.
  EXPECT_EQ(N(folder->ColumnTitle(4)), "");
  EXPECT_EQ(N(file->ColumnText(0)), "one.txt");
  EXPECT_EQ(N(file->ColumnText(9)), "");
  EXPECT_EQ(folder->ColumnState(0).States, GroveNamespace::csOnByDefault);
  struct Title {
    int column;
    std::string text;
  };
  // Index -1 is accepted as the name column, while -2 and 10 lie outside the range and give empty
  // titles.
  for (const Title& t : {Title{-1, "Name"}, Title{0, "Name"}, Title{1, "Size"}, Title{2, "Type"}, Title{3, "Modified"},
                         Title{4, "Attributes"}, Title{5, "Created"}, Title{6, "Accessed"}, Title{7, "Path"},
                         Title{8, "DOS Name"}, Title{9, "Custom"}, Title{10, ""}, Title{-2, ""}})
    EXPECT_EQ(N(TNamespace::DefaultColumnTitle(t.column)), t.text) << t.column;
  EXPECT_EQ(N(file->DefaultColumnText(0)), "one.txt");
  // The default size column shows the kilobyte text, not the byte count.
  EXPECT_EQ(N(file->DefaultColumnText(1)), "1 KB");
  EXPECT_EQ(N(file->DefaultColumnText(4)), "A");
  EXPECT_EQ(N(file->DefaultColumnText(7)), "");
  EXPECT_EQ(file->DefaultColumnText(3), file->LastWriteTimeText());

  // Time texts in the test's formats, in UTC, as Python writes the same moment.
  auto tz = std::make_unique<testsupport::ScopedEnv>("TZ", "UTC");
  // The C library takes over a changed TZ when tzset runs, so the call follows the change here and
  // again after the reset below.
  tzset();
  // These formats are global to the program, so they are saved here and put back before the test
  // ends.
  const std::string savedDate = ShortDateFormat, savedTime = LongTimeFormat;
  const char savedSep = DateSeparator;
  ShortDateFormat = "dd/mm/yyyy";
  LongTimeFormat = "hh:nn:ss";
  // The slash in the date format stands for DateSeparator, so dd/mm/yyyy prints 04.03.2021.
  DateSeparator = '.';
  testsupport::Run("touch -m -d '2021-03-04 05:06:07 UTC' '" + (root / "one.txt").string() + "'");
  std::string python;
  testsupport::Run("python3 -c \"import os,datetime; t=os.stat('" + (root / "one.txt").string() +
                       "').st_mtime; print(datetime.datetime.fromtimestamp(t, "
                       "datetime.timezone.utc).strftime('%d.%m.%Y %H:%M:%S'))\"",
                   &python);
  python.erase(python.find_last_not_of('\n') + 1);
  // The cached item still holds the time from before touch. Clearing the list makes Child read the
  // folder again; file points to a destroyed object from here on.
  kids.clear();
  TNamespace* fresh = Child("one.txt");
  EXPECT_EQ(N(fresh->LastWriteTimeText()), python);
  EXPECT_EQ(python, "04.03.2021 05:06:07");
  // An unset time becomes an empty text and not a date in 1601.
  EXPECT_EQ(N(GroveNamespace::FileTimeToText(FILETIME{})), "");
  EXPECT_FALSE(N(fresh->CreationTimeText()).empty());
  ShortDateFormat = savedDate;
  LongTimeFormat = savedTime;
  DateSeparator = savedSep;
  // The variable has to be back in place before tzset reads it.
  tz.reset();
  tzset();
}

TEST_F(NamespaceItems, CachedValuesStayUntilRefreshed) {
  TNamespace* big = Child("big.dat");
  EXPECT_EQ(big->SizeBytes(), 1234567u);
  EXPECT_EQ(N(big->SizeText()), "1,234,567");
  // The file grows behind the item's back, and the cached text must not notice.
  WriteAll(root / "big.dat", std::string(2000000, 'b'));
  EXPECT_EQ(N(big->SizeText()), "1,234,567");
  // The item keeps what its folder saw until it is read from the folder again.
  big->RefreshFromParent(true, true, true);
  // The same object is updated in place, so pointers to it stay valid across the refresh.
  EXPECT_EQ(big->SizeBytes(), 2000000u);
  EXPECT_EQ(N(big->SizeText()), "2,000,000");
  EXPECT_EQ(N(big->ParsingName()), (root / "big.dat").string());
}

TEST_F(NamespaceItems, IconIndexesAreTheShellsAndSurviveInvalidation) {
  // Covers a document, a folder, a name outside ASCII and a link to a folder.
  for (const std::string name : {"one.txt", "Папка", "日本語.mp3", "link-dir"}) {
    SCOPED_TRACE(name);
    TNamespace* ns = Child(name);
    EXPECT_EQ(ns->IconIndex(false, 0, false), -1);  // no fetch: nothing yet
    for (int kind : {0, 1}) {
      // A new object per kind is needed, since an index cached for the small icon would otherwise
      // answer for the large one.
      kids.clear();
      ns = Child(name);
      SHFILEINFOW normal, open;
      // Kind 1 means the large icon, which has no flag of its own to set; any other kind asks for
      // the small one.
      const UINT size = kind == 1 ? 0 : SHGFI_SMALLICON;
      // With SHGFI_PIDL the path parameter carries an id list, hence the cast.
      SHGetFileInfoW(reinterpret_cast<LPCWSTR>(ns->AbsolutePIDL()), 0, &normal, sizeof normal,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | size);
      SHGetFileInfoW(reinterpret_cast<LPCWSTR>(ns->AbsolutePIDL()), 0, &open, sizeof open,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_OPENICON | size);
      EXPECT_EQ(ns->IconIndex(false, kind, true), normal.iIcon);
      EXPECT_EQ(ns->IconIndex(true, kind, true), open.iIcon);
    }
    // Texts are dropped, but both the closed and the open index remain readable without a new
    // fetch.
    ns->Invalidate(false);
    EXPECT_NE(ns->IconIndex(false, 0, false), -1);
    EXPECT_NE(ns->IconIndex(true, 0, false), -1);
    ns->SetIconRequestPending(true);
    // The argument true also forgets the icons and cancels the pending mark, so a later request
    // can be made again.
    ns->Invalidate(true);
    EXPECT_EQ(ns->IconIndex(false, 0, false), -1);
    EXPECT_FALSE(ns->IconRequestPending());
    ns->SetIconRequestPending(true);
    // Plays the part of an icon thread delivering its result. Storing the index makes it readable
    // without a fetch, marks it ready and clears the pending mark.
    ns->StoreThreadIconIndex(7, true);
    EXPECT_EQ(ns->IconIndex(false, 0, false), 7);
    EXPECT_TRUE(ns->IconIndexReady());
    EXPECT_FALSE(ns->IconRequestPending());
  }
  // Folders open; documents keep one icon.
  EXPECT_NE(Child("Папка")->IconIndex(true, 0, true), Child("Папка")->IconIndex(false, 0, true));
  EXPECT_EQ(GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diNormalFolder),
            Child("empty")->IconIndex(false, 0, true));
  EXPECT_EQ(GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diLink), 29);
  // A kind without an icon gives -1, the same value as an index not yet fetched.
  EXPECT_EQ(GroveNamespace::DefaultSystemImageIndex(static_cast<GroveNamespace::TDefaultFolderIcon>(7)), -1);
}

TEST_F(NamespaceItems, MissingPathRaisesAndCloneCopies) {
  try {
    TNamespace::CreateFromPath(W((root / "no such").string()));
    // Reached only if the call above returned without throwing.
    FAIL() << "no exception";
  } catch (const EVSTInvalidFileName& e) {
    EXPECT_STREQ(e.what(), "Trying to create a TNamespace on a non existant File object");
  }
  auto clone = Child("one.txt")->Clone(true);
  // A clone stands alone, without a parent.
  EXPECT_EQ(clone->Parent(), nullptr);
  // The addresses differ because the clone has an id list of its own, so either object can be
  // destroyed without touching the other's. The path is still the same.
  EXPECT_NE(clone->AbsolutePIDL(), Child("one.txt")->AbsolutePIDL());
  EXPECT_EQ(clone->ParsingName(), Child("one.txt")->ParsingName());
  EXPECT_EQ(N(clone->NormalName()), "one.txt");
}

struct DesktopCase {
  bool withDesktop;
};

// The parameter tells whether the scratch home has a Desktop folder.
class DesktopRoot : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopRoot, AnswersWithAndWithoutADesktopFolder) {
  // The home has to be set up before the namespace, which takes its desktop path from it.
  ScratchHome home(GetParam());
  TNamespace desktop(nullptr, nullptr);
  EXPECT_TRUE(desktop.IsDesktop());
  EXPECT_TRUE(desktop.IsDropTarget());
  EXPECT_EQ(N(desktop.ParsingName()), GetParam() ? (home.path() / "Desktop").string() : "");
  // The root has no column texts, also for -1, which elsewhere stands for the name.
  for (int column = -1; column < 6; ++column) EXPECT_EQ(N(desktop.ColumnText(column)), "") << column;
  ASSERT_TRUE(desktop.ParentShellFolder());
  // The root serves as its own parent: both calls return the same interface, so code that asks for
  // the parent folder gets a usable one here too.
  EXPECT_EQ(desktop.ParentShellFolder().Get(), desktop.ShellFolderInterface().Get());
  EXPECT_EQ(N(desktop.SizeText()), "");
  EXPECT_EQ(N(desktop.AttributesString()), "");
  // The global for the Desktop directory is null when that folder is missing, so users of it have
  // to check.
  EXPECT_EQ(GroveNamespace::DesktopDirectoryFolder != nullptr, GetParam());
  // The folders this shell has, and those it has not.
  EXPECT_TRUE(GroveNamespace::DesktopFolder && GroveNamespace::DrivesFolder && GroveNamespace::RecycleBinFolder &&
              GroveNamespace::PersonalFolder);
  // These globals stay null whether or not there is a Desktop folder.
  for (TNamespace* none :
       {GroveNamespace::ControlPanelFolder, GroveNamespace::PrintersFolder, GroveNamespace::FavoritesFolder,
        GroveNamespace::NetworkFolder, GroveNamespace::HistoryFolder})
    EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(desktop.IsControlPanel());
  EXPECT_FALSE(desktop.IsNetworkNeighborhood());
  EXPECT_FALSE(desktop.IsInNetworkNeighborhood());
  EXPECT_TRUE(GroveNamespace::DrivesFolder->IsMyComputer());
  EXPECT_TRUE(GroveNamespace::RecycleBinFolder->IsRecycleBin());
  // The bin reports children although this test has deleted nothing.
  EXPECT_TRUE(GroveNamespace::RecycleBinFolder->HasChildren());
  EXPECT_FALSE(desktop.IsRecycleBin());
  EXPECT_EQ(N(GroveNamespace::PersonalFolder->ParsingName()), home.path().string());
}

// Runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(Desktop, DesktopRoot, ::testing::Bool());

}  // namespace nsitems_test
