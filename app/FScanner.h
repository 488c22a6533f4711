// The scanner component: a worker thread walks folders and hands every entry that
// matches one of a list of file masks (and carries the required attributes) to the
// thread that runs the application, one at a time, while the worker waits. The unit's
// own file-mask compiler and matcher live here too.
//
// Threads: Start, Stop, IsScanning, WaitForEnd and the destructor belong to the
// application's thread; every event runs there too (through TThread::Synchronize),
// so handlers may touch windows and the engine. The worker touches only its own copy of
// the settings. Nothing here takes a lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

enum TScanStrategy : std::uint8_t { ssGlobal, ssSpecifiedDisk, ssSpecifiedDir };
enum TScanDrive : std::uint8_t { sdHard, sdCDROM, sdRAM, sdNetwork, sdFloppy };
// Bit i for the drive kind of ordinal i.
using TScanDrives = std::uint8_t;
enum TFileAttribute : std::uint8_t { faReadOnly, faHidden, faSysFile, faVolumeID, faDirectory, faArchive };
// Bit i stands for the file-system attribute 2^i.
using TFileAttributes = std::uint8_t;

constexpr std::uint8_t ScanSet(std::initializer_list<int> Members) {
  std::uint8_t out = 0;
  for (int m : Members) out = static_cast<std::uint8_t>(out | (1u << m));
  return out;
}

// One hit: the entry's name, the folder walked (exactly as built), its attribute bits,
// its size in bytes, its last-write time in local time at two-second resolution.
using TDoFileFound = std::function<void(const std::string& AName, const std::string& APath, int AAttr,
                                        std::int64_t ASize, TDateTime ADateTime)>;
// Progress: hits so far, their total size, the folder being entered, 0, 0.
using TDoProcess = std::function<void(std::uint64_t ACount, std::uint64_t ASize, const std::string& ACurrent,
                                      std::uint64_t ACurrentSize, std::uint64_t ACurrentPos)>;
// The end of a walk: the number of hits and their total size in bytes.
using TDoProcessDone = std::function<void(std::uint64_t ACount, std::uint64_t ASize)>;

// Raised by CompileMask: "'<mask>' is an invalid mask at (<1-based position>)".
class EMaskException : public Exception {
public:
  using Exception::Exception;
};

// A compiled file mask: "*" any run, "?" one character, "[set]" and "[!set]" with ranges
// "a-z"; letters compare ignoring ASCII case; a UTF-8 sequence is one character outside
// sets and is ignored inside them. The mask matches the whole name.
class TMask : public TObject {
public:
  // EMaskException for more than 30 stars, a set without "]" or members, a "-" with
  // nothing before it.
  explicit TMask(const std::string& Mask);
  std::string ClassName() const override { return "TMask"; }
  bool Matches(const std::string& Name) const;

  enum TStateKind : std::uint8_t { skLiteral, skAny, skSet, skMultiByte, skEnd };
  struct TState {
    bool Skip = false;
    TStateKind Kind = skLiteral;
    char Literal = 0;
    bool Negate = false;
    std::uint64_t Set[4] = {};
    std::string Sequence;  // skMultiByte: the UTF-8 bytes
  };
  const std::vector<TState>& States() const { return FStates; }

private:
  std::vector<TState> FStates;
};

// The mask list split at ";": blanks before an item's first character and after its last
// are dropped; empty items are skipped.
std::vector<std::string> SplitMasks(const std::string& Text);
std::unique_ptr<TMask> CompileMask(const std::string& Mask);
bool MatchMask(const TMask& Mask, const std::string& Name);
// Compiles and matches once (EMaskException for a bad mask).
bool MatchMask(const std::string& Mask, const std::string& Name);

// One compiled mask of a scan's mask list; frees it with itself.
class TMultiMask : public TCollectionItem {
public:
  explicit TMultiMask(TCollection* ACollection) : TCollectionItem(ACollection) {}
  std::string ClassName() const override { return "TMultiMask"; }
  std::unique_ptr<TMask> FMask;
};

class TBaseScanner;

// The worker: walks the folders of its strategy and reports through the component.
class TScanThread : public TThread {
public:
  TScanThread(bool Recursive, int AttributeMask, const std::string& Files, const std::string& Directory,
              TScanDrives Drives, TScanStrategy Strategy, TBaseScanner* Scanner);
  std::string ClassName() const override { return "TScanThread"; }

  // Read on the application's thread only (inside the hand-overs and after the end).
  std::uint64_t Count() const { return FCount; }
  std::uint64_t TotalSize() const { return FTotal; }

protected:
  void Execute() override;
  virtual void DoScan();
  virtual void CallProcess();
  virtual void CallFileFound();
  virtual void FileFound();

private:
  void ScanFolder(const std::string& Folder);
  bool MatchesAnyMask(const std::string& Name) const;

  TBaseScanner* FScanner;
  bool FRecursive;
  int FAttributeMask;
  std::string FFiles, FDirectory;
  TScanDrives FDrives;
  TScanStrategy FStrategy;
  std::unique_ptr<TCollection> FMasks;
  // The last matching entry.
  std::string FEntryName;
  std::uint32_t FEntryAttr = 0;
  std::int64_t FEntrySize = 0;
  FILETIME FEntryTime{};
  int FError = 0;
  std::uint64_t FCount = 0, FTotal = 0;
  std::string FCurrent;
  // The folder of the entry being handed over (written by the worker before the hand-over).
  std::string FFolder;
  // The folders walked, by (device, inode): a link back into the walk is not followed.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> FSeen;
};

class TBaseScanner : public TComponent {
public:
  explicit TBaseScanner(TComponent* AOwner);
  // A walk still running is stopped; its end is waited for while its hand-overs are
  // served (without calling the handlers any more).
  ~TBaseScanner() override;
  std::string ClassName() const override { return "TBaseScanner"; }

  std::string Directory = "/";
  std::string Files = "*";
  TScanStrategy ScanStrategy = ssGlobal;
  TScanDrives ScanDrives = ScanSet({sdHard, sdCDROM, sdRAM, sdNetwork});
  TFileAttributes Attributes = ScanSet({faArchive});
  bool Recursive = true;
  TThreadPriority Priority = tpTimeCritical;
  TDoProcess OnProcess;
  TDoProcessDone OnProcessDone;
  TDoFileFound OnFileFound;
  // After a walk has ended and the scanner is idle again (a Start here starts a new walk).
  TNotifyEvent OnScanEnded;

  // Nothing while a walk is registered; otherwise starts one.
  virtual void Start();
  // Asks the walk to end at its next directory entry; it stays registered until its end
  // has been reported.
  virtual void Stop();
  bool IsScanning() const { return FThread != nullptr; }
  // Serves the walk's hand-overs until it has ended (at once when idle).
  void WaitForEnd();
  // The low six bits of Attributes.
  int AttributeMask() const { return Attributes & 0x3F; }

protected:
  virtual TScanThread* CreateScanThread();
  virtual void DefaultProcess(std::uint64_t, std::uint64_t, const std::string&, std::uint64_t, std::uint64_t) {}
  virtual void DefaultFileFound(const std::string&, const std::string&, int, std::int64_t, TDateTime) {}

private:
  friend class TScanThread;
  void ScanDone(TScanThread* Thread);
  TScanThread* FThread = nullptr;
  bool FDestroying = false;
};
