// The tree's looks: goldens of line styles and bands, button styles and fill modes, check
// boxes, node images, grid lines and right-to-left columns, the tiled background, the
// bevel and border frame, and the themed look; pixel probes of the rules behind them.
#include <tuple>

#include "grove/ThemeSrv.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

using grovetest::TTestTree;

namespace {

constexpr int PanelW = 100, PanelH = 130;

// Three top-level nodes; the first expanded with three children, its second child
// expanded with one; the third top-level node collapsed with children.
struct LookTree {
  TTestTree t;
  PGroveNode a, a1, a2, a21, b, c;
  explicit LookTree(bool ShowRoot = true) {
    t.SetBounds(0, 0, PanelW, PanelH);
    t.SetColor(clWhite);
    TGVPaintOptions paint = t.TreeOptions()->PaintOptions();
    if (ShowRoot) paint.Include(toShowRoot);
    else paint.Exclude(toShowRoot);
    t.TreeOptions()->SetPaintOptions(paint);
    a = t.AddChild(nullptr);
    b = t.AddChild(nullptr);
    c = t.AddChild(nullptr);
    a1 = t.AddChild(a);
    a2 = t.AddChild(a);
    t.AddChild(a);
    a21 = t.AddChild(a2);
    t.AddChild(c);
    t.SetExpanded(a, true);
    t.SetExpanded(a2, true);
  }
  void Paint(goldens::Canvas& C, int X, int Y = 0, std::uint8_t Options = 0x3F, int W = PanelW, int H = PanelH) {
    TCanvas canvas;
    canvas.SetHandle(C.dc());
    t.PaintTree(&canvas, RECT{0, 0, W, H}, POINT{X, Y}, Options);
    canvas.SetHandle(nullptr);
  }
};

COLORREF LookPx(goldens::Canvas& C, int X, int Y) { return GetPixel(C.dc(), X, Y) & 0xFFFFFF; }

// A 16 x 16 image list: a blue square with a white diagonal, a green disc-like square,
// and an overlay (a red corner, index 2, registered as overlay 0).
void BuildImages(TCustomImageList& List) {
  for (int kind = 0; kind < 3; ++kind) {
    TBitmap bm;
    bm.SetSize(16, 16);
    bm.Canvas()->Brush()->SetColor(clFuchsia);
    bm.Canvas()->FillRect(RECT{0, 0, 16, 16});
    if (kind == 0) {
      bm.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(30, 60, 200)));
      bm.Canvas()->FillRect(RECT{1, 1, 15, 15});
      for (int i = 2; i < 14; ++i) bm.Canvas()->SetPixel(i, i, clWhite);
    } else if (kind == 1) {
      bm.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(20, 160, 40)));
      bm.Canvas()->FillRect(RECT{3, 1, 13, 15});
      bm.Canvas()->FillRect(RECT{1, 3, 15, 13});
    } else {
      bm.Canvas()->Brush()->SetColor(clRed);
      bm.Canvas()->FillRect(RECT{0, 9, 7, 16});
    }
    List.AddMasked(&bm, clFuchsia);
  }
  List.Overlay(2, 0);
}

// Themes on: every part draws as a framed square whose fill tells part and state, the
// tree-view glyphs as a dark frame with a cross or a bar.
class TDrawingThemes : public grovetest::TTestThemes {
public:
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  HRESULT DrawThemeBackground(HTHEME Theme, HDC DC, int Part, int State, const RECT* R, const RECT*) override {
    Drawn.emplace_back(ClassOf(Theme), Part, State);
    const bool treeview = ClassOf(Theme) == u"treeview";
    RECT r = *R;
    HBRUSH frame = CreateSolidBrush(treeview ? RGB(40, 40, 120) : RGB(0, 0, 0));
    HBRUSH fill = CreateSolidBrush(treeview ? RGB(220, 230, 255) : RGB(40 * Part, 255 - 18 * State, 100 + 10 * State));
    FillRect(DC, &r, fill);
    FrameRect(DC, &r, frame);
    if (treeview) {
      RECT bar{r.left + 2, r.top + 4, r.right - 2, r.top + 5};
      FillRect(DC, &bar, frame);
      if (State == 1) {
        RECT v{r.left + 4, r.top + 2, r.left + 5, r.bottom - 2};
        FillRect(DC, &v, frame);
      }
    }
    DeleteObject(frame);
    DeleteObject(fill);
    return S_OK;
  }
  std::vector<std::tuple<std::u16string, int, int>> Drawn;
};
using DrawingThemeScope = grovetest::TThemeScope<TDrawingThemes>;

void AddPaintOptions(TTestTree& T, TGVPaintOptions Add, TGVPaintOptions Remove = {}) {
  T.TreeOptions()->SetPaintOptions(T.TreeOptions()->PaintOptions() + Add - Remove);
}

}  // namespace

TEST(TreeLook, LineStylesAndBandsMatchTheGolden) {
  goldens::Canvas all(4 * PanelW, PanelH, RGB(255, 0, 255));
  LookTree dotted;
  dotted.Paint(all, 0);
  LookTree solid;
  solid.t.SetLineStyle(lsSolid);
  solid.Paint(all, PanelW);
  LookTree bands;
  bands.t.SetLineMode(lmBands);
  AddPaintOptions(bands.t, {toShowHorzGridLines});
  bands.Paint(all, 2 * PanelW);
  LookTree bandsNoRoot(false);
  bandsNoRoot.t.SetLineMode(lmBands);
  AddPaintOptions(bandsNoRoot.t, {toShowHorzGridLines});
  bandsNoRoot.Paint(all, 3 * PanelW);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_line_styles"));

  const COLORREF line = ColorToRGB(dotted.t.Colors()->TreeLineColor());
  const COLORREF grid = ColorToRGB(bands.t.Colors()->GridLineColor());
  // Solid: the level-0 line through a's children is unbroken; dotted sets every other pixel.
  for (int y = 20; y < 4 * 18; ++y) {
    EXPECT_EQ(LookPx(all, PanelW + 9, y), line) << y;
    EXPECT_EQ(LookPx(all, 9, y) == line, ((9 + y) & 1) == 0) << y;
  }
  // Bands: every level of the expanded a2 (row 2) is a full-height band at the level's
  // leading edge; a1 (row 1, ├) gets a band with a bottom line in its own level.
  for (int y = 2 * 18; y < 3 * 18 - 1; ++y) {
    EXPECT_EQ(LookPx(all, 2 * PanelW + 0, y) == grid, ((0 + y) & 1) == 0) << y;
    EXPECT_EQ(LookPx(all, 2 * PanelW + 18, y) == grid, ((18 + y) & 1) == 0) << y;
  }
  EXPECT_EQ(LookPx(all, 2 * PanelW + 21, 2 * 18 - 1), grid);  // a1's bottom line at x 18..35
  EXPECT_NE(LookPx(all, 2 * PanelW + 9, 18 + 8), line);  // no tree line in bands
  // A custom style takes the handler's rows: here a dash of four on, four off.
  LookTree custom;
  static const std::uint16_t dashes[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0};
  custom.t.OnGetLineStyle = [](TBaseGroveTree*, const std::uint16_t*& Bits) { Bits = dashes; };
  custom.t.SetLineStyle(lsCustomStyle);
  goldens::Canvas dash(PanelW, PanelH, RGB(255, 0, 255));
  custom.Paint(dash, 0);
  // Column 9 of the pattern (9 mod 8 = 1) is a line in rows 0-3 (0x0F) only. Rows take
  // only the parity of their top as the pattern origin: row 1 (top 18) starts at row 0.
  for (int y = 18; y < 36; ++y) EXPECT_EQ(LookPx(dash, 9, y) == line, ((y - 18) % 8) < 4) << y;
}

TEST(TreeLook, ButtonStylesAndFillModesMatchTheGolden) {
  constexpr int w = 60;
  goldens::Canvas all(6 * w, PanelH, RGB(255, 0, 255));
  const TColor treeColour = static_cast<TColor>(RGB(255, 250, 220));
  const TGVButtonFillMode modes[] = {fmTreeColor, fmWindowColor, fmShaded, fmTransparent};
  int x = 0;
  for (TGVButtonFillMode mode : modes) {
    LookTree t;
    t.t.SetColor(treeColour);
    t.t.SetButtonFillMode(mode);
    t.Paint(all, x, 0, 0x3F, w);
    x += w;
  }
  LookTree triangle;
  triangle.t.SetColor(treeColour);
  triangle.t.SetButtonStyle(bsTriangle);
  triangle.Paint(all, x, 0, 0x3F, w);
  x += w;
  {
    DrawingThemeScope themes;
    TForm form{nullptr};
    LookTree themed;
    themed.t.SetParent(&form);
    themed.t.SetColor(treeColour);
    AddPaintOptions(themed.t, {toThemeAware});
    themed.t.HandleNeeded();  // the window enters the themed state and draws the glyphs
    ASSERT_TRUE(themed.t.HasState(TGroveTreeState::UseThemes));
    themed.Paint(all, x, 0, 0x3F, w);
    themed.t.SetParent(nullptr);
  }
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_buttons"));
  // Row 0 holds a's minus at (4, 5): x = round(9 / 2) half to even, y = anchor 9 - 4.
  // Tree colour, window colour, shaded face, transparent inside the frame.
  constexpr int bx = 4, by = 5;
  EXPECT_EQ(LookPx(all, bx + 1, by + 1), RGB(255, 250, 220));
  EXPECT_EQ(LookPx(all, w + bx + 1, by + 1), ColorToRGB(clWindow));
  EXPECT_NE(LookPx(all, 2 * w + bx + 1, by + 1), RGB(255, 250, 220));
  EXPECT_EQ(LookPx(all, 3 * w + bx + 1, by + 1), RGB(255, 250, 220));  // the row shows through
  EXPECT_EQ(LookPx(all, 3 * w + bx, by), ColorToRGB(clBtnShadow));  // the frame stays
  // The triangles: the minus points down through (0,2), (8,2), (4,6); the plus (row 6)
  // right through (2,0), (6,4), (2,8).
  EXPECT_EQ(LookPx(all, 4 * w + bx + 4, by + 4), RGB(0, 0, 0));
  EXPECT_EQ(LookPx(all, 4 * w + bx + 4, by + 7), RGB(255, 250, 220));
  EXPECT_EQ(LookPx(all, 4 * w + bx + 3, 6 * 18 + by + 4), RGB(0, 0, 0));
  EXPECT_EQ(LookPx(all, 4 * w + bx + 7, 6 * 18 + by + 1), RGB(255, 250, 220));
}

TEST(TreeLook, CheckBoxesOfEveryTypeAndStateMatchTheGolden) {
  TTestTree t;
  t.SetColor(clWhite);
  t.SetBounds(0, 0, 200, 24 * 18);
  t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  const TCheckType types[] = {ctCheckBox, ctTriStateCheckBox, ctRadioButton, ctButton};
  for (TCheckType type : types)
    for (int state = 0; state < 6; ++state) {
      PGroveNode n = t.AddChild(nullptr);
      n->CheckType = type;
      n->CheckState = static_cast<TCheckState>(state);
    }
  // The last node of each type disabled, and one hot node.
  int i = 0;
  for (PGroveNode n = t.GetFirst(); n; n = t.GetNextSibling(n), ++i) {
    if (i % 6 == 5) n->States |= nsDisabled;
  }
  goldens::Canvas all(2 * 100, 24 * 18, RGB(255, 0, 255));
  TCanvas canvas;
  canvas.SetHandle(all.dc());
  t.PaintTree(&canvas, RECT{0, 0, 100, 24 * 18}, POINT{0, 0}, 0x3F);
  t.SetCheckImageKind(ckDarkTick);
  t.PaintTree(&canvas, RECT{0, 0, 100, 24 * 18}, POINT{100, 0}, 0x3F);
  canvas.SetHandle(nullptr);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_check_states"));
  // The image starts after Margin (4) and one level: x 22; a kind change swaps the set.
  EXPECT_EQ(t.CheckImages(), CheckImageList(ckDarkTick));
  int inked = 0;
  for (int y = 1; y < 17; ++y)
    for (int x = 22; x < 38; ++x) inked += LookPx(all, x, 2 * 18 + y) != RGB(255, 255, 255);
  EXPECT_GT(inked, 40);  // the checked box of row 2: frame and mark
}

TEST(TreeLook, NodeImagesWithOverlayGhostingBlendingAndDisabledMatchTheGolden) {
  TCustomImageList images(16, 16);
  BuildImages(images);
  TCustomImageList states(16, 16);
  BuildImages(states);
  auto setUp = [&](LookTree& T) {
    T.t.SetImages(&images);
    T.t.SetStateImages(&states);
    T.t.OnGetImageIndex = [&T](TBaseGroveTree*, PGroveNode Node, TGVImageKind Kind, TColumnIndex, bool& Ghosted,
                               int& Index) {
      switch (Kind) {
        case ikNormal:
        case ikSelected: Index = Node == T.a1 ? 1 : 0; break;
        case ikState: Index = Node == T.b ? 1 : -1; break;
        case ikOverlay: Index = Node == T.a21 || Node == T.b ? 0 : -1; break;
      }
      Ghosted = Node == T.c;
    };
  };
  goldens::Canvas all(3 * PanelW, PanelH, RGB(255, 0, 255));
  LookTree plain;
  setUp(plain);
  plain.t.TreeOptions()->SetSelectionOptions(TGVSelectionOptions{});
  plain.a1->States |= nsSelected;
  plain.Paint(all, 0);
  // Blended images: a ghosted node and the selected node draw at 25 %.
  LookTree blended;
  setUp(blended);
  AddPaintOptions(blended.t, {toUseBlendedImages, toGhostedIfUnfocused});
  blended.a1->States |= nsSelected;
  blended.a2->States |= nsDisabled;
  blended.Paint(all, PanelW);
  LookTree disabled;
  setUp(disabled);
  disabled.t.SetEnabled(false);
  disabled.Paint(all, 2 * PanelW);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_images"));
  // The normal image of a (level 1 with the root): 4 + 18 = 22 from the left, centred on
  // the anchor: rows 18 high with 16-pixel images put it at y 1.
  EXPECT_EQ(LookPx(all, 22 + 8, 1 + 4), RGB(30, 60, 200));
  // The overlay (red corner) on a21 (row 3, level 3 with the root: x 4 + 54).
  EXPECT_EQ(LookPx(all, 58 + 2, 3 * 18 + 1 + 12), RGB(255, 0, 0));
  // b has a state image first (green) and the normal image after it (16 + 2 further).
  EXPECT_EQ(LookPx(all, 22 + 8, 5 * 18 + 1 + 8), RGB(20, 160, 40));
  EXPECT_EQ(LookPx(all, 22 + 18 + 8, 5 * 18 + 1 + 6), RGB(30, 60, 200));
  // Blending leaves every other pixel of even rows and columns in the blend colour; the
  // plain panel draws the same image whole.
  int changed = 0;
  for (int y = 6 * 18 + 1; y < 6 * 18 + 17; ++y)
    for (int x = 22; x < 38; ++x) changed += LookPx(all, x, y) != LookPx(all, PanelW + x, y);
  EXPECT_GT(changed, 20);
  // The disabled tree draws no image in its colours.
  EXPECT_NE(LookPx(all, 2 * PanelW + 22 + 8, 1 + 4), RGB(30, 60, 200));
  // A disabled image keeps its overlay: the red corner reaches one pixel left of the blue
  // square, and there (a21's image column 0, row 12; b's too) the disabled shape is drawn in
  // the shadow colour instead of nothing.
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF;
  EXPECT_EQ(LookPx(all, 2 * PanelW + 58, 3 * 18 + 1 + 12), shadow);
  EXPECT_EQ(LookPx(all, 2 * PanelW + 22 + 18, 5 * 18 + 1 + 12), shadow);
  // The image without an overlay (a, row 0) leaves that column alone.
  EXPECT_EQ(LookPx(all, 2 * PanelW + 22, 1 + 12), RGB(255, 255, 255));
}

TEST(TreeLook, GridLinesColumnsAndRightToLeftMatchTheGolden) {
  goldens::Canvas all(4 * PanelW + 160, PanelH, RGB(255, 0, 255));
  LookTree horizontal;
  AddPaintOptions(horizontal.t, {toShowHorzGridLines});
  horizontal.Paint(all, 0);
  auto columns = [](LookTree& T, bool Rtl) {
    const TColor colours[] = {static_cast<TColor>(RGB(255, 255, 200)), static_cast<TColor>(RGB(200, 230, 255))};
    for (TColor colour : colours) {
      TGroveTreeColumn* c = T.t.Header()->Columns()->AddColumn();
      c->SetWidth(Rtl ? 80 : 50);
      c->SetColor(colour);
    }
    if (Rtl) (*T.t.Header()->Columns())[0]->SetBiDiMode(bdRightToLeft);
  };
  LookTree vertical;
  columns(vertical, false);
  AddPaintOptions(vertical.t, {toShowVertGridLines});
  vertical.Paint(all, PanelW);
  LookTree full;
  columns(full, false);
  AddPaintOptions(full.t, {toShowHorzGridLines, toShowVertGridLines, toFullVertGridLines});
  full.Paint(all, 2 * PanelW);
  LookTree noColour;
  columns(noColour, false);
  AddPaintOptions(noColour.t, {toShowHorzGridLines, toShowVertGridLines});
  noColour.Paint(all, 3 * PanelW, 0, 0x3D);  // as WM_PRINTCLIENT: no column colours
  TCustomImageList images(16, 16);
  BuildImages(images);
  LookTree rtl;
  columns(rtl, true);
  rtl.t.SetImages(&images);
  rtl.t.OnGetImageIndex = [](TBaseGroveTree*, PGroveNode, TGVImageKind Kind, TColumnIndex, bool&, int& Index) {
    if (Kind == ikNormal || Kind == ikSelected) Index = 0;
  };
  AddPaintOptions(rtl.t, {toShowHorzGridLines, toShowVertGridLines});
  rtl.Paint(all, 4 * PanelW, 0, 0x3F, 160);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_grid_rtl"));
  // Right to left: a's button sits at the cell's right edge minus the offset (4) minus 9,
  // the cell being 79 wide after the vertical grid line: x 79 - 4 - 9 = 66.
  const COLORREF line = ColorToRGB(rtl.t.Colors()->TreeLineColor());
  EXPECT_EQ(LookPx(all, 4 * PanelW + 66, 5), line);
  EXPECT_EQ(LookPx(all, 4 * PanelW + 74, 13), line);
  EXPECT_NE(LookPx(all, 4 * PanelW + 65, 5), line);
  // The image follows the indentation from the right: level 1 ends at 79 - 4 - 18 = 57.
  EXPECT_EQ(LookPx(all, 4 * PanelW + 57 - 8, 1 + 4), RGB(30, 60, 200));
}

// Under toAutoSpanColumns an empty right-to-left cell gets no vertical grid line (text may
// run into it), yet keeps the line's pixel; a filled one and left-to-right cells keep theirs.
TEST(TreeLook, EmptyRightToLeftCellsDrawNoVerticalGridLineWhenSpanning) {
  for (const bool span : {false, true}) {
    SCOPED_TRACE(span ? "spanning" : "not spanning");
    LookTree t;
    for (int i = 0; i < 3; ++i) t.t.Header()->Columns()->AddColumn()->SetWidth(30);
    (*t.t.Header()->Columns())[1]->SetBiDiMode(bdRightToLeft);
    AddPaintOptions(t.t, {toShowVertGridLines});
    if (span) t.t.TreeOptions()->SetAutoOptions(t.t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSpanColumns});
    // Row 1 (a1) has every cell empty; the others none.
    t.t.OnGetCellIsEmpty = [&t](TBaseGroveTree*, PGroveNode Node, TColumnIndex, bool& Empty) { Empty = Node == t.a1; };
    goldens::Canvas all(PanelW, PanelH, RGB(255, 0, 255));
    t.Paint(all, 0);
    const COLORREF grid = ColorToRGB(t.t.Colors()->GridLineColor());
    // A dotted line: one of two neighbouring pixels is inked.
    auto lineAt = [&](int X, int Row) {
      return LookPx(all, X, Row * 18 + 7) == grid || LookPx(all, X, Row * 18 + 8) == grid;
    };
    EXPECT_TRUE(lineAt(29, 1));  // left to right, empty
    EXPECT_TRUE(lineAt(59, 0));  // right to left, filled
    EXPECT_EQ(lineAt(59, 1), !span);
    if (span) {
      EXPECT_EQ(LookPx(all, 59, 18 + 7), RGB(255, 255, 255));
    }
  }
}

TEST(TreeLook, TiledBackgroundWithOffsetsMatchesTheGolden) {
  LookTree t;
  TBitmap* pic = t.t.Background()->Bitmap();
  pic->SetSize(12, 10);
  pic->Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(230, 240, 255)));
  pic->Canvas()->FillRect(RECT{0, 0, 12, 10});
  pic->Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(255, 220, 200)));
  pic->Canvas()->FillRect(RECT{0, 0, 6, 5});
  t.t.SetBackgroundOffsetX(5);
  t.t.SetBackgroundOffsetY(3);
  AddPaintOptions(t.t, {toShowBackground});
  goldens::Canvas all(PanelW, PanelH + 30, RGB(255, 0, 255));
  t.Paint(all, 0, 0, 0x3F, PanelW, PanelH + 30);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_background"));
  // Tile origin at (5, 3): (5, 3) starts the light-red quarter, (11, 3) the blue part.
  EXPECT_EQ(LookPx(all, 65, 13), RGB(255, 220, 200));
  EXPECT_EQ(LookPx(all, 71, 13), RGB(230, 240, 255));
  EXPECT_EQ(LookPx(all, 65, 153), RGB(255, 220, 200));  // below the rows alike
}

TEST(TreeLook, BevelAndBorderFrameMatchTheGolden) {
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  LookTree t;
  t.t.SetParent(&form);
  t.t.SetBounds(0, 0, 140, 120);
  t.t.SetBevelKind(bkSoft);
  t.t.SetBevelInner(bvRaised);
  t.t.SetBevelOuter(bvLowered);
  t.t.SetBorderWidth(3);
  t.t.Colors()->SetBorderColor(static_cast<TColor>(RGB(120, 170, 90)));
  t.t.ScrollBarOptions()->SetScrollBars(ssNone);
  form.Show();
  windriver::Pump();
  // The client area lies inside the client edge (2), the bevel (2) and the border band (3).
  EXPECT_EQ(t.t.ClientWidth(), 140 - 2 * (2 + 2 + 3));
  EXPECT_EQ(t.t.ClientHeight(), 120 - 2 * (2 + 2 + 3));
  HBITMAP shot = windriver::Capture(t.t.Handle());
  EXPECT_TRUE(goldens::Matches(shot, "../grove/tree_bevel_border"));
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(sdc, shot);
  EXPECT_EQ(GetPixel(sdc, 5, 60) & 0xFFFFFF, RGB(120, 170, 90));  // the border band
  EXPECT_EQ(GetPixel(sdc, 134, 60) & 0xFFFFFF, RGB(120, 170, 90));
  EXPECT_NE(GetPixel(sdc, 3, 60) & 0xFFFFFF, RGB(120, 170, 90));  // the bevel
  SelectObject(sdc, old);
  DeleteDC(sdc);
  DeleteObject(shot);
  // Without a bevel and a border nothing is reserved.
  t.t.SetBevelKind(bkNone);
  t.t.SetBorderWidth(0);
  EXPECT_EQ(t.t.ClientWidth(), 140 - 2 * 2);
  t.t.SetParent(nullptr);
}

TEST(TreeLook, ThemeAwareOnAndOffMatchTheGolden) {
  DrawingThemeScope themes;
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  goldens::Canvas all(2 * PanelW, PanelH, RGB(255, 0, 255));
  for (int themed = 0; themed < 2; ++themed) {
    LookTree t;
    t.t.SetParent(&form);
    t.t.TreeOptions()->SetMiscOptions(t.t.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
    if (!themed) AddPaintOptions(t.t, {}, {toThemeAware});
    const TCheckType types[] = {ctCheckBox, ctCheckBox,         ctRadioButton, ctRadioButton,
                                ctButton,   ctTriStateCheckBox, ctCheckBox};
    int i = 0;
    for (PGroveNode n = t.t.GetFirstVisible(); n; n = t.t.GetNextVisible(n), ++i) {
      n->CheckType = types[i % 7];
      n->CheckState = i % 2 ? csCheckedNormal : csUncheckedNormal;
    }
    t.t.HandleNeeded();
    EXPECT_EQ(t.t.HasState(TGroveTreeState::UseThemes), themed == 1);
    themes.Themes.Drawn.clear();
    t.Paint(all, themed * PanelW);
    if (themed) {
      // Check boxes through the button class: unchecked normal is state 1, checked 5;
      // radio buttons unchecked 1, checked 5; the push button state 1.
      std::vector<std::tuple<std::u16string, int, int>> want = {{u"button", 3, 1}, {u"button", 3, 5}, {u"button", 2, 1},
                                                                {u"button", 2, 5}, {u"button", 1, 1}, {u"button", 3, 5},
                                                                {u"button", 3, 1}};
      EXPECT_EQ(themes.Themes.Drawn, want);
    } else {
      EXPECT_TRUE(themes.Themes.Drawn.empty());
    }
    t.t.SetParent(nullptr);
  }
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_themed"));
}

TEST(TreeLook, SelectionRubberBandAndDropMarkProbes) {
  // Selection of a node without full-row select: the content area narrowed to the node
  // width (none here, so a 1-pixel rectangle) is drawn; with toGridExtensions the whole
  // content area, rounded by SelectionCurveRadius, or blended.
  struct Widened : TTestTree {
    int DoGetNodeWidth(PGroveNode, TColumnIndex, TCanvas*) override { return 40; }
    using TBaseGroveTree::SetDropTarget;
    using TBaseGroveTree::SetRubberBandRect;
  };
  Widened t;
  t.SetColor(clWhite);
  t.SetBounds(0, 0, PanelW, PanelH);
  AddPaintOptions(t, {}, {toShowRoot});
  for (int i = 0; i < 6; ++i) t.AddChild(nullptr);
  PGroveNode first = t.GetFirst(), second = t.GetNext(first);
  first->States |= nsSelected;
  t.SetSelectionCurveRadius(8);
  goldens::Canvas rounded(PanelW, PanelH, RGB(255, 0, 255));
  TCanvas canvas;
  canvas.SetHandle(rounded.dc());
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  const COLORREF sel = ColorToRGB(t.Colors()->UnfocusedSelectionColor());
  EXPECT_EQ(LookPx(rounded, 4 + 20, 9), sel);  // inside the node width from Margin
  EXPECT_EQ(LookPx(rounded, 4 + 45, 9), RGB(255, 255, 255));  // beyond it
  EXPECT_EQ(LookPx(rounded, 4, 0), RGB(255, 255, 255));  // the rounded corner
  EXPECT_EQ(LookPx(rounded, 4 + 20, 0), ColorToRGB(t.Colors()->UnfocusedSelectionBorderColor()));
  // Blended: the row shows a mix of the tree colour and the selection colour.
  AddPaintOptions(t, {toUseBlendedSelection});
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  const COLORREF mixed = LookPx(rounded, 4 + 20, 9);
  EXPECT_NE(mixed, sel);
  EXPECT_NE(mixed, RGB(255, 255, 255));
  AddPaintOptions(t, {}, {toUseBlendedSelection});

  // The drop mark below the second row: (L+2, B-1) .. (R-2, B-8) in DropMarkColor.
  AddPaintOptions(t, {toShowDropmark});
  t.SetDropTarget(second, dmBelow);
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  const COLORREF mark = ColorToRGB(t.Colors()->DropMarkColor());
  EXPECT_EQ(LookPx(rounded, 3, 2 * 18 - 2), mark);
  EXPECT_EQ(LookPx(rounded, 3, 2 * 18 - 4), mark);
  EXPECT_EQ(LookPx(rounded, PanelW - 4, 2 * 18 - 4), mark);
  EXPECT_NE(LookPx(rounded, PanelW / 2, 2 * 18 - 7), mark);  // the notch between the ends
  t.SetDropTarget(second, dmAbove);
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  EXPECT_EQ(LookPx(rounded, 3, 18 + 1), mark);
  EXPECT_NE(LookPx(rounded, 3, 2 * 18 - 2), mark);
  // Without poDrawDropIndicator (a printed client area) no mark.
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x2F);
  EXPECT_NE(LookPx(rounded, 3, 18 + 1), mark);
  t.SetDropTarget(nullptr, dmNowhere);

  // The rubber band crosses rows and the empty area below: framed in its border colour
  // when blended, a dotted focus rectangle otherwise.
  t.SetRubberBandRect(RECT{60, 90, 20, 150});  // unordered on purpose
  t.DoStateChange({TGroveTreeState::DrawSelecting});
  t.SetDrawSelectionMode(smBlendedRectangle);
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  const COLORREF frame = ColorToRGB(t.Colors()->SelectionRectangleBorderColor());
  for (int y : {90, 100, 107, 108, 120, 129}) EXPECT_EQ(LookPx(rounded, 20, y), frame) << y;
  EXPECT_EQ(LookPx(rounded, 40, 90), frame);
  EXPECT_NE(LookPx(rounded, 40, 100), RGB(255, 255, 255));  // blended inside
  t.SetDrawSelectionMode(smDottedRectangle);
  t.PaintTree(&canvas, RECT{0, 0, PanelW, PanelH}, POINT{0, 0}, 0x3F);
  EXPECT_EQ(LookPx(rounded, 40, 100), RGB(255, 255, 255));
  int dots = 0;
  for (int y = 90; y < 130; ++y) dots += LookPx(rounded, 20, y) != RGB(255, 255, 255);
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, 30);
  canvas.SetHandle(nullptr);
  t.DoStateChange({}, {TGroveTreeState::DrawSelecting});
}

TEST(TreeLook, PaintEventsComeInTheirOrder) {
  LookTree t;
  t.t.Header()->Columns()->AddColumn()->SetWidth(50);
  t.t.Header()->Columns()->AddColumn()->SetWidth(50);
  std::vector<std::string> log;
  t.t.OnBeforePaint = [&](TBaseGroveTree*, TCanvas*) { log.push_back("before"); };
  t.t.OnAfterPaint = [&](TBaseGroveTree*, TCanvas*) { log.push_back("after"); };
  t.t.OnAfterItemErase = [&](TBaseGroveTree*, TCanvas*, PGroveNode N, const RECT&) {
    if (N == t.a) log.push_back("erased");
  };
  t.t.OnBeforeCellPaint = [&](TBaseGroveTree*, TCanvas*, PGroveNode N, TColumnIndex C, const RECT&) {
    if (N == t.a) log.push_back("cell " + std::to_string(C));
  };
  t.t.OnAfterCellPaint = [&](TBaseGroveTree*, TCanvas*, PGroveNode N, TColumnIndex C, const RECT&) {
    if (N == t.a) log.push_back("done " + std::to_string(C));
  };
  t.t.OnAfterItemPaint = [&](TBaseGroveTree*, TCanvas*, PGroveNode N, const RECT&) {
    if (N == t.a) log.push_back("item");
  };
  bool background = false;
  t.t.OnPaintBackground = [&](TBaseGroveTree*, TCanvas* C, const RECT& R, bool& Handled) {
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(C->Handle(), &R, b);
    DeleteObject(b);
    Handled = background = true;
  };
  goldens::Canvas all(PanelW, PanelH + 40, RGB(255, 0, 255));
  t.Paint(all, 0, 0, 0x3F, PanelW, PanelH + 40);
  const std::vector<std::string> want = {"before", "erased", "cell 0", "done 0", "cell 1", "done 1", "item", "after"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(background);
  EXPECT_EQ(LookPx(all, 50, PanelH + 30), RGB(0, 0, 255));
  // poMainOnly paints only the main column's cell.
  log.clear();
  t.Paint(all, 0, 0, 0x7F, PanelW, 18);
  EXPECT_EQ(std::count(log.begin(), log.end(), "cell 1"), 0);
}

TEST(TreeLook, TheThemedBorderFollowsTheNonClientPaint) {
  DrawingThemeScope themes;
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  for (int themed = 0; themed < 2; ++themed) {
    LookTree t;
    t.t.SetParent(&form);
    if (!themed) AddPaintOptions(t.t, {}, {toThemeAware});
    form.Show();
    windriver::Pump();
    themes.Themes.Drawn.clear();
    SendMessageW(t.t.Handle(), WM_NCPAINT, 1, 0);
    int edits = 0;
    for (const auto& [cls, part, state] : themes.Themes.Drawn) edits += cls == u"edit";
    EXPECT_EQ(edits, themed) << themed;
    t.t.SetParent(nullptr);
  }
}

TEST(TreeLook, AFontChangeWhilePaintingTextIsNoticed) {
  struct TOpen : TTestTree {
    using TBaseGroveTree::FontChanged;
    using TBaseGroveTree::RedirectFontChange;
    using TBaseGroveTree::RestoreFontChange;
    using TBaseGroveTree::SetFontChanged;
  } t;
  TBitmap bm;
  bm.SetSize(10, 10);
  TCanvas* canvas = bm.Canvas();
  int canvasHeard = 0;
  canvas->Font()->OnChange = [&](TObject*) { ++canvasHeard; };
  t.RedirectFontChange(canvas);
  EXPECT_FALSE(t.FontChanged());
  canvas->Font()->SetHeight(-20);
  EXPECT_TRUE(t.FontChanged());
  EXPECT_EQ(canvasHeard, 1);  // the previous handler still runs
  t.RestoreFontChange();
  t.SetFontChanged(false);
  canvas->Font()->SetHeight(-24);
  EXPECT_FALSE(t.FontChanged());
  EXPECT_EQ(canvasHeard, 2);
}
