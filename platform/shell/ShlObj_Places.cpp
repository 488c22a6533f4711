// The namespace's places: special folders, volumes, items made from the file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellItems.h"

namespace {

// The root itself keeps its slash: "/home/u//" becomes "/home/u", but "/" stays "/".
std::string PlacesStripSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder named in user-dirs.dirs ("$HOME/…" or absolute); empty when not named.
std::string PlacesUserDir(const std::string& key) {
  const std::string home = shell::HomeFolder();
  const char* configEnv = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask, and ~/.config is used.
  const std::string config = configEnv && *configEnv == '/' ? configEnv : home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  // Includes the equals sign and the opening quote, so a longer key or a line commented out with #
  // does not match.
  const std::string prefix = key + "=\"";
  while (std::getline(dirs, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    value = value.substr(0, value.find('"'));
    // "$HOME" is five characters long. With the home /home/u, "$HOME/Desk" leaves "/Desk" and
    // becomes "/home/u/Desk". A value that is still not absolute is passed over and the search
    // goes on.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return PlacesStripSlashes(value);
  }
  return {};
}

bool PlacesIsFolder(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t PlacesTicks(const statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = t.tv_sec;
  ts.tv_nsec = t.tv_nsec;
  return core::FileTimeToTicks(core::TimespecToFileTime(ts));
}

// /proc/self/mounts escapes blanks and backslashes as octal.
std::string PlacesUnescapeMount(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs three more characters after the backslash. In "My\040Disk" the digits 040 are octal
    // for 32, a blank, giving "My Disk". A backslash without three octal digits is copied as it
    // stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        // Skips the digits; the loop's own step skips the backslash.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// File systems that hold no user files.
bool PlacesIsPseudo(const std::string& type, const std::string& device, const std::string& path) {
  static const char* const pseudo[] = {
      "proc",      "sysfs",       "devtmpfs",        "devpts",   "tmpfs",   "cgroup",   "cgroup2",   "securityfs",
      "pstore",    "debugfs",     "tracefs",         "configfs", "fusectl", "mqueue",   "hugetlbfs", "bpf",
      "autofs",    "binfmt_misc", "rpc_pipefs",      "nsfs",     "overlay", "squashfs", "efivarfs",  "ramfs",
      "selinuxfs", "fuse.portal", "fuse.gvfsd-fuse", "nfsd"};
  for (const char* p : pseudo)
    if (type == p) return path != "/";
  if (path == "/") return false;
  for (const char* system : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib"}) {
    const std::string s = system;
    // The added slash keeps "/dev" from matching "/devel". Mounts below /run/media are let
    // through, as removable drives are commonly mounted there.
    if (path == s || path.rfind(s + "/", 0) == 0) return !(path.rfind("/run/media/", 0) == 0);
  }
  // Elsewhere a mount counts when its source is an absolute path, such as /dev/sda1.
  return device.empty() || device[0] != '/';
}

struct PlacesMount {
  std::string Device, Path, Type;
};

std::vector<PlacesMount> PlacesMounts() {
  std::vector<PlacesMount> mounts;
  std::ifstream in("/proc/self/mounts");
  std::string device, path, type, rest;
  // Blanks inside a field are escaped, so the split at white space is exact. For that reason
  // unescaping waits until the fields are apart.
  while (in >> device >> path >> type) {
    // Drops the options and the two numbers, so the next round starts on a new line.
    std::getline(in, rest);
    mounts.push_back({PlacesUnescapeMount(device), PlacesUnescapeMount(path), type});
  }
  return mounts;
}

}  // namespace

namespace shell {

namespace {
// One per thread: a home noted on one thread does not change what HomeFolder answers on another.
thread_local const std::string* NotedHome = nullptr;
}  // namespace

// Keeps the address and not a copy, so Home must outlive this object. Notes nest: each destructor
// restores the one before, so they have to end in reverse order on the thread that made them.
TNotedHome::TNotedHome(const std::string& Home) : FPrevious(NotedHome) { NotedHome = &Home; }
TNotedHome::~TNotedHome() { NotedHome = FPrevious; }

// A noted home wins and is returned as given. Otherwise HOME is used when it is absolute, and "/"
// when it is unset or relative.
std::string HomeFolder() {
  if (NotedHome) return *NotedHome;
  const char* home = std::getenv("HOME");
  return PlacesStripSlashes(home && *home == '/' ? home : "/");
}

// The folder is not checked for existence, unlike the templates folder.
std::string DesktopFolderPath() {
  std::string named = PlacesUserDir("XDG_DESKTOP_DIR");
  return named.empty() ? HomeFolder() + "/Desktop" : named;
}

std::string TemplatesFolderPath() {
  const std::string named = PlacesUserDir("XDG_TEMPLATES_DIR");
  const std::string path = named.empty() ? HomeFolder() + "/Templates" : named;
  // A templates folder set to the home folder means "none" to the desktop.
  return path != HomeFolder() && PlacesIsFolder(path) ? path : std::string();
}

std::string TrashFilesPath() { return ShellTrashFolder() + "files"; }

std::vector<std::string> MountedVolumes() {
  std::vector<std::string> out{"/"};
  for (const PlacesMount& m : PlacesMounts()) {
    if (m.Path == "/" || PlacesIsPseudo(m.Type, m.Device, m.Path)) continue;
    // Several mounts can sit on one path; it is listed once.
    if (std::find(out.begin(), out.end(), m.Path) == out.end()) out.push_back(m.Path);
  }
  // Sorts from the second entry on, so the root stays first.
  std::sort(out.begin() + 1, out.end());
  return out;
}

// The longest mount point that holds the path wins, whole path components only. With /mnt and
// /mnt/a mounted, /mnt/ab/x belongs to /mnt. Pseudo file systems count here too. The comparison is
// by text, so links in the path are not followed.
std::string VolumeOf(const std::string& path) {
  std::string best = "/";
  for (const PlacesMount& m : PlacesMounts()) {
    const std::string& p = m.Path;
    if (p.size() > best.size() && (path == p || path.rfind(p + "/", 0) == 0)) best = p;
  }
  return best;
}

// Describes one directory entry without following a link. Returns false, with out untouched, when
// the entry cannot be read.
bool ItemFromPath(const std::string& path, const std::string& name, ItemKind kind, ItemData* out) {
  struct statx own {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &own) != 0) return false;
  ItemData item;
  item.Kind = kind;
  item.Name = name;
  bool folder = S_ISDIR(own.stx_mode);
  if (S_ISLNK(own.stx_mode)) {
    item.Flags |= ItemLink;
    struct stat target;
    // A second look, through the link, finds out whether it leads to a folder. A dangling link is
    // treated as a file.
    folder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  }
  if (folder) item.Flags |= ItemFolder;
  if (!name.empty() && name[0] == '.') item.Flags |= ItemHidden;
  item.Attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (item.Flags & ItemHidden) item.Attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Tests the owner's write bit, not whether this process may write.
  if (!folder && !(own.stx_mode & S_IWUSR)) item.Attributes |= FILE_ATTRIBUTE_READONLY;
  // A link is measured as itself, as stat and find see it.
  item.Size = folder && !(item.Flags & ItemLink) ? 0 : own.stx_size;
  item.WriteTime = PlacesTicks(own.stx_mtime);
  item.AccessTime = PlacesTicks(own.stx_atime);
  // Not every file system records a birth time. The returned mask tells whether it was filled in;
  // if not, the write time stands in.
  item.CreationTime = (own.stx_mask & STATX_BTIME) ? PlacesTicks(own.stx_btime) : item.WriteTime;
  *out = std::move(item);
  return true;
}

namespace {

// Appends to out in directory order, unsorted. False means the folder could not be opened; an
// entry that vanishes before it is examined is just left out.
bool PlacesReadFolder(const std::string& folder, ItemKind kind, std::vector<ItemData>* out) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ItemData item;
    // The root is handled apart, as "/" + "/" + name would give a doubled slash.
    if (ItemFromPath(folder == "/" ? "/" + name : folder + "/" + name, name, kind, &item))
      out->push_back(std::move(item));
  }
  closedir(dir);
  return true;
}

// An item with no file behind it, so its size and times keep their defaults.
ItemData PlacesVirtual(ItemKind kind, const std::string& name = {}) {
  ItemData item;
  item.Kind = kind;
  item.Flags = ItemFolder;
  item.Attributes = FILE_ATTRIBUTE_DIRECTORY;
  item.Name = name;
  return item;
}

}  // namespace

// Replaces the contents of out. The desktop and the trash succeed even if their folder cannot be
// read, so they then show only their fixed items or nothing. A file-system folder reports that
// failure.
bool ChildrenOf(const FolderPlace& place, std::vector<ItemData>* out) {
  out->clear();
  switch (place.Where) {
    case FolderPlace::Desktop: {
      ItemData home;
      if (!ItemFromPath(HomeFolder(), "", ItemKind::Home, &home)) home = PlacesVirtual(ItemKind::Home);
      // Overrides what the disk said, so a home reached through a link still appears as a plain
      // folder.
      home.Flags = ItemFolder;
      home.Attributes = FILE_ATTRIBUTE_DIRECTORY;
      out->push_back(home);
      out->push_back(PlacesVirtual(ItemKind::Computer));
      out->push_back(PlacesVirtual(ItemKind::Trash));
      PlacesReadFolder(DesktopFolderPath(), ItemKind::File, out);
      return true;
    }
    case FolderPlace::Computer:
      for (const std::string& volume : MountedVolumes()) {
        ItemData item;
        // A volume whose mount point cannot be examined is left out. The others carry their full
        // mount path as name.
        if (!ItemFromPath(volume, volume, ItemKind::Volume, &item)) continue;
        item.Flags = ItemFolder;
        out->push_back(item);
      }
      return true;
    case FolderPlace::Trash: PlacesReadFolder(TrashFilesPath(), ItemKind::TrashItem, out); return true;
    case FolderPlace::FileSystem: return PlacesReadFolder(place.Path, ItemKind::File, out);
  }
  return false;
}

// Names that fold alike are ordered by their bytes, so 0 means identical and sorting has a fixed
// result. "A.txt" comes before "a.txt" because 65 is less than 97. Use SameNameIgnoringCase to ask
// whether two names match regardless of case.
int CompareNamesIgnoringCase(const std::string& a, const std::string& b) {
  const std::u16string x = core::FoldFileName(a), y = core::FoldFileName(b);
  if (x != y) return x < y ? -1 : 1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return core::FoldFileName(a) == core::FoldFileName(b);
}

std::u16string Widen(const std::string& utf8) { return MultiByteToWide(65001, utf8); }
std::string Narrow(const std::u16string& utf16) { return WideToMultiByte(65001, utf16); }

// The caller owns the buffer and frees it with CoTaskMemFree. Null means the allocation failed.
LPWSTR TaskString(const std::u16string& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

}  // namespace shell

// Virtual places become a list of one item, built here. Folders on disk are parsed by the desktop
// folder, which chooses the items that lead to them. On success the caller owns the list.
HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* pidl) {
  if (!pidl) return E_INVALIDARG;
  *pidl = nullptr;
  std::vector<shell::ItemData> items;
  switch (csidl) {
    // No items at all: the empty list stands for the desktop, the root of the namespace.
    case CSIDL_DESKTOP: break;
    case CSIDL_PERSONAL: items.push_back(shell::PlacesVirtual(shell::ItemKind::Home)); break;
    case CSIDL_DRIVES: items.push_back(shell::PlacesVirtual(shell::ItemKind::Computer)); break;
    case CSIDL_BITBUCKET: items.push_back(shell::PlacesVirtual(shell::ItemKind::Trash)); break;
    case CSIDL_DESKTOPDIRECTORY: {
      // The desktop folder as a file-system folder: below Home when it lies there.
      IShellFolder* desktop = nullptr;
      if (FAILED(SHGetDesktopFolder(&desktop))) return E_FAIL;
      const std::u16string path = shell::Widen(shell::DesktopFolderPath());
      const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, path.c_str(), nullptr, pidl, nullptr);
      desktop->Release();
      // Any parse failure becomes E_FAIL and any other success code becomes S_OK.
      return SUCCEEDED(hr) ? S_OK : E_FAIL;
    }
    case CSIDL_TEMPLATES: {
      const std::string path = shell::TemplatesFolderPath();
      // A missing templates folder is reported as a failure and not created.
      if (path.empty()) return E_FAIL;
      IShellFolder* desktop = nullptr;
      if (FAILED(SHGetDesktopFolder(&desktop))) return E_FAIL;
      const std::u16string wide = shell::Widen(path);
      const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, pidl, nullptr);
      desktop->Release();
      return SUCCEEDED(hr) ? S_OK : E_FAIL;
    }
    default: return E_FAIL;
  }
  *pidl = shell::MakeIDList(items);
  return *pidl ? S_OK : E_OUTOFMEMORY;
}
