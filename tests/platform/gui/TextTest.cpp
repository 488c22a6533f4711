// Fonts, metrics, measuring and DrawText layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/WinUser.h"
#include "tests/platform/gui/Golden.h"

namespace {

using goldens::Canvas;

HFONT MakeFont(const char16_t* face, int height, int weight = FW_NORMAL, int escapement = 0) {
  return CreateFontW(height, 0, escapement, escapement, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

class FontScope {
public:
  FontScope(HDC dc, HFONT f) : dc_(dc), f_(f), old_(SelectObject(dc, f)) {}
  ~FontScope() {
    SelectObject(dc_, old_);
    DeleteObject(f_);
  }

private:
  HDC dc_;
  HFONT f_;
  HGDIOBJ old_;
};

int Width(HDC dc, const std::u16string& s) {
  SIZE sz;
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

TEST(TextMetrics, HeightSignConventionAndConsistency) {
  Canvas c(10, 10, 0);
  for (const char16_t* face : {u"MS Sans Serif", u"Tahoma", u"Courier New", u"Segoe UI"}) {
    for (int h : {-11, -13, -16, 13, 16, 24}) {
      FontScope f(c.dc(), MakeFont(face, h));
      TEXTMETRICW tm;
      ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
      EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
      if (h < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -h) << h;  // character height
      else EXPECT_EQ(tm.tmHeight, h) << h;  // cell height
      EXPECT_GT(tm.tmAveCharWidth, 0);
      EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
      SIZE sz;
      GetTextExtentPoint32W(c.dc(), u"Wg", 2, &sz);
      EXPECT_EQ(sz.cy, tm.tmHeight);
    }
  }
  // Face mapping: the sans faces share one face, the fixed-pitch ones another.
  WCHAR a[64], b[64];
  {
    FontScope f(c.dc(), MakeFont(u"Tahoma", -11));
    GetTextFaceW(c.dc(), 64, a);
  }
  {
    FontScope f(c.dc(), MakeFont(u"Courier New", -11));
    GetTextFaceW(c.dc(), 64, b);
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc(), &tm);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear bit: fixed pitch
    EXPECT_EQ(Width(c.dc(), u"iiii"), Width(c.dc(), u"WWWW"));
  }
  EXPECT_EQ(std::u16string(a), u"DejaVu Sans");
  EXPECT_EQ(std::u16string(b), u"DejaVu Sans Mono");
}

TEST(TextMetrics, ExtentsAddUp) {
  Canvas c(10, 10, 0);
  FontScope f(c.dc(), MakeFont(u"MS Sans Serif", -11));
  std::u16string s = u"Hello, wide world \u65E5\u672C";
  std::vector<int> dx(s.size());
  int fit = 0;
  SIZE whole;
  ASSERT_TRUE(GetTextExtentExPointW(c.dc(), s.data(), static_cast<int>(s.size()), 40, &fit, dx.data(), &whole));
  EXPECT_EQ(dx.back(), whole.cx);
  for (size_t i = 1; i < s.size(); ++i) {
    EXPECT_EQ(dx[i] - dx[i - 1], Width(c.dc(), s.substr(i, 1))) << i;  // no kerning: widths add up
  }
  EXPECT_LE(dx[fit - 1], 40);
  EXPECT_GT(dx[fit], 40);
  // CJK characters come from the fallback face: full-width, wider than Latin letters.
  EXPECT_GT(Width(c.dc(), u"\u65E5"), Width(c.dc(), u"n"));
  // The 8-bit calls take UTF-8 and report per byte.
  std::string utf8 = "a\xC3\xA9z";  // a é z
  std::vector<int> bdx(utf8.size());
  SIZE sz8;
  GetTextExtentExPointA(c.dc(), utf8.data(), static_cast<int>(utf8.size()), 0, nullptr, bdx.data(), &sz8);
  EXPECT_EQ(sz8.cx, Width(c.dc(), u"a\u00E9z"));
  EXPECT_EQ(bdx[1], bdx[2]);
  EXPECT_EQ(bdx[3], sz8.cx);
  // Extra character spacing adds to every character.
  SetTextCharacterExtra(c.dc(), 2);
  EXPECT_EQ(Width(c.dc(), u"abc"), Width(c.dc(), u"a") + Width(c.dc(), u"b") + Width(c.dc(), u"c") - 0);
  SetTextCharacterExtra(c.dc(), 0);
}

// DrawText layout, measured with DT_CALCRECT and with drawn text read back.
struct LayoutCase {
  const char16_t* text;
  int width;  // in average character widths
  UINT flags;
  int lines;  // expected number of lines
};

TEST(DrawTextLayout, LineBreaking) {
  Canvas c(400, 200, RGB(255, 255, 255));
  FontScope f(c.dc(), MakeFont(u"Courier New", -12));  // fixed pitch: widths are exact
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc(), &tm);
  int cw = Width(c.dc(), u"x");
  const LayoutCase cases[] = {
      {u"one two three", 7, DT_WORDBREAK, 2},  // "one two" | "three"
      {u"one two three", 3, DT_WORDBREAK, 3},
      {u"one two three", 100, DT_WORDBREAK, 1},
      {u"one\ntwo\r\nthree\rfour", 100, 0, 4},  // LF, CR LF and CR all break
      {u"one\ntwo", 100, DT_SINGLELINE, 1},
      {u"abcdefghij", 4, DT_WORDBREAK, 1},  // a long word stays whole
      {u"abcdefghij", 4, DT_WORDBREAK | DT_EDITCONTROL, 3},  // … unless like an edit control
      {u"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E", 4, DT_WORDBREAK, 3},  // full-width characters break anywhere
      {u"", 10, DT_WORDBREAK, 1},
  };
  for (const auto& k : cases) {
    RECT r{0, 0, k.width * cw, 0};
    int h = DrawTextW(c.dc(), k.text, -1, &r, k.flags | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(h, k.lines * tm.tmHeight)
        << std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)).size() << " flags " << k.flags;
    EXPECT_EQ(r.bottom, h);
  }
  RECT r{0, 0, 7 * cw, 0};
  DrawTextW(c.dc(), u"one two three", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(r.right, 7 * cw);  // the widest line, "one two"
  RECT single{10, 10, 10, 10};
  DrawTextW(c.dc(), u"&File", -1, &single, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(single.right - single.left, 4 * cw);  // the prefix mark takes no room
  DrawTextW(c.dc(), u"&File", -1, &single, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(single.right - single.left, 5 * cw);
  DrawTextW(c.dc(), u"a&&b", -1, &single, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(single.right - single.left, 3 * cw);
  DrawTextW(c.dc(), u"a\tb", -1, &single, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
  EXPECT_EQ(single.right - single.left, 8 * tm.tmAveCharWidth + cw);
  DRAWTEXTPARAMS params;
  params.iTabLength = 4;
  DrawTextExW(c.dc(), const_cast<WCHAR*>(u"a\tb"), -1, &single, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS, &params);
  EXPECT_EQ(single.right - single.left, 4 * tm.tmAveCharWidth + cw);
}

// Column of the rightmost dark pixel in rows [0, h).
int RightmostInk(HDC dc, int w, int h) {
  int right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetRValue(GetPixel(dc, x, y)) < 128) right = std::max(right, x);
  return right;
}

TEST(DrawTextLayout, Ellipses) {
  Canvas c(300, 40, RGB(255, 255, 255));
  FontScope f(c.dc(), MakeFont(u"Courier New", -12));
  int cw = Width(c.dc(), u"x");
  struct Case {
    const char16_t* text;
    UINT flags;
    int widthChars;
    const char16_t* shown;  // text of the same width drawn without ellipsis
  } cases[] = {
      {u"abcdefghij", DT_END_ELLIPSIS, 6, u"abc..."},
      {u"abcdefghij", DT_END_ELLIPSIS, 10, u"abcdefghij"},
      {u"C:\\music\\album\\track.mp3", DT_PATH_ELLIPSIS, 17, u"C:\\m...\\track.mp3"},
      {u"abcdefghij", DT_WORD_ELLIPSIS, 5, u"ab..."},
  };
  for (const auto& k : cases) {
    Canvas a(300, 20, RGB(255, 255, 255)), b(300, 20, RGB(255, 255, 255));
    FontScope fa(a.dc(), MakeFont(u"Courier New", -12));
    FontScope fb(b.dc(), MakeFont(u"Courier New", -12));
    RECT ra{0, 0, k.widthChars * cw, 20}, rb{0, 0, 300, 20};
    DrawTextW(a.dc(), k.text, -1, &ra, k.flags | DT_SINGLELINE | DT_NOPREFIX);
    DrawTextW(b.dc(), k.shown, -1, &rb, DT_SINGLELINE | DT_NOPREFIX);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 300; ++x)
        ASSERT_EQ(GetPixel(a.dc(), x, y), GetPixel(b.dc(), x, y)) << x << "," << y << " flags " << k.flags;
  }
  // Without an ellipsis flag the text is clipped at the rectangle.
  RECT r{0, 0, 3 * cw, 20};
  DrawTextW(c.dc(), u"abcdefghij", -1, &r, DT_SINGLELINE);
  EXPECT_LT(RightmostInk(c.dc(), 300, 20), 3 * cw);
}

TEST(DrawTextLayout, AlignmentAndReturnValue) {
  Canvas c(200, 60, RGB(255, 255, 255));
  FontScope f(c.dc(), MakeFont(u"Courier New", -12));
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc(), &tm);
  RECT r{0, 0, 200, 60};
  EXPECT_EQ(DrawTextW(c.dc(), u"x", -1, &r, DT_SINGLELINE | DT_VCENTER), (60 - tm.tmHeight) / 2 + tm.tmHeight);
  EXPECT_EQ(DrawTextW(c.dc(), u"x", -1, &r, DT_SINGLELINE | DT_BOTTOM), 60);
  EXPECT_EQ(DrawTextW(c.dc(), u"x\ny", -1, &r, 0), 2 * tm.tmHeight);
  Canvas d(200, 20, RGB(255, 255, 255));
  FontScope fd(d.dc(), MakeFont(u"Courier New", -12));
  RECT rr{0, 0, 200, 20};
  SetBkMode(d.dc(), TRANSPARENT);
  DrawTextW(d.dc(), u"xx", -1, &rr, DT_SINGLELINE | DT_RIGHT);
  int right = RightmostInk(d.dc(), 200, 20);
  EXPECT_GT(right, 190);
  EXPECT_LT(right, 200);
}

TEST(TextOutput, AlignmentOpaqueAndRotation) {
  Canvas c(120, 60, RGB(255, 255, 255));
  FontScope f(c.dc(), MakeFont(u"Tahoma", -13));
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc(), &tm);
  int w = Width(c.dc(), u"Tag");
  SetBkColor(c.dc(), RGB(255, 255, 0));
  TextOutW(c.dc(), 10, 5, u"Tag", 3);  // opaque: the cell is filled with the background colour
  EXPECT_EQ(GetPixel(c.dc(), 10, 5), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc(), 10 + w - 1, 5 + tm.tmHeight - 1), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc(), 10 + w, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc(), 10, 5 + tm.tmHeight), RGB(255, 255, 255));
  // Right-and-baseline alignment puts the cell to the left of and above the point.
  SetTextAlign(c.dc(), TA_RIGHT | TA_BASELINE);
  TextOutW(c.dc(), 110, 50, u"Tag", 3);
  EXPECT_EQ(GetPixel(c.dc(), 110 - w, 50 - tm.tmAscent), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc(), 110, 50 - tm.tmAscent), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc(), 110 - w, 50 + tm.tmDescent), RGB(255, 255, 255));
  // Text written with TA_UPDATECP moves the current position.
  SetTextAlign(c.dc(), TA_UPDATECP);
  MoveToEx(c.dc(), 0, 30, nullptr);
  TextOutW(c.dc(), 0, 0, u"Tag", 3);
  POINT p;
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p.x, w);
  // Rotated by 90°: the text runs upwards from the point.
  Canvas r(60, 60, RGB(255, 255, 255));
  FontScope fr(r.dc(), MakeFont(u"Tahoma", -13, FW_NORMAL, 900));
  SetBkColor(r.dc(), RGB(0, 0, 255));
  TextOutW(r.dc(), 5, 55, u"Tag", 3);
  EXPECT_EQ(GetPixel(r.dc(), 6, 55 - w + 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(r.dc(), 6 + tm.tmHeight + 1, 50), RGB(255, 255, 255));
}

}  // namespace
