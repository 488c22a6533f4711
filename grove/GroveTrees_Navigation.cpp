// Walking the tree: first, last, next and previous nodes in tree order, among
// siblings and among the rows shown, with or without initialising what they reach.
#include "grove/GroveTrees.h"

namespace {
constexpr const char* GroveRootNodeMessage = "Node must not be the hidden root node.";
}

// Null stands for the hidden root in GetFirstChild, so this yields the first top-level node,
// initialised.
PGroveNode TBaseGroveTree::GetFirst() { return GetFirstChild(nullptr); }

// A node flagged nsHasChildren with a ChildCount of 0 has its children still to be made, so
// InitChildren runs before the link is read. Null comes back when there is no child even then.
PGroveNode TBaseGroveTree::GetFirstChild(PGroveNode Node) {
  if (!Node || Node == FRoot) {
    Node = FRoot;
  } else {
    // Initialising comes first because the next line reads nsHasChildren, which has to reflect
    // whatever the initialisation decided.
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  PGroveNode result = Node->FirstChild;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

PGroveNode TBaseGroveTree::GetFirstCutCopy() { return GetNextCutCopy(nullptr); }

// Null starts at the first top-level node; otherwise the search begins behind Node. The walk
// initialises nothing on its way, only the node it returns, and is skipped when neither a cut nor
// a copy is pending.
PGroveNode TBaseGroveTree::GetNextCutCopy(PGroveNode Node) {
  if (!HasState(TGroveTreeState::CopyPending) && !HasState(TGroveTreeState::CutPending)) return nullptr;
  PGroveNode run = Node && Node != FRoot ? GetNextWithoutInit(Node) : GetFirstNoInit();
  while (run && !(run->States & nsCutOrCopy)) run = GetNextWithoutInit(run);
  if (run && !(run->States & nsInitialized)) InitializeNode(run);
  return run;
}

PGroveNode TBaseGroveTree::GetFirstSelected() { return GetNextSelected(nullptr); }

// A linear walk over the nodes that exist: children not yet made are not made for it, and passed
// nodes stay uninitialised. Only the hit is initialised.
PGroveNode TBaseGroveTree::GetNextSelected(PGroveNode Node) {
  PGroveNode run = Node && Node != FRoot ? GetNextWithoutInit(Node) : GetFirstNoInit();
  while (run && !(run->States & nsSelected)) run = GetNextWithoutInit(run);
  if (run && !(run->States & nsInitialized)) InitializeNode(run);
  return run;
}

PGroveNode TBaseGroveTree::GetFirstInitialized() {
  PGroveNode result = GetFirstNoInit();
  while (result && !(result->States & nsInitialized)) result = GetNextWithoutInit(result);
  return result;
}

PGroveNode TBaseGroveTree::GetFirstNoInit() const { return FRoot->FirstChild; }

// Looking at top-level nodes is enough, since nothing below a hidden one can show.
PGroveNode TBaseGroveTree::GetFirstVisible() {
  PGroveNode result = FRoot->FirstChild;
  while (result && !(result->States & nsVisible)) result = result->NextSibling;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

// Each child passed is initialised before its nsVisible is read, unlike in GetFirstVisible.
// Whether Node itself is expanded or shown plays no part here.
PGroveNode TBaseGroveTree::GetFirstVisibleChild(PGroveNode Node) {
  if (!Node) Node = FRoot;
  PGroveNode result = GetFirstChild(Node);
  while (result && !(result->States & nsVisible)) result = GetNextSibling(result);
  return result;
}

PGroveNode TBaseGroveTree::GetFirstVisibleNoInit() const {
  PGroveNode result = FRoot->FirstChild;
  while (result && !(result->States & nsVisible)) result = result->NextSibling;
  return result;
}

PGroveNode TBaseGroveTree::GetLastChild(PGroveNode Node) {
  if (!Node || Node == FRoot) {
    Node = FRoot;
  } else {
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  PGroveNode result = Node->LastChild;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

PGroveNode TBaseGroveTree::GetLastChildNoInit(PGroveNode Node) const {
  if (!Node) Node = FRoot;
  return (Node->States & nsHasChildren) ? Node->LastChild : nullptr;
}

// Follows last children downwards, initialising and making children along that edge. With
// top-level nodes A and B, and C under B, null leads over B to C. A node without children gives
// null, not itself.
PGroveNode TBaseGroveTree::GetLast(PGroveNode Node) {
  PGroveNode result = nullptr;
  for (PGroveNode run = GetLastChild(Node); run; run = GetLastChild(run)) result = run;
  return result;
}

PGroveNode TBaseGroveTree::GetLastNoInit(PGroveNode Node) const {
  PGroveNode result = nullptr;
  for (PGroveNode run = Node ? Node->LastChild : FRoot->LastChild; run; run = run->LastChild) result = run;
  return result;
}

// Null also means that Node is collapsed or not shown, as none of its children can then be a row.
PGroveNode TBaseGroveTree::GetLastVisibleChild(PGroveNode Node) {
  if (!Node) Node = FRoot;
  // The hidden root is exempt from the test: its children are the top-level rows.
  if (Node != FRoot && (!(Node->States & nsExpanded) || !IsFullyVisible(Node))) return nullptr;
  PGroveNode result = GetLastChild(Node);
  while (result && !(result->States & nsVisible)) result = GetPreviousSibling(result);
  return result;
}

PGroveNode TBaseGroveTree::GetLastVisibleChildNoInit(PGroveNode Node) const {
  if (!Node) Node = FRoot;
  if (Node != FRoot && (!(Node->States & nsExpanded) || !IsFullyVisible(Node))) return nullptr;
  PGroveNode result = Node->LastChild;
  while (result && !(result->States & nsVisible)) result = result->PrevSibling;
  return result;
}

// The descent ends at a collapsed node, for which GetLastVisibleChild returns null, so the result
// is the last row shown below Node.
PGroveNode TBaseGroveTree::GetLastVisible(PGroveNode Node) {
  PGroveNode result = nullptr;
  for (PGroveNode run = GetLastVisibleChild(Node); run; run = GetLastVisibleChild(run)) result = run;
  return result;
}

PGroveNode TBaseGroveTree::GetLastVisibleNoInit(PGroveNode Node) const {
  PGroveNode result = nullptr;
  for (PGroveNode run = GetLastVisibleChildNoInit(Node); run; run = GetLastVisibleChildNoInit(run)) result = run;
  return result;
}

// Tree order is parent, then children, then next sibling. Missing children of Node are made first,
// or the walk would step over them.
PGroveNode TBaseGroveTree::GetNext(PGroveNode Node) {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  PGroveNode result = Node->FirstChild;
  // Climbs until an ancestor has a next sibling. The root must end the loop before its own link is
  // read, because its sibling links point back to itself and it would be returned as a node.
  for (PGroveNode run = Node; !result && run != FRoot; run = run->Parent) result = run->NextSibling;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

PGroveNode TBaseGroveTree::GetNextInitialized(PGroveNode Node) {
  PGroveNode result = GetNextWithoutInit(Node);
  while (result && !(result->States & nsInitialized)) result = GetNextWithoutInit(result);
  return result;
}

// The same order as GetNext, but children still to be made are passed over and the result may be
// uninitialised. It changes nothing, which suits plain searches and counting.
PGroveNode TBaseGroveTree::GetNextWithoutInit(PGroveNode Node) const {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  PGroveNode result = Node->FirstChild;
  for (PGroveNode run = Node; !result && run != FRoot; run = run->Parent) result = run->NextSibling;
  return result;
}

PGroveNode TBaseGroveTree::GetNextSibling(PGroveNode Node) {
  Assert(Node != FRoot, GroveRootNodeMessage);
  PGroveNode result = Node ? Node->NextSibling : nullptr;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

// Null is not accepted here, unlike in GetNextSibling, and the result is not initialised.
PGroveNode TBaseGroveTree::GetNextVisibleSibling(PGroveNode Node) const {
  Assert(Node && Node != FRoot, "Invalid parameter.");
  PGroveNode result = Node->NextSibling;
  while (result && !(result->States & nsVisible)) result = result->NextSibling;
  return result;
}

// When Node is not shown, the walk continues from its nearest shown ancestor; with no such
// ancestor the answer is null.
PGroveNode TBaseGroveTree::GetNextVisible(PGroveNode Node) {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  if (!IsFullyVisible(Node)) {
    Node = GetVisibleParent(Node);
    if (!Node) return nullptr;
  }
  PGroveNode result = nullptr;
  // A collapsed node's children are neither made nor looked at, so the search goes straight on to
  // its siblings.
  if (Node->States & nsExpanded) {
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
    result = Node->FirstChild;
    while (result && !(result->States & nsVisible)) result = result->NextSibling;
  }
  for (PGroveNode run = Node; !result && run != FRoot; run = run->Parent) result = GetNextVisibleSibling(run);
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

PGroveNode TBaseGroveTree::GetNextVisibleNoInit(PGroveNode Node) const {
  if (!Node) return nullptr;
  if (!IsFullyVisible(Node)) {
    Node = GetVisibleParent(Node);
    if (!Node) return nullptr;
  }
  return GetNextShownNoInit(Node);
}

// Node must not be null and must itself be shown, as GetNextVisibleNoInit makes sure. Its
// ancestors are then visible and expanded, so only the flags of children and siblings need
// testing.
PGroveNode TBaseGroveTree::GetNextShownNoInit(PGroveNode Node) const {
  PGroveNode result = nullptr;
  if (Node->States & nsExpanded) {
    result = Node->FirstChild;
    while (result && !(result->States & nsVisible)) result = result->NextSibling;
  }
  for (PGroveNode run = Node; !result && run != FRoot; run = run->Parent) {
    result = run->NextSibling;
    while (result && !(result->States & nsVisible)) result = result->NextSibling;
  }
  return result;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling or, without such a
// sibling, the parent. The first top-level node gives null, so the hidden root stays out of reach.
PGroveNode TBaseGroveTree::GetPrevious(PGroveNode Node) {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  Assert(Node->States & nsInitialized, "Node must already be initialized.");
  PGroveNode result = Node->PrevSibling;
  if (result) {
    if (!(result->States & nsInitialized)) InitializeNode(result);
    // Going down through GetLastChild makes children on demand, so the result can be a node that
    // did not exist before the call.
    for (PGroveNode last = GetLastChild(result); last; last = GetLastChild(last)) result = last;
  } else {
    result = Node->Parent == FRoot ? nullptr : Node->Parent;
  }
  return result;
}

PGroveNode TBaseGroveTree::GetPreviousNoInit(PGroveNode Node) const {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  PGroveNode result = Node->PrevSibling;
  if (result) {
    while (result->LastChild) result = result->LastChild;
  } else {
    result = Node->Parent == FRoot ? nullptr : Node->Parent;
  }
  return result;
}

PGroveNode TBaseGroveTree::GetPreviousSibling(PGroveNode Node) {
  Assert(Node != FRoot, GroveRootNodeMessage);
  PGroveNode result = Node ? Node->PrevSibling : nullptr;
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

PGroveNode TBaseGroveTree::GetPreviousVisibleSibling(PGroveNode Node) const {
  Assert(Node && Node != FRoot, "Invalid parameter.");
  PGroveNode result = Node->PrevSibling;
  while (result && !(result->States & nsVisible)) result = result->PrevSibling;
  return result;
}

// The plain version initialises nothing either, so both names share one body.
PGroveNode TBaseGroveTree::GetPreviousVisibleSiblingNoInit(PGroveNode Node) const {
  return GetPreviousVisibleSibling(Node);
}

PGroveNode TBaseGroveTree::GetPreviousVisible(PGroveNode Node) {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  Assert(Node->States & nsInitialized, "Node must already be initialized.");
  PGroveNode result = GetPreviousVisibleNoInit(Node);
  if (result && !(result->States & nsInitialized)) InitializeNode(result);
  return result;
}

// The row above is the last one shown under the previous visible sibling. If that sibling is
// collapsed, it is the answer itself; without one, the parent's row comes directly before.
PGroveNode TBaseGroveTree::GetPreviousVisibleNoInit(PGroveNode Node) const {
  if (!Node) return nullptr;
  Assert(Node != FRoot, GroveRootNodeMessage);
  // A node off the shown path is preceded by the ancestor that shows in its place.
  if (!IsFullyVisible(Node)) {
    PGroveNode shown = GetVisibleParent(Node);
    return shown == Node ? nullptr : shown;
  }
  PGroveNode result = GetPreviousVisibleSibling(Node);
  if (result) {
    for (PGroveNode last = GetLastVisibleChildNoInit(result); last; last = GetLastVisibleChildNoInit(last))
      result = last;
    return result;
  }
  return Node->Parent == FRoot ? nullptr : Node->Parent;
}

// Returns Node itself when it is shown, and null when the climb reaches the hidden root. Each step
// checks the whole path upwards again, so the cost grows with the depth.
PGroveNode TBaseGroveTree::GetVisibleParent(PGroveNode Node) const {
  Assert(Node != nullptr, "Node must not be nil.");
  if (IsFullyVisible(Node)) return Node;
  PGroveNode run = Node->Parent;
  while (run != FRoot && !IsFullyVisible(run)) run = run->Parent;
  return run == FRoot ? nullptr : run;
}
