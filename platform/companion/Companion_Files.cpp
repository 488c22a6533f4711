// The companion library's file side: TagLib reads through the shared block cache, and every write
// goes to a copy that replaces the file only when whole (a link stays a link).
#include "platform/companion/Companion_Internal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <vector>

#include <taglib/tdebuglistener.h>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"

namespace companion {

namespace {

class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

private:
  int fd_;
};

bool WriteAll(int fd, const char* p, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyContents(int from, int to) {
  // A buffer no larger than the file: most tagged files are small.
  struct stat info;
  const long size = ::fstat(from, &info) == 0 ? static_cast<long>(info.st_size) : 1 << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<long>(size, 4096, 1 << 20)));
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

class QuietListener : public TagLib::DebugListener {
public:
  void printMessage(const TagLib::String&) override {}
};

}  // namespace

std::string DiskPath(const std::string& Name) { return core::ResolveFilePath(Name); }

bool RewriteThroughCopy(const std::string& Path, const std::function<bool(const std::string& Copy)>& Edit) {
  // Each failure leaves its reason as the thread's last error: the system's where a call
  // failed, else what was found.
  auto fail = [](DWORD Code) {
    SetLastError(Code);
    return false;
  };
  auto failed = [&] { return fail(ErrorFromErrno(errno)); };
  // Work on the real file behind a symbolic link, so the link survives the rename.
  char* real = ::realpath(Path.c_str(), nullptr);
  if (!real) return failed();
  const std::string target = real;
  std::free(real);

  struct stat before;
  if (::stat(target.c_str(), &before) != 0) return failed();
  if (!S_ISREG(before.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if ((before.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail(ERROR_ACCESS_DENIED);
  if (::access(target.c_str(), W_OK) != 0) return failed();

  const std::string folder = target.substr(0, target.rfind('/') + 1);
  std::string pattern = folder + "." + target.substr(folder.size()) + ".tagvane-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd copy(::mkostemp(name.data(), O_CLOEXEC));
  if (!copy.IsOpen()) return failed();
  const std::string copyName = name.data();
  // An Edit that raises must not leave its half-written copy beside the file.
  auto dropCopy = core::OnScopeFailure([&] { ::unlink(copyName.c_str()); });

  DWORD error = ERROR_SUCCESS;
  auto check = [&](bool Done) {
    if (!Done && error == ERROR_SUCCESS) error = ErrorFromErrno(errno);
    return Done;
  };
  bool ok;
  {
    Fd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    ok = check(source.IsOpen() && CopyContents(source.Get(), copy.Get()));
  }
  if (ok) ok = check(::fchmod(copy.Get(), before.st_mode & 07777) == 0);
  if (ok && ::fchown(copy.Get(), before.st_uid, before.st_gid) != 0) {
    // Only root may give a file away; an ordinary user keeps the copy's group.
  }
  if (ok) ok = check(copy.Close());
  if (ok) {
    // An edit that fails for the system's reason says so as the last error; one that
    // only finds the copy not as it should be leaves none, and that is the data's fault.
    SetLastError(ERROR_SUCCESS);
    ok = Edit(copyName);
    if (!ok) {
      error = GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_INVALID_DATA;
    }
  }
  if (ok) {
    Fd again(::open(copyName.c_str(), O_RDONLY | O_CLOEXEC));
    ok = check(again.IsOpen() && ::fsync(again.Get()) == 0);
  }
  // Another writer must not have changed the file meanwhile.
  struct stat now;
  if (ok &&
      !(::stat(target.c_str(), &now) == 0 && now.st_ino == before.st_ino && now.st_size == before.st_size &&
        now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec)) {
    error = ERROR_FILE_INVALID;
    ok = false;
  }
  if (ok) ok = check(::rename(copyName.c_str(), target.c_str()) == 0);
  if (!ok) {
    copy.Close();
    ::unlink(copyName.c_str());
    return fail(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
  }
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(dir.Get());
  return true;
}

CopyIOStream::CopyIOStream(const std::string& Name) : name_(Name), fd_(::open(Name.c_str(), O_RDWR | O_CLOEXEC)) {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) Fail();
  else size_ = static_cast<long>(info.st_size);
}

CopyIOStream::~CopyIOStream() {
  if (fd_ >= 0) ::close(fd_);
}

void CopyIOStream::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool CopyIOStream::WriteAt(long at, const char* data, std::size_t count) {
  if (error_ != 0 || fd_ < 0) return false;
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      Fail();
      return false;
    }
    data += n;
    at += n;
    count -= static_cast<std::size_t>(n);
    size_ = std::max(size_, at);
  }
  return true;
}

bool CopyIOStream::ReadAt(long at, char* data, std::size_t count) {
  if (fd_ < 0) return false;
  while (count > 0) {
    const ssize_t n = ::pread(fd_, data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail();
      return false;
    }
    data += n;
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

TagLib::ByteVector CopyIOStream::readBlock(unsigned long length) {
  const long size = CopyIOStream::length();
  if (position_ < 0 || position_ >= size || length == 0) return TagLib::ByteVector();
  const unsigned long count = std::min(length, static_cast<unsigned long>(size - position_));
  TagLib::ByteVector data(static_cast<unsigned int>(count), '\0');
  if (!ReadAt(position_, data.data(), count)) return TagLib::ByteVector();
  position_ += static_cast<long>(count);
  return data;
}

void CopyIOStream::writeBlock(const TagLib::ByteVector& data) {
  if (WriteAt(position_, data.data(), data.size())) position_ += static_cast<long>(data.size());
}

bool CopyIOStream::InFile(unsigned long start, unsigned long length) {
  // In unsigned 64-bit arithmetic: a length taken from a damaged header (2^63) must neither
  // overflow a signed position nor wrap round to a small one.
  const auto size = static_cast<std::uint64_t>(std::max<long>(CopyIOStream::length(), 0));
  if (std::uint64_t(start) <= size && std::uint64_t(length) <= size - std::uint64_t(start)) return true;
  if (error_ == 0) error_ = EINVAL;
  return false;
}

void CopyIOStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
  // A range to replace that is not in the file is a damaged header's, and ends the save.
  if (!InFile(start, replace)) return;
  const long at = static_cast<long>(start);
  if (data.size() <= replace) {
    if (!WriteAt(at, data.data(), data.size())) return;
    if (data.size() < replace) removeBlock(start + data.size(), replace - data.size());
    position_ = at + static_cast<long>(data.size());
    return;
  }
  // The rest moves up by the growth, from its end backwards, then the data goes in.
  const long grow = static_cast<long>(data.size() - replace);
  const long restFrom = at + static_cast<long>(replace);
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<long>(length() - restFrom, 1, 1 << 20)));
  for (long end = length(); end > restFrom && error_ == 0;) {
    const long from = std::max(restFrom, end - static_cast<long>(buffer.size()));
    const std::size_t count = static_cast<std::size_t>(end - from);
    if (!ReadAt(from, buffer.data(), count) || !WriteAt(from + grow, buffer.data(), count)) return;
    end = from;
  }
  if (WriteAt(at, data.data(), data.size())) position_ = at + static_cast<long>(data.size());
}

void CopyIOStream::removeBlock(unsigned long start, unsigned long length) {
  if (length == 0 || !InFile(start, length)) return;
  const long size = CopyIOStream::length();
  const long from = static_cast<long>(start + length);
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<long>(size - from, 1, 1 << 20)));
  long to = static_cast<long>(start);
  for (long at = from; at < size && error_ == 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<long>(static_cast<long>(buffer.size()), size - at));
    if (!ReadAt(at, buffer.data(), count) || !WriteAt(to, buffer.data(), count)) return;
    at += static_cast<long>(count);
    to += static_cast<long>(count);
  }
  truncate(to);
}

void CopyIOStream::seek(long offset, Position p) {
  const long base = p == Beginning ? 0 : p == Current ? position_ : length();
  if (base + offset >= 0) position_ = base + offset;
}

long CopyIOStream::length() { return size_; }

void CopyIOStream::truncate(long length) {
  if (error_ != 0 || fd_ < 0) return;
  if (::ftruncate(fd_, length) != 0) Fail();
  else size_ = length;
}

bool CopyIOStream::Close() {
  if (fd_ >= 0) {
    if (::close(fd_) != 0) Fail();
    fd_ = -1;
  }
  return error_ == 0;
}

BlockIOStream::BlockIOStream(std::shared_ptr<core::FileBlocks> Blocks, std::string Name)
    : blocks_(std::move(Blocks)), name_(std::move(Name)) {}

TagLib::ByteVector BlockIOStream::readBlock(unsigned long length) {
  const long size = static_cast<long>(blocks_->Size());
  if (position_ < 0 || position_ >= size || length == 0) return TagLib::ByteVector();
  const unsigned long available = static_cast<unsigned long>(size - position_);
  TagLib::ByteVector data(static_cast<unsigned int>(std::min(length, available)), '\0');
  const std::size_t got = blocks_->Read(position_, data.data(), data.size());
  if (got < data.size()) data.resize(static_cast<unsigned int>(got));
  position_ += static_cast<long>(got);
  return data;
}

void BlockIOStream::seek(long offset, Position p) {
  const long base = p == Beginning ? 0 : p == Current ? position_ : static_cast<long>(blocks_->Size());
  // A seek before the start is refused, as the file layer refuses it.
  if (base + offset >= 0) position_ = base + offset;
}

std::shared_ptr<core::FileBlocks> OpenForReading(const std::string& Name) {
  // Others of this program may read and rename the file meanwhile, not write it.
  return core::FileBlocks::Open(Name, FILE_SHARE_READ | FILE_SHARE_DELETE, core::FileBlocks::kWholeSmallFile);
}

void SilenceTagLib() {
  static QuietListener listener;
  static const bool once = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)once;
}

}  // namespace companion
