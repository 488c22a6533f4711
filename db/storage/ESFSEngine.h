// The container: a host file cut into pages (page manager), the maps of free
// pages, the directory of files and folders, and the page maps of each file.
// On-disk format: docs/formats.md#container
#pragma once

#include <bit>
#include <cstddef>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ESFSEngine_Arrays.h"
#include "db/storage/ESFSFileCtrl.h"

static_assert(std::endian::native == std::endian::little, "the container's records are little-endian");

// ---------------------------------------------------------------------------------
// On-disk records

// The container header, the first 256 bytes of page 0.
struct TESFSHeader {
  char Signature[8];
  std::uint32_t HeaderChecksum;
  std::uint8_t Version[4];
  std::int32_t PageSize;
  std::int32_t ExtentPageCount;
  std::int32_t FirstExtentPage;
  std::int32_t GAMPageCount;
  std::int32_t PFSPageCount;
  std::int32_t DirPageCount;
  std::int32_t FirstDirPageNo;
  std::int32_t DirItemCount;
  std::int32_t TotalPageCount;
  std::uint8_t PasswordBlock[172];
  std::uint8_t PasswordSet;
  // The first 16 bytes: the container's identity, random at its creation (all zero in a
  // container made before), which ties its journal's entries to it.
  std::uint8_t Reserved[31];
};
using TESFSIdentity = std::array<std::uint8_t, 16>;
inline TESFSIdentity IdentityOf(const TESFSHeader& H) {
  TESFSIdentity id;
  std::memcpy(id.data(), H.Reserved, id.size());
  return id;
}

// The first 32 bytes of every page but page 0.
struct TESFSPageHeader {
  std::int32_t NextPageNo;
  std::uint32_t DataChecksum;
  std::uint8_t PageType;
  std::uint8_t EncryptionType;
  std::uint8_t ChecksumType;
  std::uint8_t Reserved[21];
};

// One file or folder of the directory. Its 64-bit fields are not aligned on disk:
// read them by value.
#pragma pack(push, 1)
struct TDIRItem {
  std::int32_t FirstMapPageNo;
  std::int64_t Size;
  std::int64_t CreationTime;
  std::int64_t LastWriteTime;
  std::int64_t LastAccessTime;
  std::uint32_t Attributes;
  std::int32_t ParentID;
  std::uint8_t Reserved1[4];
  std::uint8_t PasswordBlock[172];
  std::uint8_t IsDirectory;
  std::uint8_t Deleted;
  std::uint8_t HasPassword;
  std::uint8_t Reserved2;
  char FileName[260];
  std::uint8_t Reserved3[28];
};

#pragma pack(pop)

static_assert(sizeof(TESFSHeader) == 256);
static_assert(sizeof(TESFSPageHeader) == 32);
static_assert(sizeof(TDIRItem) == 512);
static_assert(offsetof(TESFSHeader, PasswordBlock) == 52 && offsetof(TESFSHeader, PasswordSet) == 224);
static_assert(offsetof(TDIRItem, PasswordBlock) == 48 && offsetof(TDIRItem, FileName) == 224);

constexpr std::int32_t ESFSHeaderSize = 256;
constexpr std::int32_t ESFSPageHeaderSize = 32;
constexpr std::int32_t ESFSDirItemSize = 512;
constexpr std::int32_t ESFSMaxNameLength = 259;

// Page types.
constexpr std::uint8_t ptDirectory = 1;
constexpr std::uint8_t ptGAM = 2;
constexpr std::uint8_t ptSGAM = 3;
constexpr std::uint8_t ptPFS = 4;
constexpr std::uint8_t ptFileMap = 5;
constexpr std::uint8_t ptFileData = 6;

// Codes of page and file operations.
constexpr std::int32_t ESFS_ERR_PAGE_HEADER_READ = -7;
constexpr std::int32_t ESFS_ERR_PAGE_HEADER_WRITE = -8;
constexpr std::int32_t ESFS_ERR_PAGE_DATA_READ = -9;
constexpr std::int32_t ESFS_ERR_PAGE_DATA_WRITE = -10;
constexpr std::int32_t ESFS_ERR_PAGE_CHECKSUM = -11;
constexpr std::int32_t ESFS_ERR_PAGE_DECRYPT = -12;
constexpr std::int32_t ESFS_ERR_PAGE_ENCRYPT = -13;
constexpr std::int32_t ESFS_ERR_NO_SPACE = -17;

// Open mode that creates a container or a file.
constexpr std::uint16_t ESFS_MODE_CREATE = 0xFFFF;

// Smallest page size a new container may have; lowered only while a container of
// smaller pages is being copied.
extern std::int32_t MinPageSize;

// The outcome of one operation inside the container engine, passed between its managers:
// a code of the ESFS_ERR_ family (0 when the operation worked) and, when an exception
// stopped it, that exception's text, so no reason is lost on the way. Only
// TESingleFileSystem turns it into its LastError code and LastErrorMessage.
class TESFSStatus {
public:
  TESFSStatus() = default;
  static TESFSStatus Error(std::int32_t Code, std::string Message = std::string()) {
    TESFSStatus s;
    s.FCode = Code;
    s.FMessage = std::move(Message);
    return s;
  }
  bool Ok() const { return FCode == 0; }
  explicit operator bool() const { return Ok(); }
  std::int32_t Code() const { return FCode; }
  // Empty unless an exception (or a message of the engine's own) explains the code.
  const std::string& Message() const { return FMessage; }

private:
  std::int32_t FCode = 0;
  std::string FMessage;
};

// A page on its way to or from the file: header image and data area.
struct TESFSPage {
  TESFSPageHeader Header{};
  std::vector<std::uint8_t> Data;  // empty = no data buffer
  std::uint8_t* pData() { return Data.empty() ? nullptr : Data.data(); }
};

// ---------------------------------------------------------------------------------
// Page journal

// A side file beside a disk container ("<container>-journal") that holds the image of
// the last write of the container (the header or any page: directory, free-space,
// page-map and file data pages alike), put there before the write itself. A process
// killed in the middle of a write() can leave a page half new and half old (the kernel
// stops between page-cache pages); the image puts it right on the next open, and only
// when the stored page fails its checksum. Entries are checked by a hash, so a torn
// entry is ignored: its page was not touched yet. A clean close removes the file.
// File data pages need it as much as metadata: a page fails its checksum as a whole,
// so a torn one would lose the bytes of the page that its write left unchanged.
class TESFSPageJournal {
public:
  explicit TESFSPageJournal(std::string ContainerName);
  ~TESFSPageJournal();
  TESFSPageJournal(const TESFSPageJournal&) = delete;
  TESFSPageJournal& operator=(const TESFSPageJournal&) = delete;

  // One complete entry: where the image goes in the container's stream, and the
  // page size of the container that wrote it.
  struct TEntry {
    std::int64_t Offset = 0;
    std::int32_t PageSize = 0;
    std::vector<std::uint8_t> Image;
    bool Run = false;  // whole neighbouring pages, each put back on its own
    bool Set = false;  // pages anywhere, each an 8-byte offset and its image, each put back on its own
    TESFSIdentity Tie{};  // the identity of the container that wrote it; all zero: none recorded
  };
  // The most bytes one entry holds: a run of pages, or the largest page.
  static constexpr std::int32_t MaxImageSize = 1 << 20;

  static std::string NameFor(const std::string& ContainerName);
  // The entry left by a process that died with a write under way; false when there is
  // no side file, no live entry, or only a torn one.
  static bool ReadEntry(const std::string& ContainerName, TEntry& Entry);
  static void Remove(const std::string& ContainerName);

  // Puts the image of a write into the side file (made on first use); false when
  // it could not be written whole, and then the write must not go ahead. Run: the image
  // is a run of whole pages (a multiple of PageSize).
  bool Record(std::int64_t Offset, std::int32_t PageSize, const void* Data, std::int32_t Count, bool Run = false);
  // One entry for Pages whole pages anywhere in the stream: page k's image is PageSize
  // bytes at Images + k * PageSize, to go to Offsets[k].
  bool RecordSet(std::int32_t PageSize, const std::int64_t* Offsets, const void* Images, std::int32_t Pages);
  // Clears the entry, so it is never applied.
  void Retire();
  // Closes and removes the side file.
  void Close();

  std::string FileName;
  // The identity of the container this journal belongs to, written into every entry (an
  // all-zero one, of a container made before identities, is not).
  TESFSIdentity Tie{};

private:
  // Writes the entry whose body Buffer holds past its head.
  bool WriteEntry(const char* Tag, std::int64_t Offset, std::int32_t PageSize, std::int32_t Count);
  std::intptr_t Handle = -1;
  std::vector<std::uint8_t> Buffer;
};

// ---------------------------------------------------------------------------------
// Page manager

// Owns the host file and the container header; every other manager reads and writes pages
// through it. Page operations report by TESFSStatus; creating or opening raises (a wrong
// password, a damaged header, a locked file); a caller's misuse (a page buffer too small)
// raises. One thread at a time, as for every manager here: TESingleFileSystem's caller
// serialises the calls.
class TPageFileManager {
public:
  TPageFileManager(const std::string& FileName, std::uint16_t Mode, const std::string& Password,
                   const std::string& Question, const std::string& Answer, bool InMemory, std::int32_t PageSize,
                   std::int32_t ExtentPageCount, std::int64_t MaxPartSize);
  ~TPageFileManager();
  TPageFileManager(const TPageFileManager&) = delete;
  TPageFileManager& operator=(const TPageFileManager&) = delete;

  void LoadHeader();
  bool ReadHeader(std::int64_t Offset);
  void SaveHeader();
  std::int64_t GetPageOffset(std::int32_t PageNo) const { return std::int64_t(PageNo) * Header.PageSize; }
  std::int32_t GetPageDataSize() const { return Header.PageSize - ESFSPageHeaderSize; }
  // Reads the page's header and, for Size > 0 (a negative Size means the whole data area),
  // Size data bytes into Page, checks the checksum and decrypts under Key (the container's
  // key when empty) unless NoDecrypt. A failure names its reason: ESFS_ERR_PAGE_HEADER_READ
  // (also for a page number outside the container), _DATA_READ, _CHECKSUM or _DECRYPT.
  // Raises only for a Page without a data buffer of Size bytes (a caller's fault).
  TESFSStatus ReadPage(TESFSPage& Page, std::int32_t PageNo, bool NoDecrypt, const std::string& Key, std::int32_t Size);
  // Reads Count neighbouring pages from PageNo on in one read of the host file and checks
  // and decrypts each whole data area as ReadPage does; page k's data is then at
  // Raw.data() + k * Header.PageSize + ESFSPageHeaderSize (Raw grows to hold the run and
  // never shrinks; bytes past it are left as they were). Returns how many leading pages
  // passed: the caller reads the first failing one through ReadPage, which names the
  // failure (a short read counts as failing pages). Sets no LastError.
  // NoDecrypt: the data areas are left as stored, as ReadPage leaves them.
  std::int32_t ReadPageRun(std::int32_t PageNo, std::int32_t Count, const std::string& Key,
                           std::vector<std::uint8_t>& Raw, bool NoDecrypt = false);
  // Encrypts Page's data in place (its EncryptionType under Key, the container's when empty),
  // sets the checksum and writes header and data in one journalled write. Failures:
  // ESFS_ERR_PAGE_HEADER_WRITE (also page 0 or past the end), _DATA_WRITE, _ENCRYPT.
  TESFSStatus WritePage(TESFSPage& Page, std::int32_t PageNo, const std::string& Key, std::int32_t Size);
  // Writes Count neighbouring pages from PageNo on, whole, in one write of the host file:
  // Images holds their images PageSize bytes apart, headers filled in; each data area is
  // encrypted in place as its header says (under Key, the container's when empty) and
  // checksummed here. The images go to the journal as one entry first, unless Fresh: pages
  // past the end of the committed content of the file they are given to (taken by this
  // very write), which a torn write cannot take a committed byte from. At most
  // TESFSPageJournal::MaxImageSize bytes for more than one page. Failures as WritePage.
  TESFSStatus WritePageRun(std::int32_t PageNo, std::int32_t Count, std::uint8_t* Images, const std::string& Key,
                           bool Fresh);
  // Writes Count pages anywhere (PageNos[k]'s image at Images + k * PageSize, headers
  // filled in), encrypted and checksummed as WritePageRun does, with one journal entry
  // for all of them and one host write per run of neighbours. At most
  // TESFSPageJournal::MaxImageSize / (PageSize + 8) pages. Failures as WritePage.
  TESFSStatus WritePageSet(const std::int32_t* PageNos, std::int32_t Count, std::uint8_t* Images,
                           const std::string& Key);
  // The same for images that are complete as they are (data areas as stored, checksums
  // set): nothing is encrypted or checksummed here.
  TESFSStatus WriteRawPages(std::int32_t PageNo, std::int32_t Count, const std::uint8_t* Images, bool Fresh);
  // Off: writes go in place without journal entries, for a container that nobody opens
  // before it is complete and flushed (a rebuild's new copy). On by default.
  void SetJournalled(bool Value) { Journalled = Value; }
  // In place; type 0 does nothing. An unknown type to encode raises; to decode it fails.
  TESFSStatus EncodeBuffer(void* Buffer, std::int32_t Size, const std::string& Key, std::uint8_t EncryptionType);
  TESFSStatus DecodeBuffer(void* Buffer, std::int32_t Size, const std::string& Key, std::uint8_t EncryptionType);
  // Grows the stream by Count pages and saves the header; on failure the stream keeps its
  // old length and the status says why (ESFS_ERR_NO_SPACE, with the host file's message).
  TESFSStatus AddPages(std::int32_t Count);
  bool RenameFile(const std::string& NewName);
  bool DeleteFile();
  void Flush();
  std::int64_t GetFreeSpace();
  void InitPage(TESFSPage& Page) const;
  static void DonePage(TESFSPage& Page);

  bool IsPasswordSet() const { return Header.PasswordSet == 1; }
  // The side journal of the container's writes; nil for a memory container and a
  // read-only open.
  TESFSPageJournal* GetJournal() const { return Journal.get(); }
  // XOR of the 61 words at offsets 12 to 255 of a header image.
  static std::uint32_t HeaderChecksumOf(const TESFSHeader& H);

  // The writer lock of a disk container opened for writing (esfsos::TakeWriterLock), let
  // go when the container closes, after its file (declared before it).
  struct TWriterLock {
    std::string Name;
    TWriterLock() = default;
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;
    ~TWriterLock();
  };
  TWriterLock WriterLock;
  // Opened for writing while another process held the writer lock: only read here.
  bool WrittenElsewhere = false;
  std::unique_ptr<TESFSHugeFile> HugeFile;
  std::string FileName;
  bool InMemory = false;
  TESFSHeader Header{};
  bool ReadOnly = false;
  bool Exclusive = false;
  std::string DataKey;  // 33-byte key text, empty without a password
  // The password the container was opened or created with.
  const std::string& GetPassword() const { return Password; }
  // The code of the last ReadPage or WritePage (0 when it worked).
  std::int32_t LastError() const { return FLastStatus.Code(); }
  const TESFSStatus& LastStatus() const { return FLastStatus; }
  // Crash tests: called before each write of the container's stream, once its journal
  // entry is in place, with the bytes about to be written there; a test stops the
  // process at that step. Nil otherwise; only journalled (disk) containers call it.
  std::function<void(std::int64_t Offset, const void* Data, std::int32_t Count)> BeforeWrite;

private:
  // Remembers the outcome of a page operation for LastError and hands it back.
  TESFSStatus Note(TESFSStatus Status) {
    FLastStatus = Status;
    return Status;
  }
  bool HeaderIsSane() const;
  std::string Password;
  TESFSStatus FLastStatus;
  // Writes Count bytes at Offset of the stream, through the journal when there is one;
  // returns the count written in place.
  std::int32_t WriteJournalled(std::int64_t Offset, const void* Data, std::int32_t Count, bool Run = false);
  // A write that a killed process left half done: put back in place (read-write open)
  // or laid over what is read (read-only open). Before and after the header is loaded.
  void RecoverHeaderWrite(const TESFSPageJournal::TEntry& Entry);
  void RecoverPageWrite(const TESFSPageJournal::TEntry& Entry);
  void RecoverPageRunWrite(const TESFSPageJournal::TEntry& Entry);
  // Encrypts each page image's data area as its header says (under Key) and sets its
  // checksum.
  TESFSStatus SealPages(std::uint8_t* Images, std::int32_t Count, const std::string& Key);
  void PatchFromJournal(std::int64_t Offset, void* Buffer, std::int32_t Count) const;

  std::unique_ptr<TESFSPageJournal> Journal;
  bool Journalled = true;
  std::vector<std::int64_t> SetOffsets;  // WritePageSet's journal entry
  // Read-only opens: the images of a torn write (offset, bytes), laid over reads of
  // their bytes.
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> Overlays;
};

// ---------------------------------------------------------------------------------
// Free-space maps

// Which pages and extents are free, kept in memory and written back to the PFS, GAM and
// SGAM pages after every change. Borrows the page manager. GetPages answers false (reason
// in NoSpace) when the container cannot grow; map pages that fail to read or write raise.
class TFreeSpaceManager {
public:
  explicit TFreeSpaceManager(TPageFileManager& PageFileManager);
  TFreeSpaceManager(const TFreeSpaceManager&) = delete;
  TFreeSpaceManager& operator=(const TFreeSpaceManager&) = delete;

  bool GetPages(std::int32_t Count, std::int32_t NearPage, TIntegerArray& Pages, bool WholeExtents);
  // Returns the number of pages that were actually given back.
  std::int32_t FreePages(const TIntegerArray& Pages);
  void LoadPFS();
  void LoadGAM();
  void SavePFS(const TIntegerArray& Changed);
  void SaveGAM(const TIntegerArray& Changed);

  // True for the pages that carry the maps themselves.
  bool IsMapPage(std::int32_t PageNo) const;
  bool IsPageFree(std::int32_t PageNo) const;
  static bool GetBit(const std::vector<std::uint8_t>& Bits, std::int64_t Index);
  static void SetBit(std::vector<std::uint8_t>& Bits, std::int64_t Index, bool Value);

  TPageFileManager& PageFileManager;
  std::int32_t ExtentPageCount = 0;
  std::int32_t FirstExtentPage = 1;
  std::int32_t PFSBytesPerPage = 0;  // PB
  std::int32_t ExtentsPerPFSPage = 0;  // XP
  std::int32_t GAMBytesPerPage = 0;  // GB
  std::int32_t ExtentsPerGAMPage = 0;  // XG
  std::int32_t ExtentCount = 0;
  std::vector<std::uint8_t> PFS, GAM, SGAM;
  TIntegerArray PFSPageMap{0, 10, 100};
  TIntegerArray GAMPageMap{0, 10, 100};
  std::int32_t FreeExtentCount = 0;
  std::int32_t MixedExtentCount = 0;
  // Why the last GetPages gave nothing: ESFS_ERR_NO_SPACE, with the reason the container
  // could not grow when that was it.
  TESFSStatus NoSpace() const { return FGrowth.Ok() ? TESFSStatus::Error(ESFS_ERR_NO_SPACE) : FGrowth; }

private:
  TESFSStatus FGrowth;  // the last failed growth of the container
  struct TAllocation;
  void TakeExtentPages(TAllocation& A, std::int32_t x);
  std::int32_t AddExtents(TAllocation& A, std::int32_t Need);
  void ScanExtents(TAllocation& A, std::int32_t& x);
  void SetGAMBit(std::int32_t x, bool Value);
  void SetSGAMBit(std::int32_t x, bool Value);
  std::int32_t PFSPageOf(std::int32_t x) const { return x / ExtentsPerPFSPage; }
  std::int32_t GAMPageOf(std::int32_t x) const { return x / ExtentsPerGAMPage; }
};

// ---------------------------------------------------------------------------------
// Directory

// The platform's file search record as the container fills it.
struct TESFSFindData {
  std::uint32_t dwFileAttributes = 0;
  std::int64_t ftCreationTime = 0;
  std::int64_t ftLastAccessTime = 0;
  std::int64_t ftLastWriteTime = 0;
  std::uint32_t nFileSizeHigh = 0;
  std::uint32_t nFileSizeLow = 0;
  char cFileName[260] = {};
};

struct TESFSSearchRec {
  std::int32_t Time = 0;
  std::int32_t Size = 0;
  std::int32_t Attr = 0;
  std::string Name;
  std::int32_t ExcludeAttr = 0;
  std::int32_t FindHandle = -1;
  TESFSFindData FindData;
};

// The directory in memory: the 512-byte items with a name index and a folder index, and
// the slots of open searches. Owned by its TDIRManager.
class TDIRArray {
public:
  TDIRArray(std::int32_t MaxStep, std::int32_t Step);
  TDIRArray(const TDIRArray&) = delete;
  TDIRArray& operator=(const TDIRArray&) = delete;

  void SetSize(std::int32_t Count);
  std::int32_t FindPosition(const TDIRItem& KeyItem, bool ByName, bool InsertMode, bool FirstMatch) const;
  std::int32_t FindItemByPath(const char* Path, std::int32_t Base) const;
  void GetFullPath(std::int32_t ItemNo, std::string& Path) const;
  void FillSearchRec(std::int32_t ItemNo, TESFSSearchRec& SearchRec) const;
  std::int32_t FindFirst(const std::string& Path, std::int32_t Attr, std::int32_t Base, TESFSSearchRec& SearchRec);
  std::int32_t FindNext(TESFSSearchRec& SearchRec);
  void FindClose(TESFSSearchRec& SearchRec);
  void AddItem(const TDIRItem& Item);
  void UpdateItem(const TDIRItem& Item, std::int32_t ItemNo);
  void ReadItem(std::int32_t ItemNo, TDIRItem& Item) const;

  const TDIRItem& Item(std::int32_t ItemNo) const { return Items[std::size_t(ItemNo)]; }
  // True when Ancestor is ItemNo itself or one of the folders above it.
  bool IsInSubtree(std::int32_t ItemNo, std::int32_t Ancestor) const;

  std::vector<TDIRItem> Items;
  std::int32_t ItemCount = 0;
  std::int32_t LiveCount = 0;
  std::int32_t Capacity = 0;
  std::int32_t Step;
  std::int32_t MaxStep;
  TIntegerArray NameIndex{0, 10, 100};
  TIntegerArray FolderIndex{0, 10, 100};
  std::vector<std::unique_ptr<TIntegerArray>> SearchSlots;

private:
  int CompareKeys(const TDIRItem& A, const TDIRItem& B, bool ByName) const;
  std::int32_t FindIndexEntry(TIntegerArray& Index, const TDIRItem& Key, bool ByName, std::int32_t ItemNo) const;
};

// Names, folders and passwords of the container's files, written through to the directory
// pages. Borrows the page and free-space managers. Operations that find a name answer -1
// or false when it is missing; a failure to get a directory page leaves ESFS_ERR_NO_SPACE in
// LastError; a directory page that cannot be read or written raises.
class TDIRManager {
public:
  TDIRManager(TPageFileManager& PageFileManager, TFreeSpaceManager& FreeSpaceManager);
  TDIRManager(const TDIRManager&) = delete;
  TDIRManager& operator=(const TDIRManager&) = delete;

  void Load();
  bool AddItem(const TDIRItem& Item);
  void WriteItem(std::int32_t ItemNo, const TDIRItem& Item);
  void ReadItem(std::int32_t ItemNo, TDIRItem& Item) const;
  std::int32_t FindPath(const std::string& Path) const;
  void GetFullPath(std::int32_t ItemNo, std::string& Path) const;
  std::int32_t CreateItem(const std::string& Path, const std::string& Password, const std::string& Question,
                          const std::string& Answer);
  std::int32_t OpenItem(const std::string& Path, const std::string& Password, std::string& Key);
  void CloseItem(std::int32_t ItemNo);
  std::int32_t GetOpenCount(std::int32_t ItemNo) const;
  bool CheckItemPassword(const std::string& Path, const std::string& Password) const;
  bool RenameItem(const std::string& OldPath, const std::string& NewPath);
  std::int32_t FindFirst(const std::string& Path, std::int32_t Attr, TESFSSearchRec& SearchRec);
  std::int32_t FindNext(TESFSSearchRec& SearchRec);
  void FindClose(TESFSSearchRec& SearchRec);
  bool CreateDir(const std::string& Path);
  bool ForceDirectories(const std::string& Path);
  bool DirectoryExists(const std::string& Path);

  // New directory pages come from whole extents once the directory has more pages
  // than this; the store sets it to the container's extent size.
  void SetDirThreshold(std::int32_t Value) { DirThreshold = Value; }
  std::int32_t GetDirThreshold() const { return DirThreshold; }
  std::int32_t ItemCount() const { return DirArray.ItemCount; }

  TPageFileManager& PageFileManager;
  TFreeSpaceManager& FreeSpaceManager;
  std::vector<std::int32_t> DirPages;
  std::int32_t ItemsPerPage = 0;
  std::int32_t PageBytes = 0;
  TDIRArray DirArray;
  std::vector<std::int32_t> OpenCounts;
  // Directory pages (by their place in DirPages) whose last write did not complete: what
  // DirArray holds for them may not be what they hold.
  std::vector<std::uint8_t> UnwrittenDirPages;
  std::int32_t CurrentDir = -1;
  std::string CurrentPath = "\\";
  // Why the last operation that reported failure failed (ESFS_ERR_NO_SPACE when no page
  // could be had); cleared only by ClearError.
  std::int32_t LastError() const { return FLastStatus.Code(); }
  const TESFSStatus& LastStatus() const { return FLastStatus; }
  void ClearError() { FLastStatus = {}; }

private:
  TESFSStatus FLastStatus;
  void WritePageOf(std::int32_t ItemNo, bool FreshPage, const char* LoadMessage, const char* SaveMessage);
  std::int32_t DirThreshold = 8;
};

// Helpers of the directory.
bool SplitPath(const std::string& Path, std::string& Folder, std::string& Name);
bool MatchMask(const std::string& Name, const std::string& Mask, bool IgnoreCase);
std::int64_t NowFileTime();
void SetItemName(const std::string& Name, TDIRItem& Item);
void ClearItem(TDIRItem& Item);

// ---------------------------------------------------------------------------------
// File page maps

// Which data pages hold each file, from its chain of map pages, with a cache of recently used
// files' lists. Borrows the page and free-space managers; changes the caller's copy of a
// directory item (FirstMapPageNo), which the caller writes back. Growth answers false with
// the reason in LastError; a map chain that points outside the container raises.
class TUserFilePageMapManager {
public:
  TUserFilePageMapManager(TPageFileManager& PageFileManager, TFreeSpaceManager& FreeSpaceManager);
  TUserFilePageMapManager(const TUserFilePageMapManager&) = delete;
  TUserFilePageMapManager& operator=(const TUserFilePageMapManager&) = delete;

  using TPageList = std::shared_ptr<TIntegerArray>;

  void GetMaps(const TDIRItem& FileRec, TPageList& MapPages, TPageList& DataPages);
  // Key: the file's own key for zero-filled pages of a file with its own password.
  bool AppendPages(TDIRItem& FileRec, std::int32_t Count, bool ZeroFill, const std::string& Key = std::string());
  void DeletePagesFromEOF(TDIRItem& FileRec, std::int32_t Count);
  bool WriteMapPages(std::int32_t From, std::int32_t Count, const TIntegerArray& DataPages,
                     const TIntegerArray& MapPages);
  bool SetFileSize(TDIRItem& FileRec, bool ZeroFill, std::int64_t NewSize, const std::string& Key = std::string());
  bool GetPageList(TDIRItem& FileRec, bool Grow, TIntegerArray& Pages, std::int64_t Count, std::int64_t Position,
                   const std::string& Key = std::string());

  std::int64_t PagesForSize(std::int64_t Size) const;
  std::size_t CachedFileCount() const { return MapCache.size(); }

  TPageFileManager& PageFileManager;
  TFreeSpaceManager& FreeSpaceManager;
  std::int32_t EntriesPerMapPage = 0;
  // Why the last operation that reported failure failed: a page code passed on from the
  // page manager, or ESFS_ERR_NO_SPACE.
  std::int32_t LastError() const { return FLastStatus.Code(); }
  const TESFSStatus& LastStatus() const { return FLastStatus; }

private:
  TESFSStatus FLastStatus;
  struct TCacheEntry {
    TPageList MapPages;
    TPageList DataPages;
  };
  void TrimCache();
  void LoadMaps(const TDIRItem& FileRec, TPageList& MapPages, TPageList& DataPages);
  bool AppendPagesTo(TDIRItem& FileRec, std::int32_t Count, bool ZeroFill, const std::string& Key);
  void DeletePagesFrom(TDIRItem& FileRec, std::int32_t Count);
  bool SetFileSizeOf(TDIRItem& FileRec, bool ZeroFill, std::int64_t NewSize, const std::string& Key);
  bool ZeroTail(const TDIRItem& FileRec, const TIntegerArray& DataPages, const std::string& Key);
  std::map<std::int32_t, TCacheEntry> MapCache;
};
