// Tree painting: rows go one at a time through an off-screen bitmap one row high, so that
// nothing flickers and any canvas can be the target.
#include <algorithm>
#include <cassert>
#include <vector>

#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"

namespace grove_paint {

// A 32-bit device-independent bitmap selected into its own memory DC, with a canvas on it
// for the paint events.
class TRowBitmap {
public:
  TRowBitmap(int Width, int Height) : W(Width), H(Height) {
    DC = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = std::max(Width, 1);
    // A negative height makes the bitmap top-down, so its first row in memory is the top one. The
    // minimum of 1 here and for the width keeps a zero size from making CreateDIBSection fail; W
    // and H keep the sizes asked for.
    bi.bmiHeader.biHeight = -std::max(Height, 1);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BM = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap selected before is kept, because it must be back in the DC before BM can be
    // deleted.
    Old = SelectObject(DC, BM);
    Canvas.SetHandle(DC);
  }
  ~TRowBitmap() {
    // The order matters: the canvas lets go of the DC first, then the old bitmap replaces BM,
    // since GDI does not delete a bitmap that is still selected, and the DC goes last.
    Canvas.SetHandle(nullptr);
    SelectObject(DC, Old);
    DeleteObject(BM);
    DeleteDC(DC);
  }
  // A copy would delete the same DC and bitmap a second time.
  TRowBitmap(const TRowBitmap&) = delete;
  TRowBitmap& operator=(const TRowBitmap&) = delete;
  HDC DC;
  HBITMAP BM;
  HGDIOBJ Old;
  int W, H;
  TCanvas Canvas;
};

void FillColor(HDC DC, const RECT& R, TColor Color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  FillRect(DC, &R, b);
  DeleteObject(b);
}

// Round half to even, as the button offset wants it.
int RoundHalfEven(int Numerator, int Denominator) {
  // Division in C++ truncates toward zero, so a negative remainder is moved into the range 0 to
  // Denominator - 1 and q becomes the floor. Denominator must be positive.
  int q = Numerator / Denominator, r = Numerator % Denominator;
  if (r < 0) {
    r += Denominator;
    --q;
  }
  // An exact half rounds up only from an odd q: 9/2 stays 4, 11/2 becomes 6, and -1/2 has floor -1
  // and becomes 0.
  if (2 * r > Denominator || (2 * r == Denominator && (q & 1))) ++q;
  return q;
}

// Tiles Picture over R of DC; R's origin is tree position Origin, and the tiles start at
// tree position Start (negative remainders wrapped).
void TileBackground(TBitmap* Picture, HDC DC, POINT Origin, const RECT& R, POINT Start) {
  // An empty picture is refused here, as the remainders below divide by its size.
  const int w = Picture->Width(), h = Picture->Height();
  if (w <= 0 || h <= 0) return;
  // The bitmap's own canvas holds it selected; copy from there.
  HDC src = Picture->Canvas()->Handle();
  auto wrap = [](int v, int m) { return ((v % m) + m) % m; };
  // Each pass copies as much of one tile as fits, and only the first piece can start inside a
  // tile. With a picture 100 wide, Origin.x 250 and Start.x 0, the first piece comes from source x
  // 50 and is 50 wide; the next starts at source x 0.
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

// The eight pattern rows of the line styles (one bit per pixel, 0 = line colour).
constexpr std::uint16_t DottedRows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
// With every bit 0 the whole pattern takes the line colour, so solid and dotted lines can share
// the same drawing code.
constexpr std::uint16_t SolidRows[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// A one-pixel pattern line through both points (inclusive) in the line colour over Back.
void PatternLine(HDC DC, HBRUSH Pattern, int X1, int Y1, int X2, int Y2, COLORREF Line, COLORREF Back) {
  // FillRect leaves out the right and bottom edges, hence the + 1: a line from (5,2) to (5,9)
  // fills {5,2,6,10}, eight pixels. The points may come in either order.
  RECT r{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2) + 1, std::max(Y1, Y2) + 1};
  // A monochrome pattern brush paints its 0 bits in the DC's text colour and its 1 bits in the
  // background colour, so these two calls choose the colours. They are put back for later text
  // output on the same DC.
  const COLORREF oldText = SetTextColor(DC, Line), oldBack = SetBkColor(DC, Back);
  FillRect(DC, &r, Pattern);
  SetTextColor(DC, oldText);
  SetBkColor(DC, oldBack);
}

// A rectangle in Fill framed in Border, rounded with Radius (square for 0).
void RoundedRect(HDC DC, const RECT& R, int Radius, TColor Fill, TColor Border) {
  if (R.right <= R.left || R.bottom <= R.top) return;
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Fill));
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(Border));
  HGDIOBJ ob = SelectObject(DC, brush), op = SelectObject(DC, pen);
  if (Radius > 0) RoundRect(DC, R.left, R.top, R.right, R.bottom, Radius, Radius);
  else Rectangle(DC, R.left, R.top, R.right, R.bottom);
  // The brush and pen have to leave the DC before they are deleted.
  SelectObject(DC, ob);
  SelectObject(DC, op);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Blends the destination inside R (clipped to the bitmap) toward Colour.
void BlendToward(HDC DC, int Width, int Height, RECT R, TColor Colour, int Alpha) {
  // BlendRect gets bitmap coordinates, so the parts outside are cut off first: in a bitmap 300
  // wide, -20 to 350 becomes 0 to 300. R is a copy, so the caller keeps its unclipped rectangle.
  R.left = std::max<int>(R.left, 0);
  R.top = std::max<int>(R.top, 0);
  R.right = std::min(static_cast<int>(R.right), Width);
  R.bottom = std::min(static_cast<int>(R.bottom), Height);
  if (R.right <= R.left || R.bottom <= R.top) return;
  BlendRect(DC, DC, R, POINT{R.left, R.top}, bmConstantAlphaAndColor, Alpha, static_cast<int>(ColorToRGB(Colour)));
}

// The band image of each level under lmBands.
std::vector<std::uint8_t> BandImages(const std::vector<std::uint8_t>& Images, bool Expanded) {
  // Image 6 is a line along the level's leading edge; 7 adds one along the bottom, closing the
  // band there.
  std::vector<std::uint8_t> bands(Images.size(), 0);
  // Runs from the innermost level outward, because a level may take over the result of the one
  // inside it. {2,3} gives {6,7}: the 3 closes its own band, and the outer band goes on. {0,5}
  // gives {7,7}: the inner node is the last one, so the outer band closes with it.
  for (std::size_t k = Images.size(); k-- > 0;) {
    const std::uint8_t image = Images[k];
    if (Expanded) bands[k] = 6;
    else if (image == 0 || image == 2)
      bands[k] = k + 1 < Images.size() && Images[k + 1] != 0 && Images[k + 1] != 5 ? 6
          : k + 1 < Images.size()                                                  ? bands[k + 1]
                                                                                   : 6;
    else bands[k] = 7;
  }
  return bands;
}

}  // namespace grove_paint

using namespace grove_paint;

// ---------------------------------------------------------------------------------
// Settings that repaint

void TBaseGroveTree::SetBackground(const TPicture* Value) {
  // Pictures have no copy of their own: the bitmap is what painting uses.
  auto* bitmap = Value ? dynamic_cast<const TBitmap*>(Value->Graphic()) : nullptr;
  // The bitmap is assigned into the tree's own picture, so later changes to Value do not affect
  // the tree. A null value or a graphic of another kind removes the background.
  if (bitmap) FBackgroundPicture->Bitmap()->Assign(bitmap);
  else FBackgroundPicture->SetGraphic(nullptr);
  if (HandleAllocated()) Invalidate();
}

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

// Gives -1 when the node has no check image, which callers take as nothing to draw and no room to
// reserve. A plain enabled check box with CheckState 2 gives Box[2][1] = 13, and 14 while it is
// the hot node.
int TBaseGroveTree::GetCheckImageIndex(PGroveNode Node) const {
  if (!Node || Node->CheckType == ctNone) return -1;
  // Rows: check state 0..5; columns: disabled, enabled, enabled hot; per group of check type.
  static constexpr int Box[6][3] = {{12, 9, 10}, {12, 11, 11}, {16, 13, 14}, {16, 15, 15}, {20, 17, 18}, {20, 19, 19}};
  static constexpr int Radio[6][3] = {{4, 1, 2}, {4, 3, 3}, {8, 5, 6}, {8, 7, 7}, {20, 17, 18}, {20, 19, 19}};
  static constexpr int Button[6][3] = {{24, 21, 22}, {24, 23, 23}, {24, 21, 22},
                                       {24, 23, 23}, {20, 17, 18}, {20, 19, 19}};
  // States above 5 share the last row of the tables, so the lookup stays inside them.
  const int state = std::min<int>(Node->CheckState, 5);
  const bool enabled = !(Node->States & nsDisabled) && Enabled();
  // A disabled node, or a node in a disabled tree, uses the first column even while it is hot.
  const int column = !enabled ? 0 : Node == FHotNode ? 2 : 1;
  switch (Node->CheckType) {
    case ctTriStateCheckBox:
    case ctCheckBox: return Box[state][column];
    case ctRadioButton: return Radio[state][column];
    case ctButton: return Button[state][column];
    default: return -1;
  }
}

// Rebuilds the cached 9 by 9 button bitmaps and the line brush. It has to run again when a setting
// drawn into them changes; painting itself calls it just for what does not exist yet.
void TBaseGroveTree::PrepareBitmaps(bool NeedButtons, bool NeedLines) {
  if (NeedButtons) {
    HDC screen = GetDC(nullptr);
    for (int minus = 0; minus < 2; ++minus) {
      HBITMAP& bm = minus ? FMinusBM : FPlusBM;
      if (bm) DeleteObject(bm);
      // Cleared so that the test below sees null unless the resource really was loaded. A failed
      // load thus falls back to the drawn button.
      bm = nullptr;
      if (FButtonStyle == bsRectangle && FButtonFillMode == fmShaded)
        bm = LoadBitmapA(HInstance(), minus ? "GV_XPBUTTONMINUS" : "GV_XPBUTTONPLUS");
      const bool loaded = bm != nullptr;
      if (!bm) bm = CreateCompatibleBitmap(screen, 9, 9);
      HDC dc = CreateCompatibleDC(screen);
      HGDIOBJ old = SelectObject(dc, bm);
      const RECT all{0, 0, 9, 9};
      if (!loaded) {
        // 0xFF00FF is the transparent colour that PaintNodeButton leaves out, so pixels still in
        // it show the row behind the button.
        FillColor(dc, all, static_cast<TColor>(0xFF00FF));
        const TColor font = Font() ? Font()->Color() : clBlack;
        if (FButtonStyle == bsTriangle) {
          // Black triangles: the minus points down, the plus right.
          HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
          HPEN p = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
          HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
          const POINT down[3] = {{0, 2}, {8, 2}, {4, 6}}, right[3] = {{2, 0}, {6, 4}, {2, 8}};
          Polygon(dc, minus ? down : right, 3);
          SelectObject(dc, ob);
          SelectObject(dc, op);
          DeleteObject(b);
          DeleteObject(p);
        } else {
          // A square frame in TreeLineColor, filled by the fill mode, with the sign in the
          // font colour from (2,4) to (7,4), the plus adding (4,2) to (4,7).
          FillColor(dc, all, FColors->TreeLineColor());
          const RECT inner{1, 1, 8, 8};
          // In transparent mode the inside goes back to the transparent colour and just the
          // one-pixel frame and the sign remain.
          if (FButtonFillMode == fmTransparent) FillColor(dc, inner, static_cast<TColor>(0xFF00FF));
          else FillColor(dc, inner, FButtonFillMode == fmWindowColor ? clWindow : Color());
          FillColor(dc, RECT{2, 4, 7, 5}, font);
          if (!minus) FillColor(dc, RECT{4, 2, 5, 7}, font);
        }
      }
      // Drawn over whatever the bitmap already holds, so the glyph's transparent parts show the
      // button beneath.
      if (HasState(TGroveTreeState::UseThemes)) {
        // The theme's tree-view glyph: closed for the plus, opened for the minus.
        ThemeServices()->DrawElement(dc, TThemeServices::TreeviewElementDetails(minus ? 8 : 7), all);
      }
      // The bitmap must not stay selected here, because PaintNodeButton selects it into a DC of
      // its own.
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    ReleaseDC(nullptr, screen);
  }
  if (NeedLines) {
    if (FDottedBrush) DeleteObject(FDottedBrush);
    const std::uint16_t* rows = FLineStyle == lsSolid ? SolidRows : DottedRows;
    // The handler receives a pointer already set to the dotted rows, so without a handler the
    // custom style looks dotted. A handler's array must hold eight 16-bit rows.
    if (FLineStyle == lsCustomStyle) DoGetLineStyle(rows);
    FLinePattern = rows;
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    FDottedBrush = CreatePatternBrush(pattern);
    // The brush keeps its own copy of the pattern, so the bitmap can go at once.
    DeleteObject(pattern);
  }
}

void TBaseGroveTree::Paint() {
  TCanvas* canvas = Canvas();
  RECT update{0, 0, 0, 0};
  // The clip box limits the work to the area that needs painting; an empty one ends the call.
  GetClipBox(canvas->Handle(), &update);
  if (update.right <= update.left || update.bottom <= update.top) return;
  RECT window = update;
  // Changes client into tree coordinates. With FOffsetY at -100, client rows 0 to 50 become tree
  // rows 100 to 150, while the target point stays in client coordinates.
  OffsetRect(&window, -FOffsetX, -FOffsetY);
  PaintTree(canvas, window, POINT{update.left, update.top}, 0x3F);
}

// ---------------------------------------------------------------------------------
// The paint steps

void TBaseGroveTree::DoBeforePaint(TCanvas* Canvas) {
  if (OnBeforePaint) OnBeforePaint(this, Canvas);
}

// True means the handler has drawn the row itself, and PaintTree then leaves out erasing and all
// cells. Without a handler the answer is false.
bool TBaseGroveTree::DoBeforeItemPaint(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect) {
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, Canvas, Node, ItemRect, customDraw);
  return customDraw;
}

void TBaseGroveTree::DoBeforeItemErase(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect, TColor& Color,
                                       TItemEraseAction& EraseAction) {
  if (!OnBeforeItemErase) return;
  // The event works with a plain int, so the handler's answer is limited to 0 to 2 before it goes
  // back into the enumeration; a 7 becomes 2.
  int action = EraseAction;
  OnBeforeItemErase(this, Canvas, Node, ItemRect, Color, action);
  EraseAction = static_cast<TItemEraseAction>(std::clamp(action, 0, 2));
}

void TBaseGroveTree::DoAfterItemErase(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, Canvas, Node, ItemRect);
}

void TBaseGroveTree::DoBeforeCellPaint(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const RECT& CellRect) {
  if (OnBeforeCellPaint) OnBeforeCellPaint(this, Canvas, Node, Column, CellRect);
}

void TBaseGroveTree::DoAfterCellPaint(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const RECT& CellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, Canvas, Node, Column, CellRect);
}

void TBaseGroveTree::DoAfterItemPaint(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, Canvas, Node, ItemRect);
}

// True means the handler has filled the area below the last row, so PaintTree adds neither picture
// nor colours there.
bool TBaseGroveTree::DoPaintBackground(TCanvas* Canvas, const RECT& R) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, Canvas, R, handled);
  return handled;
}

void TBaseGroveTree::DoAfterPaint(TCanvas* Canvas) {
  if (OnAfterPaint) OnAfterPaint(this, Canvas);
}

// Draws nothing here. PaintTree calls it once per painted cell, after the images, with ContentRect
// already reduced to the space left for the node's content.
void TBaseGroveTree::DoPaintNode(TGVPaintInfo&) {}

// Sets FFontChanged whenever the canvas font changes and passes the event on to the handler that
// was there before. One canvas is redirected at a time, so an earlier redirection is undone first.
// The handler captures this tree, so RestoreFontChange must run before the tree or the canvas
// goes.
void TBaseGroveTree::RedirectFontChange(TCanvas* Canvas) {
  RestoreFontChange();
  FRedirectedCanvas = Canvas;
  FOldFontChange = Canvas->Font()->OnChange;
  Canvas->Font()->OnChange = [this](TObject* Sender) {
    FFontChanged = true;
    if (FOldFontChange) FOldFontChange(Sender);
  };
}

void TBaseGroveTree::RestoreFontChange() {
  // Without a redirection there is nothing to put back, so calling this twice does no harm to the
  // font's handler.
  if (!FRedirectedCanvas) return;
  FRedirectedCanvas->Font()->OnChange = FOldFontChange;
  FOldFontChange = nullptr;
  FRedirectedCanvas = nullptr;
}

void TBaseGroveTree::DoGetLineStyle(const std::uint16_t*& Bits) {
  if (OnGetLineStyle) OnGetLineStyle(this, Bits);
}

void TBaseGroveTree::DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted,
                                     int& Index) {
  if (OnGetImageIndex) OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
}

int TBaseGroveTree::GetNodeImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted) {
  // -1 means no image and is what stays when no handler is set. Both results are preset, so a
  // handler need write only what it wants to change.
  int index = -1;
  Ghosted = false;
  DoGetImageIndex(Node, Kind, Column, Ghosted, index);
  return index;
}

TColumnIndex TBaseGroveTree::DetermineNextPaintColumn(TGVPaintInfo& PaintInfo) {
  return FHeader->Columns()->NextVisibleColumn(PaintInfo.Column);
}

// Draws the level images from DetermineLineImages, one indent per level. LineImage is taken by
// value because band mode replaces it.
void TBaseGroveTree::PaintTreeLines(const TGVPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                                    std::vector<std::uint8_t> LineImage) {
  HDC dc = PaintInfo.DC();
  const bool rtl = PaintInfo.BidiMode != bdLeftToRight;
  const bool bands = FLineMode == lmBands && (PaintInfo.PaintOptions & poGridLines);
  // Bands count a node as open only if it is expanded and really has children.
  if (bands) LineImage = BandImages(LineImage, (PaintInfo.Node->States & nsExpanded) && PaintInfo.Node->ChildCount > 0);
  const COLORREF ink = ColorToRGB(bands ? FColors->GridLineColor() : FColors->TreeLineColor());
  const COLORREF back = ColorToRGB(Color());
  // The row's own height: a horizontal grid line does not shorten the lines.
  const int height = NodeHeight(PaintInfo.Node) - (bands ? 1 : 0);
  const int top = PaintInfo.CellRect.top;
  // Levels advance from the leading edge: rightward from CellRect.left, or leftward from one
  // indent inside CellRect.right. With an indent of 18 and left at 0, level 1 starts at x 18, has
  // its centre line at 27 and its branch from 27 to 35.
  int x = rtl ? PaintInfo.CellRect.right - FIndent : PaintInfo.CellRect.left;
  // IndentSize may be smaller or larger than the number of images; the lower one counts, so the
  // array is not read past its end.
  const int count = std::min<int>(IndentSize, static_cast<int>(LineImage.size()));
  for (int level = 0; level < count; ++level, x += rtl ? -FIndent : FIndent) {
    const int centre = x + FIndent / 2;
    const int anchor = top + VAlignment - (bands ? 1 : 0);
    // The branch runs from the centre line to the level's trailing edge.
    auto branch = [&] {
      if (rtl) PatternLine(dc, FDottedBrush, x, anchor, centre, anchor, ink, back);
      else PatternLine(dc, FDottedBrush, centre, anchor, x + FIndent - 1, anchor, ink, back);
    };
    switch (LineImage[level]) {
      case 1:
        PatternLine(dc, FDottedBrush, centre, anchor, centre, top + height, ink, back);
        branch();
        break;
      case 2: PatternLine(dc, FDottedBrush, centre, top, centre, top + height, ink, back); break;
      case 3:
        PatternLine(dc, FDottedBrush, centre, top, centre, top + height, ink, back);
        branch();
        break;
      case 4: branch(); break;
      case 5:
        PatternLine(dc, FDottedBrush, centre, top, centre, anchor, ink, back);
        branch();
        break;
      case 6:
      case 7: {
        // The band's line sits on the leading edge, which is the right pixel of the level in
        // right-to-left layout.
        const int edge = rtl ? x + FIndent - 1 : x;
        PatternLine(dc, FDottedBrush, edge, top, edge, top + height, ink, back);
        if (LineImage[level] == 7)
          PatternLine(dc, FDottedBrush, x, top + height, x + FIndent - 1, top + height, ink, back);
        break;
      }
      default: break;
    }
  }
}

void TBaseGroveTree::PaintNodeButton(TCanvas* Canvas, PGroveNode Node, const RECT& R, int ButtonX, int ButtonY,
                                     TBiDiMode BidiMode) {
  HDC dc = Canvas->Handle();
  // ButtonX counts from the leading edge. Right to left, with R.right 200 and ButtonX 5, the
  // 9-pixel button starts at 200 - 5 - 9 = 186.
  const int x = BidiMode == bdLeftToRight ? R.left + ButtonX : R.right - ButtonX - 9;
  HDC bdc = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(bdc, (Node->States & nsExpanded) ? FMinusBM : FPlusBM);
  TransparentBlt(dc, x, R.top + ButtonY, 9, 9, bdc, 0, 0, 9, 9, 0xFF00FF);
  SelectObject(bdc, old);
  DeleteDC(bdc);
}

void TBaseGroveTree::PaintCheckImage(const TGVPaintInfo& PaintInfo) {
  const TGVImageInfo& info = PaintInfo.ImageInfo[iiCheck];
  // A negative index means the node has no check image.
  if (info.Index < 0) return;
  HDC dc = PaintInfo.DC();
  if (HasState(TGroveTreeState::UseThemes) && FCheckImageKind != ckCustom) {
    // Radio buttons 1-8, check boxes 9-20 (states 1-12), push buttons 21-24 (states 1-4).
    int part = 0, state = 0;
    if (info.Index <= 8) {
      part = 2;
      state = info.Index;
    } else if (info.Index <= 20) {
      part = 3;
      state = info.Index - 8;
    } else {
      part = 1;
      state = info.Index - 20;
    }
    // The themed element is drawn one pixel to the left of the image position and is 17 by 16
    // pixels.
    const RECT r{info.XPos - 1, info.YPos, info.XPos - 1 + 17, info.YPos + 16};
    ThemeServices()->DrawElement(dc, TThemedElementDetails{teButton, part, state}, r);
    // The theme gives just the face of a push button, so an image from the utility list goes on
    // top.
    if (part == 1)
      if (TCustomImageList* utilities = UtilityImages())
        ImageList_DrawEx(utilities->Handle(), 4, dc, info.XPos, info.YPos, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    return;
  }
  if (!FCheckImages) return;
  COLORREF fore = ImageListColor(FCheckImages->BlendColor);
  if ((PaintInfo.Node->States & nsSelected) && !info.Ghosted)
    fore = ColorToRGB(Focused() ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor());
  ImageList_DrawEx(FCheckImages->Handle(), info.Index, dc, info.XPos, info.YPos, 0, 0,
                   ImageListColor(FCheckImages->BkColor()), fore, ILD_TRANSPARENT);
}

void TBaseGroveTree::PaintNodeImage(const TGVPaintInfo& PaintInfo, TGVImageInfoIndex ImageInfoIndex,
                                    TCustomImageList* ImageList, bool DoOverlay) {
  const TGVImageInfo& info = PaintInfo.ImageInfo[ImageInfoIndex];
  if (!ImageList || info.Index < 0) return;
  PGroveNode node = PaintInfo.Node;
  int overlay = -1;
  if (DoOverlay) {
    bool ghosted = false;
    // The overlay query needs a ghosted argument, but its answer is dropped: ghosting follows the
    // main image's own flag.
    overlay = GetNodeImageIndex(node, ikOverlay, PaintInfo.Column, ghosted);
  }
  // Disabled images leave here, so the blending below does not apply to them.
  if ((node->States & nsDisabled) || !Enabled()) {
    // The list's own disabled look, with the overlay when there is one.
    if (overlay >= 0) ImageList->DrawOverlay(PaintInfo.Canvas, info.XPos, info.YPos, info.Index, overlay, false);
    else ImageList->Draw(PaintInfo.Canvas, info.XPos, info.YPos, info.Index, false);
    return;
  }
  UINT style = ILD_TRANSPARENT;
  if (ImageList->ImageType == itMask) style |= ILD_MASK;
  // Image-list overlay numbers start at 1 while the event's index starts at 0, so overlay 0
  // becomes mask 1. The shift puts the number into its own bits of the draw style.
  if (overlay >= 0) style |= INDEXTOOVERLAYMASK(overlay + 1);
  COLORREF fore = CLR_NONE;
  const TGVPaintOptions paint = FOptions->PaintOptions();
  const TGVSelectionOptions selection = FOptions->SelectionOptions();
  const bool selected = (node->States & nsSelected) != 0;
  if (paint.Contains(toUseBlendedImages) && (Focused() || paint.Contains(toGhostedIfUnfocused))) {
    // A node keeps its cut look only while the tree is in the CutPending state, not by its own
    // flag alone.
    const bool cut = (node->States & nsCutOrCopy) && HasState(TGroveTreeState::CutPending);
    // Under full-row selection or grid extensions, being selected is no reason to blend the image;
    // ghosted and cut images are blended all the same.
    if (info.Ghosted ||
        (selected && !selection.Contains(toFullRowSelect) && !FOptions->MiscOptions().Contains(toGridExtensions)) ||
        cut) {
      style |= ILD_BLEND25;
      // A selected image is blended with the system highlight colour, which CLR_DEFAULT stands
      // for, and a ghosted or cut one with the tree's background, so that it fades. A ghosted
      // image fades even when it is selected.
      fore = selected && !info.Ghosted ? CLR_DEFAULT : ColorToRGB(Color());
    }
  }
  ImageList_DrawEx(ImageList->Handle(), info.Index, PaintInfo.DC(), info.XPos, info.YPos, 0, 0, CLR_DEFAULT, fore,
                   style);
}

void TBaseGroveTree::DoPaintDropMark(TCanvas* Canvas, PGroveNode, const RECT& R) {
  // Other drop modes have no bar; PaintTree shows a drop on a node with the drop-target colours.
  if (FLastDropMode != dmAbove && FLastDropMode != dmBelow) return;
  HDC dc = Canvas->Handle();
  HBRUSH b = CreateSolidBrush(ColorToRGB(FColors->DropMarkColor()));
  // Without a pen the polygons are filled but get no outline. The null pen is a stock object, so
  // only the brush is deleted afterwards.
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, GetStockObject(NULL_PEN));
  const int L = R.left, T = R.top, Rt = R.right, B = R.bottom;
  if (FLastDropMode == dmAbove) {
    // A thin bar along the row's top edge whose two ends taper downward. For a drop below, the
    // shape is mirrored at the bottom edge with slightly longer ends.
    const POINT p[6] = {{L + 2, T}, {Rt - 2, T}, {Rt - 2, T + 6}, {Rt - 6, T + 2}, {L + 6, T + 2}, {L + 2, T + 6}};
    Polygon(dc, p, 6);
  } else {
    const POINT p[6] = {{L + 2, B - 1},  {Rt - 2, B - 1}, {Rt - 2, B - 8},
                        {Rt - 7, B - 3}, {L + 7, B - 3},  {L + 2, B - 8}};
    Polygon(dc, p, 6);
  }
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
}

// ---------------------------------------------------------------------------------
// PaintTree

namespace grove_paint {

// The line image of each indentation level of a row: 0 nothing, 1 first of several
// top-level nodes, 2 vertical line, 3 ├, 4 single top-level node, 5 └.
std::vector<std::uint8_t> DetermineLineImages(TBaseGroveTree& Tree, PGroveNode Node, bool ShowRoot) {
  // Top-level nodes get a level of their own only when the root is shown; otherwise their list is
  // empty, and they have neither lines nor a button.
  const int levels = static_cast<int>(Tree.GetNodeLevel(Node)) + (ShowRoot ? 1 : 0);
  std::vector<std::uint8_t> images(static_cast<std::size_t>(std::max(levels, 0)), 0);
  PGroveNode run = Node;
  // Starts at the node itself, in the innermost level, and climbs one parent per step outward. The
  // last visible child of a top-level node that has a later sibling gives {2,5}: the outer line
  // passes by and the inner one ends here.
  for (int i = levels - 1; i >= 0; --i, run = run->Parent) {
    const bool next = Tree.GetNextVisibleSibling(run) != nullptr;
    if (i == levels - 1) {
      images[i] = next ? 3 : 5;
      if (run->Parent == Tree.RootNode() && Tree.GetPreviousVisibleSibling(run) == nullptr) images[i] = next ? 1 : 4;
    } else {
      images[i] = next ? 2 : 0;
    }
  }
  return images;
}

}  // namespace grove_paint

// Paints the part Window of the tree (tree coordinates: the whole tree's area, offsets not
// applied) to TargetCanvas at Target. Invariants:
// - Every pixel row of Window reaches the target exactly once: drawn is the tree y up to
//   which rows have gone out; it only grows, and whatever the rows leave below it is the
//   background.
// - rowTop is the tree y of node's top; each row is painted whole into a row bitmap (row
//   coordinates: x less Window.left, y from the row's top), and only its part inside Window
//   is copied out.
// - A row's cells are painted in display order; the next column is known before a cell
//   paints, so that a cell may span the empty ones after it.
void TBaseGroveTree::PaintTree(TCanvas* TargetCanvas, const RECT& Window, POINT Target, std::uint8_t PaintOptions) {
  const int width = Window.right - Window.left;
  if (width <= 0 || Window.bottom <= Window.top) return;
  DoStateChange({TGroveTreeState::Painting});
  // The Painting state is taken back when this scope is left, so an early exit or an exception in
  // an event handler does not leave the tree marked as painting.
  TGroveStateScope leave([this] { DoStateChange({}, {TGroveTreeState::Painting}); });
  DoBeforePaint(TargetCanvas);
  // Makes only what is missing, so the first paint builds the bitmaps and later ones reuse them.
  if (!FPlusBM || !FDottedBrush) PrepareBitmaps(!FPlusBM, !FDottedBrush);
  HDC target = TargetCanvas->Handle();
  const TGVPaintOptions paint = FOptions->PaintOptions();
  const TGVSelectionOptions selection = FOptions->SelectionOptions();
  const TGVMiscOptions misc = FOptions->MiscOptions();
  // A tree in popup mode uses the focused colours even when it does not hold the focus.
  const bool treeFocused = Focused() || paint.Contains(toPopupMode);
  // Clearing the flag in the local PaintOptions copy switches the selection off for all rows of
  // this call.
  if (paint.Contains(toAlwaysHideSelection) || (!Focused() && paint.Contains(toHideSelection)))
    PaintOptions &= static_cast<std::uint8_t>(~poDrawSelection);
  if (paint.Contains(toHideFocusRect)) PaintOptions &= static_cast<std::uint8_t>(~poDrawFocusRect);
  const bool showRoot = paint.Contains(toShowRoot);
  const bool fullRowSelect = selection.Contains(toFullRowSelect);
  const bool gridExtensions = misc.Contains(toGridExtensions);
  TBitmap* picture = (PaintOptions & poBackground) && paint.Contains(toShowBackground)
      ? dynamic_cast<TBitmap*>(FBackgroundPicture->Graphic())
      : nullptr;
  // From here on, a non-null picture means that a background image is wanted, allowed and not
  // empty, so later code tests the pointer alone.
  if (picture && picture->Empty()) picture = nullptr;
  const POINT tileStart{FBackgroundOffsetX, FBackgroundOffsetY};
  const bool blendedBand = FDrawSelectionMode == smBlendedRectangle || HasState(TGroveTreeState::UseThemes);
  RECT band = FNewSelRect;
  // The band may have been dragged up or to the left. GDI needs ordered edges, and the size test
  // below then rejects a band without area.
  if (band.left > band.right) std::swap(band.left, band.right);
  if (band.top > band.bottom) std::swap(band.top, band.bottom);
  const bool rubberBand = HasState(TGroveTreeState::DrawSelecting) && band.right > band.left && band.bottom > band.top;
  // The rubber band's part inside a strip painted at tree position (Window.left, StripTop).
  auto paintBandSlice = [&](HDC DC, int Width, int Height, int StripTop) {
    if (!rubberBand) return;
    RECT r = band;
    OffsetRect(&r, -Window.left, -StripTop);
    // Strips the band does not touch vertically are left alone.
    if (r.bottom <= 0 || r.top >= Height) return;
    if (blendedBand) {
      // BlendToward clips its own copy of r, while the frame below uses the full rectangle. The
      // border therefore shows at the band's real edges and not at every strip boundary.
      BlendToward(DC, Width, Height, r, FColors->SelectionRectangleBlendColor(), FSelectionBlendFactor);
      HBRUSH b = CreateSolidBrush(ColorToRGB(FColors->SelectionRectangleBorderColor()));
      FrameRect(DC, &r, b);
      DeleteObject(b);
    } else {
      // DrawFocusRect combines a dotted pattern with what is there, using the DC's colours; they
      // are set here because event handlers may have left others.
      SetTextColor(DC, RGB(255, 255, 255));
      SetBkColor(DC, RGB(0, 0, 0));
      DrawFocusRect(DC, &r);
    }
  };

  TGroveTreeColumns* columns = FHeader->Columns();
  const bool useColumns = columns->Count() > 0;
  const TColumnIndex mainColumn = useColumns ? FHeader->MainColumn() : TColumnIndex(-1);
  // An invalid focused column falls back to the main column. Without columns both are -1, like the
  // single cell's column below, so the comparisons with column also hold for that cell.
  const TColumnIndex focusedColumn =
      useColumns ? (columns->ColumnIndexValid(FFocusedColumn) ? FFocusedColumn : mainColumn) : TColumnIndex(-1);
  const TColumnIndex lastVisible = useColumns ? columns->LastVisibleColumn() : TColumnIndex(-1);
  // When the nodes are narrower than the window, rows still reach across the client area.
  const int treeWidth = std::max(FRangeX, ClientWidth());

  int rowTop = 0;
  // Also sets rowTop, which can lie above Window.top when the window begins in the middle of a
  // row. With no node there, the whole window becomes background.
  PGroveNode node = GetNodeAtY(0, Window.top, false, rowTop);
  int drawn = Window.top;  // target rows are drawn up to here (tree coordinates)
  std::unique_ptr<TRowBitmap> row;
  while (node && rowTop < Window.bottom) {
    // Initialising comes before measuring and both before NodeHeight, since either of the two may
    // change the height that places this row and the ones after it.
    if (!(node->States & nsInitialized)) InitializeNode(node);
    MeasureNode(TargetCanvas, node);
    const int height = NodeHeight(node);
    bool paintRow = height > 0;
    if (paintRow && (PaintOptions & poSelectedOnly)) {
      paintRow = false;
      // A row counts as selected if the node or one of its ancestors is, so a selected node brings
      // its visible children along.
      for (PGroveNode run = node; run && run != FRoot; run = run->Parent)
        if (run->States & nsSelected) paintRow = true;
    }
    if (paintRow) {
      // The bitmap is kept while rows have the same height: a row erased with action 2
      // shows what the one before left.
      if (!row || row->H != height) row = std::make_unique<TRowBitmap>(width, height);
      HDC dc = row->DC;
      TCanvas* canvas = &row->Canvas;
      // Dotted patterns take their parity from the absolute position, so rows and
      // separately painted windows meet without a seam.
      SetBrushOrgEx(dc, Window.left & 1, rowTop & 1, nullptr);
      const RECT rowRect{0, 0, width, height};
      // itemRect covers the whole row of the tree, rowRect just the bitmap. With Window.left 50
      // and a tree width of 400 it runs from -50 to 350, and GDI clips what lies outside.
      const RECT itemRect{-Window.left, 0, treeWidth - Window.left, height};
      const bool selected = (node->States & nsSelected) != 0;
      const std::vector<std::uint8_t> lineImages = DetermineLineImages(*this, node, showRoot);
      const int levels = static_cast<int>(lineImages.size());
      // The vertical anchor of images and the button.
      int anchor = 0;
      switch (FNodeAlignment) {
        case naFromBottom: anchor = height - node->Align; break;
        case naFromTop: anchor = node->Align; break;
        default:
          if (FImages || FStateImages) {
            const int ih = FImages ? FImages->Height() : FStateImages->Height();
            // Align is a percentage of the free height: for a row of 20, images of 16 and Align
            // 50, the anchor is 2 + 8 = 10, the middle of the image. With both lists present the
            // normal images set the height.
            anchor = MulDiv(height - ih, node->Align, 100) + ih / 2;
          } else if (paint.Contains(toShowButtons)) {
            anchor = MulDiv(height - 9, node->Align, 100) + 9 / 2;
          } else {
            anchor = MulDiv(height, node->Align, 100);
          }
      }
      // The button is centred in the innermost level's indent. With two levels and an indent of
      // 18, that is 18 + 4 = 22. Without levels the value is negative, but then no button is
      // painted.
      const int buttonX = (levels - 1) * FIndent + RoundHalfEven(FIndent - 9, 2);
      const int buttonY = anchor - 9 / 2;

      // A handler that draws the row itself replaces erasing and cells. The after-paint event, the
      // drop mark and the rubber band still follow.
      if (!DoBeforeItemPaint(canvas, node, itemRect)) {
        const bool drawSelection = (PaintOptions & poDrawSelection) != 0;
        // Erase the row.
        TColor itemColor = Color();
        TItemEraseAction eraseAction = eaDefault;
        DoBeforeItemErase(canvas, node, itemRect, itemColor, eraseAction);
        if (eraseAction == eaColor) {
          FillColor(dc, rowRect, itemColor);
        } else if (eraseAction == eaDefault) {
          if (picture) {
            TileBackground(picture, dc, POINT{Window.left, rowTop}, rowRect, tileStart);
          } else if (drawSelection && fullRowSelect && selected) {
            // The plain background goes first, because the rounded selection leaves the corners
            // uncovered.
            FillColor(dc, rowRect, Color());
            RECT sel = itemRect;
            // Leaves the last pixel row free for the horizontal grid line.
            if (paint.Contains(toShowHorzGridLines)) --sel.bottom;
            RoundedRect(
                dc, sel, FSelectionCurveRadius,
                treeFocused ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor(),
                treeFocused ? FColors->FocusedSelectionBorderColor() : FColors->UnfocusedSelectionBorderColor());
          } else {
            FillColor(dc, rowRect, Color());
          }
        }
        DoAfterItemErase(canvas, node, itemRect);

        // The cells in display order (one spanning the row without columns).
        TColumnIndex column = useColumns ? columns->FirstVisibleColumn() : TColumnIndex(-1);
        while (true) {
          // A negative index from the column list means there are no more visible columns.
          if (useColumns && column < 0) break;
          assert(!useColumns || columns->ColumnIndexValid(column));
          TGroveTreeColumn* col = useColumns ? (*columns)[column] : nullptr;
          RECT cell = itemRect;
          if (col) cell = RECT{col->LeftEdge() - Window.left, 0, col->LeftEdge() + col->Width() - Window.left, height};
          // Cells come from left to right, so once one starts beyond the window the rest do too.
          if (cell.left >= width) break;
          // The next column is known before this one paints: a cell may span the empty ones.
          TColumnIndex nextColumn = ColumnNotFound;
          if (useColumns) {
            TGVPaintInfo span;
            span.Canvas = canvas;
            span.Node = node;
            span.Column = column;
            span.CellRect = cell;
            span.BidiMode = col->BiDiMode();
            // The call receives span by reference and may widen its CellRect over the empty cells
            // it skips; the widened rectangle is read back below. The base version just returns
            // the next visible column.
            nextColumn = DetermineNextPaintColumn(span);
            cell = span.CellRect;
          }
          const bool skip = col && ((PaintOptions & poMainOnly) && column != mainColumn);
          // A cell left of the window is skipped, but the loop goes on, since later ones may reach
          // into view.
          if (!skip && cell.right > 0) {
            const bool isMain = column == mainColumn;
            const bool editing =
                HasState(TGroveTreeState::Editing) && node == FFocusedNode && (column == focusedColumn || !useColumns);
            TGVPaintInfo info;
            info.Canvas = canvas;
            info.Node = node;
            info.Column = column;
            info.Position = col ? col->Position() : 0;
            info.PaintOptions = PaintOptions;
            // The cell being edited has no selection behind it, and further down DoPaintNode is
            // left out for it as well.
            if (editing) info.PaintOptions &= static_cast<std::uint8_t>(~poDrawSelection);
            // The column's colour is dropped where there is no column, where it would cover a
            // full-row selection already painted, and where the column takes the tree's colour.
            if (!col || (drawSelection && fullRowSelect && selected) || col->Options().Contains(coParentColor))
              info.PaintOptions &= static_cast<std::uint8_t>(~poColumnColor);
            info.BidiMode = col ? col->BiDiMode() : FBiDiMode;
            info.Alignment = col ? col->Alignment() : FAlignment;
            info.BrushOrigin = POINT{Window.left & 1, rowTop & 1};
            const bool rtl = info.BidiMode != bdLeftToRight;
            // Clipping, colours and whatever the event handlers select are undone by RestoreDC at
            // the end of the cell.
            const int savedDC = SaveDC(dc);
            if (col) IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
            // col is not null when the flag is still set, since the flag was removed above for a
            // cell without a column.
            const TColor backColour = (info.PaintOptions & poColumnColor) ? col->Color() : Color();
            const COLORREF gridInk = ColorToRGB(FColors->GridLineColor());
            const bool autoSpan = FOptions->AutoOptions().Contains(toAutoSpanColumns);
            // Grid lines first; the cell then shrinks past them.
            if ((PaintOptions & poGridLines) && paint.Contains(toShowHorzGridLines)) {
              int left = cell.left, right = cell.right - 1;
              // In band mode the indentation has its own edges, so the main column's line starts
              // after it: with two levels of 18, it leaves out 36 pixels on the leading side.
              if (isMain && FLineMode == lmBands) {
                if (rtl) right -= levels * FIndent;
                else left += levels * FIndent;
              }
              // The end point is inclusive, so this lies on the row's last pixel row, which the
              // cell then gives up.
              PatternLine(dc, FDottedBrush, left, height - 1, right, height - 1, gridInk, ColorToRGB(backColour));
              --cell.bottom;
            }
            // With automatic resizing, the last visible column has no line on its right edge.
            if (col && (PaintOptions & poGridLines) && paint.Contains(toShowVertGridLines) &&
                !(column == lastVisible && FHeader->Options().Contains(hoAutoResize))) {
              // An empty right-to-left cell is room for its neighbour's spanning text: no line
              // divides them, though the cell keeps the line's pixel.
              if (!rtl || !autoSpan || !DoGetCellIsEmpty(node, column))
                PatternLine(dc, FDottedBrush, cell.right - 1, 0, cell.right - 1, height - 1, gridInk,
                            ColorToRGB(backColour));
              --cell.right;
            }
            info.CellRect = cell;
            // Content after Margin on the leading side; then the images one after another.
            RECT content = cell;
            if (rtl) content.right -= FMargin;
            else content.left += FMargin;
            info.NodeWidth = DoGetNodeWidth(node, column, canvas);
            // Puts an image at the leading edge of content, centred on the anchor, and takes its
            // width plus a gap of 2 off the content. With content.left 4 and a 16 by 16 image at
            // anchor 10, it goes to (4,2), and the next starts at x 22.
            auto place = [&](TGVImageInfo& image, int Width, int Height) {
              image.YPos = anchor - Height / 2;
              if (rtl) {
                image.XPos = content.right - Width;
                content.right -= Width + 2;
              } else {
                image.XPos = content.left;
                content.left += Width + 2;
              }
            };
            if (isMain && misc.Contains(toCheckSupport) && FCheckImages) {
              info.ImageInfo[iiCheck].Index = GetCheckImageIndex(node);
              // A check image with a negative index takes no room, so what follows moves up to the
              // margin.
              if (info.ImageInfo[iiCheck].Index >= 0)
                place(info.ImageInfo[iiCheck], FCheckImages->Width(), FCheckImages->Height());
            }
            if (FStateImages) {
              info.ImageInfo[iiState].Index = GetNodeImageIndex(node, ikState, column, info.ImageInfo[iiState].Ghosted);
              if (info.ImageInfo[iiState].Index >= 0)
                place(info.ImageInfo[iiState], FStateImages->Width(), FStateImages->Height());
            }
            if (FImages) {
              info.ImageInfo[iiNormal].Index =
                  GetNodeImageIndex(node, selected ? ikSelected : ikNormal, column, info.ImageInfo[iiNormal].Ghosted);
              if (info.ImageInfo[iiNormal].Index >= 0)
                place(info.ImageInfo[iiNormal], FImages->Width(), FImages->Height());
            }
            if (isMain) {
              // The images were placed as if there were no indentation; the main column now moves
              // them and the content together by the width of all levels, leftward in
              // right-to-left layout.
              const int shift = levels * FIndent * (rtl ? -1 : 1);
              for (TGVImageInfo& image : info.ImageInfo) image.XPos += shift;
              if (rtl) content.right += shift;
              else content.left += shift;
            }
            info.ContentRect = content;

            // Cell background and selection.
            if (info.PaintOptions & poColumnColor) FillColor(dc, cell, col->Color());
            DoBeforeCellPaint(canvas, node, column, cell);
            // Without full-row selection, just the focused column shows selection and focus.
            if (column == focusedColumn || fullRowSelect) {
              RECT inner = content;
              if (!gridExtensions) {
                // The marked width follows the node's own width but does not exceed the content
                // area.
                const int w = std::min<int>(info.NodeWidth, content.right - content.left);
                // In right-to-left layout left and right alignment change places. For content from
                // 20 to 120 and a width of 40, the result is 80 to 120 on the right, 50 to 90
                // centred and 20 to 60 on the left.
                switch (rtl ? (info.Alignment == taLeftJustify        ? taRightJustify
                                   : info.Alignment == taRightJustify ? taLeftJustify
                                                                      : taCenter)
                            : info.Alignment) {
                  case taRightJustify: inner.left = inner.right - w; break;
                  case taCenter:
                    inner.left = (content.left + content.right - w) / 2;
                    inner.right = inner.left + w;
                    break;
                  default: inner.right = inner.left + w; break;
                }
              }
              if (info.PaintOptions & poDrawSelection) {
                const RECT area = gridExtensions || fullRowSelect ? content : inner;
                TColor fill = clNone, frame = clNone;
                // The drop target's colours win over the selection's. They apply for a drop onto
                // the node, or for any drop mode if the node is selected.
                if (node == FDropTargetNode && (FLastDropMode == dmOnNode || selected)) {
                  fill = FColors->DropTargetColor();
                  frame = FColors->DropTargetBorderColor();
                } else if (selected) {
                  fill = treeFocused ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor();
                  frame =
                      treeFocused ? FColors->FocusedSelectionBorderColor() : FColors->UnfocusedSelectionBorderColor();
                }
                // clNone means that the node is neither a drop target to be shown nor selected.
                if (fill != clNone) {
                  if (paint.Contains(toUseBlendedSelection))
                    BlendToward(dc, width, height, area, fill, FSelectionBlendFactor);
                  else RoundedRect(dc, area, FSelectionCurveRadius, fill, frame);
                }
              }
              if ((info.PaintOptions & poDrawFocusRect) && node == FFocusedNode && column == focusedColumn &&
                  treeFocused) {
                RECT f = gridExtensions ? cell : inner;
                // Keeps the focus visible on a node whose content has no width.
                if (f.right <= f.left) f.right = f.left + 1;
                SetTextColor(dc, RGB(255, 255, 255));
                SetBkColor(dc, RGB(0, 0, 0));
                DrawFocusRect(dc, &f);
              }
            }
            if (isMain) {
              // The lines go first, so that the button and check image lie on top of them.
              if (paint.Contains(toShowTreeLines)) PaintTreeLines(info, anchor, levels, lineImages);
              // levels > 0 makes sure there is an indent for the button to sit in. A node whose
              // children are all hidden keeps its button unless toAutoHideButtons is set.
              if (paint.Contains(toShowButtons) && (node->States & nsHasChildren) && levels > 0 &&
                  (!(node->States & nsAllChildrenHidden) || !FOptions->AutoOptions().Contains(toAutoHideButtons)))
                PaintNodeButton(canvas, node, cell, buttonX, buttonY, info.BidiMode);
              PaintCheckImage(info);
            }
            PaintNodeImage(info, iiState, FStateImages, false);
            PaintNodeImage(info, iiNormal, FImages, true);
            if (!editing) DoPaintNode(info);
            DoAfterCellPaint(canvas, node, column, cell);
            // Lifts the cell's clip region, without which the next cell could not paint outside
            // this one.
            RestoreDC(dc, savedDC);
          }
          // Without columns there is a single cell, and it has just been painted.
          if (!useColumns) break;
          column = nextColumn;
        }
      }
      DoAfterItemPaint(canvas, node, itemRect);
      if (node == FDropTargetNode && paint.Contains(toShowDropmark) && (PaintOptions & poDrawDropIndicator))
        DoPaintDropMark(canvas, node, itemRect);
      // Painted last, so the band lies over the row's content and the drop mark.
      paintBandSlice(dc, width, height, rowTop);
      // Cuts the row to the window. With Window.top 100 and a row of 20 at 90, the lines from 100
      // to 110 go out, read from y 10 of the bitmap to the target's first line.
      const int top = std::max(rowTop, static_cast<int>(Window.top));
      const int bottom = std::min(rowTop + height, static_cast<int>(Window.bottom));
      BitBlt(target, Target.x, Target.y + top - Window.top, width, bottom - top, dc, 0, top - rowTop, SRCCOPY);
      drawn = bottom;
    } else if (height > 0) {
      // A row left out under poSelectedOnly still counts as done: the target keeps its pixels
      // there, and the background fill below does not start inside it.
      drawn = std::min(rowTop + height, static_cast<int>(Window.bottom));
    }
    assert(drawn <= Window.bottom);
    // Advances by the full height even for a partly visible row, so that rowTop stays the next
    // node's real top.
    rowTop += height;
    node = GetNextVisible(node);
  }
  row.reset();
  // Reached when the rows end above the window's bottom. The same bitmap technique is used for the
  // remaining strip, in one piece.
  if (drawn < Window.bottom) {
    const int restHeight = Window.bottom - drawn;
    TRowBitmap rest(width, restHeight);
    const RECT all{0, 0, width, restHeight};
    if (!DoPaintBackground(&rest.Canvas, all)) {
      // The strip keeps the rows' pattern parity, taken from its own top, so that vertical lines
      // continue without a break.
      SetBrushOrgEx(rest.DC, Window.left & 1, drawn & 1, nullptr);
      if (picture) {
        TileBackground(picture, rest.DC, POINT{Window.left, drawn}, all, tileStart);
      } else {
        FillColor(rest.DC, all, Color());
        // With columns each keeps its colour down to the bottom; the tree colour right of them.
        for (TColumnIndex idx : columns->PositionMap()) {
          TGroveTreeColumn* column = (*columns)[idx];
          if (!column->Options().Contains(coVisible)) continue;
          RECT r{column->LeftEdge() - Window.left, 0, column->LeftEdge() + column->Width() - Window.left, restHeight};
          const TColor colour = column->Options().Contains(coParentColor) ? Color() : column->Color();
          FillColor(rest.DC, r, colour);
          // Below the last row, vertical lines need toFullVertGridLines in addition to the option
          // that shows them in rows.
          if ((PaintOptions & poGridLines) && paint.Contains(toShowVertGridLines) &&
              paint.Contains(toFullVertGridLines) && !(idx == lastVisible && FHeader->Options().Contains(hoAutoResize)))
            PatternLine(rest.DC, FDottedBrush, r.right - 1, 0, r.right - 1, restHeight - 1,
                        ColorToRGB(FColors->GridLineColor()), ColorToRGB(colour));
        }
      }
    }
    // The band can reach below the last row, so the strip needs its share too.
    paintBandSlice(rest.DC, width, restHeight, drawn);
    BitBlt(target, Target.x, Target.y + drawn - Window.top, width, restHeight, rest.DC, 0, 0, SRCCOPY);
  }
  DoAfterPaint(TargetCanvas);
}
