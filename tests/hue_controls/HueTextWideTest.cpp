/*
 * Checks DrawTextWide by its effects: the height it returns, the rectangle it rewrites, the pixels
 * it leaves and the text buffer it may edit. Tests draw through TextPaper, which holds the canvas
 * and the selected font, and expected widths come from Width on that same device context, so they
 * follow whatever size the font has. Renderings are compared between separate papers of equal
 * size, because ink stays on a canvas from one draw to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hue/controls/HueVCLUtils_Draw.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A white canvas with the GUI font selected.
struct TextPaper {
  TextPaper(int w, int h) : cv(w, h, RGB(255, 255, 255)), width(w), height(h) {
    old = SelectObject(cv.dc(), GetStockObject(DEFAULT_GUI_FONT));
    // Read after the font is selected, so tm describes the GUI font and not the one the canvas
    // came with.
    GetTextMetricsW(cv.dc(), &tm);
  }
  // Puts the earlier font back while cv still exists; members are destroyed only after this body
  // has run.
  ~TextPaper() { SelectObject(cv.dc(), old); }
  int Draw(std::u16string text, RECT& r, UINT flags) {
    std::vector<WCHAR> buf(text.begin(), text.end());
    // Five spare zero units leave room for a text that grows and keep it terminated. The length
    // passed on is still the text's own: u"abc" gives a buffer of 8 units, of which 3 are drawn.
    // Edits end with this local buffer, so a test of DT_MODIFYSTRING needs its own.
    buf.resize(text.size() + 5, 0);
    return DrawTextWide(cv.dc(), buf.data(), static_cast<int>(text.size()), r, flags);
  }
  // Inked rows of a column range.
  std::vector<int> InkRows(int x0, int x1) {
    std::vector<int> rows;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x)
        if (GetPixel(cv.dc(), x, y) != RGB(255, 255, 255)) {
          // One inked pixel is enough, so a row is listed once; rows come in ascending order and
          // front() is the topmost ink.
          rows.push_back(y);
          break;
        }
    return rows;
  }
  std::vector<COLORREF> Pixels() {
    std::vector<COLORREF> p;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.push_back(GetPixel(cv.dc(), x, y));
    return p;
  }
  goldens::Canvas cv;
  int width, height;
  HGDIOBJ old;
  TEXTMETRICW tm;
};

// Measures the text literally: an "&" counts as a character here, with no prefix handling.
int Width(TextPaper& p, const std::u16string& s) {
  SIZE sz;
  GetTextExtentPoint32W(p.cv.dc(), s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

TEST(DrawTextWide, MeasuresAgainstAnOpenRectangleAndEmptyText) {
  TextPaper p(10, 10);
  RECT r{0, 0, 0, 0};
  // Word breaking against a width of 0 would break every word; 32767 keeps one line.
  const int h = p.Draw(u"two words", r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, p.tm.tmHeight);
  EXPECT_EQ(r.right, Width(p, u"two words"));
  EXPECT_EQ(r.bottom, p.tm.tmHeight);
  // Empty text collapses the rectangle onto its left top corner: right goes from 50 to 5, bottom
  // from 60 to 6.
  RECT e{5, 6, 50, 60};
  EXPECT_EQ(p.Draw(u"", e, DT_CALCRECT), 0);
  EXPECT_EQ(e.right, 5);
  EXPECT_EQ(e.bottom, 6);
  // Length -1 runs to the terminator.
  WCHAR text[] = u"abc";
  RECT m{0, 0, 0, 0};
  DrawTextWide(p.cv.dc(), text, -1, m, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(m.right, Width(p, u"abc"));
}

TEST(DrawTextWide, PrefixesAndUnderline) {
  TextPaper amp(60, 20), plain(60, 20), prefixed(60, 20), bare(60, 20);
  RECT r{0, 0, 60, 20};
  // Draw takes the rectangle by reference and may change it, so each paper gets its own copy.
  RECT r2 = r, r3 = r, r4 = r;
  amp.Draw(u"&&x", r, DT_SINGLELINE);
  plain.Draw(u"&x", r2, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(amp.Pixels(), plain.Pixels());  // one "&", no underline
  prefixed.Draw(u"&x", r3, DT_SINGLELINE);
  bare.Draw(u"x", r4, DT_SINGLELINE | DT_NOPREFIX);
  // The underline is the only difference: one row at ascent + 1, under the x.
  const int line = prefixed.tm.tmAscent + 1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool same = GetPixel(prefixed.cv.dc(), x, y) == GetPixel(bare.cv.dc(), x, y);
      // Differences are tolerated only on the underline row and within the advance width of the x;
      // elsewhere the two papers must agree.
      if (y != line || x >= Width(bare, u"x")) {
        EXPECT_TRUE(same) << x << "," << y;
      }
    }
  // The loop would also pass with no underline at all, so this asks for ink in that row.
  EXPECT_NE(GetPixel(prefixed.cv.dc(), 1, line), RGB(255, 255, 255));
  TextPaper hidden(60, 20);
  RECT r5{0, 0, 60, 20};
  hidden.Draw(u"&x", r5, DT_SINGLELINE | DT_HIDEPREFIX);
  EXPECT_EQ(hidden.Pixels(), bare.Pixels());
}

TEST(DrawTextWide, EllipsesAndModifyString) {
  TextPaper p(300, 20);
  // Exactly the width of the wanted result: four letters and the dots fit, a fifth letter would
  // not.
  const int fit = Width(p, u"abcd...");
  struct Case {
    const char* what;
    std::u16string text;
    UINT flag;
    std::u16string want;
  };
  const Case cases[] = {
      {"end", u"abcdefghijkl", DT_END_ELLIPSIS, u"abcd..."},
      {"word", u"abcdefghijkl", DT_WORD_ELLIPSIS, u"abcd..."},
      {"fits: unchanged", u"abc", DT_END_ELLIPSIS, u"abc"},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> buf(c.text.begin(), c.text.end());
    buf.resize(c.text.size() + 5, 0);
    RECT r{0, 0, fit, 20};
    DrawTextWide(p.cv.dc(), buf.data(), static_cast<int>(c.text.size()), r, DT_SINGLELINE | c.flag | DT_MODIFYSTRING);
    // Reads up to the first zero, so the shortened text must have been terminated in the buffer.
    EXPECT_EQ(std::u16string(buf.data()), c.want) << c.what;
  }
  // A path keeps its file part and as much of the folder as fits before it.
  const std::u16string path = u"c:\\music\\albums\\song.mp3";
  const int pathFit = Width(p, u"c:\\mu...\\song.mp3");
  std::vector<WCHAR> buf(path.begin(), path.end());
  buf.resize(path.size() + 5, 0);
  RECT r{0, 0, pathFit, 20};
  DrawTextWide(p.cv.dc(), buf.data(), static_cast<int>(path.size()), r,
               DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(std::u16string(buf.data()), u"c:\\mu...\\song.mp3");
  // Without DT_MODIFYSTRING the caller's text stays as it was.
  std::u16string keep = u"abcdefghijkl";
  std::vector<WCHAR> kbuf(keep.begin(), keep.end());
  // Needed because the call below passes -1 and finds the end by the terminator.
  kbuf.push_back(0);
  RECT k{0, 0, fit, 20};
  DrawTextWide(p.cv.dc(), kbuf.data(), -1, k, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(std::u16string(kbuf.data()), keep);
}

TEST(DrawTextWide, VerticalCentringOnlyOnASingleLine) {
  TextPaper single(40, 60), multi(40, 60);
  RECT r{0, 0, 40, 60}, r2 = r;
  single.Draw(u"x", r, DT_SINGLELINE | DT_VCENTER);
  multi.Draw(u"x", r2, DT_VCENTER);
  // Both papers show the same letter, so its ink starts equally far below the text top and the
  // difference of the first rows is the pure shift. With a height of 13 that is 30 - 6 = 24.
  const auto s = single.InkRows(0, 40), m = multi.InkRows(0, 40);
  ASSERT_FALSE(s.empty());
  ASSERT_FALSE(m.empty());
  // Centred: text top at 30 - height div 2; without DT_SINGLELINE the text stays at the top.
  EXPECT_EQ(s.front() - m.front(), 30 - single.tm.tmHeight / 2);
}

TEST(DrawTextWide, LongTextBehavesLikeAShortOne) {
  TextPaper p(10, 10);
  std::u16string longText;
  while (longText.size() < 8188) longText += u"abc\n";
  // 2047 rounds of four units; the loop steps by 4, so it lands on 8188 exactly.
  ASSERT_EQ(longText.size(), 8188u);
  RECT r{0, 0, 0, 0};
  const int h = p.Draw(longText, r, DT_CALCRECT);
  // The break after the last "abc" opens no further line, hence 2047 lines and not 2048.
  EXPECT_EQ(h, 2047 * p.tm.tmHeight);
  EXPECT_EQ(r.right, Width(p, u"abc"));
  RECT s{0, 0, 0, 0};
  EXPECT_EQ(p.Draw(u"abc\nabc\n", s, DT_CALCRECT), 2 * p.tm.tmHeight);
  RECT t{0, 0, 0, 0};
  EXPECT_EQ(p.Draw(u"abc\r\n\r\n", t, DT_CALCRECT), 2 * p.tm.tmHeight);  // one empty line, not two
  EXPECT_EQ(s.right, r.right);
}

}  // namespace
