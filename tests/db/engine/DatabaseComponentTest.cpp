// The database component with the database manager: the shared in-memory store,
// containers made on open, passwords, folders, shared managers, memory copies of
// tables and their saving, end to end through a reopen, and form streaming.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Session.h"
#include "db/storage/ESFSEngine.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "tests/db/engine/DatasetStandIn.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using enginetest::MessageOf;
using testsupport::TempDir;

namespace dbcomponenttest {

// Root owner for the components a test makes with new. Tests rely on its scope ending to free
// them, so a block around a Form is also how a database is let go before its file is touched
// again.
struct Form : TComponent {
  Form() : TComponent(nullptr) {}
};

// The result belongs to Owner, so callers keep a plain pointer and do not delete it. With FileName
// empty the property is left unset, and the name alone then decides the store: "MEMORY" in either
// case, or the path of a folder.
TQorDatabase* MakeDatabase(TComponent& Owner, const std::string& Name, const std::string& FileName = "") {
  auto* d = new TQorDatabase(&Owner);
  d->SetDatabaseName(Name);
  if (!FileName.empty()) d->SetDatabaseFileName(FileName);
  return d;
}

// The list is shared by the whole process, so tests compare counts taken before and after a step
// instead of expecting a fixed number.
std::size_t ManagerCount() { return DatabaseManagerList()->size(); }

TEST(DatabaseComponent, MemoryStoreIsSharedWhateverTheCase) {
  Form form;
  // One session refuses a second database of the same name: the other one lives in a
  // session of its own.
  auto* other = new TQorSession(&form);
  other->SetSessionName("SharedMemory");
  TQorDatabase* lower = MakeDatabase(form, "memory");
  // Made with the session as owner, which is what places the database in that session;
  // SetSessionName is not called on it.
  TQorDatabase* upper = new TQorDatabase(other);
  upper->SetDatabaseName("MEMORY");
  lower->Open();
  upper->Open();
  ASSERT_TRUE(lower->GetConnected());
  // Compares pointers: both spellings must lead to one manager object, or the table made through
  // lower would be unknown to upper.
  ASSERT_EQ(lower->Manager, upper->Manager);
  EXPECT_EQ(lower->Manager->StoreMode, pfsMemoryStore);
  standin::CreateTable(lower->Manager, "SharedMemoryTable");
  {
    standin::Dataset writer;
    writer.Open(*lower, "SharedMemoryTable");
    standin::AddRow(*writer.Table, "Blue", 1969);
    standin::AddRow(*writer.Table, "Kind of", 1959);
  }
  standin::Dataset reader;
  reader.Open(*upper, "SharedMemoryTable");
  EXPECT_EQ(standin::Rows(*reader.Table), (std::vector<std::string>{"Blue/1969", "Kind of/1959"}));
  // Closing the first leaves the store to the second.
  lower->Close();
  EXPECT_TRUE(upper->GetConnected());
  // The reader was opened through upper, so closing lower must not take it along.
  EXPECT_TRUE(reader.Active);
}

// The first database reaches the memory store through its name and leaves InMemory at its default,
// while the second sets it to true. The names differ only in case, so both lead to the same store
// and the differing flags make the second Open raise. The first must stay connected.
TEST(DatabaseComponent, InMemoryMismatchIsRefused) {
  Form form;
  auto* other = new TQorSession(&form);
  other->SetSessionName("MixedMemory");
  TQorDatabase* plain = MakeDatabase(form, "MEMORY");
  plain->Open();
  auto* mixed = new TQorDatabase(other);
  mixed->SetDatabaseName("memory");
  mixed->SetInMemory(true);
  EXPECT_EQ(MessageOf([&] { mixed->Open(); }),
            "TQorDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  EXPECT_FALSE(mixed->GetConnected());
  EXPECT_TRUE(plain->GetConnected());
}

struct FileModeCase {
  const char* Name;
  TDatabaseFileMode Mode;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FileModeCase& C, std::ostream* Out) { *Out << C.Name; }

class ContainerOnOpen : public ::testing::TestWithParam<FileModeCase> {};

// A missing container file in an existing folder is made with the component's mode
// and password, then connected.
TEST_P(ContainerOnOpen, MadeWithModeAndPassword) {
  TempDir dir;
  Form form;
  const std::string file = dir.file("new.mbd");
  TQorDatabase* d = MakeDatabase(form, "Made", file);
  // Mode and password have to be set before Open, since Open is what creates the missing file with
  // them.
  d->DatabaseFileMode = GetParam().Mode;
  d->Password = "s3cret";
  d->Open();
  ASSERT_TRUE(d->GetConnected());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(d->GetEncrypted());
  EXPECT_TRUE(d->DatabaseExists());
  EXPECT_EQ(d->Password, "s3cret");
  // The page size is reachable only through the concrete container class, hence the cast. The
  // ASSERT below it stops the test before a null pointer is followed.
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(d->Manager->GetFileSystem(pfsContainerStore));
  ASSERT_NE(store, nullptr);
  std::int32_t pageSize = 0, extent = 0;
  // Gives the page size expected for the mode. The extent is an output the call requires, but it
  // is not compared.
  DatabaseFileModeGeometry(GetParam().Mode, pageSize, extent);
  EXPECT_EQ(store->Container->PFM->Header.PageSize, pageSize);
  // Closed first, so that the two password checks work from the file at its path and not beside a
  // container still held open.
  d->Close();
  EXPECT_TRUE(CheckContainerPassword(file, "s3cret"));
  EXPECT_FALSE(CheckContainerPassword(file, "other"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ContainerOnOpen,
                         ::testing::Values(FileModeCase{"Compact", dfmCompact}, FileModeCase{"Normal", dfmNormal},
                                           FileModeCase{"Large", dfmLarge}),
                         [](const ::testing::TestParamInfo<FileModeCase>& info) {
                           // The returned text becomes the end of the test's name, as in
                           // Modes/ContainerOnOpen.MadeWithModeAndPassword/Compact. GoogleTest
                           // accepts only letters, digits and underscores there, and the names
                           // must be unique within the suite.
                           return std::string(info.param.Name);
                         });

TEST(DatabaseComponent, MissingFoldersCreateNothing) {
  TempDir dir;
  Form form;
  const std::size_t managers = ManagerCount();
  const std::string file = dir.file("nowhere/new.mbd");
  TQorDatabase* d = MakeDatabase(form, "NoFolder", file);
  EXPECT_EQ(MessageOf([&] { d->Open(); }),
            "TQorDatabaseManager.CreateDatabase - Cannot create database file \"" + file + "\" as the directory \"" +
                dir.file("nowhere") + "\" does not exist");
  EXPECT_FALSE(d->GetConnected());
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  // A failed Open must also take back any manager it registered on the way.
  EXPECT_EQ(ManagerCount(), managers);
  // A folder database whose folder is missing.
  TQorDatabase* folder = MakeDatabase(form, dir.file("absent"));
  // No file name is set here, so the database name itself is used as the folder path. The refusal
  // comes from the component's own Open, not from the manager as above.
  EXPECT_EQ(MessageOf([&] { folder->Open(); }),
            "TQorDatabase.Open - Directory \"" + dir.file("absent") + "\" doesn't exist.");
  EXPECT_FALSE(folder->GetConnected());
  // CreateDatabase's own refusals.
  TQorDatabase* blank = MakeDatabase(form, "Blank");
  EXPECT_EQ(MessageOf([&] { blank->CreateDatabase(); }), "DatabaseFileName property is blank.");
  blank->SetDatabaseFileName(dir.file("blank.mbd"));
  // Open creates the file and connects. The next CreateDatabase therefore passes the blank name
  // check and is stopped by the connected check.
  blank->Open();
  EXPECT_EQ(MessageOf([&] { blank->CreateDatabase(); }), "CreateDatabase error. Database is connected.");
}

// Password is the one given at the second open; the container itself is made with "right" in every
// case. DamageHeader spoils the start of the file between the two opens.
struct PasswordCase {
  const char* Name;
  const char* Password;
  bool DamageHeader;
};
void PrintTo(const PasswordCase& C, std::ostream* Out) { *Out << C.Name; }

class ContainerPassword : public ::testing::TestWithParam<PasswordCase> {};

// A wrong password, a missing one and a damaged header with the correct password must all give the
// same message, and none may leave a manager or an open container behind.
TEST_P(ContainerPassword, RefusedWithTheOneText) {
  TempDir dir;
  const std::string file = dir.file("locked.mbd");
  {
    Form form;
    TQorDatabase* d = MakeDatabase(form, "Locked", file);
    d->Password = "right";
    d->Open();
    ASSERT_TRUE(d->GetConnected());
  }
  if (GetParam().DamageHeader) {
    std::string bytes = testsupport::ReadAll(file);
    // Overwrites up to 64 leading bytes with a changing pattern: byte 0 becomes 0xA5, byte 1 0xA4
    // and byte 63 0x9A. The second condition keeps a shorter file in range, and the file's length
    // does not change.
    for (std::size_t i = 0; i < 64 && i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ i);
    testsupport::WriteAll(file, bytes);
  }
  const std::size_t managers = ManagerCount();
  Form form;
  TQorDatabase* d = MakeDatabase(form, "Locked", file);
  d->Password = GetParam().Password;
  EXPECT_EQ(MessageOf([&] { d->Open(); }), "TQorDatabase.Open - Invalid password or corrupted database file.");
  EXPECT_FALSE(d->GetConnected());
  EXPECT_EQ(ManagerCount(), managers);
  EXPECT_EQ(GetPFSManager().FindPFSHandle(file, pfsContainerStore), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerPassword,
                         ::testing::Values(PasswordCase{"WrongPassword", "wrong", false},
                                           PasswordCase{"NoPassword", "", false},
                                           PasswordCase{"DamagedHeader", "right", true}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                           return std::string(info.param.Name);
                         });

// Two components of one container share one manager; the first to close leaves the
// container open for the second, the last one closes it.
TEST(DatabaseComponent, OneManagerPerContainer) {
  TempDir dir;
  Form form;
  const std::string file = dir.file("two.mbd");
  TQorDatabase* a = MakeDatabase(form, "TwoA", file);
  TQorDatabase* b = MakeDatabase(form, "TwoB", file);
  a->Open();
  b->Open();
  ASSERT_EQ(a->Manager, b->Manager);
  ASSERT_EQ(a->Manager->Databases.size(), 2u);
  a->Close();
  EXPECT_NE(GetPFSManager().FindPFSHandle(file, pfsContainerStore), nullptr);
  // Creating a table after the first component has closed shows that the container can still be
  // written, not merely that its handle is still listed.
  standin::CreateTable(b->Manager, "still");
  EXPECT_TRUE(b->Manager->FileExists("still.dat", 0));
  TStringList names;
  b->Manager->GetTableNames(names);
  // Table names are listed without the extension: the file "still.dat" appears as "still".
  EXPECT_EQ(names.CommaText(), "still");
  const std::size_t managers = ManagerCount();
  b->Close();
  EXPECT_EQ(ManagerCount(), managers - 1);
  EXPECT_EQ(GetPFSManager().FindPFSHandle(file, pfsContainerStore), nullptr);
}

// Closing a database closes the datasets that belong to it; the manager stays while
// another dataset still has a table open in the store.
TEST(DatabaseComponent, CloseTakesItsDatasets) {
  TempDir dir;
  Form form;
  TQorDatabase* d = MakeDatabase(form, "WithSets", dir.file("sets.mbd"));
  d->Open();
  standin::CreateTable(d->Manager, "one");
  standin::Dataset own, foreign;
  own.Open(*d, "one");
  // With false as the last argument the dataset is not counted among the database's own, so the
  // count stays at 1 although both datasets share one table object.
  foreign.Open(*d, "one", false);
  EXPECT_EQ(d->GetDataSetCount(), 1);
  EXPECT_EQ(own.Table, foreign.Table);
  // Kept in a local so it can be looked up after Close. Once foreign has closed, it points to a
  // freed object and may only be passed to the registry check, never followed.
  TQorDatabaseManager* m = d->Manager;
  d->Close();
  EXPECT_FALSE(own.Active);
  EXPECT_EQ(d->GetDataSetCount(), 0);
  EXPECT_TRUE(foreign.Active);
  EXPECT_TRUE(IsDatabaseManagerRegistered(m));
  foreign.Close();  // the last one out frees the manager
  EXPECT_FALSE(IsDatabaseManagerRegistered(m));
}

// A table opened in memory on a folder database starts as the stored table; changes
// stay in memory until SaveTable writes them back.
TEST(DatabaseComponent, MemoryCopyOfAFolderTableAndItsSave) {
  TempDir dir;
  Form form;
  TQorDatabase* d = MakeDatabase(form, dir.path().string());
  d->Open();
  EXPECT_EQ(d->Directory, dir.path().string());
  standin::CreateTable(d->Manager, "songs");
  {
    standin::Dataset ds;
    ds.Open(*d, "songs");
    standin::AddRow(*ds.Table, "Stored", 2001);
  }
  // The file's bytes before any change in memory, taken after the writing dataset's scope has
  // ended. The comparison after FlushBuffers shows that flushing a memory copy does not reach the
  // disk.
  const std::string stored = testsupport::ReadAll(dir.file("songs.dat"));
  standin::Dataset mem;
  // Has to be set before Open, which picks the table's store from it.
  mem.InMemory = true;
  mem.Open(*d, "songs");
  EXPECT_EQ(mem.Table->StoreMode, pfsMemoryStore);
  EXPECT_EQ(standin::Rows(*mem.Table), std::vector<std::string>{"Stored/2001"});
  standin::AddRow(*mem.Table, "Memory", 2002);
  mem.Table->FlushBuffers();
  EXPECT_EQ(testsupport::ReadAll(dir.file("songs.dat")), stored);
  mem.Table->SaveTable();
  EXPECT_FALSE(std::filesystem::exists(dir.file("songs.dat.sav")));
  mem.Close();
  standin::Dataset disk;
  disk.Open(*d, "songs");
  EXPECT_EQ(disk.Table->StoreMode, 0);
  EXPECT_EQ(standin::Rows(*disk.Table), (std::vector<std::string>{"Stored/2001", "Memory/2002"}));
}

// A store that refuses the save: the save raises naming the file and the stored
// table stays as it was.
TEST(DatabaseComponent, RefusedSaveLeavesTheTarget) {
  TempDir dir;
  const std::string file = dir.file("ro.mbd");
  {
    Form form;
    TQorDatabase* d = MakeDatabase(form, "ReadOnlyStore", file);
    d->Open();
    standin::CreateTable(d->Manager, "kept");
    standin::Dataset ds;
    ds.Open(*d, "kept");
    standin::AddRow(*ds.Table, "Before", 1990);
  }
  // Done after the form's scope has let go of the container, because POSIX checks permissions when
  // a file is opened and a handle already open would stay writable.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  std::string before;
  {
    Form form;
    TQorDatabase* d = MakeDatabase(form, "ReadOnlyStore", file);
    d->Open();
    // The test never sets ReadOnly; Open derives it from the file it could not open for writing.
    EXPECT_TRUE(d->ReadOnly);
    TAbstractFile* f = d->Manager->OpenFile("kept.dat", 0, false, false, true);
    before = enginetest::WholeFile(*f);
    d->Manager->CloseFile(f);
    standin::Dataset mem;
    mem.InMemory = true;
    mem.Open(*d, "kept");
    // The flag is cleared on both the dataset and its table so that the memory copy accepts a row.
    // The container stays read-only, which makes SaveTable the step that fails.
    mem.SetReadOnly(false);
    mem.Table->ReadOnly = false;
    standin::AddRow(*mem.Table, "After", 1991);
    const std::string message = MessageOf([&] { mem.Table->SaveTable(); });
    // rfind with position 0 tests for a prefix. It stops at "kept." so the test does not depend on
    // which of the table's files is refused first.
    EXPECT_EQ(message.rfind("TQorDatabaseManager.SaveFileFromMemory - cannot save file \"kept.", 0), 0u) << message;
    mem.Close();
  }
  ::chmod(file.c_str(), 0644);
  Form form;
  TQorDatabase* d = MakeDatabase(form, "ReadOnlyStore", file);
  d->Open();
  TAbstractFile* f = d->Manager->OpenFile("kept.dat", 0, false, false, true);
  EXPECT_EQ(enginetest::WholeFile(*f), before);
  d->Manager->CloseFile(f);
  // The failed save must leave no ".sav" file in the container, neither for the data nor for the
  // index.
  EXPECT_FALSE(d->Manager->FileExists("kept.dat.sav", 0));
  EXPECT_FALSE(d->Manager->FileExists("kept.idx.sav", 0));
  standin::Dataset ds;
  ds.Open(*d, "kept");
  EXPECT_EQ(standin::Rows(*ds.Table), std::vector<std::string>{"Before/1990"});
}

// End to end: tables made, written and closed through one component, read back
// through a second one after the first has gone.
TEST(DatabaseComponent, ContainerEndToEndThroughAReopen) {
  TempDir dir;
  const std::string file = dir.file("catalog.mbd");
  {
    Form form;
    TQorDatabase* d = MakeDatabase(form, "Writer", file);
    d->DatabaseFileMode = dfmLarge;
    d->Password = "pw";
    d->Open();
    for (const char* t : {"Artists", "Albums"}) standin::CreateTable(d->Manager, t);
    standin::Dataset artists, albums;
    // The tables are opened in another case than they were created in, so the lookup must ignore
    // case. The listing further down still shows the names as created.
    artists.Open(*d, "artists");
    albums.Open(*d, "ALBUMS");
    for (int i = 0; i < 40; ++i) standin::AddRow(*artists.Table, "artist " + std::to_string(i), 1950 + i);
    standin::AddRow(*albums.Table, "Album", 1977);
    // Closes with both datasets still open, so their rows have to reach the container as part of
    // closing the database.
    d->Close();
    EXPECT_FALSE(artists.Active);
  }
  EXPECT_EQ(GetPFSManager().FindPFSHandle(file, pfsContainerStore), nullptr);
  Form form;
  TQorDatabase* r = MakeDatabase(form, "Reader", file);
  // The password is needed again, but no file mode is set although the container was made with
  // dfmLarge: the reader takes the existing file as it is.
  r->Password = "pw";
  r->Open();
  TStringList names;
  r->Manager->GetTableNames(names);
  // Artists was created first; sorting keeps the check independent of the order in which the store
  // lists its files.
  names.Sort();
  EXPECT_EQ(names.CommaText(), "Albums,Artists");
  standin::Dataset artists, albums;
  artists.Open(*r, "Artists");
  albums.Open(*r, "Albums");
  const std::vector<std::string> rows = standin::Rows(*artists.Table);
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0], "artist 0/1950");
  EXPECT_EQ(rows[39], "artist 39/1989");
  EXPECT_EQ(standin::Rows(*albums.Table), std::vector<std::string>{"Album/1977"});
}

// A session that goes away hands its databases to the default session.
TEST(DatabaseComponent, SessionRemovalRebindsToTheDefault) {
  Form form;
  auto* s = new TQorSession(&form);
  s->SetSessionName("Leaving");
  TQorDatabase* d = MakeDatabase(form, "Leaver");
  d->SetSessionName("Leaving");
  EXPECT_EQ(d->Session, s);
  // Renamed to the memory store so that Open needs neither a file nor a folder.
  d->SetDatabaseName("MEMORY");
  d->Open();
  // Deleted while its database is open and ahead of the owning form. The database must survive it:
  // closed, bound to the default session, with its session name cleared, and able to open again.
  delete s;
  EXPECT_FALSE(d->GetConnected());
  EXPECT_EQ(d->Session, DefaultSession());
  EXPECT_EQ(d->SessionName, "");
  d->Open();
  EXPECT_TRUE(d->GetConnected());
}

// Connected = True read from a form opens the database once the form is loaded, with
// the file name read after it.
TEST(DatabaseComponent, StreamedConnectedOpensOnLoaded) {
  TempDir dir;
  const std::string file = dir.file("form.mbd");
  // The reader creates components from the class name in the stream, so the class must be
  // registered before reading. It is taken out again at the end because the registry outlives the
  // test.
  RegisterClass("TQorDatabase", [](TComponent* Owner) { return new TQorDatabase(Owner); });
  TStringStream stream;
  {
    Form form;
    form.SetName("FormA");
    TQorDatabase* d = MakeDatabase(form, "FormDb", file);
    d->SetName("dbForm");
    d->DatabaseFileMode = dfmCompact;
    // Opened before writing, so that the stream carries the connected state. The form's scope then
    // ends, and the loaded copy meets an existing file that nobody holds.
    d->Open();
    TWriter writer(stream);
    writer.WriteRootComponent(&form);
  }
  Form loaded;
  // Writing left the position at the end of the stream; without the rewind the reader would find
  // nothing.
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadRootComponent(&loaded);
  auto* d = dynamic_cast<TQorDatabase*>(loaded.FindComponent("dbForm"));
  ASSERT_NE(d, nullptr);
  // Nothing here calls Open on the loaded component, so being connected can only come from the
  // streamed property.
  EXPECT_TRUE(d->GetConnected());
  EXPECT_EQ(d->DatabaseName, "FormDb");
  EXPECT_EQ(d->DatabaseFileName, file);
  EXPECT_EQ(d->DatabaseFileMode, dfmCompact);
  EXPECT_EQ(d->Session, DefaultSession());
  UnRegisterClass("TQorDatabase");
}

}  // namespace dbcomponenttest
