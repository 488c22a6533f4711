// TQorTable: the main window's road through the track list (a container database, the
// qorTRACK columns), the published settings in their order, and the accessors' rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/TypInfo.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/QorTrackColumns.h"

using namespace datasettest;
using testsupport::MessageOf;

TEST(TableComponent, MainRoadThroughTheTrackList) {
  testsupport::TempDir dir;
  Owner form;
  auto* mainDb = new TQorDatabase(&form);
  mainDb->SetDatabaseName("QOR");
  mainDb->SetDatabaseFileName(dir.file("Default.lst"));
  mainDb->Open();
  auto* table = new TQorTable(&form);
  table->SetTableName("qorTRACK");
  table->SetDatabaseName("QOR");
  table->SetAutoIndexes(false);
  table->SetCacheEnabled(true);
  EXPECT_EQ(table->GetCurrentVersion(), "5.71 ");
  EXPECT_FALSE(table->GetExists());
  qortrack::AddFieldDefs(table->FieldDefs());
  table->CreateTable();
  EXPECT_TRUE(table->GetExists());
  table->Open();
  EXPECT_FALSE(table->GetAutoIndexes());
  // Rows written one by one, the ID read back after each post.
  std::mt19937 rng(7);
  std::vector<int> ids;
  std::vector<qortrack::Track> tracks;
  for (int i = 0; i < 60; ++i) {
    tracks.push_back(qortrack::MakeTrack(i, rng, 5));
    table->Insert();
    qortrack::WriteTrack(*table, tracks.back());
    table->Post();
    ids.push_back(table->FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids.back(), i + 1);
  }
  // Found by the table filter "(ID = n)" and by Locate.
  for (int i : {0, 17, 59}) {
    table->SetFilter("(ID = " + std::to_string(ids[std::size_t(i)]) + ")");
    table->SetFiltered(true);
    ASSERT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->FieldByName("aTitle")->AsString(), tracks[std::size_t(i)].Title);
    EXPECT_EQ(table->FieldByName("aComment")->AsString(), tracks[std::size_t(i)].Comment);
    table->Edit();
    table->FieldByName("aTitle")->SetAsString("Edited " + std::to_string(i));
    table->Post();
  }
  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), 60);
  ASSERT_TRUE(table->Locate("ID", Variant(ids[17]), {}));
  EXPECT_EQ(table->FieldByName("aTitle")->AsString(), "Edited 17");
  EXPECT_EQ(table->FieldByName("aArtist")->AsString(), tracks[17].Artist);
  ASSERT_TRUE(table->Locate("aFullFileName", Variant(tracks[40].FileName), {}));
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), ids[40]);
  // Reopened from the container: everything is there.
  table->Close();
  mainDb->Close();
  mainDb->Open();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 60);
  ASSERT_TRUE(table->Locate("ID", Variant(ids[59]), {}));
  EXPECT_EQ(table->FieldByName("aTitle")->AsString(), "Edited 59");
  EXPECT_EQ(table->FieldByName("aLastWrite")->AsDateTime(), tracks[59].LastWrite);
  // Emptied before the next scan; IDs start again.
  table->Close();
  table->EmptyTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
  table->Insert();
  qortrack::WriteTrack(*table, tracks[0]);
  table->Post();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
}

TEST(TableComponent, PublishedSettingsInTheirOrder) {
  FolderDb db;
  TQorTable t(&db.Form);
  std::vector<std::string> names;
  for (PPropInfo p : GetPropList(&t)) names.push_back(p->Name);
  const std::vector<std::string> expected = {
      "Name",          "Tag",           "SessionName",      "Filter",
      "FilterOptions", "Filtered",      "Exists",           "CurrentVersion",
      "TableName",     "DatabaseName",  "DatabaseFileName", "IndexDefs",
      "FieldDefs",     "IndexName",     "IndexFieldNames",  "BLOBCompression",
      "BLOBBlockSize", "Encrypted",     "Password",         "ReadOnly",
      "StoreDefs",     "Exclusive",     "MasterFields",     "MasterSource",
      "InMemory",      "OnProgress",    "AutoIndexes",      "OnBuildIndexesProgress",
      "CacheEnabled",  "BDELikeFilter", "AutoCalcFields",   "Active",
      "CanModify",     "BeforeOpen",    "AfterOpen",        "BeforeClose",
      "AfterClose",    "BeforeInsert",  "AfterInsert",      "BeforeEdit",
      "AfterEdit",     "BeforePost",    "AfterPost",        "BeforeCancel",
      "AfterCancel",   "BeforeDelete",  "AfterDelete",      "BeforeScroll",
      "AfterScroll",   "BeforeRefresh", "AfterRefresh",     "OnCalcFields",
      "OnDeleteError", "OnEditError",   "OnFilterRecord",   "OnNewRecord",
      "OnPostError"};
  EXPECT_EQ(names, expected);
  // Through the property table as a form reader would write them.
  SetStrProp(&t, "CurrentVersion", "5.60 ");
  EXPECT_EQ(GetStrProp(&t, "CurrentVersion"), "5.71 ");
  EXPECT_EQ(GetOrdProp(&t, "BLOBBlockSize"), 512);
  EXPECT_EQ(GetOrdProp(&t, "AutoCalcFields"), 1);
  SetStrProp(&t, "TableName", "P");
  EXPECT_EQ(t.TableName, "P");
}

TEST(TableComponent, AccessorRules) {
  FolderDb db;
  db.Create("A", {{"Id", ftAutoInc}, {"Data", ftBlob}});
  TQorTable t(&db.Form);
  // Bound by name or by file name: a non-empty value clears the other.
  t.SetDatabaseFileName("/x/y.mbd");
  t.SetDatabaseName(db.Name());
  EXPECT_EQ(t.GetDatabaseFileName(), "");
  t.SetDatabaseFileName("");
  EXPECT_EQ(t.GetDatabaseName(), db.Name());
  t.TableName = "A";
  t.SetBLOBBlockSize(1024);
  EXPECT_EQ(t.GetBLOBBlockSize(), 1024);
  t.Open();
  // The open table's value; a write is ignored.
  EXPECT_EQ(t.GetBLOBBlockSize(), 512);
  t.SetBLOBBlockSize(2048);
  EXPECT_EQ(t.GetBLOBBlockSize(), 512);
  EXPECT_NE(MessageOf([&] { t.SetExclusive(true); }), "<no exception>");
  t.SetReadOnlySetting(true);  // closes first
  EXPECT_FALSE(t.Active());
  EXPECT_TRUE(t.GetReadOnlySetting());
  t.SetAutoIndexes(true);
  EXPECT_TRUE(t.GetAutoIndexes());  // inactive: the setting
  t.Open();
  EXPECT_FALSE(t.GetAutoIndexes());  // the table has only its row-identity index
  EXPECT_FALSE(t.CanModify());
  TStringList tables;
  t.GetTableNames(tables);
  EXPECT_GE(tables.IndexOf("A"), 0);
}

// Leaving memory saves the table to its database first; the dataset comes back open on
// the saved table.
TEST(TableComponent, InMemoryOffSavesTheTable) {
  FolderDb db;
  TQorTable t(&db.Form);
  t.SetDatabaseName(db.Name());
  t.SetTableName("Mem");
  t.SetInMemory(true);
  t.FieldDefs().Add("Id", ftAutoInc);
  t.FieldDefs().Add("N", ftInteger);
  t.CreateTable();
  t.Open();
  for (int n : {4, 5, 6}) t.AppendRecord({Variant(n)});
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "Mem.dat"));
  t.SetInMemory(false);
  EXPECT_TRUE(t.Active());
  EXPECT_FALSE(t.GetInMemory());
  EXPECT_TRUE(std::filesystem::exists(db.Dir.path() / "Mem.dat"));
  EXPECT_EQ(t.RecordCount(), 3);
  t.Close();
  TQorTable fromDisk(&db.Form);
  fromDisk.SetDatabaseName(db.Name());
  fromDisk.SetTableName("Mem");
  fromDisk.Open();
  EXPECT_EQ(fromDisk.RecordCount(), 3);
}
