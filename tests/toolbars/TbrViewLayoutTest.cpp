// View layout with viewers of fixed sizes: separator rules, wrapping, floating margins,
// vertical bars, menus, chevron hiding; and the menu measurements of the real viewer.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/toolbars/TbrViewSupport.h"

namespace {

using namespace tbrviewtest;

struct LayoutCase {
  const char* name;
  bool toolbar;
  TTbrViewOrientation orientation;
  int wrap;
  const char* items;
  const char* rects;
  int width, height;
};

class TbrLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TbrLayout, PlacesTheViewers) {
  const LayoutCase& c = GetParam();
  TForm form(nullptr);
  auto* host = new TBarHost(&form);
  host->SetParent(&form);
  TTbrRootItem root(nullptr);
  AddItems(&root, c.items);
  TTbrView view(nullptr, nullptr, &root, host, c.toolbar, c.toolbar);
  host->View = &view;
  view.SetOrientation(c.orientation);
  view.SetWrapWidth(c.wrap);
  view.EnsureLayout();
  EXPECT_EQ(Rects(&view), c.rects);
  EXPECT_EQ(host->Width(), c.width);
  EXPECT_EQ(host->Height(), c.height);
  host->View = nullptr;
}

// Expected places worked out by hand from the layout rules; see each name.
const LayoutCase kLayoutCases[] = {
    {"EmptyBar", true, voHorizontal, 0, "", "", 23, 22},
    // Leading, doubled and trailing separators go; items are centred in the bar's height.
    {"SeparatorsFirstDoubledLast", true, voHorizontal, 0, "s b20x16 s s b20x22 s",
     "- 0,3,20,19 20,0,26,22 - 26,0,46,22 -", 46, 22},
    {"SeparatorsAroundAHiddenItem", true, voHorizontal, 0, "b20x20 s h20x20 s b20x20",
     "0,0,20,20 20,0,26,20 - - 26,0,46,20", 46, 20},
    // The group after the separator does not fit in 50: the separator becomes a 6-pixel
    // break across the whole bar.
    {"SeparatorBecomesLineBreak", true, voHorizontal, 50, "b20x20 b20x20 s b20x20 b20x20",
     "0,0,20,20 20,0,40,20 0,20,50,26 0,26,20,46 20,26,40,46", 50, 46},
    {"OverflowWraps", true, voHorizontal, 50, "b20x20 b20x20 b20x20", "0,0,20,20 20,0,40,20 0,20,20,40", 50, 40},
    // After an overflow the next separator breaks the line whatever follows it.
    {"SeparatorAfterOverflowBreaks", true, voHorizontal, 50, "b20x20 b20x20 b20x20 s b10x20",
     "0,0,20,20 20,0,40,20 0,20,20,40 0,40,50,46 0,46,10,66", 50, 66},
    // Margins left 4, top 2, right 4, bottom 1.
    {"FloatingMargins", true, voFloating, 0, "b20x20 b20x20", "4,2,24,22 24,2,44,22", 48, 23},
    // Columns of a vertical bar: the first one ends up at the right.
    {"VerticalMirrorsColumns", true, voVertical, 50, "b20x20 b20x20 b20x20", "20,0,40,20 20,20,40,40 0,0,20,20", 40,
     50},
    {"VerticalCentresAcross", true, voVertical, 0, "b16x20 s b22x20", "3,0,19,20 0,20,22,26 0,26,22,46", 22, 46},
    // Menu entries share the widest width.
    {"MenuEntriesShareTheWidth", false, voHorizontal, 0, "b30x18 b50x18 b40x18", "0,0,50,18 0,18,50,36 0,36,50,54", 50,
     54},
    // Toolbar-size entries of a menu sit side by side; a menu entry after them starts below.
    {"MenuWithToolbarSizeEntries", false, voHorizontal, 0, "t20x20 t20x20 b50x18", "0,0,20,20 20,0,40,20 0,20,50,38",
     50, 38},
};

INSTANTIATE_TEST_SUITE_P(Cases, TbrLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(TbrLayoutBase, EmptyBarBaseSize) {
  TTbrRootItem root(nullptr);
  TTbrView view(nullptr, nullptr, &root, nullptr, true, false);
  view.EnsureLayout();
  EXPECT_EQ(view.BaseSize().x, 23);
  EXPECT_EQ(view.BaseSize().y, 22);
  AddItems(&root, "b20x16 s b30x10");
  view.EnsureLayout();
  EXPECT_EQ(view.BaseSize().x, 56);  // the lengths along the bar
  EXPECT_EQ(view.BaseSize().y, 16);  // the thickest item
}

// --- chevron hiding ------------------------------------------------------------------

struct ChevronFixture : ::testing::Test {
  TForm form{nullptr};
  TBarHost* host = new TBarHost(&form);
  TTbrRootItem root{nullptr};
  TFixedItem chevron{12, 20};
  std::unique_ptr<TChevronView> view;
  void Make(const std::string& items, int offset) {
    host->SetParent(&form);
    AddItems(&root, items);
    view = std::make_unique<TChevronView>(&root, host, &chevron);
    host->View = view.get();
    view->SetChevronSize(12);
    view->SetChevronOffset(offset);
    view->EnsureLayout();
  }
  void TearDown() override { host->View = nullptr; }
};

TEST_F(ChevronFixture, HidesLeastRecentlyUsedFirst) {
  // 80 pixels in 50 with a 12-pixel chevron: 38 left; the last items go first.
  Make("b20x20 b20x20 b20x20 b20x20", 50);
  EXPECT_EQ(Rects(view.get()), "0,0,20,20 - - - 38,0,50,20");
  EXPECT_TRUE(view->Viewers(3)->OffEdge);
  EXPECT_TRUE(chevron.Enabled());
  // With room for three, the one clicked lately stays.
  view->SetChevronOffset(65);
  view->PromoteViewer(view->Viewers(3));
  view->PromoteViewer(view->Viewers(0));
  EXPECT_EQ(Rects(view.get()), "0,0,20,20 - - 20,0,40,20 53,0,65,20");
}

TEST_F(ChevronFixture, KeepsOneItem) {
  Make("b20x20 b20x20 b20x20", 15);
  EXPECT_EQ(Rects(view.get()), "0,0,20,20 - - 20,0,32,20");
}

TEST_F(ChevronFixture, SeparatorsGoWithTheItemsTheySeparate) {
  Make("b20x20 s b20x20 b20x20", 40);
  EXPECT_EQ(Rects(view.get()), "0,0,20,20 - - - 28,0,40,20");
}

TEST_F(ChevronFixture, OnlyControlsHiddenDisablesTheChevronAndParksThem) {
  host->SetParent(&form);
  host->SetBounds(0, 0, 100, 30);
  auto* edit = new TWinControl(&form);
  edit->SetParent(host);
  edit->SetBounds(0, 0, 30, 20);
  root.Add(new TFixedItem(20, 20));
  root.Add(new TTbrControlItem(nullptr, edit));
  Make("", 45);
  EXPECT_EQ(Rects(view.get()), "0,0,20,20 - 33,0,45,20");
  EXPECT_FALSE(chevron.Enabled());
  EXPECT_EQ(edit->Left(), 100);
  EXPECT_EQ(edit->Top(), 30);
  EXPECT_EQ(edit->Width(), 30);
  // Room again: the control comes back to its item's place.
  view->SetChevronOffset(0);
  view->EnsureLayout();
  EXPECT_EQ(edit->Left(), 20);
  EXPECT_EQ(edit->Top(), 0);
}

// --- following the item tree ----------------------------------------------------------

TEST(TbrViewTree, FollowsLinksAndSurvivesItsItems) {
  TTbrSubmenuItem target(nullptr);
  AddItems(&target, "b10x10 b20x10");
  auto sub = std::make_unique<TTbrSubmenuItem>(nullptr);
  AddItems(sub.get(), "b30x10");
  TTbrView view(nullptr, nullptr, sub.get(), nullptr, false, false);
  ASSERT_EQ(view.ViewerCount(), 1);
  sub->SetLinkSubitems(&target);  // the view shows the target's children now
  EXPECT_EQ(view.RootItem(), &target);
  ASSERT_EQ(view.ViewerCount(), 2);
  EXPECT_EQ(view.Viewers(1)->Item, target.GetItem(1));
  view.EnsureLayout();
  EXPECT_EQ(Rects(&view), "0,0,20,10 0,10,20,20");
  // Inserting into the target reaches the view; deleting too.
  AddItems(&target, "b25x10");
  EXPECT_EQ(Rects(&view), "0,0,25,10 0,10,25,20 0,20,25,30");
  delete target.GetItem(0);
  EXPECT_EQ(view.ViewerCount(), 2);
  // The item the view was made for goes away: no viewers, nothing held.
  sub.reset();
  EXPECT_EQ(view.ParentItem(), nullptr);
  EXPECT_EQ(view.RootItem(), nullptr);
  EXPECT_EQ(view.ViewerCount(), 0);
}

TEST(TbrViewTree, ViewOfALinkTargetThatGoes) {
  auto target = std::make_unique<TTbrSubmenuItem>(nullptr);
  AddItems(target.get(), "b10x10");
  TTbrSubmenuItem sub(nullptr);
  AddItems(&sub, "b30x10 b30x10");
  sub.SetLinkSubitems(target.get());
  TTbrView view(nullptr, nullptr, &sub, nullptr, false, false);
  EXPECT_EQ(view.ViewerCount(), 1);
  target.reset();  // the view goes back to the item's own children
  EXPECT_EQ(view.RootItem(), &sub);
  EXPECT_EQ(view.ViewerCount(), 2);
}

// --- the menu entry's own measurements ------------------------------------------------

TEST(TbrMenuMeasure, SixteenPixelImagesMakeNineteenPixelRows) {
  TForm form(nullptr);
  auto* host = new TBarHost(&form);
  host->SetParent(&form);
  TTbrRootItem root(nullptr);
  TImageList images(16, 16);
  root.SetSubMenuImages(&images);
  auto* open = new TTbrItem(nullptr);
  open->SetCaption("&Open");
  auto* save = new TTbrItem(nullptr);
  save->SetCaption("Save as...\tCtrl+Shift+S");
  root.Add(open);
  root.Add(save);
  auto* sep = new TTbrSeparatorItem(nullptr);
  root.Add(sep);
  root.Add(new TTbrItem(nullptr));
  TTbrView view(nullptr, nullptr, &root, host, false, false);
  view.EnsureLayout();
  // The menu font is small enough: text height plus leading below 15.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ToolbarFont()->Handle());
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  ASSERT_LT(tm.tmHeight + tm.tmExternalLeading, 15);
  const int open_w = TextWidthOf(dc, "Open", true), save_w = TextWidthOf(dc, "Save as...", true),
            sc_w = TextWidthOf(dc, "Ctrl+Shift+S", false);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int row = 19, column = MulDiv(16 + 3, row, 16 + 3);
  EXPECT_EQ(column, 19);
  EXPECT_EQ(view.Viewers(0)->BoundsRect.bottom - view.Viewers(0)->BoundsRect.top, row);
  // caption + image column + 6 + arrow column; with a shortcut its width + row - 6 more.
  const int widest = std::max(open_w + column + 6 + row, save_w + column + 6 + sc_w + row - 6 + row);
  EXPECT_EQ(view.Viewers(0)->BoundsRect.right, widest);
  EXPECT_EQ(view.Viewers(1)->BoundsRect.top, row);
  // A menu separator is two thirds of the text height, rounded away from zero.
  EXPECT_EQ(view.Viewers(2)->BoundsRect.bottom - view.Viewers(2)->BoundsRect.top, DivRoundAway(tm.tmHeight * 2, 3));
  // Without an image list the image column is the row height: text + leading + 4.
  root.SetSubMenuImages(nullptr);
  view.EnsureLayout();
  EXPECT_EQ(view.Viewers(0)->BoundsRect.bottom - view.Viewers(0)->BoundsRect.top,
            tm.tmHeight + tm.tmExternalLeading + 4);
  host->View = nullptr;
}

TEST(TbrMenuMeasure, ToolbarButtonSizes) {
  TTbrRootItem root(nullptr);
  TImageList images(16, 15);
  root.SetSubMenuImages(&images);
  auto* plain = new TTbrItem(nullptr);
  plain->SetCaption("&Go");
  auto* withImage = new TTbrItem(nullptr);
  withImage->SetImageIndex(0);
  auto* split = new TTbrSubmenuItem(nullptr);
  split->SetImageIndex(0);
  split->SetDropdownCombo(true);
  auto* drop = new TTbrSubmenuItem(nullptr);
  drop->SetImageIndex(0);
  drop->SetOptions({tboDropdownArrow});
  root.Add(plain);
  root.Add(withImage);
  root.Add(split);
  root.Add(drop);
  TTbrView view(nullptr, nullptr, &root, nullptr, true, false);
  view.EnsureLayout();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ToolbarFont()->Handle());
  const int th = TextHeightOf(dc), go = TextWidthOf(dc, "&Go", true);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  auto size = [&](int i) {
    const RECT& r = view.Viewers(i)->BoundsRect;
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
  };
  // 6 around the caption and 6 more across; an image adds its width + 1 and makes the
  // button at least its height + 6 high. Items are centred, not stretched.
  EXPECT_EQ(size(0), std::to_string(6 + go + 6) + "x" + std::to_string(6 + th));
  EXPECT_EQ(size(1), "23x21");  // no caption beside an image on a bar
  EXPECT_EQ(size(2), "34x21");  // + 11 for the split arrow
  EXPECT_EQ(size(3), "31x21");  // + 8 for the dropdown arrow
}

}  // namespace
