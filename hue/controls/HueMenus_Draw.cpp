// Painting of the owner-drawn entries: colours by look and state, the glyph column
// with check and radio signs, embossed disabled text, the caption and its shortcut.
#include <algorithm>

#include "hue/controls/HueColor.h"
#include "hue/controls/HueMenus.h"
#include "hue/controls/HueVCLUtils_Draw.h"

namespace hue_menus_draw {

COLORREF Rgb(TColor C) { return ColorToRGB(C); }

void Fill(HDC DC, const RECT& R, TColor C) {
  HBRUSH b = CreateSolidBrush(Rgb(C));
  FillRect(DC, &R, b);
  DeleteObject(b);
}

void Frame(HDC DC, const RECT& R, TColor Pen, TColor Brush) {
  HPEN p = CreatePen(PS_SOLID, 1, Rgb(Pen));
  HBRUSH b = CreateSolidBrush(Rgb(Brush));
  HGDIOBJ op = SelectObject(DC, p), ob = SelectObject(DC, b);
  Rectangle(DC, R.left, R.top, R.right, R.bottom);
  SelectObject(DC, op);
  SelectObject(DC, ob);
  DeleteObject(p);
  DeleteObject(b);
}

// The monochrome check sign in a colour: its black pixels are taken.
void CheckSign(HDC DC, const RECT& R, COLORREF Color) {
  const int s = 13;
  HDC mem = CreateCompatibleDC(DC);
  HBITMAP bm = CreateBitmap(s, s, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT g{0, 0, s, s};
  DrawFrameControl(mem, &g, DFC_MENU, DFCS_MENUCHECK);
  int x0 = R.left + (R.right - R.left - s) / 2, y0 = R.top + (R.bottom - R.top - s) / 2;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x)
      if (GetPixel(mem, x, y) == RGB(0, 0, 0)) SetPixelV(DC, x0 + x, y0 + y, Color);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

void RadioSign(HDC DC, const RECT& R, int Extent, TColor Color) {
  const int s = 13;
  int x0 = R.left + (R.right - R.left - s) / 2, y0 = R.top + (R.bottom - R.top - s) / 2;
  HBRUSH b = CreateSolidBrush(Rgb(Color));
  HPEN p = CreatePen(PS_SOLID, 1, Rgb(Color));
  HGDIOBJ ob = SelectObject(DC, b), op = SelectObject(DC, p);
  Ellipse(DC, x0 + 2, y0 + 2, x0 + Extent, y0 + Extent);
  SelectObject(DC, ob);
  SelectObject(DC, op);
  DeleteObject(b);
  DeleteObject(p);
}

int Text(HDC DC, std::u16string T, RECT& R, UINT Flags) {
  return DrawTextWide(DC, reinterpret_cast<WCHAR*>(T.data()), static_cast<int>(T.size()), R, Flags);
}

}  // namespace hue_menus_draw

HFONT HueMenuFont(bool Bold) {
  NONCLIENTMETRICSW ncm;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  LOGFONTW lf = ncm.lfMenuFont;
  if (Bold) lf.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&lf);
}

void THuePopupMenu::DrawItem(THueMenuItem* Item, HDC DC, const RECT& R, bool Selected) const {
  using namespace hue_menus_draw;
  const bool enabled = Item->Enabled();
  const int height = R.bottom - R.top;
  // Colour preparation.
  TColor brush = clMenu, font = clMenuText, pen = clMenu;
  switch (FDrawStyle) {
    case tdsNormal:
      if (Selected) brush = clHighlight, font = clHighlightText;
      break;
    case tdsOfficeXP:
      if (Selected && enabled) brush = BrightenColor(clHighlight, 70), pen = clHighlight;
      else brush = pen = BrightenColor(clBtnFace, 80);
      break;
    case tdsWindowsXP:
      if (Selected) brush = clHighlight, font = clHighlightText;
      else brush = clWindow;
      break;
  }
  Fill(DC, R, brush);
  int gutterW = FDrawStyle == tdsOfficeXP ? height : 0;
  if (FDrawStyle == tdsOfficeXP && Item->IsLine()) {
    NONCLIENTMETRICSW ncm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    gutterW = ncm.iMenuHeight + 1;
  }
  RECT gutter{R.left, R.top, R.left + gutterW, R.bottom};
  RECT glyph{R.left + 1, R.top + 1, R.left + 1, R.top + 1};
  if (Item->IsLine()) {
    Fill(DC, R, FDrawStyle == tdsWindowsXP ? clWindow : FDrawStyle == tdsOfficeXP ? BrightenColor(clBtnFace, 80) : clMenu);
    if (FDrawStyle == tdsOfficeXP) Fill(DC, gutter, clBtnFace);
    glyph = RECT{0, R.top + 1, -2, R.top + 1};
  } else {
    if (FDrawStyle == tdsOfficeXP) Fill(DC, gutter, clBtnFace);
    if (Selected && (enabled || FDrawStyle == tdsNormal)) {
      Fill(DC, R, brush);
      if (FDrawStyle == tdsOfficeXP) Frame(DC, R, pen, brush);
    }
    if (FDrawStyle == tdsOfficeXP) glyph = RECT{R.left + 1, R.top + 1, R.left + height, R.top + height};
    if (Item->Checked()) {
      if (FDrawStyle != tdsOfficeXP) {
        int w = GetSystemMetrics(SM_CXMENUCHECK), h = GetSystemMetrics(SM_CYMENUCHECK);
        glyph = RECT{R.left + 1, R.top + (height - h) / 2, R.left + 1 + w, R.top + (height - h) / 2 + h};
        OffsetRect(&glyph, 1, 0);
        if (!Selected || !enabled) Fill(DC, glyph, FDrawStyle == tdsWindowsXP ? clWindow : clMenu);
      }
      glyph.left += 1;
      glyph.top += 1;
      TColor signColour = Selected && enabled ? clHighlightText : clMenuText;
      if (FDrawStyle == tdsOfficeXP) {
        RECT box = glyph;
        OffsetRect(&box, -2, 0);
        Frame(DC, box, clHighlight, BrightenColor(clHighlight, Selected && enabled ? 55 : 85));
        InflateRect(&box, -1, -1);
        OffsetRect(&box, 1, 1);
        glyph = box;
      }
      RECT g = glyph;
      if (FRightToLeft) {
        int shift = R.left + R.right - g.left - g.right;
        OffsetRect(&g, shift, -2);
      }
      if (Item->RadioItem())
        RadioSign(DC, g, FDrawStyle == tdsOfficeXP ? 9 : 11,
                  FDrawStyle == tdsWindowsXP && Selected && enabled ? clHighlightText : clBlack);
      else
        CheckSign(DC, g, Rgb(signColour));
    } else if (FDrawStyle != tdsOfficeXP) {
      glyph.right = glyph.left + GetSystemMetrics(SM_CXMENUCHECK) + 1;
    }
  }
  InflateRect(&glyph, 1, 1);
  glyph.right -= 3;

  RECT area{glyph.right + 5, R.top, R.right - 1, R.bottom};
  UINT flags = DT_SINGLELINE | DT_EXPANDTABS | DT_LEFT;
  SetBkMode(DC, TRANSPARENT);
  HFONT f = HueMenuFont(Item->Default());
  HGDIOBJ oldFont = SelectObject(DC, f);
  if (Item->IsLine()) {
    if (FDrawStyle == tdsOfficeXP) area.left = gutter.right;
    RECT line = area;
    line.top += FDrawStyle == tdsNormal ? 4 : 2;
    DrawEdge(DC, &line, EDGE_ETCHED, BF_TOP);
  } else {
    if (FRightToLeft) {
      flags |= DT_RIGHT | DT_RTLREADING;
      OffsetRect(&area, -16, 0);
    }
    RECT calc = area;
    std::u16string caption = Item->Caption();
    if (caption.empty() || caption == u"&") caption += u" ";
    Text(DC, caption, calc, flags | DT_CALCRECT | DT_NOCLIP);
    int shift = ((area.bottom - area.top) - (calc.bottom - calc.top)) / 2;
    area.top += shift;
    TColor textColour = font;
    // Disabled entries are embossed: a light copy one pixel off, then the shadow.
    if (!enabled && !Selected && FDrawStyle == tdsNormal) {
      RECT hi = area;
      OffsetRect(&hi, 1, 1);
      SetTextColor(DC, Rgb(clBtnHighlight));
      Text(DC, Item->Caption(), hi, flags);
    }
    if (!enabled)
      textColour = Selected && Rgb(clHighlight) == Rgb(clBtnShadow) ? clBtnHighlight : clBtnShadow;
    SetTextColor(DC, Rgb(textColour));
    Text(DC, Item->Caption(), area, flags);
    if (Item->ShortCut() != 0) {
      std::u16string sc = typinfo::Utf8ToWide(ShortCutToText(Item->ShortCut()));
      if (!FRightToLeft) {
        RECT s{calc.right, area.top, area.right - GetSystemMetrics(SM_CXMENUCHECK), area.bottom};
        Text(DC, sc, s, DT_SINGLELINE | DT_RIGHT);
      } else {
        RECT s{R.left + 4, area.top, area.right + 32, area.bottom};
        Text(DC, sc, s, 0);
      }
    }
  }
  SelectObject(DC, oldFont);
  DeleteObject(f);
}
