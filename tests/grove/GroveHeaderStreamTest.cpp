// The column-layout stream: golden bytes, round trips, older versions written by an
// independent script, refusal of damaged streams with nothing changed, and the form
// property "Columns".
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/grove/GroveTestSupport.h"
#include "tests/support/TestSupport.h"

using grovetest::TTestTree;

namespace {

// Saves header layouts to byte strings and loads them back, so that a whole layout can be
// compared, patched or cut like any string. BuildSample gives the reference layout, Save and Load
// move it through memory streams, and Int reads single fields at known offsets. The damage tests
// overwrite or cut the saved bytes, load them and save again: equal bytes before and after mean
// that the header did not change. Offsets near the end are counted from the end, past the font
// name, and are checked with Int before use.
std::string HeaderBytes(TMemoryStream& S) {
  // The size is passed explicitly because the data contains zero bytes, at which a plain C string
  // would end.
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

std::string Save(const TGVHeader& H) {
  TMemoryStream s;
  H.SaveToStream(s);
  return HeaderBytes(s);
}

// An exception from loading passes through to the caller.
void Load(TGVHeader& H, const std::string& Data) {
  TStringStream s(Data);
  H.LoadFromStream(s);
}

// Three columns, one hidden, a non-Latin caption, a hint, moved positions, sorting.
void BuildSample(TTestTree& T) {
  TGVHeader* h = T.Header();
  TGroveTreeColumns* c = h->Columns();
  // The columns come first, since the settings below address them by index, the sort and main
  // column included.
  for (int i = 0; i < 3; ++i) c->AddColumn();
  (*c)[0]->SetText(u"Title");
  (*c)[0]->SetHint(u"The track's title");
  (*c)[0]->SetWidth(140);
  (*c)[1]->SetText(u"\u30a2\u30fc\u30c6\u30a3\u30b9\u30c8");
  (*c)[1]->SetAlignment(taRightJustify);
  (*c)[1]->SetTag(9);
  (*c)[2]->SetText(u"Size");
  (*c)[2]->SetOptions((*c)[2]->Options() - TGVColumnOptions{coVisible} + TGVColumnOptions{coAutoSpring});
  (*c)[2]->SetColor(0x00336699);
  (*c)[2]->SetPosition(0);
  h->SetSortColumn(1);
  h->SetSortDirection(sdDescending);
  h->SetMainColumn(0);
  h->SetHeight(21);
  h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible, hoShowSortGlyphs});
  h->SetStyle(hsPlates);
  h->Font()->SetName("DejaVu Sans");
  h->Font()->SetHeight(-12);
  h->Font()->SetStyle(FontStyle(fsBold));
}

// Copies the four bytes because a field after a caption or font name need not be aligned. At + 4
// must not go past the end of the string.
std::int32_t Int(const std::string& B, std::size_t At) {
  std::int32_t v;
  std::memcpy(&v, B.data() + At, 4);
  return v;
}

}  // namespace

TEST(HeaderStream, GoldenSampleAndRoundTrip) {
  TTestTree t;
  BuildSample(t);
  std::string bytes = Save(*t.Header());
  // Four 0xFF bytes, then version 3 with its low byte first. The literal contains zeros, so its
  // length of 8 is given.
  ASSERT_EQ(bytes.substr(0, 8), std::string("\xFF\xFF\xFF\xFF\x03\x00\x00\x00", 8));
  EXPECT_EQ(Int(bytes, 8), 3);
  EXPECT_EQ(Int(bytes, 12), 5);  // "Title"
  // The length before a caption counts UTF-16 units, not bytes: 5 for "Title", which takes 10
  // bytes.
  EXPECT_EQ(bytes.substr(16, 10), std::string("T\0i\0t\0l\0e\0", 10));
  // Pins the whole format; a change in field order or width fails here even if saving and loading
  // still agree with each other.
  EXPECT_EQ(bytes, testsupport::ReadAll(testsupport::DataDir() / "grove" / "header_sample.hdr"));

  TTestTree u;
  Load(*u.Header(), bytes);
  TGroveTreeColumns* c = u.Header()->Columns();
  ASSERT_EQ(c->Count(), 3);
  EXPECT_TRUE(c->SameAs(*t.Header()->Columns()));
  EXPECT_EQ(c->PositionMap(), (std::vector<TColumnIndex>{2, 0, 1}));
  EXPECT_EQ((*c)[0]->LeftEdge(), 0);  // the hidden column shares the next edge
  // Column 2 comes first but is hidden and takes no room, so column 1 starts after the 140 pixels
  // of column 0.
  EXPECT_EQ((*c)[1]->LeftEdge(), 140);
  EXPECT_EQ(u.Header()->SortColumn(), 1);
  EXPECT_EQ(u.Header()->SortDirection(), sdDescending);
  EXPECT_EQ(u.Header()->Style(), hsPlates);
  EXPECT_EQ(u.Header()->Height(), 21);
  EXPECT_EQ(u.Header()->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(u.Header()->Font()->Style(), FontStyle(fsBold));
  // Saving again also covers the stored fields that have no check of their own above.
  EXPECT_EQ(Save(*u.Header()), bytes);
}

TEST(HeaderStream, WithoutColumnsTheCountIsFollowedByAutoSizeIndex) {
  TTestTree t;
  t.Header()->SetAutoSizeIndex(4);
  std::string bytes = Save(*t.Header());
  EXPECT_EQ(Int(bytes, 8), 0);
  EXPECT_EQ(Int(bytes, 12), 4);
  TTestTree u;
  // Starts with a column, so that loading a count of 0 has to remove it.
  u.Header()->Columns()->AddColumn();
  Load(*u.Header(), bytes);
  EXPECT_EQ(u.Header()->Columns()->Count(), 0);
  EXPECT_EQ(Save(*u.Header()), bytes);
}

TEST(HeaderStream, OlderVersionsLoadByTheirRules) {
  struct Case {
    const char* File;
    int Version;
  };
  for (Case v :
       {Case{"layout_vm1.hdr", -1}, Case{"layout_v0.hdr", 0}, Case{"layout_v1.hdr", 1}, Case{"layout_v2.hdr", 2}}) {
    SCOPED_TRACE(v.File);
    TTestTree t;
    // More columns than the files hold, with the last one as main and sort column, so that a
    // reference to a dropped column can't go unnoticed.
    for (int i = 0; i < 4; ++i) t.Header()->Columns()->AddColumn();
    t.Header()->SetMainColumn(3);
    t.Header()->SetSortColumn(3);
    Load(*t.Header(), testsupport::ReadAll(testsupport::DataDir() / "grove" / v.File));
    TGVHeader* h = t.Header();
    TGroveTreeColumns* c = h->Columns();
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ((*c)[0]->Text(), u"Name");
    EXPECT_EQ((*c)[0]->Hint(), u"file name");
    EXPECT_EQ((*c)[1]->Text(), u"Gr\u00f6\u00dfe");
    EXPECT_EQ((*c)[0]->Width(), 120);
    EXPECT_EQ((*c)[0]->MinWidth(), 20);
    EXPECT_EQ((*c)[0]->Margin(), 6);
    EXPECT_EQ(c->PositionMap(), (std::vector<TColumnIndex>{1, 0}));
    // From version 2 the stored Color is applied, which clears coParentColor (0x7F -> 0x6F).
    EXPECT_EQ((*c)[0]->Options().Bits(), v.Version >= 2 ? 0x6Fu : 0xEFu);
    EXPECT_EQ((*c)[1]->Options().Bits(), v.Version >= 2 ? 0xEFu : 0xCFu);
    // Tag and alignment are stored from version 1 on; for -1 and 0 the column keeps its defaults.
    EXPECT_EQ((*c)[0]->Tag(), v.Version > 0 ? 7 : 0);
    EXPECT_EQ((*c)[0]->Alignment(), v.Version > 0 ? taRightJustify : taLeftJustify);
    // Color comes with version 2; before that the column keeps the tree's colour.
    EXPECT_EQ((*c)[0]->Color(), v.Version > 1 ? TColor(0x00112233) : t.Color());
    EXPECT_EQ(h->Height(), 21);
    EXPECT_EQ(h->Style(), hsPlates);
    EXPECT_EQ(h->Options().Bits(), 0x040Au);
    EXPECT_EQ(h->Font()->Name(), "Arial");
    EXPECT_EQ(h->Font()->Color(), TColor(0xFF));
    if (v.Version > 0) {
      EXPECT_EQ(h->SortColumn(), 0);
      EXPECT_EQ(h->SortDirection(), sdDescending);
      EXPECT_EQ(h->MainColumn(), 1);
    } else {
      // Not read: the old values named columns that are gone, so there is no sort
      // column and the main column is the last one there is.
      EXPECT_EQ(h->SortColumn(), -1);
      EXPECT_EQ(h->SortDirection(), sdAscending);
      EXPECT_EQ(h->MainColumn(), 1);
    }
  }
}

// A damaged stream raises the read error and leaves the header exactly as it was.
TEST(HeaderStream, DamagedStreamsAreRefusedWithNothingChanged) {
  TTestTree ref;
  BuildSample(ref);
  std::string good = Save(*ref.Header());
  // Returns a copy of the sound stream with one 4-byte value replaced, so the cases don't
  // influence each other.
  auto withInt = [&](std::size_t At, std::int32_t V) {
    std::string b = good;
    std::memcpy(b.data() + At, &V, 4);
    return b;
  };
  // Offsets in the sample: count at 8, the first caption length at 12, its hint length
  // at 26; the first record's Style at 26 + 4 + 34 + 12.
  std::size_t styleAt = 26 + 4 + 17 * 2 + 12;
  // Counted from the end: the map's three entries (12 bytes) are followed by thirteen 4-byte
  // values and the 11 bytes of the font name.
  std::size_t mapAt = good.size() - 4 * 13 - std::string("DejaVu Sans").size() - 12;
  // Each entry breaks one rule. The huge caption length of 0x40000000 units would be 0x80000000
  // bytes, more than a signed 32-bit number holds. Writing 0 over the first map entry turns 2, 0,
  // 1 into 0, 0, 1, where each value is in range but one appears twice.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"version 4", withInt(4, 4)},
      {"negative count", withInt(8, -3)},
      {"huge count", withInt(8, 0x7FFFFFFF)},
      {"negative caption length", withInt(12, -1)},
      {"huge caption length", withInt(12, 0x40000000)},
      {"style out of its type", withInt(styleAt, 2)},
      {"map entry out of range", withInt(mapAt, 3)},
      {"map entry twice", withInt(mapAt, 0)},
      {"huge font name", withInt(good.size() - 4 * 5 - std::string("DejaVu Sans").size() - 4, 1 << 30)},
      {"sort direction out of its type", withInt(good.size() - 4, 2)},
  };
  // Proves that mapAt really points at the map 2, 0, 1 before the cases rely on it.
  ASSERT_EQ(Int(good, mapAt), 2);
  ASSERT_EQ(Int(good, mapAt + 4), 0);
  // Cuts at 1, 4, 7 and so on. A step of 3 against 4-byte fields makes the cuts fall at changing
  // places inside a field.
  for (std::size_t n = 1; n < good.size(); n += 3) cases.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
  // One tree takes all the cases in turn, so a change left behind by one would also fail the
  // following ones.
  TTestTree t;
  BuildSample(t);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TStringStream s(bytes);
    EXPECT_THROW(t.Header()->LoadFromStream(s), EReadError);
    EXPECT_EQ(Save(*t.Header()), good);
    // The loading state must be taken back when the read throws, too.
    EXPECT_FALSE(t.Header()->States().Contains(THeaderState::LoadingColumns));
  }
  // A map that is a permutation is accepted.
  std::string swapped = withInt(mapAt, 0);
  // Completes the swap: after the first entry became 0, a 2 in the second gives 0, 2, 1, with each
  // column once.
  std::int32_t two = 2;
  std::memcpy(swapped.data() + mapAt + 4, &two, 4);
  Load(*t.Header(), swapped);
  EXPECT_EQ(t.Header()->Columns()->PositionMap(), (std::vector<TColumnIndex>{0, 2, 1}));
}

// A sound stream with a header height or a caption font no one could use: the height is
// brought into range, the font keeps the height it had, and the next save writes that.
TEST(HeaderStream, UnusableHeightsAreBroughtIntoRangeAndSavedSo) {
  TTestTree ref;
  BuildSample(ref);
  const std::string good = Save(*ref.Header());
  const std::size_t name = std::string("DejaVu Sans").size();
  // From the height to the end there are eleven 4-byte values and the font name, from the font
  // height seven and the name.
  const std::size_t heightAt = good.size() - 44 - name, fontAt = good.size() - 28 - name;
  ASSERT_EQ(Int(good, heightAt), 21);
  ASSERT_EQ(Int(good, fontAt), -12);
  // Header heights are clamped to the limits, while a font height is either taken or ignored: -96
  // is the last negative value accepted and -97 leaves the -9 set before loading. INT32_MIN
  // matters because its positive counterpart does not fit the type.
  struct {
    std::int32_t Height, Font;
    int WantHeight, WantFont;
  } cases[] = {
      {21, -12, 21, -12},
      {0x7FFFFFFF, -12, TGVHeader::kLayoutHeightMax, -12},
      {0, -12, TGVHeader::kLayoutHeightMin, -12},
      {-40, 14, TGVHeader::kLayoutHeightMin, 14},
      {256, INT32_MIN, 256, -9},
      {30, 0x7FFFFFFF, 30, -9},
      {30, -97, 30, -9},
      {30, -96, 30, -96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Height) + " " + std::to_string(c.Font));
    std::string bytes = good;
    std::memcpy(bytes.data() + heightAt, &c.Height, 4);
    std::memcpy(bytes.data() + fontAt, &c.Font, 4);
    TTestTree t;
    // A value that no case stores, so a kept height can be told from a loaded one.
    t.Header()->Font()->SetHeight(-9);
    Load(*t.Header(), bytes);
    EXPECT_EQ(t.Header()->Height(), c.WantHeight);
    EXPECT_EQ(t.Header()->Font()->Height(), c.WantFont);
    EXPECT_EQ(t.Header()->Columns()->Count(), 3);
    // Column texts and font name are unchanged, so the saved stream has the same length and the
    // same offsets apply.
    const std::string saved = Save(*t.Header());
    EXPECT_EQ(Int(saved, heightAt), c.WantHeight);
    EXPECT_EQ(Int(saved, fontAt), c.WantFont);
  }
}

TEST(HeaderStream, LoadingAnotherSortColumnResortsAnAutoSortTree) {
  TTestTree t;
  std::vector<TColumnIndex> sorts;
  // Records the column of each comparison and calls the nodes equal, since the order itself is not
  // tested.
  t.OnCompareNodes = [&](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex Column, int& Result) {
    sorts.push_back(Column);
    Result = 0;
  };
  for (int i = 0; i < 4; ++i) t.Header()->Columns()->AddColumn();
  // Two nodes, as sorting a single one would need no comparison.
  t.AddChild(nullptr);
  t.AddChild(nullptr);
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSort});
  TTestTree src;
  for (int i = 0; i < 4; ++i) src.Header()->Columns()->AddColumn();
  src.Header()->SetSortColumn(3);
  src.Header()->SetSortDirection(sdDescending);
  // Drops comparisons made during the setup, so that what is recorded from here on comes from
  // loading.
  sorts.clear();
  Load(*t.Header(), Save(*src.Header()));
  EXPECT_EQ(t.Header()->SortColumn(), 3);
  // Must stop the test when nothing was compared, because back() on an empty vector is undefined.
  ASSERT_FALSE(sorts.empty());
  EXPECT_EQ(sorts.back(), 3);
}

TEST(HeaderStream, FormPropertyColumnsRoundTrips) {
  TTestTree t;
  BuildSample(t);
  TMemoryStream s;
  {
    // The block ends the writer before the stream is read.
    TWriter w(s);
    w.WriteRootComponent(&t);
  }
  // Writing left the position at the end; reading has to start at the beginning.
  s.SetPosition(0);
  TTestTree u;
  {
    TReader r(s);
    r.ReadRootComponent(&u);
  }
  TGroveTreeColumns* c = u.Header()->Columns();
  ASSERT_EQ(c->Count(), 3);
  EXPECT_EQ((*c)[1]->Text(), u"\u30a2\u30fc\u30c6\u30a3\u30b9\u30c8");
  EXPECT_EQ((*c)[0]->Hint(), u"The track's title");
  EXPECT_EQ(c->PositionMap(), (std::vector<TColumnIndex>{2, 0, 1}));
  EXPECT_TRUE(c->SameAs(*t.Header()->Columns()));
}
