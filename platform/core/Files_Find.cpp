// Searching a folder with a wildcard mask.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"

namespace {

// Searches folders by wildcard and lists them, both from a snapshot. FindFirst reads the whole
// folder, keeps the entries that match the mask, sorts them, fills in the first and registers a
// handle that owns the list. FindNext only steps through that list, so files created or deleted
// after the first call do not change the result. ListFolder uses the same order but takes no mask
// and returns everything at once.
struct FoundEntry {
  std::string name;
  std::u16string folded;
  core::FileInfo info;
  DWORD attributes = 0;
};

class FindObject : public core::KernelObject {
public:
  std::vector<FoundEntry> entries;
  // Index of the entry the next FindNext hands out; entry 0 has already gone out with FindFirst,
  // which therefore sets it to 1.
  size_t next = 0;
};

// Joins surrogate pairs so that one '?' matches one character. D83D DE00 becomes 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600; an unpaired surrogate is kept as it is.
std::u32string ToCodePoints(const std::u16string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// The order of a folder's listing: by folded name, then by bytes.
bool ListedBefore(const std::u16string& foldedA, const std::string& nameA, const std::u16string& foldedB,
                  const std::string& nameB) {
  // Names such as "A" and "a" fold alike, and std::sort does not keep the order of equals; the
  // byte comparison makes the listing repeatable.
  return foldedA != foldedB ? foldedA < foldedB : nameA < nameB;
}

// Both sides must be folded already. On a mismatch the last '*' takes one more character and
// matching resumes behind it; earlier stars need no second try. For "abcbd" against "a*bd" the
// star first takes nothing, fails at 'c', grows to "bc", and then "bd" matches.
bool Glob(const std::u32string& name, const std::u32string& mask) {
  size_t n = 0, m = 0, starM = std::u32string::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u32string::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

template <typename Data>
void Fill(const FoundEntry& e, Data* data);

template <>
void Fill(const FoundEntry& e, WIN32_FIND_DATAA* d) {
  *d = WIN32_FIND_DATAA{};
  d->dwFileAttributes = e.attributes;
  d->ftCreationTime = e.info.creation;
  d->ftLastAccessTime = e.info.lastAccess;
  d->ftLastWriteTime = e.info.lastWrite;
  // Folders report size 0, whatever size stat gives for them.
  std::uint64_t size = S_ISDIR(e.info.mode) ? 0 : e.info.size;
  // The 64-bit size is split in two: 5 GiB is 0x140000000, so high is 1 and low is 0x40000000.
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  // CopyOut writes nothing when the text does not fit, so a longer name is cut first to leave room
  // for the terminator.
  core::CopyOut(std::string_view(e.name).substr(0, MAX_PATH - 1), MAX_PATH, d->cFileName);
}

template <>
void Fill(const FoundEntry& e, WIN32_FIND_DATAW* d) {
  *d = WIN32_FIND_DATAW{};
  d->dwFileAttributes = e.attributes;
  d->ftCreationTime = e.info.creation;
  d->ftLastAccessTime = e.info.lastAccess;
  d->ftLastWriteTime = e.info.lastWrite;
  std::uint64_t size = S_ISDIR(e.info.mode) ? 0 : e.info.size;
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  std::u16string wide = AnsiToWide(e.name);
  core::CopyOut(std::u16string_view(wide).substr(0, MAX_PATH - 1), MAX_PATH, d->cFileName);
}

template <typename Data>
HANDLE FindFirst(const std::string& pattern, Data* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string normalized = pattern;
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  auto slash = normalized.rfind('/');
  std::string folder = slash == std::string::npos ? "." : normalized.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? normalized : normalized.substr(slash + 1);
  // Reached by a null or empty pattern and by one that ends in a separator.
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  folder = core::ResolveFilePath(folder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (folder.back() != '/') folder += '/';
  // By Windows custom "*.*" also matches names without a dot, which Glob would refuse.
  const bool everything = mask == "*" || mask == "*.*";
  const std::u32string foldedMask = ToCodePoints(core::FoldFileName(mask));
  auto object = std::make_shared<FindObject>();
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    // The root has no "." and ".." entries in a Windows listing; other folders keep them if the
    // mask matches.
    if ((name == "." || name == "..") && folder == "/") continue;
    FoundEntry e;
    e.folded = core::FoldFileName(name);
    if (!everything && !Glob(ToCodePoints(e.folded), foldedMask)) continue;
    if (!core::StatPath(folder + name, &e.info)) continue;  // vanished or a dangling link
    e.attributes = core::AttributesOf(folder + name, e.info);
    e.name = std::move(name);
    object->entries.push_back(std::move(e));
  }
  closedir(dir);
  if (object->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(object->entries.begin(), object->entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return ListedBefore(a.folded, a.name, b.folded, b.name); });
  Fill(object->entries[0], data);
  // Must be set before the object is moved into the handle table.
  object->next = 1;
  return core::RegisterHandle(std::move(object));
}

template <typename Data>
BOOL FindNext(HANDLE search, Data* data) {
  auto f = core::LookupHandleAs<FindObject>(search);
  if (!f) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The index stays at the end, so further calls keep failing with the same error.
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(f->entries[f->next++], data);
  return TRUE;
}

}  // namespace

namespace core {

// The list is cleared first, so a failed call leaves it empty instead of holding old entries.
bool ListFolder(const std::string& folderName, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::string folder = ResolveFilePath(folderName.empty() ? "." : folderName);
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return false;
  }
  if (folder.back() != '/') folder += '/';
  std::vector<std::pair<std::u16string, FolderEntry>> listed;
  while (dirent* d = readdir(dir)) {
    FolderEntry e;
    e.name = d->d_name;
    if (e.name == "." || e.name == "..") continue;
    // The type in the directory entry spares a stat for ordinary entries. Links are followed, so a
    // link to a folder counts as a folder.
    if (d->d_type == DT_DIR) {
      e.folder = true;
    } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      FileInfo info;
      if (!StatPath(folder + e.name, &info)) continue;  // a dangling link, or gone meanwhile
      e.folder = S_ISDIR(info.mode);
    }
    // Folded before e is moved away, and stored beside the entry so that sorting does not fold
    // names again at each comparison.
    std::u16string folded = FoldFileName(e.name);
    listed.emplace_back(std::move(folded), std::move(e));
  }
  closedir(dir);
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return ListedBefore(a.first, a.second.name, b.first, b.second.name); });
  entries.reserve(listed.size());
  for (auto& item : listed) entries.push_back(std::move(item.second));
  return true;
}

}  // namespace core

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  return FindFirst(pattern ? std::string(pattern) : std::string(), data);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) { return FindFirst(core::NarrowArg(pattern), data); }

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) { return FindNext(search, data); }

BOOL FindClose(HANDLE search) {
  // Checked first so that a handle of another kind is not closed through this call.
  if (!core::LookupHandleAs<FindObject>(search)) return FALSE;
  return CloseHandle(search);
}
