// The search operations of a dataset: condition values, the record test and the set of matching
// records, through an index when one fits.
#include "db/engine/QorTable_Search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "db/common/ByteOrder.h"
#include "db/common/ETblEngine_Collation.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"

namespace tblsearch {

using dbcommon::Load;

// Compares with < alone and does not subtract, so the extremes of an integer type cannot overflow.
template <class T>
int Sign(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// NaN is one value, below every number.
int SignDoubles(double A, double B) {
  // Without this step a NaN would compare equal to every number, because both tests in Sign are
  // false for it, and a binary search over such values would lose its order.
  const bool na = std::isnan(A), nb = std::isnan(B);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return Sign(A, B);
}

// The view points into the record buffer and is valid only as long as those bytes are. A text that
// fills the field needs no closing zero: the length stops at Size, and a negative Size reads as
// empty.
std::string_view StoredText(const std::uint8_t* P, std::int32_t Size) {
  const char* s = reinterpret_cast<const char*>(P);
  return {s, ::strnlen(s, std::size_t(std::max(Size, 0)))};
}

// Reads the low byte first, two bytes at a time, so P needs no alignment. It stops at the first
// zero character or at the end of the field; an odd last byte is ignored.
std::u16string StoredWideText(const std::uint8_t* P, std::int32_t Size) {
  std::u16string out;
  for (std::int32_t i = 0; i + 1 < Size; i += 2) {
    const char16_t c = char16_t(P[i] | (P[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// Folds the letters A to Z only, whatever the locale, so field names compare alike on every
// machine.
std::string LowerNames(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return S;
}

std::vector<std::string> FieldNames(const std::string& Text) {
  TStringList list;
  SplitFieldList(Text, list);
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
  return out;
}

// These two types may take a LIKE pattern, are kept from an index in a prefix compare, and are
// held to the case rule when an index is chosen.
bool IsTextType(std::uint8_t Type) { return Type == ftString || Type == ftWideString; }

// Bits count from the lowest of each byte: J = 10 reads bit 2 of byte 1. A position beyond the
// stored bytes reads as not set.
bool BitOf(const std::vector<std::uint8_t>& Bits, std::int32_t J) {
  return std::size_t(J / 8) < Bits.size() && ((Bits[std::size_t(J / 8)] >> (J % 8)) & 1);
}

}  // namespace tblsearch

using namespace tblsearch;

std::int32_t TQorSearchOperations::SearchFieldNo(const std::string& Name) {
  return Manager.InternalGetFieldNo(Name, true);
}

std::int32_t TQorSearchOperations::SearchRecordCount() { return Manager.TableHeader.RecordCount; }

// The field bytes are cleared first and the trailer follows, so the null flags set there are not
// wiped again.
void TQorSearchOperations::PrepareNewRecord(std::uint8_t* Buffer) const {
  std::memset(Buffer, 0, std::size_t(Manager.DataSize));
  PrepareNewRecordTrailer(Buffer);
}

void TQorSearchOperations::PrepareNewRecordTrailer(std::uint8_t* Buffer) const {
  std::memset(Buffer + Manager.DataSize, 0, std::size_t(Manager.RecordSize - Manager.DataSize));
  // A set bit means NULL, so a new record starts with every field NULL. This has to follow the
  // zeroing above, which would otherwise mark the fields as holding values.
  std::memset(Buffer + Manager.NullFlagsOffset, 255, std::size_t(Manager.NullFlagsSize));
  // The row identity sits in the four bytes at DataSize. The number is only proposed here:
  // LastAutoInc itself is not advanced, so two buffers prepared in a row carry the same one.
  const std::uint32_t next = std::uint32_t(Manager.TableHeader.LastAutoInc) + 1;
  std::memcpy(Buffer + Manager.DataSize, &next, 4);
}

bool TQorSearchOperations::IsFieldNull(const std::uint8_t* Record, std::int32_t FieldNo) const {
  // A negative field number stands for the row identity, which has no null flag.
  if (FieldNo < 0) return false;
  return IsNullFlagSet(Record + Manager.NullFlagsOffset, FieldNo);
}

bool TQorSearchOperations::MatchLike(std::string_view Text, std::string_view Pattern, bool IgnoreCase) {
  return LikeMatch(Text, Pattern, IgnoreCase);
}

bool TQorSearchOperations::MatchLikeWide(std::u16string_view Text, std::u16string_view Pattern, bool IgnoreCase) {
  return LikeMatchWide(Text, Pattern, IgnoreCase);
}

// Builds the search value as a whole record image, with the value at the field's own offset and
// its null flag in the usual place, so that CompareWithRecord can read value and record the same
// way. Operator may be rewritten on the way, so the caller must go on with the changed one.
void TQorSearchOperations::PrepareValueBuffer(std::int32_t FieldNo, std::uint8_t& Operator,
                                              std::vector<std::uint8_t>& Buffer, const std::string& Text) {
  TQorDataManager& dm = Manager;
  // Only the upper bound is refused; a negative number is the row identity and is handled apart
  // below.
  if (FieldNo >= std::int32_t(dm.FieldHeaders.size()))
    throw Exception("Error in TQorDataSet.PrepareValueBuffer - field number " + std::to_string(FieldNo) + ".");
  const std::size_t size = std::size_t(std::max(dm.BufferSize, dm.RecordSize));
  // A buffer that is already large enough keeps its contents; it is reset below only when there is
  // a text to store.
  if (Buffer.size() < size) Buffer.assign(size, 0);
  // LIKE reads text: the pattern of any other field would be matched against bytes.
  if ((Operator == soLike || Operator == soNotLike) &&
      (FieldNo < 0 || !IsTextType(dm.FieldHeaders[std::size_t(FieldNo)].DataType)))
    throw Exception(
        "Error in TQorDataSet.PrepareValueBuffer - 'like / not like' operation call with not string field!");
  if (!Text.empty()) {
    PrepareNewRecord(Buffer.data());
    if (FieldNo < 0) {
      // Read as 64 bits and then narrowed, so that identities above 2147483647 fit the unsigned
      // 32-bit field.
      const std::uint32_t id = std::uint32_t(StrToInt64(Text));
      std::memcpy(Buffer.data() + dm.DataSize, &id, 4);
    }
  }
  std::uint8_t* nulls = Buffer.data() + dm.NullFlagsOffset;
  // The null tests become plain comparisons with a NULL value. Two NULLs compare as equal and a
  // NULL never equals a value, so soEqual finds the NULL records and soNotEqual the others. An
  // equality test with an empty text is turned into the same null test.
  if (Operator == soIsNull || (Operator == soEqual && Text.empty())) {
    Operator = soEqual;
    std::memset(nulls, 255, std::size_t(dm.NullFlagsSize));
  } else if (Operator == soIsNotNull || (Operator == soNotEqual && Text.empty())) {
    Operator = soNotEqual;
    std::memset(nulls, 255, std::size_t(dm.NullFlagsSize));
  } else {
    // Clears the flags PrepareNewRecord has set; left standing, they would make the value count as
    // NULL and its bytes would never be compared.
    std::memset(nulls, 0, std::size_t(dm.NullFlagsSize));
  }
  if (Text.empty() || FieldNo < 0) return;
  const FieldHeaderType& h = dm.FieldHeaders[std::size_t(FieldNo)];
  std::uint8_t* at = Buffer.data() + dm.FieldOffsets[std::size_t(FieldNo)];
  switch (h.DataType) {
    case ftString:
      // size - 1 characters and the byte after them: a longer text keeps one character
      // more than the field stores, so it never equals a stored value.
      for (std::int32_t i = 0; i < h.Size; ++i)
        at[i] = std::size_t(i) < Text.size() ? std::uint8_t(Text[std::size_t(i)]) : 0;
      break;
    case ftSmallint: {
      const std::int16_t v = std::int16_t(StrToInt(Text));
      std::memcpy(at, &v, 2);
      break;
    }
    case ftWord: {
      const std::uint16_t v = std::uint16_t(StrToInt(Text));
      std::memcpy(at, &v, 2);
      break;
    }
    case ftInteger: {
      const std::int32_t v = StrToInt(Text);
      std::memcpy(at, &v, 4);
      break;
    }
    case ftLargeint: {
      const std::int64_t v = StrToInt64(Text);
      std::memcpy(at, &v, 8);
      break;
    }
    case ftBoolean:
      std::memset(at, 0, std::size_t(h.Size));
      // Any text other than "true", in whatever case, is stored as false.
      at[0] = AnsiSameText(Text, "true") ? 1 : 0;
      break;
    case ftFloat:
    case ftCurrency: {
      const double v = StrToFloat(Text);
      std::memcpy(at, &v, 8);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: DateTimeToNative(h.DataType, at, StrToDateTime(Text)); break;
    case ftWideString: {
      const std::u16string w = AnsiToWide(Text);
      std::memset(at, 0, std::size_t(h.Size));
      // The last two bytes stay zero as the end mark: a field of 12 bytes takes at most 5
      // characters, and a longer text is cut.
      const std::size_t chars = std::min<std::size_t>(w.size(), std::size_t(std::max(h.Size - 2, 0)) / 2);
      for (std::size_t i = 0; i < chars; ++i) {
        at[2 * i] = std::uint8_t(w[i] & 0xFF);
        at[2 * i + 1] = std::uint8_t(w[i] >> 8);
      }
      break;
    }
    default: throw Exception("Error in TQorDataSet.PrepareValueBuffer - unsupported field type!");
  }
}

// The sign is that of the search value against the record, not the reverse: 1 means the record
// lies below the value. IsRecordMatches and the binary search in GetMatchedRecordsArray both rely
// on this direction.
int TQorSearchOperations::CompareWithRecord(const TSearchOperation& Operation, std::uint8_t Options, bool Partial,
                                            const std::uint8_t* Record) const {
  const TQorDataManager& dm = Manager;
  const std::uint8_t* value = Operation.Value.data();
  const std::int32_t f = Operation.FieldNo;
  if (f < 0) return Sign(Load<std::uint32_t>(value + dm.DataSize), Load<std::uint32_t>(Record + dm.DataSize));
  const bool nullValue = IsNullFlagSet(value + dm.NullFlagsOffset, f);
  const bool nullRecord = IsNullFlagSet(Record + dm.NullFlagsOffset, f);
  // NULL sorts below every value and equals another NULL. As a result "less than" a value also
  // matches the records whose field is NULL.
  if (nullValue || nullRecord) return nullValue == nullRecord ? 0 : (nullRecord ? 1 : -1);
  const FieldHeaderType& h = dm.FieldHeaders[std::size_t(f)];
  const std::uint8_t* a = value + dm.FieldOffsets[std::size_t(f)];
  const std::uint8_t* b = Record + dm.FieldOffsets[std::size_t(f)];
  const bool ci = Options & FilterCaseInsensitive;
  int c = 0;
  switch (h.DataType) {
    case ftString: {
      const std::string_view sa = StoredText(a, h.Size), sb = StoredText(b, h.Size);
      if (Partial)
        c = ci ? CompareTextCollatedLen(sa, sb, std::int32_t(sa.size()))
               : CompareStrCollatedLen(sa, sb, std::int32_t(sa.size()));
      else c = ci ? CompareTextCollated(sa, sb) : CompareStrCollated(sa, sb);
      break;
    }
    case ftSmallint: c = Sign(Load<std::int16_t>(a), Load<std::int16_t>(b)); break;
    case ftInteger:
    case ftTime: c = Sign(Load<std::int32_t>(a), Load<std::int32_t>(b)); break;
    case ftLargeint: c = Sign(Load<std::int64_t>(a), Load<std::int64_t>(b)); break;
    case ftWord: c = Sign(Load<std::uint16_t>(a), Load<std::uint16_t>(b)); break;
    // Any byte other than zero counts as true, so two different non-zero bytes are equal.
    case ftBoolean: c = (a[0] != 0) == (b[0] != 0) ? 0 : (a[0] ? 1 : -1); break;
    case ftFloat:
    case ftCurrency: c = SignDoubles(Load<double>(a), Load<double>(b)); break;
    // Exact mode: whole days, and date-times equal when their time stamps are.
    case ftDate: c = Sign(std::max(Load<std::int32_t>(a), 1), std::max(Load<std::int32_t>(b), 1)); break;
    case ftDateTime: {
      const double x = Load<double>(a), y = Load<double>(b);
      // Fractions of the stored unit are dropped before the compare: 999.6 and 1000.4 both round
      // to 1000 and are equal.
      c = SignDoubles(std::isnan(x) ? x : std::round(x), std::isnan(y) ? y : std::round(y));
      break;
    }
    case ftWideString: {
      const std::u16string wa = StoredWideText(a, h.Size);
      std::u16string wb = StoredWideText(b, h.Size);
      // Only the record's text is cut, to the length of the value: the value "ab" equals the
      // record "abc", but the value "abc" does not equal the record "ab".
      if (Partial && wb.size() > wa.size()) wb.resize(wa.size());
      // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking 2 away gives the
      // sign.
      c = CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | (ci ? NORM_IGNORECASE : 0), wa, wb) - 2;
      break;
    }
    default: c = 0;
  }
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace tblsearch {

// Partial compare applies to the same conditions on every path: when the operation
// asks for it, and whenever the options allow it.
bool PartialFor(const TSearchOperation& Operation, std::uint8_t Options) {
  // The option forbids, so options of 0 mean a prefix compare even when the operation did not ask
  // for one. PartialMatch in the operation wins over the option.
  return Operation.PartialMatch != 0 || !(Options & FilterNoPartialCompare);
}

// The pattern is read from the field's place in the value image, so it can be no longer than the
// field. FieldNo must not be negative; IsRecordMatches sorts that case out before the call.
bool LikeOf(const TQorDataManager& Dm, const TSearchOperation& Operation, std::uint8_t Options,
            const std::uint8_t* Record) {
  const std::int32_t f = Operation.FieldNo;
  const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(f)];
  const std::int32_t offset = Dm.FieldOffsets[std::size_t(f)];
  const bool ci = Options & FilterCaseInsensitive;
  if (h.DataType == ftWideString)
    return LikeMatchWide(StoredWideText(Record + offset, h.Size),
                         StoredWideText(Operation.Value.data() + offset, h.Size), ci);
  return LikeMatch(StoredText(Record + offset, h.Size), StoredText(Operation.Value.data() + offset, h.Size), ci);
}

// Printable ASCII without the hyphen and the apostrophe: the collation orders such
// texts by other rules than their bytes, but tells two of them equal only when their
// bytes are (it passes over those two marks alone).
bool IsPlainText(std::string_view S) {
  for (const char c : S)
    if (c < 0x20 || c > 0x7E || c == '-' || c == '\'') return false;
  return true;
}

}  // namespace tblsearch

// A quick answer to equality from the bytes alone. No value means the bytes cannot decide and the
// caller must go through CompareWithRecord, as with NULLs, other field types, or differing texts
// where case or special characters may still make them equal.
std::optional<bool> TQorSearchOperations::TextsEqualWithoutCollation(const TSearchOperation& Operation,
                                                                     std::uint8_t Options,
                                                                     const std::uint8_t* Record) const {
  const TQorDataManager& dm = Manager;
  const std::int32_t f = Operation.FieldNo;
  if (f < 0) return std::nullopt;
  const FieldHeaderType& h = dm.FieldHeaders[std::size_t(f)];
  if (h.DataType != ftString) return std::nullopt;
  const std::uint8_t* value = Operation.Value.data();
  if (IsNullFlagSet(value + dm.NullFlagsOffset, f) || IsNullFlagSet(Record + dm.NullFlagsOffset, f))
    return std::nullopt;
  const std::string_view sa = StoredText(value + dm.FieldOffsets[std::size_t(f)], h.Size);
  std::string_view sb = StoredText(Record + dm.FieldOffsets[std::size_t(f)], h.Size);
  // A prefix compare looks at as many bytes of the record's text as the value has.
  if (PartialFor(Operation, Options) && sb.size() > sa.size()) sb = sb.substr(0, sa.size());
  // Equal bytes are equal under either case rule, so this needs no look at the options.
  if (sa == sb) return true;
  // Differing bytes prove a difference only when case counts and both texts are plain: "A" and "a"
  // may still be equal in a case-insensitive search.
  if (!(Options & FilterCaseInsensitive) && IsPlainText(sa) && IsPlainText(sb)) return false;
  return std::nullopt;
}

bool TQorSearchOperations::IsRecordMatches(const TSearchOperation& Operation, std::uint8_t Options,
                                           const std::uint8_t* Record) {
  if (Operation.Operator == soLike || Operation.Operator == soNotLike) {
    // NULL has no text: it matches neither.
    if (Operation.FieldNo < 0 || IsFieldNull(Record, Operation.FieldNo)) return false;
    const bool m = LikeOf(Manager, Operation, Options, Record);
    return Operation.Operator == soLike ? m : !m;
  }
  if (Operation.Operator == soEqual || Operation.Operator == soNotEqual)
    if (const std::optional<bool> same = TextsEqualWithoutCollation(Operation, Options, Record))
      return *same == (Operation.Operator == soEqual);
  const int c = CompareWithRecord(Operation, Options, PartialFor(Operation, Options), Record);
  switch (Operation.Operator) {
    case soEqual: return c == 0;
    case soNotEqual: return c != 0;
    // The tests look reversed because the sign is that of the value against the record: a record
    // is less than or equal to the value when the value is not below it.
    case soLessOrEqual: return c >= 0;
    case soGreaterOrEqual: return c <= 0;
    case soLess: return c > 0;
    case soGreater: return c < 0;
    default:
      throw Exception("TQorDataSet.IsRecordMatches - Unsupported search operation in TQorDataSet.IsRecordMatches");
  }
}

// Records come in record number order from a pass and in index order from an index, so a caller
// may not count on either. Count is set in both cases.
void TQorSearchOperations::GetMatchedRecordsArray(const TSearchOperation& Operation, std::uint8_t Options,
                                                  std::int32_t& Count, std::vector<std::int32_t>& Records,
                                                  bool CountOnly) {
  TQorDataManager& dm = Manager;
  const std::int32_t n = dm.TableHeader.RecordCount;
  Records.clear();
  const bool partial = PartialFor(Operation, Options);
  // A prefix compare does not follow the collated order of whole texts ("ABC" sorts
  // between "abc" and "abcd"), so its matches need not stand together in an index:
  // such a condition is answered by a pass over the records.
  const bool prefixOfText =
      partial && Operation.FieldNo >= 0 && IsTextType(dm.FieldHeaders[std::size_t(Operation.FieldNo)].DataType);
  // The empty second argument admits only an index without descending fields, since the binary
  // search below expects ascending entries.
  const std::int32_t indexNo =
      UseIndexes && !prefixOfText ? FindIndexByFields(Operation.FieldName, "", !(Options & FilterCaseInsensitive)) : -1;
  if (indexNo < 0) {
    for (std::int32_t r = 0; r < n; ++r)
      if (IsRecordMatches(Operation, Options, dm.RecordsCache->GetRecordPtr(r))) Records.push_back(r);
    Count = std::int32_t(Records.size());
    return;
  }
  // Reached only when an index was found; without one the pass above has already answered LIKE.
  // FlagMatchedRecords therefore keeps LIKE away from this method.
  if (Operation.Operator == soLike || Operation.Operator == soNotLike)
    throw Exception(
        "TQorDataSet.GetMatchedRecordsArray - Like operator is not supported in GetMatchedRecordsArray procedure.");
  // An index may not have been built yet; its array is read only after this.
  if (!dm.IndexBuilt[std::size_t(indexNo)]) dm.BuildIndex(indexNo, 0);
  const TaaIntArray& order = *dm.IndexArrays[std::size_t(indexNo)];
  auto cmp = [&](std::int32_t Position) {
    return CompareWithRecord(Operation, Options, partial,
                             dm.RecordsCache->GetRecordPtr(order.Items[std::size_t(Position)]));
  };
  // The place: the first entry not below the search value (n: beyond the end).
  std::int32_t lo = 0, hi = n;
  if (Operation.FieldNo < 0 && dm.IsRowIdKey(indexNo, 1))
    lo = hi = dm.RowIdLowerBound(order.Items.data(), n, Load<std::uint32_t>(Operation.Value.data() + dm.DataSize));
  // Finds the first entry not below the value. With entries 10, 20, 20, 30 and the value 20, lo
  // ends at 1; with 25 it ends at 3, where no entry is equal. For a row identity key lo and hi
  // already meet and the loop does not run.
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (cmp(mid) > 0) lo = mid + 1;
    else hi = mid;
  }
  const std::int32_t p = lo;
  const bool equal = p < n && cmp(p) == 0;
  // f and l enclose the run of equal entries, 1 and 2 in the example above. The run is walked one
  // entry at a time, so a value with many duplicates costs as many compares.
  std::int32_t f = p, l = p;
  if (equal)
    while (l + 1 < n && cmp(l + 1) == 0) ++l;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;  // [from, to)
  // The end of each range is exclusive. For the value 20 in 10, 20, 20, 30, soLess takes [0, 1),
  // soLessOrEqual [0, 3), soGreater [3, 4), and soNotEqual both outer ranges, 2 records in all.
  switch (Operation.Operator) {
    case soEqual:
      if (equal) ranges.push_back({f, l + 1});
      break;
    case soLess: ranges.push_back({0, equal ? f : p}); break;
    case soLessOrEqual: ranges.push_back({0, equal ? l + 1 : p}); break;
    case soGreater: ranges.push_back({equal ? l + 1 : p, n}); break;
    case soGreaterOrEqual: ranges.push_back({equal ? f : p, n}); break;
    case soNotEqual:
      if (!equal) {
        ranges.push_back({0, n});
      } else {
        ranges.push_back({0, f});
        ranges.push_back({l + 1, n});
      }
      break;
    default:
      throw Exception("TQorDataSet.IsRecordMatches - Unsupported search operation in TQorDataSet.IsRecordMatches");
  }
  Count = 0;
  for (const auto& [from, to] : ranges) Count += std::max(to - from, 0);
  if (CountOnly) {
    // After an index search, Records has the right size but holds zeros and not record numbers.
    // Only its size and Count may be used when CountOnly is set.
    Records.resize(std::size_t(Count));
    return;
  }
  for (const auto& [from, to] : ranges)
    for (std::int32_t i = from; i < to; ++i) Records.push_back(order.Items[std::size_t(i)]);
}

// Sets the bits of matching records and clears none, so bits already set in Bits stay set and a
// clean result needs an empty array. With no records Bits is left untouched.
void TQorSearchOperations::FlagMatchedRecords(const TSearchOperation& Operation, std::uint8_t Options,
                                              TBitsArray& Bits) {
  const std::int32_t n = Manager.TableHeader.RecordCount;
  if (n <= 0) return;
  // LIKE always goes by a pass here, because GetMatchedRecordsArray throws for it once an index
  // fits the field.
  if (Operation.Operator == soLike || Operation.Operator == soNotLike) {
    for (std::int32_t r = 0; r < n; ++r)
      if (IsRecordMatches(Operation, Options, Manager.RecordsCache->GetRecordPtr(r))) Bits.SetItem(r, 1);
    return;
  }
  std::int32_t count = 0;
  std::vector<std::int32_t> records;
  GetMatchedRecordsArray(Operation, Options, count, records, false);
  for (std::int32_t r : records) Bits.SetItem(r, 1);
}

// Returns the first index whose leading fields are the wanted ones in the same order, or -1. An
// index may have more fields than asked for: one on City and Name also serves a search by City.
std::int32_t TQorSearchOperations::FindIndexByFields(const std::string& Fields, const std::string& DescFields,
                                                     bool CaseSensitive) {
  const TQorDataManager& dm = Manager;
  if (!dm.Opened || Fields.empty()) return -1;
  const std::vector<std::string> wanted = FieldNames(Fields);
  if (wanted.empty()) return -1;
  auto nameOf = [&](std::int32_t F) {
    // A negative field number in an index is the row identity, which has a name in the table
    // header but no field header.
    if (F < 0) return dm.TableHeader.IdFieldName;
    return std::size_t(F) < dm.FieldHeaders.size() ? dm.FieldHeaders[std::size_t(F)].Name : std::string();
  };
  for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) {
    const IndexHeaderType& h = dm.IndexHeaders[i];
    // The second test keeps the loops below, which run up to FieldCount, inside the Fields array.
    if (h.FieldCount < std::int32_t(wanted.size()) || std::int32_t(h.Fields.size()) < h.FieldCount) continue;
    bool same = true, allText = true;
    for (std::size_t j = 0; j < wanted.size() && same; ++j) {
      const std::int32_t f = h.Fields[j];
      same = LowerNames(nameOf(f)) == LowerNames(wanted[j]);
      allText = allText && f >= 0 && std::size_t(f) < dm.FieldHeaders.size() &&
          IsTextType(dm.FieldHeaders[std::size_t(f)].DataType);
    }
    if (!same) continue;
    if (allText) {
      // Every leading field sorts by the case rule asked for, so a search in the
      // index finds what a pass over the records finds.
      bool caseFits = true;
      for (std::size_t j = 0; j < wanted.size(); ++j) {
        const bool ci = h.AllCaseInsensitive || BitOf(h.CaseInsensitive, std::int32_t(j));
        caseFits = caseFits && ci == !CaseSensitive;
      }
      if (!caseFits) continue;
    }
    // "*" accepts any direction. Otherwise the descending fields of the whole index, not just the
    // wanted ones, are joined with semicolons and must equal DescFields exactly, case included: an
    // index on City ascending and Name descending gives "Name" and is passed over when DescFields
    // is empty.
    if (DescFields != "*") {
      std::string desc;
      for (std::int32_t j = 0; j < h.FieldCount; ++j) {
        if (h.Fields[std::size_t(j)] < 0) continue;
        // AllDescending overrides the bits of the single fields. Without it, a field whose bit is
        // missing counts as descending, because BitOf answers false there.
        if (!h.AllDescending && BitOf(h.Ascending, j)) continue;
        if (!desc.empty()) desc += ';';
        desc += nameOf(h.Fields[std::size_t(j)]);
      }
      if (desc != DescFields) continue;
    }
    return std::int32_t(i);
  }
  return -1;
}
