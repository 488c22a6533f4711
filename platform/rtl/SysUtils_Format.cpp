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

// One "%[index:][-][width][.precision]type" specifier; the '*' arguments it names are
// already taken. Width and Precision are -1 when not given; Type is lower case.
struct TFormatSpec {
  bool Left = false;
  int Width = -1;
  int Precision = -1;
  char Type = 0;
};

// Walks a template and its arguments in step; every misfit raises EConvertError.
class TFormatReader {
public:
  TFormatReader(std::string_view Template, const TVarRec* Args, std::size_t ArgCount)
      : Template_(Template), Args_(Args), ArgCount_(ArgCount) {}

  bool AtEnd() const { return At_ >= Template_.size(); }
  char Peek() const { return Template_[At_]; }
  char Take() { return Template_[At_++]; }

  const TVarRec& NextArg() {
    if (ArgIndex_ >= ArgCount_) FormatError(Template_);
    return Args_[ArgIndex_++];
  }

  // The specifier after a '%' that is not "%%".
  TFormatSpec ReadSpec() {
    TFormatSpec spec;
    long long first = ReadNumber();
    if (!AtEnd() && Peek() == ':') {
      if (first < 0) FormatError(Template_);
      ArgIndex_ = static_cast<std::size_t>(first);
      ++At_;
      first = -1;
    }
    if (first < 0 && !AtEnd() && Peek() == '-') {
      spec.Left = true;
      ++At_;
    }
    long long width = first >= 0 ? first : ReadNumber();
    if (width < 0 && first < 0) width = -1;
    long long precision = -1;
    if (!AtEnd() && Peek() == '.') {
      ++At_;
      precision = ReadNumber();
      if (precision < 0) FormatError(Template_);
    }
    if (AtEnd()) FormatError(Template_);
    spec.Type = static_cast<char>(Take() | 0x20);
    spec.Width = static_cast<int>(width);
    spec.Precision = static_cast<int>(precision);
    return spec;
  }

private:
  // A number, or '*' taking an integer argument; -1 when there is neither.
  long long ReadNumber() {
    if (!AtEnd() && Peek() == '*') {
      ++At_;
      const TVarRec& a = NextArg();
      if (a.VType != TVarRec::vtInteger) FormatError(Template_);
      return a.VInteger;
    }
    if (AtEnd() || Peek() < '0' || Peek() > '9') return -1;
    long long v = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + (Take() - '0');
      if (v > 1000000) FormatError(Template_);
    }
    return v;
  }

  std::string_view Template_;
  const TVarRec* Args_;
  std::size_t ArgCount_;
  std::size_t ArgIndex_ = 0;
  std::size_t At_ = 0;
};

// %d: a signed or unsigned integer, at least Precision digits.
std::string FormatSignedArg(const TVarRec& a, int p, std::string_view Template) {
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
  return (negative ? "-" : "") + Digits(magnitude, 10, p);
}

// %u and %x.
std::string FormatUnsignedArg(const TVarRec& a, char type, int p, std::string_view Template) {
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
  return Digits(value, type == 'x' ? 16 : 10, p);
}

// %e, %f, %g, %n and %m.
std::string FormatFloatArg(const TVarRec& a, char type, int p, std::string_view Template) {
  if (a.VType != TVarRec::vtExtended) FormatError(Template);
  double v = a.VExtended;
  if (!std::isfinite(v)) return NonFinite(v);
  if (type == 'e') return Scientific(v, p < 0 ? 15 : p, 3);
  if (type == 'g') return General(v, p < 0 ? 15 : p);
  int decimals = p < 0 ? 2 : std::min(p, 18);
  std::string fixed = Printf("%.*f", decimals, v);
  if (fixed.size() > 1 && fixed[0] == '-' && fixed.find_first_not_of("-0.") == std::string::npos) {
    fixed.erase(0, 1);  // no "-0.00"
  }
  if (type == 'f') return fixed;
  if (type == 'n') return GroupThousands(fixed);
  bool negative = !fixed.empty() && fixed[0] == '-';
  std::string grouped = GroupThousands(negative ? fixed.substr(1) : fixed);
  return negative ? "($" + grouped + ")" : "$" + grouped;
}

// The text of one argument before padding.
std::string FormatArgument(const TVarRec& a, const TFormatSpec& spec, std::string_view Template) {
  const int p = spec.Precision;
  switch (spec.Type) {
    case 'd': return FormatSignedArg(a, p, Template);
    case 'u':
    case 'x': return FormatUnsignedArg(a, spec.Type, p, Template);
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': return FormatFloatArg(a, spec.Type, p, Template);
    case 's':
      if (a.VType != TVarRec::vtString) FormatError(Template);
      return p >= 0 ? CutUtf8(a.VString, static_cast<std::size_t>(p)) : a.VString;
    case 'p':
      if (a.VType != TVarRec::vtPointer) FormatError(Template);
      return Digits(reinterpret_cast<std::uintptr_t>(a.VPointer), 16, static_cast<int>(2 * sizeof(void*)));
    default: FormatError(Template);
  }
}

std::string FormatImpl(std::string_view Template, const TVarRec* args, std::size_t argCount) {
  TFormatReader reader(Template, args, argCount);
  std::string out;
  while (!reader.AtEnd()) {
    char c = reader.Take();
    if (c != '%') {
      out += c;
      continue;
    }
    if (reader.AtEnd()) FormatError(Template);
    if (reader.Peek() == '%') {
      out += reader.Take();
      continue;
    }
    const TFormatSpec spec = reader.ReadSpec();
    const TVarRec& a = reader.NextArg();
    out += Pad(FormatArgument(a, spec, Template), spec.Width, spec.Left);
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
