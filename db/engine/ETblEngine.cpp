#include "db/engine/ETblEngine.h"

#include <algorithm>
#include <cstring>

#include "db/common/ETblCipher.h"
#include "db/common/ETblCipher_Hash.h"
#include "platform/core/SysInfo.h"

namespace {

constexpr std::int32_t CrcAreaSize = 13;
constexpr std::int64_t DataBlocksCeiling = 64ll << 20;

std::string RecordCrcText(const void* Buffer, std::int32_t Size) {
  return THash_CRC32::DigestBufferAsText(Buffer, Size);
}

}  // namespace

TQorDataManager::TQorDataManager(std::string TableName) : TableName(std::move(TableName)) {
  MEMORYSTATUSEX status;
  std::int64_t avail = GlobalMemoryStatusEx(&status) ? std::int64_t(status.ullAvailPhys) : 0;
  DataBlocks = std::make_unique<TaaDataBlockCache>(std::min(avail / 20, DataBlocksCeiling));
}

// The log points at the read layer: it goes first.
TQorDataManager::~TQorDataManager() {
  BufferLog.reset();
  RecordsCache.reset();
}

void TQorDataManager::SetDerivedSizes(const TRecordLayout& Layout) {
  DataOffset = Layout.DataOffset;
  DataSize = Layout.DataSize;
  RecordSize = Layout.RecordSize;
  TrailerSize = Layout.TrailerSize;
  NullFlagsSize = Layout.NullFlagsSize;
  NullFlagsOffset = Layout.NullFlagsOffset;
  CrcOffset = Layout.CrcOffset;
  BufferSize = Layout.BufferSize;
  RecordBufferSize = Layout.RecordBufferSize;
  FieldOffsets = Layout.FieldOffsets;
  DataBlocks->Invalidate();
}

void TQorDataManager::CountBufferCrc(const void* Buffer, std::int32_t Size, std::uint8_t* Dest) const {
  std::string text;
  try {
    text = RecordCrcText(Buffer, Size);
  } catch (...) {
    throw Exception("Error in TQorDataManager.CountBufferCrc - crc calc error, encoding");
  }
  if (text.size() > CrcAreaSize - 1) text.resize(CrcAreaSize - 1);
  std::memset(Dest, 0, CrcAreaSize);
  Dest[0] = std::uint8_t(text.size());
  std::memcpy(Dest + 1, text.data(), text.size());
}

bool TQorDataManager::CheckBufferCrc(const void* Buffer, std::int32_t Size, const std::uint8_t* Stored) const {
  const std::size_t length = Stored[0];
  // The length byte may not send the compare past the 13-byte area.
  if (length == 0 || length > CrcAreaSize - 1) return false;
  std::string text = RecordCrcText(Buffer, Size);
  return text.size() >= length && std::memcmp(text.data(), Stored + 1, length) == 0;
}

void TQorDataManager::ChangeBufferEncryption(std::uint8_t* Buffer, bool Encode) const {
  if (!Buffer) throw Exception("Error in TQorDataManager.ChangeBufferEncryption - buffer 0 pointer.");
  if (Encode) {
    CountBufferCrc(Buffer, DataSize, Buffer + CrcOffset);
    try {
      TCipher_Rijndael cipher(Password);
      cipher.EncryptBuffer(Buffer, Buffer, DataSize);
    } catch (...) {
      throw Exception("Error in TQorDataManager.ChangeBufferEncryption - encoding error.");
    }
    return;
  }
  try {
    TCipher_Rijndael cipher(Password);
    cipher.DecryptBuffer(Buffer, Buffer, DataSize);
  } catch (...) {
    throw Exception("Error in TQorDataManager.ChangeBufferEncryption - decoding error.");
  }
  bool ok;
  try {
    ok = CheckBufferCrc(Buffer, DataSize, Buffer + CrcOffset);
  } catch (...) {
    throw Exception("Error in TQorDataManager.ChangeBufferEncryption - crc calc error, decoding 2");
  }
  if (!ok) throw Exception("Error in TQorDataManager.ChangeBufferEncryption - crc error, decoding");
}
