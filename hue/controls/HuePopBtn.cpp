// The windowed pop-up button: its styles, focus and default frames, keys, theming and action link.
#include "hue/controls/HuePopBtn.h"

#include "hue/HueSndMap.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"

namespace {

// The button-control numbers the button answers (the platform has no button class).
constexpr UINT HuePopBmSetStyle = 0x00F4;
constexpr WORD HuePopBnClicked = 0;

// Only the three modifier keys count; other members of the set, such as a pressed mouse button, do
// not make it false.
bool HuePopNoShift(TShiftState Shift) {
  return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

}  // namespace

TCustomElPopupButton::TCustomElPopupButton(TComponent* AOwner) : THueButtonEngine<THueButtonControl>(AOwner) {
  // Left and Top are passed back unchanged, so only the size is set here.
  SetBounds(Left(), Top(), 75, 25);
  SetTabStop(true);
  SetParentFont(true);
  SetUseXPThemes(true);
}

TCustomElPopupButton::~TCustomElPopupButton() { SetUseArrow(false); }

void TCustomElPopupButton::SetShowFocus(bool Value) {
  if (FShowFocus == Value) return;
  FShowFocus = Value;
  Invalidate();
}

void TCustomElPopupButton::SetDrawDefaultFrame(bool Value) {
  if (FDrawDefaultFrame == Value) return;
  FDrawDefaultFrame = Value;
  // The frame setting matters only on a default button, so others skip the repaint.
  if (FDefault) Invalidate();
}

void TCustomElPopupButton::SetDrawFocusFrame(bool Value) {
  if (FDrawFocusFrame == Value) return;
  FDrawFocusFrame = Value;
  if (Focused()) Invalidate();
}

void TCustomElPopupButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  // The form is told only once a window exists; before that, CreateWnd takes FDefault over into
  // FActive.
  if (HandleAllocated()) {
    if (TCustomForm* form = GetParentForm(this))
      form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  }
  if (FDrawDefaultFrame) Invalidate();
}

void TCustomElPopupButton::SetButtonStyle(bool IsDefault) {
  if (!HandleAllocated()) return;
  // The low four bits of a button's window style hold its type: 0 is a plain push button, 1 the
  // default one. With 0 stored and IsDefault true the message is sent with 1; with 1 stored
  // nothing is sent.
  const bool styleDefault = (GetWindowLongW(Handle(), GWL_STYLE) & 0xF) != 0;
  if (styleDefault != IsDefault) SendMessageW(Handle(), HuePopBmSetStyle, IsDefault ? 1 : 0, 1);
}

void TCustomElPopupButton::CreateWnd() {
  THueButtonEngine<THueButtonControl>::CreateWnd();
  // Starting value only: the next CM_FOCUSCHANGED recomputes FActive from the control that has the
  // focus.
  FActive = FDefault;
}

void TCustomElPopupButton::CreateThemeHandle() {
  THueButtonEngine<THueButtonControl>::CreateThemeHandle();
  // A second handle beside the one the base class manages, used for the arrow strip. It needs the
  // window, hence the HandleAllocated test.
  if (ThemesBound && HandleAllocated())
    FArrowTheme = OpenThemeData(Handle(), reinterpret_cast<const WCHAR*>(u"COMBOBOX"));
}

void TCustomElPopupButton::FreeThemeHandle() {
  if (FArrowTheme) CloseThemeData(FArrowTheme);
  // Cleared so that a repeated call cannot close the same handle twice.
  FArrowTheme = nullptr;
  THueButtonEngine<THueButtonControl>::FreeThemeHandle();
}

// ---------------------------------------------------------------------------------
// Keyboard

void TCustomElPopupButton::KeyDownMessage(TMessage& Message) {
  // Keys not used here go straight to the engine's WndProc; calling this class's own WndProc would
  // come back here without end.
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  const WORD key = static_cast<WORD>(Message.WParam);
  if (Focused() && HuePopNoShift(shift) && CanFocus()) {
    if (key == VK_SPACE) {
      // Holding Space repeats WM_KEYDOWN; the test keeps the sound from playing again on each
      // repeat. The click itself waits for KeyUpMessage.
      if (FState != 2) {
        FState = 2;
        PlaySound(DownSound);
      }
      Repaint();
      return;
    }
    // Unlike Space, Enter clicks on the key press, without a pressed state in between.
    if (key == VK_RETURN) {
      if (IsSwitch) {
        SetDown(!FDown);
        // FDown is read after the toggle: a switch that was down is now up, so it gets state 0 and
        // the up sound, while one just latched gets neither here.
        if (!FDown) {
          FState = 0;
          PlaySound(UpSound);
        }
      } else {
        FState = 0;
        PlaySound(UpSound);
      }
      // Repaint draws at once, so the new look is visible before the click handler runs, however
      // long that takes.
      Repaint();
      Click();
      return;
    }
  }
  // WM_GETDLGCODE claims all keys, so Escape arrives here; it is handed to the form as a dialog
  // key so that a button with Cancel set can answer it.
  if (key == VK_ESCAPE && HuePopNoShift(shift)) {
    if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, VK_ESCAPE, Message.LParam);
    return;
  }
  if (key == VK_DOWN && shift == TShiftState{ssAlt} && Enabled() && FUseArrow && FPullDownMenu &&
      FPullDownMenu->AutoPopup()) {
    DoClick(true);
    return;
  }
  THueButtonEngine<THueButtonControl>::WndProc(Message);
}

// Completes the press that KeyDownMessage began for Space: a switch toggles, any other button
// returns to state 0, then the click follows.
void TCustomElPopupButton::KeyUpMessage(TMessage& Message) {
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  if (Message.WParam == VK_SPACE && Focused() && HuePopNoShift(shift) && CanFocus()) {
    if (IsSwitch) {
      SetDown(!FDown);
      if (!FDown) {
        FState = 0;
        PlaySound(UpSound);
      }
    } else {
      FState = 0;
      PlaySound(UpSound);
    }
    Repaint();
    Click();
    return;
  }
  THueButtonEngine<THueButtonControl>::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Messages

void TCustomElPopupButton::WndProc(TMessage& Message) {
  using TEngine = THueButtonEngine<THueButtonControl>;
  switch (Message.Msg) {
    case WM_KEYDOWN: KeyDownMessage(Message); return;
    case WM_KEYUP: KeyUpMessage(Message); return;
    case WM_GETDLGCODE:
      TEngine::WndProc(Message);
      // Set after the engine has run, so its answer is replaced. Claiming all keys is what brings
      // Enter and Escape to KeyDownMessage.
      Message.Result = DLGC_BUTTON | DLGC_WANTALLKEYS;
      return;
    // Reports the background as erased; the control paints its whole face itself, and a separate
    // erase would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case ELM_PAINTSOWNBKGND:
    case ELM_GETBKGNDRECT: HueImageFormClientMessage(this, Message); return;
    case CM_DIALOGKEY: {
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      // Works without the focus: Enter fires the default button and Escape the cancel button.
      // Result 1 marks the key as handled; otherwise the message goes on to the engine.
      if (((Message.WParam == VK_RETURN && FDefault) || (Message.WParam == VK_ESCAPE && Cancel)) &&
          HuePopNoShift(shift) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_FOCUSCHANGED: {
      // LParam carries the newly active control; it is only compared, not dereferenced, so null
      // simply means not active.
      const bool active = reinterpret_cast<TWinControl*>(Message.LParam) == this;
      SetButtonStyle(active);
      if (active != FActive) {
        FActive = active;
        Invalidate();
      }
      break;
    }
    case CN_COMMAND:
      // Drops clicks while ClicksDisabled is set, as when the action link writes Checked, so that
      // a change of state does not run the action.
      if (ClicksDisabled) return;
      if (HIWORD(Message.WParam) == HuePopBnClicked) {
        Click();
        return;
      }
      break;
    case CM_ENTER:
    case CM_EXIT:
      // The engine handles the focus change first, and the repaint then shows the result.
      TEngine::WndProc(Message);
      Invalidate();
      return;
    default: break;
  }
  TEngine::WndProc(Message);
}

std::unique_ptr<TBasicActionLink> TCustomElPopupButton::CreateActionLink() {
  return std::make_unique<THuePopupButtonActionLink>(this);
}

void THuePopupButtonActionLink::SetImageIndex(int Value) {
  // FButton may be declared as a more general type; a button of another class is silently left
  // alone.
  if (auto* button = dynamic_cast<TCustomElPopupButton*>(FButton)) button->SetImageIndex(Value);
}

void THuePopupButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Taking the focus first lets the previous control finish its exit handling before the press
  // begins. With TabStop off, a click leaves the focus where it was.
  if (CanFocus() && TabStop()) SetFocus();
  TCustomElPopupButton::MouseDown(Button, Shift, X, Y);
}
