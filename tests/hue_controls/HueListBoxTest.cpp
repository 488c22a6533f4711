/*
 * Drives a real list box on a shown form and checks it from three sides: the control's own
 * getters, the messages its window receives, and captured pixels. Each test builds its own
 * fixture, whose constructor hooks the list's window procedure so that a test can log messages or
 * make the system list refuse a line. Input goes through the window driver, and the message queue
 * is pumped before results are read. The golden tests at the end set up one look at a time and
 * compare a capture with a stored picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueListBox.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A form with one list; the messages the list receives are logged.
struct ListForm {
  // The hook goes in before Show, and it captures `this`, so a ListForm must stay at its address
  // for as long as the list lives.
  ListForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(80, 80, 300, 240);
    form->SetColor(RGB(0, 160, 0));
    list = new THueListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(10, 10, 160, 120);
    auto old = list->WindowProc;
    list->WindowProc = [this, old](TMessage& m) {
      if (logging) log.push_back(m.Msg);
      // The refusal returns before the previous procedure runs, so the system list stays unchanged
      // and the control sees LB_ERR as if the system had failed.
      if (refuseInsert && m.Msg == LB_INSERTSTRING) {
        m.Result = LB_ERR;
        return;
      }
      old(m);
    };
    form->Show();
    windriver::Pump();
  }
  // The wheel setting belongs to the system and not to the form, so every teardown puts 3 lines
  // back for the tests that follow.
  ~ListForm() { SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0); }
  void Add(std::initializer_list<const char16_t*> lines) {
    for (auto* l : lines) list->Items()->Add(l);
  }
  // Asks for the handle each time, because SetMultiSelect replaces the window and a stored handle
  // would then be stale.
  HWND h() { return list->Handle(); }
  // Declared first and therefore destroyed last, after `log`. The hook may still run while the
  // form goes down, so a test must switch `logging` off before it ends.
  std::unique_ptr<TForm> form;
  THueListBox* list;
  std::vector<UINT> log;
  bool logging = false;
  bool refuseInsert = false;
};

void ListPump() { windriver::Pump(); }

TEST(HueListBox, ItemIndexSingleAndMultiple) {
  ListForm f;
  f.Add({u"a", u"b", u"c"});
  EXPECT_EQ(f.list->GetItemIndex(), -1);
  f.list->SetItemIndex(1);
  EXPECT_EQ(f.list->GetItemIndex(), 1);
  // The same value again sends nothing.
  f.logging = true;
  // Logging covers this one call, so the count below cannot pick up the LB_SETCURSEL of the
  // earlier, real change.
  f.list->SetItemIndex(1);
  f.logging = false;
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), UINT(LB_SETCURSEL)), 0);
  f.list->SetItemIndex(-1);
  EXPECT_EQ(f.list->GetItemIndex(), -1);
  f.list->SetMultiSelect(true);
  EXPECT_EQ(f.list->Items()->Count(), 3);  // the lines survive the new window
  f.list->SetItemIndex(2);
  EXPECT_EQ(f.list->GetItemIndex(), 2);
  // Drops the entries of the single-selection part. With multiple selection the index is the caret
  // line, so the message to look for is now LB_SETCARETINDEX.
  f.log.clear();
  f.logging = true;
  f.list->SetItemIndex(2);
  f.logging = false;
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), UINT(LB_SETCARETINDEX)), 0);
  f.list->SetSelected(0, true);
  f.list->SetSelected(2, true);
  EXPECT_EQ(f.list->SelCount(), 2);
  // Three lines give the valid indices 0 to 2, so 7 must raise instead of returning false.
  EXPECT_THROW(f.list->Selected(7), EListError);
}

TEST(HueListBox, SortedSortsAndOffKeepsOrder) {
  ListForm f;
  f.Add({u"pear", u"apple", u"fig"});
  f.list->SetSorted(true);
  EXPECT_EQ(f.list->Items()->Strings(0), u"apple");
  EXPECT_EQ(f.list->Items()->Strings(2), u"pear");
  // A sorted list decides positions itself, so inserting at a given index is an error.
  EXPECT_THROW(f.list->Items()->Insert(0, u"kiwi"), Exception);
  f.list->SetSorted(false);
  // The order is still apple, fig, pear here. Inserting at 0 moves apple to 1 and makes four
  // lines, which also shows that the rejected kiwi left nothing behind.
  f.list->Items()->Insert(0, u"zucchini");
  EXPECT_EQ(f.list->Items()->Strings(0), u"zucchini");
  EXPECT_EQ(f.list->Items()->Strings(1), u"apple");
  EXPECT_EQ(SendMessage(f.h(), LB_GETCOUNT, 0, 0), 4);
}

TEST(HueListBox, RefusingSystemListRaises) {
  ListForm f;
  f.Add({u"a"});
  // Set only after "a" is in, so that there is a line whose survival can be counted.
  f.refuseInsert = true;
  try {
    f.list->Items()->Add(u"b");
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message, "Unable to insert a line");
  }
  EXPECT_THROW(f.list->Items()->Insert(0, u"c"), EOutOfResources);
  // Nothing was half added.
  EXPECT_EQ(f.list->Items()->Count(), 1);
}

TEST(HueListBox, CheckBoxClicksCycleTheLineAndLeaveTheSelection) {
  ListForm f;
  f.Add({u"one", u"two", u"three"});
  f.list->SetShowCheckBox(true);
  f.list->SetItemIndex(0);
  ListPump();
  const RECT r = f.list->ItemRect(1);
  // 6 pixels from the left edge hits the check box; the later click at 60 hits the text of the
  // same line.
  const POINT box{r.left + 6, (r.top + r.bottom) / 2};
  windriver::Click(f.h(), box);
  ListPump();
  EXPECT_EQ(f.list->State(1), cbChecked);
  EXPECT_EQ(f.list->GetItemIndex(), 0);
  windriver::Click(f.h(), box);
  ListPump();
  EXPECT_EQ(f.list->State(1), cbUnchecked);
  // With the third state allowed the cycle is unchecked, grayed, checked, so two clicks are needed
  // to get back to checked.
  f.list->SetAllowGrayed(true);
  windriver::Click(f.h(), box);
  ListPump();
  EXPECT_EQ(f.list->State(1), cbGrayed);
  windriver::Click(f.h(), box);
  ListPump();
  EXPECT_EQ(f.list->State(1), cbChecked);
  f.list->SetState(2, cbGrayed);
  f.list->SetAllowGrayed(false);
  EXPECT_EQ(f.list->State(2), cbUnchecked);
  EXPECT_EQ(f.list->State(1), cbChecked);
  // A click on the text selects as usual.
  windriver::Click(f.h(), POINT{r.left + 60, (r.top + r.bottom) / 2});
  ListPump();
  EXPECT_EQ(f.list->GetItemIndex(), 1);
  EXPECT_EQ(f.list->State(1), cbChecked);
  // States belong to positions, and survive a new window with the texts.
  f.list->Items()->Insert(0, u"zero");
  // The insertion pushed "two" from 1 to 2, yet the check stays at 1 and now belongs to "one".
  EXPECT_EQ(f.list->State(1), cbChecked);
  f.list->SetMultiSelect(true);
  EXPECT_EQ(f.list->Items()->Strings(0), u"zero");
  EXPECT_EQ(f.list->State(1), cbChecked);
  EXPECT_EQ(SendMessage(f.h(), LB_GETCOUNT, 0, 0), 4);
}

TEST(HueListBox, HorizontalExtentFollowsTheWidestLine) {
  ListForm f;
  f.list->SetHorizontalScroll(true);
  f.Add({u"short", u"a somewhat longer line of text", u"the very widest line of all in this list box"});
  const int widest = f.list->GetItemWidth(2), next = f.list->GetItemWidth(1);
  ASSERT_GT(widest, next);
  EXPECT_EQ(f.list->HorzExtent(), widest);
  EXPECT_EQ(SendMessage(f.h(), LB_GETHORIZONTALEXTENT, 0, 0), widest);
  // Scrolls fully right first. Without a position above 0, the check for a reset after the
  // deletion would prove nothing.
  SendMessage(f.h(), WM_HSCROLL, SB_RIGHT, 0);
  ASSERT_GT(GetScrollPos(f.h(), SB_HORZ), 0);
  f.list->Items()->Delete(2);
  EXPECT_EQ(GetScrollPos(f.h(), SB_HORZ), 0);
  EXPECT_EQ(f.list->HorzExtent(), next);
  // The "W" counts, and tab stops follow TabWidth.
  ListForm g;
  g.list->SetTabWidth(8);
  g.Add({u"a\tb"});
  // "abW" without the tab is the lower bound: the measured line holds the same letters plus the
  // tab's gap, so it must be strictly wider.
  EXPECT_GT(g.list->GetItemWidth(0), g.list->Canvas()->TextWidth("abW"));
}

TEST(HueListBox, ItemHeightFollowsTheFont) {
  ListForm f;
  f.list->Font()->SetSize(20);
  ListPump();
  TEXTMETRICW tm{};
  HDC dc = GetDC(f.h());
  // A fresh DC does not carry the list's font, so it is selected for the measurement and the old
  // one put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, f.list->Font()->Handle());
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(f.h(), dc);
  EXPECT_EQ(f.list->ItemHeight(), tm.tmHeight);
}

TEST(HueListBox, LineHints) {
  ListForm f;
  f.list->ShowLineHint = true;
  f.Add({u"short", u"a line that is certainly far too wide for this narrow list", u"x"});
  // A line exactly as wide as the client area.
  const int exact = f.list->GetItemWidth(0);
  // Width minus ClientWidth is the part taken by the border. With a text of 30 and a border of 4,
  // the list becomes 34 wide and its client area exactly 30.
  f.list->SetBounds(10, 10, exact + (f.list->Width() - f.list->ClientWidth()), 120);
  ListPump();
  ASSERT_EQ(f.list->ClientWidth(), exact);
  const int ih = f.list->ItemHeight();
  windriver::MouseMove(f.h(), POINT{10, ih / 2});
  ListPump();
  EXPECT_EQ(f.list->HintLine(), 0);
  ASSERT_NE(f.list->LineHintTimer(), nullptr);
  EXPECT_EQ(f.list->LineHintTimer()->Interval(), static_cast<std::uint32_t>(Application->HintPause));
  // Calls the handler directly instead of waiting. A line that just fits needs no hint, so no
  // window appears and the hint line is reset to -1.
  f.list->LineHintTimer()->OnTimer()(f.list->LineHintTimer());
  EXPECT_EQ(f.list->LineHintWindow(), nullptr);
  EXPECT_EQ(f.list->HintLine(), -1);
  // The first pixel row of line 1 still counts as line 0.
  windriver::MouseMove(f.h(), POINT{10, ih});
  ListPump();
  EXPECT_EQ(f.list->HintLine(), 0);
  windriver::MouseMove(f.h(), POINT{10, ih + ih / 2});
  ListPump();
  EXPECT_EQ(f.list->HintLine(), 1);
  // One timer serves both phases: the first call shows the hint and changes the interval to the
  // hide pause, the next call removes it.
  f.list->LineHintTimer()->OnTimer()(f.list->LineHintTimer());
  ASSERT_NE(f.list->LineHintWindow(), nullptr);
  EXPECT_EQ(f.list->LineHintWindow()->WideCaption(), f.list->Items()->Strings(1));
  EXPECT_TRUE(IsWindowVisible(f.list->LineHintWindow()->Handle()));
  EXPECT_EQ(f.list->LineHintTimer()->Interval(), static_cast<std::uint32_t>(Application->HintHidePause));
  // The hide pause ends the hint.
  f.list->LineHintTimer()->OnTimer()(f.list->LineHintTimer());
  EXPECT_EQ(f.list->LineHintWindow(), nullptr);
  // Hidden from outside: the window goes after its WM_SHOWWINDOW has returned.
  windriver::MouseMove(f.h(), POINT{10, 2 * ih + ih / 2});
  ListPump();
  windriver::MouseMove(f.h(), POINT{10, ih + ih / 2});
  ListPump();
  f.list->LineHintTimer()->OnTimer()(f.list->LineHintTimer());
  ASSERT_NE(f.list->LineHintWindow(), nullptr);
  ShowWindow(f.list->LineHintWindow()->Handle(), SW_HIDE);
  EXPECT_EQ(f.list->LineHintWindow(), nullptr);
  EXPECT_EQ(f.list->HintLine(), -1);
  // The list has already dropped its pointer; this pump lets anything queued by the hiding run
  // while the form still exists.
  ListPump();
}

TEST(HueListBox, EmptyTransparentListShowsItsParent) {
  ListForm f;
  f.list->SetTransparent(true);
  ListPump();
  HBITMAP shot = windriver::Capture(f.h());
  ASSERT_TRUE(shot);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  const POINT o = f.list->ClientOrigin();
  RECT wr;
  GetWindowRect(f.h(), &wr);
  // The capture starts at the window's corner, so client point (40, 40) is shifted by the distance
  // from there to the client origin. The expected green is the form's colour set in the fixture.
  EXPECT_EQ(GetPixel(dc, o.x - wr.left + 40, o.y - wr.top + 40), RGB(0, 160, 0));
  // A bitmap cannot be deleted while it is selected into a DC, hence this order.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
}

// ---------------------------------------------------------------------------------
// Goldens

void ExpectListGolden(ListForm& f, const std::string& name) {
  // The frame too: a window made anew after the parent painted needs its border again.
  ListPump();
  RedrawWindow(f.h(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  ListPump();
  HBITMAP shot = windriver::Capture(f.h());
  ASSERT_TRUE(shot);
  // A mismatch is recorded without leaving the function, so the captured bitmap is still freed.
  EXPECT_TRUE(goldens::Matches(shot, name, 8, 40));
  DeleteObject(shot);
}

TEST(HueListBox, Goldens) {
  {
    ListForm f;
    f.Add({u"Alpha", u"Beta", u"Gamma"});
    f.list->SetFlat(true);
    f.list->SetBorderSides({ebsLeft, ebsTop});
    ExpectListGolden(f, "hue_listbox_flat_left_top");
    // Reuses the form of the previous picture, so each setting that differs has to be set again
    // explicitly.
    f.list->SetFlat(false);
    f.list->SetBorderSides({ebsLeft, ebsRight, ebsBottom});
    ExpectListGolden(f, "hue_listbox_3d_no_top");
  }
  {
    ListForm f;
    f.Add({u"Checked", u"Grayed", u"Clear"});
    f.list->SetFlat(true);
    f.list->SetShowCheckBox(true);
    f.list->SetAllowGrayed(true);
    f.list->SetState(0, cbChecked);
    f.list->SetState(1, cbGrayed);
    // The list has the focus: the active pair applies.
    f.list->SetActiveBorderType(fbtColorLineBorder);
    f.list->SetLineBorderActiveColor(RGB(200, 0, 0));
    ExpectListGolden(f, "hue_listbox_checks_line_border");
    f.list->SetActiveBorderType(fbtSunken);
    ExpectListGolden(f, "hue_listbox_checks_flat");
  }
  {
    ListForm f;
    f.Add({u"One", u"Two", u"Three"});
    f.list->SetInvertSelection(true);
    f.list->SetItemIndex(1);
    ExpectListGolden(f, "hue_listbox_inverted");
  }
  {
    ListForm f;
    f.Add({u"One", u"Two", u"Three"});
    f.list->SetTransparent(true);
    f.list->SetUseSelectedFont(true);
    f.list->SetSelectedColor(RGB(0, 0, 128));
    TFont bold;
    bold.SetStyle(FontStyle(fsBold));
    bold.SetColor(RGB(255, 255, 0));
    f.list->SetSelectedFont(&bold);
    f.list->SetItemIndex(1);
    ExpectListGolden(f, "hue_listbox_transparent_selected_font");
  }
  {
    ListForm f;
    f.Add({u"Tiled", u"Background"});
    TBitmap tile;
    tile.SetSize(8, 8);
    // Builds a checkerboard of 4-pixel squares: (0, 0) and (5, 5) are white because both
    // comparisons agree, (5, 0) is light blue.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        tile.Canvas()->SetPixel(x, y, (x < 4) == (y < 4) ? RGB(255, 255, 255) : RGB(200, 220, 255));
    f.list->SetBackground(&tile);
    f.list->SetUseBackground(true);
    ExpectListGolden(f, "hue_listbox_tiled");
  }
}

}  // namespace
