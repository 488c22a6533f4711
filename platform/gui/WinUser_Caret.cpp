// The caret: one per thread, drawn by inverting the window's pixels, blinking on a
// timer, and taken off the window while it paints so painting never sees it.
#include <algorithm>

#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

constexpr UINT_PTR kCaretBlinkTimer = 0xFFF1;

struct CaretState {
  HWND hwnd = nullptr;
  HBITMAP bitmap = nullptr;  // not owned
  int width = 0, height = 0;
  POINT pos;
  int hidden = 1;  // ShowCaret calls still needed
  bool on = false;  // inverted on the window now
  bool blinkOff = false;  // the blink's dark phase
  bool painting = false;  // taken off for a paint
};

thread_local CaretState tCaret;
thread_local UINT tBlinkTime = 530;

void Invert(CaretState& c) {
  if (!IsWindow(c.hwnd)) return;
  HDC dc = GetDC(c.hwnd);
  if (!dc) return;
  if (c.bitmap) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, c.bitmap);
    BitBlt(dc, c.pos.x, c.pos.y, c.width, c.height, src, 0, 0, SRCINVERT);
    SelectObject(src, old);
    DeleteDC(src);
  } else {
    PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
  }
  ReleaseDC(c.hwnd, dc);
  c.on = !c.on;
}

bool ShouldShow(const CaretState& c) { return c.hwnd && c.hidden == 0 && !c.blinkOff && !c.painting; }

void Refresh(CaretState& c) {
  if (ShouldShow(c) != c.on) Invert(c);
}

void BlinkTick(HWND, UINT, UINT_PTR, DWORD) {
  CaretState& c = tCaret;
  if (!c.hwnd || c.hidden) return;
  c.blinkOff = !c.blinkOff;
  Refresh(c);
}

void StartBlink(CaretState& c) {
  if (c.hwnd && tBlinkTime != INFINITE) SetTimer(c.hwnd, kCaretBlinkTimer, tBlinkTime, BlinkTick);
}

}  // namespace

void CaretPaintBegin(HWND h) {
  CaretState& c = tCaret;
  if (c.hwnd != h || c.painting) return;
  c.painting = true;
  Refresh(c);
}

void CaretPaintEnd(HWND h) {
  CaretState& c = tCaret;
  if (c.hwnd != h || !c.painting) return;
  c.painting = false;
  Refresh(c);
}

void CaretWindowGone(HWND h) {
  if (tCaret.hwnd == h) tCaret = CaretState{};
}

}  // namespace wnd

using namespace wnd;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  CaretState& c = tCaret;
  c.hwnd = hwnd;
  // A bitmap of 1 stands for a grey caret; it is drawn as a plain one.
  c.bitmap = reinterpret_cast<std::uintptr_t>(bitmap) > 1 ? bitmap : nullptr;
  if (c.bitmap) {
    BITMAP bm;
    GetObjectW(c.bitmap, sizeof bm, &bm);
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  c.hidden = 1;
  StartBlink(c);
  return TRUE;
}

BOOL DestroyCaret() {
  CaretState& c = tCaret;
  if (!c.hwnd) return FALSE;
  if (c.on) Invert(c);
  if (IsWindow(c.hwnd)) KillTimer(c.hwnd, kCaretBlinkTimer);
  c = CaretState{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  CaretState& c = tCaret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd) || c.hidden == 0) return FALSE;
  if (--c.hidden == 0) {
    c.blinkOff = false;
    StartBlink(c);
    Refresh(c);
  }
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  CaretState& c = tCaret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  ++c.hidden;
  Refresh(c);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  CaretState& c = tCaret;
  if (!c.hwnd) return FALSE;
  if (c.pos.x == x && c.pos.y == y) return TRUE;
  bool was = c.on;
  if (was) Invert(c);
  c.pos = POINT{x, y};
  // A moved caret shows at once and starts its blink over.
  c.blinkOff = false;
  StartBlink(c);
  Refresh(c);
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = tCaret.pos;
  return TRUE;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
  tBlinkTime = milliseconds;
  CaretState& c = tCaret;
  if (c.hwnd && IsWindow(c.hwnd)) {
    KillTimer(c.hwnd, kCaretBlinkTimer);
    c.blinkOff = false;
    StartBlink(c);
    Refresh(c);
  }
  return TRUE;
}
