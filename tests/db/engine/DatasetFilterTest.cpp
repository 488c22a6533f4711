// The restricted record list: Filtered and Filter, the filter event, and the upkeep of
// a filtered list after inserts, edits and deletes, against an in-memory model.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

struct Row {
  int N = 0;
  std::string Name;
};

struct Seen {
  int N;
  int Id;
  bool operator==(const Seen&) const = default;
  bool operator<(const Seen& o) const { return std::tie(N, Id) < std::tie(o.N, o.Id); }
};

// Rows of D from first to last.
std::vector<Seen> Walk(TQorDataset& D) {
  std::vector<Seen> out;
  for (D.First(); !D.Eof(); D.Next())
    out.push_back({D.FieldByName("N")->AsInteger(), D.FieldByName("Id")->AsInteger()});
  return out;
}

std::unique_ptr<TQorDataset> OpenOnN(FolderDb& Db, const std::string& Table) {
  Db.Create(Table, {{"Id", ftAutoInc}, {"Name", ftString, 6}, {"N", ftInteger}}, {{"ByN", "N"}});
  std::unique_ptr<TQorDataset> d(Db.Dataset(Table));
  d->IndexName = "ByN";
  d->Open();
  return d;
}

void Add(TQorDataset& D, int N, const std::string& Name = "x") {
  D.Insert();
  D.FieldByName("N")->SetAsInteger(N);
  D.FieldByName("Name")->SetAsString(Name);
  D.Post();
}

std::string Ns(TQorDataset& D) {
  std::string s;
  for (const Seen& r : Walk(D)) s += std::to_string(r.N) + ",";
  return s;
}

}  // namespace

TEST(DatasetFilter, FilteredListFollowsInsertsEditsAndDeletes) {
  FolderDb db;
  auto d = OpenOnN(db, "F");
  for (int n : {5, 40, 15, 60, 25}) Add(*d, n);
  d->SetFilter("N > 10");
  EXPECT_EQ(Ns(*d), "5,15,25,40,60,");  // Filtered still off
  d->SetFiltered(true);
  EXPECT_EQ(Ns(*d), "15,25,40,60,");
  EXPECT_EQ(d->RecordCount(), 4);
  // An insert the filter turns down is written but stays out of the list; the cursor stays.
  d->First();
  d->Next();  // 25
  Add(*d, 7);
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 25);
  EXPECT_EQ(d->RecordCount(), 4);
  Add(*d, 30);
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 30);
  EXPECT_EQ(Ns(*d), "15,25,30,40,60,");
  // An edit that keeps the row moves it to its place; one that drops it removes it.
  d->First();
  d->Edit();
  d->FieldByName("N")->SetAsInteger(50);
  d->Post();
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 50);
  EXPECT_EQ(Ns(*d), "25,30,40,50,60,");
  d->Last();
  d->Edit();
  d->FieldByName("N")->SetAsInteger(1);
  d->Post();
  EXPECT_EQ(Ns(*d), "25,30,40,50,");
  EXPECT_EQ(d->RecordCount(), 4);
  // A delete of another physical record keeps every entry on its record.
  d->First();
  d->Delete();
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 30);
  EXPECT_EQ(Ns(*d), "30,40,50,");
  // A new Filter text takes effect at once; a blank one shows everything.
  d->SetFilter("N < 10");
  EXPECT_EQ(Ns(*d), "1,5,7,");
  d->SetFilter("  ");
  EXPECT_EQ(Ns(*d), "1,5,7,30,40,50,");
  d->SetFilter("N >= 40");
  d->SetFiltered(false);
  EXPECT_EQ(d->RecordCount(), 6);
  // Filtered set before the open applies from the first read.
  d->SetFiltered(true);
  d->Close();
  d->Open();
  EXPECT_EQ(Ns(*d), "40,50,");
  // A filter that does not parse raises and changes nothing.
  EXPECT_NE(MessageOf([&] { d->SetFilter("N >"); }), "<no exception>");
}

TEST(DatasetFilter, FilterOptionsAndTheFilterEvent) {
  FolderDb db;
  auto d = OpenOnN(db, "E");
  const char* names[] = {"Smith", "smiths", "Jones", "SMI", "brown"};
  for (int i = 0; i < 5; ++i) Add(*d, i, names[i]);
  d->SetFilter("Name = 'smi'");
  d->SetFiltered(true);
  EXPECT_EQ(Ns(*d), "1,");  // prefix match, case kept
  d->SetFiltered(false);
  d->SetFilterOptions({foCaseInsensitive});
  d->SetFiltered(true);
  EXPECT_EQ(Ns(*d), "0,1,3,");
  d->SetFiltered(false);
  d->SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
  d->SetFiltered(true);
  EXPECT_EQ(Ns(*d), "3,");
  // The event sees each record's own values and can turn it down.
  d->SetFiltered(false);
  d->SetFilter("");
  std::vector<std::string> asked;
  d->SetOnFilterRecord([&](TDataSet* D, bool& Accept) {
    asked.push_back(D->FieldByName("Name")->AsString());
    Accept = D->FieldByName("N")->AsInteger() % 2 == 0;
  });
  d->SetFiltered(true);
  EXPECT_EQ(Ns(*d), "0,2,4,");
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Jones"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "smiths"), asked.end());
  // Event and Filter text together.
  d->SetFilter("N >= 1");
  EXPECT_EQ(Ns(*d), "2,4,");
  d->SetFiltered(false);
  EXPECT_EQ(Ns(*d), "0,1,2,3,4,");
}

// Random inserts, edits, deletes, cancels, filter changes and reopens against a model
// filtered by hand.
TEST(DatasetFilter, RandomStepsMatchAModel) {
  FolderDb db;
  auto d = OpenOnN(db, "R");
  struct FilterCase {
    const char* Text;
    std::function<bool(const Row&)> Keep;
  };
  const std::vector<FilterCase> filters = {
      {"N > 50", [](const Row& r) { return r.N > 50; }},
      {"N <= 20 or N >= 80", [](const Row& r) { return r.N <= 20 || r.N >= 80; }},
      {"(N >= 30) and (N < 60)", [](const Row& r) { return r.N >= 30 && r.N < 60; }},
      {"Name = 'b'", [](const Row& r) { return r.Name.rfind('b', 0) == 0; }},
      {"not (Name = 'a') and N <> 7", [](const Row& r) { return r.Name.rfind('a', 0) != 0 && r.N != 7; }},
  };
  const char* names[] = {"a", "ab", "b", "ba", "bb", "c"};
  std::map<int, Row> model;
  std::size_t filter = 0;
  bool filtered = false;
  std::mt19937 rng(20261212);
  auto pick = [&](int Below) { return int(rng() % unsigned(Below)); };
  auto visible = [&] {
    std::vector<Seen> out;
    for (const auto& [id, r] : model)
      if (!filtered || filters[filter].Keep(r)) out.push_back({r.N, id});
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int what = pick(100);
    int written = -1;
    if (what < 35 || model.empty()) {
      const Row r{pick(100), names[pick(6)]};
      d->Insert();
      d->FieldByName("N")->SetAsInteger(r.N);
      d->FieldByName("Name")->SetAsString(r.Name);
      if (pick(10) == 0) {
        d->Cancel();
      } else {
        d->Post();
        written = d->FieldByName("Id")->AsInteger();
        if (filtered && !filters[filter].Keep(r)) written = -1;
        model[filtered && !filters[filter].Keep(r) ? int(d->GetDataManager()->TableHeader.LastAutoInc) : written] = r;
      }
    } else if (what < 60 && !d->IsEmpty()) {
      d->SetRecNo(1 + pick(d->RecordCount()));
      const int id = d->FieldByName("Id")->AsInteger();
      const Row r{pick(100), names[pick(6)]};
      d->Edit();
      d->FieldByName("N")->SetAsInteger(r.N);
      d->FieldByName("Name")->SetAsString(r.Name);
      d->Post();
      model[id] = r;
      if (!filtered || filters[filter].Keep(r)) written = id;
    } else if (what < 80 && !d->IsEmpty()) {
      d->SetRecNo(1 + pick(d->RecordCount()));
      model.erase(d->FieldByName("Id")->AsInteger());
      d->Delete();
    } else if (what < 90) {
      filter = std::size_t(pick(int(filters.size())));
      d->SetFilter(filters[filter].Text);
    } else if (what < 98) {
      filtered = !filtered;
      d->SetFiltered(filtered);
    } else {
      d->Close();
      d->Open();
    }
    if (written >= 0) {
      ASSERT_EQ(d->FieldByName("Id")->AsInteger(), written);
    }
    ASSERT_EQ(d->RecordCount(), int(visible().size()));
    std::vector<Seen> seen = Walk(*d);
    ASSERT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.N < b.N; }));
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen, visible());
  }
}

namespace {

// A filter that leaves a few rows of a table in row-identity order (the catalogue opens
// one row by "(ID = n)") lists them without a walk of the index, in the order the walk
// gives; a filter that leaves many still walks it. Deleting rows first moves the last
// records into the holes, so file order is not identity order.
TEST(DatasetFilter, FewRowsByIdentityAreListedWithoutAWalk) {
  FolderDb db;
  db.Create("few", {{"Id", ftAutoInc}, {"Name", ftString, 6}, {"N", ftInteger}}, {{"ByN", "N"}});
  std::unique_ptr<TQorDataset> w(db.Dataset("few"));
  w->Open();
  for (int i = 0; i < 3000; ++i) Add(*w, (i * 7) % 100);
  for (int id : {5, 77, 1200, 2999}) {
    ASSERT_TRUE(w->Locate("Id", Variant(id), {}));
    w->Delete();
  }
  w->Close();
  struct Case {
    const char* Filter;
    bool Few;
  };
  for (const Case c : {Case{"(Id = 1500)", true}, Case{"(Id = 77)", true}, Case{"(N = 3)", true}, Case{"(N < 2)", true},
                       Case{"(N >= 1)", false}}) {
    std::unique_ptr<TQorDataset> d(db.Dataset("few"));
    d->SetFilter(c.Filter);
    d->SetFiltered(true);
    d->Open();
    const std::vector<Seen> got = Walk(*d);
    // The model: every row passing the filter, by identity.
    std::unique_ptr<TQorDataset> all(db.Dataset("few"));
    all->Open();
    std::vector<Seen> want;
    const std::string f = c.Filter;
    for (const Seen& r : Walk(*all)) {
      const bool pass = f == "(Id = 1500)" ? r.Id == 1500
          : f == "(Id = 77)"               ? r.Id == 77
          : f == "(N = 3)"                 ? r.N == 3
          : f == "(N < 2)"                 ? r.N < 2
                                           : r.N >= 1;
      if (pass) want.push_back(r);
    }
    EXPECT_EQ(got, want) << c.Filter;
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const Seen& A, const Seen& B) { return A.Id < B.Id; }))
        << c.Filter;
    if (c.Few) EXPECT_EQ(d->IndexEntriesWalked, 0) << c.Filter;
    else EXPECT_GE(d->IndexEntriesWalked, 2996) << c.Filter;
  }
}

}  // namespace
