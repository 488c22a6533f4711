/*
 * Tests access to published properties by name and the conversion between doubles or singles and
 * the 80-bit float format. TSample publishes a field of each supported kind; the tests look up its
 * property records, then get and set values through them and compare the result with the fields
 * themselves. Its child classes show how tables are inherited, merged or missing. The Extended80
 * tests work on raw bit patterns, using fixed random seeds so that a failure repeats, and the last
 * one ties the two halves together by sending such values through float properties.
 */
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The ordinals are 0, 1 and 2, so in a set's mask the elements stand for 1, 2 and 4.
PUBLISHED_ENUM(TFruit, frApple, frPear, frPlum)

class TSample : public TPersistent {
public:
  std::string ClassName() const override { return "TSample"; }

  int Count = 0;
  std::uint8_t Small = 0;
  std::int16_t Word16 = 0;
  bool Flag = false;
  char Letter = 'a';
  char16_t WideLetter = u'b';
  TFruit Fruit = frApple;
  TSet<TFruit> Basket;
  float Single = 0;
  double Double = 0;
  long double Extended = 0;
  std::string Text;
  std::u16string WideText;
  // Holds at most four characters; a longer text is cut when it is set through the property.
  ShortString<4> Short;
  TPersistent* Link = nullptr;
  TNotifyEvent OnThing;
  std::int64_t Big = 0;

  const std::string& Caption() const { return caption_; }
  // The added brackets make the setter visible: a property write that bypassed it would store "x"
  // instead of "[x]".
  void SetCaption(const std::string& Value) { caption_ = "[" + Value + "]"; }
  // Computed from the caption and published without a setter, which gives the tests a read-only
  // property.
  int Length() const { return static_cast<int>(caption_.size()); }

  // Nineteen entries, one of them an event. The counts and list positions in
  // ListsFollowTheClassTree depend on this number and on Count being first.
  PUBLISHED(TSample, TPersistent, PUBLISHED_FIELD(Count), PUBLISHED_FIELD(Small), PUBLISHED_FIELD(Word16),
            PUBLISHED_FIELD(Flag), PUBLISHED_FIELD(Letter), PUBLISHED_FIELD(WideLetter), PUBLISHED_FIELD(Fruit),
            PUBLISHED_FIELD(Basket), PUBLISHED_FIELD(Single), PUBLISHED_FIELD(Double), PUBLISHED_FIELD(Extended),
            PUBLISHED_FIELD(Text), PUBLISHED_FIELD(WideText), PUBLISHED_FIELD(Short), PUBLISHED_FIELD(Link),
            PUBLISHED_FIELD(OnThing), PUBLISHED_FIELD(Big), PUBLISHED_PROPERTY(Caption, Caption, SetCaption),
            PUBLISHED_READONLY(Length, Length))

private:
  std::string caption_;
};

// Publishes one property of its own and one again that its ancestor already has.
class TSampleChild : public TSample {
public:
  std::string ClassName() const override { return "TSampleChild"; }
  int Extra = 0;
  // Count is already in TSample's table; naming it again must replace the inherited entry, not add
  // a second one.
  PUBLISHED(TSampleChild, TSample, PUBLISHED_FIELD(Extra), PUBLISHED_FIELD(Count))
};

// A class without a table of its own reports its nearest ancestor's.
class TSilentChild : public TSample {};

// Keeps the order of the list, so comparing the result checks order as well as content.
std::vector<std::string> Names(const TPropList& List) {
  std::vector<std::string> names;
  for (PPropInfo p : List) names.push_back(p->Name);
  return names;
}

// OrdinalSize is the width in bytes for integers, characters, enumerations and sets, and 0 for
// kinds that are not ordinals.
TEST(TypInfo, KindsAndOrdinalSizes) {
  TSample s;
  struct Case {
    const char* Name;
    TTypeKind Kind;
    int Size;
  };
  const Case cases[] = {
      {"Count", tkInteger, 4},    {"Small", tkInteger, 1},    {"Word16", tkInteger, 2},    {"Flag", tkEnumeration, 1},
      {"Letter", tkChar, 1},      {"WideLetter", tkWChar, 2}, {"Fruit", tkEnumeration, 1}, {"Basket", tkSet, 1},
      {"Single", tkFloat, 0},     {"Double", tkFloat, 0},     {"Extended", tkFloat, 0},    {"Text", tkLString, 0},
      {"WideText", tkWString, 0}, {"Short", tkString, 0},     {"Link", tkClass, 0},        {"OnThing", tkMethod, 0},
      {"Big", tkInt64, 8},        {"Caption", tkLString, 0},  {"Length", tkInteger, 4},
  };
  for (const Case& c : cases) {
    PPropInfo p = GetPropInfo(&s, c.Name);
    // ASSERT, because the next lines dereference the record.
    ASSERT_NE(p, nullptr) << c.Name;
    EXPECT_EQ(p->PropType->Kind, c.Kind) << c.Name;
    EXPECT_EQ(OrdinalSize(p), c.Size) << c.Name;
  }
  EXPECT_EQ(GetPropInfo(&s, "Single")->PropType->FloatType, ftSingle);
  EXPECT_EQ(GetPropInfo(&s, "Double")->PropType->FloatType, ftDouble);
  EXPECT_EQ(GetPropInfo(&s, "Extended")->PropType->FloatType, ftExtended);
  EXPECT_EQ(GetPropInfo(&s, "Short")->PropType->MaxLength, 4);
  EXPECT_EQ(GetPropInfo(&s, "Flag")->PropType->Name, "Boolean");
  EXPECT_EQ(GetPropInfo(&s, "Fruit")->PropType->EnumNames, (std::vector<std::string>{"frApple", "frPear", "frPlum"}));
  // Compares addresses: the set refers to the very same type record as the enumeration property,
  // not to an equal copy.
  EXPECT_EQ(GetPropInfo(&s, "Basket")->PropType->CompType, GetPropInfo(&s, "Fruit")->PropType);
  EXPECT_EQ(GetPropInfo(&s, "OnThing")->PropType->Name, "TNotifyEvent");
}

// TSample's 19 properties plus Extra make 20, since the repeated Count adds none. Inherited
// entries come first and the child's own last.
TEST(TypInfo, ListsFollowTheClassTree) {
  TSampleChild c;
  TPropList all = GetPropList(&c);
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all[0]->Name, "Count");
  EXPECT_EQ(all[0]->Owner, &TSampleChild::StaticClassInfo());  // published again: one entry, ancestor's place
  EXPECT_EQ(all.back()->Name, "Extra");

  // The final argument asks for sorting by name; in table order Caption would come after Text and
  // WideText. Short is missing because its kind is tkString, not tkLString.
  EXPECT_EQ(Names(GetPropList(&c, TTypeKinds{tkLString, tkWString}, true)),
            (std::vector<std::string>{"Caption", "Text", "WideText"}));
  // OnThing is the one method; the other 19 of the 20 entries are properties.
  EXPECT_EQ(GetPropCount(&c, tkMethods), 1);
  EXPECT_EQ(GetPropCount(&c, tkProperties), 19);

  TSilentChild silent;
  EXPECT_EQ(GetClassInfo(&silent), &TSample::StaticClassInfo());
  TStringList plain;  // a persistent class that publishes nothing
  EXPECT_TRUE(GetPropList(&plain).empty());
  EXPECT_EQ(GetClassInfo(nullptr), nullptr);

  // Names are matched without regard to case. An unknown name gives a null record here, whereas
  // the functions that take a name and fetch a value raise.
  EXPECT_NE(GetPropInfo(&c, "cOuNt"), nullptr);
  EXPECT_EQ(GetPropInfo(&c, "Missing"), nullptr);
  EXPECT_THROW(GetOrdProp(&c, "Missing"), EPropertyError);
  EXPECT_TRUE(IsPublishedProp(&c, "extra"));
  EXPECT_TRUE(PropIsType(&c, "Fruit", tkEnumeration));
}

TEST(TypInfo, ComponentPublishesNameAndTag) {
  TComponent owner(nullptr);
  TPropList list = GetPropList(&owner);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Name", "Tag"}));
  EXPECT_EQ(list[1]->PropType->Kind, tkInteger);
  EXPECT_EQ(OrdinalSize(list[1]), 4);
  SetStrProp(&owner, "Name", "Main");
  SetOrdProp(&owner, "Tag", -7);
  EXPECT_EQ(owner.Name(), "Main");
  EXPECT_EQ(owner.Tag(), -7);
  EXPECT_EQ(GetOrdProp(&owner, "Tag"), -7);
  // The write goes through the component's own name check, so its exception type comes out and not
  // one of the property errors.
  EXPECT_THROW(SetStrProp(&owner, "Name", "not an identifier"), EComponentError);
}

// Integers are cut to the width of the property: 0x1FF keeps its low byte 0xFF, and 0x18000 keeps
// 0x8000, which is -32768 as a signed 16-bit value.
TEST(TypInfo, OrdinalsKeepTheirTypesBits) {
  TSample s;
  SetOrdProp(&s, "Small", 0x1FF);
  EXPECT_EQ(s.Small, 0xFF);
  SetOrdProp(&s, "Small", -1);
  EXPECT_EQ(s.Small, 0xFF);
  SetOrdProp(&s, "Word16", 0x18000);
  EXPECT_EQ(s.Word16, -32768);
  SetOrdProp(&s, "Count", -5);
  EXPECT_EQ(GetOrdProp(&s, "Count"), -5);
  SetOrdProp(&s, "Big", std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(s.Big, std::numeric_limits<std::int64_t>::min());

  // A Boolean only ever holds true or false.
  for (std::int64_t v : {2, -1, 255, 256}) {
    // Reset each time, so that a write which did nothing cannot pass. 256 is the telling value:
    // its low byte is zero, and plain truncation would make it false.
    s.Flag = false;
    SetOrdProp(&s, "Flag", v);
    EXPECT_TRUE(s.Flag) << v;
    EXPECT_EQ(GetOrdProp(&s, "Flag"), 1);
  }
  SetOrdProp(&s, "Flag", 0);
  EXPECT_FALSE(s.Flag);

  // An enumeration refuses values it has no name for and keeps its value.
  s.Fruit = frPear;
  // Valid ordinals are 0 to 2, so 3 and -1 lie just outside on either side.
  EXPECT_THROW(SetOrdProp(&s, "Fruit", 3), EPropertyConvertError);
  EXPECT_THROW(SetOrdProp(&s, "Fruit", -1), EPropertyConvertError);
  EXPECT_EQ(s.Fruit, frPear);
  SetEnumProp(&s, "Fruit", "FRPLUM");
  EXPECT_EQ(s.Fruit, frPlum);
  EXPECT_EQ(GetEnumProp(&s, "Fruit"), "frPlum");
  EXPECT_THROW(SetEnumProp(&s, "Fruit", "frKiwi"), EPropertyConvertError);

  // Sets travel as their bit mask; bits without an element are dropped.
  SetOrdProp(&s, "Basket", 0xFF);
  // 0xFF masked with the three existing elements leaves 7.
  EXPECT_EQ(s.Basket, (TSet<TFruit>{frApple, frPear, frPlum}));
  SetSetProp(&s, "Basket", "[frPear, frplum]");
  // frPear is 2 and frPlum is 4, together 6. The text form is read without regard to case or
  // blanks and is written in the declared spelling without blanks.
  EXPECT_EQ(GetOrdProp(&s, "Basket"), 6);
  EXPECT_EQ(GetSetProp(&s, "Basket"), "[frPear,frPlum]");
  EXPECT_THROW(SetSetProp(&s, "Basket", "[frKiwi]"), EPropertyConvertError);

  SetOrdProp(&s, "Letter", 'Z');
  EXPECT_EQ(s.Letter, 'Z');
  SetOrdProp(&s, "WideLetter", 0x20AC);
  EXPECT_EQ(s.WideLetter, u'\u20AC');

  EXPECT_THROW(SetOrdProp(&s, "Length", 1), EPropertyError);  // read-only
  EXPECT_THROW(SetOrdProp(&s, "Text", 1), EPropertyConvertError);
}

// Narrow strings are UTF-8 and wide ones UTF-16, and each property can be read and written through
// either kind of function, which converts as needed. An integer property is refused, not turned
// into text.
TEST(TypInfo, StringsOfEveryWidth) {
  TSample s;
  SetStrProp(&s, "WideText", "Gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(s.WideText, u"Gr\u00FC\u00DF");
  SetWideStrProp(&s, "Text", u"\u65E5\u672C");
  EXPECT_EQ(s.Text, "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(GetWideStrProp(&s, "Text"), u"\u65E5\u672C");
  SetStrProp(&s, "Short", "abcdef");
  EXPECT_EQ(GetStrProp(&s, "Short"), "abcd");
  SetStrProp(&s, "Caption", "x");  // through the setter
  EXPECT_EQ(GetStrProp(&s, "Caption"), "[x]");
  EXPECT_EQ(GetOrdProp(&s, "Length"), 3);
  EXPECT_THROW(GetStrProp(&s, "Count"), EPropertyConvertError);
}

TEST(TypInfo, ObjectsAndEvents) {
  TSample s, other;
  TStringList strings;
  // Link takes a TPersistent. TStringList is one and is accepted; TList is not, so the write
  // raises and Link keeps its null.
  SetObjectProp(&s, "Link", &strings);
  EXPECT_EQ(GetObjectProp(&s, "Link"), &strings);
  SetObjectProp(&s, "Link", nullptr);
  EXPECT_EQ(s.Link, nullptr);
  TList notPersistent;
  EXPECT_THROW(SetObjectProp(&s, "Link", &notPersistent), EPropertyConvertError);
  EXPECT_EQ(s.Link, nullptr);

  // Events travel in a std::any that must hold exactly a TNotifyEvent. An empty any clears the
  // event, and other contents such as the integer 42 are refused.
  PPropInfo ev = GetPropInfo(&s, "OnThing");
  EXPECT_FALSE(IsMethodAssigned(&s, ev));
  TObject* seen = nullptr;
  SetMethodProp(&s, ev, std::any(TNotifyEvent([&](TObject* Sender) { seen = Sender; })));
  ASSERT_TRUE(IsMethodAssigned(&s, ev));
  // Calls the handler that was read back, with another object as the sender, to prove that it is
  // the one stored above.
  std::any_cast<TNotifyEvent>(GetMethodProp(&s, ev))(&other);
  EXPECT_EQ(seen, &other);
  EXPECT_THROW(SetMethodProp(&s, ev, std::any(42)), EPropertyConvertError);
  SetMethodProp(&s, ev, std::any());
  EXPECT_FALSE(s.OnThing);

  // A property of one class does not apply to an object of another.
  TComponent c(nullptr);
  // The record belongs to TSample, and its accessors would misread a TComponent, so the class of
  // the object is checked first.
  EXPECT_THROW(GetOrdProp(&c, GetPropInfo(&s, "Count")), EPropertyError);
}

// ---------------------------------------------------------------------------------
// The 80-bit form

std::uint64_t Bits(double d) {
  std::uint64_t b;
  // Copying the bytes gives the raw pattern. Comparing patterns tells -0.0 from 0.0 and lets NaNs
  // be compared, neither of which == on doubles does.
  std::memcpy(&b, &d, 8);
  return b;
}
double FromBits(std::uint64_t b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}

// The format has a 64-bit significand whose top bit is the written-out leading 1, then 15 exponent
// bits biased by 16383 and the sign in bit 15 of the last two bytes. So 1.0 has exponent 0x3FFF,
// and -2.0 has 0x4000 plus the sign, 0xC000. The smallest double, 2^-1074, becomes a normal number
// here: 16383 - 1074 = 15309 = 0x3BCD.
TEST(Extended80, KnownEncodings) {
  struct Case {
    double Value;
    std::uint64_t Significand;
    unsigned SignExponent;
  };
  const Case cases[] = {
      {1.0, 0x8000000000000000, 0x3FFF},
      {-2.0, 0x8000000000000000, 0xC000},
      {0.1, 0xCCCCCCCCCCCCD000, 0x3FFB},
      {0.0, 0, 0},
      {-0.0, 0, 0x8000},
      {std::numeric_limits<double>::infinity(), 0x8000000000000000, 0x7FFF},
      {std::numeric_limits<double>::denorm_min(), 0x8000000000000000, 0x3BCD},  // 2^-1074
  };
  for (const Case& c : cases) {
    TExtended80 e = DoubleToExtended80(c.Value);
    std::uint64_t sig;
    std::memcpy(&sig, e.Bytes, 8);  // little-endian host
    EXPECT_EQ(sig, c.Significand) << c.Value;
    // The exponent word is stored low byte first, like the significand.
    EXPECT_EQ(e.Bytes[8] | (e.Bytes[9] << 8), static_cast<int>(c.SignExponent)) << c.Value;
    EXPECT_EQ(Bits(Extended80ToDouble(e)), Bits(c.Value));
  }
}

// The fixed patterns are the edges: a signalling and a quiet NaN with payload, the largest
// subnormal, the smallest normal, the largest finite value and the smallest negative subnormal.
// Random patterns follow.
TEST(Extended80, DoublesAndSinglesRoundTripBitForBit) {
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> patterns = {0x7FF0000000000001,  // signalling NaN
                                         0xFFF8000000000123, 0x000FFFFFFFFFFFFF, 0x0010000000000000,
                                         0x7FEFFFFFFFFFFFFF, 0x8000000000000001};
  for (int i = 0; i < 20000; ++i) patterns.push_back(rng());
  for (std::uint64_t b : patterns) {
    TExtended80 e = DoubleToExtended80(FromBits(b));
    ASSERT_EQ(Bits(Extended80ToDouble(e)), b) << std::hex << b;
    // Where the machine has the 80-bit type its own conversion agrees (NaNs aside,
    // which it may quieten).
    if (std::numeric_limits<long double>::digits == 64 && !std::isnan(FromBits(b))) {
      ASSERT_EQ(e, ExtendedToBytes(static_cast<long double>(FromBits(b)))) << std::hex << b;
    }
  }
  // The same for singles; 32 random bits also produce NaNs and subnormals, so the comparison is
  // again made on the bits.
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = static_cast<std::uint32_t>(rng());
    float f;
    std::memcpy(&f, &b, 4);
    float back = Extended80ToSingle(SingleToExtended80(f));
    std::uint32_t bb;
    std::memcpy(&bb, &back, 4);
    ASSERT_EQ(bb, b) << std::hex << b;
  }
}

// The processor's own narrowing serves as the reference, so the test needs a long double with a
// 64-bit significand. Going to a double drops 11 bits for a normal result.
TEST(Extended80, NarrowingRoundsToNearestEven) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 80-bit long double here";
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50000; ++i) {
    TExtended80 e;
    // The top bit is forced on because a normal number in this format must have it.
    std::uint64_t sig = rng() | (std::uint64_t{1} << 63);
    std::memcpy(e.Bytes, &sig, 8);
    // Exponents around the double range, its subnormals and beyond.
    unsigned exp = 16383 - 1100 + static_cast<unsigned>(rng() % 2250);
    // The exponent runs from -1100 to 1149 without the bias, so results underflow to zero at one
    // end and overflow to infinity at the other.
    unsigned se = exp | ((rng() & 1) ? 0x8000u : 0u);
    e.Bytes[8] = static_cast<std::uint8_t>(se);
    e.Bytes[9] = static_cast<std::uint8_t>(se >> 8);
    long double v = BytesToExtended(e);
    ASSERT_EQ(Bits(Extended80ToDouble(e)), Bits(static_cast<double>(v))) << i;
    float f = Extended80ToSingle(e), hf = static_cast<float>(v);
    // Bytes are compared, so a zero with the wrong sign is noticed.
    ASSERT_EQ(std::memcmp(&f, &hf, 4), 0) << i;
  }
}

// Writes ten arbitrary bytes to the property and expects the same ten back, including patterns
// that are not ordinary numbers.
TEST(Extended80, FloatPropertiesKeepEveryBit) {
  TSample s;
  PPropInfo ext = GetPropInfo(&s, "Extended");
  std::mt19937_64 rng(3);
  for (int i = 0; i < 1000; ++i) {
    TExtended80 e;
    std::uint64_t sig = rng();
    std::memcpy(e.Bytes, &sig, 8);
    unsigned se = static_cast<unsigned>(rng() & 0xFFFF);
    e.Bytes[8] = static_cast<std::uint8_t>(se);
    e.Bytes[9] = static_cast<std::uint8_t>(se >> 8);
    // Where long double is not the 80-bit type the field cannot hold all bits, so the value is
    // first reduced to one that a double represents exactly.
    if (std::numeric_limits<long double>::digits != 64) e = DoubleToExtended80(Extended80ToDouble(e));
    SetFloatProp80(&s, ext, e);
    ASSERT_EQ(GetFloatProp80(&s, ext), e) << i;
  }
  SetFloatProp(&s, "Double", 0.1L);
  EXPECT_EQ(s.Double, 0.1);
  SetFloatProp(&s, "Single", 1.5L);
  EXPECT_EQ(GetFloatProp(&s, "Single"), 1.5L);
  // A signalling NaN turns quiet if it passes through ordinary floating-point conversion, which
  // would change its bits. The field is zeroed in between so that the final check sees only what
  // the write stored.
  s.Double = FromBits(0x7FF0000000000001);
  TExtended80 snan = GetFloatProp80(&s, GetPropInfo(&s, "Double"));
  s.Double = 0;
  SetFloatProp80(&s, GetPropInfo(&s, "Double"), snan);
  EXPECT_EQ(Bits(s.Double), 0x7FF0000000000001u);
}

}  // namespace
