// Host files of a container: one logical byte stream kept in a chain of part
// files on disk or in memory, each part starting with a 280-byte part header.
// On-disk format: docs/formats.md#container-host-files
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Size of the header at the start of every part file.
constexpr std::int64_t ESFSPartHeaderSize = 280;
// Smallest part size a huge file accepts (header plus 100 data bytes).
constexpr std::int64_t ESFSMinPartSize = 380;

// One part file.
class TESFSAbstractFile {
public:
  TESFSAbstractFile(std::string FileName, bool ReadOnly, bool Exclusive);
  virtual ~TESFSAbstractFile() = default;
  TESFSAbstractFile(const TESFSAbstractFile&) = delete;
  TESFSAbstractFile& operator=(const TESFSAbstractFile&) = delete;

  std::string FileName;
  bool Exclusive;
  bool ReadOnly;

  virtual void SetExclusive(bool Value);
  virtual void SetPosition(std::int64_t Offset);
  virtual std::int64_t GetPosition();
  virtual void SetReadOnly(bool Value);
  virtual void SetSize(std::int64_t NewSize) = 0;
  virtual std::int64_t GetSize();
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual bool Open(bool Create) = 0;
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  virtual std::int64_t Seek(std::uint16_t Origin, std::int64_t Offset) = 0;
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
  // Read and Write at Offset; the position afterwards is not to be relied on.
  virtual std::int32_t ReadAt(std::int64_t Offset, void* Buffer, std::int32_t Count);
  virtual std::int32_t WriteAt(std::int64_t Offset, const void* Buffer, std::int32_t Count);

  void ReadBuffer(void* Buffer, std::int32_t Count);
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  std::int64_t CopyFrom(TESFSAbstractFile& Source, std::int64_t Count);
  void Reopen();
};

// A part file on disk.
class TESFSDiskFile : public TESFSAbstractFile {
public:
  TESFSDiskFile(std::string FileName, bool ReadOnly, bool Exclusive);
  ~TESFSDiskFile() override;

  void SetExclusive(bool Value) override;
  void SetReadOnly(bool Value) override;
  void SetSize(std::int64_t NewSize) override;
  void Close() override;
  void Flush() override;
  bool Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::uint16_t Origin, std::int64_t Offset) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  // One positioned call each, where a seek and a read or write took two.
  std::int32_t ReadAt(std::int64_t Offset, void* Buffer, std::int32_t Count) override;
  std::int32_t WriteAt(std::int64_t Offset, const void* Buffer, std::int32_t Count) override;

  // The operating-system handle, -1 while closed.
  std::intptr_t Handle = -1;
  // True once something was written (or the size changed) since the last sync: a file
  // that was only read has nothing to bring to the disk, and a sync of it would only wait.
  bool Unsynced = false;
  // Syncs this part issued to the operating system.
  std::int64_t SyncCount = 0;
};

// A growable block of memory with a name; it can only be created, not opened.
class TESFSMemoryFile : public TESFSAbstractFile {
public:
  struct TMemoryStream {
    std::vector<std::uint8_t> Data;
    std::int64_t Position = 0;
  };

  TESFSMemoryFile(std::string FileName, bool ReadOnly, bool Exclusive);
  ~TESFSMemoryFile() override;

  void SetSize(std::int64_t NewSize) override;
  void Close() override;
  void Flush() override;
  bool Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::uint16_t Origin, std::int64_t Offset) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;

  std::unique_ptr<TMemoryStream> Stream;  // nil while closed
};

// The logical stream of a container over its chain of part files. Owns its parts. Open,
// RenameFile and DeleteFiles answer false for an unusable part; reads and writes past what
// the parts hold raise (see the texts in the sources). One thread at a time.
class TESFSHugeFile {
public:
  TESFSHugeFile(std::string FileName, bool ReadOnly, bool Exclusive, bool InMemory, std::int64_t MaxPartSize);
  ~TESFSHugeFile();
  TESFSHugeFile(const TESFSHugeFile&) = delete;
  TESFSHugeFile& operator=(const TESFSHugeFile&) = delete;

  std::string FileName;
  bool ReadOnly;
  bool Exclusive;
  bool InMemory;
  std::int64_t Position = 0;
  std::int64_t Size = 0;
  std::int64_t MaxPartSize;
  std::int64_t PartDataSize;
  std::vector<std::unique_ptr<TESFSAbstractFile>> Parts;
  bool IsOpen = false;
  std::int64_t HeaderOffset = 0;

  bool Open(bool Create, bool IgnoreErrors);
  void Close();
  void Flush();
  std::int32_t Read(void* Buffer, std::int32_t Count);
  void ReadBuffer(void* Buffer, std::int32_t Count);
  std::int32_t Write(const void* Buffer, std::int32_t Count);
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  std::int64_t Seek(std::uint16_t Origin, std::int64_t Offset);
  std::int64_t GetPosition() const { return Position; }
  void SetPosition(std::int64_t Offset) { Seek(0, Offset); }
  std::int64_t GetSize() const { return Size; }
  void SetSize(std::int64_t NewSize);
  bool RenameFile(const std::string& NewName);
  bool DeleteFiles();

  // True for a next-part name this chain may follow: the first part's name plus digits.
  bool IsValidNextName(const std::string& Next) const;

private:
  bool InternalOpen(const std::string& Name, bool Create, bool IgnoreErrors);
  bool OpenParts(const std::string& Name);
  void FindHeaderOffset();
  bool IsContainerHeaderAt(std::int64_t P);
  bool AddPartFile();
  void DeleteLastPartFile();
  std::unique_ptr<TESFSAbstractFile> MakePart(const std::string& Name) const;
  void Locate(std::int64_t L, std::int64_t& k, std::int64_t& r) const;
  std::int64_t PartHeaderPos(std::size_t k) const { return k == 0 ? HeaderOffset : 0; }
  void WriteNextName(std::size_t k, const std::string& Next);
  std::string NextPartName() const;
  std::int64_t ComputeSize() const;
  std::string Folder() const;
};

// Default part size for a new container at FileName: by the volume's file system.
std::int64_t DefaultPartSize(const std::string& FileName);
// The same rule on already known figures (FsName empty when the query failed;
// OsMajor/OsMinor -1 when the version is not known).
std::int64_t DefaultPartSizeFor(const std::string& FsName, int OsMajor, int OsMinor, const std::string& Root,
                                std::int64_t FreeBytes);

// Part header: magic, MaxPartSize, next-part name.
struct TESFSPartHeader {
  std::uint8_t Bytes[ESFSPartHeaderSize] = {};
};
void BuildPartHeader(TESFSPartHeader& Header, std::int64_t MaxPartSize, const std::string& Next);
bool PartHeaderMagicOk(const TESFSPartHeader& Header);
std::int64_t PartHeaderMaxPartSize(const TESFSPartHeader& Header);
std::string PartHeaderNext(const TESFSPartHeader& Header);
