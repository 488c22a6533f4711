// The checks before a write: required fields and key violations on unique and primary
// indexes, with their exact texts, and that nothing is written when they raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

// Table Name with a unique Code, a required Title, a primary-key index on Num under
// IndexName, and an AutoInc Id (the dataset lists it last).
void CreateChecked(FolderDb& Db, const std::string& Name, const std::string& IndexName) {
  std::unique_ptr<TQorDataset> d(Db.Dataset(Name));
  d->FieldDefs().Add("Id", ftAutoInc);
  d->FieldDefs().Add("Code", ftString, 10);
  d->FieldDefs().Add("Title", ftString, 10, true);
  d->FieldDefs().Add("Num", ftInteger);
  d->IndexDefs().Add("UCode", "Code", {ixUnique});
  d->IndexDefs().Add(IndexName, "Num", {ixPrimary});
  d->InternalCreateTable();
}

void InsertRow(TQorDataset& D, const std::string& Code, int Num, bool WithTitle = true) {
  D.Insert();
  D.FieldByName("Code")->SetAsString(Code);
  if (WithTitle) D.FieldByName("Title")->SetAsString("t" + Code);
  D.FieldByName("Num")->SetAsInteger(Num);
  D.Post();
}

std::string Codes(TQorDataset& D) {
  std::string s;
  for (D.First(); !D.Eof(); D.Next()) s += D.FieldByName("Code")->AsString() + ",";
  return s;
}

std::string PostViolation(const std::string& Table, const std::string& Index) {
  return "TQorDataSet.InternalPost - key violation.\r\nTable name = " + Table + ".\r\nUnique index name = " + Index +
      ".";
}

}  // namespace

TEST(DatasetChecks, KeyViolationsOnInsertAndEditRaiseAndWriteNothing) {
  FolderDb db;
  CreateChecked(db, "T", "PNum");
  std::unique_ptr<TQorDataset> d(db.Dataset("T"));
  d->Open();
  InsertRow(*d, "a", 1);
  InsertRow(*d, "b", 2);
  InsertRow(*d, "c", 3);
  const std::int32_t changes = d->GetDataManager()->TableHeader.ChangeCounter;

  struct Case {
    const char* What;
    bool Edit;  // edit the record with Code "b", else insert
    const char* Code;
    int Num;
    const char* Index;  // the violated index, or null when the post succeeds
  };
  const Case cases[] = {
      {"insert duplicate unique", false, "a", 9, "\"UCode\""}, {"insert duplicate primary", false, "z", 3, "\"PNum\""},
      {"edit onto a unique key", true, "c", 2, "\"UCode\""},   {"edit onto a primary key", true, "b", 1, "\"PNum\""},
      {"edit keeping its own keys", true, "b", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Edit) {
      ASSERT_TRUE(d->Locate("Code", Variant(std::string("b")), {}));
      d->Edit();
      d->FieldByName("Code")->SetAsString(c.Code);
      d->FieldByName("Num")->SetAsInteger(c.Num);
    } else {
      d->Insert();
      d->FieldByName("Code")->SetAsString(c.Code);
      d->FieldByName("Title")->SetAsString("x");
      d->FieldByName("Num")->SetAsInteger(c.Num);
    }
    if (!c.Index) {
      d->Post();
      continue;
    }
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { d->Post(); }), PostViolation("\"T\"", c.Index));
    d->Cancel();
    EXPECT_EQ(d->GetDataManager()->TableHeader.ChangeCounter, changes);
    EXPECT_EQ(Codes(*d), "a,b,c,");
  }
  d->Close();
  d->Open();
  EXPECT_EQ(Codes(*d), "a,b,c,");
  EXPECT_EQ(d->RecordCount(), 3);
}

TEST(DatasetChecks, ViolationTextDoublesQuotesAndNamesTheAddRecordForm) {
  FolderDb db;
  CreateChecked(db, "Q\"t", "P\"k");
  std::unique_ptr<TQorDataset> d(db.Dataset("Q\"t"));
  d->Open();
  InsertRow(*d, "a", 1);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { InsertRow(*d, "b", 1); }), PostViolation("\"Q\"\"t\"", "\"P\"\"k\""));
  d->Cancel();
  // The add-record road checks unique indexes only.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] {
              d->InsertRecord({Variant(std::string("a")), Variant(std::string("x")), Variant(7)});
            }),
            "TQorDataSet.InternalAddRecord - key violation.\r\nTable name = \"Q\"\"t\".\r\nUnique index name = "
            "\"UCode\".");
  EXPECT_EQ(d->RecordCount(), 1);
  d->InsertRecord({Variant(std::string("n")), Variant(std::string("x")), Variant(8)});
  EXPECT_EQ(Codes(*d), "a,n,");
}

TEST(DatasetChecks, RequiredFieldIsCheckedBeforeKeys) {
  FolderDb db;
  CreateChecked(db, "R", "PNum");
  std::unique_ptr<TQorDataset> d(db.Dataset("R"));
  d->Open();
  InsertRow(*d, "a", 1);
  // NULL Title and a duplicate Code: the required field speaks first.
  EXPECT_EQ(MessageOf([&] { InsertRow(*d, "a", 1, false); }), "Field 'Title' must have a value");
  d->Cancel();
  EXPECT_EQ(MessageOf([&] {
              d->InsertRecord({Variant(std::string("q")), Variant(), Variant(5)});
            }),
            "Field 'Title' must have a value");
  EXPECT_EQ(d->RecordCount(), 1);
  // Clearing it on edit is refused too; the stored value stays.
  d->First();
  d->Edit();
  d->FieldByName("Title")->Clear();
  EXPECT_EQ(MessageOf([&] { d->Post(); }), "Field 'Title' must have a value");
  d->Cancel();
  EXPECT_EQ(d->FieldByName("Title")->AsString(), "ta");
}

TEST(DatasetChecks, IndexesLeftUnbuiltByTheWriteThrottleStillCatchDuplicates) {
  FolderDb db;
  CreateChecked(db, "W", "PNum");
  std::unique_ptr<TQorDataset> d(db.Dataset("W"));
  d->Open();
  TQorDataManager& dm = *d->GetDataManager();
  // Every write counts as past the burst: only the current index is kept up.
  dm.BurstLimit = -1;
  dm.BurstWindow = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) InsertRow(*d, std::string(1, char('a' + i)), i);
  ASSERT_FALSE(dm.IndexBuilt[1]);  // UCode
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { InsertRow(*d, "c", 9); }), PostViolation("\"W\"", "\"UCode\""));
  d->Cancel();
  EXPECT_EQ(d->RecordCount(), 4);
}
