/*
 * Exercises assignment between persistent objects, the pointer list, the string list and the
 * memory, string and file streams. No state passes between tests: lists and streams are locals,
 * and the file tests work in a temporary folder. Inside a test the statements form one running
 * sequence, so an expected index, count or position depends on the lines above it, and inserting a
 * step shifts what follows. Failures are checked through MessageOf with an exception class and the
 * exact text, so rewording a message breaks these tests.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/Errors.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ExceptionText.h"

namespace {

// Has no assignment code of its own, so pairing it with a string list fails in both directions.
// The overridden class name is what the error text prints.
class TThing : public TPersistent {
public:
  std::string ClassName() const override { return "TThing"; }
};

using testsupport::MessageOf;

// Copies the lines out by index, so one comparison covers count, order and content.
std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Persistent, UnknownPairingRaisesAssignError) {
  TThing thing;
  TStringList list;
  // The source is named first and the target second, whichever side the call is made on. A null
  // source is reported as "nil".
  EXPECT_EQ(MessageOf<EConvertError>([&] { list.Assign(&thing); }), "Cannot assign a TThing to a TStringList");
  EXPECT_EQ(MessageOf<EConvertError>([&] { thing.Assign(&list); }), "Cannot assign a TStringList to a TThing");
  EXPECT_EQ(MessageOf<EConvertError>([&] { list.Assign(nullptr); }), "Cannot assign a nil to a TStringList");
}

TEST(List, EditingAndBounds) {
  int a = 1, b = 2, c = 3, d = 4;
  TList list;
  EXPECT_EQ(list.Add(&a), 0);
  list.Add(&b);
  list.Add(&c);
  list.Insert(0, &d);  // d a b c
  EXPECT_EQ(list.IndexOf(&b), 2);
  list.Move(0, 3);  // a b c d
  EXPECT_EQ(list.Items(3), &d);
  list.Exchange(0, 1);  // b a c d
  EXPECT_EQ(list.First(), &b);
  // Remove returns the index the item had: in b a c d, c sits at 2. A second try finds nothing and
  // gives -1 without raising.
  EXPECT_EQ(list.Remove(&c), 2);
  EXPECT_EQ(list.Remove(&c), -1);
  list.Delete(0);  // a d
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Last(), &d);
  // With two items Get accepts 0 and 1, while Insert also accepts 2, the place after the last
  // item. That is why the failing insert uses 3.
  EXPECT_EQ(MessageOf<EListError>([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Insert(3, &a); }), "List index out of bounds (3)");
  EXPECT_EQ(list.Count(), 2);
  // The null entry raises the count to 3, and Pack drops it again.
  list.Add(nullptr);
  list.Pack();
  EXPECT_EQ(list.Count(), 2);
  // Extract hands the pointer back and takes it out of the list.
  EXPECT_EQ(list.Extract(&a), &a);
  EXPECT_EQ(list.Count(), 1);
}

TEST(List, CapacityGrowsInTheFrameworkSteps) {
  TList list;
  std::vector<int> seen;
  for (int i = 0; i < 100; ++i) {
    list.Add(nullptr);
    // Records a capacity when it differs from the last one seen, so the vector holds the growth
    // steps and not a hundred entries.
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  // The list grows by 4 up to 12, by 16 up to 76, then by a quarter rounded down: 76 + 19 = 95 and
  // 95 + 23 = 118.
  EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  // The list holds 100 items, so a capacity of 10 could not contain them and is refused.
  EXPECT_THROW(list.SetCapacity(10), EListError);
}

TEST(List, SortSurvivesAnInconsistentComparison) {
  std::vector<int> values = {5, 3, 9, 1, 7, 3, 8, 2, 6, 4};
  TList list;
  // The loop variable must be a reference, because the list stores addresses. A copy would be gone
  // after its pass, leaving dangling pointers for the sort.
  for (int& v : values) list.Add(&v);
  list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LE(*static_cast<int*>(list.Get(i - 1)), *static_cast<int*>(list.Get(i)));
  // A comparison that always says "less" must not walk out of the list.
  list.Sort([](void*, void*) { return -1; });
  // The opposite lie, "greater" for each pair, must end too. No order can be expected from it, so
  // just the count is checked.
  list.Sort([](void*, void*) { return 1; });
  EXPECT_EQ(list.Count(), 10);
}

TEST(StringList, TextSplitsAtEveryLineBreak) {
  TStringList list;
  // CR LF counts as one break, but LF followed by CR counts as two, which produces the empty line
  // between d and e.
  list.SetText("a\r\nb\nc\rd\n\re");
  EXPECT_EQ(Lines(list), (V{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  // A final break ends the line x and does not start an empty one, so Text and SetText round-trip.
  list.SetText("x\r\n");
  EXPECT_EQ(Lines(list), (V{"x"}));
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  // Spaces outside quotes separate items as commas do, and spaces around a comma add nothing. Two
  // commas in a row give an empty item, and a doubled quote inside quotes stands for one quote.
  list.SetCommaText(" a b,\"c d\",,\"e\"\"f\" , g");
  EXPECT_EQ(Lines(list), (V{"a", "b", "c d", "", "e\"f", "g"}));
  EXPECT_EQ(list.CommaText(), "a,b,\"c d\",,\"e\"\"f\",g");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(list));
  list.Clear();
  // A lone empty line is written as a pair of quotes, whereas the empty item above stays bare
  // between its commas.
  list.Add("");
  EXPECT_EQ(list.CommaText(), "\"\"");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  // The first equals sign splits name from value, so Title has the value A=B. A line without one
  // has an empty name.
  list.SetText("Artist=Someone\nTitle=A=B\nplain");
  EXPECT_EQ(list.Names(0), "Artist");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("title"), "A=B");
  EXPECT_EQ(list.Values("missing"), "");
  // An unknown name is appended at the end, while a known one is replaced where it stands.
  list.SetValue("Year", "1999");
  list.SetValue("Artist", "Other");
  EXPECT_EQ(Lines(list), (V{"Artist=Other", "Title=A=B", "plain", "Year=1999"}));
  // Setting an empty value deletes the line, so Year moves from index 3 to 2.
  list.SetValue("Title", "");
  EXPECT_EQ(list.IndexOfName("Title"), -1);
  EXPECT_EQ(list.ValueFromIndex(2), "1999");
}

TEST(StringList, SortedListsKeepLocaleOrderAndTheirRules) {
  TStringList list;
  list.Add("pear");
  list.Add("Apple");
  list.Add("banana");
  TObject marker;
  list.PutObject(0, &marker);
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (V{"Apple", "banana", "pear"}));
  EXPECT_EQ(list.Objects(2), &marker);  // the object travels with its line
  EXPECT_EQ(list.Add("APPLE"), 0);  // dupIgnore: the existing index
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf("BANANA"), 1);
  int index = -1;
  // On a miss Find still sets the index to where the text would go: cherry belongs between banana
  // (1) and pear, hence 2.
  EXPECT_FALSE(list.Find("cherry", index));
  EXPECT_EQ(index, 2);
  list.SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("Pear"); }), "String list does not allow duplicates");
  list.SetDuplicates(dupAccept);
  list.Add("Pear");
  EXPECT_EQ(list.Count(), 4);
  // Insert and Put name a position themselves and could break the order, so a sorted list refuses
  // them. Add chooses the position itself and stays allowed.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted string list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Put(0, "x"); }), "Operation not allowed on sorted string list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(9); }), "List index out of bounds (9)");
}

TEST(StringList, CaseSensitiveListsTellCaseApart) {
  TStringList list;
  list.Add("abc");
  EXPECT_EQ(list.IndexOf("ABC"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ABC"), -1);
  list.SetSorted(true);
  // Duplicates are still ignored by default here, so the count of 2 shows that abc and ABC are
  // compared as different lines.
  list.Add("ABC");
  EXPECT_EQ(list.Count(), 2);
}

TEST(StringList, EventsFireOutsideUpdatesOnly) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changing;
  };
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  // The three edits inside the update raise one event of each kind between them, taking both
  // counters from 1 to 2.
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list.SetText("x\ny");  // one change for the whole text
  EXPECT_EQ(changed, 3);
}

// A handler that refuses the change at the end of a whole-list update is an error the
// caller sees (it used to end the program from inside a destructor), and the list is not
// left updating.
TEST(StringList, ChangeHandlerErrorAfterAnUpdateReachesTheCaller) {
  TStringList list;
  list.OnChange = [](TObject*) { throw Exception("refused"); };
  // The handler throws after the lines are stored, so the list keeps both items.
  EXPECT_THROW(list.SetCommaText("a,b"), Exception);
  EXPECT_EQ(list.Count(), 2);
  list.OnChange = nullptr;
  int changed = 0;
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("c");  // outside any update again: the event fires at once
  EXPECT_EQ(changed, 1);
}

TEST(StringList, MoveAndExchangeKeepObjects) {
  TStringList list;
  TObject o0, o3;
  list.SetText("l0\nl1\nl2\nl3");
  list.PutObject(0, &o0);
  list.PutObject(3, &o3);
  // Move takes the line out and puts it back at the target index, so l0 to l2 shift down by one
  // place and the objects shift with them.
  list.Move(3, 0);
  EXPECT_EQ(Lines(list), (V{"l3", "l0", "l1", "l2"}));
  EXPECT_EQ(list.Objects(0), &o3);
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(0), &o0);
  EXPECT_EQ(list.Objects(1), &o3);
  TStringList copy;
  copy.Assign(&list);
  EXPECT_TRUE(copy.Equals(list));
  // The copy holds the same object pointer, not a duplicate of the object.
  EXPECT_EQ(copy.Objects(1), &o3);
}

TEST(StringList, FilesRoundTripAndFailuresNameTheFile) {
  testsupport::TempDir dir;
  TStringList list;
  list.SetText("first\n\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB9");
  std::string name = dir.file("list.txt");
  list.SaveToFile(name);
  // The non-ASCII bytes are written unchanged with no byte order mark in front, and the last line
  // gets its CR LF too.
  EXPECT_EQ(testsupport::ReadAll(name), "first\r\n\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB9\r\n");
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_TRUE(back.Equals(list));
  std::string missing = dir.file("missing.txt");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { back.LoadFromFile(missing); }),
            "Cannot open file \"" + missing + "\". " + SystemErrorMessage(ERROR_FILE_NOT_FOUND));
  // The failed load leaves the two lines read earlier in place.
  EXPECT_EQ(back.Count(), 2);
  std::string noFolder = dir.file("no/such/folder.txt");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { list.SaveToFile(noFolder); }),
            "Cannot create file \"" + noFolder + "\". " + SystemErrorMessage(ERROR_PATH_NOT_FOUND));
}

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  EXPECT_EQ(m.Seek(-2, soFromEnd), 3);
  char buf[8] = {};
  // From position 3 of 5 just two bytes remain, so Read returns a short count without raising. The
  // zeroed buffer supplies the terminator for the string comparison.
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_STREQ(buf, "lo");
  EXPECT_EQ(m.Seek(-10, soFromCurrent), 5);  // before the start: stays put
  m.SetPosition(8);
  m.WriteBuffer("!", 1);  // the gap is zero-filled
  EXPECT_EQ(m.Size(), 9);
  EXPECT_EQ(std::memcmp(m.Memory(), "hello\0\0\0!", 9), 0);
  // Two of the nine bytes are left, and ReadBuffer raises where Read would return a short count.
  m.SetPosition(7);
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 3); }), "Stream read error");
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  // Growing again shows zeros, never the bytes that were cut off.
  m.SetSize(5);
  EXPECT_EQ(std::memcmp(m.Memory(), "he\0\0\0", 5), 0);
  m.SetSize(2);
  m.SetPosition(4);
  m.WriteBuffer("?", 1);
  EXPECT_EQ(std::memcmp(m.Memory(), "he\0\0?", 5), 0);
  m.SetSize(2);
  TMemoryStream copy;
  // A count of 0 copies the whole source from its start: m stands at its end, yet two bytes
  // arrive.
  EXPECT_EQ(copy.CopyFrom(m, 0), 2);
  EXPECT_EQ(std::memcmp(copy.Memory(), "he", 2), 0);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
}

TEST(Streams, StringStream) {
  TStringStream s("abcdef");
  s.SetPosition(2);
  EXPECT_EQ(s.ReadString(2), "cd");
  s.WriteString("XYZ");  // overwrites and extends, keeps nothing stale
  EXPECT_EQ(s.DataString(), "abcdXYZ");
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.DataString(), "abc");
}

TEST(Streams, FileStreamOpensCreatesAndShares) {
  testsupport::TempDir dir;
  std::string name = dir.file("data.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.Size(), 10);
    // Cutting the file to 4 bytes pulls the position back from 10 to the new end.
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    f.Seek(0, soFromEnd);
    f.WriteBuffer("X", 1);
  }
  EXPECT_EQ(testsupport::ReadAll(name), "0123X");
  {
    TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
    // Someone else may read, but not write, while the reader denies writing.
    TFileStream other(name, fmOpenRead | fmShareDenyNone);
    // The new stream would share freely, but the reader's deny-write mode is what refuses it.
    EXPECT_THROW(TFileStream(name, fmOpenWrite | fmShareDenyNone), EFOpenError);
    char buf[5];
    reader.Seek(1, soFromBeginning);
    EXPECT_EQ(reader.Read(buf, 5), 4);
    EXPECT_EQ(std::string(buf, 4), "123X");
    EXPECT_EQ(MessageOf<EWriteError>([&] { reader.WriteBuffer("a", 1); }), "Stream write error");
  }
  // Exclusive access is possible here because the block above has closed both readers.
  TFileStream writer(name, fmOpenReadWrite | fmShareExclusive);
  EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
  TMemoryStream m;
  EXPECT_THROW(m.LoadFromFile(name), EFOpenError);
}

TEST(Streams, MemoryStreamFiles) {
  testsupport::TempDir dir;
  std::string name = dir.file("m.bin");
  TMemoryStream m;
  // The data starts with a zero byte, so treating it as a C string would lose it all.
  m.WriteBuffer("\0\1\2", 3);
  m.SaveToFile(name);
  TMemoryStream back;
  back.LoadFromFile(name);
  ASSERT_EQ(back.Size(), 3);
  EXPECT_EQ(std::memcmp(back.Memory(), "\0\1\2", 3), 0);
}
