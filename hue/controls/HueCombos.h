// The Hue combo box: a single-line Hue edit with a drop button at its right edge, an
// optional alternate button with a glyph, and a drop-down list (a Hue list box) in a
// borderless pop-up window of its own that never takes activation from the form.
// Typing with prefix completion, drop-down-list mode, owner-drawn items, keyboard and
// wheel selection, and placement of the list by the screen and the parent form.
//
// Setting ItemIndex or Text from code fires no OnChange: only the user's choices do
// (keys, the list, the accepted drop-down).
//
// Sources: HueCombos.cpp (the combo box), HueCombos_List.cpp (buttons, list, pop-up).
// Threads: user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "hue/controls/HueEdit.h"
#include "hue/controls/HueListBox.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/gui/Forms.h"

class THueComboBox;
class THueFormPersist;

// One face of the combo's buttons: the drop button (an arrow) or the alternate button
// (its glyph).
class THueComboButton : public TGraphicControl {
public:
  THueComboButton(THueComboBox* ACombo, bool ShowsGlyph);
  ~THueComboButton() override;
  std::string ClassName() const override { return "THueComboButton"; }

  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool PressedByMouse() const { return FPressedByMouse; }
  bool DrawFrame = true;
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TColor ArrowColor() const { return FArrowColor; }
  void SetArrowColor(TColor Value);
  bool ShowsGlyph() const { return FShowsGlyph; }
  // Set while the button is disabled only because CanDrop is off.
  bool KeepArrowColor = false;
  THueButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
  // A 7-pixel-wide, 4-row triangle centred in R.
  virtual void DrawSmallArrow(const RECT& R);
  // The mouse-up of a press that began on the button (the combo forwards it).
  void MouseUpFromCombo(TMouseButton Button, TShiftState Shift, int X, int Y) { MouseUp(Button, Shift, X, Y); }

  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  THueComboBox* FCombo;
  std::unique_ptr<THueButtonGlyph> FGlyph;
  bool FMouseInside = false, FActive = false, FDown = false, FPressedByMouse = false;
  bool FFlat = false, FTransparent = false, FShowsGlyph = false;
  TColor FArrowColor = clBlack;
};

// The drop-down list: hot tracking, no activation, selection notifications to the combo.
class THueComboListBox : public THueListBox {
public:
  explicit THueComboListBox(THueComboBox* ACombo);
  std::string ClassName() const override { return "THueComboListBox"; }
  THueComboBox* Combo() const { return FCombo; }
  void WndProc(TMessage& Message) override;

protected:
  TBitmap* GetBackground() override;
  void DrawItem(int Index, RECT R, TOwnerDrawState State) override;
  void MeasureItem(int Index, int& Height) override;
  void ResetContent() override;

private:
  void HotTrack(int X, int Y);
  THueComboBox* FCombo;
};

// The pop-up window of the list: a bordered tool window on the desktop that is never
// activated.
class TTrickyForm : public TForm {
public:
  TTrickyForm() : TForm(nullptr, 0) {}
  std::string ClassName() const override { return "TTrickyForm"; }

protected:
  void CreateParams(TCreateParams& Params) override;
};

// Thread that runs the windows only. Owns its buttons, drop-down form and list box;
// the image form, sound map and menus it is given are components it only
// refers to and forgets on their free notification.
class THueComboBox : public TCustomElEdit {
public:
  explicit THueComboBox(TComponent* AOwner);
  ~THueComboBox() override;
  std::string ClassName() const override { return "THueComboBox"; }

  TComboBoxStyle Style() const { return FStyle; }
  virtual void SetStyle(TComboBoxStyle Value);
  THueListBoxStrings* GetItems() const { return FListBox->Items(); }
  THueListBoxStrings* Items() const { return GetItems(); }
  void SetItems(const THueWideStrings* Value) { FListBox->Items()->Assign(Value); }
  int ItemIndex() const { return FItemIndex; }
  // Raises EStringListError "List index out of bounds (%d)" for an index outside
  // -1..Count - 1 before anything changes. Fires no OnChange unless the list's own
  // selection notification is being handled.
  void SetItemIndex(int Value);
  int ItemHeight() { return FListBox->ItemHeight(); }
  void SetItemHeight(int Value) { FListBox->SetItemHeight(Value); }
  bool Sorted() const { return FListBox->Sorted(); }
  void SetSorted(bool Value) { FListBox->SetSorted(Value); }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) {
    if (Value > 0) FDropDownCount = Value;
  }
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int Value) { FDropDownWidth = Value > 0 ? Value : -1; }
  TAlignment DropDownAlignment() const { return FDropDownAlignment; }
  void SetDropDownAlignment(TAlignment Value) {
    if (Value != taCenter) FDropDownAlignment = Value;
  }
  bool AdjustDropDownPos = true;
  bool CanDrop() const { return FCanDrop; }
  void SetCanDrop(bool Value);
  bool AutoCompletion = false;
  // The edit's ReadOnly; read-only combos take no double clicks.
  void SetReadOnly(bool Value);
  bool HorizontalScroll() const { return FListBox->HorizontalScroll(); }
  void SetHorizontalScroll(bool Value);
  TColor ListColor() const { return FListBox->Color(); }
  void SetListColor(TColor Value) { FListBox->SetColor(Value); }
  TColor ListSelectedColor() const { return FListBox->SelectedColor(); }
  void SetListSelectedColor(TColor Value) { FListBox->SetSelectedColor(Value); }
  bool ListInvertSelection() const { return FListBox->InvertSelection(); }
  void SetListInvertSelection(bool Value) { FListBox->SetInvertSelection(Value); }
  bool ListTransparentSelection() const { return FListBox->TransparentSelection(); }
  void SetListTransparentSelection(bool Value) { FListBox->SetTransparentSelection(Value); }
  bool ShowLineHint() const { return FListBox->ShowLineHint; }
  void SetShowLineHint(bool Value) { FListBox->ShowLineHint = Value; }
  void SetUseBackground(bool Value);

  TColor BtnColor() const { return FDropButton->Color(); }
  void SetBtnColor(TColor Value) { FDropButton->SetColor(Value); }
  bool BtnTransparent() const { return FDropButton->Transparent(); }
  void SetBtnTransparent(bool Value) { FDropButton->SetTransparent(Value); }
  bool BtnFlat() const { return FDropButton->Flat(); }
  virtual void SetBtnFlat(bool Value) { FDropButton->SetFlat(Value); }
  virtual TColor GetBtnArrowColor() const { return FDropButton->ArrowColor(); }
  virtual void SetBtnArrowColor(TColor Value) { FDropButton->SetArrowColor(Value); }
  bool BtnDrawFrame() const { return FDropButton->DrawFrame; }
  void SetBtnDrawFrame(bool Value) { FDropButton->DrawFrame = Value; }
  TColor AltBtnColor() const { return FAltButton->Color(); }
  void SetAltBtnColor(TColor Value) { FAltButton->SetColor(Value); }
  bool AltBtnTransparent() const { return FAltButton->Transparent(); }
  void SetAltBtnTransparent(bool Value) { FAltButton->SetTransparent(Value); }
  bool AltBtnFlat() const { return FAltButton->Flat(); }
  void SetAltBtnFlat(bool Value) { FAltButton->SetFlat(Value); }
  TBitmap* AltBtnGlyph() const { return FAltButton->ButtonGlyph()->Glyph(); }
  void SetAltBtnGlyph(TBitmap* Value);
  bool AltBtnDrawFrame() const { return FAltButton->DrawFrame; }
  void SetAltBtnDrawFrame(bool Value);
  bool AltBtnVisible() const { return FAltButton->Visible(); }
  void SetAltBtnVisible(bool Value);
  int AltBtnWidth() const { return FAltButton->Width(); }
  void SetAltBtnWidth(int Value);
  TAlignment AltBtnPosition() const { return FAltBtnPosition; }
  void SetAltBtnPosition(TAlignment Value);
  TShortCut ButtonShortcut = 0, AltButtonShortcut = 0;

  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value) {
    if (Value != FDroppedDown) ToggleDropDown();
  }
  void ToggleDropDown();
  void CloseUp(bool Accept);

  TNotifyEvent OnDropDown, OnAltButtonClick;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  // The canvas owner-draw handlers draw on: the list's while a list item is drawn, the
  // combo's own while the edit area is.
  TCanvas* DrawCanvas() const { return FDrawCanvas; }

  THueComboButton* DropButton() const { return FDropButton; }
  THueComboButton* AltButton() const { return FAltButton; }
  THueComboListBox* ListBox() const { return FListBox; }
  TTrickyForm* PopupForm() const { return FPopup; }

  void SetFlat(bool Value) override;
  void SetLineBorderActiveColor(TColor Value) override;
  void SetLineBorderInactiveColor(TColor Value) override;
  void SetActiveBorderType(THueFlatBorderType Value) override;
  void SetInactiveBorderType(THueFlatBorderType Value) override;
  void WndProc(TMessage& Message) override;

protected:
  friend class THueComboListBox;
  friend class THueComboButton;
  virtual void ListWndProc(TMessage& Message) { (void)Message; }
  virtual void MeasureItem(int Index, int& Height);
  virtual void DrawItem(int Index, RECT Rect, TOwnerDrawState State);
  virtual void DropDown();
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;
  void Paint() override;
  void SetEditRect(RECT R) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Click() override;
  void DropButtonClick();
  void AltButtonClick();
  void ListClick();
  void AcceptListItem();
  void AutoComplete();

private:
  void ButtonsRepaint();
  void CollapseSelection();
  void ApplyItemIndex(int Value, bool Force);
  bool IsOwnPart(TControl* Control) const;

  TComboBoxStyle FStyle = csDropDown;
  THueComboButton* FDropButton = nullptr;  // owned (made without an owner)
  THueComboButton* FAltButton = nullptr;
  TTrickyForm* FPopup = nullptr;  // owned
  THueComboListBox* FListBox = nullptr;  // owned by the combo as its owner
  int FItemIndex = -1;
  int FDropDownCount = 8, FDropDownWidth = -1;
  TAlignment FDropDownAlignment = taRightJustify, FAltBtnPosition = taRightJustify;
  bool FCanDrop = true;
  bool FDroppedDown = false, FListSelection = false, FTextSyncOff = false, FListUpdate = false;
  TCanvas* FDrawCanvas = nullptr;
};
