// Tree painting: rows go one at a time through an off-screen bitmap one row high, so that
// nothing flickers and any canvas can be the target.
#include <algorithm>
#include <vector>

#include "grove/GroveTrees.h"

namespace grove_paint {

// A 32-bit device-independent bitmap selected into its own memory DC.
class TRowBitmap {
public:
  TRowBitmap(int Width, int Height) : W(Width), H(Height) {
    DC = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = std::max(Width, 1);
    bi.bmiHeader.biHeight = -std::max(Height, 1);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BM = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(DC, BM);
  }
  ~TRowBitmap() {
    SelectObject(DC, Old);
    DeleteObject(BM);
    DeleteDC(DC);
  }
  TRowBitmap(const TRowBitmap&) = delete;
  TRowBitmap& operator=(const TRowBitmap&) = delete;
  HDC DC;
  HBITMAP BM;
  HGDIOBJ Old;
  int W, H;
};

void FillColor(HDC DC, const RECT& R, TColor Color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  FillRect(DC, &R, b);
  DeleteObject(b);
}

// Dotted lines: a pixel is set where absolute X + Y is even, so lines of neighbouring rows
// and of separately painted windows meet without a seam.
void DottedVLine(HDC DC, int X, int Y1, int Y2, int AbsDX, int AbsDY, COLORREF C) {
  for (int y = Y1; y < Y2; ++y)
    if (((X + AbsDX + y + AbsDY) & 1) == 0) SetPixelV(DC, X, y, C);
}
void DottedHLine(HDC DC, int X1, int X2, int Y, int AbsDX, int AbsDY, COLORREF C) {
  for (int x = X1; x < X2; ++x)
    if (((x + AbsDX + Y + AbsDY) & 1) == 0) SetPixelV(DC, x, Y, C);
}

// Round half to even, as the button offset wants it.
int RoundHalfEven(int Numerator, int Denominator) {
  int q = Numerator / Denominator, r = Numerator % Denominator;
  if (r < 0) {
    r += Denominator;
    --q;
  }
  if (2 * r > Denominator || (2 * r == Denominator && (q & 1))) ++q;
  return q;
}

// Tiles Picture over R of DC; R's origin is tree position Origin, and the tiles start at
// tree position Start (negative remainders wrapped).
void TileBackground(TBitmap* Picture, HDC DC, POINT Origin, const RECT& R, POINT Start) {
  const int w = Picture->Width(), h = Picture->Height();
  if (w <= 0 || h <= 0) return;
  // The bitmap's own canvas holds it selected; copy from there.
  HDC src = Picture->Canvas()->Handle();
  auto wrap = [](int v, int m) { return ((v % m) + m) % m; };
  for (int y = R.top; y < R.bottom;) {
    const int sy = wrap(Origin.y + (y - R.top) - Start.y, h);
    const int ch = std::min<int>(h - sy, R.bottom - y);
    for (int x = R.left; x < R.right;) {
      const int sx = wrap(Origin.x + (x - R.left) - Start.x, w);
      const int cw = std::min<int>(w - sx, R.right - x);
      BitBlt(DC, x, y, cw, ch, src, sx, sy, SRCCOPY);
      x += cw;
    }
    y += ch;
  }
}

}  // namespace grove_paint

void TBaseGroveTree::SetBackgroundOffsetX(int Value) {
  if (FBackgroundOffsetX == Value) return;
  FBackgroundOffsetX = Value;
  if (HandleAllocated()) Invalidate();
}

void TBaseGroveTree::SetBackgroundOffsetY(int Value) {
  if (FBackgroundOffsetY == Value) return;
  FBackgroundOffsetY = Value;
  if (HandleAllocated()) Invalidate();
}

int TBaseGroveTree::GetCheckImageIndex(PGroveNode Node) const {
  if (!Node || Node->CheckType == ctNone) return -1;
  // Rows: check state 0..5; columns: disabled, enabled, enabled hot; per group of check type.
  static constexpr int Box[6][3] = {{12, 9, 10}, {12, 11, 11}, {16, 13, 14}, {16, 15, 15}, {20, 17, 18}, {20, 19, 19}};
  static constexpr int Radio[6][3] = {{4, 1, 2}, {4, 3, 3}, {8, 5, 6}, {8, 7, 7}, {20, 17, 18}, {20, 19, 19}};
  static constexpr int Button[6][3] = {{24, 21, 22}, {24, 23, 23}, {24, 21, 22}, {24, 23, 23}, {20, 17, 18},
                                       {20, 19, 19}};
  const int state = std::min<int>(Node->CheckState, 5);
  const bool enabled = !(Node->States & nsDisabled) && Enabled();
  const int column = !enabled ? 0 : Node == FHotNode ? 2 : 1;
  switch (Node->CheckType) {
    case ctTriStateCheckBox:
    case ctCheckBox: return Box[state][column];
    case ctRadioButton: return Radio[state][column];
    case ctButton: return Button[state][column];
    default: return -1;
  }
}

void TBaseGroveTree::PrepareBitmaps() {
  // bsRectangle with the tree colour: a frame in TreeLineColor, a minus in the font colour
  // from (2,4) to (7,4), the plus adding (4,2) to (4,7).
  HDC screen = GetDC(nullptr);
  for (int minus = 0; minus < 2; ++minus) {
    HBITMAP& bm = minus ? FMinusBM : FPlusBM;
    if (bm) DeleteObject(bm);
    bm = CreateCompatibleBitmap(screen, 9, 9);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 9, 9};
    grove_paint::FillColor(dc, all, static_cast<TColor>(0xFF00FF));
    grove_paint::FillColor(dc, all, FColors->TreeLineColor());
    RECT inner{1, 1, 8, 8};
    grove_paint::FillColor(dc, inner, Color());
    TColor font = Font() ? Font()->Color() : clBlack;
    RECT h{2, 4, 7, 5};
    grove_paint::FillColor(dc, h, font);
    if (!minus) {
      RECT v{4, 2, 5, 7};
      grove_paint::FillColor(dc, v, font);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  ReleaseDC(nullptr, screen);
}

void TBaseGroveTree::Paint() {
  TCanvas* canvas = Canvas();
  RECT update{0, 0, 0, 0};
  GetClipBox(canvas->Handle(), &update);
  if (update.right <= update.left || update.bottom <= update.top) return;
  RECT window = update;
  OffsetRect(&window, -FOffsetX, -FOffsetY);
  PaintTree(canvas, window, POINT{update.left, update.top}, 0x3F);
}

void TBaseGroveTree::PaintTree(TCanvas* TargetCanvas, const RECT& Window, POINT Target, std::uint8_t PaintOptions) {
  using namespace grove_paint;
  const int width = Window.right - Window.left;
  if (width <= 0 || Window.bottom <= Window.top) return;
  DoStateChange({TGroveTreeState::Painting});
  if (!FPlusBM) PrepareBitmaps();
  HDC target = TargetCanvas->Handle();
  const TGVPaintOptions paint = FOptions->PaintOptions();
  const bool treeFocused = Focused() || paint.Contains(toPopupMode);
  if (paint.Contains(toAlwaysHideSelection) || (!Focused() && paint.Contains(toHideSelection)))
    PaintOptions &= static_cast<std::uint8_t>(~poDrawSelection);
  if (paint.Contains(toHideFocusRect)) PaintOptions &= static_cast<std::uint8_t>(~poDrawFocusRect);
  const bool showRoot = paint.Contains(toShowRoot);
  const COLORREF lineColor = ColorToRGB(FColors->TreeLineColor());
  const COLORREF gridColor = ColorToRGB(FColors->GridLineColor());
  TBitmap* picture = (PaintOptions & poBackground) && paint.Contains(toShowBackground)
                         ? dynamic_cast<TBitmap*>(FBackgroundPicture->Graphic())
                         : nullptr;
  if (picture && picture->Empty()) picture = nullptr;
  const POINT tileStart{FBackgroundOffsetX, FBackgroundOffsetY};

  int rowTop = 0;
  PGroveNode node = GetNodeAtY(0, Window.top, false, rowTop);
  int drawn = Window.top;  // target rows are drawn up to here (tree coordinates)
  while (node && rowTop < Window.bottom) {
    if (!(node->States & nsInitialized)) InitializeNode(node);
    const int height = NodeHeight(node);
    if (height > 0) {
      TRowBitmap row(width, height);
      HDC dc = row.DC;
      // Bitmap x 0 is Window.left; the absolute position gives the dotted-line parity.
      const int absDX = Window.left, absDY = rowTop;
      const RECT rowRect{0, 0, width, height};
      const RECT itemRect{-Window.left, 0, std::max(FRangeX, ClientWidth()) - Window.left, height};
      bool customDraw = false;
      if (OnBeforeItemPaint) OnBeforeItemPaint(this, TargetCanvas, node, itemRect, customDraw);
      if (!customDraw) {
        TColor itemColor = Color();
        int eraseAction = 1;
        if (OnBeforeItemErase) OnBeforeItemErase(this, TargetCanvas, node, itemRect, itemColor, eraseAction);
        const bool selected = (node->States & nsSelected) != 0;
        const bool drawSelection = (PaintOptions & poDrawSelection) != 0;
        if (eraseAction == 0)
          FillColor(dc, rowRect, itemColor);
        else if (eraseAction == 1 && picture) {
          TileBackground(picture, dc, POINT{Window.left, rowTop}, rowRect, tileStart);
        } else if (eraseAction == 1) {
          FillColor(dc, rowRect, Color());
          if (drawSelection && selected && FOptions->SelectionOptions().Contains(toFullRowSelect)) {
            RECT sel = itemRect;
            if (paint.Contains(toShowHorzGridLines)) --sel.bottom;
            FillColor(dc, sel, treeFocused ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor());
          }
        }
        // The main (only) cell: content starts after the indentation and Margin.
        const unsigned level = GetNodeLevel(node);
        const int levels = static_cast<int>(level) + (showRoot ? 1 : 0);
        // The cells in display order (one spanning the row without columns).
        struct TCellToPaint {
          RECT R;
          TColumnIndex Column;
          bool Last;
        };
        std::vector<TCellToPaint> cells;
        TGroveTreeColumns* columns = FHeader->Columns();
        const TColumnIndex mainColumn = columns->Count() > 0 ? FHeader->MainColumn() : TColumnIndex(-1);
        if (columns->Count() == 0) {
          cells.push_back({itemRect, -1, true});
        } else {
          TColumnIndex lastVisible = -1;
          for (TColumnIndex idx : columns->PositionMap())
            if ((*columns)[idx]->Options().Contains(coVisible)) lastVisible = idx;
          for (TColumnIndex idx : columns->PositionMap()) {
            TGroveTreeColumn* column = (*columns)[idx];
            if (!column->Options().Contains(coVisible)) continue;
            RECT r{column->LeftEdge() - Window.left, 0, column->LeftEdge() + column->Width() - Window.left, height};
            if (r.left >= width) break;
            if ((PaintOptions & poMainOnly) && idx != mainColumn) continue;
            if (r.right > 0) cells.push_back({r, idx, idx == lastVisible});
          }
        }
        const bool fullRowSelected =
            drawSelection && selected && FOptions->SelectionOptions().Contains(toFullRowSelect);
        for (const TCellToPaint& each : cells) {
          RECT cell = each.R;
          const bool isMain = each.Column == mainColumn;
          const int savedDC = SaveDC(dc);
          if (each.Column >= 0) IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
          if ((PaintOptions & poGridLines) && paint.Contains(toShowHorzGridLines)) {
            DottedHLine(dc, std::max<int>(cell.left, 0), std::min<int>(cell.right, width), height - 1, absDX, absDY,
                        gridColor);
            --cell.bottom;
          }
          if (each.Column >= 0 && (PaintOptions & poGridLines) && paint.Contains(toShowVertGridLines) &&
              !(each.Last && FHeader->Options().Contains(hoAutoResize))) {
            DottedVLine(dc, cell.right - 1, 0, height, absDX, absDY, gridColor);
            --cell.right;
          }
          if (each.Column >= 0 && (PaintOptions & poColumnColor) && !fullRowSelected &&
              !(*columns)[each.Column]->Options().Contains(coParentColor))
            FillColor(dc, cell, (*columns)[each.Column]->Color());
          RECT content = cell;
          content.left += FMargin + (isMain ? levels * FIndent : 0);
          const int anchor = MulDiv(height - 9, 50, 100) + 9 / 2;
          // The check image comes first after the indentation; the content follows it.
          const int checkIndex =
              isMain && FOptions->MiscOptions().Contains(toCheckSupport) ? GetCheckImageIndex(node) : -1;
          TCustomImageList* checks = checkIndex >= 0 ? CheckImageList(ckLightCheck) : nullptr;
          POINT checkPos{0, 0};
          if (checks) {
            checkPos = POINT{content.left, anchor - checks->Height() / 2};
            content.left += checks->Width() + 2;
          }
          if (isMain && drawSelection && selected && !FOptions->SelectionOptions().Contains(toFullRowSelect)) {
            RECT sel = content;
            sel.right = content.left + DoGetNodeWidth(node, TColumnIndex(-1), TargetCanvas);
            FillColor(dc, sel, treeFocused ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor());
          }
          if (isMain && (PaintOptions & poDrawFocusRect) && node == FFocusedNode && treeFocused) {
            RECT f = content;
            f.right = content.left + std::max(DoGetNodeWidth(node, TColumnIndex(-1), TargetCanvas), 1);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            DrawFocusRect(dc, &f);
          }
          if (isMain && paint.Contains(toShowTreeLines) && levels > 0) {
            // One entry per level: 0 none, 1 first of several top-level, 2 vertical, 3 ├, 4 single
            // top-level, 5 └.
            std::vector<int> images(static_cast<std::size_t>(levels), 0);
            PGroveNode run = node;
            for (int i = levels - 1; i >= 0; --i, run = run->Parent) {
              bool next = GetNextVisibleSibling(run) != nullptr;
              if (i == levels - 1) {
                images[i] = next ? 3 : 5;
                if (run->Parent == FRoot && GetPreviousVisibleSibling(run) == nullptr) images[i] = next ? 1 : 4;
              } else {
                images[i] = next ? 2 : 0;
              }
            }
            for (int i = 0; i < levels; ++i) {
              const int x = cell.left + i * FIndent + FIndent / 2;
              const int right = cell.left + (i + 1) * FIndent;
              switch (images[i]) {
                case 1: DottedVLine(dc, x, anchor, height, absDX, absDY, lineColor); break;
                case 2:
                case 3: DottedVLine(dc, x, 0, height, absDX, absDY, lineColor); break;
                case 5: DottedVLine(dc, x, 0, anchor, absDX, absDY, lineColor); break;
                default: break;
              }
              if (images[i] == 1 || images[i] == 3 || images[i] == 4 || images[i] == 5)
                DottedHLine(dc, x, right, anchor, absDX, absDY, lineColor);
            }
          }
          if (isMain && paint.Contains(toShowButtons) && (node->States & nsHasChildren) &&
              (!(node->States & nsAllChildrenHidden) || !FOptions->AutoOptions().Contains(toAutoHideButtons)) &&
              levels > 0) {
            const int bx = cell.left + (levels - 1) * FIndent + RoundHalfEven(FIndent - 9, 2);
            const int by = anchor - 9 / 2;
            HDC bdc = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(bdc, (node->States & nsExpanded) ? FMinusBM : FPlusBM);
            TransparentBlt(dc, bx, by, 9, 9, bdc, 0, 0, 9, 9, 0xFF00FF);
            SelectObject(bdc, old);
            DeleteDC(bdc);
          }
          if (checks)
            ImageList_DrawEx(checks->Handle(), checkIndex, dc, checkPos.x, checkPos.y, 0, 0, CLR_NONE, CLR_NONE,
                             ILD_TRANSPARENT);
          RestoreDC(dc, savedDC);
        }
      }
      const int top = std::max(rowTop, Window.top), bottom = std::min(rowTop + height, static_cast<int>(Window.bottom));
      BitBlt(target, Target.x, Target.y + top - Window.top, width, bottom - top, dc, 0, top - rowTop, SRCCOPY);
      drawn = bottom;
    }
    rowTop += height;
    node = GetNextVisible(node);
  }
  if (drawn < Window.bottom) {
    TRowBitmap rest(width, Window.bottom - drawn);
    const int restHeight = Window.bottom - drawn;
    FillColor(rest.DC, RECT{0, 0, width, restHeight}, Color());
    // With columns each keeps its colour down to the bottom; the tree colour right of them.
    TGroveTreeColumns* columns = FHeader->Columns();
    if (picture) TileBackground(picture, rest.DC, POINT{Window.left, drawn}, RECT{0, 0, width, restHeight}, tileStart);
    TColumnIndex lastVisible = -1;
    for (TColumnIndex idx : columns->PositionMap())
      if ((*columns)[idx]->Options().Contains(coVisible)) lastVisible = idx;
    for (TColumnIndex idx : columns->PositionMap()) {
      TGroveTreeColumn* column = (*columns)[idx];
      if (picture || !column->Options().Contains(coVisible)) continue;
      RECT r{column->LeftEdge() - Window.left, 0, column->LeftEdge() + column->Width() - Window.left, restHeight};
      FillColor(rest.DC, r, column->Options().Contains(coParentColor) ? Color() : column->Color());
      if ((PaintOptions & poGridLines) && paint.Contains(toShowVertGridLines) && paint.Contains(toFullVertGridLines) &&
          !(idx == lastVisible && FHeader->Options().Contains(hoAutoResize)))
        DottedVLine(rest.DC, r.right - 1, 0, restHeight, Window.left, drawn, gridColor);
    }
    BitBlt(target, Target.x, Target.y + drawn - Window.top, width, Window.bottom - drawn, rest.DC, 0, 0, SRCCOPY);
  }
  DoStateChange({}, {TGroveTreeState::Painting});
}
