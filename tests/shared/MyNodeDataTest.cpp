// The file list's row record: the texts a list row seldom has take room only once set,
// and behave as the plain strings they stand for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "shared/MyNodeData.h"

TEST(MyNodeData, SeldomFilledTextsCopyMoveAndClearAsStrings) {
  TMyNodeData a;
  EXPECT_TRUE(a.Band.empty());
  EXPECT_EQ(static_cast<const std::u16string&>(a.Band), u"");
  a.Band = u"The Band";
  a.Link = "http://example.org/";
  a.Lyrics = std::u16string(u"la la");
  TMyNodeData b = a;  // a copy owns its texts
  a.Band = u"Other";
  EXPECT_EQ(b.Band, u"The Band");
  EXPECT_EQ(a.Band, u"Other");
  b = a;
  EXPECT_EQ(b.Band, u"Other");
  EXPECT_EQ(b.Lyrics, u"la la");
  TMyNodeData c = std::move(b);
  EXPECT_EQ(c.Link, "http://example.org/");
  EXPECT_EQ(c.Link.size(), 19u);
  c.Lyrics.clear();
  EXPECT_TRUE(c.Lyrics.empty());
  c.Band = u"";
  EXPECT_TRUE(c.Band.empty());
  EXPECT_EQ(u"[" + a.Band + u"]", u"[Other]");
  const std::u16string_view view = a.Band;
  EXPECT_EQ(view, u"Other");
  // Every row of a list of 100,000 carries one: empty texts must not cost a string each
  // (the record was over 1 KB with 23 plain strings).
  EXPECT_LT(sizeof(TMyNodeData), 700u);
}
