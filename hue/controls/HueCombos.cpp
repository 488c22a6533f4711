// THueComboBox: the edit, its buttons and the drop-down list window, item selection and the
// keyboard and mouse that open and close it.
#include "hue/controls/HueCombos.h"

#include <algorithm>

#include "hue/HueFrmPers.h"
#include "platform/gui/Menus.h"
#include "platform/core/ScopeGuard.h"

// Builds a combo box out of an edit, two buttons and a list box that lives in a separate
// borderless pop-up form. Button clicks, shortcuts and presses on a read-only combo lead to
// ToggleDropDown, which places and shows the pop-up; CloseUp hides it and can accept the list's
// item. Selections made in the list come back through ListClick to ApplyItemIndex, which keeps the
// list, FItemIndex and the text together. FDroppedDown, FListUpdate and FTextSyncOff steer how the
// message handlers react while this goes on. The child objects must exist before the property
// writers are used, since many of them reach straight into the list or the buttons.
THueComboBox::THueComboBox(TComponent* AOwner) : TCustomElEdit(AOwner) {
  NotifyUserChangeOnly = true;
  SetMultiline(false);
  AutoSelect = true;
  TControlStyle style = ControlStyle();
  style.Exclude(csCaptureMouse);
  style.Exclude(csFixedHeight);
  SetControlStyle(style);
  FDropButton = new THueComboButton(this, false);
  FDropButton->OnClick = [this](TObject*) { DropButtonClick(); };
  FAltButton = new THueComboButton(this, true);
  FAltButton->SetVisible(false);
  FAltButton->OnClick = [this](TObject*) { AltButtonClick(); };
  FPopup = new TTrickyForm();
  FPopup->SetVisible(false);
  FPopup->SetBorderStyle(bsNone);
  auto* persist = new THueFormPersist(FPopup);
  persist->SetTopMost(true);
  FListBox = new THueComboListBox(this);
  // The list is constructed with the combo but parented to the pop-up, so it appears in that
  // window and not inside the edit.
  FListBox->SetParent(FPopup);
  FListBox->SetAlign(alClient);
  FListBox->OnClick = [this](TObject*) { ListClick(); };
}

THueComboBox::~THueComboBox() {
  Destroying();
  // The pop-up is a separate window, so it is hidden before the parts behind it are torn down.
  if (FDroppedDown && FPopup->HandleAllocated()) ShowWindow(FPopup->Handle(), SW_HIDE);
  delete FAltButton;
  // The pointers are cleared because SetEditRect and ButtonsRepaint test them and may still be
  // called while the inherited part is destroyed.
  FAltButton = nullptr;
  delete FDropButton;
  FDropButton = nullptr;
  delete FListBox;
  FListBox = nullptr;
  delete FPopup;
  FPopup = nullptr;
}

// ---------------------------------------------------------------------------------
// Items and the selected item

void THueComboBox::SetItemIndex(int Value) { ApplyItemIndex(Value, false); }

void THueComboBox::ApplyItemIndex(int Value, bool Force) {
  const TComponentState st = ComponentState();
  // While the form is being read the items may not be there yet, so the index is only stored,
  // unchecked; Loaded applies it later.
  if (st.Contains(csLoading) || st.Contains(csReading)) {
    FItemIndex = Value;
    return;
  }
  // Checked before anything is stored or sent, so a bad index leaves no trace.
  if (Value < -1 || Value >= FListBox->Items()->Count())
    throw EStringListError("List index out of bounds (" + std::to_string(Value) + ")");
  (void)Force;
  // Read before the list and the text change, so that handlers running during those calls cannot
  // alter the decision at the end.
  const bool fromList = FListSelection;
  TNotifyEvent click = FListBox->OnClick;
  // With the handler detached, setting the list's index cannot come back through ListClick and
  // enter this method again.
  FListBox->OnClick = nullptr;
  FListBox->SetItemIndex(Value);
  FListBox->OnClick = click;
  FItemIndex = Value;
  // With FTextSyncOff set the text leads and is left alone. Otherwise -1 clears the text only in a
  // read-only combo; an editable one keeps what was typed.
  if (!FTextSyncOff) {
    if (Value != -1) TCustomElEdit::SetText(FListBox->Items()->Strings(Value));
    else if (ReadOnly) TCustomElEdit::SetText(THueFString());
    SelectAll();
  }
  if (fromList) TCustomElEdit::Change();
}

void THueComboBox::SetReadOnly(bool Value) {
  ReadOnly = Value;
  TControlStyle style = ControlStyle();
  if (Value) {
    style.Exclude(csDoubleClicks);
    SetControlStyle(style);
  } else {
    style.Include(csDoubleClicks);
    SetControlStyle(style);
    // SetStyle calls back into this method, but FStyle is already csDropDown by then, so the next
    // SetStyle call returns at its equality test and the recursion ends.
    SetStyle(csDropDown);
  }
}

void THueComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  // Stored before SetReadOnly is called, because SetReadOnly(false) calls SetStyle again and
  // relies on finding the new value here.
  FStyle = Value;
  // Through the writer: a drop-down list takes no double clicks (each click toggles).
  SetReadOnly(Value != csDropDown);
  FListBox->SetStyle(Value == csOwnerDrawVariable ? lbOwnerDrawVariable : lbOwnerDrawFixed);
  // The style flags reach the window only through CreateParams, so an existing window has to be
  // made anew.
  if (HandleAllocated()) RecreateWnd();
}

void THueComboBox::SetCanDrop(bool Value) {
  FCanDrop = Value;
  FDropButton->KeepArrowColor = !Value;
  // The button needs both conditions; CM_ENABLEDCHANGED combines them the same way, so the two
  // places must stay in step.
  FDropButton->SetEnabled(Value && Enabled());
  if (!Value && FDroppedDown) CloseUp(false);
}

void THueComboBox::SetHorizontalScroll(bool Value) {
  if (Value == FListBox->HorizontalScroll()) return;
  FListBox->SetHorizontalScroll(Value);
  if (FDroppedDown) {
    const int d = GetSystemMetrics(SM_CYHSCROLL);
    FPopup->SetHeight(FPopup->Height() + (Value ? d : -d));
  }
}

void THueComboBox::SetUseBackground(bool Value) {
  TCustomElEdit::SetUseBackground(Value);
  FListBox->SetUseBackground(Value);
}

void THueComboBox::SetAltBtnGlyph(TBitmap* Value) {
  FAltButton->ButtonGlyph()->SetGlyph(Value);
  FAltButton->ButtonGlyph()->UpdateNumGlyphs();
  FAltButton->Invalidate();
}

void THueComboBox::SetAltBtnDrawFrame(bool Value) {
  FAltButton->DrawFrame = Value;
  FAltButton->Invalidate();
}

void THueComboBox::SetAltBtnVisible(bool Value) {
  FAltButton->SetVisible(Value);
  if (HandleAllocated()) {
    // SetEditRect lays out both buttons and the text area again, so a shown or hidden button
    // changes the room left for the text.
    SetEditRect(ClientRect());
    Invalidate();
  }
}

void THueComboBox::SetAltBtnWidth(int Value) {
  FAltButton->SetWidth(Value);
  if (HandleAllocated()) {
    SetEditRect(ClientRect());
    Invalidate();
  }
}

void THueComboBox::SetAltBtnPosition(TAlignment Value) {
  FAltBtnPosition = Value;
  if (HandleAllocated()) {
    SetEditRect(ClientRect());
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------
// Border writers: the drop button draws with the edit's border

void THueComboBox::ButtonsRepaint() {
  // The pointer test covers a border change that arrives after the destructor has deleted the
  // button.
  if (HandleAllocated() && FDropButton) FDropButton->Invalidate();
}

void THueComboBox::SetFlat(bool Value) {
  TCustomElEdit::SetFlat(Value);
  ButtonsRepaint();
}

void THueComboBox::SetLineBorderActiveColor(TColor Value) {
  TCustomElEdit::SetLineBorderActiveColor(Value);
  ButtonsRepaint();
}

void THueComboBox::SetLineBorderInactiveColor(TColor Value) {
  TCustomElEdit::SetLineBorderInactiveColor(Value);
  ButtonsRepaint();
}

void THueComboBox::SetActiveBorderType(THueFlatBorderType Value) {
  TCustomElEdit::SetActiveBorderType(Value);
  ButtonsRepaint();
}

void THueComboBox::SetInactiveBorderType(THueFlatBorderType Value) {
  TCustomElEdit::SetInactiveBorderType(Value);
  ButtonsRepaint();
}

// ---------------------------------------------------------------------------------
// Window

void THueComboBox::CreateParams(TCreateParams& Params) {
  TCustomElEdit::CreateParams(Params);
  // WS_CLIPCHILDREN keeps the combo's own painting off its child windows.
  Params.Style |= WS_CLIPCHILDREN | ComboBoxStyleFlags(FStyle);
}

void THueComboBox::CreateWnd() {
  TCustomElEdit::CreateWnd();
  // The list's window exists with the combo's, so clearing Items reaches the combo.
  FListBox->HandleNeeded();
}

void THueComboBox::DestroyWnd() {
  // Closed first, so that the separate pop-up does not stay on screen after the combo's window is
  // gone.
  if (FDroppedDown) CloseUp(false);
  TCustomElEdit::DestroyWnd();
}

void THueComboBox::Loaded() {
  TCustomElEdit::Loaded();
  if (FListBox->HandleAllocated()) FListBox->RecreateWnd();
  // The index stored during loading is applied now that the items are present; one outside the
  // list throws here, because the range check is no longer bypassed.
  const int stored = FItemIndex;
  FItemIndex = -2;  // forced even when equal
  ApplyItemIndex(stored, true);
}

void THueComboBox::SetEditRect(RECT R) {
  if (!HandleAllocated() || !FDropButton || !FAltButton) {
    TCustomElEdit::SetEditRect(R);
    return;
  }
  // Once both buttons exist the passed rectangle is ignored and the layout starts from the client
  // area. With a width of 200, a drop button of 17 and a right-hand alternate button of 20, the
  // buttons take 183 to 200 and 163 to 183, leaving 0 to 163 for text. With the alternate button
  // on the left, the text runs from 20 to 183.
  const RECT c = ClientRect();
  const int dw = FDropButton->Width();
  FDropButton->SetBoundsRect(RECT{c.right - dw, 0, c.right, c.bottom});
  RECT text = c;
  if (FDropButton->Visible()) text.right -= dw;
  if (FAltButton->Visible()) {
    const int aw = FAltButton->Width();
    if (FAltBtnPosition == taRightJustify) {
      FAltButton->SetBoundsRect(RECT{text.right - aw, 0, text.right, c.bottom});
      text.right -= aw;
    } else {
      FAltButton->SetBoundsRect(RECT{0, 0, aw, c.bottom});
      text.left = aw;
    }
  }
  TCustomElEdit::SetEditRect(text);
}

void THueComboBox::Paint() {
  // An owner-drawn combo with a selected item skips the inherited painting, so DrawItem is
  // responsible for the whole area. Without a selection the edit paints itself as usual.
  if (FItemIndex >= 0 && (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)) {
    // Set before the call so that the drawing code can find the canvas, which is not among
    // DrawItem's parameters.
    FDrawCanvas = Canvas();
    DrawItem(FItemIndex, RECT{0, 0, Width(), Height()}, TOwnerDrawState{odComboBoxEdit});
    return;
  }
  TCustomElEdit::Paint();
}

// ---------------------------------------------------------------------------------
// Events

void THueComboBox::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void THueComboBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  if (OnDrawItem) OnDrawItem(this, Index, Rect, State);
}

void THueComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void THueComboBox::DropButtonClick() {
  if (CanFocus() && !Focused()) SetFocus();
  ToggleDropDown();
}

void THueComboBox::AltButtonClick() {
  // Released before the event, so the button is not left down while the handler runs; the keyboard
  // shortcut comes through here too.
  FAltButton->SetDown(false);
  if (OnAltButtonClick) OnAltButtonClick(this);
}

void THueComboBox::ListClick() {
  // A click that leaves nothing selected in a non-empty list falls back to the first item.
  if (FListBox->ItemIndex() < 0 && FListBox->Items()->Count() > 0) FListBox->SetItemIndex(0);
  // While this is set CM_TEXTCHANGED returns at once, so the text written for the new item does
  // not trigger another synchronisation. The scope guard clears it even if SetItemIndex throws.
  FListUpdate = true;
  {
    auto endListUpdate = core::OnScopeExit([this] { FListUpdate = false; });
    SetItemIndex(FListBox->ItemIndex());
  }
  SetHorzOffset(0);
}

// Copies the list's selection into the combo, with an empty text when nothing is selected. It does
// not report the change itself; CloseUp calls Change afterwards.
void THueComboBox::AcceptListItem() {
  const int index = FListBox->ItemIndex();
  FItemIndex = index;
  TCustomElEdit::SetText(index >= 0 ? FListBox->Items()->Strings(index) : THueFString());
  if (AutoSelect && !GetWideText().empty()) SelectAll();
}

void THueComboBox::CollapseSelection() {
  if (!HandleAllocated()) return;
  // A start of -1 removes the selection; with the caret hidden as well, a read-only combo does not
  // look like an editable field.
  SendMessage(Handle(), 0xB1 /* EM_SETSEL */, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  HideCaret(Handle());
}

// ---------------------------------------------------------------------------------
// Dropping down and closing

void THueComboBox::ToggleDropDown() {
  if (FDroppedDown) {
    CloseUp(false);
    return;
  }
  if (!FCanDrop) {
    // The press may have left the button down, so it is raised again when dropping is not allowed.
    FDropButton->SetDown(false);
    return;
  }
  // Focus is taken before the list opens, since the combo closes the list whenever it loses focus.
  if (CanFocus() && !Focused()) SetFocus();
  if (ReadOnly) CollapseSelection();
  FDroppedDown = true;
  // Runs before the items are counted and measured, so a handler can still fill the list and have
  // the pop-up sized to fit.
  DropDown();
  const int width = FDropDownWidth > 0 ? FDropDownWidth : Width();
  const int count = FListBox->Items()->Count();
  // An empty list still gets one row. With 20 items of height 16 and a drop-down count of 8, the
  // rows take 128 pixels.
  const int rows = FListBox->ItemHeight() * (count == 0 ? 1 : std::min(count, FDropDownCount));
  const int height = rows + 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYHSCROLL);
  const POINT p = Parent() ? Parent()->ClientToScreen(POINT{Left(), Top()}) : POINT{Left(), Top()};
  // For a combo at x = 100, 150 wide, with a list 200 wide, taRightJustify gives x = 50 so that
  // the right edges meet; any other alignment gives 100.
  const int x = p.x + Width() - (FDropDownAlignment == taRightJustify ? width : Width());
  int y = p.y + Height();
  // Near the bottom of its monitor's work area the list opens above the combo.
  const RECT work = Screen->MonitorWorkAreaRect(RECT{p.x, p.y, p.x + Width(), p.y + Height()});
  // Subtracting both heights puts the list's bottom on the combo's top edge: with a top of 700, a
  // height of 21 and a list of 150, y goes from 721 to 550 when the work area ends at 800.
  if (y + height > work.bottom) y -= height + Height();
  if (AdjustDropDownPos) {
    if (TCustomForm* form = GetParentForm(this)) {
      const POINT origin = form->ClientToScreen(POINT{0, 0});
      const int clientTop = origin.y, clientBottom = origin.y + form->ClientHeight();
      if (y + height > clientBottom) {
        // Within the form the list moves up only if it then stays inside the client area;
        // otherwise it keeps its position.
        const int above = y - Height() - height;
        if (above >= clientTop) y = above;
      }
    }
  }
  TNotifyEvent click = FListBox->OnClick;
  // Showing the current item is not a choice by the user, so ListClick must not run for it.
  FListBox->OnClick = nullptr;
  FListBox->SetItemIndex(FItemIndex);
  FListBox->OnClick = click;
  FPopup->SetBounds(x, y, width, height);
  // SWP_NOACTIVATE leaves the focus in the combo; activating the pop-up would send WM_KILLFOCUS
  // here and close the list again.
  SetWindowPos(FPopup->Handle(), HWND_TOPMOST, x, y, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  FDropButton->SetDown(true);
  FPopup->SetVisible(true);
  SetWindowPos(FPopup->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void THueComboBox::CloseUp(bool Accept) {
  if (FPopup->HandleAllocated() && IsWindowVisible(FPopup->Handle())) {
    SetWindowPos(FPopup->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FPopup->SetVisible(false);
    // Cleared before the item is accepted, so a change handler already finds the combo closed.
    FDroppedDown = false;
    if (Accept) {
      AcceptListItem();
      TCustomElEdit::Change();
    }
  }
  // Repeated outside the test so that the flag and the button are reset even when the pop-up was
  // not visible.
  FDroppedDown = false;
  FDropButton->SetDown(false);
  FDropButton->Invalidate();
  DropDown();
}

// ---------------------------------------------------------------------------------
// Keys and typing

void THueComboBox::KeyDown(WORD& Key, TShiftState Shift) {
  const TShortCut sc = ShortCut(Key, Shift);
  // The test for 0 keeps a key without a shortcut value from matching an unassigned
  // ButtonShortcut. Setting Key to 0 marks the key as used, and these checks come first, so a
  // custom shortcut wins over the built-in keys.
  if (sc != 0 && sc == ButtonShortcut) {
    ToggleDropDown();
    Key = 0;
    return;
  }
  if (sc != 0 && sc == AltButtonShortcut) {
    AltButtonClick();
    Key = 0;
    return;
  }
  const bool alt = Shift.Contains(ssAlt), ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  if ((Key == VK_UP || Key == VK_DOWN) && alt && !ctrl && !shift) {
    ToggleDropDown();
    Key = 0;
    return;
  }
  // Up and Down change the item even while the list is closed; the page keys go to the list only
  // while it is open and otherwise reach the edit.
  if (Key == VK_UP || Key == VK_DOWN || (FDroppedDown && (Key == VK_PRIOR || Key == VK_NEXT))) {
    // The list moves its selection; its notification takes the item and fires OnChange.
    SendMessage(FListBox->Handle(), WM_KEYDOWN, Key, 0);
    Key = 0;
    return;
  }
  if (FDroppedDown && Key == VK_ESCAPE) {
    CloseUp(false);
    Key = 0;
    return;
  }
  if (FDroppedDown && Key == VK_RETURN) {
    CloseUp(true);
    Key = 0;
    return;
  }
  TCustomElEdit::KeyDown(Key, Shift);
}

// Completes the text from the part before the caret, taking the first item in list order that
// starts with it. With Alpha, Beta and Berlin in the list, typing Be yields Beta with the last two
// letters selected, so the next typed letter replaces them.
void THueComboBox::AutoComplete() {
  const THueFString text = GetWideText();
  const int start = std::min(GetSelStart(), static_cast<int>(text.size()));
  const THueFString prefix = text.substr(0, static_cast<size_t>(start));
  if (prefix.empty()) return;
  THueListBoxStrings* items = FListBox->Items();
  for (int i = 0; i < items->Count(); ++i) {
    const THueFString item = items->Strings(i);
    // WidePos counts from 1, so 1 means the item begins with the prefix, not merely contains it.
    if (WidePos(prefix, item) != 1) continue;
    TCustomElEdit::SetText(item);
    // The rest of the item selected with the caret after the prefix, where typing goes on.
    SendMessage(Handle(), 0xB1 /* EM_SETSEL */, item.size(), static_cast<LPARAM>(start));
    return;
  }
}

void THueComboBox::Click() {
  TCustomElEdit::Click();
  if (FDroppedDown) CloseUp(false);
}

bool THueComboBox::IsOwnPart(TControl* Control) const {
  return Control == this || Control == FDropButton || Control == FAltButton || Control == FListBox || Control == FPopup;
}

// ---------------------------------------------------------------------------------
// Messages

void THueComboBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      TCustomElEdit::WndProc(Message);
      // Runs after the edit has taken the character, so the prefix includes it. Character 8 is
      // Backspace, where completing would put back what was just deleted.
      if (AutoCompletion && !ReadOnly && Message.WParam != 8) AutoComplete();
      return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      TCustomElEdit::WndProc(Message);
      if (ReadOnly) CollapseSelection();
      return;
    case WM_GETDLGCODE:
      TCustomElEdit::WndProc(Message);
      // Asks the dialog to leave all keys to the combo while the list is open, so that Enter and
      // Escape act on the list.
      if (FDroppedDown) Message.Result |= DLGC_WANTALLKEYS;
      return;
    case CM_DIALOGKEY:
      if (FDroppedDown && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        CloseUp(Message.WParam == VK_RETURN);
        // Reports the key as handled, so the form's default or cancel button does not react to it
        // as well.
        Message.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED: {
      if (FListUpdate) return;
      THueListBoxStrings* items = FListBox->Items();
      // A read-only combo may show only one of its items, so a foreign text is replaced by the
      // selected one.
      if (ReadOnly && !FTextSyncOff && items->IndexOf(GetWideText()) == -1 && FItemIndex != -1)
        TCustomElEdit::SetText(items->Strings(FItemIndex));
      // Here the text decides the index, with -1 for a text not in the list. ApplyItemIndex leaves
      // the text alone in this mode, so no loop arises.
      if (FTextSyncOff) SetItemIndex(items->IndexOf(GetWideText()));
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      // Only a read-only combo acts as one large button; an editable one needs the press to place
      // its caret.
      if (!ReadOnly || ControlAtPos(pt, false)) break;  // the buttons take their own presses
      // Without double clicks (a read-only combo) a quick second press is a press.
      const bool dbl = Message.Msg == WM_LBUTTONDBLCLK && ControlStyle().Contains(csDoubleClicks);
      const TShiftState shift = dbl ? TShiftState{ssLeft, ssDouble} : TShiftState{ssLeft};
      // The inherited handler is bypassed on this path, so the clicked state is recorded by hand.
      if (ControlStyle().Contains(csClickEvents)) {
        TControlState cs = ControlState();
        cs.Include(csClicked);
        SetControlState(cs);
      }
      MouseDown(mbLeft, shift, pt.x, pt.y);
      if (!dbl) ToggleDropDown();
      CollapseSelection();
      Message.Result = 0;
      return;
    }
    case WM_LBUTTONUP: {
      const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
      for (THueComboButton* b : {FDropButton, FAltButton}) {
        // A release belongs to the button that took the press, even if the mouse has since moved
        // off it.
        if (b->PressedByMouse()) {
          b->MouseUpFromCombo(mbLeft, TShiftState{}, x, y);
          return;
        }
      }
      if (ReadOnly) {
        MouseUp(mbLeft, TShiftState{}, x, y);
        CollapseSelection();
        return;
      }
      break;
    }
    case WM_MOUSEWHEEL: {
      // One wheel notch is 120, and the cast to short keeps the sign. A delta of 240 gives 2 steps
      // and moves from item 5 to item 3; anything under a full notch does nothing.
      const int steps = static_cast<short>(HIWORD(Message.WParam)) / 120;
      if (steps == 0) return;
      const int count = FListBox->Items()->Count();
      if (FDroppedDown) {
        const int next = FListBox->ItemIndex() - steps;
        // A step past either end is dropped, not clamped. While open only the list's selection is
        // set here; closed, the combo's item changes directly.
        if (next >= 0 && next < count) FListBox->SetItemIndex(next);
      } else {
        const int next = FItemIndex - steps;
        if (next >= 0 && next < count) SetItemIndex(next);
      }
      Message.Result = 1;
      return;
    }
    case WM_SETCURSOR:
      if (ReadOnly) {
        ::SetCursor(Screen->Cursors(crArrow));
        Message.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS:
      TCustomElEdit::WndProc(Message);
      FDropButton->SetActive(true);
      if (ReadOnly) CollapseSelection();
      return;
    case WM_KILLFOCUS:
      TCustomElEdit::WndProc(Message);
      // Losing the focus dismisses the list without accepting; the handle test covers a window
      // that went away during the inherited handling.
      if (HandleAllocated()) CloseUp(false);
      FDropButton->SetActive(false);
      return;
    case CM_CANCELMODE:
      // LParam carries the control that caused the message; a press on the combo's own buttons,
      // list or pop-up must not close the list before it is handled.
      if (!IsOwnPart(reinterpret_cast<TControl*>(Message.LParam)) && FDroppedDown) CloseUp(false);
      return;
    case CM_ENABLEDCHANGED:
      TCustomElEdit::WndProc(Message);
      FDropButton->KeepArrowColor = !FCanDrop;
      FDropButton->SetEnabled(Enabled() && FCanDrop);
      return;
    case WM_CONTEXTMENU: {
      if (!ReadOnly) break;
      // A drop-down list has no edit menu: its own pop-up menu, or the inherited handling
      // for a point outside it.
      POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      // A menu asked for by keyboard arrives with -1, -1 in place of a mouse position, so the
      // combo's top-left corner is used.
      const bool keyboard = pt.x == -1 && pt.y == -1;
      const POINT client = keyboard ? POINT{0, 0} : ScreenToClient(pt);
      const RECT c = ClientRect();
      if (!keyboard && (client.x < 0 || client.y < 0 || client.x >= c.right || client.y >= c.bottom)) break;
      bool handled = false;
      DoContextPopup(client, handled);
      if (!handled && PopupMenu() && PopupMenu()->AutoPopup()) {
        const POINT at = keyboard ? ClientToScreen(POINT{0, 0}) : pt;
        PopupMenu()->SetPopupComponent(this);
        PopupMenu()->Popup(at.x, at.y);
      }
      Message.Result = 1;
      return;
    }
    case 0xCF:  // EM_SETREADONLY
      if (Message.WParam != 0) {
        if (Focused()) HideCaret(Handle());
        if (FTextSyncOff && FListBox->Items()->IndexOf(GetWideText()) == -1) TCustomElEdit::SetText(THueFString());
      }
      break;
    case WM_THEMECHANGED:
      RecreateWnd();
      Message.Result = 1;
      return;
    case CM_FONTCHANGED:
      TCustomElEdit::WndProc(Message);
      FListBox->SetFont(Font());
      FListBox->SelectedFont()->Assign(Font());
      // Set after Assign, which would otherwise overwrite the highlight colour with that of the
      // combo's font.
      FListBox->SelectedFont()->SetColor(clHighlightText);
      return;
    default: break;
  }
  TCustomElEdit::WndProc(Message);
}
