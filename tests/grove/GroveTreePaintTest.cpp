// Tree painting: a golden of a small tree (lines, buttons, selection, grid lines), pixel
// probes of the button offset, the dotted lines across rows, the erase actions and a
// custom-drawn row, and WM_PRINTCLIENT against the screen.
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

using grovetest::TTestTree;

namespace {

constexpr int W = 200, H = 180;

// Three top-level nodes; the first expanded with three children, its second child
// expanded with one; the third top-level node collapsed with children.
struct PaintFixture {
  TTestTree t;
  PGroveNode a, a2, c;
  PaintFixture() {
    t.SetBounds(0, 0, W, H);
    t.SetColor(clWhite);
    t.TreeOptions()->SetPaintOptions(t.TreeOptions()->PaintOptions() + TGVPaintOptions{toShowRoot});
    a = t.AddChild(nullptr);
    t.AddChild(nullptr);
    c = t.AddChild(nullptr);
    for (int i = 0; i < 3; ++i) t.AddChild(a);
    a2 = t.GetNext(t.GetFirstChild(a));
    t.AddChild(a2);
    t.AddChild(c);
    t.SetExpanded(a, true);
    t.SetExpanded(a2, true);
  }
  // Paints the tree area (0, 0, W, H) into a fresh canvas.
  void PaintInto(goldens::Canvas& C, std::uint8_t Options = 0x3F, RECT Window = RECT{0, 0, W, H}) {
    TCanvas canvas;
    canvas.SetHandle(C.dc());
    t.PaintTree(&canvas, Window, POINT{0, 0}, Options);
    canvas.SetHandle(nullptr);
  }
};

COLORREF Px(goldens::Canvas& C, int X, int Y) { return GetPixel(C.dc(), X, Y) & 0xFFFFFF; }

}  // namespace

TEST(TreePaint, SmallTreeMatchesTheGolden) {
  PaintFixture f;
  f.t.GetFirstChild(f.a)->States |= nsSelected;
  f.t.TreeOptions()->SetPaintOptions(f.t.TreeOptions()->PaintOptions() + TGVPaintOptions{toShowHorzGridLines});
  f.t.TreeOptions()->SetSelectionOptions(f.t.TreeOptions()->SelectionOptions() + TGVSelectionOptions{toFullRowSelect});
  goldens::Canvas all(W, H, RGB(255, 0, 255));
  f.PaintInto(all);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_lines_buttons"));
}

TEST(TreePaint, ButtonOffsetAndDottedLinesLineUpAcrossRows) {
  PaintFixture f;
  goldens::Canvas all(W, H, RGB(255, 0, 255));
  f.PaintInto(all);
  const COLORREF line = ColorToRGB(f.t.Colors()->TreeLineColor());
  // Row 0 (a, expanded): button centred in the first 18-pixel step: x = 0 + round(9/2) = 4
  // (half to even), y = anchor 4 + 9 div 2 - 4 = 4 .. the frame's corner.
  const int anchor = MulDiv(18 - 9, 50, 100) + 4;
  EXPECT_EQ(Px(all, 4, anchor - 4), line);
  EXPECT_EQ(Px(all, 12, anchor + 4), line);
  EXPECT_EQ(Px(all, 5, anchor - 3), RGB(255, 255, 255));  // inside filled with the tree colour
  EXPECT_EQ(Px(all, 6, anchor), RGB(0, 0, 0));  // the minus in the font colour
  EXPECT_EQ(Px(all, 8, anchor - 2), RGB(255, 255, 255));  // no plus bar on an expanded node
  // Row 6 (c, collapsed): the plus adds its bar.
  EXPECT_EQ(Px(all, 8, 6 * 18 + anchor - 2), RGB(0, 0, 0));
  // The vertical line of level 0 at x 9 runs through the rows of a's children: where X + Y is
  // even it is set, else it is the tree colour, at both sides of every row seam.
  for (int y = 20; y < 5 * 18; ++y) EXPECT_EQ(Px(all, 9, y), ((9 + y) & 1) == 0 ? line : RGB(255, 255, 255)) << y;
  // Painting the lower half alone continues the same pattern.
  goldens::Canvas lower(W, H / 2, RGB(255, 0, 255));
  f.PaintInto(lower, 0x3F, RECT{0, 45, W, 45 + H / 2});
  for (int y = 45; y < 5 * 18; ++y) EXPECT_EQ(Px(lower, 9, y - 45), Px(all, 9, y)) << y;
}

TEST(TreePaint, EraseActionsAndCustomDraw) {
  PaintFixture f;
  f.t.OnBeforeItemErase = [&](TBaseGroveTree*, TCanvas*, PGroveNode Node, const RECT&, TColor& Colour, int& Action) {
    if (Node == f.a) {
      Action = 0;
      Colour = clRed;
    } else if (Node == f.c) {
      Action = 2;
    }
  };
  // The handler paints its row itself, in the row bitmap's coordinates.
  f.t.OnBeforeItemPaint = [&](TBaseGroveTree*, TCanvas* Canvas, PGroveNode Node, const RECT& R, bool& CustomDraw) {
    CustomDraw = Node == f.a2;
    if (!CustomDraw) return;
    HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(Canvas->Handle(), &R, b);
    DeleteObject(b);
  };
  goldens::Canvas all(W, H, RGB(255, 0, 255));
  f.PaintInto(all);
  const int anchor = MulDiv(18 - 9, 50, 100) + 4;
  EXPECT_EQ(Px(all, 150, 5), RGB(255, 0, 0));  // action 0: the returned colour
  EXPECT_EQ(Px(all, 150, 18 + 5), RGB(255, 255, 255));  // action 1: the tree colour
  // The custom-drawn row (a2, row 2) gets nothing from the tree: no line, no button.
  for (int y = 2 * 18; y < 3 * 18; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(Px(all, x, y), RGB(0, 128, 0)) << x << "," << y;
  // Action 2 leaves the row as the fresh bitmap had it, but lines and the button come on top.
  EXPECT_EQ(Px(all, 4, 6 * 18 + anchor - 4), ColorToRGB(f.t.Colors()->TreeLineColor()));
  // Below the last row: the tree colour.
  EXPECT_EQ(Px(all, 150, H - 2), RGB(255, 255, 255));
}

TEST(TreePaint, PrintClientEqualsTheScreenAndSelectionHides) {
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  PaintFixture f;
  f.t.SetParent(&form);
  f.t.SetBorderStyle(bsNone);
  f.t.GetFirstChild(f.a)->States |= nsSelected;
  form.Show();
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.t.Handle());
  goldens::Canvas printed(W, H, RGB(255, 0, 255));
  SendMessageW(f.t.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.dc()), PRF_CLIENT);
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(sdc, shot);
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if ((GetPixel(sdc, x, y) & 0xFFFFFF) != (GetPixel(printed.dc(), x, y) & 0xFFFFFF)) ++differing;
  EXPECT_EQ(differing, 0);
  SelectObject(sdc, old);
  DeleteDC(sdc);
  DeleteObject(shot);
  // A full-row selection shows in the unfocused colour (the form is not active here) and
  // goes under toAlwaysHideSelection.
  f.t.TreeOptions()->SetSelectionOptions(f.t.TreeOptions()->SelectionOptions() + TGVSelectionOptions{toFullRowSelect});
  const COLORREF selColour =
      ColorToRGB(f.t.Focused() ? f.t.Colors()->FocusedSelectionColor() : f.t.Colors()->UnfocusedSelectionColor());
  SendMessageW(f.t.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.dc()), PRF_CLIENT);
  EXPECT_EQ(GetPixel(printed.dc(), 150, 18 + 5) & 0xFFFFFF, selColour);
  f.t.TreeOptions()->SetPaintOptions(f.t.TreeOptions()->PaintOptions() + TGVPaintOptions{toAlwaysHideSelection});
  SendMessageW(f.t.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.dc()), PRF_CLIENT);
  EXPECT_EQ(GetPixel(printed.dc(), 150, 18 + 5) & 0xFFFFFF, RGB(255, 255, 255));
  // Erasing is left to the rows.
  EXPECT_EQ(SendMessageW(f.t.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(printed.dc()), 0), 1);
}

TEST(TreePaint, CheckImageIndexFollowsTypeStateEnabledAndHot) {
  PaintFixture f;
  PGroveNode n = f.t.GetFirstChild(f.a);
  struct Case {
    TCheckType Type;
    TCheckState State;
    bool NodeDisabled;
    int Expected;
  };
  const Case cases[] = {
      {ctNone, csCheckedNormal, false, -1},
      {ctCheckBox, csUncheckedNormal, false, 9},
      {ctTriStateCheckBox, csCheckedPressed, false, 15},
      {ctCheckBox, csCheckedNormal, true, 16},
      {ctRadioButton, csUncheckedPressed, false, 3},
      {ctRadioButton, csCheckedNormal, true, 8},
      {ctButton, csCheckedNormal, false, 21},
      {ctButton, csUncheckedPressed, true, 24},
      {ctRadioButton, csMixedNormal, false, 17},
      {ctCheckBox, csMixedPressed, true, 20},
  };
  for (const Case& c : cases) {
    n->CheckType = c.Type;
    n->CheckState = c.State;
    if (c.NodeDisabled) n->States |= nsDisabled;
    else n->States &= static_cast<std::uint16_t>(~nsDisabled);
    EXPECT_EQ(f.t.GetCheckImageIndex(n), c.Expected) << int(c.Type) << "/" << int(c.State) << "/" << c.NodeDisabled;
  }
  // A disabled tree disables every node's image.
  n->States &= static_cast<std::uint16_t>(~nsDisabled);
  n->CheckType = ctCheckBox;
  n->CheckState = csCheckedNormal;
  f.t.SetEnabled(false);
  EXPECT_EQ(f.t.GetCheckImageIndex(n), 16);
}

TEST(TreePaint, CheckImagesOfEachTypeMatchTheGolden) {
  PaintFixture f;
  f.t.TreeOptions()->SetMiscOptions(f.t.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  const TCheckType types[] = {ctCheckBox,    ctCheckBox, ctTriStateCheckBox, ctRadioButton,
                              ctRadioButton, ctButton,   ctCheckBox};
  const TCheckState states[] = {csUncheckedNormal, csCheckedNormal,    csMixedNormal,  csUncheckedNormal,
                                csCheckedNormal,   csUncheckedPressed, csCheckedNormal};
  int i = 0;
  for (PGroveNode n = f.t.GetFirstVisible(); n; n = f.t.GetNextVisible(n), ++i) {
    n->CheckType = types[i];
    n->CheckState = states[i];
  }
  f.c->States |= nsDisabled;
  goldens::Canvas all(W, H, RGB(255, 0, 255));
  f.PaintInto(all);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_check_images"));
}

TEST(TreePaint, InvalidationCoversTheRowOrTheRestOfTheClientArea) {
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  PaintFixture f;
  f.t.SetParent(&form);
  f.t.SetBorderStyle(bsNone);
  form.Show();
  windriver::Pump();
  HWND h = f.t.Handle();
  ValidateRect(h, nullptr);
  PGroveNode second = f.t.GetFirstChild(f.a);  // row 1
  RECT r{};
  f.t.InvalidateNode(second);
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.bottom, 36);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, f.t.ClientWidth());
  ValidateRect(h, nullptr);
  f.t.InvalidateToBottom(f.a2);  // row 2 down
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.top, 36);
  EXPECT_EQ(r.bottom, f.t.ClientHeight());
  ValidateRect(h, nullptr);
  // Nothing while an update runs.
  f.t.BeginUpdate();
  f.t.InvalidateNode(second);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  f.t.EndUpdate();
  // RepaintNode paints now: nothing stays pending.
  ValidateRect(h, nullptr);
  f.t.RepaintNode(second);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
}

TEST(TreePaint, ColumnsWithColoursAndGridLinesMatchTheGolden) {
  PaintFixture f;
  TGroveTreeColumns* cols = f.t.Header()->Columns();
  const TColor colours[] = {clWhite, static_cast<TColor>(RGB(255, 255, 200)), static_cast<TColor>(RGB(200, 230, 255))};
  for (TColor colour : colours) {
    TGroveTreeColumn* c = cols->AddColumn();
    c->SetWidth(60);
    c->SetColor(colour);
  }
  (*cols)[0]->SetOptions((*cols)[0]->Options() + TGVColumnOptions{coParentColor});
  f.t.TreeOptions()->SetPaintOptions(f.t.TreeOptions()->PaintOptions() +
                                     TGVPaintOptions{toShowHorzGridLines, toShowVertGridLines, toFullVertGridLines});
  goldens::Canvas all(W, H, RGB(255, 0, 255));
  f.PaintInto(all);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/tree_columns_grid"));
  const COLORREF grid = ColorToRGB(f.t.Colors()->GridLineColor());
  // Cells keep their column's colour, also below the last row; vertical lines at each
  // column's right edge minus one run on into the empty area with the same dot parity.
  EXPECT_EQ(Px(all, 90, 5), RGB(255, 255, 200));
  EXPECT_EQ(Px(all, 150, H - 3), RGB(200, 230, 255));
  EXPECT_EQ(Px(all, 150, 5), RGB(200, 230, 255));
  for (int y = 0; y < H; ++y) EXPECT_EQ(Px(all, 59, y) == grid, ((59 + y) & 1) == 0) << y;
  // Without poColumnColor (as WM_PRINTCLIENT does not) the tree colour shows.
  goldens::Canvas plain(W, H, RGB(255, 0, 255));
  f.PaintInto(plain, 0x3D);
  EXPECT_EQ(Px(plain, 90, 5), RGB(255, 255, 255));
}

// The window as the screen shows it beside a fresh WM_PRINT of it, pixel by pixel (window
// coordinates, colours without their alpha byte).
template <class Visit>
void ForEachScreenAndPrintPixel(HWND Wnd, Visit V) {
  RECT wr;
  GetWindowRect(Wnd, &wr);
  const int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  HBITMAP shot = windriver::Capture(Wnd);
  goldens::Canvas printed(ww, wh, RGB(255, 0, 255));
  SendMessageW(Wnd, WM_PRINT, reinterpret_cast<WPARAM>(printed.dc()), PRF_NONCLIENT | PRF_CLIENT);
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(sdc, shot);
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x) V(x, y, GetPixel(sdc, x, y) & 0xFFFFFF, GetPixel(printed.dc(), x, y) & 0xFFFFFF);
  SelectObject(sdc, old);
  DeleteDC(sdc);
  DeleteObject(shot);
}

TEST(TreePaint, PrintOfTheWholeWindowEqualsTheScreenHeaderIncluded) {
  TForm form{nullptr};
  form.SetBounds(40, 40, 300, 260);
  PaintFixture f;
  f.t.SetParent(&form);
  TGVHeader* h = f.t.Header();
  h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible});
  for (int i = 0; i < 2; ++i) h->Columns()->AddColumn()->SetWidth(90);
  (*h->Columns())[0]->SetText(u"Name");
  form.Show();
  windriver::Pump();
  int differing = 0, headerInk = 0;
  const RECT header = f.t.HeaderRect();
  ForEachScreenAndPrintPixel(f.t.Handle(), [&](int X, int Y, COLORREF Screen, COLORREF Printed) {
    if (Screen != Printed) ++differing;
    if (PtInRect(&header, POINT{X, Y}) && Printed != RGB(255, 0, 255)) ++headerInk;
  });
  EXPECT_EQ(differing, 0);
  EXPECT_GT(headerInk, 0);
}

TEST(TreePaint, TiledBackgroundFollowsItsOffsetsInRowsAndBelowThem) {
  PaintFixture f;
  // A 5 x 3 picture: columns 0-1 red, 2-4 blue; row 2 green throughout.
  TBitmap* pic = f.t.Background()->Bitmap();
  pic->SetSize(5, 3);
  pic->Canvas()->Brush()->SetColor(clBlue);
  pic->Canvas()->FillRect(RECT{0, 0, 5, 3});
  pic->Canvas()->Brush()->SetColor(clRed);
  pic->Canvas()->FillRect(RECT{0, 0, 2, 2});
  pic->Canvas()->Brush()->SetColor(clLime);
  pic->Canvas()->FillRect(RECT{0, 2, 5, 3});
  f.t.SetBackgroundOffsetX(3);
  f.t.SetBackgroundOffsetY(-1);
  f.t.TreeOptions()->SetPaintOptions(f.t.TreeOptions()->PaintOptions() + TGVPaintOptions{toShowBackground});
  auto expected = [](int X, int Y) {
    const int px = ((X - 3) % 5 + 5) % 5, py = ((Y + 1) % 3 + 3) % 3;
    return py == 2 ? RGB(0, 255, 0) : px < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255);
  };
  const RECT window{7, 4, 7 + 150, 4 + H};  // also a window that starts inside the tree area
  goldens::Canvas all(150, H, RGB(255, 0, 255));
  f.PaintInto(all, 0x3F, window);
  // Rows (x beyond the lines and buttons) and the area below the last row (from y 126).
  for (int y : {4, 20, 57, 125, 126, 127, 160})
    for (int x = 60; x < 70; ++x) EXPECT_EQ(Px(all, x - 7, y - 4), expected(x, y)) << x << "," << y;
  // Without poBackground (as a drag image asks) the tree colour shows.
  goldens::Canvas plain(150, H, RGB(255, 0, 255));
  f.PaintInto(plain, 0x3E, window);
  EXPECT_EQ(Px(plain, 60, 60), RGB(255, 255, 255));
}

// A list switched off and on while it is being filled (the redraw off): once the update ends
// the screen shows the header and the scroll bar in the state the tree is in, as a fresh
// print of the whole window does.
TEST(TreePaint, AnEnabledChangeInsideAnUpdateRepaintsTheHeaderAndScrollBarAtItsEnd) {
  struct Case {
    const char* Name;
    bool Before, After;
  };
  for (const Case& c : {Case{"switched on", false, true}, Case{"switched off", true, false}}) {
    SCOPED_TRACE(c.Name);
    TForm form{nullptr};
    form.SetBounds(40, 40, 300, 260);
    PaintFixture f;
    f.t.SetParent(&form);
    for (int i = 0; i < 30; ++i) f.t.AddChild(nullptr);  // rows enough for a scroll bar
    TGVHeader* h = f.t.Header();
    h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible});
    for (int i = 0; i < 2; ++i) h->Columns()->AddColumn()->SetWidth(90);
    (*h->Columns())[0]->SetText(u"Name");
    (*h->Columns())[1]->SetText(u"Size");
    f.t.SetEnabled(c.Before);
    form.Show();
    windriver::Pump();
    f.t.BeginUpdate();
    f.t.SetEnabled(c.After);
    f.t.EndUpdate();
    windriver::Pump();
    HWND hw = f.t.Handle();
    ASSERT_NE(GetWindowLongW(hw, GWL_STYLE) & WS_VSCROLL, 0);
    RECT wr;
    GetWindowRect(hw, &wr);
    RECT client;
    GetClientRect(hw, &client);
    POINT origin{0, 0};
    ClientToScreen(hw, &origin);
    const int cx = origin.x - wr.left, cy = origin.y - wr.top;
    const RECT header = f.t.HeaderRect();
    int headerDiffers = 0, scrollDiffers = 0;
    ForEachScreenAndPrintPixel(hw, [&](int X, int Y, COLORREF Screen, COLORREF Printed) {
      if (Screen == Printed) return;
      if (PtInRect(&header, POINT{X, Y})) ++headerDiffers;
      else if (X >= cx + client.right && Y >= cy) ++scrollDiffers;
    });
    EXPECT_EQ(headerDiffers, 0);
    EXPECT_EQ(scrollDiffers, 0);
  }
}
