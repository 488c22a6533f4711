// Columns of the tree's header: properties and their clamping, the position map and
// left edges, the walks and hit tests, and the auto-size rule.
#include <algorithm>
#include <cmath>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Keeps a stored column index valid once a column is gone. Removing column 2 turns 4 into 3,
// leaves 1 alone and turns 2 into -1; a stored -1 stays -1.
TColumnIndex ShiftIndexForRemoval(TColumnIndex Stored, TColumnIndex Removed) {
  if (Stored == Removed) return -1;
  return Stored > Removed ? Stored - 1 : Stored;
}

}  // namespace

// Brings option bits from older streams to the present layout. For versions below 2, Raw 0x15
// keeps its low part 0x05 while bit 4 moves to bit 5, giving 0x25; bit 4 of the result stays
// clear.
std::uint16_t ConvertStoredOptions(std::uint32_t Raw, int Version) {
  if (Version >= 3) return static_cast<std::uint16_t>(Raw & 0xFFFF);
  if (Version == 2) return static_cast<std::uint16_t>(Raw & 0xFF);
  // No coParentColor in these versions: bits 4..6 move up one place.
  return static_cast<std::uint16_t>((Raw & 0x0F) | ((Raw & 0x70) << 1));
}

// ---------------------------------------------------------------------------------
// TGroveTreeColumn

TGroveTreeColumn::TGroveTreeColumn(TCollection* ACollection) : TCollectionItem(nullptr) {
  // Joins the collection only once its fields are set, so the change hook sees a whole column.
  SetCollection(ACollection);
  // Columns without this flag are ignored when they are handed to TGroveTreeColumns::Update.
  FConstructed = true;
  if (TGroveTreeColumns* owner = Owner()) {
    // A new column goes to the last position, and SyncPositionMapLength appends the matching map
    // entry.
    FPosition = static_cast<TColumnPosition>(owner->Count() - 1);
    owner->SyncPositionMapLength();
    RefreshParentBiDiMode();
    RefreshParentColor();
  }
}

TGroveTreeColumn::~TGroveTreeColumn() {
  TGroveTreeColumns* owner = Owner();
  // When the whole collection is being cleared, this bookkeeping is skipped, as the indices would
  // be corrected again and again for columns about to go.
  if (owner && !owner->FClearing) {
    int index = Index();
    // Done while the column still has its index; -1 as the new index stands for removal.
    owner->AdjustPositionsForIndexChange(index, -1);
    owner->FHoverIndex = ShiftIndexForRemoval(owner->FHoverIndex, index);
    owner->FDownIndex = ShiftIndexForRemoval(owner->FDownIndex, index);
    owner->FTrackIndex = ShiftIndexForRemoval(owner->FTrackIndex, index);
    owner->FClickIndex = ShiftIndexForRemoval(owner->FClickIndex, index);
    TGVHeader* header = owner->FHeader;
    header->FAutoSizeIndex = ShiftIndexForRemoval(header->FAutoSizeIndex, index);
    header->FSortColumn = ShiftIndexForRemoval(header->FSortColumn, index);
    // The count still includes this column, so more than one means another remains and column 0
    // becomes the main column. A main column behind the removed one moves down: with main 3,
    // removing 1 gives 2.
    if (header->FMainColumn == index) header->FMainColumn = owner->Count() > 1 ? 0 : -1;
    else if (header->FMainColumn > index) --header->FMainColumn;
  }
  // Leave while this class's part still exists, so the change hook sees the new count.
  SetCollection(nullptr);
}

TGroveTreeColumns* TGroveTreeColumn::Owner() const { return static_cast<TGroveTreeColumns*>(Collection()); }

TBaseGroveTree* TGroveTreeColumn::Tree() const {
  TGroveTreeColumns* owner = Owner();
  return owner ? owner->FHeader->Treeview() : nullptr;
}

void TGroveTreeColumn::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (TBaseGroveTree* tree = Tree()) tree->Invalidate();
  Changed(false);
}

void TGroveTreeColumn::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value) return;
  FBiDiMode = Value;
  // A value of its own ends the link to the tree; with the flag still set, RefreshParentBiDiMode
  // would overwrite it. SetColor does the same with coParentColor.
  FOptions.Exclude(coParentBidiMode);
  if (TBaseGroveTree* tree = Tree()) tree->Invalidate();
  Changed(false);
}

void TGroveTreeColumn::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FOptions.Exclude(coParentColor);
  if (TBaseGroveTree* tree = Tree()) tree->Invalidate();
  Changed(false);
}

void TGroveTreeColumn::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed(false);
}

void TGroveTreeColumn::SetLayout(TGVHeaderColumnLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Changed(false);
}

void TGroveTreeColumn::SetMargin(int Value) {
  // A negative margin selects the default of 4.
  if (Value < 0) Value = 4;
  if (FMargin == Value) return;
  FMargin = Value;
  Changed(false);
}

void TGroveTreeColumn::SetSpacing(int Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Changed(false);
}

void TGroveTreeColumn::SetStyle(TGroveTreeColumnStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed(false);
}

void TGroveTreeColumn::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

void TGroveTreeColumn::SetMinWidth(int Value) {
  // Limited by the present maximum. Setting the width to itself then applies the new limit: a
  // width of 50 becomes 80 when the minimum rises to 80.
  FMinWidth = std::clamp(Value, 0, std::max(FMaxWidth, 0));
  SetWidth(FWidth);
}

void TGroveTreeColumn::SetMaxWidth(int Value) {
  // The maximum gives way to the minimum, so the two limits cannot cross.
  if (Value < FMinWidth) Value = FMinWidth;
  // The platform is always an NT one: no 10000-pixel cap.
  FMaxWidth = Value;
  SetWidth(FWidth);
}

void TGroveTreeColumn::SetWidth(int Value) {
  // The upper bound is raised to the minimum because std::clamp requires its bounds in order.
  Value = std::clamp(Value, FMinWidth, std::max(FMaxWidth, FMinWidth));
  if (Value == FWidth) return;
  FLastWidth = FWidth;
  TGroveTreeColumns* owner = Owner();
  TGVHeader* header = owner ? owner->FHeader : nullptr;
  // The auto-size column does not take Value: its width is what the other columns leave, worked
  // out in ApplyAutoSizeRule.
  bool autoSizing = header && header->FOptions.Contains(hoAutoResize) && Index() == header->FAutoSizeIndex;
  if (!autoSizing) {
    FWidth = Value;
    if (owner) owner->RecomputeLeftEdges(false);
  }
  // While loading or inside an update bracket the width is merely stored; fitting the columns and
  // reporting the resize are left out.
  if (!owner || header->TreeLoading() || owner->UpdateCount() > 0) return;
  if (header->FOptions.Contains(hoAutoResize)) owner->ApplyAutoSizeRule(Index(), false);
  header->Treeview()->DoColumnResize(Index());
}

void TGroveTreeColumn::SetPosition(TColumnPosition Value) {
  TGroveTreeColumns* owner = Owner();
  // During loading the map is not ready, so the raw position is kept and RebuildPositionMap turns
  // it into a map entry later.
  if (!owner || owner->FHeader->TreeLoading()) {
    FPosition = Value;
    return;
  }
  Value = std::min<TColumnPosition>(Value, static_cast<TColumnPosition>(owner->Count() - 1));
  if (Value == FPosition) return;
  owner->SyncPositionMapLength();
  // Inside an update bracket a new position is not applied.
  if (owner->UpdateCount() > 0) return;
  // This reorders the map alone; FPosition follows when RecomputeLeftEdges rewrites it from the
  // map.
  owner->MovePositionEntry(this, Value);
  owner->InvalidateColumnCell(Index());
  owner->FHeader->Treeview()->Invalidate();
  Changed(false);
}

void TGroveTreeColumn::SetOptions(TGVColumnOptions Value) {
  if (FOptions == Value) return;
  TGVColumnOptions added = Value - FOptions;
  bool visibleChanged = FOptions.Contains(coVisible) != Value.Contains(coVisible);
  FOptions = Value;
  // Runs after FOptions has been stored, since the refresh methods look for the flag there.
  if (added.Contains(coParentBidiMode)) RefreshParentBiDiMode();
  if (added.Contains(coParentColor)) RefreshParentColor();
  if (added.Contains(coAutoSpring)) FSpringRest = 0;
  Changed(false);
  TGroveTreeColumns* owner = Owner();
  if (!owner || owner->FHeader->TreeLoading()) return;
  if ((added.Contains(coParentColor) || visibleChanged) && owner->UpdateCount() == 0) {
    TBaseGroveTree* tree = owner->FHeader->Treeview();
    tree->Invalidate();
    if (visibleChanged) tree->UpdateHorizontalScrollBar(false);
  }
}

void TGroveTreeColumn::SetIndex(int Value) {
  TGroveTreeColumns* owner = Owner();
  int old = Index();
  if (!owner || old < 0) return;
  Value = std::clamp(Value, 0, owner->Count() - 1);
  if (Value == old) return;
  // The map is renumbered before the index changes, so the column keeps its place on screen while
  // its index in the collection moves.
  owner->AdjustPositionsForIndexChange(old, Value);
  TCollectionItem::SetIndex(Value);
}

void TGroveTreeColumn::Assign(const TPersistent* Source) {
  auto* src = dynamic_cast<const TGroveTreeColumn*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);
    return;
  }
  TGVColumnOptions oldOptions = FOptions;
  // Emptied so the setters below work without the parent flags, which SetBiDiMode and SetColor
  // would strip. The old set returns before SetOptions, which can then see what really changed,
  // such as the visibility.
  FOptions = {};
  SetBiDiMode(src->FBiDiMode);
  SetImageIndex(src->FImageIndex);
  SetLayout(src->FLayout);
  SetMargin(src->FMargin);
  // The maximum goes first because SetMinWidth is limited by it: with an own maximum of 100, a
  // source minimum of 200 would be cut to 100. The width follows once both limits stand.
  SetMaxWidth(src->FMaxWidth);
  SetMinWidth(src->FMinWidth);
  SetPosition(src->FPosition);
  SetSpacing(src->FSpacing);
  SetStyle(src->FStyle);
  SetText(src->FText);
  FHint = src->FHint;
  SetWidth(src->FWidth);
  SetAlignment(src->FAlignment);
  SetColor(src->FColor);
  FTag = src->FTag;
  FOptions = oldOptions;
  SetOptions(src->FOptions);
  Changed(false);
}

// Compares the properties a user can set; working values such as FLeft and FLastWidth are left
// out.
bool TGroveTreeColumn::SameAs(const TGroveTreeColumn& O) const {
  return FBiDiMode == O.FBiDiMode && FImageIndex == O.FImageIndex && FLayout == O.FLayout && FMargin == O.FMargin &&
      FMaxWidth == O.FMaxWidth && FMinWidth == O.FMinWidth && FPosition == O.FPosition && FSpacing == O.FSpacing &&
      FStyle == O.FStyle && FText == O.FText && FHint == O.FHint && FWidth == O.FWidth && FAlignment == O.FAlignment &&
      FColor == O.FColor && FTag == O.FTag && FOptions == O.FOptions;
}

// Encodes the caption as UTF-8 for characters up to 0xFF: U+00E9 becomes 0xC3 0xA9. A single
// character above that range makes the name fall back to "Column" and the index.
std::string TGroveTreeColumn::GetDisplayName() const {
  std::string result;
  for (char16_t c : FText) {
    if (c > 0xFF) return Format("Column %d", {Index()});
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

RECT TGroveTreeColumn::GetColumnRect() const {
  // Needs a column that belongs to a tree, as Tree() is used without a test.
  RECT r = Tree()->HeaderRect();
  r.left += FLeft;
  r.right = r.left + FWidth;
  return r;
}

void TGroveTreeColumn::AbsoluteBounds(int& Left, int& Right) const {
  Left = FLeft;
  Right = FLeft + FWidth;
}

// FLeft counts from the left edge of the first column; the offset turns it into a position in the
// scrolled client area.
int TGroveTreeColumn::LeftInClient() const { return FLeft + Tree()->OffsetX(); }

// Places caption, header glyph and sort glyph in coordinates relative to the cell and moves them
// by Client's corner at the end. A first pass follows layout and alignment, a second one pulls
// everything back inside the margins.
void TGroveTreeColumn::ComputeCaptionLayout(HDC DC, const RECT& Client, bool UseHeaderGlyph, bool UseSortGlyph,
                                            RECT& CaptionBounds, POINT& GlyphPos, POINT& SortGlyphPos) {
  bool hasText = !FText.empty();
  // With nothing to show, the three results keep whatever the caller put in them.
  if (!hasText && !UseHeaderGlyph && !UseSortGlyph) return;
  bool rtl = FBiDiMode != bdLeftToRight;
  TAlignment align = FAlignment;
  // Right-to-left reading swaps left and right alignment; centred stays centred.
  if (rtl && align != taCenter) align = align == taLeftJustify ? taRightJustify : taLeftJustify;
  const int w = Client.right - Client.left, h = Client.bottom - Client.top;
  TCustomImageList* images = Owner() ? Owner()->FHeader->Images() : nullptr;
  const int gw = UseHeaderGlyph && images ? images->Width() : 0, gh = UseHeaderGlyph && images ? images->Height() : 0;
  const int sw = UseSortGlyph ? UtilityImageSize : 0, sh = UseSortGlyph ? UtilityImageSize : 0;
  // Without text there is no gap to keep between it and the glyph.
  const int textSpacing = hasText ? FSpacing : 0;
  int tw = 0, th = 0;
  if (hasText) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(FText.c_str()), static_cast<int>(FText.size()), &size);
    tw = size.cx + 2;
    th = size.cy;
  }
  RECT caption{0, 0, tw, th};
  int glyphX = 0, glyphY = 0, sortX = 0, sortY = UseSortGlyph ? (h - sh) / 2 : 0, textX = 0, textY = 0;
  int minLeft = 0, maxRight = 0;
  const bool sideLayout = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  // A sort glyph on its own is centred in the cell whatever the alignment.
  if (UseSortGlyph && !hasText && !UseHeaderGlyph) {
    sortX = (w - sw) / 2;
    sortY = (h - sh) / 2;
  } else {
    if (sideLayout || !UseHeaderGlyph) {
      glyphY = (h - gh) / 2;
      textY = (h - th) / 2;
    } else {
      // Glyph and text are centred as one stack. With h 40, gh 16, th 13 and spacing 3, the stack
      // is 32 high and starts at 4; with the glyph on top, the text follows at 23.
      int top0 = (h - (gh + th + textSpacing)) / 2;
      if (FLayout == blGlyphTop) {
        glyphY = top0;
        textY = top0 + gh + textSpacing;
      } else {
        textY = top0;
        glyphY = top0 + th + textSpacing;
      }
    }
    if (align == taLeftJustify) {
      // minLeft moves right as items are placed. With margin 4, spacing 3, a 16-pixel glyph on the
      // left and text 30 wide, the glyph sits at 4, the text at 23 and the sort glyph at 56.
      minLeft = FMargin;
      if (UseSortGlyph && rtl) {
        sortX = minLeft;
        minLeft += sw + FSpacing;
      }
      if (sideLayout) {
        if (FLayout == blGlyphLeft && UseHeaderGlyph) {
          glyphX = minLeft;
          minLeft += gw + FSpacing;
        }
        textX = minLeft;
        minLeft += textSpacing + tw;
        if (FLayout == blGlyphRight && UseHeaderGlyph) {
          glyphX = minLeft;
          minLeft += gw + FSpacing;
        }
      } else {
        textX = minLeft;
        if (!UseHeaderGlyph) {
          minLeft += tw + textSpacing;
        } else {
          // In a stacked layout the glyph is centred, but not to the left of the margin.
          glyphX = std::max(minLeft, (w - gw) / 2);
          minLeft = std::max(textX + tw + textSpacing, glyphX + gw + FSpacing);
        }
      }
      if (UseSortGlyph && !rtl) sortX = minLeft;
    } else if (align == taRightJustify) {
      // The mirror image of the left case: maxRight moves left as items are placed from the right
      // edge.
      maxRight = w - FMargin;
      if (UseSortGlyph && !rtl) {
        sortX = maxRight - sw;
        maxRight = sortX - FSpacing;
      }
      if (sideLayout) {
        if (FLayout == blGlyphRight && UseHeaderGlyph) {
          glyphX = maxRight - gw;
          maxRight = glyphX - FSpacing;
        }
        textX = maxRight - tw;
        maxRight = textX - textSpacing;
        if (FLayout == blGlyphLeft && UseHeaderGlyph) {
          glyphX = textX - textSpacing - gw;
          maxRight = glyphX - FSpacing;
        }
      } else {
        textX = maxRight - tw;
        if (!UseHeaderGlyph) {
          maxRight = textX - textSpacing;
        } else {
          glyphX = (w - gw) / 2;
          // The centred glyph is pushed left when it would run into the space already taken by the
          // sort glyph or the margin.
          if (glyphX + gw + FSpacing > maxRight) glyphX = maxRight - gw - FSpacing;
          maxRight = std::min(textX - textSpacing, glyphX - FSpacing);
        }
      }
      if (UseSortGlyph && rtl) sortX = maxRight - sw;
    } else {
      if (sideLayout) {
        // Glyph, gap and text are centred as one group.
        int x0 = (w - (gw + textSpacing + tw)) / 2;
        if (FLayout == blGlyphLeft && UseHeaderGlyph) {
          glyphX = x0;
          x0 += textSpacing + gw;
        }
        textX = x0;
        if (FLayout == blGlyphRight && UseHeaderGlyph) glyphX = textX + textSpacing + tw;
      } else {
        glyphX = (w - gw) / 2;
        textX = (w - tw) / 2;
        // Shifted by half the sort glyph's width to make room for it beside the text.
        if (UseSortGlyph) textX -= sw / 2;
      }
      if (!UseHeaderGlyph) {
        minLeft = textX;
        maxRight = textX + tw;
      } else {
        minLeft = std::min(glyphX, textX);
        maxRight = std::max(glyphX + gw, textX + tw);
      }
      if (UseSortGlyph) sortX = rtl ? minLeft - FSpacing - sw : maxRight + FSpacing;
    }
  }
  // Keep everything inside the cell's margins.
  minLeft = FMargin;
  maxRight = w - FMargin;
  if (UseSortGlyph) {
    if (!rtl) {
      if (sortX + sw > maxRight) sortX = maxRight - sw;
      maxRight = sortX - FSpacing;
    }
    // The left limit is applied last and wins in a cell too narrow for its content.
    sortX = std::max(sortX, minLeft);
    if (rtl) minLeft = sortX + sw + FSpacing;
  }
  if (UseHeaderGlyph) {
    if (glyphX + gw > maxRight) glyphX = maxRight - gw;
    if (FLayout == blGlyphRight) maxRight = glyphX - FSpacing;
    glyphX = std::max(glyphX, minLeft);
    if (FLayout == blGlyphLeft) minLeft = glyphX + gw + FSpacing;
  }
  textX = std::max(textX, minLeft);
  OffsetRect(&caption, textX, textY);
  // The glyphs keep their size, so it is the caption's rectangle that is shortened.
  if (caption.right > maxRight) caption.right = maxRight;
  CaptionBounds = caption;
  OffsetRect(&CaptionBounds, Client.left, Client.top);
  GlyphPos = {glyphX + Client.left, glyphY + Client.top};
  SortGlyphPos = {sortX + Client.left, sortY + Client.top};
}

void TGroveTreeColumn::RefreshParentBiDiMode() {
  TBaseGroveTree* tree = Tree();
  if (tree && FOptions.Contains(coParentBidiMode) && FBiDiMode != tree->BiDiMode()) {
    // Written straight to the field, as SetBiDiMode would drop the very flag that asks for the
    // tree's value.
    FBiDiMode = tree->BiDiMode();
    Changed(false);
  }
}

void TGroveTreeColumn::RefreshParentColor() {
  TBaseGroveTree* tree = Tree();
  if (tree && FOptions.Contains(coParentColor) && FColor != tree->Color()) {
    FColor = tree->Color();
    Changed(false);
  }
}

void TGroveTreeColumn::DefineProperties(TFiler* Filer) {
  // Text and hint are stored under names of their own and are left out of the stream when empty.
  Filer->DefineProperty(
      "WideText", [this](TReader& R) { FText = R.ReadWideString(); }, [this](TWriter& W) { W.WriteWideString(FText); },
      !FText.empty());
  Filer->DefineProperty(
      "WideHint", [this](TReader& R) { FHint = R.ReadWideString(); }, [this](TWriter& W) { W.WriteWideString(FHint); },
      !FHint.empty());
}

// ---------------------------------------------------------------------------------
// TGroveTreeColumns

TGroveTreeColumns::TGroveTreeColumns(TGVHeader* AHeader)
    : TCollection([AHeader](TCollection* C) { return AHeader->Treeview()->GetColumnClass()(C); }), FHeader(AHeader) {}

TGroveTreeColumns::~TGroveTreeColumns() {
  // Columns freed from here on skip their index bookkeeping, and the open update bracket holds
  // back change handling.
  FClearing = true;
  BeginUpdate();
}

TGroveTreeColumn* TGroveTreeColumns::AddColumn() { return static_cast<TGroveTreeColumn*>(Add()); }

void TGroveTreeColumns::ClearColumns() {
  FClearing = true;
  FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = -1;
  // While columns are being loaded the header's own indices are kept, as clearing is then part of
  // the loading.
  if (!FHeader->FStates.Contains(THeaderState::LoadingColumns)) {
    FHeader->FAutoSizeIndex = -1;
    FHeader->FMainColumn = -1;
    FHeader->FSortColumn = -1;
  }
  // Resets the flag even if Clear throws; otherwise later removals would leave stale indices
  // behind.
  auto endClearing = core::OnScopeExit([this] { FClearing = false; });
  Clear();
}

void TGroveTreeColumns::Update(TCollectionItem* Item) {
  if (Item && !static_cast<TGroveTreeColumn*>(Item)->FConstructed) return;
  SyncPositionMapLength();
  // Positions may still be arriving from the stream, so the left edges wait for
  // RebuildPositionMap.
  if (FHeader->TreeLoading()) FNeedPositionsFix = true;
  else RecomputeLeftEdges(false);
  if (Count() > 0 && FHeader->FMainColumn < 0) FHeader->FMainColumn = 0;
  if (FHeader->TreeLoading() || FHeader->FStates.Contains(THeaderState::LoadingColumns)) return;
  // ColumnNotFound names no changed column, so the auto-size column itself takes up the free
  // space.
  if (FHeader->FOptions.Contains(hoAutoResize)) ApplyAutoSizeRule(ColumnNotFound, false);
  TBaseGroveTree* tree = FHeader->Treeview();
  // A given column needs just its header cell repainted; without one the change may concern the
  // whole collection, so scroll bar, header and tree are refreshed.
  if (Item) {
    InvalidateColumnCell(Item->Index());
  } else if (tree->HandleAllocated()) {
    tree->UpdateHorizontalScrollBar(false);
    FHeader->InvalidateColumn(ColumnNone);
    tree->Invalidate();
  }
}

void TGroveTreeColumns::Assign(const TPersistent* Source) {
  TCollection::Assign(Source);
  if (auto* src = dynamic_cast<const TGroveTreeColumns*>(Source)) {
    // The source's map is taken over whole, because setting positions one column at a time shifts
    // the others. The left edges are then forced, so an open update bracket does not hold them
    // back.
    FPositionToIndex = src->FPositionToIndex;
    SyncPositionMapLength();
    RecomputeLeftEdges(true);
  }
}

bool TGroveTreeColumns::SameAs(const TGroveTreeColumns& Other) const {
  if (Count() != Other.Count()) return false;
  if (FPositionToIndex != Other.FPositionToIndex) return false;
  for (int i = 0; i < Count(); ++i)
    if (!(*this)[i]->SameAs(*Other[i])) return false;
  return true;
}

TColumnIndex TGroveTreeColumns::ColumnAtPoint(POINT P, bool Relative) {
  // The walk below would give the first visible column for a point to its left, so negative
  // coordinates are sorted out here.
  if (P.x < 0 || P.y < 0 || P.y > FHeader->Treeview()->Height()) return ColumnNotFound;
  int left, right;
  return ColumnAndBoundsAt(P, Relative, left, right);
}

// Walks in display order and adds up the visible widths. With widths 50 and 30 and an offset of
// -20, the first column ends at 30, so x = 40 falls into the second, from 30 to 60. The right edge
// belongs to the next column; on a miss Left and Right stay unset.
TColumnIndex TGroveTreeColumns::ColumnAndBoundsAt(POINT P, bool Relative, int& Left, int& Right) {
  int sum = Relative ? FHeader->Treeview()->OffsetX() : 0;
  for (std::size_t p = 0; p < FPositionToIndex.size(); ++p) {
    TColumnIndex index = FPositionToIndex[p];
    TGroveTreeColumn* column = (*this)[index];
    if (!column->FOptions.Contains(coVisible)) continue;
    int left = sum;
    sum += column->FWidth;
    if (sum > P.x) {
      Left = left;
      Right = sum;
      return index;
    }
  }
  return ColumnNotFound;
}

TColumnIndex TGroveTreeColumns::IndexAtPosition(TColumnPosition Position) const {
  return Position < FPositionToIndex.size() ? FPositionToIndex[Position] : -1;
}

void TGroveTreeColumns::ColumnBounds(TColumnIndex Column, int& Left, int& Right) const {
  // Without columns the whole client width counts as one.
  if (Column == ColumnNone) {
    Left = 0;
    Right = FHeader->Treeview()->ClientWidth();
    return;
  }
  TGroveTreeColumn* column = (*this)[Column];
  Left = column->LeftInClient();
  Right = Left + column->FWidth;
}

TColumnIndex TGroveTreeColumns::FirstVisibleColumn() const {
  for (TColumnIndex index : FPositionToIndex)
    if ((*this)[index]->FOptions.Contains(coVisible)) return index;
  return ColumnNotFound;
}

TColumnIndex TGroveTreeColumns::LastVisibleColumn() const {
  for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it)
    if ((*this)[*it]->FOptions.Contains(coVisible)) return *it;
  return ColumnNotFound;
}

TColumnIndex TGroveTreeColumns::NextColumn(TColumnIndex Column) const {
  if (Column < 0 || Column >= Count()) return ColumnNotFound;
  // Neighbours are found by display position, not by index, and hidden columns are included.
  TColumnPosition p = (*this)[Column]->FPosition + 1;
  return p < FPositionToIndex.size() ? FPositionToIndex[p] : ColumnNotFound;
}

TColumnIndex TGroveTreeColumns::PreviousColumn(TColumnIndex Column) const {
  if (Column < 0 || Column >= Count()) return ColumnNotFound;
  TColumnPosition p = (*this)[Column]->FPosition;
  return p > 0 && p - 1 < FPositionToIndex.size() ? FPositionToIndex[p - 1] : ColumnNotFound;
}

TColumnIndex TGroveTreeColumns::NextVisibleColumn(TColumnIndex Column) const {
  // The loop ends at a visible column or at the negative ColumnNotFound, which is tested before it
  // could be used as an index.
  do Column = NextColumn(Column);
  while (Column >= 0 && !(*this)[Column]->FOptions.Contains(coVisible));
  return Column;
}

TColumnIndex TGroveTreeColumns::PreviousVisibleColumn(TColumnIndex Column) const {
  do Column = PreviousColumn(Column);
  while (Column >= 0 && !(*this)[Column]->FOptions.Contains(coVisible));
  return Column;
}

std::vector<TGroveTreeColumn*> TGroveTreeColumns::VisibleColumnList() const {
  std::vector<TGroveTreeColumn*> result;
  for (TColumnIndex index : FPositionToIndex)
    if ((*this)[index]->FOptions.Contains(coVisible)) result.push_back((*this)[index]);
  return result;
}

// Hidden columns add nothing to the left edges, so the right edge of the last visible column is
// the total width. This relies on RecomputeLeftEdges having run since the last change.
int TGroveTreeColumns::ColumnsWidth() const {
  TColumnIndex last = LastVisibleColumn();
  if (last < 0) return 0;
  TGroveTreeColumn* column = (*this)[last];
  return column->FLeft + column->FWidth;
}

void TGroveTreeColumns::RecomputeLeftEdges(bool Force) {
  // A pending positions fix stops even a forced call: FPosition still holds the loaded values, and
  // writing it from the map would destroy them before RebuildPositionMap has read them.
  if (FNeedPositionsFix || (!Force && UpdateCount() > 0)) return;
  if (static_cast<int>(FPositionToIndex.size()) != Count()) return;
  // The map is the source and FPosition and FLeft are derived from it. Widths 50, 40 (hidden) and
  // 30 give left edges 0, 50 and 50.
  int sum = 0;
  for (std::size_t p = 0; p < FPositionToIndex.size(); ++p) {
    TGroveTreeColumn* column = (*this)[FPositionToIndex[p]];
    column->FPosition = static_cast<TColumnPosition>(p);
    column->FLeft = sum;
    if (column->FOptions.Contains(coVisible)) sum += column->FWidth;
  }
}

void TGroveTreeColumns::SyncPositionMapLength() {
  std::size_t count = static_cast<std::size_t>(Count());
  if (FPositionToIndex.size() == count) return;
  if (FPositionToIndex.size() < count) {
    // New columns get the highest indices, so they are appended at the end of the display order.
    for (std::size_t p = FPositionToIndex.size(); p < count; ++p)
      FPositionToIndex.push_back(static_cast<TColumnIndex>(p));
    return;
  }
  // The tail is cut off and entries beyond the new count are lowered until they fit: {2, 0, 1} cut
  // to two becomes {2, 0} and then {1, 0}. A column removed singly has already taken its entry
  // out, so the sizes usually match.
  FPositionToIndex.resize(count);
  bool changed;
  do {
    changed = false;
    for (TColumnIndex& entry : FPositionToIndex)
      if (entry >= static_cast<TColumnIndex>(count)) {
        --entry;
        changed = true;
      }
  } while (changed);
}

void TGroveTreeColumns::RebuildPositionMap() {
  SyncPositionMapLength();
  for (int i = 0; i < Count(); ++i) {
    TColumnPosition p = (*this)[i]->FPosition;
    // A loaded position beyond the map is ignored, and the entry that was there stays.
    if (p < FPositionToIndex.size()) FPositionToIndex[p] = i;
  }
  // Cleared before the next call, which returns at once while the flag is set.
  FNeedPositionsFix = false;
  RecomputeLeftEdges(true);
}

// Takes the entry out and closes the gap. Moving the first entry of {0, 1, 2, 3} to position 2
// shifts 1 and 2 to the left and gives {1, 2, 0, 3}. Moving left copies backward, since the
// overlapping ranges would otherwise overwrite entries not yet copied.
void TGroveTreeColumns::MovePositionEntry(TGroveTreeColumn* Column, TColumnPosition NewPosition) {
  TColumnPosition old = Column->FPosition;
  if (old >= FPositionToIndex.size() || NewPosition >= FPositionToIndex.size()) return;
  if (old < NewPosition)
    std::copy(FPositionToIndex.begin() + old + 1, FPositionToIndex.begin() + NewPosition + 1,
              FPositionToIndex.begin() + old);
  else if (old > NewPosition)
    std::copy_backward(FPositionToIndex.begin() + NewPosition, FPositionToIndex.begin() + old,
                       FPositionToIndex.begin() + old + 1);
  FPositionToIndex[NewPosition] = Column->Index();
}

// Renumbers the entries so the display order survives a change of indices. Moving index 0 to 2
// turns {0, 1, 2} into {2, 0, 1}: the same columns in the same places under new numbers. A
// NewIndex of -1 removes the entry and closes the numbering.
void TGroveTreeColumns::AdjustPositionsForIndexChange(int OldIndex, int NewIndex) {
  if (NewIndex == -1) {
    auto it = std::find(FPositionToIndex.begin(), FPositionToIndex.end(), OldIndex);
    if (it != FPositionToIndex.end()) FPositionToIndex.erase(it);
    for (TColumnIndex& entry : FPositionToIndex)
      if (entry > OldIndex) --entry;
    return;
  }
  // Looked up before the renumbering, because afterwards a different entry can carry OldIndex: in
  // the example, 1 has become 0.
  auto held = std::find(FPositionToIndex.begin(), FPositionToIndex.end(), OldIndex);
  for (TColumnIndex& entry : FPositionToIndex) {
    if (OldIndex > NewIndex && entry >= NewIndex && entry < OldIndex) ++entry;
    else if (OldIndex < NewIndex && entry > OldIndex && entry <= NewIndex) --entry;
  }
  if (held != FPositionToIndex.end()) *held = NewIndex;
}

void TGroveTreeColumns::ApplyAutoSizeRule(TColumnIndex ChangedColumn, bool Force) {
  if (Count() == 0) return;
  TColumnIndex a = FHeader->FAutoSizeIndex;
  // Without a valid auto-size column the last one by index takes its place.
  if (a < 0 || a >= Count()) a = Count() - 1;
  // A change at or to the right of the auto-size column is absorbed by the next visible column
  // after it, so the changed column keeps its new width. If none follows, nothing is adjusted.
  if (ChangedColumn >= 0 && ChangedColumn < Count() && (*this)[ChangedColumn]->FPosition >= (*this)[a]->FPosition) {
    a = NextVisibleColumn(ChangedColumn);
    if (a == ColumnNotFound) return;
  }
  TBaseGroveTree* tree = FHeader->Treeview();
  // There is no client area before the window exists, so the control's width stands in for it.
  int space = tree->HandleAllocated() ? tree->ClientWidth() : tree->Width();
  for (int i = 0; i < Count(); ++i)
    if (i != a && (*this)[i]->FOptions.Contains(coVisible)) space -= (*this)[i]->FWidth;
  TGroveTreeColumn* column = (*this)[a];
  // With 400 pixels and other columns of 150 and 100, 150 are left; a maximum of 120 makes it 120.
  // If the others take more than there is, the space turns negative and the minimum holds.
  int newWidth = std::max(column->FMinWidth, std::min(column->FMaxWidth, space));
  if (Force || newWidth != column->FWidth) {
    // Set directly, because SetWidth would call this rule again.
    column->FWidth = newWidth;
    RecomputeLeftEdges(false);
    tree->DoColumnResize(a);
  }
}

void TGroveTreeColumns::InvalidateColumnCell(TColumnIndex Column) { FHeader->InvalidateColumn(Column); }
