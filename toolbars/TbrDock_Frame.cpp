// The docked frame: a 2-pixel border, the drag handle with its grip bars and an optional
// close button; its hit testing, cursor, hover and presses, double clicks and the context
// menu from the handle.
#include <algorithm>

#include "toolbars/TbrCommon.h"
#include "toolbars/TbrDock.h"

namespace tbr_dock_frame_detail {
// Grip bars start here (by close button, then dhDouble, dhNone, dhSingle).
constexpr int kGripOffset[2][3] = {{2, 0, 1}, {3, 0, 5}};
// The close glyph, 8 x 8, leftmost pixel in the high bit.
constexpr BYTE kCloseGlyph[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0x00};

// The glyph's set bits in the button-text colour, the rest left as it is.
void TbrDrawCloseGlyph(HDC DC, int X, int Y) {
  TBitmap glyph;
  glyph.SetMonochrome(true);
  glyph.SetSize(8, 8);
  HDC g = glyph.Canvas()->Handle();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixelV(g, x, y, (kCloseGlyph[y] & (0x80 >> x)) ? RGB(255, 255, 255) : RGB(0, 0, 0));
  // A monochrome source is coloured by the target DC: its black pixels take the text colour and
  // its white ones the background colour. Setting these to black and white brings the mask across
  // unchanged, whatever colours the caller had.
  const COLORREF oldText = SetTextColor(DC, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(DC, RGB(255, 255, 255));
  HGDIOBJ oldBrush = SelectObject(DC, GetSysColorBrush(COLOR_BTNTEXT));
  BitBlt(DC, X, Y, 8, 8, g, 0, 0, 0x00E20746);
  SelectObject(DC, oldBrush);
  SetTextColor(DC, oldText);
  SetBkColor(DC, oldBk);
}
}  // namespace tbr_dock_frame_detail

// The rectangle is in window coordinates, frame included, so a screen point needs the same origin
// before a test. With the close button on, DragHandleSize() is 14 and side is 11: the button
// covers 3 to 14 across and 2 to 13 down, or, in a vertical dock with a client width of 100, 91 to
// 102 across and 3 to 14 down.
RECT TTbrCustomDockableWindow::GetDockedCloseButtonRect(bool Vertical) {
  const int side = DragHandleSize() - 3;
  RECT r;
  if (Vertical) {
    const int x = ClientWidth() - side + 2;
    r = RECT{x, 3, x + side, 3 + side};
  } else {
    r = RECT{3, 2, 3 + side, 2 + side};
  }
  return r;
}

void TTbrCustomDockableWindow::DrawDockedNCArea(HDC DC) {
  using namespace tbr_dock_frame_detail;
  if (!FDocked || !FCurrentDock) return;
  const bool vert = FCurrentDock->IsVertical();
  RECT r{0, 0, Width(), Height()};
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  const bool backgroundOnWindow = FCurrentDock->Background() && FCurrentDock->Background()->UsingBackground() &&
      FCurrentDock->BackgroundOnToolbars();
  if (FBorderStyle == bsSingle) DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
  else FrameRect(DC, &r, brush);
  InflateRect(&r, -1, -1);
  if (!backgroundOnWindow) FrameRect(DC, &r, brush);
  if (FCurrentDock->AllowDrag()) {
    // The saved DC state limits the clip exclusions made for the grip bars to the strip fill;
    // after RestoreDC the close button is drawn with the caller's clipping again.
    SaveDC(DC);
    const int hs = DragHandleSize();
    const int span = (vert ? ClientWidth() : ClientHeight()) + 2;
    if (FDragHandleStyle != dhNone) {
      // The style itself is the column index, so the enumerator order must match the table. For
      // dhDouble with a close button o is 3 and the bars lie at 5 and 8, each 3 pixels thick,
      // inside a strip from 2 to 16.
      const int o = kGripOffset[FCloseButtonWhenDocked ? 1 : 0][FDragHandleStyle];
      int gripStart = 2, gripEnd = span;
      // The close button takes one end of the handle, so the bars stop a pixel short of it. With a
      // client width of 100 in a vertical dock they end at 90 and the button starts at 91;
      // otherwise they start at 14, below a button that ends at 13.
      if (FCloseButtonWhenDocked) {
        if (vert) gripEnd = ClientWidth() - hs + 4;
        else gripStart = hs;
      }
      const int g = FDragHandleStyle == dhSingle ? 1 : 0;
      const int bars = FDragHandleStyle == dhDouble ? 2 : 1;
      for (int b = 0; b < bars; ++b) {
        const int at = o + 2 + b * 3;
        RECT bar = vert ? RECT{gripStart + g, at, gripEnd - g, at + 3} : RECT{at, gripStart + g, at + 3, gripEnd - g};
        if (bar.right <= bar.left || bar.bottom <= bar.top) continue;
        DrawEdge(DC, &bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        if (vert) SetPixelV(DC, bar.right - 1, bar.top, GetSysColor(COLOR_BTNHIGHLIGHT));
        else SetPixelV(DC, bar.left, bar.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        // A finished bar is cut out of the clip region so that the fill of the strip below goes
        // round it instead of over it.
        ExcludeClipRect(DC, bar.left, bar.top, bar.right, bar.bottom);
      }
    }
    if (!backgroundOnWindow) {
      RECT strip = vert ? RECT{2, 2, span, hs + 2} : RECT{2, 2, hs + 2, span};
      FillRect(DC, &strip, brush);
    }
    RestoreDC(DC, -1);
    if (FCloseButtonWhenDocked) {
      RECT b = GetDockedCloseButtonRect(vert);
      if (FCloseButtonDown) DrawEdge(DC, &b, BDR_SUNKENOUTER, BF_RECT);
      else if (FCloseButtonHover) DrawEdge(DC, &b, BDR_RAISEDINNER, BF_RECT);
      RECT glyph = b;
      InflateRect(&glyph, -2, -2);
      if (FCloseButtonDown) OffsetRect(&glyph, 1, 1);
      TbrDrawCloseGlyph(DC, glyph.left, glyph.top);
    }
  }
  DeleteObject(brush);
}

void TTbrCustomDockableWindow::RedrawFrame() {
  if (!HandleAllocated() || !FDocked) return;
  HDC dc = GetWindowDC(Handle());
  DrawDockedNCArea(dc);
  ReleaseDC(Handle(), dc);
}

// TrackButtonPress calls this on each mouse move, so the early return keeps the frame from being
// repainted until the cursor crosses the button's edge.
void TTbrCustomDockableWindow::SetCloseButtonDown(bool Value) {
  if (FCloseButtonDown == Value) return;
  FCloseButtonDown = Value;
  RedrawFrame();
}

// Runs its own message loop until the press ends and returns true only if the left button comes up
// inside Rect; losing the capture gives false. Rect must be in screen coordinates, since it is
// tested against GetCursorPos.
bool TrackButtonPress(HWND Window, const RECT& Rect, const std::function<void(bool)>& Feedback) {
  auto over = [&Rect] {
    POINT p;
    GetCursorPos(&p);
    return PtInRect(&Rect, p) != FALSE;
  };
  Feedback(over());
  SetCapture(Window);
  bool result = false;
  while (GetCapture() == Window) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // GetMessage has taken WM_QUIT off the queue, so it is posted again for the outer message
      // loop to end on.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Keys and the other mouse buttons are dropped, not dispatched, while the press lasts; paints,
    // timers and the like still go through below.
    if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) || m.message == WM_RBUTTONDOWN ||
        m.message == WM_RBUTTONUP || m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDOWN ||
        m.message == WM_MBUTTONUP || m.message == WM_MBUTTONDBLCLK)
      continue;
    if (m.message == WM_MOUSEMOVE) {
      Feedback(over());
      continue;
    }
    if (m.message == WM_LBUTTONUP) {
      result = over();
      break;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) break;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (GetCapture() == Window) ReleaseCapture();
  Feedback(false);
  return result;
}

// True means the message is finished with; false lets Dispatch offer it to FloatDispatch and then
// to the base class, which is why the hover cases return false even after doing work.
bool TTbrCustomDockableWindow::FrameDispatch(TMessage& Message) {
  const bool docked = FDocked && FCurrentDock;
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      if (!docked) return false;
      // LParam points to a RECT or to NCCALCSIZE_PARAMS, whose first member begins with that same
      // rectangle, so one cast serves both. In a horizontal dock that allows dragging, a dhDouble
      // handle without close button moves the left edge in by 11 and the others by 2.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      POINT tl, br;
      GetDockedNCArea(FCurrentDock->IsVertical(), tl, br);
      r->left += tl.x, r->top += tl.y, r->right -= br.x, r->bottom -= br.y;
      Message.Result = 0;
      return true;
    }
    case WM_NCPAINT: {
      if (!docked) return false;
      PaintNonClientArea(Handle(), reinterpret_cast<HRGN>(Message.WParam),
                         [this](HWND, HDC DC, void*) { DrawDockedNCArea(DC); });
      Message.Result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      if (docked && FCurrentDock->UsingBackground() && FCurrentDock->BackgroundOnToolbars()) {
        // The dock's pattern continues under the window: offset by the window's place in
        // the dock and its frame's top-left margin.
        POINT tl, br;
        GetDockedNCArea(FCurrentDock->IsVertical(), tl, br);
        FCurrentDock->DrawBackground(reinterpret_cast<HDC>(Message.WParam), ClientRect(),
                                     POINT{-(Left() + tl.x), -(Top() + tl.y)});
        Message.Result = 1;
        return true;
      }
      return false;
    case WM_PRINT:
      HandlePrint(
          Handle(), Message, [this](HWND, HDC DC, void*) { DrawDockedNCArea(DC); }, nullptr);
      return true;
    case WM_NCHITTEST: {
      if (!docked) return false;
      // The base class separates client from frame; a frame answer is then replaced by one of the
      // two codes used here, so the whole border outside the close button counts as drag handle.
      TCustomControl::Dispatch(Message);
      if (Message.Result == HTCLIENT) return true;
      RECT wr;
      GetWindowRect(Handle(), &wr);
      POINT p{GET_X_LPARAM(Message.LParam) - wr.left, GET_Y_LPARAM(Message.LParam) - wr.top};
      RECT cb = GetDockedCloseButtonRect(FCurrentDock->IsVertical());
      Message.Result =
          FCloseButtonWhenDocked && FCurrentDock->AllowDrag() && PtInRect(&cb, p) ? HitCloseButton : HitDragHandle;
      return true;
    }
    case WM_SETCURSOR:
      if (docked && LOWORD(Message.LParam) == HitDragHandle && FCurrentDock->AllowDrag() &&
          FDragHandleStyle != dhNone) {
        POINT p;
        GetCursorPos(&p);
        RECT wr;
        GetWindowRect(Handle(), &wr);
        // HitDragHandle covers the border on all sides, so the cursor's distance from the handle
        // side is measured again here: with a 9-pixel handle only offsets below 11 get the move
        // cursor.
        const int along = FCurrentDock->IsVertical() ? p.y - wr.top : p.x - wr.left;
        if (along < DragHandleSize() + 2) {
          ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
          Message.Result = 1;
          return true;
        }
      }
      return false;
    case WM_NCMOUSEMOVE: {
      if (!docked) return false;
      RequestMouseLeave(Handle(), TME_LEAVE | TME_NONCLIENT);
      const bool hover = Message.WParam == static_cast<WPARAM>(HitCloseButton);
      if (hover != FCloseButtonHover) {
        FCloseButtonHover = hover;
        RedrawFrame();
      }
      return false;
    }
    case WM_NCMOUSELEAVE:
      if (GetCapture()) return false;
      [[fallthrough]];
    case CM_MOUSELEAVE:
    case WM_MOUSEMOVE:
      if (FCloseButtonHover) {
        FCloseButtonHover = false;
        RedrawFrame();
      }
      return false;
    case WM_NCLBUTTONDOWN:
      if (!docked) return false;
      if (Message.WParam == static_cast<WPARAM>(HitDragHandle)) {
        if (CanDrag()) {
          // The message carries screen coordinates and DragWindow is given client ones, as in
          // WM_LBUTTONDOWN; on the handle one of them is negative, since it lies before the client
          // area.
          POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
          ::ScreenToClient(Handle(), &p);
          DragWindow(p);
        }
        return true;
      }
      if (Message.WParam == static_cast<WPARAM>(HitCloseButton)) {
        RECT b = GetDockedCloseButtonRect(FCurrentDock->IsVertical());
        RECT wr;
        GetWindowRect(Handle(), &wr);
        OffsetRect(&b, wr.left, wr.top);
        if (TrackButtonPress(Handle(), b, [this](bool Down) { SetCloseButtonDown(Down); })) Close();
        return true;
      }
      return false;
    case WM_NCLBUTTONDBLCLK:
      if (docked && Message.WParam == static_cast<WPARAM>(HitDragHandle) && CanDrag()) {
        DoubleClickToggle();
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!CanDrag()) return false;
      POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      bool overChild = false;
      IsPointOverChild(p, overChild);
      if (overChild) return false;
      if (Message.Msg == WM_LBUTTONDBLCLK) DoubleClickToggle();
      else DragWindow(p);
      return true;
    }
    case CM_COLORCHANGED: RedrawFrame(); return false;
    case WM_NCRBUTTONUP:
      if (!docked) return false;
      SendMessage(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), Message.LParam);
      return true;
    default: return false;
  }
}

HPALETTE TTbrCustomDockableWindow::GetPalette() const {
  return FDocked && FCurrentDock ? FCurrentDock->GetPalette() : nullptr;
}

bool TTbrCustomDockableWindow::PaletteChanged(bool Foreground) {
  if (!Foreground) RedrawFrame();
  return false;
}

// The pattern is tied to the dock, so after a move the window's old pixels no longer match it. The
// client is redrawn in a memory bitmap and shown with one blit, so the erased state does not flash
// on the screen.
void TTbrCustomDockableWindow::RedrawBackgroundFlickerFree() {
  if (!FDocked || !FCurrentDock || !FCurrentDock->UsingBackground() || !HandleAllocated()) return;
  const HWND wnd = Handle();
  const RECT client = ClientRect();
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  HRGN uncovered = CreateRectRgnIndirect(&client);
  GetUpdateRgn(wnd, update, FALSE);
  // Taking the update region away from the client leaves nothing only if the whole client is
  // already waiting for a paint.
  const bool wholeClientInvalid = CombineRgn(uncovered, uncovered, update, RGN_DIFF) == NULLREGION;
  DeleteObject(uncovered);
  DeleteObject(update);
  if (wholeClientInvalid) {
    // The coming paint covers the client anyway.
    RedrawFrame();
    return;
  }
  SendMessage(wnd, WM_NCPAINT, 1, 0);
  const int w = std::max(1, static_cast<int>(client.right)), h = std::max(1, static_cast<int>(client.bottom));
  HDC dc = GetDC(wnd);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
  SendMessage(wnd, WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, dc);
  ValidateRect(wnd, nullptr);
}
