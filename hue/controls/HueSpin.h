// The spin edit: a single-line Hue edit holding the decimal text of an integer Value,
// with a spin button at its right edge, keyboard and wheel stepping, range checking of
// typed text (a rejected key brings the last good value back with its caret) and
// clamping on exit. Threads: user-interface thread only.
#pragma once

#include <string>

#include "hue/controls/HueEdit.h"
#include "hue/controls/HueSpinBtn.h"
#include "platform/rtl/SysUtils.h"

// "Value out of range": raised and caught inside the spin edit's change handling.
class THueSpinEditError : public Exception {
public:
  using Exception::Exception;
};

class THueSpinEdit : public TCustomElEdit {
public:
  explicit THueSpinEdit(TComponent* AOwner);
  ~THueSpinEdit() override;
  std::string ClassName() const override { return "THueSpinEdit"; }

  int Value() const { return FValue; }
  // Clamped into MinValue..MaxValue (stored unchanged while loading); writes the text.
  void SetValue(int V);
  int MaxValue() const { return FMaxValue; }
  // Ignored below MinValue, except while loading.
  void SetMaxValue(int V);
  int MinValue() const { return FMinValue; }
  // Ignored above MaxValue.
  void SetMinValue(int V);
  bool AllowEdit() const { return FAllowEdit; }
  void SetAllowEdit(bool Value);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value);
  int LargeIncrement = 10;
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  bool UseButtonWidth() const { return FUseButtonWidth; }
  void SetUseButtonWidth(bool Value);
  THueSpinBtnType ButtonType() const { return FSpinButton->ButtonType(); }
  void SetButtonType(THueSpinBtnType Value) { FSpinButton->SetButtonType(Value); }
  THueSpinBtnDir ButtonDirection() const { return FSpinButton->ButtonDirection(); }
  void SetButtonDirection(THueSpinBtnDir Value) { FSpinButton->SetButtonDirection(Value); }
  bool ValueUndefined() const { return FValueUndefined; }
  void SetValueUndefined(bool Value);
  // The spin edit's own lock (the edit's ReadOnly is this or not AllowEdit).
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool ButtonThinFrame() const { return FButtonThinFrame; }
  void SetButtonThinFrame(bool Value);
  bool ButtonFlat() const { return FSpinButton->Flat(); }
  void SetButtonFlat(bool Value) { FSpinButton->SetFlat(Value); }
  void SetUseXPThemes(bool Value) override;
  void SetFlat(bool Value) override;
  void SetLineBorderActiveColor(TColor Value) override;
  void SetLineBorderInactiveColor(TColor Value) override;

  TNotifyEvent OnUpClick, OnDownClick;

  THueSpinButton* SpinButton() const { return FSpinButton; }
  int ButtonWidthInUse() const { return FButtonWidthInUse; }
  void WndProc(TMessage& Message) override;

protected:
  void Change() override;
  void SetEditRect(RECT R) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Loaded() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char16_t& Key) override;
  void Click() override;
  virtual void SpinUp(double Distance);
  virtual void SpinDown(double Distance);
  virtual void SpinDrag(double Distance);
  virtual void SetEditLock(bool Value);

private:
  // Writes the decimal text of Value (or nothing while undefined) as the control's own.
  void WriteValueText();
  void Step(int Delta, bool Up);
  void SyncMoneyFlat();
  void SetButtonOldStyled(bool Value);
  void ApplyEditReadOnly() { ReadOnly = FReadOnly || !FAllowEdit; }
  bool Loading() const { return ComponentState().Contains(csLoading); }

  THueSpinButton* FSpinButton = nullptr;  // child, owned through the component tree
  int FValue = 0, FMaxValue = 100, FMinValue = 0, FLastGoodValue = 0;
  bool FAllowEdit = true;
  int FIncrement = 1;
  int FButtonWidth = 0, FButtonWidthInUse = 0;
  bool FUseButtonWidth = false, FValueUndefined = false, FReadOnly = false, FButtonThinFrame = true;
  bool FMouseOver = false, FInternalUpdate = false, FEditLocked = false;
  int FSavedSelStart = 0, FSavedSelLength = 0;
};
