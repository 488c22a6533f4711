// The Hue group box: the panel turned into a group frame with a caption line (plain or
// HTML, optional band colour, optional check box in front) and a frame on chosen sides
// below it. The check box can enable and disable the children. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "hue/HueSndMap.h"
#include "hue/controls/HTMLRender.h"
#include "hue/controls/HuePanel.h"
#include "platform/gui/ImgList.h"

// Thread that runs the windows only. Owns its renderer, glyph and change link; the image
// list and sound map are only referred to and forgotten on their free notification.
class TCustomElGroupBox : public TCustomElPanel {
public:
  explicit TCustomElGroupBox(TComponent* AOwner);
  ~TCustomElGroupBox() override;
  std::string ClassName() const override { return "TCustomElGroupBox"; }

  bool IsHTML() const { return FIsHTML; }
  virtual void SetIsHTML(bool Value);
  THueBorderSides BorderSides() const { return FBorderSides; }
  void SetBorderSides(THueBorderSides Value);
  TColor CaptionColor() const { return FCaptionColor; }
  void SetCaptionColor(TColor Value);
  bool ShowCheckBox() const { return FShowCheckBox; }
  void SetShowCheckBox(bool Value);
  bool CheckBoxChecked() const { return FCheckBoxChecked; }
  // Fires nothing; with AutoDisableChildren applies the child rule.
  virtual void SetCheckBoxChecked(bool Value);
  bool ShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool Value);
  bool AutoDisableChildren() const { return FAutoDisableChildren; }
  // On applies the child rule at once; off changes no child.
  void SetAutoDisableChildren(bool Value);
  bool Flat() const { return FFlat; }
  virtual void SetFlat(bool Value);
  bool FlatAlways() const { return FFlatAlways; }
  void SetFlatAlways(bool Value) { FFlatAlways = Value; }
  const THueSoundName& CheckSound() const { return FCheckSound; }
  virtual void SetCheckSound(const THueSoundName& Value) { FCheckSound = Value; }
  THueSoundMap* SoundMap() const { return FSoundMap; }
  virtual void SetSoundMap(THueSoundMap* Value);
  TBitmap* Glyph() const { return FGlyph.get(); }
  virtual void SetGlyph(TBitmap* Value);
  bool UseCustomGlyphs() const { return FUseCustomGlyphs; }
  virtual void SetUseCustomGlyphs(bool Value);
  TCustomImageList* Images() const { return FImages; }
  virtual void SetImages(TCustomImageList* Value);
  bool UseImageList() const { return FUseImageList; }
  virtual void SetUseImageList(bool Value);
  bool MoneyFlat() const { return FMoneyFlat; }
  virtual void SetMoneyFlat(bool Value);
  TColor MoneyFlatInactiveColor() const { return FMoneyFlatInactiveColor; }
  virtual void SetMoneyFlatInactiveColor(TColor Value);
  TColor MoneyFlatActiveColor() const { return FMoneyFlatActiveColor; }
  virtual void SetMoneyFlatActiveColor(TColor Value);
  TColor MoneyFlatDownColor() const { return FMoneyFlatDownColor; }
  virtual void SetMoneyFlatDownColor(TColor Value);
  bool Ctl3D = true;

  // 13 x 13; themed, the true size of the "BUTTON" theme's check box when it gives one.
  POINT GetCheckSize() const;
  // The caption line's text height, at least the check box's height.
  int GetCaptionHeight();
  RECT CheckBoxRect() const { return FCheckBoxRect; }
  RECT CaptionRect() const { return FCaptionRect; }

  void WndProc(TMessage& Message) override;

  PUBLISHED(TCustomElGroupBox, TCustomElPanel,
            PUBLISHED_PROPERTY(AutoDisableChildren, AutoDisableChildren, SetAutoDisableChildren),
            PUBLISHED_PROPERTY(CaptionColor, CaptionColor, SetCaptionColor),
            PUBLISHED_PROPERTY(CheckBoxChecked, CheckBoxChecked, SetCheckBoxChecked),
            PUBLISHED_PROPERTY(Flat, Flat, SetFlat), PUBLISHED_PROPERTY(FlatAlways, FlatAlways, SetFlatAlways),
            PUBLISHED_PROPERTY(MoneyFlat, MoneyFlat, SetMoneyFlat), PUBLISHED_PROPERTY(IsHTML, IsHTML, SetIsHTML),
            PUBLISHED_PROPERTY(ShowCheckBox, ShowCheckBox, SetShowCheckBox),
            PUBLISHED_PROPERTY(ShowFocus, ShowFocus, SetShowFocus))

protected:
  virtual void ImagesChanged(TObject* Sender);
  virtual void DrawGlyph(TCanvas* Canvas, const RECT& DestRect, const RECT& SrcRect);
  void DrawCheckFlatFrame(TCanvas* Canvas, const RECT& R);
  void AdjustClientRect(RECT& Rect) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;

private:
  void ApplyChildRule();
  void PrepareRender(TColor DefaultColor);
  void ToggleByUser();
  bool OverCheck() const { return FOverCheckBox || FOverCaption; }
  void RepaintCheckBox();

  std::unique_ptr<THueHTMLRender> FRender;
  bool FIsHTML = false;
  THueBorderSides FBorderSides = HueAllBorderSides;
  RECT FCaptionRect{};
  RECT FCheckBoxRect{};
  THueSoundName FCheckSound;
  std::unique_ptr<TBitmap> FGlyph;
  TCustomImageList* FImages = nullptr;
  THueSoundMap* FSoundMap = nullptr;
  bool FUseCustomGlyphs = false;
  bool FUseImageList = false;
  std::unique_ptr<TChangeLink> FChLink;
  bool FShowCheckBox = false;
  bool FCheckBoxChecked = true;
  bool FShowFocus = false;
  TColor FCaptionColor = clNone;
  bool FOverCaption = false;
  bool FOverCheckBox = false;
  bool FFlat = false;
  bool FFlatAlways = false;
  bool FAutoDisableChildren = false;
  bool FMoneyFlat = false;
  TColor FMoneyFlatInactiveColor = 0;
  TColor FMoneyFlatActiveColor = 0;
  TColor FMoneyFlatDownColor = 0;
};

class THueGroupBox : public TCustomElGroupBox {
public:
  explicit THueGroupBox(TComponent* AOwner) : TCustomElGroupBox(AOwner) {}
  std::string ClassName() const override { return "THueGroupBox"; }
};
