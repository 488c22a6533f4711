/*
 * Exercises a list of UTF-16 lines: splitting text, reading and writing streams and files,
 * sorting, change events, growth and copying to and from an 8-bit list. Loading settles the form
 * of a later save: text read as UTF-16 goes out as little-endian UTF-16 with a byte order mark,
 * while 8-bit text and lists built in memory go out as UTF-8 without a signature. An 8-bit save
 * that would lose text first calls OnConfirmConversion, and Saved() tells whether the save went
 * through. Two tests use iconv as an independent judge of the bytes.
 */
#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ExceptionText.h"

namespace widestrings_test {
namespace {

using testsupport::ReadAll;

using testsupport::TempDir;
using testsupport::WriteAll;
using W = std::vector<std::u16string>;

W Lines(const TWideStrings& s) {
  W r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

using testsupport::MessageOf;

// Lines in several scripts, one beyond the BMP.
const W kSample = {u"Stra\u00DFe", u"\u041F\u0440\u0438\u0432\u0435\u0442", u"\u65E5\u672C", u"", u"\U0001F3B5 x"};
// The bytes expected for kSample, with CRLF after each line, so the two must change together. The
// literal is split before the "e" because a hex escape would otherwise swallow it as another
// digit.
const char kSampleUtf8[] =
    "Stra\xC3\x9F"
    "e\r\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n\xE6\x97\xA5\xE6\x9C\xAC\r\n\r\n\xF0\x9F\x8E\xB5 x\r\n";

}  // namespace

TEST(WideStringList, SetTextStrLineBreaks) {
  TWideStringList list;
  // CRLF is one break, but LF followed by CR is two, which puts an empty line between f and g. The
  // break at the very end adds no empty line.
  list.SetTextStr(u"a\u2028b\u2029c\vd\fe\r\n\r\nf\n\rg\r\n");
  EXPECT_EQ(Lines(list), (W{u"a", u"b", u"c", u"d", u"e", u"", u"f", u"", u"g"}));
  list.SetTextStr(std::u16string(u"x\ny") + u'\0' + u"lost");  // NUL ends the text
  EXPECT_EQ(Lines(list), (W{u"x", u"y"}));
  list.SetTextStr(u"");
  EXPECT_EQ(list.Count(), 0);
  list.SetText(u"p\r\nq");
  EXPECT_EQ(list.Text(), u"p\r\nq\r\n");
  WidePChar text = list.GetText();
  EXPECT_EQ(std::u16string(text.get()), u"p\r\nq\r\n");
}

TEST(WideStringList, LoadsUtf16LittleEndianAndSavesItBack) {
  TWideStringList list;
  // The explicit length keeps the embedded zero bytes: 2 for the byte order mark and 2 for each of
  // A, CR, LF and B make 10. The mark is a separate literal because A is a hex digit.
  TStringStream in(
      std::string("\xFF\xFE"
                  "A\0\r\0\n\0B\0",
                  10));
  list.LoadFromStream(in);
  EXPECT_EQ(Lines(list), (W{u"A", u"B"}));
  EXPECT_TRUE(list.Unicode());
  TStringStream out;
  list.SaveToStream(out);
  // The last line gains a CRLF it lacked on loading, so four code units become six: 2 + 6 * 2 = 14
  // bytes.
  EXPECT_EQ(out.DataString(),
            std::string("\xFF\xFE"
                        "A\0\r\0\n\0B\0\r\0\n\0",
                        14));
  EXPECT_TRUE(list.Saved());
}

TEST(WideStringList, OddByteCountDropsTheLastByte) {
  TWideStringList list;
  // Big-endian mark, then 00 41 for A, then a single zero byte that cannot form a code unit.
  TStringStream in(std::string("\xFE\xFF\0A\0", 5));
  list.LoadFromStream(in);
  EXPECT_EQ(Lines(list), (W{u"A"}));
}

TEST(WideStringList, EightBitTextSkipsAUtf8Signature) {
  TWideStringList list;
  TStringStream in("\xEF\xBB\xBFone\ntwo");
  list.LoadFromStream(in);
  EXPECT_EQ(Lines(list), (W{u"one", u"two"}));
  EXPECT_FALSE(list.Unicode());
  TStringStream out;
  list.SaveToStream(out);
  // The signature is not written back, and the bare LF has become CRLF.
  EXPECT_EQ(out.DataString(), "one\r\ntwo\r\n");
}

TEST(WideStringList, FilesMadeByIconvLoad) {
  REQUIRE_TOOL("iconv");
  TempDir dir;
  std::string utf8 = dir.file("sample.utf8");
  // UTF-16LE and UTF-16BE name their byte order, so iconv adds no mark of its own; without this
  // signature the list could not recognise the files as UTF-16.
  WriteAll(utf8, std::string("\xEF\xBB\xBF") + kSampleUtf8);  // the signature becomes the BOM
  struct Case {
    const char* encoding;
    bool unicode;
  };
  for (const Case& c : {Case{"UTF-16LE", true}, Case{"UTF-16BE", true}, Case{"UTF-8", false}}) {
    std::string file = dir.file(std::string("sample.") + c.encoding);
    ASSERT_EQ(testsupport::Run(std::string("iconv -f UTF-8 -t ") + c.encoding + " '" + utf8 + "' > '" + file + "'"), 0);
    TWideStringList list;
    list.LoadFromFile(file);
    EXPECT_EQ(Lines(list), kSample) << c.encoding;
    EXPECT_EQ(list.Unicode(), c.unicode) << c.encoding;
  }
}

TEST(WideStringList, SavedFilesReadBackWithIconv) {
  REQUIRE_TOOL("iconv");
  TempDir dir;
  // Loaded as UTF-16 (big-endian here), saved as UTF-16 little-endian with its BOM.
  std::string source = dir.file("be.txt");
  WriteAll(source, "\xFE\xFF");
  std::string body = dir.file("body.utf8");
  WriteAll(body, kSampleUtf8);
  // Appends, so the mark written above stays in front of the converted text.
  ASSERT_EQ(testsupport::Run("iconv -f UTF-8 -t UTF-16BE '" + body + "' >> '" + source + "'"), 0);
  TWideStringList list;
  list.LoadFromFile(source);
  std::string saved = dir.file("saved.txt");
  list.SaveToFile(saved);
  std::string bytes = ReadAll(saved);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string decoded;
  // Output starts at the third byte, past the mark; left in, it would decode to a UTF-8 signature
  // and spoil the comparison.
  ASSERT_EQ(testsupport::Run("tail -c +3 '" + saved + "' | iconv -f UTF-16LE -t UTF-8", &decoded), 0);
  EXPECT_EQ(decoded, kSampleUtf8);

  // Built in memory, saved as 8-bit text: strict UTF-8 that iconv accepts as is.
  TWideStringList plain;
  for (const auto& line : kSample) plain.Add(line);
  std::string eight = dir.file("eight.txt");
  plain.SaveToFile(eight);
  EXPECT_EQ(ReadAll(eight), kSampleUtf8);
  ASSERT_EQ(testsupport::Run("iconv -f UTF-8 -t UTF-16LE '" + eight + "' > /dev/null"), 0);
}

TEST(WideStringList, ConversionIsConfirmedOnlyWhenTextWouldBeLost) {
  TWideStringList list;
  int asked = 0;
  list.OnConfirmConversion = [&](TObject* sender, bool& allowed) {
    EXPECT_EQ(sender, &list);
    // The answer starts out as true, so a handler that leaves it alone permits the save.
    EXPECT_TRUE(allowed);
    ++asked;
  };
  list.Add(u"\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F3B5");  // all of it fits UTF-8
  TStringStream out;
  list.SaveToStream(out);
  EXPECT_EQ(asked, 0);
  list.Add(std::u16string(1, char16_t(0xD800)));  // a lone half cannot be written
  list.SaveToStream(out);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(list.Saved());
}

TEST(WideStringList, RefusedSaveLeavesTheFileUntouched) {
  TempDir dir;
  std::string existing = dir.file("keep.txt");
  WriteAll(existing, "original contents\r\n");
  std::string absent = dir.file("absent.txt");
  TWideStringList list;
  list.Add(u"ok");
  list.Add(std::u16string{u'x', char16_t(0xDC00)});
  list.OnConfirmConversion = [](TObject*, bool& allowed) { allowed = false; };
  // The refusal has to take effect before the file is opened for writing, or the old contents
  // would already be gone and the absent file below would be created.
  list.SaveToFile(existing);
  EXPECT_EQ(ReadAll(existing), "original contents\r\n");
  EXPECT_FALSE(list.Saved());
  list.SaveToFile(absent);
  EXPECT_FALSE(std::filesystem::exists(absent));
  TStringStream out("before");
  list.SaveToStream(out);
  EXPECT_EQ(out.DataString(), "before");
  // Allowed, the half becomes U+FFFD.
  list.OnConfirmConversion = [](TObject*, bool&) {};
  list.SaveToFile(existing);
  EXPECT_EQ(ReadAll(existing), "ok\r\nx\xEF\xBF\xBD\r\n");
  EXPECT_TRUE(list.Saved());
}

TEST(WideStringList, FailedLoadRaisesTheSystemErrorAndKeepsTheLines) {
  TempDir dir;
  TWideStringList list;
  list.Add(u"kept");
  try {
    list.LoadFromFile(dir.file("missing.txt"));
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    // The code is checked here, hence the try block; for the folder below only the exception type
    // is fixed.
    EXPECT_EQ(e.ErrorCode, ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(Lines(list), (W{u"kept"}));
  EXPECT_THROW(list.LoadFromFile(dir.path().string()), EOSError);  // a folder
  EXPECT_EQ(Lines(list), (W{u"kept"}));
}

TEST(WideStringList, SortedListRules) {
  TWideStringList list;
  for (const char16_t* s : {u"pear", u"\u00C4pfel", u"apple", u"Banana"}) list.Add(s);
  TObject tag;
  list.PutObject(0, &tag);
  list.SetSorted(true);
  // Ä sorts with a, so the third letter decides: f comes before p. By code units the order would
  // be Banana, apple, pear, Äpfel.
  EXPECT_EQ(Lines(list), (W{u"\u00C4pfel", u"apple", u"Banana", u"pear"}));  // locale order, not code units
  // The object was attached to pear at index 0 and has moved with it.
  EXPECT_EQ(list.Objects(3), &tag);
  // By default a duplicate is not inserted; Add returns the index of the line already there.
  EXPECT_EQ(list.Add(u"BANANA"), 2);  // equal by the case-insensitive comparison
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf(u"PEAR"), 3);
  EXPECT_EQ(list.IndexOf(u"cherry"), -1);
  int index = -1;
  EXPECT_FALSE(list.Find(u"cherry", index));
  // On a miss Find still sets the index, to the place where the line would go: after Banana at 2,
  // before pear.
  EXPECT_EQ(index, 3);
  // Insert and Put choose the position themselves and could break the order, so a sorted list
  // refuses both.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, u"x"); }), "Operation not allowed on sorted string list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Put(0, u"x"); }), "Operation not allowed on sorted string list");
  list.SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add(u"Apple"); }), "String list does not allow duplicates");
  list.SetDuplicates(dupAccept);
  list.Add(u"Apple");
  EXPECT_EQ(list.Count(), 5);
  // Sort on a sorted list changes nothing and says nothing.
  int changes = 0;
  list.OnChanging = [&](TObject*) { ++changes; };
  list.Sort();
  EXPECT_EQ(changes, 0);
}

TEST(WideStringList, EditingBoundsAndEvents) {
  TWideStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TObject*) { ++changing; };
  list.OnChange = [&](TObject*) { ++changed; };
  for (const char16_t* s : {u"l0", u"l1", u"l2", u"l3"}) list.Add(s);
  EXPECT_EQ(changed, 4);
  TObject o3;
  list.PutObject(3, &o3);
  list.Move(3, 0);
  EXPECT_EQ(Lines(list), (W{u"l3", u"l0", u"l1", u"l2"}));
  EXPECT_EQ(list.Objects(0), &o3);
  int before = changed;
  list.Move(2, 2);
  // Moving a line onto itself raises no event.
  EXPECT_EQ(changed, before);
  list.Exchange(0, 3);
  EXPECT_EQ(list.Objects(3), &o3);
  list.BeginUpdate();
  list.Delete(0);
  list.Put(0, u"new");
  list.EndUpdate();
  EXPECT_EQ(changed, before + 2);  // Exchange, then one for the whole update
  EXPECT_EQ(changing, changed);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(3); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(4, u"x"); }), "List index out of bounds (4)");
  // The message names the index at fault, 7, not the valid 0.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 7); }), "List index out of bounds (7)");
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  {
    // No events while the list is destroyed.
    auto doomed = std::make_unique<TWideStringList>();
    // Added before the handler is attached, so only the destruction could set it off.
    doomed->Add(u"x");
    doomed->OnChange = [&](TObject*) { ADD_FAILURE() << "event during destruction"; };
    doomed.reset();
  }
}

TEST(WideStringList, CapacityGrowth) {
  TWideStringList list;
  std::vector<int> seen;
  for (int i = 0; i < 100; ++i) {
    list.Add(u"x");
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  // Steps of 4 up to 12, then of 16 up to 76, then a quarter of the current capacity rounded down:
  // 76 + 19 = 95, 95 + 23 = 118.
  EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(WideStringList, AssignBetweenWideAndEightBitLists) {
  // Lives on the stack and is declared before the lists, so it outlives them; they may carry the
  // pointer but must not free it.
  TObject obj;
  TStringList narrow;
  narrow.AddObject("\xC3\xA9t\xC3\xA9", &obj);
  narrow.Add("two");
  TWideStringList wide;
  wide.Add(u"old");
  // Replaces the old line, decodes the narrow strings as UTF-8 and takes their objects along.
  wide.Assign(&narrow);
  EXPECT_EQ(Lines(wide), (W{u"\u00E9t\u00E9", u"two"}));
  EXPECT_EQ(wide.Objects(0), &obj);

  wide.Add(u"\u65E5\u672C");
  TStringList back;
  back.Assign(&wide);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Strings(2), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(back.Objects(0), &obj);

  TWideStringList other;
  other.Assign(&wide);
  EXPECT_TRUE(other.Equals(wide));
  other.Put(1, u"TWO");
  EXPECT_FALSE(other.Equals(wide));  // ordinal, unlike IndexOf

  TWideStringList added;
  added.AddStrings(narrow);
  EXPECT_EQ(added.Count(), 2);
  // Neither kind of string list, so Assign has no conversion for it; the override supplies the
  // name expected in the message.
  struct TThing : TPersistent {
    std::string ClassName() const override { return "TThing"; }
  } thing;
  EXPECT_EQ(MessageOf<EConvertError>([&] { wide.Assign(&thing); }), "Cannot assign a TThing to a TWideStringList");
}

}  // namespace widestrings_test
