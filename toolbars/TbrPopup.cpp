// Popup windows of submenus: making and placing them, their frame and view, and the popup menu
// component.
#include "toolbars/TbrPopup.h"

#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/MMSystem.h"
#include "platform/gui/WinGdi.h"
#include "toolbars/TbrAnimation.h"
#include "toolbars/TbrCommon.h"

// Opens a submenu as its own window: measures the entries, finds a place for them on the monitor
// and shows the result. ShowPopupWindow leads. It fires the item's popup, makes the window through
// the item's factory, lays out the view, fits the rectangle beside its parent viewer or point,
// hands the window to the parent view and then makes it visible. Becoming visible reaches
// CMShowingChanged, which either starts an animation or shows the window at once. It reads the
// selection and AnimationDirection, so both must be set earlier. TTbrPopupMenu feeds its root item
// into the same path.
TFont* TTbrPopupView::GetFont() {
  if (auto* w = dynamic_cast<TTbrPopupWindow*>(Window())) return w->Font();
  return ToolbarFont();
}

namespace {
TTbrPopupWindow* TbrMakePopupWindow(TComponent* Owner, TTbrView* ParentView, TTbrCustomItem* ParentItem) {
  return new TTbrPopupWindow(Owner, ParentView, ParentItem);
}
}  // namespace

TTbrPopupWindowClass TTbrCustomItem::PopupWindowClass() { return TbrMakePopupWindow; }

TTbrPopupWindow::TTbrPopupWindow(TComponent* AOwner, TTbrView* AParentView, TTbrCustomItem* AParentItem)
    : TCustomControl(AOwner) {
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  TControlStyle cs = ControlStyle();
  cs.Exclude(csCaptureMouse);
  SetControlStyle(cs);
  SetShowHint(true);
  SetColor(clMenu);
  FView = GetViewClass(AParentView, AParentItem);
  // The window takes its own copy of the font, and its view answers with that copy, so a submenu
  // opened from this popup inherits the same font in turn.
  Font()->Assign(AParentView ? AParentView->GetFont() : ToolbarFont());
  // Menu bar style and visible accelerators pass down from the parent view, so a whole chain of
  // menus looks and behaves like the bar it started from.
  if (AParentView) {
    TTbrViewStyle st = FView->Style();
    if (AParentView->Style().Contains(gvsMenuBar)) st.Include(gvsMenuBar);
    FView->SetStyle(st);
    TTbrViewState s = FView->State();
    if (AParentView->State().Contains(vsShowAccels)) s.Include(vsShowAccels);
    FView->SetState(s);
  }
  // CreateParams removes WS_CHILD, so this handle becomes the owner of the popup and not a parent
  // that would clip it.
  SetParentWindow(Application->Handle() ? Application->Handle() : GetDesktopWindow());
}

TTbrPopupWindow::~TTbrPopupWindow() {
  // The animation works on the handle, so it has to end while the handle still exists. Deeper
  // submenus are then closed while this view is still whole.
  if (HandleAllocated()) StopMenuAnimation(Handle());
  if (FView) FView->CloseSubmenus();
  // The view goes before the window it paints in.
  FView.reset();
}

std::unique_ptr<TTbrView> TTbrPopupWindow::GetViewClass(TTbrView* AParentView, TTbrCustomItem* AParentItem) {
  return std::make_unique<TTbrPopupView>(this, AParentView, AParentItem, this, false, false);
}

void TTbrPopupWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = (Params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP)) | WS_POPUP;
  Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  // CS_SAVEBITS lets Windows keep the pixels under the menu and put them back when it closes,
  // which spares the windows below a repaint.
  Params.WindowClass.style |= CS_SAVEBITS;
}

void TTbrPopupWindow::DestroyWindowHandle() {
  // A handle can also be destroyed without the destructor running, for instance when the window is
  // recreated, so the animation is stopped here too.
  if (HandleAllocated()) StopMenuAnimation(Handle());
  TCustomControl::DestroyWindowHandle();
}

void TTbrPopupWindow::Paint() {
  if (FView) FView->DrawAll(Canvas());
}

namespace {
// The 3-pixel frame: a raised edge and a one-pixel ring of the face colour inside it.
void TbrPopupPaintFrame(HWND Wnd, HDC DC, void*) {
  RECT r;
  GetWindowRect(Wnd, &r);
  // Non-client drawing counts from the window's top left corner, so the screen rectangle is moved
  // to (0, 0).
  OffsetRect(&r, -r.left, -r.top);
  // BF_ADJUST shrinks r by the two pixels of the raised edge, so FrameRect below fills the third.
  // Together they make up TbrPopupFrame, and a change to one needs the other. The system brush is
  // not ours to delete.
  DrawEdge(DC, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FrameRect(DC, &r, face);
}
}  // namespace

void TTbrPopupWindow::CMShowingChanged(TMessage& Message) {
  (void)Message;
  const bool showing = Showing();
  // Animation is only for a window that is still hidden and has no selected viewer. A menu opened
  // with its first item selected therefore appears at once, as does one whose parent view has
  // vsChildClosed set.
  if (showing && HandleAllocated() && !IsWindowVisible(Handle()) && FView && !FView->Selected() &&
      !(FView->ParentView() && FView->ParentView()->State().Contains(vsChildClosed))) {
    BOOL animate = FALSE, fade = FALSE;
    SystemParametersInfo(SPI_GETMENUANIMATION, 0, &animate, 0);
    if (animate) {
      SystemParametersInfo(SPI_GETMENUFADE, 0, &fade, 0);
      // A fade needs no direction, but a slide does: with direction 0 and no fade the window is
      // shown plainly below. The early return leaves the showing to the animation.
      if (fade || AnimationDirection != 0) {
        StartMenuAnimation(Handle(), 150, fade != FALSE, AnimationDirection);
        return;
      }
    }
  }
  if (!HandleAllocated()) return;
  if (!showing) StopMenuAnimation(Handle());
  // SWP_NOACTIVATE keeps the activation where it was, so opening a menu does not take it from the
  // form.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (showing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TTbrPopupWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      // LParam points to a RECT or to a structure that begins with one, so one cast serves both
      // forms of the message. A window of 106 x 86 gets a client area of 100 x 80.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      InflateRect(r, -TbrPopupFrame, -TbrPopupFrame);
      Message.Result = 0;
      return;
    }
    case WM_NCPAINT:
      PaintNonClientArea(Handle(), reinterpret_cast<HRGN>(Message.WParam), TbrPopupPaintFrame);
      Message.Result = 0;
      return;
    case WM_PRINT: HandlePrint(Handle(), Message, TbrPopupPaintFrame, nullptr); return;
    case WM_PRINTCLIENT: HandlePrintClient(this, Message); return;
    case WM_ERASEBKGND:
    case WM_PAINT:
      // Ordinary painting and a running animation would draw over each other, so the animation
      // ends first and the message then goes on to the base class.
      if (HandleAllocated()) StopMenuAnimation(Handle());
      break;
    // Swallowed, because the window belongs to whoever opened it and must not be destroyed behind
    // that owner's back.
    case WM_CLOSE: return;
    case TBM_ANIMATIONSTEP: AnimationStep(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_HINTSHOW: {
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      info->HintStr.clear();
      if (FView && FView->Selected()) {
        info->CursorRect = FView->Selected()->BoundsRect;
        info->HintStr = FView->Selected()->Item->HintText();
      }
      Message.Result = 0;
      return;
    }
    default: break;
  }
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------
// Placement

namespace {
RECT TbrViewerScreenRect(TTbrView* View, TTbrItemViewer* V) {
  RECT r = V->BoundsRect;
  // Without a window handle the rectangle stays in the view's own coordinates.
  if (View->Window() && View->Window()->HandleAllocated())
    MapWindowPoints(View->Window()->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// How many of the view's shown viewers lie wholly inside R (screen coordinates).
int TbrCoveredViewers(TTbrView* View, const RECT& R) {
  int n = 0;
  for (int i = 0; i < View->ViewerCount(); ++i) {
    TTbrItemViewer* v = View->Viewers(i);
    if (!v->Show) continue;
    RECT s = TbrViewerScreenRect(View, v);
    if (s.left >= R.left && s.top >= R.top && s.right <= R.right && s.bottom <= R.bottom) ++n;
  }
  return n;
}

bool TbrRectsOverlap(const RECT& A, const RECT& B) {
  RECT x;
  // Rectangles that only share an edge do not intersect, so a popup starting exactly at R.bottom
  // does not count as overlapping its item.
  return IntersectRect(&x, &A, &B) != FALSE;
}

bool TbrIsVerticalBar(TTbrView* V) { return V && V->IsToolbar() && V->Orientation() == voVertical; }
}  // namespace

TTbrPopupWindow* ShowPopupWindow(TTbrCustomItem* Item, TTbrView* ParentView, TTbrItemViewer* ParentViewer,
                                 TPopupAlignment Alignment, POINT Pt, bool SelectFirstItem, bool AsSubmenu) {
  // Comes before the window is made, so that the view is built from the entries as they stand
  // after the popup event.
  Item->PopupSubmenu();
  TTbrView* chevronOwner = Item->ChevronSourceView();
  // A chevron has no entries of its own to show: the popup displays the parent item of the view
  // the chevron belongs to.
  TTbrCustomItem* shown = chevronOwner && chevronOwner->ParentItem() ? chevronOwner->ParentItem() : Item;
  bool preferLeft = ParentView && ParentView->State().Contains(vsOpenedLeft);

  std::unique_ptr<TTbrPopupWindow> window(Item->PopupWindowClass()(nullptr, ParentView, shown));
  TTbrView* view = window->View();
  if (chevronOwner) {
    view->SetChevronOwnerView(chevronOwner);
    view->SetIsToolbar(true);
    TTbrViewStyle st = view->Style();
    if (chevronOwner->Style().Contains(gvsShowHints)) st.Include(gvsShowHints);
    view->SetStyle(st);
  }
  window->HandleNeeded();
  // Selecting before the window becomes visible is what makes CMShowingChanged skip the animation.
  if (SelectFirstItem) view->SetSelected(view->FirstSelectable());
  POINT size{0, 0};
  view->Relayout(size);
  // Taken from the window after the layout, since placement needs the outer size with the frame.
  const int W = window->Width(), H = window->Height();

  // Anchor.
  RECT R, M;
  int X, Y;
  const bool parentVertical = TbrIsVerticalBar(ParentView);
  if (ParentView) {
    R = TbrViewerScreenRect(ParentView, ParentViewer);
    M = ParentView->MonitorRect();
    if (IsRectEmpty(&M)) MonitorRectOfRect(R, false, M);
    if (AsSubmenu) {
      // The shift by the frame width lines up the contents: for an item with right 200 and top 50
      // the window goes to (197, 47) and its client area starts at (200, 50).
      X = R.right - 3;
      Y = R.top - 3;
    } else if (chevronOwner) {
      if (chevronOwner->Orientation() == voVertical) {
        X = R.left - W;
        Y = R.top;
      } else {
        X = R.right - W;
        Y = R.bottom;
      }
    } else if (parentVertical) {
      X = R.left - W;
      Y = R.top;
    } else {
      BOOL right = FALSE;
      SystemParametersInfo(SPI_GETMENUDROPALIGNMENT, 0, &right, 0);
      X = right ? R.right - W : R.left;
      Y = R.bottom;
    }
  } else {
    // An empty rectangle at the point lets the fitting code below treat a point like an item of no
    // size.
    R = RECT{Pt.x, Pt.y, Pt.x, Pt.y};
    X = Pt.x;
    Y = Pt.y;
    if (Alignment == paRight) X -= W;
    else if (Alignment == paCenter) X -= W / 2;
    MonitorRectOfPoint(Pt, false, M);
  }
  view->SetMonitorRect(M);

  // Vertical fit.
  if (Y + H > M.bottom && !parentVertical) {
    // Flips upwards if there is room. With M.bottom 1000, an item from 960 to 980 and H 200, a
    // drop-down at 980 would end at 1180, so it moves to 760; a submenu would move to 783.
    const int y2 = (AsSubmenu ? R.bottom + 3 : R.top) - H;
    if (y2 >= M.top) Y = y2;
  }
  // The bottom is fitted before the top, so a popup taller than the monitor loses its lower end
  // and keeps its first entries.
  if (Y + H > M.bottom) Y = M.bottom - H;
  if (Y < M.top) Y = M.top;

  // Horizontal fit.
  if (AsSubmenu) {
    // Runs at most twice. A chain already opening leftwards stays left unless only the right side
    // has room: with R from 100 to 300, W 150 and M.left 0, left would be -47, so the second pass
    // keeps X at 297. Going left sets vsOpenedLeft, which the next submenu reads as its
    // preference.
    for (;;) {
      if (preferLeft || X + W > M.right) {
        const int x2 = R.left + 3 - W;
        if (preferLeft && X + W <= M.right && x2 < M.left) {
          preferLeft = false;  // left does not fit: go right
          continue;
        }
        X = x2;
        TTbrViewState s = view->State();
        s.Include(vsOpenedLeft);
        view->SetState(s);
      }
      break;
    }
    if (X < M.left) X = M.left;
  } else {
    if (!ParentView && Alignment == paRight && X < M.left) X += W;
    if (X + W > M.right) {
      // Slides back to the monitor edge, except for a left-aligned popup at a point, which flips
      // to end at the point: Pt.x 950 and W 200 give 750.
      if (ParentView || Alignment != paLeft) X = M.right - W;
      else X -= W;
    }
    if (X < M.left) X = M.left;
    if (ParentView) {
      auto at = [&](int x, int y) { return RECT{x, y, x + W, y + H}; };
      if (parentVertical) {
        // The right side wins if it hides fewer of the bar's viewers, or if clamping has pushed
        // the left position over the item itself. Should the item still be covered, the popup goes
        // below or above it.
        if (R.right + W <= M.right) {
          if (TbrCoveredViewers(ParentView, at(R.right, Y)) < TbrCoveredViewers(ParentView, at(X, Y)) ||
              TbrRectsOverlap(at(X, Y), R))
            X = R.right;
        }
        if (TbrRectsOverlap(at(X, Y), R)) {
          Y = R.bottom;
          if (Y + H > M.bottom) Y = R.top - H;
          if (Y < M.top) Y = M.top;
        }
      } else {
        // On a bar with several lines a drop-down from the top line would hide the lines under it,
        // so above is chosen when that covers fewer viewers. If neither keeps the item clear, the
        // popup moves beside it.
        if (R.top - H >= M.top) {
          if (TbrCoveredViewers(ParentView, at(X, R.top - H)) < TbrCoveredViewers(ParentView, at(X, Y)) ||
              TbrRectsOverlap(at(X, Y), R))
            Y = R.top - H;
        }
        if (TbrRectsOverlap(at(X, Y), R)) {
          X = R.right;
          if (X + W > M.right) X = R.left - W;
          if (X < M.left) X = M.left;
        }
      }
    }
  }

  // Direction of the opening animation.
  int dir = 0;
  // Submenus overlap their item by the frame, so centres are compared, not edges. Other popups can
  // combine two bits: one at a point with room below and to the right gets 2 + 4 = 6.
  if (AsSubmenu) {
    dir = (X + W / 2) < (R.left + R.right) / 2 ? tbadLeftwards : tbadRightwards;
  } else {
    if (Y >= R.bottom) dir |= tbadDownwards;
    else if (R.top >= Y + H) dir |= tbadUpwards;
    if (R.left >= X + W) dir |= tbadLeftwards;
    else if (X >= R.right) dir |= tbadRightwards;
  }
  window->AnimationDirection = dir;
  window->SetBounds(X, Y, W, H);

  if (ParentView) {
    // The parent view learns of its open submenu first, and the bar is repainted at once so that
    // its new state is on screen before the menu appears.
    ParentView->SetOpenSubmenu(ParentViewer, view, window.get());
    if (ParentView->IsToolbar() && ParentView->Window() && ParentView->Window()->HandleAllocated())
      UpdateWindow(ParentView->Window()->Handle());
  }
  TTbrViewState s = view->State();
  s.Include(vsDrawInOrder);
  view->SetState(s);
  const bool sound = SoundAssigned("MenuPopup");
  static bool shownOnce = false;
  // The first popup is painted before its sound starts; later ones start the sound first.
  // SND_NOSTOP leaves a sound already playing alone.
  if (sound && shownOnce) PlaySound("MenuPopup", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
  window->SetVisible(true);
  if (!shownOnce) {
    shownOnce = true;
    UpdateWindow(window->Handle());
    if (sound) PlaySound("MenuPopup", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
  }
  return window.release();
}

// ---------------------------------------------------------------------------------
// TTbrPopupMenu

namespace {
void TbrPopupMenuAddItem(void*, TComponent* Container, TTbrCustomItem* Item) {
  // The cast needs a container that TbrIsPopupMenu has accepted.
  static_cast<TTbrPopupMenu*>(Container)->Items()->Add(Item);
}
bool TbrIsPopupMenu(const TObject* Obj) { return dynamic_cast<const TTbrPopupMenu*>(Obj) != nullptr; }
}  // namespace

TTbrPopupMenu::TTbrPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner), FItems(std::make_unique<TTbrRootItem>(this)) {
  FItems->SetRootParentComponent(this);
  FItems->SetOnClick([this](TObject* Sender) { TPopupMenu::DoPopup(Sender); });
  TbrRegisterItemContainer(TbrIsPopupMenu, TbrPopupMenuAddItem, nullptr);
}

TTbrPopupMenu::~TTbrPopupMenu() {
  FItems.reset();
  TbrUnregisterItemContainer(TbrIsPopupMenu, TbrPopupMenuAddItem, nullptr);
}

void TTbrPopupMenu::Popup(int X, int Y) {
  TPopupMenu::DoPopup(this);
  PopupAt(FItems.get(), X, Y, TrackButton() == tbRightButton, Alignment());
}

bool TTbrPopupMenu::IsShortCut(TMessage& Message) { return FItems->IsShortCut(Message); }

void TTbrPopupMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  (void)Root;
  // Collected first, so that a Proc which reorders the entries does not disturb the walk.
  std::vector<TTbrCustomItem*> kids;
  for (int i = 0; i < FItems->Count(); ++i) kids.push_back(FItems->GetItem(i));
  for (TTbrCustomItem* c : kids) Proc(c);
}

void TTbrPopupMenu::SetChildOrder(TComponent* Child, int Order) { FItems->SetChildOrder(Child, Order); }
