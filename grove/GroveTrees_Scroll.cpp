// Scrolling: offsets and ranges, the scroll bars, scroll-bar messages, the wheel and
// size changes.
#include <algorithm>

#include "grove/GroveTrees.h"
#include "platform/gui/Forms.h"

namespace grove_scroll {

// Bits for SetScrollOffset. The two repaint bits have an effect only together with
// suoUpdateNCArea; with 0 the offset is stored and neither the client area nor the bars are
// touched there.
constexpr unsigned suoRepaintHeader = 1, suoRepaintScrollBars = 2, suoScrollClientArea = 4, suoUpdateNCArea = 8;

// Division that keeps what it drops: Rest accumulates the units, whole steps of 120
// leave it, the remainder (toward zero) stays. A turn of the wheel drops what the other
// direction left.
int WheelSteps(int& Rest, int Units) {
  // With Rest at 100, a turn of 50 gives 150: one step, and 30 stay. A following turn of -50 first
  // drops those 30, so the rest becomes -50 and no step is made.
  if ((Rest > 0 && Units < 0) || (Rest < 0 && Units > 0)) Rest = 0;
  Rest += Units;
  int steps = Rest / 120;
  Rest -= steps * 120;
  return steps;
}

}  // namespace grove_scroll

using namespace grove_scroll;

void TBaseGroveTree::SetIndent(int Value) {
  if (FIndent == Value) return;
  FIndent = Value;
  // The widest row changes with the indentation.
  if (HandleAllocated() && FUpdateCount == 0 && !ComponentState().Contains(csLoading)) {
    UpdateScrollBars(true);
    Invalidate();
  }
}

// The area covers at least the client area, also when the content is smaller.
RECT TBaseGroveTree::GetTreeRect() {
  return RECT{0, 0, std::max(ClientWidth(), FRangeX), std::max(ClientHeight(), FRangeY)};
}

void TBaseGroveTree::DoScroll(int DeltaX, int DeltaY) {
  if (OnScroll) OnScroll(this, DeltaX, DeltaY);
}

// Central place where the offset changes. Offsets are zero or negative: they say how far the
// content is shifted left and up. Returns false when the clamped offset equals the current one,
// and then nothing is moved or reported.
bool TBaseGroveTree::SetScrollOffset(POINT Value, unsigned Options, const RECT* ClipRect) {
  const int cw = HandleAllocated() ? ClientWidth() : Width(), ch = HandleAllocated() ? ClientHeight() : Height();
  // The lower limit shows the end of the content at the window's edge. With a client width of 200
  // and a range of 500, x stays between -300 and 0; content that fits allows only 0.
  int x = std::clamp<int>(Value.x, std::min(0, cw - FRangeX), 0);
  int y = std::clamp<int>(Value.y, std::min(0, ch - FRangeY), 0);
  if (x == FOffsetX && y == FOffsetY) return false;
  const int dx = x - FOffsetX, dy = y - FOffsetY;
  // Stored before the bars are updated below, because they take their position from these fields.
  FOffsetX = x;
  FOffsetY = y;
  if (Application) Application->CancelHint();
  // Inside an update block or without a window the offset still changes and OnScroll still fires,
  // but nothing is moved on screen.
  if (FUpdateCount == 0 && HandleAllocated()) {
    auto* picture = dynamic_cast<TBitmap*>(FBackgroundPicture->Graphic());
    const bool background = FOptions->PaintOptions().Contains(toShowBackground) && picture && !picture->Empty();
    if ((Options & suoScrollClientArea) && background) {
      // A picture fixed to the tree area cannot be blitted: the children move by hand and
      // the whole client area is painted anew.
      std::vector<HWND> children;
      for (HWND child = GetWindow(FHandle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
      if (!children.empty()) {
        // The moves are collected and carried out together. The handle has to be taken anew from
        // each call, as DeferWindowPos may return a different one.
        HDWP positions = BeginDeferWindowPos(static_cast<int>(children.size()));
        for (HWND child : children) {
          RECT r;
          GetWindowRect(child, &r);
          POINT p{r.left, r.top};
          ::ScreenToClient(FHandle, &p);
          positions = DeferWindowPos(positions, child, nullptr, p.x + dx, p.y + dy, 0, 0,
                                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        EndDeferWindowPos(positions);
      }
      InvalidateRect(FHandle, nullptr, FALSE);
    } else if (Options & suoScrollClientArea) {
      // Shifts the existing pixels and the child windows, so only the uncovered strip needs
      // painting.
      ScrollWindow(FHandle, dx, dy, ClipRect, ClipRect);
    }
    if (Options & suoUpdateNCArea) {
      const TScrollStyle bars = FScrollBarOptions->ScrollBars();
      const bool horizontalBar = bars == ssHorizontal || bars == ssBoth;
      if (dx != 0) {
        if ((Options & suoRepaintHeader) && FHeader->Options().Contains(hoVisible))
          FHeader->InvalidateColumn(ColumnNone);
        // While WMSize is running the bars are left out here, since it updates both of them
        // itself.
        if (!HasState(TGroveTreeState::Sizing) && horizontalBar)
          UpdateHorizontalScrollBar((Options & suoRepaintScrollBars) != 0);
      }
      // During a thumb drag the vertical bar is not touched, so that the position and range under
      // the user's mouse stay put; WMScroll catches up at SB_ENDSCROLL.
      if (dy != 0 && !HasState(TGroveTreeState::Sizing) && !HasState(TGroveTreeState::ThumbTracking)) {
        UpdateVerticalScrollBar((Options & suoRepaintScrollBars) != 0);
        // Without columns the horizontal range is the widest row in view, so vertical scrolling
        // can change it.
        if (!FHeader->UsesColumns() && horizontalBar) UpdateHorizontalScrollBar((Options & suoRepaintScrollBars) != 0);
      }
    }
    // The content moved under a still mouse: the node now under it becomes the hot one.
    POINT mouse;
    RECT client;
    if (GetCursorPos(&mouse) && ::ScreenToClient(FHandle, &mouse) && GetClientRect(FHandle, &client) &&
        PtInRect(&client, mouse))
      HandleHotTrack(mouse.x, mouse.y);
  }
  DoScroll(dx, dy);
  return true;
}

void TBaseGroveTree::UpdateScrollBars(bool DoRepaint) {
  // The ranges are kept without a window too; the bars need one.
  UpdateHorizontalScrollBar(DoRepaint);
  UpdateVerticalScrollBar(DoRepaint);
}

// Adds up the images in front of a node's text, each with a 2 pixel gap. A negative image index
// means no image and takes no room. A check box and a normal image of 16 pixels each give 36.
int TBaseGroveTree::NodeImagesWidth(PGroveNode Node, TColumnIndex Column, bool StructureColumn) {
  int width = 0;
  bool ghosted = false;
  if (StructureColumn && FOptions->MiscOptions().Contains(toCheckSupport) && FCheckImages && Node->CheckType != ctNone)
    width += FCheckImages->Width() + 2;
  if (FStateImages && GetNodeImageIndex(Node, ikState, Column, ghosted) >= 0) width += FStateImages->Width() + 2;
  if (FImages && GetNodeImageIndex(Node, ikNormal, Column, ghosted) >= 0) width += FImages->Width() + 2;
  return width;
}

int TBaseGroveTree::GetMaxVisibleWidth() {
  const int rootIndent = FOptions->PaintOptions().Contains(toShowRoot) ? FIndent : 0;
  const int height = ClientHeight();
  int top = 0, widest = 0;
  // Starts at the row at the upper edge of the view and stops at the lower edge, so the cost
  // depends on the rows in view and not on the size of the tree. Here top counts from the start of
  // the content, not from the window.
  for (PGroveNode n = GetNodeAtY(0, -FOffsetY, false, top); n && top < -FOffsetY + height; n = GetNextVisible(n)) {
    // A node is initialised before its images and width are asked for.
    if (!(n->States & nsInitialized)) InitializeNode(n);
    // At level 2 with an indent of 18 and root lines shown, the row starts 54 pixels in, before
    // its images and text.
    const int width = static_cast<int>(GetNodeLevel(n)) * FIndent + rootIndent + NodeImagesWidth(n, ColumnNone, true) +
        DoGetNodeWidth(n, ColumnNone);
    widest = std::max(widest, width);
    top += NodeHeight(n);
  }
  // The margin is counted once for each side.
  return widest + 2 * FMargin;
}

// Recomputes FRangeX, then the bar, then fits the offset to the new range.
void TBaseGroveTree::UpdateHorizontalScrollBar(bool DoRepaint) {
  // The header clears its columns while the tree goes: the bar options are gone by then.
  if (FDestroying) return;
  // Without columns the range is the widest content on screen, so there must be a screen.
  if (FHeader->UsesColumns()) FRangeX = FHeader->Columns()->ColumnsWidth();
  else FRangeX = HandleAllocated() ? GetMaxVisibleWidth() : 0;
  if (!HandleAllocated()) return;
  const TScrollStyle bars = FScrollBarOptions->ScrollBars();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  if (bars == ssHorizontal || bars == ssBoth) {
    const int cw = ClientWidth();
    si.fMask = SIF_ALL;
    // If everything fits, the range stays at the zeros set above, and Windows hides a bar with
    // such a range.
    if (cw < FRangeX || FScrollBarOptions->AlwaysVisible()) {
      si.nMin = 0;
      si.nMax = FRangeX;
      si.nPos = -FOffsetX;
      // The bar's range includes both ends, so the page is one larger than the client width. With
      // a range of 500 and a width of 200, the last position is 500 - 201 + 1 = 300, the same
      // limit that SetScrollOffset uses.
      si.nPage = static_cast<UINT>(std::max(0, cw + 1));
      // Makes Windows disable a bar that is not needed instead of hiding it.
      if (FScrollBarOptions->AlwaysVisible()) si.fMask |= SIF_DISABLENOSCROLL;
    }
    SetScrollInfo(FHandle, SB_HORZ, &si, DoRepaint);
    // Windows may have corrected the position to the new range, so it is read back. Options 0
    // keeps SetScrollOffset from calling this method again.
    SetScrollOffset(POINT{-GetScrollPos(FHandle, SB_HORZ), FOffsetY}, 0);
  } else {
    ShowScrollBar(FHandle, SB_HORZ, FALSE);
    // Passing the current offset has a purpose: it is clamped again, now against the new range.
    SetScrollOffset(POINT{FOffsetX, FOffsetY}, 0);
  }
}

void TBaseGroveTree::UpdateVerticalScrollBar(bool DoRepaint) {
  // Keeps the total at no less than one default row, also in an empty tree.
  if (FRoot->TotalHeight < static_cast<std::uint32_t>(FDefaultNodeHeight))
    FRoot->TotalHeight = static_cast<std::uint32_t>(FDefaultNodeHeight);
  // The hidden root's own height is part of its total but is never shown, so it is taken off.
  FRangeY = static_cast<int>(FRoot->TotalHeight - FRoot->NodeHeight);
  if (!HandleAllocated()) return;
  const TScrollStyle bars = FScrollBarOptions->ScrollBars();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  if (bars == ssVertical || bars == ssBoth) {
    const int ch = ClientHeight();
    si.fMask = SIF_ALL;
    if (ch < FRangeY || FScrollBarOptions->AlwaysVisible()) {
      si.nMin = 0;
      si.nMax = FRangeY;
      si.nPos = -FOffsetY;
      si.nPage = static_cast<UINT>(std::max(0, ch + 1));
      if (FScrollBarOptions->AlwaysVisible()) si.fMask |= SIF_DISABLENOSCROLL;
    }
    SetScrollInfo(FHandle, SB_VERT, &si, DoRepaint);
    SetScrollOffset(POINT{FOffsetX, -GetScrollPos(FHandle, SB_VERT)}, 0);
  } else {
    ShowScrollBar(FHandle, SB_VERT, FALSE);
    SetScrollOffset(POINT{FOffsetX, FOffsetY}, 0);
  }
}

// Turns a scroll-bar message into a new offset. As offsets are negative, moving up or left adds
// and moving down or right subtracts.
void TBaseGroveTree::WMScroll(TMessage& Message, bool Vertical) {
  const int code = LOWORD(Message.WParam);
  Message.Result = 0;
  if (code > SB_ENDSCROLL) return;
  const int increment = Vertical ? FScrollBarOptions->VerticalIncrement() : FScrollBarOptions->HorizontalIncrement();
  const int page = Vertical ? ClientHeight() : ClientWidth();
  int offset = Vertical ? FOffsetY : FOffsetX;
  switch (code) {
    case SB_LINEUP: offset += increment; break;
    case SB_LINEDOWN: offset -= increment; break;
    case SB_PAGEUP: offset += page; break;
    case SB_PAGEDOWN: offset -= page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      DoStateChange({TGroveTreeState::ThumbTracking});
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      // The position in the message itself has only 16 bits; the track position asked for here has
      // 32, which tall trees need.
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(FHandle, Vertical ? SB_VERT : SB_HORZ, &si);
      offset = -si.nTrackPos;
      break;
    }
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = Vertical ? -static_cast<int>(FRoot->TotalHeight) : -FRangeX; break;
    case SB_ENDSCROLL:
      // The drag is over: the vertical bar, left alone until now, and the range of the rows now in
      // view are brought up to date.
      DoStateChange({}, {TGroveTreeState::ThumbTracking});
      if (Vertical) {
        UpdateScrollBars(true);
        RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE);
      } else {
        UpdateHorizontalScrollBar(true);
      }
      return;
    default: break;
  }
  if (Vertical) SetOffsetY(offset);
  else SetOffsetX(offset);
}

// Scrolls vertically when the content is taller than the window, otherwise horizontally. With Ctrl
// a notch moves by a page.
void TBaseGroveTree::WMMouseWheel(TMessage& Message) {
  const int delta = static_cast<SHORT>(HIWORD(Message.WParam));
  const bool ctrl = (LOWORD(Message.WParam) & MK_CONTROL) != 0;
  Message.Result = 1;
  if (ClientHeight() < FRangeY) {
    if (ctrl) {
      // Partial notches of fine wheels are collected until they make 120. Pages and lines keep
      // separate rests because their units differ.
      int pages = WheelSteps(FWheelDeltaRest, delta);
      // The page is cut to whole rows: a height of 205 with rows of 20 moves by 200 per step.
      SetOffsetY(FOffsetY + (ClientHeight() / FDefaultNodeHeight) * pages * FDefaultNodeHeight);
    } else {
      // Remains 3 if the system setting cannot be read.
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      // Multiplied before dividing, so a third of a notch counts: 40 times 3 lines is 120, which
      // is one row.
      int rows = WheelSteps(FWheelLineRest, delta * static_cast<int>(lines));
      SetOffsetY(FOffsetY + rows * FDefaultNodeHeight);
    }
  } else {
    int steps = WheelSteps(FWheelDeltaRest, delta);
    // The guard avoids a division by zero with an indent of 0; the movement is then 0 too.
    if (ctrl) SetOffsetX(FOffsetX + (ClientWidth() / std::max(1, FIndent)) * steps * FIndent);
    else SetOffsetX(FOffsetX + steps * FIndent);
  }
}

void TBaseGroveTree::WMSize() {
  // Showing or hiding a scroll bar changes the client size and brings another WM_SIZE; the Sizing
  // state stops that nested call here.
  if (!HandleAllocated() || HasState(TGroveTreeState::Sizing) || HasState(TGroveTreeState::WindowCreating) ||
      ClientHeight() < 1)
    return;
  DoStateChange({TGroveTreeState::Sizing});
  // Clears the Sizing state on every way out, exceptions included.
  struct Leave {
    TBaseGroveTree* T;
    ~Leave() { T->DoStateChange({}, {TGroveTreeState::Sizing}); }
  } leave{this};
  UpdateHeaderRect();
  // Comes before the scroll bars, because column widths changed here make up the horizontal range.
  FHeader->ApplySpringResize();
  UpdateScrollBars(true);
  // Without columns the edited cell spans the client width.
  if (!FHeader->UsesColumns()) UpdateEditBounds();
}

// ---------------------------------------------------------------------------------
// Rows in view

void TBaseGroveTree::SetMargin(int Value) {
  if (FMargin == Value) return;
  FMargin = Value;
  if (HandleAllocated()) Invalidate();
}

// No text is measured here: with 0, GetMaxVisibleWidth counts only indents, images and margins.
int TBaseGroveTree::DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas) {
  (void)Node;
  (void)Column;
  (void)Canvas;
  return 0;
}

// Returns the cell in client coordinates, or an empty rectangle at 0,0 if the node is hidden or
// lies under a collapsed parent. A negative column means the whole row; TextOnly narrows the
// result to the text.
RECT TBaseGroveTree::GetNodeCellRect(PGroveNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped) {
  Assert(Node != nullptr, "Node must not be nil.");
  Assert(Node != FRoot, "Node must not be the hidden root node.");
  if (!(Node->States & nsInitialized)) InitializeNode(Node);
  if (!(Node->States & nsVisible) || !IsVisiblePath(Node)) return RECT{0, 0, 0, 0};
  TGroveTreeColumns* columns = FHeader->Columns();
  const bool structureColumn = Column < 0 || Column == FHeader->MainColumn();
  const int indent = structureColumn ? static_cast<int>(GetNodeLevel(Node)) * FIndent : 0;
  // The row's top: from the nearest cache entry, or summed from the first shown row.
  std::uint32_t top = 0;
  PGroveNode run = nullptr;
  if (HasState(TGroveTreeState::UseCache) && !FPositionCache.empty())
    run = FPositionCache[FindInPositionCacheByNode(Node, top)].Node;
  else run = GetFirstVisibleNoInit();
  // Adds the heights of the rows between the starting point and the node; a valid cache keeps this
  // walk short.
  while (run && run != Node) {
    top += run->NodeHeight;
    run = GetNextVisibleNoInit(run);
  }
  RECT r{0, static_cast<LONG>(top), std::max(ClientWidth(), FRangeX), static_cast<LONG>(top + Node->NodeHeight)};
  if (Column < 0 || !columns->ColumnIndexValid(Column)) {
    OffsetRect(&r, FOffsetX, FOffsetY);
  } else {
    int left = 0, right = 0;
    columns->ColumnBounds(Column, left, right);
    r.left = left;
    r.right = right - 1;
    // Only the vertical offset is added here; the column's left and right are used as ColumnBounds
    // delivers them.
    OffsetRect(&r, 0, FOffsetY);
  }
  if (!TextOnly) return r;
  int offset = FMargin + indent;
  if (structureColumn && FOptions->PaintOptions().Contains(toShowRoot)) offset += FIndent;
  TAlignment alignment = taLeftJustify;
  TBiDiMode bidi = FBiDiMode;
  if (Column >= 0 && columns->ColumnIndexValid(Column)) {
    alignment = (*columns)[Column]->Alignment();
    bidi = (*columns)[Column]->BiDiMode();
  }
  const bool rtl = bidi != bdLeftToRight;
  // Right to left, the indentation is taken from the right edge, and left and right alignment
  // change places.
  if (rtl) {
    r.right -= offset;
    if (alignment == taLeftJustify) alignment = taRightJustify;
    else if (alignment == taRightJustify) alignment = taLeftJustify;
  } else {
    r.left += offset;
  }
  const int width = DoGetNodeWidth(Node, Column);
  const int area = r.right - r.left;
  if (Unclipped) {
    // Text wider than its cell is anchored at the side where reading starts, so it runs over at
    // the far end. Without Unclipped the cell itself is returned instead.
    if (area < width) alignment = rtl ? taRightJustify : taLeftJustify;
  } else if (width >= area) {
    return r;
  }
  switch (alignment) {
    case taLeftJustify: r.right = r.left + width; break;
    case taRightJustify: r.left = r.right - width; break;
    case taCenter:
      // A text of 40 in a cell from 0 to 100 lands at 30 to 70.
      r.left = (r.left + r.right - width) / 2;
      r.right = r.left + width;
      break;
  }
  return r;
}

// Opens the collapsed ancestors first, since a node below them has no position. Returns whether an
// offset really changed, not whether the node was found.
bool TBaseGroveTree::ScrollIntoView(PGroveNode Node, bool Center, bool Horizontally) {
  if (!Node || Node == FRoot) return false;
  for (PGroveNode run = Node->Parent; run != FRoot; run = run->Parent)
    if (!(run->States & nsExpanded)) SetExpanded(run, true);
  const bool columns = FHeader->UsesColumns();
  const TColumnIndex column = columns ? FHeader->MainColumn() : ColumnNone;
  RECT r = GetNodeCellRect(Node, column, !FOptions->MiscOptions().Contains(toGridExtensions));
  // Both directions must be empty: a text of zero width still has a row to scroll to, while a
  // hidden node gives an all-zero rectangle.
  if (r.bottom <= r.top && r.right <= r.left) return false;
  const int ch = ClientHeight(), cw = ClientWidth();
  bool scrolled = false;
  if (r.top < 0) {
    const int before = FOffsetY;
    // With the row at -30 and an offset of -100, the new offset is -70 and the row sits at the
    // upper edge; Center adds half the client height.
    SetOffsetY(Center ? FOffsetY - r.top + ch / 2 : FOffsetY - r.top);
    scrolled = FOffsetY != before;
  } else if (r.bottom > ch || Center) {
    // A row ending at 230 in a client height of 200 needs 30 more upward. With Center its lower
    // edge goes to the middle instead.
    int y = Center ? FOffsetY + ch / 2 - r.bottom : FOffsetY + ch - r.bottom;
    const TScrollStyle bars = FScrollBarOptions->ScrollBars();
    // Content wider than the window without a horizontal bar: one bar's height further.
    if (!columns && bars != ssHorizontal && bars != ssBoth && FRangeX > cw) y -= GetSystemMetrics(SM_CYHSCROLL);
    const int before = FOffsetY;
    SetOffsetY(y);
    scrolled = FOffsetY != before;
  }
  if (Horizontally && (r.left < 0 || r.right > cw)) {
    const int before = FOffsetX;
    // Brings the middle of the cell to the middle of the window: a cell from 300 to 400 in a width
    // of 200 moves by -250, to 50 to 150.
    SetOffsetX(FOffsetX + cw / 2 - (r.left + r.right) / 2);
    scrolled = scrolled || FOffsetX != before;
  }
  return scrolled;
}

void TBaseGroveTree::ScrollNodeToTop(PGroveNode Node) {
  if (!Node || Node == FRoot) return;
  for (PGroveNode run = Node->Parent; run != FRoot; run = run->Parent)
    if (!(run->States & nsExpanded)) SetExpanded(run, true);
  RECT r = GetNodeCellRect(Node, ColumnNone);
  // r.top is measured from the window's upper edge, so taking it off puts the row there: 60 at an
  // offset of -100 gives -160. A hidden node has top 0 and leaves the offset as it is.
  SetOffsetY(FOffsetY - r.top);
}
