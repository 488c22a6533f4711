// TUniCustomLabel, TUniButton, TUniCustomCheckBox and TUniCustomGroupBox.
#include "uni/UniGraphics.h"
#include "uni/UniMenus.h"
#include "uni/UniStdCtrls.h"

namespace {

// The label's text drawn (or measured, with DT_CALCRECT) on a device context whose font
// is already the label's.
void DrawLabelText(HDC DC, std::u16string Text, RECT& Rect, UINT Flags, bool ShowAccelChar, bool Enabled,
                   TColor FontColor) {
  // Measured, an empty text or a lone "&" would be no line high.
  if ((Flags & DT_CALCRECT) && (Text.empty() || (ShowAccelChar && Text == u"&"))) Text += u' ';
  // Without this flag an "&" in the text would vanish and underline the character after it.
  if (!ShowAccelChar) Flags |= DT_NOPREFIX;
  SetBkMode(DC, TRANSPARENT);
  // Disabled text is drawn twice, a light copy one pixel right and down and then the dark one over
  // it. Measuring skips this, so a label has the same size in both states.
  if (!Enabled && !(Flags & DT_CALCRECT)) {
    RECT lit = Rect;
    OffsetRect(&lit, 1, 1);
    SetTextColor(DC, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &lit, Flags);
    SetTextColor(DC, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(DC, ColorToRGB(FontColor));
  }
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &Rect, Flags);
}

}  // namespace

// ---------------------------------------------------------------------------------
// TUniCustomLabel

void TUniCustomLabel::DoDrawText(RECT& Rect, UINT Flags) {
  // The font goes to the canvas before its handle is taken, because DrawLabelText measures and
  // draws with whatever font the device context holds.
  Canvas()->Font()->Assign(Font());
  DrawLabelText(Canvas()->Handle(), GetLabelText(), Rect, Flags, ShowAccelChar(), Enabled(), Font()->Color());
}

void TUniCustomLabel::Paint() {
  RECT r = ClientRect();
  if (!FTransparent) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
  }
  // Cleared only after the background is filled, since the fill needs the solid brush.
  Canvas()->Brush()->SetStyle(bsClear);
  const UINT flags = TextFlags();
  // The height is measured on a copy, so r keeps its full width for the alignment flags. With a
  // client height of 40 and a text height of 16, the text starts at 24 for the bottom layout and
  // at 12 for the centred one.
  if (FLayout != tlTop) {
    RECT calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    r.top = FLayout == tlBottom ? r.bottom - h : (r.top + r.bottom - h) / 2;
  }
  DoDrawText(r, flags);
}

// Measures on a memory device context, so no painting has to be under way. When wrapping, the
// width is fixed and only the height grows; otherwise the width starts at 0 and DT_CALCRECT
// extends it. Without a parent the two results are left untouched.
bool TUniCustomLabel::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (!Parent()) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
  DrawLabelText(dc, GetLabelText(), r, TextFlags() | DT_CALCRECT, ShowAccelChar(), true, Font()->Color());
  // The font belongs to the label, so it is taken out of the context before the context is
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  NewWidth = r.right;
  NewHeight = r.bottom;
  return true;
}

void TUniCustomLabel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    TWinControl* target = FocusControl();
    // A label takes no focus itself: its accelerator moves the focus to the linked control. A
    // result of 1 marks the character as used.
    if (target && Enabled() && ShowAccelChar() &&
        IsCaptionAccelerator(static_cast<char16_t>(Message.WParam), GetLabelText()) && target->CanFocus()) {
      target->SetFocus();
      Message.Result = 1;
    }
    return;
  }
  TUniControlPart<TCustomLabel>::Dispatch(Message);
}

// ---------------------------------------------------------------------------------
// Buttons and check boxes

void TUniButton::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsCaptionAccelerator(static_cast<char16_t>(Message.WParam), Caption()) && CanFocus()) {
      Click();
      Message.Result = 1;
    }
    return;
  }
  TUniCaptionedPart<TButton>::WndProc(Message);
}

void TUniCustomCheckBox::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsCaptionAccelerator(static_cast<char16_t>(Message.WParam), Caption()) && CanFocus()) {
      SetFocus();
      // Setting the focus runs other handlers, which can move it elsewhere; the box changes state
      // only if it really received the focus.
      if (Focused()) Toggle();
      Message.Result = 1;
    }
    return;
  }
  TUniCaptionedPart<TCustomCheckBox>::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// TUniCustomGroupBox

void TUniCustomGroupBox::Dispatch(TMessage& Message) {
  // A character that does not match goes on to the base class here, while the label, the button
  // and the check box stop it.
  if (Message.Msg == CM_DIALOGCHAR && IsCaptionAccelerator(static_cast<char16_t>(Message.WParam), Caption()) &&
      CanFocus()) {
    SelectNext(nullptr, true, true);
    Message.Result = 1;
    return;
  }
  TUniCaptionedPart<TCustomGroupBox>::Dispatch(Message);
}

void TUniCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  // Measured from a fixed character, so the frame sits at the same height with or without a
  // caption.
  const int h = WideCanvasTextHeight(c, u"0");
  // Two frames one pixel apart give the etched look. With h 16 and a box of 100 by 60, the light
  // one is (1, 8, 100, 60) and the dark one (0, 7, 99, 59), so both stay inside the box.
  RECT frame{0, h / 2 - 1, Width(), Height()};
  ++frame.left;
  ++frame.top;
  c->Brush()->SetColor(clBtnHighlight);
  c->FrameRect(frame);
  OffsetRect(&frame, -1, -1);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(frame);
  std::u16string caption = Caption();
  if (caption.empty()) return;
  HDC dc = c->Handle();
  // Starts with no width; the measuring call moves the right edge. Filling this rectangle then
  // wipes out the piece of frame behind the caption.
  RECT text{8, 0, 8, h};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_CALCRECT);
  c->Brush()->SetColor(Color());
  c->FillRect(text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE);
}
