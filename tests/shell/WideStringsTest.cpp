/*
 * Checks the UTF-16 string list and the free functions for wide strings and paths. The list tests
 * go from sorting, duplicates, events and growth to splitting text, detecting encodings and a
 * round trip through a file. Two tests use python3 as an independent reference, one to decode a
 * saved file and one to sort by code point. The function tests are mostly tables of inputs and
 * expected results, with temporary directories where real files are needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "shell/GroveWideStrings.h"
#include "tests/support/TestSupport.h"

namespace widestrings_test {

using namespace GroveWideStrings;

// Copies the items out through Count and Strings, so that a whole list can be compared in one
// expectation.
std::vector<std::u16string> Items(const TWideStringList& list) {
  std::vector<std::u16string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

TEST(WideStringListTest, SortedListsAndDuplicates) {
  TWideStringList ignore;
  ignore.SetSorted(true);
  // No duplicates mode is set, so the default applies: "a" equals the stored "A" without regard to
  // case and is dropped, and the first spelling stays.
  for (const char16_t* s : {u"b", u"A", u"a"}) ignore.Add(s);
  EXPECT_EQ(Items(ignore), (std::vector<std::u16string>{u"A", u"b"}));
  EXPECT_EQ(ignore.IndexOf(u"B"), 1);
  EXPECT_EQ(ignore.IndexOf(u"c"), -1);

  TWideStringList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add(u"b");
  error.Add(u"A");
  try {
    error.Add(u"a");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }

  TWideStringList accept;
  accept.SetSorted(true);
  accept.SetDuplicates(dupAccept);
  // Both spellings of "a" are kept and sort before "b" and "c", so the equal items take indexes 0
  // and 1.
  for (const char16_t* s : {u"b", u"a", u"A", u"c"}) accept.Add(s);
  int index = -1;
  EXPECT_TRUE(accept.Find(u"A", index));
  EXPECT_EQ(index, 0);  // the first of the equal items
  // A sorted list chooses the position itself, so an insert at a given index is refused.
  EXPECT_THROW(accept.Insert(0, u"x"), EStringListError);
}

TEST(WideStringListTest, IndexErrorsChangeEventsAndOwnedObjects) {
  TWideStringList list;
  int changes = 0, changing = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.Add(u"x");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changing, 1);
  try {
    list.Get(5);
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Exchange(0, 1), EStringListError);
  // Index 1 equals the count here: Insert accepts it as an append, while Exchange above rejects it
  // because no item is there.
  EXPECT_NO_THROW(list.Insert(1, u"y"));

  // Owned objects are freed with their items.
  struct Counted : TObject {
    explicit Counted(int& n) : Alive(n) { ++Alive; }
    ~Counted() override { --Alive; }
    int& Alive;
  };
  // Declared outside the block, so the counter outlives the list whose destructor frees the second
  // object and writes to it.
  int alive = 0;
  {
    TWideStringList owning;
    owning.SetOwnsObjects(true);
    owning.AddObject(u"a", new Counted(alive));
    owning.AddObject(u"b", new Counted(alive));
    owning.Delete(0);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

TEST(WideStringListTest, GrowsByTheStatedSteps) {
  TWideStringList list;
  std::vector<int> capacities;
  for (int i = 0; i < 90; ++i) {
    list.Add(WideIntToStr(i));
    // Records a capacity only when it differs from the last one, which leaves the growth steps.
    if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
  }
  // The steps are 4 up to 12, then 16 up to 76, then a quarter of the capacity: 76 + 19 = 95,
  // which holds all 90 items.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(WideStringListTest, TextSplitsAtEveryBreak) {
  TWideStringList list;
  // The zero character is added separately because a string built from a literal pointer would end
  // at it. After "h" the form feed ends that line, and each of the two CR LF pairs ends an empty
  // one; the last break opens no further item.
  list.SetText(std::u16string(u"a\r\nb\nc\rd") + u'\0' + u"e\u2028f\u2029g\x0bh\x0c\r\n\r\n");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"", u""}));
  // Text joins with CR LF whatever break was read: the lone LF after "b" comes back as a pair.
  EXPECT_EQ(list.Text().substr(0, 6), u"a\r\nb\r\n");
}

TEST(WideStringListTest, LoadsEachEncoding) {
  // The UTF-16 cases give their byte counts because their data holds zero bytes. FE FF and FF FE
  // select the byte order and do not show up in the first line; without a mark the bytes are read
  // as UTF-8, so D0 9F gives U+041F. A single byte is too short for a mark and must still load.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"big-endian", std::string("\xFE\xFF\x00\x41\x00\x0D\x00\x0A\x00\x42", 10), {u"A", u"B"}},
      {"little-endian", std::string("\xFF\xFE\x41\x00\x0A\x00\x1F\x04", 8), {u"A", u"\u041F"}},
      {"8-bit", "x\r\n\xD0\x9F", {u"x", u"\u041F"}},
      {"one byte", "q", {u"q"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream stream(c.bytes);
    TWideStringList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(Items(list), c.lines);
  }
}

TEST(WideStringListTest, SavedFileReadsBackThroughPython) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir dir;
  const std::string file = dir.file("list.txt");
  TWideStringList list;
  // The empty last item must survive: it shows as the second of the two line breaks that end the
  // expected output.
  for (const char16_t* s : {u"plain", u"Музыка", u"音楽 \U0001F3B5", u""}) list.Add(s);
  list.SaveToFile(AnsiToWide(file));
  EXPECT_EQ(testsupport::ReadAll(file).substr(0, 2), "\xFF\xFE");
  std::string out;
  // Python's utf-16 codec takes the byte order from the mark and drops it. Reading and writing
  // bytes keeps CR LF from being translated on the way.
  ASSERT_EQ(testsupport::Run("python3 -c \"import sys; t=open(sys.argv[1],'rb').read().decode('utf-16'); "
                             "sys.stdout.buffer.write(t.encode('utf-8'))\" '" +
                                 file + "'",
                             &out),
            0);
  EXPECT_EQ(out, "plain\r\nМузыка\r\n音楽 \U0001F3B5\r\n\r\n");

  TWideStringList back;
  back.LoadFromFile(AnsiToWide(file));
  EXPECT_EQ(Items(back), Items(list));
  EXPECT_THROW(back.LoadFromFile(AnsiToWide(dir.file("missing"))), EOSError);
  EXPECT_THROW(TWideFileStream(AnsiToWide(dir.file("missing")), fmOpenRead), EFOpenError);
  // The stream's own error is not lost behind the system's: it is nested inside.
  std::string cause;
  try {
    back.LoadFromFile(AnsiToWide(dir.file("missing")));
  } catch (const EOSError& e) {
    try {
      // Does nothing when no exception is nested; cause then stays empty and the check below
      // fails.
      std::rethrow_if_nested(e);
    } catch (const EFOpenError& inner) {
      cause = inner.Message;
    }
  }
  EXPECT_NE(cause.find("missing"), std::string::npos) << cause;
}

// Code point order is Python's order of str; random texts with surrogates, the private
// use area and U+FFFD sort alike.
TEST(WideStringsTest, CodePointOrderMatchesPython) {
  REQUIRE_TOOL("python3");
  // By code units the order would be reversed, as U+10000 starts with the surrogate D800, which is
  // below FFFD.
  EXPECT_LT(CompareCodePointOrder(u"\uFFFD", u"\U00010000"), 0);
  EXPECT_NE(CompareCodePointOrder(u"a", u"A"), 0);
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(54);
  const char32_t pool[] = {U'a',      U'B',      U'~',          U'\u00E9',     U'\uD7FF',    U'\uE000',
                           U'\uFFFD', U'\uFF21', U'\U00010000', U'\U0001F3B5', U'\U0010FFFF'};
  std::vector<std::u16string> texts;
  for (int i = 0; i < 200; ++i) {
    std::u16string text;
    // n starts at 0 to 4 and counts down through 0, so each text has one to five characters and
    // none is empty.
    for (int n = random() % 5; n >= 0; --n) {
      char32_t c = pool[random() % std::size(pool)];
      if (c > 0xFFFF) {
        // Splits the character into a surrogate pair: U+1F3B5 less 0x10000 is 0xF3B5, whose upper
        // bits 0x3C give D83C and whose low ten bits 0x3B5 give DFB5.
        text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += static_cast<char16_t>(c);
      }
    }
    texts.push_back(text);
  }
  testsupport::TempDir dir;
  std::string input;
  for (const auto& t : texts) input += WideToAnsi(t) + "\n";
  testsupport::WriteAll(dir.path() / "in.txt", input);
  std::string out;
  // The [:-1] drops the empty piece that split leaves after the last line break.
  ASSERT_EQ(testsupport::Run("python3 -c \"import sys; l=open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]; "
                             "sys.stdout.buffer.write(''.join(x+'\\n' for x in sorted(l)).encode('utf-8'))\" '" +
                                 dir.file("in.txt") + "'",
                             &out),
            0);
  std::stable_sort(texts.begin(), texts.end(),
                   [](const std::u16string& a, const std::u16string& b) { return CompareCodePointOrder(a, b) < 0; });
  std::string ours;
  for (const auto& t : texts) ours += WideToAnsi(t) + "\n";
  EXPECT_EQ(ours, out);
}

TEST(WideStringsTest, PathFunctions) {
  // The edge cases: a root keeps its separator, a UNC path has neither directory nor drive, a lone
  // letter is taken as a drive, a dot in a directory name starts no extension, and a name that
  // begins with a dot is all extension.
  const struct {
    std::u16string path, dir, ext, drive;
  } cases[] = {
      {u"C:\\dir\\file.txt", u"C:\\dir", u".txt", u"C:"},
      {u"C:\\file.txt", u"C:\\", u".txt", u"C:"},
      {u"\\\\server\\share\\f.txt", u"", u".txt", u""},
      {u"d", u"d:\\", u"", u""},
      {u"/a/b.txt", u"/a", u".txt", u""},
      {u"/b.txt", u"/", u".txt", u""},
      {u"/a.b/c", u"/a.b", u"", u""},
      {u"C:\\a.b\\c", u"C:\\a.b", u"", u"C:"},
      {u"/x/.hidden", u"/x", u".hidden", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.path));
    EXPECT_EQ(WideExtractFileDir(c.path), c.dir);
    EXPECT_EQ(WideExtractFileExt(c.path), c.ext);
    EXPECT_EQ(WideExtractFileDrive(c.path), c.drive);
  }
  EXPECT_EQ(WideIncludeTrailingBackslash(u""), u"\\");
  EXPECT_EQ(WideIncludeTrailingBackslash(u"C:\\"), u"C:\\");
  EXPECT_EQ(WideIncludeTrailingBackslash(u"C:\\a"), u"C:\\a\\");
  EXPECT_TRUE(IsDriveRoot(u"C:\\"));
  EXPECT_FALSE(IsDriveRoot(u"C:\\a"));
  // Positions count from 1, so 2 is the backslash; 0 and 3 lie outside the string and give false.
  EXPECT_TRUE(IsBackslashAt(u"a\\", 2));
  EXPECT_FALSE(IsBackslashAt(u"a\\", 3));
  EXPECT_FALSE(IsBackslashAt(u"a\\", 0));
  // This result counts from 0: the colon of "xC:\" is at index 2, and -1 means there is none.
  EXPECT_EQ(FindDriveSeparator(u"xC:\\"), 2);
  EXPECT_EQ(FindDriveSeparator(u"/a"), -1);

  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "f", "x");
  EXPECT_TRUE(WideDirectoryExists(AnsiToWide(dir.path().string())));
  EXPECT_FALSE(WideDirectoryExists(AnsiToWide(dir.file("f"))));
  EXPECT_TRUE(WideFileExists(AnsiToWide(dir.file("f"))));
  // Unlike WideDirectoryExists, which rejects a plain file, WideFileExists accepts both files and
  // directories.
  EXPECT_TRUE(WideFileExists(AnsiToWide(dir.path().string())));
  EXPECT_FALSE(WideFileExists(AnsiToWide(dir.file("g"))));
  EXPECT_FALSE(DiskInDrive(u'1'));
}

TEST(WideStringsTest, StringFunctions) {
  // The separator is a global, so its old value is put back after the table for the tests that
  // follow.
  const char old = ThousandSeparator;
  ThousandSeparator = ',';
  const struct {
    std::u16string in, out;
  } thousands[] = {
      {u"1234567", u"1,234,567"}, {u"123", u"123"}, {u"1234", u"1,234"}, {u"123456", u"123,456"}, {u"", u""}};
  for (const auto& c : thousands) EXPECT_EQ(InsertThousandSeparators(c.in), c.out);
  ThousandSeparator = old;

  // The smallest int is written as a difference because 2147483648 does not fit an int; it is the
  // one value whose negation would overflow.
  EXPECT_EQ(WideIntToStr(-2147483647 - 1), u"-2147483648");
  std::u16string s = u"ace";
  WideInsert(u"b", s, 1);
  // Index 9 is past the end of the four characters, so the text stays as it is.
  WideInsert(u"z", s, 9);
  EXPECT_EQ(s, u"abce");
  const char16_t text[] = u"abcabc";
  EXPECT_EQ(StrLenW(text), 6);
  EXPECT_EQ(StrScanW(text, u'b'), text + 1);
  EXPECT_EQ(StrRScanW(text, u'b'), text + 4);
  EXPECT_EQ(StrScanW(text, u'x'), nullptr);
  EXPECT_EQ(StrPosW(text, u"ca"), text + 2);
  // An empty pattern finds nothing, whereas strstr would return the start of the text.
  EXPECT_EQ(StrPosW(text, u""), nullptr);
  EXPECT_EQ(StrPosW(u"ab", u"abc"), nullptr);
  char16_t moved[] = u"abcdef";
  // Source and target overlap by three units. A plain forward copy would read units it had already
  // overwritten and give "aaaaaf".
  StrMoveW(moved + 1, moved, 4);
  EXPECT_EQ(std::u16string(moved), u"aabcdf");
  std::u16string swap = u"\u0102" + std::u16string(1, u'\0') + u"\u0304";
  ByteSwapW(swap);
  EXPECT_EQ(swap[0], u'\u0201');
  EXPECT_EQ(swap[2], u'\u0304');  // after the terminator: untouched
  EXPECT_EQ(WideLowerCase(u"ÄBC Ж"), u"äbc ж");
  std::u16string upper = u"äbc";
  StrUpperInPlaceW(upper);
  EXPECT_EQ(upper, u"ÄBC");
  EXPECT_EQ(CompareTextW(u"abc", u"ABC"), 0);
  EXPECT_LT(CompareTextW(u"abc", u"abd"), 0);

  STRRET cstr;
  cstr.uType = STRRET_CSTR;
  std::strcpy(cstr.cStr, "Музыка");
  std::u16string out = u"old";
  StrRetToWide(cstr, nullptr, out);
  EXPECT_EQ(out, u"Музыка");
  STRRET wstr;
  // Eight bytes hold three UTF-16 units and the terminator.
  wstr.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc(8));
  std::memcpy(wstr.pOleStr, u"abc", 8);
  StrRetToWide(wstr, nullptr, out);  // the sanitizer build checks the string is released
  EXPECT_EQ(out, u"abc");
  STRRET offset;
  offset.uType = STRRET_OFFSET;
  offset.uOffset = 2;
  // With no item list there is no base for the offset, so the result is emptied and the earlier
  // "abc" does not remain.
  StrRetToWide(offset, nullptr, out);
  EXPECT_EQ(out, u"");
}

}  // namespace widestrings_test
