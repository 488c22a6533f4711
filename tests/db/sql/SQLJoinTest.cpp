// The join operator and the set operations, as operator trees built by hand over
// engine tables in a folder database and in MEMORY, against SQLite (Python's
// sqlite3) for the same data and query.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "tests/db/sql/ExprTestSupport.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/TestSupport.h"

using sqltest::NativeOf;
using sqltest::SqlDb;
using Rows = std::vector<std::string>;

namespace sqljointest {

std::string JsonText(const std::string& S) {
  std::string out = "\"";
  for (char c : S) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Rows Sorted(Rows R) {
  std::sort(R.begin(), R.end());
  return R;
}

// Field items "name" or "qualifier.name".
TETblFields Keys(const std::vector<std::string>& Names) {
  TETblFields f;
  for (const std::string& n : Names) {
    TETblSelectListItem item;
    const auto dot = n.find('.');
    item.Qualifier = dot == std::string::npos ? "" : n.substr(0, dot);
    item.FieldName = dot == std::string::npos ? n : n.substr(dot + 1);
    f.Add(item);
  }
  return f;
}

// Tables made the same in our engine (on disk or in MEMORY) and in SQLite; operator
// trees over them; their rows as "a|b" texts with NULL as "-".
struct Tables {
  SqlDb S;
  bool Memory = false;
  std::vector<std::string> Lite;  // SQLite's statements
  std::vector<exprtest::Parsed> Conditions;

  explicit Tables(bool InMemory) : Memory(InMemory) {}
  // In-memory tables outlive the database: each test drops its own.
  ~Tables() {
    for (const std::string& name : Names) {
      try {
        if (Memory) S.Exec("DROP TABLE MEMORY " + name);
      } catch (const std::exception&) {
      }
    }
  }
  std::vector<std::string> Names;

  // Columns: "name TYPE" with TYPE INTEGER or STRING(n); rows: SQL value lists.
  void Table(const std::string& Name, const std::vector<std::string>& Columns, const std::vector<std::string>& Values) {
    std::string ours, lite;
    for (const std::string& c : Columns) {
      ours += (ours.empty() ? "" : ", ") + c;
      const std::string type = c.substr(c.find(' ') + 1);
      lite += (lite.empty() ? "" : ", ") + c.substr(0, c.find(' ')) + (type == "INTEGER" ? " INTEGER" : " TEXT");
    }
    const std::string memory = Memory ? "MEMORY " : "";
    S.Exec("CREATE TABLE " + memory + Name + " (" + ours + ")");
    Names.push_back(Name);
    Lite.push_back("CREATE TABLE " + Name + " (" + lite + ")");
    for (const std::string& v : Values) {
      S.Exec("INSERT INTO " + memory + Name + " VALUES (" + v + ")");
      Lite.push_back("INSERT INTO " + Name + " VALUES (" + v + ")");
    }
  }
  std::unique_ptr<TQorAO> Base(const std::string& Name, const std::string& Alias = "") {
    return std::make_unique<TQorAOTable>(Name, Alias, S.Db.Name(), "", "", Memory, "");
  }
  std::unique_ptr<TETblExpression> Condition(const std::string& Text) {
    Conditions.push_back(exprtest::ParseCondition(Text));
    return std::move(Conditions.back().Expr);
  }
  std::unique_ptr<TETblExpression> Value(const std::string& Text) {
    Conditions.push_back(exprtest::ParseValue(Text));
    return std::move(Conditions.back().Expr);
  }
  // Opens Root as the cursor root with the select list "q.name, ..." and reads it.
  static Rows Run(TQorAO& Root, const std::vector<std::string>& Select) {
    Root.SetSelectList(Keys(Select).Items, false);
    Root.Open(true);
    return Read(Root);
  }
  static Rows Read(TQorAO& Root) {
    Rows out;
    for (Root.First(); !Root.Eof(); Root.Next()) {
      std::string row;
      for (std::int32_t k = 0; k < Root.Selected.Count; ++k) {
        TETblValue v;
        TETblValueGuard g(v);
        Root.GetFieldValue(v, Root.Selected.Items[std::size_t(k)], true);
        row += (k ? "|" : "") + (v.IsNull ? std::string("-") : GetValueAsString(v));
      }
      out.push_back(row);
    }
    return out;
  }
  // Our rows for a query, checked against SQLite's by Check (one oracle run).
  void Expect(const Rows& Ours, const std::string& Query) { Pending.emplace_back(Ours, Query); }
  std::vector<std::pair<Rows, std::string>> Pending;
  void Check() {
    std::string json = "[[";
    for (const std::string& s : Lite) json += JsonText(s) + ",";
    json += "\"SELECT 1\"],[";
    for (const auto& p : Pending) json += JsonText(p.second) + (&p == &Pending.back() ? "" : ",");
    json += "]]";
    testsupport::TempDir work;
    testsupport::WriteAll(work.path() / "steps.json", json);
    testsupport::WriteAll(work.path() / "run.py",
                          "import json, sqlite3, sys\n"
                          "setup, queries = json.load(open(sys.argv[1]))\n"
                          "c = sqlite3.connect(':memory:')\n"
                          "for s in setup: c.execute(s)\n"
                          "for q in queries:\n"
                          "    for r in c.execute(q):\n"
                          "        print('|'.join('-' if v is None else str(v) for v in r))\n"
                          "    print('=')\n");
    std::string out;
    const int rc = testsupport::Run(
        "python3 " + (work.path() / "run.py").string() + " " + (work.path() / "steps.json").string() + " 2>&1", &out);
    ASSERT_EQ(rc, 0) << out;
    std::vector<Rows> lite(1);
    std::size_t at = 0;
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end - at);
      if (line == "=") lite.emplace_back();
      else lite.back().push_back(line);
      at = end == std::string::npos ? out.size() : end + 1;
    }
    ASSERT_EQ(lite.size(), Pending.size() + 1) << out;
    for (std::size_t i = 0; i < Pending.size(); ++i)
      EXPECT_EQ(Sorted(Pending[i].first), Sorted(lite[i])) << Pending[i].second;
    Pending.clear();
  }
};

// Two left and three right rows with key 7, NULL keys on both sides, keys only one
// side has.
void KeyTables(Tables& T) {
  T.Table("a", {"k INTEGER", "x STRING(10)"}, {"7, 'a7'", "7, 'b7'", "1, 'a1'", "NULL, 'an'", "9, 'a9'", "3, 'a3'"});
  T.Table("b", {"k INTEGER", "y STRING(10)"},
          {"7, 'r7'", "3, 'r3'", "7, 's7'", "NULL, 'rn'", "7, 't7'", "5, 'r5'", "NULL, 'sn'"});
  T.Table("e", {"k INTEGER", "y STRING(10)"}, {});
}

// The SQL word of each kind of join.
const char* JoinWord(TJoinKind Kind) {
  switch (Kind) {
    case TJoinKind::Cross: return "CROSS";
    case TJoinKind::Inner: return "INNER";
    case TJoinKind::Left: return "LEFT";
    case TJoinKind::Right: return "RIGHT";
    case TJoinKind::Full: return "FULL";
  }
  return "";
}

constexpr TJoinKind EquiJoins[] = {TJoinKind::Inner, TJoinKind::Left, TJoinKind::Right, TJoinKind::Full};

class JoinOnDisk : public ::testing::TestWithParam<bool> {};

TEST_P(JoinOnDisk, EveryKindGivesSQLitesRows) {
  REQUIRE_TOOL("python3");
  Tables t(GetParam());
  KeyTables(t);
  for (TJoinKind kind : {TJoinKind::Cross, TJoinKind::Inner, TJoinKind::Left, TJoinKind::Right, TJoinKind::Full})
    for (const auto& [left, right] : {std::pair{"a", "b"}, std::pair{"a", "e"}, std::pair{"e", "a"}}) {
      SCOPED_TRACE(std::string(JoinWord(kind)) + " " + left + " " + right);
      const bool keyed = kind != TJoinKind::Cross;
      const TETblFields lk = Keys({std::string(left) + ".k"}), rk = Keys({std::string(right) + ".k"});
      TQorAOJoin join(t.Base(left), t.Base(right), kind, false, keyed ? &rk : nullptr, keyed ? &lk : nullptr);
      const std::string on = keyed ? std::string(" ON ") + left + ".k = " + right + ".k" : "";
      const std::string sql = std::string("SELECT ") + left + ".k, " + left + "." + (left[0] == 'a' ? "x" : "y") +
          ", " + right + ".k, " + right + "." + (right[0] == 'a' ? "x" : "y") + " FROM " + left + " " + JoinWord(kind) +
          " JOIN " + right + on;
      const Rows ours = Tables::Run(join,
                                    {std::string(left) + ".k", left[0] == 'a' ? "x" : std::string(left) + ".y",
                                     std::string(right) + ".k", right[0] == 'a' ? "x" : std::string(right) + ".y"});
      t.Expect(ours, sql);
      if (kind == TJoinKind::Inner && right[0] == 'b') {
        EXPECT_EQ(std::count_if(ours.begin(), ours.end(), [](const std::string& R) { return R.rfind("7|", 0) == 0; }),
                  6);
      }
    }
  t.Check();
}

TEST_P(JoinOnDisk, TwoColumnKeysNaturalAndNestedJoins) {
  REQUIRE_TOOL("python3");
  Tables t(GetParam());
  t.Table("p", {"g INTEGER", "h STRING(5)", "v INTEGER"},
          {"1, 'x', 10", "1, 'y', 11", "2, 'x', 12", "1, 'x', 13", "NULL, 'x', 14", "2, NULL, 15"});
  t.Table("q", {"g INTEGER", "h STRING(5)", "w INTEGER"},
          {"1, 'x', 20", "2, 'x', 21", "2, 'y', 22", "1, 'x', 23", "NULL, 'x', 24", "2, NULL, 25"});
  t.Table("r", {"w INTEGER", "z STRING(5)"}, {"20, 'z20'", "22, 'z22'", "23, 'z23'", "99, 'z99'"});
  for (TJoinKind kind : EquiJoins) {
    SCOPED_TRACE(JoinWord(kind));
    const TETblFields lk = Keys({"p.g", "p.h"}), rk = Keys({"q.g", "q.h"});
    TQorAOJoin join(t.Base("p"), t.Base("q"), kind, false, &rk, &lk);
    t.Expect(Tables::Run(join, {"v", "w"}),
             std::string("SELECT v, w FROM p ") + JoinWord(kind) + " JOIN q ON p.g = q.g AND p.h = q.h");
    // NATURAL pairs g and h the same way; they stay nameable without qualifier.
    TQorAOJoin natural(t.Base("p"), t.Base("q"), kind, true, nullptr, nullptr);
    t.Expect(Tables::Run(natural, {"g", "h", "v", "w"}),
             std::string("SELECT p.g, p.h, v, w FROM p NATURAL ") + JoinWord(kind) + " JOIN q");
  }
  // A join as the input of another: (p JOIN q) LEFT JOIN r on q's w.
  const TETblFields lk = Keys({"p.g", "p.h"}), rk = Keys({"q.g", "q.h"});
  auto inner = std::make_unique<TQorAOJoin>(t.Base("p"), t.Base("q"), TJoinKind::Inner, false, &rk, &lk);
  const TETblFields lw = Keys({"q.w"}), rw = Keys({"r.w"});
  TQorAOJoin outer(std::move(inner), t.Base("r"), TJoinKind::Left, false, &rw, &lw);
  t.Expect(Tables::Run(outer, {"v", "q.w", "z"}),
           "SELECT v, q.w, z FROM p JOIN q ON p.g = q.g AND p.h = q.h LEFT JOIN r ON q.w = r.w");
  t.Check();
}

// The rest of an outer join's ON decides matching; a WHERE part filters afterwards.
TEST_P(JoinOnDisk, RestOfOnDecidesMatchingWhereFiltersAfter) {
  REQUIRE_TOOL("python3");
  Tables t(GetParam());
  t.Table("a", {"k INTEGER", "n STRING(5)"}, {"1, 'one'", "2, 'two'", "3, 'three'"});
  t.Table("b", {"k INTEGER", "x INTEGER"}, {"1, 3", "2, 8", "2, 4", "4, 9"});
  const TETblFields lk = Keys({"a.k"}), rk = Keys({"b.k"});
  for (TJoinKind kind : EquiJoins) {
    SCOPED_TRACE(JoinWord(kind));
    const std::string from = std::string(" FROM a ") + JoinWord(kind) + " JOIN b ON a.k = b.k AND b.x > 5";
    TQorAOJoin join(t.Base("a"), t.Base("b"), kind, false, &rk, &lk);
    join.SetJoinCondition(t.Condition("b.x > 5"));
    t.Expect(Tables::Run(join, {"n", "x"}), "SELECT n, x" + from);
    // The row of 'one', whose only partner has x = 3, is kept padded, then the WHERE
    // part removes the padded rows.
    TQorAOJoin filtered(t.Base("a"), t.Base("b"), kind, false, &rk, &lk);
    filtered.SetJoinCondition(t.Condition("b.x > 5"));
    filtered.SetCondition(t.Condition("b.x IS NOT NULL OR a.k = 1"));
    t.Expect(Tables::Run(filtered, {"n", "x"}), "SELECT n, x" + from + " WHERE b.x IS NOT NULL OR a.k = 1");
  }
  t.Check();
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, JoinOnDisk, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Memory" : "Disk"; });

TEST(SQLJoin, ConditionsOnOneOperatorAreJoinedByAnd) {
  Tables t(false);
  t.Table("a", {"k INTEGER", "n INTEGER"}, {"1, 10", "2, 20", "3, 30", "4, 40"});
  TQorAOJoin join(t.Base("a", "p"), t.Base("a", "c"), TJoinKind::Cross, false, nullptr, nullptr);
  join.SetCondition(t.Condition("p.k = c.k"));
  join.SetCondition(t.Condition("p.n > 15"));
  join.SetCondition(t.Condition("c.n < 40"));
  EXPECT_EQ(Sorted(Tables::Run(join, {"p.k", "c.n"})), (Rows{"2|20", "3|30"}));
}

TEST(SQLJoin, NamesAmbiguityAndUsingColumns) {
  Tables t(true);
  t.Table("a", {"ID INTEGER", "s STRING(5)"}, {"1, 'a'", "2, 'b'"});
  t.Table("b", {"ID INTEGER", "u STRING(5)"}, {"1, 'x'", "3, 'y'"});
  t.Table("c", {"ID INTEGER"}, {"1", "2"});
  // Three columns ID: ID, ID_1, ID_12.
  const TETblFields lk = Keys({"a.ID"}), rk = Keys({"b.ID"});
  auto ab = std::make_unique<TQorAOJoin>(t.Base("a"), t.Base("b"), TJoinKind::Full, false, &rk, &lk);
  TQorAOJoin abc(std::move(ab), t.Base("c"), TJoinKind::Cross, false, nullptr, nullptr);
  std::vector<std::string> names;
  for (const TETblFieldLink& l : abc.Fields) names.push_back(l.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "s", "ID_1", "u", "ID_12"}));
  // An unqualified name both inputs have is ambiguous, in the select list and in a
  // condition.
  EXPECT_EQ(sqltest::ErrorOf([&] {
              abc.SetSelectList({{"", false, "ID", false, nullptr, ""}}, false);
            }),
            "1054|Ambiguous field reference to 'ID' - Native error: 01054");
  EXPECT_EQ(NativeOf([&] { t.Condition("ID > 1")->Bind(&abc); }), 1054);
  EXPECT_EQ(Sorted(Tables::Run(abc, {"b.ID", "c.ID", "s"})),
            (Rows{"-|1|b", "-|2|b", "1|1|a", "1|2|a", "3|1|-", "3|2|-"}));
  // A USING column is the left one (a FULL join pads it NULL where only the right
  // side has the key; SQLite would give the other side's value there).
  TQorAOJoin usingJoin(t.Base("a"), t.Base("b"), TJoinKind::Full, false, &rk, &lk);
  usingJoin.SetUsingColumns({"ID"});
  EXPECT_EQ(Sorted(Tables::Run(usingJoin, {"ID", "s", "u"})), (Rows{"-|-|y", "1|a|x", "2|b|-"}));
}

// TOP 5, 3 without a sort keeps the third to seventh rows that pass, and the limits
// are not applied a second time by a cursor on the result.
TEST(SQLJoin, RowLimitsApplyWhileWalking) {
  Tables t(false);
  t.Table("a", {"k INTEGER"}, {"1", "2", "3"});
  t.Table("b", {"j INTEGER"}, {"1", "2", "3", "4"});
  TQorAOJoin join(t.Base("a"), t.Base("b"), TJoinKind::Cross, false, nullptr, nullptr);
  join.SetCondition(t.Condition("j <> 2"));
  join.SetLimits(3, 5);
  const Rows rows = Tables::Run(join, {"k", "j"});
  EXPECT_EQ(rows, (Rows{"1|4", "2|1", "2|3", "2|4", "3|1"}));
  EXPECT_EQ(join.FirstRow, -1);
  EXPECT_EQ(join.MaxRows, -1);
  EXPECT_EQ(join.GetResultTable()->RecordCount(), 5);
  // The inputs are gone once the rows are written.
  EXPECT_EQ(join.LeftInput, nullptr);
  EXPECT_EQ(join.RightInput, nullptr);
}

TEST(SQLJoin, ErrorCodes) {
  Tables t(false);
  t.Table("a", {"k INTEGER", "s STRING(5)", "m MEMO", "t LOGICAL"}, {"1, 'x', 'm', NULL"});
  t.Table("b", {"k INTEGER", "d DATE", "m MEMO"}, {"1, NULL, 'm'"});
  auto make = [&](TJoinKind Kind, bool Natural, const std::vector<std::string>& L, const std::vector<std::string>& R) {
    const TETblFields lk = Keys(L), rk = Keys(R);
    return std::make_unique<TQorAOJoin>(t.Base("a"), t.Base("b"), Kind, Natural, &rk, &lk);
  };
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.k"}, {}); }), 6);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.nothing"}, {"b.k"}); }), 20);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.k"}, {"b.nothing"}); }), 21);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {}, {}); }), 22);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.k"}, {"a.s"}); }), 27);
  {
    // NATURAL without common names; here a and c share none.
    t.Table("c", {"z INTEGER"}, {"1"});
    EXPECT_EQ(NativeOf([&] { TQorAOJoin(t.Base("a"), t.Base("c"), TJoinKind::Inner, true, nullptr, nullptr); }), 22);
  }
  // Keys without a common type (Boolean with Date); keys no index may use.
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.t"}, {"b.d"}); }), 26);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Inner, false, {"a.m"}, {"b.m"}); }), 29);
  EXPECT_EQ(NativeOf([&] { make(TJoinKind::Left, false, {"a.m"}, {"b.k"}); }), 29);
  // A condition that is not Boolean, and one that fails in mid-walk: nothing leaks.
  EXPECT_EQ(NativeOf([&] {
              auto j = make(TJoinKind::Cross, false, {}, {});
              j->SetCondition(t.Value("a.k + 1"));
              Tables::Run(*j, {"a.k"});
            }),
            47);
  EXPECT_EQ(NativeOf([&] {
              auto j = make(TJoinKind::Left, false, {"a.k"}, {"b.k"});
              j->SetJoinCondition(t.Value("a.k"));
              Tables::Run(*j, {"a.k"});
            }),
            47);
}

// INTERSECT ALL and EXCEPT ALL count copies; paired columns of different types are
// carried in their common type.
TEST(SQLJoin, SetOperationMultiplicitiesAndTypes) {
  SqlDb s;
  s.Exec("CREATE TABLE l (v INTEGER, t STRING(5), f FLOAT, m MEMO)");
  s.Exec("CREATE TABLE r (v INTEGER, t STRING(5), n SMALLINT, m MEMO)");
  for (const char* v : {"1, 'a', 1.5, 'x'", "2, 'b', 2, 'y'", "2, 'b', 2, 'y'", "2, 'b', 2, 'y'",
                        "NULL, NULL, NULL, NULL", "NULL, NULL, NULL, NULL"})
    s.Exec(std::string("INSERT INTO l VALUES (") + v + ")");
  for (const char* v : {"2, 'b', 2, 'y'", "2, 'b', 2, 'y'", "3, 'c', 3, 'z'", "NULL, NULL, NULL, NULL"})
    s.Exec(std::string("INSERT INTO r VALUES (") + v + ")");
  struct Case {
    const char* Sql;
    Rows Expected;
  } cases[] = {
      {"SELECT v FROM l INTERSECT ALL SELECT v FROM r", {"-", "2", "2"}},
      {"SELECT v FROM l INTERSECT SELECT v FROM r", {"-", "2"}},
      {"SELECT v FROM l EXCEPT ALL SELECT v FROM r", {"-", "1", "2"}},
      {"SELECT v FROM l EXCEPT SELECT v FROM r", {"1"}},
      {"SELECT v FROM r EXCEPT ALL SELECT v FROM l", {"3"}},
      {"SELECT v FROM l WHERE v > 5 INTERSECT ALL SELECT v FROM r", {}},
      {"SELECT v FROM l EXCEPT ALL SELECT v FROM r WHERE v > 5", {"-", "-", "1", "2", "2", "2"}},
      {"SELECT v FROM l UNION SELECT v FROM r", {"-", "1", "2", "3"}},
      {"SELECT v FROM l UNION ALL SELECT v FROM r WHERE v = 3", {"-", "-", "1", "2", "2", "2", "3"}},
      // Float with SmallInt, Integer with SmallInt, String with Integer.
      {"SELECT f FROM l UNION SELECT n FROM r", {"-", "1.5", "2", "3"}},
      {"SELECT v FROM l INTERSECT SELECT n FROM r", {"-", "2"}},
      {"SELECT t FROM l UNION SELECT v FROM r", {"-", "2", "3", "a", "b"}},
      // CORRESPONDING pairs by name, in the left side's order; BY names the pairs.
      {"SELECT t, v FROM l UNION ALL CORRESPONDING SELECT n, v FROM r WHERE v = 3",
       {"-", "-", "1", "2", "2", "2", "3"}},
      {"SELECT v, t FROM l INTERSECT CORRESPONDING SELECT t, n, v FROM r", {"-|-", "2|b"}},
      {"SELECT v, t FROM l EXCEPT ALL CORRESPONDING BY (t) SELECT t, n FROM r", {"-", "a", "b"}},
      // Memos need no index for UNION ALL.
      {"SELECT m FROM l WHERE v = 1 UNION ALL SELECT m FROM r WHERE v = 3", {"x", "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(s.Rows(c.Sql)), c.Expected) << c.Sql;
  EXPECT_EQ(sqltest::ErrorOf([&] { s.Rows("SELECT m FROM l UNION SELECT m FROM r"); }),
            "39|Invalid type - compare is not supported. Field1 = 'm', Field2 = 'm'. - Native error: 00039");
  EXPECT_EQ(sqltest::ErrorOf([&] { s.Rows("SELECT m FROM l UNION ALL SELECT v FROM r"); }),
            "38|Invalid type cast. Field1 = 'm', Field2 = 'v'. - Native error: 00038");
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT v FROM l UNION CORRESPONDING SELECT n FROM r"); }), 36);
}

}  // namespace sqljointest

namespace sqljointest {

// SELECTs with joins planned from their text give SQLite's rows.
TEST(SQLJoinPlan, JoinsFromTextGiveSQLitesRows) {
  REQUIRE_TOOL("python3");
  Tables t(false);
  t.Table("a", {"k INTEGER", "x STRING(10)"},
          {"7, 'a7'", "7, 'b7'", "1, 'a1'", "NULL, 'an'", "9, 'a9'", "3, 'a3'", "5, 'a5'"});
  t.Table("b", {"k INTEGER", "y STRING(10)", "n INTEGER"},
          {"7, 'r7', 1", "3, 'r3', 8", "7, 's7', 6", "NULL, 'rn', 2", "7, 't7', NULL", "5, 'r5', 3", "4, 'r4', 9"});
  t.Table("c", {"n INTEGER", "z STRING(10)"}, {"1, 'z1'", "6, 'z6'", "6, 'w6'", "9, 'z9'", "NULL, 'zn'"});
  std::vector<std::string> queries = {
      "SELECT a.k, x, b.k, y FROM a, b WHERE a.k = b.k",
      "SELECT a.k, x, y FROM a, b WHERE b.k = a.k AND n > 4",
      "SELECT x, y FROM a, b WHERE a.k < b.k",
      "SELECT x, y, z FROM a, b, c WHERE a.k = b.k AND b.n = c.n",
      "SELECT DISTINCT a.k FROM a, b WHERE a.k = b.k",
      "SELECT x, y, z FROM a JOIN b ON a.k = b.k LEFT JOIN c ON b.n = c.n",
      "SELECT x, y, z FROM a JOIN b ON a.k = b.k FULL JOIN c ON c.n = b.n",
      "SELECT a.k, COUNT(*) AS c, SUM(n) AS s, COUNT(y) AS m FROM a LEFT JOIN b ON a.k = b.k GROUP BY a.k",
      "SELECT x || y AS xy FROM a JOIN b ON a.k = b.k",
      "SELECT x, y FROM a CROSS JOIN b WHERE n = 9",
  };
  for (const char* kind : {"INNER", "LEFT", "RIGHT", "FULL"}) {
    const std::string j = std::string(" ") + kind + " JOIN ";
    queries.push_back("SELECT x, y, n FROM a" + j + "b ON a.k = b.k");
    queries.push_back("SELECT x, y, n FROM a" + j + "b ON a.k = b.k AND b.n > 5");
    queries.push_back("SELECT x, y, n FROM a" + j + "b ON a.k = b.k AND a.x <> 'a7'");
    queries.push_back("SELECT x, y, n FROM a" + j + "b ON a.k = b.k WHERE n IS NULL OR n > 5");
    queries.push_back("SELECT x, y FROM a" + j + "b USING (k)");
    queries.push_back("SELECT x, y FROM a NATURAL" + j + "b");
    queries.push_back("SELECT x, y FROM a" + j + "b ON b.n > a.k");
    queries.push_back("SELECT y, z FROM b" + j + "c USING (n)");
  }
  for (const std::string& q : queries) t.Expect(t.S.Rows(q), q);
  t.Check();
  // ORDER BY over a join orders by the join's own columns, also renamed ones.
  EXPECT_EQ(t.S.Rows("SELECT b.k, a.k FROM a JOIN b ON a.k = b.k WHERE x = 'a3' OR y = 'r5' ORDER BY b.k DESC"),
            (Rows{"5|5", "3|3"}));
  EXPECT_EQ(t.S.Rows("SELECT TOP 2, 2 y FROM a JOIN b USING (k) ORDER BY y"), (Rows{"r5", "r7"}));
}

// WHERE filters an outer join's rows after padding, whatever the shape of the tree:
// an equality between the two tables of an inner join that an outer join pads is
// unknown on a padded row, so WHERE drops that row.
TEST(SQLJoinPlan, WhereFiltersPaddedRowsOfNestedJoins) {
  REQUIRE_TOOL("python3");
  Tables t(false);
  t.Table("a", {"aid INTEGER", "artist INTEGER", "active INTEGER"}, {"1, 1, 1", "2, 2, 1", "3, 3, 0", "4, NULL, 1"});
  t.Table("r", {"rid INTEGER", "live INTEGER"}, {"1, 1", "2, 0", "3, 0", "5, 1"});
  t.Table("tr", {"tid INTEGER", "artist INTEGER"}, {"1, 1", "2, 2", "3, 3", "4, 4", "5, NULL", "6, 1"});
  t.Table("x", {"xid INTEGER"}, {"1", "3", "4"});
  const std::string ar = "(a INNER JOIN r ON a.artist = r.rid)";
  const char* const wheres[] = {"live = active", "a.active = r.live AND tr.tid > 1", "live = active OR tr.tid = 4",
                                "r.live IS NULL"};
  for (const char* w : wheres) {
    const std::string where = std::string(" WHERE ") + w;
    for (const char* kind : {"INNER", "LEFT", "RIGHT", "FULL"}) {
      const std::string j = std::string(" ") + kind + " JOIN ";
      // The inner join on the left of the outer one, then on its right.
      for (const std::string& q : {"SELECT tr.tid, a.aid, r.rid FROM " + ar + j + "tr ON tr.artist = a.artist" + where,
                                   "SELECT tr.tid, a.aid, r.rid FROM tr" + j + ar + " ON tr.artist = a.artist" + where,
                                   // Three levels: the inner join under an outer join under another.
                                   "SELECT tr.tid, a.aid, r.rid, xid FROM (" + ar + j +
                                       "tr ON tr.artist = a.artist) LEFT JOIN x ON xid = "
                                       "a.aid" +
                                       where})
        t.Expect(t.S.Rows(q), q);
    }
  }
  // An inner join over an outer one may still take WHERE's equality as its key.
  const std::string over =
      "SELECT tr.tid, a.aid, r.rid FROM (tr LEFT JOIN a ON tr.artist = a.artist) INNER JOIN r "
      "ON r.rid = tr.tid WHERE r.live = a.active";
  t.Expect(t.S.Rows(over), over);
  t.Check();
}

TEST(SQLJoinPlan, AmbiguousNamesAndBadJoins) {
  Tables t(false);
  t.Table("a", {"k INTEGER", "x STRING(10)"}, {"1, 'a'"});
  t.Table("b", {"k INTEGER", "x STRING(10)"}, {"1, 'b'"});
  for (const char* q : {"SELECT k FROM a JOIN b ON a.k = b.k", "SELECT a.k FROM a, b WHERE k > 0",
                        "SELECT a.k FROM a JOIN b ON a.k = b.k AND x = 'a'",
                        "SELECT a.k FROM a LEFT JOIN b ON a.k = b.k AND x = 'a'", "SELECT a.k FROM a, b WHERE k = k"})
    EXPECT_EQ(NativeOf([&] { t.S.Rows(q); }), 1054) << q;
  EXPECT_EQ(t.S.Rows("SELECT k, a.x, b.x FROM a JOIN b USING (k)"), Rows{"1|a|b"});
  // NATURAL pairs every common name, here k and x.
  EXPECT_EQ(t.S.Rows("SELECT k, a.x, b.x FROM a NATURAL LEFT JOIN b"), Rows{"1|a|-"});
  EXPECT_EQ(t.S.Rows("SELECT * FROM a JOIN b USING (k)"), Rows{"1|a|1|b"});
  // Over a join a column may be selected twice (over one table that is refused, 33).
  EXPECT_EQ(t.S.Rows("SELECT a.x AS p, b.x, a.x AS q FROM a JOIN b ON a.k = b.k"), Rows{"a|b|a"});
  EXPECT_EQ(NativeOf([&] { t.S.Rows("SELECT a.x AS p, a.x AS q FROM a"); }), 33);
  EXPECT_EQ(NativeOf([&] { t.S.Rows("SELECT a.k FROM a JOIN b USING (nothing)"); }), 20);
  EXPECT_EQ(NativeOf([&] { t.S.Rows("SELECT a.k FROM a JOIN b ON a.k = b.nothing"); }), 2108);
  t.Table("c", {"z INTEGER"}, {"1"});
  EXPECT_EQ(NativeOf([&] { t.S.Rows("SELECT z FROM a NATURAL JOIN c"); }), 22);
}

}  // namespace sqljointest

namespace sqljointest {

// A tree materialised into a named table: the selected columns under their output
// names; a failure in mid-walk leaves the rows written so far, and nothing leaks.
TEST(SQLMaterialize, IntoTargetKeepsTheRowsWrittenBeforeAFailure) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "MEMORY" : "disk");
    Tables t(memory);
    t.Table("a", {"k INTEGER", "s STRING(5)"}, {"1, '10'", "2, '20'", "3, 'z'", "4, '40'"});
    t.Table("b", {"j INTEGER"}, {"7"});
    auto join = [&] {
      auto j = std::make_unique<TQorAOJoin>(t.Base("a"), t.Base("b"), TJoinKind::Cross, false, nullptr, nullptr);
      j->SetIntoTarget(memory, "target", "", memory ? "" : t.S.Db.Name());
      j->SetSelectList({{"", false, "j", false, nullptr, "jj"}, {"", false, "k", false, nullptr, ""}}, false);
      return j;
    };
    auto whole = join();
    whole->Open(true);
    whole.reset();
    const std::string from = memory ? " FROM MEMORY target" : " FROM target";
    EXPECT_EQ(t.S.Rows("SELECT jj, k" + from), (Rows{"7|1", "7|2", "7|3", "7|4"}));
    auto failing = join();
    failing->SetCondition(t.Condition("CAST(s AS INTEGER) > 0"));
    EXPECT_EQ(NativeOf([&] { failing->Open(true); }), 2093);
    failing.reset();
    EXPECT_EQ(t.S.Rows("SELECT *" + from), (Rows{"7|1", "7|2"}));
    if (memory) t.S.Exec("DROP TABLE MEMORY target");
  }
}

// Values arrive in the declared types of their columns, whatever type the
// expression's value had.
TEST(SQLMaterialize, ColumnsHaveTheirDeclaredTypes) {
  SqlDb s;
  s.Exec("CREATE TABLE g (k INTEGER, n SMALLINT, t STRING(4))");
  s.Exec("INSERT INTO g VALUES (1, 2, 'ab')");
  s.Exec("INSERT INTO g VALUES (1, 3, 'cd')");
  std::unique_ptr<TQorQuery> q(s.Query("SELECT k, SUM(n) AS total, MAX(t) || 'x' AS m FROM g GROUP BY k"));
  q->Open();
  ASSERT_EQ(q->Fields().Count(), 3);
  EXPECT_EQ(q->Fields()[1]->DataType(), ftLargeint);
  EXPECT_EQ(q->Fields()[2]->DataType(), ftString);
  EXPECT_EQ(SqlDb::RowsOf(*q), Rows{"1|5|cdx"});
}

TEST(SQLMaterialize, SetAndGroupingCodes) {
  Tables t(false);
  t.Table("m", {"k INTEGER", "b MEMO"}, {"1, 'x'"});
  const std::vector<std::string> none;
  EXPECT_EQ(NativeOf([&] { TQorAOUnion(t.Base("m"), t.Base("m", "n"), 0, true, true, &none); }), 37);
  TETblFields byMemo = Keys({"b"});
  EXPECT_EQ(NativeOf([&] { TQorAOGroupBy(t.Base("m"), &byMemo); }), 52);
}

}  // namespace sqljointest

namespace sqljointest {

// Random small tables with many equal and NULL keys: every join kind on one and two
// keys, with ON rests on either side and WHERE parts, against SQLite.
TEST(SQLJoinPlan, RandomTablesGiveSQLitesRows) {
  REQUIRE_TOOL("python3");
  std::mt19937 random(29);
  auto value = [&] {
    const int v = int(random() % 5);
    return v == 4 ? std::string("NULL") : std::to_string(v);
  };
  Tables t(false);
  for (const char* name : {"a", "b", "c"}) {
    std::vector<std::string> rows;
    const int n = name[0] == 'c' ? 6 : 14;
    for (int i = 0; i < n; ++i) rows.push_back(value() + ", " + value() + ", " + value());
    const std::string v(1, char(name[0] - 'a' + 'u'));
    t.Table(name, {"k1 INTEGER", "k2 INTEGER", v + " INTEGER"}, rows);
  }
  t.Table("z", {"k1 INTEGER", "k2 INTEGER", "w INTEGER"}, {});
  const char* kinds[] = {"INNER", "LEFT", "RIGHT", "FULL"};
  const char* rests[] = {"", " AND b.v > 1", " AND a.u < 2", " AND a.u <> b.v"};
  const char* wheres[] = {"", " WHERE b.v IS NULL", " WHERE a.u > 0 OR b.v > 2"};
  const char* keys[] = {"a.k1 = b.k1", "a.k1 = b.k1 AND b.k2 = a.k2"};
  std::vector<std::string> queries;
  for (int i = 0; i < 40; ++i) {
    const std::string kind = kinds[random() % 4];
    const std::string right = random() % 6 == 0 ? "z" : "b";
    std::string on = std::string(keys[random() % 2]) + rests[random() % 4];
    std::string where = wheres[random() % 3];
    if (right == "z") {
      for (std::string* s : {&on, &where})
        for (std::size_t at; (at = s->find("b.")) != std::string::npos;) s->replace(at, 2, "z.");
      for (std::size_t at; (at = where.find("z.v")) != std::string::npos;) where.replace(at, 3, "z.w");
      for (std::size_t at; (at = on.find("z.v")) != std::string::npos;) on.replace(at, 3, "z.w");
    }
    const std::string last = right == "z" ? "w" : "v";
    queries.push_back("SELECT a.k1, a.k2, u, " + right + ".k1, " + right + ".k2, " + last + " FROM a " + kind +
                      " JOIN " + right + " ON " + on + where);
  }
  // Three inputs, the second join over the first.
  for (const char* k1 : kinds)
    for (const char* k2 : kinds)
      queries.push_back(std::string("SELECT u, v, w FROM a ") + k1 + " JOIN b ON a.k1 = b.k1 " + k2 +
                        " JOIN c ON c.k2 = b.k2 AND c.w <> a.u");
  for (const std::string& q : queries) t.Expect(t.S.Rows(q), q);
  t.Check();
}

}  // namespace sqljointest

namespace sqljointest {

// A join reads an operator that is not a base table (here a grouping) in the order of
// its keys.
TEST(SQLJoin, GroupingAsJoinInput) {
  REQUIRE_TOOL("python3");
  Tables t(false);
  t.Table("a", {"k INTEGER"}, {"5", "1", "3", "NULL", "3"});
  t.Table("c", {"k INTEGER", "z STRING(5)"}, {"3, 'c3'", "2, 'c2'", "9, 'c9'", "1, 'c1'", "3, 'd3'", "NULL, 'n'"});
  const TETblFields rk = Keys({"c.k"});
  auto groups = std::make_unique<TQorAOGroupBy>(t.Base("c"), &rk);
  groups->SetSelectList({{"c", false, "k", false, nullptr, ""}}, false);
  const TETblFields gk = Keys({"c.k"}), ak = Keys({"a.k"});
  TQorAOJoin grouped(t.Base("a"), std::move(groups), TJoinKind::Right, false, &gk, &ak);
  t.Expect(Tables::Run(grouped, {"a.k", "c.k"}),
           "SELECT a.k, g.k FROM a RIGHT JOIN (SELECT k FROM c GROUP BY k) g ON a.k = g.k");
  t.Check();
}

}  // namespace sqljointest
