// TPIDLManager and TPIDLList: ID lists allocated, copied, joined, compared and streamed (checked
// before use) in the shell's allocator.
#include "shell/GrovePIDLTools.h"

#include <cstring>

#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"

namespace GrovePIDLTools {

namespace {

// The count is copied bytewise because items are packed without padding and may start at an odd
// address. It includes its own two bytes.
WORD PidlItemSize(const void* item) {
  WORD cb;
  std::memcpy(&cb, item, 2);
  return cb;
}

void PidlSetItemSize(void* item, WORD cb) { std::memcpy(item, &cb, 2); }

// True when the bytes hold exactly one list: items whose counts stay inside, then the
// terminator as the last two bytes.
bool PidlIsOneList(const std::uint8_t* bytes, std::size_t size) {
  // For the bytes 04 00 AA BB 00 00 the walk reads 4 at offset 0, moves to offset 4, finds 0
  // there, and 4 + 2 equals the size 6, so the result is true. Two more bytes at the end would
  // make it false.
  std::size_t at = 0;
  while (at + 2 <= size) {
    WORD cb = PidlItemSize(bytes + at);
    if (cb == 0) return at + 2 == size;
    // A count of 1 could not even cover its own field. Since at never passes size, the subtraction
    // cannot wrap.
    if (cb < 2 || cb > size - at) return false;
    at += cb;
  }
  return false;
}

}  // namespace

std::unique_ptr<TPIDLManager> TPIDLManager::Create() {
  IMalloc* malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || !malloc) return nullptr;
  // The reference obtained from SHGetMalloc passes to the manager, whose destructor releases it.
  return std::unique_ptr<TPIDLManager>(new TPIDLManager(malloc));
}

TPIDLManager::~TPIDLManager() { malloc_->Release(); }

LPITEMIDLIST TPIDLManager::JoinIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second) {
  // The terminator of First is left out so that the items of Second follow directly. With First of
  // 22 bytes and Second of 12, the block takes 20 + 12 = 32 bytes. Two null arguments give an
  // empty list of 2 bytes.
  const int firstItems = First ? IDListByteSize(First) - 2 : 0;
  const int secondSize = Second ? IDListByteSize(Second) : 2;
  auto* result = static_cast<std::uint8_t*>(malloc_->Alloc(static_cast<SIZE_T>(firstItems + secondSize)));
  if (!result) return nullptr;
  if (firstItems > 0) std::memcpy(result, First, static_cast<std::size_t>(firstItems));
  if (Second) std::memcpy(result + firstItems, Second, static_cast<std::size_t>(secondSize));
  else PidlSetItemSize(result + firstItems, 0);
  return reinterpret_cast<LPITEMIDLIST>(result);
}

LPITEMIDLIST TPIDLManager::CopyIDList(LPCITEMIDLIST List) {
  if (!List) return nullptr;
  const int size = IDListByteSize(List);
  void* result = malloc_->Alloc(static_cast<SIZE_T>(size));
  if (!result) return nullptr;
  std::memcpy(result, List, static_cast<std::size_t>(size));
  return static_cast<LPITEMIDLIST>(result);
}

void TPIDLManager::FreeIDList(LPITEMIDLIST List) {
  if (List) malloc_->Free(List);
}

void TPIDLManager::FreeShellMemory(void* Block) {
  if (Block) malloc_->Free(Block);
}

void TPIDLManager::FreeAndClearIDList(LPITEMIDLIST& List) {
  LPITEMIDLIST old = List;
  // The variable is cleared before the block is released, so it does not hold a dangling pointer
  // at any time.
  List = nullptr;
  FreeIDList(old);
}

int TPIDLManager::IDListByteSize(LPCITEMIDLIST List) {
  if (!List) return 0;
  const auto* at = reinterpret_cast<const std::uint8_t*>(List);
  // Starts at 2 for the terminator: items of 20 and 10 bytes give 32. The walk trusts the counts,
  // so the list must be well formed.
  int size = 2;
  while (WORD cb = PidlItemSize(at)) {
    size += cb;
    at += cb;
  }
  return size;
}

int TPIDLManager::ItemCount(LPCITEMIDLIST List) {
  if (!List) return 0;
  int count = 0;
  for (const auto* at = reinterpret_cast<const std::uint8_t*>(List); PidlItemSize(at) != 0; at += PidlItemSize(at))
    ++count;
  return count;
}

// On the terminator this returns the same address, because its count is 0; a loop must therefore
// test the count before it steps on.
LPITEMIDLIST TPIDLManager::NextItem(LPCITEMIDLIST Item) {
  auto* at = reinterpret_cast<std::uint8_t*>(const_cast<ITEMIDLIST*>(Item));
  return reinterpret_cast<LPITEMIDLIST>(at + PidlItemSize(at));
}

LPITEMIDLIST TPIDLManager::LastItem(LPCITEMIDLIST List) {
  if (!List) return nullptr;
  auto* last = const_cast<LPITEMIDLIST>(List);
  // An empty list has no last item, so its terminator is returned; callers that need a real item
  // must test for that.
  if (PidlItemSize(last) == 0) return last;
  for (LPITEMIDLIST next = NextItem(last); PidlItemSize(next) != 0; next = NextItem(next)) last = next;
  return last;
}

bool TPIDLManager::IsEmptyIDList(LPCITEMIDLIST List) { return List && PidlItemSize(List) == 0; }

LPITEMIDLIST TPIDLManager::TruncateLastItem(LPITEMIDLIST List) {
  LPITEMIDLIST cut = nullptr;
  WORD size = 0;
  return TruncateLastItem(List, cut, size);
}

LPITEMIDLIST TPIDLManager::TruncateLastItem(LPITEMIDLIST List, LPITEMIDLIST& CutItem, WORD& CutSize) {
  CutItem = nullptr;
  CutSize = 0;
  // Null and empty lists come back unchanged with CutItem null, so a caller must check CutItem
  // before it writes the count back.
  if (!List || IsEmptyIDList(List)) return List;
  CutItem = LastItem(List);
  CutSize = PidlItemSize(CutItem);
  // Only the count is overwritten. With items of 20 and 10 bytes, CutItem is at offset 20 and
  // CutSize is 10; the block keeps its size, and writing 10 back there restores the whole list.
  PidlSetItemSize(CutItem, 0);
  return List;
}

bool TPIDLManager::StartsWithIDList(LPITEMIDLIST List, LPCITEMIDLIST Prefix) {
  if (!List || !Prefix) return false;
  const int prefixItems = ItemCount(Prefix);
  // Checked first so that the walk below cannot run past the terminator of List.
  if (ItemCount(List) < prefixItems) return false;
  LPITEMIDLIST end = List;
  for (int i = 0; i < prefixItems; ++i) end = NextItem(end);
  const WORD saved = PidlItemSize(end);
  // List is cut for a moment after as many items as Prefix has, so that whole lists can be
  // compared without a copy. It must therefore be writable, and no other thread may read it
  // meanwhile.
  PidlSetItemSize(end, 0);
  bool equal = false;
  {
    // Puts the count back at the end of this block, before the return, and also if the comparison
    // throws.
    auto restore = core::OnScopeExit([&] { PidlSetItemSize(end, saved); });
    equal = GrovePIDLTools::ILIsEqual(List, Prefix);
  }
  return equal;
}

LPITEMIDLIST TPIDLManager::ReadIDList(TStream* Stream) {
  if (!Stream) return nullptr;
  std::int32_t length = 0;
  Stream->ReadBuffer(&length, 4);
  // WriteIDList stores a null list as length 0, so null survives a round trip.
  if (length <= 0) return nullptr;
  const std::int64_t left = Stream->Size() - Stream->Position();
  // Tested before the buffer is made, so a damaged length cannot ask for more memory than the
  // stream has bytes.
  if (length > left) throw EReadError("Stream read error");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  Stream->ReadBuffer(bytes.data(), length);
  // The bytes are checked in the vector, before the shell block exists, so an exception here
  // leaves nothing to release.
  if (!PidlIsOneList(bytes.data(), bytes.size())) throw EReadError("Stream read error");
  void* list = malloc_->Alloc(static_cast<SIZE_T>(length));
  if (!list) return nullptr;
  std::memcpy(list, bytes.data(), bytes.size());
  return static_cast<LPITEMIDLIST>(list);
}

void TPIDLManager::WriteIDList(TStream* Stream, LPCITEMIDLIST List) {
  const std::int32_t length = IDListByteSize(List);
  Stream->WriteBuffer(&length, 4);
  if (length > 0) Stream->WriteBuffer(List, length);
}

bool ILIsEqual(LPCITEMIDLIST First, LPCITEMIDLIST Second) { return First && Second && ::ILIsEqual(First, Second); }

bool ILIsParent(LPCITEMIDLIST Parent, LPCITEMIDLIST Child, bool Immediate) {
  return Parent && Child && ::ILIsParent(Parent, Child, Immediate ? TRUE : FALSE);
}

TPIDLManager* ShellPIDLManager() {
  // Initialisation of a local static is thread-safe. It runs once, so if the manager could not be
  // made, later calls return null as well.
  static const std::unique_ptr<TPIDLManager> manager = TPIDLManager::Create();
  return manager.get();
}

// --- TPIDLList ---

TPIDLList::~TPIDLList() {
  // Set before Clear, which then borrows the shared manager instead of making one just to release
  // the lists. The own manager goes last because Clear may still use it.
  destroying_ = true;
  Clear();
  manager_.reset();
}

TPIDLManager* TPIDLList::PIDLManager() {
  // A failed attempt leaves the pointer null, so the next call tries again.
  if (!manager_) manager_ = TPIDLManager::Create();
  return manager_.get();
}

void TPIDLList::AddCopy(LPCITEMIDLIST List) {
  TPIDLManager* manager = PIDLManager();
  // An entry is added even when the copy is null, so Count grows by one in any case and Items may
  // return null.
  Add(manager ? manager->CopyIDList(List) : nullptr);
}

void TPIDLList::Clear() {
  // A list being destroyed makes no manager of its own but still releases its lists.
  TPIDLManager* manager = destroying_ && !manager_ ? ShellPIDLManager() : PIDLManager();
  for (int i = 0; i < Count(); ++i)
    if (manager) manager->FreeIDList(Items(i));
  // The base class only drops the pointers, so the lists have to be released before this.
  TList::Clear();
}

bool TPIDLList::LoadFromStream(TStream& Stream) {
  try {
    std::int32_t count = 0;
    Stream.ReadBuffer(&count, 4);
    TPIDLManager* manager = PIDLManager();
    if (!manager) return false;
    // New entries go after those already held, as nothing is cleared first. Each list belongs to
    // this object as soon as it is added, so an error in a later record leaks nothing. A negative
    // count reads no records and still gives true.
    for (std::int32_t i = 0; i < count; ++i) Add(manager->ReadIDList(&Stream));
    return true;
  } catch (...) {
    // These report failure by result: a short or unwritable stream is a false, not an error.
    return false;
  }
}

bool TPIDLList::SaveToStream(TStream& Stream) {
  try {
    const std::int32_t count = Count();
    // The count goes out before the records, so a failure after this point leaves an incomplete
    // block in the stream.
    Stream.WriteBuffer(&count, 4);
    TPIDLManager* manager = PIDLManager();
    if (!manager) return false;
    for (int i = 0; i < count; ++i) manager->WriteIDList(&Stream, Items(i));
    return true;
  } catch (...) {
    // These report failure by result: a short or unwritable stream is a false, not an error.
    return false;
  }
}

// --- PersonalFolderDesktopItem ---

namespace {

std::u16string PidlDisplayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags, TPIDLManager* manager) {
  STRRET name;
  if (FAILED(folder->GetDisplayNameOf(item, flags, &name))) return {};
  std::u16string text = ShellStrRetText(name, item);
  // For this kind the text is a separate task-allocator block that the caller must release, and
  // only after it has been copied.
  if (name.uType == STRRET_WSTR) manager->FreeShellMemory(name.pOleStr);
  return text;
}

}  // namespace

LPITEMIDLIST PersonalFolderDesktopItem() {
  TPIDLManager* manager = ShellPIDLManager();
  IShellFolder* desktopRaw = nullptr;
  if (!manager || FAILED(SHGetDesktopFolder(&desktopRaw)) || !desktopRaw) return nullptr;
  ComPtr<IShellFolder> desktop = ComPtr<IShellFolder>::Adopt(desktopRaw);
  LPITEMIDLIST personal = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &personal)) || !personal) return nullptr;
  // The in-folder name of the folder's last item, asked of the folder that holds it.
  std::u16string wanted;
  // A copy is cut to get the parent, because the uncut list is still needed below for its last
  // item.
  LPITEMIDLIST parent = manager->CopyIDList(personal);
  if (parent) {
    TPIDLManager::TruncateLastItem(parent);
    IShellFolder* folder = nullptr;
    if (TPIDLManager::IsEmptyIDList(parent)) {
      // An empty parent list means the folder lies directly on the desktop, so the desktop itself
      // is asked. The extra reference balances the Release below, which serves both branches.
      desktop->AddRef();
      folder = desktop.Get();
    } else {
      desktop->BindToObject(parent, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
    }
    if (folder) {
      wanted = PidlDisplayName(folder, TPIDLManager::LastItem(personal), SHGDN_INFOLDER, manager);
      folder->Release();
    }
  }
  manager->FreeIDList(parent);
  manager->FreeIDList(personal);
  // Without a name there is nothing to match, and an empty one could match a child whose own name
  // could not be read.
  if (wanted.empty()) return nullptr;
  IEnumIDList* children = nullptr;
  // EnumObjects may return S_FALSE, a success code, without an enumerator when there is nothing to
  // list, so only S_OK is accepted.
  if (desktop->EnumObjects(nullptr, SHCONTF_FOLDERS, &children) != S_OK || !children) return nullptr;
  LPITEMIDLIST found = nullptr;
  LPITEMIDLIST child = nullptr;
  ULONG fetched = 0;
  // The test of found comes first, so no further child is fetched after a match. Children that do
  // not match are released in the loop; the match is kept and passes to the caller.
  while (!found && children->Next(1, &child, &fetched) == S_OK && fetched == 1) {
    // The match is by display name without regard to case, and the first child that fits wins.
    if (lstrcmpiW(PidlDisplayName(desktop.Get(), child, SHGDN_NORMAL, manager).c_str(), wanted.c_str()) == 0)
      found = child;
    else manager->FreeIDList(child);
  }
  children->Release();
  return found;
}

}  // namespace GrovePIDLTools
