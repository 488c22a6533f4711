// Auto-scrolling at the edges while a rubber band is drawn or something is dragged over
// the tree, and the view's steps while panning with the wheel: timer 4.
#include <algorithm>
#include <cstdlib>

#include "grove/GroveTrees.h"

namespace grove_autoscroll {

// Single bits, so a corner can ask for two directions at once: up and left is 2 | 1 = 3.
constexpr unsigned sdLeft = 1, sdUp = 2, sdRight = 4, sdDown = 8;
// The dead zone around the panning anchor.
constexpr int PanningDeadZone = 8;

}  // namespace grove_autoscroll

using namespace grove_autoscroll;

// Wheel panning passes even with toAutoScroll off, but any active header state blocks both panning
// and edge scrolling.
bool TBaseGroveTree::AutoScrollAllowed() {
  const bool panning = HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending);
  if (!panning && !FOptions->AutoOptions().Contains(toAutoScroll)) return false;
  if (!FHeader->States().Empty()) return false;
  return panning || HasState(TGroveTreeState::DrawSelPending) || HasState(TGroveTreeState::DrawSelecting) ||
      HasState(TGroveTreeState::OLEDragging) || HasState(TGroveTreeState::VCLDragOver) || OLEDragIsOver();
}

// Returns a mask of sd bits for a mouse position in client coordinates, or 0 when nothing should
// scroll.
unsigned TBaseGroveTree::DetermineScrollDirections(int X, int Y) {
  if (!AutoScrollAllowed()) return 0;
  unsigned directions = 0;
  if (HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending)) {
    // Panning measures from the anchor, not the edges, and ignores scroll limits here. With the
    // anchor at 100, X = 108 gives nothing and X = 109 gives sdRight.
    if (X - FPanningAnchor.x > PanningDeadZone) directions |= sdRight;
    if (FPanningAnchor.x - X > PanningDeadZone) directions |= sdLeft;
    if (FPanningAnchor.y - Y > PanningDeadZone) directions |= sdUp;
    if (Y - FPanningAnchor.y > PanningDeadZone) directions |= sdDown;
    return directions;
  }
  const int zone = FDefaultNodeHeight;
  const int width = ClientWidth(), height = ClientHeight();
  // Offsets run from 0 down to client size minus range, so an edge counts only while content
  // remains beyond it. With width 300 and FRangeX 1000, sdRight stops at FOffsetX = -700, since
  // 300 + 700 is no longer below 1000.
  if (X < zone && FOffsetX != 0) directions |= sdLeft;
  if (width - FOffsetX < FRangeX && X > width - zone) directions |= sdRight;
  if (Y < zone && FOffsetY != 0) directions |= sdUp;
  if (height - FOffsetY < FRangeY && Y > height - zone) directions |= sdDown;
  // A drag over the tree waits AutoScrollDelay before the view starts to move.
  if (directions &&
      (HasState(TGroveTreeState::OLEDragging) || HasState(TGroveTreeState::VCLDragOver) || OLEDragIsOver())) {
    const std::uint64_t now = GroveMilliseconds();
    // Zero means that no wait has begun, so only the first request stamps the time. With a delay
    // of 1000 and a stamp of 5000, directions stay 0 until 6000.
    if (FAutoScrollWanted == 0) FAutoScrollWanted = now;
    if (now - FAutoScrollWanted < static_cast<std::uint64_t>(std::max(FAutoScrollDelay, 0))) directions = 0;
  }
  return directions;
}

void TBaseGroveTree::StartOrStopAutoScroll(int X, int Y) {
  FScrollDirections = DetermineScrollDirections(X, Y);
  // While panning only the directions are refreshed; the timer and the scroll states are left
  // alone here.
  if (HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending)) return;
  const bool running = HasState(TGroveTreeState::Scrolling) || HasState(TGroveTreeState::ScrollPending);
  if (FScrollDirections && !running) {
    DoStateChange({TGroveTreeState::ScrollPending});
    // The clamp keeps a negative delay from turning into a huge unsigned interval.
    if (HandleAllocated()) SetTimer(FHandle, 4, static_cast<UINT>(std::max(FAutoScrollDelay, 0)), nullptr);
  } else if (!FScrollDirections && running) {
    if (HandleAllocated()) KillTimer(FHandle, 4);
    DoStateChange({}, {TGroveTreeState::Scrolling, TGroveTreeState::ScrollPending});
    FAutoScrollWanted = 0;
  }
}

// Takes the old band in tree coordinates and repaints it together with the current FNewSelRect; a
// changed selection repaints the whole window, as rows outside the bands may look different.
void TBaseGroveTree::InvalidateDrawSelection(const RECT& OldBand, bool SelectionChanged) {
  if (!HandleAllocated()) return;
  if (SelectionChanged) {
    InvalidateRect(FHandle, nullptr, FALSE);
    return;
  }
  const RECT& a = OldBand;
  const RECT& b = FNewSelRect;
  // A band drawn leftwards or upwards has right < left or bottom < top, so both corners of both
  // bands enter each minimum and maximum.
  RECT band{std::min({a.left, a.right, b.left, b.right}), std::min({a.top, a.bottom, b.top, b.bottom}),
            std::max({a.left, a.right, b.left, b.right}), std::max({a.top, a.bottom, b.top, b.bottom})};
  OffsetRect(&band, FOffsetX, FOffsetY);
  InvalidateRect(FHandle, &band, FALSE);
}

// Performs one scroll step using the directions left by StartOrStopAutoScroll, then ends the
// scrolling once no direction remains.
void TBaseGroveTree::DoAutoScroll(int X, int Y) {
  const RECT client = ClientRect();
  const bool inside = PtInRect(&client, POINT{X, Y}) != 0;
  const bool panning = HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending);
  const bool rubberBand = HasState(TGroveTreeState::DrawSelecting);
  // Outside the client area only a rubber band or panning keeps moving the view.
  if (!rubberBand && !inside && !panning) return;
  int dx = 0, dy = 0;
  const int hStep = FScrollBarOptions->HorizontalIncrement();
  const int vStep = std::min(FScrollBarOptions->VerticalIncrement(), ClientHeight());
  auto step = [&](unsigned Direction, int Increment, int Distance, int PanDistance) {
    if (!(FScrollDirections & Direction)) return 0;
    // Panning speeds up with distance: 20 pixels from the anchor moves 12 per step.
    if (panning) return std::max(PanDistance - PanningDeadZone, 0);
    if (inside) return Increment;
    // Outside, the step grows with the distance: 5 pixels past the left edge with an increment of
    // 20 gives 100. PtInRect excludes the right and bottom edges, where the distance is 0, so the
    // minimum of 1 keeps the view moving there.
    return Increment * std::max(Distance, 1);
  };
  dx += step(sdLeft, hStep, -X, FPanningAnchor.x - X);
  dx -= step(sdRight, hStep, X - client.right, X - FPanningAnchor.x);
  dy += step(sdUp, vStep, -Y, FPanningAnchor.y - Y);
  dy -= step(sdDown, vStep, Y - client.bottom, Y - FPanningAnchor.y);
  // A direction ends at its limit.
  if (FOffsetX + dx >= 0) FScrollDirections &= ~sdLeft;
  if (FOffsetX + dx <= ClientWidth() - FRangeX) FScrollDirections &= ~sdRight;
  if (FOffsetY + dy >= 0) FScrollDirections &= ~sdUp;
  if (FOffsetY + dy <= ClientHeight() - FRangeY) FScrollDirections &= ~sdDown;
  // A drag over the tree scrolls in its own drag-over handling.
  if (!rubberBand && (HasState(TGroveTreeState::OLEDragging) || HasState(TGroveTreeState::VCLDragOver))) {
  } else if (dx != 0 || dy != 0) {
    if (rubberBand) {
      // The band follows the mouse in tree coordinates; the rows it reaches while
      // scrolling are selected as it goes.
      SetScrollOffset(POINT{FOffsetX + dx, FOffsetY + dy}, 15, &client);
      const RECT oldBand = FOldSelRect;
      // Must follow SetScrollOffset, because the conversion needs the new offset: X = 100 at
      // offset -40 is tree position 140.
      FNewSelRect.right = X - FOffsetX;
      FNewSelRect.bottom = Y - FOffsetY;
      const bool changed = HandleDrawSelection();
      FOldSelRect = FNewSelRect;
      // The scroll already asked for the uncovered strip.
      InvalidateDrawSelection(oldBand, changed);
    } else {
      SetScrollOffset(POINT{FOffsetX + dx, FOffsetY + dy});
    }
  }
  // Paints pending areas at once instead of waiting for the message queue to run idle.
  if (HandleAllocated()) UpdateWindow(FHandle);
  // Panning keeps its timer even with no direction, as the mouse may leave the dead zone again.
  if (FScrollDirections == 0 && !panning) {
    if (HandleAllocated()) KillTimer(FHandle, 4);
    DoStateChange({}, {TGroveTreeState::Scrolling, TGroveTreeState::ScrollPending});
    FAutoScrollWanted = 0;
  }
}
