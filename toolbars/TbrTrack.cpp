// The tracking loop: the modal loop that runs while a bar button is pressed or a menu is
// open, with its delay timers, selection moves and the keys and mouse of views and
// viewers. UI thread only.
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrView.h"
#include "platform/core/ScopeGuard.h"

namespace {
// Process-wide tracking state: the capture holder and its nesting count, the last cursor
// position seen, the timer window and the views owning its timers (slot index + 1 = ID).
constexpr LONG TbrRefreshX = -2147483647 - 1;
// The outermost loop fills this with its own window. The loop runs only while that window still
// holds the mouse capture, so losing the capture to another window ends tracking.
HWND TbrTrackingWnd = nullptr;
// Only the change from 0 to 1 takes the mouse capture and only the change back to 0 releases it,
// so a nested loop runs on the outer loop's capture.
int TbrTrackingNest = 0;
// An x of TbrRefreshX marks the position as stale: CancelCapture sets it, and the loop then redoes
// hot tracking after the current message even if the mouse has not moved.
POINT TbrLastCursorPos{};
HWND TbrTimerWnd = nullptr;
std::vector<TTbrView*>* TbrTimerList = nullptr;

// Made on first use and made again if the handle has died. A window of their own lets the loop
// tell these timers from others by the message's window.
HWND TbrTimerWindow() {
  if (!TbrTimerWnd || !IsWindow(TbrTimerWnd))
    TbrTimerWnd = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return TbrTimerWnd;
}

// Id is the view's own OpenTimer or CloseTimer field. Zero means not running and takes the first
// free slot: with slots {A, null, B} the new timer gets slot 1 and ID 2. A nonzero Id keeps its
// slot, and SetTimer then restarts the delay.
void TbrStartTimer(TTbrView* V, int& Id) {
  if (Id == 0) {
    if (!TbrTimerList) TbrTimerList = new std::vector<TTbrView*>();
    auto& l = *TbrTimerList;
    std::size_t slot = 0;
    while (slot < l.size() && l[slot]) ++slot;
    if (slot == l.size()) l.push_back(nullptr);
    l[slot] = V;
    Id = static_cast<int>(slot) + 1;
  }
  SetTimer(TbrTimerWindow(), static_cast<UINT_PTR>(Id), static_cast<UINT>(MenuDelay()), nullptr);
}

void TbrStopTimer(int& Id) {
  if (Id == 0) return;
  // KillTimer does not remove a WM_TIMER already in the queue, so the loop must still expect an ID
  // whose slot is empty.
  if (TbrTimerWnd) KillTimer(TbrTimerWnd, static_cast<UINT_PTR>(Id));
  if (TbrTimerList) {
    (*TbrTimerList)[static_cast<std::size_t>(Id - 1)] = nullptr;
    // Slots are emptied, not erased, because the other timers' IDs are positions in this list. The
    // list is freed once no slot is in use.
    bool empty = true;
    for (TTbrView* v : *TbrTimerList) empty = empty && !v;
    if (empty) {
      delete TbrTimerList;
      TbrTimerList = nullptr;
    }
  }
  Id = 0;
}

POINT TbrMessagePos() {
  DWORD p = GetMessagePos();
  // The casts to SHORT keep the sign: on a monitor left of the primary one, a low word of 0xFFF6
  // means -10, not 65526.
  return POINT{static_cast<SHORT>(LOWORD(p)), static_cast<SHORT>(HIWORD(p))};
}

POINT TbrScreenToClient(TWinControl* W, POINT P) {
  ScreenToClient(W->Handle(), &P);
  return P;
}

bool TbrViewHasWindow(TTbrView* V) { return V->Window() && V->Window()->HandleAllocated(); }

// The control under a screen point is the view's window.
bool TbrPointOverView(TTbrView* V, POINT P) { return TbrViewHasWindow(V) && FindDragTarget(P, true) == V->Window(); }

// A snapshot from the root down to the deepest open submenu, root first. Callers walk it backwards
// where the innermost menu must act first.
std::vector<TTbrView*> TbrChain(TTbrView* Root) {
  std::vector<TTbrView*> chain;
  for (TTbrView* v = Root; v; v = v->OpenViewerView()) chain.push_back(v);
  return chain;
}

// The innermost open view is the one that receives keys; without an open submenu that is Root
// itself.
TTbrView* TbrDeepest(TTbrView* Root) {
  TTbrView* v = Root;
  while (v->OpenViewerView()) v = v->OpenViewerView();
  return v;
}

// Case-insensitive equality of one UTF-8 character with a typed UTF-16 character.
bool TbrSameChar(const std::string& A, char16_t Key) {
  std::u16string k(1, Key);
  std::string b = typinfo::WideToUtf8(k);
  // Both foldings are tried because some letters agree in only one of the two directions.
  return AnsiLowerCase(A) == AnsiLowerCase(b) || AnsiUpperCase(A) == AnsiUpperCase(b);
}

// The UTF-8 character at I.
std::string TbrCharAt(const std::string& S, std::size_t I) {
  if (I >= S.size()) return {};
  std::size_t n = 1;
  // The lead byte gives the length: 0xC3 is at least 0xC0 but below 0xE0, so two bytes are taken.
  // An index past the end gives an empty string.
  const auto c = static_cast<unsigned char>(S[I]);
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return S.substr(I, n);
}

// The accelerator character of a caption: the one after the first "&" not doubled.
std::string TbrAccelChar(const std::string& Caption) {
  // For "R&&D &Go" the pair at 1 and 2 is skipped as a literal ampersand, and the "&" at 5 yields
  // "G". The bound leaves out a trailing "&", which has no character after it.
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return TbrCharAt(Caption, i + 1);
  }
  return {};
}
}  // namespace

// ---------------------------------------------------------------------------------
// Selection

TTbrView* TTbrView::RootToolbarView() {
  // Starts with this view itself and returns the nearest toolbar above it. The result is null for
  // a chain that began as a free popup menu, and callers must allow for that.
  for (TTbrView* v = this; v; v = v->FParentView)
    if (v->FIsToolbar) return v;
  return nullptr;
}

void TTbrView::StopTimers() {
  TbrStopTimer(OpenTimer);
  TbrStopTimer(CloseTimer);
}

void TTbrView::CancelCapture() {
  if (!FCapture) return;
  FCapture = false;
  // Items that were frozen during the capture may now be under the mouse, so the next pass of the
  // loop has to look again.
  TbrLastCursorPos.x = TbrRefreshX;
  if (FSelected) FSelected->LosingCapture();
}

// Also called with the unchanged viewer, to refresh whether the mouse is over it. Capture must be
// cancelled before FSelected changes, since CancelCapture notifies the viewer that is still
// selected.
void TTbrView::SetSelected(TTbrItemViewer* Value) {
  const bool isNew = Value != FSelected;
  if (isNew) {
    CancelCapture();
    if (FSelected) FSelected->Leaving();
  }
  TTbrItemViewer* old = FSelected;
  FSelected = Value;
  bool over = false;
  // While a button is held captured, the mouse counts as over it only inside its button part, so
  // sliding off the button or onto its arrow shows it released.
  if (Value && TbrViewHasWindow(this)) {
    const POINT p = TbrMessagePos();
    if (FindDragTarget(p, true) == FWindow) {
      const POINT c = TbrScreenToClient(FWindow, p);
      if (ViewerAtPoint(c) == Value)
        over = !FCapture || Value->InButtonPart(c.x - Value->BoundsRect.left, c.y - Value->BoundsRect.top);
    }
  }
  // With the selection unchanged, a repaint is needed only when a captured button's pressed look
  // may change.
  if (!isNew) {
    if (over == FMouseOverSelected) return;
    FMouseOverSelected = over;
    if (FCapture && Value && Value->Item->Traits().Contains(tbtRepaintOnHover)) InvalidateViewer(Value);
    return;
  }
  FMouseOverSelected = over;
  if (old && old->Item->Traits().Contains(tbtRepaintOnSelect)) InvalidateViewer(old);
  if (Value && Value->Item->Traits().Contains(tbtRepaintOnSelect)) InvalidateViewer(Value);
}

// Updates the mouse-in-view flag and the selection for a screen point; a null P counts as outside.
// AllowNewSelection false lets an existing selection move but does not create one where there was
// none.
void TTbrView::TrackPoint(const POINT* P, bool AllowNewSelection) {
  EnsureLayout();
  // Popups and tracking bars keep their selection when the mouse is elsewhere, so that keyboard
  // selection survives; an idle bar loses its highlight.
  TTbrItemViewer* next = (FIsPopup || FState.Contains(vsTracking)) ? FSelected : nullptr;
  // Must be read before the flag is updated below, because leaving a popup is recognised by the
  // change from in to out.
  const bool wasIn = FState.Contains(vsMouseInView);
  if (P && TbrPointOverView(this, *P)) {
    // Over an empty part, a popup or an idle bar drops its selection, while a tracking bar keeps
    // the last button.
    if (FIsPopup || !FState.Contains(vsTracking)) next = nullptr;
    FState.Include(vsMouseInView);
    if (AllowNewSelection || FSelected)
      if (TTbrItemViewer* v = ViewerAtPoint(TbrScreenToClient(FWindow, *P))) next = v;
  } else {
    FState.Exclude(vsMouseInView);
  }
  // A captured button stays selected wherever the mouse goes, until release or cancellation.
  if (FCapture) next = FSelected;
  if (FIsPopup && next) {
    const bool in = FState.Contains(vsMouseInView);
    // On leaving a popup the selection is dropped, except for an entry whose submenu is open: the
    // mouse is probably on its way there, and the entry must stay marked.
    if (wasIn && !in && !FCapture) {
      if (!FOpenViewer || !next->Item->Traits().Contains(tbtSubmenu)) next = nullptr;
    } else if (in && FParentView) {
      // The mouse may have crossed other parent entries on its way here. Reselecting the entry
      // that opened this popup and stopping the parent's timers keeps this popup from being closed
      // by a pending delay.
      FParentView->SetSelected(FParentView->FOpenViewer);
      FParentView->StopTimers();
    }
  }
  SetSelected(next);
}

void TTbrView::SelectNext(bool Forward) { SetSelected(NextSelectable(FSelected, Forward)); }

// Searches in up to two passes: marked accelerators first, then, unless RequirePrimary, first
// letters. Within a pass an enabled match beats a disabled one. IsOnlyOne tells the caller whether
// it may execute the match or should only select it.
TTbrItemViewer* TTbrView::NextAccelViewer(TTbrItemViewer* From, char16_t Key, bool& IsOnlyOne, bool RequirePrimary) {
  EnsureLayout();
  IsOnlyOne = false;
  const int n = ViewerCount();
  if (n == 0) return nullptr;
  // Without From, -1 makes the search begin at viewer 0.
  int start = -1;
  for (int i = 0; From && i < n; ++i)
    if (Viewers(i) == From) start = i;
  auto candidate = [&](TTbrItemViewer* v, bool primary, bool enabled) {
    if (!v->Show || !v->Item->Visible() || !v->Item->Traits().Contains(tbtSelectable) || !v->CaptionShown())
      return false;
    if (v->Item->Enabled() != enabled) return false;
    std::string cap;
    v->GetCaptionText(cap);
    const std::string acc = TbrAccelChar(cap);
    if (primary) return !acc.empty() && TbrSameChar(acc, Key);
    // First letters count only for captions without an accelerator of their own, and a space does
    // not match here, which leaves it free for the window menu.
    if (!acc.empty() || Key == u' ' || cap.empty()) return false;
    return TbrSameChar(TbrCharAt(cap, 0), Key);
  };
  for (int pass = 0; pass < (RequirePrimary ? 1 : 2); ++pass) {
    const bool primary = pass == 0;
    for (int e = 0; e < 2; ++e) {
      const bool enabled = e == 0;
      // After From, wrapping around; From itself last.
      for (int k = 1; k <= n; ++k) {
        // With n = 4 and start = 1 the order is 2, 3, 0, 1, so repeated presses of one letter
        // cycle through its matches.
        const int i = (start + k + n) % n;
        TTbrItemViewer* v = Viewers(i);
        if (!candidate(v, primary, enabled)) continue;
        if (!enabled) {
          IsOnlyOne = true;
        } else {
          IsOnlyOne = true;
          // Looks at the other n - 1 viewers for a second match of the same kind; one is enough to
          // make the key ambiguous.
          for (int m = 1; m < n; ++m)
            if (candidate(Viewers((i + m) % n), primary, enabled)) {
              IsOnlyOne = false;
              break;
            }
        }
        return v;
      }
    }
  }
  return nullptr;
}

// Called after the bar's selection moved by key: menus that were open follow to the new button,
// unless it refuses automatic opening.
void TTbrView::SyncSubmenu() {
  if (FState.Contains(vsMenuOpen) && FSelected && !FSelected->Item->Traits().Contains(tbtNoAutoOpen)) OpenSubmenu(true);
  else CloseSubmenus();
}

void TTbrView::ShowAccels(bool Show) {
  // Only menu bars hide their underlines; other views show them at all times, and so do menu bars
  // when the system setting asks for it.
  const bool visible = Show || !FStyle.Contains(gvsMenuBar) || KeyboardCuesShown();
  if (visible == FState.Contains(vsShowAccels)) return;
  if (visible) FState.Include(vsShowAccels);
  else FState.Exclude(vsShowAccels);
  for (int i = 0; i < ViewerCount(); ++i) {
    std::string cap;
    Viewers(i)->GetCaptionText(cap);
    if (cap.find('&') != std::string::npos) InvalidateViewer(Viewers(i));
  }
}

// Returns true when tracking should end. An item that opens a submenu returns false and the loop
// goes on, while Enter on a split button clicks it instead of opening its menu. An item that
// cannot be selected ends tracking without a result.
bool TTbrView::ExecuteSelected(TTbrTrackingState& State) {
  TTbrItemViewer* v = FSelected;
  if (!v->Item->Traits().Contains(tbtSplitButton) && OpenSubmenu(true)) {
    if (RootToolbarView() == this) FState.Include(vsMenuOpen);
    return false;
  }
  if (!v->Item->Traits().Contains(tbtSelectable)) return true;
  PromoteViewer(v);
  State.Result->Kind = trClick;
  State.Result->Item = v->Item;
  // Only a click on a button of the bar being tracked is silent.
  State.Result->PlaySound = this != State.Root || State.Root->IsPopup();
  return true;
}

// Sets Key to 0 when the key was handled. An unhandled key keeps its value, which tells the loop
// to translate it into a character for the accelerator search.
void TTbrView::KeyDown(WORD& Key, TShiftState Shift, TTbrTrackingState& State) {
  TTbrView* R = RootToolbarView();
  TTbrView* V = this;
  const bool rVertical = R && R->Orientation() == voVertical;
  auto parentCloses = [&] {
    if (FParentView) FParentView->CloseSubmenus();
  };
  auto openFromBar = [&] {
    if (OpenSubmenu(true)) R->FState.Include(vsMenuOpen);
  };
  auto rMoves = [&](bool Forward) {
    R->SelectNext(Forward);
    R->SyncSubmenu();
  };
  switch (Key) {
    case VK_TAB: SelectNext(!Shift.Contains(ssShift)); break;
    case VK_RETURN:
      if (FSelected && FSelected->Item->Enabled()) {
        if (ExecuteSelected(State)) State.Done = true;
      } else {
        State.Done = true;
      }
      break;
    case VK_MENU:
    case VK_F10: State.Done = true; break;
    case VK_ESCAPE:
      if (V == State.Root) {
        State.Done = true;
      } else if (FParentView) {
        // The parent is copied first, so nothing of this view is read after the close. Escape goes
        // back one level, and back on a bar, menus no longer open by themselves as the selection
        // moves.
        TTbrView* p = FParentView;
        p->CloseSubmenus();
        if (p->IsToolbar()) p->FState.Exclude(vsMenuOpen);
      }
      break;
    case VK_HOME: SetSelected(NextSelectable(nullptr, true)); break;
    case VK_END: SetSelected(NextSelectable(nullptr, false)); break;
    case VK_LEFT:
      // The first condition that holds acts.
      if (V == R && rVertical) openFromBar();
      else if (!R || rVertical) {
        // With a vertical bar or no bar at all, Left closes one level, but not the root menu
        // itself.
        if (V != State.Root) parentCloses();
      } else if (V == R || R == FParentView) rMoves(false);
      else parentCloses();
      break;
    case VK_RIGHT:
      if (V == R && rVertical) openFromBar();
      else if ((V == R || !OpenSubmenu(true)) && R && !rVertical) rMoves(true);
      break;
    case VK_UP:
    case VK_DOWN:
      if (V == R && !rVertical) openFromBar();
      else SelectNext(Key == VK_DOWN);
      break;
    case VK_F1:
      // The nearest selected item with a help context wins, searching from this view up to the
      // root. If none has one, the key is still consumed and tracking continues.
      for (TTbrView* v = this; v; v = v->FParentView)
        if (v->FSelected && v->FSelected->Item->HelpContext() != 0) {
          State.Result->Kind = trHelp;
          State.Result->HelpContext = v->FSelected->Item->HelpContext();
          State.Done = true;
          break;
        }
      break;
    default: return;
  }
  Key = 0;
}

// ---------------------------------------------------------------------------------
// Viewer mouse

void TTbrItemViewer::MouseDown(TShiftState Shift, int X, int Y, TTbrTrackingState& State) {
  // A press on a disabled button of the root bar ends tracking; on a disabled menu entry it does
  // nothing.
  if (!Item->Enabled()) {
    if (View == State.Root && IsToolbarStyle()) State.Done = true;
    return;
  }
  TTbrView* R = View->RootToolbarView();
  if (InButtonPart(X, Y)) {
    // Menu entries are clicked on release, so a press on one needs no action here.
    if (!IsToolbarStyle()) return;
    // Clearing the flag keeps the bar from opening menus while the pressed button is held and the
    // mouse moves.
    if (R == View) {
      TTbrViewState s = View->State();
      s.Exclude(vsMenuOpen);
      View->SetState(s);
    }
    View->CloseSubmenus();
    View->SetCapture(true);
    View->InvalidateViewer(this);
    return;
  }
  if (!View->OpenSubmenu(false)) return;
  // Tested before the flag is set below: the first press on a menu button opens the menu and its
  // release leaves it open, while a second press sets MouseDownOnMenu and its release ends
  // tracking.
  if (R == View && View->State().Contains(vsMenuOpen)) State.MouseDownOnMenu = true;
  if (R) {
    TTbrViewState s = R->State();
    s.Include(vsMenuOpen);
    R->SetState(s);
  }
  // A double click on a menu button clicks the first visible, enabled, selectable entry marked as
  // default, and otherwise just leaves the menu open.
  if (Shift.Contains(ssDouble) && !Item->Traits().Contains(tbtSplitButton)) {
    if (TTbrView* sub = View->OpenViewerView()) {
      for (int i = 0; i < sub->ViewerCount(); ++i) {
        TTbrItemViewer* v = sub->Viewers(i);
        TTbrCustomItem* it = v->Item;
        if (v->Show && it->Visible() && it->Enabled() && it->Traits().Contains(tbtSelectable) &&
            it->ResolvedOptions().Contains(tboDefault)) {
          State.Result->Kind = trClick;
          State.Result->Item = it;
          State.Result->PlaySound = View != State.Root || State.Root->IsPopup();
          State.Done = true;
          return;
        }
      }
    }
  }
}

void TTbrItemViewer::MouseUp(int X, int Y, TTbrTrackingState& State) {
  // Read before CancelCapture clears it, since it is the proof that the press began on this
  // button.
  const bool wasCapture = View->Capture();
  View->CancelCapture();
  const bool isRoot = View == State.Root && !View->IsPopup();
  if (View->MouseOverSelected() && Item->Enabled() && !Item->Traits().Contains(tbtClickThrough)) {
    if (InButtonPart(X, Y) || !Item->Traits().Contains(tbtSubmenu)) {
      // A toolbar button is clicked only if it was also pressed. Menu entries need no earlier
      // press, so one can press the bar button, drag to an entry and release.
      if (IsToolbarStyle() && !wasCapture) return;
      View->PromoteViewer(this);
      State.Result->Kind = trClick;
      State.Result->Item = Item;
      State.Result->PlaySound = !isRoot;
      State.Done = true;
    } else if (isRoot && State.MouseDownOnMenu) {
      State.Done = true;
    }
  } else if (isRoot) {
    // Releasing off the button, or on a disabled or click-through item of the root bar, ends
    // tracking; in a menu the same release leaves it open.
    State.Done = true;
  }
}

// ---------------------------------------------------------------------------------
// The loop

namespace {
void TbrUpdateAllViews(TTbrTrackingState& S, POINT P, bool AllowNewSelection) {
  std::vector<TTbrView*> chain = TbrChain(S.Root);
  TTbrView* captureView = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend() && !captureView; ++it)
    if ((*it)->Capture()) captureView = *it;
  // Deepest first, so that a submenu under the mouse restores its parent's selection before the
  // parent is updated in turn. While a view has capture, the others are left alone.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TTbrView* v = *it;
    if (captureView && v != captureView) continue;
    TTbrItemViewer* old = v->Selected();
    v->TrackPoint(&P, AllowNewSelection);
    TTbrItemViewer* sel = v->Selected();
    // Goes on only if the mouse is in this view, the selection is not already the open entry, and
    // there is a submenu to open or to close.
    if (!v->State().Contains(vsMouseInView) || sel == v->OpenViewer() ||
        !(v->OpenViewer() || (sel && sel->Item->Traits().Contains(tbtSubmenu))))
      continue;
    if (v->IsToolbar()) {
      // A bar nested in a menu opens its submenus on hover; the root bar does so only once a menu
      // has been opened.
      if (v != S.Root && !v->Capture()) {
        TTbrViewState st = v->State();
        st.Include(vsMenuOpen);
        v->SetState(st);
      }
      if (v->State().Contains(vsMenuOpen)) v->OpenSubmenu(false);
    } else {
      // Menus wait for the delay. Moving within one entry leaves the running timer alone, moving
      // to another restarts the open timer, and the close timer is not restarted meanwhile, so the
      // old submenu still closes on time.
      if (!v->OpenTimer) TbrStartTimer(v, v->CloseTimer);
      if (!(v->OpenTimer && sel == old)) TbrStartTimer(v, v->OpenTimer);
    }
  }
}

// The view and viewer a mouse button acts on.
void TbrMouseTarget(TTbrView* Root, POINT P, TTbrView*& View, TTbrItemViewer*& Viewer) {
  // Three choices in order: the view with capture, the view whose selected viewer is under the
  // point, then a view that merely contains the mouse. The last gives a View with a null Viewer,
  // and both stay null when the mouse is in no view.
  std::vector<TTbrView*> chain = TbrChain(Root);
  View = nullptr;
  Viewer = nullptr;
  for (TTbrView* v : chain)
    if (v->Capture()) {
      View = v;
      Viewer = v->Selected();
      return;
    }
  for (TTbrView* v : chain)
    if (v->Selected() && v->State().Contains(vsMouseInView) &&
        v->ViewerAtPoint(TbrScreenToClient(v->Window(), P)) == v->Selected()) {
      View = v;
      Viewer = v->Selected();
      return;
    }
  for (TTbrView* v : chain)
    if (v->State().Contains(vsMouseInView)) {
      View = v;
      return;
    }
}

void TbrHotTrack(TTbrTrackingState& S) {
  TbrUpdateAllViews(S, TbrLastCursorPos, true);
  HCURSOR cursor = nullptr;
  TTbrView* deep = nullptr;
  // The last view with a selection wins, so hint and cursor follow the innermost menu.
  for (TTbrView* v : TbrChain(S.Root))
    if (v->Selected() && TbrViewHasWindow(v)) deep = v;
  if (deep) {
    TTbrItemViewer* sel = deep->Selected();
    if ((deep->Style().Contains(gvsShowHints) || sel->Item->ResolvedOptions().Contains(tboShowHint)) &&
        !deep->Capture()) {
      UpdateWindow(deep->Window()->Handle());
      // Mouse messages go to the capture window during tracking, so a move in the coordinates of
      // the view's own window is made up for the hint code.
      TMessage m{};
      m.Msg = WM_MOUSEMOVE;
      const POINT c = TbrScreenToClient(deep->Window(), TbrLastCursorPos);
      m.LParam = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
      Application->HintMouseMessage(deep->Window(), m);
    } else {
      Application->CancelHint();
    }
    sel->GetCursor(TbrScreenToClient(deep->Window(), TbrLastCursorPos), cursor);
  }
  // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor has to be set by
  // hand.
  SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
}

bool TbrButtonHeld(const TTbrTrackingState& S) {
  return (GetKeyState(VK_LBUTTON) & 0x8000) || (S.TrackRightButton && (GetKeyState(VK_RBUTTON) & 0x8000));
}

TShiftState TbrShiftNow() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) & 0x8000) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) & 0x8000) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) & 0x8000) s.Include(ssAlt);
  return s;
}

POINT TbrMsgScreenPoint(const MSG& M) {
  // Button and move messages carry client coordinates of M.hwnd, here the capture window; the
  // signed casts matter for points left of or above it.
  POINT p{static_cast<SHORT>(LOWORD(M.lParam)), static_cast<SHORT>(HIWORD(M.lParam))};
  ClientToScreen(M.hwnd, &p);
  return p;
}

// A press that ends tracking goes on to the window under it once tracking is over.
void TbrRepostPress(const MSG& M) {
  MSG m;
  // The caller has only peeked at the press. It is taken off the queue here so that it is not also
  // delivered to its original window.
  PeekMessage(&m, M.hwnd, M.message, M.message, PM_REMOVE);
  const POINT s = TbrMsgScreenPoint(M);
  HWND target = WindowFromPoint(s);
  if (!target) return;
  POINT c = s;
  ScreenToClient(target, &c);
  // Posted, not sent, so the target handles it after the loop has returned; the point is converted
  // to the target's client coordinates.
  PostMessage(target, M.message, M.wParam, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
}

// The loop body; true when it ended normally.
void TbrRunLoop(TTbrTrackingState& S, bool InitialMouseDown, bool SelectFirstItem) {
  TTbrView* root = S.Root;
  if (InitialMouseDown) {
    if (TTbrItemViewer* v = root->Selected()) {
      POINT c = TbrScreenToClient(root->Window(), TbrMessagePos());
      // The press that started tracking was already taken from the queue, so it is replayed on the
      // selected viewer.
      v->MouseDown({}, c.x - v->BoundsRect.left, c.y - v->BoundsRect.top, S);
      if (S.Done) return;
    }
  }
  if (root->State().Contains(vsMenuOpen)) root->OpenSubmenu(SelectFirstItem);
  bool first = true;
  for (;;) {
    if (GetCapture() != TbrTrackingWnd) return;
    // WaitMessage does not wake for messages that were already seen in the queue, so the first
    // round goes straight to peeking.
    if (!first) WaitMessage();
    first = false;
    MSG msg;
    // Peeked without removal, so that a press outside can still be passed on. Capture is checked
    // again for each message because handling one may lose it.
    while (GetCapture() == TbrTrackingWnd && PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
        const POINT p = TbrMsgScreenPoint(msg);
        TControl* c = FindDragTarget(p, true);
        bool inChain = false;
        if (auto* pw = dynamic_cast<TTbrPopupWindow*>(c))
          for (TTbrView* v : TbrChain(root)) inChain = inChain || v == pw->View();
        // The press is in none of the open popups. It may still belong to the root bar, but only
        // inside its client area.
        if (!inChain) {
          bool outside = true;
          if (c == root->Window() && !root->IsPopup()) {
            RECT cr = root->Window()->ClientRect();
            outside = !PtInRect(&cr, TbrScreenToClient(root->Window(), p));
          }
          if (outside) {
            TbrRepostPress(msg);
            return;
          }
          if (msg.message == WM_LBUTTONDOWN) {
            root->TrackPoint(&p, true);
            TTbrItemViewer* sel = root->Selected();
            // A press on the bar that hits no item, or one that lets clicks through, ends tracking
            // and is passed on, so the bar can handle it as an ordinary press.
            if (!sel || !root->MouseOverSelected() || sel->Item->Traits().Contains(tbtClickThrough)) {
              TbrRepostPress(msg);
              return;
            }
          }
        }
      }
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) break;
      TTbrView* deepest = TbrDeepest(root);
      switch (msg.message) {
        case WM_CONTEXTMENU:
        case 0x118:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEWHEEL: break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
          Application->CancelHint();
          WORD key = static_cast<WORD>(msg.wParam);
          // While a button is held, keys are ignored except F1.
          if (TbrButtonHeld(S) && key != VK_F1) break;
          // The selected viewer sees the key first and may consume it by setting it to 0; the view
          // gets what is left.
          if (TTbrItemViewer* v = deepest->Selected()) v->KeyDown(key, TbrShiftNow(), S);
          if (key) deepest->KeyDown(key, TbrShiftNow(), S);
          if (S.Done) return;
          // Produces the WM_CHAR or WM_SYSCHAR on which the accelerator search below depends.
          if (key) TranslateMessage(&msg);
          break;
        }
        case WM_CHAR:
        case WM_SYSCHAR: {
          Application->CancelHint();
          if (TbrButtonHeld(S)) break;
          const auto ch = static_cast<char16_t>(msg.wParam);
          bool only = false;
          if (TTbrItemViewer* v = deepest->NextAccelViewer(deepest->Selected(), ch, only, false)) {
            deepest->SetSelected(v);
            // A unique match is carried out as if Enter were pressed; with several, the key only
            // moves the selection.
            if (only) {
              WORD key = VK_RETURN;
              deepest->KeyDown(key, {}, S);
              if (S.Done) return;
            }
          } else if ((ch == u' ' || ch == u'-') && root->IsToolbar() && deepest == root && GetActiveWindow()) {
            S.Result->Kind = trSysMenuKey;
            S.Result->Wnd = GetActiveWindow();
            S.Result->Key = ch;
            return;
          } else {
            MessageBeep(0);
          }
          break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR: Application->CancelHint(); break;
        case WM_TIMER:
          if (msg.hwnd == TbrTimerWnd && TbrTimerList) {
            const auto id = static_cast<std::size_t>(msg.wParam);
            TTbrView* v = id >= 1 && id <= TbrTimerList->size() ? (*TbrTimerList)[id - 1] : nullptr;
            // A late message of a stopped timer: its slot is already empty.
            if (!v) {
              KillTimer(TbrTimerWnd, msg.wParam);
            } else if (static_cast<int>(id) == v->OpenTimer) {
              // Both timers stop first, since this step does the closing as well; a disabled entry
              // closes the old submenu but opens none.
              v->StopTimers();
              v->CloseSubmenus();
              if (v->Selected() && v->Selected()->Item->Enabled()) v->OpenSubmenu(false);
            } else {
              TbrStopTimer(v->CloseTimer);
              v->CloseSubmenus();
            }
          } else {
            DispatchMessage(&msg);
          }
          break;
        case WM_MOUSEMOVE: {
          const POINT p = TbrMsgScreenPoint(msg);
          // Windows also sends moves when the mouse stands still, for instance when a window
          // appears under it. Acting on them would undo a selection made by key.
          if (p.x != TbrLastCursorPos.x || p.y != TbrLastCursorPos.y) {
            TbrLastCursorPos = p;
            TbrHotTrack(S);
          }
          break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
          if (msg.message == WM_RBUTTONDOWN && !S.TrackRightButton) {
            DispatchMessage(&msg);
            break;
          }
          Application->CancelHint();
          // A new press starts afresh: its own release counts, even in a popup that was to ignore
          // one.
          S.MouseDownOnMenu = false;
          TTbrViewState st = root->State();
          st.Exclude(vsIgnoreMouseUp);
          root->SetState(st);
          const POINT p = TbrMsgScreenPoint(msg);
          // Brings selection and in-view flags up to date for this point, since TbrMouseTarget
          // relies on them.
          TbrUpdateAllViews(S, p, true);
          TTbrView* tv;
          TTbrItemViewer* tvr;
          TbrMouseTarget(root, p, tv, tvr);
          if (tvr) {
            const POINT c = TbrScreenToClient(tv->Window(), p);
            TShiftState sh;
            if (msg.message == WM_LBUTTONDBLCLK) sh.Include(ssDouble);
            tvr->MouseDown(sh, c.x - tvr->BoundsRect.left, c.y - tvr->BoundsRect.top, S);
            if (S.Done) return;
          }
          TbrLastCursorPos = msg.pt;
          break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
          if (msg.message == WM_RBUTTONUP && !S.TrackRightButton) {
            DispatchMessage(&msg);
            break;
          }
          const POINT p = TbrMsgScreenPoint(msg);
          TbrUpdateAllViews(S, p, false);
          TTbrView* tv;
          TTbrItemViewer* tvr;
          TbrMouseTarget(root, p, tv, tvr);
          // A release over a viewer is its own affair. Over an empty part of a menu it is ignored;
          // elsewhere it ends tracking, unless the view still has one release to ignore.
          if (tvr) {
            const POINT c = TbrScreenToClient(tv->Window(), p);
            tvr->MouseUp(c.x - tvr->BoundsRect.left, c.y - tvr->BoundsRect.top, S);
            if (S.Done) return;
          } else if (tv && (tv != root || !root->IsToolbar())) {
          } else if (root->State().Contains(vsIgnoreMouseUp)) {
            TTbrViewState s2 = root->State();
            s2.Exclude(vsIgnoreMouseUp);
            root->SetState(s2);
          } else {
            return;
          }
          break;
        }
        default: DispatchMessage(&msg); break;
      }
      // Capture was cancelled while handling this message, so selection, hint and cursor are
      // worked out again at the present position.
      if (TbrLastCursorPos.x == TbrRefreshX) {
        TbrLastCursorPos = msg.pt;
        TbrHotTrack(S);
      }
      std::string hint;
      // The last selected item in the chain overwrites the earlier ones, so the hint is that of
      // the innermost menu.
      for (TTbrView* v : TbrChain(root))
        if (v->Selected()) hint = GetLongHint(v->Selected()->Item->Hint());
      Application->SetHint(hint);
    }
  }
}
}  // namespace

void TTbrView::TrackingLoop(bool InitialMouseDown, bool MenuOpen, TTbrTrackingResult& Result, bool TrackRightButton,
                            bool SelectFirstItem) {
  TTbrTrackingState S;
  S.Root = this;
  S.Result = &Result;
  S.TrackRightButton = TrackRightButton;
  EnsureLayout();
  if (MenuOpen) FState.Include(vsMenuOpen);
  else FState.Exclude(vsMenuOpen);
  FState.Include(vsTracking);
  // A nested loop keeps the outer loop's window as capture holder and does not reset the cursor
  // position.
  if (TbrTrackingNest++ == 0) {
    TbrTrackingWnd = FWindow->Handle();
    GetCursorPos(&TbrLastCursorPos);
    ::SetCapture(TbrTrackingWnd);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }
  auto leave = [&] {
    FState.Exclude(vsTracking);
    if (--TbrTrackingNest == 0) {
      // Released only if still ours; another window may have taken the capture, which is one way
      // the loop ends.
      if (GetCapture() == TbrTrackingWnd) ReleaseCapture();
      TbrTrackingWnd = nullptr;
    }
    Application->SetHint("");
    // Characters left from keys typed during tracking would otherwise reach the focused control as
    // text.
    DrainMessages(WM_CHAR, WM_CHAR);
    DrainMessages(WM_DEADCHAR, WM_DEADCHAR);
    DrainMessages(WM_SYSCHAR, WM_SYSCHAR);
    DrainMessages(WM_SYSDEADCHAR, WM_SYSDEADCHAR);
  };
  // Runs on every way out, exceptions included, so that the nesting count and vsTracking cannot
  // stay set.
  auto finish = core::OnScopeExit([&] {
    CancelCapture();
    leave();
  });
  TbrRunLoop(S, InitialMouseDown, SelectFirstItem);
}

namespace {
// Called after the loop has ended and its menus are closed, because a click, window menu or help
// may run code that must not meet a live tracking state.
void TbrCarryOut(const TTbrTrackingResult& R) {
  switch (R.Kind) {
    case trClick: TbrPostClick(R.Item, R.PlaySound); break;
    case trSysMenuKey: SendMessage(R.Wnd, WM_SYSCOMMAND, SC_KEYMENU, R.Key); break;
    case trHelp: {
      TCustomForm* f = Screen->ActiveForm();
      if (f && f->BorderIcons().Contains(biHelp)) Application->HelpCommand(HELP_CONTEXTPOPUP, R.HelpContext);
      else Application->HelpContext(R.HelpContext);
      break;
    }
    case trNone: break;
  }
}
}  // namespace

// Bit 1 of Options replays the initial press, bit 2 starts with menus open and bit 4 selects the
// first entry, so 6 opens a menu with its first entry selected.
void TTbrView::TrackFromBar(int Options) {
  if (FIsPopup || FState.Contains(vsTracking)) return;
  TTbrTrackingResult result;
  const bool accels = FState.Contains(vsShowAccels);
  // State left from earlier is dropped except for the accelerator underlines, which may have been
  // turned on just before by the keyboard.
  FState = TTbrViewState();
  if (accels) FState.Include(vsShowAccels);
  {
    // The inner block makes this run before the result is carried out: menus close and the
    // mouse-in-view flag is renewed even if the loop throws.
    auto restore = core::OnScopeExit([this] {
      CloseSubmenus();
      POINT p;
      GetCursorPos(&p);
      TrackPoint(&p, false);
    });
    TrackingLoop((Options & 1) != 0, (Options & 2) != 0, result, false, (Options & 4) != 0);
  }
  ShowAccels(false);
  SetSelected(nullptr);
  TbrCarryOut(result);
}

void PopupAt(TTbrCustomItem* Item, int X, int Y, bool TrackRightButton, TPopupAlignment Alignment) {
  TTbrTrackingResult result;
  {
    // The window is owned by this block, so the popup is gone before the chosen item is clicked.
    std::unique_ptr<TTbrPopupWindow> w(ShowPopupWindow(Item, nullptr, nullptr, Alignment, POINT{X, Y}, false, false));
    TTbrViewState s = w->View()->State();
    // The button that called up the menu may still be down. Its release, not yet over an entry,
    // must not close the menu at once.
    s.Include(vsIgnoreMouseUp);
    w->View()->SetState(s);
    w->View()->TrackingLoop(false, false, result, TrackRightButton, false);
  }
  TbrCarryOut(result);
}
