// Pop-up menus on the screen: a borderless top-most window per open level, drawn in
// the classic look, and the modal loop that follows the mouse and the keys, opens
// sub-menus, tells the owner what happens and returns the chosen command.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/gui/internal/MenuInternal.h"
#include "platform/gui/internal/WindowInternal.h"
#include "platform/gui/WinUser_Controls.h"

namespace menus {

namespace {

// Shows a menu as a stack of windows and runs a message loop until a command is chosen or the menu
// is dismissed. TrackPopupMenuEx puts a Loop on its stack and publishes it through `tLoop`, which
// the other functions read. Input goes to OnMouse, OnKey and OnChar, which move the selection with
// Select, open levels with OpenSub and OpenLevel, or end the loop through Choose. Messages to the
// owner are sent synchronously, so its handlers can change or destroy menus in between; that is
// why handles are looked up again after them.
constexpr int kMenuFrame = 3;  // raised edge and a pixel of room
constexpr int kSeparatorHeight = 9;
// This column and the arrow column are part of the width of every measured menu, even when no item
// has a mark or a sub-menu, so texts line up.
constexpr int kCheckColumn = 19;
constexpr int kArrowColumn = 16;
constexpr int kTextGap = 12;  // between the text and the shortcut column

// One open menu window. The selection is a position in the menu, with -1 for none.
struct Level {
  HMENU menu = nullptr;
  HWND hwnd = nullptr;
  int selected = -1;
  // Filled by Measure in item order, so a rectangle and its item share an index.
  std::vector<RECT> rects;  // items, client coordinates
  int parentIndex = 0;  // the item of the level above that opened it
};

// The state of one tracking run. The front level is the menu first opened and the back one the
// deepest. Levels are held by pointer, so a Level reference survives the vector growing when a
// sub-menu opens.
struct Loop {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<std::unique_ptr<Level>> levels;
  bool end = false;
  // 0 means nothing was chosen, so a command with identifier 0 cannot be told from a cancelled
  // menu.
  UINT chosen = 0;
  bool notify = true;
  bool closingClick = false;  // a press off the menus ended the loop: `closedBy` holds it
  MSG closedBy{};
};

// Null except while this thread tracks a menu; it points into the stack frame of TrackPopupMenuEx.
thread_local Loop* tLoop = nullptr;

// Creates a new font on each call. The caller must delete it, after selecting the old font back
// into the device context.
HFONT MenuFont(bool bold) {
  NONCLIENTMETRICSW ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  LOGFONTW lf = ncm.lfMenuFont;
  if (bold) lf.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&lf);
}

// Splits at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the shortcut is
// empty.
void SplitText(const std::u16string& t, std::u16string& label, std::u16string& accel) {
  size_t tab = t.find(u'\t');
  label = tab == std::u16string::npos ? t : t.substr(0, tab);
  accel = tab == std::u16string::npos ? std::u16string() : t.substr(tab + 1);
}

// Measures the items; returns the client size.
SIZE Measure(Level& lv) {
  Menu* m = Get(lv.menu);
  lv.rects.clear();
  if (!m) return SIZE{};
  HDC dc = CreateCompatibleDC(nullptr);
  int labelW = 0, accelW = 0, ownerW = 0, y = kMenuFrame;
  // Heights are collected first because each rectangle needs the final width, known only after the
  // widest item has been measured.
  std::vector<int> heights;
  for (const Item& it : m->items) {
    // Tested before the separator case, so an owner-drawn separator is measured by its owner too.
    if ((it.type & MFT_OWNERDRAW) && tLoop && IsWindow(tLoop->owner)) {
      // The owner measures its own entries; the arrow column stays ours.
      MEASUREITEMSTRUCT mis;
      mis.CtlType = ODT_MENU;
      mis.itemID = it.id;
      mis.itemData = it.data;
      // The send is synchronous: the owner has filled in width and height when it returns.
      wnd::Send(tLoop->owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis), true);
      ownerW = std::max(ownerW, static_cast<int>(mis.itemWidth));
      heights.push_back(static_cast<int>(mis.itemHeight));
      continue;
    }
    if (it.Separator()) {
      heights.push_back(kSeparatorHeight);
      continue;
    }
    HFONT f = MenuFont(it.state & MFS_DEFAULT);
    HGDIOBJ old = SelectObject(dc, f);
    std::u16string label, accel;
    SplitText(it.text, label, accel);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    labelW = std::max<int>(labelW, r.right);
    int h = r.bottom;
    if (!accel.empty()) {
      RECT a{0, 0, 0, 0};
      // No prefix handling here, so an ampersand in a shortcut is measured as a character, whereas
      // in the label it marks the mnemonic.
      DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &a, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      accelW = std::max<int>(accelW, a.right);
    }
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    h = std::max<int>(h, tm.tmHeight);
    // The row must hold the taller of the text and the check mark, plus 4 pixels.
    heights.push_back(std::max(h + 4, GetSystemMetrics(SM_CYMENUCHECK) + 4));
    SelectObject(dc, old);
    DeleteObject(f);
  }
  DeleteDC(dc);
  // A label of 80 and a shortcut of 40 give 19 + 80 + 12 + 40 = 151, then 16 for the arrow: 167.
  // An owner's width already stands for its whole item, so it gets no check column.
  int inner = std::max(kCheckColumn + labelW + (accelW ? kTextGap + accelW : 0), ownerW) + kArrowColumn;
  for (int h : heights) {
    lv.rects.push_back(RECT{kMenuFrame, y, kMenuFrame + inner, y + h});
    y += h;
  }
  // The windows have no border, so this client size also serves as the window size.
  return SIZE{inner + 2 * kMenuFrame, y + kMenuFrame};
}

void DrawGlyph(HDC dc, const RECT& r, UINT kind, COLORREF color) {
  // The frame-control glyph is black on white: take its black pixels in our colour.
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT g{0, 0, w, h};
  DrawFrameControl(mem, &g, DFC_MENU, kind);
  // Pixels that are not black are skipped, so the background or highlight already drawn stays
  // visible around the glyph.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(mem, x, y) == RGB(0, 0, 0)) SetPixelV(dc, r.left + x, r.top + y, color);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

void PaintLevel(Level& lv, HDC dc) {
  Menu* m = Get(lv.menu);
  RECT cr;
  GetClientRect(lv.hwnd, &cr);
  FillRect(dc, &cr, GetSysColorBrush(COLOR_MENU));
  RECT edge = cr;
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  // If the menu was destroyed while its window is open, only the empty frame is drawn.
  if (!m) return;
  SetBkMode(dc, TRANSPARENT);
  // Bounded by both lists, because items may have been added or removed since the level was
  // measured.
  for (size_t i = 0; i < m->items.size() && i < lv.rects.size(); ++i) {
    const Item& it = m->items[i];
    RECT r = lv.rects[i];
    bool selected = static_cast<int>(i) == lv.selected;
    if ((it.type & MFT_OWNERDRAW) && tLoop && IsWindow(tLoop->owner)) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_MENU;
      dis.itemID = it.id;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | (it.Disabled() ? ODS_GRAYED : 0) |
          ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0);
      // For menus this field carries the menu handle, not a window.
      dis.hwndItem = reinterpret_cast<HWND>(lv.menu);
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = it.data;
      wnd::Send(tLoop->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), true);
      // The owner paints the item, but the sub-menu arrow is still drawn here, on top of it.
      if (it.sub) {
        int s = GetSystemMetrics(SM_CXMENUCHECK);
        RECT g{r.right - kArrowColumn, r.top + (r.bottom - r.top - s) / 2, r.right - kArrowColumn + s,
               r.top + (r.bottom - r.top - s) / 2 + s};
        DrawGlyph(dc, g, DFCS_MENUARROW, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      }
      continue;
    }
    if (it.Separator()) {
      // A two-pixel band around the middle: for a height of 9 it runs from 3 to 5 below the top.
      RECT line{r.left + 1, r.top + (r.bottom - r.top) / 2 - 1, r.right - 1, r.top + (r.bottom - r.top) / 2 + 1};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    bool sel = static_cast<int>(i) == lv.selected;
    bool off = it.Disabled();
    if (sel) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    COLORREF fg = GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    // Disabled text uses the shadow colour on the plain background and the gray one on the
    // highlight.
    if (off) fg = GetSysColor(sel ? COLOR_GRAYTEXT : COLOR_3DSHADOW);
    if (it.state & MFS_CHECKED) {
      int s = GetSystemMetrics(SM_CXMENUCHECK);
      RECT g{r.left + 3, r.top + (r.bottom - r.top - s) / 2, r.left + 3 + s, r.top + (r.bottom - r.top - s) / 2 + s};
      UINT kind = (it.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK;
      // The light copy goes first, one pixel down and right, so that the mark itself lies over it.
      if (off && !sel) {
        RECT hi = g;
        OffsetRect(&hi, 1, 1);
        DrawGlyph(dc, hi, kind, GetSysColor(COLOR_3DHILIGHT));
      }
      DrawGlyph(dc, g, kind, fg);
    }
    HFONT f = MenuFont(it.state & MFS_DEFAULT);
    HGDIOBJ old = SelectObject(dc, f);
    std::u16string label, accel;
    SplitText(it.text, label, accel);
    RECT tr{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
    // Draws label and shortcut in one colour, shifted by `dx` both ways, so the embossed look is
    // just two calls.
    auto text = [&](COLORREF c, int dx) {
      SetTextColor(dc, c);
      RECT a = tr;
      OffsetRect(&a, dx, dx);
      DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &a, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      if (!accel.empty())
        DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &a,
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    };
    // Disabled items are embossed, the classic way, unless selected.
    if (off && !sel) text(GetSysColor(COLOR_3DHILIGHT), 1);
    text(fg, 0);
    SelectObject(dc, old);
    DeleteObject(f);
    if (it.sub) {
      int s = GetSystemMetrics(SM_CXMENUCHECK);
      RECT g{r.right - kArrowColumn, r.top + (r.bottom - r.top - s) / 2, r.right - kArrowColumn + s,
             r.top + (r.bottom - r.top - s) / 2 + s};
      DrawGlyph(dc, g, DFCS_MENUARROW, fg);
    }
  }
}

Level* LevelOf(HWND h) {
  if (!tLoop) return nullptr;
  for (auto& l : tLoop->levels)
    if (l->hwnd == h) return l.get();
  return nullptr;
}

LRESULT PopupMenuProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // A window without a level yet draws nothing, but the BeginPaint and EndPaint pair must
      // still run, or WM_PAINT would keep coming.
      if (Level* lv = LevelOf(h)) PaintLevel(*lv, dc);
      EndPaint(h, &ps);
      return 0;
    }
    // PaintLevel fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    // Keeps a click on the menu from taking activation away from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

const char16_t* MenuClassName() {
  // A static initializer registers the class once, on first use. If that fails, the window
  // creation in OpenLevel fails and reports it.
  static const bool registered = [] {
    WNDCLASSW wc;
    wc.style = CS_SAVEBITS | CS_DROPSHADOW;
    wc.lpfnWndProc = PopupMenuProc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = u"#32768";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"#32768";
}

// The work area of the monitor a menu opens on (the one the point or rectangle is on).
RECT ScreenBounds(const RECT& at) { return wnd::MonitorOfRect(at).work; }

// Places a w × h menu at (x, y) as the alignment flags say, flipped and then pushed so
// that it stays on the screen and off the excluded rectangle.
POINT Place(int x, int y, int w, int h, UINT flags, const RECT* exclude) {
  // The monitor is chosen by the excluded rectangle when there is one, otherwise by a one-pixel
  // rectangle at the point.
  RECT scr = ScreenBounds(exclude ? *exclude : RECT{x, y, x + 1, y + 1});
  int left = x, top = y;
  if (flags & TPM_CENTERALIGN) left = x - w / 2;
  else if (flags & TPM_RIGHTALIGN) left = x - w;
  if (flags & TPM_VCENTERALIGN) top = y - h / 2;
  else if (flags & TPM_BOTTOMALIGN) top = y - h;
  // A left-aligned menu that would leave the right edge flips to the other side of x if it fits
  // there: on a 1000-wide screen, x 900 and width 200 give a left of 700.
  if (left + w > scr.right && left - w >= scr.left && !(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN))) left = x - w;
  if (top + h > scr.bottom && top - h >= scr.top && !(flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN))) top = y - h;
  // The opposite flip, for right-aligned menus that would leave the left edge.
  if (left < scr.left && (flags & TPM_RIGHTALIGN) && x + w <= scr.right) left = x;
  if (top < scr.top && (flags & TPM_BOTTOMALIGN) && y + h <= scr.bottom) top = y;
  if (exclude) {
    RECT me{left, top, left + w, top + h}, cut;
    if (IntersectRect(&cut, &me, exclude)) {
      // TPM_VERTICAL moves the menu below the excluded area, or above it; otherwise it goes to the
      // right, or to the left.
      if (flags & TPM_VERTICAL) {
        top = exclude->bottom + h <= scr.bottom ? exclude->bottom : exclude->top - h;
      } else {
        left = exclude->right + w <= scr.right ? exclude->right : exclude->left - w;
      }
    }
  }
  // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
  // does not allow. A menu wider than the screen then starts at its left edge.
  left = std::clamp<int>(left, scr.left, std::max<int>(scr.left, scr.right - w));
  top = std::clamp<int>(top, scr.top, std::max<int>(scr.top, scr.bottom - h));
  return POINT{left, top};
}

// Sends nothing when TPM_NONOTIFY was given or the owner window is gone.
void Notify(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (tLoop && tLoop->notify && IsWindow(tLoop->owner)) wnd::Send(tLoop->owner, msg, wParam, lParam, true);
}

void SendSelect(Level& lv, bool mouse) {
  Menu* m = Get(lv.menu);
  if (!m || lv.selected < 0 || static_cast<size_t>(lv.selected) >= m->items.size()) return;
  const Item& it = m->items[static_cast<size_t>(lv.selected)];
  UINT f = MF_HILITE | (it.state & (MF_CHECKED | MF_DEFAULT)) | (it.Disabled() ? MF_GRAYED | MF_DISABLED : 0) |
      (it.Separator() ? MF_SEPARATOR : 0) | (mouse ? MF_MOUSESELECT : 0);
  WORD id = static_cast<WORD>(it.id);
  // Items with sub-menus are reported by position, commands by identifier.
  if (it.sub) {
    f |= MF_POPUP;
    id = static_cast<WORD>(lv.selected);
  }
  Notify(WM_MENUSELECT, MAKEWPARAM(id, static_cast<WORD>(f)), reinterpret_cast<LPARAM>(lv.menu));
}

void Redraw(Level& lv) {
  if (!IsWindow(lv.hwnd)) return;
  InvalidateRect(lv.hwnd, nullptr, FALSE);
  UpdateWindow(lv.hwnd);
}

void Select(size_t depth, int index, bool mouse) {
  Level& lv = *tLoop->levels[depth];
  // Mouse moves within one item stop here, sparing a repaint and a repeated WM_MENUSELECT.
  if (lv.selected == index) return;
  lv.selected = index;
  Redraw(lv);
  // Clearing the selection with -1 repaints the level but tells the owner nothing.
  if (index >= 0) SendSelect(lv, mouse);
}

bool OpenLevel(HMENU menu, int x, int y, const RECT* exclude, UINT flags, int parentIndex, bool fromParent) {
  auto lv = std::make_unique<Level>();
  lv->menu = menu;
  lv->parentIndex = parentIndex;
  // Sent before measuring, so the owner can still fill in or change the items about to be shown.
  Notify(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(parentIndex), 0));
  // The handler may have called EndMenu or destroyed this menu, so both are tested again.
  if (!tLoop || tLoop->end || !Get(menu)) return false;
  SIZE sz = Measure(*lv);
  POINT at = Place(x, y, sz.cx, sz.cy, flags, exclude);
  if (fromParent && exclude) {
    // A sub-menu opens beside its item: to the right, else to the left of the parent.
    RECT scr = ScreenBounds(*exclude);
    // Overlaps the parent by the frame width: a parent ending at 200 puts the sub-menu at 197. The
    // left side is used when the right has no room.
    at.x = exclude->right - kMenuFrame + sz.cx <= scr.right ? exclude->right - kMenuFrame
                                                            : exclude->left - sz.cx + kMenuFrame;
    at.x = std::clamp<int>(at.x, scr.left, std::max<int>(scr.left, scr.right - sz.cx));
    // Raised by the frame width so that the first item lines up with the item that opened the
    // menu.
    at.y = std::clamp<int>(y - kMenuFrame, scr.top, std::max<int>(scr.top, scr.bottom - sz.cy));
  }
  lv->hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MenuClassName(), u"", WS_POPUP, at.x,
                             at.y, sz.cx, sz.cy, tLoop->owner, nullptr, nullptr, nullptr);
  if (!lv->hwnd) return false;
  HWND h = lv->hwnd;
  tLoop->levels.push_back(std::move(lv));
  // Shown only after the level is in the list: LevelOf could not find it before, and the first
  // paint would draw nothing.
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(h);
  return true;
}

// Closes from the deepest level up until `depth` levels remain; 0 closes them all.
void CloseLevelsFrom(size_t depth) {
  while (tLoop->levels.size() > depth) {
    std::unique_ptr<Level> lv = std::move(tLoop->levels.back());
    // Removed from the list before its window is destroyed, so messages sent during destruction no
    // longer find the level.
    tLoop->levels.pop_back();
    if (IsWindow(lv->hwnd)) DestroyWindow(lv->hwnd);
    Notify(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(lv->menu), 0);
  }
}

// Opens the sub-menu of the selected item of a level.
bool OpenSub(size_t depth, bool selectFirst);

// Steps from `from` and wraps around. With 4 items, -1 stepping down gives 0, and 4 stepping up
// gives 3. Separators are skipped but disabled items are not; -1 means nothing can be selected.
int NextSelectable(Menu* m, int from, int step) {
  int n = static_cast<int>(m->items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (!m->items[static_cast<size_t>(i)].Separator()) return i;
  }
  return -1;
}

bool OpenSub(size_t depth, bool selectFirst) {
  Level& lv = *tLoop->levels[depth];
  Menu* m = Get(lv.menu);
  if (!m || lv.selected < 0) return false;
  const Item& it = m->items[static_cast<size_t>(lv.selected)];
  if (!it.sub || it.Disabled()) return false;
  // A sub-menu already open from here is kept as it is, and no first item is selected in it.
  if (tLoop->levels.size() > depth + 1 && tLoop->levels[depth + 1]->menu == it.sub) return true;
  CloseLevelsFrom(depth + 1);
  RECT r = lv.rects[static_cast<size_t>(lv.selected)];
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ClientToScreen(lv.hwnd, &tl);
  ClientToScreen(lv.hwnd, &br);
  RECT parentRect;
  GetWindowRect(lv.hwnd, &parentRect);
  // Spans the parent's full width but only the height of the item, so the sub-menu is placed
  // beside the parent and level with its item.
  RECT exclude{parentRect.left, tl.y, parentRect.right, br.y};
  int index = lv.selected;
  if (!OpenLevel(it.sub, exclude.right, tl.y, &exclude, 0, index, true)) return false;
  if (selectFirst) {
    Menu* sm = Get(tLoop->levels.back()->menu);
    if (sm) Select(tLoop->levels.size() - 1, NextSelectable(sm, -1, 1), false);
  }
  return true;
}

// Disabled items and separators are ignored, so the menu stays open when one of them is activated.
void Choose(const Item& it) {
  if (it.Disabled() || it.Separator() || it.sub) return;
  tLoop->chosen = it.id;
  tLoop->end = true;
}

// Activates an item of the deepest level: a sub-menu opens, a command ends the loop.
void Activate(size_t depth, int index, bool keyboard) {
  Menu* m = Get(tLoop->levels[depth]->menu);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
  // Must come first, because OpenSub opens whatever item is selected.
  Select(depth, index, !keyboard);
  const Item& it = m->items[static_cast<size_t>(index)];
  // By keyboard the first item of the new level is selected too; with the mouse it opens with none
  // selected.
  if (it.sub) OpenSub(depth, keyboard);
  else Choose(it);
}

void OnChar(char16_t ch) {
  // Typed characters concern the deepest open level only.
  size_t depth = tLoop->levels.size() - 1;
  Level& lv = *tLoop->levels[depth];
  Menu* m = Get(lv.menu);
  if (!m) return;
  char16_t want = UpperUnit(ch);
  std::vector<int> hits;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (!m->items[i].Separator() && Mnemonic(m->items[i].text) == want) hits.push_back(static_cast<int>(i));
  if (hits.size() == 1) {
    Activate(depth, hits[0], true);
    return;
  }
  if (hits.size() > 1) {
    // Several items share the letter: the next one after the selection is selected.
    auto it = std::upper_bound(hits.begin(), hits.end(), lv.selected);
    Select(depth, it == hits.end() ? hits[0] : *it, false);
    return;
  }
  // Stays 0 when the owner is not asked, which leads to the default case and a beep.
  LRESULT r = 0;
  if (tLoop->notify && IsWindow(tLoop->owner))
    r = wnd::Send(tLoop->owner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP), reinterpret_cast<LPARAM>(lv.menu), true);
  // The high word of the answer is the action and the low word the position of the item it applies
  // to.
  switch (HIWORD(static_cast<std::uintptr_t>(r))) {
    case MNC_EXECUTE: Activate(depth, LOWORD(static_cast<std::uintptr_t>(r)), true); break;
    case MNC_SELECT: Select(depth, LOWORD(static_cast<std::uintptr_t>(r)), false); break;
    case MNC_CLOSE: tLoop->end = true; break;
    default: MessageBeep(0); break;
  }
}

void OnKey(UINT vk) {
  size_t depth = tLoop->levels.size() - 1;
  Level& lv = *tLoop->levels[depth];
  Menu* m = Get(lv.menu);
  if (!m) return;
  switch (vk) {
    case VK_DOWN:
    case VK_UP: {
      int from = lv.selected < 0 ? (vk == VK_DOWN ? -1 : 0) : lv.selected;
      // Starting one past the end makes the first step up land on the last item.
      if (lv.selected < 0 && vk == VK_UP) from = static_cast<int>(m->items.size());
      int n = NextSelectable(m, from, vk == VK_DOWN ? 1 : -1);
      if (n >= 0) Select(depth, n, false);
      break;
    }
    case VK_HOME:
    case VK_END: {
      int n = vk == VK_HOME ? NextSelectable(m, -1, 1) : NextSelectable(m, static_cast<int>(m->items.size()), -1);
      if (n >= 0) Select(depth, n, false);
      break;
    }
    case VK_RIGHT: OpenSub(depth, true); break;
    case VK_LEFT:
      // The first level has no parent to go back to, so the key does nothing there.
      if (depth > 0) CloseLevelsFrom(depth);
      break;
    case VK_ESCAPE:
      // Escape closes one level at a time; only at the first does it end the tracking.
      if (depth > 0) CloseLevelsFrom(depth);
      else tLoop->end = true;
      break;
    case VK_RETURN:
      if (lv.selected >= 0) Activate(depth, lv.selected, true);
      break;
    default: break;
  }
}

// The level and item under a screen point; false when the point is on no menu.
bool HitAt(POINT pt, size_t* depth, int* index) {
  // Deepest level first, because a sub-menu overlaps its parent and lies on top. The decrement in
  // the condition lets the unsigned counter reach 0 without wrapping.
  for (size_t d = tLoop->levels.size(); d-- > 0;) {
    Level& lv = *tLoop->levels[d];
    RECT wr;
    if (!GetWindowRect(lv.hwnd, &wr) || !PtInRect(&wr, pt)) continue;
    POINT c = pt;
    ScreenToClient(lv.hwnd, &c);
    *depth = d;
    *index = -1;
    Menu* m = Get(lv.menu);
    // On the frame or a separator the index stays -1 but the point still counts as on the menu, so
    // a press there does not dismiss it.
    for (size_t i = 0; i < lv.rects.size(); ++i)
      if (PtInRect(&lv.rects[i], c) && m && !m->items[i].Separator()) *index = static_cast<int>(i);
    return true;
  }
  return false;
}

void OnMouse(const MSG& m) {
  size_t depth = 0;
  int index = -1;
  // Uses the screen position, since capture directs mouse messages to the first window whatever
  // lies under the pointer.
  bool on = HitAt(m.pt, &depth, &index);
  bool rightOk = tLoop->flags & TPM_RIGHTBUTTON;
  switch (m.message) {
    case WM_MOUSEMOVE:
      if (!on) {
        // Off the menus the deepest level's selection goes, unless a sub-menu is open from it.
        Level& last = *tLoop->levels.back();
        // Only the deepest level is cleared, so the parent items leading to an open sub-menu stay
        // highlighted.
        if (last.selected >= 0) Select(tLoop->levels.size() - 1, -1, true);
        return;
      }
      if (index < 0) return;
      // Levels below the one under the pointer close before the selection moves.
      CloseLevelsFrom(depth + 1);
      Select(depth, index, true);
      if (Menu* mm = Get(tLoop->levels[depth]->menu); mm && mm->items[static_cast<size_t>(index)].sub)
        OpenSub(depth, false);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // A press on a menu does nothing by itself; items act on the release.
      if (!on) {
        // A click elsewhere closes the menu and then reaches the window it falls on.
        tLoop->end = true;
        tLoop->closingClick = true;
        tLoop->closedBy = m;
      }
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The right button chooses items only when TPM_RIGHTBUTTON was given.
      if (m.message == WM_RBUTTONUP && !rightOk) return;
      if (on && index >= 0) Activate(depth, index, false);
      return;
    default: return;
  }
}

// Puts the press back as fresh input ahead of everything queued, so that it is hit-tested
// again now that the menu holds no capture: the window under the pointer gets it before the
// matching release.
void GiveBackClosingClick(const MSG& m) {
  auto raw = std::make_shared<wnd::RawInput>();
  raw->kind = wnd::RawInput::MouseDown;
  raw->screen = m.pt;
  switch (m.message) {
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN: raw->button = 2; break;
    case WM_MBUTTONDOWN: raw->button = 3; break;
    // Left presses, client or not, become button 1.
    default: raw->button = 1; break;
  }
  raw->keys = m.wParam;
  raw->shift = (m.wParam & MK_SHIFT) != 0;
  raw->ctrl = (m.wParam & MK_CONTROL) != 0;
  wnd::Posted p;
  // Keeps the time of the original press, not the moment it is put back.
  p.msg.time = m.time;
  p.raw = std::move(raw);
  wnd::ThreadQueue& q = wnd::MyQueue();
  {
    core::MutexLock lock(q.m);
    q.posted.push_front(std::move(p));
    ++q.generation;
  }
}

}  // namespace

}  // namespace menus

namespace wnd {}  // namespace wnd

using namespace menus;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
  if (!Get(menu)) {
    SetLastError(1401);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(1400);
    return FALSE;
  }
  // One tracking run per thread: a call made from an owner's handler during the loop is refused.
  if (tLoop) {
    SetLastError(1403);  // a menu is already being tracked
    return FALSE;
  }
  Loop loop;
  loop.owner = owner;
  loop.flags = flags;
  loop.notify = !(flags & TPM_NONOTIFY);
  // Set before the first Notify, which sends nothing without it.
  tLoop = &loop;
  wnd::ThreadQueue& q = wnd::MyQueue();
  ++q.modalLoops;
  Notify(WM_ENTERMENULOOP, TRUE, 0);
  Notify(WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  // The owner may already have ended the menu while handling WM_INITMENU, in which case no window
  // opens.
  bool opened = !loop.end && OpenLevel(menu, x, y, params ? &params->rcExclude : nullptr, flags, 0, false);
  if (opened) {
    HWND first = loop.levels.front()->hwnd;
    // Capture brings in presses outside the menus, which is how a click elsewhere is noticed.
    SetCapture(first);
    MSG m;
    while (!loop.end) {
      // Tested before each message: losing the owner or the capture cancels the menu.
      if (!IsWindow(owner) || GetCapture() != first) break;
      if (!GetMessageW(&m, nullptr, 0, 0)) {
        // WM_QUIT was taken by this loop, so it is posted again with its exit code for the loop
        // outside.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      // Mouse messages are handled here and not dispatched, so no window acts on them while the
      // menu is open.
      if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
          (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
        OnMouse(m);
        continue;
      }
      if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        TranslateMessage(&m);  // the characters come as WM_CHAR for mnemonics
        OnKey(static_cast<UINT>(m.wParam));
        continue;
      }
      if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) continue;
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
        // Control characters such as Enter (0x0D) and Escape (0x1B) were already handled as keys;
        // passing them on would only lead to a beep.
        if (m.wParam >= 0x20 || m.wParam == 0) OnChar(static_cast<char16_t>(m.wParam));
        continue;
      }
      // Everything else is dispatched, so painting and timers go on while the menu is open.
      DispatchMessageW(&m);
    }
  }
  // Released only if the menu still holds it, so a capture taken by another window is left alone.
  if (!loop.levels.empty() && GetCapture() == loop.levels.front()->hwnd) ReleaseCapture();
  // Closing and the last notifications need `tLoop`, so it is cleared only after them.
  CloseLevelsFrom(0);
  // Flags of 0xFFFF with no menu tell the owner that the menu has closed.
  Notify(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(WM_EXITMENULOOP, TRUE, 0);
  --q.modalLoops;
  tLoop = nullptr;
  // Runs after the capture is released and the loop is gone, so the press is handled as ordinary
  // input.
  if (loop.closingClick) GiveBackClosingClick(loop.closedBy);
  UINT chosen = loop.chosen;
  // With TPM_RETURNCMD the identifier itself is the result and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted rather than sent, so the command runs after this call has returned.
  if (chosen && !(flags & TPM_NONOTIFY) && IsWindow(owner))
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return chosen ? TRUE : FALSE;
}

// The reserved integer and the rectangle are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Works only on the thread that tracks the menu, for instance from a handler of its owner. The
// loop then closes the windows itself.
BOOL EndMenu() {
  if (!tLoop) return FALSE;
  tLoop->end = true;
  // Without a message the loop could stay blocked in GetMessageW and not see that it should end.
  PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop
  return TRUE;
}
