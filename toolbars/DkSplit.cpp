// The splitter: its two panes, the bar's position within its margins, dragging, the hot spot and
// the fixed pane on resize.
#include "toolbars/DkSplit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"

namespace {

// Rounds to nearest, halves to even.
int RoundEven(double Value) { return static_cast<int>(std::nearbyint(Value)); }

}  // namespace

// ---------------------------------------------------------------------------------
// Panes

TDkSplitterPane::TDkSplitterPane(TComponent* AOwner, TDkSplitter* Splitter)
    : TDkCustomPanel(AOwner), FSplitter(Splitter) {
  SetBorderOuter(fsNone);
  TControlStyle style = ControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csDisplayDragImage);
  SetControlStyle(style);
  SetTabStop(false);
}

// Result must be set and returned without the inherited handler, which could overwrite it.
// HTTRANSPARENT makes Windows try the window beneath in the same thread, which is how MouseDown on
// the splitter sees presses aimed at a pane.
void TDkSplitterPane::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCHITTEST:
      // Presses on the empty area reach the splitter.
      if (!DockSite) {
        Message.Result = HTTRANSPARENT;
        return;
      }
      break;
    case CM_VISIBLECHANGED:
      // The inherited handling runs first, and LayoutPanes then reads Visible() of both panes to
      // share out the room.
      TDkCustomPanel::WndProc(Message);
      if (FSplitter) FSplitter->LayoutPanes();
      return;
    case CM_ENTER:
    case CM_EXIT:
      TDkCustomPanel::WndProc(Message);
      Invalidate();
      return;
    default: break;
  }
  TDkCustomPanel::WndProc(Message);
}

// Copies through the view's setters, except DockSite and ShowDockClientCaptions, which go straight
// to the pane's fields. A source of another type, or a null one, fails the cast and is left to
// TPersistent.
void TDkPaneData::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const TDkPaneData*>(Source)) {
    SetBorderColor(other->BorderColor());
    SetBorderInner(other->BorderInner());
    SetBorderOuter(other->BorderOuter());
    SetBorderWidth(other->BorderWidth());
    SetColor(other->Color());
    FPane->DockSite = other->FPane->DockSite;
    FPane->ShowDockClientCaptions = other->FPane->ShowDockClientCaptions;
    SetVisible(other->Visible());
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------
// Splitter

void TDkSplitter::ForwardDockEvents(TDkSplitterPane* Pane, TGetSiteInfoEvent TDkSplitter::*SiteInfo,
                                    TDockOverEvent TDkSplitter::*Over, TDockDropEvent TDkSplitter::*Drop,
                                    TUnDockEvent TDkSplitter::*UnDock) {
  // Read at the time of the event, so handlers set later are the ones fired.
  Pane->OnGetSiteInfo = [this, SiteInfo](TObject*, TControl* Client, RECT& Influence, POINT Mouse, bool& CanDock) {
    // With no handler set, CanDock keeps the value the pane passed in; the other forwarders treat
    // their flags the same way.
    if (this->*SiteInfo) (this->*SiteInfo)(this, Client, Influence, Mouse, CanDock);
  };
  Pane->OnDockOver = [this, Over](TObject*, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) {
    if (this->*Over) (this->*Over)(this, Source, X, Y, State, Accept);
  };
  Pane->OnDockDrop = [this, Drop](TObject*, TDragDockObject* Source, int X, int Y) {
    if (this->*Drop) (this->*Drop)(this, Source, X, Y);
  };
  Pane->OnUnDock = [this, UnDock](TObject*, TControl* Client, TWinControl* Target, bool& Allow) {
    if (this->*UnDock) (this->*UnDock)(this, Client, Target, Allow);
  };
}

TDkSplitter::TDkSplitter(TComponent* AOwner) : TDkCustomPanel(AOwner) {
  // Replaces the whole inherited style set. csAcceptsControls is left out here and included by the
  // panes, since child controls belong in a pane and not on the splitter itself.
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDisplayDragImage});
  SetBorderOuter(fsNone);
  // The panes do not exist yet at this point; the null checks on FPane1 in Resize,
  // ConstrainPosition and LayoutPanes cover calls that come this early.
  SetBounds(Left(), Top(), 200, 100);
  SetTabStop(false);
  FPane1 = new TDkSplitterPane(this, this);
  FPane1->SetParent(this);
  FPane2 = new TDkSplitterPane(this, this);
  FPane2->SetParent(this);
  ForwardDockEvents(FPane1, &TDkSplitter::OnULGetSiteInfo, &TDkSplitter::OnULDockOver, &TDkSplitter::OnULDockDrop,
                    &TDkSplitter::OnULUnDock);
  ForwardDockEvents(FPane2, &TDkSplitter::OnLRGetSiteInfo, &TDkSplitter::OnLRDockOver, &TDkSplitter::OnLRDockDrop,
                    &TDkSplitter::OnLRUnDock);
  FData1 = std::make_unique<TDkPaneData>(FPane1);
  FData2 = std::make_unique<TDkPaneData>(FPane2);
  FNames1 = std::make_unique<TStringList>();
  FNames2 = std::make_unique<TStringList>();
  // The ghost bar's pattern: white with black where x + y is odd.
  FPattern = std::make_unique<TBitmap>();
  FPattern->SetSize(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ::SetPixel(FPattern->Canvas()->Handle(), x, y, (x + y) % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
  // Both values start from the default position of 100, measured from the near side because the
  // upper or left pane is the fixed one by default.
  SetRestorePos(FPosition);
  UpdateFixedSize();
  LayoutPanes();
}

// Members are destroyed before the base class, so the pane views, which hold plain pointers, go
// before the panes, which are owned as components.
TDkSplitter::~TDkSplitter() = default;

void TDkSplitter::CreateParams(TCreateParams& Params) {
  TDkCustomPanel::CreateParams(Params);
  // Keeps the splitter's own painting out of the area its panes cover.
  Params.Style |= WS_CLIPCHILDREN;
}

int TDkSplitter::GetFrameInset() {
  const int w = FrameStyleWidth(BorderOuter(), BevelWidth()) + FrameStyleWidth(BorderInner(), BevelWidth());
  int inset = BorderWidth();
  if (BorderSides().Contains(sdLeft)) inset += w;
  if (BorderSides().Contains(sdTop)) inset += w;
  return inset;
}

// The far limit is applied last, so it wins when both margins cannot be met. With a size of 200, a
// bar of 4, the standard style and no margins or frame, the largest position is 196. A grooved bar
// of 6 gives 200 - 6 - 4 = 190.
void TDkSplitter::ConstrainPosition(int& Pos) {
  if (!FPane1 || !FPane2 || !FPane1->Visible() || !FPane2->Visible()) return;
  const bool free = FHotSpotClosed && HotSpotIgnoreMargins;
  const int nearMargin = free ? 0 : FMarginMin, farMargin = free ? 0 : FMarginMax;
  Pos = std::max(Pos, nearMargin);
  const int extra = FSplitterStyle == ssStandard ? 0 : 4;
  Pos = std::min(Pos, Size() - farMargin - FSplitterWidth - 2 * GetFrameInset() - extra);
}

bool TDkSplitter::DoChanging(int NewPos) {
  // Starts as true, so a splitter without an OnChanging handler accepts every move.
  bool allow = true;
  if (OnChanging) OnChanging(this, NewPos, allow);
  return allow;
}

void TDkSplitter::DoChange() {
  if (OnChange) OnChange(this);
}

void TDkSplitter::DoHotSpotClick() {
  if (OnHotSpotClick) OnHotSpotClick(this);
}

void TDkSplitter::SetPosition(int Value) {
  // During a resize an unchanged position must still go through, because the limits and the far
  // pane's size depend on the new size. OnChanging and OnChange can therefore fire on a resize
  // that leaves the bar where it was.
  if (!FResizing && Value == FPosition) return;
  ConstrainPosition(Value);
  if (!DoChanging(Value)) return;
  FPosition = Value;
  // The base is the size less half the bar: 200 wide with a bar of 4 gives 198, so position 100 is
  // 50.5 percent and is stored as 51. The base can be 0, for example at size 2 with a bar of 4,
  // hence the test before dividing.
  const int base = PercentBase();
  FPercent = base == 0 ? 0 : RoundEven(100.0 * FPosition / base);
  // The panes are placed and the fixed size recorded before OnChange fires, so a handler sees the
  // finished layout.
  LayoutPanes();
  UpdateFixedSize();
  DoChange();
}

void TDkSplitter::MoveTo(int Pos) {
  if (Pos == FPosition) return;
  SetPosition(Pos);
  // Takes FPosition and not Pos, since SetPosition may have clamped the value or been refused.
  // SetPosition alone leaves the restore position as it was.
  SetRestorePos(FPosition);
}

// At size 200 and position 150 this gives 150 for the upper or left pane, or 50 for the lower or
// right one. The 50 includes the bar.
void TDkSplitter::UpdateFixedSize() { FFixedSize = FFixedPane == fpUpperLeft ? FPosition : Size() - FPosition; }

void TDkSplitter::SetRestorePos(int Pos) { FRestorePos = FFixedPane == fpUpperLeft ? Pos : Size() - Pos; }

void TDkSplitter::LayoutPanes() {
  // While loading, properties arrive one by one; Loaded calls this again once they are all in.
  if (ComponentState().Contains(csLoading) || !FPane1 || !FPane2) return;
  RECT r = ClientRect();
  AdjustFrameRect(r, false);
  AdjustFrameRect(r, true);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const bool v1 = FPane1->Visible(), v2 = FPane2->Visible(), both = v1 && v2;
  if (FOrientation == orHorizontal) {
    FPane1->SetBounds(r.left, r.top, both ? FPosition : v1 ? w : 0, h);
    // With position 100, a bar of 4 and an inner width of 200, the panes take 0 to 100 and 104 to
    // 200. If either pane is hidden the bar gets no thickness, so presses miss it and the hot spot
    // rectangle is empty.
    FBarRect = both ? RECT{r.left + FPosition, r.top, r.left + FPosition + FSplitterWidth, r.top + h}
                    : RECT{r.left, r.top, r.left, r.top + h};
    // Derived from FBarRect, so it has to follow each change of that rectangle.
    UpdateHotSpotRect();
    if (both) FPane2->SetBounds(r.left + FPosition + FSplitterWidth, r.top, w - FPosition - FSplitterWidth, h);
    else FPane2->SetBounds(r.left, r.top, v2 ? w : 0, h);
  } else {
    FPane1->SetBounds(r.left, r.top, w, both ? FPosition : v1 ? h : 0);
    FBarRect = both ? RECT{r.left, r.top + FPosition, r.left + w, r.top + FPosition + FSplitterWidth}
                    : RECT{r.left, r.top, r.left + w, r.top};
    UpdateHotSpotRect();
    if (both) FPane2->SetBounds(r.left, r.top + FPosition + FSplitterWidth, w, h - FPosition - FSplitterWidth);
    else FPane2->SetBounds(r.left, r.top, w, v2 ? h : 0);
  }
  // Splitters placed directly in a pane are laid out again too, and each does the same for its own
  // panes.
  for (TDkSplitterPane* pane : {FPane1, FPane2})
    for (int i = 0; i < pane->ControlCount(); ++i)
      if (auto* inner = dynamic_cast<TDkSplitter*>(pane->Controls(i))) inner->LayoutPanes();
  // In a real-time drag the panes are repainted at once, so the picture keeps up with the mouse;
  // otherwise a queued repaint is enough.
  if (RealTimeDrag) {
    FPane1->Repaint();
    FPane2->Repaint();
    PaintBar();
  } else {
    Invalidate();
  }
}

void TDkSplitter::UpdateHotSpotRect() {
  const bool across = FOrientation == orHorizontal;  // a vertical bar
  const int start = across ? FBarRect.top : FBarRect.left;
  const int length = across ? FBarRect.bottom - FBarRect.top : FBarRect.right - FBarRect.left;
  // Halving after rounding keeps the spot centred on the bar. A bar 100 long at 40 percent gives
  // half = 20 and a spot from 30 to 70.
  const int half = RoundEven(FHotSpotSizePercent / 100.0 * length) / 2;
  const int c = start + length / 2;
  if (across) FHotSpotRect = RECT{FBarRect.left, c - half, FBarRect.right, c + half};
  else FHotSpotRect = RECT{c - half, FBarRect.top, c + half, FBarRect.bottom};
}

int TDkSplitter::HotSpotDotPairs(int Length) {
  // The division truncates towards zero, so lengths 28 to 31 give N = 0 and one pair; only a
  // negative N (27 and less) shows none.
  const int n = (Length - 32) / 5;
  return n < 0 ? 0 : n + 1;
}

// ---------------------------------------------------------------------------------
// Resizing and writers

void TDkSplitter::Resize() {
  TDkCustomPanel::Resize();
  const TComponentState cs = ComponentState();
  if (cs.Contains(csWriting) || cs.Contains(csDestroying) || !FPane1) return;
  // Lets SetPosition through for an unchanged value. The guard clears the flag on every way out,
  // including an exception from an event handler.
  FResizing = true;
  auto resized = core::OnScopeExit([this] { FResizing = false; });
  if (FFixedPane == fpUpperLeft && FUsePercent) {
    // The margins are recomputed before the bar moves because ConstrainPosition clamps against
    // them. At size 400 with a bar of 4 the base is 398: PercentMax 90 leaves a far margin of 398
    // - 358 = 40, and 25 percent is 99.5, which rounds to position 100.
    const int s = PercentBase();
    FMarginMin = RoundEven(FPercentMin / 100.0 * s);
    FMarginMax = s - RoundEven(FPercentMax / 100.0 * s);
    if (!FHotSpotClosed) SetPosition(RoundEven(FPercent / 100.0 * s));
    else SetPosition(FHotSpotDirection == hsdMax ? s : 0);
  } else if (FFixedPane == fpUpperLeft) {
    // The first call clamps the position to the new size, the second tries to get back to the
    // restore position. With a restore position of 150 and a bar of 4, shrinking to 100 gives 96,
    // and growing to 120 gives 116, until 150 fits again. A pane closed by the hot spot is not
    // reopened.
    SetPosition(FPosition);
    if (FPosition < FRestorePos && !FHotSpotClosed) SetPosition(FRestorePos);
  } else {
    // Keeping the distance from the far edge is what holds the lower or right pane's size.
    // SetPosition then records the distance actually reached.
    SetPosition(Size() - FFixedSize);
    if (FPosition < FRestorePos && !FHotSpotClosed) SetPosition(Size() - FRestorePos);
  }
}

void TDkSplitter::SetPercent(int Value) {
  // Setting the current value again returns here, so it does not turn UsePercent on.
  if (FPercent == Value) return;
  FPercent = Value;
  // While loading only the number is stored; UsePercent and Position are streamed as properties of
  // their own.
  if (ComponentState().Contains(csLoading)) return;
  FUsePercent = true;
  SetPosition(RoundEven(Value / 100.0 * PercentBase()));
}

void TDkSplitter::SetUsePercent(bool Value) {
  FUsePercent = Value;
  if (Value) {
    FFixedPane = fpUpperLeft;
    // Passing the setters their own values is not idle: with FUsePercent now true they convert the
    // percentages into pixel margins.
    SetPercentMin(FPercentMin);
    SetPercentMax(FPercentMax);
  }
  SetPosition(FPosition);
}

void TDkSplitter::SetPercentMin(int Value) {
  FPercentMin = std::max(0, Value);
  if (!ComponentState().Contains(csLoading) && FUsePercent) FMarginMin = RoundEven(FPercentMin / 100.0 * PercentBase());
}

void TDkSplitter::SetPercentMax(int Value) {
  FPercentMax = std::min(100, Value);
  // PercentMax is measured from the near side but the margin from the far side, hence the
  // subtraction. At size 200 with a bar of 4, 90 percent gives 198 - 178 = 20.
  if (!ComponentState().Contains(csLoading) && FUsePercent)
    FMarginMax = PercentBase() - RoundEven(FPercentMax / 100.0 * PercentBase());
}

// The margin being set gives way to the other one: at size 200 with MarginMax 150, asking for 80
// stores 50. The bar is not moved here; the margin takes effect the next time a position is
// clamped.
void TDkSplitter::SetMarginMin(int Value) {
  FMarginMin = std::max(0, Value);
  if (FMarginMin + FMarginMax > Size()) FMarginMin = std::max(0, Size() - FMarginMax);
}

void TDkSplitter::SetMarginMax(int Value) {
  FMarginMax = std::max(0, Value);
  if (FMarginMin + FMarginMax > Size()) FMarginMax = std::max(0, Size() - FMarginMin);
}

void TDkSplitter::SetOrientation(TOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  // Size() now measures the other dimension, so a percentage has to be turned into pixels again.
  // In a 200 by 100 splitter with a bar of 4, 50 percent goes from 99 to 49. Without UsePercent
  // the pixel position carries over.
  if (FUsePercent) {
    SetPosition(RoundEven(FPercent / 100.0 * PercentBase()));
    SetPercentMin(FPercentMin);
    SetPercentMax(FPercentMax);
  } else {
    LayoutPanes();
  }
  PaintBar();
}

void TDkSplitter::SetFixedPane(TFixedPane Value) {
  // Stored first, because SetRestorePos and UpdateFixedSize choose the side they measure from by
  // this field. Resize applies percentages just for the upper or left pane, so fixing the other
  // one turns them off.
  FFixedPane = Value;
  if (Value == fpLowerRight) FUsePercent = false;
  SetRestorePos(FPosition);
  UpdateFixedSize();
}

void TDkSplitter::SetSplitterStyle(TSplitterStyle Value) {
  FSplitterStyle = Value;
  // PaintBar draws these styles as two strips of 3 pixels each, which need a bar of 6.
  if (Value != ssStandard && FSplitterWidth < 6) SetSplitterWidth(6);
  Invalidate();
}

void TDkSplitter::SetSplitterWidth(int Value) {
  FSplitterWidth = Value;
  // LayoutPanes does nothing while loading, so the bar's rectangle is given its new width here as
  // well.
  if (FOrientation == orHorizontal) FBarRect.right = FBarRect.left + Value;
  else FBarRect.bottom = FBarRect.top + Value;
  LayoutPanes();
  Invalidate();
}

void TDkSplitter::SetHotSpotVisible(bool Value) {
  FHotSpotVisible = Value;
  // A closed state left behind would keep ConstrainPosition ignoring the margins and keep Resize
  // from restoring the bar, with no hot spot left to click.
  if (!Value) FHotSpotClosed = false;
  if (Value && FSplitterWidth < 7) SetSplitterWidth(7);
  Invalidate();
}

void TDkSplitter::SetHotSpotHighlight(TColor Value) {
  FHotSpotHighlight = Value;
  Invalidate();
}

void TDkSplitter::SetHotSpotDirection(THotSpotDirection Value) {
  FHotSpotDirection = Value;
  Invalidate();
}

void TDkSplitter::SetHotSpotSizePercent(int Value) {
  FHotSpotSizePercent = Value;
  UpdateHotSpotRect();
  Invalidate();
}

// ---------------------------------------------------------------------------------
// Painting

void TDkSplitter::Paint() {
  TDkCustomPanel::Paint();
  PaintBar();
}

void TDkSplitter::PaintBar() {
  // LayoutPanes and SetOrientation call this outside a paint message, possibly before the window
  // has been created.
  if (!HandleAllocated()) return;
  TCanvas* c = Canvas();
  if (FSplitterStyle != ssStandard) {
    c->Brush()->SetColor(Color());
    c->FillRect(FBarRect);
    const TFrameStyle look = FSplitterStyle == ssBump ? fsPopup : fsStatus;
    RECT a{}, b{}, inner{};
    if (FOrientation == orHorizontal) {
      // The two strips meet at the middle of the bar: one from 100 to 106 has mid = 103 and strips
      // from 100 to 103 and from 103 to 106.
      const int mid = FBarRect.left + (FBarRect.right - FBarRect.left) / 2;
      a = RECT{mid - 3, FBarRect.top, mid, FBarRect.bottom};
      b = RECT{mid, FBarRect.top, mid + 3, FBarRect.bottom};
    } else {
      const int mid = FBarRect.top + (FBarRect.bottom - FBarRect.top) / 2;
      a = RECT{FBarRect.left, mid - 3, FBarRect.right, mid};
      b = RECT{FBarRect.left, mid, FBarRect.right, mid + 3};
    }
    DrawFrameStyleAll(c, a, look, inner);
    DrawFrameStyleAll(c, b, look, inner);
  }
  if (FHotSpotVisible) PaintHotSpot(false);
}

void TDkSplitter::PaintHotSpot(bool Highlighted) {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT r = FHotSpotRect;
  // Empty when a pane is hidden, since the bar then has no thickness.
  if (IsRectEmpty(&r)) return;
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(r);
  InflateRect(&r, -1, -1);
  c->Brush()->SetColor(Highlighted ? FHotSpotHighlight : clBtnFace);
  c->FillRect(r);
  RECT ignored{};
  DrawSides(c, r, clBtnHighlight, ignored, TSides{sdLeft, sdTop}, clBtnHighlight);
  // Along the bar: a vertical bar (side-by-side panes) runs down, a horizontal one across.
  const bool down = FOrientation == orHorizontal;
  const int start = down ? FHotSpotRect.top : FHotSpotRect.left;
  const int end = down ? FHotSpotRect.bottom : FHotSpotRect.right;
  const int m = down ? (FHotSpotRect.left + FHotSpotRect.right) / 2 : (FHotSpotRect.top + FHotSpotRect.bottom) / 2;
  // The arrows point the way the next click will send the bar: towards the collapsing side while
  // open, and back again while closed.
  const bool towardsPane1 =
      (FHotSpotDirection == hsdMin && !FHotSpotClosed) || (FHotSpotDirection == hsdMax && FHotSpotClosed);
  const int tip = towardsPane1 ? m - 1 : m + 1, base = towardsPane1 ? m + 1 : m - 1;
  auto at = [down](int along, int across) { return down ? POINT{across, along} : POINT{along, across}; };
  HBRUSH brush = CreateSolidBrush(ColorToRGB(clHighlight));
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(clHighlight));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  // Draws one arrow at each end, mirrored by the sign. For a spot from 30 to 70 the first uses 36,
  // 38 and 40 along the bar, the second 63, 61 and 59.
  for (int sign : {1, -1}) {
    const int e = sign > 0 ? start : end - 1;
    POINT tri[3] = {at(e + sign * 6, base), at(e + sign * 8, tip), at(e + sign * 10, base)};
    Polygon(dc, tri, 3);
  }
  // The previous objects go back into the device context first, because GDI does not delete a
  // brush or pen that is still selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  // A length of 40 gives two pairs; for a spot starting at 30 they begin at 45 and 50, between the
  // two arrows.
  const int pairs = HotSpotDotPairs(end - start);
  for (int k = 0; k < pairs; ++k) {
    const POINT p = at(start + 15 + 5 * k, m), q = at(start + 16 + 5 * k, m + 1);
    ::SetPixel(dc, p.x, p.y, ColorToRGB(clHighlight));
    ::SetPixel(dc, q.x, q.y, ColorToRGB(clHighlightText));
  }
}

void TDkSplitter::DrawGhostBar(int Pos) {
  // In a real-time drag the bar itself moves, so there is no ghost to draw.
  if (RealTimeDrag || !HandleAllocated()) return;
  const int inset = GetFrameInset();
  POINT p = FOrientation == orHorizontal ? POINT{inset + Pos, inset} : POINT{inset, inset + Pos};
  p = ClientToScreen(p);
  // The screen's device context is used because the ghost has to show across the panes, which are
  // windows of their own above the splitter.
  HDC screen = GetDC(nullptr);
  HBRUSH brush = CreatePatternBrush(FPattern->Handle());
  HGDIOBJ old = SelectObject(screen, brush);
  // PATINVERT combines the pattern with the screen by exclusive or: white pattern pixels invert
  // what is there and black ones leave it. Drawing again at the same position therefore erases the
  // ghost, and the callers must keep their draws in pairs.
  PatBlt(screen, p.x, p.y, FBarRect.right - FBarRect.left, FBarRect.bottom - FBarRect.top, PATINVERT);
  SelectObject(screen, old);
  DeleteObject(brush);
  ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------------------------
// Dragging

void TDkSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TDkCustomPanel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  POINT p{X, Y};
  if (!PtInRect(&FBarRect, p)) return;
  // Keeps the moves and the release coming here after the pointer leaves the narrow bar.
  SetCapture(Handle());
  // A locked bar cannot be dragged, but a press on its hot spot still counts.
  FDragging = !LockBar;
  FHotSpotDown = FHotSpotVisible && PtInRect(&FHotSpotRect, p);
  FStartPos = FLastPos = FPosition;
  FGrabOffset = FOrientation == orHorizontal ? p.x : p.y;
  FGhostDrawn = false;
  if (!LockBar && !RealTimeDrag) {
    DrawGhostBar(FPosition);
    FGhostDrawn = true;
  }
}

void TDkSplitter::MouseMove(TShiftState Shift, int X, int Y) {
  TDkCustomPanel::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // Works from the distance moved since the press, so the bar does not jump to the pointer. A bar
  // at 100 grabbed at 102 and pulled to 130 goes to 128.
  int pos = FStartPos + ((FOrientation == orHorizontal ? X : Y) - FGrabOffset);
  ConstrainPosition(pos);
  // A refusal leaves FLastPos at the last accepted position, where the ghost still stands and
  // where a release will put the bar. In a real-time drag SetPosition asks OnChanging once more.
  if (!DoChanging(pos)) return;
  if (pos != FLastPos) {
    // Movement turns the press into a drag: the release will no longer count as a hot spot click,
    // and a pane that was collapsed is no longer treated as closed.
    FHotSpotClosed = false;
    FHotSpotDown = false;
    if (FGhostDrawn) DrawGhostBar(FLastPos);
    if (!RealTimeDrag) DrawGhostBar(pos);
    if (RealTimeDrag) {
      SetPosition(pos);
      FRestorePos = FFixedPane == fpLowerRight ? Size() - pos : pos;
    }
  }
  FLastPos = pos;
}

void TDkSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TDkCustomPanel::MouseUp(Button, Shift, X, Y);
  // The second test lets a hot spot click through on a locked bar, where FDragging is false.
  if ((Button == mbLeft && FDragging) || FHotSpotDown) ReleaseBar(X, Y);
}

void TDkSplitter::ReleaseBar(int X, int Y) {
  const bool wasDragging = FDragging;
  FDragging = false;
  ReleaseCapture();
  if (!RealTimeDrag && wasDragging) {
    // The ghost has to be erased before SetPosition repaints beneath it, since inverting changed
    // pixels would leave marks.
    if (FGhostDrawn) DrawGhostBar(FLastPos);
    FGhostDrawn = false;
    SetPosition(FLastPos);
    SetRestorePos(FLastPos);
  }
  if (!FHotSpotDown) return;
  FHotSpotDown = false;
  const POINT p{X, Y};
  // Letting go outside the hot spot cancels the click.
  if (!PtInRect(&FHotSpotRect, p)) return;
  if (!FHotSpotClosed) {
    // The flag is set before the move so that ConstrainPosition can drop the margins. INT_MAX is
    // cut down there to the farthest position, for example 196 at size 200 with a standard bar of
    // 4. FRestorePos is left alone while closed.
    FHotSpotClosed = true;
    FHotSpotPosition = FPosition;
    SetPosition(FHotSpotDirection == hsdMax ? INT_MAX : 0);
  } else {
    // Cleared before the move, so the margins apply again to the reopened position.
    FHotSpotClosed = false;
    SetPosition(FHotSpotPosition);
    SetRestorePos(FPosition);
  }
  Invalidate();
  DoHotSpotClick();
}

// ---------------------------------------------------------------------------------
// Streaming

namespace {

// Just the names are kept, because the controls may not have been read yet; Loaded looks them up.
// Clearing first stops a second read from adding to the old names.
void ReadNames(TReader& R, TStringList* Names) {
  Names->Clear();
  R.ReadListBegin();
  while (!R.EndOfList()) Names->Add(R.ReadIdent());
  R.ReadListEnd();
}

// GetChildren hands over the controls of both panes as children of the splitter, so these lists
// are what tells, on loading, which pane each belongs to.
void WriteNames(TWriter& W, TDkSplitterPane* Pane) {
  W.WriteListBegin();
  for (int i = 0; i < Pane->ControlCount(); ++i) W.WriteIdent(Pane->Controls(i)->Name());
  W.WriteListEnd();
}

}  // namespace

void TDkSplitter::DefineProperties(TFiler* Filer) {
  TDkCustomPanel::DefineProperties(Filer);
  Filer->DefineProperty(
      "BarSize",
      [this](TReader& R) {
        // The reading order must match the writer below: left, top, right, bottom.
        R.ReadListBegin();
        FBarRect.left = R.ReadInteger();
        FBarRect.top = R.ReadInteger();
        FBarRect.right = R.ReadInteger();
        FBarRect.bottom = R.ReadInteger();
        R.ReadListEnd();
        UpdateHotSpotRect();
      },
      [this](TWriter& W) {
        W.WriteListBegin();
        for (LONG v : {FBarRect.left, FBarRect.top, FBarRect.right, FBarRect.bottom}) W.WriteInteger(v);
        W.WriteListEnd();
      },
      true);
  // The last argument says whether there is anything to write, so this and HotSpotPosition reach
  // the stream just while the hot spot holds a pane closed.
  Filer->DefineProperty(
      "HotSpotClosed", [this](TReader& R) { FHotSpotClosed = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FHotSpotClosed); }, FHotSpotClosed);
  Filer->DefineProperty(
      "HotSpotPosition", [this](TReader& R) { FHotSpotPosition = R.ReadInteger(); },
      [this](TWriter& W) { W.WriteInteger(FHotSpotPosition); }, FHotSpotClosed);
  Filer->DefineProperty(
      "UpperLeftControls", [this](TReader& R) { ReadNames(R, FNames1.get()); },
      [this](TWriter& W) { WriteNames(W, FPane1); }, true);
  Filer->DefineProperty(
      "LowerRightControls", [this](TReader& R) { ReadNames(R, FNames2.get()); },
      [this](TWriter& W) { WriteNames(W, FPane2); }, true);
  // Older forms kept these; they are read and ignored.
  Filer->DefineProperty(
      "PositionMin", [](TReader& R) { R.ReadInteger(); }, nullptr, false);
  Filer->DefineProperty(
      "PositionMax", [](TReader& R) { R.ReadInteger(); }, nullptr, false);
}

void TDkSplitter::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  (void)Root;
  for (TDkSplitterPane* pane : {FPane1, FPane2})
    for (int i = 0; i < pane->ControlCount(); ++i)
      if (pane->Controls(i)->Owner() == Owner()) Proc(pane->Controls(i));
}

void TDkSplitter::Loaded() {
  TDkCustomPanel::Loaded();
  // Reparenting below would set off aligning, also in nested splitters; the shared count makes
  // AlignControls return early in all of them until this ends.
  ++LoadingCount;
  const auto loaded = core::OnScopeExit([] { --LoadingCount; });
  // Moving the focused control into a pane makes its form forget it; it is put back.
  TCustomForm* form = GetParentForm(this);
  // Has to be read before any control changes parent.
  TWinControl* active = form ? form->ActiveControl() : nullptr;
  SetRestorePos(FPosition);
  LayoutPanes();
  TComponent* owner = Owner();
  if (!owner) return;
  DisableAlign();
  {
    const auto aligned = core::OnScopeExit([this] { EnableAlign(); });
    for (int index : {1, 2}) {
      // A name that the owner does not know, or that belongs to something other than a control, is
      // passed over.
      TStringList* names = ControlNames(index);
      for (int i = 0; i < names->Count(); ++i)
        if (auto* control = dynamic_cast<TControl*>(owner->FindComponent(names->Strings(i))))
          control->SetParent(Pane(index));
    }
  }
  // The focus is put back if the form really lost it and the control still sits on that same form.
  if (active && form->ActiveControl() != active && GetParentForm(active) == form) {
    try {
      form->SetActiveControl(active);
    } catch (const EInvalidOperation&) {
      // Not focusable yet (a hidden form): the form picks a control when it is shown.
    }
  }
}

void TDkSplitter::AlignControls(TControl* AControl, RECT& Rect) {
  if (LoadingCount > 0 || ComponentState().Contains(csLoading)) return;
  TDkCustomPanel::AlignControls(AControl, Rect);
}

void TDkSplitter::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SETCURSOR && HandleAllocated()) {
    POINT p{};
    GetCursorClientPos(p);
    if (FHotSpotVisible) {
      const bool off = !PtInRect(&FHotSpotRect, p);
      // FOffHotSpot remembers the last state, so the hot spot is redrawn when the pointer crosses
      // its edge and not on each cursor message.
      if (off != FOffHotSpot) {
        FOffHotSpot = off;
        PaintHotSpot(!off);
      }
    }
    const bool overHotSpot = FHotSpotVisible && PtInRect(&FHotSpotRect, p);
    if (PtInRect(&FBarRect, p) && !LockBar && !overHotSpot) {
      ::SetCursor(Screen->Cursors(FOrientation == orVertical ? crVSplit : crHSplit));
      // A nonzero result with no further handling keeps the split cursor from being replaced. Over
      // the hot spot, or with the bar locked, the message takes the inherited route.
      Message.Result = 1;
      return;
    }
  }
  TDkCustomPanel::WndProc(Message);
}
