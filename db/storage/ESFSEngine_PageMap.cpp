// The page maps of a file inside the container: which pages hold its bytes, grown, cut and cached
// as the file changes size.
#include <algorithm>
#include <cstring>
#include <set>

#include "db/storage/ESFSEngine.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::size_t MaxCachedFiles = 100;

// A file's page lists grow by steps that double: a list grown by a small bounded step is
// copied whole every few pages, so a large file's growth, and a load of its map, took
// time in the square of its size. The step stops at a million pages (4 GiB of a file,
// 4 MiB of list): the step is never halved, so a file cut and grown again and again took
// room for a growth twice the last one each time, a gigabyte after some twenty.
constexpr std::int32_t ListStep = 16, ListMaxStep = 1 << 20;

std::shared_ptr<TIntegerArray> NewList() { return std::make_shared<TIntegerArray>(0, ListStep, ListMaxStep); }

// An empty list made N entries long in one allocation of exactly that room.
void TakeExactly(TIntegerArray& A, std::int64_t N) {
  A.Items.assign(std::size_t(N), 0);
  A.Capacity = A.Count = std::int32_t(N);
}

std::int64_t DivUp(std::int64_t A, std::int64_t B) { return A / B + (A % B != 0 ? 1 : 0); }

std::int32_t Last(const TIntegerArray& A) { return A.Items[A.Count - 1]; }

[[noreturn]] void ChainError() { throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain."); }

}  // namespace

TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& PageFileManager, TFreeSpaceManager& FreeSpaceManager)
    : PageFileManager(PageFileManager), FreeSpaceManager(FreeSpaceManager),
      EntriesPerMapPage(PageFileManager.GetPageDataSize() / 4) {}

std::int64_t TUserFilePageMapManager::PagesForSize(std::int64_t Size) const {
  if (Size <= 0) return 0;
  return DivUp(Size, PageFileManager.GetPageDataSize());
}

// The cache is emptied only when an operation starts, never while the lists of
// the operation in progress are in use.
void TUserFilePageMapManager::TrimCache() {
  if (MapCache.size() > MaxCachedFiles) MapCache.clear();
}

void TUserFilePageMapManager::GetMaps(const TDIRItem& FileRec, TPageList& MapPages, TPageList& DataPages) {
  TrimCache();
  LoadMaps(FileRec, MapPages, DataPages);
}

void TUserFilePageMapManager::LoadMaps(const TDIRItem& FileRec, TPageList& MapPages, TPageList& DataPages) {
  const std::int32_t first = FileRec.FirstMapPageNo;
  if (first == -1) throw Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  auto it = MapCache.find(first);
  if (it == MapCache.end()) {
    const TESFSHeader& h = PageFileManager.Header;
    auto maps = NewList();
    auto data = NewList();
    std::int64_t n = PagesForSize(FileRec.Size);
    // A file cannot have more pages than its container: such a size is damage.
    if (FileRec.Size < 0 || n > h.TotalPageCount) ChainError();
    std::int64_t m = DivUp(n, EntriesPerMapPage);
    if (m == 0) {
      maps->Append(first);
    } else {
      // The sizes are known: each list is taken once, at its size, and filled.
      TakeExactly(*maps, m);
      TakeExactly(*data, n);
      TESFSPage page;
      PageFileManager.InitPage(page);
      std::set<std::int32_t> seen;
      std::int32_t no = first;
      std::int64_t filled = 0;
      for (std::int64_t i = 0; i < m; ++i) {
        if (no < h.FirstExtentPage || no >= h.TotalPageCount || !seen.insert(no).second ||
            FreeSpaceManager.IsMapPage(no))
          ChainError();
        if (!PageFileManager.ReadPage(page, no, false, "", -1) || page.Header.PageType != ptFileMap)
          throw Exception("TUserFilePageMapManager.GetMaps - Error on reading map page.");
        maps->Items[std::size_t(i)] = no;
        std::int64_t take = std::min<std::int64_t>(EntriesPerMapPage, n - filled);
        for (std::int64_t k = 0; k < take; ++k) {
          std::int32_t p;
          std::memcpy(&p, page.pData() + k * 4, 4);
          // Data pages lie inside the file and are never header or map pages.
          if (p < h.FirstExtentPage || p >= h.TotalPageCount || FreeSpaceManager.IsMapPage(p)) ChainError();
          data->Items[std::size_t(filled++)] = p;
        }
        no = page.Header.NextPageNo;
        if (filled < n && no == -1) ChainError();
      }
    }
    it = MapCache.emplace(first, TCacheEntry{maps, data}).first;
  }
  MapPages = it->second.MapPages;
  DataPages = it->second.DataPages;
  if (!MapPages) throw Exception("TUserFilePageMapManager.GetMaps - Cannot find UFPM page map");
  if (!DataPages) throw Exception("TUserFilePageMapManager.GetMaps - Cannot find user file page map");
  if (MapPages->Count == 0 || MapPages->Items[0] != first)
    throw Exception("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
}

bool TUserFilePageMapManager::WriteMapPages(std::int32_t From, std::int32_t Count, const TIntegerArray& DataPages,
                                            const TIntegerArray& MapPages) {
  TESFSPage page;
  for (std::int32_t i = From; i < From + Count; ++i) {
    PageFileManager.InitPage(page);
    page.Header.PageType = ptFileMap;
    page.Header.NextPageNo = i + 1 < MapPages.Count ? MapPages.Items[i + 1] : -1;
    std::int64_t start = std::int64_t(i) * EntriesPerMapPage;
    std::int64_t n = std::clamp<std::int64_t>(DataPages.Count - start, 0, EntriesPerMapPage);
    for (std::int64_t k = 0; k < n; ++k) std::memcpy(page.pData() + k * 4, &DataPages.Items[start + k], 4);
    if (TESFSStatus done = PageFileManager.WritePage(page, MapPages.Items[i], "", -1); !done) {
      FLastStatus = done;
      return false;
    }
  }
  return true;
}

bool TUserFilePageMapManager::AppendPages(TDIRItem& FileRec, std::int32_t Count, bool ZeroFill,
                                          const std::string& Key) {
  TrimCache();
  return AppendPagesTo(FileRec, Count, ZeroFill, Key);
}

bool TUserFilePageMapManager::AppendPagesTo(TDIRItem& FileRec, std::int32_t Count, bool ZeroFill,
                                            const std::string& Key) {
  if (Count <= 0) throw Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  FLastStatus = {};
  const bool newMap = FileRec.FirstMapPageNo == -1;
  TPageList maps, data;
  TIntegerArray scratch(0, ListStep, ListMaxStep);
  std::int32_t oldMapCount = 0, oldDataCount = 0, writeFrom = 0, writeCount = 0;

  if (newMap) {
    std::int32_t m = std::int32_t(DivUp(Count, EntriesPerMapPage));
    if (!FreeSpaceManager.GetPages(m, 1, scratch, false)) {
      FLastStatus = FreeSpaceManager.NoSpace();
      return false;
    }
    maps = NewList();
    data = NewList();
    for (std::int32_t i = 0; i < scratch.Count; ++i) maps->Append(scratch.Items[i]);
    FileRec.FirstMapPageNo = maps->Items[0];
    MapCache[FileRec.FirstMapPageNo] = TCacheEntry{maps, data};
    writeFrom = 0;
    writeCount = m;
  } else {
    LoadMaps(FileRec, maps, data);
    oldMapCount = maps->Count;
    oldDataCount = data->Count;
    std::int64_t extra = DivUp(std::int64_t(data->Count) + Count, EntriesPerMapPage) - maps->Count;
    if (extra <= 0) {
      writeFrom = maps->Count - 1;
      writeCount = 1;
    } else {
      if (!FreeSpaceManager.GetPages(std::int32_t(extra), Last(*maps) + 1, scratch, false)) {
        FLastStatus = FreeSpaceManager.NoSpace();
        return false;
      }
      for (std::int32_t i = 0; i < scratch.Count; ++i) maps->Append(scratch.Items[i]);
      writeFrom = oldMapCount - 1;
      writeCount = std::int32_t(extra) + 1;
    }
  }

  // Undoes this append: the pages go back, the lists and the old last map page
  // are as they were, and a map made here disappears.
  auto rollBack = [&](bool rewriteOldLast) {
    TIntegerArray back(0, ListStep, ListMaxStep);
    for (std::int32_t i = oldMapCount; i < maps->Count; ++i) back.Append(maps->Items[i]);
    for (std::int32_t i = oldDataCount; i < data->Count; ++i) back.Append(data->Items[i]);
    maps->SetCount(oldMapCount);
    data->SetCount(oldDataCount);
    if (newMap) {
      MapCache.erase(FileRec.FirstMapPageNo);
      FileRec.FirstMapPageNo = -1;
    } else if (rewriteOldLast) {
      const TESFSStatus keep = FLastStatus;
      WriteMapPages(oldMapCount - 1, 1, *data, *maps);
      FLastStatus = keep;
    }
    FreeSpaceManager.FreePages(back);
  };

  std::int32_t nearData = data->Count > 0 ? Last(*data) + 1 : 1;
  bool whole = PageFileManager.Header.ExtentPageCount < data->Count + Count;
  if (!FreeSpaceManager.GetPages(Count, nearData, scratch, whole)) {
    FLastStatus = FreeSpaceManager.NoSpace();
    rollBack(false);
    return false;
  }
  for (std::int32_t i = 0; i < scratch.Count; ++i) data->Append(scratch.Items[i]);

  if (!WriteMapPages(writeFrom, writeCount, *data, *maps)) {
    rollBack(true);
    return false;
  }

  if (ZeroFill) {
    // Zero pages carry the same encryption as every other page of the file.
    std::uint8_t enc = 0;
    std::string key;
    if (FileRec.HasPassword) {
      if (!Key.empty()) {
        enc = 1;
        key = Key;
      }
    } else if (PageFileManager.IsPasswordSet()) {
      enc = 1;
    }
    TESFSPage page;
    for (std::int32_t i = oldDataCount; i < data->Count; ++i) {
      PageFileManager.InitPage(page);
      page.Header.PageType = ptFileData;
      page.Header.EncryptionType = enc;
      if (TESFSStatus done = PageFileManager.WritePage(page, data->Items[i], key, -1); !done) {
        FLastStatus = done;
        rollBack(true);
        return false;
      }
    }
  }
  return true;
}

void TUserFilePageMapManager::DeletePagesFromEOF(TDIRItem& FileRec, std::int32_t Count) {
  TrimCache();
  DeletePagesFrom(FileRec, Count);
}

void TUserFilePageMapManager::DeletePagesFrom(TDIRItem& FileRec, std::int32_t Count) {
  if (FileRec.FirstMapPageNo == -1)
    throw Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  TPageList maps, data;
  LoadMaps(FileRec, maps, data);
  Count = std::clamp(Count, 0, data->Count);
  std::int32_t m = std::int32_t(DivUp(data->Count - Count, EntriesPerMapPage));
  TIntegerArray back(0, ListStep, ListMaxStep);
  for (std::int32_t i = std::max(m, 0); i < maps->Count; ++i) back.Append(maps->Items[i]);
  for (std::int32_t i = data->Count - Count; i < data->Count; ++i) back.Append(data->Items[i]);
  maps->SetCount(std::max(m, 0));
  data->SetCount(data->Count - Count);
  if (m <= 0) {
    MapCache.erase(FileRec.FirstMapPageNo);
    FileRec.FirstMapPageNo = -1;
  } else {
    // The chain ends at the new last map page before its old successors are freed.
    WriteMapPages(m - 1, 1, *data, *maps);
  }
  FreeSpaceManager.FreePages(back);
}

bool TUserFilePageMapManager::SetFileSize(TDIRItem& FileRec, bool ZeroFill, std::int64_t NewSize,
                                          const std::string& Key) {
  TrimCache();
  return SetFileSizeOf(FileRec, ZeroFill, NewSize, Key);
}

bool TUserFilePageMapManager::SetFileSizeOf(TDIRItem& FileRec, bool ZeroFill, std::int64_t NewSize,
                                            const std::string& Key) {
  if (NewSize < 0) return false;
  std::int64_t n = PagesForSize(NewSize);
  if (n > INT32_MAX) {
    FLastStatus = TESFSStatus::Error(ESFS_ERR_NO_SPACE);
    return false;
  }
  if (FileRec.FirstMapPageNo == -1) {
    if (n == 0) return true;
    return AppendPagesTo(FileRec, std::int32_t(n), ZeroFill, Key);
  }
  TPageList maps, data;
  LoadMaps(FileRec, maps, data);
  if (FileRec.Size >= NewSize) {
    if (FileRec.Size == NewSize) return true;
    if (data->Count > n) DeletePagesFrom(FileRec, data->Count - std::int32_t(n));
    return true;
  }
  // Bytes cut off by an earlier shrink may still lie behind the end in the last
  // page; growing must show zeros there, never the old bytes.
  if (!ZeroTail(FileRec, *data, Key)) return false;
  if (n > data->Count) return AppendPagesTo(FileRec, std::int32_t(n) - data->Count, ZeroFill, Key);
  return true;
}

bool TUserFilePageMapManager::ZeroTail(const TDIRItem& FileRec, const TIntegerArray& DataPages,
                                       const std::string& Key) {
  const std::int64_t d = PageFileManager.GetPageDataSize();
  std::int64_t k = FileRec.Size / d, off = FileRec.Size % d;
  if (off == 0 || k >= DataPages.Count) return true;
  // A file with a key of its own can only be rewritten with that key.
  if (FileRec.HasPassword && Key.empty()) return true;
  TESFSPage page;
  PageFileManager.InitPage(page);
  std::int32_t no = DataPages.Items[std::size_t(k)];
  if (TESFSStatus done = PageFileManager.ReadPage(page, no, false, Key, -1); !done) {
    FLastStatus = done;
    return false;
  }
  if (std::all_of(page.Data.begin() + off, page.Data.end(), [](std::uint8_t b) { return b == 0; })) return true;
  std::fill(page.Data.begin() + off, page.Data.end(), 0);
  if (TESFSStatus done = PageFileManager.WritePage(page, no, Key, -1); !done) {
    FLastStatus = done;
    return false;
  }
  return true;
}

bool TUserFilePageMapManager::GetPageList(TDIRItem& FileRec, bool Grow, TIntegerArray& Pages, std::int64_t Count,
                                          std::int64_t Position, const std::string& Key) {
  TrimCache();
  if (Position < 0 || Count < 0) return false;
  const std::int64_t end = Position + Count;
  bool result = true;
  if (FileRec.FirstMapPageNo == -1) {
    if (Grow) result = SetFileSizeOf(FileRec, true, end, Key);
  } else if (FileRec.Size < end && Grow) {
    result = SetFileSizeOf(FileRec, true, end, Key);
  }
  if (!result) return false;
  Pages.SetCount(0);
  if (FileRec.FirstMapPageNo == -1) return true;
  TPageList maps, data;
  LoadMaps(FileRec, maps, data);
  const std::int64_t d = PageFileManager.GetPageDataSize();
  const std::int64_t from = Position / d, to = std::min<std::int64_t>(end / d + 1, data->Count);
  if (to <= from) return true;
  Pages.SetCount(std::int32_t(to - from));
  std::copy(data->Items.begin() + from, data->Items.begin() + to, Pages.Items.begin());
  return true;
}
