// The order of the messages a window receives when it is created, shown, sized,
// focused, activated and destroyed.
#include <gtest/gtest.h>

#include "platform/gui/WinUser.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

// Compares the messages logged by the test windows with exact sequences, one step of a window's
// life at a time. A test typically makes its windows, clears the log so that the preparation
// leaves no trace, makes one call and reads the names back through Take, whose filter decides
// which messages count. Windows made through Top are remembered and destroyed afterwards with
// logging off, while child windows go with their parents. Answers stored in the log, keyed by
// window and message, let a test reply in its own way and are wiped before the next test.
class MessageOrder : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    TheLog().on = false;
    // A test may already have destroyed some of these, and an owned window goes with its owner, so
    // each handle is checked first.
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    TheLog().on = true;
    TheLog().answers.clear();
    Clear();
  }
  // The fixed size of 300 by 200 and the default corner at 100,100 are what the restore checks
  // further down expect to find again.
  HWND Top(const std::string& name, DWORD style = WS_OVERLAPPEDWINDOW, int x = 100, int y = 100) {
    HWND h = Make(name, style, x, y, 300, 200);
    made.push_back(h);
    return h;
  }
  std::vector<HWND> made;
};

TEST_F(MessageOrder, CreationOfATopLevelWindow) {
  // The style lacks WS_VISIBLE, so the sequence stops at size and position, with nothing shown or
  // painted.
  Top("A");
  EXPECT_EQ(Take(Lifecycle()),
            (V{"A:WM_GETMINMAXINFO", "A:WM_NCCREATE", "A:WM_NCCALCSIZE", "A:WM_CREATE", "A:WM_SIZE", "A:WM_MOVE"}));
}

TEST_F(MessageOrder, CreationOfAVisibleChildNotifiesTheParentThenShows) {
  HWND p = Top("P");
  Clear();
  // Unlike the overlapped window above, the child is not asked for WM_GETMINMAXINFO, and the
  // parent hears of it before it is shown.
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p, 0, 7);
  ASSERT_TRUE(c);
  EXPECT_EQ(Take(Lifecycle()),
            (V{"C:WM_NCCREATE", "C:WM_NCCALCSIZE", "C:WM_CREATE", "C:WM_SIZE", "C:WM_MOVE", "P:WM_PARENTNOTIFY",
               "C:WM_SHOWWINDOW", "C:WM_WINDOWPOSCHANGING", "C:WM_WINDOWPOSCHANGED"}));
}

TEST_F(MessageOrder, ShowingActivatesAndPaintsTheFrameBeforeChanged) {
  HWND a = Top("A");
  Clear();
  // Activation, focus and painting all fall between the CHANGING and CHANGED pair. WM_ACTIVATEAPP
  // appears because no window of the program was active before.
  ShowWindow(a, SW_SHOW);
  EXPECT_EQ(Take(Lifecycle()),
            (V{"A:WM_SHOWWINDOW", "A:WM_WINDOWPOSCHANGING", "A:WM_ACTIVATEAPP", "A:WM_NCACTIVATE", "A:WM_ACTIVATE",
               "A:WM_SETFOCUS", "A:WM_NCPAINT", "A:WM_ERASEBKGND", "A:WM_WINDOWPOSCHANGED"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(MessageOrder, ResizeAndMove) {
  struct Case {
    const char* what;
    UINT flags;
    V expected;
  };
  // A pure move needs neither a new client area nor painting. When both change, WM_MOVE comes
  // before WM_SIZE.
  const Case cases[] = {
      {"size",
       SWP_NOMOVE | SWP_NOZORDER,
       {"A:WM_WINDOWPOSCHANGING", "A:WM_GETMINMAXINFO", "A:WM_NCCALCSIZE", "A:WM_NCPAINT", "A:WM_ERASEBKGND",
        "A:WM_WINDOWPOSCHANGED", "A:WM_SIZE"}},
      {"move", SWP_NOSIZE | SWP_NOZORDER, {"A:WM_WINDOWPOSCHANGING", "A:WM_WINDOWPOSCHANGED", "A:WM_MOVE"}},
      {"both",
       SWP_NOZORDER,
       {"A:WM_WINDOWPOSCHANGING", "A:WM_GETMINMAXINFO", "A:WM_NCCALCSIZE", "A:WM_NCPAINT", "A:WM_ERASEBKGND",
        "A:WM_WINDOWPOSCHANGED", "A:WM_MOVE", "A:WM_SIZE"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    HWND a = Top("A");
    ShowWindow(a, SW_SHOW);
    Clear();
    ++n;
    // Position and size must differ from the initial 100,100 and 300 by 200, or the change under
    // test would not happen. The first case, with n = 1, asks for 121,131 and 311 by 221.
    SetWindowPos(a, nullptr, 120 + n, 130 + n, 310 + n, 220 + n, c.flags);
    EXPECT_EQ(Take(Lifecycle()), c.expected) << c.what;
    DestroyWindow(a);
  }
}

TEST_F(MessageOrder, SizeLimitsFromTheMinMaxAnswer) {
  HWND a = Top("A");
  // The reply is written into the structure that lParam points to, and the limits apply to the
  // whole window, frame included: a request for 100 by 100 grows to 250 by 150, and one for 900 by
  // 900 shrinks to 400 by 300.
  TheLog().answers[{a, WM_GETMINMAXINFO}] = [](HWND, WPARAM, LPARAM l) -> LRESULT {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
    mmi->ptMinTrackSize = POINT{250, 150};
    mmi->ptMaxTrackSize = POINT{400, 300};
    return 0;
  };
  SetWindowPos(a, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 150);
  SetWindowPos(a, nullptr, 0, 0, 900, 900, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(MessageOrder, HidingTheActiveWindowActivatesTheNext) {
  HWND a = Top("A");
  ShowWindow(a, SW_SHOW);
  HWND b = Top("B", WS_OVERLAPPEDWINDOW, 150, 150);
  ShowWindow(b, SW_SHOW);
  ASSERT_EQ(GetActiveWindow(), b);
  Clear();
  // B is fully deactivated before A is activated, and the focus follows after both. No
  // WM_ACTIVATEAPP is expected, as the activation stays within the program.
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(Take(Lifecycle()),
            (V{"B:WM_SHOWWINDOW", "B:WM_WINDOWPOSCHANGING", "B:WM_NCACTIVATE", "B:WM_ACTIVATE", "A:WM_NCACTIVATE",
               "A:WM_ACTIVATE", "B:WM_KILLFOCUS", "A:WM_SETFOCUS", "B:WM_WINDOWPOSCHANGED"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_FALSE(IsWindowVisible(b));
  // Hiding a hidden window sends nothing.
  ShowWindow(b, SW_HIDE);
  EXPECT_TRUE(Take(Lifecycle()).empty());
}

TEST_F(MessageOrder, ActivationBetweenWindowsAndOfTheApplication) {
  HWND a = Top("A");
  ShowWindow(a, SW_SHOW);
  HWND b = Top("B", WS_OVERLAPPEDWINDOW, 150, 150);
  ShowWindow(b, SW_SHOW);
  Clear();
  // Activating A also raises it, hence the position messages at the front. The desktop's first
  // child is the topmost window, which confirms the new order.
  SetActiveWindow(a);
  EXPECT_EQ(Take(Lifecycle()),
            (V{"A:WM_WINDOWPOSCHANGING", "A:WM_WINDOWPOSCHANGED", "B:WM_NCACTIVATE", "B:WM_ACTIVATE", "A:WM_NCACTIVATE",
               "A:WM_ACTIVATE", "B:WM_KILLFOCUS", "A:WM_SETFOCUS"}));
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), a);
  // The whole program loses the activation, then gets it back.
  SetActiveWindow(nullptr);
  auto off = Take(Lifecycle());
  // WM_ACTIVATEAPP goes to the program's top-level windows, so B gets one although it was not
  // active; the other messages concern A alone.
  EXPECT_EQ(off, (V{"A:WM_NCACTIVATE", "A:WM_ACTIVATE", "A:WM_ACTIVATEAPP", "B:WM_ACTIVATEAPP", "A:WM_KILLFOCUS"}));
  SetActiveWindow(b);
  auto on = Take(Lifecycle());
  ASSERT_GE(on.size(), 3u);
  // Only the end of the sequence is fixed. What comes before it may vary, so the checks below ask
  // merely that A hears of the activation and that B hears of it before its own WM_NCACTIVATE.
  EXPECT_EQ(V(on.end() - 3, on.end()), (V{"B:WM_NCACTIVATE", "B:WM_ACTIVATE", "B:WM_SETFOCUS"}));
  EXPECT_NE(std::find(on.begin(), on.end(), "A:WM_ACTIVATEAPP"), on.end());
  // If B's WM_ACTIVATEAPP were absent, find would give end() and the comparison would fail.
  EXPECT_LT(std::find(on.begin(), on.end(), "B:WM_ACTIVATEAPP"), std::find(on.begin(), on.end(), "B:WM_NCACTIVATE"));
}

TEST_F(MessageOrder, FocusMovesBetweenChildren) {
  HWND p = Top("P");
  ShowWindow(p, SW_SHOW);
  HWND c1 = Make("C1", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  HWND c2 = Make("C2", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, p);
  SetFocus(c1);
  Clear();
  EXPECT_EQ(SetFocus(c2), c1);
  // Read straight from the log and not through Take, so that the parameters can be compared and
  // any extra message would show in the count.
  auto& e = TheLog().entries;
  ASSERT_EQ(e.size(), 2u);
  // wParam names the other party: the window losing the focus learns who gets it, and the one
  // gaining it learns who had it.
  EXPECT_EQ(e[0], (Entry{c1, WM_KILLFOCUS, reinterpret_cast<WPARAM>(c2), 0}));
  EXPECT_EQ(e[1], (Entry{c2, WM_SETFOCUS, reinterpret_cast<WPARAM>(c1), 0}));
  Clear();
  EXPECT_EQ(SetFocus(c2), c2);  // already there: nothing sent
  EXPECT_TRUE(TheLog().entries.empty());
  // Destroying the focused window takes the focus away from it.
  DestroyWindow(c2);
  // The focus is dropped, not handed to the sibling or the parent.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(MessageOrder, DestructionGoesParentFirstThenChildFirst) {
  HWND p = Top("P");
  HWND c = Make("C", WS_CHILD, 0, 0, 50, 50, p);
  Make("G", WS_CHILD, 0, 0, 20, 20, c);
  Clear();
  // WM_DESTROY travels down the tree while the children still exist; WM_NCDESTROY climbs back up,
  // so a parent's last message comes after those of its children.
  DestroyWindow(p);
  EXPECT_EQ(Take(Lifecycle()),
            (V{"P:WM_DESTROY", "C:WM_DESTROY", "G:WM_DESTROY", "G:WM_NCDESTROY", "C:WM_NCDESTROY", "P:WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(c));
}

TEST_F(MessageOrder, DestroyingAChildNotifiesItsParentFirstAndHidesIt) {
  HWND p = Top("P");
  ShowWindow(p, SW_SHOW);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  Clear();
  DestroyWindow(c);
  // The child is visible, so it is hidden before it is destroyed; that is where the position pair
  // comes from.
  auto got = Take({WM_PARENTNOTIFY, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY});
  EXPECT_EQ(
      got,
      (V{"P:WM_PARENTNOTIFY", "C:WM_WINDOWPOSCHANGING", "C:WM_WINDOWPOSCHANGED", "C:WM_DESTROY", "C:WM_NCDESTROY"}));
}

TEST_F(MessageOrder, OwnedWindowsGoBeforeTheirOwner) {
  HWND owner = Top("O");
  // For a WS_POPUP window this argument names an owner, not a parent. The window stays top-level,
  // yet its life is tied to the owner's.
  HWND popup = Make("Q", WS_POPUP, 0, 0, 50, 50, owner);
  made.push_back(popup);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner);  // a pop-up's "parent" is its owner
  Clear();
  DestroyWindow(owner);
  EXPECT_EQ(Take({WM_DESTROY}), (V{"Q:WM_DESTROY", "O:WM_DESTROY"}));
}

TEST_F(MessageOrder, CreationRefusedByTheWindow) {
  // A window procedure that fails WM_CREATE: no window, and it is destroyed at once.
  static std::vector<UINT> seen;
  WNDCLASSW wc;
  // A lambda without captures converts to a plain window procedure, and so it can record only into
  // something static.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    seen.push_back(m);
    if (m == WM_CREATE) return -1;
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"Refuser";
  RegisterClassW(&wc);
  seen.clear();
  EXPECT_EQ(CreateWindowExW(0, u"Refuser", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Guards the indexing from the end: WM_CREATE, WM_DESTROY and WM_NCDESTROY make at least three.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 2], WM_DESTROY);
  EXPECT_EQ(seen.back(), WM_NCDESTROY);
}

TEST_F(MessageOrder, MinimiseMaximiseRestore) {
  HWND a = Top("A");
  ShowWindow(a, SW_SHOW);
  Clear();
  ShowWindow(a, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(a));
  // A reference to the live log, so it also shows what is recorded after the next Clear; the
  // iterator has to be looked up anew each time.
  auto& e = TheLog().entries;
  auto size = std::find_if(e.begin(), e.end(), [](const Entry& x) { return x.msg == WM_SIZE; });
  ASSERT_NE(size, e.end());
  EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 0);  // the work area, the frame included
  // Holds only where the work area starts at 0 and is 1920 pixels wide.
  EXPECT_EQ(r.right, 1920);
  Clear();
  ShowWindow(a, SW_RESTORE);
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 300);
  size = std::find_if(e.begin(), e.end(), [](const Entry& x) { return x.msg == WM_SIZE; });
  ASSERT_NE(size, e.end());
  EXPECT_EQ(size->wParam, SIZE_RESTORED);
  ShowWindow(a, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(a));
  WINDOWPLACEMENT wp;
  GetWindowPlacement(a, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // While minimised, the window still keeps its normal rectangle, here 100 to 400, as the place to
  // restore to.
  EXPECT_EQ(wp.rcNormalPosition.left, 100);
  EXPECT_EQ(wp.rcNormalPosition.right, 400);
  // The window went from normal to minimised, so nothing says that it should come back maximised.
  EXPECT_EQ(wp.flags, 0u);
  EXPECT_NE(GetActiveWindow(), a);
}

TEST_F(MessageOrder, AWindowMinimisedFromMaximisedIsRestoredMaximised) {
  HWND a = Top("A");
  ShowWindow(a, SW_SHOW);
  ShowWindow(a, SW_MAXIMIZE);
  RECT maximised;
  GetWindowRect(a, &maximised);
  // Minimised and hidden (a program that goes to the tray), then restored and shown.
  ShowWindow(a, SW_MINIMIZE);
  WINDOWPLACEMENT wp;
  GetWindowPlacement(a, &wp);
  EXPECT_EQ(wp.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(wp.rcNormalPosition.left, 100);
  ShowWindow(a, SW_HIDE);
  Clear();
  // A single restore both shows the hidden window and undoes the minimising. It stops at the
  // maximised state, because the minimise remembered that.
  ShowWindow(a, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_TRUE(IsZoomed(a));
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_TRUE(EqualRect(&r, &maximised));
  auto& e = TheLog().entries;
  auto size = std::find_if(e.begin(), e.end(), [](const Entry& x) { return x.msg == WM_SIZE; });
  ASSERT_NE(size, e.end());
  EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);
  // A restore from there goes to the normal place; the next minimise remembers that.
  ShowWindow(a, SW_RESTORE);
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 100);
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(a, SW_SHOWNORMAL);
  EXPECT_FALSE(IsZoomed(a));
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right - r.left, 300);
  // The placement's flag sets it too.
  ShowWindow(a, SW_MINIMIZE);
  GetWindowPlacement(a, &wp);
  wp.flags = WPF_RESTORETOMAXIMIZED;
  // wp still carries the minimised showCmd just read, so this changes the flag and leaves the
  // window minimised. It had been minimised from its normal size, so only the flag can make the
  // next restore maximise it.
  SetWindowPlacement(a, &wp);
  ShowWindow(a, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(a));
}

}  // namespace
