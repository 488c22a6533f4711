/*
 * Exercises THueWideStringList and its exchange of lines with files, streams, TStringList and raw
 * text. Loading records in Unicode whether the input was UTF-16, and saving later follows that
 * flag, so the file tests load, check, save and read the raw bytes again. The remaining tests
 * cover sorting and duplicates, notifications around changes, index errors, growth of the storage
 * and name=value lookups. The helper Lines turns a list into a vector so that one comparison
 * covers count, order and text.
 */
#include "hue/HueUnicodeStrings.h"

#include "hue/HueList.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

std::vector<THueFString> Lines(const THueWideStrings& list) {
  std::vector<THueFString> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetString(i));
  return out;
}

TEST(HueWideStringList, LoadsBigEndianAndSavesLittleEndianWithMark) {
  THueWideStringList list;
  // Big-endian mark, then two bytes per character; the size 10 is given because the data contains
  // zeros. The last line lacks a break on input, but saving ends both lines with CR LF, so the
  // output has 2 + 6 + 6 = 14 bytes.
  TStringStream in(std::string("\xFE\xFF\0A\0\r\0\n\0B", 10));
  list.LoadFromStream(in);
  EXPECT_TRUE(list.Unicode);
  EXPECT_EQ(Lines(list), (std::vector<THueFString>{u"A", u"B"}));
  TStringStream out;
  list.SaveToStream(out);
  EXPECT_EQ(out.DataString(),
            std::string("\xFF\xFE"
                        "A\0\r\0\n\0B\0\r\0\n\0",
                        14));
}

TEST(HueWideStringList, SplitsLinesAtEveryBreakAndStopsAtNul) {
  struct Case {
    THueFString text;
    std::vector<THueFString> lines;
  };
  // In the first row the lone CR ends a and the following CR LF ends an empty line. The explicit 6
  // in the last row keeps the zero inside the string, so that the splitting itself has to stop
  // there.
  const Case cases[] = {
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"a\n\nb\r\n", {u"a", u"", u"b"}},
      {u"last", {u"last"}},
      {u"", {}},
      {THueFString(u"x\ny\0z\n", 6), {u"x", u"y"}},
  };
  for (const auto& c : cases) {
    THueWideStringList list;
    // Must be gone afterwards: splitting replaces the contents instead of appending.
    list.Add(u"old");
    list.SplitIntoLines(c.text);
    EXPECT_EQ(Lines(list), c.lines);
  }
}

TEST(HueWideStringList, FilesMadeByIconvLoadAndKeepTheirForm) {
  REQUIRE_TOOL("iconv");
  TempDir dir;
  const std::string text = "Überschrift\r\nжурнал\r\n日本語\r\n";
  WriteAll(dir.path() / "utf8.txt", text);
  struct Case {
    const char* name;
    const char* encoding;  // iconv target; "" keeps the UTF-8 file
    bool unicode;
  };
  const Case cases[] = {{"utf8.txt", "", false}, {"le.txt", "UTF-16LE", true}, {"be.txt", "UTF-16BE", true}};
  for (const auto& c : cases) {
    std::string file = dir.file(c.name);
    if (*c.encoding) {
      // iconv writes no mark for an explicit byte order; put the mark in front ourselves.
      std::string body;
      ASSERT_EQ(testsupport::Run("iconv -f UTF-8 -t " + std::string(c.encoding) + " " + dir.file("utf8.txt"), &body),
                0);
      std::string mark = std::string(c.encoding) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
      WriteAll(file, mark + body);
    }
    THueWideStringList list;
    list.LoadFromFile(file);
    EXPECT_EQ(list.Unicode, c.unicode) << c.name;
    EXPECT_EQ(Lines(list), (std::vector<THueFString>{u"Überschrift", u"журнал", u"日本語"})) << c.name;

    list.SaveToFile(file);
    std::string back;
    if (c.unicode) {
      // Always UTF-16 LE with its mark, whatever order was loaded.
      std::string saved = ReadAll(file);
      // The mark is checked and cut off first, since iconv with a fixed byte order would turn it
      // into a character of the text.
      ASSERT_EQ(saved.substr(0, 2), "\xFF\xFE") << c.name;
      WriteAll(dir.path() / "body", saved.substr(2));
      ASSERT_EQ(testsupport::Run("iconv -f UTF-16LE -t UTF-8 " + dir.file("body"), &back), 0);
    } else {
      back = ReadAll(file);
    }
    EXPECT_EQ(back, text) << c.name;
  }
  THueWideStringList fresh;
  fresh.Add(u"née");
  fresh.SaveToFile(dir.file("fresh.txt"));
  EXPECT_EQ(ReadAll(dir.path() / "fresh.txt"), "née\r\n");  // never loaded: 8-bit text
}

TEST(HueWideStringList, MissingFileRaisesAndKeepsTheList) {
  TempDir dir;
  THueWideStringList list;
  list.Add(u"keep");
  // The old entries must survive, so the open has to succeed before the list is changed.
  EXPECT_THROW(list.LoadFromFile(dir.file("missing.txt")), EFOpenError);
  EXPECT_EQ(Lines(list), std::vector<THueFString>{u"keep"});
  EXPECT_THROW(list.SaveToFile(dir.file("no/such/folder.txt")), EFCreateError);
}

TEST(HueWideStringList, SortedListsAndDuplicates) {
  THueWideStringList list;
  for (auto s : {u"pear", u"apple", u"fig"}) list.Add(s);
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (std::vector<THueFString>{u"apple", u"fig", u"pear"}));
  EXPECT_EQ(list.Add(u"fig"), 1);  // ignore: the existing index, one copy
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(u"pear"), 2);
  EXPECT_EQ(list.IndexOf(u"kiwi"), -1);
  list.Duplicates = dupError;
  try {
    list.Add(u"apple");
    ADD_FAILURE();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message, "String list does not allow duplicates");
  }
  list.Duplicates = dupAccept;
  // Tells the two equal fig entries apart: the marked one starts at 1 and has to move to 2.
  TObject marker;
  list.SetObject(1, &marker);
  EXPECT_EQ(list.Add(u"fig"), 1);  // before the equal one
  EXPECT_EQ(list.GetObject(1), nullptr);
  EXPECT_EQ(list.GetObject(2), &marker);
  // Order decides the position in a sorted list, so writing at a chosen index is refused.
  for (auto call :
       std::vector<std::function<void()>>{[&] { list.Insert(0, u"x"); }, [&] { list.SetString(0, u"x"); }}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message, "Operation not allowed on sorted string list");
    }
  }
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  // If this reversed comparison ran, pear would come first.
  list.SortWith([](const THueFString& a, const THueFString& b) { return -WideCompareStr(a, b); });
  EXPECT_EQ(changes, 0);  // sorting a sorted list does nothing
  EXPECT_EQ(list.GetString(0), u"apple");
}

TEST(HueWideStringList, NotificationsAndIndexErrors) {
  THueWideStringList list;
  std::vector<std::string> events;
  list.OnChanging = [&](TObject*) { events.push_back("changing"); };
  list.OnChange = [&](TObject*) { events.push_back("change"); };
  list.Clear();
  EXPECT_TRUE(events.empty());  // nothing to clear
  // Calls nest: the outermost pair sends one event at its start and one at its end, and the inner
  // pair and both adds send none.
  list.BeginUpdate();
  list.Add(u"a");
  list.Add(u"b");
  list.BeginUpdate();
  list.EndUpdate();
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  events.clear();
  list.Exchange(0, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  // The number beside each call is the index expected in the message; Exchange must name the bad
  // one of its two.
  for (auto call : std::vector<std::pair<std::function<void()>, int>>{{[&] { list.GetString(2); }, 2},
                                                                      {[&] { list.Delete(-1); }, -1},
                                                                      {[&] { list.Insert(3, u"x"); }, 3},
                                                                      {[&] { list.Exchange(0, 5); }, 5}}) {
    try {
      call.first();
      ADD_FAILURE();
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(call.second) + ")");
    }
  }
  EXPECT_EQ(Lines(list), (std::vector<THueFString>{u"b", u"a"}));
  // The handlers refer to events, which is destroyed before list, so they are removed before the
  // list's destructor runs.
  list.OnChange = nullptr;
  list.OnChanging = nullptr;
}

// Capacities up to 8 grow by 4, those from 12 to 60 by 16, and those from 76 on by a quarter,
// rounded down: 76 + 19 = 95 and 95 + 23 = 118.
TEST(HueWideStringList, CapacityGrowsInSteps) {
  THueWideStringList list;
  std::vector<int> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add(u"x");
    if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(HueWideStrings, NamesValuesMovesAndAssign) {
  THueWideStringList list;
  list.SetTextBuffer(u"a=1\r\nb=2=3\r\nc\r\n");
  // Names end at the first = and are matched with case: b gives 2=3, a line without = gives an
  // empty value, and A is not found.
  EXPECT_EQ(list.FindNameIndex(u"b"), 1);
  EXPECT_EQ(list.GetValueOf(u"b"), u"2=3");
  EXPECT_EQ(list.GetValueOf(u"c"), u"");
  EXPECT_EQ(list.FindNameIndex(u"A"), -1);
  auto buffer = list.GetTextBuffer();
  EXPECT_EQ(WideStrPas(buffer.get()), u"a=1\r\nb=2=3\r\nc\r\n");

  // One stack object serves four lists, which store the pointer without owning it.
  TObject o;
  list.SetObject(0, &o);
  list.Move(0, 2);
  EXPECT_EQ(Lines(list), (std::vector<THueFString>{u"b=2=3", u"c", u"a=1"}));
  EXPECT_EQ(list.GetObject(2), &o);

  THueWideStringList copy;
  copy.Assign(&list);
  EXPECT_TRUE(copy.SameLines(list));
  EXPECT_EQ(copy.GetObject(2), &o);

  TStringList narrow;
  narrow.Add("日本");
  narrow.Add("x");
  narrow.PutObject(1, &o);
  copy.Assign(&narrow);
  EXPECT_EQ(Lines(copy), (std::vector<THueFString>{u"日本", u"x"}));
  EXPECT_EQ(copy.GetObject(1), &o);

  TStringList back;
  back.Assign(&list);
  EXPECT_EQ(back.Text(), "b=2=3\r\nc\r\na=1\r\n");
  EXPECT_EQ(back.Objects(2), &o);

  THueList notStrings;
  EXPECT_THROW(copy.Assign(&notStrings), EConvertError);
}

}  // namespace
