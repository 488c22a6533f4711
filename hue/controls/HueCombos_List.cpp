// The combo box's parts: its button faces, its drop-down list and the list's pop-up.
#include "hue/controls/HueCombos.h"

#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/core/ScopeGuard.h"

// ---------------------------------------------------------------------------------
// THueComboButton

THueComboButton::THueComboButton(THueComboBox* ACombo, bool ShowsGlyph)
    : TGraphicControl(nullptr), FCombo(ACombo), FGlyph(std::make_unique<THueButtonGlyph>()), FShowsGlyph(ShowsGlyph) {
  // The button captures the combo's window itself on a press.
  SetControlStyle(TControlStyle{csOpaque, csDoubleClicks, csNoDesignVisible});
  SetCursor(crArrow);
  SetParentColor(false);
  SetColor(clBtnFace);
  // The width follows the system height of a scroll bar's arrow button, so it changes with the
  // user's display settings rather than being a fixed pixel count.
  SetWidth(GetSystemMetrics(SM_CYVSCROLL));
  SetParent(ACombo);
  // The glyph is a member of the button and dies with it, so the captured this stays valid for as
  // long as the glyph can call back.
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

THueComboButton::~THueComboButton() = default;

void THueComboButton::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  Invalidate();
}

void THueComboButton::SetDown(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  Invalidate();
}

void THueComboButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void THueComboButton::SetTransparent(bool Value) {
  FTransparent = Value;
  // An opaque control promises to cover its whole area, so the parent need not paint beneath it.
  // Paint fills no background when transparent, so the flag has to follow FTransparent or stale
  // pixels would show through.
  TControlStyle style = ControlStyle();
  if (Value) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void THueComboButton::SetArrowColor(TColor Value) {
  FArrowColor = Value;
  Invalidate();
}

// Each row loses one pixel at either end. For R from 0,0 to 17,21, cx is 8 and cy is 8: row 0
// fills x 5 to 11 and row 3 only x 8, at y 11. The brush belongs to the system and must not be
// deleted.
void THueComboButton::DrawSmallArrow(const RECT& R) {
  HDC dc = Canvas()->Handle();
  HBRUSH brush = GetSysColorBrush(Enabled() ? COLOR_BTNTEXT : COLOR_BTNHIGHLIGHT);
  const int cx = (R.left + R.right) / 2, cy = (R.top + R.bottom) / 2 - 2;
  for (int row = 0; row < 4; ++row) {
    RECT line{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1};
    FillRect(dc, &line, brush);
  }
}

void THueComboButton::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT r = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  const bool themed = ThemesBound && FCombo->UseXPThemes() && FCombo->Theme();
  if (!themed && DrawFrame) {
    const bool activeLook = FMouseInside || FActive;
    const THueFlatBorderType type = activeLook ? FCombo->ActiveBorderType() : FCombo->InactiveBorderType();
    if (FCombo->Flat() && type == fbtColorLineBorder) {
      const TColor line = activeLook ? FCombo->LineBorderActiveColor() : FCombo->LineBorderInactiveColor();
      DrawFlatBorder(dc, r, line, Color(), false, false, HueAllBorderSides, fbtColorLineBorder);
      // A second ring in the button's own colour fills out the one-pixel line to the two pixels
      // taken off r below.
      if (!FTransparent) {
        RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawFlatBorder(dc, inner, Color(), Color(), false, false, HueAllBorderSides, fbtColorLineBorder);
      }
    } else if (FFlat && !activeLook) {
      DrawEdge(dc, &r, FDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    } else {
      DrawEdge(dc, &r, FDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    // Whichever frame was drawn, the content loses two pixels a side, so the arrow or glyph does
    // not shift when hovering changes the frame.
    r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  }
  const TColor arrow = Enabled() || KeepArrowColor ? FArrowColor : clBtnShadow;
  if (FShowsGlyph) {
    FGlyph->Draw(c, r, POINT{FDown ? 1 : 0, FDown ? 1 : 0}, u"", blGlyphLeft, -1, 4, FDown ? 2 : 0, FDown ? 2 : 0,
                 taCenter, FTransparent, false, false, true, false, 0, tdtNormal, Color(), false, nullptr, 0, 0, false,
                 false, false, nullptr, false);
    return;
  }
  if (ThemesBound && FCombo->UseXPThemes()) {
    // The order settles overlaps: disabled wins over pressed, and pressed over hot. If the theme
    // call fails, the plain arrow below is drawn instead.
    const int state = !Enabled() ? 4 : FDown ? 3 : FMouseInside ? 2 : 1;
    const RECT whole = ClientRect();
    if (SUCCEEDED(DrawThemeBackgroundByClass(u"COMBOBOX", dc, 1 /* CP_DROPDOWNBUTTON */, state, whole, nullptr)))
      return;
  }
  DrawArrow(c, 3, r, arrow, true);
}

void THueComboButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  FDown = true;
  FPressedByMouse = true;
  // A graphic control has no window of its own, so the combo's window takes the capture and hands
  // the release back through MouseUpFromCombo.
  if (FCombo->HandleAllocated()) SetCapture(FCombo->Handle());
  Invalidate();
}

void THueComboButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // FPressedByMouse limits this to presses that began here; it is cleared before Click, so click
  // handling already sees PressedByMouse as false.
  if (Button != mbLeft || !FPressedByMouse) return;
  FPressedByMouse = false;
  ReleaseCapture();
  // The click decides the look: the drop button stays down while its list is open.
  Click();
  Invalidate();
}

void THueComboButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      FMouseInside = Message.Msg == CM_MOUSEENTER;
      if (!FActive) Invalidate();
      break;
    default: break;
  }
  TGraphicControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// THueComboListBox

THueComboListBox::THueComboListBox(THueComboBox* ACombo) : THueListBox(ACombo), FCombo(ACombo) {
  // The pop-up window has WS_BORDER, so a border on the list would be a second one.
  SetBorderStyle(bsNone);
  SetTabStop(false);
}

TBitmap* THueComboListBox::GetBackground() { return FCombo->Background(); }

void THueComboListBox::DrawItem(int Index, RECT R, TOwnerDrawState State) {
  if (FCombo->Style() == csOwnerDrawFixed || FCombo->Style() == csOwnerDrawVariable) {
    // This must come before the combo's DrawItem, since owner-draw handlers reach the list's
    // canvas through DrawCanvas.
    FCombo->FDrawCanvas = Canvas();
    FCombo->DrawItem(Index, R, State);
    return;
  }
  THueListBox::DrawItem(Index, R, State);
}

void THueComboListBox::MeasureItem(int Index, int& Height) {
  if (FCombo->Style() == csOwnerDrawVariable) FCombo->MeasureItem(Index, Height);
  else THueListBox::MeasureItem(Index, Height);
}

void THueComboListBox::ResetContent() {
  THueListBox::ResetContent();
  // A drop-down list loses its text with its items; typed text stays.
  if (FCombo->ReadOnly) {
    // The index -1 is the only one SetItemIndex accepts once the list is empty.
    FCombo->SetItemIndex(-1);
  } else {
    FCombo->FTextSyncOff = true;
    FCombo->SetItemIndex(-1);
    FCombo->FTextSyncOff = false;
  }
}

// Moves the list's selection to follow the mouse. Below the list it steps down one item per call:
// with 5 items, index 3 becomes 4, and the next call gives 5, which turns into -1 under capture
// and back into 4 without it. While captured, leaving by the left or right side also deselects.
void THueComboListBox::HotTrack(int X, int Y) {
  const RECT c = ClientRect();
  const int count = Items()->Count();
  int index = ItemIndex();
  const bool captured = GetCapture() == Handle();
  if (Y >= c.bottom) {
    if (index >= 0) index = index + 1;
  } else if (Y >= 0 && X >= 0 && X < c.right) {
    const LRESULT r = SendMessage(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(X, Y));
    // Over the empty area below the last item no item is selected.
    index = HIWORD(r) ? -1 : static_cast<int>(LOWORD(r));
  } else if (Y < 0 && index > 0) {
    index = index - 1;
  }
  if (captured && (X < 0 || X >= c.right || (Y < 0 && index == 0) || (Y >= c.bottom && index == count))) index = -1;
  // Keeps the index in range when no capture turned it into -1; with an empty list, 0 becomes -1.
  if (index == count) index = count - 1;
  SetItemIndex(index);
}

void THueComboListBox::WndProc(TMessage& Message) {
  // The combo's hook gets every message first, including those that return below without reaching
  // the inherited handler.
  FCombo->ListWndProc(Message);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    // Capture keeps moves and the release coming while the mouse is outside the list. The
    // inherited handling is skipped because a standard list box would take the focus on a click.
    case WM_LBUTTONDBLCLK: SetCapture(Handle()); return;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
      const RECT c = ClientRect();
      const bool inside = x >= 0 && y >= 0 && x < c.right && y < c.bottom;
      // Only a release on the list takes its item: one outside changes nothing.
      if (inside) {
        // Tracks once more at the release point, so the item taken is the one under the mouse even
        // if no move message came before.
        HotTrack(x, y);
        Click();
      }
      FCombo->CloseUp(inside);
      return;
    }
    // Refuses activation but still lets the click through to the list, unlike MA_NOACTIVATEANDEAT.
    case WM_MOUSEACTIVATE: Message.Result = MA_NOACTIVATE; return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return;
    case WM_MOUSEMOVE: HotTrack(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)); break;
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == LBN_SELCHANGE) {
        // The user moved the selection (keys): the item changes with OnChange.
        FCombo->FListSelection = true;
        // SetItemIndex can raise, so the guard clears the flag on every way out; left set, later
        // changes from code would count as the user's.
        auto endListSelection = core::OnScopeExit([this] { FCombo->FListSelection = false; });
        FCombo->SetItemIndex(ItemIndex());
        return;
      }
      break;
    default: break;
  }
  THueListBox::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// TTrickyForm

void TTrickyForm::CreateParams(TCreateParams& Params) {
  // The inherited call fills Params first; the style bits are then added to its values.
  TForm::CreateParams(Params);
  Params.Style |= WS_POPUP | WS_BORDER;
  // Showing the list never takes activation (and so focus) from the combo's form.
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  // With the desktop as parent, the list is not clipped to the combo's form and can extend past
  // its edges.
  Params.WndParent = GetDesktopWindow();
}
