// The payload of our item IDs and the namespace's layout, shared by the shell's units.
//
// One item: a 16-bit little-endian size (itself included), then
//   kind (1 byte), flags (1 byte), file attributes (32 bits), size in bytes (64 bits),
//   last write, creation and last access times (64-bit FILETIME ticks each),
//   the name's length (16 bits) and the name (UTF-8, no NUL).
// All numbers little-endian; 42 bytes plus the name.
// Internal to platform/shell (callers use ShlObj.h). Plain functions over the caller's
// values and the file system: any thread; nothing raises but std::bad_alloc; failures are
// false, empty or null results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/ShlObj.h"

namespace shell {

enum class ItemKind : std::uint8_t {
  Home = 1,  // $HOME, a child of the desktop
  Computer = 2,  // the volumes, a child of the desktop
  Trash = 3,  // the user's trash, a child of the desktop
  Volume = 4,  // a mount root, a child of Computer; its name is the mount path
  File = 5,  // a file-system item: its name within its parent folder
  TrashItem = 6  // an entry of the trash's "files" folder
};

inline constexpr std::uint8_t ItemFolder = 0x1;  // the item is a folder (links: their target)
inline constexpr std::uint8_t ItemLink = 0x2;  // a symbolic link
inline constexpr std::uint8_t ItemHidden = 0x4;  // a name beginning with "."

inline constexpr std::size_t ItemHeaderSize = 42;

// One decoded item: the snapshot its folder took when it listed it.
struct ItemData {
  ItemKind Kind = ItemKind::File;
  std::uint8_t Flags = 0;
  DWORD Attributes = 0;
  std::uint64_t Size = 0;
  std::int64_t WriteTime = 0, CreationTime = 0, AccessTime = 0;  // FILETIME ticks
  std::string Name;
  bool IsFolder() const { return Flags & ItemFolder; }
};

// The bytes of one item, its size field included (the name is cut to fit 16 bits).
std::string EncodeItem(const ItemData& item);
// Decodes the item at `item`, of which `available` bytes may be read; false when the
// size field, the kind or the name length do not fit.
bool DecodeItem(const SHITEMID* item, std::size_t available, ItemData* out);
// Decodes an item of a list already checked (or made by us); false when it is not ours.
bool DecodeItem(const SHITEMID* item, ItemData* out);
// A new list (task allocator) of the given items; null when memory runs out.
LPITEMIDLIST MakeIDList(const std::vector<ItemData>& items);
// The items of a list, in order; false when one does not decode.
bool ItemsOf(LPCITEMIDLIST pidl, std::vector<ItemData>* out);

// What a folder is, from its absolute list.
struct FolderPlace {
  enum Kind { Desktop, FileSystem, Computer, Trash } Where = Desktop;
  std::string Path;  // FileSystem: the folder's path (no trailing "/" except for "/")
};
// False when the list names no folder (a file, a bad list).
bool PlaceOfFolder(LPCITEMIDLIST absolute, FolderPlace* out);
// The path of a child item inside a folder place (empty for virtual items).
std::string ChildPath(const FolderPlace& place, const ItemData& child);

// Stats `path` (link flag from lstat, the rest from the target when it exists) into an
// item named `name` of `kind`. False when nothing is there.
bool ItemFromPath(const std::string& path, const std::string& name, ItemKind kind, ItemData* out);
// The children of a folder place in directory order ("." and ".." left out); false when
// the folder cannot be read.
bool ChildrenOf(const FolderPlace& place, std::vector<ItemData>* out);

// The special folders' paths: $HOME, the XDG desktop and templates folders (empty when
// the templates folder is not there), the trash ($XDG_DATA_HOME/Trash).
std::string HomeFolder();
// While one lives, HomeFolder answers Home on this thread without reading the environment:
// for a thread of our own, as a caller may be changing the environment meanwhile.
class TNotedHome {
public:
  explicit TNotedHome(const std::string& Home);
  ~TNotedHome();
  TNotedHome(const TNotedHome&) = delete;
  TNotedHome& operator=(const TNotedHome&) = delete;

private:
  const std::string* FPrevious;
};
std::string DesktopFolderPath();
std::string TemplatesFolderPath();
// The trash's "files" folder (no trailing "/").
std::string TrashFilesPath();

// Mounted volumes worth showing: "/" first, then real file systems by mount path.
std::vector<std::string> MountedVolumes();
// The mount root holding `path` (the longest mount path that is a prefix of it).
std::string VolumeOf(const std::string& path);

// Orders UTF-8 names ignoring case (by code point after simple folding); names that
// differ only in case then order by their bytes, so 0 means the same bytes.
int CompareNamesIgnoringCase(const std::string& a, const std::string& b);
// True when two UTF-8 names are equal after that folding ("Open" and "open" are one verb).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// UTF-8 ⇄ UTF-16 through the platform's code-page calls.
std::u16string Widen(const std::string& utf8);
std::string Narrow(const std::u16string& utf16);
// A copy of the text in the task allocator; null when memory runs out.
LPWSTR TaskString(const std::u16string& text);

}  // namespace shell
