// Measuring and painting of the Hue menus' owner-drawn entries: the measuring table,
// the gutter, images with their disabled masks, the item's own events, HTML captions,
// the theme condition of embossed text, and goldens of the three looks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hue/HueTools.h"
#include "hue/controls/HueMenus.h"
#include "hue/controls/HueUxTheme.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"
#include "tests/platform/gui/Golden.h"

// Named, not anonymous: test sources of this folder share unity batches.
namespace huemenudraw {

THueMenuItem* Item(const std::u16string& Caption) {
  auto* i = new THueMenuItem(nullptr);
  i->SetCaption(Caption);
  return i;
}

// An image list of 16 x 16 pictures: a filled square in each colour on white with a
// dark frame, magenta as the transparent colour around them.
std::unique_ptr<TImageList> Images(std::initializer_list<TColor> Colours) {
  auto il = std::make_unique<TImageList>(16, 16);
  for (TColor c : Colours) {
    TBitmap b;
    b.SetSize(16, 16);
    TCanvas* k = b.Canvas();
    k->Brush()->SetColor(clFuchsia);
    k->FillRect(RECT{0, 0, 16, 16});
    k->Brush()->SetColor(clWhite);
    k->FillRect(RECT{1, 1, 15, 15});
    k->Brush()->SetColor(c);
    k->Pen()->SetColor(clBlack);
    k->Rectangle(3, 3, 13, 13);
    il->AddMasked(&b, clFuchsia);
  }
  return il;
}

// Measures an item of the menu with the menu's font on a screen canvas.
SIZE Measure(THueMenuCore& Menu, THueMenuItem* I) {
  TBitmap b;
  b.SetSize(4, 4);
  int w = 0, h = 0;
  Menu.MeasureMenuItem(I, b.Canvas(), w, h);
  return SIZE{w, h};
}

int MenuHeight() {
  NONCLIENTMETRICSW ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  return ncm.iMenuHeight;
}

TEST(HueMenuMeasure, SeparatorsAndBarItemsByLook) {
  struct Case {
    TDrawStyle Style;
    bool Bar;
    int Height;
  } cases[] = {{tdsNormal, false, 10}, {tdsOfficeXP, false, 5}, {tdsWindowsXP, false, 5},
               {tdsNormal, true, 7},   {tdsOfficeXP, true, 2},  {tdsWindowsXP, true, 2}};
  for (const Case& c : cases) {
    THuePopupMenu popup(nullptr);
    THueMainMenu main(nullptr);
    THueMenuCore& menu = c.Bar ? static_cast<THueMenuCore&>(main) : popup;
    menu.SetDrawStyle(c.Style);
    THueMenuItem* line = Item(u"-");
    menu.Items()->Add(line);
    SIZE s = Measure(menu, line);
    EXPECT_EQ(s.cx, 0) << c.Style << c.Bar;
    EXPECT_EQ(s.cy, c.Height) << c.Style << c.Bar;
  }
}

TEST(HueMenuMeasure, BarItemsTakeTheMenuHeightAndNoImageRoomWithoutAnIndex) {
  THueMainMenu main(nullptr);
  auto il = Images({clRed});
  THueMenuItem* file = Item(u"&File");
  main.Items()->Add(file);
  const SIZE plain = Measure(main, file);
  EXPECT_GE(plain.cy, MenuHeight());
  main.SetImages(il.get());
  EXPECT_EQ(Measure(main, file).cx, plain.cx);  // index -1: no room for an image
  file->SetImageIndex(0);
  EXPECT_EQ(Measure(main, file).cx, plain.cx + 16);
  // Off the bar, an item of the same menu gets the check column on both sides.
  THueMenuItem* open = Item(u"&File");
  file->Add(open);
  main.SetImages(nullptr);
  const SIZE entry = Measure(main, open);
  EXPECT_EQ(entry.cx, plain.cx + 2 * GetSystemMetrics(SM_CXMENUCHECK));
  EXPECT_GE(entry.cy, GetSystemMetrics(SM_CYMENUCHECK) + 3);
}

TEST(HueMenuMeasure, GlyphColumnByImagesBitmapAndCheck) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* plain = Item(u"Entry");
  THueMenuItem* checked = Item(u"Entry");
  checked->SetChecked(true);
  THueMenuItem* pictured = Item(u"Entry");
  TBitmap pic;
  pic.SetSize(20, 24);
  pictured->SetBitmap(&pic);
  for (THueMenuItem* i : {plain, checked, pictured}) menu.Items()->Add(i);
  const int cx = GetSystemMetrics(SM_CXMENUCHECK);
  const SIZE p = Measure(menu, plain), c = Measure(menu, checked), b = Measure(menu, pictured);
  EXPECT_EQ(c.cx, p.cx + 32);  // a check without glyph: 16 twice
  EXPECT_EQ(b.cx, p.cx - cx + 20);
  EXPECT_EQ(b.cy, 24 + 3);
  auto il = Images({clRed});
  menu.SetImages(il.get());
  // With a list: its width for every entry; an entry without a glyph... has one now.
  EXPECT_EQ(Measure(menu, plain).cx, p.cx - cx + 16);
  EXPECT_EQ(Measure(menu, plain).cy, std::max(16 + 3, static_cast<int>(p.cy)));
  // Office look: the square gutter is added (height minus the glyph).
  menu.SetImages(nullptr);
  menu.SetDrawStyle(tdsOfficeXP);
  const SIZE o = Measure(menu, plain);
  EXPECT_EQ(o.cx, p.cx - cx + o.cy);
}

TEST(HueMenuMeasure, TheItemsOwnEventsAdjustAndReplace) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* i = Item(u"Entry");
  menu.Items()->Add(i);
  const SIZE before = Measure(menu, i);
  i->OnMeasureItem = [&](TObject* Sender, TCanvas*, int& W, int& H) {
    EXPECT_EQ(Sender, i);
    EXPECT_EQ(W, before.cx);  // the menu's result comes in
    W += 7;
    H = 40;
  };
  EXPECT_EQ(Measure(menu, i).cx, before.cx + 7);
  EXPECT_EQ(Measure(menu, i).cy, 40);
  int drawn = 0;
  i->OnDrawItem = [&](TObject*, TCanvas* C, RECT R, bool Selected) {
    ++drawn;
    EXPECT_TRUE(Selected);
    C->Brush()->SetColor(clLime);
    C->FillRect(R);
  };
  goldens::Canvas canvas(60, 20, RGB(0, 0, 0));
  menu.DrawMenuItem(i, canvas.dc(), RECT{0, 0, 60, 20}, ODS_SELECTED);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(GetPixel(canvas.dc(), 30, 10), RGB(0, 255, 0));  // nothing else drawn over it
}

TEST(HueMenuMeasure, GutterWidth) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* i = Item(u"Entry");
  menu.Items()->Add(i);
  EXPECT_EQ(i->GetGutterWidth(), 3 + GetSystemMetrics(SM_CXMENUCHECK));
  TBitmap pic;
  pic.SetSize(11, 11);
  i->SetBitmap(&pic);
  EXPECT_EQ(i->GetGutterWidth(), 3 + 11);
  auto il = Images({clRed});
  menu.SetImages(il.get());
  EXPECT_EQ(i->GetGutterWidth(), 3 + 16);
  menu.SetDrawStyle(tdsOfficeXP);
  EXPECT_EQ(i->GetGutterWidth(), -1);
  THueMainMenu main(nullptr);
  THueMenuItem* bar = Item(u"Bar");
  main.Items()->Add(bar);
  EXPECT_EQ(bar->GetGutterWidth(), 3);
}

TEST(HueMenuImages, TheDisabledMaskIsPreparedAboveIndexZeroAndReleasedOnEnabling) {
  THuePopupMenu menu(nullptr);
  auto il = Images({clRed, clBlue, clGreen});
  menu.SetImages(il.get());
  THueMenuItem* first = Item(u"First");
  THueMenuItem* second = Item(u"Second");
  first->SetImageIndex(0);
  second->SetImageIndex(1);
  menu.Items()->Add(first);
  menu.Items()->Add(second);
  first->SetEnabled(false);
  second->SetEnabled(false);
  EXPECT_EQ(first->DisabledImage(), nullptr);  // index 0 is left to drawing
  ASSERT_NE(second->DisabledImage(), nullptr);
  TBitmap* mask = second->DisabledImage();
  EXPECT_TRUE(mask->Monochrome());
  // Black where the picture is not white: the frame and the square; white around them.
  HDC mdc = mask->Canvas()->Handle();
  EXPECT_EQ(GetPixel(mdc, 8, 8) & 0xFFFFFF, RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mdc, 1, 1) & 0xFFFFFF, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mdc, 0, 0) & 0xFFFFFF, RGB(255, 255, 255));
  // Drawing builds the missing one and reuses the other.
  goldens::Canvas canvas(120, 22, RGB(255, 255, 255));
  menu.DrawMenuItem(first, canvas.dc(), RECT{0, 0, 120, 22}, 0);
  menu.DrawMenuItem(second, canvas.dc(), RECT{0, 0, 120, 22}, 0);
  EXPECT_NE(first->DisabledImage(), nullptr);
  EXPECT_EQ(second->DisabledImage(), mask);
  second->SetEnabled(true);
  EXPECT_EQ(second->DisabledImage(), nullptr);
}

TEST(HueMenuImages, ShadowBitmapAndEmbossedMask) {
  TBitmap b;
  b.SetSize(3, 1);
  HDC dc = b.Canvas()->Handle();
  SetPixelV(dc, 0, 0, RGB(255, 255, 255));
  SetPixelV(dc, 1, 0, RGB(254, 254, 254));
  SetPixelV(dc, 2, 0, RGB(10, 20, 30));
  MakeShadowBitmap(&b);
  EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, RGB(254, 254, 254));
  EXPECT_EQ(GetPixel(dc, 1, 0) & 0xFFFFFF, ColorToRGB(clBtnShadow));
  EXPECT_EQ(GetPixel(dc, 2, 0) & 0xFFFFFF, ColorToRGB(clBtnShadow));

  // A one-pixel mask: highlight down-right of it, shadow on it, the rest untouched.
  TBitmap mask;
  mask.SetMonochrome(true);
  mask.SetSize(2, 2);
  mask.Canvas()->Brush()->SetColor(clWhite);
  mask.Canvas()->FillRect(RECT{0, 0, 2, 2});
  SetPixelV(mask.Canvas()->Handle(), 0, 0, RGB(0, 0, 0));
  TBitmap target;
  target.SetSize(4, 4);
  target.Canvas()->Brush()->SetColor(clRed);
  target.Canvas()->FillRect(RECT{0, 0, 4, 4});
  DrawDisabledImage(target.Canvas(), 1, 1, &mask);
  HDC tdc = target.Canvas()->Handle();
  EXPECT_EQ(GetPixel(tdc, 1, 1) & 0xFFFFFF, ColorToRGB(clBtnShadow));
  EXPECT_EQ(GetPixel(tdc, 2, 2) & 0xFFFFFF, ColorToRGB(clBtnHighlight));
  EXPECT_EQ(GetPixel(tdc, 2, 1) & 0xFFFFFF, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(tdc, 0, 0) & 0xFFFFFF, RGB(255, 0, 0));
}

int Brightness(COLORREF C) { return GetRValue(C) + GetGValue(C) + GetBValue(C); }
// Pixels lighter (darker) than Background in a rectangle of the DC: text is smoothed, so
// its colours are blends with the background.
int CountLighter(HDC DC, const RECT& R, COLORREF Background, bool Darker = false) {
  int n = 0;
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x) {
      const int d = Brightness(GetPixel(DC, x, y)) - Brightness(Background);
      if (Darker ? d < 0 : d > 0) ++n;
    }
  return n;
}

TEST(HueMenuText, DisabledTextIsEmbossedUnlessThemedOnNewerSystems) {
  const bool keepOs = OSIsNT51OrLater, keepThemes = ThemesActiveAtStart;
  struct Case {
    bool Nt51, Themes, Embossed;
  } cases[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const Case& c : cases) {
    OSIsNT51OrLater = c.Nt51;
    ThemesActiveAtStart = c.Themes;
    THuePopupMenu menu(nullptr);
    THueMenuItem* i = Item(u"WWWW");
    i->SetEnabled(false);
    menu.Items()->Add(i);
    goldens::Canvas canvas(100, 20, RGB(0, 0, 0));
    menu.DrawMenuItem(i, canvas.dc(), RECT{0, 0, 100, 20}, 0);
    const int light = CountLighter(canvas.dc(), RECT{0, 0, 100, 20}, ColorToRGB(clMenu));
    EXPECT_EQ(light > 0, c.Embossed) << c.Nt51 << c.Themes;
    EXPECT_GT(CountLighter(canvas.dc(), RECT{0, 0, 100, 20}, ColorToRGB(clMenu), true), 0);
  }
  OSIsNT51OrLater = keepOs;
  ThemesActiveAtStart = keepThemes;
}

TEST(HueMenuText, HtmlCaptionsUnderlineTheAcceleratorAndMeasureTheirText) {
  THuePopupMenu menu(nullptr);
  menu.SetIsHTML(true);
  THueMenuItem* i = Item(u"&File");
  menu.Items()->Add(i);
  TBitmap b;
  b.SetSize(200, 30);
  TCanvas* c = b.Canvas();
  c->SetFont(menu.Font());
  RECT r{0, 0, 200, 30};
  i->DoDrawText(c, u"&File", DT_CALCRECT | DT_SINGLELINE, false, r);
  // The "&" is gone and the letter after it underlined.
  RECT u{0, 0, 200, 30};
  i->DoDrawText(c, u"<u>F</u>ile", DT_CALCRECT | DT_SINGLELINE, false, u);
  EXPECT_EQ(r.right - r.left, u.right - u.left);
  // The image callback reaches the menu's event with the menu as sender.
  TObject* sender = nullptr;
  menu.OnImageNeeded = [&](TObject* S, const std::u16string&, TBitmap*& Image) {
    sender = S;
    EXPECT_EQ(Image, nullptr);
  };
  RECT r4{0, 0, 200, 30};
  i->DoDrawText(c, u"<img src=\"x\">A", DT_CALCRECT | DT_SINGLELINE, false, r4);
  EXPECT_EQ(sender, &menu);
  menu.SetIsHTML(false);
  EXPECT_EQ(menu.Render(), nullptr);
}

TEST(HueMenuText, ADefaultItemIsBoldAndTheFontFollowsTheSystem) {
  THuePopupMenu menu(nullptr);
  NONCLIENTMETRICSW ncm;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_EQ(menu.Font()->Height(), ncm.lfMenuFont.lfHeight);
  THueMenuItem* a = Item(u"Entry entry");
  THueMenuItem* b = Item(u"Entry entry");
  menu.Items()->Add(a);
  menu.Items()->Add(b);
  b->SetDefault(true);
  EXPECT_GT(Measure(menu, b).cx, Measure(menu, a).cx);
  // A font of the menu's own.
  TFont big;
  big.Assign(menu.Font());
  big.SetHeight(-30);
  const SIZE before = Measure(menu, a);
  menu.SetFont(&big);
  EXPECT_GT(Measure(menu, a).cx, before.cx);
  EXPECT_GT(Measure(menu, a).cy, before.cy);
  menu.LoadSystemFont();
  EXPECT_EQ(Measure(menu, a).cx, before.cx);
}

// One column per look: plain, selected, disabled, checked, radio (selected), default
// with a shortcut, a separator, a disabled selected one, an image, the same selected,
// a disabled image (embossed), a checked image, the item's own bitmap, an HTML caption.
TEST(HueMenuDrawing, ItemsInTheThreeLooksGolden) {
  const int w = 150, h = 22, rows = 14;
  goldens::Canvas canvas(3 * w, rows * h, RGB(255, 0, 255));
  auto il = Images({clRed, clBlue});
  TBitmap own;
  own.SetSize(12, 12);
  own.Canvas()->Brush()->SetColor(clTeal);
  own.Canvas()->FillRect(RECT{0, 0, 12, 12});
  own.Canvas()->Brush()->SetColor(clYellow);
  own.Canvas()->FillRect(RECT{3, 3, 9, 9});
  for (int style = 0; style < 3; ++style) {
    THuePopupMenu menu(nullptr);
    THuePopupMenu html(nullptr);
    html.SetIsHTML(true);
    for (THuePopupMenu* m : {&menu, &html}) m->SetDrawStyle(static_cast<TDrawStyle>(style));
    THuePopupMenu imaged(nullptr);
    imaged.SetDrawStyle(static_cast<TDrawStyle>(style));
    imaged.SetImages(il.get());
    struct Row {
      const char16_t* Caption;
      bool Selected, Enabled, Checked, Radio, Default;
      TShortCut Key;
      int Image;
      bool Own, Html;
    } table[rows] = {
        {u"&Open", false, true, false, false, false, 0, -1, false, false},
        {u"&Save", true, true, false, false, false, 0, -1, false, false},
        {u"Disabled", false, false, false, false, false, 0, -1, false, false},
        {u"Checked", false, true, true, false, false, 0, -1, false, false},
        {u"Radio", true, true, true, true, false, 0, -1, false, false},
        {u"Default", false, true, false, false, true, scCtrl + 'D', -1, false, false},
        {u"-", false, true, false, false, false, 0, -1, false, false},
        {u"Off here", true, false, false, false, false, 0, -1, false, false},
        {u"Image", false, true, false, false, false, 0, 0, false, false},
        {u"Hot image", true, true, false, false, false, 0, 1, false, false},
        {u"Off image", false, false, false, false, false, 0, 1, false, false},
        {u"Checked image", false, true, true, false, false, 0, 0, false, false},
        {u"Own bitmap", false, true, false, false, false, 0, -1, true, false},
        {u"&File <b>bold</b>", false, true, false, false, false, scCtrl + 'F', -1, false, true},
    };
    for (int i = 0; i < rows; ++i) {
      const Row& r = table[i];
      THueMenuItem* item = Item(r.Caption);
      THuePopupMenu& m = r.Html ? html : r.Image >= 0 ? imaged : menu;
      m.Items()->Add(item);
      item->SetImageIndex(r.Image);
      item->SetRadioItem(r.Radio);
      item->SetChecked(r.Checked);
      item->SetEnabled(r.Enabled);
      item->SetDefault(r.Default);
      item->SetShortCut(r.Key);
      if (r.Own) item->SetBitmap(&own);
      m.DrawMenuItem(item, canvas.dc(), RECT{style * w, i * h, style * w + w, i * h + h},
                     r.Selected ? ODS_SELECTED : 0);
    }
  }
  EXPECT_TRUE(goldens::Matches(canvas.bitmap(), "hue_menu_items", 8, 40));
}

// Bar entries of a main menu in the three looks: plain, selected, hot, disabled.
TEST(HueMenuDrawing, MenuBarEntriesGolden) {
  const bool keepNt51 = OSIsNT51OrLater, keepNt5 = OSIsNT5OrLater;
  OSIsNT51OrLater = false;
  OSIsNT5OrLater = true;  // flat bars: a thin frame instead of the highlight
  const int w = 70, h = 22;
  goldens::Canvas canvas(3 * w, 4 * h, RGB(255, 0, 255));
  for (int style = 0; style < 3; ++style) {
    THueMainMenu menu(nullptr);
    menu.SetDrawStyle(static_cast<TDrawStyle>(style));
    const UINT states[4] = {0, ODS_SELECTED, ODS_HOTLIGHT, 0};
    for (int i = 0; i < 4; ++i) {
      THueMenuItem* item = Item(u"&Edit");
      menu.Items()->Add(item);
      item->SetEnabled(i != 3);
      menu.DrawMenuItem(item, canvas.dc(), RECT{style * w, i * h, style * w + w, i * h + h}, states[i]);
    }
  }
  OSIsNT51OrLater = keepNt51;
  OSIsNT5OrLater = keepNt5;
  EXPECT_TRUE(goldens::Matches(canvas.bitmap(), "hue_menu_bar", 8, 40));
}

}  // namespace huemenudraw
