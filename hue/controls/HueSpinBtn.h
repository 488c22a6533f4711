// The spin button: two halves that count up and down, stepping once on a press, again
// after 400 ms and then every 100 ms while the half is held, and a two-pixel line
// between them that can be dragged to report a continuous distance. Painted themed
// ("SPIN"), classic, flat or with coloured line borders (MoneyFlat).
// Threads: user-interface thread only; the repeat timer is a window-message timer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/ExtCtrls.h"

enum THueSpinBtnDir { sbdUpDown, sbdLeftRight };
enum THueSpinBtnType { sbtUpDown, sbtLeftRight };
using THueSpinEvent = std::function<void(TObject* Sender, double Distance)>;
using THueSpinStartEvent = std::function<void(TObject* Sender, double& InitialDistance)>;

// The repeat intervals of a held half.
inline constexpr std::uint32_t HueSpinFirstDelay = 400, HueSpinRepeatDelay = 100;

// Thread that runs the windows only. Owns its repeat timer; what OnUpClick and
// OnDownClick raise passes through the message dispatch.
class THueSpinButton : public THueXPThemedControl {
public:
  explicit THueSpinButton(TComponent* AOwner);
  ~THueSpinButton() override;
  std::string ClassName() const override { return "THueSpinButton"; }

  double Increment = 0;
  bool UseDrag() const { return FUseDrag; }
  virtual void SetUseDrag(bool Value) { FUseDrag = Value; }
  bool Flat() const { return FFlat; }
  virtual void SetFlat(bool Value);
  THueSpinBtnDir ButtonDirection() const { return FButtonDirection; }
  void SetButtonDirection(THueSpinBtnDir Value);
  THueSpinBtnType ButtonType() const { return FButtonType; }
  void SetButtonType(THueSpinBtnType Value);
  bool UpArrowEnabled() const { return FUpArrowEnabled; }
  void SetUpArrowEnabled(bool Value);
  bool DownArrowEnabled() const { return FDownArrowEnabled; }
  void SetDownArrowEnabled(bool Value);
  bool MoneyFlat() const { return FMoneyFlat; }
  void SetMoneyFlat(bool Value);
  TColor MoneyFlatActiveColor() const { return FMoneyFlatActiveColor; }
  void SetMoneyFlatActiveColor(TColor Value);
  TColor MoneyFlatDownColor() const { return FMoneyFlatDownColor; }
  void SetMoneyFlatDownColor(TColor Value);
  TColor MoneyFlatInactiveColor() const { return FMoneyFlatInactiveColor; }
  void SetMoneyFlatInactiveColor(TColor Value);
  bool OldStyled() const { return FOldStyled; }
  void SetOldStyled(bool Value);
  // The wide hint, packed into the framework's 8-bit hint.
  const std::u16string& Hint() const { return FWideHint; }
  void SetHint(const std::u16string& Value);

  THueSpinEvent OnUpClick, OnDownClick, OnSpinDrag;
  THueSpinStartEvent OnSpinStart;

  // Ends a press or drag as a left-button release at (0, 0) would.
  void StopSpin();
  // The repeat timer while a half is held (null otherwise).
  TTimer* RepeatTimer() const { return FRepeatTimer.get(); }
  bool UpPressed() const { return FUpPressed; }
  bool DownPressed() const { return FDownPressed; }
  bool DragActive() const { return FDragActive; }
  bool UpHot() const { return FUpHot; }
  bool DownHot() const { return FDownHot; }
  // The two halves in client coordinates (first: top or left).
  RECT FirstHalf();
  RECT SecondHalf();

  void WndProc(TMessage& Message) override;

protected:
  std::u16string GetThemedClassName() const override { return u"SPIN"; }
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

private:
  enum class Zone { First, Line, Second };
  Zone ZoneAt(int X, int Y);
  void FireFirst();
  void FireSecond();
  void RepeatTick(TObject* Sender);
  void ShowSizeCursor();
  void RestoreCursor();
  void TrackDragLine(int X, int Y);
  void DrawHalf(HDC DC, const RECT& R, bool First);
  void Redraw();

  bool FUseDrag = true, FFlat = false, FUpArrowEnabled = true, FDownArrowEnabled = true;
  THueSpinBtnDir FButtonDirection = sbdUpDown;
  THueSpinBtnType FButtonType = sbtUpDown;
  bool FMoneyFlat = false, FOldStyled = false;
  TColor FMoneyFlatActiveColor = clBlack, FMoneyFlatDownColor = clBlack, FMoneyFlatInactiveColor = clBtnShadow;
  bool FUpHot = false, FDownHot = false, FUpPressed = false, FDownPressed = false;
  bool FDragActive = false, FCaptured = false;
  std::unique_ptr<TTimer> FRepeatTimer;
  TCursor FSavedCursor = crDefault;
  double FDragStart = 0;
  std::u16string FWideHint;
};
