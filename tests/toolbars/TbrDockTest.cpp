// Docks and dockable windows: the row arrangement (table-driven and model-based, with
// huge stored row numbers), re-parenting that keeps the window handle with its events
// and counters, the dock's failures, the docked frame sizes and the floating frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/TbrDock.h"

namespace {

// A dockable window whose contents size, shrink mode and minimum length the test sets.
class TTestDockable : public TTbrCustomDockableWindow {
public:
  using TTbrCustomDockableWindow::TTbrCustomDockableWindow;
  // Both LayoutContents and GetBaseSize answer with this size, whatever the dock's kind, so the
  // bounds a test sees are this plus the frame. It is a plain field: a change made after docking
  // takes effect with the next arrangement, which the tests ask for themselves.
  POINT Content{50, 20};
  TTbrShrinkMode Shrink = tbsmNone;
  // The least length reported to the dock. The tests set it together with a chevron Shrink, where
  // it decides whether the window may stay in a row that is too short for its full length.
  int MinLength = 0;
  POINT LayoutContents(bool, TTbrDockKind, bool, TTbrDock*) override { return Content; }
  void GetBaseSize(POINT& Size) override { Size = Content; }
  void GetMinShrinkSize(int& Size) override { Size = MinLength; }
  TTbrShrinkMode GetShrinkMode() override { return Shrink; }
  int DialogKeys = 0;
  LRESULT Answer = 0;

protected:
  // Takes the dialog key before the base class sees it, counts it and replies with Answer, so a
  // test can tell from the result that the message came through this window. Other messages go on
  // to the base class.
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_DIALOGKEY) {
      ++DialogKeys;
      M.Result = Answer;
      return;
    }
    TTbrCustomDockableWindow::Dispatch(M);
  }
};

struct DockFixture : ::testing::Test {
  TForm form{nullptr};
  TTbrDock* dock = nullptr;
  std::vector<TTestDockable*> bars;
  void SetUp() override {
    form.SetBounds(100, 100, 400 + 2 * GetSystemMetrics(SM_CXFRAME), 400);
    form.SetBorderStyle(bsNone);
    // Set again once the border is gone: without a border the client area is as wide as the form,
    // so a row in the top dock is exactly 400 long. The expected positions and wraps below rest on
    // that number.
    form.SetBounds(100, 100, 400, 400);
    dock = new TTbrDock(&form);
    dock->SetParent(&form);
    form.Show();
    windriver::Pump();
  }
  // Handle 6 + margins 4 along the row, margins 4 across it.
  static constexpr int kNC = 10;
  // Makes a window owned by the form and lists it in `bars`, whose index the tests use. Contents,
  // row and position are set before the parent, so the first arrangement in the dock already works
  // with the final values. Without On the window goes into the top dock.
  TTestDockable* Add(int Row, int Pos, int W, int H = 20, TTbrDock* On = nullptr) {
    auto* b = new TTestDockable(&form);
    b->SetName("Bar" + std::to_string(bars.size()));
    b->Content = POINT{W, H};
    b->SetDockRow(Row);
    b->SetDockPos(Pos);
    b->SetParent(On ? On : dock);
    bars.push_back(b);
    return b;
  }
  RECT B(int I) { return bars[static_cast<size_t>(I)]->BoundsRect(); }
};

// The dock closes the gaps in the row numbers through EffectiveDockRow alone: rows 3 and 7 are
// shown as 0 and 1 while DockRow still holds 3 and 7. CommitEffectivePositions then makes the
// shown rows the wanted ones.
TEST_F(DockFixture, RowsCloseUpButKeepTheirWantedRowUntilCommitted) {
  Add(3, 0, 50);
  Add(7, 0, 60);
  EXPECT_EQ(bars[0]->EffectiveDockRow, 0);
  EXPECT_EQ(bars[1]->EffectiveDockRow, 1);
  EXPECT_EQ(bars[0]->DockRow(), 3);
  EXPECT_EQ(bars[1]->DockRow(), 7);
  EXPECT_EQ(B(1).top, 24);  // the first row is 20 + 4 thick
  EXPECT_EQ(dock->Height(), 48);
  dock->CommitEffectivePositions();
  EXPECT_EQ(bars[0]->DockRow(), 0);
  EXPECT_EQ(bars[1]->DockRow(), 1);
}

TEST_F(DockFixture, HugeStoredRowNumbersArrangeAtOnce) {
  // A damaged position store could hold any number: only the order of rows counts.
  Add(2000000000, 0, 50);
  Add(1999999999, 0, 60);
  // This is the largest int, so adding one to a stored row to push a window further on would
  // overflow.
  Add(0x7FFFFFFF, 0, 70);
  EXPECT_EQ(bars[1]->EffectiveDockRow, 0);
  EXPECT_EQ(bars[0]->EffectiveDockRow, 1);
  EXPECT_EQ(bars[2]->EffectiveDockRow, 2);
  // The window already has a row to itself, so taking the full size leaves its row at 1 and just
  // stretches it to the dock's 400.
  bars[0]->SetFullSize(true);
  EXPECT_EQ(bars[0]->EffectiveDockRow, 1);
  EXPECT_EQ(B(0).right - B(0).left, 400);
}

// The first two windows both want row 0. The full-size one gets it, the other moves on to row 1,
// and the third, which wanted row 1, ends up in row 2.
TEST_F(DockFixture, AFullSizeWindowTakesARowAloneAndPushesItsRowMatesOn) {
  Add(0, 0, 50);
  Add(0, 100, 50)->SetFullSize(true);
  Add(1, 0, 50);
  EXPECT_EQ(bars[1]->EffectiveDockRow, 0);
  EXPECT_EQ(bars[0]->EffectiveDockRow, 1);
  EXPECT_EQ(bars[2]->EffectiveDockRow, 2);
  EXPECT_EQ(B(1).left, 0);  // the gap before it is dropped
  EXPECT_EQ(B(1).right, 400);
}

TEST_F(DockFixture, WindowsWrapExceptTheFirstOfARowAndChevronsCountTheirMinimum) {
  // A window is 10 longer than its contents, so 150 gives 160. Two of them fill 320 of the 400 and
  // a third would reach 480, so it wraps. As a chevron window it may stay if its minimum fits the
  // remaining 80: 50 does, and it is shrunk to 80; 90 does not, and it wraps at its full length.
  struct Case {
    std::vector<int> Widths;  // content widths, all wanted in row 0
    // ChevronAt is the index of the one window that may shrink, or -1 for none.
    int ChevronAt, ChevronMin;
    std::vector<int> Rows, Lengths;
  } cases[] = {
      {{150, 150, 150}, -1, 0, {0, 0, 1}, {160, 160, 160}},
      {{500}, -1, 0, {0}, {510}},  // too long, but first: stays
      {{500, 20}, -1, 0, {0, 1}, {510, 30}},
      // A chevron window counts with its minimum and then shrinks to fit.
      {{150, 150, 150}, 2, 50, {0, 0, 0}, {160, 160, 80}},
      {{150, 150, 150}, 2, 90, {0, 0, 1}, {160, 160, 160}},
  };
  for (const Case& c : cases) {
    // The windows of the last case are deleted, not just dropped from the list; otherwise they
    // would still take up room in the dock.
    for (TTestDockable* b : bars) delete b;
    bars.clear();
    for (size_t i = 0; i < c.Widths.size(); ++i) {
      TTestDockable* b = Add(0, 0, c.Widths[i]);
      // Rising positions fix the order in the row. They ask for more room than there is, so the
      // spaces between the windows must not be what makes one wrap.
      b->SetDockPos(static_cast<int>(i) * 200);
      if (static_cast<int>(i) == c.ChevronAt) {
        b->Shrink = tbsmChevron;
        b->MinLength = c.ChevronMin;
      }
    }
    // Shrink and MinLength were set as plain fields after the window was docked, so the rows have
    // to be arranged once more before the results count.
    dock->ArrangeRows();
    for (size_t i = 0; i < c.Widths.size(); ++i) {
      EXPECT_EQ(bars[i]->EffectiveDockRow, c.Rows[i]) << i;
      EXPECT_EQ(B(static_cast<int>(i)).right - B(static_cast<int>(i)).left, c.Lengths[i]) << i;
    }
  }
}

TEST_F(DockFixture, InAnOverfullRowChevronsBeforeAnOverlapShrinkFirstThenFromTheEnd) {
  // Three 130-long windows (140 with the frame) in 400: 20 too long.
  auto* a = Add(0, 0, 130);
  // With its frame the first window ends at 140, while this one wants to start at 100.
  auto* b = Add(0, 100, 130);  // overlaps a by 40
  auto* c = Add(0, 300, 130);
  for (TTestDockable* w : {a, b, c}) {
    w->Shrink = tbsmChevron;
    w->MinLength = 30;
  }
  dock->ArrangeRows();
  // The overlap takes the whole excess from the chevron before it.
  EXPECT_EQ(a->Width(), 120);
  EXPECT_EQ(b->Width(), 140);
  EXPECT_EQ(c->Width(), 140);
  EXPECT_EQ(a->CurrentSize, 120);  // the length the row gave the shrunk window
  // Zero means that the row did not shorten this window.
  EXPECT_EQ(b->CurrentSize, 0);
  // Without overlaps the last shrinks first; a wrap window only when alone.
  b->SetDockPos(140);
  // At 0, 140 and 280 the three windows just touch, so there is no overlap left to choose who
  // shrinks. The search from the end passes over the wrap window, which has company in its row,
  // and the 20 come off the middle one; the first may not shrink.
  c->SetDockPos(280);
  c->Shrink = tbsmWrap;
  a->Shrink = tbsmNone;
  dock->ArrangeRows();
  EXPECT_EQ(c->Width(), 140);
  EXPECT_EQ(b->Width(), 120);
  EXPECT_EQ(a->Width(), 140);
}

// After the last window grows to 160, the row needs 60 + 140 + 60 + 40 + 160 = 460, which is 60
// too long. The last gap gives up its 40 and the one before it 20, going from 140 to 120. So the
// second window starts at 180 and the third at 240, ending at 400.
TEST_F(DockFixture, GapsArePrecedingSpaceWhileThereIsRoomAndAreTakenBackFromTheEnd) {
  Add(0, 0, 50);  // 60 long
  Add(0, 200, 50);  // gap 140
  EXPECT_EQ(B(1).left, 200);
  Add(0, 300, 50);  // gap 40 after the second
  EXPECT_EQ(B(2).left, 300);
  // A longer last window: the spaces are given back, last first.
  bars[2]->Content.x = 150;
  dock->ArrangeRows();
  EXPECT_EQ(B(2).right, 400);
  EXPECT_EQ(B(2).left, 240);
  EXPECT_EQ(B(1).left, 180);
  EXPECT_EQ(B(0).left, 0);
}

// An empty dock has no height, or 1 with FixAlign. A row is as thick as its thickest visible
// window, here 30 + 4 = 34, and the thinner one is stretched to it. Once the thick window is
// hidden, 16 + 4 = 20 is left.
TEST_F(DockFixture, ThicknessAndTheDocksSize) {
  EXPECT_EQ(dock->Height(), 0);  // empty
  dock->SetFixAlign(true);
  EXPECT_EQ(dock->Height(), 1);
  Add(0, 0, 50, 30);
  Add(0, 100, 50, 16);
  EXPECT_EQ(dock->Height(), 34);
  EXPECT_EQ(B(1).bottom - B(1).top, 34);
  bars[0]->SetVisible(false);
  EXPECT_EQ(dock->Height(), 20);
  bars[1]->SetVisible(false);
  EXPECT_EQ(dock->Height(), 1);
  // Hidden windows keep their wanted place.
  EXPECT_EQ(bars[1]->DockPos(), 100);
}

TEST_F(DockFixture, BottomAndRightDocksGrowAwayFromTheirEdge) {
  auto* bottom = new TTbrDock(&form);
  bottom->SetPosition(dpBottom);
  bottom->SetParent(&form);
  auto* right = new TTbrDock(&form);
  right->SetPosition(dpRight);
  right->SetParent(&form);
  windriver::Pump();
  // The client size is taken before the windows go in, so the far edges of both docks can be
  // checked against it after they have grown.
  const int formBottom = form.ClientHeight(), formRight = form.ClientWidth();
  Add(0, 0, 50, 20, bottom);
  EXPECT_EQ(bottom->Height(), 24);
  EXPECT_EQ(bottom->Top() + bottom->Height(), formBottom);
  Add(0, 0, 40, 30, right);  // a column: 40 + 4 across, 30 + 10 along
  EXPECT_EQ(right->Width(), 44);
  EXPECT_EQ(right->Left() + right->Width(), formRight);
  EXPECT_EQ(B(1).bottom - B(1).top, 40);
  auto* client = new TTbrDock(&form);
  client->SetParent(&form);
  // A dock that fills the client area gets its size from the form, so a window put into it must
  // not change its height.
  client->SetAlign(alClient);
  windriver::Pump();
  const int h = client->Height();
  Add(0, 0, 50, 20, client);
  EXPECT_EQ(client->Height(), h);
}

// The negative position serves for sorting: the window goes before the one at 0 but is placed at 0
// itself, not at -8. Its length of 60 then pushes the window that wanted 0 to 60.
TEST_F(DockFixture, DockPosMinusEightInRowZeroComesFirst) {
  Add(0, 0, 50);
  Add(0, 70, 50);
  Add(0, -8, 50);
  EXPECT_EQ(B(2).left, 0);
  EXPECT_EQ(B(0).left, 60);
}

// --- model-based: random windows, rows (some huge), positions, sizes, visibility -------

TEST_F(DockFixture, RandomLayoutsKeepTheirInvariants) {
  // A new seed is drawn for each run. It is printed and also put into the trace of each round, so
  // a failing layout can be built again by fixing the seed to that number.
  const unsigned seed = std::random_device{}();
  std::printf("RandomLayoutsKeepTheirInvariants seed %u\n", seed);
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    for (TTestDockable* b : bars) delete b;
    bars.clear();
    const int n = pick(1, 8);
    // Half of the rounds, on average, use rows 1999999995 to 2000000000 in place of 0 to 5. Both
    // ranges have the same order, so smallRows can replay the layout later with small numbers.
    const bool huge = pick(0, 1) == 1;
    std::vector<int> smallRows;
    for (int i = 0; i < n; ++i) {
      const int row = pick(0, 5);
      smallRows.push_back(row);
      TTestDockable* b = Add(huge ? 2000000000 - 5 + row : row, pick(-10, 500), pick(5, 260), pick(5, 40));
      // The draw covers the three shrink modes by number, about one full-size window in ten and
      // one hidden window in six. Positions may be negative or lie beyond the dock's end.
      b->Shrink = static_cast<TTbrShrinkMode>(pick(0, 2));
      b->MinLength = pick(0, 80);
      b->SetFullSize(pick(0, 9) == 0);
      b->SetVisible(pick(0, 5) != 0);
    }
    dock->ArrangeRows();
    std::map<int, std::vector<TTestDockable*>> rows;
    // Hidden windows have no place in a row, so they are left out of the checks on order and
    // overlap.
    for (TTestDockable* b : bars)
      if (b->Visible()) rows[b->EffectiveDockRow].push_back(b);
    int expect = 0;
    for (auto& [row, list] : rows) {
      // The map hands out the rows in rising order, so counting along finds a gap as well as a
      // first row other than 0.
      EXPECT_EQ(row, expect++);  // contiguous from 0
      std::sort(list.begin(), list.end(), [](auto* x, auto* y) { return x->Left() < y->Left(); });
      for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
          // Sorted by their left edge, neighbours may touch but not overlap. The limit of 400 is
          // asked from the second window on, because the first of a row stays there even when it
          // is too long.
          EXPECT_LE(list[i - 1]->Left() + list[i - 1]->Width(), list[i]->Left());
          EXPECT_LE(list[i]->Left() + list[i]->Width(), 400);
        }
        EXPECT_GE(list[i]->Left(), 0);
      }
    }
    // Arranging again without a change moves nothing.
    std::vector<RECT> before;
    for (TTestDockable* b : bars) before.push_back(b->BoundsRect());
    const int height = dock->Height();
    dock->ArrangeRows();
    for (size_t i = 0; i < bars.size(); ++i) {
      const RECT r = bars[i]->BoundsRect();
      EXPECT_TRUE(EqualRect(&r, &before[i])) << i;
    }
    EXPECT_EQ(dock->Height(), height);
    // The same layout with small row numbers gives the same rows to visible windows.
    if (huge) {
      std::vector<int> eff;
      // The rows reached with the huge numbers are saved first, since the SetDockRow calls and the
      // arrangement after them replace them.
      for (TTestDockable* b : bars) eff.push_back(b->EffectiveDockRow);
      for (size_t i = 0; i < bars.size(); ++i) bars[i]->SetDockRow(smallRows[i]);
      dock->ArrangeRows();
      for (size_t i = 0; i < bars.size(); ++i)
        if (bars[i]->Visible()) {
          EXPECT_EQ(bars[i]->EffectiveDockRow, eff[i]) << i;
        }
    }
  }
}

// --- re-parenting -----------------------------------------------------------------------

struct MoveFixture : DockFixture {
  TTbrDock* other = nullptr;
  TTestDockable* w = nullptr;
  TButton* child = nullptr;
  std::vector<std::string> log;
  void SetUp() override {
    DockFixture::SetUp();
    other = new TTbrDock(&form);
    other->SetPosition(dpBottom);
    other->SetParent(&form);
    // The window is docked before the handlers are set, so the events of this first move do not
    // reach the log and a test starts with an empty one.
    w = Add(0, 0, 80, 24);
    child = new TButton(&form);
    child->SetParent(w);
    child->SetBounds(2, 2, 40, 16);
    windriver::Pump();
    // Turns the arguments of the docking events into one word. The floating flag is looked at
    // first; with it unset, a null dock reads as "none" and an unknown dock as "?".
    auto place = [this](TTbrDock* d, bool f) {
      return std::string(f ? "floating" : d == dock ? "dock" : d == other ? "other" : d ? "?" : "none");
    };
    w->OnDockChanging = [this, place](TObject*, bool f, TTbrDock* d) { log.push_back("changing:" + place(d, f)); };
    w->OnDockChangingHidden = [this, place](TObject*, bool f, TTbrDock* d) { log.push_back("hidden:" + place(d, f)); };
    w->OnRecreating = [this](TObject*) { log.push_back("recreating"); };
    w->OnRecreated = [this](TObject*) { log.push_back("recreated"); };
    w->OnDockChanged = [this](TObject*) { log.push_back("changed"); };
  }
  // Checks that the locks are released and that Docked, CurrentDock and Floating agree with the
  // window's real parent. It works from Parent(), so it can be called after any move, finished or
  // broken off by an exception.
  void ExpectCalm() {
    EXPECT_EQ(w->UpdateLock(), 0);
    EXPECT_EQ(w->ArrangeDisable(), 0);
    EXPECT_EQ(w->OnMoveDisable(), 0);
    EXPECT_EQ(w->HideLock(), 0);
    EXPECT_EQ(dock->ArrangeLock(), 0);
    EXPECT_EQ(other->ArrangeLock(), 0);
    EXPECT_EQ(w->Docked(), dynamic_cast<TTbrDock*>(w->Parent()) != nullptr);
    EXPECT_EQ(w->CurrentDock(), dynamic_cast<TTbrDock*>(w->Parent()));
    EXPECT_EQ(w->Floating(), dynamic_cast<TTbrFloatingWindowParent*>(w->Parent()) != nullptr);
  }
};

TEST_F(MoveFixture, DockFloatOtherDockFormKeepTheHandleAndTheChildren) {
  // Both handles are taken before the first move. A move that destroyed and made the window again
  // would lose these values and the window's state with them.
  const HWND h = w->Handle(), ch = child->Handle();
  const std::vector<std::string> step{"changing", "recreating", "hidden", "recreated", "changed"};
  // One completed move gives these five events in this order, the two changing events naming the
  // same target. The log is emptied for the next move, and the parents are asked from Windows
  // itself, not just from the objects.
  auto expectStep = [&](const std::string& Where) {
    EXPECT_EQ(log,
              (std::vector<std::string>{"changing:" + Where, "recreating", "hidden:" + Where, "recreated", "changed"}));
    log.clear();
    EXPECT_EQ(w->Handle(), h);
    EXPECT_EQ(child->Handle(), ch);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(GetParent(ch), h);
    EXPECT_EQ(GetParent(h), w->Parent()->Handle());
    ExpectCalm();
  };
  w->SetFloating(true);
  expectStep("floating");
  TTbrFloatingWindowParent* frame = w->FloatParent();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame->Handle()));
  EXPECT_EQ(w->LastDock(), dock);  // still listed with its last dock
  EXPECT_NE(std::find(dock->DockList().begin(), dock->DockList().end(), w), dock->DockList().end());
  // The floating window is still in the dock's list but takes no room in its rows.
  EXPECT_EQ(dock->Height(), 0);
  // Kept as a plain handle because the frame object is gone after the next move, when `frame` may
  // no longer be used.
  HWND frameHandle = frame->Handle();
  w->SetCurrentDock(other);
  expectStep("other");
  EXPECT_FALSE(IsWindow(frameHandle));  // the frame went with the float
  EXPECT_EQ(w->FloatParent(), nullptr);
  // Contents of 24 plus the margins of 4.
  EXPECT_EQ(other->Height(), 28);
  w->SetCurrentDock(nullptr);  // onto the form
  expectStep("none");
  EXPECT_EQ(w->Parent(), &form);
  EXPECT_EQ(other->Height(), 0);
  // The same parent again: no events.
  w->SetParent(&form);
  EXPECT_TRUE(log.empty());
  // No parent: no events at all.
  w->SetParent(nullptr);
  EXPECT_TRUE(log.empty());
  ExpectCalm();
}

// The three handlers fail at different points. OnDockChanging and OnDockChangingHidden come before
// the change of parent, so the window stays where it was; OnRecreated comes after it, so the
// window is already in the new dock when the exception gets out. In each case the counters must be
// back at zero.
TEST_F(MoveFixture, AThrowingHandlerLeavesCountersAndPlaceMatchingTheParent) {
  w->OnDockChangingHidden = [](TObject*, bool, TTbrDock*) { throw Exception("refused"); };
  EXPECT_THROW(w->SetCurrentDock(other), Exception);
  ExpectCalm();
  EXPECT_EQ(w->Parent(), dock);
  // The first handler has to be removed, or it would throw again before OnRecreated gets its turn.
  w->OnDockChangingHidden = nullptr;
  w->OnRecreated = [](TObject*) { throw Exception("late"); };
  EXPECT_THROW(w->SetCurrentDock(other), Exception);
  ExpectCalm();
  EXPECT_EQ(w->Parent(), other);
  w->OnDockChanging = [](TObject*, bool, TTbrDock*) { throw Exception("early"); };
  EXPECT_THROW(w->SetFloating(true), Exception);
  ExpectCalm();
  EXPECT_EQ(w->Parent(), other);
}

TEST_F(MoveFixture, ADockRelaysDialogKeysToItsFloatingWindows) {
  w->Answer = 7;
  w->SetFloating(true);
  windriver::Pump();
  // Floating, it is no child of the dock: only the relay reaches it (it stays listed
  // with its last dock).
  EXPECT_EQ(dock->Perform(CM_DIALOGKEY, VK_F2, 0), 7);
  EXPECT_EQ(w->DialogKeys, 1);
  // A disabled window is passed over: the dock answers 0 and the count stays at 1.
  w->SetEnabled(false);
  EXPECT_EQ(dock->Perform(CM_DIALOGKEY, VK_F2, 0), 0);
  EXPECT_EQ(w->DialogKeys, 1);
}

// With no last dock to remember, floating takes the window off the dock's list. Ending the float
// then has no dock to go back to, so the window lands on the form.
TEST_F(MoveFixture, WithoutUseLastDockAWindowBelongsOnlyToItsDock) {
  w->SetUseLastDock(false);
  EXPECT_EQ(w->LastDock(), nullptr);
  w->SetFloating(true);
  EXPECT_EQ(std::find(dock->DockList().begin(), dock->DockList().end(), w), dock->DockList().end());
  w->SetFloating(false);
  EXPECT_EQ(w->Parent(), &form);
}

// Runs F and returns the message of the invalid operation it raised, or an empty string if it
// raised nothing. Another type of exception is not caught here and fails the test.
std::string Failure(const std::function<void()>& F) {
  try {
    F();
  } catch (const EInvalidOperation& e) {
    return e.Message;
  }
  return "";
}

TEST_F(MoveFixture, TheThreeInvalidOperations) {
  auto* inner = new TTbrDock(&form);
  EXPECT_EQ(Failure([&] { inner->SetParent(w); }),
            "A TTbrDock control cannot be placed inside a tool window or another TTbrDock");
  EXPECT_EQ(Failure([&] { inner->SetParent(dock); }),
            "A TTbrDock control cannot be placed inside a tool window or another TTbrDock");
  // Both refusals must leave the dock without a parent, not half moved.
  EXPECT_EQ(inner->Parent(), nullptr);
  EXPECT_EQ(Failure([&] { dock->SetPosition(dpLeft); }),
            "Cannot change Position of a TTbrDock if it already contains controls");
  EXPECT_EQ(dock->Position(), dpTop);
  // A dock without windows may still change its position, and its alignment follows.
  inner->SetPosition(dpLeft);  // empty: allowed
  EXPECT_EQ(inner->Align(), alLeft);
  // Has neither owner nor parent and lives on the stack, so it is destroyed at the end of the test
  // and not by a form.
  TTestDockable loose(nullptr);
  loose.SetName("Loose");
  EXPECT_EQ(Failure([&] { loose.SetFloating(true); }), "Control 'Loose' has no parent window");
}

// --- frame sizes ------------------------------------------------------------------------

TEST_F(DockFixture, DockedHandleSizesAndMargins) {
  TTestDockable* b = Add(0, 0, 50);
  // The handle takes 9, 6 or 0 by style, but 14 with the close button whatever the style. The
  // margins add 4 along the row, so contents of 50 give a width of 68 with the button. The client
  // area stays at 50 because handle and margins belong to the frame.
  struct Case {
    TTbrDragHandleStyle Style;
    bool Close;
    int Handle;
  } cases[] = {{dhDouble, false, 9}, {dhNone, false, 0}, {dhSingle, false, 6},
               {dhDouble, true, 14}, {dhNone, true, 14}, {dhSingle, true, 14}};
  for (const Case& c : cases) {
    b->SetDragHandleStyle(c.Style);
    b->SetCloseButtonWhenDocked(c.Close);
    EXPECT_EQ(b->DragHandleSize(), c.Handle);
    EXPECT_EQ(b->GetDockedNCWidth(), c.Handle + 4);
    EXPECT_EQ(b->GetDockedNCHeight(), 4);
    EXPECT_EQ(b->Width(), 50 + c.Handle + 4);
    RECT cr;
    GetClientRect(b->Handle(), &cr);
    EXPECT_EQ(cr.right, 50);
  }
  // The last case left the close button on. Without dragging even its 14 are gone, and 50 + 4 = 54
  // remains.
  dock->SetAllowDrag(false);  // no handle at all, only the margins
  EXPECT_EQ(b->GetDockedNCWidth(), 4);
  EXPECT_EQ(b->Width(), 54);
  EXPECT_FALSE(b->CanDrag());
  b->SetParent(&form);
  // On the form itself the window has no docked frame, not even the margins.
  EXPECT_EQ(b->GetDockedNCWidth(), 0);
}

// --- floating frame -------------------------------------------------------------------

TEST_F(MoveFixture, TheFloatingFrameIsAnOwnedToolWindowNamedAfterItsAddress) {
  w->SetFloating(true);
  TTbrFloatingWindowParent* frame = w->FloatParent();
  ASSERT_NE(frame, nullptr);
  const HWND f = frame->Handle();
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(f, GWL_STYLE));
  // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so the comparison also proves that
  // WS_DLGFRAME is unset: the system gives this frame no caption of its own.
  EXPECT_EQ(style & (WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_CHILD | WS_CAPTION),
            static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_THICKFRAME));
  EXPECT_TRUE(GetWindowLongPtr(f, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindow(f, GW_OWNER), form.Handle());
  const std::string name = frame->Name();
  ASSERT_EQ(name.rfind("NBFloatingWindowParent_", 0), 0u);
  // The prefix checked above is 23 characters long; what follows must be at least eight lower-case
  // hex digits.
  const std::string hex = name.substr(23);
  EXPECT_GE(hex.size(), 8u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The frame's client area is the window's size; the window sits at its origin.
  RECT cr;
  GetClientRect(f, &cr);
  EXPECT_EQ(cr.right, w->Width());
  EXPECT_EQ(cr.bottom, w->Height());
  EXPECT_EQ(w->Left(), 0);
  EXPECT_EQ(w->Top(), 0);
  // Not resizable: no sizing border, also when changed while floating.
  w->SetResizable(false);
  EXPECT_FALSE(GetWindowLongPtr(f, GWL_STYLE) & WS_THICKFRAME);
  GetClientRect(f, &cr);
  EXPECT_EQ(cr.right, w->Width());
  // Docking and floating again must carry the setting over, so the style is read from the frame
  // the window has now.
  w->SetFloating(false);
  w->SetFloating(true);
  EXPECT_FALSE(GetWindowLongPtr(w->FloatParent()->Handle(), GWL_STYLE) & WS_THICKFRAME);
  // Without a caption the frame's top margin is the border alone.
  w->SetShowCaption(false);
  RECT wr2, cr2;
  GetWindowRect(w->FloatParent()->Handle(), &wr2);
  GetClientRect(w->FloatParent()->Handle(), &cr2);
  // The window is still not resizable, so top and bottom are one dialog frame thick each and
  // nothing else separates the outer height from the client height.
  EXPECT_EQ((wr2.bottom - wr2.top) - cr2.bottom, 2 * GetSystemMetrics(SM_CYDLGFRAME));
}

TEST_F(MoveFixture, FloatingFrameHitTests) {
  w->Content = POINT{120, 80};
  w->SetFloating(true);
  // The contents were changed while the window was already docked, so it is arranged again before
  // the frame is measured.
  w->Arrange();
  TTbrFloatingWindowParent* frame = w->FloatParent();
  RECT wr;
  GetWindowRect(frame->Handle(), &wr);
  const int bx = GetSystemMetrics(SM_CXFRAME), by = GetSystemMetrics(SM_CYFRAME);
  const int cap = GetSmallCaptionHeight();
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  // Takes an offset from the frame's outer corner and passes it on in screen coordinates, as
  // WM_NCHITTEST expects.
  auto hit = [&](int x, int y) {
    return static_cast<int>(SendMessage(frame->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y)));
  };
  const int mid = H / 2;
  // The same points are asked under different settings. Near a corner, such as (0, 2), the answer
  // is the corner with dwsResizeFromCorners and the top or bottom edge without it, while the
  // middle of the left side stays HTLEFT. A frame that cannot be resized answers HTNOWHERE there.
  struct Case {
    int X, Y;
    bool Corners, Resizable;
    int Want;
  } cases[] = {
      {bx + 3, by + 2, true, true, HitCaption},
      {W - bx - 4, by + 2, true, true, HitCloseButton},
      {0, mid, true, true, HTLEFT},
      {W - 1, mid, true, true, HTRIGHT},
      {W / 2, 0, true, true, HTTOP},
      {W / 2, H - 1, true, true, HTBOTTOM},
      {0, 2, true, true, HTTOPLEFT},
      {W - 1, H - 2, true, true, HTBOTTOMRIGHT},
      {2, H - 1, true, true, HTBOTTOMLEFT},
      {W - 2, 0, true, true, HTTOPRIGHT},
      {0, 2, false, true, HTTOP},
      {W - 1, H - 2, false, true, HTBOTTOM},
      {0, mid, false, true, HTLEFT},
      {0, mid, true, false, HTNOWHERE},
      {W / 2, mid, true, true, HTCLIENT},
  };
  for (const Case& c : cases) {
    w->SetResizable(c.Resizable);
    w->DockableWindowStyles = c.Corners ? TTbrDockableWindowStyles{dwsResizeFromCorners} : TTbrDockableWindowStyles{};
    EXPECT_EQ(hit(c.X, c.Y), c.Want) << c.X << "," << c.Y << " corners " << c.Corners << " sizing " << c.Resizable;
  }
  (void)cap;
}

}  // namespace

namespace {

// A background that records where it is asked to paint.
class TFakeBackground : public TTbrBasicBackground {
public:
  using TTbrBasicBackground::TTbrBasicBackground;
  // What UsingBackground answers. RegisterChanges drops its handler, so flipping this sends no
  // notice: the dock and its windows have to ask again when they paint.
  bool Using = true;
  std::vector<std::pair<RECT, RECT>> Draws;  // rect, origin rect
  int SysColorChanges = 0;
  HPALETTE Palette = nullptr;
  // Records both rectangles and fills with a plain red, so a test can also read a pixel to see
  // whether the drawing reached the window.
  void Draw(HDC DC, const RECT& Rect, const RECT& OriginRect, const RECT*) override {
    Draws.emplace_back(Rect, OriginRect);
    HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(DC, &Rect, b);
    DeleteObject(b);
  }
  HPALETTE GetPalette() override { return Palette; }
  void RegisterChanges(const TNotifyEvent&) override {}
  void SysColorChanged() override { ++SysColorChanges; }
  void UnregisterChanges(const TNotifyEvent&) override {}
  bool UsingBackground() override { return Using; }
};

TEST_F(DockFixture, ABackgroundLinesUpAcrossTheDockAndItsWindows) {
  auto* bottom = new TTbrDock(&form);
  bottom->SetPosition(dpBottom);
  bottom->SetParent(&form);
  TTestDockable* b = Add(0, 40, 50, 20, bottom);
  auto* bg = new TFakeBackground(&form);
  bottom->SetBackground(bg);
  goldens::Canvas c(10, 10, RGB(0, 0, 0));
  SendMessage(bottom->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc()), 0);
  ASSERT_EQ(bg->Draws.size(), 1u);
  EXPECT_EQ(bg->Draws[0].second.left, 0);
  // The origin is given relative to the window being painted. For a dock lower down on the form it
  // is therefore negative, and the pattern starts at the form's corner in each window.
  EXPECT_EQ(bg->Draws[0].second.top, -bottom->Top());  // the form's client origin
  SendMessage(b->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc()), 0);
  ASSERT_EQ(bg->Draws.size(), 2u);
  // Of the 10 along the row, the handle's 6 and the left margin's 2 lie before the client area.
  // With the window at 40 the origin is -48.
  EXPECT_EQ(bg->Draws[1].second.left, -(b->Left() + kNC - 2));  // handle and margin before the client
  EXPECT_EQ(bg->Draws[1].second.top, -(bottom->Top() + b->Top() + 2));
  // Turns the pattern off for the docked window, so its erase message adds no further draw.
  bottom->SetBackgroundOnToolbars(false);
  SendMessage(b->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc()), 0);
  EXPECT_EQ(bg->Draws.size(), 2u);
  bg->Using = false;
  SendMessage(bottom->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc()), 0);
  EXPECT_EQ(bg->Draws.size(), 2u);
  bottom->Perform(CM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(bg->SysColorChanges, 1);
  delete bg;
  // The dock must let go of a background that is destroyed before it, or it would keep a dangling
  // pointer.
  EXPECT_EQ(bottom->Background(), nullptr);
}

TEST_F(DockFixture, AWindowMovedOverABackgroundRepaintsOffScreenAndLeavesNothingInvalid) {
  TTestDockable* b = Add(0, 0, 50);
  auto* bg = new TFakeBackground(&form);
  dock->SetBackground(bg);
  // Works off the paint messages of the set-up, so the update region is empty and the draws
  // counted below come from the moves.
  windriver::Pump();
  RECT upd;
  ASSERT_FALSE(GetUpdateRect(b->Handle(), &upd, FALSE));
  // SWP_NOREDRAW keeps Windows from repainting or invalidating on its own, so a draw recorded
  // during the move comes from the window's own handling of it.
  const UINT quiet = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
  // Moved with its client still valid: drawn at once through the bitmap, nothing left.
  size_t before = bg->Draws.size();
  SetWindowPos(b->Handle(), nullptr, 100, 0, 0, 0, quiet);
  ASSERT_EQ(b->Left(), 100);
  ASSERT_EQ(bg->Draws.size(), before + 1);
  // Moved to 100, with 8 of frame before the client area, the origin is -108.
  EXPECT_EQ(bg->Draws.back().second.left, -(100 + kNC - 2));  // the pattern follows the new place
  EXPECT_EQ(bg->Draws.back().first.right, b->ClientWidth());
  EXPECT_FALSE(GetUpdateRect(b->Handle(), &upd, FALSE));
  HDC dc = GetDC(b->Handle());
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(200, 0, 0));
  ReleaseDC(b->Handle(), dc);
  // A client already wholly invalid waits for its own paint; only the frame is drawn.
  InvalidateRect(b->Handle(), nullptr, TRUE);
  before = bg->Draws.size();
  SetWindowPos(b->Handle(), nullptr, 150, 0, 0, 0, quiet);
  ASSERT_EQ(b->Left(), 150);
  EXPECT_EQ(bg->Draws.size(), before);
  EXPECT_TRUE(GetUpdateRect(b->Handle(), &upd, FALSE));
  // Now the pending paint message is handled, and the background is drawn after all.
  windriver::Pump();
  EXPECT_GT(bg->Draws.size(), before);
  // Part of the client invalid: the whole client is still drawn off-screen.
  RECT part{0, 0, 5, 5};
  InvalidateRect(b->Handle(), &part, TRUE);
  before = bg->Draws.size();
  SetWindowPos(b->Handle(), nullptr, 120, 0, 0, 0, quiet);
  EXPECT_EQ(bg->Draws.size(), before + 1);
  EXPECT_FALSE(GetUpdateRect(b->Handle(), &upd, FALSE));
  // Without an active background a move draws nothing through it.
  bg->Using = false;
  before = bg->Draws.size();
  SetWindowPos(b->Handle(), nullptr, 20, 0, 0, 0, quiet);
  ASSERT_EQ(b->Left(), 20);
  EXPECT_EQ(bg->Draws.size(), before);
}

TEST_F(DockFixture, TheBackgroundsPaletteIsPassedThroughWhileItPaints) {
  TTestDockable* b = Add(0, 0, 50);
  auto* loose = new TTestDockable(&form);
  loose->SetParent(&form);
  auto* bg = new TFakeBackground(&form);
  // The handle is just compared in this test and not selected into a device context, so no real
  // palette has to exist behind it.
  bg->Palette = reinterpret_cast<HPALETTE>(static_cast<std::uintptr_t>(0x5A5A));
  EXPECT_EQ(dock->GetPalette(), nullptr);
  dock->SetBackground(bg);
  EXPECT_EQ(dock->GetPalette(), bg->Palette);
  EXPECT_EQ(b->GetPalette(), bg->Palette);
  EXPECT_EQ(loose->GetPalette(), nullptr);  // not docked
  // A background that is set but not in use counts as none, for the dock and for the window in it.
  bg->Using = false;
  EXPECT_EQ(dock->GetPalette(), nullptr);
  EXPECT_EQ(b->GetPalette(), nullptr);
}

TEST_F(DockFixture, APaletteChangeForTheBackgroundRedrawsTheDockedFrame) {
  TTestDockable* b = Add(0, 0, 50);
  windriver::Pump();
  // Paints over the whole window, frame included, since GetWindowDC is not limited to the client
  // area. A later redraw of the frame then shows as a corner that is no longer black.
  auto blacken = [&] {
    HDC dc = GetWindowDC(b->Handle());
    RECT r{0, 0, b->Width(), b->Height()};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(b->Handle(), dc);
  };
  auto frameCorner = [&] {
    HDC dc = GetWindowDC(b->Handle());
    const COLORREF c = GetPixel(dc, 0, 0);
    ReleaseDC(b->Handle(), dc);
    return c;
  };
  blacken();
  ASSERT_EQ(frameCorner(), RGB(0, 0, 0));
  EXPECT_FALSE(b->PaletteChanged(true));
  EXPECT_EQ(frameCorner(), RGB(0, 0, 0));  // the foreground case is the form's business
  // The message names the window that caused the change. Here it is the form, so the docked window
  // has to redraw its frame.
  SendMessage(b->Handle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(form.Handle()), 0);
  EXPECT_NE(frameCorner(), RGB(0, 0, 0));
  // Blackened again, so the next check does not see the redraw from the message before.
  blacken();
  SendMessage(b->Handle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(b->Handle()), 0);
  EXPECT_EQ(frameCorner(), RGB(0, 0, 0));  // its own change is not told back
}

}  // namespace
