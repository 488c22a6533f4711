// The variant's conversions between its kinds, with the framework's cast errors, and its arrays.
#include "platform/rtl/Variants.h"

#include <cmath>
#include <limits>

#include "platform/core/CodePages.h"

// Each variant carries a type code, and that code decides which storage member holds its value:
// one 64-bit integer for the integer kinds and Booleans, one double for floating point, currency
// and dates, two string members, and a vector for arrays. The factories set both together, and the
// conversions test the code before they read a member. A conversion that finds no rule for the
// kind ends in CastError, which names the source and the wanted type. The free functions at the
// end add the softer reading of Null and Empty as empty text.
std::string VarTypeAsText(TVarType Type) {
  switch (Type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    default:
      if (Type & varArray) return "Array " + VarTypeAsText(static_cast<TVarType>(Type & ~varArray));
      return "Unknown";
  }
}

void Variant::CastError(TVarType to) const {
  throw EVariantTypeCastError(
      Format("Could not convert variant of type (%s) into type (%s)", {VarTypeAsText(type_), VarTypeAsText(to)}));
}

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

// Goes through the int constructor so that int_ is filled, then only the type code changes;
// IsIntegerKind must know each code set this way.
Variant Variant::Smallint(std::int16_t x) {
  Variant v(static_cast<int>(x));
  v.type_ = varSmallint;
  return v;
}

Variant Variant::Word(std::uint16_t x) {
  Variant v(static_cast<int>(x));
  v.type_ = varWord;
  return v;
}

Variant Variant::Byte(std::uint8_t x) {
  Variant v(static_cast<int>(x));
  v.type_ = varByte;
  return v;
}

// Rounds to four decimals, halves away from zero: 1.23456 becomes 12345.6, then 12346, then
// 1.2346. The value stays a double, so later arithmetic on it is not fixed-point.
Variant Variant::Currency(double x) {
  Variant v(std::round(x * 10000.0) / 10000.0);
  v.type_ = varCurrency;
  return v;
}

Variant Variant::Date(TDateTime x) {
  Variant v(x);
  v.type_ = varDate;
  return v;
}

// IsArray tests for exactly this combination of codes, so both bits have to be set here.
Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.type_ = varArray | varVariant;
  v.items_ = std::move(items);
  return v;
}

// The kinds whose value lives in int_. Boolean belongs to them as 0 or 1, so callers that want it
// treated differently must test for it first or exclude it.
static bool IsIntegerKind(TVarType t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord || t == varLongWord ||
      t == varInt64 || t == varBoolean;
}

std::int64_t Variant::AsInt64() const {
  if (type_ == varEmpty) return 0;
  if (IsIntegerKind(type_)) return int_;
  if (type_ == varSingle || type_ == varDouble || type_ == varCurrency || type_ == varDate) {
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    double r = std::nearbyint(float_);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The upper bound is exclusive because 2^63 itself does not fit; casting a value out of range
    // would be undefined.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CastError(varInt64);
    return static_cast<std::int64_t>(r);
  }
  if (IsString()) {
    std::string s = AsString();
    std::int64_t v;
    // The integer reading comes first because a double keeps only 53 bits and would alter long
    // numbers. Text such as "2.5" falls through to the floating-point reading and gives 2.
    if (TryStrToInt64(s, v)) return v;
    double d;
    if (TryStrToFloat(s, d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
      return static_cast<std::int64_t>(std::nearbyint(d));
    CastError(varInt64);
  }
  CastError(varInt64);
}

std::int32_t Variant::AsInteger() const {
  std::int64_t v;
  try {
    v = AsInt64();
  } catch (const EVariantTypeCastError&) {
    // Raised again so that the message names Integer, the type the caller asked for, and not
    // Int64.
    CastError(varInteger);
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    CastError(varInteger);
  return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
  if (type_ == varEmpty) return 0;
  if (IsIntegerKind(type_)) return static_cast<double>(int_);
  if (type_ == varSingle || type_ == varDouble || type_ == varCurrency || type_ == varDate) return float_;
  if (IsString()) {
    double d;
    if (TryStrToFloat(AsString(), d)) return d;
  }
  CastError(varDouble);
}

bool Variant::AsBoolean() const {
  if (type_ == varEmpty) return false;
  if (IsIntegerKind(type_)) return int_ != 0;
  if (type_ == varSingle || type_ == varDouble || type_ == varCurrency || type_ == varDate) return float_ != 0;
  if (IsString()) {
    std::string s = Trim(AsString());
    if (SameText(s, "True")) return true;
    if (SameText(s, "False")) return false;
    double d;
    if (TryStrToFloat(s, d)) return d != 0;
  }
  CastError(varBoolean);
}

TDateTime Variant::AsDateTime() const {
  if (type_ == varEmpty) return 0;
  // A number is taken directly as the date value. Booleans are left out here, unlike in AsDouble,
  // and end in the cast error.
  if (IsIntegerKind(type_) && type_ != varBoolean) return static_cast<double>(int_);
  if (type_ == varSingle || type_ == varDouble || type_ == varCurrency || type_ == varDate) return float_;
  if (IsString()) {
    TDateTime d;
    if (TryStrToDateTime(AsString(), d)) return d;
  }
  CastError(varDate);
}

std::string Variant::AsString() const {
  switch (type_) {
    case varEmpty: return {};
    case varString: return str_;
    case varOleStr: return WideToAnsi(wide_);
    // Must be handled before the default branch, where IsIntegerKind would turn a Boolean into "1"
    // or "0".
    case varBoolean: return int_ ? "True" : "False";
    case varDate: return DateTimeToStr(float_);
    case varSingle:
    case varDouble:
    case varCurrency: return FloatToStr(float_);
    default:
      if (IsIntegerKind(type_)) return IntToStr(int_);
      CastError(varString);
  }
}

std::u16string Variant::AsWideString() const {
  // Returned directly, which spares UTF-16 text the trip through the 8-bit code page.
  if (type_ == varOleStr) return wide_;
  try {
    return AnsiToWide(AsString());
  } catch (const EVariantTypeCastError&) {
    CastError(varOleStr);
  }
}

int Variant::ArrayHighBound() const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  // An empty array gives -1, so a loop from 0 to the high bound does not run.
  return static_cast<int>(items_.size()) - 1;
}

const Variant& Variant::operator[](int Index) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  if (Index < 0 || Index >= static_cast<int>(items_.size())) throw EVariantError("Variant array index out of bounds");
  return items_[static_cast<std::size_t>(Index)];
}

Variant& Variant::operator[](int Index) { return const_cast<Variant&>(static_cast<const Variant&>(*this)[Index]); }

bool Variant::operator==(const Variant& o) const {
  // Empty and Null equal only their own kind: Empty is not equal to 0 or "", although the
  // conversions read it so.
  if (type_ == varEmpty || type_ == varNull || o.type_ == varEmpty || o.type_ == varNull) return type_ == o.type_;
  if (IsArray() || o.IsArray()) return IsArray() && o.IsArray() && items_ == o.items_;
  if (IsString() && o.IsString()) return AsString() == o.AsString();
  // Compared as integers, since 2^53 and 2^53 + 1 would become the same double.
  if (IsIntegerKind(type_) && IsIntegerKind(o.type_)) return int_ == o.int_;
  try {
    // Mixed kinds meet as doubles, so the text "2.5" equals the number 2.5; text that is no number
    // makes the two unequal instead of raising.
    return AsDouble() == o.AsDouble();
  } catch (const EVariantTypeCastError&) {
    return false;
  }
}

Variant Null() { return Variant::Null(); }
Variant VarArrayOf(std::initializer_list<Variant> Values) { return Variant::Array(std::vector<Variant>(Values)); }
Variant VarArrayOf(std::vector<Variant> Values) { return Variant::Array(std::move(Values)); }

int VarArrayLowBound(const Variant& V, int /*Dim*/) {
  // Checked here because ArrayLowBound answers 0 for any kind, whereas ArrayHighBound does its own
  // check.
  if (!V.IsArray()) throw EVariantError("Variant is not an array");
  return V.ArrayLowBound();
}

int VarArrayHighBound(const Variant& V, int /*Dim*/) { return V.ArrayHighBound(); }

std::string VarToStr(const Variant& V) {
  // Null has to be caught before AsString, which raises for it; an array still raises.
  if (V.IsNull() || V.IsEmpty()) return {};
  return V.AsString();
}

std::u16string VarToWideStr(const Variant& V) {
  if (V.IsNull() || V.IsEmpty()) return {};
  if (V.VarType() == varOleStr) return V.AsWideString();
  return AnsiToWide(VarToStr(V));
}
