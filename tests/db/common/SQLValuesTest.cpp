// Typed SQL values: common types, conversion, comparison, arithmetic and ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Owns a value for the length of a test.
struct Val {
  // A Val that was not set yet is NULL, which RecordsAndGetters relies on after a setter has
  // thrown.
  TETblValue v;
  Val() = default;
  // Copies deeply through AssignValue. A memberwise copy would leave two Vals clearing the same
  // block. The initializer lists of Val pairs further down need this constructor.
  Val(const Val& o) { AssignValue(o.v, v); }
  // Deleted because a memberwise assignment would lose the old block and share the new one.
  Val& operator=(const Val&) = delete;
  ~Val() { ClearValue(v); }
};

// Reads the stored bytes as T. memcpy is used because Data may be unaligned, as in the Ownership
// test. Size is not checked, so the caller has to pick a T that fits the value's type.
template <class T>
T Raw(const TETblValue& v) {
  T out{};
  std::memcpy(&out, v.Data, sizeof(T));
  return out;
}

// 17 significant digits tell any two different doubles apart. The text does not follow
// DecimalSeparator, so expectations keep their point even while a test switches the engine to a
// comma.
std::string Number(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Type and value as one comparable text.
std::string Describe(const TETblValue& v) {
  // NULL is handled first because such a value may have no data at all; the cases below would read
  // through a null pointer.
  if (v.IsNull) return "NULL " + DataTypeName(v.DataType);
  switch (v.DataType) {
    case ftString: return "String " + GetStringValue(v);
    case ftWideString: return "WideString " + WideToAnsi(GetWideStringValue(v));
    case ftSmallint: return "SmallInt " + std::to_string(Raw<std::int16_t>(v));
    case ftWord: return "Word " + std::to_string(Raw<std::uint16_t>(v));
    case ftInteger: return "Integer " + std::to_string(Raw<std::int32_t>(v));
    // Stored like an Integer but labelled apart, so a test notices when an operation turns one
    // type into the other.
    case ftAutoInc: return "AutoInc " + std::to_string(Raw<std::int32_t>(v));
    case ftLargeint: return "LargeInt " + std::to_string(Raw<std::int64_t>(v));
    case ftBoolean: return Raw<std::uint8_t>(v) ? "Boolean true" : "Boolean false";
    case ftFloat: return "Float " + Number(Raw<double>(v));
    case ftCurrency: return "Currency " + Number(Raw<double>(v));
    case ftDate: return "Date " + FormatDateTime("yyyy-mm-dd", GetDateTimeValue(v));
    case ftTime: return "Time " + FormatDateTime("hh:nn:ss.zzz", GetDateTimeValue(v));
    case ftDateTime: return "DateTime " + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", GetDateTimeValue(v));
    // Blob and BCD values end up here and show just their type number, such as "raw 15" for a
    // Blob. Two Blobs with different bytes therefore look alike in this text.
    default: return "raw " + std::to_string(v.DataType);
  }
}

Val Str(const std::string& s) {
  Val x;
  SetStringValue(x.v, s);
  return x;
}
Val Wide(const std::u16string& s) {
  Val x;
  SetWideStringValue(x.v, s);
  return x;
}
Val Small(std::int16_t i) {
  Val x;
  SetSmallIntValue(x.v, i);
  return x;
}
Val WordV(std::uint16_t i) {
  Val x;
  SetWordValue(x.v, i);
  return x;
}
Val Int(std::int32_t i) {
  Val x;
  SetIntegerValue(x.v, i);
  return x;
}
// An AutoInc is an Integer with another type code; the four data bytes are the same.
Val AutoInc(std::int32_t i) {
  Val x = Int(i);
  x.v.DataType = ftAutoInc;
  return x;
}
Val Large(std::int64_t i) {
  Val x;
  SetLargeIntValue(x.v, i);
  return x;
}
Val Bool(bool b) {
  Val x;
  SetBooleanValue(x.v, b);
  return x;
}
Val Flt(double d) {
  Val x;
  SetFloatValue(x.v, d);
  return x;
}
Val Cur(double d) {
  Val x;
  SetCurrencyValue(x.v, d);
  return x;
}
Val DateV(int y, int m, int d) {
  Val x;
  SetDateValue(x.v, EncodeDate(y, m, d));
  return x;
}
Val TimeV(int h, int n, int s) {
  Val x;
  SetTimeValue(x.v, EncodeTime(h, n, s, 0));
  return x;
}
Val DateTimeV(int y, int m, int d, int h, int n) {
  Val x;
  double date = EncodeDate(y, m, d), time = EncodeTime(h, n, 0, 0);
  // Days before 30 December 1899 are negative, and the fraction still has to grow in size with the
  // hour. 29 December 1899 06:00 is -1 - 0.25 = -1.25; adding would give -0.75, which reads as
  // 18:00 on the 30th.
  SetDateTimeValue(x.v, date < 0 ? date - time : date + time);  // the fraction counts from midnight
  return x;
}
Val Null(std::uint8_t type) {
  Val x;
  SetNullValue(x.v, type);
  return x;
}
// Filled in by hand, with a block from new[] that the value owns, since Borrowed is left unset.
// The Val's destructor passes it to ClearValue.
Val Blob(const std::string& bytes) {
  Val x;
  x.v.DataType = ftBlob;
  x.v.IsNull = 0;
  x.v.Size = std::int32_t(bytes.size());
  x.v.Data = new std::uint8_t[bytes.size()];
  std::memcpy(x.v.Data, bytes.data(), bytes.size());
  return x;
}

// The native code of the ETblException that F raises, with its message; 0 when none.
std::int32_t NativeCodeOf(const std::function<void()>& F, std::string* Message = nullptr) {
  // Catches just ETblException. Any other exception goes through to the caller and fails the test
  // there, and Message keeps its old content when nothing is raised.
  try {
    F();
  } catch (const ETblException& e) {
    if (Message) *Message = e.Message;
    return e.NativeError;
  }
  return 0;
}

// Switches the global DecimalSeparator and puts it back when the scope ends, also when a test
// leaves early. The member initializer runs before the constructor's body, so it saves the old
// character and not the new one.
struct SeparatorScope {
  char saved = DecimalSeparator;
  explicit SeparatorScope(char c) { DecimalSeparator = c; }
  ~SeparatorScope() { DecimalSeparator = saved; }
};

}  // namespace

// Walks the full table of type pairs. WideString wins over everything and String over everything
// else. SmallInt with Word gives Integer, since neither holds the other's range, and two AutoIncs
// also give Integer. Date with Time gives DateTime.
TEST(SQLValues, CommonTypeTable) {
  // Rows by first type, columns in the order of Columns; "-" is no common type.
  const std::vector<std::uint8_t> Columns = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 24, 25};
  // The key is the type of the first operand. In the rows, 0 stands for no common type. Each row
  // needs one entry per element of Columns, because the loop below uses the same index for both.
  const std::map<std::uint8_t, std::vector<int>> Rows = {
      //          Str Sml Int Wrd Bol Flt Cur Dat Tim DTm Aut Wid Lrg
      {1, /*  */ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 24, 1}},
      {2, /*  */ {1, 2, 3, 3, 2, 6, 7, 11, 11, 11, 3, 24, 25}},
      {3, /*  */ {1, 3, 3, 3, 3, 6, 7, 11, 11, 11, 3, 24, 25}},
      {14, /* */ {1, 3, 3, 3, 3, 6, 7, 11, 11, 11, 3, 24, 25}},
      {4, /*  */ {1, 3, 3, 4, 4, 6, 7, 11, 11, 11, 3, 24, 25}},
      {5, /*  */ {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 3, 24, 25}},
      {6, /*  */ {1, 6, 6, 6, 6, 6, 7, 11, 11, 11, 6, 24, 6}},
      {7, /*  */ {1, 7, 7, 7, 7, 7, 7, 0, 0, 0, 7, 24, 7}},
      {9, /*  */ {1, 11, 11, 11, 11, 11, 0, 9, 11, 11, 11, 24, 11}},
      {10, /* */ {1, 11, 11, 11, 11, 11, 0, 11, 10, 11, 11, 24, 11}},
      {11, /* */ {1, 11, 11, 11, 11, 11, 0, 11, 11, 11, 11, 24, 11}},
      {24, /* */ {24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24}},
      {25, /* */ {1, 25, 25, 25, 25, 6, 7, 11, 11, 11, 25, 24, 25}},
  };
  for (const auto& [first, row] : Rows)
    for (std::size_t i = 0; i < Columns.size(); ++i)
      EXPECT_EQ(CommonType(first, Columns[i]), row[i]) << int(first) << " with " << int(Columns[i]);
  // The asymmetric pairs, spelled out.
  EXPECT_EQ(CommonType(ftDate, ftBoolean), ftDateTime);
  // The order of the arguments matters: Date before Boolean gives DateTime, but Boolean before
  // Date gives nothing. Code that swaps operands before asking can turn a valid pair into an
  // error.
  EXPECT_EQ(CommonType(ftBoolean, ftDate), 0);
  EXPECT_EQ(CommonType(ftCurrency, ftBoolean), ftCurrency);
  EXPECT_EQ(CommonType(ftBoolean, ftCurrency), 0);
  // Types outside the thirteen have no common type with anything.
  for (std::uint8_t other : {0, 8, 12, 15, 16, 17, 18, 23, 26})
    for (std::uint8_t t : Columns) {
      // Asked in both orders, because the table is not symmetric and one direction says nothing
      // about the other.
      EXPECT_EQ(CommonType(other, t), 0);
      EXPECT_EQ(CommonType(t, other), 0);
    }
}

// Converts in place and compares the result as text. Error 2092 means there is no rule for the
// pair of types, while 2093 means the rule exists but refuses, either this value or, as for
// Boolean to Currency, the pair itself.
TEST(SQLValues, ConvertValueBySourceType) {
  struct Case {
    const char* Name;
    // A factory and not a value, so that the case table holds no engine values and each run
    // converts a fresh one.
    std::function<Val()> Make;
    std::uint8_t Target;
    std::string Expected;  // Describe() of the result, or "error NNNN"
  };
  // Whole numbers are cut to the target's width: 70000 - 65536 = 4464 as SmallInt, and 5000000000
  // - 4294967296 = 705032704 as Integer. Text and Float beyond Integer are refused instead. Halves
  // go to the even neighbour, so 2.5 gives 2, 3.5 gives 4, and noon on day 38051 gives 38052.
  const std::vector<Case> cases = {
      // String
      {"text to SmallInt", [] { return Str("123"); }, ftSmallint, "SmallInt 123"},
      {"text to SmallInt keeps 16 bits", [] { return Str("70000"); }, ftSmallint, "SmallInt 4464"},
      {"text to Word keeps 16 bits", [] { return Str("-1"); }, ftWord, "Word 65535"},
      {"text to Integer", [] { return Str("-2147483648"); }, ftInteger, "Integer -2147483648"},
      {"text beyond Integer", [] { return Str("5000000000"); }, ftInteger, "error 2093"},
      {"text to LargeInt reads 64 bits", [] { return Str("5000000000"); }, ftLargeint, "LargeInt 5000000000"},
      {"text to LargeInt, negative", [] { return Str("-9223372036854775808"); }, ftLargeint,
       "LargeInt -9223372036854775808"},
      {"text to AutoInc", [] { return Str("7"); }, ftAutoInc, "AutoInc 7"},
      {"not a number", [] { return Str("abc"); }, ftInteger, "error 2093"},
      {"TRUE", [] { return Str("TRUE"); }, ftBoolean, "Boolean true"},
      {"True", [] { return Str("True"); }, ftBoolean, "Boolean true"},
      {"yes is false", [] { return Str("yes"); }, ftBoolean, "Boolean false"},
      {"text to Float", [] { return Str("2.5"); }, ftFloat, "Float 2.5"},
      {"text to Currency", [] { return Str("-0.25"); }, ftCurrency, "Currency -0.25"},
      {"text to Date", [] { return Str("2004-03-05"); }, ftDate, "Date 2004-03-05"},
      {"text to Time", [] { return Str("17:08:09"); }, ftTime, "Time 17:08:09.000"},
      {"text to DateTime", [] { return Str("2004-03-05 17:08:09"); }, ftDateTime, "DateTime 2004-03-05 17:08:09.000"},
      {"bad date", [] { return Str("2004-13-05"); }, ftDate, "error 2093"},
      {"text widened", [] { return Str("h\xc3\xa9llo"); }, ftWideString, "WideString h\xc3\xa9llo"},
      // WideString
      {"wide narrowed", [] { return Wide(u"\u00e9t\u00e9"); }, ftString, "String \xc3\xa9t\xc3\xa9"},
      {"wide to Integer", [] { return Wide(u"42"); }, ftInteger, "Integer 42"},
      // SmallInt
      {"SmallInt to Integer", [] { return Small(-1); }, ftInteger, "Integer -1"},
      {"SmallInt to LargeInt", [] { return Small(-1); }, ftLargeint, "LargeInt -1"},
      {"SmallInt to Word", [] { return Small(-1); }, ftWord, "Word 65535"},
      {"SmallInt to text", [] { return Small(-32768); }, ftString, "String -32768"},
      {"SmallInt to Boolean", [] { return Small(-5); }, ftBoolean, "Boolean true"},
      {"SmallInt to Float", [] { return Small(-7); }, ftFloat, "Float -7"},
      {"SmallInt to Date", [] { return Small(-1); }, ftDate, "Date 1899-12-29"},
      // Integer and AutoInc
      {"Integer to SmallInt keeps 16 bits", [] { return Int(70000); }, ftSmallint, "SmallInt 4464"},
      {"Integer to Word keeps 16 bits", [] { return Int(-1); }, ftWord, "Word 65535"},
      {"Integer to AutoInc", [] { return Int(5); }, ftAutoInc, "AutoInc 5"},
      {"AutoInc to Integer", [] { return AutoInc(5); }, ftInteger, "Integer 5"},
      {"AutoInc to LargeInt", [] { return AutoInc(-3); }, ftLargeint, "LargeInt -3"},
      {"Integer to Boolean", [] { return Int(0); }, ftBoolean, "Boolean false"},
      {"Integer to Currency", [] { return Int(12); }, ftCurrency, "Currency 12"},
      {"Integer to DateTime", [] { return Int(38051); }, ftDateTime, "DateTime 2004-03-05 00:00:00.000"},
      // Word: unsigned
      {"Word to Integer", [] { return WordV(65535); }, ftInteger, "Integer 65535"},
      {"Word to LargeInt", [] { return WordV(65535); }, ftLargeint, "LargeInt 65535"},
      {"Word to SmallInt", [] { return WordV(65535); }, ftSmallint, "SmallInt -1"},
      {"Word to text", [] { return WordV(65535); }, ftString, "String 65535"},
      {"Word to Float", [] { return WordV(40000); }, ftFloat, "Float 40000"},
      // LargeInt
      {"LargeInt to Integer keeps 32 bits", [] { return Large(5000000000); }, ftInteger, "Integer 705032704"},
      {"LargeInt to SmallInt keeps 16 bits", [] { return Large(5000000000); }, ftSmallint, "SmallInt -3584"},
      {"LargeInt to text", [] { return Large(-5000000000); }, ftString, "String -5000000000"},
      {"LargeInt to Float", [] { return Large(1LL << 40); }, ftFloat, "Float 1099511627776"},
      // Boolean
      {"Boolean to text", [] { return Bool(true); }, ftString, "String true"},
      {"Boolean to wide", [] { return Bool(false); }, ftWideString, "WideString false"},
      {"Boolean to Integer", [] { return Bool(true); }, ftInteger, "Integer 1"},
      {"Boolean to LargeInt", [] { return Bool(false); }, ftLargeint, "LargeInt 0"},
      {"Boolean to Float", [] { return Bool(true); }, ftFloat, "Float 1"},
      {"Boolean to Currency", [] { return Bool(true); }, ftCurrency, "error 2093"},
      {"Boolean to Date", [] { return Bool(true); }, ftDate, "error 2093"},
      {"Boolean to DateTime", [] { return Bool(true); }, ftDateTime, "error 2093"},
      // Float: halves to even; out of range or NaN refused
      {"2.5 to Integer", [] { return Flt(2.5); }, ftInteger, "Integer 2"},
      {"3.5 to Integer", [] { return Flt(3.5); }, ftInteger, "Integer 4"},
      {"-2.5 to Integer", [] { return Flt(-2.5); }, ftInteger, "Integer -2"},
      {"-3.5 to SmallInt", [] { return Flt(-3.5); }, ftSmallint, "SmallInt -4"},
      {"2.6 to Word", [] { return Flt(2.6); }, ftWord, "Word 3"},
      {"Float to LargeInt", [] { return Flt(-5e15); }, ftLargeint, "LargeInt -5000000000000000"},
      {"Float beyond SmallInt", [] { return Flt(70000.0); }, ftSmallint, "error 2093"},
      {"Float below Word", [] { return Flt(-1.0); }, ftWord, "error 2093"},
      {"Float beyond Integer", [] { return Flt(1e10); }, ftInteger, "error 2093"},
      {"Float beyond LargeInt", [] { return Flt(1e300); }, ftLargeint, "error 2093"},
      {"2^63 beyond LargeInt", [] { return Flt(9223372036854775808.0); }, ftLargeint, "error 2093"},
      {"NaN to Integer", [] { return Flt(std::nan("")); }, ftInteger, "error 2093"},
      {"Float to text", [] { return Flt(2.5); }, ftString, "String 2.5"},
      {"Float to Boolean", [] { return Flt(0.0); }, ftBoolean, "Boolean false"},
      {"Float to Currency", [] { return Flt(2.5); }, ftCurrency, "Currency 2.5"},
      {"Float to Date", [] { return Flt(38051.75); }, ftDate, "Date 2004-03-05"},
      {"Float to Time", [] { return Flt(38051.75); }, ftTime, "Time 18:00:00.000"},
      {"Float beyond any date", [] { return Flt(1e12); }, ftDate, "error 2093"},
      // Currency
      {"Currency to Float", [] { return Cur(2.5); }, ftFloat, "Float 2.5"},
      {"Currency to Integer", [] { return Cur(3.5); }, ftInteger, "Integer 4"},
      {"Currency to Date", [] { return Cur(1.0); }, ftDate, "error 2093"},
      // Date and DateTime
      {"Date to text", [] { return DateV(2004, 3, 5); }, ftString, "String 2004-03-05"},
      {"Date to Integer", [] { return DateV(2004, 3, 5); }, ftInteger, "Integer 38051"},
      {"Date to Float", [] { return DateV(2004, 3, 5); }, ftFloat, "Float 38051"},
      {"Date to DateTime", [] { return DateV(2004, 3, 5); }, ftDateTime, "DateTime 2004-03-05 00:00:00.000"},
      {"DateTime to text", [] { return DateTimeV(2004, 3, 5, 17, 8); }, ftString, "String 2004-03-05 17:08:00"},
      {"DateTime noon to Integer, half to even", [] { return DateTimeV(2004, 3, 5, 12, 0); }, ftInteger,
       "Integer 38052"},
      {"DateTime to Date", [] { return DateTimeV(2004, 3, 5, 17, 8); }, ftDate, "Date 2004-03-05"},
      {"DateTime to Time", [] { return DateTimeV(2004, 3, 5, 17, 8); }, ftTime, "Time 17:08:00.000"},
      {"DateTime to Boolean", [] { return DateTimeV(2004, 3, 5, 17, 8); }, ftBoolean, "Boolean true"},
      // Time
      {"Time to Integer", [] { return TimeV(18, 0, 0); }, ftInteger, "Integer 0"},
      {"Time to LargeInt", [] { return TimeV(18, 0, 0); }, ftLargeint, "LargeInt 0"},
      {"Time to text", [] { return TimeV(18, 0, 0); }, ftString, "String 18:00:00"},
      {"Time to Float", [] { return TimeV(18, 0, 0); }, ftFloat, "Float 0.75"},
      {"Time to DateTime", [] { return TimeV(18, 0, 0); }, ftDateTime, "DateTime 1899-12-30 18:00:00.000"},
      // No rule: 2092
      {"Blob to text", [] { return Blob("xyz"); }, ftString, "error 2092"},
      {"Integer to Blob", [] { return Int(1); }, ftBlob, "error 2092"},
      {"Integer to no type", [] { return Int(1); }, 0, "error 2092"},
      {"BCD to Float",
       [] {
         // A Blob relabelled as BCD: it has eight bytes of data and a known type code, so the
         // refusal comes from the missing rule and not from an empty value.
         Val x = Blob("12345678");
         x.v.DataType = ftBCD;
         return x;
       },
       ftFloat, "error 2092"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Val x = c.Make();
    // Taken before the call, because ConvertValue works in place and a failed conversion has to
    // leave this same value.
    const std::string before = Describe(x.v);
    const std::uint8_t sourceType = x.v.DataType;
    std::string message;
    // Message is filled only when an error is raised, so it is examined in the error branch alone.
    std::int32_t code = NativeCodeOf([&] { ConvertValue(x.v, c.Target); }, &message);
    if (code) {
      EXPECT_EQ("error " + std::to_string(code), c.Expected);
      // Both types are named, and the value is as it was.
      std::string padded = std::to_string(code);
      // The codes in this table have four digits, so one zero is put in front: 2093 becomes 02093,
      // the form the exception uses.
      padded.insert(0, 5 - padded.size(), '0');
      EXPECT_EQ(message,
                "Can't convert data type from '" + DataTypeName(sourceType) + "' to '" + DataTypeName(c.Target) +
                    "' - Native error: " + padded);
      // A refusal must come before the old data is released or the type is changed.
      EXPECT_EQ(Describe(x.v), before);
    } else {
      EXPECT_EQ(Describe(x.v), c.Expected);
      // After a conversion the value owns its data, so ClearValue has a block of its own to
      // release.
      EXPECT_EQ(x.v.Borrowed, 0);
    }
  }
}

TEST(SQLValues, ConvertValueSpecialCases) {
  // A NULL only takes the type.
  Val n = Null(ftInteger);
  // There is nothing to convert in a NULL, so the rules are not consulted. Even Blob is accepted
  // as a target, which raises 2092 for an Integer that holds a value.
  ConvertValue(n.v, ftString);
  EXPECT_EQ(Describe(n.v), "NULL String");
  ConvertValue(n.v, ftBlob);
  EXPECT_EQ(n.v.DataType, ftBlob);
  // The Boolean/Currency refusal names both types.
  Val b = Bool(true);
  std::string message;
  EXPECT_EQ(NativeCodeOf([&] { ConvertValue(b.v, ftCurrency); }, &message), 2093);
  EXPECT_EQ(message, "Can't convert data type from 'Boolean' to 'Currency' - Native error: 02093");
  // Float text uses the user's separator.
  SeparatorScope comma(',');
  // The comma is in force to the end of the test, so both directions are covered: 2.5 is written
  // as "2,5", and "0,75" is read back as 0.75.
  Val f = Flt(2.5);
  ConvertValue(f.v, ftString);
  EXPECT_EQ(GetStringValue(f.v), "2,5");
  Val s = Str("0,75");
  ConvertValue(s.v, ftFloat);
  EXPECT_EQ(Describe(s.v), "Float 0.75");
}

// The result is a code, not a sign: 0 equal, 1 left greater, 2 left less, 3 only the left is NULL,
// 4 only the right is NULL, 5 both are NULL. A caller that tests for "less than zero" would get it
// wrong.
TEST(SQLValues, CompareValues) {
  struct Case {
    const char* Name;
    std::function<Val()> Left, Right;
    // Either the result code or, when the comparison raises an error, the native code with a minus
    // sign, such as -25.
    std::int32_t Expected;
  };
  // "12" with 9 compares as text, so "1" before "9" makes the left less. A String with a Date
  // compares as dates, although CommonType names String for that pair. Currency with Boolean has a
  // common type but fails in the conversion with 2093; Date with Currency has none and fails with
  // 25. An Integer of 70000 cut to 16 bits would equal the Word 4464, so that case shows the Word
  // is widened instead.
  const std::vector<Case> cases = {
      {"equal integers", [] { return Int(5); }, [] { return Int(5); }, 0},
      {"left greater", [] { return Int(6); }, [] { return Int(5); }, 1},
      {"left less", [] { return Large(-1); }, [] { return Int(5); }, 2},
      {"only left NULL", [] { return Null(ftInteger); }, [] { return Int(5); }, 3},
      {"only right NULL", [] { return Int(5); }, [] { return Null(ftInteger); }, 4},
      {"both NULL", [] { return Null(ftInteger); }, [] { return Null(ftString); }, 5},
      // NULL never converts, even where the types have no common type.
      {"NULL Boolean with Date", [] { return Null(ftBoolean); }, [] { return DateV(2004, 1, 1); }, 3},
      {"Date with NULL Currency", [] { return DateV(2004, 1, 1); }, [] { return Null(ftCurrency); }, 4},
      {"Word is unsigned", [] { return WordV(65535); }, [] { return Small(1); }, 1},
      {"Word with Integer 70000", [] { return WordV(4464); }, [] { return Int(70000); }, 2},
      {"String with Integer as text", [] { return Str("12"); }, [] { return Int(9); }, 2},
      {"String with Date as a date", [] { return Str("2005-01-02"); }, [] { return DateV(2005, 1, 2); }, 0},
      {"Date with String", [] { return DateV(2005, 1, 3); }, [] { return Str("2005-01-02"); }, 1},
      {"Boolean true greater", [] { return Bool(true); }, [] { return Bool(false); }, 1},
      {"Float with Integer", [] { return Flt(2.5); }, [] { return Int(2); }, 1},
      {"Currency with Boolean", [] { return Cur(1.0); }, [] { return Bool(true); }, -2093},
      {"Date with Currency", [] { return DateV(2004, 1, 1); }, [] { return Cur(1.0); }, -25},
      {"Blob with Blob", [] { return Blob("a"); }, [] { return Blob("a"); }, -25},
      {"Time by milliseconds", [] { return TimeV(10, 0, 1); }, [] { return TimeV(10, 0, 0); }, 1},
      {"Date with DateTime", [] { return DateV(2004, 3, 5); }, [] { return DateTimeV(2004, 3, 5, 0, 1); }, 2},
      {"DateTime instants", [] { return DateTimeV(2004, 3, 5, 17, 8); }, [] { return DateTimeV(2004, 3, 5, 17, 8); },
       0},
      // Before 30 December 1899 the later hour is still the later instant.
      {"DateTime before 1899", [] { return DateTimeV(1899, 12, 29, 6, 0); },
       [] { return DateTimeV(1899, 12, 29, 12, 0); }, 2},
      {"DateTime across 1899", [] { return DateTimeV(1899, 12, 29, 23, 0); },
       [] { return DateTimeV(1899, 12, 30, 1, 0); }, 2},
      {"WideString", [] { return Wide(u"b"); }, [] { return Wide(u"a"); }, 1},
      {"WideString with String", [] { return Str("abc"); }, [] { return Wide(u"abc"); }, 0},
      {"LargeInt with Float", [] { return Large(3); }, [] { return Flt(2.75); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both sides are built anew for each case, since the comparison may convert either of them.
    Val l = c.Left(), r = c.Right();
    // -1 is neither a result code nor one of the expected errors, so a result that was not
    // assigned cannot pass.
    std::int32_t result = -1;
    std::int32_t code = NativeCodeOf([&] { result = CompareValues(l.v, r.v, false, false); });
    EXPECT_EQ(code ? -code : result, c.Expected);
  }
}

// CompareValues may change its arguments: the side whose type differs from the one used for
// comparing is converted and stays converted. A caller that still needs the old value has to copy
// it first.
TEST(SQLValues, CompareValuesConvertsInPlace) {
  Val s = Str("12"), i = Int(12);
  EXPECT_EQ(CompareValues(s.v, i.v, false, false), 0);
  EXPECT_EQ(Describe(i.v), "String 12");  // the Integer became text
  Val d = Str("2005-01-02"), date = DateV(2005, 1, 2);
  EXPECT_EQ(CompareValues(d.v, date.v, false, false), 0);
  // Here the left side changes: the text became a Date because the right side is one.
  EXPECT_EQ(Describe(d.v), "Date 2005-01-02");
  Val n = Null(ftBoolean), other = DateV(2005, 1, 2);
  EXPECT_EQ(CompareValues(n.v, other.v, false, false), 3);
  // With a NULL on either side the answer is known without converting, so both values keep their
  // types.
  EXPECT_EQ(Describe(n.v), "NULL Boolean");
  EXPECT_EQ(Describe(other.v), "Date 2005-01-02");

  // Equal day numbers are equal whatever the other four bytes hold; days below 1 count as 1.
  Val a = DateV(2004, 3, 5), b = DateV(2004, 3, 5);
  // A Date takes eight bytes but has its day number in the first four. Byte 5 lies in the other
  // half and must not count.
  b.v.Data[5] = 0x7F;
  EXPECT_EQ(CompareValues(a.v, b.v, false, false), 0);
  Val z1 = DateV(2004, 3, 5), z2 = DateV(2004, 3, 5);
  std::int32_t zero = 0, one = 1;
  // Writes the day number directly into the record, because the value 0 is below the first day and
  // is wanted here as raw data.
  std::memcpy(z1.v.Data, &zero, 4);
  std::memcpy(z2.v.Data, &one, 4);
  EXPECT_EQ(CompareValues(z1.v, z2.v, false, false), 0);

  // Case and partial compares of text.
  Val up = Str("ABC"), low = Str("abc");
  EXPECT_NE(CompareValues(up.v, low.v, false, false), 0);
  // The third argument ignores case.
  EXPECT_EQ(CompareValues(up.v, low.v, true, false), 0);
  Val longer = Str("abcdef"), prefix = Str("abc");
  EXPECT_EQ(CompareValues(longer.v, prefix.v, false, false), 1);
  // The fourth argument compares just as much of the left text as the right one has, so "abcdef"
  // matches "abc". Without it the longer text is the greater one.
  EXPECT_EQ(CompareValues(longer.v, prefix.v, false, true), 0);
  Val wl = Wide(u"ABCdef"), wp = Wide(u"abc");
  EXPECT_EQ(CompareValues(wl.v, wp.v, true, true), 0);
  EXPECT_EQ(CompareValues(wl.v, wp.v, true, false), 1);
}

// The target is both first operand and result. Operands of different types are brought to a common
// type first, and whole numbers wrap at the width of the result's type. The same sum can thus wrap
// or not: SmallInt 32767 plus SmallInt 1 gives -32768, plus Integer 1 gives 32768.
TEST(SQLValues, Arithmetic) {
  struct Case {
    const char* Name;
    std::function<void(TETblValue&, const TETblValue&)> Op;
    std::function<Val()> Target, Operand;
    std::string Expected;
  };
  // With false as the last argument a NULL on either side leaves the target as it is.
  auto add = [](TETblValue& t, const TETblValue& o) { AddValues(t, o, false); };
  // With true a NULL target takes over the operand, type included: NULL Integer with SmallInt 4
  // becomes SmallInt 4. A NULL operand clears the target, and its type goes too.
  auto seed = [](TETblValue& t, const TETblValue& o) { AddValues(t, o, true); };
  auto mul = [](TETblValue& t, const TETblValue& o) { MultiplyValues(t, o); };
  auto div = [](TETblValue& t, const TETblValue& o) { DivideValues(t, o); };
  const std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t LargeMax = std::numeric_limits<std::int64_t>::max();
  // Traced products: 300 * 300 = 90000, less 65536 is 24464; 65535 * 65535 = 4294836225, whose low
  // 16 bits are 1. Two Dates stay a Date, but a Date plus an Integer becomes a DateTime through
  // the common type. Two AutoIncs can be added, but multiplying them raises 2091. Boolean with
  // Boolean raises 2091 as well, while Boolean with Date fails earlier with 2092.
  const std::vector<Case> cases = {
      {"SmallInt wraps", add, [] { return Small(32767); }, [] { return Small(1); }, "SmallInt -32768"},
      {"SmallInt with Integer widens", add, [] { return Small(32767); }, [] { return Int(1); }, "Integer 32768"},
      {"Word wraps", add, [] { return WordV(65535); }, [] { return WordV(1); }, "Word 0"},
      {"Integer wraps", add, [=] { return Int(IntMax); }, [] { return Int(1); }, "Integer -2147483648"},
      {"AutoInc sum stays AutoInc", add, [] { return AutoInc(2); }, [] { return AutoInc(3); }, "AutoInc 5"},
      {"LargeInt wraps", add, [=] { return Large(LargeMax); }, [] { return Large(1); },
       "LargeInt -9223372036854775808"},
      {"Float sum", add, [] { return Flt(0.5); }, [] { return Int(2); }, "Float 2.5"},
      {"Currency sum", add, [] { return Cur(0.5); }, [] { return Int(2); }, "Currency 2.5"},
      {"Date plus one day", add, [] { return DateV(2004, 2, 28); }, [] { return Int(1); },
       "DateTime 2004-02-29 00:00:00.000"},
      {"Date plus Date", add, [] { return DateV(2004, 3, 5); }, [] { return DateV(2004, 3, 5); }, "Date 2108-05-10"},
      {"Time plus Time", add, [] { return TimeV(10, 0, 0); }, [] { return TimeV(2, 30, 0); }, "Time 12:30:00.000"},
      {"texts joined", add, [] { return Str("ab"); }, [] { return Str("cd"); }, "String abcd"},
      {"text and number", add, [] { return Str("ab"); }, [] { return Int(12); }, "String ab12"},
      {"wide texts joined", add, [] { return Wide(u"\u00e9"); }, [] { return Str("x"); }, "WideString \xc3\xa9x"},
      {"empty join is NULL", add,
       [] {
         Val x;
         SetStringValue(x.v, "a");
         // Makes a text that is empty but not NULL. SetStringValue with an empty string would give
         // a NULL, and the case would then test the NULL rule and not the join.
         x.v.Data[0] = 0;
         return x;
       },
       [] {
         Val x;
         SetStringValue(x.v, "b");
         // The operand is emptied in the same way, so both sides count as values and the NULL must
         // come from the empty result.
         x.v.Data[0] = 0;
         return x;
       },
       "NULL String"},
      {"Boolean sum refused", add, [] { return Bool(true); }, [] { return Bool(true); }, "error 2091"},
      {"no common type", add, [] { return Bool(true); }, [] { return DateV(2004, 1, 1); }, "error 2092"},
      {"NULL operand keeps target", add, [] { return Int(4); }, [] { return Null(ftInteger); }, "Integer 4"},
      {"NULL target stays NULL", add, [] { return Null(ftInteger); }, [] { return Int(4); }, "NULL Integer"},
      {"seeded NULL target copies", seed, [] { return Null(ftInteger); }, [] { return Small(4); }, "SmallInt 4"},
      {"seeded NULL operand clears", seed, [] { return Int(4); }, [] { return Null(ftInteger); }, "NULL unknown"},
      {"SmallInt product wraps", mul, [] { return Small(300); }, [] { return Small(300); }, "SmallInt 24464"},
      {"SmallInt negative product", mul, [] { return Small(-32768); }, [] { return Small(-1); }, "SmallInt -32768"},
      {"Word product wraps", mul, [] { return WordV(65535); }, [] { return WordV(65535); }, "Word 1"},
      {"Integer product wraps", mul, [] { return Int(65536); }, [] { return Int(65536); }, "Integer 0"},
      {"Integer min times -1", mul, [] { return Int(std::numeric_limits<std::int32_t>::min()); },
       [] { return Int(-1); }, "Integer -2147483648"},
      {"LargeInt product wraps", mul, [=] { return Large(LargeMax); }, [] { return Large(2); }, "LargeInt -2"},
      {"Float product", mul, [] { return Flt(1.5); }, [] { return Small(3); }, "Float 4.5"},
      {"AutoInc product refused", mul, [] { return AutoInc(2); }, [] { return AutoInc(3); }, "error 2091"},
      {"NULL product", mul, [] { return Int(2); }, [] { return Null(ftInteger); }, "NULL unknown"},
      {"quotient is Float", div, [] { return Int(7); }, [] { return Int(2); }, "Float 3.5"},
      {"text quotient", div, [] { return Str("1"); }, [] { return Flt(4.0); }, "Float 0.25"},
      {"NULL quotient", div, [] { return Null(ftFloat); }, [] { return Int(2); }, "NULL unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Val t = c.Target(), o = c.Operand();
    // Unlike CompareValues, arithmetic may not change its second operand, even when that operand
    // needs converting. In "text and number" the Integer 12 is joined as text and is still an
    // Integer afterwards.
    const std::string operandBefore = Describe(o.v);
    std::int32_t code = NativeCodeOf([&] { c.Op(t.v, o.v); });
    EXPECT_EQ(code ? "error " + std::to_string(code) : Describe(t.v), c.Expected);
    // Checked after refused operations too.
    EXPECT_EQ(Describe(o.v), operandBefore);
  }

  // Negation.
  struct Neg {
    std::function<Val()> Make;
    std::string Expected;
  };
  // The lowest SmallInt, Integer and LargeInt have no positive counterpart and wrap to themselves;
  // Word 1 becomes 65536 - 1 = 65535. A NULL keeps its type. AutoInc, Currency and text are
  // refused with 2089, so Currency can be added but not negated.
  for (const Neg& n : std::vector<Neg>{
           {[] { return Small(-32768); }, "SmallInt -32768"},
           {[] { return Small(5); }, "SmallInt -5"},
           {[] { return WordV(1); }, "Word 65535"},
           {[] { return Int(std::numeric_limits<std::int32_t>::min()); }, "Integer -2147483648"},
           {[] { return Large(std::numeric_limits<std::int64_t>::min()); }, "LargeInt -9223372036854775808"},
           {[] { return Flt(2.5); }, "Float -2.5"},
           {[] { return Null(ftInteger); }, "NULL Integer"},
           {[] { return AutoInc(1); }, "error 2089"},
           {[] { return Cur(1.0); }, "error 2089"},
           {[] { return Str("a"); }, "error 2089"},
       }) {
    Val v = n.Make();
    std::string message;
    std::int32_t code = NativeCodeOf([&] { NegateValue(v.v); }, &message);
    EXPECT_EQ(code ? "error " + std::to_string(code) : Describe(v.v), n.Expected);
    if (code) {
      // This message names the operator, not the types of the value.
      EXPECT_EQ(message, "Not numeric argument in numeric operator '-' - Native error: 02089");
    }
  }
  std::string message;
  // Two Booleans share a type, so the refusal comes from the operator itself. The same pair serves
  // both calls because a refused operation leaves the target alone.
  Val b1 = Bool(true), b2 = Bool(false);
  NativeCodeOf([&] { MultiplyValues(b1.v, b2.v); }, &message);
  // Product and sum share the code 2091; the operator in the text is what tells them apart.
  EXPECT_EQ(message, "Not numeric argument in numeric operator '*' - Native error: 02091");
  NativeCodeOf([&] { AddValues(b1.v, b2.v, false); }, &message);
  EXPECT_EQ(message, "Not numeric argument in numeric operator '+' - Native error: 02091");
}

TEST(SQLValues, NoInfinityOrNaNIsStored) {
  // x / 0, 0 / 0 and overflowing results raise the framework's floating-point errors
  // and leave the target as it was.
  struct Case {
    std::function<void(TETblValue&, const TETblValue&)> Op;
    std::function<Val()> Target, Operand;
    // Selects the expected exception class as well as the text, so a new wording here has to be
    // matched in the class test below.
    std::string Message;
  };
  auto div = [](TETblValue& t, const TETblValue& o) { DivideValues(t, o); };
  auto mul = [](TETblValue& t, const TETblValue& o) { MultiplyValues(t, o); };
  auto add = [](TETblValue& t, const TETblValue& o) { AddValues(t, o, false); };
  // 1e308 / 1e-308 would be 1e616, and 1.7e308 twice would be 3.4e308, both past the largest
  // double of about 1.8e308. In the last case 4e9 days fit a double easily, so there the limit is
  // that of the DateTime and not of the arithmetic. A negative zero divides like a positive one.
  const std::vector<Case> cases = {
      {div, [] { return Int(1); }, [] { return Int(0); }, "Floating point division by zero"},
      {div, [] { return Flt(-2.5); }, [] { return Flt(-0.0); }, "Floating point division by zero"},
      {div, [] { return Int(0); }, [] { return Small(0); }, "Invalid floating point operation"},
      {div, [] { return Flt(1e308); }, [] { return Flt(1e-308); }, "Floating point overflow"},
      {mul, [] { return Flt(1e308); }, [] { return Int(10); }, "Floating point overflow"},
      {mul, [] { return Cur(-1e308); }, [] { return Cur(1e308); }, "Floating point overflow"},
      {add, [] { return Flt(1.7e308); }, [] { return Flt(1.7e308); }, "Floating point overflow"},
      {add, [] { return Cur(-1.7e308); }, [] { return Cur(-1.7e308); }, "Floating point overflow"},
      {add,
       [] {
         Val x;
         SetDateTimeValue(x.v, 2e9);
         return x;
       },
       [] { return Flt(2e9); }, "Floating point overflow"},
  };
  for (const Case& c : cases) {
    Val t = c.Target(), o = c.Operand();
    // Kept to show that the target is written after the result was checked, not before.
    const std::string before = Describe(t.v);
    try {
      c.Op(t.v, o.v);
      // Records the failure and goes on, so that the check after the try block still runs for this
      // case.
      ADD_FAILURE() << "no error for " << before;
    } catch (const EMathError& e) {
      EXPECT_EQ(e.Message, c.Message) << before;
      // The catch takes the common base class, so the precise class has to be asked for: zero
      // divide, invalid operation or overflow. Callers may handle these apart, and a matching text
      // alone would not show the difference.
      const bool rightClass = c.Message == "Floating point division by zero"
          ? dynamic_cast<const EZeroDivide*>(&e) != nullptr
          : c.Message == "Invalid floating point operation" ? dynamic_cast<const EInvalidOp*>(&e) != nullptr
                                                            : dynamic_cast<const EOverflow*>(&e) != nullptr;
      EXPECT_TRUE(rightClass) << c.Message;
    }
    // For 1 / 0 this also shows that the Integer target was not already turned into a Float on the
    // way to the error.
    EXPECT_EQ(Describe(t.v), before);
  }
}

// Pins the stored form of each type, which code reading Data directly depends on, and then what
// each getter accepts. The getters check the type and do not convert between types as ConvertValue
// does.
TEST(SQLValues, RecordsAndGetters) {
  // Representation of each setter.
  Val d = DateV(1, 1, 1);
  EXPECT_EQ(d.v.Size, 8);
  // A Date holds a 32-bit day number in which 1 January of year 1 is day 1.
  EXPECT_EQ(Raw<std::int32_t>(d.v), 1);
  std::int32_t high;
  std::memcpy(&high, d.v.Data + 4, 4);
  // The setter zeroes the unused half of the eight bytes, so equal dates also have equal records.
  EXPECT_EQ(high, 0);
  Val t = TimeV(0, 0, 1);
  // A Time holds the milliseconds since midnight as a 32-bit number.
  EXPECT_EQ(Raw<std::int32_t>(t.v), 1000);
  Val dt = DateTimeV(1, 1, 2, 0, 0);
  // A DateTime is one double counting milliseconds, on the same day numbers as a Date: 2 January
  // of year 1 is two days' worth.
  EXPECT_EQ(Raw<double>(dt.v), 2.0 * MSecsPerDay);
  Val s = Str("abc");
  // Size counts the closing zero: three characters and one more byte.
  EXPECT_EQ(s.v.Size, 4);
  EXPECT_EQ(s.v.Data[3], 0);
  Val w = Wide(u"ab");
  // Two characters of two bytes each, and a closing zero of two bytes.
  EXPECT_EQ(w.v.Size, 6);
  for (const auto& [val, size] : std::vector<std::pair<Val, int>>{
           {Small(1), 2}, {Int(1), 4}, {WordV(1), 2}, {Bool(true), 1}, {Flt(1), 8}, {Cur(1), 8}, {Large(1), 8}})
    EXPECT_EQ(val.v.Size, size) << Describe(val.v);

  // Empty text is a NULL of its type.
  Val e = Str("x");
  // Set over an existing text to show that the old block goes and both Size and Data are reset,
  // while the type stays.
  SetStringValue(e.v, "");
  EXPECT_TRUE(e.v.IsNull);
  EXPECT_EQ(e.v.DataType, ftString);
  EXPECT_EQ(e.v.Size, 0);
  EXPECT_EQ(e.v.Data, nullptr);
  SetWideStringValue(e.v, u"");
  // The wide setter also changes the type of a value that was a NULL String before.
  EXPECT_EQ(Describe(e.v), "NULL WideString");

  // Getters and their errors.
  EXPECT_EQ(GetIntegerValue(AutoInc(9).v), 9);
  EXPECT_EQ(NativeCodeOf([] { GetIntegerValue(Small(1).v); }), 2107);
  EXPECT_EQ(NativeCodeOf([] { GetIntegerValue(Null(ftInteger).v); }), 2107);
  EXPECT_TRUE(GetBooleanValue(Bool(true).v));
  EXPECT_EQ(NativeCodeOf([] { GetBooleanValue(Int(1).v); }), 2113);
  EXPECT_EQ(NativeCodeOf([] { GetBooleanValue(Null(ftBoolean).v); }), 2113);
  // The getter counts from 30 December 1899, not from the stored year 1, so 31 December 1899 is
  // 1.0.
  EXPECT_EQ(GetDateTimeValue(DateV(1899, 12, 31).v), 1.0);
  EXPECT_EQ(GetDateTimeValue(TimeV(18, 0, 0).v), 0.75);
  // Six in the morning on the day before day zero: -1 for the day and 0.25 in the same direction.
  EXPECT_EQ(GetDateTimeValue(DateTimeV(1899, 12, 29, 6, 0).v), -1.25);
  EXPECT_EQ(NativeCodeOf([] { GetDateTimeValue(Flt(1).v); }), 2140);
  EXPECT_EQ(GetStringValue(Int(-7).v), "-7");
  // The text getter raises nothing for a SmallInt but returns an empty text, though it does write
  // out Integer and Float. To get a SmallInt as text, use ConvertValue.
  EXPECT_EQ(GetStringValue(Small(7).v), "");
  EXPECT_EQ(GetStringValue(Flt(0.125).v), "0.125");
  EXPECT_EQ(WideToAnsi(GetWideStringValue(Wide(u"\u4e2d").v)), "\xe4\xb8\xad");

  // A date-time number whose day cannot be stored is refused, never cut.
  Val big;
  EXPECT_THROW(SetDateTimeValue(big.v, 1e300), EConvertError);
  EXPECT_THROW(SetDateValue(big.v, std::nan("")), EConvertError);
  // Both setters threw before they wrote anything, so the value is still the NULL it began as.
  EXPECT_TRUE(big.v.IsNull);
}

// A value either owns its Data or borrows it, and the Borrowed flag says which. Owned blocks are
// freed by ClearValue; borrowed ones belong to someone else and must outlive the value. Any
// operation that produces new data has to leave an owned block behind and reset the flag.
TEST(SQLValues, Ownership) {
  // AssignValue copies deeply.
  Val a = Str("hello");
  Val b;
  // The source comes first and the destination second.
  AssignValue(a.v, b.v);
  EXPECT_NE(a.v.Data, b.v.Data);
  a.v.Data[0] = 'j';
  // The source is changed and then cleared before the copy is read, so a shared block would show
  // up as a wrong text or a read of freed memory.
  ClearValue(a.v);
  EXPECT_EQ(GetStringValue(b.v), "hello");
  EXPECT_EQ(b.v.Borrowed, 0);

  // Borrowed data (here on the stack, unaligned) is read but never freed.
  alignas(8) std::uint8_t buffer[16] = {};
  std::int32_t n = 70000;
  // Starting at offset 1 in an aligned buffer gives an odd address, so the engine cannot read the
  // number through a plain 32-bit pointer.
  std::memcpy(buffer + 1, &n, 4);
  TETblValue borrowed;
  // A bare value is set to a known state before its fields are filled in by hand.
  InitValue(borrowed);
  borrowed.DataType = ftInteger;
  borrowed.IsNull = 0;
  borrowed.Size = 4;
  borrowed.Data = buffer + 1;
  // Without this flag ClearValue would try to free an address on the stack.
  borrowed.Borrowed = 1;
  EXPECT_EQ(GetIntegerValue(borrowed), 70000);
  Val copy;
  AssignValue(borrowed, copy.v);
  // Assigning from a borrowed value also copies the bytes, so the copy may outlive the buffer.
  EXPECT_NE(copy.v.Data, borrowed.Data);
  EXPECT_EQ(Describe(copy.v), "Integer 70000");

  TETblValue converted = borrowed;  // shallow copy, still borrowed
  // The old Data must not be freed here, because it is the test's buffer. The result needs two
  // bytes of its own, and 70000 is cut to 4464.
  ConvertValue(converted, ftSmallint);
  EXPECT_EQ(Describe(converted), "SmallInt 4464");
  EXPECT_EQ(converted.Borrowed, 0);  // the result is its own block
  ClearValue(converted);
  EXPECT_EQ(std::memcmp(buffer + 1, &n, 4), 0);  // the buffer was left alone

  // A shallow copy that is just read. It owns nothing, so it needs no ClearValue at the end.
  TETblValue operand = borrowed;
  Val sum = Int(1);
  AddValues(sum.v, operand, false);
  EXPECT_EQ(Describe(sum.v), "Integer 70001");
  ClearValue(borrowed);  // frees nothing
  EXPECT_EQ(borrowed.Data, nullptr);
  // Clearing drops the pointer but leaves the flag set. Code that reuses such a value and stores
  // an owned block in it has to reset Borrowed, or the block is not freed.
  EXPECT_EQ(borrowed.Borrowed, 1);

  // Assigning a borrowed value to itself makes it own its data.
  TETblValue self;
  InitValue(self);
  std::uint8_t text[] = "xy";
  self.DataType = ftString;
  self.IsNull = 0;
  // Two characters and the closing zero that the array literal brings with it.
  self.Size = 3;
  self.Data = text;
  self.Borrowed = 1;
  // Source and destination are the same object, so the bytes have to be copied before the old
  // fields are reset. This is how a borrowed value can be made independent of its buffer.
  AssignValue(self, self);
  EXPECT_NE(self.Data, text);
  EXPECT_EQ(self.Borrowed, 0);
  EXPECT_EQ(GetStringValue(self), "xy");
  // This value is not held in a Val, so its new block has to be released by hand.
  ClearValue(self);
}

// Runs through each possible byte for types and operators, so a name given to a code outside the
// lists fails as well as a wrong name. Codes without a name give "unknown" and raise no error,
// which is why a cleared value is described as "NULL unknown" above.
TEST(SQLValues, Names) {
  const std::map<int, std::string> names = {{1, "String"},   {2, "SmallInt"},  {3, "Integer"},  {4, "Word"},
                                            {5, "Boolean"},  {6, "Float"},     {7, "Currency"}, {9, "Date"},
                                            {10, "Time"},    {11, "DateTime"}, {14, "AutoInc"}, {24, "WideString"},
                                            {25, "LargeInt"}};
  for (int code = 0; code < 256; ++code) {
    auto it = names.find(code);
    EXPECT_EQ(DataTypeName(std::uint8_t(code)), it == names.end() ? "unknown" : it->second) << code;
  }
  // The operator codes have gaps at 18, 19 and 24, and those must also give "unknown".
  const std::map<int, std::string> ops = {{1, "="},
                                          {2, "<>"},
                                          {3, ">"},
                                          {4, "<"},
                                          {5, ">="},
                                          {6, "<="},
                                          {7, "NOT"},
                                          {8, "AND"},
                                          {9, "OR"},
                                          {10, "IN"},
                                          {11, "NOT IN"},
                                          {12, "BETWEEN"},
                                          {13, "NOT BETWEEN"},
                                          {14, "LIKE"},
                                          {15, "NOT LIKE"},
                                          {16, "IS NULL"},
                                          {17, "IS NOT NULL"},
                                          {20, "+"},
                                          {21, "-"},
                                          {22, "*"},
                                          {23, "/"},
                                          {25, "||"},
                                          {26, "UPPER"},
                                          {27, "LOWER"},
                                          {28, "TRIM"},
                                          {29, "LTRIM"},
                                          {30, "RTRIM"},
                                          {31, "LENGTH"},
                                          {32, "POSITION"},
                                          {33, "SUBSTRING"},
                                          {34, "SUM"},
                                          {35, "AVG"},
                                          {36, "MIN"},
                                          {37, "MAX"},
                                          {38, "COUNT"},
                                          {39, "COUNT(*)"},
                                          {40, "CURRENT_TIMESTAMP"},
                                          {41, "CURRENT_DATE"},
                                          {42, "CURRENT_TIME"},
                                          {43, "TODATE"},
                                          {44, "TOSTRING"},
                                          {45, "CAST"}};
  for (int code = 0; code < 256; ++code) {
    auto it = ops.find(code);
    EXPECT_EQ(OperatorName(std::uint8_t(code)), it == ops.end() ? "unknown" : it->second) << code;
  }
  // The reverse lookup from SQL type names ignores case and accepts several names for one type:
  // LOGICAL and BOOLEAN give 5, CHAR, VARCHAR and VARCHAR2 give 1. The name has to match whole, so
  // STRINGS gives 0, and so do INT, NUMBER and an empty name. A caller has to test for 0 itself,
  // since no error is raised.
  const std::map<std::string, int> types = {
      {"AUTOINC", 14},  {"integer", 3},  {"String", 1},  {"WIDESTRING", 24}, {"date", 9},     {"TIME", 10},
      {"DateTime", 11}, {"CURRENCY", 7}, {"LOGICAL", 5}, {"memo", 16},       {"FMTMEMO", 18}, {"GRAPHIC", 17},
      {"BLOB", 15},     {"SMALLINT", 2}, {"WORD", 4},    {"FLOAT", 6},       {"BCD", 8},      {"BYTES", 12},
      {"LARGEINT", 25}, {"boolean", 5},  {"Char", 1},    {"VARCHAR", 1},     {"varchar2", 1}, {"NUMBER", 0},
      {"INT", 0},       {"", 0},         {"STRINGS", 0}};
  for (const auto& [name, code] : types) EXPECT_EQ(SQLTypeCode(name), code) << name;
}
