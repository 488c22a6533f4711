// Reading and writing the files the program keeps between runs.
#include "platform/core/KeptFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace core {
namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Words for a file that is not a regular one.
std::string KindReason(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  return "is not a regular file";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of links at `path` leads to (the path itself when it is no link).
// False (errno ELOOP) for a chain too long to follow.
bool FollowLinks(std::string path, std::string* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return false;
    std::string link(buffer, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // The close's own result: a write's error may only show there.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

private:
  int fd_;
};

}  // namespace

KeptFileRead ReadKeptFile(const std::string& path, std::uint64_t maxBytes) {
  KeptFileRead result;
  const auto fail = [&](int error) {
    if (error == ENOENT) result.missing = true;
    else result.reason = ErrorText(error);
    return result;
  };
  // Stated before the open: opening some devices has effects of its own.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) {
    result.refused = true;
    result.reason = KindReason(st.st_mode);
    return result;
  }
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno);
  // Stated again: the name may have been replaced in between.
  if (fstat(fd.get(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) {
    result.refused = true;
    result.reason = KindReason(st.st_mode);
    return result;
  }
  const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    result.refused = true;
    result.reason = tooLarge;
    return result;
  }
  result.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    // One byte past the bound, to see a file that grew past it.
    if (done == result.bytes.size()) {
      if (done > maxBytes) {
        result.bytes.clear();
        result.refused = true;
        result.reason = tooLarge;
        return result;
      }
      result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, done + 65536)));
    }
    const ssize_t n = read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.bytes.clear();
      return fail(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) {
    result.bytes.clear();
    result.refused = true;
    result.reason = tooLarge;
    return result;
  }
  result.bytes.resize(done);
  result.ok = true;
  return result;
}

KeptFileWritten WriteKeptFile(const std::string& path, std::string_view bytes, mode_t newMode) {
  KeptFileWritten result;
  const auto fail = [&](int error, const std::string& what) {
    result.error = error;
    result.reason = what + ": " + ErrorText(error);
    return result;
  };
  std::string target;
  if (!FollowLinks(path, &target)) return fail(errno, "cannot follow the link");
  struct stat st;
  mode_t mode = newMode;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      result.error = EINVAL;
      result.reason = KindReason(st.st_mode);
      return result;
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  const std::string folder = FolderOf(target);
  const auto slash = target.rfind('/');
  std::string temp = folder + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX";
  Descriptor fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(errno, "cannot create a file in " + folder);
  result.created = true;
  bool ok = fchmod(fd.get(), mode) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return fail(error, "cannot write " + target);
  }
  // The rename itself is made durable by syncing the folder.
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
  result.ok = true;
  return result;
}

std::string SetKeptFileAside(const std::string& path, const std::string& suffix) {
  const std::string aside = path + suffix;
  struct stat st;
  // A folder of that name would refuse the rename; nothing else is in the way.
  if (lstat(aside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (rename(path.c_str(), aside.c_str()) != 0) return {};
  return aside;
}

}  // namespace core
