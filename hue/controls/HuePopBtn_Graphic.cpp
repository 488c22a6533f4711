// The window-less graphic button: caption, hint, transparency, theming and the mouse over its
// parent's window.
#include <algorithm>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"

// ---------------------------------------------------------------------------------
// The window-less base

THueGraphicButtonControl::THueGraphicButtonControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

THueGraphicButtonControl::~THueGraphicButtonControl() = default;

void THueGraphicButtonControl::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  // The wide caption is stored before SetText, so code that runs on CM_TEXTCHANGED already finds
  // the new value. The base control gets a narrow copy.
  FCaption = Value;
  SetText(WideToAnsi(Value));  // brings CM_TEXTCHANGED
}

void THueGraphicButtonControl::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void THueGraphicButtonControl::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  TControlStyle style = ControlStyle();
  // An opaque control promises to cover its whole area, so the parent need not paint behind it.
  // The style must change before Repaint, or the background would be handled by the old rule.
  if (Value) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  Repaint();
}

void THueGraphicButtonControl::SetTextDrawType(THueTextDrawType Value) {
  if (FTextDrawType == Value) return;
  FTextDrawType = Value;
  Invalidate();
}

void THueGraphicButtonControl::SetMoneyFlat(bool Value) {
  if (FMoneyFlat == Value) return;
  FMoneyFlat = Value;
  Invalidate();
}

// The MoneyFlat colours repaint only while they are used.
#define HUE_GRAPHIC_MONEY_COLOUR(Setter, Field)         \
  void THueGraphicButtonControl::Setter(TColor Value) { \
    if (Field == Value) return;                         \
    Field = Value;                                      \
    if (FMoneyFlat) Invalidate();                       \
  }
// The value is stored even while FMoneyFlat is off, so it shows once that is turned on.
HUE_GRAPHIC_MONEY_COLOUR(SetMoneyFlatActiveColor, FMoneyFlatActiveColor)
HUE_GRAPHIC_MONEY_COLOUR(SetMoneyFlatInactiveColor, FMoneyFlatInactiveColor)
HUE_GRAPHIC_MONEY_COLOUR(SetMoneyFlatDownColor, FMoneyFlatDownColor)
#undef HUE_GRAPHIC_MONEY_COLOUR

void THueGraphicButtonControl::SetUseXPThemes(bool Value) {
  if (FUseXPThemes == Value) return;
  // The flag is stored before the handles are touched, because the button's CreateThemeHandle
  // reads it and opens nothing while it is false. Without theme support only the flag changes.
  FUseXPThemes = Value;
  if (!ThemesBound) return;
  if (Value) CreateThemeHandle();
  else FreeThemeHandle();
  Invalidate();
}

void THueGraphicButtonControl::SetChangeDisabledText(bool Value) {
  if (FChangeDisabledText == Value) return;
  FChangeDisabledText = Value;
  // The setting concerns disabled text, so an enabled button looks the same and needs no repaint.
  if (!Enabled()) Invalidate();
}

void THueGraphicButtonControl::SetShortcutsEnabled(bool Value) {
  if (FShortcutsEnabled == Value) return;
  FShortcutsEnabled = Value;
  Invalidate();
}

// Does nothing at this level; the graphic button has its own pair that opens and closes the theme
// data.
void THueGraphicButtonControl::CreateThemeHandle() {}
void THueGraphicButtonControl::FreeThemeHandle() {}

// ---------------------------------------------------------------------------------
// The graphic button

TCustomElGraphicButton::TCustomElGraphicButton(TComponent* AOwner)
    : THueButtonEngine<THueGraphicButtonControl>(AOwner) {
  SetBounds(Left(), Top(), 23, 22);
  // Must come before the three shadow colours, which a colour change would overwrite.
  SetColor(clBtnFace);
  // The shadow colours' streaming defaults; a colour change derives them anew.
  FShadowBtnHighlight = 0xF7F7F5;
  FShadowBtnShadow = 0x767A60;
  FShadowBtnDkShadow = 0x595C48;
  CreateThemeHandle();
  // Every message of the utility window goes to the button's own window procedure.
  FUtilityWnd = AllocateHWnd([this](TMessage& Message) { WindowProc(Message); });
}

TCustomElGraphicButton::~TCustomElGraphicButton() {
  // The utility window goes first, since its messages are passed to this object's window procedure
  // and must not arrive while the object is being taken apart.
  if (FUtilityWnd) DeallocateHWnd(FUtilityWnd);
  FUtilityWnd = nullptr;
  FreeThemeHandle();
}

void TCustomElGraphicButton::CreateThemeHandle() {
  // Closing the old handles first lets this be called again, as on a theme change, without leaking
  // them. If themes are off, both handles stay null, and DrawThemedBackground then paints nothing.
  FreeThemeHandle();
  if (!ThemesBound || !FUseXPThemes) return;
  const std::u16string face = GetThemedClassName(), arrow = GetArrowThemedClassName();
  // No window is passed because the control has none. A class unknown to the theme gives a null
  // handle, which counts as unthemed.
  FTheme = OpenThemeData(nullptr, reinterpret_cast<const WCHAR*>(face.c_str()));
  FArrowTheme = OpenThemeData(nullptr, reinterpret_cast<const WCHAR*>(arrow.c_str()));
}

void TCustomElGraphicButton::FreeThemeHandle() {
  if (FTheme) CloseThemeData(FTheme);
  if (FArrowTheme) CloseThemeData(FArrowTheme);
  // Cleared so that a repeated call finds nothing to close and the drawing code sees that no theme
  // is open.
  FTheme = nullptr;
  FArrowTheme = nullptr;
}

void TCustomElGraphicButton::DrawThemedBackground(TCanvas* ACanvas) {
  if (FTransparent || !FTheme) return;
  const RECT r = ClientRect();
  DrawThemeBackground(FTheme, ACanvas->Handle(), GetThemePartID(), 0, &r, nullptr);
}

// Messages come both from the control itself and from the utility window. Cases that return have
// dealt with the message; those that break leave it to the engine.
void TCustomElGraphicButton::WndProc(TMessage& Message) {
  using TEngine = THueButtonEngine<THueGraphicButtonControl>;
  switch (Message.Msg) {
    case CM_DIALOGKEY: {
      if (!FShortcutsEnabled) break;
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      const bool noShift = !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
      // Enter works for the default button and Escape for the cancel button, each without Shift,
      // Ctrl or Alt. A result of 1 reports the key as used; otherwise the engine still gets the
      // message.
      if (noShift && ((Message.WParam == VK_RETURN && FDefault) || (Message.WParam == VK_ESCAPE && Cancel))) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_DIALOGCHAR:
      if (FShortcutsEnabled && IsAccel(static_cast<WORD>(Message.WParam), WideToAnsi(FCaption))) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_HINTSHOW:
      // The engine fills in the hint data first, and HueHintShow then works on the result with the
      // wide hint.
      TEngine::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    case WM_THEMECHANGED:
      if (ThemesBound && FUseXPThemes) {
        // Handles opened under the former theme no longer fit, so they are closed and opened anew
        // before the repaint.
        CreateThemeHandle();
        Invalidate();
      }
      Message.Result = 1;
      return;
    case CN_COMMAND:
      // The action link sets ClicksDisabled while it changes the checked state, so a command
      // caused by that change is swallowed here and does not count as a click.
      if (ClicksDisabled) return;
      break;
    default: break;
  }
  TEngine::WndProc(Message);
}

void TCustomElGraphicButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  // No help context here, and the caption and hint are wide.
  if (auto* custom = dynamic_cast<TCustomAction*>(Sender))
    if (!CheckDefaults || !GetChecked()) SetChecked(custom->Checked());
  // A TAction is also a TCustomAction and so passes through both blocks. Its narrow caption and
  // hint are widened for the button.
  if (auto* action = dynamic_cast<TAction*>(Sender)) {
    SetEnabled(action->Enabled());
    SetVisible(action->Visible());
    SetHint(AnsiToWide(action->Hint()));
    SetCaption(AnsiToWide(action->Caption()));
    SetImageIndex(action->ImageIndex());
    SetDown(action->Checked());
  }
}

// Makes the framework use the link type below, whose methods compare and set wide strings.
std::unique_ptr<TBasicActionLink> TCustomElGraphicButton::CreateActionLink() {
  return std::make_unique<THueGraphicButtonActionLink>(this);
}

// ---------------------------------------------------------------------------------
// The graphic button's action link

bool THueGraphicButtonActionLink::IsCaptionLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return action && FButton->Caption() == AnsiToWide(action->Caption());
}

bool THueGraphicButtonActionLink::IsCheckedLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return TControlActionLink::IsCheckedLinked() && action && FButton->GetChecked() == action->Checked();
}

bool THueGraphicButtonActionLink::IsHintLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return action && FButton->Hint() == AnsiToWide(action->Hint());
}

void THueGraphicButtonActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FButton->SetCaption(AnsiToWide(Value));
}

void THueGraphicButtonActionLink::SetChecked(bool Value) {
  if (!IsCheckedLinked()) return;
  // Changing the checked state can bring a CN_COMMAND, which would look like a user's click;
  // WndProc drops it while this flag is set. The scope guard clears the flag on every way out,
  // including an exception.
  FButton->ClicksDisabled = true;
  auto enableClicks = core::OnScopeExit([this] { FButton->ClicksDisabled = false; });
  FButton->SetChecked(Value);
}

void THueGraphicButtonActionLink::SetHint(const std::string& Value) {
  // The button's wide hint changes only while it is linked, but the base class is told in either
  // case.
  if (IsHintLinked()) FButton->SetHint(AnsiToWide(Value));
  TControlActionLink::SetHint(Value);
}

void THueGraphicButtonActionLink::SetImageIndex(int Value) {
  if (FButton) FButton->SetImageIndex(Value);
}
