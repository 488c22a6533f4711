// The framework's date-time value (days since 30 December 1899 with the time of day
// as the fraction), its time stamp (day number from 1 January of year 1 and
// milliseconds of the day), and their conversions and texts. Pure conversions (any
// thread) that raise EConvertError where a value cannot be one; the separators, formats
// and names below are process-wide settings, read by every thread and changed only at
// start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

struct TTimeStamp {
  std::int32_t Time = 0;  // milliseconds since midnight
  std::int32_t Date = 0;  // day 1 = 1 January of year 1
};

// The native buffer form of date and time fields: a date field keeps the day number,
// a time field the milliseconds of the day, a date-time field the milliseconds since
// the start of day 0 as a double.
union TDateTimeRec {
  std::int32_t Date;
  std::int32_t Time;
  double DateTime;
};

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 1 January of year 1 to 30 December 1899 (day 0 of TDateTime) plus one.
inline constexpr int DateDelta = 693594;

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
// EConvertError "'<time>.<date>' is not a valid timestamp" for a negative time, a
// time of a day or more, or a day number below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
double TimeStampToMSecs(const TTimeStamp& TimeStamp);
// Raises nothing: a value below one day's milliseconds gives day 0, which callers
// read as "no date".
TTimeStamp MSecsToTimeStamp(double MSecs);

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
int DayOfWeek(TDateTime Date);  // 1 = Sunday

TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day now

// Text forms. The process-wide settings follow the framework's names; the defaults
// are ISO-like and the same on every machine.
extern char DateSeparator;  // '-'
extern char TimeSeparator;  // ':'
extern std::string ShortDateFormat;  // "yyyy/mm/dd" ('/' prints DateSeparator)
extern std::string LongTimeFormat;  // "hh:nn:ss" (':' prints TimeSeparator)
// The locale's names: months from January, days from Sunday; the morning and
// afternoon designators ("AM", "PM").
extern std::array<std::string, 12> ShortMonthNames;
extern std::array<std::string, 12> LongMonthNames;
extern std::array<std::string, 7> ShortDayNames;
extern std::array<std::string, 7> LongDayNames;
extern std::string TimeAMString;
extern std::string TimePMString;

// Format codes: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm
// ampm c / :, and text in single or double quotes printed as it stands.
std::string FormatDateTime(std::string_view Format, TDateTime DateTime);
std::string DateToStr(TDateTime Date);
std::string TimeToStr(TDateTime Time);
// The date, and the time after a blank unless it is midnight.
std::string DateTimeToStr(TDateTime DateTime);

// A year written with two digits, taken within the fifty years either side of the
// current year (the rule the date readers below apply).
int ExpandTwoDigitYear(int Year);

// Dates are read in the order of ShortDateFormat's y, m and d with DateSeparator
// (or '/', '-', '.'); a two-digit year is taken within the century around now.
// Times are h[:n[:s[.z]]] with an optional AM/PM. Failures raise EConvertError
// "'<text>' is not a valid date", "... time", "... date and time".
bool TryStrToDate(std::string_view S, TDateTime& Value);
bool TryStrToTime(std::string_view S, TDateTime& Value);
bool TryStrToDateTime(std::string_view S, TDateTime& Value);
TDateTime StrToDate(std::string_view S);
TDateTime StrToTime(std::string_view S);
TDateTime StrToDateTime(std::string_view S);
