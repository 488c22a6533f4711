// Fonts and text: face mapping, metrics, measuring and output.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/core/CodePages.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/PrintInternal.h"

namespace gdi {

// Runs its body once per process. Realise calls it before it touches a font, so callers of the
// text functions need no set-up of their own. An application object that already exists is left
// alone.
void EnsureGuiApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) return;
    // Text needs a GUI application; without a display it runs on the offscreen platform.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv for as long as it lives, so both must be
    // static rather than locals of this lambda.
    static int argc = 1;
    static char arg0[] = "tagvane";
    static char* argv[] = {arg0, nullptr};
    // Lives for the rest of the process, like the program's own application object.
    new QGuiApplication(argc, argv);
  });
}

namespace {

// Folds ASCII letters only, which is enough because the face names it is compared with in MapFace
// are plain ASCII.
std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

// The order matters: CjkFor tests for a CJK family with >= CjkJP, so the CJK values must stay
// together at the end.
enum class Family { Sans, Serif, Mono, CjkJP, CjkSC, CjkTC, CjkKR };

// The program asks for Windows faces; each maps to a face installed with it.
Family MapFace(std::u16string_view name, BYTE pitchAndFamily) {
  std::u16string n = Lower(name);
  // Keys must be in lower case, since the lookup uses the folded name and needs an exact match. A
  // new key with a capital letter would not be found.
  static const std::unordered_map<std::u16string, Family> known = {
      {u"courier new", Family::Mono},      {u"courier", Family::Mono},
      {u"fixedsys", Family::Mono},         {u"terminal", Family::Mono},
      {u"lucida console", Family::Mono},   {u"consolas", Family::Mono},
      {u"dejavu sans mono", Family::Mono}, {u"times new roman", Family::Serif},
      {u"times", Family::Serif},           {u"ms serif", Family::Serif},
      {u"georgia", Family::Serif},         {u"book antiqua", Family::Serif},
      {u"dejavu serif", Family::Serif},    {u"ms gothic", Family::CjkJP},
      {u"ms pgothic", Family::CjkJP},      {u"ms ui gothic", Family::CjkJP},
      {u"ms mincho", Family::CjkJP},       {u"ms pmincho", Family::CjkJP},
      {u"meiryo", Family::CjkJP},          {u"meiryo ui", Family::CjkJP},
      {u"yu gothic", Family::CjkJP},       {u"simsun", Family::CjkSC},
      {u"nsimsun", Family::CjkSC},         {u"simhei", Family::CjkSC},
      {u"microsoft yahei", Family::CjkSC}, {u"mingliu", Family::CjkTC},
      {u"pmingliu", Family::CjkTC},        {u"microsoft jhenghei", Family::CjkTC},
      {u"gulim", Family::CjkKR},           {u"gulimche", Family::CjkKR},
      {u"dotum", Family::CjkKR},           {u"batang", Family::CjkKR},
      {u"malgun gothic", Family::CjkKR}};
  auto it = known.find(n);
  if (it != known.end()) return it->second;
  // Pitch and family bits count only when no name was given. An unknown name ends up as Sans even
  // if it asks for FIXED_PITCH.
  if (n.empty()) {
    if ((pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return Family::Mono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
  }
  // "MS Sans Serif", "Tahoma", "Arial", "Segoe UI", "Verdana", "System", … and anything unknown.
  return Family::Sans;
}

QString FamilyName(Family f) {
  switch (f) {
    case Family::Serif: return QStringLiteral("DejaVu Serif");
    case Family::Mono: return QStringLiteral("DejaVu Sans Mono");
    case Family::CjkJP: return QStringLiteral("Noto Sans CJK JP");
    case Family::CjkSC: return QStringLiteral("Noto Sans CJK SC");
    case Family::CjkTC: return QStringLiteral("Noto Sans CJK TC");
    case Family::CjkKR: return QStringLiteral("Noto Sans CJK KR");
    default: return QStringLiteral("DejaVu Sans");
  }
}

// Chooses the face that supplies glyphs the primary lacks. A CJK primary is its own fallback;
// otherwise the charset decides between the regional faces, and charsets not listed get the
// Japanese one.
Family CjkFor(BYTE charset, Family primary) {
  if (primary >= Family::CjkJP) return primary;
  switch (charset) {
    case GB2312_CHARSET: return Family::CjkSC;
    case CHINESEBIG5_CHARSET: return Family::CjkTC;
    case HANGUL_CHARSET: return Family::CjkKR;
    default: return Family::CjkJP;
  }
}

// Reads a signed big-endian value from a font table: bytes 04 D0 give 1232. A missing or short
// table gives 0, which Realise takes as "no value" and replaces with an estimate. The uint8_t
// casts stop a byte of 0x80 or more from being sign-extended into the high half.
int16_t BE16(const QByteArray& t, int off) {
  if (t.size() < off + 2) return 0;
  return static_cast<int16_t>((static_cast<uint8_t>(t[off]) << 8) | static_cast<uint8_t>(t[off + 1]));
}

QFont MakeQFont(Family fam, const LOGFONTW& lf, bool aliased, int pixelSize) {
  QFont f(FamilyName(fam));
  // Merging is off so that the face offers only its own glyphs; LookupGlyph then decides when to
  // go to the fallback face.
  f.setStyleStrategy(
      QFont::StyleStrategy(QFont::NoFontMerging | (aliased ? QFont::NoAntialias : QFont::PreferAntialias)));
  f.setHintingPreference(QFont::PreferVerticalHinting);
  // Widths are sums of single glyph advances, so pair kerning would have no place in the measured
  // result.
  f.setKerning(false);
  // Weight 0 means "don't care" and becomes normal; other values are held to 1..1000, the range
  // QFont accepts.
  int w = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  f.setWeight(QFont::Weight(w));
  f.setItalic(lf.lfItalic != 0);
  f.setPixelSize(std::max(pixelSize, 1));
  return f;
}

// Finds the glyph and whole-pixel advance for one code point, trying the primary face, then the
// fallback. The lock is held only around the cache accesses and not during the font queries, so
// two threads may work out the same glyph at once; the later store just repeats the same result.
CachedGlyph LookupGlyph(const FontFace& face, char32_t cp) {
  {
    std::lock_guard l(face.cacheLock);
    auto it = face.cache.find(cp);
    if (it != face.cache.end()) return it->second;
  }
  CachedGlyph g;
  char32_t look = cp < 0x20 ? U' ' : cp;  // control characters show as blanks
  QChar chars[2];
  int n = 0;
  // Qt takes UTF-16, so code points above the BMP are split into a surrogate pair: U+1F600 leaves
  // 0xF600 after the subtraction, giving D83D and DE00.
  if (look >= 0x10000) {
    chars[0] = QChar(static_cast<char16_t>(0xD800 + ((look - 0x10000) >> 10)));
    chars[1] = QChar(static_cast<char16_t>(0xDC00 + ((look - 0x10000) & 0x3FF)));
    n = 2;
  } else {
    chars[0] = QChar(static_cast<char16_t>(look));
    n = 1;
  }
  // Glyph index 0 is the font's "missing glyph", so a successful query that yields 0 still counts
  // as not found. The two-element buffer leaves room for both halves of a pair.
  auto find = [&](const QRawFont& raw, quint32& out) {
    if (!raw.isValid()) return false;
    quint32 idx[2] = {0, 0};
    int count = 2;
    if (!raw.glyphIndexesForChars(chars, n, idx, &count) || count < 1) return false;
    out = idx[0];
    return idx[0] != 0;
  };
  const QRawFont* used = &face.primary;
  if (!find(face.primary, g.glyph)) {
    if (find(face.fallback, g.glyph)) {
      used = &face.fallback;
      g.fallback = true;
    } else {
      // Neither face has the character: glyph 0 of the primary is used, and its advance is
      // measured below like that of any other glyph.
      g.glyph = 0;
    }
  }
  if (used->isValid()) {
    QList<quint32> one{g.glyph};
    QList<QPointF> adv = used->advancesForGlyphIndexes(one, QRawFont::UseDesignMetrics);
    // Each advance is rounded by itself, so measuring and drawing add up the same integers and
    // cannot drift apart over a long string.
    g.advance = adv.isEmpty() ? 0 : static_cast<int>(std::lround(adv[0].x()));
  }
  std::lock_guard l(face.cacheLock);
  // Stored under the original code point, so a control character has its own entry although it was
  // looked up as a space.
  face.cache[cp] = g;
  return g;
}

// Builds everything a FontFace holds from a LOGFONTW: pixel size, both raw fonts, the metrics and
// the line positions. Face keeps the result, so this cost is paid once for each rendering mode of
// a font.
std::unique_ptr<FontFace> Realise(const LOGFONTW& lf, bool aliased) {
  EnsureGuiApplication();
  auto face = std::make_unique<FontFace>();
  Family fam = MapFace(std::u16string_view(lf.lfFaceName), lf.lfPitchAndFamily);
  // Proportions of the face, from a reference size.
  QRawFont ref = QRawFont::fromFont(MakeQFont(fam, lf, aliased, 1000));
  // Ascent and descent per em, measured at 1000 pixels to keep rounding small. The constants stand
  // in when the face cannot be loaded.
  double ascEm = ref.isValid() ? ref.ascent() / 1000.0 : 0.93;
  double descEm = ref.isValid() ? ref.descent() / 1000.0 : 0.24;
  // The lower bound keeps the divisions by cellEm below away from zero.
  double cellEm = std::max(ascEm + descEm, 0.1);
  // A height of 0 asks for a default and is treated as a 16-pixel cell.
  int height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
  int ppem;
  int ascent, descent;
  // A negative height gives the em size, without internal leading. With ascEm 0.93 and descEm
  // 0.24, -16 gives ppem 16, ascent 15 and descent 4, so the cell is 19 high. A height of +16
  // gives ppem 14, ascent 13 and descent 3, exactly 16.
  if (height < 0) {
    ppem = std::max(-height, 1);
    ascent = static_cast<int>(std::lround(ascEm * ppem));
    descent = static_cast<int>(std::lround(descEm * ppem));
  } else {
    // A positive height asks for the whole cell.
    ppem = std::max(static_cast<int>(std::lround(height / cellEm)), 1);
    ascent = static_cast<int>(std::lround(height * ascEm / cellEm));
    // Taken by subtraction, because rounding both parts separately could make the cell one pixel
    // higher or lower than requested.
    descent = height - ascent;
  }
  face->ppem = ppem;
  face->qfont = MakeQFont(fam, lf, aliased, ppem);
  face->primary = QRawFont::fromFont(face->qfont);
  // Same pixel size as the primary, so glyphs from both faces can share one baseline. The metrics
  // below come from the primary alone.
  face->fallback = QRawFont::fromFont(MakeQFont(CjkFor(lf.lfCharSet, fam), lf, aliased, ppem));
  TEXTMETRICW& tm = face->tm;
  tm.tmAscent = ascent;
  tm.tmDescent = descent;
  tm.tmHeight = ascent + descent;
  tm.tmInternalLeading = std::max(tm.tmHeight - ppem, 0);
  tm.tmExternalLeading = 0;
  // Table values are in font units and are scaled by ppem / upem: 1232 units at 16 pixels and 2048
  // units per em give 9.625, rounded to 10.
  double upem = face->primary.isValid() ? face->primary.unitsPerEm() : 2048;
  QByteArray os2 = face->primary.fontTable("OS/2");
  QByteArray hhea = face->primary.fontTable("hhea");
  int avg = BE16(os2, 2);
  tm.tmAveCharWidth = avg > 0 ? static_cast<LONG>(std::lround(avg * ppem / upem)) : ppem / 2;
  // This field is unsigned in the table, so the cast undoes BE16's sign. Without it a value of
  // 32768 or more would look negative and be dropped for the estimate.
  int maxAdv = static_cast<uint16_t>(BE16(hhea, 10));
  tm.tmMaxCharWidth = maxAdv > 0 ? static_cast<LONG>(std::lround(maxAdv * ppem / upem)) : ppem;
  // The line gap is signed; zero or a negative value leaves the external leading at 0.
  if (int lineGap = BE16(hhea, 8); lineGap > 0)
    tm.tmExternalLeading = static_cast<LONG>(std::lround(lineGap * ppem / upem));
  tm.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  // The CJK families report FF_SWISS, as Sans does.
  BYTE familyBits = fam == Family::Mono ? FF_MODERN : fam == Family::Serif ? FF_ROMAN : FF_SWISS;
  // The "fixed pitch" bit set means a proportional face.
  tm.tmPitchAndFamily =
      static_cast<BYTE>(familyBits | TMPF_TRUETYPE | TMPF_VECTOR | (fam == Family::Mono ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  QFontMetrics fm(face->qfont);
  // At least one pixel each, so that at small sizes the lines stay visible and clear of the
  // baseline.
  face->underlinePos = std::max(1, fm.underlinePos());
  face->strikePos = std::max(1, fm.strikeOutPos());
  face->lineWidth = std::max(1, fm.lineWidth());
  return face;
}

}  // namespace

// Returns the realised face, building it on first use. Each font has two slots, 0 for smooth and 1
// for aliased glyphs. A slot is not rebuilt once filled, so a later change to f->lf would not
// reach it, and the reference is good only while the font keeps the slot.
const FontFace& Face(const Font* f, bool mono) {
  bool aliased = mono || f->lf.lfQuality == NONANTIALIASED_QUALITY;
  auto& slot = f->face[aliased ? 1 : 0];
  if (!slot) slot = Realise(f->lf, aliased);
  return *slot;
}

// Turns text into parallel arrays with one entry per code point, without shaping or reordering.
// unitOfGlyph records the UTF-16 index where each glyph starts; callers use it to map glyphs back
// to units.
GlyphRun Layout(const FontFace& face, std::u16string_view text) {
  GlyphRun run;
  run.glyphs.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    size_t start = i;
    // A complete pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    // The length check comes before text[i + 1] is read. A lone surrogate is passed on as it
    // stands.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    CachedGlyph g = LookupGlyph(face, cp);
    run.glyphs.push_back(g.glyph);
    run.advances.push_back(g.advance);
    run.useFallback.push_back(g.fallback ? 1 : 0);
    run.unitOfGlyph.push_back(static_cast<int>(start));
  }
  return run;
}

int TextWidth(const FontFace& face, std::u16string_view text, int charExtra) {
  GlyphRun run = Layout(face, text);
  int w = 0;
  // The extra spacing is added per glyph, so a surrogate pair gets it once.
  for (int a : run.advances) w += a + charExtra;
  return w;
}

}  // namespace gdi

using namespace gdi;

namespace {

// Selects the face the same way ExtTextOutW does, including aliased glyphs for a monochrome
// bitmap, so measured widths match the drawn ones.
const FontFace* FaceOf(const DC& dc) {
  Font* f = dc.s.font ? dc.s.font : StockFont(SYSTEM_FONT);
  return &Face(f, dc.s.bitmap && dc.s.bitmap->mono());
}

// Copies the fields that the wide and narrow structures share in type. The four character fields
// are left out because their width differs; GetTextMetricsA fills them in itself.
template <class TM>
void CopyMetrics(const TEXTMETRICW& w, TM* out) {
  out->tmHeight = w.tmHeight;
  out->tmAscent = w.tmAscent;
  out->tmDescent = w.tmDescent;
  out->tmInternalLeading = w.tmInternalLeading;
  out->tmExternalLeading = w.tmExternalLeading;
  out->tmAveCharWidth = w.tmAveCharWidth;
  out->tmMaxCharWidth = w.tmMaxCharWidth;
  out->tmWeight = w.tmWeight;
  out->tmOverhang = w.tmOverhang;
  out->tmDigitizedAspectX = w.tmDigitizedAspectX;
  out->tmDigitizedAspectY = w.tmDigitizedAspectY;
  out->tmItalic = w.tmItalic;
  out->tmUnderlined = w.tmUnderlined;
  out->tmStruckOut = w.tmStruckOut;
  out->tmPitchAndFamily = w.tmPitchAndFamily;
  out->tmCharSet = w.tmCharSet;
}

// UTF-8 text split into characters: bytes of each and its UTF-16 units.
struct Utf8Chars {
  std::u16string wide;
  // Has the same length as wide. For "a", a three-byte character and a four-byte one it holds 1,
  // 3, 4, 0.
  std::vector<int> bytesPerUnit;  // for each wide unit, the bytes it stands for (0 for a trailing surrogate)
};

Utf8Chars SplitUtf8(std::string_view s) {
  Utf8Chars out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
    // matches none of the patterns and counts as one.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string must not reach past it.
    len = std::min(len, s.size() - i);
    std::u16string w = AnsiToWide(s.substr(i, len));
    // A proper sequence converts to one unit or to a surrogate pair; other results mean the bytes
    // do not form a single character.
    if (w.size() != 1 && !(w.size() == 2 && w[0] >= 0xD800 && w[0] < 0xDC00)) {
      // An ill-formed sequence: take one byte at a time.
      len = 1;
      w = AnsiToWide(s.substr(i, 1));
    }
    for (size_t k = 0; k < w.size(); ++k) {
      out.wide += w[k];
      out.bytesPerUnit.push_back(k == 0 ? static_cast<int>(len) : 0);
    }
    i += len;
  }
  return out;
}

}  // namespace

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  DC* dc = DCOf(hdc);
  if (!dc || !tm) return 0;
  *tm = FaceOf(*dc)->tm;
  return 1;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  DC* dc = DCOf(hdc);
  if (!dc || !tm) return 0;
  const TEXTMETRICW& w = FaceOf(*dc)->tm;
  CopyMetrics(w, tm);
  tm->tmFirstChar = 0x20;
  // The narrow structure has byte-sized character fields, so the wide last character would not
  // fit.
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  return 1;
}

// Reports the family actually in use after mapping, not the name asked for. A null buffer returns
// the length needed, terminator included.
int GetTextFaceW(HDC hdc, int count, WCHAR* face) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  QString name = FaceOf(*dc)->primary.familyName();
  std::u16string n(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
  if (!face) return static_cast<int>(n.size()) + 1;
  // One place is kept for the terminator. A count of 1 writes just that and returns 1; a count of
  // 0 makes k negative and nothing is written.
  int k = std::min<int>(static_cast<int>(n.size()), count - 1);
  if (k < 0) return 0;
  std::copy_n(n.begin(), k, face);
  face[k] = 0;
  return k + 1;
}

BOOL GetTextExtentExPointW(HDC hdc, const WCHAR* text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  DC* dc = DCOf(hdc);
  if (!dc || (count > 0 && !text) || count < 0) return 0;
  const FontFace* face = FaceOf(*dc);
  GlyphRun run = Layout(*face, std::u16string_view(text, static_cast<size_t>(count)));
  int x = 0, fitted = 0;
  bool full = false;
  size_t g = 0;
  for (int u = 0; u < count; ++u) {
    // The position moves only at the unit that starts a glyph. The second half of a pair repeats
    // the first half's extent, so both fit or neither does.
    if (g < run.unitOfGlyph.size() && run.unitOfGlyph[g] == u) {
      x += run.advances[g] + dc->s.charExtra;
      ++g;
    }
    if (dx) dx[u] = x;
    // Once a unit is too wide, full stays set, so a negative charExtra that brings x back under
    // the limit cannot resume the count. Advances 7, 7, 7 with a limit of 15 give extents 7, 14,
    // 21 and a fit of 2.
    if (!full && x <= maxExtent) fitted = u + 1;
    else full = true;
  }
  if (fit) *fit = fitted;
  // The size covers the whole string, whatever maxExtent was.
  if (size) *size = SIZE{x, face->tm.tmHeight};
  return 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int count, SIZE* size) {
  return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

// Measures through the wide version, then translates its per-unit results into per-byte ones. For
// a one-byte and a two-byte character, each 7 wide, dx becomes 7, 14, 14; a limit of 10 fits 1
// byte and a limit of 14 fits 3.
BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  if (count < 0 || (count > 0 && !text)) return 0;
  Utf8Chars chars = SplitUtf8(std::string_view(text, static_cast<size_t>(count)));
  std::vector<int> wdx(chars.wide.size());
  int wfit = 0;
  if (!GetTextExtentExPointW(hdc, chars.wide.data(), static_cast<int>(chars.wide.size()), maxExtent, &wfit, wdx.data(),
                             size))
    return 0;
  // Back to bytes: every byte of a character reports the extent after the character.
  int byte = 0, fitBytes = 0;
  for (size_t u = 0; u < chars.wide.size(); ++u) {
    int n = chars.bytesPerUnit[u];
    if (n == 0) continue;
    // Finds the last unit of the character, so a pair is handled as a whole on its first unit.
    size_t last = u;
    while (last + 1 < chars.wide.size() && chars.bytesPerUnit[last + 1] == 0) ++last;
    for (int k = 0; k < n; ++k) {
      if (dx) dx[byte + k] = wdx[last];
    }
    // A character counts only when all its units fit, so the fit does not end inside a multi-byte
    // sequence.
    if (static_cast<int>(last) < wfit) fitBytes = byte + n;
    byte += n;
  }
  if (fit) *fit = fitBytes;
  return 1;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
  if (count < 0 || (count > 0 && !text)) return 0;
  std::u16string w = AnsiToWide(std::string_view(text, static_cast<size_t>(count)));
  return GetTextExtentPoint32W(hdc, w.data(), static_cast<int>(w.size()), size);
}

// The range includes both ends, so widths needs room for last - first + 1 values. The DC's extra
// character spacing is not included.
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths) {
  DC* dc = DCOf(hdc);
  if (!dc || !widths || last < first) return 0;
  const FontFace* face = FaceOf(*dc);
  for (UINT c = first; c <= last; ++c) {
    char16_t ch = static_cast<char16_t>(c);
    widths[c - first] = TextWidth(*face, std::u16string_view(&ch, 1), 0);
  }
  return 1;
}

// --- output ------------------------------------------------------------------------------

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, const WCHAR* text, UINT count, const int* dx) {
  DC* dc = DCOf(hdc);
  if (!dc || (count > 0 && !text)) return 0;
  // A print surface gets the call first; if it does not take the text, the normal bitmap path
  // below runs.
  if (PrintSurface* printer = PrintSurfaceOf(hdc))
    if (printer->Text(hdc, x, y, options, rc, std::u16string_view(text ? text : u"", count), dx)) return 1;
  Bitmap* bm = Pixels(*dc);
  // With no bitmap, or a stock one, the call reports success but draws nothing and leaves the
  // current position alone.
  if (!bm || bm->stock) return 1;
  const Font* font = dc->s.font ? dc->s.font : StockFont(SYSTEM_FONT);
  const FontFace& face = Face(font, bm->mono());
  const TEXTMETRICW& tm = face.tm;
  // In this mode the passed x and y are ignored. They are replaced here, before DevX and DevY use
  // them.
  if (dc->s.textAlign & TA_UPDATECP) {
    x = dc->s.curPos.x;
    y = dc->s.curPos.y;
  }
  std::u16string_view str(text ? text : u"", count);
  GlyphRun run = Layout(face, str);
  // Glyph positions from the start of the string.
  std::vector<int> pos(run.glyphs.size());
  int width = 0;
  for (size_t g = 0; g < run.glyphs.size(); ++g) {
    pos[g] = width;
    // dx holds one advance per UTF-16 unit, so a glyph made from a pair takes the sum of both. For
    // a letter and a pair, dx 7, 9, 0 gives positions 0 and 7 and a width of 16. Extra spacing is
    // not added to caller-supplied advances.
    if (dx) {
      int u = run.unitOfGlyph[g];
      int next = g + 1 < run.glyphs.size() ? run.unitOfGlyph[g + 1] : static_cast<int>(count);
      for (int k = u; k < next; ++k) width += dx[k];
    } else {
      width += run.advances[g] + dc->s.charExtra;
    }
  }
  UINT align = dc->s.textAlign;
  // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the full masks must
  // be tested first.
  int startX = (align & TA_CENTER) == TA_CENTER ? -width / 2 : (align & TA_RIGHT) ? -width : 0;
  int baseY = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -tm.tmDescent : tm.tmAscent;
  int devX = DevX(*dc, x), devY = DevY(*dc, y);

  if (dc->s.textAlign & TA_UPDATECP) {
    // The position moves to the far end of the text: right for left-aligned, left for
    // right-aligned, and not at all for centred text.
    if ((align & TA_CENTER) != TA_CENTER) dc->s.curPos.x = x + ((align & TA_RIGHT) ? -width : width);
  }

  QRect box;
  if (rc) box = DevRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  // Comes before the count test, so an empty string with ETO_OPAQUE still fills its rectangle.
  if ((options & ETO_OPAQUE) && rc && !box.isEmpty()) {
    Brush bk;
    bk.color = dc->s.bkColor;
    FillRop(*dc, box, &bk, PATCOPY);
  }
  if (count == 0) return 1;

  Painter p(*dc);
  if (!p.ok()) return 1;
  // The clip is in device coordinates, so it has to be set before the painter is moved and
  // rotated.
  if ((options & ETO_CLIPPED) && rc) p->setClipRect(box, Qt::IntersectClip);
  // Escapement is in tenths of a degree counter-clockwise, while Qt turns clockwise: 900 becomes
  // -90 and the text runs upwards.
  double angle = -font->lf.lfEscapement / 10.0;
  // Moving first makes the rotation turn about the reference point instead of the bitmap's corner.
  p->translate(devX, devY);
  if (angle != 0) p->rotate(angle);
  // Everything below is relative to the reference point, along the text's direction.
  QRect cell(startX, baseY - tm.tmAscent, width, tm.tmHeight);
  // This background covers the text cell and depends on bkMode; the ETO_OPAQUE fill above covers
  // the caller's rectangle.
  if (dc->s.bkMode == OPAQUE) p->fillRect(cell, QColor::fromRgb(DevicePixel(*dc, dc->s.bkColor)));
  QColor color = QColor::fromRgb(DevicePixel(*dc, dc->s.textColor));
  p->setPen(color);
  // A glyph run carries a single raw font, so the primary glyphs are drawn in pass 0 and the
  // fallback ones in pass 1. Positions come from the full layout, so mixed text still falls into
  // place.
  for (int which = 0; which < 2; ++which) {
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
      if (run.useFallback[g] != which) continue;
      glyphs.push_back(run.glyphs[g]);
      positions.push_back(QPointF(pos[g], 0));
    }
    if (glyphs.isEmpty()) continue;
    QGlyphRun gr;
    gr.setRawFont(which ? face.fallback : face.primary);
    gr.setGlyphIndexes(glyphs);
    gr.setPositions(positions);
    p->drawGlyphRun(QPointF(startX, baseY), gr);
  }
  if (font->lf.lfUnderline) p->fillRect(QRect(startX, baseY + face.underlinePos, width, face.lineWidth), color);
  if (font->lf.lfStrikeOut) p->fillRect(QRect(startX, baseY - face.strikePos, width, face.lineWidth), color);
  p->resetTransform();
  // Painting must be finished before the loop below reads and writes the bitmap's pixels directly.
  p.End();
  if (bm->mono()) {
    // Keep monochrome bitmaps two-coloured.
    QTransform t;
    // Repeats the painter's move and rotation to find the device area the cell covered.
    t.translate(devX, devY);
    t.rotate(angle);
    // Two pixels of margin catch glyph parts that stick out of the cell; the intersection keeps
    // Get and Put inside the bitmap.
    QRect area = t.mapRect(cell).adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, bm->width, bm->height));
    for (int yy = area.top(); yy <= area.bottom(); ++yy)
      for (int xx = area.left(); xx <= area.right(); ++xx) {
        uint32_t px = bm->Get(xx, yy);
        if ((px & 0xFFFFFF) != 0 && (px & 0xFFFFFF) != 0xFFFFFF)
          bm->Put(xx, yy, MonoWhite(ToColorRef(px)) ? 0xFFFFFFFFu : 0xFF000000u);
      }
  }
  return 1;
}

BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count) {
  // Checked before the cast, which would turn a negative count into a huge unsigned one.
  if (count < 0) return 0;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, const char* text, UINT count, const int* dx) {
  if (count > 0 && !text) return 0;
  Utf8Chars chars = SplitUtf8(std::string_view(text ? text : "", count));
  std::vector<int> wdx;
  if (dx) {
    // Byte advances add up per character; the trailing surrogate takes none.
    int byte = 0;
    for (size_t u = 0; u < chars.wide.size(); ++u) {
      int n = chars.bytesPerUnit[u], sum = 0;
      // Sums the advances of a character's bytes: dx 7, 4, 5 for a one-byte and a two-byte
      // character becomes 7, 9.
      for (int k = 0; k < n; ++k) sum += dx[byte + k];
      byte += n;
      wdx.push_back(sum);
    }
  }
  // The count passed on is in UTF-16 units, matching wdx. Without dx a null pointer goes through,
  // so the font's own advances apply.
  return ExtTextOutW(hdc, x, y, options, rc, chars.wide.data(), static_cast<UINT>(chars.wide.size()),
                     dx ? wdx.data() : nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count) {
  if (count < 0) return 0;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
