// Item ID lists: our item codec, the IL helpers and the path of a list.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

// Packs shell items into little-endian byte records, chains them into zero-terminated lists and
// turns such lists back into file paths. EncodeItem and DecodeItem share one fixed layout, and
// MakeIDList and ItemsOf apply it to whole lists. The IL functions walk lists by their size fields
// through ListItemSpans. For a path, PlaceOfFolder steps from the starting place through each
// folder item, and ChildPath then names the last item. Lists made here come from the COM task
// allocator and go back through ILFree, while the find functions return pointers into the caller's
// list.
void PutLE(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLE(const BYTE* p, int bytes) {
  std::uint64_t v = 0;
  // Starts at the highest byte so that each shift makes room for the next lower one: the bytes 34
  // 12 (hex) give 0x12, then 0x1234.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

WORD ItemSizeAt(const void* p) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return static_cast<WORD>(b[0] | (b[1] << 8));
}

const BYTE* ListBytes(LPCITEMIDLIST pidl) { return reinterpret_cast<const BYTE*>(pidl); }

// Items of a list as (offset, size) up to the terminator.
std::vector<std::pair<std::size_t, WORD>> ListItemSpans(LPCITEMIDLIST pidl) {
  std::vector<std::pair<std::size_t, WORD>> spans;
  std::size_t at = 0;
  for (;;) {
    // No length is passed in, so the walk depends on the zero size at the end. Bytes from outside
    // need ILValidate first, as ItemsPathsOfIdListArray does.
    const WORD cb = ItemSizeAt(ListBytes(pidl) + at);
    if (cb == 0) break;
    spans.emplace_back(at, cb);
    at += cb;
  }
  return spans;
}

// What names an item: its kind and name for ours, every byte for another's.
bool SameItem(const BYTE* a, WORD cbA, const BYTE* b, WORD cbB) {
  shell::ItemData x, y;
  const bool ourA = shell::DecodeItem(reinterpret_cast<const SHITEMID*>(a), cbA, &x);
  const bool ourB = shell::DecodeItem(reinterpret_cast<const SHITEMID*>(b), cbB, &y);
  // Sizes, times, flags and attributes are left out, so a list made before a file was written to
  // still matches one made afterwards.
  if (ourA && ourB) return x.Kind == y.Kind && x.Name == y.Name;
  if (ourA != ourB) return false;
  return cbA == cbB && std::memcmp(a, b, cbA) == 0;
}

LPITEMIDLIST AllocList(std::size_t bytes) { return static_cast<LPITEMIDLIST>(CoTaskMemAlloc(bytes)); }

}  // namespace

namespace shell {

std::string EncodeItem(const ItemData& item) {
  // The size field has 16 bits, so the name is cut until header and name together fit in 0xFFFF.
  std::string name = item.Name.substr(0, 0xFFFF - ItemHeaderSize);
  std::string out;
  // The fields up to the name length take 2+1+1+4+8+8+8+8+2 = 42 bytes, which must agree with
  // ItemHeaderSize and the offsets in DecodeItem. A five-byte name gives a size of 47.
  PutLE(out, ItemHeaderSize + name.size(), 2);
  out += static_cast<char>(item.Kind);
  out += static_cast<char>(item.Flags);
  PutLE(out, item.Attributes, 4);
  PutLE(out, item.Size, 8);
  PutLE(out, static_cast<std::uint64_t>(item.WriteTime), 8);
  PutLE(out, static_cast<std::uint64_t>(item.CreationTime), 8);
  PutLE(out, static_cast<std::uint64_t>(item.AccessTime), 8);
  PutLE(out, name.size(), 2);
  return out + name;
}

bool DecodeItem(const SHITEMID* item, std::size_t available, ItemData* out) {
  const BYTE* p = reinterpret_cast<const BYTE*>(item);
  if (!item || available < 2) return false;
  const WORD cb = ItemSizeAt(p);
  // The size must cover the whole header before the fixed offsets below are read, and must not run
  // past the bytes the caller has.
  if (cb < ItemHeaderSize || cb > available) return false;
  const BYTE kind = p[2];
  if (kind < static_cast<BYTE>(ItemKind::Home) || kind > static_cast<BYTE>(ItemKind::TrashItem)) return false;
  const std::size_t nameLength = GetLE(p + 40, 2);
  // The name has to fill the rest of the item exactly. This also tells our items from another's
  // that happen to have a fitting kind byte. Nothing is written to out until every check has
  // passed.
  if (ItemHeaderSize + nameLength != cb) return false;
  out->Kind = static_cast<ItemKind>(kind);
  out->Flags = p[3];
  out->Attributes = static_cast<DWORD>(GetLE(p + 4, 4));
  out->Size = GetLE(p + 8, 8);
  out->WriteTime = static_cast<std::int64_t>(GetLE(p + 16, 8));
  out->CreationTime = static_cast<std::int64_t>(GetLE(p + 24, 8));
  out->AccessTime = static_cast<std::int64_t>(GetLE(p + 32, 8));
  out->Name.assign(reinterpret_cast<const char*>(p + ItemHeaderSize), nameLength);
  return true;
}

// Takes the item's own size as the limit, so the caller must already know that this many bytes are
// there.
bool DecodeItem(const SHITEMID* item, ItemData* out) { return item && DecodeItem(item, ItemSizeAt(item), out); }

LPITEMIDLIST MakeIDList(const std::vector<ItemData>& items) {
  std::string bytes;
  for (const ItemData& item : items) bytes += EncodeItem(item);
  // The terminator is an item of size zero. With no items it is the whole list, which
  // ShellPathOfIDList reads as the desktop.
  bytes.append(2, '\0');
  LPITEMIDLIST list = AllocList(bytes.size());
  if (list) std::memcpy(list, bytes.data(), bytes.size());
  return list;
}

bool ItemsOf(LPCITEMIDLIST pidl, std::vector<ItemData>* out) {
  out->clear();
  if (!pidl) return false;
  for (auto [at, cb] : ListItemSpans(pidl)) {
    ItemData item;
    // One item that is not ours fails the whole call, and out then keeps the items decoded before
    // it.
    if (!DecodeItem(reinterpret_cast<const SHITEMID*>(ListBytes(pidl) + at), cb, &item)) return false;
    out->push_back(std::move(item));
  }
  return true;
}

namespace {

// One step down from a folder place into a child item; false when the child is not a
// folder that belongs there.
bool StepInto(FolderPlace* place, const ItemData& item) {
  if (!item.IsFolder()) return false;
  switch (place->Where) {
    case FolderPlace::Desktop:
      if (item.Kind == ItemKind::Computer) {
        place->Where = FolderPlace::Computer;
        return true;
      }
      if (item.Kind == ItemKind::Trash) {
        place->Where = FolderPlace::Trash;
        return true;
      }
      if (item.Kind != ItemKind::Home && item.Kind != ItemKind::File) return false;
      break;
    case FolderPlace::Computer:
      if (item.Kind != ItemKind::Volume) return false;
      break;
    case FolderPlace::Trash:
      if (item.Kind != ItemKind::TrashItem) return false;
      break;
    case FolderPlace::FileSystem:
      if (item.Kind != ItemKind::File) return false;
      break;
  }
  // Must run before Where changes, because ChildPath joins the name according to the place being
  // left. The place is altered only once the step is known to succeed.
  const std::string path = ChildPath(*place, item);
  if (path.empty()) return false;
  place->Where = FolderPlace::FileSystem;
  place->Path = path;
  return true;
}

}  // namespace

bool PlaceOfFolder(LPCITEMIDLIST absolute, FolderPlace* out) {
  std::vector<ItemData> items;
  if (!ItemsOf(absolute, &items)) return false;
  // The walk uses a local place, so the caller's is untouched when a step fails. An empty list
  // takes no step and gives the starting place.
  FolderPlace place;
  for (const ItemData& item : items)
    if (!StepInto(&place, item)) return false;
  *out = place;
  return true;
}

std::string ChildPath(const FolderPlace& place, const ItemData& child) {
  auto join = [](const std::string& folder, const std::string& name) {
    // A name must be a single path component; an empty result means refusal. Otherwise a name with
    // a slash or ".." would lead out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::string();
    return folder == "/" ? "/" + name : folder + "/" + name;
  };
  switch (place.Where) {
    case FolderPlace::Desktop:
      if (child.Kind == ItemKind::Home) return HomeFolder();
      if (child.Kind == ItemKind::File) return join(DesktopFolderPath(), child.Name);
      return {};
    case FolderPlace::Computer:
      // A volume's name is its full mount path, so it is returned as it stands instead of being
      // joined.
      return child.Kind == ItemKind::Volume && !child.Name.empty() && child.Name[0] == '/' ? child.Name : std::string();
    case FolderPlace::Trash:
      return child.Kind == ItemKind::TrashItem ? join(TrashFilesPath(), child.Name) : std::string();
    case FolderPlace::FileSystem: return child.Kind == ItemKind::File ? join(place.Path, child.Name) : std::string();
  }
  return {};
}

}  // namespace shell

HRESULT SHGetMalloc(IMalloc** malloc) { return CoGetMalloc(1, malloc); }

UINT ILGetSize(LPCITEMIDLIST pidl) {
  if (!pidl) return 0;
  // Counts the two terminator bytes: items of 44 and 50 bytes give 96.
  UINT size = 2;
  for (auto [at, cb] : ListItemSpans(pidl)) size += cb;
  return size;
}

LPITEMIDLIST ILGetNext(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  const WORD cb = ItemSizeAt(pidl);
  if (cb == 0) return nullptr;
  // After the last item this points at the terminator, not null; null comes from the next call.
  return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(ListBytes(pidl)) + cb);
}

LPITEMIDLIST ILFindLastID(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  const auto spans = ListItemSpans(pidl);
  // An empty list has no last item, so the result is the list itself, at its terminator.
  const std::size_t at = spans.empty() ? 0 : spans.back().first;
  return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(ListBytes(pidl)) + at);
}

BOOL ILRemoveLastID(LPITEMIDLIST pidl) {
  if (!pidl || ItemSizeAt(pidl) == 0) return FALSE;
  BYTE* last = reinterpret_cast<BYTE*>(ILFindLastID(pidl));
  // A zero size turns the last item into the terminator. The list is shortened in place and its
  // memory block keeps its size.
  last[0] = last[1] = 0;
  return TRUE;
}

LPITEMIDLIST ILClone(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  const UINT size = ILGetSize(pidl);
  LPITEMIDLIST copy = AllocList(size);
  if (copy) std::memcpy(copy, pidl, size);
  return copy;
}

LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  const WORD cb = ItemSizeAt(pidl);
  LPITEMIDLIST copy = AllocList(cb + 2u);
  if (!copy) return nullptr;
  std::memcpy(copy, pidl, cb);
  std::memset(reinterpret_cast<BYTE*>(copy) + cb, 0, 2);
  return copy;
}

LPITEMIDLIST ILCombine(LPCITEMIDLIST first, LPCITEMIDLIST second) {
  if (!first && !second) return nullptr;
  // The first list goes in without its terminator, so the second's ends the result: 46 and 52
  // bytes make 44 + 52 = 96. If one list is null, the result is a copy of the other.
  const UINT a = first ? ILGetSize(first) - 2 : 0;
  const UINT b = second ? ILGetSize(second) : 2;
  LPITEMIDLIST out = AllocList(a + b);
  if (!out) return nullptr;
  BYTE* p = reinterpret_cast<BYTE*>(out);
  if (a) std::memcpy(p, first, a);
  if (second) std::memcpy(p + a, second, b);
  else std::memset(p + a, 0, 2);
  return out;
}

void ILFree(LPITEMIDLIST pidl) { CoTaskMemFree(pidl); }

BOOL ILIsEqual(LPCITEMIDLIST first, LPCITEMIDLIST second) {
  if (!first || !second) return FALSE;
  const auto a = ListItemSpans(first), b = ListItemSpans(second);
  if (a.size() != b.size()) return FALSE;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameItem(ListBytes(first) + a[i].first, a[i].second, ListBytes(second) + b[i].first, b[i].second))
      return FALSE;
  return TRUE;
}

LPITEMIDLIST ILFindChild(LPCITEMIDLIST parent, LPCITEMIDLIST child) {
  if (!parent || !child) return nullptr;
  const auto a = ListItemSpans(parent), b = ListItemSpans(child);
  if (a.size() > b.size()) return nullptr;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameItem(ListBytes(parent) + a[i].first, a[i].second, ListBytes(child) + b[i].first, b[i].second))
      return nullptr;
  // Points into the child's own memory, so it must not be freed. For equal lists it is the child's
  // terminator, an empty list and not null.
  const std::size_t at = a.size() < b.size() ? b[a.size()].first : ILGetSize(child) - 2;
  return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(ListBytes(child)) + at);
}

BOOL ILIsParent(LPCITEMIDLIST parent, LPCITEMIDLIST child, BOOL immediate) {
  LPITEMIDLIST rest = ILFindChild(parent, child);
  if (!rest) return FALSE;
  const auto tail = ListItemSpans(rest);
  // An ancestor, not the item itself.
  if (tail.empty()) return FALSE;
  return immediate ? tail.size() == 1 : TRUE;
}

UINT ILValidate(const void* bytes, std::size_t size) {
  if (!bytes) return 0;
  const BYTE* p = static_cast<const BYTE*>(bytes);
  std::size_t at = 0;
  for (;;) {
    // DecodeItem below is given two bytes less than remain, so an accepted item leaves room for a
    // terminator and this subtraction cannot wrap.
    if (size - at < 2) return 0;
    const WORD cb = ItemSizeAt(p + at);
    if (cb == 0) return static_cast<UINT>(at + 2);
    shell::ItemData item;
    if (!shell::DecodeItem(reinterpret_cast<const SHITEMID*>(p + at), size - at - 2, &item)) return 0;
    at += cb;
  }
}

std::string ShellPathOfIDList(LPCITEMIDLIST pidl) {
  std::vector<shell::ItemData> items;
  if (!shell::ItemsOf(pidl, &items)) return {};
  if (items.empty()) return shell::DesktopFolderPath();
  // The last item may be a plain file, which StepInto refuses, so it is taken off and only its
  // parents are resolved as folders.
  const shell::ItemData last = items.back();
  items.pop_back();
  LPITEMIDLIST parent = shell::MakeIDList(items);
  shell::FolderPlace place;
  const bool found = parent && shell::PlaceOfFolder(parent, &place);
  ILFree(parent);
  return found ? shell::ChildPath(place, last) : std::string();
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  const std::string p = ShellPathOfIDList(pidl);
  // The buffer must hold MAX_PATH characters, and the closing null needs one of them. A path that
  // doesn't fit is refused, not cut.
  if (p.empty() || p.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  const std::u16string p = shell::Widen(ShellPathOfIDList(pidl));
  // The limit counts UTF-16 units here and bytes in the narrow version, so a path with non-ASCII
  // letters may pass here and fail there.
  if (p.empty() || p.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(char16_t));
  return TRUE;
}
