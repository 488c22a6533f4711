// The typed value's setters, getters and conversions between field types, shared by the table
// engine (field values, filters) and the SQL engine (expressions).
#include "db/common/ETblSQLTypes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes_Data.h"
#include "platform/core/Threads.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

using etblvalue::HasData;
using etblvalue::Read;

namespace {

// Stores Size bytes of Bytes in a new owned block of V, after clearing it.
void StoreOwned(TETblValue& V, std::uint8_t DataType, const void* Bytes, std::size_t Size) {
  // The old block is freed before Bytes is read, so Bytes must not point into V's own block. The
  // numeric setters pass the address of their own parameter, which outlives the clearing.
  ClearValue(V);
  // The parentheses zero-fill the block. Callers that pass no Bytes rely on it: a text gets its
  // terminator this way, and a Date or Time its last four bytes.
  V.Data = new std::uint8_t[Size]();
  if (Bytes) std::memcpy(V.Data, Bytes, Size);
  V.Size = std::int32_t(Size);
  V.DataType = DataType;
  V.IsNull = 0;
  // ClearValue leaves Borrowed as it was. If a formerly borrowed record kept the 1 here, the new
  // block would never be freed.
  V.Borrowed = 0;
}

// The time stamp of a date-time number whose day fits the 32-bit day number.
TTimeStamp CheckedTimeStamp(TETblValue& V, double DateTime) {
  // Beyond this the day number would not fit 32 bits (and the conversion would be
  // undefined).
  constexpr double Limit = 2147483647.0 - DateDelta - 2;
  // The test is negated so that a NaN, for which every comparison is false, is rejected together
  // with numbers that are too large.
  if (!(std::fabs(DateTime) <= Limit)) {
    ClearValue(V);
    throw EConvertError("Invalid argument to date encode");
  }
  return DateTimeToTimeStamp(DateTime);
}

}  // namespace

// Runs on every way out of the scope, exceptions included. The guard holds only a reference, so
// the value must be declared before it.
TETblValueGuard::~TETblValueGuard() { ClearValue(value_); }

// Overwrites the fields without freeing anything: use it for a fresh record or one whose block has
// been handed on. ClearValue is the one that frees.
void InitValue(TETblValue& V) {
  V.Data = nullptr;
  V.IsNull = 1;
  V.DataType = 0;
  V.Size = 0;
  V.Borrowed = 0;
}

void ClearValue(TETblValue& V) {
  // Data becomes null right after this, so clearing a record twice frees its block once.
  if (V.Data && !V.Borrowed) delete[] V.Data;
  V.Data = nullptr;
  V.IsNull = 1;
  V.DataType = 0;
  V.Size = 0;
}

void AssignValue(const TETblValue& Source, TETblValue& Target) {
  if (&Source == &Target) {
    // A deep copy of itself: a borrowed block becomes owned.
    if (Target.Data && Target.Borrowed) {
      // The plain copy shares the borrowed pointer and is itself marked borrowed, so it needs no
      // clearing. Being another object, it sends the nested call down the normal path.
      TETblValue copy = Source;
      Target.Data = nullptr;
      AssignValue(copy, Target);
    }
    // An owned record assigned to itself stays as it is; going on would free the block before it
    // is copied.
    return;
  }
  // Target's block goes before Source is read, so Source must not be a borrowed view of that
  // block.
  ClearValue(Target);
  Target.DataType = Source.DataType;
  Target.Size = Source.Size;
  Target.IsNull = Source.IsNull;
  Target.Borrowed = 0;
  // A Source without data still passes on its type, Size and NULL flag; Target then has no block.
  if (Source.Data && Source.Size > 0) {
    Target.Data = new std::uint8_t[std::size_t(Source.Size)];
    std::memcpy(Target.Data, Source.Data, std::size_t(Source.Size));
  }
}

void SetNullValue(TETblValue& V, std::uint8_t DataType) {
  ClearValue(V);
  // Set after ClearValue, which resets the type to 0.
  V.DataType = DataType;
  V.Size = 0;
  V.IsNull = 1;
}

void SetIntegerValue(TETblValue& V, std::int32_t Value) { StoreOwned(V, ftInteger, &Value, 4); }
void SetSmallIntValue(TETblValue& V, std::int16_t Value) { StoreOwned(V, ftSmallint, &Value, 2); }
void SetWordValue(TETblValue& V, std::uint16_t Value) { StoreOwned(V, ftWord, &Value, 2); }
void SetLargeIntValue(TETblValue& V, std::int64_t Value) { StoreOwned(V, ftLargeint, &Value, 8); }

void SetBooleanValue(TETblValue& V, bool Value) {
  std::uint8_t b = Value ? 1 : 0;
  // Conditions set a Boolean per row: an owned Boolean keeps its one-byte block.
  if (V.DataType == ftBoolean && V.Size == 1 && V.Data && !V.Borrowed) {
    // Written in place only when the block is owned; a borrowed byte may lie in a record buffer,
    // which must not change.
    V.Data[0] = b;
    V.IsNull = 0;
    return;
  }
  StoreOwned(V, ftBoolean, &b, 1);
}

void SetFloatValue(TETblValue& V, double Value) { StoreOwned(V, ftFloat, &Value, 8); }
void SetCurrencyValue(TETblValue& V, double Value) { StoreOwned(V, ftCurrency, &Value, 8); }

void SetDateValue(TETblValue& V, double DateTime) {
  // The time of day is dropped: 2.75 stores the same day number as 2.0.
  std::int32_t day = CheckedTimeStamp(V, DateTime).Date;
  StoreOwned(V, ftDate, nullptr, 8);
  std::memcpy(V.Data, &day, 4);
}

void SetTimeValue(TETblValue& V, double DateTime) {
  // The whole days are dropped: 2.75 stores 0.75 * 86 400 000 = 64 800 000, which is 18:00.
  std::int32_t ms = CheckedTimeStamp(V, DateTime).Time;
  StoreOwned(V, ftTime, nullptr, 8);
  std::memcpy(V.Data, &ms, 4);
}

void SetDateTimeValue(TETblValue& V, double DateTime) {
  double ms = TimeStampToMSecs(CheckedTimeStamp(V, DateTime));
  StoreOwned(V, ftDateTime, &ms, 8);
}

void SetStringValue(TETblValue& V, std::string_view Text) {
  // An empty text and a NULL cannot be told apart once stored.
  if (Text.empty()) {
    SetNullValue(V, ftString);
    return;
  }
  // One byte more than the text, left zero as terminator: "abc" gives Size 4. Text must not view
  // V's own block, which is freed here before the copy below.
  StoreOwned(V, ftString, nullptr, Text.size() + 1);
  std::memcpy(V.Data, Text.data(), Text.size());
}

void SetWideStringValue(TETblValue& V, std::u16string_view Text) {
  if (Text.empty()) {
    SetNullValue(V, ftWideString);
    return;
  }
  // Size counts bytes, not units: "ab" needs (2 + 1) * 2 = 6.
  StoreOwned(V, ftWideString, nullptr, (Text.size() + 1) * 2);
  std::memcpy(V.Data, Text.data(), Text.size() * 2);
}

std::int32_t GetIntegerValue(const TETblValue& V) {
  // Nothing is widened here: a SmallInt, Word or LargeInt raises too, so convert it with
  // ConvertValue first.
  if ((V.DataType != ftInteger && V.DataType != ftAutoInc) || !HasData(V)) throw ETblException(ecNotInteger);
  return Read<std::int32_t>(V);
}

bool GetBooleanValue(const TETblValue& V) {
  if (V.DataType != ftBoolean || !HasData(V)) throw ETblException(ecNotBoolean);
  return Read<std::uint8_t>(V) != 0;
}

double GetDateTimeValue(const TETblValue& V) {
  switch (V.DataType) {
    case ftDate: return double(Read<std::int32_t>(V)) - DateDelta;
    // 43 200 000 milliseconds give 0.5, noon on the base day.
    case ftTime: return double(Read<std::int32_t>(V)) / MSecsPerDay;
    case ftDateTime: {
      double ms = std::round(Read<double>(V));
      // Rounding down instead of toward zero keeps rest between 0 and one day, also for negative
      // ms.
      double days = std::floor(ms / MSecsPerDay);
      double rest = ms - days * MSecsPerDay;
      // With days = DateDelta - 1 and rest 21 600 000 (06:00), d is -1 and frac 0.25, so the
      // result is -1.25. One day after the base date the same time gives 1.25.
      double d = days - DateDelta;
      double frac = rest / MSecsPerDay;
      // Before 30 December 1899 the fraction still counts forward from midnight.
      return d < 0 ? d - frac : d + frac;
    }
    default: throw ETblException(ecNotDateTime);
  }
}

std::string GetStringValue(const TETblValue& V) {
  if (!HasData(V)) return {};
  switch (V.DataType) {
    case ftString: {
      const char* p = reinterpret_cast<const char*>(V.Data);
      // Stops at the first zero byte or after Size bytes, so a block without a terminator is not
      // read past its end.
      std::size_t n = 0;
      while (n < std::size_t(V.Size) && p[n]) ++n;
      return std::string(p, n);
    }
    case ftInteger: return IntToStr(Read<std::int32_t>(V));
    case ftFloat: return FloatToStr(Read<double>(V));
    // No error for the remaining types, just empty text; GetValueAsString is the routine that
    // converts them.
    default: return {};
  }
}

std::string GetValueAsString(const TETblValue& V) {
  if (V.IsNull) return {};
  if (V.DataType == ftString) return GetStringValue(V);
  // ConvertValue works in place, so it gets a deep copy and V stays untouched. The guard frees the
  // copy even when the conversion raises.
  TETblValue c;
  TETblValueGuard g(c);
  AssignValue(V, c);
  ConvertValue(c, ftString);
  return GetStringValue(c);
}

std::u16string GetWideStringValue(const TETblValue& V) {
  if (!HasData(V) || V.DataType != ftWideString) return {};
  // The units include the terminator: Size 6 gives 3, and the cut at the first zero unit leaves 2.
  std::size_t units = std::size_t(V.Size) / 2;
  std::u16string out(units, u'\0');
  // Copied bytewise because a borrowed block may be unaligned for 16-bit access.
  std::memcpy(out.data(), V.Data, units * 2);
  std::size_t end = out.find(u'\0');
  if (end != std::u16string::npos) out.resize(end);
  return out;
}

std::string DataTypeName(std::uint8_t DataType) {
  switch (DataType) {
    case ftString: return "String";
    case ftSmallint: return "SmallInt";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftAutoInc: return "AutoInc";
    case ftWideString: return "WideString";
    case ftLargeint: return "LargeInt";
    default: return "unknown";
  }
}

std::string OperatorName(std::uint8_t Code) { return OperatorText(Code); }

std::uint8_t SQLTypeCode(std::string_view Name) {
  struct Entry {
    const char* Name;
    std::uint8_t Code;
  };
  // Not the inverse of DataTypeName: MEMO, BLOB or BCD have a code here but are "unknown" there,
  // and code 5 is LOGICAL here but "Boolean" there.
  static constexpr std::array<Entry, 19> Types = {{
      {"AUTOINC", 14}, {"INTEGER", 3},   {"STRING", 1},   {"WIDESTRING", 24}, {"DATE", 9},
      {"TIME", 10},    {"DATETIME", 11}, {"CURRENCY", 7}, {"LOGICAL", 5},     {"MEMO", 16},
      {"FMTMEMO", 18}, {"GRAPHIC", 17},  {"BLOB", 15},    {"SMALLINT", 2},    {"WORD", 4},
      {"FLOAT", 6},    {"BCD", 8},       {"BYTES", 12},   {"LARGEINT", 25},
  }};
  std::string upper = UpperCase(Name);
  // Aliases are folded into the table's own names first, so the table needs one entry per type.
  if (upper == "BOOLEAN") upper = "LOGICAL";
  if (upper == "CHAR" || upper == "VARCHAR" || upper == "VARCHAR2") upper = "STRING";
  for (const Entry& e : Types)
    if (upper == e.Name) return e.Code;
  // Only a whole name matches; "VARCHAR(20)" ends here, so the caller must split off a length
  // first.
  return 0;
}

bool IsNumericType(std::uint8_t DataType) {
  // BCD (8) is left out: it travels as raw bytes and has no arithmetic here.
  switch (DataType) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 14:
    case 25: return true;
    default: return false;
  }
}

std::string MakeTemporaryName(const std::string& Prefix) {
  // One generator per thread, seeded at that thread's first call, so no lock is needed.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646);
  // The unsigned sum may wrap, which does no harm as only its last five digits are used:
  // 1234500042 gives the suffix "42".
  std::uint32_t n = draw(generator) + GetTickCount();
  return Prefix + std::to_string(n % 100000);
}
