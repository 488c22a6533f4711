// The explorer tree's shell context menu: the right button's passing selection, the
// menu for a click or the keyboard, the shortcut item's removal, rename from the menu and
// the menu messages owner-drawn shell sub-menus need.
#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

namespace {

// Shows the shell's context menu for tree items and keeps the selection in order around it. A
// right press marks the manager busy, remembers selection and focus and selects the clicked node;
// the release puts the old state back, or confirms the new one when the right button selects.
// Between the two, the context menu message opens the menu through the node's namespace, whose
// callbacks lead to DoShow, DoCmd and DoAfterCmd and on to the tree's events. FRightClickNode and
// FMenuShown are the shared state: menu messages are routed by them while the menu is open.
constexpr std::uint16_t kMenuHitParts = hpOnItemLabel | hpOnNormalIcon;

bool IsSeparatorAt(HMENU Menu, int Position) {
  const UINT state = GetMenuState(Menu, static_cast<UINT>(Position), MF_BYPOSITION);
  // GetMenuState returns all bits set for a position that does not exist, which would pass the
  // separator test without the first check.
  return state != 0xFFFFFFFF && (state & MF_SEPARATOR);
}

}  // namespace

void TContextMenuManager::ResetState() {
  FRightClickNode = nullptr;
  FPreviousSelectedNode = nullptr;
  FPreviousFocusNode = nullptr;
  FBusy = false;
}

void TContextMenuManager::HandleRightButton(POINT Pt, bool Down) {
  TCustomGroveExplorerTree* tree = FOwner;
  const bool rightSelects = tree->TreeOptions()->GveMiscOptions().Contains(toRightButtonSelect);
  if (Down) {
    ResetState();
    THitInfo hit;
    tree->GetHitTestInfoAt(Pt.x, Pt.y, true, hit);
    if (!hit.HitNode || !(hit.HitPositions & kMenuHitParts)) return;
    // Set before the selection is touched, so that DoChange drops the changes made below.
    FBusy = true;
    FRightClickNode = hit.HitNode;
    FPreviousSelectedNode = tree->GetFirstSelected();
    FPreviousFocusNode = tree->FocusedNode();
    // A click on a selected node leaves the selection alone, so the menu applies to all selected
    // items.
    if (tree->Selected(hit.HitNode)) return;
    tree->ClearSelection();
    tree->SetSelected(hit.HitNode, true);
    if (rightSelects) {
      // With the clicked node recorded as the previous one as well, the old selection is given up
      // for good.
      FPreviousSelectedNode = FPreviousFocusNode = hit.HitNode;
      tree->SetFocusedNode(hit.HitNode);
    }
    return;
  }
  // A rename chosen from the menu keeps the editor's node: nothing is put back then.
  if (!FIsEditingNode && !tree->IsEditing()) {
    if (rightSelects) {
      TGroveUpdateBracket bracket(tree);
      PGroveNode first = tree->GetFirstSelected();
      // The node was selected while FBusy was set, so no change was reported. Taking it out and
      // selecting it again with FBusy cleared lets DoChange through.
      if (first) tree->SetSelected(first, false);
      FBusy = false;
      if (first) tree->SetSelected(first, true);
    } else if (FPreviousSelectedNode && !tree->Selected(FPreviousSelectedNode)) {
      // FBusy still stands after a press on an item, so putting the old selection back is not
      // reported; ResetState clears it only afterwards.
      tree->ClearSelection();
      tree->SetSelected(FPreviousSelectedNode, true);
      tree->SetFocusedNode(FPreviousFocusNode);
    }
  }
  ResetState();
  ReleaseCapture();
}

POINT TContextMenuManager::MenuPointForNode(PGroveNode Node) {
  TCustomGroveExplorerTree* tree = FOwner;
  RECT r = tree->GetNodeCellRect(Node, ColumnNone, false, true);
  // Without images the point sits a small step into the row.
  const int half = tree->Images() ? tree->Images()->Width() / 2 : 8;
  // For a row from 100 to 118 with left edge 20 and images 16 wide, the point is 28, 109 in client
  // coordinates before the conversion.
  return tree->ClientToScreen(POINT{r.left + half, (r.top + r.bottom) / 2});
}

// The result tells whether a menu was shown; false covers a disabled manager and a click that left
// no node with a namespace.
bool TContextMenuManager::ShowForRightClick(POINT Pt) {
  TNamespace* ns = FOwner->NodeNamespace(FRightClickNode);
  if (!FEnabled || !ns) return false;
  FMenuShown = true;
  auto shown = core::OnScopeExit([this] { FMenuShown = false; });
  ShowContextMenu(ns, Pt);
  return true;
}

bool TContextMenuManager::ShowForKeyboard() {
  PGroveNode first = FOwner->GetFirstSelected();
  if (!FEnabled || !first) return false;
  const POINT at = MenuPointForNode(first);
  if (TNamespace* ns = FOwner->NodeNamespace(first)) {
    // HandleMenuMessage and MenuSelect find their namespace through this field, so the keyboard
    // has to fill it as a right press would.
    FRightClickNode = first;
    FMenuShown = true;
    auto shown = core::OnScopeExit([this] { FMenuShown = false; });
    ShowContextMenu(ns, at);
  }
  // True even when the node has no namespace and no menu appeared; false means disabled or nothing
  // selected.
  return true;
}

void TContextMenuManager::ShowContextMenu(TNamespace* Namespace, POINT Pt) {
  TCustomGroveExplorerTree* tree = FOwner;
  auto cmd = [this](TNamespace* ns, const std::u16string& verb, int id, bool& handled) {
    DoCmd(ns, verb, id, handled);
  };
  auto show = [this](TNamespace* ns, HMENU menu, bool& allow) { DoShow(ns, menu, allow); };
  auto after = [this](TNamespace* ns, const std::u16string& verb, int id, bool ok) { DoAfterCmd(ns, verb, id, ok); };
  if (tree->SelectedCount() == 1) {
    Namespace->ShowContextMenu(tree, cmd, show, after, &Pt, tree->ShellContextSubMenu,
                               tree->ShellContextSubMenuCaption);
    return;
  }
  // With several items selected, the menu is asked of the given namespace on behalf of the whole
  // selection.
  TNamespaceArray selected;
  tree->SelectedNamespaces(selected);
  Namespace->ShowContextMenuMulti(tree, cmd, show, after, selected, false, &Pt, tree->ShellContextSubMenu,
                                  tree->ShellContextSubMenuCaption);
}

void TContextMenuManager::RemoveShortCutItem(HMENU Menu, const std::function<std::u16string(UINT MenuItemID)>& VerbOf) {
  for (int i = 0, n = GetMenuItemCount(Menu); i < n; ++i) {
    const UINT id = GetMenuItemID(Menu, i);
    // GetMenuItemID gives this value for an item that opens a sub-menu; such items have no verb to
    // ask for.
    if (id == 0xFFFFFFFF || VerbOf(id) != u"link") continue;
    DeleteMenu(Menu, static_cast<UINT>(i), MF_BYPOSITION);
    // After the deletion, position i holds the item that followed. In open, separator, link,
    // separator, properties, two separators now meet and the first goes; the same happens when the
    // separator would end the menu.
    if (i > 0 && IsSeparatorAt(Menu, i - 1) && (i >= GetMenuItemCount(Menu) || IsSeparatorAt(Menu, i)))
      DeleteMenu(Menu, static_cast<UINT>(i - 1), MF_BYPOSITION);
    return;
  }
}

void TContextMenuManager::DoShow(TNamespace* Namespace, HMENU Menu, bool& Allow) {
  if (FOwner->TreeOptions()->GveMiscOptions().Contains(toRemoveContextMenuShortCut))
    RemoveShortCutItem(Menu, [Namespace](UINT id) { return Namespace->CommandVerb(static_cast<int>(id)); });
  // Asked after the removal, so the event handler sees the menu without the shortcut item and has
  // the last word on showing it.
  Allow = FOwner->DoContextMenuShow(Namespace, Menu);
}

void TContextMenuManager::DoCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool& Handled) {
  Handled = FOwner->DoContextMenuCmd(Namespace, Verb, MenuItemID);
  // The application's handler comes first; a rename it has taken over does not start the editor
  // here.
  if (Handled || Verb != u"rename") return;
  FIsEditingNode = true;
  // Claimed even when several items are selected, in which case no editor opens.
  Handled = true;
  // FIsEditingNode covers only the call that opens the editor; from then on HandleRightButton
  // relies on IsEditing.
  auto done = core::OnScopeExit([this] { FIsEditingNode = false; });
  if (FOwner->SelectedCount() == 1)
    FOwner->EditNode(FOwner->GetFirstSelected(), FOwner->Header()->UsesColumns() ? 0 : ColumnNone);
}

void TContextMenuManager::DoAfterCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID,
                                     bool Successful) {
  // The event is raised for failed commands too; only the cut and copy marks below need success.
  FOwner->DoContextMenuAfterCmd(Namespace, Verb, MenuItemID, Successful);
  if (!Successful) return;
  std::u16string verb = Verb;
  // Lowers the letters A to Z only, so Cut and CUT both match the plain verb.
  std::transform(verb.begin(), verb.end(), verb.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
  if (verb == u"cut") FOwner->FlagSelectionCut();
  else if (verb == u"copy") FOwner->FlagSelectionCopied();
}

void TContextMenuManager::HandleMenuMessage(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
  if (TNamespace* ns = FOwner->NodeNamespace(FRightClickNode)) ns->HandleMenuMessage(Msg, wParam, lParam, Result);
}

void TContextMenuManager::MenuSelect(WPARAM wParam, LPARAM lParam) {
  TNamespace* ns = FOwner->NodeNamespace(FRightClickNode);
  if (!FMenuShown || !ns) return;
  const int item = LOWORD(wParam);
  const UINT flags = HIWORD(wParam);
  // For an item that opens a sub-menu the low word is a position and not a command number, which
  // is what GetSubMenu expects.
  HMENU sub = (flags & MF_POPUP) ? GetSubMenu(reinterpret_cast<HMENU>(lParam), item) : nullptr;
  FOwner->DoContextMenuItemChange(ns, item, sub, (flags & MF_MOUSESELECT) != 0);
}

// ---------------------------------------------------------------------------------

void TCustomGroveExplorerTree::DoContextMenuAfterCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID,
                                                     bool Successful) {
  if (OnContextMenuAfterCmd) OnContextMenuAfterCmd(this, Namespace, Verb, MenuItemID, Successful);
}

bool TCustomGroveExplorerTree::DoContextMenuCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID) {
  bool handled = false;
  if (OnContextMenuCmd) OnContextMenuCmd(this, Namespace, Verb, MenuItemID, handled);
  return handled;
}

// Without a handler the menu is allowed, whereas DoContextMenuCmd without one reports the command
// as not handled.
bool TCustomGroveExplorerTree::DoContextMenuShow(TNamespace* Namespace, HMENU Menu) {
  bool allow = true;
  if (OnContextMenuShow) OnContextMenuShow(this, Namespace, Menu, allow);
  return allow;
}

void TCustomGroveExplorerTree::DoContextMenuItemChange(TNamespace* Namespace, int MenuItemID, HMENU SubMenuID,
                                                       bool MouseSelect) {
  if (OnContextMenuItemChange) OnContextMenuItemChange(this, Namespace, MenuItemID, SubMenuID, MouseSelect);
}

TPopupMenu* TCustomGroveExplorerTree::DoGetPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) {
  TPopupMenu* menu = TCustomGroveStringTree::DoGetPopupMenu(Node, Column, Position);
  if (TreeOptions()->GveShellOptions().Contains(toContextMenus)) {
    THitInfo hit;
    GetHitTestInfoAt(Position.x, Position.y, true, hit);
    // The shell's menu is shown over an item instead.
    if (hit.HitNode && (hit.HitPositions & (hpOnItemLabel | hpOnNormalIcon | hpOnStateIcon))) return nullptr;
  }
  if (menu) menu->SetPopupComponent(this);
  return menu;
}

// A node with a namespace counts as having a menu even without an assigned popup menu, since the
// shell supplies one.
bool TCustomGroveExplorerTree::HasPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) {
  return TCustomGroveStringTree::HasPopupMenu(Node, Column, Position) ||
      (TreeOptions()->GveShellOptions().Contains(toContextMenus) && NodeNamespace(Node));
}

// True means the message is finished with, the base's part included; false leaves it to the
// caller.
bool TCustomGroveExplorerTree::HandleContextMenuMessage(TMessage& Message) {
  TContextMenuManager* manager = FContextMenuManager.get();
  switch (Message.Msg) {
    case WM_RBUTTONDOWN:
      // Before the base, so that the old selection is recorded and FBusy is set by the time the
      // base handles the press.
      manager->HandleRightButton(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}, true);
      TCustomGroveStringTree::WndProc(Message);
      return true;
    case WM_RBUTTONUP:
      // Before the release is handled, because that clears FRightClickNode, which a menu opened
      // during this call still needs.
      TCustomGroveStringTree::WndProc(Message);
      manager->HandleRightButton(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}, false);
      return true;
    case WM_CONTEXTMENU: {
      const POINT at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      // Windows sends -1, -1 when the menu is asked for by keyboard; a single negative coordinate
      // can be a real point on another monitor.
      if (at.x != -1 || at.y != -1) {
        const POINT client = ScreenToClient(at);
        THitInfo hit;
        GetHitTestInfoAt(client.x, client.y, true, hit);
        if (hit.HitNode && (hit.HitPositions & kMenuHitParts) && hit.HitColumn <= 0 && manager->ShowForRightClick(at))
          Message.Result = 1;
        TCustomGroveStringTree::WndProc(Message);
        return true;
      }
      if (manager->ShowForKeyboard()) {
        Message.Result = 1;
      } else if (!manager->Enabled() && GetFirstSelected()) {
        const POINT p = manager->MenuPointForNode(GetFirstSelected());
        // With the shell menu disabled, the base gets the selected node's position in place of -1,
        // -1.
        Message.LParam = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
      }
      TCustomGroveStringTree::WndProc(Message);
      manager->ResetState();
      return true;
    }
    case WM_KEYDOWN:
      if (Message.WParam != VK_APPS) return false;
      // Goes straight to the system's default handling, past the base's key processing.
      Message.Result = DefWindowProcW(Handle(), Message.Msg, Message.WParam, Message.LParam);
      return true;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_INITMENUPOPUP:
    case WM_MENUCHAR:
      if (!manager->MenuShown()) return false;
      // The base goes first, so the shell's handler has the last say on Result.
      TCustomGroveStringTree::WndProc(Message);
      manager->HandleMenuMessage(Message.Msg, Message.WParam, Message.LParam, Message.Result);
      return true;
    case WM_MENUSELECT:
      manager->MenuSelect(Message.WParam, Message.LParam);
      TCustomGroveStringTree::WndProc(Message);
      return true;
    default: return false;
  }
}

}  // namespace GroveExplorerTree
