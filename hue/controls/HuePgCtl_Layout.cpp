// The tab strip: its reservation in the non-client area, measuring, the single- and
// multi-line layouts, the scroll position and the hit test. Window coordinates
// throughout (the non-client area included).
#include <algorithm>
#include <cmath>
#include <vector>

#include "hue/HueList.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/UxTheme.h"

namespace {

// These four styles get the unthemed border in NCCalcSize and NCPaint and have their rows rotated;
// the two button styles get neither.
bool HuePgIsTabStyle(THueTabStyle S) {
  return S == etsTabs || S == etsNetTabs || S == etsFlatTabs || S == etsAngledTabs;
}

// Tells along which axis the tabs run. When true, lengths are widths and the strip's depth is a
// height; for side strips the two swap.
bool HuePgHorizontal(THueTabPosition P) { return P == etpTop || P == etpBottom; }

// The caption without accelerator prefixes: "&x" gives "x", "&&" gives "&", a trailing
// "&" is dropped.
std::u16string HuePgStripAccel(const std::u16string& S) {
  std::u16string out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'&') {
      // Taking the next character here, unexamined, is what keeps the second "&" of a pair: "a&&b"
      // gives "a&b", and the pair is not read as two prefixes.
      if (i + 1 < S.size()) out += S[++i];
      continue;
    }
    out += S[i];
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------
// The layout object

THueTabs::THueTabs(THuePageControl* Owner) : FOwner(Owner), FTab(std::make_unique<THueStdTab>(this)) {}

THueTabs::~THueTabs() = default;

// Only swaps the painter, destroying the previous one. The margins and spacings change with it,
// but the strip keeps its old size and rectangles until the next layout.
void THueTabs::SetTabClass(THueTabStyle Style) {
  if (FTab && Style == FTabStyle) return;
  FTabStyle = Style;
  switch (Style) {
    case etsTabs: FTab = std::make_unique<THueStdTab>(this); break;
    case etsButtons: FTab = std::make_unique<THueBtnTab>(this); break;
    case etsFlatButtons: FTab = std::make_unique<THueFlatBtnTab>(this); break;
    case etsNetTabs: FTab = std::make_unique<THueNetTab>(this); break;
    case etsFlatTabs: FTab = std::make_unique<TEl2DFlatTab>(this); break;
    case etsAngledTabs: FTab = std::make_unique<THueAngledTab>(this); break;
  }
}

// Runs the same path as painting with DoPaint false, on a one-pixel bitmap that serves only as a
// canvas to measure text with. It still clears the tabs' strip state through Paint, so after a
// sizing pass TabFromPoint finds nothing until the strip is painted again.
void THueTabs::CalcSize(SIZE& Size) {
  Size = SIZE{0, 0};
  if (!FOwner->ShowTabs()) return;
  TBitmap scratch;
  scratch.SetSize(1, 1);
  RECT r = FOwner->BoundsRect();
  OffsetRect(&r, -r.left, -r.top);
  Paint(scratch.Canvas(), r, Size, false);
}

void THueTabs::Paint(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint) {
  THuePageControl* pc = FOwner;
  if (DoPaint) {
    // The image form supplies the background only when the control is unthemed and not being
    // designed; otherwise the painter fills the strip.
    if (pc->IsThemed() || !pc->ImageForm() || pc->ComponentState().Contains(csDesigning)) {
      FTab->FillStrip(Canvas, Rect);
    } else {
      TCustomElImageForm* form = pc->ImageForm();
      POINT origin{Rect.left, Rect.top};
      TWinControl* real = form->GetRealControl();
      // When the form's background belongs to another control, the origin is this window's corner
      // in that control's coordinates, so the picture can continue across the strip instead of
      // restarting at its edge.
      if (real && real != pc && pc->HandleAllocated()) {
        // Where this window's corner lies in the image form's control.
        RECT wr{};
        GetWindowRect(pc->Handle(), &wr);
        origin = real->ScreenToClient(POINT{wr.left, wr.top});
      }
      form->PaintBkgnd(Canvas->Handle(), Rect, false, origin);
    }
  }
  // The layouts set these fields only for the tabs they reach. Clearing them first makes hidden
  // tabs, and tabs scrolled out of the row, count as unpainted and not fully shown, which
  // TabFromPoint and CanScrollRight rely on.
  for (int i = 0; i < pc->PageCount(); ++i) {
    THueTabSheet* p = pc->Pages(i);
    p->FTabRect = RECT{};
    p->FFullyShown = false;
    p->FPainted = false;
    p->FTabRow = -1;
  }
  pc->FRowCount = 0;
  LayoutTabs(Canvas, Rect, Size, DoPaint);
}

// The page's own flag and the control's mode must both agree. With cbmActive the answer changes
// with the active page, and so does the measured width of the tab.
bool THueTabs::ShowsCloseButton(THueTabSheet* Page) const {
  const THueCloseBtnMode mode = FOwner->CloseButtonMode();
  return Page->ShowCloseButton() && (mode == cbmAll || (mode == cbmActive && Page == FOwner->ActivePage()));
}

void THueTabs::CreateRotatedFont(TCanvas* Canvas, int Angle) {
  LOGFONTW lf{};
  GetObjectW(Canvas->Font()->Handle(), sizeof lf, &lf);
  // Nothing is done when the font already has this angle, or when side captions are to stay
  // horizontal.
  if (Angle == lf.lfEscapement || !FOwner->VerticalSideCaptions()) return;
  lf.lfEscapement = Angle;
  // GDI's compatible graphics mode expects escapement and orientation to be equal. The
  // TrueType-only precision is asked for because raster fonts cannot be turned.
  lf.lfOrientation = Angle;
  lf.lfOutPrecision = Angle != 0 ? OUT_TT_ONLY_PRECIS : 0;
  Canvas->Font()->SetHandle(CreateFontIndirectW(&lf));
}

void THueTabs::SelectTabFont(TCanvas* Canvas, THueTabSheet* Page) {
  // The first match wins: the active tab's font if enabled, then the hot-track font for an enabled
  // tab under the mouse, then the control's or the page's own font. The rotation comes last, since
  // selecting another font afterwards would lose it.
  THuePageControl* pc = FOwner;
  if (Page == pc->ActivePage() && pc->UseActiveTabFont()) Canvas->SetFont(pc->ActiveTabFont());
  else if (Page == pc->HotTab() && pc->HotTrack() && Page->TabEnabled()) Canvas->SetFont(pc->HotTrackFont());
  else if (Page->ParentFont()) Canvas->SetFont(pc->Font());
  else Canvas->SetFont(Page->Font());
  const THueTabPosition pos = pc->TabPosition();
  CreateRotatedFont(Canvas, pos == etpRight ? -900 : pos == etpLeft ? 900 : 0);
}

void THueTabs::MeasureTab(TCanvas* Canvas, THueTabSheet* Page, SIZE& Size) {
  THuePageControl* pc = FOwner;
  // A size other than (0, 0) from DoMeasureTab is final: padding, close button, painter adjustment
  // and the fixed TabWidth and TabHeight are all skipped. Callers therefore pass a zeroed Size.
  pc->DoMeasureTab(Canvas, Page, Size);
  if (Size.cx != 0 || Size.cy != 0) return;
  SelectTabFont(Canvas, Page);
  const THueTabPosition pos = pc->TabPosition();
  const bool side = !HuePgHorizontal(pos);
  // Only turned captions swap the axes. A side strip with VerticalSideCaptions off measures its
  // captions like a horizontal one.
  const bool vertical = side && pc->VerticalSideCaptions();
  const bool images = pc->Images() && pc->ShowImages();
  // Adds the image and a gap of 4 in the reading direction and takes the larger of image and text
  // across it. For a 50 by 16 text and a 16 by 16 image this gives 70 by 16.
  auto addImages = [&] {
    if (!images) return;
    const int iw = pc->Images()->Width(), ih = pc->Images()->Height();
    if (vertical) {
      Size.cy += ih + 4;
      Size.cx = std::max<LONG>(Size.cx, iw);
    } else {
      Size.cx += iw + 4;
      Size.cy = std::max<LONG>(Size.cy, ih);
    }
  };
  HDC dc = Canvas->Handle();
  if (!Page->Caption().empty()) {
    if (pc->IsThemed()) {
      const THueTabStyle style = pc->Style();
      const bool tabClass = style == etsTabs || style == etsNetTabs || style == etsFlatTabs;
      HTHEME theme = tabClass ? pc->Theme() : pc->ButtonTheme();
      int part = 1, state;
      // The order of the tests decides mixed cases: a disabled tab is measured as disabled even
      // when it is active, and an active one as active even under the mouse.
      if (!Page->TabEnabled()) {
        state = 4;
      } else if (Page == pc->ActivePage()) {
        if (tabClass) part = 5;
        state = 3;
      } else if (Page == pc->HotTab()) {
        state = 2;
      } else if (Page == pc->PressedTab()) {
        state = tabClass ? 5 : 3;
      } else {
        state = 1;
      }
      RECT extent{};
      const std::u16string& c = Page->Caption();
      // The raw caption is passed because, without DT_NOPREFIX, the theme call handles the "&"
      // prefixes itself; the plain GDI call in the fallback does not, so there they are stripped
      // first.
      if (GetThemeTextExtent(theme, dc, part, state, reinterpret_cast<const WCHAR*>(c.c_str()),
                             static_cast<int>(c.size()), 0, nullptr, &extent) == S_OK) {
        Size = SIZE{extent.right - extent.left, extent.bottom - extent.top};
      } else {
        // A theme that cannot measure text: the font's own extent.
        const std::u16string text = HuePgStripAccel(c);
        GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &Size);
      }
      // Both text calls measure the unrotated line, so a turned caption needs width and height
      // exchanged. This precedes addImages, which works on the final axes.
      if (vertical) std::swap(Size.cx, Size.cy);
      addImages();
      // A flat button in its normal state gets no frame margins; in its other states it does.
      if (!(style == etsFlatButtons && state == 1)) {
        // The content rectangle starts equal to the bounds, so a failed theme call adds nothing.
        // With bounds 0 to 50 and content 3 to 46 across, mx is 3 + 4 = 7. Margins belong to the
        // unrotated part and are swapped for turned captions.
        RECT bounds{0, 0, Size.cx, Size.cy}, content = bounds;
        GetThemeBackgroundContentRect(theme, dc, part, state, &bounds, &content);
        const int mx = (content.left - bounds.left) + (bounds.right - content.right);
        const int my = (content.top - bounds.top) + (bounds.bottom - content.bottom);
        Size.cx += vertical ? my : mx;
        Size.cy += vertical ? mx : my;
      }
    } else {
      const std::u16string text = HuePgStripAccel(Page->Caption());
      SIZE s{};
      GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &s);
      Size = s;
      if (vertical) std::swap(Size.cx, Size.cy);
      addImages();
    }
  } else {
    // MinTabWidth and MinTabHeight apply only to tabs without a caption. With a text height of 16
    // and the default minimum of 40, a horizontal tab starts at 40 by 16 and becomes 52 by 20 with
    // the padding below.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int h = std::abs(static_cast<int>(tm.tmHeight));
    if (vertical) Size = SIZE{h, std::max(10, pc->MinTabHeight())};
    else Size = SIZE{std::max(10, pc->MinTabWidth()), h};
    addImages();
  }
  if (vertical) {
    Size.cy += 12;
    Size.cx += 4;
  } else {
    Size.cx += 12;
    Size.cy += 4;
  }
  // The button is limited to one pixel less than the tab's height, plus a gap of 2. With a height
  // of 20 and a system width of 25 this adds 19 + 2 = 21. It must follow the padding, which is
  // part of that height.
  if (ShowsCloseButton(Page)) Size.cx += std::min<LONG>(GetSystemMetrics(SM_CXMENUSIZE), Size.cy - 1) + 2;
  FTab->AdjustTabSize(Size);
  // Fixed sizes come last and replace everything computed above, the painter's adjustment
  // included; 0 means automatic.
  if (pc->TabWidth() != 0) Size.cx = static_cast<LONG>(pc->TabWidth());
  if (pc->TabHeight() != 0) Size.cy = static_cast<LONG>(pc->TabHeight());
}

void THueTabs::SetCrossSize(int Cross) {
  // Every visible tab takes the strip's common depth.
  THuePageControl* pc = FOwner;
  // FTabRect still holds a size here, with left and top at 0, so writing right or bottom sets a
  // width or height. Calling this after the tabs have been placed would damage their rectangles.
  const bool horiz = HuePgHorizontal(pc->TabPosition());
  for (int i = 0; i < pc->PageCount(); ++i) {
    THueTabSheet* p = pc->Pages(i);
    if (!p->TabVisible()) continue;
    (horiz ? p->FTabRect.bottom : p->FTabRect.right) = Cross;
  }
}

void THueTabs::LayoutTabs(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint) {
  if (FOwner->Multiline()) LayoutMulti(Canvas, Rect, Size, DoPaint);
  else LayoutSingle(Canvas, Rect, Size, DoPaint);
}

// ---------------------------------------------------------------------------------
// One scrolling row

void THueTabs::LayoutSingle(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint) {
  // Measures every visible tab first, because the common depth is needed before any can be placed,
  // then places tabs from FirstTab until the row runs out. The sizing pass stops after the
  // measuring.
  THuePageControl* pc = FOwner;
  const THueTabPosition pos = pc->TabPosition();
  const bool horiz = HuePgHorizontal(pos);
  const int O = FTab->GetOuterMargin(), S = FTab->GetTabSpacing(), E = FTab->GetStripMargin();
  const int W = pc->Width(), H = pc->Height();
  const int length = horiz ? W : H;
  int maxW = 0, maxH = 0, sum = 0;
  bool any = false;
  for (int i = 0; i < pc->PageCount(); ++i) {
    THueTabSheet* p = pc->Pages(i);
    if (!p->TabVisible()) continue;
    SIZE s{};
    MeasureTab(Canvas, p, s);
    maxW = std::max<int>(maxW, s.cx);
    maxH = std::max<int>(maxH, s.cy);
    // The sum includes tabs scrolled off to the left and, once the outer margins are added, tells
    // whether the tabs as a whole exceed the strip. Three tabs of 60 in etsTabs give 180 + 2 * 2 =
    // 184.
    sum += S + (horiz ? s.cx : s.cy);
    if (DoPaint) p->FTabRect = RECT{0, 0, s.cx, s.cy};
    any = true;
  }
  if (!DoPaint) {
    // The strip margin is reserved only if some tab is visible. Tabs 21 high in etsTabs need 21 +
    // 2 = 23; without visible tabs the depth is 0.
    const int edge = pc->ShowTabs() && any ? E : 0;
    Size = horiz ? SIZE{W, maxH + edge} : SIZE{maxW + edge, H};
    return;
  }
  SetCrossSize(horiz ? maxH : maxW);
  sum += 2 * O;
  const int e = pc->PageCount() > 0 ? E : 0;
  int x = 0, y = 0;
  // The margin lies on the outer side, away from the pages. At the bottom, with a window height of
  // 200, tabs 20 high and a margin of 2, y is 178, which leaves 2 pixels below the tabs.
  switch (pos) {
    case etpTop: y = e; break;
    case etpBottom: y = H - maxH - e; break;
    case etpRight: x = W - maxW - e; break;
    case etpLeft: x = e; break;
  }
  // The scroll buttons, and the pixels under them before any tab is painted.
  RECT& prev = pc->FScrollLeftRect;
  RECT& next = pc->FScrollRightRect;
  if (horiz) {
    const int cx = GetSystemMetrics(SM_CXHSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The buttons sit at the far end of the row. With a right edge of 300 and a width of 17, prev
    // covers 266 to 283 and next 283 to 300.
    prev = RECT{Rect.right - 2 * cx, Rect.top + 4, Rect.right - cx, Rect.top + 4 + cy};
    next = RECT{Rect.right - cx, Rect.top + 4, Rect.right, Rect.top + 4 + cy};
  } else {
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYVSCROLL);
    const RECT upper{Rect.left + 4, Rect.bottom - 2 * cy, Rect.left + 4 + cx, Rect.bottom - cy};
    const RECT lower{Rect.left + 4, Rect.bottom - cy, Rect.left + 4 + cx, Rect.bottom};
    prev = pos == etpRight ? upper : lower;
    next = pos == etpRight ? lower : upper;
  }
  TBitmap savedPrev, savedNext;
  auto save = [&](TBitmap& b, const RECT& r) {
    b.SetSize(std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
    BitBlt(b.Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, Canvas->Handle(), r.left, r.top, SRCCOPY);
  };
  auto restore = [&](TBitmap& b, const RECT& r) {
    BitBlt(Canvas->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, b.Canvas()->Handle(), 0, 0, SRCCOPY);
  };
  // Tabs may be painted across the button area. The strip background is kept here, before any tab
  // is drawn, so that the buttons later stand on it and not on a cut-off tab.
  save(savedPrev, prev);
  save(savedNext, next);

  THueTabSheet* active = pc->ActivePage();
  const int startIndex = pc->FirstTab() ? pc->FPages->IndexOf(pc->FirstTab()) : 0;
  bool first = true, activePlaced = false;
  int prevLen = 0, prevStart = 0;
  THueTabSheet* last = nullptr;
  // Gives the last coordinate a fully shown tab may reach. The buttons take room when tabs are
  // scrolled off or this tab overruns the strip. With W 300 and prev.left 266, a tab ending at 280
  // fits while nothing is scrolled off, but not afterwards.
  auto limitFor = [&](int tabEnd) {
    if (horiz) return (pc->CanScrollLeft() || tabEnd > W) ? static_cast<int>(prev.left) : W;
    const int buttonsTop = static_cast<int>(std::min(prev.top, next.top));
    return (pc->CanScrollLeft() || tabEnd > H) ? buttonsTop : H;
  };
  for (int i = std::max(0, startIndex); i < pc->PageCount(); ++i) {
    THueTabSheet* p = pc->Pages(i);
    if (!p->TabVisible()) continue;
    // Stops once the previous tab began beyond the strip. Tabs after that stay unpainted and not
    // fully shown, which is how CanScrollRight learns that there is more.
    if (!first && prevStart > length) break;
    int& along = horiz ? x : y;
    if (first) {
      along += O;
    } else {
      along += prevLen;
      FTab->AdvanceTab(Canvas, x, y, maxH, maxW);
    }
    first = false;
    // The size must be read before FTabRect is overwritten with the position.
    const int w = p->FTabRect.right, h = p->FTabRect.bottom;
    RECT r{x, y, x + w, y + h};
    FTab->AdjustTabRect(false, r);
    p->FTabRect = r;
    const int end = horiz ? r.right : r.bottom;
    p->FFullyShown = end <= limitFor(end);
    // The next tab is placed from the unadjusted position and length, so whatever AdjustTabRect
    // does to this rectangle does not move its neighbours.
    prevStart = horiz ? x : y;
    prevLen = horiz ? w : h;
    last = p;
    if (p == active) activePlaced = true;
    // Painters that draw the active tab in the final pass have it skipped here, so that it ends up
    // on top of its neighbours. The angled painter accepts both passes and draws it twice.
    if (p != active || FTab->PaintActiveInPass(false)) FTab->PaintTab(Canvas, r, p);
  }
  // When the tabs overflow and the last one placed is by itself longer than the strip less its
  // outer margin, it counts as cut off, whatever limitFor said.
  if (last && sum > length && prevLen > length - O) last->FFullyShown = false;
  // An active tab that lies before FirstTab, or beyond the point where the loop stopped, was never
  // placed and must not be painted.
  if (active && activePlaced && active->TabShowing() && FTab->PaintActiveInPass(true)) {
    RECT r = active->FTabRect;
    FTab->AdjustTabRect(true, r);
    const int end = horiz ? r.right : r.bottom;
    // Judged again because the active rectangle may have been changed by AdjustTabRect. The
    // changed rectangle is also stored, so the hit test and the strip edge use it.
    active->FFullyShown = end <= limitFor(end) && !(active == last && sum > length && prevLen > length - O);
    FTab->PaintTab(Canvas, r, active);
    active->FTabRect = r;
  }
  FTab->DrawStripEdge(Canvas, Rect);
  // CanScrollRight reads the fully-shown flags, so this can be decided only after all placing is
  // done. Empty rectangles contain no point, which leaves hidden buttons without a clickable area.
  if (!pc->CanScrollLeft() && !pc->CanScrollRight()) {
    prev = RECT{};
    next = RECT{};
  } else {
    restore(savedPrev, prev);
    restore(savedNext, next);
    FTab->DrawScrollButtons(Canvas, prev, next, pc->CanScrollLeft(), pc->CanScrollRight());
  }
}

// ---------------------------------------------------------------------------------
// Several rows

int THueTabs::AssignRows(THueTabSheet* BreakBefore, bool UseStored, TCanvas* Canvas, bool DoPaint) {
  // Walks the list once in a circle from FirstTab. With UseStored the sizes come from FTabRect,
  // which must still hold sizes, and Canvas may be null; otherwise the tabs are measured.
  THuePageControl* pc = FOwner;
  const bool horiz = HuePgHorizontal(pc->TabPosition());
  const int O = FTab->GetOuterMargin(), S = FTab->GetTabSpacing();
  const int length = horiz ? pc->Width() : pc->Height();
  const int n = pc->PageCount();
  if (n == 0) return 0;
  const int start = pc->FirstTab() ? std::max(0, pc->FPages->IndexOf(pc->FirstTab())) : 0;
  int row = -1, pos = 0, inRow = 0;
  bool forced = false, prevBegan = false;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (k > 0 && i == 0) forced = true;  // the wrap to the list's start breaks the row
    THueTabSheet* p = pc->Pages(i);
    if (!p->TabVisible()) continue;
    SIZE s{};
    if (UseStored) s = SIZE{p->FTabRect.right, p->FTabRect.bottom};
    else MeasureTab(Canvas, p, s);
    int along = horiz ? s.cx : s.cy;
    const int g = horiz ? (prevBegan ? 0 : S) : S;
    if (p == BreakBefore) forced = true;
    if (row < 0) {
      row = 0;
      pos = 0;
      inRow = 0;
      prevBegan = true;
      if (along + g > length) along = length - 2 * O;
    } else if (!forced && pos + along + g <= length) {
      prevBegan = false;
    } else {
      ++row;
      // A tab too long for a row of its own is narrowed to fit.
      if (O + along + g > length) along = length - 2 * O;
      pos = O;
      inRow = 0;
      prevBegan = true;
    }
    forced = false;
    pos += along + g;
    ++inRow;
    if (horiz) s.cx = along;
    else s.cy = along;
    // The sizing pass keeps nothing and only counts the rows. The painting pass leaves sizes and
    // row numbers behind for JustifyRows and the placing loop.
    if (DoPaint || UseStored) {
      p->FTabRect = RECT{0, 0, s.cx, s.cy};
      p->FTabRow = row;
    }
  }
  return row + 1;
}

// Works on the stored sizes, so it can be repeated without measuring again, but only before the
// tabs are placed.
int THueTabs::ReflowRows(THueTabSheet* BreakBefore) { return AssignRows(BreakBefore, true, nullptr, true); }

void THueTabs::JustifyRows(int RowCount) {
  THuePageControl* pc = FOwner;
  if (RowCount >= 2) {
    std::vector<int> counts(static_cast<size_t>(RowCount), 0);
    THueTabSheet* lastOfBeforeLast = nullptr;
    for (int i = 0; i < pc->PageCount(); ++i) {
      THueTabSheet* p = pc->Pages(i);
      if (!p->TabVisible() || p->FTabRow < 0 || p->FTabRow >= RowCount) continue;
      ++counts[static_cast<size_t>(p->FTabRow)];
    }
    // The last tab of the row before the last, in the layout's circular order.
    const int n = pc->PageCount();
    // Because the walk begins at FirstTab, the last tab of a row need not have the highest page
    // index in it.
    const int start = pc->FirstTab() ? std::max(0, pc->FPages->IndexOf(pc->FirstTab())) : 0;
    for (int k = 0; k < n; ++k) {
      THueTabSheet* p = pc->Pages((start + k) % n);
      if (p->TabVisible() && p->FTabRow == RowCount - 2) lastOfBeforeLast = p;
    }
    // Evens out a short last row by moving one tab down. Rows of 5 and 2 tabs qualify, since 2 <
    // 4, and become 4 and 3; rows of 3 and 2 are left alone.
    if (counts[static_cast<size_t>(RowCount - 1)] < counts[static_cast<size_t>(RowCount - 2)] - 1 && lastOfBeforeLast) {
      RowCount = ReflowRows(lastOfBeforeLast);
      // The moved tab may push others into an extra row, for which NCCalcSize reserved no depth.
      // The break is then taken back. The comparison needs FRowCount to be set before JustifyRows
      // is called.
      if (RowCount > pc->FRowCount) RowCount = ReflowRows(nullptr);
      pc->FRowCount = RowCount;
    }
  }
  StretchRows(RowCount);
}

void THueTabs::StretchRows(int RowCount) {
  THuePageControl* pc = FOwner;
  const bool horiz = HuePgHorizontal(pc->TabPosition());
  const int O = FTab->GetOuterMargin(), S = FTab->GetTabSpacing();
  const int length = horiz ? pc->Width() : pc->Height();
  for (int row = 0; row < RowCount; ++row) {
    std::vector<THueTabSheet*> tabs;
    for (int i = 0; i < pc->PageCount(); ++i)
      if (pc->Pages(i)->TabVisible() && pc->Pages(i)->FTabRow == row) tabs.push_back(pc->Pages(i));
    if (tabs.empty()) continue;
    int total = static_cast<int>(tabs.size() - 1) * S;
    for (auto* p : tabs) total += horiz ? p->FTabRect.right : p->FTabRect.bottom;
    if (total <= 0) continue;
    // Scales each row to the length between the outer margins, downwards too: two tabs of 100 in a
    // length of 200 with margins of 2 shrink to 98 each.
    const double factor = static_cast<double>(length - 2 * O) / total;
    double fractions = 0;
    for (size_t k = 0; k < tabs.size(); ++k) {
      LONG& along = horiz ? tabs[k]->FTabRect.right : tabs[k]->FTabRect.bottom;
      // Whole pixels are kept and the lost fractions collected. Three tabs of 50 filling 200 come
      // to 66.67 each, so they get 66, 66 and 66 + 2 = 68. The tiny addend keeps a sum just under
      // 2 from being floored to 1.
      const double exact = factor * along;
      const double whole = std::floor(exact);
      fractions += exact - whole;
      along = static_cast<LONG>(whole);
      // The last tab of the row takes what the fractions add up to.
      if (k + 1 == tabs.size()) along += static_cast<LONG>(std::floor(fractions + 1e-9));
    }
  }
}

void THueTabs::LayoutMulti(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint) {
  THuePageControl* pc = FOwner;
  const THueTabPosition pos = pc->TabPosition();
  const bool horiz = HuePgHorizontal(pos);
  const int O = FTab->GetOuterMargin(), E = FTab->GetStripMargin(), R = FTab->GetRowSpacing();
  const int W = pc->Width(), H = pc->Height();
  // Rows replace scrolling, so there are no buttons here and every placed tab is marked fully
  // shown.
  pc->FScrollLeftRect = RECT{};
  pc->FScrollRightRect = RECT{};
  const int rows = AssignRows(nullptr, false, Canvas, DoPaint);
  int maxW = 0, maxH = 0;
  // Measured once more for the cross sizes when the sizes were not kept.
  for (int i = 0; i < pc->PageCount(); ++i) {
    THueTabSheet* p = pc->Pages(i);
    if (!p->TabVisible()) continue;
    SIZE s{};
    if (DoPaint) s = SIZE{p->FTabRect.right, p->FTabRect.bottom};
    else MeasureTab(Canvas, p, s);
    maxW = std::max<int>(maxW, s.cx);
    maxH = std::max<int>(maxH, s.cy);
  }
  // A narrowed tab is measured across at its full size; the cross size stays that.
  const int cross = horiz ? maxH : maxW;
  // Row spacing lies only between rows. Three rows of 20 take 3 * 20 + 2 = 62 in etsTabs and 3 *
  // 20 + 2 * 2 = 64 with buttons.
  const int depth = rows > 0 ? rows * cross + (rows - 1) * R + E : 0;
  if (!DoPaint) {
    Size = horiz ? SIZE{W, depth} : SIZE{depth, H};
    return;
  }
  pc->FRowCount = rows;
  if (pc->PageCount() > 0 && !pc->RaggedRight()) JustifyRows(rows);
  SetCrossSize(horiz ? maxH : maxW);
  const int e = pc->PageCount() > 0 ? E : 0;
  // Row 0 lies at the outer edge and higher rows come nearer to the pages, so the last row touches
  // them. RotateRows depends on this.
  auto rowOrigin = [&](int row) {
    switch (pos) {
      case etpTop: return POINT{0, e + row * (maxH + R)};
      case etpBottom: return POINT{0, H - maxH - e - row * (maxH + R)};
      case etpRight: return POINT{W - maxW - e - row * (maxW + R), 0};
      case etpLeft: break;
    }
    return POINT{e + row * (maxW + R), 0};
  };
  THueTabSheet* active = pc->ActivePage();
  const int n = pc->PageCount();
  const int start = pc->FirstTab() ? std::max(0, pc->FPages->IndexOf(pc->FirstTab())) : 0;
  int x = 0, y = 0, prevRow = -1, prevLen = 0;
  for (int k = 0; k < n; ++k) {
    THueTabSheet* p = pc->Pages((start + k) % n);
    if (!p->TabVisible()) continue;
    // A change of row number is enough to start a new row, because this loop visits the tabs in
    // the same circular order as AssignRows. The two must keep the same start.
    if (p->FTabRow != prevRow) {
      const POINT o = rowOrigin(p->FTabRow);
      x = o.x;
      y = o.y;
      (horiz ? x : y) += O;
    } else {
      (horiz ? x : y) += prevLen;
      FTab->AdvanceTab(Canvas, x, y, maxH, maxW);
    }
    prevRow = p->FTabRow;
    const int w = p->FTabRect.right, h = p->FTabRect.bottom;
    prevLen = horiz ? w : h;
    RECT r{x, y, x + w, y + h};
    FTab->AdjustTabRect(false, r);
    p->FTabRect = r;
    p->FFullyShown = true;
    if (p != active || FTab->PaintActiveInPass(false)) FTab->PaintTab(Canvas, r, p);
  }
  if (active && active->TabShowing() && FTab->PaintActiveInPass(true)) {
    RECT r = active->FTabRect;
    FTab->AdjustTabRect(true, r);
    FTab->PaintTab(Canvas, r, active);
  }
  FTab->DrawStripEdge(Canvas, Rect);
}

// ---------------------------------------------------------------------------------
// The page control's strip services

bool THuePageControl::CanScrollLeft() const {
  // Hidden pages before the first tab do not count. The answer does not depend on painted state,
  // so LayoutSingle can ask while it is still placing tabs.
  if (FMultiline || !FFirstTab) return false;
  const int at = FPages->IndexOf(FFirstTab);
  for (int i = 0; i < at; ++i)
    if (Pages(i)->TabVisible()) return true;
  return false;
}

bool THuePageControl::CanScrollRight() const {
  // Relies on the flags of the last layout, so it is meaningful only after the strip has been
  // painted.
  if (FMultiline || !FFirstTab) return false;
  for (int i = std::max(0, FPages->IndexOf(FFirstTab)); i < PageCount(); ++i)
    if (Pages(i)->TabVisible() && !Pages(i)->FullyShown()) return true;
  return false;
}

void THuePageControl::UpdateTabs(bool ResetFirst) {
  // Starts again at the first page whose tab is visible, enabled or not. If there is none,
  // FFirstTab becomes null and the layouts begin at index 0.
  if (ResetFirst && PageCount() > 0) FFirstTab = FindNextPage(nullptr, true, true, false);
  if (HandleAllocated()) {
    // Nothing moves or resizes; SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, which measures
    // the strip anew. Realign follows because the client area may have changed.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Realign();
  }
  if (ResetFirst && PageCount() > 0) {
    RedrawTabs(false);
    RotateRows();
  }
}

void THuePageControl::RedrawTabs(bool EraseNow) {
  if (!HandleAllocated() || !FShowTabs) return;
  // RDW_FRAME together with RDW_INVALIDATE is what brings a WM_NCPAINT, and the strip is drawn
  // only there.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | (EraseNow ? RDW_ERASENOW : 0));
}

void THuePageControl::MakeTabVisible(THueTabSheet* Page) {
  if (FMultiline || !HandleAllocated() || !FShowTabs || !Page) return;
  const int at = FPages->IndexOf(Page);
  // A page behind the first tab is reached by scrolling one visible tab at a time, so no more
  // scrolls off than needed. A page before it becomes the first tab directly.
  if (FFirstTab && FPages->IndexOf(FFirstTab) < at) {
    // The test against Page ends the loop for a tab longer than the strip, which would never count
    // as fully shown.
    while (Page->TabVisible() && !(Page->Painted() && Page->FullyShown()) && FFirstTab != Page) {
      THueTabSheet* next = nullptr;
      for (int i = FPages->IndexOf(FFirstTab) + 1; i < PageCount(); ++i)
        if (Pages(i)->TabVisible()) {
          next = Pages(i);
          break;
        }
      if (!next) break;
      SetFirstTab(next);  // repaints at once, so the flags are current
    }
  } else if (!FFirstTab || at < FPages->IndexOf(FFirstTab)) {
    SetFirstTab(Page);
  }
}

void THuePageControl::RotateRows() {
  if (!FMultiline || !FActivePage || !HuePgIsTabStyle(FStyle)) return;
  // Brings the active tab's row next to the pages by starting the layout with the row after it:
  // with rows 0, 1, 2 and the active tab in row 0, the order becomes 1, 2, 0. Only FFirstTab
  // changes, so the effect shows at the next layout.
  const int row = FActivePage->TabRow();
  if (row < 0 || row >= FRowCount - 1) return;
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->TabRow() == row + 1) {
      FFirstTab = Pages(i);
      return;
    }
}

THueTabSheet* THuePageControl::TabFromPoint(POINT Point) const {
  auto hit = [&](THueTabSheet* p) {
    // Tabs the layout did not reach may still hold a bare size in their rectangle, which would
    // match points near the window's corner.
    if (!p->Painted()) return false;
    RECT r = p->TabRect();
    // PtInRect leaves out the right and bottom edges. Growing the rectangle includes them, and
    // where neighbours then share an edge the earlier page wins.
    ++r.right;
    ++r.bottom;
    return PtInRect(&r, Point) != 0;
  };
  if (FActivePage && hit(FActivePage)) return FActivePage;
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i) != FActivePage && hit(Pages(i))) return Pages(i);
  return nullptr;
}

void THuePageControl::NCCalcSize(TMessage& Message) {
  // The inherited handler computes the client rectangle first; the strip and border are then cut
  // out of its result.
  THueXPThemedControl::WndProc(Message);
  if (!Message.LParam) return;
  // In both forms of the message the first thing LParam points to is the client rectangle, so one
  // cast serves.
  auto* rc = reinterpret_cast<RECT*>(Message.LParam);
  const bool themed = IsThemed();
  if (FShowTabs) {
    SIZE size{};
    FTabs->CalcSize(size);
    FStripSize = size;
    const bool horiz = HuePgHorizontal(FTabPosition);
    // The strip overlaps the border by one edge so that they join. With a strip of 23 and an edge
    // of 2, the top moves by 21 and the border below takes 2, which puts the pages at 23. Without
    // a border there is nothing to overlap.
    int overlap = horiz ? GetSystemMetrics(SM_CXEDGE) : GetSystemMetrics(SM_CYEDGE);
    if (themed || !FShowBorder || FStyle == etsButtons || FStyle == etsFlatButtons || !HasVisibleTabs()) overlap = 0;
    const int ch = rc->bottom - rc->top, cw = rc->right - rc->left;
    // A window smaller than its strip gives up no more than it has. NCPaint applies a similar
    // limit.
    const int h = std::min<int>(size.cy, ch), w = std::min<int>(size.cx, cw);
    switch (FTabPosition) {
      case etpTop:
        rc->top += h - overlap;
        FStripOrigin = POINT{0, 0};
        break;
      case etpBottom:
        rc->bottom -= h - overlap;
        FStripOrigin = POINT{0, Height() - h};
        break;
      case etpRight:
        rc->right -= w - overlap;
        FStripOrigin = POINT{Width() - w, 0};
        break;
      case etpLeft:
        rc->left += w - overlap;
        FStripOrigin = POINT{0, 0};
        break;
    }
  } else {
    FStripSize = SIZE{0, 0};
  }
  if (!themed && FShowBorder && HuePgIsTabStyle(FStyle))
    InflateRect(rc, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  // However little room is left, the pages keep at least one pixel each way, so the rectangle is
  // never inverted.
  rc->right = std::max(rc->right, rc->left + 1);
  rc->bottom = std::max(rc->bottom, rc->top + 1);
  Message.Result = 0;
}

void THuePageControl::NCPaint(TMessage& Message) {
  Message.Result = 0;
  if (!HandleAllocated()) return;
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  if (W <= 0 || H <= 0) return;
  // This device context has its origin at the window's corner and covers the non-client area,
  // where the strip lies.
  HDC wdc = GetWindowDC(Handle());
  const int h = std::min<int>(FStripSize.cy, H), w = std::min<int>(FStripSize.cx, W);
  const bool strip = FShowTabs && HasVisibleTabs();
  if (FShowBorder && HuePgIsTabStyle(FStyle) && !IsThemed()) {
    RECT br{0, 0, W, H};
    THueBorderSides sides = HueAllBorderSides;
    if (strip) {
      // The frame reaches one edge into the strip, matching the overlap in NCCalcSize, and its
      // side toward the tabs is left out because the strip draws that line. A top strip of 23 with
      // an edge of 2 starts the frame at 21.
      switch (FTabPosition) {
        case etpTop:
          br = RECT{0, h - GetSystemMetrics(SM_CYEDGE), W, H};
          sides.Exclude(ebsTop);
          break;
        case etpBottom:
          br = RECT{0, 0, W, H - h + GetSystemMetrics(SM_CYEDGE)};
          sides.Exclude(ebsBottom);
          break;
        case etpRight:
          br = RECT{0, 0, W - w + GetSystemMetrics(SM_CXEDGE), H};
          sides.Exclude(ebsRight);
          break;
        case etpLeft:
          br = RECT{w - GetSystemMetrics(SM_CXEDGE), 0, W, H};
          sides.Exclude(ebsLeft);
          break;
      }
    }
    if (FStyle == etsFlatTabs)
      DrawFlatBorder(wdc, br, FFlatTabBorderColor, Color(), false, false, sides, fbtColorLineBorder);
    else DrawButtonFrameSides(wdc, br, !FFlat, false, Color(), false, sides);
  }
  if (FShowTabs) {
    RECT sr{};
    switch (FTabPosition) {
      case etpTop: sr = RECT{0, 0, w, h}; break;
      case etpBottom: sr = RECT{0, H - h, w, H}; break;
      case etpRight: sr = RECT{W - w, 0, W, h}; break;
      case etpLeft: sr = RECT{0, 0, w, h}; break;
    }
    TBitmap off;
    // The bitmap is as large as the window so that tab rectangles can be used on it unshifted;
    // only the strip's part is copied. It goes out after the border and covers the overlap.
    off.SetSize(W, H);
    SIZE size{};
    // A painting pass leaves size untouched, so FStripSize remains what NCCalcSize measured.
    FTabs->Paint(off.Canvas(), sr, size, true);
    BitBlt(wdc, sr.left, sr.top, sr.right - sr.left, sr.bottom - sr.top, off.Canvas()->Handle(), sr.left, sr.top,
           SRCCOPY);
  }
  ReleaseDC(Handle(), wdc);
}
