// Reads arbitrary bytes as a table's ".dat" header. A bad header must end in an
// Exception of ours, never a crash or a read outside the file; a header that reads
// must write back and read again to the same values.
#include <cstdint>
#include <string>

#include "db/engine/ETblEngine_Files.h"

namespace {

bool SameHeaders(const TableHeaderType& A, const TableHeaderType& B) {
  return A.LastAutoInc == B.LastAutoInc && A.IdFieldName == B.IdFieldName && A.FieldCount == B.FieldCount &&
      A.RecordCount == B.RecordCount && A.Version == B.Version && A.RowIdKind == B.RowIdKind &&
      A.BLOBCompression == B.BLOBCompression && A.Encrypted == B.Encrypted && A.ChangeCounter == B.ChangeCounter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* f = store.OpenFile("t.dat", true, false, false);
  if (Size) f->WriteBuffer(Data, std::int32_t(Size));
  TableHeaderType h;
  std::vector<FieldHeaderType> fields;
  TRecordLayout layout;
  try {
    ReadTableHeaders(*f, "t", h, fields, layout);
  } catch (const Exception&) {
    return 0;
  }
  if (layout.RecordSize + 8 > 65535 || layout.DataOffset > std::int64_t(Size)) __builtin_trap();
  if (IsReadOnlyTableVersion(h.Version)) return 0;
  TAbstractFile* copy = store.OpenFile("copy.dat", true, false, false);
  WriteTableHeaders(*copy, h, fields);
  TableHeaderType again;
  std::vector<FieldHeaderType> fields2;
  TRecordLayout layout2;
  ReadTableHeaders(*copy, "t", again, fields2, layout2);
  if (!SameHeaders(h, again) || fields.size() != fields2.size() || layout2.RecordSize != layout.RecordSize)
    __builtin_trap();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Name != fields2[i].Name || fields[i].DataType != fields2[i].DataType ||
        fields[i].Size != fields2[i].Size || fields[i].Required != fields2[i].Required ||
        fields[i].CharWidth != fields2[i].CharWidth)
      __builtin_trap();
  return 0;
}
