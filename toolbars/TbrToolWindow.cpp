#include "toolbars/TbrToolWindow.h"

TTbrToolWindow::TTbrToolWindow(TComponent* AOwner) : TTbrCustomDockableWindow(AOwner) {
  SetBounds(Left(), Top(), 32, 32);
}

int TTbrToolWindow::ClientAreaWidth() { return Parent() ? ClientWidth() : Width(); }
int TTbrToolWindow::ClientAreaHeight() { return Parent() ? ClientHeight() : Height(); }

void TTbrToolWindow::SetClientAreaSize(int AWidth, int AHeight) {
  if (Parent()) {
    AWidth += Width() - ClientWidth();
    AHeight += Height() - ClientHeight();
  }
  SetBounds(Left(), Top(), AWidth, AHeight);
}

POINT TTbrToolWindow::LayoutContents(bool, TTbrDockKind, bool, TTbrDock*) { return POINT{FBarWidth, FBarHeight}; }

void TTbrToolWindow::GetBaseSize(POINT& Size) { Size = POINT{FBarWidth, FBarHeight}; }

void TTbrToolWindow::GetMinMaxSize(int& AMinClientWidth, int& AMinClientHeight, int& AMaxClientWidth,
                                   int& AMaxClientHeight) {
  AMinClientWidth = MinClientWidth;
  AMinClientHeight = MinClientHeight;
  AMaxClientWidth = MaxClientWidth;
  AMaxClientHeight = MaxClientHeight;
}

void TTbrToolWindow::SizeChanging(int NewWidth, int NewHeight) {
  FBarWidth = NewWidth;
  FBarHeight = NewHeight;
  if (Parent()) {
    FBarWidth -= Width() - ClientWidth();
    FBarHeight -= Height() - ClientHeight();
  }
}
