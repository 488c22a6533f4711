// Streams over the platform's files, and the file forms of the lists and streams.
#include <algorithm>
#include <climits>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------
// THandleStream

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t total = 0;
  auto* p = static_cast<char*>(Buffer);
  while (total < Count) {
    // The Windows call takes a 32-bit count, so a large request is split into pieces of at most 1
    // GB (1 << 30 bytes).
    DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(Count - total, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handle_, p + total, chunk, &got, nullptr)) break;
    total += got;
    if (got < chunk) break;  // end of file
  }
  // A failed or short read isn't raised here. The caller gets the number of bytes that did arrive,
  // which may be 0.
  return total;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  std::int64_t total = 0;
  auto* p = static_cast<const char*>(Buffer);
  while (total < Count) {
    DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(Count - total, 1 << 30));
    DWORD put = 0;
    BOOL ok = WriteFile(handle_, p + total, chunk, &put, nullptr);
    // Added before the result is checked, so bytes written by a partly failed call still count in
    // the total.
    total += put;
    if (!ok || put < chunk) break;
  }
  return total;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, int Origin) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = Offset;
  // Any origin other than the first two is taken as the end of the file.
  DWORD method = Origin == soFromBeginning ? FILE_BEGIN : Origin == soFromCurrent ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle_, distance, &position, method)) return -1;
  return position.QuadPart;
}

std::int64_t THandleStream::Size() {
  LARGE_INTEGER size;
  // If the system can't give a size for this handle, the base class's way of finding it is used.
  if (!GetFileSizeEx(handle_, &size)) return TStream::Size();
  return size.QuadPart;
}

void THandleStream::SetSize(std::int64_t NewSize) {
  std::int64_t position = Position();
  if (Seek(NewSize, soFromBeginning) != NewSize || !SetEndOfFile(handle_)) {
    // Saved before the Seek below, which makes another system call and could replace the error
    // code.
    DWORD error = GetLastError();
    Seek(position, soFromBeginning);
    RaiseLastOSError(error);
  }
  // The size was set by moving the file pointer, so the old position is put back, cut to the new
  // end: position 100 in a file cut to 40 becomes 40.
  Seek(std::min(position, NewSize), soFromBeginning);
}

// ---------------------------------------------------------------------------------
// TFileStream

namespace {
DWORD ShareOf(WORD mode) {
  // The sharing mode sits in bits 4 to 7: 0x20 gives 2, which lets others read but not write.
  switch ((mode & 0xF0) >> 4) {
    case 2: return FILE_SHARE_READ;
    case 3: return FILE_SHARE_WRITE;
    case 4: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // compatible and exclusive
  }
}
}  // namespace

TFileStream::TFileStream(const std::string& FileName, WORD Mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(FileName) {
  // All bits of fmCreate must be set, as an open mode may share some of them.
  if ((Mode & fmCreate) == fmCreate) {
    handle_ = CreateFileA(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, ShareOf(Mode), nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, SystemErrorMessage(GetLastError())}));
    return;
  }
  static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  // The low two bits pick the access: 0 reads, 1 writes, 2 does both. The value 3 has no table
  // entry and falls back to reading.
  DWORD access = (Mode & 3) < 3 ? kAccess[Mode & 3] : GENERIC_READ;
  handle_ =
      CreateFileA(FileName.c_str(), access, ShareOf(Mode), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, SystemErrorMessage(GetLastError())}));
}

TFileStream::TFileStream(const std::u16string& FileName, WORD Mode) : TFileStream(WideToAnsi(FileName), Mode) {}

TFileStream::~TFileStream() {
  // The handle belongs to this object, so code that borrows it must not close it.
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---------------------------------------------------------------------------------
// File forms

void TStrings::LoadFromFile(const std::string& FileName) {
  // Other programs may read the file meanwhile but not write it. The local stream closes the file
  // on return, also when loading throws.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  // Creating empties an existing file at once, so its old content is gone even if SaveToStream
  // then fails.
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}
