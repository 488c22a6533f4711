// Restructure: fields added, dropped and renamed in place, encryption, password and BLOB
// settings changed, every value kept; the backup takes the first free name and goes at
// the end; a failure gives the table back as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

std::string RestructuredRows(TQorTable& T, const std::string& NameField) {
  std::string s;
  for (T.First(); !T.Eof(); T.Next())
    s += std::to_string(T.FieldByName("Id")->AsInteger()) + ":" + T.FieldByName(NameField)->AsString() + ":" +
        std::to_string(T.FieldByName("N")->AsInteger()) + ":" + BlobValue(T, "B") + " ";
  return s;
}

}  // namespace

TEST(DatasetRestructure, ChangesFieldsAndSettingsKeepingValues) {
  FolderDb db;
  db.Create("T", {{"Id", ftAutoInc}, {"Name", ftString, 10}, {"N", ftInteger}, {"Old", ftInteger}, {"B", ftBlob}},
            {{"ByN", "N"}});
  db.Create("T_backup", {{"X", ftInteger}});
  db.Create("T_backup0", {{"X", ftInteger}});
  auto t = db.Table("T");
  t->Open();
  for (int n : {3, 1, 2}) {
    t->Insert();
    t->FieldByName("Name")->SetAsString("name" + std::to_string(n));
    t->FieldByName("N")->SetAsInteger(n);
    t->FieldByName("Old")->SetAsInteger(-n);
    PutBlobValue(*t, "B", std::string(700, char('a' + n)));
    t->Post();
  }
  t->First();
  t->Delete();  // row identities 2 and 3 remain
  const std::string before = RestructuredRows(*t, "Name");
  t->Close();
  // Old goes, Name is renamed in place, Extra comes.
  TFieldDefs& defs = t->FullFieldDefs();
  defs.Delete(defs.IndexOf("Old"));
  defs.Items(defs.IndexOf("Name"))->Name = "Title";
  defs.Add("Extra", ftString, 5);
  std::vector<double> progress;
  t->OnProgress = [&](TQorDataset*, double Percent, TaaProgressProcess) { progress.push_back(Percent); };
  t->InternalRestructureTable(true, "secret", 1024, clFastest);
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(progress.back(), 100);
  // The backup took the first free name and went; the others stay.
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "T_backup1.dat"));
  EXPECT_TRUE(std::filesystem::exists(db.Dir.path() / "T_backup0.dat"));
  auto wrong = db.Table("T");
  wrong->Password = "other";
  EXPECT_EQ(MessageOf([&] { wrong->Open(); }), "TQorDataset.OpenTable - invalid password.");
  t->Password = "secret";
  t->Open();
  EXPECT_TRUE(t->GetTableEncrypted());
  EXPECT_EQ(t->GetBLOBBlockSize(), 1024);
  EXPECT_EQ(t->GetBLOBCompression(), clFastest);
  EXPECT_EQ(t->FindField("Old"), nullptr);
  EXPECT_EQ(t->FindField("Name"), nullptr);
  EXPECT_EQ(RestructuredRows(*t, "Title"), before);
  for (t->First(); !t->Eof(); t->Next()) EXPECT_TRUE(t->FieldByName("Extra")->IsNull());
  t->SetIndexName("ByN");
  t->First();
  EXPECT_EQ(t->FieldByName("N")->AsInteger(), 1);
  // New rows continue after the kept row identities.
  t->Insert();
  t->FieldByName("N")->SetAsInteger(9);
  t->Post();
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 4);
}

TEST(DatasetRestructure, FailureGivesTheTableBack) {
  FolderDb db;
  db.Create("F", {{"Id", ftAutoInc}, {"N", ftInteger}, {"B", ftBlob}});
  auto t = db.Table("F");
  t->Open();
  for (int n : {5, 6}) {
    t->Insert();
    t->FieldByName("N")->SetAsInteger(n);
    PutBlobValue(*t, "B", "v" + std::to_string(n));
    t->Post();
  }
  t->Close();
  // An index on a field the new structure does not have: the new table cannot be made.
  TIndexDef* bad = t->VisibleIndexDefs().Add("ByGone", "Gone", {});
  (void)bad;
  const std::string message = MessageOf([&] { t->InternalRestructureTable(false, "", 512, clNone); });
  EXPECT_EQ(message.rfind("Error in TQorDataset.RestructureTable - ", 0), 0u) << message;
  EXPECT_EQ(t->TableName, "F");
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "F_backup.dat"));
  t->Open();
  EXPECT_EQ(t->RecordCount(), 2);
  t->Last();
  EXPECT_EQ(BlobValue(*t, "B"), "v6");
  EXPECT_EQ(MessageOf([&] { t->InternalRestructureTable(false, "", 512, clNone); }),
            "Error in TQorDataset.InternalRestructureTable - table is opened.");
}
