// The SQL engine over real tables of the engine: expressions read a dataset's fields
// through GetDatasetFieldValue, LASTAUTOINC reads a table's counter through the
// dataset's database (folder, MEMORY, with a password), and field values go in and
// out of a dataset as engine values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/sql/ExprTestSupport.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ExceptionText.h"

using datasettest::FolderDb;

namespace sqltableaccesstest {

// Text bound to the base-table operator of D's table (field numbers are the table's),
// then evaluated for D's current record.
std::string EvalOn(TQorDataset& D, const std::string& Text) {
  auto p = exprtest::ParseValue(Text);
  TQorAOTable op(D.TableName, "", D.DatabaseName, "", "", false, D.Password);
  p.Expr->Bind(&op);
  TETblValue v;
  p.Expr->Evaluate(&D, v);
  return exprtest::Show(v);
}

// A table T (N Integer, S String(6), L LargeInt, D Date, B Blob, ID AutoInc) with
// rows (1,'ab',..) and (2, NULL, ..).
struct Table {
  FolderDb Db;
  std::unique_ptr<TQorDataset> D;
  Table() {
    Db.Create(
        "T",
        {{"N", ftInteger}, {"S", ftString, 6}, {"L", ftLargeint}, {"Dt", ftDate}, {"B", ftBlob}, {"ID", ftAutoInc}});
    D.reset(Db.Dataset("T"));
    D->Open();
    D->AppendRecord(
        {Variant(1), Variant(std::string("ab")), Variant(std::int64_t(1) << 40), Variant(EncodeDate(2001, 2, 3))});
    D->Append();
    D->FieldByName("N")->SetAsInteger(2);
    D->Post();
    D->First();
  }
};

TEST(SqlTableAccess, ExpressionsReadTheCurrentRecord) {
  Table t;
  EXPECT_EQ(EvalOn(*t.D, "N + 1"), "Integer:2");
  EXPECT_EQ(EvalOn(*t.D, "S || 'c'"), "String:abc");
  EXPECT_EQ(EvalOn(*t.D, "L"), "LargeInt:1099511627776");
  EXPECT_EQ(EvalOn(*t.D, "ID"), "AutoInc:1");
  t.D->Next();
  EXPECT_EQ(EvalOn(*t.D, "N * 10"), "Integer:20");
  EXPECT_EQ(EvalOn(*t.D, "S"), "String:NULL");
  // A Date of day 0 (never written) reads as NULL.
  EXPECT_EQ(EvalOn(*t.D, "Dt"), "Date:NULL");
  EXPECT_EQ(EvalOn(*t.D, "ID"), "AutoInc:2");
}

TEST(SqlTableAccess, GetFieldValueCopiesOrBorrows) {
  Table t;
  TETblValue v;
  TETblValueGuard g(v);
  t.D->GetFieldValue(v, 1, false);
  EXPECT_TRUE(v.Borrowed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.Data)), "ab");
  t.D->GetFieldValue(v, 1, true);
  EXPECT_FALSE(v.Borrowed);
  EXPECT_EQ(v.Size, 25);  // six characters of up to four bytes, and the end
  EXPECT_EQ(v.Data[2], 0);
  t.D->GetFieldValue(v, -1, true);
  EXPECT_EQ(v.DataType, ftAutoInc);
  EXPECT_EQ(GetIntegerValue(v), 1);
  EXPECT_EQ(sqltest::NativeOf([&] { t.D->GetFieldValue(v, 9, true); }), 9);
  TQorDataset closed(nullptr);
  EXPECT_EQ(testsupport::MessageOf([&] { closed.GetFieldValue(v, 0, true); }),
            "TQorDataSet.GetFieldValue - DMHandle = nil");
}

// Values are converted to the field's type before they are stored: an Integer into a
// LargeInt keeps its sign and all 8 bytes, text is cut after the column's n characters, a Float
// into an Integer rounds as the conversion does, empty text stores NULL.
TEST(SqlTableAccess, SetFieldValueConvertsToTheFieldsType) {
  Table t;
  t.D->Edit();
  TETblValue v;
  TETblValueGuard g(v);
  SetIntegerValue(v, -5);
  t.D->SetFieldValue(v, 2);
  SetStringValue(v, "aé€x😀yz");  // seven characters of 1 to 4 bytes: the first six stay
  t.D->SetFieldValue(v, 1);
  SetStringValue(v, "42");
  t.D->SetFieldValue(v, 0);
  SetStringValue(v, "blob bytes");
  t.D->SetFieldValue(v, 4);
  t.D->Post();
  EXPECT_EQ(t.D->FieldByName("L")->AsLargeInt(), -5);
  EXPECT_EQ(t.D->FieldByName("S")->AsString(), "aé€x😀y");
  EXPECT_EQ(t.D->FieldByName("N")->AsInteger(), 42);
  TETblValue b;
  TETblValueGuard gb(b);
  t.D->GetFieldValue(b, 4, false);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data), std::size_t(b.Size)), "blob bytes");
  t.D->Edit();
  SetStringValue(v, "");
  t.D->SetFieldValue(v, 1);
  SetStringValue(v, "abcdefgh");
  t.D->SetFieldValue(v, 1);
  t.D->Post();
  EXPECT_EQ(t.D->FieldByName("S")->AsString(), "abcdef");
  t.D->Edit();
  SetStringValue(v, "");
  t.D->SetFieldValue(v, 1);
  t.D->Post();
  EXPECT_TRUE(t.D->FieldByName("S")->IsNull());
  t.D->Edit();
  SetStringValue(v, "x");
  EXPECT_EQ(sqltest::NativeOf([&] { t.D->SetFieldValue(v, 0); }), 2093);
  t.D->Cancel();
}

// A row identity written by hand moves the counter: the next automatic one follows it.
TEST(SqlTableAccess, RowIdentityWrittenByHand) {
  Table t;
  t.D->Append();
  TETblValue v;
  TETblValueGuard g(v);
  SetIntegerValue(v, 500);
  t.D->SetFieldValue(v, -1);
  t.D->Post();
  EXPECT_EQ(t.D->FieldByName("ID")->AsInteger(), 500);
  t.D->AppendRecord({Variant(7)});
  EXPECT_EQ(t.D->FieldByName("ID")->AsInteger(), 501);
  EXPECT_EQ(t.D->GetLastAutoIncValue(), 501);
  t.D->SetLastAutoIncValue(1000);
  t.D->AppendRecord({Variant(8)});
  EXPECT_EQ(t.D->FieldByName("ID")->AsInteger(), 1000);
}

TEST(SqlTableAccess, LastAutoIncReadsTheTable) {
  FolderDb db;
  db.Create("Counted", {{"ID", ftAutoInc}, {"N", ftInteger}});
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("Counted"));
    d->Open();
    for (int i = 0; i < 3; ++i) d->AppendRecord({Variant(i)});
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("Counted"));
  d->Open();
  EXPECT_EQ(EvalOn(*d, "LASTAUTOINC(Counted) + 1"), "Integer:4");
  EXPECT_NE(testsupport::MessageOf([&] { EvalOn(*d, "LASTAUTOINC(Missing)"); }).find("\"Missing\" does not exist"),
            std::string::npos);

  // MEMORY: the in-memory store's table of that name.
  {
    TQorDataset m(nullptr);
    m.DatabaseName = "MEMORY";
    m.InMemory = true;
    m.TableName = "Mem";
    m.FieldDefs().Add("ID", ftAutoInc);
    m.FieldDefs().Add("N", ftInteger);
    m.InternalCreateTable();
    m.Open();
    for (int i = 0; i < 7; ++i) m.AppendRecord({Variant(i)});
    EXPECT_EQ(EvalOn(*d, "LASTAUTOINC(MEMORY Mem)"), "Integer:7");
    m.Close();
    m.InternalDeleteTable();
  }

  // PASSWORD: the text is the table's password; a wrong one is the engine's error.
  {
    std::unique_ptr<TQorDataset> e(db.Dataset("Secret"));
    e->FieldDefs().Add("ID", ftAutoInc);
    e->FieldDefs().Add("S", ftString, 10);
    e->Password = "pw";
    e->Encrypted = true;
    e->InternalCreateTable();
    e->Password = "pw";
    e->Open();
    // The password is checked against the first record's stored data.
    e->AppendRecord({Variant(std::string("a"))});
    e->AppendRecord({Variant(std::string("b"))});
  }
  EXPECT_EQ(testsupport::MessageOf([&] { EvalOn(*d, "LASTAUTOINC(Secret PASSWORD 'no')"); }),
            "TQorDataset.OpenTable - invalid password.");
  EXPECT_EQ(EvalOn(*d, "LASTAUTOINC(Secret PASSWORD 'pw')"), "Integer:2");
}

}  // namespace sqltableaccesstest

namespace sqltableaccesstest {

// Rows written with the direct-insert pair take the dataset's checks and land in the
// table like any insert; no framework event runs.
TEST(SqlTableAccess, DirectInsertWritesRows) {
  FolderDb db;
  db.Create("D", {{"ID", ftAutoInc}, {"N", ftInteger}, {"S", ftString, 8}, {"B", ftMemo}});
  std::unique_ptr<TQorDataset> d(db.Dataset("D"));
  d->Open();
  int inserts = 0;
  d->BeforeInsert = [&](TDataSet*) { ++inserts; };
  TETblValue v;
  TETblValueGuard g(v);
  for (int i = 0; i < 3; ++i) {
    d->BeginDirectInsert();
    EXPECT_EQ(d->State(), dsInsert);
    SetIntegerValue(v, 10 * i);
    d->SetFieldValue(v, 0);
    SetStringValue(v, std::string(size_t(i + 1), 'x'));
    d->SetFieldValue(v, 1);
    if (i == 1) {
      SetStringValue(v, "memo text");
      d->SetFieldValue(v, 2);
    }
    d->EndDirectInsert();
    EXPECT_EQ(d->State(), dsBrowse);
  }
  EXPECT_EQ(inserts, 0);
  EXPECT_EQ(sqltest::SqlDb::RowsOf(*d), (std::vector<std::string>{"0|x|-|1", "10|xx|memo text|2", "20|xxx|-|3"}));
  d->EndDirectInsert();  // nothing pending: nothing happens
  EXPECT_EQ(d->RecordCount(), 3);
}

// A dataset that may show no row (an INSERT's target) lists none at its open and adds
// none of the rows it writes to its list: its open and its writes cost no work by the
// table's rows. The rows are in the table all the same.
TEST(SqlTableAccess, ADatasetShowingNoRowListsNoneOfTheRowsItWrites) {
  FolderDb db;
  db.Create("D", {{"ID", ftAutoInc}, {"N", ftInteger}});
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("D"));
    d->Open();
    for (int i = 0; i < 50; ++i) d->AppendRecord({Variant(i)});
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("D"));
  d->SetRowLimits(1, 0);
  d->Open();
  EXPECT_EQ(d->RecordCount(), 0);
  TETblValue v;
  TETblValueGuard g(v);
  for (int i = 0; i < 3; ++i) {
    d->BeginDirectInsert();
    SetIntegerValue(v, 100 + i);
    d->SetFieldValue(v, 0);
    d->EndDirectInsert(false);
  }
  EXPECT_EQ(d->RecordCount(), 0);
  d->Close();
  std::unique_ptr<TQorDataset> all(db.Dataset("D"));
  all->Open();
  const std::vector<std::string> rows = sqltest::SqlDb::RowsOf(*all);
  ASSERT_EQ(rows.size(), 53u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
            (std::vector<std::string>{"100|51", "101|52", "102|53"}));
}

// Work tables are in-memory tables with names not in use, gone when dropped; a
// repeated draw of the name generator never reuses a live table's name.
TEST(SqlTableAccess, WorkTablesTakeNamesNotInUse) {
  std::vector<std::unique_ptr<TQorDataset>> tables;
  std::set<std::string> names;
  for (int i = 0; i < 120; ++i) {
    auto t = std::make_unique<TQorDataset>(nullptr);
    t->FieldDefs().Add("N", ftInteger);
    t->CreateTemporaryTable(1000);
    EXPECT_TRUE(t->IsWorkTable());
    EXPECT_EQ(t->TableName.rfind("@TABLE", 0), 0u);
    names.insert(t->TableName);
    tables.push_back(std::move(t));
  }
  EXPECT_EQ(names.size(), 120u);
  tables[0]->Open();
  tables[0]->AppendRecord({Variant(5)});
  EXPECT_EQ(tables[0]->RecordCount(), 1);
  for (auto& t : tables) {
    t->DropTemporaryTable();
    EXPECT_FALSE(t->GetExists());
    EXPECT_FALSE(t->IsWorkTable());
  }
}

}  // namespace sqltableaccesstest

namespace sqltableaccesstest {

// A field selection shows the chosen fields, renamed, in list order (a second use of
// a name gets "_1"), keeps the current order even on a temporary index, and names a
// field the table lacks.
TEST(SqlTableAccess, FieldSelection) {
  Table t;
  std::string index;
  t.D->CreateTemporaryIndex("N", "N", "", index);
  t.D->SetIndexName(index);
  t.D->SetVisibleFields({"S", "ID", "N", "S"}, {"", "", "num", ""}, false);
  EXPECT_TRUE(t.D->HasFieldSelection());
  EXPECT_EQ(sqltest::SqlDb::Names(*t.D), "S,ID,num,S_1");
  EXPECT_EQ(sqltest::SqlDb::RowsOf(*t.D), (std::vector<std::string>{"-|2|2|-", "ab|1|1|ab"}));
  t.D->First();
  t.D->Edit();
  t.D->FieldByName("num")->SetAsInteger(0);
  t.D->Post();
  EXPECT_EQ(sqltest::SqlDb::RowsOf(*t.D), (std::vector<std::string>{"ab|1|1|ab", "-|2|0|-"}));
  t.D->Close();
  EXPECT_FALSE(t.D->HasFieldSelection());
  // Closed, the table lost its temporary index: the natural order again.
  t.D->SetIndexName("");
  t.D->ReapplyVisibleFields();
  EXPECT_EQ(sqltest::SqlDb::Names(*t.D), "S,ID,num,S_1");
  EXPECT_EQ(sqltest::NativeOf([&] { t.D->SetVisibleFields({"nothing"}, {""}, false); }), 13);
  t.D->SetVisibleFields({"N"}, {""}, true);
  EXPECT_FALSE(t.D->Active());
}

}  // namespace sqltableaccesstest

namespace sqltableaccesstest {

// The tree services: the database of the first base table on the left path, and equal
// table aliases anywhere in the tree.
TEST(SqlTableAccess, OperatorTreeServices) {
  Table t;
  TQorAO root;
  root.LeftInput = std::make_unique<TQorAOTable>("T", "x", t.Db.Name(), "", "", false, "");
  root.RightInput = std::make_unique<TQorAOTable>("T", "y", t.Db.Name(), "", "", false, "");
  std::string session, database;
  GetDbInfo(&root, session, database);
  EXPECT_EQ(database, t.Db.Name());
  EXPECT_NO_THROW(CheckAliases(&root));
  root.RightInput->Alias = "X";
  EXPECT_EQ(testsupport::MessageOf([&] { CheckAliases(&root); }),
            "Duplicate table pseudonym 'x' - Native error: 01093");
  TQorAO bare;
  EXPECT_EQ(testsupport::MessageOf([&] { GetDbInfo(&bare, session, database); }),
            "Internal Error: GetDbInfo: can't find TQorTable in AOTree");
  // A base table's links are its fields, hidden until selected; bad numbers raise.
  auto& table = *root.LeftInput;
  EXPECT_EQ(table.GetFieldName(5, true), "ID");
  EXPECT_EQ(table.GetFieldType(1), ftString);
  EXPECT_EQ(table.GetFieldSize(1), 6);
  EXPECT_EQ(sqltest::NativeOf([&] { table.GetFieldType(9); }), 45);
  EXPECT_EQ(sqltest::NativeOf([&] { table.GetFieldName(-1, false); }), 11);
  TETblValue v;
  EXPECT_EQ(sqltest::NativeOf([&] { table.GetFieldValue(v, 0, false); }), 16);
  EXPECT_EQ(sqltest::NativeOf([&] { table.SetSelectList({{"q", false, "N", false, nullptr, ""}}, false); }), 14);
  EXPECT_EQ(sqltest::NativeOf([&] { table.SetSelectList({{"", false, "nothing", false, nullptr, ""}}, false); }), 33);
}

}  // namespace sqltableaccesstest
