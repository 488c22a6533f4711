// The conversion of tables of old versions to the current one, when they open. The
// records move to the current layout (longer header, other null-flag size below 1.24)
// in a new ".dat" written beside the old one; the two are swapped only when the new one
// is complete, so a failure or a crash leaves one whole table, never a mix.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"
#include "platform/core/ScopeGuard.h"

namespace tblconvert {

// The new ".dat" while it is written, and the old one between the two renames of the swap.
std::string ConvertedName(const std::string& TableName) { return TableName + ".cvt"; }
std::string ReplacedName(const std::string& TableName) { return TableName + ".cvo"; }

std::string ConvertFixed2(double V) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", V);
  return b;
}

}  // namespace tblconvert

using namespace tblconvert;

void TQorDataManager::FinishInterruptedConversion() {
  if (!DatabaseManager || ReadOnly) return;
  const std::string dat = TableName + ".dat", cvt = ConvertedName(TableName), cvo = ReplacedName(TableName);
  const bool hasDat = DatabaseManager->FileExists(dat, StoreMode);
  if (!hasDat && DatabaseManager->FileExists(cvt, StoreMode) && DatabaseManager->FileExists(cvo, StoreMode)) {
    // Stopped between the two renames: the new file was complete.
    if (DatabaseManager->RenameFile(cvt, dat, StoreMode)) DatabaseManager->DeleteFile(cvo, StoreMode);
    return;
  }
  if (!hasDat) return;
  // A new file that was never swapped in is incomplete; an old one left after the swap is done with.
  if (DatabaseManager->FileExists(cvt, StoreMode)) DatabaseManager->DeleteFile(cvt, StoreMode);
  if (DatabaseManager->FileExists(cvo, StoreMode)) DatabaseManager->DeleteFile(cvo, StoreMode);
}

void TQorDataManager::ConvertToCurrentTable() {
  const double v = TableHeader.Version;
  if (ReadOnly || ForcedReadOnly)
    throw Exception("Error in TQorDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  if (v < 1.249 && HasBLOBs)
    throw Exception("Error in TQorDataManager.ConvertToCurrentTable - this table format is not supported, version = " +
                    ConvertFixed2(v) + "\r\nPlease, contact us - mailto:" + EngineSupportAddress +
                    " to solve this problem.");
  if (!DatabaseManager) throw Exception("TQorDataManager.ConvertToCurrentTable - no database manager.");

  // The new file: the current header, then each record moved to the current layout.
  TableHeaderType header = TableHeader;
  header.Version = FixedRecordsVersion;
  TRecordLayout layout;
  ComputeRecordLayout(FixedRecordsVersion, FieldHeaders, layout);
  const std::int32_t n = TableHeader.RecordCount;
  const std::int32_t oldSize = RecordSize, oldFlags = NullFlagsSize, oldCrc = CrcOffset;
  const std::int64_t oldOffset = DataOffset;
  const std::int32_t keep = layout.DataSize + 4;  // field data and row identity stay in place
  const std::int32_t flags = std::min(oldFlags, layout.NullFlagsSize);
  const std::string cvt = ConvertedName(TableName);
  {
    TAbstractFile* out = DatabaseManager->OpenFile(cvt, StoreMode, true, false, false);
    // A half-written copy goes; the file is closed first either way.
    const auto drop = core::OnScopeFailure([&] { DatabaseManager->DeleteFile(cvt, StoreMode); });
    const auto close = core::OnScopeExit([&] { DatabaseManager->CloseFile(out); });
    {
      const std::vector<std::uint8_t> head = EncodeTableHeaders(header, FieldHeaders);
      out->SetSize(0);
      out->SetPosition(0);
      out->WriteBuffer(head.data(), std::int32_t(head.size()));
      if (std::int64_t(head.size()) != layout.DataOffset)
        throw Exception("TQorDataManager.ConvertToCurrentTable - header size mismatch.");
      const std::int32_t batch = std::max<std::int32_t>(1, (1 << 20) / std::max(oldSize, 1));
      std::vector<std::uint8_t> in, conv;
      for (std::int32_t first = 0; first < n; first += batch) {
        const std::int32_t count = std::min(batch, n - first);
        in.assign(std::size_t(count) * std::size_t(oldSize), 0);
        DatFile->SetPosition(oldOffset + std::int64_t(first) * oldSize);
        DatFile->ReadBuffer(in.data(), std::int32_t(in.size()));
        conv.assign(std::size_t(count) * std::size_t(layout.RecordSize), 0);
        for (std::int32_t i = 0; i < count; ++i) {
          const std::uint8_t* src = in.data() + std::size_t(i) * std::size_t(oldSize);
          std::uint8_t* dst = conv.data() + std::size_t(i) * std::size_t(layout.RecordSize);
          std::memcpy(dst, src, std::size_t(keep));
          std::memcpy(dst + layout.NullFlagsOffset, src + keep, std::size_t(flags));
          std::memcpy(dst + layout.CrcOffset, src + oldCrc, 13);
        }
        out->WriteBuffer(conv.data(), std::int32_t(conv.size()));
      }
      out->Flush();
    }
  }

  // The swap: old ".dat" aside, new one in, old one gone. An open after a crash
  // between these steps finishes or forgets the swap (FinishInterruptedConversion).
  const std::string dat = TableName + ".dat", cvo = ReplacedName(TableName);
  DatabaseManager->CloseFile(DatFile);
  DatFile = nullptr;
  if (DatabaseManager->FileExists(cvo, StoreMode)) DatabaseManager->DeleteFile(cvo, StoreMode);
  const bool moved = DatabaseManager->RenameFile(dat, cvo, StoreMode);
  const bool swapped = moved && DatabaseManager->RenameFile(cvt, dat, StoreMode);
  if (!swapped) {
    if (moved) DatabaseManager->RenameFile(cvo, dat, StoreMode);
    DatabaseManager->DeleteFile(cvt, StoreMode);
    DatFile = DatabaseManager->OpenFile(dat, StoreMode, false, false, ReadOnly);
    throw Exception("TQorDataManager.ConvertToCurrentTable - the converted table cannot replace " + dat + ".");
  }
  DatabaseManager->DeleteFile(cvo, StoreMode);
  DatFile = DatabaseManager->OpenFile(dat, StoreMode, false, false, ReadOnly);

  // From here on the table is the current one in memory too.
  TableHeader = header;
  SetDerivedSizes(layout);
  if (BufferLog) {
    BufferLog->DataFile = DatFile;
    BufferLog->DataOffset = DataOffset;
  }
  RecordsCache = std::make_unique<TaaRecordsArray>(this, CacheDisabled);
  DropKeyCaches();
  IndexFileHeader.Version = FixedRecordsVersion;
  if (v < 2.099) {
    // Such tables predate the case-insensitive automatic indexes and the present
    // order of date and time keys.
    for (const FieldHeaderType& f : std::vector<FieldHeaderType>(FieldHeaders))
      if ((f.DataType == ftString || f.DataType == ftWideString) && IndexOfName("@@" + f.Name) < 0)
        AddIndex("@@" + f.Name, f.Name, std::uint8_t(1u << ixCaseInsensitive), "", "", true);
    for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
      const IndexHeaderType& ix = IndexHeaders[i];
      for (std::int32_t j = 0; j < ix.FieldCount; ++j) {
        const std::int32_t f = ix.Fields[std::size_t(j)];
        if (f < 0 || std::size_t(f) >= FieldHeaders.size()) continue;
        const std::uint8_t t = FieldHeaders[std::size_t(f)].DataType;
        if (t == ftDate || t == ftTime || t == ftDateTime) {
          UnbuildIndex(i);
          BuildIndex(std::int32_t(i), 0);
          break;
        }
      }
    }
  }
  SaveIndexes();
}
