#include <algorithm>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Menus.h"

TCustomElGraphicButton::TCustomElGraphicButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  // The button decides itself when a release clicks.
  SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csOpaque, csDoubleClicks, csReflector});
  SetBounds(Left(), Top(), 23, 22);
  SetColor(clBtnFace);
  Font()->SetColor(clBtnText);
  FGlyph = std::make_unique<THueButtonGlyph>();
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  // Every message of the utility window goes to the button's own window procedure.
  FUtilityWnd = AllocateHWnd([this](TMessage& Message) { UtilityWndProc(Message); });
}

TCustomElGraphicButton::~TCustomElGraphicButton() {
  if (FUtilityWnd) DeallocateHWnd(FUtilityWnd);
  FGlyph.reset();
}

void TCustomElGraphicButton::UtilityWndProc(TMessage& Message) { WindowProc(Message); }

void TCustomElGraphicButton::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  SetText(WideToAnsi(Value));  // brings CM_TEXTCHANGED
}

void TCustomElGraphicButton::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void TCustomElGraphicButton::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

void TCustomElGraphicButton::SetChangeDisabledText(bool Value) {
  if (FChangeDisabledText == Value) return;
  FChangeDisabledText = Value;
  if (FState == 1) Invalidate();
}

void TCustomElGraphicButton::SetShortcutsEnabled(bool Value) {
  if (FShortcutsEnabled == Value) return;
  FShortcutsEnabled = Value;
  Invalidate();
}

void TCustomElGraphicButton::Click() { DoClick(false); }

void TCustomElGraphicButton::DoClick(bool Arrow) {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  if (Arrow) {
    if (OnArrowClick) OnArrowClick(this);
  } else {
    TGraphicControl::Click();
    Invalidate();
  }
  if (PullDownMenu && (Arrow || !UseArrow)) DoPullMenu();
}

void TCustomElGraphicButton::DoPullMenu() {
  PullDownMenu->SetPopupComponent(this);
  PullDownMenu->SetAutoPopup(true);
  const POINT origin = ClientToScreen(POINT{0, 0});
  POINT p{};
  switch (PopupPlace) {
    case ppDown:
      p = POINT{origin.x - 1, origin.y + Height()};
      break;
    case ppRight:
      p = POINT{origin.x + Width(), origin.y - 1};
      break;
    case ppTop:
      p = POINT{origin.x - 1, origin.y - GetSystemMetrics(SM_CYMENU) * PullDownMenu->Items()->Count()};
      break;
  }
  p.x = std::max<LONG>(p.x, 0);
  p.y = std::max<LONG>(p.y, 0);
  if (PullDownMenu->OnPopup) PullDownMenu->OnPopup(PullDownMenu);
  TrackPopupMenu(PullDownMenu->Handle(), TPM_RIGHTBUTTON, p.x, p.y, 0, FUtilityWnd, nullptr);
  FState = 0;
  Invalidate();
}

void TCustomElGraphicButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // No focus is taken.
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  if (UseArrow && X >= Width() - (FFlat ? 11 : 15)) {
    FState = 4;
    Invalidate();
    DoClick(true);
    return;
  }
  FState = 2;
  FTracking = true;
  Invalidate();
}

void TCustomElGraphicButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  const bool inside = X >= 0 && X < Width() && Y >= 0 && Y <= Height();
  const int wanted = inside ? 2 : 0;
  if (wanted != FState) {
    FState = wanted;
    Invalidate();
  }
}

void TCustomElGraphicButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FTracking || Button != mbLeft) return;
  FTracking = false;
  FState = 0;
  Invalidate();
  if (X >= 0 && X < Width() && Y >= 0 && Y <= Height()) DoClick(false);
}

void TCustomElGraphicButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGKEY: {
      if (!FShortcutsEnabled) break;
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      const bool noShift = !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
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
    case CM_TEXTCHANGED:
      FMultiLine = FCaption.find(u"\r\n") != std::u16string::npos;
      Invalidate();
      return;
    case CM_MOUSEENTER:
      TGraphicControl::WndProc(Message);
      if (Enabled()) {
        FHot = true;
        Invalidate();
      }
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::WndProc(Message);
      FHot = false;
      Invalidate();
      return;
    case WM_EXITMENULOOP:
      if (FUtilityWnd) PostMessageW(FUtilityWnd, CancelPulldownMessage(), 0, 0);
      return;
    case CM_HINTSHOW:
      TGraphicControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    default:
      if (Message.Msg == CancelPulldownMessage() && Message.Msg != 0) {
        FTracking = false;
        FHot = false;
        FState = 0;
        Perform(CM_MOUSELEAVE, 0, 0);
        return;
      }
      break;
  }
  TGraphicControl::WndProc(Message);
}

void TCustomElGraphicButton::Paint() {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  if (!Enabled())
    FState = 1;
  else if (FState == 1)
    FState = 0;
  TBitmap off;
  off.SetSize(w, h);
  TCanvas* c = off.Canvas();
  // The parent's pixels under the button first.
  c->CopyRect(RECT{0, 0, w, h}, Canvas(), RECT{0, 0, w, h});
  c->Brush()->SetColor(Color());
  c->FillRect(RECT{0, 0, w, h});
  RECT r{0, 0, w, h};
  int arrowWidth = 0;
  if (UseArrow) {
    arrowWidth = GetArrowSize();
    r.right -= arrowWidth;
  }
  const bool pressed = FState == 2 || FState == 3;
  const bool disabled = FState == 1;
  if (!FFlat || pressed || (FHot && !disabled) || ComponentState().Contains(csDesigning))
    DrawButtonFrame(c->Handle(), r, !FFlat && !pressed, pressed, Color(), false);
  if (UseArrow) {
    const RECT strip{r.right, 0, r.right + arrowWidth, h};
    DrawButtonFrame(c->Handle(), strip, false, FState == 4, Color(), false);
    DrawArrow(c, 3, strip, Font()->Color(), !disabled);
  }
  r.right += arrowWidth;
  InflateRect(&r, -2, -2);
  c->SetFont(Font());
  const POINT offset = pressed ? POINT{1, 1} : POINT{0, 0};
  FGlyph->Draw(c, r, offset, FCaption, blGlyphLeft, -1, 4, FState, FState, taCenter, true, FMultiLine, false, true,
               true, arrowWidth, tdtNormal, Color(), false, nullptr, 1, 1, FShortcutsEnabled, false, false, nullptr,
               FChangeDisabledText);
  BitBlt(Canvas()->Handle(), 0, 0, w, h, c->Handle(), 0, 0, SRCCOPY);
}
