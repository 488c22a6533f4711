// The namespace list, the auto-complete source that collects parsing names, and the system image
// lists the explorer controls share.
#include "shell/GroveShellAutoComplete.h"

#include "platform/shell/ShellAPI.h"

namespace GroveShellAutoComplete {

using GroveNamespace::DesktopFolder;
using GroveNamespace::DrivesFolder;
using GroveNamespace::FavoritesFolder;
using GrovePIDLTools::ShellPIDLManager;

// --- TGroveNameSpaceList ---

int TGroveNameSpaceList::Add(TNamespace* Item) {
  // The list owns the item from here on, since Delete frees it. The notice goes out after the
  // insertion, so a handler already finds the item in the list.
  const int index = list_.Add(Item);
  Notify(Item, lnAdded);
  return index;
}

void TGroveNameSpaceList::Delete(int Index) {
  // The pointer is fetched before the entry goes, and the handler is told before the item is
  // freed, so it can still read it.
  TNamespace* item = Items(Index);
  list_.Delete(Index);
  Notify(item, lnDeleted);
  delete item;
}

// Takes the item out without freeing it, so ownership passes to the caller. An item not in the
// list gives null and no notice.
TNamespace* TGroveNameSpaceList::Extract(TNamespace* Item) {
  TNamespace* taken = static_cast<TNamespace*>(list_.Extract(Item));
  if (taken) Notify(taken, lnExtracted);
  return taken;
}

// Works from the end, so no remaining entries have to shift, and goes through Delete so that each
// item is announced and freed.
void TGroveNameSpaceList::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

void TGroveNameSpaceList::Notify(TNamespace* Item, TListNotification Action) {
  if (OnNotify) OnNotify(this, Item, Action);
}

// --- TCustomGroveShellAutoComplete ---

TCustomGroveShellAutoComplete::TCustomGroveShellAutoComplete(TComponent* AOwner)
    : TComponent(AOwner), FStrings(std::make_unique<GroveWideStrings::TWideStringList>()),
      FNameSpaceList(std::make_unique<TGroveNameSpaceList>()) {}

TCustomGroveShellAutoComplete::~TCustomGroveShellAutoComplete() = default;

void TCustomGroveShellAutoComplete::SetCurrentDir(const std::u16string& Value) {
  // A path that doesn't name an existing directory is ignored and the old one stays in force.
  if (Value == FCurrentDir || !GroveWideStrings::WideDirectoryExists(Value)) return;
  FCurrentDir = Value;
  FDirty = true;
}

// Handles one child found by EnumerateSource. It returns true in every case; a handler that wants
// to stop uses Terminate.
bool TCustomGroveShellAutoComplete::EnumerateItem(HWND, LPITEMIDLIST APIDL, TNamespace* AParent, void*,
                                                  bool& Terminate) {
  // The child's ID list is relative to its parent, so the two are joined into a full one. The
  // relative list is freed right after, ahead of the early return, so a filtered item doesn't leak
  // it.
  auto item = std::make_unique<TNamespace>(ShellPIDLManager()->JoinIDLists(AParent->AbsolutePIDL(), APIDL), nullptr);
  ShellPIDLManager()->FreeIDList(APIDL);
  if ((item->HiddenAttribute() && !FContents.Contains(accHidden)) ||
      (!item->IsFileSystem() && FContents.Contains(accFileSysOnly)))
    return true;
  // Descends before the folder itself is added, so its contents come first: a folder Docs holding
  // a.txt yields a.txt, then Docs. A folder filtered out above is not entered, but one the handler
  // refuses below has already delivered its contents.
  if (FContents.Contains(accRecursive) && item->IsFolder()) EnumerateSource(item.get());
  bool allow = true;
  if (OnAutoCompleteAddItem) OnAutoCompleteAddItem(this, item.get(), allow, Terminate);
  // Ownership moves to the list only on acceptance; a refused item is freed when the pointer goes
  // out of scope.
  if (allow) FNameSpaceList->Add(item.release());
  return true;
}

// Turns the content options into the enumeration's flags and sends each child to EnumerateItem,
// which may call back here for a subfolder.
void TCustomGroveShellAutoComplete::EnumerateSource(TNamespace* Source) {
  Source->EnumerateChildren(
      nullptr, FContents.Contains(accFileSysDirs), FContents.Contains(accFileSysFiles), FContents.Contains(accHidden),
      [this](HWND wnd, LPITEMIDLIST pidl, TNamespace* parent, void* data, bool& terminate) {
        return EnumerateItem(wnd, pidl, parent, data, terminate);
      },
      nullptr);
}

void TCustomGroveShellAutoComplete::Refresh() {
  if (!FDirty) return;
  // Old entries go first, as the sources below only append, in the order current directory,
  // desktop, favourites, drives.
  FNameSpaceList->Clear();
  // Checked again because the directory may have disappeared since SetCurrentDir accepted it.
  if (FContents.Contains(accCurrentDir) && GroveWideStrings::WideDirectoryExists(FCurrentDir)) {
    try {
      std::unique_ptr<TNamespace> current = TNamespace::CreateFromPath(FCurrentDir);
      EnumerateSource(current.get());
    } catch (const Exception&) {
      // A folder gone meanwhile leaves its part of the list empty.
    }
  }
  if (FContents.Contains(accDesktop) && DesktopFolder) EnumerateSource(DesktopFolder);
  if (FContents.Contains(accFavorites) && FavoritesFolder) EnumerateSource(FavoritesFolder);
  if (FContents.Contains(accMyComputer) && DrivesFolder) EnumerateSource(DrivesFolder);
}

// Builds the strings from the namespace list as it stands and doesn't enumerate, so Refresh has to
// come first. The returned list stays owned by this object and is refilled by the next call.
GroveWideStrings::TWideStringList* TCustomGroveShellAutoComplete::Strings() {
  FStrings->Clear();
  for (int i = 0; i < FNameSpaceList->Count(); ++i) FStrings->Add(FNameSpaceList->Items(i)->AddressParsingName());
  if (FContents.Contains(accSortList)) FStrings->Sort();
  return FStrings.get();
}

// --- System image lists ---

GroveSysImages::GroveSysImages(TComponent* AOwner) : TCustomImageList(AOwner) {
  DrawingStyle = dsTransparent;
  AttachToSystemList(false);
}

// Any shell item will do to obtain the system image list, and the desktop is one that needs no
// path. On failure the present list and FLargeImages stay as they are.
void GroveSysImages::AttachToSystemList(bool Large) {
  LPITEMIDLIST desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
  SHFILEINFOA info;
  // SHGFI_PIDL makes the first argument an ID list instead of a path, hence the cast in the call.
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_PIDL;
  if (!Large) flags |= SHGFI_SMALLICON;
  const auto list =
      reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(reinterpret_cast<LPCSTR>(desktop), 0, &info, sizeof info, flags));
  ShellPIDLManager()->FreeIDList(desktop);
  if (!list) return;
  // The image list belongs to the system, so it is marked as shared to keep this component from
  // destroying it.
  SetShareImages(true);
  SetHandle(list);
  FLargeImages = Large;
}

namespace {

// Returns a reference to the slot itself, so LargeSysImages can fill it on first use. The static
// pointer then keeps the images until the program ends.
std::unique_ptr<GroveSysImages>& LargeImagesSlot() {
  static std::unique_ptr<GroveSysImages> slot;
  return slot;
}

std::unique_ptr<GroveSysImages>& SmallImagesSlot() {
  static std::unique_ptr<GroveSysImages> slot;
  return slot;
}

}  // namespace

GroveSysImages* LargeSysImages() {
  std::unique_ptr<GroveSysImages>& slot = LargeImagesSlot();
  if (!slot) {
    slot = std::make_unique<GroveSysImages>(nullptr);
    // The constructor attaches the small icons, so the large ones need this second call;
    // SmallSysImages does without it.
    slot->AttachToSystemList(true);
  }
  return slot.get();
}

// Created on first use and shared after that, so callers must not free it.
GroveSysImages* SmallSysImages() {
  std::unique_ptr<GroveSysImages>& slot = SmallImagesSlot();
  if (!slot) slot = std::make_unique<GroveSysImages>(nullptr);
  return slot.get();
}

}  // namespace GroveShellAutoComplete
