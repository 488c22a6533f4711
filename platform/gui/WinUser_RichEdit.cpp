// The "RichEdit20W" and "RichEdit20A" classes: state, editing, undo, selection,
// notifications, the mouse and keyboard, painting and scrolling. The messages about
// formats, lines, streams and printing are in WinUser_RichEdit_Messages.cpp.
#include "platform/gui/internal/RichEditWindow.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace richedit {

namespace {

bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != kRichObjectChar; }
// A character above U+FFFF takes two units, a high half followed by a low half. The editing code
// uses these tests to keep the caret and length cuts from falling between the two.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The window's extra bytes at offset 0 hold the state pointer. It is null until WM_NCCREATE stores
// it and again once WM_NCDESTROY clears it, so RichEditProc tests for null before using it.
RichState* StateOf(HWND h) { return reinterpret_cast<RichState*>(GetWindowLongPtrW(h, 0)); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }
bool IsReadOnly(const RichState& s) { return (StyleOf(s.hwnd) & ES_READONLY) != 0; }

// Format numbers index a table inside one Document. The number is therefore looked up in the
// present document each time, as undo or SetWholeDocument may have put another table in its place.
uint32_t RichState::DefaultCf() { return doc.InternCf(defaultFormat); }

// The area for text: one pixel is kept free at the left, right and top, plus the selection bar
// when that option is on. Line positions count from this corner, so conversions add left and top
// and take off the scroll offsets. In a tiny window the width can come out negative; callers clamp
// it.
RECT FormatRect(const RichState& s) {
  RECT r;
  GetClientRect(s.hwnd, &r);
  r.left += 1 + ((s.options & ECO_SELECTIONBAR) ? kSelectionBar : 0);
  r.right -= 1;
  r.top += 1;
  return r;
}

// targetNoWrap wins over the window styles; otherwise either horizontal scrolling style turns
// wrapping off.
bool Wraps(const RichState& s) {
  if (s.targetNoWrap) return false;
  return !(StyleOf(s.hwnd) & (WS_HSCROLL | ES_AUTOHSCROLL));
}

void UpdateScrollBars(RichState& s) {
  RECT fr = FormatRect(s);
  // Lines are stacked downwards in order, so the bottom of the last one is the height of the whole
  // text.
  int total = s.lines.empty() ? 0 : s.lines.back().top + s.lines.back().height;
  DWORD st = StyleOf(s.hwnd);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((st & ES_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  si.nMin = 0;
  if (st & WS_VSCROLL) {
    // The range includes its upper end: text 100 pixels high scrolls over 0 to 99.
    si.nMax = std::max(0, total - 1);
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(fr.bottom - fr.top)));
    si.nPos = s.topY;
    SetScrollInfo(s.hwnd, SB_VERT, &si, TRUE);
  }
  if (st & WS_HSCROLL) {
    int widest = 0;
    // The last entry of xs is the line's right edge, measured from its own left. This relies on xs
    // holding at least one entry, even for an empty line.
    for (const Line& l : s.lines) widest = std::max(widest, l.left + l.xs.back());
    si.nMax = std::max(0, widest);
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(fr.right - fr.left)));
    si.nPos = s.xOffset;
    SetScrollInfo(s.hwnd, SB_HORZ, &si, TRUE);
  }
}

// Rebuilds autoLinks from nothing, one flag per UTF-16 unit of the text. It has to run again after
// a text change, or the flags would belong to other characters; with autoUrl off they all stay
// false.
void DetectUrls(RichState& s) {
  s.autoLinks.assign(s.doc.text.size(), false);
  if (!s.autoUrl) return;
  static const char16_t* const kStarts[] = {u"http://", u"https://", u"ftp://", u"mailto:", u"www.", u"file:"};
  const std::u16string& t = s.doc.text;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && !IsWordChar(t[i])) ++i;
    size_t b = i;
    while (i < t.size() && IsWordChar(t[i])) ++i;
    std::u16string_view w(t.data() + b, i - b);
    for (const char16_t* k : kStarts) {
      std::u16string_view key(k);
      if (w.size() > key.size() && w.substr(0, key.size()).size() == key.size()) {
        bool same = true;
        for (size_t n = 0; n < key.size() && same; ++n) {
          char16_t c = w[n];
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
          same = c == key[n];
        }
        if (same) {
          // Closing punctuation is not part of the address.
          size_t e = i;
          while (e > b + key.size() &&
                 (t[e - 1] == u'.' || t[e - 1] == u',' || t[e - 1] == u')' || t[e - 1] == u';' || t[e - 1] == u'"'))
            --e;
          std::fill(s.autoLinks.begin() + static_cast<std::ptrdiff_t>(b),
                    s.autoLinks.begin() + static_cast<std::ptrdiff_t>(e), true);
          break;
        }
      }
    }
  }
}

// A character is a link for either of two reasons: its own format carries CFE_LINK, or DetectUrls
// flagged it. A position at or past the end of the text is no link.
bool IsLinkAt(const RichState& s, size_t p) {
  if (p >= s.doc.text.size()) return false;
  return (s.doc.Cf(s.doc.cells[p].cf).effects & CFE_LINK) || (p < s.autoLinks.size() && s.autoLinks[p]);
}

// Grows the range both ways from p, which should itself be on a link. A paragraph break stops it,
// so links ending one paragraph and starting the next stay apart; two links that touch within a
// paragraph come back as one range.
CHARRANGE LinkRange(const RichState& s, size_t p) {
  size_t a = p, b = p;
  while (a > 0 && IsLinkAt(s, a - 1) && s.doc.text[a - 1] != u'\r') --a;
  while (b < s.doc.text.size() && IsLinkAt(s, b) && s.doc.text[b] != u'\r') ++b;
  return CHARRANGE{static_cast<LONG>(a), static_cast<LONG>(b)};
}

void Relayout(RichState& s) {
  RECT fr = FormatRect(s);
  // A width of 0 stands for no wrapping, so a very narrow window that does wrap is given at least
  // 1.
  int width = Wraps(s) ? std::max<int>(1, fr.right - fr.left) : 0;
  // A target width replaces the window's own, even where the styles turn wrapping off;
  // targetNoWrap alone overrules it.
  if (s.targetWidth > 0 && !s.targetNoWrap) width = s.targetWidth;
  s.lines = LayoutLines(s.doc, 0, width, s.fonts);
  int total = s.lines.empty() ? 0 : s.lines.back().top + s.lines.back().height;
  // The text may have become shorter than the old scroll position, which would leave the window
  // showing nothing.
  s.topY = std::clamp(s.topY, 0, std::max(0, total - 1));
  UpdateScrollBars(s);
}

int LineOf(const RichState& s, size_t p) {
  // The end of a wrapped line is the start of the next one.
  auto it = std::upper_bound(s.lines.begin(), s.lines.end(), p, [](size_t v, const Line& l) { return v < l.start; });
  if (it == s.lines.begin()) return 0;
  return static_cast<int>(it - s.lines.begin()) - 1;
}

// Gives client coordinates, which may lie outside the window when the text is scrolled.
POINT PosFromChar(const RichState& s, size_t p) {
  RECT fr = FormatRect(s);
  if (s.lines.empty()) return POINT{fr.left, fr.top};
  const Line& l = s.lines[static_cast<size_t>(LineOf(s, p))];
  // A position past the last edge of its line is placed at that edge.
  size_t k = std::min(p - l.start, l.xs.size() - 1);
  return POINT{fr.left + l.left + l.xs[k] - s.xOffset, fr.top + l.top - s.topY};
}

size_t CharFromPos(const RichState& s, POINT pt) {
  RECT fr = FormatRect(s);
  if (s.lines.empty()) return 0;
  // Turns the point into layout coordinates, the reverse of PosFromChar. A point above the text
  // falls on the first line, one below it on the last.
  int y = pt.y - fr.top + s.topY;
  size_t li = 0;
  while (li + 1 < s.lines.size() && y >= s.lines[li].top + s.lines[li].height) ++li;
  const Line& l = s.lines[li];
  int x = pt.x - fr.left + s.xOffset - l.left;
  size_t best = 0;
  size_t last = l.xs.size() - 1;
  // A click beyond the text of a wrapped line stays on it (before the CR on the last).
  for (size_t k = 1; k <= last; ++k) {
    // The middle of each character decides which side the caret goes. With edges 0, 10 and 20, x =
    // 4 gives position 0, x = 5 gives 1 and x = 15 gives 2.
    if (x < (l.xs[k - 1] + l.xs[k]) / 2) break;
    best = k;
  }
  size_t p = l.start + best;
  if (p < s.doc.text.size() && s.doc.text[p] == u'\r' && p >= l.end) --p;
  return std::min(p, s.doc.text.size());
}

void UpdateCaret(RichState& s) {
  // The caret exists between WM_SETFOCUS and WM_KILLFOCUS. The system has one caret for the
  // thread's windows, so moving it without the focus could disturb another window's.
  if (!s.focused) return;
  POINT p = PosFromChar(s, s.caret);
  SetCaretPos(p.x, p.y);
}

// Scrolls just far enough to show the caret's line, and leaves the position alone when the line is
// already in view. The lines must match the text by now, since the caret is looked up in them.
void ScrollToCaret(RichState& s) {
  RECT fr = FormatRect(s);
  if (!s.lines.empty()) {
    const Line& l = s.lines[static_cast<size_t>(LineOf(s, s.caret))];
    int h = fr.bottom - fr.top;
    // A line above the view goes to its top, one below goes to its bottom: a line from 480 to 500
    // in a window 300 high gives topY 200.
    if (l.top < s.topY) s.topY = l.top;
    else if (l.top + l.height > s.topY + h) s.topY = std::max(0, l.top + l.height - h);
    if (!Wraps(s)) {
      int x = l.left + l.xs[std::min(s.caret - l.start, l.xs.size() - 1)];
      int w = fr.right - fr.left;
      // Sideways the view jumps a quarter of its width further than needed, so that typing on does
      // not scroll at each character. At width 400, offset 200 and x = 650, the offset becomes 350
      // and the caret shows at 300.
      if (x < s.xOffset) s.xOffset = std::max(0, x - w / 4);
      else if (x >= s.xOffset + w) s.xOffset = x - w + w / 4;
    }
  }
  UpdateScrollBars(s);
  UpdateCaret(s);
}

// Repaints and also moves the caret, whose place in the window depends on the scroll offsets
// callers may just have changed.
void Redraw(RichState& s) {
  InvalidateRect(s.hwnd, nullptr, TRUE);
  UpdateCaret(s);
}

// hdr is the header inside a larger structure such as ENLINK, and the parent gets its address, so
// that structure must live until SendMessageW returns. The answer goes into lastNotifyResult, 0
// without a parent; read it at once, as the next notification overwrites it.
void Notify(RichState& s, UINT code, NMHDR& hdr) {
  hdr.hwndFrom = s.hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(s.hwnd));
  hdr.code = code;
  if (HWND parent = GetParent(s.hwnd))
    s.lastNotifyResult = SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
  else s.lastNotifyResult = 0;
}

// Objects and characters are counted apart. A selection of "a", one object and "b" gives SEL_TEXT,
// SEL_MULTICHAR and SEL_OBJECT together; an object alone gives just SEL_OBJECT.
WORD SelectionType(const RichState& s) {
  size_t from = s.SelFrom(), to = s.SelTo();
  if (from == to) return static_cast<WORD>(SEL_EMPTY);
  size_t objects = 0;
  for (size_t i = from; i < to; ++i)
    if (s.doc.cells[i].obj) ++objects;
  WORD r = 0;
  if (objects < to - from) r |= static_cast<WORD>(SEL_TEXT);
  if (to - from - objects > 1) r |= static_cast<WORD>(SEL_MULTICHAR);
  if (objects == 1) r |= static_cast<WORD>(SEL_OBJECT);
  if (objects > 1) r |= static_cast<WORD>(SEL_OBJECT | SEL_MULTIOBJECT);
  return r;
}

void SelectionChanged(RichState& s) {
  if (!(s.eventMask & ENM_SELCHANGE) || s.notifyOff) return;
  SELCHANGE sc;
  sc.chrg = CHARRANGE{static_cast<LONG>(s.SelFrom()), static_cast<LONG>(s.SelTo())};
  sc.seltyp = SelectionType(s);
  Notify(s, EN_SELCHANGE, sc.nmhdr);
}

// The anchor stays where a selection began and the caret is the end that moves, so the anchor may
// be the larger. Both are clamped to the text.
void SetSelection(RichState& s, size_t anchor, size_t caret) {
  size_t n = s.doc.text.size();
  anchor = std::min(anchor, n);
  caret = std::min(caret, n);
  // An end that would fall between the halves of a surrogate pair moves back to the start of the
  // pair.
  if (anchor > 0 && anchor < n && IsLow(s.doc.text[anchor]) && IsHigh(s.doc.text[anchor - 1])) --anchor;
  if (caret > 0 && caret < n && IsLow(s.doc.text[caret]) && IsHigh(s.doc.text[caret - 1])) --caret;
  // Cleared even if the selection turns out the same, so the next typed character starts a new
  // undo step.
  s.typing = false;
  if (anchor == s.anchor && caret == s.caret) return;
  s.anchor = anchor;
  s.caret = caret;
  // A format chosen for the next typed text holds for the old caret position and is dropped once
  // the caret moves.
  s.typingFormat.reset();
  ScrollToCaret(s);
  Redraw(s);
  SelectionChanged(s);
}

// Call this after the text and the selection are both set. The lines are rebuilt before
// ScrollToCaret looks for the caret in them, and the parent hears last, so its EN_CHANGE handler
// finds everything up to date.
void Changed(RichState& s) {
  DetectUrls(s);
  Relayout(s);
  ScrollToCaret(s);
  Redraw(s);
  if ((s.eventMask & ENM_CHANGE) && !s.notifyOff) SendControlNotify(GetParent(s.hwnd), s.hwnd, EN_CHANGE);
}

// Must be called before the edit, since a step is a copy of the whole document and selection as
// they stand. Beyond undoLimit the oldest steps go. A new edit also discards the redo steps, which
// led on from a text that no longer follows.
void PushUndo(RichState& s) {
  if (s.undoLimit == 0) return;
  s.undo.push_back(UndoStep{s.doc, s.anchor, s.caret});
  while (s.undo.size() > s.undoLimit) s.undo.erase(s.undo.begin());
  s.redo.clear();
}

// Asks the parent whether protected text in [from, to) may change: true when it may.
bool ProtectionAllows(RichState& s, size_t from, size_t to, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool touches = false;
  // With nothing selected, the loop looks at the neighbours of the caret: at position 5, cells 4
  // and 5. Inside the text the test after the loop replaces its answer; at the very start or end,
  // where there is one neighbour, the loop's answer stands.
  size_t a = from > 0 && from == to ? from - 1 : from;
  for (size_t i = a; i < std::min(std::max(to, from + (from == to ? 1 : 0)), s.doc.text.size()) && !touches; ++i)
    touches = (s.doc.Cf(s.doc.cells[i].cf).effects & CFE_PROTECTED) != 0;
  // Typing inside protected text (both neighbours protected) counts too.
  if (from == to && from > 0 && from < s.doc.text.size())
    touches = (s.doc.Cf(s.doc.cells[from - 1].cf).effects & CFE_PROTECTED) &&
        (s.doc.Cf(s.doc.cells[from].cf).effects & CFE_PROTECTED);
  if (!touches) return true;
  // A parent that has not asked for EN_PROTECTED cannot give leave, so the change is refused
  // outright.
  if (!(s.eventMask & ENM_PROTECTED)) return false;
  ENPROTECTED p;
  p.msg = msg;
  p.wParam = wParam;
  p.lParam = lParam;
  p.chrg = CHARRANGE{static_cast<LONG>(from), static_cast<LONG>(to)};
  Notify(s, EN_PROTECTED, p.nmhdr);
  // Zero from the parent, or no parent at all, allows the change.
  return s.lastNotifyResult == 0;
}

// Typing, pasting and deleting all come through here; a deletion is an empty insert. Returns false
// when protection refuses the change or there is nothing to insert or remove. The read-only style
// is not looked at: callers check it first.
bool ReplaceSelection(RichState& s, const Document& insert, bool typed, bool undoable, UINT msg) {
  size_t from = s.SelFrom(), to = s.SelTo();
  if (!ProtectionAllows(s, from, to, msg, 0, 0)) return false;
  Document add = insert;
  // Room is the limit less the text that stays once the selection is gone. With limit 100, 98
  // characters and 5 of them selected, 93 stay and 7 fit. The comparison comes first because the
  // unsigned subtraction would wrap when the text is already over the limit.
  size_t room = s.limit > s.doc.text.size() - (to - from) ? s.limit - (s.doc.text.size() - (to - from)) : 0;
  if (add.text.size() > room) {
    size_t keep = room;
    // Does not cut a surrogate pair in half. What fits still goes in, and EN_MAXTEXT tells the
    // parent that some was left out.
    if (keep > 0 && IsHigh(add.text[keep - 1])) --keep;
    add = add.Slice(0, keep);
    if (HWND parent = GetParent(s.hwnd)) SendControlNotify(parent, s.hwnd, EN_MAXTEXT);
  }
  if (add.text.empty() && from == to) return false;
  // Characters typed one after another share the step pushed before the first of them, so one undo
  // takes back the whole run.
  if (undoable && !(typed && s.typing)) PushUndo(s);
  if (!undoable) {
    // Older steps would restore a text from before a change that cannot itself be undone, so both
    // lists go.
    s.undo.clear();
    s.redo.clear();
  }
  if (s.plain) {
    // Plain text takes the format of the text around it.
    uint32_t cf = s.DefaultCf(), pf = s.doc.endPara;
    for (Cell& c : add.cells) c = Cell{0, 0, c.obj};
    Document flat;
    // Formats are passed by value and interned again, because a number from s.doc's table means
    // nothing in flat's.
    flat.AppendText(add.text, flat.InternCf(s.doc.Cf(cf)), flat.InternPf(s.doc.Pf(pf)));
    for (size_t i = 0; i < flat.cells.size(); ++i)
      if (add.cells[i].obj) {
        // obj counts from 1, with 0 for no object. The new numbers follow the order of objects in
        // the text, so objects must be pushed in that order.
        flat.objects.push_back(add.objects[add.cells[i].obj - 1]);
        flat.cells[i].obj = static_cast<uint32_t>(flat.objects.size());
      }
    add = std::move(flat);
  }
  s.doc.Replace(from, to, add);
  s.anchor = s.caret = from + add.text.size();
  s.modified = true;
  // Set after a typed insert so the next one joins its undo step; a paste or deletion ends the
  // run.
  s.typing = typed;
  Changed(s);
  SelectionChanged(s);
  return true;
}

// Builds the insert as a document of its own for ReplaceSelection. A format set for typing comes
// before the one at the caret.
Document PlainInsert(RichState& s, std::u16string_view text) {
  Document d;
  const CharFormat& cf = s.typingFormat ? *s.typingFormat : s.doc.Cf(s.FormatAtCaret());
  size_t pe = s.doc.ParaEnd(s.SelFrom());
  // A paragraph's format is kept on the cell of its closing break. The last paragraph has no such
  // cell, so endPara serves for it.
  const ParaFormat& pf = s.doc.Pf(pe < s.doc.text.size() ? s.doc.cells[pe].pf : s.doc.endPara);
  d.AppendText(text, d.InternCf(cf), d.InternPf(pf));
  return d;
}

// New text takes the format of the character before it. At the start of a paragraph the character
// after the caret is used instead, so the previous paragraph's look does not carry over. After a
// final break that break's own format is used, and in an empty document the default.
uint32_t RichState::FormatAtCaret() {
  size_t p = SelFrom();
  if (p > 0 && p <= doc.text.size() && doc.text[p - 1] != u'\r') return doc.cells[p - 1].cf;
  if (p < doc.text.size()) return doc.cells[p].cf;
  if (p > 0) return doc.cells[p - 1].cf;
  return DefaultCf();
}

// Replaces everything and puts the caret and scrolling back to the start. Text over the limit is
// cut without EN_MAXTEXT, and the modified flag is left as it was.
void SetWholeDocument(RichState& s, Document d, bool keepUndo) {
  if (!keepUndo) {
    s.undo.clear();
    s.redo.clear();
  }
  if (d.text.size() > s.limit) d = d.Slice(0, s.limit);
  s.doc = std::move(d);
  s.anchor = s.caret = 0;
  s.topY = 0;
  s.xOffset = 0;
  s.typing = false;
  s.typingFormat.reset();
  Changed(s);
}

void Copy(RichState& s) {
  size_t from = s.SelFrom(), to = s.SelTo();
  if (from == to) return;
  std::u16string t = s.doc.PlainText(from, to);
  // Counted before each CR becomes CR LF: "a", CR, "b" counts 3, though the clipboard gets 4.
  // EN_SAVECLIPBOARD reports this number later.
  s.copiedChars = t.size();
  std::u16string crlf;
  for (char16_t c : t) {
    if (c == u'\r') crlf += u"\r\n";
    else crlf += c;
  }
  if (!OpenClipboard(s.hwnd)) return;
  EmptyClipboard();
  if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (crlf.size() + 1) * sizeof(char16_t))) {
    auto* p = static_cast<char16_t*>(GlobalLock(g));
    std::copy(crlf.begin(), crlf.end(), p);
    p[crlf.size()] = 0;
    GlobalUnlock(g);
    // Once SetClipboardData succeeds the memory belongs to the system; it is freed here just on
    // failure.
    if (!SetClipboardData(CF_UNICODETEXT, g)) GlobalFree(g);
  }
  if (!s.plain) {
    std::string rtf = RtfWrite(s.doc, from, to, false);
    if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, rtf.size() + 1)) {
      auto* p = static_cast<char*>(GlobalLock(g));
      std::copy(rtf.begin(), rtf.end(), p);
      p[rtf.size()] = 0;
      GlobalUnlock(g);
      if (!SetClipboardData(RegisterClipboardFormatW(u"Rich Text Format"), g)) GlobalFree(g);
    }
  }
  CloseClipboard();
  // Read after the clipboard is closed, when this copy is complete. WM_DESTROY compares it to see
  // whether anything has been copied since.
  s.copySequence = GetClipboardSequenceNumber();
}

void Paste(RichState& s) {
  if (IsReadOnly(s) || !OpenClipboard(s.hwnd)) return;
  Document insert;
  bool have = false;
  UINT rtfFormat = RegisterClipboardFormatW(u"Rich Text Format");
  if (!s.plain) {
    // Formatted text is tried first; if it is missing or cannot be read, the plain text below is
    // used. The handles belong to the clipboard, so they are unlocked but not freed.
    if (HANDLE g = GetClipboardData(rtfFormat)) {
      if (auto* p = static_cast<const char*>(GlobalLock(g))) {
        size_t n = GlobalSize(g);
        // The block may be larger than what was put in it, so the data ends at the first zero, or
        // at the block's end if there is none.
        std::string_view data(p, static_cast<size_t>(std::find(p, p + n, '\0') - p));
        have = RtfRead(data, insert, s.doc.Cf(s.FormatAtCaret()));
        GlobalUnlock(g);
      }
    }
  }
  if (!have) {
    if (HANDLE g = GetClipboardData(CF_UNICODETEXT)) {
      if (auto* p = static_cast<const char16_t*>(GlobalLock(g))) {
        size_t n = GlobalSize(g) / sizeof(char16_t);
        insert = PlainInsert(s, std::u16string_view(p, static_cast<size_t>(std::find(p, p + n, u'\0') - p)));
        have = true;
        GlobalUnlock(g);
      }
    }
  }
  // Closed before the edit, because ReplaceSelection sends notifications and the parent's handlers
  // may want the clipboard themselves.
  CloseClipboard();
  if (have && !insert.text.empty()) ReplaceSelection(s, insert, false, true, WM_PASTE);
}

bool Undo(RichState& s) {
  if (s.undo.empty()) return false;
  // The present state goes to the redo list directly; PushUndo would put it on the wrong list and
  // clear the steps Redo needs.
  s.redo.push_back(UndoStep{s.doc, s.anchor, s.caret});
  UndoStep u = std::move(s.undo.back());
  s.undo.pop_back();
  s.doc = std::move(u.doc);
  s.anchor = std::min(u.anchor, s.doc.text.size());
  s.caret = std::min(u.caret, s.doc.text.size());
  s.typing = false;
  s.modified = true;
  Changed(s);
  return true;
}

bool Redo(RichState& s) {
  if (s.redo.empty()) return false;
  // Not done through PushUndo, which would clear the redo steps still waiting.
  s.undo.push_back(UndoStep{s.doc, s.anchor, s.caret});
  UndoStep u = std::move(s.redo.back());
  s.redo.pop_back();
  s.doc = std::move(u.doc);
  s.anchor = std::min(u.anchor, s.doc.text.size());
  s.caret = std::min(u.caret, s.doc.text.size());
  s.typing = false;
  s.modified = true;
  Changed(s);
  return true;
}

namespace {

// Steps over a surrogate pair as one character, so Backspace and the Left key never leave half of
// one.
size_t PrevChar(const RichState& s, size_t i) {
  if (i == 0) return 0;
  --i;
  if (i > 0 && IsLow(s.doc.text[i]) && IsHigh(s.doc.text[i - 1])) --i;
  return i;
}
size_t NextChar(const RichState& s, size_t i) {
  if (i >= s.doc.text.size()) return s.doc.text.size();
  ++i;
  if (i < s.doc.text.size() && IsLow(s.doc.text[i]) && IsHigh(s.doc.text[i - 1])) ++i;
  return i;
}
// Skips the blanks before i, then the word before them. In "ab  cd" position 4 goes to 0, and
// NextWord takes 0 to 4.
size_t PrevWord(const RichState& s, size_t i) {
  while (i > 0 && !IsWordChar(s.doc.text[i - 1])) --i;
  while (i > 0 && IsWordChar(s.doc.text[i - 1])) --i;
  return i;
}
size_t NextWord(const RichState& s, size_t i) {
  while (i < s.doc.text.size() && IsWordChar(s.doc.text[i])) ++i;
  while (i < s.doc.text.size() && !IsWordChar(s.doc.text[i])) ++i;
  return i;
}

// Extending keeps the anchor and moves the caret alone; otherwise both go to the same place and
// nothing stays selected.
void MoveCaret(RichState& s, size_t to, bool extend) { SetSelection(s, extend ? s.anchor : to, to); }

// Keeps the caret's present x and asks which character lies there on the target line. Moves beyond
// the first or last line stop at that line.
size_t VerticalMove(RichState& s, int lines) {
  if (s.lines.empty()) return s.caret;
  POINT p = PosFromChar(s, s.caret);
  int l = std::clamp(LineOf(s, s.caret) + lines, 0, static_cast<int>(s.lines.size()) - 1);
  p.y = FormatRect(s).top + s.lines[static_cast<size_t>(l)].top - s.topY;
  return CharFromPos(s, p);
}

void DeleteRange(RichState& s, size_t from, size_t to) {
  if (from == to || IsReadOnly(s)) return;
  // Set directly, since SetSelection would scroll, redraw and notify for a selection that is about
  // to vanish. With typing off, each deletion is an undo step of its own.
  s.anchor = from;
  s.caret = to;
  s.typing = false;
  ReplaceSelection(s, Document{}, false, true, WM_KEYDOWN);
}

void KeyDown(RichState& s, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  size_t lineStart = 0, lineEnd = s.doc.text.size();
  if (!s.lines.empty()) {
    const Line& l = s.lines[static_cast<size_t>(LineOf(s, s.caret))];
    lineStart = l.start;
    // A closing CR belongs to its line, so End stops before it; after it the caret would be on the
    // next paragraph.
    lineEnd = l.end > l.start && l.end <= s.doc.text.size() && s.doc.text[l.end - 1] == u'\r' ? l.end - 1 : l.end;
  }
  switch (vk) {
    case VK_LEFT: MoveCaret(s, ctrl ? PrevWord(s, s.caret) : PrevChar(s, s.caret), shift); break;
    case VK_RIGHT: MoveCaret(s, ctrl ? NextWord(s, s.caret) : NextChar(s, s.caret), shift); break;
    case VK_HOME: MoveCaret(s, ctrl ? 0 : lineStart, shift); break;
    case VK_END: MoveCaret(s, ctrl ? s.doc.text.size() : lineEnd, shift); break;
    case VK_UP: MoveCaret(s, VerticalMove(s, -1), shift); break;
    case VK_DOWN: MoveCaret(s, VerticalMove(s, 1), shift); break;
    case VK_PRIOR:
    case VK_NEXT: {
      RECT fr = FormatRect(s);
      int lineH = s.lines.empty() ? 16 : std::max(1, s.lines.front().height);
      // A page is the number of lines of the first line's height that fit: 300 pixels at 16 each
      // make 18. At least one line is moved, however small the window.
      int page = std::max(1, static_cast<int>((fr.bottom - fr.top) / lineH));
      MoveCaret(s, VerticalMove(s, vk == VK_PRIOR ? -page : page), shift);
      break;
    }
    case VK_DELETE:
      if (shift) {
        // On a read-only control the copy still happens and DeleteRange then does nothing.
        Copy(s);
        DeleteRange(s, s.SelFrom(), s.SelTo());
      } else if (s.anchor != s.caret) {
        DeleteRange(s, s.SelFrom(), s.SelTo());
      } else {
        // At the end of the text NextChar returns the caret itself, and the empty range is
        // ignored.
        DeleteRange(s, s.caret, NextChar(s, s.caret));
      }
      break;
    case VK_INSERT:
      if (ctrl) Copy(s);
      else if (shift) Paste(s);
      break;
    default: break;
  }
}

void Char(RichState& s, char16_t c) {
  // WM_CHAR brings one UTF-16 unit at a time. The high half waits here for its low half; any other
  // character drops it, and a low half alone is ignored.
  if (IsHigh(c)) {
    s.pendingHigh = c;
    return;
  }
  std::u16string insert;
  if (IsLow(c)) {
    if (!s.pendingHigh) return;
    insert = {s.pendingHigh, c};
    s.pendingHigh = 0;
  } else {
    s.pendingHigh = 0;
    switch (c) {
      case 1: SetSelection(s, 0, s.doc.text.size()); return;  // Ctrl+A
      case 3: Copy(s); return;  // Ctrl+C
      case 0x16: Paste(s); return;  // Ctrl+V
      case 0x18:  // Ctrl+X
        if (!IsReadOnly(s)) {
          Copy(s);
          DeleteRange(s, s.SelFrom(), s.SelTo());
        }
        return;
      case 0x1A: Undo(s); return;  // Ctrl+Z
      case 0x19: Redo(s); return;  // Ctrl+Y
      case 8:
        if (s.anchor != s.caret) DeleteRange(s, s.SelFrom(), s.SelTo());
        else DeleteRange(s, PrevChar(s, s.caret), s.caret);
        return;
      case 13:
      case 10:
        if (!(StyleOf(s.hwnd) & ES_MULTILINE)) return;
        // A paragraph break is a single CR in the text, whichever of CR or LF arrives.
        insert = u"\r";
        break;
      case 9: insert = u"\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) return;
        insert = std::u16string(1, c);
    }
  }
  // Comes after the control codes, so that selecting all and copying still work on a read-only
  // control.
  if (IsReadOnly(s)) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(s, PlainInsert(s, insert), true, true, WM_CHAR);
}

// Tells the parent about a mouse message over linked text; true when the parent
// handled it (a non-zero answer).
bool LinkNotify(RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!(s.eventMask & ENM_LINK)) return false;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  size_t p = CharFromPos(s, pt);
  // The character under the point, not the caret position nearest to it.
  if (!s.lines.empty()) {
    const Line& l = s.lines[static_cast<size_t>(LineOf(s, p))];
    RECT fr = FormatRect(s);
    int x = pt.x - fr.left + s.xOffset - l.left;
    size_t k = p - l.start;
    // CharFromPos rounds to the nearest caret position. With edges 0, 10 and 20, x = 7 gives
    // position 1, yet the pointer is over character 0; being left of edge 1, p steps back.
    if (k < l.xs.size() && x < l.xs[k] && p > l.start) --p;
  }
  if (!IsLinkAt(s, p)) return false;
  ENLINK e;
  e.msg = msg;
  e.wParam = wParam;
  e.lParam = lParam;
  e.chrg = LinkRange(s, p);
  Notify(s, EN_LINK, e.nmhdr);
  return s.lastNotifyResult != 0;
}

size_t WordStart(const RichState& s, size_t p) {
  while (p > 0 && IsWordChar(s.doc.text[p - 1])) --p;
  return p;
}

size_t WordEnd(const RichState& s, size_t p) {
  while (p < s.doc.text.size() && IsWordChar(s.doc.text[p])) ++p;
  return p;
}

// The paragraph around P with its closing break.
void SelectParagraph(RichState& s, size_t p) {
  const std::u16string& t = s.doc.text;
  size_t a = std::min(p, t.size()), b = a;
  while (a > 0 && t[a - 1] != u'\r') --a;
  while (b < t.size() && t[b] != u'\r') ++b;
  if (b < t.size()) ++b;
  SetSelection(s, a, b);
}

// The display line at the height of Y, with its break or wrap point.
void SelectLine(RichState& s, int y) {
  if (s.lines.empty()) return;
  const int i = LineOf(s, CharFromPos(s, POINT{FormatRect(s).left, y}));
  // The next line's start takes in the break or wrap point; the last line runs to the end of the
  // text.
  const size_t next =
      static_cast<size_t>(i) + 1 < s.lines.size() ? s.lines[static_cast<size_t>(i) + 1].start : s.doc.text.size();
  SetSelection(s, s.lines[static_cast<size_t>(i)].start, next);
}

bool InSelectionBar(const RichState& s, int x) {
  return (s.options & ECO_SELECTIONBAR) && x >= 0 && x < FormatRect(s).left;
}

// A drag with automatic word selection: once the moving end leaves the word where the
// drag began, both ends snap to whole words.
void DragTo(RichState& s, size_t p) {
  const size_t a = s.dragAnchor;
  if (!(s.options & ECO_AUTOWORDSELECTION) || (p >= WordStart(s, a) && p <= WordEnd(s, a))) {
    SetSelection(s, a, p);
    return;
  }
  // The fixed end changes sides with the direction, so the first word stays selected. In "one two
  // three", dragging from 5 to 9 selects 4 to 13; dragging from 5 back to 1 sets anchor 7 and
  // caret 0. This overwrites s.anchor, hence the separate dragAnchor.
  if (p > a) SetSelection(s, WordStart(s, a), WordEnd(s, p));
  else SetSelection(s, WordEnd(s, a), WordStart(s, p));
}

LRESULT Mouse(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (InSelectionBar(s, pt.x)) {
        SelectLine(s, pt.y);
        return 0;
      }
      // A non-zero answer from the parent means it dealt with the click, and the caret stays put.
      if (LinkNotify(s, msg, wParam, lParam)) return 0;
      size_t at = CharFromPos(s, pt);
      // A third press counts when it comes within the double-click time and 4 pixels of the last
      // double click. The unsigned subtraction stays right when the tick count wraps round to 0.
      const bool triple = s.lastDoubleClick != 0 && GetTickCount() - s.lastDoubleClick <= GetDoubleClickTime() &&
          std::abs(pt.x - s.lastDoubleClickAt.x) <= 4 && std::abs(pt.y - s.lastDoubleClickAt.y) <= 4;
      // Cleared so that a fourth press is an ordinary click again.
      s.lastDoubleClick = 0;
      if (triple) {
        SelectParagraph(s, at);
        return 0;
      }
      MoveCaret(s, at, (wParam & MK_SHIFT) != 0);
      // Taken after MoveCaret: with Shift held the drag goes on from the old anchor, not from the
      // point clicked.
      s.dragAnchor = s.anchor;
      s.tracking = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking && GetCapture() == h) {
        DragTo(s, CharFromPos(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      } else {
        LinkNotify(s, msg, wParam, lParam);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      LinkNotify(s, msg, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (LinkNotify(s, msg, wParam, lParam)) return 0;
      return DefWindowProcW(h, msg, wParam, lParam);
    // Losing the capture, to another window or through ReleaseCapture, ends the drag.
    case WM_CAPTURECHANGED: s.tracking = false; return 0;
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (InSelectionBar(s, pt.x)) {
        SelectParagraph(s, CharFromPos(s, POINT{FormatRect(s).left, pt.y}));
        return 0;
      }
      if (LinkNotify(s, msg, wParam, lParam)) return 0;
      s.lastDoubleClick = GetTickCount();
      s.lastDoubleClickAt = pt;
      size_t at = CharFromPos(s, pt);
      size_t a = at, b = at;
      while (a > 0 && IsWordChar(s.doc.text[a - 1])) --a;
      while (b < s.doc.text.size() && IsWordChar(s.doc.text[b])) ++b;
      // The blanks after a word go with it, as a word selection does.
      while (b < s.doc.text.size() && s.doc.text[b] == u' ') ++b;
      SetSelection(s, a, b);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // One notch is 120 and positive when turned away from the user, so a notch up gives -3
      // lines.
      int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / 120 * 3;
      SendMessageW(h, EM_LINESCROLL, 0, lines);
      return 0;
    }
    default: return 0;
  }
}

void Paint(RichState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, nullptr);
  HDC dc = paint.dc();
  RECT client;
  GetClientRect(s.hwnd, &client);
  COLORREF bk = s.bkSystem ? GetSysColor(COLOR_WINDOW) : s.background;
  if (!IsWindowEnabled(s.hwnd)) bk = GetSysColor(COLOR_BTNFACE);
  HBRUSH b = CreateSolidBrush(bk);
  FillRect(dc, &client, b);
  DeleteObject(b);
  RECT fr = FormatRect(s);
  // Clips after the fill, so the background covers the margins and selection bar while scrolled
  // text cannot run into them.
  IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
  DrawSpec spec;
  spec.selFrom = s.SelFrom();
  spec.selTo = s.SelTo();
  // Without the focus the selection is hidden unless ES_NOHIDESEL is set; hideSelForced hides it
  // in either case.
  spec.showSel = spec.selFrom != spec.selTo && !s.hideSelForced && (s.focused || (StyleOf(s.hwnd) & ES_NOHIDESEL));
  spec.background = bk;
  spec.x = fr.left - s.xOffset;
  spec.y = fr.top - s.topY;
  spec.autoLinks = &s.autoLinks;
  // Only the lines that show.
  std::vector<Line> shown;
  for (const Line& l : s.lines) {
    if (l.top + l.height < s.topY) continue;
    // Lines are in order from top to bottom, so none after this one can show.
    if (l.top > s.topY + (fr.bottom - fr.top)) break;
    shown.push_back(l);
  }
  DrawLines(dc, s.doc, shown, s.fonts, spec);
}

LRESULT Scroll(RichState& s, int bar, WORD code) {
  RECT fr = FormatRect(s);
  int page = bar == SB_VERT ? fr.bottom - fr.top : fr.right - fr.left;
  int line = s.lines.empty() ? 16 : std::max(1, s.lines.front().height);
  // A reference to whichever offset this bar moves, so one switch serves both directions.
  int& pos = bar == SB_VERT ? s.topY : s.xOffset;
  int total = 0;
  if (bar == SB_VERT) total = s.lines.empty() ? 0 : s.lines.back().top + s.lines.back().height;
  else
    for (const Line& l : s.lines) total = std::max(total, l.left + l.xs.back());
  int maxPos = std::max(0, total - page);
  int before = pos;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = maxPos; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      // Asks for the track position because the one in the message holds just 16 bits, too few for
      // a long text.
      GetScrollInfo(s.hwnd, bar, &si);
      pos = si.nTrackPos;
      break;
    }
    default: break;
  }
  // The steps above may overshoot; the end is where the last page fills the window: total 1000 and
  // page 300 stop at 700.
  pos = std::clamp(pos, 0, maxPos);
  UpdateScrollBars(s);
  Redraw(s);
  return pos - before;
}

}  // namespace

// The state lives from WM_NCCREATE to WM_NCDESTROY; messages outside that span get the default
// handling. What is not handled here goes on to RichEditMessage.
LRESULT RichEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  RichState* s = StateOf(h);
  if (!s) {
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new RichState;
    s->hwnd = h;
    WCHAR cls[32] = {};
    GetClassNameW(h, cls, 32);
    // Index 10 is the letter after "RichEdit20", which tells the two classes apart.
    s->ansi = cls[10] == u'A' || cls[10] == u'a';  // "RichEdit20A"
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // ES_SELECTIONBAR shares its bit with the maximised state, which the window manager
    // drops from a new window's style: the bar is kept among the options, where
    // EM_SETOPTIONS reaches it too.
    if (cs && (static_cast<DWORD>(cs->style) & ES_SELECTIONBAR)) s->options |= ECO_SELECTIONBAR;
    // The window name becomes the first text, unless it is a resource number rather than a
    // pointer. Links and lines wait for WM_CREATE.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName) {
      Document d;
      d.AppendText(cs->lpszName, d.InternCf(s->defaultFormat), 0);
      s->doc = std::move(d);
    }
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_NCDESTROY:
      // Cleared before the delete, so that a later message finds null and not freed memory.
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_DESTROY:
      // What this window put on the clipboard stays unless the parent says otherwise. The
      // window system lets go of the ownership before WM_DESTROY, so the clipboard's
      // sequence number tells whether the content is still this window's copy.
      if (s->copySequence != 0 && GetClipboardSequenceNumber() == s->copySequence) {
        ENSAVECLIPBOARD e;
        e.cch = static_cast<LONG>(s->copiedChars);
        Notify(*s, EN_SAVECLIPBOARD, e.nmhdr);
        // A non-zero answer here empties the clipboard.
        if (s->lastNotifyResult && OpenClipboard(h)) {
          EmptyClipboard();
          CloseClipboard();
        }
      }
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE:
      DetectUrls(*s);
      Relayout(*s);
      return 0;
    case WM_SIZE:
      Relayout(*s);
      ScrollToCaret(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED:
      // The styles decide wrapping and scroll bars, so the lines have to be made again.
      Relayout(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: Paint(*s, reinterpret_cast<HDC>(wParam)); return 0;
    // Says the background is done, since Paint fills it; erasing here as well would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: {
      LRESULT code = kDlgWantChars | kDlgHasSetSel | kDlgWantArrows;
      // A multi-line control in a dialog asks for all keys, so that Enter reaches it rather than
      // the default button.
      if (StyleOf(h) & ES_MULTILINE) code |= kDlgWantAllKeys;
      return code;
    }
    case WM_SETFOCUS: {
      s->focused = true;
      int height = s->lines.empty() ? 16 : s->lines[static_cast<size_t>(LineOf(*s, s->caret))].height;
      // The caret must exist, and focused be set, before ScrollToCaret, which places it through
      // UpdateCaret.
      CreateCaret(h, nullptr, 1, height);
      ScrollToCaret(*s);
      ShowCaret(h);
      InvalidateRect(h, nullptr, TRUE);
      SendControlNotify(GetParent(h), h, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      s->focused = false;
      // A high half still waiting must not join a character typed after the focus comes back.
      s->pendingHigh = 0;
      DestroyCaret();
      InvalidateRect(h, nullptr, TRUE);
      SendControlNotify(GetParent(h), h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KEYDOWN: KeyDown(*s, wParam); return 0;
    case WM_CHAR: Char(*s, static_cast<char16_t>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return Mouse(h, *s, msg, wParam, lParam);
    case WM_VSCROLL: Scroll(*s, SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: Scroll(*s, SB_HORZ, LOWORD(wParam)); return 0;
    case WM_CUT:
      // Unlike Shift+Delete, WM_CUT on a read-only control does not copy either.
      if (!IsReadOnly(*s)) {
        Copy(*s);
        DeleteRange(*s, s->SelFrom(), s->SelTo());
      }
      return 0;
    case WM_COPY: Copy(*s); return 0;
    case WM_PASTE: Paste(*s); return 0;
    case WM_CLEAR: DeleteRange(*s, s->SelFrom(), s->SelTo()); return 0;
    case WM_UNDO:
    case EM_UNDO: return Undo(*s) ? TRUE : FALSE;
    case EM_REDO: return Redo(*s) ? TRUE : FALSE;
    case EM_CANUNDO: return !s->undo.empty();
    case EM_CANREDO: return !s->redo.empty();
    case EM_EMPTYUNDOBUFFER:
      s->undo.clear();
      s->redo.clear();
      // Otherwise the next typed character would count on a step that has just been cleared, and
      // could not be undone.
      s->typing = false;
      return 0;
    case EM_LINESCROLL: {
      int line = s->lines.empty() ? 16 : std::max(1, s->lines.front().height);
      int total = s->lines.empty() ? 0 : s->lines.back().top + s->lines.back().height;
      // lParam is a signed number of lines. The limit leaves about one line in view at the end,
      // further than Scroll goes.
      s->topY = std::clamp(s->topY + static_cast<int>(lParam) * line, 0, std::max(0, total - line));
      UpdateScrollBars(*s);
      Redraw(*s);
      return TRUE;
    }
    case EM_SCROLL: {
      LRESULT moved = Scroll(*s, SB_VERT, static_cast<WORD>(wParam));
      return MAKELRESULT(static_cast<WORD>(moved), TRUE);
    }
    case EM_SCROLLCARET:
      ScrollToCaret(*s);
      Redraw(*s);
      return 0;
    default: return RichEditMessage(h, *s, msg, wParam, lParam);
  }
}

}  // namespace richedit
