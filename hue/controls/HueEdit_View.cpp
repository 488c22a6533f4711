// The edit's view: measuring, caret, coordinates, scrolling and scroll bars.
#include <algorithm>
#include <utility>
#include <vector>

#include "hue/controls/HueEdit.h"
#include "platform/gui/WinGdi.h"

namespace {

// Spots the second half of a UTF-16 pair, so that measuring, hit testing and caret moves can treat
// both halves as one character.
bool EditIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// ---------------------------------------------------------------------------------
// Measuring

THueFString TCustomElEdit::Masked(const THueFString& S) const {
  // Line breaks keep their own value while other units become the first mask character. The length
  // does not change, so column numbers mean the same in the masked and the stored text.
  if (FPasswordChar.empty()) return S;
  THueFString r = S;
  for (char16_t& c : r)
    if (c != u'\r' && c != u'\n') c = FPasswordChar[0];
  return r;
}

// Right-to-left lines are laid out here because the platform places glyphs in storage
// order. A simplified bidi: Hebrew, Arabic, Syriac, Thaana and NKo letters run right to
// left; other letters and digits left to right; anything else between two left-to-right
// characters joins them, otherwise it runs right to left with the line.
bool TCustomElEdit::IsRightToLeftChar(char32_t C) {
  return (C >= 0x0590 && C <= 0x07FF) || (C >= 0x0800 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) ||
      (C >= 0xFE70 && C <= 0xFEFC) || (C >= 0x10800 && C <= 0x10FFF) || (C >= 0x1E800 && C <= 0x1EFFF);
}

bool TCustomElEdit::IsLeftToRightChar(char32_t C) {
  if (C < 0x80) return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
  // Below 0xC0, and at the multiplication and division signs, a character counts as neutral.
  // Right-to-left letters are refused here too, so no character can be reported as both
  // directions.
  if (C < 0xC0 || C == 0xD7 || C == 0xF7 || IsRightToLeftChar(C)) return false;
  // Combining marks, punctuation and symbols, CJK punctuation, variation selectors, half
  // and full-width forms' punctuation, emoji and pictographs are neutral.
  if ((C >= 0x0300 && C <= 0x036F) || (C >= 0x2000 && C <= 0x2BFF) || (C >= 0x3000 && C <= 0x303F) ||
      (C >= 0xFE00 && C <= 0xFE6F) || (C >= 0xFF00 && C <= 0xFF20) || (C >= 0x1F000 && C <= 0x1FAFF))
    return false;
  // A surrogate half without its partner has no direction of its own and stays neutral.
  return C < 0xD800 || C > 0xDFFF;
}

// Builds two maps for one line. Source gives, for each on-screen place, the storage index shown
// there; Boundary gives, for each caret column in storage order, its on-screen column, and so has
// one entry more. Painting and VisualOrder use the first, caret placement and hit testing the
// second. The work goes from characters to directions, then to runs, then to places.
TCustomElEdit::TVisualLine TCustomElEdit::VisualLayout(const THueFString& S) const {
  const int length = static_cast<int>(S.size());
  TVisualLine r;
  r.Source.resize(S.size());
  r.Boundary.resize(S.size() + 1);
  // Without right-to-left content both maps are the identity, so callers can use the result
  // without asking which case they have.
  if (!FRTLContent) {
    for (int i = 0; i <= length; ++i) {
      if (i < length) r.Source[static_cast<size_t>(i)] = i;
      r.Boundary[static_cast<size_t>(i)] = i;
    }
    return r;
  }
  // Characters (a surrogate pair is one) and their direction: 1 left to right, -1 right
  // to left, 0 neutral until resolved.
  struct Unit {
    int Start, Size, Dir;
  };
  // A password shows its mask, so the mask's direction orders the line; a pair stays one
  // character either way.
  const THueFString shown = Masked(S);
  std::vector<Unit> units;
  for (int i = 0; i < length;) {
    const char16_t c = S[static_cast<size_t>(i)];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < length && EditIsLowSurrogate(S[static_cast<size_t>(i + 1)]);
    char32_t cp = c;
    // Only the direction is taken from the mask; the unit's size still comes from the stored text.
    // For an unmasked pair such as D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600, which
    // is then classed as neutral.
    if (!FPasswordChar.empty()) cp = shown[static_cast<size_t>(i)];
    else if (pair)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(S[static_cast<size_t>(i + 1)]) - 0xDC00);
    const int size = pair ? 2 : 1;
    units.push_back(Unit{i, size, IsRightToLeftChar(cp) ? -1 : IsLeftToRightChar(cp) ? 1 : 0});
    i += size;
  }
  for (size_t i = 0; i < units.size();) {
    if (units[i].Dir != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < units.size() && units[j].Dir == 0) ++j;
    // A neutral stretch at the start or end of the line has no neighbour on one side, so it turns
    // right to left. In "ab." the full stop does so and ends up on the left, shown as ".ab".
    const bool between = i > 0 && units[i - 1].Dir == 1 && j < units.size() && units[j].Dir == 1;
    for (size_t k = i; k < j; ++k) units[k].Dir = between ? 1 : -1;
    i = j;
  }
  // Runs of one direction, in storage order: [first unit, last unit).
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < units.size();) {
    size_t j = i;
    while (j < units.size() && units[j].Dir == units[i].Dir) ++j;
    runs.emplace_back(i, j);
    i = j;
  }
  // The runs are laid from the right; a left-to-right run keeps its inner order.
  const auto edge = [&](size_t run) { return run < runs.size() ? units[runs[run].first].Start : length; };
  const size_t m = runs.size();
  std::vector<int> edgeAt(m + 1);  // the on-screen place of each run's storage start, and of the end
  int v = 0;
  // The last run in storage goes to the far left, so the loop counts down while v grows from 0.
  // For two right-to-left letters followed by "cd", "cd" takes places 0 and 1 and the letters
  // places 2 and 3, giving Source 2, 3, 1, 0.
  for (size_t k = m; k-- > 0;) {
    const int s = edge(k), e = edge(k + 1);
    const bool ltr = units[runs[k].first].Dir == 1;
    if (ltr) {
      for (int i = s; i < e; ++i) r.Source[static_cast<size_t>(v + i - s)] = i;
    } else {
      int w = v;
      // Characters are taken backwards, but the units inside one keep their order, since a
      // reversed surrogate pair would no longer be a valid character.
      for (size_t u = runs[k].second; u-- > runs[k].first;)
        for (int n = 0; n < units[u].Size; ++n) r.Source[static_cast<size_t>(w++)] = units[u].Start + n;
    }
    // Only columns strictly inside the run are set here. Its two ends are shared with its
    // neighbours and are settled after the loop.
    for (int i = s + 1; i < e; ++i) r.Boundary[static_cast<size_t>(i)] = ltr ? v + i - s : v + e - i;
    edgeAt[k + 1] = v;
    v += e - s;
  }
  edgeAt[0] = v;
  // A run boundary shows where a right-to-left run places it; a left-to-right run at
  // either end of the line has its start at its left and its end at its right.
  if (m > 0 && units[runs[m - 1].first].Dir == 1) std::swap(edgeAt[m - 1], edgeAt[m]);
  // With a single run the swap above has already exchanged these two entries, and a second one
  // would undo it; hence m > 1.
  if (m > 1 && units[runs[0].first].Dir == 1) std::swap(edgeAt[0], edgeAt[1]);
  for (size_t k = 0; k <= m; ++k) r.Boundary[static_cast<size_t>(edge(k))] = edgeAt[k];
  return r;
}

THueFString TCustomElEdit::VisualOrder(const THueFString& S) const {
  if (!FRTLContent) return S;
  THueFString r;
  r.reserve(S.size());
  for (int i : VisualLayout(S).Source) r += S[static_cast<size_t>(i)];
  return r;
}

int TCustomElEdit::VisualColumn(const THueFString& Line, int Column) const {
  const int length = static_cast<int>(Line.size());
  Column = std::clamp(Column, 0, length);
  return FRTLContent ? VisualLayout(Line).Boundary[static_cast<size_t>(Column)] : Column;
}

int TCustomElEdit::StorageColumn(const THueFString& Line, int Visual) const {
  const int length = static_cast<int>(Line.size());
  Visual = std::clamp(Visual, 0, length);
  if (!FRTLContent) return Visual;
  const std::vector<int> boundary = VisualLayout(Line).Boundary;
  // This is the inverse of VisualColumn. Boundary holds each value from 0 to the length exactly
  // once, so the search finds the clamped column and its index is the storage column.
  return static_cast<int>(std::find(boundary.begin(), boundary.end(), Visual) - boundary.begin());
}

THueFString TCustomElEdit::Expanded(const THueFString& S) const {
  THueFString r;
  for (char16_t c : S) {
    // A tab becomes a fixed string and does not depend on the column it stands in, so parts of a
    // line can be measured separately.
    if (c == u'\t') r += FTabString;
    else r += c;
  }
  return r;
}

// The DC is created on first use and kept. The font is selected again on every call because it may
// have changed since the last measurement; the DC's first font is remembered once, in
// FMeasureOldFont.
HDC TCustomElEdit::MeasureDC() {
  if (!FMeasureDC) {
    FMeasureDC = CreateCompatibleDC(nullptr);
    FMeasureOldFont = SelectObject(FMeasureDC, Font()->Handle());
  } else {
    SelectObject(FMeasureDC, Font()->Handle());
  }
  return FMeasureDC;
}

SIZE TCustomElEdit::GetTextSize(const THueFString& S) {
  SIZE size{0, 0};
  // Masking comes before expansion, so in a password a tab is measured as one mask character and
  // not as FTabString.
  const THueFString t = Expanded(Masked(S));
  if (t.empty()) return size;
  GetTextExtentPoint32W(MeasureDC(), reinterpret_cast<const WCHAR*>(t.c_str()), static_cast<int>(t.size()), &size);
  return size;
}

// Counts the source characters from From on that fit in Width pixels. Windows reports how many
// expanded characters fit, and the loop below turns that back into source characters.
int TCustomElEdit::FitCount(int Width, const THueFString& S, int From) {
  if (Width <= 0 || From >= static_cast<int>(S.size())) return 0;
  const THueFString src = Masked(S.substr(static_cast<size_t>(std::max(0, From))));
  // The extents of the tab-expanded text, mapped back to source characters.
  const THueFString t = Expanded(src);
  std::vector<int> dx(t.size());
  int fit = 0;
  GetTextExtentExPointW(MeasureDC(), reinterpret_cast<const WCHAR*>(t.c_str()), static_cast<int>(t.size()), Width, &fit,
                        dx.data(), nullptr);
  int count = 0, used = 0;
  for (char16_t c : src) {
    // A tab counts only when all its spaces fit. With FTabSpaces 4 and "a" followed by a tab, a
    // fit of 3 gives 1, because the tab would need 5. This relies on FTabString being FTabSpaces
    // characters long.
    const int n = c == u'\t' ? FTabSpaces : 1;
    if (used + n > fit) break;
    used += n;
    ++count;
  }
  // A surrogate pair fits whole or not at all.
  if (count > 0 && count < static_cast<int>(src.size()) && EditIsLowSurrogate(src[static_cast<size_t>(count)])) --count;
  return count;
}

int TCustomElEdit::FitCountBackward(int Width, const THueFString& S, int End) {
  if (Width <= 0 || End <= 0) return 0;
  int count = 0;
  // The piece before End grows by one unit at a time and is measured anew each time, so the cost
  // rises quickly with the number of characters that fit.
  for (int k = 1; k <= End; ++k) {
    if (GetTextSize(S.substr(static_cast<size_t>(End - k), static_cast<size_t>(k))).cx > Width) break;
    count = k;
  }
  return count;
}

int TCustomElEdit::AlignShift(int W) const {
  const int avail = (FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin;
  // A line wider than the text area gets no shift, so it starts at the left edge and can be
  // scrolled like a left-aligned one.
  if (FAlignment == taLeftJustify || W > avail) return 0;
  if (FAlignment == taRightJustify) return FEditRect.right - FRightMargin - W - 2 - FEditRect.left - FLeftMargin;
  return (FEditRect.right - FRightMargin) / 2 - W / 2 - FEditRect.left;
}

// A font height may be negative in Windows, so its size is taken: -13 gives 15. Painting, hit
// testing and the count of visible lines all divide the view by this value, so it must follow each
// font change.
void TCustomElEdit::UpdateLineHeight() { FLineHeight = std::abs(Font()->Height()) + 2; }

// ---------------------------------------------------------------------------------
// Caret

void TCustomElEdit::MakeCaret() {
  if (!HandleAllocated()) return;
  TEXTMETRICW tm{};
  GetTextMetricsW(MeasureDC(), &tm);
  // The caret is one border width wide, doubled for a bold font.
  const int w = GetSystemMetrics(SM_CXBORDER) * ((Font()->Style() & FontStyle(fsBold)) ? 2 : 1);
  CreateCaret(FHandle, nullptr, w, std::abs(tm.tmHeight));
  FCaretCreated = true;
}

void TCustomElEdit::PlaceCaret() {
  if (!HandleAllocated()) return;
  const int count = FLines->GetDisplayLineCount();
  // CharToPoint throws for a line beyond the text, so a caret line that has gone stale after lines
  // were removed is left alone here.
  if (FCaretY > std::max(0, count - 1)) return;
  const POINT p = CharToPoint(FCaretX, FCaretY);
  if (!FCaretCreated) return;
  // The caret is hidden while it moves and shown again after, which keeps the hide count balanced.
  HideCaret(FHandle);
  SetCaretPos(p.x, p.y);
  if (FTransparent) InvalidateRect(FHandle, &FEditRect, FALSE);
  ShowCaret(FHandle);
}

void TCustomElEdit::SetCaret(int X, int Y) {
  SetCaretY(Y);
  // The line is set first, because SetCaretX checks the column against the length of the line the
  // caret is then on. Without the offset by one, an unchanged column would return early and skip
  // that check on the new line.
  FCaretX = X + 1;  // so that SetCaretX sees a change
  SetCaretX(X);
}

void TCustomElEdit::SetCaretY(int Y) {
  if (Y == FCaretY) return;
  const int count = FLines->GetDisplayLineCount();
  FCaretY = std::clamp(Y, 0, std::max(0, count - 1));
  if (FCaretY < FTopLine) {
    SetTopLine(FCaretY);
  } else if (FCaretY >= FTopLine + FVisibleLines) {
    SetTopLine(FCaretY - FVisibleLines + 1);
  }
  ScrollToCaret();
  PlaceCaret();
}

// Takes a column that may lie outside the line and carries the caret over to the neighbouring
// display line. How it crosses depends on whether both lines belong to one paragraph, since a
// wrapped line has no break character between its parts.
void TCustomElEdit::SetCaretX(int X) {
  if (X == FCaretX) return;
  const int from = FCaretX;
  FCaretX = X;
  const int count = FLines->GetDisplayLineCount();
  const THueFString line = FLines->GetDisplayLine(FCaretY);
  const int len = static_cast<int>(line.size());
  const auto paragraphOf = [this](int Line) {
    int p = 0, in = 0;
    FLines->FindParagraph(Line, p, in);
    return p;
  };
  if (FCaretY < count - 1 && FCaretX >= len && !FStayAtLineEnd) {
    if (paragraphOf(FCaretY + 1) == paragraphOf(FCaretY)) {
      // A continuation line: past the end lands on its column 1.
      const int nx = X > len ? 1 : 0;
      FCaretY += 1;
      if (FCaretY >= FTopLine + FVisibleLines) SetTopLine(FCaretY - FVisibleLines + 1);
      FCaretX = nx;
    } else if (X > len) {
      // Between paragraphs the break itself takes one step: column len stays at the line's end,
      // and len + 1 moves to column 0 of the next line.
      FCaretY += 1;
      if (FCaretY >= FTopLine + FVisibleLines) SetTopLine(FCaretY - FVisibleLines + 1);
      FCaretX = 0;
    } else {
      FCaretX = len;
    }
  } else if (FCaretX > len) {
    FCaretX = len;
  }
  if (FCaretX < 0) {
    if (FCaretY > 0) {
      const bool same = paragraphOf(FCaretY - 1) == paragraphOf(FCaretY);
      FCaretY -= 1;
      if (FCaretY < FTopLine) SetTopLine(FCaretY);
      const int plen = static_cast<int>(FLines->GetDisplayLine(FCaretY).size());
      // Going back inside a paragraph skips the shared end position and lands before the last
      // character; going back over a paragraph break stops at the end of the line above.
      FCaretX = same ? std::max(0, plen - 1) : plen;
    } else {
      FCaretX = 0;
    }
  }
  // The caret never stands inside a surrogate pair.
  const THueFString now = FLines->GetDisplayLine(FCaretY);
  if (FCaretX > 0 && FCaretX < static_cast<int>(now.size()) && EditIsLowSurrogate(now[static_cast<size_t>(FCaretX)]))
    FCaretX += X < from ? -1 : 1;  // on past the pair in the direction of the move
  ScrollToCaret();
  PlaceCaret();
}

// Adjusts FHorzOffset until the caret's column is in view. It works in on-screen columns, because
// the offset counts characters of the line as shown. It sets the field directly and does not move
// the caret, so SetCaretX and SetCaretY call PlaceCaret after it.
void TCustomElEdit::ScrollToCaret() {
  if (!HandleAllocated() || FWordWrap) return;
  const THueFString stored = FLines->GetDisplayLine(FCaretY);
  const THueFString line = VisualOrder(stored);
  const int w = GetTextSize(line).cx;
  const int avail = (FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin;
  FLineTooWide = w > avail;
  const int before = FHorzOffset;
  if (FAlignment != taLeftJustify && !FLineTooWide) {
    // A centred or right-aligned line that fits is shown whole.
    FHorzOffset = 0;
    if (FHorzOffset != before) InvalidateRect(FHandle, &FEditRect, FALSE);
    return;
  }
  const int visible = FitCount(avail, line, FHorzOffset);
  const int length = static_cast<int>(line.size());
  const int caret = VisualColumn(stored, std::min(FCaretX, length));
  if (FHorzOffset + visible < caret &&
      GetTextSize(line.substr(static_cast<size_t>(FHorzOffset), static_cast<size_t>(caret - FHorzOffset))).cx >=
          avail) {
    // Leaves about three quarters of the width before the caret, so further typing does not scroll
    // at each character. With 400 pixels available, up to 300 pixels of text stay to its left.
    FHorzOffset = caret - FitCountBackward(avail * 3 / 4, line, caret);
  } else if (caret <= FHorzOffset && FHorzOffset > 0) {
    // At or before the left edge, about a quarter of the width is shown ahead of the caret, which
    // gives context when moving back.
    FHorzOffset = caret - FitCountBackward(avail / 4, line, caret);
  }
  FHorzOffset = std::max(0, FHorzOffset);
  if (FHorzOffset != before) {
    UpdateScrollBars();
    InvalidateRect(FHandle, &FEditRect, FALSE);
  }
}

// ---------------------------------------------------------------------------------
// Coordinates

POINT TCustomElEdit::CharToPoint(int Column, int Line) {
  const int count = FLines->GetDisplayLineCount();
  // A line equal to the count is still accepted; beyond that the call throws.
  if (Line > std::max(0, count)) throw EHueEditorError(Format("Invalid Y position (%d)", {Line}));
  POINT p{};
  p.y = (Line - FTopLine) * FLineHeight + FTopMargin;
  // Columns count in storage order; the screen shows the line in VisualOrder.
  const THueFString stored = FLines->GetDisplayLine(Line);
  const THueFString line = VisualOrder(stored);
  const int visual = VisualColumn(stored, Column);
  if (visual < FHorzOffset) {
    // An x of -2 puts a caret that is scrolled out on the left just outside the view; the check
    // below does the same on the right.
    p.x = -2;
  } else {
    const int end = std::min(visual, static_cast<int>(line.size()));
    const int start = std::min(FHorzOffset, end);
    // Left-aligned lines need no measuring of the whole line.
    const int shift = FAlignment == taLeftJustify ? 0 : AlignShift(GetTextSize(line).cx);
    p.x = FLeftMargin + FEditRect.left + shift +
        GetTextSize(line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))).cx;
    if (p.x > FEditRect.right - FRightMargin) p.x = -2;
  }
  // A line below the view is pushed down by the rectangle's bottom, so its caret cannot show in a
  // partly visible last row.
  if (Line >= FTopLine + FVisibleLines) p.y += FEditRect.bottom;
  return p;
}

void TCustomElEdit::PointToChar(POINT P, int& Column, int& Line) {
  const int count = FLines->GetDisplayLineCount();
  Line = std::clamp((P.y - FTopMargin) / std::max(1, FLineHeight) + FTopLine, 0, std::max(0, count - 1));
  // The division rounds towards zero, so points above the first line are handled apart. Within the
  // margin the top line is meant; above the client area it is the line before, which lets a drag
  // upwards scroll.
  if (P.y < FTopMargin) Line = std::max(0, FTopLine - (P.y < 0 ? 1 : 0));
  const THueFString stored = FLines->GetDisplayLine(Line);
  const THueFString full = VisualOrder(stored);
  const THueFString t = full.substr(std::min(full.size(), static_cast<size_t>(FHorzOffset)));
  if (t.empty()) {
    Column = StorageColumn(stored, FHorzOffset);
    return;
  }
  const int x =
      P.x - FLeftMargin - FEditRect.left - (FAlignment == taLeftJustify ? 0 : AlignShift(GetTextSize(full).cx));
  int prev = 0;
  int visual = FHorzOffset + static_cast<int>(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    // A pair is one character.
    const size_t n = (i + 1 < t.size() && EditIsLowSurrogate(t[i + 1])) ? 2 : 1;
    const int next = GetTextSize(t.substr(0, i + n)).cx;
    // The nearer side of the character wins. For one spanning 10 to 20 pixels, x = 14 gives the
    // column before it and x = 15 goes on to the next. If no character matches, the column after
    // the last one is kept.
    if (x < (prev + next) / 2) {
      visual = FHorzOffset + static_cast<int>(i);
      break;
    }
    prev = next;
    i += n - 1;
  }
  Column = StorageColumn(stored, visual);
}

// ---------------------------------------------------------------------------------
// Scrolling

void TCustomElEdit::SetTopLine(int N) {
  if (N == FTopLine) return;
  const int count = FLines->GetDisplayLineCount();
  if (N < 0) N = 0;
  // Keeps the last page full. With 20 lines and 8 visible, a request for 15 becomes 12; a text
  // shorter than the view gives 0.
  if (N + FVisibleLines > count) N = std::max(0, std::min(N, count - FVisibleLines));
  // Checked again because the limits may have brought N back to the current top line, and then
  // nothing needs repainting.
  if (N == FTopLine) return;
  FTopLine = N;
  PlaceCaret();
  if (HandleAllocated()) Invalidate();
  UpdateScrollBars();
}

void TCustomElEdit::SetHorzOffset(int N) {
  // Wrapped text has no horizontal offset, so requests are ignored.
  if (FWordWrap) return;
  N = std::clamp(N, 0, std::max(0, FLines->MaxLineLength));
  if (N == FHorzOffset) return;
  FHorzOffset = N;
  PlaceCaret();
  if (HandleAllocated()) Invalidate();
  UpdateScrollBars();
}

void TCustomElEdit::WMVScroll(int Code, int Pos) {
  const int count = FLines->GetDisplayLineCount();
  int to = FTopLine;
  switch (Code) {
    case SB_LINEUP: to = FTopLine - 1; break;
    case SB_LINEDOWN: to = FTopLine + 1; break;
    case SB_PAGEUP: to = FTopLine - FVisibleLines; break;
    case SB_PAGEDOWN: to = FTopLine + FVisibleLines; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: to = Pos; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = count - FVisibleLines; break;
    default: return;
  }
  if (to < 0 || to > count - 1) return;
  SetTopLine(to);
}

void TCustomElEdit::WMHScroll(int Code, int Pos) {
  const int page = FitCount((FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin, FLines->MaxLineText, 0);
  // The bar lets the view reach MaxLineLength - page + 1, so the end of the longest
  // line can be brought into view.
  const int most = std::max(0, FLines->MaxLineLength - page + 1);
  int to = FHorzOffset;
  switch (Code) {
    case SB_LINELEFT: to = FHorzOffset - 5; break;
    case SB_LINERIGHT: to = FHorzOffset + 5; break;
    case SB_PAGELEFT: to = FHorzOffset - ClientWidth() / 2; break;
    case SB_PAGERIGHT: to = FHorzOffset + ClientWidth() / 2; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: to = Pos; break;
    case SB_LEFT: to = 0; break;
    case SB_RIGHT: to = most; break;
    default: return;
  }
  if (to < 0 || to > FLines->MaxLineLength) return;
  SetHorzOffset(to);
}

void TCustomElEdit::WMMouseWheel(int Delta) {
  UINT lines = 3;
  // The 3 set above stays in force if the system setting cannot be read.
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (lines == 0) lines = 1;
  // Above 120 lines per notch, or one screen per notch, a notch scrolls a page.
  const int steps = lines > 120 ? Delta / 120 * std::max(1, FVisibleLines) : Delta / static_cast<int>(120 / lines);
  if (steps == 0) return;
  const int count = FLines->GetDisplayLineCount();
  SetTopLine(std::clamp(FTopLine - steps, 0, std::max(0, count - FVisibleLines)));
  if (HandleAllocated()) InvalidateRect(FHandle, &FEditRect, FALSE);
}

void TCustomElEdit::BarScroll(TObject* Sender, THueScrollCode Code, int& Pos, bool& DoChange) {
  DoChange = true;
  // The end of a drag brings no new position; the moves before it have already been applied.
  if (Code == sccEndScroll) return;
  if (Sender == FVertBar) {
    SetTopLine(Pos);
  } else {
    const int page = FitCount((FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin, FLines->MaxLineText, 0);
    SetHorzOffset(std::min(Pos, std::max(0, FLines->MaxLineLength - page + 1)));
  }
}

void TCustomElEdit::StylesChanged(TObject*) {
  if (FUseCustomScrollBars) {
    const bool v = FVertBar && FVertBar->Visible(), h = FHorzBar && FHorzBar->Visible();
    // The visibility of the custom bars is the source here and FScrollBars is derived from it, so
    // the later layout works from what the bars now show.
    FScrollBars = v && h ? ssBoth : v ? ssVertical : h ? ssHorizontal : ssNone;
  }
  UpdateScrollBars();
  if (HandleAllocated()) Invalidate();
}

// Places both custom bars against the client edges. Where both are wanted, each is shortened by
// the other's thickness, leaving the corner that Paint fills. They are placed even when hidden, as
// visibility also needs FUseCustomScrollBars.
void TCustomElEdit::PlaceBars() {
  const RECT c = ClientRect();
  const bool v = FMultiline && (FScrollBars == ssVertical || FScrollBars == ssBoth);
  const bool h = FMultiline && (FScrollBars == ssHorizontal || FScrollBars == ssBoth);
  if (FVertBar) {
    const int w = FVertStyles ? FVertStyles->Width() : FVertBar->Width();
    FVertBar->SetBounds(c.right - w, 0, w, c.bottom - (h ? FHorzBar->Height() : 0));
    FVertBar->SetVisible(v && FUseCustomScrollBars);
  }
  if (FHorzBar) {
    // Width in the styles means the bar's thickness, so for the horizontal bar it serves as the
    // height.
    const int hh = FHorzStyles ? FHorzStyles->Width() : FHorzBar->Height();
    FHorzBar->SetBounds(0, c.bottom - hh, c.right - (v ? FVertBar->Width() : 0), hh);
    FHorzBar->SetVisible(h && FUseCustomScrollBars);
  }
}

void TCustomElEdit::UpdateScrollBars() {
  if (!HandleAllocated() || !FVertBar || !FHorzBar) return;
  PlaceBars();
  const auto feed = [this](THueScrollBar* bar, int nMax, int page, int pos, bool active, int sysBar) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // An inactive bar gets an empty range at position 0, so it shows no stale position from a
    // longer text.
    si.nMax = active ? nMax : 0;
    si.nPage = static_cast<UINT>(active ? page : 0);
    si.nPos = active ? pos : 0;
    bar->SetMax(std::max(bar->Min(), si.nMax));
    bar->SetPage(static_cast<int>(si.nPage));
    SendMessage(bar->Handle(), SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
    bar->SetEnabled(active);
    if (!FUseCustomScrollBars) {
      si.fMask |= SIF_DISABLENOSCROLL;
      SetScrollInfo(FHandle, sysBar, &si, TRUE);
    }
  };
  const int count = FLines->GetDisplayLineCount();
  if (FMultiline && (FScrollBars == ssVertical || FScrollBars == ssBoth))
    feed(FVertBar, std::max(0, count - 1), FVisibleLines, FTopLine, count > FVisibleLines, SB_VERT);
  if (FMultiline && (FScrollBars == ssHorizontal || FScrollBars == ssBoth)) {
    const int avail = (FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin;
    const bool wide = GetTextSize(FLines->MaxLineText).cx > avail;
    // Once the longest line fits, an old offset would hide the start of the text with no bar to
    // bring it back.
    if (!wide) FHorzOffset = 0;
    feed(FHorzBar, FLines->MaxLineLength, std::max(1, FitCount(avail, FLines->MaxLineText, 0) - 4), FHorzOffset, wide,
         SB_HORZ);
  }
  // The flat or themed frame is not part of the client bitmap, so it is redrawn here after the
  // bars have changed.
  if ((FFlat && !IsThemeApplied()) || IsThemeApplied()) DrawBorder();
}

void TCustomElEdit::SetEditRect(RECT R) {
  // Takes the custom bars off a rectangle that covers the whole client area. SetTextRect expects
  // them to be off already.
  if (FVertBar && FVertBar->Visible()) R.right -= FVertBar->Width();
  if (FHorzBar && FHorzBar->Visible()) R.bottom -= FHorzBar->Height();
  SetTextRect(R);
}

void TCustomElEdit::SetTextRect(const RECT& R) {
  FEditRect = R;
  // A single line is centred by way of the top margin: a rectangle from 0 to 30 with a line height
  // of 18 gives 6. This must come before FVisibleLines, which is computed from the margin.
  if (FAlignBottom && !FMultiline) FTopMargin = (R.bottom - R.top - FLineHeight) / 2 + R.top;
  // At least one line counts as visible even in a tiny control, so page steps and the caret's
  // scrolling do not work with zero.
  FVisibleLines = std::max(1, (FEditRect.bottom - FTopMargin) / std::max(1, FLineHeight));
  UpdateScrollBars();
}

void TCustomElEdit::AdjustHeight() {
  const TComponentState st = ComponentState();
  // While the control is loading or being destroyed its height is left alone, so a stored size is
  // not overwritten midway.
  if (FMultiline || !AutoSize || st.Contains(csLoading) || st.Contains(csReading) || st.Contains(csDestroying)) return;
  TEXTMETRICW tm{};
  GetTextMetricsW(MeasureDC(), &tm);
  int extra = 0;
  // Room for the border is added to the font's height. With an edge of 2 pixels and a text height
  // of 16, a Ctl3D border gives 16 + 4 * 2 = 24.
  if (FBorderStyle == bsSingle) extra = Ctl3D ? 4 * GetSystemMetrics(SM_CYEDGE) : 6 * GetSystemMetrics(SM_CYBORDER);
  SetHeight(tm.tmHeight + extra);
}
