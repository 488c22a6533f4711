// The node storage: remembered state by item, in a tree of entries sorted per folder by
// the folder's own CompareIDs and found by binary search per level.
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

namespace {

int StorageOrder(IShellFolder* Folder, LPCITEMIDLIST A, LPCITEMIDLIST B) {
  return static_cast<short>(Folder->CompareIDs(0, A, B) & 0xFFFF);
}

// The child of Parent holding Item (Found) or where it belongs.
std::size_t NodeListBinarySearch(TNodeStorage* Parent, LPCITEMIDLIST Item, bool& Found) {
  const auto& children = Parent->Children();
  IShellFolder* folder = Parent->ShellFolder();
  std::ptrdiff_t lo = 0, hi = static_cast<std::ptrdiff_t>(children.size()) - 1;
  Found = false;
  while (folder && lo <= hi) {
    const std::ptrdiff_t mid = (lo + hi) / 2;
    const int order = StorageOrder(folder, children[static_cast<std::size_t>(mid)]->RelativePIDL(), Item);
    if (order == 0) {
      Found = true;
      return static_cast<std::size_t>(mid);
    }
    if (order < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return static_cast<std::size_t>(lo);
}

}  // namespace

TNodeStorage::TNodeStorage(LPITEMIDLIST AbsolutePIDL, TNodeStorage* Parent)
    : FAbsolutePIDL(AbsolutePIDL), FRelativePIDL(TPIDLManager::LastItem(AbsolutePIDL)), FParent(Parent) {}

TNodeStorage::~TNodeStorage() {
  FChildren.clear();
  FNamespace.reset();
  ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
}

IShellFolder* TNodeStorage::ShellFolder() {
  if (!FNamespace) FNamespace = std::make_unique<TNamespace>(ShellPIDLManager()->CopyIDList(FAbsolutePIDL), nullptr);
  return FNamespace->ShellFolderInterface().Get();
}

TRootNodeStorage::TRootNodeStorage() : TNodeStorage(nullptr, nullptr) {
  SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &FAbsolutePIDL);
  FRelativePIDL = FAbsolutePIDL;
}

void TRootNodeStorage::Clear() {
  FCachedParent = nullptr;
  FChildren.clear();
  Types = 0;
  CheckState = 0;
}

TNodeStorage* TRootNodeStorage::FindOrCreateChild(LPCITEMIDLIST Item, TNodeStorage* Parent, bool Create,
                                                  bool Intermediate) {
  bool found = false;
  const std::size_t at = NodeListBinarySearch(Parent, Item, found);
  if (found) return Parent->FChildren[at].get();
  if (!Create || !Parent->ShellFolder()) return nullptr;
  auto entry = std::make_unique<TNodeStorage>(ShellPIDLManager()->JoinIDLists(Parent->AbsolutePIDL(), Item), Parent);
  if (Intermediate && CheckType == ctTriStateCheckBox) {
    entry->CheckType = ctTriStateCheckBox;
    entry->CheckState = csMixedNormal;
    entry->Types = nskCheckState;
  }
  TNodeStorage* result = entry.get();
  Parent->FChildren.insert(Parent->FChildren.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return result;
}

TNodeStorage* TRootNodeStorage::Resolve(LPCITEMIDLIST PIDL, bool Create) {
  if (!PIDL) return nullptr;
  const int count = TPIDLManager::ItemCount(PIDL);
  if (count == 0) return this;
  LPITEMIDLIST last = TPIDLManager::LastItem(PIDL);
  if (FCachedParent) {
    LPITEMIDLIST parentList = CopyLeadingItems(PIDL, count - 1);
    const bool same =
        GrovePIDLTools::ILIsEqual(parentList, FCachedParent->AbsolutePIDL()) || (count == 1 && FCachedParent == this);
    ShellPIDLManager()->FreeIDList(parentList);
    if (same)
      if (TNodeStorage* hit = FindOrCreateChild(last, FCachedParent, Create, false)) return hit;
  }
  FCachedParent = nullptr;
  TNodeStorage* entry = this;
  LPCITEMIDLIST item = PIDL;
  for (int i = 0; entry && i < count; ++i, item = TPIDLManager::NextItem(item)) {
    LPITEMIDLIST single = CopyLeadingItems(item, 1);
    entry = FindOrCreateChild(single, entry, Create, i + 1 < count);
    ShellPIDLManager()->FreeIDList(single);
  }
  if (entry) FCachedParent = entry->Parent();
  return entry;
}

TNodeStorage* TRootNodeStorage::Find(LPCITEMIDLIST PIDL, std::uint8_t Kinds) {
  TNodeStorage* entry = Resolve(PIDL, false);
  return entry && (entry->Types & Kinds) ? entry : nullptr;
}

TNodeStorage* TRootNodeStorage::FindAdd(LPCITEMIDLIST PIDL, std::uint8_t Kinds) {
  TNodeStorage* entry = Resolve(PIDL, true);
  if (entry) entry->Types |= Kinds;
  return entry;
}

void TRootNodeStorage::Delete(LPCITEMIDLIST PIDL, std::uint8_t Kinds, bool Force) {
  TNodeStorage* entry = Resolve(PIDL, false);
  if (!entry) return;
  entry->Types &= static_cast<std::uint8_t>(~Kinds);
  // An entry left empty keeps its place while entries below it still hold something.
  if (entry != this && (Force || (entry->Types == 0 && entry->Children().empty()))) {
    TNodeStorage* parent = entry->Parent();
    for (TNodeStorage* p = FCachedParent; p; p = p->Parent())
      if (p == entry) FCachedParent = nullptr;
    auto& list = parent->FChildren;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == entry) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  } else if (entry == this) {
    CheckState = 0;
  }
}

}  // namespace GroveExplorerTree
