// The stores through which the table engine reaches its files: a folder on disk, a
// folder of temporary files, memory, or a container; and the process's registry of
// open stores. Every file offers the same stream operations wherever it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblEngine_Locks.h"
#include "db/storage/ESingleFileSystem.h"
#include "platform/core/WinTypes.h"
#include "platform/rtl/Classes.h"

// Store types.
constexpr std::uint8_t pfsDiskStore = 1;
constexpr std::uint8_t pfsContainerStore = 2;
constexpr std::uint8_t pfsMemoryStore = 3;
constexpr std::uint8_t pfsTemporaryStore = 4;

class TAbstractPlainFileSystem;

// Positions and sizes are 64-bit; counts of one transfer are 32-bit.
class TAbstractFile : public TObject {
public:
  TAbstractFile(TAbstractPlainFileSystem* FileSystem, std::string FileName, bool ReadOnly, bool Exclusive);
  ~TAbstractFile() override = default;
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;
  std::string ClassName() const override { return "TAbstractFile"; }

  virtual void SetExclusive(bool Value);
  virtual void SetPosition(std::int64_t Pos);
  virtual std::int64_t GetPosition();
  virtual void SetReadOnly(bool Value);
  virtual void SetSize(std::int64_t Size) = 0;
  virtual std::int64_t GetSize();
  virtual void SetTemporary(bool Value);
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual void Open(bool Create) = 0;
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  // Origin 0 from the start, 1 from the position, 2 from the end.
  virtual std::int64_t Seek(std::int64_t Offset, int Origin) = 0;
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;

  // Writes pieces sorted by position, none overlapping another, each inside the file;
  // returns how many leading pieces are written whole (Count when all). One by one here;
  // a container file writes all of them in one pass over its pages.
  virtual std::int32_t WritePieces(const TESFSWritePiece* Pieces, std::int32_t Count);
  // True when WritePieces reads and writes each page of the pieces once: gaps between
  // pieces then cost nothing, and filling them would only add reads.
  virtual bool GathersPieces() const { return false; }
  // The fewest bytes one read of the host file takes: reading less costs as much.
  virtual std::int32_t ReadUnit() const { return 4096; }
  // Why the last Read gave fewer bytes than asked, in words naming the file, when the
  // store knows a fault (a damaged page); empty when it only met the file's end.
  virtual std::string ReadFault() const { return {}; }
  // Raises "TAbstractFile.ReadBuffer - Stream read error" when fewer than Count bytes
  // come, followed by ReadFault() when the store knows why.
  void ReadBuffer(void* Buffer, std::int32_t Count);
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  std::int64_t CopyFrom(TAbstractFile& Source, std::int64_t Count);
  void Reopen();

  std::string FileName;
  bool Exclusive;
  bool ReadOnly;
  bool Temporary = false;
  // Why the file was opened for reading only where writing was asked (empty when it was
  // not, or for no reason a user can act on): the refusal of a later write.
  std::string ReadOnlyReason;
  TAbstractPlainFileSystem* FileSystem;
};

class TDiskFile : public TAbstractFile {
public:
  TDiskFile(TAbstractPlainFileSystem* FileSystem, std::string FileName, bool ReadOnly, bool Exclusive);
  // A temporary file is deleted here, when its object goes: until then it can be
  // reached by name, also across a Reopen.
  ~TDiskFile() override;
  std::string ClassName() const override { return "TDiskFile"; }

  void SetExclusive(bool Value) override;
  void SetReadOnly(bool Value) override;
  void SetSize(std::int64_t Size) override;
  void Close() override;
  void Flush() override;
  void Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;

  std::string FullName() const { return Folder + FileName; }

  std::string Folder;
  HANDLE Handle = INVALID_HANDLE_VALUE;

private:
  HANDLE OpenHandle(bool Create, bool AsReadOnly) const;
};

class TMemoryFile : public TAbstractFile {
public:
  using TAbstractFile::TAbstractFile;
  ~TMemoryFile() override;
  std::string ClassName() const override { return "TMemoryFile"; }

  void SetSize(std::int64_t Size) override;
  void Close() override;
  void Flush() override;
  void Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;

  struct TStreamData {
    std::vector<std::uint8_t> Bytes;
    std::int64_t Position = 0;
  };
  std::unique_ptr<TStreamData> Stream;  // null while closed
};

class TESFSFile : public TAbstractFile {
public:
  TESFSFile(TESingleFileSystem* Container, bool ReadOnly, bool Exclusive, std::string FileName,
            TAbstractPlainFileSystem* FileSystem);
  ~TESFSFile() override;
  std::string ClassName() const override { return "TESFSFile"; }

  void SetExclusive(bool Value) override;
  void SetReadOnly(bool Value) override;
  void SetSize(std::int64_t Size) override;
  void Close() override;
  void Flush() override;
  void Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int32_t WritePieces(const TESFSWritePiece* Pieces, std::int32_t Count) override;
  bool GathersPieces() const override { return true; }
  std::int32_t ReadUnit() const override;  // a container page's data
  // The container's page fault of the last read, naming this file and the container.
  std::string ReadFault() const override;

  TESingleFileSystem* Container;
  std::string Prefix;
  std::int32_t Handle = -1;
  // A close syncs the container unless its owner cleared this: a table whose last flush
  // synced everything its state needs (what it writes after, its index save, checks
  // itself on the next open) would otherwise pay a second sync for each statement.
  bool SyncOnClose = true;
  // Whether this handle made or changed the file (created it, wrote, set its size). Its
  // owner may then leave the close's sync out for a file it only read (the close syncs
  // what other handles wrote too, which their own closes sync).
  bool Changed = false;
};

// ---------------------------------------------------------------------------------
// Stores

class TAbstractPlainFileSystem : public TObject {
public:
  TAbstractPlainFileSystem(std::string Name, std::uint8_t StoreType);
  ~TAbstractPlainFileSystem() override;
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  virtual TAbstractFile* OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) = 0;
  virtual void CloseFile(TAbstractFile* File) = 0;
  virtual bool DeleteFile(const std::string& FileName) = 0;
  virtual bool RenameFile(const std::string& OldName, const std::string& NewName) = 0;
  virtual bool FileExists(const std::string& FileName) = 0;
  virtual void GetFileNames(const std::string& Extension, TStrings& Names) = 0;

  TAbstractFile* FindOpenFile(const std::string& FileName) const;

  std::string Name;
  std::uint8_t StoreType;
  std::vector<std::unique_ptr<TAbstractFile>> Files;  // the open files, owned

protected:
  TAbstractFile* AddFile(std::unique_ptr<TAbstractFile> File);
  // Frees the file object (which closes it) and takes it off the list.
  void FreeFile(TAbstractFile* File);
};

class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
public:
  TDiskPlainFileSystem(const std::string& Folder, std::uint8_t StoreType = pfsDiskStore);
  std::string ClassName() const override { return "TDiskPlainFileSystem"; }

  TAbstractFile* OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) override;
  void CloseFile(TAbstractFile* File) override;
  bool DeleteFile(const std::string& FileName) override;
  bool RenameFile(const std::string& OldName, const std::string& NewName) override;
  bool FileExists(const std::string& FileName) override;
  void GetFileNames(const std::string& Extension, TStrings& Names) override;

  std::string GetFullName(const std::string& FileName) const;

  std::string Folder;
};

class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
public:
  explicit TTemporaryPlainFileSystem(const std::string& Folder);
  std::string ClassName() const override { return "TTemporaryPlainFileSystem"; }

  TAbstractFile* OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) override;
  void CloseFile(TAbstractFile* File) override;
  bool DeleteFile(const std::string& FileName) override;
  bool RenameFile(const std::string& OldName, const std::string& NewName) override;
};

class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
public:
  explicit TMemoryPlainFileSystem(const std::string& Name);
  std::string ClassName() const override { return "TMemoryPlainFileSystem"; }

  TAbstractFile* OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) override;
  void CloseFile(TAbstractFile* File) override;
  bool DeleteFile(const std::string& FileName) override;
  bool RenameFile(const std::string& OldName, const std::string& NewName) override;
  bool FileExists(const std::string& FileName) override;
  void GetFileNames(const std::string& Extension, TStrings& Names) override;
};

class TESFSPlainFileSystem : public TAbstractPlainFileSystem {
public:
  TESFSPlainFileSystem(const std::string& FileName, const std::string& Password, std::uint8_t StoreType,
                       TDatabaseFileMode FileMode, bool ReadOnly, bool InMemory, bool CreateNew);
  ~TESFSPlainFileSystem() override;
  std::string ClassName() const override { return "TESFSPlainFileSystem"; }

  TAbstractFile* OpenFile(const std::string& FileName, bool Create, bool Exclusive, bool ReadOnly) override;
  void CloseFile(TAbstractFile* File) override;
  bool DeleteFile(const std::string& FileName) override;
  bool RenameFile(const std::string& OldName, const std::string& NewName) override;
  bool FileExists(const std::string& FileName) override;
  void GetFileNames(const std::string& Extension, TStrings& Names) override;

  bool ReadOnly;
  bool InMemory;
  std::unique_ptr<TESingleFileSystem> Container;
};

// Why the last GetPFSHandle or CreateContainer gave nothing.
enum TPFSOpenError : std::uint8_t {
  pfsErrNone = 0,
  pfsErrNotFound = 1,  // no container file of that name
  pfsErrInvalidPassword = 2,  // the password does not open it
  pfsErrFailed = 3,  // a damaged or unreadable file, or any other failure
  pfsErrWrittenElsewhere = 4,  // another process is in the middle of writing it
};

// One per process, created by the engine's start-up.
class TPFSManager : public TObject {
public:
  TPFSManager();
  ~TPFSManager() override;
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;
  std::string ClassName() const override { return "TPFSManager"; }

  void Lock();
  void Unlock();
  TAbstractPlainFileSystem* FindPFSHandle(const std::string& Name, std::uint8_t StoreType);
  TAbstractPlainFileSystem* GetPFSHandle(const std::string& Name, const std::string& Password, std::uint8_t StoreType,
                                         bool& ReadOnly, bool InMemory, TDatabaseFileMode FileMode);
  void CloseContainer(const std::string& Name, bool InMemory);
  bool CreateContainer(const std::string& Name, const std::string& Password, bool InMemory, TDatabaseFileMode FileMode);

  std::vector<std::unique_ptr<TAbstractPlainFileSystem>> Stores;
  TLockRecord Section;
  std::int32_t LockDepth = 0;
  // Set by GetPFSHandle and CreateContainer: callers that get nothing can still tell a
  // wrong password from a missing or damaged file.
  TPFSOpenError LastOpenError = pfsErrNone;
  std::string LastErrorMessage;

private:
  std::unique_ptr<TAbstractPlainFileSystem> BuildStore(const std::string& Name, const std::string& Password,
                                                       std::uint8_t StoreType, bool& ReadOnly, bool InMemory,
                                                       TDatabaseFileMode FileMode);
};

// Page size and extent size of a new container for each database file mode.
void DatabaseFileModeGeometry(TDatabaseFileMode FileMode, std::int32_t& PageSize, std::int32_t& ExtentPageCount);
