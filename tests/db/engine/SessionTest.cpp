// Sessions, the registries and the small lookups of the engine: engine codes with their
// texts and components, automatic session names, reference counts of the databases a
// session hands out, data managers found by table and store, folder names, the
// field-type name table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "db/common/ETblExcept.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Session.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using enginetest::MessageOf;
using testsupport::TempDir;

namespace sessiontest {

// A form: the owner of sessions and databases.
struct Form : TComponent {
  // The form has no owner itself and lives on the test's stack. Components created with its
  // address belong to it and are freed with it, which is why the tests use plain new without a
  // matching delete.
  Form() : TComponent(nullptr) {}
};

struct CodeCase {
  const char* Name;
  std::int32_t Code;
  // Takes the form from the test body instead of making its own, so the components outlive the
  // exception and are freed only after the checks.
  std::function<void(Form&)> Raise;
  const char* Component;  // the component the failure names ("" for none)
  const char* Text;  // the message before " - Native error: "
};

// GoogleTest finds this by its name and signature and prints the case name for a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const CodeCase& C, std::ostream* Out) { *Out << C.Name; }

class EngineCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EngineCodes, TextAndComponent) {
  const CodeCase& c = GetParam();
  Form form;
  // Stays in place if Raise returns normally, so a missing exception shows up as a text mismatch
  // and a code of 0.
  std::string message = "<no exception>";
  std::int32_t code = 0;
  try {
    c.Raise(form);
  } catch (const ETblException& e) {
    message = e.Message;
    code = e.NativeError;
  }
  // A failure without a component has no prefix and no colon.
  const std::string prefix = *c.Component ? std::string(c.Component) + ": " : std::string();
  char native[32];
  // The code is padded to five digits, so OpenWithoutName expects "dbA: Database name missing -
  // Native error: 01081".
  std::snprintf(native, sizeof native, " - Native error: %05d", c.Code);
  EXPECT_EQ(message, prefix + c.Text + native);
  EXPECT_EQ(code, c.Code);
}

// The lambdas run inside the test body, not while this table is initialised, so the engine is not
// touched during static initialisation. Two cases share code 1080: changing the session of an open
// database and taking a name that another database holds.
const CodeCase kCodes[] = {
    {"UnknownSession", 1072, [](Form&) { Sessions()->GetSession("NoSuchSession"); }, "",
     "Invalid session name 'NoSuchSession'"},
    {"UnknownSessionOnOpen", 1072,
     [](Form& f) {
       auto* d = new TQorDatabase(&f);
       // The component name has to be set before the failing call, since it becomes the "dbA: "
       // prefix of the message.
       d->SetName("dbA");
       d->SetDatabaseName("MEMORY");
       d->SessionName = "Elsewhere";
       d->Open();
     },
     "dbA", "Invalid session name 'Elsewhere'"},
    {"NameOfActiveSession", 1073,
     [](Form& f) {
       auto* s = new TQorSession(&f);
       s->SetName("sesA");
       s->SetSessionName("CodesA");
       s->SetActive(true);
       s->SetSessionName("CodesB");
     },
     "sesA", "Cannot perform this operation on an active session"},
    {"NameWhileAutoNamed", 1074,
     [](Form& f) {
       auto* s = new TQorSession(&f);
       s->SetName("sesA");
       s->SetAutoSessionName(true);
       s->SetSessionName("Manual");
     },
     "sesA", "Cannot modify SessionName while AutoSessionName is enabled"},
    {"DuplicateName", 1075,
     [](Form& f) {
       auto* s = new TQorSession(&f);
       s->SetName("sesA");
       // Session names compare without case, so this collides with the default session. The
       // message quotes the name as it was passed in.
       s->SetSessionName("default");
     },
     "sesA", "Duplicate session name 'default'"},
    {"ActivateWithoutName", 1076,
     [](Form& f) {
       auto* s = new TQorSession(&f);
       s->SetName("sesA");
       s->SetActive(true);
     },
     "sesA", "Session name missing"},
    {"EngineSessionManagerGone", 1077,
     [](Form&) {
       // The engine-wide session manager lives while the default session is active.
       DefaultSession()->SetActive(false);
       // The destructor runs while the exception from GetSessionManager unwinds the lambda. It
       // activates the default session again, without which the later tests would run with no
       // engine-wide session manager.
       struct Reactivate {
         ~Reactivate() { DefaultSession()->SetActive(true); }
       } again;
       GetSessionManager();
     },
     "", "QorTable Engine is not initialized"},
    {"AutoNameWithTwoSessions", 1078,
     [](Form& f) {
       auto* a = new TQorSession(&f);
       a->SetName("sesA");
       // The second session must exist before the automatic name is switched on. The other order
       // fails earlier and with another code, as the next case shows.
       new TQorSession(&f);
       a->SetAutoSessionName(true);
     },
     "sesA", "Cannot enable AutoSessionName property with more than one session on a form or data-module"},
    {"SecondSessionBesideAutoNamed", 1079,
     [](Form& f) {
       auto* a = new TQorSession(&f);
       a->SetName("sesA");
       a->SetAutoSessionName(true);
       // The constructor itself raises. The new session has no component name yet, so the message
       // has no prefix and names the session already on the form by its generated name: "sesA"
       // with number 1.
       new TQorSession(&f);
     },
     "", "Cannot add a session to the form or data-module while session 'sesA_1' has AutoSessionName enabled"},
    {"SessionNameOfOpenDatabase", 1080,
     [](Form& f) {
       auto* d = new TQorDatabase(&f);
       d->SetName("dbA");
       d->SetDatabaseName("MEMORY");
       d->Open();
       d->SetSessionName("Other");
     },
     "dbA", "Cannot perform this operation on an open database"},
    {"NameOfAnotherDatabase", 1080,
     [](Form& f) {
       auto* a = new TQorDatabase(&f);
       a->SetDatabaseName("CodesShared");
       auto* b = new TQorDatabase(&f);
       b->SetName("dbB");
       // Both databases are in the default session, where the names differ only in case and
       // therefore clash. Neither is open, although the text speaks of an open database.
       b->SetDatabaseName("codesshared");
     },
     "dbB", "Cannot perform this operation on an open database"},
    {"OpenWithoutName", 1081,
     [](Form& f) {
       auto* d = new TQorDatabase(&f);
       d->SetName("dbA");
       d->Open();
     },
     "dbA", "Database name missing"},
    {"HandleOfAnotherSession", 1084,
     [](Form& f) {
       // The first database opens in its own session and the second stays in the default one.
       // AttachHandle compares the sessions, so the handle is refused even though it is open and
       // valid.
       auto* s = new TQorSession(&f);
       s->SetSessionName("CodesOther");
       auto* a = new TQorDatabase(s);
       a->SetDatabaseName("MEMORY");
       a->SetSessionName("CodesOther");
       a->Open();
       auto* b = new TQorDatabase(&f);
       b->SetName("dbB");
       b->SetDatabaseName("CodesBorrower");
       b->AttachHandle(a->Manager);
     },
     "dbB", "Database handle owned by a different session"},
};

// The generator makes each case name part of the test name, so names in the table must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Session, EngineCodes, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.Name); });

TEST(Sessions, EmptyNameIsTheDefaultSession) {
  Form form;
  auto* s = new TQorSession(&form);
  // An empty name does not claim the empty lookup: "" still leads to the default session, and this
  // session is not marked as default.
  s->SetSessionName("");
  EXPECT_EQ(Sessions()->FindSession(""), DefaultSession());
  EXPECT_EQ(Sessions()->FindSession("DEFAULT"), DefaultSession());
  EXPECT_TRUE(DefaultSession()->IsDefault);
  EXPECT_FALSE(s->IsDefault);
  s->SetSessionName("Named");
  EXPECT_EQ(Sessions()->FindSession("named"), s);
  // Renaming to its own name is no duplicate.
  s->SetSessionName("Named");
  EXPECT_EQ(s->SessionName, "Named");
}

// A dataset finds its session by name again whenever the sessions change: renamed,
// freed, another one given the name.
TEST(Sessions, DatasetFollowsItsSessionByName) {
  Form form;
  auto* first = new TQorSession(&form);
  first->SetSessionName("Tracks");
  TQorTable table(&form);
  table.SessionName = "tracks";
  EXPECT_EQ(table.GetSession(), first);
  first->SetSessionName("Old");
  // No session is called "tracks" any more. The table has to fail here and not go on using the
  // session it found before.
  EXPECT_THROW(table.GetSession(), ETblException);
  auto* second = new TQorSession(&form);
  second->SetSessionName("TRACKS");
  EXPECT_EQ(table.GetSession(), second);
  // Deleting the session directly also takes it off the form and out of the lookup. The table must
  // not return the dead pointer.
  delete second;
  EXPECT_THROW(table.GetSession(), ETblException);
  first->SetSessionName("Tracks");
  EXPECT_EQ(table.GetSession(), first);
  table.SessionName = "";
  EXPECT_EQ(table.GetSession(), DefaultSession());
}

TEST(Sessions, AutomaticNamesTakeTheLowestFreeNumber) {
  // Each session needs its own form, because an automatic name is refused when a form holds more
  // than one session.
  Form f1, f2, f3;
  auto* a = new TQorSession(&f1);
  a->SetName("SA");
  a->SetAutoSessionName(true);
  auto* b = new TQorSession(&f2);
  b->SetName("SB");
  b->SetAutoSessionName(true);
  EXPECT_EQ(a->SessionName, "SA_1");
  // The number is shared by all automatic names and not counted per component name: SA_1 holds 1,
  // so SB gets 2.
  EXPECT_EQ(b->SessionName, "SB_2");
  // Gives number 1 back while SB_2 keeps 2, so the next session becomes SC_1 and not SC_3.
  a->SetAutoSessionName(false);
  auto* c = new TQorSession(&f3);
  c->SetName("SC");
  c->SetAutoSessionName(true);
  EXPECT_EQ(c->SessionName, "SC_1");
  // A rename follows the component's name.
  c->SetName("SD");
  EXPECT_EQ(c->SessionName, "SD_1");
  // A database placed on the form of an auto-named session joins it.
  auto* d = new TQorDatabase(&f3);
  // SetSessionName was never called. Creating the database on this form was enough to bind it.
  EXPECT_EQ(d->Session, c);
  EXPECT_EQ(d->SessionName, "SD_1");
}

TEST(Sessions, StartupEventAndDeactivation) {
  Form form;
  auto* s = new TQorSession(&form);
  s->SetSessionName("Startup");
  int started = 0;
  s->OnStartup = [&](TObject* Sender) {
    EXPECT_EQ(Sender, s);
    ++started;
  };
  EXPECT_FALSE(s->GetActive());
  // Locking an inactive session activates it and fires OnStartup. Unlocking does not deactivate it
  // again, so the session is still active below and the event has come once.
  s->LockSession();  // the first lock activates
  s->UnlockSession();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(s->GetActive());
  // A named session has a manager of its own, apart from the engine-wide one that
  // GetSessionManager returns.
  EXPECT_NE(s->Manager, GetSessionManager());
  auto* d = new TQorDatabase(s);
  d->SetDatabaseName("MEMORY");
  d->SetSessionName("Startup");
  d->Open();
  ASSERT_TRUE(d->GetConnected());
  std::vector<std::int32_t> events;
  // Attached after Open, so the list holds only what deactivation sends: a single event of kind 1
  // for the one open database.
  s->DatabaseEvent = [&](std::int32_t Kind, TQorDatabase** Db) {
    EXPECT_EQ(*Db, d);
    events.push_back(Kind);
  };
  s->SetActive(false);
  EXPECT_FALSE(d->GetConnected());
  EXPECT_EQ(events, std::vector<std::int32_t>{1});
}

// OpenDatabase hands out one database per name and counts; with KeepConnections off
// the last CloseDatabase frees a database the session made.
TEST(Sessions, OpenAndCloseDatabaseCount) {
  TempDir dir;
  Form form;
  auto* s = new TQorSession(&form);
  s->SetSessionName("Counting");
  s->KeepConnections = false;
  struct Case {
    std::string Name;
    bool InMemory;
  };
  // The same counting must hold for the in-memory store and for a folder on disk. Only the
  // InMemory flag differs.
  for (const Case& c : {Case{"memory", true}, Case{dir.path().string(), false}}) {
    SCOPED_TRACE(c.Name);
    TQorDatabase* a = s->OpenDatabase(c.Name, "", nullptr);
    TQorDatabase* b = s->OpenDatabase(c.Name, "", nullptr);
    // The second call returns the same object with a count of 2, so each OpenDatabase needs its
    // own CloseDatabase.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    EXPECT_TRUE(a->Temporary);
    EXPECT_TRUE(a->GetConnected());
    EXPECT_EQ(a->InMemory, c.InMemory);
    // The session made this database, so it is the owner and the object is marked Temporary.
    EXPECT_EQ(a->Owner(), s);
    EXPECT_EQ(s->DatabaseCount(), 1);
    s->CloseDatabase(a);
    EXPECT_EQ(s->DatabaseCount(), 1);
    EXPECT_EQ(a->RefCount, 1);
    // The count falls from 1 to 0 and the session frees the object, as KeepConnections is off. The
    // pointer must not be used after this line.
    s->CloseDatabase(a);
    EXPECT_EQ(s->DatabaseCount(), 0);
  }
  // A failed open leaves nothing behind.
  const std::size_t managers = DatabaseManagerList()->size();
  // The folder does not exist, so the open fails. The checks below make sure that neither the new
  // database nor its manager stays registered.
  EXPECT_NE(MessageOf([&] { s->OpenDatabase(dir.file("missing/sub"), "", nullptr); }), "<no exception>");
  EXPECT_EQ(s->DatabaseCount(), 0);
  EXPECT_EQ(DatabaseManagerList()->size(), managers);
  // With KeepConnections on, the database stays connected at a count of 0.
  s->KeepConnections = true;
  TQorDatabase* kept = s->OpenDatabase("memory", "", nullptr);
  s->CloseDatabase(kept);
  EXPECT_EQ(s->DatabaseCount(), 1);
  EXPECT_TRUE(kept->GetConnected());
  // Claiming the name of an idle temporary database frees it.
  auto* claimer = new TQorDatabase(&form);
  // The session has to be set before the name, so that the name is claimed in "Counting", where
  // the idle database sits, and not in the default session.
  claimer->SetSessionName("Counting");
  // Frees the kept database, so that pointer is dead from here on. The count stays at 1 because
  // one database leaves and the claimer joins. A name held by a database that is not temporary
  // raises code 1080 instead.
  claimer->SetDatabaseName("MEMORY");
  EXPECT_EQ(s->FindDatabase("memory", ""), claimer);
  EXPECT_EQ(s->DatabaseCount(), 1);
}

TEST(Sessions, FolderNames) {
  // A slash of either kind makes a name a folder, and so does an empty name. Plain names do not
  // count, including reserved-looking ones such as "MEMORY" and names with bytes outside ASCII.
  const struct {
    const char* Name;
    bool Folder;
  } cases[] = {{"C:\\Data", true}, {"Data\\Sub", true}, {"/home/u/music", true}, {"Data/Sub", true},    {"", true},
               {"Catalog", false}, {"MEMORY", false},   {"QOR", false},          {"Caf\xc3\xa9", false}};
  for (const auto& c : cases) EXPECT_EQ(IsFolderName(c.Name), c.Folder) << c.Name;
}

TEST(Sessions, ConnectedDatabaseByNameOrFile) {
  Form form;
  auto* a = new TQorDatabase(&form);
  a->SetDatabaseName("LookupA");
  a->SetDatabaseFileName("/data/Lookup.mbd");
  auto* t = new TQorDatabase(&form);
  t->DatabaseName = "LookupT";
  t->Temporary = true;
  // The temporary database comes first in the list, so the search has to step over it to reach the
  // other one.
  std::vector<TQorDatabase*> list{t, a};
  // Neither database was opened: the match rests on the database name or the file name, both
  // compared without case.
  EXPECT_EQ(FindConnectedDatabase("lookupa", list), a);
  EXPECT_EQ(FindConnectedDatabase("/DATA/lookup.mbd", list), a);
  EXPECT_EQ(FindConnectedDatabase("LookupT", list), nullptr);  // temporary ones do not count
  EXPECT_EQ(FindConnectedDatabase("", list), nullptr);
}

// One data manager per table and store; table names compare without case.
TEST(Registries, DataManagerPerTableAndStore) {
  EXPECT_EQ(MessageOf([] { aaGetDataManager("t", nullptr); }), "aaGetDataManager - nil pointer to DatabaseManager.");
  TempDir one, two;
  Form form;
  auto* a = new TQorDatabase(&form);
  a->SetDatabaseName(one.path().string());
  a->Open();
  auto* b = new TQorDatabase(&form);
  b->SetDatabaseName(two.path().string());
  b->Open();
  // The checks below mean something only if the two folders have different managers, so the test
  // stops here otherwise.
  ASSERT_NE(a->Manager, b->Manager);
  // The caller owns the returned manager and deletes it. The pointers are declared after the form,
  // so they are released before the databases whose managers they refer to.
  std::unique_ptr<TQorDataManager> tracks(aaGetDataManager("Tracks", a->Manager));
  // Returns the existing object, so the result is only compared and not put into a second
  // unique_ptr, which would delete it twice.
  EXPECT_EQ(aaGetDataManager("TRACKS", a->Manager), tracks.get());
  std::unique_ptr<TQorDataManager> other(aaGetDataManager("tracks", b->Manager));
  EXPECT_NE(other.get(), tracks.get());
  // Deleting the manager also ends its registration, so the next request builds a new one and does
  // not return the freed pointer.
  tracks.reset();
  std::unique_ptr<TQorDataManager> again(aaGetDataManager("tracks", a->Manager));
  // The new object may get the old address, so it is not compared with the freed one. It must
  // differ from the other store's manager and belong to the first store.
  EXPECT_NE(again.get(), other.get());
  EXPECT_EQ(again->DatabaseManager, a->Manager);
}

TEST(Utils, FieldTypeNameTable) {
  const std::vector<std::pair<int, std::string>> expected = {
      {14, "AUTOINC"}, {3, "INTEGER"},   {1, "STRING"},   {24, "WIDESTRING"}, {9, "DATE"},
      {10, "TIME"},    {11, "DATETIME"}, {7, "CURRENCY"}, {5, "LOGICAL"},     {16, "MEMO"},
      {18, "FMTMEMO"}, {17, "GRAPHIC"},  {15, "BLOB"},    {2, "SMALLINT"},    {4, "WORD"},
      {6, "FLOAT"},    {8, "BCD"},       {12, "BYTES"},   {25, "LARGEINT"}};
  std::vector<std::pair<int, std::string>> got;
  for (const TFieldTypeName& e : FieldTypeNames) {
    got.emplace_back(e.Code, std::string(e.Name));
    EXPECT_LE(e.Name.size(), 41u);
  }
  // Compares the order of the table as well as its contents, so moving an entry fails the test
  // too.
  EXPECT_EQ(got, expected);
  // Runs past the highest listed code, 25, and over the gaps at 0, 13 and 19 to 23, so unsupported
  // codes are checked as well.
  for (int code = 0; code <= 40; ++code) {
    bool listed = false;
    for (const auto& e : expected) listed = listed || e.first == code;
    EXPECT_EQ(IsSupportedFieldType(code), listed) << code;
  }
}

TEST(Utils, FieldAndIndexDefinitionLookups) {
  TFieldDefs fields;
  fields.Add("Title", ftString, 20);
  fields.Add("Year", ftInteger);
  EXPECT_TRUE(FieldDefExists(fields, "title"));
  EXPECT_FALSE(FieldDefExists(fields, "Titles"));
  TIndexDefs indexes;
  indexes.Add("ByYear", "Year", TIndexOptions{});
  TIndexDef* both = indexes.Add("ByBoth", "Title;Year", TIndexOptions{});
  both->DescFields = "Year";
  TIndexDef* titleCi = indexes.Add("ByTitleCi", "Title;Year", TIndexOptions{});
  titleCi->CaseInsFields = "Title";
  EXPECT_EQ(FindIndexDefByFields(indexes, "year", "", ""), 0);
  // The third argument lists the descending fields and the fourth the ones that ignore case. Here
  // "year" matches the index whose DescFields is "Year", at position 1.
  EXPECT_EQ(FindIndexDefByFields(indexes, "TITLE;YEAR", "year", ""), 1);
  EXPECT_EQ(FindIndexDefByFields(indexes, "Title;Year", "", "title"), 2);
  // Two indexes cover Title;Year, but one is descending on Year and the other ignores case in
  // Title. Both attributes must match exactly, so neither fits.
  EXPECT_EQ(FindIndexDefByFields(indexes, "Title;Year", "", ""), -1);
  // The order of the fields counts: the same two fields the other way round are a different index.
  EXPECT_EQ(FindIndexDefByFields(indexes, "Year;Title", "", ""), -1);
}

}  // namespace sessiontest

namespace sessiontest {

// An automatic session name is not written to a form; reading the form numbers the
// session again, binds the database to it and opens both as they were.
TEST(Sessions, AutoNamedSessionThroughAForm) {
  // The reader creates components by class name, so both classes need a factory before the form is
  // read.
  RegisterClass("TQorSession", [](TComponent* Owner) { return new TQorSession(Owner); });
  RegisterClass("TQorDatabase", [](TComponent* Owner) { return new TQorDatabase(Owner); });
  TStringStream stream;
  {
    // This form is gone before the second one is read. Its session gives number 1 back, which is
    // why the loaded session is "Streamed_1" again.
    Form form;
    form.SetName("FormS");
    auto* s = new TQorSession(&form);
    s->SetName("Streamed");
    s->SetAutoSessionName(true);
    auto* d = new TQorDatabase(&form);
    d->SetName("dbStreamed");
    d->SetDatabaseName("MEMORY");
    EXPECT_EQ(d->Session, s);
    // Opening the database activates its session too, so both are written to the stream as open.
    d->Open();
    EXPECT_TRUE(s->GetActive());
    TWriter writer(stream);
    writer.WriteRootComponent(&form);
  }
  const std::string& bytes = stream.DataString();
  std::size_t names = 0;
  // Moves on by one byte after each hit. "AutoSessionName" contains the searched text and counts
  // once, so a stored automatic name would raise the total to 3.
  for (std::size_t at = bytes.find("SessionName"); at != std::string::npos; at = bytes.find("SessionName", at + 1))
    ++names;
  EXPECT_EQ(names, 2u);  // "AutoSessionName" of the session and "SessionName" of the database
  Form loaded;
  // Writing left the position at the end, so the stream has to be rewound before reading.
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadRootComponent(&loaded);
  auto* s = dynamic_cast<TQorSession*>(loaded.FindComponent("Streamed"));
  auto* d = dynamic_cast<TQorDatabase*>(loaded.FindComponent("dbStreamed"));
  // The casts give null for a missing component or one of another class, and the checks below
  // dereference both pointers.
  ASSERT_TRUE(s && d);
  EXPECT_TRUE(s->AutoSessionName);
  EXPECT_EQ(s->SessionName, "Streamed_1");
  EXPECT_TRUE(s->GetActive());
  EXPECT_EQ(d->Session, s);
  EXPECT_TRUE(d->GetConnected());
  // The class registry outlives the test, so the factories are taken out again.
  UnRegisterClass("TQorSession");
  UnRegisterClass("TQorDatabase");
}

}  // namespace sessiontest
