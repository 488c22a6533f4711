// TCustomLabel, TButton, TCustomCheckBox, TRadioButton and TCustomGroupBox.
#include <algorithm>
#include <cwctype>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Draws and runs the caption-bearing controls: labels and group boxes paint themselves, while push
// buttons, check boxes and radio buttons wrap a system "BUTTON" window. The fields hold the state,
// so a setter works before the window exists; CreateParams and CreateWnd carry the state into each
// new window. Clicks come back as CN_COMMAND and end in Click, directly or through a state change.
// Accelerators arrive as CM_DIALOGCHAR, are tested with IsAccel, and set Result to 1 when taken.
// Captions are UTF-8 and pass through this conversion before they are measured, drawn or compared.
std::u16string ButtonsWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

}  // namespace

// Only the first single "&" decides. "Save && E&xit" skips the doubled pair, which stands for a
// literal ampersand, and then compares with "x"; "R&&D" has no accelerator. A trailing "&" has
// nothing after it, and the loop bound leaves it out.
bool IsAccel(char16_t Key, const std::string& Caption) {
  std::u16string w = ButtonsWide(Caption);
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] != u'&') continue;
    if (w[i + 1] == u'&') {
      ++i;
      continue;
    }
    return std::towupper(w[i + 1]) == std::towupper(Key);
  }
  return false;
}

// ---------------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = TControlStyle{csReplicatable, csSetCaption, csClickEvents, csDoubleClicks};
  FWidth = 65;
  FHeight = 17;
  FAutoSize = true;
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

// Wrapping changes the measured size, so the label is resized as well as repainted; alignment and
// layout only move the text inside the same bounds.
void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  AdjustSize();
  Invalidate();
}

// The label does not own the control it points to. The free notification lets Notification clear
// the pointer when that control is destroyed, so the old registration is dropped before the new
// one is made.
void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// Paint and CanAutoSize both use these flags, so the text is measured the way it is drawn. A flag
// added in only one of them would let the size and the drawing disagree.
UINT TCustomLabel::TextFlags() const {
  UINT f = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
  f |= FWordWrap ? DT_WORDBREAK : DT_SINGLELINE;
  if (!FShowAccelChar) f |= DT_NOPREFIX;
  return f;
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  // The background is filled by now; from here on the text must not paint a box behind itself.
  c->Brush()->SetStyle(bsClear);
  HDC dc = c->Handle();
  std::u16string t = ButtonsWide(Caption());
  UINT flags = TextFlags();
  // The block of text stands where Layout says.
  if (FLayout != tlTop) {
    // DT_CALCRECT overwrites its rectangle, so a copy is measured and only the top of r moves.
    // With a client height of 40 and text 16 high, tlBottom starts at 24 and tlCenter at 12.
    RECT calc = r;
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    r.top = FLayout == tlBottom ? r.bottom - h : (r.top + r.bottom - h) / 2;
  }
  SetBkMode(dc, TRANSPARENT);
  // Disabled text looks engraved: a highlight copy goes one pixel right and down, then the
  // shadow-coloured text is drawn over it. The order matters, as the second drawing must cover the
  // first.
  if (!Enabled()) {
    RECT lit = r;
    OffsetRect(&lit, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &lit, flags);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
  }
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, flags);
}

// Measures on a memory DC, so the label needs no window of its own or paint in progress. Without a
// parent it declines to give a size.
bool TCustomLabel::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (!Parent()) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  std::u16string t = ButtonsWide(Caption());
  // An empty caption is measured as a space, so the label keeps the height of one line.
  if (t.empty()) t = u" ";
  // With word wrap the current width is the limit at which lines break; without it the rectangle
  // starts at zero width and DT_CALCRECT extends it to the text.
  RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, TextFlags() | DT_CALCRECT);
  // The font belongs to Font(), so it is taken out of the DC before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  NewWidth = r.right;
  NewHeight = r.bottom;
  return true;
}

void TCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // The inherited handling comes first, so that the measuring and repainting after it see the
      // change already processed.
      TGraphicControl::Dispatch(m);
      AdjustSize();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(static_cast<char16_t>(m.WParam), Caption()) &&
          FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        m.Result = 1;
      }
      return;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

// ---------------------------------------------------------------------------------
// TButtonControl

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner), FBrush(std::make_unique<TBrush>()) {
  FColor = clBtnFace;
}

void TButtonControl::CreateWnd() {
  TWinControl::CreateWnd();
  // A new window starts with the system font, so the control's font is sent each time a window is
  // made.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

void TButtonControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSTATIC: m.Result = ControlColorAnswer(this, m, FBrush.get()); return;
    case CM_FONTCHANGED:
      TWinControl::WndProc(m);
      if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
      return;
    case WM_LBUTTONDBLCLK:
      // A double click is a second press for buttons.
      m.Msg = WM_LBUTTONDOWN;
      break;
    default: break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption};
  FWidth = 75;
  FHeight = 25;
  FTabStop = true;
}

void TButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  // A focused button already has the default look; WM_KILLFOCUS applies the new FDefault when the
  // focus leaves.
  if (HandleAllocated() && !Focused()) SetButtonStyle(Value);
}

void TButton::SetButtonStyle(bool ADefault) {
  if (!HandleAllocated()) return;
  DWORD style = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  // The type bits are compared first, so a button that already has the look is not redrawn.
  if ((GetWindowLongPtrW(FHandle, GWL_STYLE) & BS_TYPEMASK) != style) SendMessageW(FHandle, BM_SETSTYLE, style, TRUE);
}

void TButton::Click() {
  // The form's result is set before the inherited Click, so code run by the click can still change
  // it.
  if (TCustomForm* f = GetParentForm(this); f && FModalResult != mrNone) f->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) Click();
      return;
    case CM_DIALOGKEY: {
      // Enter belongs to the focused button, else to the default one; Escape to Cancel.
      TCustomForm* f = GetParentForm(this);
      auto* focusedButton = f ? dynamic_cast<TButton*>(f->ActiveControl()) : nullptr;
      // A focused button takes Enter even if another is Default: with the focus on Help, Enter
      // clicks Help and not OK. With the focus in an edit, the Default button takes it.
      bool enter = m.WParam == VK_RETURN && (focusedButton ? focusedButton == this : FDefault);
      bool escape = m.WParam == VK_ESCAPE && FCancel;
      // Enter or Escape with Shift, Ctrl or Alt held is left alone, and Result stays as it was.
      if ((enter || escape) && KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
        Click();
        m.Result = 1;
      }
      return;
    }
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<char16_t>(m.WParam), Caption()) && CanFocus()) {
        Click();
        m.Result = 1;
      }
      return;
    // The focused button wears the default look, matching the rule that it takes Enter; losing the
    // focus returns it to its own FDefault.
    case WM_SETFOCUS: SetButtonStyle(true); break;
    case WM_KILLFOCUS: SetButtonStyle(FDefault); break;
    default: break;
  }
  TButtonControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 97;
  FHeight = 17;
  FTabStop = true;
}

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // BS_3STATE is not an automatic style: the window reports a click but does not change its mark.
  // Toggle picks the next state and SetState sends it back, so FState stays the one source.
  Params.Style |= BS_3STATE;
  if (FAlignment == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // The cast relies on TCheckBoxState having the order of BST_UNCHECKED, BST_CHECKED and
  // BST_INDETERMINATE (0, 1, 2).
  SendMessageW(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCustomCheckBox::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // The text side is a style chosen in CreateParams, so a new window is made; CreateWnd then
  // restores the check mark.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  if (HandleAllocated()) SendMessageW(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
  // A change made by code runs Click just as the user's does, but not while the component is
  // loading. Setting the current state again returns early and runs nothing.
  if (!ComponentState().Contains(csLoading)) Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it, a box grayed by
// code still leaves that state, for checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<char16_t>(m.WParam), Caption()) && CanFocus()) {
        SetFocus();
        // The focus may not have arrived here, for instance if it was moved on while changing;
        // then the state is kept, though the key still counts as taken.
        if (Focused()) Toggle();
        m.Result = 1;
      }
      return;
    default: break;
  }
  TButtonControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TRadioButton

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // Not the automatic style either: SetChecked, not the window, moves the mark and clears the
  // others.
  Params.Style |= BS_RADIOBUTTON;
  if (FAlignment == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (HandleAllocated()) RecreateWnd();
}

// FChecked is set first, and the siblings are cleared by calling this method with false, which
// returns before the loop and Click. If A is checked and B gets true, B gains the mark and the tab
// stop, A loses both, and only B runs Click. The group is the parent's direct children, so radio
// buttons in a nested group box are separate.
void TRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Only the checked button of a group is reached by Tab.
  SetTabStop(Value);
  if (HandleAllocated()) SendMessageW(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!Value) return;
  if (FParent)
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->Controls(i)); other && other != this)
        other->SetChecked(false);
  if (!ComponentState().Contains(csLoading)) Click();
}

void TRadioButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
      else if (HIWORD(m.WParam) == BN_DOUBLECLICKED) DblClick();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<char16_t>(m.WParam), Caption()) && CanFocus()) {
        SetFocus();
        SetChecked(true);
        m.Result = 1;
      }
      return;
    case WM_SETFOCUS:
      // Reached by the arrow keys, a radio button checks itself.
      TButtonControl::WndProc(m);
      // A negative key state means the mouse button is down. Then the focus came with a press, and
      // the check waits for BN_CLICKED.
      if (GetKeyState(VK_LBUTTON) >= 0 && !FChecked) SetChecked(true);
      return;
    default: break;
  }
  TButtonControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csSetCaption, csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 105;
  FColor = clBtnFace;
}

// Keeps child controls below the caption and inside the frame. If the inherited call leaves (0, 0,
// 185, 105) and the font is 13 high, the result is (1, 14, 184, 104).
void TCustomGroupBox::AdjustClientRect(RECT& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Rect.top += FontTextHeight(Font()->Handle());
  InflateRect(&Rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  std::u16string t = ButtonsWide(Caption());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The frame's top edge runs through the middle of the caption line: a text height of 16 puts it
  // at 8.
  RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (t.empty()) return;
  // The rectangle starts with no width and DT_CALCRECT extends it. For text 40 wide it becomes 8
  // to 48, is widened to 52 and filled to break the frame, and the text starts at 10, leaving two
  // pixels on each side.
  RECT tr{8, 0, 8, tm.tmHeight};
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_SINGLELINE | DT_CALCRECT);
  tr.right += 4;
  c->FillRect(tr);
  tr.left += 2;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_SINGLELINE);
}

void TCustomGroupBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<char16_t>(m.WParam), Caption()) && CanFocus()) {
        // The accelerator moves the focus to a control inside the box, searching forward among the
        // tab stops from the start. Characters that do not match go on to the inherited Dispatch.
        SelectNext(nullptr, true, true);
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}
