// Format: the framework's template language over typed arguments. Every argument
// carries its kind, so a template that does not fit raises EConvertError.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"

TVarRec::TVarRec(const std::u16string& s) : VType(vtString), VString(WideToAnsi(s)) {}

namespace {

[[noreturn]] void FormatError(std::string_view Template) {
  throw EConvertError("Format '" + std::string(Template) + "' invalid or incompatible with argument");
}

std::string Pad(std::string text, int width, bool left) {
  if (width > 0 && static_cast<int>(text.size()) < width) {
    std::string fill(static_cast<std::size_t>(width) - text.size(), ' ');
    text = left ? text + fill : fill + text;
  }
  return text;
}

// Digits of an unsigned magnitude in base 10 or 16, at least minDigits long.
std::string Digits(std::uint64_t value, int base, int minDigits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[value % static_cast<unsigned>(base)]);
    value /= static_cast<unsigned>(base);
  } while (value);
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<std::size_t>(minDigits) - s.size(), '0');
  return s;
}

// Inserts ThousandSeparator between groups of three digits of the integer part and writes
// DecimalSeparator for the point.
std::string GroupThousands(const std::string& fixed) {
  std::size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  std::string out = fixed.substr(0, start);
  std::string intPart = fixed.substr(start, end - start);
  // The user's separators, as the number formats of the framework write them.
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    if (i > 0 && (intPart.size() - i) % 3 == 0 && ThousandSeparator) out += ThousandSeparator;
    out += intPart[i];
  }
  std::string fraction = fixed.substr(end);
  if (!fraction.empty()) fraction[0] = DecimalSeparator;
  return out + fraction;
}

std::string Printf(const char* spec, int precision, double value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, spec, precision, value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec, precision, value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// "d.dddE+ddd": precision significant digits, an exponent of at least three digits.
std::string Scientific(double value, int precision, int exponentDigits) {
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  std::string s = Printf("%.*E", precision - 1, value);
  std::size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  char sign = s[e + 1];
  std::string exp = s.substr(e + 2);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  if (static_cast<int>(exp.size()) < exponentDigits)
    exp.insert(0, static_cast<std::size_t>(exponentDigits) - exp.size(), '0');
  return mantissa + "E" + (sign == '-' || exponentDigits > 0 ? std::string(1, sign) : std::string()) + exp;
}

// The shortest of fixed and scientific notation with at most precision digits.
std::string General(double value, int precision) {
  if (precision < 1 || precision > 18) precision = 15;
  if (value == 0) return "0";
  std::string sci = Printf("%.*E", precision - 1, value);
  int exponent = std::atoi(sci.c_str() + sci.find('E') + 1);
  auto stripZeros = [](std::string s) {
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  };
  if (exponent >= -5 && exponent < precision) {
    return stripZeros(Printf("%.*f", std::max(0, precision - 1 - exponent), value));
  }
  std::size_t e = sci.find('E');
  std::string mantissa = stripZeros(sci.substr(0, e));
  return mantissa + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Cuts to at most maxBytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string FormatImpl(std::string_view Template, const TVarRec* args, std::size_t argCount) {
  std::string out;
  std::size_t argIndex = 0;
  std::size_t i = 0;
  const std::size_t n = Template.size();

  auto nextArg = [&]() -> const TVarRec& {
    if (argIndex >= argCount) FormatError(Template);
    return args[argIndex++];
  };
  // A number, or '*' taking an integer argument; -1 when there is neither.
  auto readNumber = [&]() -> long long {
    if (i < n && Template[i] == '*') {
      ++i;
      const TVarRec& a = nextArg();
      if (a.VType != TVarRec::vtInteger) FormatError(Template);
      return a.VInteger;
    }
    if (i >= n || Template[i] < '0' || Template[i] > '9') return -1;
    long long v = 0;
    while (i < n && Template[i] >= '0' && Template[i] <= '9') {
      v = v * 10 + (Template[i] - '0');
      if (v > 1000000) FormatError(Template);
      ++i;
    }
    return v;
  };

  while (i < n) {
    char c = Template[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= n) FormatError(Template);
    if (Template[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    long long first = readNumber();
    if (i < n && Template[i] == ':') {
      if (first < 0) FormatError(Template);
      argIndex = static_cast<std::size_t>(first);
      ++i;
      first = -1;
    }
    bool left = false;
    if (first < 0 && i < n && Template[i] == '-') {
      left = true;
      ++i;
    }
    long long width = first >= 0 ? first : readNumber();
    if (width < 0 && first < 0) width = -1;
    long long precision = -1;
    if (i < n && Template[i] == '.') {
      ++i;
      precision = readNumber();
      if (precision < 0) FormatError(Template);
    }
    if (i >= n) FormatError(Template);
    char type = static_cast<char>(Template[i++] | 0x20);
    const TVarRec& a = nextArg();
    int w = static_cast<int>(width);
    int p = static_cast<int>(precision);
    std::string text;
    switch (type) {
      case 'd': {
        bool negative = false;
        std::uint64_t magnitude;
        if (a.VType == TVarRec::vtInteger) {
          negative = a.VInteger < 0;
          magnitude = negative ? 0 - static_cast<std::uint64_t>(a.VInteger) : static_cast<std::uint64_t>(a.VInteger);
        } else if (a.VType == TVarRec::vtUInt64) {
          magnitude = a.VUInt64;
        } else {
          FormatError(Template);
        }
        if (negative) text += '-';
        text += Digits(magnitude, 10, p);
        break;
      }
      case 'u':
      case 'x': {
        std::uint64_t value;
        if (a.VType == TVarRec::vtInteger) {
          // A negative value shows as its two's complement in the smallest type holding it.
          value = (a.VInteger < 0 && a.VInteger >= INT32_MIN)
              ? static_cast<std::uint32_t>(static_cast<std::int32_t>(a.VInteger))
              : static_cast<std::uint64_t>(a.VInteger);
        } else if (a.VType == TVarRec::vtUInt64) {
          value = a.VUInt64;
        } else {
          FormatError(Template);
        }
        text = Digits(value, type == 'x' ? 16 : 10, p);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (a.VType != TVarRec::vtExtended) FormatError(Template);
        double v = a.VExtended;
        if (!std::isfinite(v)) {
          text = NonFinite(v);
        } else if (type == 'e') {
          text = Scientific(v, p < 0 ? 15 : p, 3);
        } else if (type == 'g') {
          text = General(v, p < 0 ? 15 : p);
        } else {
          int decimals = p < 0 ? 2 : std::min(p, 18);
          std::string fixed = Printf("%.*f", decimals, v);
          if (fixed.size() > 1 && fixed[0] == '-' && fixed.find_first_not_of("-0.") == std::string::npos) {
            fixed.erase(0, 1);  // no "-0.00"
          }
          if (type == 'f') {
            text = fixed;
          } else if (type == 'n') {
            text = GroupThousands(fixed);
          } else {
            bool negative = !fixed.empty() && fixed[0] == '-';
            std::string grouped = GroupThousands(negative ? fixed.substr(1) : fixed);
            text = negative ? "($" + grouped + ")" : "$" + grouped;
          }
        }
        break;
      }
      case 's':
        if (a.VType != TVarRec::vtString) FormatError(Template);
        text = p >= 0 ? CutUtf8(a.VString, static_cast<std::size_t>(p)) : a.VString;
        break;
      case 'p':
        if (a.VType != TVarRec::vtPointer) FormatError(Template);
        text = Digits(reinterpret_cast<std::uintptr_t>(a.VPointer), 16, static_cast<int>(2 * sizeof(void*)));
        break;
      default: FormatError(Template);
    }
    out += Pad(std::move(text), w, left);
  }
  return out;
}

}  // namespace

std::string Format(std::string_view Template, std::initializer_list<TVarRec> Args) {
  return FormatImpl(Template, Args.begin(), Args.size());
}

std::string Format(std::string_view Template, const std::vector<TVarRec>& Args) {
  return FormatImpl(Template, Args.data(), Args.size());
}
