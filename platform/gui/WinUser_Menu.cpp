// Menus as data: the HMENU handles, their items and the calls that make, change, query
// and destroy them. The pop-up loop is in WinUser_MenuTrack.cpp.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/core/Errors.h"
#include "platform/gui/internal/MenuInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace menus {

namespace {

// Keeps the menus of the whole process in one locked table and builds the menu calls on it. A
// handle is a number looked up in the table, not an address, so a destroyed menu is simply not
// found. Calls that name an item mostly go through FindItem, whose result holds only until that
// item list changes or the menu is destroyed. Calls that add items build a complete Item first and
// hand it to Insert. A parent refers to a sub-menu by handle alone, so each use looks it up again.
// The mutex is not recursive: code holding it must not call Get.
struct MenuTable {
  std::mutex m;
  std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
  std::uintptr_t next = 0x40000;
};

MenuTable& Table() {
  // Allocated once and never freed, so the table can still be used by code that runs while other
  // static objects are destroyed.
  static auto* t = new MenuTable;
  return *t;
}

HMENU NewMenu(bool popup) {
  MenuTable& t = Table();
  std::lock_guard lock(t.m);
  // The counter moves before use, so the first handle is 0x40004 and the next 0x40008. It only
  // grows, so a destroyed menu's handle is not handed out to a new one.
  auto h = reinterpret_cast<HMENU>(t.next += 4);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  t.menus.emplace(h, std::move(m));
  return h;
}

// A null `menu` means nothing was found; test that and not `index`, because 0 is a valid position.
struct Found {
  Menu* menu = nullptr;
  size_t index = 0;
};

// An item by position, or by command identifier searched through sub-menus too.
Found FindItem(HMENU h, UINT item, bool byPosition, int depth = 0) {
  Menu* m = Get(h);
  // The depth limit ends the search when menus contain each other in a circle.
  if (!m || depth > 32) return {};
  // A position counts in this menu alone; only identifiers are searched in sub-menus.
  if (byPosition) {
    if (item >= m->items.size()) return {};
    return {m, item};
  }
  // This menu's own commands are tried before any sub-menu, so a direct item wins over a nested
  // one with the same identifier.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!it.sub && it.id == item) return {m, i};
  }
  // Depth first and in item order: the first sub-menu that holds the identifier decides.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (!m->items[i].sub) continue;
    Found f = FindItem(m->items[i].sub, item, false, depth + 1);
    if (f.menu) return f;
  }
  // A sub-menu's item may also be named by the sub-menu's handle as its identifier.
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].sub && reinterpret_cast<UINT_PTR>(m->items[i].sub) == item) return {m, i};
  return {};
}

// The item the MF_ flags of the classic calls describe.
Item FromFlags(UINT flags, UINT_PTR idOrSub, const std::u16string* text) {
  Item it;
  // Type and state bits share one flags word in the classic calls; here they are split into the
  // two fields an Item keeps. Plain text has no type bit.
  it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  // Either bit alone becomes the full grayed state: MF_GRAYED (1) turns into MFS_GRAYED (3), so
  // later tests see one form.
  if (it.state & (MF_GRAYED | MF_DISABLED)) it.state |= MFS_GRAYED;
  // One argument carries either a sub-menu handle or a command, and MF_POPUP tells which. An item
  // with a sub-menu therefore keeps the default identifier.
  if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(idOrSub);
  else it.id = static_cast<UINT>(idOrSub);
  if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<std::u16string*>(text));
  else if (text && !(flags & MF_SEPARATOR)) it.text = *text;
  return it;
}

// Puts an item before the one named, or at the end. By identifier the place may be inside a nested
// menu, so the menu that grows need not be `h`.
bool Insert(HMENU h, UINT position, bool byPosition, Item it) {
  // Checked before anything changes, so a parent never receives a sub-menu handle that is already
  // dead.
  if (it.sub && !Get(it.sub)) {
    SetLastError(1401);  // not a menu
    return false;
  }
  Menu* m = Get(h);
  if (!m) {
    SetLastError(1401);
    return false;
  }
  size_t at = m->items.size();
  if (byPosition) {
    // Positions past the end are clamped: with 3 items, position 10 inserts at 3, the same as
    // appending.
    if (position != 0xFFFFFFFFu) at = std::min<size_t>(position, m->items.size());
  } else {
    // If no item has the identifier, control falls through and the new item is appended to `h`
    // itself.
    Found f = FindItem(h, position, false);
    if (f.menu) {
      f.menu->items.insert(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index), std::move(it));
      return true;
    }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return true;
}

// Removes a menu and then, by recursion, the sub-menus its items refer to. Each menu leaves the
// table before its children are visited, so a circle of menus ends at the lookup that finds
// nothing.
void DestroyTree(HMENU h, int depth = 0) {
  // Takes the menu out of the table so that it can be walked after the lock is released; recursing
  // with the lock held would deadlock.
  std::unique_ptr<Menu> gone;
  {
    MenuTable& t = Table();
    std::lock_guard lock(t.m);
    auto it = t.menus.find(h);
    if (it == t.menus.end()) return;
    gone = std::move(it->second);
    t.menus.erase(it);
  }
  if (depth > 32) return;
  for (Item& i : gone->items)
    if (i.sub) DestroyTree(i.sub, depth + 1);
}

// Joins state and type in the single word the classic calls return, with a grayed item showing
// both MF_GRAYED and MF_DISABLED.
UINT StateFlags(const Item& it) {
  UINT f = it.state | it.type;
  if (it.state & MFS_GRAYED) f |= MF_GRAYED | MF_DISABLED;
  return f;
}

// Shared by the wide and narrow calls, which differ only in `toText`, the function that writes the
// string into their own structure.
template <class MII, class Text>
BOOL GetInfo(HMENU menu, UINT item, BOOL byPosition, MII* mii, Text toText) {
  Found f = FindItem(menu, item, byPosition != FALSE);
  if (!f.menu || !mii) {
    SetLastError(1456);  // no such item
    return FALSE;
  }
  const Item& it = f.menu->items[f.index];
  // Only fields named in fMask are written; the caller's other fields keep their values.
  if (mii->fMask & (MIIM_FTYPE | MIIM_TYPE)) mii->fType = it.type;
  if (mii->fMask & MIIM_STATE) mii->fState = it.state;
  if (mii->fMask & MIIM_ID) mii->wID = it.id;
  if (mii->fMask & MIIM_SUBMENU) mii->hSubMenu = it.sub;
  if (mii->fMask & MIIM_DATA) mii->dwItemData = it.data;
  if (mii->fMask & MIIM_CHECKMARKS) mii->hbmpChecked = it.checked, mii->hbmpUnchecked = it.unchecked;
  if (mii->fMask & MIIM_BITMAP) mii->hbmpItem = it.bitmap;
  // For a separator neither the buffer nor cch is touched.
  if ((mii->fMask & (MIIM_STRING | MIIM_TYPE)) && !it.Separator()) toText(it.text, mii);
  return TRUE;
}

template <class MII>
bool ApplyInfo(Item& it, const MII* mii, const std::u16string* text) {
  // The sub-menu comes first because it is the only step that can fail: a refused call leaves the
  // item as it was.
  if (mii->fMask & MIIM_SUBMENU) {
    if (mii->hSubMenu && !Get(mii->hSubMenu)) return false;
    // A null handle detaches the old sub-menu without destroying it.
    it.sub = mii->hSubMenu;
  }
  if (mii->fMask & (MIIM_FTYPE | MIIM_TYPE)) it.type = mii->fType;
  if (mii->fMask & MIIM_STATE) it.state = mii->fState;
  if (mii->fMask & MIIM_ID) it.id = mii->wID;
  if (mii->fMask & MIIM_DATA) it.data = mii->dwItemData;
  if (mii->fMask & MIIM_CHECKMARKS) it.checked = mii->hbmpChecked, it.unchecked = mii->hbmpUnchecked;
  if (mii->fMask & MIIM_BITMAP) it.bitmap = mii->hbmpItem;
  if ((mii->fMask & (MIIM_STRING | MIIM_TYPE)) && text) it.text = *text;
  return true;
}

// The two overloads let the templates below take either character type; a null pointer gives an
// empty text.
std::u16string TextOf(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string TextOf(const char* s) { return s ? wnd::FromUtf8(s) : std::u16string(); }

// Decides whether dwTypeData is a string at all, since under MIIM_TYPE its meaning depends on the
// type. Null tells ApplyInfo to leave the text alone. The text lives in the caller's `store`, so
// the returned pointer stays good after the return.
template <class C>
const std::u16string* MiiText(const C* typeData, UINT mask, UINT type, std::u16string& store) {
  bool isString =
      (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)));
  if (!isString) return nullptr;
  store = TextOf(typeData);
  return &store;
}

}  // namespace

// The table keeps ownership; the pointer is good until the menu is destroyed. A null handle is
// never in the table and gives null.
Menu* Get(HMENU h) {
  MenuTable& t = Table();
  std::lock_guard lock(t.m);
  auto it = t.menus.find(h);
  return it == t.menus.end() ? nullptr : it->second.get();
}

// If the upper-case form is not exactly one unit, the original is kept. Mnemonic and the typed
// character both pass through here, so they compare alike.
char16_t UpperUnit(char16_t c) {
  std::u16string up = wnd::Upper16(std::u16string(1, c));
  return up.size() == 1 ? up[0] : c;
}

// Returns the upper-cased letter after the first single ampersand, or 0. In "Cut && &Paste" the
// doubled pair is skipped as a literal and the result is P. A lone ampersand at the very end marks
// nothing.
char16_t Mnemonic(const std::u16string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return UpperUnit(text[i + 1]);
  }
  return 0;
}

}  // namespace menus

using namespace menus;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

// Tests the handle first because DestroyTree says nothing about an unknown one. Windows or parent
// items that still hold the handle are not updated; looking it up just fails from then on.
BOOL DestroyMenu(HMENU menu) {
  if (!Get(menu)) {
    SetLastError(1401);
    return FALSE;
  }
  DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) != nullptr; }

// A null menu detaches the current one. The menu replaced is not destroyed and stays the caller's
// to free.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  wnd::Window* w = wnd::Get(hwnd);
  if (!w || (menu && !Get(menu))) {
    SetLastError(w ? 1401 : 1400);
    return FALSE;
  }
  w->menu = menu;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  wnd::Window* w = wnd::Get(hwnd);
  return w ? w->menu : nullptr;
}

// Only validates the window; no drawing happens here.
BOOL DrawMenuBar(HWND hwnd) {
  if (wnd::Get(hwnd)) return TRUE;
  SetLastError(1400);
  return FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, const WCHAR* text) {
  std::u16string t = TextOf(text);
  return Insert(menu, 0xFFFFFFFFu, true,
                FromFlags(flags, idOrSub, (flags & MF_BITMAP) ? reinterpret_cast<const std::u16string*>(text) : &t));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const WCHAR* text) {
  std::u16string t = TextOf(text);
  return Insert(menu, position, (flags & MF_BYPOSITION) != 0,
                FromFlags(flags, idOrSub, (flags & MF_BITMAP) ? reinterpret_cast<const std::u16string*>(text) : &t));
}
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* text) {
  std::u16string t = TextOf(text);
  return Insert(menu, position, (flags & MF_BYPOSITION) != 0,
                FromFlags(flags, idOrSub, (flags & MF_BITMAP) ? reinterpret_cast<const std::u16string*>(text) : &t));
}

namespace {
// Builds the replacement completely before touching the old item, so the failing paths change
// nothing.
template <class C>
BOOL ModifyImpl(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const C* text) {
  Found f = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) {
    SetLastError(1456);
    return FALSE;
  }
  std::u16string t = TextOf(text);
  Item it = FromFlags(flags, idOrSub, (flags & MF_BITMAP) ? reinterpret_cast<const std::u16string*>(text) : &t);
  if (it.sub && !Get(it.sub)) return FALSE;
  Item& old = f.menu->items[f.index];
  // The flags cannot express the item's data or its check bitmaps, so these are carried over from
  // the old item.
  it.data = old.data;
  it.checked = old.checked, it.unchecked = old.unchecked;
  // A sub-menu replaced by something else is destroyed, as DeleteMenu would.
  if (old.sub && old.sub != it.sub) DestroyTree(old.sub);
  old = std::move(it);
  return TRUE;
}
}  // namespace

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const WCHAR* text) {
  return ModifyImpl(menu, position, flags, idOrSub, text);
}

// Starts from a blank Item, so whatever fMask leaves out keeps its default.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) {
  if (!mii) return FALSE;
  Item it;
  std::u16string store;
  if (!ApplyInfo(it, mii, MiiText(mii->dwTypeData, mii->fMask, mii->fType, store))) return FALSE;
  return Insert(menu, item, byPosition != FALSE, std::move(it));
}
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* mii) {
  if (!mii) return FALSE;
  Item it;
  std::u16string store;
  if (!ApplyInfo(it, mii, MiiText(mii->dwTypeData, mii->fMask, mii->fType, store))) return FALSE;
  return Insert(menu, item, byPosition != FALSE, std::move(it));
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* mii) {
  return GetInfo(menu, item, byPosition, mii, [](const std::u16string& t, MENUITEMINFOW* m) {
    if (m->dwTypeData && m->cch > 0) {
      // cch counts the terminator: with cch 5, "Hello" is cut to "Hell" plus the zero.
      size_t n = std::min<size_t>(t.size(), m->cch - 1);
      std::copy_n(t.begin(), n, m->dwTypeData);
      m->dwTypeData[n] = 0;
    }
    // Reports the full length without the terminator, even when cut or when there is no buffer, so
    // a caller can ask for the size first.
    m->cch = static_cast<UINT>(t.size());
  });
}
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* mii) {
  return GetInfo(menu, item, byPosition, mii, [](const std::u16string& t, MENUITEMINFOA* m) {
    std::string u = wnd::ToUtf8(t);
    if (m->dwTypeData && m->cch > 0) {
      // Lengths are UTF-8 bytes, and a cut moves back to the start of a character. For "aé" (3
      // bytes) and cch 3, n starts at 2, falls inside the é, and drops to 1.
      size_t n = std::min<size_t>(u.size(), m->cch - 1);
      while (n > 0 && n < u.size() && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;
      std::copy_n(u.begin(), n, m->dwTypeData);
      m->dwTypeData[n] = 0;
    }
    m->cch = static_cast<UINT>(u.size());
  });
}

// Changes the item in place. Unlike ModifyMenuW, replacing a sub-menu here leaves the old one
// alive.
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) {
  Found f = FindItem(menu, item, byPosition != FALSE);
  if (!f.menu || !mii) return FALSE;
  std::u16string store;
  return ApplyInfo(f.menu->items[f.index], mii, MiiText(mii->dwTypeData, mii->fMask, mii->fType, store));
}
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* mii) {
  Found f = FindItem(menu, item, byPosition != FALSE);
  if (!f.menu || !mii) return FALSE;
  std::u16string store;
  return ApplyInfo(f.menu->items[f.index], mii, MiiText(mii->dwTypeData, mii->fMask, mii->fType, store));
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Found f = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) return FALSE;
  // Read before the erase, which destroys the item holding the handle.
  HMENU sub = f.menu->items[f.index].sub;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (sub) DestroyTree(sub);
  return TRUE;
}

// Unlike DeleteMenu, the sub-menu stays in the table, so its handle can be inserted elsewhere or
// destroyed later.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Found f = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) return FALSE;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = Get(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// An item with a sub-menu answers the same as a bad position, since it has no command to report.
UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const Item& it = m->items[static_cast<size_t>(position)];
  return it.sub ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Found f = FindItem(menu, id, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) return 0xFFFFFFFFu;
  const Item& it = f.menu->items[f.index];
  UINT r = StateFlags(it) & 0xFFFF;
  if (it.sub) {
    Menu* sm = Get(it.sub);
    // For a sub-menu the second byte holds its item count: 5 items with no other flags give
    // 0x0510, where 0x10 is MF_POPUP.
    r = (r & 0xFF) | MF_POPUP | (sm ? static_cast<UINT>(sm->items.size()) << 8 : 0);
  }
  return r;
}

namespace {
int MenuString(HMENU menu, UINT item, UINT flags, std::u16string& out) {
  Found f = FindItem(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) return -1;
  out = f.menu->items[f.index].text;
  return 0;
}
}  // namespace

int GetMenuStringW(HMENU menu, UINT item, WCHAR* buffer, int size, UINT flags) {
  std::u16string t;
  if (MenuString(menu, item, flags, t) < 0) return 0;
  // Without a buffer the result is the full length; with one it is the number of units copied, not
  // counting the terminator.
  if (!buffer || size <= 0) return static_cast<int>(t.size());
  size_t n = std::min<size_t>(t.size(), static_cast<size_t>(size - 1));
  std::copy_n(t.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  std::u16string t;
  if (MenuString(menu, item, flags, t) < 0) return 0;
  std::string u = wnd::ToUtf8(t);
  if (!buffer || size <= 0) return static_cast<int>(u.size());
  // Room is kept for the terminator, and the loop below keeps a UTF-8 character from being split.
  size_t n = std::min<size_t>(u.size(), static_cast<size_t>(size - 1));
  while (n > 0 && n < u.size() && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;
  std::copy_n(u.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Changes the check bit alone and returns its former value; 0xFFFFFFFF means no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Found f = FindItem(menu, item, (check & MF_BYPOSITION) != 0);
  if (!f.menu) return 0xFFFFFFFFu;
  Item& it = f.menu->items[f.index];
  DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

// Checks one item of a group and clears the others. It works in this menu only and validates the
// whole range before changing any item.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  bool byPos = flags & MF_BYPOSITION;
  size_t a = 0, b = 0, c = 0;
  if (byPos) {
    if (first > last || last >= m->items.size() || check < first || check > last) return FALSE;
    a = first, b = last, c = check;
  } else {
    // Identifiers: the items of this menu between the first and the last.
    auto pos = [&](UINT id) -> std::ptrdiff_t {
      for (size_t i = 0; i < m->items.size(); ++i)
        if (!m->items[i].sub && m->items[i].id == id) return static_cast<std::ptrdiff_t>(i);
      return -1;
    };
    std::ptrdiff_t pa = pos(first), pb = pos(last), pc = pos(check);
    if (pa < 0 || pb < 0 || pc < 0) return FALSE;
    // Identifiers may stand in either order in the menu, so the range is sorted; positions must
    // already be ascending.
    a = static_cast<size_t>(std::min(pa, pb)), b = static_cast<size_t>(std::max(pa, pb)), c = static_cast<size_t>(pc);
    if (c < a || c > b) return FALSE;
  }
  for (size_t i = a; i <= b; ++i) {
    Item& it = m->items[i];
    if (i == c) {
      it.state |= MF_CHECKED;
      // Only the chosen item gets the bullet type; the others lose the check but keep their type
      // bits.
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MF_CHECKED;
    }
  }
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Found f = FindItem(menu, item, (enable & MF_BYPOSITION) != 0);
  if (!f.menu) return -1;
  Item& it = f.menu->items[f.index];
  // The former state is 0 for an enabled item, which a caller can tell from the -1 for a missing
  // one.
  BOOL old = static_cast<BOOL>(StateFlags(it) & (MF_GRAYED | MF_DISABLED));
  it.state &= ~MFS_GRAYED;
  if (enable & (MF_GRAYED | MF_DISABLED)) it.state |= MFS_GRAYED;
  return old;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  // One past the end matches no item, so the identifier 0xFFFFFFFF clears the default from the
  // whole menu.
  size_t target = m->items.size();
  if (item != 0xFFFFFFFFu) {
    if (byPosition) target = item;
    else
      for (size_t i = 0; i < m->items.size(); ++i)
        if (!m->items[i].sub && m->items[i].id == item) target = i;
    // An unknown item is refused before the old default is cleared.
    if (target >= m->items.size()) return FALSE;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (i == target) m->items[i].state |= MFS_DEFAULT;
    else m->items[i].state &= ~MFS_DEFAULT;
  }
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  Menu* m = Get(menu);
  if (!m) return 0xFFFFFFFFu;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.state & MFS_DEFAULT)) continue;
    // A disabled default counts as none unless the caller asks for disabled ones too.
    if (it.Disabled() && !(flags & GMDI_USEDISABLED)) return 0xFFFFFFFFu;
    if (it.sub && (flags & GMDI_GOINTOPOPUPS)) {
      UINT inner = GetMenuDefaultItem(it.sub, byPosition, flags);
      // If the sub-menu has no default of its own, the item that opens it is the answer.
      if (inner != 0xFFFFFFFFu) return inner;
    }
    return byPosition ? static_cast<UINT>(i) : it.id;
  }
  return 0xFFFFFFFFu;
}
