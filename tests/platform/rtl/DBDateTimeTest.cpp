/*
 * Checks the conversions between date-times, stamps of day and millisecond, calendar parts and
 * text, and between doubles and text. The tests walk tables of inputs with expected results, then
 * add single checks for refused input and edge cases. In the first test a value goes through a
 * conversion and back through its inverse, so a mismatch may come from either direction. The float
 * test changes the global DecimalSeparator, which the conversions read, and puts it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST(DateTimeTest, TimeStampsAndDateTimes) {
  struct Case {
    int y, m, d, h, n, s, z;
    int day;
    int ms;
  } cases[] = {
      {1, 1, 1, 0, 0, 0, 0, 1, 0},
      {1899, 12, 30, 0, 0, 0, 0, 693594, 0},
      {1899, 12, 29, 6, 0, 0, 0, 693593, 21600000},
      {1970, 1, 1, 12, 0, 0, 0, 719163, 43200000},
      {2000, 2, 29, 23, 59, 59, 999, 730179, 86399999},
      {9999, 12, 31, 0, 0, 0, 1, 3652059, 1},
  };
  for (const Case& c : cases) {
    TDateTime date = EncodeDate(c.y, c.m, c.d);
    TDateTime time = EncodeTime(c.h, c.n, c.s, c.z);
    // Day zero is 1899-12-30. Before it the whole part is negative, but the fraction still counts
    // forward from midnight, so it is subtracted: 06:00 on 1899-12-29 is -1 - 0.25 = -1.25. Adding
    // would give -0.75, which is 18:00 on day zero.
    TDateTime dt = date < 0 ? date - time : date + time;
    TTimeStamp ts = DateTimeToTimeStamp(dt);
    EXPECT_EQ(ts.Date, c.day) << c.y;
    EXPECT_EQ(ts.Time, c.ms) << c.y;
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(ts), dt) << c.y;
    double msecs = TimeStampToMSecs(ts);
    TTimeStamp back = MSecsToTimeStamp(msecs);
    EXPECT_EQ(back.Date, c.day);
    EXPECT_EQ(back.Time, c.ms);
    int y, m, d, h, n, s, z;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
  }
  EXPECT_EQ(MSecsToTimeStamp(1000).Date, 0);  // day 0: no date, and no exception
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
  // 86400000 is one more than 86399999, the last millisecond of a day in the table above.
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{86400000, 5}), EConvertError);
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 19)), 1);  // a Sunday
  // Rounding up to a whole day moves to the next day.
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(2000, 1, 1) + 0.9999999999).Date, 730121);
}

TEST(DateTimeTest, FormatsAndReadsTexts) {
  TDateTime dt = EncodeDate(2004, 3, 7) + EncodeTime(9, 5, 3, 45);
  // An "m" means minutes after an hour and the month elsewhere: "h:m" gives "9:5", "d/m/yy" gives
  // "7-3-04". The slash there stands for the date separator, so it comes out as "-".
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", "2004-03-07"},
      {"d/m/yy", "7-3-04"},
      {"hh:nn:ss.zzz", "09:05:03.045"},
      {"h:m", "9:5"},
      {"dddd d mmmm", "Sunday 7 March"},
      {"ddd mmm", "Sun Mar"},
      {"h:nn am/pm", "9:05 am"},
      {"hh AMPM", "09 AM"},
      {"'at' hh \"o'clock\"", "at 09 o'clock"},
      {"c", "2004-03-07 09:05:03"},
      {"", "2004-03-07 09:05:03"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.text) << c.format;
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 0, 0, 0)), "12 am");
  EXPECT_EQ(FormatDateTime("h a/p", EncodeTime(13, 0, 0, 0)), "1 p");
  // A value at midnight is written without its time part.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2004, 3, 7)), "2004-03-07");

  // Dates are read year first with any of three separators, and a time alone counts from day zero.
  // A lone number such as "12" is neither a date nor a time.
  struct Read {
    const char* text;
    bool ok;
    TDateTime value;
  } reads[] = {
      {"2004-03-07", true, EncodeDate(2004, 3, 7)},
      {"2004/3/7 9:05", true, EncodeDate(2004, 3, 7) + EncodeTime(9, 5, 0, 0)},
      {" 2004.03.07 09:05:03.5 ", true, EncodeDate(2004, 3, 7) + EncodeTime(9, 5, 3, 500)},
      {"12:30", true, EncodeTime(12, 30, 0, 0)},
      {"2:30 pm", true, EncodeTime(14, 30, 0, 0)},
      {"2004-02-30", false, 0},
      {"13:61", false, 0},
      {"2004-03-07 x", false, 0},
      {"", false, 0},
      {"12", false, 0},
  };
  for (const Read& r : reads) {
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDateTime(r.text, v), r.ok) << r.text;
    if (r.ok) {
      // The tolerance of 1e-9 day is under a tenth of a millisecond.
      EXPECT_NEAR(v, r.value, 1e-9) << r.text;
    }
  }
  EXPECT_THROW(StrToDate("2004-03-07 10:00"), EConvertError);
  EXPECT_EQ(StrToTime("23:59:59"), EncodeTime(23, 59, 59, 0));
  try {
    StrToDateTime("soon");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'soon' is not a valid date and time");
  }
}

TEST(FloatTextTest, ShortestTextsAndReading) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {0.1, "0.1"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1.5e-5, "1.5E-5"},
      {1.0 / 3, "0.333333333333333"},
      {-0.0001, "-0.0001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.v), c.text);
    // The reading is compared with the text, not with c.v: one third is cut to 15 digits, so its
    // text no longer names the same double.
    EXPECT_EQ(StrToFloat(c.text), std::stod(c.text)) << c.text;
  }
  EXPECT_EQ(FloatToStrF(2.345, 2), "2.35");
  // A negative value that rounds to zero loses its minus sign.
  EXPECT_EQ(FloatToStrF(-0.001, 2), "0.00");
  double v;
  EXPECT_FALSE(TryStrToFloat("1e", v));
  EXPECT_FALSE(TryStrToFloat("abc", v));
  EXPECT_FALSE(TryStrToFloat("1e999", v));
  EXPECT_TRUE(TryStrToFloat(" +.5 ", v));
  EXPECT_EQ(v, 0.5);
  char saved = DecimalSeparator;
  DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_EQ(StrToFloat("2,5"), 2.5);
  DecimalSeparator = saved;
  try {
    StrToFloat("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'x1' is not a valid floating point value");
  }
}

}  // namespace
