// Floating-point text: shortest round-trip output, the fixed and general formats and their parsing
// with the locale's separator.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/SysUtils.h"

// Converts doubles to text and back independently of the C locale: the standard conversions work
// with '.', and the separators are put in afterwards or mapped back to '.' before parsing.
// FloatToStr, FloatToStrF and FormatFloat produce text through ToChars, and the last two leave NaN
// and infinity to FloatToStr. StrToFloat wraps TryStrToFloat and turns its false result into an
// exception. DecimalSeparator and ThousandSeparator are mutable globals read at call time, so a
// change shows in the next call.
char DecimalSeparator = '.';

namespace {

// Locale-independent conversions: the decimal point is always '.' here.
std::string ToChars(double value, std::chars_format format, int precision) {
  // Fits the longest fixed text of a double with 18 decimals: 309 integer digits, a sign, the
  // point and the decimals make 329 characters.
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// The default argument is evaluated at each call, so it picks up the current DecimalSeparator.
void UseSeparator(std::string& s, char separator = DecimalSeparator) {
  for (char& c : s)
    if (c == '.') c = separator;
}

}  // namespace

std::string FloatToStr(double Value) { return FloatToStr(Value, DecimalSeparator); }

std::string FloatToStr(double Value, char Separator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // Also catches negative zero, which compares equal to 0.
  if (Value == 0) return "0";
  // General format drops trailing zeros and switches to an exponent from 1e15 upwards and below
  // 0.0001, so 0.00001 arrives as "1e-05".
  std::string s = ToChars(Value, std::chars_format::general, 15);
  std::size_t e = s.find('e');
  std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
  std::string exponent;
  if (e != std::string::npos) {
    // "e+15" -> "E15", "e-05" -> "E-5"
    int value = std::atoi(s.c_str() + e + 1);
    exponent = 'E';
    exponent += std::to_string(value);
  }
  UseSeparator(mantissa, Separator);
  return mantissa + exponent;
}

std::string FloatToStrF(double Value, int Digits) {
  if (std::isnan(Value) || std::isinf(Value)) return FloatToStr(Value);
  std::string s = ToChars(Value, std::chars_format::fixed, Digits < 0 ? 0 : (Digits > 18 ? 18 : Digits));
  // Matches when rounding left nothing but zeros, as for -0.001 with 2 digits.
  if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
    if (!s.empty() && s[0] == '-') s.erase(0, 1);  // no "-0.00"
  }
  UseSeparator(s);
  return s;
}

// Copies the text into a plain form that from_chars accepts, checking the grammar on the way.
// Value is written on success and keeps its old content otherwise.
bool TryStrToFloat(std::string_view S, double& Value) {
  std::string t = Trim(S);
  if (t.empty()) return false;
  std::string plain;
  plain.reserve(t.size());
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') plain += t[i++];
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if ((c == DecimalSeparator || c == '.') && !point) {
      // A second separator ends the scan and is then rejected as trailing text, so "1.2.3" fails.
      point = true;
      plain += '.';
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    bool expDigits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      expDigits = true;
      plain += t[i];
    }
    if (!expDigits) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  const char* first = plain.c_str();
  // from_chars accepts a leading '-' but no '+'.
  if (*first == '+') ++first;
  auto r = std::from_chars(first, plain.c_str() + plain.size(), v);
  if (r.ec != std::errc() || r.ptr != plain.c_str() + plain.size() || std::isinf(v)) return false;
  Value = v;
  return true;
}

double StrToFloat(std::string_view S) {
  double v = 0;
  if (!TryStrToFloat(S, v)) throw EConvertError(Format("'%s' is not a valid floating point value", {std::string(S)}));
  return v;
}

char ThousandSeparator = ',';

// Scales and rounds the magnitude to an integer, then cuts its digit string in two. With
// "#,##0.00" and 1234.5 the integer is 123450, split into "1234" and "50", which gives "1,234.50".
std::string FormatFloat(std::string_view Picture, double Value) {
  if (std::isnan(Value) || std::isinf(Value)) return FloatToStr(Value);
  // The picture: a prefix, the placeholders, a suffix.
  const auto first = Picture.find_first_of("0#.,");
  std::string prefix(Picture.substr(0, first == std::string_view::npos ? Picture.size() : first));
  std::string suffix;
  int intZeros = 0, decZeros = 0, decHashes = 0;
  bool point = false, groups = false;
  if (first != std::string_view::npos) {
    std::size_t i = first;
    for (; i < Picture.size(); ++i) {
      const char c = Picture[i];
      if (c == '0') {
        (point ? decZeros : intZeros)++;
      } else if (c == '#') {
        if (point) decHashes++;
      } else if (c == '.') {
        if (point) break;
        point = true;
      } else if (c == ',') {
        if (!point) groups = true;
      } else {
        break;
      }
    }
    suffix = std::string(Picture.substr(i));
  }
  const int decimals = decZeros + decHashes;
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(std::fabs(Value) * scale);
  std::string digits = ToChars(rounded, std::chars_format::fixed, 0);
  // Keeps one whole digit in front of the decimals: 0.05 with two decimals gives "5", padded to
  // "005" and split into "0" and "05".
  if (static_cast<int>(digits.size()) < decimals + 1) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string fraction = digits.substr(digits.size() - decimals);
  // Optional decimals drop their trailing zeros.
  while (static_cast<int>(fraction.size()) > decZeros && fraction.back() == '0') fraction.pop_back();
  // Without a '0' before the point a zero whole part vanishes, so "#.##" shows 0.5 as ".5".
  if (whole == "0" && intZeros == 0) whole.clear();
  if (static_cast<int>(whole.size()) < intZeros) whole.insert(0, intZeros - whole.size(), '0');
  if (groups)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
      whole.insert(static_cast<std::size_t>(at), 1, ThousandSeparator);
  std::string out = whole;
  if (!fraction.empty()) out += DecimalSeparator + fraction;
  if (out.empty()) out = "0";
  // Tests the rounded value too, so -0.001 under "0.00" carries no sign.
  const bool negative = Value < 0 && rounded != 0;
  return prefix + (negative ? "-" : "") + out + suffix;
}
