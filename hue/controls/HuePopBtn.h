// The Hue push buttons: the button glyph that lays out and draws picture and caption,
// its shared cache of prepared state images, the windowed pop-up button and the
// window-less graphic button. UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <type_traits>

#include "hue/HueSndMap.h"
#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/Classes_Bits.h"

class THueList;

// An image list of one image size whose slots are handed out and given back; freed
// slots keep their image and are reused.
class THueGlyphList : public TImageList {
public:
  THueGlyphList(int AWidth, int AHeight);
  ~THueGlyphList() override;
  std::string ClassName() const override { return "THueGlyphList"; }

  // The first free slot; appends an empty image when none is free.
  int AllocateIndex();
  // Image into a fresh slot, its mask made from MaskColor; returns the slot.
  int AddMaskedGlyph(TBitmap* Image, TColor MaskColor);
  // Frees the slot (the image stays); unused slots are ignored.
  void DeleteGlyph(int Index);
  // The number of live images.
  int GlyphCount() const { return FCount; }
  bool Used(int Index) const { return FUsed.Bits(Index); }

private:
  TBits FUsed;
  int FCount = 0;
};

// The glyph lists of every button, one per image size.
class THueGlyphCache : public TObject {
public:
  THueGlyphCache();
  ~THueGlyphCache() override;
  std::string ClassName() const override { return "THueGlyphCache"; }
  // The list of that size (searched from the newest), made when missing; the cache
  // owns it.
  THueGlyphList* GetList(int AWidth, int AHeight);
  // A list with no live image is removed and freed.
  void ReturnList(THueGlyphList* List);
  bool Empty() const;
  int ListCount() const;

private:
  std::unique_ptr<THueList> FGlyphLists;
};

// The one shared cache: made by the first glyph, freed by the glyph destructor that
// finds it empty. Null when no glyph exists.
THueGlyphCache* GlyphCache();

// The picture of one button and the drawing of its content. Owned by its button.
class THueButtonGlyph : public TObject {
public:
  THueButtonGlyph();
  ~THueButtonGlyph() override;
  std::string ClassName() const override { return "THueButtonGlyph"; }

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool UseImageList = false;
  TIcon* Icon() const { return FIcon.get(); }
  bool UseIcon() const { return FUseIcon; }
  void SetUseIcon(bool Value);
  TBitmap* Glyph() const { return FOriginal.get(); }
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FNumGlyphs; }
  // 0 and the current value are ignored; an explicit value wins over the derived one.
  void SetNumGlyphs(int Value);
  TColor TransparentColor() const { return FTransparentColor; }
  THueGlyphList* GlyphList() const { return FGlyphList; }
  int Indexes(int State) const { return FIndexs[static_cast<size_t>(State)]; }
  bool Stretched() const { return FStretched; }
  int StretchedWidth() const { return FStretchedWidth; }
  int StretchedHeight() const { return FStretchedHeight; }

  TNotifyEvent OnChange;

  // Drops every prepared image and gives the glyph list back.
  void Invalidate();
  // The slot in GlyphList of the prepared image of State (0..4), made when missing; -1
  // for an empty glyph.
  int CreateButtonGlyph(int State);
  // Recomputes NumGlyphs from the bitmap's shape.
  void UpdateNumGlyphs();

  // Positions of picture and caption inside Client (the arrow strip excluded). Sizes
  // divide with truncation; a picture too big for the face is shrunk (Stretched).
  void CalcButtonLayout(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption,
                        TButtonLayout Layout, int Margin, int Spacing, POINT& GlyphPos, RECT& TextBounds,
                        bool ShowGlyph, bool ShowText, bool MultiLine, int ArrowWidth, bool ThemedText, HTHEME Theme,
                        int Part, int ThemeState, bool IsHTML, THueHTMLRender* Render);
  void DrawButtonGlyph(TCanvas* Canvas, POINT GlyphPos, int State, bool Transparent, TColor Color, bool AlphaBlended);
  void DrawButtonText(TCanvas* Canvas, const std::u16string& Caption, RECT& TextBounds, int State, bool MultiLine,
                      TAlignment Alignment, bool Transparent, THueTextDrawType TextDrawType, bool ThemedText,
                      HTHEME Theme, int Part, int ThemeState, bool ShowAccel, bool IsHTML, THueHTMLRender* Render,
                      bool EtchDisabled);
  // Lays out and draws; returns the caption rectangle as drawn.
  RECT Draw(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption, TButtonLayout Layout,
            int Margin, int Spacing, int State, int GlyphState, TAlignment Alignment, bool Transparent, bool MultiLine,
            bool Focused, bool ShowGlyph, bool ShowText, int ArrowWidth, THueTextDrawType TextDrawType, TColor Color,
            bool ThemedText, HTHEME Theme, int Part, int ThemeState, bool ShowAccel, bool AlphaBlended, bool IsHTML,
            THueHTMLRender* Render, bool EtchDisabled);

private:
  void GlyphChanged(TObject* Sender);
  void IconChanged(TObject* Sender);
  void DrawStretched(TCanvas* Canvas, POINT GlyphPos, TBitmap& Work, bool AlphaBlended);

  TCustomImageList* FImages = nullptr;
  int FImageIndex = -1;
  std::unique_ptr<TIcon> FIcon;
  bool FUseIcon = false;
  std::unique_ptr<TBitmap> FOriginal;
  THueGlyphList* FGlyphList = nullptr;
  std::array<int, 5> FIndexs{-1, -1, -1, -1, -1};
  TColor FTransparentColor = clOlive;
  int FNumGlyphs = 1;
  bool FStretched = false;
  int FStretchedWidth = 0;
  int FStretchedHeight = 0;
};

// Embosses Bitmap in place: the pixels of its canvas brush colour become the face, the
// others a highlight edge at (1, 1) under a shadow.
void CreateDisabledBitmap(TBitmap* Bitmap);

// ---------------------------------------------------------------------------------
// The face and state engine of both push buttons

class THueSoundMap;
class TPopupMenu;
class TCustomElImageForm;
class TImgFormChangeLink;

enum TPopupPlace { ppDown, ppRight, ppTop };
using THueLinkClickEvent = std::function<void(TObject* Sender, const std::u16string& HRef)>;

// The registered message that ends a pull-down menu's pressed look.
UINT CancelPulldownMessage();

// The window-less button's counterpart of THueButtonControl: its own wide caption and
// hint, transparency, text draw type, MoneyFlat colours, the two theme handles and the
// action link's ClicksDisabled.
class THueGraphicButtonControl : public TGraphicControl {
public:
  explicit THueGraphicButtonControl(TComponent* AOwner);
  ~THueGraphicButtonControl() override;
  std::string ClassName() const override { return "THueGraphicButtonControl"; }

  // Stores a changed caption and sets the 8-bit Text from it (bringing CM_TEXTCHANGED).
  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(const std::u16string& Value);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value);
  bool Transparent() const { return FTransparent; }
  // Adds or removes csOpaque and repaints at once.
  void SetTransparent(bool Value);
  THueTextDrawType TextDrawType() const { return FTextDrawType; }
  void SetTextDrawType(THueTextDrawType Value);
  bool MoneyFlat() const { return FMoneyFlat; }
  void SetMoneyFlat(bool Value);
  TColor MoneyFlatActiveColor() const { return FMoneyFlatActiveColor; }
  void SetMoneyFlatActiveColor(TColor Value);
  TColor MoneyFlatInactiveColor() const { return FMoneyFlatInactiveColor; }
  void SetMoneyFlatInactiveColor(TColor Value);
  TColor MoneyFlatDownColor() const { return FMoneyFlatDownColor; }
  void SetMoneyFlatDownColor(TColor Value);
  bool UseXPThemes() const { return FUseXPThemes; }
  // With the theme names bound, opens or closes both themes and repaints.
  void SetUseXPThemes(bool Value);
  HTHEME Theme() const { return FTheme; }
  bool ChangeDisabledText() const { return FChangeDisabledText; }
  void SetChangeDisabledText(bool Value);
  bool ShortcutsEnabled() const { return FShortcutsEnabled; }
  void SetShortcutsEnabled(bool Value);

  bool ClicksDisabled = false;
  virtual bool GetChecked() const = 0;
  virtual void SetChecked(bool Value) = 0;
  // The control's click (OnClick or the action).
  void Click() override { TGraphicControl::Click(); }

protected:
  // Opens both classes with no window when the names are bound.
  virtual void CreateThemeHandle();
  virtual void FreeThemeHandle();

  std::u16string FCaption, FHint;
  bool FTransparent = false;
  THueTextDrawType FTextDrawType = tdtNormal;
  bool FMoneyFlat = false;
  TColor FMoneyFlatActiveColor = 0, FMoneyFlatInactiveColor = 0, FMoneyFlatDownColor = 0;
  bool FUseXPThemes = true;
  HTHEME FTheme = nullptr;
  bool FChangeDisabledText = true, FShortcutsEnabled = false;
};

// Everything the pop-up button and the graphic button share: face, picture and caption,
// arrow strip and pull-down menu, grouping, switch, sounds, HTML caption, image lists,
// image-form backgrounds, and the state byte State (0 up, 1 disabled, 2 down,
// 3 latched, 4 arrow down). TBase is THueButtonControl (windowed, focusable) or
// THueGraphicButtonControl (window-less); where they differ, Windowed tells. Owns its
// glyph and renderer; the image lists, image form, sound map and menus it is given are
// components it only refers to and forgets on their free notification.
template <class TBase>
class THueButtonEngine : public TBase {
public:
  static constexpr bool Windowed = std::is_base_of_v<TWinControl, TBase>;

  explicit THueButtonEngine(TComponent* AOwner);
  ~THueButtonEngine() override;

  // Face
  bool Flat() const { return FFlat; }
  virtual void SetFlat(bool Value);
  bool OldStyled() const { return FOldStyled; }
  void SetOldStyled(bool Value);
  bool ThinFrame() const { return FThinFrame; }
  void SetThinFrame(bool Value);
  bool ShowBorder() const { return FShowBorder; }
  void SetShowBorder(bool Value);
  bool ShadowsUseCustom() const { return FShadowsUseCustom; }
  void SetShadowsUseCustom(bool Value);
  bool ShadowFollowsColor() const { return FShadowFollowsColor; }
  void SetShadowFollowsColor(bool Value);
  TColor ShadowBtnHighlight() const { return FShadowBtnHighlight; }
  void SetShadowBtnHighlight(TColor Value);
  TColor ShadowBtnShadow() const { return FShadowBtnShadow; }
  void SetShadowBtnShadow(TColor Value);
  TColor ShadowBtnDkShadow() const { return FShadowBtnDkShadow; }
  void SetShadowBtnDkShadow(TColor Value);
  TBitmap* Background() const { return FBackground.get(); }
  void SetBackground(TBitmap* Value);
  TBitmap* DownBackground() const { return FDownBackground.get(); }
  void SetDownBackground(TBitmap* Value);
  bool BackgroundDrawBorder() const { return FBackgroundDrawBorder; }
  void SetBackgroundDrawBorder(bool Value);
  bool AdjustSpaceForGlyph() const { return FAdjustSpaceForGlyph; }
  void SetAdjustSpaceForGlyph(bool Value);
  TCustomElImageForm* ImageForm() const { return FImageForm; }
  void SetImageForm(TCustomElImageForm* Value);

  // Content
  THueButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int Value);
  TIcon* Icon() const { return FGlyph->Icon(); }
  void SetIcon(TIcon* Value);
  bool UseIcon() const { return FUseIcon; }
  void SetUseIcon(bool Value);
  int ImageIndex() const { return FGlyph->ImageIndex(); }
  void SetImageIndex(int Value);
  bool UseImageList() const { return FUseImageList; }
  void SetUseImageList(bool Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* HotImages() const { return FHotImages; }
  void SetHotImages(TCustomImageList* Value);
  TCustomImageList* DownImages() const { return FDownImages; }
  void SetDownImages(TCustomImageList* Value);
  TCustomImageList* DisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* Value);
  bool ImageIsAlphaBlended() const { return FImageIsAlphaBlended; }
  void SetImageIsAlphaBlended(bool Value);
  bool ShowGlyph() const { return FShowGlyph; }
  void SetShowGlyph(bool Value);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);  // below -1 ignored
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool IsHTML() const { return FIsHTML; }
  void SetIsHTML(bool Value);
  TColor LinkColor() const { return FLinkColor; }
  virtual void SetLinkColor(TColor Value);
  TFontStyles LinkStyle() const { return FLinkStyle; }
  virtual void SetLinkStyle(TFontStyles Value);
  TPopupMenu* LinkPopupMenu() const { return FLinkPopupMenu; }
  void SetLinkPopupMenu(TPopupMenu* Value);
  bool MultiLine() const { return FMultiLine; }

  // Behaviour
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool IsSwitch = false;
  bool UseArrow() const { return FUseArrow; }
  virtual void SetUseArrow(bool Value);
  TPopupMenu* PullDownMenu() const { return FPullDownMenu; }
  void SetPullDownMenu(TPopupMenu* Value);
  TPopupPlace PopupPlace = ppDown;
  bool DisableAutoPopup = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  THueSoundMap* SoundMap() const { return FSoundMap; }
  void SetSoundMap(THueSoundMap* Value);
  THueSoundName DownSound, UpSound, ClickSound, ArrowClickSound;

  // Run-time state
  int State() const { return FState; }
  bool MouseInControl() const { return FHot; }

  TNotifyEvent OnArrowClick;
  THueLinkClickEvent OnLinkClick;
  THueHTMLImageNeededEvent OnImageNeeded;

  bool GetChecked() const override { return FDown; }
  void SetChecked(bool Value) override { SetDown(Value); }
  // The arrow strip's width: the arrow theme's part width, else 13.
  virtual int GetArrowSize();
  // The theme states of the face and of the arrow strip.
  virtual int GetThemeStateID();
  virtual int GetArrowThemeStateID();
  // The theme parts of the face and of the arrow strip.
  virtual int GetThemePartID() { return 1; }
  virtual int GetArrowThemePartID() { return 1; }
  // An extra hot arrow for descendants; false here.
  virtual bool IsArrowHot() { return false; }
  // Shows the press for 25 ms (polling the tick count), then clicks.
  virtual void AnimatedClick();
  void Click() override;
  void WndProc(TMessage& Message) override;

protected:
  virtual void DoLinkClick(const std::u16string& HRef);
  // The form's ModalResult, the click or arrow click, then the pull-down menu.
  virtual void DoClick(bool Arrow);
  // Drops the pull-down menu at PopupPlace and runs it modally.
  virtual void DoPullMenu();
  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool HasFocus();

  void PlaySound(const THueSoundName& Sound);
  void ReleaseGroup();
  void UpdateTracking();
  void MouseEnterProc();
  void MouseLeaveProc();
  void ImagesChanged(TObject* Sender);
  void GlyphChanged(TObject* Sender);
  bool PressedLook() const { return (FDown && IsSwitch) || FState == 2 || FState == 3; }
  int ArrowZone() const { return FFlat ? 11 : 15; }
  void SwitchGlyphImages(TCustomImageList* List);
  void DeriveShadows();
  // Sends a pull-down menu's message on to whoever runs its items.
  void MenuMessage(TMessage& Message);
  // The window that owns the pull-down menu and receives its messages.
  virtual HWND MenuOwnerWindow();
  // The face is drawn themed: the windowed button needs its theme applied and the arrow
  // theme open; the window-less one both themes open and a theme active at start.
  bool FaceThemed();
  void ContextMenuMessage(TMessage& Message);
  void PaintFace(TCanvas* C, const RECT& Client, bool Themed, int& ArrowWidth, int& ThemeState, RECT& R);

  std::unique_ptr<THueButtonGlyph> FGlyph;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FHotImages = nullptr;
  TCustomImageList* FDownImages = nullptr;
  TCustomImageList* FDisabledImages = nullptr;
  std::unique_ptr<TChangeLink> FImageLinks[4];
  std::unique_ptr<TBitmap> FBackground, FDownBackground;
  std::unique_ptr<THueHTMLRender> FRender;
  TPopupMenu* FPullDownMenu = nullptr;
  TPopupMenu* FLinkPopupMenu = nullptr;
  THueSoundMap* FSoundMap = nullptr;
  TCustomElImageForm* FImageForm = nullptr;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  HTHEME FArrowTheme = nullptr;

  bool FFlat = false, FOldStyled = false, FThinFrame = false, FShowBorder = true;
  bool FShadowsUseCustom = false, FShadowFollowsColor = true;
  TColor FShadowBtnHighlight = clBtnHighlight, FShadowBtnShadow = clBtnShadow, FShadowBtnDkShadow = cl3DDkShadow;
  bool FBackgroundDrawBorder = false, FDrawDefaultFrame = false, FDrawFocusFrame = false;
  bool FShowFocus = true, FAdjustSpaceForGlyph = true;
  bool FUseIcon = false, FUseImageList = false, FImageIsAlphaBlended = false;
  bool FShowGlyph = true, FShowText = true;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1, FSpacing = 4;
  TAlignment FAlignment = taCenter;
  bool FIsHTML = false;
  TColor FLinkColor = clBlue;
  TFontStyles FLinkStyle = FontStyle(fsUnderline);
  bool FDown = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FUseArrow = false;
  // The pop-up button's writer sets it; the graphic button has none.
  bool FDefault = false;

  int FState = 0;
  int FPressedPart = 0;
  bool FTracking = false;
  bool FMenuShowing = false;
  bool FMenuClosedOnArrow = false;
  bool FHot = false, FArrowHot = false;
  bool FActive = false;
  bool FMultiLine = false;
  RECT FTextRect{};
  int FStoredNumGlyphs = 1;
};

extern template class THueButtonEngine<THueButtonControl>;
extern template class THueButtonEngine<THueGraphicButtonControl>;

// ---------------------------------------------------------------------------------
// The pop-up button

// A windowed push button that paints itself, with the keyboard, focus, default and
// cancel keys of a dialog button. UI thread only; TrackPopupMenu and AnimatedClick
// block.
class TCustomElPopupButton : public THueButtonEngine<THueButtonControl> {
public:
  explicit TCustomElPopupButton(TComponent* AOwner);
  ~TCustomElPopupButton() override;
  std::string ClassName() const override { return "TCustomElPopupButton"; }

  bool DrawDefaultFrame() const { return FDrawDefaultFrame; }
  void SetDrawDefaultFrame(bool Value);
  bool DrawFocusFrame() const { return FDrawFocusFrame; }
  void SetDrawFocusFrame(bool Value);
  bool ShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);

  void WndProc(TMessage& Message) override;

  // The properties the program's forms set on these buttons.
  PUBLISHED(TCustomElPopupButton, THueButtonControl, PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption),
            PUBLISHED_PROPERTY(Images, Images, SetImages),
            PUBLISHED_PROPERTY(UseImageList, UseImageList, SetUseImageList),
            PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex), PUBLISHED_FIELD(ModalResult),
            PUBLISHED_PROPERTY(ShowFocus, ShowFocus, SetShowFocus), PUBLISHED_PROPERTY(Default, Default, SetDefault),
            PUBLISHED_FIELD(Cancel))

protected:
  std::u16string CaptionValue() const { return FCaption; }
  virtual void SetButtonStyle(bool IsDefault);
  void CreateWnd() override;
  void CreateThemeHandle() override;
  void FreeThemeHandle() override;
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;

private:
  void KeyDownMessage(TMessage& Message);
  void KeyUpMessage(TMessage& Message);
};

class THuePopupButton : public TCustomElPopupButton {
public:
  using TCustomElPopupButton::TCustomElPopupButton;
  std::string ClassName() const override { return "THuePopupButton"; }

protected:
  // Takes the focus first when it can and TabStop is on.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
};

// The link of a pop-up button: Checked written with ClicksDisabled set, and the
// action's image index passed on.
class THuePopupButtonActionLink : public THueButtonActionLink {
public:
  explicit THuePopupButtonActionLink(TCustomElPopupButton* AClient) : THueButtonActionLink(AClient) {}
  std::string ClassName() const override { return "THuePopupButtonActionLink"; }
  void SetImageIndex(int Value) override;
};

// ---------------------------------------------------------------------------------
// The graphic button

// The window-less twin of the pop-up button, painted on its parent: no focus and no
// keyboard of its own; Enter, Escape and accelerators act only with ShortcutsEnabled.
// A utility window owns the pull-down menu and receives its messages. UI thread only.
class TCustomElGraphicButton : public THueButtonEngine<THueGraphicButtonControl> {
public:
  explicit TCustomElGraphicButton(TComponent* AOwner);
  ~TCustomElGraphicButton() override;
  std::string ClassName() const override { return "TCustomElGraphicButton"; }

  HWND UtilityWindow() const { return FUtilityWnd; }

  // The theme classes and parts, virtual so that descendants can change them.
  virtual std::u16string GetThemedClassName() { return u"BUTTON"; }
  virtual std::u16string GetArrowThemedClassName() { return u"COMBOBOX"; }
  // The themed face over the client rectangle in state 0, unless Transparent.
  virtual void DrawThemedBackground(TCanvas* ACanvas);

  void WndProc(TMessage& Message) override;

  PUBLISHED(TCustomElGraphicButton, TGraphicControl, PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption),
            PUBLISHED_PROPERTY(Hint, HintValue, SetHint),
            PUBLISHED_PROPERTY(ChangeDisabledText, ChangeDisabledText, SetChangeDisabledText),
            PUBLISHED_PROPERTY(ShortcutsEnabled, ShortcutsEnabled, SetShortcutsEnabled),
            PUBLISHED_PROPERTY(Flat, Flat, SetFlat), PUBLISHED_PROPERTY(MoneyFlat, MoneyFlat, SetMoneyFlat),
            PUBLISHED_PROPERTY(ShadowBtnHighlight, ShadowBtnHighlight, SetShadowBtnHighlight),
            PUBLISHED_PROPERTY(ShadowBtnShadow, ShadowBtnShadow, SetShadowBtnShadow),
            PUBLISHED_PROPERTY(ShadowBtnDkShadow, ShadowBtnDkShadow, SetShadowBtnDkShadow))

protected:
  std::u16string CaptionValue() const { return FCaption; }
  std::u16string HintValue() const { return FHint; }
  void CreateThemeHandle() override;
  void FreeThemeHandle() override;
  HWND MenuOwnerWindow() override { return FUtilityWnd; }
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;

private:
  HWND FUtilityWnd = nullptr;
};

class THueGraphicButton : public TCustomElGraphicButton {
public:
  using TCustomElGraphicButton::TCustomElGraphicButton;
  std::string ClassName() const override { return "THueGraphicButton"; }
};

// The graphic button's link to its action: wide caption and hint compared and written,
// Checked written with ClicksDisabled set, the image index passed on.
class THueGraphicButtonActionLink : public TControlActionLink {
public:
  explicit THueGraphicButtonActionLink(TCustomElGraphicButton* AClient)
      : TControlActionLink(AClient), FButton(AClient) {}
  std::string ClassName() const override { return "THueGraphicButtonActionLink"; }
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override { return true; }
  void SetCaption(const std::string& Value) override;
  void SetChecked(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetImageIndex(int Value) override;

private:
  TCustomElGraphicButton* FButton;
};
