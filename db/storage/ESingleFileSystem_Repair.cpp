// Rebuilding a container into a fresh copy, and the consistency check that tells
// when a rebuild is due.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/storage/ESFSEngine_Common.h"
#include "db/storage/ESFSFileCtrl_Os.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ESingleFileSystem_Files.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"

namespace {

const char* const CRLF = "\r\n";

std::string Quoted(const std::string& S) { return AnsiQuotedStr(S, '"'); }

// Puts the process's current directory back when the repair ends, however it ends.
class TCurrentDirGuard {
public:
  TCurrentDirGuard() {
    char buffer[MAX_PATH * 4] = {};
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n > 0 && n < sizeof buffer) Saved_ = buffer;
  }
  ~TCurrentDirGuard() {
    if (!Saved_.empty()) SetCurrentDirectoryA(Saved_.c_str());
  }
  TCurrentDirGuard(const TCurrentDirGuard&) = delete;
  TCurrentDirGuard& operator=(const TCurrentDirGuard&) = delete;

private:
  std::string Saved_;
};

}  // namespace

std::uint16_t TESingleFileSystem::ReopenMode() const {
  // The container comes back with the access and sharing it was opened with.
  if (Mode != ESFS_MODE_CREATE) return Mode;
  return std::uint16_t(ESFS_MODE_READWRITE | (Exclusive ? 0x10 : 0));
}

bool TESingleFileSystem::Rebuild(std::string& Log, bool Strict) {
  if (ReadOnly) return false;
  return RepairFile(Log, Strict, false, "", "", "");
}

bool TESingleFileSystem::CopyFileForRepair(TESingleFileSystem& Target, std::int32_t ItemNo, const TDIRItem& Item,
                                           const std::string& Path, bool Strict, bool ChangePassword,
                                           const std::string& NewPassword, std::string& Log) {
  (void)ItemNo;
  const std::string deleted = "File " + Quoted(Path) + " deleted. " + CRLF;
  std::int32_t nh = Target.FileOpen(Path, ESFS_MODE_CREATE);
  if (nh < 0) {
    Log += deleted;
    return false;
  }
  const std::int32_t ni = Target.FindHandle(nh)->ItemNo;
  TDIRItem copy;
  Target.DIR->ReadItem(ni, copy);
  std::memcpy(copy.PasswordBlock, Item.PasswordBlock, sizeof copy.PasswordBlock);
  copy.HasPassword = Item.HasPassword;
  copy.CreationTime = Item.CreationTime;
  copy.LastWriteTime = Item.LastWriteTime;
  copy.LastAccessTime = Item.LastAccessTime;
  copy.Attributes = Item.Attributes;
  Target.DIR->WriteItem(ni, copy);

  const std::int64_t size = Item.Size;
  const std::int64_t n = UFM->PagesForSize(size);
  TIntegerArray oldPages(0, 10, 100), newPages(0, 10, 100);
  if (n > 0) {
    TDIRItem work = Item;
    bool listed = false;
    try {
      listed = UFM->GetPageList(work, false, oldPages, size, 0);
    } catch (const Exception&) {
      if (Strict) throw;
    }
    if (!listed) {
      // Maps that cannot be read leave nothing to copy; a strict repair fails on it.
      Log += deleted;
      Target.FileClose(nh);
      Target.DeleteFile(Path);
      if (Strict) throw Exception("");
      return false;
    }
    if (!Target.UFM->SetFileSize(copy, false, size)) {
      DiskFull();
      throw Exception("Not enough space");
    }
    copy.Size = size;
    Target.DIR->WriteItem(ni, copy);
    if (!Target.UFM->GetPageList(copy, false, newPages, size, 0) || newPages.Count < n) {
      DiskFull();
      throw Exception("Not enough space");
    }
  }

  // Stored bytes are copied as they are, each page keeping the encryption it was
  // written with, unless the container's password changes.
  const bool recode = ChangePassword && !Item.HasPassword;
  const bool decrypt = recode && PFM->IsPasswordSet();
  const std::uint8_t newType = recode && !NewPassword.empty() ? 1 : 0;
  const std::uint8_t defaultType = (Item.HasPassword || PFM->IsPasswordSet()) ? 1 : 0;
  TESFSPage page;
  bool stopped = false;
  // Pages neighbouring in both containers are read in one read and written in one write;
  // a page that does not read back whole takes the page-by-page path below, which tells
  // what is wrong with it.
  const std::int64_t stride = PFM->Header.PageSize;
  const std::int32_t maxRun = std::int32_t(std::clamp<std::int64_t>(TESFSPageJournal::MaxImageSize / stride, 1, 64));
  const std::int32_t dataSize = PFM->GetPageDataSize();
  // The run buffer serves every file of the copy: a fresh one per file cost a page
  // fault per 4 KiB, more than the read of a small file.
  std::vector<std::uint8_t>& raw = RunImagesWithRoom(std::size_t(maxRun) * std::size_t(stride));
  auto writeFailed = [&](const TESFSStatus& Written) {
    // The handler may raise to stop the work; the error this step reports is the one below,
    // and the handler's own reason goes to the log ahead of it.
    try {
      DiskFull();
    } catch (const std::exception& E) {
      Log += std::string(E.what()) + CRLF;
    }
    Target.TakeError(Written, ESFS_ERR_NO_SPACE);
    throw Exception("Not enough space");
  };
  for (std::int64_t q = 0; q < n; ++q) {
    std::int32_t run = 1;
    while (q + run < n && run < maxRun && q + run < oldPages.Count &&
           oldPages.Items[q + run] == oldPages.Items[q] + run && newPages.Items[q + run] == newPages.Items[q] + run)
      ++run;
    const std::int32_t good =
        run > 1 && q < oldPages.Count ? PFM->ReadPageRun(oldPages.Items[q], run, "", raw, !decrypt) : 0;
    if (good > 0) {
      for (std::int32_t k = 0; k < good; ++k) {
        std::uint8_t* image = raw.data() + std::size_t(k) * std::size_t(stride);
        TESFSPageHeader h;
        std::memcpy(&h, image, ESFSPageHeaderSize);
        const std::uint8_t storedType = h.EncryptionType;
        h.NextPageNo = -1;
        h.PageType = ptFileData;
        h.ChecksumType = 0;
        h.EncryptionType = recode ? newType : storedType;
        std::uint8_t* data = image + ESFSPageHeaderSize;
        if (recode) {
          if (TESFSStatus coded = Target.PFM->EncodeBuffer(data, dataSize, Target.PFM->DataKey, newType); !coded) {
            Target.TakeError(coded, ESFS_ERR_PAGE_ENCRYPT);
            throw Exception("Not enough space");
          }
        }
        h.DataChecksum = esfscommon::BlockChecksum(data, std::uint32_t(dataSize), h.ChecksumType);
        std::memcpy(image, &h, ESFSPageHeaderSize);
      }
      if (TESFSStatus written = Target.PFM->WriteRawPages(newPages.Items[q], good, raw.data(), true); !written)
        writeFailed(written);
      q += good - 1;
      continue;
    }
    PFM->InitPage(page);
    const TESFSStatus read = q < oldPages.Count ? PFM->ReadPage(page, oldPages.Items[q], !decrypt, "", -1)
                                                : TESFSStatus::Error(ESFS_ERR_PAGE_HEADER_READ);
    std::uint8_t storedType = page.Header.EncryptionType;
    if (!read) {
      if (Strict) {
        stopped = true;
        break;
      }
      const std::int32_t err = read.Code();
      if (err == ESFS_ERR_PAGE_CHECKSUM) {
        // The bytes were read; they are kept as far as they go.
        if (decrypt) PFM->DecodeBuffer(page.pData(), PFM->GetPageDataSize(), PFM->DataKey, storedType);
      } else {
        std::fill(page.Data.begin(), page.Data.end(), 0);
        if (err == ESFS_ERR_PAGE_HEADER_READ) storedType = defaultType;
      }
      if (storedType > 1) storedType = defaultType;
    }
    page.Header.NextPageNo = -1;
    page.Header.PageType = ptFileData;
    page.Header.ChecksumType = 0;
    TESFSStatus written;
    if (recode) {
      page.Header.EncryptionType = newType;
      written = Target.PFM->WritePage(page, newPages.Items[q], "", -1);
    } else {
      page.Header.EncryptionType = 0;
      written = Target.PFM->WritePage(page, newPages.Items[q], "", -1);
      if (written && storedType != 0) {
        page.Header.EncryptionType = storedType;
        written = Target.PFM->WritePage(page, newPages.Items[q], "", 0);
      }
    }
    if (!written) writeFailed(written);
  }
  Target.FileClose(nh);
  if (stopped) {
    Log += deleted;
    // The copy is short of the original: a strict repair gives up.
    throw Exception("");
  }
  return true;
}

std::unique_ptr<TESingleFileSystem> TESingleFileSystem::CreateRepairCopy(const std::string& NewName,
                                                                         bool ChangePassword,
                                                                         const std::string& NewPassword,
                                                                         const std::string& Question,
                                                                         const std::string& Answer) {
  std::unique_ptr<TESingleFileSystem> target;
  {
    const std::int32_t savedMin = MinPageSize;
    if (PFM->Header.PageSize < MinPageSize) MinPageSize = PFM->Header.PageSize;
    const auto restoreMin = core::OnScopeExit([&] { MinPageSize = savedMin; });
    target = std::make_unique<TESingleFileSystem>(
        NewName, ESFS_MODE_CREATE, false, ChangePassword ? NewPassword : Password,
        ChangePassword ? Question : std::string(), ChangePassword ? Answer : std::string(), PFM->Header.PageSize,
        PFM->Header.ExtentPageCount, -1);
  }
  if (!ChangePassword) {
    // Both containers share one data key, so copied ciphertext stays readable.
    std::memcpy(target->PFM->Header.PasswordBlock, PFM->Header.PasswordBlock, sizeof PFM->Header.PasswordBlock);
    target->PFM->Header.PasswordSet = PFM->Header.PasswordSet;
    target->PFM->DataKey = PFM->DataKey;
    target->Password = Password;
  }
  target->PFM->SaveHeader();
  target->DIR->SetDirThreshold(DIR->GetDirThreshold());
  // Nobody opens the copy before it is complete and flushed: a kill leaves it to be
  // deleted, so its writes need no journal.
  target->PFM->SetJournalled(false);
  return target;
}

bool TESingleFileSystem::CopyItemsForRepair(TESingleFileSystem& Target, bool Strict, bool ChangePassword,
                                            const std::string& NewPassword, std::string& Log) {
  ProgressAll = DIR->ItemCount();
  ProgressDone = 0;
  for (std::int32_t s = 0; s < DIR->ItemCount(); ++s) {
    DoProgress(ProgressAll > 0 ? ProgressDone / ProgressAll * 100 : 0);
    if (Cancel) return false;
    ProgressDone = s + 1;
    TDIRItem item;
    DIR->ReadItem(s, item);
    if (item.Deleted) continue;
    std::string path;
    DIR->GetFullPath(s, path);
    if (item.IsDirectory) {
      Target.ForceDirectories(path);
      if (!Target.DirectoryExists(path)) Log += "Directory " + Quoted(path) + " deleted. " + CRLF;
      continue;
    }
    std::string folder, name;
    if (SplitPath(path, folder, name) && !folder.empty()) {
      Target.ForceDirectories(folder);
      if (!Target.DirectoryExists(folder)) {
        Log += "Directory " + Quoted(folder) + " deleted. " + CRLF;
        continue;
      }
    }
    CopyFileForRepair(Target, s, item, path, Strict, ChangePassword, NewPassword, Log);
  }
  Target.PFM->Flush();
  return true;
}

bool TESingleFileSystem::SwapInRepairedCopy(const std::string& NewName, bool ChangePassword,
                                            const std::string& NewPassword) {
  Handles.clear();
  NextHandle = 0;
  FreeManagers();
  PFM.reset();
  auto reopen = [&] {
    PFM = std::make_unique<TPageFileManager>(FileName, ReopenMode(), Password, "", "", false, 4096, 8, -1);
    CreateManagers();
    ReadOnly = PFM->ReadOnly;
    Exclusive = PFM->Exclusive;
    if (!PFM->IsPasswordSet()) Password.clear();
  };
  std::string aside;
  for (int k = 0;; ++k) {
    aside = FileName + std::to_string(k);
    if (!esfsos::FileExists(aside)) break;
  }
  if (!esfs::RenameContainerFiles(FileName, aside)) {
    esfs::DeleteContainerFiles(NewName);
    LastError = ESFS_ERR_RENAME;
    reopen();
    return false;
  }
  if (!esfs::RenameContainerFiles(NewName, FileName)) {
    esfs::RenameContainerFiles(aside, FileName);
    esfs::DeleteContainerFiles(NewName);
    LastError = ESFS_ERR_RENAME;
    reopen();
    return false;
  }
  esfs::DeleteContainerFiles(aside);
  if (ChangePassword) Password = NewPassword;
  reopen();
  return true;
}

bool TESingleFileSystem::RepairFile(std::string& Log, bool Strict, bool ChangePassword, const std::string& NewPassword,
                                    const std::string& Question, const std::string& Answer) {
  TCurrentDirGuard dirGuard;
  Log.clear();
  Cancel = false;
  if (InMemory) return false;
  // Putting a copy in place of the files needs the right to change them.
  if (ReadOnly) return false;
  if (PFM->GetFreeSpace() < GetContainerSize()) {
    Log = "Not enough space.";
    // The handler may raise; a repair reports failure by its result and its log, which
    // keeps the handler's reason.
    try {
      DiskFull();
    } catch (const std::exception& E) {
      Log += std::string(CRLF) + E.what();
    }
    return false;
  }
  LastError = 0;
  const std::string newName = FileName + "_new";
  std::unique_ptr<TESingleFileSystem> target;
  auto discard = [&] {
    if (target) {
      try {
        target->Handles.clear();
        target->PFM->DeleteFile();
      } catch (const std::exception&) {
        // The failure that made the copy useless is the one the repair reports.
      }
      target.reset();
    }
    esfs::DeleteContainerFiles(newName);
  };

  try {
    target = CreateRepairCopy(newName, ChangePassword, NewPassword, Question, Answer);
  } catch (const std::exception& e) {
    Log += std::string("Critical error occured. Original file restored.") + CRLF + e.what();
    discard();
    return false;
  }

  try {
    TESFSPage probe;
    PFM->InitPage(probe);
  } catch (const std::bad_alloc&) {
    LastError = ESFS_ERR_NO_BUFFER;
    discard();
    return false;
  }

  try {
    if (!CopyItemsForRepair(*target, Strict, ChangePassword, NewPassword, Log)) {
      discard();
      Log += std::string("RepairFile cancelled. Original file restored.") + CRLF;
      return false;
    }
  } catch (const std::exception& e) {
    Log += std::string("Critical error occured. Original file restored.") + CRLF + e.what();
    // The copy's own reason (why a page could not be written) when it had one.
    if (!target->LastErrorMessage.empty()) Log += std::string(CRLF) + target->LastErrorMessage;
    discard();
    return false;
  }

  // The copy is complete: close both, move the old files aside, put the copy in place.
  target.reset();
  if (!SwapInRepairedCopy(newName, ChangePassword, NewPassword)) return false;
  DoProgress(100);
  return true;
}

bool TESingleFileSystem::CheckContainer(std::string& Log) {
  Log.clear();
  bool ok = true;
  int reported = 0;
  auto fail = [&](const std::string& What) {
    ok = false;
    if (++reported <= 50) Log += What + CRLF;
  };
  const TESFSHeader& h = PFM->Header;
  std::vector<std::uint8_t> used(std::size_t(std::max(h.TotalPageCount, 1)), 0);
  auto take = [&](std::int32_t p, const std::string& What) {
    if (p < 1 || p >= h.TotalPageCount) fail(What + " names page " + std::to_string(p) + " outside the container");
    else if (FSM->IsMapPage(p)) fail(What + " names the map page " + std::to_string(p));
    else if (used[std::size_t(p)]) fail(What + " uses page " + std::to_string(p) + " that is already in use");
    else used[std::size_t(p)] = 1;
  };
  for (std::int32_t p : DIR->DirPages) take(p, "The directory");

  TESFSPage page;
  PFM->InitPage(page);
  const TDIRArray& items = DIR->DirArray;
  for (std::int32_t i = 0; i < items.ItemCount; ++i) {
    TDIRItem item = items.Item(i);
    if (item.Deleted) continue;
    std::string path;
    DIR->GetFullPath(i, path);
    std::int32_t parent = item.ParentID;
    if (parent != -1 &&
        (parent < 0 || parent >= items.ItemCount || items.Item(parent).Deleted || !items.Item(parent).IsDirectory ||
         items.IsInSubtree(parent, i)))
      fail(Quoted(path) + " has no parent folder");
    if (item.IsDirectory) continue;
    std::int64_t size = item.Size;
    if (item.FirstMapPageNo == -1) {
      if (size != 0) fail(Quoted(path) + " has a size but no pages");
      continue;
    }
    TUserFilePageMapManager::TPageList maps, data;
    try {
      UFM->GetMaps(item, maps, data);
    } catch (const Exception& e) {
      fail(Quoted(path) + ": " + e.Message);
      continue;
    }
    if (data->Count != UFM->PagesForSize(size)) fail(Quoted(path) + " has a page count that does not fit its size");
    for (std::int32_t k = 0; k < maps->Count; ++k) take(maps->Items[k], Quoted(path));
    for (std::int32_t k = 0; k < data->Count; ++k) {
      std::int32_t p = data->Items[k];
      take(p, Quoted(path));
      if (p < 1 || p >= h.TotalPageCount) continue;
      if (TESFSStatus read = PFM->ReadPage(page, p, true, "", -1); !read)
        fail(Quoted(path) + ": page " + std::to_string(p) + " cannot be read (" + std::to_string(read.Code()) +
             (read.Message().empty() ? ")" : ": " + read.Message() + ")"));
    }
  }
  for (std::int32_t p = 1; p < h.TotalPageCount; ++p) {
    bool free = FSM->IsPageFree(p);
    if (FSM->IsMapPage(p)) {
      if (free) fail("The map page " + std::to_string(p) + " is marked free");
    } else if (used[std::size_t(p)] && free) {
      fail("Page " + std::to_string(p) + " is in use but marked free");
    } else if (!used[std::size_t(p)] && !free) {
      fail("Page " + std::to_string(p) + " is marked in use but nothing uses it");
    }
  }
  return ok;
}
