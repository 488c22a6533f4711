// The engine's side of the window tests (see EngineFixture.h).
#include "tests/db/ui/EngineFixture.h"

#include <memory>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/ui/ETblWindows.h"

namespace dbuitest {
namespace {

// Owns the database that each helper creates with new and never deletes itself; the tables are
// gone before it, being declared later.
struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

// The engine's hooks as a test left them are put back.
struct HookScope {
  HookScope() { InstallTableEngineWindows(); }
  // Clearing the hooks matters for AddIndexWithWindow, whose lambda holds references to its own
  // locals and must not outlive them.
  ~HookScope() {
    TablePasswordPrompt = nullptr;
    IndexBuildWindowHook = nullptr;
  }
};

// Length and letter both follow from N, so a reader can rebuild the expected bytes from the record
// alone: N = 27 gives 227 times 'b'.
std::string BlobOf(int N) { return std::string(std::size_t(200 + N % 700), char('a' + N % 26)); }

}  // namespace

int AddIndexWithWindow(const std::string& Folder, int Rows, const std::function<void(bool, bool, int, bool)>& Seen) {
  Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName(Folder);
  db->Open();
  TQorTable t(&form);
  t.SetDatabaseName(Folder);
  t.SetTableName("Big");
  t.FieldDefs().Add("Id", ftAutoInc);
  t.FieldDefs().Add("N", ftInteger);
  t.CreateTable();
  t.Open();
  for (int r = 0; r < Rows; ++r) {
    t.Insert();
    // Scatters the values so that insertion order is not index order: rows 0, 1, 2 get 0, 7919,
    // 5831.
    t.FieldByName("N")->SetAsInteger((r * 7919) % 10007);
    t.Post();
  }
  t.Close();
  HookScope hooks;
  // Set after HookScope so this wrapper is the hook in force. It passes the report to the window
  // first, so Seen finds the window already updated.
  IndexBuildWindowHook = [&](const std::string& Name, bool Start, bool Finish, std::int32_t Percent) {
    ShowIndexBuildProgress(Name, Start, Finish, Percent);
    Seen(Start, Finish, Percent, t.ControlsDisabled());
  };
  t.AddIndex("ByN", "N", {});
  t.Open();
  t.SetIndexName("ByN");
  int count = 0, last = -1;
  for (t.First(); !t.Eof(); t.Next(), ++count) {
    const int n = t.FieldByName("N")->AsInteger();
    // Equal neighbours pass; a descending pair gives -1, and controls left disabled give -2, so
    // neither can be taken for a count.
    if (n < last) return -1;
    last = n;
  }
  if (t.ControlsDisabled()) return -2;
  return count;
}

bool RepairWithPasswordWindow(const std::string& Path, const std::string& Outer, const std::string& TablePassword,
                              int Rows, std::string& Log, int& RowsAfter) {
  Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName("UIREPAIR");
  db->SetDatabaseFileName(Path);
  db->Password = Outer;
  db->Open();
  auto table = [&](const std::string& Password) {
    auto t = std::make_unique<TQorTable>(&form);
    t->SetDatabaseName("UIREPAIR");
    t->SetTableName("Secret");
    t->Password = Password;
    return t;
  };
  {
    auto t = table(TablePassword);
    t->FieldDefs().Add("Id", ftAutoInc);
    t->FieldDefs().Add("N", ftInteger);
    t->FieldDefs().Add("B", ftBlob);
    t->SetEncryptedSetting(true);
    t->CreateTable();
    t->Open();
    for (int n = 0; n < Rows; ++n) {
      t->Insert();
      t->FieldByName("N")->SetAsInteger(n);
      std::unique_ptr<TStream> s = t->CreateBlobStream(t->FieldByName("B"), bmWrite);
      const std::string b = BlobOf(n);
      s->WriteBuffer(b.data(), std::int64_t(b.size()));
      // The stream is released before Post, while the record is still being edited.
      s.reset();
      t->Post();
    }
  }
  db->Close();
  bool result;
  {
    // The scope ends before the database is reopened, so the hooks serve the repair only.
    HookScope hooks;
    result = db->RepairDatabase(Log, false);
  }
  db->Open();
  RowsAfter = -1;
  try {
    auto t = table(TablePassword);
    t->Open();
    // Set only once Open has succeeded; an exception later in the loop keeps the rows counted so
    // far.
    RowsAfter = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      std::unique_ptr<TStream> s = t->CreateBlobStream(t->FieldByName("B"), bmRead);
      std::string b(std::size_t(s->Size()), '\0');
      if (!b.empty()) s->ReadBuffer(b.data(), std::int64_t(b.size()));
      if (b == BlobOf(t->FieldByName("N")->AsInteger())) ++RowsAfter;
    }
  } catch (const std::exception&) {
  }
  return result;
}

bool PromptThroughEngine(const std::string& Name, const std::string& Before, std::string& After) {
  HookScope hooks;
  TQorDataManager dm(Name);
  dm.Password = Before;
  const bool ok = PromptTablePassword(&dm, Name);
  // Copied whether or not the prompt succeeded, so a caller can check what a cancel leaves behind.
  After = dm.Password;
  return ok;
}

}  // namespace dbuitest
