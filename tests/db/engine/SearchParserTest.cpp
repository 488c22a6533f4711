// The filter-expression parser against a stand-in dataset that records each literal:
// the operation lists it builds, and its messages.
#include <gtest/gtest.h>

#include <map>

#include "db/engine/ETblEngine_Parser.h"
#include "platform/rtl/SysUtils.h"
#include "tests/db/engine/EngineTestSupport.h"

using enginetest::MessageOf;

namespace parsertest {

// Describe indexes this with an operation's Kind, so the order has to follow the numeric values of
// the kinds. Conditions never get here, as Describe writes them out itself.
const char* const KindNames[] = {"C", "NOT", "AND", "OR", "(", ")"};
// Indexed by an operation's Operator value. An entry out of step with the parser's numbering would
// make Describe print the wrong operator.
const char* const OperatorNames[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};

// Fields by name (without case); the literal goes into the value buffer as it is.
class LiteralDataset : public TSearchDataset {
public:
  // The keys must be in lower case, because the name is lowered before the lookup. "id" gives -1
  // as an ordinary answer: a negative number does not mean "not found", which is reported by an
  // exception.
  std::int32_t SearchFieldNo(const std::string& Name) override {
    static const std::map<std::string, std::int32_t> fields = {
        {"name", 0}, {"qty", 1}, {"a", 2}, {"b", 3}, {"c", 4}, {"notes", 5}, {"order no", 6}, {"andy", 7}, {"id", -1}};
    auto it = fields.find(AnsiLowerCase(Name));
    // The text has to reach the caller of SetExpression unchanged: the "Missing = 1" case in
    // Messages expects exactly this string.
    if (it == fields.end())
      throw Exception("Error in TQorDataManager.InternalGetFieldNo - field \"" + Name + "\" not found!");
    return it->second;
  }
  void PrepareValueBuffer(std::int32_t, std::uint8_t&, std::vector<std::uint8_t>& Buffer,
                          const std::string& Text) override {
    // Copies the bytes with no terminator and no conversion, so Describe can turn Value back into
    // text. A number therefore shows as it was written: "+12" stays "+12" and does not become 12.
    Buffer.assign(Text.begin(), Text.end());
  }
  // The tests look only at the operation lists, so the matching methods have fixed answers that
  // carry no meaning.
  void FlagMatchedRecords(const TSearchOperation&, std::uint8_t, TBitsArray&) override {}
  bool IsRecordMatches(const TSearchOperation&, std::uint8_t, const std::uint8_t*) override { return false; }
  std::int32_t SearchRecordCount() override { return 0; }
};

// "C(field op 'literal' p)" per condition, kinds by name otherwise.
std::string Describe(const TSearchParser& P) {
  // Joins the operations with single blanks in list order. "(A = 1 or B = 2)" makes five of them:
  // bracket, condition, OR, condition, bracket.
  std::string out;
  for (std::int32_t i = 0; i < P.OperationCount; ++i) {
    const TSearchOperation& op = P.Operations[std::size_t(i)];
    if (!out.empty()) out += " ";
    // Brackets and connectives are printed by kind alone. The field, operator and value are read
    // for conditions only.
    if (op.Kind != skCondition) {
      out += KindNames[op.Kind];
      continue;
    }
    // The trailing " p" is the only trace of PartialMatch. It is what separates "C(Name = 'abc'
    // p)" from an exact comparison.
    out += "C(" + op.FieldName + " " + OperatorNames[op.Operator] + " '" +
        std::string(op.Value.begin(), op.Value.end()) + "'" + (op.PartialMatch ? " p" : "") + ")";
  }
  return out;
}

}  // namespace parsertest

using namespace parsertest;

// The expected lists stay in the order of the text: "A = 1 or B = 2 and C = 3" comes out flat,
// with no brackets added for precedence. Brackets around a lone condition disappear, even when
// doubled, but "(not A = 1)" keeps its pair.
TEST(SearchParser, OperationLists) {
  struct Case {
    const char* Text;
    // The cases use 0 and 2. With 0, a string comparison is partial, a trailing "*" is dropped and
    // comparing with '' turns into a null test. With 2, 'abc*' keeps its star, '' stays an
    // ordinary value and PartialMatch is off.
    std::uint8_t Options;
    const char* Expected;
  } cases[] = {
      {"", 0, ""},
      {"    ", 0, ""},
      {"Name = 'abc'", 0, "C(Name = 'abc' p)"},
      {"Name = 'abc*'", 0, "C(Name = 'abc' p)"},
      {"Name = 'abc*'", 2, "C(Name = 'abc*')"},
      {"Name = ''", 0, "C(Name is null '' p)"},
      {"Name <> ''", 0, "C(Name is not null '' p)"},
      {"Name = ''", 2, "C(Name = '')"},
      {"Name <> \"\"", 2, "C(Name <> '')"},
      {"Name = 'it''s'", 2, "C(Name = 'it's')"},
      {"Name = \"say \"\"hi\"\"\"", 2, "C(Name = 'say \"hi\"')"},
      {"(Name = 'a')", 2, "C(Name = 'a')"},
      {"((Name = 'a'))", 2, "C(Name = 'a')"},
      {"(A = 1 or B = 2)", 0, "( C(A = '1') OR C(B = '2') )"},
      {"NOT (A = 1 or B = 2) and C = 3", 0, "NOT ( C(A = '1') OR C(B = '2') ) AND C(C = '3')"},
      {"(not A = 1)", 0, "( NOT C(A = '1') )"},
      {"A = 1 or B = 2 and C = 3", 0, "C(A = '1') OR C(B = '2') AND C(C = '3')"},
      {"[Order No] = 5", 0, "C(Order No = '5')"},
      {"[  Order No ]=5", 0, "C(Order No = '5')"},
      {"Qty>=-1.5", 0, "C(Qty >= '-1.5')"},
      {"Qty <= +12", 0, "C(Qty <= '+12')"},
      {"Qty < 1.25", 0, "C(Qty < '1.25')"},
      {"Qty <> 7", 0, "C(Qty <> '7')"},
      {"Qty > 10   ", 0, "C(Qty > '10')"},
      {"Qty = true", 0, "C(Qty = 'true')"},
      {"Qty = FALSE", 0, "C(Qty = 'false')"},
      {"Name like 'a%'", 0, "C(Name like 'a%' p)"},
      {"Name LIKE 'a%'", 0, "C(Name like 'a%' p)"},
      {"Name not like 'a%'", 2, "C(Name not like 'a%')"},
      {"Name   NOT    LIKE   'a%'", 2, "C(Name not like 'a%')"},
      {"Name is null", 0, "C(Name is null '')"},
      {"Name IS  NOT  NULL", 0, "C(Name is not null '')"},
      {"Name is not null and not Qty is null", 0, "C(Name is not null '') AND NOT C(Qty is null '')"},
      // Keywords end at a word boundary: these are fields, not "not" and "and".
      {"notes = 1", 0, "C(notes = '1')"},
      {"not notes = 1", 0, "NOT C(notes = '1')"},
      {"andy = 1 and notes = 2", 0, "C(andy = '1') AND C(notes = '2')"},
      {"not(A=1)", 0, "NOT C(A = '1')"},
      {"A=1 or(B=2)", 0, "C(A = '1') OR C(B = '2')"},
      {"A = 1 AND B = 2 Or C = 3", 0, "C(A = '1') AND C(B = '2') OR C(C = '3')"},
      {"id = 12", 0, "C(id = '12')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Declared before the parser, which is given its address, so that it is destroyed after it.
    LiteralDataset ds;
    TSearchParser p(&ds);
    // Must come before SetExpression, which already parses: the list is read right after it
    // without a call to Parse.
    p.Options = c.Options;
    p.SetExpression(c.Text);
    EXPECT_EQ(Describe(p), c.Expected);
    // The expression is kept exactly as given, including outer blanks such as those after "Qty >
    // 10".
    EXPECT_EQ(p.Expression, c.Text);
  }
}

TEST(SearchParser, Messages) {
  struct Case {
    // Messages quote the text from where parsing stopped. After a complete condition that includes
    // the blank, as in " xy", while a missing number is reported after the blanks: "Qty > x"
    // quotes "x". An unterminated string shows the value read so far and then the raw text, so
    // 'it''s gives it's followed by 'it''s.
    const char* Text;
    const char* Message;
  } cases[] = {
      {"Qty > 10x", "End of line expected, but \"x\" found"},
      {"Qty>=-1.5e", "End of line expected, but \"e\" found"},
      {"Qty > 10 xy", "End of line expected, but \" xy\" found"},
      {"Name = 'a' x", "End of line expected, but \" x\" found"},
      {"Name = 'a')", "End of line expected, but \")\" found"},
      // No blanks inside a keyword: "a n d" is not "and".
      {"A = 1 a n d B = 2", "End of line expected, but \" a n d B = 2\" found"},
      {"A = 1 andB = 2", "End of line expected, but \" andB = 2\" found"},
      {"Name = 'abc", "Unterminated string abc'abc"},
      {"Name = 'it''s", "Unterminated string it's'it''s"},
      {"Qty xx 1", "Operator expected, but \" xx 1\"  found"},
      {"Name likes 'a'", "Operator expected, but \" likes 'a'\"  found"},
      {"Name notlike 'a'", "Operator expected, but \" notlike 'a'\"  found"},
      {"Name isnull", "Operator expected, but \" isnull\"  found"},
      {"Name is nul", "Operator expected, but \" is nul\"  found"},
      {"Qty >", "Number expected, but \"\"  found"},
      {"Qty > x", "Number expected, but \"x\"  found"},
      {"Qty = tru", "Unexpected meet of \"tru\"  found"},
      {"Qty = fals", "Unexpected meet of \"fals\"  found"},
      {"(A = 1", "Closing bracket \")\" expected, but \"\" found"},
      {"(A = 1 B = 2)", "Closing bracket \")\" expected, but \" B = 2)\" found"},
      {"[Name = 1", "Closing square bracket \"]\" expected, but not found in \"Name = 1\""},
      {"[   ] = 1", "Invalid field name \"   \""},
      {"Missing = 1", "Error in TQorDataManager.InternalGetFieldNo - field \"Missing\" not found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    LiteralDataset ds;
    TSearchParser p(&ds);
    // Starts from a list with one operation, so that the zero count below shows that the failed
    // parse cleared it and not that it was empty all along.
    p.SetExpression("A = 1");
    ASSERT_EQ(p.OperationCount, 1);
    EXPECT_EQ(MessageOf([&] { p.SetExpression(c.Text); }), c.Message);
    // A failed parse leaves nothing to evaluate.
    EXPECT_EQ(p.OperationCount, 0);
    // Checked apart from the count, because OperationCount and the Operations container are
    // separate: Describe trusts the count alone.
    EXPECT_TRUE(p.Operations.empty());
    EXPECT_EQ(p.Expression, c.Text);
    // Parse by itself now reports a blank expression although Expression still returns the failed
    // text. Parsing again takes another SetExpression.
    EXPECT_EQ(MessageOf([&] { p.Parse(); }), "TSearchParser.Parse - Expression is blank.");
  }
}

TEST(SearchParser, NumbersTakeThePointAndTheDecimalSeparator) {
  LiteralDataset ds;
  TSearchParser p(&ds);
  // DecimalSeparator is global. It is put back right after the parse and before the checks, so
  // that the rest of the test and later tests see the old value.
  const char saved = DecimalSeparator;
  DecimalSeparator = ',';
  // With ',' as the separator both forms are accepted in one expression, and each literal keeps
  // the character it was written with.
  p.SetExpression("Qty > 1,5 and Qty < 2.5");
  DecimalSeparator = saved;
  EXPECT_EQ(Describe(p), "C(Qty > '1,5') AND C(Qty < '2.5')");
  // With the default separator a comma ends the number.
  EXPECT_EQ(MessageOf([&] { p.SetExpression("Qty > 1,5"); }), "End of line expected, but \",5\" found");
}
