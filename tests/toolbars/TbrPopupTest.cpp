// Popup windows and popup menus: placement on the fixed desktop, the frame and its
// printing, hints, OnPopup order, shortcuts while closed; tracking driven through the
// window system as a user would (clicks, keys, the menu delay).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrPopup.h"

namespace {

using namespace tbrviewtest;

RECT BoundsOf(TWinControl* W) {
  RECT r;
  GetWindowRect(W->Handle(), &r);
  return r;
}

// The limits are the fixed 1920 x 1080 desktop. A RECT's right and bottom are exclusive, so a
// window ending exactly at 1920 or 1080 is still wholly visible.
bool OnDesktop(const RECT& r) { return r.left >= 0 && r.top >= 0 && r.right <= 1920 && r.bottom <= 1080; }

// Gives null when no submenu window is open or when the open one is of another class, so a test
// has to have opened a submenu before it uses the result.
TTbrPopupWindow* OpenWindowOf(TTbrView* V) { return dynamic_cast<TTbrPopupWindow*>(V->OpenViewerWindow()); }

// A submenu item with N fixed-size entries, the first of them also a submenu.
TTbrSubmenuItem* MakeMenu(int Entries, int Depth, int W = 150) {
  auto* m = new TTbrSubmenuItem(nullptr);
  m->SetCaption("menu");
  // The nested submenu goes in ahead of the Entries fixed items and on top of their number, so
  // Viewers(0) is the way down at each level. MakeMenu(2, 3) has three children, as do the two
  // menus below it; the innermost, at Depth 0, has just its two fixed items.
  if (Depth > 0) m->Add(MakeMenu(Entries, Depth - 1, W));
  for (int i = 0; i < Entries; ++i) m->Add(new TFixedItem(W, 18));
  return m;
}

// --- placement ------------------------------------------------------------------------

struct BarFixture : ::testing::Test {
  TForm form{nullptr};
  TBarHost* host = nullptr;
  TTbrRootItem root{nullptr};
  std::unique_ptr<TTbrView> view;
  // Puts a bar at exact screen coordinates: without a border the form's client area starts at
  // FormX, FormY, and the host fills it. The items go into root before the view is built on it,
  // and the orientation is set before EnsureLayout, since the tests read the viewers' rectangles
  // straight afterwards.
  void Place(int FormX, int FormY, int W, int H, bool Vertical) {
    form.SetBorderStyle(bsNone);
    form.SetBounds(FormX, FormY, W, H);
    host = new TBarHost(&form);
    host->SetParent(&form);
    host->SetBounds(0, 0, W, H);
    root.Add(MakeMenu(3, 0));
    root.Add(MakeMenu(3, 0));
    view = std::make_unique<TTbrView>(nullptr, nullptr, &root, host, true, false);
    if (Vertical) view->SetOrientation(voVertical);
    host->View = view.get();
    form.Show();
    windriver::Pump();
    view->EnsureLayout();
  }
  // The submenus are closed while their view still exists, and the host's raw pointer is cleared
  // before the view is deleted, so that a message reaching the host later does not find a dangling
  // View.
  void TearDown() override {
    if (view) view->CloseSubmenus();
    if (host) host->View = nullptr;
    view.reset();
  }
  RECT ItemRect(int I) {
    RECT r = view->Viewers(I)->BoundsRect;
    // Treats the RECT as two POINTs and maps both from the host's client area to the screen, which
    // makes it comparable with what BoundsOf returns.
    MapWindowPoints(host->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(BarFixture, DropdownFromABarAtTheBottomOpensAbove) {
  // The bar covers y from 1050 to 1080, the very bottom of the desktop, so a menu has no room
  // below it.
  Place(100, 1080 - 30, 400, 30, false);
  view->SetSelected(view->Viewers(0));
  ASSERT_TRUE(view->OpenSubmenu(false));
  TTbrPopupWindow* w = OpenWindowOf(view.get());
  ASSERT_TRUE(w);
  const RECT r = BoundsOf(w), item = ItemRect(0);
  EXPECT_EQ(r.bottom, item.top);
  EXPECT_EQ(r.left, item.left);
  EXPECT_TRUE(OnDesktop(r));
  EXPECT_EQ(w->AnimationDirection, tbadUpwards);
  // Closing frees the popup window.
  HWND h = w->Handle();
  // The window object goes away here, so w must not be used afterwards; the handle value saved
  // before the call is all that is left to check.
  view->CloseSubmenus();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(view->OpenViewer(), nullptr);
}

TEST_F(BarFixture, DropdownFromATopBarOpensBelow) {
  Place(100, 100, 400, 30, false);
  // The second item is chosen because it does not start at the bar's left edge: a menu aligned
  // with the bar instead of the item would fail the check of r.left.
  view->SetSelected(view->Viewers(1));
  ASSERT_TRUE(view->OpenSubmenu(false));
  TTbrPopupWindow* w = OpenWindowOf(view.get());
  const RECT r = BoundsOf(w), item = ItemRect(1);
  EXPECT_EQ(r.top, item.bottom);
  EXPECT_EQ(r.left, item.left);
  EXPECT_EQ(w->AnimationDirection, tbadDownwards);
}

TEST_F(BarFixture, DropdownFromAVerticalBarAtTheRightEdgeOpensLeft) {
  // The bar covers x from 1880 to 1920. A vertical bar opens its menus sideways, and entries 150
  // wide cannot fit to the right of it.
  Place(1920 - 40, 300, 40, 200, true);
  view->SetSelected(view->Viewers(0));
  ASSERT_TRUE(view->OpenSubmenu(false));
  TTbrPopupWindow* w = OpenWindowOf(view.get());
  const RECT r = BoundsOf(w), item = ItemRect(0);
  EXPECT_EQ(r.right, item.left);
  EXPECT_EQ(r.top, item.top);
  EXPECT_TRUE(OnDesktop(r));
  EXPECT_EQ(w->AnimationDirection, tbadLeftwards);
}

struct PopupFixture : ::testing::Test {
  TTbrRootItem root{nullptr};
  // The caller owns the window returned. The windows are locals of the test body, so they are
  // destroyed before root, whose items they display.
  std::unique_ptr<TTbrPopupWindow> Show(POINT P, TPopupAlignment A) {
    return std::unique_ptr<TTbrPopupWindow>(ShowPopupWindow(&root, nullptr, nullptr, A, P, false, false));
  }
};

TEST_F(PopupFixture, ContextMenuAtTheBottomRightCornerOpensUpAndLeft) {
  for (int i = 0; i < 4; ++i) root.Add(new TFixedItem(100, 18));
  auto w = Show(POINT{1919, 1079}, paLeft);
  const RECT r = BoundsOf(w.get());
  // The window ends at the point itself: right is exclusive, so with the point at 1919 the last
  // column covered is 1918.
  EXPECT_EQ(r.right, 1919);
  EXPECT_EQ(r.bottom, 1079);
  // Both axes are flipped independently, and the direction is the combination of one vertical and
  // one horizontal flag.
  EXPECT_EQ(w->AnimationDirection, tbadUpwards | tbadLeftwards);
  // Elsewhere it opens down and right of the point; centre and right alignments.
  auto w2 = Show(POINT{500, 400}, paLeft);
  EXPECT_EQ(BoundsOf(w2.get()).left, 500);
  EXPECT_EQ(BoundsOf(w2.get()).top, 400);
  EXPECT_EQ(w2->AnimationDirection, tbadDownwards | tbadRightwards);
  auto w3 = Show(POINT{500, 400}, paRight);
  EXPECT_EQ(BoundsOf(w3.get()).right, 500);
  auto w4 = Show(POINT{500, 400}, paCenter);
  const RECT c = BoundsOf(w4.get());
  // The division drops the half pixel of an odd width: a window 107 wide would start at 500 - 53 =
  // 447.
  EXPECT_EQ(c.left, 500 - (c.right - c.left) / 2);
}

TEST_F(PopupFixture, SubmenusNearTheRightEdgeOpenLeftAndKeepOpeningLeft) {
  root.Add(MakeMenu(2, 3, 150));
  // Take each submenu as 156 wide, 150 for the entries and 3 for the frame on either side,
  // overlapping its parent by 6. The first then ends at 1750 plus the first window's width, which
  // fits for a short caption; a second one to the right would end at 1900 plus that width, beyond
  // 1920.
  auto w = Show(POINT{1600, 100}, paLeft);
  TTbrView* v = w->View();
  std::vector<RECT> rects{BoundsOf(w.get())};
  for (int level = 0; level < 3; ++level) {
    v->EnsureLayout();
    v->SetSelected(v->Viewers(0));
    ASSERT_TRUE(v->OpenSubmenu(false)) << level;
    TTbrPopupWindow* sub = OpenWindowOf(v);
    rects.push_back(BoundsOf(sub));
    // The last level is the telling one. Having stepped back left, it has about as much room on
    // its right as the first submenu had, yet it must still go left: the direction is carried on
    // from the parent, not chosen afresh at each level.
    EXPECT_EQ(sub->AnimationDirection, level == 0 ? tbadRightwards : tbadLeftwards) << level;
    v = sub->View();
  }
  // First submenu fits on the right; the next would not, so it and its own go left.
  EXPECT_EQ(rects[1].left, rects[0].right - 3 - 3);
  for (int i = 2; i < 4; ++i) {
    EXPECT_LT(rects[i].left, rects[i - 1].left) << i;
    EXPECT_TRUE(OnDesktop(rects[i])) << i;
  }
  w->View()->CloseSubmenus();
}

// --- the popup window itself --------------------------------------------------------------

TEST_F(PopupFixture, ClientIsInsetByThreeAndPrintGivesFrameAndClient) {
  for (const char* c : {"&Open", "&Save\tCtrl+S", "-", "E&xit"}) {
    if (std::string(c) == "-") {
      root.Add(new TTbrSeparatorItem(nullptr));
      continue;
    }
    auto* it = new TTbrItem(nullptr);
    it->SetCaption(c);
    root.Add(it);
  }
  auto w = Show(POINT{200, 200}, paLeft);
  RECT wr = BoundsOf(w.get()), cr;
  GetClientRect(w->Handle(), &cr);
  // A client rectangle starts at 0, 0, so its right is its width: the window's width less 3 pixels
  // of frame on each side.
  EXPECT_EQ(cr.right, wr.right - wr.left - 6);
  EXPECT_EQ(cr.bottom, wr.bottom - wr.top - 6);
  POINT origin{0, 0};
  ClientToScreen(w->Handle(), &origin);
  EXPECT_EQ(origin.x, wr.left + 3);
  EXPECT_EQ(origin.y, wr.top + 3);
  // WM_PRINT of frame and client equals what the screen shows.
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  // The canvas starts in a colour that stands out, so a pixel which WM_PRINT leaves unpainted
  // shows up as a difference from the golden image.
  goldens::Canvas printed(W, H, RGB(1, 2, 3));
  SendMessage(w->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(printed.dc()),
              PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_TRUE(goldens::Matches(printed.bitmap(), "tbr_popup_frame"));
  HBITMAP shown = windriver::Capture(w->Handle());
  // Compared with the same golden image as the printed canvas, which is what ties the two ways of
  // drawing together.
  EXPECT_TRUE(goldens::Matches(shown, "tbr_popup_frame"));
  DeleteObject(shown);
  // WM_CLOSE is ignored.
  SendMessage(w->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
}

TEST_F(PopupFixture, HintShowGivesTheSelectedItemsHint) {
  auto* a = new TFixedItem(60, 16);
  a->SetHint("short|long text");
  root.Add(new TFixedItem(60, 16));
  root.Add(a);
  auto w = Show(POINT{200, 200}, paLeft);
  THintInfo info;
  // A leftover text shows that the handler writes HintStr even with nothing selected: it has to
  // come back empty, not untouched.
  info.HintStr = "stale";
  w->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "");
  w->View()->SetSelected(w->View()->Viewers(1));
  w->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, a->HintText());
  EXPECT_TRUE(EqualRect(&info.CursorRect, &w->View()->Viewers(1)->BoundsRect));
}

// --- tracking --------------------------------------------------------------------------

// A plain window that counts the presses it gets.
class TPressCounter : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  int Presses = 0;
  int Posted = 0;

protected:
  // Counts a message and then passes it on, so the control still behaves as usual.
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_LBUTTONDOWN) ++Presses;
    if (M.Msg == WM_APP) ++Posted;
    TCustomControl::Dispatch(M);
  }
};

struct TrackFixture : ::testing::Test {
  TForm form{nullptr};
  TPressCounter* other = nullptr;
  TTbrPopupMenu menu{nullptr};
  std::vector<std::string> log;
  std::vector<TTbrItem*> items;
  HWND popupSeen = nullptr;
  // Starts as true and is cleared by a click handler that finds the popup's window gone, so
  // expecting false also proves that the handler ran.
  bool popupAliveInHandler = true;
  void SetUp() override {
    // Fixes the submenu delay at 300 ms for the tests that count timer ticks. The hook is global,
    // so TearDown has to take it out again.
    tbrtest::SetMenuDelayQuery([](DWORD& d) {
      d = 300;
      return TRUE;
    });
    form.SetBounds(50, 50, 600, 500);
    other = new TPressCounter(&form);
    other->SetParent(&form);
    other->SetBounds(400, 300, 100, 100);
    form.Show();
    windriver::Pump();
    // OnPopup fires twice for one popup, first with the menu and then with its root item as
    // sender. A log of exactly two lines therefore means that the menu was shown and nothing was
    // clicked.
    menu.OnPopup = [this](TObject* s) { log.push_back(s == &menu ? "popup:menu" : "popup:root"); };
  }
  void TearDown() override {
    gSteps.clear();
    tbrtest::SetMenuDelayQuery(nullptr);
  }
  TTbrItem* Add(const std::string& Caption, TTbrCustomItem* Parent = nullptr) {
    auto* it = new TTbrItem(nullptr);
    it->SetCaption(Caption);
    it->SetOnClick([this, Caption](TObject*) {
      log.push_back("click:" + Caption);
      popupAliveInHandler = popupSeen && IsWindow(popupSeen);
    });
    (Parent ? Parent : menu.Items())->Add(it);
    items.push_back(it);
    return it;
  }
  // Runs the popup with the steps; each gets the tracking (popup) window.
  void Run(std::vector<std::function<void(HWND)>> Steps, bool RightButton = false) {
    gSteps.clear();
    for (auto& s : Steps)
      gSteps.push_back([this, s] {
        HWND cap = GetCapture();
        // Keeps the first window that held the capture, which is the outermost popup; later steps
        // and a second Run in the same test leave it as it is.
        if (!popupSeen) popupSeen = cap;
        s(cap);
      });
    // A script that does not end the loop as expected still ends it.
    for (int i = 0; i < 4; ++i)
      gSteps.push_back([] {
        if (HWND cap = GetCapture()) windriver::PressKey(cap, VK_ESCAPE);
      });
    // With a null window the system picks the timer's id, so the value returned here is the one
    // KillTimer needs.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, RunStep);
    menu.SetTrackButton(RightButton ? tbRightButton : tbLeftButton);
    menu.Popup(100, 100);
    KillTimer(nullptr, timer);
    gSteps.clear();
    // Handles what the loop left in the queue before the test looks at its results.
    windriver::Pump();
  }
  // The middle of an entry in the popup's client coordinates. It has to be called from inside a
  // step, while the popup exists, and with the handle of a popup window, since the cast is used
  // unchecked.
  POINT Centre(HWND popup, int Index) {
    auto* w = dynamic_cast<TTbrPopupWindow*>(FindControl(popup));
    const RECT& r = w->View()->Viewers(Index)->BoundsRect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(TrackFixture, AClickRunsTheEntryOnceAfterEveryPopupIsFreed) {
  Add("One");
  Add("Two");
  Run({[this](HWND p) { windriver::Click(p, Centre(p, 1)); }});
  EXPECT_EQ(log, (std::vector<std::string>{"popup:menu", "popup:root", "click:Two"}));
  EXPECT_FALSE(popupAliveInHandler);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TrackFixture, AClickOutsideEndsTrackingAndReachesTheClickedWindow) {
  Add("One");
  Run({[this](HWND) { windriver::Click(other->Handle(), POINT{10, 10}); }});
  EXPECT_EQ(log, (std::vector<std::string>{"popup:menu", "popup:root"}));
  // Exactly one press: the click that ends the menu is neither swallowed by it nor delivered
  // twice.
  EXPECT_EQ(other->Presses, 1);
}

TEST_F(TrackFixture, TheRightButtonClicksOnlyWithTrackRightButton) {
  Add("One");
  // The right click is ignored here and leaves the menu open, so a second step has to end it with
  // Escape.
  Run({[this](HWND p) { windriver::Click(p, Centre(p, 0), windriver::Button::Right); },
       [](HWND p) { windriver::PressKey(p, VK_ESCAPE); }},
      false);
  EXPECT_EQ(log.size(), 2u);
  log.clear();
  Run({[this](HWND p) { windriver::Click(p, Centre(p, 0), windriver::Button::Right); }}, true);
  EXPECT_EQ(log, (std::vector<std::string>{"popup:menu", "popup:root", "click:One"}));
}

TEST_F(TrackFixture, ALetterSharedByTwoEntriesMovesBetweenThem) {
  Add("Apple");
  Add("Avocado");
  Add("Banana");
  std::vector<std::string> selected;
  auto sel = [&selected](HWND p) {
    auto* w = dynamic_cast<TTbrPopupWindow*>(FindControl(p));
    TTbrItemViewer* v = w->View()->Selected();
    selected.push_back(v ? v->Item->Caption() : "-");
  };
  // Each key is followed by a look at the selection in a step of its own, when the key has been
  // handled. A letter shared by two entries just moves the selection and wraps at the end, so
  // three times "a" gives Apple, Avocado, Apple.
  Run({[](HWND p) { windriver::Type(p, u"a"); }, sel, [](HWND p) { windriver::Type(p, u"a"); }, sel,
       [](HWND p) { windriver::Type(p, u"a"); }, sel, [](HWND p) { windriver::Type(p, u"b"); }});
  EXPECT_EQ(selected, (std::vector<std::string>{"Apple", "Avocado", "Apple"}));
  // "b" is the only entry with that letter: it is clicked.
  EXPECT_EQ(log.back(), "click:Banana");
}

TEST_F(TrackFixture, ACyrillicAcceleratorWorks) {
  Add("&Открыть");
  Add("&Файл");
  // The lower-case letter typed has to match the capital after the "&", so case is folded for
  // Cyrillic too. The log shows the "&" because Add records the caption as it was given.
  Run({[](HWND p) { windriver::Type(p, u"ф"); }});
  EXPECT_EQ(log.back(), "click:&Файл");
  log.clear();
  Run({[](HWND p) { windriver::Type(p, u"О"); }});
  EXPECT_EQ(log.back(), "click:&Открыть");
}

TEST_F(TrackFixture, F1AsksForContextPopupHelpOnAFormWithTheHelpIcon) {
  Add("One")->SetHelpContext(77);
  form.SetBorderIcons({biSystemMenu, biHelp});
  SetActiveWindow(form.Handle());
  windriver::Pump();
  // The count belongs to the global Application object and may include calls from earlier tests,
  // so the difference is checked, not the value.
  const int before = Application->HelpCallCount;
  Run({[](HWND p) {
         windriver::MouseMove(p, POINT{1, 1});
       },
       [this](HWND p) { windriver::MouseMove(p, Centre(p, 0)); }, [](HWND p) { windriver::PressKey(p, VK_F1); }});
  EXPECT_EQ(Application->HelpCallCount, before + 1);
  EXPECT_EQ(Application->LastHelpCommand, static_cast<int>(HELP_CONTEXTPOPUP));
  EXPECT_EQ(Application->LastHelpData, 77);
  EXPECT_EQ(log.size(), 2u);  // no click
}

TEST_F(TrackFixture, AStolenCaptureEndsWithNoResult) {
  Add("One");
  Run({[](HWND p) {
         windriver::MouseMove(p, POINT{1, 1});
       },
       [this](HWND p) { windriver::MouseMove(p, Centre(p, 0)); }, [this](HWND) { SetCapture(other->Handle()); },
       [this](HWND p) { windriver::Click(p, Centre(p, 0)); }});
  // The step gave the capture to the counter window, which still holds it after the loop; it is
  // released so that the next test starts without one.
  ReleaseCapture();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(TrackFixture, PostedMessagesRunAndPendingCharactersArePurged) {
  Add("One");
  // Starts at -1, a value the counter cannot have, so a step that did not run is told apart from a
  // message that was not handled.
  int postedSeen = -1;
  Run({[this](HWND) { PostMessage(other->Handle(), WM_APP, 0, 0); },
       // These steps are themselves timers of the thread; the posted message was handled.
       [this, &postedSeen](HWND) { postedSeen = other->Posted; },
       [](HWND p) {
         PostMessage(p, WM_CHAR, 'x', 0);
         windriver::PressKey(p, VK_ESCAPE);
         PostMessage(p, WM_CHAR, 'y', 0);
       }});
  EXPECT_EQ(postedSeen, 1);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
}

TEST_F(TrackFixture, ASubmenuOpensOnlyAfterTheMenuDelay) {
  auto* sub = new TTbrSubmenuItem(nullptr);
  sub->SetCaption("More");
  menu.Items()->Add(new TTbrItem(nullptr));
  menu.Items()->Add(sub);
  Add("Inner", sub);
  std::vector<bool> open;
  auto check = [&open](HWND p) {
    auto* w = dynamic_cast<TTbrPopupWindow*>(FindControl(p));
    open.push_back(w->View()->OpenViewer() != nullptr);
  };
  // One tick (10 ms) after the move the 300 ms delay has not passed; sixty ticks later it has.
  std::vector<std::function<void(HWND)>> steps{[](HWND p) {
                                                 windriver::MouseMove(p, POINT{1, 1});
                                               },
                                               [this](HWND p) { windriver::MouseMove(p, Centre(p, 1)); }, check};
  // Sixty empty steps of 10 ms make 600 ms, twice the delay set in SetUp, which leaves a margin
  // for an uneven timer.
  for (int i = 0; i < 60; ++i) steps.push_back([](HWND) {});
  steps.push_back(check);
  // One Escape is for the open submenu and the next for the menu itself.
  steps.push_back([](HWND p) { windriver::PressKey(p, VK_ESCAPE); });
  steps.push_back([](HWND p) { windriver::PressKey(p, VK_ESCAPE); });
  Run(steps);
  EXPECT_EQ(open, (std::vector<bool>{false, true}));
}

TEST_F(TrackFixture, IsShortCutWorksWhileClosed) {
  TTbrItem* it = Add("Save");
  it->SetShortCut(ShortCut('S', {ssCtrl}));
  TMessage m{};
  m.Msg = WM_KEYDOWN;
  m.WParam = 'S';
  // Ctrl is taken from the keyboard state.
  BYTE state[256] = {};
  GetKeyboardState(state);
  // The high bit of a key's byte means that the key is down. It is cleared again after the call,
  // so that later tests do not run with Ctrl held.
  state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  EXPECT_TRUE(menu.IsShortCut(m));
  state[VK_CONTROL] = 0;
  SetKeyboardState(state);
  // Pumps before the log is read, so the check holds whether the click ran at once or was posted.
  windriver::Pump();
  EXPECT_EQ(log.back(), "click:Save");
}

}  // namespace

namespace {

// A form that records the system commands it gets instead of acting on them.
class TSysForm : public TForm {
public:
  using TForm::TForm;
  std::vector<std::pair<WPARAM, LPARAM>> SysCommands;
  bool CapturedWhenSent = false;

protected:
  // System commands stop here: passing SC_KEYMENU on would start the system's own menu handling.
  // Whether the capture was held is noted at the moment of arrival, as it cannot be found out
  // afterwards.
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_SYSCOMMAND) {
      SysCommands.emplace_back(M.WParam, M.LParam);
      CapturedWhenSent = GetCapture() != nullptr;
      return;
    }
    TForm::Dispatch(M);
  }
};

// Here the mouse press is only queued, and Pump dispatches it, so the bar's tracking loop runs
// inside Pump. That is why the tests call Steps between the press and Pump: once the loop has
// started, the timer is the way to feed it.
struct TrackBarFixture : ::testing::Test {
  TSysForm form{nullptr};
  TTestBar* bar = nullptr;
  TTbrRootItem root{nullptr};
  std::unique_ptr<TTbrView> view;
  std::vector<std::string> log;
  // Starts as true, so expecting false shows both that a click handler ran and that the capture
  // and the open submenu were gone by then.
  bool trackingInHandler = true;
  void SetUp() override {
    form.SetBounds(100, 100, 500, 300);
    bar = new TTestBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 400, 30);
  }
  // Kept apart from SetUp because each test adds its items to root first; the view is then built
  // and laid out over the complete set.
  void Build() {
    view = std::make_unique<TTbrView>(nullptr, nullptr, &root, bar, true, false);
    bar->View = view.get();
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
    view->EnsureLayout();
  }
  // The timer goes first, so that no step can run against a view that is being taken down; then
  // the submenus are closed, the bar lets go of the view, and the view is deleted.
  void TearDown() override {
    gSteps.clear();
    if (timer) KillTimer(nullptr, timer);
    if (view) view->CloseSubmenus();
    bar->View = nullptr;
    view.reset();
  }
  TTbrCustomItem* Add(TTbrCustomItem* Parent, TTbrCustomItem* It, const std::string& Caption) {
    It->SetCaption(Caption);
    It->SetOnClick([this, Caption](TObject*) {
      log.push_back("click:" + Caption);
      trackingInHandler = GetCapture() != nullptr || (view && view->OpenViewer());
    });
    Parent->Add(It);
    return It;
  }
  POINT Centre(int I) {
    const RECT& r = view->Viewers(I)->BoundsRect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Queues the steps to run inside the loop, one every Interval ms, then handles what is waiting.
  void Steps(std::vector<std::function<void()>> S, UINT Interval = 10) {
    gSteps = std::move(S);
    for (int i = 0; i < 4; ++i)
      gSteps.push_back([this] {
        if (GetCapture()) windriver::PressKey(bar->Handle(), VK_ESCAPE);
      });
    // The former timer has to go: with two of them running, the steps would come faster than one
    // per Interval.
    if (timer) KillTimer(nullptr, timer);
    timer = SetTimer(nullptr, 0, Interval, RunStep);
  }
  UINT_PTR timer = 0;
};

TEST_F(TrackBarFixture, AButtonReleasedOutsideClicksNothingAndInsideOnce) {
  Add(&root, new TTbrItem(nullptr), "A");
  Build();
  HWND h = bar->Handle();
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  // The point 300, 15 still lies on the bar, which is 400 by 30, but is off the button, so the
  // release is judged by the item under it and not by the window.
  Steps({[h] { windriver::MouseMove(h, POINT{300, 15}); }, [h] { windriver::MouseUp(h, POINT{300, 15}); }});
  windriver::Pump();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GetCapture(), nullptr);
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  Steps({[this, h] { windriver::MouseUp(h, Centre(0)); }});
  windriver::Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"click:A"}));
  EXPECT_FALSE(trackingInHandler);
}

TEST_F(TrackBarFixture, APressOnAnOpenBarItemClosesItsMenu) {
  auto* sub = Add(&root, new TTbrSubmenuItem(nullptr), "File");
  Add(sub, new TTbrItem(nullptr), "Open");
  Build();
  HWND h = bar->Handle();
  bool openAfterFirst = false;
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  // The first release leaves the menu open, which the second step records from inside the loop;
  // the full click that follows on the same item then closes it.
  Steps({[this, h] { windriver::MouseUp(h, Centre(0)); },
         [this, &openAfterFirst] { openAfterFirst = view->OpenViewer(); },
         [this, h] { windriver::Click(h, Centre(0)); }});
  windriver::Pump();
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(view->OpenViewer(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  // Opening a submenu pops its item up, which clicks it; nothing else was clicked.
  EXPECT_EQ(log, (std::vector<std::string>{"click:File"}));
}

TEST_F(TrackBarFixture, ADoubleClickRunsTheDefaultEntry) {
  auto* sub = Add(&root, new TTbrSubmenuItem(nullptr), "File");
  Add(sub, new TTbrItem(nullptr), "Open");
  Add(sub, new TTbrItem(nullptr), "Save")->SetOptions({tboDefault});
  Build();
  HWND h = bar->Handle();
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  // The second press follows in the same step as the first release, with no timer tick between
  // them, so that the two count as a double click. "Save" runs although "Open" comes first,
  // because it carries tboDefault.
  Steps({[this, h] {
    windriver::MouseUp(h, Centre(0));
    windriver::MouseDown(h, Centre(0));
    windriver::MouseUp(h, Centre(0));
  }});
  windriver::Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"click:File", "click:Save"}));
  EXPECT_FALSE(trackingInHandler);
}

TEST_F(TrackBarFixture, ADisabledButtonEndsTrackingWithoutResult) {
  Add(&root, new TTbrItem(nullptr), "A")->SetEnabled(false);
  Build();
  HWND h = bar->Handle();
  windriver::MouseMove(h, Centre(0));
  windriver::MouseDown(h, Centre(0));
  windriver::MouseUp(h, Centre(0));
  // The safety steps wait a second: a loop that ends by itself has ended long before, while a
  // busy machine could otherwise let the first one in before the release is handled.
  Steps({}, 1000);
  // With no steps of its own, the queue holds just the four safety steps; four must still be there
  // after Pump.
  const std::size_t queued = gSteps.size();
  windriver::Pump();
  EXPECT_EQ(gSteps.size(), queued);  // the loop ended before any step ran
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TrackBarFixture, AltSpaceGivesTheSystemMenuKeyToTheActiveWindowAfterTheLoop) {
  Add(&root, new TTbrItem(nullptr), "A");
  Build();
  view->SetSelected(view->Viewers(0));
  Steps({[this] { windriver::Type(bar->Handle(), u" "); }});
  // This call runs the tracking loop itself, so the key has to be queued before it. No Pump
  // follows, which means the system command must have reached the form by the time the call
  // returns.
  view->TrackFromBar(4);
  ASSERT_EQ(form.SysCommands.size(), 1u);
  EXPECT_EQ(form.SysCommands[0].first, static_cast<WPARAM>(SC_KEYMENU));
  EXPECT_EQ(form.SysCommands[0].second, static_cast<LPARAM>(' '));
  EXPECT_FALSE(form.CapturedWhenSent);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace

namespace {

TEST(TbrPopupMenuStream, StreamedEntriesLandInItems) {
  // The reader creates the entries from the class names in the stream, so the classes have to be
  // registered first.
  TbrRegisterItemClasses();
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* menu = new TTbrPopupMenu(&form);
  menu->SetName("Popup1");
  auto* sub = new TTbrSubmenuItem(&form);
  sub->SetName("Sub1");
  sub->SetCaption("&More");
  menu->Items()->Add(sub);
  auto* leaf = new TTbrItem(&form);
  leaf->SetName("Leaf1");
  leaf->SetCaption("Leaf");
  sub->Add(leaf);
  TMemoryStream stream;
  {
    TWriter w(stream);
    w.WriteRootComponent(&form);
  }
  // Back to the start, as writing left the position at the end of the data.
  stream.SetPosition(0);
  TComponent copy(nullptr);
  copy.SetName("Form1");
  // The copy already has a menu with the same name, and the streamed entries are expected in this
  // very object.
  auto* cmenu = new TTbrPopupMenu(&copy);
  cmenu->SetName("Popup1");
  {
    TReader r(stream);
    r.ReadRootComponent(&copy);
  }
  ASSERT_EQ(cmenu->Items()->Count(), 1);
  TTbrCustomItem* csub = cmenu->Items()->GetItem(0);
  EXPECT_EQ(csub->Caption(), "&More");
  ASSERT_EQ(csub->Count(), 1);
  EXPECT_EQ(csub->GetItem(0)->Caption(), "Leaf");
  // A top-level entry names the menu as its parent component, not the root item that Items()
  // returns, although it was added to that item.
  EXPECT_EQ(csub->GetParentComponent(), cmenu);
}

TEST(TbrMenuSettings, MenuSettingsAreLocalToTheProcess) {
  SystemParametersInfo(SPI_SETMENUSHOWDELAY, 250, nullptr, 0);
  // Two different delays are tried in turn, so a constant or a value remembered from the first
  // call would fail one of the checks.
  EXPECT_EQ(MenuDelay(), 250);
  SystemParametersInfo(SPI_SETMENUSHOWDELAY, 400, nullptr, 0);
  EXPECT_EQ(MenuDelay(), 400);
  // For this setting the value travels in the pointer argument itself, 1 for on and null for off;
  // it is not the address of a variable.
  SystemParametersInfo(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(1), 0);
  EXPECT_TRUE(KeyboardCuesShown());
  SystemParametersInfo(SPI_SETKEYBOARDCUES, 0, nullptr, 0);
  EXPECT_FALSE(KeyboardCuesShown());
  UINT lines = 0;
  SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 7, nullptr, 0);
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 7u);
  // Puts the wheel back to 3 lines, since the setting would otherwise stay at 7 for the tests that
  // run later in this process.
  SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
}

TEST_F(BarFixture, RightDropAlignmentAlignsTheMenuWithTheItemsRightEdge) {
  SystemParametersInfo(SPI_SETMENUDROPALIGNMENT, 1, nullptr, 0);
  Place(100, 100, 400, 30, false);
  view->SetSelected(view->Viewers(1));
  // The result is kept and checked after the next line: a failed ASSERT_TRUE leaves the test at
  // once, and the drop alignment would then stay changed for the tests that follow. The menu is
  // already placed by then, so resetting it does not move the window.
  const bool opened = view->OpenSubmenu(false);
  SystemParametersInfo(SPI_SETMENUDROPALIGNMENT, 0, nullptr, 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(BoundsOf(OpenWindowOf(view.get())).right, ItemRect(1).right);
}

}  // namespace
