// Opening and closing submenus, selection moves.
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrView.h"

// Opens and closes a view's submenu and finds the next item to select. SetOpenSubmenu records
// viewer, child view and window together, and OpenSubmenu closes the old submenu before showing
// another. CloseSubmenus goes down to the deepest child first, then clears the three fields before
// deleting the window, so code run by the deletion finds no open submenu here.
void TTbrView::CloseSubmenus() {
  if (FOpenViewerView) FOpenViewerView->CloseSubmenus();
  TWinControl* window = FOpenViewerWindow;
  TTbrItemViewer* viewer = FOpenViewer;
  FOpenViewer = nullptr;
  FOpenViewerView = nullptr;
  FOpenViewerWindow = nullptr;
  if (window) {
    window->RemoveFreeNotification(this);
    delete window;
  }
  if (viewer && FIsToolbar) InvalidateViewer(viewer);
}

void TTbrView::SetOpenSubmenu(TTbrItemViewer* Viewer, TTbrView* AView, TWinControl* AWindow) {
  AWindow->FreeNotification(this);
  FOpenViewerWindow = AWindow;
  FOpenViewerView = AView;
  FOpenViewer = Viewer;
  if (FIsToolbar) InvalidateViewer(Viewer);
}

bool TTbrView::OpenSubmenu(bool SelectFirstItem) {
  if (FSelected != FOpenViewer) {
    CloseSubmenus();
    if (FSelected && FSelected->Item->Enabled() && FSelected->Item->Traits().Contains(tbtSubmenu)) {
      // vsChildClosed stays: a menu opened after another closed during this tracking
      // appears at once (TrackFromBar clears it when tracking starts).
      ShowPopupWindow(FSelected->Item, this, FSelected, paLeft, POINT{0, 0}, SelectFirstItem, !FIsToolbar);
    }
  }
  return FOpenViewer != nullptr;
}

TTbrItemViewer* TTbrView::NextSelectable(TTbrItemViewer* From, bool Forward) {
  EnsureLayout();
  const int n = ViewerCount();
  if (n == 0) return nullptr;
  int start = -1;
  for (int i = 0; From && i < n; ++i)
    if (Viewers(i) == From) start = i;
  int i = start;
  if (i < 0) i = Forward ? -1 : n;
  for (int k = 0; k < n; ++k) {
    // Wraps both ways: with n = 5, forward from 4 gives 0 and backward from 0 gives 4. The last of
    // the n steps returns to From, so a lone selectable viewer finds itself.
    i = Forward ? (i + 1) % n : (i - 1 + n) % n;
    TTbrItemViewer* v = Viewers(i);
    if (v->Show && v->Item->Visible() && v->Item->Traits().Contains(tbtSelectable)) return v;
  }
  return nullptr;
}
