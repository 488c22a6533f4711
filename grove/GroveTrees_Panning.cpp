// Wheel panning: the anchor window, the panning steps and cursors.
#include <algorithm>
#include <string>

#include "grove/GroveTrees.h"

namespace grove_panning {

// Identifies the timer on the tree window: set in StartWheelPanning, killed in StopWheelPanning.
constexpr UINT_PTR PanningTimer = 4;
// Pixels the mouse may stray from FPanningAnchor on an axis before that axis scrolls; exactly 8
// still counts as inside.
constexpr int DeadZone = 8;
const WCHAR* const PanningClass = reinterpret_cast<const WCHAR*>(u"GVPanningWindow");

}  // namespace grove_panning

using namespace grove_panning;

// Window procedure of the small popup drawn at the anchor. It reads its bitmap from the window's
// user data, which stays null until StartWheelPanning has stored it there.
LRESULT TBaseGroveTree::PanningWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    auto image = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (image) {
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, image);
      BitBlt(dc, 0, 0, 32, 32, source, 0, 0, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
    }
    // BeginPaint and EndPaint run even without an image, because they validate the window;
    // otherwise Windows would keep sending WM_PAINT.
    EndPaint(hwnd, &ps);
    return 0;
  }
  // A click on the popup must not take activation away from the tree.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Position is in client coordinates and becomes the anchor that later mouse positions are measured
// from. The image, popup window, capture and timer acquired here are given back by
// StopWheelPanning.
void TBaseGroveTree::StartWheelPanning(POINT Position) {
  if (!HandleAllocated()) return;
  KillTimer(FHandle, PanningTimer);
  DoStateChange({TGroveTreeState::WheelPanning, TGroveTreeState::WheelPanPending});
  FPanningAnchor = Position;
  WNDCLASSW wc{};
  if (!GetClassInfoW(HInstance(), PanningClass, &wc) || wc.lpfnWndProc != &TBaseGroveTree::PanningWindowProc) {
    // The procedure pointer is non-null here only if the class exists with a different procedure;
    // it has to go before the name can be registered again.
    if (wc.lpfnWndProc) UnregisterClassW(PanningClass, HInstance());
    WNDCLASSW cls{};
    cls.lpfnWndProc = &TBaseGroveTree::PanningWindowProc;
    cls.hInstance = HInstance();
    cls.lpszClassName = PanningClass;
    RegisterClassW(&cls);
  }
  const bool horizontal = FRangeX > ClientWidth(), vertical = FRangeY > ClientHeight();
  const char* image = horizontal && vertical ? "GV_MOVEALL" : horizontal ? "GV_MOVEEW" : "GV_MOVENS";
  FPanningImage = LoadBitmapA(HInstance(), image);
  POINT screen = Position;
  ::ClientToScreen(FHandle, &screen);
  // The 32 by 32 popup is centred on the anchor, hence the 16 pixels taken off both screen
  // coordinates.
  FPanningWindow = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, PanningClass, nullptr, WS_POPUP, screen.x - 16,
                                   screen.y - 16, 32, 32, FHandle, nullptr, HInstance(), nullptr);
  SetWindowLongPtrW(FPanningWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(FPanningImage));
  // The window is shaped to the plate: every pixel that is not magenta.
  if (FPanningImage) {
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FPanningImage);
    for (int y = 0; y < 32; ++y) {
      int runStart = -1;
      // The loop runs one step past the last pixel so that a run reaching the right edge is closed
      // too. With pixels 3 to 31 inside, x = 32 ends the run and adds the strip from 3 to 32.
      for (int x = 0; x <= 32; ++x) {
        const bool inside = x < 32 && GetPixel(dc, x, y) != RGB(255, 0, 255);
        if (inside && runStart < 0) runStart = x;
        if (!inside && runStart >= 0) {
          HRGN run = CreateRectRgn(runStart, y, x, y + 1);
          CombineRgn(shape, shape, run, RGN_OR);
          DeleteObject(run);
          runStart = -1;
        }
      }
    }
    // The bitmap must leave this DC before the popup paints, since a bitmap can be selected into
    // only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    SetWindowRgn(FPanningWindow, shape, FALSE);  // the window owns the region now
  }
  ShowWindow(FPanningWindow, SW_SHOWNOACTIVATE);
  UpdateWindow(FHandle);
  SetCapture(FHandle);
  SetTimer(FHandle, PanningTimer, 20, nullptr);
  UpdatePanningCursor(Position);
}

void TBaseGroveTree::StopWheelPanning() {
  if (!HasState(TGroveTreeState::WheelPanning) && !HasState(TGroveTreeState::WheelPanPending)) return;
  if (HandleAllocated()) {
    KillTimer(FHandle, PanningTimer);
    if (GetCapture() == FHandle) ReleaseCapture();
  }
  DoStateChange({}, {TGroveTreeState::WheelPanning, TGroveTreeState::WheelPanPending});
  // The window goes before the bitmap because its paint code still draws from that handle.
  if (FPanningWindow) DestroyWindow(FPanningWindow);
  FPanningWindow = nullptr;
  if (FPanningImage) DeleteObject(FPanningImage);
  FPanningImage = nullptr;
  // The panning cursors are shared resources; the control's own cursor comes back.
  FPanningCursor = nullptr;
  ::SetCursor(Screen->Cursors(Cursor()));
}

void TBaseGroveTree::UpdatePanningCursor(POINT P) {
  const bool horizontal = FRangeX > ClientWidth(), vertical = FRangeY > ClientHeight();
  const int dx = P.x - FPanningAnchor.x, dy = P.y - FPanningAnchor.y;
  std::string name;
  if (std::abs(dx) > 7 || std::abs(dy) > 7) {
    if (horizontal && vertical) {
      name = std::string("GV_MOVE") +
          (dy < -DeadZone      ? "N"
               : dy > DeadZone ? "S"
                               : "") +
          (dx < -DeadZone      ? "W"
               : dx > DeadZone ? "E"
                               : "");
      // Past 7 pixels yet inside the dead zone on both axes: still the neutral cursor.
      if (name == "GV_MOVE") name = "GV_MOVEALL";
    } else if (horizontal) {
      name = dx < 0 ? "GV_MOVEW" : "GV_MOVEE";
    } else {
      name = dy < 0 ? "GV_MOVEN" : "GV_MOVES";
    }
  } else {
    name = horizontal && vertical ? "GV_MOVEALL" : horizontal ? "GV_MOVEEW" : "GV_MOVENS";
  }
  HCURSOR cursor = LoadCursorA(HInstance(), name.c_str());
  FPanningCursor = cursor;  // shared cursors: nothing to free
  ::SetCursor(FPanningCursor);
}

// Scrolls by the distance the mouse lies beyond the dead zone, so the speed grows with the
// distance. With dx = 20 the step is 12 and FOffsetX drops by 12, moving the content left; with dy
// = -11 the step is -3 and the content moves down by 3.
void TBaseGroveTree::DoPanningStep() {
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(FHandle, &p);
  const int dx = p.x - FPanningAnchor.x, dy = p.y - FPanningAnchor.y;
  int stepX = 0, stepY = 0;
  if (dx > DeadZone) stepX = dx - DeadZone;
  else if (dx < -DeadZone) stepX = dx + DeadZone;
  if (dy > DeadZone) stepY = dy - DeadZone;
  else if (dy < -DeadZone) stepY = dy + DeadZone;
  if (stepX != 0 || stepY != 0) {
    SetScrollOffset(POINT{FOffsetX - stepX, FOffsetY - stepY});
    // Paints at once, so that each step is visible before the next one.
    UpdateWindow(FHandle);
  }
}
