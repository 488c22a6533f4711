#include "hue/controls/HuePopBtn.h"

#include <algorithm>

#include "hue/HueSndMap.h"
#include "hue/controls/HueColor.h"
#include "hue/controls/HueHandPt.h"
#include "hue/controls/HueUxTheme.h"
#include "platform/core/CodePages.h"
#include "platform/core/Threads.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"

UINT CancelPulldownMessage() {
  static const UINT message = RegisterWindowMessageA("El - Cancel pulldown menu");
  return message;
}

namespace {

// The button-control numbers the button answers (the platform has no button class).
constexpr UINT HuePopBmSetStyle = 0x00F4;
constexpr WORD HuePopBnClicked = 0;

// The shadow colours a face colour gives: luminance L + L div 3, L - L div 2 and
// L - L div 3, each at most 239 (highlight, dark shadow, shadow).
void HuePopShadowsOf(TColor Color, TColor& Highlight, TColor& DkShadow, TColor& Shadow) {
  const TColor hls = RGBToHLS(ResolveSysColor(Color));
  const int l = (hls >> 8) & 0xFF;
  auto withL = [&](int nl) { return HLSToRGB((hls & ~0xFF00) | (std::min(239, nl) << 8)); };
  Highlight = withL(l + l / 3);
  DkShadow = withL(l - l / 2);
  Shadow = withL(l - l / 3);
}

bool HuePopNoShift(TShiftState Shift) {
  return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

}  // namespace

TCustomElPopupButton::TCustomElPopupButton(TComponent* AOwner) : THueButtonControl(AOwner) {
  SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csOpaque, csDoubleClicks, csReflector});
  SetBounds(Left(), Top(), 75, 25);
  SetTabStop(true);
  Font()->SetColor(clBtnText);
  SetParentFont(true);
  FGlyph = std::make_unique<THueButtonGlyph>();
  FGlyph->OnChange = [this](TObject* Sender) { GlyphChanged(Sender); };
  for (auto& link : FImageLinks) {
    link = std::make_unique<TChangeLink>();
    link->OnChange = [this](TObject* Sender) { ImagesChanged(Sender); };
  }
  FBackground = std::make_unique<TBitmap>();
  FDownBackground = std::make_unique<TBitmap>();
  SetUseXPThemes(true);
}

TCustomElPopupButton::~TCustomElPopupButton() {
  SetUseArrow(false);
  for (auto& link : FImageLinks)
    if (link->Sender) link->Sender->UnRegisterChanges(link.get());
  FRender.reset();
  FGlyph.reset();
}

// ---------------------------------------------------------------------------------
// Writers

void TCustomElPopupButton::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  if (Value) FOldStyled = false;
  Invalidate();
}

void TCustomElPopupButton::SetOldStyled(bool Value) {
  if (FOldStyled == Value || FFlat) return;
  FOldStyled = Value;
  Repaint();
}

void TCustomElPopupButton::SetThinFrame(bool Value) {
  if (FThinFrame == Value) return;
  FThinFrame = Value;
  if (Value) FOldStyled = false;
  if (FOldStyled || ((FHot || Focused()) && !PressedLook())) Invalidate();
}

#define HUE_POP_STORE_REPAINT(Setter, Field, Type) \
  void TCustomElPopupButton::Setter(Type Value) {  \
    if (Field == Value) return;                    \
    Field = Value;                                 \
    Invalidate();                                  \
  }
HUE_POP_STORE_REPAINT(SetShowBorder, FShowBorder, bool)
HUE_POP_STORE_REPAINT(SetShadowsUseCustom, FShadowsUseCustom, bool)
HUE_POP_STORE_REPAINT(SetShadowFollowsColor, FShadowFollowsColor, bool)
HUE_POP_STORE_REPAINT(SetShowFocus, FShowFocus, bool)
HUE_POP_STORE_REPAINT(SetAdjustSpaceForGlyph, FAdjustSpaceForGlyph, bool)
HUE_POP_STORE_REPAINT(SetImageIsAlphaBlended, FImageIsAlphaBlended, bool)
HUE_POP_STORE_REPAINT(SetShowGlyph, FShowGlyph, bool)
HUE_POP_STORE_REPAINT(SetShowText, FShowText, bool)
HUE_POP_STORE_REPAINT(SetLayout, FLayout, TButtonLayout)
HUE_POP_STORE_REPAINT(SetSpacing, FSpacing, int)
HUE_POP_STORE_REPAINT(SetAlignment, FAlignment, TAlignment)
#undef HUE_POP_STORE_REPAINT

void TCustomElPopupButton::SetUseArrow(bool Value) {
  if (FUseArrow == Value) return;
  FUseArrow = Value;
  Invalidate();
}

void TCustomElPopupButton::SetMargin(int Value) {
  if (Value < -1 || FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TCustomElPopupButton::SetShadowBtnHighlight(TColor Value) {
  if (FShadowBtnHighlight == Value) return;
  FShadowBtnHighlight = Value;
  if (FShadowsUseCustom) Invalidate();
}
void TCustomElPopupButton::SetShadowBtnShadow(TColor Value) {
  if (FShadowBtnShadow == Value) return;
  FShadowBtnShadow = Value;
  if (FShadowsUseCustom) Invalidate();
}
void TCustomElPopupButton::SetShadowBtnDkShadow(TColor Value) {
  if (FShadowBtnDkShadow == Value) return;
  FShadowBtnDkShadow = Value;
  if (FShadowsUseCustom) Invalidate();
}

void TCustomElPopupButton::SetBackground(TBitmap* Value) {
  FBackground->Assign(Value);
  Invalidate();
}
void TCustomElPopupButton::SetDownBackground(TBitmap* Value) {
  FDownBackground->Assign(Value);
  Invalidate();
}
void TCustomElPopupButton::SetBackgroundDrawBorder(bool Value) {
  if (FBackgroundDrawBorder == Value) return;
  FBackgroundDrawBorder = Value;
  if (!FBackground->Empty()) Invalidate();
}
void TCustomElPopupButton::SetDrawDefaultFrame(bool Value) {
  if (FDrawDefaultFrame == Value) return;
  FDrawDefaultFrame = Value;
  if (FDefault) Invalidate();
}
void TCustomElPopupButton::SetDrawFocusFrame(bool Value) {
  if (FDrawFocusFrame == Value) return;
  FDrawFocusFrame = Value;
  if (Focused()) Invalidate();
}

void TCustomElPopupButton::SetGlyph(TBitmap* Value) {
  FGlyph->SetGlyph(Value);
  FGlyph->UpdateNumGlyphs();
  Invalidate();
}

void TCustomElPopupButton::SetNumGlyphs(int Value) {
  Value = std::min(Value, 4);
  FStoredNumGlyphs = Value;
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) return;
  FGlyph->SetNumGlyphs(Value);
  Invalidate();
}

void TCustomElPopupButton::SetUseIcon(bool Value) {
  if (FUseIcon == Value) return;
  FUseIcon = Value;
  FGlyph->SetUseIcon(Value);
  if (!FUseImageList) Invalidate();
}

void TCustomElPopupButton::SetImageIndex(int Value) {
  FGlyph->SetImageIndex(Value);
  if (FGlyph->UseImageList) Invalidate();
}

void TCustomElPopupButton::SetUseImageList(bool Value) {
  if (FUseImageList == Value) return;
  FUseImageList = Value;
  if (ComponentState().Contains(csLoading)) return;
  FGlyph->UseImageList = Value;
  Invalidate();
}

namespace {
// Moves a change link and the free notification from one list to another.
void HuePopMoveLink(TComponent* Owner, TChangeLink* Link, TCustomImageList* Old, TCustomImageList* New) {
  if (Old) {
    Old->UnRegisterChanges(Link);
    Old->RemoveFreeNotification(Owner);
  }
  if (New) {
    New->RegisterChanges(Link);
    New->FreeNotification(Owner);
  }
}
}  // namespace

void TCustomElPopupButton::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  const bool hadNone = FImages == nullptr;
  HuePopMoveLink(this, FImageLinks[0].get(), FImages, Value);
  FImages = Value;
  FGlyph->SetImages(Value);
  if (!ComponentState().Contains(csLoading)) {
    if (!Value)
      SetUseImageList(false);
    else if (hadNone)
      SetUseImageList(true);
  }
  Invalidate();
}

void TCustomElPopupButton::SetHotImages(TCustomImageList* Value) {
  if (FHotImages == Value) return;
  HuePopMoveLink(this, FImageLinks[1].get(), FHotImages, Value);
  FHotImages = Value;
  if (FHot) {
    SwitchGlyphImages(Value ? Value : FImages);
    Invalidate();
  }
}

void TCustomElPopupButton::SetDownImages(TCustomImageList* Value) {
  if (FDownImages == Value) return;
  HuePopMoveLink(this, FImageLinks[2].get(), FDownImages, Value);
  FDownImages = Value;
  if (PressedLook()) Invalidate();
}

void TCustomElPopupButton::SetDisabledImages(TCustomImageList* Value) {
  if (FDisabledImages == Value) return;
  HuePopMoveLink(this, FImageLinks[3].get(), FDisabledImages, Value);
  FDisabledImages = Value;
  if (!Enabled()) {
    SwitchGlyphImages(Value ? Value : FImages);
    Invalidate();
  }
}

void TCustomElPopupButton::SwitchGlyphImages(TCustomImageList* List) {
  // The glyph's OnChange would repaint; the callers decide that themselves.
  TNotifyEvent keep = std::move(FGlyph->OnChange);
  FGlyph->OnChange = nullptr;
  FGlyph->SetImages(List);
  FGlyph->OnChange = std::move(keep);
}

void TCustomElPopupButton::SetIsHTML(bool Value) {
  if (FIsHTML == Value) return;
  FIsHTML = Value;
  if (Value) {
    FRender = std::make_unique<THueHTMLRender>();
    FRender->OnImageNeeded = [this](TObject* Sender, const std::u16string& Src, TBitmap*& Image) {
      Image = nullptr;
      if (OnImageNeeded) OnImageNeeded(Sender, Src, Image);
    };
  } else {
    FRender.reset();
  }
  Perform(CM_TEXTCHANGED, 0, 0);
  Invalidate();
}

void TCustomElPopupButton::SetLinkColor(TColor Value) {
  if (FLinkColor == Value) return;
  FLinkColor = Value;
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

void TCustomElPopupButton::SetLinkStyle(TFontStyles Value) {
  if (FLinkStyle == Value) return;
  FLinkStyle = Value;
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

void TCustomElPopupButton::SetPullDownMenu(TPopupMenu* Value) {
  if (FPullDownMenu == Value) return;
  if (FPullDownMenu) FPullDownMenu->RemoveFreeNotification(this);
  FPullDownMenu = Value;
  if (Value) Value->FreeNotification(this);
  DisableAutoPopup = Value == nullptr;
}

void TCustomElPopupButton::SetSoundMap(THueSoundMap* Value) {
  if (FSoundMap == Value) return;
  if (FSoundMap) FSoundMap->RemoveFreeNotification(this);
  FSoundMap = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomElPopupButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  if (HandleAllocated()) {
    if (TCustomForm* form = GetParentForm(this))
      form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  }
  if (FDrawDefaultFrame) Invalidate();
}

void TCustomElPopupButton::Notification(TComponent* AComponent, TOperation Operation) {
  THueButtonControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSoundMap) FSoundMap = nullptr;
  if (AComponent == FPullDownMenu) FPullDownMenu = nullptr;
  if (AComponent == FImages) {
    FImages = nullptr;
    FGlyph->SetImages(nullptr);
  }
  if (AComponent == FHotImages) FHotImages = nullptr;
  if (AComponent == FDownImages) FDownImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
  if (FGlyph->Images() == AComponent) FGlyph->SetImages(FImages);
}

void TCustomElPopupButton::Loaded() {
  THueButtonControl::Loaded();
  FGlyph->UseImageList = FUseImageList;
  FGlyph->CreateButtonGlyph(Enabled() ? 0 : 1);
  FGlyph->SetNumGlyphs(FStoredNumGlyphs);
  if (FDown) {
    FDown = false;
    SetDown(true);
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------
// Grouping and the Down state

void TCustomElPopupButton::PlaySound(const THueSoundName& Sound) {
  if (FSoundMap) FSoundMap->Play(Sound.str());
}

void TCustomElPopupButton::SetDown(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FDown = Value;
    return;
  }
  if (FGroupIndex == 0 && !IsSwitch) Value = false;
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp && !IsSwitch) return;  // a grouped button stays down
  FDown = Value;
  if (Value) {
    PlaySound(DownSound);
    FState = IsSwitch ? 2 : 3;
  } else {
    PlaySound(UpSound);
    FState = 0;
  }
  Invalidate();
  if (Value) ReleaseGroup();
}

void TCustomElPopupButton::ReleaseGroup() {
  if (FGroupIndex == 0 || !Parent()) return;
  TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  Parent()->Broadcast(m);
}

void TCustomElPopupButton::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  ReleaseGroup();
}

void TCustomElPopupButton::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  ReleaseGroup();
}

// ---------------------------------------------------------------------------------
// Clicking

void TCustomElPopupButton::Click() { DoClick(false); }

void TCustomElPopupButton::DoClick(bool Arrow) {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  if (Arrow) {
    PlaySound(ArrowClickSound);
    if (OnArrowClick) OnArrowClick(this);
  } else {
    PlaySound(ClickSound);
    THueButtonControl::Click();
    Invalidate();
  }
  if (FPullDownMenu && !DisableAutoPopup && (Arrow || !FUseArrow)) {
    FPullDownMenu->SetPopupComponent(this);
    FPullDownMenu->SetAutoPopup(true);
    const POINT origin = ClientToScreen(POINT{0, 0});
    POINT p{};
    switch (PopupPlace) {
      case ppDown:
        p = POINT{origin.x - 1, origin.y + Height()};
        break;
      case ppRight:
        p = POINT{origin.x + Width(), origin.y - 1};
        break;
      case ppTop:
        p = POINT{origin.x - 1, origin.y - GetSystemMetrics(SM_CYMENU) * FPullDownMenu->Items()->Count() -
                                    GetSystemMetrics(SM_CXEDGE)};
        break;
    }
    if (!Arrow) {
      FState = 2;
      FPressedPart = 2;
    }
    FMenuShowing = true;
    Repaint();
    if (FPullDownMenu->OnPopup) FPullDownMenu->OnPopup(FPullDownMenu);
    TrackPopupMenu(FPullDownMenu->Handle(), TPM_RIGHTBUTTON, p.x, p.y, 0, Handle(), nullptr);
    // The menu-showing flag stays until the posted cancel message arrives, so the
    // release of the press that opened the menu does not open it again.
    FState = 0;
    Invalidate();
  }
}

void TCustomElPopupButton::AnimatedClick() {
  if (FState == 0) {
    FState = 2;
    Repaint();
  }
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD now = GetTickCount();
    if (now < start || now - start >= 25) break;  // a wrapped tick count ends the wait too
  }
  FState = 0;
  if (FGroupIndex != 0) {
    SetDown(!FDown);
    Click();
  } else {
    Click();
    Invalidate();
  }
}

void TCustomElPopupButton::DoLinkClick(const std::u16string& HRef) {
  if (OnLinkClick) OnLinkClick(this, HRef);
}

void TCustomElPopupButton::SetButtonStyle(bool IsDefault) {
  if (!HandleAllocated()) return;
  const bool styleDefault = (GetWindowLongW(Handle(), GWL_STYLE) & 0xF) != 0;
  if (styleDefault != IsDefault) SendMessageW(Handle(), HuePopBmSetStyle, IsDefault ? 1 : 0, 1);
}

void TCustomElPopupButton::CreateWnd() {
  THueButtonControl::CreateWnd();
  FActive = FDefault;
}

void TCustomElPopupButton::CreateThemeHandle() {
  THueButtonControl::CreateThemeHandle();
  if (ThemesBound && HandleAllocated()) FArrowTheme = OpenThemeData(Handle(), reinterpret_cast<const WCHAR*>(u"COMBOBOX"));
}

void TCustomElPopupButton::FreeThemeHandle() {
  if (FArrowTheme) CloseThemeData(FArrowTheme);
  FArrowTheme = nullptr;
  THueButtonControl::FreeThemeHandle();
}

int TCustomElPopupButton::GetArrowSize() {
  if (FArrowTheme) {
    SIZE s{};
    if (GetThemePartSize(FArrowTheme, nullptr, 1, 1, nullptr, TS_TRUE, &s) == S_OK) return s.cx;
  }
  return 13;
}

// ---------------------------------------------------------------------------------
// Mouse

namespace {
bool HuePopLinkAt(THueHTMLRender* Render, const RECT& TextRect, int X, int Y, std::u16string& HRef) {
  return Render && Render->IsCursorOverLink(POINT{X, Y}, POINT{0, 0}, TextRect, HRef);
}
}  // namespace

void TCustomElPopupButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueButtonControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled() || ComponentState().Contains(csDesigning)) return;
  std::u16string href;
  if (FIsHTML && HuePopLinkAt(FRender.get(), FTextRect, X, Y, href)) return;
  const bool inZone = FUseArrow && X >= Width() - ArrowZone();
  if (!inZone) {
    FMenuClosedOnArrow = false;
    if (!FDown) {
      FState = 2;
      PlaySound(DownSound);
      Repaint();
    }
    FTracking = true;
    FHot = true;
    return;
  }
  PlaySound(DownSound);
  if (FMenuClosedOnArrow) {
    // The click that closed the menu does not open it again.
    FMenuClosedOnArrow = false;
    return;
  }
  FState = 4;
  Repaint();
  FPressedPart = 4;
  DoClick(true);
  if (!FMenuShowing) FTracking = true;
}

void TCustomElPopupButton::MouseMove(TShiftState Shift, int X, int Y) {
  THueButtonControl::MouseMove(Shift, X, Y);
  const RECT cr = ClientRect();
  if (FTracking) {
    int wanted;
    if (X < 0 || X >= cr.right || Y < 0 || Y > cr.bottom) {
      wanted = FDown ? 3 : 0;
      if (FUseArrow && FArrowHot) {
        FArrowHot = false;
        Invalidate();
      }
    } else if (FDown) {
      wanted = 3;
    } else if (FUseArrow && X >= cr.right - GetArrowSize()) {
      wanted = 4;
    } else {
      wanted = 2;
    }
    if (wanted != FState) {
      if (wanted == 2) PlaySound(DownSound);
      if (wanted == 0) PlaySound(UpSound);
      FState = wanted;
      UpdateTracking();
      Repaint();
    }
  } else if (FUseArrow) {
    FArrowHot = X > cr.right - GetArrowSize();
    const bool hot = !FArrowHot;
    if (hot != FHot) {
      FHot = hot;
      Invalidate();
    }
  }
  std::u16string href;
  if (FIsHTML) ::SetCursor(Screen->Cursors(HuePopLinkAt(FRender.get(), FTextRect, X, Y, href) ? crHandLink : Cursor()));
}

void TCustomElPopupButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueButtonControl::MouseUp(Button, Shift, X, Y);
  std::u16string href;
  if (FIsHTML && HuePopLinkAt(FRender.get(), FTextRect, X, Y, href)) {
    DoLinkClick(href);
    return;
  }
  if (!FTracking || Button != mbLeft) return;
  FTracking = false;
  const RECT cr = ClientRect();
  const bool inside = X >= 0 && X < cr.right && Y >= 0 && Y <= cr.bottom;
  const bool onArrow = inside && FUseArrow && X >= Width() - ArrowZone();
  if (FGroupIndex != 0) {
    if (inside) {
      SetDown(!FDown);
      if (FDown) Invalidate();
    } else if (FDown) {
      FState = 3;
      Invalidate();
    }
  } else {
    if (!IsSwitch || onArrow) {
      if (!(onArrow && FMenuShowing)) {
        FState = 0;
        PlaySound(UpSound);
      }
    } else if (FPressedPart == 4) {
      FState = 0;
      PlaySound(UpSound);
    } else if (inside) {
      SetDown(!FDown);
      if (FDown) {
        FState = 2;
        PlaySound(DownSound);
      } else {
        FState = 0;
        PlaySound(UpSound);
      }
    } else {
      FState = FDown ? 2 : 0;
    }
    FHot = PtInRect(&cr, POINT{X, Y});
    if (!FHot) MouseLeaveProc();
    if (FState != 2 && FState != 3 && FState != 4) Invalidate();
  }
  FPressedPart = 0;
  // The release of the press that closed the menu on the arrow clicks nothing.
  if (inside && !(onArrow && FMenuShowing)) DoClick(onArrow);
}

void TCustomElPopupButton::MouseEnterProc() {
  if (!Enabled()) return;
  if (FUseArrow) {
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClient(p);
    FArrowHot = p.x > ClientWidth() - GetArrowSize();
    FHot = !FArrowHot;
  } else {
    FHot = true;
  }
  if (FUseImageList) SwitchGlyphImages(FHotImages ? FHotImages : FImages);
  if (!FOldStyled || IsThemeApplied()) Invalidate();
}

void TCustomElPopupButton::MouseLeaveProc() {
  const bool wasHot = FHot || FArrowHot;
  if (Enabled() && !FTracking && FUseImageList && FHotImages) SwitchGlyphImages(FImages);
  FHot = false;
  FArrowHot = false;
  if (wasHot && (!FOldStyled || IsThemeApplied())) Invalidate();
}

void TCustomElPopupButton::UpdateTracking() {
  if (!Enabled()) {
    FHot = false;
    return;
  }
  if (!FFlat) return;
  POINT p{};
  GetCursorPos(&p);
  FHot = FindDragTarget(p, true) != this;
  Perform(FHot ? CM_MOUSELEAVE : CM_MOUSEENTER, 0, 0);
}

// ---------------------------------------------------------------------------------
// Notifications of images and glyph

void TCustomElPopupButton::ImagesChanged(TObject* Sender) {
  if (FUseImageList) {
    if (Sender == FImages || (Sender == FDisabledImages && !Enabled()) || (Sender == FDownImages && PressedLook()))
      Invalidate();
  } else if (FState == 2 || FState == 3) {
    Invalidate();
  }
}

void TCustomElPopupButton::GlyphChanged(TObject*) {
  if (!ComponentState().Contains(csLoading) && !FUseIcon && !FUseImageList) Invalidate();
}

void TCustomElPopupButton::DeriveShadows() {
  if (FShadowsUseCustom) return;
  HuePopShadowsOf(Color(), FShadowBtnHighlight, FShadowBtnDkShadow, FShadowBtnShadow);
}

// ---------------------------------------------------------------------------------
// Keyboard

void TCustomElPopupButton::KeyDownMessage(TMessage& Message) {
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  const WORD key = static_cast<WORD>(Message.WParam);
  if (Focused() && HuePopNoShift(shift) && CanFocus()) {
    if (key == VK_SPACE) {
      if (FState != 2) {
        FState = 2;
        PlaySound(DownSound);
      }
      Repaint();
      return;
    }
    if (key == VK_RETURN) {
      if (IsSwitch) {
        SetDown(!FDown);
        if (!FDown) {
          FState = 0;
          PlaySound(UpSound);
        }
      } else {
        FState = 0;
        PlaySound(UpSound);
      }
      Repaint();
      Click();
      return;
    }
  }
  if (key == VK_ESCAPE && HuePopNoShift(shift)) {
    if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, VK_ESCAPE, Message.LParam);
    return;
  }
  if (key == VK_DOWN && shift == TShiftState{ssAlt} && Enabled() && FUseArrow && FPullDownMenu &&
      FPullDownMenu->AutoPopup()) {
    DoClick(true);
    return;
  }
  THueButtonControl::WndProc(Message);
}

void TCustomElPopupButton::KeyUpMessage(TMessage& Message) {
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  if (Message.WParam == VK_SPACE && Focused() && HuePopNoShift(shift) && CanFocus()) {
    if (IsSwitch) {
      SetDown(!FDown);
      if (!FDown) {
        FState = 0;
        PlaySound(UpSound);
      }
    } else {
      FState = 0;
      PlaySound(UpSound);
    }
    Repaint();
    Click();
    return;
  }
  THueButtonControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Messages

void TCustomElPopupButton::MenuMessage(TMessage& Message) {
  // The Hue menus answer through their form; every other menu through the
  // framework's pop-up list window, where its items' clicks are run.
  HWND target = TPopupList::Instance().Window();
  if (target) SendMessageW(target, Message.Msg, Message.WParam, Message.LParam);
}

void TCustomElPopupButton::WndProc(TMessage& Message) {
  if (Message.Msg == CancelPulldownMessage() && Message.Msg != 0) {
    FMenuShowing = false;
    FTracking = false;
    FHot = false;
    FArrowHot = false;
    FState = 0;
    Invalidate();
    return;
  }
  switch (Message.Msg) {
    case WM_QUERYENDSESSION:
      Message.Result = 1;
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR:
      try {
        MenuMessage(Message);
      } catch (Exception& e) {
        if (Application) Application->HandleException(this);
      }
      break;
    case WM_EXITMENULOOP: {
      FTracking = true;
      if (HandleAllocated()) PostMessageW(Handle(), CancelPulldownMessage(), 0, 0);
      POINT p{};
      GetCursorPos(&p);
      p = ScreenToClient(p);
      FMenuClosedOnArrow = p.x >= ClientWidth() - GetArrowSize() && p.x < ClientWidth() && p.y >= 0 &&
                           p.y < ClientHeight();
      MenuMessage(Message);
      break;
    }
    case WM_KEYDOWN:
      KeyDownMessage(Message);
      return;
    case WM_KEYUP:
      KeyUpMessage(Message);
      return;
    case WM_GETDLGCODE:
      THueButtonControl::WndProc(Message);
      Message.Result = DLGC_BUTTON | DLGC_WANTALLKEYS;
      return;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case CM_DIALOGKEY: {
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      if (((Message.WParam == VK_RETURN && FDefault) || (Message.WParam == VK_ESCAPE && Cancel)) &&
          HuePopNoShift(shift) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_FOCUSCHANGED: {
      const bool active = reinterpret_cast<TWinControl*>(Message.LParam) == this;
      SetButtonStyle(active);
      if (active != FActive) {
        FActive = active;
        Invalidate();
      }
      break;
    }
    case CN_COMMAND:
      if (ClicksDisabled) return;
      if (HIWORD(Message.WParam) == HuePopBnClicked) {
        Click();
        return;
      }
      break;
    case CM_ENTER:
    case CM_EXIT:
      THueButtonControl::WndProc(Message);
      Invalidate();
      return;
    case CM_MOUSEENTER:
      THueButtonControl::WndProc(Message);
      MouseEnterProc();
      return;
    case CM_MOUSELEAVE:
      THueButtonControl::WndProc(Message);
      MouseLeaveProc();
      return;
    case CM_ENABLEDCHANGED:
      THueButtonControl::WndProc(Message);
      FGlyph->CreateButtonGlyph(Enabled() ? 0 : 1);
      if (FUseImageList) SwitchGlyphImages(!Enabled() && FDisabledImages ? FDisabledImages : FImages);
      UpdateTracking();
      Invalidate();
      return;
    case CM_TEXTCHANGED:
      THueButtonControl::WndProc(Message);
      FMultiLine = FCaption.find(u"\r\n") != std::u16string::npos && !FIsHTML;
      Invalidate();
      return;
    case CM_FONTCHANGED:
    case CM_SYSCOLORCHANGE:
      THueButtonControl::WndProc(Message);
      if (Message.Msg == CM_SYSCOLORCHANGE) FGlyph->CreateButtonGlyph(FState);
      Invalidate();
      return;
    case CM_COLORCHANGED:
      THueButtonControl::WndProc(Message);
      DeriveShadows();
      Invalidate();
      return;
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TCustomElPopupButton*>(Message.LParam);
      if (static_cast<int>(Message.WParam) == FGroupIndex && sender != this && sender) {
        if (sender->FDown && FDown) {
          FDown = false;
          PlaySound(UpSound);
          FState = 0;
          Invalidate();
        }
        FAllowAllUp = sender->FAllowAllUp;
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      // A double click counts only while the button is down; otherwise the second
      // press is an ordinary press.
      if (!FDown) Message.Msg = WM_LBUTTONDOWN;
      break;
    default:
      break;
  }
  THueButtonControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Painting

void TCustomElPopupButton::Paint() {
  const RECT client = ClientRect();
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  TBitmap off;
  off.SetSize(w, h);
  TCanvas* c = off.Canvas();
  HDC dc = c->Handle();
  const bool themed = IsThemeApplied();
  if (themed && Parent() && Parent()->HandleAllocated()) {
    SetMapMode(dc, MM_ANISOTROPIC);
    POINT old{};
    SetViewportOrgEx(dc, -Left(), -Top(), &old);
    SendMessageW(Parent()->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    SetMapMode(dc, MM_TEXT);
  }
  const bool parentEnabled = !Parent() || Parent()->Enabled();
  if (!Enabled() || !parentEnabled) {
    FState = 1;
    FTracking = false;
  } else if (FState == 1) {
    FState = FDown && FGroupIndex != 0 ? 3 : 0;
  }
  c->SetFont(Font());
  RECT r = client;
  const TColor face = FShadowFollowsColor ? Color() : clBtnFace;
  const bool pressed = PressedLook();
  const bool focused = Focused();
  const bool designing = ComponentState().Contains(csDesigning);
  const bool disabled = FState == 1;
  auto moneyColor = [&] {
    if (pressed) return MoneyFlatDownColor();
    if ((!FHot && !FArrowHot) || disabled) return MoneyFlatInactiveColor();
    return MoneyFlatActiveColor();
  };
  auto frameIn = [&](const RECT& fr, TColor colour) {
    c->Brush()->SetColor(colour);
    c->FrameRect(fr);
  };
  auto frame3D = [&](const RECT& fr, bool normal3D, bool pushed) {
    if (FShadowsUseCustom)
      DrawButtonFrameColors(dc, fr, normal3D, pushed, face, FThinFrame, FShadowBtnHighlight, FShadowBtnDkShadow, face,
                            FShadowBtnShadow);
    else
      DrawButtonFrame(dc, fr, normal3D, pushed, face, FThinFrame);
  };
  const bool backgroundAllows = FBackground->Empty() || FBackgroundDrawBorder;
  if (!themed) {
    if (Transparent()) {
      if (Parent() && Parent()->HandleAllocated()) {
        RECT clip = client;
        MapWindowPoints(Handle(), Parent()->Handle(), reinterpret_cast<POINT*>(&clip), 2);
        RedrawWindow(Parent()->Handle(), &clip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
      }
      HDC own = GetDC(Handle());
      BitBlt(dc, 0, 0, w, h, own, 0, 0, SRCCOPY);
      ReleaseDC(Handle(), own);
    } else {
      TBitmap* picture = pressed ? FDownBackground.get() : FBackground.get();
      if (!picture->Empty()) {
        c->StretchDraw(client, picture);
      } else {
        c->Brush()->SetColor(Color());
        c->FillRect(client);
      }
    }
  }
  int arrowWidth = 0;
  // Default and focus frame.
  if (!themed && ((FDefault && FDrawDefaultFrame) || (focused && FDrawFocusFrame))) {
    if (FUseArrow) r.right -= GetArrowSize();
    frameIn(r, FMoneyFlat ? moneyColor() : FOldStyled ? cl3DDkShadow : clBtnShadow);
    r = client;
    if (!FUseArrow) InflateRect(&r, -1, -1);
  }
  int themeState = 1;
  if (themed && FArrowTheme) {
    DrawThemeBackground(Theme(), dc, 1, 0, &r, nullptr);
    themeState = disabled ? 4 : pressed ? 3 : (FHot || FArrowHot) ? 2 : ((FDefault && FDrawDefaultFrame) || focused) ? 5 : 1;
    if (FUseArrow) {
      arrowWidth = GetArrowSize();
      if (arrowWidth == 0) arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
      r.right -= arrowWidth;
    }
    const RECT clip = c->ClipRect();
    DrawThemeBackground(Theme(), dc, 1, themeState, &r, &clip);
    if (FUseArrow) {
      const RECT strip{r.right, r.top, r.right + arrowWidth, r.bottom};
      const int arrowState = disabled ? 4 : (FState == 3 || FState == 4) ? 3 : (FHot || FArrowHot) ? 2 : 1;
      DrawThemeBackground(FArrowTheme, dc, 1, arrowState, &strip, nullptr);
    }
  } else {
    if (FUseArrow) {
      arrowWidth = GetArrowSize();
      r.right -= arrowWidth;
    }
    const bool pushed = FDown ? (IsSwitch || FState == 2 || FState == 3) : (FState == 2 || FState == 3);
    if (FFlat) {
      if (FMoneyFlat) {
        frameIn(r, moneyColor());
      } else if ((pressed || ((FHot || FArrowHot) && !disabled) || focused || designing) && backgroundAllows &&
                 FShowBorder) {
        frame3D(r, false, pushed);
      }
    } else if (backgroundAllows && (FShowBorder || designing)) {
      if (FMoneyFlat) {
        frameIn(r, moneyColor());
      } else {
        const bool normal3D = (!FOldStyled && !(FHot || focused)) || pressed ? false : !FThinFrame;
        frame3D(r, normal3D, pushed);
      }
    }
    if (FUseArrow) {
      RECT strip{r.right, client.top, r.right + arrowWidth, client.bottom};
      if (FDefault && FDrawDefaultFrame) InflateRect(&strip, 0, -1);
      if (backgroundAllows && FShowBorder) {
        if (FMoneyFlat) {
          const TColor colour = (FState == 2 || FState == 4) ? MoneyFlatDownColor()
                                : ((FHot || FArrowHot) && !disabled) ? MoneyFlatActiveColor()
                                                                       : MoneyFlatInactiveColor();
          frameIn(strip, colour);
        } else if (!FFlat || FHot || FArrowHot || FState == 3 || FState == 4 || designing) {
          frame3D(strip, (FArrowHot || FOldStyled) && !FThinFrame && !FDown, FState == 2 || FState == 4);
        }
      }
      DrawArrow(c, 3, strip, Font()->Color(), FState != 1);
    }
  }
  // Content.
  POINT offset{0, 0};
  if (pressed && (FState == 3 || (FUseImageList && (!FDownImages || FDownImages == FImages)) || FUseIcon))
    offset = POINT{1, 1};
  r.right += arrowWidth;
  TCustomImageList* shown = FGlyph->Images();
  if (pressed && FDownImages) SwitchGlyphImages(FDownImages);
  const int glyphState = (FUseImageList && FGlyph->Images() == FDisabledImages && FDisabledImages && FState == 1)
                             ? 0
                             : FState;
  if (FAdjustSpaceForGlyph) InflateRect(&r, FThinFrame ? -1 : -2, FThinFrame ? -1 : -2);
  if (FIsHTML && FRender) {
    THueHTMLData* data = FRender->Data();
    data->DefaultColor = Font()->Color();
    data->DefaultStyle = Font()->Style();
    data->DefaultHeight = Font()->Height();
    data->DefaultFont = AnsiToWide(Font()->Name());
    data->Charset = Font()->Charset();
    data->DefaultBgColor = clNone;
    data->LinkColor = FLinkColor;
    data->LinkStyle = FLinkStyle;
  }
  c->Font()->SetColor(Font()->Color());
  FTextRect = FGlyph->Draw(c, r, offset, FCaption, FLayout, FMargin, FSpacing, FState, glyphState, FAlignment, true,
                           FMultiLine, focused, FShowGlyph, FShowText, arrowWidth, TextDrawType(), Color(),
                           ParentFont() && Theme() != nullptr, Theme(), 1, themeState, true, FImageIsAlphaBlended,
                           FIsHTML, FRender.get(), true);
  if (FGlyph->Images() != shown) SwitchGlyphImages(shown);
  if (focused && FShowFocus) {
    RECT fr = client;
    fr.right -= arrowWidth;
    InflateRect(&fr, -2, -2);
    c->Brush()->SetColor(Color());
    c->Font()->SetColor(Font()->Color());
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    c->DrawFocusRect(fr);
  }
  BitBlt(Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

std::unique_ptr<TBasicActionLink> TCustomElPopupButton::CreateActionLink() {
  return std::make_unique<THuePopupButtonActionLink>(this);
}

void THuePopupButtonActionLink::SetImageIndex(int Value) {
  if (auto* button = dynamic_cast<TCustomElPopupButton*>(FButton)) button->SetImageIndex(Value);
}

void THuePopupButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus() && TabStop()) SetFocus();
  TCustomElPopupButton::MouseDown(Button, Shift, X, Y);
}
