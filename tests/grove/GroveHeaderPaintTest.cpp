// Header painting in the four styles (normal, hot, pressed, disabled and right-to-left
// cells, a glyph, sort arrows, drop marks) against a golden image, and the text
// shortening it uses.
#include "platform/gui/Forms.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

using grovetest::TTestTree;

namespace {

// Paints headers into off-screen canvases and checks the result pixel by pixel. BuildPaintSample
// prepares six columns once, and PaintAllStyles then paints them eight times into one stacked
// canvas, which the first test compares with the golden image and, with theme awareness off and
// on, with itself. The other tests measure ShortenString against real text extents and let
// owner-draw handlers fill cells with plain colours. Canvases start in a colour the checks can
// tell from paint, so an untouched pixel is recognisable.
constexpr int HeaderWidth = 420, RowHeight = 17;

// Six columns of 70 pixels fill the 420 pixels of HeaderWidth exactly, so no empty header area is
// left at the right.
void BuildPaintSample(TTestTree& T, TCustomImageList& Glyphs) {
  T.SetBounds(0, 0, HeaderWidth, 100);
  TGVHeader* h = T.Header();
  h->SetImages(&Glyphs);
  h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible, hoHotTrack, hoShowImages});
  h->Font()->SetName("DejaVu Sans");
  h->Font()->SetHeight(-11);
  const char16_t* captions[] = {u"Normal",
                                u"Hot",
                                u"Pressed",
                                u"Disabled",
                                u"\u05e2\u05d1\u05e8\u05d9\u05ea",
                                u"A caption far too long for its cell"};
  for (const char16_t* caption : captions) {
    TGroveTreeColumn* c = h->Columns()->AddColumn();
    c->SetText(caption);
    c->SetWidth(70);
  }
  (*h->Columns())[0]->SetImageIndex(0);
  (*h->Columns())[3]->SetOptions((*h->Columns())[3]->Options() - TGVColumnOptions{coEnabled});
  (*h->Columns())[4]->SetBiDiMode(bdRightToLeft);
  (*h->Columns())[4]->SetImageIndex(0);
  // The header rectangle must be current before the hot and pressed columns are looked up from
  // points. The header lies above the client area, hence the negative y; x 75 falls into column 1
  // (70 to 139) and x 145 into column 2 (140 to 209).
  T.UpdateHeaderRect();
  h->Columns()->UpdateHotColumn({75, -5});
  h->Columns()->UpdatePressedColumn({145, -5});
}

}  // namespace

namespace {

// The four styles, each twice: sort arrow ascending on the normal cell with a drop mark
// before the long caption, then descending on the pressed cell with a mark after the hot one.
void PaintAllStyles(TTestTree& T, goldens::Canvas& All) {
  TGroveTreeColumns* c = T.Header()->Columns();
  for (TGVHeaderStyle style : {hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle}) {
    T.Header()->SetStyle(style);
    for (int pass = 0; pass < 2; ++pass) {
      T.Header()->SetSortColumn(pass == 0 ? 0 : 2);
      T.Header()->SetSortDirection(pass == 0 ? sdAscending : sdDescending);
      c->SetDropTarget(pass == 0 ? 5 : 1, pass == 0);
      // A fresh magenta canvas for each pass keeps pixels of the previous style from showing
      // through where the header paints nothing.
      goldens::Canvas row(HeaderWidth, RowHeight, RGB(255, 0, 255));
      c->PaintHeader(row.dc(), RECT{0, 0, HeaderWidth, RowHeight}, 0);
      // Stacks the rows with a two-pixel magenta gap. The style's enumerator value takes part in
      // the offset, so the four styles must be 0 to 3: style 3 in pass 1 lands at 7 * 19 = 133,
      // and its 17 rows still fit the 152-pixel canvas.
      BitBlt(All.dc(), 0, (style * 2 + pass) * (RowHeight + 2), HeaderWidth, RowHeight, row.dc(), 0, 0, SRCCOPY);
    }
  }
}

bool SamePixels(HDC A, HDC B, int W, int H) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (GetPixel(A, x, y) != GetPixel(B, x, y)) return false;
  return true;
}

}  // namespace

TEST(HeaderPaint, FourStylesMatchTheGolden) {
  TTestTree t;
  TCustomImageList glyphs(16, 16);
  {
    // A green square with a yellow 8 by 8 centre, so that a shifted or clipped glyph shows in the
    // image.
    TBitmap glyph;
    glyph.SetSize(16, 16);
    glyph.Canvas()->Brush()->SetColor(clGreen);
    glyph.Canvas()->FillRect(RECT{0, 0, 16, 16});
    glyph.Canvas()->Brush()->SetColor(clYellow);
    glyph.Canvas()->FillRect(RECT{4, 4, 12, 12});
    glyphs.Add(&glyph, nullptr);
  }
  BuildPaintSample(t, glyphs);
  t.Header()->SetOptions(t.Header()->Options() + TGVHeaderOptions{hoShowSortGlyphs});
  TGroveTreeColumns* c = t.Header()->Columns();
  // Checks the sample's states first, as otherwise a failed lookup would appear as an unexplained
  // difference from the golden image.
  ASSERT_EQ(c->HotColumn(), 1);
  ASSERT_EQ(c->PressedColumn(), 2);
  const int height = 8 * (RowHeight + 2);
  goldens::Canvas all(HeaderWidth, height, RGB(255, 0, 255));
  PaintAllStyles(t, all);
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/header_styles", 8, 60));
  // Without visual styles the theme-aware header paints the classic look, pixel for pixel.
  // (With a window the header starts inside the frame, so both looks are painted there.)
  TForm form(nullptr);
  t.SetParent(&form);
  t.HandleNeeded();
  t.UpdateHeaderRect();
  // Indexed by the bool of the loop below: 0 without theme awareness, 1 with it.
  goldens::Canvas looks[2] = {{HeaderWidth, height, RGB(255, 0, 255)}, {HeaderWidth, height, RGB(255, 0, 255)}};
  for (bool aware : {false, true}) {
    TGVPaintOptions o = t.TreeOptions()->PaintOptions();
    if (aware) o.Include(toThemeAware);
    else o.Exclude(toThemeAware);
    t.TreeOptions()->SetPaintOptions(o);
    // PaintAllStyles sets style, sort column, direction and drop mark anew for each row, so the
    // second round doesn't inherit anything from the first.
    PaintAllStyles(t, looks[aware]);
    EXPECT_FALSE(t.HasState(TGroveTreeState::UseThemes));
  }
  EXPECT_TRUE(SamePixels(looks[0].dc(), looks[1].dc(), HeaderWidth, height));
  // The form was declared after the tree and is destroyed first, so the tree is detached before
  // that. The header rectangle is then worked out again for a tree without a parent.
  t.SetParent(nullptr);
  t.UpdateHeaderRect();
  // Painting a part leaves the rest of the target alone.
  goldens::Canvas part(HeaderWidth, RowHeight, RGB(255, 0, 255));
  // The right edge is exclusive: 99 and 200 are the nearest pixels outside the rectangle.
  c->PaintHeader(part.dc(), RECT{100, 0, 200, RowHeight}, 0);
  EXPECT_EQ(GetPixel(part.dc(), 99, 5), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(part.dc(), 200, 5), RGB(255, 0, 255));
  EXPECT_NE(GetPixel(part.dc(), 150, 5), RGB(255, 0, 255));
}

TEST(HeaderPaint, ShortenStringKeepsWhatFitsWithAnEllipsis) {
  HDC dc = CreateCompatibleDC(nullptr);
  TFont font;
  font.SetName("DejaVu Sans Mono");
  font.SetHeight(-12);
  SelectObject(dc, font.Handle());
  SIZE abc{}, dots{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(u"abc"), 3, &abc);
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(u"..."), 3, &dots);
  // The exact width of "abc...". In a monospaced font it equals the width of "abcdef", yet the
  // short form is expected: ShortenString does not test whether the whole text fits, so a caller
  // has to do that first.
  int width = abc.cx + dots.cx;
  EXPECT_EQ(ShortenString(dc, u"abcdef", width, false), u"abc...");
  // One spare pixel is not enough for a fourth letter.
  EXPECT_EQ(ShortenString(dc, u"abcdef", width + 1, false), u"abc...");
  // With true the ellipsis goes first and the end of the text is kept.
  EXPECT_EQ(ShortenString(dc, u"abcdef", width, true), u"...def");
  // Room for the dots but for no letter gives an empty string, not a bare ellipsis.
  EXPECT_EQ(ShortenString(dc, u"abcdef", dots.cx, false), u"");
  EXPECT_EQ(ShortenString(dc, u"abcdef", 0, false), u"");
  EXPECT_EQ(ShortenString(dc, u"", 500, false), u"");
  EXPECT_EQ(ShortenString(dc, u"abcdef", width, false, 1000), u"");
  DeleteDC(dc);
}

TEST(HeaderPaint, OwnerDrawingPaintsCellsAndClaimedElements) {
  TTestTree t;
  t.SetBounds(0, 0, 300, 100);
  TGVHeader* h = t.Header();
  h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible, hoOwnerDraw});
  for (int i = 0; i < 3; ++i) {
    TGroveTreeColumn* c = h->Columns()->AddColumn();
    c->SetText(u"Caption");
    c->SetWidth(100);
  }
  (*h->Columns())[1]->SetStyle(vsOwnerDraw);
  t.UpdateHeaderRect();
  std::vector<TGroveTreeColumn*> drawn;
  // Fills the whole cell it is given, so the pixel checks below can tell an owner-drawn cell from
  // a normal one.
  t.OnHeaderDraw = [&](TGVHeader*, TCanvas* Canvas, TGroveTreeColumn* Column, const RECT& R, bool, bool,
                       TGVDropMarkMode) {
    drawn.push_back(Column);
    Canvas->Brush()->SetColor(clRed);
    Canvas->FillRect(R);
  };
  goldens::Canvas simple(300, RowHeight, RGB(0, 0, 0));
  h->Columns()->PaintHeader(simple.dc(), RECT{0, 0, 300, RowHeight}, 0);
  // Only column 1 has the owner-draw style. It covers x 100 to 199, so pixel 150 is red while
  // pixel 50 in column 0 is not.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (*h->Columns())[1]);
  EXPECT_EQ(GetPixel(simple.dc(), 150, 8), RGB(255, 0, 0));
  EXPECT_NE(GetPixel(simple.dc(), 50, 8), RGB(255, 0, 0));

  // Advanced: the background and the first caption are the application's.
  std::vector<std::pair<TGroveTreeColumn*, THeaderPaintElements>> advanced;
  // Asked for the background with a null Column and for cells with their column. What is included
  // here is handed to OnAdvancedHeaderDraw; the rest stays with the header.
  t.OnHeaderDrawQueryElements = [&](TGVHeader*, THeaderPaintInfo& Info, THeaderPaintElements& Elements) {
    if (!Info.Column) Elements.Include(hpeBackground);
    if (Info.Column == (*h->Columns())[0]) Elements.Include(hpeText);
  };
  RECT caption{};
  t.OnAdvancedHeaderDraw = [&](TGVHeader*, THeaderPaintInfo& Info, THeaderPaintElements Elements) {
    advanced.emplace_back(Info.Column, Elements);
    // Keeps the text rectangle for the pixel check; with one caption claimed, it is written once.
    if (Info.Column) caption = Info.TextRectangle;
    Info.TargetCanvas->Brush()->SetColor(Info.Column ? clBlue : clLime);
    Info.TargetCanvas->FillRect(Info.Column ? Info.TextRectangle : Info.PaintRectangle);
  };
  goldens::Canvas adv(300, RowHeight, RGB(0, 0, 0));
  h->Columns()->PaintHeader(adv.dc(), RECT{0, 0, 300, RowHeight}, 0);
  // Two calls in painting order: the background has to come before the caption, or it would cover
  // it.
  ASSERT_EQ(advanced.size(), 2u);
  EXPECT_EQ(advanced[0].first, nullptr);
  EXPECT_EQ(advanced[0].second, THeaderPaintElements{hpeBackground});
  EXPECT_EQ(advanced[1].first, (*h->Columns())[0]);
  EXPECT_EQ(advanced[1].second, THeaderPaintElements{hpeText});
  EXPECT_GT(caption.right, caption.left);
  EXPECT_EQ(GetPixel(adv.dc(), (caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2), RGB(0, 0, 255));
  // With the advanced pair set, simple owner drawing is off: the owner-draw cell paints normally.
  EXPECT_EQ(drawn.size(), 1u);
}
