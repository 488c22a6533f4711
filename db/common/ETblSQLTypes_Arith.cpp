// Arithmetic on typed values. Integers wrap at their width through unsigned
// arithmetic; a Float result that is not a finite number raises instead of being
// stored.
#include <cmath>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/common/ETblSQLTypes_Data.h"
#include "platform/rtl/SysUtils.h"

using etblvalue::Read;

namespace {

double CheckedFloatResult(double R) {
  // Called before the result is stored, so a failing operation leaves its Target unchanged. 1e308
  // * 10 becomes an infinity and raises EOverflow.
  if (std::isnan(R)) throw EInvalidOp();
  if (std::isinf(R)) throw EOverflow();
  return R;
}

// Copies of both sides in their common type (when the types differ). A common type of
// 0 fails in the conversion with 2092.
void BringToCommonType(TETblValue& A, TETblValue& B) {
  // Equal types pass unconverted, even those without arithmetic; the caller's switch must refuse
  // them. Two AutoInc values therefore stay AutoInc, which AddValues accepts and MultiplyValues
  // does not.
  if (A.DataType == B.DataType) return;
  // CommonType is not symmetric, so the left operand has to come first.
  std::uint8_t type = CommonType(A.DataType, B.DataType);
  ConvertValue(A, type);
  ConvertValue(B, type);
}

// Replaces Target by Result (which gives up its block).
void TakeResult(TETblValue& Target, TETblValue& Result) {
  ClearValue(Target);
  Target = Result;
  // Both records now point to one block. Resetting Result keeps its guard from freeing what Target
  // owns.
  InitValue(Result);
}

// A sum of two dates beyond the days a date can hold overflows like a Float would.
void SetDateTypedValue(TETblValue& V, std::uint8_t Type, double DateTime) {
  // Two valid dates can add up to a day the setter refuses with EConvertError; callers are
  // promised EOverflow for that.
  try {
    switch (Type) {
      case ftDate: SetDateValue(V, DateTime); break;
      case ftTime: SetTimeValue(V, DateTime); break;
      default: SetDateTimeValue(V, DateTime); break;
    }
  } catch (const EConvertError&) {
    throw EOverflow();
  }
}

}  // namespace

void AddValues(TETblValue& Target, const TETblValue& Operand, bool SeedFromOperand) {
  if (Target.IsNull || Operand.IsNull) {
    if (!SeedFromOperand) return;
    // With both sides NULL, Target still takes over Operand's type.
    if (Target.IsNull) AssignValue(Operand, Target);
    else ClearValue(Target);
    return;
  }
  // All work is done on copies: Operand is const, Target must survive a failure, and both may be
  // the same record. The values are declared before their guards so that they outlive them.
  TETblValue a, b;
  TETblValueGuard guardA(a), guardB(b);
  AssignValue(Target, a);
  AssignValue(Operand, b);
  BringToCommonType(a, b);
  TETblValue r;
  TETblValueGuard guardR(r);
  switch (a.DataType) {
    // If the joined text is empty, the result is a NULL String.
    case ftString: SetStringValue(r, GetStringValue(a) + GetStringValue(b)); break;
    case ftWideString: SetWideStringValue(r, GetWideStringValue(a) + GetWideStringValue(b)); break;
    case ftSmallint:
      SetSmallIntValue(
          r, std::int16_t(std::uint16_t(std::uint16_t(Read<std::int16_t>(a)) + std::uint16_t(Read<std::int16_t>(b)))));
      break;
    // 65535 + 1 wraps to 0.
    case ftWord: SetWordValue(r, std::uint16_t(Read<std::uint16_t>(a) + Read<std::uint16_t>(b))); break;
    case ftInteger:
    case ftAutoInc:
      SetIntegerValue(r, std::int32_t(std::uint32_t(Read<std::int32_t>(a)) + std::uint32_t(Read<std::int32_t>(b))));
      // SetIntegerValue marks the result Integer; this restores AutoInc, which has the same
      // four-byte form.
      r.DataType = a.DataType;
      break;
    case ftLargeint:
      SetLargeIntValue(r, std::int64_t(std::uint64_t(Read<std::int64_t>(a)) + std::uint64_t(Read<std::int64_t>(b))));
      break;
    case ftFloat: SetFloatValue(r, CheckedFloatResult(Read<double>(a) + Read<double>(b))); break;
    case ftCurrency: SetCurrencyValue(r, CheckedFloatResult(Read<double>(a) + Read<double>(b))); break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      // Adds day counts from 30 December 1899, then stores only what the type holds: 18:00 + 12:00
      // as Time is 0.75 + 0.5 = 1.25, of which 0.25, or 06:00, remains.
      SetDateTypedValue(r, a.DataType, CheckedFloatResult(GetDateTimeValue(a) + GetDateTimeValue(b)));
      break;
    // Reached for example by two Booleans; Target has not been touched yet.
    default: throw ETblException::CreateFmt(ecArithmeticNotNumeric, {"+"});
  }
  TakeResult(Target, r);
}

void NegateValue(TETblValue& V) {
  if (V.IsNull) return;
  TETblValue r;
  TETblValueGuard guard(r);
  switch (V.DataType) {
    // -32768 has no positive counterpart in 16 bits and wraps back to itself.
    case ftSmallint: SetSmallIntValue(r, std::int16_t(std::uint16_t(0u - std::uint16_t(Read<std::int16_t>(V))))); break;
    // Word stays unsigned: 1 becomes 65535, and 0 stays 0.
    case ftWord: SetWordValue(r, std::uint16_t(0u - Read<std::uint16_t>(V))); break;
    case ftInteger: SetIntegerValue(r, std::int32_t(0u - std::uint32_t(Read<std::int32_t>(V)))); break;
    // Changing the sign of a finite number cannot overflow, so no check is needed.
    case ftFloat: SetFloatValue(r, -Read<double>(V)); break;
    case ftLargeint: SetLargeIntValue(r, std::int64_t(std::uint64_t(0) - std::uint64_t(Read<std::int64_t>(V)))); break;
    default: throw ETblException::CreateFmt(ecNegateNotNumeric, {"-"});
  }
  TakeResult(V, r);
}

void MultiplyValues(TETblValue& Target, const TETblValue& Operand) {
  if (Target.IsNull || Operand.IsNull) {
    // Clearing also drops the type, unlike NegateValue, which leaves a NULL as it is.
    ClearValue(Target);
    return;
  }
  TETblValue a, b;
  TETblValueGuard guardA(a), guardB(b);
  AssignValue(Target, a);
  AssignValue(Operand, b);
  BringToCommonType(a, b);
  TETblValue r;
  TETblValueGuard guardR(r);
  switch (a.DataType) {
    case ftSmallint:
      // Promoted to 32 bits unsigned first: 16-bit operands would multiply as int.
      SetSmallIntValue(r,
                       std::int16_t(std::uint16_t(std::uint32_t(std::uint16_t(Read<std::int16_t>(a))) *
                                                  std::uint32_t(std::uint16_t(Read<std::int16_t>(b))))));
      break;
    case ftWord:
      // 300 * 300 = 90000 is stored as 90000 - 65536 = 24464.
      SetWordValue(r, std::uint16_t(std::uint32_t(Read<std::uint16_t>(a)) * std::uint32_t(Read<std::uint16_t>(b))));
      break;
    case ftInteger:
      SetIntegerValue(r, std::int32_t(std::uint32_t(Read<std::int32_t>(a)) * std::uint32_t(Read<std::int32_t>(b))));
      break;
    case ftLargeint:
      SetLargeIntValue(r, std::int64_t(std::uint64_t(Read<std::int64_t>(a)) * std::uint64_t(Read<std::int64_t>(b))));
      break;
    case ftFloat: SetFloatValue(r, CheckedFloatResult(Read<double>(a) * Read<double>(b))); break;
    case ftCurrency: SetCurrencyValue(r, CheckedFloatResult(Read<double>(a) * Read<double>(b))); break;
    default: throw ETblException::CreateFmt(ecArithmeticNotNumeric, {"*"});
  }
  TakeResult(Target, r);
}

void DivideValues(TETblValue& Target, const TETblValue& Operand) {
  if (Target.IsNull || Operand.IsNull) {
    ClearValue(Target);
    return;
  }
  TETblValue a, b;
  TETblValueGuard guardA(a), guardB(b);
  AssignValue(Target, a);
  AssignValue(Operand, b);
  // Both sides become Float whatever their types, with no common type sought, so the Integers 7
  // and 2 give 3.5.
  ConvertValue(a, ftFloat);
  ConvertValue(b, ftFloat);
  double x = Read<double>(a), y = Read<double>(b);
  // Tested before dividing, because floating-point division by zero gives an infinity, which
  // CheckedFloatResult would report as EOverflow. Negative zero compares equal to 0 as well.
  if (y == 0) {
    if (x == 0 || std::isnan(x)) throw EInvalidOp();
    throw EZeroDivide();
  }
  TETblValue r;
  TETblValueGuard guardR(r);
  // A tiny divisor can still overflow: 1e300 / 1e-300 raises EOverflow here, before Target is
  // replaced.
  SetFloatValue(r, CheckedFloatResult(x / y));
  TakeResult(Target, r);
}
