// The folder objects: the desktop root, file-system folders, Computer and the Trash.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/core/Guids.h"
#include "platform/ole/DragDrop.h"
#include "platform/shell/ShellChanges.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellIcons.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

using shell::FolderPlace;
using shell::ItemData;
using shell::ItemKind;

// Walks a snapshot of items held by value, so changes in the folder after the listing do not
// disturb it. At is the index of the next item to hand out and stays between 0 and Items.size().
class FolderEnumerator final : public ComObject<IEnumIDList> {
public:
  explicit FolderEnumerator(std::vector<ItemData> items) : Items(std::move(items)) {}
  // Hands out up to count freshly made lists and returns S_OK only when all of them were filled; a
  // short or empty run gives S_FALSE. The caller may leave out fetched only when asking for a
  // single item, since otherwise it could not tell how many slots of out are valid.
  HRESULT Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && At < Items.size()) {
      out[n] = shell::MakeIDList({Items[At]});
      // At moves only after a list was made, so the item that failed is still the next one and
      // fetched counts just the filled slots.
      if (!out[n]) break;
      ++n, ++At;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Clamping to what is left keeps At from passing the end. With 5 items and At at 3, Skip(4)
    // moves to 5 and returns S_FALSE, while Skip(2) moves to 5 and returns S_OK.
    const std::size_t left = Items.size() - At;
    At += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    At = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumIDList** copy) override {
    if (!copy) return E_POINTER;
    // The copy gets its own items and starts at the same position, after which the two advance
    // independently.
    auto* c = new FolderEnumerator(Items);
    c->At = At;
    *copy = c;
    return S_OK;
  }

private:
  std::vector<ItemData> Items;
  std::size_t At = 0;
};

std::string FolderGuidText(const CLSID& clsid) { return "::" + GuidToString(clsid); }

// The size test must come first, because std::equal here reads b for the full length of a. The
// casts to unsigned char are needed since toupper is undefined for negative char values.
bool FolderSameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// An absolute path with "." and ".." taken by the text alone, as a typed path means them
// ("/a/b/../c" is "/a/c" whether or not b is there; ".." at the root stays there), the
// separators single and none at the end.
std::string FolderLexicalPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The bound is <= so that the last part is handled when end equals path.size(); at then becomes
  // size + 1 and the loop stops. Backslashes split parts just as slashes do, and empty parts from
  // doubled separators are dropped.
  while (at <= path.size()) {
    std::size_t end = path.find_first_of("/\\", at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The items from `root` (a folder path) down to `path`; false when a step is missing.
bool FolderItemsBelow(const std::string& root, const std::string& path, std::vector<ItemData>* out) {
  std::string rest = root == "/" ? path.substr(1) : path.substr(root.size());
  std::string at = root;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t end = rest.find('/', i);
    const std::string name = rest.substr(i, end == std::string::npos ? std::string::npos : end - i);
    // The root "/" already ends in a separator, so it is special here to avoid "//name". From root
    // "/a" and path "/a/b/c" the steps are "/a/b" and then "/a/b/c", each becoming one item.
    at = at == "/" ? "/" + name : at + "/" + name;
    ItemData item;
    if (!shell::ItemFromPath(at, name, ItemKind::File, &item)) return false;
    out->push_back(std::move(item));
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return true;
}

// The added slash keeps "/home/ab" from counting as below "/home/a". A root of "/" always gives
// false, so callers that accept it test for it themselves.
bool FolderUnder(const std::string& path, const std::string& root) {
  return root != "/" && (path == root || path.rfind(root + "/", 0) == 0);
}

// An item with no file data read for it: Name, size and times keep their defaults. The folder flag
// and attribute are set so that it is listed and sorted among folders.
ItemData FolderVirtualItem(ItemKind kind) {
  ItemData item;
  item.Kind = kind;
  item.Flags = shell::ItemFolder;
  item.Attributes = FILE_ATTRIBUTE_DIRECTORY;
  return item;
}

}  // namespace

namespace shell {

// The absolute items of an existing path: below Home when it lies there, else below its
// volume in Computer.
bool AbsoluteItemsOfPath(const std::string& resolved, std::vector<ItemData>* out) {
  out->clear();
  struct stat st;
  // lstat does not follow a final link, so a link whose target is gone still counts as existing.
  if (resolved.empty() || resolved[0] != '/' || lstat(resolved.c_str(), &st) != 0) return false;
  const std::string home = HomeFolder();
  if (FolderUnder(resolved, home)) {
    out->push_back(FolderVirtualItem(ItemKind::Home));
    return FolderItemsBelow(home, resolved, out);
  }
  const std::string volume = VolumeOf(resolved);
  out->push_back(FolderVirtualItem(ItemKind::Computer));
  ItemData v = FolderVirtualItem(ItemKind::Volume);
  // The volume item carries its whole mount path as Name, which the display name and the removable
  // test below both rely on.
  v.Name = volume;
  out->push_back(v);
  return FolderItemsBelow(volume, resolved, out);
}

// The place is used only for files and trash items, whose full path is built from it. The address
// bar flag is treated the same as the parsing flag throughout.
std::u16string DisplayNameOfItem(const FolderPlace& place, const ItemData& item, DWORD flags) {
  const bool parsing = flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR);
  const bool inFolder = flags & SHGDN_INFOLDER;
  switch (item.Kind) {
    case ItemKind::Home: return Widen(parsing && !inFolder ? HomeFolder() : "Home");
    // The parsing form is the "::" text with the class id, which ParseDisplayName on the desktop
    // accepts and turns back into the same item.
    case ItemKind::Computer: return Widen(parsing ? FolderGuidText(CLSID_MyComputer) : "Computer");
    case ItemKind::Trash: return Widen(parsing ? FolderGuidText(CLSID_RecycleBin) : "Trash");
    case ItemKind::Volume: {
      if (parsing) return Widen(item.Name);
      if (item.Name == "/") return u"File System";
      // Shows the last part of the mount path: "/media/usb" gives "usb". The root was handled just
      // before, as it would leave an empty name.
      return Widen(item.Name.substr(item.Name.rfind('/') + 1));
    }
    case ItemKind::File:
    case ItemKind::TrashItem:
      if (parsing && !inFolder) return Widen(ChildPath(place, item));
      return Widen(item.Name);
  }
  return {};
}

// Gives every attribute the item has; callers mask the result with the bits they were asked about.
DWORD AttributesOfItem(const ItemData& item) {
  const DWORD fsFolder = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER |
      SFGAO_DROPTARGET | SFGAO_HASPROPSHEET;
  switch (item.Kind) {
    case ItemKind::Home: return fsFolder;
    case ItemKind::Computer: return SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
    case ItemKind::Trash: return SFGAO_FOLDER | SFGAO_DROPTARGET | SFGAO_HASPROPSHEET;
    case ItemKind::Volume: {
      DWORD a = fsFolder;
      // Removability is judged from the mount path alone, without asking the device.
      if (item.Name.rfind("/media/", 0) == 0 || item.Name.rfind("/run/media/", 0) == 0) a |= SFGAO_REMOVABLE;
      return a;
    }
    // A trashed item can be deleted but not renamed, copied, moved or linked through these bits,
    // and a trashed folder is no drop target.
    case ItemKind::TrashItem: {
      DWORD a = SFGAO_CANDELETE | SFGAO_FILESYSTEM | SFGAO_HASPROPSHEET;
      if (item.IsFolder()) a |= SFGAO_FOLDER;
      return a;
    }
    case ItemKind::File: {
      DWORD a = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_HASPROPSHEET |
          SFGAO_FILESYSTEM;
      if (item.IsFolder()) a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET;
      if (item.Flags & ItemLink) a |= SFGAO_LINK;
      if (item.Flags & ItemHidden) a |= SFGAO_GHOSTED;
      if (item.Attributes & FILE_ATTRIBUTE_READONLY) a |= SFGAO_READONLY;
      return a;
    }
  }
  return 0;
}

std::u16string TypeNameOfItem(const ItemData& item) {
  switch (item.Kind) {
    case ItemKind::Home:
    case ItemKind::Computer:
    case ItemKind::Trash: return u"System Folder";
    case ItemKind::Volume: return u"Local Disk";
    default: break;
  }
  return Widen(TypeNameOfFile(item.Name, item.IsFolder()));
}

std::string TypeNameOfFile(const std::string& name, bool folder) {
  if (folder) return "File Folder";
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden name rather than an extension, so ".profile" is plain "File", and
  // so is "notes." with nothing after the dot.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "File";
  std::string ext = name.substr(dot + 1);
  const std::string comment = MimeComment(ext);
  if (!comment.empty()) return comment;
  // Reached only when there is no MIME description: a name such as "data.xyz" then shows as "XYZ
  // File". The lookup before it gets the extension in its original case.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext + " File";
}

// Returns -1, 0 or 1 for the fixed places, folders and columns, and whatever sign the name
// comparison gives otherwise. Column numbers match those of DetailTextOfItem.
int CompareItems(int column, const ItemData& a, const ItemData& b) {
  // The fixed places of the desktop come first, in their own order.
  const bool fixedA = a.Kind != ItemKind::File, fixedB = b.Kind != ItemKind::File;
  if (fixedA != fixedB) return fixedA ? -1 : 1;
  // The order of the fixed places is the order of the ItemKind values, so reordering that enum
  // changes what the desktop shows first. Two items of the same fixed kind, such as two volumes,
  // go on to the tests below.
  if (fixedA && a.Kind != b.Kind) return a.Kind < b.Kind ? -1 : 1;
  // Folders come before files whatever the column, as the shell's own views show them.
  if (a.IsFolder() != b.IsFolder()) return a.IsFolder() ? -1 : 1;
  int r = 0;
  switch (column) {
    case 1: r = a.Size == b.Size ? 0 : (a.Size < b.Size ? -1 : 1); break;
    case 2: {
      const std::u16string x = TypeNameOfItem(a), y = TypeNameOfItem(b);
      r = x == y ? 0 : (x < y ? -1 : 1);
      break;
    }
    case 3: r = a.WriteTime == b.WriteTime ? 0 : (a.WriteTime < b.WriteTime ? -1 : 1); break;
    default: break;
  }
  if (r != 0) return r;
  // The name settles ties in size, type or time, and is the whole comparison for column 0 and for
  // unknown columns.
  return CompareNamesIgnoringCase(a.Name, b.Name);
}

std::u16string DetailTextOfItem(const FolderPlace& place, const ItemData& item, UINT column) {
  switch (column) {
    case 0: return DisplayNameOfItem(place, item, SHGDN_INFOLDER);
    case 1: {
      if (item.IsFolder() || item.Kind != ItemKind::File) return {};
      // Rounds up to whole kilobytes: 1 byte and 1024 bytes both show 1 KB, 1025 bytes show 2 KB,
      // and only an empty file shows 0 KB.
      const std::uint64_t kb = (item.Size + 1023) / 1024;
      return Widen(std::to_string(kb == 0 && item.Size == 0 ? 0 : std::max<std::uint64_t>(kb, 1)) + " KB");
    }
    case 2: return TypeNameOfItem(item);
    case 3: {
      // A zero time means none is known, as in the virtual items, and gives a blank cell rather
      // than a date at the start of the epoch.
      if (item.WriteTime == 0) return {};
      FILETIME utc = core::TicksToFileTime(item.WriteTime), local;
      SYSTEMTIME st;
      if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
      char text[32];
      std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
      return Widen(text);
    }
    default: return {};
  }
}

// Takes ownership of the absolute list, which the destructor frees, so callers must pass a copy of
// their own as Create does.
ShellFolder::ShellFolder(LPITEMIDLIST absolute, FolderPlace place) : Absolute(absolute), Place(std::move(place)) {}
ShellFolder::~ShellFolder() { ILFree(Absolute); }

// The place is worked out before anything is allocated, so a list that names no folder fails
// early. The caller keeps its own list. The local pointer drops its reference on return, leaving
// the object alive only if QueryInterface succeeded and took one.
HRESULT ShellFolder::Create(LPCITEMIDLIST absolute, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  FolderPlace place;
  if (!PlaceOfFolder(absolute, &place)) return E_INVALIDARG;
  LPITEMIDLIST copy = ILClone(absolute);
  if (!copy) return E_OUTOFMEMORY;
  ComPtr<ShellFolder> folder = ComPtr<ShellFolder>::Adopt(new ShellFolder(copy, std::move(place)));
  return folder->QueryInterface(iid, object);
}

void* ShellFolder::QueryMore(REFIID iid) {
  if (iid == IID_IShellFolder) return static_cast<IShellFolder*>(this);
  return nullptr;
}

// True only for a list of exactly one item: it must decode, and the next entry must be the
// zero-size terminator. Deeper lists are the business of Resolve.
bool ShellFolder::ChildOf(LPCITEMIDLIST pidl, ItemData* item) const {
  return pidl && shell::DecodeItem(&pidl->mkid, item) && ILGetNext(pidl) && ILGetNext(pidl)->mkid.cb == 0;
}

// The folder place and item of a relative list of any depth.
bool ShellFolder::Resolve(LPCITEMIDLIST pidl, FolderPlace* place, ItemData* item) const {
  // The last item is split off and the rest names its parent. For a one-item list the parent is
  // this folder and Place is used directly; for "a, b, c" the parent is this folder's absolute
  // list joined with "a, b". An empty list gives false.
  std::vector<ItemData> items;
  if (!ItemsOf(pidl, &items) || items.empty()) return false;
  *item = items.back();
  items.pop_back();
  if (items.empty()) {
    *place = Place;
    return true;
  }
  LPITEMIDLIST rel = MakeIDList(items);
  LPITEMIDLIST full = ILCombine(Absolute, rel);
  const bool ok = full && PlaceOfFolder(full, place);
  ILFree(rel);
  ILFree(full);
  return ok;
}

HRESULT ShellFolder::ParseDisplayName(HWND, IBindCtx*, LPCWSTR name, ULONG* eaten, LPITEMIDLIST* pidl,
                                      ULONG* attributes) {
  // Three steps follow: the name is turned into items, the items into a relative list, and the
  // attributes are answered from the last item. A failure in the first step leaves *pidl null.
  if (!name || !pidl) return E_INVALIDARG;
  *pidl = nullptr;
  const std::string text = Narrow(name);
  if (eaten) *eaten = static_cast<ULONG>(std::char_traits<char16_t>::length(name));
  std::vector<ItemData> items;
  if (text.rfind("::", 0) == 0) {
    // Class id names stand for places directly under the desktop, so no other folder can give a
    // relative list for them.
    if (Place.Where != FolderPlace::Desktop) return E_INVALIDARG;
    if (FolderSameTextIgnoringCase(text, FolderGuidText(CLSID_MyComputer)))
      items.push_back(FolderVirtualItem(ItemKind::Computer));
    else if (FolderSameTextIgnoringCase(text, FolderGuidText(CLSID_RecycleBin)))
      items.push_back(FolderVirtualItem(ItemKind::Trash));
    else if (FolderSameTextIgnoringCase(text, FolderGuidText(CLSID_MyDocuments)))
      items.push_back(FolderVirtualItem(ItemKind::Home));
    else return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  } else {
    const bool absolute = !text.empty() && (text[0] == '/' || text[0] == '\\');
    std::string base;
    if (!absolute) {
      if (Place.Where == FolderPlace::FileSystem) base = Place.Path;
      else if (Place.Where == FolderPlace::Desktop) base = DesktopFolderPath();
      else return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // The dots are removed by text before the path is resolved, so ".." undoes the part typed
    // before it, even where that part is a link. A relative "x/../y" in "/a" becomes "/a/y".
    const std::string resolved = core::ResolveFilePath(FolderLexicalPath(absolute ? text : base + "/" + text));
    struct stat st;
    // Empty text needs its own test, because base + "/" would otherwise resolve to the folder
    // itself and succeed.
    if (text.empty() || lstat(resolved.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (Place.Where == FolderPlace::Desktop) {
      // A name relative to the desktop folder names something inside it.
      if (!absolute && (!FolderUnder(resolved, base) || !FolderItemsBelow(base, resolved, &items)))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      if (absolute && !AbsoluteItemsOfPath(resolved, &items)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else if (Place.Where == FolderPlace::FileSystem &&
               (resolved == Place.Path || FolderUnder(resolved, Place.Path) || Place.Path == "/")) {
      // The list must be relative to this folder, so paths outside it were turned away by the
      // condition. A name that resolves to this folder itself adds no items and yields an empty
      // list.
      if (!FolderItemsBelow(Place.Path, resolved, &items)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else {
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
  }
  *pidl = MakeIDList(items);
  if (!*pidl) return E_OUTOFMEMORY;
  // The mask is in and out: the caller sets the bits it wants to know and the ones that do not
  // hold are cleared. With no items the name was this folder itself, and only the folder bit can
  // survive.
  if (attributes && *attributes) {
    LPCITEMIDLIST one = ILFindLastID(*pidl);
    // Attributes belong to the last item, whatever the depth.
    *attributes &= items.empty() ? SFGAO_FOLDER : AttributesOfItem(items.back());
    (void)one;
  }
  return S_OK;
}

// A folder that cannot be read gives S_FALSE with a null list, so callers must check for that
// before using it. An empty but readable folder gives S_OK and an enumerator with nothing in it.
HRESULT ShellFolder::EnumObjects(HWND, DWORD flags, IEnumIDList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::vector<ItemData> all, chosen;
  if (!ChildrenOf(Place, &all)) return S_FALSE;
  // What a view shows is what changes are watched for.
  if (Place.Where == FolderPlace::FileSystem) WatchFolderForChanges(Place.Path);
  if (Place.Where == FolderPlace::Trash) WatchFolderForChanges(TrashFilesPath());
  for (ItemData& item : all) {
    if ((item.Flags & ItemHidden) && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
    // Folders and other items are asked for by separate flags, so a caller that sets neither gets
    // an empty enumeration.
    if (item.IsFolder() ? !(flags & SHCONTF_FOLDERS) : !(flags & SHCONTF_NONFOLDERS)) continue;
    chosen.push_back(std::move(item));
  }
  *list = new FolderEnumerator(std::move(chosen));
  return S_OK;
}

// Any depth works, since the relative list is joined to this folder's absolute one and Create
// resolves the whole. An empty list is refused instead of binding to the folder itself.
HRESULT ShellFolder::BindToObject(LPCITEMIDLIST pidl, IBindCtx*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!pidl || pidl->mkid.cb == 0) return E_INVALIDARG;
  LPITEMIDLIST full = ILCombine(Absolute, pidl);
  if (!full) return E_OUTOFMEMORY;
  const HRESULT hr = Create(full, iid, object);
  ILFree(full);
  return hr;
}

HRESULT ShellFolder::BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

// Compares level by level and stops at the first difference. The asked column, from the low 16
// bits of lParam, applies only at the last level of either list; levels above it compare by name.
// When one list is the start of the other, the shorter comes first.
HRESULT ShellFolder::CompareIDs(LPARAM lParam, LPCITEMIDLIST first, LPCITEMIDLIST second) {
  std::vector<ItemData> a, b;
  if (!ItemsOf(first, &a) || !ItemsOf(second, &b)) return E_INVALIDARG;
  const int column = static_cast<int>(lParam & 0xFFFF);
  int r = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && r == 0; ++i)
    r = CompareItems(i == a.size() - 1 || i == b.size() - 1 ? column : 0, a[i], b[i]);
  if (r == 0 && a.size() != b.size()) r = a.size() < b.size() ? -1 : 1;
  // The result travels in the low 16 bits of a success code: -1 becomes 0x0000FFFF, which callers
  // read back as a short. Without the cast to WORD the sign would spread and make it look like a
  // failure.
  return static_cast<HRESULT>(static_cast<WORD>(static_cast<short>(r)));
}

HRESULT ShellFolder::CreateViewObject(HWND, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The desktop root takes drops into the desktop folder.
  if (iid == IID_IDropTarget && Place.Where == FolderPlace::FileSystem)
    return CreateFolderDropTarget(Place.Path, object);
  if (iid == IID_IDropTarget && Place.Where == FolderPlace::Desktop)
    return CreateFolderDropTarget(DesktopFolderPath(), object);
  return E_NOINTERFACE;
}

// Only bits shared by every item survive, because each one is masked into the same value. A count
// of zero asks about this folder itself.
HRESULT ShellFolder::GetAttributesOf(UINT count, LPCITEMIDLIST* items, ULONG* attributes) {
  if (!attributes || (count && !items)) return E_INVALIDARG;
  if (count == 0) {
    *attributes &= Place.Where == FolderPlace::Computer ? SFGAO_FOLDER | SFGAO_HASSUBFOLDER
                                                        : SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET;
    return S_OK;
  }
  for (UINT i = 0; i < count; ++i) {
    // An empty list names the folder itself (the desktop asked about itself).
    if (items[i] && items[i]->mkid.cb == 0) {
      ULONG own = *attributes;
      // The inner call masks a copy, so the file system ancestor bit can be kept for the folder
      // itself if the caller asked for it.
      GetAttributesOf(0, nullptr, &own);
      *attributes &= own | SFGAO_FILESYSANCESTOR;
      continue;
    }
    FolderPlace place;
    ItemData item;
    if (!Resolve(items[i], &place, &item)) return E_INVALIDARG;
    *attributes &= AttributesOfItem(item);
  }
  return S_OK;
}

HRESULT ShellFolder::GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* items, REFIID iid, UINT*, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (count == 0 || !items) return E_INVALIDARG;
  std::vector<LPITEMIDLIST> absolute;
  for (UINT i = 0; i < count; ++i) {
    FolderPlace place;
    ItemData item;
    if (!Resolve(items[i], &place, &item)) break;
    absolute.push_back(ILCombine(Absolute, items[i]));
  }
  HRESULT hr = E_INVALIDARG;
  // The loop stops at the first item that does not resolve, so a shorter vector means a bad item
  // and nothing is created. The lists are freed below whatever the outcome.
  if (absolute.size() == count) hr = CreateItemObject(owner, Absolute, absolute, iid, object);
  for (LPITEMIDLIST p : absolute) ILFree(p);
  return hr;
}

HRESULT ShellFolder::GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) {
  if (!name) return E_POINTER;
  name->uType = STRRET_WSTR;
  // Set before anything can fail, so that a caller cleaning up after an error finds null and not a
  // stray pointer.
  name->pOleStr = nullptr;
  std::u16string text;
  if (!pidl || pidl->mkid.cb == 0) {
    // An empty list names the folder itself, which only the desktop answers; other folders get
    // their name from their parent.
    if (Place.Where != FolderPlace::Desktop) return E_INVALIDARG;
    text = (flags & SHGDN_FORPARSING) ? Widen(DesktopFolderPath()) : u"Desktop";
  } else {
    FolderPlace place;
    ItemData item;
    if (!Resolve(pidl, &place, &item)) return E_INVALIDARG;
    text = DisplayNameOfItem(place, item, flags);
  }
  name->pOleStr = TaskString(text);
  return name->pOleStr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ShellFolder::SetNameOf(HWND, LPCITEMIDLIST pidl, LPCWSTR name, DWORD, LPITEMIDLIST* newPidl) {
  if (newPidl) *newPidl = nullptr;
  ItemData item;
  // Renaming works on a direct child only, so the target path can be built from Place just like
  // the source.
  if (!name || !ChildOf(pidl, &item)) return E_INVALIDARG;
  if (item.Kind != ItemKind::File) return E_ACCESSDENIED;
  const std::string newName = Narrow(name);
  // A typed name is a name, never a path: it cannot move the item elsewhere.
  if (newName.empty() || newName == "." || newName == ".." || newName.find_first_of("/\\") != std::string::npos)
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  const std::string from = ChildPath(Place, item);
  ItemData renamed = item;
  renamed.Name = newName;
  const std::string to = ChildPath(Place, renamed);
  if (from.empty() || to.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  if (const DWORD e = RenameWithoutReplacing(from, to)) return HRESULT_FROM_WIN32(e);
  if (newPidl) {
    // The item is read afresh from the renamed file, so the returned list holds its current data
    // and not a patched copy of the old one.
    if (!ItemFromPath(to, newName, ItemKind::File, &renamed)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *newPidl = MakeIDList({renamed});
    if (!*newPidl) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ShellFolder::GetDefaultColumnState(UINT column, DWORD* state) {
  if (!state) return E_POINTER;
  static const DWORD states[] = {
      SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT, SHCOLSTATE_TYPE_INT | SHCOLSTATE_ONBYDEFAULT,
      SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT, SHCOLSTATE_TYPE_DATE | SHCOLSTATE_ONBYDEFAULT};
  // The four columns here must agree with the titles in GetDetailsOf and the cases of
  // DetailTextOfItem and CompareItems; a new column has to be added to all of them.
  if (column >= 4) return E_INVALIDARG;
  *state = states[column];
  return S_OK;
}

HRESULT ShellFolder::GetDetailsOf(LPCITEMIDLIST pidl, UINT column, SHELLDETAILS* details) {
  if (!details) return E_POINTER;
  // Failing past the last column is how a view finds out how many there are, by asking for titles
  // until a call fails.
  if (column >= 4) return E_FAIL;
  static const char16_t* const titles[] = {u"Name", u"Size", u"Type", u"Modified"};
  details->fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
  details->cxChar = column == 0 ? 30 : (column == 2 ? 20 : 15);
  details->str.uType = STRRET_WSTR;
  std::u16string text;
  // A null list asks for the column heading, otherwise the cell text of that item is returned.
  // Either way the string is a new allocation that the caller frees, for example through
  // StrRetToStrW.
  if (!pidl) {
    text = titles[column];
  } else {
    FolderPlace place;
    ItemData item;
    if (!Resolve(pidl, &place, &item)) return E_INVALIDARG;
    text = DetailTextOfItem(place, item, column);
  }
  details->str.pOleStr = TaskString(text);
  return details->str.pOleStr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ShellFolder::GetIconOf(LPCITEMIDLIST pidl, UINT flags, int* index) {
  if (!index) return E_POINTER;
  FolderPlace place;
  ItemData item;
  if (!Resolve(pidl, &place, &item)) return E_INVALIDARG;
  *index = IconOfItem(place, item, flags & GIL_OPENICON);
  return S_OK;
}

}  // namespace shell

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  if (!folder) return E_POINTER;
  // The desktop is the root of the namespace, so its absolute list is just the terminator. Create
  // clones it, so the folder never frees these static bytes.
  const ITEMIDLIST* root = reinterpret_cast<const ITEMIDLIST*>("\0\0");
  return shell::ShellFolder::Create(root, IID_IShellFolder, reinterpret_cast<void**>(folder));
}

namespace {

HRESULT FolderFindData(LPCITEMIDLIST pidl, int format, int size, shell::ItemData* item) {
  if (format != SHGDFIL_FINDDATA || !pidl) return E_INVALIDARG;
  if (!shell::DecodeItem(&ILFindLastID(pidl)->mkid, item)) return E_INVALIDARG;
  (void)size;
  return S_OK;
}

}  // namespace

// Answers from the data stored in the last item of the list, without using the folder or the disk,
// so it shows the file as it was when the list was made.
HRESULT SHGetDataFromIDListW(IShellFolder*, LPCITEMIDLIST pidl, int format, void* data, int size) {
  shell::ItemData item;
  if (!data || size < static_cast<int>(sizeof(WIN32_FIND_DATAW))) return E_INVALIDARG;
  if (HRESULT hr = FolderFindData(pidl, format, size, &item); FAILED(hr)) return hr;
  auto* fd = static_cast<WIN32_FIND_DATAW*>(data);
  *fd = WIN32_FIND_DATAW{};
  fd->dwFileAttributes = item.Attributes;
  fd->ftCreationTime = core::TicksToFileTime(item.CreationTime);
  fd->ftLastAccessTime = core::TicksToFileTime(item.AccessTime);
  fd->ftLastWriteTime = core::TicksToFileTime(item.WriteTime);
  // The 64-bit size is split into halves: 5 GiB, 0x140000000, gives 1 in the high part and
  // 0x40000000 in the low part.
  fd->nFileSizeHigh = static_cast<DWORD>(item.Size >> 32);
  fd->nFileSizeLow = static_cast<DWORD>(item.Size);
  // Longer names are cut to leave one place in cFileName, where the zeroed structure supplies the
  // terminator.
  const std::u16string name = shell::Widen(item.Name).substr(0, MAX_PATH - 1);
  std::copy(name.begin(), name.end(), fd->cFileName);
  return S_OK;
}

HRESULT StrRetToStrW(STRRET* strret, LPCITEMIDLIST pidl, LPWSTR* text) {
  if (!strret || !text) return E_INVALIDARG;
  // The text must be copied out before the string is freed below. Clearing the pointer afterwards
  // keeps a second call from freeing it twice; it would simply give empty text.
  const std::u16string value = ShellStrRetText(*strret, pidl);
  if (strret->uType == STRRET_WSTR) {
    CoTaskMemFree(strret->pOleStr);
    strret->pOleStr = nullptr;
  }
  *text = shell::TaskString(value);
  return *text ? S_OK : E_OUTOFMEMORY;
}

// Reads the text without taking ownership, so strret stays as it was and its string is still the
// caller's to free.
std::u16string ShellStrRetText(const STRRET& strret, LPCITEMIDLIST pidl) {
  switch (strret.uType) {
    case STRRET_WSTR: return strret.pOleStr ? std::u16string(strret.pOleStr) : std::u16string();
    // The length is bounded by the size of the buffer, so text that fills it without a terminator
    // is not read past its end.
    case STRRET_CSTR: return shell::Widen(std::string(strret.cStr, strnlen(strret.cStr, MAX_PATH)));
    case STRRET_OFFSET: {
      if (!pidl) return {};
      // The offset counts bytes from the start of the list itself, so the text lives inside the
      // list and the same list must be passed that the STRRET was made for.
      const char* p = reinterpret_cast<const char*>(pidl) + strret.uOffset;
      return shell::Widen(p);
    }
  }
  return {};
}
