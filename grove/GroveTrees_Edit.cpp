// The editing framework: when an edit starts (F2, the slow second click through timer 2,
// EditNode), the link protocol, and how an edit ends or is cancelled.
#include "grove/GroveTrees.h"

namespace {

constexpr UINT_PTR GroveEditTimer = 2, GroveScrollTimer = 4;

}  // namespace

// The options only give the starting answer. OnEditing is asked even when they say no and can
// change it either way, though StartNodeEdit still refuses a read-only tree.
bool TBaseGroveTree::CanEdit(PGroveNode Node, TColumnIndex Column) {
  const auto misc = FOptions->MiscOptions();
  bool allowed = misc.Contains(toEditable) && Enabled() && !misc.Contains(toReadOnly);
  DoEditing(Node, Column, allowed);
  return allowed;
}

void TBaseGroveTree::DoEditing(PGroveNode Node, TColumnIndex Column, bool& Allowed) {
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
}

void TBaseGroveTree::DoEdited(PGroveNode Node, TColumnIndex Column) {
  if (OnEdited) OnEdited(this, Node, Column);
}

void TBaseGroveTree::DoEditCancelled(TColumnIndex Column) {
  if (OnEditCancelled) OnEditCancelled(this, Column);
}

// Without a handler the result is null and no edit starts; a handler that leaves the link null is
// an error.
std::shared_ptr<IVTEditLink> TBaseGroveTree::DoCreateEditor(PGroveNode Node, TColumnIndex Column) {
  std::shared_ptr<IVTEditLink> link;
  if (!OnCreateEditor) return link;
  OnCreateEditor(this, Node, Column, link);
  if (!link) RaiseTreeError(u"Edit link must not be nil.", 2000);
  return link;
}

// The result says whether the tree is editing on return, not whether this call began it: during a
// running edit it returns true and leaves that edit's node and column alone.
bool TBaseGroveTree::EditNode(PGroveNode Node, TColumnIndex Column) {
  TOperation operation(this);
  Assert(Node != nullptr, "Node must not be nil.");
  Assert(Column >= -1 && Column < FHeader->Columns()->Count(),
         "Column must be a valid column index (-1 if no header is shown).");
  if (HasState(TGroveTreeState::Editing) || FOptions->MiscOptions().Contains(toReadOnly))
    return HasState(TGroveTreeState::Editing);
  SetFocusedNode(Node);
  // Focusing may not end on the requested node, and StartNodeEdit works on the focused one, so the
  // edit goes on only if they match.
  if (FFocusedNode == Node && CanEdit(Node, Column)) {
    // Must be set before StartNodeEdit, which takes the column from this field.
    FEditColumn = Column;
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    StartNodeEdit();
  }
  return HasState(TGroveTreeState::Editing);
}

void TBaseGroveTree::StartNodeEdit() {
  using S = TGroveTreeState;
  TOperation operation(this);
  if (HandleAllocated()) {
    KillTimer(FHandle, GroveScrollTimer);
    KillTimer(FHandle, GroveEditTimer);
  }
  DoStateChange({}, {S::EditPending});
  // An existing link is kept, so the handler is asked for a new one only when there is none.
  if (FFocusedNode && !(FFocusedNode->States & nsDisabled) && !FOptions->MiscOptions().Contains(toReadOnly) &&
      !FEditLink)
    FEditLink = DoCreateEditor(FFocusedNode, FEditColumn);
  if (FEditLink) {
    // The link may be dropped by its own calls back into the tree; it lives to the end here.
    std::shared_ptr<IVTEditLink> link = FEditLink;
    // Editing is set before the link is prepared because UpdateEditBounds does nothing without it.
    // Pending clicks, drags and scrolling are dropped so they cannot act during the edit.
    DoStateChange({S::Editing},
                  {S::ToggleFocusedSelection, S::ClearPending, S::DrawSelPending, S::DrawSelecting,
                   S::MouseCheckPending, S::OLEDragging, S::OLEDragPending, S::Scrolling, S::ScrollPending});
    const bool centre = FOptions->SelectionOptions().Contains(toCenterScrollIntoView);
    // Scrolling comes first, since the editor's bounds are taken from where the cell then stands.
    ScrollIntoView(FFocusedNode, centre, centre);
    if (link->PrepareEdit(this, FFocusedNode, FEditColumn)) {
      UpdateEditBounds();
      InvalidateNode(FFocusedNode);
      // Paints the invalidated node now, before BeginEdit, instead of waiting for the next paint
      // message.
      if (HandleAllocated()) UpdateWindow(FHandle);
      if (!link->BeginEdit()) DoStateChange({}, {S::Editing});
    } else {
      DoStateChange({}, {S::Editing});
    }
  }
  // Reached with Editing cleared when the link refused to prepare or begin; the member lets go of
  // it, so a later attempt asks for a new one.
  if (!HasState(S::Editing)) FEditLink.reset();
}

// Returns true when no edit is running. A link that refuses to end keeps both the Editing state
// and its place in FEditLink, so the edit goes on.
bool TBaseGroveTree::DoEndEdit() {
  using S = TGroveTreeState;
  TOperation operation(this);
  if (HandleAllocated()) KillTimer(FHandle, GroveEditTimer);
  bool ended = !HasState(S::Editing);
  if (HasState(S::Editing) && FEditLink) {
    std::shared_ptr<IVTEditLink> link = FEditLink;
    ended = link->EndEdit();
    if (ended) {
      // State and link are cleared before OnEdited fires, so a handler that calls EditNode finds
      // the tree free for the next edit.
      DoStateChange({}, {S::Editing});
      FEditLink.reset();
      DoEdited(FFocusedNode, FEditColumn);
    }
  }
  DoStateChange({}, {S::EditPending});
  return ended;
}

// A pending edit is dropped at once, but a running one stops only if the link agrees; on refusal
// it stays active and the result is false.
bool TBaseGroveTree::DoCancelEdit() {
  using S = TGroveTreeState;
  TOperation operation(this);
  if (HandleAllocated()) KillTimer(FHandle, GroveEditTimer);
  DoStateChange({}, {S::EditPending});
  bool cancelled = !HasState(S::Editing);
  if (HasState(S::Editing) && FEditLink) {
    std::shared_ptr<IVTEditLink> link = FEditLink;
    cancelled = link->CancelEdit();
    if (cancelled) {
      DoStateChange({}, {S::Editing});
      DoEditCancelled(FEditColumn);
      if (!Destroying()) FEditLink.reset();
    }
  }
  return cancelled;
}

void TBaseGroveTree::CancelEditNode() { DoCancelEdit(); }

// Nothing to end counts as success, so the result is false only when the edit could not be ended.
bool TBaseGroveTree::EndEditNode() {
  if (HasState(TGroveTreeState::Editing) || HasState(TGroveTreeState::EditPending)) return DoEndEdit();
  return true;
}

bool TBaseGroveTree::CancelEditing() {
  if (HandleAllocated() && (HasState(TGroveTreeState::Editing) || HasState(TGroveTreeState::EditPending)))
    return DoCancelEdit();
  return true;
}

// The link gets new bounds only while an edit is running, so this call is harmless at other times.
void TBaseGroveTree::UpdateEditBounds() {
  if (!HasState(TGroveTreeState::Editing) || !FEditLink || !FFocusedNode) return;
  const bool multiline = (FFocusedNode->States & nsMultiline) != 0;
  RECT r = GetNodeCellRect(FFocusedNode, FEditColumn, true, !multiline);
  TGroveTreeColumns* columns = FHeader->Columns();
  if (FOptions->MiscOptions().Contains(toGridExtensions) && FEditColumn >= 0 && FEditColumn < columns->Count()) {
    TGroveTreeColumn* column = (*columns)[FEditColumn];
    TAlignment alignment = column->Alignment();
    // Right-to-left columns mirror left and right, so the side to stretch is chosen from the
    // alignment as seen.
    if (column->BiDiMode() != bdLeftToRight && alignment != taCenter)
      alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    int left = 0, right = 0;
    columns->ColumnBounds(FEditColumn, left, right);
    // The editor grows to the column edge on the side where the text has room: a cell rectangle
    // from 30 to 70 in a column from 20 to 120 becomes 30 to 120 when left aligned and 20 to 70
    // when right aligned.
    if (alignment == taLeftJustify) r.right = right;
    else r.left = left;
  }
  // Leaves the bottom pixel row free so the horizontal grid line stays visible.
  if (FOptions->PaintOptions().Contains(toShowHorzGridLines)) --r.bottom;
  FEditLink->SetBounds(r);
}
