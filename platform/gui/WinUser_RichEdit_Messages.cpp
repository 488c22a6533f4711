// The rich-edit messages about text, formats, lines, selection, streams, options and
// printing, and the registration of the two classes.
#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"
#include "platform/gui/internal/RichEditWindow.h"

namespace richedit {

namespace {

constexpr LONG kStreamBlock = 4096;
// Streams stop taking data here, so a caller that never ends cannot exhaust memory.
constexpr size_t kMaxStreamBytes = size_t{256} << 20;

// The name may fill the whole array without a terminating 0, so the scan stops at LF_FACESIZE.
std::u16string FaceOf(const WCHAR* f) {
  size_t n = 0;
  while (n < LF_FACESIZE && f[n]) ++n;
  return std::u16string(f, n);
}

// Overwrites the caller's mask and reports every field as valid. RangeFormat then removes the bits
// of fields that differ.
void FillCharFormat(const CharFormat& f, CHARFORMAT2W& cf) {
  cf.dwMask = CFM_ALL | CFM_WEIGHT;
  cf.dwEffects = f.effects;
  cf.yHeight = f.height;
  cf.crTextColor = f.color;
  cf.bCharSet = f.charset;
  cf.bPitchAndFamily = f.pitchFamily;
  // Clearing the array first leaves the name terminated, since at most LF_FACESIZE - 1 units are
  // copied over it.
  std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), 0);
  std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), cf.szFaceName);
  cf.wWeight = static_cast<WORD>((f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL);
}

// The format a range shares; the mask leaves out what differs inside it.
void RangeFormat(RichState& s, size_t from, size_t to, CHARFORMAT2W& cf) {
  // An empty range reports what typing would use: the pending typing format if there is one, else
  // the format at the caret.
  if (from == to) {
    FillCharFormat(s.typingFormat ? *s.typingFormat : s.doc.Cf(s.FormatAtCaret()), cf);
    return;
  }
  // Every later character is compared with the first. Where they differ the mask bit goes, but the
  // field keeps the first character's value, so callers must check the mask before using it.
  const CharFormat first = s.doc.Cf(s.doc.cells[from].cf);
  FillCharFormat(first, cf);
  for (size_t i = from + 1; i < to; ++i) {
    const CharFormat& f = s.doc.Cf(s.doc.cells[i].cf);
    if (f.face != first.face) cf.dwMask &= ~CFM_FACE;
    if (f.height != first.height) cf.dwMask &= ~CFM_SIZE;
    if (f.charset != first.charset) cf.dwMask &= ~CFM_CHARSET;
    // Automatic colour is stored with the value 0, the same as explicit black, so the flag has to
    // be compared as well.
    if (f.color != first.color || ((f.effects ^ first.effects) & CFE_AUTOCOLOR)) cf.dwMask &= ~CFM_COLOR;
    DWORD diff = (f.effects ^ first.effects) &
        (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_LINK);
    // For these effects the mask bit and the effect bit have the same value, so the differing
    // effects can be removed from the mask directly.
    cf.dwMask &= ~diff;
    if (diff & CFE_BOLD) cf.dwMask &= ~CFM_WEIGHT;
  }
}

// Changes only what the mask names and returns the result; the caller interns it to get an id.
CharFormat Apply(CharFormat f, const CHARFORMAT2W& cf) {
  DWORD m = cf.dwMask;
  auto bit = [&](DWORD maskBit, DWORD effect) {
    // For example, a bold italic format with CFM_BOLD in the mask and no effects set becomes
    // italic only.
    if (m & maskBit) f.effects = (f.effects & ~effect) | (cf.dwEffects & effect);
  };
  bit(CFM_BOLD, CFE_BOLD);
  bit(CFM_ITALIC, CFE_ITALIC);
  bit(CFM_UNDERLINE, CFE_UNDERLINE);
  bit(CFM_STRIKEOUT, CFE_STRIKEOUT);
  bit(CFM_PROTECTED, CFE_PROTECTED);
  bit(CFM_LINK, CFE_LINK);
  if (m & CFM_COLOR) {
    f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
    // The colour is reset to 0 under automatic colour, so formats that look alike do not differ by
    // a leftover value.
    f.color = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor;
  }
  // The weight counts only when the bold bit is not in the mask, so an explicit bold setting wins
  // over it. From FW_SEMIBOLD up, a weight becomes bold.
  if ((m & CFM_WEIGHT) && !(m & CFM_BOLD))
    f.effects = cf.wWeight >= FW_SEMIBOLD ? (f.effects | CFE_BOLD) : (f.effects & ~CFE_BOLD);
  // Heights of 0 or less are ignored, and the upper bound is 1638 points, at 20 twips each.
  if ((m & CFM_SIZE) && cf.yHeight > 0) f.height = std::min<LONG>(cf.yHeight, 1638 * 20);
  if ((m & CFM_FACE) && cf.szFaceName[0]) f.face = FaceOf(cf.szFaceName);
  if (m & CFM_CHARSET) f.charset = cf.bCharSet;
  return f;
}

// The change is applied to each cell's own format, so differences outside the mask survive: making
// a range bold keeps its mixed colours.
void SetRangeFormat(RichState& s, size_t from, size_t to, const CHARFORMAT2W& cf) {
  for (size_t i = from; i < to; ++i) {
    Cell& c = s.doc.cells[i];
    c.cf = s.doc.InternCf(Apply(s.doc.Cf(c.cf), cf));
  }
}

// SCF_ALL is tested before SCF_SELECTION, and with neither set the default format changes. A null
// format returns 0 and changes nothing.
LRESULT SetCharFormat(RichState& s, WPARAM scope, const CHARFORMAT2W* cf) {
  if (!cf) return 0;
  if (scope & SCF_ALL) {
    if (!s.plain) PushUndo(s);
    SetRangeFormat(s, 0, s.doc.text.size(), *cf);
    s.defaultFormat = Apply(s.defaultFormat, *cf);
  } else if (scope & SCF_SELECTION) {
    size_t from = s.SelFrom(), to = s.SelTo();
    // Only an empty selection grows to a word, bounded by blanks, tabs and CRs. In "see cat" with
    // the caret at 5 the range becomes 4 to 7.
    if (scope & SCF_WORD && from == to) {
      const std::u16string& t = s.doc.text;
      auto word = [](char16_t c) { return c != u' ' && c != u'\t' && c != u'\r'; };
      while (from > 0 && word(t[from - 1])) --from;
      while (to < t.size() && word(t[to])) ++to;
    }
    if (s.plain) {
      // Plain text has one format: a change applies to all of it.
      from = 0;
      to = s.doc.text.size();
      s.defaultFormat = Apply(s.defaultFormat, *cf);
    }
    // With nothing to format, the change waits in typingFormat for the next typed text. No
    // character changes, so there is no undo step and no new layout.
    if (from == to) {
      s.typingFormat = Apply(s.typingFormat ? *s.typingFormat : s.doc.Cf(s.FormatAtCaret()), *cf);
      return 1;
    }
    // The undo step has to be recorded before the cells change, because it keeps the state to
    // return to.
    PushUndo(s);
    SetRangeFormat(s, from, to, *cf);
    s.modified = true;
  } else {
    // The default format: text that had the old default follows it.
    uint32_t old = s.DefaultCf();
    s.defaultFormat = Apply(s.defaultFormat, *cf);
    uint32_t now = s.DefaultCf();
    for (Cell& c : s.doc.cells)
      if (c.cf == old || s.plain) c.cf = s.plain ? now : now;
    if (s.doc.text.empty()) s.typingFormat.reset();
  }
  // A new format can move every line, so the layout comes before scrolling to the caret.
  Relayout(s);
  ScrollToCaret(s);
  Redraw(s);
  return 1;
}

// p.tabs must fit rgxTabs, which holds MAX_TAB_STOPS entries; ApplyPara cuts its list to that
// count.
void FillParaFormat(const ParaFormat& p, PARAFORMAT2& pf) {
  pf.dwMask = PFM_ALL;
  pf.wNumbering = p.numbering;
  pf.dxStartIndent = p.startIndent;
  pf.dxOffset = p.offset;
  pf.dxRightIndent = p.rightIndent;
  pf.wAlignment = p.alignment;
  pf.cTabCount = static_cast<SHORT>(p.tabs.size());
  std::fill(std::begin(pf.rgxTabs), std::end(pf.rgxTabs), 0);
  std::copy(p.tabs.begin(), p.tabs.end(), pf.rgxTabs);
}

ParaFormat ApplyPara(ParaFormat p, const PARAFORMAT2& pf) {
  DWORD m = pf.dwMask;
  if (m & PFM_STARTINDENT) p.startIndent = pf.dxStartIndent;
  if (m & PFM_OFFSETINDENT) p.startIndent += pf.dxStartIndent;
  if (m & PFM_RIGHTINDENT) p.rightIndent = pf.dxRightIndent;
  if (m & PFM_OFFSET) p.offset = pf.dxOffset;
  // An alignment outside the known values is ignored and the old one stays.
  if ((m & PFM_ALIGNMENT) && pf.wAlignment >= PFA_LEFT && pf.wAlignment <= PFA_JUSTIFY) p.alignment = pf.wAlignment;
  if (m & PFM_NUMBERING) p.numbering = pf.wNumbering;
  if (m & PFM_TABSTOPS) {
    // The count comes from the caller, so it is clamped before it is used to read the array.
    int n = std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS);
    p.tabs.assign(pf.rgxTabs, pf.rgxTabs + n);
  }
  return p;
}

// The paragraph marks of the selection's paragraphs: their CR positions, and whether
// the last paragraph (without a CR) is among them.
void ForSelectedParagraphs(RichState& s, const std::function<void(uint32_t&)>& f) {
  // The walk starts at the beginning of the first selected paragraph, because a paragraph's format
  // sits on its closing CR, or in endPara for the last one. With "ab\rcd\ref" and the selection 1
  // to 4, f gets the formats at the CRs 2 and 5. It receives the format id by reference, so it can
  // read or replace it.
  size_t from = s.doc.ParaStart(s.SelFrom()), to = s.SelTo();
  size_t p = from;
  for (;;) {
    size_t e = s.doc.ParaEnd(p);
    if (e < s.doc.text.size()) f(s.doc.cells[e].pf);
    else f(s.doc.endPara);
    if (e >= s.doc.text.size() || e >= to) break;
    p = e + 1;
  }
}

// Wide text is read up to its terminating 0 and the code page is ignored. For 8-bit text, code
// page 0 stands for CP_ACP. A null pointer gives empty text.
std::u16string TextIn(const RichState& s, UINT codePage, const void* p, bool wide) {
  if (!p) return {};
  if (wide) return std::u16string(static_cast<const char16_t*>(p));
  return MultiByteToWide(codePage == 0 ? CP_ACP : codePage, static_cast<const char*>(p));
  (void)s;
}

// Copies Text to an 8-bit (UTF-8) or wide buffer of Room units with a terminating 0;
// the count copied.
LRESULT TextOut(const RichState& s, const std::u16string& text, void* out, size_t room, bool terminate) {
  if (!out || room == 0) return 0;
  if (s.ansi) {
    std::string b = WideToMultiByte(CP_ACP, text);
    // The terminator counts toward the room but not toward the result: "hello" with room for 5
    // copies 4 units, adds the 0 and returns 4.
    size_t n = std::min(b.size(), terminate ? room - 1 : room);
    std::memcpy(out, b.data(), n);
    if (terminate) static_cast<char*>(out)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  size_t n = std::min(text.size(), terminate ? room - 1 : room);
  std::copy_n(text.begin(), n, static_cast<char16_t*>(out));
  if (terminate) static_cast<char16_t*>(out)[n] = 0;
  return static_cast<LRESULT>(n);
}

// Text counts as RTF when "{\rtf" follows any leading blanks. If the reader rejects it, the text
// is inserted literally instead of being lost.
Document ParseInput(RichState& s, std::u16string_view text) {
  Document d;
  size_t b = text.find_first_not_of(u" \t\r\n");
  if (b != std::u16string_view::npos && text.substr(b, 5) == u"{\\rtf") {
    std::string bytes;
    bytes.reserve(text.size());
    // Characters above 127 in an RTF text given as UTF-16 are themselves.
    for (char16_t c : text) {
      if (c < 0x80) bytes += static_cast<char>(c);
      else bytes += "{\\uc0\\u" + std::to_string(static_cast<int16_t>(c)) + "}";
    }
    if (RtfRead(bytes, d, s.doc.Cf(s.FormatAtCaret()))) return d;
  }
  return PlainInsert(s, text);
}

void Flatten(RichState& s, Document& d) {
  // Plain-text mode: one character format, one paragraph format, no objects.
  Document flat;
  // Format ids are indexes into a document's own tables, so both formats are interned in flat and
  // not taken over from d.
  flat.AppendText(d.PlainText(0, d.text.size()), flat.InternCf(s.defaultFormat), flat.InternPf(ParaFormat{}));
  d = std::move(flat);
}

// All data is collected and parsed before the document is touched. A callback error or unreadable
// RTF therefore returns 0, sets dwError and leaves the text as it was.
LRESULT StreamIn(RichState& s, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  std::string data;
  es->dwError = 0;
  for (;;) {
    char block[kStreamBlock];
    LONG got = 0;
    DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(block), kStreamBlock, &got);
    if (err) {
      es->dwError = err;
      break;
    }
    // A callback that succeeds but delivers nothing marks the end of the stream.
    if (got <= 0) break;
    // The reported count is capped at the block size, since a larger one would read past the
    // block.
    data.append(block, static_cast<size_t>(std::min<LONG>(got, kStreamBlock)));
    if (data.size() > kMaxStreamBytes) break;
  }
  if (es->dwError) return 0;
  Document d;
  // The low four bits select the kind of data; the bits above them are flags such as SFF_SELECTION
  // and SF_UNICODE.
  WORD kind = LOWORD(format) & 0xF;
  if (kind == SF_RTF || kind == SF_RTFNOOBJS) {
    if (!RtfRead(data, d, s.doc.Cf(s.FormatAtCaret()))) {
      es->dwError = static_cast<DWORD>(-16);
      return 0;
    }
  } else {
    std::u16string text;
    if (format & SF_UNICODE) {
      // Two bytes make one character, low byte first, and an odd last byte is dropped: 5 bytes
      // give 2 characters.
      text.resize(data.size() / 2);
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                        (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    } else {
      text = MultiByteToWide(CP_UTF8, data);
    }
    d = PlainInsert(s, text);
  }
  if (s.plain) Flatten(s, d);
  // The length is taken now because d may be moved away below.
  size_t count = d.text.size();
  if (format & SFF_SELECTION) {
    // Streaming into the selection is an edit that can be undone. Replacing the whole document is
    // a load, which leaves the control unmodified.
    ReplaceSelection(s, d, false, true, EM_STREAMIN);
  } else {
    SetWholeDocument(s, std::move(d), false);
    s.modified = false;
  }
  return static_cast<LRESULT>(count);
}

LRESULT StreamOut(RichState& s, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  size_t from = 0, to = s.doc.text.size();
  if (format & SFF_SELECTION) {
    from = s.SelFrom();
    to = s.SelTo();
  }
  std::string out;
  WORD kind = LOWORD(format) & 0xF;
  LRESULT count = 0;
  if (kind == SF_RTF || kind == SF_RTFNOOBJS) {
    out = RtfWrite(s.doc, from, to, kind == SF_RTFNOOBJS);
    // RTF is counted in bytes. Plain text is counted below in UTF-16 units, after each CR has
    // grown to CR LF.
    count = static_cast<LRESULT>(out.size());
  } else {
    // Plain text: paragraph breaks as CR LF, objects left out.
    std::u16string t;
    for (char16_t c : s.doc.PlainText(from, to)) {
      if (c == u'\r') t += u"\r\n";
      else t += c;
    }
    count = static_cast<LRESULT>(t.size());
    if (format & SF_UNICODE) {
      out.resize(t.size() * 2);
      for (size_t i = 0; i < t.size(); ++i) {
        out[2 * i] = static_cast<char>(t[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(t[i] >> 8);
      }
    } else {
      out = WideToMultiByte(CP_UTF8, t);
    }
  }
  es->dwError = 0;
  size_t pos = 0;
  // The callback may take less than it was offered, and the next block starts right after what it
  // took. If everything is accepted, 10000 bytes go out as 4096, 4096 and 1808.
  while (pos < out.size()) {
    LONG n = static_cast<LONG>(std::min<size_t>(kStreamBlock, out.size() - pos));
    LONG done = 0;
    DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(out.data() + pos), n, &done);
    if (err) {
      es->dwError = err;
      break;
    }
    if (done <= 0) break;
    // A count above what was offered is cut to n, so pos cannot pass the end of out.
    pos += static_cast<size_t>(std::min(done, n));
  }
  return count;
}

LRESULT FormatRange(RichState& s, WPARAM render, FORMATRANGE* fr) {
  // A null range ends the print job: it drops the stored lines and the DC, and EM_DISPLAYBAND then
  // has nothing to draw.
  if (!fr) {
    s.bandLines.clear();
    s.bandDC = nullptr;
    return 0;
  }
  HDC dc = fr->hdc ? fr->hdc : fr->hdcTarget;
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpi <= 0) dpi = 96;
  // The product is formed in 64 bits, so large twip values cannot overflow before the division.
  auto px = [&](LONG tw) { return static_cast<int>(static_cast<long long>(tw) * dpi / 1440); };
  size_t from = static_cast<size_t>(std::clamp<LONG>(fr->chrg.cpMin, 0, static_cast<LONG>(s.doc.text.size())));
  size_t to = fr->chrg.cpMax < 0
      ? s.doc.text.size()
      : static_cast<size_t>(std::clamp<LONG>(fr->chrg.cpMax, 0, static_cast<LONG>(s.doc.text.size())));
  int width = px(fr->rc.right - fr->rc.left), height = px(fr->rc.bottom - fr->rc.top);
  // The target's resolution usually differs from the window's, so the page gets its own fonts.
  FontCache fonts(dpi);
  // Both sizes are at least 1, because LayoutLines reads 0 as no wrapping and no height limit.
  std::vector<Line> lines = LayoutLines(s.doc, from, std::max(1, width), fonts, std::max(1, height));
  // Only lines of the range, and only whole lines.
  while (!lines.empty() && lines.back().start >= to && lines.size() > 1) lines.pop_back();
  // The result is where the next page starts; the caller passes it back as cpMin.
  size_t next = lines.empty() ? to : std::min(to, lines.back().end);
  // At least one character is consumed while the range is not empty, or a caller looping over
  // pages would never finish.
  if (next <= from && from < to) next = std::min(to, from + 1);
  // With render at 0 the page is only measured, but its lines are still stored for EM_DISPLAYBAND.
  if (render) {
    DrawSpec spec;
    spec.x = px(fr->rc.left);
    spec.y = px(fr->rc.top);
    int saved = SaveDC(dc);
    // A single line taller than the page is kept by the layout, so the clip holds it inside the
    // rectangle.
    IntersectClipRect(dc, spec.x, spec.y, spec.x + width, spec.y + height);
    DrawLines(dc, s.doc, lines, fonts, spec);
    RestoreDC(dc, saved);
  }
  s.bandLines = std::move(lines);
  s.bandDpi = dpi;
  // The DC is borrowed, not owned. It has to stay valid until the last EM_DISPLAYBAND that uses
  // it.
  s.bandDC = dc;
  return static_cast<LRESULT>(next);
}

// Line queries count display lines, as laid out for the window.
LRESULT LineMessage(RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto count = static_cast<LONG>(s.lines.size());
  switch (msg) {
    case EM_GETLINECOUNT: return std::max<LONG>(1, count);
    case EM_LINEINDEX: {
      // -1 asks for the caret's line. Narrowing wParam to int first makes 0xFFFFFFFF count as -1
      // in a 64-bit build too.
      LONG l = static_cast<int>(wParam) == -1 ? LineOf(s, s.caret) : static_cast<LONG>(static_cast<int>(wParam));
      if (l < 0 || l >= count) return -1;
      return static_cast<LRESULT>(s.lines[static_cast<size_t>(l)].start);
    }
    case EM_LINELENGTH: {
      auto i = static_cast<long long>(static_cast<int>(wParam));
      if (s.lines.empty()) return 0;
      // A negative index stands for the start of the selection, and an index past the text is
      // clamped to its end.
      size_t at = i < 0 ? s.SelFrom() : std::min<size_t>(static_cast<size_t>(i), s.doc.text.size());
      const Line& l = s.lines[static_cast<size_t>(LineOf(s, at))];
      size_t e = l.end;
      // The range of a paragraph's last line includes its CR, which does not count toward the
      // length.
      if (e > l.start && s.doc.text[e - 1] == u'\r') --e;
      return static_cast<LRESULT>(e - l.start);
    }
    case EM_GETLINE: {
      if (!lParam || wParam >= s.lines.size()) return 0;
      const Line& l = s.lines[wParam];
      // The caller puts the buffer's size into its first WORD. It must be read before the text is
      // copied over it.
      size_t room = *reinterpret_cast<WORD*>(lParam);
      // The line with its CR, not terminated.
      return TextOut(s, s.doc.text.substr(l.start, l.end - l.start), reinterpret_cast<void*>(lParam), room, false);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      auto i = static_cast<long long>(static_cast<LONG>(msg == EM_LINEFROMCHAR ? wParam : lParam));
      size_t at = i < 0 ? s.SelFrom() : std::min<size_t>(static_cast<size_t>(i), s.doc.text.size());
      return LineOf(s, at);
    }
    case EM_GETFIRSTVISIBLELINE: {
      // The first line whose bottom lies below the scroll position counts, so a partly hidden line
      // is still the first visible one.
      for (size_t i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].top + s.lines[i].height > s.topY) return static_cast<LRESULT>(i);
      return 0;
    }
    default: return 0;
  }
}

LRESULT SelectionMessage(RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  const size_t n = s.doc.text.size();
  switch (msg) {
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s.SelFrom());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s.SelTo());
      // The packed result has 16 bits per end and saturates: position 70000 is returned as 65535.
      // The pointers receive the full values.
      return MAKELRESULT(static_cast<WORD>(std::min<size_t>(s.SelFrom(), 0xFFFF)),
                         static_cast<WORD>(std::min<size_t>(s.SelTo(), 0xFFFF)));
    }
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) {
        r->cpMin = static_cast<LONG>(s.SelFrom());
        r->cpMax = static_cast<LONG>(s.SelTo());
      }
      return 0;
    case EM_SETSEL:
    case EM_EXSETSEL: {
      long long a = 0, b = 0;
      if (msg == EM_SETSEL) {
        a = static_cast<int>(wParam);
        b = static_cast<int>(lParam);
      } else if (auto* r = reinterpret_cast<const CHARRANGE*>(lParam)) {
        a = r->cpMin;
        b = r->cpMax;
      }
      // A negative start drops the selection and leaves the caret where it is.
      if (a < 0) {
        SetSelection(s, s.caret, s.caret);
      } else {
        size_t from = static_cast<size_t>(std::min<long long>(a, static_cast<long long>(n)));
        // A negative end means the end of the text, so 0 and -1 select everything.
        size_t to = b < 0 ? n : static_cast<size_t>(std::min<long long>(b, static_cast<long long>(n)));
        SetSelection(s, from, to);
      }
      return static_cast<LRESULT>(s.SelTo());
    }
    case EM_GETSELTEXT: {
      std::u16string t = s.doc.text.substr(s.SelFrom(), s.SelTo() - s.SelFrom());
      // The message carries no buffer size, so the room is computed from the text itself. The
      // caller's buffer must hold the whole selection plus the terminator, counted in bytes for an
      // ANSI window.
      size_t room = s.ansi ? WideToMultiByte(CP_ACP, t).size() + 1 : t.size() + 1;
      return TextOut(s, t, reinterpret_cast<void*>(lParam), room, true);
    }
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      size_t from = static_cast<size_t>(std::clamp<LONG>(tr->chrg.cpMin, 0, static_cast<LONG>(n)));
      size_t to =
          tr->chrg.cpMax < 0 ? n : static_cast<size_t>(std::clamp<LONG>(tr->chrg.cpMax, 0, static_cast<LONG>(n)));
      // A reversed range is treated as empty, which also keeps the length below from wrapping
      // around.
      if (to < from) to = from;
      std::u16string t = s.doc.text.substr(from, to - from);
      size_t room = s.ansi ? WideToMultiByte(CP_ACP, t).size() + 1 : t.size() + 1;
      return TextOut(s, t, tr->lpstrText, room, true);
    }
    case EM_SELECTIONTYPE: return SelectionType(s);
    case EM_HIDESELECTION:
      s.hideSelForced = wParam != 0;
      Redraw(s);
      return 0;
    case EM_POSFROMCHAR: {
      // The index n is allowed: it is the position after the last character, where the caret can
      // stand.
      if (!wParam || static_cast<size_t>(lParam) > n) return 0;
      POINT p = PosFromChar(s, static_cast<size_t>(lParam));
      *reinterpret_cast<POINT*>(wParam) = p;
      return 0;
    }
    case EM_CHARFROMPOS:
      if (!lParam) return 0;
      return static_cast<LRESULT>(CharFromPos(s, *reinterpret_cast<const POINT*>(lParam)));
    default: return 0;
  }
}

LRESULT TextMessage(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT: {
      // Text as it is, in the default format (RTF goes in through EM_SETTEXTEX).
      Document d;
      d.AppendText(lParam ? std::u16string_view(reinterpret_cast<const char16_t*>(lParam)) : u"",
                   d.InternCf(s.defaultFormat), d.InternPf(ParaFormat{}));
      if (s.plain) Flatten(s, d);
      SetWholeDocument(s, std::move(d), false);
      s.modified = false;
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // wParam counts the terminator, so a buffer of 10 takes 9 characters and the closing 0.
      size_t k = std::min<size_t>(s.doc.text.size(), wParam - 1);
      std::copy_n(s.doc.text.begin(), k, out);
      out[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.doc.text.size());
    case EM_GETTEXTLENGTHEX: {
      const auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      size_t len = s.doc.text.size();
      // The text stores a paragraph break as a single CR, so each one adds one more unit when CR
      // LF is asked for.
      if (g && (g->flags & GTL_USECRLF))
        len += static_cast<size_t>(std::count(s.doc.text.begin(), s.doc.text.end(), u'\r'));
      if (g && (g->flags & GTL_NUMBYTES) && g->codepage != 1200) {
        std::u16string t = s.doc.text;
        len = WideToMultiByte(g->codepage == 0 ? CP_ACP : g->codepage, t).size();
      }
      return static_cast<LRESULT>(len);
    }
    case EM_SETTEXTEX: {
      const auto* st = reinterpret_cast<const SETTEXTEX*>(wParam);
      DWORD flags = st ? st->flags : ST_DEFAULT;
      // Without settings the text is taken as UTF-16, which is code page 1200.
      UINT cp = st ? st->codepage : 1200;
      std::u16string text = TextIn(s, cp, reinterpret_cast<const void*>(lParam), cp == 1200);
      Document d = ParseInput(s, text);
      if (s.plain) Flatten(s, d);
      if (flags & ST_SELECTION) {
        ReplaceSelection(s, d, false, (flags & ST_KEEPUNDO) != 0, EM_SETTEXTEX);
      } else {
        SetWholeDocument(s, std::move(d), (flags & ST_KEEPUNDO) != 0);
        s.modified = false;
      }
      return 1;
    }
    case EM_REPLACESEL: {
      // The pointer's type depends on whether the window is ANSI. A null pointer is read as empty
      // text, which turns the replacement into a deletion.
      std::u16string t = s.ansi ? MultiByteToWide(CP_ACP, lParam ? reinterpret_cast<const char*>(lParam) : "")
                                : std::u16string(lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
      ReplaceSelection(s, PlainInsert(s, t), false, wParam != 0, EM_REPLACESEL);
      return 0;
    }
    case EM_STREAMIN: return StreamIn(s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT: return StreamOut(s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    default: (void)h; return 0;
  }
}

LRESULT OptionMessage(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_GETMODIFY: return s.modified;
    case EM_SETMODIFY: s.modified = wParam != 0; return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      LPARAM v = msg == EM_LIMITTEXT ? static_cast<LPARAM>(wParam) : lParam;
      // A limit of 0 or less selects a default, and the two messages differ: EM_LIMITTEXT gives
      // 0x7FFFFFFE, EM_EXLIMITTEXT gives 64000.
      s.limit = v <= 0 ? (msg == EM_LIMITTEXT ? 0x7FFFFFFE : 64000) : static_cast<size_t>(v);
      return 0;
    }
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s.limit);
    case EM_SETREADONLY: {
      DWORD st = StyleOf(h);
      // Read-only is kept in the window's style bits, not in RichState, so other code has to look
      // there.
      SetWindowLongPtrW(h, GWL_STYLE, wParam ? (st | ES_READONLY) : (st & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETEVENTMASK: {
      DWORD old = s.eventMask;
      s.eventMask = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_GETEVENTMASK: return s.eventMask;
    case EM_SETUNDOLIMIT:
      // The limit is capped at 32767. When it shrinks, the oldest steps go first, from the front
      // of the list.
      s.undoLimit = static_cast<size_t>(std::min<WPARAM>(wParam, 0x7FFF));
      while (s.undo.size() > s.undoLimit) s.undo.erase(s.undo.begin());
      return static_cast<LRESULT>(s.undoLimit);
    case EM_SETTEXTMODE: {
      // Only an empty control changes its mode.
      if (!s.doc.text.empty()) return -1;
      if (wParam & TM_PLAINTEXT) s.plain = true;
      if (wParam & TM_RICHTEXT) s.plain = false;
      if (wParam & TM_SINGLELEVELUNDO) s.undoLimit = std::min<size_t>(s.undoLimit, 1);
      // Multi-level undo raises the limit to 100 only if it was below 2, so a larger limit set
      // earlier survives.
      if (wParam & TM_MULTILEVELUNDO && s.undoLimit < 2) s.undoLimit = 100;
      s.undo.clear();
      s.redo.clear();
      return 0;
    }
    case EM_GETTEXTMODE:
      // The undo mode is not stored but derived from the limit, so EM_SETUNDOLIMIT with 1 also
      // makes this report single-level undo.
      return (s.plain ? TM_PLAINTEXT : TM_RICHTEXT) | (s.undoLimit <= 1 ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO) |
          TM_MULTICODEPAGE;
    case EM_AUTOURLDETECT:
      s.autoUrl = wParam != 0;
      DetectUrls(s);
      Redraw(s);
      return 0;
    case EM_GETAUTOURLDETECT: return s.autoUrl;
    case EM_SETLANGOPTIONS: s.langOptions = static_cast<DWORD>(lParam); return 1;
    case EM_GETLANGOPTIONS: return s.langOptions;
    case EM_SETEDITSTYLE:
      // lParam selects the bits to change and wParam gives their values. Style 0101 with mask 0011
      // and value 0010 becomes 0110.
      s.editStyle =
          (s.editStyle & ~static_cast<DWORD>(lParam)) | (static_cast<DWORD>(wParam) & static_cast<DWORD>(lParam));
      return s.editStyle;
    case EM_GETEDITSTYLE: return s.editStyle;
    case EM_SETOPTIONS: {
      const DWORD before = s.options;
      if (wParam == 1) s.options = static_cast<DWORD>(lParam);
      else if (wParam == 2) s.options |= static_cast<DWORD>(lParam);
      else if (wParam == 3) s.options &= ~static_cast<DWORD>(lParam);
      else if (wParam == 4) s.options ^= static_cast<DWORD>(lParam);
      // The selection bar takes room from the text.
      if ((before ^ s.options) & ECO_SELECTIONBAR) {
        Relayout(s);
        Redraw(s);
      }
      return s.options;
    }
    case EM_GETOPTIONS: return s.options;
    case EM_SETOLECALLBACK:
    case EM_GETOLEINTERFACE: return 0;  // no embedded-object servers here
    case EM_SETBKGNDCOLOR: {
      // The colour in effect is returned, which is the system's window colour while bkSystem is
      // set.
      COLORREF old = s.bkSystem ? GetSysColor(COLOR_WINDOW) : s.background;
      s.bkSystem = wParam != 0;
      s.background = static_cast<COLORREF>(lParam);
      Redraw(s);
      return static_cast<LRESULT>(old);
    }
    case EM_SETTARGETDEVICE:
      s.targetNoWrap = lParam == 1;
      // Widths above 1 are twips, converted at 96 dpi: 9360 becomes 624 px. The value 1 turns
      // wrapping off, and 0 clears both settings.
      s.targetWidth = lParam > 1 ? static_cast<int>(lParam * 96 / 1440) : 0;
      Relayout(s);
      Redraw(s);
      return TRUE;
    case EM_REQUESTRESIZE: {
      REQRESIZE r;
      RECT fr = FormatRect(s);
      // Line tops are cumulative, so the bottom of the last line is the height of the whole text.
      int total = s.lines.empty() ? 0 : s.lines.back().top + s.lines.back().height;
      r.rc = RECT{fr.left, fr.top, fr.right, fr.top + total};
      if (s.eventMask & ENM_REQUESTRESIZE) Notify(s, EN_REQUESTRESIZE, r.nmhdr);
      return 0;
    }
    case EM_CANPASTE:
      return IsClipboardFormatAvailable(CF_UNICODETEXT) ||
          IsClipboardFormatAvailable(RegisterClipboardFormatW(u"Rich Text Format"));
    case WM_SETFONT: {
      s.font = reinterpret_cast<HFONT>(wParam);
      LOGFONTW lf{};
      if (GetObjectW(s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) {
        CHARFORMAT2W cf;
        // Only what the font describes is in the mask, so the colour, underline and link settings
        // of the default format stay.
        cf.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC;
        std::copy_n(lf.lfFaceName, LF_FACESIZE, cf.szFaceName);
        // A negative lfHeight is the character height and is used as it is. A positive one is the
        // cell height, of which about three quarters are taken: -16 gives 16 px and 240 twips,
        // while 16 gives 12 px and 180 twips.
        int px = lf.lfHeight < 0 ? -lf.lfHeight : std::max<LONG>(1, lf.lfHeight * 3 / 4);
        cf.yHeight = px * 1440 / 96;
        cf.bCharSet = lf.lfCharSet;
        cf.dwEffects = (lf.lfWeight >= FW_SEMIBOLD ? CFE_BOLD : 0) | (lf.lfItalic ? CFE_ITALIC : 0);
        // Going through the default scope means that text formatted explicitly keeps its own font.
        SetCharFormat(s, SCF_DEFAULT, &cf);
      }
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

// Routes each message to the handler of its group. A message not listed here goes to OptionMessage
// and from there to DefWindowProcW, so a new case in the line, selection or text handlers has to
// be added to this list as well.
LRESULT RichEditMessage(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMAT2W*>(lParam);
      if (!cf) return 0;
      if (wParam & SCF_SELECTION) RangeFormat(s, s.SelFrom(), s.SelTo(), *cf);
      else FillCharFormat(s.defaultFormat, *cf);
      return static_cast<LRESULT>(cf->dwMask);
    }
    case EM_SETCHARFORMAT: return SetCharFormat(s, wParam, reinterpret_cast<const CHARFORMAT2W*>(lParam));
    case EM_GETPARAFORMAT: {
      auto* pf = reinterpret_cast<PARAFORMAT2*>(lParam);
      if (!pf) return 0;
      // The first selected paragraph supplies the values. The loop then clears the mask bit of
      // each compared field in which another paragraph differs.
      FillParaFormat(s.doc.Pf(s.doc.ParaAt(s.SelFrom())), *pf);
      ForSelectedParagraphs(s, [&](uint32_t& i) {
        const ParaFormat& p = s.doc.Pf(i);
        PARAFORMAT2 other;
        FillParaFormat(p, other);
        if (other.wAlignment != pf->wAlignment) pf->dwMask &= ~PFM_ALIGNMENT;
        if (other.dxStartIndent != pf->dxStartIndent) pf->dwMask &= ~PFM_STARTINDENT;
        if (other.dxOffset != pf->dxOffset) pf->dwMask &= ~PFM_OFFSET;
        if (other.dxRightIndent != pf->dxRightIndent) pf->dwMask &= ~PFM_RIGHTINDENT;
        if (other.wNumbering != pf->wNumbering) pf->dwMask &= ~PFM_NUMBERING;
      });
      return static_cast<LRESULT>(pf->dwMask);
    }
    case EM_SETPARAFORMAT: {
      const auto* pf = reinterpret_cast<const PARAFORMAT2*>(lParam);
      if (!pf) return 0;
      PushUndo(s);
      if (s.plain) {
        // Plain text has one paragraph format.
        for (Cell& c : s.doc.cells) c.pf = s.doc.InternPf(ApplyPara(s.doc.Pf(c.pf), *pf));
        s.doc.endPara = s.doc.InternPf(ApplyPara(s.doc.Pf(s.doc.endPara), *pf));
      } else {
        // The callback gets the stored id by reference, so assigning the newly interned one
        // reformats the paragraph in place.
        ForSelectedParagraphs(s, [&](uint32_t& i) { i = s.doc.InternPf(ApplyPara(s.doc.Pf(i), *pf)); });
      }
      Relayout(s);
      ScrollToCaret(s);
      Redraw(s);
      return TRUE;
    }
    case EM_FORMATRANGE: return FormatRange(s, wParam, reinterpret_cast<FORMATRANGE*>(lParam));
    case EM_DISPLAYBAND: {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      // The page the last EM_FORMATRANGE laid out, drawn again at the band's origin.
      if (!r || s.bandLines.empty() || !s.bandDC) return FALSE;
      // The stored lines hold pixel positions for the print resolution, so the fonts have to be
      // made for that same dpi.
      FontCache fonts(s.bandDpi);
      DrawSpec spec;
      spec.x = r->left;
      spec.y = r->top;
      int saved = SaveDC(s.bandDC);
      IntersectClipRect(s.bandDC, r->left, r->top, r->right, r->bottom);
      DrawLines(s.bandDC, s.doc, s.bandLines, fonts, spec);
      RestoreDC(s.bandDC, saved);
      return TRUE;
    }
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_GETLINE:
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR:
    case EM_GETFIRSTVISIBLELINE: return LineMessage(s, msg, wParam, lParam);
    case EM_GETSEL:
    case EM_EXGETSEL:
    case EM_SETSEL:
    case EM_EXSETSEL:
    case EM_GETSELTEXT:
    case EM_GETTEXTRANGE:
    case EM_SELECTIONTYPE:
    case EM_HIDESELECTION:
    case EM_POSFROMCHAR:
    case EM_CHARFROMPOS: return SelectionMessage(s, msg, wParam, lParam);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETTEXTLENGTHEX:
    case EM_SETTEXTEX:
    case EM_REPLACESEL:
    case EM_STREAMIN:
    case EM_STREAMOUT: return TextMessage(h, s, msg, wParam, lParam);
    default: return OptionMessage(h, s, msg, wParam, lParam);
  }
}

}  // namespace richedit

WNDPROC StandardRichEditProc() { return richedit::RichEditProc; }

HMODULE LoadRichEditLibrary(const std::u16string& Name) {
  std::u16string up;
  // Only ASCII letters are folded to upper case, so "riched20.dll" matches in any mix of cases.
  for (char16_t c : Name) up += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (up != u"RICHED20.DLL") return nullptr;
  if (!RegisterStandardClass(u"RichEdit20W") || !RegisterStandardClass(u"RichEdit20A")) return nullptr;
  // The address of this static serves as the module handle. It is non-null and the same on each
  // call, but there is no loaded module behind it.
  static int module = 0;
  return reinterpret_cast<HMODULE>(&module);
}
