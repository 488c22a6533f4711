// The Hue group box: the caption line with its optional check box, the frame sides and the rule
// that enables the children with the check.
#include "hue/controls/HueGroupBox.h"

#include <algorithm>

// Draws a titled frame whose caption can carry a check box, and passes the check state on to the
// child controls. Paint lays everything out and stores FCheckBoxRect and FCaptionRect; the mouse
// methods test against those stored rectangles, so hits always refer to the last painting. A
// user's click or space key goes through ToggleByUser to SetCheckBoxChecked, which applies the
// child rule and repaints. GetCaptionHeight feeds AdjustClientRect, which keeps aligned children
// below the caption. Sound map and image list are only referred to and are dropped in
// Notification.
TCustomElGroupBox::TCustomElGroupBox(TComponent* AOwner)
    : TCustomElPanel(AOwner), FGlyph(std::make_unique<TBitmap>()), FChLink(std::make_unique<TChangeLink>()) {
  SetControlStyle(TControlStyle{csAcceptsControls, csSetCaption, csDoubleClicks});
  // The handlers capture this, so the destructor detaches the glyph's handler and unregisters the
  // change link.
  FGlyph->OnChange = [this](TObject* Sender) { ImagesChanged(Sender); };
  FChLink->OnChange = [this](TObject*) {
    if (FUseImageList && FShowCheckBox) Invalidate();
  };
}

TCustomElGroupBox::~TCustomElGroupBox() {
  FRender.reset();
  FGlyph->OnChange = nullptr;
  // The image list may outlive the box and would otherwise keep a pointer to the destroyed link.
  if (FImages) FImages->UnRegisterChanges(FChLink.get());
}

void TCustomElGroupBox::SetIsHTML(bool Value) {
  if (FIsHTML == Value) return;
  FIsHTML = Value;
  // The renderer exists only in HTML mode; other methods test both the flag and the pointer before
  // using it.
  if (Value) FRender = std::make_unique<THueHTMLRender>();
  else FRender.reset();
  if (HandleAllocated()) {
    // HTML and plain captions can differ in height, which moves the area left for aligned
    // children.
    Realign();
    Invalidate();
  }
}

void TCustomElGroupBox::SetBorderSides(THueBorderSides Value) {
  if (FBorderSides == Value) return;
  FBorderSides = Value;
  if (HandleAllocated()) Invalidate();
}

void TCustomElGroupBox::SetCaptionColor(TColor Value) {
  if (FCaptionColor == Value) return;
  FCaptionColor = Value;
  Invalidate();
}

void TCustomElGroupBox::SetShowCheckBox(bool Value) {
  if (FShowCheckBox == Value) return;
  FShowCheckBox = Value;
  Invalidate();
}

void TCustomElGroupBox::ApplyChildRule() {
  // Children are enabled when the box is enabled and its check, if shown, is set. An unchecked box
  // with a hidden check therefore still leaves them enabled. The result is written to every child,
  // replacing what each had before.
  const bool enabled = Enabled() && !(FShowCheckBox && !FCheckBoxChecked);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(enabled);
}

void TCustomElGroupBox::SetCheckBoxChecked(bool Value) {
  if (FCheckBoxChecked == Value) return;
  FCheckBoxChecked = Value;
  // The children follow before the repaint is requested. Setting the state from code raises no
  // Click; only ToggleByUser does that.
  if (FAutoDisableChildren) ApplyChildRule();
  if (FShowCheckBox) RepaintCheckBox();
}

void TCustomElGroupBox::SetShowFocus(bool Value) {
  if (FShowFocus == Value) return;
  FShowFocus = Value;
  Invalidate();
}

void TCustomElGroupBox::SetAutoDisableChildren(bool Value) {
  if (FAutoDisableChildren == Value) return;
  FAutoDisableChildren = Value;
  // Turning the rule off leaves the children as the rule last set them.
  if (Value) ApplyChildRule();
}

void TCustomElGroupBox::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  if (FShowCheckBox) Invalidate();
}

void TCustomElGroupBox::SetSoundMap(THueSoundMap* Value) {
  if (FSoundMap == Value) return;
  // The notification is moved from the old map to the new one, so that Notification can clear the
  // pointer when the map is freed.
  if (FSoundMap) FSoundMap->RemoveFreeNotification(this);
  FSoundMap = Value;
  if (FSoundMap) FSoundMap->FreeNotification(this);
}

// The bitmap object itself stays, and with it the OnChange handler that repaints the box.
void TCustomElGroupBox::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }

void TCustomElGroupBox::SetUseCustomGlyphs(bool Value) {
  if (FUseCustomGlyphs == Value) return;
  FUseCustomGlyphs = Value;
  if (FShowCheckBox) Invalidate();
}

void TCustomElGroupBox::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  SwapImageList(this, FImages, Value, FChLink.get());
  if (FImages) {
    // Assigning a list switches its use on, except during loading, where the stored value of the
    // property has to stand.
    if (!ComponentState().Contains(csLoading)) SetUseImageList(true);
  } else {
    SetUseImageList(false);
  }
}

void TCustomElGroupBox::SetUseImageList(bool Value) {
  if (FUseImageList == Value) return;
  FUseImageList = Value;
  if (FShowCheckBox) Invalidate();
}

void TCustomElGroupBox::SetMoneyFlat(bool Value) {
  if (FMoneyFlat == Value) return;
  FMoneyFlat = Value;
  Invalidate();
}

void TCustomElGroupBox::SetMoneyFlatInactiveColor(TColor Value) {
  if (FMoneyFlatInactiveColor == Value) return;
  FMoneyFlatInactiveColor = Value;
  if (FMoneyFlat) Invalidate();
}

void TCustomElGroupBox::SetMoneyFlatActiveColor(TColor Value) {
  if (FMoneyFlatActiveColor == Value) return;
  FMoneyFlatActiveColor = Value;
  if (FMoneyFlat) Invalidate();
}

void TCustomElGroupBox::SetMoneyFlatDownColor(TColor Value) {
  if (FMoneyFlatDownColor == Value) return;
  FMoneyFlatDownColor = Value;
  if (FMoneyFlat) Invalidate();
}

void TCustomElGroupBox::ImagesChanged(TObject*) {
  if (FUseCustomGlyphs) Invalidate();
}

void TCustomElGroupBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomElPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSoundMap) SetSoundMap(nullptr);
  if (AComponent == FImages) {
    FImages = nullptr;
    SetUseImageList(false);
  }
}

// ---------------------------------------------------------------------------------
// Layout and painting

void TCustomElGroupBox::PrepareRender(TColor DefaultColor) {
  // Lays the markup out afresh from the current caption and font, so it has to run before
  // TextHeight or TextWidth is read.
  PrepareHTMLCaption(FRender.get(), Font(), DefaultColor, FCaption);
}

// Uses the theme's size only if the theme reports one that is positive both ways; otherwise the
// box is 13 by 13.
POINT TCustomElGroupBox::GetCheckSize() const {
  SIZE size{};
  if (IsThemeApplied() && GetThemePartSizeByClass(u"BUTTON", nullptr, 3, 1, nullptr, TS_TRUE, size) == S_OK &&
      size.cx > 0 && size.cy > 0)
    return POINT{size.cx, size.cy};
  return POINT{13, 13};
}

int TCustomElGroupBox::GetCaptionHeight() {
  int h = 0;
  if (FIsHTML && FRender) {
    // Only the height is read here, so the colour does not matter; Paint prepares again with the
    // font's colour.
    PrepareRender(Color());
    h = FRender->Data()->TextHeight;
  } else {
    // Before the window exists the screen's DC is used, so the height can be asked for at any
    // time. ReleaseDC repeats the same choice to match.
    HDC dc = GetDC(HandleAllocated() ? Handle() : nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    RECT r{0, 0, 0, 0};
    std::u16string text = FCaption;
    DrawTextWide(dc, text.data(), static_cast<int>(text.size()), r, DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(HandleAllocated() ? Handle() : nullptr, dc);
    h = r.bottom - r.top;
  }
  // A text 16 high beside a check 13 high gives 16; an empty plain caption gives the check's 13.
  return std::max(h, static_cast<int>(GetCheckSize().y));
}

void TCustomElGroupBox::AdjustClientRect(RECT& Rect) {
  TCustomElPanel::AdjustClientRect(Rect);
  // With a caption height of 16 and Ctl3D set, the top moves down by 18 and the other sides move
  // in by 2, which leaves room for the two-pixel frame.
  Rect.top += GetCaptionHeight();
  InflateRect(&Rect, -1, -1);
  if (Ctl3D) InflateRect(&Rect, -1, -1);
}

void TCustomElGroupBox::DrawGlyph(TCanvas* Canvas, const RECT& DestRect, const RECT& SrcRect) {
  DrawGlyphCell(Canvas, FGlyph.get(), DestRect, SrcRect);
}

void TCustomElGroupBox::DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) {
  const bool pressedOver = FLeftButtonDown && OverCheck();
  // The button-face colour marks both a disabled box and a pressed mouse button, wherever the
  // pointer is by then.
  const TColor back = !Enabled() || FLeftButtonDown ? clBtnFace : clWindow;
  if (FMoneyFlat) {
    // Pressed wins over active, and either focus or the pointer is enough for active.
    const TColor frame = pressedOver ? FMoneyFlatDownColor
        : (Focused() || OverCheck()) ? FMoneyFlatActiveColor
                                     : FMoneyFlatInactiveColor;
    DrawFlatBorder(Canvas->Handle(), R, frame, back, false, false, HueAllBorderSides, fbtColorLineBorder);
  } else {
    // The same flat box as the list box's check boxes: no inner frame.
    DrawFlatFrame(Canvas->Handle(), R, back, false);
  }
}

void TCustomElGroupBox::Paint() {
  const RECT client = ClientRect();
  const int cw = client.right, ch = client.bottom;
  if (cw <= 0 || ch <= 0) return;
  // Everything is composed in this bitmap and copied to the screen in one go, so no half-drawn
  // state is seen.
  TBitmap bmp;
  bmp.SetSize(cw, ch);
  TCanvas* c = bmp.Canvas();
  HDC dc = c->Handle();
  // 1. Background; themed, the erase drew the parent's background on the canvas.
  const bool themed = IsThemeApplied();
  if (themed) BitBlt(dc, 0, 0, cw, ch, Canvas()->Handle(), 0, 0, SRCCOPY);
  else if (Transparent()) PaintBackground(c, client);
  else if (ImageForm() && ImageForm()->GetRealControl() == this)
    ;  // the image form's own control: its erase has painted the background
  else if (!PaintImageFormBackground(this, ImageForm(), dc, client)) FillSolidRect(dc, client, Color());
  c->Font()->Assign(Font());
  // 2. Caption height.
  int h = 0;
  if (FIsHTML && FRender) {
    PrepareRender(Font()->Color());
    h = FRender->Data()->TextHeight;
  } else {
    // Measures a fixed character rather than the caption, so the frame keeps its place when the
    // caption is empty.
    h = c->TextHeight("0");
  }
  // 3. Band.
  if (FCaptionColor != clNone && !themed) FillSolidRect(dc, RECT{0, 0, Width(), h}, FCaptionColor);
  // 4. Check box.
  const bool pressedOver = FLeftButtonDown && OverCheck();
  // The pressed look returns to normal when the pointer is dragged off, since both conditions must
  // hold.
  const bool dim = !Enabled() || pressedOver;
  if (FShowCheckBox) {
    int w = 13, hc = 13;
    if (themed) {
      const POINT size = GetCheckSize();
      w = size.x;
      hc = size.y;
    } else if (FUseCustomGlyphs && !FGlyph->Empty()) {
      // The glyph is a row of six equal cells, of which index picks one of the first four. A glyph
      // 78 wide has cells of 13, and index 3 reads from 39 to 52.
      w = FGlyph->Width() / 6;
      hc = FGlyph->Height();
    } else if (FUseImageList && FImages) {
      w = FImages->Width();
      hc = FImages->Height();
    }
    // Centred on the caption line: with h = 16 and hc = 13 the box runs from 8 - 6 = 2 to 15.
    FCheckBoxRect = RECT{8, h / 2 - hc / 2, 8 + w, h / 2 - hc / 2 + hc};
    // Unchecked is 0 and checked is 2, each plus 1 when disabled or pressed.
    const int index = (FCheckBoxChecked ? 2 : 0) + (dim ? 1 : 0);
    if (themed) {
      // Disabled wins over pressed, pressed over hot; checked states follow at 5.
      const int state = (FCheckBoxChecked ? 4 : 0) + (!Enabled() ? 4 : pressedOver ? 3 : OverCheck() ? 2 : 1);
      DrawThemeBackgroundByClass(u"BUTTON", dc, 3, state, FCheckBoxRect, nullptr);
    } else if (FUseCustomGlyphs && !FGlyph->Empty()) {
      DrawGlyph(c, FCheckBoxRect, RECT{index * w, 0, index * w + w, hc});
    } else if (FUseImageList && FImages) {
      FImages->Draw(c, FCheckBoxRect.left, FCheckBoxRect.top, index, true);
    } else {
      RECT fr = FCheckBoxRect;
      DrawFrameControl(dc, &fr, DFC_BUTTON, (FCheckBoxChecked ? DFCS_CHECKED : 0) | (dim ? DFCS_INACTIVE : 0));
      // Drawn over the standard box. Money-flat applies in every state; plain flat gives way to
      // the raised look while the box has the focus or the pointer, unless FFlatAlways is set.
      if (FMoneyFlat || (Enabled() && (FFlatAlways || (FFlat && !Focused() && !OverCheck()))))
        DrawCheckFlatFrame(c, FCheckBoxRect);
    }
  } else {
    // An empty rectangle contains no point, so the mouse methods cannot hit a hidden check box.
    FCheckBoxRect = RECT{};
  }
  // 5. Caption.
  RECT cut = FCheckBoxRect;
  if (!FCaption.empty()) {
    // With the 13-pixel box the text starts at 8 + 13 + 5 = 26, without a box at 8.
    const int x = FShowCheckBox ? FCheckBoxRect.right + 5 : 8;
    RECT tr{};
    SetBkMode(dc, TRANSPARENT);
    if (FIsHTML && FRender) {
      tr = RECT{x, 0, x + FRender->Data()->TextWidth, h};
      FRender->DrawText(c, POINT{0, 0}, tr, clNone);
    } else {
      std::u16string text = FCaption;
      HGDIOBJ old = SelectObject(dc, Font()->Handle());
      // A first pass measures the text, the second draws it into a rectangle of exactly that size.
      RECT m{0, 0, 0, h};
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), m, DT_CALCRECT);
      tr = RECT{x, 0, x + (m.right - m.left), m.bottom - m.top};
      SetTextColor(dc, ColorToRGB(Font()->Color()));
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), tr, 0);
      SelectObject(dc, old);
    }
    InflateRect(&tr, 1, 0);
    // Stored before the focus rectangle and the cut-out are derived, so clicks count on the text
    // and one pixel to either side.
    FCaptionRect = tr;
    if (FShowFocus && Focused()) {
      RECT fr = tr;
      InflateRect(&fr, 1, 0);
      c->DrawFocusRect(fr);
    }
    // Widens the cut-out to take in the check box and the gap before the text, so no piece of
    // frame shows between them.
    if (FShowCheckBox) tr.left = FCheckBoxRect.left;
    cut = tr;
  } else {
    FCaptionRect = FCheckBoxRect;
  }
  // 6. The frame, with the caption cut out of it.
  ExcludeClipRect(dc, cut.left, cut.top, cut.right, cut.bottom);
  // The top edge runs through the middle of the caption line, at 8 for a height of 16. The clip
  // set above keeps it off the text, which is already drawn.
  const RECT frame{0, h / 2, Width(), Height()};
  RECT inner{};
  if (themed) {
    DrawThemeBackgroundByClass(u"BUTTON", dc, 4, Enabled() ? 1 : 2, frame, nullptr);
  } else if (Ctl3D && !FMoneyFlat) {
    // The highlight is drawn one pixel right and down, then the shadow over it, which makes the
    // line look engraved. In the other order the highlight would cover the shadow where they
    // cross.
    DrawFrameSides(dc, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, clBtnHighlight, clBtnHighlight,
                   FBorderSides, inner);
    DrawFrameSides(dc, RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, clBtnShadow, clBtnShadow,
                   FBorderSides, inner);
  } else {
    const TColor line = FMoneyFlat ? FMoneyFlatInactiveColor : clWindowFrame;
    DrawFrameSides(dc, frame, line, line, FBorderSides, inner);
  }
  SelectClipRgn(dc, nullptr);
  // 7. To the screen.
  BitBlt(Canvas()->Handle(), 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
}

void TCustomElGroupBox::RepaintCheckBox() {
  if (!HandleAllocated()) return;
  // Uses the rectangle of the last painting and asks for no erase, so only the check box area is
  // redrawn.
  InvalidateRect(Handle(), &FCheckBoxRect, FALSE);
}

// ---------------------------------------------------------------------------------
// Mouse and keys

void TCustomElGroupBox::ToggleByUser() {
  if (FSoundMap) FSoundMap->Play(FCheckSound.str());
  // Done before Click, so that a handler already sees the new state and the updated children.
  SetCheckBoxChecked(!FCheckBoxChecked);
  Click();
}

void TCustomElGroupBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus()) SetFocus();
  if (OverCheck()) RepaintCheckBox();
  TCustomElPanel::MouseDown(Button, Shift, X, Y);
}

void TCustomElGroupBox::MouseUp(TMouseButton, TShiftState, int X, int Y) {
  const POINT p{X, Y};
  // The point of release decides, so dragging off the box and caption before letting go cancels
  // the toggle.
  if (PtInRect(&FCheckBoxRect, p) || PtInRect(&FCaptionRect, p)) ToggleByUser();
  if (OverCheck()) RepaintCheckBox();
}

void TCustomElGroupBox::MouseMove(TShiftState Shift, int X, int Y) {
  const POINT p{X, Y};
  // Taken before the flags change, so a repaint is asked for only when the pointer crosses the
  // edge and not at every move.
  const bool was = OverCheck();
  FOverCheckBox = FShowCheckBox && PtInRect(&FCheckBoxRect, p);
  FOverCaption = PtInRect(&FCaptionRect, p) != 0;
  TCustomElPanel::MouseMove(Shift, X, Y);
  if (was != OverCheck()) Invalidate();
}

void TCustomElGroupBox::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomElPanel::KeyDown(Key, Shift);
  // The base class runs first and gets Key by reference, so a handler that sets it to 0 prevents
  // the toggle.
  if (FShowCheckBox && Key == VK_SPACE && Shift.Empty()) ToggleByUser();
}

void TCustomElGroupBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSELEAVE:
      TCustomElPanel::WndProc(Message);
      if (FShowCheckBox && OverCheck()) {
        // No mouse move arrives once the pointer has left, so the hover flags have to be cleared
        // here or the box would stay highlighted.
        FOverCaption = FOverCheckBox = false;
        RepaintCheckBox();
      }
      return;
    case CM_ENTER:
      TCustomElPanel::WndProc(Message);
      if (FShowFocus) Invalidate();
      return;
    case CM_EXIT:
      TCustomElPanel::WndProc(Message);
      // Plain flat is suspended while focused, so losing the focus changes the box even when no
      // focus rectangle is shown.
      if (FShowFocus || (FShowCheckBox && FFlat && !FFlatAlways)) Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TCustomElPanel::WndProc(Message);
      // Frame, check box and flat colours all depend on Enabled, so the whole box is repainted.
      Invalidate();
      return;
    default: break;
  }
  TCustomElPanel::WndProc(Message);
}
