// The typed value record in which field values, parameters, constants and expression
// results travel between the table engine and the SQL engine, with the rules that
// convert, compare and combine such values, the type and operator names, and the
// generator of temporary names. Plain routines without state; every one may be
// called from any thread on values that thread owns.
//
// Failures are ETblException with the engine's native codes (25, 28, 2089, 2091,
// 2092, 2093, 2107, 2113, 2140); floating-point results that would be an infinity or
// NaN raise EZeroDivide, EInvalidOp or EOverflow instead, so none reaches a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/common/ETblConst.h"
#include "platform/rtl/DB.h"

// Type codes are the dataset framework's field-type ordinals (TFieldType: ftString 1
// ... ftLargeint 25). The SQL engine handles thirteen of them; the others (BCD, Bytes,
// the BLOB types) travel as raw bytes only.

// A plain record, copied by value. Representation of Data by type:
//   String      8-bit (UTF-8) characters and a zero byte; Size = length + 1
//   SmallInt 2, Integer 4, Word 2 (unsigned), Boolean 1 (0 or 1), Float 8, Currency 8
//   (a double), AutoInc 4, LargeInt 8 (low word first)
//   Date        32-bit day number (1 = 1 January of year 1), then four zero bytes; Size 8
//   Time        32-bit milliseconds since midnight, then four zero bytes; Size 8
//   DateTime    double: day number * 86 400 000 + milliseconds; Size 8
//   WideString  UTF-16 units and a zero unit; Size = (length + 1) * 2
// Ownership: with Borrowed 0 a non-null Data is a zero-filled block of Size bytes
// owned by the record and freed by ClearValue; with Borrowed 1 it belongs to someone
// else (a record buffer, an expression node) and is never freed here, and may be
// unaligned. A field-by-field copy shares the block: such a copy must be borrowed or
// never cleared. AssignValue makes a deep copy.
struct TETblValue {
  std::uint8_t DataType = 0;  // 0 = untyped
  std::int32_t Size = 0;
  std::uint8_t IsNull = 1;
  std::uint8_t* Data = nullptr;
  std::uint8_t Borrowed = 0;
};

// Clears the value when the scope ends: for values a routine owns for a while.
class TETblValueGuard {
public:
  explicit TETblValueGuard(TETblValue& Value) : value_(Value) {}
  ~TETblValueGuard();
  TETblValueGuard(const TETblValueGuard&) = delete;
  TETblValueGuard& operator=(const TETblValueGuard&) = delete;

private:
  TETblValue& value_;
};

// ---------------------------------------------------------------------------------
// Record handling. Each setter first clears the record, then stores the value in a new
// owned block with DataType and Size of its type, IsNull 0 and Borrowed 0.

// A fresh record: no data, NULL, untyped, not borrowed.
void InitValue(TETblValue& V);
// Frees an owned block; then no data, NULL, untyped, Size 0 (Borrowed stays).
void ClearValue(TETblValue& V);
// Target becomes a deep copy of Source (its own block, Borrowed 0).
void AssignValue(const TETblValue& Source, TETblValue& Target);
// A NULL of the given type.
void SetNullValue(TETblValue& V, std::uint8_t DataType);
void SetIntegerValue(TETblValue& V, std::int32_t Value);
void SetSmallIntValue(TETblValue& V, std::int16_t Value);
void SetWordValue(TETblValue& V, std::uint16_t Value);
void SetLargeIntValue(TETblValue& V, std::int64_t Value);
void SetBooleanValue(TETblValue& V, bool Value);
void SetFloatValue(TETblValue& V, double Value);
void SetCurrencyValue(TETblValue& V, double Value);
// Take a date-time number (days since 30 December 1899, time as the fraction) and
// store its day number, its milliseconds of the day, or both as one instant. A number
// whose day does not fit the 32-bit day number (or that is no number) raises
// EConvertError "Invalid argument to date encode" and leaves the record cleared.
void SetDateValue(TETblValue& V, double DateTime);
void SetTimeValue(TETblValue& V, double DateTime);
void SetDateTimeValue(TETblValue& V, double DateTime);
// Empty text gives a NULL of the text's type.
void SetStringValue(TETblValue& V, std::string_view Text);
void SetWideStringValue(TETblValue& V, std::u16string_view Text);

// A non-NULL Integer or AutoInc; anything else raises ETblException 2107.
std::int32_t GetIntegerValue(const TETblValue& V);
// A non-NULL Boolean; anything else raises ETblException 2113.
bool GetBooleanValue(const TETblValue& V);
// The date-time number of a Date (its day at midnight), a Time (30 December 1899
// plus its time) or a DateTime (milliseconds rounded to whole ones). The NULL flag is
// not looked at; a record without data gives 0. Other types raise ETblException 2140.
double GetDateTimeValue(const TETblValue& V);
// The text of a String, the decimal text of an Integer, the platform's float text of
// a Float; empty for every other type and for NULL.
std::string GetStringValue(const TETblValue& V);
// The UTF-16 text of a WideString; empty otherwise.
std::u16string GetWideStringValue(const TETblValue& V);
// Any value as String text (converted on a copy; empty for NULL). Conversion errors
// pass on.
std::string GetValueAsString(const TETblValue& V);

// ---------------------------------------------------------------------------------
// Type rules and operations

// The type two values are brought to before they are compared or combined; 0 when
// there is none. Not symmetric: Date/Time/DateTime first and Boolean second give
// DateTime, Currency first and Boolean second give Currency; the other orders give 0.
std::uint8_t CommonType(std::uint8_t A, std::uint8_t B);

// Converts V in place. A NULL only takes the new type. ETblException 2092 when no
// rule exists for the pair (a type outside the thirteen, target 0), 2093 when the rule
// fails (unparsable text, a number outside the target's range or NaN) or refuses the
// pair (Boolean to Currency or a date type, Currency to a date type). After a failure
// V keeps its old type and data.
void ConvertValue(TETblValue& V, std::uint8_t DataType);

// 0 equal, 1 left greater, 2 left less, 3 only left NULL, 4 only right NULL, 5 both
// NULL. Converts both sides in place to their common type (a String against a date
// type compares as that date type); pass copies to keep the originals. ETblException
// 25 when there is no common type, 28 for a type that cannot be compared, 2092/2093
// from the conversion. A NULL side is never converted.
std::int32_t CompareValues(TETblValue& Left, TETblValue& Right, bool CaseInsensitive, bool Partial);

// Target := Target + Operand in the common type (texts are joined; integers wrap;
// dates add as date-time numbers). A NULL side: with SeedFromOperand false Target is
// kept as it is; with it true a NULL Target becomes a copy of Operand and a non-NULL
// Target an untyped NULL. ETblException 2091 ("+") for a type without a sum, 2092/2093
// from the conversion, EOverflow for a Float or Currency sum beyond the double range
// or a date sum beyond the days a date can hold.
void AddValues(TETblValue& Target, const TETblValue& Operand, bool SeedFromOperand);
// Target := Target * Operand; a NULL side gives an untyped NULL. ETblException 2091
// ("*") for other types (two AutoInc values included), EOverflow as for AddValues.
void MultiplyValues(TETblValue& Target, const TETblValue& Operand);
// Target := Target / Operand as Float; a NULL side gives an untyped NULL.
// EZeroDivide for x / 0, EInvalidOp for 0 / 0, EOverflow for a quotient beyond the
// double range; Target is unchanged after any failure.
void DivideValues(TETblValue& Target, const TETblValue& Operand);
// V := -V for SmallInt, Word, Integer (wrapping), Float and LargeInt; NULL stays
// NULL; other types (AutoInc and Currency included) raise ETblException 2089 ("-").
void NegateValue(TETblValue& V);

// "String", "SmallInt", ... for the thirteen handled types, "unknown" otherwise.
std::string DataTypeName(std::uint8_t DataType);
// The text of an operator code ("=", "AND", "COUNT(*)", "SUBSTRING", ...); "unknown"
// for opNone and for a byte that is no operator.
std::string OperatorName(std::uint8_t Code);
// The type code of an SQL type name (any case; BOOLEAN, CHAR, VARCHAR and VARCHAR2 are
// aliases), 0 for a name that is not one.
std::uint8_t SQLTypeCode(std::string_view Name);

// True for the field types SmallInt, Integer, Word, Float, Currency, AutoInc and
// LargeInt (codes 2, 3, 4, 6, 7, 14, 25).
bool IsNumericType(std::uint8_t DataType);

// Prefix followed by a number from 0 to 99999 (no leading zeros); two calls may give
// the same name.
std::string MakeTemporaryName(const std::string& Prefix);
