// Formatted text: DrawText (line breaking, prefixes, tabs, ellipses) and tabbed output.
#include <algorithm>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/internal/GdiInternal.h"

using namespace gdi;

namespace {

// One line of DrawText: its characters and the index of the character to underline.
struct Line {
  std::u16string text;
  int underline = -1;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Full-width characters allow a break before and after them.
bool IsWide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6);
}

// Holds references only, so it must not outlive the DC or the font face. A tab width of 0 means
// tabs are not expanded and are measured like any other character.
class Measurer {
public:
  Measurer(const DC& dc, const FontFace& face, int tab) : FDC(dc), FFace(face), FTabWidth(tab) {}

  // Width of a piece of a line starting at the line's left edge (tabs need that).
  int Width(std::u16string_view s) const {
    int x = 0;
    size_t start = 0;
    // Runs one step past the end so that the piece after the last tab is added too.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || (FTabWidth > 0 && s[i] == u'\t')) {
        x += TextWidth(FFace, s.substr(start, i - start), FDC.s.charExtra);
        // A tab always moves forward, to the next multiple of the tab width: with 40, a position
        // of 39 goes to 40 and a position of 40 goes to 80.
        if (i < s.size()) x = (x / FTabWidth + 1) * FTabWidth;
        start = i + 1;
      }
    }
    return x;
  }

private:
  const DC& FDC;
  const FontFace& FFace;
  int FTabWidth;
};

// Removes the prefix marks: "&&" is a literal ampersand, "&x" underlines x.
Line StripPrefix(std::u16string_view s, bool noPrefix) {
  Line l;
  if (noPrefix) {
    l.text = s;
    return l;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 >= s.size()) break;  // a lone "&" at the end shows nothing
      ++i;
      // The index counts characters already kept, not those of the source: "Save &As" becomes
      // "Save As" with underline 5. With several marks the last one wins.
      if (s[i] != u'&') l.underline = static_cast<int>(l.text.size());
    }
    l.text += s[i];
  }
  return l;
}

// Breaks one paragraph into lines no wider than width (when a word allows it).
std::vector<Line> WrapParagraph(const Line& para, const Measurer& m, int width, UINT fmt) {
  std::vector<Line> out;
  const std::u16string& t = para.text;
  bool breakWide = !(fmt & DT_NOFULLWIDTHCHARBREAK);
  size_t start = 0;
  // Trailing blanks are trimmed from the line, and the paragraph's underline index is made
  // relative to it: index 10 in a line that starts at 8 becomes 2. Lines that do not contain the
  // marked character keep -1.
  auto addLine = [&](size_t from, size_t to) {
    Line l;
    l.text = t.substr(from, to - from);
    while (!l.text.empty() && IsSpace(l.text.back())) l.text.pop_back();
    if (para.underline >= static_cast<int>(from) && para.underline < static_cast<int>(to))
      l.underline = para.underline - static_cast<int>(from);
    out.push_back(std::move(l));
  };
  // An empty paragraph still yields one line, so blank lines keep their height.
  if (t.empty()) {
    out.push_back(para);
    return out;
  }
  while (start < t.size()) {
    size_t lineEnd = start;  // end of the last word that fitted
    size_t i = start;
    bool overflow = false;
    while (i < t.size()) {
      // Next word: a run of non-blanks (a wide character is a word of its own), then its blanks.
      size_t w = i;
      if (breakWide && IsWide(t[w])) {
        ++w;
      } else {
        while (w < t.size() && !IsSpace(t[w]) && !(breakWide && IsWide(t[w]))) ++w;
      }
      // Measures from the line's start, as tabs depend on the position, and only to the end of the
      // word. Blanks after the word may therefore hang over the edge without forcing a break.
      if (m.Width(std::u16string_view(t).substr(start, w - start)) > width) {
        overflow = true;
        if (lineEnd == start) {
          // The first word alone is too wide.
          if (fmt & DT_EDITCONTROL) {
            // Splits inside the word, starting with one character so that each line takes at least
            // one even if that is too wide. With letters 10 wide and a width of 30, "abcdef"
            // becomes "abc" and "def".
            size_t k = start + 1;
            while (k < w && m.Width(std::u16string_view(t).substr(start, k + 1 - start)) <= width) ++k;
            lineEnd = k;
          } else {
            // Without DT_EDITCONTROL a word is never split; it gets a line to itself and sticks
            // out.
            lineEnd = w;
          }
        }
        break;
      }
      while (w < t.size() && IsSpace(t[w])) ++w;
      lineEnd = w;
      i = w;
    }
    if (!overflow) lineEnd = t.size();
    addLine(start, lineEnd);
    start = lineEnd;
    if (overflow)
      while (start < t.size() && t[start] == u' ') ++start;
  }
  return out;
}

const std::u16string kEllipsis = u"...";

// Shortens an over-wide line: at its end, or in the middle of a path.
void Ellipsize(Line& l, const Measurer& m, int width, UINT fmt) {
  if (m.Width(l.text) <= width) return;
  int ew = m.Width(kEllipsis);
  if (fmt & DT_PATH_ELLIPSIS) {
    // The last separator and the name after it are kept whole and characters are dropped before
    // them. With equal letters and room for 12, "C:\folder\a.txt" becomes "C:\...\a.txt". Text
    // without a separator past its first character is cut at its end further down.
    size_t slash = l.text.find_last_of(u"\\/");
    if (slash != std::u16string::npos && slash > 0) {
      std::u16string tail = l.text.substr(slash);
      std::u16string head = l.text.substr(0, slash);
      size_t keep = head.size();
      while (keep > 0 && m.Width(head.substr(0, keep) + kEllipsis + tail) > width) --keep;
      l.text = head.substr(0, keep) + kEllipsis + tail;
      // The index refers to the old text, so from the cut onwards it no longer points at the
      // marked character.
      if (l.underline >= static_cast<int>(keep)) l.underline = -1;
      // The name alone may still be too wide. Only a format that also asks for an end or word
      // ellipsis goes on to cut the shortened text again.
      if (m.Width(l.text) <= width || !(fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) return;
    } else if (!(fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) {
      fmt |= DT_END_ELLIPSIS;
    }
  }
  size_t keep = l.text.size();
  while (keep > 0 && m.Width(std::u16string_view(l.text).substr(0, keep)) + ew > width) --keep;
  // With too little room for anything, keep reaches 0 and just the dots remain, even if they are
  // wider than the rectangle.
  l.text = l.text.substr(0, keep) + kEllipsis;
  if (l.underline >= static_cast<int>(keep)) l.underline = -1;
}

// Draws one line at (x, y) (top-left), expanding tabs, with the prefix underline.
void DrawLine(HDC hdc, DC& dc, const FontFace& face, const Line& l, int x, int y, int tab, const RECT* clip, UINT fmt) {
  // The positions passed to ExtTextOutW are top-left corners, so the caller's alignment is set
  // aside here and put back at the end.
  UINT oldAlign = dc.s.textAlign;
  dc.s.textAlign = TA_LEFT | TA_TOP;
  UINT options = clip ? ETO_CLIPPED : 0;
  Measurer m(dc, face, tab);
  // DT_PREFIXONLY skips the text and leaves just the underline to be drawn.
  if (!(fmt & DT_PREFIXONLY)) {
    size_t start = 0;
    int cx = x;
    for (size_t i = 0; i <= l.text.size(); ++i) {
      if (i == l.text.size() || (tab > 0 && l.text[i] == u'\t')) {
        std::u16string_view part = std::u16string_view(l.text).substr(start, i - start);
        if (!part.empty()) ExtTextOutW(hdc, cx, y, options, clip, part.data(), static_cast<UINT>(part.size()), nullptr);
        // The next position is measured again from the line's start with the tab included, so
        // drawing uses the same tab stops as the widths computed beforehand.
        cx = x + m.Width(std::u16string_view(l.text).substr(0, std::min(i + 1, l.text.size())));
        start = i + 1;
      }
    }
  }
  // The index can lie past the text when trimming removed the marked character, hence the check
  // against the size.
  if (l.underline >= 0 && !(fmt & DT_HIDEPREFIX) && l.underline < static_cast<int>(l.text.size())) {
    // The marked character's edges are the widths of the text before it and up to it, which stays
    // right after a tab.
    int ux0 = x + m.Width(std::u16string_view(l.text).substr(0, l.underline));
    int ux1 = x + m.Width(std::u16string_view(l.text).substr(0, l.underline + 1));
    int uy = y + face.tm.tmAscent + 1;
    Brush b;
    b.color = dc.s.textColor;
    QRect r = DevRect(dc, ux0, uy, ux1, uy + 1);
    // ETO_CLIPPED affects only the text output, so the underline is cut to the rectangle by hand.
    if (clip) r &= DevRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    FillRop(dc, r, &b, PATCOPY);
  }
  dc.s.textAlign = oldAlign;
}

}  // namespace

int DrawTextExW(HDC hdc, const WCHAR* text, int count, RECT* rc, UINT fmt, DRAWTEXTPARAMS* params) {
  DC* dc = DCOf(hdc);
  // Null text is accepted only with a count of 0; a negative count reads up to the terminator and
  // needs a real string.
  if (!dc || !rc || (!text && count != 0)) return 0;
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  const Font* font = dc->s.font ? dc->s.font : StockFont(SYSTEM_FONT);
  const FontFace& face = Face(font, dc->s.bitmap && dc->s.bitmap->mono());
  const TEXTMETRICW& tm = face.tm;
  int lineH = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  // Tab stops: the high byte of the format holds their size with DT_TABSTOP.
  int tabChars = 8;
  if (fmt & DT_TABSTOP) {
    tabChars = static_cast<int>((fmt >> 8) & 0xFF);
    // These bits double as other flags. A tab size of 4 sits where DT_CALCRECT does, so without
    // the clearing the tests below would measure the text instead of drawing it.
    fmt &= ~0xFF00u;
  }
  // A length given in params takes precedence over the one in the format.
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  // Tab stops are counted in average character widths: 8 characters at 6 each give 48. The lower
  // limits keep the divisor in Measurer above 0 when tabs are expanded.
  int tab = (fmt & DT_EXPANDTABS) ? std::max(tabChars, 1) * std::max<int>(tm.tmAveCharWidth, 1) : 0;
  int leftMargin = params ? params->iLeftMargin : 0, rightMargin = params ? params->iRightMargin : 0;
  int left = rc->left + leftMargin, right = rc->right - rightMargin;
  int width = right - left;
  Measurer m(*dc, face, tab);
  std::u16string_view all(text ? text : u"", static_cast<size_t>(count));

  // Paragraphs at CR, LF and CR LF; a single line drops the breaks.
  std::vector<Line> lines;
  bool single = fmt & DT_SINGLELINE;
  std::vector<std::u16string> paras;
  {
    std::u16string cur;
    for (size_t i = 0; i < all.size(); ++i) {
      char16_t c = all[i];
      if (c == u'\r' || c == u'\n') {
        // With DT_SINGLELINE a break disappears without a blank in its place, so "a", LF, "b" is
        // drawn as "ab".
        if (!single) {
          paras.push_back(cur);
          cur.clear();
          if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
        }
        continue;
      }
      cur += c;
    }
    // Added even when empty, so empty text counts as one blank line and lines is never empty.
    paras.push_back(cur);
  }
  for (const auto& p : paras) {
    // Marks are removed before wrapping and measuring, so an ampersand that is not shown takes up
    // no width.
    Line para = StripPrefix(p, fmt & DT_NOPREFIX);
    if ((fmt & DT_WORDBREAK) && !single) {
      for (auto& l : WrapParagraph(para, m, width, fmt)) lines.push_back(std::move(l));
    } else {
      lines.push_back(std::move(para));
    }
  }
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    for (auto& l : lines) Ellipsize(l, m, width, fmt);

  int maxW = 0;
  std::vector<int> widths;
  for (const auto& l : lines) {
    widths.push_back(m.Width(l.text));
    maxW = std::max(maxW, widths.back());
  }
  int total = static_cast<int>(lines.size()) * lineH;
  int y = rc->top;
  if (single) {
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lineH) / 2;
    else if (fmt & DT_BOTTOM) y = rc->bottom - lineH;
  }
  if (params) params->uiLengthDrawn = static_cast<UINT>(count);
  // Only the right and bottom edges change, with the margins added back to the widest line. y was
  // worked out above from the incoming bottom edge, so it must stay ahead of this step.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + maxW + leftMargin + rightMargin;
    rc->bottom = rc->top + total;
    return (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? y - rc->top + lineH : total;
  }
  const RECT* clip = (fmt & DT_NOCLIP) ? nullptr : rc;
  int drawn = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    int ly = y + static_cast<int>(i) * lineH;
    // The edit-control look shows no partly visible last line.
    if ((fmt & DT_EDITCONTROL) && i > 0 && ly + lineH > rc->bottom) break;
    int x = left;
    // Each line is aligned by its own width between the margins, while clipping uses the full
    // rectangle.
    if (fmt & DT_CENTER) x = left + (width - widths[i]) / 2;
    else if (fmt & DT_RIGHT) x = right - widths[i];
    DrawLine(hdc, *dc, face, lines[i], x, ly, tab, clip, fmt);
    drawn += lineH;
  }
  (void)drawn;
  return (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? y - rc->top + lineH : total;
}

int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rc, UINT format) {
  return DrawTextExW(hdc, text, count, rc, format, nullptr);
}

int DrawTextExA(HDC hdc, const char* text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params) {
  if (!text && count != 0) return 0;
  // The check above guarantees a real string when the count is negative.
  std::string_view s =
      count < 0 ? std::string_view(text) : std::string_view(text ? text : "", static_cast<size_t>(count));
  std::u16string w = AnsiToWide(s);
  // Passes the converted length, since the number of UTF-16 units can differ from the number of
  // bytes. uiLengthDrawn is therefore in units too.
  return DrawTextExW(hdc, w.data(), static_cast<int>(w.size()), rc, format, params);
}

int DrawTextA(HDC hdc, const char* text, int count, RECT* rc, UINT format) {
  return DrawTextExA(hdc, text, count, rc, format, nullptr);
}

namespace {

// Next tab stop after x (relative to the origin).
int NextTab(int x, int tabCount, const int* tabs, int avg) {
  // Without a list the stops repeat every eight average characters.
  if (tabCount <= 0 || !tabs) {
    int step = 8 * std::max(avg, 1);
    return (x / step + 1) * step;
  }
  // A single entry is a repeating distance, not one position: with 50, a position of 120 moves on
  // to 150.
  if (tabCount == 1) {
    int step = std::max(tabs[0], 1);
    return (x / step + 1) * step;
  }
  // Several entries are positions, and the first one beyond x is taken. Past the last stop x comes
  // back unchanged, so the tab adds no width.
  for (int i = 0; i < tabCount; ++i)
    if (tabs[i] > x) return tabs[i];
  return x;
}

LONG Tabbed(HDC hdc, bool draw, int x, int y, const WCHAR* text, int count, int tabCount, const int* tabs, int origin) {
  DC* dc = DCOf(hdc);
  if (!dc || (!text && count > 0) || count < 0) return 0;
  const Font* font = dc->s.font ? dc->s.font : StockFont(SYSTEM_FONT);
  const FontFace& face = Face(font, dc->s.bitmap && dc->s.bitmap->mono());
  std::u16string_view s(text ? text : u"", static_cast<size_t>(count));
  int cx = x;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == u'\t') {
      std::u16string_view part = s.substr(start, i - start);
      if (draw && !part.empty()) {
        UINT old = dc->s.textAlign;
        dc->s.textAlign &= ~static_cast<UINT>(TA_UPDATECP | TA_CENTER);
        ExtTextOutW(hdc, cx, y, 0, nullptr, part.data(), static_cast<UINT>(part.size()), nullptr);
        dc->s.textAlign = old;
      }
      cx += TextWidth(face, part, dc->s.charExtra);
      // Stops are relative to origin, so the position is shifted before the lookup and back
      // afterwards. The end of the text is not a tab and moves nothing.
      if (i < s.size()) cx = origin + NextTab(cx - origin, tabCount, tabs, face.tm.tmAveCharWidth);
      start = i + 1;
    }
  }
  int w = cx - x;
  // Height goes in the high word and width in the low one: 16 high and 100 wide gives 0x00100064.
  // Only the low 16 bits of the width are kept.
  return static_cast<LONG>((static_cast<DWORD>(face.tm.tmHeight) << 16) | (static_cast<DWORD>(w) & 0xFFFF));
}

}  // namespace

DWORD GetTabbedTextExtentW(HDC hdc, const WCHAR* text, int count, int tabCount, const int* tabs) {
  return static_cast<DWORD>(Tabbed(hdc, false, 0, 0, text, count, tabCount, tabs, 0));
}

DWORD GetTabbedTextExtentA(HDC hdc, const char* text, int count, int tabCount, const int* tabs) {
  // A negative count takes the bytes up to the terminator. The wide call gets the length after
  // conversion, as bytes and UTF-16 units may differ in number.
  const std::string bytes = count < 0 ? std::string(text ? text : "") : std::string(text, static_cast<size_t>(count));
  const std::u16string wide = AnsiToWide(bytes);
  return GetTabbedTextExtentW(hdc, reinterpret_cast<const WCHAR*>(wide.c_str()), static_cast<int>(wide.size()),
                              tabCount, tabs);
}
