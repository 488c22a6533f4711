// Item ID lists: the bytes of our items and the IL helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"
#include "tests/support/TestSupport.h"

namespace idlisttest {

using shell::ItemData;
using shell::ItemKind;

// The default makes a folder; pass 0 as the flags for a plain file.
ItemData Item(ItemKind kind, const std::string& name, std::uint8_t flags = shell::ItemFolder) {
  ItemData d;
  d.Kind = kind;
  d.Flags = flags;
  d.Name = name;
  return d;
}

// Owns a list made by the shell.
struct List {
  LPITEMIDLIST P;
  // Takes over the list: the destructor frees it, so no other owner may hold the same pointer.
  explicit List(LPITEMIDLIST p) : P(p) {}
  List(std::initializer_list<ItemData> items) : P(shell::MakeIDList(items)) {}
  ~List() { ILFree(P); }
  // The length is passed explicitly because the bytes contain zeros; the two-byte terminator is
  // included.
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(P), ILGetSize(P)); }
};

TEST(ShellIDList, ItemBytesAreFixed) {
  ItemData d = Item(ItemKind::File, "ab");
  d.Attributes = 0x10;
  d.Size = 0x0102;
  d.WriteTime = 1;
  d.CreationTime = 2;
  // Eight different bytes, so a wrong byte order in the encoding would show.
  d.AccessTime = 0x0102030405060708LL;
  List list{d};
  // 2 (size) + 2 (kind, flags) + 4 (attributes) + 8 (size of the file) + 3 * 8 (times) + 2 (name
  // length) is 42 fixed bytes; the name "ab" makes it 44, or 0x2C. The terminator is not part of
  // the item.
  const unsigned char expected[] = {0x2C, 0x00,  // size 44, itself included
                                    0x05, 0x01,  // file-system item, folder
                                    0x10, 0x00, 0x00, 0x00,  // attributes
                                    0x02, 0x01, 0,    0,    0,    0,    0,    0,  // size
                                    0x01, 0,    0,    0,    0,    0,    0,    0,  // last write
                                    0x02, 0,    0,    0,    0,    0,    0,    0,  // creation
                                    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // last access
                                    0x02, 0x00, 'a',  'b',  // name
                                    0x00, 0x00};  // end of the list
  EXPECT_EQ(list.Bytes(), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  ItemData back;
  ASSERT_TRUE(shell::DecodeItem(&list.P->mkid, &back));
  EXPECT_EQ(back.Name, "ab");
  EXPECT_EQ(back.AccessTime, d.AccessTime);
  EXPECT_EQ(back.Size, 0x0102u);
  // Non-Latin names are UTF-8 bytes.
  List cyr{Item(ItemKind::File, "Папка")};
  // Five Cyrillic letters take two bytes each: 42 fixed bytes, 10 of name and 2 of terminator.
  EXPECT_EQ(ILGetSize(cyr.P), 42u + 10u + 2u);
}

TEST(ShellIDList, Helpers) {
  // There is no default constructor, so the empty braces choose the initializer_list one and give
  // a list of no items, which is the terminator alone.
  List empty{};
  List one{Item(ItemKind::Home, "")};
  List three{Item(ItemKind::Home, ""), Item(ItemKind::File, "music"), Item(ItemKind::File, "a.mp3", 0)};
  List twoOfThree{Item(ItemKind::Home, ""), Item(ItemKind::File, "MUSIC")};

  struct SizeCase {
    // A pointer, because copying a List would copy P and free the same memory twice.
    const List* l;
    UINT size;
  };
  // The third size is 2 for the terminator, 42 for the nameless Home item and 42 + 5 for each of
  // the two names of five letters.
  for (const SizeCase& c : {SizeCase{&empty, 2u}, SizeCase{&one, 44u}, SizeCase{&three, 2u + 42 + 47 + 47}})
    EXPECT_EQ(ILGetSize(c.l->P), c.size);
  EXPECT_EQ(ILGetSize(nullptr), 0u);

  EXPECT_EQ(ILFindLastID(one.P), one.P);
  // With no items the last ID is the terminator itself, which stands at the start of the list.
  EXPECT_EQ(ILFindLastID(empty.P), empty.P);
  EXPECT_EQ(reinterpret_cast<BYTE*>(ILFindLastID(three.P)) - reinterpret_cast<BYTE*>(three.P), 42 + 47);
  // Stepping on from a terminator gives null, while stepping over the sole item of a list gives
  // the address of the terminator, 42 bytes in.
  EXPECT_EQ(ILGetNext(empty.P), nullptr);
  EXPECT_EQ(reinterpret_cast<BYTE*>(ILGetNext(one.P)) - reinterpret_cast<BYTE*>(one.P), 42);

  List joined(ILCombine(empty.P, one.P));
  EXPECT_EQ(joined.Bytes(), one.Bytes());
  List joinedNull(ILCombine(three.P, nullptr));
  EXPECT_EQ(joinedNull.Bytes(), three.Bytes());
  List clone(ILClone(three.P));
  EXPECT_EQ(clone.Bytes(), three.Bytes());
  EXPECT_TRUE(ILIsEqual(clone.P, three.P));
  // The clone of the first item is a complete list with a terminator of its own, so it equals the
  // list holding just Home.
  List first(ILCloneFirst(three.P));
  EXPECT_TRUE(ILIsEqual(first.P, one.P));

  // Parent and equality: names compare exactly, not ignoring case.
  List parent(ILClone(three.P));
  ASSERT_TRUE(ILRemoveLastID(parent.P));
  EXPECT_EQ(ILGetSize(parent.P), 2u + 42 + 47);
  // TRUE demands the direct parent; FALSE accepts an ancestor further up, as Home is for "a.mp3".
  // A list is not its own parent in either sense shown here.
  EXPECT_TRUE(ILIsParent(parent.P, three.P, TRUE));
  EXPECT_TRUE(ILIsParent(one.P, three.P, FALSE));
  EXPECT_FALSE(ILIsParent(one.P, three.P, TRUE));
  EXPECT_FALSE(ILIsParent(three.P, three.P, FALSE));
  EXPECT_TRUE(ILIsParent(empty.P, one.P, TRUE));
  EXPECT_FALSE(ILIsParent(twoOfThree.P, three.P, TRUE));
  EXPECT_FALSE(ILIsEqual(twoOfThree.P, parent.P));
  EXPECT_FALSE(ILIsEqual(nullptr, empty.P));
  // The result points into the longer list and is not a copy, so it must not be freed.
  EXPECT_EQ(ILFindChild(parent.P, three.P), ILFindLastID(three.P));
  EXPECT_EQ(ILFindChild(twoOfThree.P, three.P), nullptr);
  // Items of the same name from another moment are the same item.
  ItemData later = Item(ItemKind::File, "music");
  // The write time is stored in the item's bytes, so the two lists differ in memory and ILIsEqual
  // cannot be a plain byte comparison.
  later.WriteTime = 99;
  List other{Item(ItemKind::Home, ""), later};
  EXPECT_TRUE(ILIsEqual(other.P, parent.P));

  List cut(ILClone(one.P));
  EXPECT_TRUE(ILRemoveLastID(cut.P));
  // Removing the last item puts the terminator where its size field was, leaving a valid empty
  // list, from which nothing more can be removed.
  EXPECT_EQ(cut.Bytes().substr(0, 2), std::string(2, '\0'));
  EXPECT_FALSE(ILRemoveLastID(cut.P));
}

TEST(ShellIDList, ValidateRefusesBrokenLists) {
  List three{Item(ItemKind::Home, ""), Item(ItemKind::File, "music"), Item(ItemKind::File, "a.mp3", 0)};
  const std::string good = three.Bytes();
  EXPECT_EQ(ILValidate(good.data(), good.size()), good.size());
  // Bytes after the terminator are not looked at: the result is the list's own length, not the
  // length of the buffer.
  EXPECT_EQ(ILValidate(good.data(), good.size() + 10), good.size());
  struct Broken {
    const char* what;
    std::string bytes;
  };
  std::string badKind = good;
  // Offset 2 holds the kind of the first item, after the two size bytes.
  badKind[2] = 9;
  std::string badName = good;
  // The second item starts at 42 and its name length lies 40 bytes in. Seven does not fit an item
  // that has room for the five bytes of "music".
  badName[42 + 40] = 7;
  std::string tooShort = good;
  // Ten is less than the 42 bytes that an item needs even without a name.
  tooShort[0] = 10;
  std::string huge = good;
  huge[0] = char(0xFF);
  huge[1] = char(0xFF);
  for (const Broken& b :
       {Broken{"cut off", good.substr(0, good.size() - 1)}, Broken{"no terminator", good.substr(0, good.size() - 2)},
        Broken{"unknown kind", badKind}, Broken{"name length", badName}, Broken{"small item", tooShort},
        Broken{"item past the end", huge}, Broken{"one byte", std::string(1, '\0')}}) {
    EXPECT_EQ(ILValidate(b.bytes.data(), b.bytes.size()), 0u) << b.what;
  }
  EXPECT_EQ(ILValidate(std::string(2, '\0').data(), 2), 2u);
}

TEST(ShellIDList, PathsOfLists) {
  // The Home item stores no path, so the expected paths take their start from this variable.
  testsupport::ScopedEnv home("HOME", "/home/someone");
  ItemData volume = Item(ItemKind::Volume, "/");
  List inHome{Item(ItemKind::Home, ""), Item(ItemKind::File, "Музыка"), Item(ItemKind::File, "a.mp3", 0)};
  // The volume's name already ends in a slash, and joining must not double it: "/" and "etc" give
  // "/etc".
  List onVolume{Item(ItemKind::Computer, ""), volume, Item(ItemKind::File, "etc")};
  List computer{Item(ItemKind::Computer, "")};
  // "a.mp3" lacks the folder flag, so an item below it has no path.
  List throughFile{Item(ItemKind::Home, ""), Item(ItemKind::File, "a.mp3", 0), Item(ItemKind::File, "x", 0)};
  EXPECT_EQ(ShellPathOfIDList(inHome.P), "/home/someone/Музыка/a.mp3");
  EXPECT_EQ(ShellPathOfIDList(onVolume.P), "/etc");
  EXPECT_EQ(ShellPathOfIDList(computer.P), "");
  EXPECT_EQ(ShellPathOfIDList(throughFile.P), "");
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(inHome.P, path));
  EXPECT_STREQ(path, "/home/someone/Музыка/a.mp3");
  // A failed call still overwrites the buffer with an empty string, so the previous path does not
  // linger.
  EXPECT_FALSE(SHGetPathFromIDListA(computer.P, path));
  EXPECT_STREQ(path, "");
  char16_t wide[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(onVolume.P, wide));
  EXPECT_EQ(std::u16string(wide), u"/etc");
  // A name that would climb out of its folder names nothing.
  List climbing{Item(ItemKind::Home, ""), Item(ItemKind::File, ".."), Item(ItemKind::File, "x", 0)};
  EXPECT_EQ(ShellPathOfIDList(climbing.P), "");
}

}  // namespace idlisttest

namespace idlisttest {

// The folder chooser plugs in; without one the call fails and says why.
TEST(ShellBrowse, ForwardsToTheInstalledChooser) {
  BROWSEINFOA info;
  char name[MAX_PATH] = "x";
  info.pszDisplayName = name;
  info.lpszTitle = "Выберите папку";
  ShellFolderChooser old = SetShellFolderChooser(nullptr);
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // The chooser is handed the wide structure even when the caller used the ANSI call; the flag
  // tells which it was. Returning null on a wrong flag or title makes the assertion below fail.
  SetShellFolderChooser([](BROWSEINFOW* w, BOOL ansi) -> LPITEMIDLIST {
    if (!ansi || std::u16string(w->lpszTitle) != u"Выберите папку") return nullptr;
    std::u16string chosen = u"Музыка";
    std::copy(chosen.begin(), chosen.end(), w->pszDisplayName);
    LPITEMIDLIST home = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &home);
    return home;
  });
  List chosen(SHBrowseForFolderA(&info));
  // Put back before the assertion, which may leave the test early.
  SetShellFolderChooser(old);
  ASSERT_NE(chosen.P, nullptr);
  EXPECT_STREQ(name, "Музыка");
  // One Home item without a name: 42 + 2.
  EXPECT_EQ(ILGetSize(chosen.P), 44u);
}

}  // namespace idlisttest
