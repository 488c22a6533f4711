// Syntax errors of scripts: every statement is parsed before anything runs, and each
// error names its code, the token, its line and column; tokens left after a statement
// raise that command's trailing-token code.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblSQLProcessor.h"

namespace sqlscripterrorstest {

// Feeds SQL text to the script processor's constructor and compares the error it throws with the
// expected one. The processor is built with a null second argument and dropped without any call to
// run it, so only parsing is exercised. Case rows go through Check, which brings both sides to one
// form, code, bar, message, by way of ParseError and Expected. The last two tests generate long
// scripts instead of listing rows, and read the message straight from the exception. The tests
// share no state, so their order does not matter.
struct Case {
  const char* Script;
  int Code;
  const char* Message;  // without the " - Native error: ..." suffix
};

// Reduces a parse to one comparable string: "parsed" when the constructor returns, otherwise the
// native code, a bar and the full message. An accepted script can't be mistaken for an error,
// since an error's text holds the bar. Only ETblException is caught; an exception of an unrelated
// type leaves the function and fails the running test.
std::string ParseError(const std::string& Script) {
  try {
    TSQLScriptProcessor p(Script, nullptr);
  } catch (const ETblException& e) {
    // The code is taken from the exception's own field and not cut out of the message, so a field
    // that disagrees with the suffix in the text shows up as a mismatch.
    return std::to_string(e.NativeError) + "|" + e.Message;
  }
  return "parsed";
}

// Builds the string ParseError must return. The code goes in twice: plain before the bar, and as
// five digits in the suffix. Code 1049 gives "1049|", then the message, then " - Native error:
// 01049". C.Script is not read here, so a caller that needs only the expected text may leave it
// empty.
std::string Expected(const Case& C) {
  char code[8];
  // Pads with zeros to five digits, so 2001 becomes "02001". The eight bytes hold at most seven
  // digits and the terminator; a longer code would be cut short by snprintf, not written past the
  // end.
  std::snprintf(code, sizeof code, "%05d", C.Code);
  return std::to_string(C.Code) + "|" + C.Message + " - Native error: " + code;
}

// Uses EXPECT and not ASSERT, so one wrong row doesn't hide those after it. The script is added to
// the failure output because many rows share the same message.
void Check(const std::vector<Case>& Cases) {
  for (const Case& c : Cases) EXPECT_EQ(ParseError(c.Script), Expected(c)) << c.Script;
}

TEST(SQLScriptErrors, Processor) {
  // An empty script and one of comments alone give the same error, so comments count as no
  // command. When the text ends too early the message carries a line but no column, as there is no
  // token to point at. GRANT and foo get the same wording and differ only by code, 1003 against
  // 1059. The last row has a valid first statement, and its column counts the two leading spaces:
  // "nonsense" starts at 3.
  Check({
      {"", 1001, "Blank SQL command"},
      {"-- a comment only\n/* and another */", 1001, "Blank SQL command"},
      {"CREATE", 2001, "Unexpected end of SQL command found at line 1"},
      {"CREATE VIEW v", 2002, "'TABLE' or 'INDEX' keyword expected, but 'VIEW' found at line 1, column 8"},
      {"ALTER INDEX i", 2035, "'TABLE' or 'INDEX' keyword expected, but 'INDEX' found at line 1, column 7"},
      {"DROP", 2036, "Unexpected end of SQL command found at line 1"},
      {"GRANT x", 1003, "SQL token expected, but 'GRANT' found at line 1, column 1"},
      {"foo bar", 1059, "SQL token expected, but 'foo' found at line 1, column 1"},
      {"SELECT * FROM t;\n  nonsense", 1059, "SQL token expected, but 'nonsense' found at line 2, column 3"},
  });
}

// A token left after a complete statement.
TEST(SQLScriptErrors, TrailingTokens) {
  // A single name after the table is taken as its pseudonym, so the SELECT and DELETE rows need
  // two names to leave one over: in "SELECT * FROM t a b" the a is consumed and b, at column 19,
  // is the stray token. Both forms of INSERT, with VALUES and with SELECT, share code 2068.
  Check({
      {"SELECT * FROM t a b", 1006, "Unexpected token 'b' found at line 1, column 19"},
      {"DELETE FROM t a b", 2067, "Unexpected token 'b' found at line 1, column 17"},
      {"INSERT INTO t VALUES (1) x", 2068, "Unexpected token 'x' found at line 1, column 26"},
      {"INSERT INTO t SELECT * FROM u v w", 2068, "Unexpected token 'w' found at line 1, column 33"},
      {"UPDATE t SET a = 1 WHERE a = 2 x", 2069, "Unexpected token 'x' found at line 1, column 32"},
      {"ALTER TABLE t ADD (c INTEGER) x", 2043, "Unexpected token 'x' found at line 1, column 31"},
      {"CREATE TABLE t (a INTEGER) x y", 2015, "Unexpected token 'y' found at line 1, column 30"},
      {"DROP TABLE t x", 2015, "Unexpected token 'x' found at line 1, column 14"},
      {"CREATE INDEX i ON t (a) x", 2050, "Unexpected token ')' found at line 1, column 23"},
      {"DROP INDEX t.i x", 2061, "Unexpected token 'x' found at line 1, column 16"},
  });
}

// Checks rejected queries first, then a few accepted ones that combine many clauses, so that a
// parser made too strict fails here as well as one made too loose.
TEST(SQLScriptErrors, Select) {
  // Codes depend on the place in the grammar, not only on the wording. A bad table name is 1015
  // right after FROM, 1016 after a comma and 1032 after JOIN; a bad ORDER BY item is 1049 in first
  // place and 1046 after a comma. In "SELECT a b c" the b is read as a pseudonym without AS, so
  // the complaint about FROM falls on c at column 12. After INNER, a plain name gives 1027 but the
  // keyword WHERE gives 1024.
  Check({
      {"SELECT TOP x * FROM t", 1091, "Integer expected, but 'x' found at line 1, column 12"},
      {"SELECT TOP 5, y * FROM t", 1092, "Integer expected, but 'y' found at line 1, column 15"},
      {"SELECT a AS 5 FROM t", 1010, "Field pseudonym expected, but '5' found at line 1, column 13"},
      {"SELECT a b c", 1014, "FROM expected, but 'c' found at line 1, column 12"},
      {"SELECT * FROM 5", 1015, "Table name expected, but '5' found at line 1, column 15"},
      {"SELECT * FROM t, 5", 1016, "Table name expected, but '5' found at line 1, column 18"},
      {"SELECT * FROM t GROUP x", 1063, "Token 'BY' expected, but 'x' found at line 1, column 23"},
      {"SELECT * FROM t ORDER x", 1045, "Token 'BY' expected, but 'x' found at line 1, column 23"},
      {"SELECT * FROM t ORDER BY 1", 1049, "Field name expected, but '1' found at line 1, column 26"},
      {"SELECT * FROM t ORDER BY a, 2", 1046, "Unexpected token '2' found at line 1, column 29"},
      {"SELECT * FROM t ORDER BY t.,", 1050, "Unexpected token ',' found at line 1, column 28"},
      {"SELECT * FROM t PASSWORD 5", 1058,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '5' found at line 1, column 26"},
      {"SELECT * FROM a AS 5", 1018, "Field pseudonym expected, but '5' found at line 1, column 20"},
      {"SELECT * FROM a CROSS b", 1026, "Unexpected token 'b' found at line 1, column 23"},
      {"SELECT * FROM a LEFT b", 1028, "Unexpected token 'b' found at line 1, column 22"},
      {"SELECT * FROM a INNER b", 1027, "Unexpected token 'b' found at line 1, column 23"},
      {"SELECT * FROM a LEFT OUTER b", 1031, "Unexpected token 'b' found at line 1, column 28"},
      {"SELECT * FROM a NATURAL b", 1025, "Unexpected token 'b' found at line 1, column 25"},
      {"SELECT * FROM a INNER WHERE b", 1024, "Token 'JOIN' expected, but 'WHERE' found at line 1, column 23"},
      {"SELECT * FROM a JOIN 5", 1032, "Table name expected, but '5' found at line 1, column 22"},
      {"SELECT * FROM a JOIN b USING x", 1033, "Token '(' expected, but 'x' found at line 1, column 30"},
      {"SELECT * FROM a JOIN b USING (5)", 1036, "Field name expected, but '5' found at line 1, column 31"},
      {"SELECT * FROM (5)", 1022, "Field name expected, but '5' found at line 1, column 16"},
      {"SELECT * FROM a UNION x", 1061, "Token 'SELECT' expected, but 'x' found at line 1, column 23"},
      {"SELECT * FROM a UNION CORRESPONDING BY x SELECT * FROM b", 1060,
       "Token '(' expected, but 'x' found at line 1, column 40"},
      {"SELECT * FROM a GROUP BY 1", 1066, "Field name expected, but '1' found at line 1, column 26"},
  });
  // The grammar's other shapes parse: they fail only when run.
  for (const char* ok : {"(SELECT * FROM a) UNION SELECT * FROM b",
                         "SELECT DISTINCT TOP 5, 3 t.*, x AS y FROM MEMORY db.t AS q PASSWORD 'p' WHERE a = 1",
                         "SELECT a FROM x LEFT OUTER JOIN y ON x.a = y.b NATURAL INNER JOIN z USING (k, l)",
                         "SELECT * FROM a INTERSECT ALL SELECT * FROM b EXCEPT CORRESPONDING BY (c) SELECT * FROM d",
                         "SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1 ORDER BY t.a DESC, b ASC"})
    EXPECT_EQ(ParseError(ok), "parsed") << ok;
}

TEST(SQLScriptErrors, InsertUpdateDelete) {
  // The MEMORY keyword has table name codes of its own: 2150 for INSERT against 2072 without it,
  // and 2151 for UPDATE. INSERT stopping right after INTO and stopping after the table name both
  // give 2075, while stopping after a password, a field list or VALUES gives 2079, 2076 and 2073.
  // DELETE without FROM reports 1014, the code SELECT uses for the same fault.
  Check({
      {"INSERT t", 2071, "INTO keyword expected, but 't' found at line 1, column 8"},
      {"INSERT INTO", 2075, "Unexpected end of SQL command found at line 1"},
      {"INSERT INTO 5", 2072, "Table name expected, but '5' found at line 1, column 13"},
      {"INSERT INTO MEMORY 5", 2150, "Table name expected, but '5' found at line 1, column 20"},
      {"INSERT INTO t", 2075, "Unexpected end of SQL command found at line 1"},
      {"INSERT INTO t PASSWORD 5", 2080,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '5' found at line 1, column 24"},
      {"INSERT INTO t PASSWORD 'p'", 2079, "Unexpected end of SQL command found at line 1"},
      {"INSERT INTO t (5) VALUES (1)", 2156, "Field name expected, but '5' found at line 1, column 16"},
      {"INSERT INTO t (a b) VALUES (1)", 2074, "')' or ',' symbol expected, but 'b' found at line 1, column 18"},
      {"INSERT INTO t (a)", 2076, "Unexpected end of SQL command found at line 1"},
      {"INSERT INTO t (a) VALUES 1", 2077, "'(' symbol expected, but '1' found at line 1, column 26"},
      {"INSERT INTO t (a) VALUES", 2073, "Unexpected end of SQL command found at line 1"},
      {"UPDATE", 2083, "Table name expected, but 'UPDATE' found at line 1, column 1"},
      {"UPDATE MEMORY 5", 2151, "Table name expected, but '5' found at line 1, column 15"},
      {"UPDATE t PASSWORD 5", 2084,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '5' found at line 1, column 19"},
      {"UPDATE t x", 2085, "'SET' keyword expected, but 'x' found at line 1, column 10"},
      {"UPDATE t SET a 1", 2086, "Token '=' expected, but '1' found at line 1, column 16"},
      {"UPDATE t SET a = 1,", 2087, "Unexpected end of SQL command found at line 1"},
      {"UPDATE t SET a = 1 b = 2", 2088, "Token ',' expected, but 'b' found at line 1, column 20"},
      {"DELETE t WHERE a = 1", 1014, "FROM expected, but 't' found at line 1, column 8"},
  });
}

TEST(SQLScriptErrors, Definitions) {
  // Columns point at the start of a token in the script, quote included, though the message prints
  // the text without quotes: 'q' in the second row is reported at 14, where its opening quote
  // stands. Some codes are shared between rules: 2004 covers the missing "(" of both the column
  // list and a key list, and 2016 covers a bad password after PASSWORD in CREATE TABLE and after
  // NEW in ALTER TABLE. The ALTER rows for SELECT and FOO differ only in code, 2040 for the
  // keyword and 2041 for the plain name.
  Check({
      {"CREATE TABLE", 1004, "Blank SQL command"},
      {"CREATE TABLE 'q' (a INTEGER)", 2003, "Table name expected, but 'q' found at line 1, column 14"},
      {"CREATE TABLE MEMORY 5", 2152, "Table name expected, but '5' found at line 1, column 21"},
      {"CREATE TABLE t a", 2004, "'(' symbol expected, but 'a' found at line 1, column 16"},
      {"CREATE TABLE t (5)", 2005, "Field name expected, but '5' found at line 1, column 17"},
      {"CREATE TABLE t (PASSWORD x)", 2016,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
      {"CREATE TABLE t (PASSWORD 'p' x)", 2017, "')' or ',' symbol expected, but 'x' found at line 1, column 30"},
      {"CREATE TABLE t (BLOBCOMPRESSIONLEVEL 5)", 2019,
       "Blob Compression Level value expected, but '5' found at line 1, column 38"},
      {"CREATE TABLE t (BLOBCOMPRESSIONLEVEL FAST)", 2020, "Unknown compress level: 'FAST' found at line 1, column 38"},
      {"CREATE TABLE t (BLOBBLOCKSIZE x)", 2023, "Decimal constant expected, but 'x' found at line 1, column 31"},
      {"CREATE TABLE t (LASTAUTOINC x)", 2026, "Decimal constant expected, but 'x' found at line 1, column 29"},
      {"CREATE TABLE t (a 5)", 2006, "Field type expected, but '5' found at line 1, column 19"},
      {"CREATE TABLE t (a FOO)", 2007, "Unknown field type 'FOO' at line 1, column 19"},
      {"CREATE TABLE t (a VARCHAR)", 2008, "'(' symbol expected, but ')' found at line 1, column 26"},
      {"CREATE TABLE t (a STRING(x))", 2009, "Decimal constant expected, but 'x' found at line 1, column 26"},
      {"CREATE TABLE t (a STRING(5 x))", 2010, "')' symbol expected, but 'x' found at line 1, column 28"},
      {"CREATE TABLE t (a INTEGER 5)", 2044, "')' or ',' symbol expected, but '5' found at line 1, column 27"},
      // NOT before a number names the number; only a real end is an end.
      {"CREATE TABLE t (a INTEGER NOT 5)", 2011, "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
      {"CREATE TABLE t (a INTEGER NOT TRUE)", 2011,
       "'NULL' expected (for NOT NULL), but 'TRUE' found at line 1, column 31"},
      // A key list must open with "(".
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)", 2004, "'(' symbol expected, but 'a' found at line 1, column 40"},
      {"CREATE TABLE t (PRIMARY KEY (5))", 2119, "Field name expected, but '5' found at line 1, column 30"},
      {"CREATE TABLE t (PRIMARY KEY (a b))", 2120, "')' or ',' symbol expected, but 'b' found at line 1, column 32"},
      {"DROP TABLE", 2037, "Blank SQL command"},
      {"ALTER TABLE", 2039, "Blank SQL command"},
      {"ALTER TABLE t", 2042, "Unexpected end of SQL command found at line 1"},
      {"ALTER TABLE t SELECT (a)", 2040,
       "ADD, DROP or MODIFY keyword expected, but 'SELECT' found at line 1, column 15"},
      {"ALTER TABLE t FOO (a)", 2041, "ADD, DROP or MODIFY keyword expected, but 'FOO' found at line 1, column 15"},
      {"ALTER TABLE t ADD", 2042, "Unexpected end of SQL command found at line 1"},
      {"ALTER TABLE t ADD (NEW x)", 2016,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 24"},
      {"CREATE UNIQUE x", 2052, "'INDEX' keyword expected, but 'x' found at line 1, column 15"},
      {"CREATE INDEX 5", 2053, "index name expected, but '5' found at line 1, column 14"},
      {"CREATE INDEX i t", 2054, "'ON' keyword expected, but 't' found at line 1, column 16"},
      {"CREATE INDEX i ON 't'", 2055, "Table name expected, but 't' found at line 1, column 19"},
      {"CREATE INDEX i ON t a", 2056, "'(' symbol expected, but 'a' found at line 1, column 21"},
      {"CREATE INDEX i ON t (5)", 2057, "Field name expected, but '5' found at line 1, column 22"},
      {"CREATE INDEX i ON t (PASSWORD 5)", 2059,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '5' found at line 1, column 31"},
      {"DROP INDEX", 2060, "Unexpected end of SQL command found at line 1"},
      {"DROP INDEX i", 2063, "Unexpected end of SQL command found at line 1"},
      {"DROP INDEX t i", 2064, "Token '.' expected, but 'i' found at line 1, column 14"},
      {"DROP INDEX t.", 2065, "Unexpected end of SQL command found at line 1"},
      {"DROP INDEX t.i PASSWORD 5", 2066,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '5' found at line 1, column 25"},
  });
}

// A bad statement anywhere stops the script before its first statement runs; the
// error's line is the script's.
TEST(SQLScriptErrors, NothingRunsBeforeTheWholeScriptParses) {
  EXPECT_EQ(ParseError("CREATE TABLE t (a INTEGER);\nINSERT INTO t VALUES (1);\nSELECT * FROM t ORDER BY 3"),
            Expected({"", 1049, "Field name expected, but '3' found at line 3, column 26"}));
}

// Every rule that recurses counts against one nesting limit: 20,000 levels of any of them
// are refused with the nesting error, not a stack overflow. So do the levels of a chain
// that builds its tree left-deep (joins, set operations, products): each walk of the tree
// recurses.
TEST(SQLScriptErrors, DeepNestingOfEveryRecursiveRuleIsRefused) {
  const int n = 20000;
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // t JOIN (t JOIN (… t …) ON a = b) ON a = b
  auto joins = [&](int depth) {
    // Nests to the right through parentheses and holds depth + 1 joins. A depth of 1 gives "SELECT
    // * FROM t JOIN (t JOIN t ON a = b) ON a = b", two joins with one of them in parentheses.
    return "SELECT * FROM t JOIN " + repeat("(t JOIN ", depth) + "t" + repeat(" ON a = b)", depth) + " ON a = b";
  };
  // Each entry pairs a label for the failure trace with a script that drives one rule deep. The
  // early entries nest through brackets; the chains have none, and get deep only in the tree they
  // build. In the last entry each chain is just two joins long, so it is refused only if the depth
  // inside a pair of parentheses carries over to the chain around it.
  const std::pair<const char*, std::string> scripts[] = {
      {"string functions", "SELECT " + repeat("UPPER(", n) + "'a'" + repeat(")", n) + " FROM t"},
      {"concatenated functions", "SELECT " + repeat("LOWER('a' || ", n) + "'b'" + repeat(")", n) + " FROM t"},
      {"substrings", "SELECT " + repeat("SUBSTRING(", n) + "'a'" + repeat(", 1)", n) + " FROM t"},
      {"casts", "SELECT " + repeat("CAST(", n) + "1" + repeat(" AS INTEGER)", n) + " FROM t"},
      {"parentheses in an IN list", "SELECT * FROM t WHERE a IN (1, " + repeat("(", n) + "2" + repeat(")", n) + ")"},
      {"conditions", "SELECT * FROM t WHERE " + repeat("(", n) + "a = 1" + repeat(")", n)},
      {"table references", "SELECT * FROM " + repeat("(", n) + "t" + repeat(")", n)},
      {"joins of joins", joins(n)},
      {"query expressions", "SELECT a FROM t UNION " + repeat("(", n) + "SELECT a FROM t" + repeat(")", n)},
      {"a chain of joins", "SELECT * FROM t" + repeat(" JOIN t ON a = b", n)},
      {"a chain of comma items", "SELECT * FROM t" + repeat(", t", n)},
      {"a chain of set operations", "SELECT a FROM t" + repeat(" UNION SELECT a FROM t", n)},
      {"a chain of products", "SELECT a" + repeat(" * a", n) + " FROM t"},
      // 100 levels of parentheses, each around a chain of two joins: 200 joins deep.
      {"chains in chains",
       "SELECT * FROM " + repeat("(", 100) + "t" + repeat(" JOIN t ON a = b JOIN t ON a = b)", 100)},
  };
  // The column is left open because it depends on where each rule reaches the limit; the line is
  // fixed at 1 since the scripts hold no line breaks. regex_match needs the whole message to fit,
  // so text after the column, such as a native error suffix, would fail.
  const std::regex expected("SQL expression nested too deeply at line 1, column [0-9]+");
  for (const auto& [name, script] : scripts) {
    SCOPED_TRACE(name);
    // Stays as it is if the constructor accepts the script, so the failure output then reads
    // "parsed" instead of an empty message.
    std::string message = "parsed";
    try {
      // ParseError isn't used here: it would put a code before the message, and it catches
      // ETblException, while this test catches the broader Exception and looks at the message
      // alone.
      TSQLScriptProcessor p(script, nullptr);
    } catch (const Exception& e) {
      message = e.Message;
    }
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
  }
  // Real depths still parse.
  EXPECT_EQ(ParseError("SELECT " + repeat("UPPER(", 40) + "'a'" + repeat(")", 40) + " FROM t"), "parsed");
  // The lower side of the limit: 41 joins, 40 of them inside parentheses, must be accepted.
  // Together with the two chains of 100 below, it keeps the limit from being lowered to a point
  // where ordinary queries are refused.
  EXPECT_EQ(ParseError(joins(40)), "parsed");
  EXPECT_EQ(ParseError("SELECT * FROM t" + repeat(" JOIN t ON a = b", 100)), "parsed");
  EXPECT_EQ(ParseError("SELECT a FROM t" + repeat(" UNION SELECT a FROM t", 100)), "parsed");
  // A list of alternatives is one node, whatever its length.
  EXPECT_EQ(ParseError("SELECT * FROM t WHERE a = 0" + repeat(" OR a = 1", n)), "parsed");
}

// An IN list holds at most 10,000 values: a million (7 MB of script) is refused with its
// own error at the comma past the last one allowed, before the parser builds them all.
TEST(SQLScriptErrors, InListsPastTheCapAreRefused) {
  // Builds a condition with the n distinct values 0 to n - 1, so list("IN", 3) ends in "IN (0, 1,
  // 2)". If cap is given and n is above 10,000, it receives the column where the error is
  // expected; with exactly 10,000 values no comma follows the last one, and the callers pass no
  // cap.
  auto list = [](const char* op, int n, std::size_t* cap = nullptr) {
    std::string sql = std::string("SELECT * FROM t WHERE a ") + op + " (";
    for (int i = 0; i < n; ++i) {
      if (i) sql += ", ";
      sql += std::to_string(i);
      // Taken right after the 10,000th value, 9999, is appended and before the next comma is. For
      // IN the text is then 58,916 characters long: 28 up to the "(", 38,890 digits and 9,999
      // separators of two characters. The comma is therefore at column 58,917, and four further on
      // for NOT IN.
      if (i + 1 == 10000 && cap) *cap = sql.size() + 1;  // the comma after it, 1-based
    }
    return sql + ")";
  };
  // The cap is inclusive: exactly 10,000 values still parse, in both forms of the operator.
  EXPECT_EQ(ParseError(list("IN", 10000)), "parsed");
  EXPECT_EQ(ParseError(list("NOT IN", 10000)), "parsed");
  // 10,001 is the smallest count refused. A million values must give the same message with the
  // same column, which shows that the error depends on where the cap is passed and not on the
  // length of the list.
  for (int n : {10001, 1000000}) {
    for (const char* op : {"IN", "NOT IN"}) {
      std::size_t column = 0;
      std::string script = list(op, n, &column);
      std::string message = "parsed";
      try {
        TSQLScriptProcessor p(script, nullptr);
      } catch (const Exception& e) {
        message = e.Message;
      }
      // Compares the whole message, unlike the nesting test, because the column is known exactly
      // here. A list wrongly accepted shows up as "parsed", and the operator and count are printed
      // since the script is too long to be.
      EXPECT_EQ(message, "SQL IN list longer than 10000 values at line 1, column " + std::to_string(column))
          << op << " " << n;
    }
  }
}

}  // namespace sqlscripterrorstest
