// The filter-expression parser: a filter or find condition into a flat list of search operations,
// evaluated over all records or one; it knows no field types.
#include "db/engine/ETblEngine_Parser.h"

#include <iterator>

#include "platform/rtl/SysUtils.h"
#include "platform/core/ScopeGuard.h"

namespace tblparser {

// The index of an entry is the operator's so... number, and ParseCondition takes the first entry
// that matches. Longer symbols must therefore precede their beginnings: with "<" ahead of "<=", "A
// <= 5" would stop at "<" and leave "= 5" to be read as the literal.
const char* const OperatorTable[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};

// ASCII only: any other byte ends an unbracketed field name, so a name with a blank or an accented
// letter has to be written in square brackets.
bool IsNameChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

// The first character decides, since the table's word operators begin with a letter and its
// symbols do not.
bool IsWordOperator(const char* Op) { return IsNameChar(Op[0]); }

// Keywords are ASCII words: only A to Z need lowering.
char LowerChar(char C) { return C >= 'A' && C <= 'Z' ? char(C + 32) : C; }

std::string LowerAscii(std::string S) {
  for (char& c : S) c = LowerChar(c);
  return S;
}

}  // namespace tblparser

using namespace tblparser;

// StackSize must equal the length of ResultStack. The bitsets start with no flags because Parse
// sizes them to the record count.
TSearchParser::TSearchParser(TSearchDataset* Dataset) : Dataset(Dataset) {
  for (std::int32_t i = 0; i < 5; ++i) ResultStack.push_back(std::make_unique<TBitsArray>(0));
  StackSize = 5;
}

// ---------------------------------------------------------------------------------
// Parsing

void TSearchParser::SkipBlanks() {
  while (Pos_ < Text_.size() && Text_[Pos_] == ' ') ++Pos_;
}

// Works on a copy of the position, so a failed match consumes nothing and the caller can try the
// next symbol. Blanks are skipped before each character, so "< =" is read as "<=".
bool TSearchParser::MatchSymbol(const char* Symbol) {
  std::size_t p = Pos_;
  for (const char* s = Symbol; *s; ++s) {
    while (p < Text_.size() && Text_[p] == ' ') ++p;
    if (p >= Text_.size() || LowerChar(Text_[p]) != *s) return false;
    ++p;
  }
  Pos_ = p;
  return true;
}

// Words must be given in lower case, as only the text is lowered. Pos_ moves only on a full match,
// which lets "not like" be tried after "is null" or any other entry has failed.
bool TSearchParser::MatchWords(const char* Words) {
  std::size_t p = Pos_;
  while (p < Text_.size() && Text_[p] == ' ') ++p;
  for (const char* s = Words; *s;) {
    if (*s == ' ') {
      // Words stand apart by at least one blank.
      if (p >= Text_.size() || Text_[p] != ' ') return false;
      while (p < Text_.size() && Text_[p] == ' ') ++p;
      ++s;
      continue;
    }
    if (p >= Text_.size() || LowerChar(Text_[p]) != *s) return false;
    ++p;
    ++s;
  }
  // A keyword ends where the word does: "notes" is a name, not "not" and "es".
  if (p < Text_.size() && IsNameChar(Text_[p])) return false;
  Pos_ = p;
  return true;
}

// The returned reference holds only until the next Append, which may move the list's storage.
TSearchOperation& TSearchParser::Append(std::uint8_t Kind) {
  Operations.emplace_back();
  Operations.back().Kind = Kind;
  ++ParseCount;
  return Operations.back();
}

void TSearchParser::SetExpression(const std::string& Text) {
  Operations.clear();
  // Stays 0 until the whole text has parsed. After a failure Evaluate therefore accepts every
  // record and Parse raises, just as for a blank expression.
  OperationCount = 0;
  ParseCount = 0;
  Expression = Text;
  Text_ = Text;
  Pos_ = 0;
  if (Trim(Text).empty()) return;
  {
    const auto discard = core::OnScopeFailure([this] {
      Operations.clear();
      ParseCount = 0;
    });
    ParseExpression();
    // Nothing but blanks may follow the expression.
    std::size_t p = Pos_;
    while (p < Text_.size() && Text_[p] == ' ') ++p;
    if (p < Text_.size()) throw Exception("End of line expected, but \"" + Rest() + "\" found");
  }
  OperationCount = ParseCount;
}

void TSearchParser::ParseExpression() {
  ParseOrTerm();
  while (MatchWords("or")) {
    Append(skOr);
    ParseOrTerm();
  }
}

// Taking "and" one level below "or" makes it bind tighter: "A = 1 or B = 2 and C = 3" groups as A
// or (B and C). The list stays in text order, and the evaluators repeat the same levels to recover
// the grouping.
void TSearchParser::ParseOrTerm() {
  ParseUnary();
  while (MatchWords("and")) {
    Append(skAnd);
    ParseUnary();
  }
}

void TSearchParser::ParseUnary() {
  if (MatchWords("not")) {
    Append(skNot);
    // Recurses into a unary, not a whole expression, so "not A = 1 and B = 2" negates only the
    // first condition.
    ParseUnary();
    return;
  }
  if (MatchSymbol("(")) {
    const std::int32_t open = ParseCount;
    Append(skOpen);
    ParseExpression();
    if (!MatchSymbol(")")) throw Exception("Closing bracket \")\" expected, but \"" + Rest() + "\" found");
    // For "(A = 1)" at the start, open is 0 and ParseCount is 2: the bracket and one condition.
    // The condition moves to index 0 and no closing operation is added. "((A = 1))" shrinks the
    // same way from the inside out.
    if (ParseCount - 2 == open) {
      // One operation inside: it takes the bracket's place.
      Operations[std::size_t(open)] = std::move(Operations[std::size_t(open) + 1]);
      Operations.pop_back();
      --ParseCount;
    } else {
      Append(skClose);
    }
    return;
  }
  ParseCondition();
}

void TSearchParser::ParseCondition() {
  std::string name;
  if (MatchSymbol("[")) {
    const std::size_t close = Text_.find(']', Pos_);
    if (close == std::string::npos)
      throw Exception("Closing square bracket \"]\" expected, but not found in \"" + Rest() + "\"");
    // The name runs to the first "]", so it cannot contain one; blanks around it are dropped.
    const std::string inside = Text_.substr(Pos_, close - Pos_);
    name = Trim(inside);
    if (name.empty()) throw Exception("Invalid field name \"" + inside + "\"");
    Pos_ = close + 1;
  } else {
    SkipBlanks();
    const std::size_t from = Pos_;
    while (Pos_ < Text_.size() && IsNameChar(Text_[Pos_])) ++Pos_;
    name = Text_.substr(from, Pos_ - from);
  }
  TSearchOperation op;
  op.Kind = skCondition;
  op.FieldName = name;
  op.FieldNo = Dataset->SearchFieldNo(name);
  bool found = false;
  for (std::uint8_t i = 0; i < std::uint8_t(std::size(OperatorTable)) && !found; ++i) {
    found = IsWordOperator(OperatorTable[i]) ? MatchWords(OperatorTable[i]) : MatchSymbol(OperatorTable[i]);
    if (found) op.Operator = i;
  }
  if (!found) throw Exception("Operator expected, but \"" + Rest() + "\"  found");
  std::string literal;
  if (op.Operator != soIsNull && op.Operator != soIsNotNull) literal = ParseLiteral(op);
  // Runs after ParseLiteral because that may already have turned the operator into a null test.
  // The operator goes by reference, so the dataset can change it again before the operation is
  // stored.
  Dataset->PrepareValueBuffer(op.FieldNo, op.Operator, op.Value, literal);
  // The assignment replaces the whole new element, Kind included, which is why op.Kind is set
  // above.
  Append(skCondition) = std::move(op);
}

std::string TSearchParser::ParseLiteral(TSearchOperation& Op) {
  SkipBlanks();
  const char first = Pos_ < Text_.size() ? Text_[Pos_] : '\0';
  if (first == '\'' || first == '"') {
    const std::size_t open = Pos_;
    std::string value;
    std::size_t p = Pos_ + 1;
    for (;;) {
      if (p >= Text_.size()) throw Exception("Unterminated string " + value + Text_.substr(open));
      if (Text_[p] == first) {
        // A doubled quote stands for one quote inside the value: 'it''s' gives it's. The other
        // quote character needs no doubling.
        if (p + 1 < Text_.size() && Text_[p + 1] == first) {
          value += first;
          p += 2;
          continue;
        }
        break;
      }
      value += Text_[p++];
    }
    Pos_ = p + 1;  // past the closing quote
    Op.PartialMatch = 0;
    if (!(Options & FilterNoPartialCompare)) {
      Op.PartialMatch = 1;
      if (value.empty()) {
        // With partial compare on, Name = '' becomes "is null" and Name <> '' becomes "is not
        // null"; other operators keep the empty value.
        if (Op.Operator == soEqual) Op.Operator = soIsNull;
        else if (Op.Operator == soNotEqual) Op.Operator = soIsNotNull;
      } else if (value.back() == '*') {
        value.pop_back();
      }
    }
    return value;
  }
  Op.PartialMatch = 0;
  if (first == 't' || first == 'T' || first == 'f' || first == 'F') {
    const std::string four = LowerAscii(Text_.substr(Pos_, 4));
    if (four == "true") {
      Pos_ += 4;
      return "true";
    }
    if (LowerAscii(Text_.substr(Pos_, 5)) == "false") {
      Pos_ += 5;
      return "false";
    }
    throw Exception("Unexpected meet of \"" + Rest() + "\"  found");
  }
  const std::size_t from = Pos_;
  // Gathers characters without checking that they form a number; the text goes to the dataset's
  // PrepareValueBuffer as it stands.
  while (Pos_ < Text_.size()) {
    const char c = Text_[Pos_];
    if (!((c >= '0' && c <= '9') || c == '.' || c == DecimalSeparator || c == '+' || c == '-')) break;
    ++Pos_;
  }
  if (Pos_ == from) throw Exception("Number expected, but \"" + Rest() + "\"  found");
  return Text_.substr(from, Pos_ - from);
}

// ---------------------------------------------------------------------------------
// Whole-table evaluation

void TSearchParser::Push(std::int32_t RecordCount) {
  ++StackTop;
  // With the initial five bitsets, the push that brings StackTop to 5 adds five more. New ones are
  // sized here because Parse has already done its resizing.
  if (StackTop >= StackSize) {
    for (std::int32_t i = 0; i < StackGrowth; ++i) ResultStack.push_back(std::make_unique<TBitsArray>(RecordCount));
    StackSize += StackGrowth;
  }
}

void TSearchParser::Parse() {
  if (OperationCount == 0) throw Exception("TSearchParser.Parse - Expression is blank.");
  const std::int32_t n = Dataset->SearchRecordCount();
  for (auto& bits : ResultStack)
    if (bits->Count != n) bits->SetCount(n);
  StackTop = 0;
  std::int32_t i = 0;
  // Resets the depth even when the dataset raises midway through nested pushes.
  const auto empty = core::OnScopeExit([this] { StackTop = 0; });
  FlagsOrLevel(i);
}

void TSearchParser::FlagsOrLevel(std::int32_t& I) {
  FlagsAndLevel(I);
  while (I < OperationCount - 1 && Operations[std::size_t(I)].Kind == skOr) {
    ++I;
    Push(Dataset->SearchRecordCount());
    FlagsAndLevel(I);
    ResultStack[std::size_t(StackTop - 1)]->OrWith(*ResultStack[std::size_t(StackTop)]);
    --StackTop;
  }
}

void TSearchParser::FlagsAndLevel(std::int32_t& I) {
  FlagsUnary(I);
  while (I < OperationCount - 1 && Operations[std::size_t(I)].Kind == skAnd) {
    ++I;
    Push(Dataset->SearchRecordCount());
    FlagsUnary(I);
    ResultStack[std::size_t(StackTop - 1)]->AndWith(*ResultStack[std::size_t(StackTop)]);
    --StackTop;
  }
}

void TSearchParser::FlagsUnary(std::int32_t& I) {
  if (I >= OperationCount) return;
  // This reference survives a Push in the recursion below: growing ResultStack moves the pointers,
  // not the bitsets they own.
  TBitsArray& top = *ResultStack[std::size_t(StackTop)];
  const TSearchOperation& op = Operations[std::size_t(I)];
  if (op.Kind == skNot) {
    ++I;
    FlagsUnary(I);
    top.NotAll();
  } else if (op.Kind == skOpen) {
    ++I;
    FlagsOrLevel(I);
    ++I;  // the closing bracket
  } else {
    // Bitsets are reused between operands and evaluations, and FlagMatchedRecords only sets flags,
    // so old ones must be cleared first.
    top.Fill(0);
    Dataset->FlagMatchedRecords(op, Options, top);
    ++I;
  }
}

// ---------------------------------------------------------------------------------
// Record-wise evaluation

bool TSearchParser::Evaluate(const std::uint8_t* RecordBuffer) {
  // Only the pointer is kept, so the buffer must stay valid for the whole walk.
  CurrentRecord = RecordBuffer;
  if (OperationCount == 0) return true;
  std::int32_t i = 0;
  return RecordOrLevel(i);
}

bool TSearchParser::RecordOrLevel(std::int32_t& I) {
  bool result = RecordAndLevel(I);
  while (I < OperationCount - 1 && Operations[std::size_t(I)].Kind == skOr) {
    ++I;
    const bool right = RecordAndLevel(I);  // walked always, to step past it
    result = result || right;
  }
  return result;
}

bool TSearchParser::RecordAndLevel(std::int32_t& I) {
  bool result = RecordUnary(I);
  while (I < OperationCount - 1 && Operations[std::size_t(I)].Kind == skAnd) {
    ++I;
    // Kept out of the && below: short-circuiting would skip the call that advances I, and the walk
    // would resume inside the right operand.
    const bool right = RecordUnary(I);
    result = result && right;
  }
  return result;
}

bool TSearchParser::RecordUnary(std::int32_t& I) {
  if (I >= OperationCount) return false;
  const TSearchOperation& op = Operations[std::size_t(I)];
  if (op.Kind == skNot) {
    ++I;
    return !RecordUnary(I);
  }
  if (op.Kind == skOpen) {
    ++I;
    const bool result = RecordOrLevel(I);
    // Steps past the closing operation, which is present because ParseUnary drops both brackets or
    // keeps both.
    ++I;
    return result;
  }
  ++I;
  return Dataset->IsRecordMatches(op, Options, CurrentRecord);
}
