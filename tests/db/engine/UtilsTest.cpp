// Field lists and indexable types.
#include <gtest/gtest.h>

#include "db/engine/QorTable_Utils.h"

namespace {

// Runs SplitFieldList on a fresh list and copies the names into a vector, so that a case compares
// in one step. The returned count goes out separately because it is checked against the number of
// names.
std::vector<std::string> Split(const std::string& Text, std::int32_t* Count = nullptr) {
  TStringList list;
  std::int32_t n = SplitFieldList(Text, list);
  if (Count) *Count = n;
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
  return out;
}

}  // namespace

TEST(SplitFieldList, NamesBetweenSeparators) {
  struct Case {
    const char* Text;
    std::vector<std::string> Names;
  } cases[] = {
      {"Name; Date", {"Name", "Date"}},       {"A,,B", {"A", "B"}}, {";A", {"", "A"}}, {"A;", {"A"}},
      {"  Two Words ,x", {"Two Words", "x"}}, {"One", {"One"}},
  };
  // A doubled separator adds no name, so "A,,B" gives two, but a leading one gives an empty first
  // name.
  for (const auto& c : cases) {
    // No split returns -1, so a count left unset shows.
    std::int32_t n = -1;
    EXPECT_EQ(Split(c.Text, &n), c.Names) << c.Text;
    EXPECT_EQ(n, std::int32_t(c.Names.size())) << c.Text;
  }
  // Empty text adds nothing and leaves earlier entries alone.
  TStringList kept;
  kept.Add("before");
  EXPECT_EQ(SplitFieldList("", kept), 0);
  EXPECT_EQ(kept.GetCount(), 1);
}

TEST(IsIndexableType, BytesAutoIncAndBlobsAreNoKeys) {
  for (int t : {12, 14, 15, 16, 17, 18}) EXPECT_FALSE(IsIndexableType(t)) << t;
  for (int t : {1, 9, 11, 24, 25}) EXPECT_TRUE(IsIndexableType(t)) << t;
}
