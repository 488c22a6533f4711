// The small variant type of field values, parameters and locate keys: empty, Null,
// integers, floating point, currency, dates, Booleans, 8-bit and UTF-16 strings and
// arrays of variants. Type codes are the framework's. A variant is a value type (arrays
// are copied with it), used by one thread at a time; a conversion that cannot be made
// raises EVariantTypeCastError, array access on a non-array or out of range EVariantError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varArray = 0x2000;

class EVariantError : public Exception {
public:
  using Exception::Exception;
};

// "Could not convert variant of type (<from>) into type (<to>)"
class EVariantTypeCastError : public EVariantError {
public:
  using EVariantError::EVariantError;
};

class Variant {
public:
  Variant() = default;  // unassigned (varEmpty)
  Variant(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
  Variant(int v) : type_(varInteger), int_(v) {}
  Variant(unsigned v) : type_(varLongWord), int_(v) {}
  Variant(long v) : type_(varInt64), int_(v) {}
  Variant(long long v) : type_(varInt64), int_(v) {}
  Variant(double v) : type_(varDouble), float_(v) {}
  Variant(const char* v) : type_(varString), str_(v ? v : "") {}
  Variant(std::string v) : type_(varString), str_(std::move(v)) {}
  Variant(std::string_view v) : type_(varString), str_(v) {}
  Variant(std::u16string v) : type_(varOleStr), wide_(std::move(v)) {}
  Variant(const char16_t* v) : type_(varOleStr), wide_(v ? v : u"") {}

  static Variant Null();
  static Variant Smallint(std::int16_t v);
  static Variant Word(std::uint16_t v);
  static Variant Byte(std::uint8_t v);
  static Variant Currency(double v);  // kept to four decimals
  static Variant Date(TDateTime v);
  static Variant Array(std::vector<Variant> items);  // bounds 0 .. count-1

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return type_ == (varArray | varVariant); }
  bool IsString() const { return type_ == varString || type_ == varOleStr; }

  // Conversions; Null, arrays and texts that are no numbers raise
  // EVariantTypeCastError. Empty reads as 0, False and "".
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;
  std::u16string AsWideString() const;

  int ArrayLowBound() const { return 0; }
  int ArrayHighBound() const;  // EVariantError when not an array
  const Variant& operator[](int Index) const;
  Variant& operator[](int Index);

  // Same value: Null equals Null, numbers compare by value, texts exactly.
  bool operator==(const Variant& o) const;

private:
  [[noreturn]] void CastError(TVarType to) const;

  TVarType type_ = varEmpty;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string str_;
  std::u16string wide_;
  std::vector<Variant> items_;
};

Variant Null();
Variant VarArrayOf(std::initializer_list<Variant> Values);
Variant VarArrayOf(std::vector<Variant> Values);

inline TVarType VarType(const Variant& V) { return V.VarType(); }
inline bool VarIsNull(const Variant& V) { return V.IsNull(); }
inline bool VarIsArray(const Variant& V) { return V.IsArray(); }
int VarArrayLowBound(const Variant& V, int Dim);
int VarArrayHighBound(const Variant& V, int Dim);
// Text of any variant; Null and Empty give "".
std::string VarToStr(const Variant& V);
std::u16string VarToWideStr(const Variant& V);
std::string VarTypeAsText(TVarType Type);
