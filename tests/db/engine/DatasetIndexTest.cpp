// Index switching by name, number and key fields, the index definitions read from the
// table, adding and dropping indexes of an open table, and Lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

// A table of (Name, N) rows with indexes on Name, on N descending, and on Name
// case-insensitive then N.
std::unique_ptr<TQorTable> OpenIndexed(FolderDb& Db) {
  {
    std::unique_ptr<TQorDataset> d(Db.Dataset("X"));
    d->FieldDefs().Add("Id", ftAutoInc, 0);
    d->FieldDefs().Add("Name", ftString, 8);
    d->FieldDefs().Add("N", ftInteger, 0);
    d->IndexDefs().Add("ByName", "Name", {});
    TIndexDef* down = d->IndexDefs().Add("ByNDown", "N", {ixDescending});
    (void)down;
    TIndexDef* ci = d->IndexDefs().Add("ByNameCiN", "Name;N", {});
    ci->CaseInsFields = "Name";
    ci->DescFields = "N";
    d->InternalCreateTable();
  }
  auto t = std::make_unique<TQorTable>(&Db.Form);
  t->DatabaseName = Db.Name();
  t->TableName = "X";
  t->Open();
  const std::vector<std::pair<std::string, int>> rows = {{"b", 2}, {"A", 3}, {"a", 1}, {"C", 5}, {"B", 4}};
  for (const auto& [name, n] : rows) {
    t->Insert();
    t->FieldByName("Name")->SetAsString(name);
    t->FieldByName("N")->SetAsInteger(n);
    t->Post();
  }
  return t;
}

std::string Order(TQorDataset& D) {
  std::string s;
  for (D.First(); !D.Eof(); D.Next())
    s += D.FieldByName("Name")->AsString() + std::to_string(D.FieldByName("N")->AsInteger()) + " ";
  return s;
}

}  // namespace

TEST(DatasetIndex, SwitchingByNameNumberAndFields) {
  FolderDb db;
  auto t = OpenIndexed(db);
  EXPECT_EQ(Order(*t), "b2 A3 a1 C5 B4 ");  // row identity
  t->SetIndexName("bynDOWN");  // the name without case
  EXPECT_EQ(Order(*t), "C5 B4 A3 b2 a1 ");
  t->SetIndexName("ByNameCiN");
  EXPECT_EQ(Order(*t), "A3 a1 B4 b2 C5 ");  // case-insensitive name, then N descending
  // An unknown name raises and puts the old choice back.
  EXPECT_EQ(MessageOf([&] { t->SetIndexName("Nope"); }), "Error in TQorDataSet.OpenIndex - index \"Nope\" not found!");
  EXPECT_EQ(t->GetIndexName(), "ByNameCiN");
  EXPECT_EQ(Order(*t), "A3 a1 B4 b2 C5 ");
  const int count = int(t->GetDataManager()->IndexHeaders.size());
  EXPECT_EQ(MessageOf([&] { t->OpenIndex("", count); }),
            "Error in TQorDataSet.OpenIndex - index number \"" + std::to_string(count) + "\" not found!");
  // By fields: the first case-sensitive index beginning with them, whatever follows.
  t->SetIndexFieldNames("Name");
  EXPECT_EQ(t->GetIndexName(), "");
  EXPECT_EQ(t->GetIndexNumber(), t->GetDataManager()->IndexOfName("ByName"));
  EXPECT_EQ(Order(*t), "a1 A3 b2 B4 C5 ");
  t->SetIndexFieldNames("N");  // descending fields allowed
  EXPECT_EQ(Order(*t), "C5 B4 A3 b2 a1 ");
  EXPECT_EQ(MessageOf([&] { t->SetIndexFieldNames("N;Name"); }), "Index for fields \"N;Name\" does not exist.");
  EXPECT_EQ(t->GetIndexFieldNames(), "N;Name");
  EXPECT_EQ(t->GetIndexNumber(), 0);
  // Both settings come back on the next open.
  t->SetIndexFieldNames("Name");
  t->Close();
  t->Open();
  EXPECT_EQ(Order(*t), "a1 A3 b2 B4 C5 ");
  // The cursor stays on its record across a switch.
  t->Locate("N", Variant(4), {});
  t->SetIndexName("ByNDown");
  EXPECT_EQ(t->FieldByName("N")->AsInteger(), 4);
  EXPECT_EQ(t->RecNo(), 2);
}

// A run of inserts and deletes through one dataset leaves the other indexes to a merge;
// a second dataset on the table, reading in one of them, sees every row in key order.
TEST(DatasetIndex, AnotherDatasetReadsInAnIndexARunOfWritesLeftWaiting) {
  FolderDb db;
  auto t = OpenIndexed(db);
  auto u = db.Table("X");
  u->SetIndexName("ByNameCiN");
  u->Open();
  std::vector<std::pair<std::string, int>> rows = {{"b", 2}, {"A", 3}, {"a", 1}, {"C", 5}, {"B", 4}};
  const char* names[] = {"a", "A", "b", "B", "c", "d", "D"};
  for (int n = 6; n < 400; ++n) {
    rows.emplace_back(names[n % 7], n);
    t->Insert();
    t->FieldByName("Name")->SetAsString(rows.back().first);
    t->FieldByName("N")->SetAsInteger(n);
    t->Post();
  }
  auto expected = [&] {
    auto sorted = rows;
    auto lower = [](std::string S) {
      for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
      return S;
    };
    std::sort(sorted.begin(), sorted.end(), [&](const auto& X, const auto& Y) {
      const std::string a = lower(X.first), b = lower(Y.first);
      return a != b ? a < b : X.second > Y.second;
    });
    std::string s;
    for (const auto& [name, n] : sorted) s += name + std::to_string(n) + " ";
    return s;
  };
  const TQorDataManager& dm = *t->GetDataManager();
  const std::size_t ciIndex = std::size_t(dm.IndexOfName("ByNameCiN"));
  EXPECT_TRUE(dm.WaitsForAppends(ciIndex));
  EXPECT_EQ(Order(*u), expected());
  for (int n = 10; n < 400; n += 3) {
    ASSERT_TRUE(t->Locate("N", Variant(n), {})) << n;
    t->Delete();
    rows.erase(std::find_if(rows.begin(), rows.end(), [&](const auto& R) { return R.second == n; }));
  }
  EXPECT_TRUE(dm.WaitsForDeletes(ciIndex));
  EXPECT_EQ(Order(*u), expected());
  EXPECT_EQ(u->RecordCount(), std::int32_t(rows.size()));
  ASSERT_TRUE(u->Locate("N", Variant(200), {}));
  EXPECT_EQ(u->FieldByName("N")->AsInteger(), 200);
}

TEST(DatasetIndex, DefinitionsAndKeyFields) {
  FolderDb db;
  auto t = OpenIndexed(db);
  t->RefreshIndexDefs();
  TIndexDefs& all = t->IndexDefs();
  ASSERT_EQ(all.Count(), 4);
  EXPECT_EQ(all.Items(0)->Name[0], '@');
  EXPECT_EQ(t->VisibleIndexDefs().Count(), 3);
  EXPECT_EQ(t->VisibleIndexDefs().Items(0)->Name, "ByName");
  const TIndexDef* down = all.Items(all.IndexOf("ByNDown"));
  EXPECT_TRUE(down->Options.Contains(ixDescending));
  EXPECT_EQ(down->DescFields, "N");
  const TIndexDef* ci = all.Items(all.IndexOf("ByNameCiN"));
  EXPECT_EQ(ci->Fields, "Name;N");
  EXPECT_EQ(ci->CaseInsFields, "Name");
  EXPECT_EQ(ci->DescFields, "N");
  EXPECT_FALSE(ci->Options.Contains(ixCaseInsensitive));
  // Key fields of the current index; the row identity is never one.
  t->SetIndexName("ByNameCiN");
  EXPECT_TRUE(t->FieldByName("Name")->IsIndexField());
  EXPECT_TRUE(t->FieldByName("N")->IsIndexField());
  EXPECT_EQ(t->GetIndexKeyFieldCount(), 2);
  t->SetIndexName("");
  EXPECT_FALSE(t->FieldByName("Id")->IsIndexField());
  EXPECT_FALSE(t->FieldByName("Name")->IsIndexField());
}

TEST(DatasetIndex, AddAndDropKeepTheCurrentIndex) {
  FolderDb db;
  auto t = OpenIndexed(db);
  TQorDataManager& dm = *t->GetDataManager();
  t->SetIndexName("ByNDown");
  const int down = t->GetIndexNumber();
  // Dropping one after the current changes nothing; one before moves the number down.
  t->DeleteIndex("ByNameCiN");
  EXPECT_EQ(t->GetIndexNumber(), down);
  t->DeleteIndex("ByName");
  EXPECT_EQ(t->GetIndexNumber(), down - 1);
  EXPECT_EQ(dm.IndexHeaders[std::size_t(t->GetIndexNumber())].Name, "ByNDown");
  EXPECT_EQ(Order(*t), "C5 B4 A3 b2 a1 ");
  // Dropping the current one makes the row-identity index current.
  t->DeleteIndex("ByNDown");
  EXPECT_EQ(t->GetIndexNumber(), 0);
  EXPECT_EQ(Order(*t), "b2 A3 a1 C5 B4 ");
  // An added index is stored: a closed table gets it from the index file.
  int reports = 0;
  t->OnBuildIndexesProgress = [&](TQorDataset*, double, bool, bool) { ++reports; };
  t->AddIndex("ByN", "N", {ixUnique});
  EXPECT_GT(reports, 0);
  t->Close();
  t->SetIndexName("byn");
  t->Open();
  EXPECT_EQ(Order(*t), "a1 b2 A3 B4 C5 ");
  EXPECT_TRUE(t->IndexDefs().Items(t->IndexDefs().IndexOf("ByN"))->Options.Contains(ixUnique));
  // Closed: the call opens the dataset and closes it again.
  t->Close();
  t->AddIndex("ByName2", "Name", {});
  EXPECT_FALSE(t->Active());
  t->DeleteIndex("ByName2");
  EXPECT_FALSE(t->Active());
  // Another dataset on the table: the drop is refused.
  t->Open();
  std::unique_ptr<TQorDataset> other(db.Dataset("X"));
  other->Open();
  EXPECT_EQ(MessageOf([&] { t->DeleteIndex("ByN"); }), "TQorDataSet.InternalDeleteIndex - Table is busy, table X");
  EXPECT_EQ(MessageOf([&] { t->AddIndex("", "N", {}); }).rfind("Error in TQorDataManager.InternalAddIndex - ", 0), 0u);
}

TEST(DatasetIndex, LookupReadsWithoutMovingTheCursor) {
  FolderDb db;
  auto t = OpenIndexed(db);
  t->SetIndexName("ByName");
  t->First();
  t->Next();  // A3
  int scrolls = 0;
  t->AfterScroll = [&](TDataSet*) { ++scrolls; };
  EXPECT_EQ(t->Lookup("Name", Variant("a"), "N").AsInteger(), 1);
  const Variant both = t->Lookup("N", Variant(5), "Name;N");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsString(), "C");
  EXPECT_EQ(both[1].AsInteger(), 5);
  // Exact and with case: no prefix, no case folding.
  EXPECT_TRUE(t->Lookup("Name", Variant("c"), "N").IsNull());
  EXPECT_EQ(t->FieldByName("N")->AsInteger(), 3);
  EXPECT_EQ(scrolls, 0);
  // No result field: a text that names the cause, not a list-index error.
  EXPECT_EQ(MessageOf([&] { t->Lookup("Name", Variant("a"), " "); }),
            "TQorDataset.Lookup - ResultFields is empty: name at least one field whose value to return.");
  EXPECT_EQ(t->FieldByName("N")->AsInteger(), 3);
}
