// The thread's last error, the error mode, and the mapping from errno and error codes to the
// platform's codes and messages.
#include "platform/core/Errors.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

namespace {
// Each thread starts with ERROR_SUCCESS and sees only codes set on that thread.
thread_local DWORD lastError = ERROR_SUCCESS;
// The words that go with the last error, and the error they were given with.
thread_local DWORD detailError = ERROR_SUCCESS;
// Belongs to detailError; when a different code is set, both are reset together.
thread_local std::string detail;
}  // namespace

DWORD GetLastError() { return lastError; }

// Setting the same code again keeps its words, so a caller may pass an error on without losing
// them. After SetLastErrorDetail with ERROR_ACCESS_DENIED, SetLastError with that code keeps the
// text, while ERROR_FILE_NOT_FOUND clears it.
void SetLastError(DWORD code) {
  lastError = code;
  if (code != detailError) {
    detail.clear();
    // Forgetting the old code as well means that a later return to it does not bring stale words
    // back.
    detailError = ERROR_SUCCESS;
  }
}

// Sets both codes at once, so the pair matches until SetLastError brings another code. The text is
// copied, so the caller's buffer need not outlive the call.
void SetLastErrorDetail(DWORD code, std::string_view text) {
  lastError = detailError = code;
  detail.assign(text);
}

// Returns a copy, which later errors on the thread do not change; it is empty when the current
// error came without words.
std::string GetLastErrorDetail() { return lastError == detailError ? detail : std::string(); }

UINT SetErrorMode(UINT mode) {
  static std::atomic<UINT> errorMode{0};
  // Unlike the last error, the mode is shared by all threads. The exchange stores the new mode and
  // returns the previous one in a single atomic step, so a caller can restore it later; the first
  // call gets 0.
  return errorMode.exchange(mode);
}

// Fixed English texts that do not depend on the locale. The last error is neither read nor
// changed, so the code must be passed in, and any words from SetLastErrorDetail are not included.
std::string SystemErrorMessage(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION: return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_BAD_FORMAT: return "An attempt was made to load a program with an incorrect format.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_FILE_CORRUPT: return "The file or directory is corrupted and unreadable.";
    case ERROR_OUTOFMEMORY: return "Not enough storage is available to complete this operation.";
    case ERROR_INVALID_DRIVE: return "The system cannot find the drive specified.";
    case ERROR_CURRENT_DIRECTORY: return "The directory cannot be removed.";
    case ERROR_NOT_SAME_DEVICE: return "The system cannot move the file to a different disk drive.";
    case ERROR_NO_MORE_FILES: return "There are no more files.";
    case ERROR_WRITE_PROTECT: return "The media is write protected.";
    case ERROR_NOT_READY: return "The device is not ready.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return "The system cannot read from the specified device.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_LOCK_VIOLATION:
      return "The process cannot access the file because another process has locked a portion "
             "of the file.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_HANDLE_DISK_FULL: return "The disk is full.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_CANNOT_MAKE: return "The directory or file cannot be created.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended.";
    case ERROR_BUFFER_OVERFLOW: return "The file name is too long.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_NEGATIVE_SEEK: return "An attempt was made to move the file pointer before the beginning of the file.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_BUSY: return "The requested resource is in use.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case ERROR_FILE_TOO_LARGE: return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_NOT_OWNER: return "Attempt to release mutex not owned by caller.";
    case ERROR_INVALID_FLAGS: return "Invalid flags.";
    case ERROR_FILE_INVALID:
      return "The volume for a file has been externally altered so that the opened file is no longer valid.";
    case ERROR_BADDB: return "The configuration registry database is corrupt.";
    case ERROR_BADKEY: return "The configuration registry key is invalid.";
    case ERROR_CANTOPEN: return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD: return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE: return "The configuration registry key could not be written.";
    case ERROR_KEY_DELETED: return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
  }
  // Codes without a text of their own still give a usable message: 9999 becomes "Unknown error
  // 9999."
  return "Unknown error " + std::to_string(code) + ".";
}

// Works on the value passed in and does not read errno, so callers should save errno before
// another call can overwrite it. Nor does it set the last error. Several values share one result,
// so the mapping cannot be reversed.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    // POSIX also reports ENOENT when a parent directory is missing, so that case arrives as
    // ERROR_FILE_NOT_FOUND; ERROR_PATH_NOT_FOUND comes only from ENOTDIR.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // Using a directory where a file is needed is reported as a refusal, like missing permission.
    case EISDIR: return ERROR_ACCESS_DENIED;
    // Gives ERROR_ALREADY_EXISTS, not ERROR_FILE_EXISTS, so callers that test for a collision must
    // compare with the former.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    // An exhausted user quota looks the same to callers as a full disk.
    case EDQUOT: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    // The process's own descriptor limit and the system-wide one are not told apart.
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_BUSY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_GEN_FAILURE;
    // Too many symbolic links while resolving a path is treated as a fault of the name.
    case ELOOP: return ERROR_INVALID_NAME;
    // On Linux EOPNOTSUPP has the same value, so it is covered here, and a separate case for it
    // would not compile.
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
  }
  // Values not listed, such as EINTR or EAGAIN, become a general failure, never ERROR_SUCCESS. EIO
  // gives the same code, so the result alone does not prove a device error.
  return ERROR_GEN_FAILURE;
}
