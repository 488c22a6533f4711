// The Hue push buttons: the button glyph that lays out and draws picture and caption,
// its shared cache of prepared state images, the windowed pop-up button and the
// window-less graphic button. UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "hue/HueSndMap.h"
#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/Classes_Bits.h"

class THueList;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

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
                        bool ShowGlyph, bool ShowText, bool MultiLine, int ArrowWidth, bool ThemedText,
                        HTHEME Theme, int Part, int ThemeState, bool IsHTML, THueHTMLRender* Render);
  void DrawButtonGlyph(TCanvas* Canvas, POINT GlyphPos, int State, bool Transparent, TColor Color,
                       bool AlphaBlended);
  void DrawButtonText(TCanvas* Canvas, const std::u16string& Caption, RECT& TextBounds, int State, bool MultiLine,
                      TAlignment Alignment, bool Transparent, THueTextDrawType TextDrawType, bool ThemedText,
                      HTHEME Theme, int Part, int ThemeState, bool ShowAccel, bool IsHTML, THueHTMLRender* Render,
                      bool EtchDisabled);
  // Lays out and draws; returns the caption rectangle as drawn.
  RECT Draw(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption, TButtonLayout Layout,
            int Margin, int Spacing, int State, int GlyphState, TAlignment Alignment, bool Transparent,
            bool MultiLine, bool Focused, bool ShowGlyph, bool ShowText, int ArrowWidth,
            THueTextDrawType TextDrawType, TColor Color, bool ThemedText, HTHEME Theme, int Part, int ThemeState,
            bool ShowAccel, bool AlphaBlended, bool IsHTML, THueHTMLRender* Render, bool EtchDisabled);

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
// The pop-up button

class THueSoundMap;
class TPopupMenu;

enum TPopupPlace { ppDown, ppRight, ppTop };
using THueLinkClickEvent = std::function<void(TObject* Sender, const std::u16string& HRef)>;

// The registered message that ends a pull-down menu's pressed look.
UINT CancelPulldownMessage();

// A windowed push button that paints itself: face, picture and caption, an optional
// arrow strip with a pull-down menu, grouping, switch, sounds, HTML caption, and the
// modal result of its form. State is the button state byte (0 up, 1 disabled, 2 down,
// 3 latched, 4 arrow down). UI thread only; TrackPopupMenu and AnimatedClick block.
class TCustomElPopupButton : public THueButtonControl {
public:
  explicit TCustomElPopupButton(TComponent* AOwner);
  ~TCustomElPopupButton() override;
  std::string ClassName() const override { return "TCustomElPopupButton"; }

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
  bool DrawDefaultFrame() const { return FDrawDefaultFrame; }
  void SetDrawDefaultFrame(bool Value);
  bool DrawFocusFrame() const { return FDrawFocusFrame; }
  void SetDrawFocusFrame(bool Value);
  bool ShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool Value);
  bool AdjustSpaceForGlyph() const { return FAdjustSpaceForGlyph; }
  void SetAdjustSpaceForGlyph(bool Value);

  // Content
  THueButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int Value);
  TIcon* Icon() const { return FGlyph->Icon(); }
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
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  THueSoundMap* SoundMap() const { return FSoundMap; }
  void SetSoundMap(THueSoundMap* Value);
  THueSoundName DownSound, UpSound, ClickSound, ArrowClickSound;

  // Run-time state
  int State() const { return FState; }
  bool MouseInControl() const { return FHot; }
  bool ArrowHot() const { return FArrowHot; }
  bool MenuShowing() const { return FMenuShowing; }

  TNotifyEvent OnArrowClick;
  THueLinkClickEvent OnLinkClick;
  THueHTMLImageNeededEvent OnImageNeeded;

  bool GetChecked() const override { return FDown; }
  void SetChecked(bool Value) override { SetDown(Value); }
  virtual int GetArrowSize();
  // Shows the press for 25 ms, then clicks.
  virtual void AnimatedClick();
  void Click() override;
  void WndProc(TMessage& Message) override;

  // The properties the program's forms set on these buttons.
  PUBLISHED(TCustomElPopupButton, THueButtonControl, PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption),
            PUBLISHED_PROPERTY(Images, Images, SetImages), PUBLISHED_PROPERTY(UseImageList, UseImageList, SetUseImageList),
            PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex), PUBLISHED_FIELD(ModalResult),
            PUBLISHED_PROPERTY(ShowFocus, ShowFocus, SetShowFocus), PUBLISHED_PROPERTY(Default, Default, SetDefault),
            PUBLISHED_FIELD(Cancel))

protected:
  std::u16string CaptionValue() const { return FCaption; }
  virtual void DoLinkClick(const std::u16string& HRef);
  virtual void SetButtonStyle(bool IsDefault);
  virtual void DoClick(bool Arrow);
  void Paint() override;
  void CreateWnd() override;
  void CreateThemeHandle() override;
  void FreeThemeHandle() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;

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
  void KeyDownMessage(TMessage& Message);
  void KeyUpMessage(TMessage& Message);
  void MenuMessage(TMessage& Message);

  std::unique_ptr<THueButtonGlyph> FGlyph;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FHotImages = nullptr;
  TCustomImageList* FDownImages = nullptr;
  TCustomImageList* FDisabledImages = nullptr;
  std::unique_ptr<TChangeLink> FImageLinks[4];
  std::unique_ptr<TBitmap> FBackground, FDownBackground;
  std::unique_ptr<THueHTMLRender> FRender;
  TPopupMenu* FPullDownMenu = nullptr;
  THueSoundMap* FSoundMap = nullptr;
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
// A utility window receives the pull-down menu's messages. UI thread only.
class TCustomElGraphicButton : public TGraphicControl {
public:
  explicit TCustomElGraphicButton(TComponent* AOwner);
  ~TCustomElGraphicButton() override;
  std::string ClassName() const override { return "TCustomElGraphicButton"; }

  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(const std::u16string& Value);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value);
  THueButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool ChangeDisabledText() const { return FChangeDisabledText; }
  void SetChangeDisabledText(bool Value);
  bool ShortcutsEnabled() const { return FShortcutsEnabled; }
  void SetShortcutsEnabled(bool Value);
  bool UseArrow = false;
  TPopupMenu* PullDownMenu = nullptr;
  TPopupPlace PopupPlace = ppDown;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  TColor ShadowBtnHighlight() const { return FShadowBtnHighlight; }
  TColor ShadowBtnShadow() const { return FShadowBtnShadow; }
  TColor ShadowBtnDkShadow() const { return FShadowBtnDkShadow; }
  void SetShadowBtnHighlight(TColor Value) { FShadowBtnHighlight = Value; }
  void SetShadowBtnShadow(TColor Value) { FShadowBtnShadow = Value; }
  void SetShadowBtnDkShadow(TColor Value) { FShadowBtnDkShadow = Value; }
  int State() const { return FState; }
  HWND UtilityWindow() const { return FUtilityWnd; }
  TNotifyEvent OnArrowClick;

  virtual int GetArrowSize() { return 13; }
  void Click() override;
  void WndProc(TMessage& Message) override;

  PUBLISHED(TCustomElGraphicButton, TGraphicControl, PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption),
            PUBLISHED_PROPERTY(ChangeDisabledText, ChangeDisabledText, SetChangeDisabledText),
            PUBLISHED_PROPERTY(ShortcutsEnabled, ShortcutsEnabled, SetShortcutsEnabled),
            PUBLISHED_PROPERTY(ShadowBtnHighlight, ShadowBtnHighlight, SetShadowBtnHighlight),
            PUBLISHED_PROPERTY(ShadowBtnShadow, ShadowBtnShadow, SetShadowBtnShadow),
            PUBLISHED_PROPERTY(ShadowBtnDkShadow, ShadowBtnDkShadow, SetShadowBtnDkShadow))

protected:
  std::u16string CaptionValue() const { return FCaption; }
  virtual void DoClick(bool Arrow);
  // Drops the pull-down menu; the point is kept on the screen (at least 0, 0).
  virtual void DoPullMenu();
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // Never set by this class (no writer): Enter clicks only when a descendant sets it.
  bool FDefault = false;

private:
  void UtilityWndProc(TMessage& Message);
  std::unique_ptr<THueButtonGlyph> FGlyph;
  std::u16string FCaption, FHint;
  bool FFlat = false, FChangeDisabledText = true, FShortcutsEnabled = false;
  TColor FShadowBtnHighlight = 0xF7F7F5, FShadowBtnShadow = 0x767A60, FShadowBtnDkShadow = 0x595C48;
  int FState = 0;
  bool FTracking = false, FHot = false, FMultiLine = false;
  HWND FUtilityWnd = nullptr;
};

class THueGraphicButton : public TCustomElGraphicButton {
public:
  using TCustomElGraphicButton::TCustomElGraphicButton;
  std::string ClassName() const override { return "THueGraphicButton"; }
};
