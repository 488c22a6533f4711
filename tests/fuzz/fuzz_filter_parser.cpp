// Parses arbitrary text as a filter over a small table (first byte: the filter
// options) and evaluates it whole-table, with and without indexes, and record-wise:
// a text may only raise, and the three answers agree on every record.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/engine/QorTable_Search.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"

namespace {

// Checks that a filter text picks the same records by three routes over one small fixed table. The
// first input byte sets the parser options and the rest is the expression. SetExpression takes the
// text, Parse runs it over the whole table with indexes and again without, and Evaluate judges one
// record at a time. The table is static, so the first accepted input builds it and later ones
// reuse it.
struct FilterFuzzClient : TQorDataManagerClient {
  bool GetInMemory() const override { return false; }
  bool GetTemporaryMode() const override { return false; }
  std::string GetPassword() const override { return "none"; }
  bool GetEncrypted() override { return false; }
  bool GetReadOnly() const override { return false; }
  void SetReadOnly(bool) override {}
  std::int32_t GetRecordCountHint() const override { return 100; }
  bool GetCacheEnabled() const override { return true; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

// Members are destroyed in reverse order: Search goes before the Dm it refers to, and Dm before
// the Client and Db it was given.
struct FilterFuzzTable {
  TPFSManager Registry;
  TQorDatabaseManager Db{Registry, "MEMORY", pfsMemoryStore};
  FilterFuzzClient Client;
  std::unique_ptr<TQorDataManager> Dm;
  std::unique_ptr<TQorSearchOperations> Search;
  FilterFuzzTable() {
    Db.OpenContainer();
    {
      // The creating manager has its own block, so it is gone before a second one opens "f".
      TQorDataManager create("f", &Db);
      TFieldDefs fields;
      fields.Add("Name", ftString, 6);
      fields.Add("Qty", ftInteger);
      fields.Add("Rate", ftFloat);
      fields.Add("Day", ftDate);
      fields.Add("Flag", ftBoolean);
      fields.Add("Wide", ftWideString, 6);
      create.CreateTable(fields, TIndexDefs{}, true, 100);
    }
    Dm = std::make_unique<TQorDataManager>("f", &Db);
    Dm->ConnectDataset(&Client);
    const char* names[] = {"abc", "ABC", "b", "", "abcd", "zz"};
    for (std::int32_t r = 0; r < 12; ++r) {
      // Zero filling ends the short names and leaves the rest of the Wide field empty after its
      // one character.
      std::vector<std::uint8_t> rec(std::size_t(Dm->RecordSize), 0);
      std::memcpy(rec.data() + Dm->FieldOffsets[0], names[r % 6], std::strlen(names[r % 6]));
      // Runs from -2 to 2, so comparisons meet both signs: r = 3 gives 21 % 5 - 2 = -1.
      const std::int32_t qty = r * 7 % 5 - 2;
      std::memcpy(rec.data() + Dm->FieldOffsets[1], &qty, 4);
      const double rate = r * 0.5;
      std::memcpy(rec.data() + Dm->FieldOffsets[2], &rate, 8);
      DateTimeToNative(ftDate, rec.data() + Dm->FieldOffsets[3], 40000 + r % 3);
      rec[std::size_t(Dm->FieldOffsets[4])] = std::uint8_t(r % 2);
      rec[std::size_t(Dm->FieldOffsets[5])] = std::uint8_t('a' + r % 3);
      // Nulls move diagonally, three per field: Name is null in records 0, 4 and 8. The empty
      // names at 3 and 9 are not null, so filters meet both cases. Null fields keep their bytes.
      for (std::int32_t f = 0; f < 6; ++f) SetNullFlag(rec.data() + Dm->NullFlagsOffset, f, (r + f) % 4 == 0);
      const std::int32_t id = r + 1;
      std::memcpy(rec.data() + Dm->DataSize, &id, 4);
      Dm->aaAddRecord(rec.data(), 0);
    }
    Search = std::make_unique<TQorSearchOperations>(*Dm);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static FilterFuzzTable table;
  if (Size < 1 || Size > 400) return 0;
  TSearchParser parser(table.Search.get());
  parser.Options = std::uint8_t(Data[0] % 4);
  try {
    parser.SetExpression(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
  } catch (const std::exception&) {
    // A refused text must leave no half-built operations behind.
    if (parser.OperationCount != 0 || !parser.Operations.empty()) __builtin_trap();
    return 0;
  }
  if (parser.OperationCount == 0) return 0;
  const std::int32_t n = table.Dm->TableHeader.RecordCount;
  try {
    table.Search->UseIndexes = true;
    parser.Parse();
    // Copied before the second Parse, whose answer is read from the same stack slot.
    std::vector<std::uint8_t> indexed(parser.ResultStack[0]->Items.begin(), parser.ResultStack[0]->Items.begin() + n);
    table.Search->UseIndexes = false;
    parser.Parse();
    table.Search->UseIndexes = true;
    for (std::int32_t r = 0; r < n; ++r) {
      const bool whole = parser.ResultStack[0]->GetItem(r) != 0;
      // Compared as true or false, since only zero against nonzero matters. A trap is no C++
      // exception, so the handler below cannot swallow it.
      if (whole != (indexed[std::size_t(r)] != 0)) __builtin_trap();
      if (whole != parser.Evaluate(table.Dm->RecordsCache->GetRecordPtr(r))) __builtin_trap();
    }
  } catch (const std::exception&) {
    table.Search->UseIndexes = true;
  }
  return 0;
}
