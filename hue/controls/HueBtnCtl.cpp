// THueButtonControl: the shared caption, hint, transparency, flat colours, keyboard cues and action
// link of the Hue buttons.
#include "hue/controls/HueBtnCtl.h"

#include <algorithm>

#include "hue/HueTools.h"
#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinGdi.h"

// Supplies the base class for Hue buttons, its action link, and free helpers for painting and for
// swapping shared images. Window messages enter through WndProc, which handles accelerators, hints
// and moves itself and hands the rest to the base class, then passes area-repaint requests on when
// the button is transparent. Property setters compare first and repaint, notify or recreate the
// window only on a change. Action updates arrive through ActionChange or the link and end in the
// same setters, with narrow text widened on the way.
UINT ELM_REPAINTAREA() {
  static const UINT message = RegisterWindowMessageA("ELM_REPAINTAREA");
  return message;
}

// WParam points to a RECT in the parent's client coordinates and LParam to the sending control, so
// both must stay alive while the message is handled. The WM_NULL test covers a failed
// registration, whose id of 0 would otherwise match WM_NULL.
void RepaintTransparentArea(TWinControl* Control, const TMessage& Message) {
  if (Message.Msg != ELM_REPAINTAREA() || Message.Msg == WM_NULL || !Message.WParam ||
      reinterpret_cast<TControl*>(Message.LParam) == Control)
    return;
  RECT r{};
  const RECT bounds = Control->BoundsRect();
  if (IntersectRect(&r, reinterpret_cast<const RECT*>(Message.WParam), &bounds) && Control->HandleAllocated()) {
    // Moves the overlap into the control's own coordinates: at Left 10, Top 20, an overlap of (10,
    // 20, 50, 50) becomes (0, 0, 40, 30).
    OffsetRect(&r, -Control->Left(), -Control->Top());
    InvalidateRect(Control->Handle(), &r, TRUE);
    Control->Update();
  }
}

// The cell's bottom-left pixel names the transparent colour, so every pixel of that colour in the
// cell is left out. Only DestRect's top-left corner is used; the size comes from SrcRect, so
// nothing is stretched.
void DrawGlyphCell(TCanvas* Canvas, TBitmap* Glyph, const RECT& DestRect, const RECT& SrcRect) {
  HDC src = Glyph->Canvas()->Handle();
  const int w = SrcRect.right - SrcRect.left, h = SrcRect.bottom - SrcRect.top;
  const COLORREF transparent = GetPixel(src, SrcRect.left, SrcRect.bottom - 1);
  TransparentBlt(Canvas->Handle(), DestRect.left, DestRect.top, w, h, src, SrcRect.left, SrcRect.top, w, h,
                 transparent);
}

// The defaults must be set before PrepareText, because the layout is measured with them. The width
// of 0 is not read, since wrapping is off.
void PrepareHTMLCaption(THueHTMLRender* Render, TFont* Font, TColor DefaultColor, const std::u16string& Text) {
  THueHTMLData* d = Render->Data();
  d->DefaultColor = DefaultColor;
  d->DefaultBgColor = clNone;
  d->DefaultStyle = Font->Style();
  d->DefaultHeight = Font->Height();
  d->DefaultFont = AnsiToWide(Font->Name());
  d->Charset = Font->Charset();
  Render->PrepareText(Text, 0, false);
}

// Detaches from the old list before the field is overwritten, as the field is the only way back to
// it. Null just detaches, and passing the same list again registers it afresh.
void SwapImageList(TComponent* Client, TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link) {
  if (Field) {
    Field->UnRegisterChanges(Link);
    Field->RemoveFreeNotification(Client);
  }
  Field = Value;
  if (Field) {
    Field->RegisterChanges(Link);
    Field->FreeNotification(Client);
  }
}

void SwapImageForm(TComponent* Client, THueImageForm*& Field, THueImageForm* Value, TImgFormChangeLink* Link) {
  if (Field) {
    Field->UnregisterChanges(Link);
    Field->RemoveFreeNotification(Client);
  }
  Field = Value;
  if (Field) {
    Field->RegisterChanges(Link);
    Field->FreeNotification(Client);
  }
}

namespace {

// The memory DC, bitmap and clip region of one double-buffered paint, released on every path.
class HuePaintBuffer {
public:
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with it would be monochrome too. An empty client area still gets one pixel each
  // way.
  HuePaintBuffer(int Width, int Height) {
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, std::max(Width, 1), std::max(Height, 1));
    ReleaseDC(nullptr, screen);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  // The old bitmap goes back first, because a bitmap cannot be deleted while selected into a DC.
  ~HuePaintBuffer() {
    SelectClipRgn(dc_, nullptr);
    if (region_) DeleteObject(region_);
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HuePaintBuffer(const HuePaintBuffer&) = delete;
  HuePaintBuffer& operator=(const HuePaintBuffer&) = delete;
  HDC dc() const { return dc_; }
  void Clip(const RECT& R) {
    region_ = CreateRectRgnIndirect(&R);
    SelectClipRgn(dc_, region_);
  }

private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  HRGN region_ = nullptr;
};

}  // namespace

// A message that already carries a DC goes straight to Inherited. Otherwise Inherited is called
// with a WM_PAINT whose WParam is the buffer's DC, and must draw there rather than call
// BeginPaint.
void PaintDoubleBuffered(TWinControl* Control, TMessage& Message, const std::function<void(TMessage&)>& Inherited) {
  if (Message.WParam) {
    Inherited(Message);
    return;
  }
  const RECT client = Control->ClientRect();
  HuePaintBuffer buffer(client.right, client.bottom);
  PAINTSTRUCT ps;
  HWND wnd = Control->Handle();
  HDC dc = BeginPaint(wnd, &ps);
  // Runs even if painting throws, so the update region is validated and the DC released.
  const auto done = core::OnScopeExit([&] { EndPaint(wnd, &ps); });
  RECT clip{};
  if (GetClipBox(dc, &clip) == NULLREGION || IsRectEmpty(&clip)) {
    clip = client;
  } else {
    // Grows the box by one pixel on each side: (10, 10, 50, 30) becomes (9, 9, 51, 31).
    clip = RECT{clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1};
  }
  buffer.Clip(clip);
  // The background is erased into the buffer, so the window never shows an erased but unpainted
  // state.
  Control->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer.dc()), 0);
  TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(buffer.dc()), 0, 0};
  Inherited(inner);
  SelectClipRgn(buffer.dc(), nullptr);
  BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, buffer.dc(), clip.left, clip.top,
         SRCCOPY);
}

void ShowLinkPopup(TControl* Control, TPopupMenu* Menu, POINT Screen) {
  if (!Menu || !Menu->AutoPopup()) return;
  // Whatever holds the mouse capture must drop it before the menu starts its own mouse tracking.
  if (TControl* capture = GetCaptureControl()) capture->Perform(WM_CANCELMODE, 0, 0);
  Menu->SetPopupComponent(Control);
  if (Screen.x < 0) Screen = Control->ClientToScreen(POINT{0, 0});
  Menu->Popup(Screen.x, Screen.y);
}

THueButtonControl::THueButtonControl(TComponent* AOwner) : THueXPThemedControl(AOwner) {
  TControlStyle style = ControlStyle();
  // With csSetCaption on, the caption would follow the component's name.
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetColor(clBtnFace);
  Font()->SetColor(clBtnText);
  FFocusCue = true;
  FAccelCue = true;
}

THueButtonControl::~THueButtonControl() = default;

void THueButtonControl::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  TControlStyle style = ControlStyle();
  if (Value) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  // WS_EX_TRANSPARENT is chosen in CreateParams, so the change needs a new window.
  RecreateWnd();
}

void THueButtonControl::SetTextDrawType(THueTextDrawType Value) {
  if (FTextDrawType == Value) return;
  FTextDrawType = Value;
  Invalidate();
}

void THueButtonControl::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Perform(CM_TEXTCHANGED, 0, 0);
}

// A caption supplied by the action need not be saved with the form.
bool THueButtonControl::IsCaptionStored() const {
  auto* link = dynamic_cast<TActionLink*>(ActionLink());
  return !link || !link->IsCaptionLinked();
}

void THueButtonControl::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void THueButtonControl::SetMoneyFlat(bool Value) {
  if (FMoneyFlat == Value) return;
  FMoneyFlat = Value;
  Invalidate();
}

void THueButtonControl::SetMoneyFlatActiveColor(TColor Value) {
  if (FMoneyFlatActiveColor == Value) return;
  FMoneyFlatActiveColor = Value;
  if (FMoneyFlat) Invalidate();
}

void THueButtonControl::SetMoneyFlatInactiveColor(TColor Value) {
  if (FMoneyFlatInactiveColor == Value) return;
  FMoneyFlatInactiveColor = Value;
  if (FMoneyFlat) Invalidate();
}

void THueButtonControl::SetMoneyFlatDownColor(TColor Value) {
  if (FMoneyFlatDownColor == Value) return;
  FMoneyFlatDownColor = Value;
  if (FMoneyFlat) Invalidate();
}

// Before NT 5 the cue is shown whatever the flag says.
bool THueButtonControl::FocusCueShown() const { return !OSIsNT5OrLater || FFocusCue; }
bool THueButtonControl::AccelCueShown() const { return !OSIsNT5OrLater || FAccelCue; }

void THueButtonControl::Click() { THueXPThemedControl::Click(); }

void THueButtonControl::CreateParams(TCreateParams& Params) {
  THueXPThemedControl::CreateParams(Params);
  if (FTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
  else Params.ExStyle &= ~static_cast<DWORD>(WS_EX_TRANSPARENT);
}

void THueButtonControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
      // The cue flags stay as they are: both cues are always shown.
      DefaultHandler(Message);
      return;
    case CM_DIALOGCHAR: {
      const std::string caption = WideToAnsi(FCaption);
      // Matches the typed character against the caption's accelerator, such as S for "&Save". A
      // result of 1 marks the key as handled; a button that cannot take focus lets the base class
      // have it.
      if (IsAccel(static_cast<WORD>(Message.WParam), caption) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      THueXPThemedControl::WndProc(Message);
      return;
    }
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    case WM_MOVE:
      THueXPThemedControl::WndProc(Message);
      // The pixels behind a transparent button differ after a move, so it must be drawn again.
      if (FTransparent && HandleAllocated()) Repaint();
      return;
    default: break;
  }
  THueXPThemedControl::WndProc(Message);
  if (FTransparent) RepaintTransparentArea(this, Message);
}

void THueButtonControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  THueXPThemedControl::ActionChange(Sender, CheckDefaults);
  if (auto* custom = dynamic_cast<TCustomAction*>(Sender))
    if (!CheckDefaults || !GetChecked()) SetChecked(custom->Checked());
  if (auto* action = dynamic_cast<TAction*>(Sender)) {
    SetEnabled(action->Enabled());
    SetVisible(action->Visible());
    HelpContext = action->HelpContext();
    SetHint(AnsiToWide(action->Hint()));
    SetCaption(AnsiToWide(action->Caption()));
  }
}

std::unique_ptr<TBasicActionLink> THueButtonControl::CreateActionLink() {
  return std::make_unique<THueButtonActionLink>(this);
}

// The link holds only while button and action agree, so a button whose state was changed
// separately stops following.
bool THueButtonActionLink::IsCheckedLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return TControlActionLink::IsCheckedLinked() && action && FButton->GetChecked() == action->Checked();
}

void THueButtonActionLink::SetCaption(const std::string& Value) {
  // The button gets the wide text before the base class handles the narrow one.
  if (IsCaptionLinked()) FButton->SetCaption(AnsiToWide(Value));
  TControlActionLink::SetCaption(Value);
}

void THueButtonActionLink::SetHint(const std::string& Value) {
  if (IsHintLinked()) FButton->SetHint(AnsiToWide(Value));
  TControlActionLink::SetHint(Value);
}

void THueButtonActionLink::SetChecked(bool Value) {
  if (!IsCheckedLinked()) return;
  FButton->ClicksDisabled = true;
  // Clicks are enabled again even if SetChecked throws; meanwhile the flag marks the change as
  // coming from the action, not the user.
  auto enableClicks = core::OnScopeExit([this] { FButton->ClicksDisabled = false; });
  FButton->SetChecked(Value);
}
