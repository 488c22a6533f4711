// Focus (node and column, with veto) and check boxes: types, states, the pressed look
// and tri-state propagation between parents and children, radio siblings.
#include "grove/GroveTrees.h"

// ---------------------------------------------------------------------------------
// Focus

void TBaseGroveTree::ChangeFocusedNode(PGroveNode Node, bool Ask) {
  // The root counts as "no node" here, so passing FRoot takes the focus away. Ask only governs the
  // DoFocusChanging question; a running edit can refuse the move either way. DoFocusChanged is
  // left to SetFocusedNode, which compares the focus before and after this call.
  TOperation operation(this);
  if (Node == FRoot) Node = nullptr;
  const auto autoOptions = FOptions->AutoOptions();
  // An edit still running on the old node ends first; a refusal keeps the focus where it is.
  if (Node != FFocusedNode && (HasState(TGroveTreeState::Editing) || HasState(TGroveTreeState::EditPending)) &&
      !DoEndEdit())
    return;
  // The same column is passed twice because just the node moves. A veto leaves FFocusedNode as it
  // was, and the steps below then run for the old node.
  if (Node != FFocusedNode && (!Ask || DoFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn))) {
    PGroveNode old = FFocusedNode;
    if (old) {
      // Moving to a sibling folds the node left behind.
      if (autoOptions.Contains(toAutoExpand) && (old->States & nsExpanded) && Node && Node->Parent == old->Parent)
        ToggleNode(old);
      else InvalidateNode(old);
    }
    FFocusedNode = Node;
  }
  if (FFocusedNode) {
    // With columns in use, a focused node needs a column to go with it, so a negative index
    // becomes 0.
    if (FHeader->UsesColumns() && FFocusedColumn < 0) FFocusedColumn = 0;
    if (autoOptions.Contains(toAutoExpand) && !(FFocusedNode->States & nsExpanded) &&
        (FFocusedNode->States & nsHasChildren))
      ToggleNode(FFocusedNode);
    InvalidateNode(FFocusedNode);
    if (FUpdateCount == 0 && HandleAllocated()) {
      // Centring is suppressed while a mouse button is held, so the row does not jump away under
      // the pointer in the middle of a click.
      const bool buttonDown = HasState(TGroveTreeState::LeftButtonDown) ||
          HasState(TGroveTreeState::MiddleButtonDown) || HasState(TGroveTreeState::RightButtonDown);
      ScrollIntoView(FFocusedNode, FOptions->SelectionOptions().Contains(toCenterScrollIntoView) && !buttonDown,
                     !autoOptions.Contains(toDisableAutoscrollOnFocus));
    }
  }
  // An empty selection leaves no range to extend, so the anchor starts over, also after a refused
  // change.
  if (SelectedCount() == 0) ResetRangeAnchor();
}

void TBaseGroveTree::SetFocusedNode(PGroveNode Node) {
  TOperation operation(this);
  PGroveNode old = FFocusedNode;
  ChangeFocusedNode(Node, true);
  // Reported when the focus really landed on Node and was elsewhere before; a veto or a repeated
  // call stays silent.
  if (FFocusedNode == Node && Node != old) DoFocusChanged(Node, FFocusedColumn);
}

void TBaseGroveTree::SetFocusedColumn(TColumnIndex Column) {
  if (Column == FFocusedColumn) return;
  TOperation operation(this);
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Column)) return;
  // Cancelled after the veto has passed, so a refused column change leaves a running edit alone.
  DoCancelEdit();
  FFocusedColumn = Column;
  if (FFocusedNode && HandleAllocated()) {
    ScrollIntoView(FFocusedNode, FOptions->SelectionOptions().Contains(toCenterScrollIntoView),
                   !FOptions->AutoOptions().Contains(toDisableAutoscrollOnFocus));
    InvalidateNode(FFocusedNode);
  }
  DoFocusChanged(FFocusedNode, FFocusedColumn);
}

// The column moves first, so the DoFocusChanged sent by SetFocusedNode already carries the new
// one. If the node is then refused, the column field goes back to its old value.
void TBaseGroveTree::SetFocusedNodeAndColumn(PGroveNode Node, TColumnIndex Column) {
  TOperation operation(this);
  const TColumnIndex oldColumn = FFocusedColumn;
  SetFocusedColumn(Column);
  SetFocusedNode(Node);
  if (FFocusedNode == (Node == FRoot ? nullptr : Node)) DoCancelEdit();
  else FFocusedColumn = oldColumn;
}

// ---------------------------------------------------------------------------------
// Check boxes

namespace {

// Radio buttons and plain buttons are not counted in a parent's summary and do not follow the
// parent's state.
bool TakesTristate(TCheckType Type) { return Type == ctTriStateCheckBox || Type == ctCheckBox; }

}  // namespace

// The table is indexed by the numeric value of State, so its order is tied to TCheckState: values
// 2 and 3 both give csCheckedPressed. A state added to the enum needs an entry here and in
// UnpressedCheckState, since a value past 5 would read beyond the table.
TCheckState TBaseGroveTree::PressedCheckState(TCheckState State) {
  static constexpr TCheckState pressed[] = {csUncheckedPressed, csUncheckedPressed, csCheckedPressed,
                                            csCheckedPressed,   csMixedPressed,     csMixedPressed};
  return pressed[State];
}

TCheckState TBaseGroveTree::UnpressedCheckState(TCheckState State) {
  static constexpr TCheckState normal[] = {csUncheckedNormal, csUncheckedNormal, csCheckedNormal,
                                           csCheckedNormal,   csMixedNormal,     csMixedNormal};
  return normal[State];
}

// Expects an unpressed state: csCheckedPressed does not equal csCheckedNormal, so it would give
// csCheckedNormal again. A mixed box goes to checked first and to unchecked on the next step.
TCheckState TBaseGroveTree::ComputeNextCheckState(TCheckType CheckType, TCheckState CheckState) {
  switch (CheckType) {
    case ctCheckBox:
    case ctTriStateCheckBox: return CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    // A radio button does not switch itself off; that happens in ApplyCheckState when a sibling is
    // checked.
    case ctRadioButton: return csCheckedNormal;
    case ctButton: return csUncheckedNormal;
    default: return csMixedNormal;
  }
}

void TBaseGroveTree::SetCheckType(PGroveNode Node, TCheckType Value) {
  if (!Node || Node == FRoot || Node->CheckType == Value || FOptions->MiscOptions().Contains(toReadOnly)) return;
  TOperation operation(this);
  Node->CheckType = Value;
  // Set directly, without DoChecking, because a state left from the old type may mean nothing for
  // the new one.
  Node->CheckState = csUncheckedNormal;
  // A new box below a tri-state parent takes the parent's decided state.
  if (FOptions->AutoOptions().Contains(toAutoTristateTracking) && TakesTristate(Value) && Node->Parent != FRoot) {
    PGroveNode parent = Node->Parent;
    if (!(parent->States & nsInitialized)) InitializeNode(parent);
    // A mixed parent has no decided state to hand down, so the new box then stays unchecked.
    if (parent->CheckType == ctTriStateCheckBox &&
        (parent->CheckState == csUncheckedNormal || parent->CheckState == csCheckedNormal))
      SetCheckState(Node, parent->CheckState);
  }
  InvalidateNode(Node);
}

// The asking entry point: DoChecking may veto the change. An unchanged state or a disabled node
// ends the call before the question is put.
void TBaseGroveTree::SetCheckState(PGroveNode Node, TCheckState Value) {
  if (!Node || Node == FRoot || Node->CheckState == Value || (Node->States & nsDisabled)) return;
  TOperation operation(this);
  if (DoChecking(Node, Value)) ChangeCheckState(Node, Value);
}

// Applies a state that has already been agreed to. ApplyCheckState calls it for the parent in
// turn, so one click climbs level by level until a parent's state stays the same, the parent
// refuses or it takes no part in tracking.
bool TBaseGroveTree::ChangeCheckState(PGroveNode Node, TCheckState NewState) {
  bool applied = ApplyCheckState(Node, NewState);
  if (applied) DoChecked(Node);
  return applied;
}

bool TBaseGroveTree::ApplyCheckState(PGroveNode Node, TCheckState NewState) {
  // nsChecking marks a node whose change is still running. Children set from here would climb back
  // to this node; the mark stops them in the upward part and, failing that, here.
  if (Node->States & nsChecking) return false;
  Node->States |= nsChecking;
  if (!(Node->States & nsInitialized)) InitializeNode(Node);
  // Calls nest through children and parents, so the outermost one alone clears CheckPropagation at
  // the end.
  const bool wasPropagating = HasState(TGroveTreeState::CheckPropagation);
  DoStateChange({TGroveTreeState::CheckPropagation});
  const bool tracking = FOptions->AutoOptions().Contains(toAutoTristateTracking);
  bool result = true;

  // Downward: the children take the new state, and their answers decide the node's.
  if (tracking && Node->CheckType == ctTriStateCheckBox &&
      (NewState == csUncheckedNormal || NewState == csCheckedNormal) && (Node->States & nsHasChildren)) {
    int unchecked = 0, checked = 0, mixed = 0;
    for (PGroveNode child = GetFirstChild(Node); child; child = GetNextSibling(child)) {
      if (!TakesTristate(child->CheckType)) continue;
      SetCheckState(child, NewState);
      switch (child->CheckState) {
        case csUncheckedNormal: ++unchecked; break;
        case csCheckedNormal: ++checked; break;
        case csMixedNormal: ++mixed; break;
        default: break;
      }
    }
    // The children may have refused, so their actual states are counted. Three boxes told to be
    // checked, one of which stays unchecked, give checked 2 and unchecked 1, and the node turns
    // mixed.
    if (mixed > 0) NewState = csMixedNormal;
    else if (checked > 0) NewState = unchecked > 0 ? csMixedNormal : csCheckedNormal;
  }

  // Radio siblings go off directly, without being asked.
  if (Node->CheckType == ctRadioButton && NewState == csCheckedNormal) {
    for (PGroveNode sibling = Node->Parent->FirstChild; sibling; sibling = sibling->NextSibling)
      if (sibling != Node && sibling->CheckType == ctRadioButton) sibling->CheckState = csUncheckedNormal;
    // The siblings may sit on rows far apart, so the whole tree is repainted instead of one node.
    Invalidate();
  }

  Node->CheckState = NewState;
  PGroveNode parent = Node->Parent;
  // Initialised before the parent's check type and state are read below, since InitializeNode may
  // still set them.
  if (parent != FRoot && !(parent->States & nsInitialized)) InitializeNode(parent);

  // Upward: the parent's state summarises its boxes; it is asked once per change.
  if (tracking && TakesTristate(Node->CheckType) && parent != FRoot && parent->CheckType == ctTriStateCheckBox &&
      !(parent->States & (nsDisabled | nsChecking))) {
    std::uint32_t boxes = 0, checked = 0, mixed = 0;
    for (PGroveNode child = parent->FirstChild; child; child = child->NextSibling) {
      if (!TakesTristate(child->CheckType)) continue;
      ++boxes;
      TCheckState state = child == Node ? NewState : child->CheckState;
      if (state == csCheckedNormal || state == csCheckedPressed) ++checked;
      else if (state == csMixedNormal) ++mixed;
    }
    TCheckState parentState = csUncheckedNormal;
    // With four boxes, two checked give 2 < 4 and a mixed parent, four checked give 4 == 4 and a
    // checked one, and none checked or mixed leaves it unchecked. A single mixed box is enough for
    // mixed.
    if (mixed > 0 || (checked > 0 && checked < boxes)) parentState = csMixedNormal;
    else if (checked > 0 && checked == boxes) parentState = csCheckedNormal;
    if (parentState != parent->CheckState) {
      if (DoChecking(parent, parentState)) result = ChangeCheckState(parent, parentState);
      else result = false;
    }
  }

  InvalidateNode(Node);
  // Dropped after the upward part has finished, so the node stays guarded while its parent
  // changes.
  Node->States &= static_cast<std::uint16_t>(~nsChecking);
  if (!wasPropagating) DoStateChange({}, {TGroveTreeState::CheckPropagation});
  return result;
}
