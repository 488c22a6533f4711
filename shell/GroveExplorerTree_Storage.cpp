// The node storage: remembered state by item, in a tree of entries sorted per folder by
// the folder's own CompareIDs and found by binary search per level.
#include "shell/GroveExplorerTree.h"

#include <filesystem>

#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"
#include "platform/shell/ShellItems.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

namespace {

int StorageOrder(IShellFolder* Folder, LPCITEMIDLIST A, LPCITEMIDLIST B) {
  // CompareIDs returns its order in the low 16 bits of the HRESULT as a signed number. The cast to
  // short restores the sign: 0xFFFF becomes -1, meaning A comes before B.
  return static_cast<short>(Folder->CompareIDs(0, A, B) & 0xFFFF);
}

// The child of Parent holding Item (Found) or where it belongs.
std::size_t NodeListBinarySearch(TNodeStorage* Parent, LPCITEMIDLIST Item, bool& Found) {
  // Item must be a single-item list relative to Parent, and the children must already be in the
  // folder's order. Without a shell folder there is no order to compare by, so the result is 0 and
  // not found.
  const auto& children = Parent->Children();
  IShellFolder* folder = Parent->ShellFolder();
  // Signed indexes are needed because hi becomes -1 for an empty list or when Item sorts before
  // the first child.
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
  // On a miss lo is the place to insert. With three children and an item between the second and
  // third, mid 1 moves lo to 2, mid 2 moves hi to 1, and 2 is returned.
  return static_cast<std::size_t>(lo);
}

}  // namespace

// The entry takes over AbsolutePIDL and frees it in the destructor. FRelativePIDL points at the
// last item inside that same list, so it is not freed and must be set again whenever the list is
// replaced.
TNodeStorage::TNodeStorage(LPITEMIDLIST AbsolutePIDL, TNodeStorage* Parent)
    : FAbsolutePIDL(AbsolutePIDL), FRelativePIDL(TPIDLManager::LastItem(AbsolutePIDL)), FParent(Parent) {}

TNodeStorage::~TNodeStorage() {
  FChildren.clear();
  FNamespace.reset();
  ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
}

IShellFolder* TNodeStorage::ShellFolder() {
  // Built on first use, and from a copy of the list, so that the namespace and the entry each have
  // their own to free. The result is null if the item gives no folder.
  if (!FNamespace) FNamespace = std::make_unique<TNamespace>(ShellPIDLManager()->CopyIDList(FAbsolutePIDL), nullptr);
  return FNamespace->ShellFolderInterface().Get();
}

TRootNodeStorage::TRootNodeStorage() : TNodeStorage(nullptr, nullptr) {
  // The desktop is the root of all ID lists, so the root entry has no parent and its relative and
  // absolute lists are the same.
  SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &FAbsolutePIDL);
  FRelativePIDL = FAbsolutePIDL;
}

void TRootNodeStorage::Clear() {
  // The cached parent may be one of the children about to be destroyed, so it is dropped with
  // them. The root's own list and its CheckType are kept; FindOrCreateChild reads the latter.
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
  // A new entry needs the parent's shell folder, because without its CompareIDs the entry could
  // not be placed in order.
  if (!Create || !Parent->ShellFolder()) return nullptr;
  auto entry = std::make_unique<TNodeStorage>(ShellPIDLManager()->JoinIDLists(Parent->AbsolutePIDL(), Item), Parent);
  // Intermediate marks a folder created only on the way to a deeper item. In a tri-state tree it
  // starts as mixed, since a state is about to be kept for something below it.
  if (Intermediate && CheckType == ctTriStateCheckBox) {
    entry->CheckType = ctTriStateCheckBox;
    entry->CheckState = csMixedNormal;
    entry->Types = nskCheckState;
  }
  TNodeStorage* result = entry.get();
  // Inserting at the position the search returned keeps the children sorted, which the next search
  // depends on. The raw pointer was taken above because the move empties entry.
  Parent->FChildren.insert(Parent->FChildren.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return result;
}

// Finds or builds the entry for an absolute list, one level per item. Lookups tend to hit siblings
// in a row, so the last parent is tried first and the walk from the root is only needed when that
// fails.
TNodeStorage* TRootNodeStorage::Resolve(LPCITEMIDLIST PIDL, bool Create) {
  if (!PIDL) return nullptr;
  const int count = TPIDLManager::ItemCount(PIDL);
  if (count == 0) return this;
  LPITEMIDLIST last = TPIDLManager::LastItem(PIDL);
  if (FCachedParent) {
    // For a list of three items the first two are compared with the cached parent's list; if they
    // match, only the last item has to be searched for.
    LPITEMIDLIST parentList = CopyLeadingItems(PIDL, count - 1);
    const bool same =
        GrovePIDLTools::ILIsEqual(parentList, FCachedParent->AbsolutePIDL()) || (count == 1 && FCachedParent == this);
    ShellPIDLManager()->FreeIDList(parentList);
    if (same)
      if (TNodeStorage* hit = FindOrCreateChild(last, FCachedParent, Create, false)) return hit;
  }
  // Reset before the walk, so a lookup that fails leaves no cached parent behind.
  FCachedParent = nullptr;
  TNodeStorage* entry = this;
  LPCITEMIDLIST item = PIDL;
  for (int i = 0; entry && i < count; ++i, item = TPIDLManager::NextItem(item)) {
    // An item pointer runs on through the rest of the list, so each level is cut out as a list of
    // its own for the comparison and freed again.
    LPITEMIDLIST single = CopyLeadingItems(item, 1);
    // Of three items the first two are intermediate and the last is not. When nothing may be
    // created, a missing level makes entry null and ends the loop.
    entry = FindOrCreateChild(single, entry, Create, i + 1 < count);
    ShellPIDLManager()->FreeIDList(single);
  }
  if (entry) FCachedParent = entry->Parent();
  return entry;
}

TNodeStorage* TRootNodeStorage::Find(LPCITEMIDLIST PIDL, std::uint8_t Kinds) {
  TNodeStorage* entry = Resolve(PIDL, false);
  // One matching bit of Kinds is enough. Entries that exist just as folders on the way to others
  // have no bits set and count as not found.
  return entry && (entry->Types & Kinds) ? entry : nullptr;
}

TNodeStorage* TRootNodeStorage::FindAdd(LPCITEMIDLIST PIDL, std::uint8_t Kinds) {
  TNodeStorage* entry = Resolve(PIDL, true);
  // Kinds are added to those the entry already has. With 0 the entry is created without claiming
  // that it holds anything.
  if (entry) entry->Types |= Kinds;
  return entry;
}

// Takes the given kinds away and removes the entry once it holds nothing. Force removes it at
// once, with everything below it. Parents left empty by this are not removed in turn.
void TRootNodeStorage::Delete(LPCITEMIDLIST PIDL, std::uint8_t Kinds, bool Force) {
  TNodeStorage* entry = Resolve(PIDL, false);
  if (!entry) return;
  entry->Types &= static_cast<std::uint8_t>(~Kinds);
  // An entry left empty keeps its place while entries below it still hold something.
  if (entry != this && (Force || (entry->Types == 0 && entry->Children().empty()))) {
    TNodeStorage* parent = entry->Parent();
    // Erasing destroys the whole subtree, so the cached parent is dropped if it is the entry or
    // lies anywhere below it; walking up from it covers both.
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

// --- streams -----------------------------------------------------------------------

namespace {

std::int64_t BytesLeft(TStream& S) { return S.Size() - S.Position(); }

// Checks a count before memory is reserved for it. With 10 bytes left and 2 bytes an item, 5
// passes and 6 throws. The product is taken in 64 bits so a huge count can't wrap round to a small
// one.
std::int32_t ReadCount(TStream& S, std::int64_t ItemBytes) {
  std::int32_t count = 0;
  S.ReadBuffer(&count, 4);
  if (count < 0 || static_cast<std::int64_t>(count) * ItemBytes > BytesLeft(S))
    throw EReadError("Node storage: a count exceeds the stream");
  return count;
}

std::uint8_t ReadByte(TStream& S) {
  std::uint8_t b = 0;
  S.ReadBuffer(&b, 1);
  return b;
}

void WriteInt(TStream& S, std::int32_t V) { S.WriteBuffer(&V, 4); }
void WriteByte(TStream& S, std::uint8_t V) { S.WriteBuffer(&V, 1); }

// The item still exists: a file-system item's path is there, another item's folder binds.
bool ItemExists(LPCITEMIDLIST PIDL) {
  if (TPIDLManager::ItemCount(PIDL) == 0) return true;
  TNamespace item(ShellPIDLManager()->CopyIDList(PIDL), nullptr);
  if (!item.IsFileSystem()) return static_cast<bool>(item.ParentShellFolder());
  // With the error code, exists returns false instead of throwing. A path that can't be reached
  // therefore counts as gone, and LoadFromStream drops its entry.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(shell::Narrow(item.ParsingName())), ec);
}

// The smallest entry: an empty ID list record, no children, types, one check byte and
// three empty arrays.
constexpr std::int64_t kMinEntryBytes = 4 + 1 + 1 + 1 + 12;

}  // namespace

// Leaves the ID list, the parent and the namespace alone; only what LoadFromStream fills in again
// is emptied.
void TNodeStorage::ClearParts() {
  FChildren.clear();
  Types = CheckState = CheckType = 0;
  Widths.clear();
  Positions.clear();
  Visible.clear();
}

// Writes the entry and, recursively, all entries below it. LoadFromStream reads the fields in this
// same order, so a change to one needs the matching change in the other.
void TNodeStorage::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  TStreamableClass::SaveToStream(S, Version, WriteVerToStream);
  ShellPIDLManager()->WriteIDList(&S, FAbsolutePIDL);
  WriteByte(S, FChildren.empty() ? 0 : 1);
  if (!FChildren.empty()) {
    TStreamableClass::SaveToStream(S, Version, WriteVerToStream);  // the child list's own version
    WriteInt(S, static_cast<std::int32_t>(FChildren.size()));
    for (const auto& c : FChildren) c->SaveToStream(S, Version, WriteVerToStream);
  }
  WriteByte(S, Types);
  WriteByte(S, CheckState);
  WriteByte(S, CheckType);
  WriteInt(S, static_cast<std::int32_t>(Widths.size()));
  // Widths and positions take 2 bytes an element and the visible flags 1, while the counts written
  // before them are in elements.
  if (!Widths.empty()) S.WriteBuffer(Widths.data(), static_cast<std::int64_t>(Widths.size() * 2));
  WriteInt(S, static_cast<std::int32_t>(Positions.size()));
  if (!Positions.empty()) S.WriteBuffer(Positions.data(), static_cast<std::int64_t>(Positions.size() * 2));
  WriteInt(S, static_cast<std::int32_t>(Visible.size()));
  if (!Visible.empty()) S.WriteBuffer(Visible.data(), static_cast<std::int64_t>(Visible.size()));
  if (StoredVersion >= 1) WriteByte(S, 0);  // no user object
}

void TNodeStorage::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  ClearParts();
  // If reading throws part way, the parts read so far are dropped, so no half-filled entry
  // remains.
  auto undo = core::OnScopeFailure([this] { ClearParts(); });
  TStreamableClass::LoadFromStream(S, Version, ReadVerFromStream);
  // Kept aside because reading the child list's version below overwrites StoredVersion; it is put
  // back after the children.
  const int version = StoredVersion;
  LPITEMIDLIST list = ShellPIDLManager()->ReadIDList(&S);
  if (FParent || list) {
    // The root keeps the desktop's list; an entry takes the one it was written with.
    if (FParent) {
      ShellPIDLManager()->FreeIDList(FAbsolutePIDL);
      // An entry written without a list gets a copy of its parent's. The namespace is reset below
      // because it was built for the old list.
      FAbsolutePIDL = list ? list : ShellPIDLManager()->CopyIDList(FParent->AbsolutePIDL());
      FRelativePIDL = TPIDLManager::LastItem(FAbsolutePIDL);
      FNamespace.reset();
    } else {
      ShellPIDLManager()->FreeIDList(list);
    }
  }
  if (ReadByte(S) == 1) {
    TStreamableClass::LoadFromStream(S, Version, ReadVerFromStream);  // the child list's version
    const std::int32_t count = ReadCount(S, kMinEntryBytes);
    for (std::int32_t i = 0; i < count; ++i) {
      auto child = std::make_unique<TNodeStorage>(nullptr, this);
      // A child is read to its end even if it is then dropped, or the stream would stand in the
      // wrong place for the next one. Those kept are appended in stored order, which the binary
      // search relies on.
      child->LoadFromStream(S, Version, ReadVerFromStream);
      if (child->AbsolutePIDL() && ItemExists(child->AbsolutePIDL())) FChildren.push_back(std::move(child));
    }
  }
  StoredVersion = version;
  Types = ReadByte(S);
  CheckState = ReadByte(S);
  // Older streams have no such byte, and CheckType keeps the 0 set by ClearParts.
  if (version >= 2) CheckType = ReadByte(S);
  Widths.resize(static_cast<std::size_t>(ReadCount(S, 2)));
  if (!Widths.empty()) S.ReadBuffer(Widths.data(), static_cast<std::int64_t>(Widths.size() * 2));
  Positions.resize(static_cast<std::size_t>(ReadCount(S, 2)));
  if (!Positions.empty()) S.ReadBuffer(Positions.data(), static_cast<std::int64_t>(Positions.size() * 2));
  Visible.resize(static_cast<std::size_t>(ReadCount(S, 1)));
  if (!Visible.empty()) S.ReadBuffer(Visible.data(), static_cast<std::int64_t>(Visible.size()));
  if (version >= 1 && ReadByte(S) == 1) {
    const std::int32_t length = ReadCount(S, 1);
    std::string name(static_cast<std::size_t>(length), '\0');
    if (length) S.ReadBuffer(name.data(), length);
    // The bytes of a user object can't be skipped without knowing its class, so the load stops
    // here; the saver writes 0 in this place.
    throw EReadError("Node storage: no streamable class \"" + name + "\" is registered");
  }
}

// --- the snapshot ------------------------------------------------------------------

void TGvePersistent::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  TStreamableClass::SaveToStream(S, Version, WriteVerToStream);
  TStreamableClass leafList;  // the leaf list's own version word
  leafList.SaveToStream(S, Version, WriteVerToStream);
  // Leaves come with their expanded flag, then the selection, the root folder, the top node and
  // last the storage; LoadFromStream depends on that order.
  WriteInt(S, static_cast<std::int32_t>(FLeaves.size()));
  for (const TLeaf& leaf : FLeaves) {
    leafList.SaveToStream(S, Version, WriteVerToStream);
    WriteByte(S, leaf.Expanded ? 1 : 0);
    ShellPIDLManager()->WriteIDList(&S, leaf.PIDL);
  }
  ShellPIDLManager()->WriteIDList(&S, FSelectionFolder);
  FSelection.SaveToStream(S);
  ShellPIDLManager()->WriteIDList(&S, FRootFolderCustomPIDL);
  ShellPIDLManager()->WriteIDList(&S, FTopNodePIDL);
  WriteByte(S, FRootFolder);
  WriteInt(S, static_cast<std::int32_t>(FRootFolderCustomPath.size()));
  if (!FRootFolderCustomPath.empty())
    S.WriteBuffer(FRootFolderCustomPath.data(), static_cast<std::int64_t>(FRootFolderCustomPath.size() * 2));
  FStorage->SaveToStream(S, Version, WriteVerToStream);
}

void TGvePersistent::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  Clear();
  // A half-read view is not kept.
  auto undo = core::OnScopeFailure([this] {
    Clear();
    FRootFolderCustomPath.clear();
    FRootFolder = rfDesktop;
  });
  TStreamableClass::LoadFromStream(S, Version, ReadVerFromStream);
  const int version = StoredVersion;
  // The list's version words go into an object of their own, so they don't overwrite the
  // StoredVersion of the view.
  TStreamableClass leafList;
  leafList.LoadFromStream(S, Version, ReadVerFromStream);
  const std::int32_t leaves = ReadCount(S, 1 + 4);
  for (std::int32_t i = 0; i < leaves; ++i) {
    leafList.LoadFromStream(S, Version, ReadVerFromStream);
    const bool expanded = ReadByte(S) != 0;
    LPITEMIDLIST list = ShellPIDLManager()->ReadIDList(&S);
    // A leaf without a list names no item and is left out, though its bytes have been read.
    if (list) FLeaves.push_back({list, expanded});
  }
  FSelectionFolder = ShellPIDLManager()->ReadIDList(&S);
  if (!FSelection.LoadFromStream(S)) throw EReadError("View: the selection list is damaged");
  FRootFolderCustomPIDL = ShellPIDLManager()->ReadIDList(&S);
  FTopNodePIDL = ShellPIDLManager()->ReadIDList(&S);
  const std::uint8_t root = ReadByte(S);
  // The range is checked before the cast, so a damaged byte can't become an enum value that
  // doesn't exist.
  if (root > rfCustomPIDL) throw EReadError("View: no such root folder kind");
  FRootFolder = static_cast<TRootFolder>(root);
  // Versions 1 and 2 wrote the path's bytes, one a character.
  const bool narrow = version == 1 || version == 2;
  const std::int32_t length = ReadCount(S, narrow ? 1 : 2);
  FRootFolderCustomPath.assign(static_cast<std::size_t>(length), u'\0');
  if (narrow) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length) S.ReadBuffer(bytes.data(), length);
    // The cast to unsigned char prevents sign extension: byte 0xE9 becomes U+00E9 and not U+FFE9.
    for (std::size_t i = 0; i < bytes.size(); ++i) FRootFolderCustomPath[i] = static_cast<unsigned char>(bytes[i]);
  } else if (length) {
    S.ReadBuffer(FRootFolderCustomPath.data(), static_cast<std::int64_t>(length) * 2);
  }
  FStorage->LoadFromStream(S, Version, ReadVerFromStream);
  StoredVersion = version;
}

// --- views ---------------------------------------------------------------------------

namespace {

// Root gets entries for Source's descendants, with their parts.
void CopyEntries(const TNodeStorage& Source, TRootNodeStorage& Root) {
  for (const auto& c : Source.Children()) {
    // Parents are copied before their children, so each FindAdd finds the level above in place. If
    // an entry can't be created, it is skipped together with everything below it.
    auto* copy = Root.FindAdd(c->AbsolutePIDL(), 0);
    if (!copy) continue;
    copy->Types = c->Types;
    copy->CheckState = c->CheckState;
    copy->Widths = c->Widths;
    copy->Positions = c->Positions;
    copy->Visible = c->Visible;
    CopyEntries(*c, Root);
  }
}

}  // namespace

void TGvePersistent::AssignStorage(const TRootNodeStorage& Source) {
  // The target is emptied first, so Source must be a different storage; assigning one to itself
  // would lose its entries.
  FStorage->Clear();
  FStorage->Types = Source.Types;
  FStorage->CheckState = Source.CheckState;
  CopyEntries(Source, *FStorage);
}

void TView::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  TGvePersistent::SaveToStream(S, Version, WriteVerToStream);
  WriteInt(S, static_cast<std::int32_t>(ViewName.size()));
  if (!ViewName.empty()) S.WriteBuffer(ViewName.data(), static_cast<std::int64_t>(ViewName.size() * 2));
}

void TView::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  TGvePersistent::LoadFromStream(S, Version, ReadVerFromStream);
  ViewName.assign(static_cast<std::size_t>(ReadCount(S, 2)), u'\0');
  if (!ViewName.empty()) S.ReadBuffer(ViewName.data(), static_cast<std::int64_t>(ViewName.size() * 2));
}

TView* TViewManager::GetView(const std::u16string& Name) {
  // Names match ignoring case in every script ("ВИД" finds "Вид"), the last one stored winning.
  TView* found = nullptr;
  // Both names go through the same narrowing and folding. The loop doesn't stop at a match, which
  // is what lets the last one win.
  const std::u16string key = core::FoldFileName(shell::Narrow(Name));
  for (const auto& v : FViews)
    if (core::FoldFileName(shell::Narrow(v->ViewName)) == key) found = v.get();
  return found;
}

void TViewManager::ShowView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) {
  // An unknown name leaves the tree as it is.
  if (TView* view = GetView(Name)) {
    Tree->WaitCursor(true);
    auto cursor = core::OnScopeExit([Tree] { Tree->WaitCursor(false); });
    view->RestoreTree(Tree, true, true);
  }
}

void TViewManager::StoreView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) {
  // A name differing only in case overwrites the stored view, which keeps its old spelling:
  // storing "MAIN" over "Main" leaves "Main".
  TView* view = GetView(Name);
  if (!view) {
    FViews.push_back(std::make_unique<TView>());
    view = FViews.back().get();
    view->ViewName = Name;
  }
  view->SaveTree(Tree, true, true);
}

void TViewManager::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  TStreamableClass::SaveToStream(S, Version, WriteVerToStream);
  TStreamableClass list;
  list.SaveToStream(S, Version, WriteVerToStream);
  WriteInt(S, static_cast<std::int32_t>(FViews.size()));
  for (const auto& v : FViews) v->SaveToStream(S, Version, WriteVerToStream);
}

void TViewManager::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  Clear();
  // One damaged view discards the whole list, including the views already read.
  auto undo = core::OnScopeFailure([this] { Clear(); });
  TStreamableClass::LoadFromStream(S, Version, ReadVerFromStream);
  TStreamableClass list;
  list.LoadFromStream(S, Version, ReadVerFromStream);
  const std::int32_t count = ReadCount(S, 4 * 8);
  for (std::int32_t i = 0; i < count; ++i) {
    auto view = std::make_unique<TView>();
    view->LoadFromStream(S, Version, ReadVerFromStream);
    FViews.push_back(std::move(view));
  }
}

void TGlobalViewManager::ShowView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) {
  // The tree gets the view's stored states before the base class restores it, so the restore and
  // InitAllNodes work with the view's data and not the tree's previous one.
  if (TView* view = GetView(Name)) Tree->GvePersistent()->AssignStorage(*view->Storage());
  TViewManager::ShowView(Name, Tree);
  Tree->InitAllNodes();
}

void TGlobalViewManager::StoreView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) {
  // The old snapshot is cleared before the view is stored again under the same name.
  if (TView* view = GetView(Name)) view->Clear();
  TViewManager::StoreView(Name, Tree);
  // GetView can't return null here, because the base call has just created the view if it was
  // missing. The entries are copied, so the tree's later changes don't reach the stored view.
  GetView(Name)->AssignStorage(*Tree->GvePersistent()->Storage());
}

// The caller's version and flag are ignored: global views are written as version 3 with version
// words in the stream, and the load below must pass the same values.
void TGlobalViewManager::SaveToStream(TStream& S, int, bool) { TViewManager::SaveToStream(S, 3, true); }
void TGlobalViewManager::LoadFromStream(TStream& S, int, bool) { TViewManager::LoadFromStream(S, 3, true); }

}  // namespace GroveExplorerTree
