// The caret (inverted pixels that painting never sees) and text committed by an input
// method: the composition messages, then one WM_CHAR per UTF-16 unit.
#include <gtest/gtest.h>

#include "platform/gui/Imm.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

// Checks how a real window shows a caret and receives input method text, by reading back pixels
// and the message log. Each test gets a fresh popup Edit window, already focused and with an
// emptied log. Tests put lambdas into the shared log's answers to act inside the window's message
// handling, then compare what those lambdas saw with the state afterwards. Committed text needs
// Pump before its results are checked.
class CaretIme : public ::testing::Test {
protected:
  void SetUp() override {
    Clear();
    w = Make("Edit", WS_POPUP | WS_VISIBLE, 100, 100, 120, 60);
    windriver::Pump();
    SetFocus(w);
    // Drops what creation and focusing logged, so a test sees its own messages.
    Clear();
  }
  void TearDown() override {
    DestroyCaret();
    // Logging is off while the window goes, so its last messages are not recorded.
    TheLog().on = false;
    if (IsWindow(w)) DestroyWindow(w);
    TheLog().on = true;
    // The answers capture the test's locals by reference and must not outlive it.
    TheLog().answers.clear();
    Clear();
  }
  COLORREF Shown(int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  }
  HWND w = nullptr;
};

TEST_F(CaretIme, TheCaretInvertsAndIsHiddenWhilePainting) {
  const COLORREF white = GetSysColor(COLOR_WINDOW), black = RGB(0, 0, 0);
  SetCaretBlinkTime(100000);  // no blinking during the test
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 14));
  SetCaretPos(10, 5);
  EXPECT_EQ(Shown(10, 5), white);  // made hidden
  ASSERT_TRUE(ShowCaret(w));
  EXPECT_EQ(Shown(10, 5), black);
  // The 2 by 14 caret at (10,5) covers x 10 to 11 and y 5 to 18, so this is its last pixel and
  // (12,5) lies just outside.
  EXPECT_EQ(Shown(11, 18), black);
  EXPECT_EQ(Shown(12, 5), white);
  COLORREF duringPaint = 0;
  TheLog().answers[{w, WM_PAINT}] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    duringPaint = GetPixel(dc, 10, 5);
    EndPaint(h, &ps);
    return 0;
  };
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  EXPECT_EQ(duringPaint, white);
  EXPECT_EQ(Shown(10, 5), black);  // back after the paint
  // Moving takes it along; hiding nests.
  SetCaretPos(30, 5);
  EXPECT_EQ(Shown(10, 5), white);
  EXPECT_EQ(Shown(30, 5), black);
  HideCaret(w);
  HideCaret(w);
  // Two hides need two shows, so after this first one the caret is still hidden.
  ShowCaret(w);
  EXPECT_EQ(Shown(30, 5), white);
  ShowCaret(w);
  EXPECT_EQ(Shown(30, 5), black);
  // Scrolling the window moves its picture, not the caret.
  ScrollWindowEx(w, 0, 20, nullptr, nullptr, nullptr, nullptr, 0);
  // An inverted pixel copied along with the picture would land here, at 5 + 20 = 25.
  EXPECT_EQ(Shown(30, 25), white);
  EXPECT_EQ(Shown(30, 5), black);
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 30);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(Shown(30, 5), white);
  EXPECT_FALSE(ShowCaret(w));
  SetCaretBlinkTime(530);
}

TEST_F(CaretIme, CommittedTextComesAsCompositionThenCharacters) {
  const std::u16string text = u"Ж中\U0001F600";
  std::u16string seen;
  TheLog().answers[{w, WM_IME_COMPOSITION}] = [&](HWND h, WPARAM wp, LPARAM lp) -> LRESULT {
    HIMC ime = ImmGetContext(h);
    LONG bytes = ImmGetCompositionStringW(ime, GCS_RESULTSTR, nullptr, 0);
    // The size comes in bytes: four UTF-16 units, two of them for the emoji, give 8 bytes.
    seen.resize(static_cast<size_t>(bytes) / 2);
    ImmGetCompositionStringW(ime, GCS_RESULTSTR, seen.data(), static_cast<DWORD>(bytes));
    ImmReleaseContext(h, ime);
    return DefWindowProcW(h, WM_IME_COMPOSITION, wp, lp);
  };
  windriver::ImeCommit(w, text);
  windriver::Pump();
  EXPECT_EQ(seen, text);
  EXPECT_EQ(Take({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR}),
            (V{"Edit:WM_IME_STARTCOMPOSITION", "Edit:WM_IME_COMPOSITION", "Edit:WM_IME_ENDCOMPOSITION", "Edit:WM_CHAR",
               "Edit:WM_CHAR", "Edit:WM_CHAR", "Edit:WM_CHAR"}));
  windriver::ImeCommit(w, text);
  windriver::Pump();
  std::u16string chars;
  // The log must hold no WM_CHAR from the first commit here, or the text would come out twice.
  for (auto& e : TheLog().entries) {
    if (e.msg == WM_CHAR) chars += static_cast<char16_t>(e.wParam);
    if (e.msg == WM_IME_COMPOSITION) {
      EXPECT_EQ(e.lParam & GCS_RESULTSTR, static_cast<LPARAM>(GCS_RESULTSTR));
    }
  }
  EXPECT_EQ(chars, text);
  // Where the input method's window goes is kept.
  COMPOSITIONFORM cf;
  cf.dwStyle = CFS_POINT;
  cf.ptCurrentPos = POINT{7, 9};
  HIMC ime = ImmGetContext(w);
  EXPECT_TRUE(ImmSetCompositionWindow(ime, &cf));
  COMPOSITIONFORM back;
  EXPECT_TRUE(ImmGetCompositionWindow(ime, &back));
  EXPECT_EQ(back.ptCurrentPos.x, 7);
  EXPECT_EQ(ImmGetCompositionStringW(nullptr, GCS_RESULTSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

}  // namespace
