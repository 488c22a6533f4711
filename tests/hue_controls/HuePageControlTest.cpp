// The page control: its page model, the strip laid out in the non-client area, the
// keyboard and mouse as the user drives them, and its looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueUxTheme.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/hue_controls/HueTestKit.h"
#include "tests/platform/gui/Golden.h"

namespace hue_page_control_test {

// A focusable control inside a page.
class TFocusBox : public TCustomControl {
public:
  // The tab stop lets keyboard navigation reach the box, so a test can see whether the focus moved
  // into a page.
  explicit TFocusBox(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
};

// A form with one page control and a log of its events. The form hangs on a component owner that
// frees everything, so the tests use the bare pointers without deleting them.
struct Pages {
  // The file-type row: tabs on top, one line, no border, flat.
  explicit Pages(int count = 0, int width = 300) {
    form = new TForm(owner.get());
    form->SetBounds(40, 40, width + 40, 200);
    pc = new THuePageControl(form);
    pc->SetBounds(10, 10, width, 120);
    pc->SetParent(form);
    pc->SetShowBorder(false);
    pc->SetFlat(true);
    // Logs the page asked for and answers with a flag, so a test can refuse changes by clearing
    // allowChange. Because the flag is written either way, this handler also allows a change to a
    // disabled tab.
    pc->OnChanging = [this](TObject*, THueTabSheet* page, bool& allow) {
      changing.push_back(page);
      allow = allowChange;
    };
    // Raised after the change, so the active page read here is the new one. Adding the first page
    // raises it too; tests that count events clear both logs first.
    pc->OnChange = [this](TObject*) { changed.push_back(pc->ActivePage()); };
    for (int i = 0; i < count; ++i) Add(std::u16string(u"Tab ") + static_cast<char16_t>(u'A' + i));
  }
  THueTabSheet* Add(const std::u16string& caption) {
    THueTabSheet* s = pc->NewPage();
    s->SetCaption(caption);
    return s;
  }
  // Tab rectangles are valid only after a layout and a paint, so a test that reads or clicks tabs
  // goes through here first.
  void Show() {
    form->Show();
    windriver::Pump();
    Paint();
  }
  // Lays the strip out and paints it now.
  void Paint() {
    // RDW_FRAME matters: the strip lies in the non-client area and would not be redrawn with the
    // client area alone. Without a handle there is nothing to redraw.
    if (pc->HandleAllocated()) RedrawWindow(pc->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASENOW);
    windriver::Pump();
  }
  // A point of the page control's window in the form's client coordinates.
  POINT FormPoint(POINT window) const {
    // Tab rectangles count from the window's corner and not from its client area, so the way leads
    // through screen coordinates.
    RECT wr{};
    GetWindowRect(pc->Handle(), &wr);
    return form->ScreenToClient(POINT{wr.left + window.x, wr.top + window.y});
  }
  POINT Centre(THueTabSheet* s) const {
    // Taken from the last layout; after a change that moves tabs the strip must be painted before
    // this is asked again.
    const RECT& r = s->TabRect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickTab(THueTabSheet* s) {
    windriver::Click(form->Handle(), FormPoint(Centre(s)));
    windriver::Pump();
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  THuePageControl* pc;
  bool allowChange = true;
  std::vector<THueTabSheet*> changing, changed;
};

// A rectangle as comparable numbers.
std::vector<LONG> Edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Every tab Width x Height: the layout's numbers do not depend on fonts.
void FixedTabs(THuePageControl* pc, std::vector<int> widths, int height = 20) {
  // The widths repeat when there are more pages than entries: {60} serves every tab, and with five
  // widths page 5 would take the first again. The index is the page's place in the list, so hidden
  // tabs count. The vector is copied into the handler, which outlives this call.
  pc->OnMeasureTab = [widths, height](TObject*, TCanvas*, THueTabSheet* page, SIZE& size) {
    const int i = page->PageIndex();
    size = SIZE{widths[static_cast<size_t>(i) % widths.size()], height};
  };
  pc->UpdateTabs(true);
}

// ---------------------------------------------------------------------------------
// The page model

TEST(HuePageControl, FreeingEverySheetThenNewPageActivatesTheFirstNewSheet) {
  Pages p(3);
  EXPECT_EQ(p.pc->ActivePage(), p.pc->Pages(0));
  while (p.pc->PageCount() > 0) delete p.pc->Pages(0);
  EXPECT_EQ(p.pc->ActivePage(), nullptr);
  EXPECT_EQ(p.pc->ActivePageIndex(), -1);
  EXPECT_EQ(p.pc->TabIndex(), -1);
  p.changing.clear();
  p.changed.clear();
  std::vector<THueTabSheet*> read;
  // Reads the page through ActivePageIndex inside the event: the index must already point at the
  // new page when OnChange runs.
  p.pc->OnChange = [&](TObject*) { read.push_back(p.pc->Pages(p.pc->ActivePageIndex())); };
  // The file-type row is rebuilt with eight sheets.
  std::vector<THueTabSheet*> made;
  for (int i = 0; i < 8; ++i) {
    made.push_back(p.pc->NewPage());
    made.back()->SetCaption(u"Type");
    made.back()->SetHint(u"Files of a type");
  }
  EXPECT_EQ(p.pc->PageCount(), 8);
  EXPECT_EQ(p.pc->ActivePage(), made[0]);
  // Eight pages are added but a single change is asked for, since the first one becomes active and
  // the others leave it so.
  ASSERT_EQ(p.changing.size(), 1u);
  EXPECT_EQ(p.changing[0], made[0]);
  EXPECT_EQ(read, std::vector<THueTabSheet*>{made[0]});
  EXPECT_EQ(made[3]->Owner(), p.pc);  // the page control frees them
}

TEST(HuePageControl, APageControlWithoutAParentTakesNewPages) {
  // Without a parent no window can be made, yet adding and activating pages has to work; the last
  // check confirms that no handle was created on the way.
  THuePageControl pc(nullptr);
  THueTabSheet* a = pc.NewPage();
  pc.NewPage();
  EXPECT_EQ(pc.PageCount(), 2);
  EXPECT_EQ(pc.ActivePage(), a);
  EXPECT_FALSE(pc.HandleAllocated());
}

TEST(HuePageControl, RemovingTheActivePageActivatesTheNextTabVisiblePageWrapping) {
  // The expected index refers to the list before the removal, because the remaining pages shift
  // down afterwards.
  struct Case {
    const char* name;
    int active, removed;
    std::vector<bool> tabVisible;
    int expected;  // index in the original list, -1 for none
  };
  const std::vector<Case> cases = {
      {"next one", 1, 1, {true, true, true, true}, 2},
      {"skips a hidden tab", 1, 1, {true, true, false, true}, 3},
      {"wraps to the start", 3, 3, {true, true, true, true}, 0},
      {"an inactive page changes nothing", 0, 2, {true, true, true, true}, 0},
      {"the only page", 0, 0, {true}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages p(static_cast<int>(c.tabVisible.size()));
    // The pointers are kept from before the removal, so the expected page can be named by its old
    // index.
    std::vector<THueTabSheet*> sheets;
    for (int i = 0; i < p.pc->PageCount(); ++i) sheets.push_back(p.pc->Pages(i));
    for (size_t i = 0; i < sheets.size(); ++i) sheets[i]->SetTabVisible(c.tabVisible[i]);
    p.pc->SetActivePage(sheets[static_cast<size_t>(c.active)]);
    // Takes the sheet off the control without freeing it, so it can still be examined below.
    sheets[static_cast<size_t>(c.removed)]->SetPageControl(nullptr);
    EXPECT_EQ(p.pc->ActivePage(), c.expected < 0 ? nullptr : sheets[static_cast<size_t>(c.expected)]);
    // Holds for the inactive page as well: a sheet without a page control does not stay visible.
    EXPECT_FALSE(sheets[static_cast<size_t>(c.removed)]->Visible());
  }
}

TEST(HuePageControl, HiddenTabsAreSkippedByTabIndex) {
  Pages p(3);
  THueTabSheet* a = p.pc->Pages(0);
  THueTabSheet* b = p.pc->Pages(1);
  THueTabSheet* c = p.pc->Pages(2);
  b->SetTabVisible(false);
  EXPECT_EQ(b->PageIndex(), 1);  // keeps its list place
  EXPECT_EQ(b->TabIndex(), -1);
  // Tab indexes count visible tabs only: c is page 2 but tab 1 while b is hidden.
  EXPECT_EQ(c->TabIndex(), 1);
  p.pc->SetTabIndex(1);
  EXPECT_EQ(p.pc->ActivePage(), c);
  p.pc->SetActivePage(b);  // activating it works ...
  EXPECT_EQ(p.pc->ActivePage(), b);
  // The hidden page itself has tab index -1, whereas the control reports 1, the place of c that
  // follows it.
  EXPECT_EQ(p.pc->TabIndex(), 1);  // ... and the following tab is reported
  p.pc->SetTabIndex(5);  // beyond the last tab: nothing
  EXPECT_EQ(p.pc->ActivePage(), b);
  // Unlike an index that is too high, -1 is obeyed and leaves no page active.
  p.pc->SetTabIndex(-1);
  EXPECT_EQ(p.pc->ActivePage(), nullptr);
  (void)a;
}

TEST(HuePageControl, WritersRefuseBadValuesWithTheirMessages) {
  Pages p(3);
  THueTabSheet* a = p.pc->Pages(0);
  try {
    a->SetPageIndex(3);
    // Reached when the call does not raise; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
  }
  // The refused value must leave the order as it was. The valid move to 2 then puts the page at
  // the end.
  EXPECT_EQ(a->PageIndex(), 0);
  a->SetPageIndex(2);
  EXPECT_EQ(p.pc->Pages(2), a);
  try {
    p.pc->SetBorderWidth(-1);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Border width must be between 0 and 2147483647");
  }
  EXPECT_EQ(p.pc->BorderWidthValue(), 0);
  // Angled tabs and several lines exclude each other, and the pair is tried both ways: first
  // multi-line on angled tabs, then angled tabs on a multi-line strip.
  p.pc->SetStyle(etsAngledTabs);
  EXPECT_THROW(p.pc->SetMultiline(true), Exception);
  EXPECT_FALSE(p.pc->Multiline());
  p.pc->SetStyle(etsTabs);
  p.pc->SetMultiline(true);
  try {
    p.pc->SetStyle(etsAngledTabs);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Multiline style is not supported for angled tabs");
  }
  EXPECT_EQ(p.pc->Style(), etsTabs);
  // The refusal has to come before the painter is exchanged, or the style and its painter would no
  // longer fit together.
  EXPECT_EQ(p.pc->Tabs()->Painter()->ClassName(), "THueStdTab");
}

TEST(HuePageControl, OnChangingAndTabEnabledGuardEveryWayOfChanging) {
  Pages p(3);
  p.Show();
  THueTabSheet* b = p.pc->Pages(1);
  // The same refusal is tried through the property, a mouse click and an arrow key; the first page
  // stays active each time.
  p.allowChange = false;
  p.pc->SetActivePage(b);
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  p.ClickTab(b);
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  p.pc->SetFocus();
  windriver::PressKey(p.pc->Handle(), VK_RIGHT);
  windriver::Pump();
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  p.allowChange = true;
  // A disabled tab is refused unless OnChanging allows it ...
  b->SetTabEnabled(false);
  // Without a handler the default answer for a disabled tab counts, and that is no.
  p.pc->OnChanging = nullptr;
  p.pc->SetActivePage(b);
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  // ... and OnChanging may allow it.
  p.pc->OnChanging = [](TObject*, THueTabSheet*, bool& allow) { allow = true; };
  p.pc->SetActivePage(b);
  EXPECT_EQ(p.pc->ActivePage(), b);
}

TEST(HuePageControl, SavvyModeKeepsOnlyTheActivePagesWindow) {
  Pages p(3);
  p.Show();
  // Switching the mode on drops the windows of inactive pages at once, although showing the form
  // came before it.
  p.pc->SetSavvyMode(true);
  EXPECT_TRUE(p.pc->Pages(0)->HandleAllocated());
  EXPECT_FALSE(p.pc->Pages(1)->HandleAllocated());
  bool hadWindow = false;
  // Looks at the new page while the event runs: a handler may already need the window, so it has
  // to exist by then.
  p.pc->OnChange = [&](TObject*) { hadWindow = p.pc->ActivePage()->HandleAllocated(); };
  p.pc->SetActivePageIndex(2);
  EXPECT_TRUE(hadWindow);  // made before OnChange
  EXPECT_FALSE(p.pc->Pages(0)->HandleAllocated());
}

// ---------------------------------------------------------------------------------
// The strip

TEST(HuePageControl, SingleLineLayoutScrollsFromFirstTab) {
  Pages p(8);
  FixedTabs(p.pc, {60});
  p.Show();
  THuePageControl* pc = p.pc;
  // O 2, E 2: tabs from x = 2, 60 wide, the active one enlarged in the final pass.
  EXPECT_EQ(pc->StripSize().cy, 22);
  // Tab n starts at 2 + 60n. The active one would be 2..62 and grows by 2 to the left, right and
  // top, which gives 0..64 and top 0. Tab 1 keeps 62..122 and is overlapped by it.
  EXPECT_EQ(Edges(pc->Pages(0)->TabRect()), Edges(RECT{0, 0, 64, 22}));
  EXPECT_EQ(Edges(pc->Pages(1)->TabRect()), Edges(RECT{62, 2, 122, 22}));
  // Tab 3 ends at 2 + 4 * 60 = 242 and fits into 300; tab 4 would need 302.
  EXPECT_TRUE(pc->Pages(3)->FullyShown());
  EXPECT_FALSE(pc->Pages(4)->FullyShown());  // 242..302 reaches past 300
  EXPECT_TRUE(pc->Pages(5)->Painted());  // started past the end: still placed
  EXPECT_FALSE(pc->Pages(6)->Painted());  // nothing after it
  EXPECT_FALSE(pc->CanScrollLeft());
  EXPECT_TRUE(pc->CanScrollRight());
  const int cx = GetSystemMetrics(SM_CXHSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // The two buttons stand side by side at the right end, each as wide as a system scroll arrow.
  EXPECT_EQ(Edges(pc->ScrollLeftRect()), Edges(RECT{300 - 2 * cx, 4, 300 - cx, 4 + cy}));
  EXPECT_EQ(Edges(pc->ScrollRightRect()), Edges(RECT{300 - cx, 4, 300, 4 + cy}));
  // The client area starts below the strip (no border, no overlap).
  RECT wr{}, cr{};
  GetWindowRect(pc->Handle(), &wr);
  const POINT origin = pc->ClientToScreen(POINT{0, 0});
  EXPECT_EQ(origin.y - wr.top, 22);
  (void)cr;
  // Scrolling by one tab.
  pc->SetFirstTab(pc->Pages(2));
  p.Paint();
  EXPECT_TRUE(pc->CanScrollLeft());
  EXPECT_FALSE(pc->Pages(0)->Painted());
  // The first tab shown always starts at x = 2. It has its plain size here, since page 0 is still
  // the active one although it is scrolled out.
  EXPECT_EQ(Edges(pc->Pages(2)->TabRect()), Edges(RECT{2, 2, 62, 22}));
  // Activating a tab past the end scrolls it into view.
  pc->SetActivePage(pc->Pages(7));
  p.Paint();
  EXPECT_TRUE(pc->Pages(7)->FullyShown());
  EXPECT_TRUE(pc->Pages(7)->Painted());
  // The last tab is completely in view, so there is nothing left to scroll to.
  EXPECT_FALSE(pc->CanScrollRight());
}

TEST(HuePageControl, NoTabIsHitBetweenMeasuringAndPainting) {
  Pages p(3);
  FixedTabs(p.pc, {60});
  p.Show();
  const POINT inB = p.Centre(p.pc->Pages(1));
  EXPECT_EQ(p.pc->TabFromPoint(inB), p.pc->Pages(1));
  // The active tab wins where it overlaps its neighbour.
  EXPECT_EQ(p.pc->TabFromPoint(POINT{63, 10}), p.pc->Pages(0));
  // Measuring makes the rectangles from the last paint invalid. Until the next paint no tab may be
  // hit, or a click could land on a tab that is about to move.
  RECT window{0, 0, 300, 120};
  SendMessageW(p.pc->Handle(), WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&window));
  EXPECT_EQ(p.pc->TabFromPoint(inB), nullptr);
  p.Paint();
  EXPECT_EQ(p.pc->TabFromPoint(inB), p.pc->Pages(1));
}

TEST(HuePageControl, MeasureTabRules) {
  Pages p(0);
  THueTabSheet* s = p.Add(u"");
  p.pc->SetMinTabWidth(4);
  p.Show();
  // A bitmap of one pixel is enough: it just lends a canvas to measure text on.
  TBitmap scratch;
  scratch.SetSize(1, 1);
  SIZE size{};
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  EXPECT_EQ(size.cx, 10 + 12 + 2);  // never below 10, then +12 and the painter's +2
  p.pc->SetMinTabWidth(40);
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  // The minimum of 40 takes the place of the built-in 10; the two additions stay on top of it.
  EXPECT_EQ(size.cx, 40 + 12 + 2);
  s->SetCaption(u"&Mp3");
  SIZE text{};
  // The text has to be measured in the font the tab uses, or the numbers would not match.
  p.pc->Tabs()->SelectTabFont(scratch.Canvas(), s);
  // The ampersand marks the accelerator and takes no room, so three characters are measured.
  GetTextExtentPoint32W(scratch.Canvas()->Handle(), reinterpret_cast<const WCHAR*>(u"Mp3"), 3, &text);
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  EXPECT_EQ(size.cx, text.cx + 12 + 2);
  EXPECT_EQ(size.cy, text.cy + 4 + 2);
  TImageList images(16, 16);
  p.pc->SetImages(&images);
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  // An image adds its width of 16 and a gap of 4.
  EXPECT_EQ(size.cx, text.cx + 16 + 4 + 12 + 2);
  s->SetShowCloseButton(true);
  p.pc->SetCloseButtonMode(cbmAll);
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  // The close button may not be higher than the tab's inner room. With a text height of 13, h is
  // max(13, 16) + 4 = 20, so the button is at most 19 wide, or as wide as SM_CXMENUSIZE if that is
  // less, plus 2.
  const int h = std::max<int>(text.cy, 16) + 4;  // before the painter's room
  EXPECT_EQ(size.cx, text.cx + 16 + 4 + 12 + std::min(GetSystemMetrics(SM_CXMENUSIZE), h - 1) + 2 + 2);
  p.pc->SetTabWidth(77);
  p.pc->SetTabHeight(19);
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  // A fixed size replaces the measured one entirely; neither the 12 nor the painter's 2 is added.
  EXPECT_EQ(size.cx, 77);
  EXPECT_EQ(size.cy, 19);
  p.pc->OnMeasureTab = [](TObject*, TCanvas*, THueTabSheet*, SIZE& sz) { sz = SIZE{33, 0}; };
  p.pc->Tabs()->MeasureTab(scratch.Canvas(), s, size);
  EXPECT_EQ(size.cx, 33);  // wins, unchanged
  EXPECT_EQ(size.cy, 0);
  // The image list is declared after the pages and is destroyed before them, so the control has to
  // let go of it here.
  p.pc->SetImages(nullptr);
}

TEST(HuePageControl, MultiLineRowsStretchAndTheActiveRowMovesNextToThePages) {
  Pages p(5);
  // Of the 300 pixels 296 can be used. Three tabs of 90 make 270 and a fourth would make 360, so
  // the rows are A, B, C and D, E.
  FixedTabs(p.pc, {90, 90, 90, 90, 50});
  p.pc->SetMultiline(true);
  p.Show();
  THuePageControl* pc = p.pc;
  ASSERT_EQ(pc->RowCount(), 2);
  // The active row is rotated last: rows start at D.
  EXPECT_EQ(pc->FirstTab(), pc->Pages(3));
  EXPECT_EQ(pc->Pages(3)->TabRow(), 0);
  EXPECT_EQ(pc->Pages(0)->TabRow(), 1);
  // Stretched to 300 less 2·O: 296 = 98 + 98 + 100 and 190 + 106.
  auto width = [&](int i) { return pc->Pages(i)->TabRect().right - pc->Pages(i)->TabRect().left; };
  // The widths grow in proportion, rounded down, and the last tab of a row takes the rest. In the
  // row of 270, 90 * 296 / 270 gives 98, 98, and 100 is left; in the row of 140, 90 * 296 / 140
  // gives 190, and 106 is left. The active tab is left out because it is enlarged.
  EXPECT_EQ(width(1), 98);
  EXPECT_EQ(width(2), 100);
  EXPECT_EQ(width(3), 190);
  EXPECT_EQ(width(4), 106);
  EXPECT_EQ(pc->Pages(3)->TabRect().top, 2);  // the outer row
  EXPECT_EQ(pc->Pages(1)->TabRect().top, 22);  // next to the pages
  // Two rows of 20 and, once, the 2 pixels for the active tab.
  EXPECT_EQ(pc->StripSize().cy, 2 * 20 + 2);
  // Ragged rows keep their widths.
  pc->SetRaggedRight(true);
  p.Paint();
  EXPECT_EQ(width(1), 90);
  EXPECT_EQ(width(4), 50);
  // A tab wider than the control is narrowed to the width less 2·O; an ordinary tab
  // after it keeps its width.
  FixedTabs(pc, {400, 60, 60, 60, 60});
  // The last page is made active so that the wide first tab is not enlarged and its width can be
  // checked as it is.
  pc->SetActivePageIndex(4);
  pc->UpdateTabs(true);
  p.Paint();
  // 400 is cut to 300 - 4 = 296. The strip is still ragged, so the tabs behind it keep their 60.
  EXPECT_EQ(width(0), 296);
  EXPECT_EQ(width(1), 60);
  EXPECT_EQ(pc->Pages(1)->TabRow(), pc->Pages(2)->TabRow());
}

// ---------------------------------------------------------------------------------
// Keyboard and mouse

TEST(HuePageControl, CtrlTabWrapsArrowsDoNotAndAltPicksAPage) {
  Pages p(0);
  THueTabSheet* a = p.Add(u"&Alpha");
  THueTabSheet* b = p.Add(u"&Beta");
  THueTabSheet* c = p.Add(u"&Gamma");
  std::vector<TFocusBox*> boxes;
  for (THueTabSheet* s : {a, b, c}) {
    // The form owns the box, but its parent is the sheet, so it is shown and hidden with the page.
    auto* box = new TFocusBox(p.form);
    box->SetBounds(5, 5, 40, 20);
    box->SetParent(s);
    boxes.push_back(box);
  }
  p.Show();
  boxes[0]->SetFocus();
  windriver::Pump();
  // Modifier keys are held down around the key, as the keyboard does.
  auto key = [&](UINT vk, UINT mods) {
    // Asked anew for each key, because the focus moves into the new page after a change.
    HWND to = GetFocus();
    if (mods & MK_CONTROL) windriver::KeyDown(to, VK_CONTROL, MK_CONTROL);
    if (mods & MK_SHIFT) windriver::KeyDown(to, VK_SHIFT, mods);
    windriver::PressKey(to, vk, mods);
    if (mods & MK_SHIFT) windriver::KeyUp(to, VK_SHIFT);
    if (mods & MK_CONTROL) windriver::KeyUp(to, VK_CONTROL);
    windriver::Pump();
  };
  key(VK_TAB, MK_CONTROL);
  EXPECT_EQ(p.pc->ActivePage(), b);
  // The page left had a focused child, so the new page's child has to receive the focus, not the
  // strip.
  EXPECT_TRUE(boxes[1]->Focused());  // the focus moves into the new page
  key(VK_TAB, MK_CONTROL);
  // Two more steps lead from the second page over the third back to the first.
  key(VK_TAB, MK_CONTROL);
  EXPECT_EQ(p.pc->ActivePage(), a);  // wrapped
  key(VK_TAB, MK_CONTROL | MK_SHIFT);
  // Shift turns the direction round: from the first page the step back wraps to the last.
  EXPECT_EQ(p.pc->ActivePage(), c);
  // Arrows on the control: no wrapping.
  p.pc->SetFocus();
  windriver::Pump();
  key(VK_RIGHT, 0);
  // The last page is active already, and an arrow key stops there instead of wrapping.
  EXPECT_EQ(p.pc->ActivePage(), c);
  key(VK_LEFT, 0);
  EXPECT_EQ(p.pc->ActivePage(), b);
  key(VK_LEFT, 0);
  key(VK_LEFT, 0);
  // The first Left reaches this page, the second has nowhere to go.
  EXPECT_EQ(p.pc->ActivePage(), a);
  // Alt with the letter after the ampersand in a caption activates that page.
  windriver::KeyDown(GetFocus(), 'G', windriver::MK_ALT, u"g");
  windriver::KeyUp(GetFocus(), 'G', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(p.pc->ActivePage(), c);
}

TEST(HuePageControl, TabStylesActivateOnPressButtonStylesOnReleaseOverTheSameTab) {
  for (THueTabStyle style : {etsTabs, etsButtons}) {
    SCOPED_TRACE(style == etsTabs ? "tabs" : "buttons");
    Pages p(3);
    FixedTabs(p.pc, {60});
    p.pc->SetStyle(style);
    p.Show();
    THueTabSheet* b = p.pc->Pages(1);
    THueTabSheet* c = p.pc->Pages(2);
    windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(b)));
    windriver::MouseDown(p.form->Handle(), p.FormPoint(p.Centre(b)));
    windriver::Pump();
    // After the press alone tab styles have changed the page and button styles have not; after the
    // release both have.
    EXPECT_EQ(p.pc->ActivePage() == b, style == etsTabs);
    windriver::MouseUp(p.form->Handle(), p.FormPoint(p.Centre(b)));
    windriver::Pump();
    EXPECT_EQ(p.pc->ActivePage(), b);
    // Pressed on one tab, released over another: neither (button styles).
    p.Paint();
    windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(c)));
    windriver::MouseDown(p.form->Handle(), p.FormPoint(p.Centre(c)));
    windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(p.pc->Pages(0))));
    windriver::MouseUp(p.form->Handle(), p.FormPoint(p.Centre(p.pc->Pages(0))));
    windriver::Pump();
    // Tab styles took c on the press, and where the button is released no longer matters. Button
    // styles need press and release over the same tab, so b stays.
    EXPECT_EQ(p.pc->ActivePage(), style == etsTabs ? c : b);
  }
}

TEST(HuePageControl, DisabledTabIsNeverHotNorActivatedButItsCloseButtonWorks) {
  Pages p(3);
  FixedTabs(p.pc, {70});
  THueTabSheet* b = p.pc->Pages(1);
  b->SetTabEnabled(false);
  // The handler of the fixture would allow the change even for a disabled tab, so it has to go.
  p.pc->OnChanging = nullptr;  // nothing allows it
  b->SetShowCloseButton(true);
  p.pc->SetCloseButtonMode(cbmAll);
  p.Show();
  windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(b)));
  windriver::Pump();
  // A disabled tab never becomes hot, although the cursor is right over it.
  EXPECT_EQ(p.pc->HotTab(), nullptr);
  p.ClickTab(b);
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  // Its close button: released outside keeps the page, a refusing query keeps it, else
  // it leaves the control.
  const RECT cb = b->CloseButtonRect();
  ASSERT_LT(cb.left, cb.right);
  const POINT on{(cb.left + cb.right) / 2, (cb.top + cb.bottom) / 2};
  windriver::MouseDown(p.form->Handle(), p.FormPoint(on));
  // A height of 60 lies well below the strip, so this release is outside the button and must not
  // close the page.
  windriver::MouseMove(p.form->Handle(), p.FormPoint(POINT{on.x, 60}));
  windriver::MouseUp(p.form->Handle(), p.FormPoint(POINT{on.x, 60}));
  windriver::Pump();
  EXPECT_EQ(b->PageControl(), p.pc);
  bool asked = false;
  p.pc->OnClosePageQuery = [&](TObject*, THueTabSheet* page, bool& canClose) {
    asked = page == b;
    canClose = false;
  };
  p.Paint();
  windriver::Click(p.form->Handle(), p.FormPoint(on));
  windriver::Pump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(b->PageControl(), p.pc);
  // After a refused close the button must not be left in its pressed state.
  EXPECT_FALSE(b->CloseButtonDown());
  p.pc->OnClosePageQuery = nullptr;
  p.Paint();
  windriver::Click(p.form->Handle(), p.FormPoint(on));
  windriver::Pump();
  // Closing takes the sheet off the control and does not free it, hence the delete at the end.
  EXPECT_EQ(b->PageControl(), nullptr);
  EXPECT_EQ(p.pc->PageCount(), 2);
  delete b;
}

TEST(HuePageControl, HoldingTheNextButtonRepeatsOnTheTimersTicks) {
  Pages p(8);
  FixedTabs(p.pc, {60});
  p.Show();
  THuePageControl* pc = p.pc;
  const RECT next = pc->ScrollRightRect();
  const POINT on{(next.left + next.right) / 2, (next.top + next.bottom) / 2};
  windriver::MouseMove(p.form->Handle(), p.FormPoint(on));
  windriver::MouseDown(p.form->Handle(), p.FormPoint(on));
  windriver::Pump();
  // The press itself scrolls by one; the timer supplies the steps after that.
  EXPECT_EQ(pc->FirstTab(), pc->Pages(1));  // one step at once
  ASSERT_NE(pc->ScrollTimer(), nullptr);
  EXPECT_EQ(pc->ScrollTimer()->Interval(), 250u);
  // The ticks are given below: on a busy machine the timer's own would come between.
  pc->ScrollTimer()->SetInterval(3600000);
  auto tick = [&] {
    // Fetched on each call and checked for null, since the timer exists only while the button is
    // held with the cursor on it. Calling its handler directly makes one step without waiting, and
    // the paint brings the layout up to date.
    TTimer* t = pc->ScrollTimer();
    if (t && t->OnTimer()) t->OnTimer()(t);
    p.Paint();
  };
  tick();
  EXPECT_EQ(pc->FirstTab(), pc->Pages(2));
  // Sliding off stops the repeat, sliding back resumes it.
  windriver::MouseMove(p.form->Handle(), p.FormPoint(POINT{30, 10}));
  windriver::Pump();
  // Leaving the button frees the timer instead of pausing it.
  EXPECT_EQ(pc->ScrollTimer(), nullptr);
  windriver::MouseMove(p.form->Handle(), p.FormPoint(on));
  windriver::Pump();
  ASSERT_NE(pc->ScrollTimer(), nullptr);
  // Sliding back made a new timer with the usual interval, so it has to be slowed down again.
  pc->ScrollTimer()->SetInterval(3600000);
  tick();
  // One tick, one step: coming back onto the button does not scroll by itself, or the first tab
  // would be one further.
  EXPECT_EQ(pc->FirstTab(), pc->Pages(3));
  windriver::MouseUp(p.form->Handle(), p.FormPoint(on));
  windriver::Pump();
  EXPECT_EQ(pc->ScrollTimer(), nullptr);
  EXPECT_EQ(pc->ScrollState(), 0);
}

TEST(HuePageControl, DraggingTheActiveTabMovesItsPage) {
  Pages p(4);
  FixedTabs(p.pc, {60});
  p.pc->SetDraggablePages(true);
  p.Show();
  THueTabSheet* a = p.pc->Pages(0);
  // Dropping the first tab on the third puts it at index 2, so the pages read B, C, A, D.
  windriver::Drag(p.form->Handle(), p.FormPoint(p.Centre(a)), p.FormPoint(p.Centre(p.pc->Pages(2))));
  windriver::Pump();
  EXPECT_EQ(a->PageIndex(), 2);
  EXPECT_EQ(p.pc->ActivePage(), a);
  // The same page stays active, so the index has to follow it to its new place.
  EXPECT_EQ(p.pc->ActivePageIndex(), 2);
}

TEST(HuePageControl, TabHintComesFromTheHintTimerBelowTheCursor) {
  Pages p(3);
  FixedTabs(p.pc, {60});
  p.pc->Pages(1)->SetHint(u"MP3 files");
  p.Show();
  EXPECT_EQ(p.pc->HintTimer()->Interval, 1000u);
  windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(p.pc->Pages(1))));
  windriver::Pump();
  // Moving over a tab with a hint starts the timer; the window does not exist until it ticks.
  ASSERT_TRUE(p.pc->HintTimer()->Enabled());
  p.pc->HintTimer()->Tick();  // driven, not waited for
  ASSERT_NE(p.pc->TabHintWindow(), nullptr);
  HWND hint = p.pc->TabHintWindow()->Handle();
  EXPECT_TRUE(IsWindowVisible(hint));
  RECT hr{};
  GetWindowRect(hint, &hr);
  POINT cursor{};
  GetCursorPos(&cursor);
  // The hint must open below the cursor so that the two do not cover each other.
  EXPECT_GT(hr.top, cursor.y);
  // The timer runs once for each hint and is off after it has shown the window.
  EXPECT_FALSE(p.pc->HintTimer()->Enabled());
  // Three pixels further on the same tab are enough to hide the hint.
  windriver::MouseMove(p.form->Handle(), p.FormPoint(POINT{p.Centre(p.pc->Pages(1)).x + 3, 10}));
  windriver::Pump();
  EXPECT_FALSE(IsWindowVisible(hint));
}

TEST(HuePageControl, FileTypeRowGolden) {
  Pages p(0, 280);
  const char16_t* names[] = {u"All", u"MP3", u"OGG", u"FLAC", u"WMA", u"APE", u"MPC", u"WAV"};
  for (const char16_t* n : names) p.Add(n);
  // With the active tab, a hot tab and this disabled one, a single picture covers several tab
  // states.
  p.pc->Pages(2)->SetTabEnabled(false);
  p.pc->SetActivePageIndex(1);
  p.Show();
  // Activating a page may have scrolled the strip, so it is set back to a known start before the
  // picture.
  p.pc->SetFirstTab(p.pc->Pages(0));
  p.Paint();
  windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(p.pc->Pages(3))));
  windriver::Pump();
  p.Paint();
  HBITMAP shot = windriver::Capture(p.pc->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "hue_page_control_file_types", 8, 80));
  // The captured bitmap belongs to the caller.
  DeleteObject(shot);
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

TEST(HuePageControl, StylesSidesAndRowsGolden) {
  // Declared before the pages of each look, so the list outlives the controls that refer to it.
  TImageList images(16, 16);
  hue_test_kit::AddSquareImage(images, clGreen, clGreen);
  struct Look {
    const char* name;
    std::function<void(THuePageControl*)> setUp;
  };
  // The helpers turn a value into a set-up function. The value is captured by copy, as the
  // parameter is gone when the function runs.
  auto style = [](THueTabStyle s) { return [s](THuePageControl* pc) { pc->SetStyle(s); }; };
  auto side = [](THueTabPosition s) { return [s](THuePageControl* pc) { pc->SetTabPosition(s); }; };
  const std::vector<Look> looks = {
      {"tabs", style(etsTabs)},
      {"buttons", style(etsButtons)},
      {"flat buttons", style(etsFlatButtons)},
      {"net tabs", style(etsNetTabs)},
      {"flat tabs", style(etsFlatTabs)},
      {"angled tabs", style(etsAngledTabs)},
      {"bottom", side(etpBottom)},
      {"left", side(etpLeft)},
      {"right", side(etpRight)},
      {"multi-line",
       [](THuePageControl* pc) {
         pc->SetMultiline(true);
         pc->Pages(1)->SetCaption(u"A much longer caption");
       }},
      {"close buttons",
       [](THuePageControl* pc) {
         pc->SetCloseButtonMode(cbmAll);
         for (int i = 0; i < pc->PageCount(); ++i) pc->Pages(i)->SetShowCloseButton(true);
       }},
      {"images",
       [&](THuePageControl* pc) {
         pc->SetImages(&images);
         for (int i = 0; i < pc->PageCount(); ++i) pc->Pages(i)->SetImageIndex(i == 2 ? 5 : 0);
       }},
      {"OnDrawTab without background",
       [](THuePageControl* pc) {
         pc->SetInactiveTabColor(clYellow);
         pc->SetTabBkColor(clTeal);
         pc->OnDrawTab = [](TObject*, TCanvas*, THueTabSheet* page, const RECT&, THueTabDrawState step, bool& def) {
           // Switches off the default drawing for one step of one tab: the third keeps its text
           // but gets no background of its own.
           if (step == tdsBackground && page->PageIndex() == 2) def = false;
         };
       }},
  };
  const int cellW = 210, cellH = 130;
  // Three columns and five rows give 15 cells, enough for the 13 looks.
  goldens::Canvas sheet(cellW * 3, cellH * 5, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    Pages p(0, 200);
    // Undoes the fixture's flat, borderless setting, so the looks show the border as well.
    p.pc->SetShowBorder(true);
    p.pc->SetFlat(false);
    p.pc->SetBounds(10, 10, 200, 120);
    for (const char16_t* n : {u"One", u"Two", u"Six"}) p.Add(n);
    // Runs after the pages were added, because some looks set properties on each page.
    looks[i].setUp(p.pc);
    p.Show();
    p.pc->SetActivePageIndex(1);
    p.Paint();
    HBITMAP shot = windriver::Capture(p.pc->Handle());
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    // Look i goes to column i % 3 and row i / 3, with a margin of 3. Look 4 lands in column 1, row
    // 1, at x = 213 and y = 133.
    BitBlt(sheet.dc(), static_cast<int>(i % 3) * cellW + 3, static_cast<int>(i / 3) * cellH + 3, 200, 120, src, 0, 0,
           SRCCOPY);
    // The bitmap has to be taken out of the device context before it can be deleted.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_page_control_looks", 8, 120));
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

// The main window's viewer pages as its resource holds them.
struct ViewerForm {
  // Builds the same named components either way. Filled, they are the source to be written;
  // unfilled, they are the bare objects that the reader matches by name and gives their
  // properties.
  explicit ViewerForm(bool fill) {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Main");
    images = new TImageList(form.get());
    images->SetName("Images16");
    pc = new THuePageControl(form.get());
    pc->SetName("PAGE_VIEWER");
    pc->SetParent(form.get());
    const char* names[] = {"TAB_Viewer", "TAB_Editor", "TAB_Rename"};
    for (const char* n : names) {
      // The form owns the sheets, not the page control, unlike sheets made by NewPage. They join
      // the control through SetPageControl below or when the stream is read.
      auto* s = new THueTabSheet(form.get());
      s->SetName(n);
      sheets.push_back(s);
    }
    if (!fill) return;
    pc->SetShowBorder(false);
    pc->SetFlat(true);
    pc->SetImages(images);
    const char16_t* captions[] = {u"&Viewer", u"&Editor", u"Re&name \u00e9"};
    for (size_t i = 0; i < sheets.size(); ++i) {
      sheets[i]->SetPageControl(pc);
      sheets[i]->SetCaption(captions[i]);
      sheets[i]->SetImageIndex(static_cast<int>(i) + 2);
    }
    sheets[1]->SetHint(u"Edit the tags|All tags of the file");
    sheets[2]->SetTabVisible(false);
    // The active page and the default page differ on purpose of the check: after reading it must
    // be visible which of the two has won.
    pc->SetActivePage(sheets[1]);
    pc->SetDefaultPage(sheets[0]);
  }
  std::unique_ptr<TForm> form;
  TImageList* images;
  THuePageControl* pc;
  std::vector<THueTabSheet*> sheets;
};

TEST(HuePageControl, FormStreamRoundTripAndTheDefaultPageWins) {
  ViewerForm source(true);
  EXPECT_EQ(source.pc->TabIndex(), 1);
  TMemoryStream m;
  {
    TWriter w(m);
    // The writer's block ends before the stream is rewound, so everything is in the stream by
    // then.
    w.WriteRootComponent(source.form.get());
  }
  m.SetPosition(0);
  ViewerForm back(false);
  std::vector<THueTabSheet*> changes;
  // Set before reading, so that changes made while the stream is loaded are logged as well.
  back.pc->OnChange = [&](TObject*) { changes.push_back(back.pc->ActivePage()); };
  {
    TReader r(m);
    r.ReadRootComponent(back.form.get());
  }
  ASSERT_EQ(back.pc->PageCount(), 3);
  // The pages must be the very objects made beforehand and in their old order; the reader fills
  // them and makes no new ones.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.pc->Pages(i), back.sheets[static_cast<size_t>(i)]);
  EXPECT_EQ(back.sheets[2]->Caption(), u"Re&name \u00e9");
  EXPECT_EQ(back.sheets[1]->Hint(), u"Edit the tags|All tags of the file");
  // The third sheet has index 2, and the source set index + 2.
  EXPECT_EQ(back.sheets[2]->ImageIndex(), 4);
  EXPECT_FALSE(back.sheets[2]->TabVisible());
  EXPECT_FALSE(back.pc->ShowBorder());
  EXPECT_TRUE(back.pc->Flat());
  EXPECT_EQ(back.pc->Images(), back.images);
  EXPECT_EQ(back.pc->DefaultPage(), back.sheets[0]);
  // The stored ActivePage (the editor) and TabIndex give way to DefaultPage.
  EXPECT_EQ(back.pc->ActivePage(), back.sheets[0]);
  ASSERT_FALSE(changes.empty());
  // Loading may report other pages on the way, but the last report has to name the default page.
  EXPECT_EQ(changes.back(), back.sheets[0]);
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

TEST(HuePageControl, CursorDepthReadsTheCursorsMask) {
  // 16 x 16 monochrome cursors: rows of 2 bytes, AND bits 1 = transparent.
  std::vector<unsigned char> andPlane(32, 0xFF), xorPlane(32, 0x00);
  // 0x0F clears the left four bits of a row, which makes those pixels opaque; the remaining rows
  // stay transparent.
  for (int y = 0; y < 10; ++y) andPlane[static_cast<size_t>(y) * 2] = 0x0F;  // visible down to row 9
  HCURSOR masked = CreateCursor(nullptr, 1, 2, 16, 16, andPlane.data(), xorPlane.data());
  std::vector<unsigned char> clear(32, 0xFF), inverted(32, 0x00);
  // Where the AND bit is 1, a set XOR bit inverts the screen, so these rows are visible even
  // though the AND plane alone looks empty.
  for (int y = 0; y < 6; ++y) inverted[static_cast<size_t>(y) * 2 + 1] = 0xF0;  // inverting rows 0..5
  HCURSOR xorOnly = CreateCursor(nullptr, 0, 1, 16, 16, clear.data(), inverted.data());
  ASSERT_TRUE(masked && xorOnly);
  HCURSOR before = SetCursor(masked);
  // Counts from the hot spot down to the last visible row: ten rows less the hot spot at 2 make 8.
  // For the inverting cursor it is six rows less 1.
  EXPECT_EQ(CursorDepth(), 10 - 2);
  SetCursor(xorOnly);
  EXPECT_EQ(CursorDepth(), 6 - 1);
  SetCursor(Screen->Cursors(crArrow));  // a system cursor without readable bitmaps
  // Without a mask to read, the full system cursor height is used.
  EXPECT_EQ(CursorDepth(), GetSystemMetrics(SM_CYCURSOR));
  // The old cursor goes back before the two are destroyed, as a cursor in use must not be
  // destroyed.
  SetCursor(before);
  DestroyCursor(masked);
  DestroyCursor(xorOnly);
}

TEST(HuePageControl, TabHintStaysInsideTheDesktop) {
  Pages p(0, 300);
  p.Add(u"Left");
  THueTabSheet* last = p.Add(u"Right");
  last->SetHint(u"A hint long enough to reach past the right edge of the desktop when shown there");
  const RECT desk = Screen->DesktopRect();
  // The form ends exactly at the right edge of the desktop, so a long hint that starts below a tab
  // would run over it.
  p.form->SetBounds(desk.right - 320, 40, 320, 200);
  p.Show();
  windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(last)));
  windriver::Pump();
  p.pc->HintTimer()->Tick();
  ASSERT_NE(p.pc->TabHintWindow(), nullptr);
  RECT hr{};
  GetWindowRect(p.pc->TabHintWindow()->Handle(), &hr);
  EXPECT_LE(hr.right, desk.right);
  EXPECT_GE(hr.left, desk.left);
  // Makes sure the hint is really long; a short one would fit without being moved and prove
  // nothing.
  EXPECT_GT(hr.right - hr.left, 200);
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

TEST(HuePageControl, DockedControlsGetAPageOfTheirOwn) {
  Pages p(1);
  // Must be set before docking, or the control would not be accepted as a dock site.
  p.pc->DockSite = true;
  p.Show();
  auto* tool = new TFocusBox(p.form);
  tool->SetParent(p.form);
  tool->SetBounds(0, 150, 50, 20);
  ASSERT_TRUE(tool->ManualDock(p.pc));
  // Docking adds a sheet for the control behind the existing page, and that sheet becomes the
  // control's parent.
  ASSERT_EQ(p.pc->PageCount(), 2);
  THueTabSheet* host = p.pc->Pages(1);
  EXPECT_EQ(tool->Parent(), host);
  EXPECT_EQ(tool->HostDockSite(), p.pc);
  EXPECT_EQ(tool->Align(), alClient);
  EXPECT_EQ(p.pc->ActivePage(), host);  // a visible control's page is shown
  // The control's text and visibility reach its tab.
  tool->SetText("Scripts\r\nsecond line");
  // The tab takes the first line of the text; what follows the line break is left out.
  EXPECT_EQ(host->Caption(), u"Scripts");
  tool->SetVisible(false);
  EXPECT_FALSE(host->TabVisible());
  tool->SetVisible(true);
  EXPECT_TRUE(host->TabVisible());
  // A double click on its tab undocks it; its page goes.
  p.Paint();
  const POINT at = p.Centre(host);
  RECT wr{};
  GetWindowRect(p.pc->Handle(), &wr);
  // The strip belongs to the non-client area, so the double click comes as a non-client message
  // with screen coordinates and HTBORDER as the hit code.
  SendMessageW(p.pc->Handle(), WM_NCLBUTTONDBLCLK, HTBORDER,
               MAKELPARAM(static_cast<WORD>(wr.left + at.x), static_cast<WORD>(wr.top + at.y)));
  EXPECT_EQ(p.pc->PageCount(), 1);
  EXPECT_EQ(tool->HostDockSite(), nullptr);
  // The control ends up without parent, site or alignment; it does not float in a window of its
  // own.
  EXPECT_EQ(tool->Parent(), nullptr);
  EXPECT_EQ(tool->Align(), alNone);
  EXPECT_EQ(p.pc->ActivePage(), p.pc->Pages(0));
  // Docked again and undocked by the program.
  tool->ManualDock(p.pc);
  EXPECT_EQ(p.pc->PageCount(), 2);
  // Undocking from code must remove the page just as the double click did.
  tool->ManualDock(nullptr);
  EXPECT_EQ(p.pc->PageCount(), 1);
  delete tool;
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

TEST(HuePageControl, TabMenuOpensOnADisabledTab) {
  Pages p(3);
  FixedTabs(p.pc, {60});
  THueTabSheet* b = p.pc->Pages(1);
  b->SetTabEnabled(false);
  auto* menu = new TPopupMenu(p.owner.get());
  auto* item = new TMenuItem(menu);
  item->SetCaption("Close the tab");
  menu->Items()->Add(item);
  b->SetTabMenu(menu);
  p.Show();
  bool shown = false;
  // The open menu runs its own message loop, so the check has to come from a timed call inside it.
  // The call looks for the system's menu window class and sends Escape, without which the menu
  // would stay open.
  hue_test_kit::RunLater(
      p.owner.get(),
      [&] {
        HWND popup = FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr);
        shown = popup != nullptr;
        if (popup) windriver::PressKey(popup, VK_ESCAPE);
      },
      30);
  windriver::Click(p.form->Handle(), p.FormPoint(p.Centre(b)), windriver::Button::Right);
  windriver::PumpFor(80);
  EXPECT_TRUE(shown);
  // The right click opens the menu but does not activate the tab.
  EXPECT_EQ(p.pc->ActivePageIndex(), 0);
  delete menu;
  EXPECT_EQ(b->TabMenu(), nullptr);  // a freed menu clears the property
}

TEST(HuePageControl, BecomingShowingSetsTheActivePageAgain) {
  Pages p(2);
  p.pc->SetActivePageIndex(1);
  // Adding pages and choosing the second one have filled the logs; emptied here, they hold just
  // what showing the form causes.
  p.changing.clear();
  p.changed.clear();
  p.Show();
  windriver::Pump();
  // The page was active before, yet showing raises both events for it again, so handlers that load
  // contents run once the form is visible.
  ASSERT_FALSE(p.changed.empty());
  EXPECT_EQ(p.changed.back(), p.pc->Pages(1));
  EXPECT_FALSE(p.changing.empty());
  EXPECT_TRUE(p.pc->Pages(1)->Visible());
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

// Hands out a handle per class and records the parts drawn, by class.
class PageThemes : public ThemeProvider {
public:
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    // The handle is the number of classes opened so far, so the first is 1 and never null. It
    // leads back to the class name when a part is drawn.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  // The tab pane (theme part 9) has a 2-pixel border; other parts none.
  HRESULT GetThemeBackgroundContentRect(HTHEME, HDC, int part, int, const RECT* bounds, RECT* content) override {
    *content = *bounds;
    // Two pixels on each side, so a themed sheet's client area should be 4 narrower than its
    // window.
    if (part == 9) InflateRect(content, -2, -2);
    return S_OK;
  }
  HRESULT DrawThemeBackground(HTHEME theme, HDC, int part, int state, const RECT*, const RECT*) override {
    // Handle 1 belongs to index 0. A null handle wraps round to a huge index and is recorded as
    // "?" by the range check below.
    const size_t i = static_cast<size_t>(reinterpret_cast<std::uintptr_t>(theme)) - 1;
    // An entry reads class, part and state, as in "TAB 5/3". The class name is copied character by
    // character, which is enough for ASCII names.
    drawn.push_back(std::string(i < classes.size() ? std::string(classes[i].begin(), classes[i].end()) : "?") + " " +
                    std::to_string(part) + "/" + std::to_string(state));
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<std::string> drawn;
};

TEST(HuePageControl, ThemedStripDrawsTheTabParts) {
  PageThemes themes;
  // The provider is shared by the whole process, so the old one is kept and put back at the end,
  // with the library bound again after each exchange.
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    Pages p(3);
    FixedTabs(p.pc, {60});
    p.pc->Pages(2)->SetTabEnabled(false);
    p.Show();
    ASSERT_TRUE(p.pc->IsThemed());
    // Drops what showing the form has drawn, so the checks see a single paint.
    themes.drawn.clear();
    p.Paint();
    auto has = [&](const std::string& s) {
      return std::find(themes.drawn.begin(), themes.drawn.end(), s) != themes.drawn.end();
    };
    EXPECT_TRUE(has("TAB 5/3"));  // the active tab
    EXPECT_TRUE(has("TAB 1/1"));  // a normal one
    EXPECT_TRUE(has("TAB 1/4"));  // the disabled one
    EXPECT_TRUE(has("TAB 9/0"));  // the pane band under the strip
    // Themed: no overlap and no classic border inset.
    const POINT origin = p.pc->ClientToScreen(POINT{0, 0});
    RECT wr{};
    GetWindowRect(p.pc->Handle(), &wr);
    EXPECT_EQ(origin.y - wr.top, p.pc->StripSize().cy);
    EXPECT_EQ(origin.x, wr.left);
    // A themed sheet's frame is the pane's border, with ShowBorder only.
    THueTabSheet* active = p.pc->ActivePage();
    // The border is off here, so the frame takes nothing away; with it on, the provider's 2 pixels
    // per side appear below.
    EXPECT_EQ(active->ClientWidth(), active->Width());
    p.pc->SetShowBorder(true);
    windriver::Pump();
    // SWP_FRAMECHANGED makes the window calculate its client area again without moving or resizing
    // it.
    SetWindowPos(active->Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(active->ClientWidth(), active->Width() - 4);
    themes.drawn.clear();
    RedrawWindow(active->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASENOW);
    EXPECT_TRUE(has("TAB 9/0"));
    // A theme that cannot measure text: the tab is measured with the font.
    p.pc->OnMeasureTab = nullptr;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    SIZE size{};
    p.pc->Tabs()->MeasureTab(scratch.Canvas(), p.pc->Pages(0), size);
    EXPECT_GT(size.cx, 12 + 20);
    p.pc->SetStyle(etsButtons);
    themes.drawn.clear();
    p.Paint();
    // The button style draws with another theme class, BUTTON instead of TAB.
    EXPECT_TRUE(has("BUTTON 1/3"));
  }
  // Follows the inner block, so the form and its pages are gone before their provider is
  // exchanged.
  SetThemeProvider(previous);
  BindThemeLibrary();
}

}  // namespace hue_page_control_test

namespace hue_page_control_test {

TEST(HuePageControl, TabCursorHotTabAndSheetShowHide) {
  Pages p(3);
  FixedTabs(p.pc, {60});
  p.pc->TabCursor = crHandPoint;
  std::vector<std::string> events;
  p.pc->Pages(1)->OnShow = [&](TObject*) { events.push_back("show 1"); };
  p.pc->Pages(1)->OnHide = [&](TObject*) { events.push_back("hide 1"); };
  p.Show();
  THueTabSheet* c = p.pc->Pages(2);
  windriver::MouseMove(p.form->Handle(), p.FormPoint(p.Centre(c)));
  windriver::Pump();
  EXPECT_EQ(p.pc->HotTab(), c);
  // HTBORDER stands for the strip, where the tab cursor applies; the hot tab from the move above
  // decides that it is used.
  SendMessageW(p.pc->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(p.pc->Handle()),
               MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHandPoint));
  // Leaving the control clears the hot tab.
  windriver::MouseMove(p.form->Handle(), POINT{5, 150});
  windriver::Pump();
  EXPECT_EQ(p.pc->HotTab(), nullptr);
  p.pc->SetActivePageIndex(1);
  windriver::Pump();
  p.pc->SetActivePageIndex(0);
  windriver::Pump();
  // One show and one hide for a page that was visited once; showing the form with page 0 active
  // raises neither for page 1.
  EXPECT_EQ(events, (std::vector<std::string>{"show 1", "hide 1"}));
}

}  // namespace hue_page_control_test
