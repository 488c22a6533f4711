// Painting the header: every cell goes into the off-screen bitmap first and the
// painted part is copied to the target in one blit.
#include <algorithm>

#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"

namespace {

// Paints the column header and keeps the indexes that decide how its cells look. The Set and
// Update methods compare the column under the mouse with the stored hover, press or drop index and
// invalidate just the cells affected. PaintHeader later reads those indexes, lays out the visible
// cells from left to right in a bitmap and copies the result to the target. A cell can be drawn by
// the theme service, by DrawXPStyleButton or with classic edges, and the application's draw events
// can take over parts of it.
void GroveHeaderLine(HDC DC, COLORREF Color, std::initializer_list<POINT> Points) {
  HPEN pen = CreatePen(PS_SOLID, 1, Color);
  HGDIOBJ old = SelectObject(DC, pen);
  auto it = Points.begin();
  MoveToEx(DC, it->x, it->y, nullptr);
  // LineTo leaves out its end point, so callers give a last point one pixel beyond the line they
  // want.
  for (++it; it != Points.end(); ++it) LineTo(DC, it->x, it->y);
  // The pen must be out of the DC before DeleteObject, because GDI does not delete a selected pen.
  SelectObject(DC, old);
  DeleteObject(pen);
}

void GroveHeaderFill(HDC DC, const RECT& R, COLORREF Color) {
  HBRUSH brush = CreateSolidBrush(Color);
  FillRect(DC, &R, brush);
  DeleteObject(brush);
}

}  // namespace

// Field is a reference to one of the stored indexes and is updated before the cells are
// invalidated, so a repaint already finds the new value. The result tells whether the column
// changed; leaving all columns counts as a change to a negative index.
bool TGroveTreeColumns::SetIndexAtPoint(POINT P, TColumnIndex& Field) {
  P.y += FHeader->Height();
  TColumnIndex found = ColumnAtPoint(P, true);
  if (found == Field) return false;
  TColumnIndex old = Field;
  Field = found;
  if (old >= 0) InvalidateColumnCell(old);
  if (found >= 0) InvalidateColumnCell(found);
  return true;
}

void TGroveTreeColumns::SetDropTarget(TColumnIndex Column, bool Before) {
  // The side matters only when there is a target: the same column with the other side needs a
  // repaint, but clearing an already cleared target does not.
  if (Column == FDropTarget && (Column < 0 || Before == FDropBefore)) return;
  if (FDropTarget >= 0 && FDropTarget != Column) InvalidateColumnCell(FDropTarget);
  FDropTarget = Column;
  FDropBefore = Before;
  if (Column >= 0) InvalidateColumnCell(Column);
}

bool TGroveTreeColumns::UpdateHotColumn(POINT P) { return SetIndexAtPoint(P, FHoverIndex); }

TColumnIndex TGroveTreeColumns::UpdatePressedColumn(POINT P) {
  P.y += FHeader->Height();
  TColumnIndex found = ColumnAtPoint(P, true);
  if (found >= 0 && found != FDownIndex) {
    TGVColumnOptions o = (*this)[found]->FOptions;
    // A column that is disabled or does not allow clicks is not marked as pressed, yet its index
    // is still returned. The caller must look at FDownIndex to know whether the press took effect.
    if (o.Contains(coAllowClick) && o.Contains(coEnabled)) {
      if (FDownIndex >= 0) InvalidateColumnCell(FDownIndex);
      FDownIndex = found;
      InvalidateColumnCell(found);
    }
  }
  return found;
}

void TGroveTreeColumns::DrawXPStyleButton(HDC DC, const RECT& Rect, bool Hot, bool Pressed, bool Divider) {
  // Pressed wins over hot in the fill colour, and a cell in either state gets no divider or
  // blended bottom lines.
  COLORREF fill = Pressed ? RGB(222, 223, 216) : Hot ? RGB(250, 248, 243) : RGB(235, 234, 219);
  GroveHeaderFill(DC, Rect, fill);
  if (!Hot && !Pressed) {
    if (Divider) {
      GroveHeaderLine(DC, RGB(199, 197, 178), {{Rect.right - 2, Rect.top + 3}, {Rect.right - 2, Rect.bottom - 5}});
      GroveHeaderLine(DC, RGB(255, 255, 255), {{Rect.right - 1, Rect.top + 3}, {Rect.right - 1, Rect.bottom - 5}});
    }
    // Three bottom lines blending from the fill to (203, 199, 184) in steps of 11, 12, 12.
    GroveHeaderLine(DC, RGB(235 - 11, 234 - 12, 219 - 12),
                    {{Rect.left, Rect.bottom - 3}, {Rect.right, Rect.bottom - 3}});
    GroveHeaderLine(DC, RGB(235 - 22, 234 - 24, 219 - 24),
                    {{Rect.left, Rect.bottom - 2}, {Rect.right, Rect.bottom - 2}});
    GroveHeaderLine(DC, RGB(203, 199, 184), {{Rect.left, Rect.bottom - 1}, {Rect.right, Rect.bottom - 1}});
  }
  if (Pressed) {
    // Left, bottom and right border in one stroke. The last point is at top - 1 so that the pixel
    // at the top is still drawn.
    GroveHeaderLine(DC, RGB(165, 165, 151),
                    {{Rect.left, Rect.top},
                     {Rect.left, Rect.bottom - 1},
                     {Rect.right - 1, Rect.bottom - 1},
                     {Rect.right - 1, Rect.top - 1}});
    GroveHeaderLine(DC, RGB(193, 194, 184),
                    {{Rect.left + 1, Rect.bottom - 2}, {Rect.left + 1, Rect.top}, {Rect.right - 1, Rect.top}});
    GroveHeaderLine(DC, RGB(208, 209, 201),
                    {{Rect.left + 2, Rect.bottom - 2}, {Rect.left + 2, Rect.top + 1}, {Rect.right - 1, Rect.top + 1}});
  }
  if (Hot) {
    // The orange underline: 16 x 3 pieces of the utility strip along the bottom.
    if (TCustomImageList* pieces = UtilityImages()) {
      const int y = Rect.bottom - 3;
      auto piece = [&](int Index, int X, int Width) {
        ImageList_DrawEx(pieces->Handle(), Index, DC, X, y, Width, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
      };
      // A cell wider than 32 has room for both end pieces and a middle. For one from 0 to 60 the
      // pieces go to 0, 16 and 32, and the right end at 44 covers the overlap.
      if (Rect.right - Rect.left > 32) {
        piece(6, Rect.left, 16);
        int x = Rect.left + 16;
        while (true) {
          piece(7, x, 16);
          if (x + 32 >= Rect.right) break;
          x += 16;
        }
        piece(8, Rect.right - 16, 16);
      } else {
        // In a narrow cell the right piece goes first and the left piece covers the left half: at
        // a width of 20 they take 4 to 20 and 0 to 10.
        piece(8, Rect.right - 16, 16);
        piece(6, Rect.left, (Rect.right - Rect.left) / 2);
      }
    }
  }
}

void TGroveTreeColumns::DrawHeaderText(HDC DC, const std::u16string& Text, RECT Bounds, bool Enabled, UINT Format,
                                       bool Hot) {
  std::u16string shown = Text;
  SIZE size{0, 0};
  // Measured with the font selected in the DC, so the caller has to select the header font first,
  // as PaintHeader does. Only text wider than the bounds is shortened.
  GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(Text.c_str()), static_cast<int>(Text.size()), &size);
  if (size.cx > Bounds.right - Bounds.left)
    shown = ShortenString(DC, Text, Bounds.right - Bounds.left, (Format & DT_RTLREADING) != 0);
  SetBkMode(DC, TRANSPARENT);
  // R is passed by value because the drawing functions take a rectangle they may write to, and the
  // disabled case draws twice from the same bounds.
  auto draw = [&](RECT R, TColor Color) {
    SetTextColor(DC, ColorToRGB(Color));
    if (RunningOnNT)
      DrawTextW(DC, reinterpret_cast<const WCHAR*>(shown.c_str()), static_cast<int>(shown.size()), &R, Format);
    else FallbackDrawTextW(DC, shown.c_str(), static_cast<int>(shown.size()), false, Format, R);
  };
  if (Enabled) {
    draw(Bounds, Hot ? FHeader->Treeview()->Colors()->HeaderHotColor() : FHeader->Font()->Color());
  } else {
    RECT moved = Bounds;
    // Disabled text looks engraved: a light copy one pixel right and down, then the dark copy on
    // top. The reverse order would let the light copy cover the dark one.
    OffsetRect(&moved, 1, 1);
    draw(moved, clBtnHighlight);
    draw(Bounds, clBtnShadow);
  }
}

void TGroveTreeColumns::PaintHeader(HDC DC, const RECT& R, int Offset) {
  TBaseGroveTree* tree = FHeader->Treeview();
  RECT headerRect = tree->HeaderRect();
  // The bitmap is created on first use and kept between calls; it is resized only when the needed
  // size differs.
  if (!FHeaderBitmap) {
    FHeaderBitmap = std::make_unique<TBitmap>();
    FHeaderBitmap->SetPixelFormat(pf32bit);
  }
  // Wide enough for the header and for the rectangle asked for, whichever is larger. An empty size
  // returns before anything is selected into the DC.
  int bw = std::max<int>(headerRect.right, R.right - R.left), bh = headerRect.bottom;
  if (bw <= 0 || bh <= 0) return;
  if (FHeaderBitmap->Width() != bw || FHeaderBitmap->Height() != bh) FHeaderBitmap->SetSize(bw, bh);
  // Fetched after the resize, since changing a bitmap's size can replace the handle behind its
  // canvas.
  HDC dc = FHeaderBitmap->Canvas()->Handle();
  HGDIOBJ oldFont = SelectObject(dc, FHeader->Font()->Handle());
  const TGVHeaderStyle style = FHeader->Style();

  const bool themed = tree->HasState(TGroveTreeState::UseThemes);
  const bool ownerDraw = FHeader->Options().Contains(hoOwnerDraw) && !tree->ComponentState().Contains(csDesigning);
  // Advanced drawing needs both handlers, one to claim elements and one to draw them. When both
  // are set, it takes precedence over the simple draw event.
  const bool advancedDraw = ownerDraw && tree->OnAdvancedHeaderDraw && tree->OnHeaderDrawQueryElements;
  const bool simpleDraw = ownerDraw && tree->OnHeaderDraw && !advancedDraw;
  TCanvas* canvas = FHeaderBitmap->Canvas();
  THeaderPaintElements claimed;
  THeaderPaintInfo info;
  if (advancedDraw) {
    info.TargetCanvas = canvas;
    info.PaintRectangle = R;
    tree->DoHeaderDrawQueryElements(info, claimed);
  }
  // A claimed background is left entirely to the handler; otherwise the theme, the XP style or a
  // plain fill covers the area before the cells are painted.
  if (claimed.Contains(hpeBackground)) tree->DoAdvancedHeaderDraw(info, THeaderPaintElements{hpeBackground});
  else if (themed) ThemeServices()->DrawElement(dc, TThemeServices::HeaderElementDetails(8), R);
  else if (style == hsXPStyle) DrawXPStyleButton(dc, headerRect, false, false, false);
  else GroveHeaderFill(dc, R, ColorToRGB(FHeader->Background()));

  UINT normalEdge, normalFlags, pressedEdge, pressedFlags,
      hotEdge = BDR_RAISEDINNER, hotFlags = BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST;
  switch (style) {
    case hsThickButtons:
      normalEdge = pressedEdge = EDGE_RAISED;
      normalFlags = BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_SOFT | BF_ADJUST;
      pressedFlags = BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST | BF_FLAT;
      break;
    case hsFlatButtons:
      normalEdge = BDR_RAISEDINNER;
      normalFlags = BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST;
      pressedEdge = BDR_SUNKENOUTER;
      pressedFlags = BF_RECT | BF_MIDDLE | BF_ADJUST;
      break;
    default:
      normalEdge = BDR_RAISEDINNER;
      normalFlags = BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST;
      pressedEdge = BDR_SUNKENOUTER;
      pressedFlags = BF_RECT | BF_MIDDLE | BF_ADJUST;
      break;
  }
  // The tree has no bevel, so every cell shows its right border.
  const bool showRightBorder = true;
  if (showRightBorder) {
    // The thick and flat styles above leave out the right edge, so this adds it; for the default
    // style BF_RECT already contains it.
    normalFlags |= BF_RIGHT;
    hotFlags |= BF_RIGHT;
  }

  // Offset is the horizontal scroll and R.left shifts the whole row. For a drag picture of a
  // column at 150 scrolled by -30, R.left is -120, so x starts at -150 and the cell lands at 0.
  int x = Offset + R.left;
  for (std::size_t p = 0; p < FPositionToIndex.size(); ++p) {
    TColumnIndex index = FPositionToIndex[p];
    TGroveTreeColumn* column = (*this)[index];
    // Hidden columns take no width, so x is not advanced for them.
    if (!column->FOptions.Contains(coVisible)) continue;
    RECT cell{x, headerRect.top, x + column->FWidth, headerRect.bottom};
    // Advanced before the two tests below, because a skipped cell still pushes the following ones
    // to the right. Cells come in position order, so the first one beyond R ends the loop.
    x += column->FWidth;
    if (cell.right <= R.left) continue;
    if (cell.left > R.right) break;
    const bool hot =
        index == FHoverIndex && FHeader->Options().Contains(hoHotTrack) && column->FOptions.Contains(coEnabled);
    const bool pressed = index == FDownIndex;
    const bool enabled = column->FOptions.Contains(coEnabled) && tree->Enabled();
    const bool showGlyph = FHeader->Options().Contains(hoShowImages) && FHeader->Images() && column->FImageIndex >= 0;
    const bool showSort = index == FHeader->SortColumn() && FHeader->Options().Contains(hoShowSortGlyphs);
    // 0 none, 1 before the cell (left edge), 2 after it (right edge).
    const int dropMark = column->FOptions.Contains(coShowDropMark) && index == FDropTarget && index != FDragIndex
        ? (FDropBefore ? 1 : 2)
        : 0;

    const bool ownerCell = simpleDraw && column->FStyle == vsOwnerDraw;
    THeaderPaintElements cellClaims;
    THeaderPaintInfo cellInfo;
    if (advancedDraw) {
      cellInfo.TargetCanvas = canvas;
      cellInfo.Column = column;
      cellInfo.PaintRectangle = cell;
      cellInfo.IsHoverIndex = hot;
      cellInfo.IsDownIndex = pressed;
      cellInfo.IsEnabled = enabled;
      cellInfo.ShowHeaderGlyph = showGlyph;
      cellInfo.ShowSortGlyph = showSort;
      cellInfo.ShowRightBorder = showRightBorder;
      cellInfo.DropMark = static_cast<TGVDropMarkMode>(dropMark);
      tree->DoHeaderDrawQueryElements(cellInfo, cellClaims);
    }
    if (!ownerCell && !cellClaims.Contains(hpeBackground)) {
      // A copy, because DrawEdge with BF_ADJUST shrinks the rectangle it is given, while the
      // layout below needs the full cell.
      RECT paint = cell;
      if (themed) {
        ThemeServices()->DrawElement(dc, TThemeServices::HeaderElementDetails(pressed ? 4 : hot ? 3 : 2), paint);
      } else if (style == hsXPStyle) {
        DrawXPStyleButton(dc, paint, hot, pressed, showRightBorder);
      } else if (pressed) {
        DrawEdge(dc, &paint, pressedEdge, pressedFlags);
      } else if (hot && style == hsPlates && column->FOptions.Contains(coAllowClick) &&
                 column->FOptions.Contains(coEnabled)) {
        DrawEdge(dc, &paint, hotEdge, hotFlags);
      } else {
        DrawEdge(dc, &paint, normalEdge, normalFlags);
      }
    }
    int saved = SaveDC(dc);
    // Keeps captions, glyphs and handler drawing within the part of this cell that lies inside R.
    // The saved state is restored at the end of the pass, or the clip regions would shrink from
    // cell to cell.
    IntersectClipRect(dc, std::max(cell.left, R.left), cell.top, std::min(cell.right, R.right), cell.bottom);
    if (ownerCell) {
      tree->DoHeaderDraw(canvas, column, cell, hot, pressed, static_cast<TGVDropMarkMode>(dropMark));
    } else {
      RECT inner = cell;
      // Keeps the content two pixels away from the cell's border on each side.
      InflateRect(&inner, -2, -2);
      UINT format = DT_NOPREFIX;
      if (column->FBiDiMode != bdLeftToRight) format |= DT_RTLREADING;
      RECT caption{};
      POINT glyphPos{}, sortPos{};
      column->ComputeCaptionLayout(dc, inner, showGlyph, showSort, caption, glyphPos, sortPos);
      if (pressed) {
        // Caption and both glyphs move by the same pixel, so the content appears to sink with the
        // pressed button.
        OffsetRect(&caption, 1, 1);
        glyphPos.x += 1;
        glyphPos.y += 1;
        sortPos.x += 1;
        sortPos.y += 1;
      }
      int glyphRight = glyphPos.x + (FHeader->Images() ? FHeader->Images()->Width() : 0);
      // In a left-to-right column the image gives way if the sort arrow would overlap it. An image
      // at 40 that is 16 wide ends at 56: an arrow at 50 hides it, one at 60 leaves both.
      if (showGlyph && !cellClaims.Contains(hpeHeaderGlyph) &&
          (!showSort || column->UsesRightToLeft() || sortPos.x >= glyphRight))
        FHeader->Images()->Draw(canvas, glyphPos.x, glyphPos.y, column->FImageIndex, enabled);
      if (!column->FText.empty() && !cellClaims.Contains(hpeText))
        DrawHeaderText(dc, column->FText, caption, enabled, format, hot && !themed);
      TCustomImageList* utilities = UtilityImages();
      if (showSort && utilities && !cellClaims.Contains(hpeSortGlyph)) {
        int arrow = FHeader->SortDirection() == sdAscending ? (themed ? 5 : 3) : (themed ? 4 : 2);
        utilities->Draw(canvas, sortPos.x, sortPos.y, arrow);
      }
      if (dropMark != 0 && utilities && !cellClaims.Contains(hpeDropMark)) {
        int y = (cell.top + cell.bottom - utilities->Height()) / 2;
        if (dropMark == 1) utilities->Draw(canvas, cell.left, y, 0);
        else utilities->Draw(canvas, cell.right - 16, y, 1);
      }
      if (!cellClaims.Empty()) {
        // The positions are filled in only now because the layout was not known at the first
        // query; they already include the shift of a pressed cell.
        cellInfo.TextRectangle = caption;
        cellInfo.GlyphPos = glyphPos;
        cellInfo.SortGlyphPos = sortPos;
        // The handler may change pens, fonts or clipping on the shared DC, so its state is saved
        // around the call.
        int state = SaveDC(dc);
        tree->DoAdvancedHeaderDraw(cellInfo, cellClaims);
        RestoreDC(dc, state);
      }
    }
    RestoreDC(dc, saved);
  }
  // The header font is taken out of the DC again, since the bitmap outlives this call and the font
  // may be replaced before the next one.
  SelectObject(dc, oldFont);
  // Source and target use the same coordinates, so the bitmap mirrors the target's layout and only
  // the area of R is copied.
  BitBlt(DC, R.left, R.top, R.right - R.left, R.bottom - R.top, dc, R.left, R.top, SRCCOPY);
}
