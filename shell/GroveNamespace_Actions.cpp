// TNamespace: verbs on sibling items, drag-and-drop forwarding, enumeration of
// children, refresh from the parent, rename and execution.
#include <algorithm>

#include "platform/core/CodePages.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveNamespaceInternal.h"
#include "shell/GroveWideStrings.h"

namespace GroveNamespace {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;
using internal::QueryAs;
using internal::TErrorModeScope;

namespace {

// Runs a shell item's operations: context-menu verbs, drag and drop, child enumeration, refresh,
// rename and launch. A verb such as cut or delete passes its attribute test, then the sibling
// check, and goes as relative ID lists to InvokeVerb, which looks it up in the shell's own context
// menu. Refresh and rename both build a new absolute ID list first and replace the old one only
// once that has succeeded. The relative ID list is taken again from each new absolute one, so the
// two always change together.
HWND ApplicationWindow() { return Application ? Application->Handle() : nullptr; }

// The shell's menus are asked for offsets below this.
constexpr UINT kLastCommand = 0x7FFF;

// Destroys a pop-up menu at the end of a scope.
class TMenuScope {
public:
  TMenuScope() : menu_(CreatePopupMenu()) {}
  ~TMenuScope() { DestroyMenu(menu_); }
  // A second copy of the scope would destroy the same menu handle again.
  TMenuScope(const TMenuScope&) = delete;
  TMenuScope& operator=(const TMenuScope&) = delete;
  HMENU Get() const { return menu_; }

private:
  HMENU menu_;
};

}  // namespace

bool internal::ReadCommandVerb(IContextMenu* Menu, UINT Offset, std::u16string& Verb) {
  Verb.clear();
  if (!Menu) return false;
  char16_t wide[128] = {};
  // The interface takes an LPSTR even for the wide verb, hence the cast. A handler that reports
  // success without writing anything yields true with an empty Verb, because the buffer starts
  // zeroed.
  if (SUCCEEDED(Menu->GetCommandString(Offset, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(wide), 128))) {
    // The search stops at 128 characters, so a verb that fills the buffer without a terminator is
    // not read past its end.
    Verb.assign(wide, std::find(wide, wide + 128, u'\0'));
    return true;
  }
  char narrow[128] = {};
  if (SUCCEEDED(Menu->GetCommandString(Offset, GCS_VERBA, nullptr, narrow, 128))) {
    Verb = AnsiToWide(std::string(narrow, std::find(narrow, narrow + 128, '\0')));
    return true;
  }
  return false;
}

// --- Tests before verbs ---

bool TNamespace::OkToCut(const TNamespaceArray& Namespaces) { return OkToDelete(Namespaces); }

bool TNamespace::OkToDelete(const TNamespaceArray& Namespaces) {
  // all_of is true for an empty range, so an empty selection has to be refused first.
  if (Namespaces.empty()) return false;
  return std::all_of(Namespaces.begin(), Namespaces.end(), [](TNamespace* ns) { return ns && ns->CanDelete(); });
}

bool TNamespace::OkToPaste(const TNamespaceArray& Namespaces) { return !Namespaces.empty(); }

bool TNamespace::OkToShowProperties(const TNamespaceArray& Namespaces) {
  if (Namespaces.empty()) return false;
  return std::all_of(Namespaces.begin(), Namespaces.end(), [](TNamespace* ns) { return ns && ns->HasPropertySheet(); });
}

// Decides whether this namespace may act for the whole selection: its own parent must also be the
// parent of every item, since the verbs send only relative ID lists to one folder. Without a
// parent, only a selection of exactly one desktop namespace passes. A failure shows a message box
// unless this is the desktop, so this is not a silent test.
bool TNamespace::CheckSiblings(const TNamespaceArray& Namespaces) {
  bool ok;
  if (ParentShellFolder() && FParent) {
    ok = !Namespaces.empty() && std::all_of(Namespaces.begin(), Namespaces.end(), [this](TNamespace* ns) {
      return ns && GrovePIDLTools::ILIsParent(FParent->AbsolutePIDL(), ns->AbsolutePIDL(), true);
    });
  } else {
    ok = Namespaces.size() == 1 && Namespaces[0] && Namespaces[0]->IsDesktop();
  }
  if (!ok && !IsDesktop())
    MessageBoxW(ApplicationWindow(), u"PIDLs to operate on are not siblings of the Namespace doing the operation.",
                u"Error", MB_ICONWARNING);
  return ok;
}

bool TNamespace::RunVerbOn(const std::u16string& Verb, const TNamespaceArray& Namespaces, bool Allowed) {
  // A verb that is not allowed stops here before CheckSiblings, so it fails without a message box.
  if (!Allowed || !CheckSiblings(Namespaces)) return false;
  return InvokeVerb(Verb, NamespacesToRelativePIDLs(Namespaces));
}

bool TNamespace::VerbCopy(const TNamespaceArray& Namespaces) { return RunVerbOn(u"copy", Namespaces, true); }
bool TNamespace::VerbCut(const TNamespaceArray& Namespaces) {
  return RunVerbOn(u"cut", Namespaces, OkToCut(Namespaces));
}
bool TNamespace::VerbDelete(const TNamespaceArray& Namespaces) {
  return RunVerbOn(u"delete", Namespaces, OkToDelete(Namespaces));
}
bool TNamespace::VerbProperties(const TNamespaceArray& Namespaces) {
  return RunVerbOn(u"properties", Namespaces, OkToShowProperties(Namespaces));
}

bool TNamespace::VerbPaste(const TNamespaceArray& Namespaces) {
  if (Namespaces.empty()) return false;
  if (!IsDesktop()) return RunVerbOn(u"paste", Namespaces, true);
  // The desktop root pastes into the desktop folder, through namespaces of its own.
  if (!DesktopDirectoryFolder) return false;
  // The vector `made` owns the temporary namespaces while `parsed` holds plain pointers to them,
  // so `made` must outlive the VerbPaste call below. One name that cannot be parsed cancels the
  // whole paste.
  std::vector<std::unique_ptr<TNamespace>> made;
  TNamespaceArray parsed;
  for (TNamespace* ns : Namespaces) {
    LPITEMIDLIST pidl = ParsePath(ns->ParsingName());
    if (!pidl) return false;
    made.push_back(std::make_unique<TNamespace>(pidl, nullptr));
    parsed.push_back(made.back().get());
  }
  return DesktopDirectoryFolder->VerbPaste(parsed);
}

bool TNamespace::InvokeCommandOffset(IContextMenu* Menu, UINT Offset, const std::u16string& VerbText) {
  CMINVOKECOMMANDINFOEX info;
  info.fMask = CMIC_MASK_UNICODE;
  info.hwnd = ApplicationWindow();
  info.nShow = SW_SHOWNORMAL;
  // An empty VerbText selects the command by number, carried in the pointer fields as the shell
  // allows for small integers. With a text, Offset is ignored.
  if (VerbText.empty()) {
    info.lpVerb = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(Offset));
    info.lpVerbW = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(Offset));
  } else {
    info.lpVerbW = VerbText.c_str();
  }
  return SUCCEEDED(Menu->InvokeCommand(&info));
}

// Finds the verb by walking a real context menu and comparing each command's verb text, then
// invokes the match by its offset. If no entry matches, the handler is asked to run the verb by
// name, which covers verbs it does not list.
bool TNamespace::InvokeVerb(const std::u16string& Verb, const TPIDLArray& PIDLArray) {
  TErrorModeScope errorMode;
  if (!ParentShellFolder() || PIDLArray.empty()) return false;
  ComPtr<IContextMenu> menu = ContextMenuOf(PIDLArray);
  if (!menu) return false;
  ComPtr<IContextMenu2> menu2 = QueryAs<IContextMenu2>(menu.Get());
  IContextMenu* richest = menu2 ? menu2.Get() : menu.Get();
  TMenuScope popup;
  // Command identifiers start at 1 because 0 marks an item without one. The handler counts its
  // commands from 0, so identifier 18 is offset 17.
  if (FAILED(richest->QueryContextMenu(popup.Get(), 0, 1, kLastCommand, CMF_EXPLORE))) return false;
  const int count = GetMenuItemCount(popup.Get());
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(popup.Get(), i);
    // Separators report 0 and submenus report 0xFFFFFFFF; neither is a command, and submenus are
    // not searched.
    if (id == 0 || id == 0xFFFFFFFF) continue;
    std::u16string verb;
    if (internal::ReadCommandVerb(richest, id - 1, verb) && GroveWideStrings::CompareTextW(verb, Verb) == 0)
      return InvokeCommandOffset(richest, id - 1, {});
  }
  return InvokeCommandOffset(richest, 0, Verb);
}

// --- Drag and drop ---

HRESULT TNamespace::DragEnter(IDataObject* DataObj, DWORD KeyState, POINTL Pt, DWORD& Effect) {
  // OLE calls DragEnter first, then DragOver repeatedly, and ends with DragLeave or Drop. All four
  // forward to the item's own drop target; without one, the effect becomes 0, meaning no drop, and
  // the call still reports success.
  if (IsDropTarget())
    if (ComPtr<IDropTarget> target = DropTargetInterface()) return target->DragEnter(DataObj, KeyState, Pt, &Effect);
  Effect = 0;
  return S_OK;
}

HRESULT TNamespace::DragOver(DWORD KeyState, POINTL Pt, DWORD& Effect) {
  if (IsDropTarget())
    if (ComPtr<IDropTarget> target = DropTargetInterface()) return target->DragOver(KeyState, Pt, &Effect);
  Effect = 0;
  return S_OK;
}

HRESULT TNamespace::DragLeave() {
  if (IsDropTarget())
    if (ComPtr<IDropTarget> target = DropTargetInterface()) return target->DragLeave();
  return S_OK;
}

HRESULT TNamespace::Drop(IDataObject* DataObj, DWORD KeyState, POINTL Pt, DWORD& Effect) {
  if (IsDropTarget())
    if (ComPtr<IDropTarget> target = DropTargetInterface()) return target->Drop(DataObj, KeyState, Pt, &Effect);
  Effect = 0;
  return S_OK;
}

// --- Children ---

int TNamespace::EnumerateChildren(HWND MessageWnd, bool Folders, bool NonFolders, bool IncludeHidden,
                                  const TEnumFolderCallback& EnumFunc, void* Data) {
  TErrorModeScope errorMode;
  ComPtr<IShellFolder> folder = ShellFolderInterface();
  // Without a folder interface or a callback there is nothing to enumerate, so the count is 0.
  if (!folder || !EnumFunc) return 0;
  DWORD flags = 0;
  if (Folders) flags |= SHCONTF_FOLDERS;
  if (NonFolders) flags |= SHCONTF_NONFOLDERS;
  if (IncludeHidden) flags |= SHCONTF_INCLUDEHIDDEN;
  ComPtr<IEnumIDList> list;
  // EnumObjects can return S_FALSE, a success code, without supplying a list, so the result is
  // compared with S_OK.
  if (folder->EnumObjects(nullptr, flags, list.Put()) != S_OK || !list) return 0;
  int count = 0;
  bool terminate = false;
  LPITEMIDLIST item = nullptr;
  ULONG fetched = 0;
  // The terminate flag is tested before Next, so no further item is fetched and left without an
  // owner once the callback has asked to stop.
  while (!terminate && list->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    // The callback takes over the item and must keep or free it, as the loop only forgets the
    // pointer. The returned count covers just the items for which the callback answered true.
    if (EnumFunc(MessageWnd, item, this, Data, terminate)) ++count;
    item = nullptr;
  }
  return count;
}

HRESULT TNamespace::CompareIDsWith(TNamespace* Other, LPCITEMIDLIST PIDL, int Column) {
  // The comparison result sits in the low 16 bits as a signed number. A null PIDL gives -1, which
  // reads as different, while a missing folder gives 0, which reads as equal.
  if (!PIDL) return -1;
  ComPtr<IShellFolder> folder = Other ? Other->ParentShellFolder() : ComPtr<IShellFolder>();
  if (!folder) return 0;
  return folder->CompareIDs(Column, TPIDLManager::LastItem(PIDL), Other->RelativePIDL());
}

void TNamespace::RefreshFromParent(bool Folders, bool NonFolders, bool IncludeHidden) {
  if (!ParentShellFolder() || !FParent) return;
  TNamespace* parent = FParent;
  LPITEMIDLIST found = nullptr;
  parent->EnumerateChildren(
      nullptr, Folders, NonFolders, IncludeHidden,
      [&](HWND, LPITEMIDLIST child, TNamespace*, void*, bool& terminate) {
        // Only the low word is compared, cast to short as the shell defines it. The first equal
        // child is kept and ends the enumeration; every other child is freed here.
        if (!found && static_cast<short>(CompareIDsWith(this, child, 0) & 0xFFFF) == 0) {
          found = child;
          terminate = true;
          return true;
        }
        ShellPIDLManager()->FreeIDList(child);
        return false;
      },
      nullptr);
  if (!found) return;
  LPITEMIDLIST joined = ShellPIDLManager()->JoinIDLists(parent->AbsolutePIDL(), found);
  ShellPIDLManager()->FreeIDList(found);
  if (!joined) return;
  // The old list is released only after the join has succeeded, so an earlier return leaves the
  // item unchanged.
  if (FreePIDLOnDestroy()) ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
  FAbsolutePIDL = joined;
  FRelativePIDL = TPIDLManager::LastItem(FAbsolutePIDL);
  SetFreePIDLOnDestroy(true);
  // Comes last, so that whatever was cached for the old ID list is dropped once the new one is in
  // place.
  Invalidate(true);
}

// --- Rename and execution ---

bool TNamespace::Rename(const std::u16string& NewName) {
  if (!CanRename()) return false;
  ComPtr<IShellFolder> parent = ParentShellFolder();
  if (!parent) return false;
  const TCursor oldCursor = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  LPITEMIDLIST relative = ShellPIDLManager()->CopyIDList(FRelativePIDL);
  LPITEMIDLIST newPIDL = nullptr;
  std::u16string name = NewName;
  const HRESULT hr = parent->SetNameOf(nullptr, relative, name.c_str(), 0xE0, &newPIDL);
  ShellPIDLManager()->FreeIDList(relative);
  bool result = false;
  if (SUCCEEDED(hr) && newPIDL) {
    // The shell returns only the item's new relative list. The new absolute list is the old one
    // with its last item cut off, joined with that result.
    LPITEMIDLIST head = ShellPIDLManager()->CopyIDList(FAbsolutePIDL);
    if (head) {
      TPIDLManager::TruncateLastItem(head);
      LPITEMIDLIST joined = ShellPIDLManager()->JoinIDLists(head, newPIDL);
      ShellPIDLManager()->FreeIDList(head);
      if (joined) {
        if (FreePIDLOnDestroy()) ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
        FAbsolutePIDL = joined;
        FRelativePIDL = TPIDLManager::LastItem(FAbsolutePIDL);
        SetFreePIDLOnDestroy(true);
        result = true;
      }
    }
  }
  ShellPIDLManager()->FreeIDList(newPIDL);
  if (Screen) Screen->SetCursor(oldCursor);
  return result;
}

bool TNamespace::ShellExecute(const std::u16string& WorkingDir, const std::u16string& CmdLineArguments,
                              bool ExecuteFolder, bool ExecuteFolderShortCut) {
  // A link that is also a folder passes this test and is judged by its target in the next one.
  if (!ExecuteFolder && IsFolder() && !IsLink()) return false;
  if (!ExecuteFolderShortCut && IsLink()) {
    TGroveShellLink link(nullptr);
    if (link.ReadLink(AddressParsingName()) && GroveWideStrings::WideDirectoryExists(link.TargetPath)) return false;
  }
  std::u16string directory = WorkingDir;
  // A working directory that does not exist, an empty one included, is replaced by the folder part
  // of the item's own path.
  if (!GroveWideStrings::WideDirectoryExists(directory))
    directory = GroveWideStrings::WideExtractFileDir(AddressParsingName());
  SHELLEXECUTEINFOW info;
  // With SEE_MASK_INVOKEIDLIST the item is launched through its ID list instead of a file name, so
  // it needs no path in the file system.
  info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = ApplicationWindow();
  info.lpIDList = FAbsolutePIDL;
  info.lpParameters = CmdLineArguments.empty() ? nullptr : CmdLineArguments.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

}  // namespace GroveNamespace
