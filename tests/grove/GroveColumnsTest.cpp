// Columns: the position map, left edges, walks and hit tests against a plain model;
// clamping, auto-size and spring rules, display names and index bookkeeping.
#include <algorithm>
#include <random>

#include "tests/grove/GroveTestSupport.h"

using grovetest::TTestTree;

namespace {

// Holds a tree with shortcuts to its header and columns. The members initialise in declaration
// order, so t must stay first: h is read from it, and c from h. The tests drive the columns
// through these pointers and read the results straight back, without showing a window.
struct ColumnsFixture {
  TTestTree t;
  TGVHeader* h = t.Header();
  TGroveTreeColumns* c = h->Columns();
  // Creates the column at its default width of 50 and then resizes it, so the width passes through
  // the same clamping as any other change; a width below 10 would come out as 10.
  TGroveTreeColumn* Add(int Width) {
    TGroveTreeColumn* col = c->AddColumn();
    col->SetWidth(Width);
    return col;
  }
};

// Model of one column, identified by a tag that never changes.
struct ModelColumn {
  // Width holds the clamped value, never the raw one, so it can be compared directly with what the
  // column reports.
  int Id, Width;
  bool Visible;
};

}  // namespace

TEST(TreeColumns, NewColumnsAppendAtTheLastPositionWithWidth50) {
  ColumnsFixture f;
  TGroveTreeColumn* a = f.c->AddColumn();
  TGroveTreeColumn* b = f.c->AddColumn();
  EXPECT_EQ(a->Position(), 0u);
  EXPECT_EQ(b->Position(), 1u);
  EXPECT_EQ(a->LeftEdge(), 0);
  EXPECT_EQ(b->LeftEdge(), 50);
  EXPECT_EQ(a->Options(), DefaultColumnOptions);
  EXPECT_EQ(DefaultColumnOptions.Bits(), 0xFFu);
  // No main column was set here: the first column added takes the role by itself.
  EXPECT_EQ(f.h->MainColumn(), 0);
  EXPECT_EQ(f.c->ColumnsWidth(), 100);
}

TEST(TreeColumns, WidthMarginAndMinMaxClamp) {
  ColumnsFixture f;
  TGroveTreeColumn* a = f.c->AddColumn();
  a->SetWidth(3);
  // A fresh column has a lower limit of 10, so 3 is raised to it.
  EXPECT_EQ(a->Width(), 10);
  a->SetMaxWidth(200);
  a->SetMinWidth(300);
  // The two limits never cross: a minimum of 300 is cut to the maximum of 200. The width of 10 is
  // then below the new minimum and is pulled up to 200 as well.
  EXPECT_EQ(a->MinWidth(), 200);
  EXPECT_EQ(a->Width(), 200);
  a->SetMaxWidth(100);  // below MinWidth: raised to it
  EXPECT_EQ(a->MaxWidth(), 200);
  a->SetMargin(-5);
  // A negative margin is not taken over; the value stays at 4.
  EXPECT_EQ(a->Margin(), 4);
  a->SetMinWidth(-1);
  EXPECT_EQ(a->MinWidth(), 0);
  EXPECT_EQ(a->PreviousWidth(), 10);  // 50 -> 10 -> 200
}

TEST(TreeColumns, PositionsMoveAndIndexChangesKeepScreenOrder) {
  ColumnsFixture f;
  for (int i = 0; i < 3; ++i) f.Add(10 * (i + 1))->SetTag(i);
  (*f.c)[0]->SetPosition(2);
  // The map is read as position to index: with widths 10, 20 and 30, column 0 moves behind 1 and
  // 2, and its left edge becomes 20 + 30 = 50.
  EXPECT_EQ(f.c->PositionMap(), (std::vector<TColumnIndex>{1, 2, 0}));
  EXPECT_EQ((*f.c)[0]->LeftEdge(), 50);
  (*f.c)[0]->SetPosition(0);
  EXPECT_EQ(f.c->PositionMap(), (std::vector<TColumnIndex>{0, 1, 2}));
  (*f.c)[0]->SetPosition(99);  // clamped to the last position
  EXPECT_EQ(f.c->PositionMap(), (std::vector<TColumnIndex>{1, 2, 0}));
  (*f.c)[0]->SetPosition(0);
  (*f.c)[0]->SetIndex(2);  // the column with tag 0 is now index 2, still at position 0
  EXPECT_EQ((*f.c)[2]->Tag(), 0);
  EXPECT_EQ((*f.c)[2]->Position(), 0u);
  // Changing an index renumbers the columns but moves nothing on screen. The tags now run 1, 2, 0
  // by index, so the unchanged screen order 0, 1, 2 by tag reads 2, 0, 1 by index.
  EXPECT_EQ(f.c->PositionMap(), (std::vector<TColumnIndex>{2, 0, 1}));
  EXPECT_EQ((*f.c)[0]->LeftEdge(), 10);
  // Inside an update bracket a position change is not applied.
  f.c->BeginUpdate();
  (*f.c)[0]->SetPosition(2);
  // The request made inside the bracket is dropped, not postponed: ending the update does not
  // apply it either.
  f.c->EndUpdate();
  EXPECT_EQ(f.c->PositionMap(), (std::vector<TColumnIndex>{2, 0, 1}));
}

TEST(TreeColumns, DeletionsShiftSortMainAndAutoSizeIndexes) {
  ColumnsFixture f;
  for (int i = 0; i < 4; ++i) f.Add(40);
  // Sort and auto-size share column 2 while main is 3, so deleting column 0 must shift all three
  // down by one, to 1, 1 and 2.
  f.h->SetSortColumn(2);
  f.h->SetMainColumn(3);
  f.h->SetAutoSizeIndex(2);
  f.c->Delete(0);
  EXPECT_EQ(f.h->SortColumn(), 1);
  EXPECT_EQ(f.h->MainColumn(), 2);
  EXPECT_EQ(f.h->AutoSizeIndex(), 1);
  f.c->Delete(1);
  // Deleting the very column an index names resets sort and auto-size to -1, whereas the main
  // column falls back to 0 as long as a column remains.
  EXPECT_EQ(f.h->SortColumn(), -1);
  EXPECT_EQ(f.h->AutoSizeIndex(), -1);
  f.c->Delete(1);  // the main column
  EXPECT_EQ(f.h->MainColumn(), 0);
  f.c->Delete(0);
  EXPECT_EQ(f.h->MainColumn(), -1);
  // The setters clamp to the columns there are.
  f.Add(40);
  f.Add(40);
  f.h->SetSortColumn(7);
  // With two columns, 7 is cut to the last index, 1.
  EXPECT_EQ(f.h->SortColumn(), 1);
  f.h->SetMainColumn(-4);
  EXPECT_EQ(f.h->MainColumn(), 0);
}

TEST(TreeColumns, RandomOperationsAgreeWithAPlainModel) {
  // The fixed seed makes every run repeat the same operations, so the round and step in a failure
  // message can be reproduced.
  std::mt19937 rng(36);
  for (int round = 0; round < 20; ++round) {
    ColumnsFixture f;
    // Starts the header in the state the model assumes, where autoId is -1.
    f.h->SetAutoSizeIndex(-1);
    std::vector<ModelColumn> byIndex;  // collection order
    // Holding ids instead of indexes means an index change leaves this list alone, which is
    // exactly the rule being tested: SetIndex must not alter the screen order.
    std::vector<int> display;  // ids in position order
    int nextId = 0, sortId = -1, autoId = -1;
    auto indexOf = [&](int id) {
      for (std::size_t i = 0; i < byIndex.size(); ++i)
        if (byIndex[i].Id == id) return static_cast<int>(i);
      return -1;
    };
    for (int step = 0; step < 120; ++step) {
      int n = static_cast<int>(byIndex.size());
      // An empty collection can only grow, so operation 0 is forced; the others need a valid
      // column i.
      int op = n == 0 ? 0 : static_cast<int>(rng() % 7);
      int i = n ? static_cast<int>(rng() % n) : 0;
      switch (op) {
        case 0: {
          TGroveTreeColumn* col = f.c->AddColumn();
          col->SetTag(nextId);
          byIndex.push_back({nextId, 50, true});
          display.push_back(nextId++);
          break;
        }
        case 1: {
          // The id must be read before the erase, since afterwards byIndex[i] is the next column
          // or past the end.
          int id = byIndex[i].Id;
          f.c->Delete(i);
          byIndex.erase(byIndex.begin() + i);
          display.erase(std::find(display.begin(), display.end(), id));
          if (sortId == id) sortId = -1;
          if (autoId == id) autoId = -1;
          break;
        }
        case 2: {
          // Reaches up to n + 1, two past the last position, so the clamping is exercised too.
          int p = static_cast<int>(rng() % (n + 2));
          (*f.c)[i]->SetPosition(static_cast<TColumnPosition>(p));
          int id = byIndex[i].Id;
          display.erase(std::find(display.begin(), display.end(), id));
          // The id has just been taken out, so n - 1 ids are left and inserting at n - 1 appends.
          // With n = 3 and p = 4 the column lands at position 2.
          display.insert(display.begin() + std::min(p, n - 1), id);
          break;
        }
        case 3: {
          int j = static_cast<int>(rng() % n);
          (*f.c)[i]->SetIndex(j);
          ModelColumn m = byIndex[i];
          byIndex.erase(byIndex.begin() + i);
          byIndex.insert(byIndex.begin() + j, m);
          break;
        }
        case 4: {
          TGroveTreeColumn* col = (*f.c)[i];
          TGVColumnOptions o = col->Options();
          if (byIndex[i].Visible) o.Exclude(coVisible);
          else o.Include(coVisible);
          col->SetOptions(o);
          byIndex[i].Visible = !byIndex[i].Visible;
          break;
        }
        case 5: {
          int w = static_cast<int>(rng() % 200);
          // Half of the width changes happen inside an update bracket. Unlike a position change,
          // they must hold afterwards, with the left edges recomputed by the time the bracket
          // closes.
          bool bracket = rng() % 2;
          if (bracket) f.c->BeginUpdate();
          (*f.c)[i]->SetWidth(w);
          if (bracket) f.c->EndUpdate();
          byIndex[i].Width = std::max(w, 10);
          break;
        }
        case 6:
          f.h->SetSortColumn(i);
          sortId = byIndex[i].Id;
          f.h->SetAutoSizeIndex(i);
          autoId = byIndex[i].Id;
          break;
      }
      // Counted again because operations 0 and 1 change the number of columns.
      n = static_cast<int>(byIndex.size());
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
      // The collection agrees with the model.
      ASSERT_EQ(f.c->Count(), n);
      for (int k = 0; k < n; ++k) ASSERT_EQ((*f.c)[k]->Tag(), byIndex[k].Id);
      std::vector<TColumnIndex> map;
      // Translates the ids to current indexes, giving the position map the columns should report.
      for (int id : display) map.push_back(indexOf(id));
      ASSERT_EQ(f.c->PositionMap(), map);
      // Left edges: sums of the visible widths; hidden columns share the next edge.
      int sum = 0, lastVisible = ColumnNotFound, firstVisible = ColumnNotFound;
      std::vector<TColumnIndex> visibleOrder;
      for (std::size_t p = 0; p < display.size(); ++p) {
        int index = map[p];
        ASSERT_EQ((*f.c)[index]->Position(), p);
        ASSERT_EQ((*f.c)[index]->LeftEdge(), sum);
        if (byIndex[index].Visible) {
          // Only visible columns are compared. A width set on a hidden one stays in the model and
          // is checked once the column is shown again.
          ASSERT_EQ((*f.c)[index]->Width(), byIndex[index].Width);
          sum += byIndex[index].Width;
          if (firstVisible < 0) firstVisible = index;
          lastVisible = index;
          visibleOrder.push_back(index);
        }
      }
      ASSERT_EQ(f.c->ColumnsWidth(), sum);
      ASSERT_EQ(f.c->FirstVisibleColumn(), firstVisible);
      ASSERT_EQ(f.c->LastVisibleColumn(), lastVisible);
      // The walks.
      std::vector<TColumnIndex> walked;
      // The walk ends at the first negative result, so the end marker has to be below zero.
      for (TColumnIndex k = f.c->FirstVisibleColumn(); k >= 0; k = f.c->NextVisibleColumn(k)) walked.push_back(k);
      ASSERT_EQ(walked, visibleOrder);
      walked.clear();
      for (TColumnIndex k = f.c->LastVisibleColumn(); k >= 0; k = f.c->PreviousVisibleColumn(k)) walked.push_back(k);
      std::reverse(walked.begin(), walked.end());
      ASSERT_EQ(walked, visibleOrder);
      // Hit tests at a few points.
      for (int x : {0, sum / 3, sum / 2, sum - 1, sum, sum + 7}) {
        // Each column covers its left edge but not its right one, so x = sum is already a miss.
        // When nothing is visible, sum is 0 and all the points must miss.
        TColumnIndex expected = ColumnNotFound;
        for (TColumnIndex k : visibleOrder)
          if (x >= (*f.c)[k]->LeftEdge() && x < (*f.c)[k]->LeftEdge() + (*f.c)[k]->Width()) expected = k;
        ASSERT_EQ(f.c->ColumnAtPoint({x, 5}, false), expected) << "x " << x;
      }
      // Sort and auto-size indexes follow deletions; SetIndex leaves them as they are
      // (they then name whatever column has that index).
      if (op != 3) {
        ASSERT_EQ(f.h->SortColumn(), sortId < 0 ? -1 : indexOf(sortId));
        ASSERT_EQ(f.h->AutoSizeIndex(), autoId < 0 ? -1 : indexOf(autoId));
      } else {
        // After an index change the header keeps its numbers, so the model adopts the ids of the
        // columns now found there. Without this the next step would compare against the wrong
        // column.
        sortId = f.h->SortColumn() >= 0 ? byIndex[f.h->SortColumn()].Id : -1;
        autoId = f.h->AutoSizeIndex() >= 0 && f.h->AutoSizeIndex() < n ? byIndex[f.h->AutoSizeIndex()].Id : -1;
      }
    }
  }
}

TEST(TreeColumns, HitTestsOutsideTheHeaderFindNothing) {
  ColumnsFixture f;
  f.Add(60);
  EXPECT_EQ(f.c->ColumnAtPoint({-1, 3}, false), ColumnNotFound);
  EXPECT_EQ(f.c->ColumnAtPoint({3, -1}, false), ColumnNotFound);
  EXPECT_EQ(f.c->ColumnAtPoint({3, f.t.Height() + 1}, false), ColumnNotFound);
  // The column covers x from 0 to 59; 60 is the first point outside.
  EXPECT_EQ(f.c->ColumnAtPoint({59, 0}, false), 0);
  EXPECT_EQ(f.c->ColumnAtPoint({60, 0}, false), ColumnNotFound);
  // Lookups past the end differ: a position or a walk answers with a negative value, while
  // GetColumn throws.
  EXPECT_EQ(f.c->IndexAtPosition(1), -1);
  EXPECT_EQ(f.c->NextColumn(-1), ColumnNotFound);
  EXPECT_THROW(f.c->GetColumn(1), EListError);
}

TEST(TreeColumns, AutoSizeColumnTakesTheRestOfTheWidth) {
  ColumnsFixture f;
  f.t.SetBounds(0, 0, 500, 100);
  f.Add(100);
  f.Add(80);
  f.Add(100);
  std::vector<TColumnIndex> resized;
  f.t.OnColumnResize = [&](TBaseGroveTree*, TColumnIndex C) { resized.push_back(C); };
  f.h->SetAutoSizeIndex(1);
  // Switching the option on applies the rule at once: 500 - 100 - 100 leaves 300 for column 1, and
  // the resize event is fired for that column alone.
  f.h->SetOptions(f.h->Options() + TGVHeaderOptions{hoAutoResize});
  EXPECT_EQ((*f.c)[1]->Width(), 300);
  EXPECT_EQ(resized, (std::vector<TColumnIndex>{1}));
  (*f.c)[0]->SetWidth(150);  // the column right of it gives the 50 pixels
  EXPECT_EQ((*f.c)[1]->Width(), 250);
  EXPECT_EQ((*f.c)[2]->LeftEdge(), 400);
  (*f.c)[2]->SetWidth(130);  // nothing visible right of column 2: the rule stops
  EXPECT_EQ((*f.c)[1]->Width(), 250);
  (*f.c)[1]->SetWidth(20);  // owned by the rule
  EXPECT_EQ((*f.c)[1]->Width(), 250);
}

TEST(TreeColumns, SpringColumnsShareWidthChangesWithRemainders) {
  ColumnsFixture f;
  f.t.SetBounds(0, 0, 500, 100);
  f.h->SetOptions(f.h->Options() + TGVHeaderOptions{hoVisible, hoAutoSpring});
  for (int i = 0; i < 3; ++i) f.Add(100);
  for (int i : {0, 2}) (*f.c)[i]->SetOptions((*f.c)[i]->Options() + TGVColumnOptions{coAutoSpring});
  f.t.UpdateHeaderRect();
  // This first call only sets the reference width of 500; later calls share out the difference
  // from the width seen last. The header rectangle must be updated before each call, because the
  // tree's new bounds reach the header through it.
  f.h->ApplySpringResize();  // remembers the width
  f.t.SetBounds(0, 0, 503, 100);
  f.t.UpdateHeaderRect();
  f.h->ApplySpringResize();
  EXPECT_EQ((*f.c)[0]->Width(), 101);
  EXPECT_EQ((*f.c)[1]->Width(), 100);
  EXPECT_EQ((*f.c)[2]->Width(), 101);
  // Growing by 3 gives two spring columns 1.5 pixels each: 1 is applied and 0.5 is kept. The next
  // single pixel adds another 0.5 to each, which makes a whole pixel and brings both to 102.
  EXPECT_FLOAT_EQ((*f.c)[0]->SpringRemainder(), 0.5f);
  f.t.SetBounds(0, 0, 504, 100);
  f.t.UpdateHeaderRect();
  f.h->ApplySpringResize();
  EXPECT_EQ((*f.c)[0]->Width(), 102);
  EXPECT_EQ((*f.c)[2]->Width(), 102);
  f.t.SetBounds(0, 0, 490, 100);  // shrinking by 14: 7 each
  f.t.UpdateHeaderRect();
  f.h->ApplySpringResize();
  EXPECT_EQ((*f.c)[0]->Width(), 95);
  EXPECT_EQ((*f.c)[2]->Width(), 95);
}

TEST(TreeColumns, DisplayNamesAndStoredOptionConversion) {
  ColumnsFixture f;
  TGroveTreeColumn* a = f.c->AddColumn();
  a->SetText(u"Gr\u00f6\u00dfe");
  // The expected UTF-8 literal is split because a hex escape takes in every hex digit that
  // follows, and the final e would be read as part of \x9f.
  EXPECT_EQ(a->GetDisplayName(),
            "Gr\xc3\xb6\xc3\x9f"
            "e");
  TGroveTreeColumn* b = f.c->AddColumn();
  b->SetText(u"\u540d\u524d");
  // This text has characters above 0xFF and is replaced by a name built from the column's index,
  // while the ö and ß above, both below 0x100, are kept.
  EXPECT_EQ(b->GetDisplayName(), "Column 1");
  struct Case {
    std::uint32_t Raw;
    int Version;
    std::uint16_t Expected;
  };
  // Up to version 1 only the low seven bits count, and those from bit 4 up move one place left:
  // 0x7F splits into 0x0F and 0x70, which becomes 0xE0, together 0xEF. Version 2 keeps the low
  // eight bits in place, and version 3 keeps 0x1FF whole.
  for (Case c : {Case{0x7F, 1, 0xEF}, Case{0x7F, -1, 0xEF}, Case{0x7F, 0, 0xEF}, Case{0xFFFF, 1, 0xEF},
                 Case{0x1FF, 2, 0xFF}, Case{0x1FF, 3, 0x1FF}, Case{0x10, 1, 0x20}})
    EXPECT_EQ(ConvertStoredOptions(c.Raw, c.Version), c.Expected) << c.Raw << " v" << c.Version;
}

TEST(TreeColumns, AssignAndSameAsCompareEveryProperty) {
  ColumnsFixture f, g;
  TGroveTreeColumn* a = f.Add(77);
  a->SetText(u"x");
  a->SetHint(u"hint");
  a->SetTag(5);
  a->SetAlignment(taCenter);
  a->SetOptions(a->Options() - TGVColumnOptions{coDraggable} + TGVColumnOptions{coAutoSpring});
  f.Add(30);
  g.c->Assign(f.c);
  EXPECT_TRUE(g.c->SameAs(*f.c));
  EXPECT_EQ((*g.c)[0]->Hint(), u"hint");
  EXPECT_EQ((*g.c)[0]->Options(), a->Options());
  (*g.c)[1]->SetColor(clRed);
  EXPECT_FALSE(g.c->SameAs(*f.c));
  // Setting a colour of its own also takes the column off the parent's colour, so the options
  // differ as well as the colour.
  EXPECT_FALSE((*g.c)[1]->Options().Contains(coParentColor));
}

namespace {

// A memory DC with the header font, a 16 x 16 glyph list and one column in a tree.
struct LayoutFixture : ColumnsFixture {
  HDC dc = CreateCompatibleDC(nullptr);
  TCustomImageList glyphs{16, 16};
  TGroveTreeColumn* col;
  int tw = 0, th = 0;
  // The outputs start at -1 so that a test can tell a value the layout wrote from one it left
  // alone.
  RECT caption{-1, -1, -1, -1};
  POINT glyph{-1, -1}, sort{-1, -1};
  LayoutFixture() {
    h->SetImages(&glyphs);
    col = c->AddColumn();
    col->SetText(u"Artist");
    // The caption must be measured in the header's own font, or the expected positions would not
    // match the layout's.
    SelectObject(dc, h->Font()->Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(u"Artist"), 6, &s);
    // The layout reserves two pixels more than the measured text width.
    tw = s.cx + 2;
    th = s.cy;
  }
  ~LayoutFixture() { DeleteDC(dc); }
  void Run(int W, int H, bool Glyph, bool Sort) {
    // The rectangle starts at (10, 2), not at the origin, so a layout that forgot to add the
    // offset would fail; expected values are therefore written as 10 + x and 2 + y.
    col->ComputeCaptionLayout(dc, RECT{10, 2, 10 + W, 2 + H}, Glyph, Sort, caption, glyph, sort);
  }
};

}  // namespace

TEST(TreeColumns, CaptionLayoutForEachAlignmentAndLayout) {
  {
    LayoutFixture f;  // left, glyph left, sort arrow after the caption
    f.Run(200, 17, true, true);
    // From the left edge at 10: margin 4 puts the glyph at 14, its 16 pixels and a gap of 4 put
    // the caption at 34, and another gap of 4 precedes the arrow.
    EXPECT_EQ(f.glyph.x, 14);
    EXPECT_EQ(f.glyph.y, 2);
    EXPECT_EQ(f.caption.left, 34);
    EXPECT_EQ(f.caption.top, 2 + (17 - f.th) / 2);
    EXPECT_EQ(f.caption.right, 34 + f.tw);
    EXPECT_EQ(f.sort.x, 38 + f.tw);
    EXPECT_EQ(f.sort.y, 2);
  }
  {
    LayoutFixture f;  // right, glyph right: arrow at the margin, glyph before it, caption before that
    f.col->SetAlignment(taRightJustify);
    f.col->SetLayout(blGlyphRight);
    f.Run(200, 17, true, true);
    // Counted back from the right: 200 - 4 - 16 = 180 for the arrow, 180 - 4 - 16 = 160 for the
    // glyph, and the caption ends 4 before that, at 156.
    EXPECT_EQ(f.sort.x, 10 + 180);
    EXPECT_EQ(f.glyph.x, 10 + 160);
    EXPECT_EQ(f.caption.left, 10 + 156 - f.tw);
    EXPECT_EQ(f.caption.right, 10 + 156);
  }
  {
    LayoutFixture f;  // centred, glyph left, no sort arrow
    f.col->SetAlignment(taCenter);
    f.Run(200, 17, true, false);
    int x0 = (200 - (16 + 4 + f.tw)) / 2;
    EXPECT_EQ(f.glyph.x, 10 + x0);
    EXPECT_EQ(f.caption.left, 10 + x0 + 20);
  }
  {
    LayoutFixture f;  // centred, glyph on top, sort arrow right of the block
    f.col->SetAlignment(taCenter);
    f.col->SetLayout(blGlyphTop);
    f.Run(200, 40, true, true);
    // Glyph, gap and caption are centred vertically as one block. The glyph is centred at (200 -
    // 16) / 2 = 92, while the caption is shifted 8 pixels left because of the arrow.
    int top0 = (40 - (16 + f.th + 4)) / 2, textX = (200 - f.tw) / 2 - 8;
    EXPECT_EQ(f.glyph.x, 10 + 92);
    EXPECT_EQ(f.glyph.y, 2 + top0);
    EXPECT_EQ(f.caption.top, 2 + top0 + 20);
    EXPECT_EQ(f.caption.left, 10 + textX);
    // The arrow clears whichever reaches further right, the glyph ending at 92 + 16 = 108 or the
    // caption, plus the gap of 4.
    EXPECT_EQ(f.sort.x, 10 + std::max(108, textX + f.tw) + 4);
    EXPECT_EQ(f.sort.y, 2 + 12);
  }
  {
    LayoutFixture f;  // glyph below the caption, left-aligned
    f.col->SetLayout(blGlyphBottom);
    f.Run(200, 40, true, false);
    int top0 = (40 - (16 + f.th + 4)) / 2;
    EXPECT_EQ(f.caption.top, 2 + top0);
    EXPECT_EQ(f.glyph.y, 2 + top0 + f.th + 4);
    // Left alignment does not move a glyph placed below the caption: it stays centred at 92, with
    // the margin of 4 as its lower bound.
    EXPECT_EQ(f.glyph.x, 10 + std::max(4, 92));
  }
  {
    LayoutFixture f;  // right-to-left mirrors the alignment; the arrow goes left of the caption
    f.col->SetBiDiMode(bdRightToLeft);
    f.Run(200, 17, false, true);
    EXPECT_EQ(f.caption.left, 10 + 196 - f.tw);
    EXPECT_EQ(f.sort.x, 10 + 196 - f.tw - 4 - 16);
  }
  {
    LayoutFixture f;  // a sort arrow alone is centred
    f.col->SetText(u"");
    f.Run(200, 17, false, true);
    EXPECT_EQ(f.sort.x, 10 + 92);
    EXPECT_EQ(f.sort.y, 2);
  }
  {
    LayoutFixture f;  // nothing to place: outputs untouched
    f.col->SetText(u"");
    f.Run(200, 17, false, false);
    EXPECT_EQ(f.caption.left, -1);
    EXPECT_EQ(f.glyph.x, -1);
    EXPECT_EQ(f.sort.x, -1);
  }
  {
    LayoutFixture f;  // a narrow column: the arrow ends up over the glyph (which painting leaves out)
    f.Run(30, 17, true, true);
    // In 30 pixels the arrow keeps its place at the right margin, 30 - 4 - 16 = 10, while the
    // glyph covers 4 to 20. No room is left for the caption, so its rectangle comes out empty.
    EXPECT_EQ(f.sort.x, 10 + 10);
    EXPECT_EQ(f.glyph.x, 10 + 4);
    EXPECT_LT(f.sort.x, f.glyph.x + 16);
    EXPECT_LE(f.caption.right, f.caption.left);
  }
}

TEST(TreeColumns, DividerHitsFindTheResizableColumnLeftOfThem) {
  ColumnsFixture f;
  f.Add(100);
  f.Add(60);
  f.Add(80);
  (*f.c)[1]->SetPosition(0);  // display order 1, 0, 2: dividers at 60, 160, 240
  struct Case {
    int X;
    bool Hit;
    TColumnIndex Sizing;
    int TrackLeft;
  };
  // A divider is caught from 2 pixels left of it to 4 right of it: 58 to 64 hit the one at 60,
  // while 57 and 65 miss. A miss also resets the sizing column to -1, and a hit sets the track
  // edge to that column's left edge.
  for (Case k : {Case{60, true, 1, 0}, Case{58, true, 1, 0}, Case{57, false, -1, 0}, Case{64, true, 1, 0},
                 Case{65, false, -1, 0}, Case{160, true, 0, 60}, Case{244, true, 2, 160}, Case{100, false, -1, 0}}) {
    EXPECT_EQ(f.h->HitColumnDivider({k.X, 5}), k.Hit) << k.X;
    EXPECT_EQ(f.c->SizingColumn(), k.Sizing) << k.X;
    if (k.Hit) {
      EXPECT_EQ(f.h->TrackLeftEdge(), k.TrackLeft) << k.X;
    }
  }
  (*f.c)[0]->SetOptions((*f.c)[0]->Options() - TGVColumnOptions{coResizable});
  // A column that may not be resized turns its divider into a plain miss; no neighbouring column
  // is offered instead.
  EXPECT_FALSE(f.h->HitColumnDivider({160, 5}));
  EXPECT_EQ(f.c->SizingColumn(), -1);
}
