/*
 * Checks the conversions between file times, calendar dates, DOS date and time words, and local
 * time. Most tests run a table of known values forwards, compare the raw result and convert it
 * back. Dates that don't exist or that the target format can't hold must be refused. The local
 * time test sets the process's time zone and removes it again at its end.
 */
#include "platform/core/FileTimes.h"

#include <gtest/gtest.h>

namespace {

// The day of the week stays 0, so the conversion to a file time must work without it. The tests
// compare the computed weekday separately.
SYSTEMTIME Date(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

TEST(FileTimes, CalendarConversions) {
  struct Case {
    std::int64_t ticks;
    SYSTEMTIME time;
    WORD dayOfWeek;
  };
  // Ticks are 100 ns steps since 1601: 1970 lies 11,644,473,600 seconds later, times ten million.
  // In the 2004 row the 123 ms show as the final 1230000.
  const Case cases[] = {
      {0, Date(1601, 1, 1), 1},  // a Monday
      {116444736000000000LL, Date(1970, 1, 1), 4},  // a Thursday
      {126393264000000000LL, Date(2001, 7, 11, 12, 0, 0), 3},
      {127224864001230000LL, Date(2004, 2, 29, 0, 0, 0, 123), 0},
      {2650467743999990000LL, Date(9999, 12, 31, 23, 59, 59, 999), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ(core::FileTimeToTicks(ft), c.ticks);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
  FILETIME ft;
  // In turn: no leap year, before the first representable year, month 13, day 0 and hour 24.
  for (SYSTEMTIME bad :
       {Date(2003, 2, 29), Date(1600, 12, 31), Date(2000, 13, 1), Date(2000, 1, 0), Date(2000, 1, 1, 24)})
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(FileTimes, DosDateTimeRoundTrip) {
  struct Case {
    SYSTEMTIME time;
    WORD date, clock;
    WORD secondsBack;  // DOS times keep even seconds
  };
  // For 29 February 2004 the date word is 24 << 9 | 2 << 5 | 29 = 0x305D, with years counted from
  // 1980. The clock word is 13 << 11 | 45 << 5 | 29 = 0x6DBD; second 59 halves to 29 and returns
  // as 58.
  const Case cases[] = {
      {Date(1980, 1, 1), 0x0021, 0x0000, 0},
      {Date(2004, 2, 29, 13, 45, 58), 0x305D, 0x6DBD, 58},
      {Date(2004, 2, 29, 13, 45, 59, 999), 0x305D, 0x6DBD, 58},
      {Date(2107, 12, 31, 23, 59, 58), 0xFF9F, 0xBF7D, 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    WORD date = 0, clock = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &clock));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(clock, c.clock);
    FILETIME back;
    ASSERT_TRUE(DosDateTimeToFileTime(date, clock, &back));
    SYSTEMTIME s;
    ASSERT_TRUE(FileTimeToSystemTime(&back, &s));
    EXPECT_EQ(s.wYear, c.time.wYear);
    EXPECT_EQ(s.wDay, c.time.wDay);
    EXPECT_EQ(s.wMinute, c.time.wMinute);
    EXPECT_EQ(s.wSecond, c.secondsBack);
    EXPECT_EQ(s.wMilliseconds, 0);
  }
  FILETIME ft;
  WORD date, clock;
  // Just outside both ends: seven bits of year reach from 1980 to 2107.
  for (SYSTEMTIME outside : {Date(1979, 12, 31, 23, 59, 59), Date(2108, 1, 1)}) {
    ASSERT_TRUE(SystemTimeToFileTime(&outside, &ft));
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &clock));
  }
  EXPECT_FALSE(DosDateTimeToFileTime(0x0000, 0, &ft));  // month 0
  EXPECT_FALSE(DosDateTimeToFileTime(0x0021, 0xC000, &ft));  // hour 24
}

TEST(FileTimes, LocalTimeIsAnExactInverse) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  SYSTEMTIME s = Date(2010, 6, 15, 10, 30, 0);
  FILETIME utc, local, back;
  ASSERT_TRUE(SystemTimeToFileTime(&s, &utc));
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(CompareFileTime(&utc, &back), 0);
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  // The offset compared is today's, not that of June 2010. Both directions use this one offset,
  // which is what makes them exact inverses. In winter it is -5 hours, or -180,000,000,000 ticks.
  EXPECT_EQ(core::FileTimeToTicks(local) - core::FileTimeToTicks(utc),
            static_cast<std::int64_t>(t.tm_gmtoff) * 10'000'000);
  // With a zero offset, conversions that did nothing would pass too.
  EXPECT_NE(t.tm_gmtoff, 0);
  unsetenv("TZ");
  tzset();
}

}  // namespace
