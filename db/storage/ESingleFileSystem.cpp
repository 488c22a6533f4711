// The container's file API: handles, create, open, rename and delete of files and folders,
// passwords, and the repair into a fresh copy.
#include "db/storage/ESingleFileSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ESFSPassword.h"
#include "db/storage/ESFSFileCtrl_Os.h"
#include "db/storage/ESingleFileSystem_Files.h"
#include "platform/core/ScopeGuard.h"

namespace {

// The most pages one host-file read of FileRead takes, and one write of FileWrite.
constexpr std::int32_t FileReadRunPages = 64;
constexpr std::int32_t FileWriteRunPages = 64;
// The most pages of FileWritePieces under one journal entry: larger entries measured
// slower (each costs more than the writes it saves).
constexpr std::int64_t FileWriteSetPages = 16;

TESFSInputQuery& InputQueryHook() {
  static TESFSInputQuery query;
  return query;
}

bool IsWritableMode(std::uint16_t Mode) { return Mode == ESFS_MODE_CREATE || (Mode & 3) != 0; }

// The first directory page, decrypted with Key, must hold well-formed items: a wrong
// password whose 16-bit check passes by chance turns it into noise. A page that fails
// its checksum cannot tell either way; the directory's own load reports that damage.
// A process killed between writing an item and the header's item count leaves items
// behind the count, so slots there may be zeros or items, never noise.
bool DirectoryPageParses(TPageFileManager& PFM, const std::string& Key) {
  const TESFSHeader& h = PFM.Header;
  if (h.DirPageCount <= 0 || h.DirItemCount <= 0) return true;
  TESFSPage page;
  PFM.InitPage(page);
  if (!PFM.ReadPage(page, h.FirstDirPageNo, true, "", -1)) return true;
  if (!PFM.DecodeBuffer(page.pData(), PFM.GetPageDataSize(), Key, page.Header.EncryptionType)) return false;
  const std::int32_t perPage = PFM.GetPageDataSize() / ESFSDirItemSize;
  const std::int32_t count = std::min(h.DirItemCount, perPage);
  for (std::int32_t i = 0; i < perPage; ++i) {
    const std::uint8_t* raw = page.pData() + std::size_t(i) * ESFSDirItemSize;
    const bool counted = i < count;
    if (!counted && std::all_of(raw, raw + ESFSDirItemSize, [](std::uint8_t b) { return b == 0; })) continue;
    TDIRItem item;
    std::memcpy(&item, raw, sizeof item);
    if (item.IsDirectory > 1 || item.Deleted > 1 || item.HasPassword > 1) return false;
    if (std::memchr(item.FileName, 0, sizeof item.FileName) == nullptr) return false;
    std::int32_t parent = item.ParentID;
    if (parent < -1 || (counted && parent >= h.DirItemCount)) return false;
    std::int64_t size = item.Size;
    if (size < 0) return false;
    std::int32_t map = item.FirstMapPageNo;
    if (map != -1 && map < 1) return false;
    if (counted && map >= h.TotalPageCount) return false;
  }
  return true;
}

bool IsContainerFile(const std::string& Name) {
  try {
    TPageFileManager pfm(Name, 0, "", "", "", false, 4096, 8, -1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

namespace esfs {

bool RenameContainerFiles(const std::string& From, const std::string& To) {
  // A journal beside a name that holds no container belongs to nothing.
  if (!esfsos::FileExists(To)) TESFSPageJournal::Remove(To);
  try {
    TESFSHugeFile f(From, false, false, false, -1);
    return f.RenameFile(To);
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteContainerFiles(const std::string& Name) {
  TESFSPageJournal::Remove(Name);
  try {
    TESFSHugeFile f(Name, false, false, false, -1);
    return f.DeleteFiles();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace esfs

void SetESFSInputQuery(TESFSInputQuery Query) { InputQueryHook() = std::move(Query); }

// ---------------------------------------------------------------------------------
// Container level

bool CheckContainerPassword(const std::string& FileName, const std::string& Password) {
  TPageFileManager pfm(FileName, 0, "", "", "", false, 4096, 8, -1);
  if (!pfm.IsPasswordSet()) return true;
  PasswordBlock block;
  std::memcpy(block.data(), pfm.Header.PasswordBlock, block.size());
  std::string key;
  return UnwrapDataKey(block, Password, key, [&](const std::string& K) { return DirectoryPageParses(pfm, K); });
}

bool IsContainerPasswordProtected(const std::string& FileName) {
  TPageFileManager pfm(FileName, 0, "", "", "", false, 4096, 8, -1);
  return pfm.IsPasswordSet();
}

void ResolveRepairLeftovers(const std::string& FileName) {
  if (FileName.empty()) return;
  const std::string fresh = FileName + "_new";
  const std::string old = FileName + "0";
  const bool haveName = esfsos::FileExists(FileName);
  const bool haveFresh = esfsos::FileExists(fresh) && IsContainerFile(fresh);
  const bool haveOld = esfsos::FileExists(old) && IsContainerFile(old);
  if (!haveName) {
    // The old files were moved aside only after the copy was complete and closed.
    if (haveFresh) {
      if (esfs::RenameContainerFiles(fresh, FileName) && haveOld) esfs::DeleteContainerFiles(old);
    } else if (haveOld) {
      esfs::RenameContainerFiles(old, FileName);
    }
    return;
  }
  // The container stands under its name: an unfinished copy is worthless, and an old
  // copy beside it is what the swap left before it could delete it.
  if (haveFresh) esfs::DeleteContainerFiles(fresh);
  if (haveOld) esfs::DeleteContainerFiles(old);
}

std::string WrittenElsewhereMessage(const std::string& FileName) {
  return "The file " + AnsiQuotedStr(FileName, '"') +
      " is being written by another program; try again once it has finished.";
}

TESingleFileSystem::TESingleFileSystem(const std::string& FileName, std::uint16_t Mode, bool InMemory,
                                       const std::string& Password, const std::string& Question,
                                       const std::string& Answer, std::int32_t PageSize, std::int32_t ExtentPageCount,
                                       std::int64_t MaxPartSize) {
  this->FileName = FileName;
  this->Mode = Mode;
  this->InMemory = InMemory;
  if (InMemory && Mode == ESFS_MODE_CREATE && esfsos::FileExists(FileName)) this->Mode = ESFS_MODE_READWRITE;
  // The header, the journal and the directory are read while no write is in progress
  // elsewhere.
  const bool gate = !InMemory && this->Mode != ESFS_MODE_CREATE && esfsos::FileExists(FileName);
  if (gate && !esfsos::EnterWriteGate(FileName, false, ReadWaitMs))
    throw EESFSWrittenElsewhere(WrittenElsewhereMessage(FileName));
  const auto leave = core::OnScopeExit([&] {
    if (gate) esfsos::LeaveWriteGate(FileName, false);
  });
  if (this->Mode != ESFS_MODE_CREATE) {
    if (!InMemory) ResolveRepairLeftovers(FileName);
    if (!CheckContainerPassword(FileName, Password))
      throw EESFSInvalidPassword("TESingleFileSystem.Create - invalid password specified, file name = " +
                                 AnsiQuotedStr(FileName, '"'));
  }
  PFM = std::make_unique<TPageFileManager>(FileName, this->Mode, Password, Question, Answer, InMemory, PageSize,
                                           ExtentPageCount, MaxPartSize);
  this->Password = Password;
  CreateManagers();
  ReadOnly = PFM->ReadOnly;
  Exclusive = PFM->Exclusive;
  if (!PFM->IsPasswordSet()) this->Password.clear();
}

std::int32_t TESingleFileSystem::TakeError(const TESFSStatus& Status, std::int32_t Fallback) {
  LastError = Status.Code() != 0 ? Status.Code() : Fallback;
  LastErrorMessage = Status.Message();
  return LastError;
}

TESingleFileSystem::~TESingleFileSystem() {
  Handles.clear();
  if (PFM) {
    try {
      PFM->Flush();
    } catch (const std::exception&) {
      // A destructor cannot report; every write already went through the journal.
    }
  }
  FreeManagers();
  LeaveReadIfIdle();
  LeaveWriteIfIdle();
}

void TESingleFileSystem::EnterRead() {
  if (!Gated() || !ReadOnly || GateRead) return;
  if (!esfsos::EnterWriteGate(FileName, false, ReadWaitMs))
    throw EESFSWrittenElsewhere(WrittenElsewhereMessage(FileName));
  GateRead = true;
  // With no file open and no search under way, what was read of the container may be
  // older than the writer's last change: read anew.
  const bool searching = std::any_of(DIR->DirArray.SearchSlots.begin(), DIR->DirArray.SearchSlots.end(),
                                     [](const std::unique_ptr<TIntegerArray>& Slot) { return Slot != nullptr; });
  if (!Handles.empty() || searching) return;
  try {
    PFM->LoadHeader();
    CreateManagers();
  } catch (...) {
    GateRead = false;
    esfsos::LeaveWriteGate(FileName, false);
    throw;
  }
}

void TESingleFileSystem::LeaveReadIfIdle() {
  if (!GateRead || !Handles.empty()) return;
  GateRead = false;
  esfsos::LeaveWriteGate(FileName, false);
}

void TESingleFileSystem::EnterWrite() {
  if (!Gated()) return;
  if (ReadOnly && PFM->WrittenElsewhere) throw EESFSWrittenElsewhere(WrittenElsewhereMessage(FileName));
  if (ReadOnly || GateWrite) return;
  // Readers let go at the end of what they read; one that keeps files open past the wait
  // is not waited for again until the gate has been had.
  if (esfsos::EnterWriteGate(FileName, true, GateWriteWaited ? 0 : WriteWaitMs)) {
    GateWrite = true;
    GateWriteWaited = false;
  } else {
    GateWriteWaited = true;
  }
}

void TESingleFileSystem::EndWrite() {
  if (!GateWrite) return;
  GateWrite = false;
  esfsos::LeaveWriteGate(FileName, true);
}

void TESingleFileSystem::LeaveWriteIfIdle() {
  if (!GateWrite || !Handles.empty()) return;
  GateWrite = false;
  esfsos::LeaveWriteGate(FileName, true);
}

void TESingleFileSystem::CreateManagers() {
  std::int32_t threshold = DIR ? DIR->GetDirThreshold() : -1;
  FreeManagers();
  FSM = std::make_unique<TFreeSpaceManager>(*PFM);
  DIR = std::make_unique<TDIRManager>(*PFM, *FSM);
  UFM = std::make_unique<TUserFilePageMapManager>(*PFM, *FSM);
  if (threshold > 0) DIR->SetDirThreshold(threshold);
}

void TESingleFileSystem::FreeManagers() {
  UFM.reset();
  DIR.reset();
  FSM.reset();
}

bool TESingleFileSystem::IsPasswordProtected() const { return PFM->IsPasswordSet(); }

std::int64_t TESingleFileSystem::GetContainerSize() const { return PFM->HugeFile->GetSize(); }

void TESingleFileSystem::DoProgress(double Percent) {
  if (OnProgress) OnProgress(this, Cancel, Percent);
}

void TESingleFileSystem::DiskFull() {
  if (OnDiskFull) OnDiskFull(this);
}

// ---------------------------------------------------------------------------------
// Files

TUserFileHandle* TESingleFileSystem::FindHandle(std::int32_t Handle) {
  auto it = Handles.find(Handle);
  return it == Handles.end() ? nullptr : it->second.get();
}

const std::string& TESingleFileSystem::KeyFor(const TUserFileHandle& H, const TDIRItem& Item) const {
  static const std::string containerKey;  // empty: the page manager's data key
  return Item.HasPassword ? H.Key : containerKey;
}

bool TESingleFileSystem::AskPassword(const std::string& Path, std::string& Password, bool& Cancel) {
  if (OnPassword) {
    OnPassword(this, Path, Password, Cancel);
    return !Cancel;
  }
  std::string value = Password;
  const TESFSInputQuery& query = InputQueryHook();
  if (query && query(Format("Password for \"%s\"", {Path}), "Enter password: ", value)) {
    Password = value;
    Cancel = false;
  } else {
    Cancel = true;
  }
  return !Cancel;
}

bool TESingleFileSystem::HasLiveChildren(std::int32_t ItemNo) const {
  const TDIRArray& a = DIR->DirArray;
  for (std::int32_t i = 0; i < a.ItemCount; ++i) {
    const TDIRItem& it = a.Item(i);
    if (!it.Deleted && it.ParentID == ItemNo) return true;
  }
  return false;
}

std::int32_t TESingleFileSystem::CreateFile(const std::string& Path, const std::string& Password,
                                            const std::string& Question, const std::string& Answer) {
  LastError = 0;
  LastErrorMessage.clear();
  EnterWrite();
  if (ReadOnly) return LastError = ESFS_ERR_READ_ONLY;
  const auto idle = core::OnScopeExit([this] { LeaveWriteIfIdle(); });
  std::int32_t no = DIR->FindPath(Path);
  if (no >= 0) {
    TDIRItem item;
    DIR->ReadItem(no, item);
    // A file never replaces a folder: that would orphan everything inside it.
    if (item.IsDirectory) return LastError = ESFS_ERR_IS_FOLDER;
    if (DIR->GetOpenCount(no) > 0) return LastError = ESFS_ERR_FILE_OPEN;
    if (!DeleteFile(Path)) return LastError = ESFS_ERR_FILE_OPEN;
  }
  DIR->ClearError();
  std::int32_t r = DIR->CreateItem(Path, Password, Question, Answer);
  if (r < 0) {
    TakeError(DIR->LastStatus());
    if (LastError == ESFS_ERR_NO_SPACE) DiskFull();
    return LastError;
  }
  return r;
}

std::int32_t TESingleFileSystem::FileOpen(const std::string& Path, std::uint16_t Mode, const std::string& Password,
                                          const std::string& Question, const std::string& Answer) {
  EnterRead();
  const auto idle = core::OnScopeExit([this] { LeaveReadIfIdle(); });
  std::string password = Password;
  if (Mode == ESFS_MODE_CREATE) {
    // A file that is open elsewhere is never handed out as if it had been created.
    if (CreateFile(Path, Password, Question, Answer) < 0) return -1;
  } else if (DIR->FindPath(Path) >= 0 && !DIR->CheckItemPassword(Path, password)) {
    bool cancel = true;
    bool fits = false;
    do {
      AskPassword(Path, password, cancel);
      fits = DIR->CheckItemPassword(Path, password);
    } while (!fits && !cancel);
    if (!fits) return -1;
  }
  std::string key;
  std::int32_t no = DIR->OpenItem(Path, password, key);
  if (no < 0) return -1;
  auto h = std::make_unique<TUserFileHandle>();
  h->ItemNo = no;
  h->Position = 0;
  h->Mode = Mode;
  h->Key = key;
  std::int32_t handle = NextHandle++;
  Handles[handle] = std::move(h);
  return handle;
}

void TESingleFileSystem::FileClose(std::int32_t Handle) {
  auto it = Handles.find(Handle);
  if (it == Handles.end()) return;
  DIR->CloseItem(it->second->ItemNo);
  Handles.erase(it);
  LeaveReadIfIdle();
  LeaveWriteIfIdle();
}

std::int32_t TESingleFileSystem::FileRead(std::int32_t Handle, void* Buffer, std::int32_t Count) {
  LastError = 0;
  LastErrorMessage.clear();
  TUserFileHandle* h = FindHandle(Handle);
  if (!h || Count <= 0 || h->Position < 0) return 0;
  TDIRItem item;
  DIR->ReadItem(h->ItemNo, item);
  const std::int64_t size = item.Size;
  const std::int64_t n = std::min<std::int64_t>(Count, size - h->Position);
  if (n <= 0) return 0;
  TIntegerArray pages(0, 10, 100);
  if (!UFM->GetPageList(item, false, pages, n, h->Position, h->Key) || pages.Count == 0)
    throw Exception("TESingleFileSystem.FileRead - no pages were found by UFM.");
  const std::string& key = KeyFor(*h, item);
  const std::int64_t d = PFM->GetPageDataSize();
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  TESFSPage& page = ReadPageImage;
  // A read fills the whole page before any byte of it is used.
  if (page.Data.size() != std::size_t(d)) PFM->InitPage(page);
  std::vector<std::uint8_t>& raw = RunImages;  // given room by the first run
  for (std::int32_t i = 0; i < pages.Count && done < n; ++i) {
    std::int64_t off = i == 0 ? h->Position % d : 0;
    std::int64_t len = std::min(d - off, n - done);
    // Neighbouring pages in the container come in one read: a read of a table's records
    // otherwise costs two seeks and two reads per page.
    std::int32_t run = 1;
    while (i + run < pages.Count && pages.Items[i + run] == pages.Items[i] + run && run < FileReadRunPages &&
           (run * d - off) < n - done)
      ++run;
    if (run > 1) {
      RunImagesWithRoom(std::size_t(FileReadRunPages) * std::size_t(PFM->Header.PageSize));
      const std::int32_t good = PFM->ReadPageRun(pages.Items[i], run, key, raw);
      const std::int64_t stride = d + ESFSPageHeaderSize;
      for (std::int32_t k = 0; k < good && done < n; ++k) {
        const std::int64_t from = k == 0 ? off : 0;
        const std::int64_t take = std::min(d - from, n - done);
        std::memcpy(out + done, raw.data() + k * stride + ESFSPageHeaderSize + from, std::size_t(take));
        done += take;
      }
      if (good == run) {
        i += run - 1;
        continue;
      }
      i += good;
      off = good == 0 ? off : 0;
      len = std::min(d - off, n - done);
    }
    if (TESFSStatus done = PFM->ReadPage(page, pages.Items[i], false, key, -1); !done) {
      TakeError(done);
      break;
    }
    std::memcpy(out + done, page.pData() + off, std::size_t(len));
    done += len;
  }
  h->Position += done;
  return std::int32_t(done);
}

std::vector<std::uint8_t>& TESingleFileSystem::RunImagesWithRoom(std::size_t Bytes) {
  if (RunImages.capacity() < Bytes) {
    RunImages.reserve(Bytes);
    esfsos::FaultInMemory(RunImages.data(), RunImages.capacity());
  }
  return RunImages;
}

std::int32_t TESingleFileSystem::FileWrite(std::int32_t Handle, const void* Buffer, std::int32_t Count) {
  LastError = 0;
  LastErrorMessage.clear();
  TUserFileHandle* h = FindHandle(Handle);
  if (Count <= 0 || !h || h->Position < 0) return 0;
  EnterWrite();
  if (ReadOnly || !IsWritableMode(h->Mode)) {
    LastError = ESFS_ERR_READ_ONLY;
    return 0;
  }
  TDIRItem item;
  DIR->ReadItem(h->ItemNo, item);
  const std::int64_t oldSize = item.Size;
  const std::int64_t d = PFM->GetPageDataSize();
  const std::int64_t end = h->Position + Count;
  const std::int64_t oldPages = UFM->PagesForSize(oldSize);
  if (end > oldSize) {
    // Pages this write fills need no zeros first; only a gap behind a seek past the end
    // does (the growth also clears what an earlier shrink left behind the end).
    if (!UFM->SetFileSize(item, h->Position > oldSize, end, h->Key)) {
      TakeError(UFM->LastStatus(), ESFS_ERR_NO_SPACE);
      if (LastError == ESFS_ERR_NO_SPACE) DiskFull();
      return 0;
    }
  }
  // The pages are listed for the size the file is about to have.
  TDIRItem grown = item;
  grown.Size = std::max(oldSize, end);
  TIntegerArray pages(0, 10, 100);
  if (!UFM->GetPageList(grown, false, pages, Count, h->Position, h->Key)) {
    TakeError(UFM->LastStatus(), 0);
    return 0;
  }
  const std::string& key = KeyFor(*h, item);
  TESFSPageHeader header{};
  header.NextPageNo = -1;
  header.PageType = ptFileData;
  header.EncryptionType = (item.HasPassword || PFM->IsPasswordSet()) ? 1 : 0;
  header.ChecksumType = 0;
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t done = 0;  // bytes on their pages
  std::int64_t taken = 0;  // bytes in the run's images, written or not
  const std::int64_t firstIndex = h->Position / d;
  const std::int64_t stride = PFM->Header.PageSize;
  // Neighbouring pages go out as one run: one journal entry and one host-file write, where
  // page by page each took a journal write and a write in place. A run never mixes pages
  // past the file's old end, which need no journal entry, with pages that do.
  const std::int32_t maxRun =
      std::int32_t(std::clamp<std::int64_t>(TESFSPageJournal::MaxImageSize / stride, 1, FileWriteRunPages));
  if (RunImages.size() < std::size_t(maxRun * stride)) RunImages.resize(std::size_t(maxRun * stride));
  std::int32_t runFirst = 0, runCount = 0;
  std::int64_t runBytes = 0;
  bool runFresh = false;
  auto writeRun = [&] {
    if (runCount == 0) return true;
    const TESFSStatus status = PFM->WritePageRun(pages.Items[runFirst], runCount, RunImages.data(), key, runFresh);
    runCount = 0;
    if (!status) {
      TakeError(status);
      return false;
    }
    done += runBytes;
    runBytes = 0;
    return true;
  };
  TESFSPage page;
  bool failed = false;
  for (std::int32_t i = 0; i < pages.Count && taken < Count; ++i) {
    const std::int64_t off = i == 0 ? h->Position % d : 0;
    const std::int64_t len = std::min(d - off, std::int64_t(Count) - taken);
    const bool fresh = firstIndex + i >= oldPages;
    if (runCount > 0 &&
        (runCount == maxRun || fresh != runFresh || pages.Items[i] != pages.Items[runFirst] + runCount) &&
        !writeRun()) {
      failed = true;
      break;
    }
    if (runCount == 0) {
      runFirst = i;
      runFresh = fresh;
    }
    std::uint8_t* image = RunImages.data() + std::size_t(runCount) * std::size_t(stride);
    std::uint8_t* data = image + ESFSPageHeaderSize;
    if (off > 0 || len < d) {
      if (fresh) {
        std::memset(data, 0, std::size_t(d));
      } else {
        if (page.Data.empty()) PFM->InitPage(page);
        if (TESFSStatus read = PFM->ReadPage(page, pages.Items[i], false, key, -1); !read) {
          // What the run holds before this page still goes out.
          if (writeRun()) TakeError(read);
          failed = true;
          break;
        }
        std::memcpy(data, page.pData(), std::size_t(d));
      }
    }
    std::memcpy(data + off, in + taken, std::size_t(len));
    std::memcpy(image, &header, ESFSPageHeaderSize);
    ++runCount;
    runBytes += len;
    taken += len;
  }
  if (!failed) writeRun();
  h->Position += done;
  if (item.Size < h->Position || item.Size == 0) item.Size = h->Position;
  item.LastWriteTime = NowFileTime();
  DIR->WriteItem(h->ItemNo, item);
  return std::int32_t(done);
}

std::int32_t TESingleFileSystem::FileWritePieces(std::int32_t Handle, const TESFSWritePiece* Pieces,
                                                 std::int32_t Count) {
  LastError = 0;
  LastErrorMessage.clear();
  TUserFileHandle* h = FindHandle(Handle);
  if (!h || Count < 0 || (Count > 0 && !Pieces)) return -1;
  if (Count == 0) return 0;
  EnterWrite();
  if (ReadOnly || !IsWritableMode(h->Mode)) {
    LastError = ESFS_ERR_READ_ONLY;
    return 0;
  }
  TDIRItem item;
  DIR->ReadItem(h->ItemNo, item);
  auto endOf = [&](std::int32_t k) { return Pieces[k].Position + Pieces[k].Count; };
  for (std::int32_t k = 0; k < Count; ++k)
    if (!Pieces[k].Data || Pieces[k].Count <= 0 || Pieces[k].Position < 0 || endOf(k) > item.Size ||
        (k > 0 && Pieces[k].Position < endOf(k - 1)))
      return -1;
  const std::int64_t d = PFM->GetPageDataSize();
  const std::int64_t stride = PFM->Header.PageSize;
  const std::int64_t from = Pieces[0].Position;
  TIntegerArray pages(0, 10, 100);
  if (!UFM->GetPageList(item, false, pages, endOf(Count - 1) - from, from, h->Key)) {
    TakeError(UFM->LastStatus(), 0);
    return 0;
  }
  const std::int64_t firstIndex = from / d;
  // The file's pages the pieces touch, in order.
  std::vector<std::int64_t> touched;
  for (std::int32_t k = 0; k < Count; ++k)
    for (std::int64_t p = std::max(Pieces[k].Position / d, touched.empty() ? 0 : touched.back() + 1);
         p <= (endOf(k) - 1) / d; ++p)
      touched.push_back(p);
  if (touched.back() - firstIndex >= pages.Count) {
    LastError = ESFS_ERR_PAGE_HEADER_READ;
    return 0;
  }
  auto pageNo = [&](std::int64_t Index) { return pages.Items[std::size_t(Index - firstIndex)]; };
  const std::string& key = KeyFor(*h, item);
  const std::uint8_t enc = (item.HasPassword || PFM->IsPasswordSet()) ? 1 : 0;
  const std::int32_t maxRun =
      std::int32_t(std::clamp<std::int64_t>(TESFSPageJournal::MaxImageSize / stride, 1, FileWriteRunPages));
  std::int32_t written = 0, first = 0;
  bool wroteAny = false, failed = false;
  // The groups' pages go out together, with one journal entry for as many as it holds.
  const std::size_t maxSet = std::size_t(std::max<std::int64_t>(
      std::min<std::int64_t>(TESFSPageJournal::MaxImageSize / (stride + 8), FileWriteSetPages), 1));
  std::vector<std::int32_t> setPages;
  std::int64_t setEnd = 0;  // where the last group in the set ends in the file
  // Whether pieces without a gap fill the file's page Index; asked in page order.
  std::int32_t cover = 0;  // no piece before it ends past the page asked
  auto filledWhole = [&](std::int64_t Index) {
    const std::int64_t lo = Index * d, hi = lo + d;
    while (cover < Count && endOf(cover) <= lo) ++cover;
    std::int64_t reached = lo;
    for (std::int32_t k = cover; k < Count && Pieces[k].Position <= reached && reached < hi; ++k)
      reached = std::max(reached, endOf(k));
    return reached >= hi;
  };
  auto writeSet = [&] {
    if (setPages.empty()) return true;
    const TESFSStatus status =
        PFM->WritePageSet(setPages.data(), std::int32_t(setPages.size()), PieceImages.data(), key);
    setPages.clear();
    if (!status) {
      TakeError(status);
      return false;
    }
    wroteAny = true;
    while (written < Count && endOf(written) <= setEnd) ++written;
    return true;
  };
  for (std::size_t t = 0; t < touched.size();) {
    // A group: pages neighbouring in the file and in the container.
    std::size_t n = 1;
    while (t + n < touched.size() && n < std::size_t(maxRun) && touched[t + n] == touched[t] + std::int64_t(n) &&
           pageNo(touched[t + n]) == pageNo(touched[t]) + std::int32_t(n))
      ++n;
    // Pages the pieces fill whole are not read (their old bytes are all replaced), so a
    // group holds only pages that are read or only pages that are not.
    const bool whole = filledWhole(touched[t]);
    for (std::size_t m = 1; m < n; ++m)
      if (filledWhole(touched[t + m]) != whole) {
        n = m;
        break;
      }
    if (setPages.size() + n > maxSet && !writeSet()) {
      failed = true;
      break;
    }
    const std::int32_t good =
        whole ? std::int32_t(n) : PFM->ReadPageRun(pageNo(touched[t]), std::int32_t(n), key, RunImages);
    if (whole && RunImages.size() < n * std::size_t(stride)) RunImages.resize(n * std::size_t(stride));
    if (good < std::int32_t(n)) {
      // The page read names what is wrong with the page.
      TESFSPage page;
      PFM->InitPage(page);
      const TESFSStatus read = PFM->ReadPage(page, pageNo(touched[t + std::size_t(good)]), false, key, -1);
      // The pages before it still go out.
      if (writeSet()) TakeError(read, ESFS_ERR_PAGE_DATA_READ);
      failed = true;
      break;
    }
    const std::int64_t lo = touched[t] * d, hi = (touched[t] + std::int64_t(n)) * d;
    while (first < Count && endOf(first) <= lo) ++first;
    for (std::int32_t k = first; k < Count && Pieces[k].Position < hi; ++k) {
      const std::int64_t a = std::max(lo, Pieces[k].Position), b = std::min(hi, endOf(k));
      for (std::int64_t at = a; at < b;) {
        const std::int64_t index = at / d - touched[t];
        const std::int64_t take = std::min(b, (at / d + 1) * d) - at;
        std::memcpy(RunImages.data() + index * stride + ESFSPageHeaderSize + at % d,
                    static_cast<const std::uint8_t*>(Pieces[k].Data) + (at - Pieces[k].Position), std::size_t(take));
        at += take;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      TESFSPageHeader header{};
      header.NextPageNo = -1;
      header.PageType = ptFileData;
      header.EncryptionType = enc;
      header.ChecksumType = 0;
      std::memcpy(RunImages.data() + k * std::size_t(stride), &header, ESFSPageHeaderSize);
    }
    const std::size_t at = setPages.size() * std::size_t(stride);
    if (PieceImages.size() < at + n * std::size_t(stride)) PieceImages.resize(at + n * std::size_t(stride));
    std::memcpy(PieceImages.data() + at, RunImages.data(), n * std::size_t(stride));
    for (std::size_t k = 0; k < n; ++k) setPages.push_back(pageNo(touched[t + k]));
    setEnd = hi;
    t += n;
  }
  if (!failed) writeSet();
  if (wroteAny) {
    item.LastWriteTime = NowFileTime();
    DIR->WriteItem(h->ItemNo, item);
  }
  return written;
}

std::int64_t TESingleFileSystem::FileSeek(std::int32_t Handle, int Origin, std::int64_t Offset) {
  TUserFileHandle* h = FindHandle(Handle);
  if (!h) return 0;
  std::int64_t target = h->Position;
  if (Origin == 0) {
    target = Offset;
  } else if (Origin == 1) {
    target = h->Position + Offset;
  } else if (Origin == 2) {
    TDIRItem item;
    DIR->ReadItem(h->ItemNo, item);
    target = std::int64_t(item.Size) + Offset;
  }
  // A position before the start would make every later read and write address garbage.
  if (target < 0) return -1;
  h->Position = target;
  return h->Position;
}

bool TESingleFileSystem::ResizeItem(std::int32_t ItemNo, TDIRItem& Item, std::int64_t NewSize, const std::string& Key) {
  const std::int64_t oldSize = Item.Size;
  if (NewSize < oldSize) {
    const std::int32_t firstMap = Item.FirstMapPageNo;
    TDIRItem shrunk = Item;
    shrunk.Size = NewSize;
    shrunk.LastWriteTime = NowFileTime();
    // A file left without pages lets go of its map before the pages are freed: a kill
    // in between then leaves unused pages behind, never an item that names a free map
    // page, which the file's next growth would write while another file takes it too.
    if (UFM->PagesForSize(NewSize) == 0) shrunk.FirstMapPageNo = -1;
    DIR->WriteItem(ItemNo, shrunk);
    Item = shrunk;
    // The page maps still describe the old size.
    Item.Size = oldSize;
    Item.FirstMapPageNo = firstMap;
  }
  if (!UFM->SetFileSize(Item, true, NewSize, Key)) {
    Item.Size = std::min(oldSize, NewSize);
    return false;
  }
  Item.Size = NewSize;
  Item.LastWriteTime = NowFileTime();
  DIR->WriteItem(ItemNo, Item);
  return true;
}

std::int64_t TESingleFileSystem::FileSetSize(std::int32_t Handle, std::int64_t Size) {
  LastError = 0;
  LastErrorMessage.clear();
  TUserFileHandle* h = FindHandle(Handle);
  if (!h) return ESFS_ERR_INVALID_HANDLE;
  EnterWrite();
  if (ReadOnly || !IsWritableMode(h->Mode)) return LastError = ESFS_ERR_READ_ONLY;
  if (Size < 0) return LastError = -1;
  TDIRItem item;
  DIR->ReadItem(h->ItemNo, item);
  if (!ResizeItem(h->ItemNo, item, Size, h->Key)) {
    TakeError(UFM->LastStatus(), ESFS_ERR_NO_SPACE);
    if (LastError == ESFS_ERR_NO_SPACE) DiskFull();
    return LastError;
  }
  h->Position = Size;
  return Size;
}

void TESingleFileSystem::FileFlush(std::int32_t) {
  PFM->Flush();
  ++FlushCalls;
}

bool TESingleFileSystem::DeleteFile(const std::string& Path) {
  EnterWrite();
  if (ReadOnly) return false;
  const auto idle = core::OnScopeExit([this] { LeaveWriteIfIdle(); });
  std::int32_t no = DIR->FindPath(Path);
  if (no < 0 || DIR->GetOpenCount(no) > 0) return false;
  TDIRItem item;
  DIR->ReadItem(no, item);
  // A folder goes only when empty: its items would be left unreachable.
  if (item.IsDirectory && HasLiveChildren(no)) return false;
  // The item is marked first: a crash in between leaves unused pages behind, never a
  // live file whose pages were already given back.
  TDIRItem pages = item;
  item.Deleted = 1;
  item.LastAccessTime = NowFileTime();
  DIR->WriteItem(no, item);
  if (pages.FirstMapPageNo != -1) UFM->SetFileSize(pages, false, 0);
  item.FirstMapPageNo = pages.FirstMapPageNo;
  item.Size = 0;
  DIR->WriteItem(no, item);
  return true;
}

bool TESingleFileSystem::RenameFile(const std::string& OldPath, const std::string& NewPath) {
  EnterWrite();
  if (ReadOnly) return false;
  const auto idle = core::OnScopeExit([this] { LeaveWriteIfIdle(); });
  return DIR->RenameItem(OldPath, NewPath);
}

bool TESingleFileSystem::FileExists(const std::string& Path) {
  EnterRead();
  const auto idle = core::OnScopeExit([this] { LeaveReadIfIdle(); });
  return DIR->FindPath(Path) >= 0;
}

bool TESingleFileSystem::ForceDirectories(const std::string& Path) {
  EnterWrite();
  if (ReadOnly) return false;
  const auto idle = core::OnScopeExit([this] { LeaveWriteIfIdle(); });
  DIR->ClearError();
  bool ok = false;
  TESFSStatus failure;
  try {
    ok = DIR->ForceDirectories(Path);
    failure = DIR->LastStatus();
  } catch (const Exception& e) {
    failure = TESFSStatus::Error(DIR->LastError(), e.Message);
  }
  if (!ok) {
    TakeError(failure, 0);
    if (LastError == ESFS_ERR_NO_SPACE) DiskFull();
  }
  return ok;
}

bool TESingleFileSystem::DirectoryExists(const std::string& Path) {
  EnterRead();
  const auto idle = core::OnScopeExit([this] { LeaveReadIfIdle(); });
  return DIR->DirectoryExists(Path);
}

std::int32_t TESingleFileSystem::FindFirst(const std::string& Path, std::int32_t Attr, TESFSSearchRec& SearchRec) {
  EnterRead();
  const auto idle = core::OnScopeExit([this] { LeaveReadIfIdle(); });
  return DIR->FindFirst(Path, Attr, SearchRec);
}

std::int32_t TESingleFileSystem::FindNext(TESFSSearchRec& SearchRec) { return DIR->FindNext(SearchRec); }

void TESingleFileSystem::FindClose(TESFSSearchRec& SearchRec) { DIR->FindClose(SearchRec); }
