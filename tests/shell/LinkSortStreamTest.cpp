// The shell link reader, the version records of the streamable classes, and the sort
// helper's comparisons.
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "shell/GroveWideStrings.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace linksort_test {

using namespace nstest;
using GroveNamespace::TGroveShellLink;
using GroveNamespace::TShellSortHelper;
using GroveNamespace::TStreamableClass;
using GroveNamespace::TStreamableList;
using testsupport::ReadAll;
using testsupport::WriteAll;

TEST(ShellLink, ReadsDeepTargetsWholeAndRefusesPlainFiles) {
  ScratchHome home;
  fs::path deep = home.path() / "deep";
  while (deep.string().size() < 600) deep /= "очень-длинное-имя-папки";
  // The loop above measures bytes: each folder name adds 44 with its separator, but only 24 UTF-16
  // units. A length of 600 bytes therefore still gives more than 300 units, well past the 260
  // checked below.
  fs::create_directories(deep);
  // A symbolic link plays the part of the shell link here.
  fs::create_directory_symlink(deep, home.path() / "link");
  WriteAll(home.path() / "plain.txt", "not a link");

  TGroveShellLink link(nullptr);
  ASSERT_TRUE(link.ReadLink(W((home.path() / "link").string())));
  EXPECT_EQ(N(link.TargetPath), deep.string());
  EXPECT_GT(link.TargetPath.size(), 260u);
  // FileName is the path of the link itself, while TargetPath is where it leads.
  EXPECT_EQ(N(link.FileName), (home.path() / "link").string());
  ASSERT_NE(link.TargetIDList, nullptr);
  EXPECT_EQ(ShellPathOfIDList(link.TargetIDList), deep.string());
  EXPECT_EQ(link.Arguments, u"");
  EXPECT_EQ(link.ShowCmd, GroveNamespace::swShowNormal);

  EXPECT_FALSE(link.ReadLink(W((home.path() / "plain.txt").string())));
  // The same object has just read a good link, so an empty name shows that a failed read clears
  // the earlier result instead of leaving it in place.
  EXPECT_EQ(link.FileName, u"");
  EXPECT_FALSE(link.ReadLink(W((home.path() / "missing").string())));
  EXPECT_EQ(link.FileName, u"");
}

// Adds nothing of its own, so all the bytes it writes come from the base class.
class Versioned : public TStreamableClass {};

// Copies the whole stream from its start, wherever the position is. The explicit length keeps zero
// bytes, which would otherwise end the string.
std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

TEST(Streamable, VersionRecordsInBytes) {
  Versioned object;
  EXPECT_EQ(object.StoredVersion, -1);
  TMemoryStream stream;
  object.SaveToStream(stream, 3, true);
  // The length is given because the literal contains zero bytes; without it the string would stop
  // after the first byte.
  EXPECT_EQ(Bytes(stream), std::string("\x03\x00\x00\x00", 4));
  object.SaveToStream(stream, 0x01020304, true);
  // The lowest byte comes first, so 0x01020304 is written as 04 03 02 01, and a second save
  // appends after the first record.
  EXPECT_EQ(Bytes(stream), std::string("\x03\x00\x00\x00\x04\x03\x02\x01", 8));
  // Without a record the stream stays at 8 bytes, but the object still takes on the version.
  object.SaveToStream(stream, 9, false);
  EXPECT_EQ(stream.Size(), 8);
  EXPECT_EQ(object.StoredVersion, 9);

  stream.SetPosition(0);
  Versioned read;
  read.LoadFromStream(stream, 7, true);
  // The record wins over the version passed in: 3 is read and 7 is ignored.
  EXPECT_EQ(read.StoredVersion, 3);
  read.LoadFromStream(stream, 7, false);
  EXPECT_EQ(read.StoredVersion, 7);
  // The second load took 7 from its argument and read nothing, so the position is still just
  // behind the first record.
  EXPECT_EQ(stream.Position(), 4);

  // Files, by wide name.
  testsupport::TempDir dir;
  const std::u16string file = W(dir.file("вид.dat"));
  object.SaveToFile(file, -2, true);
  // The version is signed: -2 is stored as FE FF FF FF and comes back as -2.
  EXPECT_EQ(ReadAll(dir.file("вид.dat")), std::string("\xFE\xFF\xFF\xFF", 4));
  read.LoadFromFile(file, 0, true);
  EXPECT_EQ(read.StoredVersion, -2);
  EXPECT_THROW(read.LoadFromFile(W(dir.file("missing")), 0, true), EFOpenError);
  // Two bytes are half a record. Loading must fail instead of making a version out of what is
  // there.
  WriteAll(dir.file("short"), "\x01\x02");
  EXPECT_THROW(read.LoadFromFile(W(dir.file("short")), 0, true), EReadError);

  // The list empties itself on loading and writes no record to files.
  TStreamableList list;
  // Only the address goes into the list, to give it one entry that loading can remove.
  int a = 0;
  list.Add(&a);
  TMemoryStream listStream;
  list.SaveToStream(listStream, 5, true);
  EXPECT_EQ(Bytes(listStream), std::string("\x05\x00\x00\x00", 4));
  listStream.SetPosition(0);
  list.LoadFromStream(listStream, 1, true);
  EXPECT_EQ(list.Count(), 0);
  // As with the single object, the stored 5 wins over the 1 passed in.
  EXPECT_EQ(list.StoredVersion, 5);
  list.SaveToFile(W(dir.file("list")));
  EXPECT_EQ(ReadAll(dir.file("list")), "");
  list.LoadFromFile(W(dir.file("list")));
  // With no record in the file, the version comes from the default argument and replaces the 5
  // read before.
  EXPECT_EQ(list.StoredVersion, 0);
}

// Builds a folder whose entries differ in one respect at a time: two files of equal size whose
// extensions differ only in case, one smaller file, and two folders, one with a dot in its name.
class SortHelper : public ::testing::Test {
protected:
  void SetUp() override {
    root = home.path() / "s";
    fs::create_directories(root / "folder");
    fs::create_directories(root / "a.b");
    WriteAll(root / "a.b" / "p.a", "pa");
    WriteAll(root / "a.b" / "q", "q");
    WriteAll(root / "x.MP3", "12345");
    WriteAll(root / "y.mp3", "12345");
    WriteAll(root / "small.txt", "1");
    folder = TNamespace::CreateFromPath(W(root.string()));
    kids = Children(*folder, true, true, true);
  }
  // Matches the name exactly, including case. An unknown name records a failure and returns null,
  // which callers don't check, so the names used must match those created in SetUp.
  TNamespace* K(const std::string& name) {
    for (auto& k : kids)
      if (N(k->InFolderName()) == name) return k.get();
    ADD_FAILURE() << name;
    return nullptr;
  }
  ScratchHome home;
  fs::path root;
  std::unique_ptr<TNamespace> folder;
  std::vector<std::unique_ptr<TNamespace>> kids;
  TShellSortHelper helper;
};

// Reduces a result to -1, 0 or 1 for comparisons where only the direction matters, not the size of
// the number.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST_F(SortHelper, Tables) {
  TNamespace *dir = K("folder"), *x = K("x.MP3"), *y = K("y.mp3"), *small = K("small.txt");
  // The low part comes first in FILETIME, so these are the values 1 and 2.
  const FILETIME early{1, 0}, late{2, 0};
  struct Case {
    const char* what;
    int got, expected;
  };
  // SortType depends on this setting, and the table's calls run while the array is being
  // initialised, so it must be set beforehand.
  helper.FileSort = GroveNamespace::fsFileExtension;
  // The folder cases are arranged against the other key: the folder has the later time and the
  // text "z", yet still comes first. In code point order "B" (0x42) precedes "a" (0x61), and
  // likewise ".MP3" precedes ".mp3".
  const Case cases[] = {
      {"folders first by size", helper.SortFileSize(dir, x), -1},
      {"files after folders by size", helper.SortFileSize(x, dir), 1},
      {"larger after", helper.SortFileSize(x, small), 1},
      {"smaller before", helper.SortFileSize(small, x), -1},
      {"equal sizes by the folder's order", Sign(helper.SortFileSize(x, y)), -1},
      {"equal sizes by the folder's order, turned", Sign(helper.SortFileSize(y, x)), 1},
      {"folders first by time", helper.SortFileTime(late, early, dir, x), -1},
      {"earlier before", helper.SortFileTime(early, late, x, y), -1},
      {"equal times by name", Sign(helper.SortFileTime(early, early, y, x)), 1},
      {"folders first by text", helper.SortString(u"z", u"a", dir, x), -1},
      {"code point order", Sign(helper.SortString(u"B", u"a", x, y)), -1},
      {"folders first by type", helper.SortType(x, dir), 1},
      {"extensions differing in case: upper first", Sign(helper.SortType(x, y)), -1},
      {"two folders", helper.DiscriminateFolders(dir, K("a.b")), 0},
      {"no folder", helper.DiscriminateFolders(x, y), 0},
      {"the folder's own order ignores folders first", Sign(helper.CompareIDSort(0, K("small.txt"), K("folder"))), 1},
  };
  // Failures are recorded without stopping, so one run shows each wrong row by its label.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // Only a dot of the last component is an extension: "q" has none, so it comes first.
  auto inner = Children(*K("a.b"), true, true, true);
  ASSERT_EQ(inner.size(), 2u);
  // The two files are found by name, so the check doesn't depend on the order in which the folder
  // lists them.
  TNamespace* pa = N(inner[0]->InFolderName()) == "p.a" ? inner[0].get() : inner[1].get();
  TNamespace* q = pa == inner[0].get() ? inner[1].get() : inner[0].get();
  // If the last dot of the whole path counted, "q" would get an extension beginning with ".b" from
  // its folder "a.b" and sort after ".a", turning both results round.
  EXPECT_EQ(Sign(helper.SortType(pa, q)), 1);
  EXPECT_EQ(Sign(helper.SortType(q, pa)), -1);
  // By type name.
  helper.FileSort = GroveNamespace::fsFileType;
  // The type names come from the system, so the expected sign is worked out from them: by name if
  // they differ, otherwise by the folder's own order.
  EXPECT_EQ(Sign(helper.SortType(x, y)),
            Sign(GroveWideStrings::CompareCodePointOrder(x->FileType(), y->FileType()) != 0
                     ? GroveWideStrings::CompareCodePointOrder(x->FileType(), y->FileType())
                     : helper.CompareIDSort(0, x, y)));
  // Files stay behind folders in this mode too, whatever the type names are.
  EXPECT_EQ(helper.SortType(x, dir), 1);
}

}  // namespace linksort_test
