// Input through the window system (the offscreen platform): clicks, double clicks,
// drags with capture, typing, the wheel, mouse leave, context menus, mouse activation,
// the move and size loops of the frame, and the picture that results.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

// Filter for the exact sequence checks made through For. A listed message that turns up
// unexpectedly breaks the comparison, so its absence is tested too. WM_NCHITTEST is not in the
// list and has to be looked up separately.
const std::vector<UINT> kMouse = {WM_SETCURSOR,   WM_MOUSEACTIVATE, WM_MOUSEMOVE,   WM_LBUTTONDOWN,
                                  WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                  WM_CONTEXTMENU, WM_MOUSELEAVE,    WM_MOUSEWHEEL,  WM_CAPTURECHANGED};

// Returns copies of the entries in the order they were logged, so a result stays usable after
// Clear() or after its window is destroyed.
std::vector<Entry> Of(HWND h, UINT msg) {
  std::vector<Entry> out;
  for (auto& e : TheLog().entries)
    if (e.hwnd == h && e.msg == msg) out.push_back(e);
  return out;
}

// Gives message names in the order they arrived; the order inside keep does not matter.
V For(HWND h, const std::vector<UINT>& keep) {
  V out;
  for (auto& e : TheLog().entries)
    if (e.hwnd == h && std::find(keep.begin(), keep.end(), e.msg) != keep.end()) out.push_back(Name(e.msg));
  return out;
}

// Fixture with an active top-level form and a bordered child control on it. The tests drive the
// pointer in client coordinates, let Pump deliver the messages and then read the shared log.
// Expected screen positions add up the frame: with 4 pixels at the left, 23 at the top and a
// control border of 1, the control's client origin is at x = 100 + 4 + 20 + 1 = 125 and y = 100 +
// 23 + 30 + 1 = 154.
class Input : public ::testing::Test {
protected:
  void SetUp() override {
    form = Make("Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    ctl = Make("Ctl", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 120, 80, form);
    // The control marks each click with a red square and keeps what it was told.
    TheLog().answers[{ctl, WM_LBUTTONDOWN}] = [this](HWND h, WPARAM, LPARAM l) -> LRESULT {
      // The macros sign-extend each half of lParam, which matters as soon as a point lies left of
      // or above the client area.
      clicks.push_back(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    };
    TheLog().answers[{ctl, WM_PAINT}] = [this](HWND h, WPARAM, LPARAM) -> LRESULT {
      // BeginPaint validates the update region. A WM_PAINT answer without it would leave the
      // window invalid, and paint messages would keep coming.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      // All the clicks so far are drawn again, since the whole client area was erased by the
      // invalidation.
      for (POINT p : clicks) {
        // FillRect leaves out the right and bottom edges, so -2 to +3 gives a 5 by 5 square
        // centred on the click: x = 10 fills columns 8 to 12.
        RECT r{p.x - 2, p.y - 2, p.x + 3, p.y + 3};
        FillRect(dc, &r, red);
      }
      DeleteObject(red);
      EndPaint(h, &ps);
      return 0;
    };
    // Delivers what creating the windows left behind and drops it from the log, so each test
    // starts with an empty one.
    windriver::Pump();
    Clear();
  }
  void TearDown() override {
    // The log outlives the test. It is switched off while the windows go, then switched on again
    // and emptied for the next test. The answers have to be cleared because they capture this
    // fixture or locals of the test. IsWindow is asked just before each destruction, as a test may
    // have closed the form, and destroying the form takes an owned window in other with it.
    TheLog().on = false;
    for (HWND h : {form, other})
      if (h && IsWindow(h)) DestroyWindow(h);
    TheLog().on = true;
    TheLog().answers.clear();
    Clear();
  }
  HWND form = nullptr, ctl = nullptr, other = nullptr;
  std::vector<POINT> clicks;
};

TEST_F(Input, ClickReachesTheControlUnderThePointer) {
  windriver::Click(ctl, POINT{10, 15});
  windriver::Pump();
  // The form is already active, so no WM_MOUSEACTIVATE appears. Move, press and release are each
  // preceded by their own WM_SETCURSOR.
  EXPECT_EQ(For(ctl, kMouse),
            (V{"WM_SETCURSOR", "WM_MOUSEMOVE", "WM_SETCURSOR", "WM_LBUTTONDOWN", "WM_SETCURSOR", "WM_LBUTTONUP"}));
  auto down = Of(ctl, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].lParam, MAKELPARAM(10, 15));
  EXPECT_EQ(down[0].wParam, MK_LBUTTON);
  // The key flags describe the state after the event, so the left button is set in the press and
  // already gone in the release.
  EXPECT_EQ(Of(ctl, WM_LBUTTONUP)[0].wParam, 0u);
  // Hit testing asked the control, and the cursor question went on to the form.
  EXPECT_FALSE(Of(ctl, WM_NCHITTEST).empty());
  EXPECT_FALSE(Of(form, WM_SETCURSOR).empty());
  EXPECT_TRUE(Of(form, WM_LBUTTONDOWN).empty());
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 100 + 4 + 20 + 1 + 10);
}

TEST_F(Input, ClickOnAnInactiveWindowActivatesItFirst) {
  // Creating this window takes the activation away from the form, which the click below needs in
  // order to have something to activate.
  other = Make("Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 400, 200, 100);
  windriver::Pump();
  ASSERT_EQ(GetActiveWindow(), other);
  Clear();
  windriver::Click(ctl, POINT{5, 5});
  windriver::Pump();
  EXPECT_EQ(GetActiveWindow(), form);
  auto got = For(ctl, {WM_MOUSEACTIVATE, WM_LBUTTONDOWN});
  EXPECT_EQ(got, (V{"WM_MOUSEACTIVATE", "WM_LBUTTONDOWN"}));
  auto act = Of(form, WM_ACTIVATE);
  ASSERT_FALSE(act.empty());
  // The form may have logged its deactivation earlier, so the last WM_ACTIVATE is the one the
  // click caused.
  EXPECT_EQ(LOWORD(act.back().wParam), WA_CLICKACTIVE);
  // A window that answers "activate and eat" swallows the click.
  windriver::Click(other, POINT{10, 10});
  windriver::Pump();
  // The answer sits on the form although the control is clicked: the default procedure of a child
  // passes WM_MOUSEACTIVATE to its parent and returns the parent's answer. The eaten part is the
  // press alone, and the release still reaches the control.
  TheLog().answers[{form, WM_MOUSEACTIVATE}] = [](HWND, WPARAM, LPARAM) -> LRESULT { return MA_ACTIVATEANDEAT; };
  Clear();
  windriver::Click(ctl, POINT{6, 6});
  windriver::Pump();
  EXPECT_EQ(GetActiveWindow(), form);
  EXPECT_TRUE(Of(ctl, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(Of(ctl, WM_LBUTTONUP).size(), 1u);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskForThem) {
  windriver::DoubleClick(ctl, POINT{8, 8});
  windriver::Pump();
  EXPECT_EQ(For(ctl, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
            (V{"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"}));
  // A window procedure is a plain function pointer, so the lambda cannot capture anything and its
  // record has to be static.
  static std::vector<UINT> plain;
  WNDCLASSW wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) plain.push_back(m);
    return DefWindowProcW(h, m, w, l);
  };
  // The class is registered without CS_DBLCLKS, so the second press arrives as another
  // WM_LBUTTONDOWN. The window starts at x = 160, clear of the control that ends at 140.
  wc.lpszClassName = u"NoDoubles";
  RegisterClassW(&wc);
  HWND nd =
      CreateWindowExW(0, u"NoDoubles", u"", WS_CHILD | WS_VISIBLE, 160, 30, 50, 50, form, nullptr, nullptr, nullptr);
  windriver::Pump();
  windriver::DoubleClick(nd, POINT{8, 8});
  windriver::Pump();
  EXPECT_EQ(plain, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(Input, DragWithCaptureKeepsReportingOutsideTheControl) {
  // Replaces the answer from SetUp for this control, so no click is recorded here. Without
  // SetCapture the moves beyond the control would go to whatever lies under the pointer.
  TheLog().answers[{ctl, WM_LBUTTONDOWN}] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
    SetCapture(h);
    return 0;
  };
  TheLog().answers[{ctl, WM_LBUTTONUP}] = [](HWND, WPARAM, LPARAM) -> LRESULT {
    ReleaseCapture();
    return 0;
  };
  windriver::Drag(ctl, POINT{10, 10}, POINT{-30, 150}, 4);
  windriver::Pump();
  auto moves = Of(ctl, WM_MOUSEMOVE);
  ASSERT_GE(moves.size(), 4u);
  // The end point is left of the control and below its 80 pixels. Read unsigned, -30 would come
  // out as 65506, hence the signed macros.
  EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), -30);
  EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), 150);
  EXPECT_EQ(moves.back().wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_TRUE(Of(form, WM_MOUSEMOVE).empty());
  ASSERT_EQ(Of(ctl, WM_LBUTTONUP).size(), 1u);
  // ReleaseCapture in the button-up answer is what sends this message.
  EXPECT_EQ(Of(ctl, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Of(ctl, WM_SETCURSOR).size() <= 2u);  // no cursor questions while captured
}

TEST_F(Input, TypingGivesKeysAndUtf16Characters) {
  SetFocus(ctl);
  SHORT shiftDuringB = 0;
  TheLog().answers[{ctl, WM_KEYDOWN}] = [&](HWND, WPARAM w, LPARAM) -> LRESULT {
    // The shift state is sampled while the key is being handled, because Shift is released again
    // by the time Pump returns. A negative value means the key is down.
    if (w == 'B') shiftDuringB = GetKeyState(VK_SHIFT);
    return 0;
  };
  windriver::Type(ctl, u"aB€😀\r");
  windriver::Pump();
  std::vector<WPARAM> chars;
  for (auto& e : Of(ctl, WM_CHAR)) chars.push_back(e.wParam);
  // WM_CHAR carries one UTF-16 unit at a time: the euro sign fits in one, the emoji needs the
  // surrogate pair 0xD83D, 0xDE00. Answering WM_KEYDOWN above does not hold the characters back.
  EXPECT_EQ(chars, (std::vector<WPARAM>{u'a', u'B', 0x20AC, 0xD83D, 0xDE00, u'\r'}));
  auto keys = Of(ctl, WM_KEYDOWN);
  ASSERT_FALSE(keys.empty());
  // Virtual key codes of letters are the capitals, even though the character typed is a small a.
  EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ((keys[0].lParam >> 16) & 0xFF, 0x1E);  // its scan code
  EXPECT_LT(shiftDuringB, 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(Of(ctl, WM_KEYUP).size(), keys.size());
  // Keys that move give no characters.
  Clear();
  windriver::PressKey(ctl, VK_DELETE);
  windriver::PressKey(ctl, VK_LEFT);
  windriver::Pump();
  EXPECT_EQ(Of(ctl, WM_KEYDOWN).size(), 2u);
  EXPECT_TRUE(Of(ctl, WM_CHAR).empty());
}

TEST_F(Input, KeysWithoutFocusAndAltF4) {
  SetFocus(ctl);
  windriver::PressKey(ctl, 'X', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(Of(ctl, WM_SYSKEYDOWN).size(), 1u);
  EXPECT_EQ(Of(ctl, WM_SYSCHAR).size(), 1u);
  SetFocus(nullptr);
  Clear();
  windriver::PressKey(form, 'Q');
  windriver::Pump();
  EXPECT_EQ(Of(form, WM_SYSKEYDOWN).size(), 1u);  // no focus: the active window, as a system key
  windriver::PressKey(form, VK_F4, windriver::MK_ALT);
  windriver::Pump();
  EXPECT_FALSE(Of(form, WM_CLOSE).empty());
  // The default procedure turns Alt+F4 into a close request, and the unanswered WM_CLOSE destroys
  // the window. Its log entries can still be found by the old handle.
  EXPECT_FALSE(IsWindow(form));
}

// Alt pressed and released alone asks the top-level window for its menu keys with no
// character; with a letter only the letter's request comes; a click, another key between,
// or a press that never reached the default procedure (a menu loop took it) asks nothing.
TEST_F(Input, AltAloneAsksTheTopLevelWindowForItsMenu) {
  SetFocus(ctl);
  // Pumps, collects the lParam of each menu request the form got and clears the log, so every call
  // covers just the input since the previous one. The low four bits of wParam are used by the
  // system and must be masked off before comparing.
  auto requests = [&] {
    windriver::Pump();
    std::vector<LPARAM> keys;
    for (auto& e : Of(form, WM_SYSCOMMAND))
      if ((e.wParam & 0xFFF0) == SC_KEYMENU) keys.push_back(e.lParam);
    EXPECT_TRUE(Of(ctl, WM_SYSCOMMAND).empty());
    Clear();
    return keys;
  };
  windriver::PressKey(ctl, VK_MENU, windriver::MK_ALT);
  EXPECT_EQ(requests(), std::vector<LPARAM>{0});
  windriver::KeyDown(ctl, VK_MENU, windriver::MK_ALT);
  windriver::PressKey(ctl, 'X', windriver::MK_ALT);
  windriver::KeyUp(ctl, VK_MENU);
  EXPECT_EQ(requests(), std::vector<LPARAM>{'x'});
  windriver::KeyDown(ctl, VK_MENU, windriver::MK_ALT);
  windriver::Click(ctl, POINT{10, 10}, windriver::Button::Left, windriver::MK_ALT);
  windriver::KeyUp(ctl, VK_MENU);
  EXPECT_EQ(requests(), std::vector<LPARAM>{});
  windriver::KeyDown(ctl, VK_MENU, windriver::MK_ALT);
  windriver::PressKey(ctl, VK_SHIFT, windriver::MK_ALT | MK_SHIFT);
  windriver::KeyUp(ctl, VK_MENU);
  EXPECT_EQ(requests(), std::vector<LPARAM>{});
  // This answer keeps the press from the default procedure, so the release that follows finds no
  // Alt press to complete. After the erase a plain Alt asks again, which shows that no state was
  // left over.
  TheLog().answers[{ctl, WM_SYSKEYDOWN}] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };
  windriver::PressKey(ctl, VK_MENU, windriver::MK_ALT);
  EXPECT_EQ(requests(), std::vector<LPARAM>{});
  TheLog().answers.erase({ctl, WM_SYSKEYDOWN});
  windriver::PressKey(ctl, VK_MENU, windriver::MK_ALT);
  EXPECT_EQ(requests(), std::vector<LPARAM>{0});
}

TEST_F(Input, WheelGoesToTheFocusAndUpToItsParent) {
  SetFocus(ctl);
  windriver::Wheel(ctl, POINT{5, 5}, -240);
  windriver::Pump();
  auto w = Of(ctl, WM_MOUSEWHEEL);
  // -240 is two notches of 120 towards the user, delivered as one message. The unanswered message
  // then goes from the control to its parent through the default procedure.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(w[0].wParam), -240);
  EXPECT_EQ(Of(form, WM_MOUSEWHEEL).size(), 1u);
}

TEST_F(Input, MouseLeaveWhenTracked) {
  windriver::MouseMove(ctl, POINT{5, 5});
  windriver::Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = ctl;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  Clear();
  windriver::MouseMove(ctl, POINT{6, 6});
  windriver::MouseMove(form, POINT{250, 150});
  windriver::Pump();
  V seen;
  for (auto& e : TheLog().entries)
    if ((e.hwnd == ctl || e.hwnd == form) && (e.msg == WM_MOUSELEAVE || e.msg == WM_MOUSEMOVE))
      seen.push_back(TheLog().names[e.hwnd] + ":" + Name(e.msg));
  // Entries of both windows are read in one sequence to prove the order: the control hears that
  // the pointer left before the form hears of the move.
  EXPECT_EQ(seen, (V{"Ctl:WM_MOUSEMOVE", "Ctl:WM_MOUSELEAVE", "Form:WM_MOUSEMOVE"}));
  // Leaving the window itself ends tracking too.
  tme.hwndTrack = form;
  // Tracking ends with the WM_MOUSELEAVE it delivers, so it has to be requested anew. The pointer
  // must already be over the form, or the request would be answered with an immediate leave.
  windriver::MouseMove(form, POINT{250, 150});
  windriver::Pump();
  TrackMouseEvent(&tme);
  Clear();
  windriver::Leave(form);
  windriver::Pump();
  EXPECT_EQ(Of(form, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(Input, RightClickAsksForAContextMenuAtTheScreenPoint) {
  windriver::Click(ctl, POINT{7, 9}, windriver::Button::Right);
  windriver::Pump();
  auto cm = Of(ctl, WM_CONTEXTMENU);
  ASSERT_EQ(cm.size(), 1u);
  // The position is in screen coordinates, unlike that of the button messages: x = 132 and y = 163
  // for the client point 7, 9.
  EXPECT_EQ(GET_X_LPARAM(cm[0].lParam), 100 + 4 + 20 + 1 + 7);
  EXPECT_EQ(GET_Y_LPARAM(cm[0].lParam), 100 + 23 + 30 + 1 + 9);
  EXPECT_EQ(Of(form, WM_CONTEXTMENU).size(), 1u);  // passed up by the default procedure
}

TEST_F(Input, ClicksShowInThePicture) {
  windriver::Click(ctl, POINT{10, 10});
  windriver::Click(ctl, POINT{60, 40});
  windriver::Click(ctl, POINT{100, 20});
  HBITMAP shot = windriver::Capture(form);
  ASSERT_TRUE(shot);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_TRUE(goldens::Matches(shot, "input_clicks", 8, 60));
  DeleteObject(shot);
}

TEST_F(Input, DraggingTheCaptionMovesAndTheCornerSizes) {
  // A negative y lies above the client area, in the caption. The pointer travels 40 right and 30
  // down, taking the corner from 100, 100 to 140, 130 with the size unchanged.
  windriver::Drag(form, POINT{60, -10}, POINT{100, 20}, 5);
  windriver::Pump();
  RECT r;
  GetWindowRect(form, &r);
  EXPECT_EQ(r.left, 140);
  EXPECT_EQ(r.top, 130);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(For(form, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}), (V{"WM_ENTERSIZEMOVE", "WM_EXITSIZEMOVE"}));
  EXPECT_GE(Of(form, WM_MOVING).size(), 1u);
  Clear();
  RECT c;
  GetClientRect(form, &c);
  // Two pixels beyond the client corner is the sizing frame. Moving 50 right and 20 up turns 300
  // by 200 into 350 by 180, while the left edge stays.
  windriver::Drag(form, POINT{c.right + 2, c.bottom + 2}, POINT{c.right + 52, c.bottom - 18}, 3);
  windriver::Pump();
  GetWindowRect(form, &r);
  EXPECT_EQ(r.left, 140);
  EXPECT_EQ(r.right - r.left, 350);
  EXPECT_EQ(r.bottom - r.top, 180);
  auto sizing = Of(form, WM_SIZING);
  ASSERT_FALSE(sizing.empty());
  EXPECT_EQ(sizing[0].wParam, WMSZ_BOTTOMRIGHT);
}

TEST_F(Input, CaptionButtonsMaximiseAndClose) {
  RECT c;
  GetClientRect(form, &c);
  // Buttons sit at the right of the caption: close, a gap, maximise, minimise.
  POINT maxButton{c.right - 2 - 16 - 2 - 8, -10};
  windriver::Click(form, maxButton);
  windriver::Pump();
  EXPECT_TRUE(IsZoomed(form));
  // Maximising changed the client width, so the close button has to be located afresh.
  GetClientRect(form, &c);
  windriver::Click(form, POINT{c.right - 2 - 8, -10});
  windriver::Pump();
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(Of(form, WM_CLOSE).empty());
}

TEST_F(Input, ADisabledOwnerPassesClicksToItsModalWindow) {
  // Passing the form for a popup makes it the owner, not the parent, and this tie leads the click
  // on the disabled form to this window.
  other = Make("Modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, 150, 100, form);
  EnableWindow(form, FALSE);
  windriver::Pump();
  SetActiveWindow(form);  // refused by nothing here; the click below must bring the modal one back
  Clear();
  windriver::Click(ctl, POINT{10, 10});
  windriver::Pump();
  EXPECT_TRUE(Of(ctl, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(GetActiveWindow(), other);
  EnableWindow(form, TRUE);
}

TEST(MessageBoxes, AnsweredByTheInstalledAnswerer) {
  std::u16string seenText;
  UINT seenType = 0;
  // The answerer refers to locals of this test, so it must be taken out before the test returns.
  // The previous one is kept and put back at the end.
  auto previous = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT type) {
    seenText = text;
    seenType = type;
    return IDRETRY;
  });
  // The narrow text is taken as UTF-8. The literal is split after \x9E because the following a is
  // a hex digit and would be read as part of the escape.
  EXPECT_EQ(MessageBoxA(nullptr,
                        "Datei \xE2\x80\x9E"
                        "a.mp3\xE2\x80\x9C fehlt",
                        "Tagvane", MB_RETRYCANCEL),
            IDRETRY);
  EXPECT_EQ(seenText, u"Datei „a.mp3“ fehlt");
  EXPECT_EQ(seenType, MB_RETRYCANCEL);
  SetMessageBoxAnswerer(nullptr);
  // Nobody to ask on the offscreen platform: the default button.
  EXPECT_EQ(MessageBoxW(nullptr, u"?", u"", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"?", u"", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"!", u"", MB_YESONLY | MB_ICONWARNING), IDYES);
  SetMessageBoxAnswerer(previous);
}

}  // namespace
