// TODATE and TOSTRING's masks: parsing a mask into elements, formatting a date-time by it and
// reading one back.
#include "db/sql/ETblDateFormater.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Turns a mask into a token list once, in the constructor; formatting, reading and width
// calculation then each walk that list and switch on the element code. A code is the name's index
// in this array, so the order here must stay that of TDateFormatElement, with dfLiteral following
// the last name. Reading goes through DateTextReader, whose position moves on with each token.
// Formatting first passes CheckedDayNumber, which the day-of-year and weekday functions also use
// to refuse dates outside years 1 to 9999.
constexpr std::array<std::string_view, 26> DateFormatNames = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM"};

// Bounds the piece length ParseMask tries; MONTH makes it 5, and a longer name added to the table
// raises it by itself.
constexpr std::size_t LongestDateFormatName() {
  std::size_t n = 0;
  for (std::string_view name : DateFormatNames) n = std::max(n, name.size());
  return n;
}
constexpr std::size_t MaxDateFormatNameLength = LongestDateFormatName();

constexpr std::array<std::string_view, 12> RomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                          "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Width is a minimum: 7 at width 2 gives "07", while a number that is already longer keeps all its
// digits.
std::string PadDateNumber(int Value, int Width) {
  std::string s = std::to_string(Value);
  while (int(s.size()) < Width) s.insert(s.begin(), '0');
  return s;
}

// Counts characters by leaving out UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte
// letter counts once.
std::size_t Utf8Length(std::string_view S) {
  std::size_t n = 0;
  for (char c : S)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Day number (1 = 1 January of year 1) of a date-time number in the years 1-9999.
std::int32_t CheckedDayNumber(double DateTime) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The
  // upper bound is 1 January 10000, which keeps 31 December 9999 valid up to its last moment.
  if (!(DateTime > -double(DateDelta) && DateTime < 2958466.0))
    throw EConvertError(Format("'%s' is not a valid date and time", {FloatToStr(DateTime)}));
  TTimeStamp ts = DateTimeToTimeStamp(DateTime);
  // The day is tested again because rounding to milliseconds in the conversion could carry a value
  // just under the limit into day 3652060.
  if (ts.Date < 1 || ts.Date > 3652059)
    throw EConvertError(Format("'%s' is not a valid date and time", {FloatToStr(DateTime)}));
  return ts.Date;
}

// Reads a mask's text by position.
class DateTextReader {
public:
  explicit DateTextReader(const std::string& Text) : text_(Text) {}

  // The position advances by Count even when the text is shorter. A cut-off last piece is still
  // converted, but a piece wholly past the end is empty and makes StrToInt raise.
  int Number(std::size_t Count) {
    std::string piece = pos_ < text_.size() ? text_.substr(pos_, Count) : std::string();
    pos_ += Count;
    return StrToInt(piece);
  }
  // Two characters when the second is a digit, else one.
  int OneOrTwo() { return Number(DigitAt(pos_ + 1) ? 2 : 1); }
  // Two places, of which the second is read only when it is a digit.
  int TwoPlaces() {
    std::size_t start = pos_;
    int v = Number(DigitAt(pos_ + 1) ? 2 : 1);
    // Both places are consumed even if only one digit was read, so an hour written "9 " leaves the
    // next element where "09" would.
    pos_ = start + 2;
    return v;
  }
  // Stops at the first character that is not a digit; finding none at all is no error.
  void SkipDigits(std::size_t Max) {
    for (std::size_t i = 0; i < Max && DigitAt(pos_); ++i) ++pos_;
  }
  void Skip(std::size_t Count) { pos_ += Count; }
  std::string Take(std::size_t Count) {
    std::string piece = pos_ < text_.size() ? text_.substr(pos_, Count) : std::string();
    pos_ += Count;
    return piece;
  }
  // The index of the longest of Names found here (any case), which is passed over.
  template <class Names>
  std::size_t Name(const Names& List) {
    // A best equal to List.size() means nothing matched. The longest match must win because names
    // can begin with one another: at "VIII" the Roman months match V, VI, VII and finally VIII,
    // giving index 7.
    std::size_t best = List.size(), bestLength = 0;
    for (std::size_t i = 0; i < List.size(); ++i) {
      std::string_view name(List[i]);
      // Requiring a strictly longer name means that of two equal names the first keeps its index.
      if (name.empty() || name.size() <= bestLength || pos_ >= text_.size()) continue;
      if (AnsiSameText(std::string_view(text_).substr(pos_, name.size()), name)) {
        best = i;
        bestLength = name.size();
      }
    }
    if (best == List.size()) throw EConvertError(Format("'%s' is not a valid date", {text_}));
    pos_ += bestLength;
    return best;
  }

private:
  bool DigitAt(std::size_t At) const { return At < text_.size() && text_[At] >= '0' && text_[At] <= '9'; }

  // Held by reference, so the text must outlive the reader.
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

TDateFormater::TDateFormater(const std::string& Mask) { ParseMask(Mask); }

void TDateFormater::ParseMask(const std::string& Mask) {
  Tokens.clear();
  std::string pending;
  // Unmatched characters gather in pending and become one literal; flushing before another token
  // is added keeps the tokens in mask order.
  auto flush = [&]() {
    if (!pending.empty()) Tokens.push_back({dfLiteral, pending});
    pending.clear();
  };
  std::size_t i = 0;
  while (i < Mask.size()) {
    const char c = Mask[i];
    if (c == '\'' || c == '"') {
      flush();
      // Only the same quote character closes the text, so "o'clock" in double quotes keeps its
      // apostrophe.
      std::size_t end = Mask.find(c, i + 1);
      if (end == std::string::npos) {
        pending = Mask.substr(i + 1);  // never closed: the rest is text
        break;
      }
      Tokens.push_back({dfLiteral, Mask.substr(i + 1, end - i - 1)});
      i = end + 1;
      continue;
    }
    bool matched = false;
    // Longer pieces are tried first, otherwise MONTH would be taken as MON and HH24 as HH. "MMM"
    // therefore becomes MM followed by M.
    for (std::size_t len = std::min(MaxDateFormatNameLength, Mask.size() - i); len >= 1 && !matched; --len) {
      std::string piece = Mask.substr(i, len);
      std::string upper = UpperCase(piece);
      for (std::size_t code = 0; code < DateFormatNames.size(); ++code) {
        if (upper == DateFormatNames[code]) {
          flush();
          Tokens.push_back({std::uint8_t(code), piece});
          i += len;
          matched = true;
          break;
        }
      }
    }
    if (!matched) pending += Mask[i++];
  }
  flush();
}

std::string TDateFormater::FormatDateValue(double DateTime) const {
  // Called only for its range check, made before the date is decoded and month and weekday index
  // the name tables.
  CheckedDayNumber(DateTime);
  int year, month, day, hour, min, sec, msec;
  DecodeDate(DateTime, year, month, day);
  DecodeTime(DateTime, hour, min, sec, msec);
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;  // a 12-hour clock shows 12 at noon and midnight
  const int weekday = DayOfWeek(DateTime);  // 1 = Sunday, for the name tables
  std::string out;
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Element) {
      case dfYYYY:
      case dfYEAR: out += PadDateNumber(year, 4); break;
      case dfYY: out += PadDateNumber(year % 100, 2); break;
      // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
      case dfQ: out += std::to_string((month - 1) / 3 + 1); break;
      case dfMONTH: out += LongMonthNames[std::size_t(month - 1)]; break;
      case dfMON: out += ShortMonthNames[std::size_t(month - 1)]; break;
      case dfMM: out += PadDateNumber(month, 2); break;
      case dfM: out += std::to_string(month); break;
      case dfRM: out += RomanMonths[std::size_t(month - 1)]; break;
      case dfDDD: out += std::to_string(GetDayOfYearNumber(DateTime)); break;
      case dfDD: out += PadDateNumber(day, 2); break;
      case dfDAY: out += LongDayNames[std::size_t(weekday - 1)]; break;
      case dfDY: out += ShortDayNames[std::size_t(weekday - 1)]; break;
      // Counts from Monday as 1, unlike weekday above, so a Sunday prints 7.
      case dfDW: out += std::to_string(GetWeekdayNumber(DateTime)); break;
      case dfD: out += std::to_string(day); break;
      case dfHH12:
      case dfHH: out += PadDateNumber(hour12, 2); break;
      case dfHH24: out += PadDateNumber(hour, 2); break;
      case dfH12:
      case dfH: out += std::to_string(hour12); break;
      case dfH24: out += std::to_string(hour); break;
      case dfNN: out += PadDateNumber(min, 2); break;
      case dfN: out += std::to_string(min); break;
      case dfSS: out += PadDateNumber(sec, 2); break;
      case dfS: out += std::to_string(sec); break;
      case dfAMPM: out += hour < 12 ? TimeAMString : TimePMString; break;
      case dfLiteral: out += t.Text; break;
      default: throw Exception("Unknown DateFormatType");
    }
  }
  return out;
}

// Takes each element at the current position: "05.03.2024" under DD.MM.YYYY reads 5, skips one
// byte, reads 3, skips one and reads 2024. When two elements set the same value the later one
// wins, and text after the last element is not looked at.
double TDateFormater::ParseDateText(const std::string& Text) const {
  DateTextReader in(Text);
  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
  enum { NoMarker, Morning, Afternoon } marker = NoMarker;
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Element) {
      case dfYYYY:
      case dfYEAR: year = in.Number(4); break;
      case dfYY: {
        int yy = in.Number(2);
        // A piece such as "-5" also converts to a number; it bypasses the century window and stays
        // negative.
        year = yy >= 0 && yy <= 99 ? ExpandTwoDigitYear(yy) : yy;
        break;
      }
      case dfQ: month = 3 * in.Number(1) - 2; break;  // the first month of the quarter
      case dfMONTH: month = int(in.Name(LongMonthNames)) + 1; break;
      case dfMON: month = int(in.Name(ShortMonthNames)) + 1; break;
      case dfRM: month = int(in.Name(RomanMonths)) + 1; break;
      case dfMM: month = in.Number(2); break;
      case dfM: month = in.OneOrTwo(); break;
      // Day of year and weekday are passed over without affecting the date, which comes only from
      // year, month or quarter, and day.
      case dfDDD: in.SkipDigits(3); break;
      case dfDW: in.SkipDigits(1); break;
      case dfDAY: in.Name(LongDayNames); break;
      case dfDY: in.Name(ShortDayNames); break;
      case dfDD: day = in.Number(2); break;
      case dfD: day = in.OneOrTwo(); break;
      case dfHH12:
      case dfHH24:
      case dfHH: hour = in.TwoPlaces(); break;
      case dfH12:
      case dfH24:
      case dfH: hour = in.OneOrTwo(); break;
      case dfNN: min = in.Number(2); break;
      case dfN: min = in.OneOrTwo(); break;
      case dfSS: sec = in.Number(2); break;
      case dfS: sec = in.OneOrTwo(); break;
      case dfAMPM: {
        std::string word = in.Take(2);
        std::string upper = UpperCase(word);
        if (upper == "PM") marker = Afternoon;
        else if (upper == "AM") marker = Morning;
        else throw ETblException::CreateFmt(ecAmPmExpected, {word});
        break;
      }
      // Skips bytes, not characters, which matches what FormatDateValue appends for the same
      // literal.
      case dfLiteral: in.Skip(t.Text.size()); break;
      default: break;
    }
  }
  // 12 AM is midnight and 12 PM noon; applied after all fields, wherever the hour stands.
  if (marker == Afternoon && hour != 12) hour += 12;
  if (marker == Morning && hour == 12) hour = 0;
  // One missing part is enough to replace all three: "2024-05" under YYYY-MM gives 30 December
  // 1899, not a day in May. That date is number 0, so the result is the time of day alone.
  if (year == 0 || month == 0 || day == 0) {
    year = 1899;
    month = 12;
    day = 30;
  }
  // For 28 December 1899 at 06:00 date is -2 and time 0.25, and the result is -2.25 rather than
  // -1.75.
  double date = EncodeDate(year, month, day);
  double time = EncodeTime(hour, min, sec, 0);
  // Before 30 December 1899 the time of day still counts forward from midnight.
  return date < 0 ? date - time : date + time;
}

// Adds a fixed allowance per element without formatting a date or consulting the locale's names:
// YYYY-MM-DD gives 4 + 1 + 2 + 1 + 2 = 10.
std::int32_t TDateFormater::GetFormattedWidth() const {
  std::int32_t width = 0;
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Element) {
      case dfYYYY:
      case dfYEAR: width += 4; break;
      case dfQ: width += 1; break;
      case dfMONTH: width += 9; break;
      case dfMON:
      case dfDDD: width += 3; break;
      case dfDAY: width += 12; break;
      case dfLiteral: width += std::int32_t(Utf8Length(t.Text)); break;
      default: width += 2; break;
    }
  }
  return width;
}

int GetYearPart(double DateTime) {
  int y, m, d;
  DecodeDate(DateTime, y, m, d);
  return y;
}

int GetMonthPart(double DateTime) {
  int y, m, d;
  DecodeDate(DateTime, y, m, d);
  return m;
}

// The hour is on the 24-hour clock, 0 to 23.
int GetHourPart(double DateTime) {
  int h, n, s, ms;
  DecodeTime(DateTime, h, n, s, ms);
  return h;
}

// Subtracting the day number of 1 January takes leap years into account: 1 March is 61 in 2024 and
// 60 in 2023.
int GetDayOfYearNumber(double DateTime) {
  std::int32_t dayNo = CheckedDayNumber(DateTime);
  std::int32_t firstOfYear = DateTimeToTimeStamp(EncodeDate(GetYearPart(DateTime), 1, 1)).Date;
  return dayNo - firstOfYear + 1;
}

int GetWeekdayNumber(double DateTime) {
  std::int32_t dayNo = CheckedDayNumber(DateTime);
  // For 30 December 1899, day 693594, the remainder is 5 and the result 6, a Saturday.
  return (dayNo - 1) % 7 + 1;  // day 1 was a Monday
}
