// The table engine's stores (disk folder, temporary folder, memory, container) behind one file
// interface, and the registry of open stores.
#include "db/storage/ETblFileManage.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Files.h"

namespace {

// Files are reached as streams through stores that hide where the bytes live, and a registry hands
// out one open store for a name and store type. A caller gets a store from TPFSManager, opens
// files on it by name and works through the pointers it gets back. Stores own their file objects
// and the registry owns the stores, so those pointers die when the owner frees the object.
// TAbstractFile builds size, exact reads and writes, copying and reopening out of the few
// operations that each kind of file supplies. The registry's list and last error are guarded by
// one lock, which its methods enter again when they call each other.
constexpr std::int64_t TblCopyBlockSize = 61440;
constexpr std::int32_t faDirectory = 0x10;
constexpr std::int32_t faAnyFile = 0x3F;

std::string TblQuoted(const std::string& S) { return AnsiQuotedStr(S, '"'); }

// "C:\db" becomes "C:\db\". An empty folder stays empty, because a lone backslash would turn a
// relative name into one at the root of the drive.
std::string WithTrailingSeparator(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '\\' || Folder.back() == '/') return Folder;
  return Folder + "\\";
}

// ASCII lower-casing, as the registry compares store names.
std::string LowerAscii(std::string S) {
  // Adding 32 turns 'A' (65) into 'a' (97). Bytes outside A to Z stay as they are, so names that
  // differ only in the case of an accented letter remain different.
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return S;
}

}  // namespace

// One extent holds PageSize times ExtentPageCount bytes: 4096 for dfmCompact, 32768 for dfmNormal
// and 131072 for dfmLarge. A value outside the three throws and leaves both outputs untouched.
void DatabaseFileModeGeometry(TDatabaseFileMode FileMode, std::int32_t& PageSize, std::int32_t& ExtentPageCount) {
  switch (FileMode) {
    case dfmCompact:
      PageSize = 2048;
      ExtentPageCount = 2;
      return;
    case dfmNormal:
      PageSize = 4096;
      ExtentPageCount = 8;
      return;
    case dfmLarge:
      PageSize = 8192;
      ExtentPageCount = 16;
      return;
  }
  throw Exception("TESFSPlainFileSystem.Create - unknown database file mode " + std::to_string(int(FileMode)) + ".");
}

// ---------------------------------------------------------------------------------
// TAbstractFile

TAbstractFile::TAbstractFile(TAbstractPlainFileSystem* FileSystem, std::string FileName, bool ReadOnly, bool Exclusive)
    : FileName(std::move(FileName)), Exclusive(Exclusive), ReadOnly(ReadOnly), FileSystem(FileSystem) {}

// The base setters only record the flag. Disk and container files override this one and
// SetReadOnly, because there the flag takes effect only when the handle is opened again.
void TAbstractFile::SetExclusive(bool Value) { Exclusive = Value; }
void TAbstractFile::SetPosition(std::int64_t Pos) { Seek(Pos, 0); }
std::int64_t TAbstractFile::GetPosition() { return Seek(0, 1); }
void TAbstractFile::SetReadOnly(bool Value) { ReadOnly = Value; }
void TAbstractFile::SetTemporary(bool Value) { Temporary = Value; }

// The size is found by seeking to the end, and the old position is then put back so that callers
// can ask between reads. On a closed file the seeks give -1, and so does this.
std::int64_t TAbstractFile::GetSize() {
  std::int64_t keep = Seek(0, 1);
  std::int64_t size = Seek(0, 2);
  Seek(keep, 0);
  return size;
}

void TAbstractFile::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count == 0 || Read(Buffer, Count) == Count) return;
  // The reason is asked for straight after the short read, since a store can only explain its
  // latest operation.
  const std::string fault = ReadFault();
  throw Exception("TAbstractFile.ReadBuffer - Stream read error" + (fault.empty() ? "" : ": " + fault));
}

// A piece written in part is not counted: if the second of three pieces comes up short, the result
// is 1. The position is left wherever the last write ended.
std::int32_t TAbstractFile::WritePieces(const TESFSWritePiece* Pieces, std::int32_t Count) {
  for (std::int32_t k = 0; k < Count; ++k) {
    SetPosition(Pieces[k].Position);
    if (Write(Pieces[k].Data, Pieces[k].Count) != Pieces[k].Count) return k;
  }
  return std::max(Count, 0);
}

void TAbstractFile::WriteBuffer(const void* Buffer, std::int32_t Count) {
  // A count of zero must not reach Write: on a disk file that would cut the file off at the
  // current position.
  if (Count != 0 && Write(Buffer, Count) != Count) throw Exception("TAbstractFile.WriteBuffer - Stream write error");
}

std::int64_t TAbstractFile::CopyFrom(TAbstractFile& Source, std::int64_t Count) {
  // Zero means the whole source from its start. Any other count is taken from the source's current
  // position, and in both cases the bytes land at this file's own position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  // The buffer is no larger than the copy needs. A count of 100000 goes as 61440 and then 38560
  // bytes; a negative count gives an empty buffer and the loop does not run.
  std::vector<std::uint8_t> block(std::size_t(std::clamp<std::int64_t>(Count, 0, TblCopyBlockSize)));
  for (std::int64_t rest = Count; rest > 0;) {
    std::int32_t n = std::int32_t(std::min<std::int64_t>(std::int64_t(block.size()), rest));
    Source.ReadBuffer(block.data(), n);
    WriteBuffer(block.data(), n);
    rest -= n;
  }
  return Count;
}

// The position is read before Close, as a closed file has none. Open(false) keeps the contents,
// where Open(true) would empty them. If the open throws, the file stays closed.
void TAbstractFile::Reopen() {
  std::int64_t keep = GetPosition();
  Close();
  Open(false);
  SetPosition(keep);
}

// ---------------------------------------------------------------------------------
// TDiskFile

TDiskFile::TDiskFile(TAbstractPlainFileSystem* FileSystem, std::string FileName, bool ReadOnly, bool Exclusive)
    : TAbstractFile(FileSystem, std::move(FileName), ReadOnly, Exclusive) {
  // With any other kind of file system Folder stays empty, and FileName alone is then the path.
  if (auto* disk = dynamic_cast<TDiskPlainFileSystem*>(FileSystem)) Folder = disk->Folder;
}

// The handle has to be closed first: it was opened without delete sharing, so Windows would refuse
// to delete the file while it is open.
TDiskFile::~TDiskFile() {
  Close();
  if (Temporary) DeleteFileA(FullName().c_str());
}

HANDLE TDiskFile::OpenHandle(bool Create, bool AsReadOnly) const {
  DWORD access = AsReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // An exclusive file shares nothing, so a second open of it fails. Otherwise others may read and
  // write, but delete sharing is not given in either case, so the file cannot be deleted or
  // renamed while this handle is open.
  DWORD share = Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD flags = FILE_FLAG_RANDOM_ACCESS | (Temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL);
  // CREATE_ALWAYS empties a file that already exists, while OPEN_EXISTING fails when there is
  // none.
  return CreateFileA(FullName().c_str(), access, share, nullptr, Create ? CREATE_ALWAYS : OPEN_EXISTING, flags,
                     nullptr);
}

// Asks for the access the flags call for, and tries again with read access only when an existing
// file could not be opened for writing. A failed create has no second try.
void TDiskFile::Open(bool Create) {
  Close();
  Handle = OpenHandle(Create, ReadOnly);
  if (Handle != INVALID_HANDLE_VALUE) return;
  if (Create) throw Exception("Cannot create file " + TblQuoted(FullName()));
  if (ReadOnly) throw Exception("Cannot open file " + TblQuoted(FullName()));
  // A file that can only be read is opened read-only, and says so.
  ReadOnly = true;
  Handle = OpenHandle(false, true);
  if (Handle == INVALID_HANDLE_VALUE) {
    // The flag goes back to what the caller asked for, so a later Open tries for write access
    // again.
    ReadOnly = false;
    throw Exception("Cannot open file " + TblQuoted(FullName()));
  }
}

// Can be called repeatedly: the handle is reset to the invalid value, which the other methods take
// to mean closed. Buffered data is flushed while the handle still exists.
void TDiskFile::Close() {
  if (Handle != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(Handle);
    CloseHandle(Handle);
  }
  Handle = INVALID_HANDLE_VALUE;
}

void TDiskFile::Flush() {
  if (Handle != INVALID_HANDLE_VALUE) FlushFileBuffers(Handle);
}

std::int32_t TDiskFile::Read(void* Buffer, std::int32_t Count) {
  if (Handle == INVALID_HANDLE_VALUE || Count <= 0) return 0;
  // The count starts at zero, so a read that fails outright and one at the end of the file both
  // come back short. ReadBuffer turns either into an exception.
  DWORD done = 0;
  ReadFile(Handle, Buffer, DWORD(Count), &done, nullptr);
  return std::int32_t(done);
}

std::int32_t TDiskFile::Write(const void* Buffer, std::int32_t Count) {
  if (Handle == INVALID_HANDLE_VALUE || Count < 0) return 0;
  if (Count == 0) {
    // A write of nothing ends the file at the current position.
    SetEndOfFile(Handle);
    return 0;
  }
  DWORD done = 0;
  WriteFile(Handle, Buffer, DWORD(Count), &done, nullptr);
  return std::int32_t(done);
}

// Returns the new position, or -1 when the file is closed or Windows refuses the move.
std::int64_t TDiskFile::Seek(std::int64_t Offset, int Origin) {
  if (Handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER distance, result;
  distance.QuadPart = Offset;
  DWORD method = Origin == 0 ? FILE_BEGIN : Origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(Handle, distance, &result, method)) return -1;
  return result.QuadPart;
}

void TDiskFile::SetSize(std::int64_t Size) {
  // SetEndOfFile works at the file pointer, so the pointer is moved to the wanted size first. The
  // position is therefore left at the new end, whether the file grew or shrank.
  if (Seek(Size, 0) != Size || !SetEndOfFile(Handle)) RaiseLastOSError();
}

void TDiskFile::SetExclusive(bool Value) {
  if (Value == Exclusive) return;
  // The flag must change before Reopen, because OpenHandle chooses the sharing mode from it.
  Exclusive = Value;
  Reopen();
}

// Asking for false does not guarantee a writable file: Open sets ReadOnly back to true when only
// read access can be had. Callers should look at the flag afterwards.
void TDiskFile::SetReadOnly(bool Value) {
  if (Value == ReadOnly) return;
  ReadOnly = Value;
  Reopen();
}

// ---------------------------------------------------------------------------------
// TMemoryFile

TMemoryFile::~TMemoryFile() { Close(); }

// Each creation starts with a new, empty stream at position 0. There is nothing to open otherwise,
// since the bytes exist only inside the object.
void TMemoryFile::Open(bool Create) {
  if (!Create) throw Exception("TMemoryFile.Open - File cannot be open, only creation is available.");
  Stream = std::make_unique<TStreamData>();
}

// Closing drops the contents as well, which is why the memory store does not close files when
// asked to.
void TMemoryFile::Close() { Stream.reset(); }
void TMemoryFile::Flush() {}

std::int32_t TMemoryFile::Read(void* Buffer, std::int32_t Count) {
  if (!Stream || Count <= 0) return 0;
  std::int64_t size = std::int64_t(Stream->Bytes.size());
  // Seek may leave the position beyond the end. Without this test the remaining length below would
  // be negative.
  if (Stream->Position >= size) return 0;
  // With 100 bytes held and the position at 90, a request for 20 gives 10.
  std::int32_t n = std::int32_t(std::min<std::int64_t>(Count, size - Stream->Position));
  std::memcpy(Buffer, Stream->Bytes.data() + Stream->Position, std::size_t(n));
  Stream->Position += n;
  return n;
}

std::int32_t TMemoryFile::Write(const void* Buffer, std::int32_t Count) {
  if (!Stream || Count <= 0) return 0;
  std::int64_t end = Stream->Position + Count;
  // Writing past the end fills the gap with zeros: with 10 bytes held, 5 bytes written at position
  // 20 make the size 25, and bytes 10 to 19 are zero.
  if (end > std::int64_t(Stream->Bytes.size())) Stream->Bytes.resize(std::size_t(end), 0);
  std::memcpy(Stream->Bytes.data() + Stream->Position, Buffer, std::size_t(Count));
  Stream->Position = end;
  return Count;
}

std::int64_t TMemoryFile::Seek(std::int64_t Offset, int Origin) {
  if (!Stream) return -1;
  std::int64_t target = Stream->Position;
  if (Origin == 0) target = Offset;
  if (Origin == 1) target = Stream->Position + Offset;
  if (Origin == 2) target = std::int64_t(Stream->Bytes.size()) + Offset;
  // A target before the start is ignored and the unchanged position is returned, where a disk file
  // would return -1.
  if (target >= 0) Stream->Position = target;
  return Stream->Position;
}

void TMemoryFile::SetSize(std::int64_t Size) {
  if (!Stream) throw Exception("TMemoryFile.SetSize - File is not open.");
  Stream->Bytes.resize(std::size_t(std::max<std::int64_t>(Size, 0)), 0);
  // After shrinking, the position is pulled back to the new end. Growing leaves it where it was. A
  // negative size counts as zero.
  Stream->Position = std::min<std::int64_t>(Stream->Position, std::int64_t(Stream->Bytes.size()));
}

// ---------------------------------------------------------------------------------
// TESFSFile

TESFSFile::TESFSFile(TESingleFileSystem* Container, bool ReadOnly, bool Exclusive, std::string FileName,
                     TAbstractPlainFileSystem* FileSystem)
    : TAbstractFile(FileSystem, std::move(FileName), ReadOnly, Exclusive), Container(Container) {}

// Closing goes through Container, so the container must outlive its files.
TESFSFile::~TESFSFile() { Close(); }

void TESFSFile::Open(bool Create) {
  Close();
  // The value 2 adds write access, and 0x10 or 0x40 is chosen by Exclusive. A shared file opened
  // for writing gets 0x42, an exclusive one for reading gets 0x10.
  auto mode = [&](bool AsReadOnly) { return std::uint16_t((AsReadOnly ? 0 : 2) | (Exclusive ? 0x10 : 0x40)); };
  const std::string path = Prefix + FileName;
  // In a container another process writes, files are only read: the table opens read-only.
  if (!Create && !ReadOnly && Container->PFM && Container->PFM->WrittenElsewhere) {
    ReadOnly = true;
    ReadOnlyReason = WrittenElsewhereMessage(Container->FileName);
  }
  Handle = Container->FileOpen(path, Create ? ESFS_MODE_CREATE : mode(ReadOnly));
  // Each open starts the mark afresh. A created file counts as changed at once, even if nothing is
  // written to it.
  Changed = Create;
  if (Handle >= 0) return;
  Handle = -1;
  if (Create) throw Exception("Cannot create file " + TblQuoted(path));
  if (ReadOnly) throw Exception("Cannot open file " + TblQuoted(path));
  // The same second try as for a disk file: read access only, with the flag put back if that fails
  // too.
  ReadOnly = true;
  Handle = Container->FileOpen(path, mode(true));
  if (Handle < 0) {
    Handle = -1;
    ReadOnly = false;
    throw Exception("Cannot open file " + TblQuoted(path));
  }
}

void TESFSFile::Close() {
  if (Handle >= 0) {
    // The sync needs a live handle, so it comes before FileClose.
    if (SyncOnClose) Container->FileFlush(Handle);
    Container->FileClose(Handle);
  }
  Handle = -1;
}

void TESFSFile::Flush() { Container->FileFlush(Handle); }

std::int32_t TESFSFile::Read(void* Buffer, std::int32_t Count) { return Container->FileRead(Handle, Buffer, Count); }

std::int32_t TESFSFile::Write(const void* Buffer, std::int32_t Count) {
  Changed = true;
  return Container->FileWrite(Handle, Buffer, Count);
}

std::int32_t TESFSFile::WritePieces(const TESFSWritePiece* Pieces, std::int32_t Count) {
  // Set before the attempt, so that a write that fails part way still counts as a change.
  Changed = true;
  const std::int32_t written = Container->FileWritePieces(Handle, Pieces, Count);
  // A negative result means the container did not take the pieces as a batch. They are then
  // written one by one, and the count comes from there.
  return written >= 0 ? written : TAbstractFile::WritePieces(Pieces, Count);
}

std::int32_t TESFSFile::ReadUnit() const {
  // Without a pager the base class's 4096 applies. The page's data size is raised to at least 512.
  return Container && Container->PFM ? std::max(Container->PFM->GetPageDataSize(), 512) : TAbstractFile::ReadUnit();
}

// FileSeek takes the origin before the offset, the reverse of this method's order.
std::int64_t TESFSFile::Seek(std::int64_t Offset, int Origin) { return Container->FileSeek(Handle, Origin, Offset); }

std::string TESFSFile::ReadFault() const {
  std::string what;
  // Only these four page errors count as damage. For any other state the answer is empty, and
  // ReadBuffer then raises its message without a reason.
  switch (Container->LastError) {
    case ESFS_ERR_PAGE_HEADER_READ: what = "a page header cannot be read"; break;
    case ESFS_ERR_PAGE_DATA_READ: what = "a page is cut short"; break;
    case ESFS_ERR_PAGE_CHECKSUM: what = "a page fails its checksum"; break;
    case ESFS_ERR_PAGE_DECRYPT: what = "a page cannot be decrypted"; break;
    default: return {};
  }
  if (!Container->LastErrorMessage.empty()) what += " (" + Container->LastErrorMessage + ")";
  return "the file " + TblQuoted(Prefix + FileName) + " of the container \"" + Container->PFM->FileName +
      "\" is damaged: " + what;
}

void TESFSFile::SetSize(std::int64_t Size) {
  Changed = true;
  if (Container->FileSetSize(Handle, Size) < 0)
    throw Exception("TESFSFile.SetSize - cannot set the size of " + TblQuoted(Prefix + FileName) + ", code " +
                    std::to_string(Container->LastError));
}

void TESFSFile::SetExclusive(bool Value) {
  if (Value == Exclusive) return;
  // Open builds the container mode from this flag, so it has to be set before the reopen.
  Exclusive = Value;
  Reopen();
}

// In a container that another process writes, a request for false ends with ReadOnly true again,
// because Open puts it back and records the reason.
void TESFSFile::SetReadOnly(bool Value) {
  if (Value == ReadOnly) return;
  ReadOnly = Value;
  Reopen();
}

// ---------------------------------------------------------------------------------
// TAbstractPlainFileSystem

TAbstractPlainFileSystem::TAbstractPlainFileSystem(std::string Name, std::uint8_t StoreType)
    : Name(std::move(Name)), StoreType(StoreType) {}

TAbstractPlainFileSystem::~TAbstractPlainFileSystem() = default;

// Letter case is ignored. The pointer still belongs to the store, and null means that no file of
// this name is open.
TAbstractFile* TAbstractPlainFileSystem::FindOpenFile(const std::string& FileName) const {
  for (const auto& f : Files)
    if (AnsiSameText(f->FileName, FileName)) return f.get();
  return nullptr;
}

// The returned pointer stays good when the list grows, since only the owning pointers move and not
// the file objects.
TAbstractFile* TAbstractPlainFileSystem::AddFile(std::unique_ptr<TAbstractFile> File) {
  Files.push_back(std::move(File));
  return Files.back().get();
}

void TAbstractPlainFileSystem::FreeFile(TAbstractFile* File) {
  // A pointer that is not in the list, null included, is ignored.
  auto it = std::find_if(Files.begin(), Files.end(), [&](const auto& f) { return f.get() == File; });
  if (it == Files.end()) return;
  // The object is taken out of the list first and destroyed at the end of the method, so its
  // destructor runs when the list no longer contains it.
  std::unique_ptr<TAbstractFile> gone = std::move(*it);
  Files.erase(it);
}

// ---------------------------------------------------------------------------------
// Disk store

TDiskPlainFileSystem::TDiskPlainFileSystem(const std::string& Folder, std::uint8_t StoreType)
    : TAbstractPlainFileSystem(Folder, StoreType), Folder(WithTrailingSeparator(Folder)) {}

std::string TDiskPlainFileSystem::GetFullName(const std::string& FileName) const {
  return WithTrailingSeparator(Folder) + FileName;
}

TAbstractFile* TDiskPlainFileSystem::OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) {
  if (FindOpenFile(FileName))
    throw Exception("TDiskPlainFileSystem.OpenFile - File " + TblQuoted(GetFullName(FileName)) + " is already open.");
  auto file = std::make_unique<TDiskFile>(this, FileName, ReadOnly, Exclusive);
  // The file joins the list only after a successful open. If Open throws, the object is freed and
  // the store is unchanged.
  file->Open(Create);
  return AddFile(std::move(file));
}

void TDiskPlainFileSystem::CloseFile(TAbstractFile* File) { FreeFile(File); }

// Gives false for a file still open through this store, because its handle does not share
// deletion.
bool TDiskPlainFileSystem::DeleteFile(const std::string& FileName) {
  return DeleteFileA(GetFullName(FileName).c_str()) != FALSE;
}

// MoveFileA does not overwrite, so an existing file of the new name makes this return false.
bool TDiskPlainFileSystem::RenameFile(const std::string& OldName, const std::string& NewName) {
  return MoveFileA(GetFullName(OldName).c_str(), GetFullName(NewName).c_str()) != FALSE;
}

// A folder of the given name does not count as a file.
bool TDiskPlainFileSystem::FileExists(const std::string& FileName) {
  DWORD a = GetFileAttributesA(GetFullName(FileName).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void TDiskPlainFileSystem::GetFileNames(const std::string& Extension, TStrings& Names) {
  Names.Clear();
  WIN32_FIND_DATAA data;
  // Extension carries its own dot: ".dat" searches for "*.dat" and lists "orders.dat" as "orders".
  HANDLE h = FindFirstFileA((Folder + "*" + Extension).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop, continue jumps to the condition, so the search still moves on to the
    // next entry.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    Names.Add(ChangeFileExt(data.cFileName, ""));
  } while (FindNextFileA(h, &data));
  FindClose(h);
}

// ---------------------------------------------------------------------------------
// Temporary store

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(const std::string& Folder)
    : TDiskPlainFileSystem(Folder, pfsTemporaryStore) {}

// A name that is still open gives the same object back, rewound and, for a create, emptied.
// Exclusive and ReadOnly then have no effect; they count only for a new file.
TAbstractFile* TTemporaryPlainFileSystem::OpenFile(const std::string& FileName, bool Create, bool Exclusive,
                                                   bool ReadOnly) {
  if (TAbstractFile* open = FindOpenFile(FileName)) {
    if (Create) open->SetSize(0);
    open->SetPosition(0);
    return open;
  }
  auto file = std::make_unique<TDiskFile>(this, FileName, ReadOnly, Exclusive);
  // Must precede Open, which picks the file attribute from this flag. The destructor also relies
  // on it to delete the file.
  file->SetTemporary(true);
  file->Open(Create);
  return AddFile(std::move(file));
}

// Temporary files stay open until they are deleted or the store goes.
void TTemporaryPlainFileSystem::CloseFile(TAbstractFile*) {}

bool TTemporaryPlainFileSystem::DeleteFile(const std::string& FileName) {
  bool wasOpen = false;
  if (TAbstractFile* open = FindOpenFile(FileName)) {
    FreeFile(open);  // closing a temporary file deletes it
    wasOpen = true;
  }
  // Freeing the object has already removed the file, and a second delete would report failure. The
  // ordinary delete runs when the file was not open or is still on disk.
  if (wasOpen && !TDiskPlainFileSystem::FileExists(FileName)) return true;
  return TDiskPlainFileSystem::DeleteFile(FileName);
}

bool TTemporaryPlainFileSystem::RenameFile(const std::string& OldName, const std::string& NewName) {
  TAbstractFile* open = FindOpenFile(OldName);
  if (!open) return TDiskPlainFileSystem::RenameFile(OldName, NewName);
  // Freeing the open file would delete it before it could be renamed: it is closed
  // (still temporary), renamed, and opened again under the new name.
  std::int64_t position = open->GetPosition();
  open->Close();
  bool ok = TDiskPlainFileSystem::RenameFile(OldName, NewName);
  // The name changes only on success, so the open below finds the file under whichever name it now
  // has.
  if (ok) open->FileName = NewName;
  open->Open(false);
  open->SetPosition(position);
  return ok;
}

// ---------------------------------------------------------------------------------
// Memory store

TMemoryPlainFileSystem::TMemoryPlainFileSystem(const std::string& Name)
    : TAbstractPlainFileSystem(Name, pfsMemoryStore) {}

// Contents survive between opens because the object stays in the list. Opening an unknown name
// without Create throws in TMemoryFile::Open, and nothing is added.
TAbstractFile* TMemoryPlainFileSystem::OpenFile(const std::string& FileName, bool Create, bool Exclusive,
                                                bool ReadOnly) {
  if (TAbstractFile* open = FindOpenFile(FileName)) {
    if (Create) open->SetSize(0);
    open->SetPosition(0);
    // The latest caller's choice replaces the earlier one, while Exclusive keeps its first value.
    open->ReadOnly = ReadOnly;
    return open;
  }
  auto file = std::make_unique<TMemoryFile>(this, FileName, ReadOnly, Exclusive);
  file->Open(Create);
  return AddFile(std::move(file));
}

// The bytes live in the file object, so freeing it here would lose them. They stay until
// DeleteFile or the end of the store.
void TMemoryPlainFileSystem::CloseFile(TAbstractFile*) {}

bool TMemoryPlainFileSystem::DeleteFile(const std::string& FileName) {
  TAbstractFile* open = FindOpenFile(FileName);
  if (!open) return false;
  // Pointers that OpenFile gave out for this file are invalid from here on.
  FreeFile(open);
  return true;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& OldName, const std::string& NewName) {
  TAbstractFile* open = FindOpenFile(OldName);
  if (!open) return false;
  // Never two files of one name: the second would be unreachable.
  TAbstractFile* other = FindOpenFile(NewName);
  // Finding the same file again is allowed, so "Data" can be renamed to "DATA" although the lookup
  // ignores case.
  if (other && other != open) return false;
  open->FileName = NewName;
  return true;
}

bool TMemoryPlainFileSystem::FileExists(const std::string& FileName) { return FindOpenFile(FileName) != nullptr; }

void TMemoryPlainFileSystem::GetFileNames(const std::string& Extension, TStrings& Names) {
  Names.Clear();
  for (const auto& f : Files)
    if (AnsiSameText(ExtractFileExt(f->FileName), Extension)) Names.Add(ChangeFileExt(f->FileName, ""));
}

// ---------------------------------------------------------------------------------
// Container store

TESFSPlainFileSystem::TESFSPlainFileSystem(const std::string& FileName, const std::string& Password,
                                           std::uint8_t StoreType, TDatabaseFileMode FileMode, bool ReadOnly,
                                           bool InMemory, bool CreateNew)
    : TAbstractPlainFileSystem(FileName, StoreType), ReadOnly(ReadOnly), InMemory(InMemory) {
  // CreateNew wins over ReadOnly. The 0x22 for writing includes the bit 2 that TESFSFile also uses
  // for write access.
  std::uint16_t mode = CreateNew ? ESFS_MODE_CREATE : ReadOnly ? 0x40 : 0x22;
  std::int32_t pageSize = 0, extent = 0;
  // An unknown mode throws here, before the container is opened or created.
  DatabaseFileModeGeometry(FileMode, pageSize, extent);
  Container = std::make_unique<TESingleFileSystem>(FileName, mode, InMemory, Password, "", "", pageSize, extent, -1);
  Container->DIR->SetDirThreshold(extent);
}

// The order must be explicit: Files belongs to the base class and would otherwise be destroyed
// after Container, and each file's Close would then call a container that is gone.
TESFSPlainFileSystem::~TESFSPlainFileSystem() {
  // The files hold handles of the container: they go first.
  Files.clear();
  Container.reset();
}

TAbstractFile* TESFSPlainFileSystem::OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) {
  if (FindOpenFile(FileName))
    throw Exception("TESFSPlainFileSystem.OpenFile - File " + TblQuoted(FileName) + " is already open.");
  auto file = std::make_unique<TESFSFile>(Container.get(), ReadOnly, Exclusive, FileName, this);
  file->Open(Create);
  return AddFile(std::move(file));
}

void TESFSPlainFileSystem::CloseFile(TAbstractFile* File) { FreeFile(File); }

bool TESFSPlainFileSystem::DeleteFile(const std::string& FileName) { return Container->DeleteFile(FileName); }

bool TESFSPlainFileSystem::RenameFile(const std::string& OldName, const std::string& NewName) {
  return Container->RenameFile(OldName, NewName);
}

bool TESFSPlainFileSystem::FileExists(const std::string& FileName) { return Container->FileExists(FileName); }

void TESFSPlainFileSystem::GetFileNames(const std::string& Extension, TStrings& Names) {
  Names.Clear();
  TESFSSearchRec rec;
  // A result of 0 means an entry was found. Anything else ends the loop, also when the first
  // search finds nothing.
  for (std::int32_t r = Container->FindFirst("\\*" + Extension, faAnyFile, rec); r == 0; r = Container->FindNext(rec)) {
    if (rec.Attr & faDirectory) continue;
    std::string name = ChangeFileExt(rec.Name, "");
    // A name the search yields twice after its extension is removed is listed once.
    if (Names.IndexOf(name) < 0) Names.Add(name);
  }
  Container->FindClose(rec);
}

// ---------------------------------------------------------------------------------
// TPFSManager

TPFSManager::TPFSManager() : Section(AllocCriticalSection()) { InitCriticalSection(Section.get()); }

TPFSManager::~TPFSManager() {
  // The stores go while the critical section still exists, and the section is torn down last.
  Stores.clear();
  DoneCriticalSection(Section.get());
  FreeCriticalSection(Section);
}

void TPFSManager::Lock() {
  LockCriticalSection(Section.get());
  // The counter changes only while the section is held, here and in Unlock, so it needs no
  // protection of its own. It rises above 1 when one locked method calls another on the same
  // thread.
  ++LockDepth;
}

void TPFSManager::Unlock() {
  --LockDepth;
  UnlockCriticalSection(Section.get());
}

namespace {

// Holds the registry's lock for a scope and lets go on early returns and exceptions too. Copying
// is barred because a copy would unlock a second time.
class TPFSLock {
public:
  explicit TPFSLock(TPFSManager& M) : M_(M) { M_.Lock(); }
  ~TPFSLock() { M_.Unlock(); }
  TPFSLock(const TPFSLock&) = delete;
  TPFSLock& operator=(const TPFSLock&) = delete;

private:
  TPFSManager& M_;
};

}  // namespace

TAbstractPlainFileSystem* TPFSManager::FindPFSHandle(const std::string& Name, std::uint8_t StoreType) {
  TPFSLock lock(*this);
  const std::string key = LowerAscii(Name);
  // The newest store is looked at first. The type is part of the match, so a disk store and a
  // temporary store on the same folder are separate entries. Names are compared as given: "C:\db"
  // and "C:\db\" differ.
  for (auto it = Stores.rbegin(); it != Stores.rend(); ++it)
    if ((*it)->StoreType == StoreType && LowerAscii((*it)->Name) == key) return it->get();
  return nullptr;
}

// Checks the ground and makes the store but does not register it. Null comes with LastOpenError
// already set, while other failures leave as exceptions. ReadOnly may be turned on for the caller.
std::unique_ptr<TAbstractPlainFileSystem> TPFSManager::BuildStore(const std::string& Name, const std::string& Password,
                                                                  std::uint8_t StoreType, bool& ReadOnly, bool InMemory,
                                                                  TDatabaseFileMode FileMode) {
  switch (StoreType) {
    case pfsDiskStore: return std::make_unique<TDiskPlainFileSystem>(Name, pfsDiskStore);
    case pfsMemoryStore: return std::make_unique<TMemoryPlainFileSystem>(Name);
    case pfsTemporaryStore: return std::make_unique<TTemporaryPlainFileSystem>(Name);
    case pfsContainerStore: {
      DWORD attributes = GetFileAttributesA(Name.c_str());
      // The container file must exist already, also with InMemory set. New ones come from
      // CreateContainer.
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LastOpenError = pfsErrNotFound;
        LastErrorMessage = "File " + TblQuoted(Name) + " not found";
        return nullptr;
      }
      if (!ReadOnly) {
        // This trial open asks to write and lets others only read, so it fails if the file cannot
        // be written or someone else has it open for writing. The container is then opened for
        // reading.
        core::UniqueHandle probe{CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!probe) {
          ReadOnly = true;
        } else {
          // The trial handle would stand in the way of the container's own open for writing, so it
          // is closed first.
          probe.Close();
          // The attributes are written back unchanged. Only the success matters, as a sign that
          // they may be set.
          if ((attributes & FILE_ATTRIBUTE_READONLY) || !SetFileAttributesA(Name.c_str(), attributes)) ReadOnly = true;
        }
      }
      return std::make_unique<TESFSPlainFileSystem>(Name, Password, pfsContainerStore, FileMode, ReadOnly, InMemory,
                                                    false);
    }
    default: throw Exception("TPFSManager.GetPFSHandle - Unsuuported file store mode.");
  }
}

TAbstractPlainFileSystem* TPFSManager::GetPFSHandle(const std::string& Name, const std::string& Password,
                                                    std::uint8_t StoreType, bool& ReadOnly, bool InMemory,
                                                    TDatabaseFileMode FileMode) {
  TPFSLock lock(*this);
  // Cleared at the start, so that the error found afterwards belongs to this call.
  LastOpenError = pfsErrNone;
  LastErrorMessage.clear();
  if (TAbstractPlainFileSystem* found = FindPFSHandle(Name, StoreType)) {
    // The caller learns how the open container really works, whatever was asked for. InMemory and
    // FileMode matter only when a store is built.
    if (auto* container = dynamic_cast<TESFSPlainFileSystem*>(found)) ReadOnly = container->ReadOnly;
    return found;
  }
  try {
    std::unique_ptr<TAbstractPlainFileSystem> store =
        BuildStore(Name, Password, StoreType, ReadOnly, InMemory, FileMode);
    if (!store) return nullptr;
    Stores.push_back(std::move(store));
    return Stores.back().get();
  } catch (const EESFSInvalidPassword& e) {
    // The two specific handlers stand before the one for std::exception because C++ takes the
    // first that fits.
    LastOpenError = pfsErrInvalidPassword;
    LastErrorMessage = e.Message;
  } catch (const EESFSWrittenElsewhere& e) {
    LastOpenError = pfsErrWrittenElsewhere;
    LastErrorMessage = e.Message;
  } catch (const std::exception& e) {
    LastOpenError = pfsErrFailed;
    LastErrorMessage = e.what();
  }
  return nullptr;
}

// Destroys the store and with it the files still open in it, so pointers to either are invalid
// afterwards. An unknown name is ignored. The store is freed before the lock is released, as
// locals go in reverse order.
void TPFSManager::CloseContainer(const std::string& Name, bool InMemory) {
  TPFSLock lock(*this);
  (void)InMemory;
  TAbstractPlainFileSystem* found = FindPFSHandle(Name, pfsContainerStore);
  if (!found) return;
  auto it = std::find_if(Stores.begin(), Stores.end(), [&](const auto& s) { return s.get() == found; });
  std::unique_ptr<TAbstractPlainFileSystem> gone = std::move(*it);
  Stores.erase(it);
}

bool TPFSManager::CreateContainer(const std::string& Name, const std::string& Password, bool InMemory,
                                  TDatabaseFileMode FileMode) {
  TPFSLock lock(*this);
  LastOpenError = pfsErrNone;
  LastErrorMessage.clear();
  try {
    // An open container of this name is closed first, so its handle cannot block the creation and
    // the list does not get two entries. It stays closed if the creation then fails.
    CloseContainer(Name, InMemory);
    Stores.push_back(
        std::make_unique<TESFSPlainFileSystem>(Name, Password, pfsContainerStore, FileMode, false, InMemory, true));
    // A container on disk is closed again and has to be opened with GetPFSHandle. One in memory
    // stays registered, where GetPFSHandle finds it before it looks for a file on disk.
    if (!InMemory) CloseContainer(Name, InMemory);
    return true;
  } catch (const std::exception& e) {
    LastOpenError = pfsErrFailed;
    LastErrorMessage = e.what();
    return false;
  }
}
