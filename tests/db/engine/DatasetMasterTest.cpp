// Master-detail: the master link's notifications, the detail restricted to the master's
// current values (taken as values: floats, dates with milliseconds, 64-bit integers and
// strings exactly, NULL or empty as IS NULL), new detail records keyed from the master.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/QorTable_MasterLink.h"
#include "platform/rtl/SysUtils.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

const double MsDay = 1.0 / 86400000.0;

struct CommaLocale {
  char Saved = DecimalSeparator;
  CommaLocale() { DecimalSeparator = ','; }
  ~CommaLocale() { DecimalSeparator = Saved; }
};

// Master M and detail T with the same typed columns; the detail has an index per column.
struct MasterDetail {
  FolderDb Db;
  TQorTable* Master = nullptr;
  TQorTable* Detail = nullptr;
  TDataSource* Source = nullptr;
  MasterDetail() {
    const std::vector<FieldSpec> columns = {{"Id", ftAutoInc}, {"F", ftFloat},      {"D", ftDateTime},
                                            {"L", ftLargeint}, {"S", ftString, 12}, {"K", ftInteger}};
    Db.Create("M", columns);
    Db.Create("T", columns, {{"ByF", "F"}, {"ByD", "D"}, {"ByL", "L"}, {"ByS", "S"}, {"ByKS", "K;S"}});
    Master = Make("M");
    Detail = Make("T");
    Source = new TDataSource(&Db.Form);
    Source->SetDataSet(Master);
  }
  TQorTable* Make(const std::string& Table) {
    auto* t = new TQorTable(&Db.Form);
    t->DatabaseName = Db.Name();
    t->TableName = Table;
    return t;
  }
};

struct Values {
  Variant F, D, L, S, K;
};

void Put(TQorTable& T, const Values& V) {
  T.Insert();
  const char* names[] = {"F", "D", "L", "S", "K"};
  const Variant* values[] = {&V.F, &V.D, &V.L, &V.S, &V.K};
  for (int i = 0; i < 5; ++i)
    if (!values[i]->IsNull()) T.FieldByName(names[i])->SetAsVariant(*values[i]);
  T.Post();
}

// The row identities shown, ascending (rows of equal keys stand in no fixed order).
std::string Ids(TQorTable& T) {
  std::vector<int> ids;
  for (T.First(); !T.Eof(); T.Next()) ids.push_back(T.FieldByName("Id")->AsInteger());
  std::sort(ids.begin(), ids.end());
  std::string s;
  for (int id : ids) s += std::to_string(id) + ",";
  return s;
}

}  // namespace

// Each master value finds exactly the detail rows with that value: no locale text, no
// prefix match.
TEST(DatasetMaster, DetailFollowsTheMastersValues) {
  CommaLocale comma;
  MasterDetail md;
  const std::int64_t big = (std::int64_t(1) << 53) + 1;
  const double stamp = 46000.5 + 123 * MsDay;
  md.Detail->Open();
  // Detail rows 1..8.
  Put(*md.Detail, {Variant(0.1 + 0.2), Variant::Date(stamp), Variant(big), Variant("O'Brien"), Variant(1)});
  Put(*md.Detail, {Variant(0.3), Variant::Date(stamp + MsDay), Variant(big - 1), Variant("Smith"), Variant(1)});
  Put(*md.Detail,
      {Variant(1e-300), Variant::Date(46000.5), Variant(std::int64_t(-7)), Variant("Smithson"), Variant(2)});
  Put(*md.Detail, {Variant(2.5e10), Variant::Date(46001), Variant(std::int64_t(42)), Variant("smith"), Variant(2)});
  Put(*md.Detail, {Variant(), Variant(), Variant(), Variant(), Variant(3)});
  Put(*md.Detail, {Variant(0.1 + 0.2), Variant::Date(stamp), Variant(big), Variant("O'Brien"), Variant(3)});
  md.Master->Open();
  Put(*md.Master, {Variant(0.1 + 0.2), Variant::Date(stamp), Variant(big), Variant("O'Brien"), Variant(1)});
  Put(*md.Master, {Variant(1e-300), Variant::Date(46000.5), Variant(std::int64_t(-7)), Variant("Smith"), Variant(2)});
  Put(*md.Master, {Variant(), Variant(), Variant(), Variant(""), Variant(3)});
  struct Case {
    const char* Index;
    const char* Field;
    const char* Expected[3];  // for master rows 1, 2, 3
  } cases[] = {
      {"ByF", "F", {"1,6,", "3,", "5,"}},
      {"ByD", "D", {"1,6,", "3,", "5,"}},
      {"ByL", "L", {"1,6,", "3,", "5,"}},
      {"ByS", "S", {"1,6,", "2,", "5,"}},  // Smith, not Smithson nor smith
  };
  md.Detail->SetMasterSource(md.Source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    md.Detail->SetIndexName(c.Index);
    md.Detail->SetMasterFields(c.Field);
    md.Master->First();
    for (int row = 0; row < 3; ++row, md.Master->Next()) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Ids(*md.Detail), c.Expected[row]);
      EXPECT_EQ(md.Detail->RecordCount(),
                int(std::count(c.Expected[row], c.Expected[row] + std::strlen(c.Expected[row]), ',')));
    }
    md.Detail->SetMasterFields("");
  }
  // Two fields, in key order: K then S.
  md.Detail->SetIndexName("ByKS");
  md.Detail->SetMasterFields("K;S");
  md.Master->First();
  EXPECT_EQ(Ids(*md.Detail), "1,");
  md.Master->Next();
  EXPECT_EQ(Ids(*md.Detail), "");  // K 2 has Smithson and smith
  md.Master->Next();
  EXPECT_EQ(Ids(*md.Detail), "5,");  // K 3 with an empty S: the NULL S only
  // A new detail record gets the master's values in its key fields before OnNewRecord.
  std::string seen;
  md.Detail->OnNewRecord = [&](TDataSet* D) {
    seen = D->FieldByName("K")->AsString() + "/" + (D->FieldByName("S")->IsNull() ? "null" : "?");
  };
  md.Detail->Insert();
  EXPECT_EQ(seen, "3/null");
  md.Detail->Post();
  EXPECT_EQ(Ids(*md.Detail), "5,7,");
  // Closing the master shows every detail record again.
  md.Master->Close();
  EXPECT_EQ(md.Detail->RecordCount(), 7);
  // A circular link is refused.
  auto* back = new TDataSource(&md.Db.Form);
  back->SetDataSet(md.Detail);
  EXPECT_EQ(MessageOf([&] { md.Master->SetMasterSource(back); }), "TQorDataSet.SetDataSource - Invalid DataSource");
}

TEST(DatasetMaster, LinkNotifications) {
  MasterDetail md;
  TQorMasterDataLink& link = *md.Detail->GetMasterLink();
  int changed = 0, disabled = 0;
  link.OnMasterChanged = [&](TQorMasterDataLink*) { ++changed; };
  link.OnMasterDisabled = [&](TQorMasterDataLink*) { ++disabled; };
  md.Master->Open();
  Put(*md.Master, {Variant(1.0), Variant(), Variant(), Variant("a"), Variant(1)});
  // An inactive detail hears nothing.
  md.Detail->SetMasterSource(md.Source);
  md.Detail->SetMasterFields("K");
  EXPECT_EQ(changed + disabled, 0);
  EXPECT_EQ(link.LinkedFields.size(), 1u);
  md.Detail->Open();
  changed = disabled = 0;
  // The same text again does nothing; an unknown field raises and empties the list.
  md.Detail->SetMasterFields("K");
  EXPECT_EQ(changed, 0);
  EXPECT_NE(MessageOf([&] { md.Detail->SetMasterFields("Nope"); }), "<no exception>");
  EXPECT_TRUE(link.LinkedFields.empty());
  md.Detail->SetMasterFields("K");
  EXPECT_EQ(changed, 1);
  // A change of a linked master field is heard; of another field, not.
  md.Master->Edit();
  changed = 0;
  md.Master->FieldByName("S")->SetAsString("b");
  EXPECT_EQ(changed, 0);
  md.Master->FieldByName("K")->SetAsInteger(2);
  EXPECT_EQ(changed, 1);
  md.Master->Post();
  // Closing the master disables the link.
  disabled = 0;
  md.Master->Close();
  EXPECT_TRUE(link.LinkedFields.empty());
  EXPECT_EQ(disabled, 1);
}
