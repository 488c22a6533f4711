// The wide string lists of the tag library and of the themed controls as form
// properties of a component.
#include <gtest/gtest.h>

#include "hue/HueUnicodeStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "tags/Unicode.h"
#include "tests/support/FormStreams.h"

namespace {

using testsupport::ReadFormStream;
using testsupport::WriteFormStream;

// A minimal component with one list of each kind. Both properties are published without a setter,
// so loading has to fill the lists the holder already has.
class THolder : public TComponent {
public:
  explicit THolder(TComponent* AOwner = nullptr) : TComponent(AOwner) {
    // The pointers only alias the member lists below, which live and die with the holder, so
    // nothing is deleted through them.
    Items = &items_;
    Lines = &lines_;
  }
  std::string ClassName() const override { return "THolder"; }
  TWideStringList* Items;
  THueWideStringList* Lines;
  TWideStringList* GetItems() const { return Items; }
  THueWideStringList* GetLines() const { return Lines; }
  PUBLISHED(THolder, TComponent, PUBLISHED_READONLY(Items, GetItems), PUBLISHED_READONLY(Lines, GetLines))

private:
  TWideStringList items_;
  THueWideStringList lines_;
};

// One length byte, then the text, so S must stay within 255 bytes: "ab" becomes 02 61 62. Serves
// for names and for the body of a short string value.
std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }

// A wide string value: type 18, 32-bit count of code units, UTF-16LE units.
std::string WStr(std::u16string_view S) {
  std::string b = "\x12";
  std::uint32_t n = static_cast<std::uint32_t>(S.size());
  for (int i = 0; i < 4; ++i) b += static_cast<char>(n >> (8 * i));
  for (char16_t c : S) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

// Signature, class name and component name. A holder whose written bytes are compared with this
// must be named "H" first.
const std::string Head = std::string("TPF0") + Str("THolder") + Str("H");

TEST(WideListStreaming, LayoutOfBothProperties) {
  THolder h;
  h.SetName("H");
  h.Items->Add(u"A\u00E9");
  h.Items->Add(u"");
  h.Lines->Add(u"\u65E5");
  // 01 opens a list and 00 closes it. The last two zeros end the property list and the list of
  // child components. Items comes first, as in the PUBLISHED line.
  const std::string expected = Head + Str("Items.WideStrings") + '\x01' + WStr(u"A\u00E9") + WStr(u"") + '\x00' +
      Str("Lines.Strings") + '\x01' + WStr(u"\u65E5") + '\x00' + '\x00' + '\x00';
  EXPECT_EQ(WriteFormStream(&h), expected);

  THolder r;
  // Old entries show that reading replaces the contents instead of appending: the counts below
  // would otherwise be one higher.
  r.Items->Add(u"old");
  r.Lines->Add(u"old");
  ReadFormStream(expected, &r);
  ASSERT_EQ(r.Items->Count(), 2);
  EXPECT_EQ(r.Items->Strings(0), u"A\u00E9");
  EXPECT_EQ(r.Items->Strings(1), u"");
  ASSERT_EQ(r.Lines->Count(), 1);
  EXPECT_EQ(r.Lines->Strings(0), u"\u65E5");

  // Empty lists are not written.
  THolder empty;
  empty.SetName("H");
  EXPECT_EQ(WriteFormStream(&empty), Head + '\x00' + '\x00');
}

TEST(WideListStreaming, EightBitEntriesAreWidened) {
  // Short (6) and long (12) strings hold UTF-8 text; both lists take them.
  const std::string entries = std::string("\x06") + Str("ab") + std::string("\x0C\x03\x00\x00\x00", 5) + "\xE2\x82\xAC";
  THolder r;
  // Lines also gets a wide entry after the 8-bit ones, so one list may mix the value types.
  ReadFormStream(Head + Str("Items.WideStrings") + '\x01' + entries + '\x00' + Str("Lines.Strings") + '\x01' + entries +
                     WStr(u"w") + '\x00' + '\x00' + '\x00',
                 &r);
  ASSERT_EQ(r.Items->Count(), 2);
  EXPECT_EQ(r.Items->Strings(1), u"\u20AC");
  ASSERT_EQ(r.Lines->Count(), 3);
  EXPECT_EQ(r.Lines->Strings(0), u"ab");
  EXPECT_EQ(r.Lines->Strings(1), u"\u20AC");
  EXPECT_EQ(r.Lines->Strings(2), u"w");
}

TEST(WideListStreaming, OtherValueTypesAreRefused) {
  THolder r;
  try {
    // The entry 02 05 is an 8-bit integer, 5, where a string is expected.
    ReadFormStream(Head + Str("Lines.Strings") + '\x01' + '\x02' + '\x05' + '\x00' + '\x00' + '\x00', &r);
    ADD_FAILURE() << "an integer entry was accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Error while reading wide strings list");
  }
  // The exception must not leave an update open on the list.
  EXPECT_EQ(r.Lines->UpdateCount(), 0);
  EXPECT_THROW(
      ReadFormStream(Head + Str("Items.WideStrings") + '\x01' + '\x02' + '\x05' + '\x00' + '\x00' + '\x00', &r),
      EReadError);
}

TEST(WideListStreaming, AncestorLinesDecide) {
  THolder ancestor, h;
  h.SetName("H");
  for (THolder* x : {&ancestor, &h}) {
    x->Items->Add(u"same");
    x->Lines->Add(u"same");
  }
  // The lists are not empty here, but they equal the ancestor's, so neither is written.
  EXPECT_EQ(WriteFormStream(&h, &ancestor), Head + '\x00' + '\x00');
  h.Items->Add(u"more");
  h.Lines->Add(u"more");
  const std::string bytes = WriteFormStream(&h, &ancestor);
  EXPECT_NE(bytes.find(Str("Items.WideStrings")), std::string::npos);
  EXPECT_NE(bytes.find(Str("Lines.Strings")), std::string::npos);
}

}  // namespace
