// The six tab painters: the common steps of one tab (background, frame, close button,
// contents), the strip background and the scroll buttons in the base, metrics and
// shapes per style.
#include <algorithm>

#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/UxTheme.h"

namespace {

// Follows GDI's LineTo rule that the end pixel itself is not drawn. That is why the frame code
// below often passes an end one step past the last pixel it wants, or lets the next line start on
// the pixel the previous one left out.
void HuePgLine(TCanvas* C, int X1, int Y1, int X2, int Y2, TColor Color) {
  C->Pen()->SetColor(Color);
  C->MoveTo(X1, Y1);
  C->LineTo(X2, Y2);
}

// ColorToRGB comes first because Color may be a system colour constant rather than plain RGB. Each
// channel is clamped only at the top: with By = 20 a channel of 200 becomes 220, and 250 would
// become 270 and is held at 255. A negative By has no lower guard.
TColor HuePgLighter(TColor Color, int By) {
  const COLORREF c = ColorToRGB(Color);
  return static_cast<TColor>(
      RGB(std::min(255, GetRValue(c) + By), std::min(255, GetGValue(c) + By), std::min(255, GetBValue(c) + By)));
}

}  // namespace

// ---------------------------------------------------------------------------------
// The common drawing

THuePageControl* THueTab::Control() const { return FOwner->PageControl(); }
bool THueTab::Themed() const { return Control()->IsThemed(); }
THueTabPosition THueTab::Position() const { return Control()->TabPosition(); }
// Flat controls use the softer shadow as the dark side. In the 3D look this darker colour is the
// outer line, and several painters add a clBtnShadow line just inside it.
TColor THueTab::DarkEdge() const { return Control()->Flat() ? clBtnShadow : cl3DDkShadow; }

// A page with its own colour keeps it whether it is active or not; the control's active and
// inactive colours apply only to the other pages.
TColor THueTab::TabFillColor(THueTabSheet* Page) const {
  if (Page->UseTabColor()) return Page->TabColor();
  return Page == Control()->ActivePage() ? Control()->ActiveTabColor() : Control()->InactiveTabColor();
}

// Rect is a private copy that narrows as the steps run. FillTab gets it by value, so its
// adjustments stay inside; DrawTabFrame and DrawCloseButton take it by reference and cut off what
// they used, and the contents get the remainder. Changing the order of these steps therefore
// changes the layout. def is set back to true before each DoDrawTab call, so suppressing one stage
// does not suppress the next.
void THueTab::PaintTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  bool def = true;
  pc->DoDrawTab(Canvas, Page, Rect, tdsBackground, def);
  if (def) FillTab(Canvas, Rect, Page);
  def = true;
  pc->DoDrawTab(Canvas, Page, Rect, tdsFrame, def);
  if (def) DrawTabFrame(Canvas, Rect, Page);
  if (FOwner->ShowsCloseButton(Page)) DrawCloseButton(Canvas, Rect, Page);
  // Two pixels of air between frame and contents. The matching inflate after the contents step
  // undoes it, so AfterTabPaint sees the rectangle as the frame and close button left it.
  InflateRect(&Rect, -2, -2);
  def = true;
  pc->DoDrawTab(Canvas, Page, Rect, tdsContents, def);
  if (def) DrawTabContents(Canvas, Rect, Page);
  InflateRect(&Rect, 2, 2);
  // Runs even when a stage was suppressed, because THueAngledTab::FillTab leaves a clip region on
  // the canvas that has to be removed before anything else is drawn.
  AfterTabPaint(Canvas, Rect, Page);
  Page->FPainted = true;
}

// Hook for the space between two tabs. The base leaves X and Y alone, so tabs touch; overrides
// move the coordinate that runs along the row and may draw a separator there.
void THueTab::AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) {
  (void)Canvas, (void)X, (void)Y, (void)RowHeight, (void)ColumnWidth;
}

// Called in pairs: After = false gives the area to fill, After = true undoes it. For example
// {0,0,80,20} becomes {1,1,79,19}, which spares the one-pixel frame, and then {0,0,80,20} again.
// An override has to keep the two directions exact opposites.
void THueTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  (void)Page;
  const int d = After ? 1 : -1;
  InflateRect(&Rect, d, d);
}

// Unthemed strips get a plain colour. Themed ones are painted by the parent through WM_ERASEBKGND;
// without a parent that has a window handle, nothing is drawn.
void THueTab::FillStrip(TCanvas* Canvas, const RECT& Rect) {
  THuePageControl* pc = Control();
  if (!Themed()) {
    Canvas->Brush()->SetColor(pc->TabBkColor());
    Canvas->FillRect(Rect);
    return;
  }
  // The parent's background shows through the themed strip.
  if (!pc->Parent() || !pc->Parent()->HandleAllocated()) return;
  HDC dc = Canvas->Handle();
  SetMapMode(dc, MM_ANISOTROPIC);
  POINT old{};
  // Moves the origin so the parent, drawing in its own coordinates, lands in the right place. With
  // the control at Left = 30 and Rect.left = 0 the origin becomes -30, and the parent's x = 30
  // falls on x = 0 of this canvas. The old origin is kept in order to put it back after the
  // message.
  SetViewportOrgEx(dc, -(Rect.left + pc->Left()), -(Rect.top + pc->Top()), &old);
  SendMessageW(pc->Parent()->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
  SetMapMode(dc, MM_TEXT);
}

void THueTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  AdjustFillRect(false, Rect, Page);
  // With an image form at run time the colour fill is skipped and the pixels already there stay.
  // In the designer the colour is used even if an image form is set.
  if (!Control()->ImageForm() || Control()->ComponentState().Contains(csDesigning)) {
    Canvas->Brush()->SetColor(TabFillColor(Page));
    Canvas->FillRect(Rect);
  }
  AdjustFillRect(true, Rect, Page);
}

// Lays out the image first, takes its space off Rect, then centres the caption in what is left. On
// side tabs with vertical captions the layout runs along the tab's height: downwards from the top
// for etpRight, upwards from the bottom for etpLeft.
void THueTab::DrawTabContents(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  // Kept because Rect shrinks by margin and image below, while the focus frame has to go round the
  // whole contents area.
  const RECT handed = Rect;
  FOwner->SelectTabFont(Canvas, Page);
  // Has to follow SelectTabFont, so the grey of a disabled tab is applied on top of the font
  // chosen for the page.
  if (!Page->TabEnabled()) Canvas->Font()->SetColor(clBtnShadow);
  const THueTabPosition pos = Position();
  const bool vertical = (pos == etpRight || pos == etpLeft) && pc->VerticalSideCaptions();
  const int m = GetContentMargin();
  if (vertical) {
    Rect.top += m;
    Rect.bottom -= m;
  } else {
    Rect.left += m;
    Rect.right -= m;
  }
  HDC dc = Canvas->Handle();
  if (pc->Images() && pc->ShowImages()) {
    TCustomImageList* il = pc->Images();
    const int iw = il->Width(), ih = il->Height();
    int index = Page->ImageIndex();
    // index goes in as the page's own image index and is read again afterwards, so the control can
    // substitute another image here. The result is range-checked before it is drawn.
    pc->DoGetImageIndex(Page->PageIndex(), index);
    int ix, iy;
    if (!vertical) {
      ix = Rect.left;
      // Centres the image, but never starts above the area: height 20 with a 16-pixel image gives
      // an offset of 2, while a 24-pixel image would give -2 and is pinned to the top.
      iy = std::max<int>(Rect.top, Rect.top + (Rect.bottom - Rect.top - ih) / 2);
    } else if (pos == etpRight) {
      ix = Rect.left + (Rect.right - Rect.left - iw) / 2;
      iy = Rect.top;
    } else {
      ix = Rect.left + (Rect.right - Rect.left - iw) / 2;
      iy = std::max<int>(Rect.top, Rect.bottom - ih);
    }
    if (index >= 0 && index < il->Count()) {
      // Through a bitmap holding the tab's pixels, so masked images blend with the tab.
      TBitmap work;
      work.SetSize(iw, ih);
      BitBlt(work.Canvas()->Handle(), 0, 0, iw, ih, dc, ix, iy, SRCCOPY);
      il->Draw(work.Canvas(), 0, 0, index, true);
      BitBlt(dc, ix, iy, iw, ih, work.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    // Space for the image is taken even when the index was out of range and nothing was drawn, so
    // captions keep the same layout across tabs with and without an image. A 16-pixel image moves
    // the caption area by 20.
    if (!vertical) Rect.left += iw + 4;
    else if (pos == etpRight) Rect.top += ih + 4;
    else Rect.bottom -= ih + 4;
  }
  const std::u16string& caption = Page->Caption();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Canvas->Font()->Color()));
  if (!caption.empty()) {
    SIZE ext{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(caption.c_str()), static_cast<int>(caption.size()), &ext);
    if (!vertical) {
      // DrawTextWide is handed a writable buffer, so it works on a copy and the page's caption is
      // left alone. The first call only measures, the second draws.
      std::u16string text = caption;
      RECT tr = Rect;
      DrawTextWide(dc, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()), tr,
                   DT_SINGLELINE | DT_CALCRECT);
      const int th = tr.bottom - tr.top, tw = tr.right - tr.left;
      RECT at = Rect;
      // A caption too long for the tab starts at the left edge instead of being centred, so its
      // beginning stays visible. In a 100-pixel area, 60 pixels of text start at 20; 140 pixels
      // would start at -20 and are moved to 0.
      at.left = std::max<LONG>(Rect.left, Rect.left + (Rect.right - Rect.left - tw) / 2);
      at.top = std::max<LONG>(Rect.top, Rect.top + (Rect.bottom - Rect.top - th) / 2);
      DrawTextWide(dc, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()), at, DT_SINGLELINE);
    } else {
      // The text extent is measured unrotated, so its width runs along the tab's height and its
      // height across the tab's width. With an area 24 wide and 100 high and text of 60 by 14, off
      // is 5 and offAlong is 20. Both are held at zero or more, and ETO_CLIPPED cuts off any
      // excess.
      const int along = ext.cx, across = ext.cy;
      const int off = std::max<int>(0, ((Rect.right - Rect.left) - across) / 2);
      const int offAlong = std::max<int>(0, ((Rect.bottom - Rect.top) - along) / 2);
      // The start corner follows the reading direction: text on the right side begins near the top
      // right and runs down, text on the left begins near the bottom left and runs up. The font
      // picked by SelectTabFont has to be rotated to match.
      if (pos == etpRight)
        ExtTextOutW(dc, Rect.right - off, Rect.top + offAlong, ETO_CLIPPED, &Rect,
                    reinterpret_cast<const WCHAR*>(caption.c_str()), static_cast<UINT>(caption.size()), nullptr);
      else
        ExtTextOutW(dc, Rect.left + off, Rect.bottom - offAlong, ETO_CLIPPED, &Rect,
                    reinterpret_cast<const WCHAR*>(caption.c_str()), static_cast<UINT>(caption.size()), nullptr);
    }
  }
  if (pc->DrawFocus() && pc->Focused() && Page == pc->ActivePage()) {
    Canvas->Pen()->SetColor(pc->Font()->Color());
    DrawDottedFrame(Canvas, handed);
  }
}

// Places the button at the end of the caption's reading direction: right edge for horizontal tabs,
// bottom for etpRight, top for etpLeft. It then cuts that part off Rect, so the contents drawn
// next keep clear of it.
void THueTab::DrawCloseButton(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  int W = GetSystemMetrics(SM_CXMENUSIZE), H = GetSystemMetrics(SM_CYMENUSIZE);
  // A tab too short for the system menu button size gets a smaller button. W has to be changed
  // first, while H still holds the old height: with W = H = 19 and a tab 18 high, room is 14 and
  // both become 14. Neither drops below zero.
  const int room = (Rect.bottom - Rect.top) - 4;
  if (room < H) {
    W = std::max(0, W + room - H);
    H = std::max(0, room);
  }
  RECT b{};
  switch (Position()) {
    case etpTop:
      b = RECT{Rect.right - 2 - W, Rect.top + 2, Rect.right - 2, Rect.top + 2 + H};
      Rect.right = b.left;
      break;
    case etpBottom:
      b = RECT{Rect.right - 2 - H, Rect.bottom - 2 - H, Rect.right - 2, Rect.bottom - 2};
      Rect.right = b.left;
      break;
    case etpRight:
      b = RECT{Rect.right - H + 2, Rect.bottom - H + 2, Rect.right - 2, Rect.bottom - 2};
      Rect.bottom = b.top;
      break;
    case etpLeft:
      b = RECT{Rect.left + 2, Rect.top + 2, Rect.left + W - 2, Rect.top + H - 2};
      Rect.top = b.bottom;
      break;
  }
  // Slanted tabs need the button further in, away from the sloping sides. The table is indexed by
  // Position(), so its rows must stay in the numeric order of THueTabPosition. Rect has already
  // been cut at this point, so only the button moves.
  if (pc->Style() == etsAngledTabs) {
    static const POINT moves[] = {{-4, 4}, {-4, -4}, {-4, -4}, {4, 4}};
    const POINT mv = moves[Position()];
    OffsetRect(&b, mv.x, mv.y);
  }
  // Stored after the shift for angled tabs, so the recorded rectangle is the one actually drawn.
  Page->FCloseButtonRect = b;
  const bool down = Page->FCloseButtonDown && Page == pc->ActivePage();
  if (Themed() && pc->WindowTheme()) {
    DrawThemeBackground(pc->WindowTheme(), Canvas->Handle(), 18, down ? 3 : 1, &b, nullptr);
    return;
  }
  DrawButtonFrame(Canvas->Handle(), b, !pc->Flat(), down, pc->Color(), false);
  // Each stroke of the cross is drawn twice, one pixel apart, to make it two pixels thick. For b =
  // {0,0,15,15} the falling stroke goes from (4,4) towards (10,10) and again from (5,4) towards
  // (11,10). The rising stroke starts at row 9 and stops before row 3, so both cover rows 4 to 9.
  for (const POINT ab : {POINT{4, 5}, POINT{5, 4}}) {
    HuePgLine(Canvas, b.left + ab.x, b.top + 4, b.right - ab.y, b.bottom - 5, clBtnText);
    HuePgLine(Canvas, b.left + ab.x, b.bottom - 6, b.right - ab.y, b.top + 3, clBtnText);
  }
}

// ScrollState() is one number for both buttons: 2 means the previous button is held down and 5 the
// next one. A disabled button shows its disabled state even then. The arrow directions for
// etpRight and etpLeft are mirror images of each other, in the themed parts as well as in the
// classic arrows.
void THueTab::DrawScrollButtons(TCanvas* Canvas, const RECT& PrevRect, const RECT& NextRect, bool PrevEnabled,
                                bool NextEnabled) {
  THuePageControl* pc = Control();
  const THueTabPosition pos = Position();
  const bool horiz = pos == etpTop || pos == etpBottom;
  const int state = pc->ScrollState();
  if (Themed() && pc->SpinTheme()) {
    const int prevPart = horiz ? 4 : pos == etpRight ? 1 : 2;
    const int nextPart = horiz ? 3 : pos == etpRight ? 2 : 1;
    const int ps = !PrevEnabled ? 4 : state == 2 ? 3 : 1;
    const int ns = !NextEnabled ? 4 : state == 5 ? 3 : 1;
    DrawThemeBackground(pc->SpinTheme(), Canvas->Handle(), prevPart, ps, &PrevRect, nullptr);
    DrawThemeBackground(pc->SpinTheme(), Canvas->Handle(), nextPart, ns, &NextRect, nullptr);
    return;
  }
  const int prevDir = horiz ? 0 : pos == etpRight ? 1 : 3;
  const int nextDir = horiz ? 2 : pos == etpRight ? 3 : 1;
  for (int k = 0; k < 2; ++k) {
    const RECT& r = k == 0 ? PrevRect : NextRect;
    const bool down = state == (k == 0 ? 2 : 5);
    Canvas->Brush()->SetColor(pc->Color());
    Canvas->FillRect(r);
    DrawButtonFrame(Canvas->Handle(), r, !pc->Flat(), down, pc->Color(), false);
    DrawArrow(Canvas, k == 0 ? prevDir : nextDir, r, clBtnText, k == 0 ? PrevEnabled : NextEnabled);
  }
}

// Tests run in order of priority: disabled, active, hot, pressed, plain. A tab that is both hot
// and pressed is therefore drawn as hot, and a disabled active tab does not get the active part.
// BodyWhenNormal swaps in another part for plain tabs only. On return Rect holds the theme's
// content area, which the close button and contents use next.
void THueTab::DrawThemedTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page, bool BodyWhenNormal) {
  THuePageControl* pc = Control();
  int part = 1, state;
  if (!Page->TabEnabled()) {
    state = 4;
  } else if (Page == pc->ActivePage()) {
    part = 5;
    state = 3;
  } else if (Page == pc->HotTab()) {
    state = 2;
  } else if (Page == pc->PressedTab()) {
    state = 5;
  } else {
    state = 1;
  }
  if (BodyWhenNormal && part == 1 && state == 1) {
    part = 10;
    state = 0;
  }
  // The tab is drawn one pixel taller than its rectangle, towards the pages, and the pixel is
  // taken off the content area again below.
  ++Rect.bottom;
  DrawThemeBackground(pc->Theme(), Canvas->Handle(), part, state, &Rect, nullptr);
  RECT content = Rect;
  GetThemeBackgroundContentRect(pc->Theme(), Canvas->Handle(), part, state, &Rect, &content);
  Rect = content;
  --Rect.bottom;
}

// Draws three sides and leaves the one facing the pages open. Light falls on the top and left
// sides, dark on the right and bottom. The lines chain so that each corner left out by one is the
// start of the next: for etpTop the left line stops before (left, top), where the top line begins.
void THueTab::DrawOuterSides(TCanvas* Canvas, const RECT& R, TColor Light, TColor Dark) {
  switch (Position()) {
    case etpTop:
      HuePgLine(Canvas, R.left, R.bottom, R.left, R.top, Light);
      HuePgLine(Canvas, R.left, R.top, R.right - 1, R.top, Light);
      HuePgLine(Canvas, R.right - 1, R.top, R.right - 1, R.bottom, Dark);
      break;
    case etpBottom:
      HuePgLine(Canvas, R.left, R.top, R.left, R.bottom - 1, Light);
      HuePgLine(Canvas, R.left, R.bottom - 1, R.right - 1, R.bottom - 1, Dark);
      HuePgLine(Canvas, R.right - 1, R.bottom - 1, R.right - 1, R.top - 1, Dark);
      break;
    case etpRight:
      HuePgLine(Canvas, R.left, R.top, R.right - 1, R.top, Light);
      HuePgLine(Canvas, R.right - 1, R.top, R.right - 1, R.bottom - 1, Dark);
      HuePgLine(Canvas, R.right - 1, R.bottom - 1, R.left - 1, R.bottom - 1, Dark);
      break;
    case etpLeft:
      HuePgLine(Canvas, R.right, R.top, R.left, R.top, Light);
      HuePgLine(Canvas, R.left, R.top, R.left, R.bottom - 1, Light);
      HuePgLine(Canvas, R.left, R.bottom - 1, R.right, R.bottom - 1, Dark);
      break;
  }
}

void THueTab::DrawClassicEdge(TCanvas* Canvas, const RECT& Rect, TColor Near, TColor Far) {
  // The page-side line of the strip, open where the active tab meets the pages.
  THuePageControl* pc = Control();
  THueTabSheet* active = pc->ActivePage();
  RECT gap{};
  // Without an active tab that has been painted, the gap stays empty and segment draws an unbroken
  // line.
  if (active && active->Painted()) gap = active->TabRect();
  // Draws a line from a1 to a2 minus the active tab's extent. With a strip from 0 to 200 and a tab
  // from 40 to 90 it draws 0 to 40 and 90 to 200. The min and max handle a tab scrolled out of the
  // strip: at 250 to 290 the first piece is cut back to 200 and the second is not drawn, so the
  // line is whole.
  auto segment = [&](int a1, int a2, int fixed, bool horizontal, TColor c) {
    if (horizontal) {
      if (gap.right > gap.left) {
        if (gap.left > a1) HuePgLine(Canvas, a1, fixed, std::min<int>(gap.left, a2), fixed, c);
        if (gap.right < a2) HuePgLine(Canvas, std::max<int>(gap.right, a1), fixed, a2, fixed, c);
      } else {
        HuePgLine(Canvas, a1, fixed, a2, fixed, c);
      }
    } else if (gap.bottom > gap.top) {
      if (gap.top > a1) HuePgLine(Canvas, fixed, a1, fixed, std::min<int>(gap.top, a2), c);
      if (gap.bottom < a2) HuePgLine(Canvas, fixed, std::max<int>(gap.bottom, a1), fixed, a2, c);
    } else {
      HuePgLine(Canvas, fixed, a1, fixed, a2, c);
    }
  };
  switch (Position()) {
    case etpTop: segment(Rect.left, Rect.right, Rect.bottom - 1, true, Near); break;
    case etpBottom:
      segment(Rect.left, Rect.right, Rect.top, true, Far);
      // The bottom and right positions have a two-line edge, with a shadow line further out from
      // the pages. Passing the same colour as Near and Far asks for a single line, which is what
      // TEl2DFlatTab does.
      if (Far != Near) segment(Rect.left, Rect.right, Rect.top + 1, true, clBtnShadow);
      break;
    case etpRight:
      segment(Rect.top, Rect.bottom, Rect.left, false, Far);
      if (Far != Near) segment(Rect.top, Rect.bottom, Rect.left + 1, false, clBtnShadow);
      break;
    case etpLeft: segment(Rect.top, Rect.bottom, Rect.right - 1, false, Near); break;
  }
}

// Themed sizes use the margins of the same part and state that DrawThemedTabFrame picks for the
// active tab, so the contents fit inside its frame. Otherwise Extra is added in both directions.
void THueTab::TabClassSize(SIZE& Size, int Extra) {
  if (Themed()) {
    AddThemeMargins(Size, Control()->Theme(), 5, 3);
    return;
  }
  Size.cx += Extra;
  Size.cy += Extra;
}

// Finds the margins by asking for the content area of a 100 by 100 sample. If that is {3,2,97,98},
// mx is 6 and my is 4, and a size of 60 by 16 becomes 66 by 20. On side tabs the two are swapped.
// With no theme handle the size is left unchanged.
void THueTab::AddThemeMargins(SIZE& Size, HTHEME Theme, int Part, int State) {
  if (!Theme) return;
  RECT bounds{0, 0, 100, 100}, content = bounds;
  GetThemeBackgroundContentRect(Theme, nullptr, Part, State, &bounds, &content);
  int mx = (content.left - bounds.left) + (bounds.right - content.right);
  int my = (content.top - bounds.top) + (bounds.bottom - content.bottom);
  if (Position() == etpLeft || Position() == etpRight) std::swap(mx, my);
  Size.cx += mx;
  Size.cy += my;
}

// ---------------------------------------------------------------------------------
// etsTabs

void THueStdTab::AdjustTabRect(bool Active, RECT& Rect) {
  // The active tab grows over its neighbours and away from the pages so that it looks raised. At
  // the top, {10,4,70,24} becomes {8,2,72,24}; the bottom, on the page side, stays put.
  if (!Active) return;
  switch (Position()) {
    case etpTop: Rect.top -= 2, Rect.left -= 2, Rect.right += 2; break;
    case etpBottom: Rect.top -= 1, Rect.bottom += 2, Rect.left -= 2, Rect.right += 2; break;
    case etpRight: Rect.right += 2, Rect.bottom += 2, Rect.top -= 2; break;
    case etpLeft: Rect.left -= 2, Rect.bottom += 2, Rect.top -= 2; break;
  }
}

void THueStdTab::AdjustTabSize(SIZE& Size) { TabClassSize(Size, 2); }

// The active tab's fill is stretched back towards the pages after the base has shrunk it, so no
// frame-wide gap is left there. At the top {0,0,80,20} becomes {1,1,79,19} and then {1,1,80,20}.
// The After call does the same steps in reverse order with opposite signs.
void THueStdTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  if (!After) THueTab::AdjustFillRect(false, Rect, Page);
  if (Page == Control()->ActivePage()) {
    const int d = After ? -1 : 1;
    switch (Position()) {
      case etpTop: Rect.right += d, Rect.bottom += d; break;
      case etpBottom: Rect.top -= d; break;
      case etpRight: Rect.left -= 2 * d; break;
      case etpLeft: Rect.right += d; break;
    }
  }
  if (After) THueTab::AdjustFillRect(true, Rect, Page);
}

void THueStdTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  if (pc->ImageForm() && !pc->ComponentState().Contains(csDesigning)) {
    // With an image form only the active tab gets its background.
    if (Page != pc->ActivePage() || pc->ImageForm()->GetRealControl() == pc) return;
    // The image form paints the active tab's area in place of a colour, unless this control is
    // itself the form's real control, in which case the tab is left as it is.
    AdjustFillRect(false, Rect, Page);
    pc->ImageForm()->PaintBkgnd(Canvas->Handle(), Rect, false, POINT{Rect.left, Rect.top});
    return;
  }
  THueTab::FillTab(Canvas, Rect, Page);
}

// Theme drawing is used only for tabs at the top; the other positions get the classic lines even
// when the control is themed. Both ways reduce Rect to the area inside the frame.
void THueStdTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  if (Themed() && Position() == etpTop) {
    DrawThemedTabFrame(Canvas, Rect, Page, false);
    return;
  }
  THuePageControl* pc = Control();
  const RECT r = Rect;
  const TColor light = clBtnHighlight, dark = DarkEdge();
  switch (Position()) {
    case etpTop:
      // The outline has its upper corners cut by two pixels. For {0,0,60,20} the light side rises
      // from (0,19), a diagonal goes from (0,2) towards (2,0), the top runs to x = 57, and the
      // dark diagonal covers (58,0) and (59,1), where the right side begins.
      HuePgLine(Canvas, r.left, r.bottom - 1, r.left, r.top + 2, light);
      HuePgLine(Canvas, r.left, r.top + 2, r.left + 2, r.top, light);
      HuePgLine(Canvas, r.left + 2, r.top, r.right - 2, r.top, light);
      HuePgLine(Canvas, r.right - 2, r.top, r.right, r.top + 2, dark);
      HuePgLine(Canvas, r.right - 1, r.top + 1, r.right - 1, r.bottom, dark);
      if (!pc->Flat()) HuePgLine(Canvas, r.right - 2, r.top + 1, r.right - 2, r.bottom, clBtnShadow);
      break;
    case etpBottom:
      HuePgLine(Canvas, r.left, r.top, r.left, r.bottom - 2, light);
      HuePgLine(Canvas, r.left, r.bottom - 2, r.left + 2, r.bottom, light);
      HuePgLine(Canvas, r.left + 2, r.bottom - 1, r.right - 2, r.bottom - 1, dark);
      HuePgLine(Canvas, r.right - 2, r.bottom - 1, r.right, r.bottom - 3, dark);
      HuePgLine(Canvas, r.right - 1, r.bottom - 3, r.right - 1, r.top - 1, dark);
      if (!pc->Flat()) HuePgLine(Canvas, r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2, clBtnShadow);
      break;
    case etpRight:
      HuePgLine(Canvas, r.left, r.top, r.right - 2, r.top, light);
      HuePgLine(Canvas, r.right - 2, r.top, r.right, r.top + 2, dark);
      HuePgLine(Canvas, r.right - 1, r.top + 2, r.right - 1, r.bottom - 2, dark);
      HuePgLine(Canvas, r.right - 1, r.bottom - 2, r.right - 3, r.bottom, dark);
      HuePgLine(Canvas, r.right - 3, r.bottom - 1, r.left - 1, r.bottom - 1, dark);
      if (!pc->Flat()) HuePgLine(Canvas, r.right - 2, r.top + 2, r.right - 2, r.bottom - 2, clBtnShadow);
      break;
    case etpLeft:
      HuePgLine(Canvas, r.right, r.top, r.left + 2, r.top, light);
      HuePgLine(Canvas, r.left + 2, r.top, r.left, r.top + 2, light);
      HuePgLine(Canvas, r.left, r.top + 2, r.left, r.bottom - 2, light);
      HuePgLine(Canvas, r.left, r.bottom - 2, r.left + 2, r.bottom, dark);
      HuePgLine(Canvas, r.left + 2, r.bottom - 1, r.right, r.bottom - 1, dark);
      if (!pc->Flat()) HuePgLine(Canvas, r.left + 2, r.bottom - 2, r.right, r.bottom - 2, clBtnShadow);
      if (pc->ShowBorder() && Page == pc->ActivePage()) {
        Canvas->SetPixel(r.right - 1, r.top, light);
        Canvas->SetPixel(r.right - 1, r.bottom - 1, dark);
      }
      break;
  }
  InflateRect(&Rect, -1, -1);
}

// Draws the line between strip and pages. It should run after the tabs, because the opening for
// the active tab is made only once that tab counts as painted.
void THueStdTab::DrawStripEdge(TCanvas* Canvas, const RECT& Rect) {
  THuePageControl* pc = Control();
  if (Themed() && Position() == etpTop) {
    RECT band{Rect.left, Rect.bottom - 2, Rect.right, Rect.bottom + 1};
    THueTabSheet* active = pc->ActivePage();
    HDC dc = Canvas->Handle();
    const int saved = SaveDC(dc);
    // Clipping out the active tab, one pixel wider on each side, keeps the band from crossing it
    // and leaves it joined to the page. SaveDC and RestoreDC confine the exclusion to this one
    // drawing call.
    if (active && active->Painted())
      ExcludeClipRect(dc, active->TabRect().left - 1, band.top, active->TabRect().right + 1, band.bottom);
    DrawThemeBackground(pc->Theme(), dc, 9, 0, &band, nullptr);
    RestoreDC(dc, saved);
    return;
  }
  DrawClassicEdge(Canvas, Rect, clBtnHighlight, DarkEdge());
}

// ---------------------------------------------------------------------------------
// etsButtons and etsFlatButtons

void THueBtnTab::AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) {
  (void)Canvas, (void)RowHeight, (void)ColumnWidth;
  // Buttons are separated by empty space alone. Horizontal strips advance X, side strips advance
  // Y.
  switch (Position()) {
    case etpTop:
    case etpBottom: X += GetTabSpacing(); break;
    case etpRight: Y += GetTabSpacing(); break;
    case etpLeft: Y += GetTabSpacing(); break;
  }
}

// The classic 4 is two pixels on each side, matching the inset DrawTabFrame applies after drawing
// the button. Themed buttons use the button theme's own margins instead.
void THueBtnTab::AdjustTabSize(SIZE& Size) {
  if (Themed()) {
    AddThemeMargins(Size, Control()->ButtonTheme(), 1, 2);
    return;
  }
  Size.cx += 4;
  Size.cy += 4;
}

// Themed buttons need no fill here because the theme draws the button's face in DrawTabFrame.
void THueBtnTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  if (!Themed()) THueTab::FillTab(Canvas, Rect, Page);
}

void THueBtnTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  const bool active = Page == pc->ActivePage();
  // In the classic look a held button appears sunken only while the pointer is still on it; the
  // themed state below goes by PressedTab() alone. The active tab looks pressed in both.
  const bool pressed = Page == pc->PressedTab() && Page == pc->HotTab();
  if (Themed() && pc->ButtonTheme()) {
    const int state = !Page->TabEnabled() ? 4 : (active || Page == pc->PressedTab()) ? 3 : Page == pc->HotTab() ? 2 : 1;
    DrawThemeBackground(pc->ButtonTheme(), Canvas->Handle(), 1, state, &Rect, nullptr);
    RECT content = Rect;
    GetThemeBackgroundContentRect(pc->ButtonTheme(), Canvas->Handle(), 1, state, &Rect, &content);
    Rect = content;
    return;
  }
  DrawButtonFrame(Canvas->Handle(), Rect, !pc->Flat(), active || pressed, pc->ActiveTabColor(), pc->Flat());
  InflateRect(&Rect, -2, -2);
}

void THueFlatBtnTab::AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) {
  if (Themed()) return;
  const bool horiz = Position() == etpTop || Position() == etpBottom;
  // A reference to the coordinate that runs along the row, so changes to it reach the caller. From
  // X = 100 the separator's shadow line is at 103 and its highlight at 104, and X ends at 108.
  // Themed strips return before this with neither gap nor separator.
  int& at = horiz ? X : Y;
  at += 4;
  // An etched separator across the row.
  if (horiz) {
    HuePgLine(Canvas, at - 1, Y, at - 1, Y + RowHeight, clBtnShadow);
    HuePgLine(Canvas, at, Y, at, Y + RowHeight, clBtnHighlight);
  } else {
    HuePgLine(Canvas, X, at - 1, X + ColumnWidth, at - 1, clBtnShadow);
    HuePgLine(Canvas, X, at, X + ColumnWidth, at, clBtnHighlight);
  }
  at += 4;
}

// Only a tab that may carry a frame has its fill reduced; a plain one has no frame to spare and is
// filled to its full size.
void THueFlatBtnTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  if (Page == pc->ActivePage() || Page == pc->PressedTab() || Page == pc->HotTab())
    THueTab::AdjustFillRect(After, Rect, Page);
}

void THueFlatBtnTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  const bool active = Page == pc->ActivePage();
  const bool hot = Page == pc->HotTab();
  if (Themed() && pc->ButtonTheme()) {
    const int state = !Page->TabEnabled() ? 4 : (active || Page == pc->PressedTab()) ? 3 : hot ? 2 : 1;
    // A plain flat button has no face, so nothing is drawn for state 1. Its content area is still
    // worked out, which keeps the contents inset like those of a framed button.
    if (state != 1) DrawThemeBackground(pc->ButtonTheme(), Canvas->Handle(), 1, state, &Rect, nullptr);
    RECT content = Rect;
    GetThemeBackgroundContentRect(pc->ButtonTheme(), Canvas->Handle(), 1, state, &Rect, &content);
    Rect = content;
    return;
  }
  if (active || (Page == pc->PressedTab() && hot))
    DrawButtonFrame(Canvas->Handle(), Rect, false, true, pc->ActiveTabColor(), pc->Flat());
  else if (hot) DrawButtonFrame(Canvas->Handle(), Rect, false, false, pc->InactiveTabColor(), pc->Flat());
  // Applied whether or not a frame was drawn, so the caption does not jump when the pointer enters
  // the tab.
  InflateRect(&Rect, -2, -2);
}

// ---------------------------------------------------------------------------------
// etsNetTabs

void THueNetTab::AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) {
  const THueTabPosition pos = Position();
  if (Themed() && pos == etpTop) return;
  const int S = GetTabSpacing();
  const bool horiz = pos == etpTop || pos == etpBottom;
  int& at = horiz ? X : Y;
  // The separator sits half the spacing after the tab. With S = 8 and X = 100 it is drawn at x =
  // 104 and X ends at 105. The line is shortened on the side facing the pages: a top row 24 high
  // starting at Y = 0 gets rows 0 to 14.
  at += S / 2;
  switch (pos) {
    case etpTop: HuePgLine(Canvas, at, Y, at, Y + RowHeight - S - 1, clBtnFace); break;
    case etpBottom: HuePgLine(Canvas, at, Y + S, at, Y + RowHeight - 1, clBtnFace); break;
    case etpRight: HuePgLine(Canvas, X + S, at, X + ColumnWidth, at, clBtnFace); break;
    case etpLeft: HuePgLine(Canvas, X, at, X + ColumnWidth - S - 1, at, clBtnFace); break;
  }
  at += 1;
}

// The active tab widens by one pixel at each end along the row; its extent towards and away from
// the pages does not change.
void THueNetTab::AdjustTabRect(bool Active, RECT& Rect) {
  if (!Active) return;
  if (Position() == etpTop || Position() == etpBottom) {
    --Rect.left;
    ++Rect.right;
  } else {
    --Rect.top;
    ++Rect.bottom;
  }
}

void THueNetTab::AdjustTabSize(SIZE& Size) { TabClassSize(Size, 4); }

// Inactive tabs are left alone because FillTab does not fill them. For the active tab the fill
// grows by a pixel or two, including towards the pages, and After takes the same amounts off
// again.
void THueNetTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  if (Page != Control()->ActivePage()) return;
  const int d = After ? -1 : 1;
  switch (Position()) {
    case etpTop: Rect.right += d, Rect.bottom += d; break;
    case etpBottom: Rect.top -= 2 * d, Rect.right += d, Rect.bottom += d; break;
    case etpRight: Rect.left -= 2 * d, Rect.right += d, Rect.bottom += d; break;
    case etpLeft: Rect.right += 2 * d, Rect.bottom += d; break;
  }
}

// Only the themed top strip shows the parent's background; the others have their own strip colour,
// which also serves as the background of inactive tabs.
void THueNetTab::FillStrip(TCanvas* Canvas, const RECT& Rect) {
  if (Themed() && Position() == etpTop) {
    THueTab::FillStrip(Canvas, Rect);
    return;
  }
  Canvas->Brush()->SetColor(Control()->NetTabColor());
  Canvas->FillRect(Rect);
}

void THueNetTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  if (Page == Control()->ActivePage()) THueTab::FillTab(Canvas, Rect, Page);
}

void THueNetTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  if (Themed() && Position() == etpTop) {
    DrawThemedTabFrame(Canvas, Rect, Page, true);
    return;
  }
  // An inactive tab has no frame, so it returns with Rect untouched and only the active tab's
  // contents are inset.
  if (Page != Control()->ActivePage()) return;
  DrawOuterSides(Canvas, Rect, HuePgLighter(clBtnHighlight, 20), DarkEdge());
  InflateRect(&Rect, -1, -1);
}

void THueNetTab::DrawStripEdge(TCanvas* Canvas, const RECT& Rect) {
  if (Themed() && Position() == etpTop) {
    // A temporary THueStdTab on the same owner lends its drawing code. It sees the same control,
    // so it takes the same themed branch for top tabs.
    THueStdTab(FOwner).DrawStripEdge(Canvas, Rect);
    return;
  }
  DrawClassicEdge(Canvas, Rect, clBtnHighlight, DarkEdge());
}

// Unthemed buttons lie flat on the strip colour and get a frame only while hot or held. Here
// ScrollState() values 1 and 4 mark the previous and next button as hot, 2 and 5 as held. A held
// button's arrow turns to the highlight colour.
void THueNetTab::DrawScrollButtons(TCanvas* Canvas, const RECT& PrevRect, const RECT& NextRect, bool PrevEnabled,
                                   bool NextEnabled) {
  if (Themed()) {
    THueTab::DrawScrollButtons(Canvas, PrevRect, NextRect, PrevEnabled, NextEnabled);
    return;
  }
  THuePageControl* pc = Control();
  const THueTabPosition pos = Position();
  const bool horiz = pos == etpTop || pos == etpBottom;
  const int prevDir = horiz ? 0 : pos == etpRight ? 1 : 3;
  const int nextDir = horiz ? 2 : pos == etpRight ? 3 : 1;
  const int state = pc->ScrollState();
  for (int k = 0; k < 2; ++k) {
    const RECT& r = k == 0 ? PrevRect : NextRect;
    const bool hot = state == (k == 0 ? 1 : 4);
    const bool down = state == (k == 0 ? 2 : 5);
    Canvas->Brush()->SetColor(pc->NetTabColor());
    Canvas->FillRect(r);
    if (hot || down) DrawButtonFrame(Canvas->Handle(), r, false, down, pc->Color(), pc->Flat());
    DrawArrow(Canvas, k == 0 ? prevDir : nextDir, r, down ? clBtnHighlight : cl3DDkShadow,
              k == 0 ? PrevEnabled : NextEnabled);
  }
}

// ---------------------------------------------------------------------------------
// etsFlatTabs

void TEl2DFlatTab::AdjustTabRect(bool Active, RECT& Rect) { THueNetTab(FOwner).AdjustTabRect(Active, Rect); }

void TEl2DFlatTab::AdjustTabSize(SIZE& Size) { TabClassSize(Size, 2); }

void TEl2DFlatTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  if (Page != Control()->ActivePage()) return;
  const int d = After ? -1 : 1;
  switch (Position()) {
    case etpTop: Rect.right += d, Rect.bottom += d; break;
    case etpBottom: Rect.top -= d, Rect.right += d, Rect.bottom += d; break;
    case etpRight: Rect.left -= d, Rect.right += d, Rect.bottom += d; break;
    case etpLeft: Rect.right += d, Rect.bottom += d; break;
  }
}

// Handing over to THueStdTab brings its image form handling and also its own AdjustFillRect, since
// the work runs on that object.
void TEl2DFlatTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  THueStdTab(FOwner).FillTab(Canvas, Rect, Page);
}

void TEl2DFlatTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  if (Themed() && Position() == etpTop) {
    DrawThemedTabFrame(Canvas, Rect, Page, true);
    return;
  }
  if (Page != Control()->ActivePage()) return;
  // One colour for both light and dark gives a plain single-colour outline without relief.
  DrawOuterSides(Canvas, Rect, Control()->FlatTabBorderColor(), Control()->FlatTabBorderColor());
  InflateRect(&Rect, -1, -1);
}

void TEl2DFlatTab::DrawStripEdge(TCanvas* Canvas, const RECT& Rect) {
  if (Themed() && Position() == etpTop) {
    THueStdTab(FOwner).DrawStripEdge(Canvas, Rect);
    return;
  }
  const TColor c = Control()->FlatTabBorderColor();
  DrawClassicEdge(Canvas, Rect, c, c);
}

// ---------------------------------------------------------------------------------
// etsAngledTabs

void THueAngledTab::AdjustTabRect(bool Active, RECT& Rect) {
  (void)Active;
  // Applied to every tab, active or not, so that slanted sides of neighbours overlap. Tabs at 0 to
  // 60 and 60 to 120 become -4 to 64 and 56 to 124, which share 8 pixels.
  switch (Position()) {
    case etpTop: Rect.top -= 2, Rect.left -= 4, Rect.right += 4; break;
    case etpBottom: Rect.top -= 1, Rect.bottom += 2, Rect.left -= 4, Rect.right += 4; break;
    case etpRight: Rect.right += 2, Rect.bottom += 4, Rect.top -= 4; break;
    case etpLeft: Rect.left -= 2, Rect.bottom += 4, Rect.top -= 4; break;
  }
}

// The extra 11 pixels along the row make room for the slanted ends. Theme margins play no part in
// this style.
void THueAngledTab::AdjustTabSize(SIZE& Size) {
  if (Position() == etpTop || Position() == etpBottom) {
    Size.cx += 11;
    Size.cy += 2;
  } else {
    Size.cy += 11;
    Size.cx += 2;
  }
}

void THueAngledTab::AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) {
  (void)Page;
  const int d = After ? -1 : 1;
  switch (Position()) {
    case etpTop: Rect.right += d, Rect.bottom += d; break;
    case etpBottom: Rect.top -= d; break;
    case etpRight: Rect.left -= 2 * d; break;
    case etpLeft: Rect.right += d; break;
  }
}

// Fills a slanted polygon instead of a rectangle and leaves the canvas clipped to it, so the
// frame, close button and contents that follow cannot spill onto neighbours. The saved state in
// FSaveDC must be restored by AfterTabPaint before the next tab is painted.
void THueAngledTab::FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) {
  THuePageControl* pc = Control();
  AdjustFillRect(false, Rect, Page);
  const LONG L = Rect.left, T = Rect.top, R = Rect.right, B = Rect.bottom;
  std::vector<POINT> pts;
  // Inactive tabs after the first lose the lower part of their leading side, where the previous
  // tab's slant overlaps. For an adjusted top rectangle {0,0,60,20} the full shape starts at
  // (-1,20) and (8,0); the cut one starts at (4,10) and (8,0) and closes at (9,20). The active and
  // first tabs keep the full shape.
  const bool cut = Page != pc->ActivePage() && Page != pc->FirstTab();
  switch (Position()) {
    case etpTop:
      pts = {{L - 1, B}, {L + 8, T}, {R - 8, T}, {R + 1, B}};
      if (cut) pts = {{L + 4, (T + B) / 2}, {L + 8, T}, {R - 8, T}, {R + 1, B}, {L + 9, B}};
      break;
    case etpBottom:
      pts = {{L - 1, T}, {L + 8, B}, {R - 8, B}, {R + 1, T}};
      if (cut) pts = {{L + 4, (T + B) / 2}, {L + 8, B}, {R - 8, B}, {R + 1, T}, {L + 9, T}};
      break;
    case etpRight:
      pts = {{L, T - 1}, {R, T + 8}, {R, B - 8}, {L, B + 1}};
      if (cut) pts = {{(L + R) / 2, T + 4}, {R, T + 8}, {R, B - 8}, {L, B + 1}, {L, T + 9}};
      break;
    case etpLeft:
      pts = {{R, T - 1}, {L, T + 8}, {L, B - 8}, {R, B + 1}};
      if (cut) pts = {{(L + R) / 2, T + 4}, {L, T + 8}, {L, B - 8}, {R, B + 1}, {R, T + 9}};
      break;
  }
  HDC dc = Canvas->Handle();
  // The tab's drawing stays inside its polygon until AfterTabPaint.
  FSaveDC = SaveDC(dc);
  // The clip reaches one pixel past the polygon so the slanted frame lines stay whole.
  HRGN rgn = CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), WINDING);
  // Widens the clip by joining four copies, each shifted one pixel left, right, up or down.
  // CombineRgn stores the result in rgn, so each copy can be deleted at once.
  for (const POINT d : {POINT{1, 0}, POINT{-1, 0}, POINT{0, 1}, POINT{0, -1}}) {
    HRGN moved = CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), WINDING);
    OffsetRgn(moved, d.x, d.y);
    CombineRgn(rgn, rgn, moved, RGN_OR);
    DeleteObject(moved);
  }
  SelectClipRgn(dc, rgn);
  // SelectClipRgn works with a copy of the region, so the handle can be freed here while the clip
  // stays in force.
  DeleteObject(rgn);
  if (pc->ImageForm() && !pc->ComponentState().Contains(csDesigning)) {
    if (Page == pc->ActivePage() && pc->ImageForm()->GetRealControl() != pc)
      pc->ImageForm()->PaintBkgnd(dc, Rect, false, POINT{Rect.left, Rect.top});
  } else {
    Canvas->Brush()->SetColor(TabFillColor(Page));
    // Polygon also draws an outline with the current pen; giving it the fill colour keeps a
    // leftover pen colour from showing round the tab.
    Canvas->Pen()->SetColor(TabFillColor(Page));
    Polygon(dc, pts.data(), static_cast<int>(pts.size()));
  }
}

void THueAngledTab::DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) {
  (void)Page;
  const RECT r = Rect;
  const TColor light = clBtnHighlight, dark = DarkEdge();
  const bool flat = Control()->Flat();
  // The slants span nine pixels: for a top tab {0,0,60,20} the lines go from (0,19) to (9,0),
  // across to (51,0) and down to (60,19). They are drawn in full for each tab, and the clip set by
  // FillTab removes the lower part of the leading slant on tabs with the cut shape.
  switch (Position()) {
    case etpTop:
      HuePgLine(Canvas, r.left, r.bottom - 1, r.left + 9, r.top, light);
      HuePgLine(Canvas, r.left + 9, r.top, r.right - 9, r.top, light);
      HuePgLine(Canvas, r.right - 9, r.top, r.right, r.bottom - 1, dark);
      if (!flat) HuePgLine(Canvas, r.right - 1, r.bottom - 1, r.right - 10, r.top, clBtnShadow);
      break;
    case etpBottom:
      HuePgLine(Canvas, r.left, r.top, r.left + 9, r.bottom - 1, light);
      HuePgLine(Canvas, r.left + 9, r.bottom - 1, r.right - 9, r.bottom - 1, dark);
      HuePgLine(Canvas, r.right - 9, r.bottom - 1, r.right, r.top, dark);
      if (!flat) HuePgLine(Canvas, r.left + 10, r.bottom - 2, r.right - 10, r.bottom - 2, clBtnShadow);
      break;
    case etpRight:
      HuePgLine(Canvas, r.left, r.top, r.right - 1, r.top + 9, light);
      HuePgLine(Canvas, r.right - 1, r.top + 9, r.right - 1, r.bottom - 9, dark);
      HuePgLine(Canvas, r.right - 1, r.bottom - 9, r.left, r.bottom, dark);
      break;
    case etpLeft:
      HuePgLine(Canvas, r.right, r.top, r.left, r.top + 9, light);
      HuePgLine(Canvas, r.left, r.top + 9, r.left, r.bottom - 9, light);
      HuePgLine(Canvas, r.left, r.bottom - 9, r.right, r.bottom, dark);
      break;
  }
  InflateRect(&Rect, -1, -1);
}

// This style uses the classic edge even when the control is themed, in keeping with its tab
// frames.
void THueAngledTab::DrawStripEdge(TCanvas* Canvas, const RECT& Rect) {
  DrawClassicEdge(Canvas, Rect, clBtnHighlight, DarkEdge());
}

void THueAngledTab::AfterTabPaint(TCanvas* Canvas, const RECT& Rect, THueTabSheet* Page) {
  (void)Rect, (void)Page;
  // Restoring the saved state removes the polygon clip. If FillTab was suppressed for this tab,
  // FSaveDC is 0 and there is nothing to undo; resetting it to 0 afterwards stops a later tab from
  // restoring the same state again.
  if (FSaveDC) RestoreDC(Canvas->Handle(), FSaveDC);
  FSaveDC = 0;
}
