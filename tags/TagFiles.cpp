// Guarded opens and the safe rewrite of audio files, over the platform's file layer.
#include "tags/TagFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/Mutex.h"

namespace tags {

namespace {

// The file a name stands for: separators and case resolved, symbolic links followed,
// so that a rewrite replaces the file and keeps the link.
std::string RealFileName(const std::string& name) {
  std::string resolved = core::ResolveFilePath(name);
  char* real = ::realpath(resolved.c_str(), nullptr);
  if (!real) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  std::string result = real;
  std::free(real);
  return result;
}

// False with the reason as the last error: a folder or a pipe is no file to write.
bool IsRegularFile(const std::string& name, core::FileInfo* info = nullptr) {
  core::FileInfo local;
  if (!info) info = &local;
  if (name.empty() || !core::StatFile(name, info)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (S_ISREG(info->mode)) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// Keeps the thread's last error across the clean-up after a failure, which may set its own.
class KeepLastError {
public:
  KeepLastError() : code_(GetLastError()) {}
  ~KeepLastError() { SetLastError(code_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

private:
  DWORD code_;
};

// A new, empty file beside `target` whose name nobody else uses.
HANDLE CreateTempBeside(const std::string& target, std::string& tempName) {
  std::string::size_type slash = target.rfind('/');
  std::string folder = target.substr(0, slash + 1);
  std::string base = target.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    tempName = folder + "." + base + ".tagvane-" + suffix;
    HANDLE h = CreateFileA(tempName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  tempName.clear();
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const char* p, std::size_t count) {
  while (count > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written != chunk) return false;
    p += chunk;
    count -= chunk;
  }
  return true;
}

// The folder's entry for the renamed file reaches the disk too.
void FlushFolder(const std::string& target) {
  std::string folder = target.substr(0, target.rfind('/') + 1);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The innermost TagReadScope of the thread.
thread_local TagReadScope* readScope = nullptr;

// The thread's open TagWriteBatch scopes and the files written inside them.
struct WriteBatchState {
  int depth = 0;
  std::vector<std::string> written;
};
thread_local WriteBatchState writeBatch;

// Opens a file (or folder) only to flush it, or its whole file system; false when it
// cannot be opened or flushed.
bool FlushByName(const std::string& resolved, bool wholeFileSystem) {
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = (wholeFileSystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
  ::close(fd);
  return ok;
}

// One flush per file system written; where that reports a lost write, each file of it
// is flushed on its own to learn which. A file renamed or removed since its write (a
// batch may rename what it saved) is flushed through its folder's file system, or the
// whole machine's when that is gone too, and is not named.
std::vector<std::string> FlushWritten(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  struct Written {
    std::string opener;  // a path on the file system, to flush it through
    std::vector<std::pair<std::string, std::string>> files;  // given, resolved
  };
  std::map<std::uint64_t, Written> byDevice;
  bool everything = false;
  for (std::string& name : names) {
    std::string resolved = core::ResolveFilePath(name);
    core::FileInfo info;
    if (core::StatPath(resolved, &info)) {
      Written& written = byDevice[info.device];
      if (written.opener.empty()) written.opener = resolved;
      written.files.emplace_back(std::move(name), std::move(resolved));
      continue;
    }
    const auto slash = resolved.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    if (core::StatPath(folder, &info)) {
      Written& written = byDevice[info.device];
      if (written.opener.empty()) written.opener = folder;
    } else {
      everything = true;
    }
  }
  std::vector<std::string> failed;
  for (const auto& [device, written] : byDevice) {
    if (FlushByName(written.opener, true)) continue;
    for (const auto& [given, resolved] : written.files)
      if (!FlushByName(resolved, false)) failed.push_back(given);
  }
  if (everything) ::sync();
  return failed;
}

}  // namespace

std::shared_ptr<core::FileBlocks> ScopeBlocks(const std::string& name) {
  for (const TagReadScope* scope = readScope; scope; scope = scope->outer_)
    if (scope->name_ == name) return scope->blocks_;
  return nullptr;
}

bool EndSharedReads(const std::string& name) {
  bool same = true;
  for (TagReadScope* scope = readScope; scope; scope = scope->outer_) {
    if (scope->name_ != name || !scope->blocks_) continue;
    if (same) {
      core::FileInfo now;
      same = core::StatFile(name, &now) &&
          std::pair<std::uint64_t, std::uint64_t>(now.device, now.inode) == scope->blocks_->Identity();
    }
    scope->blocks_.reset();
  }
  return same;
}

TagFile::~TagFile() { Close(); }

TagFile::TagFile(TagFile&& other) noexcept
    : handle_(other.handle_), blocks_(std::move(other.blocks_)), name_(std::move(other.name_)), size_(other.size_) {
  other.handle_ = nullptr;
  other.size_ = -1;
}

TagFile& TagFile::operator=(TagFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    blocks_ = std::move(other.blocks_);
    name_ = std::move(other.name_);
    size_ = other.size_;
    other.handle_ = nullptr;
    other.size_ = -1;
  }
  return *this;
}

TagFile TagFile::Open(const std::string& name, DWORD access, DWORD share) {
  TagFile file;
  if (access == GENERIC_READ) {
    file.blocks_ = ScopeBlocks(name);
    if (file.blocks_) return file;
    // One open and one status call: regular-file check, identity and size together.
    core::FileInfo info;
    HANDLE h = core::OpenFileForReading(name, share, &info);
    if (h != INVALID_HANDLE_VALUE) {
      file.handle_ = h;
      file.size_ = static_cast<std::int64_t>(info.size);
    }
    return file;
  }
  // A writer decides on what it read; read from a file another program has since put
  // another in place of, that decision is not for this one.
  if (!EndSharedReads(name)) {
    SetLastError(ERROR_FILE_INVALID);
    return file;
  }
  // Only regular files: a folder is no audio file, and opening a pipe could block.
  if (!IsRegularFile(name)) return file;
  HANDLE h = CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    file.handle_ = h;
    file.name_ = name;
  }
  return file;
}

TagFile TagFile::OpenForRead(const std::string& name) {
  // Renaming stays allowed, so that a reader does not block a rewrite's final step.
  static_assert(kTagReadShare == (FILE_SHARE_READ | FILE_SHARE_DELETE));
  return Open(name, GENERIC_READ, kTagReadShare);
}

TagFile TagFile::OpenForUpdate(const std::string& name) { return Open(name, GENERIC_READ | GENERIC_WRITE, 0); }

bool TagFile::IsOpen() const { return handle_ != nullptr || blocks_ != nullptr; }

std::int64_t TagFile::Size() const {
  if (blocks_) return blocks_->Size();
  if (!handle_) return -1;
  if (size_ >= 0) return size_;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool TagFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (blocks_) return offset >= 0 && blocks_->ReadExactly(offset, buffer, count);
  if (!handle_ || offset < 0) return false;
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD got = 0;
    if (!core::ReadFileAt(handle_, offset, p, chunk, &got) || got != chunk) return false;
    p += chunk;
    offset += chunk;
    count -= chunk;
  }
  return true;
}

bool TagFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count) {
  if (!handle_ || offset < 0) return false;
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!core::WriteFileAt(handle_, offset, p, chunk, &written) || written != chunk) return false;
    p += chunk;
    offset += chunk;
    count -= chunk;
  }
  return true;
}

bool TagFile::Truncate(std::int64_t size) {
  if (!handle_ || size < 0) return false;
  LARGE_INTEGER position;
  position.QuadPart = size;
  return SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

bool TagFile::Flush() {
  if (!handle_) return false;
  if (writeBatch.depth == 0) return FlushFileBuffers(handle_);
  writeBatch.written.push_back(name_);
  return true;
}

TagReadScope::TagReadScope(const std::string& name, bool Share) : outer_(readScope) {
  if (!Share) return;
  name_ = name;
  blocks_ = ScopeBlocks(name);
  if (!blocks_) blocks_ = core::FileBlocks::Open(name, kTagReadShare);
  readScope = this;
}

TagReadScope::~TagReadScope() {
  if (readScope == this) readScope = outer_;
}

std::shared_ptr<core::FileBlocks> OpenReadBlocks(const std::string& name, std::size_t blockSize) {
  if (std::shared_ptr<core::FileBlocks> shared = ScopeBlocks(name)) {
    shared->SetBlockSize(blockSize);
    return shared;
  }
  return core::FileBlocks::Open(name, kTagReadShare, blockSize);
}

TagWriteBatch::TagWriteBatch() { ++writeBatch.depth; }

TagWriteBatch::~TagWriteBatch() {
  try {
    Finish();
  } catch (const std::bad_alloc&) {
    // Nothing is left to report to: the batch is being left by an exception or ignored.
  }
}

std::vector<std::string> TagWriteBatch::Finish() {
  if (finished_) return {};
  finished_ = true;
  if (--writeBatch.depth > 0) return {};
  std::vector<std::string> written;
  written.swap(writeBatch.written);
  return FlushWritten(std::move(written));
}

bool TagFile::Close() {
  blocks_.reset();
  if (!handle_) return true;
  HANDLE h = handle_;
  handle_ = nullptr;
  size_ = -1;
  return CloseHandle(h);
}

std::int64_t TagFileStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || position_ >= blocks_->Size()) return 0;
  const std::size_t got = blocks_->Read(position_, Buffer, static_cast<std::size_t>(Count));
  position_ += static_cast<std::int64_t>(got);
  return static_cast<std::int64_t>(got);
}

std::int64_t TagFileStream::Seek(std::int64_t Offset, int Origin) {
  const std::int64_t base = Origin == soFromBeginning ? 0 : Origin == soFromCurrent ? position_ : blocks_->Size();
  if ((Offset > 0 && base > INT64_MAX - Offset) || base + Offset < 0) return -1;
  position_ = base + Offset;
  return position_;
}

bool IsReadOnlyFile(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (readOnly) SetLastError(ERROR_ACCESS_DENIED);
  return readOnly;
}

bool ReplaceFileRange(const std::string& name, std::int64_t offset, std::int64_t count, std::string_view bytes,
                      std::int64_t expectedSize) {
  auto changed = [] {
    SetLastError(ERROR_FILE_INVALID);
    return false;
  };
  if (!EndSharedReads(name)) return changed();
  if (IsReadOnlyFile(name)) return false;
  std::string target = RealFileName(name);
  if (target.empty()) return false;
  if (!EndSharedReads(target)) return changed();
  core::FileInfo before;
  if (!IsRegularFile(target, &before)) return false;

  // The original stays open against writers of this program until it is replaced.
  TagFile source = TagFile::OpenForRead(target);
  std::int64_t size = source.Size();
  if (size < 0) return false;
  if (expectedSize >= 0 && size != expectedSize) return changed();
  if (offset < 0 || count < 0 || offset > size || count > size - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }

  std::string tempName;
  core::UniqueHandle temp{CreateTempBeside(target, tempName)};
  if (!temp) return false;

  bool ok = true;
  std::vector<char> buffer(1 << 20);
  auto copy = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; ok && at < to;) {
      std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), to - at));
      ok = source.ReadAt(at, buffer.data(), chunk) && WriteAll(temp.Get(), buffer.data(), chunk);
      at += static_cast<std::int64_t>(chunk);
    }
  };
  copy(0, offset);
  if (ok) ok = WriteAll(temp.Get(), bytes.data(), bytes.size());
  copy(offset + count, size);
  if (ok) ok = FlushFileBuffers(temp.Get());
  if (ok) {
    ok = temp.Close();
  } else {
    KeepLastError keep;
    temp.Close();
  }
  // Permissions and owner of the original.
  if (ok && ::chmod(tempName.c_str(), before.mode & 07777) != 0) {
    SetLastError(ErrorFromErrno(errno));
    ok = false;
  }
  struct stat owner;
  if (ok && ::stat(target.c_str(), &owner) == 0 && ::chown(tempName.c_str(), owner.st_uid, owner.st_gid) != 0) {
    // The original's group may be out of an ordinary user's reach: no reason to fail.
  }
  // Another program may have changed the original meanwhile.
  core::FileInfo now;
  if (ok &&
      !(core::StatPath(target, &now) && now.device == before.device && now.inode == before.inode &&
        static_cast<std::int64_t>(now.size) == size))
    ok = changed();
  if (ok) ok = MoveFileExA(tempName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) {
    KeepLastError keep;
    DeleteFileA(tempName.c_str());
    return false;
  }
  if (writeBatch.depth > 0) writeBatch.written.push_back(target);
  else FlushFolder(target);
  return true;
}

namespace {

constexpr std::string_view kCopyMark = ".tagvane-";

// The folders whose leftovers a save of this process has already removed.
core::Mutex cleanedMutex;
std::set<std::string> cleanedFolders TAGVANE_GUARDED_BY(cleanedMutex);

// When this process started, in nanoseconds on the clock file times use; 0 when that
// cannot be learnt, so that no file counts as older. A forked child learns its own.
core::Mutex startMutex;
pid_t startLearntBy TAGVANE_GUARDED_BY(startMutex) = 0;
std::int64_t startNanoseconds TAGVANE_GUARDED_BY(startMutex) = 0;

std::int64_t ProcessStartNanoseconds() {
  core::MutexLock lock(startMutex);
  if (startLearntBy == ::getpid()) return startNanoseconds;
  startLearntBy = ::getpid();
  startNanoseconds = 0;
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return startNanoseconds;
  // The command name may hold blanks and parentheses: the fields follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return startNanoseconds;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 22 (the start, in clock ticks after boot) is the 20th after the name.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  timespec boot{}, real{};
  if (!fields || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &real) != 0)
    return startNanoseconds;
  const long long startTicks = std::strtoll(field.c_str(), nullptr, 10);
  auto nanoseconds = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const std::int64_t sinceStart = nanoseconds(boot) - std::int64_t(startTicks) * (1000000000 / ticks);
  // The start is given in whole clock ticks, rounded down: never later than the truth.
  startNanoseconds = nanoseconds(real) - sinceStart;
  return startNanoseconds;
}

}  // namespace

TContentFormat ContentFormat(const std::string& name) {
  TagFile file = TagFile::OpenForRead(name);
  if (!file.IsOpen()) return {};
  const std::int64_t size = file.Size();
  unsigned char head[10] = {};
  std::int64_t start = 0;
  // Behind a leading ID3v2 tag (header and footer sizes are syncsafe).
  if (size >= 10 && file.ReadAt(0, head, sizeof head) && std::memcmp(head, "ID3", 3) == 0 &&
      !((head[6] | head[7] | head[8] | head[9]) & 0x80))
    start = 10 + (std::int64_t(head[6]) << 21 | std::int64_t(head[7]) << 14 | std::int64_t(head[8]) << 7 | head[9]) +
        ((head[5] & 0x10) ? 10 : 0);
  unsigned char b[64] = {};
  const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(size - start, 0, sizeof b));
  if (count < 4 || !file.ReadAt(start, b, count)) return {};
  auto at = [&](std::size_t offset, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return offset + n <= count && std::memcmp(b + offset, magic, n) == 0;
  };
  auto other = [](const char* what) { return TContentFormat{TContentKind::Other, what}; };
  static const unsigned char kAsf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  if (at(0, "fLaC")) return {TContentKind::Flac, "FLAC"};
  if (at(0, "OggS")) {
    // The first page's packet names the codec.
    if (at(28, "\x01vorbis")) return {TContentKind::OggVorbis, "Ogg Vorbis"};
    if (at(28, "OpusHead")) return other("Ogg Opus");
    if (at(28,
           "\x7F"
           "FLAC"))
      return other("Ogg FLAC");
    if (at(28, "Speex")) return other("Ogg Speex");
    return other("Ogg");
  }
  if (at(0, "MAC ")) return {TContentKind::Monkey, "Monkey's Audio"};
  if (at(0, "MP+") || at(0, "MPCK")) return {TContentKind::Musepack, "Musepack"};
  if (count >= 16 && std::memcmp(b, kAsf, 16) == 0) return {TContentKind::Asf, "ASF (WMA)"};
  if (at(4, "ftyp")) return other("MP4 (M4A)");
  if (at(0, "RIFF")) return other(at(8, "WAVE") ? "WAV" : "RIFF");
  if (at(0, "FORM")) return other(at(8, "AIFF") || at(8, "AIFC") ? "AIFF" : "IFF");
  if (at(0, "wvpk")) return other("WavPack");
  if (at(0, "DSD ")) return other("DSF (DSD)");
  if (at(0, "FRM8")) return other("DSDIFF");
  if (at(0, "TTA1")) return other("TTA");
  if (at(0, ".snd")) return other("Sun audio");
  if (at(0, "ADIF")) return {TContentKind::Adts, "AAC"};
  if (b[0] == 0xFF && (b[1] & 0xF0) == 0xF0 && (b[1] & 0x06) == 0) return {TContentKind::Adts, "AAC"};
  if (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0 && (b[1] & 0x18) != 0x08)
    return {TContentKind::Mpeg, "MPEG audio"};
  return {};
}

bool IsRewriteCopyName(std::string_view Name) {
  if (Name.size() < 2 || Name.front() != '.') return false;
  const auto mark = Name.rfind(kCopyMark);
  // A hidden name, the file's own name (not empty), the mark, then the suffix.
  if (mark == std::string_view::npos || mark < 2) return false;
  const std::string_view suffix = Name.substr(mark + kCopyMark.size());
  if (suffix.size() < 6 || suffix.size() > 8) return false;
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

int RemoveLeftoverCopies(const std::string& Folder, const std::vector<std::string>& Names) {
  int removed = 0;
  std::int64_t start = -1;
  const std::string folder = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  for (const std::string& name : Names) {
    if (!IsRewriteCopyName(name)) continue;
    if (start < 0) start = ProcessStartNanoseconds();
    // Separators and case as the file layer resolves them.
    const std::string path = core::ResolveFilePath(folder + name);
    struct stat info;
    // Not followed through a link, and only a regular file: nothing else is ours.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::int64_t written = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (written >= start) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

void RemoveLeftoverCopiesOnce(const std::string& Folder) {
  {
    core::MutexLock lock(cleanedMutex);
    if (!cleanedFolders.insert(Folder).second) return;
  }
  std::vector<core::FolderEntry> entries;
  if (!core::ListFolder(Folder.empty() ? "." : Folder, entries)) return;
  std::vector<std::string> names;
  for (core::FolderEntry& entry : entries)
    if (!entry.folder && IsRewriteCopyName(entry.name)) names.push_back(std::move(entry.name));
  RemoveLeftoverCopies(Folder, names);
}

}  // namespace tags
