/*
 * Exercises the parsing of named SQL parameters and the values those parameters carry. ParseSQL
 * rewrites each recognised marker to a question mark and, when its flag is true, builds the
 * parameter list from the names. The later tests start from such a list, look parameters up by
 * name, carry values into another list and read a value back as raw native bytes through
 * GetDataSize and GetData.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/DB.h"

namespace {

std::vector<std::string> Names(const TParams& p) {
  std::vector<std::string> r;
  for (int i = 0; i < p.Count(); ++i) r.push_back(p[i]->Name);
  return r;
}

TEST(ParseSQLTest, FindsParametersOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"select * from T where ID = :ID", "select * from T where ID = ?", {"ID"}},
      {"insert into T values (:a,:b_2)", "insert into T values (?,?)", {"a", "b_2"}},
      {"where A = ':no' and B = \":no\" and C = :yes", "where A = ':no' and B = \":no\" and C = ?", {"yes"}},
      {"where A = 'it''s :no' or B=:x", "where A = 'it''s :no' or B=?", {"x"}},
      {"select [a:b] from t where x=:p", "select [a:b] from t where x=?", {"p"}},
      {"select 1 -- :no here\nwhere x=:p1", "select 1 -- :no here\nwhere x=?", {"p1"}},
      {"select /* :no\n:no */ :p2", "select /* :no\n:no */ ?", {"p2"}},
      {"where t = '12:30' and u = 12:30", "where t = '12:30' and u = 12:30", {}},
      {"select a::int, :\"My Param\" from t", "select a:int, ? from t", {"My Param"}},
      {"where a = :A or b = :a or c = :B", "where a = ? or b = ? or c = ?", {"A", "B"}},
      {"select ':unterminated", "select ':unterminated", {}},
      {"select /* open :no", "select /* open :no", {}},
      {"x = :", "x = :", {}},
      {"x = :\u00e4rger", "x = ?", {"\u00e4rger"}},
  };
  // Every text goes through ParseSQL and SQLParamNames, which must agree on the names. A repeated
  // name gives one parameter but a mark per use: :A, :a and :B become three question marks and the
  // list A, B, in the first spelling met. A double colon is an escape, so a::int comes out as
  // a:int.
  for (const Case& c : cases) {
    TParams p;
    EXPECT_EQ(p.ParseSQL(c.sql, true), c.text) << c.sql;
    EXPECT_EQ(Names(p), c.names) << c.sql;
    EXPECT_EQ(SQLParamNames(c.sql), c.names) << c.sql;
  }
}

TEST(ParseSQLTest, WithoutCreatingKeepsTheList) {
  TParams p;
  p.CreateParam(ftInteger, "keep", ptInput)->SetAsInteger(5);
  EXPECT_EQ(p.ParseSQL("x = :new and y = :keep", false), "x = ? and y = ?");
  EXPECT_EQ(Names(p), (std::vector<std::string>{"keep"}));
  // KEEP matches the existing parameter without regard to case, so its value 5 survives and the
  // new name is added behind it.
  p.ParseSQL("x = :new and y = :KEEP", true);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"keep", "new"}));
  EXPECT_EQ(p.ParamByName("keep")->AsInteger(), 5);
}

TEST(ParamsTest, LookupValuesAndAssignment) {
  TParams p;
  p.ParseSQL("where a = :A and b = :B", true);
  EXPECT_EQ(p.FindParam("c"), nullptr);
  try {
    p.ParamByName("C");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Parameter 'C' not found");
  }
  p.ParamByName("a")->SetAsString("x");
  p.ParamByName("b")->SetValue(Variant(12));
  EXPECT_EQ(p[1]->DataType(), ftInteger);
  EXPECT_TRUE(p[1]->Bound);

  // Values follow the names into a new list; a new name starts empty.
  TParams next;
  next.ParseSQL("where b = :B and c = :C", true);
  next.AssignValues(p);
  EXPECT_EQ(next.ParamByName("B")->AsInteger(), 12);
  EXPECT_TRUE(next.ParamByName("C")->IsNull());
  EXPECT_EQ(next.ParamByName("C")->DataType(), ftUnknown);

  TParams copy;
  copy.Assign(&p);
  EXPECT_TRUE(copy.IsEqual(p));
  // Changing the copy must leave p alone; if the two lists shared their parameters, they would
  // still compare equal.
  copy[0]->SetAsString("y");
  EXPECT_FALSE(copy.IsEqual(p));
}

TEST(ParamsTest, NativeDataOfEachType) {
  TParam p;
  struct Case {
    std::function<void()> set;
    int size;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {[&] { p.SetAsString("ab"); }, 3, {'a', 'b', 0}},
      {[&] { p.SetAsWideString(u"a"); }, 4, {'a', 0, 0, 0}},
      {[&] { p.SetAsSmallInt(-2); }, 2, {0xFE, 0xFF}},
      {[&] { p.SetAsInteger(0x01020304); }, 4, {4, 3, 2, 1}},
      {[&] { p.SetAsBoolean(true); }, 2, {1, 0}},
      {[&] { p.SetAsDate(EncodeDate(1, 1, 2)); }, 4, {2, 0, 0, 0}},
      {[&] { p.SetAsTime(EncodeTime(0, 0, 1, 0)); }, 4, {0xE8, 0x03, 0, 0}},
      {[&] { p.SetAsBlob(std::string("\x00\x01", 2)); }, 2, {0, 1}},
  };
  // The setters run on one shared p, so each case also switches its type. The size is asserted
  // first because the buffer is allocated from it. One second, for example, is 1000 ms, or 0x03E8,
  // stored low byte first as E8 03 00 00.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cases[i].set();
    ASSERT_EQ(p.GetDataSize(), cases[i].size) << i;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(cases[i].size));
    p.GetData(buf.data());
    EXPECT_EQ(buf, cases[i].bytes) << i;
  }
  p.SetAsDateTime(EncodeDate(1, 1, 1) - 0.5);  // before 1899 the time counts backwards
  double ms;
  p.GetData(&ms);
  // Day 1 counts as 86400000 ms and the half day adds 43200000 ms, although the date value itself
  // is negative.
  EXPECT_EQ(ms, 86400000.0 + 43200000.0);
  p.SetAsFloat(2.5);
  EXPECT_EQ(p.Text(), "2.5");
  // Clear drops the value but keeps the type.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.DataType(), ftFloat);
}

}  // namespace
