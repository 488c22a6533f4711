// Pop-up menus: the HMENU calls, and TrackPopupMenu driven by keys and the mouse as a
// user would: the chosen identifier, Escape, mnemonics, sub-menus, WM_MENUCHAR, the
// owner's messages in order, placement at the screen's edge and the classic look.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

// Drives pop-up menus as a user would and checks the result of each call, the messages the owner
// receives and the pixels on the screen. The fixture gives each of its tests a fresh owner window
// and menu; Track then blocks in TrackPopupMenu until the menu closes, so input has to be arranged
// beforehand. Keys and typed letters are queued before that call, while work that needs the open
// menu goes into gInLoop, which a timer on the owner runs from the menu's own loop. The outcome
// comes back as the chosen identifier or through the shared message log.
enum : UINT { kOpen = 10, kSave = 11, kGone = 12, kAlpha = 21, kBeta = 22 };

// "&Open", "&Save\tCtrl+S", —, "S&ub" ▸ ("&Alpha", "&Beta"), "&Gone" (disabled).
HMENU BuildMenu() {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, kAlpha, u"&Alpha");
  AppendMenuW(sub, MF_STRING, kBeta, u"&Beta");
  AppendMenuW(m, MF_STRING, kOpen, u"&Open");
  AppendMenuW(m, MF_STRING, kSave, u"&Save\tCtrl+S");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  // From here on the sub-menu belongs to m and is destroyed with it, so callers free the outer
  // handle alone. The separator counts as an item, which puts the sub-menu at position 3.
  AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"S&ub");
  AppendMenuW(m, MF_STRING | MF_GRAYED, kGone, u"&Gone");
  return m;
}

// #32768 is the system's class name for menu windows, so a null result means that no menu is
// showing.
HWND OpenMenuWindow() { return FindWindowW(u"#32768", nullptr); }

// Runs a function from inside the menu loop, once the menu shows.
std::function<void()> gInLoop;
void RunInLoop(HWND h, UINT, UINT_PTR id, DWORD) {
  // SetTimer repeats, so the timer is killed before the step runs: the step happens once, even if
  // it handles messages itself.
  KillTimer(h, id);
  if (gInLoop) gInLoop();
}

class Menus : public ::testing::Test {
protected:
  // The log is cleared twice: first of anything left by an earlier test, then of the messages from
  // creating and showing the owner.
  void SetUp() override {
    Clear();
    owner = Make("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 300, 200);
    windriver::Pump();
    menu = BuildMenu();
    Clear();
  }
  // The stored functions refer to locals of the test body, so gInLoop and the answers must not
  // outlive the test. Logging is off while the owner is destroyed and comes back on because the
  // next test shares the same log.
  void TearDown() override {
    gInLoop = nullptr;
    DestroyMenu(menu);
    TheLog().on = false;
    if (IsWindow(owner)) DestroyWindow(owner);
    TheLog().on = true;
    TheLog().answers.clear();
    Clear();
  }
  // With TPM_RETURNCMD the result is the chosen identifier, or 0 when the menu was cancelled. The
  // default point is in screen coordinates and lies inside the owner.
  UINT Track(UINT flags = TPM_RETURNCMD, int x = 350, int y = 250) {
    return static_cast<UINT>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
  }
  void Keys(const std::vector<UINT>& keys) {
    for (UINT k : keys) windriver::PressKey(owner, k);
  }
  HWND owner = nullptr;
  HMENU menu = nullptr;
};

TEST(MenuCalls, ItemsAreMadeChangedQueriedAndDeleted) {
  HMENU m = BuildMenu();
  EXPECT_EQ(GetMenuItemCount(m), 5);
  EXPECT_EQ(GetMenuItemID(m, 1), kSave);
  EXPECT_EQ(GetMenuItemID(m, 3), 0xFFFFFFFFu);  // a sub-menu
  HMENU sub = GetSubMenu(m, 3);
  ASSERT_TRUE(IsMenu(sub));
  // By command the search goes into sub-menus.
  EXPECT_EQ(GetMenuState(m, kBeta, MF_BYCOMMAND), 0u);
  EXPECT_EQ(GetMenuState(m, kGone, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // For an item with a sub-menu the low byte holds flags and the high byte the number of
  // sub-items: two items give 0x200, which with MF_POPUP (0x10) makes 0x210.
  EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION) & (MF_POPUP | 0xFF00), MF_POPUP | (2u << 8));
  // The return value is the state before the call, so the second call proves that the first took
  // effect.
  EXPECT_EQ(CheckMenuItem(m, kOpen, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(m, kOpen, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  // The item was appended with MF_GRAYED alone, yet its previous state reads back as grayed and
  // disabled together.
  EXPECT_EQ(EnableMenuItem(m, kGone, MF_ENABLED), MF_GRAYED | MF_DISABLED);
  EXPECT_TRUE(CheckMenuRadioItem(sub, kAlpha, kBeta, kBeta, MF_BYCOMMAND));
  MENUITEMINFOW mii;
  // fMask selects the fields to fetch. For the text, cch goes in as the buffer's size and comes
  // out as the length without the terminator: 32 in, 5 out for "&Beta", the ampersand included.
  mii.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_STRING | MIIM_ID;
  WCHAR buf[32];
  mii.dwTypeData = buf;
  mii.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(sub, 1, TRUE, &mii));
  EXPECT_EQ(mii.fState & MFS_CHECKED, MFS_CHECKED);
  EXPECT_EQ(mii.fType & MFT_RADIOCHECK, MFT_RADIOCHECK);
  EXPECT_EQ(std::u16string(buf), u"&Beta");
  EXPECT_EQ(mii.cch, 5u);
  EXPECT_TRUE(SetMenuDefaultItem(m, kSave, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), kSave);
  // TRUE asks for the position instead of the identifier; kSave stands at 1.
  EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), 1u);
  EXPECT_TRUE(ModifyMenuW(m, kOpen, MF_BYCOMMAND | MF_STRING, kOpen, u"Open &again"));
  char text[32];
  EXPECT_EQ(GetMenuStringA(m, kOpen, text, sizeof text, MF_BYCOMMAND), 11);
  EXPECT_STREQ(text, "Open &again");
  MENUITEMINFOA ins;
  ins.fMask = MIIM_ID | MIIM_STRING;
  ins.wID = 30;
  char label[] = "Пункт";
  ins.dwTypeData = label;
  // Inserting at position 0 moves the other items down by one, which is why the sub-menu, at 3
  // until now, is addressed as 4 below.
  EXPECT_TRUE(InsertMenuItemA(m, 0, TRUE, &ins));
  WCHAR wide[16];
  GetMenuStringW(m, 0, wide, 16, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(wide), u"Пункт");
  // RemoveMenu keeps the sub-menu; DeleteMenu destroys it.
  EXPECT_TRUE(RemoveMenu(m, 4, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  // Attaches the detached sub-menu again, so that DeleteMenu has something to destroy and no
  // handle is left over.
  InsertMenuW(m, 4, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub");
  EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  // -1 marks an invalid handle; an empty menu would give 0.
  EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST_F(Menus, KeysChooseItems) {
  struct Case {
    const char* what;
    std::vector<UINT> keys;
    std::u16string typed;
    UINT expected;
  };
  // Nothing is selected when the menu opens, so the first Down lands on the first item and the
  // first Up on the last, the disabled one. Up twice therefore reaches the sub-menu's item, Right
  // opens it with its first item selected, and a further Up from the parent item passes the
  // separator to kSave.
  const Case cases[] = {
      {"down, enter", {VK_DOWN, VK_RETURN}, u"", kOpen},
      {"escape", {VK_ESCAPE}, u"", 0},
      {"down twice skips nothing", {VK_DOWN, VK_DOWN, VK_RETURN}, u"", kSave},
      {"up wraps past the separator", {VK_UP, VK_UP, VK_RIGHT, VK_RETURN}, u"", kAlpha},
      {"right, down, down, enter in the sub-menu",
       {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN},
       u"",
       kBeta},
      {"left closes the sub-menu only", {VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, u"", kSave},
      {"escape in the sub-menu goes back a level", {VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}, u"", 0},
  };
  for (const auto& c : cases) {
    Keys(c.keys);
    EXPECT_EQ(Track(), c.expected) << c.what;
    EXPECT_FALSE(OpenMenuWindow()) << c.what;
  }
}

TEST_F(Menus, MnemonicsChooseOpenAndSkipDisabledItems) {
  struct Case {
    const char* what;
    std::u16string typed;
    UINT expected;
  };
  // A letter selects and executes in one go. The u belongs to the sub-menu's item, so it opens
  // that menu and the next letter is looked up there.
  const Case cases[] = {
      {"s", u"s", kSave},
      {"capital O", u"O", kOpen},
      {"u then b", u"ub", kBeta},
      {"u then a", u"ua", kAlpha},
  };
  for (const auto& c : cases) {
    windriver::Type(owner, c.typed);
    EXPECT_EQ(Track(), c.expected) << c.what;
  }
  // A disabled item's letter chooses nothing; the menu stays until Escape.
  windriver::Type(owner, u"g");
  // Queued because the ignored letter leaves the menu open; without it Track would not return.
  windriver::PressKey(owner, VK_ESCAPE);
  EXPECT_EQ(Track(), 0u);
}

TEST_F(Menus, AnUnknownLetterAsksTheOwner) {
  std::vector<WPARAM> asked;
  TheLog().answers[{owner, WM_MENUCHAR}] = [&](HWND, WPARAM wp, LPARAM) -> LRESULT {
    asked.push_back(wp);
    // The high word of the answer tells the menu what to do and the low word names the item by
    // position, so 1 runs kSave.
    return MAKELRESULT(1, MNC_EXECUTE);
  };
  windriver::Type(owner, u"z");
  EXPECT_EQ(Track(), kSave);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(LOWORD(asked[0]), u'z');
  EXPECT_EQ(HIWORD(asked[0]), MF_POPUP);
}

TEST_F(Menus, TheOwnerHearsTheLoopAndGetsTheCommandAfterwards) {
  Keys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(Track(TPM_LEFTALIGN), TRUE);
  // WM_COMMAND is in the filter but not in the expected list: the command is posted, so it has not
  // arrived when Track returns and comes with the Pump below. The second WM_MENUSELECT reports
  // that the menu has closed.
  EXPECT_EQ(Take({WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_MENUSELECT,
                  WM_COMMAND}),
            (V{"Owner:WM_ENTERMENULOOP", "Owner:WM_INITMENU", "Owner:WM_INITMENUPOPUP", "Owner:WM_MENUSELECT",
               "Owner:WM_UNINITMENUPOPUP", "Owner:WM_MENUSELECT", "Owner:WM_EXITMENULOOP"}));
  windriver::Pump();
  auto it = std::find_if(TheLog().entries.begin(), TheLog().entries.end(),
                         [](const Entry& e) { return e.msg == WM_COMMAND; });
  ASSERT_NE(it, TheLog().entries.end());
  // A high word of 0 marks a command from a menu, and lParam is 0 because no control sent it.
  EXPECT_EQ(it->wParam, MAKEWPARAM(kOpen, 0));
  EXPECT_EQ(it->lParam, 0);
}

TEST_F(Menus, TheMouseChoosesAndAClickElsewhereCloses) {
  gInLoop = [] {
    HWND m = OpenMenuWindow();
    ASSERT_TRUE(m);
    windriver::MouseMove(m, POINT{30, 30});  // the second item
    windriver::Click(m, POINT{30, 30});
  };
  // Set before Track, but served by the menu's loop, so the step finds the menu open.
  SetTimer(owner, 5, 20, RunInLoop);
  EXPECT_EQ(Track(), kSave);
  gInLoop = [this] { windriver::Click(owner, POINT{250, 150}); };
  SetTimer(owner, 5, 20, RunInLoop);
  Clear();
  EXPECT_EQ(Track(), 0u);
  // The click that closed the menu goes on to the window under it, press before release.
  windriver::Pump();
  EXPECT_EQ(Take({WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<std::string>{"Owner:WM_LBUTTONDOWN", "Owner:WM_LBUTTONUP"}));
  // Without TPM_RIGHTBUTTON the right button does not choose.
  gInLoop = [] {
    HWND m = OpenMenuWindow();
    windriver::Click(m, POINT{30, 10}, windriver::Button::Right);
    // The right click is expected to leave the menu open, so Escape has to end the loop.
    windriver::PressKey(m, VK_ESCAPE);
  };
  SetTimer(owner, 5, 20, RunInLoop);
  EXPECT_EQ(Track(), 0u);
  gInLoop = [] { windriver::Click(OpenMenuWindow(), POINT{30, 10}, windriver::Button::Right); };
  SetTimer(owner, 5, 20, RunInLoop);
  EXPECT_EQ(Track(TPM_RETURNCMD | TPM_RIGHTBUTTON), kOpen);
}

TEST_F(Menus, AMenuAtTheScreensEdgeStaysOnTheScreen) {
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* what;
    POINT at;
    UINT flags;
  };
  const Case cases[] = {
      {"bottom right corner", {W - 2, H - 2}, 0},
      {"top left, right-aligned", {1, 1}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN},
      {"beyond the screen", {W + 500, -300}, 0},
  };
  for (const auto& c : cases) {
    RECT r{};
    gInLoop = [&] {
      // Measured inside the loop, since the menu window is gone once Track returns. EndMenu then
      // closes it without a choice.
      GetWindowRect(OpenMenuWindow(), &r);
      EndMenu();
    };
    SetTimer(owner, 5, 20, RunInLoop);
    Track(TPM_RETURNCMD | c.flags, c.at.x, c.at.y);
    EXPECT_GE(r.left, 0) << c.what;
    EXPECT_GE(r.top, 0) << c.what;
    EXPECT_LE(r.right, W) << c.what;
    EXPECT_LE(r.bottom, H) << c.what;
    // A rectangle left at zero would pass the four checks above; the width shows that a menu was
    // really measured.
    EXPECT_GT(r.right - r.left, 50) << c.what;
  }
  // In the corner the menu opens up and to the left of the point.
  RECT r{};
  gInLoop = [&] {
    GetWindowRect(OpenMenuWindow(), &r);
    EndMenu();
  };
  SetTimer(owner, 5, 20, RunInLoop);
  Track(TPM_RETURNCMD, W - 2, H - 2);
  // The menu's corner sits on the point itself. Merely pushing the menu back onto the screen would
  // give W and H.
  EXPECT_EQ(r.right, W - 2);
  EXPECT_EQ(r.bottom, H - 2);
}

TEST_F(Menus, ClassicLook) {
  CheckMenuItem(menu, kOpen, MF_CHECKED);
  SetMenuDefaultItem(menu, kSave, FALSE);
  HBITMAP shot = nullptr;
  // Static, because the second timer's procedure must become a plain function pointer: it cannot
  // capture, but it can name a static.
  static std::function<void()> then;
  then = [&] {
    // The main menu with the sub-menu's item selected and the sub-menu beside it, as
    // the screen shows them.
    RECT all{}, r;
    // Passing the previous match resumes the search behind it, so the loop visits both the main
    // menu and the sub-menu.
    for (HWND m = FindWindowExA(nullptr, nullptr, "#32768", nullptr); m;
         m = FindWindowExA(nullptr, m, "#32768", nullptr)) {
      GetWindowRect(m, &r);
      // UnionRect ignores an empty rectangle, so the zeroed start does not stretch the result to
      // the screen's origin.
      UnionRect(&all, &all, &r);
    }
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    shot = CreateBitmap(all.right - all.left, all.bottom - all.top, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    BitBlt(mem, 0, 0, all.right - all.left, all.bottom - all.top, screen, all.left, all.top, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    EndMenu();
  };
  // The keys pressed here are handled only after this step returns to the menu's loop. The picture
  // therefore waits for a second timer, by which time the sub-menu is open.
  gInLoop = [&] {
    windriver::PressKey(owner, VK_UP);
    windriver::PressKey(owner, VK_UP);
    windriver::PressKey(owner, VK_RIGHT);
    SetTimer(owner, 6, 20, [](HWND h, UINT, UINT_PTR id, DWORD) {
      KillTimer(h, id);
      then();
    });
  };
  SetTimer(owner, 5, 20, RunInLoop);
  Track();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "popup_menu", 8, 80));
  DeleteObject(shot);
}

}  // namespace
