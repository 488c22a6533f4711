#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hue/controls/HTMLRender.h"
#include "platform/core/CodePages.h"
#include "tests/platform/gui/Golden.h"

namespace {

// Items as text: a line start is "|" and its kind (P paragraph, S soft break, B break,
// L list item), then the alignment after a "^" and the indent after a "@" when not 0;
// a text run is its text in brackets; pictures, rules and spacers are named.
std::string Describe(const THueHTMLData& d) {
  std::string s;
  for (const auto& it : d.Items) {
    switch (it->ItemType) {
      case hikText: s += "[" + WideToAnsi(it->Text) + "]"; break;
      case hikImage:
        s += "{img " + WideToAnsi(it->Text) + " " + std::to_string(it->Width) + "x" + std::to_string(it->Height) + "}";
        break;
      case hikRule: s += "{hr " + std::to_string(it->Width) + "}"; break;
      case hikListSpacer: s += "{sp}"; break;
      default: {
        const auto* b = static_cast<const THueHTMLBreakItem*>(it.get());
        s += std::string("|") + " SBP  L"[it->ItemType];
        if (b->Align) s += "^" + std::to_string(b->Align);
        if (b->Indent) s += "@" + std::to_string(b->Indent);
      }
    }
  }
  return s;
}

std::string Prepared(THueHTMLRender& r, const std::u16string& text, int maxWidth = 0, bool wrap = false) {
  r.PrepareText(text, maxWidth, wrap);
  return Describe(*r.Data());
}

// Width of a text in the renderer's default font.
int PlainWidth(THueHTMLRender& r, const std::u16string& text) {
  THueHTMLData d(&r);
  r.PrepareToData(text, 0, &d, false);
  return d.TextWidth;
}

struct ParseCase {
  const char* name;
  std::u16string text;
  std::string items;
};

class HTMLRenderParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HTMLRenderParse, TextToItems) {
  THueHTMLRender r;  // no form exists in this process: measuring works without one
  EXPECT_EQ(Prepared(r, GetParam().text), GetParam().items);
}

const ParseCase kParseCases[] = {
    {"BlanksCollapseWithinARun", u"a  b", "|P[a b]"},
    {"TwoNbspKeepTwoBlanks", u"a&nbsp;&nbsp;b", "|P[a  b]"},
    {"TwoNumericBlanksCollapse", u"a&#32;&#32;b", "|P[a b]"},
    {"UnknownEntityVanishes", u"a&bogus;b", "|P[ab]"},
    {"NamedEntities", u"&amp;&euro;&QUOT;&lt;&gt;&trade;", "|P[&\u20AC\"<>\u2122]"},
    {"NumericEntity", u"&#169;", "|P[\u00A9]"},
    {"NumericEntityAboveTheBasePlane", u"&#128512;", "|P[\U0001F600]"},
    {"SurrogateNumberIsUnreadable", u"a&#55357;b", "|P[a b]"},
    {"NumberBeyondUnicodeIsUnreadable", u"a&#1114112;b", "|P[a b]"},
    {"HexNumberIsUnreadable", u"a&#x41;b", "|P[a b]"},
    {"EntityWithoutSemicolonRunsToTheEnd", u"AT&T", "|P[AT]"},
    {"CrLfDroppedLoneLfKept", u"a\r\nb\rc\nd", "|P[abc\nd]"},
    {"TagCutOffDropsOnlyItself", u"abc<b", "|P[abc]"},
    {"TagCutOffInsideAttributes", u"abc<font color=red", "|P[abc]"},
    {"TextStopsAtNul", std::u16string(u"ab\0cd", 5), "|P[ab]"},
    {"AWithoutAttributesIsPlainText", u"x<a>y</a>z", "|P[xy][z]"},
    {"CommentSkipped", u"a<!-- b <i> c -->d", "|P[ad]"},
    {"UnclosedCommentRunsToTheEnd", u"a<!-- b", "|P[a]"},
    {"UnknownTagsConsumed", u"<html>a</p><blink x=1>b", "|P[ab]"},
    {"BrKeepsTheAlignment", u"<p align=\"Right\">a<br>b", "|P^2[a]|B^2[b]"},
    {"ParagraphIndent", u"<p indent='12' align=center>a</p>b", "|P^1@12[ab]"},
    {"LeadingBreakGetsAParagraphInFront", u"<br>a", "|P|B[a]"},
    {"RuleBetweenTwoLines", u"a<hr>b", "|P[a]|B{hr 0}|B[b]"},
    {"RuleWithWidth", u"<hr width=40>", "|P|B{hr 40}|B"},
    {"ImageWithoutPicture", u"a<img src=\"x\">b", "|P[a]{img x 0x0}[b]"},
    {"ImageWithoutPictureKeepsGivenSize", u"<img src=x width=20 height=7>", "|P{img x 20x7}"},
    {"ImageWithoutSourceIgnored", u"a<img width=3>b", "|P[ab]"},
    {"UnbalancedClosingTagsHarmless", u"</font></ul></b>a", "|P|B[a]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HTMLRenderParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(HTMLRender, Lists) {
  THueHTMLRender r;
  // A "br" right before "li" adds no empty line; the spacer lands before the first item.
  r.PrepareText(u"x", 0, false);
  TEXTMETRICW tm;
  r.SetMeasureFont(*r.Data()->Items[1], r.Data()->DefaultHeight);
  GetTextMetricsW(r.MeasureCanvas()->Handle(), &tm);
  const std::string in = "@" + std::to_string(tm.tmMaxCharWidth);  // the widest character of the font
  EXPECT_EQ(Prepared(r, u"<ul><li>one<br><li>two</ul>after"), "|P{sp}|L" + in + "[one]|L" + in + "[two]|B[after]");
  const auto& items = r.Data()->Items;
  ASSERT_GT(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(items[2]->Indent, tm.tmMaxCharWidth);  // the widest character of the font
  EXPECT_EQ(items[4]->Indent, tm.tmMaxCharWidth);
  EXPECT_EQ(static_cast<THueHTMLBreakItem*>(items[2].get())->ListLevel, 1);
  EXPECT_EQ(items[6]->Indent, 0);  // back out after "/ul"
  EXPECT_EQ(items[2]->GetWidth(), tm.tmAveCharWidth);  // the bullet

  // Bullets are painted left of the indented text, in the text colour.
  r.Data()->DefaultColor = clRed;
  r.PrepareText(u"<ul><li>x</ul>", 0, false);
  TBitmap bmp;
  bmp.SetSize(60, 40);
  PatBlt(bmp.Canvas()->Handle(), 0, 0, 60, 40, WHITENESS);
  r.DrawText(bmp.Canvas(), POINT{0, 0}, RECT{0, 0, 60, 40}, clNone);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < tm.tmMaxCharWidth; ++x) red += bmp.Canvas()->Pixel(x, y) == clRed;
  EXPECT_GT(red, 4);
}

TEST(HTMLRender, FontSizesAndColours) {
  THueHTMLRender r;
  struct Case {
    const char* name;
    std::u16string text;
    int height;
    TColor color;
  };
  const Case cases[] = {
      // Default height minus MulDiv(2, 96, 72).
      {"size plus two", u"<font size=+2>x", -14, clWindowText},
      {"size minus two", u"<font size=\"-2\">x", -8, clWindowText},
      {"absolute size", u"<font size=12>x", 12, clWindowText},
      {"unreadable size", u"<font size=big>x", -11, clWindowText},
      {"hex colour", u"<font color=#FF0000>x", -11, clRed},
      {"hex colour blue", u"<font color='#0000ff'>x", -11, clBlue},
      {"unreadable hex gives the default", u"<font color=#zz>x", -11, clWindowText},
      {"name", u"<font color=red>x", -11, clRed},
      {"cl name", u"<font color=clRed>x", -11, clRed},
      {"the cl test is case-sensitive", u"<font color=CLRED>x", -11, clWindowText},
      {"unknown name keeps the colour", u"<font color=blue><font color=nocolour>x", -11, clBlue},
      {"closing restores", u"<font color=red size=20></font>x", -11, clWindowText},
      {"nested closing restores the outer", u"<font color=red><font color=blue></font>x", -11, clRed},
  };
  for (const auto& c : cases) {
    r.PrepareText(c.text, 0, false);
    const auto& items = r.Data()->Items;
    ASSERT_EQ(items.size(), 2u) << c.name;
    EXPECT_EQ(items[1]->FontHeight, c.height) << c.name;
    EXPECT_EQ(items[1]->FontColor, c.color) << c.name;
  }
  r.PrepareText(u"<font face=\"DejaVu Serif\" bgcolor=yellow>x</font>y", 0, false);
  EXPECT_EQ(r.Data()->Items[1]->FontName, u"DejaVu Serif");
  EXPECT_EQ(r.Data()->Items[1]->FontBgColor, clYellow);
  EXPECT_EQ(r.Data()->Items[2]->FontName, u"MS Sans Serif");
  EXPECT_EQ(r.Data()->Items[2]->FontBgColor, clNone);

  r.PrepareText(u"<b>b<i>bi</b>i</i><u>u</u><strikeout>s", 0, false);
  const auto& it = r.Data()->Items;
  ASSERT_EQ(it.size(), 6u);
  EXPECT_EQ(it[1]->Style, FontStyle(fsBold));
  EXPECT_EQ(it[2]->Style, FontStyle(fsBold) | FontStyle(fsItalic));
  EXPECT_EQ(it[3]->Style, FontStyle(fsItalic));
  EXPECT_EQ(it[4]->Style, FontStyle(fsUnderline));
  EXPECT_EQ(it[5]->Style, FontStyle(fsStrikeOut));
}

TEST(HTMLRender, AutoWrap) {
  THueHTMLRender r;
  // A width below one character: every character on a line of its own.
  r.PrepareText(u"abc", 2, true);
  std::vector<std::string> lines;
  for (const auto& it : r.Data()->Items)
    if (it->ItemType == hikText) lines.push_back(WideToAnsi(it->Text));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Describe(*r.Data()), "|P[a]|S[b]|S[c]");

  // A word that no longer fits moves whole, its blank staying behind.
  const int w = PlainWidth(r, u"one two");
  EXPECT_EQ(Prepared(r, u"one two three", w + 2, true), "|P[one two ]|S[three]");
  // A word longer than the line breaks at the character.
  const int ab = PlainWidth(r, u"ab");
  EXPECT_EQ(Prepared(r, u"abcd", ab, true), "|P[ab]|S[cd]");
  // Without AutoWrap nothing wraps.
  EXPECT_EQ(Prepared(r, u"one two three", w + 2, false), "|P[one two three]");

  // Alignment and indent of a paragraph are carried by its wrapped lines.
  const std::string p = Prepared(r, u"<p align=center indent=5>one two three", w + 7, true);
  EXPECT_EQ(p, "|P^1@5[one two ]|S^1@5[three]");
  // Formatted runs wrap too: the run before the blank is not first on its line.
  const int wb = PlainWidth(r, u"<b>one</b> two");
  EXPECT_EQ(Prepared(r, u"<b>one</b> two three", wb + 2, true), "|P[one][ two ]|S[three]");
  // A bold word that does not fit after a plain one moves whole.
  EXPECT_EQ(Prepared(r, u"one <b>twoo</b>", w + 2, true), "|P[one ]|S[twoo]");
}

TEST(HTMLRender, LayoutHeightsAndScripts) {
  THueHTMLRender r;
  r.PrepareText(u"x", 0, false);
  const int plain = r.Data()->TextHeight;  // one line: the run's cell height
  const int width = r.Data()->TextWidth;
  EXPECT_GT(plain, 11);
  EXPECT_EQ(width, r.Data()->Items[1]->Width);

  r.PrepareText(u"x<sub>2</sub>", 0, false);
  const auto& sub = r.Data()->Items;
  int d = 0;
  const int hs = sub[2]->GetHeight(d);
  EXPECT_LT(hs, plain);  // two pixels smaller
  EXPECT_EQ(r.Data()->TextHeight, std::max(plain, hs + (hs >> 2)));
  r.PrepareText(u"x<sup>2</sup>", 0, false);
  EXPECT_EQ(r.Data()->TextHeight, std::max(plain, hs + hs * 2 / 3));

  // Two lines: an empty first paragraph counts the default height, a later paragraph
  // one and a half of it.
  r.PrepareText(u"x<p>y", 0, false);
  EXPECT_EQ(r.Data()->TextHeight, plain + std::max(plain, MulDiv(11, 3, 2)));
  r.PrepareText(u"x<br>", 0, false);
  EXPECT_EQ(r.Data()->TextHeight, plain + 11);
}

TEST(HTMLRender, LinksUnderTheCursor) {
  THueHTMLRender r;
  r.PrepareText(u"go <a href=\"http://x/\">here</a> now", 0, false);
  const auto& it = r.Data()->Items;
  ASSERT_EQ(Describe(*r.Data()), "|P[go ][here][ now]");
  EXPECT_TRUE(it[2]->Flags & hifLink);
  const RECT R{0, 0, 300, 40};
  const int x0 = it[1]->Width, x1 = x0 + it[2]->Width;
  const int y = r.Data()->TextHeight - 3;
  std::u16string href = u"stale";
  EXPECT_TRUE(r.IsCursorOverLink(POINT{(x0 + x1) / 2, y}, POINT{0, 0}, R, href));
  EXPECT_EQ(href, u"http://x/");
  EXPECT_FALSE(r.IsCursorOverLink(POINT{x0 / 2, y}, POINT{0, 0}, R, href));
  EXPECT_TRUE(href.empty());
  EXPECT_FALSE(r.IsCursorOverLink(POINT{x1 + 3, y}, POINT{0, 0}, R, href));
  EXPECT_FALSE(r.IsCursorOverLink(POINT{(x0 + x1) / 2, 200}, POINT{0, 0}, R, href));
  // The origin shifts the text as painting does.
  EXPECT_TRUE(r.IsCursorOverLink(POINT{(x0 + x1) / 2 - 10, y}, POINT{10, 0}, R, href));
}

TEST(HTMLRender, ImageCallbackExceptionGivesTheEngineError) {
  THueHTMLRender r;
  r.PrepareText(u"before", 0, false);
  r.OnImageNeeded = [](TObject*, const std::u16string&, TBitmap*&) { throw Exception("no picture"); };
  try {
    r.PrepareText(u"a<img src=1>b", 0, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Hue HTML engine error - the text is not valid HTML");
  }
  EXPECT_TRUE(r.Data()->Items.empty());
  EXPECT_EQ(r.Data()->TextWidth, 0);
  // Painting the failed text shows nothing.
  TBitmap bmp;
  bmp.SetSize(20, 20);
  PatBlt(bmp.Canvas()->Handle(), 0, 0, 20, 20, WHITENESS);
  r.DrawText(bmp.Canvas(), POINT{0, 0}, RECT{0, 0, 20, 20}, clNone);
  EXPECT_EQ(bmp.Canvas()->Pixel(5, 5), clWhite);
}

TEST(HTMLRender, PictureFromTheCallback) {
  THueHTMLRender r;
  TBitmap pic;
  pic.SetSize(6, 4);
  HDC dc = pic.Canvas()->Handle();
  RECT all{0, 0, 6, 4};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ::SetPixel(dc, 0, 3, RGB(0, 255, 0));  // the transparent colour, bottom-left
  std::vector<std::u16string> asked;
  r.OnImageNeeded = [&](TObject* sender, const std::u16string& src, TBitmap*& image) {
    EXPECT_EQ(sender, &r);
    asked.push_back(src);
    image = &pic;
  };
  EXPECT_EQ(Prepared(r, u"<img src=\"p1\"><img src=p2 width=10>"), "|P{img p1 6x4}{img p2 10x4}");
  TBitmap bmp;
  bmp.SetSize(30, 20);
  PatBlt(bmp.Canvas()->Handle(), 0, 0, 30, 20, WHITENESS);
  r.DrawText(bmp.Canvas(), POINT{0, 0}, RECT{0, 0, 30, 20}, clNone);
  EXPECT_EQ(asked.size(), 4u);  // once to prepare and once to paint each
  EXPECT_EQ(bmp.Canvas()->Pixel(1, 1), clBlack);
  EXPECT_EQ(bmp.Canvas()->Pixel(0, 3), clWhite);  // transparent
  EXPECT_EQ(bmp.Canvas()->Pixel(7, 1), clBlack);  // the second picture starts at 6
}

TEST(HTMLRender, RuleAcrossTheWidth) {
  THueHTMLRender r;
  r.PrepareText(u"a<hr>b", 0, false);
  TBitmap bmp;
  bmp.SetSize(80, 60);
  PatBlt(bmp.Canvas()->Handle(), 0, 0, 80, 60, WHITENESS);
  r.DrawText(bmp.Canvas(), POINT{0, 0}, RECT{0, 0, 80, 60}, clNone);
  const auto& it = r.Data()->Items;
  // The rule's line has the default height; the rule sits in its middle.
  const int y = it[0]->Height + it[2]->Height / 2;
  const TColor shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(bmp.Canvas()->Pixel(1, y), shadow);
  EXPECT_EQ(bmp.Canvas()->Pixel(78, y), shadow);
}

TEST(HTMLRender, MixedParagraphGolden) {
  THueHTMLRender r;
  r.Data()->DefaultColor = clBlack;
  r.PrepareText(
      u"<p align=center><b>Bold</b> and <i>italic</i>, <font color=#C00000 size=+2>big red</font> "
      u"H<sub>2</sub>O x<sup>2</sup></p><p indent=8>a <a href=x>link</a> &amp; &euro; "
      u"<u>under</u> <strikeout>struck</strikeout> <font bgcolor=#FFFF80>marked</font></p>"
      u"<hr><ul><li>first<li>second</ul>",
      0, false);
  goldens::Canvas cv(260, 130, RGB(255, 255, 255));
  TCanvas canvas;
  canvas.SetHandle(cv.dc());
  r.DrawText(&canvas, POINT{0, 0}, RECT{2, 2, 258, 128}, clNone);
  canvas.SetHandle(nullptr);
  EXPECT_TRUE(goldens::Matches(cv.bitmap(), "hue_html_mixed", 8, 60));
}

}  // namespace
