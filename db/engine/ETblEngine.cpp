// TQorDataManager's file and header steps: opening, creating, renaming and deleting a table's files
// and checking record checksums; the record work lives in the cache and the buffer log.
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Journal.h"
#include "db/engine/QorTable_Session.h"
#include "db/engine/QorTable_DatabaseManager.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "db/common/ETblCipher.h"
#include "db/common/ETblCipher_Hash.h"
#include "db/storage/ESingleFileSystem.h"
#include "platform/core/SysInfo.h"
#include "platform/rtl/DB.h"

namespace {

constexpr std::int32_t CrcAreaSize = 13;
constexpr std::int64_t DataBlocksCeiling = 512ll << 20;

std::string RecordCrcText(const void* Buffer, std::int32_t Size) {
  return THash_CRC32::DigestBufferAsText(Buffer, Size);
}

}  // namespace

TQorDataManager::TQorDataManager(std::string TableName, TQorDatabaseManager* DatabaseManager)
    : TableName(std::move(TableName)), DatabaseManager(DatabaseManager) {
  // The store's figure is at most a second old: reading the system's costs as much as
  // the rest of opening a small table.
  std::int64_t avail = 0;
  if (DatabaseManager) {
    avail = DatabaseManager->PageBuffers().AvailableMemory();
  } else if (MEMORYSTATUSEX status; GlobalMemoryStatusEx(&status)) {
    avail = std::int64_t(status.ullAvailPhys);
  }
  DataBlocks = std::make_unique<TaaDataBlockCache>(std::min(avail / 10, DataBlocksCeiling));
  // Every insert adds BLOB headers: growth by steps of at most 10,000 would copy the whole
  // array (into fresh memory) every few thousand records of a large table.
  BLOBHeaders.MaxDelta = 1 << 20;
  RegisterDataManager(this);
}

// The log points at the read layer: it goes first.
TQorDataManager::~TQorDataManager() {
  if (Opened) {
    try {
      CloseTable();
    } catch (const std::exception& e) {
      if (EngineErrorHandler) EngineErrorHandler(e.what());
    }
  }
  UnregisterDataManager(this);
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
  DropKeyCaches();
}

void TQorDataManager::CountBufferCrc(const void* Buffer, std::int32_t Size, std::uint8_t* Dest) const {
  std::string text;
  try {
    text = RecordCrcText(Buffer, Size);
  } catch (const std::exception&) {
    // Callers match the table's own message; the cause stays inside it as the nested error.
    std::throw_with_nested(Exception("Error in TQorDataManager.CountBufferCrc - crc calc error, encoding"));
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
    } catch (const std::exception&) {
      std::throw_with_nested(Exception("Error in TQorDataManager.ChangeBufferEncryption - encoding error."));
    }
    return;
  }
  try {
    TCipher_Rijndael cipher(Password);
    cipher.DecryptBuffer(Buffer, Buffer, DataSize);
  } catch (const std::exception&) {
    std::throw_with_nested(Exception("Error in TQorDataManager.ChangeBufferEncryption - decoding error."));
  }
  bool ok;
  try {
    ok = CheckBufferCrc(Buffer, DataSize, Buffer + CrcOffset);
  } catch (const std::exception&) {
    std::throw_with_nested(Exception("Error in TQorDataManager.ChangeBufferEncryption - crc calc error, decoding 2"));
  }
  if (!ok) throw Exception("Error in TQorDataManager.ChangeBufferEncryption - crc error, decoding");
}

// ---------------------------------------------------------------------------------
// Table files

namespace {

bool IsBlobType(std::uint8_t DataType) { return DataType >= ftBlob && DataType <= ftFmtMemo; }

}  // namespace

bool TQorDataManager::OpenFiles(bool Create) {
  if (!DatabaseManager) throw Exception("TQorDataManager.OpenFiles - no database manager.");
  if (!Create) FinishInterruptedConversion();
  if (!Create && StoreMode != pfsMemoryStore && !DatabaseManager->FileExists(TableName + ".dat", StoreMode))
    return false;
  auto open = [&](const std::string& ext, bool create) {
    const std::string name = TableName + ext;
    TAbstractFile* f;
    try {
      f = DatabaseManager->OpenFile(name, StoreMode, create, false, ReadOnly);
    } catch (const EESFSWrittenElsewhere&) {
      throw;  // its own message: the table is neither missing nor damaged
    } catch (const Exception&) {
      throw Exception("TQorDataManager.OpenFiles - can not open file \"" + name +
                      "\", bCreated = " + (create ? "1" : "0") + ", ReadOnly = " + (ReadOnly ? "1" : "0"));
    }
    if (!ReadOnly && f->ReadOnly) {
      ForcedReadOnly = true;
      if (!f->ReadOnlyReason.empty()) ReadOnlyReason = f->ReadOnlyReason;
    }
    return f;
  };
  DatFile = open(".dat", Create);
  if (!Create) {
    // The layer goes under the journal's replay: the journal speaks of the image.
    const double version = ProbeTableVersion(*DatFile);
    if (IsPackedTableVersion(version) && version <= internalCurrentVersion) {
      TableHeaderType header;
      std::vector<FieldHeaderType> fields;
      TRecordLayout layout;
      ReadTableHeaders(*DatFile, TableName, header, fields, layout);
      WrapPackedDatFile(layout.DataOffset, false);
    }
    ReplayJournal();
  }
  try {
    IdxFile = open(".idx", Create);
  } catch (const Exception&) {
    if (ReadOnly) throw;
    IdxFile = open(".idx", true);
  }
  if (!Create && TableHeader.FieldCount == 0) OpenTable();
  if (Create || HasBLOBs) {
    BifFile = open(".bif", Create);
    BdfFile = open(".bdf", Create);
  }
  if (BufferLog) {
    BufferLog->DataFile = DatFile;
    BufferLog->BlobFile = BdfFile;
  }
  return true;
}

void TQorDataManager::WrapPackedDatFile(std::int64_t Prefix, bool Create) {
  PackedDat = std::make_unique<TPackedDatFile>(DatFile, Prefix, Create,
                                               DatabaseManager ? &DatabaseManager->KeptPackedLayouts() : nullptr);
  DatFile = PackedDat.get();
}

void TQorDataManager::CloseFiles() {
  if (PackedDat) {
    try {
      if (PackedDat->HasChanges() && !DiscardAtClose) PackedDat->Flush();
    } catch (const Exception&) {
      // The last flushed image stays; a journal waiting completes it at the next open.
    }
    DatFile = PackedDat->RawFile();
    PackedDat.reset();
  }
  // An empty journal has nothing to say; a full one stays for the next open.
  bool deleteJournal = false;
  if (JnlFile && DatabaseManager) {
    deleteJournal = JnlFile->GetSize() == 0;
    DatabaseManager->CloseFile(JnlFile);
  }
  JnlFile = nullptr;
  for (TAbstractFile** f : {&DatFile, &IdxFile, &BifFile, &BdfFile}) {
    if (*f && DatabaseManager) DatabaseManager->CloseFile(*f);
    *f = nullptr;
  }
  // Deleted after the closes, which sync what the table wrote: the deletion needs no
  // sync of its own (an empty journal left by a crash says nothing either), and before
  // them it cost a container one more.
  if (deleteJournal) DatabaseManager->DeleteFile(JournalFileName(TableName), StoreMode);
  if (BufferLog) {
    BufferLog->DataFile = nullptr;
    BufferLog->BlobFile = nullptr;
  }
  DataBlocks->Invalidate();
  DropKeyCaches();
}

void TQorDataManager::OpenTable() {
  if (!DatFile) throw Exception("TQorDataManager.OpenTable - the data file is not open.");
  TRecordLayout layout;
  ReadTableHeaders(*DatFile, TableName, TableHeader, FieldHeaders, layout);
  SetDerivedSizes(layout);
  HasBLOBs = std::any_of(FieldHeaders.begin(), FieldHeaders.end(),
                         [](const FieldHeaderType& f) { return IsBlobType(f.DataType); });
  // Such a table's header was written in another layout than it was read in.
  if (IsReadOnlyTableVersion(TableHeader.Version)) ReadOnly = true;
  const std::int64_t end = DataOffset + std::int64_t(TableHeader.RecordCount) * RecordSize;
  if (!ReadOnly && !ForcedReadOnly && DatFile->GetSize() > end) DatFile->SetSize(end);
}

void TQorDataManager::SaveTableHeaders() {
  if (!DatFile) throw Exception("TQorDataManager.SaveTableHeaders - the data file is not open.");
  WriteTableHeaders(*DatFile, TableHeader, FieldHeaders);
}

void TQorDataManager::DeleteTable() {
  for (const char* ext : TableFileExtensions) {
    const std::string name = TableName + ext;
    if (DatabaseManager->FileExists(name, StoreMode) && !DatabaseManager->DeleteFile(name, StoreMode))
      throw Exception("Error in TQorDataManager.DeleteTable - " + name + " file cannot be deleted.");
  }
  // A rename intent under this name would move the files of a later table of the name.
  const std::string intent = TableName + RenameIntentExtension;
  if (DatabaseManager->FileExists(intent, StoreMode)) DatabaseManager->DeleteFile(intent, StoreMode);
}

void TQorDataManager::RenameTable(const std::string& NewName) {
  DatabaseManager->RenameTableFiles(TableName, NewName, StoreMode);
  TableName = NewName;
}

std::int32_t TQorDataManager::InternalGetFieldNo(const std::string& Name, bool RaiseIfMissing) const {
  if (AnsiSameText(Name, TableHeader.IdFieldName)) return -1;
  for (std::size_t i = 0; i < FieldHeaders.size(); ++i)
    if (AnsiSameText(Name, FieldHeaders[i].Name)) return std::int32_t(i);
  if (RaiseIfMissing)
    throw Exception("Error in TQorDataManager.InternalGetFieldNo - field \"" + Name + "\" not found!");
  return -2;
}

std::uint8_t TQorDataManager::GetFieldType(std::int32_t FieldNo) const {
  if (FieldNo == -1 || FieldNo == TableHeader.FieldCount) return ftAutoInc;
  if (FieldNo < 0 || std::size_t(FieldNo) >= FieldHeaders.size())
    throw Exception("Error in TQorDataManager.GetFieldType - field number " + std::to_string(FieldNo) + ".");
  return FieldHeaders[std::size_t(FieldNo)].DataType;
}
