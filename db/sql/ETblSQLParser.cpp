// The token steps of every parser and the grammar of conditions and values.
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "db/sql/ETblSQLLimits.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------
// TQorParser

bool TQorParser::ReadCurrentToken() {
  // Without a lexer, as in an expression made by CreateFromNode, the token becomes tktNone, so the
  // grammar's tests see the end of the text instead of a stale token.
  if (!Lexer) {
    Token.TokenType = tktNone;
    return false;
  }
  return Lexer->CurrentToken(Token);
}

bool TQorParser::AdvanceToken() {
  if (!Lexer) {
    Token.TokenType = tktNone;
    return false;
  }
  return Lexer->NextToken(Token);
}

// For a step that must find another token: running out of text raises Code with the position,
// where AdvanceToken would only return false.
void TQorParser::AdvanceOrFail(std::int32_t Code) {
  if (!AdvanceToken()) throw ETblException::CreateFmt(Code, {Token.Text, Token.Line, Token.Column});
}

// Types is a set of TokenTypeBit flags; an empty set or a Code of -1 accepts whatever token comes.
// The end of the text raises ecUnexpectedEnd rather than Code. With Raise off, a token of the
// wrong type gives false but has already been stepped onto, so a caller that wants to try another
// reading must put the cursor back.
bool TQorParser::AdvanceExpecting(std::uint16_t Types, std::int32_t Code, bool Raise) {
  if (!AdvanceToken()) {
    if (Raise) throw ETblException::CreateFmt(ecUnexpectedEnd, {Token.Line});
    return false;
  }
  if (Types == 0 || Code == -1) return true;
  if (Types & TokenTypeBit(Token.TokenType)) return true;
  if (Raise) throw ETblException::CreateFmt(Code, {Token.Text, Token.Line, Token.Column});
  return false;
}

std::int32_t TQorParser::GetCursor() const { return Lexer ? Lexer->GetCursor() : 0; }

// The lexer gets Token along with the index because the rules look only at Token: after a rewind
// it must again be the token at Index, or the next alternative would start from the wrong one.
void TQorParser::SetCursor(std::int32_t Index) {
  if (Lexer) Lexer->SetCursor(Index, Token);
  else Token.TokenType = tktNone;
}

// ---------------------------------------------------------------------------------
// The grammar. Each rule returns the tree it read, or nothing after putting the
// cursor back where it started; a rule raises only where no other reading can work.

namespace etblexprgrammar {

using NodePtr = std::unique_ptr<TETblExprNode>;

// The texts that are operators; such a token is never a name, and a quoted string
// that happens to hold one is never the operator.
bool IsOperatorText(const std::string& Text) {
  return Text == "=" || Text == "<>" || Text == ">" || Text == "<" || Text == ">=" || Text == "<=" || Text == "+" ||
      Text == "-" || Text == "*" || Text == "/" || Text == "||";
}

// A recursive descent with backtracking. Conditions bind from loosest to tightest as OR, AND, NOT,
// IS truth test, predicate; values as sum, product, sign, factor. The rules share the parser's
// cursor, the remembered values and the nesting count. Remembered values are keyed by cursor
// position, so one Grammar serves one parse of one text.
class Grammar {
public:
  explicit Grammar(TQorParser& P) : p_(P) {}

  // Conditions. Code is the error raised when no condition is where one must be.
  NodePtr ParseOr(std::int32_t Code = ecConditionExpected) {
    NestingGuard nesting(*this);
    // Code reaches down to the first operand only, since just there is a missing condition the
    // caller's error; a missing operand after OR gets its own code. With no OR following, the
    // operand is returned without a node around it.
    NodePtr first = ParseAnd(Code);
    if (!IsWord(TSQLWord::Or)) return Bounded(std::move(first));
    // One node for the whole chain, as for AND: a long list of alternatives is no nesting.
    auto node = std::make_unique<TETblExprNodeBoolean>(opOr);
    node->Add(std::move(first));
    while (IsWord(TSQLWord::Or)) {
      p_.AdvanceToken();
      node->Add(ParseAnd(ecOrOperandExpected));
    }
    return Bounded(std::move(node));
  }

  // A value depends only on where it starts, and the alternatives of the rules above
  // it read the same value again and again (each level of parentheses would double
  // the work): every value read is remembered by its start.
  NodePtr ParseValue() {
    // A remembered failure returns nothing with the cursor still at the start. A remembered
    // success moves the cursor to where the value ended and hands out a clone, because the caller
    // owns what it gets and may drop it when its rule fails. An error raised while reading is not
    // remembered.
    const std::int32_t start = p_.GetCursor();
    if (auto it = values_.find(start); it != values_.end()) {
      if (!it->second.Tree) return nullptr;
      p_.SetCursor(it->second.End);
      return it->second.Tree->Clone();
    }
    NestingGuard nesting(*this);
    // The order decides what + means. ParseAdditive goes first and gives up on text constants and
    // on ||, which leaves those to ParseConcatenation. So a + b becomes a sum, while in a + 'x'
    // the second term is refused, the cursor goes back to a, and the whole is read again as a
    // concatenation.
    NodePtr n = Try(&Grammar::ParseAdditive);
    if (!n) n = Try(&Grammar::ParseConcatenation);
    if (!n) n = Try(&Grammar::ParseDateFunction);
    if (!n) n = Try(&Grammar::ParseBooleanLiteral);
    if (!n) n = Try(&Grammar::ParseNullLiteral);
    if (n) n = Bounded(std::move(n));
    values_[start] = {p_.GetCursor(), n ? n->Clone() : nullptr};
    return n;
  }

private:
  struct ReadValue {
    std::int32_t End = 0;
    NodePtr Tree;  // nothing when no value starts there
  };

  // Deeper nesting than any real query has would only exhaust the stack.
  struct NestingGuard {
    // The test comes before the increment: when it throws, the destructor does not run and the
    // count stays balanced. The 128 levels are shared by ParseOr, ParseValue and
    // ParseConcatenation, so a parenthesis inside a concatenation counts twice, once for the value
    // and once for the concatenation it holds.
    explicit NestingGuard(Grammar& G) : g(G) {
      if (g.nesting_ >= MaxSQLNesting)
        throw Exception(
            Format(std::string(SQLNestedTooDeeply) + " at line %d, column %d", {g.p_.Token.Line, g.p_.Token.Column}));
      ++g.nesting_;
    }
    // Also runs when an error unwinds the rule, which ParsePrimaryCondition relies on: it catches
    // the error and reads the same text again with the count as it was.
    ~NestingGuard() { --g.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    Grammar& g;
  };

  // The nesting guard counts the rules that recurse; a chain of binary operators
  // (a * b * c …) builds its tree left-deep without recursing, and every walk of the tree
  // (copying, binding, evaluating, freeing) recurses once a level. So the tree's own
  // height is held to the same limit, checked wherever a chain grows and where a value
  // or a condition is complete (between those, a rule adds a level or two at most).
  NodePtr Bounded(NodePtr N) const {
    // N must not be null. A height of exactly MaxSQLNesting still passes; a higher tree is freed
    // as the exception unwinds.
    if (N->Height > MaxSQLNesting)
      throw Exception(
          Format(std::string(SQLNestedTooDeeply) + " at line %d, column %d", {p_.Token.Line, p_.Token.Column}));
    return N;
  }

  bool Has() const { return p_.Token.TokenType != tktNone; }
  bool IsWord(TSQLWord Word) const { return TQorLexer::IsReservedWord(p_.Token, Word); }
  bool IsType(std::uint8_t Type) const { return p_.Token.TokenType == Type; }
  // An unquoted token with exactly this text.
  bool TextIs(const char* Text) const {
    return Has() && !IsType(tktQuotedString) && !IsType(tktBracketedString) && p_.Token.Text == Text;
  }
  bool IsComma() const { return IsType(tktComma); }
  bool IsLeft() const { return IsType(tktLeftParenthesis); }
  bool IsRight() const { return IsType(tktRightParenthesis); }
  void Next() { p_.AdvanceToken(); }

  // The three helpers pass different arguments: this one the token and its position, FailExpected
  // the expected text before those, FailArgument a function name and the position without the
  // token. A code has to go with the helper whose arguments its message takes.
  [[noreturn]] void Fail(std::int32_t Code) const {
    throw ETblException::CreateFmt(Code, {p_.Token.Text, p_.Token.Line, p_.Token.Column});
  }
  [[noreturn]] void FailExpected(std::int32_t Code, const char* Expected) const {
    throw ETblException::CreateFmt(Code, {std::string(Expected), p_.Token.Text, p_.Token.Line, p_.Token.Column});
  }
  [[noreturn]] void FailArgument(std::int32_t Code, const std::string& Function) const {
    throw ETblException::CreateFmt(Code, {Function, p_.Token.Line, p_.Token.Column});
  }

  // One alternative: on failure the cursor returns to where the alternative began.
  NodePtr Try(NodePtr (Grammar::*Rule)()) {
    const std::int32_t start = p_.GetCursor();
    NodePtr n = (this->*Rule)();
    if (!n) p_.SetCursor(start);
    return n;
  }

  // Chains like ParseOr: a AND b AND c gives one opAnd node with three operands. The AND inside a
  // BETWEEN never gets here, since ParseBetween has consumed it: in x BETWEEN 1 AND 5 AND y = 2
  // only the second AND joins conditions.
  NodePtr ParseAnd(std::int32_t Code) {
    NodePtr first = ParseNot(Code);
    if (!IsWord(TSQLWord::And)) return first;
    auto node = std::make_unique<TETblExprNodeBoolean>(opAnd);
    node->Add(std::move(first));
    while (IsWord(TSQLWord::And)) {
      Next();
      node->Add(ParseNot(ecAndOperandExpected));
    }
    return Bounded(std::move(node));
  }

  // NOT covers one truth test, so NOT a = 1 AND b = 2 negates only the first comparison. The
  // operand is not read by ParseNot again, so a second NOT needs parentheses, as in NOT (NOT a =
  // 1).
  NodePtr ParseNot(std::int32_t Code) {
    const bool negate = IsWord(TSQLWord::Not);
    if (negate) Next();
    NodePtr c = ParseTruthTest(negate ? ecNotOperandExpected : Code);
    if (negate) return std::make_unique<TETblExprNodeBoolean>(opNot, std::move(c));
    return c;
  }

  // Handles an IS that follows a complete condition, as in (a = 1) IS UNKNOWN. The IS of a IS NULL
  // has already been consumed by ParseIsNull as part of the predicate.
  NodePtr ParseTruthTest(std::int32_t Code) {
    NodePtr c = ParsePrimaryCondition();
    if (!c) Fail(Code);
    if (!IsWord(TSQLWord::Is)) return c;
    bool negate = false;
    p_.AdvanceExpecting(TokenTypeBit(tktReservedWord), ecIsOperandUnexpected, true);
    if (IsWord(TSQLWord::Not)) {
      negate = true;
      p_.AdvanceExpecting(TokenTypeBit(tktReservedWord), ecIsNotOperandUnexpected, true);
    }
    std::uint8_t test = 0;
    if (IsWord(TSQLWord::True)) {
    } else if (IsWord(TSQLWord::False)) {
      negate = !negate;
    } else if (IsWord(TSQLWord::Unknown)) {
      // UNKNOWN is the null value of a condition, so it becomes a null test on the condition
      // itself, and a NOT is already contained in the choice of opIsNotNull.
      test = negate ? opIsNotNull : opIsNull;
      negate = false;
    } else {
      FailExpected(ecIsTruthValueExpected, "TRUE, FALSE or UNKNOWN");
    }
    Next();
    if (test) return std::make_unique<TETblExprNodeBoolean>(test, std::move(c));
    if (negate) return std::make_unique<TETblExprNodeBoolean>(opNot, std::move(c));
    return c;
  }

  NodePtr ParsePrimaryCondition() {
    if (!IsLeft()) return ParsePredicate();
    // Kept for the second reading: by the time the first one fails, the cursor can be anywhere
    // inside the parentheses.
    const std::int32_t start = p_.GetCursor();
    std::exception_ptr conditionError;
    try {
      Next();
      NodePtr inner = ParseOr();
      Next();  // the closing parenthesis
      return inner;
    } catch (const ETblException&) {
      // Only ETblException leads to a second reading. The limits on nesting and on IN lists throw
      // a plain Exception, which passes this handler and ends the parse at once.
      conditionError = std::current_exception();
    }
    // Not a parenthesised condition: the parenthesis may open a value that starts a
    // predicate, as in (a + 1) = 2. When that fails too, the first reading's error
    // is the one that explains the text.
    p_.SetCursor(start);
    NodePtr predicate;
    try {
      predicate = ParsePredicate();
    } catch (const ETblException&) {
    }
    if (!predicate) std::rethrow_exception(conditionError);
    return predicate;
  }

  // The alternatives after the Boolean literal start with the same operand and differ in what
  // follows it, so for a BETWEEN 1 AND 5 the operand a is asked for four times. The values
  // remembered by ParseValue make the repeats cheap. Nothing is raised when none fits;
  // ParseTruthTest does that with the code it was given.
  NodePtr ParsePredicate() {
    if (NodePtr n = Try(&Grammar::ParseBooleanLiteral)) return n;
    if (NodePtr n = Try(&Grammar::ParseComparison)) return n;
    if (NodePtr n = Try(&Grammar::ParseLike)) return n;
    if (NodePtr n = Try(&Grammar::ParseIsNull)) return n;
    if (NodePtr n = Try(&Grammar::ParseBetween)) return n;
    return Try(&Grammar::ParseIn);
  }

  NodePtr ParseOperand() {
    if (IsWord(TSQLWord::Null)) {
      Next();
      return std::make_unique<TETblExprNodeConst>();
    }
    return ParseValue();
  }

  NodePtr ParseComparison() {
    NodePtr left = ParseOperand();
    if (!left) return nullptr;
    static const char* const ops[] = {"=", "<>", ">", "<", ">=", "<="};
    std::uint8_t op = 0;
    // The texts must stand in the order of the operator codes from opEqual on: "<" has index 3 and
    // gives opEqual + 3. TextIs compares the whole token, so "<" does not match "<=" and at most
    // one entry fits.
    for (std::uint8_t i = 0; i < 6; ++i)
      if (TextIs(ops[i])) op = std::uint8_t(opEqual + i);
    if (!op) return nullptr;
    Next();
    NodePtr right = ParseOperand();
    if (!right) return nullptr;
    return std::make_unique<TETblExprNodeComparison>(op, std::move(left), std::move(right));
  }

  // Reads an optional NOT and then the keyword; false when the keyword is missing.
  bool NegatedKeyword(TSQLWord Word, bool& Negate) {
    // A NOT is consumed even when the keyword then turns out to be missing; the rules that call
    // this run under Try, which rewinds. So a NOT IN (1) passes through ParseLike and ParseBetween
    // before ParseIn finds its keyword.
    Negate = IsWord(TSQLWord::Not);
    if (Negate) Next();
    if (!IsWord(Word)) return false;
    Next();
    return true;
  }

  NodePtr ParseLike() {
    NodePtr left = ParseOperand();
    bool negate;
    if (!left || !NegatedKeyword(TSQLWord::Like, negate)) return nullptr;
    NodePtr pattern = ParseOperand();
    if (!pattern) return nullptr;
    return std::make_unique<TETblExprNodeBoolean>(negate ? opNotLike : opLike, std::move(left), std::move(pattern));
  }

  NodePtr ParseIsNull() {
    NodePtr operand = ParseOperand();
    if (!operand || !IsWord(TSQLWord::Is)) return nullptr;
    Next();
    bool negate;
    if (!NegatedKeyword(TSQLWord::Null, negate)) return nullptr;
    return std::make_unique<TETblExprNodeBoolean>(negate ? opIsNotNull : opIsNull, std::move(operand));
  }

  // The bounds are values, not conditions, so reading the low one stops before AND, which is then
  // taken here as the separator.
  NodePtr ParseBetween() {
    NodePtr operand = ParseOperand();
    bool negate;
    if (!operand || !NegatedKeyword(TSQLWord::Between, negate)) return nullptr;
    NodePtr low = ParseOperand();
    if (!low || !IsWord(TSQLWord::And)) return nullptr;
    Next();
    NodePtr high = ParseOperand();
    if (!high) return nullptr;
    return std::make_unique<TETblExprNodeBoolean>(negate ? opNotBetween : opBetween, std::move(operand), std::move(low),
                                                  std::move(high));
  }

  NodePtr ParseIn() {
    NodePtr operand = ParseOperand();
    bool negate;
    if (!operand || !NegatedKeyword(TSQLWord::In, negate) || !IsLeft()) return nullptr;
    Next();
    // The tested operand is the first child and the list values follow it in order: a IN (1, 2)
    // has the children a, 1 and 2.
    auto node = std::make_unique<TETblExprNodeBoolean>(negate ? opNotIn : opIn, std::move(operand));
    // Items are separated by commas; a missing comma fails the rule like a bad item.
    for (int count = 1;; ++count) {
      NodePtr item = ParseValue();
      if (!item) return nullptr;
      node->Add(std::move(item));
      if (IsComma()) {
        // Checked at the comma, so a list of exactly MaxSQLInListValues values passes and the
        // comma after the last allowed one raises before another value is read.
        if (count == MaxSQLInListValues)
          throw Exception(Format(std::string(SQLInListTooLong) + " %d values at line %d, column %d",
                                 {MaxSQLInListValues, p_.Token.Line, p_.Token.Column}));
        Next();
        continue;
      }
      if (!IsRight()) return nullptr;
      Next();
      return node;
    }
  }

  // Values.

  NodePtr ParseAdditive() {
    // A difference is a sum with negated terms: in a - b + c the loop leaves each sign for
    // ParseTerm, and the result is one opAdd node over a, the negated b, and c. Long sums
    // therefore stay flat.
    NodePtr first = ParseTerm();
    if (!first) return nullptr;
    if (TextIs("+") || TextIs("-")) {
      auto node = std::make_unique<TETblExprNodeArithmetic>(opAdd);
      node->Add(std::move(first));
      while (TextIs("+") || TextIs("-")) {
        NodePtr term = ParseTerm();  // the sign is read with the term
        if (!term) return nullptr;
        node->Add(std::move(term));
      }
      first = std::move(node);
    }
    // For a + b || c the sum a + b is complete here, but it is dropped so that the three operands
    // are read again as one concatenation.
    if (TextIs("||")) return nullptr;  // a concatenation: read by ParseConcatenation
    return first;
  }

  NodePtr ParseTerm() {
    // Builds to the left, so 8 / 4 / 2 is (8 / 4) / 2, which is 1. Each step puts the previous
    // tree one level deeper, hence the height check inside the loop.
    NodePtr f = ParseSignedFactor();
    if (!f) return nullptr;
    while (TextIs("*") || TextIs("/")) {
      const std::uint8_t op = TextIs("*") ? opMultiply : opDivide;
      Next();
      NodePtr next = ParseSignedFactor();
      if (!next) return nullptr;
      f = Bounded(std::make_unique<TETblExprNodeArithmetic>(op, std::move(f), std::move(next)));
    }
    return f;
  }

  NodePtr ParseSignedFactor() {
    // Takes one sign at most and drops a plus. The sign belongs to the factor, not the product: -a
    // * b is (-a) * b.
    const bool minus = TextIs("-");
    if (minus || TextIs("+")) Next();
    NodePtr f = ParseNumericFactor();
    if (!f) return nullptr;
    if (minus) return std::make_unique<TETblExprNodeArithmetic>(opNegate, std::move(f));
    return f;
  }

  NodePtr ParseNumericFactor() {
    NodePtr f = Try(&Grammar::ParseFactor);
    if (!f) f = Try(&Grammar::ParseFunctionCall);
    if (!f) return nullptr;
    // Text, Boolean and NULL constants go through the concatenation rule instead.
    if (dynamic_cast<TETblExprNodeConst*>(f.get()) && !IsNumericType(f->Value.DataType)) return nullptr;
    return f;
  }

  // The order matters for names: ParseFieldReference gives up on a name followed by a parenthesis,
  // which leaves COUNT( or MAX( to the aggregate rule after it.
  NodePtr ParseFactor() {
    if (NodePtr n = Try(&Grammar::ParseLiteral)) return n;
    if (NodePtr n = Try(&Grammar::ParseFieldReference)) return n;
    if (NodePtr n = Try(&Grammar::ParseCountAll)) return n;
    if (NodePtr n = Try(&Grammar::ParseParenthesisedValue)) return n;
    if (NodePtr n = Try(&Grammar::ParseCast)) return n;
    // The date functions are factors, so NOW - 7 is a difference.
    return Try(&Grammar::ParseDateFunction);
  }

  NodePtr ParseParenthesisedValue() {
    if (!IsLeft()) return nullptr;
    Next();
    NodePtr v = ParseValue();
    if (!v) return nullptr;
    // After an opening parenthesis and a whole value no other reading of the value can work, so
    // this raises instead of failing quietly. When the parenthesis began a condition,
    // ParsePrimaryCondition still catches the error and reports the one from its first reading.
    if (!IsRight()) Fail(ecValueCloseParen);
    Next();
    return v;
  }

  NodePtr ParseLiteral() {
    auto c = std::make_unique<TETblExprNodeConst>();
    // A reference into the current token, valid for this literal only until Next overwrites the
    // token; the value has to be set before that.
    const std::string& text = p_.Token.Text;
    if (IsType(tktInt)) {
      if (text.empty()) SetNullValue(c->Value, ftInteger);
      else SetIntegerValue(c->Value, StrToInt(text));
    } else if (IsType(tktFloat)) {
      SetFloatValue(c->Value, StrToFloat(text));  // "." is always a decimal separator here
    } else if (IsType(tktQuotedString)) {
      if (!p_.Token.WideText.empty()) SetWideStringValue(c->Value, p_.Token.WideText);
      else SetStringValue(c->Value, text);
    } else {
      return nullptr;
    }
    Next();
    return c;
  }

  NodePtr ParseFieldReference() {
    if (!IsType(tktString) && !IsType(tktBracketedString) && !IsType(tktReservedWord)) return nullptr;
    if (IsType(tktString) && IsOperatorText(p_.Token.Text)) return nullptr;
    std::string qualifier, name = p_.Token.Text;
    // A reserved word is let through at first because it may be a qualifier, with the real name
    // after the dot. If the last part read is reserved, or a parenthesis follows, this is no
    // field. A name in brackets has its own token type and so is not taken for a reserved word
    // here.
    bool reserved = IsType(tktReservedWord);
    Next();
    if (IsType(tktDot)) {
      Next();
      if (!Has()) return nullptr;
      qualifier = name;
      name = p_.Token.Text;
      reserved = IsType(tktReservedWord);
      Next();
    }
    if (IsLeft() || reserved) return nullptr;
    return std::make_unique<TETblExprNodeField>(qualifier, name);
  }

  NodePtr ParseConcatenation() {
    // String functions nest through here without passing ParseValue.
    NestingGuard nesting(*this);
    NodePtr first = ParseStringOperand();
    if (!first) return nullptr;
    // A lone operand is returned as it is; this is how a single text constant, refused by
    // ParseAdditive, becomes a value.
    if (!TextIs("||") && !TextIs("+")) return first;
    auto node = std::make_unique<TETblExprNodeStringFunction>(opConcat);
    node->Add(std::move(first));
    // Joins runs parallel to the operands and tells which were attached with || rather than +; the
    // first has no operator and gets false. For a + b || c it holds false, false, true. Add an
    // operand and its entry together, or the two lists drift apart.
    node->Joins.push_back(false);
    while (TextIs("||") || TextIs("+")) {
      const bool bars = TextIs("||");
      Next();
      const std::int32_t at = p_.GetCursor();
      if (NodePtr next = ParseStringOperand()) {
        node->Add(std::move(next));
        node->Joins.push_back(bars);
      } else {
        p_.SetCursor(at);  // an operand that does not parse is left to the caller
      }
    }
    return node;
  }

  // Operands are single factors or string functions, without signs or products. A calculation has
  // to stand in parentheses, as in 'x' || (a * 2), where ParseParenthesisedValue reads the full
  // value.
  NodePtr ParseStringOperand() {
    if (NodePtr n = Try(&Grammar::ParseFactor)) return n;
    return Try(&Grammar::ParseStringFunction);
  }

  NodePtr ParseBooleanLiteral() {
    if (!IsWord(TSQLWord::True) && !IsWord(TSQLWord::False)) return nullptr;
    auto c = std::make_unique<TETblExprNodeConst>();
    SetBooleanValue(c->Value, IsWord(TSQLWord::True));
    Next();
    return c;
  }

  NodePtr ParseNullLiteral() {
    if (!IsWord(TSQLWord::Null)) return nullptr;
    Next();
    return std::make_unique<TETblExprNodeConst>();
  }

  // CAST(value AS type): fails quietly until the type name commits it.
  NodePtr ParseCast() {
    if (!IsWord(TSQLWord::Cast)) return nullptr;
    Next();
    if (!IsLeft()) return nullptr;
    Next();
    NodePtr operand;
    if (IsWord(TSQLWord::Null)) {
      Next();
      operand = std::make_unique<TETblExprNodeConst>();
    } else {
      operand = ParseValue();
    }
    if (!operand || !(IsComma() || IsWord(TSQLWord::As))) return nullptr;
    Next();
    // With no token left the type is 0, which the switch refuses like any type outside its list.
    // The closing parenthesis must follow the type name directly, so a length, as in CHAR(10), is
    // refused.
    const std::uint8_t type = Has() ? SQLTypeCode(p_.Token.Text) : 0;
    switch (type) {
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
      case ftWideString:
      case ftLargeint: break;
      default: throw ETblException::CreateFmt(ecCastTypeUnknown, {DataTypeName(type)});
    }
    Next();
    if (!IsRight()) Fail(ecCastCloseParen);
    Next();
    return std::make_unique<TETblExprNodeCast>(std::move(operand), type);
  }

  // Functions.

  NodePtr ParseStringFunction() {
    std::uint8_t op = 0;
    if (IsWord(TSQLWord::Upper)) op = opUpper;
    else if (IsWord(TSQLWord::Lower)) op = opLower;
    else if (IsWord(TSQLWord::Trim)) op = opTrim;
    else if (IsWord(TSQLWord::LTrim)) op = opLTrim;
    else if (IsWord(TSQLWord::RTrim)) op = opRTrim;
    else if (IsWord(TSQLWord::Substring)) op = opSubstring;
    else if (IsWord(TSQLWord::ToString)) op = opToString;
    else return nullptr;
    Next();
    if (op == opSubstring) return ParseSubstringArguments();
    if (op == opToString) return ParseToStringArguments();
    if (!IsLeft()) Fail(ecStringFunctionOpenParen);
    Next();
    // Arguments go straight to the concatenation rule, so in UPPER(a + b) the plus joins text and
    // does not add. A missing argument raises because the function's word has already ruled out
    // other readings.
    NodePtr operand = ParseConcatenation();
    if (!operand)
      throw ETblException::CreateFmt(ecStringFunctionArgument,
                                     {OperatorName(op), p_.Token.Text, p_.Token.Line, p_.Token.Column});
    if (!IsRight()) Fail(ecStringFunctionCloseParen);
    Next();
    return std::make_unique<TETblExprNodeStringFunction>(op, std::move(operand));
  }

  // Takes SUBSTRING(a FROM 2 FOR 3) and SUBSTRING(a, 2, 3), and the two styles may be mixed. Start
  // and length are read as numeric expressions, so a text constant is refused there. The node has
  // two children without a length and three with one.
  NodePtr ParseSubstringArguments() {
    if (!IsLeft()) Fail(ecSubstringOpenParen);
    Next();
    NodePtr text = ParseConcatenation();
    if (!text) FailArgument(ecSubstringTextMissing, OperatorName(opSubstring));
    if (!IsComma() && !IsWord(TSQLWord::From)) FailExpected(ecSubstringFromExpected, ",' or 'from");
    Next();
    NodePtr start = ParseAdditive();
    if (!start) FailArgument(ecSubstringStartMissing, OperatorName(opSubstring));
    if (!IsComma() && !IsWord(TSQLWord::For) && !IsRight()) FailExpected(ecSubstringForExpected, ")' or ',' or 'FOR");
    NodePtr length;
    if (!IsRight()) {
      Next();
      const std::int32_t at = p_.GetCursor();
      length = ParseAdditive();
      // Back to the first token of the length, so that the check below reports the place where it
      // should have started.
      if (!length) p_.SetCursor(at);
    }
    if (!IsRight()) Fail(ecArgumentsCloseParen);
    Next();
    auto node = std::make_unique<TETblExprNodeStringFunction>(opSubstring, std::move(text), std::move(start));
    if (length) node->Add(std::move(length));
    return node;
  }

  NodePtr ParseToStringArguments() {
    if (!IsLeft()) Fail(ecToStringOpenParen);
    Next();
    NodePtr operand = ParseValue();
    if (!operand) FailArgument(ecToStringValueMissing, OperatorName(opToString));
    if (!IsComma() && !IsWord(TSQLWord::From)) FailExpected(ecToStringCommaExpected, ",");
    Next();
    if (!IsType(tktQuotedString)) Fail(ecDateFormatExpected);
    // Although it is listed with the string functions, this makes a date function node. The format
    // must be a quoted text in the script because the formatter is built from it here, once, while
    // parsing.
    auto node = std::make_unique<TETblExprNodeDateFunction>(opToString, std::move(operand));
    node->Formater = std::make_unique<TDateFormater>(p_.Token.Text);
    Next();
    if (!IsRight()) Fail(ecArgumentsCloseParen);
    Next();
    return node;
  }

  NodePtr ParseFunctionCall() {
    if (NodePtr n = Try(&Grammar::ParsePosition)) return n;
    if (NodePtr n = Try(&Grammar::ParseLength)) return n;
    return Try(&Grammar::ParseLastAutoInc);
  }

  NodePtr ParsePosition() {
    if (!IsWord(TSQLWord::Position) && !IsWord(TSQLWord::Pos)) return nullptr;
    Next();
    if (!IsLeft()) Fail(ecPosOpenParen);
    Next();
    // The concatenation rule knows no IN, so it stops there and IN can act as the separator. The
    // sought text becomes the first child, the searched text the second.
    NodePtr sought = ParseConcatenation();
    if (!sought) FailArgument(ecPosSoughtMissing, "POS");
    if (!IsComma() && !IsWord(TSQLWord::In)) FailExpected(ecPosInExpected, ",' or 'IN");
    Next();
    NodePtr searched = ParseConcatenation();
    if (!searched) FailArgument(ecPosSearchedMissing, "POS");
    if (!IsRight()) Fail(ecPosCloseParen);
    Next();
    return std::make_unique<TETblExprNodeStringFunction>(opPosition, std::move(sought), std::move(searched));
  }

  NodePtr ParseLength() {
    if (!IsWord(TSQLWord::Length)) return nullptr;
    Next();
    if (!IsLeft()) Fail(ecLengthOpenParen);
    Next();
    NodePtr operand = ParseConcatenation();
    if (!operand) FailArgument(ecLengthArgumentMissing, "LENGTH");
    if (!IsRight()) Fail(ecLengthCloseParen);
    Next();
    return std::make_unique<TETblExprNodeStringFunction>(opLength, std::move(operand));
  }

  NodePtr ParseLastAutoInc() {
    if (!IsWord(TSQLWord::LastAutoInc)) return nullptr;
    Next();
    if (!IsLeft()) Fail(ecLastAutoIncOpenParen);
    Next();
    auto node = std::make_unique<TETblExprNodeSystem>();
    // Reserved words are included so that a table or password spelled like a keyword is accepted
    // without quotes.
    const std::uint16_t names = TokenTypeBit(tktString) | TokenTypeBit(tktQuotedString) |
        TokenTypeBit(tktBracketedString) | TokenTypeBit(tktReservedWord);
    if (Has() && (names & TokenTypeBit(p_.Token.TokenType))) {
      // MEMORY is a prefix to the table name, so a name must follow it; the step raises if the
      // text ends or another kind of token comes.
      if (IsWord(TSQLWord::Memory)) {
        node->InMemory = true;
        p_.AdvanceExpecting(names, ecTableNameExpected, true);
      }
      node->TableName = p_.Token.Text;
      Next();
      if (IsWord(TSQLWord::Password)) {
        p_.AdvanceExpecting(names, ecPasswordExpected, true);
        node->Password = p_.Token.Text;
        Next();
      }
      if (!IsRight()) Fail(ecLastAutoIncCloseParen);
    }
    Next();  // the closing parenthesis
    return node;
  }

  // The current date and time words take no parentheses and are read as one token. TODATE commits
  // at its word, and its format must be a quoted text, as for TOSTRING.
  NodePtr ParseDateFunction() {
    std::uint8_t op = 0;
    if (IsWord(TSQLWord::SysDate) || IsWord(TSQLWord::Now) || IsWord(TSQLWord::CurrentTimestamp))
      op = opCurrentTimestamp;
    else if (IsWord(TSQLWord::CurrentTime)) op = opCurrentTime;
    else if (IsWord(TSQLWord::CurrentDate)) op = opCurrentDate;
    if (op) {
      Next();
      return std::make_unique<TETblExprNodeDateFunction>(op);
    }
    if (!IsWord(TSQLWord::ToDate)) return nullptr;
    Next();
    if (!IsLeft()) Fail(ecToDateOpenParen);
    Next();
    NodePtr operand = ParseConcatenation();
    if (!operand) FailArgument(ecToDateTextMissing, "ToDate");
    if (!IsComma()) FailExpected(ecToDateCommaExpected, ",");
    Next();
    if (!IsType(tktQuotedString)) Fail(ecDateFormatExpected);
    auto node = std::make_unique<TETblExprNodeDateFunction>(opToDate, std::move(operand));
    node->Formater = std::make_unique<TDateFormater>(p_.Token.Text);
    Next();
    if (!IsRight()) Fail(ecToDateCloseParen);
    Next();
    return node;
  }

  // Looks ahead for COUNT(*), because * is no value and ParseAggregate would raise on it.
  // Otherwise the cursor returns to the name and ParseAggregate reads it from the start. The node
  // for COUNT(*) has no argument.
  NodePtr ParseCountAll() {
    const std::int32_t start = p_.GetCursor();
    if (Has() && SameText(p_.Token.Text, "COUNT")) {
      Next();
      if (IsLeft()) {
        Next();
        if (TextIs("*")) {
          Next();
          if (!IsRight()) Fail(ecCountAllCloseParen);
          Next();
          return std::make_unique<TETblExprNodeAggregated>(opCountAll, nullptr, false);
        }
      }
    }
    p_.SetCursor(start);
    return ParseAggregate();
  }

  NodePtr ParseAggregate() {
    if (!Has() || IsType(tktQuotedString)) return nullptr;
    static const std::pair<const char*, std::uint8_t> names[] = {
        {"COUNT", opCount}, {"AVG", opAvg}, {"MAX", opMax}, {"MIN", opMin}, {"SUM", opSum}};
    std::uint8_t op = 0;
    for (const auto& n : names)
      if (SameText(p_.Token.Text, n.first)) op = n.second;
    if (!op) return nullptr;
    // From here the name is taken as an aggregate, so a missing parenthesis or argument raises
    // instead of trying another reading.
    Next();
    bool distinct = IsWord(TSQLWord::Distinct);
    if (distinct) Next();
    if (!IsLeft()) Fail(ecAggregateOpenParen);
    Next();
    // DISTINCT is also taken where SQL writes it, inside the parentheses.
    if (!distinct && IsWord(TSQLWord::Distinct)) {
      distinct = true;
      Next();
    }
    NodePtr argument = ParseValue();
    if (!argument) FailArgument(ecAggregateArgumentMissing, OperatorName(op));
    if (!IsRight()) Fail(ecAggregateCloseParen);
    Next();
    return std::make_unique<TETblExprNodeAggregated>(op, std::move(argument), distinct);
  }

  TQorParser& p_;
  std::map<std::int32_t, ReadValue> values_;
  int nesting_ = 0;
};

// One level: the operands of AND operands of an AND root join the root, at its end.
NodePtr FlattenAnd(NodePtr Root) {
  if (!Root || Root->Operator != opAnd) return Root;
  std::vector<NodePtr> kept, appended;
  for (NodePtr& child : Root->Children) {
    if (child->Operator == opAnd && dynamic_cast<TETblExprNodeBoolean*>(child.get())) {
      for (NodePtr& grandchild : child->Children) appended.push_back(std::move(grandchild));
    } else {
      kept.push_back(std::move(child));
    }
  }
  for (NodePtr& n : appended) kept.push_back(std::move(n));
  Root->Children = std::move(kept);
  return Root;
}

}  // namespace etblexprgrammar

// ---------------------------------------------------------------------------------
// TETblExpression: construction and parsing

TETblExpression::TETblExpression(TQorLexer* Lexer) : TQorParser(Lexer) {}

TETblExpression::~TETblExpression() = default;

// Wraps a finished tree and takes ownership of it. There is no lexer, so the parse methods of such
// an expression raise ecConditionCutShort.
std::unique_ptr<TETblExpression> TETblExpression::CreateFromNode(std::unique_ptr<TETblExprNode> Root) {
  auto e = std::make_unique<TETblExpression>(nullptr);
  e->Root = std::move(Root);
  return e;
}

void TETblExpression::Parse() { throw Exception("This Method is not supported"); }

// Starts at the lexer's current token, not the next one, and leaves the cursor behind the
// condition for the caller to go on; text that follows is not an error here. Root is replaced only
// once the whole condition has been read, so an error leaves the earlier tree in place.
void TETblExpression::ParseCondition() {
  if (!ReadCurrentToken()) throw ETblException::CreateFmt(ecConditionCutShort, {Token.Line});
  etblexprgrammar::Grammar g(*this);
  Root = etblexprgrammar::FlattenAnd(g.ParseOr());
}

// Unlike ParseCondition, this does not raise when no value starts at the current token: Root is
// then null, and the caller has to check it.
void TETblExpression::ParseValueExpression() {
  if (!ReadCurrentToken()) throw ETblException::CreateFmt(ecConditionCutShort, {Token.Line});
  etblexprgrammar::Grammar g(*this);
  Root = g.ParseValue();
}
