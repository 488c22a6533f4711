// The Unicode edit's text model: paragraphs wrapped into display lines, the mapping between
// positions, and the undo records; no window here.
#include "hue/controls/HueEditModel.h"

#include <algorithm>

#include "hue/HueStrUtils.h"

namespace {

// Text is kept as paragraphs whose strings are their display lines, so joining the strings gives
// the paragraph back and it can be wrapped again at need. An edit turns a display position into a
// paragraph offset, rewrites the paragraph, wraps it with WrapParagraph and then calls
// UpdateStartLines to bring the FirstLine values in step with the line counts. Position lookups
// search on FirstLine and so depend on that last step. Undo records hold display positions, which
// HueApplyUndo turns into character indexes where a new layout could move them.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsBreakChar(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

// Starts with one piece and adds one per break, so the result is never empty: "a\r\nb" gives "a"
// and "b", "a\n" gives "a" and an empty piece, and empty text gives one empty piece.
std::vector<THueFString> HueSplitBreaks(const THueFString& Text) {
  std::vector<THueFString> pieces(1);
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (!IsBreakChar(c)) {
      pieces.back() += c;
      continue;
    }
    // Skips the LF of a CR LF pair, which would otherwise count as a second break and leave an
    // empty piece between.
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    pieces.emplace_back();
  }
  return pieces;
}

// ---------------------------------------------------------------------------------
// Paragraphs

THueFString THueParagraph::JoinLines() const {
  THueFString r;
  for (int i = 0; i < Count(); ++i) r += Strings(i);
  return r;
}

THueParagraph* THueParagraphList::GetParagraph(int Index) {
  if (FItems.empty() && Index == 0) FItems.push_back(std::make_unique<THueParagraph>());
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return At(Index);
}

void THueParagraphList::Insert(int Index, std::unique_ptr<THueParagraph> P) {
  // An index outside the list is pulled to the nearer end instead of raising, so Count() appends.
  FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), std::move(P));
}

void THueParagraphList::DeleteParagraph(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  FItems.erase(FItems.begin() + Index);
}

void THueParagraphList::Exchange(int I, int J) {
  if (I < 0 || I >= Count() || J < 0 || J >= Count())
    throw EListError(Format("List index out of bounds (%d)", {I < 0 || I >= Count() ? I : J}));
  // The pointers trade places, not the paragraphs, so a pointer held to either one stays valid;
  // FirstLine travels with its paragraph.
  std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
}

// ---------------------------------------------------------------------------------
// Undo records

void THueAction::Assign(const TPersistent* Source) {
  if (const auto* a = dynamic_cast<const THueAction*>(Source)) {
    ActionType = a->ActionType;
    StartPoint = a->StartPoint;
    EndPoint = a->EndPoint;
    Text = a->Text;
    return;
  }
  TPersistent::Assign(Source);
}

void THueActionList::AddAction(THueActionType Kind, POINT StartPoint, POINT EndPoint, const THueFString& Text) {
  // The lock is tested here and not in PushAction, so a record pushed directly is kept even while
  // the list is locked.
  if (FLockCount > 0) return;
  auto a = std::make_unique<THueAction>();
  a->ActionType = Kind;
  a->StartPoint = StartPoint;
  a->EndPoint = EndPoint;
  a->Text = Text;
  PushAction(std::move(a));
}

std::unique_ptr<THueAction> THueActionList::PopAction() {
  if (FStack.empty()) return nullptr;
  // The record is moved out first, because pop_back destroys whatever its slot still owns.
  auto a = std::move(FStack.back());
  FStack.pop_back();
  return a;
}

void THueActionList::PushAction(std::unique_ptr<THueAction> Action) {
  // With a limit of 3 and three records kept, the oldest goes and the count stays 3; PopAction
  // takes from the other end, so the newest edits remain undoable.
  if (FMaxLevel > 0 && Count() >= FMaxLevel) FStack.pop_front();
  FStack.push_back(std::move(Action));
}

void THueActionList::SetMaxLevel(int N) {
  // 0 lifts the limit: the records kept so far stay.
  if (N != FMaxLevel && N > 0 && N < Count())
    while (Count() > N && !FStack.empty()) FStack.pop_front();
  FMaxLevel = N;
}

// ---------------------------------------------------------------------------------
// The list interface

THueFString THueEditStrings::GetString(int Index) const {
  // GetParagraph may change the list, hence the const_cast: reading index 0 of an empty model
  // creates its first paragraph, and GetCount goes from 0 to 1.
  THueParagraph* p = const_cast<THueParagraphList&>(Paragraphs).GetParagraph(Index);
  // A paragraph never laid out gets its one empty display line when read.
  if (p->Count() == 0) p->Add(u"");
  return p->JoinLines();
}

std::unique_ptr<THueParagraph> THueEditStrings::MakeParagraph(const THueFString& Text) {
  auto p = std::make_unique<THueParagraph>();
  // The whole text goes in as one display line; cutting it to the width is left to WrapParagraph.
  p->Add(Text);
  return p;
}

void THueEditStrings::SetString(int Index, const THueFString& S) {
  NotifyChanging();
  THueParagraph* p = Paragraphs.GetParagraph(Index);
  p->Clear();
  for (const THueFString& piece : HueSplitBreaks(S)) p->Add(piece);
  NotifyChanged();
}

void THueEditStrings::Insert(int Index, const THueFString& S) {
  NotifyChanging();
  // A single-line edit takes no further paragraphs. NotifyChanged still runs, to pair with the
  // NotifyChanging above.
  if (Edit && !Edit->HostMultiline()) {
    NotifyChanged();
    return;
  }
  if (!S.empty()) {
    std::vector<THueFString> pieces = HueSplitBreaks(S);
    // With "a\r\nb\r\n" the loop below adds "a" and "b", and this flag then adds the empty
    // paragraph; "a\n" adds just "a".
    const bool endsCrLf = S.size() >= 2 && S[S.size() - 2] == u'\r' && S.back() == u'\n';
    // A trailing break leaves an empty last piece: a lone CR or LF adds nothing, CR LF
    // an empty paragraph that is not laid out.
    if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    int at = Index;
    for (const THueFString& piece : pieces) {
      Paragraphs.Insert(at, MakeParagraph(piece));
      WrapParagraph(at);
      ++at;
    }
    if (endsCrLf) Paragraphs.Insert(at, std::make_unique<THueParagraph>());
  }
  // Paragraphs from the insertion point down get new start lines. The index is held to the last
  // paragraph, or to 0 when there is none.
  UpdateStartLines(std::min(Index, std::max(0, GetCount() - 1)));
  NotifyChanged();
}

int THueEditStrings::Add(const THueFString& S) {
  const int index = GetCount();
  Insert(index, S);
  return index;
}

void THueEditStrings::Delete(int Index) {
  NotifyChanging();
  // The start lines of the paragraphs below are not renumbered here; a caller that goes on with
  // display lines runs UpdateStartLines itself, as DoBackspace does.
  Paragraphs.DeleteParagraph(Index);
  NotifyChanged();
}

void THueEditStrings::Exchange(int Index1, int Index2) {
  NotifyChanging();
  Paragraphs.Exchange(Index1, Index2);
  NotifyChanged();
}

void THueEditStrings::Clear() {
  NotifyChanging();
  Paragraphs.Clear();
  THueWideStringList::Clear();
  NotifyChanged();
}

bool THueEditStrings::Find(const THueFString& S, int& Index) const {
  // Halves the range until it is empty. Index ends up at the match or, when there is none, where S
  // would go to keep the order.
  int lo = 0, hi = GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = WideCompareStr(GetString(mid), S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // hi is already mid - 1, so lo = mid ends the loop on this match. With dupAccept the
        // search goes on to the left and ends on the first of the equal strings.
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

THueFString THueEditStrings::JoinLines() const {
  THueFString r;
  for (int i = 0; i < GetCount(); ++i) {
    if (i > 0) r += u"\r\n";
    r += Paragraphs.At(i)->JoinLines();
  }
  return r;
}

void THueEditStrings::NotifyChanged() {
  THueWideStringList::NotifyChanged();
  if (Edit) Edit->HostInvalidateText();
}

void THueEditStrings::SplitIntoLines(const THueFString& Text) {
  // Assigning the same text does nothing unless the host asks for a reload. The count test lets
  // empty text through to an empty model, which then gets its one empty paragraph.
  if (Text == JoinLines() && !(Edit && Edit->HostReloadText()) && GetCount() > 0) return;
  if (!Edit || Edit->HostMultiline()) {
    BeginUpdate();
    Paragraphs.Clear();
    for (const THueFString& piece : HueSplitBreaks(Text)) Paragraphs.Insert(Paragraphs.Count(), MakeParagraph(piece));
    EndUpdate();
    // Wrapping waits until the paragraphs are in place, and the start lines come last because they
    // are summed from the line counts that wrapping produces.
    WrapAll();
    UpdateStartLines(0);
  } else {
    BeginUpdate();
    Paragraphs.Clear();
    // Break characters stay inside the one paragraph, and nothing is wrapped, so the longest-line
    // record is filled in directly.
    Paragraphs.Insert(0, MakeParagraph(Text));
    EndUpdate();
    MaxLineLength = static_cast<int>(Text.size());
    MaxLineIndex = 0;
    MaxLineText = Text;
    UpdateStartLines(0);
  }
  if (Edit) Edit->HostCaretHome();
}

// ---------------------------------------------------------------------------------
// Layout

void THueEditStrings::SplitAtWrap(const THueFString& S, int N, THueFString& Head, THueFString& Rest) {
  // S is known not to fit, so one character is held back even if N covers it all. "hello world"
  // with N = 8 goes back to the blank at index 5 and gives "hello " and "world"; "abcdefgh" with N
  // = 3 finds no blank and gives "abc" and "defgh".
  const int len = static_cast<int>(S.size());
  if (N >= len) N = len - 1;
  int brk = N;
  if (N < len && N > 1) {
    while (brk > 1 && S[static_cast<size_t>(brk - 1)] != u' ' && S[static_cast<size_t>(brk - 1)] != u'\t') --brk;
    if (brk <= 1) brk = N;  // no blank: a hard cut
  }
  // A surrogate pair stays on one line.
  if (brk > 0 && brk < len && IsHighSurrogate(S[static_cast<size_t>(brk - 1)])) --brk;
  // Every display line takes at least one character (a whole pair when it starts one).
  if (brk < 1) brk = std::min(len, len > 1 && IsHighSurrogate(S[0]) ? 2 : 1);
  Head = S.substr(0, static_cast<size_t>(brk));
  Rest = S.substr(static_cast<size_t>(brk));
}

void THueEditStrings::WrapParagraph(int Index) {
  THueParagraph* p = Paragraphs.GetParagraph(Index);
  // The lines are joined before Clear drops them, since they are the paragraph's only copy of its
  // text.
  THueFString s = p->JoinLines();
  p->Clear();
  p->Add(u"");
  // Without this, a paragraph that shrank would keep its old length as the maximum, because the
  // test below can just raise it.
  if (Index == MaxLineIndex) MaxLineLength = 0;
  if (!Edit || !Edit->HostWordWrap()) {
    if (static_cast<int>(s.size()) > MaxLineLength) {
      MaxLineLength = static_cast<int>(s.size());
      MaxLineIndex = Index;
      MaxLineText = s;
    }
    p->SetString(0, s);
    return;
  }
  const int right = Edit->HostWrapRight(), left = Edit->HostWrapLeft();
  // Every character is at least a pixel wide, so no more of the rest than the area is
  // wide needs measuring: a long paragraph is laid out in time linear in its length.
  const size_t limit = static_cast<size_t>(std::max(1, right - left + 1));
  // Each pass cuts one display line off s and inserts the rest as line i + 1, which raises Count
  // and brings the loop round for it. Once the rest fits, nothing is inserted and the loop ends.
  for (int i = 0; i < p->Count(); ++i) {
    const bool longer = s.size() > limit;
    // Text longer than limit counts as too wide unmeasured: w = right makes the test below true.
    const int w = longer ? right : Edit->HostTextWidth(s);
    if (w + 2 >= right && s.size() > 1) {
      const int n = Edit->HostFitCount(longer ? s.substr(0, limit) : s, right - left);
      THueFString head, rest;
      SplitAtWrap(s, n, head, rest);
      p->SetString(i, head);
      // Happens when s is a single surrogate pair, which SplitAtWrap keeps whole in head.
      if (rest.empty()) break;
      p->Insert(i + 1, rest);
      s = rest;
    } else if (i == 0) {
      p->SetString(0, s);
    }
  }
}

void THueEditStrings::WrapAll() {
  MaxLineLength = 0;
  MaxLineIndex = 0;
  MaxLineText.clear();
  for (int i = 0; i < GetCount(); ++i) WrapParagraph(i);
  if (Edit) Edit->HostUpdateScrollBars();
}

void THueEditStrings::UpdateStartLines(int From) {
  // FirstLine is a running sum: paragraphs of 2, 1 and 3 lines start at 0, 2 and 3. Each value
  // builds on the one before, so From must be no later than the first paragraph whose line count
  // changed.
  for (int k = std::max(0, From); k < GetCount(); ++k)
    Paragraphs.At(k)->FirstLine = k == 0 ? 0 : Paragraphs.At(k - 1)->FirstLine + Paragraphs.At(k - 1)->Count();
  if (Edit) Edit->HostUpdateScrollBars();
}

// ---------------------------------------------------------------------------------
// Coordinates

int THueEditStrings::GetDisplayLineCount() const {
  if (GetCount() == 0) return 0;
  const THueParagraph* last = Paragraphs.At(GetCount() - 1);
  return last->FirstLine + last->Count();
}

void THueEditStrings::FindParagraph(int Line, int& Paragraph, int& LineInParagraph) const {
  Paragraph = 0;
  LineInParagraph = 0;
  int lo = 0, hi = GetCount() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    // A paragraph not laid out yet has no lines but is treated as one line high, so that a line
    // can still fall on it.
    const THueParagraph* p = Paragraphs.At(mid);
    if (Line < p->FirstLine) {
      hi = mid - 1;
    } else if (Line >= p->FirstLine + std::max(1, p->Count())) {
      lo = mid + 1;
    } else {
      Paragraph = mid;
      LineInParagraph = Line - p->FirstLine;
      return;
    }
  }
}

void THueEditStrings::DisplayToParagraph(int Column, int Line, int& Offset, int& Paragraph) const {
  int inPara = 0;
  FindParagraph(Line, Paragraph, inPara);
  if (GetCount() == 0) {
    Offset = 0;
    return;
  }
  const THueParagraph* p = Paragraphs.At(Paragraph);
  // With lines "hello " and "world", column 2 of the second is offset 6 + 2 = 8. Column -1 there
  // is offset 5, on the line above, which FindWordStart makes use of.
  int before = 0;
  for (int i = 0; i < inPara && i < p->Count(); ++i) before += static_cast<int>(p->Strings(i).size());
  const int total = static_cast<int>(p->JoinLines().size());
  Offset = std::clamp(Column + before, 0, total);
}

void THueEditStrings::ParagraphToDisplay(int Paragraph, int Offset, int& Column, int& Line) const {
  Column = 0;
  Line = 0;
  if (Paragraph < 0 || Paragraph >= GetCount()) return;
  const THueParagraph* p = Paragraphs.At(Paragraph);
  // With lines "hello " and "world", offset 8 is column 2 of the second. Offset 6 gives column 6
  // of the first, so column 0 of a continuation line does not survive a round trip through
  // DisplayToParagraph.
  int sum = 0, i = 0;
  // An offset at the end of a display line stays on that line.
  while (i < p->Count() - 1 && sum + static_cast<int>(p->Strings(i).size()) < Offset) {
    sum += static_cast<int>(p->Strings(i).size());
    ++i;
  }
  Line = p->FirstLine + i;
  Column = Offset - sum;
}

THueFString THueEditStrings::GetDisplayLine(int Line) const {
  if (GetCount() == 0) return {};
  int para = 0, inPara = 0;
  FindParagraph(Line, para, inPara);
  THueParagraph* p = Paragraphs.At(para);
  if (p->Count() == 0) p->Add(u"");
  return inPara < p->Count() ? p->Strings(inPara) : THueFString();
}

void THueEditStrings::SetDisplayLine(int Line, const THueFString& S) {
  if (GetCount() == 0) {
    if (Line != 0) throw EHueEditorError(Format("List index outbound (%d)", {Line}));
    Paragraphs.Insert(0, MakeParagraph(S));
    UpdateStartLines(0);
    return;
  }
  int para = 0, inPara = 0;
  FindParagraph(Line, para, inPara);
  THueParagraph* p = Paragraphs.At(para);
  if (p->Count() == 0) p->Add(u"");
  // One display line is replaced, then the paragraph is wrapped as a whole, so S may push text
  // down or let the following lines move up.
  p->SetString(std::min(inPara, p->Count() - 1), S);
  WrapParagraph(para);
  UpdateStartLines(para);
}

void THueEditStrings::SetParagraphText(int Index, const THueFString& Text) {
  THueParagraph* p = Paragraphs.At(Index);
  // Leaves one unwrapped line; InsertText and DeleteRange follow up with WrapParagraph and
  // UpdateStartLines.
  p->Clear();
  p->Add(Text);
}

void THueEditStrings::InsertText(int& Column, int& Line, const THueFString& Text) {
  NotifyChanging();
  if (GetCount() == 0) Paragraphs.GetParagraph(0);
  int offset = 0, para = 0;
  DisplayToParagraph(Column, Line, offset, para);
  // Inserting "X\r\nY" at offset 2 of "abcd" gives the paragraphs "abX" and "Ycd", and the
  // position ends behind the Y, at offset 1 of the second.
  const THueFString d = Paragraphs.At(para)->JoinLines();
  const THueFString head = d.substr(0, static_cast<size_t>(offset)), tail = d.substr(static_cast<size_t>(offset));
  std::vector<THueFString> pieces =
      Edit && !Edit->HostMultiline() ? std::vector<THueFString>{Text} : HueSplitBreaks(Text);
  int lastPara = para, lastOffset = 0;
  if (pieces.size() == 1) {
    SetParagraphText(para, head + pieces[0] + tail);
    WrapParagraph(para);
    lastOffset = offset + static_cast<int>(pieces[0].size());
  } else {
    // Every break makes a paragraph, also one that ends the text.
    SetParagraphText(para, head + pieces[0]);
    WrapParagraph(para);
    for (size_t k = 1; k < pieces.size(); ++k) {
      const bool last = k + 1 == pieces.size();
      const int at = para + static_cast<int>(k);
      Paragraphs.Insert(at, MakeParagraph(last ? pieces[k] + tail : pieces[k]));
      WrapParagraph(at);
    }
    lastPara = para + static_cast<int>(pieces.size()) - 1;
    lastOffset = static_cast<int>(pieces.back().size());
  }
  // Has to come before ParagraphToDisplay, which reads FirstLine.
  UpdateStartLines(para);
  ParagraphToDisplay(lastPara, lastOffset, Column, Line);
  NotifyChanged();
}

int THueEditStrings::CharIndexOf(int Column, int Line) const {
  int offset = 0, para = 0;
  DisplayToParagraph(Column, Line, offset, para);
  int index = 0;
  // With paragraphs "ab" and "cde", column 1 of the second is 2 + 2 + 1 = 5. The index does not
  // depend on wrapping, so it can be kept across a new layout.
  for (int i = 0; i < para && i < GetCount(); ++i) index += static_cast<int>(Paragraphs.At(i)->JoinLines().size()) + 2;
  return index + offset;
}

void THueEditStrings::CharIndexToDisplay(int Index, int& Column, int& Line) const {
  int start = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const int len = static_cast<int>(Paragraphs.At(i)->JoinLines().size());
    // With "ab" and "cde", indexes 2 and 3 both give the end of "ab", and 4 the start of "cde".
    if (Index <= start + len + 1) {
      // An index inside the CR LF stands at the end of the paragraph.
      ParagraphToDisplay(i, std::min(Index - start, len), Column, Line);
      return;
    }
    start += len + 2;
  }
  Column = 0;
  Line = 0;
}

THueFString THueEditStrings::GetRangeText(POINT From, POINT To) const {
  if (GetCount() == 0) return {};
  int o1 = 0, p1 = 0, o2 = 0, p2 = 0;
  DisplayToParagraph(From.x, From.y, o1, p1);
  DisplayToParagraph(To.x, To.y, o2, p2);
  if (p1 == p2) {
    const THueFString t = Paragraphs.At(p1)->JoinLines();
    return o2 > o1 ? t.substr(static_cast<size_t>(o1), static_cast<size_t>(o2 - o1)) : THueFString();
  }
  // From the end of one paragraph to the start of the next this yields just CR LF, so DeleteRange
  // does not take joining two paragraphs for an empty range.
  THueFString r = Paragraphs.At(p1)->JoinLines().substr(static_cast<size_t>(o1));
  for (int k = p1 + 1; k < p2; ++k) r += u"\r\n" + Paragraphs.At(k)->JoinLines();
  r += u"\r\n" + Paragraphs.At(p2)->JoinLines().substr(0, static_cast<size_t>(o2));
  return r;
}

THueFString THueEditStrings::DeleteRange(POINT From, POINT To) {
  if (GetCount() == 0) return {};
  const THueFString removed = GetRangeText(From, To);
  // An empty range ends here, before NotifyChanging, and so sends no change notice.
  if (removed.empty()) return removed;
  NotifyChanging();
  int o1 = 0, p1 = 0, o2 = 0, p2 = 0;
  DisplayToParagraph(From.x, From.y, o1, p1);
  DisplayToParagraph(To.x, To.y, o2, p2);
  const THueFString first = Paragraphs.At(p1)->JoinLines(), last = Paragraphs.At(p2)->JoinLines();
  // Both texts were copied beforehand, so this also works when p1 and p2 are the same paragraph.
  SetParagraphText(p1, first.substr(0, static_cast<size_t>(o1)) + last.substr(static_cast<size_t>(o2)));
  // Runs from the bottom up, so that the indexes still to be deleted do not shift.
  for (int k = p2; k > p1; --k) Paragraphs.DeleteParagraph(k);
  // The longest-line record may name a paragraph that went.
  if (MaxLineIndex >= GetCount()) {
    MaxLineIndex = 0;
    MaxLineLength = 0;
  }
  WrapParagraph(p1);
  UpdateStartLines(p1);
  NotifyChanged();
  return removed;
}

void HueApplyUndo(THueEditStrings& Lines, THueActionList& UndoList, const THueAction& Action, POINT& Caret,
                  POINT& SelEnd) {
  switch (Action.ActionType) {
    case atInsert: {
      // The record's points may come in either order, while DeleteRange needs the earlier one
      // first.
      POINT from = Action.StartPoint, to = Action.EndPoint;
      if (to.y < from.y || (to.y == from.y && to.x < from.x)) std::swap(from, to);
      // Deleting what was inserted records nothing.
      const int index = Lines.CharIndexOf(from.x, from.y);
      UndoList.Lock();
      Lines.DeleteRange(from, to);
      UndoList.Unlock();
      // The layout may have changed with the deletion: place the caret by index.
      int c = 0, l = 0;
      Lines.CharIndexToDisplay(index, c, l);
      Caret = SelEnd = POINT{c, l};
      return;
    }
    case atDelete:
    case atBackspace:
    case atDeleteSelection: {
      // Taken before the insertion, the index still names the start of the re-inserted text
      // afterwards, however the lines wrap.
      const int index = Lines.CharIndexOf(Action.EndPoint.x, Action.EndPoint.y);
      int col = Action.EndPoint.x, line = Action.EndPoint.y;
      Lines.InsertText(col, line, Action.Text);
      Caret = SelEnd = Action.StartPoint;
      if (Action.ActionType == atDeleteSelection) {
        // The whole re-inserted text comes back selected, whichever end the caret had.
        int sc = 0, sl = 0;
        Lines.CharIndexToDisplay(index, sc, sl);
        const int caretIndex = Lines.CharIndexOf(Caret.x, Caret.y);
        // A caret at the start of the text gets its end as the other side of the selection; a
        // caret elsewhere gets its start.
        SelEnd = caretIndex == index ? POINT{col, line} : POINT{sc, sl};
      }
      return;
    }
    default: return;
  }
}
