// The record page cache and the read layer under it: pages of fixed-size records, the pool that
// lends their memory, and the reads that fill them from the table file.
#include "db/engine/ETblEngine_Cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <time.h>

#include "db/common/CopyFew.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_BufferLog.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/storage/ESFSFileCtrl_Os.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysInfo.h"
#include "platform/core/Threads.h"

namespace {

constexpr std::int32_t LargePageCount = 50;
constexpr std::int32_t SmallPageCount = 25;
constexpr std::int32_t RecordsPerPageWithoutHint = 1000;
// The large shape's pages hold at most this many bytes of records, in at most this
// many pages.
constexpr std::int64_t MaxRecordPageBytes = 1 << 20;
constexpr std::int32_t MaxLargePageCount = 4096;
constexpr std::int32_t IdleBeforeReuseMs = 100;
// Records read alone (TaaRecordsArray::FineRecordPtr): only from pages of at least
// this many bytes (a smaller page loads in about as long as a few records alone, and
// the images' memory costs its first touch); a page whose
// records were read alone this often, or a run of this many records read in order,
// loads whole. A record read alone costs one or two container pages, a page of 1 MiB
// about a hundred times as much: pages read at random end up costing at most about a
// third more, while searches read a few records of most pages.
constexpr std::int64_t FineMinPageBytes = 512 << 10;
constexpr std::uint8_t FineReadsBeforeWholePage = 32;
constexpr std::int32_t FineRunBeforeWholePage = 4;
// The images of records read alone take at most this much memory, in 64 to 1,024
// slots: fresh memory costs a page fault per 4 KiB first touched, and a search needs
// only its last few records (the earlier ones, shared by all searches, are few).
constexpr std::int64_t FineImageBytes = 1 << 20;

// Lower bound of Key among the first Count keys (the page index is at most 50 long).
std::int32_t CachePageIndexPosition(const TaaSortedIntArray& Index, std::int32_t Key) {
  // Without branches on the keys: random reads would mispredict half of them.
  const std::int32_t* keys = Index.Keys.data();
  std::int32_t n = Index.Count;
  if (n <= 0) return 0;
  const std::int32_t* base = keys;
  while (n > 1) {
    const std::int32_t half = n / 2;
    base = base[half - 1] < Key ? base + half : base;
    n -= half;
  }
  return std::int32_t(base - keys) + (*base < Key ? 1 : 0);
}

// One record as a page load reads it: the log's pending image first, else the file's
// bytes (from the read layer when it holds them), decrypted.
void ReadLoneRecord(TQorDataManager& Dm, std::int32_t RecNo, std::uint8_t* Dest) {
  const std::size_t size = std::size_t(Dm.RecordSize);
  const TaaBufferLogArray* log = Dm.BufferLog.get();
  std::int32_t imageSize = 0;
  if (const std::uint8_t* image = log && log->Count > 0 ? log->FindRecord(RecNo, &imageSize) : nullptr) {
    const std::size_t n = std::min(size, std::size_t(std::max(imageSize, 0)));
    std::memcpy(Dest, image, n);
    std::memset(Dest + n, 0, size - n);
  } else {
    TaaDataBlockCache* blocks = Dm.DataBlocks.get();
    const std::uint8_t* held =
        blocks && log && log->ReadLayer == blocks ? blocks->Prefetch(Dm.DataOffset, Dm.RecordSize, RecNo) : nullptr;
    if (held) {
      blocks->CopyHeldRecord(RecNo, held, Dest);
    } else {
      Dm.DatFile->SetPosition(Dm.DataOffset + std::int64_t(RecNo) * Dm.RecordSize);
      Dm.DatFile->ReadBuffer(Dest, Dm.RecordSize);
    }
  }
  if (Dm.EncryptionOn) Dm.ChangeBufferEncryption(Dest, false);
}

std::int64_t AvailablePhysicalMemory() {
  MEMORYSTATUSEX status;
  return GlobalMemoryStatusEx(&status) ? std::int64_t(status.ullAvailPhys) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TRecordDivisor

void TRecordDivisor::Set(std::int32_t D) {
  Divisor = std::max(D, 1);
  // With L = ceil(log2 D), the shift 31 + L and the magic 2^shift / D rounded up, the
  // magic's excess over an exact reciprocal stays below 2^L and the quotient of any
  // N below 2^31 comes out exact; N times the magic stays below 2^63.
  std::int32_t l = 0;
  while ((std::int64_t(1) << l) < Divisor) ++l;
  Shift = 31 + l;
  Magic = ((std::uint64_t(1) << Shift) + std::uint64_t(Divisor) - 1) / std::uint64_t(Divisor);
}

// ---------------------------------------------------------------------------------
// TaaPageBufferPool

TaaPageMemory TaaPageBufferPool::Take(std::size_t Bytes, bool* Fresh) {
  if (Fresh) *Fresh = true;
  if (Bytes < MinBytes) return TaaPageRuns::FromHeap(Bytes);
  bool faultedIn = false;
  TaaPageMemory b;
  {
    std::lock_guard<std::mutex> guard(Lock);
    b = Runs.Take(Bytes, &faultedIn);
  }
  if (!b) {
    Clear();
    std::lock_guard<std::mutex> guard(Lock);
    b = Runs.Take(Bytes, &faultedIn);
  }
  if (Fresh) *Fresh = !faultedIn;
  return b;
}

TaaPageMemory TaaPageBufferPool::TakeFrom(TaaPageBufferPool* Pool, std::size_t Bytes, bool* Fresh) {
  if (Pool) return Pool->Take(Bytes, Fresh);
  if (Fresh) *Fresh = true;
  return TaaPageRuns::FromHeap(Bytes);
}

TaaPageMemory TaaPageBufferPool::TakeFaultedIn(TaaPageBufferPool* Pool, std::size_t Bytes) {
  bool fresh = true;
  TaaPageMemory b = TakeFrom(Pool, Bytes, &fresh);
  if (!b && Pool) {
    b = TaaPageRuns::FromHeap(Bytes);  // the pool had none
    fresh = true;
  }
  if (!b) throw std::bad_alloc();
  if (fresh) Prefault(b.get(), Bytes);
  return b;
}

bool TaaPageBufferPool::Prefault(std::uint8_t* Buffer, std::size_t Bytes) {
  return esfsos::FaultInMemory(Buffer, Bytes);
}

void TaaPageBufferPool::Give(TaaPageMemory Buffer, std::size_t Bytes, bool FaultedIn) {
  if (!Buffer) return;
  TaaPageRuns::Give(std::move(Buffer), FaultedIn && Bytes >= MinBytes);
  TLetGo dropped;  // freed after the lock
  std::lock_guard<std::mutex> guard(Lock);
  if (AvailableMemoryLocked() < LowMemory) {
    LetGoLocked(dropped);
    return;
  }
  const std::size_t bound = BoundLocked();
  Runs.Trim(bound - std::min(Held, bound));
}

void* TaaPageBufferPool::TakeBlock(std::size_t Bytes) {
  // Smaller blocks would come from the heap, which GiveBlock does not take back.
  if (Bytes < MinBytes) return nullptr;
  // The run stays held by the pool while a block is out (a run in use is never let go).
  return Take(Bytes).release();
}

bool TaaPageBufferPool::GiveBlock(void* Block, std::size_t) noexcept {
  std::lock_guard<std::mutex> guard(Lock);
  return Runs.GiveRaw(static_cast<std::uint8_t*>(Block));
}

std::size_t TaaPageBufferPool::BoundLocked() {
  return std::min(Limit, std::size_t(std::max<std::int64_t>(AvailableMemoryLocked(), 0) / 4));
}

void TaaPageBufferPool::SetLimit(std::size_t Bytes) {
  TLetGo dropped;  // freed after the lock
  std::lock_guard<std::mutex> guard(Lock);
  Limit = std::min(Bytes, MaxBytes);
  if (Held > Limit) LetGoLocked(dropped);
  Runs.Trim(Limit - std::min(Held, Limit));
}

std::vector<std::uint8_t> TaaPageBufferPool::TakeScratch(std::size_t Bytes) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    std::size_t best = Scratches.size();
    for (std::size_t i = 0; i < Scratches.size(); ++i)
      if (Scratches[i].capacity() >= Bytes &&
          (best == Scratches.size() || Scratches[i].capacity() < Scratches[best].capacity()))
        best = i;
    if (best < Scratches.size()) {
      std::vector<std::uint8_t> v = std::move(Scratches[best]);
      Scratches.erase(Scratches.begin() + std::ptrdiff_t(best));
      Held -= v.capacity();
      return v;
    }
  }
  std::vector<std::uint8_t> v;
  if (Bytes == 0) return v;
  v.reserve(Bytes);
  if (Bytes >= MinBytes) Prefault(v.data(), v.capacity());
  return v;
}

void TaaPageBufferPool::ReserveScratch(std::vector<std::uint8_t>& Scratch, std::size_t Bytes, TaaPageBufferPool* Pool) {
  if (Scratch.capacity() >= Bytes) return;
  if (Pool) {
    std::vector<std::uint8_t> old = std::move(Scratch);
    Scratch = Pool->TakeScratch(Bytes);
    Pool->GiveScratch(std::move(old));
    return;
  }
  Scratch.clear();
  Scratch.reserve(Bytes);
  Prefault(Scratch.data(), Scratch.capacity());
}

void TaaPageBufferPool::GiveScratch(std::vector<std::uint8_t>&& Scratch) {
  std::vector<std::uint8_t> v = std::move(Scratch);
  const std::size_t bytes = v.capacity();
  if (bytes < MinBytes) return;
  v.clear();
  TLetGo dropped;  // freed after the lock, as v is when it is not kept
  std::lock_guard<std::mutex> guard(Lock);
  if (AvailableMemoryLocked() < LowMemory) {
    LetGoLocked(dropped);
    return;
  }
  const std::size_t bound = BoundLocked();
  if (Held + bytes > bound) return;
  Scratches.push_back(std::move(v));
  Held += bytes;
  Runs.Trim(bound - Held);
}

void TaaPageBufferPool::LetGoLocked(TLetGo& Into) {
  Into.Scratches.swap(Scratches);
  Held = 0;
  Runs.Trim(0);
}

void TaaPageBufferPool::Clear() {
  TLetGo dropped;  // freed after the lock
  std::lock_guard<std::mutex> guard(Lock);
  LetGoLocked(dropped);
}

std::size_t TaaPageBufferPool::HeldBytes() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Held + Runs.UnusedBytes();
}

std::size_t TaaPageBufferPool::HeldCount() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Runs.UnusedCount() + Scratches.size();
}

std::int64_t TaaPageBufferPool::AvailableMemory() {
  std::lock_guard<std::mutex> guard(Lock);
  return AvailableMemoryLocked();
}

std::int64_t TaaPageBufferPool::AvailableMemoryLocked() {
  const DWORD now = TaaRecordsArray::Tick();
  if (!AvailableRead || now - AvailableAt >= 1000) {
    Available = AvailablePhysicalMemory();
    AvailableAt = now;
    AvailableRead = true;
  }
  return Available;
}

// ---------------------------------------------------------------------------------
// TRecordsPage

TRecordsPage::TRecordsPage(std::int32_t MaxRecordCount, TQorDataManager* DataManager)
    : DataManager(DataManager), RecordSize(DataManager->RecordSize) {
  SetMaxRecordCount(MaxRecordCount);
  LastAccess = TaaRecordsArray::Tick();
}

namespace {
TaaPageBufferPool* PagePoolOf(const TQorDataManager* Dm) {
  return Dm && Dm->DatabaseManager ? &Dm->DatabaseManager->PageBuffers() : nullptr;
}
}  // namespace

TRecordsPage::~TRecordsPage() {
  try {
    TakeBackLentImages();
  } catch (...) {
    // No memory for the copies: the buffer (with what holds its memory) is left where
    // it is, out of every pool, so that the log's images stay whole.
    static_cast<void>(new (std::nothrow) TaaPageMemory(std::move(Buffer)));
    return;
  }
  if (TaaPageBufferPool* pool = PagePoolOf(DataManager))
    pool->Give(std::move(Buffer), std::size_t(MaxRecordCount) * std::size_t(RecordSize), Populated);
}

void TRecordsPage::TakeBackLentImages() {
  if (!Lent) return;
  if (TaaBufferLogArray* log = DataManager ? DataManager->BufferLog.get() : nullptr) {
    const std::uint8_t* from = Buffer.get();
    log->Buffers.OwnBorrowed(from, from + std::size_t(MaxRecordCount) * std::size_t(RecordSize));
  }
  Lent = false;
}

void TRecordsPage::SetMaxRecordCount(std::int32_t N) {
  TakeBackLentImages();
  N = std::max(N, 0);
  TaaPageMemory buffer;
  TaaPageBufferPool* pool = PagePoolOf(DataManager);
  bool fresh = true;
  if (N > 0) {
    // Left uninitialised: only the records held are ever read.
    const std::size_t bytes = std::size_t(N) * std::size_t(RecordSize);
    buffer = TaaPageBufferPool::TakeFrom(pool, bytes, &fresh);
    if (!buffer) throw Exception("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  }
  RecordCount = std::min(RecordCount, N);
  WrittenKnown = false;
  if (RecordCount > 0) std::memcpy(buffer.get(), Buffer.get(), std::size_t(RecordCount) * std::size_t(RecordSize));
  if (pool) pool->Give(std::move(Buffer), std::size_t(MaxRecordCount) * std::size_t(RecordSize), Populated);
  Buffer = std::move(buffer);
  MaxRecordCount = N;
  // A kept buffer's memory is in place already: asking again would walk all its pages.
  Populated = !fresh;
}

void TRecordsPage::PopulateOnce() {
  if (Populated) return;
  Populated = true;
  const std::size_t bytes = std::size_t(MaxRecordCount) * std::size_t(RecordSize);
  if (Buffer && bytes >= TaaPageBufferPool::PrefaultFrom) TaaPageBufferPool::Prefault(Buffer.get(), bytes);
}

void TRecordsPage::Touch() { Touch(TaaRecordsArray::Tick()); }

void TRecordsPage::Touch(DWORD Now) {
  ++AccessCount;
  LastAccess = Now;
}

std::uint8_t* TRecordsPage::GetRecordPtr(std::int32_t RecNo) { return GetRecordPtr(RecNo, TaaRecordsArray::Tick()); }

std::uint8_t* TRecordsPage::GetRecordPtr(std::int32_t RecNo, DWORD Now) {
  if (!ContainsRecord(RecNo)) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  Touch(Now);
  WrittenKnown = false;  // the caller may write through it
  return Buffer.get() + std::size_t(RecNo - StartRecNo) * std::size_t(RecordSize);
}

std::uint8_t* TRecordsPage::AppendRecord(const void* Source, const logimage::TRanges* Ranges) {
  if (RecordCount >= MaxRecordCount) throw Exception("TRecordsPage.AppendRecord - Page overflow.");
  PopulateOnce();
  std::uint8_t* p = Buffer.get() + std::size_t(RecordCount) * std::size_t(RecordSize);
  const bool ranged = Source && Ranges && MaxRecordCount == 1;
  if (ranged && WrittenKnown) {
    const auto* from = static_cast<const std::uint8_t*>(Source);
    for (const auto& [at, length] : Written) dbcommon::ZeroFew(p + at, length);
    for (const auto& [at, length] : *Ranges) dbcommon::CopyFew(p + at, from + at, length);
  } else if (Source) {
    std::memcpy(p, Source, std::size_t(RecordSize));
  }
  WrittenKnown = ranged;
  if (ranged) Written.assign(Ranges->begin(), Ranges->end());
  ++RecordCount;
  Touch();
  return p;
}

void TRecordsPage::CopyRecords(std::int32_t FromRecNo, void* Dest, std::int32_t N) const {
  if (!ContainsRecord(FromRecNo)) throw Exception("TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  if (N < 0 || N > StartRecNo + RecordCount - FromRecNo)
    throw Exception("TRecordsPage.CopyRecords - Copy more records than available.");
  std::memcpy(Dest, Buffer.get() + std::size_t(FromRecNo - StartRecNo) * std::size_t(RecordSize),
              std::size_t(N) * std::size_t(RecordSize));
}

void TRecordsPage::DeleteLastRecord() {
  if (RecordCount <= 0) throw Exception("TRecordsPage.DeleteLastRecord - Page is already empty.");
  --RecordCount;
}

void TRecordsPage::ReadRecords(std::int32_t FromRecNo, std::int32_t N) {
  if (N > MaxRecordCount) throw Exception("TRecordsPage.ReadRecords - Cannot read so many records.");
  TakeBackLentImages();
  N = std::max(N, 0);
  StartRecNo = FromRecNo;
  RecordCount = 0;
  WrittenKnown = false;
  if (N == 0) return;
  TQorDataManager& dm = *DataManager;
  // The full manager opens a closed data file for the read; files stay open while a
  // table is open, so a closed one here is a caller's mistake.
  if (!dm.DatFile) throw Exception("TRecordsPage.ReadRecords - the data file is not open.");
  const TaaBufferLogArray* log = dm.BufferLog.get();
  const bool pending = log && log->Count > 0;
  // A page of many records is a block of its own; one-record pages go through blocks,
  // as long as the log keeps the blocks up to date with what it writes.
  TaaDataBlockCache* blocks =
      MaxRecordCount == 1 && log && log->ReadLayer == dm.DataBlocks.get() ? dm.DataBlocks.get() : nullptr;
  const std::size_t size = std::size_t(RecordSize);
  if (std::size_t(N) * size >= TaaPageBufferPool::PrefaultFrom) PopulateOnce();
  std::int32_t i = 0;
  while (i < N) {
    std::uint8_t* dest = Buffer.get() + std::size_t(i) * size;
    std::int32_t imageSize = 0;
    if (const std::uint8_t* image = pending ? log->FindRecord(FromRecNo + i, &imageSize) : nullptr) {
      std::size_t n = std::min(size, std::size_t(std::max(imageSize, 0)));
      std::memcpy(dest, image, n);
      std::memset(dest + n, 0, size - n);
      ++i;
      continue;
    }
    // The run of records up to the next pending image comes from the file in one read.
    std::int32_t j = i + 1;
    while (j < N && !(pending && log->FindRecord(FromRecNo + j))) ++j;
    {
      const auto empty = core::OnScopeFailure([this] { RecordCount = 0; });
      if (blocks) {
        blocks->ReadRecords(*dm.DatFile, dm.DataOffset, RecordSize, FromRecNo + i, j - i, dest);
      } else {
        dm.DatFile->SetPosition(dm.DataOffset + std::int64_t(FromRecNo + i) * RecordSize);
        dm.DatFile->ReadBuffer(dest, std::int32_t(std::int64_t(j - i) * RecordSize));
      }
    }
    i = j;
  }
  if (dm.EncryptionOn) {
    const auto empty = core::OnScopeFailure([this] { RecordCount = 0; });
    for (std::int32_t r = 0; r < N; ++r) dm.ChangeBufferEncryption(Buffer.get() + std::size_t(r) * size, false);
  }
  RecordCount = N;
}

void TRecordsPage::LoadPage(std::int32_t PageNo) { LoadPage(PageNo, DataManager->TableHeader.RecordCount); }

void TRecordsPage::LoadPage(std::int32_t PageNo, std::int64_t TableRecordCount) {
  this->PageNo = PageNo;
  AccessCount = 0;
  const std::int64_t start = std::int64_t(PageNo) * MaxRecordCount;
  const std::int64_t n = std::clamp<std::int64_t>(TableRecordCount - start, 0, MaxRecordCount);
  ReadRecords(std::int32_t(start), std::int32_t(n));
}

void TRecordsPage::AssignPage(std::int32_t PageNo) { AssignPage(PageNo, TaaRecordsArray::Tick()); }

void TRecordsPage::AssignPage(std::int32_t PageNo, DWORD Now) {
  TakeBackLentImages();
  this->PageNo = PageNo;
  AccessCount = 0;
  LastAccess = Now;
  StartRecNo = PageNo < 0 ? 0 : PageNo * MaxRecordCount;
  RecordCount = 0;
}

// ---------------------------------------------------------------------------------
// TaaRecordsArray

TaaRecordsArray::TaaRecordsArray(TQorDataManager* DataManager, bool SmallCache)
    : DataManager(DataManager), PageIndex(std::make_unique<TaaSortedIntArray>()), LargeMode(!SmallCache),
      SmallCache(SmallCache) {
  Reset();
}

TaaRecordsArray::~TaaRecordsArray() = default;

DWORD TaaRecordsArray::Tick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return DWORD(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

void TaaRecordsArray::Reset() {
  const std::int64_t recordCount = DataManager->TableHeader.RecordCount;
  const std::int64_t recordSize = std::max(DataManager->RecordSize, 1);
  TaaPageBufferPool* pool = PagePoolOf(DataManager);
  const std::int64_t available = pool ? pool->AvailableMemory() : AvailablePhysicalMemory();
  if (available / 3 / recordSize < recordCount || SmallCache) LargeMode = false;
  if (LargeMode) {
    const std::int32_t hint = DataManager->RecordCountHint;
    // A hint below 0 counts as none (-1 is the documented "none").
    RecordsPerPage = hint < 0 ? RecordsPerPageWithoutHint : hint / 3 + 1;
    PageCount = LargePageCount;
    // A page loads whole for any one record it misses: a hint of a large table would
    // make pages of tens of megabytes, read (and their memory freshly mapped) by every
    // open for the first record or search. The room then comes in pages of at most
    // MaxRecordPageBytes: the hint's records, and never fewer pages than the usual 50.
    // Not the whole room counted in records: for wide records (a track list's texts
    // take four bytes a character) that is several times the memory, held by the
    // appended rows of every scan, while past the pages the read layer holds the same
    // records without their padding.
    const std::int32_t perPageCap = std::int32_t(std::max<std::int64_t>(MaxRecordPageBytes / recordSize, 1));
    if (RecordsPerPage > perPageCap) {
      const std::int64_t room = std::int64_t(PageCount) * RecordsPerPage;
      const std::int64_t hinted = (std::max<std::int64_t>(hint, 0) + perPageCap - 1) / perPageCap;
      RecordsPerPage = perPageCap;
      PageCount = std::int32_t(std::min<std::int64_t>(
          {(room + perPageCap - 1) / perPageCap, std::max<std::int64_t>(hinted, LargePageCount), MaxLargePageCount}));
    }
    if (std::int64_t(PageCount) * RecordsPerPage < recordCount) LargeMode = false;
  }
  if (!LargeMode) {
    RecordsPerPage = 1;
    PageCount = SmallPageCount;
  }
  PageDivisor.Set(RecordsPerPage);
  // Every page goes: records in them are also in the file or the log.
  Pages.clear();
  Pages.resize(std::size_t(PageCount));
  PageIndex = std::make_unique<TaaSortedIntArray>();
  CurrentPage = -1;
  ModeCheck = false;
  QuickVictim = -1;
  AppendSpare = -1;
  IndexAt.assign(std::size_t(PageCount), -1);
  LastMissPageNo = -2;
  LastMissSlot = -1;
  FineKeys.clear();
  FineImages.reset();
  FineHeld = 0;
  FineReads.clear();
  FineLastRecNo = -2;
  FineRun = 0;
}

std::uint8_t* TaaRecordsArray::FineRecordPtr(std::int32_t RecNo, std::int32_t PageNo) {
  TQorDataManager& dm = *DataManager;
  const std::int64_t size = dm.RecordSize;
  if (std::int64_t(RecordsPerPage) * size < FineMinPageBytes || size <= 0 || !dm.DatFile ||
      RecNo >= dm.TableHeader.RecordCount)
    return nullptr;
  if (FineKeys.empty()) {
    std::int32_t bits = 6;
    while (bits < 10 && (std::int64_t(2) << bits) * size <= FineImageBytes) ++bits;
    const std::size_t slots = std::size_t(1) << bits;
    const std::size_t bytes = slots * std::size_t(size);
    FineImages = TaaPageBufferPool::TakeFrom(PagePoolOf(&dm), bytes);
    if (!FineImages) return nullptr;
    FineKeys.assign(slots, -1);
    FineShift = 32 - bits;
    FineUnit = dm.DatFile->ReadUnit();
  }
  const std::int32_t at = FineSlotOf(RecNo);
  std::uint8_t* image = FineImages.get() + std::size_t(at) * std::size_t(size);
  // Images kept from one read count in the run: a pass in record order reads one
  // record in several.
  if (RecNo != FineLastRecNo) FineRun = RecNo == FineLastRecNo + 1 ? FineRun + 1 : 1;
  FineLastRecNo = RecNo;
  if (FineKeys[std::size_t(at)] == RecNo) return image;
  if (FineRun >= FineRunBeforeWholePage) return nullptr;
  if (std::size_t(PageNo) >= FineReads.size()) FineReads.resize(std::size_t(PageNo) + 1, 0);
  if (FineReads[std::size_t(PageNo)] >= FineReadsBeforeWholePage) return nullptr;
  ++FineReads[std::size_t(PageNo)];
  ReadFineRecords(RecNo);
  return FineKeys[std::size_t(at)] == RecNo ? image : nullptr;
}

std::uint8_t* TaaRecordsArray::TakeFineSlot(std::int32_t RecNo) {
  const std::size_t at = std::size_t(FineSlotOf(RecNo));
  if (FineKeys[at] >= 0) {
    FineKeys[at] = -1;
    --FineHeld;
  }
  return FineImages.get() + at * std::size_t(DataManager->RecordSize);
}

void TaaRecordsArray::KeepFineRecord(std::int32_t RecNo) {
  FineKeys[std::size_t(FineSlotOf(RecNo))] = RecNo;
  ++FineHeld;
}

void TaaRecordsArray::ReadFineRecords(std::int32_t RecNo) {
  TQorDataManager& dm = *DataManager;
  const std::int64_t size = dm.RecordSize;
  const TaaBufferLogArray* log = dm.BufferLog.get();
  const bool pending = log && log->Count > 0;
  if (pending && log->FindRecord(RecNo)) {
    ReadLoneRecord(dm, RecNo, TakeFineSlot(RecNo));
    KeepFineRecord(RecNo);
    return;
  }
  // The container reads whole pages: the file's bytes from the start of the record's
  // first page to the end of its last come at the price of the record's, and the
  // records they hold whole are kept too (a search's last reads fall next to each
  // other: the record before and the two after it, when records are small, are taken
  // into the read, which costs one host-file read all the same while the container's
  // pages lie in order).
  const std::int64_t at = dm.DataOffset + std::int64_t(RecNo) * size;
  const bool around = 4 * size <= 2 * FineUnit;
  const std::int64_t wantFrom = around ? std::max<std::int64_t>(at - size, dm.DataOffset) : at;
  const std::int64_t wantTo = around ? at + 3 * size : at + size;
  const std::int64_t from = std::max(wantFrom / FineUnit * FineUnit, dm.DataOffset);
  const std::int64_t to = std::min((wantTo + FineUnit - 1) / FineUnit * FineUnit,
                                   dm.DataOffset + std::int64_t(dm.TableHeader.RecordCount) * size);
  FineSpan.resize(std::size_t(to - from));
  std::int64_t got = 0;
  try {
    dm.DatFile->SetPosition(from);
    got = std::max(dm.DatFile->Read(FineSpan.data(), std::int32_t(to - from)), 0);
  } catch (const Exception&) {
    got = 0;
  }
  if (from + got < at + size) {
    // The record's own read, which fails the way a page load would for its bytes.
    ReadLoneRecord(dm, RecNo, TakeFineSlot(RecNo));
    KeepFineRecord(RecNo);
    return;
  }
  auto keep = [&](std::int32_t R) {
    std::uint8_t* image = TakeFineSlot(R);
    std::int32_t imageSize = 0;
    if (const std::uint8_t* logged = pending ? log->FindRecord(R, &imageSize) : nullptr) {
      const std::size_t n = std::min(std::size_t(size), std::size_t(std::max(imageSize, 0)));
      std::memcpy(image, logged, n);
      std::memset(image + n, 0, std::size_t(size) - n);
    } else {
      std::memcpy(image, FineSpan.data() + (dm.DataOffset + std::int64_t(R) * size - from), std::size_t(size));
    }
    if (dm.EncryptionOn) dm.ChangeBufferEncryption(image, false);
    KeepFineRecord(R);
  };
  const std::int32_t first = std::int32_t((from - dm.DataOffset + size - 1) / size);
  const std::int32_t end = std::int32_t((from + got - dm.DataOffset) / size);
  // The record itself last: a neighbour may share its slot. A neighbour whose page is
  // held is left out: that page's copy is the one written to (while it is locked, a
  // search may read here before the write).
  for (std::int32_t r = first; r < end; ++r)
    if (r != RecNo && SlotOf(PageOf(r)) < 0) keep(r);
  keep(RecNo);
}

void TaaRecordsArray::DropFineRecord(std::int32_t RecNo) {
  if (FineHeld == 0 || RecNo < 0) return;
  const std::size_t at = std::size_t(FineSlotOf(RecNo));
  if (FineKeys[at] != RecNo) return;
  FineKeys[at] = -1;
  --FineHeld;
}

void TaaRecordsArray::DropFineRecords(std::int32_t FromRecNo, std::int32_t Count) {
  if (FineHeld == 0) return;
  if (std::size_t(std::max(Count, 0)) < FineKeys.size()) {
    for (std::int32_t r = 0; r < Count; ++r) DropFineRecord(FromRecNo + r);
    return;
  }
  for (std::int32_t& key : FineKeys)
    if (key >= FromRecNo && key - FromRecNo < Count) {
      key = -1;
      --FineHeld;
    }
}

void TaaRecordsArray::CheckMode() {
  if (!ModeCheck || !LargeMode) return;
  for (const auto& p : Pages)
    if (p && p->LockCount > 0) return;
  LargeMode = false;
  Reset();
}

const std::uint8_t* TaaRecordsArray::LendRecord(std::int32_t RecNo) {
  if (!LargeMode || RecordsPerPage <= 1 || RecNo < 0 || !PageIndex) return nullptr;
  const std::int32_t slot = SlotOf(PageOf(RecNo));
  if (slot < 0) return nullptr;
  TRecordsPage& page = *Pages[std::size_t(slot)];
  if (!page.ContainsRecord(RecNo)) return nullptr;
  page.Lent = true;
  return page.Buffer.get() + std::size_t(RecNo - page.StartRecNo) * std::size_t(page.RecordSize);
}

const std::uint8_t* TaaRecordsArray::HeldRecord(std::int32_t RecNo) const {
  if (RecNo < 0 || !PageIndex) return nullptr;
  const std::int32_t slot = SlotOf(PageOf(RecNo));
  if (slot < 0) return nullptr;
  const TRecordsPage& page = *Pages[std::size_t(slot)];
  if (!page.ContainsRecord(RecNo)) return nullptr;
  return page.Buffer.get() + std::size_t(RecNo - page.StartRecNo) * std::size_t(page.RecordSize);
}

const std::uint8_t* TaaRecordsArray::ReadRecordParts(std::int32_t RecNo, const std::vector<TRecordPart>& Parts,
                                                     std::uint8_t* Scratch, bool Hold) {
  // As ReadLoneRecord finds the record: a page's copy first, then the log's pending
  // image, then the read layer.
  TQorDataManager& dm = *DataManager;
  TaaDataBlockCache* blocks = dm.DataBlocks.get();
  if (blocks && FileHoldsRecord(RecNo) && dm.BufferLog->ReadLayer == blocks &&
      blocks->ReadRecordParts(*dm.DatFile, dm.DataOffset, dm.RecordSize, RecNo, Parts, Scratch, Hold))
    return Scratch;
  return GetRecordPtr(RecNo);
}

bool TaaRecordsArray::FileHoldsRecord(std::int32_t RecNo) const {
  const TQorDataManager& dm = *DataManager;
  const TaaBufferLogArray* log = dm.BufferLog.get();
  return RecNo >= 0 && RecNo < dm.TableHeader.RecordCount && log && !dm.EncryptionOn && dm.DatFile &&
      !HeldRecord(RecNo) && (log->Count == 0 || !log->FindRecord(RecNo));
}

bool TaaRecordsArray::RecordLiterals(std::int32_t RecNo, std::vector<TPackedDatFile::TLiteral>& Out) {
  TQorDataManager& dm = *DataManager;
  return dm.PackedDat && dm.DatFile == dm.PackedDat.get() && FileHoldsRecord(RecNo) &&
      dm.PackedDat->RecordLiterals(dm.DataOffset + std::int64_t(RecNo) * dm.RecordSize, dm.RecordSize, Out);
}

std::int32_t TaaRecordsArray::SlotOf(std::int32_t PageNo) const {
  std::int32_t below;
  return SlotOf(PageNo, below);
}

std::int32_t TaaRecordsArray::SlotOf(std::int32_t PageNo, std::int32_t& Below) const {
  const TaaSortedIntArray& index = *PageIndex;
  Below = CachePageIndexPosition(index, PageNo);
  return Below < index.Count && index.Keys[std::size_t(Below)] == PageNo ? index.Values[std::size_t(Below)] : -1;
}

void TaaRecordsArray::EnsureCurrentPage() { EnsureCurrentPage(DataManager->TableHeader.RecordCount); }

void TaaRecordsArray::EnsureCurrentPage(std::int64_t TableRecordCount) {
  if (CurrentPage != -1) return;
  const std::int64_t recordCount = TableRecordCount;
  if (std::int64_t(PageCount) * RecordsPerPage < recordCount) {
    ModeCheck = true;
    CheckMode();
  }
  const std::int32_t last = recordCount > 0 ? PageOf(std::int32_t(recordCount - 1)) : 0;
  std::int32_t slot = SlotOf(last);
  if (slot < 0) {
    slot = GetPageToUse(last);
    if (recordCount > 0) LoadIntoSlot(slot, last, recordCount);
  }
  CurrentPage = slot;
}

// LoadIntoSlot, TakeSlot and MoveIndexEntry are inlined into the read that misses: their
// calls cost a tenth of a one-record page's read.
[[gnu::always_inline]] inline void TaaRecordsArray::LoadIntoSlot(std::int32_t Slot, std::int32_t PageNo,
                                                                 std::int64_t TableRecordCount,
                                                                 const std::uint8_t* Held) {
  TRecordsPage& page = *Pages[std::size_t(Slot)];
  TQorDataManager& dm = *DataManager;
  TaaDataBlockCache* blocks = dm.DataBlocks.get();
  const TaaBufferLogArray* log = dm.BufferLog.get();
  // From now on the page's copy of its records is the one written to.
  if (page.MaxRecordCount > 1) DropFineRecords(PageNo * page.MaxRecordCount, page.MaxRecordCount);
  // A page that failed to load must not stay mapped as if it held its records.
  const auto unmap = core::OnScopeFailure([&] {
    QuickVictim = -1;
    PageIndex->Delete(PageNo);
    page.AssignPage(-1);
  });
  if (page.MaxRecordCount == 1 && PageNo >= 0 && PageNo < TableRecordCount && blocks && log && log->Count == 0 &&
      log->ReadLayer == blocks && !dm.EncryptionOn && dm.DatFile) {
    // A one-record page of a record in the file, nothing pending, nothing to decrypt:
    // what LoadPage does, straight from the read layer (the read of every small-shape
    // miss).
    page.PageNo = PageNo;
    page.AccessCount = 0;
    page.StartRecNo = PageNo;
    page.RecordCount = 0;
    page.WrittenKnown = false;
    if (Held) blocks->CopyHeldRecord(PageNo, Held, page.Buffer.get());
    else blocks->ReadRecords(*dm.DatFile, dm.DataOffset, page.RecordSize, PageNo, 1, page.Buffer.get());
    page.RecordCount = 1;
  } else {
    page.LoadPage(PageNo, TableRecordCount);
  }
}

std::int32_t TaaRecordsArray::GetPageToUse(std::int32_t PageNo) { return GetPageToUse(PageNo, Tick()); }

std::int32_t TaaRecordsArray::GetPageToUse(std::int32_t PageNo, DWORD Now) {
  bool free = false;
  const std::int32_t chosen = ChooseSlot(Now, free);
  // Now may be any tick, and the callers other than a read change the current page.
  QuickVictim = -1;
  return TakeSlot(chosen, free, PageNo, Now, CachePageIndexPosition(*PageIndex, PageNo));
}

std::int32_t TaaRecordsArray::ChooseSlot(DWORD Now, bool& Free) {
  std::int32_t chosen = -1, first = -1;
  DWORD chosenAccess = 0, oldest = 0;
  bool others = false;
  Free = false;
  QuickVictim = -1;
  // One pass over the slots, reading only.
  const std::unique_ptr<TRecordsPage>* slots = Pages.data();
  const std::int32_t current = CurrentPage;
  for (std::int32_t slot = 0; slot < PageCount; ++slot) {
    const TRecordsPage* page = slots[slot].get();
    if (slot == current) continue;
    if (!page || page->PageNo == -1) {
      if (page && page->LockCount > 0) continue;
      Free = true;
      return slot;
    }
    if (page->LockCount > 0) continue;
    // Least recently used, leaving pages touched within the last 100 ms alone.
    const DWORD access = page->LastAccess;
    if (first < 0) {
      first = chosen = slot;
      chosenAccess = access;
      continue;
    }
    if (!others || std::int32_t(access - oldest) < 0) oldest = access;
    others = true;
    if (std::int32_t(Now - access) > IdleBeforeReuseMs && std::int32_t(access - chosenAccess) < 0) {
      chosen = slot;
      chosenAccess = access;
    }
  }
  if (chosen < 0) throw Exception("TaaRecordsArray.GetPageToUse - There are no free pages.");
  QuickVictim = first;
  QuickCurrent = current;
  QuickOldest = oldest;
  QuickAlone = !others;
  return chosen;
}

[[gnu::always_inline]] inline std::int32_t TaaRecordsArray::TakeSlot(std::int32_t Slot, bool Free, std::int32_t PageNo,
                                                                     DWORD Now, std::int32_t Below) {
  if (Free && !Pages[std::size_t(Slot)]) {
    // A page created now means a free slot less: the next choice takes a pass again.
    QuickVictim = -1;
    Pages[std::size_t(Slot)] = std::make_unique<TRecordsPage>(RecordsPerPage, DataManager);
  }
  TRecordsPage* page = Pages[std::size_t(Slot)].get();
  // Before the index changes: the copies may fail, and the page must then stay as it is.
  page->TakeBackLentImages();
  // A page stays in the index from assignment on, touched or not: its entry must go
  // with it, or the index would send its page number to another page's slot.
  std::int32_t at = -1;
  if (!Free) {
    const TaaSortedIntArray& index = *PageIndex;
    at = IndexAt[std::size_t(Slot)];
    if (at < 0 || at >= index.Count || index.Keys[std::size_t(at)] != page->PageNo ||
        index.Values[std::size_t(at)] != Slot) {
      at = CachePageIndexPosition(index, page->PageNo);
      if (at >= index.Count || index.Keys[std::size_t(at)] != page->PageNo) at = -1;
    }
  }
  if (at >= 0) {
    ModeCheck = true;
    IndexAt[std::size_t(Slot)] = MoveIndexEntry(at, Below, PageNo, Slot);
  } else {
    PageIndex->Add(PageNo, Slot);
    IndexAt[std::size_t(Slot)] = -1;
  }
  page->AssignPage(PageNo, Now);
  return Slot;
}

[[gnu::always_inline]] inline std::int32_t TaaRecordsArray::MoveIndexEntry(std::int32_t At, std::int32_t Below,
                                                                           std::int32_t PageNo, std::int32_t Slot) {
  // The entry at At takes the new key and moves to its sorted place, the entries between
  // sliding by one: what a delete and an add would leave, without touching the entries
  // beyond. Their IndexAt hints go stale; a hint is checked before use.
  std::int32_t* keys = PageIndex->Keys.data();
  std::int32_t* values = PageIndex->Values.data();
  // Reads in order move the newest page's entry to where it was: nothing slides.
  std::int32_t to;
  if (At < Below) {
    to = Below - 1;
    if (to > At) {
      std::memmove(keys + At, keys + At + 1, std::size_t(to - At) * sizeof(std::int32_t));
      std::memmove(values + At, values + At + 1, std::size_t(to - At) * sizeof(std::int32_t));
    }
  } else {
    to = Below;
    if (At > to) {
      std::memmove(keys + to + 1, keys + to, std::size_t(At - to) * sizeof(std::int32_t));
      std::memmove(values + to + 1, values + to, std::size_t(At - to) * sizeof(std::int32_t));
    }
  }
  keys[to] = PageNo;
  values[to] = Slot;
  return to;
}

std::uint8_t* TaaRecordsArray::GetRecordPtr(std::int32_t RecNo) {
  if (RecNo < 0) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  if (CurrentPage == -1) EnsureCurrentPage();
  const std::int32_t pageNo = PageOf(RecNo);
  // On a large table the record's bytes are rarely in the processor's caches: their
  // fetch starts first and runs while the slot is found or chosen (records read in
  // order need no help; a read that then finds its page wastes only the fetch).
  const std::uint8_t* held = nullptr;
  if (RecordsPerPage == 1 && pageNo != LastMissPageNo + 1 && DataManager->DataBlocks)
    held = DataManager->DataBlocks->Prefetch(DataManager->DataOffset, DataManager->RecordSize, RecNo);
  std::int32_t slot, below;
  const TaaSortedIntArray& index = *PageIndex;
  const std::int32_t last = LastMissSlot >= 0 && pageNo == LastMissPageNo + 1 ? IndexAt[std::size_t(LastMissSlot)] : -1;
  if (last >= 0 && last < index.Count && index.Keys[std::size_t(last)] == LastMissPageNo) {
    // The next page after the last one loaded: its entry, if any, is the next one.
    below = last + 1;
    slot = below < index.Count && index.Keys[std::size_t(below)] == pageNo ? index.Values[std::size_t(below)] : -1;
  } else {
    slot = SlotOf(pageNo, below);
  }
  if (slot < 0 && RecordsPerPage > 1 && !ForceWholePage)
    if (std::uint8_t* alone = FineRecordPtr(RecNo, pageNo)) return alone;
  const DWORD now = Tick();
  if (slot < 0) {
    if (QuickVictim >= 0 && QuickCurrent == CurrentPage &&
        (QuickAlone || std::int32_t(now - QuickOldest) <= IdleBeforeReuseMs)) {
      // What a pass over the slots would choose (see QuickVictim); it stays the first
      // eligible slot, and its new stamp is no older than QuickOldest.
      slot = TakeSlot(QuickVictim, false, pageNo, now, below);
    } else {
      bool free = false;
      const std::int32_t chosen = ChooseSlot(now, free);
      slot = TakeSlot(chosen, free, pageNo, now, below);
    }
    LoadIntoSlot(slot, pageNo, DataManager->TableHeader.RecordCount, held);
    LastMissPageNo = pageNo;
    LastMissSlot = slot;
  }
  return Pages[std::size_t(slot)]->GetRecordPtr(RecNo, now);
}

std::uint8_t* TaaRecordsArray::AppendRecord(const void* Source, const logimage::TRanges* Written) {
  QuickVictim = -1;
  CheckMode();
  DropFineRecord(DataManager->TableHeader.RecordCount);
  EnsureCurrentPage();
  TRecordsPage* current = Pages[std::size_t(CurrentPage)].get();
  if (current->RecordCount >= current->MaxRecordCount) {
    const std::int32_t next = current->PageNo + 1;
    const std::int32_t spare = AppendSpare;
    const TRecordsPage* page =
        spare >= 0 && spare < PageCount && spare != CurrentPage ? Pages[std::size_t(spare)].get() : nullptr;
    AppendSpare = RecordsPerPage == 1 ? CurrentPage : -1;
    if (RecordsPerPage == 1 && page && page->PageNo == next - 2 && page->LockCount == 0 && !page->Lent) {
      // Appends take turns with two one-record pages: the last record stays in the
      // cache for the searches of the next insert, the one before goes (it is in the
      // log or the file). The pass over the slots for the least recently used one took
      // a tenth of a long run of appends, and chose the same.
      CurrentPage = TakeSlot(spare, false, next, Tick(), CachePageIndexPosition(*PageIndex, next));
    } else {
      CurrentPage = GetPageToUse(next);
    }
  }
  return Pages[std::size_t(CurrentPage)]->AppendRecord(Source, Written);
}

void TaaRecordsArray::DeleteRecord(std::int32_t RecNo) {
  const std::int32_t last = DataManager->TableHeader.RecordCount;
  QuickVictim = -1;
  DropFineRecord(RecNo);
  DropFineRecord(last);
  // The page to drop the last record from is the one that held it before the delete.
  EnsureCurrentPage(std::int64_t(last) + 1);
  TRecordsPage* current = Pages[std::size_t(CurrentPage)].get();
  if (!current->ContainsRecord(last)) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  if (RecNo != last) {
    const std::int32_t slot = SlotOf(PageOf(RecNo));
    if (slot >= 0) {
      TRecordsPage* target = Pages[std::size_t(slot)].get();
      // The copy goes to the cache only; the caller logs the moved record's write.
      if (target->ContainsRecord(RecNo))
        std::memcpy(target->GetRecordPtr(RecNo), current->GetRecordPtr(last), std::size_t(DataManager->RecordSize));
    }
  }
  current->DeleteLastRecord();
  if (current->RecordCount == 0 && current->PageNo > 0) {
    const std::int32_t previous = current->PageNo - 1;
    current->TakeBackLentImages();  // may fail: before the index changes
    PageIndex->Delete(current->PageNo);
    current->AssignPage(-1);
    std::int32_t slot = SlotOf(previous);
    if (slot < 0) {
      // The freed slot may take the previous page.
      CurrentPage = -1;
      slot = GetPageToUse(previous);
      LoadIntoSlot(slot, previous, DataManager->TableHeader.RecordCount);
    }
    CurrentPage = slot;
  }
}

void TaaRecordsArray::LockRecordPage(std::int32_t RecNo) {
  // A locked page's records are written to: an image read alone would go stale.
  DropFineRecord(RecNo);
  ForceWholePage = true;
  {
    const auto back = core::OnScopeExit([this] { ForceWholePage = false; });
    GetRecordPtr(RecNo);
  }
  QuickVictim = -1;
  const std::int32_t slot = SlotOf(PageOf(RecNo));
  if (slot < 0) throw Exception("TaaRecordsArray.LockRecordPage - Page is already unloaded.");
  ++Pages[std::size_t(slot)]->LockCount;
}

void TaaRecordsArray::UnlockRecordPage(std::int32_t RecNo) {
  QuickVictim = -1;
  const std::int32_t slot = RecNo < 0 ? -1 : SlotOf(PageOf(RecNo));
  if (slot < 0) throw Exception("TaaRecordsArray.UnlockRecordPage - Page is already unloaded.");
  TRecordsPage* page = Pages[std::size_t(slot)].get();
  if (page->LockCount > 0) --page->LockCount;
}

// ---------------------------------------------------------------------------------
// TaaDataBlockCache

namespace datablockform {

// A zero run is left out from this many bytes on (two words): a shorter one costs more
// as a piece than it saves.
constexpr std::size_t MinZeroRun = 16;

std::uint64_t WordAt(const std::uint8_t* At) {
  std::uint64_t w;
  std::memcpy(&w, At, sizeof w);
  return w;
}

// A piece's head: its literal length and its zero-run length, 16 bits each (a held
// record is shorter than 64 KiB: see MaxHeldRecordSize).
constexpr std::size_t PieceHead = 4;

std::uint8_t* PutPiece(std::uint8_t* Out, const std::uint8_t* Literal, std::size_t LiteralBytes, std::size_t Zeros) {
  const std::uint16_t head[2] = {std::uint16_t(LiteralBytes), std::uint16_t(Zeros)};
  std::memcpy(Out, head, PieceHead);
  if (LiteralBytes > 0) std::memcpy(Out + PieceHead, Literal, LiteralBytes);
  return Out + PieceHead + LiteralBytes;
}

void GetPiece(const std::uint8_t* Form, std::size_t& Literal, std::size_t& Zeros) {
  std::uint16_t head[2];
  std::memcpy(head, Form, PieceHead);
  Literal = head[0];
  Zeros = head[1];
}

// The most bytes the form of Count bytes can take: a piece for every zero run, which is
// at least 16 bytes long.
std::size_t MaxPackedBytes(std::size_t Count) { return Count + PieceHead * (Count / MinZeroRun + 1); }

// Writes the form of Count bytes at Source to Out (room for MaxPackedBytes) and answers
// where it ends.
std::uint8_t* Pack(const std::uint8_t* Source, std::size_t Count, std::uint8_t* Out) {
  std::size_t literal = 0, i = 0;
  while (i + MinZeroRun <= Count) {
    if ((WordAt(Source + i) | WordAt(Source + i + 8)) != 0) {
      i += 8;
      continue;
    }
    std::size_t end = i + MinZeroRun;
    // Four words at a time first: a padded slot is a long run of zeros.
    while (end + 32 <= Count &&
           (WordAt(Source + end) | WordAt(Source + end + 8) | WordAt(Source + end + 16) | WordAt(Source + end + 24)) ==
               0)
      end += 32;
    while (end + 8 <= Count && WordAt(Source + end) == 0) end += 8;
    // The run's ends to the byte: the literals keep only the bytes that are not zero at
    // their edges (a short text in a wide slot).
    while (i > literal && Source[i - 1] == 0) --i;
    while (end < Count && Source[end] == 0) ++end;
    Out = PutPiece(Out, Source + literal, i - literal, end - i);
    literal = i = end;
  }
  if (literal < Count) Out = PutPiece(Out, Source + literal, Count - literal, 0);
  return Out;
}

// Writes the Count bytes whose form starts at Form to Dest.
void Unpack(const std::uint8_t* Form, std::size_t Count, std::uint8_t* Dest) {
  for (std::size_t done = 0; done < Count;) {
    std::size_t literal, zeros;
    GetPiece(Form, literal, zeros);
    Form += PieceHead;
    std::memcpy(Dest + done, Form, literal);
    Form += literal;
    done += literal;
    std::memset(Dest + done, 0, zeros);
    done += zeros;
  }
}

// Writes the Parts of the Count bytes whose form starts at Form to the same places of
// Dest. A text part ends at its first zero byte: of a zero run in it only the first
// zero is written.
void UnpackParts(const std::uint8_t* Form, std::size_t Count, const std::vector<TRecordPart>& Parts,
                 std::uint8_t* Dest) {
  for (std::size_t done = 0; done < Count;) {
    std::size_t literal, zeros;
    GetPiece(Form, literal, zeros);
    const std::size_t zeroAt = done + literal, end = zeroAt + zeros;
    for (const TRecordPart& p : Parts) {
      const std::size_t from = std::size_t(p.Offset), to = from + std::size_t(p.Length);
      if (to <= done || from >= end) continue;
      if (from < zeroAt) {
        const std::size_t a = std::max(from, done), b = std::min(to, zeroAt);
        std::memcpy(Dest + a, Form + PieceHead + (a - done), b - a);
      }
      if (to > zeroAt) {
        const std::size_t a = std::max(from, zeroAt), b = std::min(to, end);
        if (b > a) std::memset(Dest + a, 0, p.Text ? 1 : b - a);
      }
    }
    Form += PieceHead + literal;
    done = end;
  }
}

std::uint32_t OffsetAt(const std::uint8_t* Block, std::int32_t Record) {
  std::uint32_t at;
  std::memcpy(&at, Block + std::size_t(Record) * 4, 4);
  return at;
}

}  // namespace datablockform

namespace {

// The sizes pieces come in: every 64 bytes up to 4 KiB (most blocks of padded records
// pack to a few hundred bytes to a few KiB), then steps of an eighth, so a piece wastes
// at most about an eighth of what it holds.
struct TPieceClasses {
  static constexpr std::int32_t Fine = 64;  // classes of 64, 128, ... 4096 bytes
  std::vector<std::int64_t> Sizes;
  TPieceClasses() {
    for (std::int64_t s = 64; s <= 4096; s += 64) Sizes.push_back(s);
    while (Sizes.back() < (std::int64_t(1) << 31)) {
      const std::int64_t s = Sizes.back();
      Sizes.push_back(s + (s / 8 + 63) / 64 * 64);
    }
  }
  // The smallest class of at least Bytes bytes.
  std::int32_t ClassOf(std::size_t Bytes) const {
    if (Bytes <= 4096) return std::int32_t(Bytes <= 64 ? 0 : (Bytes + 63) / 64 - 1);
    return std::int32_t(std::lower_bound(Sizes.begin(), Sizes.end(), std::int64_t(Bytes)) - Sizes.begin());
  }
  // The largest class of at most Bytes bytes (Bytes at least 64).
  std::int32_t FloorOf(std::size_t Bytes) const {
    return std::int32_t(std::upper_bound(Sizes.begin(), Sizes.end(), std::int64_t(Bytes)) - Sizes.begin()) - 1;
  }
};

const TPieceClasses& PieceClasses() {
  static const TPieceClasses classes;
  return classes;
}

}  // namespace

TaaDataBlockCache::TaaDataBlockCache(std::int64_t MaxBytes) : MaxBytes(MaxBytes) {}

TaaDataBlockCache::~TaaDataBlockCache() = default;

void TaaDataBlockCache::Invalidate() {
  LooseBlockNo = -1;
  std::vector<std::uint8_t>().swap(Loose);
  Blocks.clear();
  Held.clear();
  CachedBytes = 0;
  Slabs.clear();
  FreePieces.clear();
  SlabAt = SlabEnd = nullptr;
  SlabNext = 0;
  PoolBytes = 0;
  std::vector<std::uint8_t>().swap(Raw);
  std::vector<std::uint8_t>().swap(Packed);
  std::vector<std::uint8_t>().swap(Record);
}

void TaaDataBlockCache::Keep(TBlock& Block, const std::uint8_t* RawBytes, std::int32_t Valid) {
  using namespace datablockform;
  const std::int32_t size = GeometryRecordSize;
  const std::int32_t records = (Valid + size - 1) / size;
  const std::size_t head = std::size_t(records + 1) * 4;
  // Made in room for the most it can take, which stays for the next block: cut to what
  // it took, the room would be zeroed again at every block (a fifth of a pass over a
  // table of wide records went to that).
  const std::size_t room = head + std::size_t(records) * MaxPackedBytes(std::size_t(size));
  if (Packed.size() < room) Packed.resize(room);
  std::uint8_t* out = Packed.data() + head;
  for (std::int32_t r = 0; r <= records; ++r) {
    const std::uint32_t at = std::uint32_t(out - Packed.data());
    std::memcpy(Packed.data() + std::size_t(r) * 4, &at, 4);
    if (r < records)
      out = Pack(RawBytes + std::size_t(r) * std::size_t(size), std::size_t(std::min(size, Valid - r * size)), out);
  }
  TakePacked(Block, Valid, std::size_t(out - Packed.data()), true);
}

std::uint8_t* TaaDataBlockCache::TakePiece(std::size_t Bytes, bool MayDrop, std::int32_t& Class) {
  const TPieceClasses& classes = PieceClasses();
  const std::int32_t want = classes.ClassOf(Bytes);
  const std::size_t size = std::size_t(classes.Sizes[std::size_t(want)]);
  if (FreePieces.size() <= std::size_t(want)) FreePieces.resize(std::size_t(want) + 1);
  for (;;) {
    if (!FreePieces[std::size_t(want)].empty()) {
      std::uint8_t* piece = FreePieces[std::size_t(want)].back();
      FreePieces[std::size_t(want)].pop_back();
      Class = want;
      return piece;
    }
    if (std::size_t(SlabEnd - SlabAt) >= size) {
      std::uint8_t* piece = SlabAt;
      SlabAt += size;
      Class = want;
      return piece;
    }
    // Slabs grow with the pool (a small table's layer takes little) up to SlabBytes, and
    // are faulted in with one request: a fault per page, taken by the copy of each
    // block's form into fresh memory, cost as much as the allocations did.
    const std::int64_t slab =
        std::max<std::int64_t>(std::clamp<std::int64_t>(PoolBytes, FirstSlabBytes, SlabBytes), std::int64_t(size));
    if (SlabNext < Slabs.size() || PoolBytes == 0 || PoolBytes + slab <= MaxBytes) {
      // The rest of the last slab goes to the free list of the largest piece it makes.
      if (SlabEnd - SlabAt >= TPieceClasses::Fine) {
        const std::int32_t rest = classes.FloorOf(std::size_t(SlabEnd - SlabAt));
        if (FreePieces.size() <= std::size_t(rest)) FreePieces.resize(std::size_t(rest) + 1);
        FreePieces[std::size_t(rest)].push_back(SlabAt);
      }
      if (SlabNext == Slabs.size()) {
        if (Slabs.size() == Slabs.capacity()) Slabs.reserve(std::max<std::size_t>(16, Slabs.size() * 2));
        Slabs.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(slab)), slab});
        ++SlabsTaken;
        PoolBytes += slab;
        TaaPageBufferPool::Prefault(Slabs.back().first.get(), std::size_t(slab));
      }
      SlabAt = Slabs[SlabNext].first.get();
      SlabEnd = SlabAt + Slabs[SlabNext].second;
      ++SlabNext;
      continue;
    }
    // At the bound: a larger free piece does, else room is made by dropping blocks.
    for (std::size_t c = std::size_t(want) + 1; c < FreePieces.size(); ++c)
      if (!FreePieces[c].empty()) {
        std::uint8_t* piece = FreePieces[c].back();
        FreePieces[c].pop_back();
        Class = std::int32_t(c);
        return piece;
      }
    if (!MayDrop) throw std::bad_alloc();
    if (!Held.empty()) {
      DropOldest();
      continue;
    }
    // Nothing held and still no piece (the free ones all smaller): every piece is
    // free, and the slabs are cut again from their starts.
    for (auto& free : FreePieces) free.clear();
    SlabAt = SlabEnd = nullptr;
    SlabNext = 0;
  }
}

void TaaDataBlockCache::GivePiece(std::uint8_t* Piece, std::int32_t Class) {
  FreePieces[std::size_t(Class)].push_back(Piece);
}

void TaaDataBlockCache::TakePacked(TBlock& Block, std::int32_t Valid, std::size_t Bytes, bool MayDrop) {
  // A copy into a piece of the form's size class: the scratch is sized for the worst
  // case and stays for the next block. A form that still fits the block's class (most
  // refreshes) is copied over the old one.
  const TPieceClasses& classes = PieceClasses();
  if (!Block.Bytes || classes.ClassOf(Bytes) != Block.Class) {
    std::int32_t cls = 0;
    std::uint8_t* piece = TakePiece(Bytes, MayDrop, cls);
    if (Block.Bytes) GivePiece(Block.Bytes, Block.Class);
    const std::int32_t size = std::int32_t(classes.Sizes[std::size_t(cls)]);
    CachedBytes += std::int64_t(size) - Block.Size;
    Block.Bytes = piece;
    Block.Size = size;
    Block.Class = cls;
  }
  std::memcpy(Block.Bytes, Packed.data(), Bytes);
  Block.Valid = Valid;
}

void TaaDataBlockCache::Repack(TBlock& Block, std::int32_t From, std::int32_t To, const std::uint8_t* Data) {
  using namespace datablockform;
  const std::int32_t size = GeometryRecordSize;
  const std::uint8_t* old = Block.Bytes;
  const std::int32_t oldRecords = (Block.Valid + size - 1) / size;
  const std::int32_t valid = std::max(Block.Valid, To);
  const std::int32_t records = (valid + size - 1) / size;
  const std::int32_t first = From / size, last = (To - 1) / size;  // the records the write touches
  Packed.resize(std::size_t(records + 1) * 4);
  auto setOffset = [&](std::int32_t R, std::size_t At) {
    const std::uint32_t at = std::uint32_t(At);
    std::memcpy(Packed.data() + std::size_t(R) * 4, &at, 4);
  };
  // The forms before the write's records, as they are.
  const std::uint32_t headOld = OffsetAt(old, 0), headEnd = OffsetAt(old, std::min(first, oldRecords));
  for (std::int32_t r = 0; r < std::min(first, oldRecords); ++r)
    setOffset(r, Packed.size() + (OffsetAt(old, r) - headOld));
  Packed.insert(Packed.end(), old + headOld, old + headEnd);
  Record.resize(std::size_t(size));
  for (std::int32_t r = first; r <= last; ++r) {
    const std::int32_t length = std::min(size, valid - r * size);
    std::memset(Record.data(), 0, std::size_t(size));
    if (r < oldRecords)
      Unpack(old + OffsetAt(old, r), std::size_t(std::min(size, Block.Valid - r * size)), Record.data());
    const std::int32_t a = std::max(From, r * size), b = std::min(To, r * size + size);
    std::memcpy(Record.data() + (a - r * size), Data + (a - From), std::size_t(b - a));
    setOffset(r, Packed.size());
    const std::size_t at = Packed.size();
    Packed.resize(at + MaxPackedBytes(std::size_t(length)));
    Packed.resize(std::size_t(Pack(Record.data(), std::size_t(length), Packed.data() + at) - Packed.data()));
  }
  // The forms after them, as they are.
  if (last + 1 < oldRecords) {
    const std::uint32_t tailOld = OffsetAt(old, last + 1), tailEnd = OffsetAt(old, oldRecords);
    for (std::int32_t r = last + 1; r < oldRecords; ++r) setOffset(r, Packed.size() + (OffsetAt(old, r) - tailOld));
    Packed.insert(Packed.end(), old + tailOld, old + tailEnd);
  }
  setOffset(records, Packed.size());
  TakePacked(Block, valid, Packed.size(), false);
}

void TaaDataBlockCache::CopyOut(const TBlock& Block, std::int32_t From, std::int32_t Count, std::uint8_t* Dest) const {
  using namespace datablockform;
  const std::int32_t size = GeometryRecordSize;
  for (std::int32_t r = From / size, in = From - r * size; Count > 0; ++r, in = 0) {
    const std::int32_t length = std::min(size, Block.Valid - r * size);
    const std::int32_t take = std::min(length - in, Count);
    const std::uint8_t* form = Block.Bytes + OffsetAt(Block.Bytes, r);
    if (in == 0 && take == length) {
      Unpack(form, std::size_t(length), Dest);
    } else {
      Record.resize(std::size_t(size));
      Unpack(form, std::size_t(length), Record.data());
      std::memcpy(Dest, Record.data() + in, std::size_t(take));
    }
    Dest += take;
    Count -= take;
  }
}

TaaDataBlockCache::TBlock* TaaDataBlockCache::FindBlock(std::int64_t BlockNo) {
  if (BlockNo >= std::int64_t(Blocks.size())) return nullptr;
  TBlock& block = Blocks[std::size_t(BlockNo)];
  if (!block.Bytes) return nullptr;
  block.Stamp = ++Clock;
  return &block;
}

void TaaDataBlockCache::DropBlock(std::size_t HeldAt) {
  TBlock& block = Blocks[std::size_t(Held[HeldAt])];
  CachedBytes -= block.Size;
  GivePiece(block.Bytes, block.Class);
  block.Bytes = nullptr;
  block.Size = 0;
  block.Valid = 0;
  Held[HeldAt] = Held.back();
  Held.pop_back();
}

void TaaDataBlockCache::DropOldest() {
  // An eighth at once: a pass over the stamps of a full cache of many blocks for every
  // block loaded would cost more than the file read itself.
  const std::size_t drop = std::max<std::size_t>(Held.size() / 8, 1);
  auto older = [this](std::int64_t A, std::int64_t B) {
    return Blocks[std::size_t(A)].Stamp < Blocks[std::size_t(B)].Stamp;
  };
  std::nth_element(Held.begin(), Held.begin() + std::ptrdiff_t(drop - 1), Held.end(), older);
  // DropBlock moves the last held block into the place it empties: dropping from the
  // back of the oldest run keeps the rest of that run in front.
  for (std::size_t i = drop; i-- > 0;) DropBlock(i);
}

std::int32_t TaaDataBlockCache::ReadBlockBytes(TAbstractFile& File, std::int64_t BlockNo,
                                               std::vector<std::uint8_t>& Into) {
  Into.resize(std::size_t(BlockBytes));
  std::int32_t valid = 0;
  File.SetPosition(GeometryOffset + BlockNo * BlockBytes);
  // The last block of the file is short.
  for (std::int32_t got; valid < BlockBytes; valid += got) {
    got = File.Read(Into.data() + valid, BlockBytes - valid);
    if (got <= 0) break;
  }
  return valid;
}

TaaDataBlockCache::TBlock* TaaDataBlockCache::LoadBlock(TAbstractFile& File, std::int64_t BlockNo) {
  // The least recently used blocks go first (DropOldest). Room is made for a block that
  // keeps all its bytes.
  if (!Held.empty() && CachedBytes + BlockBytes > MaxBytes) DropOldest();
  while (!Held.empty() && CachedBytes + BlockBytes > MaxBytes) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < Held.size(); ++i)
      if (Blocks[std::size_t(Held[i])].Stamp < Blocks[std::size_t(Held[oldest])].Stamp) oldest = i;
    DropBlock(oldest);
  }
  if (BlockNo >= std::int64_t(Blocks.size())) Blocks.resize(std::size_t(BlockNo) + 1);
  // Room for the push below, taken before the read so that it cannot fail after it; by
  // doubling, as a reserve of one more moved the whole list at every block loaded.
  if (Held.size() == Held.capacity()) {
    Held.reserve(std::max<std::size_t>(64, Held.size() * 2));
    ++HeldListMoves;
  }
  // Not held until read: the next read of a block that failed tries the file again.
  const std::int32_t valid = ReadBlockBytes(File, BlockNo, Raw);
  TBlock& block = Blocks[std::size_t(BlockNo)];
  Keep(block, Raw.data(), valid);
  Held.push_back(BlockNo);
  block.Stamp = ++Clock;
  return &block;
}

void TaaDataBlockCache::ReadRecords(TAbstractFile& File, std::int64_t DataOffset, std::int32_t RecordSize,
                                    std::int32_t RecNo, std::int32_t Count, void* Dest) {
  // One record, the read of a one-record page: its block by record numbers, a 32-bit
  // division where the byte offset would take a 64-bit one, which costs several times
  // as much.
  if (Count == 1 && RecNo >= 0 && MaxBytes > 0 && RecordSize > 0 && RecordSize < BlockTarget &&
      GeometryOffset == DataOffset && GeometryRecordSize == RecordSize) {
    const std::int32_t blockNo = BlockDivisor.Divide(RecNo);
    if (blockNo < MaxBlockNumbers - 1) {
      // Records read one after another (the same one again leaves the run as it is).
      if (RecNo != InOrderNext - 1) InOrderRun = RecNo == InOrderNext ? InOrderRun + 1 : 0;
      InOrderNext = RecNo + 1;
      TBlock* block = FindBlock(blockNo);
      const std::int32_t inBlock = RecNo - blockNo * RecordsPerBlock;
      // Past a block's worth of them (a load's source, a scan), a block not held is read
      // loose, as the passes over parts are: packed into the layer, each record was
      // unpacked once and never read again, two passes more over every wide record.
      if (!block && InOrderRun >= RecordsPerBlock) {
        if (LooseBlockNo != blockNo) {
          LooseBlockNo = -1;  // until read whole
          LooseValid = ReadBlockBytes(File, blockNo, Loose);
          LooseBlockNo = blockNo;
        }
        if ((inBlock + 1) * RecordSize > LooseValid) throw Exception("TAbstractFile.ReadBuffer - Stream read error");
        std::memcpy(Dest, Loose.data() + std::size_t(inBlock) * std::size_t(RecordSize), std::size_t(RecordSize));
        return;
      }
      if (!block) block = LoadBlock(File, blockNo);
      if ((inBlock + 1) * RecordSize > block->Valid) throw Exception("TAbstractFile.ReadBuffer - Stream read error");
      datablockform::Unpack(block->Bytes + datablockform::OffsetAt(block->Bytes, inBlock), std::size_t(RecordSize),
                            static_cast<std::uint8_t*>(Dest));
      return;
    }
  }
  const std::int64_t start = DataOffset + std::int64_t(RecNo) * RecordSize;
  const std::int64_t length = std::int64_t(Count) * RecordSize;
  if (MaxBytes <= 0 || RecordSize <= 0 || RecordSize > MaxHeldRecordSize ||
      length >= std::max(BlockTarget, RecordSize) ||
      (BlockBytes > 0 && start - DataOffset + length >= MaxBlockNumbers * BlockBytes)) {
    File.SetPosition(start);
    File.ReadBuffer(Dest, std::int32_t(length));
    return;
  }
  SetGeometry(DataOffset, RecordSize);
  auto* out = static_cast<std::uint8_t*>(Dest);
  std::int64_t at = start - GeometryOffset;
  for (std::int64_t rest = length; rest > 0;) {
    const std::int64_t blockNo = at / BlockBytes;
    const std::int32_t inBlock = std::int32_t(at % BlockBytes);
    TBlock* block = FindBlock(blockNo);
    if (!block) block = LoadBlock(File, blockNo);
    const std::int32_t n = std::int32_t(std::min<std::int64_t>(rest, BlockBytes - inBlock));
    if (inBlock + n > block->Valid) throw Exception("TAbstractFile.ReadBuffer - Stream read error");
    CopyOut(*block, inBlock, n, out);
    out += n;
    at += n;
    rest -= n;
  }
}

void TaaDataBlockCache::SetGeometry(std::int64_t DataOffset, std::int32_t RecordSize) {
  if (GeometryOffset == DataOffset && GeometryRecordSize == RecordSize) return;
  Invalidate();
  GeometryOffset = DataOffset;
  GeometryRecordSize = RecordSize;
  RecordsPerBlock = std::max(BlockTarget / RecordSize, 1);
  BlockDivisor.Set(RecordsPerBlock);
  BlockBytes = RecordsPerBlock * RecordSize;
}

bool TaaDataBlockCache::ReadRecordParts(TAbstractFile& File, std::int64_t DataOffset, std::int32_t RecordSize,
                                        std::int32_t RecNo, const std::vector<TRecordPart>& Parts, std::uint8_t* Dest,
                                        bool Hold) {
  if (MaxBytes <= 0 || RecNo < 0 || RecordSize <= 0 || RecordSize >= BlockTarget) return false;
  SetGeometry(DataOffset, RecordSize);
  const std::int32_t blockNo = BlockDivisor.Divide(RecNo);
  if (blockNo >= MaxBlockNumbers - 1) return false;
  TBlock* block = FindBlock(blockNo);
  const std::int32_t inBlock = RecNo - blockNo * RecordsPerBlock;
  if (!block && !Hold) {
    if (LooseBlockNo != blockNo) {
      LooseBlockNo = -1;  // until read whole
      LooseValid = ReadBlockBytes(File, blockNo, Loose);
      LooseBlockNo = blockNo;
    }
    if ((inBlock + 1) * RecordSize > LooseValid) return false;
    const std::uint8_t* record = Loose.data() + std::size_t(inBlock) * std::size_t(RecordSize);
    for (const TRecordPart& p : Parts) std::memcpy(Dest + p.Offset, record + p.Offset, std::size_t(p.Length));
    return true;
  }
  if (!block) block = LoadBlock(File, blockNo);
  if ((inBlock + 1) * RecordSize > block->Valid) return false;
  datablockform::UnpackParts(block->Bytes + datablockform::OffsetAt(block->Bytes, inBlock), std::size_t(RecordSize),
                             Parts, Dest);
  return true;
}

const std::uint8_t* TaaDataBlockCache::Prefetch(std::int64_t DataOffset, std::int32_t RecordSize,
                                                std::int32_t RecNo) const {
  if (BlockBytes <= 0 || RecNo < 0 || GeometryOffset != DataOffset || GeometryRecordSize != RecordSize) return nullptr;
  const std::int32_t blockNo = BlockDivisor.Divide(RecNo);
  if (std::size_t(blockNo) >= Blocks.size()) return nullptr;
  const TBlock& block = Blocks[std::size_t(blockNo)];
  if (!block.Bytes) return nullptr;
  const std::int32_t inBlock = RecNo - blockNo * RecordsPerBlock;
  // A record past the block's short end is read (and refused) the ordinary way.
  if ((inBlock + 1) * RecordSize > block.Valid) return nullptr;
  const std::uint8_t* form = block.Bytes + datablockform::OffsetAt(block.Bytes, inBlock);
  const std::uint8_t* end = block.Bytes + datablockform::OffsetAt(block.Bytes, inBlock + 1);
  for (const std::uint8_t* line = form; line < end; line += 64) __builtin_prefetch(line);
  return form;
}

void TaaDataBlockCache::CopyHeldRecord(std::int32_t RecNo, const std::uint8_t* At, void* Dest) {
  Blocks[std::size_t(BlockDivisor.Divide(RecNo))].Stamp = ++Clock;
  datablockform::Unpack(At, std::size_t(GeometryRecordSize), static_cast<std::uint8_t*>(Dest));
}

std::int32_t TaaDataBlockCache::CopyHeldBytes(std::int64_t DataOffset, std::int32_t RecordSize, std::int64_t Offset,
                                              std::int32_t Size, std::uint8_t* Dest) const {
  if (BlockBytes <= 0 || Size <= 0 || GeometryOffset != DataOffset || GeometryRecordSize != RecordSize) return 0;
  const std::int64_t at = Offset - GeometryOffset;
  if (at < 0) return 0;  // the header area: never in a block
  const std::int64_t blockNo = at / BlockBytes;
  if (blockNo >= std::int64_t(Blocks.size())) return 0;
  const TBlock& block = Blocks[std::size_t(blockNo)];
  const std::int64_t in = at - blockNo * BlockBytes;
  if (!block.Bytes || in >= block.Valid) return 0;
  const std::int32_t run = std::int32_t(std::min<std::int64_t>(Size, block.Valid - in));
  CopyOut(block, std::int32_t(in), run, Dest);
  return run;
}

bool TaaDataBlockCache::HoldsAny(std::int64_t Offset, std::int32_t Size) const {
  if (Held.empty() || BlockBytes <= 0 || Size <= 0) return false;
  const std::int64_t at = std::max<std::int64_t>(Offset - GeometryOffset, 0);
  const std::int64_t end = Offset - GeometryOffset + Size;
  const std::int64_t known = std::int64_t(Blocks.size());
  for (std::int64_t blockNo = at / BlockBytes; blockNo < known && blockNo * BlockBytes < end; ++blockNo)
    if (Blocks[std::size_t(blockNo)].Bytes) return true;
  return false;
}

void TaaDataBlockCache::Refresh(std::int64_t Offset, const void* Data, std::int32_t Size) {
  LooseBlockNo = -1;
  if (Held.empty() || BlockBytes <= 0 || Size <= 0) return;
  const auto* in = static_cast<const std::uint8_t*>(Data);
  std::int64_t at = Offset - GeometryOffset;
  std::int64_t end = at + Size;
  if (end <= 0) return;  // the header area: never in a block
  const std::int64_t known = std::int64_t(Blocks.size());
  for (std::int64_t blockNo = std::max<std::int64_t>(at, 0) / BlockBytes; blockNo < known && blockNo * BlockBytes < end;
       ++blockNo) {
    TBlock& block = Blocks[std::size_t(blockNo)];
    if (!block.Bytes) continue;
    const std::int64_t from = std::max<std::int64_t>(at, blockNo * BlockBytes) - blockNo * BlockBytes;
    const std::int64_t to = std::min<std::int64_t>(end, (blockNo + 1) * BlockBytes) - blockNo * BlockBytes;
    if (from > block.Valid) {
      // A gap after the short end the file had: the block no longer says what lies there.
      DropBlock(std::size_t(std::find(Held.begin(), Held.end(), blockNo) - Held.begin()));
      continue;
    }
    // The changed records' forms made anew, the others' kept as they are; without the
    // memory for that, the block goes (its reads go to the file).
    try {
      Repack(block, std::int32_t(from), std::int32_t(to), in + (blockNo * BlockBytes + from - at));
    } catch (const std::bad_alloc&) {
      DropBlock(std::size_t(std::find(Held.begin(), Held.end(), blockNo) - Held.begin()));
    }
  }
}
