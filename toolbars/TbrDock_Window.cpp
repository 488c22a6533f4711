// The dockable window: its place (docked, floating, on a form), re-parenting that keeps
// the window handle, its docked frame sizes, arranging and sizing.
#include <algorithm>
#include <cstdio>

#include "toolbars/TbrCommon.h"
#include "toolbars/TbrConsts.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrHook.h"
#include "platform/core/ScopeGuard.h"

TTbrCustomDockableWindow::TTbrCustomDockableWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle cs = ControlStyle();
  cs.Include(csAcceptsControls);
  cs.Include(csClickEvents);
  cs.Include(csSetCaption);
  cs.Include(csDoubleClicks);
  cs.Exclude(csOpaque);
  cs.Exclude(csCaptureMouse);
  SetControlStyle(cs);
  SetColor(clBtnFace);
  TbrRegisterShowStateHook(ComponentState().Contains(csDesigning));
}

TTbrCustomDockableWindow::~TTbrCustomDockableWindow() {
  // Destroying() comes first: it sets csDestroying, which keeps DoDockChangingHidden and the
  // SetParent events quiet for the rest of the teardown.
  Destroying();
  TbrUnregisterShowStateHook();
  for (TTbrDock* d : {FCurrentDock, FLastDock})
    if (d) {
      d->FDockList.erase(std::remove(d->FDockList.begin(), d->FDockList.end(), this), d->FDockList.end());
      d->FVisibleList.erase(std::remove(d->FVisibleList.begin(), d->FVisibleList.end(), this), d->FVisibleList.end());
    }
  FFloating = false;
  UpdateFloatingList();
  if (TTbrFloatingWindowParent* f = FFloatParent) {
    // The window is taken out of its frame before the frame is deleted, and both pointers between
    // them are cleared, so neither side reaches the other during deletion. The base SetParent is
    // called by name to bypass this class's docking logic.
    FFloatParent = nullptr;
    if (Parent() == f) {
      DestroyHandle();
      TCustomControl::SetParent(nullptr);
    }
    f->FDockableWindow = nullptr;
    delete f;
  }
}

// The close button fixes the size at 14 whatever the style, even dhNone, because the button has to
// fit in the handle.
int TTbrCustomDockableWindow::DragHandleSize() const {
  if (FCloseButtonWhenDocked) return 14;
  switch (FDragHandleStyle) {
    case dhDouble: return 9;
    case dhSingle: return 6;
    default: return 0;
  }
}

// The handle is added to the left margin in a horizontal dock and to the top one in a vertical
// dock. A vertical dock with dhSingle, no close button and dragging allowed gives 2, 8 and 2, 2.
void TTbrCustomDockableWindow::GetDockedNCArea(bool Vertical, POINT& TopLeft, POINT& BottomRight) const {
  TopLeft = POINT{2, 2};
  BottomRight = POINT{2, 2};
  if (FCurrentDock && FCurrentDock->AllowDrag()) (Vertical ? TopLeft.y : TopLeft.x) += DragHandleSize();
}

POINT TTbrCustomDockableWindow::GetDockedNCSize() const {
  if (!FDocked || !FCurrentDock) return POINT{0, 0};
  POINT tl, br;
  GetDockedNCArea(FCurrentDock->IsVertical(), tl, br);
  return POINT{tl.x + br.x, tl.y + br.y};
}

void TTbrCustomDockableWindow::AddDockedNCSize(POINT& Size, bool Vertical) const {
  POINT tl, br;
  GetDockedNCArea(Vertical, tl, br);
  Size.x += tl.x + br.x;
  Size.y += tl.y + br.y;
}

// FDocked is true only together with a non-null FCurrentDock; SyncPlace, SetParent and
// Notification change the two as a pair, and this test relies on it.
bool TTbrCustomDockableWindow::CanDrag() const { return (FDocked && FCurrentDock->AllowDrag()) || FFloating; }

// Pt is in client coordinates. Over is written only when a child is hit, so the caller must pass
// it in as false.
void TTbrCustomDockableWindow::IsPointOverChild(POINT Pt, bool& Over) {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || IsChildControlTransparent(c)) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, Pt)) {
      Over = true;
      return;
    }
  }
}

TCustomForm* TTbrCustomDockableWindow::GetToplevelForm() const {
  for (TWinControl* p = Parent(); p; p = p->Parent()) {
    if (auto* f = dynamic_cast<TTbrFloatingWindowParent*>(p)) return f->ParentForm();
    if (auto* f = dynamic_cast<TCustomForm*>(p)) return f;
  }
  return nullptr;
}

TCustomForm* TTbrCustomDockableWindow::GetToplevelFormOrRaise() const {
  TCustomForm* f = GetToplevelForm();
  if (!f) {
    char text[512];
    std::snprintf(text, sizeof text, STBNoParentWindow, Name().c_str());
    throw EInvalidOperation(text);
  }
  return f;
}

void TTbrCustomDockableWindow::SyncPlace() {
  FCurrentDock = dynamic_cast<TTbrDock*>(Parent());
  FDocked = FCurrentDock != nullptr;
  FFloating = dynamic_cast<TTbrFloatingWindowParent*>(Parent()) != nullptr;
}

void TTbrCustomDockableWindow::RecomputeFrame() {
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, which is where new handle margins
  // take effect.
  if (HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (FDocked) Arrange();
}

void TTbrCustomDockableWindow::DoDockChangingHidden(bool AFloating, TTbrDock* Dock) {
  if (!ComponentState().Contains(csDestroying) && OnDockChangingHidden) OnDockChangingHidden(this, AFloating, Dock);
}

void TTbrCustomDockableWindow::DoMove() {
  if (!ComponentState().Contains(csLoading) && FOnMoveDisable == 0 && OnMove) OnMove(this);
}

// OnDockChanging and OnRecreating run before anything is altered, OnRecreated and OnDockChanged
// once the locks taken here are down; none of them fires while destroying, for a null parent or
// when the parent stays the same.
void TTbrCustomDockableWindow::SetParent(TWinControl* AParent) {
  TWinControl* old = Parent();
  if (AParent == old) {
    SyncPlace();
    UpdateFloatingList();
    return;
  }
  auto* newDock = dynamic_cast<TTbrDock*>(AParent);
  auto* oldDock = dynamic_cast<TTbrDock*>(old);
  const bool newFloating = dynamic_cast<TTbrFloatingWindowParent*>(AParent) != nullptr;
  const bool destroying = ComponentState().Contains(csDestroying);
  if (!destroying && AParent) {
    if (OnDockChanging) OnDockChanging(this, newFloating, newDock);
    if (OnRecreating) OnRecreating(this);
  }
  ++FHideLock;
  ++FOnMoveDisable;
  {
    // Always, whatever fails below: the locks come down in this order.
    const auto unlock = core::OnScopeExit([&] {
      // The postponed layout runs while FArrangeDisable is still raised, so a resize does not call
      // SizeChanging, and before the docks are released, so that they arrange afterwards.
      --FUpdateLock;
      if (FUpdateLock == 0 && FArrangeNeeded) Arrange();
      --FArrangeDisable;
      if (newDock) newDock->EndArrangeUpdate();
      if (oldDock) oldDock->EndArrangeUpdate();
      --FOnMoveDisable;
      --FHideLock;
      UpdateVisibility();
    });
    // The counters the finally step undoes are taken before anything can fail.
    ++FUpdateLock;
    ++FArrangeDisable;
    if (oldDock) oldDock->BeginArrangeUpdate();
    if (newDock) newDock->BeginArrangeUpdate();
    UpdateVisibility();
    if (AParent) DoDockChangingHidden(newFloating, newDock);
    CurrentSize = 0;
    if (oldDock) {
      // With FUseLastDock the old dock keeps the window in its dock list and loses it only from
      // the visible list.
      if (!FUseLastDock) oldDock->ChangeDockList(false, this);
      oldDock->ChangeVisibleList(this, true);
    }
    if (AParent) {
      // The window handle moves with the window: taken from the framework while the
      // framework parent changes, then given back and re-parented in the window system.
      {
        auto sync = core::OnScopeFailure([this] { SyncPlace(); });
        HWND h = FHandle;
        // With FHandle empty the framework's SetParent(nullptr) has no window to destroy, so the
        // real one can survive the move.
        FHandle = nullptr;
        const bool showing = FShowing;
        const auto giveBack = core::OnScopeExit([&] {
          if (h && !FHandle) {
            FHandle = h;
            FShowing = showing;
          }
        });
        TCustomControl::SetParent(nullptr);
        // These must be right before SWP_FRAMECHANGED below, because WM_NCCALCSIZE picks the frame
        // margins from FDocked and FCurrentDock.
        FCurrentDock = newDock;
        FDocked = newDock != nullptr;
        FFloating = newFloating;
        FHandle = h;
        FShowing = showing;
        if (h && AParent->HandleAllocated()) {
          ::SetParent(h, AParent->Handle());
          SetWindowPos(h, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (h) {
          // No window to move into yet: the handle is made again under the new parent.
          DestroyHandle();
        }
        TCustomControl::SetParent(AParent);
        EffectiveDockRow = -1;
      }
    } else {
      TCustomControl::SetParent(nullptr);
      SyncPlace();
    }
    if (auto* oldFrame = dynamic_cast<TTbrFloatingWindowParent*>(old); oldFrame && !SmoothDragging) {
      if (oldFrame == FFloatParent) FFloatParent = nullptr;
      oldFrame->FDockableWindow = nullptr;
      delete oldFrame;
    }
    if (newDock) {
      // SetLastDock adds the window to the dock's list itself, and returns early if this dock was
      // already the last one, since the window is then still in that list; the visible list needs
      // its own call.
      if (FUseLastDock) {
        SetLastDock(newDock);
        newDock->ChangeVisibleList(this, false);
      } else {
        newDock->ChangeDockList(true, this);
      }
    }
    UpdateFloatingList();
    // FUpdateLock is still raised, so this only sets FArrangeNeeded; the layout itself runs in the
    // unlock step above, or in EndUpdate if an outer lock remains.
    Arrange();
  }
  if (Parent()) DoMove();
  if (!destroying && AParent) {
    if (OnRecreated) OnRecreated(this);
    if (OnDockChanged) OnDockChanged(this);
  }
}

void TTbrCustomDockableWindow::SetCurrentDock(TTbrDock* Value) {
  if (ComponentState().Contains(csLoading)) return;
  if (Value) SetParent(Value);
  else SetParent(GetToplevelFormOrRaise());
}

void TTbrCustomDockableWindow::SetDefaultDock(TTbrDock* Value) {
  if (FDefaultDock == Value) return;
  FDefaultDock = Value;
  if (Value) Value->FreeNotification(this);
}

void TTbrCustomDockableWindow::SetLastDock(TTbrDock* Value) {
  // While the window is docked and FUseLastDock is on, the argument is overridden, so the last
  // dock cannot drift away from the current one.
  if (FUseLastDock && FDocked) Value = FCurrentDock;
  if (FLastDock == Value) return;
  if (FLastDock && FLastDock != Parent()) FLastDock->ChangeDockList(false, this);
  FLastDock = Value;
  if (Value) {
    FUseLastDock = true;
    Value->FreeNotification(this);
    Value->ChangeDockList(true, this);
  }
}

void TTbrCustomDockableWindow::SetUseLastDock(bool Value) {
  if (FUseLastDock == Value) return;
  // Set before the call, since SetLastDock reads it: with the flag still true, null would be
  // replaced by the current dock and the last dock would stay.
  FUseLastDock = Value;
  SetLastDock(Value ? FCurrentDock : nullptr);
}

void TTbrCustomDockableWindow::SetDockRow(int Value) {
  FDockRow = Value;
  if (FDocked) FCurrentDock->ArrangeRows();
}

void TTbrCustomDockableWindow::SetDockPos(int Value) {
  FDockPos = Value;
  if (FDocked) FCurrentDock->ArrangeRows();
}

void TTbrCustomDockableWindow::SetFullSize(bool Value) {
  FFullSize = Value;
  if (FDocked) FCurrentDock->ArrangeRows();
}

void TTbrCustomDockableWindow::SetAutoResize(bool Value) {
  if (FAutoResize == Value) return;
  FAutoResize = Value;
  if (Value) Arrange();
}

void TTbrCustomDockableWindow::SetCloseButtonWhenDocked(bool Value) {
  if (FCloseButtonWhenDocked == Value) return;
  FCloseButtonWhenDocked = Value;
  // Switching the button on with dhDouble widens the handle from 9 to 14, so the client area moves
  // and the frame has to be measured again.
  if (FDocked) RecomputeFrame();
}

void TTbrCustomDockableWindow::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (FDocked) RecomputeFrame();
}

void TTbrCustomDockableWindow::SetDragHandleStyle(TTbrDragHandleStyle Value) {
  if (FDragHandleStyle == Value) return;
  FDragHandleStyle = Value;
  if (FDocked) RecomputeFrame();
}

void TTbrCustomDockableWindow::Arrange() {
  if (FUpdateLock > 0 || ComponentState().Contains(csLoading) || !Parent()) {
    // A request that cannot be met yet is remembered; EndUpdate, SetParent or Loaded carries it
    // out later.
    FArrangeNeeded = true;
    return;
  }
  FArrangeNeeded = false;
  const POINT size = LayoutContents(true, DockKindOf(FCurrentDock, FFloating), FFloating, FCurrentDock);
  // On a plain form without FAutoResize the contents are laid out but the size is left alone.
  if (FAutoResize || FDocked || FFloating) ChangeSize(size.x, size.y);
}

void TTbrCustomDockableWindow::ChangeSize(int AWidth, int AHeight) {
  if (FDocked) {
    FCurrentDock->ArrangeRows();
    return;
  }
  const POINT nc = GetDockedNCSize();
  AWidth += nc.x;
  AHeight += nc.y;
  if (!FFloating) {
    // Anchored on both sides, the window is stretched by its parent, so the layout must not
    // override that dimension.
    if (Anchors().Contains(akLeft) && Anchors().Contains(akRight)) AWidth = Width();
    if (Anchors().Contains(akTop) && Anchors().Contains(akBottom)) AHeight = Height();
  }
  ++FArrangeDisable;
  const auto undo = core::OnScopeExit([this] { --FArrangeDisable; });
  SetBounds(Left(), Top(), AWidth, AHeight);
}

void TTbrCustomDockableWindow::EndUpdate() {
  if (FUpdateLock <= 0) return;
  if (--FUpdateLock == 0 && FArrangeNeeded) Arrange();
}

void TTbrCustomDockableWindow::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (FFloating && FFloatParent && Parent() == FFloatParent) {
    // The frame's client area takes the window's size; the window sits at its origin.
    TTbrFloatingWindowParent* f = FFloatParent;
    // The frame grows by the difference between wanted and present client size: outer width 110,
    // client width 100 and AWidth 150 give 160.
    f->SetBounds(f->Left(), f->Top(), f->Width() + AWidth - f->ClientWidth(),
                 f->Height() + AHeight - f->ClientHeight());
    ALeft = ATop = 0;
  }
  // ChangeSize and SetParent raise FArrangeDisable, so a size that the layout itself has chosen
  // does not call SizeChanging again.
  if (FArrangeDisable == 0 && (AWidth != Width() || AHeight != Height())) SizeChanging(AWidth, AHeight);
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TTbrCustomDockableWindow::DoubleClickToggle() {
  if (FDocked) {
    if (DockMode == dmCanFloat) {
      SetFloating(true);
      KeepOnScreen(true);
    }
    return;
  }
  if (FLastDock) {
    SetParent(FLastDock);
  } else if (FDefaultDock) {
    // The window is not docked here, so the fields can be set directly and take effect when
    // SetParent docks it. With neither dock set the double click does nothing.
    FDockRow = 0;
    FDockPos = -8;
    SetParent(FDefaultDock);
  }
}

void TTbrCustomDockableWindow::Close() {
  // A handler can veto by clearing canClose. Closing only hides the window; it is not destroyed.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  SetVisible(false);
  if (OnClose) OnClose(this);
}

void TTbrCustomDockableWindow::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // One dock can be all three, so each pointer is tested separately.
  if (AComponent == FDefaultDock) FDefaultDock = nullptr;
  if (AComponent == FLastDock) FLastDock = nullptr;
  if (AComponent == FCurrentDock) {
    FCurrentDock = nullptr;
    FDocked = false;
  }
  FloatNotification(AComponent);
}

void TTbrCustomDockableWindow::Loaded() {
  TCustomControl::Loaded();
  // The base call clears csLoading; before it Arrange would only have set FArrangeNeeded.
  SyncPlace();
  Arrange();
}

void TTbrCustomDockableWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_VISIBLECHANGED:
      if (FDocked) FCurrentDock->ChangeVisibleList(this, false);
      TCustomControl::Dispatch(Message);
      if (OnVisibleChanged) OnVisibleChanged(this);
      return;
    case WM_MOVE:
      TCustomControl::Dispatch(Message);
      // The base class has to handle the move first, because the pattern offset is computed from
      // Left() and Top().
      RedrawBackgroundFlickerFree();
      DoMove();
      return;
    case WM_PALETTECHANGED:
      if (reinterpret_cast<HWND>(Message.WParam) != Handle()) PaletteChanged(false);
      return;
    default: break;
  }
  if (FrameDispatch(Message) || FloatDispatch(Message)) return;
  TCustomControl::Dispatch(Message);
}

TComponent* TTbrCustomDockableWindow::GetParentComponent() const { return FFloating ? nullptr : Parent(); }

void TTbrCustomDockableWindow::DefineProperties(TFiler* Filer) {
  TCustomControl::DefineProperties(Filer);
  // The value is written only outside the designer, so reading it back marks a stream that was
  // saved at run time.
  Filer->DefineProperty(
      "SavedAtRunTime", [this](TReader& R) { SavedAtRunTime = R.ReadBoolean(); },
      [](TWriter& W) { W.WriteBoolean(true); }, !ComponentState().Contains(csDesigning));
}
