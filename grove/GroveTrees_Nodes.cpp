// The node store: creating, deleting and moving nodes, the counters, the update
// bracket and the deferred change notifications.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "grove/GroveTrees.h"

namespace {

// Opens an update bracket by the count alone (no OnUpdating) for the length of a scope.
class TGroveSilentUpdate {
public:
  // Raising the count by hand skips the work of BeginUpdate and EndUpdate. Whatever is left
  // pending inside the scope stays pending, and the caller has to send it on.
  explicit TGroveSilentUpdate(int& Count) : FCount(Count) { ++FCount; }
  ~TGroveSilentUpdate() { --FCount; }
  // A copy would lower the count a second time when it went out of scope.
  TGroveSilentUpdate(const TGroveSilentUpdate&) = delete;
  TGroveSilentUpdate& operator=(const TGroveSilentUpdate&) = delete;

private:
  // Refers to the tree's own counter, so the tree has to outlive the scope.
  int& FCount;
};

// Flags that SaveNodeCopy strips: they describe the node's situation in its old tree and must not
// arrive in the new one.
constexpr std::uint16_t GroveCopyStateMask =
    nsChecking | nsCutOrCopy | nsDeleting | nsInitialUserData | nsHeightMeasured;

}  // namespace

// What a node carries when it moves to another tree: the fields of its base record,
// its children (only when it was initialised) and what OnSaveNode wrote.
struct TGroveNodeCopy {
  std::uint16_t NodeHeight = 0;
  // Already without GroveCopyStateMask, yet still holding nsExpanded and nsHasChildren, which
  // ReadNodeCopy applies separately.
  std::uint16_t States = 0;
  std::uint8_t Align = 50;
  TCheckState CheckState = csUncheckedNormal;
  TCheckType CheckType = ctNone;
  // Null when OnSaveNode wrote nothing; OnLoadNode is then not called for the new node.
  std::unique_ptr<TMemoryStream> UserData;
  // Kept in sibling order, since ReadNodeCopy appends them one after the other.
  std::vector<TGroveNodeCopy> Children;
};

// ---------------------------------------------------------------------------------
// Node blocks

PGroveNode TBaseGroveTree::MakeNewNode() {
  // A size of -1 means that it has not been settled yet. The event is asked on the first node and
  // its answer kept for later ones, unless it is again negative.
  if (FNodeDataSize == -1) {
    int size = 0;
    DoGetNodeDataSize(size);
    FNodeDataSize = std::max(size, -1);
  }
  std::size_t userSize =
      FNodeDataSize > 0 && !ComponentState().Contains(csDesigning) ? static_cast<std::size_t>(FNodeDataSize) : 0;
  // One block holds the record, the internal data and then the user data, an order GetNodeData
  // depends on. The zeroed memory leaves links, index and child count empty.
  void* block = std::calloc(1, sizeof(TGroveNode) + FTotalInternalDataSize + userSize);
  if (!block) throw std::bad_alloc();
  auto* node = static_cast<PGroveNode>(block);
  // Both totals include the node itself, so a fresh node starts with 1 and its own height.
  node->TotalCount = 1;
  node->NodeHeight = static_cast<std::uint16_t>(FDefaultNodeHeight);
  node->TotalHeight = static_cast<std::uint32_t>(FDefaultNodeHeight);
  node->States = nsVisible;
  node->Align = 50;
  return node;
}

// Clears the tree's single pointers to the node before its memory goes. The selection list is not
// touched here; DeleteNodeInternal deals with it earlier.
void TBaseGroveTree::FreeNodeBlock(PGroveNode Node) {
  // Pending notifications must not name a node that is gone: the parent's structure
  // changed, so the change is the whole tree's.
  if (FLastChangedNode == Node) FLastChangedNode = nullptr;
  if (FLastStructureChangedNode == Node) FLastStructureChangedNode = nullptr;
  if (FFocusedNode == Node) FFocusedNode = nullptr;
  if (FHotNode == Node) FHotNode = nullptr;
  if (FRangeAnchor == Node) FRangeAnchor = nullptr;
  if (FCheckNode == Node) FCheckNode = nullptr;
  if (FLastSearchNode == Node) FLastSearchNode = nullptr;
  std::free(Node);
}

// OnFreeNode runs while the block is still valid, so the handler can release what the user data
// refers to. Nodes neither initialised nor given initial data are freed without the event.
void TBaseGroveTree::DoFreeNode(PGroveNode Node) {
  if (Node == FHotNode) FHotNode = nullptr;
  if ((Node->States & (nsInitialized | nsInitialUserData)) && OnFreeNode) OnFreeNode(this, Node);
  FreeNodeBlock(Node);
}

// The settings are copied over before the assignment destroys the old object.
void TBaseGroveTree::ReplaceOptions(std::unique_ptr<TCustomGroveTreeOptions> Options) {
  FOptions->AssignTo(Options.get());
  FOptions = std::move(Options);
}

void TBaseGroveTree::ReplaceHeader(std::unique_ptr<TGVHeader> Header) {
  Assert(FHeader->Columns()->Count() == 0, "A header must be replaced before columns are added.");
  Header->Assign(FHeader.get());
  FHeader = std::move(Header);
}

// Reserves room in each node made later and returns its offset from the start of the node. Nodes
// must not exist yet, as their blocks would lack the new room.
std::size_t TBaseGroveTree::AllocateInternalData(std::size_t Size) {
  Assert(FRoot->ChildCount == 0, "Internal data allocation must be done before any node is created.");
  InterruptValidation();  // the root block moves
  // Taken before the total grows. With 8-byte pointers, a first request of 5 bytes is rounded to 8
  // and returns sizeof(TGroveNode); the next request returns that plus 8.
  std::size_t offset = sizeof(TGroveNode) + FTotalInternalDataSize;
  // Rounded to a pointer's size so that the data behind stays aligned for pointers.
  std::size_t rounded = (Size + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
  void* block = std::calloc(1, offset + rounded);
  if (!block) throw std::bad_alloc();
  std::memcpy(block, FRoot, offset);
  std::free(FRoot);
  FRoot = static_cast<PGroveNode>(block);
  // The root's sibling links point to itself, so they have to follow it to its new address.
  FRoot->PrevSibling = FRoot->NextSibling = FRoot;
  FTotalInternalDataSize += rounded;
  return offset;
}

// The offset matches the layout in MakeNewNode. The root gives null because its block, as
// AllocateInternalData builds it, ends after the internal data.
void* TBaseGroveTree::GetNodeData(PGroveNode Node) const {
  Assert(FNodeDataSize > 0, "NodeDataSize not initialized.");
  if (!Node || Node == FRoot) return nullptr;
  return reinterpret_cast<char*>(Node) + sizeof(TGroveNode) + FTotalInternalDataSize;
}

// ---------------------------------------------------------------------------------
// Counters

void TBaseGroveTree::AdjustTotalCount(PGroveNode Node, std::int64_t Value, bool Relative) {
  // An absolute Value is turned into a difference, so that the ancestors receive the same change:
  // a total of 5 set to 1 passes -4 up to the root.
  std::int64_t diff = Relative ? Value : Value - static_cast<std::int64_t>(Node->TotalCount);
  if (diff == 0) return;
  for (PGroveNode run = Node;; run = run->Parent) {
    // Calculated in signed 64 bits so that a negative difference works on the unsigned total.
    run->TotalCount = static_cast<std::uint32_t>(static_cast<std::int64_t>(run->TotalCount) + diff);
    if (run == FRoot) break;
  }
}

// Unlike the count, a height only reaches those ancestors in which the row takes up room.
void TBaseGroveTree::AdjustTotalHeight(PGroveNode Node, std::int64_t Value, bool Relative) {
  std::int64_t diff = Relative ? Value : Value - static_cast<std::int64_t>(Node->TotalHeight);
  if (diff == 0) return;
  PGroveNode run = Node;
  for (;;) {
    run->TotalHeight = static_cast<std::uint32_t>(static_cast<std::int64_t>(run->TotalHeight) + diff);
    // A hidden node, or one under a collapsed parent, adds nothing to that parent's height, so the
    // change ends here.
    if (run == FRoot || !(run->States & nsVisible) || !(run->Parent->States & nsExpanded)) break;
    run = run->Parent;
  }
}

// Counts the rows below Node as if Node itself were shown, and leaves Node out. An expanded node
// with two visible children, one of them expanded over three visible leaves, gives 5.
std::uint32_t TBaseGroveTree::CountVisibleChildren(PGroveNode Node) const {
  if (!(Node->States & nsExpanded)) return 0;
  std::uint32_t count = 0;
  for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling)
    if (run->States & nsVisible) count += 1 + CountVisibleChildren(run);
  return count;
}

std::uint32_t TBaseGroveTree::ChildCount(PGroveNode Node) const { return Node ? Node->ChildCount : FRoot->ChildCount; }

// Costly on a large tree: the whole tree is initialised first, so that children still to be made
// are counted too.
std::uint32_t TBaseGroveTree::TotalCount() {
  TOperation operation(this);
  {
    // The raised count holds back the per-change refreshes and notifications while nodes are being
    // made.
    TGroveSilentUpdate silent(FUpdateCount);
    InitializeSubtree(nullptr, true);
  }
  // The root's total includes the root itself, which is not part of the answer.
  return FRoot->TotalCount - 1;
}

// Top-level nodes have level 0, and so do null and the hidden root.
unsigned TBaseGroveTree::GetNodeLevel(PGroveNode Node) const {
  unsigned level = 0;
  if (!Node || Node == FRoot) return 0;
  for (PGroveNode run = Node->Parent; run != FRoot; run = run->Parent) ++level;
  return level;
}

// A node is not its own parent here, while the hidden root counts as a parent of every other node.
bool TBaseGroveTree::HasAsParent(PGroveNode Node, PGroveNode PotentialParent) const {
  if (!Node || !PotentialParent || Node == PotentialParent || Node == FRoot) return false;
  for (PGroveNode run = Node->Parent;; run = run->Parent) {
    if (run == PotentialParent) return true;
    if (run == FRoot) return false;
  }
}

// Positive when Node2 lies deeper: levels 1 and 3 give 2.
int TBaseGroveTree::GetLevelDifference(PGroveNode Node1, PGroveNode Node2) const {
  Assert(Node1 && Node2, "Both nodes must be Assigned.");
  return static_cast<int>(GetNodeLevel(Node2)) - static_cast<int>(GetNodeLevel(Node1));
}

// Negative when Node1 comes first in tree order. A parent precedes its descendants, as in GetNext;
// otherwise the Index of the two branches below the common ancestor decides.
int TBaseGroveTree::CompareNodePositions(PGroveNode Node1, PGroveNode Node2) const {
  Assert(Node1 && Node2, "Nodes must never be nil.");
  if (Node1 == Node2) return 0;
  if (HasAsParent(Node1, Node2)) return 1;
  if (HasAsParent(Node2, Node1)) return -1;
  // Lift both to the same level, then to the children of their common ancestor.
  unsigned level1 = GetNodeLevel(Node1), level2 = GetNodeLevel(Node2);
  // With levels 3 and 1, Node1 climbs two parents before the comparison. The nodes cannot meet
  // here, because the ancestor cases have already returned.
  for (; level1 > level2; --level1) Node1 = Node1->Parent;
  for (; level2 > level1; --level2) Node2 = Node2->Parent;
  while (Node1->Parent != Node2->Parent) {
    Node1 = Node1->Parent;
    Node2 = Node2->Parent;
  }
  return static_cast<int>(Node1->Index) - static_cast<int>(Node2->Index);
}

// Tests the ancestors only; the node's own nsVisible is left to IsFullyVisible.
bool TBaseGroveTree::IsVisiblePath(PGroveNode Node) const {
  Assert(Node && Node != FRoot, "Invalid parameters.");
  for (PGroveNode run = Node->Parent; run != FRoot; run = run->Parent)
    if ((run->States & (nsExpanded | nsVisible)) != (nsExpanded | nsVisible)) return false;
  return true;
}

bool TBaseGroveTree::IsFullyVisible(PGroveNode Node) const {
  Assert(Node != nullptr, "Invalid parameter.");
  if (!(Node->States & nsVisible)) return false;
  return Node == FRoot || IsVisiblePath(Node);
}

// ---------------------------------------------------------------------------------
// Linking and unlinking

void TBaseGroveTree::InsertNodeAt(PGroveNode Node, PGroveNode Destination, TGVNodeAttachMode Mode) {
  // Stays null for amNoWhere, which then skips the bookkeeping below. Node may bring a whole
  // branch, but its own totals must be right beforehand, because they are added to the parent as
  // they stand.
  PGroveNode parent = nullptr;
  switch (Mode) {
    case amInsertBefore:
    case amInsertAfter: {
      parent = Destination->Parent;
      Node->Parent = parent;
      if (Mode == amInsertBefore) {
        Node->PrevSibling = Destination->PrevSibling;
        Node->NextSibling = Destination;
        Destination->PrevSibling = Node;
        if (Node->PrevSibling) Node->PrevSibling->NextSibling = Node;
        else parent->FirstChild = Node;
        // The node takes over Destination's index and the loop below shifts the rest. Inserting
        // before B in A, B, C gives the node 1, B 2 and C 3.
        Node->Index = Destination->Index;
      } else {
        Node->NextSibling = Destination->NextSibling;
        Node->PrevSibling = Destination;
        Destination->NextSibling = Node;
        if (Node->NextSibling) Node->NextSibling->PrevSibling = Node;
        else parent->LastChild = Node;
        Node->Index = Destination->Index + 1;
      }
      for (PGroveNode run = Node->NextSibling; run; run = run->NextSibling) ++run->Index;
      break;
    }
    case amAddChildFirst:
      parent = Destination;
      Node->Parent = parent;
      Node->PrevSibling = nullptr;
      Node->NextSibling = parent->FirstChild;
      if (parent->FirstChild) parent->FirstChild->PrevSibling = Node;
      else parent->LastChild = Node;
      parent->FirstChild = Node;
      Node->Index = 0;
      for (PGroveNode run = Node->NextSibling; run; run = run->NextSibling) ++run->Index;
      break;
    case amAddChildLast:
      parent = Destination;
      Node->Parent = parent;
      Node->NextSibling = nullptr;
      Node->PrevSibling = parent->LastChild;
      if (parent->LastChild) parent->LastChild->NextSibling = Node;
      else parent->FirstChild = Node;
      parent->LastChild = Node;
      Node->Index = Node->PrevSibling ? Node->PrevSibling->Index + 1 : 0;
      break;
    case amNoWhere: break;
  }
  // Flags of a passing operation do not follow the node to its new place.
  Node->States &= static_cast<std::uint16_t>(~(nsChecking | nsCutOrCopy | nsDeleting | nsClearing));
  if (!parent) return;
  ++parent->ChildCount;
  parent->States |= nsHasChildren;
  AdjustTotalCount(parent, Node->TotalCount, true);
  // The parent's expansion is tested here because AdjustTotalHeight changes the node it is given
  // without asking.
  if ((parent->States & nsExpanded) && (Node->States & nsVisible)) AdjustTotalHeight(parent, Node->TotalHeight, true);
  // Has to follow the linking, since the visibility test climbs through Parent. The node's own row
  // counts along with those open below it.
  if (IsFullyVisible(Node)) FVisibleCount += 1 + CountVisibleChildren(Node);
  // One visible child clears the flag. A hidden child sets it only as the sole child, as it
  // changes nothing beside others.
  if (parent != FRoot) {
    if (Node->States & nsVisible) parent->States &= static_cast<std::uint16_t>(~nsAllChildrenHidden);
    else if (parent->ChildCount == 1) parent->States |= nsAllChildrenHidden;
  }
}

// Takes the node and its branch out of the links and counters without freeing anything. KeepFocus
// serves moves, where the node lives on. Without Reindex the later siblings keep their old Index,
// which suits a caller that removes them all.
void TBaseGroveTree::RemoveNodeLinks(PGroveNode Node, bool KeepFocus, bool Reindex) {
  Assert(Node && Node != FRoot, "Node must neither be nil nor the root node.");
  if (Node == FFocusedNode && !KeepFocus) FFocusedNode = nullptr;
  PGroveNode parent = Node->Parent;
  // A node deleted with all its siblings: the parent resets its links and totals at once.
  if (Node->States & nsDeleting) return;
  Node->States &= static_cast<std::uint16_t>(~nsChecking);
  // Read early, because losing the last child clears nsExpanded while the height below must still
  // be taken off.
  bool wasExpanded = parent->States & nsExpanded;
  // Must come before any flag or link changes, so that it takes off just the rows that were
  // counted.
  if (IsFullyVisible(Node)) FVisibleCount -= 1 + CountVisibleChildren(Node);
  --parent->ChildCount;
  if (parent->ChildCount == 0) {
    parent->States &= static_cast<std::uint16_t>(~(nsHasChildren | nsAllChildrenHidden));
    // The root stays expanded even when empty, or later top-level nodes would add no height.
    if (parent != FRoot) parent->States &= static_cast<std::uint16_t>(~nsExpanded);
  }
  AdjustTotalCount(parent, -static_cast<std::int64_t>(Node->TotalCount), true);
  if (wasExpanded && (Node->States & nsVisible))
    AdjustTotalHeight(parent, -static_cast<std::int64_t>(Node->TotalHeight), true);
  if (Node->PrevSibling) Node->PrevSibling->NextSibling = Node->NextSibling;
  else parent->FirstChild = Node->NextSibling;
  if (Node->NextSibling) {
    Node->NextSibling->PrevSibling = Node->PrevSibling;
    if (Reindex)
      for (PGroveNode run = Node->NextSibling; run; run = run->NextSibling) --run->Index;
  } else {
    parent->LastChild = Node->PrevSibling;
  }
  Node->PrevSibling = Node->NextSibling = nullptr;
  // Skipped while the parent is being cleared, where rescanning the siblings on each removal would
  // be wasted work.
  if (!(parent->States & nsClearing) && parent->ChildCount > 0) UpdateChildrenHidden(parent);
}

// ---------------------------------------------------------------------------------
// Creation

PGroveNode TBaseGroveTree::AddChild(PGroveNode Parent, std::uintptr_t UserData) {
  TOperation operation(this);
  if (FOptions->MiscOptions().Contains(toReadOnly)) return nullptr;
  DoCancelEdit();
  // Null adds a top-level node. The parent is initialised before it receives the child.
  if (!Parent) Parent = FRoot;
  if (!(Parent->States & nsInitialized)) InitializeNode(Parent);
  {
    // Keeps SetChildCount from sorting, which could move the new node away from the end, where it
    // is picked up next. The structure change is only recorded.
    TGroveSilentUpdate silent(FUpdateCount);
    SetChildCount(Parent, Parent->ChildCount + 1);
  }
  PGroveNode result = Parent->LastChild;
  Parent->States &= static_cast<std::uint16_t>(~nsAllChildrenHidden);
  if (UserData != 0) {
    // Asked after the node was made, because MakeNewNode is what settles a size of -1.
    if (FNodeDataSize < static_cast<int>(sizeof(void*)))
      RaiseTreeError(u"Cannot set initial user data because there is not enough user data space allocated.", 2008);
    std::memcpy(GetNodeData(result), &UserData, sizeof UserData);
    // Makes DoFreeNode raise OnFreeNode for this data even if the node is never initialised.
    result->States |= nsInitialUserData;
  }
  if (FUpdateCount == 0) {
    ValidateCache();
    // Sends on the change recorded under the silent bracket. crIgnore leaves the recorded reason
    // as it is.
    if (HasState(TGroveTreeState::StructureChangePending)) StructureChanged(FLastStructureChangedNode, crIgnore);
    AutoSortAfterAdd(Parent);
    InvalidateToBottom(Parent);
    UpdateScrollBars(true);
  }
  return result;
}

// Does nothing inside an update, where EndUpdate sorts the whole tree at the end instead.
void TBaseGroveTree::AutoSortAfterAdd(PGroveNode Node) {
  if (FUpdateCount == 0 && FOptions->AutoOptions().Contains(toAutoSort) && FHeader->SortColumn() >= ColumnNone)
    Sort(Node, FHeader->SortColumn(), FHeader->SortDirection(), true);
}

// Brings the number of children to exactly NewChildCount, cutting from the end or appending. Zero
// goes through DeleteChildren without resetting nsHasChildren, so a cleared node can have its
// children made again on demand.
void TBaseGroveTree::SetChildCount(PGroveNode Node, std::uint32_t NewChildCount) {
  TOperation operation(this);
  if (FOptions->MiscOptions().Contains(toReadOnly)) return;
  if (!Node) Node = FRoot;
  if (NewChildCount == 0) {
    DeleteChildren(Node, false);
    return;
  }
  std::uint32_t count = Node->ChildCount;
  if (NewChildCount == count) return;
  // The worker has to stop before links or heights change under it.
  InterruptValidation();
  if (NewChildCount < count) {
    // Deleting from the end is reported once, as this change, not per node.
    while (Node->ChildCount > NewChildCount) DeleteNodeInternal(Node->LastChild, true, false);
  } else {
    std::uint32_t added = NewChildCount - count;
    std::uint32_t index = 0;
    if (count == 0) Node->States |= nsHasChildren;
    else index = Node->LastChild->Index + 1;
    PGroveNode last = Node->LastChild;
    // The new nodes are linked by hand and the totals raised once afterwards, rather than climbing
    // to the root for each node. Going from 3 children to 5 makes indexes 3 and 4 and adds 2 to
    // the totals.
    for (std::uint32_t i = 0; i < added; ++i) {
      PGroveNode child = MakeNewNode();
      child->Index = index++;
      child->Parent = Node;
      child->PrevSibling = last;
      if (last) last->NextSibling = child;
      else Node->FirstChild = child;
      last = child;
    }
    Node->LastChild = last;
    Node->ChildCount = NewChildCount;
    Node->States &= static_cast<std::uint16_t>(~nsAllChildrenHidden);
    AdjustTotalCount(Node, added, true);
    if (Node->States & nsExpanded) {
      // New nodes are visible, childless and of default height, so a product is enough: two nodes
      // of height 18 add 36.
      AdjustTotalHeight(Node, static_cast<std::int64_t>(added) * FDefaultNodeHeight, true);
      if (IsFullyVisible(Node)) FVisibleCount += added;
    }
    AutoSortAfterAdd(Node);
  }
  InvalidateCache();
  if (FUpdateCount == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    if (HandleAllocated()) Invalidate();
  }
  StructureChanged(Node == FRoot ? nullptr : Node, crChildAdded);
}

void TBaseGroveTree::SetRootNodeCount(std::uint32_t Value) {
  TOperation operation(this);
  // While loading, only the number is stored and the state records that the nodes are still to be
  // made.
  if (ComponentState().Contains(csLoading)) {
    FRoot->ChildCount = Value;
    DoStateChange({TGroveTreeState::RootCountPending});
    return;
  }
  if (Value == FRoot->ChildCount) return;
  TGroveUpdateBracket bracket(this);
  InterruptValidation();
  SetChildCount(FRoot, Value);
}

// A changed size empties the tree, because existing blocks cannot grow. The same number of
// top-level nodes is made again, but their children and user data are gone.
void TBaseGroveTree::SetNodeDataSize(int Value) {
  TOperation operation(this);
  if (Value < -1) Value = -1;
  if (Value == FNodeDataSize) return;
  // While loading or designing, the value is only stored and the nodes are left alone.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning)) {
    FNodeDataSize = Value;
    return;
  }
  // Read before Clear, which sets it to 0.
  std::uint32_t count = FRoot->ChildCount;
  Clear();
  FNodeDataSize = Value;
  SetRootNodeCount(count);
}

// True makes no children; it sets the flag that lets GetFirstChild and others call InitChildren
// later. False deletes the ones there are.
void TBaseGroveTree::SetHasChildren(PGroveNode Node, bool Value) {
  TOperation operation(this);
  if (!Node || FOptions->MiscOptions().Contains(toReadOnly)) return;
  if (Value) {
    Node->States |= nsHasChildren;
  } else {
    Node->States &= static_cast<std::uint16_t>(~nsHasChildren);
    DeleteChildren(Node);
  }
}

int TBaseGroveTree::NodeHeight(PGroveNode Node) {
  if (!Node || Node == FRoot) return 0;
  // With variable heights the node is measured first, so the stored height read below is up to
  // date.
  if (FOptions->MiscOptions().Contains(toVariableNodeHeight)) MeasureNode(Canvas(), Node);
  return Node->NodeHeight;
}

void TBaseGroveTree::SetNodeHeight(PGroveNode Node, int Value) {
  TOperation operation(this);
  if (!Node || Node == FRoot || Value == Node->NodeHeight || FOptions->MiscOptions().Contains(toReadOnly)) return;
  bool shown = IsFullyVisible(Node);
  // The worker sums the heights of shown rows.
  if (shown) InterruptValidation();
  // Only the difference travels upwards: 18 changed to 30 adds 12 to the node and to each ancestor
  // whose height includes it.
  int diff = Value - Node->NodeHeight;
  Node->NodeHeight = static_cast<std::uint16_t>(Value);
  AdjustTotalHeight(Node, diff, true);
  if (shown) {
    InvalidateCache();
    if (FUpdateCount == 0) {
      ValidateCache();
      InvalidateToBottom(Node);
      UpdateScrollBars(true);
    }
  }
}

// ---------------------------------------------------------------------------------
// Deletion

void TBaseGroveTree::DeleteNode(PGroveNode Node, bool Reindex) {
  TOperation operation(this);
  if (!Node || Node == FRoot || FOptions->MiscOptions().Contains(toReadOnly)) return;
  Assert(!HasState(TGroveTreeState::Iterating), "Deleting nodes during tree iteration leads to invalid pointers.");
  InterruptValidation();
  DeleteNodeInternal(Node, Reindex, true);
}

// Order matters: report, deselect, delete the children, unlink, free. Report is false when the
// caller announces the change itself, as SetChildCount does.
void TBaseGroveTree::DeleteNodeInternal(PGroveNode Node, bool Reindex, bool Report) {
  PGroveNode parent = Node->Parent;
  // A parent that is being cleared reports and refreshes once for all its children, so this is
  // skipped for each one.
  bool clearing = parent->States & nsClearing;
  if (!clearing) {
    if (Report) StructureChanged(parent == FRoot ? nullptr : parent, crChildDeleted);
    InvalidateToBottom(parent);
  }
  if (Node->States & nsSelected) {
    if (FUpdateCount > 0) {
      // Inside an update the node is only flagged; EndUpdate packs the selection once for all of
      // them.
      FlagForRemoval(Node);
    } else {
      // The change is reported while the node still exists.
      DoStateChange({TGroveTreeState::Synchronous});
      RemoveFromSelection(Node);
      DoStateChange({}, {TGroveTreeState::Synchronous});
    }
  }
  if (HasState(TGroveTreeState::HintShowing)) DoStateChange({}, {TGroveTreeState::HintShowing});
  // Leaves the node collapsed with only its own count and height, so unlinking takes off just this
  // one node.
  if (Node->ChildCount > 0) DeleteChildrenBody(Node, false);
  RemoveNodeLinks(Node, false, Reindex);
  DoFreeNode(Node);
  if (!clearing) {
    InvalidateCache();
    if (FUpdateCount == 0) {
      ValidateCache();
      UpdateScrollBars(true);
    }
  }
}

// Deletes from last to first. nsClearing on the parent silences the children's reports, nsDeleting
// on each child makes RemoveNodeLinks leave early, and the parent's links and totals are reset
// together at the end.
void TBaseGroveTree::DeleteChildrenBody(PGroveNode Node, bool ResetHasChildren) {
  Node->States |= nsClearing;
  // Decided before nsExpanded is cleared. The children are taken off FVisibleCount here because
  // RemoveNodeLinks does not reach that step for them.
  bool countVisible = Node == FRoot || ((Node->States & nsExpanded) && IsFullyVisible(Node));
  PGroveNode run = Node->LastChild;
  while (run) {
    // Fetched now, as the child's memory is gone after the deletion.
    PGroveNode previous = run->PrevSibling;
    if (countVisible && (run->States & nsVisible)) --FVisibleCount;
    run->States |= nsDeleting;
    // Cuts the child off the end of the list by hand, which RemoveNodeLinks leaves undone for
    // nodes marked nsDeleting.
    Node->LastChild = previous;
    if (previous) previous->NextSibling = nullptr;
    DeleteNodeInternal(run, true, false);
    run = previous;
  }
  std::uint16_t clear = nsClearing;
  if (ResetHasChildren) clear |= nsHasChildren;
  if (Node != FRoot) clear |= nsExpanded;
  Node->States &= static_cast<std::uint16_t>(~clear);
  Node->ChildCount = 0;
  Node->FirstChild = Node->LastChild = nullptr;
  if (Node == FRoot) {
    FRoot->TotalCount = 1;
    FRoot->TotalHeight = FRoot->NodeHeight;
  } else if (Node->States & nsDeleting) {
    Node->TotalCount = 1;
    Node->TotalHeight = Node->NodeHeight;
  } else {
    // The absolute form also corrects the ancestors: a node with 4 descendants falls from 5 to 1
    // and each ancestor loses 4.
    AdjustTotalCount(Node, 1);
    AdjustTotalHeight(Node, Node->NodeHeight);
  }
}

void TBaseGroveTree::DeleteChildren(PGroveNode Node, bool ResetHasChildren) {
  TOperation operation(this);
  if (!Node) Node = FRoot;
  // As in Clear: a tree that goes empties itself even when read-only.
  if (Node->ChildCount == 0 || (FOptions->MiscOptions().Contains(toReadOnly) && !FDestroying)) return;
  Assert(!HasState(TGroveTreeState::Iterating), "Deleting nodes during tree iteration leads to invalid pointers.");
  {
    // The inner scope ends this bracket before FUpdateCount is tested below, so the refresh
    // depends only on the caller's own updates.
    TGroveUpdateBracket bracket(this);
    InterruptValidation();
    DeleteChildrenBody(Node, ResetHasChildren);
  }
  InvalidateCache();
  if (FUpdateCount == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    InvalidateToBottom(Node);
  }
  StructureChanged(Node == FRoot ? nullptr : Node, crChildDeleted);
}

// Empties the tree as one update. Editing, a pending cut or copy and the selection are ended
// first, while the nodes they refer to still exist.
void TBaseGroveTree::Clear() {
  TOperation operation(this);
  if (FOptions->MiscOptions().Contains(toReadOnly) && !FDestroying) return;
  TGroveUpdateBracket bracket(this);
  InterruptValidation();
  DoCancelEdit();
  if (HasState(TGroveTreeState::CopyPending) || HasState(TGroveTreeState::CutPending)) {
    // The marked nodes go: their data would render nothing any more.
    if (!FDestroying) TakeOwnDataOffClipboard();
    DoStateChange({}, {TGroveTreeState::CopyPending, TGroveTreeState::CutPending});
  }
  if (FDestroying) InternalClearSelection();
  else ClearSelection();
  FFocusedNode = nullptr;
  FHotNode = nullptr;
  DeleteChildren(FRoot, true);
  FVisibleCount = 0;
  FOffsetX = FOffsetY = 0;
  // The selection's buffers are kept between operations; an empty tree gives them back.
  std::vector<std::uintptr_t>().swap(FSelection);
  std::vector<std::uintptr_t>().swap(FTempNodeList);
  std::vector<std::uintptr_t>().swap(FSelectionSpare);
  FFlagHint = 0;
}

// ---------------------------------------------------------------------------------
// Moving

void TBaseGroveTree::MoveNodeTo(PGroveNode Source, PGroveNode Target, TGVNodeAttachMode Mode, bool ChildrenOnly) {
  TOperation operation(this);
  Assert(!Source || OwnerTreeOfNode(Source) == this, "The source tree must contain the source node.");
  // Children can be placed beside their own parent, so Source may be its own Target in this case
  // alone.
  bool childrenBeside = ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter);
  if (!(Target != Source || childrenBeside) || Mode == amNoWhere || !Source || Source == FRoot ||
      FOptions->MiscOptions().Contains(toReadOnly))
    return;
  TBaseGroveTree* targetTree = this;
  std::unique_ptr<TOperation> targetOperation;
  // Without a target the node becomes the first top-level node of this tree, whatever Mode says.
  if (!Target) {
    Target = FRoot;
    Mode = amAddChildFirst;
  } else {
    targetTree = OwnerTreeOfNode(Target);
    // Held until the method ends, so both trees are covered for the whole move.
    if (targetTree != this) targetOperation = std::make_unique<TOperation>(targetTree);
  }
  // The root has no siblings, so before and after become first and last child.
  if (Target == targetTree->FRoot) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    else if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  // The handler can refuse the move, and it sees null where the target is the root. Nothing has
  // been changed up to this point.
  if (!DoNodeMoving(Source, Target == targetTree->FRoot ? nullptr : Target)) return;

  InterruptValidation();
  if (targetTree != this) targetTree->InterruptValidation();
  bool moved = false;
  PGroveNode reported = Source;
  if (targetTree == this) {
    // Linking a node below its own descendant would cut the branch off the tree and close it into
    // a ring.
    if (HasAsParent(Target, Source))
      RaiseTreeError(u"Target node cannot be a child node of the node to be moved.", 2001);
    if (ChildrenOnly) {
      // First to last: the first child goes where Mode says, each further one after
      // the one moved before it, so the children keep their order in every mode.
      PGroveNode anchor = nullptr;
      // Each removal advances FirstChild, and the loop ends when it is null. Renumbering is
      // skipped because each remaining child leaves too and gets a new Index on insertion.
      while (PGroveNode child = Source->FirstChild) {
        RemoveNodeLinks(child, true, false);
        if (anchor) InsertNodeAt(child, anchor, amInsertAfter);
        else InsertNodeAt(child, Target, Mode);
        anchor = child;
        DoNodeMoved(child);
        moved = true;
      }
    } else {
      RemoveNodeLinks(Source, true, true);
      InsertNodeAt(Source, Target, Mode);
      DoNodeMoved(Source);
      moved = true;
    }
  } else {
    {
      // A block is sized for its own tree, so nodes are not relinked across trees: copies are made
      // in the target and the originals deleted afterwards.
      TGroveUpdateBracket targetBracket(targetTree);
      PGroveNode anchor = nullptr;
      auto copyOne = [&](PGroveNode node) {
        TGroveNodeCopy copy = SaveNodeCopy(node);
        PGroveNode created = anchor ? targetTree->ReadNodeCopy(copy, anchor, amInsertAfter)
                                    : targetTree->ReadNodeCopy(copy, Target, Mode);
        anchor = created;
        // The source tree raises the event, with the new node of the target tree.
        DoNodeMoved(created);
        moved = true;
      };
      if (ChildrenOnly) {
        for (PGroveNode child = Source->FirstChild; child; child = child->NextSibling) copyOne(child);
      } else {
        copyOne(Source);
      }
    }
    TGroveUpdateBracket bracket(this);
    if (ChildrenOnly) {
      DeleteChildren(Source);
    } else {
      // The node is gone: the change is its former parent's.
      reported = Source->Parent == FRoot ? nullptr : Source->Parent;
      DeleteNode(Source);
    }
  }
  InvalidateCache();
  if (targetTree != this) targetTree->InvalidateCache();
  if (moved && FUpdateCount == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    if (HandleAllocated()) Invalidate();
    if (targetTree != this && targetTree->FUpdateCount == 0) {
      targetTree->ValidateCache();
      targetTree->UpdateScrollBars(true);
      if (targetTree->HandleAllocated()) targetTree->Invalidate();
    }
  }
  StructureChanged(reported, crNodeMoved);
}

// Copies the branch recursively, children in order. The source changes only under toInitOnSave,
// which initialises nodes and makes their children so that the copy is complete.
TGroveNodeCopy TBaseGroveTree::SaveNodeCopy(PGroveNode Node) {
  if (FOptions->MiscOptions().Contains(toInitOnSave)) {
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  TGroveNodeCopy copy;
  copy.NodeHeight = Node->NodeHeight;
  copy.States = static_cast<std::uint16_t>(Node->States & ~GroveCopyStateMask);
  copy.Align = Node->Align;
  copy.CheckState = Node->CheckState;
  copy.CheckType = Node->CheckType;
  // Children of a node never initialised are not carried; it makes them anew on demand.
  if (Node->States & nsInitialized) {
    for (PGroveNode child = Node->FirstChild; child; child = child->NextSibling)
      copy.Children.push_back(SaveNodeCopy(child));
  } else {
    // No children are carried for such a node, so it must not arrive expanded.
    copy.States &= static_cast<std::uint16_t>(~nsExpanded);
  }
  auto stream = std::make_unique<TMemoryStream>();
  DoSaveNode(Node, stream.get());
  if (stream->Size() > 0) copy.UserData = std::move(stream);
  return copy;
}

// Works downwards: the node is linked childless, its children are appended by recursion, and the
// user data comes last, so OnLoadNode sees a node already in place with its children.
PGroveNode TBaseGroveTree::ReadNodeCopy(const TGroveNodeCopy& Copy, PGroveNode Destination, TGVNodeAttachMode Mode) {
  PGroveNode node = MakeNewNode();
  std::uint16_t states = Copy.States;
  // Without multi-selection nothing arrives selected; and the children decide whether
  // the node is expanded, as they are linked below.
  states &= static_cast<std::uint16_t>(~(nsSelected | nsExpanded | nsHasChildren));
  node->States = states;
  node->NodeHeight = Copy.NodeHeight;
  // Only the own height; InsertNodeAt adds each child's as it arrives.
  node->TotalHeight = Copy.NodeHeight;
  node->Align = Copy.Align;
  node->CheckState = Copy.CheckState;
  node->CheckType = Copy.CheckType;
  InsertNodeAt(node, Destination, Mode);
  // Set again after linking, so that a node whose children were not carried can still make them on
  // demand.
  if (Copy.States & nsHasChildren) node->States |= nsHasChildren;
  // Expanded before the children arrive, so each one is counted as shown.
  if (Copy.States & nsExpanded) node->States |= nsExpanded;
  for (const TGroveNodeCopy& child : Copy.Children) ReadNodeCopy(child, node, amAddChildLast);
  if (node->ChildCount == 0) node->States &= static_cast<std::uint16_t>(~nsExpanded);
  if (Copy.UserData) {
    // Writing left the position at the end, so it is set back before reading.
    Copy.UserData->SetPosition(0);
    DoLoadNode(node, Copy.UserData.get());
  }
  return node;
}

// ---------------------------------------------------------------------------------
// Update bracket and notifications

void TBaseGroveTree::BeginUpdate() {
  // The outermost call announces usBegin and stops the window from painting; nested calls only
  // announce usUpdate.
  if (!FDestroying) {
    if (FUpdateCount == 0) {
      DoUpdating(usBegin);
      if (Visible() && HandleAllocated()) SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
    } else {
      DoUpdating(usUpdate);
    }
  }
  // Raised even while the tree is being destroyed, to keep the calls balanced with EndUpdate.
  ++FUpdateCount;
  DoStateChange({TGroveTreeState::Updating});
}

// Only the call that brings the count to 0 does the postponed work: hidden flags, selection,
// cache, pending notifications, sorting and, last, painting. A surplus call leaves the count at 0.
void TBaseGroveTree::EndUpdate() {
  TOperation operation(this);
  if (FUpdateCount > 0) --FUpdateCount;
  if (FDestroying) return;
  if (FUpdateCount == 0 && HasState(TGroveTreeState::Updating)) {
    // Visibility changes made during the update are settled in one pass over the tree.
    if (HasState(TGroveTreeState::VisibilityChanged)) {
      DoStateChange({}, {TGroveTreeState::VisibilityChanged});
      UpdateAllChildrenHidden();
    }
    DoStateChange({}, {TGroveTreeState::Updating});
    PackSelection();
    ValidateCache();
    if (HandleAllocated()) UpdateScrollBars(true);
    // Pending notifications go out now without waiting for the delay, the structure change ahead
    // of the selection change.
    if (HasState(TGroveTreeState::StructureChangePending))
      DoStructureChange(FLastStructureChangedNode, FLastStructureChangeReason);
    if (HasState(TGroveTreeState::ChangePending)) DoChange(FLastChangedNode);
    if (FOptions->AutoOptions().Contains(toAutoSort)) SortTree(FHeader->SortColumn(), FHeader->SortDirection(), true);
    if (Visible() && HandleAllocated()) {
      // Painting is turned on again only after the data is settled, so the rows are drawn in their
      // final state.
      SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
      if (FFramePaintPending) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      Invalidate();
    }
    FFramePaintPending = false;
  }
  DoUpdating(FUpdateCount == 0 ? usEnd : usUpdate);
}

// Gathers quick changes into one report. Each call restarts the timer and only the last node is
// kept: with a delay of 200 ms, calls at 0 and 150 ms give one report at about 350 ms.
void TBaseGroveTree::Change(PGroveNode Node) {
  if (HasState(TGroveTreeState::ChangePending)) {
    if (HandleAllocated()) KillTimer(Handle(), 5);
  } else {
    DoStateChange({TGroveTreeState::ChangePending});
  }
  FLastChangedNode = Node;
  // Inside an update the change just stays pending, and EndUpdate reports it.
  if (FUpdateCount > 0) return;
  // Without a window there is no timer to wait for: the change is reported at once.
  if (FChangeDelay == 0 || HasState(TGroveTreeState::Synchronous) || !HandleAllocated()) DoChange(Node);
  else SetTimer(Handle(), 5, static_cast<UINT>(FChangeDelay), nullptr);
}

void TBaseGroveTree::DoChange(PGroveNode Node) {
  // Stops a timer that is still running, which would otherwise report the same change again.
  if (HandleAllocated()) KillTimer(Handle(), 5);
  if (OnChange) OnChange(this, Node);
  DoStateChange({}, {TGroveTreeState::ChangePending});
  FLastChangedNode = nullptr;
}

void TBaseGroveTree::StructureChanged(PGroveNode Node, TChangeReason Reason) {
  if (HasState(TGroveTreeState::StructureChangePending)) {
    if (HandleAllocated()) KillTimer(Handle(), 6);
  } else {
    DoStateChange({TGroveTreeState::StructureChangePending});
  }
  FLastStructureChangedNode = Node;
  // The first reason is kept, and any further one, even the same, makes it crAccumulated: two
  // children added in one update are reported that way. crIgnore alters nothing.
  if (FLastStructureChangeReason == crIgnore) FLastStructureChangeReason = Reason;
  else if (Reason != crIgnore) FLastStructureChangeReason = crAccumulated;
  if (FUpdateCount > 0) return;
  if (FChangeDelay == 0 || HasState(TGroveTreeState::Synchronous) || !HandleAllocated())
    DoStructureChange(FLastStructureChangedNode, FLastStructureChangeReason);
  else SetTimer(Handle(), 6, static_cast<UINT>(FChangeDelay), nullptr);
}

void TBaseGroveTree::DoStructureChange(PGroveNode Node, TChangeReason Reason) {
  if (HandleAllocated()) KillTimer(Handle(), 6);
  if (OnStructureChange) OnStructureChange(this, Node, Reason);
  DoStateChange({}, {TGroveTreeState::StructureChangePending});
  FLastStructureChangedNode = nullptr;
  // Back to crIgnore, so that the next change starts with its own reason.
  FLastStructureChangeReason = crIgnore;
}

void TBaseGroveTree::DoStateChange(TGroveTreeStates Enter, TGroveTreeStates Leave) {
  TGroveTreeStates old = TreeStates();
  // Only states that really change count: entering one already set, or leaving one not set, raises
  // no event.
  TGroveTreeStates real = (Enter - old) + (Leave * old);
  // The handler runs before the new states are stored and receives the sets as requested, not
  // reduced to the real change.
  if (!real.Empty() && OnStateChange) OnStateChange(this, Enter, Leave);
  // Leave is applied last, so a state named in both sets ends up cleared.
  SetState((old + Enter) - Leave);
}

void TBaseGroveTree::DoUpdating(TGVUpdateState State) {
  if (OnUpdating) OnUpdating(this, State);
}

void TBaseGroveTree::UpdateChildrenHidden(PGroveNode Node) {
  // A childless node does not count as having all children hidden. The loop ends at the first
  // visible child.
  bool hidden = Node->ChildCount > 0;
  for (PGroveNode run = Node->FirstChild; run && hidden; run = run->NextSibling)
    if (run->States & nsVisible) hidden = false;
  if (hidden) Node->States |= nsAllChildrenHidden;
  else Node->States &= static_cast<std::uint16_t>(~nsAllChildrenHidden);
}

// Covers the nodes that exist, without initialising them or making children; the hidden root is
// not included.
void TBaseGroveTree::UpdateAllChildrenHidden() {
  for (PGroveNode run = GetFirstNoInit(); run; run = GetNextWithoutInit(run)) UpdateChildrenHidden(run);
}

// ---------------------------------------------------------------------------------
// Events of this part

void TBaseGroveTree::DoGetNodeDataSize(int& Size) {
  // Without a handler the size is 0, not -1, so the question counts as answered and nodes get no
  // user data.
  Size = 0;
  if (OnGetNodeDataSize) OnGetNodeDataSize(this, Size);
}

bool TBaseGroveTree::DoNodeMoving(PGroveNode Node, PGroveNode Target) {
  // Without a handler each move is allowed.
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, Node, Target, allowed);
  return allowed;
}

void TBaseGroveTree::DoNodeMoved(PGroveNode Node) {
  if (OnNodeMoved) OnNodeMoved(this, Node);
}

void TBaseGroveTree::DoSaveNode(PGroveNode Node, TStream* Stream) {
  if (OnSaveNode) OnSaveNode(this, Node, Stream);
}

void TBaseGroveTree::DoLoadNode(PGroveNode Node, TStream* Stream) {
  if (OnLoadNode) OnLoadNode(this, Node, Stream);
}
