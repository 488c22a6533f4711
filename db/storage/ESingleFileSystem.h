// The file API of a container: named files in a tree of folders, numbered handles,
// passwords, and a repair that rebuilds the whole container into a fresh copy.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "db/storage/ESFSEngine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// Codes left in LastError or returned (the page codes -7 … -13 and -17 are the engine's).
constexpr std::int32_t ESFS_ERR_INVALID_HANDLE = -6;
constexpr std::int32_t ESFS_ERR_NO_BUFFER = -14;
constexpr std::int32_t ESFS_ERR_RENAME = -15;
constexpr std::int32_t ESFS_ERR_FILE_OPEN = -16;
// A change through a handle opened for reading only, or in a read-only container.
constexpr std::int32_t ESFS_ERR_READ_ONLY = -18;
// CreateFile on the path of a folder.
constexpr std::int32_t ESFS_ERR_IS_FOLDER = -19;

// Open modes: access in bits 0-1 (0 read, 1 write, 2 read and write), sharing above.
constexpr std::uint16_t ESFS_MODE_READ = 0x00;
constexpr std::uint16_t ESFS_MODE_READWRITE = 0x02;

// Raised by the constructor when the password does not open the container, so callers
// can tell it from a missing or damaged file.
class EESFSInvalidPassword : public Exception {
public:
  using Exception::Exception;
};

// Raised where this process would read a container while another process is in the
// middle of writing it (it waited a short while), or would change a container another
// process writes: WrittenElsewhereMessage names the file.
class EESFSWrittenElsewhere : public Exception {
public:
  using Exception::Exception;
};
std::string WrittenElsewhereMessage(const std::string& FileName);

// What a numbered handle of TESingleFileSystem stands for.
struct TUserFileHandle {
  std::int32_t ItemNo = -1;
  std::int64_t Position = 0;
  std::uint16_t Mode = 0;
  std::string Key;  // the file's own data key; empty when it has no password of its own
};

using TESFSProgressEvent = std::function<void(TObject* Sender, bool& Cancel, double Percent)>;
using TESFSDiskFullEvent = std::function<void(TObject* Sender)>;
using TESFSPasswordEvent =
    std::function<void(TObject* Sender, const std::string& FileName, std::string& Password, bool& Cancel)>;

// The input query that asks for a file's password when no OnPassword handler is set:
// true with Value filled when the user confirms. The window layer installs its dialog
// here; until one is installed the query answers as if the user had cancelled.
using TESFSInputQuery = std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)>;
void SetESFSInputQuery(TESFSInputQuery Query);

// Threads: one container object is used by one thread at a time (the table engine holds
// its manager's lock around every call); nothing here locks.
// Processes: the first to open a disk container for writing is its writer until it closes
// it; the others only read it. The writer holds the write gate (esfsos::EnterWriteGate)
// exclusively from its first change until its files are all closed again, the others
// hold it shared through the open and while they have files open, and read the header,
// the directory and the maps anew whenever they take it with no file open: so a reader
// sees the container as the writer last left it with its files closed, never half
// written. A reader that cannot have the gate within ReadWaitMs, and a change asked of a
// container another process writes, raise EESFSWrittenElsewhere. Ownership: the object owns
// its managers and every handle it hands out; handles are plain numbers, valid until
// FileClose or the object's end. Errors: calls that answer with a number return a
// negative ESFS code and leave it in LastError; bool calls answer false; LastErrorMessage
// carries the engine's reason when there was one. Only the constructor, damage found while
// reading the directory or maps, a caller's misuse and EESFSWrittenElsewhere raise.
// One stretch of bytes for TESingleFileSystem::FileWritePieces.
struct TESFSWritePiece {
  std::int64_t Position = 0;
  const void* Data = nullptr;
  std::int32_t Count = 0;
};

class TESingleFileSystem : public TObject {
public:
  // Mode ESFS_MODE_CREATE creates the container, any other value opens it (access in
  // bits 0-1, 0x10 exclusive). Raises EESFSInvalidPassword for a wrong password and
  // Exception for a missing, damaged or locked file; a write left torn by a killed
  // process is put right from the page journal first.
  TESingleFileSystem(const std::string& FileName, std::uint16_t Mode, bool InMemory, const std::string& Password,
                     const std::string& Question, const std::string& Answer, std::int32_t PageSize,
                     std::int32_t ExtentPageCount, std::int64_t MaxPartSize = -1);
  ~TESingleFileSystem() override;
  TESingleFileSystem(const TESingleFileSystem&) = delete;
  TESingleFileSystem& operator=(const TESingleFileSystem&) = delete;
  std::string ClassName() const override { return "TESingleFileSystem"; }

  bool IsPasswordProtected() const;
  // Bytes of the host file, part headers excluded.
  std::int64_t GetContainerSize() const;
  // Copies every readable folder and file into a fresh container and puts it in place of
  // this one (optionally under a new password). Strict stops a file at its first bad page;
  // otherwise bad pages become zeros. False, with the original untouched and the reason in
  // Log (or LastError ESFS_ERR_NO_BUFFER, ESFS_ERR_RENAME), when the copy cannot be made,
  // the disk is short of space, OnProgress cancelled, or the container is read-only or in
  // memory. Every handle is closed either way.
  bool RepairFile(std::string& Log, bool Strict, bool ChangePassword, const std::string& NewPassword,
                  const std::string& Question, const std::string& Answer);
  // RepairFile keeping the password.
  bool Rebuild(std::string& Log, bool Strict);
  // Walks the directory, every file's page maps and pages and the free-space maps;
  // false with the findings in Log when anything disagrees (a repair then cleans up).
  bool CheckContainer(std::string& Log);

  // A handle (0 or more) to the file at Path; ESFS_MODE_CREATE creates it first (see
  // CreateFile). A file with its own password asks OnPassword (or the input query) until
  // the password fits or the user cancels. -1 when the file is missing, cannot be created
  // or the password was refused.
  std::int32_t FileOpen(const std::string& Path, std::uint16_t Mode, const std::string& Password = std::string(),
                        const std::string& Question = std::string(), const std::string& Answer = std::string());
  // Creates the file (replacing a closed file of that name); its item number, or a
  // negative code: ESFS_ERR_READ_ONLY, ESFS_ERR_IS_FOLDER, ESFS_ERR_FILE_OPEN (open
  // elsewhere), ESFS_ERR_NO_SPACE (after OnDiskFull). No handle is opened.
  std::int32_t CreateFile(const std::string& Path, const std::string& Password = std::string(),
                          const std::string& Question = std::string(), const std::string& Answer = std::string());
  // Unknown handles are ignored.
  void FileClose(std::int32_t Handle);
  // Bytes read from the handle's position (it advances by them): fewer than Count at the
  // end of the file or when a page fails (its code in LastError); 0 for a bad handle.
  std::int32_t FileRead(std::int32_t Handle, void* Buffer, std::int32_t Count);
  // Bytes written at the handle's position, growing the file as needed; 0 with
  // ESFS_ERR_READ_ONLY or ESFS_ERR_NO_SPACE (after OnDiskFull), fewer when a page write
  // failed (its code in LastError).
  std::int32_t FileWrite(std::int32_t Handle, const void* Buffer, std::int32_t Count);
  // Writes each piece at its position inside the file's size (pieces sorted by position,
  // none overlapping another) as FileWrite would one by one, but each page is read and
  // written once, neighbouring pages in one run, and the directory item once at the end.
  // A page that cannot be read or written stops it (LastError set). The file position
  // does not move. Returns how many leading pieces are
  // written whole (Count when all), or -1 when the pieces break the rules (nothing is
  // written then: the caller writes them one by one).
  std::int32_t FileWritePieces(std::int32_t Handle, const TESFSWritePiece* Pieces, std::int32_t Count);
  // Origin 0 start, 1 current, 2 end. The new position (past the end is allowed); -1 for a
  // position before the start, which is refused; 0 for a bad handle.
  std::int64_t FileSeek(std::int32_t Handle, int Origin, std::int64_t Offset);
  // The new size, which also becomes the position; a negative code otherwise
  // (ESFS_ERR_INVALID_HANDLE, ESFS_ERR_READ_ONLY, ESFS_ERR_NO_SPACE, -1 for a negative size).
  std::int64_t FileSetSize(std::int32_t Handle, std::int64_t Size);
  // Flushes the whole container's host file.
  void FileFlush(std::int32_t Handle);
  // FileFlush calls so far: after one, nothing written before it waits for a sync.
  std::int64_t FlushCalls = 0;
  // False when read-only, missing, open, or a folder that still holds items.
  bool DeleteFile(const std::string& Path);
  // False when read-only, missing, open, or the new name is taken.
  bool RenameFile(const std::string& OldPath, const std::string& NewPath);
  bool FileExists(const std::string& Path);
  // Makes every missing folder of Path; false (code in LastError) when one cannot be made.
  bool ForceDirectories(const std::string& Path);
  bool DirectoryExists(const std::string& Path);
  // Searches the items of a folder by mask, as the platform's FindFirst/FindNext do: 0 with
  // SearchRec filled; -5 when nothing (more) matches, -2 for a missing folder. FindFirst
  // takes a search slot even when it finds nothing, so FindClose always follows it.
  std::int32_t FindFirst(const std::string& Path, std::int32_t Attr, TESFSSearchRec& SearchRec);
  std::int32_t FindNext(TESFSSearchRec& SearchRec);
  void FindClose(TESFSSearchRec& SearchRec);

  TESFSProgressEvent OnProgress;
  TESFSDiskFullEvent OnDiskFull;
  TESFSPasswordEvent OnPassword;

  std::unique_ptr<TPageFileManager> PFM;
  std::unique_ptr<TFreeSpaceManager> FSM;
  std::unique_ptr<TDIRManager> DIR;
  std::unique_ptr<TUserFilePageMapManager> UFM;
  std::map<std::int32_t, std::unique_ptr<TUserFileHandle>> Handles;
  std::int32_t NextHandle = 0;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool Cancel = false;
  std::string Password;
  std::string FileName;
  std::uint16_t Mode = 0;
  bool InMemory = false;
  double ProgressDone = 0;
  double ProgressAll = 0;
  std::int32_t LastError = 0;
  // The text that explains LastError when an engine failure had one (an exception's
  // message, the reason the container could not grow); empty otherwise.
  std::string LastErrorMessage;

  // The writer's changes so far make a whole state (a table's flush has ended): lets go of
  // the exclusive hold of the write gate, taken again at the next change, so that other
  // processes read while this one keeps its files open.
  void EndWrite();
  // How long a reader waits for a write in progress elsewhere to end, and the writer
  // for readers to let go of the gate (it writes anyway after that, and tries again at
  // its next change).
  static constexpr std::int32_t ReadWaitMs = 3000;
  static constexpr std::int32_t WriteWaitMs = 5000;

private:
  // The write gate this object holds (at most one hold of each kind).
  bool GateRead = false;
  bool GateWrite = false;
  bool GateWriteWaited = false;
  bool Gated() const { return !InMemory && PFM != nullptr; }
  // A reader's hold, taken when it has none (the container read anew then, with no file
  // open); raises EESFSWrittenElsewhere when the writer keeps it past ReadWaitMs.
  void EnterRead();
  // Let go once no file is open.
  void LeaveReadIfIdle();
  // Before any change: EESFSWrittenElsewhere in a container another process writes; the
  // writer's exclusive hold.
  void EnterWrite();
  void LeaveWriteIfIdle();
  // The page images of the run being read or written: FileRead's runs, FileWrite's
  // current run, FileWritePieces' pages and a repair's copies, one at a time. Kept between
  // calls and shared by them: fresh memory costs a page fault per 4 KiB, and a container
  // that is written and then read (a table filled, then searched) would otherwise fault
  // in the room twice.
  std::vector<std::uint8_t> RunImages;
  std::vector<std::uint8_t> PieceImages;
  // FileRead's single page, kept between calls: a table file read a few hundred bytes at
  // a time (a packed table's chunks) took a fresh, zeroed page buffer for each read.
  TESFSPage ReadPageImage;
  // RunImages with room for at least Bytes, faulted in at once when it grows: it serves
  // every later run.
  std::vector<std::uint8_t>& RunImagesWithRoom(std::size_t Bytes);
  // Takes a manager's failure as this call's: its code (Fallback when it has none) and text.
  std::int32_t TakeError(const TESFSStatus& Status, std::int32_t Fallback = -1);
  void CreateManagers();
  void FreeManagers();
  TUserFileHandle* FindHandle(std::int32_t Handle);
  bool AskPassword(const std::string& Path, std::string& Password, bool& Cancel);
  void DoProgress(double Percent);
  void DiskFull();
  bool HasLiveChildren(std::int32_t ItemNo) const;
  const std::string& KeyFor(const TUserFileHandle& H, const TDIRItem& Item) const;
  // Changes a file's size: the directory item first when shrinking, so a crash in
  // between leaves unused pages behind, never an item that names freed pages.
  bool ResizeItem(std::int32_t ItemNo, TDIRItem& Item, std::int64_t NewSize, const std::string& Key);
  bool CopyFileForRepair(TESingleFileSystem& Target, std::int32_t ItemNo, const TDIRItem& Item, const std::string& Path,
                         bool Strict, bool ChangePassword, const std::string& NewPassword, std::string& Log);
  std::uint16_t ReopenMode() const;
  // The steps of RepairFile. The empty copy "<container>_new" with this container's page
  // geometry (and key, unless the password changes); raises when it cannot be made.
  std::unique_ptr<TESingleFileSystem> CreateRepairCopy(const std::string& NewName, bool ChangePassword,
                                                       const std::string& NewPassword, const std::string& Question,
                                                       const std::string& Answer);
  // Copies every live folder and file into Target, logging what is lost; false when the
  // user cancelled. Raises on a failure that makes the copy useless.
  bool CopyItemsForRepair(TESingleFileSystem& Target, bool Strict, bool ChangePassword, const std::string& NewPassword,
                          std::string& Log);
  // Closes this container, moves it aside, renames the copy into its place and opens it;
  // on a failed rename the original is put back and reopened, and false is returned.
  bool SwapInRepairedCopy(const std::string& NewName, bool ChangePassword, const std::string& NewPassword);
};

bool CheckContainerPassword(const std::string& FileName, const std::string& Password);
bool IsContainerPasswordProtected(const std::string& FileName);

// A repair interrupted between its steps leaves a "_new" copy and the old container
// under a numbered name ("0"); this puts the container's name back on a complete copy
// and removes what is left over. Run by every open from disk.
void ResolveRepairLeftovers(const std::string& FileName);
