// The "EDIT" class: single- and multi-line text entry with selection, one level of
// undo, the clipboard, password and read-only modes, and the EM_ messages. Text is
// UTF-16; positions count UTF-16 units and a surrogate pair moves as one character.
#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Runs a text entry window: EditProc creates one EditState per window at WM_NCCREATE, keeps its
// pointer in the window's extra bytes and frees it at WM_NCDESTROY. Keys, typed characters, pasted
// text and EM_REPLACESEL end in ReplaceSelection, which edits the text and calls Changed to lay
// out, scroll, repaint and notify the parent. Layout derives the line table that hit testing,
// caret placement and painting index into, so it must run after a change of text, font or width
// and before any of them. Styles are read live from the window, not cached.
constexpr LRESULT kEditWantArrows = 0x1, kEditWantAllKeys = 0x4, kEditHasSetSel = 0x8, kEditWantChars = 0x80;
// The limit a new edit starts with, and the one EM_LIMITTEXT restores when it is sent 0.
constexpr size_t kEditMaxLimit = 0x7FFFFFFE;

// High and low surrogates are the two halves of a character above U+FFFF. The code that moves,
// cuts or hit-tests text uses these two tests to avoid stopping between them.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One line as shown: where it starts, its length, and the break after it (2 for CR LF,
// 0 for a line wrapped by width or the last line).
struct EditLine {
  // start indexes EditState::text. length leaves out the CR LF but includes the space a wrapped
  // line ends with.
  size_t start = 0, length = 0, breakLength = 0;
};

// Everything one edit window remembers. lines is a cache computed from text, font, style and
// formatting rectangle; code that changes one of these calls Layout before using it again.
struct EditState {
  HWND hwnd = nullptr;
  std::u16string text;
  // anchor is the end of the selection that stays put and caret the end that moves, so caret may
  // be the smaller. Equal values mean no selection. Both stay within 0 and text.size().
  size_t anchor = 0, caret = 0;
  // One level of undo: the text and selection before the last change. Undoing swaps
  // them in, so a second undo redoes.
  std::u16string undoText;
  // These belong to undoText and mean something only while canUndo is set.
  size_t undoAnchor = 0, undoCaret = 0;
  bool canUndo = false;
  bool typing = false;  // the last change was typed at the caret: more typing joins it
  bool modified = false;
  size_t limit = kEditMaxLimit;
  // Zero means the text is shown as it is; any other value is drawn in place of each unit.
  char16_t password = 0;
  // Set by WM_SETFONT and not deleted here, so the sender keeps ownership. Null selects the
  // default GUI font through FontOf.
  HFONT font = nullptr;
  // Pixels the text is shifted left. It stays 0 in a multi-line edit that wraps, whenever
  // ScrollToCaret has run.
  int xOffset = 0;
  int topLine = 0;
  // While set, rect replaces the rectangle worked out from client area and margins.
  bool rectSet = false;
  RECT rect{};
  int leftMargin = 1, rightMargin = 1;
  char16_t pendingHigh = 0;  // a high surrogate typed, waiting for its low half
  bool focused = false;
  // True from a button press until release or loss of capture; mouse moves extend the selection
  // only then.
  bool tracking = false;
  std::vector<EditLine> lines;
  int lineHeight = 13;
};

// The pointer sits at offset 0 of the window's extra bytes, so the window class must reserve room
// for one there. It is null before WM_NCCREATE and after WM_NCDESTROY.
EditState* StateOf(HWND h) { return reinterpret_cast<EditState*>(GetWindowLongPtrW(h, 0)); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }
bool IsMulti(const EditState& s) { return (StyleOf(s.hwnd) & ES_MULTILINE) != 0; }
// Read from the style on each call, which is why EM_SETREADONLY only has to change the style bit.
// ReplaceSelection does not test this; its callers decide whether the user may edit.
bool IsReadOnly(const EditState& s) { return (StyleOf(s.hwnd) & ES_READONLY) != 0; }

void NotifyParent(const EditState& s, WORD code) { SendControlNotify(GetParent(s.hwnd), s.hwnd, code); }

HFONT FontOf(const EditState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A screen-compatible DC with the edit's font, for measuring.
class EditMeasure {
public:
  explicit EditMeasure(const EditState& s) : FDC(CreateCompatibleDC(nullptr)) {
    // The previous object is kept because the font has to be selected out again before the DC is
    // deleted.
    FOldObject = SelectObject(FDC, FontOf(s));
  }
  ~EditMeasure() {
    SelectObject(FDC, FOldObject);
    DeleteDC(FDC);
  }
  // A copy would delete the same DC a second time, so copying is ruled out.
  EditMeasure(const EditMeasure&) = delete;
  EditMeasure& operator=(const EditMeasure&) = delete;
  HDC dc() const { return FDC; }

private:
  HDC FDC;
  HGDIOBJ FOldObject;
};

// The result has the same number of units as the text, masked or not. That lets positions and line
// entries made for text index the shown string directly.
std::u16string Shown(const EditState& s) {
  if (s.password) return std::u16string(s.text.size(), s.password);
  return s.text;
}

// Width in pixels of n units from start, where start + n must lie within t. An empty run returns 0
// without asking GDI.
int Extent(HDC dc, const std::u16string& t, size_t start, size_t n) {
  if (n == 0) return 0;
  SIZE sz{};
  GetTextExtentPoint32W(dc, t.c_str() + start, static_cast<int>(n), &sz);
  return sz.cx;
}

RECT FormatRect(const EditState& s) {
  // A rectangle set with EM_SETRECT is used verbatim: margins and later resizing do not affect it
  // until a null EM_SETRECT clears it.
  if (s.rectSet) return s.rect;
  RECT r;
  GetClientRect(s.hwnd, &r);
  r.left += s.leftMargin;
  r.right -= s.rightMargin;
  if (!IsMulti(s)) r.top += 1;
  return r;
}

// Rebuilds lines and lineHeight from scratch. At least one line is pushed even for empty text,
// which PosFromChar, CharFromPos and KeyDown rely on when they index lines unchecked. References
// into lines do not survive this call.
void Layout(EditState& s) {
  EditMeasure m(s);
  TEXTMETRICW tm{};
  GetTextMetricsW(m.dc(), &tm);
  // Kept at 1 or more because CharFromPos and the page calculations divide by it.
  s.lineHeight = std::max<int>(1, tm.tmHeight);
  s.lines.clear();
  if (!IsMulti(s)) {
    s.lines.push_back(EditLine{0, s.text.size(), 0});
    return;
  }
  // Without ES_AUTOHSCROLL a multi-line edit wraps at spaces (or anywhere in a word
  // too long for a line).
  bool wrap = !(StyleOf(s.hwnd) & ES_AUTOHSCROLL);
  RECT fr = FormatRect(s);
  int width = std::max<int>(1, fr.right - fr.left);
  std::u16string shown = Shown(s);
  size_t pos = 0;
  for (;;) {
    // Only the pair CR LF ends a line here, which is why Paste and the Enter key convert breaks to
    // that form.
    size_t end = s.text.find(u"\r\n", pos);
    size_t hardEnd = end == std::u16string::npos ? s.text.size() : end;
    size_t start = pos;
    // Peels off one screen line at a time until the rest of the paragraph fits. What remains,
    // possibly all of it, is pushed below with the paragraph's own break.
    while (wrap && hardEnd > start && Extent(m.dc(), shown, start, hardEnd - start) > width) {
      int fit = 0;
      GetTextExtentExPointW(m.dc(), shown.c_str() + start, static_cast<int>(hardEnd - start), width, &fit, nullptr,
                            nullptr);
      // Taking at least one unit makes the loop advance even when the width is too small for a
      // single character.
      size_t cut = start + static_cast<size_t>(std::max(fit, 1));
      // Backs up so a pair is not split over two lines, unless that would leave this line empty.
      if (cut < hardEnd && IsLow(s.text[cut]) && cut > start + 1) --cut;
      // Looks back for a position just after a space. With "hello world" and room for 8 units, cut
      // is 8 and space stops at 6, so this line holds "hello " and the next starts at "world". If
      // no space is found, the cut stays inside the word.
      size_t space = cut;
      while (space > start && s.text[space - 1] != u' ') --space;
      if (space > start) cut = space;
      s.lines.push_back(EditLine{start, cut - start, 0});
      start = cut;
    }
    s.lines.push_back(EditLine{start, hardEnd - start, end == std::u16string::npos ? 0u : 2u});
    if (end == std::u16string::npos) break;
    // Skips the CR LF. Text that ends in a break therefore gets one more pass, which pushes an
    // empty last line for the caret to stand on.
    pos = end + 2;
  }
}

int LineOf(const EditState& s, size_t index) {
  for (size_t i = s.lines.size(); i-- > 0;) {
    if (index >= s.lines[i].start) {
      // The end of a wrapped line is the start of the next one.
      return static_cast<int>(i);
    }
  }
  return 0;
}

// Space to put before a line for ES_RIGHT or ES_CENTER. In a 100 pixel rectangle a 60 pixel line
// gets 40 when right-aligned and 20 when centred. A line that fills or exceeds the width gets 0,
// so its start is not pushed out on the left.
int AlignOffset(const EditState& s, HDC dc, const std::u16string& shown, const EditLine& line) {
  DWORD st = StyleOf(s.hwnd);
  if (!(st & (ES_CENTER | ES_RIGHT))) return 0;
  RECT fr = FormatRect(s);
  int free = (fr.right - fr.left) - Extent(dc, shown, line.start, line.length);
  if (free <= 0) return 0;
  return (st & ES_RIGHT) ? free : free / 2;
}

// Client coordinates of the top left of a position, after scrolling. The result can lie outside
// the formatting rectangle; ScrollToCaret depends on that to see how far to scroll.
POINT PosFromChar(const EditState& s, size_t index) {
  EditMeasure m(s);
  std::u16string shown = Shown(s);
  index = std::min(index, s.text.size());
  int l = LineOf(s, index);
  const EditLine& line = s.lines[static_cast<size_t>(l)];
  RECT fr = FormatRect(s);
  // The offset within the line is capped at its length, so a position inside a CR LF is placed at
  // the end of the visible text.
  int x = fr.left + AlignOffset(s, m.dc(), shown, line) +
      Extent(m.dc(), shown, line.start, std::min(index - line.start, line.length)) - s.xOffset;
  int y = fr.top + (l - s.topLine) * s.lineHeight;
  return POINT{x, y};
}

// The reverse of PosFromChar: nearest position to a point. Points beyond the text are pulled to
// the first or last line and to a line's start or end, so a drag outside the window still gives a
// valid position.
size_t CharFromPos(const EditState& s, POINT pt) {
  EditMeasure m(s);
  std::u16string shown = Shown(s);
  RECT fr = FormatRect(s);
  // Integer division rounds towards zero, so a point above the rectangle needs one more line taken
  // off. With 13 pixel lines and a point 5 pixels above, -5 / 13 is 0 and the extra 1 selects the
  // line before topLine.
  int l = s.topLine + (pt.y - fr.top) / s.lineHeight - (pt.y < fr.top ? 1 : 0);
  l = std::clamp(l, 0, static_cast<int>(s.lines.size()) - 1);
  const EditLine& line = s.lines[static_cast<size_t>(l)];
  int x = pt.x - fr.left + s.xOffset - AlignOffset(s, m.dc(), shown, line);
  size_t best = line.start;
  int prev = 0;
  for (size_t i = 1; i <= line.length; ++i) {
    size_t at = line.start + i;
    if (at < s.text.size() && IsLow(s.text[at])) continue;  // inside a pair
    int w = Extent(m.dc(), shown, line.start, i);
    // The boundary is the middle of each character. If the first is 8 pixels wide, x = 3 gives the
    // position before it and x = 4 the position after it.
    if (x < (prev + w) / 2) break;
    best = at;
    prev = w;
  }
  return best;
}

// Steps back one character, taking both halves of a surrogate pair together. Stays at 0 when
// already there.
size_t PrevChar(const EditState& s, size_t i) {
  if (i == 0) return 0;
  --i;
  if (i > 0 && IsLow(s.text[i]) && IsHigh(s.text[i - 1])) --i;
  return i;
}
// Mirror of PrevChar, stopping at the end of the text.
size_t NextChar(const EditState& s, size_t i) {
  if (i >= s.text.size()) return s.text.size();
  ++i;
  if (i < s.text.size() && IsLow(s.text[i]) && IsHigh(s.text[i - 1])) ++i;
  return i;
}
// Anything but space, tab, CR and LF counts as part of a word, so punctuation sticks to its word.
bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }
// Skips separators first and then the word, landing on a word's first character: in "one two"
// position 7 goes to 4, and 4 goes to 0.
size_t PrevWord(const EditState& s, size_t i) {
  while (i > 0 && !IsWordChar(s.text[i - 1])) --i;
  while (i > 0 && IsWordChar(s.text[i - 1])) --i;
  return i;
}
// Leaves the current word and then the separators after it, so in "one two" position 0 goes to 4,
// the start of the next word, not its end at 3.
size_t NextWord(const EditState& s, size_t i) {
  while (i < s.text.size() && IsWordChar(s.text[i])) ++i;
  while (i < s.text.size() && !IsWordChar(s.text[i])) ++i;
  return i;
}

void UpdateCaret(EditState& s) {
  // The caret exists only between WM_SETFOCUS and WM_KILLFOCUS, so without focus there is nothing
  // of this window's to move.
  if (!s.focused) return;
  POINT p = PosFromChar(s, s.caret);
  SetCaretPos(p.x, p.y);
}

// Scrolls so the caret shows.
void ScrollToCaret(EditState& s) {
  // Reads lines, so after a change of text Layout has to come first.
  RECT fr = FormatRect(s);
  if (IsMulti(s)) {
    int l = LineOf(s, s.caret);
    int visible = std::max(1, static_cast<int>((fr.bottom - fr.top) / s.lineHeight));
    if (l < s.topLine) s.topLine = l;
    else if (l >= s.topLine + visible) s.topLine = l - visible + 1;
  }
  if (!IsMulti(s) || (StyleOf(s.hwnd) & ES_AUTOHSCROLL)) {
    POINT p = PosFromChar(s, s.caret);
    int width = fr.right - fr.left;
    // Scrolls a quarter of the width further than needed, so that typing at the edge does not
    // scroll at every key. With a 100 pixel rectangle at 0 and the caret at 105, xOffset grows by
    // 105 - 100 + 1 + 25 = 31 and the caret lands at 74.
    if (p.x < fr.left) s.xOffset = std::max(0, s.xOffset - (fr.left - p.x) - width / 4);
    else if (p.x >= fr.right) s.xOffset += p.x - fr.right + 1 + width / 4;
  } else {
    s.xOffset = 0;
  }
  UpdateCaret(s);
}

void Redraw(EditState& s) {
  InvalidateRect(s.hwnd, nullptr, TRUE);
  UpdateCaret(s);
}

// The common path for moving caret or selection without changing text. It accepts positions past
// the end and clamps them.
void SetSelection(EditState& s, size_t anchor, size_t caret) {
  anchor = std::min(anchor, s.text.size());
  caret = std::min(caret, s.text.size());
  // A position inside a surrogate pair moves to the pair's start.
  if (anchor > 0 && anchor < s.text.size() && IsLow(s.text[anchor]) && IsHigh(s.text[anchor - 1])) --anchor;
  if (caret > 0 && caret < s.text.size() && IsLow(s.text[caret]) && IsHigh(s.text[caret - 1])) --caret;
  // Leaves early when nothing moves, which also keeps a run of typing open as one undo step.
  if (anchor == s.anchor && caret == s.caret) return;
  s.anchor = anchor;
  s.caret = caret;
  // Moving the caret ends the run, so the next typed character saves its own undo state.
  s.typing = false;
  ScrollToCaret(s);
  Redraw(s);
}

// Overwrites the single saved state. It has to run before the text or selection is changed.
void SaveUndo(EditState& s) {
  s.undoText = s.text;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  s.canUndo = true;
}

// The order matters: scrolling needs the new lines, and the parent is notified last so that a
// handler asking for text or selection finds them up to date.
void Changed(EditState& s) {
  Layout(s);
  ScrollToCaret(s);
  Redraw(s);
  NotifyParent(s, EN_UPDATE);
  NotifyParent(s, EN_CHANGE);
}

// Replaces the selection: the one way text changes apart from WM_SETTEXT and undo.
// Typed text joins the previous typing in one undo step. False when nothing changed.
bool ReplaceSelection(EditState& s, std::u16string insert, bool typed, bool undoable = true) {
  // Everything below works on the ordered pair, since the caret may stand before the anchor.
  size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  DWORD st = StyleOf(s.hwnd);
  // Surrogates and the units above them are left alone, since half a pair has no case of its own.
  if (st & ES_UPPERCASE)
    for (auto& c : insert)
      if (c < 0xD800) c = static_cast<char16_t>(std::towupper(c));
  if (st & ES_LOWERCASE)
    for (auto& c : insert)
      if (c < 0xD800) c = static_cast<char16_t>(std::towlower(c));
  // The selected text is about to go, so it counts as free room. With a limit of 10, 9 units of
  // text and 3 selected, 10 - 6 leaves room for 4. The comparison first keeps the unsigned
  // subtraction from wrapping when a lowered limit is already exceeded.
  size_t room = s.limit > s.text.size() - (to - from) ? s.limit - (s.text.size() - (to - from)) : 0;
  bool truncated = insert.size() > room;
  if (truncated) {
    insert.resize(room);
    // Never keep half a pair.
    if (!insert.empty() && IsHigh(insert.back())) insert.pop_back();
  }
  // With nothing to insert or remove, the undo state and modified flag are left alone. With a
  // selection, the code goes on and deletes it, even if the limit left no room for the new text.
  if (insert.empty() && from == to) {
    if (truncated) NotifyParent(s, EN_MAXTEXT);
    return false;
  }
  // Within a run of typing the state saved at its first character is kept, so one undo removes the
  // whole run. When undoable is false the older state stays in place, and the caller has to clear
  // canUndo.
  if (undoable && !(typed && s.typing)) SaveUndo(s);
  s.text.replace(from, to - from, insert);
  // Set directly and not through SetSelection, which would clear typing and scroll using lines
  // that no longer match the text.
  s.anchor = s.caret = from + insert.size();
  s.modified = true;
  s.typing = typed;
  Changed(s);
  if (truncated) NotifyParent(s, EN_MAXTEXT);
  return true;
}

// Selects the range and replaces it with nothing. SaveUndo then records that selection, so undoing
// brings the text back selected. Clearing typing makes each deletion an undo step of its own.
void DeleteRange(EditState& s, size_t from, size_t to) {
  if (from == to) return;
  s.anchor = from;
  s.caret = to;
  s.typing = false;
  ReplaceSelection(s, {}, false);
}

std::u16string SelectedText(const EditState& s) {
  size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  return s.text.substr(from, to - from);
}

void Copy(EditState& s) {
  // Masked text is kept off the clipboard, and an empty selection leaves the clipboard's present
  // contents alone.
  if (s.password || s.anchor == s.caret) return;
  std::u16string t = SelectedText(s);
  if (!OpenClipboard(s.hwnd)) return;
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (t.size() + 1) * sizeof(char16_t));
  if (g) {
    auto* p = static_cast<char16_t*>(GlobalLock(g));
    std::copy(t.begin(), t.end(), p);
    p[t.size()] = 0;
    GlobalUnlock(g);
    // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
    // failure.
    if (!SetClipboardData(CF_UNICODETEXT, g)) GlobalFree(g);
  }
  CloseClipboard();
}

// Turns CR, LF and CR LF each into CR LF, the only break Layout recognises. "a\rb\nc" becomes
// "a\r\nb\r\nc".
std::u16string CrLfBreaks(const std::u16string& t) {
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r' || t[i] == u'\n') {
      // Steps over the LF of an existing pair so that it does not become a second break.
      if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else {
      out += t[i];
    }
  }
  return out;
}

void Paste(EditState& s) {
  if (IsReadOnly(s) || !OpenClipboard(s.hwnd)) return;
  std::u16string t;
  if (HANDLE g = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(g))) {
      size_t n = GlobalSize(g) / sizeof(char16_t);
      // A global block can be larger than the text in it, so the text ends at the first null or,
      // without one, at the end of the block.
      t.assign(p, std::find(p, p + n, u'\0'));
      GlobalUnlock(g);
    }
  }
  CloseClipboard();
  // A single-line edit takes the first line only; a multi-line one breaks lines with
  // CR LF whatever the source used.
  if (!IsMulti(s)) t = t.substr(0, t.find_first_of(u"\r\n"));
  else t = CrLfBreaks(t);
  // With no usable text on the clipboard the selection is kept, not deleted.
  if (!t.empty()) ReplaceSelection(s, t, false);
}

// Exchanges text and selection with the saved ones and leaves canUndo set, which is what lets the
// next call reverse this one.
void Undo(EditState& s) {
  if (!s.canUndo) return;
  std::swap(s.text, s.undoText);
  size_t a = s.undoAnchor, c = s.undoCaret;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  // The positions came from the saved state; clamping keeps them inside the text that is now
  // current.
  s.anchor = std::min(a, s.text.size());
  s.caret = std::min(c, s.text.size());
  s.typing = false;
  s.modified = true;
  Changed(s);
}

// Replaces the whole text for the owner. The text is cut to the limit without EN_MAXTEXT, and it
// starts afresh: no undo, not modified, caret and scrolling at the start.
void SetText(EditState& s, const std::u16string& t) {
  s.text = t.substr(0, std::min(t.size(), s.limit));
  s.anchor = s.caret = 0;
  s.xOffset = 0;
  s.topLine = 0;
  s.canUndo = false;
  s.typing = false;
  s.modified = false;
  s.pendingHigh = 0;
  Layout(s);
  ScrollToCaret(s);
  Redraw(s);
  // A multi-line edit reports no change for text set by its owner.
  NotifyParent(s, EN_UPDATE);
  if (!IsMulti(s)) NotifyParent(s, EN_CHANGE);
}

// Paints into `given` (WM_PAINT's DC) or, without one, between BeginPaint and EndPaint.
void Paint(EditState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, s.font);
  HDC dc = paint.dc();
  bool enabled = IsWindowEnabled(s.hwnd);
  HWND parent = GetParent(s.hwnd);
  // A disabled or read-only edit asks for its colours with the static control's message, so it can
  // look different from an editable one.
  UINT ctl = (!enabled || IsReadOnly(s)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  // Defaults go in before ControlBrush gets the DC and are read back afterwards, so colours set on
  // the DC in between are the ones used.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HBRUSH brush = ControlBrush(parent, ctl, dc, s.hwnd, COLOR_WINDOW);
  // Applied after ControlBrush, so a disabled edit is grey whatever text colour was chosen before.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT client;
  GetClientRect(s.hwnd, &client);
  FillRect(dc, &client, brush);
  COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
  RECT fr = FormatRect(s);
  // Set after the whole client area is filled, so margins get the background but text cannot run
  // into them.
  IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
  std::u16string shown = Shown(s);
  size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  // Without focus the selection still exists but is drawn as plain text, unless ES_NOHIDESEL is
  // set.
  bool showSel = from != to && (s.focused || (StyleOf(s.hwnd) & ES_NOHIDESEL));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = static_cast<size_t>(s.topLine); i < s.lines.size(); ++i) {
    int y = fr.top + static_cast<int>(i - static_cast<size_t>(s.topLine)) * s.lineHeight;
    if (y >= fr.bottom) break;
    const EditLine& line = s.lines[i];
    int x0 = fr.left - s.xOffset + AlignOffset(s, dc, shown, line);
    // Up to three runs: before, in and after the selection.
    size_t cuts[4] = {line.start, std::clamp(from, line.start, line.start + line.length),
                      std::clamp(to, line.start, line.start + line.length), line.start + line.length};
    for (int r = 0; r < 3; ++r) {
      size_t a = cuts[r], b = cuts[r + 1];
      if (a >= b) continue;
      int x = x0 + Extent(dc, shown, line.start, a - line.start);
      bool sel = showSel && r == 1;
      if (sel) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      TextOutW(dc, x, y, shown.c_str() + a, static_cast<int>(b - a));
      // Puts back the colours read after ControlBrush, so the third run matches the first.
      if (sel) {
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, back);
        SetTextColor(dc, text);
      }
    }
  }
}

// Extending keeps the anchor and moves only the caret; otherwise both go to the same place and the
// selection collapses.
void MoveCaret(EditState& s, size_t to, bool extend) { SetSelection(s, extend ? s.anchor : to, to); }

// Keeps the caret's x and looks up the nearest position on the target line. The line number is
// clamped to the existing lines.
size_t VerticalMove(EditState& s, int lines) {
  POINT p = PosFromChar(s, s.caret);
  int l = std::clamp(LineOf(s, s.caret) + lines, 0, static_cast<int>(s.lines.size()) - 1);
  p.y = FormatRect(s).top + (l - s.topLine) * s.lineHeight;
  return CharFromPos(s, p);
}

// Handles keys that produce no character. Backspace, Enter, Tab and the Ctrl+letter commands
// arrive as WM_CHAR and are handled in Char.
void KeyDown(EditState& s, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // Refers into s.lines, which Layout rebuilds. Home and End use it before any change of text;
  // code after an edit must not.
  const EditLine& line = s.lines[static_cast<size_t>(LineOf(s, s.caret))];
  switch (vk) {
    case VK_LEFT: MoveCaret(s, ctrl ? PrevWord(s, s.caret) : PrevChar(s, s.caret), shift); break;
    case VK_RIGHT: MoveCaret(s, ctrl ? NextWord(s, s.caret) : NextChar(s, s.caret), shift); break;
    case VK_HOME: MoveCaret(s, ctrl ? 0 : line.start, shift); break;
    case VK_END: MoveCaret(s, ctrl ? s.text.size() : line.start + line.length, shift); break;
    case VK_UP:
      // In a single-line edit, up and down act as left and right.
      if (IsMulti(s)) MoveCaret(s, VerticalMove(s, -1), shift);
      else MoveCaret(s, PrevChar(s, s.caret), shift);
      break;
    case VK_DOWN:
      if (IsMulti(s)) MoveCaret(s, VerticalMove(s, 1), shift);
      else MoveCaret(s, NextChar(s, s.caret), shift);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (IsMulti(s)) {
        RECT fr = FormatRect(s);
        // A page is the number of whole lines that fit, and at least 1 so the key still moves in a
        // very low window.
        int page = std::max(1, static_cast<int>((fr.bottom - fr.top) / s.lineHeight));
        MoveCaret(s, VerticalMove(s, vk == VK_PRIOR ? -page : page), shift);
      }
      break;
    case VK_DELETE:
      if (IsReadOnly(s)) break;
      if (shift) {
        Copy(s);
        DeleteRange(s, std::min(s.anchor, s.caret), std::max(s.anchor, s.caret));
      } else if (s.anchor != s.caret) {
        DeleteRange(s, std::min(s.anchor, s.caret), std::max(s.anchor, s.caret));
      } else {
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

void Char(EditState& s, char16_t c) {
  // A character above U+FFFF arrives as two WM_CHAR messages. For U+1F600, 0xD83D is only stored
  // here and 0xDE00 then inserts both, so the text does not hold half a pair in between.
  if (IsHigh(c)) {
    s.pendingHigh = c;
    return;
  }
  std::u16string insert;
  if (IsLow(c)) {
    // A low half with no stored high half is dropped.
    if (!s.pendingHigh) return;
    insert = {s.pendingHigh, c};
    s.pendingHigh = 0;
  } else {
    // Any other character breaks the pair, so a stored half is forgotten.
    s.pendingHigh = 0;
    switch (c) {
      case 1: SetSelection(s, 0, s.text.size()); return;  // Ctrl+A
      case 3: Copy(s); return;  // Ctrl+C
      case 0x16: Paste(s); return;  // Ctrl+V
      case 0x18:  // Ctrl+X
        if (!IsReadOnly(s) && !s.password) {
          Copy(s);
          DeleteRange(s, std::min(s.anchor, s.caret), std::max(s.anchor, s.caret));
        }
        return;
      case 0x1A:  // Ctrl+Z
        if (!IsReadOnly(s)) Undo(s);
        return;
      case 8:
        if (IsReadOnly(s)) return;
        if (s.anchor != s.caret) DeleteRange(s, std::min(s.anchor, s.caret), std::max(s.anchor, s.caret));
        else DeleteRange(s, PrevChar(s, s.caret), s.caret);
        return;
      case 13:
      case 10:
        // Ignored in a single-line edit. Otherwise both codes insert the CR LF that Layout looks
        // for.
        if (!IsMulti(s)) return;
        insert = u"\r\n";
        break;
      case 9:
        if (!IsMulti(s)) return;
        insert = u"\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) return;
        // Tested for typed characters only; Paste and EM_REPLACESEL call ReplaceSelection without
        // passing here.
        if ((StyleOf(s.hwnd) & ES_NUMBER) && (c < u'0' || c > u'9')) {
          MessageBeep(0);
          return;
        }
        insert = std::u16string(1, c);
    }
  }
  // Comes after the commands above, which do their own checks, so select all and copy keep working
  // in a read-only edit.
  if (IsReadOnly(s)) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(s, insert, true);
}

// The mouse: a press places the caret, a drag or Shift extends the selection, a double click selects a word, the wheel scrolls.
LRESULT EditMouseMessage(HWND h, EditState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // Focus comes first because WM_SETFOCUS creates the caret, which MoveCaret then places.
      if (GetFocus() != h) SetFocus(h);
      size_t at = CharFromPos(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      MoveCaret(*s, at, (wParam & MK_SHIFT) != 0);
      s->tracking = true;
      // With the capture, moves and the release still arrive when the pointer leaves the window
      // during a drag.
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking && GetCapture() == h) {
        size_t at = CharFromPos(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        MoveCaret(*s, at, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window.
        s->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_LBUTTONDBLCLK: {
      size_t at = CharFromPos(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // Grows outwards from the click in both directions. In "one two" a click at 1 gives 0 to 3,
      // without the space after the word.
      size_t a = at, b = at;
      while (a > 0 && IsWordChar(s->text[a - 1])) --a;
      while (b < s->text.size() && IsWordChar(s->text[b])) ++b;
      SetSelection(*s, a, b);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (IsMulti(*s)) {
        // One notch away from the user reports 120, and -120 / 120 * 3 = -3, three lines up.
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / 120 * 3;
        SendMessageW(h, EM_LINESCROLL, 0, lines);
      }
      return 0;
    default: return 0;
  }
}

// Cut, copy, paste, clear and the one level of undo.
LRESULT EditClipboardMessage(EditState* s, UINT msg) {
  switch (msg) {
    case WM_CUT:
      if (!IsReadOnly(*s) && !s->password) {
        Copy(*s);
        DeleteRange(*s, std::min(s->anchor, s->caret), std::max(s->anchor, s->caret));
      }
      return 0;
    case WM_COPY: Copy(*s); return 0;
    case WM_PASTE: Paste(*s); return 0;
    case WM_CLEAR:
      if (!IsReadOnly(*s)) DeleteRange(*s, std::min(s->anchor, s->caret), std::max(s->anchor, s->caret));
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      // Undo itself returns nothing, so the test is made here to tell the sender whether anything
      // happened.
      if (!s->canUndo) return FALSE;
      Undo(*s);
      return TRUE;
    case EM_CANUNDO: return s->canUndo;
    case EM_EMPTYUNDOBUFFER:
      s->canUndo = false;
      // Ends the typing run too. Otherwise the next typed character would join a run whose saved
      // state was just discarded, and nothing would be saved for it.
      s->typing = false;
      return 0;
    default: return 0;
  }
}

// The EM_ messages: selection, modification, limits, lines, scrolling, margins and positions.
LRESULT EditControlMessage(HWND h, EditState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_GETSEL: {
      size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
      // The return value has 16 bits per end, so larger positions are reported as 0xFFFF: 70000
      // comes back as 65535. The two optional DWORDs carry the full values.
      return MAKELRESULT(static_cast<WORD>(std::min<size_t>(from, 0xFFFF)),
                         static_cast<WORD>(std::min<size_t>(to, 0xFFFF)));
    }
    // Both values pass through int so that -1 is negative whether it was sent as 32 or 64 bits. A
    // start of 5 with an end of -1 selects from 5 to the end of the text.
    case EM_SETSEL: {
      // (0, -1) selects everything; a start of -1 removes the selection.
      auto start = static_cast<long long>(static_cast<int>(wParam)),
           end = static_cast<long long>(static_cast<int>(lParam));
      if (start < 0) {
        SetSelection(*s, s->caret, s->caret);
        return 0;
      }
      size_t n = s->text.size();
      size_t a = static_cast<size_t>(std::min<long long>(start, static_cast<long long>(n)));
      size_t b = end < 0 ? n : static_cast<size_t>(std::min<long long>(end, static_cast<long long>(n)));
      SetSelection(*s, a, b);
      return 0;
    }
    case EM_REPLACESEL: {
      // A null pointer counts as an empty string, which deletes the selection.
      std::u16string t = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
      if (!IsMulti(*s)) t = t.substr(0, t.find_first_of(u"\r\n"));
      ReplaceSelection(*s, t, false, wParam != 0);
      // The saved state predates a change it knows nothing about, so undoing to it is ruled out.
      if (!wParam) s->canUndo = false;
      return 0;
    }
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    // Existing text is not cut. If it is already longer, ReplaceSelection finds no room until
    // enough has been removed.
    case EM_LIMITTEXT: s->limit = wParam == 0 ? kEditMaxLimit : static_cast<size_t>(wParam); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY: {
      DWORD st = StyleOf(h);
      SetWindowLongPtrW(h, GWL_STYLE, wParam ? (st | ES_READONLY) : (st & ~ES_READONLY));
      // Repaints because the read-only state selects a different colour message in Paint.
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      if (IsMulti(*s)) return 0;
      s->password = static_cast<char16_t>(wParam);
      // The mask character has its own width, so the layout depends on it. Sending 0 shows the
      // real text again.
      Layout(*s);
      Redraw(*s);
      return 0;
    case EM_GETPASSWORDCHAR: return s->password;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(s->lines.size());
    case EM_LINEINDEX: {
      // -1 asks for the caret's line; a number outside the table is answered with -1.
      int l = static_cast<int>(wParam) == -1 ? LineOf(*s, s->caret) : static_cast<int>(wParam);
      if (l < 0 || l >= static_cast<int>(s->lines.size())) return -1;
      return static_cast<LRESULT>(s->lines[static_cast<size_t>(l)].start);
    }
    case EM_LINEFROMCHAR: {
      long long i = static_cast<int>(wParam);
      size_t at = i < 0 ? std::min(s->anchor, s->caret) : std::min<size_t>(static_cast<size_t>(i), s->text.size());
      return LineOf(*s, at);
    }
    // wParam is a character position, not a line number; the reply is the length of the line
    // holding it.
    case EM_LINELENGTH: {
      long long i = static_cast<int>(wParam);
      if (i < 0) {
        // The characters of the selected lines that are not selected.
        size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
        const EditLine& a = s->lines[static_cast<size_t>(LineOf(*s, from))];
        const EditLine& b = s->lines[static_cast<size_t>(LineOf(*s, to))];
        // With one line of 10 and a selection 3 to 6 this is 3 + (10 - 6) = 7. The min handles a
        // selection ending inside a line break, where the subtraction would otherwise wrap.
        return static_cast<LRESULT>((from - a.start) + (b.start + b.length - std::min(to, b.start + b.length)));
      }
      size_t at = std::min<size_t>(static_cast<size_t>(i), s->text.size());
      return static_cast<LRESULT>(s->lines[static_cast<size_t>(LineOf(*s, at))].length);
    }
    case EM_GETLINE: {
      // The buffer's first word holds its size in characters; the line is not terminated.
      size_t l = wParam;
      if (!lParam || l >= s->lines.size()) return 0;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // Read before the copy, which overwrites this word with the line's first character.
      size_t room = static_cast<WORD>(out[0]);
      const EditLine& line = s->lines[l];
      size_t n = std::min(room, line.length);
      std::copy(s->text.begin() + static_cast<std::ptrdiff_t>(line.start),
                s->text.begin() + static_cast<std::ptrdiff_t>(line.start + n), out);
      return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE: return IsMulti(*s) ? s->topLine : 0;
    case EM_LINESCROLL: {
      if (!IsMulti(*s)) return FALSE;
      int last = std::max(0, static_cast<int>(s->lines.size()) - 1);
      // The last line can be scrolled up to the top but no further. The caret stays where it is in
      // the text and may go out of view.
      s->topLine = std::clamp(s->topLine + static_cast<int>(lParam), 0, last);
      // Horizontal scrolling counts in columns of 8 pixels, whatever the font.
      s->xOffset = std::max(0, s->xOffset + static_cast<int>(wParam) * 8);
      Redraw(*s);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!IsMulti(*s)) return FALSE;
      RECT fr = FormatRect(*s);
      int page = std::max(1, static_cast<int>((fr.bottom - fr.top) / s->lineHeight));
      int delta = wParam == SB_LINEUP ? -1
          : wParam == SB_LINEDOWN     ? 1
          : wParam == SB_PAGEUP       ? -page
          : wParam == SB_PAGEDOWN     ? page
                                      : 0;
      int before = s->topLine;
      SendMessageW(h, EM_LINESCROLL, 0, delta);
      // Reports the lines really moved after EM_LINESCROLL has clamped: a page of 5 up from
      // topLine 2 returns -2.
      return MAKELRESULT(static_cast<WORD>(s->topLine - before), TRUE);
    }
    case EM_SCROLLCARET:
      ScrollToCaret(*s);
      Redraw(*s);
      return TRUE;
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(*s);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lParam) {
        s->rect = *reinterpret_cast<const RECT*>(lParam);
        s->rectSet = true;
      } else {
        s->rectSet = false;
      }
      Layout(*s);
      ScrollToCaret(*s);
      // EM_SETRECTNP differs only in leaving out this repaint.
      if (msg == EM_SETRECT) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_SETMARGINS:
      // wParam says which margins to set, so the other keeps its value. EC_USEFONTINFO falls back
      // to the starting margin of 1 pixel.
      if (wParam & EC_LEFTMARGIN) s->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 1 : LOWORD(lParam);
      if (wParam & EC_RIGHTMARGIN) s->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 1 : HIWORD(lParam);
      Layout(*s);
      Redraw(*s);
      return 0;
    case EM_GETMARGINS: return MAKELRESULT(s->leftMargin, s->rightMargin);
    case EM_POSFROMCHAR: {
      // The position just past the last character is accepted, since the caret can stand there.
      if (wParam > s->text.size()) return -1;
      POINT p = PosFromChar(*s, wParam);
      return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS: {
      // Going through short keeps the sign of coordinates left of or above the client area.
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      size_t at = CharFromPos(*s, p);
      return MAKELRESULT(static_cast<WORD>(at), static_cast<WORD>(LineOf(*s, at)));
    }
    case EM_SETTABSTOPS: return TRUE;
    default: return 0;
  }
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* s = StateOf(h);
  if (!s) {
    // Messages sent before WM_NCCREATE, or after the state is gone, get the default handling.
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new EditState;
    // Layout below reads the style and rectangle through hwnd, so it must be set first.
    s->hwnd = h;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The name can be a resource ordinal in place of a string pointer, and that must not be read
    // as text.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
    if (cs && (cs->style & ES_PASSWORD) && !(cs->style & ES_MULTILINE)) s->password = u'*';
    // Gives the line table its first entry, so later messages can index it even if no text was
    // ever set.
    Layout(*s);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so a later message finds null and not a dangling
      // pointer.
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE: return 0;
    case WM_SIZE:
      Layout(*s);
      ScrollToCaret(*s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: Paint(*s, reinterpret_cast<HDC>(wParam)); return 0;
    // Claims the erase as done, because Paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      Layout(*s);
      ScrollToCaret(*s);
      if (s->focused) {
        // A caret's height is fixed when it is created, so a new font needs a new one. A created
        // caret starts hidden, hence ShowCaret.
        DestroyCaret();
        CreateCaret(h, nullptr, 1, s->lineHeight);
        UpdateCaret(*s);
        ShowCaret(h);
      }
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
      SetText(*s, lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string());
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // wParam counts the terminating null: a buffer of 5 receives at most 4 units and the null.
      size_t n = std::min<size_t>(s->text.size(), wParam - 1);
      std::copy(s->text.begin(), s->text.begin() + static_cast<std::ptrdiff_t>(n), out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
    case WM_GETDLGCODE: {
      LRESULT code = kEditWantChars | kEditHasSetSel | kEditWantArrows;
      // Makes a dialog pass on Enter and Tab, which only a multi-line edit inserts as text.
      if (IsMulti(*s)) code |= kEditWantAllKeys;
      return code;
    }
    case WM_SETFOCUS:
      // Set before ScrollToCaret, because UpdateCaret does nothing without it; the caret must also
      // exist by then to be positioned.
      s->focused = true;
      CreateCaret(h, nullptr, 1, s->lineHeight);
      ScrollToCaret(*s);
      ShowCaret(h);
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(*s, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // A surrogate half typed before the focus left must not pair with something typed after it
      // returns.
      s->pendingHigh = 0;
      DestroyCaret();
      // The selection highlight depends on focus, so the text is repainted on both gaining and
      // losing it.
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(*s, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KEYDOWN: KeyDown(*s, wParam); return 0;
    case WM_CHAR: Char(*s, static_cast<char16_t>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return EditMouseMessage(h, s, msg, wParam, lParam);
    // The scroll code in the low word is forwarded as EM_SCROLL's wParam. The reply is 0 whatever
    // that returns.
    case WM_VSCROLL: return SendMessageW(h, EM_SCROLL, LOWORD(wParam), 0) ? 0 : 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_CANUNDO:
    case EM_EMPTYUNDOBUFFER: return EditClipboardMessage(s, msg);
    case EM_GETSEL:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_GETMODIFY:
    case EM_SETMODIFY:
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
    case EM_SETREADONLY:
    case EM_SETPASSWORDCHAR:
    case EM_GETPASSWORDCHAR:
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETLINE:
    case EM_GETFIRSTVISIBLELINE:
    case EM_LINESCROLL:
    case EM_SCROLL:
    case EM_SCROLLCARET:
    case EM_GETRECT:
    case EM_SETRECT:
    case EM_SETRECTNP:
    case EM_SETMARGINS:
    case EM_GETMARGINS:
    case EM_POSFROMCHAR:
    case EM_CHARFROMPOS:
    case EM_SETTABSTOPS: return EditControlMessage(h, s, msg, wParam, lParam);
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

// EditProc has internal linkage, so this is how code outside reaches it, for example to register
// the window class.
WNDPROC StandardEditProc() { return EditProc; }
