// THueSpinButton: its two halves, the auto-repeat while held, the draggable middle line and the
// painting in each style.
#include "hue/controls/HueSpinBtn.h"

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/Forms.h"

// Turns mouse input on two halves and the line between them into step and drag events, and paints
// the halves. A press fires once and starts a timer that fires again until MouseUp; a press on the
// line starts a drag, in which MouseMove reports a distance instead. WndProc follows the pointer
// over the line before the base dispatches the move, and routes interruptions such as a cancelled
// mouse mode to MouseUp, the one place that ends a press or drag. The pressed, hot and captured
// flags are shared by the mouse code and the painting.
THueSpinButton::THueSpinButton(TComponent* AOwner) : THueXPThemedControl(AOwner) {
  // The button captures the mouse itself: on a press, and while hovering the drag line.
  TControlStyle style = ControlStyle();
  style.Exclude(csCaptureMouse);
  SetControlStyle(style);
  SetBounds(0, 0, 16, 16);
}

THueSpinButton::~THueSpinButton() { FRepeatTimer.reset(); }

void THueSpinButton::Redraw() {
  // Without a window there is nothing to invalidate; the first paint reads the current fields
  // anyway.
  if (HandleAllocated()) Invalidate();
}

void THueSpinButton::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Redraw();
}

// Chooses the arrows that are drawn. Where the halves lie and which event each one fires depend on
// FButtonType.
void THueSpinButton::SetButtonDirection(THueSpinBtnDir Value) {
  if (FButtonDirection == Value) return;
  FButtonDirection = Value;
  if (!ComponentState().Contains(csLoading)) Redraw();
}

void THueSpinButton::SetButtonType(THueSpinBtnType Value) {
  if (FButtonType == Value) return;
  FButtonType = Value;
  if (!ComponentState().Contains(csLoading)) Redraw();
}

void THueSpinButton::SetUpArrowEnabled(bool Value) {
  if (FUpArrowEnabled == Value) return;
  FUpArrowEnabled = Value;
  // A disabled button draws both halves as disabled whatever this flag says, so its look does not
  // change.
  if (Enabled()) Redraw();
}

void THueSpinButton::SetDownArrowEnabled(bool Value) {
  if (FDownArrowEnabled == Value) return;
  FDownArrowEnabled = Value;
  if (Enabled()) Redraw();
}

void THueSpinButton::SetMoneyFlat(bool Value) {
  if (FMoneyFlat == Value) return;
  FMoneyFlat = Value;
  Redraw();
}

void THueSpinButton::SetMoneyFlatActiveColor(TColor Value) {
  if (FMoneyFlatActiveColor == Value) return;
  FMoneyFlatActiveColor = Value;
  // DrawHalf reads this colour only in the MoneyFlat style.
  if (FMoneyFlat) Redraw();
}

void THueSpinButton::SetMoneyFlatDownColor(TColor Value) {
  if (FMoneyFlatDownColor == Value) return;
  FMoneyFlatDownColor = Value;
  if (FMoneyFlat) Redraw();
}

void THueSpinButton::SetMoneyFlatInactiveColor(TColor Value) {
  if (FMoneyFlatInactiveColor == Value) return;
  FMoneyFlatInactiveColor = Value;
  if (FMoneyFlat) Redraw();
}

void THueSpinButton::SetOldStyled(bool Value) {
  if (FOldStyled == Value) return;
  FOldStyled = Value;
  Redraw();
}

void THueSpinButton::SetHint(const std::u16string& Value) { SetWideHint(this, FWideHint, Value); }

// ---------------------------------------------------------------------------------
// Geometry

RECT THueSpinButton::FirstHalf() {
  const RECT c = ClientRect();
  if (FButtonType == sbtUpDown) return RECT{0, 0, c.right, c.bottom / 2};
  return RECT{0, 0, c.right / 2, c.bottom};
}

RECT THueSpinButton::SecondHalf() {
  const RECT c = ClientRect();
  // With a height of 16 the first half covers rows 0 to 7 and this one 9 to 15, which leaves row 8
  // free between them.
  if (FButtonType == sbtUpDown) return RECT{0, c.bottom / 2 + 1, c.right, c.bottom};
  return RECT{c.right / 2 + 1, 0, c.right, c.bottom};
}

// Looks along one axis only and has no bounds: a point above or left of the button counts as
// First, one far beyond it as Second. Callers check for themselves whether the point is inside.
// With a height of 16, rows 8 and 9 are the line, so the line takes in the first row of the second
// half.
THueSpinButton::Zone THueSpinButton::ZoneAt(int X, int Y) {
  const RECT c = ClientRect();
  const int pos = FButtonType == sbtUpDown ? Y : X;
  const int mid = (FButtonType == sbtUpDown ? c.bottom : c.right) / 2;
  if (pos < mid) return Zone::First;
  if (pos <= mid + 1) return Zone::Line;
  return Zone::Second;
}

// ---------------------------------------------------------------------------------
// Mouse

void THueSpinButton::FireFirst() {
  // The first half counts up when stacked, down when side by side.
  const THueSpinEvent& e = FButtonType == sbtUpDown ? OnUpClick : OnDownClick;
  if (e) e(this, Increment);
}

void THueSpinButton::FireSecond() {
  // The mirror of FireFirst. Increment is passed unsigned by direction; the choice of event tells
  // up from down.
  const THueSpinEvent& e = FButtonType == sbtUpDown ? OnDownClick : OnUpClick;
  if (e) e(this, Increment);
}

void THueSpinButton::ShowSizeCursor() {
  if (ComponentState().Contains(csDesigning)) return;
  const TCursor sizing = FButtonType == sbtUpDown ? crSizeNS : crSizeWE;
  // Saving only when the cursor changes keeps a second call, as when a hover turns into a drag,
  // from storing the sizing cursor as the one to restore.
  if (Screen->Cursor() != sizing) {
    FSavedCursor = Screen->Cursor();
    Screen->SetCursor(sizing);
  }
}

void THueSpinButton::RestoreCursor() {
  // The test lets MouseUp call this after every press, including those that never changed the
  // cursor.
  if (Screen->Cursor() == crSizeNS || Screen->Cursor() == crSizeWE) Screen->SetCursor(FSavedCursor);
}

void THueSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || ComponentState().Contains(csDesigning)) return;
  const Zone z = ZoneAt(X, Y);
  if (z == Zone::Line) {
    if (!FUseDrag) return;
    ShowSizeCursor();
    FDragActive = true;
    // The base of the drag is 0 unless OnSpinStart supplies another, as the spin edit does with
    // its value.
    FDragStart = 0;
    if (OnSpinStart) OnSpinStart(this, FDragStart);
    SetMouseCapture(true);
    return;
  }
  if (z == Zone::First) {
    FUpPressed = true;
    // The first step comes at once, before capture and timer are set up.
    FireFirst();
  } else {
    FDownPressed = true;
    FireSecond();
  }
  // A handler may have ended the press (focus moved, the button freed its capture).
  if (!FUpPressed && !FDownPressed) return;
  SetMouseCapture(true);
  FCaptured = true;
  // The timer has no owner component because the unique_ptr frees it. Its existence also marks a
  // held half for TrackDragLine and WM_CONTEXTMENU.
  FRepeatTimer = std::make_unique<TTimer>(nullptr);
  FRepeatTimer->SetInterval(HueSpinFirstDelay);
  FRepeatTimer->SetOnTimer([this](TObject* Sender) { RepeatTick(Sender); });
  Redraw();
}

void THueSpinButton::RepeatTick(TObject*) {
  if (!FRepeatTimer) return;
  // Shortens the first delay to the repeat delay. It has to come before the event, whose handler
  // may end the press and free the timer. Held for one second, a half fires at 0, 400, 500 and so
  // on up to 1000 ms, about eight times.
  FRepeatTimer->SetInterval(HueSpinRepeatDelay);
  if (FUpPressed) FireFirst();
  else if (FDownPressed) FireSecond();
}

void THueSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || ComponentState().Contains(csDesigning)) return;
  RestoreCursor();
  // Freed before the capture is given up, so no further step can follow the release.
  FRepeatTimer.reset();
  SetMouseCapture(false);
  FCaptured = false;
  if (FDragActive) {
    // A drag presses no half, so there is nothing to repaint.
    FDragActive = false;
  } else {
    FUpPressed = FDownPressed = false;
    Redraw();
  }
}

void THueSpinButton::StopSpin() { MouseUp(mbLeft, TShiftState{}, 0, 0); }

void THueSpinButton::MouseMove(TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseMove(Shift, X, Y);
  if (FDragActive) {
    if (!OnSpinDrag) return;
    // The offset is measured from the middle of the button, not from the press, and upward or
    // rightward counts as more. With a width of 40, an increment of 1 and a start of 10, X = 25
    // gives 10 + (25 - 20) = 15. Stacked with a height of 16, Y = -12 gives 10 + (8 + 12) = 30.
    const double d = FButtonType == sbtLeftRight ? FDragStart + Increment * (X - ClientWidth() / 2)
                                                 : FDragStart + Increment * (ClientHeight() / 2 - Y);
    OnSpinDrag(this, d);
    return;
  }
  const RECT c = ClientRect();
  // While captured, the mouse reports points outside the button, which ZoneAt would still assign
  // to a half.
  const bool inside = X >= 0 && Y >= 0 && X < c.right && Y < c.bottom;
  const Zone z = ZoneAt(X, Y);
  const bool up = inside && z == Zone::First, down = inside && z == Zone::Second;
  if (up != FUpHot || down != FDownHot) {
    FUpHot = up;
    FDownHot = down;
    Redraw();
  }
}

// Shows the sizing cursor over the line. The mouse is captured during the hover so that moves keep
// arriving once the pointer has left the button, and the cursor can be put back.
void THueSpinButton::TrackDragLine(int X, int Y) {
  const RECT c = ClientRect();
  const bool across = FButtonType == sbtUpDown ? X >= 0 && X < c.right : Y >= 0 && Y < c.bottom;
  const bool onLine = across && ZoneAt(X, Y) == Zone::Line && (FButtonType == sbtUpDown ? Y >= 0 : X >= 0);
  if (onLine && !FCaptured && !FDragActive && FUseDrag) {
    SetMouseCapture(true);
    FCaptured = true;
    ShowSizeCursor();
  } else if (!onLine && FCaptured && !FDragActive) {
    // A running timer means a half is being held: its capture must last until MouseUp, or the
    // release could be missed and the steps would go on.
    if (!FRepeatTimer) {
      SetMouseCapture(false);
      FCaptured = false;
    }
    RestoreCursor();
  }
}

void THueSpinButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      // Client coordinates are signed; with the mouse captured they can be negative, and unsigned
      // words would read -1 as 65535.
      TrackDragLine(static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam)));
      break;
    case WM_MOUSEWHEEL:
      // The button has no use for the wheel: whatever it sits in scrolls.
      if (Parent() && Parent()->HandleAllocated()) {
        // In a spin edit this arrives at THueSpinEdit::WndProc, which turns the notches into
        // steps.
        Message.Result = SendMessage(Parent()->Handle(), WM_MOUSEWHEEL, Message.WParam, Message.LParam);
        return;
      }
      break;
    case WM_CONTEXTMENU:
      if (FRepeatTimer) {
        POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
        // The message carries screen coordinates, while MouseUp takes client ones.
        p = ScreenToClient(p);
        MouseUp(mbLeft, TShiftState{}, p.x, p.y);
      }
      break;
    case WM_CANCELMODE:
      THueXPThemedControl::WndProc(Message);
      // Windows sends this when, for instance, a message box opens. The button-up may then never
      // arrive, and the timer would go on stepping.
      if (FDragActive || FUpPressed || FDownPressed) StopSpin();
      return;
    case CM_MOUSELEAVE:
      THueXPThemedControl::WndProc(Message);
      FUpHot = FDownHot = false;
      // Only these two styles paint a hot half differently.
      if (IsThemeApplied() || FMoneyFlat) Redraw();
      return;
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FWideHint);
      return;
    case CM_EXIT:
    case CM_ENABLEDCHANGED:
      THueXPThemedControl::WndProc(Message);
      Redraw();
      return;
    default: break;
  }
  THueXPThemedControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Painting

void THueSpinButton::DrawHalf(HDC DC, const RECT& R, bool First) {
  const bool pressed = First ? FUpPressed : FDownPressed;
  const bool hot = First ? FUpHot : FDownHot;
  if (IsThemeApplied() && HueThemeApi.DrawThemeBackground) {
    // The parts of the SPIN theme class are 1 up, 2 down, 3 up and 4 down for horizontal buttons.
    // The left half is therefore 4, in line with FireFirst, which counts down when the halves are
    // side by side.
    const int part = FButtonDirection == sbdUpDown ? (First ? 1 : 2) : (First ? 4 : 3);
    const bool arrowOn = First ? FUpArrowEnabled : FDownArrowEnabled;
    // Disabled wins over pressed, and pressed over hot.
    const int state = !Enabled() || !arrowOn ? 4 : pressed ? 3 : hot ? 2 : 1;
    RECT clip = Canvas()->ClipRect();
    HueThemeApi.DrawThemeBackground(Theme(), DC, part, state, &R, &clip);
    return;
  }
  if (FMoneyFlat) {
    const TColor line = pressed ? FMoneyFlatDownColor : hot ? FMoneyFlatActiveColor : FMoneyFlatInactiveColor;
    DrawFlatBorder(DC, R, line, clBtnFace, false, false, HueAllBorderSides, fbtColorLineBorder);
  } else if (!FFlat || pressed) {
    // In the flat style a half has no frame until it is pressed.
    DrawButtonFrameSys(DC, R, FOldStyled, pressed);
  }
  // A four-pixel arrow at the centre of the half, narrowed by one pixel at the right.
  const COLORREF c = ColorToRGB(Enabled() ? clBtnText : clBtnShadow);
  const int cx = R.left + (R.right - 1 - R.left) / 2, cy = R.top + (R.bottom - R.top) / 2;
  if (FButtonDirection == sbdUpDown) {
    // Three pixels in a row and a tip beside them. In a first half of 16 by 8, cx is 7 and cy is
    // 4: the row is x 6 to 8 at y 4 with the tip at y 3, pointing up. In the second half the tip
    // lies below its row.
    const int row = First ? cy : cy - 1, tip = First ? cy - 1 : cy;
    for (int x = cx - 1; x <= cx + 1; ++x) SetPixel(DC, x, row, c);
    SetPixel(DC, cx, tip, c);
  } else {
    const int col = First ? cx : cx - 1, tip = First ? cx - 1 : cx;
    for (int y = cy - 1; y <= cy + 1; ++y) SetPixel(DC, col, y, c);
    SetPixel(DC, tip, cy, c);
  }
}

void THueSpinButton::Paint() {
  HDC dc = Canvas()->Handle();
  const RECT first = FirstHalf(), second = SecondHalf();
  Canvas()->Brush()->SetColor(clBtnFace);
  // The fill also covers the gap between the halves, which neither DrawHalf call is given.
  Canvas()->FillRect(ClientRect());
  DrawHalf(dc, first, true);
  DrawHalf(dc, second, false);
}
