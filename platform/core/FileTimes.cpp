// Conversions between FILETIME, SYSTEMTIME, local time and DOS dates by calendar arithmetic,
// without the C library's time zone state.
#include "platform/core/FileTimes.h"

#include <time.h>

#include "platform/core/Errors.h"

namespace {

// Time is carried as signed 64-bit counts of 100-ns ticks since 1601, and each conversion unpacks
// its input to such a count, does arithmetic on it and packs the result. Calendar work splits the
// count into whole days, handled by the two civil-date helpers, and a remainder within the day.
// DOS dates go through the SYSTEMTIME conversions, which hold the range checks. Nothing is kept
// between calls.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDays = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year: January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before a March-based month come from (153 * month + 2) / 5: 0 for March, 31 for April, 61
  // for May. For 1970-01-01 this gives 306, and the function returns 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil with the same 400-year eras of 146097 days. Day 0 gives era 4, year of era
// 369 and March-based month 10, hence 1970-01-01.
void CivilFromDays(std::int64_t z, std::int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that the division by 365 does not run ahead of the
  // real year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<std::int64_t>(yoe) + era * 400 + (*month <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, since it indexes the table; SystemTimeToFileTime tests it before
// calling.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The zone's offset from UTC now, in 100-ns ticks.
std::int64_t CurrentBiasTicks() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is positive east of UTC: two hours ahead is 7200 s, or 72,000,000,000 ticks, added
  // to get local time and subtracted to get UTC.
  return static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

std::int64_t NowTicks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return core::FileTimeToTicks(core::TimespecToFileTime(ts));
}

}  // namespace

namespace core {

FILETIME TimespecToFileTime(const timespec& ts) {
  return TicksToFileTime(kUnixEpochTicks + static_cast<std::int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100);
}

timespec FileTimeToTimespec(const FILETIME& t) {
  std::int64_t ticks = FileTimeToTicks(t) - kUnixEpochTicks;
  std::int64_t sec = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  // Division truncates toward zero, but tv_nsec may not be negative. One tick before 1970 thus
  // becomes second -1 with 999999900 ns.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --sec;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

}  // namespace core

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (time) *time = core::TicksToFileTime(NowTicks());
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = core::TicksToFileTime(core::FileTimeToTicks(*utc) + CurrentBiasTicks());
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *utc = core::TicksToFileTime(core::FileTimeToTicks(*local) - CurrentBiasTicks());
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system) {
  // A set top bit would make the signed tick count negative, which the day and remainder split
  // below does not handle.
  if (!time || !system || (time->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t ticks = core::FileTimeToTicks(*time);
  std::int64_t days = ticks / kTicksPerDay;
  std::int64_t inDay = ticks % kTicksPerDay;
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days - kEpochDays, &year, &month, &day);
  system->wYear = static_cast<WORD>(year);
  system->wMonth = static_cast<WORD>(month);
  system->wDay = static_cast<WORD>(day);
  system->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  system->wHour = static_cast<WORD>(inDay / (kTicksPerSecond * 3600));
  system->wMinute = static_cast<WORD>(inDay / (kTicksPerSecond * 60) % 60);
  system->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
  // A millisecond is 10000 ticks; the finer part is dropped, so a round trip through SYSTEMTIME
  // can lose it.
  system->wMilliseconds = static_cast<WORD>(inDay / 10000 % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* s, FILETIME* time) {
  // The month test stands before DaysInMonth, whose table index depends on it.
  if (!s || !time || s->wYear < 1601 || s->wYear > 30827 || s->wMonth < 1 || s->wMonth > 12 || s->wDay < 1 ||
      s->wDay > DaysInMonth(s->wYear, s->wMonth) || s->wHour > 23 || s->wMinute > 59 || s->wSecond > 59 ||
      s->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t days = DaysFromCivil(s->wYear, s->wMonth, s->wDay) + kEpochDays;
  std::int64_t ticks = days * kTicksPerDay + ((s->wHour * 60 + s->wMinute) * 60 + s->wSecond) * kTicksPerSecond +
      static_cast<std::int64_t>(s->wMilliseconds) * 10000;
  *time = core::TicksToFileTime(ticks);
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* fatDate, WORD* fatTime) {
  SYSTEMTIME s;
  if (!fatDate || !fatTime || !FileTimeToSystemTime(time, &s)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The seven year bits hold 0..127, hence 1980..2107. For example, 2024-05-17 13:45:31 packs to
  // 0x58B1 and 0x6DAF, with 31 seconds stored as 15.
  if (s.wYear < 1980 || s.wYear > 2107) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fatDate = static_cast<WORD>(((s.wYear - 1980) << 9) | (s.wMonth << 5) | s.wDay);
  *fatTime = static_cast<WORD>((s.wHour << 11) | (s.wMinute << 5) | (s.wSecond / 2));
  return TRUE;
}

// Bit fields can hold impossible values, such as month 0 or 62 seconds; SystemTimeToFileTime
// rejects them and sets the error.
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* time) {
  SYSTEMTIME s;
  s.wYear = static_cast<WORD>(1980 + (fatDate >> 9));
  s.wMonth = static_cast<WORD>((fatDate >> 5) & 0x0F);
  s.wDay = static_cast<WORD>(fatDate & 0x1F);
  s.wHour = static_cast<WORD>(fatTime >> 11);
  s.wMinute = static_cast<WORD>((fatTime >> 5) & 0x3F);
  s.wSecond = static_cast<WORD>((fatTime & 0x1F) * 2);
  return SystemTimeToFileTime(&s, time);
}

// Compares as unsigned, so a time with the top bit set sorts last. Both pointers must be valid.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  std::uint64_t x = static_cast<std::uint64_t>(core::FileTimeToTicks(*a));
  std::uint64_t y = static_cast<std::uint64_t>(core::FileTimeToTicks(*b));
  return x < y ? -1 : x > y ? 1 : 0;
}
