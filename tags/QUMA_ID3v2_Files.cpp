// Guarded file access for the ID3 units, the safe rewrite, and the two tag probes.
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tags::id3 {

FileHandle::~FileHandle() { Close(); }

// The old descriptor is closed before the new one is taken over, and the self test stops a handle
// from closing the descriptor it is meant to keep.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// The descriptor is forgotten even when close fails, so a second call or the destructor cannot
// close a number the system has since reused. A handle that holds nothing reports success.
bool FileHandle::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

std::string NativeFileName(const std::string& name) {
  struct stat st;
  // A backslash is a legal character in a POSIX file name, so a name that exists as given is left
  // alone.
  if (name.find('\\') == std::string::npos || ::stat(name.c_str(), &st) == 0) return name;
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

static FileHandle OpenRegular(const std::string& name, int flags) {
  if (name.empty()) return FileHandle();
  std::string native = NativeFileName(name);
  int fd;
  do {
    fd = ::open(native.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // The handle owns the descriptor from here on, so the early return below also closes a directory
  // or device that did open.
  FileHandle handle(fd);
  struct stat st;
  if (!handle.IsOpen() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileHandle();
  return handle;
}

FileHandle OpenForRead(const std::string& name) { return OpenRegular(name, O_RDONLY); }
FileHandle OpenForUpdate(const std::string& name) { return OpenRegular(name, O_RDWR); }

// Gives -1 on failure, which the minimum-size tests of the tag probes reject along with files that
// are too short.
std::int64_t FileSizeOf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

// All or nothing: reaching the end of the file before count bytes gives false, though the buffer
// may be partly filled by then. pread leaves the descriptor's own position alone.
bool ReadAt(int fd, std::int64_t offset, void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n = ::pread(fd, p, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, std::int64_t offset, const void* buffer, std::size_t count) {
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::pwrite(fd, p, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool IsReadOnlyFile(const std::string& name) {
  struct stat st;
  if (::stat(NativeFileName(name).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Writes at the descriptor's current position, so successive calls append; ReplaceFileHead relies
// on this to put the copied data behind the new head.
static bool WriteAll(int fd, const char* p, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The result is head followed by the old content from skip onwards: a 1000-byte file with skip 267
// and a 300-byte head becomes 1033 bytes.
bool ReplaceFileHead(const std::string& name, std::string_view head, std::int64_t skip) {
  // Work on the real file behind a symbolic link, so the link survives the rename.
  std::string native = NativeFileName(name);
  char* real = ::realpath(native.c_str(), nullptr);
  if (!real) return false;
  std::string target = real;
  std::free(real);

  FileHandle source = OpenForRead(target);
  if (!source.IsOpen()) return false;
  struct stat st;
  if (::fstat(source.Get(), &st) != 0 || skip < 0 || skip > st.st_size) return false;

  // realpath returns an absolute path, so a slash is always found. The temporary file goes into
  // the target's own folder because rename cannot cross file systems.
  std::string::size_type slash = target.rfind('/');
  std::string folder = target.substr(0, slash + 1);
  std::string pattern = folder + "." + target.substr(slash + 1) + ".tagvane-XXXXXX";
  // mkostemp overwrites the X characters with the name it chose, so it needs a writable,
  // terminated buffer.
  std::vector<char> tempName(pattern.begin(), pattern.end());
  tempName.push_back('\0');
  FileHandle temp(::mkostemp(tempName.data(), O_CLOEXEC));
  if (!temp.IsOpen()) return false;

  bool ok = WriteAll(temp.Get(), head.data(), head.size());
  std::vector<char> buffer(1 << 20);
  std::int64_t offset = skip;
  while (ok && offset < st.st_size) {
    std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), st.st_size - offset));
    ok = ReadAt(source.Get(), offset, buffer.data(), chunk) && WriteAll(temp.Get(), buffer.data(), chunk);
    offset += static_cast<std::int64_t>(chunk);
  }
  // mkostemp creates the file with access for its owner alone, so the original's mode has to be
  // copied over.
  if (ok) ok = ::fchmod(temp.Get(), st.st_mode & 07777) == 0;
  if (ok && (::fchown(temp.Get(), st.st_uid, st.st_gid) != 0)) {
    // Only the owner's group may be out of reach for an ordinary user; keep going.
  }
  // The data must reach the disk before the rename, or a crash could leave the name pointing at
  // incomplete content.
  if (ok) ok = ::fsync(temp.Get()) == 0;
  // close can still report a write error, so its result counts while the original is untouched.
  if (ok) ok = temp.Close();
  // The source must not have changed size while it was copied.
  struct stat now;
  // The inode comparison also catches another file having been moved to this name during the copy.
  if (ok) ok = ::stat(target.c_str(), &now) == 0 && now.st_size == st.st_size && now.st_ino == st.st_ino;
  if (ok) ok = ::rename(tempName.data(), target.c_str()) == 0;
  if (!ok) {
    temp.Close();
    ::unlink(tempName.data());
    return false;
  }
  // Syncing the folder makes the rename itself durable. The file is already replaced by now, so a
  // failure here does not change the result.
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(dir.Get());
  return true;
}

}  // namespace tags::id3

using namespace tags::id3;

std::int32_t ID3v2TagSize(const std::string& FileName) {
  FileHandle file = OpenForRead(FileName);
  if (!file.IsOpen()) return 0;
  std::int64_t size = FileSizeOf(file.Get());
  unsigned char bytes[10];
  if (size < 10 || !ReadAt(file.Get(), 0, bytes, sizeof bytes)) return 0;
  TagHeader header;
  if (!ParseTagHeader(bytes, sizeof bytes, header)) return 0;
  // A tag that claims more bytes than the file has counts as no tag.
  if (header.TotalSize > size) return 0;
  return static_cast<std::int32_t>(header.TotalSize);
}

bool HasID3v1Tag(const std::string& FileName) {
  FileHandle file = OpenForRead(FileName);
  if (!file.IsOpen()) return false;
  std::int64_t size = FileSizeOf(file.Get());
  char bytes[3];
  // An ID3v1 tag fills the last 128 bytes of a file, so its marker in a 1000-byte file is read at
  // offset 872.
  if (size < 128 || !ReadAt(file.Get(), size - 128, bytes, sizeof bytes)) return false;
  return std::memcmp(bytes, "TAG", 3) == 0;
}
