// The edit's messages: text, the edit messages, clipboard, input methods, focus, size
// and scrolling.
#include <algorithm>
#include <cstring>

#include "hue/HueStrUtils.h"
#include "hue/controls/HueEdit.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/Imm.h"
#include "platform/gui/WinGdi.h"

namespace {

// Routes the edit's window messages to its text, caret, selection, undo list and frame. WndProc
// offers each message to EditMessage first, then to its own switch, and what neither answers goes
// on to the inherited procedure. Text changes go through FLines, which maps between character
// indexes, paragraphs and wrapped display lines, and FCaretX and FCaretY hold the caret as a
// display position that has to be worked out again after a rewrap. CreateParams, the WM_NCCALCSIZE
// case and the WM_NCPAINT case decide together who draws the border, so their conditions have to
// stay in step.
inline constexpr UINT EM_GETSEL_ = 0xB0, EM_SETSEL_ = 0xB1, EM_SETRECT_ = 0xB3, EM_SETRECTNP_ = 0xB4, EM_SCROLL_ = 0xB5,
                      EM_LINESCROLL_ = 0xB6, EM_SCROLLCARET_ = 0xB7, EM_GETLINECOUNT_ = 0xBA, EM_LINEINDEX_ = 0xBB,
                      EM_LINEFROMCHAR_ = 0xC9, EM_REPLACESEL_ = 0xC2, EM_GETLINE_ = 0xC4, EM_CANUNDO_ = 0xC6,
                      EM_UNDO_ = 0xC7, EM_GETFIRSTVISIBLELINE_ = 0xCE, EM_POSFROMCHAR_ = 0xD6;

// The longest start of Text (UTF-8) of at most Limit bytes that does not end inside a
// sequence.
size_t EditUtf8Cut(const std::string& Text, size_t Limit) {
  // This early return also keeps Text[n] below within the string, since from here on Limit is less
  // than the size.
  if (Text.size() <= Limit) return Text.size();
  // Text[n] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut lies
  // inside a sequence and moves back to its lead byte. For the bytes 61 C3 A9 and a Limit of 2,
  // Text[2] is A9, so n drops to 1; Text[1] is C3, a lead byte, and the result is 1.
  size_t n = Limit;
  while (n > 0 && (static_cast<unsigned char>(Text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

// The window procedure is a UTF-16 one: the window layer hands 8-bit (UTF-8) senders'
// text over converted, and converts WM_GETTEXT answers back for them without cutting a
// sequence in two.
void TCustomElEdit::WMSetText(TMessage& Message) {
  // A null LParam counts as an empty text.
  const THueFString text = Message.LParam ? THueFString(reinterpret_cast<const char16_t*>(Message.LParam)) : u"";
  // A programmatic assignment empties the undo list, as the system's edit does.
  FUndoList->Clear();
  FLines->SplitIntoLines(text);
  // The caret is placed after the split, because its position depends on the new lines. Without a
  // window there is nothing to place it in.
  if (HandleAllocated()) PlaceCaret();
  Message.Result = 1;
  if (!NotifyUserChangeOnly) Change();
  DoSelectionChange();
  HostInvalidateText();
}

// WParam is the buffer size in UTF-16 units with the terminator included, and the result leaves
// the terminator out. With room for 4 and a text of 10 units, 3 are copied and a zero follows; if
// the third is a high surrogate, 2 are copied.
void TCustomElEdit::WMGetText(TMessage& Message) {
  const size_t max = static_cast<size_t>(Message.WParam);
  auto* buffer = reinterpret_cast<char16_t*>(Message.LParam);
  if (max == 0 || !buffer) {
    Message.Result = 0;
    return;
  }
  const THueFString text = GetWideText();
  size_t n = std::min(text.size(), max - 1);
  // Never half a pair.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  Message.Result = static_cast<LRESULT>(n);
}

// The early returns come before EmptyClipboard, so a password edit or an empty selection leaves
// the clipboard's present contents alone.
void TCustomElEdit::WMCopy() {
  if (!FPasswordChar.empty() || !FHasSelection) return;
  const THueFString text = GetSelText();
  if (text.empty() || !OpenClipboard(FHandle)) return;
  EmptyClipboard();
  // The size is in bytes and includes the terminator that CF_UNICODETEXT requires: three units
  // take (3 + 1) * 2 = 8 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
  if (mem) {
    if (void* p = GlobalLock(mem)) {
      std::memcpy(p, text.c_str(), bytes);
      GlobalUnlock(mem);
      // The block is unlocked before it is handed over. Once SetClipboardData succeeds, the system
      // owns it, so it must not be freed or written here.
      SetClipboardData(CF_UNICODETEXT, mem);
    }
  }
  CloseClipboard();
}

// In a read-only edit a cut still copies and then stops before the deletion. In a password edit it
// does neither.
void TCustomElEdit::WMCut() {
  if (!FPasswordChar.empty()) return;
  WMCopy();
  if (ReadOnly) return;
  DeleteSelection();
  if (!NotifyUserChangeOnly) Change();
  DoSelectionChange();
}

void TCustomElEdit::WMPaste() {
  if (ReadOnly || !OpenClipboard(FHandle)) return;
  THueFString text;
  // The handle belongs to the clipboard, so the text is copied out before CloseClipboard and the
  // handle is not freed. The Unicode format is tried first; CF_TEXT serves when it is absent.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  } else if (HANDLE a = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(a))) {
      text = AnsiToWide(p);
      GlobalUnlock(a);
    }
  }
  CloseClipboard();
  if (text.empty()) return;
  // The selection is about to be replaced, so its length does not count against the limit. With
  // FMaxLength 10, 8 units present and 3 of them selected, have is 5 and a paste of 7 units is cut
  // to 5. An FMaxLength of 0 or less sets no limit.
  const int have = static_cast<int>(GetWideText().size()) - static_cast<int>(GetSelText().size());
  if (FMaxLength > 0 && static_cast<int>(text.size()) + have > FMaxLength)
    text = text.substr(0, static_cast<size_t>(std::max(0, FMaxLength - have)));
  // A cut that would end inside a pair leaves the pair out.
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  // The paste and the selection it replaces undo as one.
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  DeleteSelection();
  // Taken after the deletion and before the insertion, this is the index where the pasted text
  // begins. An index is kept rather than a column and line, because the insertion can rewrap the
  // paragraph and move that start to another display position.
  const int startIndex = FLines->CharIndexOf(FCaretX, FCaretY);
  int c = FCaretX, l = FCaretY;
  FLines->InsertText(c, l, text);
  SetCaret(c, l);
  if (!NotifyUserChangeOnly) Change();
  DoSelectionChange();
  if (HandleAllocated()) Invalidate();
  // Anchor and caret meet at the end of the pasted text.
  FAnchor = POINT{FCaretX, FCaretY};
  int sc = 0, sl = 0;
  // The start index is turned back into a display position in the new layout, so both ends given
  // to the undo action belong to the same wrapping.
  FLines->CharIndexToDisplay(startIndex, sc, sl);
  FUndoList->AddAction(atInsert, POINT{sc, sl}, POINT{FCaretX, FCaretY}, text);
  FUndoList->AddAction(atGroup, POINT{}, POINT{}, u"");
  Modified = true;
}

void TCustomElEdit::WMImeComposition(TMessage& Message) {
  HIMC imc = ImmGetContext(FHandle);
  THueFString text;
  if (imc) {
    // The first call, without a buffer, asks for the size in bytes, not characters. A negative
    // answer is an error code and, like 0, leaves text empty.
    const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
    if (bytes > 0) {
      text.resize(static_cast<size_t>(bytes) / sizeof(char16_t));
      ImmGetCompositionStringW(imc, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
    }
    ImmReleaseContext(FHandle, imc);
  }
  const size_t nul = text.find(u'\0');
  if (nul != THueFString::npos) text.resize(nul);
  Message.Result = 0;
  if (text.empty() || ReadOnly) return;
  // The case change comes before the length check, so the limit is applied to the text that will
  // really be inserted.
  if (FCharCase == eecUpperCase) text = WideUpperCase(text);
  if (FCharCase == eecLowerCase) text = WideLowerCase(text);
  // Committed text is typing: MaxLength as for a paste, one undo group, and the
  // program hears of it.
  const int have = static_cast<int>(GetWideText().size()) - static_cast<int>(GetSelText().size());
  if (FMaxLength > 0 && static_cast<int>(text.size()) + have > FMaxLength)
    text = text.substr(0, static_cast<size_t>(std::max(0, FMaxLength - have)));
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  // When the limit leaves no room, the method ends before InsertTyped, and the selection stays as
  // it was.
  if (text.empty()) return;
  InsertTyped(text);
}

// Returns true when the message has been answered, in which case WndProc does nothing more with
// it; false lets WndProc's own switch see it.
bool TCustomElEdit::EditMessage(TMessage& Message) {
  switch (Message.Msg) {
    case EM_GETSEL_: {
      const int start = GetSelStart(), end = start + GetSelLength();
      if (Message.WParam) *reinterpret_cast<DWORD*>(Message.WParam) = static_cast<DWORD>(start);
      if (Message.LParam) *reinterpret_cast<DWORD*>(Message.LParam) = static_cast<DWORD>(end);
      // The packed result has 16 bits for each end, so a position of 70000 appears there as 4464.
      // The DWORDs behind WParam and LParam, where given, receive the full values.
      Message.Result = MAKELRESULT(static_cast<WORD>(start), static_cast<WORD>(end));
      return true;
    }
    case EM_SETSEL_: {
      const int a = static_cast<int>(Message.WParam), b = static_cast<int>(Message.LParam);
      if (a == -1) {
        ClearSelection();
      } else if (a == 0 && b == -1) {
        SelectAll();
      } else {
        // The start is set to the larger end and the length is negative, so the selection runs
        // backwards. For 2 and 5 in either order, the start is 5 and the length -3.
        const int larger = std::max(a, b), smaller = std::min(a, b);
        SetSelStart(larger);
        SetSelLength(smaller - larger);
      }
      return true;
    }
    case EM_SETRECT_:
    case EM_SETRECTNP_:
      if (Message.LParam) SetTextRect(*reinterpret_cast<const RECT*>(Message.LParam));
      // The two messages differ only in this repaint: EM_SETRECTNP leaves the drawing to the
      // caller.
      if (Message.Msg == EM_SETRECT_ && HandleAllocated()) Invalidate();
      return true;
    case EM_SCROLL_:
      // The codes up to SB_PAGEDOWN are line up, line down, page up and page down. Thumb codes are
      // ignored, as this message carries no position.
      if (Message.WParam <= SB_PAGEDOWN) WMVScroll(static_cast<int>(Message.WParam), 0);
      return true;
    case EM_LINESCROLL_: SetTopLine(FTopLine + static_cast<int>(Message.LParam)); return true;
    case EM_SCROLLCARET_: PlaceCaret(); return true;
    case EM_GETLINECOUNT_: Message.Result = FLines->GetCount(); return true;
    case EM_LINEINDEX_: {
      int line = static_cast<int>(Message.WParam);
      // WParam is a display line, and -1 stands for the caret's line. The answer is the index of
      // the first character of the paragraph holding that line, so two wrapped lines of one
      // paragraph give the same index. A line out of range gives -1.
      if (line == -1) line = FCaretY;
      int para = 0, in = 0;
      FLines->FindParagraph(line, para, in);
      if (line < 0 || line > FLines->GetDisplayLineCount() - 1) {
        Message.Result = -1;
        return true;
      }
      int c = 0, l = 0;
      FLines->ParagraphToDisplay(para, 0, c, l);
      Message.Result = FLines->CharIndexOf(c, l);
      return true;
    }
    case EM_LINEFROMCHAR_: {
      int c = 0, l = 0, off = 0, para = 0;
      FLines->CharIndexToDisplay(static_cast<int>(Message.WParam), c, l);
      FLines->DisplayToParagraph(c, l, off, para);
      // The answer is a paragraph number, the same numbering that EM_GETLINE takes and
      // EM_GETLINECOUNT counts; EM_GETFIRSTVISIBLELINE reports FTopLine instead.
      Message.Result = para;
      return true;
    }
    case EM_REPLACESEL_:
      if (Message.LParam) {
        if (Message.WParam) DeleteSelection();
        SetSelText(AnsiToWide(reinterpret_cast<const char*>(Message.LParam)));
      }
      return true;
    case EM_GETLINE_: {
      const int para = static_cast<int>(Message.WParam);
      auto* buffer = reinterpret_cast<char*>(Message.LParam);
      if (!buffer || para < 0 || para >= FLines->GetCount()) {
        Message.Result = 0;
        return true;
      }
      // The caller puts the buffer's capacity into its first WORD, and it must be read before the
      // text overwrites it. The capacity counts bytes here, the result is the number of bytes
      // copied, and no terminator is added.
      WORD room = 0;
      std::memcpy(&room, buffer, sizeof room);
      const std::string text = WideToAnsi(FLines->Strings(para));
      const size_t n = EditUtf8Cut(text, room);
      std::memcpy(buffer, text.data(), n);
      Message.Result = static_cast<LRESULT>(n);
      return true;
    }
    case EM_CANUNDO_: Message.Result = CanUndo(); return true;
    case EM_UNDO_:
      // Asked before Undo, because undoing can change the answer.
      Message.Result = CanUndo();
      Undo();
      return true;
    case EM_GETFIRSTVISIBLELINE_: Message.Result = FTopLine; return true;
    case EM_POSFROMCHAR_: {
      int c = 0, l = 0;
      FLines->CharIndexToDisplay(static_cast<int>(Message.WParam), c, l);
      const POINT p = CharToPoint(c, l);
      Message.Result = MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
      return true;
    }
    default: return false;
  }
}

void TCustomElEdit::WndProc(TMessage& Message) {
  if (EditMessage(Message)) return;
  switch (Message.Msg) {
    case WM_SETTEXT: WMSetText(Message); return;
    case WM_GETTEXT: WMGetText(Message); return;
    case WM_GETTEXTLENGTH: Message.Result = static_cast<LRESULT>(GetWideText().size()); return;
    case WM_COPY: WMCopy(); return;
    case WM_CUT: WMCut(); return;
    case WM_PASTE: WMPaste(); return;
    case WM_CLEAR: SetSelText(u""); return;
    case WM_IME_COMPOSITION:
      if (Message.LParam & GCS_RESULTSTR) {
        // Answered here: nothing reaches the default handling, so no WM_CHAR follows.
        WMImeComposition(Message);
        return;
      }
      break;
    case WM_CONTEXTMENU: {
      // The press already showed the control's own menu: the release's request is
      // spent. A request from the keyboard, or from a child, still goes on.
      const bool pressed = FMenuShownOnPress;
      FMenuShownOnPress = false;
      if (pressed && Message.LParam != -1 && reinterpret_cast<HWND>(Message.WParam) == FHandle) {
        Message.Result = 1;
        return;
      }
      break;
    }
    case WM_DEADCHAR:
      FPendingDeadChar = static_cast<BYTE>(Message.WParam & 0xFF);
      Message.Result = 0;
      return;
    case WM_CHAR:
      // Control characters do not take part: a Backspace (8) passes through and leaves the dead
      // key pending. The message itself goes on to the inherited handling after the composed text
      // has been stored.
      if (FPendingDeadChar && Message.WParam >= 0x20) {
        // The accent of the dead key and this letter make one character where Latin-1
        // has one, else both come in as typed.
        FComposedText = ComposeDead(static_cast<char16_t>(FPendingDeadChar), static_cast<char16_t>(Message.WParam));
        FComposedPending = true;
        FPendingDeadChar = 0;
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(Message.WParam)) {
        case HueEditMenuSelectAll: SelectAll(); return;
        case HueEditMenuCut: SendMessage(FHandle, WM_CUT, 0, 0); return;
        case HueEditMenuCopy: SendMessage(FHandle, WM_COPY, 0, 0); return;
        case HueEditMenuPaste: SendMessage(FHandle, WM_PASTE, 0, 0); return;
        case HueEditMenuDelete:
          if (FHasSelection) {
            DeleteSelection();
            AfterKeyEdit();
          }
          return;
        case HueEditMenuUndo: Undo(); return;
        default: break;
      }
      break;
    case WM_GETDLGCODE: {
      THueXPThemedControl::WndProc(Message);
      // DLGC_WANTALLKEYS is removed from the inherited answer and put back below only when
      // HandleDialogKeys is set or a multiline edit wants returns. Otherwise a dialog keeps Enter
      // and Esc for its default and cancel buttons.
      LRESULT r = (Message.Result & ~DLGC_WANTALLKEYS) | DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
      if (WantTabs) r |= DLGC_WANTTAB;
      if (HandleDialogKeys || (FMultiline && WantReturns)) r |= DLGC_WANTALLKEYS;
      Message.Result = r;
      return;
    }
    case WM_VSCROLL: WMVScroll(LOWORD(Message.WParam), static_cast<short>(HIWORD(Message.WParam))); return;
    case WM_HSCROLL: WMHScroll(LOWORD(Message.WParam), static_cast<short>(HIWORD(Message.WParam))); return;
    case WM_MOUSEWHEEL: WMMouseWheel(static_cast<short>(HIWORD(Message.WParam))); return;
    case WM_SETFOCUS:
      THueXPThemedControl::WndProc(Message);
      // The order matters: a system caret has to exist before it can be placed, and it starts
      // hidden until ShowCaret.
      MakeCaret();
      PlaceCaret();
      ShowCaret(FHandle);
      if (AutoSelect) SelectAll();
      if (FHideSelection) Invalidate();
      if (FFlat && !IsThemeApplied()) DrawBorder();
      return;
    case WM_KILLFOCUS:
      // The system has one caret per message queue, so it is given up when the focus goes, and the
      // flag records that this edit no longer has one.
      if (FCaretCreated) DestroyCaret();
      FCaretCreated = false;
      THueXPThemedControl::WndProc(Message);
      if (FHideSelection) Invalidate();
      if (FFlat && !IsThemeApplied()) DrawBorder();
      return;
    case WM_SIZE: {
      THueXPThemedControl::WndProc(Message);
      int para = 0;
      // The caret is remembered as a paragraph and an offset in it, which rewrapping does not
      // change. Its display column and line do change: offset 30 may lie on the first line of a
      // wide edit and on the second of a narrow one. The position is worked out again after
      // WrapAll and UpdateStartLines.
      const int offset = CaretOffset(para);
      FLines->WrapAll();
      FLines->UpdateStartLines(0);
      if (FLines->GetCount() > 0) {
        FLines->ParagraphToDisplay(std::min(para, FLines->GetCount() - 1), offset, FCaretX, FCaretY);
        FAnchor = POINT{FCaretX, FCaretY};
      }
      SetEditRect(ClientRect());
      PlaceCaret();
      return;
    }
    case CM_FONTCHANGED:
      THueXPThemedControl::WndProc(Message);
      // The line height is renewed first, so that the text area, the control's height and the
      // wrapping that follow work with the new font.
      UpdateLineHeight();
      SetTextRect(FEditRect);
      AdjustHeight();
      FLines->WrapAll();
      FLines->UpdateStartLines(0);
      // A system caret keeps the size it was created with, so a new line height needs a new caret.
      if (FCaretCreated) {
        DestroyCaret();
        MakeCaret();
        PlaceCaret();
        ShowCaret(FHandle);
      }
      return;
    case CM_ENABLEDCHANGED:
      THueXPThemedControl::WndProc(Message);
      if (HandleAllocated()) Invalidate();
      return;
    case WM_SETCURSOR:
      if (FMultiline && FUseCustomScrollBars && LOWORD(Message.LParam) == HTCLIENT && Screen) {
        // Over an own bar the bar's cursor shows, not the edit's I-beam.
        POINT p{};
        GetCursorPos(&p);
        p = ScreenToClient(p);
        for (THueScrollBar* bar : {FVertBar, FHorzBar}) {
          if (!bar || !bar->Visible()) continue;
          const RECT r{bar->Left(), bar->Top(), bar->Left() + bar->Width(), bar->Top() + bar->Height()};
          // Hidden bars and bars not under the pointer are passed over; when none is hit, the
          // inherited handling chooses the cursor.
          if (!PtInRect(&r, p)) continue;
          ::SetCursor(Screen->Cursors(bar->Cursor()));
          Message.Result = 1;
          return;
        }
      }
      break;
    case CM_CTL3DCHANGED:
      THueXPThemedControl::WndProc(Message);
      if (HandleAllocated()) {
        // The frame follows Ctl3D at once; the text area is then taken from the new client.
        TCreateParams params{};
        CreateParams(params);
        // Replaces just the given bit and keeps the rest of the live style, so flags changed since
        // creation, such as WS_VISIBLE, survive.
        const auto frameBits = [this](int index, DWORD bit, DWORD wanted) {
          const DWORD now = static_cast<DWORD>(GetWindowLongPtrW(FHandle, index));
          SetWindowLongPtrW(FHandle, index, static_cast<LONG_PTR>((now & ~bit) | (wanted & bit)));
        };
        frameBits(GWL_STYLE, WS_BORDER, params.Style);
        frameBits(GWL_EXSTYLE, WS_EX_CLIENTEDGE, params.ExStyle);
        // Windows caches the frame, so new style bits take effect only with SWP_FRAMECHANGED,
        // which also sends WM_NCCALCSIZE. ClientRect is therefore read after this call.
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        AdjustHeight();
        SetEditRect(ClientRect());
      }
      return;
    case CM_MOUSEENTER:
      THueXPThemedControl::WndProc(Message);
      FMouseOver = true;
      DoMouseEnter();
      if (FFlat && !Focused() && !IsThemeApplied()) DrawBorder();
      return;
    case CM_MOUSELEAVE:
      THueXPThemedControl::WndProc(Message);
      FMouseOver = false;
      DoMouseLeave();
      if (FFlat && !Focused() && !IsThemeApplied()) DrawBorder();
      return;
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FWideHint);
      return;
    case WM_ERASEBKGND: {
      const RECT client = ClientRect();
      PaintBackground(reinterpret_cast<HDC>(Message.WParam), client);
      // A nonzero result tells the system that the background is done.
      Message.Result = 1;
      return;
    }
    case WM_WINDOWPOSCHANGED:
      THueXPThemedControl::WndProc(Message);
      // A move or resize can change what lies behind the edit, so the message answered by the next
      // case is sent to the edit itself.
      if (HandleAllocated()) Perform(ELM_BKGNDCHANGED, 0, 0);
      return;
    case ELM_BKGNDCHANGED:
    case ELM_PAINTSOWNBKGND:
    case ELM_GETBKGNDRECT: HueImageFormClientMessage(this, Message); return;
    case WM_NCCALCSIZE: {
      const bool selfDrawn = FBorderStyle == bsSingle && FFlat && !(ThemesBound && UseXPThemes());
      // With a nonzero WParam, LParam points to NCCALCSIZE_PARAMS, whose first member is the same
      // window rectangle, so this cast fits both forms.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      if (OwnBarsDrawOwnFrame()) {
        // The edit's own frame, one edge wide on each side it has.
        Message.Result = 0;
        if (r) InsetBySides(*r);
      } else if (!selfDrawn) {
        THueXPThemedControl::WndProc(Message);
        // The inherited handling has taken the sunken edge off all four sides. Sides missing from
        // FBorderSides get it back: with an edge of 2 and no left side, a left of 102 returns to
        // 100, and the client area covers the system's edge there.
        if (r && FBorderStyle == bsSingle && Ctl3D) {
          const int e = GetSystemMetrics(SM_CXEDGE), f = GetSystemMetrics(SM_CYEDGE);
          if (!FBorderSides.Contains(ebsLeft)) r->left -= e;
          if (!FBorderSides.Contains(ebsTop)) r->top -= f;
          if (!FBorderSides.Contains(ebsRight)) r->right += e;
          if (!FBorderSides.Contains(ebsBottom)) r->bottom += f;
        }
      } else {
        THueXPThemedControl::WndProc(Message);
        // CreateParams removed both border styles in this case, so the system reserves no room for
        // a border and the insets make it.
        if (r) InsetBySides(*r);
      }
      return;
    }
    case WM_NCPAINT:
      if (OwnBarsDrawOwnFrame()) {
        // No inherited painting: it would draw the one-pixel border of WS_BORDER.
        DrawBorder();
        Message.Result = 0;
        return;
      }
      THueXPThemedControl::WndProc(Message);
      if (IsThemeApplied() && FBorderStyle == bsSingle && HueThemeApi.DrawThemeBackground) {
        // The themed frame: part 0 over the window, the client area left out.
        if (HDC dc = GetWindowDC(FHandle)) {
          RECT wr{}, client = ClientRect();
          GetWindowRect(FHandle, &wr);
          const POINT o = ClientOrigin();
          // A window DC has its origin at the window's corner, not the client's. With the window
          // at (100, 50) and the client origin at (102, 52), the client rectangle moves by (2, 2).
          OffsetRect(&client, o.x - wr.left, o.y - wr.top);
          // The system's bars lie in the frame too: the theme must not cover them.
          const auto style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
          const auto ex = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
          if (style & WS_VSCROLL) {
            if (ex & WS_EX_LEFTSCROLLBAR) client.left -= GetSystemMetrics(SM_CXVSCROLL);
            else client.right += GetSystemMetrics(SM_CXVSCROLL);
          }
          if (style & WS_HSCROLL) client.bottom += GetSystemMetrics(SM_CYHSCROLL);
          // Clipping out the client area and the bars lets the theme be drawn over the whole
          // window rectangle without erasing the text.
          ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
          const RECT whole{0, 0, wr.right - wr.left, wr.bottom - wr.top};
          HueThemeApi.DrawThemeBackground(Theme(), dc, 0, 0, &whole, nullptr);
          ReleaseDC(FHandle, dc);
        }
      } else if (FBorderStyle == bsSingle && FFlat) {
        DrawBorder();
      }
      return;
    default: break;
  }
  THueXPThemedControl::WndProc(Message);
}

// Both WM_NCCALCSIZE and WM_NCPAINT ask this, so the room reserved and the frame drawn agree. A
// change to the condition affects both.
bool TCustomElEdit::OwnBarsDrawOwnFrame() const {
  // Own bars take the frame out of the system's hands: with the sunken client edge the
  // system's frame is already the edit's, without 3-D the edit draws it itself.
  return FMultiline && FUseCustomScrollBars && FBorderStyle == bsSingle && !Ctl3D && !FFlat && !IsThemeApplied();
}

// Shrinks R by one system edge on each side in FBorderSides and leaves the others alone. With
// edges of 2, (0, 0, 100, 20) becomes (2, 2, 98, 18) with all sides, and (0, 2, 98, 18) without
// the left.
void TCustomElEdit::InsetBySides(RECT& R) const {
  const int e = GetSystemMetrics(SM_CXEDGE), f = GetSystemMetrics(SM_CYEDGE);
  if (FBorderSides.Contains(ebsLeft)) R.left += e;
  if (FBorderSides.Contains(ebsTop)) R.top += f;
  if (FBorderSides.Contains(ebsRight)) R.right -= e;
  if (FBorderSides.Contains(ebsBottom)) R.bottom -= f;
}

// ---------------------------------------------------------------------------------
// Creation

void TCustomElEdit::CreateParams(TCreateParams& Params) {
  THueXPThemedControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
  if (FMultiline) Params.Style |= 4;  // ES_MULTILINE
  // An edit with its own scroll bars must not get the system's as well, so these styles are set
  // only without them.
  if (FMultiline && !FUseCustomScrollBars) {
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  }
  if (Ctl3D && FBorderStyle == bsSingle) {
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
    // Right-to-left reading keeps the sunken edge: without it the edit had no border.
    if (FRTLContent) Params.ExStyle |= WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
  }
  // Without these class styles a resize does not by itself invalidate the whole client area.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
  if (FTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
  // This is the same test as selfDrawn in WM_NCCALCSIZE. It comes last because it takes back
  // border styles set above; otherwise the system would draw a frame beside the edit's own.
  if (FBorderStyle == bsSingle && FFlat && !(ThemesBound && UseXPThemes())) {
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
    Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  }
}

void TCustomElEdit::CreateWnd() {
  THueXPThemedControl::CreateWnd();
  // AdjustHeight can change the window's size, so the client rectangle is read after it.
  AdjustHeight();
  SetEditRect(ClientRect());
  UpdateScrollBars();
  if (FFlat || IsThemeApplied()) DrawBorder();
}

void TCustomElEdit::Loaded() {
  THueXPThemedControl::Loaded();
  UpdateScrollBars();
  // If the window does not exist yet, CreateWnd does the same sizing when it is created.
  if (HandleAllocated()) {
    AdjustHeight();
    SetEditRect(ClientRect());
  }
}
