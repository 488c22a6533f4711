// The owner-drawn check box and radio button: a two- or three-state button that draws
// its glyph (custom six-cell bitmap, image list or the system frame with an optional
// flat frame) and a plain or HTML caption, sizes itself to both, plays a sound on
// release and turns links in an HTML caption into clickable links. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hue/HueSndMap.h"
#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"

// Thread that runs the windows only. Owns its glyph, renderer and change links; the image list, image form, sound map and menus it is given are components it only
// refers to and forgets on their free notification.
class THueCheckItem : public THueButtonControl {
public:
  explicit THueCheckItem(TComponent* AOwner);
  ~THueCheckItem() override;
  std::string ClassName() const override { return "THueCheckItem"; }

  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool FlatAlways() const { return FFlatAlways; }
  void SetFlatAlways(bool Value);
  THueSoundMap* SoundMap() const { return FSoundMap; }
  void SetSoundMap(THueSoundMap* Value);
  const THueSoundName& CheckSound() const { return FCheckSound; }
  void SetCheckSound(const THueSoundName& Value) { FCheckSound = Value; }
  bool UseCustomGlyphs() const { return FUseCustomGlyphs; }
  void SetUseCustomGlyphs(bool Value);
  TBitmap* Glyph() const { return FGlyph.get(); }
  // Copies the bitmap; the copy is drawn transparent.
  void SetGlyph(TBitmap* Value);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);
  bool AutoSize() const { return FAutoSizeOn; }
  void SetAutoSize(bool Value) override;
  bool IsHTML() const { return FIsHTML; }
  void SetIsHTML(bool Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // The shared background painted under the control (unless it is the form's own control).
  THueImageForm* ImageForm() const { return FImageForm; }
  void SetImageForm(THueImageForm* Value);
  bool UseImageList() const { return FUseImageList; }
  void SetUseImageList(bool Value);
  TColor LinkColor() const { return FLinkColor; }
  virtual void SetLinkColor(TColor Value);
  TFontStyles LinkStyle() const { return FLinkStyle; }
  virtual void SetLinkStyle(TFontStyles Value);
  // Shown instead of PopupMenu when the context menu is asked for over a link.
  TPopupMenu* LinkPopupMenu() const { return FLinkPopupMenu; }
  void SetLinkPopupMenu(TPopupMenu* Value);
  bool HandleDialogKeys = false;

  THueHTMLImageNeededEvent OnImageNeeded;
  THueHTMLLinkClickEvent OnLinkClick;

  // Sizes the control to glyph and caption (only with a parent and a window, outside
  // loading and destruction).
  void AdjustAutoSize();
  virtual int CalcAutoHeight(bool Multiline);
  // 13 x 13: the system glyph; themed, the theme part's true size when it gives one.
  POINT GetCheckSize() const;
  int GetThemePartID() const;
  RECT GetHTMLTextRect() const;
  // The glyph's rectangle in client coordinates.
  RECT GlyphRect();
  bool Pressed() const { return FPressed; }
  bool MouseInControl() const { return FMouseInControl; }

  void WndProc(TMessage& Message) override;
  void Click() override;

protected:
  std::u16string CaptionValue() const { return Caption(); }
  bool CheckedValue() const { return GetChecked(); }
  void SetCheckedValue(bool Value) { SetChecked(Value); }
  virtual void ImagesChanged(TObject* Sender);
  virtual void DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) = 0;
  virtual void DrawGlyph(TCanvas* Canvas, const RECT& DestRect, const RECT& SrcRect);
  virtual void DoLinkClick(const std::u16string& HRef);
  void DoImageNeeded(const std::u16string& Src, TBitmap*& Image);
  // 0 unchecked, 1 checked, 2 grayed.
  virtual int CheckIndex() const = 0;
  // Disabled, or pressed with the mouse inside.
  bool DimmedLook() const { return !Enabled() || (FPressed && FMouseInControl); }
  // The background of the flat frame and the MoneyFlat frame colour.
  TColor FlatBackColor() const;
  TColor FlatFrameColor() const;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

private:
  void PrepareRender(TColor DefaultColor);
  void MeasureCaption(HDC DC, int& TextWidth, int& TextHeight, UINT ExtraFlags);
  void GlyphSize(int& W, int& H) const;
  bool GlyphOnRight() const;
  bool LinkAt(POINT P, std::u16string& HRef);
  void ContextMenuMessage(TMessage& Message);
  void ImageListChange(TObject* Sender);

  bool FFlat = false;
  THueSoundMap* FSoundMap = nullptr;
  THueSoundName FCheckSound;
  bool FUseCustomGlyphs = false;
  std::unique_ptr<TBitmap> FGlyph;
  TLeftRight FAlignment = taRightJustify;
  bool FMouseInControl = false;
  bool FPressed = false;
  HWND FOldCapture = nullptr;
  // The capture holder when a left press arrived, before the framework took the mouse
  // for this control; unset outside the press's handling.
  std::optional<HWND> FCaptureAtPress;
  std::unique_ptr<TChangeLink> FChLink;
  THueImageForm* FImageForm = nullptr;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  bool FIsHTML = false;
  std::unique_ptr<THueHTMLRender> FRender;
  TCustomImageList* FImages = nullptr;
  bool FUseImageList = false;
  POINT FTextPos{};
  bool FAutoSizeOn = true;
  TColor FLinkColor = clBlue;
  TFontStyles FLinkStyle = FontStyle(fsUnderline);
  bool FFlatAlways = false;
  TCursor FUserCursor = crDefault;
  TPopupMenu* FLinkPopupMenu = nullptr;
};

class THueCheckBox : public THueCheckItem {
public:
  explicit THueCheckBox(TComponent* AOwner) : THueCheckItem(AOwner) {}
  std::string ClassName() const override { return "THueCheckBox"; }

  TCheckBoxState State() const { return FState; }
  // cbGrayed is refused unless AllowGrayed.
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  bool GetChecked() const override { return FState == cbChecked; }
  void SetChecked(bool Value) override { SetState(Value ? cbChecked : cbUnchecked); }
  // The next state of a click, without any event.
  virtual void Toggle();

  PUBLISHED(THueCheckBox, THueCheckItem, PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(AllowGrayed, AllowGrayed, SetAllowGrayed),
            PUBLISHED_PROPERTY(AutoSize, AutoSize, SetAutoSize),
            PUBLISHED_PROPERTY(UseCustomGlyphs, UseCustomGlyphs, SetUseCustomGlyphs),
            PUBLISHED_PROPERTY(Checked, CheckedValue, SetCheckedValue), PUBLISHED_PROPERTY(Flat, Flat, SetFlat),
            PUBLISHED_PROPERTY(FlatAlways, FlatAlways, SetFlatAlways), PUBLISHED_PROPERTY(IsHTML, IsHTML, SetIsHTML),
            PUBLISHED_PROPERTY(State, State, SetState),
            PUBLISHED_PROPERTY(LinkPopupMenu, LinkPopupMenu, SetLinkPopupMenu),
            PUBLISHED_PROPERTY(MoneyFlat, MoneyFlat, SetMoneyFlat),
            PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption), PUBLISHED_FIELD(HandleDialogKeys))

protected:
  void DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) override;
  int CheckIndex() const override { return FState == cbChecked ? 1 : FState == cbGrayed ? 2 : 0; }

private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
};

class THueRadioButton : public THueCheckItem {
public:
  explicit THueRadioButton(TComponent* AOwner) : THueCheckItem(AOwner) {}
  std::string ClassName() const override { return "THueRadioButton"; }

  bool GetChecked() const override { return FChecked; }
  // True unchecks every other THueRadioButton of the same parent; TabStop follows.
  void SetChecked(bool Value) override;

  PUBLISHED(THueRadioButton, THueCheckItem, PUBLISHED_PROPERTY(AutoSize, AutoSize, SetAutoSize),
            PUBLISHED_PROPERTY(Checked, CheckedValue, SetCheckedValue),
            PUBLISHED_PROPERTY(LinkPopupMenu, LinkPopupMenu, SetLinkPopupMenu),
            PUBLISHED_PROPERTY(UseCustomGlyphs, UseCustomGlyphs, SetUseCustomGlyphs),
            PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(MoneyFlat, MoneyFlat, SetMoneyFlat), PUBLISHED_PROPERTY(Flat, Flat, SetFlat),
            PUBLISHED_PROPERTY(FlatAlways, FlatAlways, SetFlatAlways), PUBLISHED_PROPERTY(IsHTML, IsHTML, SetIsHTML),
            PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption))

protected:
  void DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R) override;
  int CheckIndex() const override { return FChecked ? 1 : 0; }

private:
  bool FChecked = false;
};
