// A table driven through the record cache and the buffer log the way the data
// manager's record writes drive them, over a file of any store.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"

namespace enginetest {

// Fields of the test tables: String(20), Integer. RecordSize 57.
inline std::vector<FieldHeaderType> CacheTestFields() {
  return {{"Title", std::uint8_t(ftString), 21, 0}, {"Year", std::uint8_t(ftInteger), 4, 0}};
}

class CacheTable {
public:
  // DatFile belongs to its store. The header is written, no records.
  CacheTable(TAbstractFile* DatFile, bool SmallCache, std::int32_t CountHint = 1000, const std::string& Password = "",
             std::vector<FieldHeaderType> Fields = CacheTestFields())
      : dm("t") {
    dm.FieldHeaders = std::move(Fields);
    dm.TableHeader.FieldCount = std::int32_t(dm.FieldHeaders.size());
    dm.TableHeader.Encrypted = Password.empty() ? 0 : 1;
    TRecordLayout layout;
    ComputeRecordLayout(internalCurrentVersion, dm.FieldHeaders, layout);
    dm.SetDerivedSizes(layout);
    dm.DatFile = DatFile;
    dm.EncryptionOn = !Password.empty();
    dm.Password = Password;
    dm.RecordCountHint = CountHint;
    dm.CacheDisabled = SmallCache;
    WriteTableHeaders(*DatFile, dm.TableHeader, dm.FieldHeaders);
    OpenCache();
    dm.BufferLog = std::make_unique<TaaBufferLogArray>(DatFile, nullptr, 0, dm.DataOffset, 0);
    dm.BufferLog->ReadLayer = dm.DataBlocks.get();
  }

  void OpenCache() { dm.RecordsCache = std::make_unique<TaaRecordsArray>(&dm, dm.CacheDisabled); }
  TaaRecordsArray& Cache() { return *dm.RecordsCache; }
  TaaBufferLogArray& Log() { return *dm.BufferLog; }
  std::int32_t Count() const { return dm.TableHeader.RecordCount; }

  // A plain record image whose bytes say which record and which version it is.
  std::vector<std::uint8_t> Image(std::int32_t Key, std::int32_t Version) const {
    std::vector<std::uint8_t> r(std::size_t(dm.RecordSize), 0);
    std::string title = "rec " + std::to_string(Key) + " v" + std::to_string(Version);
    std::memcpy(r.data(), title.data(), std::min<std::size_t>(title.size(), 20));
    std::memcpy(r.data() + 21, &Version, 4);
    std::memcpy(r.data() + dm.DataSize, &Key, 4);  // row identity
    return r;
  }

  void Log(std::int32_t RecNo, const std::uint8_t* Plain) {
    if (!dm.EncryptionOn) {
      dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, Plain, dm.RecordSize, RecNo, nullptr, 0);
      return;
    }
    std::vector<std::uint8_t> copy(Plain, Plain + dm.RecordSize);
    dm.ChangeBufferEncryption(copy.data(), true);
    dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, copy.data(), dm.RecordSize, RecNo, nullptr, 0);
  }

  // As the data manager logs an appended record: shown from the page that holds it
  // when the page lends it, else copied.
  void Append(const std::vector<std::uint8_t>& Image) {
    std::int32_t n = Count();
    Cache().AppendRecord(Image.data());
    dm.TableHeader.RecordCount = n + 1;
    if (!dm.EncryptionOn)
      if (const std::uint8_t* held = Cache().LendRecord(n)) {
        dm.BufferLog->AddBorrowedRecord(n, held, dm.RecordSize);
        return;
      }
    Log(n, Image.data());
  }

  void Modify(std::int32_t RecNo, const std::vector<std::uint8_t>& Image) {
    Cache().GetRecordPtr(RecNo);
    Cache().LockRecordPage(RecNo);
    std::memcpy(Cache().GetRecordPtr(RecNo), Image.data(), Image.size());
    Log(RecNo, Image.data());
    Cache().UnlockRecordPage(RecNo);
  }

  // The last record's image is taken before the count goes down: a cache with no
  // current page loads pages only up to the count.
  void Delete(std::int32_t RecNo) {
    std::int32_t n = Count();
    std::vector<std::uint8_t> last;
    if (RecNo < n - 1) {
      const std::uint8_t* p = Cache().GetRecordPtr(n - 1);
      last.assign(p, p + dm.RecordSize);
    }
    dm.TableHeader.RecordCount = n - 1;
    if (RecNo < n - 1) Log(RecNo, last.data());
    Cache().DeleteRecord(RecNo);
  }

  std::vector<std::uint8_t> Read(std::int32_t RecNo) {
    const std::uint8_t* p = Cache().GetRecordPtr(RecNo);
    return {p, p + dm.RecordSize};
  }

  TQorDataManager dm;
};

}  // namespace enginetest
