// TQorDataManager: the storage object of one open table. This stage holds what the
// record cache and the buffer log read of it: the table header and field headers with
// the derived sizes, the data file, the count hint, the small-cache switch, and record
// checksums with the decryption of encrypted records.
//
// One thread at a time: callers serialise (the full manager takes its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/ETblEngine_BufferLog.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/ETblEngine_Files.h"

class TQorDataManager : public TObject {
public:
  explicit TQorDataManager(std::string TableName);
  ~TQorDataManager() override;
  TQorDataManager(const TQorDataManager&) = delete;
  TQorDataManager& operator=(const TQorDataManager&) = delete;
  std::string ClassName() const override { return "TQorDataManager"; }

  // Takes the derived sizes of a layout (ComputeRecordLayout, ReadTableHeaders). The
  // read layer forgets what it holds, as record positions may have moved.
  void SetDerivedSizes(const TRecordLayout& Layout);

  // The record checksum: CRC-32 of Size bytes as Base64 text, stored as a short string
  // of at most 12 characters in the 13 bytes at Dest. Raises "Error in
  // TQorDataManager.CountBufferCrc - crc calc error, encoding" on failure.
  void CountBufferCrc(const void* Buffer, std::int32_t Size, std::uint8_t* Dest) const;
  // False for an empty stored text and for a length byte past the 13-byte area;
  // otherwise true when the stored characters equal the computed text's.
  bool CheckBufferCrc(const void* Buffer, std::int32_t Size, const std::uint8_t* Stored) const;
  // Encrypts (Encode, after storing the checksum) or decrypts (then checks the checksum)
  // the first DataSize bytes of one record buffer in place, with Password. Raises
  // "Error in TQorDataManager.ChangeBufferEncryption - " followed by "buffer 0
  // pointer.", "encoding error.", "decoding error.", "crc error, decoding" or "crc calc
  // error, decoding 2".
  void ChangeBufferEncryption(std::uint8_t* Buffer, bool Encode) const;

  std::string TableName;
  TableHeaderType TableHeader;
  std::vector<FieldHeaderType> FieldHeaders;

  // Derived sizes.
  std::int64_t DataOffset = 0;
  std::int32_t DataSize = 0;
  std::int32_t RecordSize = 0;
  std::int32_t TrailerSize = 0;
  std::int32_t NullFlagsSize = 0;
  std::int32_t NullFlagsOffset = 0;
  std::int32_t CrcOffset = 0;
  std::int32_t BufferSize = 0;
  std::uint16_t RecordBufferSize = 0;
  std::vector<std::int32_t> FieldOffsets;

  bool EncryptionOn = false;
  std::string Password;
  bool CacheDisabled = false;
  std::int32_t RecordCountHint = 1000;

  TAbstractFile* DatFile = nullptr;  // owned by the store
  TAbstractFile* BdfFile = nullptr;

  std::unique_ptr<TaaRecordsArray> RecordsCache;
  std::unique_ptr<TaaBufferLogArray> BufferLog;
  // Beneath the cache's one-record pages: at most a twentieth of the free memory,
  // and 64 MiB.
  std::unique_ptr<TaaDataBlockCache> DataBlocks;
};
