// Index definitions, the key order, sorting and positions of TQorDataManager.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/common/ByteOrder.h"
#include "db/common/ETblEngine_Collation.h"
#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_KeyCache.h"
#include "db/engine/ETblEngine_Kept.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/Locale.h"
#include "platform/core/Threads.h"
#include "platform/rtl/DB.h"
#include "platform/core/ScopeGuard.h"

namespace tblindexes {

constexpr std::size_t MaxIndexNameLength = 253;
constexpr std::size_t MaxShortIndexNameLength = 20;
// A ".idx" up to this size is read in one piece when loaded (one array of 4 bytes per
// record and index: 64 MiB hold eight indexes of two million records).
constexpr std::int64_t MaxWholeIndexFileRead = 64 << 20;

constexpr std::uint8_t OptionBit(TIndexOption Option) { return std::uint8_t(1u << Option); }

bool IsKeyType(std::uint8_t Type) { return IsIndexableType(Type); }

using dbcommon::Load;

template <class T>
int Order(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// NaN is one value, below every number.
int OrderDoubles(double A, double B) {
  const bool na = std::isnan(A), nb = std::isnan(B);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return Order(A, B);
}

std::string_view FieldText(const std::uint8_t* P, std::int32_t Size) {
  const char* s = reinterpret_cast<const char*>(P);
  return {s, ::strnlen(s, std::size_t(Size))};
}

std::u16string FieldWideText(const std::uint8_t* P, std::int32_t Size) {
  std::u16string out;
  for (std::int32_t i = 0; i + 1 < Size; i += 2) {
    char16_t c = char16_t(P[i] | (P[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::string Lower(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return S;
}

std::vector<std::string> SplitNames(const std::string& Text) {
  TStringList list;
  SplitFieldList(Text, list);
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
  return out;
}

bool HasName(const std::vector<std::string>& Names, const std::string& Name) {
  const std::string n = Lower(Name);
  return std::any_of(Names.begin(), Names.end(), [&](const std::string& x) { return Lower(x) == n; });
}

// Keeps a cache page from reuse while a pointer into it is held.
class TPageLockGuard {
public:
  TPageLockGuard(TaaRecordsArray& Cache, std::int32_t RecNo) : Cache_(Cache), RecNo_(RecNo) {
    Cache_.LockRecordPage(RecNo_);
  }
  ~TPageLockGuard() {
    try {
      Cache_.UnlockRecordPage(RecNo_);
    } catch (...) {
      // Its only refusal is a page already unloaded: nothing is left locked.
    }
  }
  TPageLockGuard(const TPageLockGuard&) = delete;
  TPageLockGuard& operator=(const TPageLockGuard&) = delete;

private:
  TaaRecordsArray& Cache_;
  std::int32_t RecNo_;
};

}  // namespace tblindexes

using namespace tblindexes;

namespace tblindexes {

// The two sides of a key compare: where a key field's bytes are, whether it is NULL,
// the row identity. TRecordSide reads a record image; TKeySide a compact key entry of
// KeyEntries, with texts in its pool.
struct TRecordSide {
  const TQorDataManager& Dm;
  const std::uint8_t* P;
  bool IsNull(std::int32_t, std::int32_t F) const { return IsNullFlagSet(P + Dm.NullFlagsOffset, F); }
  const std::uint8_t* Value(std::int32_t, std::int32_t F) const { return P + Dm.FieldOffsets[std::size_t(F)]; }
  std::string_view Text(std::int32_t J, std::int32_t F, std::int32_t Size) const {
    return FieldText(Value(J, F), Size);
  }
  std::string_view Raw(std::int32_t J, std::int32_t F, std::int32_t Size) const {
    return {reinterpret_cast<const char*>(Value(J, F)), std::size_t(std::max(Size, 0))};
  }
  std::uint32_t RowId() const { return Load<std::uint32_t>(P + Dm.DataSize); }
};

// Per key field a slot of a NULL byte and 8 bytes: the value itself, or for a text its
// offset in the pool (48 bits) and length (16 bits: a field is shorter than 64 KiB).
constexpr std::size_t KeySlot = 9;

struct TKeyEntries {
  std::vector<std::uint8_t> Entries;
  std::vector<char> Pool;
  std::size_t Stride = 0;
};

struct TKeySide {
  const TKeyEntries& Keys;
  const std::uint8_t* P;
  bool IsNull(std::int32_t J, std::int32_t) const { return P[std::size_t(J) * KeySlot] != 0; }
  const std::uint8_t* Value(std::int32_t J, std::int32_t) const { return P + std::size_t(J) * KeySlot + 1; }
  std::string_view Text(std::int32_t J, std::int32_t, std::int32_t) const {
    const std::uint64_t v = Load<std::uint64_t>(Value(J, 0));
    return {Keys.Pool.data() + (v & 0xFFFFFFFFFFFFull), std::size_t(v >> 48)};
  }
  std::string_view Raw(std::int32_t J, std::int32_t F, std::int32_t Size) const { return Text(J, F, Size); }
  std::uint32_t RowId() const { return Load<std::uint32_t>(P + Keys.Stride - 4); }
};

bool IsPooledKeyType(std::uint8_t Type) { return Type == ftString || Type == ftWideString; }

// Copies the key parts of Record for Index into Entry (Keys.Stride bytes: per key field a
// slot of a NULL byte and 8 bytes, then the row identity), each text into Keys.Pool at the
// bytes it holds (an 8-bit text up to its end, a wide text up to its first NUL character,
// where its reader stops), not its declared width.
void CopyKeyEntry(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                  TKeyEntries& Keys, std::uint8_t* Entry) {
  std::memcpy(Entry + Keys.Stride - 4, Record + Dm.DataSize, 4);
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f < 0) continue;
    std::uint8_t* slot = Entry + std::size_t(j) * KeySlot;
    slot[0] = IsNullFlagSet(Record + Dm.NullFlagsOffset, f) ? 1 : 0;
    if (slot[0]) continue;
    const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(f)];
    const std::uint8_t* value = Record + Dm.FieldOffsets[std::size_t(f)];
    if (!IsPooledKeyType(h.DataType)) {
      std::memcpy(slot + 1, value, std::size_t(std::clamp(h.Size, 0, 8)));
      continue;
    }
    std::size_t size = 0;
    if (h.DataType == ftString) {
      size = FieldText(value, h.Size).size();
    } else {
      while (std::int32_t(size) + 1 < h.Size && (value[size] | value[size + 1]) != 0) size += 2;
    }
    size = std::min<std::size_t>(size, 0xFFFF);
    const std::uint64_t place = std::uint64_t(Keys.Pool.size()) | (std::uint64_t(size) << 48);
    Keys.Pool.insert(Keys.Pool.end(), value, value + size);
    std::memcpy(slot + 1, &place, 8);
  }
}

bool IsCaseInsensitiveKey(const IndexHeaderType& Index, std::int32_t J) {
  return ((Index.CaseInsensitive[std::size_t(J / 8)] >> (J % 8)) & 1) || Index.AllCaseInsensitive;
}

// FixedA, when given, holds per key field the prepared text of A for 8-bit text fields
// (empty where A is NULL or the field is no such text): A is one record compared
// against many.
template <class Side>
int CompareKeySides(const TQorDataManager& Dm, const IndexHeaderType& Index, const Side& A, const Side& B,
                    std::optional<TCollatedFixedText>* FixedA = nullptr) {
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f == -1) {
      int c = Order(A.RowId(), B.RowId());
      if (c) return c;
      continue;
    }
    const bool ci = IsCaseInsensitiveKey(Index, j);
    const bool desc = !((Index.Ascending[std::size_t(j / 8)] >> (j % 8)) & 1) || Index.AllDescending;
    const bool nullA = A.IsNull(j, f), nullB = B.IsNull(j, f);
    int c = 0;
    if (nullA || nullB) {
      c = nullA == nullB ? 0 : (nullA ? -1 : 1);
    } else {
      const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(f)];
      switch (h.DataType) {
        case ftString: {
          const std::string_view sb = B.Text(j, f, h.Size);
          if (FixedA && FixedA[j]) {
            c = FixedA[j]->CompareTo(sb);
          } else {
            const std::string_view sa = A.Text(j, f, h.Size);
            c = ci ? CompareTextCollated(sa, sb) : CompareStrCollated(sa, sb);
          }
          break;
        }
        case ftWideString: {
          std::string_view ra = A.Raw(j, f, h.Size), rb = B.Raw(j, f, h.Size);
          std::u16string wa = FieldWideText(reinterpret_cast<const std::uint8_t*>(ra.data()), std::int32_t(ra.size()));
          std::u16string wb = FieldWideText(reinterpret_cast<const std::uint8_t*>(rb.data()), std::int32_t(rb.size()));
          c = CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | (ci ? NORM_IGNORECASE : 0), wa, wb) - 2;
          break;
        }
        default: {
          const std::uint8_t* a = A.Value(j, f);
          const std::uint8_t* b = B.Value(j, f);
          switch (h.DataType) {
            case ftSmallint: c = Order(Load<std::int16_t>(a), Load<std::int16_t>(b)); break;
            case ftInteger:
            case ftTime: c = Order(Load<std::int32_t>(a), Load<std::int32_t>(b)); break;
            case ftLargeint: c = Order(Load<std::int64_t>(a), Load<std::int64_t>(b)); break;
            case ftWord: c = Order(Load<std::uint16_t>(a), Load<std::uint16_t>(b)); break;
            case ftBoolean: c = (a[0] != 0) == (b[0] != 0) ? 0 : (a[0] ? 1 : -1); break;
            case ftFloat:
            case ftCurrency: c = OrderDoubles(Load<double>(a), Load<double>(b)); break;
            case ftDate: c = Order(std::max(Load<std::int32_t>(a), 1), std::max(Load<std::int32_t>(b), 1)); break;
            case ftDateTime: {
              // Whole milliseconds keep the time order the date-time encoding stands for.
              double x = Load<double>(a), y = Load<double>(b);
              c = OrderDoubles(std::isnan(x) ? x : std::round(x), std::isnan(y) ? y : std::round(y));
              break;
            }
            default: c = 0;  // BCD: compared as equal
          }
        }
      }
    }
    if (c) return desc ? -c : c;
  }
  return 0;
}

// The key of a record as text, for a refusal: "1", "'x'", "1, 'x'"; NULL as NULL.
std::string KeyText(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record) {
  std::string out;
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    if (j) out += ", ";
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f < 0) {
      out += std::to_string(Load<std::uint32_t>(Record + Dm.DataSize));
      continue;
    }
    const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(f)];
    if (IsNullFlagSet(Record + Dm.NullFlagsOffset, f)) {
      out += "NULL";
      continue;
    }
    // A copy with room for the terminator a text reader looks for.
    std::vector<std::uint8_t> bytes(std::size_t(std::max(h.Size, 0)) + 2, 0);
    std::memcpy(bytes.data(), Record + Dm.FieldOffsets[std::size_t(f)], std::size_t(std::max(h.Size, 0)));
    TETblValue v;
    v.DataType = h.DataType;
    v.Size = h.Size;
    v.IsNull = 0;
    v.Data = bytes.data();
    v.Borrowed = 1;
    std::string text;
    try {
      text = GetValueAsString(v);
    } catch (const std::exception&) {
      text = "?";
    }
    out += h.DataType == ftString || h.DataType == ftWideString ? "'" + text + "'" : text;
  }
  return out;
}

// Past this the sort compares the records in the cache instead of copies of their keys.
constexpr std::uint64_t MaxSortKeyBytes = std::uint64_t(256) << 20;

// Fills Keys with the key parts of every record of Dm for Index; false (Keys then
// partly filled) when they would take more than MaxSortKeyBytes.
bool CopySortKeys(const TQorDataManager& Dm, const IndexHeaderType& Index, TaaRecordsArray& Cache, TKeyEntries& Keys) {
  const std::int32_t n = Dm.TableHeader.RecordCount;
  Keys.Stride = std::size_t(Index.FieldCount) * KeySlot + 4;
  if (std::uint64_t(n) * Keys.Stride > MaxSortKeyBytes) return false;
  Keys.Entries.resize(std::size_t(n) * Keys.Stride);
  for (std::int32_t r = 0; r < n; ++r) {
    CopyKeyEntry(Dm, Index, Cache.GetRecordPtr(r), Keys, Keys.Entries.data() + std::size_t(r) * Keys.Stride);
    if (Keys.Pool.size() > MaxSortKeyBytes) return false;
  }
  return true;
}

// The whole key of every record as bytes (TIndexKeyCache::AppendWholeKey), for a sort
// that compares two keys as one run of bytes instead of field by field, each text
// through the collation. Per record its first 8 bytes (big-endian, zeros after a
// shorter key), so most compares read nothing else, and where the key lies in Pool.
struct TByteKey {
  std::uint64_t Prefix;
  std::uint32_t At;
  std::uint32_t Size;
};

struct TByteKeys {
  std::vector<TByteKey> Entries;
  std::string Pool;
};

// Byte order, a key that is the start of another first; no whole key is the start of
// another, so the result is the key compare's.
int CompareByteKeys(const TByteKeys& Keys, const TByteKey& A, const TByteKey& B) {
  if (A.Prefix != B.Prefix) return A.Prefix < B.Prefix ? -1 : 1;
  // Equal prefixes: a key of at most 8 bytes is the start of the other (or the same).
  if (A.Size > 8 && B.Size > 8) {
    const int c = std::memcmp(Keys.Pool.data() + A.At + 8, Keys.Pool.data() + B.At + 8, std::min(A.Size, B.Size) - 8);
    if (c) return c < 0 ? -1 : 1;
  }
  return Order(A.Size, B.Size);
}

// Fills Keys with every record's whole key for Index; false when a key field has no
// byte form or the keys would take more than MaxSortKeyBytes.
// The bytes of a record a key of Index reads: the NULL flags, the row identity and each
// key field's slot (up to the next field's, a text's up to its end).
std::vector<TRecordPart> KeyParts(const TQorDataManager& Dm, const IndexHeaderType& Index) {
  std::vector<TRecordPart> parts{{Dm.NullFlagsOffset, Dm.NullFlagsSize, false}};
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f < 0) {
      parts.push_back({Dm.DataSize, 4, false});
      continue;
    }
    const std::int32_t at = Dm.FieldOffsets[std::size_t(f)];
    std::int32_t end = Dm.DataSize;
    for (const std::int32_t other : Dm.FieldOffsets)
      if (other > at) end = std::min(end, other);
    parts.push_back({at, end - at, Dm.FieldHeaders[std::size_t(f)].DataType == ftString});
  }
  return parts;
}

// Hold: the read layer keeps the blocks read (the rows are read through the index next).
bool MakeByteKeys(const TQorDataManager& Dm, const IndexHeaderType& Index, TaaRecordsArray& Cache, TByteKeys& Keys,
                  bool Hold) {
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f >= 0 && Dm.FieldHeaders[std::size_t(f)].DataType == ftWideString) return false;
  }
  const std::int32_t n = Dm.TableHeader.RecordCount;
  if (std::uint64_t(n) * sizeof(TByteKey) > MaxSortKeyBytes) return false;
  Keys.Entries.resize(std::size_t(n));
  TTextKeyMemo texts;
  // Only the key's bytes of each record are unpacked: a wide record is mostly bytes
  // the key never reads.
  const std::vector<TRecordPart> parts = KeyParts(Dm, Index);
  std::vector<std::uint8_t> scratch(std::size_t(Dm.RecordSize));
  for (std::int32_t r = 0; r < n; ++r) {
    const std::size_t at = Keys.Pool.size();
    if (!TIndexKeyCache::AppendWholeKey(Dm, Index, Cache.ReadRecordParts(r, parts, scratch.data(), Hold), Keys.Pool,
                                        texts))
      return false;
    const std::size_t size = Keys.Pool.size() - at;
    if (Keys.Pool.size() > MaxSortKeyBytes) return false;
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k) prefix = prefix << 8 | (k < size ? std::uint8_t(Keys.Pool[at + k]) : 0u);
    Keys.Entries[std::size_t(r)] = {prefix, std::uint32_t(at), std::uint32_t(size)};
    // Room for the rest at the size the first keys took: the pool then grows by no
    // copies of itself, each into fresh memory.
    if (r == 255 && n > 256)
      Keys.Pool.reserve(std::size_t(
          std::min<std::uint64_t>(MaxSortKeyBytes, std::uint64_t(Keys.Pool.size()) * std::uint64_t(n) / 256 * 9 / 8)));
  }
  return true;
}

// Sorts the first N entries of Items (record numbers) by Compare(KeyOf(record),
// KeyOf(pivot)): a quicksort whose larger side loops and smaller one recurses, so the
// stack stays logarithmic. Pin(record) holds what the pivot's key needs while others
// are read; LevelDone(upper bound) follows each finished level. Equal keys keep the
// places this sort gives them, as stored index arrays have them: any key form that
// compares alike gives the same array.
template <class KeyOf, class Compare, class Pin, class LevelDone>
void SortIndexItems(TaaIntArray& A, std::int32_t N, KeyOf&& Key, Compare&& Cmp, Pin&& PinPivot, LevelDone&& Level) {
  auto sort = [&](auto& self, std::int32_t lo, std::int32_t hi) -> void {
    const std::int32_t top = hi;
    while (lo < hi) {
      std::int32_t i = lo, j = hi;
      {
        const std::int32_t pivotRec = A.Items[std::size_t((lo + hi) / 2)];
        [[maybe_unused]] const auto pin = PinPivot(pivotRec);
        const auto p = Key(pivotRec);
        do {
          while (i < N - 1 && Cmp(Key(A.Items[std::size_t(i)]), p) < 0) ++i;
          while (j > 0 && Cmp(Key(A.Items[std::size_t(j)]), p) > 0) --j;
          if (i <= j) {
            std::swap(A.Items[std::size_t(i)], A.Items[std::size_t(j)]);
            ++i;
            --j;
          }
        } while (i <= j);
      }
      if (lo < j && j == hi) throw Exception("TQorDataManager.BuildIndex - Sorting error");
      if (j - lo < hi - i) {
        if (lo < j) self(self, lo, j);
        lo = i;
      } else {
        if (i < hi) self(self, i, hi);
        hi = j;
      }
    }
    Level(top);
  };
  sort(sort, 0, N - 1);
}

}  // namespace tblindexes

bool GroupRecordsByKey(TQorDataManager& Dm, const std::string& FieldNames, std::vector<TKeyGroup>& Groups) {
  std::vector<std::int32_t> Fields;
  for (const std::string& name : SplitNames(FieldNames)) {
    if (Lower(name) == Lower(Dm.TableHeader.IdFieldName)) {
      Fields.push_back(-1);
      continue;
    }
    const std::int32_t f = Dm.InternalGetFieldNo(name, false);
    if (f < 0 || !IsKeyType(Dm.FieldHeaders[std::size_t(f)].DataType)) return false;
    Fields.push_back(f);
  }
  if (Fields.empty()) return false;
  IndexHeaderType index;
  index.Name = "$_GROUPS";
  index.FieldCount = std::int32_t(Fields.size());
  index.Fields = Fields;
  index.Ascending.assign((Fields.size() + 7) / 8, 0xFF);
  index.CaseInsensitive.assign((Fields.size() + 7) / 8, 0);
  for (const std::int32_t f : Fields)
    if (f >= 0 &&
        (std::size_t(f) >= Dm.FieldHeaders.size() || Dm.FieldHeaders[std::size_t(f)].DataType == ftWideString))
      return false;
  // The key's parts and the row identity: the last row of a group is the one of the
  // greatest identity.
  std::vector<TRecordPart> parts = tblindexes::KeyParts(Dm, index);
  parts.push_back({Dm.DataSize, 4, false});
  std::vector<std::uint8_t> scratch(std::size_t(Dm.RecordSize));
  TTextKeyMemo texts;
  // Keys by their bytes; the groups' numbers in the order first seen.
  std::unordered_map<std::string, std::size_t> seen;
  std::vector<TKeyGroup> found;
  std::string key;
  TaaRecordsArray& cache = *Dm.RecordsCache;
  const std::int32_t n = Dm.TableHeader.RecordCount;
  for (std::int32_t r = 0; r < n; ++r) {
    const std::uint8_t* record = cache.ReadRecordParts(r, parts, scratch.data(), false);
    key.clear();
    if (!TIndexKeyCache::AppendWholeKey(Dm, index, record, key, texts)) return false;
    std::uint32_t id = 0;
    std::memcpy(&id, record + Dm.DataSize, 4);
    auto [at, fresh] = seen.try_emplace(key, found.size());
    if (fresh) found.push_back({0, id, r});
    TKeyGroup& g = found[at->second];
    ++g.Rows;
    if (id > g.LastRowId) {
      g.LastRowId = id;
      g.LastRecNo = r;
    }
  }
  std::vector<std::pair<const std::string*, std::size_t>> order;
  order.reserve(seen.size());
  for (const auto& [k, i] : seen) order.emplace_back(&k, i);
  // Byte order, a key that is the start of another first: the whole keys' order.
  std::sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return *A.first < *B.first; });
  Groups.clear();
  Groups.reserve(order.size());
  for (const auto& o : order) Groups.push_back(found[o.second]);
  return true;
}

int TQorDataManager::CompareKeys(const IndexHeaderType& Index, const std::uint8_t* A, const std::uint8_t* B) const {
  return CompareKeySides(*this, Index, TRecordSide{*this, A}, TRecordSide{*this, B});
}

void TQorDataManager::ReportBuildProgress(bool Start, bool Finish, std::int32_t PercentDone) {
  for (TQorDataManagerClient* d : std::vector<TQorDataManagerClient*>(Datasets))
    d->DoBuildIndexesProgress(Start, Finish, PercentDone);
}

void TQorDataManager::BuildIndex(std::int32_t IndexNo, std::int32_t Mode) {
  if (IndexBuilt[std::size_t(IndexNo)]) return;
  if (std::size_t(IndexNo) < SavedArrayHashes.size()) SavedArrayHashes[std::size_t(IndexNo)].clear();
  // A merge below notes where it first changes the array; a sort rewrites it all.
  if (WaitsForAppends(std::size_t(IndexNo))) MergeDeferredAppends(IndexNo);
  else if (WaitsForDeletes(std::size_t(IndexNo))) MergeDeferredDeletes(IndexNo);
  if (IndexBuilt[std::size_t(IndexNo)]) return;
  IndexBuilt[std::size_t(IndexNo)] = 1;
  TaaIntArray& a = *IndexArrays[std::size_t(IndexNo)];
  a.Changed(0);
  const std::int32_t n = TableHeader.RecordCount;
  a.SetCount(n);
  if (n == 0) return;
  const IndexHeaderType& index = IndexHeaders[std::size_t(IndexNo)];
  for (std::int32_t i = 0; i < n; ++i) a.Items[std::size_t(i)] = i;
  TaaRecordsArray& cache = *RecordsCache;
  const bool progress = !SuppressProgress && Mode == 1;
  if (progress) ReportBuildProgress(true, false, 0);
  // The key parts of every record, copied apart in record order: a sort comparing
  // records in the cache would load their pages at random, again and again, once the
  // table outgrows the cache. Each key is taken at the size of what it holds: as one
  // run of bytes where every key field has a byte form, else field by field with each
  // text at its length.
  // A failure (a record that cannot be read) leaves the index unbuilt, not half sorted.
  const auto unbuilt = core::OnScopeFailure([&] { IndexBuilt[std::size_t(IndexNo)] = 0; });
  // A level is done: its upper bound tells how far the sort has come.
  auto level = [&](std::int32_t Top) {
    if (progress && n >= 2) ReportBuildProgress(false, false, std::int32_t(std::int64_t(Top) * 100 / (n - 1)));
  };
  auto noPin = [](std::int32_t) { return 0; };
  TByteKeys bytes;
  // A temporary index is made for the rows to be read through it at once: the blocks
  // its keys are read from stay in the read layer for that. Any other build reads each
  // block once for itself.
  const bool hold = index.Name.rfind('$', 0) == 0;
  if (MakeByteKeys(*this, index, cache, bytes, hold)) {
    SortIndexItems(
        a, n, [&](std::int32_t Rec) { return &bytes.Entries[std::size_t(Rec)]; },
        [&](const TByteKey* A, const TByteKey* B) { return CompareByteKeys(bytes, *A, *B); }, noPin, level);
  } else {
    bytes = TByteKeys{};
    TKeyEntries keys;
    if (CopySortKeys(*this, index, cache, keys)) {
      SortIndexItems(
          a, n, [&](std::int32_t Rec) { return keys.Entries.data() + std::size_t(Rec) * keys.Stride; },
          [&](const std::uint8_t* A, const std::uint8_t* B) {
            return CompareKeySides(*this, index, TKeySide{keys, A}, TKeySide{keys, B});
          },
          noPin, level);
    } else {
      keys = TKeyEntries{};
      // Through the cache the pivot's page must stay while others are loaded.
      SortIndexItems(
          a, n, [&](std::int32_t Rec) { return cache.GetRecordPtr(Rec); },
          [&](const std::uint8_t* A, const std::uint8_t* B) { return CompareKeys(index, A, B); },
          [&](std::int32_t Rec) { return std::make_unique<TPageLockGuard>(cache, Rec); }, level);
    }
  }
  if (progress) ReportBuildProgress(false, true, 100);
}

void TQorDataManager::MergeDeferredAppends(std::int32_t IndexNo) {
  const std::size_t ix = std::size_t(IndexNo);
  const std::int32_t from = IndexMergeFrom[ix];
  // Whatever happens below, the mark is spent: an index left unbuilt is sorted whole.
  IndexMergeFrom[ix] = -1;
  TaaIntArray& a = *IndexArrays[ix];
  const std::int32_t n = TableHeader.RecordCount;
  if (from > n || a.Count != from) return;
  // Up to this many, each is searched for and inserted as an insert would have.
  constexpr std::int32_t OneByOne = 32;
  TIndexKeyCache* keys = n - from > OneByOne ? KeyCacheFor(IndexNo) : nullptr;
  if (!keys) {
    for (std::int32_t r = from; r < n; ++r) a.Insert(SearchKeyPosition(IndexNo, nullptr, r, a.Count, r), r);
    IndexBuilt[ix] = 1;
    return;
  }
  const IndexHeaderType& index = IndexHeaders[ix];
  auto slotOf = [&](std::int32_t Rec) {
    const std::uint8_t* slot = keys->Find(Rec);
    if (slot) return slot;
    std::uint8_t* fresh = keys->Take(Rec);
    TIndexKeyCache::MakeKey(*this, index, RecordsCache->GetRecordPtr(Rec), fresh, KeyScratch, KeyTextMemo);
    return const_cast<const std::uint8_t*>(fresh);
  };
  // The records decide where the keys do not; one is copied, as reading the other may
  // let the cache drop its page.
  auto order = [&](std::int32_t X, std::int32_t Y) {
    bool decided = false;
    const int c = TIndexKeyCache::Compare(slotOf(X), slotOf(Y), decided);
    if (decided) return c;
    const std::uint8_t* p = RecordsCache->GetRecordPtr(X);
    KeySearchImage.assign(p, p + RecordSize);
    return CompareKeys(index, KeySearchImage.data(), RecordsCache->GetRecordPtr(Y));
  };
  // Each added record with its slot and the eight key bytes that follow the start all
  // the added keys share: most comparisons end on those, without touching the slots
  // (a cache miss each in a large table). The bytes lie within every key, so where
  // they differ, the slots' bytes differ first there too and decide the same way.
  struct TAdded {
    std::uint64_t Prefix;
    const std::uint8_t* Slot;
    std::int32_t Rec;
  };
  std::vector<TAdded> entries(std::size_t(n - from));
  for (std::int32_t r = from; r < n; ++r) entries[std::size_t(r - from)] = {0, slotOf(r), r};
  const std::uint8_t* first = entries[0].Slot;
  std::size_t common = first[1], shortest = first[1];
  for (const TAdded& e : entries) {
    shortest = std::min<std::size_t>(shortest, e.Slot[1]);
    common = std::min(common, shortest);
    std::size_t k = 0;
    while (k < common && e.Slot[2 + k] == first[2 + k]) ++k;
    common = k;
  }
  const std::size_t window = std::min<std::size_t>(8, shortest - common);
  for (TAdded& e : entries)
    for (std::size_t k = 0; k < 8; ++k) e.Prefix = e.Prefix << 8 | (k < window ? e.Slot[2 + common + k] : 0);
  // Equal keys keep the order they were appended in, after the equal ones already there.
  std::sort(entries.begin(), entries.end(), [&](const TAdded& X, const TAdded& Y) {
    if (X.Prefix != Y.Prefix) return X.Prefix < Y.Prefix;
    const int c = order(X.Rec, Y.Rec);
    return c != 0 ? c < 0 : X.Rec < Y.Rec;
  });
  std::vector<std::int32_t> added(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) added[k] = entries[k].Rec;
  std::vector<TAdded>().swap(entries);
  std::vector<std::int32_t> merged;
  merged.reserve(std::size_t(n));
  const std::int32_t* old = a.Items.data();
  // The entries in front of the first added one stay where they are.
  std::int32_t firstAdded = -1;
  auto addAt = [&](std::int32_t R) {
    if (firstAdded < 0) firstAdded = std::int32_t(merged.size());
    merged.push_back(R);
  };
  if (from <= 8 * (n - from)) {
    // Few entries against many added ones: one pass over both.
    std::int32_t i = 0;
    for (std::int32_t r : added) {
      while (i < from && order(old[i], r) <= 0) merged.push_back(old[i++]);
      addAt(r);
    }
    merged.insert(merged.end(), old + i, old + from);
  } else {
    // Many entries: each added one is searched for among them, from the last one's place on.
    std::int32_t last = 0;
    for (std::int32_t r : added) {
      const std::int32_t at = std::max(SearchKeyPosition(IndexNo, nullptr, r, from, -1), last);
      merged.insert(merged.end(), old + last, old + at);
      addAt(r);
      last = at;
    }
    merged.insert(merged.end(), old + last, old + from);
  }
  a.Changed(firstAdded);
  a.SetCount(n);
  std::copy(merged.begin(), merged.end(), a.Items.data());
  IndexBuilt[ix] = 1;
}

void TQorDataManager::MergeDeferredDeletes(std::int32_t IndexNo) {
  const std::size_t ix = std::size_t(IndexNo);
  IndexDeletesWait[ix] = 0;
  const auto endRun = core::OnScopeExit([this] { EndDeleteRunIfIdle(); });
  TaaIntArray& a = *IndexArrays[ix];
  a.Changed(0);  // the entries are renumbered
  const std::int32_t then = std::int32_t(DeleteRunNumbers.size());
  // Anything else is left unbuilt, and sorted whole.
  if (a.Count != then) return;
  std::int32_t kept = 0;
  for (std::int32_t k = 0; k < then; ++k) {
    const std::int32_t r = a.Items[std::size_t(k)];
    if (r < 0 || r >= then) return;
    const std::int32_t now = DeleteRunNumbers[std::size_t(r)];
    if (now >= 0) a.Items[std::size_t(kept++)] = now;
  }
  if (kept != TableHeader.RecordCount) return;
  a.SetCount(kept);
  IndexBuilt[ix] = 1;
}

void TQorDataManager::RebuildAllIndexes() {
  const bool keep = SuppressProgress;
  SuppressProgress = true;
  {
    const auto restore = core::OnScopeExit([&] { SuppressProgress = keep; });
    for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
      UnbuildIndex(i);
      BuildIndex(std::int32_t(i), std::int32_t(IndexHeaders.size()));
    }
  }
  if (IndexHeaders.size() > 1) ReportBuildProgress(false, true, 100);
}

void TQorDataManager::BuildPendingIndexes(bool KeepAppends, bool KeepDeletes) {
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i)
    if (!(KeepAppends && WaitsForAppends(i)) && !(KeepDeletes && WaitsForDeletes(i))) BuildIndex(std::int32_t(i), 1);
}

bool TQorDataManager::DefersWrites(std::int32_t IndexNo, std::int32_t WriteIndexNo, std::int32_t Count) const {
  if (IndexNo == WriteIndexNo || Count <= SmallTableLimit) return false;
  if (IndexHeaders[std::size_t(IndexNo)].Options & (OptionBit(ixUnique) | OptionBit(ixPrimary))) return false;
  return !IsRowIdKey(IndexNo);
}

void TQorDataManager::UnbuildIndex(std::size_t I) {
  IndexBuilt[I] = 0;
  if (I < SavedArrayHashes.size()) SavedArrayHashes[I].clear();
  if (I < IndexMergeFrom.size()) IndexMergeFrom[I] = -1;
  if (WaitsForDeletes(I)) {
    IndexDeletesWait[I] = 0;
    EndDeleteRunIfIdle();
  }
}

void TQorDataManager::EndDeleteRunIfIdle() {
  if (std::find(IndexDeletesWait.begin(), IndexDeletesWait.end(), 1) != IndexDeletesWait.end()) return;
  std::vector<std::int32_t>().swap(DeleteRunNumbers);
  std::vector<std::int32_t>().swap(DeleteRunOrigins);
}

void TQorDataManager::ForgetDeferredWrites() {
  IndexMergeFrom.clear();
  IndexDeletesWait.clear();
  EndDeleteRunIfIdle();
}

void TQorIndexArrays::push_back(std::unique_ptr<TaaIntArray> Array) {
  Arrays.push_back(std::move(Array));
  Waiting.push_back(-1);
  Hashes.emplace_back();
  Peeked.emplace_back();
}

void TQorIndexArrays::pop_back() {
  Arrays.pop_back();
  Waiting.pop_back();
  Hashes.pop_back();
  Peeked.pop_back();
  if (WaitingCount() == 0) LetImageGo();
}

void TQorIndexArrays::erase(std::size_t I) {
  Arrays.erase(Arrays.begin() + std::ptrdiff_t(I));
  Waiting.erase(Waiting.begin() + std::ptrdiff_t(I));
  Hashes.erase(Hashes.begin() + std::ptrdiff_t(I));
  Peeked.erase(Peeked.begin() + std::ptrdiff_t(I));
  if (WaitingCount() == 0) LetImageGo();
}

void TQorIndexArrays::clear() {
  Arrays.clear();
  Waiting.clear();
  Hashes.clear();
  Peeked.clear();
  LetImageGo();
}

void TQorIndexArrays::DeferToFile(const std::vector<std::int64_t>& Offsets, const std::vector<std::uint64_t>& Hashes_,
                                  std::int32_t Records_, TQorDataManager* Owner_) {
  LetImageGo();
  Records = Records_;
  Owner = Owner_;
  const std::size_t blocks = std::size_t((std::int64_t(Records) + IndexHashBlock - 1) / IndexHashBlock);
  for (std::size_t i = 0; i < Offsets.size() && (i + 1) * blocks <= Hashes_.size() && i < Waiting.size(); ++i) {
    Waiting[i] = Offsets[i];
    Hashes[i].assign(Hashes_.begin() + std::ptrdiff_t(i * blocks), Hashes_.begin() + std::ptrdiff_t((i + 1) * blocks));
  }
  if (WaitingCount() == 0) LetImageGo();
}

bool TQorIndexArrays::Peek(std::size_t I, std::int32_t At, std::int32_t& Entry) {
  if (!WaitsInFile(I) || At < 0 || At >= Records) return false;
  const std::int32_t block = At / IndexHashBlock;
  auto found = Peeked[I].find(block);
  if (found == Peeked[I].end()) {
    const std::int32_t first = block * IndexHashBlock;
    std::vector<std::int32_t> entries(std::size_t(std::min(IndexHashBlock, Records - first)));
    if (std::size_t(block) >= Hashes[I].size() ||
        !Owner->ReadIndexBlock(Waiting[I] + std::int64_t(first) * 4, std::int32_t(entries.size()),
                               Hashes[I][std::size_t(block)], entries.data()))
      return false;
    found = Peeked[I].emplace(block, std::move(entries)).first;
  }
  Entry = found->second[std::size_t(At - block * IndexHashBlock)];
  return true;
}

void TQorIndexArrays::Defer(std::vector<std::uint8_t>&& Image_, const std::vector<std::int64_t>& Offsets,
                            std::int32_t Records_, TaaPageBufferPool* Pool_) {
  LetImageGo();
  Image = std::move(Image_);
  Records = Records_;
  Pool = Pool_;
  for (std::size_t i = 0; i < Offsets.size() && i < Waiting.size(); ++i) Waiting[i] = Offsets[i];
  if (WaitingCount() == 0) LetImageGo();
}

std::size_t TQorIndexArrays::WaitingCount() const {
  return std::size_t(std::count_if(Waiting.begin(), Waiting.end(), [](std::int64_t w) { return w >= 0; }));
}

void TQorIndexArrays::Load(std::size_t I) {
  TaaIntArray& a = *Arrays[I];
  if (Owner) {
    // Marked read first: a rebuild of a damaged array asks for it again.
    const std::int64_t at = Waiting[I];
    Waiting[I] = -1;
    TQorDataManager* owner = Owner;
    const std::int32_t records = Records;
    const std::vector<std::uint64_t> hashes = std::move(Hashes[I]);
    Hashes[I].clear();
    Peeked[I].clear();
    if (WaitingCount() == 0) LetImageGo();
    owner->LoadWaitingIndexArray(I, Arrays[I], at, records, hashes);
    return;
  }
  const std::size_t bytes = std::size_t(Records) * 4;
  a.SetCount(Records);
  if (Records > 0) std::memcpy(a.Items.data(), Image.data() + Waiting[I], bytes);
  if constexpr (std::endian::native != std::endian::little)
    for (std::int32_t k = 0; k < Records; ++k) {
      std::int32_t& item = a.Items[std::size_t(k)];
      item = std::int32_t(dbcommon::LoadLE(reinterpret_cast<const std::uint8_t*>(&item)));
    }
  Waiting[I] = -1;
  if (WaitingCount() == 0) LetImageGo();
}

void TQorIndexArrays::LetImageGo() {
  for (std::int64_t& w : Waiting) w = -1;
  for (auto& h : Hashes) h.clear();
  for (auto& p : Peeked) p.clear();
  Owner = nullptr;
  if (Pool) Pool->GiveScratch(std::move(Image));
  std::vector<std::uint8_t>().swap(Image);
  Pool = nullptr;
}

void TQorDataManager::ClearIndexes() {
  SavedArrayHashes.clear();
  SavedArraysCounter = -1;
  IndexHeaders.clear();
  IndexArrays.clear();
  IndexBuilt.clear();
  ForgetDeferredWrites();
}

bool TQorDataManager::IsRowIdKey(std::int32_t IndexNo, std::int32_t KeyCount) const {
  if (IndexNo < 0 || std::size_t(IndexNo) >= IndexHeaders.size()) return false;
  const IndexHeaderType& index = IndexHeaders[std::size_t(IndexNo)];
  const std::int32_t n = KeyCount <= 0 || KeyCount > index.FieldCount ? index.FieldCount : KeyCount;
  return n == 1 && !index.Fields.empty() && index.Fields[0] == -1;
}

std::int32_t TQorDataManager::RowIdLowerBound(const std::int32_t* Items, std::int32_t Count, std::uint32_t RowId) {
  if (Count <= 0 || RowId == 0) return 0;
  // A held record is read as it lies: a pointer for writing would cost the page its
  // known zeros (TRecordsPage::WrittenKnown), which the next append uses.
  auto idAt = [&](std::int32_t At) {
    const std::uint8_t* record = RecordsCache->HeldRecord(Items[At]);
    return Load<std::uint32_t>((record ? record : RecordsCache->GetRecordPtr(Items[At])) + DataSize);
  };
  // The row identity at lo is below RowId, the one at hi is not; the ends start beyond
  // the entries, with the values row identities lie between (only a guide: a wrong
  // one costs reads, never the result).
  std::int32_t lo = -1, hi = Count;
  std::uint32_t low = 0;
  std::uint32_t high = std::max(std::uint32_t(std::max(TableHeader.LastAutoInc, 0)), RowId) + 1;
  if (high == 0) high = RowId;
  // An appended row's identity, the last one given, is above every other: the last
  // entry decides, and bounds the search when it does not.
  if (RowId >= std::uint32_t(std::max(TableHeader.LastAutoInc, 0))) {
    const std::uint32_t last = idAt(Count - 1);
    if (last < RowId) return Count;
    hi = Count - 1;
    high = last;
  }
  constexpr std::int32_t Interpolations = 6;
  for (std::int32_t step = 0; hi - lo > 1; ++step) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (step < Interpolations && high > low) {
      // Where RowId - 1 would stand: the read lands just below the place, and the next
      // one on it.
      mid = lo + std::int32_t(std::uint64_t(RowId - 1 - low) * std::uint64_t(hi - lo) / std::uint64_t(high - low));
      mid = std::clamp(mid, lo + 1, hi - 1);
    }
    const std::uint32_t id = idAt(mid);
    if (id < RowId) {
      lo = mid;
      low = id;
    } else {
      hi = mid;
      high = id;
    }
  }
  return hi;
}

// An index array grows by steps that double up to a million entries: with steps of
// ten thousand, a million appended rows moved each array a hundred times (a third of
// an INSERT … SELECT's time).
constexpr std::int32_t IndexArrayMaxGrowth = 1 << 20;

std::int32_t TQorDataManager::FindInsertPosition(std::int32_t IndexNo, const std::uint8_t* Image, std::int32_t Count,
                                                 std::int32_t KeyRecNo) {
  return SearchKeyPosition(IndexNo, Image, -1, Count, KeyRecNo);
}

std::int32_t TQorDataManager::SearchKeyPosition(std::int32_t IndexNo, const std::uint8_t* Image, std::int32_t RecNo,
                                                std::int32_t Count, std::int32_t KeyRecNo) {
  if (Count <= 0) return 0;
  const IndexHeaderType& index = IndexHeaders[std::size_t(IndexNo)];
  const TaaIntArray& a = *IndexArrays[std::size_t(IndexNo)];
  // The searched record is copied out of the cache, whose pages the probes may replace.
  auto image = [&]() -> const std::uint8_t* {
    if (!Image) {
      const std::uint8_t* p = RecordsCache->GetRecordPtr(RecNo);
      KeySearchImage.assign(p, p + RecordSize);
      Image = KeySearchImage.data();
    }
    return Image;
  };
  // Row identities are unique: the first not below Image's is the equal one or the place.
  if (IsRowIdKey(IndexNo)) {
    const std::uint8_t* p = Image ? Image : RecordsCache->GetRecordPtr(RecNo);
    return RowIdLowerBound(a.Items.data(), Count, Load<std::uint32_t>(p + DataSize));
  }
  TIndexKeyCache* keys = KeyCacheFor(IndexNo);
  std::uint8_t own[TIndexKeyCache::SlotSize];
  // A probe at depth d of the search is met again by about one search in 2^d: its key
  // is made once twice that many searches have gone by, when it will likely serve
  // again. Until then the record decides, as it costs less than making the key.
  std::uint64_t searches = 0;
  bool ownMade = false;
  // The searched key, made when a probe first has a key to compare it with.
  auto ownKey = [&]() -> const std::uint8_t* {
    if (!ownMade) {
      const bool stored = RecNo >= 0 && RecNo < keys->Count();
      if (const std::uint8_t* known = stored ? keys->Find(RecNo) : nullptr) {
        std::memcpy(own, known, sizeof own);
      } else {
        TIndexKeyCache::MakeKey(*this, index, image(), own, KeyScratch, KeyTextMemo);
        if (stored) std::memcpy(keys->Take(RecNo), own, sizeof own);
      }
      ownMade = true;
    }
    return own;
  };
  if (keys) {
    searches = keys->NoteSearch();
    if (KeyRecNo >= 0 && KeyRecNo < keys->Count()) std::memcpy(keys->Take(KeyRecNo), ownKey(), sizeof own);
  }
  // Image's texts are compared with every probe the keys leave undecided: prepared
  // once, at the first.
  std::vector<std::optional<TCollatedFixedText>> fixed;
  auto compareRecords = [&](std::int32_t Rec) {
    const TRecordSide side{*this, image()};
    if (fixed.empty()) {
      fixed.resize(std::size_t(std::max(index.FieldCount, 0)));
      for (std::int32_t k = 0; k < index.FieldCount; ++k) {
        const std::int32_t f = index.Fields[std::size_t(k)];
        if (f < 0 || FieldHeaders[std::size_t(f)].DataType != ftString || side.IsNull(k, f)) continue;
        fixed[std::size_t(k)].emplace(side.Text(k, f, FieldHeaders[std::size_t(f)].Size),
                                      IsCaseInsensitiveKey(index, k));
      }
    }
    return CompareKeySides(*this, index, side, TRecordSide{*this, RecordsCache->GetRecordPtr(Rec)}, fixed.data());
  };
  auto compare = [&](std::int32_t Rec, std::int32_t Depth) {
    if (!keys) return compareRecords(Rec);
    const std::uint8_t* slot = keys->Find(Rec);
    if (!slot) {
      if (Depth < 62 && (std::uint64_t(2) << Depth) > searches) return compareRecords(Rec);
      std::uint8_t* fresh = keys->Take(Rec);
      TIndexKeyCache::MakeKey(*this, index, RecordsCache->GetRecordPtr(Rec), fresh, KeyScratch, KeyTextMemo);
      slot = fresh;
    }
    bool decided = false;
    const int c = TIndexKeyCache::Compare(ownKey(), slot, decided);
    return decided ? c : compareRecords(Rec);
  };
  std::int32_t j = Count / 2, step = Count / 2, previous = -1, previousSign = 0;
  for (std::int32_t depth = 0;; ++depth) {
    step = std::max(step / 2, 1);
    const int c = compare(a.Items[std::size_t(j)], depth);
    if (c == 0) return j;
    const int sign = c < 0 ? -1 : 1;
    // The sign changed between neighbours: the place is between them.
    if (previousSign && sign != previousSign && std::abs(j - previous) == 1) return std::max(j, previous);
    previous = j;
    previousSign = sign;
    if (sign < 0) {
      if (j == 0) return 0;
      j = std::max(j - step, 0);
    } else {
      if (j == Count - 1) return Count;
      j = std::min(j + step, Count - 1);
    }
  }
}

bool TQorDataManager::FindsRecordsByPass(std::int32_t IndexNo, std::int32_t Count) const {
  // Up to about 128k entries a pass over the whole index costs less than the search: that
  // makes the record's key and compares it with a dozen records, which a table opened
  // afresh reads from the file. Row identities are found by their value in a few reads.
  constexpr std::int32_t PassUpTo = 1 << 17;
  return Count <= PassUpTo && !IsRowIdKey(IndexNo);
}

std::int32_t TQorDataManager::FindRecordPosition(std::int32_t IndexNo, std::int32_t RecNo, std::int32_t Count) {
  if (Count == -1) Count = TableHeader.RecordCount;
  const TaaIntArray& a = *IndexArrays[std::size_t(IndexNo)];
  Count = std::min(Count, a.Count);
  if (FindsRecordsByPass(IndexNo, Count)) return a.IndexOf(RecNo, Count);
  const std::int32_t p = SearchKeyPosition(IndexNo, nullptr, RecNo, Count, -1);
  if (p < Count && a.Items[std::size_t(p)] == RecNo) return p;
  for (std::int32_t d = 1; p - d >= 0 || p + d < Count; ++d) {
    if (p - d >= 0 && p - d < Count && a.Items[std::size_t(p - d)] == RecNo) return p - d;
    if (p + d < Count && a.Items[std::size_t(p + d)] == RecNo) return p + d;
  }
  return -1;
}

std::int32_t TQorDataManager::IndexOfName(const std::string& Name) const {
  const std::string n = Lower(Name);
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i)
    if (Lower(IndexHeaders[i].Name) == n) return std::int32_t(i);
  return -1;
}

void TQorDataManager::InternalAddIndex(const std::string& Name, const std::vector<std::string>& FieldNames,
                                       const std::vector<std::string>& SortOrders,
                                       const std::vector<std::string>& CaseFlags, std::uint8_t Options,
                                       bool AllCaseInsensitive, bool AllDescending) {
  const std::string where = "Error in TQorDataManager.InternalAddIndex - ";
  if (Name.empty()) throw Exception(where + "name is empty.");
  // The ".idx" name area holds 255 characters, the short one 20; 253 leaves the
  // automatic indexes' "@@" room everywhere.
  const std::size_t limit = TableHeader.Version <= 4.49 ? MaxShortIndexNameLength : MaxIndexNameLength;
  if (Name.size() > limit) throw Exception(where + "name length > ." + std::to_string(limit));
  if (FieldNames.empty()) throw Exception(where + "empty field name list");
  if (SortOrders.empty()) throw Exception(where + "empty sort orders list");
  if (IndexOfName(Name) >= 0) throw Exception(where + "index \"" + Name + "\" already exists!");
  IndexHeaderType h;
  h.Options = Options;
  h.Name = Name;
  h.FieldCount = std::int32_t(FieldNames.size());
  const std::size_t bits = (FieldNames.size() + 7) / 8;
  h.Ascending.assign(bits, 0xFF);
  h.CaseInsensitive.assign(bits, 0);
  h.AllCaseInsensitive = AllCaseInsensitive;
  h.AllDescending = AllDescending;
  for (std::size_t j = 0; j < FieldNames.size(); ++j) {
    if (Lower(FieldNames[j]) == Lower(TableHeader.IdFieldName)) {
      h.Fields.push_back(-1);
      continue;
    }
    const std::int32_t f = InternalGetFieldNo(FieldNames[j], false);
    if (f < 0 || !IsKeyType(FieldHeaders[std::size_t(f)].DataType)) throw Exception(where + "unsupported field type!");
    h.Fields.push_back(f);
    const std::uint8_t bit = std::uint8_t(1u << (j % 8));
    if (j < SortOrders.size() && Lower(SortOrders[j]) == "down") h.Ascending[j / 8] &= std::uint8_t(~bit);
    const std::uint8_t type = FieldHeaders[std::size_t(f)].DataType;
    if (j < CaseFlags.size() && Lower(CaseFlags[j]) == "yes" && (type == ftString || type == ftWideString))
      h.CaseInsensitive[j / 8] |= bit;
  }
  IndexHeaders.push_back(std::move(h));
  // The saved hashes follow the arrays' places, which change: none kept till the next save.
  SavedArraysCounter = -1;
  IndexArrays.push_back(std::make_unique<TaaIntArray>(0, 1000, IndexArrayMaxGrowth));
  IndexBuilt.push_back(0);
  const auto undo = core::OnScopeFailure([this] {
    IndexHeaders.pop_back();
    IndexArrays.pop_back();
    IndexBuilt.pop_back();
    if (IndexMergeFrom.size() > IndexHeaders.size()) IndexMergeFrom.resize(IndexHeaders.size());
    if (IndexDeletesWait.size() > IndexHeaders.size()) IndexDeletesWait.resize(IndexHeaders.size());
  });
  BuildIndex(std::int32_t(IndexHeaders.size() - 1), 1);
  // A unique index over rows that already repeat a key would refuse the next insert of
  // that key as a violation while the rows it clashes with stay: refused, nothing built.
  const IndexHeaderType& built = IndexHeaders.back();
  const bool rowIdOnly = built.FieldCount == 1 && built.Fields[0] == -1;
  if (!(Options & (OptionBit(ixUnique) | OptionBit(ixPrimary))) || rowIdOnly) return;
  const TaaIntArray& order = *IndexArrays[IndexArrays.size() - 1];
  const std::int32_t n = TableHeader.RecordCount;
  // The array is a sort of the record numbers. One that is not would be a fault of the
  // build, and its neighbours no evidence of a repeated key: it is said as it is.
  std::vector<char> seen(std::size_t(std::max(n, 0)), 0);
  bool permutation = order.Count == n;
  for (std::int32_t k = 0; permutation && k < n; ++k) {
    const std::int32_t r = order.Items[std::size_t(k)];
    permutation = r >= 0 && r < n && !seen[std::size_t(r)];
    if (permutation) seen[std::size_t(r)] = 1;
  }
  if (!permutation)
    throw Exception(where + "index \"" + Name + "\" was not built: its order does not list every record once.");
  // Each record is copied out before the next is read: a read may reuse the cache's room.
  const std::size_t size = std::size_t(std::max(RecordSize, 0));
  std::vector<std::uint8_t> previous(size), current(size);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint8_t* p = RecordsCache->GetRecordPtr(order.Items[std::size_t(k)]);
    std::memcpy(current.data(), p, size);
    if (k > 0 && CompareKeys(built, previous.data(), current.data()) == 0)
      throw Exception(where + "unique index \"" + Name + "\" cannot be built: the key " +
                      tblindexes::KeyText(*this, built, current.data()) + " is in more than one record.");
    previous.swap(current);
  }
}

void TQorDataManager::AddIndex(const std::string& Name, const std::string& Fields, std::uint8_t Options,
                               const std::string& DescFields, const std::string& CaseInsFields, bool NoSave) {
  std::vector<std::string> fields = SplitNames(Fields), desc = SplitNames(DescFields),
                           caseIns = SplitNames(CaseInsFields);
  std::vector<std::string> orders, flags;
  const bool allDesc = Options & OptionBit(ixDescending);
  const bool allCi = Options & OptionBit(ixCaseInsensitive);
  for (const std::string& f : fields) {
    orders.push_back(allDesc || (!desc.empty() && HasName(desc, f)) ? "down" : "up");
    flags.push_back(allCi || HasName(caseIns, f) ? "yes" : "no");
    if (InternalGetFieldNo(f, false) == -2) throw ETblException::CreateFmt(ecIndexFieldNotFound, {f});
  }
  InternalAddIndex(Name.substr(0, 255), fields, orders, flags, Options, allCi, allDesc);
  if (!NoSave && IdxFile) SaveIndexes();
}

std::string TQorDataManager::AddTemporaryIndex(const std::string& Fields, const std::string& DescFields,
                                               const std::string& CaseInsFields) {
  std::string name;
  do name = MakeTemporaryName("$_IDX_");
  while (IndexOfName(name) >= 0);
  AddIndex(name, Fields, 0, DescFields, CaseInsFields, true);
  return name;
}

void TQorDataManager::BuildUniqueIndexes() {
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i)
    if (IndexHeaders[i].Options & (OptionBit(ixUnique) | OptionBit(ixPrimary))) BuildIndex(std::int32_t(i), 1);
}

void TQorDataManager::CreateAutoIndexes(bool PerField) {
  // Indexes kept from a damaged ".idx" are not added twice.
  auto add = [&](const std::string& Name, const std::string& Field, std::uint8_t Options) {
    if (IndexOfName(Name) < 0) AddIndex(Name, Field, Options, "", "", true);
  };
  add("@" + TableHeader.IdFieldName, TableHeader.IdFieldName, OptionBit(ixUnique));
  if (!PerField) return;
  auto indexable = [](const FieldHeaderType& f) {
    return f.DataType != ftBytes && !(f.DataType >= ftBlob && f.DataType <= ftFmtMemo);
  };
  for (const auto& f : FieldHeaders)
    if (indexable(f) && (f.DataType == ftString || f.DataType == ftWideString))
      add("@@" + f.Name, f.Name, OptionBit(ixCaseInsensitive));
  for (const auto& f : FieldHeaders)
    if (indexable(f)) add("@" + f.Name, f.Name, 0);
}

std::int32_t TQorDataManager::DeleteIndex(const std::string& Name, bool NoSave) {
  if (!Opened) throw Exception("Error in TQorDataManager.DeleteIndex - table is not opened.");
  if (Name.empty()) throw Exception("Error in TQorDataManager.DeleteIndex - name is empty.");
  const std::int32_t i = IndexOfName(Name);
  if (i < 0) throw Exception("Error in TQorDataManager.DeleteIndex - index \"" + Name + "\" doesn't exist!");
  // Checked first: a table is never left without indexes.
  if (IndexHeaders.size() == 1) throw Exception("TQorDataManager.DeleteIndex - last index deleted!");
  IndexHeaders.erase(IndexHeaders.begin() + i);
  SavedArraysCounter = -1;
  SavedArrayHashes.clear();
  IndexArrays.erase(std::size_t(i));
  IndexBuilt.erase(IndexBuilt.begin() + i);
  if (std::size_t(i) < IndexMergeFrom.size()) IndexMergeFrom.erase(IndexMergeFrom.begin() + i);
  if (std::size_t(i) < IndexDeletesWait.size()) IndexDeletesWait.erase(IndexDeletesWait.begin() + i);
  EndDeleteRunIfIdle();
  if (!NoSave && IdxFile) SaveIndexes();
  return i;
}

// ---------------------------------------------------------------------------------
// ".idx"

namespace tblindexfile {

// A save ends with a hash of each block of IndexHashBlock entries of each array, behind
// the last array, then a seal: the file header's change counter and a hash of the head
// (file header and definitions) and of that table of hashes. An open reads the head and
// the tail only; an array is read (and its blocks' hashes checked) when a statement first
// uses it, or only the blocks a search probes, so an open costs what it reads, not the
// size of every index. Readers that know only the whole-file seals find none at the
// arrays' end and check the arrays as unsealed.
//
// "TVI3" (16 bytes: tag, counter, hash) put each array right behind the one before, so
// every array after the first moved whenever the row count changed and a save wrote it
// whole. "TVI4" (24 bytes: tag, counter, room, records, hash, the room and the records in
// the hash too) gives each array room for Room entries, a step of a geometric series
// that depends on the row count alone: a statement that appends rows finds each array
// where it was and writes only the blocks it changed.
constexpr char HashedSealTag[4] = {'T', 'V', 'I', '3'};
constexpr char RoomySealTag[4] = {'T', 'V', 'I', '4'};
constexpr std::int64_t RoomySealSize = 24;

std::uint64_t LoadLE64(const std::uint8_t* P) {
  return std::uint64_t(dbcommon::LoadLE(P)) | (std::uint64_t(dbcommon::LoadLE(P + 4)) << 32);
}

void StoreLE64(std::uint8_t* P, std::uint64_t V) {
  dbcommon::StoreLE(P, std::uint32_t(V));
  dbcommon::StoreLE(P + 4, std::uint32_t(V >> 32));
}

// As the whole-file seal's hash: eight bytes a step, the last step padded with zeros.
std::uint64_t IndexBytesHash(const std::uint8_t* P, std::size_t N) {
  std::uint64_t h = 0x6A09E667F3BCC908ull ^ std::uint64_t(N);
  auto mix = [&h](std::uint64_t W) {
    h = (h ^ W) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  };
  std::size_t i = 0;
  for (; i + 8 <= N; i += 8) mix(LoadLE64(P + i));
  if (i < N) {
    std::uint8_t last[8] = {};
    std::memcpy(last, P + i, N - i);
    mix(LoadLE64(last));
  }
  return h;
}

// IndexBytesHash of each block of Block bytes (a multiple of 8) from P, N bytes in all,
// the last block the rest, into Out. Each hash is a chain of multiplies, each waiting on
// the one before: eight blocks' chains side by side keep the multiplier busy, and an
// array of a million entries is hashed at each statement's open and save.
void IndexBlockHashes(const std::uint8_t* P, std::size_t N, std::size_t Block, std::uint64_t* Out) {
  constexpr std::size_t Lanes = 8;
  const std::size_t blocks = (N + Block - 1) / Block;
  std::size_t b = 0;
  for (; Block % 8 == 0 && (b + Lanes) * Block <= N; b += Lanes) {
    std::uint64_t h[Lanes];
    for (std::size_t j = 0; j < Lanes; ++j) h[j] = 0x6A09E667F3BCC908ull ^ std::uint64_t(Block);
    const std::uint8_t* const from = P + b * Block;
    for (std::size_t i = 0; i < Block; i += 8)
      for (std::size_t j = 0; j < Lanes; ++j) {
        h[j] = (h[j] ^ LoadLE64(from + j * Block + i)) * 0x9E3779B97F4A7C15ull;
        h[j] ^= h[j] >> 29;
      }
    for (std::size_t j = 0; j < Lanes; ++j) Out[b + j] = h[j];
  }
  for (; b < blocks; ++b) Out[b] = IndexBytesHash(P + b * Block, std::min(Block, N - b * Block));
}

// The blocks of hashes of one array of Records entries.
std::int64_t HashBlocks(std::int32_t Records) {
  return (std::int64_t(Records) + TQorIndexArrays::IndexHashBlock - 1) / TQorIndexArrays::IndexHashBlock;
}

// The entries each array has room for in a "TVI4" file of Records records: the first
// step of 16, 32, 48, 64, 80, 112, ... (each a quarter more, in steps of 16 entries, of
// 1,024 from 4,096 on) that holds them. A table that grows by a quarter moves its arrays
// once, so the moves cost a few writes of each entry over the table's life, and the room
// left empty is at most about a quarter.
std::int64_t ArrayRoom(std::int32_t Records) {
  std::int64_t room = 16;
  while (room < Records) {
    const std::int64_t step = room >= 4096 ? 1024 : 16;
    room = (room + std::max<std::int64_t>(room / 4, step) + step - 1) / step * step;
  }
  return room;
}

// The seal's hash: the head, then the table of the blocks' hashes, then (a "TVI4" seal)
// its room and records.
std::uint64_t HashedSealHash(const std::vector<std::uint8_t>& Head, const std::uint8_t* Table, std::size_t Count,
                             const std::uint8_t* Extra = nullptr, std::size_t ExtraSize = 0) {
  std::vector<std::uint8_t> both(Head);
  both.insert(both.end(), Table, Table + Count * 8);
  if (Extra) both.insert(both.end(), Extra, Extra + ExtraSize);
  return IndexBytesHash(both.data(), both.size());
}

// The head of F (Size bytes) when it ends with a hashed seal for a table of Records
// records at ChangeCounter that matches, with the blocks' hashes and the entries from
// one array's start to the next (Stride); false otherwise, the file then read as before.
// Records < 0 takes the records a "TVI4" seal names (a "TVI3" file then never matches).
bool ReadHashedIndexHead(TAbstractFile& F, std::int64_t Size, std::int32_t Records, std::int32_t ChangeCounter,
                         std::vector<std::uint8_t>& Head, std::vector<std::uint64_t>& Hashes, std::int64_t& Stride,
                         std::int32_t* SealRecords = nullptr) {
  if (Records == 0 || Size < IndexFileHeaderSize + IndexFileSealSize) return false;
  try {
    // The file header (its index count), then the definitions, then the seal.
    const std::int64_t first = IndexFileHeaderSize;
    Head.resize(std::size_t(first));
    F.SetPosition(0);
    if (F.Read(Head.data(), std::int32_t(first)) != first) return false;
    const std::int64_t count = std::int32_t(dbcommon::LoadLE(Head.data() + 4));
    // A "TVI4" seal names its room and records.
    std::int64_t sealSize = IndexFileSealSize;
    std::uint8_t last[RoomySealSize] = {};
    Stride = Records;
    if (Size >= IndexFileHeaderSize + RoomySealSize) {
      F.SetPosition(Size - RoomySealSize);
      if (F.Read(last, std::int32_t(RoomySealSize)) != RoomySealSize) return false;
      if (std::memcmp(last, RoomySealTag, 4) == 0) {
        const std::int32_t records = std::int32_t(dbcommon::LoadLE(last + 12));
        if (Records < 0) Records = records;
        Stride = std::int32_t(dbcommon::LoadLE(last + 8));
        if (records != Records || Records <= 0 || Stride < Records) return false;
        sealSize = RoomySealSize;
      }
    }
    if (Records <= 0) return false;
    const std::int64_t blocks = HashBlocks(Records);
    if (count <= 0 || count > (Size - IndexFileHeaderSize) / (Stride * 4 + blocks * 8)) return false;
    const std::int64_t tail = count * blocks * 8 + sealSize;
    const std::int64_t start = Size - tail - count * Stride * 4;
    if (start < IndexFileHeaderSize) return false;
    const std::int64_t had = first;
    Head.resize(std::size_t(start));
    if (start > had) {
      F.SetPosition(had);
      if (F.Read(Head.data() + had, std::int32_t(start - had)) != start - had) return false;
    }
    std::vector<std::uint8_t> seal(static_cast<std::size_t>(tail));
    F.SetPosition(Size - tail);
    if (F.Read(seal.data(), std::int32_t(tail)) != tail) return false;
    const std::uint8_t* s = seal.data() + count * blocks * 8;
    const bool roomy = sealSize == RoomySealSize;
    if (std::memcmp(s, roomy ? RoomySealTag : HashedSealTag, 4) != 0 ||
        std::int32_t(dbcommon::LoadLE(s + 4)) != ChangeCounter)
      return false;
    const std::uint64_t hash = roomy ? HashedSealHash(Head, seal.data(), std::size_t(count * blocks), s + 8, 8)
                                     : HashedSealHash(Head, seal.data(), std::size_t(count * blocks));
    if (hash != LoadLE64(s + sealSize - 8)) return false;
    Hashes.resize(std::size_t(count * blocks));
    for (std::size_t i = 0; i < Hashes.size(); ++i) Hashes[i] = LoadLE64(seal.data() + i * 8);
    if (SealRecords) *SealRecords = Records;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Whether F (Size bytes) ends with a "TVI4" seal, matching or not: such a file's arrays
// are not where the unsealed layout puts them.
bool EndsWithRoomySeal(TAbstractFile& F, std::int64_t Size) {
  if (Size < IndexFileHeaderSize + RoomySealSize) return false;
  try {
    std::uint8_t tag[4];
    F.SetPosition(Size - RoomySealSize);
    return F.Read(tag, 4) == 4 && std::memcmp(tag, RoomySealTag, 4) == 0;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace tblindexfile

bool TQorDataManager::ReadIndexBlock(std::int64_t Offset, std::int32_t Count, std::uint64_t Hash, std::int32_t* Out) {
  const std::int64_t bytes = std::int64_t(Count) * 4;
  try {
    if (!IdxFile || Count <= 0) return false;
    IdxFile->SetPosition(Offset);
    if (IdxFile->Read(Out, std::int32_t(bytes)) != bytes) return false;
  } catch (const Exception&) {
    return false;
  }
  if (tblindexfile::IndexBytesHash(reinterpret_cast<const std::uint8_t*>(Out), std::size_t(bytes)) != Hash)
    return false;
  if constexpr (std::endian::native != std::endian::little)
    for (std::int32_t k = 0; k < Count; ++k)
      Out[k] = std::int32_t(dbcommon::LoadLE(reinterpret_cast<const std::uint8_t*>(Out + k)));
  return true;
}

void TQorDataManager::LoadWaitingIndexArray(std::size_t I, std::unique_ptr<TaaIntArray>& Array, std::int64_t Offset,
                                            std::int32_t Records, const std::vector<std::uint64_t>& Hashes) {
  constexpr std::int32_t Block = TQorIndexArrays::IndexHashBlock;
  const std::int64_t bytes = std::int64_t(Records) * 4;
  if (DatabaseManager && IdxFile && I < IndexHeaders.size())
    if (std::optional<TKeptIndexArray> kept = DatabaseManager->KeptIndexArrays().Take(KeptArrayName(I));
        kept && kept->Array->Count == Records && kept->Hashes == Hashes) {
      Array = std::move(kept->Array);
      Array->MarkUnchanged();
      KnowSavedArray(I, Hashes);
      return;
    }
  TaaIntArray& A = *Array;
  // Room for a statement's appends past the array: a table is opened by each statement,
  // and an array taken at its exact size was moved to fresh memory again by the first
  // insert (4 MB copied and faulted in at every INSERT into a table of a million rows).
  if (DatabaseManager) A.SetBlockSource(DatabaseManager->SharedPageBuffers());
  A.Reserve(Records + std::min(Records / 8, std::int32_t(1) << 16));
  // Every entry is read over next: none is cleared first.
  A.SetCountForOverwrite(Records);
  bool read = Records > 0 && IdxFile && Hashes.size() == std::size_t(tblindexfile::HashBlocks(Records));
  try {
    // One read of the whole array, then each block's hash.
    if (read) {
      IdxFile->SetPosition(Offset);
      read = IdxFile->Read(A.Items.data(), std::int32_t(bytes)) == bytes;
    }
  } catch (const Exception&) {
    read = false;
  }
  if (read) {
    std::vector<std::uint64_t> hashes(Hashes.size());
    tblindexfile::IndexBlockHashes(reinterpret_cast<const std::uint8_t*>(A.Items.data()), std::size_t(bytes),
                                   std::size_t(Block) * 4, hashes.data());
    read = hashes == Hashes;
  }
  if (read) {
    if constexpr (std::endian::native != std::endian::little)
      for (std::int32_t k = 0; k < Records; ++k) {
        std::int32_t& item = A.Items[std::size_t(k)];
        item = std::int32_t(dbcommon::LoadLE(reinterpret_cast<const std::uint8_t*>(&item)));
      }
    A.MarkUnchanged();
    KnowSavedArray(I, Hashes);
    return;
  }
  // The file was written since the open, or cannot be read: the array is sorted again.
  UnbuildIndex(I);
  BuildIndex(std::int32_t(I), 1);
}

void TQorDataManager::LoadIndexes() {
  ClearIndexes();
  IndexFileHeader = {TableHeader.ChangeCounter, 0, TableHeader.Version};
  const std::int64_t size = IdxFile ? IdxFile->GetSize() : 0;
  // The file is read in one piece and parsed from memory: it is otherwise read a
  // header and an array at a time, and the seal's check reads it all again. When that
  // read fails, the parts are read from the file itself, which fails or copes as it
  // always did.
  TAbstractFile* idx = IdxFile;
  std::unique_ptr<TMemoryFile> image;
  // The image's room comes from the store's pool: a first touch of fresh memory costs
  // more than the read, and a table opened by every statement would pay it each time.
  TaaPageBufferPool* pool = DatabaseManager ? &DatabaseManager->PageBuffers() : nullptr;
  // A file sealed with a hash per array: only its head and its seal are read here.
  std::vector<std::uint64_t> arrayHashes;
  std::int64_t hashedStart = -1;
  std::int64_t stride = TableHeader.RecordCount;  // entries from one array's start to the next
  if (std::vector<std::uint8_t> head; IdxFile &&
      tblindexfile::ReadHashedIndexHead(*IdxFile, size, TableHeader.RecordCount, TableHeader.ChangeCounter, head,
                                        arrayHashes, stride)) {
    hashedStart = std::int64_t(head.size());
    image = std::make_unique<TMemoryFile>(nullptr, IdxFile->FileName, false, false);
    image->Open(true);
    image->Stream->Bytes = std::move(head);
    idx = image.get();
  }
  // A file with room between its arrays whose seal does not hold (a save cut short, or
  // another table's state): its arrays are sorted again from the records.
  const bool roomyUnsealed = hashedStart < 0 && IdxFile && tblindexfile::EndsWithRoomySeal(*IdxFile, size);
  if (hashedStart < 0 && !roomyUnsealed && size > 15 && size <= MaxWholeIndexFileRead) {
    std::vector<std::uint8_t> bytes = pool ? pool->TakeScratch(std::size_t(size)) : std::vector<std::uint8_t>();
    bytes.resize(std::size_t(size));
    bool read = false;
    try {
      IdxFile->SetPosition(0);
      read = IdxFile->Read(bytes.data(), std::int32_t(size)) == size;
    } catch (const Exception&) {
      read = false;
    }
    if (read) {
      image = std::make_unique<TMemoryFile>(nullptr, IdxFile->FileName, false, false);
      image->Open(true);
      // The bytes read become the image's own, not a second copy of them.
      image->Stream->Bytes = std::move(bytes);
      idx = image.get();
    }
  }
  bool valid = false;
  std::int32_t autoNames = 0;  // "@" names read, damaged ones included
  if (size > 15) {
    idx->SetPosition(0);
    IndexFileHeaderType stored;
    ReadIndexFileHeader(*idx, stored);
    valid = stored.IndexCount > 0;
    if (valid) IndexFileHeader = stored;
  }
  const std::int64_t maxKeys = (std::int64_t(TableHeader.FieldCount) + 1) * (TableHeader.FieldCount + 1) * 10;
  for (std::int32_t n = 0; valid && n < IndexFileHeader.IndexCount; ++n) {
    IndexHeaderType h;
    try {
      ReadIndexHeader(*idx, TableHeader.Version, h);
    } catch (const Exception&) {
      valid = false;
      break;
    }
    if (!h.Name.empty() && h.Name[0] == '@') ++autoNames;
    bool ok = !h.Name.empty() && h.FieldCount > 0 && h.FieldCount <= maxKeys && IndexOfName(h.Name) < 0;
    for (std::int32_t f : h.Fields)
      ok =
          ok && (f == -1 || (f >= 0 && f < TableHeader.FieldCount && IsKeyType(FieldHeaders[std::size_t(f)].DataType)));
    if (!ok) {
      valid = false;
      break;
    }
    IndexHeaders.push_back(std::move(h));
    IndexArrays.push_back(std::make_unique<TaaIntArray>(0, 1000, IndexArrayMaxGrowth));
    IndexBuilt.push_back(1);
  }
  const std::int32_t records = TableHeader.RecordCount;
  if (valid && records > 0) {
    const std::int64_t bytes = std::int64_t(records) * 4;
    const std::int64_t start = idx->GetPosition();
    const std::int64_t end = start + bytes * std::int64_t(IndexHeaders.size());
    bool arrays = IndexFileHeader.ChangeCounter == TableHeader.ChangeCounter && !roomyUnsealed &&
        (hashedStart >= 0 ? start == hashedStart &&
                 arrayHashes.size() == IndexHeaders.size() * std::size_t(tblindexfile::HashBlocks(records))
                          : idx->GetSize() >= end);
    // The seal is looked at first. A sealed file was written whole by one save, which
    // wrote every array as a sorted permutation of the records, and its hash shows the
    // bytes are those: its arrays are taken as they stand, with no pass over each array
    // nor a table of the records seen, work by the row at every open of the table. A file
    // without its seal (an older one, or a save cut short) has each array checked to be
    // a permutation and its key order checked, which reads every record. So has one
    // sealed by a build that kept equal-looking texts tied, when an index compares texts
    // case-sensitively (such ties now go by bytes).
    const TIndexSeal seal = !arrays ? TIndexSeal::None
        : hashedStart >= 0          ? TIndexSeal::Current
                                    : IndexFileSealed(*idx, end, IndexFileHeader.ChangeCounter);
    const bool trusted = seal == TIndexSeal::Current || (seal == TIndexSeal::TiedTexts && !HasCaseSensitiveTextKey());
    if (trusted && hashedStart >= 0) {
      std::vector<std::int64_t> offsets;
      for (std::size_t i = 0; i < IndexHeaders.size(); ++i) offsets.push_back(start + std::int64_t(i) * stride * 4);
      IndexArrays.DeferToFile(offsets, arrayHashes, records, this);
      // Each array read as the seal gives it is as saved until the table changes.
      SavedArrayHashes.assign(IndexHeaders.size(), {});
      SavedArraysCounter = TableHeader.ChangeCounter;
    } else if (trusted && image) {
      std::vector<std::int64_t> offsets;
      for (std::size_t i = 0; i < IndexHeaders.size(); ++i) offsets.push_back(start + std::int64_t(i) * bytes);
      IndexArrays.Defer(std::move(image->Stream->Bytes), offsets, records, pool);
    }
    idx->SetPosition(start);
    std::vector<char> seen;
    for (std::size_t i = 0; arrays && i < IndexHeaders.size(); ++i) {
      if (IndexArrays.Waits(i)) continue;
      // Read straight into the array, then put into the processor's byte order in place.
      TaaIntArray& a = *IndexArrays[i];
      a.SetCount(records);
      idx->SetPosition(start + std::int64_t(i) * bytes);
      idx->ReadBuffer(a.Items.data(), std::int32_t(bytes));
      if (trusted && std::endian::native == std::endian::little) continue;
      if (!trusted) seen.assign(std::size_t(records), 0);
      bool permutation = true;
      for (std::int32_t k = 0; k < records; ++k) {
        std::int32_t& item = a.Items[std::size_t(k)];
        const std::int32_t r = std::int32_t(dbcommon::LoadLE(reinterpret_cast<const std::uint8_t*>(&item)));
        item = r;
        if (trusted) continue;
        if (r < 0 || r >= records || seen[std::size_t(r)]) permutation = false;
        else seen[std::size_t(r)] = 1;
      }
      // An array that is not a permutation of the records is sorted again.
      if (!permutation) UnbuildIndex(i);
    }
    if (!arrays) RebuildAllIndexes();
    else if (!trusted) CheckLoadedIndexOrder();
  }
  if (!valid) {
    // The definitions read before the damage stay; the automatic ones join them.
    CreateAutoIndexes(autoNames > 1);
    RebuildAllIndexes();
    if (!ReadOnly && IdxFile) SaveIndexes();
  }
  BuildPendingIndexes();
  // An image the arrays do not wait in goes back for the next open.
  if (image && pool) pool->GiveScratch(std::move(image->Stream->Bytes));
}

bool TQorDataManager::HasCaseSensitiveTextKey() const {
  for (const IndexHeaderType& index : IndexHeaders)
    for (std::int32_t j = 0; j < index.FieldCount; ++j) {
      const std::int32_t f = index.Fields[std::size_t(j)];
      if (f >= 0 && std::size_t(f) < FieldHeaders.size() && FieldHeaders[std::size_t(f)].DataType == ftString &&
          !IsCaseInsensitiveKey(index, j))
        return true;
    }
  return false;
}

void TQorDataManager::CheckLoadedIndexOrder() {
  const std::int32_t records = TableHeader.RecordCount;
  // Read in index order the records come at random, a cache miss each past the cache's
  // size. So the records are read once, in file order, in runs, and each index's key
  // fields are copied into compact entries (texts into a pool), which are then checked.
  std::vector<std::size_t> check;
  std::vector<TKeyEntries> keys(IndexHeaders.size());
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
    if (!IndexBuilt[i]) continue;
    check.push_back(i);
    keys[i].Stride = std::size_t(IndexHeaders[i].FieldCount) * KeySlot + 4;
    keys[i].Entries.resize(keys[i].Stride * std::size_t(records));
  }
  if (check.empty()) return;
  // One small page read again and again: through the record cache every slot would be
  // filled with fresh memory, and what it held pushed out.
  // A table the record cache holds whole is read through it, which then serves the
  // searches that follow the open. Else, with nothing pending or to decrypt, the runs
  // come through the read layer, which keeps what it can of the table.
  constexpr std::int32_t Run = 256;
  const bool throughCache = std::int64_t(RecordsCache->PageCount) * RecordsCache->RecordsPerPage >= records;
  TRecordsPage page(throughCache ? 1 : std::min(Run, records), this);
  const bool throughBlocks = DataBlocks && BufferLog && BufferLog->ReadLayer == DataBlocks.get() &&
      BufferLog->Count == 0 && !EncryptionOn && DatFile;
  for (std::int32_t r = 0; r < records; ++r) {
    if (throughCache) {
      page.StartRecNo = r;
      page.RecordCount = 1;
      std::memcpy(page.Buffer.get(), RecordsCache->GetRecordPtr(r), std::size_t(RecordSize));
    } else if (!page.ContainsRecord(r)) {
      const std::int32_t n = std::min(Run, records - r);
      if (throughBlocks) {
        DataBlocks->ReadRecords(*DatFile, DataOffset, RecordSize, r, n, page.Buffer.get());
        page.StartRecNo = r;
        page.RecordCount = n;
      } else {
        page.ReadRecords(r, n);
      }
    }
    const std::uint8_t* record = page.Buffer.get() + std::size_t(r - page.StartRecNo) * std::size_t(RecordSize);
    for (std::size_t i : check) {
      TKeyEntries& k = keys[i];
      CopyKeyEntry(*this, IndexHeaders[i], record, k, k.Entries.data() + std::size_t(r) * k.Stride);
    }
  }
  for (std::size_t i : check) {
    const TaaIntArray& a = *IndexArrays[i];
    const TKeyEntries& k = keys[i];
    for (std::int32_t n = 1; n < records; ++n) {
      const TKeySide previous{k, k.Entries.data() + std::size_t(a.Items[std::size_t(n - 1)]) * k.Stride};
      const TKeySide current{k, k.Entries.data() + std::size_t(a.Items[std::size_t(n)]) * k.Stride};
      if (CompareKeySides(*this, IndexHeaders[i], previous, current) > 0) {
        UnbuildIndex(i);
        break;
      }
    }
  }
}

void TQorDataManager::SaveIndexes() {
  if (!IdxFile) throw Exception("TQorDataManager.SaveIndexes - the index file is not open.");
  std::vector<std::size_t> stored;
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i)
    if (IndexHeaders[i].Name.empty() || IndexHeaders[i].Name[0] != '$') stored.push_back(i);
  const std::int32_t storedCounter = [this] {
    if (IdxFile->GetSize() < IndexFileHeaderSize) return std::int32_t(-1);
    IndexFileHeaderType h;
    IdxFile->SetPosition(0);
    ReadIndexFileHeader(*IdxFile, h);
    return h.ChangeCounter;
  }();
  // The file state the arrays' unchanged entries were last read from or saved to.
  const std::int32_t marked = SavedArraysCounter;
  SavedArraysCounter = -1;
  SavedArrayHashes.assign(IndexHeaders.size(), {});
  IndexFileHeader.ChangeCounter = TableHeader.ChangeCounter;
  IndexFileHeader.IndexCount = std::int32_t(stored.size());
  IndexFileHeader.Version = TableHeader.Version;
  const std::int32_t records = TableHeader.RecordCount;
  // The head (file header and definitions) is made in memory: written a piece at a time,
  // each write read and rewrote the container page it ended in.
  std::vector<std::uint8_t> head;
  {
    TMemoryFile image(nullptr, IdxFile->FileName, false, false);
    image.Open(true);
    WriteIndexFileHeader(image, IndexFileHeader);
    for (std::size_t i : stored) WriteIndexHeader(image, TableHeader.Version, IndexHeaders[i]);
    head = std::move(image.Stream->Bytes);
  }
  const std::int64_t start = std::int64_t(head.size());
  const std::int64_t count = std::int64_t(stored.size());
  const std::int64_t room = records > 0 ? tblindexfile::ArrayRoom(records) : 0;
  const std::size_t blocks = std::size_t(tblindexfile::HashBlocks(std::max(records, 0)));
  const std::int64_t end = start + count * room * 4;
  const std::int64_t size = end + std::int64_t(stored.size() * blocks * 8) + tblindexfile::RoomySealSize;
  // The file as the last save left it, when its seal and hashes still hold and its arrays
  // lie where these go: a block whose place, length and hash are the same is already
  // there and is not written again. Rewritten whole, a statement that appended a thousand
  // rows wrote (and journalled) every index of the table.
  std::int32_t had = -1;
  std::vector<std::uint64_t> hadHashes;
  if (std::int64_t hadRoom = 0; count > 0 && storedCounter >= 0) {
    std::vector<std::uint8_t> hadHead;
    std::int32_t sealRecords = 0;
    if (tblindexfile::ReadHashedIndexHead(*IdxFile, IdxFile->GetSize(), -1, storedCounter, hadHead, hadHashes, hadRoom,
                                          &sealRecords) &&
        std::int64_t(hadHead.size()) == start && hadRoom == room &&
        hadHashes.size() == std::size_t(count * tblindexfile::HashBlocks(sealRecords)))
      had = sealRecords;
  }
  const std::int64_t hadBlocks = had > 0 ? tblindexfile::HashBlocks(had) : 0;
  // The file holds what the arrays held when last marked unchanged: their blocks wholly
  // within the unchanged entries keep their hashes, and are neither hashed nor written
  // (a statement that appends to a table of a million rows hashed all 4 MB of it).
  const bool markedFile = had > 0 && storedCounter >= 0 && storedCounter == marked;
  // The size first: the room between the arrays reads as zeros, not as what lay there.
  if (IdxFile->GetSize() != size) IdxFile->SetSize(size);
  // Runs of neighbouring changed blocks go out in one write each, straight from the array.
  std::int64_t runAt = 0;
  const std::uint8_t* runFrom = nullptr;
  std::size_t runSize = 0;
  auto drain = [&] {
    if (runSize == 0) return;
    IdxFile->SetPosition(runAt);
    IdxFile->WriteBuffer(runFrom, std::int32_t(runSize));
    runSize = 0;
  };
  auto put = [&](std::int64_t At, const std::uint8_t* P, std::size_t N) {
    if (runSize > 0 && runAt + std::int64_t(runSize) == At && runFrom + runSize == P) {
      runSize += N;
      return;
    }
    drain();
    runAt = At, runFrom = P, runSize = N;
  };
  put(0, head.data(), head.size());
  drain();
  // Each array's blocks' hashes, then the seal (tblindexfile above).
  constexpr std::int32_t Block = TQorIndexArrays::IndexHashBlock;
  std::vector<std::uint8_t> hashes(stored.size() * blocks * 8);
  if (records > 0) {
    // The entries are stored little-endian: on such a processor the array's own memory is
    // the file's bytes, with no copy made and faulted in at every save.
    constexpr bool Native = std::endian::native == std::endian::little;
    std::vector<std::uint8_t> copy(Native ? 0 : std::size_t(records) * 4);
    const std::size_t rawSize = std::size_t(records) * 4;
    for (std::size_t n = 0; n < stored.size(); ++n) {
      const std::size_t i = stored[n];
      BuildIndex(std::int32_t(i), 1);
      TaaIntArray& array = *IndexArrays[i];
      if (!Native)
        for (std::int32_t k = 0; k < records; ++k)
          dbcommon::StoreLE(&copy[std::size_t(k) * 4], std::uint32_t(array.Items[std::size_t(k)]));
      const std::uint8_t* const raw = Native ? reinterpret_cast<const std::uint8_t*>(array.Items.data()) : copy.data();
      const std::int64_t at = start + std::int64_t(n) * room * 4;
      std::vector<std::uint64_t> arrayHashes(blocks);
      const std::size_t same = markedFile ? std::size_t(std::min(array.UnchangedCount(), had) / Block) : std::size_t(0);
      for (std::size_t b = 0; b < same; ++b) {
        arrayHashes[b] = hadHashes[n * std::size_t(hadBlocks) + b];
        tblindexfile::StoreLE64(&hashes[(n * blocks + b) * 8], arrayHashes[b]);
      }
      const std::size_t sameBytes = same * Block * 4;
      tblindexfile::IndexBlockHashes(raw + sameBytes, rawSize - sameBytes, std::size_t(Block) * 4,
                                     arrayHashes.data() + same);
      for (std::size_t b = same; b < blocks; ++b) {
        const std::size_t from = b * Block * 4;
        const std::size_t length = std::min(rawSize - from, std::size_t(Block) * 4);
        const std::uint64_t hash = arrayHashes[b];
        tblindexfile::StoreLE64(&hashes[(n * blocks + b) * 8], hash);
        const std::size_t hadLength =
            std::int64_t(b) < hadBlocks ? std::min(std::size_t(had) * 4 - from, std::size_t(Block) * 4) : 0;
        if (hadLength == length && hadHashes[n * std::size_t(hadBlocks) + b] == hash) continue;
        put(at + std::int64_t(from), raw + from, length);
      }
      drain();
      array.MarkUnchanged();
      SavedArrayHashes[i] = std::move(arrayHashes);
    }
  }
  // The seal goes last: a save cut short anywhere before it leaves none that matches.
  std::uint8_t seal[tblindexfile::RoomySealSize];
  std::memcpy(seal, tblindexfile::RoomySealTag, 4);
  dbcommon::StoreLE(seal + 4, std::uint32_t(IndexFileHeader.ChangeCounter));
  dbcommon::StoreLE(seal + 8, std::uint32_t(room));
  dbcommon::StoreLE(seal + 12, std::uint32_t(std::max(records, 0)));
  tblindexfile::StoreLE64(seal + 16, tblindexfile::HashedSealHash(head, hashes.data(), hashes.size() / 8, seal + 8, 8));
  hashes.insert(hashes.end(), seal, seal + sizeof seal);
  put(end, hashes.data(), hashes.size());
  drain();
  SavedArraysCounter = IndexFileHeader.ChangeCounter;
}

void TQorDataManager::KnowSavedArray(std::size_t I, const std::vector<std::uint64_t>& Hashes) {
  // An array read after a change (an insert reads it to place its entry) is about to
  // differ from the file: only one read while the table is as the open found it counts.
  if (SavedArraysCounter != TableHeader.ChangeCounter || I >= SavedArrayHashes.size()) return;
  SavedArrayHashes[I] = Hashes;
}

void TQorDataManager::KeepSavedIndexArrays() {
  if (!DatabaseManager || !IdxFile || SavedArraysCounter != TableHeader.ChangeCounter) return;
  const std::int32_t records = TableHeader.RecordCount;
  for (std::size_t i = 0; i < IndexHeaders.size() && i < SavedArrayHashes.size(); ++i) {
    if (SavedArrayHashes[i].empty() || !IndexBuilt[i] || IndexArrays.Waits(i)) continue;
    std::unique_ptr<TaaIntArray>& a = IndexArrays[i];
    if (!a || a->Count != records) continue;
    const std::size_t bytes = a->Items.size() * sizeof(std::int32_t) + SavedArrayHashes[i].size() * 8;
    DatabaseManager->KeptIndexArrays().Keep(KeptArrayName(i), {std::move(a), std::move(SavedArrayHashes[i])}, bytes);
  }
}

std::string TQorDataManager::KeptArrayName(std::size_t I) const {
  // Table and index names are the same whatever their case.
  return UpperCase(IdxFile->FileName) + '\n' + UpperCase(IndexHeaders[I].Name);
}

void TQorDataManager::SaveIndexesIfStale() {
  std::int32_t stored = -1;
  if (IdxFile && IdxFile->GetSize() > 15) {
    IndexFileHeaderType h;
    IdxFile->SetPosition(0);
    ReadIndexFileHeader(*IdxFile, h);
    stored = h.ChangeCounter;
  }
  if (stored != TableHeader.ChangeCounter) SaveIndexes();
}

bool TQorDataManager::ShouldMaintainAllIndexes() {
  if (TableHeader.RecordCount > SmallTableLimit) return true;
  const DWORD now = GetTickCount();
  bool answer;
  if (DWORD(now - LastWriteTick) < BurstWindow) {
    ++BurstCount;
    answer = BurstCount <= BurstLimit;
  } else {
    BurstCount = 0;
    answer = true;
  }
  LastWriteTick = now;
  return answer;
}
