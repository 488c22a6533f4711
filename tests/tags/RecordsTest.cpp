/*
 * Checks the plain tag records in memory, without any file: which fields the mask presets switch
 * on, how the track text is cut to its limit, and that records copy as values and clear back to
 * their defaults.
 */
#include <gtest/gtest.h>

#include "tags/QUMA_RECORDS.h"

TEST(TagFieldMask, PresetsAndIndexOrder) {
  TTagFieldMask all = TTagFieldMask::SelectAll();
  // SelectAll leaves out index 15, which is tfMood.
  for (int i = 0; i < TagFieldCount; ++i) EXPECT_EQ(all[i], i != 15) << i;
  TTagFieldMask def = TTagFieldMask::Default();
  std::vector<int> on;
  for (int i = 0; i < TagFieldCount; ++i)
    if (def[i]) on.push_back(i);
  EXPECT_EQ(on, (std::vector<int>{0, 1, 4, 9, 22, 23, 24}));
  // Masks are indexed by these numbers, so moving a field would silently change what a preset
  // selects.
  EXPECT_EQ(tfGenre, 9);
  EXPECT_EQ(tfImage, 10);
  EXPECT_EQ(tfMood, 15);
  EXPECT_EQ(tfYear, 24);
  EXPECT_EQ(TTagFieldMask::SelectNone(), TTagFieldMask{});
  all.Clear();
  EXPECT_EQ(all, TTagFieldMask::SelectNone());
  // One past the last index throws.
  EXPECT_THROW(all[TagFieldCount], std::out_of_range);
}

TEST(TagFull, TrackIsCutToTwelveBytesOnACharacterBoundary) {
  TTagFull tag;
  tag.Track = "3/12";
  EXPECT_TRUE(tag.Track == "3/12");
  EXPECT_TRUE(tag.Track == std::string("3/12"));
  tag.Track = std::string("123456789012345");
  EXPECT_EQ(tag.Track.str(), "123456789012");
  // Eleven letters and a two-byte character make 13 bytes.
  tag.Track = "12345678901\xC3\xA9";  // "é" would straddle the limit: dropped whole
  EXPECT_EQ(tag.Track.str(), "12345678901");
  tag.Track =
      "1234567890\xC3\xA9"
      "x";
  // Ten digits and "é" fill the twelve bytes exactly, so only the "x" goes.
  EXPECT_EQ(tag.Track.str(), "1234567890\xC3\xA9");
}

TEST(TagFull, RecordsAreValuesAndClearEmptiesThem) {
  TTagFull a;
  a.Title = u"Title";
  a.Genre = "Rock";
  a.BPM = 120;
  a.TrackNum = 3;
  a.Track = "3";
  a.ExistsV2 = true;
  TTagFull b = a;
  b.Title = u"Other";
  EXPECT_EQ(a.Title, u"Title");
  EXPECT_NE(a, b);
  a.Clear();
  EXPECT_EQ(a, TTagFull{});
  EXPECT_TRUE(a.Track.empty());
  EXPECT_FALSE(a.ExistsV2);
  EXPECT_EQ(a.BPM, 0);

  TMpegTotal m;
  m.Bitrate = 320;
  m.Channel = "Joint Stereo";
  m.ValidMpeg = true;
  m.Clear();
  EXPECT_EQ(m, TMpegTotal{});

  TAlbumFull album;
  // A new album record starts with "0" here, not with an empty text.
  EXPECT_EQ(album.Day, "0");
  EXPECT_EQ(album.Month, "0");
}
