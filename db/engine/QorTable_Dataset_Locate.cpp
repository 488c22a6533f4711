// TQorDataset: Locate through the search operations: conditions from the key fields and
// values, the first visible record that satisfies them all.
#include <algorithm>
#include <cstring>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetlocate {

// Picks the field types FillLocateValue stores in binary form; ftLargeint is tested separately
// there because it needs its own integer conversion.
bool IsFloatOrDateType(std::uint8_t Type) {
  return Type == ftFloat || Type == ftCurrency || Type == ftDate || Type == ftTime || Type == ftDateTime;
}

}  // namespace qordatasetlocate

// Fills Op.Value in one of two ways: numeric values for float, date and 64-bit fields are written
// into a blank record image, everything else becomes text for PrepareValueBuffer. Op.FieldNo must
// be set before the call, and Op.Operator too, since the text path reads it.
void TQorDataset::FillLocateValue(TSearchOperation& Op, const Variant& Value) {
  TQorDataManager& dm = *DataManager;
  const TVarType t = Value.VarType();
  // A negative FieldNo has no entry in FieldHeaders, so it is treated as ftAutoInc, which keeps it
  // on the text path.
  const std::uint8_t fieldType =
      Op.FieldNo >= 0 ? dm.FieldHeaders[std::size_t(Op.FieldNo)].DataType : std::uint8_t(ftAutoInc);
  const bool numeric = t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
      t == varLongWord || t == varInt64 || t == varSingle || t == varDouble || t == varCurrency || t == varDate;
  // Floating, date and 64-bit keys go in as their values: a trip through text would
  // lose digits and milliseconds to the locale's format.
  if (numeric && Op.FieldNo >= 0 && (qordatasetlocate::IsFloatOrDateType(fieldType) || fieldType == ftLargeint)) {
    Op.Value.assign(std::size_t(std::max(dm.BufferSize, dm.RecordSize)), 0);
    SearchOps->PrepareNewRecord(Op.Value.data());
    // Must follow PrepareNewRecord: whatever null flags that call left in the image are zeroed
    // here, before the key value is written.
    std::memset(Op.Value.data() + dm.NullFlagsOffset, 0, std::size_t(dm.NullFlagsSize));
    std::uint8_t* at = Op.Value.data() + dm.FieldOffsets[std::size_t(Op.FieldNo)];
    if (fieldType == ftLargeint) {
      // Integer variants stay in 64 bits, since a double is exact only up to 2^53:
      // 9007199254740993 would come back as 9007199254740992.
      const std::int64_t v = t == varInt64 || t == varLongWord || t == varInteger || t == varSmallint ||
              t == varShortInt || t == varByte || t == varWord
          ? Value.AsInt64()
          : std::int64_t(Value.AsDouble());
      std::memcpy(at, &v, 8);
    } else if (fieldType == ftFloat || fieldType == ftCurrency) {
      const double v = Value.AsDouble();
      std::memcpy(at, &v, 8);
    } else {
      DateTimeToNative(fieldType, at, Value.AsDouble());
    }
    return;
  }
  std::string text;
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: text = std::to_string(Value.AsInt64()); break;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varString:
    case varOleStr: text = Value.AsString(); break;
    case varBoolean: text = Value.AsBoolean() ? "true" : "false"; break;
    default: throw Exception("TQorDataset.PrepareAndLocate - Unsupported variant type " + std::to_string(t));
  }
  SearchOps->PrepareValueBuffer(Op.FieldNo, Op.Operator, Op.Value, text);
}

// Returns a physical record number, not a list position, so callers convert it with
// FindPhysRecNoPosition. The result is -1 for a closed table, no field names, a null key value or
// no match.
std::int32_t TQorDataset::PrepareAndLocate(const std::string& KeyFields, const Variant& KeyValues, std::uint8_t Options,
                                           std::uint8_t Operator) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !SearchOps) return -1;
  TStringList names;
  SplitFieldList(KeyFields, names);
  TSearchOperations ops(std::size_t(names.Count()));
  for (int i = 0; i < names.Count(); ++i) {
    TSearchOperation& op = ops[std::size_t(i)];
    op.FieldName = names.Strings(i);
    op.FieldNo = SearchOps->SearchFieldNo(op.FieldName);
    op.Operator = Operator;
    op.PartialMatch = (Options & FilterNoPartialCompare) ? 0 : 1;
    // An array supplies one value per field name by index; a single value is used for every name
    // listed.
    const Variant& v = KeyValues.IsArray() ? KeyValues[i] : KeyValues;
    // One null value ends the whole search as not found, even if the other conditions could match.
    if (v.IsNull()) return -1;
    FillLocateValue(op, v);
  }
  if (ops.empty()) return -1;
  return FindMatchingRecord(ops, Options);
}

// A lone condition without an index is answered by scanning the list. Otherwise one condition
// yields candidates, the rest are tested on each candidate, and the survivors are put in the
// dataset's order to choose the first.
std::int32_t TQorDataset::FindMatchingRecord(TSearchOperations& Operations, std::uint8_t Options) {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  if (RecordList.empty() || Operations.empty()) return -1;
  TQorDataManager& dm = *DataManager;
  const std::size_t count = Operations.size();
  // Partial matching is decided per condition; the options only carry the case rule.
  const std::uint8_t matchOptions = std::uint8_t(Options & FilterCaseInsensitive);
  auto matches = [&](const TSearchOperation& Op, const std::uint8_t* Record) {
    return SearchOps->IsRecordMatches(Op, std::uint8_t(matchOptions | (Op.PartialMatch ? 0 : FilterNoPartialCompare)),
                                      Record);
  };
  auto optionsOf = [&](const TSearchOperation& Op) {
    return std::uint8_t(matchOptions | (Op.PartialMatch ? 0 : FilterNoPartialCompare));
  };
  // A negative index number means no index serves this field under the case rule. The scan runs in
  // list order, so its first hit is already the answer.
  if (count == 1 && SearchOps->FindIndexByFields(Operations[0].FieldName, "", !(Options & FilterCaseInsensitive)) < 0) {
    for (std::int32_t rec : RecordList)
      if (matches(Operations[0], dm.RecordsCache->GetRecordPtr(rec))) return rec;
    return -1;
  }
  // The condition with the fewest records drives; one small enough is taken at once.
  std::size_t driver = 0;
  if (count > 1) {
    std::int32_t best = -1;
    for (std::size_t i = 0; i < count; ++i) {
      std::int32_t n = 0;
      std::vector<std::int32_t> unused;
      SearchOps->GetMatchedRecordsArray(Operations[i], optionsOf(Operations[i]), n, unused, true);
      // The limit is a twentieth of the table in integer division: with 1000 records, a condition
      // matching 50 or fewer is taken without counting the rest. Below 20 records the limit is 0,
      // so only a condition matching nothing stops the loop early.
      if (n <= dm.TableHeader.RecordCount / 20) {
        driver = i;
        break;
      }
      if (best < 0 || n < best) {
        best = n;
        driver = i;
      }
    }
  }
  std::int32_t n = 0;
  std::vector<std::int32_t> candidates;
  SearchOps->GetMatchedRecordsArray(Operations[driver], optionsOf(Operations[driver]), n, candidates, false);
  // Only the first n entries are results; a negative n is treated as none.
  candidates.resize(std::size_t(std::max(n, 0)));
  std::vector<std::int32_t> kept;
  std::vector<std::uint8_t> image(std::size_t(dm.RecordSize));
  for (std::int32_t rec : candidates) {
    // A copy: testing the cursor's conditions may read other records through the cache.
    const std::uint8_t* at = dm.RecordsCache->GetRecordPtr(rec);
    std::copy(at, at + dm.RecordSize, image.begin());
    bool ok = true;
    // The driver is skipped because every candidate already came from it.
    for (std::size_t i = 0; i < count && ok; ++i)
      if (i != driver) ok = matches(Operations[i], image.data());
    // Candidates come from the table search, not from RecordList, so the cursor's own conditions
    // still have to be checked.
    if (ok) ok = RecordMatchesCursor(reinterpret_cast<TRecordBuffer>(image.data()), true);
    if (ok) kept.push_back(rec);
  }
  if (kept.empty()) return -1;
  // With ten or more survivors, marking them in a bitmap and passing over the list once replaces a
  // position lookup for each.
  if (kept.size() >= 10) {
    TBitsArray bits(dm.TableHeader.RecordCount);
    for (std::int32_t rec : kept) bits.SetItem(rec, 1);
    for (std::int32_t rec : RecordList)
      if (rec < bits.Count && bits.GetItem(rec)) return rec;
    return -1;
  }
  // Few: the least under the current index, so the first in the dataset's order; in a
  // list that runs the index backwards, the one listed first.
  std::int32_t best = -1, bestPosition = -1;
  std::vector<std::uint8_t> bestImage;
  // In a backwards list the smallest key comes last, so positions are compared there instead of
  // keys.
  const bool backwards = ListRunsBackwards();
  for (std::int32_t rec : kept) {
    const std::int32_t position = FindPhysRecNoPosition(rec);
    // A survivor absent from the current list cannot be returned.
    if (position < 0) continue;
    if (backwards) {
      if (best < 0 || position < bestPosition) {
        best = rec;
        bestPosition = position;
      }
      continue;
    }
    const std::uint8_t* at = dm.RecordsCache->GetRecordPtr(rec);
    // Only a strictly smaller key replaces the best, so on a tie the earlier candidate stays. The
    // best record's bytes are kept as a copy, independent of later cache reads.
    if (best < 0 || CompareRecordKeys(CurrentIndex, bestImage.data(), at) > 0) {
      best = rec;
      bestImage.assign(at, at + dm.RecordSize);
    }
  }
  return best;
}

// Found is set either way, but the cursor moves and the scroll events fire only on success.
bool TQorDataset::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  TQorSessionLock lock(GetSession());
  CheckBrowseMode();
  std::uint8_t options = 0;
  if (Options.Contains(loCaseInsensitive)) options |= FilterCaseInsensitive;
  if (!Options.Contains(loPartialKey)) options |= FilterNoPartialCompare;
  const std::int32_t rec = PrepareAndLocate(KeyFields, KeyValues, options, soEqual);
  const std::int32_t p = rec < 0 ? -1 : FindPhysRecNoPosition(rec);
  SetFound(p >= 0);
  if (p < 0) return false;
  DoBeforeScroll();
  Position = p;
  // Must be set before Resync: GetRecord otherwise takes the row id from the current buffer and
  // moves Position back to the old row.
  PendingBookmark = std::int32_t(RowIdOf(DataManager->RecordsCache->GetRecordPtr(rec)));
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

// Matches exactly and with case. Gives Null when no record is found, a plain value for one result
// field, and an array in the order of the names for several.
Variant TQorDataset::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
  TQorSessionLock lock(GetSession());
  TStringList names;
  SplitFieldList(ResultFields, names);
  // Checked first: with no name there is nothing to answer, whatever the search finds.
  if (names.Count() == 0 || (names.Count() == 1 && names.Strings(0).empty()))
    throw Exception("TQorDataset.Lookup - ResultFields is empty: name at least one field whose value to return.");
  CheckBrowseMode();
  const std::int32_t rec = PrepareAndLocate(KeyFields, KeyValues, FilterNoPartialCompare, soEqual);
  const std::int32_t p = rec < 0 ? -1 : FindPhysRecNoPosition(rec);
  if (p < 0) return Variant::Null();
  // The cursor goes to the record for the reads and comes back to its own, without
  // scroll events.
  const std::int32_t savedRowId = Position >= 0 && Position < std::int32_t(RecordList.size())
      ? std::int32_t(RowIdOf(DataManager->RecordsCache->GetRecordPtr(RecordList[std::size_t(Position)])))
      : -1;
  const std::int32_t savedPosition = Position;
  auto moveTo = [&](std::int32_t At, std::int32_t RowId) {
    Position = At;
    PendingBookmark = RowId;
    if (Active()) Resync({rmExact, rmCenter});
  };
  // Set up before the move, so the cursor also returns if a field name is unknown and FieldByName
  // raises. A saved position of -1 is restored as 0.
  const auto back = core::OnScopeExit([&] { moveTo(std::max(savedPosition, 0), savedRowId); });
  moveTo(p, std::int32_t(RowIdOf(DataManager->RecordsCache->GetRecordPtr(rec))));
  Variant result;
  if (names.Count() == 1) {
    result = FieldByName(names.Strings(0))->AsVariant();
  } else {
    std::vector<Variant> values;
    for (int i = 0; i < names.Count(); ++i) values.push_back(FieldByName(names.Strings(i))->AsVariant());
    result = Variant::Array(std::move(values));
  }
  return result;
}
