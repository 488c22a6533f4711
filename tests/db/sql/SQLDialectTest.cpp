// The dialect's deliberate divergences from other SQL engines (docs/sql-dialect.md),
// each checked for the result this engine documents. They are kept out of the shared
// differential corpus, which only holds statements both engines answer alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ExceptionText.h"

using sqltest::NativeOf;
using sqltest::SqlDb;
using Rows = std::vector<std::string>;

namespace sqldialecttest {

// Rows: 1 empty text, 2 "Abc", 3 "10", 4 "b_x", 5 NULL text and NULL a.
struct DialectTable : SqlDb {
  DialectTable() {
    Exec("CREATE TABLE t (ID AUTOINC, a INTEGER, s STRING(10), f FLOAT)");
    for (const char* r : {"2, '', 2.5", "2, 'Abc', 3.5", "1, '10', -2.5", "2, 'b_x', 0.5", "NULL, NULL, 1.5"})
      Exec(std::string("INSERT INTO t (a, s, f) VALUES (") + r + ")");
  }
};

TEST(SQLDialect, EmptyTextIsNull) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s IS NULL"), (Rows{"1", "5"}));
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s = ''"), Rows{});
  EXPECT_EQ(s.Rows("SELECT SUBSTRING(s FROM 9 FOR 2) AS x FROM t WHERE ID = 2"), Rows{"-"});
  // LENGTH of that NULL is 0.
  EXPECT_EQ(s.Rows("SELECT LENGTH(s) AS n FROM t WHERE ID = 1"), Rows{"0"});
}

TEST(SQLDialect, NoBangEquals) {
  DialectTable s;
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT ID FROM t WHERE a != 1"); }), 1041);
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE a <> 2"), Rows{"3"});
}

TEST(SQLDialect, NullIsEmptyTextInLikeAndConcatenation) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s LIKE '%'"), (Rows{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s NOT LIKE 'A%'"), (Rows{"1", "3", "4", "5"}));
  EXPECT_EQ(s.Rows("SELECT s || '!' AS c FROM t WHERE ID IN (1, 2)"), (Rows{"!", "Abc!"}));
}

TEST(SQLDialect, LikeIsCaseSensitive) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s LIKE 'a%'"), Rows{});
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s LIKE 'A%'"), Rows{"2"});
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s LIKE '_\\_x' OR s LIKE 'b_x'"), Rows{"4"});
}

TEST(SQLDialect, DivisionGivesFloatAndRefusesZero) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT a / 2 AS h FROM t WHERE ID IN (1, 3)"), (Rows{"1", "0.5"}));
  EXPECT_EQ(testsupport::MessageOf([&] { s.Rows("SELECT a / 0 AS x FROM t"); }), "Floating point division by zero");
}

TEST(SQLDialect, IntegerArithmeticWrapsAt32Bits) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT 2147483647 + a AS w, a * 1073741824 AS m FROM t WHERE ID IN (1, 3)"),
            (Rows{"-2147483647|-2147483648", "-2147483648|1073741824"}));
  // A LargeInt operand widens the arithmetic.
  EXPECT_EQ(s.Rows("SELECT CAST(a AS LARGEINT) * 1073741824 AS m FROM t WHERE ID = 1"), Rows{"2147483648"});
}

TEST(SQLDialect, TextComparedWithANumberComparesAsText) {
  DialectTable s;
  // "10" < "9" as text; a number would say otherwise.
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE s < 9"), Rows{"3"});
}

TEST(SQLDialect, CastToAnIntegerRoundsHalvesToEven) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT CAST(f AS INTEGER) AS r FROM t"), (Rows{"2", "4", "-2", "0", "2"}));
}

TEST(SQLDialect, TruthTestsKeepNull) {
  DialectTable s;
  // x IS TRUE is x, and x IS NOT TRUE is NOT x: a NULL comparison stays NULL (row 5).
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE (a = 2) IS TRUE"), (Rows{"1", "2", "4"}));
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE (a = 2) IS NOT TRUE"), Rows{"3"});
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE (a = 2) IS UNKNOWN"), Rows{"5"});
}

TEST(SQLDialect, PositionOfEmptyTextIsZero) {
  DialectTable s;
  EXPECT_EQ(s.Rows("SELECT POS('', s) AS p, POS('b', s) AS q FROM t WHERE ID = 2"), Rows{"0|2"});
}

TEST(SQLDialect, OrderByTakesNoPositions) {
  DialectTable s;
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT ID, a FROM t ORDER BY 2"); }), 1049);
}

// INTERSECT ALL yields a row as often as both sides hold it, EXCEPT ALL as often as the
// left side holds it more.
TEST(SQLDialect, IntersectAndExceptAllCountCopies) {
  DialectTable s;
  // Left a: {2, 2, 1, 2, NULL}; right: {1, 2} (rows 3 and 4).
  Rows in = s.Rows("SELECT a FROM t INTERSECT ALL SELECT a FROM t WHERE ID IN (3, 4)");
  std::sort(in.begin(), in.end());
  EXPECT_EQ(in, (Rows{"1", "2"}));
  Rows out = s.Rows("SELECT a FROM t EXCEPT ALL SELECT a FROM t WHERE ID IN (3, 4)");
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (Rows{"-", "2", "2"}));
}

// Paired columns of a set operation are carried in their common type, never dropped.
TEST(SQLDialect, SetOperationsCarryPairedColumnsInTheirCommonType) {
  DialectTable s;
  Rows r = s.Rows("SELECT a, s FROM t WHERE ID = 3 UNION SELECT f, s FROM t WHERE ID = 3");
  std::sort(r.begin(), r.end());
  EXPECT_EQ(r, (Rows{"-2.5|10", "1|10"}));
}

// A USING column comes from the left side, so a row only the right side has shows NULL.
TEST(SQLDialect, UsingColumnsComeFromTheLeft) {
  DialectTable s;
  s.Exec("CREATE TABLE u (ID AUTOINC, a INTEGER, g STRING(5))");
  s.Exec("INSERT INTO u (a, g) VALUES (7, 'r')");
  s.Exec("INSERT INTO u (a, g) VALUES (1, 'q')");
  Rows r = s.Rows("SELECT a, g, u.a AS ua FROM t RIGHT JOIN u USING (a)");
  std::sort(r.begin(), r.end());
  EXPECT_EQ(r, (Rows{"-|r|7", "1|q|1"}));
}

// Rows with equal sort keys come in the order of the index the query sorts by: the same
// on every run, not necessarily the order they were written in.
TEST(SQLDialect, TiesComeInIndexOrder) {
  DialectTable s;
  const Rows first = s.Rows("SELECT ID, a FROM t ORDER BY a");
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], "5|-");
  EXPECT_EQ(first[1], "3|1");
  Rows ties(first.begin() + 2, first.end());
  std::sort(ties.begin(), ties.end());
  EXPECT_EQ(ties, (Rows{"1|2", "2|2", "4|2"}));
  EXPECT_EQ(s.Rows("SELECT ID, a FROM t ORDER BY a"), first);
}

// Text compares and sorts by the user's locale: letters before case, punctuation
// weighed last, so the order is not the order of the bytes.
TEST(SQLDialect, TextCollatesByTheLocale) {
  DialectTable s;
  s.Exec("INSERT INTO t (s) VALUES ('abd'); INSERT INTO t (s) VALUES ('B2')");
  EXPECT_EQ(s.Rows("SELECT s FROM t WHERE s IS NOT NULL ORDER BY s"), (Rows{"10", "Abc", "abd", "b_x", "B2"}));
  EXPECT_EQ(s.Rows("SELECT s FROM t WHERE s > 'a' AND s < 'b'"), (Rows{"Abc", "abd"}));
  EXPECT_EQ(s.Rows("SELECT MIN(s) AS lo, MAX(s) AS hi FROM t"), Rows{"10|B2"});
}

// A term takes one sign, at its start: a second sign after "+" or "-" is no term.
TEST(SQLDialect, OneSignPerTerm) {
  DialectTable s;
  for (const char* q : {"SELECT a + -3 AS x FROM t", "SELECT a - -3 AS x FROM t", "SELECT a - +3 AS x FROM t"})
    EXPECT_EQ(NativeOf([&] { s.Rows(q); }), 1014) << q;
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT ID FROM t WHERE a + -3 > 0"); }), 1041);
  EXPECT_EQ(s.Rows("SELECT a - 3 AS x, a * -3 AS y, -a + 3 AS z, a + (-3) AS v FROM t WHERE ID = 3"),
            Rows{"-2|-3|2|-2"});
}

// One column of one table is selected once; over a join it may be selected twice.
TEST(SQLDialect, AColumnOfOneTableIsSelectedOnce) {
  DialectTable s;
  for (const char* q : {"SELECT a AS x, a AS y FROM t", "SELECT a AS x, f * 2 AS d, a AS y FROM t",
                        "SELECT a AS x, a AS y FROM t GROUP BY a", "SELECT a AS x, a AS y FROM t ORDER BY ID DESC"})
    EXPECT_EQ(NativeOf([&] { s.Rows(q); }), 33) << q;
  s.Exec("CREATE TABLE u (b INTEGER); INSERT INTO u VALUES (1)");
  EXPECT_EQ(s.Rows("SELECT t.a AS x, t.a AS y FROM t JOIN u ON t.a = u.b"), Rows{"1|1"});
  EXPECT_EQ(s.Rows("SELECT t.a AS x, t.a AS y, COUNT(*) AS n FROM t JOIN u ON t.a = u.b GROUP BY t.a"), Rows{"1|1|1"});
}

}  // namespace sqldialecttest
