// Date and time format masks: parsing the mask, formatting, reading back, widths.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblDateFormater.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// Flattens the parsed mask into "Element:Text|" pieces, so one string comparison covers the order,
// kind and text of the tokens. Element 26 is literal text: "DD.MM.YYYY" gives three date elements
// with two such tokens between them.
std::string MaskTokens(const std::string& mask) {
  TDateFormater f(mask);
  std::string out;
  for (const TDateFormatToken& t : f.Tokens) out += std::to_string(t.Element) + ":" + t.Text + "|";
  return out;
}

// Dates before 30 December 1899 are negative, and their time of day counts away from zero. 18:00
// on 29 December 1899 is therefore -1 - 0.75 = -1.75; adding the time would give -0.25, which is
// another day.
double Instant(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  double date = EncodeDate(y, m, d), time = EncodeTime(h, n, s, 0);
  return date < 0 ? date - time : date + time;
}

// Uses the platform's FormatDateTime and not TDateFormater, so a formatting error in the class
// under test cannot hide a parsing error.
std::string Show(double dt) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", dt); }

std::string Parse(const std::string& mask, const std::string& text) {
  return Show(TDateFormater(mask).ParseDateText(text));
}

}  // namespace

TEST(DateFormater, MaskParsing) {
  // The longest element that fits is taken at each place: "HH12HHH12H24H" splits into HH12, HH,
  // H12, H24 and H, and "MONTHMONMMM" ends in MM and M. Elements match in either case but keep the
  // mask's spelling. Empty quotes leave a literal with no text, and a quote that is never closed
  // runs to the end of the mask.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DD.MM.YYYY", "10:DD|26:.|6:MM|26:.|0:YYYY|"},
      {"Month yy", "4:Month|26: |1:yy|"},
      {"Date", "14:D|26:ate|"},  // a word meant as text must be quoted
      {"'Date' \"it's\" YEAR", "26:Date|26: |26:it's|26: |2:YEAR|"},
      {"''HH24", "26:|16:HH24|"},
      {"RM DDD DAY DY DW Q", "8:RM|26: |9:DDD|26: |11:DAY|26: |12:DY|26: |13:DW|26: |3:Q|"},
      {"HH12HHH12H24H NNN SSS AMPM", "15:HH12|17:HH|18:H12|19:H24|20:H|26: |21:NN|22:N|26: |23:SS|24:S|26: |25:AMPM|"},
      {"MONTHMONMMM", "4:MONTH|5:MON|6:MM|7:M|"},
      {"x 'open", "26:x |26:open|"},
      {"", ""},
  };
  for (const auto& [mask, tokens] : cases) EXPECT_EQ(MaskTokens(mask), tokens) << mask;
}

TEST(DateFormater, Examples) {
  const double t = Instant(2004, 3, 5, 17, 8, 9);
  EXPECT_EQ(Parse("YYYY-MM-DD HH24:NN:SS", "2004-03-05 17:08:09"), "2004-03-05 17:08:09");
  EXPECT_EQ(TDateFormater("YYYY-MM-DD HH24:NN:SS").FormatDateValue(t), "2004-03-05 17:08:09");
  // DD and MM stand for two places each, so a text with one-digit parts does not fit them; D and M
  // read the same text.
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").ParseDateText("5.3.2004"), EConvertError);
  EXPECT_EQ(Parse("D.M.YYYY", "5.3.2004"), "2004-03-05 00:00:00");
  EXPECT_EQ(Parse("HH12:NN AMPM", "09:30 PM"), "1899-12-30 21:30:00");
  EXPECT_EQ(Parse("HH12:NN AMPM", "09:30 am"), "1899-12-30 09:30:00");
  // The whole message is compared, native error included, which EXPECT_THROW could not do.
  try {
    TDateFormater("HH12:NN AMPM").ParseDateText("09:30 XM");
    ADD_FAILURE() << "no error";
  } catch (const ETblException& e) {
    EXPECT_EQ(e.Message, "AM/PM word expected, but 'XM' found - Native error: 02146");
  }
  // Without year, month and day the date is 30 December 1899.
  EXPECT_EQ(TDateFormater("YYYY").ParseDateText("2004"), 0.0);
  // A quarter supplies a month, but the day is still missing, so the date stays at day zero.
  EXPECT_EQ(TDateFormater("Q/YYYY").ParseDateText("2/2004"), 0.0);
  EXPECT_EQ(Parse("HH24NN", "7 45"), "1899-12-30 07:45:00");  // two places, the second not a digit
  // A piece past the end, a literal skipped without comparing, values that make no date.
  EXPECT_THROW(TDateFormater("YYYY-MM-DD").ParseDateText("2004-03"), EConvertError);
  EXPECT_EQ(Parse("YYYY-MM-DD", "2004x03y05"), "2004-03-05 00:00:00");
  EXPECT_THROW(TDateFormater("YYYY-MM-DD").ParseDateText("2004-13-05"), EConvertError);
  EXPECT_THROW(TDateFormater("HH24:NN").ParseDateText("24:00"), EConvertError);

  // 4 April 2004 is day 31 + 29 + 31 + 4 = 95 of a leap year. DW counts from Monday as 1, so
  // Sunday is 7.
  TDateFormater f("RM DW DDD");
  EXPECT_EQ(f.FormatDateValue(Instant(2004, 4, 4)), "IV 7 95");  // a Sunday in April
  EXPECT_EQ(TDateFormater("HH24").FormatDateValue(Instant(2004, 4, 4, 12)), "12");
  // The quoted Q is text and the bare one is the quarter: September gives (9 - 1) / 3 + 1 = 3.
  EXPECT_EQ(TDateFormater("MONTH MON DAY DY 'Q'Q").FormatDateValue(Instant(2004, 9, 5)), "September Sep Sunday Sun Q3");
  EXPECT_EQ(TDateFormater("YY YYYY").FormatDateValue(Instant(5, 1, 1)), "05 0005");
  // 1 January of year 1 is day -693593, so -700000 falls before the first year that can be shown.
  EXPECT_THROW(TDateFormater("YYYY").FormatDateValue(-700000.0), EConvertError);
  EXPECT_THROW(TDateFormater("YYYY").FormatDateValue(1e300), EConvertError);
}

TEST(DateFormater, Widths) {
  // The width is that of the longest value, not of the mask: 2 + 1 + 9 + 1 + 4 = 17, with nine
  // places for "September".
  EXPECT_EQ(TDateFormater("DD MONTH YYYY").GetFormattedWidth(), 17);
  EXPECT_EQ(TDateFormater("YEAR Q MON DDD DAY").GetFormattedWidth(), 4 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 12);
  // HH24 is four letters in the mask but two digits in the result. The quoted word counts as 4
  // characters although its UTF-8 form has 5 bytes.
  EXPECT_EQ(TDateFormater("HH24:NN AMPM DW 'caf\xc3\xa9'").GetFormattedWidth(), 2 + 1 + 2 + 1 + 2 + 1 + 2 + 1 + 4);
}

// The twelve-hour clock shows 12 at noon and midnight, and reads them back.
TEST(DateFormater, TwelveHourClock) {
  struct Case {
    int Hour;
    const char* Text;
  };
  // The shown hour is (hour + 11) % 12 + 1, so 0 gives 12, 13 gives 1 and 23 gives 11. HH12 and HH
  // pad to two digits, H12 and H do not.
  for (const Case& c : {Case{0, "12 12 12 12 AM 00"}, Case{12, "12 12 12 12 PM 12"}, Case{1, "01 01 1 1 AM 01"},
                        Case{13, "01 01 1 1 PM 13"}, Case{23, "11 11 11 11 PM 23"}}) {
    EXPECT_EQ(TDateFormater("HH12 HH H12 H AMPM HH24").FormatDateValue(Instant(2004, 1, 1, c.Hour)), c.Text);
  }
  EXPECT_EQ(Parse("HH12 AMPM", "12 AM"), "1899-12-30 00:00:00");
  EXPECT_EQ(Parse("HH12 AMPM", "12 PM"), "1899-12-30 12:00:00");
  EXPECT_EQ(Parse("H AMPM", "1 PM"), "1899-12-30 13:00:00");
  EXPECT_EQ(Parse("AMPM HH12:NN", "PM 12:30"), "1899-12-30 12:30:00");  // the word may come first
  // With the AM/PM word the hour must lie in 1 to 12.
  EXPECT_THROW(TDateFormater("HH AMPM").ParseDateText("13 PM"), EConvertError);
}

// The first month of quarter q is 3q - 2.
TEST(DateFormater, QuarterReadsItsFirstMonth) {
  EXPECT_EQ(Parse("Q-YYYY-DD", "1-2004-15"), "2004-01-15 00:00:00");
  EXPECT_EQ(Parse("Q-YYYY-DD", "2-2004-15"), "2004-04-15 00:00:00");
  EXPECT_EQ(Parse("Q-YYYY-DD", "4-2004-15"), "2004-10-15 00:00:00");
}

// A two-digit year takes the century window of the date readers.
TEST(DateFormater, TwoDigitYears) {
  for (int yy = 0; yy <= 99; ++yy) {
    // The expected year comes from StrToDate and not from a fixed table, so the test holds the two
    // readers together wherever their window lies.
    std::string text = (yy < 10 ? "0" : "") + std::to_string(yy) + "-03-05";
    int expected, m, d;
    DecodeDate(StrToDate(text), expected, m, d);
    double got = TDateFormater("YY-MM-DD").ParseDateText(text);
    EXPECT_EQ(GetYearPart(got), expected) << text;
    // Two readers that both left "05" as the year 5 would agree with each other, so the century is
    // checked too.
    EXPECT_GE(expected, 1900);
  }
}

// Names and numerals are read as they stand, not skipped by the mask's length.
TEST(DateFormater, NamesAreRead) {
  // The mask word MONTH has five letters, while the names read here have nine and three. Reading
  // by the mask's length would misplace everything after the name.
  EXPECT_EQ(Parse("DD MONTH YYYY", "05 September 2004"), "2004-09-05 00:00:00");
  EXPECT_EQ(Parse("DD MONTH YYYY", "05 MAY 2004"), "2004-05-05 00:00:00");
  EXPECT_EQ(Parse("MONTH D, YYYY", "june 5, 2004"), "2004-06-05 00:00:00");
  EXPECT_EQ(Parse("DD MON YYYY", "05 sep 2004"), "2004-09-05 00:00:00");
  EXPECT_EQ(Parse("RM/DD/YYYY", "VIII/05/2004"), "2004-08-05 00:00:00");
  EXPECT_EQ(Parse("RM/DD/YYYY", "ix/05/2004"), "2004-09-05 00:00:00");
  // The day name must be a real one but is not compared with the date: 5 September 2004 was a
  // Sunday.
  EXPECT_EQ(Parse("DAY, DD.MM.YYYY", "Wednesday, 05.09.2004"), "2004-09-05 00:00:00");
  EXPECT_EQ(Parse("DY DD.MM.YYYY", "sun 05.09.2004"), "2004-09-05 00:00:00");
  EXPECT_EQ(Parse("DDD/YYYY-MM-DD", "249/2004-09-05"), "2004-09-05 00:00:00");
  // The day of the year is likewise read and dropped; the right number is 249, and month and day
  // decide.
  EXPECT_EQ(Parse("DDD/YYYY-MM-DD", "5/2004-09-05"), "2004-09-05 00:00:00");
  EXPECT_EQ(Parse("DW YYYY-MM-DD", "7 2004-09-05"), "2004-09-05 00:00:00");
  EXPECT_THROW(TDateFormater("DD MONTH YYYY").ParseDateText("05 Brumaire 2004"), EConvertError);
  EXPECT_THROW(TDateFormater("DAY DD").ParseDateText("Someday 05"), EConvertError);
}

TEST(DateFormater, NumericElementsMatchPython) {
  REQUIRE_TOOL("python3");
  std::mt19937 rng(2026);
  // Day numbers of 1 January of year 1 ... 31 December 9999, any millisecond.
  std::uniform_int_distribution<std::int32_t> day(1, 3652059), ms(0, MSecsPerDay - 1);
  // A stamp holds the milliseconds of the day first and the day number second.
  std::vector<TTimeStamp> stamps;
  for (int hour : {0, 11, 12, 23}) stamps.push_back({hour * 3600000, 730000});
  stamps.push_back({0, 1});
  stamps.push_back({MSecsPerDay - 1, 3652059});
  while (stamps.size() < 1500) stamps.push_back({ms(rng), day(rng)});

  std::string input;
  for (const TTimeStamp& ts : stamps) input += std::to_string(ts.Date) + " " + std::to_string(ts.Time) + "\n";
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "in.txt", input);
  // The script prints twenty numbers per line in the order of the elements in the mask below, so
  // the two lists must change together.
  const std::string script =
      "import datetime,sys\n"
      "for line in open(sys.argv[1]):\n"
      "  d,ms=map(int,line.split())\n"
      "  t=datetime.datetime(1,1,1)+datetime.timedelta(days=d-1,milliseconds=ms)\n"
      "  f=[int(x) for x in t.strftime('%Y %m %d %H %M %S %j %u').split()] if t.year>=1000 else "
      "[t.year,t.month,t.day,t.hour,t.minute,t.second,t.timetuple().tm_yday,t.isoweekday()]\n"
      "  Y,m,dd,H,M,S,j,u=f\n"
      "  h12=(H+11)%12+1\n"
      "  print(Y,Y%100,Y,(m-1)//3+1,m,m,j,dd,u,dd,h12,H,h12,h12,H,h12,M,M,S,S)\n";
  testsupport::WriteAll(dir.path() / "oracle.py", script);
  std::string out;
  ASSERT_EQ(testsupport::Run("python3 " + dir.file("oracle.py") + " " + dir.file("in.txt"), &out), 0);

  TDateFormater f("YYYY YY YEAR Q MM M DDD DD DW D HH12 HH24 HH H12 H24 H NN N SS S");
  std::istringstream expected(out);
  for (const TTimeStamp& ts : stamps) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    std::istringstream want(line), got(f.FormatDateValue(TimeStampToDateTime(ts)));
    for (int field = 0; field < 20; ++field) {
      // Unequal start values make a field that is absent on both sides fail. Comparing numbers
      // leaves the zero padding unchecked.
      long a = -1, b = -2;
      want >> a;
      got >> b;
      ASSERT_EQ(b, a) << "field " << field << " of day " << ts.Date << " ms " << ts.Time;
    }
  }
}

TEST(DateFormater, FormatThenParseRoundTrips) {
  std::mt19937 rng(7);
  // The masks stop at seconds, so stamps with milliseconds could not come back unchanged.
  std::uniform_int_distribution<std::int32_t> day(1, 3652059), sec(0, SecsPerDay - 1);
  const int currentYear = GetYearPart(Date());
  const std::vector<std::string> masks = {
      "YYYY-MM-DD HH24:NN:SS",         "DD.MM.YYYY HH12:NN:SS AMPM",
      "D/M/YEAR H:N:S AMPM",           "DAY, DD MONTH YYYY HH:NN:SS AMPM",
      "DY DD MON YYYY H24.NN.SS",      "RM-DD-YYYY DDD DW H12:N:S AMPM",
      "Q YYYY MM DD HH24 NN SS",       "AMPM HH12:NN:SS YYYYMMDD",
      "'on' DD/MM/YY 'at' HH24:NN:SS",
  };
  for (const std::string& mask : masks) {
    SCOPED_TRACE(mask);
    TDateFormater f(mask);
    const bool twoDigitYear = mask.find("YYYY") == std::string::npos && mask.find("YEAR") == std::string::npos;
    std::vector<TTimeStamp> stamps;
    // Noon and midnight, then random instants in whole seconds.
    for (int hour : {0, 12}) stamps.push_back({hour * 3600000, 732000});
    while (stamps.size() < 300) stamps.push_back({sec(rng) * 1000, day(rng)});
    for (TTimeStamp ts : stamps) {
      double dt = TimeStampToDateTime(ts);
      if (twoDigitYear) {
        // Only years the century window gives back.
        int y = GetYearPart(dt);
        // Staying 49 years either side of today avoids the edges of the window. Few random days
        // over 9999 years pass; the fixed day 732000, in February 2005, keeps the mask tested.
        if (y < currentYear - 49 || y > currentYear + 49) continue;
      }
      std::string text = f.FormatDateValue(dt);
      // Compared as whole days and milliseconds, so rounding in the floating-point date does not
      // matter.
      TTimeStamp back = DateTimeToTimeStamp(f.ParseDateText(text));
      ASSERT_EQ(back.Date, ts.Date) << text;
      ASSERT_EQ(back.Time, ts.Time) << text;
    }
  }
}
