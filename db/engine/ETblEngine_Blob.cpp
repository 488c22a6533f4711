// BLOB storage of TQorDataManager: the BLOB index in memory, its load and its
// encoding, BLOB records, values and block allocation.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "db/common/ETblCipher.h"
#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"

namespace tblblob {

// The most headers a count hint reserves room for (address room: 384 MiB with their
// run lists), whatever the hint says.
constexpr std::int64_t MaxReservedBLOBHeaders = std::int64_t(1) << 23;
// The most room a count hint takes ahead for the encoded BLOB index (its memory is
// faulted in when taken).
constexpr std::size_t MaxHintedBLOBIndexBytes = std::size_t(64) << 20;

bool IsBlobFieldType(std::uint8_t DataType) { return DataType >= ftBlob && DataType <= ftFmtMemo; }

std::int32_t CountBlobFields(const std::vector<FieldHeaderType>& Fields) {
  return std::int32_t(std::count_if(Fields.begin(), Fields.end(),
                                    [](const FieldHeaderType& f) { return IsBlobFieldType(f.DataType); }));
}

// A stored BLOB header is the in-memory record's own bytes on a little-endian processor.
constexpr bool StoredHeaderIsRecord = std::endian::native == std::endian::little &&
    sizeof(BLOBHeaderType) == BLOBHeaderSize && offsetof(BLOBHeaderType, PartCount) == 0 &&
    offsetof(BLOBHeaderType, PartsOffset) == 4 && offsetof(BLOBHeaderType, StoredSize) == 8 &&
    offsetof(BLOBHeaderType, DataSize) == 12 && offsetof(BLOBHeaderType, Crc) == 16 &&
    offsetof(BLOBHeaderType, Unused) == 29;

[[noreturn]] void RaiseCorruptIndex(const std::string& TableName) {
  throw Exception("Table is corrupted - blob headers cannot be decompressed. TableName = " + TableName);
}

// Appends Count empty headers (entries reused within the capacity may hold old values).
void AppendEmptyHeaders(TaaBLOBHeadersArray& Headers, std::int32_t Count) {
  const std::int32_t from = Headers.Count;
  Headers.SetCount(from + Count);
  for (std::int32_t i = from; i < Headers.Count; ++i) {
    Headers.Headers[std::size_t(i)] = BLOBHeaderType{};
    Headers.Parts[std::size_t(i)].clear();
  }
}

}  // namespace tblblob

using namespace tblblob;

namespace {

// The BLOB ordinal of FieldNo and the header index of record RecNo. A FieldNo that is
// no BLOB field is refused, as is a record without BLOB headers.
std::int32_t BlobHeaderIndex(const TQorDataManager& Dm, std::int32_t FieldNo, std::int32_t RecNo, const char* Op) {
  if (FieldNo < 0 || std::size_t(FieldNo) >= Dm.FieldHeaders.size() ||
      !IsBlobFieldType(Dm.FieldHeaders[std::size_t(FieldNo)].DataType))
    throw Exception(std::string("Error in TQorDataManager.") + Op + " - 0 pointer to pFieldHeader, fieldNum = ." +
                    std::to_string(FieldNo));
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < FieldNo; ++i)
    if (IsBlobFieldType(Dm.FieldHeaders[std::size_t(i)].DataType)) ++k;
  if (RecNo < 0 || RecNo >= Dm.BLOBMap.Count)
    throw Exception(std::string("Error in TQorDataManager.") + Op + " - invalid record number " +
                    std::to_string(RecNo) + ".");
  const std::int32_t h = Dm.BLOBMap.Items[std::size_t(RecNo)] + k;
  if (h < 0 || h >= Dm.BLOBHeaders.Count)
    throw Exception(std::string("Error in TQorDataManager.") + Op + " - invalid blob header " + std::to_string(h) +
                    ".");
  return h;
}

void ReleaseHeaderRuns(TQorDataManager& Dm, std::int32_t H) {
  if (Dm.BLOBHeaders.Headers[std::size_t(H)].PartCount > 0) {
    const TBLOBRunList& runs = Dm.BLOBHeaders.Parts[std::size_t(H)];
    Dm.ReleasedParts.AddParts(runs.data(), std::int32_t(runs.size()));
  }
  Dm.BLOBHeaders.ClearHeader(H);
  Dm.BLOBIndexDirty = true;
}

std::string BlobSizes(std::int32_t Level, std::int32_t N, std::int32_t DataSize, std::int32_t StoredSize) {
  return std::to_string(Level) + ", k = " + std::to_string(N) + ", tSize = " + std::to_string(DataSize) +
      ", hSize = " + std::to_string(StoredSize);
}

}  // namespace

// ---------------------------------------------------------------------------------
// The index

void TQorDataManager::LoadBLOBIndex() {
  BLOBHeaders.SetCount(0);
  // The headers of a large table take megabytes: memory the store keeps is in place.
  BLOBHeaders.SetBlockSource(DatabaseManager ? DatabaseManager->SharedPageBuffers() : nullptr);
  BLOBMap.SetCount(0);
  FreeParts.SetCount(0);
  ReleasedParts.SetCount(0);
  BLOBIndexDirty = false;
  const std::int32_t fields = CountBlobFields(FieldHeaders);
  TaaPageBufferPool* pool = DatabaseManager ? &DatabaseManager->PageBuffers() : nullptr;
  std::vector<std::uint8_t> block;
  // The block's memory goes back to the store for the next open.
  const auto giveBack = core::OnScopeExit([&] {
    if (pool) pool->GiveScratch(std::move(block));
  });
  if (BifFile && BifFile->GetSize() > 0) {
    block = ReadBLOBIndexFile(*BifFile, TableHeader.Version, TableName, pool);
    if (block.size() < std::size_t(BLOBFileHeaderSize)) RaiseCorruptIndex(TableName);
    BLOBFileHeader = DecodeBLOBFileHeader(block.data());
  } else {
    // No index yet: every value is empty and the whole ".bdf" is free.
    BLOBFileHeader = BLOBFileHeaderType{};
    BLOBFileHeader.BLOBBlockSize = RequestedBLOBBlockSize > 0 ? RequestedBLOBBlockSize : 512;
    BLOBFileHeader.BLOBFieldCount = fields;
    BLOBIndexDirty = true;
  }
  const BLOBFileHeaderType& fh = BLOBFileHeader;
  const std::int64_t length = std::int64_t(block.size());
  if (fh.BLOBBlockSize <= 0 || fh.BLOBFieldCount != fields || fh.RecordCount < 0 || fh.FreePartCount < 0)
    RaiseCorruptIndex(TableName);
  const std::int64_t headerCount = std::int64_t(fh.RecordCount) * fields;
  const std::int64_t headersEnd = BLOBFileHeaderSize + BLOBHeaderSize * headerCount;
  if (fh.RecordCount > 0 && headersEnd + std::int64_t(BLOBPartSize) * fh.FreePartCount > length)
    RaiseCorruptIndex(TableName);
  const std::int64_t bdfSize = BdfFile ? BdfFile->GetSize() : 0;
  const std::int64_t nextBlock = bdfSize / fh.BLOBBlockSize;
  if (nextBlock > std::numeric_limits<std::int32_t>::max()) RaiseCorruptIndex(TableName);
  BLOBHeaders.NextBlock = std::int32_t(nextBlock);

  std::vector<BLOBPartType> all;  // every run, to find overlaps and unheld blocks
  auto checkRun = [&](const BLOBPartType& Run) {
    if (Run.FirstBlock < 0 || Run.BlockCount <= 0 || std::int64_t(Run.FirstBlock) + Run.BlockCount > nextBlock)
      RaiseCorruptIndex(TableName);
    all.push_back(Run);
  };
  if (fh.RecordCount > 0) {
    // Every run the index holds, at most: one allocation, not a series of growths.
    all.reserve(std::size_t((length - headersEnd) / BLOBPartSize));
    // The headers are copied in at once and then checked in place: a large table has
    // hundreds of thousands, most of them empty values.
    const std::uint8_t* stored = block.data() + BLOBFileHeaderSize;
    BLOBHeaders.AssignHeaders(std::int32_t(headerCount), [stored](std::int32_t i) {
      const std::uint8_t* at = stored + std::int64_t(BLOBHeaderSize) * i;
      if constexpr (StoredHeaderIsRecord) {
        BLOBHeaderType h;
        std::memcpy(static_cast<void*>(&h), at, sizeof h);
        return h;
      } else {
        return DecodeBLOBHeader(at);
      }
    });
    BLOBHeaderType* headers = BLOBHeaders.Headers.data();
    for (std::int64_t i = 0; i < headerCount; ++i) {
      BLOBHeaderType& h = headers[i];
      if (h.PartCount == 0) {
        h.StoredSize = h.DataSize = 0;
        continue;
      }
      if (h.PartCount < 0 || h.PartsOffset < headersEnd ||
          std::int64_t(h.PartsOffset) + std::int64_t(BLOBPartSize) * h.PartCount > length)
        RaiseCorruptIndex(TableName);
      TBLOBRunList& runs = BLOBHeaders.Parts[std::size_t(i)];
      std::int64_t blocks = 0;
      runs.reserve(std::size_t(h.PartCount));
      for (std::int32_t p = 0; p < h.PartCount; ++p) {
        const BLOBPartType run = DecodeBLOBPart(block.data() + h.PartsOffset + std::int64_t(BLOBPartSize) * p);
        checkRun(run);
        runs.push_back(run);
        blocks += run.BlockCount;
      }
      if (h.StoredSize <= 0 || h.DataSize <= 0 || std::int64_t(h.StoredSize) > blocks * fh.BLOBBlockSize)
        RaiseCorruptIndex(TableName);
    }
    const std::uint8_t* free = block.data() + length - std::int64_t(BLOBPartSize) * fh.FreePartCount;
    for (std::int32_t p = 0; p < fh.FreePartCount; ++p) {
      const BLOBPartType run = DecodeBLOBPart(free + std::int64_t(BLOBPartSize) * p);
      checkRun(run);
      FreeParts.AddParts(&run, 1);
    }
    BLOBMap.SetCount(fh.RecordCount);
    for (std::int32_t r = 0; r < fh.RecordCount; ++r) BLOBMap.Items[std::size_t(r)] = r * fields;
  }
  // Runs may not share a block; blocks that no run holds (data of a flush that never
  // published its index) become free.
  // Values written one after another hold runs in order already.
  const auto byFirstBlock = [](const BLOBPartType& a, const BLOBPartType& b) { return a.FirstBlock < b.FirstBlock; };
  if (!std::is_sorted(all.begin(), all.end(), byFirstBlock)) std::sort(all.begin(), all.end(), byFirstBlock);
  std::int64_t at = 0;
  for (const BLOBPartType& run : all) {
    if (run.FirstBlock < at) RaiseCorruptIndex(TableName);
    if (run.FirstBlock > at) {
      const BLOBPartType gap{std::int32_t(at), std::int32_t(run.FirstBlock - at)};
      FreeParts.AddParts(&gap, 1);
      BLOBIndexDirty = true;
    }
    at = std::int64_t(run.FirstBlock) + run.BlockCount;
  }
  if (at < nextBlock) {
    const BLOBPartType gap{std::int32_t(at), std::int32_t(nextBlock - at)};
    FreeParts.AddParts(&gap, 1);
    BLOBIndexDirty = true;
  }
  BLOBFileHeader.FreePartCount = FreeParts.Count;
}

const std::vector<std::uint8_t>& TQorDataManager::EncodeBLOBIndex() {
  std::vector<std::uint8_t>& block = BLOBIndexScratch;
  BLOBFileHeaderType fh = BLOBFileHeader;
  const std::int32_t fields = fh.BLOBFieldCount;
  const std::int32_t records = BLOBMap.Count;
  fh.RecordCount = records;
  if (records <= 0) {
    fh.FreePartCount = 0;
    block.assign(static_cast<std::size_t>(BLOBFileHeaderSize), 0);
    EncodeBLOBFileHeader(fh, block.data());
    return block;
  }
  // Runs freed since the last flush are free in the index this flush publishes.
  fh.FreePartCount = FreeParts.Count + ReleasedParts.Count;
  std::int64_t offset = BLOBFileHeaderSize + std::int64_t(BLOBHeaderSize) * records * fields;
  const std::int64_t headersEnd = offset;
  for (std::int32_t r = 0; r < records; ++r) {
    for (std::int32_t j = 0; j < fields; ++j) {
      const std::int32_t i = BLOBMap.Items[std::size_t(r)] + j;
      BLOBHeaderType& h = BLOBHeaders.Headers[std::size_t(i)];
      if (h.StoredSize <= 0) {
        h.StoredSize = h.DataSize = h.PartCount = 0;
      }
      h.PartsOffset = std::int32_t(offset);
      offset += std::int64_t(BLOBPartSize) * h.PartCount;
    }
  }
  const std::int64_t total = offset + std::int64_t(BLOBPartSize) * fh.FreePartCount;
  if (total > std::numeric_limits<std::int32_t>::max() - 4)
    throw Exception("Error in TQorDataManager.SaveBLOBIndex - blob headers cannot be compressed. TableName = " +
                    TableName);
  // The index grows with the table: room ahead, or every flush would take fresh memory
  // (a first touch costs far more than the encoding), for as many records as the table
  // is expected to hold (its count hint) where that is more.
  if (block.capacity() < std::size_t(total)) {
    std::size_t room = std::max(std::size_t(total), block.capacity() * 3 / 2);
    const std::int64_t expected = std::min<std::int64_t>(RecordCountHint, MaxReservedBLOBHeaders / std::max(fields, 1));
    if (expected > records) {
      // The file header once and the bytes per record rounded up, to a power of two: a
      // table that reaches its hint must not take a larger buffer (fresh memory, cleared
      // whole) at its last flush, and the table opened again asks for the same room, which
      // the buffer its last open gave back to the pool then holds.
      const std::int64_t perRecord = (total - BLOBFileHeaderSize + records - 1) / records;
      const std::size_t hinted = std::bit_ceil(std::size_t(BLOBFileHeaderSize + perRecord * expected));
      room = std::max(room, std::min(hinted, MaxHintedBLOBIndexBytes));
    }
    TaaPageBufferPool::ReserveScratch(block, room, DatabaseManager ? &DatabaseManager->PageBuffers() : nullptr);
  }
  // Every byte below is written: only room the block did not hold before is cleared.
  block.resize(std::size_t(total));
  EncodeBLOBFileHeader(fh, block.data());
  std::uint8_t* head = block.data() + BLOBFileHeaderSize;
  std::uint8_t* runs = block.data() + headersEnd;
  for (std::int32_t r = 0; r < records; ++r) {
    for (std::int32_t j = 0; j < fields; ++j) {
      const std::int32_t i = BLOBMap.Items[std::size_t(r)] + j;
      const BLOBHeaderType& h = BLOBHeaders.Headers[std::size_t(i)];
      EncodeBLOBHeader(h, head);
      head += BLOBHeaderSize;
      for (std::int32_t p = 0; p < h.PartCount; ++p) {
        EncodeBLOBPart(BLOBHeaders.Parts[std::size_t(i)][std::size_t(p)], runs);
        runs += BLOBPartSize;
      }
    }
  }
  for (const TaaBLOBPartsArray* list : {&FreeParts, &ReleasedParts})
    for (std::int32_t p = 0; p < list->Count; ++p) {
      EncodeBLOBPart(list->Items[std::size_t(p)], runs);
      runs += BLOBPartSize;
    }
  return block;
}

void TQorDataManager::BLOBIndexPublished() {
  FreeParts.AddParts(ReleasedParts.Items.data(), ReleasedParts.Count);
  ReleasedParts.SetCount(0);
  const std::int32_t fields = BLOBFileHeader.BLOBFieldCount;
  if (BLOBMap.Count <= 0) {
    // No value is left: the data file starts again from block 0.
    FreeParts.SetCount(0);
    BLOBHeaders.SetCount(0);
    BLOBHeaders.NextBlock = 0;
    if (BdfFile && BdfFile->GetSize() != 0) BdfFile->SetSize(0);
  } else if (BLOBHeaders.Count > 2 * std::int64_t(BLOBMap.Count) * fields + 1000) {
    // Headers of deleted records are no longer reachable: keep only the mapped ones.
    TaaBLOBHeadersArray kept;
    AppendEmptyHeaders(kept, BLOBMap.Count * fields);
    for (std::int32_t r = 0; r < BLOBMap.Count; ++r) {
      for (std::int32_t j = 0; j < fields; ++j) {
        const std::size_t from = std::size_t(BLOBMap.Items[std::size_t(r)] + j);
        const std::size_t to = std::size_t(r * fields + j);
        kept.Headers[to] = BLOBHeaders.Headers[from];
        kept.Parts[to] = std::move(BLOBHeaders.Parts[from]);
      }
      BLOBMap.Items[std::size_t(r)] = r * fields;
    }
    const std::int32_t next = BLOBHeaders.NextBlock;
    BLOBHeaders.SetCount(0);
    AppendEmptyHeaders(BLOBHeaders, kept.Count);
    for (std::int32_t i = 0; i < kept.Count; ++i) {
      BLOBHeaders.Headers[std::size_t(i)] = kept.Headers[std::size_t(i)];
      BLOBHeaders.Parts[std::size_t(i)] = std::move(kept.Parts[std::size_t(i)]);
    }
    BLOBHeaders.NextBlock = next;
  }
  BLOBFileHeader.RecordCount = BLOBMap.Count;
  BLOBFileHeader.FreePartCount = FreeParts.Count;
  BLOBIndexDirty = false;
}

void TQorDataManager::SaveBLOBIndex(bool Force) {
  if (!Force && (ReadOnly || !HasBLOBs)) return;
  if (!HasBLOBs || !DatFile) return;
  BLOBIndexDirty = true;
  JournalledFlush();
}

// ---------------------------------------------------------------------------------
// BLOB records

void TQorDataManager::aaAddBLOBRecord() {
  if (BLOBMap.Count != BLOBFileHeader.RecordCount)
    throw Exception("TQorDataManager.aaAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
  const std::int32_t fields = BLOBFileHeader.BLOBFieldCount;
  if (BLOBHeaders.Count + fields > BLOBHeaders.Capacity && fields > 0) {
    // Room for the headers of as many records as the table is expected to hold (its
    // count hint), taken as address room only: grown step by step, the headers moved
    // into fresh memory at every step, each costing the faults of a whole large page.
    const std::int64_t expected = std::max(RecordCountHint, 0);
    if (expected > BLOBFileHeader.RecordCount) {
      try {
        BLOBHeaders.Reserve(std::int32_t(std::min(expected * fields, MaxReservedBLOBHeaders)));
      } catch (const std::bad_alloc&) {
        // Only a saving: without the room the headers grow step by step as before.
      }
    }
  }
  BLOBMap.Append(BLOBHeaders.Count);
  AppendEmptyHeaders(BLOBHeaders, fields);
  ++BLOBFileHeader.RecordCount;
  BLOBIndexDirty = true;
}

void TQorDataManager::aaDeleteBLOBRecord(std::int32_t RecNo) {
  if (BLOBFileHeader.RecordCount <= 0) return;
  if (RecNo < 0 || RecNo >= BLOBMap.Count)
    throw Exception("TQorDataManager.aaDeleteBLOBRecord - invalid record number " + std::to_string(RecNo) + ".");
  const std::int32_t first = BLOBMap.Items[std::size_t(RecNo)];
  for (std::int32_t j = 0; j < BLOBFileHeader.BLOBFieldCount; ++j)
    if (BLOBHeaders.Headers[std::size_t(first + j)].StoredSize > 0 ||
        BLOBHeaders.Headers[std::size_t(first + j)].PartCount > 0)
      ReleaseHeaderRuns(*this, first + j);
  BLOBMap.Items[std::size_t(RecNo)] = BLOBMap.Items[std::size_t(BLOBMap.Count - 1)];
  BLOBMap.SetCount(BLOBMap.Count - 1);
  --BLOBFileHeader.RecordCount;
  BLOBIndexDirty = true;
}

// ---------------------------------------------------------------------------------
// Values

void TQorDataManager::DeleteBLOBValue(std::int32_t FieldNo, std::int32_t RecNo) {
  if (BLOBFileHeader.RecordCount <= 0) return;
  const std::int32_t h = BlobHeaderIndex(*this, FieldNo, RecNo, "DeleteBLOBValue");
  if (BLOBHeaders.Headers[std::size_t(h)].PartCount > 0 || BLOBHeaders.Headers[std::size_t(h)].StoredSize > 0)
    ReleaseHeaderRuns(*this, h);
}

void TQorDataManager::AllocateBLOBBlocks(std::int32_t N, TBLOBRunList& Parts) {
  std::int32_t taken = 0;
  for (std::int32_t i = FreeParts.Count - 1; i >= 0 && taken < N; --i) {
    BLOBPartType& run = FreeParts.Items[std::size_t(i)];
    const std::int32_t need = N - taken;
    if (need < run.BlockCount) {
      Parts.push_back({run.FirstBlock, need});
      run.FirstBlock += need;
      run.BlockCount -= need;
      taken = N;
    } else {
      Parts.push_back(run);
      taken += run.BlockCount;
      FreeParts.Delete(i);
    }
  }
  if (taken < N) {
    if (std::int64_t(BLOBHeaders.NextBlock) + (N - taken) > std::numeric_limits<std::int32_t>::max())
      throw Exception("Error in TQorDataManager.aaWriteBLOBValue - blob file is full.");
    Parts.push_back({BLOBHeaders.NextBlock, N - taken});
    BLOBHeaders.NextBlock += N - taken;
  }
  BLOBFileHeader.FreePartCount = FreeParts.Count;
}

void TQorDataManager::ReadBLOBValue(TStream* Stream, std::int32_t FieldNo, std::int32_t RecNo) {
  if (BLOBFileHeader.RecordCount <= 0) return;
  const std::int32_t h = BlobHeaderIndex(*this, FieldNo, RecNo, "ReadBLOBValue");
  if (!Stream) throw Exception("Error in TQorDataManager.aaReadBLOBValue - stream is not opened.");
  Stream->SetSize(0);
  Stream->SetPosition(0);
  const BLOBHeaderType header = BLOBHeaders.Headers[std::size_t(h)];
  if (header.PartCount <= 0) return;
  const TBLOBRunList runs = BLOBHeaders.Parts[std::size_t(h)];
  // Pending blocks go to the ".bdf" first; they lie in blocks no published value holds.
  if (BufferLog) BufferLog->FlushBlobBuffers();
  const std::string crcError = "Error in TQorDataManager.aaReadBLOBValue - crc error";
  const std::int32_t blockSize = BLOBFileHeader.BLOBBlockSize;
  std::int64_t total = 0;
  for (const BLOBPartType& run : runs) total += std::int64_t(run.BlockCount) * blockSize;
  if (!BdfFile || total > std::numeric_limits<std::int32_t>::max() || header.StoredSize <= 0 ||
      header.StoredSize > total || header.DataSize <= 0)
    throw Exception(crcError);
  std::vector<std::uint8_t> buffer(std::size_t(total), 0);
  std::int64_t at = 0;
  for (const BLOBPartType& run : runs) {
    const std::int64_t n = std::int64_t(run.BlockCount) * blockSize;
    BdfFile->SetPosition(std::int64_t(run.FirstBlock) * blockSize);
    BdfFile->ReadBuffer(buffer.data() + at, std::int32_t(n));
    at += n;
  }
  if (EncryptionOn) {
    if (Password.empty()) throw Exception("Error in TQorDataManager.aaReadBLOBValue - no password specified.");
    try {
      TCipher_Rijndael cipher(Password);
      cipher.DecryptBuffer(buffer.data(), buffer.data(), header.StoredSize);
    } catch (const std::exception&) {
      // Callers match the table's own message; the cause stays inside it as the nested error.
      std::throw_with_nested(Exception("Error in TQorDataManager.aaReadBLOBValue - decoding error."));
    }
  }
  const std::int32_t level = TableHeader.BLOBCompression;
  if (level != 0) {
    if (TableHeader.Version < 2.199 && level == 1)
      throw Exception(
          "Error in TQorDataManager.aaReadBLOBValue - table version too old. Try to open it by QorTable version 2.20");
    std::vector<std::uint8_t> out;
    std::int32_t n = header.DataSize;
    // A deflate stream grows at most about 1032 times: a damaged size never makes the
    // output buffer larger than the stored bytes can fill.
    bool ok = level != 1 || std::int64_t(header.DataSize) <= std::int64_t(header.StoredSize) * 1032 + 1024;
    try {
      if (ok)
        ok = aaDecompressBuffer(buffer.data(), header.StoredSize, out, n, TCompressionLevel(level), header.DataSize);
      else n = 0;
    } catch (const std::exception&) {
      std::throw_with_nested(Exception(
          "Error in TQorDataManager.aaReadBLOBValue - decompressing error, mode=" + std::to_string(level) + "."));
    }
    if (!ok)
      throw Exception("Error in TQorDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = " +
                      BlobSizes(level, n, header.DataSize, header.StoredSize));
    if (n != header.DataSize || out.size() < std::size_t(n))
      throw Exception("Error in TQorDataManager.aaReadBLOBValue - decompressing error! mode = " +
                      BlobSizes(level, n, header.DataSize, header.StoredSize));
    buffer = std::move(out);
  } else if (header.DataSize != header.StoredSize) {
    throw Exception(crcError);
  }
  Stream->WriteBuffer(buffer.data(), header.DataSize);
  Stream->SetPosition(0);
  std::uint8_t crc[13];
  try {
    CountBufferCrc(buffer.data(), header.DataSize, crc);
  } catch (const std::exception&) {
    std::throw_with_nested(Exception(crcError));
  }
  if (crc[0] != header.Crc[0] || std::memcmp(crc + 1, header.Crc + 1, crc[0]) != 0) throw Exception(crcError);
}

void TQorDataManager::WriteBLOBValue(TStream* Stream, std::int32_t FieldNo, std::int32_t RecNo) {
  if (BLOBFileHeader.RecordCount <= 0) return;
  const std::int32_t h = BlobHeaderIndex(*this, FieldNo, RecNo, "WriteBLOBValue");
  if (!Stream) throw Exception("Error in TQorDataManager.aaWriteBLOBValue - stream is not opened.");
  const std::int64_t size = Stream->Size();
  if (size <= 0) {
    DeleteBLOBValue(FieldNo, RecNo);
    return;
  }
  const std::int32_t blockSize = BLOBFileHeader.BLOBBlockSize;
  if (size > std::numeric_limits<std::int32_t>::max() - 2 * std::int64_t(blockSize))
    throw Exception("Error in TQorDataManager.aaWriteBLOBValue - 0 pointer to buffer.");
  std::vector<std::uint8_t> data(std::size_t(size), 0);
  Stream->SetPosition(0);
  Stream->ReadBuffer(data.data(), size);
  std::int32_t L = std::int32_t(size);
  // Only a Graphic field stores a picture without the framework's 8-byte header.
  if (FieldHeaders[std::size_t(FieldNo)].DataType == ftGraphic && IsStreamGraphic(*Stream)) {
    data.erase(data.begin(), data.begin() + 8);
    L -= 8;
  }
  std::uint8_t crc[13];
  try {
    CountBufferCrc(data.data(), L, crc);
  } catch (const std::exception&) {
    std::throw_with_nested(Exception("Error in TQorDataManager.aaWriteBLOBValue - crc calc error"));
  }
  std::int32_t S = L;
  const std::int32_t level = TableHeader.BLOBCompression;
  if (level != 0) {
    std::vector<std::uint8_t> packed;
    auto compressError = [&] {
      return Exception("Error in TQorDataManager.aaWriteBLOBValue - aaCompress compressing error! mode = " +
                       std::to_string(level) + ", tSize = " + std::to_string(L) + ", hSize = " + std::to_string(S));
    };
    bool ok = false;
    try {
      ok = aaCompressBuffer(data.data(), L, packed, S, TCompressionLevel(level));
    } catch (const std::exception&) {
      std::throw_with_nested(compressError());
    }
    if (!ok || S <= 0) throw compressError();
    data = std::move(packed);
  }
  if (EncryptionOn) {
    if (Password.empty()) throw Exception("Error in TQorDataManager.aaWriteBLOBValue - no password specified.");
    try {
      TCipher_Rijndael cipher(Password);
      cipher.EncryptBuffer(data.data(), data.data(), S);
    } catch (const std::exception&) {
      std::throw_with_nested(Exception("Error in TQorDataManager.aaWriteBLOBValue - decoding error."));
    }
  }
  const std::int32_t N = std::int32_t((std::int64_t(S) + blockSize - 1) / blockSize);
  // The filler after the value is zeros.
  data.resize(std::size_t(N) * std::size_t(blockSize), 0);
  TBLOBRunList fresh;
  AllocateBLOBBlocks(N, fresh);
  // The old runs stay held until an index without them is on disk.
  ReleaseHeaderRuns(*this, h);
  BLOBHeaderType& header = BLOBHeaders.Headers[std::size_t(h)];
  header.StoredSize = S;
  header.DataSize = L;
  std::memcpy(header.Crc, crc, sizeof crc);
  TBLOBRunList& runs = BLOBHeaders.Parts[std::size_t(h)];
  runs = std::move(fresh);
  header.PartCount = std::int32_t(runs.size());
  BLOBIndexDirty = true;
  // A small value is copied into the log's kept chunks: a block of its own from the heap
  // each time grew the heap between flushes, a page fault per 4 KiB.
  if (data.size() <= TaaBuffersArray::ChunkBytes / 16)
    BufferLog->AddEntry(TaaBufferLogArray::KindBlob, data.data(), std::int32_t(data.size()), -1, runs.data(),
                        header.PartCount);
  else BufferLog->AddEntry(TaaBufferLogArray::KindBlob, std::move(data), -1, runs.data(), header.PartCount);
  FlushIfDue();
}

// ---------------------------------------------------------------------------------
// The buffer log's BLOB writes

bool TaaBufferLogArray::FlushBlobBuffers() {
  bool any = false;
  for (std::int32_t i = 0; i < Count && !any; ++i) any = Entries[std::size_t(i)].Kind == KindBlob;
  if (!any) return false;
  UnsyncedBlobData = true;
  WriteBlobEntriesGathered();
  // Keep the record writes, oldest first, with their times.
  std::vector<char> keep(std::size_t(Count), 0);
  for (std::int32_t i = 0; i < Count; ++i) keep[std::size_t(i)] = Entries[std::size_t(i)].Kind == KindRecord;
  KeepEntries(keep);
  return true;
}

void TaaBufferLogArray::WriteBlobEntriesGathered() {
  if (!BlobFile || BlobBlockSize <= 0)
    throw Exception("TaaBufferLogArray.FlushBuffers - a BLOB write for a table without a blob file.");
  // Runs in log order; a run that starts where the one before ends joins its write, so
  // values stored one after another go out together (on a container each write costs
  // page and directory updates of its own).
  constexpr std::size_t MaxSpan = std::size_t(4) << 20;
  // Kept from flush to flush (fresh memory costs a page fault per 4 KiB), unless one
  // large value made it much larger than a span.
  std::vector<std::uint8_t>& span = BlobScratch;
  // Bytes a failed pass gathered must never go out with this one, at its first run's
  // place: emptied here as well as on the way out. (GCC 12 at -O1 and above dropped the
  // clear of a clean-up that went on to a conditional swap, on the exception's way out.)
  span.clear();
  const auto release = core::OnScopeExit([&span] {
    if (span.capacity() > 2 * MaxSpan) std::vector<std::uint8_t>().swap(span);
    else span.clear();
  });
  {
    // Room for what this flush gathers, faulted in with one request.
    std::size_t need = 0;
    for (std::int32_t i = 0; i < Count && need < MaxSpan; ++i) {
      const TaaBufferLogEntry& e = Entries[std::size_t(i)];
      if (e.Kind != KindBlob) continue;
      for (std::int32_t p = 0; p < e.BlobParts->Count; ++p)
        need += std::size_t(std::max(e.BlobParts->Items[std::size_t(p)].BlockCount, 0)) * std::size_t(BlobBlockSize);
    }
    TaaPageBufferPool::ReserveScratch(span, std::min(need, MaxSpan), Buffers.Pool);
  }
  std::int64_t spanAt = 0;
  auto writeSpan = [&] {
    BlobFile->SetPosition(spanAt);
    for (std::size_t done = 0; done < span.size();) {
      const std::int32_t ask = std::int32_t(std::min<std::size_t>(span.size() - done, std::size_t(1) << 30));
      const std::int32_t wrote = BlobFile->Write(span.data() + done, ask);
      if (wrote != ask)
        throw Exception("TaaBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                        std::to_string(std::max(wrote, 0)) + ", bc = " + std::to_string(ask));
      done += std::size_t(ask);
    }
    span.clear();
  };
  for (std::int32_t i = 0; i < Count; ++i) {
    const TaaBufferLogEntry& e = Entries[std::size_t(i)];
    if (e.Kind != KindBlob) continue;
    const TaaLogBlock& data = Buffers.Items[std::size_t(e.BufferIndex)];
    std::size_t from = 0;
    for (std::int32_t p = 0; p < e.BlobParts->Count; ++p) {
      const BLOBPartType& part = e.BlobParts->Items[std::size_t(p)];
      if (part.FirstBlock < 0 || part.BlockCount < 0)
        throw Exception("TaaBufferLogArray.FlushBuffers - invalid blob run " + std::to_string(part.FirstBlock) + "+" +
                        std::to_string(part.BlockCount) + ".");
      const std::size_t length = std::size_t(part.BlockCount) * std::size_t(BlobBlockSize);
      const std::int64_t at = std::int64_t(part.FirstBlock) * BlobBlockSize;
      if (!span.empty() && (spanAt + std::int64_t(span.size()) != at || span.size() + length > MaxSpan)) writeSpan();
      if (span.empty()) spanAt = at;
      // Data first; past its end, zeros up to the end of the run.
      const std::size_t fromData = std::min(data.size() - std::min(from, data.size()), length);
      span.insert(span.end(), data.begin() + std::ptrdiff_t(from), data.begin() + std::ptrdiff_t(from + fromData));
      span.resize(span.size() + (length - fromData), 0);
      from += fromData;
    }
  }
  if (!span.empty()) writeSpan();
}
