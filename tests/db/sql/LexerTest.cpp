// The SQL lexer: tokens with their positions, statements, errors and parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/sql/ETblLexer.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Indexed straight by a token's TokenType, so the order here must follow the numeric values of the
// token types. A type added in the middle needs its label at the same place, or the labels after
// it name the wrong type.
const char* const TypeNames[] = {"none", "str",   "quoted", "bracketed", "int", "float",
                                 "word", "param", "(",      ")",         ",",   "."};

// "type text @line:column" per token, one list per statement; reserved words as
// "word#index text".
std::vector<std::vector<std::string>> Lex(const std::string& sql, const TParams* params = nullptr) {
  // The constructor lexes the whole text, which is why Statements can be read at once, without any
  // NextStatement call.
  TQorLexer lexer(sql, params);
  std::vector<std::vector<std::string>> out;
  // The counts are members of their own beside the vectors, so the helper checks on each call that
  // the two agree.
  EXPECT_EQ(lexer.StatementCount, std::int32_t(lexer.Statements.size()));
  for (const TSQLCommand& cmd : lexer.Statements) {
    EXPECT_EQ(cmd.TokenCount, std::int32_t(cmd.Tokens.size()));
    std::vector<std::string> tokens;
    for (const TToken& t : cmd.Tokens) {
      std::string type = TypeNames[t.TokenType];
      // The index text comes from the reserved word table while t.Text keeps the spelling of the
      // source, so "select" shows as "word#SELECT select". Any other token must carry
      // AnyReservedWord: the quoted 'select' is text, not a keyword.
      if (t.TokenType == tktReservedWord) type += "#" + std::string(ReservedWordText(t.ReservedWord));
      else EXPECT_EQ(t.ReservedWord, AnyReservedWord);
      tokens.push_back(type + " " + t.Text + " @" + std::to_string(t.Line) + ":" + std::to_string(t.Column));
    }
    out.push_back(tokens);
  }
  return out;
}

using Statements = std::vector<std::vector<std::string>>;

// The native code and message of the lexer's failure on sql.
std::pair<std::int32_t, std::string> LexError(const std::string& sql) {
  // Constructing the lexer is enough to raise the error. Another exception type passes through and
  // fails the calling test, and {0, ""} stands for no error.
  try {
    TQorLexer lexer(sql, nullptr);
  } catch (const ETblException& e) {
    return {e.NativeError, e.Message};
  }
  return {0, ""};
}

}  // namespace

TEST(SQLLexer, Tokens) {
  struct Case {
    std::string SQL;
    Statements Expected;
  };
  // Lines and columns start at 1. In the first case the second SELECT stands at column 13, and the
  // empty statement between the two semicolons gives no entry. A sign is a token of its own (1-2
  // gives three tokens), operators have the type "str", and a point followed by a digit starts a
  // number, so x.5 is x and .5 with no "." token.
  const std::vector<Case> cases = {
      {"SELECT 1; ; SELECT 2;",
       {{"word#SELECT SELECT @1:1", "int 1 @1:8"}, {"word#SELECT SELECT @1:13", "int 2 @1:20"}}},
      {"-- only a comment\n/* and another */ ; ;\n", {}},
      {"'It''s' [My Field] \"abc\"", {{"quoted It's @1:1", "bracketed My Field @1:9", "quoted abc @1:20"}}},
      {"[a]]b]", {{"bracketed a]b @1:1"}}},
      {"1.5e-3 1-2 .5 7E+2",
       {{"float 1.5e-3 @1:1", "int 1 @1:8", "str - @1:9", "int 2 @1:10", "float .5 @1:12", "float 7E+2 @1:15"}}},
      {"a.b t.* x.5",
       {{"str a @1:1", ". . @1:2", "str b @1:3", "str t @1:5", ". . @1:6", "str * @1:7", "str x @1:9",
         "float .5 @1:10"}}},
      {"x<>y x<=y x>=y a||b",
       {{"str x @1:1", "str <> @1:2", "str y @1:4", "str x @1:6", "str <= @1:7", "str y @1:9", "str x @1:11",
         "str >= @1:12", "str y @1:14", "str a @1:16", "str || @1:17", "str b @1:19"}}},
      {"x!=y a|b", {{"str x! @1:1", "str = @1:3", "str y @1:4", "str a @1:6", "str | @1:7", "str b @1:8"}}},
      {"f(a,b)+c*d/e",
       {{"str f @1:1", "( ( @1:2", "str a @1:3", ", , @1:4", "str b @1:5", ") ) @1:6", "str + @1:7", "str c @1:8",
         "str * @1:9", "str d @1:10", "str / @1:11", "str e @1:12"}}},
      // A quote directly after a word belongs to the word.
      {"abc'd e", {{"str abc'd @1:1", "str e @1:7"}}},
      // Comments separate words.
      {"abc--note\ndef", {{"str abc @1:1", "str def @2:1"}}},
      {"a/*x*/b /* two\nlines */ c", {{"str a @1:1", "str b @1:7", "str c @2:10"}}},
      {"a /* never closed", {{"str a @1:1"}}},
      {"absolute Select select SELECT",
       {{"str absolute @1:1", "word#SELECT Select @1:10", "word#SELECT select @1:17", "word#SELECT SELECT @1:24"}}},
      {"a AND b OR NOT c IS NULL FROM WHERE",
       {{"str a @1:1", "word#AND AND @1:3", "str b @1:7", "word#OR OR @1:9", "word#NOT NOT @1:12", "str c @1:16",
         "word#IS IS @1:18", "word#NULL NULL @1:21", "word#FROM FROM @1:26", "word#WHERE WHERE @1:31"}}},
      {"'select' [from] :where", {{"quoted select @1:1", "bracketed from @1:10", "param where @1:17"}}},
      {"WHERE a = 'x' AND",
       {{"word#WHERE WHERE @1:1", "str a @1:7", "str = @1:9", "quoted x @1:11", "word#AND AND @1:15"}}},
      // Columns count characters; a tab is one, a carriage return none.
      {"SELECT '\xc3\xa9\xe4\xb8\xad' , x\r\n\tb",
       {{"word#SELECT SELECT @1:1", "quoted \xc3\xa9\xe4\xb8\xad @1:8", ", , @1:13", "str x @1:15", "str b @2:2"}}},
      {"'a\nb' c;\n d", {{"quoted a\nb @1:1", "str c @2:4"}, {"str d @3:2"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.SQL), c.Expected) << c.SQL;
}

// An unclosed parenthesis is reported where it was opened, and with several open the latest one
// counts: "SELECT ((a) FROM (t" leaves columns 8 and 18 open and names 18. An unterminated string
// is reported at its opening quote, a bad number at the first character that does not belong to
// it, shown whole even when it takes two bytes.
TEST(SQLLexer, Errors) {
  struct Case {
    std::string SQL;
    std::int32_t Code;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"SELECT (a FROM t", 1, "Missing right parenthesis at line 1, column 8 - Native error: 00001"},
      {"SELECT ((a) FROM (t", 1, "Missing right parenthesis at line 1, column 18 - Native error: 00001"},
      {"SELECT a) FROM t", 2, "Unexpected symbol ')' found at line 1, column 9 - Native error: 00002"},
      {"SELECT 1;\nSELECT 'abc", 3, "Unterminated string at line 2, column 8 - Native error: 00003"},
      {"SELECT [abc", 3, "Unterminated string at line 1, column 8 - Native error: 00003"},
      {"12abc", 44, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 00044"},
      {"x =\n  1\xc3\xa9", 44, "Invalid numeric symbol '\xc3\xa9' at line 2, column 4 - Native error: 00044"},
      {".5x", 44, "Invalid numeric symbol 'x' at line 1, column 3 - Native error: 00044"},
      // Each statement counts its own parentheses.
      {"SELECT (1; SELECT 2)", 1, "Missing right parenthesis at line 1, column 8 - Native error: 00001"},
  };
  for (const Case& c : cases) {
    auto [code, message] = LexError(c.SQL);
    EXPECT_EQ(code, c.Code) << c.SQL;
    EXPECT_EQ(message, c.Message) << c.SQL;
  }
  // The parenthesis inside the quotes is string text; if it were counted, this would fail with
  // code 2.
  EXPECT_EQ(LexError("SELECT (a) FROM t; SELECT ')'").first, 0);
}

TEST(SQLLexer, Parameters) {
  TParams params;
  params.CreateParam(ftString, "Title", ptInput)->SetAsString("abc");
  params.CreateParam(ftFloat, "F", ptInput)->SetAsFloat(2.5);
  params.CreateParam(ftCurrency, "C", ptInput)->SetAsCurrency(-0.125);
  params.CreateParam(ftInteger, "N", ptInput)->SetAsInteger(42);
  params.CreateParam(ftLargeint, "L", ptInput)->SetAsLargeInt(5000000000LL);
  params.CreateParam(ftSmallint, "S", ptInput)->SetAsSmallInt(-7);
  params.CreateParam(ftWideString, "W", ptInput)->SetAsWideString(u"h\u00e9llo \u4e2d");
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end and leave the blob empty.
  params.CreateParam(ftBlob, "Pic", ptInput)->SetAsBlob(std::string("\x00\x01", 2));
  params.CreateParam(ftMemo, "Lyrics", ptInput)->SetAsMemo("la la");
  params.CreateParam(ftDate, "D", ptInput)->SetAsDate(EncodeDate(2004, 3, 5));
  params.CreateParam(ftTime, "T", ptInput)->SetAsTime(EncodeTime(17, 8, 9, 0));

  // With a comma as the separator, number formatting that followed the global setting would give
  // 2,5 instead of 2.5. The old value is put back before the ASSERT below, which leaves the test
  // when it fails and would otherwise pass the comma on to later tests.
  char saved = DecimalSeparator;
  DecimalSeparator = ',';
  Statements got = Lex("SELECT :Title, :f, :C, :n, :L, :S, :W, :Pic, :Lyrics, :D, :T", &params);
  EXPECT_EQ(DecimalSeparator, ',');  // the shared setting is never switched
  DecimalSeparator = saved;
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::string> values;
  // Drops the separators, whose type label is itself ",", and leaves SELECT and the eleven values.
  for (const std::string& t : got[0])
    if (t.rfind(",", 0) != 0) values.push_back(t);
  // Each value takes the place of its parameter but keeps the position of the colon, so 2.5 stands
  // at column 16, where :f begins. Names match without regard to case (:f finds F). Blob and memo
  // parameters give a marker with the parameter's name instead of their data.
  EXPECT_EQ(values,
            (std::vector<std::string>{"word#SELECT SELECT @1:1", "quoted abc @1:8", "float 2.5 @1:16",
                                      "float -0.125 @1:20", "int 42 @1:24", "int 5000000000 @1:28", "int -7 @1:32",
                                      "quoted h\xc3\xa9llo \xe4\xb8\xad @1:36", "quoted $Blob$Marker$Pic @1:40",
                                      "quoted $Blob$Marker$Lyrics @1:46", "quoted 2004-03-05 @1:55",
                                      "quoted 17:08:09 @1:59"}));

  // The token indexes are 0 SELECT, 1 :W, 2 the comma and 3 :title, hence the cursor positions 1
  // and 3 below. Only the wide string parameter fills WideText.
  TQorLexer lexer("SELECT :W, :title", &params);
  ASSERT_TRUE(lexer.NextStatement());
  TToken t;
  ASSERT_TRUE(lexer.SetCursor(1, t));
  EXPECT_EQ(t.WideText, u"h\u00e9llo \u4e2d");
  ASSERT_TRUE(lexer.SetCursor(3, t));
  EXPECT_EQ(t.Text, "abc");
  EXPECT_TRUE(t.WideText.empty());

  // Without a collection the name stays; an unknown name is the framework's error.
  EXPECT_EQ(Lex("x = :Title"), (Statements{{"str x @1:1", "str = @1:3", "param Title @1:5"}}));
  // The name is looked up while the lexer is being constructed, so the failure comes before any
  // statement could be used.
  try {
    TQorLexer bad("SELECT :Nope", &params);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Parameter 'Nope' not found");
  }
}

TEST(SQLLexer, Cursor) {
  // The first statement has four tokens, indexes 0 to 3, and the second has one.
  TQorLexer lexer("SELECT a FROM t; DELETE", nullptr);
  TToken t;
  // The lexer starts before the first statement; until NextStatement is called there is no current
  // token.
  EXPECT_EQ(lexer.CurrentStatement, -1);
  EXPECT_FALSE(lexer.CurrentToken(t));
  ASSERT_TRUE(lexer.NextStatement());
  ASSERT_TRUE(lexer.CurrentToken(t));
  EXPECT_TRUE(TQorLexer::IsReservedWord(t, TSQLWord::Select));
  // As an argument AnyReservedWord accepts whichever reserved word the token is.
  EXPECT_TRUE(TQorLexer::IsReservedWord(t, AnyReservedWord));
  EXPECT_FALSE(TQorLexer::IsReservedWord(t, TSQLWord::From));
  ASSERT_TRUE(lexer.PeekToken(t));
  EXPECT_EQ(t.Text, "a");
  // The plain word a carries AnyReservedWord in its own field too, so the check has to look at the
  // token type; comparing the fields alone would take it for a keyword.
  EXPECT_FALSE(TQorLexer::IsReservedWord(t, AnyReservedWord));
  // Peeking has left the cursor on SELECT.
  EXPECT_EQ(lexer.GetCursor(), 0);
  ASSERT_TRUE(lexer.NextToken(t));  // the token after the cursor, then one step on
  EXPECT_EQ(t.Text, "a");
  EXPECT_EQ(lexer.GetCursor(), 1);
  ASSERT_TRUE(lexer.NextToken(t));
  EXPECT_EQ(t.Text, "FROM");
  ASSERT_TRUE(lexer.NextToken(t));
  EXPECT_EQ(t.Text, "t");
  // Past the end only the type changes, so the caller still sees where it was.
  EXPECT_FALSE(lexer.NextToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.Text, "t");
  EXPECT_EQ(t.Column, 15);
  // The failed step still moved the cursor, to one past the last index, 3.
  EXPECT_EQ(lexer.GetCursor(), 4);
  EXPECT_FALSE(lexer.CurrentToken(t));
  // SetCursor takes a zero-based index and also brings the cursor back from past the end.
  ASSERT_TRUE(lexer.SetCursor(2, t));
  EXPECT_EQ(t.Text, "FROM");
  ASSERT_TRUE(lexer.NextStatement());
  EXPECT_EQ(lexer.GetCursor(), 0);  // every statement has its own cursor
  ASSERT_TRUE(lexer.CurrentToken(t));
  EXPECT_TRUE(TQorLexer::IsReservedWord(t, TSQLWord::Delete));
  // Running out of statements leaves no current token either: the lexer does not stay on DELETE.
  EXPECT_FALSE(lexer.NextStatement());
  EXPECT_FALSE(lexer.CurrentToken(t));
}
