// TDateTime's encoding and decoding, formatting by pattern and scanning of date and time text by
// the locale's settings.
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

// Turns TDateTime values into text by letter patterns and scans such text back, with the calendar
// arithmetic beneath both. Decoding goes through TTimeStamp, a day number plus the milliseconds
// since midnight, which is split into fields and printed one letter run at a time. Scanning
// gathers plain numbers and leaves it to TryEncodeDate and TryEncodeTime to reject impossible
// ones. The variables below steer both directions and are read afresh on each call without a lock,
// so change them only while no other thread formats or scans.
char DateSeparator = '-';
char TimeSeparator = ':';
// A '/' stands for DateSeparator, so with these defaults 5 March 2024 prints as "2024-03-05". The
// order of y, m and d also tells ScanDate how to read a date.
std::string ShortDateFormat = "yyyy/mm/dd";
std::string LongTimeFormat = "hh:nn:ss";
std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
std::array<std::string, 12> LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, to match DayOfWeek(...) - 1.
std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
// Printed only for the "ampm" marker; "am/pm" and "a/p" print fixed letters, and ScanTime accepts
// the fixed "am" and "pm".
std::string TimeAMString = "AM";
std::string TimePMString = "PM";

namespace {

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last. For 1 January 1970, y = 1969, era = 4, yoe = 369, doy = 306 and doe = 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. On the last day of an era, doe = 146096 gives
  // 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it would be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0, so 10 and 11 are January and February, which fall in the next
  // calendar year; hence the 1 added to y below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Day 1 of the time stamp is 1 January of year 1.
constexpr std::int64_t UnixDayOfDay1 = -719162;

// A value longer than width is kept whole, not cut.
std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Only s is folded, so what must be in lower case. The position at must not exceed s.size(), or
// the unsigned subtraction would wrap and the loop read past the end.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view what) {
  if (s.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    char a = s[at + i], b = what[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The marker usually stands after the hour it affects, so the whole format is searched before
// anything is printed. Quoted text is skipped: a literal "am/pm" does not switch the clock.
bool UsesTwelveHours(std::string_view f) {
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (f[i] == '"' || f[i] == '\'') {
      quote = f[i];
      continue;
    }
    if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) return true;
  }
  return false;
}

// The fields of one time stamp as a format walk reads them.
struct TDateFields {
  int Year, Month, Day, Hour, Min, Sec, MSec;
  bool Twelve;  // the format shows a 12-hour clock
};

// Declared ahead because "c" and a run of five or more d call back into it with depth + 1.
void AppendFormatted(std::string& out, std::string_view f, TDateTime dt, int depth);

// An "am/pm", "a/p" or "ampm" marker at f[i]: appended, i moved past it, true. The case
// of the first letter chooses the case of the first two forms.
bool AppendDayHalf(std::string& out, std::string_view f, std::size_t& i, int hour) {
  const char c = f[i];
  const bool pm = hour >= 12;
  if (StartsWithNoCase(f, i, "am/pm")) {
    if (c == 'A') out += pm ? "PM" : "AM";
    else out += pm ? "pm" : "am";
    i += 5;
    return true;
  }
  if (StartsWithNoCase(f, i, "a/p")) {
    out += pm ? (c == 'A' ? "P" : "p") : (c == 'A' ? "A" : "a");
    i += 3;
    return true;
  }
  if (StartsWithNoCase(f, i, "ampm")) {
    out += pm ? TimePMString : TimeAMString;
    i += 4;
    return true;
  }
  return false;
}

// "c": the short date, then the long time unless the time is midnight. Nesting stops at
// two levels, so a format that names itself ends.
void AppendWholeDateTime(std::string& out, TDateTime dt, const TDateFields& t, int depth) {
  if (depth >= 2) return;
  AppendFormatted(out, ShortDateFormat, dt, depth + 1);
  if (t.Hour || t.Min || t.Sec || t.MSec) {
    out += ' ';
    AppendFormatted(out, LongTimeFormat, dt, depth + 1);
  }
}

// A run of n letters lc (y, d, m, h, n, s or z). An "m" run of one or two right after an
// hour is the minute.
void AppendDateTimeField(std::string& out, char lc, std::size_t n, TDateTime dt, const TDateFields& t, int depth,
                         bool afterHour) {
  switch (lc) {
    case 'y': out += n <= 2 ? Pad(t.Year % 100, 2) : Pad(t.Year, 4); break;
    // One or two letters give the number, three or four the day's name, five or more the short
    // date, under the same depth limit as "c".
    case 'd':
      if (n == 1) out += std::to_string(t.Day);
      else if (n == 2) out += Pad(t.Day, 2);
      else if (n == 3) out += ShortDayNames[DayOfWeek(dt) - 1];
      else if (n == 4) out += LongDayNames[DayOfWeek(dt) - 1];
      else if (depth < 2) AppendFormatted(out, ShortDateFormat, dt, depth + 1);
      break;
    case 'm':
      if (afterHour && n <= 2) out += n == 1 ? std::to_string(t.Min) : Pad(t.Min, 2);
      else if (n == 1) out += std::to_string(t.Month);
      else if (n == 2) out += Pad(t.Month, 2);
      else out += n == 3 ? ShortMonthNames[t.Month - 1] : LongMonthNames[t.Month - 1];
      break;
    case 'h': {
      int h = t.Hour;
      // Hours 0 and 12 both show as 12, and 15 shows as 3.
      if (t.Twelve) {
        h %= 12;
        if (h == 0) h = 12;
      }
      out += n == 1 ? std::to_string(h) : Pad(h, 2);
      break;
    }
    case 'n': out += n == 1 ? std::to_string(t.Min) : Pad(t.Min, 2); break;
    case 's': out += n == 1 ? std::to_string(t.Sec) : Pad(t.Sec, 2); break;
    // Fewer than three letters print the plain number, so 5 ms is "5" with "z" and "005" with
    // "zzz".
    case 'z': out += n < 3 ? std::to_string(t.MSec) : Pad(t.MSec, 3); break;
    default: break;
  }
}

void AppendFormatted(std::string& out, std::string_view f, TDateTime dt, int depth) {
  TDateFields t{};
  // Both calls round to the millisecond in the same way, so a time just short of midnight that
  // rounds up shows the next day together with 00:00, not the old day.
  DecodeDate(dt, t.Year, t.Month, t.Day);
  DecodeTime(dt, t.Hour, t.Min, t.Sec, t.MSec);
  t.Twelve = UsesTwelveHours(f);
  bool lastWasHour = false;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    const char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (c == '"' || c == '\'') {
      // A quote without its partner makes the rest of the format literal.
      std::size_t end = f.find(c, i + 1);
      if (end == std::string_view::npos) end = f.size();
      out.append(f.substr(i + 1, end - i - 1));
      i = end < f.size() ? end + 1 : end;
      continue;
    }
    // When no marker matches, i has not moved and the letter is printed as it stands.
    if (lc == 'a' && AppendDayHalf(out, f, i, t.Hour)) continue;
    switch (lc) {
      case 'c':
        ++i;
        AppendWholeDateTime(out, dt, t, depth);
        lastWasHour = false;
        break;
      case 'y':
      case 'd':
      case 'm':
      case 'h':
      case 'n':
      case 's':
      case 'z': {
        std::size_t n = 0;
        while (i + n < f.size() && (f[i + n] == c || f[i + n] == c - 'a' + 'A')) ++n;
        AppendDateTimeField(out, lc, n, dt, t, depth, lastWasHour);
        i += n;
        // Separators and quoted text leave this flag alone, so the "mm" in "hh:mm" is still the
        // minute. Another field run or a "c" clears it, and "mm" is the month again.
        lastWasHour = lc == 'h';
        break;
      }
      case '/':
        out += DateSeparator;
        ++i;
        break;
      case ':':
        out += TimeSeparator;
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
}

// ---- reading

struct Scanner {
  // Only a view: the scanned text must outlive the scanner.
  std::string_view s;
  std::size_t i = 0;
  void Blanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  bool Number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Accumulating stops after nine digits so the int cannot overflow. Longer runs are still
      // consumed, then refused by the result.
      if (digits < 9) value = value * 10 + (s[i] - '0');
      ++digits;
      ++i;
    }
    return digits > 0 && digits <= 9;
  }
  bool Char(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return i >= s.size(); }
};

bool IsDateSep(char c) { return c == DateSeparator || c == '/' || c == '-' || c == '.'; }

int CurrentYear() {
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, TDateTime& value) {
  // Field order from the short date format.
  std::string order;
  for (char c : ShortDateFormat) {
    char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lc == 'y' || lc == 'm' || lc == 'd') && order.find(lc) == std::string::npos) order += lc;
  }
  // A format that lacks one of the three letters cannot order three numbers, so year, month, day
  // is assumed.
  if (order.size() != 3) order = "ymd";
  int parts[3], digits[3];
  int count = 0;
  sc.Blanks();
  while (count < 3) {
    if (!sc.Number(parts[count], digits[count])) return false;
    ++count;
    // A separator is consumed only when another number must follow, so "3/5/" fails here, while
    // one after the third number is left for the caller's end check.
    if (count < 3 && sc.i < sc.s.size() && IsDateSep(sc.s[sc.i])) ++sc.i;
    else break;
  }
  if (count < 2) return false;
  // Starting at 4 digits keeps the current year, used when only month and day are given, from
  // being expanded.
  int year = 0, month = 0, day = 0, yearDigits = 4;
  if (count == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[static_cast<std::size_t>(k)] == 'y') year = parts[k], yearDigits = digits[k];
      if (order[static_cast<std::size_t>(k)] == 'm') month = parts[k];
      if (order[static_cast<std::size_t>(k)] == 'd') day = parts[k];
    }
  } else {
    // Month and day in the format's order, this year.
    bool monthFirst = order.find('m') < order.find('d');
    month = monthFirst ? parts[0] : parts[1];
    day = monthFirst ? parts[1] : parts[0];
    year = CurrentYear();
  }
  // The written length decides, not the value: "24" is expanded, "0024" stays the year 24.
  if (yearDigits <= 2) year = ExpandTwoDigitYear(year);
  return TryEncodeDate(year, month, day, value);
}

bool ScanTime(Scanner& sc, TDateTime& value) {
  int hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
  sc.Blanks();
  if (!sc.Number(hour, digits)) return false;
  // At most one character is taken, since the second test runs only when the first fails.
  bool sep = sc.Char(TimeSeparator) || sc.Char(':');
  if (sep) {
    if (!sc.Number(min, digits)) return false;
    if (sc.Char(TimeSeparator) || sc.Char(':')) {
      if (!sc.Number(sec, digits)) return false;
      if (sc.Char(DecimalSeparator) || sc.Char('.')) {
        int msDigits = 0;
        // The digits are a decimal fraction of a second, scaled below to three places: ".5" is 500
        // ms and ".1234" is 123.
        if (!sc.Number(msec, msDigits)) return false;
        while (msDigits < 3) msec *= 10, ++msDigits;
        while (msDigits > 3) msec /= 10, --msDigits;
      }
    }
  }
  sc.Blanks();
  bool hasMarker = false, pm = false;
  if (StartsWithNoCase(sc.s, sc.i, "am")) hasMarker = true, sc.i += 2;
  else if (StartsWithNoCase(sc.s, sc.i, "pm")) hasMarker = pm = true, sc.i += 2;
  if (!sep && !hasMarker) return false;  // a bare number is no time
  if (hasMarker) {
    if (hour < 1 || hour > 12) return false;
    // 12 am becomes 0 and 12 pm stays 12; 3 pm becomes 15.
    hour = hour % 12 + (pm ? 12 : 0);
  }
  return TryEncodeTime(hour, min, sec, msec, value);
}

}  // namespace

// ---------------------------------------------------------------------------------

int ExpandTwoDigitYear(int Year) {
  // Picks the century that puts the year within 50 years of now. In 2024, 74 gives 2074 but 80
  // gives 1980; in 2060, 5 gives 2105.
  int now = CurrentYear();
  Year += now / 100 * 100;
  if (Year > now + 50) Year -= 100;
  if (Year < now - 50) Year += 100;
  return Year;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  TTimeStamp r;
  // The sign belongs to the day only, and the fraction counts forward from midnight: -1.25 is day
  // -1 at 06:00. Hence trunc and fabs rather than floor.
  double whole = std::trunc(DateTime);
  double ms = std::round(std::fabs(DateTime - whole) * MSecsPerDay);
  std::int64_t date = DateDelta + static_cast<std::int64_t>(whole);
  if (ms >= MSecsPerDay) {  // rounding reached the next day
    ms -= MSecsPerDay;
    date += DateTime >= 0 ? 1 : -1;
  }
  r.Time = static_cast<std::int32_t>(ms);
  r.Date = static_cast<std::int32_t>(date);
  return r;
}

// The inverse of DateTimeToTimeStamp. Before day 0 the time is subtracted, so day -1 at 06:00
// gives -1.25 again.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
    throw EConvertError(Format("'%d.%d' is not a valid timestamp", {TimeStamp.Date, TimeStamp.Time}));
  double days = static_cast<double>(TimeStamp.Date) - DateDelta;
  double frac = static_cast<double>(TimeStamp.Time) / MSecsPerDay;
  return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& TimeStamp) {
  return static_cast<double>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time;
}

// With floor the time stays non-negative for negative counts too: -1 ms is day -1 at 86399999 ms.
// Fractions of a millisecond are dropped.
TTimeStamp MSecsToTimeStamp(double MSecs) {
  TTimeStamp r;
  double days = std::floor(MSecs / MSecsPerDay);
  r.Date = static_cast<std::int32_t>(days);
  r.Time = static_cast<std::int32_t>(MSecs - days * MSecsPerDay);
  return r;
}

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

// An invalid month has 0 days, so no day number can fit it.
int DaysInAMonth(int Year, int Month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}

// On failure Date is left untouched. The month is tested before DaysInAMonth is called.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  std::int64_t dayNo = DaysFromCivil(Year, Month, Day) - UnixDayOfDay1 + 1;
  Date = static_cast<double>(dayNo - DateDelta);
  return true;
}

// The result is a fraction of a day, 0.25 for 06:00. Second 60 is refused, and Time is then left
// untouched.
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) return false;
  Time = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime r;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

// Days before 1 January of year 1 have no calendar date here and give 0 in all three fields.
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day) {
  TTimeStamp ts = DateTimeToTimeStamp(Date);
  if (ts.Date <= 0) {
    Year = Month = Day = 0;
    return;
  }
  CivilFromDays(ts.Date - 1 + UnixDayOfDay1, Year, Month, Day);
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec) {
  // Working on whole milliseconds keeps the fields consistent: 45296789 splits into 12, 34, 56 and
  // 789.
  int ms = DateTimeToTimeStamp(Time).Time;
  Hour = ms / 3600000;
  Min = ms / 60000 % 60;
  Sec = ms / 1000 % 60;
  MSec = ms % 1000;
}

int DayOfWeek(TDateTime Date) {
  // Day 1 (1 January of year 1) was a Monday.
  int d = DateTimeToTimeStamp(Date).Date;
  // Sunday is 1 and Saturday 7, so day 1 gives 2. The second modulo keeps the result in range for
  // negative days.
  return ((d % 7) + 7) % 7 + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The tm fields stop at whole seconds, so the milliseconds come from the same clock reading.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // A leap second is shown as 59, because EncodeTime would raise on 60.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
      EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, ms);
}

TDateTime Date() { return std::trunc(Now()); }
// The clock is read once, so the day removed is the one the time belongs to.
TDateTime Time() {
  TDateTime n = Now();
  return n - std::trunc(n);
}

// An empty format means "c", the short date and, unless it is midnight, the long time.
std::string FormatDateTime(std::string_view Format, TDateTime DateTime) {
  std::string out;
  AppendFormatted(out, Format.empty() ? std::string_view("c") : Format, DateTime, 0);
  return out;
}

std::string DateToStr(TDateTime Date) { return FormatDateTime(ShortDateFormat, Date); }
std::string TimeToStr(TDateTime Time) { return FormatDateTime(LongTimeFormat, Time); }
std::string DateTimeToStr(TDateTime DateTime) { return FormatDateTime("c", DateTime); }

// Value is written only when the whole text, apart from blanks at the ends, was a date.
bool TryStrToDate(std::string_view S, TDateTime& Value) {
  Scanner sc{S};
  TDateTime v;
  if (!ScanDate(sc, v)) return false;
  sc.Blanks();
  if (!sc.AtEnd()) return false;
  Value = v;
  return true;
}

bool TryStrToTime(std::string_view S, TDateTime& Value) {
  Scanner sc{S};
  TDateTime v;
  if (!ScanTime(sc, v)) return false;
  sc.Blanks();
  if (!sc.AtEnd()) return false;
  Value = v;
  return true;
}

// Accepts a date, a date followed by a time, or a time alone, which gets day 0. Anything after the
// date must be a time.
bool TryStrToDateTime(std::string_view S, TDateTime& Value) {
  Scanner sc{S};
  TDateTime date = 0, time = 0;
  if (ScanDate(sc, date)) {
    sc.Blanks();
    if (!sc.AtEnd() && !ScanTime(sc, time)) return false;
  } else {
    // The failed date attempt may have consumed digits ("12" of "12:30"), so the time scan starts
    // over.
    sc.i = 0;
    if (!ScanTime(sc, time)) return false;
  }
  sc.Blanks();
  if (!sc.AtEnd()) return false;
  // Before day 0 the time is subtracted, the same convention DateTimeToTimeStamp reads back.
  Value = date < 0 ? date - time : date + time;
  return true;
}

// The three StrTo functions wrap the Try forms and raise EConvertError quoting the text that did
// not scan.
TDateTime StrToDate(std::string_view S) {
  TDateTime v;
  if (!TryStrToDate(S, v)) throw EConvertError(Format("'%s' is not a valid date", {std::string(S)}));
  return v;
}

TDateTime StrToTime(std::string_view S) {
  TDateTime v;
  if (!TryStrToTime(S, v)) throw EConvertError(Format("'%s' is not a valid time", {std::string(S)}));
  return v;
}

TDateTime StrToDateTime(std::string_view S) {
  TDateTime v;
  if (!TryStrToDateTime(S, v)) throw EConvertError(Format("'%s' is not a valid date and time", {std::string(S)}));
  return v;
}
