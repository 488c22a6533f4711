// THueSpinEdit: the value and its text, range checks of typed text, and stepping by keys, wheel and
// its spin button.
#include "hue/controls/HueSpin.h"

#include <climits>
#include <cmath>

#include "platform/core/CodePages.h"

// Keeps an integer and the decimal text that shows it in step with each other. Edited text reaches
// Change, which parses it, checks the range and then either hands the number to SetValue or puts
// the last good one back; the button's callbacks, the step keys and the wheel go to SetValue first
// and call Change afterwards. FInternalUpdate is raised while the control writes its own text, so
// Change passes such writes on unparsed. During loading a value is stored as given, and Loaded
// later brings it into range. Leaving the control settles whatever text remains.
THueSpinEdit::THueSpinEdit(TComponent* AOwner) : TCustomElEdit(AOwner) {
  FButtonWidth = FButtonWidthInUse = GetSystemMetrics(SM_CXVSCROLL);
  HandleDialogKeys = false;
  FSpinButton = new THueSpinButton(this);
  FSpinButton->SetParent(this);
  FSpinButton->Increment = 1.0;
  FSpinButton->OnUpClick = [this](TObject*, double d) { SpinUp(d); };
  FSpinButton->OnDownClick = [this](TObject*, double d) { SpinDown(d); };
  FSpinButton->OnSpinDrag = [this](TObject*, double d) { SpinDrag(d); };
  FSpinButton->OnSpinStart = [this](TObject*, double& d) { d = FValue; };
  FSpinButton->SetOldStyled(true);
  SetTabStop(true);
  SetAlignBottom(true);
}

THueSpinEdit::~THueSpinEdit() {
  Destroying();
  delete FSpinButton;
  FSpinButton = nullptr;
}

// ---------------------------------------------------------------------------------
// Value and range

void THueSpinEdit::WriteValueText() {
  // The flag keeps Change from judging this write as typing.
  FInternalUpdate = true;
  TCustomElEdit::SetText(FValueUndefined ? THueFString() : AnsiToWide(IntToStr(FValue)));
  FInternalUpdate = false;
}

void THueSpinEdit::SetValue(int V) {
  // Setting the current value leaves the text alone, which is why CM_EXIT writes the text itself
  // afterwards.
  if (V == FValue) return;
  if (Loading()) {
    // The limits may not have been read yet, so clamping waits for Loaded.
    FValue = V;
    return;
  }
  FValueUndefined = false;
  // std::clamp needs a lower bound that is not above the upper one, hence the max. With 0..100,
  // 130 is stored as 100.
  FValue = std::clamp(V, FMinValue, std::max(FMinValue, FMaxValue));
  // When the lock flips, SetEditLock calls Change while the edit still shows the old text. Going
  // from 5 to 6 without the flag, Change would parse the 5 and set the value back.
  FInternalUpdate = true;
  SetEditLock(true);
  FLastGoodValue = FValue;
  FInternalUpdate = false;
  WriteValueText();
}

void THueSpinEdit::SetMaxValue(int V) {
  // While loading, a maximum below the minimum is taken as it comes; Loaded raises it.
  if (V == FMaxValue || (V < FMinValue && !Loading())) return;
  FMaxValue = V;
  if (!Loading() && FValue > FMaxValue) SetValue(FMaxValue);
}

void THueSpinEdit::SetMinValue(int V) {
  // To move 0..100 to 200..300 the maximum must be set first: a minimum of 200 is refused while
  // the maximum is still 100.
  if (V == FMinValue || V > FMaxValue) return;
  FMinValue = V;
  if (!Loading() && FValue < FMinValue) SetValue(FMinValue);
}

void THueSpinEdit::SetEditLock(bool Value) {
  if (FEditLocked == Value) return;
  FEditLocked = Value;
  Modified = Value;
  Change();
}

// Locks the text only. The button and the step keys test FReadOnly and go on working.
void THueSpinEdit::SetAllowEdit(bool Value) {
  FAllowEdit = Value;
  ApplyEditReadOnly();
}

void THueSpinEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  ApplyEditReadOnly();
}

void THueSpinEdit::SetIncrement(int Value) {
  FIncrement = Value;
  FSpinButton->Increment = Value;
}

void THueSpinEdit::SetValueUndefined(bool Value) {
  if (FValueUndefined == Value) return;
  // FValue is kept, so clearing the flag brings the number back into view.
  FValueUndefined = Value;
  if (!Loading()) WriteValueText();
}

void THueSpinEdit::SetButtonWidth(int Value) {
  FButtonWidth = Value;
  if (FUseButtonWidth) SetUseButtonWidth(true);
}

void THueSpinEdit::SetUseButtonWidth(bool Value) {
  FUseButtonWidth = Value;
  FButtonWidthInUse = Value ? FButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
  if (HandleAllocated()) SetEditRect(ClientRect());
}

// ---------------------------------------------------------------------------------
// Change handling

void THueSpinEdit::Change() {
  if (!Parent() || Loading()) return;
  const THueFString text = GetWideText();
  // An empty text is let through with the value unchanged, so the user can clear the field before
  // typing; CM_EXIT settles it if it stays empty.
  if (FInternalUpdate || text.empty()) {
    TCustomElEdit::Change();
    return;
  }
  if (text == u"-") {
    // A lone minus is the start of a negative number, so it is neither parsed nor undone.
    FSavedSelStart = GetSelStart();
  } else {
    try {
      int v = 0;
      if (!TryStrToInt(WideToAnsi(text), v))
        throw EConvertError("'" + WideToAnsi(text) + "' is not a valid integer value");
      if (v < FMinValue || v > FMaxValue) throw THueSpinEditError("Value out of range");
      // Recorded before SetValue, so the next rejected key returns to this number.
      FLastGoodValue = v;
      FSavedSelStart = GetSelStart();
      SetValue(v);
    } catch (const Exception&) {
      // The key that made the text bad is undone: the last good value and its caret.
      FInternalUpdate = true;
      // With 0..100 and the text 15, typing 0 gives 150, which is out of range: 15 comes back, and
      // the caret returns to where KeyDown saved it.
      TCustomElEdit::SetText(AnsiToWide(IntToStr(FLastGoodValue)));
      FInternalUpdate = false;
      SetSelStart(FSavedSelStart);
    }
  }
  TCustomElEdit::Change();
  // A selection made by a step (the whole text) stays when the caret is already there.
  if (GetSelStart() != FSavedSelStart || !HasSelection()) SetSelStart(FSavedSelStart);
}

// ---------------------------------------------------------------------------------
// Stepping

void THueSpinEdit::SpinUp(double Distance) {
  if (FReadOnly) return;
  // The distance is cut toward zero, so 1.9 steps by 1. SetValue runs ahead of OnUpClick, so a
  // handler reads the new value.
  SetValue(FValue + static_cast<int>(std::trunc(Distance)));
  if (CanFocus() && !Focused()) SetFocus();
  // The whole text is selected from position 0. Change then saves 0 as the caret, finds it already
  // there and keeps the selection.
  SetSelStart(0);
  SetSelLength(static_cast<int>(GetWideText().size()));
  if (OnUpClick) OnUpClick(this);
  Change();
}

void THueSpinEdit::SpinDown(double Distance) {
  if (FReadOnly) return;
  SetValue(FValue - static_cast<int>(std::trunc(Distance)));
  if (CanFocus() && !Focused()) SetFocus();
  SetSelStart(0);
  SetSelLength(static_cast<int>(GetWideText().size()));
  if (OnDownClick) OnDownClick(this);
  Change();
}

void THueSpinEdit::SpinDrag(double Distance) {
  if (FReadOnly) return;
  // A drag reports the new value, not a step: OnSpinStart gave the button FValue as its base, and
  // the button adds the offset.
  SetValue(static_cast<int>(std::trunc(Distance)));
  Change();
}

// Delta carries the sign; Up only picks which event is raised.
void THueSpinEdit::Step(int Delta, bool Up) {
  SetValue(FValue + Delta);
  if (Up && OnUpClick) OnUpClick(this);
  if (!Up && OnDownClick) OnDownClick(this);
  Change();
  // Comes after Change, which may move the caret itself.
  SetSelStart(static_cast<int>(GetWideText().size()));
}

void THueSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key != 0) {
    // Taken before the key acts, so Change can restore the caret if the resulting text is
    // rejected.
    FSavedSelStart = GetSelStart();
    FSavedSelLength = GetSelLength();
  }
  if (!FReadOnly && Shift.Empty()) {
    switch (Key) {
      case VK_UP:
        Step(FIncrement, true);
        // The key is spent here; the base must not move the caret with it too.
        Key = 0;
        return;
      case VK_DOWN:
        Step(-FIncrement, false);
        Key = 0;
        return;
      case VK_PRIOR:
        Step(LargeIncrement, true);
        Key = 0;
        return;
      case VK_NEXT:
        Step(-LargeIncrement, false);
        Key = 0;
        return;
      default: break;
    }
  }
  TCustomElEdit::KeyDown(Key, Shift);
}

void THueSpinEdit::KeyPress(char16_t& Key) {
  // Digits, backspace (8) and a minus at the very start pass. Pasted text does not come this way,
  // so Change still has to check it.
  const bool pass = (Key >= u'0' && Key <= u'9') || Key == 8 || (Key == u'-' && GetSelStart() <= 0);
  if (!pass) Key = 0;
  TCustomElEdit::KeyPress(Key);
}

void THueSpinEdit::Click() {
  FSavedSelStart = GetSelStart();
  TCustomElEdit::Click();
}

// ---------------------------------------------------------------------------------
// Layout, window and look

void THueSpinEdit::SetEditRect(RECT R) {
  // With a client width of 100 and a button of 17, text gets 0..83 and the button the 17 pixels
  // from 83 on.
  R.right -= FButtonWidthInUse;
  TCustomElEdit::SetEditRect(R);
  if (HandleAllocated() && FSpinButton) {
    FSpinButton->SetBounds(R.right, R.top, ClientWidth() - R.right, R.bottom - R.top);
    FSpinButton->SetVisible(true);
  }
}

void THueSpinEdit::CreateParams(TCreateParams& Params) {
  TCustomElEdit::CreateParams(Params);
  constexpr DWORD esCenter = 1, esRight = 2, esMultiline = 4;
  // Clipping the children keeps the edit's painting off the button.
  Params.Style |= esMultiline | WS_CLIPCHILDREN;
  if (Alignment() == taRightJustify) Params.Style |= esRight;
  if (Alignment() == taCenter) Params.Style |= esCenter;
}

void THueSpinEdit::CreateWnd() {
  TCustomElEdit::CreateWnd();
  WriteValueText();
}

void THueSpinEdit::Loaded() {
  // Must precede the clamp, which needs ordered limits. A minimum of 50 with a maximum of 10
  // becomes 50..50.
  if (FMaxValue < FMinValue) FMaxValue = FMinValue;
  FValue = std::clamp(FValue, FMinValue, FMaxValue);
  TCustomElEdit::Loaded();
  if (!FValueUndefined) {
    FLastGoodValue = FValue;
    WriteValueText();
  }
}

void THueSpinEdit::SetButtonOldStyled(bool Value) {
  FSpinButton->SetOldStyled(Value);
  FSpinButton->Invalidate();
}

void THueSpinEdit::SetButtonThinFrame(bool Value) {
  FButtonThinFrame = Value;
  // A flat edit gets the old-styled button only with the thin frame off and the mouse or focus on
  // it; an edit that is not flat has it in both cases.
  SetButtonOldStyled(!Flat() || (!FButtonThinFrame && (FMouseOver || Focused())));
}

void THueSpinEdit::SyncMoneyFlat() {
  // Both border types must be coloured lines, or the button would change style between the active
  // and inactive state.
  FSpinButton->SetMoneyFlat(Flat() && ActiveBorderType() == fbtColorLineBorder &&
                            InactiveBorderType() == fbtColorLineBorder);
  FSpinButton->SetMoneyFlatActiveColor(LineBorderActiveColor());
  FSpinButton->SetMoneyFlatInactiveColor(LineBorderInactiveColor());
}

void THueSpinEdit::SetFlat(bool Value) {
  TCustomElEdit::SetFlat(Value);
  SetButtonOldStyled(!Flat() || FMouseOver || Focused());
  SyncMoneyFlat();
}

void THueSpinEdit::SetLineBorderActiveColor(TColor Value) {
  // The base goes first, since SyncMoneyFlat reads the colour back through its getter.
  TCustomElEdit::SetLineBorderActiveColor(Value);
  SyncMoneyFlat();
}

void THueSpinEdit::SetLineBorderInactiveColor(TColor Value) {
  TCustomElEdit::SetLineBorderInactiveColor(Value);
  SyncMoneyFlat();
}

void THueSpinEdit::SetUseXPThemes(bool Value) {
  TCustomElEdit::SetUseXPThemes(Value);
  if (FSpinButton) FSpinButton->SetUseXPThemes(Value);
}

void THueSpinEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL: {
      // Stays 3 if the system call fails.
      UINT lines = 3;
      SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      if (lines == 0) lines = 1;
      // The high word is signed: turning the wheel toward the user gives negative values.
      const int delta = static_cast<short>(HIWORD(Message.WParam));
      // Past 120 lines per notch (or one page per notch) a notch is one page step: the
      // line count would otherwise divide 120 down to zero.
      if (lines > 120) {
        if (delta / 120 != 0) {
          SetValue(FValue + delta / 120 * LargeIncrement);
          Change();
        }
      } else if (const int steps = delta / static_cast<int>(120 / lines); steps != 0) {
        // At 3 lines a step is 40 units, so a notch of 120 makes 3 steps and -120 makes -3. A
        // delta of 30 makes none and is not carried over. The divisor is cast to int because an
        // unsigned one would turn a negative delta into a huge number.
        SetValue(FValue + steps * FIncrement);
        Change();
      }
      return;
    }
    case WM_CUT:
    case WM_PASTE:
      if (!FAllowEdit) return;
      break;
    case WM_MBUTTONDOWN:
      if (CanFocus()) SetFocus();
      break;
    case WM_CONTEXTMENU:
      // A drag left running would keep changing the value while the menu is up.
      if (FSpinButton->DragActive()) FSpinButton->StopSpin();
      break;
    case CM_EXIT: {
      TCustomElEdit::WndProc(Message);
      if (FValueUndefined) {
        WriteValueText();
      } else {
        int v = 0;
        if (TryStrToInt(WideToAnsi(GetWideText()), v)) {
          SetValue(std::clamp(v, FMinValue, FMaxValue));
        } else {
          // Text that is no number, such as an empty field or a lone minus, falls back to the
          // minimum.
          SetValue(FMinValue);
        }
        // The text is the control's own again (a bad or empty one included).
        WriteValueText();
      }
      if (Flat() && !FMouseOver) SetButtonOldStyled(false);
      return;
    }
    case CM_MOUSEENTER:
      FMouseOver = true;
      SetButtonOldStyled(!(Flat() && FButtonThinFrame));
      break;
    case CM_MOUSELEAVE:
      FMouseOver = false;
      // With the mouse gone, focus alone can keep the old style; WM_KILLFOCUS tests the mouse in
      // the same way.
      SetButtonOldStyled(!Flat() || (!FButtonThinFrame && Focused()));
      break;
    case WM_SETFOCUS:
      TCustomElEdit::WndProc(Message);
      SetButtonOldStyled(!(Flat() && FButtonThinFrame));
      return;
    case WM_KILLFOCUS:
      TCustomElEdit::WndProc(Message);
      SetButtonOldStyled(!Flat() || (!FButtonThinFrame && FMouseOver));
      return;
    case CM_ENABLEDCHANGED:
      TCustomElEdit::WndProc(Message);
      // The button is a control with its own enabled state, so it has to be told.
      FSpinButton->SetEnabled(Enabled());
      Invalidate();
      return;
    default: break;
  }
  TCustomElEdit::WndProc(Message);
}
