// Loads arbitrary bytes as the ".idx" of a small table. A damaged or foreign index
// file is never an error: every index must come out built, as a permutation of the
// records in key order.
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"

namespace {

// A seven-record table assembled by hand in a memory file system, so that LoadIndexes has known
// records to index. It is built once and shared by all inputs; each run replaces only the index
// file and the read-only flag.
struct SmallTable {
  TMemoryPlainFileSystem Store{"MEMORY"};
  TQorDataManager Dm{"t"};
  SmallTable() {
    Dm.FieldHeaders = {{"Title", std::uint8_t(ftString), 9, 0},
                       {"Year", std::uint8_t(ftInteger), 4, 0},
                       {"Rate", std::uint8_t(ftFloat), 8, 0}};
    Dm.TableHeader.FieldCount = 3;
    Dm.TableHeader.IdFieldName = "id";
    TRecordLayout layout;
    ComputeRecordLayout(internalCurrentVersion, Dm.FieldHeaders, layout);
    // The record size, field offsets and data offset used below depend on this layout, so it has
    // to be set before the log and the records are made.
    Dm.SetDerivedSizes(layout);
    Dm.DatFile = Store.OpenFile("t.dat", true, false, false);
    WriteTableHeaders(*Dm.DatFile, Dm.TableHeader, Dm.FieldHeaders);
    Dm.RecordsCache = std::make_unique<TaaRecordsArray>(&Dm, false);
    Dm.BufferLog = std::make_unique<TaaBufferLogArray>(Dm.DatFile, nullptr, 0, Dm.DataOffset, 0);
    for (std::int32_t r = 0; r < 7; ++r) {
      std::vector<std::uint8_t> rec(std::size_t(Dm.RecordSize), 0);
      // Titles run a, d, b, e, c, a, d and years cycle through 2000, 1999, 1998, so both columns
      // hold duplicate keys out of order; only the id, stored after the field data, is unique.
      rec[0] = std::uint8_t('a' + (r * 3) % 5);
      std::int32_t year = 2000 - (r % 3);
      std::memcpy(rec.data() + Dm.FieldOffsets[1], &year, 4);
      std::int32_t id = r + 1;
      std::memcpy(rec.data() + Dm.DataSize, &id, 4);
      Dm.RecordsCache->AppendRecord(rec.data());
      Dm.TableHeader.RecordCount = r + 1;
      Dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, rec.data(), Dm.RecordSize, r, nullptr, 0);
    }
    Dm.TableHeader.ChangeCounter = 7;
    Dm.Opened = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static SmallTable table;
  TQorDataManager& dm = table.Dm;
  TAbstractFile* idx = table.Store.OpenFile("t.idx", true, false, false);
  if (Size) idx->WriteBuffer(Data, std::int32_t(Size));
  dm.IdxFile = idx;
  dm.ReadOnly = Size % 2 == 0;  // both: written back and left alone
  dm.LoadIndexes();
  // Even an empty or refused index file must leave at least one index.
  if (dm.IndexHeaders.empty()) __builtin_trap();
  const std::int32_t n = dm.TableHeader.RecordCount;
  for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) {
    const TaaIntArray& a = *dm.IndexArrays[i];
    if (!dm.IndexBuilt[i] || a.Count != n) __builtin_trap();
    // With exactly n entries, each in range and none seen twice, every record appears once.
    std::vector<char> seen(std::size_t(n), 0);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      if (r < 0 || r >= n || seen[std::size_t(r)]) __builtin_trap();
      seen[std::size_t(r)] = 1;
      if (k > 0) {
        // The previous record is copied, so the comparison does not rely on its pointer surviving
        // the next GetRecordPtr call.
        std::vector<std::uint8_t> prev(dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]),
                                       dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]) + dm.RecordSize);
        // Only a descending pair fails; equal keys may stand in either order.
        if (dm.CompareKeys(dm.IndexHeaders[i], prev.data(), dm.RecordsCache->GetRecordPtr(r)) > 0) __builtin_trap();
      }
    }
  }
  return 0;
}
