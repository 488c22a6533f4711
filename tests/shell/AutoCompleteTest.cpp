// The auto-complete component over a temporary folder and Computer, its form property,
// the namespace list and the shared system image lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/CommCtrl.h"
#include "platform/shell/ShellAPI.h"
#include "shell/GroveShellAutoComplete.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace autocomplete_test {

using namespace nstest;
using GroveShellAutoComplete::TAutoCompleteContents;
using GroveShellAutoComplete::TGroveShellAutoComplete;
using testsupport::WriteAll;

// Computer's children as the shell lists them, by parsing name.
std::vector<std::string> ComputerChildren() {
  // The last argument of Children is the one Listed below varies for hidden items, so hidden
  // children of Computer are left out here. The expected lists come from the namespace itself,
  // because what Computer holds differs from machine to machine.
  std::vector<std::string> out;
  for (auto& c : Children(*GroveNamespace::DrivesFolder, true, true, false)) out.push_back(N(c->AddressParsingName()));
  return out;
}

std::vector<std::string> Texts(GroveWideStrings::TWideStringList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(N(list->Strings(i)));
  return out;
}

// Gives the tests a folder with three visible items and one hidden one. The names b.txt, A.txt and
// Sub mix upper and lower case, so a sort by character code (A, S, b) differs from one that
// ignores case (A, b, S).
class AutoComplete : public ::testing::Test {
protected:
  void SetUp() override {
    dir = home.path() / "cur";
    fs::create_directories(dir / "Sub");
    WriteAll(dir / "b.txt", "b");
    WriteAll(dir / "A.txt", "a");
    WriteAll(dir / ".hidden", "h");
    // The canonical path is what listed parsing names are compared with. A temporary folder
    // reached through a symbolic link would otherwise give a different prefix, and the comparisons
    // with "/b.txt" and "/Sub" would never match.
    real = fs::canonical(dir).string();
  }
  // The folder's items as it lists them (directory order), by parsing name.
  std::vector<std::string> Listed(const fs::path& folder, bool hidden) {
    auto ns = TNamespace::CreateFromPath(W(folder.string()));
    std::vector<std::string> out;
    for (auto& c : Children(*ns, true, true, hidden)) out.push_back(N(c->AddressParsingName()));
    return out;
  }
  ScratchHome home;
  fs::path dir;
  std::string real;
};

TEST_F(AutoComplete, CurrentFolderThenComputer) {
  TGroveShellAutoComplete ac(nullptr);
  ac.Refresh();
  EXPECT_EQ(ac.Strings()->Count(), 0);  // never pointed anywhere: nothing
  ac.SetCurrentDir(W(dir.string()));
  ac.Refresh();
  // Directory order is up to the file system, so the expectation is read through the same
  // namespace code and not written out by name.
  std::vector<std::string> expected = Listed(dir, false);
  EXPECT_EQ(expected.size(), 3u);
  for (const std::string& c : ComputerChildren()) expected.push_back(c);
  // Without at least one child of Computer, the comparison below would not show that its items
  // follow those of the folder.
  ASSERT_GT(expected.size(), 3u);
  EXPECT_EQ(Texts(ac.Strings()), expected);

  // Hidden items only when asked; a missing folder changes nothing.
  TAutoCompleteContents contents = ac.Contents();
  // Contents is changed in a local copy, so neither change reaches the component before
  // SetContents.
  contents.Include(GroveShellAutoComplete::accHidden);
  contents.Exclude(GroveShellAutoComplete::accMyComputer);
  ac.SetContents(contents);
  // A folder that does not exist is refused and the earlier one stays current, so the Refresh
  // below still lists dir.
  ac.SetCurrentDir(W((home.path() / "missing").string()));
  EXPECT_EQ(N(ac.CurrentDir()), dir.string());
  ac.Refresh();
  EXPECT_EQ(Texts(ac.Strings()), Listed(dir, true));
  EXPECT_EQ(ac.Strings()->Count(), 4);

  // Sorted ignoring case; the hook may refuse items or stop the source.
  contents.Include(GroveShellAutoComplete::accSortList);
  ac.SetContents(contents);
  int seen = 0;
  // The hook is asked about items in directory order, before the sort. Raising terminate on the
  // third call still lets that third item in if allow is true, and the fourth is never offered.
  ac.OnAutoCompleteAddItem = [&](TObject*, TNamespace* item, bool& allow, bool& terminate) {
    allow = N(item->InFolderName()) != "b.txt";
    terminate = ++seen == 3;
  };
  ac.Refresh();
  const std::vector<std::string> all = Listed(dir, true);
  ASSERT_EQ(all.size(), 4u);
  // Repeats the hook's choice by hand: take the first three of the four items, drop b.txt if it is
  // among them, then sort. The result has two names or three, depending on where the directory
  // order puts b.txt.
  expected.clear();
  for (const std::string& item : std::vector<std::string>(all.begin(), all.begin() + 3))
    if (item != real + "/b.txt") expected.push_back(item);
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return GroveWideStrings::CompareTextW(W(a), W(b)) < 0; });
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(Texts(ac.Strings()), expected);
  // The namespace list has as many entries as the strings, so a refused item must be missing from
  // both.
  EXPECT_EQ(ac.NameSpaceList()->Count(), static_cast<int>(expected.size()));
}

TEST_F(AutoComplete, RecursiveListsChildrenBeforeTheirFolder) {
  WriteAll(dir / "Sub" / "inner.txt", "i");
  TGroveShellAutoComplete ac(nullptr);
  // Computer is not among these sources, so the result holds nothing but the folder's own tree.
  ac.SetContents({GroveShellAutoComplete::accCurrentDir, GroveShellAutoComplete::accFileSysDirs,
                  GroveShellAutoComplete::accFileSysFiles, GroveShellAutoComplete::accRecursive,
                  GroveShellAutoComplete::accFileSysOnly});
  ac.SetCurrentDir(W(dir.string()));
  ac.Refresh();
  // Each folder's children come just before the folder itself.
  std::vector<std::string> expected;
  // With Sub, b.txt and A.txt listed in that order, the result is Sub/inner.txt, Sub, b.txt,
  // A.txt. Only Sub has anything below it, so it is the one place where a child has to be put in.
  for (const std::string& item : Listed(dir, false)) {
    if (item == real + "/Sub") expected.push_back(real + "/Sub/inner.txt");
    expected.push_back(item);
  }
  EXPECT_EQ(Texts(ac.Strings()), expected);
}

TEST_F(AutoComplete, CurrentDirFromAFormStreamWideOrEightBit) {
  const std::string path = (dir / "Sub").string();
  for (bool wide : {true, false}) {
    TMemoryStream stream;
    // The stream is put together by hand in the order the reader expects: signature, class name,
    // component name, then property names with their values. The first list end closes the
    // properties and the second closes the child components.
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr("TGroveShellAutoComplete");
    writer.WriteStr("AC");
    writer.WriteStr("CurrentDir");
    if (wide) writer.WriteWideString(W(path));
    else writer.WriteString(path);
    writer.WriteListEnd();
    writer.WriteListEnd();
    // Writing leaves the position at the end, so the reader needs it back at the start.
    stream.SetPosition(0);
    TGroveShellAutoComplete ac(nullptr);
    TReader reader(stream);
    reader.ReadRootComponent(&ac);
    EXPECT_EQ(N(ac.CurrentDir()), path) << wide;
  }
  // Written as a wide string.
  TGroveShellAutoComplete ac(nullptr);
  ac.SetCurrentDir(W(path));
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(&ac);
  const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  // Names are stored with a length byte in front, here 10 for "CurrentDir". The literal is split
  // because C is a hexadecimal digit and would otherwise be taken into the escape.
  const std::string name =
      "\x0A"
      "CurrentDir";
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  // The byte right after the property name is the type tag of its value.
  EXPECT_EQ(static_cast<int>(bytes[at + name.size()]), vaWString);
}

TEST(NameSpaceList, OwnsAndNotifies) {
  ScratchHome home;
  // The log is declared before the list and so outlives it. Home is still in the list when the
  // test ends, and a notification sent during destruction must find a live log.
  std::vector<std::string> log;
  GroveShellAutoComplete::TGroveNameSpaceList list;
  list.OnNotify = [&](GroveShellAutoComplete::TGroveNameSpaceList*, TNamespace* item,
                      GroveShellAutoComplete::TListNotification action) {
    log.push_back(std::to_string(action) + " " + N(item->InFolderName()));
  };
  // The list takes over the released pointer, so the test does not delete what it adds.
  list.Add(GroveNamespace::CreateSpecialNamespace(CSIDL_DRIVES).release());
  list.Add(GroveNamespace::CreateSpecialNamespace(CSIDL_BITBUCKET).release());
  TNamespace* trash = list.Items(1);
  // Extract hands ownership back without destroying the item, which is why the test deletes it
  // itself. The log shows it as action 1, where Delete gives action 2.
  EXPECT_EQ(list.Extract(trash), trash);
  delete trash;
  list.Add(GroveNamespace::CreateSpecialNamespace(CSIDL_PERSONAL).release());
  // After Trash has left, the list holds Computer and Home, so index 0 is Computer. The handler
  // reads the item's name, so the notification has to come while the item is still alive.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"0 Computer", "0 Trash", "1 Trash", "0 Home", "2 Computer"}));
}

TEST(SysImages, OneSharedObjectEachOverTheSystemLists) {
  // Both accessors must return the same object on each call, so the pointers themselves are
  // compared.
  GroveShellAutoComplete::GroveSysImages* large = GroveShellAutoComplete::LargeSysImages();
  EXPECT_EQ(GroveShellAutoComplete::LargeSysImages(), large);
  EXPECT_EQ(GroveShellAutoComplete::SmallSysImages(), GroveShellAutoComplete::SmallSysImages());
  EXPECT_NE(GroveShellAutoComplete::SmallSysImages(), large);
  EXPECT_EQ(large->Handle(), ShellSystemImageList(false));
  EXPECT_EQ(GroveShellAutoComplete::SmallSysImages()->Handle(), ShellSystemImageList(true));
  EXPECT_TRUE(large->LargeImages());
  EXPECT_EQ(large->Width(), 32);
  EXPECT_EQ(GroveShellAutoComplete::SmallSysImages()->Width(), 16);
  EXPECT_EQ(large->DrawingStyle, dsTransparent);
  // Another instance goes without taking the system list with it.
  const int count = ImageList_GetImageCount(ShellSystemImageList(true));
  // An empty list would make the comparison below pass even if the images had been lost.
  ASSERT_GT(count, 0);
  { GroveShellAutoComplete::GroveSysImages extra(nullptr); }
  EXPECT_EQ(ImageList_GetImageCount(ShellSystemImageList(true)), count);
}

}  // namespace autocomplete_test
