/*
 * Checks the code that measures, cuts, joins, compares and streams shell item lists. The small
 * lists are written out byte by byte, so sizes and offsets can be worked out by hand, and others
 * come from real paths in a temporary folder. Stream output is compared with stored files and read
 * back, and damaged input must be refused or cut short. Lists returned by the library belong to
 * the test, which frees them or hands them to a TPIDLList.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/CodePages.h"
#include "shell/GrovePIDLTools.h"
#include "shell/OLEGrovePIDLTools.h"
#include "shell/uoPIDL.h"
#include "tests/support/TestSupport.h"

namespace pidltools_test {

using GrovePIDLTools::TPIDLList;
using GrovePIDLTools::TPIDLManager;

// Lists are built from raw bytes: item counts then payload, ended by 00 00.
struct Bytes {
  // List() points into this string, so cutting a list changes the bytes here. Keep the object
  // alive and the string unchanged in length while the pointer is in use.
  std::string Data;
  LPITEMIDLIST List() { return reinterpret_cast<LPITEMIDLIST>(Data.data()); }
};
// Each count includes its own two bytes, so the list is 5 + 4 + 3 + 2 = 14 bytes long. The length
// is passed because the text holds zero bytes. "abc" is a literal of its own, as its letters would
// otherwise be read as part of the hex escape.
Bytes ThreeItems() {
  return {
      std::string("\x05\x00"
                  "abc"
                  "\x04\x00\x01\x02"
                  "\x03\x00z"
                  "\x00\x00",
                  14)};
}
Bytes OneItem() { return {std::string("\x03\x00z\x00\x00", 5)}; }
Bytes Empty() { return {std::string("\x00\x00", 2)}; }

// Copies the whole list with its terminator, as measured by IDListByteSize, so two lists can be
// compared as strings.
std::string ListBytes(LPCITEMIDLIST list) {
  return std::string(reinterpret_cast<const char*>(list), static_cast<std::size_t>(TPIDLManager::IDListByteSize(list)));
}

class PIDLManagerTest : public ::testing::Test {
protected:
  std::unique_ptr<TPIDLManager> manager = TPIDLManager::Create();
};

TEST_F(PIDLManagerTest, MeasuresWalksAndCuts) {
  Bytes three = ThreeItems(), one = OneItem(), empty = Empty();
  // A null list has size 0 and does not count as empty; a lone terminator has size 2 and does. The
  // last item of three starts at 5 + 4 = 9.
  struct Case {
    LPITEMIDLIST list;
    int size, items;
    bool isEmpty;
    std::ptrdiff_t lastOffset;  // -1: null
  } cases[] = {
      {nullptr, 0, 0, false, -1},
      {empty.List(), 2, 0, true, 0},
      {one.List(), 5, 1, false, 0},
      {three.List(), 14, 3, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(TPIDLManager::IDListByteSize(c.list), c.size);
    EXPECT_EQ(TPIDLManager::ItemCount(c.list), c.items);
    EXPECT_EQ(TPIDLManager::IsEmptyIDList(c.list), c.isEmpty);
    LPITEMIDLIST last = TPIDLManager::LastItem(c.list);
    if (c.lastOffset < 0) EXPECT_EQ(last, nullptr);
    else EXPECT_EQ(reinterpret_cast<char*>(last) - reinterpret_cast<char*>(c.list), c.lastOffset);
  }
  EXPECT_EQ(reinterpret_cast<char*>(TPIDLManager::NextItem(three.List())) - three.Data.data(), 5);

  // Cutting the only item leaves an empty list, and cutting an empty list changes nothing.
  TPIDLManager::TruncateLastItem(one.List());
  EXPECT_TRUE(TPIDLManager::IsEmptyIDList(one.List()));
  TPIDLManager::TruncateLastItem(empty.List());
  EXPECT_EQ(empty.Data, std::string("\x00\x00", 2));
  LPITEMIDLIST cut = nullptr;
  WORD cutSize = 0;
  // This form also returns where it cut and the count it overwrote, here 3 for the "z" item, so
  // the cut can be undone.
  TPIDLManager::TruncateLastItem(three.List(), cut, cutSize);
  EXPECT_EQ(TPIDLManager::ItemCount(three.List()), 2);
  EXPECT_EQ(cutSize, 3);
  // The two count bytes are all that has to be restored. The cut is at offset 9, an odd address
  // within the list, hence memcpy.
  std::memcpy(cut, &cutSize, 2);  // put back
  EXPECT_EQ(three.Data, ThreeItems().Data);
}

TEST_F(PIDLManagerTest, JoinsAndCopies) {
  Bytes three = ThreeItems(), one = OneItem(), empty = Empty();
  // The terminator of the first list is dropped: one item and three items make 3 + 14 = 17 bytes.
  // Null counts as an empty list here, so two nulls still give a list of 2 bytes.
  struct Case {
    LPCITEMIDLIST first, second;
    std::string expected;
  } cases[] = {
      {empty.List(), one.List(), one.Data},
      {one.List(), nullptr, one.Data},
      {nullptr, nullptr, empty.Data},
      {one.List(), three.List(), std::string("\x03\x00z", 3) + three.Data},
  };
  for (const Case& c : cases) {
    LPITEMIDLIST joined = manager->JoinIDLists(c.first, c.second);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(ListBytes(joined), c.expected);
    // Takes the pointer by reference and sets it to null, which FreeIDList below does not do.
    manager->FreeAndClearIDList(joined);
    EXPECT_EQ(joined, nullptr);
  }
  // Unlike a join, a copy of null is null.
  EXPECT_EQ(manager->CopyIDList(nullptr), nullptr);
  LPITEMIDLIST copy = manager->CopyIDList(three.List());
  EXPECT_EQ(ListBytes(copy), three.Data);
  manager->FreeIDList(copy);

  // The OLE library's manager joins alike.
  auto ole = OLEGrovePIDLTools::TPIDLManager::Create();
  LPITEMIDLIST oleJoined = ole->JoinIDLists(one.List(), nullptr);
  EXPECT_EQ(ListBytes(oleJoined), one.Data);
  // This result is released through the COM task allocator, not through the manager.
  CoTaskMemFree(oleJoined);
}

TEST_F(PIDLManagerTest, StartsWithLeavesTheListAlone) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "f.txt", "x");
  LPITEMIDLIST folder = uoPIDL::ParsePathToIDList(dir.path().string());
  LPITEMIDLIST file = uoPIDL::ParsePathToIDList(dir.file("f.txt"));
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(file, nullptr);
  // Kept to show that the comparisons leave the bytes of the longer list as they were.
  const std::string before = ListBytes(file);
  EXPECT_TRUE(TPIDLManager::StartsWithIDList(file, folder));
  // A list counts as a prefix of itself.
  EXPECT_TRUE(TPIDLManager::StartsWithIDList(file, file));
  EXPECT_FALSE(TPIDLManager::StartsWithIDList(folder, file));  // longer prefix
  EXPECT_FALSE(TPIDLManager::StartsWithIDList(nullptr, folder));
  EXPECT_EQ(ListBytes(file), before);
  // True asks for a direct parent, which holds for a file lying in the folder.
  EXPECT_TRUE(GrovePIDLTools::ILIsParent(folder, file, true));
  EXPECT_FALSE(GrovePIDLTools::ILIsEqual(folder, nullptr));
  manager->FreeIDList(folder);
  manager->FreeIDList(file);
}

TEST_F(PIDLManagerTest, StreamRecordsMatchGoldenBytes) {
  Bytes three = ThreeItems(), empty = Empty();
  TMemoryStream stream;
  // A record is a four-byte length followed by the list with its terminator: 4 + 14, then 4 + 2,
  // then 4 for the null, 28 bytes together.
  manager->WriteIDList(&stream, three.List());
  manager->WriteIDList(&stream, empty.List());
  manager->WriteIDList(&stream, nullptr);
  const std::string written(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  EXPECT_EQ(written, testsupport::ReadAll(testsupport::DataDir() / "shell" / "idlist_records.bin"));

  // The same stream is read from its start; each call leaves the position at the next record.
  stream.SetPosition(0);
  LPITEMIDLIST a = manager->ReadIDList(&stream);
  LPITEMIDLIST b = manager->ReadIDList(&stream);
  const std::int64_t beforeNil = stream.Position();
  LPITEMIDLIST c = manager->ReadIDList(&stream);
  EXPECT_EQ(ListBytes(a), three.Data);
  // An empty list and a null one stay distinct through the stream.
  EXPECT_EQ(ListBytes(b), empty.Data);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(stream.Position() - beforeNil, 4);  // a nil record is its length alone
  manager->FreeIDList(a);
  manager->FreeIDList(b);
  // No stream gives null, while a bad record throws.
  EXPECT_EQ(manager->ReadIDList(nullptr), nullptr);
}

// A stored length is believed only when the bytes are there and hold exactly one list.
TEST_F(PIDLManagerTest, ReadIDListRefusesBadRecords) {
  // Each record starts with its length, low byte first. The first claims 0x40000000 bytes with 2
  // behind it. A count of one cannot be valid, because a count covers its own two bytes.
  const struct {
    const char* name;
    std::string record;
  } cases[] = {
      {"length beyond the data",
       std::string("\x00\x00\x00\x40"
                   "\x00\x00",
                   6)},
      {"length one byte short",
       std::string("\x05\x00\x00\x00"
                   "\x03\x00z\x00",
                   8)},
      {"item count past the end",
       std::string("\x04\x00\x00\x00"
                   "\x09\x00\x00\x00",
                   8)},
      {"terminator before the end",
       std::string("\x06\x00\x00\x00"
                   "\x00\x00\x03\x00z\x00",
                   10)},
      {"item count of one",
       std::string("\x04\x00\x00\x00"
                   "\x01\x00\x00\x00",
                   8)},
      {"no terminator",
       std::string("\x03\x00\x00\x00"
                   "\x03\x00z",
                   7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream stream(c.record);
    // A bad record must throw, since null is the valid result for a nil record.
    EXPECT_THROW(manager->ReadIDList(&stream), EReadError);
  }
}

TEST(PIDLListTest, StreamMatchesGoldenBytesAndReadsBack) {
  Bytes three = ThreeItems(), empty = Empty();
  const std::string golden = testsupport::ReadAll(testsupport::DataDir() / "shell" / "pidllist_stream.bin");
  {
    TPIDLList list;
    // AddCopy leaves the original with the test, whose bytes are not from the list's allocator.
    // The null added below must keep its place as an entry.
    list.AddCopy(three.List());
    list.AddCopy(empty.List());
    list.Add(nullptr);
    TMemoryStream stream;
    ASSERT_TRUE(list.SaveToStream(stream));
    EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())), golden);
  }
  TPIDLList list;
  TStringStream in(golden);
  ASSERT_TRUE(list.LoadFromStream(in));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(ListBytes(list.Items(0)), three.Data);
  EXPECT_EQ(ListBytes(list.Items(1)), empty.Data);
  EXPECT_EQ(list.Items(2), nullptr);

  // A damaged stream keeps what came before the damage.
  TPIDLList partial;
  // The 8 missing bytes reach back into the second entry, so the first is the last whole one.
  // Loading reports false but does not clear the list.
  TStringStream cut(golden.substr(0, golden.size() - 8));
  EXPECT_FALSE(partial.LoadFromStream(cut));
  EXPECT_EQ(partial.Count(), 1);
}

// The lists of real paths survive a stream; the list releases them when it goes (the
// sanitizer build checks that nothing leaks).
TEST(PIDLListTest, TemporaryPathsSurviveAStreamRoundTrip) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub dir");
  testsupport::WriteAll(dir.path() / "sub dir" / "песня.mp3", "x");
  testsupport::WriteAll(dir.path() / "曲.flac", "x");
  const std::string paths[] = {dir.path().string(), (dir.path() / "sub dir").string(),
                               (dir.path() / "sub dir" / "песня.mp3").string(), dir.file("曲.flac")};
  TPIDLList original;
  for (const std::string& path : paths) {
    LPITEMIDLIST list = uoPIDL::ParsePathToIDList(path);
    ASSERT_NE(list, nullptr) << path;
    // The list takes over the pointer, so it is not freed here.
    original.Add(list);
  }
  // Adds a copy of the first entry. Adding the same pointer again would have it released twice.
  OLEGrovePIDLTools::AddIDListCopy(original, original.Items(0));
  TMemoryStream stream;
  ASSERT_TRUE(original.SaveToStream(stream));
  stream.SetPosition(0);
  TPIDLList copy;
  ASSERT_TRUE(copy.LoadFromStream(stream));
  ASSERT_EQ(copy.Count(), original.Count());
  // Compares item by item, as the two lists hold separate memory.
  for (int i = 0; i < copy.Count(); ++i) EXPECT_TRUE(GrovePIDLTools::ILIsEqual(copy.Items(i), original.Items(i))) << i;
  // The deepest path, with a space in the folder and letters outside ASCII in the file name.
  EXPECT_EQ(ShellPathOfIDList(copy.Items(2)), paths[2]);
}

// The desktop's child that shows the personal folder is that folder's own item.
TEST(PersonalFolderDesktopItemTest, FindsTheHomeItemOnTheDesktop) {
  LPITEMIDLIST personal = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &personal), S_OK);
  LPITEMIDLIST found = GrovePIDLTools::PersonalFolderDesktopItem();
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(GrovePIDLTools::ILIsEqual(found, personal));
  // Both lists belong to the caller and are released separately.
  CoTaskMemFree(found);
  CoTaskMemFree(personal);
}

}  // namespace pidltools_test
