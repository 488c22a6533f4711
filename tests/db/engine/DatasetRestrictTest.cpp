// The restrictions the SQL engine puts on a dataset's record list: the SQL condition,
// DISTINCT, the row limits and the temporary index, alone and together with Filter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/common/ETblExcept.h"
#include "db/common/ETblExpression.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

// The SQL engine's parsed expressions read dataset fields through this; the conditions
// here read the record themselves and never call it. Weak, so the engine's own
// definition wins once it links one.
__attribute__((weak)) void GetDatasetFieldValue(TQorDataset*, TETblValue&, std::int32_t) {
  throw Exception("GetDatasetFieldValue is not linked");
}

namespace {

// An SQL condition as the engine evaluates it: reads field N of the record the dataset
// designates and answers Pred's verdict (nullopt: NULL) in a value of ResultType.
class TRestrictCondition : public TETblExpression {
public:
  explicit TRestrictCondition(std::function<std::optional<bool>(std::optional<int> N)> Pred)
      : TETblExpression(nullptr), Pred(std::move(Pred)) {}

  void Evaluate(TQorDataset* Dataset, TETblValue& Value) override {
    TQorDataManager& dm = *Dataset->GetDataManager();
    const std::uint8_t* rec = Dataset->GivenRecord
        ? dm.RecordsCache->GetRecordPtr(Dataset->GivenRecNo)
        : reinterpret_cast<const std::uint8_t*>(Dataset->GetActiveRecordBuffer());
    if (Dataset->GivenRecord) ++GivenCalls;
    if (Dataset->ForeignBuffer) ++ForeignCalls;
    const std::int32_t f = dm.InternalGetFieldNo("N", true);
    std::optional<int> n;
    if (!IsNullFlagSet(rec + dm.NullFlagsOffset, f)) {
      int v;
      std::memcpy(&v, rec + dm.FieldOffsets[std::size_t(f)], 4);
      n = v;
    }
    const std::optional<bool> r = Pred(n);
    Value.DataType = ResultType;
    Value.Size = 1;
    Value.IsNull = !r;
    Byte = r && *r ? 1 : 0;
    Value.Data = &Byte;
    Value.Borrowed = 1;
  }

  std::function<std::optional<bool>(std::optional<int>)> Pred;
  std::uint8_t ResultType = 5;  // ftBoolean
  int GivenCalls = 0;
  int ForeignCalls = 0;

private:
  std::uint8_t Byte = 0;
};

std::unique_ptr<TQorDataset> OpenRestricted(FolderDb& Db, const std::string& Table,
                                            const std::vector<std::pair<std::string, std::string>>& Indexes = {
                                                {"ByN", "N"}}) {
  Db.Create(Table, {{"Id", ftAutoInc}, {"Name", ftString, 6}, {"N", ftInteger}}, Indexes);
  std::unique_ptr<TQorDataset> d(Db.Dataset(Table));
  d->Open();
  return d;
}

void PutRow(TQorDataset& D, std::optional<int> N, const std::string& Name = "x") {
  D.Insert();
  if (N) D.FieldByName("N")->SetAsInteger(*N);
  if (!Name.empty()) D.FieldByName("Name")->SetAsString(Name);
  D.Post();
}

// "Name:N" of every row in order ("-" for NULL).
std::string RestrictedRows(TQorDataset& D) {
  std::string s;
  for (D.First(); !D.Eof(); D.Next()) {
    TField* n = D.FieldByName("N");
    TField* name = D.FieldByName("Name");
    s += (name->IsNull() ? "-" : name->AsString()) + ":" + (n->IsNull() ? "-" : std::to_string(n->AsInteger())) + " ";
  }
  return s;
}

std::string RestrictedNs(TQorDataset& D) {
  std::string s;
  for (D.First(); !D.Eof(); D.Next())
    s += (D.FieldByName("N")->IsNull() ? "-" : std::to_string(D.FieldByName("N")->AsInteger())) + ",";
  return s;
}

}  // namespace

TEST(DatasetRestrict, SqlConditionHidesFalseAndNullRecords) {
  FolderDb db;
  auto d = OpenRestricted(db, "C");
  d->SetIndexName("ByN");
  for (std::optional<int> n : {std::optional<int>(4), {7}, {}, {10}, {3}}) PutRow(*d, n);
  TRestrictCondition odd([](std::optional<int> N) -> std::optional<bool> {
    if (!N) return std::nullopt;
    return *N % 2 == 1;
  });
  d->SetFilterExpression(&odd);
  d->Refresh();
  EXPECT_EQ(RestrictedNs(*d), "3,7,");
  EXPECT_EQ(d->RecordCount(), 2);
  EXPECT_GT(odd.GivenCalls, 0);
  // A written record is tested on its own buffer: kept when it passes, written but left
  // out when it does not.
  PutRow(*d, 5);
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 5);
  EXPECT_GT(odd.ForeignCalls, 0);
  EXPECT_FALSE(d->ForeignBuffer);
  PutRow(*d, 8);
  EXPECT_EQ(RestrictedNs(*d), "3,5,7,");
  d->First();
  d->Edit();
  d->FieldByName("N")->SetAsInteger(12);
  d->Post();
  EXPECT_EQ(RestrictedNs(*d), "5,7,");
  // With Filter on, both hold.
  d->SetFilter("N > 5");
  d->SetFiltered(true);
  EXPECT_EQ(RestrictedNs(*d), "7,");
  d->SetFiltered(false);
  // The condition is dropped with nil; the next rebuild shows every record.
  d->SetFilterExpression(nullptr);
  d->Refresh();
  EXPECT_EQ(RestrictedNs(*d), "-,4,5,7,8,10,12,");
}

TEST(DatasetRestrict, NonBooleanConditionRaises) {
  FolderDb db;
  auto d = OpenRestricted(db, "B");
  for (int n : {1, 2}) PutRow(*d, n);
  TRestrictCondition c([](std::optional<int>) { return std::optional<bool>(true); });
  c.ResultType = 3;  // ftInteger
  d->SetFilterExpression(&c);
  const std::string rebuild = MessageOf([&] { d->Refresh(); });
  EXPECT_NE(rebuild.find("Filter expression should be Boolean. Filter type = 3"), std::string::npos) << rebuild;
  EXPECT_EQ(d->RecordCount(), 0);  // the list stays emptied
  EXPECT_FALSE(d->GivenRecord);
  c.ResultType = 5;
  d->Refresh();
  EXPECT_EQ(d->RecordCount(), 2);
  // A written record tested on its own: 1071, the same text.
  c.ResultType = 3;
  d->Insert();
  d->FieldByName("N")->SetAsInteger(9);
  try {
    d->Post();
    ADD_FAILURE() << "no exception";
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError, 1071);
    EXPECT_NE(e.Message.find("Filter expression should be Boolean. Filter type = 3"), std::string::npos) << e.Message;
  }
  EXPECT_FALSE(d->ForeignBuffer);
  c.ResultType = 5;  // the cancel rereads through a rebuild
  d->Cancel();
  d->Refresh();
  EXPECT_EQ(d->RecordCount(), 3);  // the record was written before it was tested
}

TEST(DatasetRestrict, RowLimitsCountMatchingRecords) {
  FolderDb db;
  auto d = OpenRestricted(db, "L");
  d->SetIndexName("ByN");
  for (int n : {50, 10, 40, 20, 30, 60}) PutRow(*d, n);
  struct Case {
    int First, Max;
    bool Even;  // with an SQL condition keeping N % 20 == 0
    const char* Expected;
  };
  const Case cases[] = {
      {-1, -1, false, "10,20,30,40,50,60,"},
      {-1, 0, false, ""},
      {3, -1, false, "30,40,50,60,"},
      {2, 2, false, "20,30,"},
      {1, 3, false, "10,20,30,"},
      {6, -1, false, "60,"},
      {7, -1, false, ""},
      {-1, 10, false, "10,20,30,40,50,60,"},
      {2, -1, true, "40,60,"},
      {-1, 1, true, "20,"},
      {2, 1, true, "40,"},
  };
  TRestrictCondition even([](std::optional<int> N) { return std::optional<bool>(N && *N % 20 == 0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.First) + "/" + std::to_string(c.Max) + (c.Even ? " even" : ""));
    d->SetRowLimits(c.First, c.Max);
    d->SetFilterExpression(c.Even ? &even : nullptr);
    d->Refresh();
    EXPECT_EQ(RestrictedNs(*d), c.Expected);
  }
  // Limits set, a written record that matches joins the list at its place.
  d->SetFilterExpression(nullptr);
  d->SetRowLimits(2, 3);
  d->Refresh();
  EXPECT_EQ(RestrictedNs(*d), "20,30,40,");
  PutRow(*d, 35);
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 35);
  EXPECT_EQ(RestrictedNs(*d), "20,30,35,40,");
}

TEST(DatasetRestrict, DistinctKeepsTheFirstOfEachGroup) {
  FolderDb db;
  auto d = OpenRestricted(db, "D", {{"ByN", "N"}, {"ByName", "Name"}});
  // Names B, A, B, null, null, and a "b" that only a case-insensitive index would put
  // with the Bs.
  const std::vector<std::pair<std::string, int>> rows = {{"B", 1}, {"A", 2}, {"B", 3}, {"", 4}, {"", 5}, {"b", 6}};
  for (const auto& [name, n] : rows) PutRow(*d, n, name);
  const int indexes = d->IndexDefs().Count();
  d->SetIndexName("ByN");
  d->SetDistinctFields("Name");
  // The one kept of each group is the first of the group in the ByName index; the list
  // stays in the current (N) order.
  TQorDataManager& dm = *d->GetDataManager();
  const std::int32_t nameField = dm.InternalGetFieldNo("Name", true);
  const std::int32_t nField = dm.InternalGetFieldNo("N", true);
  std::map<std::string, int> firstOf;
  const TaaIntArray& order = *dm.IndexArrays[std::size_t(dm.IndexOfName("ByName"))];
  for (std::int32_t k = 0; k < order.Count; ++k) {
    const std::uint8_t* rec = dm.RecordsCache->GetRecordPtr(order.Items[std::size_t(k)]);
    const std::string name = IsNullFlagSet(rec + dm.NullFlagsOffset, nameField)
        ? "-"
        : reinterpret_cast<const char*>(rec + dm.FieldOffsets[std::size_t(nameField)]);
    int n;
    std::memcpy(&n, rec + dm.FieldOffsets[std::size_t(nField)], 4);
    firstOf.emplace(name, n);
  }
  ASSERT_EQ(firstOf.size(), 4u);
  std::set<int> kept;
  for (const auto& [name, n] : firstOf) kept.insert(n);
  std::string expected;
  for (int n : kept) expected += std::to_string(n) + ",";
  EXPECT_EQ(RestrictedNs(*d), expected);
  EXPECT_EQ(d->IndexDefs().Count(), indexes);  // ByName served; no index was made
  // A record the SQL condition hides takes no part: with the first B hidden, the other
  // B stays.
  TRestrictCondition notOne([](std::optional<int> N) { return std::optional<bool>(N && *N != 1); });
  d->SetFilterExpression(&notOne);
  d->Refresh();
  EXPECT_EQ(RestrictedRows(*d), "A:2 B:3 -:" + std::to_string(firstOf["-"]) + " b:6 ");
  d->SetFilterExpression(nullptr);
  // No index serves Name and N together: a temporary one is made, and every row differs.
  d->SetDistinctFields("Name;N");
  EXPECT_EQ(d->RecordCount(), 6);
  ASSERT_EQ(d->IndexDefs().Count(), indexes + 1);
  EXPECT_EQ(d->IndexDefs().Items(indexes)->Name.rfind("$_IDX_", 0), 0u);
  d->SetDistinctFields("");
  EXPECT_EQ(d->RecordCount(), 6);
}

TEST(DatasetRestrict, CaseInsensitiveIndexDoesNotServeDistinct) {
  FolderDb db;
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("I"));
    d->FieldDefs().Add("Name", ftString, 6);
    d->IndexDefs().Add("CI", "Name", {ixCaseInsensitive});
    d->InternalCreateTable();
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("I"));
  d->Open();
  for (const char* name : {"ab", "AB", "Ab", "cd", "ab"}) {
    d->Insert();
    d->FieldByName("Name")->SetAsString(name);
    d->Post();
  }
  d->SetDistinctFields("Name");
  EXPECT_EQ(d->RecordCount(), 4);  // only the second "ab" goes
}

TEST(DatasetRestrict, TemporaryIndexIsNeverStored) {
  FolderDb db;
  db.Create("T", {{"Id", ftAutoInc}, {"Name", ftString, 6}, {"N", ftInteger}});
  std::unique_ptr<TQorDataset> d(db.Dataset("T"));
  std::string name = "unchanged";
  EXPECT_EQ(MessageOf([&] { d->CreateTemporaryIndex("N", "", "", name); }),
            "Error in TQorDataset.CreateTemporaryIndex - table is not opened.");
  EXPECT_EQ(name, "unchanged");
  d->Open();
  for (int n : {3, 1, 2}) PutRow(*d, n);
  d->CreateTemporaryIndex("N", "N", "", name);
  ASSERT_EQ(name.rfind("$_IDX_", 0), 0u) << name;
  const std::int32_t no = d->GetDataManager()->IndexOfName(name);
  ASSERT_GT(no, 0);
  d->SetIndexNumber(no);
  EXPECT_EQ(RestrictedNs(*d), "3,2,1,");  // descending on N
  EXPECT_NE(MessageOf([&] { d->CreateTemporaryIndex("Missing", "", "", name); }), "<no exception>");
  d->SetIndexNumber(0);
  d->Close();
  d->Open();
  EXPECT_LT(d->GetDataManager()->IndexOfName(name), 0);
}
