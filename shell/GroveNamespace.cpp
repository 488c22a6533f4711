// TNamespace: construction, identity, the item's interfaces; the special folders made
// at module start and the module functions.
#include "shell/GroveNamespace.h"

#include "platform/core/Errors.h"
#include "platform/shell/ShellAPI.h"
#include "shell/GroveNamespaceInternal.h"
#include "shell/GroveWideStrings.h"

namespace GroveNamespace {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

// Raw owning pointers, filled and deleted only through the table below. One stays null when the
// shell gives no list for its folder, so test it before use.
TNamespace* DesktopFolder = nullptr;
TNamespace* RecycleBinFolder = nullptr;
TNamespace* DesktopDirectoryFolder = nullptr;
TNamespace* DrivesFolder = nullptr;
TNamespace* PrintersFolder = nullptr;
TNamespace* HistoryFolder = nullptr;
TNamespace* ControlPanelFolder = nullptr;
TNamespace* NetworkFolder = nullptr;
TNamespace* TemplatesFolder = nullptr;
TNamespace* PersonalFolder = nullptr;
TNamespace* FavoritesFolder = nullptr;

namespace {

// Ties a global to its folder identifier, so one table drives both making and freeing. A new
// special folder needs a global and a row here.
struct TSpecialSlot {
  TNamespace** Variable;
  int FolderID;
};
// In the order they are made.
constexpr TSpecialSlot kSpecialFolders[] = {{&DesktopFolder, CSIDL_DESKTOP},
                                            {&RecycleBinFolder, CSIDL_BITBUCKET},
                                            {&DesktopDirectoryFolder, CSIDL_DESKTOPDIRECTORY},
                                            {&DrivesFolder, CSIDL_DRIVES},
                                            {&PrintersFolder, CSIDL_PRINTERS},
                                            {&HistoryFolder, CSIDL_HISTORY},
                                            {&ControlPanelFolder, CSIDL_CONTROLS},
                                            {&NetworkFolder, CSIDL_NETWORK},
                                            {&TemplatesFolder, CSIDL_TEMPLATES},
                                            {&PersonalFolder, CSIDL_PERSONAL},
                                            {&FavoritesFolder, CSIDL_FAVORITES}};

// Module start and end.
struct TNamespaceModule {
  TNamespaceModule() { CreateSpecialNamespaces(); }
  ~TNamespaceModule() { FreeSpecialNamespaces(); }
};
// Constructed during static initialisation. The pointers above are constant-initialised, so they
// are already null when the first CreateSpecialNamespaces frees them.
const TNamespaceModule namespaceModule;

// Compares lists, not object addresses, so another TNamespace over the same item matches too. A
// null Special answers false, never an error.
bool SpecialEquals(const TNamespace* Special, LPCITEMIDLIST PIDL) {
  return Special && GrovePIDLTools::ILIsEqual(Special->AbsolutePIDL(), PIDL);
}

}  // namespace

void CreateSpecialNamespaces() {
  // Makes a repeated call replace the old set instead of leaking it; on the first call it deletes
  // only null pointers.
  FreeSpecialNamespaces();
  for (const TSpecialSlot& slot : kSpecialFolders) *slot.Variable = CreateSpecialNamespace(slot.FolderID).release();
}

// Any copy of these pointers kept elsewhere dangles after this call; fetch the globals again once
// they are remade.
void FreeSpecialNamespaces() {
  for (const TSpecialSlot& slot : kSpecialFolders) {
    delete *slot.Variable;
    *slot.Variable = nullptr;
  }
}

std::unique_ptr<TNamespace> CreateSpecialNamespace(int FolderID) {
  LPITEMIDLIST pidl = nullptr;
  // A null list has to stop here, because the constructor would read it as a request for the
  // desktop.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, FolderID, &pidl)) || !pidl) return nullptr;
  auto ns = std::make_unique<TNamespace>(pidl, nullptr);
  // Called for its side effect: it creates and keeps the parent chain with its folder interfaces.
  // For the desktop it caches the item's own folder.
  ns->ParentShellFolder();
  return ns;
}

// ---------------------------------------------------------------------------------

TNamespace::TNamespace(LPITEMIDLIST PIDL, TNamespace* AParent) {
  TPIDLManager* manager = ShellPIDLManager();
  if (AParent) {
    FParent = AParent;
    // The desktop's list is empty, so a child's one-item list is already absolute. Both fields
    // then share one list, which is freed once, through FAbsolutePIDL.
    if (AParent->IsDesktop()) {
      FAbsolutePIDL = PIDL;
      FRelativePIDL = PIDL;
    } else {
      // With parent [A][B] and PIDL [C], the joined list is [A][B][C] and FRelativePIDL points at
      // the [C] inside it. The passed list is no longer needed and is freed, so the caller must
      // not use it again.
      FAbsolutePIDL = manager->JoinIDLists(AParent->AbsolutePIDL(), PIDL);
      FRelativePIDL = TPIDLManager::LastItem(FAbsolutePIDL);
      manager->FreeIDList(PIDL);
    }
  } else {
    if (!PIDL) SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &PIDL);
    FAbsolutePIDL = PIDL;
    // An empty list has no last item to point at, so the relative list is then the absolute one
    // itself.
    FRelativePIDL = (!PIDL || TPIDLManager::IsEmptyIDList(PIDL)) ? PIDL : TPIDLManager::LastItem(PIDL);
  }
  // Both availability bits start set, meaning "not yet refused"; the getters clear them.
  // nsOwnsParent stays clear, so a parent passed in remains the caller's and must outlive this
  // object.
  FStates = nsFreePIDLOnDestroy | nsShellDetailsAvailable | nsShellFolder2Available;
}

std::unique_ptr<TNamespace> TNamespace::CreateFromPath(const std::u16string& Path) {
  LPITEMIDLIST pidl = ParsePath(Path);
  // Raised before construction, since a null list would quietly produce a desktop namespace.
  if (!pidl) throw EVSTInvalidFileName("Trying to create a TNamespace on a non existant File object");
  return std::make_unique<TNamespace>(pidl, nullptr);
}

TNamespace::~TNamespace() {
  // FRelativePIDL is never freed on its own: it points into this list or equals it.
  if (FreePIDLOnDestroy()) ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
  // Only a parent made by ParentShellFolder is deleted. That parent may own its own parent, so the
  // delete can run up the whole chain.
  if (FStates & nsOwnsParent) delete FParent;
  ReleaseInterfaces();
}

// Leaves FStates alone: a cleared availability bit stays cleared, while the other getters ask the
// shell again on their next call.
void TNamespace::ReleaseInterfaces() {
  FCurrentContextMenu.Reset();
  FCurrentContextMenu2.Reset();
  FDropTargetInterface.Reset();
  FShellDetailsInterface.Reset();
  FShellFolder.Reset();
  FShellFolder2.Reset();
  FShellIconInterface.Reset();
  FQueryInfoInterface.Reset();
}

LPITEMIDLIST TNamespace::ParsePath(const std::u16string& Path) {
  ComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(desktop.Put())) || !desktop) return nullptr;
  LPITEMIDLIST pidl = nullptr;
  // ParseDisplayName takes a writable buffer, so it gets a copy and the caller's string stays
  // untouched.
  std::u16string name = Path;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr))) return nullptr;
  return pidl;
}

std::unique_ptr<TNamespace> TNamespace::Clone(bool ReleasePIDLOnDestroy) {
  auto ns = std::make_unique<TNamespace>(ShellPIDLManager()->CopyIDList(FAbsolutePIDL), nullptr);
  // With false, the copied list outlives the clone, and whoever asked for that must free it
  // through the PIDL manager.
  ns->SetFreePIDLOnDestroy(ReleasePIDLOnDestroy);
  return ns;
}

void TNamespace::SetFreePIDLOnDestroy(bool Value) {
  FStates = Value ? (FStates | nsFreePIDLOnDestroy) : (FStates & ~nsFreePIDLOnDestroy);
}

// --- Identity ---

bool TNamespace::IsDesktop() const { return TPIDLManager::IsEmptyIDList(FAbsolutePIDL); }

bool TNamespace::IsRecycleBin() {
  // The checked bit lets a negative answer be cached as well: without it, a clear result bit could
  // not be told from "not asked yet".
  if (!(FStates & nsRecycleBinChecked)) {
    FStates |= nsRecycleBinChecked;
    if (SpecialEquals(RecycleBinFolder, FAbsolutePIDL)) FStates |= nsRecycleBinResult;
  }
  return FStates & nsRecycleBinResult;
}

bool TNamespace::IsControlPanel() const { return SpecialEquals(ControlPanelFolder, FAbsolutePIDL); }
bool TNamespace::IsMyComputer() const { return SpecialEquals(DrivesFolder, FAbsolutePIDL); }
bool TNamespace::IsNetworkNeighborhood() const { return SpecialEquals(NetworkFolder, FAbsolutePIDL); }
bool TNamespace::IsInNetworkNeighborhood() const {
  return NetworkFolder && GrovePIDLTools::ILIsParent(NetworkFolder->AbsolutePIDL(), FAbsolutePIDL, false);
}

// --- Interfaces ---

ComPtr<IShellFolder> TNamespace::ShellFolderInterface() {
  // Recurses with ParentShellFolder up to the desktop, the one folder obtained without a parent.
  // For [A][B], the desktop binds [A], then that folder binds [B]. A failed bind leaves the field
  // null and is tried again next time.
  if (!FShellFolder) {
    if (IsDesktop()) {
      SHGetDesktopFolder(FShellFolder.Put());
    } else if (ComPtr<IShellFolder> parent = ParentShellFolder()) {
      parent->BindToObject(FRelativePIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(FShellFolder.Put()));
    }
  }
  return FShellFolder;
}

ComPtr<IShellFolder2> TNamespace::ShellFolder2Interface() {
  if (!FShellFolder2 && (FStates & nsShellFolder2Available)) {
    if (ComPtr<IShellFolder> folder = ShellFolderInterface()) {
      // Only E_NOINTERFACE is a lasting refusal. Other failures keep the bit, so a later call
      // tries again.
      if (folder->QueryInterface(IID_IShellFolder2, reinterpret_cast<void**>(FShellFolder2.Put())) == E_NOINTERFACE)
        FStates &= ~nsShellFolder2Available;
    }
  }
  return FShellFolder2;
}

ComPtr<IShellDetails> TNamespace::ShellDetailsInterface() {
  if (!FShellDetailsInterface && (FStates & nsShellDetailsAvailable)) {
    ComPtr<IShellFolder> folder = ShellFolderInterface();
    if (folder)
      folder->CreateViewObject(nullptr, IID_IShellDetails, reinterpret_cast<void**>(FShellDetailsInterface.Put()));
    // Second source: the parent is asked for the object of this one child. When both sources fail,
    // the bit is cleared and later calls skip the work.
    if (!FShellDetailsInterface) {
      if (ComPtr<IShellFolder> parent = ParentShellFolder()) {
        LPCITEMIDLIST items[1] = {FRelativePIDL};
        parent->GetUIObjectOf(nullptr, 1, items, IID_IShellDetails, nullptr,
                              reinterpret_cast<void**>(FShellDetailsInterface.Put()));
      }
    }
    if (!FShellDetailsInterface) FStates &= ~nsShellDetailsAvailable;
  }
  return FShellDetailsInterface;
}

ComPtr<IShellFolder> TNamespace::ParentShellFolder() {
  if (FParent) return FParent->ShellFolderInterface();
  // The desktop acts as its own parent and FParent stays null, which ends the recursion.
  if (IsDesktop()) return ShellFolderInterface();
  if (!FAbsolutePIDL) return {};
  LPITEMIDLIST copy = ShellPIDLManager()->CopyIDList(FAbsolutePIDL);
  if (!copy) return {};
  // [A][B] becomes [A], and a single [A] becomes the empty list, which is the desktop. Truncating
  // a copy keeps this item's own list whole.
  TPIDLManager::TruncateLastItem(copy);
  FParent = new TNamespace(copy, nullptr);
  // Must go with the assignment above: without the bit the destructor would leak the parent just
  // made.
  FStates |= nsOwnsParent;
  return FParent->ShellFolderInterface();
}

ComPtr<IShellFolder2> TNamespace::ParentShellFolder2() {
  // ParentShellFolder runs first because it may create FParent. On the desktop FParent stays null,
  // so the item's own interface is used.
  if (ParentShellFolder() && FParent) return FParent->ShellFolder2Interface();
  return ShellFolder2Interface();
}

ComPtr<IShellDetails> TNamespace::ParentShellDetails() {
  if (ParentShellFolder() && FParent) return FParent->ShellDetailsInterface();
  return ShellDetailsInterface();
}

ComPtr<IShellIcon> TNamespace::ShellIconInterface() {
  if (!FShellIconInterface) {
    if (ComPtr<IShellFolder> parent = ParentShellFolder())
      parent->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(FShellIconInterface.Put()));
  }
  return FShellIconInterface;
}

ComPtr<IDropTarget> TNamespace::DropTargetInterface() {
  if (!FDropTargetInterface) {
    if (IsDesktop()) {
      // Returned without being cached here, so this object holds no reference to a target
      // belonging to another namespace.
      if (DesktopDirectoryFolder) return DesktopDirectoryFolder->DropTargetInterface();
    } else if (ComPtr<IShellFolder> parent = ParentShellFolder()) {
      LPCITEMIDLIST items[1] = {FRelativePIDL};
      parent->GetUIObjectOf(nullptr, 1, items, IID_IDropTarget, nullptr,
                            reinterpret_cast<void**>(FDropTargetInterface.Put()));
    }
  }
  return FDropTargetInterface;
}

ComPtr<IQueryInfo> TNamespace::QueryInfoInterface() {
  if (!FQueryInfoInterface) {
    // The desktop is left out because its relative list is empty and names no child; it goes
    // straight to the view object.
    if (ComPtr<IShellFolder> parent = ParentShellFolder(); parent && !IsDesktop()) {
      LPCITEMIDLIST items[1] = {FRelativePIDL};
      parent->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                            reinterpret_cast<void**>(FQueryInfoInterface.Put()));
    }
    if (!FQueryInfoInterface) {
      if (ComPtr<IShellFolder> folder = ShellFolderInterface())
        folder->CreateViewObject(nullptr, IID_IQueryInfo, reinterpret_cast<void**>(FQueryInfoInterface.Put()));
    }
    if (!FQueryInfoInterface && IsDesktop() && DesktopDirectoryFolder)
      return DesktopDirectoryFolder->QueryInfoInterface();
  }
  return FQueryInfoInterface;
}

namespace {

// The UI object of a set of children, else (one child) the view object of the folder.
template <class T>
ComPtr<T> NamespaceUIObject(TNamespace& Self, const TPIDLArray& Given, REFIID Iid) {
  // Lists must be relative to Self's parent, since that folder alone is asked about all of them.
  // They are lent for the call and not freed here.
  TPIDLArray items = Given.empty() ? TPIDLArray{Self.RelativePIDL()} : Given;
  ComPtr<T> result;
  if (items.empty() || !items[0]) return result;
  if (ComPtr<IShellFolder> parent = Self.ParentShellFolder()) {
    std::vector<LPCITEMIDLIST> lists(items.begin(), items.end());
    parent->GetUIObjectOf(nullptr, static_cast<UINT>(lists.size()), lists.data(), Iid, nullptr,
                          reinterpret_cast<void**>(result.Put()));
  }
  // A view object speaks for one folder, so it cannot stand in for a selection of several items.
  if (!result && items.size() == 1) {
    if (ComPtr<IShellFolder> folder = Self.ShellFolderInterface())
      folder->CreateViewObject(nullptr, Iid, reinterpret_cast<void**>(result.Put()));
  }
  return result;
}

}  // namespace

ComPtr<IContextMenu> TNamespace::ContextMenuOf(const TPIDLArray& PIDLArray) {
  // Drops the IContextMenu2 of an earlier menu, so it is not left paired with the new one.
  FCurrentContextMenu2.Reset();
  return NamespaceUIObject<IContextMenu>(*this, PIDLArray, IID_IContextMenu);
}

ComPtr<IDataObject> TNamespace::DataObjectOf(const TPIDLArray& PIDLArray) {
  return NamespaceUIObject<IDataObject>(*this, PIDLArray, IID_IDataObject);
}

ComPtr<IDataObject> TNamespace::DataObjectOf(const TNamespaceArray& Namespaces) {
  // An empty selection must end here: the list overload would take an empty array to mean this
  // item itself.
  if (Namespaces.empty()) return {};
  return DataObjectOf(NamespacesToRelativePIDLs(Namespaces));
}

// --- Module functions ---

TPIDLArray NamespacesToRelativePIDLs(const TNamespaceArray& Namespaces) {
  TPIDLArray result;
  // Entries must not be null. The lists stay owned by their namespaces and are valid only as long
  // as those keep them.
  for (TNamespace* ns : Namespaces) result.push_back(ns->RelativePIDL());
  return result;
}

TPIDLArray NamespacesToAbsolutePIDLs(const TNamespaceArray& Namespaces) {
  TPIDLArray result;
  for (TNamespace* ns : Namespaces) result.push_back(ns->AbsolutePIDL());
  return result;
}

}  // namespace GroveNamespace
