// The face and state engine both Hue push buttons share, instantiated for the windowed
// and the window-less base.
#include <algorithm>

#include "hue/HueSndMap.h"
#include "hue/controls/HueColor.h"
#include "hue/controls/HueHandPt.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueMenus.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/core/CodePages.h"
#include "platform/core/Threads.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"

// Turns mouse, menu and framework messages into button state and paints a face from it, with an
// optional arrow strip that opens a menu. WndProc routes messages to the handlers, which set
// FState (0 up, 1 disabled, 2 pressed, 3 held down, 4 arrow pressed) and the flags FHot,
// FArrowHot, FTracking and FMenuShowing. Paint reads these, draws off screen and stores FTextRect,
// which the link tests in the mouse handlers use. Buttons of one group talk by a broadcast through
// their parent. The registered message here is posted when a menu closes and resets the press
// state.
UINT CancelPulldownMessage() {
  static const UINT message = RegisterWindowMessageA("El - Cancel pulldown menu");
  return message;
}

namespace {

// The shadow colours a face colour gives: luminance L + L div 3, L - L div 2 and
// L - L div 3, each at most 239 (highlight, dark shadow, shadow).
void HueEngineShadowsOf(TColor Color, TColor& Highlight, TColor& DkShadow, TColor& Shadow) {
  // System colours are resolved to real RGB first, since the conversion works on colour
  // components.
  const TColor hls = RGBToHLS(ResolveSysColor(Color));
  const int l = (hls >> 8) & 0xFF;
  // Replaces the middle byte, the luminance, and keeps the other two. A luminance of 120 gives
  // 160, 60 and 80; one of 200 would give a highlight of 266, so it stops at 239, with 100 and 134
  // for the others.
  auto withL = [&](int nl) { return HLSToRGB((hls & ~0xFF00) | (std::min(239, nl) << 8)); };
  Highlight = withL(l + l / 3);
  DkShadow = withL(l - l / 2);
  Shadow = withL(l - l / 3);
}

// Moves a change link and the free notification from one list to another.
void HueEngineMoveLink(TComponent* Owner, TChangeLink* Link, TCustomImageList* Old, TCustomImageList* New) {
  // Either list may be null: setting the first list has nothing to leave, and clearing the last
  // has nothing to join. The setters return early when old and new are the same.
  if (Old) {
    Old->UnRegisterChanges(Link);
    Old->RemoveFreeNotification(Owner);
  }
  if (New) {
    New->RegisterChanges(Link);
    New->FreeNotification(Owner);
  }
}

// The counterpart for components that need no change link, such as menus and the sound map. The
// free notification is what lets Notification clear the field when the component goes away.
void HueEngineMoveNotification(TComponent* Owner, TComponent* Old, TComponent* New) {
  if (Old) Old->RemoveFreeNotification(Owner);
  if (New) New->FreeNotification(Owner);
}

// Answers false without a renderer, which is the case whenever HTML is off. HRef is meant to be
// read after a true answer.
bool HueEngineLinkAt(THueHTMLRender* Render, const RECT& TextRect, int X, int Y, std::u16string& HRef) {
  return Render && Render->IsCursorOverLink(POINT{X, Y}, POINT{0, 0}, TextRect, HRef);
}

}  // namespace

template <class TBase>
THueButtonEngine<TBase>::THueButtonEngine(TComponent* AOwner) : TBase(AOwner) {
  // The button decides itself when a release clicks (no csClickEvents).
  this->SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csOpaque, csDoubleClicks, csReflector});
  this->Font()->SetColor(clBtnText);
  // The glyph's changes arrive in GlyphChanged, which decides whether they are visible at all.
  FGlyph = std::make_unique<THueButtonGlyph>();
  FGlyph->OnChange = [this](TObject* Sender) { GlyphChanged(Sender); };
  // The slot of a link is its role: 0 normal, 1 hot, 2 down, 3 disabled. The image list setters
  // rely on these positions.
  for (auto& link : FImageLinks) {
    link = std::make_unique<TChangeLink>();
    link->OnChange = [this](TObject* Sender) { ImagesChanged(Sender); };
  }
  FBackground = std::make_unique<TBitmap>();
  FDownBackground = std::make_unique<TBitmap>();
  // This link is registered with an image form in SetImageForm, so a change of the form's
  // background repaints the button.
  FImgFormChangeLink = std::make_unique<TImgFormChangeLink>();
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) { this->Invalidate(); };
}

template <class TBase>
THueButtonEngine<TBase>::~THueButtonEngine() {
  // Takes the link off the form before the link is freed with the button. SetImageForm sees
  // csDestroying and does not ask for a repaint.
  SetImageForm(nullptr);
  // A link that still has a Sender is registered with a list that may outlive the button, so it
  // must leave that list before it is freed.
  for (auto& link : FImageLinks)
    if (link->Sender) link->Sender->UnRegisterChanges(link.get());
  FRender.reset();
  FGlyph.reset();
}

// ---------------------------------------------------------------------------------
// Writers

template <class TBase>
void THueButtonEngine<TBase>::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  // Flat and old style exclude each other: turning flat on drops the old style, and SetOldStyled
  // ignores calls while the button is flat. Setting both therefore depends on the order, and flat
  // wins.
  if (Value) FOldStyled = false;
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetOldStyled(bool Value) {
  if (FOldStyled == Value || FFlat) return;
  FOldStyled = Value;
  this->Repaint();
}

template <class TBase>
void THueButtonEngine<TBase>::SetThinFrame(bool Value) {
  if (FThinFrame == Value) return;
  FThinFrame = Value;
  if (Value) FOldStyled = false;
  // The condition follows the choice of normal3D in PaintFace: the thin setting matters there for
  // an old styled button, or for a hot or focused one that is not pressed.
  if (FOldStyled || ((FHot || HasFocus()) && !PressedLook())) this->Invalidate();
}

// Generates setters that store a value and repaint when it differs. They suit properties that have
// no side effect beyond the next Paint.
#define HUE_ENGINE_STORE_REPAINT(Setter, Field, Type) \
  template <class TBase>                              \
  void THueButtonEngine<TBase>::Setter(Type Value) {  \
    if (Field == Value) return;                       \
    Field = Value;                                    \
    this->Invalidate();                               \
  }
HUE_ENGINE_STORE_REPAINT(SetShowBorder, FShowBorder, bool)
HUE_ENGINE_STORE_REPAINT(SetShadowsUseCustom, FShadowsUseCustom, bool)
HUE_ENGINE_STORE_REPAINT(SetShadowFollowsColor, FShadowFollowsColor, bool)
HUE_ENGINE_STORE_REPAINT(SetAdjustSpaceForGlyph, FAdjustSpaceForGlyph, bool)
HUE_ENGINE_STORE_REPAINT(SetImageIsAlphaBlended, FImageIsAlphaBlended, bool)
HUE_ENGINE_STORE_REPAINT(SetShowGlyph, FShowGlyph, bool)
HUE_ENGINE_STORE_REPAINT(SetShowText, FShowText, bool)
HUE_ENGINE_STORE_REPAINT(SetLayout, FLayout, TButtonLayout)
HUE_ENGINE_STORE_REPAINT(SetSpacing, FSpacing, int)
HUE_ENGINE_STORE_REPAINT(SetAlignment, FAlignment, TAlignment)
HUE_ENGINE_STORE_REPAINT(SetUseArrow, FUseArrow, bool)
#undef HUE_ENGINE_STORE_REPAINT

// The shadow colours repaint only while they are used.
#define HUE_ENGINE_SHADOW(Setter, Field)               \
  template <class TBase>                               \
  void THueButtonEngine<TBase>::Setter(TColor Value) { \
    if (Field == Value) return;                        \
    Field = Value;                                     \
    if (FShadowsUseCustom) this->Invalidate();         \
  }
HUE_ENGINE_SHADOW(SetShadowBtnHighlight, FShadowBtnHighlight)
HUE_ENGINE_SHADOW(SetShadowBtnShadow, FShadowBtnShadow)
HUE_ENGINE_SHADOW(SetShadowBtnDkShadow, FShadowBtnDkShadow)
#undef HUE_ENGINE_SHADOW

template <class TBase>
void THueButtonEngine<TBase>::SetMargin(int Value) {
  // Values below -1 are ignored, not clamped, so the former margin stays.
  if (Value < -1 || FMargin == Value) return;
  FMargin = Value;
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetBackground(TBitmap* Value) {
  // The contents are assigned to the button's own bitmap; the pointer passed in is not kept, so
  // its ownership stays with the caller.
  FBackground->Assign(Value);
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetDownBackground(TBitmap* Value) {
  FDownBackground->Assign(Value);
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetBackgroundDrawBorder(bool Value) {
  if (FBackgroundDrawBorder == Value) return;
  FBackgroundDrawBorder = Value;
  // The flag matters to PaintFace only when there is a background picture; without one the border
  // is allowed anyway.
  if (!FBackground->Empty()) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetImageForm(TCustomElImageForm* Value) {
  if (FImageForm == Value) return;
  // The old form must lose the link before the new one gets it, as one link serves both.
  if (FImageForm) {
    FImageForm->UnregisterChanges(FImgFormChangeLink.get());
    FImageForm->RemoveFreeNotification(this);
  }
  FImageForm = Value;
  if (Value) {
    Value->RegisterChanges(FImgFormChangeLink.get());
    Value->FreeNotification(this);
  }
  // A repaint makes sense only with a window to paint on: the button's own, or the parent's for
  // the window-less base.
  bool shown;
  if constexpr (Windowed) shown = this->HandleAllocated();
  else shown = this->Parent() && this->Parent()->HandleAllocated();
  if (shown && !this->ComponentState().Contains(csDestroying)) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetGlyph(TBitmap* Value) {
  FGlyph->SetGlyph(Value);
  FGlyph->UpdateNumGlyphs();
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetNumGlyphs(int Value) {
  // At most four glyph pictures are taken, so a value of 6 becomes 4. The capped number is also
  // what is stored.
  Value = std::min(Value, 4);
  FStoredNumGlyphs = Value;
  // While the form is being read the number is just kept in FStoredNumGlyphs. Loaded hands it to
  // the glyph later, so it does not matter whether the bitmap or the number is read first.
  if (this->ComponentState().Contains(csLoading) || this->ComponentState().Contains(csReading)) return;
  FGlyph->SetNumGlyphs(Value);
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetIcon(TIcon* Value) {
  FGlyph->Icon()->Assign(Value);
}

template <class TBase>
void THueButtonEngine<TBase>::SetUseIcon(bool Value) {
  if (FUseIcon == Value) return;
  FUseIcon = Value;
  FGlyph->SetUseIcon(Value);
  // An image list takes precedence over the icon, so switching the icon changes nothing visible
  // while the list is in use.
  if (!FUseImageList) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetImageIndex(int Value) {
  FGlyph->SetImageIndex(Value);
  if (FGlyph->UseImageList) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetUseImageList(bool Value) {
  if (FUseImageList == Value) return;
  FUseImageList = Value;
  // During loading just the field is set; Loaded copies it to the glyph once the other properties
  // are there.
  if (this->ComponentState().Contains(csLoading)) return;
  FGlyph->UseImageList = Value;
  this->Invalidate();
}

// Besides swapping the list, this switches image list mode: the first list assigned turns it on
// and removing the list turns it off. Replacing one list by another leaves the mode as it was, so
// a mode turned off by hand survives.
template <class TBase>
void THueButtonEngine<TBase>::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  const bool hadNone = FImages == nullptr;
  HueEngineMoveLink(this, FImageLinks[0].get(), FImages, Value);
  FImages = Value;
  FGlyph->SetImages(Value);
  // While loading, the mode read from the form decides and must not be overruled by the arrival of
  // the list.
  if (!this->ComponentState().Contains(csLoading)) {
    if (!Value) SetUseImageList(false);
    else if (hadNone) SetUseImageList(true);
  }
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetHotImages(TCustomImageList* Value) {
  if (FHotImages == Value) return;
  HueEngineMoveLink(this, FImageLinks[1].get(), FHotImages, Value);
  FHotImages = Value;
  // The glyph holds the hot list only while the mouse is over the face, so it has to be swapped at
  // once just in that case. Clearing the hot list falls back to the normal one.
  if (FHot) {
    SwitchGlyphImages(Value ? Value : FImages);
    this->Invalidate();
  }
}

template <class TBase>
void THueButtonEngine<TBase>::SetDownImages(TCustomImageList* Value) {
  if (FDownImages == Value) return;
  HueEngineMoveLink(this, FImageLinks[2].get(), FDownImages, Value);
  FDownImages = Value;
  // No switch of the glyph's list is needed here: Paint puts the down list in for the duration of
  // one drawing.
  if (PressedLook()) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetDisabledImages(TCustomImageList* Value) {
  if (FDisabledImages == Value) return;
  HueEngineMoveLink(this, FImageLinks[3].get(), FDisabledImages, Value);
  FDisabledImages = Value;
  // An enabled button picks the list up later, when CM_ENABLEDCHANGED arrives.
  if (!this->Enabled()) {
    SwitchGlyphImages(Value ? Value : FImages);
    this->Invalidate();
  }
}

// Changes the list the glyph draws from without touching FImages or the other list fields, which
// remain the record of what was assigned.
template <class TBase>
void THueButtonEngine<TBase>::SwitchGlyphImages(TCustomImageList* List) {
  // The glyph's OnChange would repaint; the callers decide that themselves.
  TNotifyEvent keep = std::move(FGlyph->OnChange);
  // A moved-from handler has no guaranteed value, so it is cleared explicitly before SetImages can
  // call it.
  FGlyph->OnChange = nullptr;
  FGlyph->SetImages(List);
  FGlyph->OnChange = std::move(keep);
}

// Keeps FRender in step with the flag: it exists while HTML is on and is null otherwise. Code that
// uses the renderer tests for that.
template <class TBase>
void THueButtonEngine<TBase>::SetIsHTML(bool Value) {
  if (FIsHTML == Value) return;
  FIsHTML = Value;
  if (Value) {
    FRender = std::make_unique<THueHTMLRender>();
    FRender->OnImageNeeded = [this](TObject* Sender, const std::u16string& Src, TBitmap*& Image) {
      // Cleared first, so without a handler the renderer gets a null image and not a leftover
      // pointer.
      Image = nullptr;
      if (OnImageNeeded) OnImageNeeded(Sender, Src, Image);
    };
  } else {
    FRender.reset();
  }
  // The text has not changed, but FMultiLine depends on FIsHTML and is worked out in the handler
  // of this message.
  this->Perform(CM_TEXTCHANGED, 0, 0);
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::SetLinkColor(TColor Value) {
  if (FLinkColor == Value) return;
  FLinkColor = Value;
  // Turning HTML off and on replaces the renderer by a fresh one and repaints; Paint then hands it
  // the new colour. Without HTML the colour just waits in its field.
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

template <class TBase>
void THueButtonEngine<TBase>::SetLinkStyle(TFontStyles Value) {
  if (FLinkStyle == Value) return;
  FLinkStyle = Value;
  if (FIsHTML) {
    SetIsHTML(false);
    SetIsHTML(true);
  }
}

template <class TBase>
void THueButtonEngine<TBase>::SetLinkPopupMenu(TPopupMenu* Value) {
  if (FLinkPopupMenu == Value) return;
  HueEngineMoveNotification(this, FLinkPopupMenu, Value);
  FLinkPopupMenu = Value;
}

template <class TBase>
void THueButtonEngine<TBase>::SetPullDownMenu(TPopupMenu* Value) {
  if (FPullDownMenu == Value) return;
  HueEngineMoveNotification(this, FPullDownMenu, Value);
  FPullDownMenu = Value;
  // Assigning a menu enables its automatic opening and removing it disables it, so a different
  // wish for DisableAutoPopup has to be set after the menu.
  DisableAutoPopup = Value == nullptr;
}

template <class TBase>
void THueButtonEngine<TBase>::SetSoundMap(THueSoundMap* Value) {
  if (FSoundMap == Value) return;
  HueEngineMoveNotification(this, FSoundMap, Value);
  FSoundMap = Value;
}

// Clears the fields directly and not through the setters, which would call back into the component
// being removed. The tests are separate, with no else, because one image list may serve in several
// roles and each of its fields must be cleared.
template <class TBase>
void THueButtonEngine<TBase>::Notification(TComponent* AComponent, TOperation Operation) {
  TBase::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSoundMap) FSoundMap = nullptr;
  if (AComponent == FPullDownMenu) FPullDownMenu = nullptr;
  if (AComponent == FLinkPopupMenu) FLinkPopupMenu = nullptr;
  if (AComponent == FImageForm) {
    // The image form unregisters its links itself as it goes.
    FImageForm = nullptr;
  }
  if (AComponent == FImages) {
    FImages = nullptr;
    FGlyph->SetImages(nullptr);
  }
  if (AComponent == FHotImages) FHotImages = nullptr;
  if (AComponent == FDownImages) FDownImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
  // The glyph may be drawing from a hot, down or disabled list that is going away. It returns to
  // the normal list, which is null by now if that was the one removed.
  if (FGlyph->Images() == AComponent) FGlyph->SetImages(FImages);
}

// Applies what the setters merely stored during loading. The base goes first because SetDown does
// no more than store its value while csLoading is set.
template <class TBase>
void THueButtonEngine<TBase>::Loaded() {
  TBase::Loaded();
  FGlyph->UseImageList = FUseImageList;
  FGlyph->CreateButtonGlyph(this->Enabled() ? 0 : 1);
  FGlyph->SetNumGlyphs(FStoredNumGlyphs);
  // The stored flag is dropped and set again, otherwise SetDown would find no change and return.
  // This way the usual rules run: the state is chosen, the group is released, and a button with
  // neither group nor switch mode stays up.
  if (FDown) {
    FDown = false;
    SetDown(true);
  }
  this->Invalidate();
}

// The window-less base cannot hold the keyboard focus.
template <class TBase>
bool THueButtonEngine<TBase>::HasFocus() {
  if constexpr (Windowed) return this->Focused();
  else return false;
}

// ---------------------------------------------------------------------------------
// Grouping and the Down state

template <class TBase>
void THueButtonEngine<TBase>::PlaySound(const THueSoundName& Sound) {
  if (FSoundMap) FSoundMap->Play(Sound.str());
}

// Moves the button between up and down under the group rules. With group 0 and no switch mode a
// request for down turns into up, which usually changes nothing. A switch goes to state 2 when
// down, a grouped button to state 3.
template <class TBase>
void THueButtonEngine<TBase>::SetDown(bool Value) {
  if (this->ComponentState().Contains(csLoading)) {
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
  this->Invalidate();
  // Comes last because the receivers check the sender's FDown: sent earlier, the broadcast would
  // find this button still up and release nobody.
  if (Value) ReleaseGroup();
}

// Tells the siblings which group is meant and who is speaking. A receiver of the same group pops
// up if both are down, and copies the sender's AllowAllUp. Group 0 means no group and sends
// nothing.
template <class TBase>
void THueButtonEngine<TBase>::ReleaseGroup() {
  if (FGroupIndex == 0 || !this->Parent()) return;
  // The pointer is converted to TControl* before it becomes a number because the receiver reads it
  // back as TControl*; with another type the address could differ.
  TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(static_cast<TControl*>(this)),
             0};
  this->Parent()->Broadcast(m);
}

template <class TBase>
void THueButtonEngine<TBase>::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  // A button that is already down when it joins a group makes the one that was down there pop up.
  ReleaseGroup();
}

template <class TBase>
void THueButtonEngine<TBase>::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  // Even if this button is up the broadcast matters, since it carries the new setting to the rest
  // of the group.
  ReleaseGroup();
}

// ---------------------------------------------------------------------------------
// Clicking

template <class TBase>
void THueButtonEngine<TBase>::Click() {
  DoClick(false);
}

// Runs a click on the face or on the arrow, then opens the menu if one is due. A face click opens
// it only on a button without an arrow; an arrow click opens it whenever there is a menu and
// DisableAutoPopup is off.
template <class TBase>
void THueButtonEngine<TBase>::DoClick(bool Arrow) {
  // Set before the click runs, so code run by the click can still change the form's result.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  if (Arrow) {
    PlaySound(ArrowClickSound);
    if (OnArrowClick) OnArrowClick(this);
  } else {
    PlaySound(ClickSound);
    TBase::Click();
    this->Invalidate();
  }
  if (FPullDownMenu && !DisableAutoPopup && (Arrow || !FUseArrow)) {
    // A button without an arrow looks pressed while its menu is open. For an arrow click the
    // caller has set the state.
    if (!Arrow) {
      FState = 2;
      FPressedPart = 2;
    }
    DoPullMenu();
  }
}

template <class TBase>
HWND THueButtonEngine<TBase>::MenuOwnerWindow() {
  if constexpr (Windowed) return this->Handle();
  else return nullptr;
}

// Places and runs the menu. FPullDownMenu must be set, which DoClick checks.
template <class TBase>
void THueButtonEngine<TBase>::DoPullMenu() {
  FPullDownMenu->SetPopupComponent(this);
  FPullDownMenu->SetAutoPopup(true);
  const POINT origin = this->ClientToScreen(POINT{0, 0});
  POINT p{};
  switch (PopupPlace) {
    case ppDown: p = POINT{origin.x - 1, origin.y + this->Height()}; break;
    case ppRight: p = POINT{origin.x + this->Width(), origin.y - 1}; break;
    case ppTop:
      // The height is estimated before the menu exists: five items at 20 pixels put the top 100
      // pixels above the button. Each item counts as one standard menu line, whatever its real
      // height.
      p = POINT{origin.x - 1, origin.y - GetSystemMetrics(SM_CYMENU) * FPullDownMenu->Items()->Count()};
      if constexpr (Windowed) p.y -= GetSystemMetrics(SM_CXEDGE);
      break;
  }
  if constexpr (!Windowed) {
    // The window-less button keeps its menu on the screen.
    p.x = std::max<LONG>(p.x, 0);
    p.y = std::max<LONG>(p.y, 0);
  }
  // Set before the menu opens, so that MouseDown and MouseUp can tell that this press led to a
  // menu.
  FMenuShowing = true;
  this->Repaint();
  // Runs before the handle is fetched, so a handler can still fill or change the items.
  if (FPullDownMenu->OnPopup) FPullDownMenu->OnPopup(FPullDownMenu);
  HMENU menu = FPullDownMenu->Handle();
  // Returns when the menu has been closed. Until then messages for the button arrive from inside
  // this call.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, MenuOwnerWindow(), nullptr);
  // The menu-showing flag stays until the posted cancel message arrives, so the
  // release of the press that opened the menu does not open it again.
  FState = 0;
  this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::AnimatedClick() {
  if (FState == 0) {
    FState = 2;
    // Repaint draws at once; an Invalidate would show nothing, because no paint message is handled
    // during the wait below.
    this->Repaint();
  }
  // Waits about 25 milliseconds in a busy loop so the pressed look can be seen. No messages are
  // processed meanwhile.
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
    this->Invalidate();
  }
}

template <class TBase>
void THueButtonEngine<TBase>::DoLinkClick(const std::u16string& HRef) {
  if (OnLinkClick) OnLinkClick(this, HRef);
}

// The width of the arrow strip, from the theme when it gives one and otherwise 13 pixels. The
// theme may also answer 0, which PaintFace handles.
template <class TBase>
int THueButtonEngine<TBase>::GetArrowSize() {
  if (FArrowTheme) {
    SIZE s{};
    HRESULT hr;
    if constexpr (Windowed) hr = GetThemePartSize(FArrowTheme, nullptr, GetArrowThemePartID(), 1, nullptr, TS_TRUE, &s);
    else
      hr = GetThemePartSize(FArrowTheme, this->Canvas()->Handle(), GetArrowThemePartID(), GetArrowThemeStateID(),
                            nullptr, TS_TRUE, &s);
    if (hr == S_OK) return s.cx;
  }
  return 13;
}

// The order of the tests is the priority: disabled (4) beats pressed (3), which beats hot (2). The
// look of a default or focused button (5) comes last and exists only for the windowed base.
template <class TBase>
int THueButtonEngine<TBase>::GetThemeStateID() {
  if (FState == 1) return 4;
  if (PressedLook()) return 3;
  if (FHot || FArrowHot) return 2;
  if constexpr (Windowed)
    if ((FDefault && FDrawDefaultFrame) || HasFocus()) return 5;
  return 1;
}

// The strip shows pressed for state 3 or 4 but not for 2, so a plain press on the face leaves it
// normal or hot.
template <class TBase>
int THueButtonEngine<TBase>::GetArrowThemeStateID() {
  if (FState == 1) return 4;
  if (FState == 3 || FState == 4) return 3;
  if (FHot || FArrowHot || IsArrowHot()) return 2;
  return 1;
}

// ---------------------------------------------------------------------------------
// Mouse

template <class TBase>
void THueButtonEngine<TBase>::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBase::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !this->Enabled() || this->ComponentState().Contains(csDesigning)) return;
  std::u16string href;
  // A press on a link does not press the button; MouseUp handles the link on release.
  if (FIsHTML && HueEngineLinkAt(FRender.get(), FTextRect, X, Y, href)) return;
  // With a width of 100 and a zone of 13, X from 87 on belongs to the arrow and 86 still to the
  // face.
  const bool inZone = FUseArrow && X >= this->Width() - ArrowZone();
  if (!inZone) {
    FMenuClosedOnArrow = false;
    // A button that is held down keeps its look and makes no sound when pressed again.
    if (!FDown) {
      FState = 2;
      PlaySound(DownSound);
      this->Repaint();
    }
    // From here on MouseMove adjusts the state to the pointer and MouseUp may complete the click.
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
  // Painted right away because DoClick may open a menu and not return until it closes.
  this->Repaint();
  // Tells MouseUp that the arrow has been clicked on the press already.
  FPressedPart = 4;
  DoClick(true);
  // After a menu the flag is still set, as the cancel message has not been handled yet. Tracking
  // would then make the release count as part of a press that is over.
  if (!FMenuShowing) FTracking = true;
}

// While a press is tracked, the state follows the pointer: off the button it looks released, back
// on it pressed again, and a held-down button stays at 3. Without a press, only the hot flags of a
// button with an arrow are kept up to date.
template <class TBase>
void THueButtonEngine<TBase>::MouseMove(TShiftState Shift, int X, int Y) {
  TBase::MouseMove(Shift, X, Y);
  const RECT cr = this->ClientRect();
  if (FTracking) {
    int wanted;
    if (X < 0 || X >= cr.right || Y < 0 || Y > cr.bottom) {
      wanted = FDown ? 3 : 0;
      if (FUseArrow && FArrowHot) {
        FArrowHot = false;
        this->Invalidate();
      }
    } else if (FDown) {
      wanted = 3;
    } else if (FUseArrow && X >= cr.right - GetArrowSize()) {
      wanted = 4;
    } else {
      wanted = 2;
    }
    // Sounds and repaints happen on a change, not on every move within the same part.
    if (wanted != FState) {
      if (wanted == 2) PlaySound(DownSound);
      if (wanted == 0) PlaySound(UpSound);
      FState = wanted;
      UpdateTracking();
      this->Repaint();
    }
  } else if (FUseArrow) {
    // Face and arrow are never hot together here, so a change of FHot also stands for a change of
    // the arrow and one comparison is enough.
    FArrowHot = X > cr.right - GetArrowSize();
    const bool hot = !FArrowHot;
    if (hot != FHot) {
      FHot = hot;
      this->Invalidate();
    }
  }
  std::u16string href;
  if (FIsHTML)
    ::SetCursor(Screen->Cursors(HueEngineLinkAt(FRender.get(), FTextRect, X, Y, href) ? crHandLink : this->Cursor()));
}

template <class TBase>
void THueButtonEngine<TBase>::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBase::MouseUp(Button, Shift, X, Y);
  std::u16string href;
  // A release over a link reports the link and goes no further, so it causes no button click.
  if (FIsHTML && HueEngineLinkAt(FRender.get(), FTextRect, X, Y, href)) {
    DoLinkClick(href);
    return;
  }
  if (!FTracking || Button != mbLeft) return;
  FTracking = false;
  const RECT cr = this->ClientRect();
  const bool inside = X >= 0 && X < cr.right && Y >= 0 && Y <= cr.bottom;
  const bool onArrow = inside && FUseArrow && X >= this->Width() - ArrowZone();
  if (FGroupIndex != 0) {
    if (inside) {
      // SetDown may refuse: the one button that is down in a group without AllowAllUp stays down.
      SetDown(!FDown);
      if (FDown) this->Invalidate();
    } else if (FDown) {
      // Dragging off and letting go must bring a held-down button back to its own look.
      FState = 3;
      this->Invalidate();
    }
  } else {
    // A plain button, or an arrow release on a switch, springs back up. With the menu still open
    // the state is left to the cancel message.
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
      // Released outside: the switch returns to the look of its unchanged position.
      FState = FDown ? 2 : 0;
    }
    FHot = PtInRect(&cr, POINT{X, Y});
    // MouseLeaveProc keeps the hot images while a press is tracked. FTracking is false by now, so
    // it can put the normal ones back.
    if (!FHot) MouseLeaveProc();
    if (FState != 2 && FState != 3 && FState != 4) this->Invalidate();
  }
  // The press on the arrow has clicked it already; its release must not click it a
  // second time. Nor does the release of the press that closed the menu on the arrow.
  const bool arrowClicked = onArrow && FPressedPart == 4;
  FPressedPart = 0;
  // The part under the release decides. Pressed on the face and released on the arrow, it runs
  // DoClick(true); pressed and released on the arrow, it runs nothing here, as MouseDown did it.
  if (inside && !(onArrow && FMenuShowing) && !arrowClicked) DoClick(onArrow);
}

template <class TBase>
void THueButtonEngine<TBase>::MouseEnterProc() {
  if (!this->Enabled()) return;
  // An old styled face without a theme does not light up under the mouse, so entering it is no
  // reason to repaint by itself.
  bool due = !FOldStyled || FaceThemed();
  if (FUseArrow) {
    // The enter message carries no position, so the cursor is asked whether it is over the face or
    // the arrow.
    POINT p{};
    GetCursorPos(&p);
    p = this->ScreenToClient(p);
    FArrowHot = p.x > this->ClientWidth() - GetArrowSize();
    FHot = !FArrowHot;
  } else {
    FHot = true;
  }
  if (FUseImageList) {
    TCustomImageList* list = FHotImages ? FHotImages : FImages;
    // A different image list makes a repaint necessary even for an old styled face.
    if (FGlyph->Images() != list) due = true;
    SwitchGlyphImages(list);
  }
  if (due) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::MouseLeaveProc() {
  // Read before the flags are cleared; a button that was not hot needs no repaint.
  const bool wasHot = FHot || FArrowHot;
  // During a press the hot images stay although the mouse has left; MouseUp calls this again after
  // the press.
  if (this->Enabled() && !FTracking && FUseImageList && FHotImages) SwitchGlyphImages(FImages);
  FHot = false;
  FArrowHot = false;
  if (wasHot && (!FOldStyled || FaceThemed())) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::UpdateTracking() {
  if (!this->Enabled()) {
    FHot = false;
    return;
  }
  if (!FFlat) return;
  POINT p{};
  GetCursorPos(&p);
  // The flag is deliberately set to the opposite of the outcome, and the message sent next
  // corrects it. The leave handler repaints only if it finds a hot button, so FHot has to be true
  // for it.
  FHot = FindDragTarget(p, true) != static_cast<TControl*>(this);
  this->Perform(FHot ? CM_MOUSELEAVE : CM_MOUSEENTER, 0, 0);
}

// ---------------------------------------------------------------------------------
// Notifications of images and glyph

template <class TBase>
void THueButtonEngine<TBase>::ImagesChanged(TObject* Sender) {
  // A change is visible only if the changed list is the one on show, hence the tests on the
  // enabled and pressed state.
  if (FUseImageList) {
    if (Sender == FImages || (Sender == FDisabledImages && !this->Enabled()) ||
        (Sender == FDownImages && PressedLook()))
      this->Invalidate();
  } else if (FState == 2 || FState == 3) {
    this->Invalidate();
  }
}

template <class TBase>
void THueButtonEngine<TBase>::GlyphChanged(TObject*) {
  // The bitmap is hidden while an icon or an image list is in use, so its changes need no repaint
  // then.
  if (!this->ComponentState().Contains(csLoading) && !FUseIcon && !FUseImageList) this->Invalidate();
}

template <class TBase>
void THueButtonEngine<TBase>::DeriveShadows() {
  // Colours chosen by the user of the button must survive a change of the face colour.
  if (FShadowsUseCustom) return;
  HueEngineShadowsOf(this->Color(), FShadowBtnHighlight, FShadowBtnDkShadow, FShadowBtnShadow);
}

// ---------------------------------------------------------------------------------
// Messages

template <class TBase>
void THueButtonEngine<TBase>::MenuMessage(TMessage& Message) {
  // A Hue menu answers through its owner form; every other menu through the
  // framework's pop-up list window, where its items' clicks are run.
  HWND target = nullptr;
  if (dynamic_cast<THuePopupMenu*>(FPullDownMenu)) {
    if (TCustomForm* form = GetParentForm(this))
      if (form->HandleAllocated()) target = form->Handle();
  } else {
    target = TPopupList::Instance().Window();
  }
  if (target) SendMessageW(target, Message.Msg, Message.WParam, Message.LParam);
}

template <class TBase>
void THueButtonEngine<TBase>::ContextMenuMessage(TMessage& Message) {
  if (!this->ComponentState().Contains(csDesigning) && FIsHTML && FLinkPopupMenu) {
    // The message gives screen coordinates, which may be negative on a second monitor; these
    // macros keep the sign. The link test needs client coordinates, the menu the screen ones.
    POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    const POINT client = this->ScreenToClient(pt);
    std::u16string href;
    if (HueEngineLinkAt(FRender.get(), FTextRect, client.x, client.y, href)) {
      // The handler of the context popup goes first and can suppress the link menu.
      bool handled = false;
      this->DoContextPopup(client, handled);
      if (!handled) ShowLinkPopup(this, FLinkPopupMenu, pt);
      Message.Result = 1;
      return;
    }
  }
  // Away from a link, or without a link menu, the usual context menu handling applies.
  TBase::WndProc(Message);
}

template <class TBase>
void THueButtonEngine<TBase>::WndProc(TMessage& Message) {
  // Registration of the message answers 0 on failure, and 0 is also a real message, WM_NULL. The
  // second test keeps that from being taken for a closed menu.
  if (Message.Msg == CancelPulldownMessage() && Message.Msg != 0) {
    FMenuShowing = false;
    FTracking = false;
    FHot = false;
    FArrowHot = false;
    FState = 0;
    if constexpr (Windowed) this->Invalidate();
    else this->Perform(CM_MOUSELEAVE, 0, 0);
    return;
  }
  switch (Message.Msg) {
    // Agrees to the end of the Windows session without asking the base.
    case WM_QUERYENDSESSION: Message.Result = 1; return;
    // These concern the pulldown menu and its items. They are forwarded first and then still reach
    // the base below. Exceptions go to the application's handler so that they do not pass through
    // the window procedure.
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HELP:
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR: try { MenuMessage(Message);
      } catch (Exception&) {
        if (Application) Application->HandleException(this);
      }
      break;
    case WM_EXITMENULOOP:
      try {
        FTracking = true;
        // Posted and not sent, so DoPullMenu and its callers finish first and still see
        // FMenuShowing set.
        if (HWND owner = MenuOwnerWindow()) PostMessageW(owner, CancelPulldownMessage(), 0, 0);
        POINT p{};
        GetCursorPos(&p);
        p = this->ScreenToClient(p);
        // Remembers whether the menu was closed with the pointer on the arrow. At a width of 100
        // and an arrow of 13 that is x from 87 to 99. MouseDown uses it to swallow the press that
        // closed the menu.
        FMenuClosedOnArrow = p.x >= this->ClientWidth() - GetArrowSize() && p.x < this->ClientWidth() && p.y >= 0 &&
            p.y < this->ClientHeight();
        MenuMessage(Message);
      } catch (Exception&) {
        if (Application) Application->HandleException(this);
      }
      break;
    case WM_CONTEXTMENU: ContextMenuMessage(Message); return;
    case CM_MOUSEENTER:
      TBase::WndProc(Message);
      MouseEnterProc();
      return;
    case CM_MOUSELEAVE:
      TBase::WndProc(Message);
      MouseLeaveProc();
      return;
    case CM_ENABLEDCHANGED:
      TBase::WndProc(Message);
      FGlyph->CreateButtonGlyph(this->Enabled() ? 0 : 1);
      // A disabled button without a disabled list keeps its normal images.
      if (FUseImageList) SwitchGlyphImages(!this->Enabled() && FDisabledImages ? FDisabledImages : FImages);
      UpdateTracking();
      this->Invalidate();
      return;
    case CM_TEXTCHANGED:
      if constexpr (Windowed) TBase::WndProc(Message);
      // Only a carriage return with a line feed counts, so a lone line feed leaves the caption
      // single-line. HTML captions never count, as the renderer lays them out.
      FMultiLine = this->FCaption.find(u"\r\n") != std::u16string::npos && !FIsHTML;
      this->Invalidate();
      return;
    case CM_FONTCHANGED:
    case CM_SYSCOLORCHANGE:
      TBase::WndProc(Message);
      if (Message.Msg == CM_SYSCOLORCHANGE) FGlyph->CreateButtonGlyph(FState);
      this->Invalidate();
      return;
    case CM_COLORCHANGED:
      TBase::WndProc(Message);
      // Derived shadows have to follow the new face colour before the repaint.
      DeriveShadows();
      this->Invalidate();
      return;
    case ELM_BKGNDCHANGED:
      if constexpr (Windowed) {
        // Repaints and passes the news on to the windowed children.
        HueImageFormClientMessage(this, Message);
      } else {
        TBase::WndProc(Message);
        this->Invalidate();
      }
      return;
    case CM_BUTTONPRESSED: {
      // The cast succeeds only for a button on the same base, so windowed and window-less buttons
      // do not release each other even with the same group number.
      auto* sender = dynamic_cast<THueButtonEngine*>(reinterpret_cast<TControl*>(Message.LParam));
      if (static_cast<int>(Message.WParam) == FGroupIndex && sender && sender != this) {
        if (sender->FDown && FDown) {
          // Set directly, because SetDown would refuse to raise a grouped button without
          // AllowAllUp.
          FDown = false;
          PlaySound(UpSound);
          FState = 0;
          this->Invalidate();
        }
        // Copied into the field and not through SetAllowAllUp, which would broadcast again from
        // every receiver.
        FAllowAllUp = sender->FAllowAllUp;
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      // A double click counts only while the button is down; otherwise the second
      // press is an ordinary press.
      if (!FDown) Message.Msg = WM_LBUTTONDOWN;
      break;
    default: break;
  }
  TBase::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Painting

template <class TBase>
bool THueButtonEngine<TBase>::FaceThemed() {
  if constexpr (Windowed) return this->IsThemeApplied() && FArrowTheme;
  else return this->FUseXPThemes && this->FTheme && FArrowTheme && ThemesActiveAtStart;
}

// The frames of face and arrow strip; R loses the strip's width (ArrowWidth).
template <class TBase>
void THueButtonEngine<TBase>::PaintFace(TCanvas* C, const RECT& Client, bool Themed, int& ArrowWidth, int& ThemeState,
                                        RECT& R) {
  HDC dc = C->Handle();
  const TColor face = FShadowFollowsColor ? this->Color() : clBtnFace;
  const bool pressed = PressedLook();
  const bool focused = HasFocus();
  const bool designing = this->ComponentState().Contains(csDesigning);
  const bool disabled = FState == 1;
  const bool hot = FHot || FArrowHot || IsArrowHot();
  // Pressed is tested first, so it wins over hot and disabled; a disabled button ignores the
  // mouse.
  auto moneyColor = [&] {
    if (pressed) return this->MoneyFlatDownColor();
    if (!hot || disabled) return this->MoneyFlatInactiveColor();
    return this->MoneyFlatActiveColor();
  };
  auto frameIn = [&](const RECT& fr, TColor colour) {
    C->Brush()->SetColor(colour);
    C->FrameRect(fr);
  };
  auto frame3D = [&](const RECT& fr, bool normal3D, bool pushed) {
    if (FShadowsUseCustom)
      DrawButtonFrameColors(dc, fr, normal3D, pushed, face, FThinFrame, FShadowBtnHighlight, FShadowBtnDkShadow, face,
                            FShadowBtnShadow);
    else DrawButtonFrame(dc, fr, normal3D, pushed, face, FThinFrame);
  };
  // A background picture covers the whole face, so a border over it has to be asked for with
  // FBackgroundDrawBorder.
  const bool backgroundAllows = FBackground->Empty() || FBackgroundDrawBorder;
  ArrowWidth = 0;
  ThemeState = 1;
  if constexpr (Windowed) {
    // Default and focus frame.
    if (!Themed && ((FDefault && FDrawDefaultFrame) || (focused && FDrawFocusFrame))) {
      // With an arrow the frame surrounds the face alone and R returns to the full client area.
      // Without one R shrinks by a pixel, so the inner frame does not overwrite this one.
      if (FUseArrow) R.right -= GetArrowSize();
      frameIn(R, this->MoneyFlat() ? moneyColor() : FOldStyled ? cl3DDkShadow : clBtnShadow);
      R = Client;
      if (!FUseArrow) InflateRect(&R, -1, -1);
    }
  }
  if (Themed) {
    if constexpr (Windowed) DrawThemeBackground(this->Theme(), dc, GetThemePartID(), 0, &R, nullptr);
    ThemeState = GetThemeStateID();
    if (FUseArrow) {
      ArrowWidth = GetArrowSize();
      if constexpr (Windowed) {
        // A theme that reports no width gets that of a scroll bar's arrow.
        if (ArrowWidth == 0) ArrowWidth = GetSystemMetrics(SM_CXVSCROLL);
      } else {
        if (ArrowWidth == 0) ArrowWidth = GetArrowSize();
      }
      R.right -= ArrowWidth;
    }
    const RECT clip = C->ClipRect();
    DrawThemeBackground(this->Theme(), dc, GetThemePartID(), ThemeState, &R, &clip);
    if (FUseArrow) {
      // Takes the width just cut from R: for a client width of 100 and an arrow of 17, the face
      // ends at 83 and the strip runs from 83 to 100.
      const RECT strip{R.right, R.top, R.right + ArrowWidth, R.bottom};
      DrawThemeBackground(FArrowTheme, dc, GetArrowThemePartID(), GetArrowThemeStateID(), &strip, nullptr);
    }
    return;
  }
  if (FUseArrow) {
    ArrowWidth = GetArrowSize();
    R.right -= ArrowWidth;
  }
  // A switch that is down is pushed in any state. Otherwise state 2 or 3 is needed, so a press on
  // the arrow (4) does not push the face.
  const bool pushed = FDown ? (IsSwitch || FState == 2 || FState == 3) : (FState == 2 || FState == 3);
  if (FFlat) {
    if (this->MoneyFlat()) {
      frameIn(R, moneyColor());
    } else if ((pressed || (hot && !disabled) || focused || designing) && backgroundAllows && FShowBorder) {
      frame3D(R, false, pushed);
    }
  } else if (backgroundAllows && (FShowBorder || (Windowed && designing))) {
    if (this->MoneyFlat()) {
      frameIn(R, moneyColor());
    } else {
      // The full 3D frame is for an old styled, hot or focused button that is neither pressed nor
      // thin. A quiet modern button gets the lighter one.
      const bool normal3D = (!FOldStyled && !(FHot || focused)) || pressed ? false : !FThinFrame;
      frame3D(R, normal3D, pushed);
    }
  }
  if (FUseArrow) {
    RECT strip{R.right, Client.top, R.right + ArrowWidth, Client.bottom};
    if (FDefault && FDrawDefaultFrame) InflateRect(&strip, 0, -1);
    if (backgroundAllows && FShowBorder) {
      if (this->MoneyFlat()) {
        const TColor colour = (FState == 2 || FState == 4) ? this->MoneyFlatDownColor()
            : (hot && !disabled)                           ? this->MoneyFlatActiveColor()
                                                           : this->MoneyFlatInactiveColor();
        frameIn(strip, colour);
      } else if (!FFlat || hot || FState == 3 || FState == 4 || designing) {
        // The strip goes in with a press on the face as well as on the arrow, while the face stays
        // out when just the arrow is pressed.
        frame3D(strip, (FArrowHot || FOldStyled) && !FThinFrame && !FDown, FState == 2 || FState == 4);
      }
    }
    DrawArrow(C, 3, strip, this->Font()->Color(), FState != 1);
  }
}

// Draws background, face and content into a bitmap and copies it to the screen in one step, so no
// half-drawn stage shows. It also settles the disabled state, which it reads from the button and
// its parent.
template <class TBase>
void THueButtonEngine<TBase>::Paint() {
  const RECT client = this->ClientRect();
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  TBitmap off;
  off.SetSize(w, h);
  TCanvas* c = off.Canvas();
  HDC dc = c->Handle();
  const bool themed = FaceThemed();
  if constexpr (Windowed) {
    if (themed && this->Parent() && this->Parent()->HandleAllocated()) {
      // The parent's background under the button, for the theme's rounded corners.
      SetMapMode(dc, MM_ANISOTROPIC);
      POINT old{};
      // The parent paints in its own coordinates. For a button at (40, 10) the shift brings the
      // parent's pixel (40, 10) to (0, 0) of the bitmap.
      SetViewportOrgEx(dc, -this->Left(), -this->Top(), &old);
      SendMessageW(this->Parent()->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
      SetMapMode(dc, MM_TEXT);
    }
  } else {
    // The parent's pixels under the button.
    c->CopyRect(client, this->Canvas(), client);
  }
  const bool parentEnabled = !this->Parent() || this->Parent()->Enabled();
  // A button on a disabled parent looks disabled as well, and a running press is given up.
  if (!this->Enabled() || !parentEnabled) {
    FState = 1;
    FTracking = false;
  } else if (FState == 1) {
    // Leaving the disabled state restores a grouped button that is down to 3; others start from 0.
    FState = FDown && FGroupIndex != 0 ? 3 : 0;
  }
  c->SetFont(this->Font());
  RECT r = client;
  const bool pressed = PressedLook();
  const bool focused = HasFocus();
  if (!themed) {
    if (this->Transparent()) {
      if constexpr (Windowed) {
        if (this->Parent() && this->Parent()->HandleAllocated()) {
          // The parent is made to redraw the area under the button at once and without its
          // children. The pixels are then fetched from the button's own window.
          RECT clip = client;
          MapWindowPoints(this->Handle(), this->Parent()->Handle(), reinterpret_cast<POINT*>(&clip), 2);
          RedrawWindow(this->Parent()->Handle(), &clip, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
        }
        HDC own = GetDC(this->Handle());
        BitBlt(dc, 0, 0, w, h, own, 0, 0, SRCCOPY);
        ReleaseDC(this->Handle(), own);
      } else {
        c->CopyRect(client, this->Canvas(), client);
      }
    } else {
      bool formPainted = false;
      if (FImageForm) formPainted = PaintImageFormBackground(this, FImageForm, dc, client);
      // The picture goes over the form's background. The plain colour is used only if neither has
      // painted, so the bitmap does not stay unfilled.
      TBitmap* picture = pressed ? FDownBackground.get() : FBackground.get();
      if (!picture->Empty()) {
        c->StretchDraw(client, picture);
      } else if (!formPainted) {
        c->Brush()->SetColor(this->Color());
        c->FillRect(client);
      }
    }
  }
  int arrowWidth = 0, themeState = 1;
  PaintFace(c, client, themed, arrowWidth, themeState, r);
  // Content: offset for a pressed picture that has no pressed image of its own.
  POINT offset{0, 0};
  // Moving the content by one pixel suggests the press. A down list of its own shows the press in
  // its pictures, so in state 2 it is not moved.
  if (pressed && (FState == 3 || (FUseImageList && (!FDownImages || FDownImages == FImages)) || FUseIcon))
    offset = POINT{1, 1};
  // PaintFace took the strip off R. Draw gets the full width and the strip's width separately.
  r.right += arrowWidth;
  // Remembered so that the list can be restored after drawing; the down list is borrowed for this
  // one paint.
  TCustomImageList* shown = FGlyph->Images();
  if (pressed && FDownImages) SwitchGlyphImages(FDownImages);
  // Pictures from the disabled list already look disabled, so they are drawn as state 0 and not
  // disabled a second time.
  const int glyphState =
      (FUseImageList && FGlyph->Images() == FDisabledImages && FDisabledImages && FState == 1) ? 0 : FState;
  if (FAdjustSpaceForGlyph) InflateRect(&r, FThinFrame ? -1 : -2, FThinFrame ? -1 : -2);
  // The defaults are handed over on every paint, so a changed font or link style needs no other
  // update of the renderer.
  if (FIsHTML && FRender) {
    THueHTMLData* data = FRender->Data();
    data->DefaultColor = this->Font()->Color();
    data->DefaultStyle = this->Font()->Style();
    data->DefaultHeight = this->Font()->Height();
    data->DefaultFont = AnsiToWide(this->Font()->Name());
    data->Charset = this->Font()->Charset();
    data->DefaultBgColor = clNone;
    data->LinkColor = FLinkColor;
    data->LinkStyle = FLinkStyle;
  }
  c->Font()->SetColor(this->Font()->Color());
  bool themedText, showAccel, etchDisabled;
  if constexpr (Windowed) {
    themedText = this->ParentFont() && this->Theme() != nullptr;
    showAccel = true;
    etchDisabled = true;
  } else {
    themedText = false;
    showAccel = this->FShortcutsEnabled;
    etchDisabled = this->FChangeDisabledText;
  }
  // The returned rectangle is kept because the mouse and context menu handlers test for links
  // against it. It is therefore as current as the last paint.
  FTextRect = FGlyph->Draw(c, r, offset, this->FCaption, FLayout, FMargin, FSpacing, FState, glyphState, FAlignment,
                           true, FMultiLine, focused, FShowGlyph, FShowText, arrowWidth, this->TextDrawType(),
                           this->Color(), themedText, this->Theme(), GetThemePartID(), themeState, showAccel,
                           FImageIsAlphaBlended, FIsHTML, FRender.get(), etchDisabled);
  if (FGlyph->Images() != shown) SwitchGlyphImages(shown);
  if constexpr (Windowed) {
    if (focused && FShowFocus) {
      RECT fr = client;
      // The focus rectangle surrounds the face without the arrow strip, two pixels inside the
      // edge.
      fr.right -= arrowWidth;
      InflateRect(&fr, -2, -2);
      c->Brush()->SetColor(this->Color());
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      c->DrawFocusRect(fr);
    }
  }
  BitBlt(this->Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

// The member bodies are in this source file, so a further base class needs its own line here to
// link.
template class THueButtonEngine<THueButtonControl>;
template class THueButtonEngine<THueGraphicButtonControl>;
