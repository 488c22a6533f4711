// The button edit: a Hue edit with two embedded graphic buttons, the main one at the
// right edge and an optional alternate one left of the text or next to the main one.
// The edit lays them out inside its client area, gives them its border look and
// republishes their properties as Button… and AltButton…; shortcuts click them.
// Threads: user-interface thread only.
#pragma once

#include <string>

#include "hue/controls/HueEdit.h"
#include "hue/controls/HuePopBtn.h"

// Which side of the text a control sits on (taCenter is not used).
using TLeftRight = TAlignment;

// Thread that runs the windows only. Owns its two buttons (made without an owner, freed
// with the edit); the glyphs given to it are copied.
class TCustomElButtonEdit : public TCustomElEdit {
public:
  explicit TCustomElButtonEdit(TComponent* AOwner);
  ~TCustomElButtonEdit() override;
  std::string ClassName() const override { return "TCustomElButtonEdit"; }

  THueGraphicButton* Button() const { return FButton; }
  THueGraphicButton* AltButton() const { return FAltButton; }

  // Main button.
  TColor ButtonColor() const { return FButton->Color(); }
  void SetButtonColor(TColor Value) { FButton->SetColor(Value); }
  bool ButtonFlat() const { return FButton->Flat(); }
  void SetButtonFlat(bool Value) { FButton->SetFlat(Value); }
  TBitmap* ButtonGlyph() const { return FButton->Glyph(); }
  virtual void SetButtonGlyph(TBitmap* Value);
  TIcon* ButtonIcon() const { return FButton->Icon(); }
  void SetButtonIcon(TIcon* Value) { FButton->SetIcon(Value); }
  bool ButtonUseIcon() const { return FButton->UseIcon(); }
  void SetButtonUseIcon(bool Value) { FButton->SetUseIcon(Value); }
  int ButtonNumGlyphs() const { return FButton->NumGlyphs() & 127; }
  void SetButtonNumGlyphs(int Value) { FButton->SetNumGlyphs(Value); }
  std::string ButtonHint() const;
  void SetButtonHint(const std::string& Value);
  THueSoundMap* ButtonSoundMap() const { return FButton->SoundMap(); }
  void SetButtonSoundMap(THueSoundMap* Value) { FButton->SetSoundMap(Value); }
  THueSoundName ButtonDownSound() const { return FButton->DownSound; }
  void SetButtonDownSound(const THueSoundName& Value) { FButton->DownSound = Value; }
  THueSoundName ButtonUpSound() const { return FButton->UpSound; }
  void SetButtonUpSound(const THueSoundName& Value) { FButton->UpSound = Value; }
  THueSoundName ButtonClickSound() const { return FButton->ClickSound; }
  void SetButtonClickSound(const THueSoundName& Value) { FButton->ClickSound = Value; }
  int ButtonWidth() const { return FButton->Width(); }
  void SetButtonWidth(int Value);
  bool ButtonVisible() const { return FButton->Visible(); }
  void SetButtonVisible(bool Value);

  // Alternate button.
  TColor AltButtonColor() const { return FAltButton->Color(); }
  void SetAltButtonColor(TColor Value) { FAltButton->SetColor(Value); }
  bool AltButtonFlat() const { return FAltButton->Flat(); }
  void SetAltButtonFlat(bool Value) { FAltButton->SetFlat(Value); }
  TBitmap* AltButtonGlyph() const { return FAltButton->Glyph(); }
  void SetAltButtonGlyph(TBitmap* Value) { FAltButton->SetGlyph(Value); }
  TIcon* AltButtonIcon() const { return FAltButton->Icon(); }
  void SetAltButtonIcon(TIcon* Value) { FAltButton->SetIcon(Value); }
  bool AltButtonUseIcon() const { return FAltButton->UseIcon(); }
  void SetAltButtonUseIcon(bool Value) { FAltButton->SetUseIcon(Value); }
  int AltButtonNumGlyphs() const { return FAltButton->NumGlyphs() & 127; }
  void SetAltButtonNumGlyphs(int Value) { FAltButton->SetNumGlyphs(Value); }
  std::string AltButtonHint() const;
  void SetAltButtonHint(const std::string& Value);
  THueSoundMap* AltButtonSoundMap() const { return FAltButton->SoundMap(); }
  void SetAltButtonSoundMap(THueSoundMap* Value) { FAltButton->SetSoundMap(Value); }
  int AltButtonWidth() const { return FAltButton->Width(); }
  void SetAltButtonWidth(int Value);
  bool AltButtonVisible() const { return FAltButton->Visible(); }
  void SetAltButtonVisible(bool Value);
  bool AltButtonEnabled() const { return FAltButton->Enabled(); }
  void SetAltButtonEnabled(bool Value) { FAltButton->SetEnabled(Value); }
  bool AltButtonDown() const { return FAltButton->Down(); }
  void SetAltButtonDown(bool Value) { FAltButton->SetDown(Value); }
  std::string AltButtonCaption() const;
  void SetAltButtonCaption(const std::string& Value);
  TPopupPlace AltButtonPopupPlace() const { return FAltButton->PopupPlace; }
  void SetAltButtonPopupPlace(TPopupPlace Value) { FAltButton->PopupPlace = Value; }
  TPopupMenu* AltButtonPullDownMenu() const { return FAltButton->PullDownMenu(); }
  void SetAltButtonPullDownMenu(TPopupMenu* Value) { FAltButton->SetPullDownMenu(Value); }
  TLeftRight AltButtonPosition() const { return FAltButtonPosition; }
  void SetAltButtonPosition(TLeftRight Value);

  TShortCut ButtonShortcut = 0, AltButtonShortcut = 0;
  TNotifyEvent OnButtonClick, OnAltButtonClick;

  void SetUseXPThemes(bool Value) override;
  void SetFlat(bool Value) override;
  void SetLineBorderActiveColor(TColor Value) override;
  void SetLineBorderInactiveColor(TColor Value) override;
  void SetActiveBorderType(THueFlatBorderType Value) override;
  void SetInactiveBorderType(THueFlatBorderType Value) override;
  void WndProc(TMessage& Message) override;

protected:
  void SetEditRect(RECT R) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char16_t& Key) override;
  virtual void ButtonClick();
  virtual void AltButtonClick();
  // The main button and the alternate button lay out again for the client rectangle.
  void Relayout();

private:
  THueGraphicButton* MakeButton(bool Main);
  void SyncButtonLook();

  THueGraphicButton* FButton = nullptr;  // owned (made without an owner)
  THueGraphicButton* FAltButton = nullptr;
  TLeftRight FAltButtonPosition = taRightJustify;
};
