// Common types, conversion and comparison of typed values.
#include <cmath>
#include <cstring>

#include "db/common/ETblEngine_Collation.h"
#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/common/ETblSQLTypes_Data.h"
#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

using etblvalue::Read;

namespace {

// Picks the type in which two SQL values can meet, converts a value in place and compares two
// values. CompareValues asks CommonType for the meeting type, brings both operands to it through
// ConvertValue, then reads their bytes directly. ConvertValue settles NULLs and plain retagging
// itself and leaves the rest to ConvertSQLValueInto, which branches on the source type and builds
// the result in a separate value. Type 0 stands for "no common type" throughout. Nothing is kept
// between calls, but both operands of a comparison may come back with another type.
bool IsHandledSQLType(std::uint8_t T) {
  switch (T) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftWideString:
    case ftLargeint: return true;
    default: return false;
  }
}

bool IsSQLDateType(std::uint8_t T) { return T == ftDate || T == ftTime || T == ftDateTime; }
bool IsSQLIntegerType(std::uint8_t T) {
  return T == ftSmallint || T == ftInteger || T == ftWord || T == ftAutoInc || T == ftLargeint;
}

[[noreturn]] void RaiseConversion(std::int32_t Code, std::uint8_t From, std::uint8_t To) {
  throw ETblException::CreateFmt(Code, {DataTypeName(From), DataTypeName(To)});
}

// Round half to even, whatever the floating-point environment's mode.
double RoundHalfEvenSQL(double F) {
  double r = std::floor(F);
  double diff = F - r;
  // 2.5 gives r = 2, which is even, so it stays 2; 3.5 gives r = 3 and moves up to 4. For -2.5 the
  // floor is -3, fmod yields -1, and the result is -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

// A rounded number as an integer of the target type, or false when it is NaN or
// outside that type's range (a conversion that C++ would leave undefined).
bool RoundedFitsSQLType(double F, std::uint8_t Target, std::int64_t& Out) {
  double r = RoundHalfEvenSQL(F);
  double lo, hi;  // inclusive bounds, exact in a double
  switch (Target) {
    case ftSmallint:
      lo = -32768.0;
      hi = 32767.0;
      break;
    case ftWord:
      lo = 0.0;
      hi = 65535.0;
      break;
    case ftInteger:
    case ftAutoInc:
      lo = -2147483648.0;
      hi = 2147483647.0;
      break;
    default:
      lo = -9223372036854775808.0;
      hi = 9223372036854774784.0;
      break;  // last double below 2^63
  }
  // Written as a negated "inside" test so that NaN, for which both compares are false, is refused
  // too. The check is made on the rounded number: 32767.4 fits a Smallint, while 32767.5 rounds to
  // 32768 and does not. Out is left unset on false.
  if (!(r >= lo && r <= hi)) return false;
  Out = static_cast<std::int64_t>(r);
  return true;
}

// Stores an integer in a target integer type, cut to its width through unsigned
// arithmetic; false for a target that is not an integer type.
bool StoreSQLInteger(TETblValue& Out, std::uint8_t Target, std::int64_t I) {
  // Going through unsigned keeps the low bits: 70000 stored as a Smallint becomes 70000 - 65536 =
  // 4464, and -1 stored as a Word becomes 65535. A caller that wants a range error must check
  // before calling, as the floating-point branch does with RoundedFitsSQLType.
  std::uint64_t bits = static_cast<std::uint64_t>(I);
  switch (Target) {
    case ftSmallint: SetSmallIntValue(Out, static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))); return true;
    case ftWord: SetWordValue(Out, static_cast<std::uint16_t>(bits)); return true;
    case ftInteger: SetIntegerValue(Out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))); return true;
    case ftAutoInc:
      SetIntegerValue(Out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
      // AutoInc has the same four-byte payload as Integer, so after the integer setter only the
      // type needs changing.
      Out.DataType = ftAutoInc;
      return true;
    case ftLargeint: SetLargeIntValue(Out, I); return true;
    default: return false;
  }
}

// Stores a number in a Float, Currency or date target; false for other targets.
bool StoreSQLNumber(TETblValue& Out, std::uint8_t Target, double F) {
  switch (Target) {
    case ftFloat: SetFloatValue(Out, F); return true;
    case ftCurrency: SetCurrencyValue(Out, F); return true;
    case ftDate: SetDateValue(Out, F); return true;
    case ftTime: SetTimeValue(Out, F); return true;
    case ftDateTime: SetDateTimeValue(Out, F); return true;
    default: return false;
  }
}

// Expects one of the two string types as Target; whatever is not ftWideString is stored as a
// narrow string.
void StoreSQLText(TETblValue& Out, std::uint8_t Target, const std::string& Text) {
  if (Target == ftWideString) SetWideStringValue(Out, AnsiToWide(Text));
  else SetStringValue(Out, Text);
}

// The conversion proper; raises whatever fails (the caller turns it into 2093).
void ConvertSQLValueInto(const TETblValue& V, std::uint8_t Target, TETblValue& Out) {
  const std::uint8_t source = V.DataType;
  // Throws, so control never goes on past a call to it. It reports a pair that is known but not
  // allowed, or a number out of range, as opposed to the "no rule" error at the end.
  auto refuse = [&]() { RaiseConversion(ecConversionFailed, source, Target); };

  if (source == ftString || source == ftWideString) {
    // Wide text is narrowed first so that one set of parsers serves both string types. Their
    // errors are left to ConvertValue to translate.
    std::string text = source == ftString ? GetStringValue(V) : WideToAnsi(GetWideStringValue(V));
    switch (Target) {
      case ftString:
      case ftWideString: StoreSQLText(Out, Target, text); return;
      case ftSmallint:
      case ftWord:
      case ftInteger:
      case ftAutoInc: StoreSQLInteger(Out, Target, StrToInt(text)); return;
      case ftLargeint: SetLargeIntValue(Out, StrToInt64(text)); return;
      // Only "true", in any letter case, gives true; other text, "1" and "yes" included, becomes
      // false without an error.
      case ftBoolean: SetBooleanValue(Out, SameText(text, "true")); return;
      case ftFloat:
      case ftCurrency: StoreSQLNumber(Out, Target, StrToFloat(text)); return;
      case ftDate: SetDateValue(Out, StrToDate(text)); return;
      case ftTime: SetTimeValue(Out, StrToTime(text)); return;
      case ftDateTime: SetDateTimeValue(Out, StrToDateTime(text)); return;
    }
  } else if (IsSQLIntegerType(source)) {
    std::int64_t i = 0;
    // The type given to Read must match the source's stored width: it copies just that many
    // leading bytes, and yields 0 when the value holds fewer.
    switch (source) {
      case ftSmallint: i = Read<std::int16_t>(V); break;
      case ftWord: i = Read<std::uint16_t>(V); break;
      case ftInteger:
      case ftAutoInc: i = Read<std::int32_t>(V); break;
      default: i = Read<std::int64_t>(V); break;
    }
    if (Target == ftString || Target == ftWideString) return StoreSQLText(Out, Target, IntToStr(i));
    if (Target == ftBoolean) return SetBooleanValue(Out, i != 0);
    // The two store helpers report by result whether the target is theirs, so an integer target is
    // tried first and the rest falls to the number targets. For a date target the integer serves
    // as the date-time number.
    if (StoreSQLInteger(Out, Target, i)) return;
    if (StoreSQLNumber(Out, Target, static_cast<double>(i))) return;
  } else if (source == ftBoolean) {
    bool b = Read<std::uint8_t>(V) != 0;
    if (Target == ftString || Target == ftWideString) return StoreSQLText(Out, Target, b ? "true" : "false");
    // Must come before the stores below, and gives the "failed" code rather than "no rule".
    if (Target == ftCurrency || IsSQLDateType(Target)) refuse();
    if (StoreSQLInteger(Out, Target, b ? 1 : 0)) return;
    if (Target == ftFloat) return SetFloatValue(Out, b ? 1.0 : 0.0);
  } else if (source == ftFloat || source == ftCurrency) {
    double f = Read<double>(V);
    if (Target == ftString || Target == ftWideString) return StoreSQLText(Out, Target, FloatToStr(f));
    if (Target == ftBoolean) return SetBooleanValue(Out, f != 0);
    // Float may become a date but Currency may not, in line with CommonType, which finds no common
    // type for Currency and a date.
    if (source == ftCurrency && IsSQLDateType(Target)) refuse();
    if (IsSQLIntegerType(Target)) {
      std::int64_t i;
      // The range is checked here, so the store that follows never has bits to cut: 2.5 becomes 2,
      // but 70000.0 is refused for a Smallint.
      if (!RoundedFitsSQLType(f, Target, i)) refuse();
      StoreSQLInteger(Out, Target, i);
      return;
    }
    if (StoreSQLNumber(Out, Target, f)) return;
  } else if (IsSQLDateType(source)) {
    double dt = GetDateTimeValue(V);
    if (Target == ftString || Target == ftWideString)
      return StoreSQLText(Out, Target, source == ftTime ? TimeToStr(dt) : DateTimeToStr(dt));
    if (Target == ftBoolean) return SetBooleanValue(Out, dt != 0);
    if (IsSQLIntegerType(Target)) {
      std::int64_t i = 0;
      // A Time skips the rounding and gives the initial 0. Date and DateTime round to the nearest
      // whole number, so 45000.75 becomes 45001, a day later.
      if (source != ftTime && !RoundedFitsSQLType(dt, Target, i)) refuse();
      StoreSQLInteger(Out, Target, i);
      return;
    }
    if (StoreSQLNumber(Out, Target, dt)) return;
  }
  // Each pair that ConvertValue lets through has returned or thrown by now; this catches a type
  // added to IsHandledSQLType without a rule here.
  RaiseConversion(ecConversionHasNoRule, source, Target);
}

int SignOfSQL(double D) { return D > 0 ? 1 : (D < 0 ? -1 : 0); }

template <class T>
int CompareSQLNumbers(T A, T B) {
  // Uses only the less-than operator, so a NaN on either side comes out as 0.
  return A < B ? -1 : (B < A ? 1 : 0);
}

}  // namespace

std::uint8_t CommonType(std::uint8_t A, std::uint8_t B) {
  if (!IsHandledSQLType(A) || !IsHandledSQLType(B)) return 0;
  // Text wins over the other handled types, and wide text over narrow, so these tests must precede
  // the switch. CompareValues makes its own exception for narrow text against a date.
  if (A == ftWideString || B == ftWideString) return ftWideString;
  if (A == ftString || B == ftString) return ftString;
  const bool bDate = IsSQLDateType(B);
  switch (A) {
    case ftSmallint:
      switch (B) {
        case ftSmallint:
        case ftBoolean: return ftSmallint;
        // Neither 16-bit type can hold the other's range (-1 against 65535), so Smallint and Word
        // meet in Integer.
        case ftInteger:
        case ftWord:
        case ftAutoInc: return ftInteger;
        case ftFloat: return ftFloat;
        case ftCurrency: return ftCurrency;
        case ftLargeint: return ftLargeint;
        default: return bDate ? ftDateTime : 0;
      }
    case ftInteger:
    case ftAutoInc:
      switch (B) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBoolean:
        // Two AutoInc values also meet as Integer; ConvertValue then only retags them.
        case ftAutoInc: return ftInteger;
        case ftFloat: return ftFloat;
        case ftCurrency: return ftCurrency;
        case ftLargeint: return ftLargeint;
        default: return bDate ? ftDateTime : 0;
      }
    case ftWord:
      switch (B) {
        case ftSmallint:
        case ftInteger:
        case ftAutoInc: return ftInteger;
        case ftWord:
        case ftBoolean: return ftWord;
        case ftFloat: return ftFloat;
        case ftCurrency: return ftCurrency;
        case ftLargeint: return ftLargeint;
        default: return bDate ? ftDateTime : 0;
      }
    case ftBoolean:
      switch (B) {
        case ftSmallint: return ftSmallint;
        case ftInteger:
        case ftAutoInc: return ftInteger;
        case ftWord: return ftWord;
        case ftBoolean: return ftBoolean;
        case ftFloat: return ftFloat;
        case ftLargeint: return ftLargeint;
        default: return 0;  // Currency and the date types
      }
    case ftFloat:
      if (B == ftCurrency) return ftCurrency;
      return bDate ? ftDateTime : ftFloat;
    case ftCurrency: return bDate ? 0 : ftCurrency;
    case ftDate:
    case ftTime:
      if (B == A) return A;
      return B == ftCurrency ? 0 : ftDateTime;
    case ftDateTime: return B == ftCurrency ? 0 : ftDateTime;
    case ftLargeint:
      switch (B) {
        // A double holds integers exactly only up to 2^53, so 9007199254740993 meets a Float as
        // 9007199254740992.
        case ftFloat: return ftFloat;
        case ftCurrency: return ftCurrency;
        default: return bDate ? ftDateTime : ftLargeint;
      }
    default: return 0;
  }
}

void ConvertValue(TETblValue& V, std::uint8_t DataType) {
  // A NULL has nothing to convert and takes the new type as it is, even one that IsHandledSQLType
  // does not know.
  if (V.IsNull) {
    V.DataType = DataType;
    return;
  }
  if (V.DataType == DataType) return;
  if ((V.DataType == ftInteger && DataType == ftAutoInc) || (V.DataType == ftAutoInc && DataType == ftInteger)) {
    V.DataType = DataType;
    return;
  }
  if (!IsHandledSQLType(V.DataType) || !IsHandledSQLType(DataType))
    RaiseConversion(ecConversionHasNoRule, V.DataType, DataType);
  TETblValue out;
  TETblValueGuard guard(out);
  try {
    ConvertSQLValueInto(V, DataType, out);
  } catch (const ETblException&) {
    // Engine errors pass with their own code, so "no rule" and "failed" stay distinct; other
    // exceptions, such as a parser's, become "failed" below.
    throw;
  } catch (const Exception&) {
    RaiseConversion(ecConversionFailed, V.DataType, DataType);
  }
  // Only now does V change, so a failure above leaves it as it was.
  ClearValue(V);
  V = out;
  // Has to run before guard leaves scope, so that the guard finds a reset value and not the one
  // just handed to V.
  InitValue(out);
}

// Returns 0 for equal, 1 when Left is greater, 2 when Left is less, 3 when only Left is NULL, 4
// when only Right is, and 5 when both are. Operands are converted in place, and if converting
// Right throws, Left keeps its new type.
std::int32_t CompareValues(TETblValue& Left, TETblValue& Right, bool CaseInsensitive, bool Partial) {
  if (Left.IsNull || Right.IsNull) {
    if (Left.IsNull && Right.IsNull) return 5;
    return Left.IsNull ? 3 : 4;
  }
  std::uint8_t type;
  // CommonType would answer ftString here and dates would be ordered as text; taking the date's
  // type parses the string instead. Wide strings are not included and compare as text.
  if (Left.DataType == ftString && IsSQLDateType(Right.DataType)) type = Right.DataType;
  else if (Right.DataType == ftString && IsSQLDateType(Left.DataType)) type = Left.DataType;
  else type = CommonType(Left.DataType, Right.DataType);
  if (type == 0) throw ETblException(ecNoCommonType);
  if (Left.DataType != type) ConvertValue(Left, type);
  if (Right.DataType != type) ConvertValue(Right, type);

  int c = 0;
  switch (type) {
    case ftString: {
      std::string l = GetStringValue(Left), r = GetStringValue(Right);
      if (Partial)
        c = CaseInsensitive ? CompareTextCollatedLen(l, r, std::int32_t(r.size()))
                            : CompareStrCollatedLen(l, r, std::int32_t(r.size()));
      else c = CaseInsensitive ? CompareTextCollated(l, r) : CompareStrCollated(l, r);
      break;
    }
    case ftWideString: {
      std::u16string l = GetWideStringValue(Left), r = GetWideStringValue(Right);
      // With Partial, Left need only begin with Right: "Smithson" is cut to "Smith" and equals it.
      // A shorter Left is not padded, so "Smi" still differs from "Smith".
      if (Partial && l.size() > r.size()) l.resize(r.size());
      int res = CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0), l, r);
      // CompareStringW answers 1, 2 or 3, and subtracting CSTR_EQUAL (2) gives -1, 0 or 1. Its 0
      // means failure, and plain code unit order then decides.
      c = res == 0 ? l.compare(r) : res - CSTR_EQUAL;
      break;
    }
    case ftSmallint: c = CompareSQLNumbers(Read<std::int16_t>(Left), Read<std::int16_t>(Right)); break;
    case ftInteger:
    case ftAutoInc: c = CompareSQLNumbers(Read<std::int32_t>(Left), Read<std::int32_t>(Right)); break;
    case ftLargeint: c = CompareSQLNumbers(Read<std::int64_t>(Left), Read<std::int64_t>(Right)); break;
    case ftWord: c = CompareSQLNumbers(Read<std::uint16_t>(Left), Read<std::uint16_t>(Right)); break;
    // Compared as truth values, so bytes 1 and 255 are equal.
    case ftBoolean: c = CompareSQLNumbers(Read<std::uint8_t>(Left) != 0, Read<std::uint8_t>(Right) != 0); break;
    case ftFloat:
    case ftCurrency: c = CompareSQLNumbers(Read<double>(Left), Read<double>(Right)); break;
    case ftDate: {
      // Only the day counts, whatever the other four bytes hold; days below 1 count as 1.
      std::int32_t l = Read<std::int32_t>(Left), r = Read<std::int32_t>(Right);
      c = CompareSQLNumbers(l < 1 ? 1 : l, r < 1 ? 1 : r);
      break;
    }
    case ftTime: c = CompareSQLNumbers(Read<std::int32_t>(Left), Read<std::int32_t>(Right)); break;
    case ftDateTime:
      // The stored milliseconds order instants on every day; date-time numbers would
      // not before 30 December 1899, where the fraction counts away from zero.
      c = CompareSQLNumbers(std::round(Read<double>(Left)), std::round(Read<double>(Right)));
      break;
    default: throw ETblException(ecCompareNotSupported);
  }
  if (c == 0) return 0;
  return SignOfSQL(c) > 0 ? 1 : 2;
}
