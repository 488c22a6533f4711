// Import: a table made from another dataset (an array-backed one, and a table of every
// field type), types mapped, unsupported fields and the indexes holding them skipped,
// failed records cancelled and logged, progress from 0 to 100.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/platform/rtl/DBTestDataSet.h"

using namespace datasettest;
using testsupport::MessageOf;

// Feeds a source dataset through a TDataSource to InternalImportTable and checks the return value,
// the log text and the table that results. The source is an in-memory TTestDataSet, given its
// columns before its rows and opened before the import, or, in the last test, a table of the same
// database. Skipped fields and failed records give false and lines in the log, while a source with
// no usable field raises. The new table is read straight after the call, with no Open in between.
TEST(DatasetImport, SkipsUnsupportedFieldsAndOnlyTheirIndexes) {
  FolderDb db;
  TTestDataSet source;
  source.SetColumns({{"ID", ftVarBytes, 8}, {"OrderID", ftInteger}, {"Name", ftString, 10}});
  // The OrderID values go in as 7, 3, Null, so insertion order differs from the order ByOrder has
  // to give.
  source.AddRow({Variant(), Variant(7), Variant("seven")});
  source.AddRow({Variant(), Variant(3), Variant("three")});
  source.AddRow({Variant(), Variant(), Variant("none")});
  source.Open();
  TDataSource src(&db.Form);
  src.SetDataSet(&source);
  TIndexDefs indexes;
  indexes.Add("ByOrder", "OrderID", {ixUnique, ixExpression});
  // Name can be imported but ID cannot; one skipped field is enough to drop the whole index.
  indexes.Add("ByIdName", "ID;Name", {});
  indexes.Add("", "Name", {});  // no name: ignored
  auto t = db.Table("Imp");
  std::vector<double> progress;
  t->OnProgress = [&](TQorDataset*, double Percent, TaaProgressProcess Process) {
    EXPECT_EQ(Process, ppImport);
    progress.push_back(Percent);
  };
  std::string log;
  // False although the three rows arrive, because skips count against the result. The nameless
  // index adds no line to the log.
  EXPECT_FALSE(t->InternalImportTable(&src, &indexes, log));
  EXPECT_EQ(log,
            "Field type not supported! FieldName = ID. Field skipped.\r\n"
            "Index contains skipped field! IndexName = ByIdName. Index skipped.\r\n");
  ASSERT_TRUE(t->Active());
  EXPECT_EQ(t->FindField("ID"), nullptr);
  EXPECT_EQ(t->RecordCount(), 3);
  // The index on OrderID survived, with only the options the engine keeps.
  const int at = t->IndexDefs().IndexOf("ByOrder");
  ASSERT_GE(at, 0);
  EXPECT_TRUE(t->IndexDefs().Items(at)->Options.Contains(ixUnique));
  EXPECT_FALSE(t->IndexDefs().Items(at)->Options.Contains(ixExpression));
  // Null sorts before 3 and 7, hence "none three seven".
  t->SetIndexName("ByOrder");
  std::string order;
  for (t->First(); !t->Eof(); t->Next()) order += t->FieldByName("Name")->AsString() + " ";
  EXPECT_EQ(order, "none three seven ");
  // Three rows give four calls: the start at 0, then up to 100 at the end. The third call reports
  // two rows of three, 200/3.
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_DOUBLE_EQ(progress.front(), 0);
  EXPECT_DOUBLE_EQ(progress[2], 200.0 / 3);
  EXPECT_DOUBLE_EQ(progress.back(), 100);
}

TEST(DatasetImport, OnlyUnsupportedFieldsRaise) {
  FolderDb db;
  TTestDataSet source;
  source.SetColumns({{"V", ftVarBytes, 8}});
  source.Open();
  TDataSource src(&db.Form);
  src.SetDataSet(&source);
  auto t = db.Table("None");
  std::string log;
  // The log is filled through the reference before the exception leaves the call, so its lines can
  // still be read afterwards.
  EXPECT_EQ(MessageOf([&] { t->InternalImportTable(&src, nullptr, log); }), "Cannot create table without fields");
  EXPECT_EQ(log,
            "Field type not supported! FieldName = V. Field skipped.\r\n"
            "All fields in table were skipped, so table is also skipped.\r\n");
  EXPECT_EQ(MessageOf([&] { t->InternalImportTable(nullptr, nullptr, log); }),
            "Error in TQorDataset.ImportTable - dataSource 0 pointer.");
}

// A record that cannot be written is cancelled, not posted half-filled; the others go in.
TEST(DatasetImport, FailedRecordIsCancelledAndLogged) {
  FolderDb db;
  TTestDataSet source;
  source.SetColumns({{"Code", ftString, 6}, {"N", ftInteger}});
  // The third row repeats "a", which the unique index ByCode turns down. Rows 1, 2 and 4 go in, so
  // the count is 3 and the logged record number, counted from 1, is also 3.
  for (const char* code : {"a", "b", "a", "c"}) source.AddRow({Variant(code), Variant(1)});
  source.Open();
  TDataSource src(&db.Form);
  src.SetDataSet(&source);
  TIndexDefs indexes;
  indexes.Add("ByCode", "Code", {ixUnique});
  auto t = db.Table("Dup");
  std::string log;
  EXPECT_FALSE(t->InternalImportTable(&src, &indexes, log));
  EXPECT_EQ(log, "Insert records error, record number = !3\r\n");
  // Browse state shows that the failed insert was not left pending in the table.
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->RecordCount(), 3);
}

// Every field type the engine stores, from a table: values, NULLs and row identities.
TEST(DatasetImport, TableOfEveryTypeRoundTrips) {
  FolderDb db;
  const std::vector<FieldSpec> columns = {
      {"Id", ftAutoInc},       {"S", ftString, 10}, {"Si", ftSmallint}, {"I", ftInteger}, {"W", ftWord},
      {"B", ftBoolean},        {"F", ftFloat},      {"C", ftCurrency},  {"D", ftDate},    {"T", ftTime},
      {"Dt", ftDateTime},      {"By", ftBytes, 4},  {"Bl", ftBlob},     {"M", ftMemo},    {"Fm", ftFmtMemo},
      {"Ws", ftWideString, 8}, {"L", ftLargeint}};
  db.Create("Src", columns);
  auto source = db.Table("Src");
  source->Open();
  for (int row = 0; row < 3; ++row) {
    source->Insert();
    // The row with row == 2 sets no field, so it is posted with NULL in the columns other than the
    // autoincrement Id.
    if (row < 2) {
      source->FieldByName("S")->SetAsString("s" + std::to_string(row));
      source->FieldByName("Si")->SetAsInteger(-5 - row);
      source->FieldByName("I")->SetAsInteger(123456 + row);
      // 65000 does not fit a signed 16-bit integer (at most 32767), so the field has to be treated
      // as unsigned.
      source->FieldByName("W")->SetAsInteger(65000 + row);
      source->FieldByName("B")->SetAsBoolean(row == 0);
      source->FieldByName("F")->SetAsFloat(0.1 + 0.2 + row);
      source->FieldByName("C")->SetAsCurrency(12.3456 + row);
      // A date is a whole day number, a time only the fraction of a day (0.25 is 06:00), and a
      // date-time holds both.
      source->FieldByName("D")->SetAsDateTime(46000 + row);
      source->FieldByName("T")->SetAsDateTime(0.25 + row / 1000.0);
      source->FieldByName("Dt")->SetAsDateTime(46000.5 + row);
      source->FieldByName("By")->SetAsVariant(Variant("ab" + std::to_string(row)));
      // The explicit length 3 keeps the zero byte; built from the bare literal, the string would
      // end before it.
      source->FieldByName("Bl")->SetAsString(std::string("\x01\x00\x02", 3) + std::to_string(row));
      source->FieldByName("M")->SetAsString("memo " + std::to_string(row));
      source->FieldByName("Fm")->SetAsString("{\\rtf " + std::to_string(row) + "}");
      source->FieldByName("Ws")->SetAsString("\xce\xbb" + std::to_string(row));
      // The 1 is widened to 64 bits before the shift, since shifting a 32-bit int by 53 is
      // undefined.
      source->FieldByName("L")->SetAsLargeInt((std::int64_t(1) << 53) + row);
    }
    source->Post();
  }
  // Row identities 1 and 3 remain after the delete: the copy keeps them.
  source->SetRecNo(2);
  // Record 2 is the one written with row == 1, so the import sees the filled row 0 and the row of
  // NULLs.
  source->Delete();
  // The import starts with the source cursor on the last record. Copying only from there on would
  // bring one row instead of two and fail the count check.
  source->Last();
  TDataSource src(&db.Form);
  src.SetDataSet(source.get());
  auto t = db.Table("Copy");
  std::string log;
  ASSERT_TRUE(t->InternalImportTable(&src, nullptr, log)) << log;
  ASSERT_EQ(t->RecordCount(), source->RecordCount());
  // Both tables are walked in step, which relies on the equal counts asserted above. Id is among
  // the compared columns, so renumbering the rows 1, 2 instead of 1, 3 would fail.
  for (source->First(), t->First(); !source->Eof(); source->Next(), t->Next()) {
    for (const FieldSpec& c : columns) {
      SCOPED_TRACE(c.Name);
      TField* a = source->FieldByName(c.Name);
      TField* b = t->FieldByName(c.Name);
      ASSERT_EQ(a->DataType(), b->DataType());
      // NULL is compared as a state of its own before the texts, since NULL and an empty value are
      // different things.
      ASSERT_EQ(a->IsNull(), b->IsNull());
      if (!a->IsNull()) {
        EXPECT_EQ(a->AsString(), b->AsString());
      }
    }
  }
}
