// A master table and a filtered detail TQorTable linked to it, driven by thousands of
// random steps and compared after each with an in-memory model: the rows in order (equal
// keys as sets), RecordCount and the current row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "db/common/ETblEngine_Collation.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace datasettest;

namespace {

// Applies each random change twice, to the detail table and to a std::map of rows keyed by Id,
// then walks the whole table and compares. What the map should show depends on the master's
// current K, the filter choice and the Filtered flag; the order expected depends on the index
// letter. A step that changes one of these on the table must change its twin here too. The walk
// moves the cursor, so every step positions itself first, and the current row is checked before
// the walk.
struct DetailRow {
  int Mk = 0;
  std::string Name;
  int N = 0;
};

struct FilterChoice {
  const char* Text;
  bool (*Keep)(int N);
};

// Text and Keep must state the same condition, since the table evaluates one and the model the
// other. The last entry keeps every row because N is drawn from 0 to 99.
const FilterChoice DetailFilters[] = {
    {"N > 20", [](int N) { return N > 20; }},
    {"(N < 80) and (N <> 50)", [](int N) { return N < 80 && N != 50; }},
    {"N >= 0", [](int) { return true; }},
};

// The event turns down multiples of 7 while Filtered is on.
bool EventKeeps(int N) { return N % 7 != 0; }

// Index "ByMkName": MK, Name case-insensitive descending, N. Index "ByMkN": MK, N
// descending. The model orders within one master value only.
int CompareIn(char Index, const DetailRow& A, const DetailRow& B) {
  if (Index == 'A') {
    // The sign is turned round for the descending name: "b" against "ab" compares above 0, gives
    // -1, and so comes first. Names that compare equal fall through to N ascending.
    const int c = CompareTextCollated(A.Name, B.Name);
    if (c != 0) return c < 0 ? 1 : -1;
    return A.N < B.N ? -1 : A.N > B.N ? 1 : 0;
  }
  return A.N > B.N ? -1 : A.N < B.N ? 1 : 0;
}

}  // namespace

TEST(MasterDetailModel, RandomStepsMatchTheModel) {
  FolderDb db;
  db.Create("Mst", {{"Id", ftAutoInc}, {"K", ftInteger}});
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("Dtl"));
    d->FieldDefs().Add("Id", ftAutoInc, 0);
    d->FieldDefs().Add("MK", ftInteger, 0);
    d->FieldDefs().Add("Name", ftString, 6);
    d->FieldDefs().Add("N", ftInteger, 0);
    TIndexDef* a = d->IndexDefs().Add("ByMkName", "MK;Name;N", {});
    a->CaseInsFields = "Name";
    a->DescFields = "Name";
    TIndexDef* b = d->IndexDefs().Add("ByMkN", "MK;N", {});
    b->DescFields = "N";
    d->InternalCreateTable();
  }
  auto* master = new TQorTable(&db.Form);
  master->DatabaseName = db.Name();
  master->TableName = "Mst";
  master->Open();
  // K runs from 1 to 4, which the later draws of a master row and of a new MK rely on.
  for (int k = 1; k <= 4; ++k) {
    master->Insert();
    master->FieldByName("K")->SetAsInteger(k);
    master->Post();
  }
  auto* source = new TDataSource(&db.Form);
  source->SetDataSet(master);
  auto* detail = new TQorTable(&db.Form);
  detail->DatabaseName = db.Name();
  detail->TableName = "Dtl";
  detail->SetIndexName("ByMkName");
  detail->SetMasterSource(source);
  detail->SetMasterFields("K");
  detail->SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = EventKeeps(D->FieldByName("N")->AsInteger()); });
  detail->Open();

  std::map<int, DetailRow> model;
  char index = 'A';
  std::size_t filter = 0;
  bool filtered = false;
  detail->SetFilter(DetailFilters[0].Text);
  const char* names[] = {"ab", "AB", "b", "Ba", "c", "C"};
  // Another seed: TAGVANE_MODEL_SEED.
  std::mt19937 rng(unsigned(testsupport::EnvInt("TAGVANE_MODEL_SEED", 20261212)));
  // Gives 0 to Below - 1. Below must not be 0, so draws over a row count sit behind emptiness
  // checks.
  auto pick = [&](int Below) { return int(rng() % unsigned(Below)); };
  auto masterK = [&] { return master->FieldByName("K")->AsInteger(); };
  // Both the filter text and the event must accept a row. With Filtered on and "N > 20", 21 passes
  // the text but is hidden as a multiple of 7, while 22 shows.
  auto visible = [&](const DetailRow& R) {
    return R.Mk == masterK() && (!filtered || (DetailFilters[filter].Keep(R.N) && EventKeeps(R.N)));
  };
  auto expected = [&] {
    std::vector<std::pair<DetailRow, int>> rows;
    for (const auto& [id, r] : model)
      if (visible(r)) rows.push_back({r, id});
    return rows;
  };
  auto currentId = [&] { return detail->FieldByName("Id")->AsInteger(); };

  for (int step = 0; step < 2000; ++step) {
    const int what = pick(100);
    SCOPED_TRACE("step " + std::to_string(step) + ", action " + std::to_string(what));
    // The Id the cursor must stand on after the step; left empty when the row written or sought is
    // hidden, or when the step makes no such claim.
    std::optional<int> written;
    // Branches that need a detail row fall through when there is none: an action of 35 on an empty
    // detail ends up changing the index.
    if (what < 30 || model.empty()) {
      DetailRow r{masterK(), names[pick(6)], pick(100)};
      detail->Insert();
      // The key field comes from the master.
      ASSERT_EQ(detail->FieldByName("MK")->AsInteger(), r.Mk);
      detail->FieldByName("Name")->SetAsString(r.Name);
      detail->FieldByName("N")->SetAsInteger(r.N);
      // A cancelled insert leaves the model alone, so a row that stayed behind would show up in
      // the comparison.
      if (pick(10) == 0) {
        detail->Cancel();
      } else {
        detail->Post();
        // The Id is read from the table header because the new row may be hidden by the filter and
        // then can't be read as the current one.
        const int id = int(detail->GetDataManager()->TableHeader.LastAutoInc);
        model[id] = r;
        if (visible(r)) written = id;
      }
    } else if (what < 50 && !detail->IsEmpty()) {
      detail->SetRecNo(1 + pick(detail->RecordCount()));
      // Taken before the edit, as Post may move the row out of view.
      const int id = currentId();
      DetailRow r = model.at(id);
      detail->Edit();
      if (pick(2)) r.Name = names[pick(6)];
      if (pick(2)) r.N = pick(100);
      if (pick(8) == 0) r.Mk = 1 + pick(4);  // to another master
      detail->FieldByName("Name")->SetAsString(r.Name);
      detail->FieldByName("N")->SetAsInteger(r.N);
      detail->FieldByName("MK")->SetAsInteger(r.Mk);
      detail->Post();
      model[id] = r;
      if (visible(r)) written = id;
    } else if (what < 60 && !detail->IsEmpty()) {
      detail->SetRecNo(1 + pick(detail->RecordCount()));
      // The Id must be read before Delete, which takes the current row away.
      model.erase(currentId());
      detail->Delete();
    } else if (what < 64) {
      // The letter follows the index the table should choose, whether by name, here also in
      // another case, or by its fields.
      switch (pick(4)) {
        case 0: detail->SetIndexName("ByMkName"), index = 'A'; break;
        case 1: detail->SetIndexName("bymkn"), index = 'B'; break;
        case 2: detail->SetIndexFieldNames("MK;N"), index = 'B'; break;
        default: detail->SetIndexFieldNames("MK"), index = 'A'; break;  // the first index on MK
      }
    } else if (what < 70) {
      // The text may change while Filtered is off; the model remembers it for when the flag comes
      // on.
      if (pick(2)) {
        filter = std::size_t(pick(3));
        detail->SetFilter(DetailFilters[filter].Text);
      } else {
        filtered = !filtered;
        detail->SetFiltered(filtered);
      }
    } else if (what < 80) {
      // Only the master moves; the detail has to follow by itself, as the model reads K afresh.
      master->SetRecNo(1 + pick(4));
    } else if (what < 88 && !model.empty()) {
      // Drawn from all rows, hidden ones included, so that both hits and misses are tried.
      auto it = model.begin();
      std::advance(it, pick(int(model.size())));
      const bool shown = visible(it->second);
      if (pick(2)) {
        ASSERT_EQ(detail->Locate("Id", Variant(it->first), {}), shown);
        if (shown) written = it->first;
      } else {
        // Lookup must not move the cursor; -1 stands for an empty detail, with no row to compare.
        const int before = detail->IsEmpty() ? -1 : currentId();
        const Variant n = detail->Lookup("Id", Variant(it->first), "N");
        ASSERT_EQ(!n.IsNull(), shown);
        if (shown) {
          ASSERT_EQ(n.AsInteger(), it->second.N);
        }
        if (before >= 0) {
          ASSERT_EQ(currentId(), before);
        }
      }
    } else if (what < 96 && !detail->IsEmpty()) {
      detail->SetRecNo(1 + pick(detail->RecordCount()));
      const int id = currentId();
      const TBookmark mark = detail->GetBookmark();
      detail->SetRecNo(1 + pick(detail->RecordCount()));
      detail->GotoBookmark(mark);
      ASSERT_EQ(currentId(), id);
    } else {
      // Index, filter and Filtered must outlast the reopen, since the model's copies stay as they
      // are.
      detail->Close();
      detail->Open();
    }
    if (written) {
      ASSERT_EQ(currentId(), *written);
    }
    const auto want = expected();
    ASSERT_EQ(detail->RecordCount(), int(want.size()));
    std::vector<std::pair<DetailRow, int>> seen;
    for (detail->First(); !detail->Eof(); detail->Next())
      seen.push_back({{detail->FieldByName("MK")->AsInteger(), detail->FieldByName("Name")->AsString(),
                       detail->FieldByName("N")->AsInteger()},
                      currentId()});
    // Checked on the order the table gave, before the sort below hides it.
    for (std::size_t i = 1; i < seen.size(); ++i)
      ASSERT_LE(CompareIn(index, seen[i - 1].first, seen[i].first), 0) << "out of order at " << i;
    // Rows with equal keys may come in either order, so Id breaks the tie on both sides: 7, 3 and
    // 3, 7 both become 3, 7.
    auto byKeyThenId = [&](const std::pair<DetailRow, int>& A, const std::pair<DetailRow, int>& B) {
      const int c = CompareIn(index, A.first, B.first);
      return c != 0 ? c < 0 : A.second < B.second;
    };
    auto sortedWant = want;
    std::sort(seen.begin(), seen.end(), byKeyThenId);
    std::sort(sortedWant.begin(), sortedWant.end(), byKeyThenId);
    ASSERT_EQ(seen.size(), sortedWant.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      ASSERT_EQ(seen[i].second, sortedWant[i].second) << "row " << i;
      ASSERT_EQ(seen[i].first.N, sortedWant[i].first.N);
      ASSERT_EQ(seen[i].first.Name, sortedWant[i].first.Name);
    }
  }
}
