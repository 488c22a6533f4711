/*
 * Checks helpers for streams, integer pairs, paths, temporary names, version flags and rectangles,
 * often by running small tables of inputs and expected results. The stream tests write to or read
 * from a string stream and look at the raw bytes. InitOSVersionFlags changes global flags, so in
 * the version test each group of checks belongs to the call before it.
 */
#include "hue/HueTools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hue/HueRegUtils.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(HueTools, WriteTextLineEndsEveryLineOnce) {
  // A lone LF does not count as a finished line, so a full CR LF is added after it.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a\r\n"}, {"a\r\n", "a\r\n"}, {"", "\r\n"}, {"a\n", "a\n\r\n"}}) {
    TStringStream s;
    WriteTextLine(s, in);
    EXPECT_EQ(s.DataString(), out);
  }
}

TEST(HueTools, CountedStringsRoundTripAndRefuseBadLengths) {
  TStringStream s;
  EXPECT_TRUE(WriteStringToStream(s, "abc"));
  EXPECT_TRUE(WriteStringToStream(s, ""));
  // The length is a 4-byte little-endian number before the text: 4 + 3 bytes, then 4 for the empty
  // string. The explicit 11 is needed because the zeros would end a C string.
  EXPECT_EQ(s.DataString(), std::string("\3\0\0\0abc\0\0\0\0", 11));
  s.SetPosition(0);
  std::string text = "old";
  EXPECT_TRUE(ReadStringFromStream(s, text));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(ReadStringFromStream(s, text));
  EXPECT_EQ(text, "");

  // In turn: length -1, a length far above the two bytes present, 5 with two bytes, and a length
  // field cut short. The target must stay as it was in these cases.
  for (const std::string& bad : {std::string("\xFF\xFF\xFF\xFF", 4),
                                 std::string("\xFF\xFF\xFF\x7F"
                                             "ab",
                                             6),
                                 std::string("\5\0\0\0ab", 6), std::string("\1\0", 2)}) {
    TStringStream in(bad);
    std::string keep = "unchanged";
    EXPECT_FALSE(ReadStringFromStream(in, keep));
    EXPECT_EQ(keep, "unchanged");
  }
}

TEST(HueTools, IntegerPairs) {
  // error is 0 for success, -1 without a dot, and otherwise positive: in 1.2.3 the second dot is
  // the fourth character, which gives 4.
  struct Case {
    const char* text;
    int error;
    std::int32_t a, b;
  };
  const Case cases[] = {
      {"1.2", 0, 1, 2}, {"-3.40", 0, -3, 40}, {"12", -1, 0, 0}, {".5", 1, 0, 0},
      {"5.", 2, 0, 0},  {"1.x", 4, 0, 0},     {"a.1", 1, 0, 0}, {"1.2.3", 4, 0, 0},
  };
  for (const auto& c : cases) {
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(StrToIntPair(c.text, a, b), c.error) << c.text;
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
  EXPECT_EQ(IntPairToStr(-1, 5), "-1.5");
  std::int32_t v;
  EXPECT_EQ(HueVal(" -0x10", v), 0);
  EXPECT_EQ(v, -16);
  // The tenth digit takes the value past the 32-bit maximum, so 10 is returned; with a minus sign
  // the same digits just fit.
  EXPECT_EQ(HueVal("2147483648", v), 10);
  EXPECT_EQ(HueVal("-2147483648", v), 0);
  EXPECT_EQ(v, INT32_MIN);
}

TEST(HueTools, PathsAndTemporaryNames) {
  EXPECT_EQ(IncludeTrailingSlash(""), "");
  EXPECT_EQ(IncludeTrailingSlash("c:/x/"), "c:/x/");
  EXPECT_EQ(IncludeTrailingSlash("c:\\x"), "c:\\x\\");
  EXPECT_EQ(IncludeTrailingSlash("dir/日本"), "dir/日本\\");

  testsupport::TempDir dir;
  std::string folder = dir.path().string() + "/";
  std::string a = GetUniqueTempFileName(folder), b = GetUniqueTempFileName(folder);
  EXPECT_NE(a, b);
  // 36 is a GUID without braces: 32 hex digits and 4 dashes, the first after 8 digits.
  EXPECT_EQ(a.size(), folder.size() + 36);
  EXPECT_EQ(a.substr(folder.size()), LowerCase(a.substr(folder.size())));
  EXPECT_EQ(a[folder.size() + 8], '-');
  std::string inTemp = GetUniqueTempFileName("");
  EXPECT_EQ(inTemp.find('{'), std::string::npos);
  EXPECT_GT(inTemp.size(), 36u);

  EXPECT_TRUE(IsDirectory(dir.path().string()));
  EXPECT_TRUE(IsDirectory(dir.path().string() + "\\"));
  testsupport::WriteAll(dir.path() / "file", "x");
  EXPECT_FALSE(IsDirectory(dir.path().string() + "/file"));
  EXPECT_FALSE(IsDirectory(dir.path().string() + "/missing"));
  EXPECT_FALSE(IsDirectory(""));
}

TEST(HueTools, IntegerHelpersAndKeyNames) {
  EXPECT_TRUE(IntInRange(1, 3, 1));
  EXPECT_TRUE(IntInRange(1, 3, 3));
  EXPECT_FALSE(IntInRange(1, 3, 4));
  EXPECT_EQ(IntMax(-1, 2), 2);
  EXPECT_EQ(IntMin(-1, 2), -1);
  EXPECT_EQ(SignOfInt(-9), -1);
  EXPECT_EQ(SignOfInt(0), 0);
  EXPECT_EQ(SignOfInt(4), 1);
  EXPECT_EQ(ReverseBytes32(0x11223344u), 0x44332211u);
  EXPECT_TRUE(IsValidKeyName("Schemes\\Apps\\my key"));
  EXPECT_FALSE(IsValidKeyName("a*b"));
  EXPECT_FALSE(IsValidKeyName("a?"));
  EXPECT_FALSE(IsValidKeyName("tab\there"));
}

TEST(HueTools, VersionFlags) {
  // The four numbers are major, minor, build and platform, where 1 means the 9x line and 2 means
  // NT. The result is true for the NT 5.0 sample and false for 9x and NT 4.
  EXPECT_FALSE(InitOSVersionFlags({4, 10, 2222, 1}));  // 9x, minor 10
  EXPECT_TRUE(OsIs9x && Os9xBuildOver999 && Os9xMinorNonZero && OSIsWin98OrLater);
  EXPECT_FALSE(OsIsNT || OsIsNT5Up || Os9xMinorOver89);
  InitOSVersionFlags({4, 90, 3000, 1});
  EXPECT_TRUE(Os9xMinorOver89);
  EXPECT_FALSE(InitOSVersionFlags({4, 0, 1381, 2}));  // NT 4
  EXPECT_TRUE(OsIsNT && OsIsNTFamily);
  EXPECT_FALSE(OsIsNT5Up || OSIsNT5OrLater);
  EXPECT_TRUE(InitOSVersionFlags({5, 0, 2195, 2}));
  EXPECT_TRUE(OsIsNT5Up && OSIsNT5OrLater);
  EXPECT_FALSE(OsIsXP || OsNT5UpMinorNonZero || OSIsNT51OrLater);
  // The call without a version comes last, so none of the sample versions stays in the global
  // flags.
  EXPECT_TRUE(InitOSVersionFlags());
  EXPECT_TRUE(OsIsXP && OsNT5UpMinorNonZero && OSIsNT51OrLater);
}

}  // namespace

TEST(HueTools, CenterRectIsInclusiveAndClipped) {
  struct Case {
    int w, areaW, h, areaH;
    LONG l, t, r, b;
  };
  // In the last row 10 - 3 leaves 7, and the larger part goes in front: left is 4 and right is 4 +
  // 3 - 1 = 6.
  const Case cases[] = {
      {10, 4, 2, 10, 0, 4, 3, 5},  // wider than the area: starts at 0, ends at its last column
      {4, 10, 4, 10, 3, 3, 6, 6},  // centred, right and bottom inclusive
      {3, 10, 0, 0, 4, 0, 6, -1},  // empty height: bottom one above top
  };
  for (const auto& c : cases) {
    RECT r = CenterRect(c.w, c.areaW, c.h, c.areaH);
    EXPECT_EQ(r.left, c.l);
    EXPECT_EQ(r.top, c.t);
    EXPECT_EQ(r.right, c.r);
    EXPECT_EQ(r.bottom, c.b);
  }
}
