// Navigation against a plain model, record numbers, re-finding the row after another
// dataset wrote, bookmarks across edits, and the find over the Filter text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "tests/db/engine/DatasetTestSupport.h"

using datasettest::FolderDb;
using testsupport::MessageOf;

namespace datasetnavtest {

// A table "Nav" (Id, Name, Qty) indexed by name, with Rows rows named by Name(i).
struct NavTable {
  // Declared before D, so it is destroyed after it: the dataset goes away while its database still
  // exists.
  FolderDb Db;
  std::unique_ptr<TQorDataset> D;
  explicit NavTable(int Rows, std::uint32_t Seed = 7) {
    Db.Create("Nav", {{"Id", ftAutoInc}, {"Name", ftString, 12}, {"Qty", ftInteger}}, {{"ByName", "Name"}});
    D.reset(Db.Dataset("Nav"));
    D->IndexName = "ByName";
    D->Open();
    // Distinct names: the order of equal keys is the index's own business.
    std::vector<int> names(static_cast<std::size_t>(Rows));
    // Every name gets the same width: 2000 rows run from "n10000" to "n11999", so text order is
    // also number order.
    for (int i = 0; i < Rows; ++i) names[std::size_t(i)] = 10000 + i;
    // Shuffling makes the name order differ from the order of appending, so walking the records in
    // stored order would not pass for index order. The fixed seed repeats the same table on each
    // run.
    std::shuffle(names.begin(), names.end(), std::mt19937(Seed));
    for (int i = 0; i < Rows; ++i) D->AppendRecord({Variant("n" + std::to_string(names[std::size_t(i)])), Variant(i)});
  }
  // The names in index order, as a plain model reads them from the table's records.
  std::vector<std::pair<std::string, int>> Model() {
    std::vector<std::pair<std::string, int>> m;
    TQorDataManager& dm = *D->GetDataManager();
    // r is a physical record number, not a position in the index. Every record below RecordCount
    // is taken as a live row.
    for (std::int32_t r = 0; r < dm.TableHeader.RecordCount; ++r) {
      const std::uint8_t* p = dm.RecordsCache->GetRecordPtr(r);
      std::int32_t id;
      // The row identity is the four bytes right behind the field data. It is compared with the Id
      // field in Here(), so the model relies on the two being equal.
      std::memcpy(&id, p + dm.DataSize, 4);
      // FieldOffsets[0] is read as Name although Id is declared first, since Id is taken from
      // behind the data instead. The text ends at its first zero byte.
      m.emplace_back(std::string(reinterpret_cast<const char*>(p + dm.FieldOffsets[0])), id);
    }
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return m;
  }
  std::pair<std::string, int> Here() { return {D->FieldByName("Name")->AsString(), D->FieldByName("Id")->AsInteger()}; }
};

class Navigation : public ::testing::TestWithParam<int> {};

TEST_P(Navigation, AgreesWithAPlainModel) {
  NavTable t(GetParam());
  TQorDataset& d = *t.D;
  const auto model = t.Model();
  const int n = int(model.size());
  EXPECT_EQ(d.RecordCount(), n);
  std::vector<std::pair<std::string, int>> forward, backward;
  // Record numbers count from 1 in index order, so after the push the size of the list is the
  // expected RecNo.
  for (d.First(); !d.Eof(); d.Next()) {
    forward.push_back(t.Here());
    EXPECT_EQ(d.RecNo(), int(forward.size()));
  }
  for (d.Last(); !d.Bof(); d.Prior()) backward.push_back(t.Here());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, model);
  EXPECT_EQ(backward, model);
  // An empty table must stop here: below, the clamp would get an upper bound of -1 and the modulo
  // a divisor of 0.
  if (n == 0) {
    EXPECT_EQ(d.RecNo(), 0);
    EXPECT_TRUE(d.IsEmpty());
    return;
  }
  std::mt19937 g(GetParam());
  d.First();
  int at = 0;
  for (int step = 0; step < 200; ++step) {
    const int by = int(g() % 41) - 20;
    const int moved = d.MoveBy(by);
    // MoveBy stops at either end and returns the distance really moved: from position 5, a step of
    // -20 lands on 0 and returns -5.
    const int target = std::clamp(at + by, 0, n - 1);
    EXPECT_EQ(moved, target - at);
    at = target;
    ASSERT_EQ(t.Here(), model[std::size_t(at)]);
    EXPECT_EQ(d.RecNo(), at + 1);
    // Every tenth step jumps to a random row, so the walk also covers rows far from its start. The
    // model position must follow, or all later steps would compare against the wrong row.
    if (step % 10 == 0) {
      const int to = int(g() % std::uint32_t(n));
      d.SetRecNo(to + 1);
      at = to;
      ASSERT_EQ(t.Here(), model[std::size_t(at)]);
    }
  }
  d.SetRecNo(n + 1);  // beyond the count: nothing
  EXPECT_EQ(t.Here(), model[std::size_t(at)]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Navigation, ::testing::Values(0, 1, 2000),
                         [](const ::testing::TestParamInfo<int>& info) { return "Rows" + std::to_string(info.param); });

TEST(DatasetNavigation, RefindsItsRowAfterAnotherDatasetWrote) {
  NavTable t(300);
  TQorDataset& d = *t.D;
  d.First();
  d.MoveBy(150);
  const auto here = t.Here();
  std::unique_ptr<TQorDataset> other(t.Db.Dataset("Nav"));
  other->Open();
  // Names "a0" to "a49" sort before every "n" name, so all 50 rows land ahead of the remembered
  // one and shift its number.
  for (int i = 0; i < 50; ++i) other->AppendRecord({Variant("a" + std::to_string(i)), Variant(-1)});
  other->First();
  other->Delete();
  d.Refresh();
  EXPECT_EQ(t.Here(), here);
  const auto model = t.Model();
  // The position is looked up in a fresh model because the deleted row may lie on either side:
  // record 151 becomes 201, or 200 if that row sorted ahead.
  const auto at = std::find(model.begin(), model.end(), here) - model.begin();
  EXPECT_EQ(d.RecNo(), at + 1);
  d.Next();
  EXPECT_EQ(t.Here(), model[std::size_t(at + 1)]);
  EXPECT_EQ(d.RecordCount(), 349);
}

TEST(DatasetNavigation, ErrorsOfAClosedTable) {
  FolderDb db;
  db.Create("C", {{"N", ftInteger}});
  std::unique_ptr<TQorDataset> d(db.Dataset("C"));
  EXPECT_EQ(MessageOf([&] { d->RecordCount(); }), "Error in TQorDataSet.GetRecordCount - no table was opened.");
  EXPECT_EQ(MessageOf([&] { d->RecNo(); }), "Error in TQorDataSet.GetRecNo - no table was opened.");
  EXPECT_EQ(MessageOf([&] { d->SetRecNo(1); }), "Error in TQorDataSet.SetRecNo - no table was opened.");
}

// ---------------------------------------------------------------------------------
// Bookmarks

TEST(DatasetBookmarks, SurviveEditsOfOtherRows) {
  NavTable t(200, 11);
  TQorDataset& d = *t.D;
  std::mt19937 g(5);
  struct Mark {
    TBookmark B;
    std::pair<std::string, int> Row;
    int Qty;
  };
  std::vector<Mark> marks;
  for (int i = 0; i < 20; ++i) {
    d.SetRecNo(int(1 + g() % 200));
    marks.push_back({d.GetBookmark(), t.Here(), d.FieldByName("Qty")->AsInteger()});
  }
  // Rows are recognised by Id, since record numbers shift with each edit and the random names may
  // repeat.
  auto marked = [&](int Id) {
    return std::any_of(marks.begin(), marks.end(), [&](const Mark& m) { return m.Row.second == Id; });
  };
  for (int step = 0; step < 150; ++step) {
    const int op = int(g() % 3);
    if (op == 0) {
      d.AppendRecord({Variant("n" + std::to_string(g() % 100000)), Variant(1000 + step)});
      continue;
    }
    // The count is read anew because appends and deletes change it. It cannot reach 0, as marked
    // rows are never deleted.
    d.SetRecNo(int(1 + g() % std::uint32_t(d.RecordCount())));
    if (marked(d.FieldByName("Id")->AsInteger())) continue;
    if (op == 1) {
      d.Edit();
      // An "e" name sorts before the "n" names, so the edit also moves the row within the index,
      // past marked ones.
      d.FieldByName("Name")->SetAsString("e" + std::to_string(g() % 100000));
      d.Post();
    } else {
      d.Delete();
    }
  }
  for (const Mark& m : marks) {
    ASSERT_TRUE(d.BookmarkValid(m.B));
    d.GotoBookmark(m.B);
    EXPECT_EQ(t.Here(), m.Row);
    EXPECT_EQ(d.FieldByName("Qty")->AsInteger(), m.Qty);
  }
  // A deleted row's bookmark is no longer valid.
  d.GotoBookmark(marks[0].B);
  d.Delete();
  EXPECT_FALSE(d.BookmarkValid(marks[0].B));
}

TEST(DatasetBookmarks, CompareFollowsTheIndexOrder) {
  NavTable t(10, 3);
  TQorDataset& d = *t.D;
  d.SetRecNo(2);
  const TBookmark second = d.GetBookmark();
  d.SetRecNo(7);
  const TBookmark seventh = d.GetBookmark();
  EXPECT_EQ(d.CompareBookmarks(second, seventh), -1);
  EXPECT_EQ(d.CompareBookmarks(seventh, second), 1);
  EXPECT_EQ(d.CompareBookmarks(second, second), 0);
  // An empty bookmark compares as greater than a real one, and two empty ones are equal.
  EXPECT_EQ(d.CompareBookmarks({}, second), 1);
  EXPECT_EQ(d.CompareBookmarks(second, {}), -1);
  EXPECT_EQ(d.CompareBookmarks({}, {}), 0);
  EXPECT_FALSE(d.BookmarkValid({}));
}

// ---------------------------------------------------------------------------------
// Find over the Filter text

struct FindTable {
  FolderDb Db;
  std::unique_ptr<TQorDataset> D;
  FindTable() {
    // Without an index, the Ids 1 to 6 follow the order of the list below, which the expected
    // results rely on.
    Db.Create("F", {{"Id", ftAutoInc}, {"Name", ftString, 12}, {"Qty", ftInteger}});
    D.reset(Db.Dataset("F"));
    D->Open();
    for (auto [n, q] : std::vector<std::pair<const char*, int>>{
             {"Smith", 1}, {"Sm*", 9}, {"Smalley", 5}, {"Jones", 7}, {"Smith", 8}, {"Smythe", 2}})
      D->AppendRecord({Variant(n), Variant(q)});
  }
  // Ids found by FindFirst / FindNext until nothing more is found.
  std::vector<int> FindAll(const std::string& Filter, TFilterOptions Options = {}) {
    D->SetFilterOptions(Options);
    D->SetFilter(Filter);
    std::vector<int> ids;
    for (bool ok = D->FindFirst(); ok; ok = D->FindNext()) {
      ids.push_back(D->FieldByName("Id")->AsInteger());
      // Ends a find that never finishes: the oversized list then fails the comparison instead of
      // hanging the test.
      if (ids.size() > 10) break;
    }
    return ids;
  }
};

TEST(DatasetFind, PartialComparisonIsDecidedPerLiteral) {
  FindTable t;
  using V = std::vector<int>;
  EXPECT_EQ(t.FindAll("Name = 'Sm*'"), (V{1, 2, 3, 5, 6}));
  EXPECT_EQ(t.FindAll("Name = 'Smith'"), (V{1, 5}));
  EXPECT_EQ(t.FindAll("(Name = 'Sm*')"), (V{1, 2, 3, 5, 6}));
  EXPECT_EQ(t.FindAll("Name = 'Sm*' "), (V{1, 2, 3, 5, 6}));
  // The prefix matches Ids 1, 2, 3, 5 and 6; their quantities 1, 9, 5, 8 and 2 leave 2, 3 and 5.
  EXPECT_EQ(t.FindAll("Name = 'Sm*' and Qty > 3"), (V{2, 3, 5}));
  // Without a "*" the literal "Smi" matches no name, so only Jones with quantity 7 remains.
  EXPECT_EQ(t.FindAll("Name = 'Smi' or Qty = 7"), (V{4}));
  // The user's foNoPartialCompare keeps every literal exact: "*" is a character.
  EXPECT_EQ(t.FindAll("Name = 'Sm*'", TFilterOptions{foNoPartialCompare}), (V{2}));
  EXPECT_EQ(t.FindAll("Name = 'Nobody'"), V{});
}

TEST(DatasetFind, FindNextSeesWritesAfterTheFirstFind) {
  FindTable t;
  t.D->SetFilter("Qty > 6");
  ASSERT_TRUE(t.D->FindFirst());
  EXPECT_EQ(t.D->FieldByName("Id")->AsInteger(), 2);
  // The new row gets Id 7 and matches too. The search must still go on from Id 2, otherwise 4 and
  // 5 would be skipped.
  t.D->AppendRecord({Variant("Zed"), Variant(50)});
  std::vector<int> rest;
  while (t.D->FindNext()) rest.push_back(t.D->FieldByName("Id")->AsInteger());
  EXPECT_EQ(rest, (std::vector<int>{4, 5, 7}));
}

}  // namespace datasetnavtest
