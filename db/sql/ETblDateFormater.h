// Date and time format masks of TODATE and TOSTRING: a mask such as
// "YYYY-MM-DD HH24:NN:SS" is parsed once into elements and literal texts, then
// formats date-time numbers, reads them back from text and reports the width of a
// formatted result. Element names are matched ignoring case; text meant literally
// is best quoted ('...' or "..."), because its letters may begin elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

// Element codes 0-25 in the order of their names; 26 is literal text.
enum TDateFormatElement : std::uint8_t {
  dfYYYY,
  dfYY,
  dfYEAR,
  dfQ,
  dfMONTH,
  dfMON,
  dfMM,
  dfM,
  dfRM,
  dfDDD,
  dfDD,
  dfDAY,
  dfDY,
  dfDW,
  dfD,
  dfHH12,
  dfHH24,
  dfHH,
  dfH12,
  dfH24,
  dfH,
  dfNN,
  dfN,
  dfSS,
  dfS,
  dfAMPM,
  dfLiteral
};

struct TDateFormatToken {
  std::uint8_t Element = dfLiteral;
  std::string Text;  // the element's name as written in the mask, or the literal text
};

// Immutable after construction; may be shared between threads for formatting and
// reading as long as the platform's locale names do not change meanwhile.
class TDateFormater : public TObject {
public:
  // Never fails: every mask parses.
  explicit TDateFormater(const std::string& Mask);
  std::string ClassName() const override { return "TDateFormater"; }

  // The date-time number (days since 30 December 1899, time as the fraction) as text.
  // Hours of the 12-hour elements run 12, 1 ... 11. A number outside 1 January of
  // year 1 ... 31 December 9999 raises EConvertError.
  std::string FormatDateValue(double DateTime) const;
  // Reads a date-time number by position. Names (MONTH, MON, RM) are matched against
  // the locale's names in any case; DAY and DY skip the day name there, DDD and DW
  // its digits; literals are skipped by their length without comparing; a two-digit
  // year takes the date readers' century window. Without year, month and day the
  // date is 30 December 1899. Raises EConvertError for a piece that is not a number
  // (or no name), or values that make no date or time, and ETblException 2146 for an
  // AM/PM word that is neither.
  double ParseDateText(const std::string& Text) const;
  // Width in characters given to a formatted result.
  std::int32_t GetFormattedWidth() const;

  std::vector<TDateFormatToken> Tokens;

private:
  void ParseMask(const std::string& Mask);
};

// Parts of a date-time number.
int GetYearPart(double DateTime);
int GetMonthPart(double DateTime);
int GetHourPart(double DateTime);
// 1 for 1 January.
int GetDayOfYearNumber(double DateTime);
// 1 Monday ... 7 Sunday.
int GetWeekdayNumber(double DateTime);
