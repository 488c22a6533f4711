/*
 * Exercises conversion, failure and comparison of Variant values. A table runs each kind through
 * its type tag, text and number; the failing conversions go through a lambda that turns the
 * exception into its message, so the exact wording can be compared. The last test covers array
 * bounds, element access and equality between values of different kinds.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Variants.h"

namespace {

TEST(VariantTest, KindsAndConversions) {
  struct Case {
    Variant v;
    TVarType type;
    std::string text;
    // Currency keeps four decimals, so 1.23456 is expected back as 1.2346. A date counts days from
    // 1899-12-30, which makes 2000-01-02 day 36527.
    double number;
  } cases[] = {
      {Variant(42), varInteger, "42", 42},
      {Variant(-7LL), varInt64, "-7", -7},
      {Variant::Smallint(-3), varSmallint, "-3", -3},
      {Variant::Word(65535), varWord, "65535", 65535},
      {Variant(2.5), varDouble, "2.5", 2.5},
      {Variant::Currency(1.23456), varCurrency, "1.2346", 1.2346},
      {Variant(true), varBoolean, "True", 1},
      {Variant("12.5"), varString, "12.5", 12.5},
      {Variant(u"8"), varOleStr, "8", 8},
      {Variant::Date(EncodeDate(2000, 1, 2)), varDate, "2000-01-02", 36527},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.type) << c.text;
    EXPECT_EQ(c.v.AsString(), c.text);
    EXPECT_DOUBLE_EQ(c.v.AsDouble(), c.number) << c.text;
    EXPECT_EQ(VarToStr(c.v), c.text);
  }
  EXPECT_EQ(Variant("13").AsInteger(), 13);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // to the even neighbour
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  // Noon is half a day, hence 36527 + 0.5.
  EXPECT_EQ(Variant("2000-01-02 12:00").AsDateTime(), 36527.5);
  EXPECT_EQ(Variant().AsInteger(), 0);
  // The bytes C3 A4 are the UTF-8 form of U+00E4, so narrow text must be decoded as UTF-8.
  EXPECT_EQ(Variant(std::string("\xc3\xa4")).AsWideString(), u"\u00e4");
}

TEST(VariantTest, FailedConversionsRaise) {
  auto message = [](auto f) {
    try {
      f();
    } catch (const EVariantTypeCastError& e) {
      return e.Message;
    }
    return std::string("(no exception)");
  };
  EXPECT_EQ(message([] { Null().AsInteger(); }), "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(message([] { Variant("abc").AsDouble(); }),
            "Could not convert variant of type (String) into type (Double)");
  // 5e9 is beyond the 32-bit maximum of 2147483647; the conversion must raise, not wrap.
  EXPECT_EQ(message([] { Variant(5e9).AsInteger(); }),
            "Could not convert variant of type (Double) into type (Integer)");
  EXPECT_EQ(message([] { Null().AsString(); }), "Could not convert variant of type (Null) into type (String)");
  // VarToStr turns Null into empty text where AsString raises.
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_THROW(Variant(1)[0], EVariantError);
}

TEST(VariantTest, ArraysAndEquality) {
  Variant a = VarArrayOf({1, "two", Null()});
  ASSERT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_EQ(a[1].AsString(), "two");
  EXPECT_TRUE(VarIsNull(a[2]));
  EXPECT_THROW(a[3], EVariantError);
  // Indexing yields the element itself, so the assignment changes the array.
  a[0] = Variant(10);
  EXPECT_EQ(a[0].AsInteger(), 10);

  EXPECT_TRUE(Variant(2) == Variant(2.0));
  EXPECT_TRUE(Variant::Word(7) == Variant(7LL));
  EXPECT_TRUE(Null() == Null());
  EXPECT_FALSE(Null() == Variant(0));
  EXPECT_FALSE(Variant() == Null());
  EXPECT_TRUE(Variant("x") == Variant(u"x"));
  // Text that is no number compares unequal and does not raise.
  EXPECT_FALSE(Variant("x") == Variant(1));
  EXPECT_TRUE(VarArrayOf({1, 2}) == VarArrayOf({1, 2.0}));
}

}  // namespace
