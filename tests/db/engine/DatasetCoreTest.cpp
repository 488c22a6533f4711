// The dataset over a table: opening and its failures, field values of every type
// through a close and a reopen, the NULL rules, per-dataset buffer sizes, inserting,
// posting and deleting.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/rtl/DateTime.h"
#include "tests/db/engine/DatasetTestSupport.h"

using datasettest::FieldSpec;
using datasettest::FolderDb;
using testsupport::MessageOf;

namespace datasetcoretest {

// Sizes count bytes: the 20 given to W is room for ten UTF-16 units. Row has one member for each
// entry here except Id, and Write and ExpectRow name the fields one by one, so a type added here
// needs a line in all three places.
const std::vector<FieldSpec> AllTypes = {
    {"Id", ftAutoInc}, {"I", ftInteger},   {"S", ftString, 20}, {"W", ftWideString, 20}, {"D", ftDate},
    {"T", ftTime},     {"DT", ftDateTime}, {"Cur", ftCurrency}, {"B", ftBoolean},        {"M", ftMemo},
    {"FM", ftFmtMemo}, {"G", ftGraphic},   {"Bl", ftBlob},      {"Si", ftSmallint},      {"Wo", ftWord},
    {"F", ftFloat},    {"Bcd", ftBCD},     {"By", ftBytes, 6},  {"L", ftLargeint},
};

// One row of values for AllTypes (the row identity aside).
struct Row {
  // The defaults matter, because a member that a test leaves unset is still written and compared
  // as zero or as an empty string. The random rows leave FM and G empty this way.
  std::int32_t I = 0;
  std::string S;
  std::u16string W;
  TDateTime D = 0, T = 0, DT = 0;
  double Cur = 0;
  bool B = false;
  std::string M, FM, G, Bl;
  std::int16_t Si = 0;
  std::uint16_t Wo = 0;
  double F = 0, Bcd = 0;
  std::string By;
  std::int64_t L = 0;
};

// Id is left out because the table numbers the rows itself. Rows written in order to a new table
// get 1, 2, 3, which the reopen test relies on to match records with rows.
void Write(TQorDataset& d, const Row& r) {
  d.Insert();
  d.FieldByName("I")->SetAsInteger(r.I);
  d.FieldByName("S")->SetAsString(r.S);
  d.FieldByName("W")->SetAsWideString(r.W);
  d.FieldByName("D")->SetAsDateTime(r.D);
  d.FieldByName("T")->SetAsDateTime(r.T);
  d.FieldByName("DT")->SetAsDateTime(r.DT);
  d.FieldByName("Cur")->SetAsFloat(r.Cur);
  d.FieldByName("B")->SetAsBoolean(r.B);
  d.FieldByName("M")->SetAsString(r.M);
  d.FieldByName("FM")->SetAsString(r.FM);
  d.FieldByName("G")->SetAsString(r.G);
  d.FieldByName("Bl")->SetAsString(r.Bl);
  d.FieldByName("Si")->SetAsInteger(r.Si);
  d.FieldByName("Wo")->SetAsInteger(r.Wo);
  d.FieldByName("F")->SetAsFloat(r.F);
  d.FieldByName("Bcd")->SetAsFloat(r.Bcd);
  d.FieldByName("By")->SetAsString(r.By);
  d.FieldByName("L")->SetAsLargeInt(r.L);
  d.Post();
}

// Compares bits, not values, so -0.0 and 0.0 count as different where == would call them equal.
// BoundaryRows puts -0.0 in Cur for exactly this check.
bool SameDouble(double A, double B) { return std::memcmp(&A, &B, 8) == 0; }

// Checks the record the cursor stands on and does not move it, so the caller walks the table. An
// empty string is stored as NULL and reads back as an empty string, so this comparison cannot tell
// the two apart; the NullRules tests do that.
void ExpectRow(TQorDataset& d, const Row& r, const std::string& Where) {
  SCOPED_TRACE(Where);
  EXPECT_EQ(d.FieldByName("I")->AsInteger(), r.I);
  EXPECT_EQ(d.FieldByName("S")->AsString(), r.S);
  EXPECT_EQ(d.FieldByName("W")->AsWideString(), r.W);
  EXPECT_EQ(d.FieldByName("D")->AsDateTime(), r.D);
  // The tolerance is in days: 1e-9 of a day is about 0.09 ms, while one millisecond is about
  // 1.16e-8 of a day. Rounding passes, but a value that is one millisecond off fails.
  EXPECT_NEAR(d.FieldByName("T")->AsDateTime(), r.T, 1e-9);
  EXPECT_NEAR(d.FieldByName("DT")->AsDateTime(), r.DT, 1e-9);
  EXPECT_TRUE(SameDouble(d.FieldByName("Cur")->AsFloat(), r.Cur));
  EXPECT_EQ(d.FieldByName("B")->AsBoolean(), r.B);
  EXPECT_EQ(d.FieldByName("M")->AsString(), r.M);
  EXPECT_EQ(d.FieldByName("FM")->AsString(), r.FM);
  EXPECT_EQ(d.FieldByName("G")->AsString(), r.G);
  EXPECT_EQ(d.FieldByName("Bl")->AsString(), r.Bl);
  EXPECT_EQ(d.FieldByName("Si")->AsInteger(), r.Si);
  EXPECT_EQ(d.FieldByName("Wo")->AsInteger(), r.Wo);
  EXPECT_TRUE(SameDouble(d.FieldByName("F")->AsFloat(), r.F)) << d.FieldByName("F")->AsFloat() << " vs " << r.F;
  // Bcd is allowed the few last-place units of EXPECT_DOUBLE_EQ, unlike Cur and F, which must come
  // back bit for bit.
  EXPECT_DOUBLE_EQ(d.FieldByName("Bcd")->AsFloat(), r.Bcd);
  EXPECT_EQ(d.FieldByName("By")->AsString(), r.By);
  EXPECT_EQ(d.FieldByName("L")->AsLargeInt(), r.L);
}

// The same length and seed give the same bytes, so a failing value can be made again. Zero bytes
// and bytes above 127 can occur, so the fields holding them must go by length and not stop at a
// terminator. A length of 0 gives an empty string.
std::string Bytes(std::size_t N, std::uint32_t Seed) {
  std::mt19937 g(Seed);
  std::string s(N, '\0');
  for (char& c : s) c = char(g());
  if (N > 0) s[0] = 'x';  // never the picture header of a Graphic field
  return s;
}

// Date-times with milliseconds: day d, at h:m:s.ms.
TDateTime At(int Year, int Month, int Day, int H, int M, int S, int Ms) {
  return EncodeDate(Year, Month, Day) + EncodeTime(H, M, S, Ms);
}

// The first row holds the low ends of the ranges, the second the high ends, and the third ordinary
// and mixed values. Blob lengths are spread over the rows: 0, 1, 511, 512, 513 and 1048576 bytes,
// so both sides of 512 are tried as well as a large value.
std::vector<Row> BoundaryRows() {
  std::vector<Row> rows;
  Row a;
  a.I = INT32_MIN;
  a.S = "";
  a.W = u"";
  a.D = EncodeDate(1, 1, 1);
  a.T = EncodeTime(0, 0, 0, 1);
  a.DT = At(1, 1, 1, 0, 0, 0, 1);
  a.Cur = -0.0;
  a.B = false;
  a.Si = INT16_MIN;
  a.Wo = 0;
  a.F = -DBL_MAX;
  a.Bcd = 0.0;
  // The length has to be given: built from the literal alone, the string would end at the first
  // zero byte and be empty. The six bytes fill the field and have zeros both in front and in the
  // middle.
  a.By = std::string("\0\0a\0\0b", 6);
  a.L = INT64_MIN;
  a.M = "";
  a.FM = Bytes(1, 1);
  a.G = Bytes(511, 2);
  a.Bl = Bytes(512, 3);
  rows.push_back(a);
  Row b;
  b.I = INT32_MAX;
  b.S = std::string(20, 'z');
  // Two surrogate pairs, one accented letter, a space and four letters make 2 + 1 + 2 + 5 = 10
  // units, which fills the 20 bytes of the field without being cut.
  b.W = u"\U0001F3B5\u00e9\U00010348 wide";
  b.D = EncodeDate(9999, 12, 31);
  b.T = EncodeTime(23, 59, 59, 999);
  b.DT = At(9999, 12, 31, 23, 59, 59, 999);
  // Doubles of this size are 0.125 apart, so the value really held is 922337203685477.625. The
  // bitwise check asks for that double back, not for the decimal digits written here.
  b.Cur = 922337203685477.5807;
  b.B = true;
  b.Si = INT16_MAX;
  b.Wo = UINT16_MAX;
  b.F = DBL_MAX;
  b.Bcd = -12345.6789;
  // Six zero bytes are a value and must come back as six bytes, not as an empty string.
  b.By = std::string(6, '\0');
  b.L = INT64_MAX;
  b.M = Bytes(513, 4);
  b.FM = Bytes(1 << 20, 5);
  b.G = Bytes(0, 6);
  b.Bl = Bytes(1, 7);
  rows.push_back(b);
  Row c;
  c.I = 0;
  c.S = "Ünïcødé ü 音";  // multi-byte UTF-8 within the 20 bytes
  c.By = std::string("\x01\x00\x02zz\xff", 6);
  c.W = u"ab";
  c.D = EncodeDate(2000, 2, 29);
  c.DT = At(1999, 12, 31, 12, 0, 0, 500);
  c.F = DBL_MIN;
  c.Bcd = 1.5;
  c.L = 0;
  c.Bl = Bytes(1 << 20, 8);
  c.M = "text memo";
  rows.push_back(c);
  return rows;
}

TEST(DatasetCore, EveryFieldTypeRoundTripsThroughReopen) {
  for (std::uint8_t level : {0, 1}) {
    SCOPED_TRACE("compression level " + std::to_string(level));
    // Each level gets its own folder and database, so the second pass cannot read anything the
    // first one wrote.
    FolderDb db;
    {
      std::unique_ptr<TQorDataset> d(db.Dataset("All"));
      for (const FieldSpec& f : AllTypes) d->FieldDefs().Add(f.Name, f.Type, f.Size);
      // The level is set only on the dataset that creates the table. The datasets that later write
      // and read the rows do not set it.
      d->BLOBCompression = level;
      d->InternalCreateTable();
    }
    const std::vector<Row> rows = BoundaryRows();
    {
      std::unique_ptr<TQorDataset> d(db.Dataset("All"));
      d->Open();
      ASSERT_EQ(d->FieldCount(), 19);
      EXPECT_EQ(d->FieldByName("Id")->DataType(), ftAutoInc);
      for (const Row& r : rows) Write(*d, r);
      EXPECT_EQ(d->RecordCount(), 3);
    }
    // Disconnecting the database between writing and reading makes the values pass through a full
    // close, so the comparison does not rest on the state of the dataset that wrote them.
    db.Db->Close();
    ASSERT_FALSE(db.Db->GetConnected());
    db.Db->Open();
    std::unique_ptr<TQorDataset> d(db.Dataset("All"));
    d->Open();
    d->First();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Stops the test when records are missing, since the reads that follow would otherwise
      // compare against no current record.
      ASSERT_FALSE(d->Eof());
      EXPECT_EQ(d->FieldByName("Id")->AsInteger(), std::int32_t(i + 1));
      ExpectRow(*d, rows[i], "row " + std::to_string(i));
      d->Next();
    }
    EXPECT_TRUE(d->Eof());
  }
}

// Random rows of every type survive a reopen.
TEST(DatasetCore, RandomRowsRoundTrip) {
  // The seed is fixed, but the order in which the arguments of one call are evaluated is left to
  // the compiler, so two builds may draw different rows. That does no harm, because the expected
  // values are the same Row objects that were written.
  FolderDb db;
  db.Create("Rand", AllTypes);
  std::mt19937 g(20261212);
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) {
    Row r;
    r.I = std::int32_t(g());
    r.S = std::string(g() % 21, char('a' + g() % 26));
    // One character repeated 0 to 9 times, taken from 0x400 to 0x4C7. That range has no surrogates
    // and the length stays under ten units, so no value is cut.
    r.W = std::u16string(g() % 10, char16_t(0x400 + g() % 200));
    // Days stop at 28 so that any month and year drawn gives a valid date.
    r.D = EncodeDate(int(1 + g() % 9999), int(1 + g() % 12), int(1 + g() % 28));
    r.T = EncodeTime(int(g() % 24), int(g() % 60), int(g() % 60), int(g() % 1000));
    r.DT = At(int(1 + g() % 9999), int(1 + g() % 12), int(1 + g() % 28), int(g() % 24), int(g() % 60), int(g() % 60),
              int(g() % 1000));
    // The 32-bit draw is widened before the subtraction, so it can go negative without wrapping.
    // The result runs from -21474836.47 to 21474836.48 in steps of 0.01.
    r.Cur = double(std::int64_t(g()) - INT32_MAX) / 100;
    r.B = g() % 2;
    r.Si = std::int16_t(g());
    r.Wo = std::uint16_t(g());
    // Any 64 bits form some double, so this reaches very large, very small and negative values.
    // Infinities and NaNs are replaced by 1.5 before the row is kept.
    std::uint64_t bits = (std::uint64_t(g()) << 32) | g();
    std::memcpy(&r.F, &bits, 8);
    if (std::isnan(r.F) || std::isinf(r.F)) r.F = 1.5;
    r.Bcd = double(std::int32_t(g())) / 1000;
    r.By = Bytes(6, g());
    r.L = std::int64_t((std::uint64_t(g()) << 32) | g());
    r.M = Bytes(g() % 700, g());
    r.Bl = Bytes(g() % 2000, g());
    rows.push_back(r);
  }
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("Rand"));
    d->Open();
    for (const Row& r : rows) Write(*d, r);
  }
  db.Db->Close();
  db.Db->Open();
  std::unique_ptr<TQorDataset> d(db.Dataset("Rand"));
  d->Open();
  std::size_t i = 0;
  for (d->First(); !d->Eof(); d->Next(), ++i) {
    // Guards rows[i] if the table returns more records than were written; the count check after
    // the loop catches fewer.
    ASSERT_LT(i, rows.size());
    ExpectRow(*d, rows[i], "random row " + std::to_string(i));
  }
  EXPECT_EQ(i, rows.size());
}

TEST(DatasetCore, OpenResultsNameTheirCause) {
  FolderDb db;
  std::unique_ptr<TQorDataset> d(db.Dataset("Nowhere"));
  EXPECT_EQ(MessageOf([&] { d->Open(); }), "TQorDataset.OpenTable - table \"Nowhere\" does not exist.");
  // A failed open has to leave the dataset closed and without a data manager.
  EXPECT_FALSE(d->Active());
  EXPECT_EQ(d->GetDataManager(), nullptr);
  // A table whose ".idx" the store cannot open: a folder stands in its place.
  db.Create("Blocked", {{"N", ftInteger}});
  // The file must go first, because a directory cannot be created under a name that a file already
  // holds.
  std::filesystem::remove(db.Dir.path() / "Blocked.idx");
  std::filesystem::create_directory(db.Dir.path() / "Blocked.idx");
  std::unique_ptr<TQorDataset> b(db.Dataset("Blocked"));
  EXPECT_EQ(MessageOf([&] { b->Open(); }),
            "TQorDataset.OpenTable - table \"Blocked\" does not exist or some files of table are missed or locked.");
  EXPECT_FALSE(b->Active());
  // Both leave the database with no dataset attached.
  EXPECT_TRUE(db.Db->DataSets.empty());
}

TEST(DatasetCore, InvalidIndexNameRefusesTheOpen) {
  FolderDb db;
  db.Create("Idx", {{"Name", ftString, 10}}, {{"ByName", "Name"}});
  std::unique_ptr<TQorDataset> d(db.Dataset("Idx"));
  d->IndexName = "NoSuch";
  EXPECT_EQ(MessageOf([&] { d->Open(); }), "TQorDataSet.InternalOpen - Invalid index name 'NoSuch'");
  EXPECT_FALSE(d->Active());
  d->IndexName = "byname";  // the stored name differs only in case
  d->Open();
  // This is the same dataset whose open was refused above, so the check also shows that a refused
  // open does not keep it from opening later.
  EXPECT_EQ(d->GetIndexNumber(), d->GetDataManager()->IndexOfName("ByName"));
}

// ---------------------------------------------------------------------------------
// NULL rules

struct NullCase {
  const char* Name;
  TFieldType Type;
  int Size;
  // Writes the value that must end up as NULL: either an explicit clear or a value the field
  // treats as none.
  std::function<void(TField*)> WriteNull;
};

class NullRules : public ::testing::TestWithParam<NullCase> {};

TEST_P(NullRules, StoreAndReadAsNull) {
  const NullCase& c = GetParam();
  FolderDb db;
  db.Create("N", {{"Id", ftAutoInc}, {"V", c.Type, c.Size}});
  std::unique_ptr<TQorDataset> d(db.Dataset("N"));
  d->Open();
  d->Insert();
  c.WriteNull(d->FieldByName("V"));
  // NULL is checked three times: in the edit buffer before the post, through the field after a
  // reopen, and as the flag in the stored record.
  EXPECT_TRUE(d->FieldByName("V")->IsNull());
  d->Post();
  d->Close();
  d->Open();
  EXPECT_TRUE(d->FieldByName("V")->IsNull());
  TQorDataManager& dm = *d->GetDataManager();
  // Flag 0 belongs to V although Id was defined first, because the AutoInc field does not take a
  // place among the flags. Record 0 is the only one in the table.
  EXPECT_TRUE(IsNullFlagSet(dm.RecordsCache->GetRecordPtr(0) + dm.NullFlagsOffset, 0));
}

// The dates count from 30 December 1899, so 1 January of year 1 is -693593 and -693594 is the day
// before it, day zero. The extra half in -693594.5 is the time of day and does not move the date.
// BoundaryRows writes -693593 itself, which must survive as a value. The last lambda supplies the
// test names, so the names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Types, NullRules,
    ::testing::Values(NullCase{"EmptyString", ftString, 10, [](TField* f) { f->SetAsString(""); }},
                      NullCase{"EmptyWideString", ftWideString, 10, [](TField* f) { f->SetAsWideString(u""); }},
                      NullCase{"DateDayZero", ftDate, 0, [](TField* f) { f->SetAsDateTime(-693594); }},
                      NullCase{"DateTimeDayZero", ftDateTime, 0, [](TField* f) { f->SetAsDateTime(-693594.5); }},
                      NullCase{"Cleared", ftInteger, 0, [](TField* f) { f->Clear(); }}),
    [](const ::testing::TestParamInfo<NullCase>& info) { return std::string(info.param.Name); });

// NULL is a flag beside the value, not a change to it. The test reads the raw record after the
// clearing post and expects the old integer and text still there with both flags set, while the
// field reports NULL.
TEST(DatasetCore, WritingNullKeepsTheOldBytes) {
  FolderDb db;
  db.Create("Keep", {{"Id", ftAutoInc}, {"N", ftInteger}, {"S", ftString, 8}});
  std::unique_ptr<TQorDataset> d(db.Dataset("Keep"));
  d->Open();
  d->Insert();
  d->FieldByName("N")->SetAsInteger(0x12345678);
  d->FieldByName("S")->SetAsString("abc");
  d->Post();
  d->Edit();
  d->FieldByName("N")->Clear();
  d->FieldByName("S")->SetAsString("");
  d->Post();
  TQorDataManager& dm = *d->GetDataManager();
  // The pointer leads into the records cache, so it is taken after the post and is not used again
  // once the next edit begins.
  const std::uint8_t* rec = dm.RecordsCache->GetRecordPtr(0);
  std::int32_t n;
  // Copied instead of read through a cast pointer, since a field's offset in the record need not
  // be aligned for an integer.
  std::memcpy(&n, rec + dm.FieldOffsets[0], 4);
  EXPECT_EQ(n, 0x12345678);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + dm.FieldOffsets[1])), "abc");
  EXPECT_TRUE(IsNullFlagSet(rec + dm.NullFlagsOffset, 0));
  EXPECT_TRUE(IsNullFlagSet(rec + dm.NullFlagsOffset, 1));
  EXPECT_TRUE(d->FieldByName("N")->IsNull());
  // A value written later overwrites them.
  d->Edit();
  d->FieldByName("N")->SetAsInteger(7);
  d->Post();
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 7);
}

// A wide string cut to the field's size never ends in half a surrogate pair.
TEST(DatasetCore, WideStringCutKeepsSurrogatePairsWhole) {
  FolderDb db;
  db.Create("Wide", {{"Id", ftAutoInc}, {"W", ftWideString, 6}});  // three UTF-16 units
  std::unique_ptr<TQorDataset> d(db.Dataset("Wide"));
  d->Open();
  struct Case {
    std::u16string In, Out;
  };
  // The first input is four units: a, b and a pair. Cutting at three would keep half the pair, so
  // that half goes too and "ab" is left. In the second the pair ends exactly at the third unit and
  // stays. The third has no pairs and is simply cut, and the fourth keeps one pair, because its
  // third unit begins another.
  for (const Case& c : {Case{u"ab\U0001F3B5", u"ab"}, Case{u"a\U0001F3B5b", u"a\U0001F3B5"}, Case{u"abcd", u"abc"},
                        Case{u"\U0001F3B5\U0001F3B5", u"\U0001F3B5"}}) {
    d->Insert();
    d->FieldByName("W")->SetAsWideString(c.In);
    d->Post();
    EXPECT_EQ(d->FieldByName("W")->AsWideString(), c.Out);
  }
}

// ---------------------------------------------------------------------------------
// Buffers sized per dataset

struct CalcTable {
  // The folder and database live here, so a CalcTable has to be declared before the datasets made
  // from it and so outlive them.
  FolderDb Db;
  CalcTable() { Db.Create("Calc", {{"Id", ftAutoInc}, {"N", ftInteger}}); }
  // A dataset with the data field N and Calcs calculated string fields of 30 bytes.
  TQorDataset* Make(int Calcs) {
    // The caller owns the returned dataset. The fields are created with the dataset as their owner
    // and are freed with it. Because the fields are set up by hand, the dataset has N but no field
    // for Id.
    TQorDataset* d = Db.Dataset("Calc");
    auto* n = new TIntegerField(d);
    n->SetFieldName("N");
    n->SetDataSet(d);
    for (int i = 0; i < Calcs; ++i) {
      auto* c = new TStringField(d);
      c->SetFieldName("C" + std::to_string(i));
      c->SetSize(30);
      c->SetFieldKind(fkCalculated);
      c->SetDataSet(d);
    }
    // Calcs is captured by value because the handler runs long after Make has returned. Each field
    // gets 29 copies of its own letter followed by N, so a one-digit N fills all 30 bytes, and
    // fields sharing buffer space by mistake would show the wrong letter.
    d->OnCalcFields = [Calcs](TDataSet* ds) {
      for (int i = 0; i < Calcs; ++i)
        ds->FieldByName("C" + std::to_string(i))
            ->SetAsString(std::string(29, char('a' + i)) + ds->FieldByName("N")->AsString());
    };
    return d;
  }
};

TEST(DatasetCore, CalculatedFieldWithValueIsNotNull) {
  CalcTable t;
  std::unique_ptr<TQorDataset> d(t.Make(1));
  d->Open();
  d->Insert();
  d->FieldByName("N")->SetAsInteger(5);
  d->Post();
  EXPECT_FALSE(d->FieldByName("C0")->IsNull());
  EXPECT_EQ(d->FieldByName("C0")->AsString(), std::string(29, 'a') + "5");
}

TEST(DatasetCore, BuffersAreSizedPerDatasetAcrossReopens) {
  CalcTable t;
  {
    std::unique_ptr<TQorDataset> w(t.Make(0));
    w->Open();
    w->Insert();
    w->FieldByName("N")->SetAsInteger(1);
    w->Post();
  }
  std::unique_ptr<TQorDataset> a(t.Make(1));
  std::unique_ptr<TQorDataset> b(t.Make(3));
  // b stays open during the whole loop, so a is opened and closed again and again on a table that
  // is still in use by a dataset with a different buffer size.
  b->Open();
  for (int i = 0; i < 10000; ++i) {
    a->Open();
    ASSERT_EQ(a->FieldByName("C0")->AsString(), std::string(29, 'a') + "1");
    a->Close();
  }
  a->Open();
  TQorDataManager& dm = *a->GetDataManager();
  EXPECT_EQ(a->GetCalcFieldsSize(), 32);  // has-a-value byte and 31 bytes
  // Three fields of 32 bytes each. Both datasets share one data manager, so the size has to be
  // kept per dataset and not per table.
  EXPECT_EQ(b->GetCalcFieldsSize(), 96);
  // C2 is the last of the three, so its value shows that b's larger buffer is intact after a's
  // many opens.
  EXPECT_EQ(b->FieldByName("C2")->AsString(), std::string(29, 'c') + "1");
  // One entry each for a and b: the 10000 closes and the destroyed writer have left nothing on the
  // list.
  EXPECT_EQ(dm.Datasets.size(), 2u);
}

// ---------------------------------------------------------------------------------
// Editing and table operations

TEST(DatasetCore, InsertPostDeleteKeepTheListInIndexOrder) {
  FolderDb db;
  db.Create("Ord", {{"Id", ftAutoInc}, {"Name", ftString, 10}}, {{"ByName", "Name"}});
  std::unique_ptr<TQorDataset> d(db.Dataset("Ord"));
  d->IndexName = "ByName";
  d->Open();
  for (const char* n : {"m", "c", "x", "a", "q"}) {
    d->Insert();
    d->FieldByName("Name")->SetAsString(n);
    d->Post();
    EXPECT_EQ(d->FieldByName("Name")->AsString(), n);  // stays on the written record
  }
  // The walk moves the cursor, so checks on the current record or RecNo must come before a call to
  // this, and the steps after it must position the cursor again.
  auto names = [&] {
    std::string s;
    for (d->First(); !d->Eof(); d->Next()) s += d->FieldByName("Name")->AsString();
    return s;
  };
  EXPECT_EQ(names(), "acmqx");
  d->First();
  d->Next();  // c
  d->Edit();
  d->FieldByName("Name")->SetAsString("z");
  d->Post();
  EXPECT_EQ(d->FieldByName("Name")->AsString(), "z");
  // RecNo counts from 1 in index order. Renaming c to z moves the record from second place to
  // fifth, and the cursor goes with it.
  EXPECT_EQ(d->RecNo(), 5);
  EXPECT_EQ(names(), "amqxz");
  d->First();
  d->Delete();  // a: the last physical record (q) moves into its slot
  // After a delete the cursor stands on the next record in index order, even though the physical
  // slots were rearranged.
  EXPECT_EQ(d->FieldByName("Name")->AsString(), "m");
  EXPECT_EQ(names(), "mqxz");
  d->Last();
  d->Delete();
  EXPECT_EQ(names(), "mqx");
  while (!d->IsEmpty()) d->Delete();
  EXPECT_EQ(d->RecordCount(), 0);
  // With no records left there is no position, shown as -1, while RecNo, counted from 1, shows 0.
  EXPECT_EQ(d->GetPosition(), -1);
  EXPECT_EQ(d->RecNo(), 0);
}

TEST(DatasetCore, TableOperations) {
  FolderDb db;
  db.Create("Ops", {{"Id", ftAutoInc}, {"N", ftInteger}});
  std::unique_ptr<TQorDataset> d(db.Dataset("Ops"));
  d->Open();
  // The single value goes to N and not to Id, because the AutoInc field comes last in the
  // dataset's field order.
  d->AppendRecord({Variant(4)});
  d->AppendRecord({Variant(5)});
  // This dataset is never opened. The table counts as busy because d has it open, while d itself
  // may empty it further down.
  std::unique_ptr<TQorDataset> other(db.Dataset("Ops"));
  EXPECT_EQ(MessageOf([&] { other->InternalEmptyTable(); }),
            "TQorDataSet.InternalEmptyTable - Table is busy, table Ops");
  EXPECT_EQ(MessageOf([&] { d->InternalRenameTable("X", false); }),
            "Error in TQorDataset.InternalRenameTable - table is opened.");
  EXPECT_EQ(MessageOf([&] { d->InternalDeleteTable(); }),
            "Error in TQorDataset.InternalDeleteTable - table is opened.");
  EXPECT_EQ(MessageOf([&] { d->InternalCreateTable(); }),
            "TQorDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  EXPECT_EQ(MessageOf([&] { d->InternalSaveTable(); }),
            "TQorDataset.InternalSaveTable - table is not in in-memory mode.");
  d->InternalEmptyTable();  // reopens
  EXPECT_TRUE(d->Active());
  EXPECT_EQ(d->RecordCount(), 0);
  d->Close();
  // The table is on disk and now closed, so both refusals could apply. The open state is tested
  // first, which is why the message differs from the one above.
  EXPECT_EQ(MessageOf([&] { d->InternalSaveTable(); }), "TQorDataset.InternalSaveTable - table is not opened.");
  d->InternalRenameTable("Renamed", false);
  EXPECT_EQ(d->TableName, "Renamed");
  EXPECT_TRUE(std::filesystem::exists(db.Dir.path() / "Renamed.dat"));
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "Ops.dat"));
  d->Open();
  d->Close();
  d->InternalDeleteTable();
  EXPECT_FALSE(std::filesystem::exists(db.Dir.path() / "Renamed.dat"));
  EXPECT_EQ(MessageOf([&] { d->Open(); }), "TQorDataset.OpenTable - table \"Renamed\" does not exist.");
}

TEST(DatasetCore, CreateReplacesAnExistingTable) {
  FolderDb db;
  db.Create("Re", {{"Id", ftAutoInc}, {"N", ftInteger}});
  {
    // The scope ends the dataset, and with it its hold on the table, before the table is created
    // again.
    std::unique_ptr<TQorDataset> d(db.Dataset("Re"));
    d->Open();
    d->AppendRecord({Variant(1)});
  }
  db.Create("Re", {{"Id", ftAutoInc}, {"Other", ftString, 5}});
  std::unique_ptr<TQorDataset> d(db.Dataset("Re"));
  d->Open();
  EXPECT_EQ(d->RecordCount(), 0);
  EXPECT_NE(d->FindField("Other"), nullptr);
  EXPECT_EQ(d->FindField("N"), nullptr);
}

// An in-memory table whose copy into the database fails raises; it never reports
// success.
TEST(DatasetCore, SavingAnInMemoryTableRaisesWhenTheCopyFails) {
  FolderDb db;
  std::unique_ptr<TQorDataset> d(db.Dataset("Mem"));
  d->InMemory = true;
  d->FieldDefs().Add("Id", ftAutoInc);
  d->FieldDefs().Add("N", ftInteger);
  d->InternalCreateTable();
  d->Open();
  d->AppendRecord({Variant(3)});
  // The first save is the control: it shows that this table can be copied, so the failure below
  // comes from the folder put in the way.
  d->InternalSaveTable();
  EXPECT_TRUE(std::filesystem::exists(db.Dir.path() / "Mem.dat"));
  // The folder's ".dat" replaced by a folder of that name: the copy cannot write it.
  std::filesystem::remove(db.Dir.path() / "Mem.dat");
  std::filesystem::create_directory(db.Dir.path() / "Mem.dat");
  // Any message other than the text MessageOf gives when nothing was raised will pass; the wording
  // of the error is left open.
  EXPECT_NE(MessageOf([&] { d->InternalSaveTable(); }), "<no exception>");
}

// The database reaches its datasets: closing it closes them and takes them off its list.
TEST(DatasetCore, ClosingTheDatabaseClosesItsDatasets) {
  FolderDb db;
  db.Create("Sess", {{"Id", ftAutoInc}, {"N", ftInteger}});
  std::unique_ptr<TQorDataset> a(db.Dataset("Sess"));
  std::unique_ptr<TQorDataset> b(db.Dataset("Sess"));
  a->Open();
  b->Open();
  ASSERT_EQ(db.Db->GetDataSetCount(), 2);
  EXPECT_EQ(a->GetDatabase(), db.Db);
  db.Db->Close();
  // Closing the database closes and detaches the datasets but does not destroy them. The two
  // pointers still own them, which is why a can be opened again below.
  EXPECT_FALSE(a->Active());
  EXPECT_FALSE(b->Active());
  EXPECT_EQ(db.Db->GetDataSetCount(), 0);
  EXPECT_EQ(a->GetDatabase(), nullptr);
  a->Open();  // connects the database again
  EXPECT_TRUE(db.Db->GetConnected());
  EXPECT_EQ(a->RecordCount(), 0);
}

// TableFileExists asks the store the dataset names the table in: the database's own for
// a table on disk, the memory store for an in-memory one; a manager given is asked,
// else the dataset's own (none while it is not connected).
TEST(DatasetCore, TableFileExistsAsksTheTablesStore) {
  FolderDb db;
  db.Create("Disk", {{"Id", ftAutoInc}, {"N", ftInteger}});
  TQorDatabaseManager* store = db.Db->Manager;
  ASSERT_NE(store, nullptr);
  std::unique_ptr<TQorDataset> d(db.Dataset("Disk"));
  EXPECT_TRUE(d->TableFileExists(store));
  EXPECT_FALSE(d->TableFileExists());
  d->InMemory = true;
  // Only the flag has changed, and the same name and manager now give a different answer: InMemory
  // picks the store, even when the manager of the disk database is passed in.
  EXPECT_FALSE(d->TableFileExists(store)) << "the table is not in the memory store";
  std::unique_ptr<TQorDataset> m(db.Dataset("Mem"));
  m->InMemory = true;
  m->FieldDefs().Add("N", ftInteger);
  m->InternalCreateTable();
  EXPECT_TRUE(m->TableFileExists(store));
  m->InMemory = false;
  EXPECT_FALSE(m->TableFileExists(store)) << "nor on disk";
  // The flag goes back on before the delete so that the delete is aimed at the memory table that
  // was created, not at the disk.
  m->InMemory = true;
  m->InternalDeleteTable();
  EXPECT_FALSE(m->TableFileExists(store));
  std::unique_ptr<TQorTable> t = db.Table("Disk");
  EXPECT_TRUE(t->GetExists());
  // The flag was left on by the earlier check and must be off here, or the open would look for the
  // table in memory.
  d->InMemory = false;
  d->Open();
  EXPECT_TRUE(d->TableFileExists()) << "open, the dataset's own manager";
}

// A descendant that replaces the open and close steps still reaches the dataset's own
// through the direct calls (a virtual call there would come back to the descendant).
struct OwnStepsDataset : TQorDataset {
  using TQorDataset::TQorDataset;
  // The counts prove that the overrides ran, and ran once: a direct step that called the virtual
  // one would raise the count again.
  int Opens = 0, Closes = 0;
  void InternalOpen() override {
    ++Opens;
    OpenTableDirect();
  }
  void InternalClose() override {
    ++Closes;
    CloseTableDirect();
  }
};

TEST(DatasetCore, DirectStepsOpenAndCloseTheTablePastAnOverride) {
  FolderDb db;
  db.Create("Steps", {{"Id", ftAutoInc}, {"N", ftInteger}});
  OwnStepsDataset d(nullptr);
  // The names are set by hand because this object is constructed directly and not by the database
  // helper.
  d.DatabaseName = db.Name();
  d.TableName = "Steps";
  d.Open();
  EXPECT_EQ(d.Opens, 1);
  ASSERT_NE(d.GetDataManager(), nullptr);
  d.AppendRecord({Variant(7)});
  EXPECT_EQ(d.FieldByName("N")->AsInteger(), 7);
  d.Close();
  EXPECT_EQ(d.Closes, 1);
  EXPECT_EQ(d.GetDataManager(), nullptr);
  d.Open();
  // The record appended before the close is still there, so the direct close and open worked on
  // the real table.
  EXPECT_EQ(d.RecordCount(), 1);
}

TEST(DatasetCore, InMemoryTableWithoutDatabaseUsesMemory) {
  datasettest::Owner form;
  std::unique_ptr<TQorDataset> d(new TQorDataset(&form));
  d->TableName = "Scratch";
  d->InMemory = true;
  d->FieldDefs().Add("N", ftInteger);
  d->InternalCreateTable();
  // No database name was given. Creating the table in memory mode fills it in, and the later open
  // uses it.
  EXPECT_EQ(d->DatabaseName, "MEMORY");
  d->Open();
  d->AppendRecord({Variant(9)});
  EXPECT_EQ(d->FieldByName("N")->AsInteger(), 9);
  d->Close();
  d->InternalDeleteTable();
  // The session made the database on the fly and keeps it connected: leave no store
  // behind for the tests that follow.
  TQorDatabase* made = DefaultSession()->FindDatabase("MEMORY", "");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Temporary);
  // The dataset goes before the database it was using. The session lookup gave a plain pointer, so
  // the database has to be deleted by hand.
  d.reset();
  delete made;
}

}  // namespace datasetcoretest
