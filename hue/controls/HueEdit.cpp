// TCustomElEdit: the Unicode edit's properties, caret, selection, keyboard, mouse, clipboard, undo
// and painting over its text model.
#include "hue/controls/HueEdit.h"

#include <algorithm>

#include "hue/HueStrUtils.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WinGdi.h"

// Holds the edit's state and turns property, text and selection calls into operations on the line
// model and the undo list, then brings the scroll bars, caret and painting up to date. The caret,
// anchor and selection are display positions (column, display line), and the model converts them
// to character indexes and back. An edit that can rewrap lines therefore keeps an index across the
// change and converts it afterwards. The model calls back through the Host methods. Setters store
// their value before a window exists and guard window work with HandleAllocated, and those that
// change the window's frame or style recreate it.
TCustomElEdit::TCustomElEdit(TComponent* AOwner)
    : THueXPThemedControl(AOwner), FLines(std::make_unique<THueEditStrings>(this)),
      FUndoList(std::make_unique<THueActionList>()), FBackground(std::make_unique<TBitmap>()),
      FImgFormChangeLink(std::make_unique<TImgFormChangeLink>()) {
  TControlStyle style = ControlStyle();
  style.Exclude(csCaptureMouse);
  style.Exclude(csOpaque);
  style.Include(csFixedHeight);
  SetControlStyle(style);
  Ctl3D = true;
  SetBounds(Left(), Top(), 200, 100);
  FBackground->OnChange = [this](TObject*) {
    if (HandleAllocated()) {
      Invalidate();
      Perform(CM_COLORCHANGED, 0, 0);
    }
  };
  SetParentColor(false);
  SetColor(clWindow);
  SetCursor(crIBeam);
  SetTabStop(true);
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  UpdateLineHeight();
  // Looping over the addresses of the two fields lets one body create both bars and store them.
  // The bars are owned by this control as components, so the destructor does not delete them, and
  // Notification clears the pointers when they go.
  for (THueScrollBar** bar : {&FVertBar, &FHorzBar}) {
    *bar = new THueScrollBar(this);
    (*bar)->SetParent(this);
    (*bar)->Ctl3D = false;
    (*bar)->SetTabStop(false);
    (*bar)->SetVisible(false);
    (*bar)->SetThumbMode(etmAuto);
    (*bar)->OnScroll = [this](TObject* Sender, THueScrollCode Code, int& Pos, bool& DoChange) {
      BarScroll(Sender, Code, Pos, DoChange);
    };
  }
  FVertBar->SetKind(sbVertical);
  FVertBar->SetWidth(GetSystemMetrics(SM_CXHTHUMB));
  FHorzBar->SetHeight(GetSystemMetrics(SM_CYVTHUMB));
  // The style objects take the bar pointers, so they can only be made once both bars exist. Their
  // handlers are attached after construction.
  FVertStyles = std::make_unique<THueScrollBarStyles>(FVertBar, this);
  FHorzStyles = std::make_unique<THueScrollBarStyles>(FHorzBar, this);
  FVertStyles->OnChange = [this](TObject* Sender) { StylesChanged(Sender); };
  FHorzStyles->OnChange = [this](TObject* Sender) { StylesChanged(Sender); };
  UpdateScrollBars();
}

TCustomElEdit::~TCustomElEdit() {
  if (FCaretCreated) DestroyCaret();
  // Switching to a null form detaches the change link while it and this control are still whole,
  // so the form cannot call OnChange on a destroyed edit.
  HueSwitchImageForm(this, FImageForm, nullptr, FImgFormChangeLink.get());
  if (FMeasureDC) {
    // GDI does not delete a device context's selected font with it, so the original font goes back
    // in before the context is deleted.
    SelectObject(FMeasureDC, FMeasureOldFont);
    DeleteDC(FMeasureDC);
  }
  // The model calls back into the edit: it goes before the rest of the edit.
  FLines->Edit = nullptr;
}

// ---------------------------------------------------------------------------------
// Text

std::string TCustomElEdit::GetText() const { return WideToAnsi(FLines->JoinLines()); }

void TCustomElEdit::SetText(const std::string& Value) { SetText(AnsiToWide(Value)); }

void TCustomElEdit::SetText(const THueFString& Value) {
  const TComponentState st = ComponentState();
  // While loading, reading or being destroyed, the text goes straight into the model: no case
  // conversion, no emptying of the undo list and no change event.
  if (st.Contains(csLoading) || st.Contains(csReading) || st.Contains(csDestroying)) {
    FLines->SplitIntoLines(Value);
    return;
  }
  // The comparison uses the value as given, before case conversion. With eecUpperCase and the text
  // "ABC", assigning "ABC" returns here, but assigning "abc" goes on and empties the undo list.
  if (Value == GetWideText()) return;
  THueFString text = Value;
  if (FCharCase == eecUpperCase) text = WideUpperCase(text);
  if (FCharCase == eecLowerCase) text = WideLowerCase(text);
  // A programmatic assignment cannot be undone by the edits recorded before it (their
  // positions belong to the old text), so the undo list starts afresh.
  FUndoList->Clear();
  // With a window the text travels as WM_SETTEXT and that message's handler fills the model;
  // without one the model is filled here. NotifyUserChangeOnly, on by default, keeps a windowless
  // assignment from raising OnChange.
  if (HandleAllocated()) {
    SendMessageW(FHandle, WM_SETTEXT, 1, reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    if (!NotifyUserChangeOnly) Change();
    FLines->SplitIntoLines(text);
    if (!NotifyUserChangeOnly) Change();
  }
  UpdateScrollBars();
}

// A null Value empties the text. The undo list goes first because its recorded positions belong to
// the old lines.
void TCustomElEdit::SetLines(const THueWideStrings* Value) {
  FUndoList->Clear();
  FLines->SplitIntoLines(Value ? Value->JoinLines() : THueFString());
}

// Writes the fields directly instead of going through ClearSelection, so going home raises no
// selection event.
void TCustomElEdit::HostCaretHome() {
  FCaretX = FCaretY = 0;
  FAnchor = FSelStartPos = FSelEndPos = POINT{};
  FHasSelection = false;
  FTopLine = 0;
  FHorzOffset = 0;
  if (HandleAllocated()) PlaceCaret();
}

void TCustomElEdit::HostInvalidateText() {
  if (HandleAllocated()) InvalidateRect(FHandle, &FEditRect, FALSE);
}

// ---------------------------------------------------------------------------------
// Properties

void TCustomElEdit::SetMultiline(bool Value) {
  if (FMultiline == Value) return;
  FMultiline = Value;
  // Becoming multi-line gives up bottom alignment, which also lets SetTopMargin work again.
  // Becoming single-line drops the scroll bars, in keeping with SetScrollBars, which forces ssNone
  // there.
  if (Value) {
    FAlignBottom = false;
    FTopMargin = 1;
  } else {
    FScrollBars = ssNone;
  }
  if (!HandleAllocated() || ComponentState().Contains(csLoading)) UpdateScrollBars();
  else RecreateWnd();
  // The model asks HostMultiline when it needs the mode, so the text is joined and split again
  // under the new value. FReloadText is up only for that split, and the model can read it through
  // HostReloadText.
  const THueFString text = GetWideText();
  FReloadText = true;
  FLines->SplitIntoLines(text);
  FReloadText = false;
  SetEditRect(ClientRect());
}

void TCustomElEdit::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  // Wrapped lines are fitted to the edit's width, so an old sideways offset would hide their
  // beginnings. In a single-line edit the flag is stored but does not wrap, since HostWordWrap
  // also needs FMultiline.
  if (Value) FHorzOffset = 0;
  FLines->WrapAll();
  FLines->UpdateStartLines(0);
  UpdateScrollBars();
  if (HandleAllocated()) Invalidate();
}

void TCustomElEdit::SetScrollBars(TScrollStyle Value) {
  // The value is forced before the comparison, so asking a single-line edit for bars is a plain
  // no-op.
  if (!FMultiline) Value = ssNone;
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  // Only the window's own system bars need a new window; the THueScrollBar children are handled by
  // UpdateScrollBars.
  if (HandleAllocated() && !ComponentState().Contains(csLoading) && !FUseCustomScrollBars) RecreateWnd();
  UpdateScrollBars();
  SetEditRect(ClientRect());
}

void TCustomElEdit::SetUseCustomScrollBars(bool Value) {
  if (FUseCustomScrollBars == Value) return;
  FUseCustomScrollBars = Value;
  if (HandleAllocated()) RecreateWnd();
  UpdateScrollBars();
}

void TCustomElEdit::SetPasswordChar(const THueFString& Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  if (HandleAllocated()) Invalidate();
}

// The conversion goes through SetText, so it empties the undo list if the text really changes.
// Going back to eecNormal does not restore the earlier letter case.
void TCustomElEdit::SetCharCase(THueEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  if (Value == eecUpperCase) SetText(WideUpperCase(GetWideText()));
  if (Value == eecLowerCase) SetText(WideLowerCase(GetWideText()));
}

void TCustomElEdit::SetTabSpaces(int Value) {
  // Zero and negative widths are ignored. FTabString must stay in step with FTabSpaces: 8 gives a
  // string of eight spaces. The caret is placed again because text after a tab moves on the
  // screen.
  if (Value <= 0 || Value == FTabSpaces) return;
  FTabSpaces = Value;
  FTabString.assign(static_cast<size_t>(Value), u' ');
  if (HandleAllocated()) {
    PlaceCaret();
    Invalidate();
  }
}

void TCustomElEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  // The property only shows while the edit lacks focus, so a focused edit needs no repaint.
  if (HandleAllocated() && !Focused()) Invalidate();
}

void TCustomElEdit::SetChangeDisabledText(bool Value) {
  if (FChangeDisabledText == Value) return;
  FChangeDisabledText = Value;
  if (HandleAllocated() && !Enabled()) Invalidate();
}

void TCustomElEdit::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  if (!HandleAllocated()) return;
  if (Value) Invalidate();
  else RecreateWnd();
  UpdateScrollBars();
}

void TCustomElEdit::SetActiveBorderType(THueFlatBorderType Value) {
  if (FActiveBorderType == Value) return;
  FActiveBorderType = Value;
  // The active border is on show while the edit has focus or the mouse is over it; otherwise the
  // new type waits for the next drawing. SetInactiveBorderType tests the opposite.
  if (HandleAllocated() && (Focused() || FMouseOver)) DrawBorder();
}

void TCustomElEdit::SetInactiveBorderType(THueFlatBorderType Value) {
  if (FInactiveBorderType == Value) return;
  FInactiveBorderType = Value;
  if (HandleAllocated() && !(Focused() || FMouseOver)) DrawBorder();
}

void TCustomElEdit::SetLineBorderActiveColor(TColor Value) {
  if (FLineBorderActiveColor == Value) return;
  FLineBorderActiveColor = Value;
  if (HandleAllocated() && FFlat && (Focused() || FMouseOver)) Invalidate();
}

void TCustomElEdit::SetLineBorderInactiveColor(TColor Value) {
  if (FLineBorderInactiveColor == Value) return;
  FLineBorderInactiveColor = Value;
  if (HandleAllocated() && FFlat && !(Focused() || FMouseOver)) Invalidate();
}

void TCustomElEdit::SetBorderSides(THueBorderSides Value) {
  if (FBorderSides == Value) return;
  FBorderSides = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomElEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomElEdit::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomElEdit::SetUseBackground(bool Value) {
  if (FUseBackground == Value) return;
  FUseBackground = Value;
  if (HandleAllocated()) RecreateWnd();
  Perform(CM_COLORCHANGED, 0, 0);
}

void TCustomElEdit::SetImageForm(THueImageForm* Value) {
  // A false result ends the call with the window untouched. During destruction the form is still
  // switched, but no window is recreated.
  if (!HueSwitchImageForm(this, FImageForm, Value, FImgFormChangeLink.get())) return;
  if (HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    RecreateWnd();
    Perform(CM_COLORCHANGED, 0, 0);
  }
}

void TCustomElEdit::SetFlatFocusedScrollBars(bool Value) {
  if (FFlatFocusedScrollBars == Value) return;
  FFlatFocusedScrollBars = Value;
  if (HandleAllocated() && Focused() && FMultiline && !FUseCustomScrollBars) DrawBorder();
}

void TCustomElEdit::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // Returning to left alignment does not switch word wrap off again.
  if (Value != taLeftJustify && !FRTLContent) SetWordWrap(true);
  if (HandleAllocated()) {
    Invalidate();
    PlaceCaret();
  }
}

void TCustomElEdit::SetRTLContent(bool Value) {
  if (FRTLContent == Value) return;
  FRTLContent = Value;
  if (HandleAllocated() && !ComponentState().Contains(csLoading)) RecreateWnd();
}

void TCustomElEdit::SetLeftMargin(int Value) {
  if (FLeftMargin == Value) return;
  FLeftMargin = Value;
  if (HandleAllocated()) {
    Invalidate();
    PlaceCaret();
  }
}

void TCustomElEdit::SetRightMargin(int Value) {
  if (FRightMargin == Value) return;
  FRightMargin = Value;
  if (HandleAllocated()) {
    Invalidate();
    PlaceCaret();
  }
}

void TCustomElEdit::SetTopMargin(int Value) {
  // With bottom alignment on, as it is by default, the value is dropped and not remembered:
  // turning FAlignBottom off later does not bring it back.
  if (FTopMargin == Value || FAlignBottom) return;
  FTopMargin = Value;
  if (HandleAllocated()) {
    Invalidate();
    PlaceCaret();
  }
}

void TCustomElEdit::SetAlignBottom(bool Value) {
  if (FAlignBottom == Value) return;
  FAlignBottom = Value;
  // The same rectangle is passed again so that SetTextRect works it out under the new flag.
  SetTextRect(FEditRect);
  if (HandleAllocated()) Invalidate();
}

void TCustomElEdit::SetHint(const std::u16string& Value) { SetWideHint(this, FWideHint, Value); }

void TCustomElEdit::Notification(TComponent* AComponent, TOperation Operation) {
  THueXPThemedControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImageForm) {
    FImageForm = nullptr;
    if (HandleAllocated()) Invalidate();
  }
  if (Operation == opRemove && AComponent == FVertBar) FVertBar = nullptr;
  if (Operation == opRemove && AComponent == FHorzBar) FHorzBar = nullptr;
}

// ---------------------------------------------------------------------------------
// Events

void TCustomElEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomElEdit::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TCustomElEdit::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomElEdit::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

// ---------------------------------------------------------------------------------
// Selection

int TCustomElEdit::GetSelStart() { return FLines->CharIndexOf(FCaretX, FCaretY); }

void TCustomElEdit::SetSelStart(int Index) {
  // This must come before the caret moves and FAnchor is replaced, because ClearSelection
  // collapses the selection to the old anchor.
  if (FHasSelection) ClearSelection();
  int c = 0, l = 0;
  FLines->CharIndexToDisplay(Index, c, l);
  SetCaret(c, l);
  FAnchor = POINT{FCaretX, FCaretY};
}

void TCustomElEdit::SetSelLength(int N) {
  if (N != 0) {
    int c = 0, l = 0;
    // Counting starts at the caret, so call SetSelStart first, which also sets the anchor. From
    // index 3, a length of 4 puts the caret and selection end at index 7. A negative length
    // selects backwards: from 3, -5 gives -2, which is raised to 0, and the selection covers 0 to
    // 3.
    FLines->CharIndexToDisplay(std::max(0, GetSelStart() + N), c, l);
    SetCaret(c, l);
    SetSelectionEnd(c, l);
  } else if (FHasSelection) {
    FHasSelection = false;
    FSelStartPos = FSelEndPos = FAnchor;
    if (HandleAllocated()) Invalidate();
  }
  DoSelectionChange();
}

int TCustomElEdit::GetSelLength() { return static_cast<int>(GetSelText().size()); }

THueFString TCustomElEdit::GetSelText() const {
  if (!FHasSelection) return {};
  return FLines->GetRangeText(FSelStartPos, FSelEndPos);
}

void TCustomElEdit::SetSelText(const THueFString& S) {
  DeleteSelection();
  const POINT start{FCaretX, FCaretY};
  // Kept as a character index because the insertion may rewrap the paragraph and move its start to
  // another display line. The anchor is worked out from it afterwards, and the inserted text ends
  // up selected.
  const int startIndex = FLines->CharIndexOf(start.x, start.y);
  int c = FCaretX, l = FCaretY;
  FUndoList->Lock();
  FLines->InsertText(c, l, S);
  FUndoList->Unlock();
  FLines->CharIndexToDisplay(startIndex, FAnchor.x, FAnchor.y);
  SetCaret(c, l);
  SetSelectionEnd(c, l);
}

void TCustomElEdit::SetSelectionEnd(int X, int Y) {
  const POINT end{X, Y};
  const bool anchorFirst = FAnchor.y < end.y || (FAnchor.y == end.y && FAnchor.x <= end.x);
  FSelStartPos = anchorFirst ? FAnchor : end;
  FSelEndPos = anchorFirst ? end : FAnchor;
  FHasSelection = true;
  if (HandleAllocated()) Invalidate();
}

void TCustomElEdit::ClearSelection() {
  if (!FHasSelection) return;
  // The selection state is settled before the event is raised, so a handler already sees no
  // selection.
  FSelStartPos = FSelEndPos = FAnchor;
  FHasSelection = false;
  DoSelectionChange();
  if (HandleAllocated()) Invalidate();
}

void TCustomElEdit::SelectAll() {
  const int last = std::max(0, FLines->GetDisplayLineCount() - 1);
  const int len = static_cast<int>(FLines->GetDisplayLine(last).size());
  FAnchor = POINT{};
  FCaretY = last;
  FCaretX = len;
  FSelStartPos = POINT{};
  FSelEndPos = POINT{len, last};
  FHasSelection = true;
  if (HandleAllocated()) {
    if (last >= FTopLine && last < FTopLine + FVisibleLines) PlaceCaret();
    else if (FCaretCreated) SetCaretPos(-100, -100);
  }
  DoSelectionChange();
  if (HandleAllocated()) Invalidate();
}

void TCustomElEdit::DeleteSelection() {
  if (!FHasSelection) return;
  const POINT caretBefore{FCaretX, FCaretY};
  const POINT from = FSelStartPos;
  // Taken before the deletion, while the display position is still valid; removing text can rewrap
  // the lines around it.
  const int fromIndex = FLines->CharIndexOf(from.x, from.y);
  const THueFString removed = FLines->DeleteRange(FSelStartPos, FSelEndPos);
  int c = 0, l = 0;
  FLines->CharIndexToDisplay(fromIndex, c, l);
  // The record holds the caret from before the deletion, the place where the text was and the text
  // itself, so Undo can put it back and select it. An empty range leaves no record.
  if (!removed.empty()) FUndoList->AddAction(atDeleteSelection, caretBefore, POINT{c, l}, removed);
  // The anchor has to be set before ClearSelection, which collapses the selection to it.
  FAnchor = POINT{c, l};
  FHasSelection = true;  // so that ClearSelection reports it
  SetCaret(c, l);
  ClearSelection();
}

// Takes back one edit, or a whole group. Records come off newest first, so with group, A, B, group
// the first marker sets inGroup, B and A are undone, and the second marker clears it and ends the
// loop. A continue here jumps to the loop condition, not past it. An empty list ends the loop even
// inside a group.
void TCustomElEdit::Undo() {
  bool inGroup = false, more = false;
  do {
    auto a = FUndoList->PopAction();
    if (!a) break;
    more = false;
    if (a->ActionType == atGroup) {
      inGroup = !inGroup;
      continue;
    }
    // A split marker belongs to the line break recorded after it: it is only consumed,
    // and the undo goes on to the edit before it.
    if (a->ActionType == atLineSplit) {
      more = true;
      continue;
    }
    POINT caret{}, selEnd{};
    // The selection's positions belong to the text before this step, so it is dropped before the
    // model changes.
    FHasSelection = false;
    HueApplyUndo(*FLines, *FUndoList, *a, caret, selEnd);
    FAnchor = caret;
    SetCaret(caret.x, caret.y);
    // Undoing a deletion selects the restored text again, from the caret to selEnd.
    if (a->ActionType == atDeleteSelection) {
      FAnchor = caret;
      SetSelectionEnd(selEnd.x, selEnd.y);
    }
    if (HandleAllocated()) Invalidate();
  } while (inGroup || more);
  // Modified follows the undo list: it turns false once the last record has been taken back.
  Modified = CanUndo();
  if (!NotifyUserChangeOnly) Change();
}

void TCustomElEdit::CutToClipboard() {
  // Sending the message gives this call and a WM_CUT from outside the same path. Without a window
  // nothing happens, as with copy and paste below.
  if (HandleAllocated()) SendMessage(FHandle, WM_CUT, 0, 0);
}

void TCustomElEdit::CopyToClipboard() {
  if (HandleAllocated()) SendMessage(FHandle, WM_COPY, 0, 0);
}

void TCustomElEdit::PasteFromClipboard() {
  if (HandleAllocated()) SendMessage(FHandle, WM_PASTE, 0, 0);
}
