// Compacting and repairing a container database: rows and BLOBs survive (encrypted
// tables too, their passwords answered through the prompt hook), cancels report
// truthfully what happened, the refusals name their cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

struct Container {
  testsupport::TempDir Dir;
  Owner Form;
  TQorDatabase* Db = nullptr;
  explicit Container(const std::string& Password = "") {
    Db = new TQorDatabase(&Form);
    Db->SetDatabaseName("MAINT");
    Db->SetDatabaseFileName(Dir.file("maint.mbd"));
    Db->Password = Password;
    Db->Open();
  }
  std::unique_ptr<TQorTable> Table(const std::string& Name, const std::string& Password = "") {
    auto t = std::make_unique<TQorTable>(&Form);
    t->SetDatabaseName("MAINT");
    t->SetTableName(Name);
    t->Password = Password;
    return t;
  }
  // Table Name with Rows rows (N and a BLOB), then every third deleted.
  void Fill(const std::string& Name, int Rows, const std::string& Password = "") {
    auto t = Table(Name, Password);
    t->FieldDefs().Add("Id", ftAutoInc);
    t->FieldDefs().Add("N", ftInteger);
    t->FieldDefs().Add("B", ftBlob);
    t->SetEncryptedSetting(!Password.empty());
    t->CreateTable();
    t->Open();
    for (int n = 0; n < Rows; ++n) {
      t->Insert();
      t->FieldByName("N")->SetAsInteger(n);
      PutBlobValue(*t, "B", std::string(300 + n, char('a' + n % 26)));
      t->Post();
    }
    for (t->First(); !t->Eof();)
      if (t->FieldByName("N")->AsInteger() % 3 == 0) t->Delete();
      else t->Next();
    t->Close();
  }
  // Every remaining row and BLOB as Fill left them.
  void Check(const std::string& Name, int Rows, const std::string& Password = "") {
    auto t = Table(Name, Password);
    t->Open();
    int expected = 0;
    for (int n = 0; n < Rows; ++n) expected += n % 3 != 0;
    ASSERT_EQ(t->RecordCount(), expected);
    for (t->First(); !t->Eof(); t->Next()) {
      const int n = t->FieldByName("N")->AsInteger();
      ASSERT_EQ(BlobValue(*t, "B"), std::string(300 + n, char('a' + n % 26))) << Name << " row " << n;
    }
  }
};

struct PromptAnswers {
  std::vector<std::string> Answers;  // "" cancels
  std::vector<std::string> Asked;
  PromptAnswers() {
    TablePasswordPrompt = [this](TQorDataManager* Dm, const std::string& Name) {
      Asked.push_back(Name);
      if (Answers.empty() || Answers.front().empty()) return false;
      Dm->Password = Answers.front();
      Answers.erase(Answers.begin());
      return true;
    };
  }
  ~PromptAnswers() { TablePasswordPrompt = nullptr; }
};

}  // namespace

TEST(DatabaseMaintenance, CompactionKeepsEveryRowAndCancelRestores) {
  Container c("outer secret");
  c.Fill("A", 120);
  c.Fill("E", 60, "table pw");
  EXPECT_EQ(MessageOf([&] {
              std::string log;
              c.Db->CompactDatabase(log);
            }),
            "TQorDatabase.CompactDatabase -  Database is connected.");
  c.Db->Close();
  std::string log;
  // A cancel from the progress event: false, and the file as it was.
  c.Db->OnProgress = [](TComponent*, double Percent, TaaProgressProcess, bool& Cancel) {
    if (Percent > 0 && Percent < 100) Cancel = true;
  };
  EXPECT_FALSE(c.Db->CompactDatabase(log));
  EXPECT_TRUE(log.ends_with("\r\nCompactDatabase cancelled. Original database file restored.")) << log;
  std::vector<double> seen;
  c.Db->OnProgress = [&](TComponent*, double Percent, TaaProgressProcess Process, bool&) {
    EXPECT_EQ(Process, ppCompact);
    seen.push_back(Percent);
  };
  EXPECT_TRUE(c.Db->CompactDatabase(log)) << log;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  c.Db->Open();
  c.Check("A", 120);
  c.Check("E", 60, "table pw");
  c.Db->Close();
  // A wrong container password.
  c.Db->Password = "wrong";
  EXPECT_EQ(MessageOf([&] { c.Db->CompactDatabase(log); }), "TQorDatabase.CompactDatabase - Invalid password.");
}

TEST(DatabaseMaintenance, RepairAsksTablePasswordsAndReportsCancels) {
  Container c("outer secret");
  c.Fill("A", 40);
  c.Fill("E", 30, "table pw");
  c.Db->Close();
  std::string log;
  {
    PromptAnswers prompt;
    prompt.Answers = {"not it", "table pw"};
    EXPECT_TRUE(c.Db->RepairDatabase(log, false)) << log;
    EXPECT_EQ(prompt.Asked, (std::vector<std::string>{"\"E\"", "\"E\""}));
  }
  c.Db->Open();
  c.Check("A", 40);
  c.Check("E", 30, "table pw");
  c.Db->Close();
  // Cancelled at the encrypted table: the container was rebuilt and the tables listed
  // before E repaired, and the log says so instead of claiming a restore.
  c.Fill("B", 10);
  c.Db->Close();
  std::string before;
  {
    TStringList names;
    auto lister = c.Table("A");
    lister->GetTableNames(names);
    ASSERT_EQ(names.Count(), 3);
    for (int i = 0; i < names.Count() && names.Strings(i) != "E"; ++i)
      before += (before.empty() ? "; tables repaired: " : ", ") + names.Strings(i);
  }
  c.Db->Close();
  {
    PromptAnswers prompt;
    EXPECT_FALSE(c.Db->RepairDatabase(log, false));
    EXPECT_TRUE(log.ends_with("\r\nRepairDatabase cancelled after the database file was rebuilt" + before + "."))
        << log;
  }
  // Cancelled inside the container step: there the original file is restored.
  c.Db->OnProgress = [](TComponent*, double Percent, TaaProgressProcess, bool& Cancel) {
    if (Percent > 0 && Percent < 50) Cancel = true;
  };
  EXPECT_FALSE(c.Db->RepairDatabase(log, false));
  EXPECT_TRUE(log.ends_with("\r\nRepairDatabase cancelled. Original database file restored.")) << log;
  c.Db->OnProgress = nullptr;
  c.Db->Open();
  c.Check("A", 40);
  c.Check("E", 30, "table pw");
}

TEST(DatabaseMaintenance, FolderDatabasesNeedNoCompaction) {
  FolderDb db;
  db.Db->Close();
  std::string log = "old";
  EXPECT_EQ(MessageOf([&] { db.Db->CompactDatabase(log); }),
            "TQorDatabase.CompactDatabase - DatabaseFileName property is blank.");
}

// Encrypted tables through the dataset, in a plain and in an encrypted container: rows
// and BLOBs at BLOB compression 0 and 1 round-trip, and each wrong password is named.
TEST(DatabaseMaintenance, EncryptedTablesEndToEnd) {
  for (const std::string outer : {"", "outer secret"}) {
    for (TCompressionLevel level : {clNone, clFastest}) {
      SCOPED_TRACE((outer.empty() ? "plain container, level " : "encrypted container, level ") + std::to_string(level));
      Container c(outer);
      {
        auto t = c.Table("T", "tpw");
        t->FieldDefs().Add("Id", ftAutoInc);
        t->FieldDefs().Add("S", ftString, 20);
        t->FieldDefs().Add("B", ftBlob);
        t->SetEncryptedSetting(true);
        t->SetBLOBCompression(level);
        t->CreateTable();
        t->Open();
        for (int n = 0; n < 20; ++n) {
          t->Insert();
          t->FieldByName("S")->SetAsString("row " + std::to_string(n));
          PutBlobValue(*t, "B", std::string(1000 + n, char('k' + n % 5)));
          t->Post();
        }
      }
      auto again = c.Table("T", "tpw");
      again->Open();
      ASSERT_EQ(again->RecordCount(), 20);
      int n = 0;
      for (again->First(); !again->Eof(); again->Next(), ++n) {
        EXPECT_EQ(again->FieldByName("S")->AsString(), "row " + std::to_string(n));
        EXPECT_EQ(BlobValue(*again, "B"), std::string(1000 + n, char('k' + n % 5)));
      }
      auto other = c.Table("T", "not it");
      other->SetEncryptedSetting(true);
      EXPECT_EQ(MessageOf([&] { other->Open(); }), "TQorDataManager.ConnectDataset - Inavlid password for table \"T\"");
      // A dataset that does not declare the table encrypted is held to its password all the same.
      auto undeclared = c.Table("T", "not it");
      EXPECT_EQ(MessageOf([&] { undeclared->Open(); }),
                "TQorDataManager.ConnectDataset - Inavlid password for table \"T\"");
      again->Close();
      EXPECT_EQ(MessageOf([&] { other->Open(); }), "TQorDataset.OpenTable - invalid password.");
      EXPECT_EQ(MessageOf([&] { undeclared->Open(); }), "TQorDataset.OpenTable - invalid password.");
      if (!outer.empty()) {
        c.Db->Close();
        c.Db->Password = "wrong";
        EXPECT_EQ(MessageOf([&] { c.Db->Open(); }), "TQorDatabase.Open - Invalid password or corrupted database file.");
      }
    }
  }
}

// Every text compaction and repair give, whole: the refusals (two blanks where the
// messages have them), a cancelled compaction after the container's own line, and a
// table repaired with errors, kept or deleted.
TEST(DatabaseMaintenance, ExactLogTexts) {
  std::string log;
  {
    Container c;
    {
      auto t = c.Table("Q");
      t->FieldDefs().Add("Id", ftAutoInc);
      t->FieldDefs().Add("N", ftInteger, 0, true);
      t->CreateTable();
      t->Open();
      for (int n : {1, 2, 3}) {
        t->Insert();
        t->FieldByName("N")->SetAsInteger(n);
        t->Post();
      }
      // Record 2 loses its required value below the dataset's checks.
      TQorDataManager& dm = *t->GetDataManager();
      std::vector<std::uint8_t> image(dm.RecordsCache->GetRecordPtr(1),
                                      dm.RecordsCache->GetRecordPtr(1) + dm.RecordSize);
      SetNullFlag(image.data() + dm.NullFlagsOffset, 0, true);
      dm.aaModifyRecord(image.data(), 0, 1);
    }
    EXPECT_EQ(MessageOf([&] { c.Db->RepairDatabase(log, false); }),
              "TQorDatabase.RepairDatabase -  Database is connected.");
    // Another component of the same file with a table open.
    auto* other = new TQorDatabase(&c.Form);
    other->SetDatabaseName("OTHER");
    other->SetDatabaseFileName(c.Db->DatabaseFileName);
    c.Db->Close();
    other->Open();
    {
      auto busy = std::make_unique<TQorTable>(&c.Form);
      busy->SetDatabaseName("OTHER");
      busy->SetTableName("Q");
      busy->Open();
      EXPECT_EQ(MessageOf([&] { c.Db->CompactDatabase(log); }),
                "TQorDatabase.CompactDatabase - Some datasets are connected.");
      EXPECT_EQ(MessageOf([&] { c.Db->RepairDatabase(log, false); }),
                "TQorDatabase.RepairDatabase - Some datasets are connected.");
    }
    other->Close();
    // A table repaired with errors: the result stays true, the backup is kept.
    EXPECT_TRUE(c.Db->RepairDatabase(log, false));
    EXPECT_EQ(log,
              "Table \"Q\" repaired with errors. Error log:\r\n"
              "Error in TQorTable.RepairTable - error while saving data. Invalid record #2\r\n"
              "Errors occured while repairing table. Original table is copied as \"Q_backup\"\r\n");
    // Now the backup is the damaged table; with DeleteDamagedTables it goes.
    EXPECT_TRUE(c.Db->RepairDatabase(log, true));
    EXPECT_EQ(log,
              "Table \"Q_backup\" repaired with errors. Error log:\r\n"
              "Error in TQorTable.RepairTable - error while saving data. Invalid record #2\r\n"
              "Errors occured while repairing table. Original table is copied as \"Q_backup_backup\"\r\n"
              "Table deleted.\r\n");
    c.Db->Open();
    EXPECT_FALSE(c.Table("Q_backup")->GetExists());
    EXPECT_TRUE(c.Table("Q_backup_backup")->GetExists());
    EXPECT_EQ(c.Table("Q")->GetExists(), true);
    c.Db->Close();
    // A cancelled compaction: the container's line, then the database's.
    c.Db->OnProgress = [](TComponent*, double Percent, TaaProgressProcess, bool& Cancel) {
      if (Percent > 0 && Percent < 100) Cancel = true;
    };
    EXPECT_FALSE(c.Db->CompactDatabase(log));
    EXPECT_EQ(log,
              "RepairFile cancelled. Original file restored.\r\n"
              "\r\nCompactDatabase cancelled. Original database file restored.");
  }
  // A file that is no container.
  {
    Container none;
    none.Db->Close();
    const std::string junk = none.Dir.file("junk.mbd");
    testsupport::WriteAll(junk, std::string(8192, '\0'));
    none.Db->SetDatabaseFileName(junk);
    EXPECT_EQ(MessageOf([&] { none.Db->CompactDatabase(log); }), "TQorDatabase.CompactDatabase - PFSHandle = nil.");
    EXPECT_EQ(MessageOf([&] { none.Db->RepairDatabase(log, false); }),
              "TQorDatabase.RepairDatabase -  PFSHandle = nil.");
  }
  // A wrong container password.
  Container locked("right");
  locked.Db->Close();
  locked.Db->Password = "wrong";
  EXPECT_EQ(MessageOf([&] { locked.Db->RepairDatabase(log, false); }),
            "TQorDatabase.RepairDatabase - Invalid password.");
}
