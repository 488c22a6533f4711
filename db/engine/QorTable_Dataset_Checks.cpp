// TQorDataset: the checks a record passes before it is written: required fields and
// key violations on unique and primary indexes.
#include <cstring>

#include "db/engine/QorTable.h"

namespace qordatasetchecks {

// Text in double quotes, inner double quotes doubled.
std::string DoubleQuoted(const std::string& S) {
  std::string r = "\"";
  for (char c : S) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

}  // namespace qordatasetchecks

void TQorDataset::CheckRequiredFields(TRecordBuffer Buffer) {
  const TQorDataManager& dm = *DataManager;
  const auto* flags = reinterpret_cast<const std::uint8_t*>(Buffer) + dm.NullFlagsOffset;
  for (std::size_t i = 0; i < dm.FieldHeaders.size(); ++i) {
    const FieldHeaderType& h = dm.FieldHeaders[i];
    if (h.Required && IsNullFlagSet(flags, std::int32_t(i)))
      throw Exception("Field '" + h.Name + "' must have a value");
  }
}

void TQorDataset::CheckKeyViolations(TRecordBuffer Buffer, bool FromAddRecord) {
  TQorDataManager& dm = *DataManager;
  auto* image = reinterpret_cast<std::uint8_t*>(Buffer);
  const std::uint8_t qualifying = FromAddRecord ? 2 /* ixUnique */ : 3 /* ixPrimary, ixUnique */;
  for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) {
    const IndexHeaderType& h = dm.IndexHeaders[i];
    if ((h.Options & qualifying) == 0) continue;
    // On the row identity alone an equal key is the record itself: a taken identity is
    // the insert's to replace (InternalPost), and the search cost a sixteenth of a long
    // run of inserts.
    if (h.FieldCount == 1 && !h.Fields.empty() && h.Fields[0] == -1) continue;
    // SearchIndex builds an index the write throttle left unbuilt, so no duplicate hides.
    const std::int32_t first = SearchIndex(std::int32_t(i), image, true, false);
    if (first < 0) continue;
    const std::int32_t last = SearchIndex(std::int32_t(i), image, true, true);
    const TaaIntArray& order = *dm.IndexArrays[i];
    const std::uint32_t own = RowIdOf(image);
    // Every equal key counts, so a record being edited cannot hide a duplicate beside it.
    bool clash = false;
    for (std::int32_t k = first; k <= last && !clash; ++k) {
      std::uint32_t id = 0;
      std::memcpy(&id, dm.RecordsCache->GetRecordPtr(order.Items[std::size_t(k)]) + dm.DataSize, 4);
      clash = id != own;
    }
    if (!clash) continue;
    throw EDatabaseError(std::string(FromAddRecord ? "TQorDataSet.InternalAddRecord" : "TQorDataSet.InternalPost") +
                         " - key violation.\r\nTable name = " + qordatasetchecks::DoubleQuoted(TableName) +
                         ".\r\nUnique index name = " + qordatasetchecks::DoubleQuoted(h.Name) + ".");
  }
}
