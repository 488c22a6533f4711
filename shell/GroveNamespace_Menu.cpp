// TNamespace: the shell context menu with the program's own items merged in.
#include <algorithm>
#include <set>

#include "platform/core/CodePages.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveNamespaceInternal.h"

namespace GroveNamespace {

using internal::QueryAs;
using internal::TErrorModeScope;

namespace {

// Upper end of the identifier range offered to QueryContextMenu. The range starts at 1, so that 0
// from TrackPopupMenuEx can mean that nothing was chosen.
constexpr UINT kMenuLastCommand = 0x7FFF;

// Clears the current context menu fields and destroys the pop-up at the end.
class TContextMenuScope {
public:
  TContextMenuScope(ComPtr<IContextMenu>& Menu, ComPtr<IContextMenu2>& Menu2)
      : menu_(Menu), menu2_(Menu2), popup_(CreatePopupMenu()) {}
  ~TContextMenuScope() {
    // DestroyMenu also destroys submenus, so the one attached by MergeUserMenu needs no release of
    // its own. The pop-up goes while the menu interfaces are still held.
    DestroyMenu(popup_);
    menu_.Reset();
    menu2_.Reset();
  }
  TContextMenuScope(const TContextMenuScope&) = delete;
  TContextMenuScope& operator=(const TContextMenuScope&) = delete;
  HMENU Popup() const { return popup_; }

private:
  ComPtr<IContextMenu>& menu_;
  ComPtr<IContextMenu2>& menu2_;
  HMENU popup_;
};

}  // namespace

void TNamespace::MergeUserMenu(HMENU Menu, const std::u16string& Caption, TPopupMenu* UserMenu) {
  // Cleared before the early return, so that a call without user items leaves no identifiers of an
  // earlier menu behind.
  FMenuItemIDs.clear();
  if (!UserMenu || !UserMenu->Items()) return;
  std::set<UINT> used;
  // GetMenuItemID gives -1 for an item that opens a submenu; such a value in the set does no harm,
  // as the search below counts up from 1.
  for (int i = 0, n = GetMenuItemCount(Menu); i < n; ++i) used.insert(GetMenuItemID(Menu, i));
  AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
  HMENU sub = CreatePopupMenu();
  // Once attached, the submenu belongs to Menu and is destroyed with it.
  AppendMenuW(Menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), Caption.c_str());
  TMenuItem* root = UserMenu->Items();
  const int count = root->Count();
  // Identifiers in item order: each the smallest free number above the previous one.
  FMenuItemIDs.assign(static_cast<std::size_t>(count), 0);
  UINT id = 0;
  for (int i = 0; i < count; ++i) {
    // With 1, 2 and 4 taken and three items to place, the identifiers become 3, 5 and 6.
    // Separators take a number too, which keeps the array index equal to the item index.
    do ++id;
    while (used.count(id));
    FMenuItemIDs[static_cast<std::size_t>(i)] = static_cast<int>(id);
  }
  // Runs backwards because InsertMenuItemW below puts each item at position 0; the last one
  // inserted is item 0, so the submenu ends up in the original order.
  for (int i = count - 1; i >= 0; --i) {
    TMenuItem* item = root->Items(i);
    // Kept in a local because dwTypeData only points to the text, which must live until
    // InsertMenuItemW has copied it.
    const std::u16string caption = AnsiToWide(item->Caption());
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    if (item->IsLine()) {
      info.fType = MFT_SEPARATOR;
    } else {
      info.fType = MFT_STRING;
      info.dwTypeData = const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(caption.c_str()));
      info.cch = static_cast<UINT>(caption.size());
    }
    if (item->RadioItem()) info.fType |= MFT_RADIOCHECK;
    if (item->Checked()) info.fState |= MFS_CHECKED;
    if (item->Default()) info.fState |= MFS_DEFAULT;
    if (!item->Enabled()) info.fState |= MFS_GRAYED;
    // ShowContextMenuFor reads this pointer back to click the chosen item, so the items must stay
    // alive while the menu is shown.
    info.dwItemData = reinterpret_cast<ULONG_PTR>(item);
    info.wID = static_cast<UINT>(FMenuItemIDs[static_cast<std::size_t>(i)]);
    InsertMenuItemW(sub, 0, TRUE, &info);
  }
}

bool TNamespace::ShowContextMenuFor(TWinControl* Owner, const TPIDLArray& PIDLArray, bool Absolute,
                                    const std::u16string& UserMenuCaption, TPopupMenu* UserMenu, const POINT* Position,
                                    const TContextMenuCmdEvent& ContextMenuCmdCallback,
                                    const TContextMenuShowEvent& ContextMenuShowCallback,
                                    const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback) {
  if (PIDLArray.empty()) return false;
  POINT at{};
  if (Position) at = *Position;
  else GetCursorPos(&at);
  TErrorModeScope errorMode;
  UINT flags = CMF_EXPLORE;
  // Rename is offered only for a single item and only with a command callback, which can then
  // carry it out.
  if (ContextMenuCmdCallback && PIDLArray.size() == 1) flags |= CMF_CANRENAME;
  // A negative key state means the key is down; holding Shift asks for the extended verbs.
  if (GetKeyState(VK_SHIFT) < 0) flags |= CMF_EXTENDEDVERBS;

  ComPtr<IContextMenu> menu;
  // Absolute lists start at the desktop, so the desktop folder is the one that can resolve them;
  // relative lists go through ContextMenuOf.
  if (Absolute) {
    ComPtr<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.Put())) && desktop) {
      std::vector<LPCITEMIDLIST> lists(PIDLArray.begin(), PIDLArray.end());
      desktop->GetUIObjectOf(nullptr, static_cast<UINT>(lists.size()), lists.data(), IID_IContextMenu, nullptr,
                             reinterpret_cast<void**>(menu.Put()));
    }
  } else {
    menu = ContextMenuOf(PIDLArray);
  }
  // Declared after the local menu pointer, so the fields are reset before that last reference
  // goes.
  TContextMenuScope scope(FCurrentContextMenu, FCurrentContextMenu2);
  if (!menu) return false;
  FCurrentContextMenu = menu;
  // IContextMenu3 derives from IContextMenu2, so it fits the same field; HandleMenuMessage asks
  // for the richer interface again. The field must be set before the menu is tracked, as
  // owner-drawn items send their messages during that time.
  if (ComPtr<IContextMenu3> menu3 = QueryAs<IContextMenu3>(menu.Get()))
    FCurrentContextMenu2 = ComPtr<IContextMenu2>(menu3.Get());
  else FCurrentContextMenu2 = QueryAs<IContextMenu2>(menu.Get());
  IContextMenu* richest = FCurrentContextMenu2 ? FCurrentContextMenu2.Get() : menu.Get();
  if (FAILED(richest->QueryContextMenu(scope.Popup(), 0, 1, kMenuLastCommand, flags))) return false;
  // MergeUserMenu is skipped without a user menu, and identifiers left from an earlier call could
  // then match a shell command.
  FMenuItemIDs.clear();
  if (UserMenu) MergeUserMenu(scope.Popup(), UserMenuCaption, UserMenu);

  bool allow = true;
  // Called with the finished menu, merged items included, so the callback can still change it or
  // veto it through allow.
  if (ContextMenuShowCallback) ContextMenuShowCallback(this, scope.Popup(), allow);
  if (!allow) return false;
  HWND ownerWindow = Owner ? Owner->Handle() : nullptr;
  // TPM_RETURNCMD makes the call return the chosen identifier instead of sending a command message
  // to the owner window.
  const UINT command = static_cast<UINT>(
      TrackPopupMenuEx(scope.Popup(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, ownerWindow, nullptr));
  if (command == 0) return false;

  std::u16string verb;
  // Shell commands are counted from the first identifier, 1, so menu item 5 is offset 4. The
  // result stays the return value unless InvokeCommand replaces it below.
  bool result = internal::ReadCommandVerb(richest, command - 1, verb);
  if (!result) verb = u"Unknown Command";

  bool handled = false;
  // Merged items are looked up first, so their clicks reach neither the command callback nor the
  // shell.
  const auto merged = std::find(FMenuItemIDs.begin(), FMenuItemIDs.end(), static_cast<int>(command));
  if (merged != FMenuItemIDs.end()) {
    MENUITEMINFOW info;
    info.fMask = MIIM_DATA;
    if (GetMenuItemInfoW(scope.Popup(), command, FALSE, &info) && info.dwItemData)
      reinterpret_cast<TMenuItem*>(info.dwItemData)->Click();
    handled = true;
  } else if (ContextMenuCmdCallback) {
    ContextMenuCmdCallback(this, verb, static_cast<int>(command), handled);
  }
  if (!handled) {
    CMINVOKECOMMANDINFOEX info;
    info.fMask = CMIC_MASK_UNICODE;
    info.hwnd = Application ? Application->Handle() : nullptr;
    info.nShow = SW_SHOWNORMAL;
    // An offset in place of a verb text: the shell takes a value whose high part is zero as a
    // command number. Both verb fields carry it, since the Unicode flag makes the wide one count.
    info.lpVerb = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(command - 1));
    info.lpVerbW = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(command - 1));
    result = SUCCEEDED(richest->InvokeCommand(&info));
    if (ContextMenuAfterCmdCallback) ContextMenuAfterCmdCallback(this, verb, static_cast<int>(command), result);
  }
  return result;
}

bool TNamespace::ShowContextMenu(TWinControl* Owner, const TContextMenuCmdEvent& ContextMenuCmdCallback,
                                 const TContextMenuShowEvent& ContextMenuShowCallback,
                                 const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback, const POINT* Position,
                                 TPopupMenu* UserMenu, const std::u16string& UserMenuCaption) {
  // The list is only borrowed and relative to the parent folder, hence false for Absolute.
  return ShowContextMenuFor(Owner, TPIDLArray{FRelativePIDL}, false, UserMenuCaption, UserMenu, Position,
                            ContextMenuCmdCallback, ContextMenuShowCallback, ContextMenuAfterCmdCallback);
}

bool TNamespace::ShowContextMenuMulti(TWinControl* Owner, const TContextMenuCmdEvent& ContextMenuCmdCallback,
                                      const TContextMenuShowEvent& ContextMenuShowCallback,
                                      const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback,
                                      const TNamespaceArray& Namespaces, bool Absolute, const POINT* Position,
                                      TPopupMenu* UserMenu, const std::u16string& UserMenuCaption) {
  // The form of the lists must agree with the Absolute flag passed on, which decides the folder
  // that resolves them.
  const TPIDLArray lists = Absolute ? NamespacesToAbsolutePIDLs(Namespaces) : NamespacesToRelativePIDLs(Namespaces);
  return ShowContextMenuFor(Owner, lists, Absolute, UserMenuCaption, UserMenu, Position, ContextMenuCmdCallback,
                            ContextMenuShowCallback, ContextMenuAfterCmdCallback);
}

void TNamespace::HandleMenuMessage(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
  // The field is set only while ShowContextMenuFor runs; at other times the message is ignored and
  // Result keeps its value.
  if (!FCurrentContextMenu2) return;
  if (ComPtr<IContextMenu3> menu3 = QueryAs<IContextMenu3>(FCurrentContextMenu2.Get()))
    menu3->HandleMenuMsg2(Msg, wParam, lParam, &Result);
  else FCurrentContextMenu2->HandleMenuMsg(Msg, wParam, lParam);
}

std::u16string TNamespace::CommandVerb(int MenuItemID) {
  // 0 and -1 are what GetMenuItemID reports for a separator and for a submenu, and neither has a
  // verb. The method gives a text only while a menu is shown, as the current menu is cleared
  // afterwards.
  if (!FCurrentContextMenu || MenuItemID == 0 || MenuItemID == -1) return {};
  std::u16string verb;
  internal::ReadCommandVerb(FCurrentContextMenu.Get(), static_cast<UINT>(MenuItemID - 1), verb);
  return verb;
}

}  // namespace GroveNamespace
