// WHERE conditions an index serves (equality and ranges on an index's leading column or
// the row identity, TOP over an indexed order) give SQLite's rows, through tools/sqlrun
// and Python's sqlite3, on a table with NULLs, repeated and negative keys, texts, floats
// and a composite index; the same rows come back when the condition is written so that
// no index can serve it; and a lookup by key reads the matching rows only, not the table.
// INSERT … SELECT writes what the SELECT shows, from another table and from itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/sql/QorTable_Query.h"
#include "tests/db/sql/SqliteOracle.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqlkeyseektest {

using sqltest::Json;

struct Query {
  std::string Ours, Lite = {};  // Lite empty: the same text
  std::vector<std::string> Order = {};
};

// The table t: ID the row identity, K an indexed integer (NULLs, repeats, negatives),
// U a unique indexed integer, S and K under one composite index (S, K), F an indexed
// float, P plain. Row i is the same on both sides.
std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  for (int i = 0; i < 120; ++i) {
    const std::string k = i % 11 == 0 ? "NULL" : std::to_string((i * 37) % 41 - 10);
    const std::string s =
        i % 13 == 0 ? "NULL" : "'" + std::string(1, char('a' + (i * 7) % 9)) + std::to_string(i % 4) + "'";
    const std::string f = i % 17 == 0 ? "NULL" : std::to_string((i * 53) % 29 - 7) + ".5";
    rows.push_back(k + ", " + std::to_string(1000 - i * 3) + ", " + s + ", " + f + ", " + std::to_string(i));
  }
  return rows;
}

// The steps for the oracle: the table on both sides, then the changing statements (the
// same text on both sides), then every query.
std::string Steps(const std::vector<Query>& Queries, const std::vector<Query>& Changes = {}) {
  std::string json = "[";
  auto step = [&](const std::string& Ours, const std::string& Lite, bool IsQuery,
                  const std::vector<std::string>& Order) {
    json += std::string(json.size() > 1 ? "," : "") + "{\"ours\":" + Json(Ours) + ",\"lite\":" + Json(Lite);
    if (IsQuery) {
      json += ",\"query\":true,\"order\":[";
      // "-C" orders by C descending.
      for (std::size_t k = 0; k < Order.size(); ++k) {
        const bool down = Order[k][0] == '-';
        json += (k ? "," : "") + std::string("[") + Json(Order[k].substr(down ? 1 : 0)) + (down ? ",true]" : ",false]");
      }
      json += "]";
    }
    json += "}";
  };
  step("CREATE TABLE t (ID AUTOINC, K INTEGER, U INTEGER, S STRING(8), F FLOAT, P INTEGER, PRIMARY KEY (ID))",
       "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, U INTEGER, S TEXT, F REAL, P INTEGER)", false,
       {});
  for (const char* index : {"CREATE INDEX tk ON t (K)", "CREATE UNIQUE INDEX tu ON t (U)",
                            "CREATE INDEX tsk ON t (S, K)", "CREATE INDEX tf ON t (F)"})
    step(index, index, false, {});
  for (const std::string& r : Rows()) {
    const std::string insert = "INSERT INTO t (K, U, S, F, P) VALUES (" + r + ")";
    step(insert, insert, false, {});
  }
  for (const Query& c : Changes) step(c.Ours, c.Lite.empty() ? c.Ours : c.Lite, false, {});
  for (const Query& q : Queries) step(q.Ours, q.Lite.empty() ? q.Ours : q.Lite, true, q.Order);
  return json + "]";
}

std::string RunOracle(const std::string& Json) { return sqltest::RunOracleSteps(Json); }

TEST(SQLKeySeek, IndexedConditionsGiveSQLitesRows) {
  REQUIRE_TOOL("python3");
  const std::vector<Query> queries = {
      // Equality: present, repeated, absent, negative, on either side, against NULL.
      {"SELECT * FROM t WHERE K = 5"},
      {"SELECT * FROM t WHERE K = -10"},
      {"SELECT * FROM t WHERE K = 999"},
      {"SELECT * FROM t WHERE 7 = K"},
      {"SELECT * FROM t WHERE K = NULL"},
      {"SELECT * FROM t WHERE K = -(3)"},
      {"SELECT * FROM t WHERE K = 5 AND P > 40"},
      {"SELECT * FROM t WHERE K = 5 OR K = 6"},
      // Ranges, open and closed, merged, empty, crossing zero and NULLs.
      {"SELECT * FROM t WHERE K > 25"},
      {"SELECT * FROM t WHERE K >= 25"},
      {"SELECT * FROM t WHERE K < -5"},
      {"SELECT * FROM t WHERE K <= -5"},
      {"SELECT * FROM t WHERE K > -3 AND K < 4"},
      {"SELECT * FROM t WHERE K >= 4 AND K > 2 AND K <= 9 AND K < 30"},
      {"SELECT * FROM t WHERE K > 10 AND K < 10"},
      {"SELECT * FROM t WHERE K BETWEEN -2 AND 3"},
      {"SELECT * FROM t WHERE 3 > K"},
      {"SELECT * FROM t WHERE K < 2147483647"},
      {"SELECT * FROM t WHERE K > 2.5"},
      // The row identity.
      {"SELECT * FROM t WHERE ID = 17"},
      {"SELECT * FROM t WHERE ID = 0"},
      {"SELECT * FROM t WHERE ID = -4"},
      {"SELECT * FROM t WHERE ID = 500"},
      {"SELECT * FROM t WHERE ID > 110"},
      {"SELECT * FROM t WHERE ID < 5"},
      {"SELECT * FROM t WHERE ID >= -3 AND ID <= 2"},
      {"SELECT * FROM t WHERE ID BETWEEN 50 AND 52 AND K IS NOT NULL"},
      // Texts on the composite index's leading column, and its second column alone.
      {"SELECT * FROM t WHERE S = 'c1'"},
      {"SELECT * FROM t WHERE S = 'zz'"},
      {"SELECT * FROM t WHERE S > 'f' AND S < 'h3'"},
      {"SELECT * FROM t WHERE S = 'c1' AND K > 0"},
      {"SELECT * FROM t WHERE S = 'a longer text than the column'"},
      {"SELECT * FROM t WHERE K = 3 AND S IS NULL"},
      // Floats, against integers too.
      {"SELECT * FROM t WHERE F = 4.5"},
      {"SELECT * FROM t WHERE F > 10"},
      {"SELECT * FROM t WHERE F <= -2.5"},
      {"SELECT * FROM t WHERE F = 4"},
      // The unique column, and orders that are served by the searched index or another.
      {"SELECT * FROM t WHERE U = 997"},
      {"SELECT * FROM t WHERE U >= 900 ORDER BY U", "", {"U"}},
      {"SELECT * FROM t WHERE K > 20 ORDER BY U", "", {"U"}},
      {"SELECT * FROM t WHERE K >= 0 AND K < 9 ORDER BY ID", "", {"ID"}},
      {"SELECT * FROM t WHERE U < 800 ORDER BY P", "", {"P"}},
      // TOP over an indexed order, with and without a condition (SQLite: LIMIT).
      {"SELECT TOP 5 * FROM t ORDER BY U", "SELECT * FROM t ORDER BY U LIMIT 5", {"U"}},
      {"SELECT TOP 5 * FROM t ORDER BY U DESC", "SELECT * FROM t ORDER BY U DESC LIMIT 5", {"-U"}},
      // Descending orders of ascending indexes, equal keys and NULLs included.
      {"SELECT * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC", {"-K"}},
      {"SELECT * FROM t WHERE K < 5 ORDER BY F DESC", "", {"-F"}},
      {"SELECT * FROM t WHERE F >= 0 ORDER BY K DESC", "", {"-K"}},
      {"SELECT TOP 4 * FROM t WHERE U > 950 ORDER BY U", "SELECT * FROM t WHERE U > 950 ORDER BY U LIMIT 4", {"U"}},
      {"SELECT TOP 3 * FROM t WHERE K = 5 ORDER BY U", "SELECT * FROM t WHERE K = 5 ORDER BY U LIMIT 3", {"U"}},
      {"SELECT TOP 6 * FROM t WHERE ID > 100 ORDER BY ID",
       "SELECT * FROM t WHERE ID > 100 ORDER BY ID LIMIT 6",
       {"ID"}},
      {"SELECT TOP 2 * FROM t WHERE U > 5000 ORDER BY U", "SELECT * FROM t WHERE U > 5000 ORDER BY U LIMIT 2", {"U"}},
  };
  EXPECT_EQ(RunOracle(Steps(queries)), "");
}

// TOP over an order that is the reverse of an index: equal keys come in row-identity
// order (SQLite's "ORDER BY … DESC, ID"), NULLs last, with TOP n, m (SQLite: OFFSET
// m - 1), WHERE ranges on the walked index or another, conditions no index serves, a
// two-column index, a descending index read ascending, and INSERT … SELECT of such rows.
TEST(SQLKeySeek, ReversedIndexTopGivesSQLitesRows) {
  REQUIRE_TOOL("python3");
  const std::vector<Query> changes = {
      {"CREATE INDEX tpd ON t (P DESC)"},
      {"CREATE INDEX tsf ON t (S, F DESC)"},
      {"CREATE TABLE v (ID AUTOINC, K INTEGER, P INTEGER, PRIMARY KEY (ID))",
       "CREATE TABLE v (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, P INTEGER)"},
      {"INSERT INTO v (K, P) SELECT TOP 8 K, P FROM t ORDER BY K DESC",
       "INSERT INTO v (K, P) SELECT K, P FROM t ORDER BY K DESC, ID LIMIT 8"},
      {"INSERT INTO v (K, P) SELECT TOP 4, 3 K, P FROM t WHERE K < 0 ORDER BY K DESC",
       "INSERT INTO v (K, P) SELECT K, P FROM t WHERE K < 0 ORDER BY K DESC, ID LIMIT 4 OFFSET 2"},
  };
  const std::vector<Query> queries = {
      // Each TOP ends at another place in a run of equal keys.
      {"SELECT TOP 1 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 1", {"-K", "ID"}},
      {"SELECT TOP 2 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 2", {"-K", "ID"}},
      {"SELECT TOP 4 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 4", {"-K", "ID"}},
      {"SELECT TOP 7 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 7", {"-K", "ID"}},
      {"SELECT TOP 7 * FROM t ORDER BY K DESC, ID", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 7", {"-K", "ID"}},
      {"SELECT TOP 0 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC LIMIT 0", {"-K"}},
      // Every row: the NULLs come last, by row identity too.
      {"SELECT TOP 500 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC, ID LIMIT 500", {"-K", "ID"}},
      {"SELECT TOP 115 * FROM t ORDER BY F DESC", "SELECT * FROM t ORDER BY F DESC, ID LIMIT 115", {"-F", "ID"}},
      // TOP n, m.
      {"SELECT TOP 5, 3 * FROM t ORDER BY K DESC",
       "SELECT * FROM t ORDER BY K DESC, ID LIMIT 5 OFFSET 2",
       {"-K", "ID"}},
      {"SELECT TOP 3, 118 * FROM t ORDER BY K DESC",
       "SELECT * FROM t ORDER BY K DESC, ID LIMIT 3 OFFSET 117",
       {"-K", "ID"}},
      {"SELECT TOP 3, 200 * FROM t ORDER BY K DESC", "SELECT * FROM t ORDER BY K DESC LIMIT 3 OFFSET 199", {"-K"}},
      // Ranges of the walked column, of another indexed column, and conditions no index
      // serves.
      {"SELECT TOP 6 * FROM t WHERE K < 5 ORDER BY K DESC",
       "SELECT * FROM t WHERE K < 5 ORDER BY K DESC, ID LIMIT 6",
       {"-K", "ID"}},
      {"SELECT TOP 6 * FROM t WHERE K BETWEEN -3 AND 8 AND P > 30 ORDER BY K DESC",
       "SELECT * FROM t WHERE K BETWEEN -3 AND 8 AND P > 30 ORDER BY K DESC, ID LIMIT 6",
       {"-K", "ID"}},
      {"SELECT TOP 50 * FROM t WHERE K >= 25 ORDER BY K DESC",
       "SELECT * FROM t WHERE K >= 25 ORDER BY K DESC, ID LIMIT 50",
       {"-K", "ID"}},
      {"SELECT TOP 5 * FROM t WHERE K > 100 ORDER BY K DESC", "SELECT * FROM t WHERE K > 100 LIMIT 5", {}},
      {"SELECT TOP 5 * FROM t WHERE U > 900 ORDER BY K DESC",
       "SELECT * FROM t WHERE U > 900 ORDER BY K DESC, ID LIMIT 5",
       {"-K", "ID"}},
      {"SELECT TOP 5, 2 * FROM t WHERE ID > 60 ORDER BY K DESC",
       "SELECT * FROM t WHERE ID > 60 ORDER BY K DESC, ID LIMIT 5 OFFSET 1",
       {"-K", "ID"}},
      {"SELECT TOP 5 * FROM t WHERE P > 40 ORDER BY K DESC",
       "SELECT * FROM t WHERE P > 40 ORDER BY K DESC, ID LIMIT 5",
       {"-K", "ID"}},
      {"SELECT TOP 5 * FROM t WHERE K IS NULL ORDER BY K DESC",
       "SELECT * FROM t WHERE K IS NULL ORDER BY ID LIMIT 5",
       {"ID"}},
      // Two columns reversed together, texts and NULLs in both.
      {"SELECT TOP 9 * FROM t ORDER BY S DESC, K DESC",
       "SELECT * FROM t ORDER BY S DESC, K DESC, ID LIMIT 9",
       {"-S", "-K", "ID"}},
      {"SELECT TOP 120 * FROM t ORDER BY S DESC, K DESC",
       "SELECT * FROM t ORDER BY S DESC, K DESC, ID LIMIT 120",
       {"-S", "-K", "ID"}},
      {"SELECT TOP 6 * FROM t WHERE S < 'c' ORDER BY S DESC, K DESC",
       "SELECT * FROM t WHERE S < 'c' ORDER BY S DESC, K DESC, ID LIMIT 6",
       {"-S", "-K", "ID"}},
      {"SELECT TOP 10 * FROM t ORDER BY S DESC, F",
       "SELECT * FROM t ORDER BY S DESC, F, ID LIMIT 10",
       {"-S", "F", "ID"}},
      // A descending index read ascending.
      {"SELECT TOP 5 * FROM t ORDER BY P", "SELECT * FROM t ORDER BY P LIMIT 5", {"P"}},
      {"SELECT TOP 5 * FROM t WHERE P >= 50 ORDER BY P", "SELECT * FROM t WHERE P >= 50 ORDER BY P LIMIT 5", {"P"}},
      // DISTINCT keeps its own path.
      {"SELECT DISTINCT TOP 5 K FROM t ORDER BY K DESC", "SELECT DISTINCT K FROM t ORDER BY K DESC LIMIT 5", {"-K"}},
      // The rows INSERT … SELECT wrote, in the order it wrote them.
      {"SELECT * FROM v ORDER BY ID", "", {"ID"}},
  };
  EXPECT_EQ(RunOracle(Steps(queries, changes)), "");
}

// A TOP over the reverse of an index reads the entries its rows need (and the rest of
// the run of equal keys the limit ends in), not the table, and makes no index; the
// cursor then counts, moves, numbers and locates its rows in the order it shows them.
TEST(SQLKeySeek, ReversedIndexTopReadsOnlyItsRows) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE big (ID AUTOINC, K INTEGER, F INTEGER, G INTEGER, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX bk ON big (K)");
  db.Exec("CREATE INDEX bf ON big (F)");
  db.Exec("CREATE INDEX bg ON big (G)");
  // K 0 to 2559, each once; F = K div 8 (runs of 8); G = K mod 10.
  for (int i = 0; i < 10; ++i)
    db.Exec("INSERT INTO big (K, F, G) VALUES (" + std::to_string(i) + ", 0, " + std::to_string(i) + ")");
  for (int n = 10; n < 2560; n *= 2) db.Exec("INSERT INTO big (K, G) SELECT K + " + std::to_string(n) + ", G FROM big");
  db.Exec("UPDATE big SET F = CAST((K - 3.5) / 8 AS INTEGER)");
  ASSERT_EQ(db.Rows("SELECT COUNT(*) FROM big WHERE F = 319"), (std::vector<std::string>{"8"}));
  struct Case {
    const char* Sql;
    std::vector<std::string> Ks;  // K of each row, in order
    std::int64_t MostWalked, MostEvaluated;
  };
  const Case cases[] = {
      {"SELECT TOP 3 K FROM big ORDER BY K DESC", {"2559", "2558", "2557"}, 4, 0},
      {"SELECT TOP 3, 5 K FROM big ORDER BY K DESC", {"2555", "2554", "2553"}, 8, 0},
      // The run of F = 318 is read whole for its first two rows.
      {"SELECT TOP 10 K FROM big ORDER BY F DESC",
       {"2552", "2553", "2554", "2555", "2556", "2557", "2558", "2559", "2544", "2545"},
       17,
       0},
      // The range's ends are read inclusive: the row at 1000 is read and refused.
      {"SELECT TOP 4 K FROM big WHERE K < 1000 AND G <> 7 ORDER BY K DESC", {"999", "998", "996", "995"}, 6, 6},
  };
  for (const Case& c : cases) {
    const std::size_t indexes = [&] {
      std::unique_ptr<TQorQuery> t(db.Query("SELECT TOP 1 * FROM big"));
      t->Open();
      return t->GetDataManager()->IndexHeaders.size();
    }();
    std::unique_ptr<TQorQuery> q(db.Query(c.Sql));
    q->Open();
    EXPECT_EQ(sqltest::SqlDb::RowsOf(*q), c.Ks) << c.Sql;
    EXPECT_EQ(q->GetDataManager()->IndexHeaders.size(), indexes) << c.Sql << ": an index was made";
    EXPECT_LE(q->IndexEntriesWalked, c.MostWalked) << c.Sql;
    EXPECT_LE(q->ConditionEvaluations, c.MostEvaluated) << c.Sql;
  }

  // The cursor over such a list: its count, both directions, record numbers, Locate.
  std::unique_ptr<TQorQuery> q(db.Query("SELECT TOP 12 K, F, G FROM big WHERE K >= 2530 ORDER BY F DESC"));
  q->Open();
  const std::vector<std::string> forward = sqltest::SqlDb::RowsOf(*q);
  ASSERT_EQ(forward.size(), 12u);
  EXPECT_EQ(q->RecordCount(), 12);
  EXPECT_EQ(forward.front(), "2552|319|2");
  EXPECT_EQ(forward.back(), "2547|318|7");
  std::vector<std::string> backward;
  for (q->Last(); !q->Bof(); q->Prior())
    backward.insert(backward.begin(),
                    q->FieldByName("K")->AsString() + "|" + q->FieldByName("F")->AsString() + "|" +
                        q->FieldByName("G")->AsString());
  EXPECT_EQ(backward, forward);
  q->First();
  q->MoveBy(4);
  EXPECT_EQ(q->RecNo(), 5);
  EXPECT_EQ(q->FieldByName("K")->AsInteger(), 2556);
  // G = 4 is K 2554 (listed third), 2544 (ninth) and 2534 (not listed); G = 5 is K 2555
  // (fourth) and 2545 (tenth): the first listed is found, not the least key.
  EXPECT_TRUE(q->Locate("G", Variant(4), {}));
  EXPECT_EQ(q->FieldByName("K")->AsInteger(), 2554);
  EXPECT_EQ(q->RecNo(), 3);
  EXPECT_TRUE(q->Locate("G", Variant(5), {}));
  EXPECT_EQ(q->FieldByName("K")->AsInteger(), 2555);
  EXPECT_EQ(q->RecNo(), 4);
  EXPECT_TRUE(q->Locate("K", Variant(2545), {}));
  EXPECT_EQ(q->RecNo(), 10);
  EXPECT_FALSE(q->Locate("K", Variant(2548), {}));
  EXPECT_FALSE(q->CanModify());

  // A live cursor, edited through, is listed as before and keeps its order after a post.
  std::unique_ptr<TQorQuery> live(db.Query("SELECT TOP 3 * FROM big ORDER BY K DESC"));
  live->RequestLive = true;
  live->Open();
  ASSERT_TRUE(live->CanModify());
  live->First();
  live->Edit();
  live->FieldByName("G")->SetAsInteger(70);
  live->Post();
  std::vector<std::string> ks;
  for (live->First(); !live->Eof(); live->Next()) ks.push_back(live->FieldByName("K")->AsString());
  EXPECT_EQ(ks, (std::vector<std::string>{"2559", "2558", "2557"}));
  EXPECT_EQ(db.Rows("SELECT G FROM big WHERE K = 2559"), (std::vector<std::string>{"70"}));
}

// A dataset listed backwards along an index keeps that order through its own writes
// (an insert and a key change find their places in the reversed list) and through
// another dataset's, after which it lists its rows again from the index's end.
TEST(SQLKeySeek, BackwardsListKeepsItsOrderThroughWrites) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE w (ID AUTOINC, F INTEGER, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX wf ON w (F)");
  for (int f : {5, 9, 1, 7, 3, 9, 8}) db.Exec("INSERT INTO w (F) VALUES (" + std::to_string(f) + ")");
  std::unique_ptr<TQorDataset> d(db.Db.Dataset("w"));
  d->SetIndexName("wf");
  d->SetBackwardsIndex("wf");
  d->SetRowLimits(-1, 5);
  d->Open();
  auto listed = [&] {
    std::vector<std::string> out;
    for (d->First(); !d->Eof(); d->Next())
      out.push_back(d->FieldByName("ID")->AsString() + ":" + d->FieldByName("F")->AsString());
    return out;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"2:9", "6:9", "7:8", "4:7", "1:5"}));
  d->Append();
  d->FieldByName("F")->SetAsInteger(6);
  d->Post();
  EXPECT_EQ(listed(), (std::vector<std::string>{"2:9", "6:9", "7:8", "4:7", "8:6", "1:5"}));
  ASSERT_TRUE(d->Locate("ID", Variant(4), {}));
  d->Edit();
  d->FieldByName("F")->SetAsInteger(10);
  d->Post();
  EXPECT_EQ(listed(), (std::vector<std::string>{"4:10", "2:9", "6:9", "7:8", "8:6", "1:5"}));
  db.Exec("INSERT INTO w (F) VALUES (9)");
  d->Refresh();
  EXPECT_EQ(listed(), (std::vector<std::string>{"4:10", "2:9", "6:9", "9:9", "7:8"}));
}

// A condition the planner cannot split gives the rows the whole table gives: the seek
// path and the pass over every row agree, on texts with case and accents too (where the
// locale's order is not SQLite's).
TEST(SQLKeySeek, SeekAndFullPassAgree) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE w (ID AUTOINC, K INTEGER, S STRING(6), PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX wk ON w (K)");
  db.Exec("CREATE INDEX ws ON w (S)");
  const char* const texts[] = {"é", "e", "E", "ée", "Zoë", "zoe", "ab", "Ab", "a b", "ab ", "東京", "ß", "ss"};
  int i = 0;
  for (const char* s : texts)
    for (int k = -2; k <= 2; ++k, ++i) {
      const std::string key = k == 0 && i % 2 ? std::string("NULL") : std::to_string(k * 3 + i % 3);
      db.Exec("INSERT INTO w (K, S) VALUES (" + key + ", '" + s + "')");
    }
  const char* const conditions[] = {"K = 3",   "K > 1",     "K <= -2",   "K BETWEEN 0 AND 4", "S = 'e'",    "S = 'É'",
                                    "S > 'e'", "S < 'Zoë'", "S >= 'ab'", "S = 'ab '",         "S = '東京'", "S <= 'ss'",
                                    "ID = 9",  "ID > 60",   "ID < 3",    "K = 3 AND S > 'a'"};
  for (const char* c : conditions) {
    // "+ 0" and "|| ''" make the same comparison on a value no index holds.
    std::string plain = c;
    for (const char* field : {"K", "S", "ID"}) {
      const std::string f = std::string(field) + " ";
      for (std::size_t at = plain.find(f); at != std::string::npos; at = plain.find(f, at + 1))
        if (at == 0 || plain[at - 1] == ' ') {
          const std::string with = std::string("(") + field + (std::string(field) == "S" ? " || '')" : " + 0)") + " ";
          plain.replace(at, f.size(), with);
          at += with.size() - 1;
        }
    }
    ASSERT_NE(plain, c);
    EXPECT_EQ(db.Rows("SELECT * FROM w WHERE " + std::string(c)), db.Rows("SELECT * FROM w WHERE " + plain))
        << c << " against " << plain;
  }
}

// A lookup by an indexed key or the row identity evaluates the condition for the rows
// the index lists in the range, not for every row of the table.
TEST(SQLKeySeek, LookupsReadOnlyTheirRange) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE big (ID AUTOINC, K INTEGER, G INTEGER, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX bk ON big (K)");
  // K 0 to 2559, each once; G = K mod 10. Each INSERT … SELECT doubles the table.
  for (int i = 0; i < 10; ++i)
    db.Exec("INSERT INTO big (K, G) VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ")");
  for (int n = 10; n < 2560; n *= 2) db.Exec("INSERT INTO big (K, G) SELECT K + " + std::to_string(n) + ", G FROM big");
  ASSERT_EQ(db.Rows("SELECT COUNT(*) FROM big"), (std::vector<std::string>{"2560"}));
  struct Case {
    const char* Where;
    std::size_t Rows;
    std::int64_t MostEvaluated;
  };
  const Case cases[] = {
      {"ID = 1500", 1, 1},
      {"K = 2559", 1, 1},
      {"K = 2559 AND G = 3", 0, 1},
      // The range's ends are read inclusive: the row at 110 is read and refused.
      {"K >= 100 AND K < 110", 10, 11},
      {"K BETWEEN 10 AND 12", 3, 3},
      {"ID > 2550", 10, 11},
      {"K = -1", 0, 0},
      // No index serves G: every row is read.
      {"G = 3", 256, 2560},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQorQuery> q(db.Query(std::string("SELECT * FROM big WHERE ") + c.Where));
    q->Open();
    EXPECT_EQ(sqltest::SqlDb::RowsOf(*q).size(), c.Rows) << c.Where;
    EXPECT_LE(q->ConditionEvaluations, c.MostEvaluated) << c.Where;
    EXPECT_GE(q->ConditionEvaluations, std::int64_t(c.Rows)) << c.Where;
  }
}

// UPDATE and DELETE whose WHERE an index serves change SQLite's rows, including a SET
// that moves a row along the very index that found it; the indexes then still find
// every row where it now is.
TEST(SQLKeySeek, IndexedChangesGiveSQLitesRows) {
  REQUIRE_TOOL("python3");
  const std::vector<Query> changes = {
      {"UPDATE t SET P = P + 1000 WHERE K = 5"},    {"UPDATE t SET K = K + 100 WHERE K >= 20 AND K < 25"},
      {"UPDATE t SET U = U - 1 WHERE U >= 900"},    {"UPDATE t SET F = F * 2 WHERE F > 10 AND P < 60"},
      {"UPDATE t SET S = 'moved' WHERE S = 'c1'"},  {"UPDATE t SET P = -P WHERE ID BETWEEN 40 AND 44"},
      {"DELETE FROM t WHERE ID BETWEEN 30 AND 34"}, {"DELETE FROM t WHERE K = -10"},
      {"DELETE FROM t WHERE U < 700 AND K > 0"},    {"DELETE FROM t WHERE K = NULL"},
  };
  const std::vector<Query> queries = {
      {"SELECT * FROM t ORDER BY ID", "", {"ID"}},
      {"SELECT * FROM t WHERE K >= 100 ORDER BY K", "", {"K"}},
      {"SELECT * FROM t WHERE K = 5"},
      {"SELECT * FROM t WHERE U >= 899 ORDER BY U", "", {"U"}},
      {"SELECT * FROM t WHERE S = 'moved'"},
      {"SELECT * FROM t WHERE S = 'c1'"},
      {"SELECT * FROM t WHERE F > 20"},
      {"SELECT * FROM t WHERE ID BETWEEN 28 AND 46"},
  };
  EXPECT_EQ(RunOracle(Steps(queries, changes)), "");
}

// An UPDATE or DELETE whose WHERE an index serves reads the rows in the index's range,
// not the table, and changes each matching row once.
TEST(SQLKeySeek, ChangesReadOnlyTheirRange) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE big (ID AUTOINC, K INTEGER, G INTEGER, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX bk ON big (K)");
  for (int i = 0; i < 10; ++i)
    db.Exec("INSERT INTO big (K, G) VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ")");
  for (int n = 10; n < 2560; n *= 2) db.Exec("INSERT INTO big (K, G) SELECT K + " + std::to_string(n) + ", G FROM big");
  struct Case {
    const char* Sql;
    int Rows;
    std::int64_t MostEvaluated;
  };
  const Case cases[] = {
      {"UPDATE big SET G = G + 100 WHERE K = 2559", 1, 1},
      {"UPDATE big SET G = G + 100 WHERE ID = 1500", 1, 1},
      // The SET moves each row along the index that found it.
      {"UPDATE big SET K = K + 5000 WHERE K >= 100 AND K < 110", 10, 11},
      {"UPDATE big SET G = 7 WHERE K = -1", 0, 0},
      {"DELETE FROM big WHERE K = 2000", 1, 1},
      {"DELETE FROM big WHERE ID BETWEEN 20 AND 24", 5, 5},
      // No index serves G: every row is read.
      {"DELETE FROM big WHERE G = 3", 255, 2554},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQorQuery> q(db.Query(c.Sql));
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected, c.Rows) << c.Sql;
    EXPECT_LE(q->ConditionEvaluations, c.MostEvaluated) << c.Sql;
    EXPECT_GE(q->ConditionEvaluations, std::int64_t(c.Rows)) << c.Sql;
  }
  EXPECT_EQ(db.Rows("SELECT K, G FROM big WHERE K = 2559"), (std::vector<std::string>{"2559|109"}));
  // Of the moved rows, K 5103 had G = 3 and went with the last DELETE.
  EXPECT_EQ(db.Rows("SELECT K FROM big WHERE K >= 5100 AND K < 5110 ORDER BY K"),
            (std::vector<std::string>{"5100", "5101", "5102", "5104", "5105", "5106", "5107", "5108", "5109"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM big WHERE K >= 100 AND K < 110"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM big"), (std::vector<std::string>{"2299"}));
}

// INSERT … SELECT writes each row as SQLite does: NULLs, row identities that go on from
// the highest one, and an index on the target that finds the rows in its order after
// the insert.
TEST(SQLKeySeek, InsertSelectGivesSQLitesRows) {
  REQUIRE_TOOL("python3");
  const std::vector<Query> changes = {
      {"CREATE TABLE v (ID AUTOINC, K INTEGER, S STRING(8), F FLOAT, PRIMARY KEY (ID))",
       "CREATE TABLE v (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, S TEXT, F REAL)"},
      {"CREATE INDEX vk ON v (K)"},
      {"CREATE INDEX vs ON v (S, K)"},
      {"INSERT INTO v (K, S, F) SELECT K, S, F FROM t WHERE P < 80 ORDER BY P"},
      {"INSERT INTO v (K, S, F) SELECT K + 1000, S, F FROM t WHERE P >= 80 ORDER BY P"},
      {"INSERT INTO v (K, S) SELECT K, S FROM t WHERE K IS NULL ORDER BY P"},
      // The walk keeps the cursor's limits and its DISTINCT.
      {"INSERT INTO v (K, S) SELECT TOP 3 K, S FROM t WHERE P < 50 ORDER BY P DESC",
       "INSERT INTO v (K, S) SELECT K, S FROM t WHERE P < 50 ORDER BY P DESC LIMIT 3"},
      {"INSERT INTO v (S) SELECT DISTINCT S FROM t WHERE S IS NOT NULL ORDER BY S"},
  };
  const std::vector<Query> queries = {
      {"SELECT * FROM v ORDER BY ID", "", {"ID"}},
      {"SELECT * FROM v WHERE K > 5 ORDER BY K", "", {"K"}},
      {"SELECT * FROM v WHERE K >= 1000 ORDER BY K DESC", "", {"-K"}},
      {"SELECT * FROM v WHERE K = 7"},
      {"SELECT * FROM v WHERE K IS NULL"},
      {"SELECT * FROM v WHERE S = 'c1' ORDER BY K", "", {"K"}},
  };
  EXPECT_EQ(RunOracle(Steps(queries, changes)), "");
}

// Columns of the same type go into the target as they are stored, whatever the order of
// the target's fields and of the names; a text goes whole into a wider column and is cut
// after its third character, never inside one, into a narrower; NULLs of every type stay
// NULL, row identities go on from the highest, and the target's indexes find the rows.
TEST(SQLKeySeek, InsertSelectCopiesColumnsOfTheSameType) {
  REQUIRE_TOOL("python3");
  const std::vector<std::string> rows = {
      "1, -32768, CAST(500000 AS LARGEINT) * 10000, 'Ωμέγα東', 0.25, 40000",
      "2, 32767, -7, 'café', NULL, 65535",
      "3, NULL, NULL, NULL, -1.5, NULL",
      "4, 7, CAST(-2147483647 AS LARGEINT) * 1000000, '東京都渋谷区', 3.0, 0",
      "5, -1, 0, 'abcdef', 1e300, 1",
  };
  std::vector<Query> changes = {
      {"CREATE TABLE n (ID AUTOINC, A SMALLINT, B LARGEINT, S STRING(6), F FLOAT, W WORD, PRIMARY KEY (ID))",
       "CREATE TABLE n (ID INTEGER PRIMARY KEY, A INTEGER, B INTEGER, S TEXT, F REAL, W INTEGER)"},
      {"CREATE TABLE w (ID AUTOINC, S3 STRING(3), F FLOAT, B LARGEINT, X SMALLINT, S12 STRING(12), W WORD, "
       "PRIMARY KEY (ID))",
       "CREATE TABLE w (ID INTEGER PRIMARY KEY AUTOINCREMENT, S3 TEXT, F REAL, B INTEGER, X INTEGER, S12 TEXT, "
       "W INTEGER)"},
      {"CREATE INDEX wx ON w (X)"},
      {"CREATE INDEX ws ON w (S12)"},
  };
  for (const std::string& r : rows) changes.push_back({"INSERT INTO n (ID, A, B, S, F, W) VALUES (" + r + ")"});
  changes.push_back({"INSERT INTO w (W, S12, X, B, F) SELECT W, S, A, B, F FROM n ORDER BY ID"});
  changes.push_back({"INSERT INTO w (X, S3) SELECT A, S FROM n WHERE ID >= 2 ORDER BY ID DESC",
                     "INSERT INTO w (X, S3) SELECT A, substr(S, 1, 3) FROM n WHERE ID >= 2 ORDER BY ID DESC"});
  const std::vector<Query> queries = {
      {"SELECT * FROM w ORDER BY ID", "", {"ID"}},
      {"SELECT ID, X FROM w WHERE X >= -1 ORDER BY X", "", {"X"}},
      {"SELECT ID, S12 FROM w WHERE S12 = 'café'"},
      {"SELECT ID FROM w WHERE X IS NULL AND S12 IS NULL"},
      {"SELECT ID, S3 FROM w WHERE S3 IS NOT NULL ORDER BY S3", "", {"S3"}},
  };
  EXPECT_EQ(RunOracle(Steps(queries, changes)), "");
}

// A value that does not fit refuses the statement before any row is written, also where
// the other columns of the row are copied as they are stored.
TEST(SQLKeySeek, InsertSelectRefusedLeavesNothingOfCopiedColumns) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE src (K INTEGER, L LARGEINT, S STRING(6))");
  db.Exec("INSERT INTO src (K, L, S) VALUES (1, 5, 'Ωμέγα')");
  db.Exec("INSERT INTO src (K, L, S) VALUES (2, CAST(500000 AS LARGEINT) * 10000, 'b')");
  db.Exec("CREATE TABLE dst (K INTEGER, L INTEGER, S STRING(6))");
  db.Exec("CREATE INDEX dk ON dst (K)");
  EXPECT_ANY_THROW(db.Exec("INSERT INTO dst SELECT K, L, S FROM src"));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM dst"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM dst WHERE K = 1"), (std::vector<std::string>{"0"}));
  db.Exec("INSERT INTO dst SELECT K, L, S FROM src WHERE K = 1");
  EXPECT_EQ(db.Rows("SELECT K, L, S FROM dst WHERE K = 1"), (std::vector<std::string>{"1|5|Ωμέγα"}));
}

// MEMO and BLOB values travel whole, NULL stays NULL, and a value its column cannot hold
// refuses the whole statement: no row of it is written, the index included.
TEST(SQLKeySeek, InsertSelectCopiesLongValuesAndRefusesWhole) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE src (ID AUTOINC, N INTEGER, M MEMO, B BLOB, PRIMARY KEY (ID))");
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "Ωμέγα東京 " + std::to_string(i) + " ";
  db.Exec("INSERT INTO src (N, M) VALUES (1, '" + longText + "')");
  db.Exec("INSERT INTO src (N, M) VALUES (2, NULL)");
  db.Exec("INSERT INTO src (N, M) VALUES (70000, 'wide')");
  db.Exec("UPDATE src SET B = M WHERE N = 1");
  db.Exec("CREATE TABLE dst (ID AUTOINC, N INTEGER, M MEMO, B BLOB, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX dn ON dst (N)");
  db.Exec("INSERT INTO dst (N, M, B) SELECT N, M, B FROM src ORDER BY N");
  EXPECT_EQ(db.Rows("SELECT ID, N, M FROM dst ORDER BY ID"),
            (std::vector<std::string>{"1|1|" + longText, "2|2|-", "3|70000|wide"}));
  EXPECT_EQ(db.Rows("SELECT N FROM dst WHERE B IS NULL ORDER BY N"), (std::vector<std::string>{"2", "70000"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM dst WHERE N = 1 AND B IS NOT NULL"), (std::vector<std::string>{"1"}));
  // 70000 does not fit SMALLINT: nothing of the statement is written.
  db.Exec("CREATE TABLE narrow (ID AUTOINC, N SMALLINT, M MEMO, PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX nn ON narrow (N)");
  EXPECT_ANY_THROW(db.Exec("INSERT INTO narrow (N, M) SELECT N, M FROM src ORDER BY N"));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM narrow"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM narrow WHERE N = 1"), (std::vector<std::string>{"0"}));
  db.Exec("INSERT INTO narrow (N, M) SELECT N, M FROM src WHERE N < 100 ORDER BY N");
  EXPECT_EQ(db.Rows("SELECT ID, N FROM narrow WHERE N >= 1 ORDER BY N"), (std::vector<std::string>{"1|1", "2|2"}));
}

// INSERT … SELECT from another table writes the rows the SELECT shows, in its order and
// with its condition and TOP; from the table itself it copies the rows there were.
TEST(SQLKeySeek, InsertSelectWritesTheShownRows) {
  sqltest::SqlDb db;
  db.Exec("CREATE TABLE src (ID AUTOINC, K INTEGER, S STRING(10), PRIMARY KEY (ID))");
  db.Exec("CREATE INDEX sk ON src (K)");
  db.Exec("CREATE TABLE dst (K INTEGER, S STRING(10))");
  for (int i = 0; i < 50; ++i)
    db.Exec("INSERT INTO src (K, S) VALUES (" + std::to_string((i * 13) % 50) + ", 'r" + std::to_string(i) + "')");
  db.Exec("INSERT INTO dst SELECT K, S FROM src WHERE K >= 40");
  db.Exec("INSERT INTO dst SELECT TOP 3 K, S FROM src ORDER BY K");
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM dst"), (std::vector<std::string>{"13"}));
  EXPECT_EQ(db.Rows("SELECT K, S FROM dst WHERE K >= 40 ORDER BY K"),
            db.Rows("SELECT K, S FROM src WHERE K >= 40 ORDER BY K"));
  EXPECT_EQ(db.Rows("SELECT K FROM dst WHERE K < 40"), (std::vector<std::string>{"0", "1", "2"}));
  // From itself: each row once more, not the ones just written again.
  db.Exec("INSERT INTO src (K, S) SELECT K + 100, S FROM src");
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM src"), (std::vector<std::string>{"100"}));
  EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM src WHERE K >= 100"), (std::vector<std::string>{"50"}));
}

// Each statement opens the table anew and reads an index's array only when it uses it,
// checked against the hash the last save sealed the index file with. On a table whose
// arrays span many pages: lookups by key, by row identity and TOP over an index give
// SQLite's rows before and after inserts, updates along the index and deletes, each
// phase also from a process of its own (a statement both refuse ends the script).
TEST(SQLKeySeek, LookupsOnALargeTableGiveSQLitesRowsAfterWritesAndReopen) {
  REQUIRE_TOOL("python3");
  std::string json = "[";
  auto step = [&](const std::string& Ours, const std::string& Lite, bool IsQuery, const char* Order = nullptr) {
    json += std::string(json.size() > 1 ? "," : "") + "{\"ours\":" + Json(Ours) + ",\"lite\":" + Json(Lite);
    if (IsQuery) json += std::string(",\"query\":true,\"order\":[") + (Order ? Order : "") + "]";
    json += "}";
  };
  auto both = [&](const std::string& S) { step(S, S, false); };
  auto reopen = [&] { json += ",{\"ours\":\"SELECT * FROM gone\",\"lite\":\"SELECT * FROM gone\",\"refused\":true}"; };
  step("CREATE TABLE t (ID AUTOINC, K INTEGER, A STRING(255), B STRING(255), PRIMARY KEY (ID))",
       "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, A TEXT, B TEXT)", false);
  both("CREATE INDEX tk ON t (K)");
  both("CREATE INDEX ta ON t (A)");
  for (int i = 0; i < 16; ++i)
    both("INSERT INTO t (K, A, B) VALUES (" + std::to_string(i * 3) + ", 'a" + std::to_string(i % 5) + "', 'b" +
         std::to_string(i) + "')");
  // 16 rows doubled to 8,192: K = 3i plus a multiple of 48, each K once.
  for (int n = 16; n < 8192; n *= 2)
    both("INSERT INTO t (K, A, B) SELECT K + " + std::to_string(n * 3) + ", A, B FROM t");
  const std::vector<std::pair<std::string, std::string>> lookups = {
      {"SELECT * FROM t WHERE K = 16392", ""},
      {"SELECT * FROM t WHERE K = 24573", ""},
      {"SELECT * FROM t WHERE K = 24574", ""},
      {"SELECT * FROM t WHERE K >= 12000 AND K < 12030", "[\"K\",false]"},
      {"SELECT * FROM t WHERE ID = 4097", ""},
      {"SELECT * FROM t WHERE ID = 8192", ""},
      {"SELECT * FROM t WHERE ID BETWEEN 10 AND 14", ""},
      {"SELECT ID, K FROM t WHERE A = 'a3' AND K < 300", ""},
      {"SELECT TOP 10 * FROM t ORDER BY K|SELECT * FROM t ORDER BY K LIMIT 10", "[\"K\",false]"},
      {"SELECT TOP 10 * FROM t ORDER BY K DESC|SELECT * FROM t ORDER BY K DESC LIMIT 10", "[\"K\",true]"},
  };
  auto query = [&] {
    for (const auto& [text, order] : lookups) {
      const std::size_t bar = text.find('|');
      step(text.substr(0, bar), bar == std::string::npos ? text : text.substr(bar + 1), true,
           order.empty() ? nullptr : order.c_str());
    }
  };
  query();
  reopen();
  query();
  // Writes: a row that goes first in K's order, keys moved along the index, rows gone.
  both("INSERT INTO t (K, A, B) VALUES (-5, 'a9', 'first')");
  both("UPDATE t SET K = K + 1 WHERE K >= 12000 AND K < 12015");
  both("UPDATE t SET K = -K WHERE ID BETWEEN 4095 AND 4099");
  both("DELETE FROM t WHERE ID = 8192 OR K = 24573");
  both("DELETE FROM t WHERE K >= 3 AND K < 30");
  query();
  reopen();
  query();
  EXPECT_EQ(RunOracle(json + "]"), "");
}

}  // namespace sqlkeyseektest
