// Sorting siblings in place by relinking them (a stable merge sort over the links).
#include "grove/GroveTrees.h"

int TBaseGroveTree::DoCompareNodes(PGroveNode Node1, PGroveNode Node2, TColumnIndex Column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, Node1, Node2, Column, result);
  return result;
}

// Sorts the Count nodes that start at Node (linked by NextSibling) and returns the new
// head; Node is left at the node after them. The first half is N div 2 nodes, and the
// head of the first half wins ties, so equal nodes keep their order either way.
PGroveNode TBaseGroveTree::MergeSortSiblings(PGroveNode& Node, std::uint32_t Count, TColumnIndex Column,
                                             TSortDirection Direction) {
  if (Count == 1) {
    PGroveNode single = Node;
    Node = Node->NextSibling;
    single->NextSibling = nullptr;
    return single;
  }
  PGroveNode a = MergeSortSiblings(Node, Count / 2, Column, Direction);
  PGroveNode b = MergeSortSiblings(Node, Count - Count / 2, Column, Direction);
  PGroveNode head = nullptr;
  PGroveNode* tail = &head;
  while (a && b) {
    int compare = DoCompareNodes(a, b, Column);
    bool takeB = Direction == sdAscending ? compare > 0 : compare < 0;
    PGroveNode& from = takeB ? b : a;
    *tail = from;
    tail = &from->NextSibling;
    from = from->NextSibling;
  }
  *tail = a ? a : b;
  return head;
}

void TBaseGroveTree::Sort(PGroveNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  TOperation operation(this);
  InterruptValidation();
  if (HasState(TGroveTreeState::EditPending)) {
    if (HandleAllocated()) KillTimer(Handle(), 2);
    DoStateChange({}, {TGroveTreeState::EditPending});
  }
  // A running edit is applied first; an editor that refuses to end keeps the order as it is.
  if (HasState(TGroveTreeState::Editing) && !DoEndEdit()) return;
  if (!Node) Node = FRoot;
  if (!(Node->States & nsHasChildren)) return;
  if (DoInit) {
    if (Node->ChildCount == 0) InitChildren(Node);
    for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling)
      if (!(run->States & nsInitialized)) InitializeNode(run);
  }
  if (Node->ChildCount > 1) {
    // Initialising may have changed the children: sort what is there now.
    PGroveNode run = Node->FirstChild;
    PGroveNode head = MergeSortSiblings(run, Node->ChildCount, Column, Direction);
    std::uint32_t index = 0;
    PGroveNode previous = nullptr;
    for (run = head; run; run = run->NextSibling) {
      run->Index = index++;
      run->PrevSibling = previous;
      previous = run;
    }
    Node->FirstChild = head;
    Node->LastChild = previous;
    InvalidateCache();
  }
  if (FUpdateCount == 0) {
    ValidateCache();
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseGroveTree::SortSubtree(PGroveNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  Sort(Node, Column, Direction, DoInit);
  for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling) {
    if (DoInit && !(run->States & nsInitialized)) InitializeNode(run);
    if (run->States & nsInitialized) SortSubtree(run, Column, Direction, DoInit);
  }
}

void TBaseGroveTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  TOperation operation(this);
  {
    // The count alone is raised: no OnUpdating, no redraw switch.
    struct TGroveSortCount {
      int& Count;
      explicit TGroveSortCount(int& C) : Count(C) { ++Count; }
      ~TGroveSortCount() { --Count; }
    } count(FUpdateCount);
    if (Column >= ColumnNone) SortSubtree(FRoot, Column, Direction, DoInit);
    InvalidateCache();
  }
  if (FUpdateCount == 0) {
    ValidateCache();
    if (HandleAllocated()) Invalidate();
  }
}
