// Chevron popups, an item's own popup window class, the popup menu's child order, the
// hints shown while tracking and the unanimated second menu opened along a bar.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrAnimation.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrPopup.h"

namespace {

using namespace tbrviewtest;

// A chevron stand-in: its popup lists the entries its bar had to hide.
class TTestChevron : public TTbrSubmenuItem {
public:
  using TTbrSubmenuItem::TTbrSubmenuItem;
  // Has to be set before the chevron popup opens; the fixture points it at the bar's own view, so
  // the popup can read which entries that view left out.
  TTbrView* Source = nullptr;
  TTbrView* ChevronSourceView() override { return Source; }
};

// The items are members declared before the view, so they outlive it. The host is created with the
// form as its owner, and the fixture never deletes it.
struct ChevronPopupFixture : ::testing::Test {
  TForm form{nullptr};
  TBarHost* host = nullptr;
  TTbrRootItem root{nullptr};
  TTestChevron chevron{nullptr};
  std::unique_ptr<TChevronView> view;
  void SetUp() override {
    form.SetBorderStyle(bsNone);
    form.SetBounds(200, 200, 300, 30);
    host = new TBarHost(&form);
    host->SetParent(&form);
    host->SetBounds(0, 0, 300, 30);
    // Viewers 0, 1, 3 and 4 are the buttons and 2 is the separator; the tests index by these
    // positions.
    AddItems(&root, "b40x20 b40x20 s b40x20 b40x20");
    view = std::make_unique<TChevronView>(&root, host, &chevron);
    chevron.Source = view.get();
    host->View = view.get();
    form.Show();
    windriver::Pump();
    view->SetChevronSize(12);
    // The first two buttons take 80 of the 100 units; a third would end at 120 or beyond, so it
    // cannot fit.
    view->SetChevronOffset(100);  // room for two of the four buttons
    TTbrViewStyle st = view->Style();
    st.Include(gvsShowHints);
    view->SetStyle(st);
    // OffEdge and BoundsRect are results of the layout, so it must be brought up to date before a
    // test reads them.
    view->EnsureLayout();
  }
  void TearDown() override {
    // The host keeps a plain pointer to the view, so it is cleared before the view is destroyed.
    host->View = nullptr;
    view.reset();
  }
};

TEST_F(ChevronPopupFixture, ShowsTheHiddenEntriesAsAToolbarBelowTheChevron) {
  // The chevron's viewer follows those of the root's items: with five items it is the sixth and
  // last.
  TTbrItemViewer* chevronViewer = view->Viewers(view->ViewerCount() - 1);
  ASSERT_EQ(chevronViewer->Item, &chevron);
  // The window is owned by the test body, so it is gone before TearDown destroys the view it was
  // opened from.
  std::unique_ptr<TTbrPopupWindow> w(
      ShowPopupWindow(&chevron, view.get(), chevronViewer, paLeft, POINT{}, false, false));
  TTbrView* pv = w->View();
  EXPECT_TRUE(pv->IsToolbar());
  EXPECT_EQ(pv->ChevronOwnerView(), view.get());
  EXPECT_TRUE(pv->Style().Contains(gvsShowHints));
  // The popup shows the bar's own entries: only those the bar hid.
  ASSERT_EQ(pv->ViewerCount(), 5);  // the four entries and the separator
  std::vector<bool> shown, hidden;
  for (int i = 0; i < 5; ++i) {
    shown.push_back(pv->Viewers(i)->Show);
    hidden.push_back(view->Viewers(i)->OffEdge);
  }
  // The first two buttons fit on the bar, so the popup must leave them out. The later ones are
  // compared with the bar's own OffEdge flags, and the last is also pinned to true so that two
  // equal but false flags cannot pass.
  EXPECT_EQ(shown[0], false);
  EXPECT_EQ(shown[1], false);
  EXPECT_EQ(shown[3], hidden[3]);
  EXPECT_EQ(shown[4], hidden[4]);
  EXPECT_TRUE(shown[4]);
  // Side by side in one row.
  EXPECT_EQ(pv->Viewers(3)->BoundsRect.top, pv->Viewers(4)->BoundsRect.top);
  EXPECT_LT(pv->Viewers(3)->BoundsRect.left, pv->Viewers(4)->BoundsRect.left);
  // Right-aligned with the chevron, below it.
  RECT r = chevronViewer->BoundsRect, wr;
  // The viewer's rectangle is relative to the host, while GetWindowRect reports screen
  // coordinates. A count of 2 converts the RECT as two points, its top left and bottom right
  // corners.
  MapWindowPoints(host->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  GetWindowRect(w->Handle(), &wr);
  EXPECT_EQ(wr.right, r.right);
  EXPECT_EQ(wr.top, r.bottom);
  EXPECT_EQ(w->AnimationDirection, tbadDownwards);
}

TEST_F(ChevronPopupFixture, OnAVerticalBarItOpensLeftOfTheChevron) {
  // Moving the form from x 200 to x 900 leaves screen space on the left, where this popup is
  // expected.
  form.SetBounds(900, 200, 30, 300);
  host->SetBounds(0, 0, 30, 300);
  view->SetOrientation(voVertical);
  // The new orientation changes where the chevron lies, so the layout is refreshed before its
  // bounds are read.
  view->EnsureLayout();
  TTbrItemViewer* chevronViewer = view->Viewers(view->ViewerCount() - 1);
  std::unique_ptr<TTbrPopupWindow> w(
      ShowPopupWindow(&chevron, view.get(), chevronViewer, paLeft, POINT{}, false, false));
  RECT r = chevronViewer->BoundsRect, wr;
  MapWindowPoints(host->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  GetWindowRect(w->Handle(), &wr);
  EXPECT_EQ(wr.right, r.left);
  EXPECT_EQ(wr.top, r.top);
}

// A popup window class of its own, counting the windows it makes.
class TCountedPopupWindow : public TTbrPopupWindow {
public:
  using TTbrPopupWindow::TTbrPopupWindow;
  // One counter for the whole program, so a test resets it before counting. The item's factory
  // raises it, not the constructor.
  static inline int Made = 0;
};

class TOwnWindowItem : public TTbrSubmenuItem {
public:
  using TTbrSubmenuItem::TTbrSubmenuItem;
  // Hands back a factory instead of a window; calling it makes one window and counts it.
  TTbrPopupWindowClass PopupWindowClass() override {
    return [](TComponent* O, TTbrView* V, TTbrCustomItem* I) -> TTbrPopupWindow* {
      ++TCountedPopupWindow::Made;
      return new TCountedPopupWindow(O, V, I);
    };
  }
};

TEST(TbrPopupWindowClass, ASubmenuOpensInItsItemsWindowClass) {
  TOwnWindowItem item(nullptr);
  item.Add(new TFixedItem(80, 18));
  TTbrSubmenuItem plain(nullptr);
  plain.Add(new TFixedItem(80, 18));
  TCountedPopupWindow::Made = 0;
  // With no parent view or viewer to align to, the given point is what places the popup.
  std::unique_ptr<TTbrPopupWindow> w(ShowPopupWindow(&item, nullptr, nullptr, paLeft, POINT{50, 50}, false, false));
  EXPECT_NE(dynamic_cast<TCountedPopupWindow*>(w.get()), nullptr);
  EXPECT_EQ(TCountedPopupWindow::Made, 1);
  // The second item keeps the default class, so the counter must still read 1 after its window
  // opens.
  std::unique_ptr<TTbrPopupWindow> w2(ShowPopupWindow(&plain, nullptr, nullptr, paLeft, POINT{50, 50}, false, false));
  EXPECT_EQ(dynamic_cast<TCountedPopupWindow*>(w2.get()), nullptr);
  EXPECT_EQ(TCountedPopupWindow::Made, 1);
}

TEST(TbrPopupMenuStream, SetChildOrderMovesAnEntryOfItems) {
  TTbrPopupMenu menu(nullptr);
  std::vector<TTbrItem*> e;
  for (const char* c : {"a", "b", "c"}) {
    e.push_back(new TTbrItem(nullptr));
    e.back()->SetCaption(c);
    menu.Items()->Add(e.back());
  }
  // Moving the third entry to the front turns a, b, c into c, a, b.
  menu.SetChildOrder(e[2], 0);
  EXPECT_EQ(menu.Items()->GetItem(0), e[2]);
  EXPECT_EQ(menu.Items()->GetItem(1), e[0]);
  TTbrItem stranger(nullptr);
  menu.SetChildOrder(&stranger, 1);  // not an entry: nothing moves
  // Valid positions are 0 to 2. Had 7 been clamped to the end, b would now be at position 1
  // instead of a.
  menu.SetChildOrder(e[0], 7);  // out of range: nothing moves
  EXPECT_EQ(menu.Items()->GetItem(1), e[0]);
  EXPECT_EQ(menu.Items()->Count(), 3);
}

// --- tracking along a bar -------------------------------------------------------------

struct AlongBarFixture : ::testing::Test {
  TForm form{nullptr};
  TTestBar* bar = nullptr;
  TTbrRootItem root{nullptr};
  std::unique_ptr<TTbrView> view;
  // Zero means no timer was started, and TearDown then skips KillTimer.
  UINT_PTR timer = 0;
  void SetUp() override {
    form.SetBounds(100, 100, 500, 300);
    bar = new TTestBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 400, 30);
    for (const char* c : {"File", "Edit"}) {
      auto* sub = new TTbrSubmenuItem(nullptr);
      sub->SetCaption(c);
      auto* e = new TTbrItem(nullptr);
      e->SetCaption(std::string(c) + " entry");
      // The part before the bar is the short hint and the part after it the long one; the hint
      // test expects the long one in Application->Hint.
      e->SetHint(std::string(c) + " short|" + c + " long");
      sub->Add(e);
      root.Add(sub);
    }
    view = std::make_unique<TTbrView>(nullptr, nullptr, &root, bar, true, false);
    bar->View = view.get();
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
    view->EnsureLayout();
  }
  void TearDown() override {
    // The queued steps capture the test body's locals by reference, and those are gone by now, so
    // the steps are dropped first.
    gSteps.clear();
    if (timer) KillTimer(nullptr, timer);
    StopMenuAnimation(nullptr);
    // A final argument of 0 changes the setting for the session without writing it to the user
    // profile or broadcasting the change.
    SystemParametersInfo(SPI_SETMENUANIMATION, 0, nullptr, 0);
    // Submenus close while the view still exists; then the bar lets go of its pointer and the view
    // is destroyed.
    view->CloseSubmenus();
    bar->View = nullptr;
    view.reset();
  }
  POINT Centre(int I) {
    const RECT& r = view->Viewers(I)->BoundsRect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Gives null when no popup is open, because dynamic_cast passes a null pointer through.
  TTbrPopupWindow* Open() { return dynamic_cast<TTbrPopupWindow*>(view->OpenViewerWindow()); }
  // Queues the test's steps, to be run from a timer while messages are pumped. Four more follow
  // that press Escape as long as this thread still holds the mouse capture, so a menu left open by
  // the steps does not keep tracking going.
  void Steps(std::vector<std::function<void()>> S) {
    gSteps = std::move(S);
    for (int i = 0; i < 4; ++i)
      gSteps.push_back([this] {
        if (GetCapture()) windriver::PressKey(bar->Handle(), VK_ESCAPE);
      });
    // Without a window, SetTimer ignores the id passed in and returns a new one, which KillTimer
    // needs later.
    timer = SetTimer(nullptr, 0, 10, RunStep);
  }
};

TEST_F(AlongBarFixture, OnlyTheFirstMenuOpenedFromTheBarIsAnimated) {
  // This setting takes its value in the pointer argument itself, hence the cast of 1. With fading
  // off, menus slide instead.
  SystemParametersInfo(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(1), 0);
  SystemParametersInfo(SPI_SETMENUFADE, 0, nullptr, 0);
  HWND h = bar->Handle();
  HWND first = nullptr, second = nullptr;
  // Each flag starts at the opposite of what is expected, so a step that never ran makes the test
  // fail.
  bool firstAnimated = false, secondAnimated = true, secondVisible = false;
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  Steps({[&] { windriver::MouseUp(h, Centre(0)); },
         [&] {
           first = Open() ? Open()->Handle() : nullptr;
           // Comparing the window as well rules out an animation that belongs to some other popup.
           firstAnimated = tbrtest::AnimationRunning() && tbrtest::AnimatedWindow() == first;
           windriver::MouseMove(h, Centre(1));
         },
         [&] {
           second = Open() ? Open()->Handle() : nullptr;
           secondAnimated = tbrtest::AnimationRunning() && tbrtest::AnimatedWindow() == second;
           secondVisible = second && IsWindowVisible(second);
         }});
  // Timer callbacks are dispatched from the message loop, so the steps run in here, while the
  // locals they refer to are still alive.
  windriver::Pump();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(firstAnimated);
  EXPECT_FALSE(secondAnimated);
  EXPECT_TRUE(secondVisible);  // shown at once
}

TEST_F(AlongBarFixture, TheApplicationsHintFollowsTheSelectedEntry) {
  HWND h = bar->Handle();
  std::vector<std::string> hints;
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  Steps({[&] { windriver::MouseUp(h, Centre(0)); },
         [&] {
           hints.push_back(Application->Hint());
           // Viewer bounds are relative to the popup's own window, so the move is sent to that
           // handle and not to the bar's.
           const RECT& r = Open()->View()->Viewers(0)->BoundsRect;
           windriver::MouseMove(Open()->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
         },
         [&] { hints.push_back(Application->Hint()); }, [&] { windriver::PressKey(Open()->Handle(), VK_RIGHT); },
         [&] { hints.push_back(Application->Hint()); }});
  windriver::Pump();
  // Checked with ASSERT because the lines below index the vector; a step that did not run would
  // leave it short.
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0], "");  // the bar item itself has no hint
  EXPECT_EQ(hints[1], "File long");
  EXPECT_EQ(hints[2], "Edit long");  // on to the next bar item, its menu opened with its first entry
  EXPECT_EQ(Application->Hint(), "");  // cleared when tracking ends
}

}  // namespace
