// The string and date functions, LASTAUTOINC and the aggregates.
#include <algorithm>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes_Data.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace etblexprfuncs {

// The error of a function's fault, with the function's name in its message.
ETblException FunctionFault(TSQLFunctionFault Fault) {
  // The fault's row supplies both the code and the function name, so each message agrees with its
  // code without a second list to keep in step.
  const TSQLFunctionCode& c = SQLFunctionCode(Fault);
  return ETblException::CreateFmt(c.Code, {std::string(c.Function)});
}

// Texts count characters, never bytes or UTF-16 units, so that no character is split.
bool StartsUtf8Char(char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }
// The second half of a UTF-16 surrogate pair; the first half is the unit that counts as the
// character.
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// Counts the bytes that begin a character: "éa" is C3 A9 61 in UTF-8, and A9 is a continuation
// byte, so the result is 2.
std::size_t CountChars(const std::string& S) { return std::size_t(std::count_if(S.begin(), S.end(), StartsUtf8Char)); }
// A low surrogate is taken to belong to the unit before it and is not counted; at index 0 nothing
// precedes it, so there it counts as a character of its own.
std::size_t CountChars(const std::u16string& S) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < S.size(); ++i)
    if (!(IsLowSurrogate(S[i]) && i > 0)) ++n;
  return n;
}

// The code-unit offset of character Index (0-based), or the size when past the end.
std::size_t OffsetOfChar(const std::string& S, std::size_t Index) {
  std::size_t chars = 0;
  // The counter moves only on units that start a character, as the && skips the increment
  // otherwise. For Index 1 in C3 A9 61 the lead byte is character 0, A9 is passed over, and offset
  // 2 is returned.
  for (std::size_t i = 0; i < S.size(); ++i)
    if (StartsUtf8Char(S[i]) && chars++ == Index) return i;
  return S.size();
}
std::size_t OffsetOfChar(const std::u16string& S, std::size_t Index) {
  std::size_t chars = 0;
  // The test for a character's start must stay the same as in CountChars, or lengths and offsets
  // of one text would disagree.
  for (std::size_t i = 0; i < S.size(); ++i)
    if (!(IsLowSurrogate(S[i]) && i > 0) && chars++ == Index) return i;
  return S.size();
}

// Gives the 1-based character position of the first match, or 0 for none. The search works on code
// units, and only the part before the match is counted: "b" in "éb" is found at byte 2, one
// character precedes it, and the result is 2.
template <class Str>
std::int32_t CharPosition(const Str& Sought, const Str& Searched) {
  // find reports an empty text at offset 0, which would come out as position 1 instead of 0.
  if (Sought.empty()) return 0;
  const std::size_t at = Searched.find(Sought);
  if (at == Str::npos) return 0;
  return std::int32_t(CountChars(Searched.substr(0, at)) + 1);
}

// Cuts by characters: both ends are turned into code-unit offsets, so a multi-unit character is
// taken whole or not at all.
template <class Str>
Str CharSubstring(const Str& S, std::int32_t Start, std::int32_t Length) {
  // A start below 1 is moved to 1 without shortening the length: start 0 with length 2 on "abc"
  // gives "ab".
  if (Start < 1) Start = 1;
  if (Length <= 0) return {};
  const std::size_t from = OffsetOfChar(S, std::size_t(Start - 1));
  if (from >= S.size()) return {};
  // The sum is formed in size_t, as a large start plus a large length could overflow 32 signed
  // bits. An end past the text becomes its size, so the result simply stops there.
  const std::size_t to = OffsetOfChar(S, std::size_t(Start - 1) + std::size_t(Length));
  return S.substr(from, to - from);
}

// The text of a value for "||": NULL is empty text; anything else as String text.
// UPPER and LOWER of a String operand holding non-empty ASCII text, mapped straight
// into Out (its block reused when the size fits): the result AnsiUpperCase and
// AnsiLowerCase give, without the copies in between, as filters call it per row.
// False leaves Out untouched for the general path.
bool MapAsciiCaseInto(const TETblValue& Operand, bool Upper, TETblValue& Out) {
  // Operand must not share Out's block, because Out may be cleared before the characters are read
  // from p.
  if (Operand.DataType != ftString || Operand.IsNull || !Operand.Data || Operand.Size <= 0) return false;
  const char* p = reinterpret_cast<const char*>(Operand.Data);
  // The whole text is checked before Out is touched. One byte of 0x80 or more sends it to the
  // general path, since such a character cannot be mapped byte by byte.
  std::size_t n = 0;
  for (; n < std::size_t(Operand.Size) && p[n]; ++n)
    if (static_cast<unsigned char>(p[n]) >= 0x80) return false;
  if (n == 0) return false;
  // The size includes the closing zero: "abc" has n = 3 and size 4.
  const std::int32_t size = std::int32_t(n + 1);
  // The block is reused only if it is Out's own and has exactly this size; a borrowed block is not
  // written to.
  if (!(Out.DataType == ftString && Out.Size == size && Out.Data && !Out.Borrowed)) {
    ClearValue(Out);
    Out.Data = new std::uint8_t[n + 1];
    Out.Size = size;
    Out.DataType = ftString;
    Out.Borrowed = 0;
  }
  // Set on both paths, since the reuse test above does not look at IsNull.
  Out.IsNull = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    // The two cases of an ASCII letter are 32 apart: 'a' is 97 and 97 - 32 = 65 is 'A'.
    if (Upper && c >= 'a' && c <= 'z') c = char(c - 32);
    else if (!Upper && c >= 'A' && c <= 'Z') c = char(c + 32);
    Out.Data[i] = std::uint8_t(c);
  }
  Out.Data[n] = 0;
  return true;
}

std::string TextForJoin(const TETblValue& V) { return GetValueAsString(V); }
// NULL is tested first, so a NULL of whatever type adds nothing; text that is not wide goes
// through TextForJoin and is then widened.
std::u16string WideTextForJoin(const TETblValue& V) {
  if (V.IsNull) return {};
  if (V.DataType == ftWideString) return GetWideStringValue(V);
  return AnsiToWide(TextForJoin(V));
}

}  // namespace etblexprfuncs

// ---------------------------------------------------------------------------------
// String functions

std::unique_ptr<TETblExprNode> TETblExprNodeStringFunction::Clone() const {
  auto c = std::make_unique<TETblExprNodeStringFunction>(Operator);
  // Without Joins a clone would treat each "||" as a sum, because Evaluate takes a missing entry
  // as no join.
  c->Joins = Joins;
  return CloneInto(std::move(c));
}

// One "||" anywhere in the chain is enough to give the whole result a text type and a text width.
bool TETblExprNodeStringFunction::JoinsText() const {
  return std::find(Joins.begin(), Joins.end(), true) != Joins.end();
}

// Asks the operands for their result types and evaluates nothing, so it can be used before there
// is a row.
bool TETblExprNodeStringFunction::HasWideOperand() {
  for (auto& c : Children)
    if (c->GetResultType() == ftWideString) return true;
  return false;
}

// The result is built in the node's own Value and returned by reference, so the next evaluation of
// this node overwrites it.
const TETblValue& TETblExprNodeStringFunction::Evaluate(TQorDataset* Dataset) {
  using namespace etblexprfuncs;
  switch (Operator) {
    case opConcat: {
      // Value is the running result, worked from left to right. Joins[i] says how operand i is
      // attached: operands 1, 2 and 'a' with only Joins[2] set give the sum 3 and then the text
      // "3a".
      AssignValue(EvaluateChild(0, Dataset), Value);
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const TETblValue& r = EvaluateChild(i, Dataset);
        if (i < Joins.size() && Joins[i]) {
          // "||" joins texts; a NULL side is empty text, as empty text is stored as NULL.
          if (Value.DataType == ftWideString || r.DataType == ftWideString) {
            std::u16string s = WideTextForJoin(Value) + WideTextForJoin(r);
            SetWideStringValue(Value, s);
          } else {
            std::string s = TextForJoin(Value) + TextForJoin(r);
            SetStringValue(Value, s);
          }
        } else if (Value.IsNull || r.IsNull) {
          // The NULL gets a type here, and a later "||" in the same chain still reads it as empty
          // text.
          SetNullValue(Value, NullSumType(Value, r));  // a NULL operand makes a sum NULL
        } else {
          AddValues(Value, r, false);
        }
      }
      return Value;
    }
    case opUpper:
    case opLower:
    case opTrim:
    case opLTrim:
    case opRTrim: {
      const TETblValue& operand = EvaluateChild(0, Dataset);
      // The common ASCII case ends here; on false Value is unchanged and the conversion below does
      // the work.
      if ((Operator == opUpper || Operator == opLower) && MapAsciiCaseInto(operand, Operator == opUpper, Value))
        return Value;
      AssignValue(operand, Value);
      ConvertValue(Value, ftString);
      // The type is tested after the conversion, so an operand is refused for not becoming a
      // String, not for being stored as another type.
      if (Value.DataType != ftString)
        throw ETblException::CreateFmt(SQLFunctionCode(NotStringFault(Operator)).Code, {OperatorName(Operator)});
      // The text is taken out into its own string first, because the calls below write their
      // result into the same Value.
      const std::string s = GetStringValue(Value);
      switch (Operator) {
        case opUpper: SetStringValue(Value, AnsiUpperCase(s)); break;
        case opLower: SetStringValue(Value, AnsiLowerCase(s)); break;
        case opTrim: SetStringValue(Value, Trim(s)); break;
        case opLTrim: SetStringValue(Value, TrimLeft(s)); break;
        default: SetStringValue(Value, TrimRight(s)); break;
      }
      return Value;
    }
    case opLength: {
      // The operand is not converted as it is for UPPER or TRIM: LENGTH of a number raises the
      // fault.
      const TETblValue& r = EvaluateChild(0, Dataset);
      std::size_t n;
      if (r.DataType == ftString) n = CountChars(GetStringValue(r));
      else if (r.DataType == ftWideString) n = CountChars(GetWideStringValue(r));
      else throw FunctionFault(TSQLFunctionFault::LengthNotString);
      SetIntegerValue(Value, std::int32_t(n));
      return Value;
    }
    case opPosition: {
      const TETblValue& sought = EvaluateChild(0, Dataset);
      const TETblValue& searched = EvaluateChild(1, Dataset);
      // The searched text decides the encoding: the sought text is converted to it, and a sought
      // value that is no text gets a different code for each of the two encodings.
      const bool soughtText = sought.DataType == ftString || sought.DataType == ftWideString;
      std::int32_t pos;
      if (searched.DataType == ftString) {
        if (!soughtText) throw FunctionFault(TSQLFunctionFault::PosSoughtNotTextInString);
        const std::string s =
            sought.DataType == ftString ? GetStringValue(sought) : WideToAnsi(GetWideStringValue(sought));
        pos = CharPosition(s, GetStringValue(searched));
      } else if (searched.DataType == ftWideString) {
        if (!soughtText) throw FunctionFault(TSQLFunctionFault::PosSoughtNotTextInWideString);
        const std::u16string s =
            sought.DataType == ftWideString ? GetWideStringValue(sought) : AnsiToWide(GetStringValue(sought));
        pos = CharPosition(s, GetWideStringValue(searched));
      } else {
        throw FunctionFault(TSQLFunctionFault::PosSearchedNotText);
      }
      SetIntegerValue(Value, pos);
      return Value;
    }
    case opSubstring: {
      const std::int32_t start = GetIntegerValue(EvaluateChild(1, Dataset));
      const TETblValue& text = EvaluateChild(0, Dataset);
      if (text.DataType == ftString) {
        const std::string s = GetStringValue(text);
        // Without a third argument the length is that of the whole text, which is enough from any
        // start: for "hello" from 3 it is 5, and CharSubstring stops at the end with "llo".
        const std::int32_t length =
            Children.size() > 2 ? GetIntegerValue(EvaluateChild(2, Dataset)) : std::int32_t(CountChars(s));
        SetStringValue(Value, CharSubstring(s, start, length));
      } else if (text.DataType == ftWideString) {
        const std::u16string s = GetWideStringValue(text);
        const std::int32_t length =
            Children.size() > 2 ? GetIntegerValue(EvaluateChild(2, Dataset)) : std::int32_t(CountChars(s));
        SetWideStringValue(Value, CharSubstring(s, start, length));
      } else {
        throw FunctionFault(TSQLFunctionFault::SubstringNotText);
      }
      return Value;
    }
    default: throw Exception("Unknown Operator");
  }
}

// Must agree with the types Evaluate produces, since it is answered without evaluating.
std::uint8_t TETblExprNodeStringFunction::GetResultType() {
  switch (Operator) {
    case opLength:
    case opPosition: return ftInteger;
    case opUpper:
    case opLower:
    case opTrim:
    case opLTrim:
    case opRTrim: return ftString;  // a wide operand is narrowed
    case opSubstring: return Children[0]->GetResultType() == ftWideString ? ftWideString : ftString;
    case opConcat:
      if (JoinsText()) return HasWideOperand() ? ftWideString : ftString;
      return TETblExprNode::GetResultType();
    default: return TETblExprNode::GetResultType();
  }
}

std::int32_t TETblExprNodeStringFunction::GetResultSize() {
  switch (Operator) {
    case opLength:
    case opPosition: return 0;
    case opConcat:
      // A join can be as long as all its operands together.
      if (JoinsText()) return SumOfOperandWidths();
      return TETblExprNode::GetResultSize();
    default: {
      // The operand's width: its text width, or the width of its number's text.
      const std::uint8_t t = Children[0]->GetResultType();
      if (t == ftString || t == ftWideString) return Children[0]->GetResultSize();
      return DataTypeTextWidth(t);
    }
  }
}

void TETblExprNodeStringFunction::DumpTree(std::int32_t Depth, std::string& Text) {
  Text += Indent(Depth) + "(" + OperatorName(Operator) + ")   <string function>\r\n";
  DumpChildren(Depth, Text);
}

// ---------------------------------------------------------------------------------
// Date functions

std::unique_ptr<TETblExprNode> TETblExprNodeDateFunction::Clone() const {
  // The formater is copied, not shared, so each node owns its own; a node without one gives a
  // clone without one.
  auto c = std::make_unique<TETblExprNodeDateFunction>(Operator);
  if (Formater) c->Formater = std::make_unique<TDateFormater>(*Formater);
  return CloneInto(std::move(c));
}

// The clock is read at each call, so the current time may differ from row to row. The two
// conversions need Formater to be set beforehand.
const TETblValue& TETblExprNodeDateFunction::Evaluate(TQorDataset* Dataset) {
  switch (Operator) {
    case opCurrentTimestamp: SetDateTimeValue(Value, Now()); break;
    case opCurrentDate: SetDateValue(Value, Now()); break;
    case opCurrentTime: SetTimeValue(Value, Now()); break;
    case opToDate: {
      const TETblValue& r = EvaluateChild(0, Dataset);
      // A row without a value has no date: NULL, not a failure of the whole query.
      if (r.IsNull) {
        SetNullValue(Value, ftDateTime);
        break;
      }
      // The conversion to text is done on a copy, so the child's value keeps its type; the guard
      // releases the copy even if the parsing throws.
      TETblValue text;
      TETblValueGuard g(text);
      AssignValue(r, text);
      ConvertValue(text, ftString);
      SetDateTimeValue(Value, Formater->ParseDateText(GetStringValue(text)));
      break;
    }
    case opToString: {
      const TETblValue& r = EvaluateChild(0, Dataset);
      if (r.IsNull || !r.Data) {
        ClearValue(Value);
        break;
      }
      SetStringValue(Value, Formater->FormatDateValue(GetDateTimeValue(r)));
      break;
    }
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

std::uint8_t TETblExprNodeDateFunction::GetResultType() {
  switch (Operator) {
    case opCurrentTimestamp:
    case opToDate: return ftDateTime;
    case opCurrentDate: return ftDate;
    case opCurrentTime: return ftTime;
    case opToString: return ftString;
    default: throw Exception("Unknown Operator");
  }
}

// Only formatted text has a width, and the formater knows it; dates and times report 0.
std::int32_t TETblExprNodeDateFunction::GetResultSize() {
  return Operator == opToString && Formater ? Formater->GetFormattedWidth() : 0;
}

// ---------------------------------------------------------------------------------
// LASTAUTOINC

std::unique_ptr<TETblExprNode> TETblExprNodeSystem::Clone() const {
  auto c = std::make_unique<TETblExprNodeSystem>();
  c->TableName = TableName;
  c->InMemory = InMemory;
  c->Password = Password;
  c->Source = Source;
  return CloneInto(std::move(c));
}

// Opens the named table through an engine object of its own at each evaluation, reads its last
// autoinc value and closes it. Session and database come from Source if there is one, otherwise
// from Dataset; with neither they stay empty.
const TETblValue& TETblExprNodeSystem::Evaluate(TQorDataset* Dataset) {
  std::string session, database;
  if (Source) {
    GetDbInfo(Source, session, database);
  } else if (Dataset) {
    session = Dataset->GetSessionName();
    database = Dataset->DatabaseName;
  }
  // A table of the engine for the time of this call only.
  TQorDataset table(nullptr);
  table.SessionName = session;
  // An in-memory table is looked for in the database "MEMORY", whatever database the query runs
  // in.
  table.DatabaseName = InMemory ? std::string("MEMORY") : database;
  // The file name is a fallback for when no database name was found.
  if (!InMemory && database.empty() && Dataset) table.DatabaseFileName = Dataset->DatabaseFileName;
  table.TableName = TableName;
  table.Password = Password;
  table.Encrypted = !Password.empty();
  table.InMemory = InMemory;
  table.Open();
  const std::int32_t last = table.GetLastAutoIncValue();
  table.Close();
  SetIntegerValue(Value, last);
  return Value;
}

// ---------------------------------------------------------------------------------
// Aggregates

TETblExprNodeAggregated::TETblExprNodeAggregated(std::uint8_t Operator, std::unique_ptr<TETblExprNode> Argument,
                                                 bool Distinct)
    : TETblExprNode(Operator, std::move(Argument)), Distinct(Distinct) {}

// Values do not release their own blocks, so Sum and each entry of seen_ must be cleared by hand.
TETblExprNodeAggregated::~TETblExprNodeAggregated() {
  ClearValue(Sum);
  for (TETblValue& v : seen_) ClearValue(v);
}

std::unique_ptr<TETblExprNode> TETblExprNodeAggregated::Clone() const {
  // The running state goes along with the copy: the row count, the sum and the distinct values,
  // whose order is kept because FirstOccurrence relies on it.
  auto c = std::make_unique<TETblExprNodeAggregated>(Operator, nullptr, Distinct);
  c->RowCount = RowCount;
  AssignValue(Sum, c->Sum);
  for (const TETblValue& v : seen_) {
    c->seen_.emplace_back();
    AssignValue(v, c->seen_.back());
  }
  return CloneInto(std::move(c));
}

// Must run before the first row of each group, or the group would start from the count, total and
// distinct values of the last one.
void TETblExprNodeAggregated::ResetAggregates() {
  RowCount = 0;
  ClearValue(Value);
  ClearValue(Sum);
  for (TETblValue& v : seen_) ClearValue(v);
  seen_.clear();
  // A SUM that meets no value thus ends as a NULL of its own result type.
  if (Operator == opSum) SetNullValue(Value, GetResultType());
}

// Keeps seen_ sorted and without duplicates, so a binary search finds a repeated value. With 1 and
// 3 seen, 3 is found and gives false, while 2 is inserted between them and gives true.
bool TETblExprNodeAggregated::FirstOccurrence(const TETblValue& V) {
  auto less = [](const TETblValue& a, const TETblValue& b) {
    // The comparison works on copies, so nothing it does to its operands can reach the stored
    // values.
    TETblValue x, y;
    TETblValueGuard gx(x), gy(y);
    AssignValue(a, x);
    AssignValue(b, y);
    return CompareValues(x, y, false, false) == 2;
  };
  auto at = std::lower_bound(seen_.begin(), seen_.end(), V, less);
  // lower_bound gives the first entry not less than V; if V is not less than that entry either,
  // the two are equal.
  if (at != seen_.end() && !less(V, *at)) return false;
  // This copy has no guard because its block passes to seen_, which ResetAggregates and the
  // destructor clear.
  TETblValue copy;
  AssignValue(V, copy);
  seen_.insert(at, copy);
  return true;
}

// Takes in one row. COUNT(*) returns before the argument is touched, so it needs no child and
// counts rows with NULLs too.
void TETblExprNodeAggregated::Accumulate() {
  if (Operator == opCountAll) {
    ++RowCount;
    return;
  }
  const TETblValue& arg = Children[0]->Evaluate(nullptr);
  switch (Operator) {
    case opSum:
    case opAvg: {
      // A product or quotient with a NULL operand is an untyped NULL: its expression's
      // type says whether the argument is numeric. A typed NULL keeps its own type, so a
      // NULL text is refused as a text is.
      const std::uint8_t type = arg.DataType != 0 ? arg.DataType : Children[0]->GetResultType();
      if (!IsNumericType(type))
        throw ETblException::CreateFmt(ecAggregateNotNumeric, {std::string(Operator == opSum ? "sum" : "avg")});
      if (arg.IsNull) return;
      // Integers add in 64 bits and an average sums as Float, so neither wraps.
      TETblValue v;
      TETblValueGuard g(v);
      AssignValue(arg, v);
      // Conversion comes before the DISTINCT test, so values are compared in the type in which
      // they are added.
      ConvertValue(v, Operator == opSum ? GetResultType() : std::uint8_t(ftFloat));
      if (Distinct && !FirstOccurrence(v)) return;
      // SUM runs in Value itself, but AVG keeps its total in Sum, because Evaluate writes the
      // quotient into Value.
      TETblValue& target = Operator == opSum ? Value : Sum;
      if (target.IsNull) AssignValue(v, target);
      else AddValues(target, v, false);
      // Counts only the values really added: for 2, NULL and 4 the sum is 6, the count 2 and the
      // average 3.
      if (Operator == opAvg) ++RowCount;
      return;
    }
    case opMin:
    case opMax: {
      // The first row is taken even if it is NULL; a later value then replaces it, while a NULL
      // never replaces a value.
      if (Value.IsNull) {
        AssignValue(arg, Value);
        return;
      }
      if (arg.IsNull) return;
      TETblValue a, b;
      TETblValueGuard ga(a), gb(b);
      AssignValue(arg, a);
      AssignValue(Value, b);
      // A result of 2 means the new value is smaller, 1 that it is greater; on a tie the earlier
      // value stays. DISTINCT needs no handling here, as a repeated value changes no minimum or
      // maximum.
      if (CompareValues(a, b, false, false) == (Operator == opMin ? 2 : 1)) AssignValue(arg, Value);
      return;
    }
    case opCount:
      if (arg.IsNull) return;
      if (Distinct && !FirstOccurrence(arg)) return;
      ++RowCount;
      return;
    default: throw Exception("Unknown Operator");
  }
}

// For AVG the quotient is worked out anew from Sum and RowCount each time, so reading the result
// does not disturb a group still being accumulated.
const TETblValue& TETblExprNodeAggregated::Evaluate(TQorDataset*) {
  switch (Operator) {
    case opCount:
    case opCountAll: SetIntegerValue(Value, RowCount); break;
    case opAvg:
      // An average over no values is NULL; this also keeps the division away from a zero count.
      if (Sum.IsNull || RowCount == 0) {
        SetNullValue(Value, ftFloat);
      } else {
        TETblValue count;
        TETblValueGuard g(count);
        SetIntegerValue(count, RowCount);
        AssignValue(Sum, Value);
        DivideValues(Value, count);
      }
      break;
    default: break;  // SUM, MIN and MAX keep their running value
  }
  return Value;
}

std::uint8_t TETblExprNodeAggregated::GetResultType() {
  switch (Operator) {
    // Integer sums widen to Largeint, and Accumulate converts to this same type: two Integers of
    // 2000000000 give 4000000000, which 32 signed bits cannot hold.
    case opSum: {
      const std::uint8_t t = Children[0]->GetResultType();
      if (t == ftFloat || t == ftCurrency) return t;
      return ftLargeint;
    }
    case opAvg: return ftFloat;
    case opMin:
    case opMax: return Children[0]->GetResultType();
    default: return ftInteger;
  }
}

// A minimum or maximum is one of the argument's values, so it needs the argument's width.
std::int32_t TETblExprNodeAggregated::GetResultSize() {
  if (Operator == opMin || Operator == opMax) return Children[0]->GetResultSize();
  return TETblExprNode::GetResultSize();
}

void TETblExprNodeAggregated::DumpTree(std::int32_t Depth, std::string& Text) {
  Text += Indent(Depth) + "(" + OperatorName(Operator) + ")   <group function>\r\n";
  DumpChildren(Depth, Text);
}
