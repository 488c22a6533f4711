/*
 * Checks that component trees survive the binary form stream, and that damaged streams are refused
 * with a definite error. A test fills a component, WriteFormStream turns it into bytes, and these
 * are compared with a hand-built string or read back by ReadFormStream into a second component
 * whose fields are then compared. TWidget carries the broad cases, while TNotedHolder and
 * TLongNamed isolate nested defined properties and long names. Str builds the length-prefixed
 * names from which expected and damaged streams are put together. The collection test uses no
 * stream and looks at item order and change notices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "tests/support/FormStreams.h"

namespace {

using testsupport::ReadFormStream;
using testsupport::WriteFormStream;

// Values of this type are streamed by name, so the names are part of the expected bytes. alLeft is
// deliberately absent from the list here: a bad-stream case below relies on it being unknown.
PUBLISHED_ENUM(TAlign, alNone, alTop, alBottom)

class TFont : public TPersistent {
public:
  std::string ClassName() const override { return "TFont"; }
  std::string Name = "Tahoma";
  int Size = 8;
  PUBLISHED(TFont, TPersistent, PUBLISHED_FIELD(Name), PUBLISHED_FIELD(Size))
};

// The inherited constructor takes the collection, which lets the factory lambdas below create an
// item with its collection already known.
class TColumn : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "TColumn"; }
  std::string Caption;
  int Width = 0;
  PUBLISHED(TColumn, TCollectionItem, PUBLISHED_FIELD(Caption), PUBLISHED_FIELD(Width))
};

// A component with a value of every kind, a nested object, a collection, a reference
// to another component and a value it streams itself.
class TWidget : public TComponent {
public:
  // Columns gets the factory it uses to make items, both on Add and while a stream is read. Font
  // and ColumnsRef are pointed at members of this same object, so they stay valid exactly as long
  // as the widget does and need no delete.
  explicit TWidget(TComponent* AOwner) : TComponent(AOwner), Columns([](TCollection* c) { return new TColumn(c); }) {
    Font = &font_;
    ColumnsRef = &Columns;
  }
  std::string ClassName() const override { return "TWidget"; }

  int Left = 0;
  std::int64_t Big = 0;
  std::uint8_t Small = 0;
  bool Visible = false;
  char Accel = 'a';
  char16_t WideAccel = u'a';
  TAlign Align = alNone;
  TSet<TAlign> Anchors;
  float Ratio = 0;
  double Scale = 0;
  long double Precise = 0;
  std::string Caption;
  std::u16string Hint;
  TFont* Font;
  // Points at the member Columns and is what GetColumns hands out, so the published property and
  // the tests' direct use of Columns reach the same collection.
  TCollection* ColumnsRef;
  TComponent* Partner = nullptr;
  TNotifyEvent OnClick;
  std::string Blob;  // streamed as the binary property "Blob"
  int LoadedCalls = 0;

  // The order of this list is the order of the values in the stream, and ComponentLayout spells
  // that order out byte by byte; moving an entry changes its expected string. Font and Columns
  // have a getter but no setter, so reading fills the objects the widget already has instead of
  // replacing them.
  PUBLISHED(TWidget, TComponent, PUBLISHED_FIELD(Left), PUBLISHED_FIELD(Big), PUBLISHED_FIELD(Small),
            PUBLISHED_FIELD(Visible), PUBLISHED_FIELD(Accel), PUBLISHED_FIELD(WideAccel), PUBLISHED_FIELD(Align),
            PUBLISHED_FIELD(Anchors), PUBLISHED_FIELD(Ratio), PUBLISHED_FIELD(Scale), PUBLISHED_FIELD(Precise),
            PUBLISHED_FIELD(Caption), PUBLISHED_FIELD(Hint), PUBLISHED_READONLY(Font, GetFont),
            PUBLISHED_READONLY(Columns, GetColumns), PUBLISHED_FIELD(Partner), PUBLISHED_FIELD(OnClick))

  TFont* GetFont() const { return Font; }
  TCollection* GetColumns() const { return ColumnsRef; }
  TCollection Columns;

protected:
  // The last argument decides whether the property is written: an empty Blob leaves no trace in
  // the stream, which is why ComponentLayout expects no such name.
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineBinaryProperty(
        "Blob",
        [this](TStream& S) {
          // The string must have its full size before ReadBuffer copies into its storage; the
          // stream passed in holds just this property's bytes, so its size is the length.
          Blob.assign(static_cast<std::size_t>(S.Size()), '\0');
          S.ReadBuffer(Blob.data(), S.Size());
        },
        [this](TStream& S) { S.WriteBuffer(Blob.data(), static_cast<std::int64_t>(Blob.size())); }, !Blob.empty());
  }
  // Counts the calls so that the round trip can require exactly one per widget, whether the widget
  // existed before reading or was made by the reader.
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCalls;
  }

private:
  TFont font_;
};

// Short string as the stream stores it: one length byte, then the characters, so "Main" becomes 04
// 4D 61 69 6E. The length is cut to one byte, so S must not exceed 255 bytes.
std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }

// Pins the exact bytes. Left = 300 is 0x012C, which needs two bytes and appears low byte first as
// 2C 01 after type byte 03, while Size = 9 fits in one byte after type 02. The wide character is
// written as a string: a four-byte count of 1, then 61 00. Its literal is split before the 'a'
// because a hex escape would otherwise swallow that letter as another digit, and the explicit
// length 6 keeps the embedded zeros. The three closing zeros end the collection, the property list
// and the child list.
TEST(Streaming, ComponentLayout) {
  TWidget w(nullptr);
  w.SetName("Main");
  w.Left = 300;
  w.Visible = true;
  w.Align = alBottom;
  w.Caption = "Hi";
  w.Font->Size = 9;
  // Defaults: Tag 0, empty strings, zero floats and no collection items are left out;
  // other ordinals, the nested object's values and the collection are written.
  std::string expected = std::string("TPF0") + Str("TWidget") + Str("Main") + Str("Left") + '\x03' +
      std::string("\x2C\x01", 2) + Str("Big") + '\x02' + '\x00' + Str("Small") + '\x02' + '\x00' + Str("Visible") +
      '\x09' + Str("Accel") + '\x06' + Str("a") + Str("WideAccel") + '\x12' +
      std::string("\x01\x00\x00\x00"
                  "a\x00",
                  6) +
      Str("Align") + '\x07' + Str("alBottom") + Str("Anchors") + '\x0B' + '\x00' + Str("Caption") + '\x06' + Str("Hi") +
      Str("Font.Name") + '\x06' + Str("Tahoma") + Str("Font.Size") + '\x02' + '\x09' + Str("Columns") + '\x0E' +
      '\x00' + '\x00' + '\x00';
  EXPECT_EQ(WriteFormStream(&w), expected);
}

// Uses values at the edges of their types, so that a wrong width, sign or length shows up as a
// changed value after reading.
TEST(Streaming, EveryKindRoundTrips) {
  TComponent owner(nullptr);
  owner.SetName("Form");
  auto* w = new TWidget(&owner);
  w->SetName("W1");
  auto* other = new TWidget(&owner);
  other->SetName("W2");
  // Below -32768, so a 16-bit integer cannot hold it.
  w->Left = -70000;
  w->Big = std::numeric_limits<std::int64_t>::min();
  w->Small = 255;
  w->Visible = true;
  w->Accel = '&';
  w->WideAccel = u'\u00E9';
  w->Align = alTop;
  w->Anchors = {alNone, alBottom};
  w->Ratio = 1.0f / 3;
  w->Scale = -0.1;
  w->Precise = 1.0L / 3;
  // 300 characters are more than a single length byte can count, so the short string form cannot
  // be used.
  w->Caption = std::string(300, 'x');  // a long string
  w->Hint = u"\u65E5\u672C";
  w->Font->Name = "DejaVu Sans";
  static_cast<TColumn*>(w->Columns.Add())->Caption = "A";
  auto* c2 = static_cast<TColumn*>(w->Columns.Add());
  c2->Caption = "B";
  c2->Width = 120;
  // W1 comes before W2 in the stream, so this name refers to a component that does not exist yet
  // when it is read; the link can be set only after W2 has been made. W2's own Partner points back
  // at the root, which is found under the name Form.
  w->Partner = other;
  // The explicit length matters: built from a plain C string, the leading zero byte would end the
  // text at once and Blob would be empty.
  w->Blob = std::string("\x00\x01\xFF", 3);
  other->Partner = &owner;
  std::string bytes = WriteFormStream(&owner);

  // The target already owns a W1 but no W2. The reader has to fill the existing W1 and make W2
  // through the registered class; the count of 2 checked below shows that W1 was not made a second
  // time.
  TComponent copy(nullptr);
  auto* r1 = new TWidget(&copy);
  r1->SetName("W1");
  RegisterClass("TWidget", [](TComponent* Owner) { return new TWidget(Owner); });  // W2 is made
  ReadFormStream(bytes, &copy);
  // The registration is shared by the whole process, so it is taken back before the checks, where
  // an ASSERT could leave the test early.
  UnRegisterClass("TWidget");
  EXPECT_EQ(copy.Name(), "Form");
  ASSERT_EQ(copy.ComponentCount(), 2);
  auto* r2 = dynamic_cast<TWidget*>(copy.FindComponent("W2"));
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r1->Left, -70000);
  EXPECT_EQ(r1->Big, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r1->Small, 255);
  EXPECT_TRUE(r1->Visible);
  EXPECT_EQ(r1->Accel, '&');
  EXPECT_EQ(r1->WideAccel, u'\u00E9');
  EXPECT_EQ(r1->Align, alTop);
  // The extra parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(r1->Anchors, (TSet<TAlign>{alNone, alBottom}));
  // Exact comparison is intended for the floats: a third has no finite binary form, so a value
  // narrowed on the way would differ in its last bits.
  EXPECT_EQ(r1->Ratio, 1.0f / 3);
  EXPECT_EQ(r1->Scale, -0.1);
  EXPECT_EQ(r1->Precise, 1.0L / 3);
  EXPECT_EQ(r1->Caption, std::string(300, 'x'));
  EXPECT_EQ(r1->Hint, u"\u65E5\u672C");
  EXPECT_EQ(r1->Font->Name, "DejaVu Sans");
  ASSERT_EQ(r1->Columns.Count(), 2);
  EXPECT_EQ(static_cast<TColumn*>(r1->Columns.Items(1))->Caption, "B");
  EXPECT_EQ(static_cast<TColumn*>(r1->Columns.Items(1))->Width, 120);
  EXPECT_EQ(r1->Partner, r2);
  EXPECT_EQ(r2->Partner, &copy);
  EXPECT_EQ(r1->Blob, std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(r1->LoadedCalls, 1);
  EXPECT_EQ(r2->LoadedCalls, 1);
  // Both flags are set during reading and must be gone afterwards, or the component would go on
  // behaving as if it were still being loaded.
  EXPECT_FALSE(r1->ComponentState().Contains(csLoading));
  EXPECT_FALSE(r1->ComponentState().Contains(csReading));
}

// With an ancestor set, the comparison is made against its values instead of the defaults. Left =
// 5 would normally be written, but the ancestor also has 5, so it is left out; Align differs
// (alTop against alNone) and is written. The searches include the length byte, so they match a
// property name and not a stray piece of text.
TEST(Streaming, AncestorDecidesWhatIsWritten) {
  TWidget ancestor(nullptr), w(nullptr);
  ancestor.Left = 5;
  w.Left = 5;
  w.Caption = "x";
  ancestor.Caption = "x";
  w.Align = alTop;
  TStringStream s;
  TWriter writer(s);
  // Has to precede WriteRootComponent, which does the comparing.
  writer.SetAncestor(&ancestor);
  writer.WriteRootComponent(&w);
  const std::string& bytes = s.DataString();
  EXPECT_EQ(bytes.find(Str("Left")), std::string::npos);
  EXPECT_EQ(bytes.find(Str("Caption")), std::string::npos);
  EXPECT_NE(bytes.find(Str("Align") + '\x07' + Str("alTop")), std::string::npos);
}

// Three groups: each proper prefix of a good stream, hand-built streams with one defect and an
// exact message, and a child whose class is not registered.
TEST(Streaming, BadStreamsRaiseReadErrors) {
  TWidget w(nullptr);
  w.SetName("Main");
  w.Caption = "Hello";
  w.Blob = "data";
  const std::string good = WriteFormStream(&w);
  // Every truncation fails cleanly.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // A fresh target per attempt, since a failed read may already have set some properties. The
    // flag check makes sure that the loading state is cleared on the error path too.
    TWidget r(nullptr);
    EXPECT_THROW(ReadFormStream(good.substr(0, n), &r), EStreamError) << n;
    EXPECT_FALSE(r.ComponentState().Contains(csLoading)) << n;
  }
  // Bytes is a std::string because the cases contain zero bytes, which would end a C string.
  struct Case {
    std::string Bytes;
    const char* Message;
  };
  // Valid start of a stream up to the component's name. The cases append one property and the
  // zeros that end the property and child lists, so the defect under test is the first thing that
  // can fail.
  const std::string head = std::string("TPF0") + Str("TWidget") + Str("Main");
  const Case cases[] = {
      {"XPF0", "Invalid stream format"},
      {head + Str("Nothing") + '\x02' + '\x01' + '\x00' + '\x00', "Property Nothing does not exist"},
      {head + Str("Font.Nothing") + '\x02' + '\x01' + '\x00' + '\x00', "Property Font.Nothing does not exist"},
      {head + Str("Align") + '\x07' + Str("alLeft") + '\x00' + '\x00', "Invalid property value"},
      {head + Str("Left") + '\x06' + Str("1") + '\x00' + '\x00', "Invalid property value"},
      {head + Str("Caption") + '\x0C' + std::string("\xFF\xFF\xFF\x7F", 4) + '\x00', "Stream read error"},
      {head + Str("Hint") + '\x12' + std::string("\x00\x00\x00\x80", 4) + '\x00', "Stream read error"},
      {head + Str("Left") + '\x63' + '\x00' + '\x00', "Invalid property value"},
      {head + Str("Partner") + '\x07' + Str("Ghost") + '\x00' + '\x00', "Invalid property value: no component Ghost"},
  };
  // The two length cases announce far more data than follows: FF FF FF 7F is a count of
  // 2147483647. 00 00 00 80 is 0x80000000, negative as a signed 32-bit number and zero if doubled
  // to a byte count in 32 bits; it must still end in a read error.
  for (const Case& c : cases) {
    TWidget r(nullptr);
    try {
      ReadFormStream(c.Bytes, &r);
      ADD_FAILURE() << c.Message;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
  }
  // A child of an unknown class cannot be made.
  const std::string child = head + '\x00' + Str("TGhost") + Str("G") + '\x00' + '\x00' + '\x00';
  // The target owns no component named G, so the reader has to create one and needs the class
  // TGhost.
  TWidget r(nullptr);
  EXPECT_THROW(ReadFormStream(child, &r), EClassNotFound);
}

TEST(Collections, ItemsJoinLeaveAndCopy) {
  int updates = 0;
  // Update is the collection's change hook; the override counts through a pointer to the local
  // counter, which is declared first and therefore outlives coll.
  struct TCounted : TCollection {
    int* Updates;
    explicit TCounted(int* U) : TCollection([](TCollection* c) { return new TColumn(c); }), Updates(U) {}
    void Update(TCollectionItem*) override { ++*Updates; }
  } coll(&updates);
  auto* a = static_cast<TColumn*>(coll.Add());
  auto* b = static_cast<TColumn*>(coll.Add());
  a->Caption = "a";
  b->Caption = "b";
  // One notice per Add. Assigning the captions in between adds none, because they are plain
  // fields.
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(coll.FindItemID(b->ID()), b);
  // Order after each step: b, a after the move; b, c, a after Insert(1); b, a again after
  // Delete(1). Index 2 is then just past the end and raises.
  b->SetIndex(0);
  EXPECT_EQ(coll.Items(0), b);
  TCollectionItem* c = coll.Insert(1);
  EXPECT_EQ(c->Index(), 1);
  coll.Delete(1);
  EXPECT_EQ(coll.Count(), 2);
  EXPECT_THROW(coll.Items(2), EListError);
  delete a;  // leaves its collection
  EXPECT_EQ(coll.Count(), 1);

  TCollection copy([](TCollection* c) { return new TColumn(c); });
  EXPECT_THROW(copy.Assign(&coll), EConvertError);  // TColumn has no Assign of its own
  // Changes between BeginUpdate and EndUpdate are held back: Clear and Add together yield a single
  // notice, and it comes at EndUpdate.
  updates = 0;
  coll.BeginUpdate();
  coll.Clear();
  coll.Add();
  EXPECT_EQ(updates, 0);
  coll.EndUpdate();
  EXPECT_EQ(updates, 1);
}

}  // namespace

namespace {

// An item that keeps a value of its own, and a component that streams a collection of
// them as a defined property: reading the items' own values must not make the outer
// property look unread.
class TNoted : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "TNoted"; }
  std::string Note;
  // Note is left out of the table on purpose, so DefineProperties is its only way into the stream.
  PUBLISHED(TNoted, TCollectionItem)

protected:
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineProperty(
        "Note", [this](TReader& R) { Note = R.ReadString(); }, [this](TWriter& W) { W.WriteString(Note); },
        !Note.empty());
  }
};

// The inner ReadCollection runs while the outer property "Items" is still being read, so the
// items' DefineProperties calls are nested inside the holder's own.
class TNotedHolder : public TComponent {
public:
  explicit TNotedHolder(TComponent* AOwner) : TComponent(AOwner), Items([](TCollection* c) { return new TNoted(c); }) {}
  std::string ClassName() const override { return "TNotedHolder"; }
  PUBLISHED(TNotedHolder, TComponent)
  TCollection Items;

protected:
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineProperty(
        "Items", [this](TReader& R) { R.ReadCollection(&Items); }, [this](TWriter& W) { W.WriteCollection(&Items); },
        Items.Count() > 0);
  }
};

}  // namespace

// Two items are needed: the second is read correctly only if the reader is still in step after the
// first item's defined property.
TEST(Streaming, DefinedPropertyHoldingItemsWithDefinedProperties) {
  TNotedHolder a(nullptr);
  static_cast<TNoted*>(a.Items.Add())->Note = "first";
  static_cast<TNoted*>(a.Items.Add())->Note = "second";
  TNotedHolder b(nullptr);
  ReadFormStream(WriteFormStream(&a), &b);
  ASSERT_EQ(b.Items.Count(), 2);
  EXPECT_EQ(static_cast<TNoted*>(b.Items.Items(1))->Note, "second");
}

namespace {

// Names of 21 characters and more: their length byte exceeds every value type.
class TLongNamed : public TComponent {
public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TLongNamed"; }
  // Short name as a contrast to the two long ones, of 22 and 28 characters, whose length bytes are
  // 0x16 and 0x1C.
  int ShortOne = 0;
  int AnIntegerWithALongName = 0;
  bool AndAFlagWithAnEvenLongerName = false;
  PUBLISHED(TLongNamed, TComponent, PUBLISHED_FIELD(ShortOne), PUBLISHED_FIELD(AnIntegerWithALongName),
            PUBLISHED_FIELD(AndAFlagWithAnEvenLongerName))
};

}  // namespace

// The reader meets a length byte where a property list continues; if it took a large one for
// something other than a name, the fields after ShortOne would keep their zero values.
TEST(Streaming, LongPropertyNamesRoundTrip) {
  TLongNamed a(nullptr);
  a.ShortOne = 1;
  a.AnIntegerWithALongName = 22;
  a.AndAFlagWithAnEvenLongerName = true;
  TLongNamed b(nullptr);
  ReadFormStream(WriteFormStream(&a), &b);
  EXPECT_EQ(b.ShortOne, 1);
  EXPECT_EQ(b.AnIntegerWithALongName, 22);
  EXPECT_TRUE(b.AndAFlagWithAnEvenLongerName);
}
