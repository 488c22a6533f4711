// The tool window: its client size, the limits of sizing it while floating, and its stored
// position.
#include "toolbars/TbrToolWindow.h"

#include <algorithm>

TTbrToolWindow::TTbrToolWindow(TComponent* AOwner) : TTbrCustomDockableWindow(AOwner) {
  SetBounds(Left(), Top(), 32, 32);
}

// ClientRect asks the window, which the framework does not count as a change.
int TTbrToolWindow::ClientAreaWidth() const {
  auto* self = const_cast<TTbrToolWindow*>(this);
  return Parent() ? self->ClientWidth() : Width();
}
int TTbrToolWindow::ClientAreaHeight() const {
  auto* self = const_cast<TTbrToolWindow*>(this);
  return Parent() ? self->ClientHeight() : Height();
}

void TbrRegisterToolWindowClass() {
  static const bool once = [] {
    RegisterClass("TTbrToolWindow", [](TComponent* Owner) -> TComponent* { return new TTbrToolWindow(Owner); });
    return true;
  }();
  (void)once;
}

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

namespace {
// Within Min and, when positive, Max (Max wins over a larger Min, as sizing does);
// without a maximum the floating frame's own limit, so a damaged store cannot ask for
// a window no frame can hold.
int ClampClientSize(int Value, int Min, int Max) {
  constexpr int kFrameLimit = 32767;
  Value = std::max(Value, Min);
  return std::min(Value, Max > 0 ? Max : kFrameLimit);
}
}  // namespace

void TTbrToolWindow::LoadPositionData(const TTbrPositionReader& Reader) {
  if (!Resizable()) return;
  const int h = Reader.ReadInteger(Name(), "ClientHeight", ClientAreaHeight());
  const int w = Reader.ReadInteger(Name(), "ClientWidth", ClientAreaWidth());
  SetClientAreaSize(ClampClientSize(w, MinClientWidth, MaxClientWidth),
                    ClampClientSize(h, MinClientHeight, MaxClientHeight));
}

void TTbrToolWindow::SavePositionData(const TTbrPositionWriter& Writer) {
  Writer.WriteInteger(Name(), "ClientWidth", FBarWidth);
  Writer.WriteInteger(Name(), "ClientHeight", FBarHeight);
}
