// Input: focus messages, the key table, the mouse buttons (selection, focus, check
// presses, buttons), hot tracking, node popup menus and incremental search.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "grove/GroveTrees.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/Menus.h"

namespace {

constexpr const char* GroveClearanceMessage = "Pending and direct clearance are mutual exclusive!";

// The macros keep the sign, which matters while the mouse is captured: positions left of or above
// the window are negative.
POINT GroveMousePoint(const TMessage& Message) {
  return POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
}

}  // namespace

// Dragging is off unless a handler allows it, the reverse of the expanding and collapsing events.
bool TBaseGroveTree::DoDragAllowed(PGroveNode Node, TColumnIndex Column) {
  bool allowed = false;
  if (OnDragAllowed) OnDragAllowed(this, Node, Column, allowed);
  return allowed;
}

// ---------------------------------------------------------------------------------
// Messages

bool TBaseGroveTree::HandleInputMessage(TMessage& Message) {
  using S = TGroveTreeState;
  const bool ghosted = FOptions->PaintOptions().Contains(toGhostedIfUnfocused);
  switch (Message.Msg) {
    case WM_SETFOCUS:
      TCustomControl::WndProc(Message);
      // With nothing selected and toGhostedIfUnfocused set, gaining the focus does not repaint the
      // tree.
      if (!(SelectedCount() == 0 && ghosted)) Invalidate();
      return true;
    case WM_KILLFOCUS:
      // The panning anchor hands the focus straight back; that is no focus loss.
      if (FPanningWindow && reinterpret_cast<HWND>(Message.WParam) == FPanningWindow) return false;
      // Whatever depends on the keyboard or on a held button ends with the focus: timers, the
      // search text and the pending press states. Otherwise a button released over another window
      // would leave its state set.
      StopWheelPanning();
      KillInputTimers();
      FSearchBuffer.clear();
      FLastSearchNode = nullptr;
      DoStateChange(
          {},
          {S::EditPending, S::IncrementalSearching, S::IncrementalSearchPending, S::LeftButtonDown, S::MiddleButtonDown,
           S::RightButtonDown, S::OLEDragPending, S::Scrolling, S::ScrollPending, S::VCLDragPending});
      TCustomControl::WndProc(Message);
      // Without a selection the focused row is the one place to repaint in this mode.
      // InvalidateNode accepts a null node.
      if (SelectedCount() == 0 && ghosted) InvalidateNode(FFocusedNode);
      else Invalidate();
      return true;
    case CM_HINTSHOW: CMHintShow(Message); return true;
    case CM_HINTSHOWPAUSE: CMHintShowPause(Message); return true;
    // Tab is asked for when FWantTabs is set; otherwise the dialog keeps it for moving between
    // controls.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (FWantTabs ? DLGC_WANTTAB : 0); return true;
    case WM_CANCELMODE:
      KillInputTimers();
      FSearchBuffer.clear();
      FLastSearchNode = nullptr;
      DoStateChange({},
                    {S::ClearPending, S::DrawSelPending, S::DrawSelecting, S::EditPending, S::IncrementalSearching,
                     S::OLEDragPending, S::VCLDragPending});
      TCustomControl::WndProc(Message);
      return true;
    case WM_CONTEXTMENU:
      DoStateChange({}, {S::ClearPending, S::EditPending, S::OLEDragPending, S::VCLDragPending});
      // While ShowNodePopupMenu's state is set, the inherited handling is skipped so that no
      // second menu follows.
      if (!HasState(S::PopupShown)) TCustomControl::WndProc(Message);
      return true;
    case CM_MOUSELEAVE:
      DoStateChange({}, {S::HintShowing});
      // Wheel panning goes on outside the window, so its scrolling states and timer are spared.
      if (!HasState(S::WheelPanning) && !HasState(S::WheelPanPending)) {
        if (HandleAllocated()) KillTimer(FHandle, 4);
        DoStateChange({}, {S::Scrolling, S::ScrollPending});
      }
      if (FHotNode) {
        PGroveNode old = FHotNode;
        // The event runs while FHotNode still names the old node, in the same order as in
        // HandleHotTrack.
        DoHotChange(old, nullptr);
        InvalidateNode(old);
        FHotNode = nullptr;
      }
      TCustomControl::WndProc(Message);
      return true;
    case WM_KEYDOWN:
      TCustomControl::WndProc(Message);
      // The inherited handling goes first and can swallow the key by setting it to 0.
      if (Message.WParam != 0) HandleKeyDown(Message);
      return true;
    case WM_KEYUP:
      if (Message.WParam == VK_SPACE && HasState(S::KeyCheckPending)) {
        DoStateChange({}, {S::KeyCheckPending});
        // Releasing Space applies the new check state if the focus is still on the node that was
        // pressed. Otherwise the node gets its old state back.
        EndCheckPress(FCheckNode == FFocusedNode);
      }
      TCustomControl::WndProc(Message);
      return true;
    case WM_CHAR:
      // HandleKeyDown sets this state for a key that should search. The character it produces then
      // arrives here, and the state is dropped again for the next key.
      if (HasState(S::IncrementalSearchPending)) {
        // The character arrives as a UTF-16 unit already: it is searched as it comes.
        IncrementalSearchStep(static_cast<char16_t>(Message.WParam));
        DoStateChange({}, {S::IncrementalSearchPending});
      }
      TCustomControl::WndProc(Message);
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const bool left = Message.Msg == WM_LBUTTONDOWN;
      // During wheel panning a click just ends it and is not taken as a selection.
      if (HasState(S::WheelPanning) || HasState(S::WheelPanPending)) {
        StopWheelPanning();
        return true;
      }
      DoStateChange({left ? S::LeftButtonDown : S::RightButtonDown});
      TCustomControl::WndProc(Message);
      if (!left && !FOptions->SelectionOptions().Contains(toRightClickSelect)) return true;
      POINT p = GroveMousePoint(Message);
      THitInfo hit;
      GetHitTestInfoAt(p.x, p.y, true, hit);
      HandleMouseDown(Message, hit);
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const bool left = Message.Msg == WM_LBUTTONUP;
      POINT p = GroveMousePoint(Message);
      THitInfo hit;
      // The hit is taken before any handler runs, since those may scroll or change the tree under
      // the mouse.
      GetHitTestInfoAt(p.x, p.y, true, hit);
      if (left) {
        DoStateChange({}, {S::LeftButtonDown});
        HandleMouseUp(Message, hit);
        TCustomControl::WndProc(Message);
        return true;
      }
      // Read before the state is cleared: a menu already shown during this press must not be shown
      // a second time on release.
      const bool popupShown = HasState(S::PopupShown);
      DoStateChange({}, {S::RightButtonDown, S::PopupShown});
      TCustomControl::WndProc(Message);
      // Selection comes first, so the menu opens on a tree that already shows the clicked node
      // selected.
      if (FOptions->SelectionOptions().Contains(toRightClickSelect)) HandleMouseUp(Message, hit);
      if (!PopupMenu() && !popupShown) ShowNodePopupMenu(hit.HitNode, hit.HitColumn, p);
      return true;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: {
      // Wheel panning (started, running or pending) belongs to the panning code; otherwise
      // the middle button may select like the left one.
      const bool down = Message.Msg == WM_MBUTTONDOWN;
      if (down) DoStateChange({S::MiddleButtonDown});
      else if (Message.Msg == WM_MBUTTONUP) DoStateChange({}, {S::MiddleButtonDown});
      const bool panning = HasState(S::WheelPanning) || HasState(S::WheelPanPending);
      const bool startsPanning = Message.Msg != WM_MBUTTONUP && FOptions->MiscOptions().Contains(toWheelPanning) &&
          (FRangeX > ClientWidth() || FRangeY > ClientHeight());
      // Returning false leaves the message to the code that handles panning.
      if (panning || startsPanning) return false;
      TCustomControl::WndProc(Message);
      if (!FOptions->SelectionOptions().Contains(toMiddleClickSelect)) return true;
      POINT p = GroveMousePoint(Message);
      THitInfo hit;
      GetHitTestInfoAt(p.x, p.y, true, hit);
      if (down) HandleMouseDown(Message, hit);
      else if (Message.Msg == WM_MBUTTONUP) HandleMouseUp(Message, hit);
      else HandleMouseDblClick(Message, hit);
      return true;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      if (HasState(S::WheelPanning) || HasState(S::WheelPanPending)) {
        StopWheelPanning();
        return true;
      }
      TCustomControl::WndProc(Message);
      if (Message.Msg == WM_RBUTTONDBLCLK && !FOptions->SelectionOptions().Contains(toRightClickSelect)) return true;
      POINT p = GroveMousePoint(Message);
      THitInfo hit;
      GetHitTestInfoAt(p.x, p.y, true, hit);
      HandleMouseDblClick(Message, hit);
      return true;
    }
    case WM_MOUSEMOVE: {
      if (HasState(S::WheelPanning)) return false;
      POINT p = GroveMousePoint(Message);
      if (HasState(S::DrawSelecting) && HasState(S::Scrolling)) {
        // While auto-scroll runs, its steps move the band to the mouse; a move only says
        // whether scrolling should go on.
        if (AutoScrollAllowed()) StartOrStopAutoScroll(p.x, p.y);
        TCustomControl::WndProc(Message);
        return true;
      }
      if (HasState(S::DrawSelPending) || HasState(S::DrawSelecting)) {
        bool started = false;
        // The band is kept in tree coordinates, so it stays on its rows when the tree scrolls. A
        // mouse at 50 with FOffsetX at -200 gives 250. The limit is the client or the content,
        // whichever is larger.
        FNewSelRect.right = std::clamp<int>(p.x - FOffsetX, 0, std::max(ClientWidth(), FRangeX));
        FNewSelRect.bottom = std::clamp<int>(p.y - FOffsetY, 0, std::max(ClientHeight(), FRangeY));
        // A press turns into a band once the mouse has moved past the system's drag distance in
        // either direction. Smaller movements remain a click.
        if (HasState(S::DrawSelPending) &&
            (std::abs(FNewSelRect.right - FNewSelRect.left) > GetSystemMetrics(SM_CXDRAG) ||
             std::abs(FNewSelRect.bottom - FNewSelRect.top) > GetSystemMetrics(SM_CYDRAG))) {
          // A clearing put off at the press is carried out now, before the band begins to select.
          if (HasState(S::ClearPending)) {
            DoStateChange({}, {S::ClearPending});
            ClearSelection();
          }
          DoStateChange({S::DrawSelecting}, {S::DrawSelPending});
          FFocusedColumn = FHeader->MainColumn();
          started = true;
        }
        // The band's start (focus column, cleared selection) and selection changes repaint
        // every row, other moves only the band's old and new places.
        const RECT oldBand = FOldSelRect;
        const bool changed = HasState(S::DrawSelecting) && HandleDrawSelection();
        if (HasState(S::DrawSelecting)) FOldSelRect = FNewSelRect;
        InvalidateDrawSelection(oldBand, started || changed);
        if (AutoScrollAllowed()) StartOrStopAutoScroll(p.x, p.y);
        TCustomControl::WndProc(Message);
        return true;
      }
      // The drag starts once the threshold is passed, but from the point of the press, so it picks
      // up what was under the mouse then.
      if (HasState(S::OLEDragPending) &&
          (std::abs(p.x - FLastClickPos.x) >= FDragThreshold || std::abs(p.y - FLastClickPos.y) >= FDragThreshold)) {
        DoDragging(FLastClickPos);
        return true;
      }
      HandleHotTrack(p.x, p.y);
      TCustomControl::WndProc(Message);
      return true;
    }
    default: return HandleTreeViewMessage(Message);
  }
}

// ---------------------------------------------------------------------------------
// Check presses

void TBaseGroveTree::StartCheckPress(PGroveNode Node, TGroveTreeState Pending) {
  using S = TGroveTreeState;
  // One press at a time: FCheckNode and FPendingCheckState have room for a single node, and
  // keyboard and mouse share them.
  if (HasState(S::KeyCheckPending) || HasState(S::MouseCheckPending) || (Node->States & nsDisabled)) return;
  // The new state is worked out and offered to the handler at the press, then kept. The node just
  // looks pressed until EndCheckPress applies or drops the change.
  TCheckState next = ComputeNextCheckState(Node->CheckType, Node->CheckState);
  if (!DoChecking(Node, next)) return;
  DoStateChange({Pending});
  FCheckNode = Node;
  FPendingCheckState = next;
  Node->CheckState = PressedCheckState(Node->CheckState);
  RepaintNode(Node);
}

// Ends the press begun by StartCheckPress. Without Apply, taking off the pressed look restores the
// state the node had before. A call with no press running does nothing.
void TBaseGroveTree::EndCheckPress(bool Apply) {
  PGroveNode node = FCheckNode;
  FCheckNode = nullptr;
  if (!node) return;
  // The pressed variant goes first, so ChangeCheckState starts from an ordinary state.
  node->CheckState = UnpressedCheckState(node->CheckState);
  if (Apply) ChangeCheckState(node, FPendingCheckState);
  RepaintNode(node);
}

// ---------------------------------------------------------------------------------
// Keys

// A key press on the tree: the navigation keys move the focus and the selection
// (HandleNavigationKey); the others expand, collapse, edit, check, select all, show the
// menu or help, or start an incremental search.
void TBaseGroveTree::HandleKeyDown(TMessage& Message) {
  using S = TGroveTreeState;
  TOperation operation(this);
  WORD key = static_cast<WORD>(Message.WParam);
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  // A handler can refuse the key here and nothing further happens.
  if (!DoKeyAction(key, shift)) return;
  // Another key pressed while Space is held cancels the check press without applying it.
  if (HasState(S::KeyCheckPending) && key != VK_SPACE) {
    DoStateChange({}, {S::KeyCheckPending});
    EndCheckPress(false);
  }
  const bool searching = HasState(S::IncrementalSearching);
  const bool ctrl = shift.Contains(ssCtrl), hasShift = shift.Contains(ssShift), alt = shift.Contains(ssAlt);
  const bool anyModifier = ctrl || hasShift || alt;

  const bool navigation = key == VK_BACK || key == VK_TAB || key == VK_PRIOR || key == VK_NEXT || key == VK_END ||
      key == VK_HOME || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
  const bool cellKeys = FOptions->SelectionOptions().Contains(toExtendedFocus) && FHeader->UsesColumns();
  // Backspace shortens a running search instead of going to the parent. Tab counts as navigation
  // when cells can take the focus.
  if (navigation && !(key == VK_BACK && searching) && (key != VK_TAB || cellKeys)) {
    HandleNavigationKey(key, shift);
    return;
  }

  const bool busy = searching;
  if (key != VK_MULTIPLY && key != VK_ADD && key != VK_SUBTRACT && key != VK_DIVIDE) {
    // The four characters typed on the main keyboard act as their numeric-pad keys (Ctrl
    // does not change what they type).
    BYTE state[256] = {};
    if (hasShift) state[VK_SHIFT] = 0x80;
    WCHAR typed[2];
    // Translates the key with Shift as its sole modifier. Where Shift+8 types an asterisk, that
    // key becomes VK_MULTIPLY. Keys that give no character or more than one stay as they are.
    if (ToUnicode(key, 0, state, typed, 2, 0) == 1) {
      switch (typed[0]) {
        case u'*': key = VK_MULTIPLY; break;
        case u'+': key = VK_ADD; break;
        case u'-': key = VK_SUBTRACT; break;
        case u'/': key = VK_DIVIDE; break;
        default: break;
      }
    }
  }
  switch (key) {
    // A running selection band has priority: Escape ends it and releases the mouse. Without a band
    // it cancels editing.
    case VK_ESCAPE:
      if (HasState(S::DrawSelPending) || HasState(S::DrawSelecting)) {
        DoStateChange({}, {S::DrawSelPending, S::DrawSelecting});
        if (::GetCapture() == FHandle) ::ReleaseCapture();
        Invalidate();
      } else {
        DoCancelEdit();
      }
      return;
    // If there is no check box to press, Space falls through to the end and can take part in a
    // search.
    case VK_SPACE:
      if (FOptions->MiscOptions().Contains(toCheckSupport) && FFocusedNode && FFocusedNode->CheckType != ctNone) {
        StartCheckPress(FFocusedNode, S::KeyCheckPending);
        return;
      }
      break;
    case 'A':
      // An A without Ctrl, or with Alt, breaks out to the search test below.
      if (ctrl && !alt) {
        SelectAll(true);
        return;
      }
      break;
    case VK_APPS:
      if (FFocusedNode) {
        // At the centre of the node's text, the text no wider than its cell or the client.
        RECT text = GetNodeCellRect(FFocusedNode, FHeader->UsesColumns() ? FFocusedColumn : ColumnNone, true);
        RECT cell = GetNodeCellRect(FFocusedNode, FHeader->UsesColumns() ? FFocusedColumn : ColumnNone, false);
        text.right = std::min({text.right, cell.right, static_cast<LONG>(ClientWidth())});
        ShowNodePopupMenu(FFocusedNode, FFocusedColumn,
                          POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2});
      }
      return;
    case VK_F2:
      if (!anyModifier && FFocusedNode && CanEdit(FFocusedNode, FFocusedColumn)) {
        FEditColumn = FFocusedColumn;
        StartNodeEdit();
      }
      return;
    case VK_F1:
      if (OnGetHelpContext) {
        // The node, then its ancestors, until one names a context. (Controls here carry
        // no help context of their own to fall back on.)
        int context = 0;
        // Climbs from the focused node towards the root and stops at the first context that is not
        // 0.
        for (PGroveNode run = FFocusedNode; run && run != FRoot && context == 0; run = run->Parent)
          context = DoGetHelpContext(run, FFocusedColumn);
        if (context != 0 && Application) Application->HelpContext(context);
      }
      return;
    case VK_MULTIPLY:
      // During a search these operator keys are characters, so they break out to the search test
      // instead of returning.
      if (busy) break;  // typed into the search
      if (FFocusedNode) FullExpand(FFocusedNode);
      return;
    case VK_DIVIDE:
      if (busy) break;
      if (FFocusedNode) FullCollapse(FFocusedNode);
      return;
    case VK_ADD:
      if (busy) break;
      // Ctrl with Shift acts on the whole tree, Ctrl alone on the column widths, and the plain key
      // on the focused node if it is still collapsed. VK_SUBTRACT mirrors this.
      if (ctrl && hasShift) FullExpand();
      else if (ctrl) FHeader->FitColumnsToContent(true);
      else if (FFocusedNode && !(FFocusedNode->States & nsExpanded)) ToggleNode(FFocusedNode);
      return;
    case VK_SUBTRACT:
      if (busy) break;
      if (ctrl && hasShift) FullCollapse();
      else if (ctrl) FHeader->RevertColumnWidths();
      else if (FFocusedNode && (FFocusedNode->States & nsExpanded)) ToggleNode(FFocusedNode);
      return;
    default: break;
  }
  // Marks that a search is wanted; the step itself is made by the WM_CHAR that follows, which
  // knows the character typed.
  if (!ctrl && !alt && key >= 32) DoStateChange({S::IncrementalSearchPending});
  else if (key == VK_BACK && searching) DoStateChange({S::IncrementalSearchPending});
}

// Backspace, Tab (between cells), Page Up/Down, Home/End and the arrows. The focus moves to
// the target row (or cell); without a modifier the selection becomes that row and the row
// becomes the range anchor; with Shift in a multi-selection the range from the old focus
// grows or shrinks; Ctrl scrolls instead where the key has no Ctrl move of its own.
void TBaseGroveTree::HandleNavigationKey(WORD key, TShiftState shift) {
  using S = TGroveTreeState;
  const auto selection = FOptions->SelectionOptions();
  const bool multi = selection.Contains(toMultiSelect);
  const bool gridExtensions = FOptions->MiscOptions().Contains(toGridExtensions);
  const bool ctrl = shift.Contains(ssCtrl), hasShift = shift.Contains(ssShift), alt = shift.Contains(ssAlt);
  const bool anyModifier = ctrl || hasShift || alt;
  const bool extendedFocus = selection.Contains(toExtendedFocus);
  TGroveTreeColumns* columns = FHeader->Columns();
  const bool shiftSelect = hasShift && multi && !HasState(S::Editing);
  // These keys can jump over many rows, so a Shift selection has to treat the whole stretch
  // between old and new focus. The arrows move one row and add or remove it singly.
  bool rangeKey = shiftSelect && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME);
  const bool repaintAll = rangeKey || SelectedCount() > 1;
  // Traced: without a modifier it is true. With Shift in a multi-selection it is false, so the
  // range survives. With Ctrl alone under grid extensions it is true again. Backspace clears in
  // each case, as does a tree without multi-selection.
  const bool clearFirst = !(anyModifier && (!gridExtensions || hasShift) && multi && key != VK_BACK);
  const PGroveNode focused = FFocusedNode;
  PGroveNode oldFocus = focused;
  // A range needs a starting row, so with a modifier and no focus the first shown row stands in.
  if (!oldFocus && anyModifier) oldFocus = GetFirstVisible();
  if (!FRangeAnchor) FRangeAnchor = GetFirstSelected() ? GetFirstSelected() : GetFirst();
  PGroveNode target = focused;
  // Turned off by keys that have done their work by scrolling, toggling or finding no target.
  // Focus, anchor and selection are then left alone.
  bool moves = true;
  // Left and Right move between the cells of the focused row.
  const bool cellArrows = !ctrl && extendedFocus && gridExtensions && FHeader->UsesColumns();
  // Moves one shown column left or right, going on past columns the focus handler refuses. If no
  // column is focused it starts at the first. False means the focus stays where it was.
  auto StepFocusedColumn = [&](bool Right) {
    if (!focused) return false;
    TColumnIndex from = FFocusedColumn < 0 ? columns->FirstVisibleColumn()
        : Right                            ? columns->NextVisibleColumn(FFocusedColumn)
                                           : columns->PreviousVisibleColumn(FFocusedColumn);
    const TColumnIndex found = from < 0 ? ColumnNotFound : AcceptedColumnFrom(focused, from, Right);
    if (found < 0) return false;
    FocusAcceptedCell(focused, found);
    return true;
  };
  switch (key) {
    case VK_BACK:
      // A top-level node has no parent to offer, so the target stays the focused node.
      if (focused && focused->Parent != FRoot) target = focused->Parent;
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (ctrl) {
        // FOffsetY falls as the tree scrolls down, so paging up adds the client height and paging
        // down subtracts it.
        SetOffsetY(FOffsetY + (key == VK_PRIOR ? ClientHeight() : -ClientHeight()));
        moves = false;
      } else if (!focused) {
        target = key == VK_PRIOR ? GetFirstVisible() : GetLastVisible();
      } else {
        // Over shown rows until a client height has been passed.
        int passed = 0;
        PGroveNode run = focused;
        while (true) {
          PGroveNode next = key == VK_PRIOR ? GetPreviousVisible(run) : GetNextVisible(run);
          if (!next) break;
          passed += NodeHeight(next);
          run = next;
          if (passed >= ClientHeight()) break;
        }
        target = run;
      }
      break;
    case VK_TAB: {
      // The next (Shift: previous) accepted cell, over the row's end to the next row.
      PGroveNode node = focused ? focused : (hasShift ? GetLastVisible() : GetFirstVisible());
      TColumnIndex column = focused ? FFocusedColumn : ColumnNone;
      TColumnIndex found = ColumnNotFound;
      while (node) {
        TColumnIndex from;
        // On the focused row the search starts beside the current cell. On each further row it
        // starts at the row's outer column, since column is reset to ColumnNone.
        if (column < 0) from = hasShift ? columns->LastVisibleColumn() : columns->FirstVisibleColumn();
        else from = hasShift ? columns->PreviousVisibleColumn(column) : columns->NextVisibleColumn(column);
        if (from >= 0) found = AcceptedColumnFrom(node, from, !hasShift);
        if (found >= 0) break;
        node = hasShift ? GetPreviousVisible(node) : GetNextVisible(node);
        column = ColumnNone;
      }
      if (found < 0) {
        moves = false;
        break;
      }
      FocusAcceptedCell(node, found);
      // Read back instead of using node, because FocusAcceptedCell may leave the focus where it
      // was.
      target = FFocusedNode;
      break;
    }
    case VK_HOME:
    case VK_END: {
      const bool home = key == VK_HOME;
      target = home ? GetFirstVisible() : GetLastVisible();
      TColumnIndex targetColumn = ColumnNone;
      if (FHeader->UsesColumns()) {
        targetColumn =
            AcceptedColumnFrom(target, home ? columns->FirstVisibleColumn() : columns->LastVisibleColumn(), home);
        // When no column accepts the focus, the key does nothing at all.
        if (targetColumn < 0) {
          moves = false;
          break;
        }
      }
      // Outside grid extensions, Ctrl scrolls to the corner of the tree without moving the focus.
      if (ctrl && !hasShift && !alt && !gridExtensions) {
        if (target) ScrollIntoView(target, false);
        SetOffsetX(home ? 0 : -FRangeX);
        moves = false;
        break;
      }
      // Under grid extensions Home and End stay in the row (Ctrl: the first or last row
      // as well) and move to the first or last cell.
      if (gridExtensions && !ctrl && focused) target = focused;
      if (gridExtensions && targetColumn >= 0 && !selection.Contains(toFullRowSelect)) {
        FocusAcceptedCell(target, targetColumn);
        target = FFocusedNode;
      }
      break;
    }
    case VK_LEFT:
      if (cellArrows) {
        moves = StepFocusedColumn(false);
        break;
      }
      if (ctrl) {
        SetOffsetX(FOffsetX + FIndent);
        moves = false;
      } else if (!focused) {
        target = GetFirstVisible();
      } else if (!anyModifier && (focused->States & nsExpanded) && focused->ChildCount > 0) {
        ToggleNode(focused);
        moves = false;
      } else if (focused->Parent != FRoot) {
        target = focused->Parent;
        if (shiftSelect) {
          // Going to the parent passes the siblings above, so if one is shown the whole stretch is
          // toggled. For a first child just one row is left, and it is dropped when the parent
          // still lies after the anchor, because the range is shrinking.
          if (GetPreviousVisibleSibling(focused)) rangeKey = true;
          else if (CompareNodePositions(target, FRangeAnchor) > 0) RemoveFromSelection(focused);
        }
      }
      break;
    case VK_RIGHT:
      if (cellArrows) {
        moves = StepFocusedColumn(true);
        break;
      }
      if (ctrl) {
        SetOffsetX(FOffsetX - FIndent);
        moves = false;
      } else if (!focused) {
        target = GetFirstVisible();
      } else if (!anyModifier && !(focused->States & nsExpanded) && (focused->States & nsHasChildren)) {
        // Opening the node uses up the key press; another press then moves to the first shown
        // child.
        ToggleNode(focused);
        moves = false;
      } else if (PGroveNode child = GetFirstVisibleChild(focused)) {
        // A child that still lies before the anchor means the focus is moving towards it, so the
        // row being left drops out of the range.
        if (shiftSelect && CompareNodePositions(child, FRangeAnchor) < 0) RemoveFromSelection(focused);
        target = child;
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (ctrl) {
        SetOffsetY(FOffsetY + (key == VK_UP ? FDefaultNodeHeight : -FDefaultNodeHeight));
        moves = false;
        break;
      }
      if (!focused) {
        target = key == VK_UP ? GetLastVisible() : GetFirstVisible();
      } else {
        target = key == VK_UP ? GetPreviousVisible(focused) : GetNextVisible(focused);
        if (!target) {
          // The end of the list: the row is only repainted.
          InvalidateNode(focused);
          moves = false;
        } else if (shiftSelect) {
          // Moving towards the anchor shrinks the range. With the anchor on row 3 and the focus on
          // row 5, Shift+Up removes row 5. On row 3 itself the side is 0, so row 3 stays and row 2
          // is added.
          const int side = CompareNodePositions(focused, FRangeAnchor);
          if ((key == VK_UP && side > 0) || (key == VK_DOWN && side < 0)) RemoveFromSelection(focused);
        }
      }
      if (FFocusedColumn < 0 && FHeader->UsesColumns()) FFocusedColumn = FHeader->MainColumn();
      break;
    default: break;
  }
  if (!moves) return;
  if (target && target != focused) SetFocusedNode(target);
  // Compared with the actual focus rather than the target, because a handler may have refused the
  // move.
  const bool moved = FFocusedNode != focused;
  bool cleared = false;
  // If the focus stayed put and one node is selected, clearing and selecting it again would just
  // cause needless change events.
  if (clearFirst && !(!moved && SelectedCount() == 1)) {
    ClearSelection();
    cleared = true;
  }
  // The anchor follows the focus on plain moves. With Shift held it must stay, since the range is
  // measured from it.
  if (!anyModifier && FFocusedNode) {
    FRangeAnchor = FFocusedNode;
    FLastSelectionLevel = static_cast<int>(GetNodeLevel(FFocusedNode));
  }
  if (rangeKey && FFocusedNode && oldFocus) ToggleRange(oldFocus, FFocusedNode);
  if (FFocusedNode && (cleared || moved)) AddToSelection(FFocusedNode);
  if (repaintAll) Invalidate();
}

// ---------------------------------------------------------------------------------
// Mouse

void TBaseGroveTree::HandleMouseDown(TMessage& Message, THitInfo& HitInfo) {
  using S = TGroveTreeState;
  TOperation operation(this);
  // This timer is the edit delay started by HandleMouseUp; a new press before it runs out calls
  // the edit off.
  if (HandleAllocated()) KillTimer(FHandle, 2);
  DoStateChange({}, {S::EditPending});
  // A press elsewhere applies a running edit.
  if (HasState(S::Editing)) DoEndEdit();
  // Taken before SetFocus, as the test for the slow second click needs the state from before this
  // press.
  const bool hadFocus = Focused();
  const PGroveNode focusedBefore = FFocusedNode;
  const TColumnIndex columnBefore = FFocusedColumn;
  if (!Focused() && CanFocus()) SetFocus();

  const auto selection = FOptions->SelectionOptions();
  const auto misc = FOptions->MiscOptions();
  const bool multi = selection.Contains(toMultiSelect);
  const bool fullRowSelect = selection.Contains(toFullRowSelect);
  const bool gridExtensions = misc.Contains(toGridExtensions);
  const bool fullRowDrag = misc.Contains(toFullRowDrag);
  const std::uint16_t bits = HitInfo.HitPositions;
  PGroveNode node = HitInfo.HitNode;
  const TColumnIndex main = FHeader->MainColumn();

  // Remembered so that HandleMouseUp and HandleMouseDblClick can tell whether the mouse is still
  // over the same column.
  FHeader->Columns()->SetClickedColumn(HitInfo.HitColumn);
  TColumnIndex newColumn = FFocusedColumn;
  // The focused column changes for clicks on the label, or anywhere in the row under the two row
  // options. Without toExtendedFocus it is the main column.
  if ((bits & hpOnItemLabel) || fullRowSelect || gridExtensions)
    newColumn = selection.Contains(toExtendedFocus) ? HitInfo.HitColumn : main;
  if (newColumn < 0 && FHeader->UsesColumns()) newColumn = main;

  TShiftState shift = KeysToShiftState(static_cast<WORD>(Message.WParam));
  // The message's key flags do not contain Alt, so it is read from the keyboard. It is then kept
  // out of shift, and added back just for the selection band.
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  const bool alt = shift.Contains(ssAlt);
  shift.Exclude(ssAlt);
  const bool noModifier = !shift.Contains(ssShift) && !shift.Contains(ssCtrl);
  // Alt turns both kinds of hit off, so an Alt press on a label can start a selection band instead
  // of selecting the node. A full-row hit is a press elsewhere in the row, apart from its button
  // and check box.
  const bool cellHit = !alt && (bits & (hpOnItemLabel | hpOnNormalIcon));
  const bool fullRowHit =
      !alt && !cellHit && node && !(bits & (hpOnItemButton | hpOnItemCheckbox)) && (fullRowSelect || gridExtensions);
  const bool nodeSelected = (cellHit || fullRowHit) && Selected(node);
  bool autoDrag = false;
  if (node) autoDrag = DoDragAllowed(node, HitInfo.HitColumn) && !fullRowHit;

  // The expand button and the check box end the handling here, so using them changes neither focus
  // nor selection.
  if (node && (bits & hpOnItemButton) && (node->States & nsHasChildren)) {
    ToggleNode(node);
    return;
  }
  if (node && (bits & hpOnItemCheckbox)) {
    StartCheckPress(node, S::MouseCheckPending);
    return;
  }
  if ((FRoot->ChildCount > 0 && noModifier) || SelectedCount() == 0) {
    PGroveNode levelNode = node ? node : GetLastVisible();
    FLastSelectionLevel = levelNode ? static_cast<int>(GetNodeLevel(levelNode)) : -1;
  }
  // Pressing a node that is already selected may be the start of dragging the whole selection.
  // Clearing the others therefore waits for HandleMouseUp, or for a band to begin.
  if (multi && noModifier && cellHit && autoDrag && nodeSelected) DoStateChange({S::ClearPending});

  const bool rightOverMenu =
      Message.Msg == WM_RBUTTONDOWN && node && HasPopupMenu(node, HitInfo.HitColumn, GroveMousePoint(Message));
  const bool hit = cellHit || fullRowHit;
  // The selection is cleared now for a plain press on empty space, or on a node that is not
  // selected or can neither be dragged nor show a menu. A right click on a selected node with a
  // menu thus keeps the selection the menu is meant for.
  if ((!hit && !fullRowDrag && multi && noModifier) ||
      (hit && (!Selected(node) || !(autoDrag || rightOverMenu)) && (noModifier || !multi))) {
    Assert(!HasState(S::ClearPending), GroveClearanceMessage);
    // The clicked node stays selected, so the internal calls are used, and the change is reported
    // once, and only if other nodes lost their selection.
    if (nodeSelected || (alt && HitInfo.HitColumn == main && node)) {
      const bool many = SelectedCount() > 1;
      InternalClearSelection();
      InternalAddToSelection(node, true);
      if (many) {
        Invalidate();
        Change(nullptr);
      }
    } else {
      ClearSelection();
    }
  }

  if (!selection.Contains(toDisableDrawSelection) && multi && !fullRowDrag && !cellHit) {
    ::SetCapture(FHandle);
    // The press may become a band; WM_MOUSEMOVE decides that by distance. Both rectangles start as
    // a single point in tree coordinates, so the first move has a valid old band. Without a
    // full-row hit there is no node to focus, and the handling ends.
    DoStateChange({S::DrawSelPending});
    FDrawSelShiftState = shift;
    if (alt) FDrawSelShiftState.Include(ssAlt);
    POINT p = GroveMousePoint(Message);
    FNewSelRect = RECT{p.x - FOffsetX, p.y - FOffsetY, p.x - FOffsetX, p.y - FOffsetY};
    FOldSelRect = FNewSelRect;
    if (!fullRowHit) return;
  }

  // The point from which WM_MOUSEMOVE measures the drag distance.
  FLastClickPos = GroveMousePoint(Message);
  // A handler that refuses the focus also keeps the node from being selected by this click.
  if (hit && DoFocusChanging(FFocusedNode, node, FFocusedColumn, newColumn)) {
    if (newColumn != FFocusedColumn) {
      FFocusedColumn = newColumn;
      Invalidate();
    }
    // HandleClickSelection needs the node focused before this click, and the next line overwrites
    // it.
    PGroveNode lastFocused = FFocusedNode;
    ChangeFocusedNode(node, false);
    if (!multi || noModifier) {
      // Clicks with a modifier leave the anchor alone, so several Shift clicks in a row extend
      // from the same node.
      if (noModifier) FRangeAnchor = node;
      if (!Selected(node)) {
        AddToSelection(node);
        InvalidateNode(node);
      }
    } else {
      HandleClickSelection(lastFocused, node, shift, autoDrag);
    }
    DoFocusChanged(FFocusedNode, FFocusedColumn);
  }
  // The slow second click: a plain press on the label of the node that was already focused
  // and selected waits for the release, which starts the edit delay.
  if (Message.Msg == WM_LBUTTONDOWN && noModifier && !alt && hadFocus && node && node == focusedBefore &&
      nodeSelected && FFocusedColumn == columnBefore && FFocusedNode == node &&
      ((bits & hpOnItemLabel) || (gridExtensions && (bits & hpOnItem))))
    DoStateChange({S::EditPending});
  // The drag itself starts once the mouse moves far enough (drag and drop).
  if (autoDrag && !HasState(S::OLEDragPending) && !HasState(S::OLEDragging)) {
    if (FDragType == dtOLE) BeginDrag(false);
    else DoStateChange({S::VCLDragPending});
  }
}

void TBaseGroveTree::HandleMouseUp(TMessage& Message, const THitInfo& HitInfo) {
  using S = TGroveTreeState;
  TOperation operation(this);
  if (HandleAllocated() && ::GetCapture() == FHandle) ::ReleaseCapture();
  if (HasState(S::DrawSelPending) || HasState(S::DrawSelecting)) {
    // Dropping ToggleFocusedSelection as well keeps the block below from changing the focused node
    // after a band.
    DoStateChange({}, {S::DrawSelPending, S::DrawSelecting, S::ToggleFocusedSelection});
    Invalidate();
  }
  // Still set, so no drag or band came of the press. The clearing put off there is done now, and
  // the focused node is kept if it was selected.
  if (HasState(S::ClearPending)) {
    const bool wasSelected = Selected(FFocusedNode);
    DoStateChange({}, {S::ClearPending});
    ClearSelection();
    if (wasSelected) AddToSelection(FFocusedNode);
    Invalidate();
  }
  if (HasState(S::ToggleFocusedSelection) && FFocusedNode && HitInfo.HitNode == FFocusedNode) {
    if (Selected(FFocusedNode)) RemoveFromSelection(FFocusedNode);
    else AddToSelection(FFocusedNode);
    InvalidateNode(FFocusedNode);
  }
  bool editWaits = false;
  // The release must come on the same node, and that cell must be editable. Editing then waits for
  // the delay, so that a double click can still call it off.
  if (HasState(S::EditPending) && Message.Msg == WM_LBUTTONUP && FFocusedNode && HitInfo.HitNode == FFocusedNode &&
      (HitInfo.HitPositions & hpOnItem) && CanEdit(FFocusedNode, HitInfo.HitColumn) && HandleAllocated()) {
    FEditColumn = FFocusedColumn;
    SetTimer(FHandle, 2, static_cast<UINT>(std::max(FEditDelay, 0)), nullptr);
    editWaits = true;
  }
  DoStateChange({},
                {S::ToggleFocusedSelection, S::ClearPending, S::DrawSelPending, S::OLEDragging, S::OLEDragPending,
                 S::VCLDragPending, S::Scrolling, S::ScrollPending});
  // While the edit timer runs, its state has to survive the general reset above.
  if (!editWaits) DoStateChange({}, {S::EditPending});
  if (HandleAllocated()) KillTimer(FHandle, 4);
  if (HasState(S::MouseCheckPending)) {
    DoStateChange({}, {S::MouseCheckPending});
    // Letting go of the button away from the pressed check box takes the press back.
    EndCheckPress(HitInfo.HitNode && HitInfo.HitNode == FCheckNode);
  }
  // Pressed and released over the same column: a column click.
  const TColumnIndex clicked = FHeader->Columns()->ClickedColumn();
  if (clicked >= 0 && clicked == HitInfo.HitColumn)
    DoColumnClick(clicked, KeysToShiftState(static_cast<WORD>(Message.WParam)));
}

void TBaseGroveTree::HandleMouseDblClick(TMessage& Message, const THitInfo& HitInfo) {
  TOperation operation(this);
  if (HandleAllocated()) KillTimer(FHandle, 2);
  DoStateChange({}, {TGroveTreeState::EditPending});
  // A running edit is applied before the second click acts on the tree.
  if (HasState(TGroveTreeState::Editing)) DoEndEdit();
  if (HitInfo.HitColumn == FHeader->Columns()->ClickedColumn())
    DoColumnDblClick(HitInfo.HitColumn, KeysToShiftState(static_cast<WORD>(Message.WParam)));
  PGroveNode node = HitInfo.HitNode;
  if (!node) return;
  const std::uint16_t bits = HitInfo.HitPositions;
  // Windows sends the double-click message in place of the second press. It must count as one, or
  // every other quick click on a check box would be lost.
  if (bits & hpOnItemCheckbox) {
    StartCheckPress(node, TGroveTreeState::MouseCheckPending);
    return;
  }
  const bool toggleOnDbl = FOptions->MiscOptions().Contains(toToggleOnDblClick);
  const bool onContent = (bits & (hpOnItemButton | hpOnItemLabel | hpOnNormalIcon | hpOnStateIcon)) ||
      (FOptions->SelectionOptions().Contains(toFullRowSelect) && (bits & hpOnItem));
  // The expand button reacts to the second click without any option, for the same reason. Other
  // parts of the node need toToggleOnDblClick.
  if (((bits & hpOnItemButton) || (toggleOnDbl && onContent)) && (node->States & nsHasChildren)) ToggleNode(node);
}

void TBaseGroveTree::HandleHotTrack(int X, int Y) {
  THitInfo hit;
  GetHitTestInfoAt(X, Y, true, hit);
  PGroveNode node = hit.HitNode;
  // A node counts as hot over its label or check box, or over its whole row under toFullRowSelect.
  // Elsewhere the hot node becomes null.
  const bool counts = node &&
      ((hit.HitPositions & (hpOnItemLabel | hpOnItemCheckbox)) ||
       (FOptions->SelectionOptions().Contains(toFullRowSelect) && (hit.HitPositions & hpOnItem)));
  if (!counts) node = nullptr;
  if (node == FHotNode) return;
  PGroveNode old = FHotNode;
  // The event runs before FHotNode changes, so a handler still finds the old node there.
  DoHotChange(old, node);
  FHotNode = node;
  // The repaint is skipped when neither option could make the hot state visible.
  if (FOptions->PaintOptions().Contains(toHotTrack) || FOptions->MiscOptions().Contains(toCheckSupport)) {
    InvalidateNode(old);
    InvalidateNode(node);
  }
}

bool TBaseGroveTree::HasPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) {
  // The control's own menu is tested first, so the event is asked just when there is none.
  return PopupMenu() || DoGetPopupMenu(Node, Column, Position);
}

bool TBaseGroveTree::ShowNodePopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) {
  TPopupMenu* menu = DoGetPopupMenu(Node, Column, Position);
  if (!menu) return false;
  // Set before the menu opens, so that WM_CONTEXTMENU and a right button release during this press
  // see that one is up.
  DoStateChange({TGroveTreeState::PopupShown});
  if (HandleAllocated()) KillTimer(FHandle, 2);
  menu->SetPopupComponent(this);
  // Position is in client coordinates, whereas the menu wants screen coordinates.
  POINT screen = Position;
  ::ClientToScreen(FHandle, &screen);
  menu->Popup(screen.x, screen.y);
  return true;
}

// ---------------------------------------------------------------------------------
// Incremental search

void TBaseGroveTree::IncrementalSearchStep(char16_t Char) {
  TOperation operation(this);
  // The timeout is stopped here and started afresh at the end, so it counts from the latest key
  // and not from the first.
  if (HandleAllocated()) KillTimer(FHandle, 7);
  if (FIncrementalSearch == isNone) return;
  if (Char != 0) {
    DoStateChange({TGroveTreeState::IncrementalSearching});
    const bool back = Char == 8;
    // Backspace needs at least two characters, since an empty text could not be searched for. With
    // one or none left it just restarts the timeout.
    if (!back || FSearchBuffer.size() > 1) {
      PGroveNode start = FSearchStart == ssLastHit ? FLastSearchNode
          : FSearchStart == ssFocusedNode          ? FFocusedNode
                                                   : nullptr;
      // A start node outside the set this mode walks through is dropped, and the search begins at
      // the first or last node of that set.
      if (start && FIncrementalSearch == isInitializedOnly && !(start->States & nsInitialized)) start = nullptr;
      if (start && FIncrementalSearch == isVisibleOnly && !IsFullyVisible(start)) start = nullptr;
      // Backspace turns the direction round, so that it tends to lead back to the earlier match.
      const bool forward = (FSearchDirection == sdForward) != back;
      // One step in the chosen direction and node set. It wraps from the end to the beginning and
      // back, so it yields null just when the set is empty.
      auto step = [&](PGroveNode Node) -> PGroveNode {
        PGroveNode next;
        switch (FIncrementalSearch) {
          case isInitializedOnly:
            next = forward ? GetNextWithoutInit(Node) : GetPreviousNoInit(Node);
            return next ? next : (forward ? GetFirstNoInit() : GetLastNoInit());
          case isVisibleOnly:
            next = forward ? GetNextVisible(Node) : GetPreviousVisible(Node);
            return next ? next : (forward ? GetFirstVisible() : GetLastVisible());
          default:
            next = forward ? GetNext(Node) : GetPrevious(Node);
            return next ? next : (forward ? GetFirst() : GetLast());
        }
      };
      std::u16string text;
      // A fresh search and a Backspace begin beside the start node. When the text grows, the start
      // node is tested first, as it may match the longer text too.
      bool skipStart = FSearchBuffer.empty() || !start || back;
      if (back) {
        text = FSearchBuffer.substr(0, FSearchBuffer.size() - 1);
      } else if (FSearchBuffer.size() == 1 && FSearchBuffer[0] == Char) {
        // A repeated letter: the doubled text when the start node has it, otherwise the
        // next node starting with the letter.
        text = FSearchBuffer + Char;
        // A result of 0 is a match. With "a" in the buffer and another "a" typed, a start node
        // matching "aa" extends the text; otherwise the text stays "a" and the search moves on.
        if (!(start && DoIncrementalSearch(start, text) == 0)) {
          text = FSearchBuffer;
          skipStart = true;
        }
      } else {
        text = FSearchBuffer + Char;
      }
      PGroveNode first = start
          ? (skipStart ? step(start) : start)
          : (FIncrementalSearch == isVisibleOnly           ? (forward ? GetFirstVisible() : GetLastVisible())
                 : FIncrementalSearch == isInitializedOnly ? (forward ? GetFirstNoInit() : GetLastNoInit())
                                                           : (forward ? GetFirst() : GetLast()));
      PGroveNode found = nullptr;
      for (PGroveNode run = first; run;) {
        if (DoIncrementalSearch(run, text) == 0) {
          found = run;
          break;
        }
        run = step(run);
        // Back at the first node means one full round without a match. A skipped start node is the
        // last one tried.
        if (run == first) break;
      }
      if (found) {
        ClearSelection();
        // The text is stored on a match only, so a mistyped character is dropped and the next one
        // continues from the last good text.
        FSearchBuffer = text;
        FLastSearchNode = found;
        SetFocusedNode(found);
        SetSelected(found, true);
      } else {
        MessageBeep(0);
      }
    }
  }
  if (HandleAllocated()) SetTimer(FHandle, 7, static_cast<UINT>(FSearchTimeout), nullptr);
}

// ---------------------------------------------------------------------------------
// Tree-view messages

void TBaseGroveTree::PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& HintText) {
  (void)Node;
  (void)Column;
  // No text is offered here, so TVM_GETITEMA returns an empty string unless this is replaced.
  HintText.clear();
}

// Answers some of the standard tree-view messages, with node pointers serving as item handles.
// False means the message was not handled.
bool TBaseGroveTree::HandleTreeViewMessage(TMessage& Message) {
  switch (Message.Msg) {
    case TVM_GETITEMRECT: {
      // The rectangle's first bytes name the item on entry.
      auto* rect = reinterpret_cast<RECT*>(Message.LParam);
      PGroveNode node = nullptr;
      std::memcpy(&node, rect, sizeof node);
      Message.Result = 0;
      if (!node || node == FRoot) return true;
      // Initialisation can change the node's flags, so it comes before visibility is tested.
      if (!(node->States & nsInitialized)) InitializeNode(node);
      Message.Result = (node->States & nsVisible) ? 1 : 0;
      // For a hidden node the caller's rectangle is left as it came and the result is 0.
      if (Message.Result) *rect = GetNodeCellRect(node, ColumnNone, Message.WParam != 0);
      return true;
    }
    case TVM_GETNEXTITEM: {
      auto node = reinterpret_cast<PGroveNode>(Message.LParam);
      if (node == FRoot) node = nullptr;
      PGroveNode result = nullptr;
      switch (Message.WParam) {
        case TVGN_ROOT: result = GetFirst(); break;
        case TVGN_NEXT: result = node ? GetNextSibling(node) : nullptr; break;
        case TVGN_PREVIOUS: result = node ? GetPreviousSibling(node) : nullptr; break;
        // The hidden root is not given out: a top-level node reports no parent.
        case TVGN_PARENT: result = node && node->Parent != FRoot ? node->Parent : nullptr; break;
        case TVGN_CHILD: result = node ? GetFirstChild(node) : nullptr; break;
        case TVGN_FIRSTVISIBLE: result = GetFirstVisible(); break;
        case TVGN_NEXTVISIBLE: result = node ? GetNextVisible(node) : nullptr; break;
        case TVGN_PREVIOUSVISIBLE: result = node ? GetPreviousVisible(node) : nullptr; break;
        case TVGN_DROPHILITE: result = FDropTargetNode; break;
        case TVGN_CARET: result = FFocusedNode; break;
        case TVGN_LASTVISIBLE: result = GetLastVisible(); break;
        default: break;
      }
      Message.Result = reinterpret_cast<LRESULT>(result);
      return true;
    }
    case TVM_GETITEMA: {
      auto* item = reinterpret_cast<TVITEMA*>(Message.LParam);
      Message.Result = 0;
      // Without a valid handle in the structure the answer is 0, and nothing is filled in.
      if (!item || !(item->mask & TVIF_HANDLE) || !item->hItem) return true;
      auto node = reinterpret_cast<PGroveNode>(item->hItem);
      Message.Result = 1;
      bool ghosted = false;
      if (item->mask & TVIF_CHILDREN) item->cChildren = static_cast<int>(node->ChildCount);
      if (item->mask & TVIF_IMAGE) item->iImage = GetNodeImageIndex(node, ikNormal, ColumnNone, ghosted);
      if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = GetNodeImageIndex(node, ikSelected, ColumnNone, ghosted);
      if (item->mask & TVIF_STATE) {
        item->stateMask = 0xFF2F;
        UINT state = 0;
        if (node == FFocusedNode) state |= TVIS_FOCUSED;
        if (node->States & nsSelected) state |= TVIS_SELECTED;
        if (node->States & nsCutOrCopy) state |= TVIS_CUT;
        if (node == FDropTargetNode) state |= TVIS_DROPHILITED;
        if (node->States & nsExpanded) state |= TVIS_EXPANDED;
        // Image indexes are stored one higher in four bits each, so that 0 can mean no image.
        // State image 2 becomes 3 in bits 12 to 15, and an index of -1 becomes 0. The overlay uses
        // bits 8 to 11 in the same way.
        state |= static_cast<UINT>((GetNodeImageIndex(node, ikState, ColumnNone, ghosted) + 1) & 0xF) << 12;
        state |= static_cast<UINT>((GetNodeImageIndex(node, ikOverlay, ColumnNone, ghosted) + 1) & 0xF) << 8;
        item->state = state;
      }
      if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::u16string hint;
        PrepareHintData(node, ColumnNone, hint);
        const std::string text = typinfo::WideToUtf8(hint);
        // Cut to the buffer at a character boundary: never inside a UTF-8 sequence.
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // The length is at most cchTextMax - 1, which leaves room for the terminating zero: a
        // buffer of 10 takes up to 9 bytes.
        std::memcpy(item->pszText, text.data(), n);
        item->pszText[n] = '\0';
      }
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------------------------
// Moving the focus between cells

TColumnIndex TBaseGroveTree::AcceptedColumnFrom(PGroveNode Node, TColumnIndex Column, bool Forward) {
  // Tries Column itself first and then its shown neighbours in the given direction. The focus
  // handler is asked about each candidate, so it may run several times for one key. A negative
  // Column gives ColumnNotFound straight away.
  TGroveTreeColumns* columns = FHeader->Columns();
  for (TColumnIndex c = Column; c >= 0; c = Forward ? columns->NextVisibleColumn(c) : columns->PreviousVisibleColumn(c))
    if (DoFocusChanging(FFocusedNode, Node, FFocusedColumn, c)) return c;
  return ColumnNotFound;
}

// Moves the focus to a cell that AcceptedColumnFrom has found. The handler is not asked again
// here, so callers must have done that.
void TBaseGroveTree::FocusAcceptedCell(PGroveNode Node, TColumnIndex Column) {
  if (!Node) return;
  const PGroveNode oldNode = FFocusedNode;
  const TColumnIndex oldColumn = FFocusedColumn;
  if (Column != oldColumn) {
    // The edit belongs to the old cell, so it is cancelled before the column changes.
    DoCancelEdit();
    FFocusedColumn = Column;
  }
  ChangeFocusedNode(Node, false);
  if (FFocusedNode != Node) {
    // An edit that would not end keeps the focus where it was.
    FFocusedColumn = oldColumn;
    return;
  }
  // The node already had the focus and just the column is new, so the cell is scrolled into view
  // and the row repainted here.
  if (Node == oldNode && Column != oldColumn) {
    if (HandleAllocated())
      ScrollIntoView(Node, FOptions->SelectionOptions().Contains(toCenterScrollIntoView),
                     !FOptions->AutoOptions().Contains(toDisableAutoscrollOnFocus));
    InvalidateNode(Node);
  }
  // One notification covers a new node, a new column or both; arriving at the same cell gives
  // none.
  if (Node != oldNode || Column != oldColumn) DoFocusChanged(Node, FFocusedColumn);
}
