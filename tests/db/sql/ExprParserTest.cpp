// The expression grammar: trees (as DumpTree shows them), what is left over, and the
// errors with their token and position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "db/common/ETblExcept.h"

using exprtest::ConditionError;
using exprtest::ParseCondition;
using exprtest::ParseValue;
using exprtest::ValueError;

namespace {

// Every line gets a CR LF, the last one too, so the result matches a dump only if DumpTree also
// ends its final line with one. An empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Only the tree is compared here. Whatever text the parser left unread goes unnoticed, so a test
// that cares about the end of the input must also look at Rest().
std::string ConditionTree(const std::string& text) { return ParseCondition(text).Expr->DumpTree(); }
std::string ValueTree(const std::string& text) { return ParseValue(text).Expr->DumpTree(); }

}  // namespace

// The condition has to stop by itself at a word that cannot continue it. "order" follows a
// complete LIKE predicate, so it ends the tree without an error and stays available to the caller.
TEST(ExprParser, MainListFilter) {
  auto p = ParseCondition("LOWER(aTitle) LIKE '%love%' order by aTrackNum");
  EXPECT_EQ(p.Expr->DumpTree(),
            Lines({"(LIKE) TETblExprNodeBoolean", "  (LOWER)   <string function>", "    (aTitle)  [field]",
                   "  (%love%)  String  <const>"}));
  // Rest() shows the remaining tokens separated by blanks, not a slice of the source text: the
  // leftover of "NOW()" further down reads "( )", with a blank the input does not have.
  EXPECT_EQ(p.Rest(), "order by aTrackNum");
}

// Each case pins the shape of a whole tree, because a wrong binding strength would still parse
// without an error and show only in which node owns which operand.
TEST(ExprParser, BindingStrength) {
  struct Case {
    std::string text;
    // One entry per node in dump order, parent before children, with two blanks of indent per
    // level. The indent is the only thing that tells a child from a sibling, so it must be exact.
    std::vector<std::string> tree;
  };
  // Sums are flat and products nest to the left. "a - b * c / 2 + d" gives one (+) with three
  // children: a, the quotient, and d. The quotient is ((-b) * c) / 2, so the sign sits on b alone.
  // The IS tests are rewritten instead of getting nodes of their own: IS FALSE becomes NOT, IS NOT
  // FALSE leaves the bare comparison, and IS NOT UNKNOWN becomes IS NOT NULL. Merging a nested AND
  // can change the order: "TRUE AND (FALSE AND (...)) AND NOT TRUE" lists true, NOT, false and
  // then the inner AND.
  const std::vector<Case> cases = {
      // OR is looser than AND, AND than NOT; an OR chain is one node with every
      // alternative, in order, as an AND chain is.
      {"a = 1 OR b = 2 AND NOT c = 3 OR d = 4",
       {"(OR) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]", "    (1)  Integer  <const>",
        "  (AND) TETblExprNodeBoolean", "    (=) TETblExprNodeComparison", "      (b)  [field]",
        "      (2)  Integer  <const>", "    (NOT) TETblExprNodeBoolean", "      (=) TETblExprNodeComparison",
        "        (c)  [field]", "        (3)  Integer  <const>", "  (=) TETblExprNodeComparison", "    (d)  [field]",
        "    (4)  Integer  <const>"}},
      // Parentheses keep their own node.
      {"(a = 1 OR b = 2) OR c = 3",
       {"(OR) TETblExprNodeBoolean", "  (OR) TETblExprNodeBoolean", "    (=) TETblExprNodeComparison",
        "      (a)  [field]", "      (1)  Integer  <const>", "    (=) TETblExprNodeComparison", "      (b)  [field]",
        "      (2)  Integer  <const>", "  (=) TETblExprNodeComparison", "    (c)  [field]",
        "    (3)  Integer  <const>"}},
      // One level of nested AND is merged into the root, at its end.
      {"a = 1 AND (b = 2 AND c = 3) AND (d = 4 AND e = 5)",
       {"(AND) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]", "    (1)  Integer  <const>",
        "  (=) TETblExprNodeComparison", "    (b)  [field]", "    (2)  Integer  <const>",
        "  (=) TETblExprNodeComparison", "    (c)  [field]", "    (3)  Integer  <const>",
        "  (=) TETblExprNodeComparison", "    (d)  [field]", "    (4)  Integer  <const>",
        "  (=) TETblExprNodeComparison", "    (e)  [field]", "    (5)  Integer  <const>"}},
      {"TRUE AND (FALSE AND (TRUE AND FALSE)) AND NOT TRUE",  // only one level
       {"(AND) TETblExprNodeBoolean", "  (true)  Boolean  <const>", "  (NOT) TETblExprNodeBoolean",
        "    (true)  Boolean  <const>", "  (false)  Boolean  <const>", "  (AND) TETblExprNodeBoolean",
        "    (true)  Boolean  <const>", "    (false)  Boolean  <const>"}},
      // Multiplication binds tighter than addition; "-" is the sum of a negation.
      // The "-" of a difference is the sign of the first factor of its term.
      {"a - b * c / 2 + d > 0",
       {"(>) TETblExprNodeComparison", "  (+) TETblExprNodeArithmetic", "    (a)  [field]",
        "    (/) TETblExprNodeArithmetic", "      (*) TETblExprNodeArithmetic", "        (-) TETblExprNodeArithmetic",
        "          (b)  [field]", "        (c)  [field]", "      (2)  Integer  <const>", "    (d)  [field]",
        "  (0)  Integer  <const>"}},
      // The sign binds tighter than the product.
      {"-a * 2 < 0",
       {"(<) TETblExprNodeComparison", "  (*) TETblExprNodeArithmetic", "    (-) TETblExprNodeArithmetic",
        "      (a)  [field]", "    (2)  Integer  <const>", "  (0)  Integer  <const>"}},
      {"NOT a = 1",
       {"(NOT) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]",
        "    (1)  Integer  <const>"}},
      {"a = 1 IS FALSE",
       {"(NOT) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]",
        "    (1)  Integer  <const>"}},
      {"a = 1 IS NOT FALSE", {"(=) TETblExprNodeComparison", "  (a)  [field]", "  (1)  Integer  <const>"}},
      {"a = 1 IS NOT UNKNOWN",
       {"(IS NOT NULL) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]",
        "    (1)  Integer  <const>"}},
      {"x = NULL", {"(=) TETblExprNodeComparison", "  (x)  [field]", "  ()  unknown  <const>"}},
      {"t.x IS NOT NULL", {"(IS NOT NULL) TETblExprNodeBoolean", "  (t.x)  [field]"}},
      {"x NOT BETWEEN 1 AND 2.5",
       {"(NOT BETWEEN) TETblExprNodeBoolean", "  (x)  [field]", "  (1)  Integer  <const>", "  (2.5)  Float  <const>"}},
      {"x NOT LIKE 'a' || y",
       {"(NOT LIKE) TETblExprNodeBoolean", "  (x)  [field]", "  (||)   <string function>", "    (a)  String  <const>",
        "    (y)  [field]"}},
      {"TRUE", {"(true)  Boolean  <const>"}},
      {"[Year] = 2005", {"(=) TETblExprNodeComparison", "  (Year)  [field]", "  (2005)  Integer  <const>"}},
      {"t.[Year] = 2005", {"(=) TETblExprNodeComparison", "  (t.Year)  [field]", "  (2005)  Integer  <const>"}},
      {"absolute = 1", {"(=) TETblExprNodeComparison", "  (absolute)  [field]", "  (1)  Integer  <const>"}},
      {"2 = (a + 1)",
       {"(=) TETblExprNodeComparison", "  (2)  Integer  <const>", "  (+) TETblExprNodeArithmetic", "    (a)  [field]",
        "    (1)  Integer  <const>"}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed text
  // tells which input failed.
  for (const Case& c : cases) EXPECT_EQ(ConditionTree(c.text), Lines(c.tree)) << c.text;
}

// These texts go through the value entry point, which accepts an expression with no comparison
// around it. "1 || 2" alone would be no condition.
TEST(ExprParser, Values) {
  struct Case {
    std::string text;
    std::vector<std::string> tree;
  };
  // A "+" with a string constant beside it turns into "||", as in "a + 'b'", while "a + b" stays
  // arithmetic because neither operand is a string constant. The dump leaves out several details:
  // the target type of CAST, DISTINCT, the format of TOSTRING and the table of LASTAUTOINC. A
  // mistake in one of those would pass here. Parentheses around a value leave no node, so "-(1)"
  // is a negation directly over 1.
  const std::vector<Case> cases = {
      {"1 || 2", {"(||)   <string function>", "  (1)  Integer  <const>", "  (2)  Integer  <const>"}},
      {"'a' + 'b'", {"(||)   <string function>", "  (a)  String  <const>", "  (b)  String  <const>"}},
      {"a + 'b'", {"(||)   <string function>", "  (a)  [field]", "  (b)  String  <const>"}},
      {"a + b", {"(+) TETblExprNodeArithmetic", "  (a)  [field]", "  (b)  [field]"}},
      {"SUBSTRING(t FROM 2 FOR 3)",
       {"(SUBSTRING)   <string function>", "  (t)  [field]", "  (2)  Integer  <const>", "  (3)  Integer  <const>"}},
      {"POSITION('b' IN t)", {"(POSITION)   <string function>", "  (b)  String  <const>", "  (t)  [field]"}},
      {"LENGTH(t) * 2",
       {"(*) TETblExprNodeArithmetic", "  (LENGTH)   <string function>", "    (t)  [field]",
        "  (2)  Integer  <const>"}},
      {"CAST(x AS VARCHAR)", {"(CAST) TETblExprNodeCast", "  (x)  [field]"}},
      {"CAST(NULL, DATE)", {"(CAST) TETblExprNodeCast", "  ()  unknown  <const>"}},
      {"COUNT(*)", {"(COUNT(*))   <group function>"}},
      {"count(DISTINCT x)", {"(COUNT)   <group function>", "  (x)  [field]"}},
      {"SUM(a * 2)",
       {"(SUM)   <group function>", "  (*) TETblExprNodeArithmetic", "    (a)  [field]", "    (2)  Integer  <const>"}},
      {"TOSTRING(NOW, 'YYYY')",
       {"(TOSTRING) TETblExprNodeDateFunction", "  (CURRENT_TIMESTAMP) TETblExprNodeDateFunction"}},
      {"LASTAUTOINC(MEMORY t PASSWORD 'pw')", {"(unknown) TETblExprNodeSystem"}},
      {"-(1)", {"(-) TETblExprNodeArithmetic", "  (1)  Integer  <const>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueTree(c.text), Lines(c.tree)) << c.text;
}

// Covers what a dump cannot show: fields that are stored in a node but not printed, and the exact
// point where parsing stops.
TEST(ExprParser, FunctionDetailsAndLeftovers) {
  auto last = ParseValue("LASTAUTOINC(MEMORY [My Table] PASSWORD \"secret\") + 1");
  // A borrowed pointer: the tree belongs to the expression held by "last", which must stay alive
  // while sum and node are used. The "+ 1" makes the root a sum, so the function node is its first
  // child.
  auto* sum = last.Expr->Root.get();
  // The pointer form of the cast yields null for another node type, and the ASSERT after it ends
  // the test before the fields are read through that null.
  auto* node = dynamic_cast<TETblExprNodeSystem*>(sum->Children[0].get());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->InMemory);
  // The brackets are quoting only. They let the name contain a blank and are not part of the
  // stored name, just as the password below is stored without its quotes.
  EXPECT_EQ(node->TableName, "My Table");
  EXPECT_EQ(node->Password, "secret");
  auto bare = ParseValue("LASTAUTOINC() x");
  // With no argument the table name is empty and no error is raised. The reference form of the
  // cast throws on a wrong node type, so no null check is needed here.
  EXPECT_EQ(dynamic_cast<TETblExprNodeSystem&>(*bare.Expr->Root).TableName, "");
  EXPECT_EQ(bare.Rest(), "x");

  // The date functions take no parentheses; a NULL after "||" is left to the caller.
  EXPECT_EQ(ParseValue("NOW()").Rest(), "( )");
  // The "||" has already been consumed when the parser stops, so the caller sees NULL as the next
  // token and does not get the operator back.
  EXPECT_EQ(ParseValue("'a' || NULL").Rest(), "NULL");
  // x IN (1, 2, 3) and a parenthesised value starting a predicate.
  EXPECT_EQ(ConditionTree("x IN (1, 2, 3)"),
            Lines({"(IN) TETblExprNodeBoolean", "  (x)  [field]", "  (1)  Integer  <const>", "  (2)  Integer  <const>",
                   "  (3)  Integer  <const>"}));
  // Text after a complete condition is no error to the parser. A caller that wants the whole input
  // used has to check the leftover itself.
  EXPECT_EQ(ParseCondition("a = 1 b").Rest(), "b");
  // A quoted text is never an operator, and an operator is never a field name.
  EXPECT_EQ(ConditionTree("x = '+'"),
            Lines({"(=) TETblExprNodeComparison", "  (x)  [field]", "  (+)  String  <const>"}));
  // The quoted '=' has the same characters as the operator, so the parser must look at the kind of
  // token and not just its text. Five characters cover the four-digit code and the bar, which
  // leaves the message wording out of this check.
  EXPECT_EQ(ConditionError("a '=' 1").substr(0, 5), "1041|");
  // The second "=" stands where a value is required and must not be taken as a field called "=".
  EXPECT_EQ(ConditionError("a = = 1").substr(0, 5), "1041|");
}

// An opening parenthesis may start a condition or a value, and the text inside or after it decides
// which: "(a = 1) OR ..." holds a condition, "(a + 1) = 2" a value. Both readings have to begin at
// the same token, so a change to one must leave the other able to start over.
TEST(ExprParser, ParenthesisedValueStartsAPredicate) {
  // Once a fault: "(" always opened a condition, so this raised 1041.
  EXPECT_EQ(ConditionTree("(a + 1) = 2"),
            Lines({"(=) TETblExprNodeComparison", "  (+) TETblExprNodeArithmetic", "    (a)  [field]",
                   "    (1)  Integer  <const>", "  (2)  Integer  <const>"}));
  // Parentheses are accepted around a single field and also around the upper bound, and neither
  // pair leaves a node in the tree.
  EXPECT_EQ(ConditionTree("(a) BETWEEN 1 AND (b)"),
            Lines({"(BETWEEN) TETblExprNodeBoolean", "  (a)  [field]", "  (1)  Integer  <const>", "  (b)  [field]"}));
  // What parsed as a condition keeps its tree.
  EXPECT_EQ(ConditionTree("(a = 1) OR (b = 2)"),
            Lines({"(OR) TETblExprNodeBoolean", "  (=) TETblExprNodeComparison", "    (a)  [field]",
                   "    (1)  Integer  <const>", "  (=) TETblExprNodeComparison", "    (b)  [field]",
                   "    (2)  Integer  <const>"}));
  // Neither reading works: the condition's error stands.
  EXPECT_EQ(ConditionError("(a = 1 AND) = 2").substr(0, 5), "1038|");
  // The value inside reads well, but no operator follows to make a predicate of it, so the whole
  // is rejected.
  EXPECT_EQ(ConditionError("(a + 1)").substr(0, 5), "1041|");
}

// A list needs at least one item, a comma between neighbours and an item after each comma. The
// four texts break these rules in turn: no commas, one missing, an empty list, and a trailing
// comma. All give 1041, the same code as a text where no predicate is found.
TEST(ExprParser, InNeedsCommas) {
  // Once a fault: the commas between items could be left out.
  for (const char* text : {"x IN (1 2 3)", "x IN (1, 2 3)", "x IN ()", "x IN (1,)"})
    EXPECT_EQ(ConditionError(text).substr(0, 5), "1041|") << text;
}

// NOW and CURRENT_DATE must be read at the level of a factor, so that the sum and product rules
// can go on after them.
TEST(ExprParser, DateFunctionsAreFactors) {
  // Once a fault: "- 7" was left over.
  auto p = ParseCondition("d > NOW - 7");
  // The empty leftover matters as much as the tree: "d > NOW" is already a complete condition, so
  // stopping early would raise no error.
  EXPECT_EQ(p.Rest(), "");
  EXPECT_EQ(p.Expr->DumpTree(),
            Lines({"(>) TETblExprNodeComparison", "  (d)  [field]", "  (+) TETblExprNodeArithmetic",
                   "    (CURRENT_TIMESTAMP) TETblExprNodeDateFunction", "    (-) TETblExprNodeArithmetic",
                   "      (7)  Integer  <const>"}));
  // The product is formed before the sum, giving CURRENT_DATE + (1 * 2) and not (CURRENT_DATE + 1)
  // * 2.
  EXPECT_EQ(ValueTree("CURRENT_DATE + 1 * 2"),
            Lines({"(+) TETblExprNodeArithmetic", "  (CURRENT_DATE) TETblExprNodeDateFunction",
                   "  (*) TETblExprNodeArithmetic", "    (1)  Integer  <const>", "    (2)  Integer  <const>"}));
}

// The whole message is compared, so code, wording, token and position are all fixed by these
// cases.
TEST(ExprParser, Errors) {
  struct Case {
    std::string text;
    // Chooses the entry point: true reads the text as a condition, false as a value.
    bool condition;
    // Code, bar and message. The "Native error" ending is left out here and added by the loop,
    // which derives it from the code.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a = 1 OR ,", true, "1037|Boolean expression expected, but ',' found at line 1, column 10"},
      {"a = 1 AND\n  5", true, "1038|Boolean expression expected, but '5' found at line 2, column 3"},
      {"NOT x", true, "1040|Boolean expression expected, but 'x' found at line 1, column 5"},
      {"x", true, "1041|Boolean expression expected, but 'x' found at line 1, column 1"},
      {"x = :p", true, "1041|Boolean expression expected, but 'x' found at line 1, column 1"},
      {"Year = 2005", true, "1041|Boolean expression expected, but 'Year' found at line 1, column 1"},
      {"a = 1 IS 'x'", true, "1042|Unexpected token 'x' found at line 1, column 10"},
      {"a = 1 IS NOT 5", true, "1043|Unexpected token '5' found at line 1, column 14"},
      {"a = 1 IS NOT", true, "1008|Unexpected end of SQL command found at line 1"},
      {"a = 1 IS NULL", true, "1044|Token 'TRUE, FALSE or UNKNOWN' expected, but 'NULL' found at line 1, column 10"},
      {"a = (1 + 2 b)", true, "2111|')' symbol expected, but 'b' found at line 1, column 12"},
      {"UPPER 'a'", false, "2094|'(' symbol expected, but 'a' found at line 1, column 7"},
      {"UPPER('a' 'b')", false, "2095|')' symbol expected, but 'b' found at line 1, column 11"},
      {"UPPER(NULL)", false,
       "2096|String argument expected for function 'UPPER', but 'NULL' found at line 1, column 7"},
      {"COUNT(* x)", false, "2103|')' symbol expected, but 'x' found at line 1, column 9"},
      {"SUM x", false, "2104|'(' symbol expected, but 'x' found at line 1, column 5"},
      {"AVG(DISTINCT )", false, "2105|Argument expected for function 'AVG' at line 1, column 14"},
      {"MIN DISTINCT (,)", false, "2105|Argument expected for function 'MIN' at line 1, column 15"},
      {"MAX(a b)", false, "2106|')' symbol expected, but 'b' found at line 1, column 7"},
      {"CAST(x AS MEMO)", false, "2115|Cannot convert an expression to specified type: 'unknown'"},
      {"CAST(x AS AUTOINC)", false, "2115|Cannot convert an expression to specified type: 'AutoInc'"},
      {"CAST(x AS NUMBER)", false, "2115|Cannot convert an expression to specified type: 'unknown'"},
      {"CAST(x AS DATE x)", false, "2116|')' symbol expected, but 'x' found at line 1, column 16"},
      {"SUBSTRING 'a'", false, "2126|'(' symbol expected, but 'a' found at line 1, column 11"},
      {"SUBSTRING(, 1)", false, "2127|Argument expected for function 'SUBSTRING' at line 1, column 11"},
      {"SUBSTRING('abc' 2)", false, "2128|Token ',' or 'from' expected, but '2' found at line 1, column 17"},
      {"SUBSTRING('abc', )", false, "2129|Argument expected for function 'SUBSTRING' at line 1, column 18"},
      {"SUBSTRING('abc', 1 2)", false, "2130|Token ')' or ',' or 'FOR' expected, but '2' found at line 1, column 20"},
      {"SUBSTRING('abc', 1, 2 3)", false, "2131|')' symbol expected, but '3' found at line 1, column 23"},
      {"POS 'a'", false, "2132|'(' symbol expected, but 'a' found at line 1, column 5"},
      {"POS('a', 'b' 'c')", false, "2133|')' symbol expected, but 'c' found at line 1, column 14"},
      {"POS(, 'b')", false, "2134|Argument expected for function 'POS' at line 1, column 5"},
      {"POSITION('a' AT 'b')", false, "2135|Token ',' or 'IN' expected, but 'AT' found at line 1, column 14"},
      {"POS('a', )", false, "2136|Argument expected for function 'POS' at line 1, column 10"},
      {"LENGTH 'a'", false, "2137|'(' symbol expected, but 'a' found at line 1, column 8"},
      {"LENGTH(NULL)", false, "2138|Argument expected for function 'LENGTH' at line 1, column 8"},
      {"LENGTH('a' 'b')", false, "2139|')' symbol expected, but 'b' found at line 1, column 12"},
      {"TODATE(, 'YYYY')", false, "2141|Argument expected for function 'ToDate' at line 1, column 8"},
      {"TODATE 'x'", false, "2142|'(' symbol expected, but 'x' found at line 1, column 8"},
      {"TODATE('x' 'YYYY')", false, "2143|Token ',' expected, but 'YYYY' found at line 1, column 12"},
      {"TODATE('x', YYYY)", false, "2144|Const DateFormat string expected, but 'YYYY' found at line 1, column 13"},
      {"TODATE('x', 'YYYY' 1)", false, "2145|')' symbol expected, but '1' found at line 1, column 20"},
      {"TOSTRING NOW", false, "2147|'(' symbol expected, but 'NOW' found at line 1, column 10"},
      {"TOSTRING(, 'YYYY')", false, "2148|Argument expected for function 'TOSTRING' at line 1, column 10"},
      {"TOSTRING(NOW 'YYYY')", false, "2149|Token ',' expected, but 'YYYY' found at line 1, column 14"},
      {"TOSTRING(NOW, 5)", false, "2144|Const DateFormat string expected, but '5' found at line 1, column 15"},
      {"TOSTRING(NOW, 'YYYY' 5)", false, "2131|')' symbol expected, but '5' found at line 1, column 22"},
      {"LASTAUTOINC(MEMORY ,)", false, "2152|Table name expected, but ',' found at line 1, column 20"},
      {"LASTAUTOINC(t PASSWORD ,)", false,
       "2153|Quoted password expected (for PASSWORD \"passwordData\"), but ',' found at line 1, column 24"},
      {"LASTAUTOINC(t u)", false, "2154|')' symbol expected, but 'u' found at line 1, column 15"},
      {"LASTAUTOINC t", false, "2155|'(' symbol expected, but 't' found at line 1, column 13"},
  };
  for (const Case& c : cases) {
    const std::string got = c.condition ? ConditionError(c.text) : ValueError(c.text);
    // The code is everything before the first bar, so each expected text needs one. Without it the
    // whole message would be taken as the code.
    const std::string code = c.error.substr(0, c.error.find('|'));
    // The number is padded to five digits: 1037 has four, so one zero is put in front and the
    // message ends in "01037". The subtraction is unsigned, so a code longer than five digits
    // would wrap around to a huge count.
    EXPECT_EQ(got, c.error + " - Native error: " + std::string(5 - code.size(), '0') + code) << c.text;
  }
  // No token at all.
  TQorLexer lexer("x", nullptr);
  // The expression is given a pointer to the lexer, so the lexer is declared first and destroyed
  // last.
  TETblExpression e(&lexer);
  EXPECT_THROW(e.ParseCondition(), ETblException);  // no current statement
  // The check accepts Exception or a class derived from it, so it does not fix the exact class
  // thrown by Parse().
  EXPECT_THROW(e.Parse(), Exception);
}

// One expression is used for two statements. A failed parse must not touch the tree of the last
// good one, which means the new root may replace the old one only after the parse has succeeded.
TEST(ExprParser, FailedParseKeepsRoot) {
  TQorLexer lexer("a = 1; b = ", nullptr);
  TETblExpression e(&lexer);
  // The lexer starts without a current statement, so this call has to come before the first parse.
  // The second call moves on to "b = ", which lacks its right-hand value.
  lexer.NextStatement();
  e.ParseCondition();
  // The dump is kept as text, so the comparison at the end does not depend on nodes that a failed
  // parse might have replaced.
  const std::string before = e.DumpTree();
  lexer.NextStatement();
  EXPECT_THROW(e.ParseCondition(), ETblException);
  EXPECT_EQ(e.DumpTree(), before);
}

// Two limits on nesting: a moderate depth must parse quickly, and an extreme one must end in an
// exception instead of using up the call stack.
TEST(ExprParser, DeepNestingIsAnErrorAndBacktrackingStaysLinear) {
  // Each level of parentheses around a text would be read twice without memory of
  // the values read: 60 levels must still parse at once.
  std::string text = "'a'";
  // Each pass wraps the previous text: first ('a' || 'b'), then (('a' || 'b') || 'b'). Reading
  // every level twice would double the work each time, about 2 to the power of 60 reads of the
  // innermost text, so a loss of that memory shows as a test that never finishes.
  for (int i = 0; i < 60; ++i) text = "(" + text + " || 'b')";
  // An empty error text means that the parse succeeded.
  EXPECT_EQ(ValueError(text), "");
  std::string deep = "1";
  // Any depth limit in the parser has to let the 60 levels above through and stop these 2000.
  for (int i = 0; i < 2000; ++i) deep = "(" + deep + ")";
  EXPECT_THROW(ParseCondition("x = " + deep), Exception);
}
