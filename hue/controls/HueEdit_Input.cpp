// The edit's input: the key map, typed characters (whole surrogate pairs), dead keys,
// editing keys, the mouse and the edit menu.
#include <algorithm>

#include "hue/HueStrUtils.h"
#include "hue/controls/HueEdit.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinGdi.h"

namespace {

// Keys, typed characters and mouse events become caret moves and text changes on FLines. The caret
// is a display position, so the editing methods take its paragraph offset, change the text and
// look the position up again, since the change may wrap the paragraph differently. Typing, Enter
// and Tab put their undo records between two atGroup records. FAnchor is the fixed end of a
// selection: plain moves pull it along with the caret, moves with Shift leave it. KeyDown does the
// editing keys and KeyPress the characters.
bool EditIsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool EditIsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool EditIsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

int TCustomElEdit::CaretOffset(int& Paragraph) const {
  int offset = 0;
  FLines->DisplayToParagraph(FCaretX, FCaretY, offset, Paragraph);
  return offset;
}

// The reverse of CaretOffset, except that an offset on a wrap boundary puts the caret at the end
// of the upper line.
void TCustomElEdit::CaretToParagraph(int Paragraph, int Offset) {
  int c = 0, l = 0;
  FLines->ParagraphToDisplay(Paragraph, Offset, c, l);
  SetCaret(c, l);
}

// ---------------------------------------------------------------------------------
// Words

POINT TCustomElEdit::FindWordEnd(POINT Pos) {
  int offset = 0, para = 0;
  FLines->DisplayToParagraph(Pos.x, Pos.y, offset, para);
  const THueFString t = FLines->GetCount() ? FLines->Strings(para) : THueFString();
  const int len = static_cast<int>(t.size());
  // No character stands at the paragraph's end, so the move goes to the start of the next display
  // line, or stays put on the last one.
  if (offset >= len) {
    const int count = FLines->GetDisplayLineCount();
    return Pos.y < count - 1 ? POINT{0, Pos.y + 1} : Pos;
  }
  // Passes the run the position stands in and then the blanks behind it. In "foo bar", offset 1
  // runs to 3 and over the blank to 4; offset 3, on the blank, also ends at 4.
  const bool blank = EditIsBlank(t[static_cast<size_t>(offset)]);
  int i = offset;
  while (i < len && EditIsBlank(t[static_cast<size_t>(i)]) == blank) ++i;
  while (i < len && EditIsBlank(t[static_cast<size_t>(i)])) ++i;
  int c = 0, l = 0;
  FLines->ParagraphToDisplay(para, i, c, l);
  return POINT{c, l};
}

POINT TCustomElEdit::FindWordStart(POINT Pos) {
  int para = 0, in = 0;
  FLines->FindParagraph(Pos.y, para, in);
  int offset = 0;
  // DisplayToParagraph would clamp this column to 0, so -1 marks the step into the paragraph
  // before. On a continuation line column -1 is a real place, the last character of the line
  // above.
  if (Pos.x < 0 && in == 0) {
    offset = -1;
  } else {
    FLines->DisplayToParagraph(Pos.x, Pos.y, offset, para);
  }
  if (offset < 0) {
    if (para == 0) return POINT{0, 0};
    int c = 0, l = 0;
    FLines->ParagraphToDisplay(para - 1, static_cast<int>(FLines->Strings(para - 1).size()), c, l);
    return POINT{c, l};
  }
  const THueFString t = FLines->GetCount() ? FLines->Strings(para) : THueFString();
  if (t.empty()) return POINT{0, Pos.y};
  // At the end of the text the last character decides, as there is none at the offset itself.
  offset = std::min(offset, static_cast<int>(t.size()) - 1);
  // Goes back over the run and, from a blank, also over the word before it; i stops one short,
  // hence the i + 1 below. In "foo bar", offset 5 leads to 4, while offset 3 leads to 0.
  const bool blank = EditIsBlank(t[static_cast<size_t>(offset)]);
  int i = offset;
  while (i >= 0 && EditIsBlank(t[static_cast<size_t>(i)]) == blank) --i;
  if (blank)
    while (i >= 0 && !EditIsBlank(t[static_cast<size_t>(i)])) --i;
  int c = 0, l = 0;
  FLines->ParagraphToDisplay(para, i + 1, c, l);
  return POINT{c, l};
}

// ---------------------------------------------------------------------------------
// Editing keys

void TCustomElEdit::AfterKeyEdit() {
  if (FMaxLength > 0 && static_cast<int>(GetWideText().size()) > FMaxLength) {
    if (HandleAllocated()) InvalidateRect(FHandle, &FEditRect, FALSE);
    return;
  }
  // The editing keys in KeyDown share this ending; InsertTyped does the same steps itself for
  // typed characters.
  Modified = true;
  if (HandleAllocated()) InvalidateRect(FHandle, &FEditRect, FALSE);
  Change();
  DoSelectionChange();
  UpdateScrollBars();
}

void TCustomElEdit::DoBackspace() {
  // A selection is deleted in place of the character, so the text before it stays.
  if (FHasSelection) {
    DeleteSelection();
    return;
  }
  int para = 0;
  const int offset = CaretOffset(para);
  // Becomes the start point of the undo record, which is where undo puts the caret back.
  const POINT before{FCaretX, FCaretY};
  // At column 0 of a continuation line the offset is above 0, and the character removed is the
  // last one of the display line above.
  if (FCaretX > 0 || offset > 0) {
    const THueFString t = FLines->Strings(para);
    // A surrogate pair goes whole.
    const int n =
        offset >= 2 && EditIsLow(t[static_cast<size_t>(offset - 1)]) && EditIsHigh(t[static_cast<size_t>(offset - 2)])
        ? 2
        : 1;
    int c1 = 0, l1 = 0;
    FLines->ParagraphToDisplay(para, offset - n, c1, l1);
    const THueFString removed = FLines->DeleteRange(POINT{c1, l1}, before);
    // The removal wrapped the paragraph again, so the same offset may now have another display
    // position.
    int c = 0, l = 0;
    FLines->ParagraphToDisplay(para, offset - n, c, l);
    FUndoList->AddAction(atBackspace, before, POINT{c, l}, removed);
    SetCaret(c, l);
    FAnchor = POINT{FCaretX, FCaretY};
    if (FLines->GetDisplayLineCount() <= FVisibleLines) SetTopLine(0);
  } else if (para > 0) {
    // The old length marks the seam: it is the offset in the joined paragraph where the caret
    // belongs.
    const int prevLen = static_cast<int>(FLines->Strings(para - 1).size());
    int c = 0, l = 0;
    FLines->ParagraphToDisplay(para - 1, prevLen, c, l);
    FLines->DeleteRange(POINT{c, l}, before);
    FLines->ParagraphToDisplay(para - 1, prevLen, c, l);
    FUndoList->AddAction(atBackspace, before, POINT{c, l}, u"\r\n");
    SetCaret(c, l);
    FAnchor = POINT{FCaretX, FCaretY};
  } else if (FLines->GetCount() > 1 && FLines->Strings(0).empty()) {
    FLines->Delete(0);
    // Delete does not renumber the paragraphs that move up, so it is done here.
    FLines->UpdateStartLines(0);
  }
}

void TCustomElEdit::DoDelete() {
  if (FHasSelection) {
    DeleteSelection();
    return;
  }
  int para = 0;
  const int offset = CaretOffset(para);
  if (FLines->GetCount() == 0) return;
  const THueFString t = FLines->Strings(para);
  const int len = static_cast<int>(t.size());
  // Behind the end of the last paragraph there is nothing to delete, so neither the text nor the
  // undo list changes.
  if (offset < len || para < FLines->GetCount() - 1) {
    int endPara = para, endOffset = offset + 1;
    // At the paragraph's end the range runs to the start of the next one, which takes out the
    // break and joins the two.
    if (offset >= len) {
      endPara = para + 1;
      endOffset = 0;
    } else if (EditIsHigh(t[static_cast<size_t>(offset)]) && offset + 1 < len) {
      endOffset = offset + 2;  // the whole pair
    }
    int c2 = 0, l2 = 0;
    FLines->ParagraphToDisplay(endPara, endOffset, c2, l2);
    int c1 = 0, l1 = 0;
    FLines->ParagraphToDisplay(para, offset, c1, l1);
    const THueFString removed = FLines->DeleteRange(POINT{c1, l1}, POINT{c2, l2});
    FLines->ParagraphToDisplay(para, offset, c1, l1);
    // The caret keeps its offset, so both points are the same: undo inserts the text there and
    // leaves the caret in front of it.
    FUndoList->AddAction(atDelete, POINT{c1, l1}, POINT{c1, l1}, removed);
  }
  CaretToParagraph(para, offset);
  FAnchor = POINT{FCaretX, FCaretY};
  if (FLines->GetDisplayLineCount() <= FVisibleLines) SetTopLine(0);
}

void TCustomElEdit::InsertLineBreak() {
  // A break counts as two characters, CR and LF: with a limit of 10 it is let in at length 8 and
  // refused at 9.
  if (FMaxLength > 0 && static_cast<int>(GetWideText().size()) >= FMaxLength - 1) return;
  // Like a typed character, the break and the selection it replaces undo as one.
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  DeleteSelection();
  int para = 0;
  // Read after DeleteSelection, because removing text can change where the caret stands.
  const int offset = CaretOffset(para);
  if (FLines->GetCount() == 0) FLines->Paragraphs.GetParagraph(0);
  int c = FCaretX, l = FCaretY;
  POINT end{};
  if (offset > 0 && FCaretX == 0) {
    // The caret stands at the start of a wrapped continuation line: an empty line
    // goes between, and the split is recorded as such.
    FLines->InsertText(c, l, u"\r\n\r\n");
    // With lines "hello " and "world" and the caret before "world", the paragraphs become "hello
    // ", an empty one and "world". end is the start of "world", while the caret goes to the empty
    // one.
    end = POINT{c, l};
    FUndoList->AddAction(atLineSplit, POINT{para + 1, 1}, POINT{}, u"");
    FLines->ParagraphToDisplay(para + 1, 0, c, l);
  } else {
    FLines->InsertText(c, l, u"\r\n");
    end = POINT{c, l};
  }
  SetCaret(c, l);
  FAnchor = POINT{FCaretX, FCaretY};
  // The text before offset has not changed, so offset still names the start of the insertion; its
  // display position comes from the new layout.
  int sc = 0, sl = 0;
  FLines->ParagraphToDisplay(para, offset, sc, sl);
  // The record spans every break inserted, so undoing it leaves no empty line behind.
  FUndoList->AddAction(atInsert, POINT{sc, sl}, end, u"");
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
}

void TCustomElEdit::InsertTab() {
  if (FMaxLength > 0 && static_cast<int>(GetWideText().size()) >= FMaxLength) return;
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  DeleteSelection();
  int para = 0;
  const int offset = CaretOffset(para);
  int c = FCaretX, l = FCaretY;
  FLines->InsertText(c, l, u"\t");
  SetCaret(c, l);
  FAnchor = POINT{FCaretX, FCaretY};
  int sc = 0, sl = 0;
  FLines->ParagraphToDisplay(para, offset, sc, sl);
  FUndoList->AddAction(atInsert, POINT{sc, sl}, POINT{FCaretX, FCaretY}, FTabString);
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
}

// ---------------------------------------------------------------------------------
// Keys

POINT TCustomElEdit::ScreenStep(int Step) const {
  // The column is turned into a screen column, moved by Step and turned back, because in a line of
  // mixed direction neighbours on the screen need not be neighbours in storage.
  const THueFString line = FLines->GetDisplayLine(FCaretY);
  const THueFString shown = VisualOrder(line);
  const int len = static_cast<int>(line.size());
  int v = VisualColumn(line, FCaretX) + Step;
  // A surrogate pair keeps its order on the screen: step over both halves.
  if (v > 0 && v < len && EditIsLow(shown[static_cast<size_t>(v)])) v += Step;
  if (v >= 0 && v <= len) return POINT{StorageColumn(line, v), FCaretY};
  // Off the screen end of the line: on to the next line (leftwards) or back to the one
  // before, as reading goes; the first and last lines keep the caret.
  if (Step < 0) return FCaretY + 1 < FLines->GetDisplayLineCount() ? POINT{len + 1, FCaretY} : POINT{FCaretX, FCaretY};
  // Column -1, like len + 1 above, lies outside the line on purpose: a plain arrow at a line's
  // edge hands moveTo the same kind of column.
  return FCaretY > 0 ? POINT{-1, FCaretY} : POINT{FCaretX, FCaretY};
}

void TCustomElEdit::KeyDown(WORD& Key, TShiftState Shift) {
  THueXPThemedControl::KeyDown(Key, Shift);
  // The inherited handler may have used the key up by setting it to 0. During a mouse selection
  // the keys are ignored, as the drag controls the caret.
  if (FMouseSelecting || Key == 0) return;
  // Columns count in storage order and a right-to-left line starts at the right, so the
  // arrows trade places: a word move runs in reading order the way the arrow points
  // (before the single-line remap, so that Up still steps back through the text). A plain
  // arrow steps to the next place on the screen, as the line is laid out by runs.
  const int screenStep = !FRTLContent ? 0 : Key == VK_LEFT ? -1 : Key == VK_RIGHT ? 1 : 0;
  // screenStep is read from the key before this swap; from here on VK_LEFT means back in storage
  // order.
  if (FRTLContent && (Key == VK_LEFT || Key == VK_RIGHT)) Key = Key == VK_LEFT ? VK_RIGHT : VK_LEFT;
  // With a single line the vertical keys have no rows to move between, so they become horizontal
  // moves.
  if (!FMultiline) {
    switch (Key) {
      case VK_RETURN: Key = 0; return;
      case VK_PRIOR: Key = VK_HOME; break;
      case VK_NEXT: Key = VK_END; break;
      case VK_UP: Key = VK_LEFT; break;
      case VK_DOWN: Key = VK_RIGHT; break;
      default: break;
    }
  }
  // Shift can also hold mouse states such as ssLeft, which would spoil the equality tests below,
  // so just these three are copied.
  TShiftState mods;
  for (TShiftStateItem m : {ssShift, ssCtrl, ssAlt})
    if (Shift.Contains(m)) mods.Include(m);
  if (Key == VK_RETURN && (mods == TShiftState{ssCtrl} || mods == TShiftState{ssShift})) mods = TShiftState{};
  const bool none = mods == TShiftState{};
  // Shift with Ctrl selects as well; whether it moves by words is decided where target is called.
  const bool shift = mods == TShiftState{ssShift} || mods == TShiftState{ssShift, ssCtrl};
  const bool ctrl = mods == TShiftState{ssCtrl};
  const bool withCtrl = mods.Contains(ssCtrl);
  const bool movement = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_LEFT ||
      Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN;
  const int count = FLines->GetDisplayLineCount();
  // Works out where the key leads without moving the caret, so plain, Shift and Ctrl moves can
  // share it. wordMoves turns arrows into word moves and makes Home and End mean the whole text.
  const auto target = [&](bool wordMoves) -> POINT {
    switch (Key) {
      case VK_PRIOR: return POINT{FCaretX, std::max(0, FCaretY - FVisibleLines)};
      case VK_NEXT: return POINT{FCaretX, std::min(std::max(0, count - 1), FCaretY + FVisibleLines)};
      case VK_END:
        if (wordMoves) {
          const int last = std::max(0, count - 1);
          return POINT{static_cast<int>(FLines->GetDisplayLine(last).size()), last};
        }
        return POINT{static_cast<int>(FLines->GetDisplayLine(FCaretY).size()), FCaretY};
      case VK_HOME: return wordMoves ? POINT{0, 0} : POINT{0, FCaretY};
      case VK_LEFT:
      case VK_RIGHT:
        if (!wordMoves && screenStep != 0) return ScreenStep(screenStep);
        // The word search starts from the character before the caret. From column 4 of "foo bar"
        // it sees the blank at 3 and goes to 0; started at 4 it would answer 4 and the caret would
        // not move.
        if (Key == VK_LEFT) return wordMoves ? FindWordStart(POINT{FCaretX - 1, FCaretY}) : POINT{FCaretX - 1, FCaretY};
        return wordMoves ? FindWordEnd(POINT{FCaretX, FCaretY}) : POINT{FCaretX + 1, FCaretY};
      case VK_UP: return POINT{FCaretX, FCaretY - 1};
      case VK_DOWN: return POINT{FCaretX, FCaretY + 1};
      default: return POINT{FCaretX, FCaretY};
    }
  };
  const auto moveTo = [&](POINT p) {
    // In force just while the caret setters below run, then cleared again.
    FStayAtLineEnd = Key == VK_END;
    if (Key == VK_LEFT || Key == VK_RIGHT) {
      if (p.y != FCaretY) SetCaretY(p.y);
      SetCaretX(p.x);
    } else {
      SetCaretY(p.y);
      // Makes FCaretX differ from the target, so that SetCaretX meets a changed column even when
      // the move keeps it.
      FCaretX = p.x + 1;
      SetCaretX(p.x);
    }
    FStayAtLineEnd = false;
  };
  if (none && movement) {
    ClearSelection();
    moveTo(target(false));
    // The anchor follows the caret, so that a later Shift move selects from here.
    FAnchor = POINT{FCaretX, FCaretY};
    DoSelectionChange();
    return;
  }
  if (none && (Key == VK_BACK || Key == VK_DELETE || Key == VK_RETURN || Key == VK_TAB)) {
    // This return and the next two leave Key as it is, so the key does not count as handled.
    if (ReadOnly) return;
    if (Key == VK_RETURN && !FMultiline) return;
    if (Key == VK_TAB && !WantTabs) return;
    switch (Key) {
      case VK_BACK: DoBackspace(); break;
      case VK_DELETE: DoDelete(); break;
      case VK_RETURN: InsertLineBreak(); break;
      default: InsertTab(); break;
    }
    AfterKeyEdit();
    Key = 0;
    return;
  }
  if (shift && movement) {
    // FAnchor stays where it was and is the fixed end. Ctrl makes a difference for End, Home, Left
    // and Right; the other keys move as with Shift alone.
    moveTo(target(withCtrl && (Key == VK_END || Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT)));
    SetSelectionEnd(FCaretX, FCaretY);
    return;
  }
  if (mods == TShiftState{ssShift} && Key == VK_DELETE) {
    // The clipboard keys send the window messages, so they take the same path as a cut or paste
    // requested from elsewhere.
    SendMessage(Handle(), WM_CUT, 0, 0);
    if (NotifyUserChangeOnly) Change();
    Key = 0;
    return;
  }
  if (mods == TShiftState{ssShift} && Key == VK_INSERT) {
    SendMessage(Handle(), WM_PASTE, 0, 0);
    if (NotifyUserChangeOnly) Change();
    Key = 0;
    return;
  }
  if (ctrl) {
    switch (Key) {
      case 'C':
      case VK_INSERT:
        SendMessage(Handle(), WM_COPY, 0, 0);
        Key = 0;
        return;
      case 'X':
        SendMessage(Handle(), WM_CUT, 0, 0);
        if (NotifyUserChangeOnly) Change();
        Key = 0;
        return;
      case 'V':
        SendMessage(Handle(), WM_PASTE, 0, 0);
        if (NotifyUserChangeOnly) Change();
        Key = 0;
        return;
      case 'Z':
        if (!ReadOnly) {
          Undo();
          if (NotifyUserChangeOnly) Change();
        }
        Key = 0;
        return;
      case 'A':
        SelectAll();
        Key = 0;
        return;
      case VK_BACK:
      case VK_DELETE: {
        if (ReadOnly) return;
        DeleteSelection();
        const POINT here{FCaretX, FCaretY};
        const POINT to = Key == VK_BACK ? FindWordStart(POINT{FCaretX - 1, FCaretY}) : FindWordEnd(here);
        // The word is made the selection and deleted as such. In "foo bar" with the caret at 4,
        // Ctrl+Backspace selects from 4 back to 0 and leaves "bar".
        FAnchor = here;
        SetSelectionEnd(to.x, to.y);
        SetCaret(to.x, to.y);
        DeleteSelection();
        AfterKeyEdit();
        Key = 0;
        return;
      }
      case VK_END:
      case VK_HOME:
      case VK_LEFT:
      case VK_RIGHT:
        ClearSelection();
        moveTo(target(true));
        FAnchor = POINT{FCaretX, FCaretY};
        DoSelectionChange();
        if (HandleAllocated()) Invalidate();
        return;
      default: return;
    }
  }
}

THueFString TCustomElEdit::ComposeDead(char16_t Accent, char16_t Letter) const {
  // Latin-1 letters by accent: grave, acute, circumflex, tilde, diaeresis over A E I O U
  // and a e i o u (0 where Latin-1 has none).
  static const char16_t upper[5][5] = {{0xC0, 0xC8, 0xCC, 0xD2, 0xD9},
                                       {0xC1, 0xC9, 0xCD, 0xD3, 0xDA},
                                       {0xC2, 0xCA, 0xCE, 0xD4, 0xDB},
                                       {0xC3, 0, 0, 0xD5, 0},
                                       {0xC4, 0xCB, 0xCF, 0xD6, 0xDC}};
  static const char16_t accents[5] = {0x60, 0xB4, 0x5E, 0x7E, 0xA8};
  // For an accent not in the list std::find returns the end pointer, so a is 5 and the table is
  // not read.
  const char16_t* at = std::find(accents, accents + 5, Accent);
  const int a = static_cast<int>(at - accents);
  if (a < 5) {
    static const char16_t vowels[] = u"AEIOU";
    for (int v = 0; v < 5; ++v) {
      // Lower case lies 32 above upper case in ASCII and for these Latin-1 letters, so one table
      // serves both: acute with e finds 0xC9 and gives 0xC9 + 32 = 0xE9.
      const char16_t lower = static_cast<char16_t>(vowels[v] + 32);
      const char16_t base = upper[a][v];
      if (base && Letter == vowels[v]) return THueFString(1, base);
      if (base && Letter == lower) return THueFString(1, static_cast<char16_t>(base + 32));
    }
    // Y is outside the table's five vowels. Latin-1 has it with an acute in both cases, but with a
    // diaeresis in lower case only.
    if (Accent == 0xB4 && Letter == u'Y') return u"\u00DD";
    if (Accent == 0xB4 && Letter == u'y') return u"\u00FD";
    if (Accent == 0xA8 && Letter == u'y') return u"\u00FF";
  }
  // With no composed letter for the pair, both characters are returned, so neither keystroke is
  // lost.
  return THueFString{Accent, Letter};
}

void TCustomElEdit::InsertTyped(const THueFString& Ins) {
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  DeleteSelection();
  int para = 0;
  // The inserted text is taken to span offset to offset + Ins.size() in this one paragraph, which
  // presumes that Ins holds no line break.
  const int offset = CaretOffset(para);
  // Columns count in storage order, right to left as well: the caret goes behind the
  // text, which the screen shows to its left there.
  int c = FCaretX, l = FCaretY;
  FLines->InsertText(c, l, Ins);
  FLines->ParagraphToDisplay(para, offset + static_cast<int>(Ins.size()), c, l);
  SetCaret(c, l);
  FAnchor = POINT{FCaretX, FCaretY};
  // The record spans the inserted text itself, so that undo takes out what went in.
  int sc = 0, sl = 0, ec = 0, el = 0;
  // Looked up after the insertion: a typed letter can push its word onto the next line, and the
  // record must match the layout it leaves.
  FLines->ParagraphToDisplay(para, offset, sc, sl);
  FLines->ParagraphToDisplay(para, offset + static_cast<int>(Ins.size()), ec, el);
  FUndoList->AddAction(atInsert, POINT{sc, sl}, POINT{ec, el}, Ins);
  Modified = true;
  Change();
  DoSelectionChange();
  if (HandleAllocated()) InvalidateRect(FHandle, &FEditRect, FALSE);
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  UpdateScrollBars();
}

void TCustomElEdit::KeyPress(char16_t& Key) {
  THueXPThemedControl::KeyPress(Key);
  const char16_t k = Key;
  // Backspace, Tab, Enter, Escape and the 127 of Ctrl+Backspace are not text. Returning before
  // drop keeps a waiting half or composed text.
  if (k == 0 || k == 8 || k == 9 || k == 13 || k == 27 || k == 127 || FMouseSelecting) return;
  const auto drop = [this] {
    FComposedText.clear();
    FComposedPending = false;
  };
  if (ReadOnly || k < 32) {
    drop();
    return;
  }
  // The high half of a pair waits for its low half: the pair goes in as one character.
  if (EditIsHigh(k)) {
    FComposedText = THueFString(1, k);
    FComposedPending = false;
    return;
  }
  THueFString ins;
  // A low half completes a pair when a high half is waiting: 0xD83D followed by 0xDE00 gives one
  // insertion of two units.
  if (EditIsLow(k) && FComposedText.size() == 1 && EditIsHigh(FComposedText[0])) {
    ins = FComposedText + k;
    FComposedText.clear();
  } else if (FComposedPending) {
    // The waiting composed text goes in instead of this key's own character, and is dropped so
    // that it is used once.
    ins = FComposedText;
    drop();
  } else {
    ins = THueFString(1, k);
    // An ordinary character discards a high half that never got its partner.
    FComposedText.clear();
  }
  // At the limit typing is still let in over a selection, since the new text replaces it. A
  // refused character is lost, as the waiting state is already cleared.
  if (!(FMaxLength <= 0 || static_cast<int>(GetWideText().size()) < FMaxLength || FHasSelection)) return;
  if (FCharCase == eecUpperCase) ins = WideUpperCase(ins);
  if (FCharCase == eecLowerCase) ins = WideLowerCase(ins);
  InsertTyped(ins);
}

// ---------------------------------------------------------------------------------
// Mouse

void TCustomElEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const bool canFocus = Enabled() && CanFocus() && !ComponentState().Contains(csDesigning);
  int c = 0, l = 0;
  // Caret and anchor are set before SetFocus further down, so the focus arrives with the caret
  // already at the click.
  if (canFocus && !Focused()) {
    PointToChar(POINT{X, Y}, c, l);
    SetCaret(c, l);
    FAnchor = POINT{FCaretX, FCaretY};
  }
  if (Shift.Contains(ssDouble)) {
    PointToChar(POINT{X, Y}, c, l);
    // FindWordEnd passes the blanks too, so a double click on "foo" in "foo bar" selects "foo ".
    // This branch does not set FMouseSelecting, which MouseMove needs to extend a selection.
    const POINT start = FindWordStart(POINT{c, l});
    const POINT end = FindWordEnd(POINT{c, l});
    FAnchor = start;
    SetCaret(end.x, end.y);
    SetSelectionEnd(end.x, end.y);
    DoSelectionChange();
  } else if (Button == mbLeft) {
    PointToChar(POINT{X, Y}, c, l);
    SetCaret(c, l);
    // With Shift the anchor is left alone and the selection reaches from it to the click; without
    // it the old selection ends and the anchor moves here.
    if (Shift.Contains(ssShift)) {
      SetSelectionEnd(FCaretX, FCaretY);
    } else {
      if (FHasSelection) {
        FHasSelection = false;
        if (HandleAllocated()) Invalidate();
      }
      FAnchor = POINT{FCaretX, FCaretY};
    }
    DoSelectionChange();
    FMouseSelecting = true;
  }
  if (canFocus && !Focused()) SetFocus();
  // The capture keeps mouse messages coming when a drag leaves the window; MouseUp and the
  // right-button branch release it.
  SetCapture(Handle());
  FMenuShownOnPress = false;
  if (Button == mbRight) {
    const POINT s = ClientToScreen(POINT{X, Y});
    if (TPopupMenu* menu = PopupMenu()) {
      // The control's own menu opens on the press; OnMouseDown comes first.
      menu->SetPopupComponent(this);
      THueXPThemedControl::MouseDown(Button, Shift, X, Y);
      // Released before the menu opens, which needs the mouse itself. The return below avoids a
      // second call of the base handler.
      ReleaseCapture();
      FMenuShownOnPress = true;
      if (menu->AutoPopup()) menu->Popup(s.x, s.y);
      return;
    }
    ReleaseCapture();
    if (UseSystemMenu) ShowSystemEditMenu(s.x, s.y);
  }
  THueXPThemedControl::MouseDown(Button, Shift, X, Y);
}

void TCustomElEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Another window may have taken the capture since the press, and then it is not released here.
  if (GetCapture() == FHandle) ReleaseCapture();
  FMouseSelecting = false;
  THueXPThemedControl::MouseUp(Button, Shift, X, Y);
}

void TCustomElEdit::MouseMove(TShiftState Shift, int X, int Y) {
  if (FMultiline && FUseCustomScrollBars && HandleAllocated())
    SendMessage(FHandle, WM_SETCURSOR, reinterpret_cast<WPARAM>(FHandle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  // The button alone is not enough: it may have been pressed outside the control, with no anchor
  // set for a drag.
  if (Shift.Contains(ssLeft) && FMouseSelecting) {
    int c = 0, l = 0;
    PointToChar(POINT{X, Y}, c, l);
    SetCaret(c, l);
    SetSelectionEnd(FCaretX, FCaretY);
    DoSelectionChange();
  }
  THueXPThemedControl::MouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------------------------
// The edit menu: built here with the system's identifiers and greying rules.

HMENU TCustomElEdit::BuildSystemEditMenu() {
  // The caller owns the returned menu and has to destroy it, as ShowSystemEditMenu does.
  HMENU menu = CreatePopupMenu();
  const int selLength = GetSelLength();
  const bool canPaste =
      !ReadOnly && (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT));
  AppendMenuW(menu, MF_STRING | (CanUndo() ? 0 : MF_GRAYED), HueEditMenuUndo, u"&Undo");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (selLength ? 0 : MF_GRAYED), HueEditMenuCut, u"Cu&t");
  AppendMenuW(menu, MF_STRING | (selLength ? 0 : MF_GRAYED), HueEditMenuCopy, u"&Copy");
  AppendMenuW(menu, MF_STRING | (canPaste ? 0 : MF_GRAYED), HueEditMenuPaste, u"&Paste");
  AppendMenuW(menu, MF_STRING | (selLength ? 0 : MF_GRAYED), HueEditMenuDelete, u"&Delete");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // The lengths are compared, so empty text, 0 against 0, counts as fully selected and greys the
  // item.
  const bool all = selLength == static_cast<int>(GetWideText().size());
  AppendMenuW(menu, MF_STRING | (all ? MF_GRAYED : 0), HueEditMenuSelectAll, u"Select &All");
  return menu;
}

void TCustomElEdit::ShowSystemEditMenu(int X, int Y) {
  HMENU menu = BuildSystemEditMenu();
  // Returns once the menu has closed. Without TPM_RETURNCMD the choice reaches the window as
  // WM_COMMAND, so the menu can be destroyed right after.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, X, Y, 0, Handle(), nullptr);
  DestroyMenu(menu);
}
