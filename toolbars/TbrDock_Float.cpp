// Floating: the frame a floating window lives in, floating and unfloating, the
// floating window's visibility, owner and always-on-top state.
#include <algorithm>
#include <cstdio>

#include "toolbars/TbrCommon.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrHook.h"
#include "platform/core/Threads.h"
#include "platform/rtl/TypInfo.h"

namespace tbr_dock_float_detail {
// This list holds the windows that currently sit inside their own frame. UpdateFloatingList adds
// and removes them, and the show-state hook walks a copy.
std::vector<TTbrCustomDockableWindow*>& TbrFloatingList() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* list = new std::vector<TTbrCustomDockableWindow*>;
  return *list;
}
}  // namespace tbr_dock_float_detail
using tbr_dock_float_detail::TbrFloatingList;

// The reference is to the live list, so a caller whose loop may float or dock a window should copy
// it first, as TbrShowStateHook does.
const std::vector<TTbrCustomDockableWindow*>& FloatingWindowList() { return TbrFloatingList(); }

namespace tbr_dock_float_detail {
// Floating windows follow the application's activation, their form's showing and hiding,
// and outlive the window that owns their frame.
void TbrShowStateHook(TTbrHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam) {
  (void)WParam;
  // A copy is walked because UpdateVisibility sends messages, and a handler that floats or docks a
  // window would change the live list under the loop.
  const std::vector<TTbrCustomDockableWindow*> list = TbrFloatingList();
  switch (Kind) {
    case hkActivateApp:
      for (TTbrCustomDockableWindow* w : list) w->UpdateVisibility();
      break;
    case hkWindowPosChanged: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(LParam);
      // Plain moves and resizes are left out here. Showing, hiding or a frame change is what can
      // alter whether a floating window should be seen.
      if (!pos || !(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
      for (TTbrCustomDockableWindow* w : list) {
        if (w->FloatingMode() != fmOnTopOfParentForm || !w->HandleAllocated()) continue;
        TCustomForm* f = w->GetToplevelForm();
        // Wnd may also be an ancestor of the form. A form embedded in another window disappears
        // with it, so the ancestor's message has to count too.
        if (f && f->HandleAllocated() && (f->Handle() == Wnd || IsChild(Wnd, f->Handle()))) w->UpdateVisibility();
      }
      break;
    }
    case hkDestroyWindow:
      for (TTbrCustomDockableWindow* w : list) {
        TTbrFloatingWindowParent* frame = w->FloatParent();
        // Windows destroys owned windows together with their owner. Handing the frame to the
        // application's window, or to no owner, lets it survive; the CM_SHOWINGCHANGED handling in
        // FloatDispatch gives it a proper owner again at the next showing.
        if (frame && frame->HandleAllocated() && GetWindow(frame->Handle(), GW_OWNER) == Wnd)
          SetWindowLongPtr(frame->Handle(), GWLP_HWNDPARENT,
                           reinterpret_cast<LONG_PTR>(Application ? Application->Handle() : nullptr));
      }
      break;
    default: break;
  }
}
}  // namespace tbr_dock_float_detail

// Climbs the z-order from Owner and returns the first window that Owner does not own, directly or
// through a chain of owners. With X on top, then A owned by Owner, then Owner, the answer is X, so
// a frame inserted after it lands between X and A. Null means nothing suitable lies above;
// FloatDispatch then uses HWND_TOP.
HWND FindOwnerInsertAfter(HWND Owner, bool Topmost) {
  auto ownedBy = [Owner](HWND W) {
    for (HWND o = GetWindow(W, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
      if (o == Owner) return true;
    return false;
  };
  for (HWND w = GetWindow(Owner, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    if (ownedBy(w)) continue;
    // A topmost window inserted behind a non-topmost one loses its topmost state, so for a topmost
    // frame such windows are passed over.
    if (Topmost && !(GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
    return w;
  }
  return nullptr;
}

// Picks a visible, enabled window of the calling thread to activate, leaving out Except and the
// application's own window. A non-topmost window is preferred, and a topmost one is the second
// choice. The result is null when neither exists, so callers test it.
HWND FindFallbackActiveWindow(HWND Except) {
  struct Search {
    HWND Except, App, Plain = nullptr, Topmost = nullptr;
  } s{Except, Application ? Application->Handle() : nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        // The callback captures nothing so that it converts to a plain function pointer; its state
        // travels through the LPARAM. The enumeration runs before EnumThreadWindows returns, so
        // the pointer to the local struct stays valid.
        auto* s = reinterpret_cast<Search*>(p);
        if (h == s->Except || h == s->App || !IsWindowVisible(h) || !IsWindowEnabled(h)) return TRUE;
        HWND& slot = (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ? s->Topmost : s->Plain;
        // The first hit of either kind is kept, and the enumeration still goes on, because a plain
        // window may come after a topmost one.
        if (!slot) slot = h;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.Plain ? s.Plain : s.Topmost;
}

void TbrRegisterShowStateHook(bool Designing) {
  // These are the kinds the hook's switch handles. A case added there needs its kind added here as
  // well.
  RegisterHookProc(tbr_dock_float_detail::TbrShowStateHook, {hkActivateApp, hkWindowPosChanged, hkDestroyWindow},
                   Designing);
}
void TbrUnregisterShowStateHook() { UnregisterHookProc(tbr_dock_float_detail::TbrShowStateHook); }

int GetSmallCaptionHeight() { return GetSystemMetrics(SM_CYSMCAPTION); }

namespace tbr_dock_float_detail {
// Chooses between the system's DrawCaption (true) and DrawCaptionFallback (false) in
// DrawFloatingNCArea. Changing it repaints nothing by itself.
bool TbrSystemCaptions = true;
}  // namespace tbr_dock_float_detail

void tbrtest::SetSystemCaptionDrawing(bool Available) { tbr_dock_float_detail::TbrSystemCaptions = Available; }

// Paints a whole caption strip with plain GDI calls. R is a copy, so the inset below does not
// reach the caller's rectangle.
void DrawCaptionFallback(HDC DC, RECT R, const std::u16string& Caption, bool Active) {
  HBRUSH fill = GetSysColorBrush(Active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  FillRect(DC, &R, fill);
  InflateRect(&R, -1, 0);
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels; a positive one would be taken as
  // the cell height, which includes internal leading.
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"MS Sans Serif";
  std::copy(std::begin(face), std::end(face), reinterpret_cast<char16_t*>(lf.lfFaceName));
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(DC, font);
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, GetSysColor(Active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  // This measures with whatever font is selected in DC, so the caption font has to be selected
  // before the first call.
  auto width = [DC](const std::u16string& T) {
    SIZE sz{};
    GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(T.c_str()), static_cast<int>(T.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  std::u16string text = Caption;
  // Taken after the one-pixel inset on both sides: a strip 100 wide leaves room for 98 pixels of
  // text.
  const int room = R.right - R.left;
  if (width(text) > room) {
    // Cut before "...", but never below four characters.
    while (text.size() > 4 && width(text + u"...") > room) {
      text.pop_back();
      // The text is UTF-16. If the unit just removed was the second half of a surrogate pair, its
      // first half is now last and must go too, or a broken character would stand before the dots.
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    }
    text += u"...";
  }
  DrawTextW(DC, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &R,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The previous font goes back first, because a font should not be deleted while it is selected
  // in a DC. The fill brush belongs to the system and is not deleted.
  SelectObject(DC, old);
  DeleteObject(font);
}

// Border thickness by window kind. Client area, painting, hit testing and the drag outlines all
// take it from here, which keeps them in agreement.
POINT GetFloatingBorderSize(const TTbrCustomDockableWindow* Window) {
  if (Window->Resizable()) return POINT{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  return POINT{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

// Returns thicknesses, not coordinates. With a border of 4 and a caption of 17, TopLeft is (4, 21)
// and BottomRight is (4, 4), so a client area of 100 by 50 needs a frame of 108 by 75.
void GetFloatingNCArea(const TTbrCustomDockableWindow* Window, POINT& TopLeft, POINT& BottomRight) {
  const POINT b = GetFloatingBorderSize(Window);
  TopLeft = POINT{b.x, b.y + (Window->ShowCaption() ? GetSmallCaptionHeight() : 0)};
  BottomRight = b;
}

// --- the frame ----------------------------------------------------------------------

TTbrFloatingWindowParent::TTbrFloatingWindowParent(TComponent* AOwner) : TCustomForm(AOwner) {
  char name[64];
  // The object's address goes into the name, so two frames alive at the same time never share one.
  std::snprintf(name, sizeof name, "NBFloatingWindowParent_%.8llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
  SetName(name);
}

TTbrFloatingWindowParent::~TTbrFloatingWindowParent() {
  // The back pointer is cleared only while it still points here. A window that has meanwhile been
  // given another frame keeps that one.
  if (FDockableWindow && FDockableWindow->FFloatParent == this) FDockableWindow->FFloatParent = nullptr;
}

void TTbrFloatingWindowParent::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  // Without these class styles a change of size does not invalidate the whole client area, which
  // spares the contents a full repaint while sizing.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  Params.Style = WS_POPUP | WS_BORDER;
  // FDockableWindow and FParentForm are read here, so both must be set before the handle is
  // created. A later change of Resizable is applied to the live window by SetResizable.
  if (FDockableWindow && FDockableWindow->Resizable()) Params.Style |= WS_THICKFRAME;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  // Owned by the form the window belongs to, so it stays above it and goes with it.
  if (FParentForm && FParentForm->HandleAllocated()) Params.WndParent = FParentForm->Handle();
}

// The rectangle is one pixel lower than the caption height; the remaining row is the separating
// line DrawFloatingNCArea adds. AdjustForBorder gives window coordinates. With caption 17, border
// 4 and client width 100 the result is (4, 4, 104, 20), and leaving out the close button brings
// the right edge to 88.
RECT TTbrFloatingWindowParent::GetCaptionRect(bool AdjustForBorder, bool MinusCloseButton) {
  const int ch = GetSmallCaptionHeight();
  RECT r{0, 0, ClientWidth(), ch - 1};
  if (MinusCloseButton) r.right -= ch - 1;
  if (AdjustForBorder && FDockableWindow) {
    const POINT b = GetFloatingBorderSize(FDockableWindow);
    OffsetRect(&r, b.x, b.y);
  }
  return r;
}

// The square at the caption's right end. With the same numbers it is (88, 4, 104, 20), so it
// begins exactly where the shortened caption ends.
RECT TTbrFloatingWindowParent::GetCloseButtonRect(bool AdjustForBorder) {
  RECT r = GetCaptionRect(AdjustForBorder, false);
  r.left = r.right - GetSmallCaptionHeight() + 1;
  return r;
}

void TTbrFloatingWindowParent::SetCloseButtonPressed(bool Value) {
  if (FCloseButtonPressed == Value) return;
  FCloseButtonPressed = Value;
  // The button lies outside the client area, so it is drawn at once through a window DC. Part 4
  // alone redraws the glyph and leaves the caption text untouched.
  if (HandleAllocated() && IsWindowVisible(Handle())) {
    HDC dc = GetWindowDC(Handle());
    DrawFloatingNCArea(dc, 4);
    ReleaseDC(Handle(), dc);
  }
}

// Parts is a bit mask: 1 is the edge and border, 2 the caption with the ground around the close
// button, 4 the button's glyph. DC must have its origin at the window's top left corner, since all
// rectangles are in window coordinates.
void TTbrFloatingWindowParent::DrawFloatingNCArea(HDC DC, int Parts) {
  if (!FDockableWindow) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  OffsetRect(&wr, -wr.left, -wr.top);
  if (Parts & 1) {
    RECT e = wr;
    DrawEdge(DC, &e, EDGE_RAISED, BF_RECT);
    RECT inside = wr;
    InflateRect(&inside, -2, -2);
    const POINT b = GetFloatingBorderSize(FDockableWindow);
    // Despite its name this is everything within the border, the caption strip included. It is
    // clipped out so that the border fill touches neither the contents nor the caption, which part
    // 2 paints.
    RECT client = wr;
    client.left += b.x, client.top += b.y, client.right -= b.x, client.bottom -= b.y;
    SaveDC(DC);
    ExcludeClipRect(DC, client.left, client.top, client.right, client.bottom);
    FillRect(DC, &inside, GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(DC, -1);
  }
  if (!FDockableWindow->ShowCaption()) return;
  const bool close = FDockableWindow->CloseButton();
  if (Parts & 2) {
    RECT cap = GetCaptionRect(true, close);
    UINT flags = DC_TEXT | DC_SMALLCAP | (FDockableWindow->InactiveCaption ? 0 : DC_ACTIVE);
    // Preset to FALSE, so a failing query simply gives a caption without gradient.
    BOOL gradient = FALSE;
    SystemParametersInfo(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    if (gradient) flags |= DC_GRADIENT;
    if (tbr_dock_float_detail::TbrSystemCaptions) DrawCaption(Handle(), DC, &cap, flags);
    else DrawCaptionFallback(DC, cap, typinfo::Utf8ToWide(Caption()), !FDockableWindow->InactiveCaption);
    RECT full = GetCaptionRect(true, false);
    // Fills the caption's last pixel row. With caption 17 and border 4 it covers row 20, and the
    // client area starts at 21.
    RECT line{full.left, full.bottom, full.right, full.bottom + 1};
    FillRect(DC, &line, GetSysColorBrush(COLOR_BTNFACE));
  }
  if (close) {
    RECT r = GetCloseButtonRect(true);
    RECT glyph{r.left, r.top + 2, r.right - 2, r.bottom - 2};
    if (Parts & 2) {
      const int colour = FDockableWindow->InactiveCaption ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION;
      // The glyph is clipped out of the ground, so a call with part 2 alone, as UpdateVisibility
      // makes, changes the caption colour without wiping the glyph.
      SaveDC(DC);
      ExcludeClipRect(DC, glyph.left, glyph.top, glyph.right, glyph.bottom);
      FillRect(DC, &r, GetSysColorBrush(colour));
      RestoreDC(DC, -1);
    }
    if (Parts & 4)
      DrawFrameControl(DC, &glyph, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FCloseButtonPressed ? DFCS_PUSHED : 0));
  }
}

// P is in window coordinates. The caption is tested before the border, and a frame that cannot be
// resized answers HTNOWHERE for its border, so no sizing starts there.
int TTbrFloatingWindowParent::HitTest(POINT P) {
  if (!FDockableWindow) return HTNOWHERE;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (FDockableWindow->ShowCaption()) {
    RECT cap = GetCaptionRect(true, false);
    if (PtInRect(&cap, P)) {
      RECT cb = GetCloseButtonRect(true);
      // The caption rectangle used here includes the button's square. When there is no close
      // button, that square drags the window like the rest of the caption.
      return FDockableWindow->CloseButton() && PtInRect(&cb, P) ? HitCloseButton : HitCaption;
    }
  }
  if (!FDockableWindow->Resizable()) return HTNOWHERE;
  const POINT b = GetFloatingBorderSize(FDockableWindow);
  // How far a corner reaches along an edge. With caption 17 and border 4 it is 20, so on the top
  // border of a frame 200 wide x from 0 to 19 is the top left corner and x from 180 the top right
  // one.
  const int c = GetSmallCaptionHeight() + b.x - 1;
  if (FDockableWindow->DockableWindowStyles.Contains(dwsResizeFromCorners)) {
    if (P.x < b.x) return P.y < c ? HTTOPLEFT : P.y >= h - c ? HTBOTTOMLEFT : HTLEFT;
    if (P.x >= w - b.x - 1) return P.y < c ? HTTOPRIGHT : P.y >= h - c ? HTBOTTOMRIGHT : HTRIGHT;
    if (P.y < b.y) return P.x < c ? HTTOPLEFT : P.x >= w - c ? HTTOPRIGHT : HTTOP;
    if (P.y >= h - b.y - 1) return P.x < c ? HTBOTTOMLEFT : P.x >= w - c ? HTBOTTOMRIGHT : HTBOTTOM;
    return HTNOWHERE;
  }
  // Without corner sizing the top and bottom edges are tested first, so a point in a corner sizes
  // the height.
  if (P.y < b.y) return HTTOP;
  if (P.y >= h - b.y - 1) return HTBOTTOM;
  if (P.x < b.x) return HTLEFT;
  if (P.x >= w - b.x - 1) return HTRIGHT;
  return HTNOWHERE;
}

void TTbrFloatingWindowParent::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      // LParam points to a RECT or to an NCCALCSIZE_PARAMS, depending on WParam. The latter begins
      // with the proposed window rectangle, so the same cast serves both.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      if (FDockableWindow) {
        POINT tl, br;
        GetFloatingNCArea(FDockableWindow, tl, br);
        r->left += tl.x, r->top += tl.y, r->right -= br.x, r->bottom -= br.y;
      }
      Message.Result = 0;
      return;
    }
    case WM_NCPAINT:
      PaintNonClientArea(Handle(), reinterpret_cast<HRGN>(Message.WParam),
                         [this](HWND, HDC DC, void*) { DrawFloatingNCArea(DC, 1 | 2 | 4); });
      Message.Result = 0;
      return;
    case WM_PRINT:
      HandlePrint(
          Handle(), Message, [this](HWND, HDC DC, void*) { DrawFloatingNCArea(DC, 1 | 2 | 4); }, nullptr);
      return;
    case WM_NCHITTEST: {
      // The inherited answer is kept when it is HTCLIENT. Anything else is decided again by
      // HitTest, which knows the caption and borders this class draws itself.
      TCustomForm::Dispatch(Message);
      if (Message.Result == HTCLIENT) return;
      RECT wr;
      GetWindowRect(Handle(), &wr);
      // The casts keep the sign, since monitors left of or above the primary one have negative
      // coordinates: a low word of 0xFFF6 must give -10, not 65526.
      const POINT p{static_cast<SHORT>(LOWORD(Message.LParam)) - wr.left,
                    static_cast<SHORT>(HIWORD(Message.LParam)) - wr.top};
      Message.Result = HitTest(p);
      return;
    }
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      // The system's default minimum tracking size would otherwise keep the frame larger than a
      // small window needs.
      mmi->ptMinTrackSize = POINT{1, 1};
      mmi->ptMaxTrackSize = POINT{32767, 32767};
      Message.Result = 0;
      return;
    }
    // The frame is shown when both its own Showing state and ShouldShow agree. FloatDispatch
    // therefore sets ShouldShow before it sends this message.
    case CM_SHOWINGCHANGED:
      if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     (Showing() && ShouldShow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOSIZE | SWP_NOMOVE |
                         SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    case WM_NCLBUTTONDOWN:
      if (FDockableWindow && Message.WParam == static_cast<WPARAM>(HitCloseButton)) {
        RECT b = GetCloseButtonRect(true);
        RECT wr;
        GetWindowRect(Handle(), &wr);
        // The button rectangle is in window coordinates and is moved to screen coordinates for the
        // tracking.
        OffsetRect(&b, wr.left, wr.top);
        TTbrCustomDockableWindow* w = FDockableWindow;
        if (TrackButtonPress(Handle(), b, [this](bool Down) { SetCloseButtonPressed(Down); })) w->Close();
        return;
      }
      if (FDockableWindow && Message.WParam == static_cast<WPARAM>(HitCaption)) {
        // The message carries screen coordinates, while DragWindow expects client coordinates of
        // the dockable window. On the caption y is normally negative, because the caption lies
        // above that client area.
        POINT p{static_cast<SHORT>(LOWORD(Message.LParam)), static_cast<SHORT>(HIWORD(Message.LParam))};
        ::ScreenToClient(FDockableWindow->Handle(), &p);
        FDockableWindow->DragWindow(p);
        return;
      }
      if (FDockableWindow && FDockableWindow->Resizable() && Message.WParam >= HTLEFT &&
          Message.WParam <= HTBOTTOMRIGHT) {
        // HTLEFT to HTBOTTOMRIGHT are consecutive, so the subtraction gives the handles 0 to 7
        // that DragSize decodes: 0 is left, 2 top, 3 top left, 7 bottom right. Returning
        // afterwards keeps Windows from starting its own sizing loop.
        FDockableWindow->DragSize(static_cast<int>(Message.WParam) - HTLEFT);
        return;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      if (FDockableWindow && Message.WParam == static_cast<WPARAM>(HitCaption)) {
        FDockableWindow->DoubleClickToggle();
        return;
      }
      break;
    case WM_MOUSEACTIVATE: {
      // The frame never takes activation from its form: it comes to the top and the form
      // stays (or becomes) the active window.
      Message.Result = MA_NOACTIVATE;
      SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      if (FDockableWindow && FDockableWindow->FloatingMode() == fmOnTopOfParentForm &&
          FDockableWindow->ActivateParent && GetActiveWindow() != Handle() && FParentForm &&
          FParentForm->HandleAllocated()) {
        if (GetActiveWindow() != FParentForm->Handle()) SetActiveWindow(FParentForm->Handle());
      }
      return;
    }
    case WM_ACTIVATE: {
      const bool active = LOWORD(Message.WParam) != WA_INACTIVE;
      if (FParentForm && FParentForm->HandleAllocated()) {
        // The form's title bar is drawn active or inactive together with the frame, so the two
        // look like one active window.
        SendMessage(FParentForm->Handle(), WM_NCACTIVATE, active ? TRUE : FALSE, 0);
        // Activated anyway: the activation goes on to the form (or, while the frame is
        // hidden, to another window of the thread).
        if (active && reinterpret_cast<HWND>(Message.LParam) != FParentForm->Handle()) {
          if (IsWindowVisible(Handle())) SetActiveWindow(FParentForm->Handle());
          else if (HWND other = FindFallbackActiveWindow(Handle())) SetActiveWindow(other);
        }
      }
      Message.Result = 0;
      return;
    }
    case WM_CLOSE:
      // Alt+F4 on the frame closes the form, never the frame by itself.
      if (FDockableWindow)
        if (TCustomForm* f = FDockableWindow->GetToplevelForm(); f && f->HandleAllocated())
          SendMessage(f->Handle(), WM_CLOSE, 0, 0);
      Message.Result = 0;
      return;
    case CM_DIALOGKEY:
      // A non-negative key state means the key is up, so this is Escape without modifiers. It
      // hands the focus back to the form, and the result 1 marks the key as used.
      if (Message.WParam == VK_ESCAPE && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
          GetKeyState(VK_MENU) >= 0 && FParentForm) {
        if (FParentForm->CanFocus()) FParentForm->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
    case WM_NCRBUTTONUP:
      if (FDockableWindow) {
        // LParam already holds screen coordinates, which is what WM_CONTEXTMENU carries, so it is
        // passed on unchanged.
        SendMessage(FDockableWindow->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FDockableWindow->Handle()),
                    Message.LParam);
        return;
      }
      break;
    default: break;
  }
  TCustomForm::Dispatch(Message);
}

// --- the floating window's side -----------------------------------------------------

void TTbrCustomDockableWindow::SetFloating(bool Value) {
  if (FFloating == Value) return;
  // FFloating is not assigned here: docking back and floating are both expressed through
  // SetParent, below.
  TCustomForm* form = GetToplevelFormOrRaise();
  if (!Value) {
    SetParent(form);
    return;
  }
  // A frame that already belongs to this form is used again, for example one kept during a smooth
  // drag; otherwise a new one is built.
  if (!FFloatParent || FFloatParent->FParentForm != form) {
    // The frame is owned locally until it is complete. An exception on the way deletes it and
    // leaves FFloatParent as it was.
    auto frame = std::make_unique<TTbrFloatingWindowParent>(nullptr);
    // Both links must stand before HandleNeeded, because CreateParams takes the owner and the
    // sizing border from them.
    frame->FParentForm = form;
    frame->FDockableWindow = this;
    frame->SetCaption(Caption());
    frame->SetBorderStyle(bsToolWindow);
    frame->HandleNeeded();
    POINT tl, br;
    GetFloatingNCArea(this, tl, br);
    // The non-client thicknesses are added so that the frame's client area comes out as large as
    // the window's present one.
    frame->SetBounds(0, 0, ClientWidth() + tl.x + br.x, ClientHeight() + tl.y + br.y);
    frame->SetShowHint(true);
    frame->ShouldShow = true;
    frame->SetVisible(true);
    FFloatParent = frame.release();
  }
  // Asks to be told when the form is destroyed, so that FloatNotification can drop the frame that
  // refers to it.
  form->FreeNotification(this);
  SetParent(FFloatParent);
  SetBounds(0, 0, Width(), Height());
}

void TTbrCustomDockableWindow::UpdateFloatingList() {
  auto& list = TbrFloatingList();
  auto it = std::find(list.begin(), list.end(), this);
  if (FFloating && FFloatParent && Parent() == FFloatParent) {
    if (it == list.end()) list.push_back(this);
    // Applied on every call while floating, so a position that SetFloatingPosition stored before
    // the window floated takes effect here.
    FFloatParent->SetBounds(FloatingPosition.x, FloatingPosition.y, FFloatParent->Width(), FFloatParent->Height());
  } else if (it != list.end()) {
    list.erase(it);
  }
}

void TTbrCustomDockableWindow::UpdateTopmost() {
  if (!FFloatParent || !FFloatParent->HandleAllocated() || !HandleAllocated()) return;
  HWND frame = FFloatParent->Handle();
  bool want;
  if (FFloatingMode == fmOnTopOfAllForms) {
    // A disabled window gives up its topmost place. FloatDispatch calls again on WM_ENABLE, so the
    // place returns when the window is enabled.
    want = IsWindowEnabled(Handle()) != FALSE;
  } else {
    HWND owner = GetWindow(frame, GW_OWNER);
    // Otherwise the frame follows its owner, which must be set before this call; without an owner
    // it is not topmost.
    want = owner && (GetWindowLongPtr(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
  const bool is = (GetWindowLongPtr(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Skipped when nothing changes, since HWND_TOPMOST would also raise the frame above the other
  // topmost windows again.
  if (want != is)
    SetWindowPos(frame, want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TTbrCustomDockableWindow::SetFloatingPosition(POINT Value) {
  FloatingPosition = Value;
  if (FFloating && FFloatParent)
    FFloatParent->SetBounds(Value.x, Value.y, FFloatParent->Width(), FFloatParent->Height());
}

void TTbrCustomDockableWindow::KeepOnScreen(bool OnlyIfFullyOffscreen) {
  if (!FFloating || !FFloatParent) return;
  TTbrFloatingWindowParent* f = FFloatParent;
  RECT r = f->BoundsRect(), wa;
  MonitorRectOfRect(r, true, wa);
  RECT meet;
  // In this mode any overlap with the work area is enough to leave the frame alone; without it the
  // frame is pushed inside.
  if (OnlyIfFullyOffscreen && IntersectRect(&meet, &r, &wa)) return;
  // In this order, so the left and top edges win over a frame larger than the area.
  if (r.right > wa.right) OffsetRect(&r, wa.right - r.right, 0);
  if (r.bottom > wa.bottom) OffsetRect(&r, 0, wa.bottom - r.bottom);
  // For an area from 0 to 1000 and a frame from 100 to 1300, the right edge rule gives -200 to
  // 1000, and this one then gives 0 to 1200: the left edge is visible and the excess hangs out on
  // the right.
  if (r.left < wa.left) OffsetRect(&r, wa.left - r.left, 0);
  if (r.top < wa.top) OffsetRect(&r, 0, wa.top - r.top);
  f->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Kept equal to the frame's real place, or UpdateFloatingList would move it back to the old one.
  FloatingPosition = POINT{r.left, r.top};
}

bool TTbrCustomDockableWindow::ShouldBeVisible() {
  bool show = Visible() && FHideLock == 0;
  // All parents must be visible, except the frame: its showing is derived from this very result,
  // so it must not decide it.
  for (TWinControl* p = Parent(); p && show; p = p->Parent()) show = p->Visible() || p == FFloatParent;
  if (!show || !FFloating) return show;
  if (FFloatingMode == fmOnTopOfParentForm) {
    TCustomForm* form = GetToplevelForm();
    if (form) {
      if (!form->HandleAllocated()) return false;
      if (Application && Application->Handle() && IsIconic(Application->Handle())) return false;
      // Windows hides owned windows when their owner is minimized but not when it is merely
      // hidden, so the hidden form has to be tested explicitly.
      if (!IsWindowVisible(form->Handle()) || IsIconic(form->Handle())) return false;
    }
  }
  if (HideWhenInactive && !ActiveWindowExists()) return false;
  return true;
}

void TTbrCustomDockableWindow::UpdateVisibility() {
  // An inactive caption is for floating windows that stay in view while the application is
  // inactive; with HideWhenInactive the window is hidden instead.
  const bool inactive = FFloating && !HideWhenInactive && !ActiveWindowExists();
  if (inactive != InactiveCaption) {
    InactiveCaption = inactive;
    if (FFloatParent && FFloatParent->HandleAllocated() && IsWindowVisible(FFloatParent->Handle())) {
      HDC dc = GetWindowDC(FFloatParent->Handle());
      FFloatParent->DrawFloatingNCArea(dc, 2);
      ReleaseDC(FFloatParent->Handle(), dc);
    }
  }
  // The real state is compared with the wanted one and the message goes out only on a difference,
  // so frequent calls from the hook cause no needless work.
  if (HandleAllocated() && (IsWindowVisible(Handle()) != FALSE) != ShouldBeVisible()) Perform(CM_SHOWINGCHANGED, 0, 0);
}

// Returns true when the message is fully dealt with and false when it is not.
bool TTbrCustomDockableWindow::FloatDispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_SHOWINGCHANGED: {
      const bool show = ShouldBeVisible();
      if (FFloating && FFloatParent && Parent() == FFloatParent && FFloatParent->HandleAllocated()) {
        HWND frame = FFloatParent->Handle();
        if (show) {
          HWND owner = nullptr;
          if (FFloatingMode == fmOnTopOfAllForms) owner = Application ? Application->Handle() : nullptr;
          else if (TCustomForm* f = GetToplevelForm(); f && f->HandleAllocated()) owner = f->Handle();
          // The owner is changed only when it differs, which also repairs a frame the hook had
          // handed to the application's window.
          if (owner && reinterpret_cast<HWND>(GetWindowLongPtr(frame, GWLP_HWNDPARENT)) != owner) {
            SetWindowLongPtr(frame, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
            if (FFloatingMode == fmOnTopOfParentForm) {
              // Just above the new owner's other windows, below what is above them.
              const bool topmost = (GetWindowLongPtr(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
              HWND after = FindOwnerInsertAfter(owner, topmost);
              SetWindowPos(frame, after ? after : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
          }
        }
        // The order matters: UpdateTopmost reads the owner set above, and ShouldShow must be
        // current before the frame handles its own CM_SHOWINGCHANGED.
        UpdateTopmost();
        FFloatParent->ShouldShow = show;
        FFloatParent->Perform(CM_SHOWINGCHANGED, 0, 0);
      }
      if (HandleAllocated()) {
        // Asked before the call below, because hiding the active window can itself move the
        // activation.
        const bool wasActive = GetActiveWindow() == Handle();
        SetWindowPos(
            Handle(), nullptr, 0, 0, 0, 0,
            (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!show && wasActive)
          if (HWND other = FindFallbackActiveWindow(Handle())) SetActiveWindow(other);
      }
      return true;
    }
    case CM_TEXTCHANGED:
      if (FFloatParent) FFloatParent->SetCaption(Caption());
      return false;
    case WM_ENABLE:
      TCustomControl::Dispatch(Message);
      if (FFloatingMode == fmOnTopOfAllForms) UpdateTopmost();
      return true;
    default: return false;
  }
}

void TTbrCustomDockableWindow::FloatNotification(TComponent* AComponent) {
  // The form of the frame goes: the frame goes with this window's floating.
  if (FFloatParent && AComponent == FFloatParent->FParentForm) {
    TTbrFloatingWindowParent* f = FFloatParent;
    f->FParentForm = nullptr;  // half gone already
    // A window that is docked elsewhere and merely has a frame left over skips this part and loses
    // just the frame.
    if (Parent() == f) {
      DestroyHandle();
      TCustomControl::SetParent(nullptr);
      SyncPlace();
      UpdateFloatingList();
    }
    // Both links are cut before the deletion. The frame's destructor then leaves this window
    // alone, and painting or hit testing during its destruction returns early on the null pointer.
    FFloatParent = nullptr;
    f->FDockableWindow = nullptr;
    delete f;
  }
}

void TTbrCustomDockableWindow::SetCloseButton(bool Value) {
  if (FCloseButton == Value) return;
  FCloseButton = Value;
  if (FFloatParent && FFloatParent->HandleAllocated() && IsWindowVisible(FFloatParent->Handle())) {
    HDC dc = GetWindowDC(FFloatParent->Handle());
    // The caption is drawn too, not just the glyph, because its text area becomes narrower or
    // wider with the button.
    FFloatParent->DrawFloatingNCArea(dc, 2 | 4);
    ReleaseDC(FFloatParent->Handle(), dc);
  }
}

void TTbrCustomDockableWindow::SetResizable(bool Value) {
  if (FResizable == Value) return;
  FResizable = Value;
  if (FFloating && FFloatParent && FFloatParent->HandleAllocated()) {
    // The sizing border is a style of the frame's window: changed in place, so the
    // frame keeps its handle and the window inside it.
    HWND frame = FFloatParent->Handle();
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(frame, GWL_STYLE));
    style = Value ? (style | WS_THICKFRAME) : (style & ~static_cast<DWORD>(WS_THICKFRAME));
    SetWindowLongPtr(frame, GWL_STYLE, static_cast<LONG_PTR>(style));
    // Windows applies a changed frame style after SWP_FRAMECHANGED, which makes it send
    // WM_NCCALCSIZE again; the client area then has the new border thickness when Arrange runs.
    SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Arrange();
  }
}

void TTbrCustomDockableWindow::SetShowCaption(bool Value) {
  if (FShowCaption == Value) return;
  FShowCaption = Value;
  if (FFloating && FFloatParent && FFloatParent->HandleAllocated()) {
    // The caption is no window style: its height enters through WM_NCCALCSIZE, so forcing that
    // message is enough to add or remove the strip before Arrange runs.
    SetWindowPos(FFloatParent->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Arrange();
  }
}

void TTbrCustomDockableWindow::SetFloatingMode(TTbrFloatingMode Value) {
  if (FFloatingMode == Value) return;
  FFloatingMode = Value;
  // Sent even if the visibility stays the same, unlike in UpdateVisibility, because the new mode
  // may call for another owner and topmost state.
  if (HandleAllocated()) Perform(CM_SHOWINGCHANGED, 0, 0);
}
