// File times: 100-ns FILETIME values, calendar SYSTEMTIME records, local time and the
// 2-second DOS date/time of FAT directories and archives.
// Pure conversions over the caller's records (any thread); they report a value out of
// range by a FALSE result, never by raising.
#pragma once

#include <ctime>

#include "platform/core/WinTypes.h"

// The current time as a FILETIME (UTC) and as calendar records.
void GetSystemTimeAsFileTime(FILETIME* time);

// Local time is taken with the zone's current offset from UTC (daylight saving time
// included when it is in force now), so the two conversions are exact inverses.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// Calendar conversions; a SYSTEMTIME outside 1601..30827 or with an impossible date
// gives FALSE (ERROR_INVALID_PARAMETER). wDayOfWeek is ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* time);

// DOS date (bits 15-9 year since 1980, 8-5 month, 4-0 day) and time (15-11 hours,
// 10-5 minutes, 4-0 seconds / 2). Years before 1980 or after 2107 give FALSE; the
// seconds are rounded down to an even number.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* fatDate, WORD* fatTime);
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* time);

LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace core {

// 100-ns ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;

inline std::int64_t FileTimeToTicks(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}
inline FILETIME TicksToFileTime(std::int64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
  t.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return t;
}
FILETIME TimespecToFileTime(const timespec& ts);
timespec FileTimeToTimespec(const FILETIME& t);

}  // namespace core
