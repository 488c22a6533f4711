// Wide hints: packing UTF-16 hints through the framework's 8-bit hint, and the hint window that
// measures and paints plain or HTML text.
#include "hue/controls/HueHintWnd.h"

#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/core/CodePages.h"

// Carries UTF-16 hints through an 8-bit hint string and shows them in a hint window as plain text
// or HTML. A control packs its text once with SetWideHint, and HueHintShow decides at show time
// whether the short part or the whole text goes out. The window measures a text, takes it as its
// wide caption while being placed on the desktop, and paints that caption. Measuring and painting
// hand the font and colours to the renderer before it prepares an HTML text.
std::string PackWideHint(const std::string& A, const std::u16string& W) {
  std::string s = A;
  s.reserve(A.size() + 2 * W.size() + 5);
  s += '\0';
  for (char16_t c : W) {
    // Low byte first: U+0416 is stored as 16 04. "Hi" packed with itself takes 2 + 1 + 4 + 4 = 11
    // bytes.
    s += static_cast<char>(c & 0xFF);
    s += static_cast<char>(c >> 8);
  }
  // The length 4 is needed: built from the bare literal, the string would end at the first NUL and
  // add nothing.
  s += std::string("\0\0\xFE\xFF", 4);
  return s;
}

std::string PackWideHint(const std::u16string& W) { return PackWideHint(WideToAnsi(W), W); }

void SetWideHint(TControl* Control, std::u16string& WideHint, const std::u16string& Value) {
  WideHint = Value;
  Control->SetHint(PackWideHint(Value));
}

void HueHintShow(THintInfo& HintInfo, const std::string& Hint, const std::u16string& WideHint) {
  if (WideHint.empty()) {
    HintInfo.HintStr.clear();
    return;
  }
  // HintStr equal to the short part means the framework is showing the short hint. Any other text
  // is replaced by the whole wide hint.
  const std::string s = GetShortHint(Hint);
  if (HintInfo.HintStr != s) HintInfo.HintStr = PackWideHint(WideToAnsi(WideHint), WideHint);
  else HintInfo.HintStr = PackWideHint(s, GetWideShortHint(WideHint));
}

// ---------------------------------------------------------------------------------

THueHintWindow::THueHintWindow(TComponent* AOwner) : THintWindow(AOwner), FRender(std::make_unique<THueHTMLRender>()) {
  FRender->OnImageNeeded = [this](TObject*, const std::u16string& Src, TBitmap*& Image) {
    TriggerImageNeeded(Src, Image);
  };
}

THueHintWindow::~THueHintWindow() = default;

// Without WithBackground the renderer keeps whatever background colour it was given before.
void THueHintWindow::SetRenderDefaults(bool WithBackground) {
  THueHTMLData* d = FRender->Data();
  d->DefaultColor = Font()->Color();
  if (WithBackground) d->DefaultBgColor = Color();
  d->Charset = Font()->Charset();
  d->DefaultStyle = Font()->Style();
  d->DefaultHeight = Font()->Height();
  d->DefaultFont = AnsiToWide(Font()->Name());
}

void THueHintWindow::CalcHintRectWide(int MaxWidth, const std::u16string& Text, RECT& R) {
  if (IsHTML) {
    SetRenderDefaults(true);
    FRender->PrepareText(Text, 0, false);
    // Two extra pixels here and two below: an HTML text of 100 x 16 gives a window of 106 x 20.
    R = RECT{0, 0, FRender->Data()->TextWidth, FRender->Data()->TextHeight + 2};
  } else {
    Canvas()->SetFont(Font());
    R = RECT{0, 0, MaxWidth, 0};
    // DrawTextWide gets a writable buffer, so a copy is passed and the caller's text stays
    // untouched.
    std::u16string buf = Text;
    DrawTextWide(Canvas()->Handle(), buf.data(), static_cast<int>(buf.size()), R,
                 DT_CALCRECT | DT_NOPREFIX | (FWordWrap ? DT_WORDBREAK : 0));
  }
  R.right += 6;
  R.bottom += 2;
}

RECT THueHintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void*) {
  RECT r;
  if (IsHTML) {
    CalcHintRectWide(MaxWidth, AnsiToWide(HintUpToNul(AHint)), r);
    return r;
  }
  // The 8-bit text is measured as the platform's DrawTextA would (UTF-8 here).
  Canvas()->SetFont(Font());
  r = RECT{0, 0, MaxWidth, 0};
  // Cutting at the NUL drops the packed UTF-16 part, which would otherwise be measured as text.
  const std::u16string t = AnsiToWide(HintUpToNul(AHint));
  DrawTextW(Canvas()->Handle(), t.c_str(), static_cast<int>(t.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | (FWordWrap ? DT_WORDBREAK : 0));
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THueHintWindow::ActivateHintWide(RECT R, const std::u16string& Text) {
  // Stops the CM_TEXTCHANGED raised by SetWideCaption from resizing the window to its own
  // measurement; R decides the size here.
  FActivating = true;
  SetWideCaption(Text);
  R.bottom += 4;
  int left = R.left, top = R.top;
  const int width = R.right - R.left, height = R.bottom - R.top;
  SetBounds(left, top, width, height);
  const RECT desk = Screen->DesktopRect();
  const int deskW = desk.right - desk.left, deskH = desk.bottom - desk.top;
  // A hint past the far edge is moved back: 100 wide at left 1900 on a 1920 wide desktop goes to
  // 1820. The near edges are tested last, so a hint larger than the desktop keeps its top left
  // corner in view.
  if (deskH < top + height) top = deskH - height;
  if (deskW < left + width) left = deskW - width;
  if (left < desk.left) left = desk.left;
  if (top < desk.top) top = desk.top;
  SetBounds(left, top, width, height);
  SetWindowPos(Handle(), HWND_TOPMOST, left, top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FActivating = false;
  Invalidate();
}

void THueHintWindow::ActivateHint(RECT Rect, const std::string& AHint) {
  // The bottom grows by 4 in the wide activation; the framework measured without it.
  Rect.bottom -= 4;
  ActivateHintWide(Rect, AnsiToWide(HintUpToNul(AHint)));
}

void THueHintWindow::SetWideCaption(const std::u16string& Value) {
  FWideCaption = Value;
  // Perform runs WndProc before it returns, so the window already has its new size afterwards.
  Perform(CM_TEXTCHANGED, 0, 0);
}

void THueHintWindow::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void THueHintWindow::WndProc(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) {
    if (!FActivating) {
      RECT r;
      CalcHintRectWide(10000, FWideCaption, r);
      SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
    }
    // The message ends here even while activating, so the inherited handler never sizes the window
    // by the 8-bit caption.
    return;
  }
  THintWindow::WndProc(Message);
}

void THueHintWindow::Paint() {
  RECT r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  r.left += 2;
  r.top += 2;
  Canvas()->SetFont(Font());
  if (IsHTML) {
    SetRenderDefaults(true);
    // Prepared again at each paint, because a measuring call may have left another text in the
    // renderer.
    FRender->PrepareText(FWideCaption, 0, false);
    FRender->DrawText(Canvas(), POINT{0, 0}, r, clNone);
  } else {
    std::u16string buf = FWideCaption;
    SetBkMode(Canvas()->Handle(), TRANSPARENT);
    DrawTextWide(Canvas()->Handle(), buf.data(), -1, r, DT_NOPREFIX | (FWordWrap ? DT_WORDBREAK : 0));
  }
}

void THueHintWindow::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueHTMLData* d = FRender->Data();
  d->DefaultColor = Font()->Color();
  d->DefaultStyle = Font()->Style();
  d->DefaultHeight = Font()->Height();
  d->DefaultFont = AnsiToWide(Font()->Name());
  const RECT r{2, 2, ClientWidth() - 2, ClientHeight() - 2};
  std::u16string href;
  // Paint insets the text by 2, so the point is shifted back: a click at (12, 7) is tested at (10,
  // 5). A click on a link is not passed to the inherited handler.
  if (IsHTML && FRender->IsCursorOverLink(POINT{X - 2, Y - 2}, POINT{0, 0}, r, href)) {
    DoLinkClick(href);
    return;
  }
  THintWindow::MouseDown(Button, Shift, X, Y);
}

void THueHintWindow::DoLinkClick(const std::u16string& HRef) {
  if (OnLinkClick) OnLinkClick(this, HRef);
}

void THueHintWindow::TriggerImageNeeded(const std::u16string& Src, TBitmap*& Image) {
  if (OnImageNeeded) OnImageNeeded(this, Src, Image);
}
