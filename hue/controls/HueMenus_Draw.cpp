// Measuring and painting of the owner-drawn entries: colours by look and state, the
// glyph column with images, check and radio signs or the item's own bitmap, embossed
// disabled images and text, plain or HTML captions, shortcuts, right-to-left layout.
#include <algorithm>

#include "hue/HueTools.h"
#include "hue/controls/HueColor.h"
#include "hue/controls/HueMenus.h"
#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/rtl/TypInfo.h"

namespace hue_menus_draw {

int Wd(const RECT& R) { return R.right - R.left; }
int Ht(const RECT& R) { return R.bottom - R.top; }

// The brush colour and style are both put back, colour first and then style, so a caller that
// fills one area in a foreign colour still has the brush it came with. DrawItem counts on this: it
// paints gutters and grounds through here and then fills the selection with the canvas's own
// brush.
void FillWith(TCanvas* C, const RECT& R, TColor Color) {
  const TColor keep = C->Brush()->Color();
  const TBrushStyle style = C->Brush()->Style();
  C->Brush()->SetColor(Color);
  C->FillRect(R);
  C->Brush()->SetColor(keep);
  C->Brush()->SetStyle(style);
}

// The check sign, monochrome, in the canvas font's colour.
void DrawCheckSign(TCanvas* C, const RECT& R) {
  // The sign is first drawn by the system into a 13 by 13 bitmap and then copied centred into R.
  // For R from 100 to 116 the spare width is 3, halved to 1, so the copy starts at 101. The colour
  // is read from the font, so callers set the font colour first.
  const int s = 13;
  TBitmap sign;
  sign.SetSize(s, s);
  RECT g{0, 0, s, s};
  HDC sdc = sign.Canvas()->Handle();
  DrawFrameControl(sdc, &g, DFC_MENU, DFCS_MENUCHECK);
  HDC dc = C->Handle();
  const COLORREF colour = ColorToRGB(C->Font()->Color());
  const int x0 = R.left + (Wd(R) - s) / 2, y0 = R.top + (Ht(R) - s) / 2;
  // Only pure black pixels are carried over, which leaves the ground already painted under the
  // sign untouched.
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x)
      if (GetPixel(sdc, x, y) == RGB(0, 0, 0)) SetPixelV(dc, x0 + x, y0 + y, colour);
}

// Src at (X, Y) on C, leaving out the pixels of colour Key. Works on bitmaps that stay
// selected in their own canvas.
void DrawKeyed(TCanvas* C, TBitmap* Src, int X, int Y, COLORREF Key) {
  // The mask on each pixel read keeps the three colour bytes, so the comparison with Key is made
  // on plain RGB values. Key must be RGB too, which is why system colours go through ColorToRGB
  // before the call.
  HDC sdc = Src->Canvas()->Handle();
  HDC dc = C->Handle();
  for (int y = 0; y < Src->Height(); ++y)
    for (int x = 0; x < Src->Width(); ++x) {
      const COLORREF p = GetPixel(sdc, x, y) & 0xFFFFFF;
      if (p != Key) SetPixelV(dc, X + x, Y + y, p);
    }
}

// A 13 x 13 dot on magenta (the transparent colour), centred in R.
void DrawRadioSign(TCanvas* C, const RECT& R, int Extent, TColor Color) {
  const int s = 13;
  TBitmap dot;
  dot.SetSize(s, s);
  TCanvas* d = dot.Canvas();
  d->Brush()->SetColor(clFuchsia);
  d->FillRect(RECT{0, 0, s, s});
  d->Brush()->SetColor(Color);
  d->Pen()->SetColor(Color);
  // Extent is the lower right corner of the ellipse's box, not its diameter: 11 gives a box 9
  // wide, 9 gives one 7 wide.
  d->Ellipse(2, 2, Extent, Extent);
  const int x0 = R.left + (Wd(R) - s) / 2, y0 = R.top + (Ht(R) - s) / 2;
  DrawKeyed(C, &dot, x0, y0, ColorToRGB(clFuchsia));
}

}  // namespace hue_menus_draw

using namespace hue_menus_draw;

// The font made from the menu metrics belongs to the caller, who has to delete it. The fallback is
// a stock object, which needs no deletion.
HFONT GetMenuFont() {
  NONCLIENTMETRICSW ncm;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  return CreateFontIndirectW(&ncm.lfMenuFont);
}

// The mask is built once: a Mask that is already filled is kept whatever Index is passed. Whoever
// gives an item another image or list must therefore reset its mask, or the old shape stays.
// Without an image list Mask stays null, which DrawDisabledImage accepts.
void MakeDisabledMask(TCustomImageList* ImageList, int Index, std::unique_ptr<TBitmap>& Mask) {
  if (Mask || !ImageList) return;
  const int w = ImageList->Width(), h = ImageList->Height();
  // Drawn on white, then every pixel that is not white turns black.
  TBitmap colour;
  colour.SetSize(w, h);
  colour.Canvas()->Brush()->SetColor(clWhite);
  colour.Canvas()->FillRect(RECT{0, 0, w, h});
  HDC cdc = colour.Canvas()->Handle();
  ImageList_DrawEx(ImageList->Handle(), Index, cdc, 0, 0, 0, 0, CLR_DEFAULT, 0, ILD_NORMAL);
  auto mask = std::make_unique<TBitmap>();
  // Monochrome matters here: when such a bitmap is copied to a colour canvas, GDI turns its black
  // and white into the target's text and background colours, and DrawDisabledImage works through
  // that.
  mask->SetMonochrome(true);
  mask->SetSize(w, h);
  TCanvas* m = mask->Canvas();
  m->Brush()->SetColor(clWhite);
  m->FillRect(RECT{0, 0, w, h});
  HDC mdc = m->Handle();
  // Pure white pixels inside the image cannot be told from the ground, so they stay white in the
  // mask and show as holes in the disabled picture.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((GetPixel(cdc, x, y) & 0xFFFFFF) != RGB(255, 255, 255)) SetPixelV(mdc, x, y, RGB(0, 0, 0));
  Mask = std::move(mask);
}

void DrawDisabledImage(TCanvas* Canvas, int X, int Y, TBitmap* Mask) {
  if (!Mask || Mask->Empty()) return;
  HDC dc = Canvas->Handle();
  // GDI maps black mask pixels to the text colour and white ones to the background colour. With
  // white text on a black background the raster operation below sees ones exactly where the image
  // has pixels. Other colours here would mix brush and destination.
  const COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255));
  const COLORREF oldBk = SetBkColor(dc, RGB(0, 0, 0));
  HDC mdc = Mask->Canvas()->Handle();
  const int w = Mask->Width(), h = Mask->Height();
  const struct {
    int Dx;
    int Colour;
  } passes[] = {{1, COLOR_BTNHIGHLIGHT}, {0, COLOR_BTNSHADOW}};
  // The light copy goes first, one pixel down and right, and the shadow copy then covers it at the
  // true position. Only a light rim is left, which gives the embossed look; the reverse order
  // would put the light copy on top.
  for (const auto& p : passes) {
    HBRUSH b = CreateSolidBrush(GetSysColor(p.Colour));
    HGDIOBJ old = SelectObject(dc, b);
    // Brush where the mask is black, the destination where it is white.
    BitBlt(dc, X + p.Dx, Y + p.Dx, w, h, mdc, 0, 0, 0xE20746);
    // The brush is taken out of the device context before it is deleted, since GDI objects must
    // not be deleted while selected.
    SelectObject(dc, old);
    DeleteObject(b);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

// Expects an image drawn on pure white. White becomes 254, 254, 254, the key colour that DrawItem
// hands to DrawKeyed, and everything else becomes the shadow colour. Because the key is not pure
// white, a shadow colour of pure white would still be drawn. The key here and the one in DrawItem
// must stay equal.
void MakeShadowBitmap(TBitmap* Bitmap) {
  HDC dc = Bitmap->Canvas()->Handle();
  const COLORREF shadow = ColorToRGB(clBtnShadow);
  for (int y = 0; y < Bitmap->Height(); ++y)
    for (int x = 0; x < Bitmap->Width(); ++x)
      SetPixelV(dc, x, y, (GetPixel(dc, x, y) & 0xFFFFFF) == RGB(255, 255, 255) ? RGB(254, 254, 254) : shadow);
}

// The width is left at 0, so a separator never widens its menu. In a popup the normal look gives 7
// + 3 = 10 pixels of height and the other looks 2 + 3 = 5; on the bar the 3 is not added.
void HueMeasureSeparator(TDrawStyle Style, bool OnBar, int& Width, int& Height) {
  Width = 0;
  Height = Style == tdsNormal ? 7 : 2;
  if (!OnBar) Height += 3;
}

// The result -1 is a signal, not a width: in the Office look the gutter depends on the entry's
// height, which only DrawItem knows. Otherwise the image list comes before the item's own bitmap,
// so a list 16 wide gives 19 even for an item without an image.
int THueMenuItem::GetGutterWidth() {
  THueMenuCore* menu = GetParentMenu();
  if (menu && menu->DrawStyle() == tdsOfficeXP) return -1;
  TCustomImageList* il = menu ? menu->MenuImages() : nullptr;
  if (il) return 3 + il->Width();
  if (FBitmap) return 3 + FBitmap->Width();
  return 3 + (IsMenuBarItem() ? 0 : GetSystemMetrics(SM_CXMENUCHECK));
}

// Width is built up in order: glyph column, caption with shortcut, then the extra room of popup
// entries. Height is the larger of glyph and text. On the bar the height is not taken from the
// glyph.
void THueMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
  THueMenuCore* menu = GetParentMenu();
  const TDrawStyle style = menu ? menu->DrawStyle() : tdsNormal;
  TCustomImageList* il = menu ? menu->MenuImages() : nullptr;
  const bool bar = IsMenuBarItem();
  if (bar) {
    NONCLIENTMETRICSW ncm;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
      Width = ncm.iMenuWidth;
      Height = ncm.iMenuHeight;
    }
  }
  if (IsLine()) {
    HueMeasureSeparator(style, bar, Width, Height);
  } else {
    bool glyph = false;
    // In a popup with an image list each entry that is not a separator reserves the list's width,
    // with or without an image, so captions line up. On the bar only an item with an image index
    // takes that room.
    if (!il || (bar && FImageIndex < 0)) {
      if (HasBitmap()) {
        Width = FBitmap->Width();
        if (!bar) Height = FBitmap->Height() + (style == tdsOfficeXP ? 4 : 0);
        glyph = true;
      } else if (style == tdsOfficeXP && !bar) {
        Width = 0;
        glyph = true;
      } else {
        Width = 0;
        if (!bar) {
          Width = GetSystemMetrics(SM_CXMENUCHECK);
          Height = GetSystemMetrics(SM_CYMENUCHECK);
        }
      }
    } else {
      Width = il->Width();
      if (!bar) Height = il->Height() + (style == tdsOfficeXP ? 4 : 0);
      glyph = true;
    }
    // g keeps the part of Width that belongs to the glyph column, so that the Office step at the
    // end can replace it by a square.
    int g = Width;
    if (!bar && FChecked && !glyph) {
      Width += 16;
      g += 16;
    }
    if (!bar) Height += 3;
    std::u16string text = FCaption;
    // The shortcut is measured together with the caption as one line, one space apart, though
    // DrawItem paints the two separately.
    if (FShortCut) text += u" " + typinfo::Utf8ToWide(ShortCutToText(FShortCut));
    RECT r{0, 0, 0, 0};
    DoDrawText(ACanvas, text,
               DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE | (menu ? menu->AlignmentFlag() : DT_LEFT),
               false, r);
    Width += Wd(r);
    Height = std::max(Height, static_cast<int>(Ht(r)));
    if (!bar) {
      Width += GetSystemMetrics(SM_CXMENUCHECK);
      if (!glyph && (il || FChecked)) {
        Width += 16;
        g += 16;
      }
      // Swaps the glyph width for a column as wide as the entry is high. With an image 16 by 16
      // the height is 16 + 4 + 3 = 23; text 50 and a check width of 15 make 81, and adding 23 - 16
      // gives 88, which is 23 + 50 + 15. It must come after the height is final.
      if (style == tdsOfficeXP) Width += Height - g;
    }
  }
  // The handler is called last, for separators too, and gets the finished sizes.
  if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

// Measures or paints a caption, depending on DT_CALCRECT in Flags. When measuring, Rect comes back
// as the text's box; when painting, Rect ends where it started. Text is a copy because it is
// edited on the way.
void THueMenuItem::DoDrawText(TCanvas* ACanvas, std::u16string Text, UINT Flags, bool Selected, RECT& Rect) {
  THueMenuCore* menu = GetParentMenu();
  const TDrawStyle style = menu ? menu->DrawStyle() : tdsNormal;
  if (menu && menu->RightToLeft()) Flags |= DT_RIGHT | DT_RTLREADING;
  const bool calc = (Flags & DT_CALCRECT) != 0;
  // An empty caption would measure with no height, so a space stands in for it. This is done for
  // measuring only.
  if (calc && (Text.empty() || Text == u"&")) Text += u" ";
  // The brush is left clear on return, so code that fills after a call has to make it solid again
  // first.
  ACanvas->Brush()->SetStyle(bsClear);
  // A caption of a single dash is the separator line. When it is being measured, Rect is returned
  // unchanged.
  if (Text == u"-") {
    if (!calc) {
      RECT line = Rect;
      line.top += style == tdsNormal ? 4 : 2;
      DrawEdge(ACanvas->Handle(), &line, EDGE_ETCHED, BF_TOP);
    }
    return;
  }
  TFont* font = ACanvas->Font();
  const TFontStyles oldStyle = font->Style();
  const TColor oldColour = font->Color();
  // Bold is applied before measuring as well as painting; otherwise a default item's caption would
  // come out wider than the room computed for it.
  if (FDefault) font->SetStyle(oldStyle | FontStyle(fsBold));
  THueHTMLRender* render = menu ? menu->Render() : nullptr;
  if (render) {
    // The accelerator is shown underlined: HTML has no "&" convention.
    const size_t amp = Text.find(u'&');
    // Only the first ampersand is converted: "E&xit" becomes "E<u>x</u>it". One at the very end
    // has no letter to underline and is kept as it is.
    if (amp != std::u16string::npos && amp + 1 < Text.size())
      Text = Text.substr(0, amp) + u"<u>" + Text.substr(amp + 1, 1) + u"</u>" + Text.substr(amp + 2);
  }
  auto paint = [&](RECT& R) {
    HDC dc = ACanvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    if (!render) {
      DrawTextWide(dc, reinterpret_cast<WCHAR*>(Text.data()), static_cast<int>(Text.size()), R, Flags);
      return;
    }
    // The renderer knows nothing of the canvas font, so the font's values, with bold and the
    // disabled colour already applied, are handed over before PrepareText. TextWidth and
    // TextHeight are read only after it.
    THueHTMLData* d = render->Data();
    d->DefaultColor = font->Color();
    d->DefaultStyle = font->Style();
    d->DefaultHeight = font->Height();
    d->DefaultFont = typinfo::Utf8ToWide(font->Name());
    d->Charset = font->Charset();
    render->PrepareText(Text, 0, false);
    RECT t = R;
    if (IsMenuBarItem()) t.left += (Wd(R) - d->TextWidth) / 2;
    t.top += (Ht(R) - d->TextHeight) / 2;
    // Right alignment overrides the centring done for bar items: in a rectangle from 10 to 110,
    // text 40 wide starts at 70.
    if (Flags & DT_RIGHT) t.left = R.right - d->TextWidth;
    t.right = t.left + d->TextWidth;
    t.bottom = t.top + d->TextHeight;
    if (calc) R = t;
    else render->DrawText(ACanvas, POINT{0, 0}, t, clNone);
  };
  if (!calc && !FEnabled) {
    // Embossed: a light copy one pixel off first (themed systems draw it flat).
    if ((!Selected || IsMenuBarItem()) && style == tdsNormal && !(OSIsNT51OrLater && ThemesActiveAtStart)) {
      font->SetColor(clBtnHighlight);
      // Rect belongs to the caller, so the shift for the light copy is undone before the main text
      // is painted.
      OffsetRect(&Rect, 1, 1);
      paint(Rect);
      OffsetRect(&Rect, -1, -1);
    }
    // Where the highlight and the shadow colour are the same, shadow text on a selected entry
    // would vanish, so the light colour is used there.
    font->SetColor(Selected && ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow) ? clBtnHighlight : clBtnShadow);
  }
  paint(Rect);
  font->SetStyle(oldStyle);
  font->SetColor(oldColour);
}

// A handler in OnDrawItem replaces all the painting below. Otherwise the canvas must arrive with
// its brush, font and pen colours chosen, as PrepareColors does, because the ground, selection and
// frames are drawn with them. ARect is a copy and is narrowed on the way.
void THueMenuItem::DrawItem(TCanvas* ACanvas, RECT ARect, bool Selected) {
  if (OnDrawItem) {
    OnDrawItem(this, ACanvas, ARect, Selected);
    return;
  }
  THueMenuCore* menu = GetParentMenu();
  const TDrawStyle style = menu ? menu->DrawStyle() : tdsNormal;
  const bool oxp = style == tdsOfficeXP, normal = style == tdsNormal;
  TCustomImageList* il = menu ? menu->MenuImages() : nullptr;
  const bool rtl = menu && menu->RightToLeft();
  const bool bar = IsMenuBarItem();
  // An index outside the list counts as no image, so the drawing calls below get only indexes the
  // list holds.
  const bool hasImage = il && FImageIndex >= 0 && FImageIndex < il->Count();
  const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
  const int itemH = Ht(ARect);

  ACanvas->FillRect(ARect);
  int gw = GetGutterWidth();
  // An entry's Office gutter is as wide as the entry is high. A popup separator is measured at
  // only 5 pixels high, so its own height would give a gutter far narrower than that of its
  // neighbours.
  if (gw == -1) {
    gw = itemH;
    if (IsLine()) {
      NONCLIENTMETRICSW ncm;
      SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
      RECT w{0, 0, 0, 0};
      DoDrawText(ACanvas, u"W", DT_CALCRECT, false, w);
      gw = std::max(ncm.iMenuHeight + 1, static_cast<int>(Ht(w)));
    }
  }
  const RECT gutter{ARect.left, ARect.top, ARect.left + gw, ARect.bottom};
  RECT glyph{ARect.left + 1, ARect.top + 1, ARect.left + 1, ARect.top + 1};

  if (IsLine()) {
    FillWith(ACanvas, ARect, style == tdsWindowsXP ? clWindow : oxp ? BrightenColor(clBtnFace, 80) : clMenu);
    if (oxp) FillWith(ACanvas, gutter, clBtnFace);
    // The -2 is worked back from the text step below: inflating makes the right edge -1, taking 3
    // off gives -4, and the popup's 5 then starts the line at 1.
    glyph = RECT{0, ARect.top + 1, -2, ARect.top + 1};
  } else {
    // a. The Office look's frame or gutter.
    if (oxp) {
      if (bar && FEnabled) {
        const TColor pen = ACanvas->Pen()->Color();
        if (Selected) ACanvas->Pen()->SetColor(clBtnShadow);
        ACanvas->Rectangle(ARect);
        ACanvas->Pen()->SetColor(pen);
      } else {
        FillWith(ACanvas, gutter, clBtnFace);
      }
    }
    // b. The selection.
    if (Selected && !bar && (FEnabled || normal)) {
      RECT fill = ARect;
      // In the normal look an entry with a picture keeps its gutter out of the highlight, so the
      // picture stands on the plain menu ground.
      if (normal && ((FImageIndex >= 0 && (il || FBitmap)) || (FImageIndex < 0 && FBitmap))) fill.left = gutter.right;
      ACanvas->Brush()->SetStyle(bsSolid);
      ACanvas->FillRect(fill);
      if (oxp) ACanvas->Rectangle(fill);
      // ARect now starts where the fill does. Outside the Office look the glyph box was already
      // laid out from the old edge and does not move; the later right-to-left mirroring uses the
      // new one.
      ARect.left = fill.left;
    }
    // c. The Office look's square.
    if (oxp && !bar) glyph = RECT{ARect.left + 1, ARect.top + 1, ARect.left + itemH, ARect.top + itemH};
    // This sets the precedence used below: an image from the list first, then the check sign, then
    // the item's own bitmap. A checked item with its own bitmap therefore shows the bitmap and no
    // sign.
    const bool checkGlyph = FChecked && !HasBitmap();
    if (hasImage || checkGlyph || HasBitmap()) {
      // d. Glyph size, one pixel right, centred vertically.
      int gwid = Wd(glyph), ghgt = Ht(glyph);
      if (hasImage || checkGlyph) {
        // An Office popup entry keeps its square; the other cases take the real glyph size. A sign
        // beside an image list gets at least the list's size, so its caption stays level with
        // those of entries that have images.
        if (!(oxp && !bar)) {
          if (hasImage) gwid = il->Width(), ghgt = il->Height();
          else if (il) gwid = std::max(il->Width(), cx), ghgt = std::max(il->Height(), cy);
          else gwid = cx, ghgt = cy;
        }
      } else {
        gwid = FBitmap->Width();
        ghgt = FBitmap->Height();
      }
      glyph.left += 1;
      glyph.right = glyph.left + gwid;
      glyph.top = ARect.top + (itemH - ghgt) / 2;
      glyph.bottom = glyph.top + ghgt;
      // Only the left and top edges move for a checked item. The right edge stays, and with it the
      // start of the caption.
      if (FChecked) {
        if (!oxp && (!Selected || !FEnabled)) FillWith(ACanvas, glyph, style == tdsWindowsXP ? clWindow : clMenu);
        glyph.left += 1;
        glyph.top += 1;
      }
      if (hasImage) {
        if (oxp && Selected && FEnabled && !FChecked)
          FillWith(ACanvas, RECT{glyph.left, glyph.top + 1, glyph.right, glyph.bottom}, ACanvas->Brush()->Color());
        RECT g = gutter;
        if (normal && Selected) DrawEdge(ACanvas->Handle(), &g, BDR_RAISEDINNER, BF_RECT);
        // The image is centred again within the box, which matters for the Office square: an image
        // 16 high in a box 22 high moves down 3.
        const int x = glyph.left, y = glyph.top + (Ht(glyph) - il->Height()) / 2;
        if (FEnabled) {
          if (Selected && !FChecked && oxp) {
            // The hot image: a shadow one pixel down-right, the image one up-left.
            TBitmap shadow;
            shadow.SetSize(il->Width(), il->Height());
            shadow.Canvas()->Brush()->SetColor(clWhite);
            shadow.Canvas()->FillRect(RECT{0, 0, il->Width(), il->Height()});
            il->Draw(shadow.Canvas(), 0, 0, FImageIndex);
            MakeShadowBitmap(&shadow);
            DrawKeyed(ACanvas, &shadow, x + 1, y + 1, RGB(254, 254, 254));
            il->Draw(ACanvas, x - 1, y - 1, FImageIndex);
          } else {
            if (Selected && !FChecked && normal) DrawEdge(ACanvas->Handle(), &g, BDR_RAISEDINNER, BF_RECT);
            il->Draw(ACanvas, x, y, FImageIndex);
          }
        } else {
          MakeDisabledMask(il, FImageIndex, FDisabledImage);
          DrawDisabledImage(ACanvas, glyph.left, glyph.top, FDisabledImage.get());
        }
      } else if (checkGlyph) {
        const TColor keep = ACanvas->Font()->Color();
        // DrawCheckSign takes its colour from the font, so the font is changed for the sign and
        // put back after it.
        ACanvas->Font()->SetColor(Selected && FEnabled ? clHighlightText : clMenuText);
        if (oxp) {
          OffsetRect(&glyph, -2, 0);
          const TColor pen = ACanvas->Pen()->Color(), brush = ACanvas->Brush()->Color();
          ACanvas->Pen()->SetColor(clHighlight);
          ACanvas->Brush()->SetColor(BrightenColor(clHighlight, Selected && FEnabled ? 55 : 85));
          ACanvas->Rectangle(glyph);
          ACanvas->Pen()->SetColor(pen);
          ACanvas->Brush()->SetColor(brush);
          InflateRect(&glyph, -1, -1);
          OffsetRect(&glyph, 1, 1);
        }
        if (!(oxp && FImageIndex >= 0)) {
          RECT g = glyph;
          // Mirrors the box within the entry: for an entry from 0 to 200, a box from 2 to 18 moves
          // by 180 and ends at 182 to 198.
          if (rtl) OffsetRect(&g, ARect.left + ARect.right - g.left - g.right, -2);
          if (FRadioItem)
            DrawRadioSign(ACanvas, g, oxp ? 9 : 11,
                          style == tdsWindowsXP && Selected && FEnabled ? clHighlightText : clBlack);
          else DrawCheckSign(ACanvas, g);
        }
        ACanvas->Font()->SetColor(keep);
      } else {
        // The item's own bitmap, shrunk to it and centred when smaller.
        RECT g = glyph;
        // Applies mainly to the Office square: a bitmap 16 wide in a box 22 wide moves right by 6
        // / 2 + 1 = 4. Elsewhere the box was made from the bitmap's own size.
        if (FBitmap->Width() < Wd(g)) {
          g.left += (Wd(g) - FBitmap->Width()) / 2 + 1;
          g.right = g.left + FBitmap->Width();
        }
        if (FBitmap->Height() < Ht(g)) {
          g.top += (Ht(g) - FBitmap->Height()) / 2 + 1;
          g.bottom = g.top + FBitmap->Height();
        }
        if (rtl) OffsetRect(&g, ARect.left + ARect.right - g.left - g.right, 0);
        ACanvas->StretchDraw(g, FBitmap.get());
      }
    } else if (!bar && !oxp) {
      // e. Nothing to show: the column keeps its width.
      glyph.right = glyph.left + std::max(cx, il ? il->Width() : 0) + 1;
    }
  }
  // 5. The text starts after the glyph column.
  InflateRect(&glyph, 1, 1);
  // With a list image 16 wide at the left edge the glyph ends at 18, R becomes 19, glyph.right 16,
  // and a popup caption starts at 21. An entry with an empty column also ends at 18 when the check
  // width is no larger than 16, so both captions align.
  const int R = glyph.right;
  glyph.right = R - 3;
  if (bar && Selected && FEnabled) {
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->FillRect(oxp ? RECT{R - 1, ARect.top + 1, ARect.right - 1, ARect.bottom} : ARect);
  }
  RECT area{glyph.right + (bar ? 1 : 5), ARect.top, ARect.right - 1, ARect.bottom};
  UINT flags = DT_SINGLELINE | DT_EXPANDTABS | (bar ? DT_CENTER : (menu ? menu->AlignmentFlag() : DT_LEFT));
  if (IsLine()) {
    if (oxp) {
      if (rtl && !bar) area.right = ARect.right - gw;
      else area.left = gutter.right;
    }
    DoDrawText(ACanvas, FCaption, flags, Selected, area);
    return;
  }
  if (rtl && !bar) {
    flags |= DT_RIGHT;
    OffsetRect(&area, -16, 0);
  }
  // Measured on a copy, since measuring overwrites its rectangle. Plain text is drawn from the top
  // of its area, so the area is then lowered by half the spare height: 22 against 16 gives 3. The
  // copy's right edge later bounds the shortcut.
  RECT measured = area;
  DoDrawText(ACanvas, FCaption, flags | DT_CALCRECT | DT_NOCLIP, Selected, measured);
  const int shift = (Ht(area) - Ht(measured)) / 2;
  area.top += shift;
  DoDrawText(ACanvas, FCaption, flags, Selected, area);
  // 8. The shortcut, right-aligned before the submenu arrow's room.
  if (!bar && FShortCut) {
    std::u16string sc = typinfo::Utf8ToWide(ShortCutToText(FShortCut));
    if (!rtl) {
      if (menu && menu->IsHTML()) sc = u"<p align=\"right\">" + sc;
      RECT s{measured.right, area.top, area.right - cx, area.bottom};
      DoDrawText(ACanvas, sc, flags | DT_RIGHT, Selected, s);
    } else {
      RECT s{ARect.left + 4, area.top, area.right + 32, area.bottom};
      DoDrawText(ACanvas, sc, 0, Selected, s);
    }
  }
}

// --- colour preparation -------------------------------------------------------------

namespace hue_menus_draw {
// The style is set to solid first because text drawing and the flat frame leave the brush clear,
// and a clear brush would fill nothing.
void SetColours(TCanvas* C, TColor Brush, TColor Font) {
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Brush);
  C->Font()->SetColor(Font);
}
void SetColours(TCanvas* C, TColor Brush, TColor Font, TColor Pen) {
  SetColours(C, Brush, Font);
  C->Pen()->SetColor(Pen);
}
}  // namespace hue_menus_draw

// The normal and Windows XP looks treat a hot entry like a selected one. The Office look
// highlights only an enabled, selected entry; for the rest pen and brush share one colour, so a
// frame drawn with them does not show.
void THuePopupMenu::PrepareColors(THueMenuItem* Item, TCanvas* Canvas, UINT State) {
  const bool s = (State & ODS_SELECTED) != 0, h = (State & ODS_HOTLIGHT) != 0;
  switch (FDrawStyle) {
    case tdsNormal:
    case tdsWindowsXP:
      if (s || h) SetColours(Canvas, clHighlight, clHighlightText);
      else SetColours(Canvas, FDrawStyle == tdsNormal ? clMenu : clWindow, clMenuText);
      break;
    case tdsOfficeXP:
      if (s && Item->Enabled()) SetColours(Canvas, BrightenColor(clHighlight, 70), clMenuText, clHighlight);
      else SetColours(Canvas, BrightenColor(clBtnFace, 80), clMenuText, BrightenColor(clBtnFace, 80));
      break;
  }
}

void THueMainMenu::PrepareColors(THueMenuItem* Item, TCanvas* Canvas, UINT State) {
  const bool s = (State & ODS_SELECTED) != 0, h = (State & ODS_HOTLIGHT) != 0;
  const bool bar = Item->IsMenuBarItem(), enabled = Item->Enabled();
  // Flat menu bars: pressed and hot bar entries get a thin frame on the face colour.
  const bool flatBar = bar && (OSIsWin98OrLater || OSIsNT5OrLater) && !(OSIsNT51OrLater && IsAppThemed());
  // Unlike the other branches this one paints at once, over the whole clip rectangle, instead of
  // only choosing colours. It leaves the brush clear, so the fill that opens DrawItem does not
  // cover the frame.
  auto flatFrame = [&](bool Pushed) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(clBtnFace);
    Canvas->FillRect(Canvas->ClipRect());
    if (enabled) DrawButtonFrame(Canvas->Handle(), Canvas->ClipRect(), false, Pushed, clBtnFace, true);
    Canvas->Brush()->SetStyle(bsClear);
  };
  switch (FDrawStyle) {
    case tdsNormal:
      if (!s) {
        SetColours(Canvas, bar && OSIsNT51OrLater ? clBtnFace : clMenu, clMenuText);
      } else if (flatBar) {
        flatFrame(true);
        Canvas->Font()->SetColor(clBtnText);
      } else {
        SetColours(Canvas, clHighlight, clHighlightText);
      }
      // The hot state is looked at after the selection and overrides it when both bits are set.
      if (h) {
        if (flatBar) flatFrame(false);
        else SetColours(Canvas, clHighlight, clHighlightText);
      }
      break;
    case tdsOfficeXP:
      // A disabled entry is coloured as if it were not selected. For a bar item the pen takes the
      // face colour, since DrawItem frames enabled bar items in every state.
      if (!s || !enabled) {
        if (bar) SetColours(Canvas, clMenu, clMenuText, clBtnFace);
        else SetColours(Canvas, BrightenColor(clBtnFace, 80), clMenuText, BrightenColor(clBtnFace, 80));
      } else if (bar) {
        SetColours(Canvas, BrightenColor(clBtnFace, 10), clMenuText, DimColor(clBtnFace, 200));
      } else {
        SetColours(Canvas, BrightenColor(clHighlight, 70), clMenuText, clHighlight);
      }
      if (h) SetColours(Canvas, BrightenColor(clHighlight, 70), clMenuText, clHighlight);
      break;
    case tdsWindowsXP:
      if (s) SetColours(Canvas, clHighlight, clHighlightText);
      else SetColours(Canvas, bar ? clMenu : clWindow, clMenuText);
      if (h) SetColours(Canvas, clHighlight, clHighlightText);
      break;
  }
}
