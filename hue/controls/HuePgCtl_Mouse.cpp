// The mouse in the tab strip: hot tab, scroll buttons with their repeat, activation,
// close buttons, page dragging, tab menus, the tab cursor and the delayed tab hint.
#include <algorithm>
#include <vector>

#include "hue/HueList.h"
#include "hue/controls/HuePgCtl.h"

namespace {

// Separates the two activation rules: these styles switch page on button down, the remaining ones
// mark FPressedTab and switch on button up.
bool HuePgMouseTabStyle(THueTabStyle S) {
  return S == etsTabs || S == etsNetTabs || S == etsFlatTabs || S == etsAngledTabs;
}

}  // namespace

// Gives the pixels from the hotspot down to just below the lowest visible cursor row, so a hint
// can sit clear of the drawn shape. With the last visible row at 20 and the hotspot at row 4 the
// result is 17. With no usable cursor or no visible row it falls back to the system cursor height.
int CursorDepth() {
  HCURSOR cursor = GetCursor();
  ICONINFO info{};
  // GetIconInfo hands over bitmap copies that the caller must delete, so every exit past this
  // point releases what it received.
  if (!cursor || !GetIconInfo(cursor, &info) || !info.hbmMask) {
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return GetSystemMetrics(SM_CYCURSOR);
  }
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  const int w = bm.bmWidth;
  // A monochrome cursor keeps AND over XOR in one double-height mask.
  const bool doubled = !info.hbmColor;
  // A 32 by 64 monochrome mask gives h = 32, with XOR row y found at bitmap row y + 32.
  const int h = doubled ? bm.bmHeight / 2 : bm.bmHeight;
  auto rowVisible = [&](int y, bool xorHalf) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
      // In the AND half a white pixel leaves the screen as it is, so other values count as drawn.
      // In the XOR half a nonzero pixel inverts the screen and counts as drawn.
      if (xorHalf ? c != 0 : c != 0xFFFFFF) return true;
    }
    return false;
  };
  int last = -1;
  for (int y = h - 1; y >= 0 && last < 0; --y)
    if (rowVisible(y, false)) last = y;
  // A cursor that only inverts, as a text beam can, has a wholly white AND half; its shape is
  // found in the XOR half.
  if (last < 0 && doubled)
    for (int y = h - 1; y >= 0 && last < 0; --y)
      if (rowVisible(y + h, true)) last = y;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (last < 0) return GetSystemMetrics(SM_CYCURSOR);
  return last + 1 - static_cast<int>(info.yHotspot);
}

// Converts screen to window coordinates, the space of the tab and button rectangles. It goes
// through the parent because the control's own client origin excludes the nonclient strip. A
// parent client point of (120, 45) with Left 100 and Top 40 becomes (20, 5).
POINT THuePageControl::WindowPointOf(POINT Screen) const {
  if (!Parent()) return Screen;
  const POINT p = Parent()->ScreenToClient(Screen);
  return POINT{p.x - Left(), p.y - Top()};
}

void THuePageControl::SetHotTab(THueTabSheet* Value) {
  // Mouse moves arrive constantly; without this test the strip would repaint on every one.
  if (FHotTab == Value) return;
  FHotTab = Value;
  RedrawTabs(false);
}

// Moves the scroll button state along with the pointer and reports whether it is over a scroll
// button. States: 0 idle, 1 left hot, 2 left held, 3 left held with the pointer off it; 4, 5 and 6
// are the same for the right. HitCode is changed only inside a visible strip.
bool THuePageControl::UpdateHotState(POINT WindowPoint, LRESULT& HitCode) {
  int s = FScrollState;
  bool over = false;
  if (PtInRect(&FScrollLeftRect, WindowPoint)) {
    if (s == 0) s = 1;
    else if (s == 3) s = 2;
    else if (s == 5) s = 6;
    else if (s == 4) s = 0;
    over = true;
  } else {
    // Leaving the left button is settled before the right one is tested, so a direct jump from
    // left to right goes 1 to 0 to 4 in one call.
    if (s == 2) s = 3;
    else if (s == 1) s = 0;
    if (PtInRect(&FScrollRightRect, WindowPoint)) {
      if (s == 0) s = 4;
      else if (s == 6) s = 5;
      over = true;
    } else {
      if (s == 4) s = 0;
      else if (s == 5) s = 6;
    }
  }
  SetScrollState(s);
  const RECT strip{FStripOrigin.x, FStripOrigin.y, FStripOrigin.x + FStripSize.cx, FStripOrigin.y + FStripSize.cy};
  if (FShowTabs && PtInRect(&strip, WindowPoint)) {
    // HTBORDER makes Windows send nonclient mouse messages for the strip, and SetCursorMessage
    // tests for the same code.
    HitCode = HTBORDER;
    THueTabSheet* p = TabFromPoint(WindowPoint);
    // At design time disabled tabs stay hot, so they can still be picked.
    if (p && !p->TabEnabled() && !ComponentState().Contains(csDesigning)) p = nullptr;
    SetHotTab(p);
  } else {
    SetHotTab(nullptr);
  }
  return over;
}

// Keeps the repeat timer alive only in states 2 and 5. Sliding off a held button (2 to 3) deletes
// it, and sliding back starts a new one with a full 250 ms wait.
void THuePageControl::SetScrollState(int Value) {
  if (FScrollState == Value) return;
  const bool held = Value == 2 || Value == 5;
  const bool wasHeld = FScrollState == 2 || FScrollState == 5;
  FScrollState = Value;
  if (held && !wasHeld && !FScrollTimer) {
    FScrollTimer = new TTimer(this);
    FScrollTimer->SetInterval(250);
    FScrollTimer->SetOnTimer([this](TObject* Sender) { ScrollTimerTick(Sender); });
    FScrollTimer->SetEnabled(true);
  } else if (!held && FScrollTimer) {
    // Never the caller: the repeat tick changes no scroll state.
    delete FScrollTimer;
    FScrollTimer = nullptr;
  }
  RedrawTabs(false);
}

// Repeats the step that NCLButtonDown made at once. At the end of the strip the tick does nothing,
// but the timer runs on until the state changes.
void THuePageControl::ScrollTimerTick(TObject*) {
  if (FScrollState == 2 && CanScrollLeft()) SetFirstTab(FindNextPage(FFirstTab, false, true, false));
  else if (FScrollState == 5 && CanScrollRight()) SetFirstTab(FindNextPage(FFirstTab, true, true, false));
}

void THuePageControl::NCLButtonDown(TMessage& Message) {
  const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  const POINT wp = WindowPointOf(screen);
  if (FDraggablePages) {
    // FDragState is 0 when armed by a press, 1 while dragging and -1 when no drag is possible.
    FDragState = 0;
    FDragSource = FActivePage;
  }
  THueXPThemedControl::WndProc(Message);
  if (PtInRect(&FScrollLeftRect, wp)) {
    if (CanScrollLeft()) {
      SetScrollState(2);
      SetFirstTab(FindNextPage(FFirstTab, false, true, false));
    }
    return;
  }
  if (PtInRect(&FScrollRightRect, wp)) {
    if (CanScrollRight()) {
      SetScrollState(5);
      SetFirstTab(FindNextPage(FFirstTab, true, true, false));
    }
    return;
  }
  THueTabSheet* p = TabFromPoint(wp);
  if (!p) return;
  const bool designing = ComponentState().Contains(csDesigning);
  if (PtInRect(&p->FCloseButtonRect, wp) && FTabs->ShowsCloseButton(p) && !designing) {
    p->FCloseButtonDown = true;
    RedrawTabs(false);
  }
  if (HuePgMouseTabStyle(FStyle)) {
    if (p != FActivePage) SetActivePage(p);
    else if (CanFocus() && !Focused()) SetFocus();
  } else if (p->TabEnabled() || designing) {
    FPressedTab = p;
    RedrawTabs(false);
  }
  // The press may have just activated another page, so the source is taken again. In multiline
  // mode it stays the page active before the press, so only an already active tab can be dragged.
  if (FDraggablePages && !FMultiline) FDragSource = FActivePage;
}

void THuePageControl::NCLButtonUp(TMessage& Message) {
  const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  const POINT wp = WindowPointOf(screen);
  THueXPThemedControl::WndProc(Message);
  ReleaseCapture();
  // Releasing on a different tab from the one pressed cancels the activation.
  if (!HuePgMouseTabStyle(FStyle) && FPressedTab && FHotTab == FPressedTab) {
    if (FPressedTab != FActivePage) SetActivePage(FPressedTab);
    else if (CanFocus()) SetFocus();
  }
  const bool hadPressed = FPressedTab != nullptr;
  FPressedTab = nullptr;
  SetScrollState(0);
  if (hadPressed) RedrawTabs(false);
  THueTabSheet* p = TabFromPoint(wp);
  THueTabSheet* closed = nullptr;
  if (p && p->FCloseButtonDown && PtInRect(&p->FCloseButtonRect, wp)) {
    bool canClose = true;
    DoClosePageQuery(p, canClose);
    if (canClose) {
      RemovePage(p);
      closed = p;
    } else {
      p->FCloseButtonDown = false;
      RedrawTabs(false);
    }
  }
  // Any other held close button comes up.
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->FCloseButtonDown) {
      Pages(i)->FCloseButtonDown = false;
      RedrawTabs(false);
    }
  // The test against closed comes before p->PageControl(), so a page just removed is not called.
  if (FDraggablePages && FDragState == 1 && FDragSource && p && p != FActivePage && p != closed &&
      p->PageControl() == this) {
    const int s = FPages->IndexOf(FDragSource), t = FPages->IndexOf(p);
    if (s >= 0 && t >= 0) {
      // Dropping the page at index 0 on the one at index 2 gives it index 2, and that index is
      // then activated.
      FDragSource->SetPageIndex(t);
      SetActivePageIndex(t);
      UpdateTabs(true);
    }
  }
  // Must precede the WM_SETCURSOR below: while the state is 1, SetCursorMessage keeps the drag
  // cursor.
  FDragState = -1;
  if (HandleAllocated()) SendMessageW(Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Handle()), HTBORDER);
}

void THuePageControl::NCMouseMove(TMessage& Message) {
  const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  const POINT wp = WindowPointOf(screen);
  THueTabSheet* p = TabFromPoint(wp);
  // Sliding off the close button within its tab cancels the press, and moving back does not
  // restore it.
  if (p && p->FCloseButtonDown && !PtInRect(&p->FCloseButtonRect, wp)) {
    p->FCloseButtonDown = false;
    RedrawTabs(false);
  }
  if (FDraggablePages && FDragState >= 0) {
    // The first move after the press decides: over the source tab the drag begins, anywhere else
    // it is off until the next press.
    if (FDragState == 0) {
      if (p && p == FDragSource) {
        FDragState = 1;
        ::SetCursor(Screen->Cursors(crDrag));
      } else {
        FDragState = -1;
      }
    }
  }
  THueXPThemedControl::WndProc(Message);
  // The framework follows the mouse in client areas only: the strip asks for its own
  // leave notice.
  if (HandleAllocated()) {
    // A leave request is used up once its notice is sent, so it is renewed on each move.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | TME_NONCLIENT;
    track.hwndTrack = Handle();
    TrackMouseEvent(&track);
  }
  // Windows can send a move without any change of position. Acting on it would hide a visible hint
  // and restart its delay.
  if (screen.x != FLastHintPos.x || screen.y != FLastHintPos.y) {
    HideTabHint();
    FLastHintPos = screen;
    if (ShowTabHints) FHintTimer->SetEnabled(true);
  }
}

// Picks the menu by precedence: the tab's own menu, then the page's popup menu, then the
// control's. A release over a scroll button opens none.
void THuePageControl::NCRButtonUp(TMessage& Message) {
  const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  const POINT wp = WindowPointOf(screen);
  THueXPThemedControl::WndProc(Message);
  ReleaseCapture();
  if (PtInRect(&FScrollLeftRect, wp) || PtInRect(&FScrollRightRect, wp)) return;
  TPopupMenu* menu = nullptr;
  if (THueTabSheet* p = TabFromPoint(wp)) {
    if (p->TabMenu()) {
      menu = p->TabMenu();
    } else if (p->PopupMenu()) {
      menu = p->PopupMenu();
      menu->SetPopupComponent(p);
    }
  }
  if (!menu && PopupMenu()) {
    menu = PopupMenu();
    menu->SetPopupComponent(this);
  }
  if (menu) menu->Popup(screen.x, screen.y);
}

// Returns true when the cursor has been dealt with here; false leaves it to the caller.
bool THuePageControl::SetCursorMessage(TMessage& Message) {
  if (FDragState == 1) {
    Message.Result = 1;
    return true;
  }
  if (reinterpret_cast<HWND>(Message.WParam) == Handle() && LOWORD(Message.LParam) == HTBORDER) {
    POINT p{};
    GetCursorPos(&p);
    if (TabFromPoint(WindowPointOf(p))) {
      ::SetCursor(Screen->Cursors(TabCursor));
      Message.Result = 1;
      return true;
    }
  }
  return false;
}

void THuePageControl::MouseLeft() {
  SetHotTab(nullptr);
  // Only the hot states are dropped. A held button keeps its state until the release resets it.
  if (FScrollState == 1 || FScrollState == 4) SetScrollState(0);
  HideTabHint();
}

void THuePageControl::HideTabHint() {
  // The hint window is created on first use by ShowTabHint, so it may not exist yet.
  if (FHintWindow && FHintWindow->HandleAllocated()) ShowWindow(FHintWindow->Handle(), SW_HIDE);
  if (FHintTimer) FHintTimer->SetEnabled(false);
}

void THuePageControl::ShowTabHint(TObject*) {
  FHintTimer->SetEnabled(false);  // one hint per rest
  THueTabSheet* p = TabFromPoint(WindowPointOf(FLastHintPos));
  if (!p) return;
  const int depth = CursorDepth();
  THintInfo info;
  info.HintControl = p;
  info.HintPos = POINT{FLastHintPos.x, FLastHintPos.y + depth};
  info.CursorPos = FLastHintPos;
  info.HintMaxWidth = GetSystemMetrics(SM_CXSCREEN);
  info.HintColor = Application ? Application->HintColor : clInfoBk;
  info.CursorRect = p->BoundsRect();
  info.HintStr = HintUpToNul(p->TControl::Hint());
  info.ReshowTimeout = 0;
  info.HideTimeout = Application ? Application->HintHidePause : 2500;
  info.HintData = nullptr;
  std::string text = info.HintStr;
  // A nonzero answer from the page refuses the hint. The page may also rewrite info, which is why
  // the text is read again afterwards.
  bool canShow = p->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  text = info.HintStr;
  if (canShow && Application && Application->OnShowHint) Application->OnShowHint(text, canShow, info);
  if (!canShow || text.empty()) return;
  if (!FHintWindow) {
    FHintWindow =
        Application && Application->HintWindowClass ? Application->HintWindowClass(this) : new THintWindow(this);
  }
  FHintWindow->Font()->SetCharset(Font()->Charset());
  RECT r = FHintWindow->CalcHintRect(GetSystemMetrics(SM_CXSCREEN), text, info.HintData);
  // Puts the top left corner at the pointer's x and just below the cursor: a pointer at (300, 200)
  // with depth 21 gives (300, 221).
  OffsetRect(&r, FLastHintPos.x - r.left, FLastHintPos.y + depth - r.top);
  const RECT desk = Screen->DesktopRect();
  if (r.left < desk.left) OffsetRect(&r, desk.left - r.left, 0);
  if (r.top < desk.top) OffsetRect(&r, 0, desk.top - r.top);
  // With the desktop ending at 1920, a hint spanning 1800 to 2000 moves left by 80. Right and
  // bottom are tested last, so they win when the hint is larger than the desktop.
  if (r.right > desk.right) OffsetRect(&r, desk.right - r.right, 0);
  if (r.bottom > desk.bottom) OffsetRect(&r, 0, desk.bottom - r.bottom);
  FHintWindow->SetColor(info.HintColor);
  FHintWindow->ActivateHintData(r, text, info.HintData);
}
