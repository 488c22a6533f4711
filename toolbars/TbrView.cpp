// Views: one viewer per child item, laid out and kept in step with the item tree.
#include "toolbars/TbrView.h"

#include <algorithm>

namespace {

TTbrItemViewer* TbrMakeItemViewer(TTbrView* View, TTbrCustomItem* Item) { return new TTbrItemViewer(View, Item); }
TTbrItemViewer* TbrMakeSeparatorViewer(TTbrView* View, TTbrCustomItem* Item) {
  return new TTbrSeparatorItemViewer(View, Item);
}

}  // namespace

TTbrItemViewerClass TTbrCustomItem::ViewerClass(TTbrView*) { return TbrMakeItemViewer; }
TTbrItemViewerClass TTbrSeparatorItem::ViewerClass(TTbrView*) { return TbrMakeSeparatorViewer; }

TTbrItemViewer::TTbrItemViewer(TTbrView* AView, TTbrCustomItem* AItem) : Item(AItem), View(AView) {}

void TTbrItemViewer::LosingCapture() { View->InvalidateViewer(this); }

// ---------------------------------------------------------------------------------
// Construction

TTbrView::TTbrView(TComponent* AOwner, TTbrView* AParentView, TTbrCustomItem* AParentItem, TWinControl* AWindow,
                   bool AIsToolbar, bool AUsePriorityList)
    : TComponent(AOwner), FIsPopup(!AIsToolbar), FIsToolbar(AIsToolbar), FParentView(AParentView),
      FParentItem(AParentItem), FUsePriorityList(AUsePriorityList), FWindow(AWindow) {
  // Two subscriptions serve different ends: this one watches the parent item for a change of link,
  // while LinkToParentItem subscribes ItemChangedProc to the root whose children are shown.
  // FreeNotification makes Notification run when the parent item goes away, so the pointer can be
  // dropped.
  if (FParentItem) {
    FParentItem->SubscribeChanges(ParentItemChangedProc, this);
    FParentItem->FreeNotification(this);
  }
  LinkToParentItem(nullptr);
}

TTbrView::~TTbrView() {
  // Tells a parent toolbar that its popup has gone and repaints the viewer that had it open.
  if (FParentView && FParentView->IsToolbar()) {
    FParentView->FState.Include(vsChildClosed);
    if (FParentView->FOpenViewer) FParentView->InvalidateViewer(FParentView->FOpenViewer);
  }
  StopTimers();
  CloseSubmenus();
  // Unsubscribe before the viewers go, or a later item change would call back into a destroyed
  // view.
  if (FParentItem) FParentItem->UnsubscribeChanges(ParentItemChangedProc, this);
  if (FRootItem) FRootItem->UnsubscribeChanges(ItemChangedProc, this);
  FParentItem = FRootItem = nullptr;
  FreeViewers();
}

void TTbrView::ItemChangedProc(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action,
                               int Index, TTbrCustomItem* Item) {
  static_cast<TTbrView*>(Data)->ItemChanged(Ancestor, Relayed, Action, Index, Item);
}

void TTbrView::ParentItemChangedProc(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action,
                                     int Index, TTbrCustomItem* Item) {
  static_cast<TTbrView*>(Data)->ParentItemChanged(Ancestor, Relayed, Action, Index, Item);
}

// Dying: an item that is being destroyed, which must not be called any more.
void TTbrView::LinkToParentItem(TTbrCustomItem* Dying) {
  TTbrCustomItem* newRoot = FParentItem ? FParentItem->ContentItem() : nullptr;
  if (newRoot == FRootItem) return;
  CloseSubmenus();
  if (FRootItem && FRootItem != Dying) FRootItem->UnsubscribeChanges(ItemChangedProc, this);
  FRootItem = newRoot;
  if (FRootItem) FRootItem->SubscribeChanges(ItemChangedProc, this);
  RebuildViewers();
  // Item actions are not run while the form is being designed.
  if (!ComponentState().Contains(csDesigning)) UpdateViewerActions();
}

void TTbrView::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FParentItem) {
    // The field is cleared before relinking so that LinkToParentItem finds a null root. The saved
    // pointer is only compared there, to skip unsubscribing from an item already being destroyed.
    TTbrCustomItem* dying = FParentItem;
    FParentItem = nullptr;
    LinkToParentItem(dying);
    if (FParentView) FParentView->CloseSubmenus();
  }
  // The open popup's window is going away, so all three pointers that describe it are dropped
  // together.
  if (FOpenViewerWindow && AComponent == FOpenViewerWindow) {
    FOpenViewer = nullptr;
    FOpenViewerView = nullptr;
    FOpenViewerWindow = nullptr;
  }
  if (AComponent == FChevronOwnerView) FChevronOwnerView = nullptr;
}

// ---------------------------------------------------------------------------------
// Viewers

std::unique_ptr<TTbrItemViewer> TTbrView::MakeViewer(TTbrCustomItem* Item) {
  // ViewerClass picks a creating function for the kind of item, and the second pair of brackets
  // calls it. The unique_ptr owns the result from then on.
  return std::unique_ptr<TTbrItemViewer>(Item->ViewerClass(this)(this, Item));
}

void TTbrView::FreeViewers() {
  // Makes the next Relayout repaint even when ComputeLayout reports no change.
  FViewerListChanged = true;
  // FViewers owns the viewers; the selection, the open viewer and the priority list only borrow
  // them, so they are cleared before the viewers are destroyed.
  FSelected = nullptr;
  FOpenViewer = nullptr;
  FPriorityList.reset();
  FViewers.clear();
  FTrailingViewers = 0;
}

void TTbrView::RebuildViewers() {
  CloseSubmenus();
  FSelected = nullptr;
  InvalidateLayout();
  FreeViewers();
  if (FRootItem) {
    for (int i = 0; i < FRootItem->Count(); ++i) {
      FViewers.push_back(MakeViewer(FRootItem->GetItem(i)));
      // The priority list starts in child order; PromoteViewer later moves used viewers to its
      // front.
      if (FUsePriorityList) {
        if (!FPriorityList) FPriorityList = std::make_unique<std::vector<TTbrItemViewer*>>();
        FPriorityList->push_back(FViewers.back().get());
      }
    }
  }
  // The chevron is not a child of the root, so its viewer goes last and is counted as trailing.
  // InsertViewer relies on that count to keep new children in front of it.
  if (TTbrCustomItem* chevron = ChevronItem()) {
    FViewers.push_back(MakeViewer(chevron));
    FTrailingViewers = 1;
  }
}

// Expects the item to be in the root already, at Index. With viewers A, B and a chevron, inserting
// X at 1 finds B as child 2 and puts X at position 1. Appending X at 2 finds no next child, so it
// goes to 3 - 1 = 2, just before the chevron.
void TTbrView::InsertViewer(int Index, TTbrCustomItem* Item) {
  // Before the viewer of the next child of the root, else before the trailing viewers.
  std::size_t at = FViewers.size() - static_cast<std::size_t>(FTrailingViewers);
  if (Index + 1 < FRootItem->Count()) {
    TTbrCustomItem* next = FRootItem->GetItem(Index + 1);
    for (std::size_t i = 0; i < FViewers.size(); ++i)
      if (FViewers[i]->Item == next) {
        at = i;
        break;
      }
  }
  FViewers.insert(FViewers.begin() + static_cast<std::ptrdiff_t>(at), MakeViewer(Item));
  FViewerListChanged = true;
  if (FUsePriorityList && FIsToolbar) {
    if (!FPriorityList) FPriorityList = std::make_unique<std::vector<TTbrItemViewer*>>();
    FPriorityList->push_back(FViewers[at].get());
  }
}

// Every borrowed pointer to the viewer must be gone before the erase from FViewers, which destroys
// it.
void TTbrView::RemoveViewer(TTbrItemViewer* V) {
  if (FSelected == V) FSelected = nullptr;
  if (FOpenViewer == V) CloseSubmenus();
  if (FPriorityList) {
    auto& p = *FPriorityList;
    p.erase(std::remove(p.begin(), p.end(), V), p.end());
  }
  for (auto it = FViewers.begin(); it != FViewers.end(); ++it)
    if (it->get() == V) {
      FViewers.erase(it);
      FViewerListChanged = true;
      break;
    }
}

TTbrItemViewer* TTbrView::Find(const TTbrCustomItem* Item) const {
  // Compares addresses only and never reads through Item, so it may be asked about an item that no
  // longer exists.
  for (auto& v : FViewers)
    if (v->Item == Item) return v.get();
  return nullptr;
}

void TTbrView::ItemChanged(TTbrCustomItem* Ancestor, bool, TTbrItemChangedAction Action, int Index,
                           TTbrCustomItem* Item) {
  // Each case but a rename ends in TryEnsureLayout, which does nothing while an update is open.
  // After two begins and one end the count is 1 and layout still waits; the second end brings it
  // to 0 and a single layout covers all the changes.
  switch (Action) {
    case icInserted:
      InvalidateLayout();
      if (Ancestor == FRootItem) InsertViewer(Index, Item);
      break;
    case icDeleting:
      InvalidateLayout();
      if (TTbrItemViewer* v = Find(Item)) RemoveViewer(v);
      break;
    case icLinkChanged: RebuildViewers(); break;
    case icBeginUpdate: ++FUpdateCount; break;
    case icEndUpdate:
      // The count must not go below zero, since TryEnsureLayout holds back on any value but 0.
      if (FUpdateCount > 0) --FUpdateCount;
      break;
    case icRepaint:
      for (auto& v : FViewers)
        if (v->Item == Item) InvalidateViewer(v.get());
      break;
    case icResize: InvalidateLayout(); break;
    case icRenamed: return;
    case icSubmenuImages:
      // The change also affects the chain of popups open below this view, so each is laid out
      // again.
      for (TTbrView* v = this; v; v = v->FOpenViewerView) {
        v->InvalidateLayout();
        v->TryEnsureLayout();
      }
      break;
  }
  TryEnsureLayout();
}

void TTbrView::ParentItemChanged(TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action, int Index,
                                 TTbrCustomItem* Item) {
  // Submenu image changes are passed on only when the parent is not itself the root; otherwise
  // ItemChangedProc, subscribed to the same item, already covers them.
  if (Action == icLinkChanged) LinkToParentItem(nullptr);
  else if (Action == icSubmenuImages && FParentItem != FRootItem) ItemChanged(Ancestor, Relayed, Action, Index, Item);
}

// ---------------------------------------------------------------------------------
// Layout state

void TTbrView::InvalidateLayout() {
  // Only the first of several changes invalidates the window; the rest find the layout already
  // marked. Nothing is computed until EnsureLayout runs.
  if (!FLayoutValid) return;
  FLayoutValid = false;
  if (FWindow && FWindow->HandleAllocated()) InvalidateRect(FWindow->Handle(), nullptr, TRUE);
}

void TTbrView::EnsureLayout() {
  if (FLayoutValid) return;
  POINT size{0, 0};
  Relayout(size);
}

void TTbrView::TryEnsureLayout() {
  // Unlike EnsureLayout, this one waits while an update is open or while the parent item or its
  // owner is still loading.
  if (FUpdateCount != 0) return;
  if (FParentItem &&
      (FParentItem->ComponentState().Contains(csLoading) ||
       (FParentItem->Owner() && FParentItem->Owner()->ComponentState().Contains(csLoading))))
    return;
  EnsureLayout();
}

void TTbrView::InvalidateViewer(TTbrItemViewer* V) {
  // With an invalid layout BoundsRect may be out of date, and the coming relayout deals with the
  // painting.
  if (!FLayoutValid || !FWindow || !FWindow->HandleAllocated() || !V->Show || IsRectEmpty(&V->BoundsRect) ||
      dynamic_cast<TTbrControlItem*>(V->Item))
    return;
  V->NeedsFullRepaint = true;
  InvalidateRect(FWindow->Handle(), &V->BoundsRect, FALSE);
}

void TTbrView::ResizeWindow(int AWidth, int AHeight) {
  if (!FWindow) return;
  RECT cr = FWindow->ClientRect();
  // Takes a client size and adds the window's frame to it: a window 110 wide with a client area of
  // 100, asked for 150, becomes 110 + 150 - 100 = 160.
  FWindow->SetBounds(FWindow->Left(), FWindow->Top(), FWindow->Width() + AWidth - cr.right,
                     FWindow->Height() + AHeight - cr.bottom);
}

void TTbrView::Relayout(POINT& NewSize) {
  int lines = 1;
  POINT base{};
  // ComputeLayout stands first because || would skip it if FViewerListChanged were tested before
  // it, leaving NewSize and the base size unfilled.
  const bool changed =
      ComputeLayout(true, FOrientation, lines, NewSize, base, FChevronSize, FChevronOffset, FWrapWidth) ||
      FViewerListChanged;
  FViewerListChanged = false;
  FBaseSize = base;
  if (!changed) {
    FLayoutValid = true;
    ResizeWindow(NewSize.x, NewSize.y);
  } else if (ComponentState().Contains(csDesigning)) {
    InvalidateLayout();
    FLayoutValid = true;
    ResizeWindow(NewSize.x, NewSize.y);
  } else {
    // Marked valid before the resize, so an EnsureLayout call made during it returns at once
    // instead of starting another relayout.
    FLayoutValid = true;
    if (FWindow && FWindow->HandleAllocated()) ValidateRect(FWindow->Handle(), nullptr);
    ResizeWindow(NewSize.x, NewSize.y);
    PaintAtOnce();
  }
}

// A run-time relayout shows at once and without flicker: the whole client area is drawn
// off screen (background, then the paint handler) and copied in one piece.
void TTbrView::PaintAtOnce() {
  if (!FWindow || !FWindow->HandleAllocated()) return;
  HWND wnd = FWindow->Handle();
  RECT cr;
  GetClientRect(wnd, &cr);
  if (!IsWindowVisible(wnd) || IsRectEmpty(&cr)) return;
  HDC wdc = GetDC(wnd);
  HDC mem = CreateCompatibleDC(wdc);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP bmp = CreateCompatibleBitmap(wdc, cr.right, cr.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  FWindow->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
  FWindow->Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  BitBlt(wdc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, wdc);
  // Everything has just been drawn, so the pending paint is dropped.
  ValidateRect(wnd, nullptr);
}

TTbrItemViewer* TTbrView::ViewerAtPoint(POINT P) {
  EnsureLayout();
  // PtInRect leaves out the right and bottom edges, so neighbours that share an edge never both
  // match.
  for (auto& v : FViewers)
    if (v->Show && PtInRect(&v->BoundsRect, P)) return v.get();
  return nullptr;
}

void TTbrView::UpdateViewerActions() {
  // A copy: an action update may change the tree.
  std::vector<TTbrCustomItem*> items;
  for (auto& v : FViewers) items.push_back(v->Item);
  // Find checks that the item still has a viewer before it is called, as an earlier action may
  // have removed it.
  for (TTbrCustomItem* it : items)
    if (Find(it)) it->InitiateAction();
}

void TTbrView::PromoteViewer(TTbrItemViewer* V) {
  if (!V) return;
  if (FChevronOwnerView) {
    // An item used from a chevron's popup stays behind the chevron: were it moved into the
    // bar, another would take its place in the popup, and the next click at the same point
    // would run another command.
  } else if (FPriorityList) {
    auto& p = *FPriorityList;
    auto it = std::find(p.begin(), p.end(), V);
    if (it != p.end()) {
      // Moves the viewer to the front and keeps the others in order: A, B, C with C used becomes
      // C, A, B. A new layout is needed only if the viewer was off the edge or the layout was
      // already invalid.
      p.erase(it);
      p.insert(p.begin(), V);
      if (!FLayoutValid || V->OffEdge) {
        FLayoutValid = false;
        EnsureLayout();
      }
    }
  }
  // Goes on up the chain, so using an item in a nested popup also promotes the items that led to
  // it.
  if (FParentView && FParentView->FOpenViewer) FParentView->PromoteViewer(FParentView->FOpenViewer);
}

// ---------------------------------------------------------------------------------
// Settings

void TTbrView::SetChevronOffset(int Value) {
  if (FChevronOffset == Value) return;
  FChevronOffset = Value;
  InvalidateLayout();
}
void TTbrView::SetChevronSize(int Value) {
  if (FChevronSize == Value) return;
  FChevronSize = Value;
  InvalidateLayout();
}
void TTbrView::SetWrapWidth(int Value) {
  if (FWrapWidth == Value) return;
  FWrapWidth = Value;
  InvalidateLayout();
}
void TTbrView::SetOrientation(TTbrViewOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  InvalidateLayout();
}
void TTbrView::SetChevronOwnerView(TTbrView* Value) {
  FChevronOwnerView = Value;
  // Lets Notification clear the pointer when the owner view is destroyed.
  if (Value) Value->FreeNotification(this);
}
void TTbrView::SetStyle(TTbrViewStyle Value) {
  FStyle = Value;
  if (FWindow && FWindow->HandleAllocated()) InvalidateRect(FWindow->Handle(), nullptr, TRUE);
}

void TTbrView::SetCapture(bool Value) {
  if (FCapture == Value) return;
  FCapture = Value;
  if (FSelected) InvalidateViewer(FSelected);
}

void TTbrView::SetMouseOverSelected(bool Value) {
  if (FMouseOverSelected == Value) return;
  FMouseOverSelected = Value;
  // Hovering repaints only items whose traits ask for it.
  if (FSelected && FSelected->Item->Traits().Contains(tbtRepaintOnHover)) InvalidateViewer(FSelected);
}

void TTbrView::SetOpenViewer(TTbrItemViewer* Value) {
  if (FOpenViewer == Value) return;
  TTbrItemViewer* old = FOpenViewer;
  // Set before the two repaints, so that both the old and the new viewer are drawn in their new
  // state.
  FOpenViewer = Value;
  if (old) InvalidateViewer(old);
  if (Value) InvalidateViewer(Value);
}

TFont* TTbrView::GetFont() { return ToolbarFont(); }
