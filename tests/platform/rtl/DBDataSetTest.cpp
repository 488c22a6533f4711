/*
 * Drives a small test dataset of five rows through opening, navigation, editing, filtering, field
 * kinds and links to data sources. The fixture prepares the rows but leaves the dataset closed, so
 * tests can set events, fields or links before opening it. Control notifications travel from the
 * dataset through a data source to a link, and the counting link here records what arrives. Tests
 * read the active record through Id and the visible order through Ids, which moves the cursor.
 * Steps within a test build on each other, so the order of calls is part of what is checked.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DB.h"
#include "tests/platform/rtl/DBTestDataSet.h"
#include "tests/support/ExceptionText.h"

namespace dbdataset_test {
namespace {

using testsupport::MessageOf;

// A control's link with a window of several records, counting what it hears.
class TWindowLink : public TDataLink {
public:
  // Changes and scrolls are counted apart, so a test can tell a window that moved from one that
  // was read again. Tests may reset the counters midway, since opening a dataset already raises
  // some.
  int Changes = 0, Scrolls = 0, Actives = 0, Records = 0;
  // Holds the reported field pointers in order of arrival. The link does not own them.
  std::vector<TField*> FieldChanges;

protected:
  void ActiveChanged() override { ++Actives; }
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int) override { ++Scrolls; }
  void RecordChanged(TField* F) override {
    ++Records;
    FieldChanges.push_back(F);
  }
};

// Gives each test a fresh, closed dataset with its own copy of the rows.
class DataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    D.SetColumns({{"ID", ftInteger}, {"NAME", ftString, 20}, {"CITY", ftString, 20}, {"AMOUNT", ftFloat}});
    // The values are picked for the search and filter tests: Smith and smithers share a prefix but
    // differ in case, and Oslo and Rome occur twice while Bern occurs once.
    const char* names[] = {"Smith", "jones", "Brown", "smithers", "Adams"};
    const char* cities[] = {"Oslo", "Rome", "Oslo", "Bern", "Rome"};
    // IDs run from 1 to 5, equal to the record numbers, and the amounts are 10.5, 21, 31.5, 42 and
    // 52.5.
    for (int i = 0; i < 5; ++i) D.AddRow({i + 1, names[i], cities[i], 10.5 * (i + 1)});
  }

  // Walks the dataset from the first record, so it leaves the cursor on the last visible one with
  // Eof set. Reposition before relying on the current record again.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (D.First(); !D.Eof(); D.Next()) ids.push_back(D.FieldByName("ID")->AsInteger());
    return ids;
  }

  // Reads the ID of the active record without moving, which makes it the usual check of where the
  // cursor stands.
  int Id() { return D.FieldByName("ID")->AsInteger(); }

  TTestDataSet D;
};

TEST_F(DataSetTest, OpensWithDefaultFieldsAndClosesThem) {
  EXPECT_FALSE(D.Active());
  D.Open();
  ASSERT_TRUE(D.Active());
  EXPECT_EQ(D.State(), dsBrowse);
  // No fields were attached beforehand, so opening creates one for each of the four columns.
  EXPECT_TRUE(D.DefaultFields());
  ASSERT_EQ(D.FieldCount(), 4);
  EXPECT_EQ(D.Fields()[1]->ClassName(), "TStringField");
  // Field numbers start at 1 while the Fields index starts at 0, so index 1 is field number 2.
  EXPECT_EQ(D.Fields()[1]->FieldNo(), 2);
  EXPECT_EQ(D.FieldByName("name")->Size(), 20);
  EXPECT_TRUE(D.Bof());
  EXPECT_FALSE(D.Eof());
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(D.RecordCount(), 5);
  D.Close();
  EXPECT_EQ(D.State(), dsInactive);
  // Fields made by opening go away on closing, unlike the persistent ones tested further down.
  EXPECT_EQ(D.FieldCount(), 0);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.First(); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(DataSetTest, FieldByNameRaisesForUnknownNames) {
  D.Open();
  EXPECT_EQ(D.FindField("nope"), nullptr);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.FieldByName("nope"); }), "Field 'nope' not found");
  // Once the dataset has a name, its messages start with it.
  D.SetName("People");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.FieldByName("nope"); }), "People: Field 'nope' not found");
}

TEST_F(DataSetTest, NavigationAtTheEnds) {
  D.Open();
  // Landing on record 5 does not set Eof, or the loop would stop before collecting it. Eof comes
  // from the Next that finds no further record.
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(D.Eof());
  EXPECT_EQ(Id(), 5);  // the cursor stays on the last record
  D.Next();
  EXPECT_TRUE(D.Eof());
  EXPECT_EQ(Id(), 5);

  // Last sets Eof at once, without a failed Next. The loop below is the mirror image: Bof comes
  // from the Prior that cannot move.
  D.Last();
  EXPECT_TRUE(D.Eof());
  EXPECT_FALSE(D.Bof());
  std::vector<int> back;
  for (; !D.Bof(); D.Prior()) back.push_back(Id());
  EXPECT_EQ(back, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Id(), 1);

  // MoveBy returns the signed distance really moved. From 1 by 10 it stops at record 5, returns 4
  // and sets Eof; from 5 by -9 it stops at 1, returns -4 and sets Bof.
  struct Case {
    int from, by, moved, id;
    bool bof, eof;
  } cases[] = {
      {1, 2, 2, 3, false, false},  {1, 10, 4, 5, false, true}, {5, -3, -3, 2, false, false},
      {5, -9, -4, 1, true, false}, {3, 0, 0, 3, false, false},
  };
  for (const Case& c : cases) {
    // Positioning by number also clears the flags left by the case before: the last case expects
    // Bof false although the previous one ended on it.
    D.SetRecNo(c.from);
    ASSERT_EQ(D.RecNo(), c.from);
    EXPECT_EQ(D.MoveBy(c.by), c.moved) << c.from << " by " << c.by;
    EXPECT_EQ(Id(), c.id) << c.from << " by " << c.by;
    EXPECT_EQ(D.Bof(), c.bof) << c.from << " by " << c.by;
    EXPECT_EQ(D.Eof(), c.eof) << c.from << " by " << c.by;
  }
}

TEST_F(DataSetTest, EmptyDataSet) {
  TTestDataSet E;
  E.SetColumns({{"ID", ftInteger}});
  E.Open();
  EXPECT_TRUE(E.IsEmpty());
  EXPECT_TRUE(E.Bof());
  EXPECT_TRUE(E.Eof());
  EXPECT_EQ(E.RecordCount(), 0);
  EXPECT_EQ(E.RecNo(), 0);
  // Moving in an empty dataset does nothing and raises nothing, and both end flags stay set.
  E.Next();
  E.Prior();
  E.Last();
  EXPECT_TRUE(E.Bof() && E.Eof());
  // With no record to read, the field gives null instead of raising.
  EXPECT_TRUE(E.FieldByName("ID")->IsNull());
  EXPECT_TRUE(E.GetBookmark().empty());
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Delete(); }), "Cannot perform this operation on an empty dataset");
  // Edit on an empty dataset inserts.
  E.Edit();
  EXPECT_EQ(E.State(), dsInsert);
  E.FieldByName("ID")->SetAsInteger(7);
  // The posted record is the first one, so the dataset stops being empty.
  E.Post();
  EXPECT_FALSE(E.IsEmpty());
  EXPECT_EQ(E.FieldByName("ID")->AsInteger(), 7);
}

TEST_F(DataSetTest, WindowOfSeveralBuffersScrolls) {
  TDataSource src(nullptr);
  TWindowLink link;
  // The link asks for three buffers before it is connected, and the dataset takes that number over
  // when it opens.
  link.SetBufferCount(3);
  link.SetDataSource(&src);
  src.SetDataSet(&D);
  D.Open();
  EXPECT_EQ(link.Actives, 1);
  EXPECT_EQ(D.BufferCount(), 3);
  EXPECT_EQ(D.WindowRecordCount(), 3);
  EXPECT_EQ(link.RecordCount(), 3);
  // ActiveRecord is an index into the window, not a record number: 0 is the top visible row.
  EXPECT_EQ(link.ActiveRecord(), 0);
  D.Next();
  D.Next();
  EXPECT_EQ(link.ActiveRecord(), 2);
  // Taken as a baseline, so the check below covers just the single move past the window's edge.
  int scrolls = link.Scrolls;
  D.Next();  // past the window: the window moves by one record
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(link.Scrolls, scrolls + 1);
  // The window now shows records 2 to 4, with the active one still in its bottom slot.
  EXPECT_EQ(link.ActiveRecord(), 2);
  D.Last();
  EXPECT_EQ(Id(), 5);
  // At the end the window holds records 3 to 5, so the last record sits at index 2. After First it
  // holds 1 to 3 with the active one at index 0.
  EXPECT_EQ(D.ActiveRecord(), 2);
  D.First();
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(D.ActiveRecord(), 0);

  // Editing the third visible record and posting keeps the window consistent.
  D.SetRecNo(3);
  D.Edit();
  D.FieldByName("NAME")->SetAsString("Brownie");
  D.Post();
  EXPECT_EQ(D.FieldByName("NAME")->AsString(), "Brownie");
  EXPECT_EQ(D.RecNo(), 3);
  // Leaving the record and coming back shows that the edit reached the stored row and not just the
  // buffer.
  D.Prior();
  EXPECT_EQ(Id(), 2);
  D.Next();
  EXPECT_EQ(D.FieldByName("NAME")->AsString(), "Brownie");

  // Fewer buffers: the active record stays.
  link.SetBufferCount(1);
  EXPECT_EQ(D.BufferCount(), 1);
  EXPECT_EQ(Id(), 3);
  D.Next();
  EXPECT_EQ(Id(), 4);
  D.Close();
  // One notification came from opening and the second comes from closing.
  EXPECT_EQ(link.Actives, 2);
  EXPECT_FALSE(link.Active());
}

TEST_F(DataSetTest, InsertAppendEditPostCancelDelete) {
  D.Open();
  D.SetRecNo(3);
  // Insert places the new record before the current one, so 30 takes record number 3 and the old
  // third record moves to 4.
  D.Insert();
  EXPECT_EQ(D.State(), dsInsert);
  EXPECT_TRUE(D.FieldByName("ID")->IsNull());
  D.FieldByName("ID")->SetAsInteger(30);
  D.FieldByName("NAME")->SetAsString("Inserted");
  D.Post();
  EXPECT_EQ(D.State(), dsBrowse);
  EXPECT_EQ(Id(), 30);
  EXPECT_EQ(D.RecNo(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 30, 3, 4, 5}));

  D.First();
  // Append ignores the current position: called from the first record, it still puts 60 at the end
  // as record 7.
  D.Append();
  D.FieldByName("ID")->SetAsInteger(60);
  D.Post();
  EXPECT_EQ(Id(), 60);
  EXPECT_EQ(D.RecNo(), 7);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 30, 3, 4, 5, 60}));

  // Cancel an insert: the cursor returns to where it was.
  D.SetRecNo(2);
  D.Insert();
  D.FieldByName("ID")->SetAsInteger(99);
  D.Cancel();
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(D.RecordCount(), 7);

  // Cancel an edit: the stored values come back.
  D.Edit();
  D.FieldByName("NAME")->SetAsString("Changed");
  EXPECT_TRUE(D.Modified());
  D.Cancel();
  EXPECT_EQ(D.FieldByName("NAME")->AsString(), "jones");

  // Delete moves to the following record; deleting the last moves back.
  D.Delete();
  EXPECT_EQ(Id(), 30);
  D.Last();
  D.Delete();
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 30, 3, 4, 5}));

  // Moving while editing posts a modified record and cancels an unmodified one.
  D.First();
  D.Edit();
  // This write marks the record as modified, which is why the Next below posts it instead of
  // dropping it.
  D.FieldByName("CITY")->SetAsString("Paris");
  D.Next();
  EXPECT_EQ(D.State(), dsBrowse);
  D.First();
  EXPECT_EQ(D.FieldByName("CITY")->AsString(), "Paris");
  D.Insert();
  D.Next();  // nothing typed: the insert is dropped
  EXPECT_EQ(D.RecordCount(), 5);
}

TEST_F(DataSetTest, InsertRecordAndAppendRecord) {
  D.Open();
  D.SetRecNo(2);
  // Values go to the fields in column order, and the ones not given stay unset. The call posts by
  // itself, so no Post follows and the dataset is back in browse state.
  D.InsertRecord({20, "Twenty"});
  EXPECT_EQ(Id(), 20);
  // Null takes up the CITY position, so 1.5 lands in AMOUNT.
  D.AppendRecord({70, "Seventy", Null(), 1.5});
  EXPECT_EQ(Id(), 70);
  EXPECT_TRUE(D.FieldByName("CITY")->IsNull());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 20, 2, 3, 4, 5, 70}));
  EXPECT_EQ(D.State(), dsBrowse);
}

TEST_F(DataSetTest, ReadOnlyDataSetRefusesChanges) {
  D.ReadOnlyData = true;
  D.Open();
  EXPECT_FALSE(D.CanModify());
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.Insert(); }), "Cannot modify a read-only dataset");
  // A refused Edit leaves the dataset browsing, so the field write fails because of the state and
  // reports that instead of the read-only rule.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.FieldByName("ID")->SetAsInteger(1); }),
            "Dataset not in edit or insert mode");
  EXPECT_EQ(D.State(), dsBrowse);
}

TEST_F(DataSetTest, RequiredFieldsAndPostErrors) {
  TTestDataSet R;
  // The fourth value marks ID as required.
  R.SetColumns({{"ID", ftInteger, 0, true}, {"NAME", ftString, 10}});
  R.Open();
  R.Append();
  R.FieldByName("NAME")->SetAsString("x");
  // The failed Post keeps the insert open with what was typed, so the record can still be
  // corrected and posted.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { R.Post(); }), "Field 'ID' must have a value");
  EXPECT_EQ(R.State(), dsInsert);

  // OnPostError may fix the record and ask for another try.
  int calls = 0;
  R.OnPostError = [&](TDataSet* DS, EDatabaseError&, TDataAction& Action) {
    // The handler may write to the field because the dataset is still in insert state. The second
    // try succeeds, so one call is counted.
    ++calls;
    DS->FieldByName("ID")->SetAsInteger(5);
    Action = daRetry;
  };
  R.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(R.FieldByName("ID")->AsInteger(), 5);

  R.Append();
  // With daAbort the caller gets an EAbort in place of the database error. The insert stays open
  // until Cancel, and the single record left is the one posted before.
  R.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = daAbort; };
  EXPECT_THROW(R.Post(), EAbort);
  EXPECT_EQ(R.State(), dsInsert);
  R.Cancel();
  EXPECT_EQ(R.RecordCount(), 1);
}

TEST_F(DataSetTest, Bookmarks) {
  D.Open();
  D.SetRecNo(4);
  // Taken on record 4 and used after the cursor has moved away, so the bookmark must identify the
  // record by itself.
  TBookmark b4 = D.GetBookmark();
  ASSERT_FALSE(b4.empty());
  D.First();
  TBookmark b1 = D.GetBookmark();
  EXPECT_TRUE(D.BookmarkValid(b4));
  EXPECT_EQ(D.CompareBookmarks(b1, b4), -1);
  EXPECT_EQ(D.CompareBookmarks(b4, b1), 1);
  EXPECT_EQ(D.CompareBookmarks(b4, b4), 0);
  EXPECT_EQ(D.CompareBookmarks({}, b4), 1);  // no bookmark sorts last
  EXPECT_EQ(D.CompareBookmarks(b4, {}), -1);
  EXPECT_EQ(D.CompareBookmarks({}, {}), 0);
  D.GotoBookmark(b4);
  EXPECT_EQ(Id(), 4);
  D.GotoBookmark({});  // nothing
  EXPECT_EQ(Id(), 4);
  // Deletes the bookmarked record, after which the bookmark no longer counts as valid.
  D.Delete();
  EXPECT_FALSE(D.BookmarkValid(b4));
}

TEST_F(DataSetTest, LocateAndLookup) {
  D.Open();
  // Values in an array pair with the listed fields by position and must match within one record:
  // Rome and Brown both occur, but in different rows. The prefix smi skips Smith and finds
  // smithers unless case is ignored. The text 4 matches the integer ID 4.
  struct Case {
    const char* fields;
    Variant values;
    TLocateOptions options;
    int id;  // 0: not found
  } cases[] = {
      {"NAME", "Smith", {}, 1},
      {"NAME", "smith", {}, 0},
      {"NAME", "smith", {loCaseInsensitive}, 1},
      {"NAME", "Smi", {}, 0},
      {"NAME", "Smi", {loPartialKey}, 1},
      {"NAME", "smi", {loPartialKey}, 4},
      {"NAME", "SMITHE", {loCaseInsensitive, loPartialKey}, 4},
      {"CITY;NAME", VarArrayOf({"Rome", "Adams"}), {}, 5},
      {"CITY;NAME", VarArrayOf({"Rome", "Brown"}), {}, 0},
      {"AMOUNT", 31.5, {}, 3},
      {"ID", "4", {}, 4},
  };
  for (const Case& c : cases) {
    // No case expects record 2, so staying there can only mean "not found". Hits on record 1 also
    // show that the search does not start at the cursor.
    D.SetRecNo(2);
    bool found = D.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.id != 0) << c.fields << " " << VarToStr(c.values.IsArray() ? c.values[1] : c.values);
    EXPECT_EQ(Id(), c.id ? c.id : 2) << c.fields;  // not found: the cursor stays
  }

  D.SetRecNo(2);
  TEventLog log;
  // Attached after the positioning above, so that scroll does not appear in the log.
  log.Attach(D);
  // Several result fields come back as an array in the order asked, a single one as a plain value.
  // No match gives null.
  Variant v = D.Lookup("CITY", "Bern", "NAME;ID");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.ArrayHighBound(), 1);
  EXPECT_EQ(v[0].AsString(), "smithers");
  EXPECT_EQ(v[1].AsInteger(), 4);
  // Both jones and Adams live in Rome, and the first match wins.
  EXPECT_EQ(D.Lookup("CITY", "Rome", "NAME").AsString(), "jones");
  EXPECT_TRUE(D.Lookup("CITY", "Paris", "NAME").IsNull());
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(log.Joined(), "");  // no scrolling announced
  EXPECT_TRUE(D.Locate("NAME", "Adams", {}));
  EXPECT_EQ(log.Joined(), "BeforeScroll AfterScroll");
}

// Locate and Lookup hold the controls back while they scan; every way out gives them back,
// also a BeforeScroll handler that refuses the move to the found record.
TEST_F(DataSetTest, LocateGivesTheControlsBackOnEveryWayOut) {
  D.Open();
  D.SetRecNo(2);
  D.BeforeScroll = [](TDataSet*) { throw EDatabaseError("no scrolling now"); };
  EXPECT_THROW(D.Locate("NAME", "Adams", {}), EDatabaseError);
  EXPECT_FALSE(D.ControlsDisabled());
  EXPECT_EQ(Id(), 2);
  D.BeforeScroll = nullptr;
  // Rome does exist, so it is the unknown result field that makes this call fail.
  EXPECT_THROW(D.Lookup("CITY", "Rome", "NO_SUCH_FIELD"), EDatabaseError);
  EXPECT_FALSE(D.ControlsDisabled());
  EXPECT_FALSE(D.Locate("NAME", "Nobody", {}));
  EXPECT_FALSE(D.ControlsDisabled());
}

TEST_F(DataSetTest, FilterByExpressionAndByEvent) {
  // Treats the filter text as a city name and accepts the records whose CITY equals it.
  D.FilterExpression = [](TTestDataSet* T) { return T->FieldByName("CITY")->AsString() == T->Filter(); };
  D.Open();
  // The text alone hides nothing: until Filtered is set, the dataset still shows all five records.
  D.SetFilter("Rome");
  EXPECT_EQ(Ids().size(), 5u);  // not filtered yet
  D.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
  EXPECT_EQ(D.RecordCount(), 2);
  // While filtering is on, a new text takes effect at once.
  D.SetFilter("Oslo");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));

  // OnFilterRecord narrows it further, while asked about each record in the
  // filter state.
  std::vector<TDataSetState> states;
  // A record must pass both the text and the event. Oslo leaves records 1 and 3 with amounts 10.5
  // and 31.5, so just record 3 exceeds 20.
  D.SetOnFilterRecord([&](TDataSet* DS, bool& Accept) {
    states.push_back(DS->State());
    Accept = DS->FieldByName("AMOUNT")->AsFloat() > 20;
  });
  D.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{3}));
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states[0], dsFilter);

  // Without a filter text the amounts alone decide: 21, 31.5, 42 and 52.5 pass, 10.5 does not.
  D.SetFilter("");
  D.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 4, 5}));  // only the event is left
  D.SetFiltered(false);
  EXPECT_EQ(Ids().size(), 5u);

  // A record that the filter rejects after an edit leaves the visible records.
  D.SetFilter("Rome");
  D.SetOnFilterRecord(nullptr);
  D.SetFiltered(true);
  // The active record is the first in Rome, ID 2. Once its city is Bern, record 5 is the only one
  // left in view.
  D.Edit();
  D.FieldByName("CITY")->SetAsString("Bern");
  D.Post();
  EXPECT_EQ(Ids(), (std::vector<int>{5}));
}

TEST_F(DataSetTest, CalculatedAndLookupFields) {
  // Persistent fields: three data fields, a calculated one and a lookup into
  // a second dataset.
  TTestDataSet Cities;
  Cities.SetColumns({{"CODE", ftString, 10}, {"COUNTRY", ftString, 20}});
  Cities.AddRow({"Oslo", "Norway"});
  Cities.AddRow({"Rome", "Italy"});
  // The lookup dataset is opened before D, whose lookup field reads from it.
  Cities.Open();

  // Owns the six fields. As a local declared after Cities, it is destroyed first, so the fields go
  // while both datasets still exist.
  TComponent form(nullptr);
  // Names the field before attaching it, because a dataset checks for duplicate names when a field
  // joins.
  auto add = [&](TField* f, const char* name) {
    f->SetFieldName(name);
    f->SetDataSet(&D);
    return f;
  };
  add(new TIntegerField(&form), "ID");
  auto* name = add(new TStringField(&form), "NAME");
  add(new TStringField(&form), "CITY");
  auto* twice = add(new TFloatField(&form), "TWICE");
  // The kind must be set before opening: no column is called TWICE, and a calculated field needs
  // none.
  twice->SetFieldKind(fkCalculated);
  auto* label = add(new TStringField(&form), "LABEL");
  label->SetFieldKind(fkCalculated);
  auto* country = add(new TStringField(&form), "COUNTRY");
  country->SetFieldKind(fkLookup);
  country->SetLookupDataSet(&Cities);
  // CITY in D is matched against CODE in Cities, and COUNTRY of the matching row becomes the
  // value: Rome in record 2 gives Italy.
  country->KeyFields = "CITY";
  country->LookupKeyFields = "CODE";
  country->LookupResultField = "COUNTRY";

  int calcs = 0;
  D.OnCalcFields = [&](TDataSet* DS) {
    ++calcs;
    EXPECT_EQ(DS->State(), dsCalcFields);
    DS->FieldByName("TWICE")->SetAsFloat(DS->FieldByName("ID")->AsInteger() * 2.0);
    DS->FieldByName("LABEL")->SetAsString(DS->FieldByName("NAME")->AsString() + "!");
    // Data fields are not written during a calculation.
    EXPECT_THROW(DS->FieldByName("NAME")->SetAsString("x"), EDatabaseError);
  };
  D.Open();
  // Attached fields replace the automatic ones, so AMOUNT has no field here. The count of 6 is
  // three data fields, two calculated ones and the lookup.
  EXPECT_FALSE(D.DefaultFields());
  EXPECT_EQ(D.FieldCount(), 6);
  EXPECT_EQ(twice->FieldNo(), -1);
  D.SetRecNo(2);
  EXPECT_DOUBLE_EQ(twice->AsFloat(), 4.0);
  EXPECT_EQ(label->AsString(), "jones!");
  EXPECT_EQ(country->AsString(), "Italy");
  D.SetRecNo(4);
  EXPECT_TRUE(country->IsNull());  // Bern is not in the lookup table
  EXPECT_FALSE(twice->IsNull());

  // Calculations follow edits of data fields.
  D.Edit();
  // Reading records already ran the handler several times, so the check compares with the count
  // just before the edit.
  int before = calcs;
  name->SetAsString("Zed");
  EXPECT_GT(calcs, before);
  EXPECT_EQ(label->AsString(), "Zed!");
  // The lookup follows the new key while the edit is still unposted.
  D.FieldByName("CITY")->SetAsString("Oslo");
  EXPECT_EQ(country->AsString(), "Norway");
  D.Post();
  EXPECT_EQ(label->AsString(), "Zed!");
  D.Close();
  EXPECT_EQ(D.FieldCount(), 6);  // persistent fields stay
}

TEST_F(DataSetTest, MasterDetailThroughADataLink) {
  TTestDataSet Orders;
  Orders.SetColumns({{"ORDERNO", ftInteger}, {"CUSTID", ftInteger}, {"ITEM", ftString, 10}});
  Orders.AddRow({100, 1, "apple"});
  Orders.AddRow({101, 2, "pear"});
  Orders.AddRow({102, 1, "plum"});
  Orders.AddRow({103, 3, "fig"});
  TDataSource master(nullptr);
  master.SetDataSet(&D);
  // The link pairs ID in D with CUSTID in Orders, so Orders shows just the rows of the current
  // customer.
  Orders.SetMasterSource(&master);
  Orders.SetMasterFields("ID");
  Orders.DetailFields = "CUSTID";
  EXPECT_EQ(Orders.DataSource(), &master);

  D.Open();
  Orders.Open();
  // Walks Orders from its first visible row. It leaves the master alone, so the restriction stays
  // the same during the walk.
  auto items = [&] {
    std::vector<std::string> r;
    for (Orders.First(); !Orders.Eof(); Orders.Next()) r.push_back(Orders.FieldByName("ITEM")->AsString());
    return r;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"apple", "plum"}));
  // Moving the master is enough: nothing is called on Orders, yet it now shows customer 2.
  D.Next();
  EXPECT_EQ(items(), (std::vector<std::string>{"pear"}));
  D.Next();
  D.Next();  // customer 4 has no orders
  EXPECT_TRUE(Orders.IsEmpty());

  // A new detail record takes the master's key before OnNewRecord runs.
  int seenCust = -1;
  Orders.OnNewRecord = [&](TDataSet* DS) { seenCust = DS->FieldByName("CUSTID")->AsInteger(); };
  Orders.Append();
  EXPECT_EQ(seenCust, 4);
  Orders.FieldByName("ORDERNO")->SetAsInteger(104);
  Orders.FieldByName("ITEM")->SetAsString("kiwi");
  Orders.Post();
  EXPECT_EQ(items(), (std::vector<std::string>{"kiwi"}));

  // Changing a master field that is not linked does not re-read the detail;
  // changing the linked one does.
  D.Edit();
  // Counts what the link has heard so far, so the two writes below can be told apart.
  int changes = Orders.MasterLink().Changes;
  D.FieldByName("NAME")->SetAsString("Renamed");
  EXPECT_EQ(Orders.MasterLink().Changes, changes);
  // The detail follows the value being edited although it is not posted. Cancel then puts the
  // master's own key back.
  D.FieldByName("ID")->SetAsInteger(2);
  EXPECT_EQ(Orders.MasterLink().Changes, changes + 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"pear"}));
  D.Cancel();

  // Closing the master lifts the restriction.
  D.Close();
  EXPECT_FALSE(Orders.MasterLink().Active());
  // The four original orders and the kiwi posted above are visible again.
  EXPECT_EQ(items().size(), 5u);

  // A data source cannot follow a dataset that follows it.
  TDataSource detailSource(nullptr);
  detailSource.SetDataSet(&Orders);
  // The chain runs from this source to Orders, on through its master source, to D. The master
  // source leads to D alone, so it does not depend on Orders.
  EXPECT_TRUE(detailSource.IsLinkedTo(&D));
  EXPECT_TRUE(D.IsLinkedTo(&detailSource));
  EXPECT_FALSE(Orders.IsLinkedTo(&master));
  // Accepting Orders here would close a loop, with Orders waiting on its own master. The refusal
  // leaves the source connected to D.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { master.SetDataSet(&Orders); }), "Circular datalinks are not allowed");
  EXPECT_EQ(master.DataSet(), &D);
}

TEST_F(DataSetTest, EventOrder) {
  TEventLog log;
  log.Attach(D);
  // The steps run in this order on one dataset, and some need the state the one before leaves
  // behind: post needs the open edit, cancel the open insert. Prior at the first record announces
  // a scroll but has no AfterScroll, because nothing moved. Moving off a modified record posts it
  // before the scroll is announced.
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* events;
  } steps[] = {
      {"open", [&] { D.Open(); }, "BeforeOpen AfterOpen AfterScroll"},
      {"next", [&] { D.Next(); }, "BeforeScroll AfterScroll"},
      {"first", [&] { D.First(); }, "BeforeScroll AfterScroll"},
      {"prior at bof", [&] { D.Prior(); }, "BeforeScroll"},
      {"last", [&] { D.Last(); }, "BeforeScroll AfterScroll"},
      {"edit", [&] { D.Edit(); }, "BeforeEdit AfterEdit"},
      {"post",
       [&] {
         D.FieldByName("NAME")->SetAsString("x");
         D.Post();
       },
       "BeforePost AfterPost"},
      {"insert", [&] { D.Insert(); }, "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
      {"cancel", [&] { D.Cancel(); }, "BeforeCancel AfterCancel"},
      {"append and post",
       [&] {
         D.Append();
         D.FieldByName("ID")->SetAsInteger(9);
         D.Post();
       },
       "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll BeforePost AfterPost"},
      {"edit and move",
       [&] {
         D.Edit();
         D.FieldByName("ID")->SetAsInteger(8);
         D.First();
       },
       "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll"},
      {"delete", [&] { D.Delete(); }, "BeforeDelete BeforeScroll AfterDelete AfterScroll"},
      {"refresh", [&] { D.Refresh(); }, "BeforeRefresh AfterRefresh"},
      {"recno", [&] { D.SetRecNo(3); }, "BeforeScroll AfterScroll"},
      {"close", [&] { D.Close(); }, "BeforeClose AfterClose"},
  };
  for (const Step& s : steps) {
    // Clearing before the step keeps earlier events out of its list.
    log.Clear();
    s.run();
    EXPECT_EQ(log.Joined(), s.events) << s.name;
  }
}

TEST_F(DataSetTest, ContractCallsAroundOperations) {
  // A window of three records, so the dataset's cursor is not where the active
  // record is and each operation first puts it there.
  TDataSource src(nullptr);
  TWindowLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&src);
  src.SetDataSet(&D);
  D.Open();
  // The expected lists below hold three fetches per refill, one for each buffer, so a window of
  // another size would make them meaningless.
  ASSERT_EQ(D.WindowRecordCount(), 3);
  struct Step {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> calls;
  } steps[] = {
      {"edit", [&] { D.Edit(); }, {"InternalGotoBookmark", "InternalEdit"}},
      // The window is refilled around the posted record: it, then two after it.
      {"post",
       [&] {
         // Changes the first record, ID 1, to 22. That is the record the delete step removes
         // later, which leaves ID 2 active.
         D.FieldByName("ID")->SetAsInteger(22);
         D.Post();
       },
       {"InternalPost", "GetRecord(current)", "GetRecord(next)", "GetRecord(next)"}},
      {"insert", [&] { D.Insert(); }, {"InternalInitRecord", "InternalInsert"}},
      // Cancel first puts the cursor back on the record the insert was made at.
      {"cancel",
       [&] { D.Cancel(); },
       {"InternalGotoBookmark", "InternalCancel", "GetRecord(current)", "GetRecord(next)", "GetRecord(next)"}},
      {"delete",
       [&] { D.Delete(); },
       {"InternalGotoBookmark", "InternalDelete", "GetRecord(current)", "GetRecord(next)", "GetRecord(next)"}},
  };
  for (const Step& s : steps) {
    D.Calls.clear();
    s.run();
    EXPECT_EQ(D.Calls, s.calls) << s.name;
  }
  EXPECT_EQ(Id(), 2);  // the record after the deleted one
}

TEST_F(DataSetTest, DisableControlsHoldsNotificationsBack) {
  TDataSource src(nullptr);
  TWindowLink link;
  link.SetDataSource(&src);
  src.SetDataSet(&D);
  int dataChanges = 0;
  src.OnDataChange = [&](TObject*, TField*) { ++dataChanges; };
  D.Open();
  // Opening has already notified the link and the source, so the counters start again from zero.
  link.Changes = link.Scrolls = 0;
  dataChanges = 0;
  // Calls nest: after two of them the first EnableControls still leaves the controls disabled, and
  // the second one sends the notification.
  D.DisableControls();
  D.DisableControls();
  D.Next();
  D.Next();
  D.EnableControls();
  EXPECT_EQ(link.Changes + link.Scrolls, 0);
  EXPECT_TRUE(D.ControlsDisabled());
  D.EnableControls();
  EXPECT_FALSE(D.ControlsDisabled());
  EXPECT_EQ(link.Changes, 1);  // one change once enabled
  EXPECT_EQ(dataChanges, 1);

  // Field changes reach the link with the field.
  D.Edit();
  link.FieldChanges.clear();
  D.FieldByName("CITY")->SetAsString("Lima");
  // Stops the test here if nothing arrived, since the next line reads the first entry.
  ASSERT_EQ(link.FieldChanges.size(), 1u);
  EXPECT_EQ(link.FieldChanges[0], D.FieldByName("CITY"));
  EXPECT_TRUE(link.Editing());
  D.Post();
  EXPECT_FALSE(link.Editing());

  // A disabled data source looks inactive to its links.
  src.SetEnabled(false);
  // The dataset itself stays open. Enabling the source again brings the link back without
  // reopening.
  EXPECT_FALSE(link.Active());
  src.SetEnabled(true);
  EXPECT_TRUE(link.Active());
}

TEST_F(DataSetTest, FieldValuesAndClearFields) {
  D.Open();
  D.SetRecNo(3);
  EXPECT_EQ(D.FieldValues("NAME").AsString(), "Brown");
  // A list of names gives an array in the same order, while a single name gives the bare value.
  Variant both = D.FieldValues("ID;CITY");
  EXPECT_EQ(both[0].AsInteger(), 3);
  EXPECT_EQ(both[1].AsString(), "Oslo");
  D.Edit();
  D.SetFieldValues("NAME;AMOUNT", VarArrayOf({"B2", 2.5}));
  EXPECT_EQ(D.FieldByName("NAME")->AsString(), "B2");
  // Empties the whole record, including the values set just above. Cancel then brings back the
  // stored Brown, not B2.
  D.ClearFields();
  EXPECT_TRUE(D.FieldByName("NAME")->IsNull());
  EXPECT_TRUE(D.FieldByName("ID")->IsNull());
  D.Cancel();
  EXPECT_EQ(D.FieldByName("NAME")->AsString(), "Brown");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.ClearFields(); }), "Dataset not in edit or insert mode");
}

TEST_F(DataSetTest, OnNewRecordFailureEndsTheInsert) {
  D.Open();
  D.SetRecNo(2);
  D.OnNewRecord = [](TDataSet*) { throw EDatabaseError("no"); };
  // Drops the calls made by opening and positioning, so the InternalCancel found below belongs to
  // the failed insert.
  D.Calls.clear();
  EXPECT_THROW(D.Insert(), EDatabaseError);
  EXPECT_EQ(D.State(), dsBrowse);
  EXPECT_EQ(Id(), 2);
  // The dataset heard that the insert ended, so it holds no half-made record.
  EXPECT_NE(std::find(D.Calls.begin(), D.Calls.end(), "InternalCancel"), D.Calls.end());
}

TEST_F(DataSetTest, FieldDefsWithoutOpening) {
  EXPECT_EQ(D.FieldDefs().Count(), 0);
  // Reads the column definitions while the dataset stays closed; before this call the list is
  // empty.
  D.UpdateFieldDefs();
  ASSERT_EQ(D.FieldDefs().Count(), 4);
  EXPECT_FALSE(D.Active());
  EXPECT_EQ(D.FieldDefs().Find("city")->FieldNo, 3);
  TStringList names;
  D.GetFieldNames(names);
  EXPECT_EQ(names.CommaText(), "ID,NAME,CITY,AMOUNT");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.FieldDefs().Find("x"); }), "Field 'x' not found");
}

TEST_F(DataSetTest, PersistentFieldOfTheWrongTypeRefusesToOpen) {
  TComponent form(nullptr);
  auto* f = new TStringField(&form);
  f->SetFieldName("ID");
  f->SetDataSet(&D);
  // Attaching a string field to an integer column is accepted, and the types are compared when the
  // dataset opens. The failed open leaves it closed.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { D.Open(); }),
            "Type mismatch for field 'ID', expecting: String actual: Integer");
  EXPECT_FALSE(D.Active());
  auto* g = new TStringField(&form);
  g->SetFieldName("ID");
  // Names are compared as the field joins, so the second ID field is refused while the dataset is
  // still closed.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { g->SetDataSet(&D); }), "Duplicate field name 'ID'");
  delete f;  // a field leaves its dataset when it goes
  EXPECT_EQ(D.FieldCount(), 0);
  // No persistent field is left, so the dataset opens with its own fields and the type conflict is
  // gone.
  D.Open();
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { g->SetDataSet(&D); }), "Cannot perform this operation on an open dataset");
}

TEST(DataSetComponentTest, DataSourceForgetsADataSetThatGoes) {
  TComponent owner(nullptr);
  auto* src = new TDataSource(&owner);
  TWindowLink link;
  link.SetDataSource(src);
  {
    // Goes out of scope while it is open and still connected, so its destruction has to clear the
    // source's pointer and make the link inactive.
    TTestDataSet d;
    d.SetColumns({{"A", ftInteger}});
    d.AddRow({1});
    src->SetDataSet(&d);
    d.Open();
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(src->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  // Deleted ahead of its owner, which must not free it again. The link outlives the source and has
  // to drop its pointer too.
  delete src;
  EXPECT_EQ(link.DataSource(), nullptr);
}

}  // namespace

}  // namespace dbdataset_test
