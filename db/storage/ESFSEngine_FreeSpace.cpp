// The container's free-space maps (page free bits, extent maps): loading and saving them, finding
// free pages and extents and giving pages back.
#include <algorithm>
#include <cstring>

#include "db/storage/ESFSEngine.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

// One request of GetPages: what it asked for, what it took, which map pages changed.
struct TFreeSpaceManager::TAllocation {
  // Upper limit on the pages taken. TakeExtentPages and ScanExtents stop once Pages holds this
  // many.
  std::int32_t Count = 0;
  // Borrowed, not owned: it points at the caller's array in GetPages, which must outlive the
  // request.
  TIntegerArray* Pages = nullptr;
  // When true, ScanExtents accepts only extents whose GAM bit is set and passes over those marked
  // only in SGAM.
  bool WholeExtents = false;
  // One entry per PFS map page, in PFSPageMap order; 1 means the page has to be written. SavePFS
  // throws when the two counts differ, so a map page added to one must be added to the other.
  TIntegerArray PFSFlags{0, 10, 100};
  // Same scheme for GAMPageMap. One flag covers a GAM page and its SGAM page, because SaveGAM
  // writes them as a pair.
  TIntegerArray GAMFlags{0, 10, 100};
};

// Bits are numbered from the lowest bit of each byte: index 10 is byte 1, bit 2. There is no range
// check, so callers must keep Index inside the vector.
bool TFreeSpaceManager::GetBit(const std::vector<std::uint8_t>& Bits, std::int64_t Index) {
  return (Bits[std::size_t(Index / 8)] >> (Index % 8)) & 1;
}

void TFreeSpaceManager::SetBit(std::vector<std::uint8_t>& Bits, std::int64_t Index, bool Value) {
  std::uint8_t mask = std::uint8_t(1u << (Index % 8));
  if (Value) Bits[std::size_t(Index / 8)] |= mask;
  else Bits[std::size_t(Index / 8)] &= std::uint8_t(~mask);
}

// The counters always equal the set bits among the extents in use.
void TFreeSpaceManager::SetGAMBit(std::int32_t x, bool Value) {
  // Returning when the bit already has the value keeps a repeated call from moving the counter
  // twice.
  if (GetBit(GAM, x) == Value) return;
  SetBit(GAM, x, Value);
  // The maps have room for more extents than exist. Bits past ExtentCount may be set but are not
  // counted.
  if (x < ExtentCount) FreeExtentCount += Value ? 1 : -1;
}

void TFreeSpaceManager::SetSGAMBit(std::int32_t x, bool Value) {
  if (GetBit(SGAM, x) == Value) return;
  SetBit(SGAM, x, Value);
  if (x < ExtentCount) MixedExtentCount += Value ? 1 : -1;
}

// The map page capacities have to be worked out first, because the size checks, both loaders and
// the page number formulas depend on them. The free and mixed counters are then recounted from the
// loaded bits.
TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& PageFileManager) : PageFileManager(PageFileManager) {
  const TESFSHeader& h = PageFileManager.Header;
  std::int64_t d = PageFileManager.GetPageDataSize();
  std::int64_t e = h.ExtentPageCount;
  ExtentPageCount = h.ExtentPageCount;
  FirstExtentPage = h.FirstExtentPage;
  // A damaged header can give an extent larger than a map page can describe.
  if (e <= 0 || d <= 0 || e > 8 * d) throw Exception("TFreeSpaceManager.Create - invalid extent size");
  // Rounds the bits of a page down to whole extents, then to whole bytes. With 100 data bytes and
  // 24-page extents, 800 bits become 792, which gives 99 bytes and 33 extents per PFS page.
  PFSBytesPerPage = std::int32_t((8 * d - (8 * d) % e) / 8);
  ExtentsPerPFSPage = std::int32_t(8 * std::int64_t(PFSBytesPerPage) / e);
  if (ExtentsPerPFSPage <= 0) throw Exception("TFreeSpaceManager.Create - invalid extent size");
  // Here the rounding is to a multiple of ExtentsPerPFSPage. In the same example 800 bits become
  // 792 again, so one GAM page describes 792 extents, the range of exactly 24 PFS pages.
  GAMBytesPerPage = std::int32_t((8 * d - (8 * d) % ExtentsPerPFSPage) / 8);
  ExtentsPerGAMPage = 8 * GAMBytesPerPage;
  // A partial extent at the end of the file is dropped: 100 pages with the first extent at page 1
  // and 8-page extents give 99 / 8 = 12 extents.
  ExtentCount = std::int32_t((std::int64_t(h.TotalPageCount) - FirstExtentPage) / e);
  if (ExtentCount < 0) ExtentCount = 0;
  // The maps must cover the extents in use, or the unchecked bit reads in the counting loop below
  // would run past the vectors.
  if (std::int64_t(h.PFSPageCount) * ExtentsPerPFSPage < ExtentCount)
    throw Exception("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  if (std::int64_t(h.GAMPageCount) * ExtentsPerGAMPage < ExtentCount)
    throw Exception("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  LoadPFS();
  LoadGAM();
  FreeExtentCount = 0;
  MixedExtentCount = 0;
  for (std::int32_t x = 0; x < ExtentCount; ++x) {
    if (GetBit(GAM, x)) ++FreeExtentCount;
    if (GetBit(SGAM, x)) ++MixedExtentCount;
  }
}

void TFreeSpaceManager::LoadPFS() {
  const TESFSHeader& h = PageFileManager.Header;
  PFSPageMap.SetCount(0);
  PFS.clear();
  TESFSPage page;
  PageFileManager.InitPage(page);
  // Distance in pages between two PFS pages. With 33 extents of 24 pages it is 792, so the maps
  // sit at pages 1, 793, 1585 and so on.
  std::int64_t step = std::int64_t(ExtentsPerPFSPage) * ExtentPageCount;
  for (std::int32_t i = 0; i < h.PFSPageCount; ++i) {
    // Computed in 64 bits and compared with TotalPageCount before it is narrowed for ReadPage.
    std::int64_t no = 1 + i * step;
    // Read page by page, so a damaged count cannot make us allocate more than the file holds.
    if (no >= h.TotalPageCount || !PageFileManager.ReadPage(page, std::int32_t(no), false, "", PFSBytesPerPage))
      throw Exception("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + std::to_string(no));
    PFSPageMap.Append(std::int32_t(no));
    PFS.insert(PFS.end(), page.Data.begin(), page.Data.begin() + PFSBytesPerPage);
  }
}

void TFreeSpaceManager::LoadGAM() {
  const TESFSHeader& h = PageFileManager.Header;
  GAMPageMap.SetCount(0);
  GAM.clear();
  SGAM.clear();
  TESFSPage page;
  PageFileManager.InitPage(page);
  std::int64_t step = std::int64_t(ExtentsPerGAMPage) * ExtentPageCount;
  for (std::int32_t j = 0; j < h.GAMPageCount; ++j) {
    std::int64_t no = 2 + j * step;
    // The SGAM page directly follows its GAM page, so the check covers no + 1 as well.
    if (no + 1 >= h.TotalPageCount || !PageFileManager.ReadPage(page, std::int32_t(no), false, "", GAMBytesPerPage))
      throw Exception("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + std::to_string(no));
    GAM.insert(GAM.end(), page.Data.begin(), page.Data.begin() + GAMBytesPerPage);
    if (!PageFileManager.ReadPage(page, std::int32_t(no + 1), false, "", GAMBytesPerPage))
      throw Exception("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + std::to_string(no));
    SGAM.insert(SGAM.end(), page.Data.begin(), page.Data.begin() + GAMBytesPerPage);
    // Only the GAM page number is recorded; SaveGAM finds the SGAM page as the next one.
    GAMPageMap.Append(std::int32_t(no));
  }
}

// Works from the layout formula used by the loaders, not from the page maps. The comparison with
// the header's counts matters: a page at the right spacing but beyond the last map page is an
// ordinary page.
bool TFreeSpaceManager::IsMapPage(std::int32_t PageNo) const {
  const TESFSHeader& h = PageFileManager.Header;
  std::int64_t p = PageNo;
  std::int64_t pfsStep = std::int64_t(ExtentsPerPFSPage) * ExtentPageCount;
  std::int64_t gamStep = std::int64_t(ExtentsPerGAMPage) * ExtentPageCount;
  if (p >= 1 && (p - 1) % pfsStep == 0 && (p - 1) / pfsStep < h.PFSPageCount) return true;
  if (p >= 2 && (p - 2) % gamStep == 0 && (p - 2) / gamStep < h.GAMPageCount) return true;
  if (p >= 3 && (p - 3) % gamStep == 0 && (p - 3) / gamStep < h.GAMPageCount) return true;
  return false;
}

// A set PFS bit means free. Pages before the first extent or beyond the maps are reported as not
// free.
bool TFreeSpaceManager::IsPageFree(std::int32_t PageNo) const {
  std::int64_t r = std::int64_t(PageNo) - FirstExtentPage;
  if (r < 0 || r >= std::int64_t(PFS.size()) * 8) return false;
  return GetBit(PFS, r);
}

// Takes free pages of extent x in ascending order until the extent ends or the request is full.
// With FirstExtentPage 1 and 8-page extents, extent 2 covers offsets 16 to 23, which are pages 17
// to 24.
void TFreeSpaceManager::TakeExtentPages(TAllocation& A, std::int32_t x) {
  std::int64_t first = std::int64_t(x) * ExtentPageCount;
  std::int64_t last = first + ExtentPageCount - 1;
  for (std::int64_t r = first; r <= last && A.Pages->Count < A.Count; ++r) {
    if (!GetBit(PFS, r)) continue;
    A.PFSFlags.Items[PFSPageOf(x)] = 1;
    SetBit(PFS, r, false);
    A.Pages->Append(std::int32_t(FirstExtentPage + r));
    if (r == last) {
      // The extent counts as full once its last page is taken.
      SetSGAMBit(x, false);
      SetGAMBit(x, false);
      A.GAMFlags.Items[GAMPageOf(x)] = 1;
    }
  }
}

// x is both input and output: the scan starts there and leaves it where it stopped, so GetPages
// can resume from that point after growing the file.
void TFreeSpaceManager::ScanExtents(TAllocation& A, std::int32_t& x) {
  // The counters make it possible to skip the walk over the extents when no suitable one exists.
  bool worth = A.WholeExtents ? FreeExtentCount > 0 : MixedExtentCount + FreeExtentCount > 0;
  if (!worth) {
    // Nothing below the end can serve this request.
    x = std::max(x, ExtentCount);
    return;
  }
  for (; x < ExtentCount && A.Pages->Count < A.Count; ++x) {
    if (GetBit(GAM, x) || (!A.WholeExtents && GetBit(SGAM, x))) TakeExtentPages(A, x);
    // Leaves before the loop increments x, so x still names the extent that completed the request.
    if (A.Pages->Count >= A.Count) break;
  }
}

// Plans the growth in memory only: it extends the maps, the page lists and the header's map
// counts, and returns how many extents were added. GetPages must then enlarge the file with
// AddPages. For Need 10 with 8-page extents and no maps yet, extent 0 loses three pages to maps
// and yields 5, extent 1 yields 8, so two extents are added.
std::int32_t TFreeSpaceManager::AddExtents(TAllocation& A, std::int32_t Need) {
  TESFSHeader& h = PageFileManager.Header;
  const std::int32_t e = ExtentPageCount;
  std::int32_t x0 = ExtentCount;
  std::int32_t added = 0;
  std::int64_t gained = 0;
  // Map pages placed by this growth that may lie in extents after the one that
  // starts them (with fewer than three pages per extent, the SGAM page does).
  std::vector<std::int64_t> reserved;
  while (gained < Need) {
    std::int64_t ext = std::int64_t(x0) + added;
    // Keeps page offsets within 32 bits. The loop can therefore end with less than Need, or with
    // nothing added, and GetPages checks for both.
    if (ext >= INT32_MAX / std::max(1, e) - 1) break;
    // True when ext is the first extent that the existing PFS pages no longer describe.
    bool startsPFS = ext == std::int64_t(ExtentsPerPFSPage) * h.PFSPageCount;
    bool startsGAM = ext == std::int64_t(ExtentsPerGAMPage) * h.GAMPageCount;
    if (startsPFS || startsGAM) {
      h.PFSPageCount += 1;
      // New bytes are filled with ones, so pages start out free; only the map pages' own bits are
      // cleared below. GAM likewise starts as free and SGAM as not mixed.
      PFS.resize(std::size_t(h.PFSPageCount) * PFSBytesPerPage, 0xFF);
      std::int32_t pfsNo =
          PFSPageMap.Count == 0 ? 1 : PFSPageMap.Items[PFSPageMap.Count - 1] + ExtentsPerPFSPage * ExtentPageCount;
      PFSPageMap.Append(pfsNo);
      A.PFSFlags.Append(1);
      // Reserved entries are offsets from FirstExtentPage, the same numbering as the PFS bits.
      reserved.push_back(ext * e);
      if (startsGAM) {
        h.GAMPageCount += 1;
        GAM.resize(std::size_t(h.GAMPageCount) * GAMBytesPerPage, 0xFF);
        SGAM.resize(std::size_t(h.GAMPageCount) * GAMBytesPerPage, 0x00);
        std::int32_t gamNo =
            GAMPageMap.Count == 0 ? 2 : GAMPageMap.Items[GAMPageMap.Count - 1] + ExtentsPerGAMPage * ExtentPageCount;
        GAMPageMap.Append(gamNo);
        A.GAMFlags.Append(1);
        reserved.push_back(ext * e + 1);
        reserved.push_back(ext * e + 2);
      }
      for (std::int64_t r : reserved)
        if (r >= ext * e) SetBit(PFS, r, false);
    }
    // An extent that holds any map page is in mixed use, never wholly free.
    std::int64_t lo = ext * e, hi = lo + e;
    // With 2-page extents the offsets 0, 1 and 2 are reserved: extent 0 holds two map pages and
    // offers nothing, while extent 1 holds one and offers one page.
    std::int32_t mapPages = 0;
    for (std::int64_t r : reserved)
      if (r >= lo && r < hi) ++mapPages;
    if (mapPages > 0) {
      // SetGAMBit and SetSGAMBit would not count this extent, because ExtentCount is raised only
      // after the loop. The bits are set directly and the counter is adjusted by hand.
      SetBit(GAM, ext, false);
      SetBit(SGAM, ext, true);
      ++MixedExtentCount;
      // A whole-extent request cannot use a mixed extent, so it adds nothing to gained and the
      // loop goes on to another one.
      if (!A.WholeExtents) gained += e - mapPages;
      A.GAMFlags.Items[GAMPageOf(std::int32_t(ext))] = 1;
      A.PFSFlags.Items[PFSPageOf(std::int32_t(ext))] = 1;
    } else {
      gained += e;
      ++FreeExtentCount;
    }
    ++added;
  }
  ExtentCount = x0 + added;
  return added;
}

// Tries the extent of NearPage first, then the existing extents from the start, and finally grows
// the file. Returns false when the file cannot grow and throws on other failures; in both cases
// the scope guard runs restore and Pages ends up empty.
bool TFreeSpaceManager::GetPages(std::int32_t Count, std::int32_t NearPage, TIntegerArray& Pages, bool WholeExtents) {
  Pages.SetCount(0);
  FGrowth = {};
  if (Count <= 0) return true;
  TESFSHeader& h = PageFileManager.Header;

  // Everything a failed request must put back.
  const std::vector<std::uint8_t> pfs0 = PFS, gam0 = GAM, sgam0 = SGAM;
  // The page lists are only ever appended to during a request, so their old lengths are enough to
  // undo the changes.
  const std::int32_t pfsMap0 = PFSPageMap.Count, gamMap0 = GAMPageMap.Count;
  const std::int32_t free0 = FreeExtentCount, mixed0 = MixedExtentCount, ext0 = ExtentCount;
  const std::int32_t pfsCount0 = h.PFSPageCount, gamCount0 = h.GAMPageCount;

  TAllocation a;
  a.Count = Count;
  a.Pages = &Pages;
  a.WholeExtents = WholeExtents;
  a.PFSFlags.SetCount(PFSPageMap.Count);
  for (std::int32_t i = 0; i < a.PFSFlags.Count; ++i) a.PFSFlags.Items[i] = 0;
  a.GAMFlags.SetCount(GAMPageMap.Count);
  for (std::int32_t i = 0; i < a.GAMFlags.Count; ++i) a.GAMFlags.Items[i] = 0;

  // Selects the kind of undo: a complete rollback while false, and giving back only the taken
  // pages once the file has grown.
  bool grown = false;
  bool result = true;
  auto restore = [&] {
    if (!grown) {
      // Nothing reached the file: put every map and counter back as it was.
      PFS = pfs0;
      GAM = gam0;
      SGAM = sgam0;
      PFSPageMap.SetCount(pfsMap0);
      GAMPageMap.SetCount(gamMap0);
      FreeExtentCount = free0;
      MixedExtentCount = mixed0;
      ExtentCount = ext0;
      h.PFSPageCount = pfsCount0;
      h.GAMPageCount = gamCount0;
      Pages.SetCount(0);
      return;
    }
    // The file already grew and its header names the new map pages: keep the new
    // extents, give the pages back, and write every map page this request touched.
    for (std::int32_t i = 0; i < Pages.Count; ++i) {
      std::int64_t r = std::int64_t(Pages.Items[i]) - FirstExtentPage;
      SetBit(PFS, r, true);
      a.PFSFlags.Items[PFSPageOf(std::int32_t(r / ExtentPageCount))] = 1;
    }
    // A separate pass, because an extent can be judged wholly free only after all its pages have
    // been given back.
    for (std::int32_t i = 0; i < Pages.Count; ++i) {
      std::int32_t x = std::int32_t((std::int64_t(Pages.Items[i]) - FirstExtentPage) / ExtentPageCount);
      if (x >= ExtentCount) continue;
      bool all = true;
      for (std::int64_t r = std::int64_t(x) * ExtentPageCount; r < std::int64_t(x + 1) * ExtentPageCount; ++r)
        if (!GetBit(PFS, r)) all = false;
      if (all && !GetBit(GAM, x)) {
        SetSGAMBit(x, false);
        SetGAMBit(x, true);
        a.GAMFlags.Items[GAMPageOf(x)] = 1;
      }
    }
    Pages.SetCount(0);
    try {
      SaveGAM(a.GAMFlags);
      SavePFS(a.PFSFlags);
    } catch (const std::exception&) {
      // The request is already failing with its own reason; an error while putting the
      // maps back must not replace it (the bitmaps in memory are restored either way).
    }
  };

  // Until the pages are taken, every way out puts the maps back as they were.
  auto restoreUnlessTaken = core::OnScopeExit(restore);
  {
    std::int32_t x = -1;
    if (NearPage >= FirstExtentPage) {
      // For NearPage 30 with FirstExtentPage 1 and 8-page extents, 29 / 8 selects extent 3, pages
      // 25 to 32.
      std::int64_t hx = (std::int64_t(NearPage) - FirstExtentPage) / ExtentPageCount;
      if (hx < ExtentCount) {
        x = std::int32_t(hx);
        TakeExtentPages(a, x);
      }
    }
    x = 0;
    ScanExtents(a, x);
    if (Pages.Count < Count) {
      // Must be read before AddExtents raises ExtentCount, so that the second scan starts no later
      // than the first new extent.
      std::int32_t scanFrom = std::min(x, ExtentCount);
      std::int32_t n = AddExtents(a, Count - Pages.Count);
      if (n < 1) throw Exception("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
      FGrowth = PageFileManager.AddPages(n * ExtentPageCount);
      if (!FGrowth) {
        result = false;
      } else {
        // Set only after AddPages has succeeded; a refused growth still gets the full rollback.
        grown = true;
        x = scanFrom;
        ScanExtents(a, x);
        if (Pages.Count < Count) throw Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
      }
    }
    if (result) {
      std::int32_t largest = 0;
      for (std::int32_t i = 0; i < Pages.Count; ++i) largest = std::max(largest, Pages.Items[i]);
      // A taken page may lie past the end of the file, so the file is extended to include the
      // highest one. With 38 pages and page 40 taken, 3 pages are added.
      if (largest > h.TotalPageCount - 1) {
        FGrowth = PageFileManager.AddPages(largest - h.TotalPageCount + 1);
        result = FGrowth.Ok();
        if (result) grown = true;
      }
    }
    if (result) {
      // Both saves come before Dismiss, so an exception from either one still triggers restore.
      SaveGAM(a.GAMFlags);
      SavePFS(a.PFSFlags);
      restoreUnlessTaken.Dismiss();
      return true;
    }
  }
  return false;
}

// Marks the pages free, then updates the extents they belong to, and returns how many pages really
// changed state. Entries that do not qualify are skipped silently.
std::int32_t TFreeSpaceManager::FreePages(const TIntegerArray& Pages) {
  const TESFSHeader& h = PageFileManager.Header;
  TIntegerArray pfsFlags(0, 10, 100), gamFlags(0, 10, 100);
  pfsFlags.SetCount(PFSPageMap.Count);
  for (std::int32_t i = 0; i < pfsFlags.Count; ++i) pfsFlags.Items[i] = 0;
  gamFlags.SetCount(GAMPageMap.Count);
  for (std::int32_t i = 0; i < gamFlags.Count; ++i) gamFlags.Items[i] = 0;
  std::vector<std::int32_t> extents;
  std::int32_t freed = 0;
  for (std::int32_t i = 0; i < Pages.Count; ++i) {
    std::int32_t p = Pages.Items[i];
    // Only pages of the extents in use, never the maps' own pages, and never twice.
    if (p < FirstExtentPage || p >= h.TotalPageCount || IsMapPage(p)) continue;
    std::int64_t r = std::int64_t(p) - FirstExtentPage;
    // A bit that is already set means the page is free, which also filters out a page listed twice
    // in the same call.
    if (r >= std::int64_t(PFS.size()) * 8 || GetBit(PFS, r)) continue;
    SetBit(PFS, r, true);
    std::int32_t x = std::int32_t(r / ExtentPageCount);
    extents.push_back(x);
    pfsFlags.Items[PFSPageOf(x)] = 1;
    ++freed;
  }
  // Several freed pages often share an extent; sorting and removing duplicates means each extent
  // is examined once.
  std::sort(extents.begin(), extents.end());
  extents.erase(std::unique(extents.begin(), extents.end()), extents.end());
  for (std::int32_t x : extents) {
    if (x >= ExtentCount) continue;
    bool all = true;
    for (std::int64_t r = std::int64_t(x) * ExtentPageCount; all && r < std::int64_t(x + 1) * ExtentPageCount; ++r)
      all = GetBit(PFS, r);
    // The extent becomes wholly free only when its last used page has gone. If one page is still
    // taken, its GAM and SGAM bits stay as they are.
    if (all && !GetBit(GAM, x)) {
      SetSGAMBit(x, false);
      SetGAMBit(x, true);
      gamFlags.Items[GAMPageOf(x)] = 1;
    }
  }
  SaveGAM(gamFlags);
  SavePFS(pfsFlags);
  return freed;
}

// Entry i of Changed, entry i of PFSPageMap and the i-th block of PFSBytesPerPage bytes in PFS all
// describe the same map page.
void TFreeSpaceManager::SavePFS(const TIntegerArray& Changed) {
  if (Changed.Count != PFSPageMap.Count)
    throw Exception("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  TESFSPage page;
  for (std::int32_t i = 0; i < Changed.Count; ++i) {
    if (Changed.Items[i] != 1) continue;
    PageFileManager.InitPage(page);
    page.Header.PageType = ptPFS;
    std::memcpy(page.pData(), PFS.data() + std::size_t(i) * PFSBytesPerPage, std::size_t(PFSBytesPerPage));
    std::int32_t no = PFSPageMap.Items[i];
    if (!PageFileManager.WritePage(page, no, "", PFSBytesPerPage))
      throw Exception("TFreeSpaceManager.SavePFS - can not save page, pageNo = " + std::to_string(no));
  }
}

// Writes a GAM page and its SGAM page for each flagged entry, even if only one of the two bitmaps
// changed.
void TFreeSpaceManager::SaveGAM(const TIntegerArray& Changed) {
  if (Changed.Count != GAMPageMap.Count)
    throw Exception("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  TESFSPage page;
  for (std::int32_t j = 0; j < Changed.Count; ++j) {
    if (Changed.Items[j] != 1) continue;
    std::int32_t no = GAMPageMap.Items[j];
    PageFileManager.InitPage(page);
    page.Header.PageType = ptGAM;
    std::memcpy(page.pData(), GAM.data() + std::size_t(j) * GAMBytesPerPage, std::size_t(GAMBytesPerPage));
    if (!PageFileManager.WritePage(page, no, "", GAMBytesPerPage))
      throw Exception("TFreeSpaceManager.SaveGAM - can not save page, pageNo = " + std::to_string(no));
    PageFileManager.InitPage(page);
    page.Header.PageType = ptSGAM;
    std::memcpy(page.pData(), SGAM.data() + std::size_t(j) * GAMBytesPerPage, std::size_t(GAMBytesPerPage));
    if (!PageFileManager.WritePage(page, no + 1, "", GAMBytesPerPage))
      throw Exception("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " + std::to_string(no));
  }
}
