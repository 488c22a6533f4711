/*
 * Checks field objects against a small test dataset: which class and data size each field type
 * gets, how values are converted, limited and refused, and how events, blobs and definition lists
 * behave. Most tests share a fixture that opens one all-NULL row in edit state, so a field can be
 * written at once and reads back from the record being edited. Some then call Post or Cancel to
 * see what reaches storage. Refusals are checked by their exact message, so changing a text breaks
 * these tests. The last test builds its own datasets to try many column sizes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rtl/DB.h"
#include "tests/platform/rtl/DBTestDataSet.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace dbfields_test {
namespace {

using testsupport::MessageOf;

TEST(FieldClassesTest, ClassAndDataSizeByTypeOrdinal) {
  // The data size is that of the native image, not always the declared size: a string of 30 takes
  // 31 bytes, variable bytes of 12 take 14, and a wide string of 40 takes 42. Blob kinds keep no
  // data in the record image and report 0.
  struct Case {
    TFieldType type;
    int size;
    const char* cls;
    int dataSize;
  } cases[] = {
      {ftString, 30, "TStringField", 31},
      {ftSmallint, 0, "TSmallintField", 2},
      {ftInteger, 0, "TIntegerField", 4},
      {ftWord, 0, "TWordField", 2},
      {ftBoolean, 0, "TBooleanField", 2},
      {ftFloat, 0, "TFloatField", 8},
      {ftCurrency, 0, "TCurrencyField", 8},
      {ftBCD, 4, "TBCDField", 8},
      {ftDate, 0, "TDateField", 4},
      {ftTime, 0, "TTimeField", 4},
      {ftDateTime, 0, "TDateTimeField", 8},
      {ftBytes, 12, "TBytesField", 12},
      {ftVarBytes, 12, "TVarBytesField", 14},
      {ftAutoInc, 0, "TAutoIncField", 4},
      {ftBlob, 0, "TBlobField", 0},
      {ftMemo, 0, "TMemoField", 0},
      {ftGraphic, 0, "TGraphicField", 0},
      {ftFmtMemo, 0, "TBlobField", 0},
      {ftWideString, 40, "TWideStringField", 42},
      {ftLargeint, 0, "TLargeintField", 8},
  };
  for (const Case& c : cases) {
    TFieldDefs defs;
    TFieldDef* def = defs.Add("F", c.type, c.size, true);
    // The test owns the field that CreateField returns and frees it through the unique_ptr; no
    // dataset is involved.
    std::unique_ptr<TField> f(def->CreateField(nullptr));
    ASSERT_NE(f, nullptr) << FieldTypeName(c.type);
    EXPECT_EQ(f->ClassName(), c.cls);
    EXPECT_EQ(f->DataType(), c.type) << c.cls;
    EXPECT_EQ(f->DataSize(), c.dataSize) << c.cls;
    EXPECT_EQ(f->FieldName(), "F");
    EXPECT_TRUE(f->Required());
    // This range test relies on the blob kinds standing next to each other in TFieldType; a new
    // type placed between ftBlob and ftFmtMemo would be expected to be a blob.
    EXPECT_EQ(f->IsBlob(), c.type >= ftBlob && c.type <= ftFmtMemo) << c.cls;
  }
  // A type without a field class yields a null pointer rather than an exception.
  EXPECT_EQ(CreateFieldOfType(ftCursor, nullptr), nullptr);
  EXPECT_EQ(FieldTypeName(ftWideString), "WideString");
}

// One dataset with a column of every stored type, in edit state.
class FieldValuesTest : public ::testing::Test {
protected:
  // The order matters: columns and the row must exist before Open, and Edit needs an open dataset.
  // The row is added without values, which is why each field starts NULL.
  void SetUp() override {
    D.SetColumns({{"S", ftString, 8},
                  {"SI", ftSmallint},
                  {"I", ftInteger},
                  {"W", ftWord},
                  {"B", ftBoolean},
                  {"F", ftFloat},
                  {"C", ftCurrency},
                  {"N", ftBCD},
                  {"D", ftDate},
                  {"T", ftTime},
                  {"DT", ftDateTime},
                  {"BY", ftBytes, 4},
                  {"VB", ftVarBytes, 6},
                  {"L", ftLargeint},
                  {"WS", ftWideString, 10},
                  {"M", ftMemo},
                  {"BL", ftBlob}});
    D.AddRow({});
    D.Open();
    D.Edit();
  }
  TField* F(const char* name) { return D.FieldByName(name); }
  TTestDataSet D;
};

TEST_F(FieldValuesTest, EveryFieldStartsNullAndReadsAsDefaults) {
  for (int i = 0; i < D.FieldCount(); ++i) {
    TField* f = D.Fields()[i];
    EXPECT_TRUE(f->IsNull()) << f->FieldName();
    EXPECT_TRUE(f->Value().IsNull()) << f->FieldName();
    EXPECT_EQ(f->AsString(), "") << f->FieldName();
  }
  // Reading a NULL gives the zero of the requested type, so only IsNull tells a stored 0 from no
  // value.
  EXPECT_EQ(F("I")->AsInteger(), 0);
  EXPECT_FALSE(F("B")->AsBoolean());
  EXPECT_EQ(F("DT")->AsDateTime(), 0);
}

TEST_F(FieldValuesTest, ValuesRoundTripThroughTheNativeForm) {
  TDateTime day = EncodeDate(2003, 7, 14);
  TDateTime time = EncodeTime(13, 45, 30, 250);
  // Values sit near the limits of their kind where that matters: 65535 is the largest word,
  // 9000000000 does not fit in 32 bits, and the currency value uses four decimals. The wide text
  // is expected as UTF-8 when read through AsString.
  struct Case {
    const char* field;
    Variant in;
    const char* text;
  } cases[] = {
      {"S", "Hello", "Hello"},
      {"SI", -1234, "-1234"},
      {"I", 2000000000, "2000000000"},
      {"W", 65535, "65535"},
      {"B", true, "True"},
      {"F", 2.5, "2.5"},
      {"C", Variant::Currency(12.3456), "12.3456"},
      {"N", 99.125, "99.125"},
      {"D", Variant::Date(day), "2003-07-14"},
      {"T", Variant::Date(time), "13:45:30"},
      {"DT", Variant::Date(day + time), "2003-07-14 13:45:30"},
      {"L", 9000000000LL, "9000000000"},
      {"WS", u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {"M", "line1\r\nline2", "line1\r\nline2"},
  };
  for (const Case& c : cases) {
    F(c.field)->SetValue(c.in);
    EXPECT_FALSE(F(c.field)->IsNull()) << c.field;
    EXPECT_EQ(F(c.field)->AsString(), c.text) << c.field;
    EXPECT_TRUE(F(c.field)->Value() == c.in) << c.field << " " << VarToStr(F(c.field)->Value());
  }
  // Up to here the values were read from the edited record; Post stores it, and the same fields
  // are then read again.
  D.Post();
  // The values survive the record's trip into storage and back.
  for (const Case& c : cases) EXPECT_EQ(F(c.field)->AsString(), c.text) << c.field;
  // The text "13:45:30" hides the 250 milliseconds, so this comparison is what proves that they
  // are kept.
  EXPECT_EQ(F("T")->AsDateTime(), time);
  EXPECT_DOUBLE_EQ(F("DT")->AsDateTime(), day + time);
  EXPECT_EQ(F("N")->AsFloat(), 99.125);
}

TEST_F(FieldValuesTest, ConversionsBetweenKinds) {
  F("S")->SetAsInteger(42);
  EXPECT_EQ(F("S")->AsInteger(), 42);
  F("I")->SetAsString(" 17 ");
  EXPECT_EQ(F("I")->AsInteger(), 17);
  // Fractions are rounded, not cut: 2.6 becomes 3, and reading it as a float gives 3.0 because the
  // field holds only the integer.
  F("I")->SetAsFloat(2.6);
  EXPECT_EQ(F("I")->AsInteger(), 3);
  EXPECT_DOUBLE_EQ(F("I")->AsFloat(), 3.0);
  F("F")->SetAsString("1.5E3");
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 1500);
  EXPECT_EQ(F("F")->AsInteger(), 1500);
  F("D")->SetAsString("2020-02-29");
  EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2020, 2, 29));
  F("D")->SetAsDateTime(EncodeDate(2020, 2, 29) + 0.75);  // the time of day is not kept
  EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2020, 2, 29));
  F("L")->SetAsInteger(-5);
  EXPECT_EQ(F("L")->AsLargeInt(), -5);
  F("WS")->SetAsString("abc");
  EXPECT_EQ(F("WS")->AsWideString(), u"abc");
  // Field B is still NULL here, yet the read is refused instead of giving a default: the refusal
  // depends on the kind of field, not on its value.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("B")->AsDateTime(); }), "Cannot access field 'B' as type DateTime");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("I")->SetAsBoolean(true); }), "Cannot access field 'I' as type Boolean");
}

TEST_F(FieldValuesTest, BadValuesAreRefusedBeforeAnythingIsWritten) {
  // This 5 is the witness for the table below: three refused writes go to the same field, and it
  // must still hold 5 afterwards.
  F("SI")->SetAsInteger(5);
  struct Case {
    const char* field;
    std::function<void()> set;
    const char* message;
  } cases[] = {
      {"SI", [&] { F("SI")->SetAsInteger(40000); },
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"SI", [&] { F("SI")->SetAsString("12x"); }, "'12x' is not a valid integer value for field 'SI'"},
      {"SI", [&] { F("SI")->SetAsFloat(1e10); },
       "10000000000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"W", [&] { F("W")->SetAsInteger(-1); },
       "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"F", [&] { F("F")->SetAsString("abc"); }, "'abc' is not a valid floating point value for field 'F'"},
      {"B", [&] { F("B")->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf<EDatabaseError>(c.set), c.message) << c.field;
  EXPECT_EQ(F("SI")->AsInteger(), 5);
  // A bad date text arrives as EConvertError, unlike the numeric and boolean texts above, which
  // raise EDatabaseError naming the field. The field stays NULL all the same.
  EXPECT_THROW(F("D")->SetAsString("2020-13-01"), EConvertError);
  EXPECT_TRUE(F("D")->IsNull());

  // Limits set on the field replace the range of its type, both in the check and in the message.
  auto* limited = static_cast<TIntegerField*>(F("I"));
  limited->MinValue = 1;
  limited->MaxValue = 10;
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { limited->SetAsInteger(11); }),
            "11 is not a valid value for field 'I'. The allowed range is 1 to 10");
}

TEST_F(FieldValuesTest, BooleanTexts) {
  auto* b = static_cast<TBooleanField*>(F("B"));
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"True", true}, {"t", true}, {"FALSE", false}, {"f", false}};
  for (const Case& c : cases) {
    b->SetAsString(c.text);
    EXPECT_EQ(b->AsBoolean(), c.value) << c.text;
  }
  // The text before the semicolon stands for true, the one after it for false. Input may be
  // shortened and ignores case, so "y" matches "Yes", while an empty text clears the field to
  // NULL.
  b->DisplayValues = "Yes;No";
  b->SetAsString("y");
  EXPECT_EQ(b->AsString(), "Yes");
  b->SetAsString("");
  EXPECT_TRUE(b->IsNull());
}

TEST_F(FieldValuesTest, StringsAreCutToTheirSizeOnCharacterBoundaries) {
  F("S")->SetAsString("abcdefghij");
  EXPECT_EQ(F("S")->AsString(), "abcdefgh");
  // Eight bytes would split the fifth two-byte character: it is left out whole.
  F("S")->SetAsString("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4");
  EXPECT_EQ(F("S")->AsString(), "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4");
  // Six letters and three bytes make nine, one too many for the field. Cutting at eight would
  // leave two bytes of the sign, so the whole sign goes and six bytes remain.
  F("S")->SetAsString("abcdef\xe2\x82\xac");  // a three-byte euro sign across the end
  EXPECT_EQ(F("S")->AsString(), "abcdef");
  // A wide string field holds Size bytes, five characters here.
  F("WS")->SetAsWideString(u"0123456789");
  EXPECT_EQ(F("WS")->AsWideString(), u"01234");
  // A fixed-size bytes field fills up with zeros, so three bytes come back as four. The explicit
  // lengths are needed because a plain literal would end at the first zero byte.
  F("BY")->SetAsString(std::string("\x01\x00\x02", 3));
  EXPECT_EQ(F("BY")->AsString(), std::string("\x01\x00\x02\x00", 4));
  // A variable-size bytes field remembers its length: two bytes come back as two, although six
  // would fit.
  F("VB")->SetAsString(std::string("\x00\x07", 2));
  EXPECT_EQ(F("VB")->AsString(), std::string("\x00\x07", 2));
}

TEST_F(FieldValuesTest, TextEventsAndDisplayFormats) {
  F("I")->SetAsInteger(7);
  // The flag tells the handler whether text is wanted for display or for editing. AsString returns
  // the plain value without calling the handler, so using it in here does not recurse.
  F("I")->OnGetText = [](TField* Sender, std::string& Text, bool DisplayText) {
    Text = (DisplayText ? "#" : "") + Sender->AsString();
  };
  EXPECT_EQ(F("I")->DisplayText(), "#7");
  EXPECT_EQ(F("I")->Text(), "7");
  // SetText hands the text to this handler instead of storing it, so the handler must write the
  // value itself: "4" is stored as 8.
  F("I")->OnSetText = [](TField* Sender, const std::string& Text) { Sender->SetAsInteger(StrToInt(Text) * 2); };
  F("I")->SetText("4");
  EXPECT_EQ(F("I")->AsInteger(), 8);
  auto* dt = static_cast<TDateTimeField*>(F("DT"));
  dt->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0));
  dt->DisplayFormat = "dd mmm yyyy hh:nn";
  EXPECT_EQ(dt->DisplayText(), "31 Dec 1999 23:59");
  // DisplayFormat changes only the displayed text; the text for editing keeps the default format.
  EXPECT_EQ(dt->Text(), "1999-12-31 23:59:00");
  // A memo shows a marker in place of its content: lower case while NULL, upper case once it holds
  // something.
  EXPECT_EQ(F("M")->DisplayText(), "(memo)");
  F("M")->SetAsString("x");
  EXPECT_EQ(F("M")->DisplayText(), "(MEMO)");
}

TEST_F(FieldValuesTest, OnValidateSeesTheNewValueAndCanRefuseIt) {
  std::vector<std::string> seen;
  // While the handler runs, the field reads as the value about to be written. An exception from
  // here stops the write, so "bad" is seen but "good" stays in the record.
  F("S")->OnValidate = [&](TField* Sender) {
    seen.push_back(Sender->AsString());
    if (Sender->AsString() == "bad") throw EDatabaseError("refused");
  };
  F("S")->SetAsString("good");
  EXPECT_THROW(F("S")->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
  EXPECT_EQ(F("S")->AsString(), "good");
  int changes = 0;
  F("S")->OnChange = [&](TField*) { ++changes; };
  F("S")->SetAsString("again");
  EXPECT_EQ(changes, 1);
}

TEST_F(FieldValuesTest, ReadOnlyFieldsAndAssignment) {
  F("I")->SetReadOnly(true);
  EXPECT_FALSE(F("I")->CanModify());
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("I")->SetAsInteger(1); }), "Field 'I' cannot be modified");
  F("L")->SetAsLargeInt(77);
  F("F")->Assign(F("L"));
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 77);
  // SI was never set, so it is NULL, and the 77 copied just before must not remain.
  F("F")->Assign(F("SI"));  // a NULL source clears
  EXPECT_TRUE(F("F")->IsNull());
}

TEST_F(FieldValuesTest, BlobFieldsGoThroughStreams) {
  auto* blob = static_cast<TBlobField*>(F("BL"));
  // The length of 11 is given explicitly because the data starts with a zero byte.
  std::string bytes("\x00\x01\xff payload", 11);
  blob->SetAsString(bytes);
  EXPECT_FALSE(blob->IsNull());
  EXPECT_EQ(blob->AsString(), bytes);
  EXPECT_EQ(blob->BlobSize(), 11);
  // Writing a blob goes through a stream that the dataset counts when it is closed; a count of
  // zero would mean the write was never finished.
  EXPECT_GE(D.BlobsClosed, 1);
  D.Post();
  EXPECT_EQ(blob->AsString(), bytes);
  D.Edit();
  // Clear acts on the record being edited only, so Cancel brings back the bytes stored by the
  // earlier Post.
  blob->Clear();
  EXPECT_TRUE(blob->IsNull());
  D.Cancel();
  EXPECT_EQ(blob->AsString(), bytes);  // cancelled
  TStringStream out;
  blob->SaveToStream(out);
  EXPECT_EQ(out.DataString(), bytes);
}

TEST(FieldDefsTest, DefinitionsAndIndexDefinitions) {
  TFieldDefs defs;
  defs.Add("A", ftInteger);
  defs.Add("B", ftString, 10, true);
  // FieldNo is the position counted from 1. Deleting the first definition renumbers the rest, so B
  // goes from 2 to 1.
  EXPECT_EQ(defs.Items(1)->FieldNo, 2);
  EXPECT_TRUE(FieldDefExists(defs, "b"));
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.Add("a", ftFloat); }), "Duplicate field name 'a'");
  defs.Delete(0);
  EXPECT_EQ(defs.Items(0)->FieldNo, 1);
  TFieldDefs copy;
  copy.Assign(&defs);
  // A count of one also shows that the refused duplicate above left nothing in the list.
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Size, 10);
  EXPECT_THROW(defs.Items(5), EListError);

  TIndexDefs idx;
  idx.Add("PK", "ID", {ixPrimary, ixUnique});
  idx.Add("ByName", "Name;City", {ixCaseInsensitive});
  idx.Add("ByNameCS", "NAME;ZIP", {});
  EXPECT_EQ(idx.Find("byname")->Fields, "Name;City");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { idx.Find("x"); }), "Index 'x' not found");
  // The wanted fields must be the leading fields of an index, compared without case. The flag says
  // whether a case-insensitive index will do: with false, ByName is passed over and ByNameCS is
  // found. "City" alone fails because it comes second.
  EXPECT_EQ(idx.GetIndexForFields("name", false)->Name, "ByNameCS");
  EXPECT_EQ(idx.GetIndexForFields("NAME; city", true)->Name, "ByName");
  EXPECT_EQ(idx.GetIndexForFields("City", false), nullptr);
  EXPECT_TRUE(idx.Items(0)->Options.Contains(ixUnique));
  EXPECT_EQ(idx.Items(0)->Options.Bits(), 3u);  // bit 0 primary, bit 1 unique
  EXPECT_EQ(ExtractFieldNames(" A ;;B; "), (std::vector<std::string>{"A", "B"}));
}

// Many definitions, then names that clash by case (ASCII and beyond) and names that
// only look alike (ß and ss, word marks): every search gives what a
// compare with each definition in turn gives, and Add raises exactly on the clashes.
TEST(FieldDefsTest, ManyDefinitionsSearchedAsOneByOneCompares) {
  TFieldDefs defs;
  for (int i = 0; i < 1500; ++i) defs.Add("Field" + std::to_string(i), ftInteger);
  for (const char* name : {"Größe", "O'Brien", "Ärger", "co-op", "ID"}) defs.Add(name, ftString, 10);
  // The reference search: it returns the first definition that AnsiSameText calls equal, and
  // IndexOf must give the same index, not just the same yes or no.
  auto oneByOne = [&](const std::string& Name) {
    for (int i = 0; i < defs.Count(); ++i)
      if (AnsiSameText(defs.Items(i)->Name, Name)) return i;
    return -1;
  };
  struct Case {
    const char* Name;
    bool Clash;
  } cases[] = {
      {"FIELD1499", true}, {"field0", true},  {"Field15000", false}, {"GRÖßE", true},
      {"Grösse", false},   {"OBrien", false}, {"o'brien", true},     {"ärger", true},
      {"coop", false},     {"id", true},      {"Field 1", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(defs.IndexOf(c.Name), oneByOne(c.Name));
    EXPECT_EQ(defs.IndexOf(c.Name) >= 0, c.Clash);
    // Names that do not clash are really added, so the list grows during the loop and later rows
    // are searched among them too.
    const int before = defs.Count();
    if (c.Clash)
      EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.Add(c.Name, ftFloat); }),
                std::string("Duplicate field name '") + c.Name + "'");
    else EXPECT_NO_THROW(defs.Add(c.Name, ftFloat));
    EXPECT_EQ(defs.Count(), before + (c.Clash ? 0 : 1));
  }
  // A definition renamed in place is found by its new name only; a deleted one is gone.
  defs.Items(7)->Name = "Renamed";
  EXPECT_EQ(defs.IndexOf("RENAMED"), 7);
  EXPECT_EQ(defs.IndexOf("Field7"), -1);
  defs.Delete(0);
  // Removing the first entry moves the others down by one, so the renamed definition goes from 7
  // to 6, and Field1499 now has index 1498 and FieldNo 1499.
  EXPECT_EQ(defs.IndexOf("renamed"), 6);
  EXPECT_EQ(defs.IndexOf("Field0"), -1);
  EXPECT_EQ(defs.Find("field1499")->FieldNo, 1499);
  // The keys follow the user's locale: in Turkish "id" is not "ID".
  {
    // The locale holds for this block only. Turkish pairs "I" with a dotless small letter, so "id"
    // no longer matches the stored "ID".
    testsupport::ScopedEnv turkish("LC_ALL", "tr_TR.UTF-8");
    EXPECT_EQ(defs.IndexOf("id"), oneByOne("id"));
    EXPECT_EQ(defs.IndexOf("id"), -1);
    EXPECT_GE(defs.IndexOf("ID"), 0);
  }
  // Back in the former locale the same list must match again, so keys built under one locale must
  // not be used under another.
  EXPECT_GE(defs.IndexOf("id"), 0);
}

}  // namespace

}  // namespace dbfields_test

// Values go through a native image held on the stack up to a size and on the heap above
// it: at every size around that edge a full value reads back whole, and a shorter value
// set over a longer one leaves nothing of it behind.
TEST(FieldImagesTest, EverySizeAroundTheStackEdgeRoundTrips) {
  // The three images differ in length for the same column size: at 286 they take 287 bytes for the
  // string, 286 for the fixed bytes and 288 for the variable ones. Neighbouring sizes are
  // therefore needed to bring each kind to the edge.
  for (int size : {1, 20, 31, 32, 33, 278, 284, 285, 286, 287, 288, 289, 1000, 8000}) {
    TTestDataSet d;
    d.SetColumns({{"S", ftString, size}, {"BY", ftBytes, size}, {"VB", ftVarBytes, size}});
    d.AddRow({});
    d.Open();
    d.Edit();
    std::string full(std::size_t(size), 'x');
    // A running alphabet instead of one repeated letter makes shifted or misplaced bytes visible.
    for (int i = 0; i < size; ++i) full[std::size_t(i)] = char('a' + i % 26);
    // For size 1 the shorter value is empty, so that case is covered as well.
    const std::string shorter = full.substr(0, std::size_t(size) / 2);
    TField* s = d.FieldByName("S");
    s->SetAsString(full);
    EXPECT_EQ(s->AsString(), full) << size;
    s->SetAsString(shorter);
    EXPECT_EQ(s->AsString(), shorter) << size;
    TField* by = d.FieldByName("BY");
    by->SetAsString(full);
    EXPECT_EQ(by->AsString(), full) << size;
    by->SetAsString(shorter);
    // The fixed-size field always returns its full size, so the rest must be zeros and not letters
    // of the longer value: at size 20, ten letters and ten zeros.
    EXPECT_EQ(by->AsString(), shorter + std::string(full.size() - shorter.size(), '\0')) << size;
    TField* vb = d.FieldByName("VB");
    vb->SetAsString(full);
    EXPECT_EQ(vb->AsString(), full) << size;
    vb->SetAsString(shorter);
    EXPECT_EQ(vb->AsString(), shorter) << size;
  }
  // Wide strings convert to their image through the dataset, in the same kind of buffer:
  // sizes around its stack edge too.
  for (int size : {8, 60, 62, 64, 66, 284, 286, 288, 400}) {
    TTestDataSet d;
    d.SetColumns({{"WS", ftWideString, size}});
    d.AddRow({});
    d.Open();
    d.Edit();
    // The column size counts bytes and each character takes two, so a size of 8 holds four
    // characters.
    std::u16string full(std::size_t(size / 2), u'x');
    // These units run from 0x3B1 to 0x3C4 and have no zero byte, so losing either half of a
    // character would show.
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = char16_t(0x3B1 + i % 20);
    const std::u16string shorter = full.substr(0, full.size() / 2);
    TField* ws = d.FieldByName("WS");
    ws->SetAsWideString(full);
    EXPECT_EQ(ws->AsWideString(), full) << size;
    ws->SetAsWideString(shorter);
    EXPECT_EQ(ws->AsWideString(), shorter) << size;
  }
}
