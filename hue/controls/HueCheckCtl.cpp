// The Hue check box and radio button: their state, glyphs, plain or HTML caption, sizing, theming
// and clicks.
#include "hue/controls/HueCheckCtl.h"

#include <algorithm>

#include "hue/controls/HueHandPt.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"

namespace {

// The radio button's flat rings, (x, y) from the glyph's top-left moved right by one.
constexpr POINT kRadioInnerRing[] = {{1, 4}, {1, 5}, {1, 6},  {1, 7},  {2, 2},  {2, 3},  {2, 8},
                                     {3, 2}, {4, 1}, {5, 1},  {6, 1},  {7, 1},  {8, 2},  {9, 2},
                                     {2, 9}, {3, 9}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 9},
                                     {9, 9}, {9, 8}, {10, 7}, {10, 6}, {10, 5}, {10, 4}, {9, 3}};
// Drawn in the frame colour for the MoneyFlat look only. With the shift by one, the points cover
// columns 1 to 12 and rows 0 to 11 of the 13 by 13 glyph.
constexpr POINT kRadioOuterRing[] = {{0, 4},  {0, 5},  {0, 6},  {0, 7},  {1, 2},  {1, 3},  {1, 8},  {1, 9},
                                     {2, 1},  {3, 1},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 1},  {9, 1},
                                     {2, 10}, {3, 10}, {4, 11}, {5, 11}, {6, 11}, {7, 11}, {8, 10}, {9, 10},
                                     {10, 9}, {10, 8}, {11, 7}, {11, 6}, {11, 5}, {11, 4}, {10, 3}, {10, 2}};

// Only the pair CR LF counts; a lone LF leaves the caption treated as one line.
bool HasLineBreak(const std::u16string& s) { return s.find(u"\r\n") != std::u16string::npos; }

}  // namespace

// The glyph and the list link are made in the initialiser list because the body attaches handlers
// to them. Those handlers capture this, which is sound since the item owns both objects.
THueCheckItem::THueCheckItem(TComponent* AOwner)
    : THueButtonControl(AOwner), FGlyph(std::make_unique<TBitmap>()), FChLink(std::make_unique<TChangeLink>()) {
  TControlStyle style = ControlStyle();
  // Without double clicks, a quick second press is a click of its own, so fast clicking toggles
  // each time.
  style.Exclude(csDoubleClicks);
  style.Include(csSetCaption);
  SetControlStyle(style);
  FGlyph->OnChange = [this](TObject* Sender) { ImagesChanged(Sender); };
  SetBounds(Left(), Top(), 60, 17);
  SetTabStop(true);
  FChLink->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
  FImgFormChangeLink = std::make_unique<TImgFormChangeLink>();
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) { Invalidate(); };
}

// The image form and image list may outlive this item, so both links are detached before they are
// destroyed with it; a later change would otherwise call into a dead object.
THueCheckItem::~THueCheckItem() {
  FRender.reset();
  SwapImageForm(this, FImageForm, nullptr, FImgFormChangeLink.get());
  if (FImages) FImages->UnRegisterChanges(FChLink.get());
}

void THueCheckItem::SetImageForm(THueImageForm* Value) {
  if (FImageForm == Value) return;
  SwapImageForm(this, FImageForm, Value, FImgFormChangeLink.get());
  Invalidate();
}

void THueCheckItem::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  // Custom glyphs are drawn without the flat frame, so the flag makes no visible difference to
  // them.
  if (!FUseCustomGlyphs) Invalidate();
}

void THueCheckItem::SetFlatAlways(bool Value) {
  if (FFlatAlways == Value) return;
  FFlatAlways = Value;
  if (!FUseCustomGlyphs) Invalidate();
}

void THueCheckItem::SetSoundMap(THueSoundMap* Value) {
  if (FSoundMap == Value) return;
  // The free notification moves from the old map to the new one. It is what lets Notification
  // clear the field when the map is destroyed first.
  if (FSoundMap) FSoundMap->RemoveFreeNotification(this);
  FSoundMap = Value;
  if (FSoundMap) FSoundMap->FreeNotification(this);
}

void THueCheckItem::SetLinkPopupMenu(TPopupMenu* Value) {
  if (FLinkPopupMenu == Value) return;
  if (FLinkPopupMenu) FLinkPopupMenu->RemoveFreeNotification(this);
  FLinkPopupMenu = Value;
  if (FLinkPopupMenu) FLinkPopupMenu->FreeNotification(this);
}

void THueCheckItem::SetUseCustomGlyphs(bool Value) {
  if (FUseCustomGlyphs == Value) return;
  FUseCustomGlyphs = Value;
  if (FAutoSizeOn) AdjustAutoSize();
  Invalidate();
}

void THueCheckItem::SetGlyph(TBitmap* Value) {
  // The content is copied into the item's own bitmap, so the caller's bitmap is not kept.
  FGlyph->Assign(Value);
  ImagesChanged(FGlyph.get());
}

void THueCheckItem::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void THueCheckItem::SetAutoSize(bool Value) {
  if (FAutoSizeOn == Value) return;
  FAutoSizeOn = Value;
  if (Value) AdjustAutoSize();
}

// Keeps FRender in step with the flag: it is created when HTML goes on and destroyed when it goes
// off. A new renderer knows nothing of the caption until PrepareRender fills it.
void THueCheckItem::SetIsHTML(bool Value) {
  if (FIsHTML == Value) return;
  FIsHTML = Value;
  if (Value) {
    FRender = std::make_unique<THueHTMLRender>();
    FRender->OnImageNeeded = [this](TObject*, const std::u16string& Src, TBitmap*& Image) {
      DoImageNeeded(Src, Image);
    };
  } else {
    FRender.reset();
  }
  if (FAutoSizeOn) AdjustAutoSize();
  Invalidate();
}

void THueCheckItem::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  SwapImageList(this, FImages, Value, FChLink.get());
  if (FImages) {
    // Assigning a list normally switches its use on. During loading the flag is left alone, so
    // that the stored UseImageList value decides, whichever of the two properties is read first.
    if (!ComponentState().Contains(csLoading)) SetUseImageList(true);
  } else {
    SetUseImageList(false);
  }
  Invalidate();
}

void THueCheckItem::SetUseImageList(bool Value) {
  if (FUseImageList == Value) return;
  // The flag cannot be turned on without a list, except while loading, when the list may still be
  // to come. Loaded clears it again if none arrived.
  if (Value && !FImages && !ComponentState().Contains(csLoading)) return;
  FUseImageList = Value;
  if (FAutoSizeOn) AdjustAutoSize();
  Invalidate();
}

void THueCheckItem::SetLinkColor(TColor Value) {
  if (FLinkColor == Value) return;
  FLinkColor = Value;
  // Switching HTML off and on builds a fresh renderer, so nothing prepared with the old colour
  // survives. The same calls also resize and repaint the control.
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

void THueCheckItem::SetLinkStyle(TFontStyles Value) {
  if (FLinkStyle == Value) return;
  FLinkStyle = Value;
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

void THueCheckItem::ImagesChanged(TObject*) {
  if (FAutoSizeOn) AdjustAutoSize();
  if (FUseCustomGlyphs) Invalidate();
}

void THueCheckItem::ImageListChange(TObject*) {
  if (FUseImageList) Invalidate();
}

void THueCheckItem::DoLinkClick(const std::u16string& HRef) {
  if (OnLinkClick) OnLinkClick(this, HRef);
}

void THueCheckItem::DoImageNeeded(const std::u16string& Src, TBitmap*& Image) {
  // Cleared first, so without a handler the renderer gets null and not a leftover pointer.
  Image = nullptr;
  if (OnImageNeeded) OnImageNeeded(this, Src, Image);
}

// The part number serves both the theme calls and Paint's choice between radio and check box
// drawing. In the Windows button theme 2 is the radio button and 3 the check box.
int THueCheckItem::GetThemePartID() const {
  if (dynamic_cast<const THueRadioButton*>(this)) return 2;
  if (dynamic_cast<const THueCheckBox*>(this)) return 3;
  return 5;
}

RECT THueCheckItem::GetHTMLTextRect() const {
  // Without a renderer the result is an empty rectangle at the caption's position. Otherwise the
  // size comes from the last preparation and the position from the last paint.
  if (!FRender) return RECT{FTextPos.x, FTextPos.y, FTextPos.x, FTextPos.y};
  return RECT{FTextPos.x, FTextPos.y, FTextPos.x + FRender->Data()->TextWidth,
              FTextPos.y + FRender->Data()->TextHeight};
}

// ---------------------------------------------------------------------------------
// Sizes

POINT THueCheckItem::GetCheckSize() const {
  SIZE size{};
  if (IsThemeApplied() && HueThemeApi.GetThemePartSize &&
      HueThemeApi.GetThemePartSize(Theme(), nullptr, GetThemePartID(), 1, nullptr, TS_TRUE, &size) == S_OK &&
      size.cx > 0 && size.cy > 0)
    return POINT{size.cx, size.cy};
  return POINT{13, 13};
}

// The order of the cases (theme, custom glyph, image list, system glyph) has to match the drawing
// branches in Paint, or the glyph would be drawn in a rectangle of another kind's size. A custom
// bitmap is a row of six cells, so a width of 78 gives cells 13 wide.
void THueCheckItem::GlyphSize(int& W, int& H) const {
  if (IsThemeApplied()) {
    const POINT p = GetCheckSize();
    W = p.x;
    H = p.y;
  } else if (FUseCustomGlyphs && !FGlyph->Empty()) {
    W = FGlyph->Width() / 6;
    H = FGlyph->Height();
  } else if (FUseImageList && FImages) {
    W = FImages->Width();
    H = FImages->Height();
  } else {
    const POINT p = GetCheckSize();
    W = p.x;
    H = p.y;
  }
}

// Hands the current link look, font and caption to the renderer. It dereferences FRender, so
// callers must have checked that it exists.
void THueCheckItem::PrepareRender(TColor DefaultColor) {
  FRender->Data()->LinkColor = FLinkColor;
  FRender->Data()->LinkStyle = FLinkStyle;
  PrepareHTMLCaption(FRender.get(), Font(), DefaultColor, Caption());
}

// For HTML this also prepares the renderer, and Paint relies on that before it draws. ExtraFlags
// affect plain text only.
void THueCheckItem::MeasureCaption(HDC DC, int& TextWidth, int& TextHeight, UINT ExtraFlags) {
  if (FIsHTML && FRender) {
    PrepareRender(Font()->Color());
    TextWidth = FRender->Data()->TextWidth;
    TextHeight = FRender->Data()->TextHeight;
    return;
  }
  RECT r{0, 0, 0, 0};
  std::u16string text = Caption();
  // The font is selected just for the measurement and the old object put back, so the caller's DC
  // keeps its state.
  HGDIOBJ old = SelectObject(DC, Font()->Handle());
  DrawTextWide(DC, text.data(), static_cast<int>(text.size()), r, DT_CALCRECT | ExtraFlags);
  SelectObject(DC, old);
  TextWidth = r.right - r.left;
  TextHeight = r.bottom - r.top;
}

void THueCheckItem::AdjustAutoSize() {
  const TComponentState cs = ComponentState();
  // While loading or reading, the properties are incomplete, and without a parent or window there
  // is no DC to measure with. Loaded and CreateWnd call again once those conditions are met.
  if (cs.Contains(csLoading) || cs.Contains(csReading) || cs.Contains(csDestroying)) return;
  if (!Parent() || !HandleAllocated()) return;
  int w = 0, h = 0;
  GlyphSize(w, h);
  // A 13 by 13 glyph with a 40 by 15 caption gives a width of 13 + 7 + 40 + 2 = 62 and a height of
  // max(13 + 4, 15 + 2) = 17. Any text draw type other than normal adds 2 to the height for its
  // offset copies.
  w += 7;
  h += 4;
  HDC dc = GetDC(Handle());
  int tw = 0, th = 0;
  MeasureCaption(dc, tw, th, 0);
  ReleaseDC(Handle(), dc);
  w += tw + 2;
  h = std::max(h, th + 2);
  if (TextDrawType() != tdtNormal) h += 2;
  SetBounds(Left(), Top(), w, h);
}

// Gives the height the control would need without changing it. With Multiline false a plain
// caption is measured as one line, which GlyphRect uses to line the glyph up with the first line
// of a longer caption. Without a window only the check size is returned.
int THueCheckItem::CalcAutoHeight(bool Multiline) {
  if (!HandleAllocated()) return GetCheckSize().y;
  int g = GetCheckSize().y;
  if (FUseCustomGlyphs && !FGlyph->Empty()) g = FGlyph->Height();
  else if (FUseImageList && FImages) g = FImages->Height();
  HDC dc = GetDC(Handle());
  int tw = 0, th = 0;
  MeasureCaption(dc, tw, th, Multiline ? 0 : DT_SINGLELINE);
  ReleaseDC(Handle(), dc);
  int h = std::max(g + 4, th + 2);
  if (TextDrawType() != tdtNormal) h += 2;
  return h;
}

// The alignment names the caption's side: taRightJustify puts the text right of the glyph, so the
// glyph is on the left. Any other value puts it on the right.
bool THueCheckItem::GlyphOnRight() const { return false == (FAlignment == taRightJustify); }

// The glyph touches the left or right edge and is centred vertically. A caption with a line break
// centres it on the one-line height instead: with a height of 17 and a 13-high glyph the top is 8
// - 6 = 2, however tall the control is.
RECT THueCheckItem::GlyphRect() {
  int w = 0, h = 0;
  GlyphSize(w, h);
  const int cw = ClientWidth(), ch = ClientHeight();
  RECT r{};
  if (GlyphOnRight()) {
    r.left = cw - w;
    r.right = cw;
  } else {
    r.left = 0;
    r.right = w;
  }
  if (IsThemeApplied() && GlyphOnRight()) {
    // The themed glyph on the right sits half a pixel lower on odd heights.
    r.top = (HasLineBreak(Caption()) ? CalcAutoHeight(false) / 2 - h / 2 : (ch - h) / 2) + ch % 2;
  } else {
    r.top = HasLineBreak(Caption()) ? CalcAutoHeight(false) / 2 - h / 2 : ch / 2 - h / 2;
  }
  r.bottom = r.top + h;
  return r;
}

// ---------------------------------------------------------------------------------
// Painting

TColor THueCheckItem::FlatBackColor() const { return DimmedLook() || FPressed ? clBtnFace : clWindow; }

TColor THueCheckItem::FlatFrameColor() const {
  // Pressed wins over focus and hover, and these win over the idle colour.
  if (FPressed) return MoneyFlatDownColor();
  if (const_cast<THueCheckItem*>(this)->Focused() || FMouseInControl) return MoneyFlatActiveColor();
  return MoneyFlatInactiveColor();
}

void THueCheckItem::DrawGlyph(TCanvas* Canvas, const RECT& DestRect, const RECT& SrcRect) {
  DrawGlyphCell(Canvas, FGlyph.get(), DestRect, SrcRect);
}

void THueCheckItem::Paint() {
  const int cw = ClientWidth(), ch = ClientHeight();
  // An empty client area has nothing to show, and a bitmap of that size could not be drawn on.
  if (cw <= 0 || ch <= 0) return;
  TBitmap bmp;
  bmp.SetSize(cw, ch);
  TCanvas* c = bmp.Canvas();
  HDC dc = c->Handle();
  const RECT client{0, 0, cw, ch};
  // 1. Background.
  if (IsThemeApplied() && Parent() && Parent()->HandleAllocated()) {
    // Themed: the parent erases its background under the control into the bitmap.
    POINT origin{};
    // Shifting the origin by the control's position makes the parent's coordinates fit the bitmap:
    // for a control at (40, 10), the parent's point (40, 10) lands on the bitmap's (0, 0). The old
    // origin must come back before the glyph and caption are drawn.
    SetViewportOrgEx(dc, -Left(), -Top(), &origin);
    SendMessage(Parent()->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  } else if (Transparent()) {
    if (Parent() && Parent()->HandleAllocated()) {
      RECT clip = client;
      MapWindowPoints(Handle(), Parent()->Handle(), reinterpret_cast<POINT*>(&clip), 2);
      // The parent has to paint at once, not later from the queue, because the next step copies
      // the background from this window's pixels on the screen.
      RedrawWindow(Parent()->Handle(), &clip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    HDC own = GetDC(Handle());
    BitBlt(dc, 0, 0, cw, ch, own, 0, 0, SRCCOPY);
    ReleaseDC(Handle(), own);
  } else if (FImageForm && FImageForm->GetRealControl() == this) {
    // The image form's own control: its erase has painted the background.
  } else if (!PaintImageFormBackground(this, FImageForm, dc, client)) {
    // No other source supplied a background, so the bitmap is filled with the control's own
    // colour.
    c->Brush()->SetColor(Color());
    c->FillRect(client);
  }
  // 2. Glyph.
  int w = 0, h = 0;
  GlyphSize(w, h);
  const RECT g = GlyphRect();
  const int index = CheckIndex();
  const bool dim = DimmedLook();
  const bool focused = Focused();
  if (IsThemeApplied()) {
    // Four states per check state: normal, hot, pressed, disabled; disabled wins over
    // pressed, pressed over hot.
    int state = 1 + index * 4;
    if (!Enabled()) state += 3;
    else if (FPressed && FMouseInControl) state += 2;
    else if (FMouseInControl) state += 1;
    // As an example, a checked item (index 1) under the mouse has state 1 + 4 + 1 = 6, and
    // disabled it has 1 + 4 + 3 = 8.
    DrawThemeBackground(Theme(), dc, GetThemePartID(), state, &g, &client);
  } else if (FUseCustomGlyphs && !FGlyph->Empty()) {
    // A plain item (part 5) shows no custom glyph, and a radio button has no third state to show.
    if (GetThemePartID() != 5 && !(GetThemePartID() == 2 && index > 1)) {
      // Cells come in pairs per check state, normal then dimmed. A dimmed checked box uses cell 3,
      // which with 13-wide cells is the source from x = 39 to 52. The image list below is indexed
      // in the same way.
      const int cell = index * 2 + (dim ? 1 : 0);
      const RECT src{cell * w, 0, cell * w + w, h};
      DrawGlyph(c, g, src);
    }
  } else if (FUseImageList && FImages) {
    FImages->Draw(c, g.left, g.top, index * 2 + (dim ? 1 : 0), true);
  } else {
    UINT state = 0;
    // A radio button knows only checked and unchecked here, while a check box shows index 2 as the
    // three-state glyph.
    if (GetThemePartID() == 2) state = DFCS_BUTTONRADIO | (index == 1 ? DFCS_CHECKED : 0);
    else state = index == 1 ? DFCS_CHECKED : index == 2 ? (DFCS_BUTTON3STATE | DFCS_CHECKED) : 0;
    if (dim) state |= DFCS_INACTIVE;
    RECT fr = g;
    DrawFrameControl(dc, &fr, DFC_BUTTON, state);
    // The flat frame is drawn over the system glyph. MoneyFlat and FFlatAlways keep it
    // permanently; plain FFlat drops it on focus, hover or press, which lets the raised system
    // look through.
    if (MoneyFlat() || (FFlat && (FFlatAlways || (!focused && !FMouseInControl && !FPressed))))
      DrawCheckFlatFrame(c, g);
  }
  // 3. Caption area.
  RECT area = client;
  // The caption keeps 5 pixels from the glyph, so beside a 13-wide glyph on the left it starts at
  // x = 18.
  if (GlyphOnRight()) area.right -= w + 5;
  else area.left += w + 5;
  // 5. Caption.
  area.top = 0;
  int tw = 0, th = 0;
  // Must come before the drawing: it supplies the height for centring and, for HTML, prepares the
  // renderer that DrawText uses.
  MeasureCaption(dc, tw, th, 0);
  area.bottom = area.top + th;
  OffsetRect(&area, 0, (ch - th) / 2);
  SetBkMode(dc, TRANSPARENT);
  // Hides the underline of the accelerator letter while keyboard cues are off; the ampersand
  // itself is still not shown.
  const UINT flags = AccelCueShown() ? 0 : DT_HIDEPREFIX;
  // Remembered for the mouse code, which tests links against the position where the caption was
  // last painted.
  FTextPos = POINT{area.left, area.top};
  if (FIsHTML && FRender) {
    FRender->DrawText(c, POINT{0, 0}, area, clNone);
  } else {
    c->Font()->Assign(Font());
    std::u16string text = Caption();
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    if (Enabled()) {
      SetTextColor(dc, ColorToRGB(Font()->Color()));
      SelectObject(dc, old);
      DrawTypedText(c, area, text, flags | DT_VCENTER, TextDrawType());
    } else {
      // Disabled text looks engraved: a highlight copy one pixel right and down goes first, then
      // the shadow-coloured text over it. In the other order the highlight would cover the text.
      RECT shifted = area;
      OffsetRect(&shifted, 1, 1);
      SetTextColor(dc, ColorToRGB(clBtnHighlight));
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), shifted, flags);
      SetTextColor(dc, ColorToRGB(clBtnShadow));
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), area, flags);
      SelectObject(dc, old);
    }
  }
  // 6. Focus rectangle.
  if (focused && Enabled() && !Caption().empty() && FocusCueShown()) {
    c->Brush()->SetStyle(bsSolid);
    RECT fr{};
    if (FIsHTML && FRender) {
      fr = RECT{0, 0, FRender->Data()->TextWidth, FRender->Data()->TextHeight};
    } else {
      std::u16string text = Caption();
      HGDIOBJ old = SelectObject(dc, Font()->Handle());
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), fr, DT_CALCRECT | DT_VCENTER);
      SelectObject(dc, old);
    }
    const int fw = fr.right - fr.left, fh = fr.bottom - fr.top;
    // The rectangle encloses the caption, not the control. A 40 by 15 caption at x = 18 in a
    // 17-high control gives (18, 1, 58, 16), which grows by 1 on each side to (17, 0, 59, 17).
    fr = RECT{area.left, (ch - fh) / 2, area.left + fw, (ch - fh) / 2 + fh};
    InflateRect(&fr, 1, 1);
    if (GlyphOnRight()) fr.left += 1;
    // Shadowed and raised text reach beyond the plain text area, so the rectangle follows them
    // down or up by one pixel.
    if (TextDrawType() == tdtShadowed) {
      OffsetRect(&fr, 0, 1);
      fr.right += 1;
    } else if (TextDrawType() == tdtRaised) {
      OffsetRect(&fr, 0, -1);
    }
    c->DrawFocusRect(fr);
  }
  // 7. To the screen.
  BitBlt(Canvas()->Handle(), 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------------
// Mouse and keys

bool THueCheckItem::LinkAt(POINT P, std::u16string& HRef) {
  // Takes client coordinates and subtracts the painted caption position, since the renderer tests
  // links relative to its own origin. Plain captions have no links.
  if (!FIsHTML || !FRender) return false;
  const RECT r = GetHTMLTextRect();
  return FRender->IsCursorOverLink(POINT{P.x - FTextPos.x, P.y - FTextPos.y}, POINT{0, 0},
                                   RECT{0, 0, r.right - r.left, r.bottom - r.top}, HRef);
}

// A click over a link runs only the link event: the state stays and OnClick is not raised.
// Otherwise the state changes before the inherited Click, so a handler there reads the new value.
void THueCheckItem::Click() {
  if (FIsHTML) {
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClient(p);
    std::u16string href;
    if (LinkAt(p, href)) {
      DoLinkClick(href);
      return;
    }
  }
  if (auto* box = dynamic_cast<THueCheckBox*>(this)) {
    box->Toggle();
  } else if (auto* radio = dynamic_cast<THueRadioButton*>(this)) {
    // Clicking a checked radio button cannot uncheck it; it is merely repainted.
    if (radio->GetChecked()) Invalidate();
    else radio->SetChecked(true);
  }
  Changed();
  THueButtonControl::Click();
}

void THueCheckItem::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  std::u16string href;
  // A press on a link does not set FPressed, so MouseUp ignores its release and no pressed look
  // appears.
  if (LinkAt(POINT{X, Y}, href)) return;
  // Taking the focus may run DoEnter, which on an unchecked radio button already checks it and
  // raises a click.
  if (CanFocus()) SetFocus();
  FPressed = true;
  // WndProc noted the earlier capture holder for real mouse messages; a direct call falls back to
  // the present one. The control's own handle is stored as null, so it never hands the capture
  // back to itself.
  const HWND capture = FCaptureAtPress.value_or(GetCapture());
  FOldCapture = capture == Handle() ? nullptr : capture;
  SetCapture(Handle());
  Invalidate();
  THueButtonControl::MouseDown(Button, Shift, X, Y);
}

void THueCheckItem::MouseUp(TMouseButton, TShiftState, int X, int Y) {
  // A release without a matching press is ignored, which includes presses on links.
  if (!FPressed) return;
  const RECT client = ClientRect();
  FPressed = false;
  // The sound is played only for a release inside. Outside, the capture goes back to the window
  // that held it before the press, or is released if there was none.
  if (PtInRect(&client, POINT{X, Y})) {
    if (FSoundMap) FSoundMap->Play(FCheckSound.str());
  } else if (FOldCapture) {
    SetCapture(FOldCapture);
  } else {
    ReleaseCapture();
  }
  FOldCapture = nullptr;
  Invalidate();
}

void THueCheckItem::MouseMove(TShiftState Shift, int X, int Y) {
  if (FIsHTML) {
    std::u16string href;
    if (LinkAt(POINT{X, Y}, href)) {
      // The user's cursor is saved only on entering a link. Saving it on each move would overwrite
      // it with the hand, and there would be nothing to restore.
      if (Cursor() != crHandLink) {
        FUserCursor = Cursor();
        TControl::SetCursor(crHandLink);
      }
    } else if (Cursor() == crHandLink) {
      TControl::SetCursor(FUserCursor);
    }
  }
  THueButtonControl::MouseMove(Shift, X, Y);
}

void THueCheckItem::ContextMenuMessage(TMessage& Message) {
  // The link menu appears only over a link at run time, and only if no one has handled the message
  // yet. DoContextPopup goes first so that a handler can suppress it; all other cases take the
  // inherited route.
  if (Message.Result == 0 && !ComponentState().Contains(csDesigning) && FLinkPopupMenu) {
    POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    std::u16string href;
    if (LinkAt(ScreenToClient(pt), href)) {
      bool handled = false;
      DoContextPopup(pt, handled);
      if (!handled) ShowLinkPopup(this, FLinkPopupMenu, pt);
      Message.Result = 1;
      return;
    }
  }
  THueButtonControl::WndProc(Message);
}

void THueCheckItem::KeyDown(WORD& Key, TShiftState Shift) {
  THueButtonControl::KeyDown(Key, Shift);
  // Key is tested after the inherited call, so clearing it there stops the click. A modifier held
  // with the space bar also prevents it.
  if (Key == VK_SPACE && Shift.Empty()) {
    if (dynamic_cast<THueCheckBox*>(this) && FSoundMap) FSoundMap->Play(FCheckSound.str());
    Click();
  }
}

void THueCheckItem::DoEnter() {
  THueButtonControl::DoEnter();
  auto* radio = dynamic_cast<THueRadioButton*>(this);
  // A radio button is selected by receiving the focus. The state is set first, so the following
  // Click finds it checked and changes nothing further before raising the event.
  if (radio && !radio->GetChecked()) {
    radio->SetChecked(true);
    Click();
  } else {
    Invalidate();
  }
}

void THueCheckItem::DoExit() {
  THueButtonControl::DoExit();
  if (HandleAllocated()) Invalidate();
}

void THueCheckItem::Loaded() {
  THueButtonControl::Loaded();
  // Drops a UseImageList flag that was accepted during loading without a list ever being assigned.
  if (!FImages) FUseImageList = false;
  if (FAutoSizeOn) AdjustAutoSize();
}

void THueCheckItem::CreateWnd() {
  THueButtonControl::CreateWnd();
  // Earlier size adjustments returned without effect because there was no window yet.
  if (FAutoSizeOn) AdjustAutoSize();
}

void THueCheckItem::Notification(TComponent* AComponent, TOperation Operation) {
  THueButtonControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSoundMap) FSoundMap = nullptr;
  if (AComponent == FLinkPopupMenu) FLinkPopupMenu = nullptr;
  // The image form is removed through its setter, which also detaches the change link and
  // repaints.
  if (AComponent == FImageForm) SetImageForm(nullptr);
  if (AComponent == FImages) {
    // The field is cleared directly and not through SetImages, so the flag and the repaint have to
    // be handled here.
    FImages = nullptr;
    FUseImageList = false;
    Invalidate();
  }
}

void THueCheckItem::WndProc(TMessage& Message) {
  // The image form gets the first look at each message; what it handles goes no further.
  if (HueImageFormClientMessage(this, Message)) return;
  switch (Message.Msg) {
    // Reported as erased without painting, since Paint covers the whole client area from its
    // bitmap and a separate erase would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_CONTEXTMENU: ContextMenuMessage(Message); return;
    case WM_GETDLGCODE:
      THueButtonControl::WndProc(Message);
      // The bit is cleared first, so HandleDialogKeys alone decides whether the item receives the
      // dialog keys.
      Message.Result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
      if (HandleDialogKeys) Message.Result |= DLGC_WANTALLKEYS;
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      THueButtonControl::WndProc(Message);
      FMouseInControl = Message.Msg == CM_MOUSEENTER;
      // Leaving the control straight from a link brings no further mouse move, so the user's
      // cursor is restored here.
      if (!FMouseInControl && Cursor() == crHandLink) TControl::SetCursor(FUserCursor);
      // Repaints only for looks that depend on hover or a held press.
      if (MoneyFlat() || (FFlat && !FFlatAlways && !FUseCustomGlyphs) || FPressed || IsThemeApplied()) Invalidate();
      return;
    }
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      THueButtonControl::WndProc(Message);
      if (FAutoSizeOn) AdjustAutoSize();
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      THueButtonControl::WndProc(Message);
      Invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The framework captures the mouse before MouseDown runs, so the window that held
      // it is read here, to be given the capture back on a release outside.
      FCaptureAtPress = GetCapture();
      THueButtonControl::WndProc(Message);
      FCaptureAtPress.reset();
      return;
    }
    default: break;
  }
  THueButtonControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Check box

void THueCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  // The third state is refused unless allowed, so FAllowGrayed must be set before cbGrayed.
  if (Value == cbGrayed && !FAllowGrayed) return;
  FState = Value;
  Invalidate();
}

void THueCheckBox::SetAllowGrayed(bool Value) {
  if (FAllowGrayed == Value) return;
  FAllowGrayed = Value;
  // Disallowing the third state turns a grayed box into an unchecked one, so the two fields never
  // contradict each other.
  if (!Value && FState == cbGrayed) SetState(cbUnchecked);
}

// With the third state allowed the cycle is unchecked, grayed, checked and back to unchecked;
// without it the box alternates between two states.
void THueCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void THueCheckBox::DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) {
  if (MoneyFlat())
    DrawFlatBorder(Canvas->Handle(), R, FlatFrameColor(), FlatBackColor(), false, false, HueAllBorderSides,
                   fbtColorLineBorder);
  else DrawFlatFrame(Canvas->Handle(), R, FlatBackColor(), false);
}

// ---------------------------------------------------------------------------------
// Radio button

void THueRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Only a checked button is a tab stop, so Tab enters a group at its selected member.
  SetTabStop(Value);
  // Checking one button unchecks the other radio buttons directly on the same parent, which
  // therefore forms the group. The recursion ends after one level, because a call with false does
  // not touch the siblings.
  if (Value) {
    if (TWinControl* parent = Parent()) {
      for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* other = dynamic_cast<THueRadioButton*>(parent->Controls(i)); other && other != this)
          other->SetChecked(false);
    }
    // Skipped while the action link writes the state, so that a change coming from the action is
    // not reported back.
    if (!ClicksDisabled) Changed();
  }
  Invalidate();
}

void THueRadioButton::DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) {
  HDC dc = Canvas->Handle();
  const COLORREF back = ColorToRGB(FlatBackColor());
  // The inner ring paints the background colour over the system glyph's inner bevel. The outer
  // ring follows only for MoneyFlat, so a merely flat button keeps the system's outer edge. The
  // extra 1 is the tables' shift: point (1, 4) lands at R.left + 2, R.top + 4.
  for (const POINT& p : kRadioInnerRing) SetPixel(dc, R.left + p.x + 1, R.top + p.y, back);
  if (MoneyFlat()) {
    const COLORREF frame = ColorToRGB(FlatFrameColor());
    for (const POINT& p : kRadioOuterRing) SetPixel(dc, R.left + p.x + 1, R.top + p.y, frame);
  }
}
