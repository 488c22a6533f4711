// The wide string lists: their text rules, a Python list model under random edits, the
// change events, text files against Python's decoding, the 8-bit view and the file
// stream.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "tests/uni/UniTestKit.h"
#include "uni/UniClasses.h"
#include "uni/UniSystem.h"

using namespace uni_test;

namespace uni_classes_test {

// Copies the entries out through Count and Strings, so a whole list compares in one check and a
// failure shows its full content.
std::vector<std::u16string> LinesOf(const TUniStrings& L) {
  std::vector<std::u16string> r;
  for (int i = 0; i < L.Count(); ++i) r.push_back(L.Strings(i));
  return r;
}

using W = std::vector<std::u16string>;

// The break rules show in the cases. CR LF is one break, but LF CR is two and leaves an empty line
// between. U+2028 breaks a line too, yet directly after CR LF it adds nothing, while two in a row
// enclose an empty line. U+000B and U+2029 stay inside the line, and a NUL ends the text.
TEST(UniStrings, TextRules) {
  TUniStringList l;
  struct Case {
    std::u16string text;
    W lines;
  };
  const Case cases[] = {
      {u"a\r\nb\n", {u"a", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\n\u2028b", {u"a", u"b"}},
      {u"a\u2028\u2028b", {u"a", u"", u"b"}},
      {u"a\rb\u000Bc\u2029d", {u"a", u"b\u000Bc\u2029d"}},
      {std::u16string(u"ab\0cd\ne", 7), {u"ab"}},
      {u"", {}},
      {u"\r\n", {u""}},
  };
  // One list serves all the cases, so SetTextStr must also drop what the previous case left; the
  // empty text, for instance, has to leave no entries at all.
  for (const Case& c : cases) {
    l.SetTextStr(c.text);
    EXPECT_EQ(LinesOf(l), c.lines) << Hex(c.text);
  }
  // An empty list and a list of one empty line must stay distinguishable as text: the first gives
  // nothing, the second a single CR LF.
  l.Clear();
  EXPECT_EQ(l.GetTextStr(), u"");
  l.Add(u"");
  EXPECT_EQ(l.GetTextStr(), u"\r\n");
  // The text read back ends in CR LF although the text put in did not, because the break follows
  // the last line too.
  l.SetTextStr(u"one\r\n\U0001F600");
  EXPECT_EQ(l.GetTextStr(), u"one\r\n\U0001F600\r\n");
  WidePChar p = l.GetText();
  EXPECT_EQ(std::u16string(p.get()), u"one\r\n\U0001F600\r\n");
  l.SetText(u"x\ny");
  EXPECT_EQ(LinesOf(l), (W{u"x", u"y"}));
}

TEST(UniStrings, SearchesIgnoreCaseAndMovesKeepObjects) {
  TUniStringList l;
  TObject a, b, c;
  l.AddObject(u"Alpha", &a);
  l.AddObject(u"\u0416\u0443\u043A=beetle", &b);
  l.AddObject(u"KEY=value", &c);
  EXPECT_EQ(l.IndexOf(u"ALPHA"), 0);
  EXPECT_EQ(l.IndexOf(u"\u0436\u0443\u043A=BEETLE"), 1);
  // The search compares whole entries, so a leading part of "Alpha" is not a match.
  EXPECT_EQ(l.IndexOf(u"Alp"), -1);
  EXPECT_EQ(l.IndexOfName(u"key"), 2);
  EXPECT_EQ(l.IndexOfName(u"\u0416\u0423\u041A"), 1);
  EXPECT_EQ(l.IndexOfName(u"Alpha"), -1);  // no "=" in it
  EXPECT_EQ(l.IndexOfObject(&c), 2);
  // The entry taken from 2 lands at 0 and the two before it shift down by one, with their objects:
  // Alpha is then at 1 and the beetle entry at 2.
  l.Move(2, 0);
  EXPECT_EQ(l.Strings(0), u"KEY=value");
  EXPECT_EQ(l.Objects(0), &c);
  EXPECT_EQ(l.Objects(1), &a);
  // A target outside the list is refused before the entry is taken out.
  for (auto [from, to] : {std::pair{1, 3}, std::pair{1, -1}, std::pair{5, 0}}) {
    try {
      l.Move(from, to);
      ADD_FAILURE() << from << " " << to;
    } catch (const EStringListError& e) {
      // The message carries the index at fault. Moving from 5 to 0 names the source, 5, while
      // moving 1 to 3 or 1 to -1 names the target.
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(from == 5 ? 5 : to) + ")");
    }
  }
  // The refused moves must have left the order as it was after the good one; an entry removed
  // before the check would be missing here.
  EXPECT_EQ(LinesOf(l), (W{u"KEY=value", u"Alpha", u"\u0416\u0443\u043A=beetle"}));
  EXPECT_EQ(l.Objects(2), &b);
  l.InsertObject(1, u"mid", &b);
  EXPECT_EQ(l.Objects(1), &b);
  EXPECT_THROW(l.InsertObject(9, u"x", nullptr), EStringListError);
  // Put replaces the text alone, so the object given at insertion stays with the entry.
  l.Put(1, u"MID");
  EXPECT_EQ(l.Objects(1), &b);
  l.Exchange(0, 3);
  EXPECT_EQ(l.Strings(0), u"\u0416\u0443\u043A=beetle");
  EXPECT_EQ(l.Objects(3), &c);
}

// The same operations go to the list here and, through a file, to a Python script. Each operation
// yields "ok" or "err", and now and then a dump of the whole list is added. The two answer streams
// are then compared line by line.
TEST(UniStrings, AgreesWithAPythonListModelUnderRandomEdits) {
  REQUIRE_TOOL("python3");
  // The fixed seed repeats the same run, so a failing answer number can be looked at again.
  std::mt19937 rng(2024);
  TObject objects[8];
  // The "x" in front keeps an empty text visible as a field of its own; without it the
  // space-separated operation would lose an argument.
  auto token = [](const std::u16string& s) { return "x" + Hex(s); };
  TUniStringList l;
  testsupport::TempDir dir;
  std::ofstream ops(dir.file("ops.txt"), std::ios::binary);
  std::vector<std::string> ours;
  // Writes each entry as its text and the number of its object among the eight, or -1 for an
  // object that is none of them, so an object attached to the wrong entry shows up as well.
  auto state = [&] {
    std::string s = "state";
    for (int i = 0; i < l.Count(); ++i) {
      int o = 0;
      while (o < 8 && &objects[o] != l.Objects(i)) ++o;
      s += " " + token(l.Strings(i)) + ":" + std::to_string(o == 8 ? -1 : o);
    }
    ours.push_back(s);
  };
  for (int n = 1; n <= 10000; ++n) {
    int count = l.Count();
    // Indexes reach one past each end, so refusals are exercised too.
    auto index = [&] { return std::uniform_int_distribution<int>(-1, count + 1)(rng); };
    std::u16string text = RandomText(rng, 4, true);
    int obj = std::uniform_int_distribution<int>(0, 7)(rng);
    // Up to 40 entries, just kinds 0 to 4 are drawn: add, insert, put, object and move. The list
    // therefore grows first; exchange, delete and clear join in above that size.
    int kind = std::uniform_int_distribution<int>(0, count > 40 ? 8 : 4)(rng);
    std::string op;
    bool ok = true;
    try {
      // Every branch builds the operation's text before it makes the call, so an edit that throws
      // is still written for the model, which has to refuse it too.
      switch (kind) {
        case 0: {
          op = "add " + token(text) + " " + std::to_string(obj);
          l.AddObject(text, &objects[obj]);
          break;
        }
        case 1: {
          int i = index();
          op = "ins " + std::to_string(i) + " " + token(text) + " " + std::to_string(obj);
          l.InsertObject(i, text, &objects[obj]);
          break;
        }
        case 2: {
          int i = index();
          op = "put " + std::to_string(i) + " " + token(text);
          l.Put(i, text);
          break;
        }
        case 3: {
          int i = index();
          op = "obj " + std::to_string(i) + " " + std::to_string(obj);
          l.PutObject(i, &objects[obj]);
          break;
        }
        case 4:
        case 5: {
          int a = index(), b = index();
          op = "move " + std::to_string(a) + " " + std::to_string(b);
          l.Move(a, b);
          break;
        }
        case 6: {
          int a = index(), b = index();
          op = "xchg " + std::to_string(a) + " " + std::to_string(b);
          l.Exchange(a, b);
          break;
        }
        case 7: {
          int i = index();
          op = "del " + std::to_string(i);
          l.Delete(i);
          break;
        }
        default:
          // Clearing is kept rare, one draw in 21 of this kind, and the rest delete one entry.
          // Frequent clearing would keep the list too short for the other edits to matter.
          if (std::uniform_int_distribution<int>(0, 20)(rng) == 0) {
            op = "clear";
            l.Clear();
          } else {
            int i = index();
            op = "del " + std::to_string(i);
            l.Delete(i);
          }
      }
    } catch (const EStringListError&) {
      ok = false;
    }
    ops << op << '\n';
    ours.push_back(ok ? "ok" : "err");
    // The dump is not written to the operations file, so the script has to print its own at the
    // same points. That makes 10000 results, 40 dumps and the final one: 10041 answers.
    if (n % 250 == 0) state();
  }
  state();
  // Closing flushes the buffered operations; the script would otherwise read a cut file.
  ops.close();
  std::string out;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 " TAGVANE_UNI_LIST_MODEL " " + dir.file("ops.txt"), &out), 0);
  std::istringstream lines(out);
  int refused = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // The first difference ends the test, since after it the two lists have diverged and later
    // answers would tell nothing.
    ASSERT_EQ(ours[k], line) << "answer " << k;
    refused += line == "err";
  }
  // These two limits check the test itself: enough edits were refused, and the list did not end up
  // nearly empty.
  EXPECT_GT(refused, 500);
  EXPECT_GT(l.Count(), 10);
}

// "changing" comes when the outermost bracket opens and "change" when it closes. The inner
// BeginUpdate and EndUpdate add nothing, so 100 adds, a delete and an exchange make one pair
// together.
TEST(UniStrings, OneChangePairPerUpdateBracket) {
  TUniStringList l;
  std::vector<std::string> events;
  l.OnChanging = [&](TObject* s) { events.push_back(s == &l ? "changing" : "?"); };
  l.OnChange = [&](TObject* s) { events.push_back(s == &l ? "change" : "?"); };
  l.BeginUpdate();
  for (int i = 0; i < 100; ++i) l.Add(u"x");
  l.BeginUpdate();
  l.Delete(0);
  l.EndUpdate();
  l.Exchange(0, 1);
  l.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  events.clear();
  // Outside a bracket each edit makes its own pair, so Put and the first Clear give four events.
  l.Put(0, u"y");
  l.Clear();
  l.Clear();  // nothing to clear: no events
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change", "changing", "change"}));
  events.clear();
  l.SetTextStr(u"a\nb\nc");
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  events.clear();
  // A refused edit must raise before "changing" is sent, or listeners would wait for a "change"
  // that does not come.
  EXPECT_THROW(l.Delete(7), EStringListError);
  EXPECT_TRUE(events.empty());
  // The handler is attached after the Add, so it could be called by the destruction alone, when
  // the list is no longer fit to be read.
  auto* doomed = new TUniStringList;
  doomed->Add(u"z");
  doomed->OnChange = [&](TObject*) { events.push_back("destroyed"); };
  delete doomed;
  EXPECT_TRUE(events.empty());
}

TEST(UniStrings, SortOrdersByTheCaseBlindComparison) {
  TUniStringList l;
  std::mt19937 rng(3);
  TObject tags[50];
  const std::u16string words[] = {u"b\u00E9", u"Be", u"apple", u"\u0416", u"\u0436", u"Zed", u"zed", u"\u00C5r"};
  // Eight words with a digit from 0 to 2 give at most 24 different texts for 50 entries, so equal
  // texts with different objects are certain to occur.
  for (int i = 0; i < 50; ++i) l.AddObject(words[rng() % std::size(words)] + std::u16string(1, u'0' + i % 3), &tags[i]);
  std::vector<std::pair<std::u16string, TObject*>> before;
  for (int i = 0; i < l.Count(); ++i) before.emplace_back(l.Strings(i), l.Objects(i));
  l.Sort();
  for (int i = 1; i < l.Count(); ++i) EXPECT_LE(l.CompareStrings(l.Strings(i - 1), l.Strings(i)), 0) << i;
  // The same entries, each with its own object.
  std::vector<std::pair<std::u16string, TObject*>> after;
  for (int i = 0; i < l.Count(); ++i) after.emplace_back(l.Strings(i), l.Objects(i));
  // Ordering both copies by text and then by object address makes them comparable whatever order
  // Sort gives to entries it holds equal.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  // A custom order: by length, then reversed text.
  l.CustomSort([](TUniStringList* L, int a, int b) {
    auto x = L->Strings(a), y = L->Strings(b);
    // A negative result puts the first entry ahead. Shorter texts come first, and at equal length
    // the greater text does, which is the reverse of the plain order.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x == y ? 0 : x > y ? -1 : 1;
  });
  for (int i = 1; i < l.Count(); ++i) {
    auto x = l.Strings(i - 1), y = l.Strings(i);
    EXPECT_TRUE(x.size() < y.size() || (x.size() == y.size() && x >= y)) << i;
  }
}

TEST(UniStrings, FilesAgreeWithPython) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir dir;
  std::mt19937 rng(11);
  Oracle oracle;
  // Files of each signature, odd lengths, and 8-bit bytes that are not all UTF-8.
  std::vector<std::string> files;
  for (int i = 0; i < 160; ++i) {
    std::u16string t = RandomText(rng, 12, true);
    // Up to four extra characters, each CR, LF, U+2028 or NUL, go in at random places, so that
    // breaks and early ends of text occur often.
    for (int k = std::uniform_int_distribution<int>(0, 4)(rng); k > 0; --k)
      t.insert(std::uniform_int_distribution<std::size_t>(0, t.size())(rng),
               std::u16string(1, u"\r\n\u2028\0"[std::uniform_int_distribution<int>(0, 3)(rng)]));
    std::string body;
    switch (i % 5) {
      case 0:
        body = "\xFF\xFE";
        for (char16_t c : t) body += char(c & 0xFF), body += char(c >> 8);
        break;
      case 1:
        body = "\xFE\xFF";
        for (char16_t c : t) body += char(c >> 8), body += char(c & 0xFF);
        break;
      case 2: {
        // Valid UTF-8 only: the lax decoder reads more than Python's.
        body = "\xEF\xBB\xBF" + WideToUtf8(RandomText(rng, 12, false) + u"\r\n" + RandomText(rng, 6, false));
        break;
      }
      case 3:
        for (int k = std::uniform_int_distribution<int>(0, 20)(rng); k > 0; --k) body += char(rng() & 0xFF);
        break;
      default:
        body = "\xFF\xFE";
        for (char16_t c : t) body += char(c & 0xFF), body += char(c >> 8);
        body += 'Q';  // an odd last byte is not used
    }
    files.push_back(body);
    oracle.Ask("lines " + Hex(body));
  }
  // The explicit length is needed because the third byte is zero and would end a plain literal.
  // This file and the next two hold the same "A" in three encodings.
  files.push_back(std::string("\xFE\xFF\x00\x41", 4));
  oracle.Ask("lines " + Hex(files.back()));
  files.push_back("\xEF\xBB\xBF\x41");
  oracle.Ask("lines " + Hex(files.back()));
  files.push_back("A");
  oracle.Ask("lines " + Hex(files.back()));
  auto answers = oracle.Answers();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string name = dir.file("f" + std::to_string(i) + ".txt");
    testsupport::WriteAll(name, files[i]);
    TUniStringList l;
    l.LoadFromFile(name);
    std::u16string joined;
    // U+0001 between the entries makes the line boundaries part of the comparison; "ab" and the
    // two lines "a" and "b" would otherwise join to the same text.
    for (int k = 0; k < l.Count(); ++k) joined += (k ? u"\u0001" : u"") + l.Strings(k);
    EXPECT_EQ(Hex(joined), answers[i]) << "file " << i << ": " << Hex(std::string_view(files[i]));
  }
  for (std::size_t i = files.size() - 3; i < files.size(); ++i) {
    TUniStringList l;
    l.LoadFromFile(dir.file("f" + std::to_string(i) + ".txt"));
    EXPECT_EQ(LinesOf(l), (W{u"A"})) << i;
  }
  // Saving: FF FE and UTF-16 LE lines with CR LF, whatever the file was.
  std::vector<TUniStringList> lists(40);
  for (auto& l : lists) {
    std::string req = "save ";
    for (int k = std::uniform_int_distribution<int>(0, 4)(rng); k > 0; --k) {
      std::u16string s = RandomText(rng, 8, true);
      // A NUL ends the text on loading, so one left in a line would cut the list short and break
      // the round trip below.
      s.erase(std::remove_if(s.begin(), s.end(), [](char16_t c) { return c == 0; }), s.end());
      req += (l.Count() ? "," : "") + Hex(s);
      l.Add(s);
    }
    oracle.Ask(req);
  }
  auto saved = oracle.Answers();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::string name = dir.file("s" + std::to_string(i) + ".txt");
    lists[i].SaveToFile(name);
    EXPECT_EQ(Hex(std::string_view(testsupport::ReadAll(name))), saved[i]) << i;
    TUniStringList back;
    back.LoadFromFile(name);
    EXPECT_TRUE(back.Equals(lists[i])) << i;
  }
}

TEST(UniStrings, FileStreamErrorsAndSharing) {
  testsupport::TempDir dir;
  std::u16string missing = AnsiToWide(dir.file("\u00E9missing/none.txt"));
  try {
    TUniStringList l;
    l.LoadFromFile(missing);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.file("\u00E9missing/none.txt"));
  }
  try {
    TUniStringList l;
    l.SaveToFile(missing);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file("\u00E9missing/none.txt"));
  }
  std::u16string name = AnsiToWide(dir.file("\u0444\u0430\u0439\u043B.txt"));
  TUniStringList l;
  l.Add(u"\u0416");
  l.SaveToFile(name);
  // Read with sharing for readers: another reader may open it, a writer may not.
  TUniFileStream reading(name, fmOpenRead | fmShareDenyWrite);
  {
    TUniFileStream second(name, fmOpenRead | fmShareDenyWrite);
    // Eight bytes: two for the signature, two for the one letter and four for CR LF in UTF-16.
    EXPECT_EQ(second.Size(), 8);
  }
  // The writer denies nothing itself; it is the share mode of the stream still open above that
  // keeps it out.
  EXPECT_THROW(TUniFileStream(name, fmOpenWrite | fmShareDenyNone), EFOpenError);
  TUniStringList back;
  // The first stream is still open here, so LoadFromFile must open the file in a way that gets
  // along with a reader that denies writers.
  back.LoadFromFile(name);
  EXPECT_EQ(LinesOf(back), (W{u"\u0416"}));
}

TEST(UniStrings, EightBitViewAndAssign) {
  TUniStringList wide;
  TObject o;
  wide.AddObject(u"\u0416\u0443\u043A", &o);
  wide.Add(u"plain");
  TStringList narrow;
  narrow.Assign(&wide);  // through AssignTo
  ASSERT_EQ(narrow.Count(), 2);
  EXPECT_EQ(narrow.Strings(0), "\xD0\x96\xD1\x83\xD0\xBA");
  EXPECT_EQ(narrow.Objects(0), &o);
  // The view is no copy: what is added or put through it in UTF-8 appears in the wide list at
  // once. It is used again further down, after the wide list has been assigned anew.
  TAnsiStrings* view = wide.AnsiStrings();
  EXPECT_EQ(view->Count(), 2);
  view->Add("\xCE\xB1");
  EXPECT_EQ(wide.Strings(2), u"\u03B1");
  view->Put(1, "x");
  EXPECT_EQ(wide.Strings(1), u"x");
  narrow.Clear();
  narrow.Add("\xE6\x97\xA5");
  wide.Assign(&narrow);
  EXPECT_EQ(LinesOf(wide), (W{u"\u65E5"}));
  TUniStringList copy;
  copy.Assign(&wide);
  EXPECT_TRUE(copy.Equals(wide));
  TStringStream bytes("\xE0\xC1\r\n\xC2");  // Cyrillic in page 1251
  view->LoadFromStreamEx(bytes, 1251);
  EXPECT_EQ(LinesOf(wide), (W{u"\u0430\u0411", u"\u0412"}));
  TStringStream out;
  view->SaveToStreamEx(out, CP_UTF7);
  // In UTF-7 the units 0430 0411 are 32 bits, cut into sixes as B, D, A, E, E and Q with zero bits
  // filling the last. The unit 0412 gives BBI in the same way.
  EXPECT_EQ(out.DataString(), "+BDAEEQ\r\n+BBI\r\n");
  TCollection notAList([](TCollection* c) { return new TCollectionItem(c); });
  // A collection is no string list, so there is nothing to convert and Assign reports it instead
  // of leaving the list silently unchanged.
  EXPECT_THROW(wide.Assign(&notAList), EConvertError);
}

}  // namespace uni_classes_test
