// The drop-down window: placing itself by its anchor, the content tree, scroll bar and size grip,
// and rolling up on outside clicks.
#include "shell/GroveDropDownWnd.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUser_Controls.h"
#include "shell/GrovePIDLTools.h"

namespace GroveDropDownWnd {

using GroveNamespace::TNamespace;
using GrovePIDLTools::ShellPIDLManager;

namespace {

// The window follows the control's Visible (the popup shows itself without the framework).
void ApplyVisible(TWinControl* Child) {
  // A hidden child that has no window yet needs nothing done, and is left without one.
  if (!Child->HandleAllocated() && !Child->Visible()) return;
  // Shown without activation, so the window the user was typing in stays active.
  ShowWindow(Child->Handle(), Child->Visible() ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// Each item starts with its own size in two bytes, low byte first, and a size of 0 ends the list.
// Sizes 20, 25, 0 count as 2; a null list and an empty one both count as 0.
int IDListItemCount(LPCITEMIDLIST List) {
  int Count = 0;
  const auto* P = reinterpret_cast<const std::uint8_t*>(List);
  while (P) {
    std::uint16_t Cb = static_cast<std::uint16_t>(P[0] | (P[1] << 8));
    if (Cb == 0) break;
    ++Count;
    P += Cb;
  }
  return Count;
}

// The grip's picture at (X, Y): the classic size box, upside down for a grip at the top;
// masked, the colour of its top-left pixel is left out.
void DrawGrip(HDC DC, const RECT& At, bool Left, bool Top, bool Masked) {
  const int W = At.right - At.left, H = At.bottom - At.top;
  if (W <= 0 || H <= 0) return;
  // The grip is drawn off screen first because it may have to be flipped or masked before it
  // reaches DC.
  HDC Work = CreateCompatibleDC(DC);
  HBITMAP Bitmap = CreateCompatibleBitmap(DC, W, H);
  HGDIOBJ Old = SelectObject(Work, Bitmap);
  RECT R{0, 0, W, H};
  FillRect(Work, &R, GetSysColorBrush(COLOR_BTNFACE));
  DrawFrameControl(Work, &R, DFC_SCROLL, Left ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
  HDC Source = Work;
  HDC Flip = nullptr;
  HBITMAP FlipBitmap = nullptr;
  HGDIOBJ FlipOld = nullptr;
  if (Top) {
    Flip = CreateCompatibleDC(DC);
    FlipBitmap = CreateCompatibleBitmap(DC, W, H);
    FlipOld = SelectObject(Flip, FlipBitmap);
    // The negative height turns the picture over: row 0 of Work lands on row H - 1 of Flip, and
    // the last row on row 0.
    StretchBlt(Flip, 0, H - 1, W, -H, Work, 0, 0, W, H, SRCCOPY);
    Source = Flip;
  }
  if (Masked) TransparentBlt(DC, At.left, At.top, W, H, Source, 0, 0, W, H, GetPixel(Source, 0, 0));
  else BitBlt(DC, At.left, At.top, W, H, Source, 0, 0, SRCCOPY);
  if (Flip) {
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(Flip, FlipOld);
    DeleteObject(FlipBitmap);
    DeleteDC(Flip);
  }
  SelectObject(Work, Old);
  DeleteObject(Bitmap);
  DeleteDC(Work);
}

}  // namespace

// --- size grip -----------------------------------------------------------------------

TSizeGrabber::TSizeGrabber(TComponent* AOwner, TDropDownWnd* Popup) : TCustomControl(AOwner), FPopup(Popup) {
  SetTabStop(false);
}

void TSizeGrabber::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // The inherited call has filled Params by now, so these lines have the last word on the style.
  Params.Style = (Params.Style | WS_CHILD) & ~(WS_BORDER | WS_TABSTOP | WS_CAPTION);
  Params.ExStyle = 0;
  Params.WindowClass.style |= CS_SAVEBITS;
}

void TSizeGrabber::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TSizeGrabber::Paint() {
  // The state bits are read at each paint, so the picture follows the side and corner the popup
  // was last given.
  DrawGrip(Canvas()->Handle(), ClientRect(), FPopup->State() & TDropDownWnd::dsLeftGrip,
           FPopup->State() & TDropDownWnd::dsAbove, FTransparent);
}

void TSizeGrabber::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // The click still arrives, but the popup doesn't take activation from the opener's window.
    case WM_MOUSEACTIVATE: Message.Result = MA_NOACTIVATE; return;
    case WM_ERASEBKGND:
      if (!FTransparent) break;
      Message.Result = 1;  // the content tree's painting shows through
      return;
    case WM_PRINTCLIENT:  // the popup's slide prints its children
      DrawGrip(reinterpret_cast<HDC>(Message.WParam), ClientRect(), FPopup->State() & TDropDownWnd::dsLeftGrip,
               FPopup->State() & TDropDownWnd::dsAbove, FTransparent);
      return;
    case WM_SETCURSOR: {
      // A grip at the bottom right or the top left pulls along the same diagonal, so equal flags
      // give one cursor and different flags the other.
      const bool Left = FPopup->State() & TDropDownWnd::dsLeftGrip;
      const bool Top = FPopup->State() & TDropDownWnd::dsAbove;
      ::SetCursor(LoadCursorA(nullptr, Left == Top ? IDC_SIZENWSE : IDC_SIZENESW));
      Message.Result = 1;
      return;
    }
    case WM_LBUTTONDOWN:
      FLButtonDown = true;
      // Kept in screen coordinates, because the grip's own client area moves along with the popup
      // during the drag.
      GetCursorPos(&FDragStart);
      // With the capture, moves keep arriving when the pointer runs ahead of the grip.
      SetCapture(Handle());
      return;
    case WM_LBUTTONUP:
      FLButtonDown = false;
      ReleaseCapture();
      return;
    case WM_MOUSEMOVE: {
      if (!FLButtonDown) break;
      POINT P{};
      GetCursorPos(&P);
      const int Dx = P.x - FDragStart.x, Dy = P.y - FDragStart.y;
      if (!Dx && !Dy) return;
      RECT R{};
      GetWindowRect(FPopup->Handle(), &R);
      const bool Left = FPopup->State() & TDropDownWnd::dsLeftGrip;
      const bool Top = FPopup->State() & TDropDownWnd::dsAbove;
      int X = R.left, Y = R.top, W = R.right - R.left, H = R.bottom - R.top;
      // With a left grip the left edge follows the pointer and the right edge stays. From X 100
      // and W 200, a Dx of -30 gives X 70 and W 230. The height works the same way for a grip at
      // the top.
      if (Left) X += Dx, W -= Dx;
      else W += Dx;
      if (Top) Y += Dy, H -= Dy;
      else H += Dy;
      // Never smaller than the grip itself.
      const int MinW = Width(), MinH = Height();
      // X is moved back along with the width so the fixed edge doesn't shift. From X 100, W 200
      // and a least width of 17, a Dx of 190 gives X 290 and W 10, corrected to X 283 and W 17:
      // the right edge is still 300.
      if (W < MinW) {
        if (Left) X -= MinW - W;
        W = MinW;
      }
      if (H < MinH) {
        if (Top) Y -= MinH - H;
        H = MinH;
      }
      // The new size reaches the popup's WM_SIZE, which lays out the children and adjusts the
      // scroll bar.
      FPopup->SetBounds(X, Y, W, H);
      // The next move is measured from here, because the window's bounds are read afresh each
      // time.
      FDragStart = P;
      UpdateWindow(FPopup->Handle());
      // Together with the immediate repaint above, this holds the drag to about a hundred resizes
      // a second at most.
      Sleep(10);
      return;
    }
    default: break;
  }
  TCustomControl::WndProc(Message);
}

// --- the popup -----------------------------------------------------------------------

TDropDownWnd::TDropDownWnd(TComponent* AOwner) : TWinControl(AOwner) {
  // The popup is both owner and parent of its scroll bar and grip: the owner frees them, the
  // parent holds their windows.
  FScrollBar = new TOwnerDrawScrollbar(this);
  FScrollBar->SetParent(this);
  FScrollBar->SetOwnerDropDown(this);
  FSizeGrip = new TSizeGrabber(this, this);
  FSizeGrip->SetParent(this);
  FSizeGrip->SetBounds(0, 0, GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CYVSCROLL));
  // The popup starts hidden; SlideOpen makes it visible.
  SetVisible(false);
}

TDropDownWnd::~TDropDownWnd() { StopAutoScroll(true); }

void TDropDownWnd::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // A popup window without a parent is placed in screen coordinates and can reach beyond the form.
  // The extended styles keep it above other windows and off the taskbar.
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOPARENTNOTIFY;
  Params.WndParent = nullptr;
}

void TDropDownWnd::SetOptions(TPopupOptions Value) {
  FOptions = Value;
  FScrollBar->SetOptions(Value.Contains(poThemeAware) ? TScrollOptions{soThemeAware} : TScrollOptions{});
  // The grip takes room in the layout only with poSizeable, so a change of options needs a new
  // arrangement.
  if (HandleAllocated()) ArrangeChildren(Width(), Height());
}

// Without a handler Allow keeps the value the caller gave it, which is true in RollDown.
void TDropDownWnd::RollDownAllowed(bool& Allow) {
  if (OnRollDown) OnRollDown(this, Allow);
}

// Descendants override this to hand over the chosen item; RollUp calls it once the popup is closed
// and hidden.
void TDropDownWnd::RollUpDone(bool Selected) {
  StopAutoScroll(true);
  if (OnRollUp) OnRollUp(this, Selected);
}

void TDropDownWnd::SetContentTree(TBaseGroveTree* Tree) {
  FScrolledControl = Tree;
  Tree->SetParent(this);
  // The tree shows no bars of its own. The popup's bar stands in for them, kept in step by
  // SyncTreeScrollBar and answered in WndProc.
  Tree->ScrollBarOptions()->SetScrollBars(ssNone);
  Tree->SetBorderStyle(bsNone);
  Tree->SetDefaultNodeHeight(17);
}

// Works out the size first, then the side of the anchor, and clips the height to the room on that
// side. The side is kept in FState, where the layout, the grip and the slide read it.
void TDropDownWnd::PlaceAndSize(const RECT& Anchor, const SIZE* Size) {
  FState &= static_cast<std::uint16_t>(~(dsAbove | dsBelow));
  int W = Width(), H = Height();
  // With poPersistentSizing the size left from the last opening is kept, including one the user
  // dragged. dsSized is set after the first successful slide.
  if (!(FOptions.Contains(poPersistentSizing) && (FState & dsSized))) {
    W = Anchor.right - Anchor.left;
    // A frame of 4 and 8 rows of 17 make 140. A positive width or height in Size replaces the
    // matching value, each on its own.
    H = GetSystemMetrics(SM_CYFRAME) + ItemHeight() * FDropDownCount;
    if (Size && Size->cx > 0) W = Size->cx;
    if (Size && Size->cy > 0) H = Size->cy;
  }
  // Inside the work area of the anchor's monitor.
  RECT Work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO Info;
  if (GetMonitorInfoA(MonitorFromRect(&Anchor, MONITOR_DEFAULTTONEAREST), &Info)) Work = Info.rcWork;
  const int ScreenBottom = Work.bottom;
  int Y = Anchor.bottom;
  // In a work area of 0 to 1040, an anchor from 900 to 920 and H 200 would end at 1120. There are
  // 900 pixels above, so the popup goes there with Y 700.
  if (Y + H > ScreenBottom) {
    const int Below = ScreenBottom - Anchor.bottom, Above = Anchor.top - Work.top;
    if (H > Above) {
      // Neither side holds the full height, so the larger one is taken and H cut to it. An anchor
      // from 300 to 320 with H 800 has 300 above and 720 below: it opens below with H 720.
      if (Above > Below) {
        H = Above;
        Y = Work.top;
        FState |= dsAbove;
      } else {
        H = Below;
        FState |= dsBelow;
      }
    } else {
      Y = Anchor.top - H;
      FState |= dsAbove;
    }
  } else {
    FState |= dsBelow;
  }
  // Pulled left when it would pass the right edge: anchor left 1800, W 300 and a right edge of
  // 1920 give 1620. The left limit is applied last, so it wins when the popup is wider than the
  // work area.
  SetBounds(std::max<int>(Work.left, std::min<int>(Anchor.left, Work.right - W)), Y, W, H);
  ArrangeChildren(W, H);
}

// W and H are the popup's outer size, while the children are placed in its client area, which the
// one-pixel border makes 2 smaller each way. Hence the 2 taken off below.
void TDropDownWnd::ArrangeChildren(int W, int H) {
  const int Column = GetSystemMetrics(SM_CXVSCROLL);
  const bool Left = FState & dsLeftGrip;
  // For W 200 and a column of 17 this gives 181, so the column ends at 198, the right edge of the
  // client area.
  const int X = Left ? 0 : W - Column - 2;
  const int Grip = FOptions.Contains(poSizeable) ? GetSystemMetrics(SM_CYVSCROLL) : 0;
  FSizeGrip->SetVisible(Grip > 0);
  // A popup above its anchor grows upwards, so the grip sits at the top and the bar below it. The
  // bar runs from Grip - 1 for H - Grip - 1 pixels and so ends at H - 2, the bottom of the client
  // area.
  if (FState & dsAbove) {
    FSizeGrip->SetBounds(X, -1, Column, Grip);
    FScrollBar->SetBounds(X, Grip - 1, Column, H - Grip - 1);
  } else {
    FSizeGrip->SetBounds(X, H - Grip - 2, Column, Grip);
    FScrollBar->SetBounds(X, 0, Column, H - Grip - 2);
  }
  if (!FScrolledControl) return;
  // Without the bar the tree takes the whole width and the grip lies over its corner; with it the
  // tree leaves the column free.
  const bool Bar = FScrollBar->Visible();
  FScrolledControl->SetBounds(Left && Bar ? Column : 0, 0, Bar ? W - Column - 2 : W - 2, H - 2);
  if (HandleAllocated()) {
    ApplyVisible(FScrollBar);
    ApplyVisible(FSizeGrip);
  }
  // The grip overlaps the tree only when there is no bar, and must then be in front to be seen and
  // to get the mouse.
  if (!Bar && FSizeGrip->HandleAllocated())
    SetWindowPos(FSizeGrip->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The half of the grip's square at the popup's outer corner, in the tree's coordinates. Null means
// the tree has nothing to leave out; otherwise the caller owns the region.
HRGN TDropDownWnd::GripTriangle() const {
  if (!FScrolledControl || !FSizeGrip->Transparent() || !FSizeGrip->Visible()) return nullptr;
  const int L = FSizeGrip->Left() - FScrolledControl->Left(), T = FSizeGrip->Top() - FScrolledControl->Top();
  const int R = L + FSizeGrip->Width(), B = T + FSizeGrip->Height();
  const bool Left = FState & dsLeftGrip, Top = FState & dsAbove;
  // The outer corner, and the two corners beside it.
  const int CornerX = Left ? L : R, CornerY = Top ? T : B, OtherX = Left ? R : L, OtherY = Top ? B : T;
  // For a grip at the bottom right, from (181, 120) to (198, 137), the points are (198, 120),
  // (198, 137) and (181, 137).
  const POINT P[3] = {{CornerX, OtherY}, {CornerX, CornerY}, {OtherX, CornerY}};
  return CreatePolygonRgn(P, 3, WINDING);
}

// Paints the tree in two parts. Outside the grip's triangle it paints straight to its DC; the
// triangle is composed off screen with the grip on top and copied in one go, so the grip doesn't
// flicker.
void TDropDownWnd::PaintContentTree(const std::function<void()>& Paint) {
  HRGN Triangle = GripTriangle();
  if (!Triangle) return Paint();
  TBaseGroveTree* Tree = FScrolledControl;
  HDC DC = Tree->Canvas()->Handle();
  int Saved = SaveDC(DC);
  ExtSelectClipRgn(DC, Triangle, RGN_DIFF);
  Paint();
  // The clip that left the triangle out must go before the copy below, or cutting it with the same
  // triangle would leave nothing to draw.
  RestoreDC(DC, Saved);
  const RECT Client = Tree->ClientRect();
  HDC Work = CreateCompatibleDC(DC);
  // As large as the whole client area, so tree, grip and triangle keep the same coordinates as on
  // the screen.
  HBITMAP Bitmap = CreateCompatibleBitmap(DC, Client.right, Client.bottom);
  HGDIOBJ Old = SelectObject(Work, Bitmap);
  SendMessage(Tree->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Work), PRF_CLIENT | PRF_ERASEBKGND);
  const RECT Grip{FSizeGrip->Left() - Tree->Left(), FSizeGrip->Top() - Tree->Top(),
                  FSizeGrip->Left() - Tree->Left() + FSizeGrip->Width(),
                  FSizeGrip->Top() - Tree->Top() + FSizeGrip->Height()};
  DrawGrip(Work, Grip, FState & dsLeftGrip, FState & dsAbove, true);
  Saved = SaveDC(DC);
  ExtSelectClipRgn(DC, Triangle, RGN_AND);
  BitBlt(DC, 0, 0, Client.right, Client.bottom, Work, 0, 0, SRCCOPY);
  RestoreDC(DC, Saved);
  SelectObject(Work, Old);
  DeleteObject(Bitmap);
  DeleteDC(Work);
  // Selecting a clip region takes a copy, so the triangle is still ours to delete.
  DeleteObject(Triangle);
}

// Takes range, page and position from the tree and shows the bar only when the contents are taller
// than the client area.
void TDropDownWnd::SyncTreeScrollBar() {
  TBaseGroveTree* Tree = FScrolledControl;
  if (!Tree || Tree->ClientRect().bottom <= 0) return;
  const int ClientHeight = Tree->ClientRect().bottom;
  const int Virtual = Tree->GetTreeRect().bottom;
  FScrollBar->SetMin(0);
  // At least 1, so an empty tree still gives the bar a range.
  FScrollBar->SetMax(std::max(Virtual, 1));
  FScrollBar->SetPageSize(ClientHeight);
  FScrollBar->SetLargeChange(ClientHeight);
  FScrollBar->SetSmallChange(Tree->DefaultNodeHeight());
  // The tree's offset goes down from 0 as it scrolls, while the bar counts up: an offset of -34 is
  // position 34.
  FScrollBar->SetPosition(-Tree->OffsetY());
  const bool Needed = ClientHeight < Virtual;
  // The layout is redone only when the need for a bar changes. The grip turns transparent without
  // the bar, since it then lies over the tree.
  if (FScrollBar->Visible() != Needed) {
    FScrollBar->SetVisible(Needed);
    FSizeGrip->SetTransparent(!Needed);
    ArrangeChildren(Width(), Height());
  }
}

// Opens the popup by the anchor, or by the opener when no anchor is given, and runs its message
// loop. The call returns only after the popup has closed.
void TDropDownWnd::RollDown(TWinControl* Opener, TControl* Anchor, const SIZE* Size) {
  if (!Opener || (FState & dsOpen) || !FOptions.Contains(poEnabled)) return;
  bool Allow = true;
  RollDownAllowed(Allow);
  if (!Allow) return;
  FOpener = Opener;
  // Set before anything is shown, so a second call during the preparation returns at once. In the
  // designer the flag is all that changes.
  FState |= dsOpen;
  if (ComponentState().Contains(csDesigning)) return;
  // Stays armed to the end of the method, so an exception from the contents, the slide or the loop
  // still hides the popup and gives the focus back. dsSized goes too, so the next opening works
  // out its size anew.
  auto failed = core::OnScopeFailure([this] {
    RollUp(false);
    FState &= static_cast<std::uint16_t>(~(dsOpen | dsAbove | dsBelow | dsSized));
  });
  // The anchor's outer bounds on the screen.
  TControl* A = Anchor ? Anchor : Opener;
  // A control's position is relative to its parent's client area, so the parent's origin on the
  // screen is added. Without a parent it is taken as a screen position.
  RECT R{A->Left(), A->Top(), A->Left() + A->Width(), A->Top() + A->Height()};
  if (TWinControl* P = A->Parent()) {
    POINT Origin = P->ClientToScreen(POINT{0, 0});
    OffsetRect(&R, Origin.x, Origin.y);
  }
  HCURSOR OldCursor = ::SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  PlaceAndSize(R, Size);
  // Made visible once, off screen, so the contents can measure themselves.
  const int X = Left(), Y = Top();
  SetBounds(X, GetSystemMetrics(SM_CYSCREEN), Width(), Height());
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  PrepareContents();
  // Hidden again before it moves back, or the finished window would flash up ahead of the slide.
  ShowWindow(Handle(), SW_HIDE);
  SetBounds(X, Y, Width(), Height());
  // The bar is settled now because the slide works from one picture of the popup, taken at its
  // start.
  SyncScrollBar();
  SlideOpen();
  FState |= dsSized;
  ::SetCursor(OldCursor);
  RunLoop();
}

void TDropDownWnd::SlideOpen() {
  bool Animate = FOptions.Contains(poAnimated) && FAnimationSpeed > 0;
  // The user's system setting for combo box animation can only turn the slide off, not on.
  if (Animate && FOptions.Contains(poRespectSysAnimationFlag)) {
    BOOL On = FALSE;
    SystemParametersInfo(SPI_GETCOMBOBOXANIMATION, 0, &On, 0);
    Animate = On != FALSE;
  }
  // The children's windows show (the popup's own is still hidden), so the slide's picture
  // holds them.
  for (TWinControl* Child : {static_cast<TWinControl*>(FScrollBar), static_cast<TWinControl*>(FSizeGrip),
                             static_cast<TWinControl*>(FScrolledControl)})
    if (Child) ApplyVisible(Child);
  ArrangeChildren(Width(), Height());
  if (Animate) {
    // Strips of the printed popup grow on the screen in 16 steps; each reaches the screen
    // as its DC is given back. What the popup covers is put back before the window shows,
    // so no strip stays on the screen over it.
    const int W = Width(), H = Height();
    HDC Screen = GetDC(nullptr);
    HDC Work = CreateCompatibleDC(Screen);
    HBITMAP Bitmap = CreateCompatibleBitmap(Screen, W, H);
    HGDIOBJ Old = SelectObject(Work, Bitmap);
    HDC Under = CreateCompatibleDC(Screen);
    HBITMAP UnderBitmap = CreateCompatibleBitmap(Screen, W, H);
    HGDIOBJ UnderOld = SelectObject(Under, UnderBitmap);
    // Taken before the first strip is drawn, while the popup's own window is still hidden.
    BitBlt(Under, 0, 0, W, H, Screen, Left(), Top(), SRCCOPY);
    ReleaseDC(nullptr, Screen);
    RECT All{0, 0, W, H};
    HBRUSH Back = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(Work, &All, Back);
    DeleteObject(Back);
    SendMessage(Handle(), WM_PRINT, reinterpret_cast<WPARAM>(Work),
                PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    const bool Above = FState & dsAbove;
    for (int Step = 1; Step <= 16; ++Step) {
      // Multiplied before dividing so the last step is the full height: for H 200, step 1 gives
      // 12, step 8 gives 100 and step 16 gives 200.
      const int Part = H * Step / 16;
      Screen = GetDC(nullptr);
      // Above the anchor the strip's lower edge stays at the popup's bottom and the picture rises
      // from there. Below, the strip starts at the top and shows the last Part rows, so the
      // picture seems to slide down out of the anchor.
      if (Above) BitBlt(Screen, Left(), Top() + H - Part, W, Part, Work, 0, 0, SRCCOPY);
      else BitBlt(Screen, Left(), Top(), W, Part, Work, 0, H - Part, SRCCOPY);
      ReleaseDC(nullptr, Screen);
      SlideWait(Step);
    }
    Screen = GetDC(nullptr);
    BitBlt(Screen, Left(), Top(), W, H, Under, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, Screen);
    SelectObject(Under, UnderOld);
    DeleteObject(UnderBitmap);
    DeleteDC(Under);
    SelectObject(Work, Old);
    DeleteObject(Bitmap);
    DeleteDC(Work);
  }
  // Brought to the front and shown in one call without activation, so the keyboard stays with the
  // opener.
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetVisible(true);
  UpdateWindow(Handle());
  FState |= dsOpen;
}

// The 16 steps together take about FAnimationSpeed milliseconds: 160 waits 10 per step. A speed
// below 16 rounds to no wait.
void TDropDownWnd::SlideWait(int) { Sleep(static_cast<DWORD>(FAnimationSpeed / 16)); }

// A message loop of its own that runs while the popup is open. It sees each posted message before
// the target window does, which lets the popup take keys and notice outside clicks without having
// the focus.
void TDropDownWnd::RunLoop() {
  FClosePending = false;
  while (FState & dsOpen) {
    MSG Msg;
    // This is WM_QUIT. It is posted again so the application's own loop, further out, ends as
    // well.
    if (!GetMessageW(&Msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(Msg.wParam));
      RollUp(false);
      break;
    }
    bool Handled = false;
    switch (Msg.message) {
      // These close the popup but are still dispatched, so a click on a caption or a menu key also
      // has its usual effect.
      case WM_CANCELMODE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK:
      case WM_NCMBUTTONDOWN:
      case WM_NCMBUTTONDBLCLK:
      case WM_SYSKEYDOWN: RollUp(false); break;
      case WM_KEYDOWN:
      case WM_CHAR: {
        WORD Key = static_cast<WORD>(Msg.wParam);
        // Only noted here and carried out at the end of the pass, so HandleDropDownKey sees the
        // key first and may close the popup itself.
        if (Key == VK_RETURN || Key == VK_ESCAPE) {
          Handled = true;
          FClosePending = true;
          FCloseSelected = Key == VK_RETURN;
        }
        Handled = HandleDropDownKey(Key, Handled);
        // HandleDropDownKey may have changed the key, for instance Tab to Down; what is dispatched
        // is the changed one.
        Msg.wParam = Key;
        break;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN: {
        POINT P;
        GetCursorPos(&P);
        RECT R{};
        GetWindowRect(Handle(), &R);
        // Both the pointer and the rectangle are in screen coordinates. A click inside goes on to
        // the child under it.
        if (!PtInRect(&R, P)) {
          RollUp(false);
          Handled = true;  // the click that closes is swallowed
        }
        break;
      }
      case WM_MOUSEWHEEL: SyncScrollBar(); break;
      default: break;
    }
    if (!Handled) {
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
    // The state is checked again because the key handler or the dispatched message may already
    // have closed the popup.
    if (FClosePending && (FState & dsOpen)) RollUp(FCloseSelected);
  }
}

void TDropDownWnd::RollUp(bool Selected) {
  // A second call does nothing, so RollUpDone runs once for each opening.
  if (!(FState & dsOpen)) return;
  FClosePending = false;
  // The tree or the grip may still hold the capture from a pressed button.
  ReleaseCapture();
  // Cleared before the steps below, which can send messages that lead back here. It is also what
  // ends RunLoop.
  FState &= static_cast<std::uint16_t>(~dsOpen);
  SetVisible(false);
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  if (FOpener) {
    if (TCustomForm* Form = GetParentForm(FOpener)) Form->SetActiveControl(FOpener);
    if (FOpener->CanFocus()) FOpener->SetFocus();
  }
  // Called after hiding and after the focus has returned, so handlers find the popup closed.
  RollUpDone(Selected);
  StopAutoScroll(true);
}

void TDropDownWnd::StartAutoScroll(bool Fast, bool Up) {
  // Clears the old speed and direction first, so one of each is set at a time.
  FState &= static_cast<std::uint16_t>(~(dsFastTimer | dsSlowTimer | dsScrollUp | dsScrollDown));
  FState |= (Fast ? dsFastTimer : dsSlowTimer) | (Up ? dsScrollUp : dsScrollDown);
  if (!HandleAllocated()) return;
  // The same timer ID replaces a running timer rather than adding another, so this may be called
  // for each mouse move.
  SetTimer(Handle(), AutoScrollTimerID, static_cast<UINT>(Fast ? FAutoScrollTimeFast : FAutoScrollTimeSlow), nullptr);
  FAutoScrollTimer = true;
}

// Without Reset the speed and direction bits stay set and only the timer stops.
void TDropDownWnd::StopAutoScroll(bool Reset) {
  if (FAutoScrollTimer && HandleAllocated()) KillTimer(Handle(), AutoScrollTimerID);
  FAutoScrollTimer = false;
  if (Reset) FState &= static_cast<std::uint16_t>(~(dsScrollUp | dsScrollDown | dsFastTimer | dsSlowTimer));
}

// One line per tick in the direction held in FState; the bar then follows the tree.
void TDropDownWnd::AutoScrollTick() {
  if (FScrolledControl && FScrolledControl->HandleAllocated())
    SendMessage(FScrolledControl->Handle(), WM_VSCROLL, (FState & dsScrollUp) ? SB_LINEUP : SB_LINEDOWN, 0);
  SyncScrollBar();
}

void TDropDownWnd::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE: Message.Result = MA_NOACTIVATE; return;
    // Reported as done with nothing drawn: the children are laid over the client area, and a fill
    // beneath them would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_ACTIVATEAPP:
      // WParam is 0 when another application becomes active, and the popup doesn't stay open over
      // it.
      if (!Message.WParam) RollUp(false);
      break;
    case WM_ACTIVATE:
      // Activated after all: the window that lost activation keeps an active caption.
      TWinControl::WndProc(Message);
      if (LOWORD(Message.WParam) != WA_INACTIVE && Message.LParam)
        SendMessage(reinterpret_cast<HWND>(Message.LParam), WM_NCACTIVATE, 1, 0);
      return;
    case WM_TIMER:
      if (Message.WParam == AutoScrollTimerID) {
        AutoScrollTick();
        return;
      }
      break;
    case WM_SYNCSCROLLBAR: SyncScrollBar(); return;
    case WM_VSCROLL:
      // Only messages from the popup's own bar are taken; others go to the inherited handling.
      if (FScrolledControl && reinterpret_cast<HWND>(Message.LParam) == FScrollBar->Handle()) {
        const WORD Code = LOWORD(Message.WParam);
        if (Code == SB_THUMBPOSITION || Code == SB_THUMBTRACK) {
          // Dragging the thumb carries the position in the message's high word, and its negative
          // is the tree's offset: position 34 sets -34. Other codes, such as line and page steps,
          // go to the tree, which scrolls itself.
          FScrolledControl->SetOffsetY(-static_cast<short>(HIWORD(Message.WParam)));
        } else if (FScrolledControl->HandleAllocated()) {
          SendMessage(FScrolledControl->Handle(), WM_VSCROLL, Message.WParam, 0);
        }
        SyncScrollBar();
        return;
      }
      break;
    case WM_SIZE:
      // The inherited handling comes first so that Width and Height are the new ones for the
      // layout.
      TWinControl::WndProc(Message);
      ArrangeChildren(Width(), Height());
      SyncScrollBar();
      return;
    default: break;
  }
  TWinControl::WndProc(Message);
}

// --- the explorer popup --------------------------------------------------------------

TPopupExplorerTree::TPopupExplorerTree(TComponent* AOwner, TPopupExplorerDropDown* Popup)
    : GroveExplorerTree::TGroveExplorerTree(AOwner), FPopup(Popup) {
  using namespace GroveExplorerTree;
  // Folders only, hidden ones included: the popup picks a folder and lists no files.
  SetFileObjects({foFolders, foHidden});
  // RollDown already shows a wait cursor while the contents are prepared.
  SetSuppressWaitCursor(true);
  TCustomGroveExplorerTreeOptions* O = TreeOptions();
  O->SetAutoOptions({toAutoScroll, toAutoScrollOnExpand});
  O->SetMiscOptions({});
  // Buttons and tree lines are left out here; SetComboBoxStyle adds them for cbsGveEnhanced.
  O->SetPaintOptions({toHideFocusRect, toPopupMode, toShowBackground, toUseBlendedImages});
  O->SetSelectionOptions({toDisableDrawSelection});
  O->SetGveFolderOptions({toFoldersExpandable, toNoUseGveColorsProp});
  O->SetGveImageOptions({toImages});
  O->SetGveShellOptions({});
  O->SetGveMiscOptions({toBrowseExecuteFolder});
  O->SetGveSyncOptions({toCollapseTargetFirst, toSelectTarget});
  SetIndent(10);
}

// Browses as the base tree does, then opens the computer's node and brings the target back into
// view. The result is that of the base call.
bool TPopupExplorerTree::BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                                        bool CollapseFirst) {
  BeginUpdate();
  auto End = core::OnScopeExit([this] { EndUpdate(); });
  SetActive(true);
  bool Found =
      GroveExplorerTree::TGroveExplorerTree::BrowseToByPIDL(PIDL, ExpandTarget, SelectTarget, SetFocus, CollapseFirst);
  SetFocusedNode(nullptr);
  // The computer's node shows its drives.
  for (PGroveNode N = GetFirst(); N; N = GetNext(N)) {
    TNamespace* NS = NodeNamespace(N);
    // One item in the absolute list means a node directly below the desktop, so the cheap count
    // rules out the rest before the namespace is asked.
    if (NS && NS->AbsolutePIDL() && IDListItemCount(NS->AbsolutePIDL()) == 1 && NS->IsMyComputer()) {
      SetExpanded(N, true);
      break;
    }
  }
  // Done last, because opening the computer's node can push the target out of view.
  if (PGroveNode Target = FindNodeByPIDL(PIDL)) ScrollIntoView(Target, false);
  return Found;
}

// Outside the enhanced style the tree shows only two levels below the desktop plus the path to the
// target. With a target four items deep, its parent folder at level 3 and the target itself are
// kept, while other folders at level 3 are left out.
void TPopupExplorerTree::DoEnumFolder(TNamespace* Namespace, bool& AllowAsChild) {
  GroveExplorerTree::TGroveExplorerTree::DoEnumFolder(Namespace, AllowAsChild);
  if (!AllowAsChild || !Namespace || FPopup->ComboBoxStyle() == cbsGveEnhanced) return;
  LPCITEMIDLIST Item = Namespace->AbsolutePIDL();
  if (IDListItemCount(Item) < 3) return;
  LPCITEMIDLIST Target = FPopup->TargetFolder();
  // A folder this deep is on the path only if the target's list begins with the folder's own.
  // Without a target none is kept.
  AllowAsChild = Target && GrovePIDLTools::TPIDLManager::StartsWithIDList(const_cast<LPITEMIDLIST>(Target), Item);
}

void TPopupExplorerTree::CreateParams(TCreateParams& Params) {
  GroveExplorerTree::TGroveExplorerTree::CreateParams(Params);
  // Without this style the system doesn't cut the grip's area out of the tree's drawing, so
  // PaintContentTree can paint beneath the grip and its triangle.
  Params.Style &= ~static_cast<DWORD>(WS_CLIPSIBLINGS);
}

void TPopupExplorerTree::Paint() {
  FPopup->PaintContentTree([this] { GroveExplorerTree::TGroveExplorerTree::Paint(); });
}

void TPopupExplorerTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      // Read as signed values: with the capture held the pointer can be above or left of the tree,
      // which gives negative coordinates.
      POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      const int H = ClientRect().bottom;
      // Scrolls up while the pointer is above the tree, fast beyond 20 pixels: y -5 is slow, y -30
      // fast. Below the bottom edge it works the same way downwards.
      if (P.y < 0) {
        FPopup->StartAutoScroll(P.y < -20, true);
      } else if (P.y > H) {
        FPopup->StartAutoScroll(P.y > H + 20, false);
      } else {
        FPopup->StopAutoScroll(true);
        PGroveNode Node = GetNodeAt(P.x, P.y);
        // The position is compared because a move message also comes when the contents shift under
        // a resting pointer, and that must not undo a selection made with the keys.
        if (Node && Node != GetFirstSelected() && (P.x != FLastMouse.x || P.y != FLastMouse.y)) {
          BeginUpdate();
          ClearSelection();
          SetSelected(Node, true);
          EndUpdate();
          SetFocusedNode(Node);
        }
      }
      FLastMouse = P;
      return;
    }
    case WM_LBUTTONDOWN: {
      THitInfo Hit;
      GetHitTestInfoAt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam), true, Hit);
      if (Hit.HitNode && (Hit.HitPositions & hpOnItemButton)) {
        ToggleNode(Hit.HitNode);
        // Posted, not sent, so the bar is adjusted after this message has been dealt with.
        PostMessage(FPopup->Handle(), TDropDownWnd::WM_SYNCSCROLLBAR, 0, 0);
      }
      // Keeps moves coming while the button is down outside the tree, which is what starts the
      // automatic scrolling.
      SetCapture(Handle());
      return;
    }
    case WM_LBUTTONUP: {
      ReleaseCapture();
      FPopup->StopAutoScroll(true);
      THitInfo Hit;
      GetHitTestInfoAt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam), true, Hit);
      // In the enhanced style a hit on the button, or on the item and nothing more specific,
      // leaves the popup open.
      if (FPopup->ComboBoxStyle() == cbsGveEnhanced &&
          (Hit.HitPositions == hpOnItem || (Hit.HitPositions & hpOnItemButton)))
        return;
      // Closes with the selected node as the choice. A release on empty space or on a button keeps
      // the popup open.
      if (Hit.HitNode && !(Hit.HitPositions & hpOnItemButton)) FPopup->RollUp(true);
      return;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    // Swallowed, so the base tree doesn't act on the right button inside the popup.
    case WM_RBUTTONDBLCLK: return;
    default: break;
  }
  GroveExplorerTree::TGroveExplorerTree::WndProc(Message);
}

TPopupExplorerDropDown::TPopupExplorerDropDown(TComponent* AOwner) : TDropDownWnd(AOwner) {
  FTree = new TPopupExplorerTree(this, this);
  SetContentTree(FTree);
  SetDropDownCount(8);
}

TPopupExplorerDropDown::~TPopupExplorerDropDown() { ShellPIDLManager()->FreeIDList(FTargetFolder); }

void TPopupExplorerDropDown::SetComboBoxStyle(TComboBoxStyle Value) {
  FComboBoxStyle = Value;
  const TGVPaintOptions Shown{toShowButtons, toShowTreeLines};
  // Starts from the current options, so a change of style touches just these two and leaves
  // settings such as toThemeAware alone.
  TGVPaintOptions Paint = FTree->TreeOptions()->PaintOptions();
  FTree->TreeOptions()->SetPaintOptions(Value == cbsGveEnhanced ? Paint + Shown : Paint - Shown);
}

// Keeps its own copy, so the caller may free its list afterwards. The target lasts for one
// opening: RollUpDone drops it, so it must be set again before the next RollDown.
void TPopupExplorerDropDown::SetTargetFolder(LPCITEMIDLIST PIDL, bool SelectTarget) {
  ShellPIDLManager()->FreeIDList(FTargetFolder);
  FTargetFolder = PIDL ? ShellPIDLManager()->CopyIDList(PIDL) : nullptr;
  FSelectTarget = SelectTarget;
}

void TPopupExplorerDropDown::PrepareContents() {
  FTree->SetActive(true);
  if (FTargetFolder) {
    FTree->BrowseToByPIDL(FTargetFolder, true, FSelectTarget, false, false);
    // Browsing has scrolled to the target; when it isn't to be selected the list starts from the
    // top instead.
    if (!FSelectTarget) FTree->SetOffsetY(0);
  } else {
    LPITEMIDLIST Desktop = ShellPIDLManager()->CopyIDList(GroveNamespace::DesktopFolder->AbsolutePIDL());
    FTree->BrowseToByPIDL(Desktop, FSelectTarget, true, false, false);
    ShellPIDLManager()->FreeIDList(Desktop);
  }
  // Selection and focus are brought together so the keys and the mouse start from the same node.
  FTree->SetFocusedNode(FTree->GetFirstSelected());
}

void TPopupExplorerDropDown::RollUpDone(bool Selected) {
  // Dropped before the handler runs, so a target the handler sets for the next opening is kept.
  ShellPIDLManager()->FreeIDList(FTargetFolder);
  FTargetFolder = nullptr;
  if (Selected && OnFolderSelected)
    if (TNamespace* NS = FTree->NodeNamespace(FTree->GetFirstSelected())) OnFolderSelected(NS);
  // Only after the selected folder has been handed over, as its namespace belongs to the tree's
  // node.
  FTree->SetActive(false);
  TDropDownWnd::RollUpDone(Selected);
}

bool TPopupExplorerDropDown::HandleDropDownKey(WORD& Key, bool Handled) {
  if (Key == VK_TAB) Key = VK_DOWN;
  switch (Key) {
    // Closes with the selection here; RunLoop then finds the popup closed and doesn't act on its
    // noted close.
    case VK_RETURN: RollUp(true); return true;
    case VK_ESCAPE: return Handled;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_ADD:
    case VK_SUBTRACT:
      if (PGroveNode Node = FTree->GetFirstSelected()) {
        // The popup steers its tree itself: the edit keeps the focus.
        PGroveNode Next = Node;
        // The rows that fit in the client area: 136 / 17 is 8. Both lower limits of 1 guard
        // against a division by zero and a page without a step.
        const int Page = std::max(FTree->ClientRect().bottom / std::max(ItemHeight(), 1), 1);
        switch (Key) {
          case VK_UP: Next = FTree->GetPreviousVisible(Node); break;
          case VK_DOWN: Next = FTree->GetNextVisible(Node); break;
          case VK_PRIOR:
          case VK_NEXT:
            for (int i = 0; i < Page; ++i) {
              PGroveNode Step = Key == VK_PRIOR ? FTree->GetPreviousVisible(Next) : FTree->GetNextVisible(Next);
              // At either end of the list a page key stops on the last node it reached.
              if (!Step) break;
              Next = Step;
            }
            break;
          case VK_LEFT:
          case VK_SUBTRACT: FTree->SetExpanded(Node, false); break;
          default: FTree->SetExpanded(Node, true); break;
        }
        if (Next && Next != Node) {
          FTree->ClearSelection();
          FTree->SetSelected(Next, true);
          FTree->SetFocusedNode(Next);
        }
        // Asked for again, since it may have changed above; after opening or closing a branch the
        // node can also have moved out of view.
        if (PGroveNode Now = FTree->GetFirstSelected()) FTree->ScrollIntoView(Now, false);
        SyncScrollBar();
      } else if (PGroveNode First = FTree->GetFirst()) {
        // With nothing selected, the first key only selects the first node.
        FTree->SetSelected(First, true);
      }
      return true;
    // Any other key closes the popup without a choice and, unless handled before, still reaches
    // the focused window, so typing goes on there.
    default: RollUp(false); return Handled;
  }
}

void TPopupExplorerDropDown::SyncScrollBar() {
  SyncTreeScrollBar();
  if (ScrollBar()->HandleAllocated()) {
    ScrollBar()->Invalidate();
    // Painted at once, so the bar keeps pace with the tree while scrolling.
    UpdateWindow(ScrollBar()->Handle());
  }
}

int TPopupExplorerDropDown::ItemHeight() { return FTree->DefaultNodeHeight(); }

// --- the auto-complete popup ----------------------------------------------------------

TPopupAutoCompleteTree::TPopupAutoCompleteTree(TComponent* AOwner, TPopupAutoCompleteDropDown* Popup)
    : TGroveStringTree(AOwner), FPopup(Popup) {
  FAutoComplete = new GroveShellAutoComplete::TGroveShellAutoComplete(this);
  // Room for one 32-bit number per node: the index of its text in FStrings.
  SetNodeDataSize(4);
  TreeOptions()->SetAutoOptions({toAutoScroll, toAutoScrollOnExpand});
  TreeOptions()->SetMiscOptions({});
  TreeOptions()->SetPaintOptions({toHideFocusRect, toPopupMode, toShowBackground, toUseBlendedImages});
  TreeOptions()->SetSelectionOptions({toDisableDrawSelection});
  SetIndent(0);
}

std::u16string TPopupAutoCompleteTree::Entry(PGroveNode Node) {
  if (!Node) return {};
  const auto Index = *static_cast<std::int32_t*>(GetNodeData(Node));
  // A node holds an index, not the text, so one outside the current list gives an empty string.
  return Index >= 0 && Index < FStrings.GetCount() ? FStrings.Get(Index) : std::u16string();
}

void TPopupAutoCompleteTree::DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType,
                                       std::u16string& Text) {
  TGroveStringTree::DoGetText(Node, Column, TextType, Text);
  Text = Entry(Node);
}

// Fills the list for the typed text, either from the handler or from the folder the text names.
// FStrings holds all the candidates; nodes are added only for those that match.
void TPopupAutoCompleteTree::UpdateList(const std::u16string& Text) {
  // The nodes go before the strings, so none is left pointing into an emptied list.
  Clear();
  FStrings.Clear();
  bool Handled = false;
  // A handler that sets Handled supplies the list itself: every string it added is shown, with no
  // folder read and no comparison with the text.
  if (FPopup->OnAutoCompleteUpdateList) FPopup->OnAutoCompleteUpdateList(FPopup, Text, &FStrings, Handled);
  BeginUpdate();
  // Runs on the early returns too, so the update is closed and the bar fitted to the new list in
  // each case.
  auto Done = core::OnScopeExit([this] {
    EndUpdate();
    FPopup->SyncScrollBar();
  });
  auto AddEntry = [this](int Index) { *static_cast<std::int32_t*>(GetNodeData(AddChild(nullptr))) = Index; };
  if (Handled) {
    for (int i = 0; i < FStrings.GetCount(); ++i) AddEntry(i);
    return;
  }
  // The folder part of the text ("/" and "\" both separate); a drive letter alone is its root.
  std::u16string Folder;
  // Both "c" and "c:" become "c:\".
  if (Text.size() <= 2 && !Text.empty() && std::iswalpha(Text[0]) && (Text.size() == 1 || Text[1] == u':')) {
    Folder = std::u16string(1, Text[0]) + u":\\";
  } else {
    const auto Last = Text.find_last_of(u"/\\");
    // Text such as "abc" names no folder, so the list stays empty.
    if (Last == std::u16string::npos) return;
    // The separator stays in the folder: "C:\Win" gives "C:\".
    Folder = Text.substr(0, Last + 1);
  }
  FAutoComplete->SetCurrentDir(Folder);
  FAutoComplete->Refresh();
  FStrings.AddWideStrings(*FAutoComplete->Strings());
  // Text that ends in a separator names a folder completely, so all its entries are shown.
  const bool All = !Text.empty() && (Text.back() == u'/' || Text.back() == u'\\');
  auto Lower = [](std::u16string S) {
    for (char16_t& C : S) C = static_cast<char16_t>(std::towlower(C));
    return S;
  };
  // Compared without regard to case and against the whole text, folder included: "c:\wi" matches
  // "C:\Windows" but not "C:\Users".
  const std::u16string Typed = Lower(Text);
  for (int i = 0; i < FStrings.GetCount(); ++i)
    if (All || Lower(FStrings.Get(i)).rfind(Typed, 0) == 0) AddEntry(i);
}

void TPopupAutoCompleteTree::CreateParams(TCreateParams& Params) {
  TGroveStringTree::CreateParams(Params);
  Params.Style &= ~static_cast<DWORD>(WS_CLIPSIBLINGS);
}

void TPopupAutoCompleteTree::Paint() {
  FPopup->PaintContentTree([this] { TGroveStringTree::Paint(); });
}

void TPopupAutoCompleteTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      const int H = ClientRect().bottom;
      // Measured from the last position that counted, so slow movement adds up until it passes 4
      // pixels.
      const bool Moved = std::abs(P.x - FLastMouse.x) > 4 || std::abs(P.y - FLastMouse.y) > 4;
      // Scrolls a line when the pointer moves within 20 pixels of an edge: for a height of 136,
      // above 20 goes up and below 116 goes down.
      if (Moved && P.y < 20 && HandleAllocated()) SendMessage(Handle(), WM_VSCROLL, SB_LINEUP, 0);
      if (Moved && P.y > H - 20 && HandleAllocated()) SendMessage(Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
      if (PGroveNode Node = GetNodeAt(P.x, P.y); Node && Node != GetFirstSelected()) {
        ClearSelection();
        SetSelected(Node, true);
        SetFocusedNode(nullptr);
      }
      if (Moved) FLastMouse = P;
      return;
    }
    // Presses do nothing here; the choice is made when the left button is released over an entry.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return;
    case WM_LBUTTONUP: {
      FPopup->StopAutoScroll(true);
      if (GetNodeAt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam))) FPopup->RollUp(true);
      return;
    }
    default: break;
  }
  TGroveStringTree::WndProc(Message);
}

TPopupAutoCompleteDropDown::TPopupAutoCompleteDropDown(TComponent* AOwner) : TDropDownWnd(AOwner) {
  FTree = new TPopupAutoCompleteTree(this, this);
  SetContentTree(FTree);
  SetDropDownCount(8);
}

void TPopupAutoCompleteDropDown::PrepareContents() {
  FTree->SetFocusedNode(FTree->GetFirstSelected());
  SyncScrollBar();
}

// Puts the selected entry's text into the edit. Without a selection or an edit nothing changes.
void TPopupAutoCompleteDropDown::TakeSelectedEntry() {
  PGroveNode Node = FTree->GetFirstSelected();
  if (!Node || !FEdit) return;
  const std::u16string Text = FTree->Entry(Node);
  FEdit->SetText(Text);
  // Equal start and end place the caret behind the text with nothing selected, ready for more
  // typing.
  if (FEdit->HandleAllocated()) SendMessageW(FEdit->Handle(), EM_SETSEL, Text.size(), static_cast<LPARAM>(Text.size()));
}

bool TPopupAutoCompleteDropDown::HandleDropDownKey(WORD& Key, bool Handled) {
  if (Key == VK_TAB) Key = VK_DOWN;
  // Other keys pass through unchanged: letters go on to the focused edit, and RunLoop deals with
  // Return and Escape.
  if (Key != VK_PRIOR && Key != VK_NEXT && Key != VK_UP && Key != VK_DOWN) return Handled;
  if (FTree->GetFirstSelected()) {
    // The tree moves its focused node on its own key handling, and the selection is then made to
    // follow it.
    if (FTree->HandleAllocated()) SendMessage(FTree->Handle(), WM_KEYDOWN, Key, 0);
    if (PGroveNode Now = FTree->FocusedNode()) {
      FTree->ClearSelection();
      FTree->SetSelected(Now, true);
      FTree->ScrollIntoView(Now, false);
    }
    SyncScrollBar();
  } else if (PGroveNode First = FTree->GetFirst()) {
    FTree->SetSelected(First, true);
    FTree->SetFocusedNode(First);
  }
  // The key is used up, so nothing is left for the caller to pass on.
  Key = 0;
  // The edit shows each entry as the keys step through the list, before any is confirmed.
  TakeSelectedEntry();
  return true;
}

void TPopupAutoCompleteDropDown::RollUpDone(bool Selected) {
  TDropDownWnd::RollUpDone(Selected);
  if (Selected && FTree->GetFirstSelected()) {
    TakeSelectedEntry();
    if (OnEntryChosen) OnEntryChosen();
  }
  // Comes last, because the chosen text is still read from the nodes above.
  FTree->Clear();
}

// --- the published options -------------------------------------------------------------

void TPopupDropDownOptions::SetOptions(TPopupOptions Value) {
  FPopup->SetOptions(Value);
  // The theme setting has to reach the tree as well as the popup; its other paint options are read
  // back and kept.
  TGVPaintOptions Paint = Tree()->TreeOptions()->PaintOptions();
  if (Value.Contains(poThemeAware)) Paint.Include(toThemeAware);
  else Paint.Exclude(toThemeAware);
  Tree()->TreeOptions()->SetPaintOptions(Paint);
}

void TPopupDropDownOptions::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TPopupDropDownOptions*>(Source);
  // A source of another class is left to the inherited Assign.
  if (!S) return TPersistent::Assign(Source);
  // Copied through the setters, so each value takes effect on this object's own popup and tree.
  SetAnimationSpeed(S->AnimationSpeed());
  SetAutoScrollTimeFast(S->AutoScrollTimeFast());
  SetAutoScrollTimeSlow(S->AutoScrollTimeSlow());
  SetBackground(S->Background());
  SetBackgroundOffsetX(S->BackgroundOffsetX());
  SetBackgroundOffsetY(S->BackgroundOffsetY());
  SetColor(S->Color());
  SetDefaultNodeHeight(S->DefaultNodeHeight());
  SetDropDownCount(S->DropDownCount());
  SetIndent(S->Indent());
  SetOnRollDown(S->OnRollDown());
  SetOnRollUp(S->OnRollUp());
  SetOptions(S->Options());
}

void TPopupExplorerOptions::Assign(const TPersistent* Source) {
  TPopupDropDownOptions::Assign(Source);
  // The shared settings are copied from any drop-down options; these two only when the source is
  // of this kind too.
  if (auto* S = dynamic_cast<const TPopupExplorerOptions*>(Source)) {
    SetComboBoxStyle(S->ComboBoxStyle());
    SetOnEnumFolder(S->OnEnumFolder());
  }
}

GroveShellAutoComplete::TAutoCompleteContents TPopupAutoCompleteOptions::Contents() const {
  // The value lives in the tree's auto-complete object, so there is no second copy here to keep in
  // step.
  return FPopup->Tree()->AutoComplete()->Contents();
}

void TPopupAutoCompleteOptions::SetContents(GroveShellAutoComplete::TAutoCompleteContents Value) {
  FPopup->Tree()->AutoComplete()->SetContents(Value);
}

void TPopupAutoCompleteOptions::Assign(const TPersistent* Source) {
  TPopupDropDownOptions::Assign(Source);
  if (auto* S = dynamic_cast<const TPopupAutoCompleteOptions*>(Source)) {
    SetContents(S->Contents());
    SetOnAutoCompleteUpdateList(S->OnAutoCompleteUpdateList());
  }
}

void TPopupAutoCompleteOptions::DefineProperties(TFiler* Filer) {
  TPopupDropDownOptions::DefineProperties(Filer);
  // Read and thrown away, and not written: stored forms that carry the property still load.
  Filer->DefineProperty(
      "AlwaysShow", [](TReader& Reader) { Reader.ReadBoolean(); }, nullptr, false);
}

}  // namespace GroveDropDownWnd
