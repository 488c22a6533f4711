// The "COMBOBOX" class: a selection field (an "EDIT" child, or drawn text for a
// drop-down list) over a "ComboLBox" list that drops down as a pop-up window owned by
// the combo box (or, for CBS_SIMPLE, stays below it as a child). The list's and the
// edit's notifications become CBN_ ones to the combo box's parent.
#include <algorithm>
#include <string>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// One per window, made at WM_NCCREATE and deleted at WM_NCDESTROY; each helper below works on it
// by reference. The selection itself is not kept here but read from the list whenever needed, so
// the two cannot drift apart.
struct ComboState {
  HWND hwnd = nullptr;
  // Null for a drop-down list, which draws its text in PaintCombo; the code tests this pointer
  // rather than the style to choose between typing and drawing.
  HWND edit = nullptr;
  HWND list = nullptr;
  // Borrowed from whoever sent WM_SETFONT and not deleted here; null means the default GUI font.
  HFONT font = nullptr;
  bool dropped = false;
  bool focused = false;
  bool settingText = false;  // the edit's text is being set by the combo box itself
  // Selection when the list opened, -1 for none: what a cancel puts back and what an accept is
  // compared with.
  int selAtDrop = -1;
  // For the drop-down kinds this is the height of the whole window, so it must be updated before
  // the window is resized to it (see WM_WINDOWPOSCHANGING).
  int fieldHeight = 21;
  // Upper limit for the open list; DropDown makes it shorter when there are few items or little
  // room.
  int dropHeight = 120;
  // Least width of the open list; 0 leaves it as wide as the field.
  int droppedWidth = 0;
  bool extendedUI = false;
};

// The live combo boxes, so a query about any other window is refused.
LiveControlSet& ComboWindows() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* set = new LiveControlSet;
  return *set;
}
bool IsComboWindow(HWND h) { return ComboWindows().Contains(h); }

// The pointer sits in the window's extra bytes, which RegisterStandardClass reserves. It is null
// before WM_NCCREATE and after WM_NCDESTROY. Nothing here checks the class, so the handle must be
// a combo box's.
ComboState* ComboOf(HWND h) { return reinterpret_cast<ComboState*>(GetWindowLongPtrW(h, 0)); }
DWORD ComboStyle(const ComboState& s) { return static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE)); }
// The low two style bits hold a number, not flags: CBS_DROPDOWNLIST (3) contains the bits of
// CBS_SIMPLE (1) and CBS_DROPDOWN (2), so compare the result with ==.
DWORD ComboKind(const ComboState& s) { return ComboStyle(s) & 0x3; }

// Sent, not posted: the parent's handler runs before this returns and may send CB_ messages back,
// so the state should already be consistent when it is called.
void ComboNotify(const ComboState& s, WORD code) { SendControlNotify(GetParent(s.hwnd), s.hwnd, code); }

int Current(const ComboState& s) { return static_cast<int>(SendMessageW(s.list, LB_GETCURSEL, 0, 0)); }

std::u16string ItemText(const ComboState& s, int i) {
  LRESULT n = SendMessageW(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  // An index out of range, such as -1 for no selection, gives a negative length and so an empty
  // string.
  if (n < 0) return {};
  // The length leaves out the terminating zero that LB_GETTEXT writes, hence one unit more here
  // and the cut back afterwards.
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(s.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}

// For a 150 by 21 client area and a scroll bar width of 17 this is {133, 0, 150, 17}. A simple
// combo box gets an empty rectangle at its right edge: Layout then gives the edit the full width,
// and no click can fall inside it.
RECT ButtonRect(const ComboState& s) {
  RECT c;
  GetClientRect(s.hwnd, &c);
  if (ComboKind(s) == CBS_SIMPLE) return RECT{c.right, 0, c.right, 0};
  int w = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{c.right - w, 0, c.right, std::min<LONG>(c.bottom, s.fieldHeight - 4)};
}

// The edit (or drawn field) shows the current item.
void ShowCurrentInField(ComboState& s) {
  if (s.edit) {
    int i = Current(s);
    // While this is set, ComboChildMessage drops the edit's EN_UPDATE and EN_CHANGE, so the parent
    // is not told of typing that did not happen.
    s.settingText = true;
    std::u16string t = i >= 0 ? ItemText(s, i) : u"";
    SetWindowTextW(s.edit, t.c_str());
    s.settingText = false;
    if (GetFocus() == s.edit) SendMessageW(s.edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(s.hwnd, nullptr, TRUE);
}

// Places the children only and leaves the combo box's own size alone, so it can be called from
// WM_SIZE. A dropped list is placed by DropDown instead.
void Layout(ComboState& s) {
  RECT c;
  GetClientRect(s.hwnd, &c);
  RECT b = ButtonRect(s);
  if (s.edit) {
    int editH = ControlFontHeight(s.font) + 2;
    // With a font 13 high the edit is 15 high; in a field of 21 the button ends at 17, so the edit
    // starts at (17 - 15) / 2 = 1.
    int top = ComboKind(s) == CBS_SIMPLE ? 0 : std::max(0, static_cast<int>((b.bottom - editH) / 2));
    MoveWindow(s.edit, 1, top, b.left - 2, editH, TRUE);
  }
  if (ComboKind(s) == CBS_SIMPLE && s.list)
    MoveWindow(s.list, 0, s.fieldHeight, c.right, std::max<LONG>(0, c.bottom - s.fieldHeight), TRUE);
}

// Ends a drop in one of two ways. Say item 2 was selected at the drop and the keys moved to 5:
// with ok false, 2 is selected again and the parent gets CBN_SELENDCANCEL and CBN_CLOSEUP; with ok
// true, 5 stays and it gets CBN_SELENDOK, CBN_CLOSEUP and CBN_SELCHANGE.
void CloseUp(ComboState& s, bool ok) {
  if (!s.dropped) return;
  // Cleared before anything is sent, so a nested call made while the list hides or loses the
  // capture returns at the check above.
  s.dropped = false;
  ShowWindow(s.list, SW_HIDE);
  if (GetCapture() == s.list) ReleaseCapture();
  int now = Current(s);
  if (!ok && now != s.selAtDrop) {
    SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.selAtDrop), 0);
    now = s.selAtDrop;
  }
  ShowCurrentInField(s);
  ComboNotify(s, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  ComboNotify(s, CBN_CLOSEUP);
  if (ok && now != s.selAtDrop) ComboNotify(s, CBN_SELCHANGE);
}

void DropDown(ComboState& s) {
  if (s.dropped || ComboKind(s) == CBS_SIMPLE) return;
  // Comes before the selection and the count are read, because parents commonly fill the list in
  // answer to this notification.
  ComboNotify(s, CBN_DROPDOWN);
  s.selAtDrop = Current(s);
  RECT wr;
  GetWindowRect(s.hwnd, &wr);
  int count = static_cast<int>(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
  int ih = static_cast<int>(SendMessageW(s.list, LB_GETITEMHEIGHT, 0, 0));
  // Three items of 16 need 3 * 16 + 2 = 50; twenty would need 322 and are held to dropHeight. An
  // empty list still shows the height of one row.
  int h = std::min(s.dropHeight, std::max(1, count) * ih + 2);
  int w = std::max<int>(wr.right - wr.left, s.droppedWidth);
  // The list stays inside the work area of the combo's monitor: above the field when there
  // is more room there, moved in from the sides.
  int x = wr.left, y = wr.bottom;
  MONITORINFO mi;
  if (GetMonitorInfoA(MonitorFromRect(&wr, MONITOR_DEFAULTTONEAREST), &mi)) {
    const RECT& work = mi.rcWork;
    // With a work area from 0 to 1040, a field from 980 to 1001 and a list 120 high, 1121 is past
    // the bottom and 980 above beats 39 below, so the list goes to 860.
    if (y + h > work.bottom && wr.top - work.top > work.bottom - wr.bottom) {
      h = std::min<int>(h, wr.top - work.top);
      y = wr.top - h;
    } else {
      // Below the field the list shrinks to the room left, but not under one row.
      h = std::min<int>(h, std::max<int>(ih + 2, work.bottom - y));
    }
    // The left edge is applied last, so a list wider than the work area starts at its left side
    // and runs over on the right.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  }
  // Without SWP_NOACTIVATE the list could take the focus, and the loss of focus would close it
  // again through CloseUp.
  SetWindowPos(s.list, HWND_TOPMOST, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  s.dropped = true;
  if (s.selAtDrop >= 0) SendMessageW(s.list, LB_SETTOPINDEX, static_cast<WPARAM>(s.selAtDrop), 0);
  // With the capture the list also gets mouse input outside its own window; CloseUp gives it back.
  SetCapture(s.list);
}

// Moves the selection by a key while the list is closed: true when the key was one.
bool MoveByKey(ComboState& s, WPARAM vk) {
  int count = static_cast<int>(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
  // Up and Down count as taken even with nothing to move to; the other keys go back to the caller.
  if (count == 0) return vk == VK_UP || vk == VK_DOWN;
  // With nothing selected c is -1: Up and Down both choose item 0, and Page Down gives 7 before
  // the clamp. From 5 in a list of ten, Page Down gives 13, clamped to 9.
  int c = Current(s), to;
  switch (vk) {
    case VK_UP: to = c < 0 ? 0 : c - 1; break;
    case VK_DOWN: to = c + 1; break;
    case VK_PRIOR: to = c - 8; break;
    case VK_NEXT: to = c + 8; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return false;
  }
  to = std::clamp(to, 0, count - 1);
  // At either end the key is used up, but the parent hears nothing since the selection did not
  // move.
  if (to == c) return true;
  SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  ShowCurrentInField(s);
  // LB_SETCURSEL raises no notification by itself, so the parent has to be told here.
  ComboNotify(s, CBN_SELCHANGE);
  return true;
}

// A key for the combo box (from itself or its edit): true when it took it.
bool ComboKey(ComboState& s, UINT msg, WPARAM vk) {
  bool alt = msg == WM_SYSKEYDOWN;
  // F4 alone, or Alt with an arrow; Alt+F4 is the window's, which closes.
  if ((vk == VK_F4 && !alt) || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (s.dropped) CloseUp(s, true);
    else DropDown(s);
    return true;
  }
  if (alt) return false;
  if (s.dropped) {
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
      CloseUp(s, vk == VK_RETURN);
      return true;
    }
    // With an edit, Home and End stay with it to move the caret, dropped or not.
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
        ((vk == VK_HOME || vk == VK_END) && !s.edit)) {
      SendMessageW(s.list, WM_KEYDOWN, vk, 0);
      return true;
    }
    return false;
  }
  if ((vk == VK_HOME || vk == VK_END) && s.edit) return false;
  // In the extended interface Down opens the closed list instead of moving the selection; the
  // remaining keys still go to MoveByKey.
  if (s.extendedUI && vk == VK_DOWN) {
    DropDown(s);
    return true;
  }
  return MoveByKey(s, vk);
}

// Replaces the edit's own procedure after creation. The combo box sees keys first, and what it
// does not take goes on to the standard edit procedure, so ordinary typing is unchanged. The
// parent must be a combo box, as ComboOf relies on it.
LRESULT ComboEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(h);
  ComboState* s = combo ? ComboOf(combo) : nullptr;
  if (s && (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && ComboKey(*s, msg, wParam)) return 0;
  if (s && msg == WM_CHAR && s->dropped && (wParam == u'\r' || wParam == 27)) return 0;
  if (s && msg == WM_MOUSEWHEEL && s->dropped) return SendMessageW(s->list, msg, wParam, lParam);
  if (s && msg == WM_GETDLGCODE) {
    LRESULT r = CallWindowProcW(StandardEditProc(), h, msg, wParam, lParam);
    // A dialog asks this before using keys itself. The answer is widened only while the list is
    // dropped, when ComboKey needs Enter and Escape to close it.
    return s->dropped ? r | 0x4 : r;
  }
  return CallWindowProcW(StandardEditProc(), h, msg, wParam, lParam);
}

// Draws the field and the button. With an edit the text is the child's business; a drop-down list
// has its current item drawn here, by the parent if it is owner-drawn. ControlPaint puts the
// device context back as it was when the function ends.
void PaintCombo(ComboState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, s.font);
  HDC dc = paint.dc();
  RECT c;
  GetClientRect(s.hwnd, &c);
  bool enabled = IsWindowEnabled(s.hwnd);
  HWND parent = GetParent(s.hwnd);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  UINT ctl = s.edit || enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
  HBRUSH brush = ControlBrush(parent, ctl, dc, s.hwnd, COLOR_WINDOW);
  // The parent may have set its own text colour while answering ControlBrush, so the grey of a
  // disabled control is set once more.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT field{0, 0, c.right, std::min<LONG>(c.bottom, ComboKind(s) == CBS_SIMPLE ? s.fieldHeight : c.bottom)};
  // Covers the whole field because WM_ERASEBKGND paints nothing.
  FillRect(dc, &field, brush);
  RECT b = ButtonRect(s);
  if (ComboKind(s) != CBS_SIMPLE)
    DrawFrameControl(dc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE));
  if (ComboKind(s) == CBS_DROPDOWNLIST) {
    RECT item{1, 1, b.left - 1, b.bottom - 1};
    int cur = Current(s);
    // The highlight leaves the field while the list is open, where the list shows its own
    // selection.
    bool focus = s.focused && !s.dropped;
    if (ComboStyle(s) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_COMBOBOX;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(s.hwnd));
      // With nothing selected, -1 becomes 0xFFFFFFFF here; a parent must check for it before using
      // the value as an index.
      di.itemID = static_cast<UINT>(cur);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = ODS_COMBOBOXEDIT | (focus ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      di.hwndItem = s.hwnd;
      di.hDC = dc;
      di.rcItem = item;
      di.itemData =
          cur >= 0 ? static_cast<ULONG_PTR>(SendMessageW(s.list, LB_GETITEMDATA, static_cast<WPARAM>(cur), 0)) : 0;
      if (parent) SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else {
      if (focus) {
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      SetBkMode(dc, TRANSPARENT);
      RECT tr = item;
      tr.left += 2;
      std::u16string t = cur >= 0 ? ItemText(s, cur) : u"";
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (focus) DrawFocusRect(dc, &item);
    }
  }
}

// Results go back untranslated, which works because LB_ERR and LB_ERRSPACE have the same values as
// CB_ERR and CB_ERRSPACE.
LRESULT Forward(ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(s.list, msg, wParam, lParam);
}

// What the edit and the list tell their combo box: commands become its notifications; owner drawing and colours go to its parent in its name.
LRESULT ComboChildMessage(HWND h, ComboState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lParam);
      WORD code = HIWORD(wParam);
      // The second test keeps a command with a null window, such as one from a menu, from matching
      // a combo box that has no edit.
      if (from == s->edit && s->edit) {
        if (code == EN_SETFOCUS) {
          s->focused = true;
          SendMessageW(s->edit, EM_SETSEL, 0, -1);
          ComboNotify(*s, CBN_SETFOCUS);
        } else if (code == EN_KILLFOCUS) {
          // Closes first, so the parent hears CBN_SELENDCANCEL and CBN_CLOSEUP before
          // CBN_KILLFOCUS. Leaving the field does not accept a choice.
          CloseUp(*s, false);
          s->focused = false;
          ComboNotify(*s, CBN_KILLFOCUS);
        } else if (!s->settingText && code == EN_UPDATE) {
          ComboNotify(*s, CBN_EDITUPDATE);
        } else if (!s->settingText && code == EN_CHANGE) {
          ComboNotify(*s, CBN_EDITCHANGE);
        }
      } else if (from == s->list) {
        // A change in a closed drop-down list is ignored here: MoveByKey and the WM_CHAR case,
        // which cause such changes, notify the parent themselves.
        if (code == LBN_SELCHANGE && (s->dropped || ComboKind(*s) == CBS_SIMPLE)) {
          // Keys in the dropped list (and any choice in a simple one) take effect at once.
          ShowCurrentInField(*s);
          ComboNotify(*s, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
          ComboNotify(*s, CBN_DBLCLK);
        }
      }
      return 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM: {
      // The list's owner drawing is asked of the combo box's parent, in the combo box's name.
      HWND parent = GetParent(h);
      UINT id = static_cast<UINT>(GetDlgCtrlID(h));
      // The sender's record is changed in place and passed on by the same pointer, so a height the
      // parent writes for WM_MEASUREITEM gets back to the list.
      if (msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        di->CtlType = ODT_COMBOBOX;
        di->CtlID = id;
        di->hwndItem = h;
      } else if (msg == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mi->CtlType = ODT_COMBOBOX;
        mi->CtlID = id;
      } else {
        auto* del = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        del->CtlType = ODT_COMBOBOX;
        del->CtlID = id;
        del->hwndItem = h;
      }
      return parent ? SendMessageW(parent, msg, id, lParam) : 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      HWND parent = GetParent(h);
      // The child's window is replaced by the combo box's, while wParam still carries the child's
      // device context. Without a parent the 0 means no brush, which ControlBrush answers with a
      // system colour.
      return parent ? SendMessageW(parent, msg, wParam, reinterpret_cast<LPARAM>(h)) : 0;
    }
    default: return 0;
  }
}

// The CB_ messages: most go to the list as their LB_ twins; the selection, dropping and the edit field are the combo box's own.
LRESULT ComboListMessage(HWND h, ComboState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CB_ADDSTRING: return Forward(*s, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING: return Forward(*s, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return Forward(*s, LB_DELETESTRING, wParam, lParam);
    case CB_GETCOUNT: return Forward(*s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return Current(*s);
    case CB_GETLBTEXT: return Forward(*s, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return Forward(*s, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA: return Forward(*s, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return Forward(*s, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return Forward(*s, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return Forward(*s, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETTOPINDEX: return Forward(*s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return Forward(*s, LB_SETTOPINDEX, wParam, 0);
    // Nothing is selected afterwards, so the refresh also empties the edit.
    case CB_RESETCONTENT:
      Forward(*s, LB_RESETCONTENT, 0, 0);
      ShowCurrentInField(*s);
      return CB_OKAY;
    case CB_SETCURSEL: {
      LRESULT r = Forward(*s, LB_SETCURSEL, wParam, 0);
      // Refreshes whatever the result, since an index of -1 clears the selection and yet returns
      // an error value. No CBN_SELCHANGE is sent: the program made this change, not the user.
      ShowCurrentInField(*s);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = Forward(*s, LB_SELECTSTRING, wParam, lParam);
      // A failed search leaves the selection alone, so text typed in the edit must not be
      // overwritten.
      if (r >= 0) ShowCurrentInField(*s);
      return r;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(*s);
      else CloseUp(*s, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT wr;
      GetWindowRect(h, &wr);
      // Worked out rather than read from the list: a field from 100 to 121 with a dropHeight of
      // 120 gives a bottom of 241, open or closed.
      wr.bottom += s->dropHeight;
      *reinterpret_cast<RECT*>(lParam) = wr;
      return TRUE;
    }
    case CB_LIMITTEXT: return s->edit ? SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_GETEDITSEL: return s->edit ? SendMessageW(s->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // Both halves are sign-extended, so 0xFFFF arrives as -1; a start of 0 with an end of -1
      // selects all the text.
      SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                   static_cast<short>(HIWORD(lParam)));
      return TRUE;
    case CB_GETITEMHEIGHT:
      // Index -1 means the field, not an item. The cast to int accepts -1 whether it was passed as
      // 32 or 64 bits.
      if (static_cast<int>(wParam) == -1) return s->fieldHeight - 6;
      return Forward(*s, LB_GETITEMHEIGHT, wParam, 0);
    case CB_SETITEMHEIGHT:
      if (static_cast<int>(wParam) == -1) {
        // Must precede SetWindowPos, or WM_WINDOWPOSCHANGING would take the new height for the
        // list's. A height of 20 is stored as 26 and read back as 20.
        s->fieldHeight = LOWORD(lParam) + 6;
        if (ComboKind(*s) != CBS_SIMPLE) {
          RECT wr;
          GetWindowRect(h, &wr);
          SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, s->fieldHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout(*s);
        return CB_OKAY;
      }
      return Forward(*s, LB_SETITEMHEIGHT, wParam, lParam);
    // Takes effect at the next drop; an open list keeps its width.
    case CB_SETDROPPEDWIDTH: s->droppedWidth = static_cast<int>(wParam); return s->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(h, &wr);
      return std::max<LRESULT>(wr.right - wr.left, s->droppedWidth);
    }
    case CB_SETEXTENDEDUI: s->extendedUI = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUI;
    default: return 0;
  }
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* s = ComboOf(h);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and get the
  // default handling.
  if (!s) {
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new ComboState;
    s->hwnd = h;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    ComboWindows().Add(h);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      DWORD st = cs->style;
      // Scroll bars asked of the combo box are its list's.
      if (st & (WS_VSCROLL | WS_HSCROLL)) {
        SetWindowLongPtrW(h, GWL_STYLE, st & ~(WS_VSCROLL | WS_HSCROLL));
        // The frame must be worked out again, or the client area would still leave room for the
        // scroll bars just removed.
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      // Set before the list is made, since both branches below derive sizes from it.
      s->fieldHeight = ControlFontHeight(nullptr) + 8;
      DWORD ls = WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
      if (st & CBS_SORT) ls |= LBS_SORT;
      if (st & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
      if (st & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
      // An owner-drawn list without CBS_HASSTRINGS keeps only each item's data value, so the flag
      // set above is taken off again.
      if (!(st & CBS_HASSTRINGS) && (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) ls &= ~LBS_HASSTRINGS;
      if ((st & 0x3) == CBS_SIMPLE) {
        s->list = CreateWindowExW(WS_EX_CLIENTEDGE, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | ls, 0, s->fieldHeight,
                                  cs->cx, std::max(0, cs->cy - s->fieldHeight), h,
                                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kComboListId)), nullptr, nullptr);
      } else {
        // The height given at creation covers field and list: 150 with a field of 21 leaves 129
        // for the list. If only 21 was given, the list still gets 42.
        s->dropHeight = std::max(cs->cy - s->fieldHeight, 2 * s->fieldHeight);
        // As a pop-up owned by the combo box it can reach beyond the parent's client area. The
        // combo box's handle also goes along as the creation parameter.
        s->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"ComboLBox", u"",
                                  WS_POPUP | WS_BORDER | LBS_COMBOBOX | ls, 0, 0, cs->cx, s->dropHeight, h, nullptr,
                                  nullptr, h);
        SetWindowPos(h, nullptr, 0, 0, cs->cx, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if ((st & 0x3) != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (st & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (st & CBS_LOWERCASE) es |= ES_LOWERCASE;
        s->edit = CreateWindowExW(0, u"EDIT", cs->lpszName ? cs->lpszName : u"", es, 0, 0, 10, 10, h,
                                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kComboEditId)), nullptr, nullptr);
        if (s->edit) SetWindowLongPtrW(s->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc));
      }
      // Returning -1 makes the creation fail; the state is then freed when WM_NCDESTROY comes.
      if (!s->list) return -1;
      Layout(*s);
      return 0;
    }
    case WM_DESTROY:
      // Done here rather than in WM_NCDESTROY, so whatever the list sends as it goes still finds
      // the combo box's state. The check covers a list that went first.
      if (s->list && IsWindow(s->list)) DestroyWindow(s->list);
      s->list = nullptr;
      return 0;
    case WM_NCDESTROY:
      // Leaves the set first, so GetComboBoxInfo refuses the window, then clears the pointer
      // before the state is freed, so later messages cannot reach it.
      ComboWindows().Remove(h);
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_WINDOWPOSCHANGING: {
      // A height given to a drop-down combo box is the list's; the field keeps its own.
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // A new height of 200 with a field of 21 makes dropHeight 179 and leaves the window at 21. A
      // height equal to fieldHeight passes untouched, which is how the combo box resizes itself
      // without changing dropHeight.
      if (ComboKind(*s) != CBS_SIMPLE && !(wp->flags & SWP_NOSIZE) && wp->cy != s->fieldHeight) {
        s->dropHeight = std::max(wp->cy - s->fieldHeight, 2 * s->fieldHeight);
        wp->cy = s->fieldHeight;
      }
      return 0;
    }
    case WM_SIZE:
      Layout(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: PaintCombo(*s, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (s->edit) SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
      SendMessageW(s->list, WM_SETFONT, wParam, lParam);
      // The new font decides the field's height: one 16 high gives 24.
      s->fieldHeight = ControlFontHeight(s->font) + 8;
      if (ComboKind(*s) != CBS_SIMPLE) {
        RECT wr;
        GetWindowRect(h, &wr);
        SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(*s);
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      if (s->edit) {
        s->settingText = true;
        LRESULT r = SendMessageW(s->edit, WM_SETTEXT, wParam, lParam);
        s->settingText = false;
        return r;
      }
      std::u16string t = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
      // A drop-down list can show only its own items, so setting text means selecting the item
      // that matches it. Without a match it returns CB_ERR and the selection stays.
      LRESULT i =
          SendMessageW(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
      if (i < 0) return CB_ERR;
      SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (s->edit) return SendMessageW(s->edit, msg, wParam, lParam);
      int i = Current(*s);
      std::u16string t = i >= 0 ? ItemText(*s, i) : u"";
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      // A size of 0 must be caught here, or wParam - 1 below would wrap to a huge number.
      if (!wParam || !lParam) return 0;
      // Room is kept for the terminator: "Hello" in a buffer of 4 is copied as "Hel" and the
      // result is 3.
      size_t n = std::min<size_t>(t.size(), wParam - 1);
      auto* out = reinterpret_cast<char16_t*>(lParam);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETDLGCODE: return 0x1 | 0x80 | (s->dropped ? 0x4 : 0);
    case WM_SETFOCUS:
      if (s->edit) {
        // The edit's EN_SETFOCUS then sends CBN_SETFOCUS, so returning at once avoids telling the
        // parent twice.
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(h, nullptr, TRUE);
      ComboNotify(*s, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // The focus also leaves this window when it is handed to the edit, which must neither close
      // the list nor notify.
      if (s->edit) return 0;
      CloseUp(*s, false);
      s->focused = false;
      InvalidateRect(h, nullptr, TRUE);
      ComboNotify(*s, CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(wParam));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (ComboKey(*s, msg, wParam)) return 0;
      // Alt keys not taken go on to the default handling, which Alt+F4 and the menu keys need.
      return msg == WM_SYSKEYDOWN ? DefWindowProcW(h, msg, wParam, lParam) : 0;
    case WM_CHAR:
      if (!s->edit && wParam >= 0x20) {
        // Typing in a drop-down list picks the next item starting with the letter.
        std::u16string k(1, static_cast<char16_t>(wParam));
        // The search starts after the current item and wraps round. With Apple, Avocado and Banana
        // and Apple selected, "a" picks Avocado and a second "a" returns to Apple.
        LRESULT i =
            SendMessageW(s->list, LB_FINDSTRING, static_cast<WPARAM>(Current(*s)), reinterpret_cast<LPARAM>(k.c_str()));
        if (i >= 0 && i != Current(*s)) {
          SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
          ShowCurrentInField(*s);
          // While dropped, the notification waits for CloseUp, which sends it if the choice is
          // accepted and differs from the one at the drop.
          if (!s->dropped) ComboNotify(*s, CBN_SELCHANGE);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h && GetFocus() != s->edit) SetFocus(h);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT b = ButtonRect(*s);
      // In a drop-down list the whole field opens the list; with an edit only the button does, so
      // clicks elsewhere change nothing here.
      if (ComboKind(*s) == CBS_DROPDOWNLIST || PtInRect(&b, p)) {
        if (s->dropped) CloseUp(*s, false);
        else DropDown(*s);
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // The wheel comes to the focus, the combo box: while dropped it turns the list.
      if (s->dropped) return SendMessageW(s->list, msg, wParam, lParam);
      return DefWindowProcW(h, msg, wParam, lParam);
    // A nonzero wParam accepts the choice, zero brings the old one back.
    case kComboListDone: CloseUp(*s, wParam != 0); return 0;
    // Writes through lParam without testing it; GetComboBoxInfo checks for null before sending.
    case kComboGetInfo: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      RECT c;
      GetClientRect(h, &c);
      info->rcButton = ButtonRect(*s);
      info->rcItem = RECT{1, 1, info->rcButton.left - 1, std::min<LONG>(c.bottom, s->fieldHeight) - 1};
      info->stateButton = s->dropped ? 0x8 : 0;  // pressed
      info->hwndCombo = h;
      info->hwndItem = s->edit;
      info->hwndList = s->list;
      return TRUE;
    }
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: return ComboChildMessage(h, s, msg, wParam, lParam);
    // These labels must match the switch in ComboListMessage: a CB_ message handled there but not
    // listed here would go to DefWindowProcW instead.
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_GETCOUNT:
    case CB_GETCURSEL:
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
    case CB_GETITEMDATA:
    case CB_SETITEMDATA:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_GETTOPINDEX:
    case CB_SETTOPINDEX:
    case CB_RESETCONTENT:
    case CB_SETCURSEL:
    case CB_SELECTSTRING:
    case CB_SHOWDROPDOWN:
    case CB_GETDROPPEDSTATE:
    case CB_GETDROPPEDCONTROLRECT:
    case CB_LIMITTEXT:
    case CB_GETEDITSEL:
    case CB_SETEDITSEL:
    case CB_GETITEMHEIGHT:
    case CB_SETITEMHEIGHT:
    case CB_SETDROPPEDWIDTH:
    case CB_GETDROPPEDWIDTH:
    case CB_SETEXTENDEDUI:
    case CB_GETEXTENDEDUI: return ComboListMessage(h, s, msg, wParam, lParam);
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC StandardComboBoxProc() { return ComboProc; }

BOOL GetComboBoxInfo(HWND hwndCombo, COMBOBOXINFO* info) {
  // The set is asked before anything is sent, since to another class of window the private message
  // could mean something else.
  if (!info || !IsComboWindow(hwndCombo)) return FALSE;
  return SendMessageW(hwndCombo, kComboGetInfo, 0, reinterpret_cast<LPARAM>(info)) != 0;
}
