// Painting the viewers: toolbar buttons with their edges, arrows and images, and menu
// entries with check glyphs, image columns, shortcut texts and submenu arrows.
#include <algorithm>

#include "toolbars/TbrView.h"

namespace {

// Paints toolbar and menu viewers with plain GDI calls. DrawAll settles the order and passes
// viewers to DrawViewer, which clips to the viewer's bounds, works out its pushed and selected
// state, and calls its Paint either on an off-screen bitmap or straight on the window. Either way
// Paint gets a rectangle that starts at (0, 0). Paint lays down edges and fills first, then texts,
// then the image or check, since later layers cover earlier ones. The small helpers select their
// own pens and brushes and put the old ones back, so the DC leaves them as it came.
HBRUSH TbrDitherBrush() {
  // Alternating face and highlight pixels, as the checked buttons show.
  static HBRUSH brush = [] {
    HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // An even x + y takes the face colour and an odd one the highlight: (0, 0) is face, (1, 0)
    // highlight. With an even side of 8 the tiles join without a seam.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        SetPixel(dc, x, y, ((x + y) & 1) ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
    // The bitmap has to leave the DC first: GDI does not delete a bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
  }();
  return brush;
}

// Both edge styles are one pixel thick, which is why callers shrink a rectangle by 1 before
// filling inside it. R is a copy because DrawEdge takes a writable rectangle.
void TbrEdge(HDC DC, RECT R, bool Sunken) { DrawEdge(DC, &R, Sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT); }

void TbrPolygon(HDC DC, const POINT* Pts, int Count, COLORREF Color) {
  HPEN pen = CreatePen(PS_SOLID, 1, Color);
  HBRUSH brush = CreateSolidBrush(Color);
  // The pen has the fill's colour, so the outline counts as part of the shape. Both old objects go
  // back before the new ones are deleted.
  HGDIOBJ op = SelectObject(DC, pen), ob = SelectObject(DC, brush);
  Polygon(DC, Pts, Count);
  SelectObject(DC, op);
  SelectObject(DC, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

void TbrPolyline(HDC DC, const POINT* Pts, int Count, COLORREF Color) {
  HPEN pen = CreatePen(PS_SOLID, 1, Color);
  HGDIOBJ op = SelectObject(DC, pen);
  Polyline(DC, Pts, Count);
  SelectObject(DC, op);
  DeleteObject(pen);
}

// The dropdown triangle about (cx, cy): pointing down, or left on a vertical bar.
void TbrDrawArrow(HDC DC, int cx, int cy, bool Left, COLORREF Color) {
  if (Left) {
    POINT p[3] = {{cx - 1, cy + 2}, {cx - 1, cy - 2}, {cx - 3, cy}};
    TbrPolygon(DC, p, 3, Color);
  } else {
    // About (10, 10) this is (8, 9), (12, 9), (10, 11): rows of 5, 3 and 1 pixels. The
    // left-pointing one is (9, 12), (9, 8), (7, 10).
    POINT p[3] = {{cx - 2, cy - 1}, {cx + 2, cy - 1}, {cx, cy + 1}};
    TbrPolygon(DC, p, 3, Color);
  }
}

// The system's menu arrow glyph, through a brush of the colour: black glyph pixels take
// the brush, white ones leave the destination as it was.
void TbrBlitMenuArrow(HDC DC, int X, int Y, int W, int H, COLORREF Color) {
  HDC mono = CreateCompatibleDC(DC);
  HBITMAP bm = CreateBitmap(W, H, 1, 1, nullptr);
  HGDIOBJ oldBm = SelectObject(mono, bm);
  RECT r{0, 0, W, H};
  DrawFrameControl(mono, &r, DFC_MENU, DFCS_MENUARROW);
  HBRUSH brush = CreateSolidBrush(Color);
  HGDIOBJ oldBrush = SelectObject(DC, brush);
  // Copying a monochrome bitmap to a colour DC turns 0 bits into the text colour and 1 bits into
  // the background colour. Black and white here keep the glyph black on white, as the raster
  // operation below needs.
  COLORREF oldText = SetTextColor(DC, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(DC, RGB(255, 255, 255));
  BitBlt(DC, X, Y, W, H, mono, 0, 0, 0x00B8074A);
  SetTextColor(DC, oldText);
  SetBkColor(DC, oldBk);
  SelectObject(DC, oldBrush);
  DeleteObject(brush);
  SelectObject(mono, oldBm);
  DeleteObject(bm);
  DeleteDC(mono);
}

}  // namespace

// ---------------------------------------------------------------------------------
// The view

void TTbrView::DrawAll(TCanvas* Canvas) {
  EnsureLayout();
  // A copy: painting must not see the list change.
  std::vector<TTbrItemViewer*> order;
  for (auto& v : FViewers) order.push_back(v.get());
  // The state lasts for one pass: it is cleared before drawing, and this time the selected viewer
  // keeps its place in the list.
  if (FState.Contains(vsDrawInOrder)) {
    FState.Exclude(vsDrawInOrder);
    for (TTbrItemViewer* v : order) DrawViewer(Canvas, v);
    return;
  }
  // The selected viewer is painted last so that it wins where bounds overlap. With A, B, C and B
  // selected, the order is A, C, B.
  for (TTbrItemViewer* v : order)
    if (v != FSelected) DrawViewer(Canvas, v);
  if (FSelected) DrawViewer(Canvas, FSelected);
}

void TTbrView::DrawViewer(TCanvas* Canvas, TTbrItemViewer* V) {
  EnsureLayout();
  // These returns come before NeedsFullRepaint is touched, so a hidden or empty viewer keeps its
  // request for later.
  if (!V->Show || IsRectEmpty(&V->BoundsRect) || dynamic_cast<TTbrControlItem*>(V->Item)) return;
  const bool full = V->NeedsFullRepaint;
  V->NeedsFullRepaint = false;
  const bool isSelected = V == FSelected;
  // Pushed means that its submenu is open, or that the mouse is captured and still over it.
  // Sliding off during a press therefore releases the look.
  const bool isPushed = isSelected && (V == FOpenViewer || (FMouseOverSelected && FCapture));
  const bool isMenuStyle = !(FIsToolbar || V->Item->ResolvedOptions().Contains(tboToolbarStyle));
  const RECT b = V->BoundsRect;
  const int w = b.right - b.left, h = b.bottom - b.top;
  const RECT r{0, 0, w, h};
  Canvas->Refresh();
  HDC dc = Canvas->Handle();
  // One saved state covers the clip region, origins and selected objects changed below, so every
  // way out from here must go through RestoreDC.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, b.left, b.top, b.right, b.bottom);
  RECT clip;
  if (GetClipBox(dc, &clip) == NULLREGION || IsRectEmpty(&clip)) {
    RestoreDC(dc, saved);
    return;
  }
  if (full) {
    // Off screen: the window's background under the viewer, then the viewer, in one copy.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Shifts the origin so that the window can erase in its own coordinates: with bounds at (40,
    // 2), what it draws at (40, 2) lands on the bitmap's (0, 0). It is reset afterwards because
    // Paint counts from zero.
    SetWindowOrgEx(mem, b.left, b.top, nullptr);
    if (FWindow) FWindow->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    SetWindowOrgEx(mem, 0, 0, nullptr);
    SetBrushOrgEx(mem, b.left & 1, b.top & 1, nullptr);
    {
      TCanvas mc;
      mc.SetHandle(mem);
      V->Paint(&mc, r, isMenuStyle, isPushed, isSelected);
      // Takes the DC back before the canvas is destroyed, as mem is still needed for the copy and
      // is deleted here.
      mc.SetHandle(nullptr);
    }
    BitBlt(dc, b.left, b.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  } else {
    // The direct route moves the origin instead, so the same zero-based rectangle lands on the
    // viewer's bounds.
    OffsetViewportOrgEx(dc, b.left, b.top, nullptr);
    SetBrushOrgEx(dc, b.left & 1, b.top & 1, nullptr);
    V->Paint(Canvas, r, isMenuStyle, isPushed, isSelected);
    Canvas->Refresh();
  }
  RestoreDC(dc, saved);
  Canvas->Refresh();
}

// ---------------------------------------------------------------------------------
// Item viewers

void TTbrItemViewer::DrawCaptionText(TCanvas* Canvas, RECT R, UINT Format, bool Embossed, const std::string& Text) {
  HDC dc = Canvas->Handle();
  // Text is turned only on a vertical toolbar-style item whose image is not above its caption.
  const bool rotated =
      View->Orientation() == voVertical && !Item->ResolvedOptions().Contains(tboImageAboveCaption) && IsToolbarStyle();
  auto draw = [&](RECT Where) {
    if (rotated) DrawRotatedText(dc, Text, Where, Format);
    else DrawTextA(dc, Text.data(), static_cast<int>(Text.size()), &Where, Format);
  };
  if (!Embossed) {
    draw(R);
    return;
  }
  // The disabled look is a highlight copy one pixel down and right with a shadow copy over it. The
  // order matters, as the shadow must stay on top. The caller's text colour is restored at the
  // end.
  const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  RECT shifted = R;
  OffsetRect(&shifted, 1, 1);
  draw(shifted);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  draw(R);
  SetTextColor(dc, old);
}

// Draws one item in toolbar or menu style. The choice made for edges and fills also sets the
// rectangle that text and image use later: content for a toolbar button, the s-wide column for a
// menu row.
void TTbrItemViewer::Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed,
                           bool IsSelected) {
  const RECT R = ClientAreaRect;
  const int rh = R.bottom - R.top;
  const TTbrItemTraits traits = Item->Traits();
  const TTbrItemOptions opts = Item->ResolvedOptions();
  const bool showEnabled = Item->Enabled();
  // A selected menu row is left out because its text stands on the highlight bar, where the
  // two-colour relief is not used.
  const bool embossed = !showEnabled && !(IsSelected && IsMenuStyle);
  const bool checked = Item->Checked();
  const bool vertical = View->Orientation() == voVertical;
  const bool capture = View->Capture();
  const int bgIndex = IsMenuStyle ? (IsSelected ? COLOR_HIGHLIGHT : COLOR_MENU) : COLOR_BTNFACE;
  auto textIndex = [&](bool Selected) {
    return IsMenuStyle ? (Selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT) : COLOR_BTNTEXT;
  };
  const int checkW = GetSystemMetrics(SM_CXMENUCHECK), checkH = GetSystemMetrics(SM_CYMENUCHECK);
  TCustomImageList* images = ImageListFor();
  const bool imageShown = images && ImageShown();
  const bool isSubmenu = traits.Contains(tbtSubmenu);
  const bool split = traits.Contains(tbtSplitButton);
  const bool hasArrow = isSubmenu && (split || opts.Contains(tboDropdownArrow));
  // Width of the menu's image column, scaled from the padded image size to the row height. For
  // 16x16 images and a row of 22 it is 19 * 22 / 19 = 22; 32x16 images give 35 * 22 / 19, rounded
  // to 41.
  const int s = images ? MulDiv(images->Width() + 3, rh, images->Height() + 3) : rh;

  // The font first: the canvas selects it into the DC when it draws.
  Canvas->Font()->Assign(View->GetFont());
  if (opts.Contains(tboDefault)) Canvas->Font()->SetStyle(Canvas->Font()->Style() | FontStyle(fsBold));
  HDC dc = Canvas->Handle();
  // The measuring and text calls below use the DC directly, so the font must be selected by hand.
  SelectObject(dc, Canvas->Font()->Handle());

  RECT content = R;
  if (!IsMenuStyle) {
    RECT arrow{};
    RECT button = R;
    if (hasArrow) {
      if (split) {
        // With R.right = 60 the arrow part spans 49 to 58 and the main button ends at 49.
        arrow = RECT{R.right - 2 - 9, R.top, R.right - 2, R.bottom};
        button.right = arrow.left;
      } else if (vertical) {
        arrow = RECT{R.left, R.bottom - 11, R.right, R.bottom - 3};
      } else {
        arrow = RECT{R.right - 11, R.top, R.right - 3, R.bottom};
      }
    }
    if ((IsSelected && showEnabled) || checked) {
      if (split) {
        // Capture tells the halves of a split button apart: pushed with capture sinks the main
        // part, pushed without it sinks the arrow part.
        TbrEdge(dc, button, (IsPushed && capture) || checked);
        if (IsSelected && showEnabled) TbrEdge(dc, RECT{button.right, R.top, R.right, R.bottom}, IsPushed && !capture);
      } else {
        TbrEdge(dc, R, IsPushed || checked);
      }
    }
    if (checked && !(IsSelected && showEnabled)) {
      RECT inner = split ? button : R;
      InflateRect(&inner, -1, -1);
      FillRect(dc, &inner, TbrDitherBrush());
    }
    if (hasArrow) {
      int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
      const bool left = !split && vertical;
      if (!split && IsPushed) cx += 1, cy += 1;
      if (!showEnabled) {
        TbrDrawArrow(dc, cx + 1, cy + 1, left, GetSysColor(COLOR_BTNHIGHLIGHT));
        TbrDrawArrow(dc, cx, cy, left, GetSysColor(COLOR_BTNSHADOW));
      } else {
        TbrDrawArrow(dc, cx, cy, left, GetSysColor(COLOR_BTNTEXT));
      }
    }
    content = split ? button : R;
    InflateRect(&content, -2, -2);
    // Pushed or checked content moves one pixel down and right with the sunken edge. On a split
    // button a push counts here only under capture, when the main part is the one held.
    if (checked || (IsSelected && IsPushed && (!split || capture))) OffsetRect(&content, 1, 1);
    if (hasArrow && !split) (vertical ? content.bottom : content.right) -= 8;
  } else if (IsSelected) {
    // The bar starts past the image column, which gets its own edge below, and on an enabled split
    // item stops before the arrow column.
    RECT row = R;
    if (imageShown || checked) row.left = s + 1;
    if (split && showEnabled) row.right -= checkW;
    FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
  }

  // Text.
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  COLORREF textColor;
  if (showEnabled) textColor = GetSysColor(textIndex(IsSelected));
  else if (GetSysColor(bgIndex) == GetSysColor(COLOR_BTNSHADOW)) textColor = GetSysColor(COLOR_BTNHIGHLIGHT);
  else textColor = GetSysColor(COLOR_BTNSHADOW);
  SetTextColor(dc, textColor);
  SetBkMode(dc, TRANSPARENT);
  UINT hidePrefix = 0;
  if (!KeyboardCuesShown() && View->Style().Contains(gvsMenuBar) && !View->State().Contains(vsShowAccels))
    hidePrefix = DT_HIDEPREFIX;
  auto menuTextRect = [&](RECT T) {
    // In a row exactly 4 pixels taller than the font's line, the text box is trimmed: height 13,
    // leading 1 and row 18 take 1 pixel off the top and 1 off the bottom.
    if (rh - tm.tmHeight - tm.tmExternalLeading == 4) {
      T.bottom -= 1;
      T.top += tm.tmExternalLeading;
    }
    return T;
  };
  if (CaptionShown()) {
    std::string text;
    GetCaptionText(text);
    RECT tr;
    UINT format;
    if (!IsMenuStyle) {
      tr = content;
      if (imageShown) {
        if (vertical || opts.Contains(tboImageAboveCaption)) tr.top += images->Height() + 1;
        else tr.left += images->Width() + 1;
      }
      format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    } else {
      tr = menuTextRect(RECT{s + 3, R.top, R.right, R.bottom});
      format = DT_SINGLELINE | DT_VCENTER;
    }
    DrawCaptionText(Canvas, tr, format | hidePrefix, embossed, text);
  }

  if (IsMenuStyle) {
    const std::string sc = Item->ShortCutText();
    if (!sc.empty()) {
      const int scW = TextWidthOf(dc, sc, false);
      // The shortcut ends one row height before the right edge: with R.right = 200, rh = 22 and a
      // text 40 wide it fills 138 to 178.
      RECT tr = menuTextRect(RECT{R.right - rh - scW, R.top, R.right - rh, R.bottom});
      DrawCaptionText(Canvas, tr, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_RIGHT, embossed, sc);
    }
    if (isSubmenu) {
      const int ax = R.right - checkW, ay = R.top + (rh - checkH) / 2;
      if (!showEnabled && !IsSelected) {
        TbrBlitMenuArrow(dc, ax + 1, ay + 1, checkW, checkH, GetSysColor(COLOR_BTNHIGHLIGHT));
        TbrBlitMenuArrow(dc, ax, ay, checkW, checkH, GetSysColor(COLOR_BTNSHADOW));
      } else if (showEnabled) {
        // On a selected split item the arrow column is not highlighted, so the arrow keeps the
        // normal text colour and shifts by a pixel to match the sunken edge.
        const int shift = (IsSelected && split) ? 1 : 0;
        TbrBlitMenuArrow(dc, ax + shift, ay + shift, checkW, checkH, GetSysColor(textIndex(IsSelected && !split)));
      } else {
        TbrBlitMenuArrow(dc, ax, ay, checkW, checkH, GetSysColor(COLOR_BTNSHADOW));
      }
      if (split) {
        RECT col{R.right - checkW, R.top, R.right, R.bottom};
        if (IsSelected && showEnabled) {
          DrawEdge(dc, &col, BDR_SUNKENOUTER, BF_RECT);
        } else {
          RECT line{col.left - 1, col.top, col.left + 1, col.bottom};
          DrawEdge(dc, &line, IsSelected ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_LEFT);
        }
      }
    }
  }

  // Image or check.
  RECT ir;
  if (!IsMenuStyle) {
    if (!imageShown) return;
    ir = content;
    if (vertical || opts.Contains(tboImageAboveCaption)) ir.bottom = ir.top + images->Height() + 2;
    else ir.right = ir.left + images->Width() + 2;
  } else {
    if (!imageShown && !checked) return;
    ir = RECT{0, R.top, s, R.bottom};
    if (checked) TbrEdge(dc, ir, true);
    else if (IsSelected && showEnabled) TbrEdge(dc, ir, false);
    if (checked && !IsSelected) {
      RECT inner = ir;
      InflateRect(&inner, -1, -1);
      FillRect(dc, &inner, TbrDitherBrush());
    }
    // Moved after the edge and the dither are drawn, so only the image or check mark shifts.
    if (checked) OffsetRect(&ir, 1, 1);
  }
  if (imageShown) {
    const int x = ir.left + ((ir.right - ir.left) - images->Width()) / 2;
    const int y = ir.top + ((ir.bottom - ir.top) - images->Height()) / 2;
    images->Draw(Canvas, x, y, Item->ImageIndex(), showEnabled);
  } else if (IsMenuStyle && checked) {
    // For a cell of 0 to 22 shifted by 1, the centre is (10, 13), and the dark stroke runs from
    // (8, 11) through (10, 13) to (14, 9). The light line then follows its lower side.
    const int cx = (ir.left + ir.right) / 2 - 2, cy = (ir.top + ir.bottom) / 2 + 1;
    const POINT dark[] = {{-2, -2}, {0, 0}, {4, -4}, {4, -3}, {0, 1}, {-2, -1}, {-2, -2}};
    const POINT light[] = {{-3, -2}, {-3, -1}, {0, 2}, {5, -3}, {5, -5}};
    POINT p[7];
    for (int i = 0; i < 7; ++i) p[i] = POINT{cx + dark[i].x, cy + dark[i].y};
    TbrPolyline(dc, p, 7, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < 5; ++i) p[i] = POINT{cx + light[i].x, cy + light[i].y};
    TbrPolyline(dc, p, 5, GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}

void TTbrSeparatorItemViewer::Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool, bool, bool) {
  auto* sep = dynamic_cast<TTbrSeparatorItem*>(Item);
  if (sep && sep->Blank()) return;
  HDC dc = Canvas->Handle();
  RECT r = ClientAreaRect;
  const bool ts = IsToolbarStyle();
  const bool vertical = View->Orientation() == voVertical;
  // The line runs across the direction of the items, and a line break turns it the other way. Menu
  // separators take the horizontal branch unless they break a vertical view.
  if ((ts && !vertical && !LineBreak) || (LineBreak && vertical)) {
    // Centres a two-pixel line using the width alone, which relies on the rectangle starting at 0
    // as DrawViewer passes it. A width of 6 gives 2 to 4.
    const int x = (r.right - r.left) / 2 - 1;
    RECT line{x, r.top, x + 2, r.bottom};
    if (LineBreak) InflateRect(&line, 0, -4);
    DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
  } else {
    const int y = (r.bottom - r.top) / 2 - 1;
    RECT line{r.left, y, r.right, y + 2};
    if (!ts) InflateRect(&line, -12, 0);
    if (LineBreak) InflateRect(&line, View->Orientation() == voFloating ? -1 : -4, 0);
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  }
}
