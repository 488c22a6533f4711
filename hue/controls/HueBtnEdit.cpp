// The button edit: making its two graphic buttons, laying them out inside the edit and passing
// their clicks, glyphs and hints on.
#include "hue/controls/HueBtnEdit.h"

#include "platform/core/CodePages.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

// Both buttons exist before any property setter or layout pass can need them, the main one visible
// and the alternate one hidden. From then on the edit is the single source of their look and
// place: border and theme setters push values into them, and SetEditRect positions them and gives
// the text what remains.
TCustomElButtonEdit::TCustomElButtonEdit(TComponent* AOwner) : TCustomElEdit(AOwner) {
  FButton = MakeButton(true);
  FAltButton = MakeButton(false);
  SetTabStop(true);
}

// Destroying comes first so that csDestroying is set while the buttons go, which makes SetEditRect
// leave them alone. Each pointer is cleared after its delete because the theme, layout and enable
// code tests it for null.
TCustomElButtonEdit::~TCustomElButtonEdit() {
  Destroying();
  delete FButton;
  FButton = nullptr;
  delete FAltButton;
  FAltButton = nullptr;
}

// The button gets a parent but no owner, so the destructor has to delete it.
THueGraphicButton* TCustomElButtonEdit::MakeButton(bool Main) {
  auto* b = new THueGraphicButton(nullptr);
  b->SetCursor(crArrow);
  b->SetParentColor(false);
  b->SetColor(clBtnFace);
  b->SetParent(this);
  b->SetWidth(15);
  b->SetFlat(false);
  b->SetAdjustSpaceForGlyph(false);
  // Disabled in the designer, so a press there does not act as a button click.
  if (ComponentState().Contains(csDesigning)) b->SetEnabled(false);
  b->SetVisible(Main);
  // The click goes through a virtual method, so a descendant can replace the reaction without
  // touching OnClick.
  if (Main) b->OnClick = [this](TObject*) { ButtonClick(); };
  else b->OnClick = [this](TObject*) { AltButtonClick(); };
  return b;
}

void TCustomElButtonEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

void TCustomElButtonEdit::AltButtonClick() {
  if (OnAltButtonClick) OnAltButtonClick(this);
}

// ---------------------------------------------------------------------------------
// Forwarded properties

void TCustomElButtonEdit::SetButtonGlyph(TBitmap* Value) { FButton->SetGlyph(Value); }

// The buttons hold wide text while these properties are 8-bit, so hints and the caption are
// converted on each read and write.
std::string TCustomElButtonEdit::ButtonHint() const { return WideToAnsi(FButton->Hint()); }
void TCustomElButtonEdit::SetButtonHint(const std::string& Value) { FButton->SetHint(AnsiToWide(Value)); }
std::string TCustomElButtonEdit::AltButtonHint() const { return WideToAnsi(FAltButton->Hint()); }
void TCustomElButtonEdit::SetAltButtonHint(const std::string& Value) { FAltButton->SetHint(AnsiToWide(Value)); }
std::string TCustomElButtonEdit::AltButtonCaption() const { return WideToAnsi(FAltButton->Caption()); }
void TCustomElButtonEdit::SetAltButtonCaption(const std::string& Value) { FAltButton->SetCaption(AnsiToWide(Value)); }

// Passes the whole client rectangle to SetEditRect, which works out the button bounds and text
// area afresh. Without a window there is nothing to measure, so the call does nothing.
void TCustomElButtonEdit::Relayout() {
  if (!HandleAllocated()) return;
  SetEditRect(ClientRect());
  Invalidate();
}

// The width is stored even while the button is hidden; showing it later runs the layout with the
// new value.
void TCustomElButtonEdit::SetButtonWidth(int Value) {
  FButton->SetWidth(Value);
  if (FButton->Visible()) Relayout();
}

void TCustomElButtonEdit::SetButtonVisible(bool Value) {
  FButton->SetVisible(Value);
  Relayout();
}

void TCustomElButtonEdit::SetAltButtonWidth(int Value) {
  FAltButton->SetWidth(Value);
  if (FAltButton->Visible()) Relayout();
}

void TCustomElButtonEdit::SetAltButtonVisible(bool Value) {
  FAltButton->SetVisible(Value);
  Relayout();
}

void TCustomElButtonEdit::SetAltButtonPosition(TLeftRight Value) {
  if (FAltButtonPosition == Value) return;
  FAltButtonPosition = Value;
  Relayout();
}

// ---------------------------------------------------------------------------------
// Look

void TCustomElButtonEdit::SyncButtonLook() {
  // The one-colour look needs a flat edit with line borders in both the active and the inactive
  // state; one line border alone is not enough. The colours are copied regardless, so they are
  // already right when the look switches on.
  const bool money = Flat() && ActiveBorderType() == fbtColorLineBorder && InactiveBorderType() == fbtColorLineBorder;
  for (THueGraphicButton* b : {FButton, FAltButton}) {
    b->SetMoneyFlat(money);
    b->SetMoneyFlatActiveColor(LineBorderActiveColor());
    b->SetMoneyFlatInactiveColor(LineBorderInactiveColor());
    b->SetMoneyFlatDownColor(LineBorderActiveColor());
  }
}

// The null tests let this run while a button does not exist.
void TCustomElButtonEdit::SetUseXPThemes(bool Value) {
  TCustomElEdit::SetUseXPThemes(Value);
  if (FButton) FButton->SetUseXPThemes(Value);
  if (FAltButton) FAltButton->SetUseXPThemes(Value);
}

// The inherited setter must run first, because SyncButtonLook reads the new value back from the
// edit. The four setters below depend on the same order.
void TCustomElButtonEdit::SetFlat(bool Value) {
  TCustomElEdit::SetFlat(Value);
  SyncButtonLook();
}

void TCustomElButtonEdit::SetLineBorderActiveColor(TColor Value) {
  TCustomElEdit::SetLineBorderActiveColor(Value);
  SyncButtonLook();
}

void TCustomElButtonEdit::SetLineBorderInactiveColor(TColor Value) {
  TCustomElEdit::SetLineBorderInactiveColor(Value);
  SyncButtonLook();
}

void TCustomElButtonEdit::SetActiveBorderType(THueFlatBorderType Value) {
  TCustomElEdit::SetActiveBorderType(Value);
  SyncButtonLook();
}

void TCustomElButtonEdit::SetInactiveBorderType(THueFlatBorderType Value) {
  TCustomElEdit::SetInactiveBorderType(Value);
  SyncButtonLook();
}

// ---------------------------------------------------------------------------------
// Layout

void TCustomElButtonEdit::SetEditRect(RECT R) {
  // Without a window or buttons, or during destruction, the rectangle is passed on unchanged.
  // Otherwise R is ignored and everything is derived from the client rectangle, so repeated calls
  // do not shrink the text area step by step.
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || !FButton || !FAltButton) {
    TCustomElEdit::SetEditRect(R);
    return;
  }
  const RECT c = ClientRect();
  const int cw = c.right, ch = c.bottom;
  const int mw = FButton->Width(), aw = FAltButton->Width();
  // A single border without 3-D is inside the client area: the buttons keep off it.
  const bool inset = BorderStyle() == bsSingle && !Ctl3D;
  const int h = inset ? GetSystemMetrics(SM_CYBORDER) : 0, v = inset ? GetSystemMetrics(SM_CXBORDER) : 0;
  // In a multi-line edit the bottom edge is limited to the button's width, so a 15-wide button in
  // a 100-high edit without inset ends at 15 instead of running down the whole side. A single-line
  // edit uses its full height.
  const auto bottom = [&](int width) { return Multiline() ? std::min(width, ch - v) : ch - v; };
  const bool mainOn = FButton->Visible(), altOn = FAltButton->Visible();
  // With a client width of 200, no inset, a main width of 15 and an alternate width of 20, the
  // main button spans 185 to 200 and an alternate one beside it 165 to 185.
  if (mainOn) FButton->SetBoundsRect(RECT{cw - mw - h, v, cw - h, bottom(mw)});
  if (altOn) {
    if (mainOn) {
      if (FAltButtonPosition == taRightJustify)
        FAltButton->SetBoundsRect(RECT{cw - mw - aw - h, v, cw - mw - h, bottom(aw)});
      else FAltButton->SetBoundsRect(RECT{h, v, aw + h, bottom(aw)});
    } else if (FAltButtonPosition == taRightJustify) {
      FAltButton->SetBoundsRect(RECT{cw - mw - h, v, cw, bottom(aw)});
    } else {
      FAltButton->SetBoundsRect(RECT{h, v, mw, bottom(aw)});
    }
  }
  // The text starts with the full inset area and loses the width of each visible button. The
  // alternate button also costs a gap of 2, so in the example above the text ends at 200 - 15 - 22
  // = 163.
  RECT text{h, v, cw - h, ch - v};
  if (mainOn) text.right -= mw;
  if (altOn) {
    if (FAltButtonPosition == taRightJustify) text.right -= aw + 2;
    else text.left += aw + 2;
  }
  // A visible custom scroll bar takes the right edge, so the buttons on that side move left by its
  // width. An alternate button on the left stays put.
  if (UseCustomScrollBars() && Multiline() && VertBar() && VertBar()->Visible()) {
    const int sw = VertBar()->Width();
    if (mainOn) FButton->SetLeft(FButton->Left() - sw);
    if (altOn && FAltButtonPosition == taRightJustify) FAltButton->SetLeft(FAltButton->Left() - sw);
  }
  TCustomElEdit::SetEditRect(text);
}

// ---------------------------------------------------------------------------------
// Keys and messages

void TCustomElButtonEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key != 0) {
    // A shortcut of 0 means none is assigned, so it never matches. A match needs a visible,
    // enabled button, and the inherited key handling is then skipped; otherwise the key is treated
    // as ordinary input.
    const TShortCut sc = ShortCut(Key, Shift);
    if (sc != 0 && sc == ButtonShortcut && FButton->Visible() && FButton->Enabled()) {
      FButton->Click();
      return;
    }
    if (sc != 0 && sc == AltButtonShortcut && FAltButton->Visible() && FAltButton->Enabled()) {
      FAltButton->Click();
      return;
    }
  }
  TCustomElEdit::KeyDown(Key, Shift);
}

void TCustomElButtonEdit::KeyPress(char16_t& Key) {
  // The inherited handler still sees Enter. In a single-line edit the character is then cleared,
  // since the native control would answer it with a beep.
  if (Key == 13) {
    TCustomElEdit::KeyPress(Key);
    if (!Multiline()) Key = 0;
    return;
  }
  TCustomElEdit::KeyPress(Key);
}

void TCustomElButtonEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
      if (Message.WParam == VK_ESCAPE && !shift && !ctrl && !alt) {
        // The form's cancel handling runs; the edit never sees the key.
        if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, VK_ESCAPE, Message.LParam);
        return;
      }
      // Ctrl+Enter is turned into a plain Enter character and sent straight to the window, so it
      // arrives in KeyPress without passing through KeyDown or the shortcut tests.
      if (Message.WParam == VK_RETURN && ctrl && !shift && !alt) {
        SendMessage(Handle(), WM_CHAR, VK_RETURN, Message.LParam);
        return;
      }
      break;
    }
    case WM_GETDLGCODE:
      TCustomElEdit::WndProc(Message);
      // A multi-line edit asks for all keys, otherwise the dialog handling would take Enter before
      // it could start a new line.
      if (Multiline()) Message.Result |= DLGC_WANTALLKEYS;
      return;
    case CM_ENABLEDCHANGED:
      TCustomElEdit::WndProc(Message);
      // The buttons repaint in the edit's state; their own Enabled stays.
      for (THueGraphicButton* b : {FButton, FAltButton})
        if (b) b->Perform(CM_ENABLEDCHANGED, 0, 0);
      return;
    default: break;
  }
  TCustomElEdit::WndProc(Message);
}
