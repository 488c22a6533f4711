// The "BUTTON" class: push buttons, check boxes (two and three states), radio buttons,
// group boxes and owner-drawn buttons, with the BM_ messages and BN_ notifications.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Side in pixels of the square drawn for check boxes and radio buttons; it also fixes where the
// label beside it starts.
constexpr int kBoxSize = 13;

// One per button window. ButtonProc allocates it on WM_NCCREATE, keeps the pointer in the window's
// extra bytes at offset 0 and deletes it on WM_NCDESTROY.
struct ButtonState {
  HWND hwnd = nullptr;
  // Written only by BM_SETCHECK, which ignores kinds other than check boxes and radio buttons.
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;  // drawn pressed (mouse held over it, space held)
  bool tracking = false;  // the mouse is held, captured
  bool spaceDown = false;
  bool focused = false;
  // Borrowed from the sender of WM_SETFONT; the button doesn't delete it.
  HFONT font = nullptr;
  // Also borrowed: BM_SETIMAGE hands the previous handle back to its caller, and destroying the
  // button doesn't free the current one.
  HANDLE image = nullptr;
};

// The live buttons, so that only they are asked about their check.
LiveControlSet& ButtonWindows() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* set = new LiveControlSet;
  return *set;
}
// UncheckGroup needs this test because the low style bits mean something else in each window
// class, so a sibling of another class could look like a radio button by its style alone.
bool IsButtonWindow(HWND h) { return ButtonWindows().Contains(h); }

// Null before WM_NCCREATE has stored the state and again once WM_NCDESTROY has cleared it.
ButtonState* ButtonOf(HWND h) { return reinterpret_cast<ButtonState*>(GetWindowLongPtrW(h, 0)); }
DWORD ButtonStyle(const ButtonState& s) { return static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE)); }
// Read from the window's style each time, so a BM_SETSTYLE takes effect with the next message. The
// kinds are numbers, not flags, and have to be compared whole.
DWORD Kind(const ButtonState& s) { return ButtonStyle(s) & BS_TYPEMASK; }
bool IsCheckKind(DWORD k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }
bool IsRadioKind(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool IsPushKind(DWORD k) {
  return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_PUSHBOX || k == BS_USERBUTTON;
}

void ButtonNotify(const ButtonState& s, WORD code) { SendControlNotify(GetParent(s.hwnd), s.hwnd, code); }

// The buffer has one place more than the length for the terminator, then shrinks to the count
// really copied: "OK" gets 3 places and ends with size 2.
std::u16string ButtonText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  t.resize(static_cast<size_t>(std::max(0, GetWindowTextW(h, t.data(), n + 1))));
  return t;
}

void SetPushed(ButtonState& s, bool pushed) {
  // Mouse moves call this again and again while the button is held; only a real change repaints.
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(s.hwnd, nullptr, FALSE);
}

// The other automatic radio buttons of the group lose their check. A group runs in
// creation order from a button with WS_GROUP to the next one; new windows go on top of
// their siblings here, so creation order is the sibling list read from the bottom.
void UncheckGroup(ButtonState& s) {
  HWND parent = GetParent(s.hwnd);
  if (!parent) return;
  std::vector<HWND> order;
  // Starts at the bottom sibling and climbs, which puts the oldest window first in the list.
  for (HWND w = GetWindow(GetWindow(s.hwnd, GW_HWNDFIRST), GW_HWNDLAST); w; w = GetWindow(w, GW_HWNDPREV))
    order.push_back(w);
  auto self = std::find(order.begin(), order.end(), s.hwnd);
  if (self == order.end()) return;
  auto first = self;
  while (first != order.begin() && !(GetWindowLongPtrW(*first, GWL_STYLE) & WS_GROUP)) --first;
  // With siblings A (WS_GROUP), B, C, D (WS_GROUP) and C clicked, first has gone back to A; the
  // loop clears A and B, skips C and stops at D.
  for (auto it = first; it != order.end(); ++it) {
    // The first button normally carries WS_GROUP itself, so it must not end the loop.
    if (it != first && (GetWindowLongPtrW(*it, GWL_STYLE) & WS_GROUP)) break;
    if (*it == s.hwnd) continue;
    // The check is cleared by message rather than in the state, so the other button also repaints
    // and gives up its WS_TABSTOP.
    if (IsButtonWindow(*it) && (GetWindowLongPtrW(*it, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
        SendMessageW(*it, BM_GETCHECK, 0, 0) == BST_CHECKED)
      SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// What a click does: automatic kinds change their state first, then the parent hears.
void Clicked(ButtonState& s) {
  switch (Kind(s)) {
    case BS_AUTOCHECKBOX:
      SendMessageW(s.hwnd, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // The cycle is unchecked, checked, indeterminate, and back to unchecked.
      SendMessageW(s.hwnd, BM_SETCHECK,
                   s.check == BST_UNCHECKED     ? BST_CHECKED
                       : s.check == BST_CHECKED ? BST_INDETERMINATE
                                                : BST_UNCHECKED,
                   0);
      break;
    case BS_AUTORADIOBUTTON:
      // This button is checked and the rest of the group cleared before the parent is told, so its
      // handler already finds the group settled.
      SendMessageW(s.hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(s);
      break;
    // The kinds that aren't automatic keep their check here; changing it is left to the parent's
    // BN_CLICKED handler.
    default: break;
  }
  // This has to stay last, and callers must not use the state afterwards: the parent's handler may
  // destroy the button, which deletes it.
  ButtonNotify(s, BN_CLICKED);
}

void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT align, bool enabled, DWORD style) {
  // DT_VCENTER works only together with DT_SINGLELINE, so multiline labels start at the top of
  // their rectangle.
  UINT fmt = align | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) {
    // The classic etched look of disabled text.
    RECT lit = r;
    // A highlight copy goes one pixel right and down first, then the shadow-coloured text is drawn
    // over it at the normal place.
    OffsetRect(&lit, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &lit, fmt);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
}

void PaintButton(ButtonState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, s.font);
  HDC dc = paint.dc();
  RECT c;
  GetClientRect(s.hwnd, &c);
  DWORD st = ButtonStyle(s), kind = Kind(s);
  bool enabled = IsWindowEnabled(s.hwnd);
  HWND parent = GetParent(s.hwnd);
  // The default colours go in before ControlBrush receives the device context, so a colour it sets
  // there stays in force for enabled text.
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  UINT ctl = IsPushKind(kind) || kind == BS_OWNERDRAW ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  HBRUSH brush = ControlBrush(parent, ctl, dc, s.hwnd, COLOR_BTNFACE);
  std::u16string text = ButtonText(s.hwnd);
  if (kind == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(s.hwnd));
    // Every change of focus or pushed state invalidates the whole button, so the parent is asked
    // for a full drawing each time. Without a parent nothing is drawn.
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    di.hwndItem = s.hwnd;
    di.hDC = dc;
    di.rcItem = c;
    if (parent) SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  } else if (IsPushKind(kind)) {
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    RECT r = c;
    bool isDefault = kind == BS_DEFPUSHBUTTON;
    if (isDefault) {
      // The default button's extra dark frame.
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    // A pressed default button gets a flat shadow frame inside its dark one instead of the sunken
    // edge.
    if (s.pushed && isDefault) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawFrameControl(dc, &r, DFC_BUTTON,
                       DFCS_BUTTONPUSH | (s.pushed ? DFCS_PUSHED : 0) | (s.check == BST_CHECKED ? DFCS_CHECKED : 0));
    }
    // Measured from the client area, not from the shrunken r, so the label stays put when a button
    // becomes the default one.
    RECT tr = c;
    InflateRect(&tr, -4, -4);
    if (s.pushed) OffsetRect(&tr, 1, 1);
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so the masked value is compared whole;
    // with neither bit set the label is centred.
    UINT align = (st & BS_CENTER) == BS_LEFT ? DT_LEFT : (st & BS_CENTER) == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    DrawLabel(dc, text, tr, align, enabled, st);
    if (s.focused) {
      RECT f = c;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  } else if (kind == BS_GROUPBOX) {
    FillRect(dc, &c, brush);
    SIZE ext{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The top edge runs through the middle of the caption: with a text height of 16 it lies 8
    // pixels down.
    RECT frame{c.left, c.top + tm.tmHeight / 2, c.right, c.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // Blanks out the edge behind the caption, with 2 pixels to spare on either side: a text 40
      // wide clears 8 to 52 and is drawn from 10.
      RECT tr{c.left + 8, c.top, c.left + 8 + ext.cx + 4, c.top + tm.tmHeight};
      FillRect(dc, &tr, brush);
      tr.left += 2;
      SetBkMode(dc, TRANSPARENT);
      if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
  } else {
    // Check boxes and radio buttons: the box beside the text.
    FillRect(dc, &c, brush);
    bool leftText = (st & BS_LEFTTEXT) != 0;
    // Centres the box vertically: a client height of 21 puts it from 4 to 17.
    int top = (c.bottom - kBoxSize) / 2;
    RECT box =
        leftText ? RECT{c.right - kBoxSize, top, c.right, top + kBoxSize} : RECT{0, top, kBoxSize, top + kBoxSize};
    UINT flags = IsRadioKind(kind) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (s.check == BST_CHECKED) flags |= DFCS_CHECKED;
    if (s.check == BST_INDETERMINATE) flags |= DFCS_CHECKED | DFCS_INACTIVE;
    if (s.pushed) flags |= DFCS_PUSHED;
    if (!enabled) flags |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, flags);
    RECT tr = leftText ? RECT{0, 0, box.left - 4, c.bottom} : RECT{box.right + 4, 0, c.right, c.bottom};
    UINT align = leftText ? DT_RIGHT : DT_LEFT;
    DrawLabel(dc, text, tr, align, enabled, st);
    if (s.focused && !text.empty()) {
      RECT calc = tr;
      // DT_CALCRECT draws nothing; it shrinks calc to the size of the text.
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
      int h = calc.bottom - calc.top;
      // One pixel around the text: with a client height of 20 and text 40 by 16 starting at x 17,
      // the frame spans 16 to 58 and 1 to 19. The right side is cut off at the label's rectangle.
      RECT f{tr.left - 1, (c.bottom - h) / 2 - 1, std::min(tr.left + (calc.right - calc.left) + 1, tr.right),
             (c.bottom + h) / 2 + 1};
      // Text left of the box is right-aligned, so the frame moves over by the unused width: a
      // label area of 83 with text 40 wide shifts it by 43.
      if (leftText) OffsetRect(&f, (tr.right - tr.left) - (calc.right - calc.left), 0);
      DrawFocusRect(dc, &f);
    }
  }
}

// The mouse and the space bar press the button while held; a release over it (or of the space bar) clicks it; plus and minus set and clear a check box.
LRESULT ButtonPressMessage(HWND h, ButtonState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD kind = Kind(*s);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX) return 0;
      if (GetFocus() != h) SetFocus(h);
      s->tracking = true;
      SetCapture(h);
      SetPushed(*s, true);
      // The second press of a double click also starts a normal press, so its release still
      // clicks. The extra notification goes out only for these kinds or with BS_NOTIFY.
      if (msg == WM_LBUTTONDBLCLK && (IsRadioKind(kind) || kind == BS_OWNERDRAW || (ButtonStyle(*s) & BS_NOTIFY)))
        ButtonNotify(*s, BN_DOUBLECLICKED);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT c;
        GetClientRect(h, &c);
        // The button pops up when the pointer leaves and sinks again when it returns. Under
        // capture the coordinates can be negative, so they must be read as signed.
        SetPushed(*s, PtInRect(&c, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back here; that
        // branch then finds nothing left to cancel.
        s->tracking = false;
        // Saved before SetPushed clears it: pushed tells whether the pointer was last seen over
        // the button, and so whether the release clicks.
        bool inside = s->pushed;
        SetPushed(*s, false);
        if (GetCapture() == h) ReleaseCapture();
        if (inside) Clicked(*s);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken away in the middle of a press cancels it without a click.
      if (s->tracking) {
        s->tracking = false;
        SetPushed(*s, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Repeated key-downs from a held space bar do no harm, since SetPushed ignores an unchanged
      // state.
      if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
        s->spaceDown = true;
        SetPushed(*s, true);
      }
      return 0;
    case WM_KEYUP:
      // A space bar pressed while another window had the focus doesn't click when released here.
      if (wParam == VK_SPACE && s->spaceDown) {
        s->spaceDown = false;
        SetPushed(*s, false);
        Clicked(*s);
      }
      return 0;
    case WM_CHAR:
      // Plus and minus set and clear a check box, as in the system's dialogs.
      if (IsCheckKind(kind) && (wParam == u'+' || wParam == u'=' || wParam == u'-')) {
        WPARAM want = wParam == u'-' ? BST_UNCHECKED : BST_CHECKED;
        // Goes through Clicked so that the parent hears of it as of a mouse click; a box already
        // in the wanted state sends nothing.
        if (s->check != want) Clicked(*s);
      }
      return 0;
    default: return 0;
  }
}

// The BM_ messages: check state, pushed state, style, a click by program, the image.
LRESULT ButtonStateMessage(HWND h, ButtonState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD kind = Kind(*s);
  switch (msg) {
    case BM_GETCHECK: return static_cast<LRESULT>(IsCheckKind(kind) || IsRadioKind(kind) ? s->check : 0);
    case BM_SETCHECK: {
      WPARAM v = wParam;
      // Only the three-state kinds can hold the indeterminate state; for the others it becomes
      // checked.
      if (v == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) v = BST_CHECKED;
      if (!IsCheckKind(kind) && !IsRadioKind(kind)) return 0;
      if (s->check != v) {
        s->check = v;
        InvalidateRect(h, nullptr, FALSE);
      }
      // A checked radio button is the one the Tab key reaches in its group.
      if (IsRadioKind(kind)) {
        LONG_PTR st = GetWindowLongPtrW(h, GWL_STYLE);
        // Done even when the check itself didn't change, so the tab stop follows each BM_SETCHECK.
        SetWindowLongPtrW(h, GWL_STYLE, v == BST_CHECKED ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE:
      // The check value sits in the low two bits, below the flags: a checked button with the focus
      // gives 1 + 8 = 9.
      return static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    // Changes the look only: no notification goes out and no press begins.
    case BM_SETSTATE: SetPushed(*s, wParam != 0); return 0;
    case BM_SETSTYLE: {
      LONG_PTR st = GetWindowLongPtrW(h, GWL_STYLE);
      // Only the low 16 bits, which belong to the button class, are replaced; WS_VISIBLE,
      // WS_GROUP, WS_TABSTOP and the other high bits stay.
      SetWindowLongPtrW(h, GWL_STYLE, (st & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(LOWORD(wParam)));
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // A disabled button ignores the programmed click; an enabled one acts as on a mouse click,
      // but without the pressed look.
      if (!IsWindowEnabled(h)) return 0;
      Clicked(*s);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    default: return 0;
  }
}

// Creates and frees the state, answers the general window messages itself and passes input to
// ButtonPressMessage and the BM_ messages to ButtonStateMessage. Both can count on a state that
// isn't null.
LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* s = ButtonOf(h);
  if (!s) {
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, and others after the
    // state is gone; they get the default handling.
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new ButtonState;
    s->hwnd = h;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    ButtonWindows().Add(h);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  DWORD kind = Kind(*s);
  switch (msg) {
    case WM_NCDESTROY:
      // The window leaves the set and its slot is cleared before the delete, so a message arriving
      // later takes the path without state instead of reaching freed memory.
      ButtonWindows().Remove(h);
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_NCHITTEST:
      // A group box lets the mouse through to what lies under it.
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: PaintButton(*s, reinterpret_cast<HDC>(wParam)); return 0;
    // Reports the background as erased: painting fills it, or for BS_OWNERDRAW leaves it to the
    // parent, and skipping the erase avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // The default procedure has to store the new text before the repaint is asked for, as
      // painting reads it back from the window.
      LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE:
      // The answer follows the current style: after BM_SETSTYLE turns BS_PUSHBUTTON into
      // BS_DEFPUSHBUTTON, kDlgDefPushButton replaces kDlgUndefPushButton.
      if (kind == BS_GROUPBOX) return kDlgStatic;
      if (IsRadioKind(kind)) return kDlgRadioButton | kDlgButton;
      if (kind == BS_DEFPUSHBUTTON) return kDlgDefPushButton | kDlgButton;
      if (IsPushKind(kind) || kind == BS_OWNERDRAW) return kDlgUndefPushButton | kDlgButton;
      return kDlgButton;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      if (ButtonStyle(*s) & BS_NOTIFY) ButtonNotify(*s, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // Losing the focus drops a space press, so the later key release doesn't click.
      s->spaceDown = false;
      SetPushed(*s, false);
      InvalidateRect(h, nullptr, FALSE);
      if (ButtonStyle(*s) & BS_NOTIFY) ButtonNotify(*s, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return ButtonPressMessage(h, s, msg, wParam, lParam);
    case BM_GETCHECK:
    case BM_SETCHECK:
    case BM_GETSTATE:
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case BM_CLICK:
    case BM_SETIMAGE:
    case BM_GETIMAGE: return ButtonStateMessage(h, s, msg, wParam, lParam);
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

// Gives code outside the unnamed namespace the procedure to register. The window class must
// reserve extra bytes for one pointer, where ButtonProc keeps its state.
WNDPROC StandardButtonProc() { return ButtonProc; }
