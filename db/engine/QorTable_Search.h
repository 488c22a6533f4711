// The search operations of a dataset over one table: the value buffer of a condition,
// the record test, the set of matching records (through an index when one fits), and
// the index lookup by field list. Bound to a data manager: records come from its
// cache, its index headers (in index order) stand for the dataset's index definitions.
// The dataset's own members forward here; TSearchParser reaches them as its
// TSearchDataset.
//
// One thread at a time (the dataset's session lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Parser.h"

class TQorSearchOperations : public TSearchDataset {
public:
  // Manager is not owned; its table must be open for the searches.
  explicit TQorSearchOperations(TQorDataManager& Manager) : Manager(Manager) {}

  // Raises the manager's "field not found" message for an unknown name.
  std::int32_t SearchFieldNo(const std::string& Name) override;
  // Fills Buffer (made as a record buffer when empty) for a condition on FieldNo: the
  // converted Text at the field's offset, or the row identity; an empty Text with "="
  // or "is null" becomes "=" against NULL, with "<>" or "is not null" "<>" against
  // NULL. Raises "Error in TQorDataSet.PrepareValueBuffer - 'like / not like'
  // operation call with not string field!" for LIKE on any field but String and
  // WideString, "... - unsupported field type!", and the platform's conversion errors.
  void PrepareValueBuffer(std::int32_t FieldNo, std::uint8_t& Operator, std::vector<std::uint8_t>& Buffer,
                          const std::string& Text) override;
  // Whether the record image satisfies the condition. NULL matches neither "like" nor
  // "not like". Raises "TQorDataSet.IsRecordMatches - Unsupported search operation in
  // TQorDataSet.IsRecordMatches" for an operator past "not like".
  bool IsRecordMatches(const TSearchOperation& Operation, std::uint8_t Options, const std::uint8_t* Record) override;
  // The physical numbers of the records that satisfy the condition: in index order
  // when an ascending index on the field with the options' case rule serves (never for
  // a prefix compare of a text), else in record order. CountOnly leaves Records sized but unfilled. LIKE through an index
  // raises "TQorDataSet.GetMatchedRecordsArray - Like operator is not supported in
  // GetMatchedRecordsArray procedure."; UseIndexes false never takes an index.
  void GetMatchedRecordsArray(const TSearchOperation& Operation, std::uint8_t Options, std::int32_t& Count,
                              std::vector<std::int32_t>& Records, bool CountOnly);
  // Sets the bit of every record that satisfies the condition; other bits stay.
  void FlagMatchedRecords(const TSearchOperation& Operation, std::uint8_t Options, TBitsArray& Bits) override;
  std::int32_t SearchRecordCount() override;

  // The first index whose leading fields are Fields (names compared without case),
  // whose descending fields are DescFields ("*": any) and, when those leading fields
  // are all texts, whose case rule for each is CaseSensitive; -1 when none or closed.
  std::int32_t FindIndexByFields(const std::string& Fields, const std::string& DescFields, bool CaseSensitive);
  bool IsFieldNull(const std::uint8_t* Record, std::int32_t FieldNo) const;
  static bool MatchLike(std::string_view Text, std::string_view Pattern, bool IgnoreCase);
  static bool MatchLikeWide(std::u16string_view Text, std::u16string_view Pattern, bool IgnoreCase);
  // A new record: stored part zero, every field NULL, the next row identity.
  void PrepareNewRecord(std::uint8_t* Buffer) const;
  // PrepareNewRecord for a buffer whose field bytes are already zero: the trailer alone.
  void PrepareNewRecordTrailer(std::uint8_t* Buffer) const;
  // How the search value of Operation stands to the record's value: -1, 0 or 1 (1:
  // the search value is the greater). NULL before every value; texts compare as
  // prefixes when Partial.
  int CompareWithRecord(const TSearchOperation& Operation, std::uint8_t Options, bool Partial,
                        const std::uint8_t* Record) const;
  // Whether a condition on a String field finds the record's text equal to its value,
  // when that is plain from the bytes: equal bytes, or two differing texts of printable
  // ASCII without hyphens and apostrophes compared with case. Empty otherwise (NULLs,
  // other types, other texts): the collation decides.
  std::optional<bool> TextsEqualWithoutCollation(const TSearchOperation& Operation, std::uint8_t Options,
                                                 const std::uint8_t* Record) const;

  TQorDataManager& Manager;
  bool UseIndexes = true;
};
