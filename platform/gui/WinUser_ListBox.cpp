// The "LISTBOX" class (and "ComboLBox", the drop-down list of a combo box): items of
// UTF-16 text with a data word, single, multiple or extended selection, sorting,
// several columns, owner drawing, and the LB_ messages and LBN_ notifications.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/core/Locale.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Keeps the items, selection and scroll position of a list window in a ListState tied to that
// window, and turns messages into changes of it, repaints and reports to the owner. ListProc
// creates the state at WM_NCCREATE, frees it at WM_NCDESTROY and hands mouse, scroll and LB_
// messages to functions of their own. These work through shared helpers such as Insert, Remove,
// SetTop and SelectSingle, which invalidate what they change; PaintList later draws from the
// state. Painting and hit testing both use ItemRect, so a click lands on the item drawn there.
struct LbItem {
  std::u16string text;
  ULONG_PTR data = 0;
  // Used by lists with multiple or extended selection; the others go by ListState::current.
  bool selected = false;
  int height = 0;  // owner-drawn items of variable height
};

// One per window, created and freed by ListProc and reached through ListOf. Insert and Remove
// shift current and caret so that they stay on their items while others come and go.
struct ListState {
  HWND hwnd = nullptr;
  std::vector<LbItem> items;
  int current = -1;  // the selected item of a single-selection list
  int caret = 0;  // the focused item
  int anchor = 0;  // where an extended selection started
  int top = 0;
  // Must stay above zero, as PerColumn divides by it.
  int itemHeight = 13;
  int columnWidth = 0;
  HFONT font = nullptr;
  bool focused = false;
  // True in a plain list from a press until the release or the loss of the capture, while a drag
  // may still change the selection.
  bool tracking = false;
  bool comboList = false;
  HWND combo = nullptr;  // the combo box a drop-down list reports to
  // The scroll bars asked for at creation: hiding an empty bar clears its style bit.
  bool wantH = false, wantV = false;
  // LB_SETHORIZONTALEXTENT: the width the items may scroll through sideways (a list
  // without columns), and how far they are scrolled.
  int hExtent = 0, hPos = 0;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it. The window
// class must reserve extra bytes for the pointer.
ListState* ListOf(HWND h) { return reinterpret_cast<ListState*>(GetWindowLongPtrW(h, 0)); }
DWORD ListStyle(const ListState& s) { return static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE)); }
bool IsMultiSel(const ListState& s) { return (ListStyle(s) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool IsOwnerDraw(const ListState& s) { return (ListStyle(s) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool IsVariable(const ListState& s) { return (ListStyle(s) & LBS_OWNERDRAWVARIABLE) != 0; }
bool IsColumns(const ListState& s) { return (ListStyle(s) & LBS_MULTICOLUMN) != 0; }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }

// Whom the list reports to: its parent, or the combo box it drops down from.
HWND Owner(const ListState& s) { return s.comboList ? s.combo : GetParent(s.hwnd); }

// Sends whatever the style says, as the focus codes do; NotifyIfAsked is for the codes that depend
// on LBS_NOTIFY.
void ListNotify(const ListState& s, WORD code) { SendControlNotify(Owner(s), s.hwnd, code); }
void NotifyIfAsked(const ListState& s, WORD code) {
  if (ListStyle(s) & LBS_NOTIFY) ListNotify(s, code);
}

// Lower-cases unit by unit, so the length stays the same and Find can compare prefixes. Units from
// 0xD800 up are left alone, as half of a surrogate pair has no lower case of its own.
std::u16string Folded(const std::u16string& t) {
  std::u16string r = t;
  for (auto& c : r)
    if (c < 0xD800) c = static_cast<char16_t>(std::towlower(c));
  return r;
}

RECT ListClient(const ListState& s) {
  RECT r;
  GetClientRect(s.hwnd, &r);
  return r;
}

// A client area lower than one item still counts as one row, so that callers can divide by the
// result.
int PerColumn(const ListState& s) { return std::max(1, static_cast<int>(ListClient(s).bottom / s.itemHeight)); }
int ColumnWidth(const ListState& s) { return s.columnWidth > 0 ? s.columnWidth : 64; }

// Any index is accepted: one outside the list, as for LB_GETITEMRECT on an empty list, gets the
// common height.
int HeightOf(const ListState& s, int i) {
  if (IsVariable(s) && i >= 0 && i < Count(s) && s.items[static_cast<size_t>(i)].height > 0)
    return s.items[static_cast<size_t>(i)].height;
  return s.itemHeight;
}

// The rectangle of an item in client coordinates (it may lie outside the client area).
RECT ItemRect(const ListState& s, int i) {
  RECT c = ListClient(s);
  if (IsColumns(s)) {
    int per = PerColumn(s), w = ColumnWidth(s);
    // The column counts from the one that holds the top item. With 10 rows of 13, columns of 64
    // and top 10, item 23 lies in column 1, row 3: left 64, top 39.
    int col = i / per - s.top / per, row = i % per;
    return RECT{col * w, row * s.itemHeight, (col + 1) * w, (row + 1) * s.itemHeight};
  }
  // Without columns the heights between top and i are added up, downwards or upwards: with top 5
  // and height 13, item 3 starts at -26.
  int y = 0;
  if (i >= s.top)
    for (int k = s.top; k < i; ++k) y += HeightOf(s, k);
  else
    for (int k = i; k < s.top; ++k) y -= HeightOf(s, k);
  // At least as wide as the client area and moved left by hPos: client 100, extent 300 and hPos 50
  // give -50 to 250.
  return RECT{-s.hPos, y, std::max<int>(c.right, s.hExtent) - s.hPos, y + HeightOf(s, i)};
}

// How many items show whole from the top one (at least one).
int VisibleCount(const ListState& s) {
  RECT c = ListClient(s);
  if (IsColumns(s)) return PerColumn(s) * std::max(1, static_cast<int>(c.right / ColumnWidth(s)));
  int n = 0, y = 0;
  for (int i = s.top; i < Count(s); ++i) {
    // A client height of 40 and items of 13 give 3, as the fourth would end at 52.
    y += HeightOf(s, i);
    if (y > c.bottom) break;
    ++n;
  }
  return std::max(1, n);
}

// The item at a client point; -1 when none is there.
int ItemAt(const ListState& s, POINT p) {
  for (int i = s.top; i < Count(s); ++i) {
    RECT r = ItemRect(s, i);
    // Rows only go further down from here, so the search can stop; with columns a later item may
    // be higher up again.
    if (r.top >= ListClient(s).bottom && !IsColumns(s)) break;
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

// Works the bars out anew from the state, so it has to follow a change to the items, top, hPos or
// sizes. It asks wantH and wantV and not the style, since a hidden bar has lost its bit there.
void UpdateScroll(ListState& s) {
  DWORD st = ListStyle(s);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((st & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  if (IsColumns(s)) {
    if (!s.wantH) return;
    int per = PerColumn(s);
    // Positions are columns: 25 items at 10 per column give three, so the range is 0 to 2.
    si.nMax = std::max(0, (Count(s) + per - 1) / per - 1);
    si.nPage = static_cast<UINT>(std::max(1, static_cast<int>(ListClient(s).right / ColumnWidth(s))));
    si.nPos = s.top / per;
    SetScrollInfo(s.hwnd, SB_HORZ, &si, TRUE);
    return;
  }
  if (s.wantH) {
    SCROLLINFO hi;
    hi.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    hi.nMax = std::max(0, s.hExtent - 1);
    hi.nPage = static_cast<UINT>(ListClient(s).right + 1);
    hi.nPos = s.hPos;
    SetScrollInfo(s.hwnd, SB_HORZ, &hi, TRUE);
  }
  if (!s.wantV) return;
  si.nMax = std::max(0, Count(s) - 1);
  si.nPage = static_cast<UINT>(VisibleCount(s));
  si.nPos = s.top;
  SetScrollInfo(s.hwnd, SB_VERT, &si, TRUE);
}

void SetTop(ListState& s, int top) {
  int maxTop = Count(s) - VisibleCount(s);
  if (IsColumns(s)) {
    int per = PerColumn(s);
    // The last allowed top puts the last column at the right edge: 25 items, 10 per column and two
    // columns in view give (2 - 1) * 10 = 10. A top within a column is rounded down to the
    // column's start.
    maxTop = std::max(0, (Count(s) - 1) / per - (VisibleCount(s) / per - 1)) * per;
    top = top / per * per;
  }
  top = std::clamp(top, 0, std::max(0, maxTop));
  if (top == s.top) return;
  s.top = top;
  UpdateScroll(s);
  InvalidateRect(s.hwnd, nullptr, TRUE);
}

// Scrolls only when the item is out of view, and not at all for an index outside the list, so
// SelectSingle may pass -1.
void EnsureVisible(ListState& s, int i) {
  if (i < 0 || i >= Count(s)) return;
  if (i < s.top) {
    SetTop(s, i);
  } else if (i >= s.top + VisibleCount(s)) {
    if (IsColumns(s)) {
      // With 10 per column, two columns in view and top 0, item 25 asks for 25 - 20 + 10 = 15,
      // which SetTop rounds to 10; items 10 to 29 then have their place in view.
      SetTop(s, i - VisibleCount(s) + PerColumn(s));
    } else {
      // The top that shows i as the last whole item.
      int y = HeightOf(s, i), t = i;
      while (t > 0 && y + HeightOf(s, t - 1) <= ListClient(s).bottom) y += HeightOf(s, --t);
      SetTop(s, t);
    }
  }
}

// An index outside the list is ignored, so callers may pass -1 for no item.
void InvalidateItem(ListState& s, int i) {
  if (i < 0 || i >= Count(s)) return;
  RECT r = ItemRect(s, i);
  InvalidateRect(s.hwnd, &r, TRUE);
}

bool IsSelected(const ListState& s, int i) {
  if (i < 0 || i >= Count(s)) return false;
  return IsMultiSel(s) ? s.items[static_cast<size_t>(i)].selected : s.current == i;
}

// Both the old and the new item are redrawn, since the focus frame moves between them. The
// selection and the view stay as they are.
void SetCaret(ListState& s, int i) {
  if (i == s.caret) return;
  InvalidateItem(s, s.caret);
  s.caret = i;
  InvalidateItem(s, s.caret);
}

// Single selection: the selected item (also the caret). -1 selects none.
void SelectSingle(ListState& s, int i) {
  // Sends no LBN_SELCHANGE: that is left to the callers, so LB_SETCURSEL stays silent. With -1 the
  // caret stays where it was, and InvalidateItem and EnsureVisible do nothing for that index.
  if (i == s.current) return;
  InvalidateItem(s, s.current);
  s.current = i;
  if (i >= 0) s.caret = i;
  InvalidateItem(s, s.current);
  EnsureVisible(s, i);
}

// Extended selection: only the items from the anchor to i.
void SelectRange(ListState& s, int from, int to, bool clearOthers) {
  // The ends may come in either order, as a drag may go above the anchor: from 5 to 2 selects 2 to
  // 5. Only items whose state changes are redrawn.
  int a = std::min(from, to), b = std::max(from, to);
  for (int k = 0; k < Count(s); ++k) {
    bool want = k >= a && k <= b ? true : (clearOthers ? false : s.items[static_cast<size_t>(k)].selected);
    if (s.items[static_cast<size_t>(k)].selected != want) {
      s.items[static_cast<size_t>(k)].selected = want;
      InvalidateItem(s, k);
    }
  }
}

// The list whose WM_MEASUREITEM is being handled on this thread, null at other times.
// MEASUREITEMSTRUCT names no window, so MeasureItemSender offers it to the code that handles the
// message.
thread_local HWND tMeasureSender = nullptr;

// Asks the owner for a height: the common one when i is -1, else that item's own. The struct
// starts out with the current itemHeight, so an owner that leaves it untouched keeps that height.
void Measure(ListState& s, int i) {
  if (!IsOwnerDraw(s)) return;
  MEASUREITEMSTRUCT mi;
  mi.CtlType = s.comboList ? ODT_COMBOBOX : ODT_LISTBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(s.hwnd));
  mi.itemID = static_cast<UINT>(std::max(i, 0));
  mi.itemHeight = static_cast<UINT>(s.itemHeight);
  mi.itemWidth = static_cast<UINT>(ListClient(s).right);
  if (i >= 0) mi.itemData = s.items[static_cast<size_t>(i)].data;
  HWND parent = Owner(s);
  if (parent) {
    // Saved and put back, since the owner's handler may itself cause another list to be measured.
    const HWND outer = tMeasureSender;
    tMeasureSender = s.hwnd;
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    tMeasureSender = outer;
  }
  // At least 1, as a common height of zero would make PerColumn divide by zero.
  if (i < 0) s.itemHeight = std::max<int>(1, static_cast<int>(mi.itemHeight));
  else s.items[static_cast<size_t>(i)].height = std::max<int>(1, static_cast<int>(mi.itemHeight));
}

// After the items that sort before or with the text, in the user's collation.
int SortedPosition(const ListState& s, const std::u16string& text) {
  // Expects a list that is already in order, as the scan stops at the first greater item. Placing
  // "b" in "a", "B", "d" passes "B" as equal and gives 2.
  int i = 0;
  while (i < Count(s) &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, s.items[static_cast<size_t>(i)].text, text) !=
             CSTR_GREATER_THAN)
    ++i;
  return i;
}

// An index outside 0 to Count, such as -1, appends. Returns the position taken.
LRESULT Insert(ListState& s, int at, const std::u16string& text) {
  if (at < 0 || at > Count(s)) at = Count(s);
  LbItem item;
  item.text = text;
  s.items.insert(s.items.begin() + at, item);
  // The selection and the caret stay on their items: with current 2, an insertion at 1 makes it 3.
  // The first item of an empty list leaves the caret at 0.
  if (s.current >= at) ++s.current;
  if (s.caret >= at && Count(s) > 1) ++s.caret;
  if (IsVariable(s)) Measure(s, at);
  UpdateScroll(s);
  InvalidateRect(s.hwnd, nullptr, TRUE);
  return at;
}

LRESULT Remove(ListState& s, int i) {
  if (i < 0 || i >= Count(s)) return LB_ERR;
  // The owner hears of the item's data before it goes.
  HWND parent = Owner(s);
  if (parent && IsOwnerDraw(s)) {
    DELETEITEMSTRUCT del{s.comboList ? ODT_COMBOBOX : ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(s.hwnd)),
                         static_cast<UINT>(i), s.hwnd, s.items[static_cast<size_t>(i)].data};
    SendMessageW(parent, WM_DELETEITEM, del.CtlID, reinterpret_cast<LPARAM>(&del));
  }
  s.items.erase(s.items.begin() + i);
  // Removing the selected item leaves nothing selected; removing one before it moves the index
  // down by one.
  if (s.current == i) s.current = -1;
  else if (s.current > i) --s.current;
  // Keeps the caret on its item, or on the new last one if it stood on the last and that was
  // removed; in an empty list it is 0.
  if (s.caret > i || s.caret >= Count(s)) s.caret = std::max(0, s.caret - 1);
  if (s.top >= Count(s)) s.top = std::max(0, Count(s) - 1);
  UpdateScroll(s);
  InvalidateRect(s.hwnd, nullptr, TRUE);
  return Count(s);
}

// Searches from the item behind after, goes round past the end and comes to after itself last:
// with 5 items and after 3 the order is 4, 0, 1, 2, 3. An after of -1 starts at the first item.
// Case is ignored; without exact, the text need only match the start of an item.
int Find(const ListState& s, int after, const std::u16string& text, bool exact) {
  if (Count(s) == 0) return -1;
  std::u16string key = Folded(text);
  int start = (after < -1 || after >= Count(s)) ? 0 : after + 1;
  for (int k = 0; k < Count(s); ++k) {
    int i = (start + k) % Count(s);
    std::u16string t = Folded(s.items[static_cast<size_t>(i)].text);
    if (exact ? t == key : t.compare(0, key.size(), key) == 0) return i;
  }
  return -1;
}

void PaintList(ListState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, s.font);
  HDC dc = paint.dc();
  bool enabled = IsWindowEnabled(s.hwnd);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HWND parent = Owner(s);
  HBRUSH brush = ControlBrush(parent, WM_CTLCOLORLISTBOX, dc, s.hwnd, COLOR_WINDOW);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT client = ListClient(s);
  FillRect(dc, &client, brush);
  // Read back after the owner had its say through WM_CTLCOLORLISTBOX, so that the rows after a
  // selected one return to the owner's colours.
  COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
  UINT id = static_cast<UINT>(GetDlgCtrlID(s.hwnd));
  for (int i = s.top; i < Count(s); ++i) {
    RECT r = ItemRect(s, i);
    if (r.left >= client.right || (!IsColumns(s) && r.top >= client.bottom)) break;
    bool sel = IsSelected(s, i);
    bool focus = s.focused && i == s.caret;
    if (IsOwnerDraw(s)) {
      DRAWITEMSTRUCT di;
      di.CtlType = s.comboList ? ODT_COMBOBOX : ODT_LISTBOX;
      di.CtlID = id;
      di.itemID = static_cast<UINT>(i);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      di.hwndItem = s.hwnd;
      di.hDC = dc;
      di.rcItem = r;
      di.itemData = s.items[static_cast<size_t>(i)].data;
      // The owner may select objects or change colours in dc; restoring keeps that from the next
      // item.
      int inner = SaveDC(dc);
      if (parent) SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
      RestoreDC(dc, inner);
      continue;
    }
    if (sel) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    RECT tr = r;
    tr.left += 2;
    const std::u16string& t = s.items[static_cast<size_t>(i)].text;
    UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((ListStyle(s) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, fmt);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    if (focus) DrawFocusRect(dc, &r);
  }
}

// The item a key moves the caret to.
int KeyTarget(const ListState& s, WPARAM vk) {
  // Lists with multiple or extended selection move from the caret, the others from the selected
  // item, or from the caret while nothing is selected.
  int n = Count(s), c = std::max(0, IsMultiSel(s) ? s.caret : (s.current < 0 ? s.caret : s.current));
  // Without columns a page is one item less than what shows, so one item stays in view: 10 visible
  // give 9.
  int page = std::max(1, VisibleCount(s) - (IsColumns(s) ? 0 : 1));
  int per = IsColumns(s) ? PerColumn(s) : 1;
  switch (vk) {
    case VK_UP: return c - 1;
    case VK_DOWN: return c + 1;
    case VK_LEFT: return c - per;
    case VK_RIGHT: return c + per;
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    case VK_PRIOR: return c - page;
    case VK_NEXT: return c + page;
    default: return -2;
  }
}

void ListKeyDown(ListState& s, WPARAM vk) {
  HWND parent = Owner(s);
  if ((ListStyle(s) & LBS_WANTKEYBOARDINPUT) && parent) {
    LRESULT r = SendMessageW(parent, WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(vk), static_cast<WORD>(s.caret)),
                             reinterpret_cast<LPARAM>(s.hwnd));
    if (r == -2) return;
  }
  // Past this point the caret names an existing item.
  if (Count(s) == 0) return;
  DWORD st = ListStyle(s);
  if (vk == VK_SPACE && IsMultiSel(s)) {
    auto& item = s.items[static_cast<size_t>(s.caret)];
    // Space toggles with LBS_MULTIPLESEL; in an extended list it selects, and the anchor moves
    // along for a later Shift.
    item.selected = (st & LBS_MULTIPLESEL) ? !item.selected : true;
    if (st & LBS_EXTENDEDSEL) s.anchor = s.caret;
    InvalidateItem(s, s.caret);
    NotifyIfAsked(s, LBN_SELCHANGE);
    return;
  }
  int to = KeyTarget(s, vk);
  if (to == -2) return;
  to = std::clamp(to, 0, Count(s) - 1);
  if (!IsMultiSel(s)) {
    // Compared before SelectSingle overwrites current, so that a key that cannot move any further
    // sends nothing.
    bool changed = to != s.current;
    SelectSingle(s, to);
    if (changed) NotifyIfAsked(s, LBN_SELCHANGE);
    return;
  }
  SetCaret(s, to);
  EnsureVisible(s, to);
  if (st & LBS_EXTENDEDSEL) {
    // Ctrl alone moves the caret and leaves the selection. Shift keeps the anchor and stretches
    // the range from it. With neither, the new item becomes both the anchor and the whole
    // selection.
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (ctrl && !shift) return;
    if (!shift) s.anchor = to;
    SelectRange(s, s.anchor, to, true);
    NotifyIfAsked(s, LBN_SELCHANGE);
  }
}

void ListChar(ListState& s, char16_t c) {
  HWND parent = Owner(s);
  if ((ListStyle(s) & LBS_WANTKEYBOARDINPUT) && parent) {
    LRESULT r = SendMessageW(parent, WM_CHARTOITEM, MAKEWPARAM(c, static_cast<WORD>(s.caret)),
                             reinterpret_cast<LPARAM>(s.hwnd));
    if (r == -2) return;
    // In a single-selection list an index from the owner is selected in place of a search, cut to
    // the last item if it is past the end. Negative answers other than -2 go on to the search
    // below.
    if (r >= 0) {
      if (!IsMultiSel(s)) SelectSingle(s, static_cast<int>(std::min<LRESULT>(r, Count(s) - 1)));
      NotifyIfAsked(s, LBN_SELCHANGE);
      return;
    }
  }
  if (c < 0x20 || (IsOwnerDraw(s) && !(ListStyle(s) & LBS_HASSTRINGS))) return;
  // Starts behind the current item, so pressing the same letter again goes on to the next match.
  int i = Find(s, IsMultiSel(s) ? s.caret : s.current, std::u16string(1, c), false);
  if (i < 0) return;
  if (IsMultiSel(s)) {
    SetCaret(s, i);
    EnsureVisible(s, i);
    return;
  }
  SelectSingle(s, i);
  NotifyIfAsked(s, LBN_SELCHANGE);
}

void ListButtonDown(ListState& s, POINT p, WPARAM keys) {
  if (!s.comboList && GetFocus() != s.hwnd) SetFocus(s.hwnd);
  int i = ItemAt(s, p);
  if (i < 0) return;
  DWORD st = ListStyle(s);
  // Reports at once and returns before the capture is taken, so this kind of list has no dragging;
  // the branches below are reported on the release.
  if (st & LBS_MULTIPLESEL) {
    SetCaret(s, i);
    s.items[static_cast<size_t>(i)].selected = !s.items[static_cast<size_t>(i)].selected;
    InvalidateItem(s, i);
    NotifyIfAsked(s, LBN_SELCHANGE);
    return;
  }
  if (st & LBS_EXTENDEDSEL) {
    SetCaret(s, i);
    if (keys & MK_SHIFT) {
      // Shift selects from the anchor, which stays; with Ctrl as well, what is selected outside
      // the range is kept.
      SelectRange(s, s.anchor, i, !(keys & MK_CONTROL));
    } else if (keys & MK_CONTROL) {
      s.items[static_cast<size_t>(i)].selected = !s.items[static_cast<size_t>(i)].selected;
      s.anchor = i;
      InvalidateItem(s, i);
    } else {
      s.anchor = i;
      SelectRange(s, i, i, true);
    }
  } else {
    SelectSingle(s, i);
  }
  // While this is set, ListMouseMessage extends the selection on moves and sends LBN_SELCHANGE on
  // the release; the capture brings in both from outside the window.
  s.tracking = true;
  SetCapture(s.hwnd);
}

// A press on the dropped list's own scroll bar (the list holds the capture, so it comes as
// a client press): the bar's tracking runs as on any window, then the list takes the capture
// back while it is still dropped. False when the point is not on the scroll bar.
bool ComboListScrollBarPress(HWND h, POINT p) {
  POINT screen = p;
  ClientToScreen(h, &screen);
  const LPARAM at = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
  const LRESULT hit = SendMessageW(h, WM_NCHITTEST, 0, at);
  if (hit != HTVSCROLL && hit != HTHSCROLL) return false;
  DefWindowProcW(h, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), at);
  // The tracking may end with the list closed or hidden, so both are checked first.
  if (IsWindow(h) && IsWindowVisible(h) && GetCapture() != h) SetCapture(h);
  return true;
}

// The mouse: pressing, dragging and releasing select; a dropped combo list follows the pointer and ends on a release inside it.
LRESULT ListMouseMessage(HWND h, ListState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (s->comboList) {
        // Returns without touching s again, as the list may be gone after the bar's tracking.
        if (ComboListScrollBarPress(h, p)) return 0;
        // A press outside the dropped list dismisses it; inside, it picks on release.
        RECT c = ListClient(*s);
        if (!PtInRect(&c, p)) SendMessageW(s->combo, kComboListDone, 0, 0);
        else if (int i = ItemAt(*s, p); i >= 0) SelectSingle(*s, i);
        return 0;
      }
      ListButtonDown(*s, p, wParam);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = ItemAt(*s, p);
      if (s->comboList && i >= 0) {
        // The drop-down list follows the mouse.
        SelectSingle(*s, i);
        return 0;
      }
      if (!s->tracking || i < 0) return 0;
      if (!IsMultiSel(*s)) SelectSingle(*s, i);
      else if (ListStyle(*s) & LBS_EXTENDEDSEL) {
        SetCaret(*s, i);
        // The range is rebuilt from the anchor on every move, so it shrinks again when the pointer
        // goes back.
        SelectRange(*s, s->anchor, i, true);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->comboList) {
        // The release of the press that opened the list lands outside it: no choice yet.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT c = ListClient(*s);
        if (PtInRect(&c, p)) SendMessageW(s->combo, kComboListDone, 1, 0);
        return 0;
      }
      if (s->tracking) {
        s->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
        NotifyIfAsked(*s, LBN_SELCHANGE);
      }
      return 0;
    // Losing the capture ends the drag, and a release that follows sends no LBN_SELCHANGE.
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_LBUTTONDBLCLK:
      // A quick second press on the dropped list's scroll bar scrolls again.
      if (s->comboList && ComboListScrollBarPress(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
      NotifyIfAsked(*s, LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      // One notch is 120 and a positive delta scrolls up: -120 moves top on by three items, or by
      // one column.
      SetTop(*s, s->top - GET_WHEEL_DELTA_WPARAM(wParam) / 120 * (IsColumns(*s) ? PerColumn(*s) : 3));
      return 0;
    default: return 0;
  }
}

// The scroll bars: sideways through the horizontal extent, else by rows (or columns).
LRESULT ListScrollMessage(HWND h, ListState* s, UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_HSCROLL:
      if (!IsColumns(*s)) {
        // Sideways through the horizontal extent, in pixels.
        const int page = std::max(1, static_cast<int>(ListClient(*s).right)), most = std::max(0, s->hExtent - page);
        int to = s->hPos;
        switch (LOWORD(wParam)) {
          case SB_LINELEFT: to -= 8; break;
          case SB_LINERIGHT: to += 8; break;
          case SB_PAGELEFT: to -= page; break;
          case SB_PAGERIGHT: to += page; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: to = static_cast<int>(HIWORD(wParam)); break;
          case SB_LEFT: to = 0; break;
          case SB_RIGHT: to = most; break;
          default: break;
        }
        // Held between 0 and the extent less the client width: 300 and 100 allow up to 200.
        to = std::clamp(to, 0, most);
        if (to != s->hPos) {
          s->hPos = to;
          UpdateScroll(*s);
          InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
      }
      // A list with columns scrolls sideways by whole columns, through the same steps as the rows
      // below.
      [[fallthrough]];
    case WM_VSCROLL: {
      int unit = IsColumns(*s) ? PerColumn(*s) : 1;
      int page = std::max(unit, VisibleCount(*s) - (IsColumns(*s) ? 0 : 1));
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(*s, s->top - unit); break;
        case SB_LINEDOWN: SetTop(*s, s->top + unit); break;
        case SB_PAGEUP: SetTop(*s, s->top - page); break;
        case SB_PAGEDOWN: SetTop(*s, s->top + page); break;
        case SB_THUMBTRACK:
        // With columns the thumb counts columns, as UpdateScroll set it: position 2 with 10 per
        // column makes top 20.
        case SB_THUMBPOSITION: SetTop(*s, static_cast<int>(HIWORD(wParam)) * unit); break;
        case SB_TOP: SetTop(*s, 0); break;
        case SB_BOTTOM: SetTop(*s, Count(*s)); break;
        default: break;
      }
      return 0;
    }
    default: return 0;
  }
}

// The LB_ messages: items, their data, the selection, the caret and anchor, the geometry.
LRESULT ListItemMessage(HWND h, ListState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      std::u16string t;
      // An owner-drawn list without LBS_HASSTRINGS keeps no text; lParam is then plain data and
      // must not be read as a string.
      if ((ListStyle(*s) & LBS_HASSTRINGS) || !IsOwnerDraw(*s))
        t = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
      int at = msg == LB_INSERTSTRING  ? static_cast<int>(wParam)
          : (ListStyle(*s) & LBS_SORT) ? SortedPosition(*s, t)
                                       : Count(*s);
      LRESULT r = Insert(*s, at, t);
      // Without strings the pointer is the item's data.
      if (IsOwnerDraw(*s) && !(ListStyle(*s) & LBS_HASSTRINGS))
        s->items[static_cast<size_t>(r)].data = static_cast<ULONG_PTR>(lParam);
      return r;
    }
    case LB_DELETESTRING: return Remove(*s, static_cast<int>(wParam));
    // Items go one by one from the end, so the owner of an owner-drawn list gets WM_DELETEITEM for
    // each and the indexes of the rest do not move.
    case LB_RESETCONTENT:
      while (!s->items.empty()) Remove(*s, Count(*s) - 1);
      s->current = -1;
      s->caret = 0;
      s->anchor = 0;
      s->top = 0;
      UpdateScroll(*s);
      return 0;
    case LB_GETCOUNT: return Count(*s);
    case LB_GETTEXT: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s) || !lParam) return LB_ERR;
      const auto& t = s->items[static_cast<size_t>(i)].text;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // The caller's buffer must have room for the whole text and the closing zero; LB_GETTEXTLEN
      // gives the length without that zero.
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      return static_cast<LRESULT>(s->items[static_cast<size_t>(i)].text.size());
    }
    case LB_GETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      return static_cast<LRESULT>(s->items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      s->items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return LB_OKAY;
    }
    case LB_GETCURSEL:
      if (IsMultiSel(*s)) return Count(*s) ? s->caret : LB_ERR;
      return s->current;
    case LB_SETCURSEL: {
      if (IsMultiSel(*s)) return LB_ERR;
      int i = static_cast<int>(wParam);
      // An index outside the list, -1 included, clears the selection and answers LB_ERR.
      SelectSingle(*s, i >= 0 && i < Count(*s) ? i : -1);
      return i >= 0 && i < Count(*s) ? i : LB_ERR;
    }
    case LB_GETSEL: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      return IsSelected(*s, i) ? 1 : 0;
    }
    case LB_SETSEL: {
      if (!IsMultiSel(*s)) return LB_ERR;
      int i = static_cast<int>(lParam);
      if (i == -1) {
        for (int k = 0; k < Count(*s); ++k) s->items[static_cast<size_t>(k)].selected = wParam != 0;
        InvalidateRect(h, nullptr, TRUE);
        return LB_OKAY;
      }
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      s->items[static_cast<size_t>(i)].selected = wParam != 0;
      InvalidateItem(*s, i);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!IsMultiSel(*s)) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const LbItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!IsMultiSel(*s)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the room in the caller's array; at most that many indexes are written.
      for (int k = 0; k < Count(*s) && n < static_cast<int>(wParam); ++k)
        if (s->items[static_cast<size_t>(k)].selected) out[n++] = k;
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!IsMultiSel(*s)) return LB_ERR;
      int a = msg == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
      int b = msg == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
      // LB_SELITEMRANGEEX carries no flag: the order of the ends tells, so 3 to 5 selects and 5 to
      // 3 deselects the same items.
      bool on = msg == LB_SELITEMRANGE ? wParam != 0 : a <= b;
      for (int k = std::max(0, std::min(a, b)); k <= std::min(Count(*s) - 1, std::max(a, b)); ++k)
        s->items[static_cast<size_t>(k)].selected = on;
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      std::u16string t = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
      int i = Find(*s, static_cast<int>(wParam), t, msg == LB_FINDSTRINGEXACT);
      if (i >= 0 && msg == LB_SELECTSTRING && !IsMultiSel(*s)) SelectSingle(*s, i);
      return i >= 0 ? i : LB_ERR;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= std::max(1, Count(*s))) return LB_ERR;
      SetTop(*s, static_cast<int>(wParam));
      return LB_OKAY;
    case LB_GETITEMRECT: {
      int i = static_cast<int>(wParam);
      // An empty list still answers for index 0, with the place the first item would take.
      if (i < 0 || (i >= Count(*s) && !(i == 0 && Count(*s) == 0)) || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(*s, i);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      // Taken as signed, since a point left of or above the client area is negative.
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      int i = ItemAt(*s, p);
      // The nearest item, and the high word set when the point is outside every item.
      if (i < 0) return MAKELRESULT(static_cast<WORD>(std::max(0, Count(*s) - 1)), 1);
      return MAKELRESULT(static_cast<WORD>(i), 0);
    }
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETCARETINDEX: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      SetCaret(*s, i);
      if (!LOWORD(lParam)) EnsureVisible(*s, i);
      return LB_OKAY;
    }
    case LB_GETANCHORINDEX: return s->anchor;
    case LB_SETANCHORINDEX:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count(*s)) return LB_ERR;
      s->anchor = static_cast<int>(wParam);
      return LB_OKAY;
    case LB_GETITEMHEIGHT: {
      int i = static_cast<int>(wParam);
      return IsVariable(*s) ? HeightOf(*s, i) : s->itemHeight;
    }
    case LB_SETITEMHEIGHT: {
      int hgt = LOWORD(lParam);
      if (hgt <= 0 || hgt > 255) return LB_ERR;
      int i = static_cast<int>(wParam);
      // In a list of variable heights an index outside the list sets the common height, which
      // unmeasured items use.
      if (IsVariable(*s) && i >= 0 && i < Count(*s)) s->items[static_cast<size_t>(i)].height = hgt;
      else s->itemHeight = hgt;
      UpdateScroll(*s);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_SETCOLUMNWIDTH:
      s->columnWidth = static_cast<int>(wParam);
      UpdateScroll(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_SETTABSTOPS: return TRUE;
    case LB_SETHORIZONTALEXTENT:
      s->hExtent = std::max(0, static_cast<int>(wParam));
      // A smaller extent may leave the list scrolled too far: hPos 250 with extent 300 and client
      // 100 comes back to 200.
      s->hPos = std::clamp(s->hPos, 0, std::max(0, s->hExtent - static_cast<int>(ListClient(*s).right)));
      UpdateScroll(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETHORIZONTALEXTENT: return s->hExtent;
    case LB_INITSTORAGE: return 0;
    default: return 0;
  }
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListState* s = ListOf(h);
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get the default
  // handling.
  if (!s) {
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new ListState;
    s->hwnd = h;
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    s->comboList = cs && (cs->style & LBS_COMBOBOX);
    // For a drop-down list the creation parameter is the combo box, which Owner then returns in
    // place of the parent.
    if (s->comboList) s->combo = static_cast<HWND>(cs->lpCreateParams);
    s->wantH = cs && (cs->style & WS_HSCROLL);
    s->wantV = cs && (cs->style & WS_VSCROLL);
    s->itemHeight = ControlFontHeight(nullptr);
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_DESTROY:
      // The owner hears of every item that goes with the window.
      if (IsOwnerDraw(*s))
        while (!s->items.empty()) Remove(*s, Count(*s) - 1);
      return 0;
    case WM_NCDESTROY:
      // Cleared before the delete, so that a later message does not reach the freed state.
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE:
      // Lists with LBS_OWNERDRAWVARIABLE are measured item by item in Insert instead.
      if (ListStyle(*s) & LBS_OWNERDRAWFIXED) Measure(*s, -1);
      UpdateScroll(*s);
      return 0;
    case WM_SIZE:
      UpdateScroll(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: PaintList(*s, reinterpret_cast<HDC>(wParam)); return 0;
    // PaintList fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // An owner-drawn list keeps the height its owner gave.
      if (!IsOwnerDraw(*s)) s->itemHeight = ControlFontHeight(s->font);
      UpdateScroll(*s);
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return 0x1 | 0x80;  // arrows and characters
    case WM_MOUSEACTIVATE:
      // The dropped list of a combo box never takes the activation from its form.
      if (s->comboList) return MA_NOACTIVATE;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateItem(*s, s->caret);
      ListNotify(*s, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      InvalidateItem(*s, s->caret);
      ListNotify(*s, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KEYDOWN: ListKeyDown(*s, wParam); return 0;
    case WM_CHAR: ListChar(*s, static_cast<char16_t>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return ListMouseMessage(h, s, msg, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL: return ListScrollMessage(h, s, msg, wParam);
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_GETCOUNT:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_GETITEMDATA:
    case LB_SETITEMDATA:
    case LB_GETCURSEL:
    case LB_SETCURSEL:
    case LB_GETSEL:
    case LB_SETSEL:
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS:
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
    case LB_GETTOPINDEX:
    case LB_SETTOPINDEX:
    case LB_GETITEMRECT:
    case LB_ITEMFROMPOINT:
    case LB_GETCARETINDEX:
    case LB_SETCARETINDEX:
    case LB_GETANCHORINDEX:
    case LB_SETANCHORINDEX:
    case LB_GETITEMHEIGHT:
    case LB_SETITEMHEIGHT:
    case LB_SETCOLUMNWIDTH:
    case LB_SETTABSTOPS:
    case LB_SETHORIZONTALEXTENT:
    case LB_GETHORIZONTALEXTENT:
    case LB_INITSTORAGE: return ListItemMessage(h, s, msg, wParam, lParam);
    // For a list that is itself the parent of another: -1 lets ListKeyDown and ListChar in the
    // child go on with their own handling.
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM: return -1;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC StandardListBoxProc() { return ListProc; }

// Null unless called while a WM_MEASUREITEM sent by Measure is being handled on this thread.
HWND MeasureItemSender() { return tMeasureSender; }
