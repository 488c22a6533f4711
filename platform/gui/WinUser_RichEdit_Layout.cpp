// Rich-edit line layout and drawing: characters measured run by run in their fonts,
// lines broken after blanks (or inside a word too long for a line), mixed fonts on one
// baseline, tabs to the paragraph's stops, bullets, and object characters as frames of
// their goal size. Shared by the window and by printing.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/gui/Graphics.h"
#include "platform/gui/internal/RichEditInternal.h"

namespace richedit {

namespace {

constexpr int kDefaultTabTwips = 720;

// A twip is 1/1440 inch, so 720 twips at 96 dpi give 48 px. The division drops the fraction.
int TwipsToPx(long twips, int dpi) { return static_cast<int>(twips * dpi / 1440); }

// A DC for measuring, with its original font put back at the end.
class MeasureDC {
public:
  // Selecting the stock font is how the constructor learns the DC's original font, which the
  // destructor needs.
  MeasureDC() : FDC(CreateCompatibleDC(nullptr)), FOld(SelectObject(FDC, GetStockObject(DEFAULT_GUI_FONT))) {}
  ~MeasureDC() {
    // The layout leaves a FontCache font selected here. Putting the original back first means the
    // DC no longer holds a font that the cache will later delete.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  HDC dc() const { return FDC; }

private:
  HDC FDC;
  HGDIOBJ FOld;
};

// Reads the number that directly follows the first occurrence of word: "\picwgoal1440" gives 1440.
// A missing word and a word without a number both give 0, which callers treat as not set.
long ParamAfter(const std::string& g, const char* word) {
  size_t at = g.find(word);
  if (at == std::string::npos) return 0;
  return std::strtol(g.c_str() + at + std::char_traits<char>::length(word), nullptr, 10);
}

// x counts from the paragraph's edge with the indent included. The first stop in list order beyond
// x wins, so the list has to ascend. Past the last stop a grid of default stops applies: at 96 dpi
// the step is 48, so x = 50 gives 96, and x = 48 also gives 96 because a tab always advances.
int NextTab(const ParaFormat& pf, int x, int dpi) {
  for (LONG t : pf.tabs) {
    int px = TwipsToPx(t, dpi);
    if (px > x) return px;
  }
  int step = std::max(1, TwipsToPx(kDefaultTabTwips, dpi));
  return (x / step + 1) * step;
}

constexpr size_t kMaxPictureBytes = size_t{32} << 20;

// Setting bit 0x20 folds upper case onto lower case, so 'A' and 'a' both give 10. Anything that is
// not a hex digit gives -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The picture data of a "{\pict ...}" group: its hex digits (or \bin bytes), nested
// groups and control words left out.
std::string PictureBytes(const std::string& g) {
  std::string out;
  // Depth 1 is the picture group itself; deeper groups are skipped. high keeps the first digit of
  // a pair, or -1 when none is waiting, so blanks and line breaks between digits do no harm: "4 1"
  // still gives the byte 0x41.
  int depth = 0, high = -1;
  for (size_t i = 0; i < g.size() && out.size() < kMaxPictureBytes;) {
    char c = g[i];
    if (c == '{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == '}') {
      --depth;
      ++i;
      continue;
    }
    if (c == '\\') {
      size_t j = i + 1;
      while (j < g.size() && std::isalpha(static_cast<unsigned char>(g[j]))) ++j;
      std::string word = g.substr(i + 1, j - i - 1);
      size_t k = j;
      if (k < g.size() && g[k] == '-') ++k;
      while (k < g.size() && std::isdigit(static_cast<unsigned char>(g[k]))) ++k;
      long n = std::strtol(g.c_str() + j, nullptr, 10);
      // One blank after a control word belongs to the word. It must be consumed here, or it would
      // become the first byte of the \bin data.
      if (k < g.size() && g[k] == ' ') ++k;
      if (word == "bin" && depth == 1 && n > 0) {
        // The stated length is cut to what the group still holds.
        size_t take = std::min(static_cast<size_t>(n), g.size() - k);
        out.append(g, k, take);
        k += take;
      }
      // A control symbol such as "\*" has no letters, so k stays on the symbol; the i + 2 steps
      // over it.
      i = std::max(k, i + 2);
      continue;
    }
    if (depth == 1) {
      int v = HexValue(c);
      if (v >= 0) {
        if (high < 0) {
          high = v;
        } else {
          out += static_cast<char>(high * 16 + v);
          high = -1;
        }
      }
    }
    ++i;
  }
  return out;
}

// Draws a PNG or JPEG picture into R with the platform's decoders; false when the group
// holds no picture they read.
bool DrawPicture(HDC dc, const std::string& g, const RECT& r) {
  // Searching backwards from position 0 makes this a test for the prefix alone.
  if (g.rfind("{\\pict", 0) != 0) return false;
  std::unique_ptr<TGraphic> graphic;
  if (g.find("\\pngblip") != std::string::npos) graphic = std::make_unique<TPngImage>();
  else if (g.find("\\jpegblip") != std::string::npos) graphic = std::make_unique<TJPEGImage>();
  else return false;
  try {
    TStringStream data(PictureBytes(g));
    graphic->LoadFromStream(data);
    if (graphic->Empty()) return false;
    TCanvas canvas;
    canvas.SetHandle(dc);
    graphic->Draw(&canvas, r);
    // The canvas only borrows the caller's DC, so it is detached before the canvas is destroyed.
    canvas.SetHandle(nullptr);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

FontCache::~FontCache() { Clear(); }

// The cache owns its fonts. Every handle that Font returned is dead after this and must not be
// selected in a DC.
void FontCache::Clear() {
  for (auto& [f, h] : FFonts) DeleteObject(h);
  FFonts.clear();
}

HFONT FontCache::Font(const CharFormat& f) {
  auto it = FFonts.find(f);
  if (it != FFonts.end()) return it->second;
  LOGFONTW lf;
  // A negative height asks for the character height without internal leading. Adding 720 rounds to
  // the nearest pixel: 220 twips at 96 dpi are 14.67 px and give 15. The minimum of 1 avoids 0,
  // which would select a default height.
  lf.lfHeight = -std::max(1, static_cast<int>((static_cast<long>(f.height) * FDpi + 720) / 1440));
  lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (f.effects & (CFE_UNDERLINE | CFE_LINK)) ? 1 : 0;
  lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = f.charset;
  lf.lfPitchAndFamily = f.pitchFamily;
  size_t n = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
  std::copy(f.face.begin(), f.face.begin() + static_cast<std::ptrdiff_t>(n), lf.lfFaceName);
  HFONT h = CreateFontIndirectW(&lf);
  FFonts.emplace(f, h);
  return h;
}

// Sizes are in twips, the picture's goal size first and the object's size second. If neither is
// usable, or a side exceeds 100 inches, the result is a square of 480 twips, 32 px at 96 dpi,
// without scaling.
SIZE ObjectSize(const std::string& g, int dpi) {
  long w = ParamAfter(g, "\\picwgoal"), h = ParamAfter(g, "\\pichgoal");
  if (w <= 0 || h <= 0) {
    w = ParamAfter(g, "\\objw");
    h = ParamAfter(g, "\\objh");
  }
  if (w <= 0 || h <= 0 || w > 1440 * 100 || h > 1440 * 100) return SIZE{TwipsToPx(480, dpi), TwipsToPx(480, dpi)};
  long sx = ParamAfter(g, "\\picscalex"), sy = ParamAfter(g, "\\picscaley");
  // Scales are percentages, and values outside 1 to 1000 are ignored. A goal of 1440 at 50 percent
  // becomes 720 twips, or 48 px at 96 dpi.
  if (sx > 0 && sx <= 1000) w = w * sx / 100;
  if (sy > 0 && sy <= 1000) h = h * sy / 100;
  return SIZE{std::max(1, TwipsToPx(w, dpi)), std::max(1, TwipsToPx(h, dpi))};
}

// Lays out from From to the end of the text, with tops counted from 0. A Width of 0 or less turns
// wrapping off, and a MaxHeight of 0 or less removes the height limit. Empty text still gives one
// line, so the caret has a height.
std::vector<Line> LayoutLines(const Document& Doc, size_t From, int Width, FontCache& Fonts, int MaxHeight) {
  std::vector<Line> lines;
  MeasureDC m;
  const int dpi = Fonts.Dpi();
  const std::u16string& t = Doc.text;
  size_t pos = std::min(From, t.size());
  int y = 0;
  std::vector<int> adv;
  std::vector<int> asc, desc;
  for (;;) {
    size_t pe = Doc.ParaEnd(pos);
    const ParaFormat& pf = Doc.Pf(Doc.ParaAt(pos));
    // From may lie inside a paragraph, as on a printed page that continues one. Such a start gets
    // neither the first-line indent nor the bullet.
    bool firstOfPara = pos == Doc.ParaStart(pos);
    // Advances and heights of the paragraph's characters (tabs measured at layout).
    size_t n = pe - pos;
    // The extra slot stands for the paragraph's end, which gives an empty paragraph its line
    // height.
    adv.assign(n + 1, 0);
    asc.assign(n + 1, 0);
    desc.assign(n + 1, 0);
    for (size_t i = pos; i <= pe && i <= t.size();) {
      uint32_t cf = i < t.size() ? Doc.cells[i].cf : (t.empty() ? 0 : Doc.cells[i > 0 ? i - 1 : 0].cf);
      size_t j = i;
      while (j < pe && Doc.cells[j].cf == cf && !Doc.cells[j].obj && t[j] != u'\t') ++j;
      SelectObject(m.dc(), Fonts.Font(Doc.Cf(cf)));
      TEXTMETRICW tm{};
      GetTextMetricsW(m.dc(), &tm);
      if (j > i) {
        std::vector<int> dx(j - i);
        int fit = 0;
        SIZE sz{};
        GetTextExtentExPointW(m.dc(), t.c_str() + i, static_cast<int>(j - i), 0, &fit, dx.data(), &sz);
        for (size_t k = i; k < j; ++k) {
          // The measured extents are cumulative, so each advance is a difference: 7, 12, 20 become
          // 7, 5, 8.
          adv[k - pos] = dx[k - i] - (k > i ? dx[k - i - 1] : 0);
          asc[k - pos] = tm.tmAscent;
          desc[k - pos] = tm.tmDescent;
        }
        i = j;
        continue;
      }
      // One special character: an object, a tab or the paragraph's end.
      if (i < pe && Doc.cells[i].obj) {
        SIZE os = ObjectSize(Doc.objects[Doc.cells[i].obj - 1], dpi);
        adv[i - pos] = os.cx;
        // An object stands on the baseline, so its whole height counts as ascent.
        asc[i - pos] = os.cy;
        desc[i - pos] = tm.tmDescent;
      } else {
        asc[i - pos] = tm.tmAscent;
        desc[i - pos] = tm.tmDescent;
      }
      ++i;
    }
    // Break the paragraph into lines.
    size_t ls = pos;
    bool firstLine = firstOfPara;
    for (;;) {
      Line line;
      line.start = ls;
      line.bullet = firstLine && pf.numbering;
      int indent = TwipsToPx(firstLine ? pf.startIndent : pf.startIndent + pf.offset, dpi);
      // The first line of a bulleted paragraph starts no further left than its later lines, which
      // leaves the bullet room in front of the text.
      if (pf.numbering && firstLine) indent = std::max(indent, TwipsToPx(pf.startIndent + pf.offset, dpi));
      int right = TwipsToPx(pf.rightIndent, dpi);
      int avail = Width > 0 ? std::max(1, Width - indent - right) : 0;
      int x = 0;
      size_t i = ls, lastBreak = std::string::npos;
      // xs holds the left edge of each character plus the end of the last one, so it has one entry
      // more than the line has characters. DrawLines relies on this.
      line.xs.push_back(0);
      while (i < pe) {
        int a = t[i] == u'\t' ? NextTab(pf, indent + x, dpi) - indent - x : adv[i - pos];
        // The i > ls test keeps at least one character on a line, without which a narrow width
        // would loop forever. With 10 px characters and 45 px available, "ab cd" overflows at 'd';
        // the line is cut back to "ab " and the next one starts at 'c'.
        if (avail > 0 && x + a > avail && i > ls && t[i] != u' ') {
          if (lastBreak != std::string::npos && lastBreak > ls) {
            line.xs.resize(lastBreak - ls + 1);
            i = lastBreak;
          }
          break;
        }
        x += a;
        line.xs.push_back(x);
        if (t[i] == u' ' || t[i] == u'\t') lastBreak = i + 1;
        ++i;
      }
      bool paraDone = i >= pe;
      // The CR belongs to the line's range but gets no entry in xs.
      line.end = paraDone && pe < t.size() ? pe + 1 : i;
      int la = 0, ld = 0;
      for (size_t k = ls; k < std::max(i, ls + 1) && k <= pe; ++k) {
        la = std::max(la, asc[k - pos]);
        ld = std::max(ld, desc[k - pos]);
      }
      line.ascent = la;
      line.height = std::max(1, la + ld);
      line.top = y;
      int used = line.xs.back();
      // Trailing blanks hang past the margin and do not count for alignment.
      size_t e = i;
      while (e > ls && t[e - 1] == u' ') --e;
      int shown = line.xs[e - ls];
      int freeSpace = Width > 0 ? avail - shown : 0;
      line.left = indent;
      if (freeSpace > 0 && pf.alignment == PFA_RIGHT) line.left += freeSpace;
      if (freeSpace > 0 && pf.alignment == PFA_CENTER) line.left += freeSpace / 2;
      (void)used;
      // The first line is kept even when it is too tall, so a caller that prints page by page
      // always advances.
      if (MaxHeight > 0 && y + line.height > MaxHeight && !lines.empty()) return lines;
      y += line.height;
      lines.push_back(std::move(line));
      if (paraDone) break;
      ls = i;
      firstLine = false;
    }
    if (pe >= t.size()) break;
    pos = pe + 1;
    if (pos == t.size()) {
      // The empty last paragraph after a final CR is a line of its own.
      Line last;
      last.start = last.end = pos;
      last.xs.push_back(0);
      const CharFormat& cf = Doc.Cf(Doc.cells[pos - 1].cf);
      SelectObject(m.dc(), Fonts.Font(cf));
      TEXTMETRICW tm{};
      GetTextMetricsW(m.dc(), &tm);
      last.ascent = tm.tmAscent;
      last.height = std::max(1, static_cast<int>(tm.tmHeight));
      last.top = y;
      last.left = TwipsToPx(Doc.Pf(Doc.endPara).startIndent, dpi);
      if (MaxHeight > 0 && y + last.height > MaxHeight && !lines.empty()) return lines;
      lines.push_back(std::move(last));
      break;
    }
  }
  return lines;
}

// Lines must have been laid out with a FontCache of the same dpi, since their stored positions are
// reused here. Each line is split into runs that share format, selection state and link state;
// tabs and objects are runs of their own.
void DrawLines(HDC dc, const Document& Doc, const std::vector<Line>& Lines, FontCache& Fonts, const DrawSpec& S) {
  const std::u16string& t = Doc.text;
  // Restoring the saved state also deselects the cache's fonts, so the caller may destroy the
  // cache afterwards.
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  for (const Line& line : Lines) {
    int baseY = S.y + line.top + line.ascent;
    if (line.bullet) {
      const CharFormat& cf = Doc.Cf(line.start < t.size() ? Doc.cells[line.start].cf : 0);
      SelectObject(dc, Fonts.Font(cf));
      SetTextColor(dc, (cf.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : cf.color);
      SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
      TextOutW(dc, S.x + line.left - 2, baseY, u"\u2022", 1);
      SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    }
    // xs has no entry for the CR, so this bound keeps it from being drawn.
    size_t textEnd = std::min(line.end, line.start + line.xs.size() - 1);
    for (size_t i = line.start; i < textEnd;) {
      const Cell& c = Doc.cells[i];
      bool sel = S.showSel && i >= S.selFrom && i < S.selTo;
      bool autoLink = S.autoLinks && i < S.autoLinks->size() && (*S.autoLinks)[i];
      size_t j = i + 1;
      if (!c.obj && t[i] != u'\t') {
        while (j < textEnd && Doc.cells[j].cf == c.cf && !Doc.cells[j].obj && t[j] != u'\t' &&
               (S.showSel && j >= S.selFrom && j < S.selTo) == sel &&
               (S.autoLinks && j < S.autoLinks->size() && (*S.autoLinks)[j]) == autoLink)
          ++j;
      }
      int x0 = S.x + line.left + line.xs[i - line.start], x1 = S.x + line.left + line.xs[j - line.start];
      CharFormat cf = Doc.Cf(c.cf);
      // Only the local copy gets the link effect, which brings the underlined font and the blue
      // colour. The document stays unchanged.
      if (autoLink) cf.effects |= CFE_LINK;
      if (sel) {
        // Text is drawn with a transparent background, so the highlight has to be filled first.
        RECT r{x0, S.y + line.top, x1, S.y + line.top + line.height};
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
      if (c.obj) {
        SIZE os = ObjectSize(Doc.objects[c.obj - 1], Fonts.Dpi());
        RECT r{x0, baseY - os.cy, x0 + os.cx, baseY};
        // A picture the decoders read is drawn; anything else is a frame of its size.
        if (!DrawPicture(dc, Doc.objects[c.obj - 1], r)) {
          HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
          FrameRect(dc, &r, b);
          DeleteObject(b);
        }
      } else if (t[i] != u'\t') {
        COLORREF color = sel               ? GetSysColor(COLOR_HIGHLIGHTTEXT)
            : (cf.effects & CFE_LINK)      ? RGB(0, 0, 255)
            : (cf.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT)
                                           : cf.color;
        SelectObject(dc, Fonts.Font(cf));
        SetTextColor(dc, color);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        TextOutW(dc, x0, baseY, t.c_str() + i, static_cast<int>(j - i));
      }
      i = j;
    }
  }
  RestoreDC(dc, saved);
}

}  // namespace richedit
