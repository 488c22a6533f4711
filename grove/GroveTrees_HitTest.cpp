// What lies under a point: the node, the column (with spanned empty cells) and the part
// of the row — button step, indentation, check box, state and normal icon, label, or the
// space left and right of the label — for both reading directions.
#include <algorithm>

#include "grove/GroveTrees.h"

void TBaseGroveTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo) {
  HitInfo = THitInfo{};
  if (Relative) {
    X -= FOffsetX;
    Y -= FOffsetY;
  }
  if (X < 0) HitInfo.HitPositions |= hpToLeft;
  else if (X > std::max(ClientWidth(), FRangeX)) HitInfo.HitPositions |= hpToRight;
  if (Y < 0) HitInfo.HitPositions |= hpAbove;
  else if (Y > std::max(ClientHeight(), FRangeY)) HitInfo.HitPositions |= hpBelow;
  if (HitInfo.HitPositions) return;

  int top = 0;
  PGroveNode node = GetNodeAtY(X, Y, false, top);
  if (node && !(node->States & nsInitialized)) InitializeNode(node);
  HitInfo.HitNode = node;

  TColumnIndex column = ColumnNone;
  int left = 0, right = std::max(ClientWidth(), FRangeX);
  TAlignment alignment = FAlignment;
  TBiDiMode bidi = FBiDiMode;
  TGroveTreeColumns* columns = FHeader->Columns();
  if (FHeader->UsesColumns()) {
    column = columns->ColumnAndBoundsAt(POINT{X, 0}, false, left, right);
    if (column >= 0 && node && FOptions->AutoOptions().Contains(toAutoSpanColumns)) {
      // An empty cell belongs to the nearest filled one on its left; a cell reaches over
      // the empty ones on its right.
      while (DoGetCellIsEmpty(node, column)) {
        TColumnIndex previous = columns->PreviousVisibleColumn(column);
        if (previous < 0) break;
        column = previous;
      }
      int dummy = 0;
      columns->ColumnBounds(column, left, dummy);
      for (TColumnIndex next = columns->NextVisibleColumn(column); next >= 0 && DoGetCellIsEmpty(node, next);
           next = columns->NextVisibleColumn(next))
        columns->ColumnBounds(next, dummy, right);
    }
    if (column >= 0) {
      alignment = (*columns)[column]->Alignment();
      bidi = (*columns)[column]->BiDiMode();
    }
  }
  HitInfo.HitColumn = column == ColumnNotFound ? ColumnNone : column;
  if (!node || column == ColumnNotFound) {
    HitInfo.HitPositions = hpNowhere;
    return;
  }
  HitInfo.HitPositions = hpOnItem;
  if (bidi == bdLeftToRight) ComputeHitPositionLTR(HitInfo, X - left, right - left, alignment);
  else ComputeHitPositionRTL(HitInfo, X - left, right - left, alignment);
}

// Both directions share one walk over the distance from the cell's leading edge; the
// right-to-left one mirrors the coordinate and swaps the side bits.
void TBaseGroveTree::ComputeHitPosition(THitInfo& HitInfo, int Lead, int CellRight, TAlignment Alignment,
                                        bool Mirrored) {
  PGroveNode node = HitInfo.HitNode;
  const TColumnIndex column = HitInfo.HitColumn;
  const bool isMain = !FHeader->UsesColumns() || column == FHeader->MainColumn();
  const auto paint = FOptions->PaintOptions();
  const auto misc = FOptions->MiscOptions();
  const std::uint16_t before = Mirrored ? hpOnItemRight : hpOnItemLeft;
  const std::uint16_t after = Mirrored ? hpOnItemLeft : hpOnItemRight;
  const int indent =
      isMain ? static_cast<int>(GetNodeLevel(node)) * FIndent + (paint.Contains(toShowRoot) ? FIndent : 0) : 0;
  if (isMain && Lead < indent) {
    HitInfo.HitPositions |= paint.Contains(toShowButtons) && (node->States & nsHasChildren) && Lead >= indent - FIndent
        ? hpOnItemButton
        : hpOnItemIndent;
    return;
  }
  if (!isMain && misc.Contains(toReportMode)) return;
  int start = indent + FMargin;
  bool ghosted = false;
  if (isMain && misc.Contains(toCheckSupport) && FCheckImages && node->CheckType != ctNone) {
    start += FCheckImages->Width() + 2;
    if (Lead < start) {
      HitInfo.HitPositions = hpOnItem | hpOnItemCheckbox;
      return;
    }
  }
  if (FStateImages && GetNodeImageIndex(node, ikState, column, ghosted) >= 0) {
    start += FStateImages->Width() + 2;
    if (Lead < start) {
      HitInfo.HitPositions |= hpOnStateIcon;
      return;
    }
  }
  if (FImages && GetNodeImageIndex(node, ikNormal, column, ghosted) >= 0) {
    start += FImages->Width() + 2;
    if (Lead < start) {
      HitInfo.HitPositions |= hpOnNormalIcon;
      return;
    }
  }
  const int width = DoGetNodeWidth(node, column);
  if (width > CellRight - start) {
    HitInfo.HitPositions |= hpOnItemLabel;
    return;
  }
  // Measured from the leading edge, the alignment keeps its meaning: painting places a
  // left-aligned right-to-left label against the images on the right, as here.
  switch (Alignment) {
    case taRightJustify: HitInfo.HitPositions |= Lead < CellRight - width ? before : hpOnItemLabel; break;
    case taCenter: {
      const int labelStart = (CellRight + start - width) / 2;
      if (Lead < labelStart) HitInfo.HitPositions |= before;
      else if (Lead >= labelStart + width) HitInfo.HitPositions |= after;
      else HitInfo.HitPositions |= hpOnItemLabel;
      break;
    }
    default: HitInfo.HitPositions |= Lead < start + width ? hpOnItemLabel : after; break;
  }
}

void TBaseGroveTree::ComputeHitPositionLTR(THitInfo& HitInfo, int X, int CellRight, TAlignment Alignment) {
  ComputeHitPosition(HitInfo, X, CellRight, Alignment, false);
}

void TBaseGroveTree::ComputeHitPositionRTL(THitInfo& HitInfo, int X, int CellRight, TAlignment Alignment) {
  ComputeHitPosition(HitInfo, CellRight - 1 - X, CellRight, Alignment, true);
}
