// Loads arbitrary bytes as the ".bif" and ".bdf" of a table with two BLOB fields and
// reads every value. Input: a byte of settings (compression level, encryption), the
// 16-bit length of the ".bif" part, the ".bif" bytes, then the ".bdf" bytes. A bad
// index may only raise; a loaded one keeps its runs apart, and a value written after
// the load reads back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"

namespace {

struct BlobFuzzTable {
  TMemoryPlainFileSystem Store{"MEMORY"};
  TQorDataManager Dm{"t"};
  BlobFuzzTable() {
    Dm.FieldHeaders = {{"Title", std::uint8_t(ftString), 9, 0},
                       {"Cover", std::uint8_t(ftBlob), 0, 0},
                       {"Picture", std::uint8_t(ftGraphic), 0, 0}};
    Dm.TableHeader.FieldCount = 3;
    Dm.TableHeader.IdFieldName = "id";
    Dm.HasBLOBs = true;
    TRecordLayout layout;
    ComputeRecordLayout(internalCurrentVersion, Dm.FieldHeaders, layout);
    Dm.SetDerivedSizes(layout);
    Dm.Password = "fuzz";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static BlobFuzzTable table;
  TQorDataManager& dm = table.Dm;
  if (Size < 3) return 0;
  dm.TableHeader.BLOBCompression = std::uint8_t(Data[0] % 4);
  dm.EncryptionOn = (Data[0] & 4) != 0;
  const std::size_t bifSize = std::min<std::size_t>(Size - 3, std::size_t(Data[1] | (Data[2] << 8)));
  TAbstractFile* bif = table.Store.OpenFile("t.bif", true, false, false);
  TAbstractFile* bdf = table.Store.OpenFile("t.bdf", true, false, false);
  bif->SetSize(0);
  bdf->SetSize(0);
  if (bifSize) bif->WriteBuffer(Data + 3, std::int32_t(bifSize));
  if (Size - 3 > bifSize) bdf->WriteBuffer(Data + 3 + bifSize, std::int32_t(Size - 3 - bifSize));
  dm.BifFile = bif;
  dm.BdfFile = bdf;
  dm.BufferLog = std::make_unique<TaaBufferLogArray>(nullptr, bdf, 1, 0, 0);
  try {
    dm.LoadBLOBIndex();
  } catch (const Exception&) {
    dm.BufferLog.reset();
    return 0;
  }
  dm.BufferLog->BlobBlockSize = dm.BLOBFileHeader.BLOBBlockSize;
  // Runs apart, inside the file.
  std::vector<std::uint8_t> used(std::size_t(dm.BLOBHeaders.NextBlock), 0);
  auto take = [&](const BLOBPartType& Run) {
    for (std::int32_t b = 0; b < Run.BlockCount; ++b) {
      const std::int64_t at = std::int64_t(Run.FirstBlock) + b;
      if (at < 0 || at >= std::int64_t(used.size()) || used[std::size_t(at)]) __builtin_trap();
      used[std::size_t(at)] = 1;
    }
  };
  for (std::int32_t r = 0; r < dm.BLOBMap.Count; ++r)
    for (std::int32_t j = 0; j < 2; ++j)
      for (const auto& run : dm.BLOBHeaders.Parts[std::size_t(dm.BLOBMap.Items[std::size_t(r)] + j)]) take(run);
  for (std::int32_t i = 0; i < dm.FreeParts.Count; ++i) take(dm.FreeParts.Items[std::size_t(i)]);
  for (std::int32_t r = 0; r < dm.BLOBMap.Count && r < 64; ++r)
    for (std::int32_t f : {1, 2}) {
      TMemoryStream s;
      try {
        dm.ReadBLOBValue(&s, f, r);
      } catch (const Exception&) {
      }
    }
  if (dm.BLOBMap.Count > 0 && dm.BLOBFileHeader.BLOBBlockSize <= (1 << 16)) {
    const std::string value(300, 'v');
    TStringStream in(value);
    dm.WriteBLOBValue(&in, 1, 0);
    TStringStream out;
    dm.ReadBLOBValue(&out, 1, 0);
    if (out.DataString() != value) __builtin_trap();
  }
  dm.BufferLog.reset();
  dm.BifFile = dm.BdfFile = nullptr;
  table.Store.CloseFile(bif);
  table.Store.CloseFile(bdf);
  return 0;
}
