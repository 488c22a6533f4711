// The file list's row record: the texts a list row seldom has take room only once set,
// and behave as the plain strings they stand for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "shared/MyNodeData.h"
#include "tags/TagFields.h"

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

// A tag through a row and back: every field of the tag field table a row has a member for
// comes back as it went, so an editor or a copy over rows loses none of them.
TEST(MyNodeData, EveryFieldOfTheTableGoesThroughARowAndBack) {
  TTagFull tag;
  int n = 0;
  for (const TTagFieldInfo& row : TagFields()) {
    ++n;
    // A number for the number fields, a text of two scripts for the others.
    SetFieldText(tag, row,
                 std::holds_alternative<std::int32_t TTagFull::*>(row.Member)
                     ? std::to_string(100 + n)
                     : std::string(row.Name).substr(0, 6) + " Ж" + std::to_string(n));
  }
  tag.TrackNum = 7;
  tag.ExistsLyrics = true;
  TMyNodeData data;
  SetNodeTag(data, tag);
  const TTagFull back = NodeTag(data);
  int carried = 0;
  for (const TTagFieldInfo& row : TagFields()) {
    SCOPED_TRACE(row.Name);
    // The picture is the caller's: a row keeps a picture file, a tag the picture.
    if (row.Field == tfImage) {
      EXPECT_EQ(FieldTextUTF8(back, row), "");
      continue;
    }
    EXPECT_EQ(FieldTextUTF8(back, row), FieldTextUTF8(tag, row));
    EXPECT_EQ(NodeTagText(data, row.Field), FieldTextUTF8(tag, row));
    ++carried;
  }
  EXPECT_EQ(carried, TagFieldCount - 1);
  EXPECT_EQ(back.TrackNum, 7);
  EXPECT_TRUE(back.ExistsLyrics);
}
