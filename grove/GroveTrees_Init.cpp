// Initialisation on demand, expanding and collapsing, the toggle animation's timing,
// rows by position, and the position cache with its worker hand-over.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"

namespace {

// Rows between two entries of the position cache.
constexpr std::uint32_t GroveCacheThreshold = 2000;

}  // namespace

// Reads the steady clock, so a change of the system time cannot disturb the differences that
// Animate takes. The number means nothing on its own.
std::uint64_t GroveMilliseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A null Application counts as not terminating, so animations and message pumping run as usual
// then.
bool GroveApplicationTerminating() { return Application && Application->Terminated(); }

// ---------------------------------------------------------------------------------
// Initialisation

void TBaseGroveTree::InitializeNode(PGroveNode Node) {
  // The flag is set before the event runs and before ToggleNode is called below. ToggleNode
  // initialises a node that lacks it, so setting it later would recurse without end.
  Node->States |= nsInitialized;
  TGroveNodeInitStates initStates;
  // The hidden root is never handed out as a parent: a handler sees nullptr for a top-level node.
  DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, initStates);
  // Flags are added here but not taken away, so a node that passes through again by way of
  // ReinitNode keeps those it already has.
  if (initStates.Contains(ivsDisabled)) Node->States |= nsDisabled;
  if (initStates.Contains(ivsHasChildren)) Node->States |= nsHasChildren;
  if (initStates.Contains(ivsMultiline)) Node->States |= nsMultiline;
  if (initStates.Contains(ivsSelected)) InternalAddToSelection(Node, false);
  bool wantExpanded = initStates.Contains(ivsExpanded);
  // Three cases: a collapsed node that should be expanded is toggled, and OnExpanding may still
  // refuse. A node already expanded without ivsExpanded stays open, but its child count is asked
  // for again. When wish and state agree, nothing happens, so a collapsed node's children wait
  // until they are needed.
  if (wantExpanded != static_cast<bool>(Node->States & nsExpanded)) {
    if (wantExpanded) ToggleNode(Node);
    else if (Node->States & nsHasChildren) InitChildren(Node);
  }
}

// Turns the promise nsHasChildren into real child nodes. If the handler sets 3, the node gets
// three children. If the count ends at 0, any children are deleted and the flag goes too, so the
// node no longer claims to have some.
void TBaseGroveTree::InitChildren(PGroveNode Node) {
  if (Node == FRoot || !(Node->States & nsHasChildren)) return;
  // The present count is the default, so without a handler a node with children keeps its number.
  std::uint32_t count = Node->ChildCount;
  DoInitChildren(Node, count);
  if (count == 0) {
    DeleteChildren(Node);
    Node->States &= static_cast<std::uint16_t>(~nsHasChildren);
  } else {
    SetChildCount(Node, count);
  }
}

// Initialises Node itself and, when Recursive, everything below it, creating promised children on
// the way. A null Node means the root. The recursion goes as deep as the tree.
void TBaseGroveTree::InitializeSubtree(PGroveNode Node, bool Recursive) {
  if (!Node) Node = FRoot;
  if (!(Node->States & nsInitialized)) InitializeNode(Node);
  if (!Recursive) return;
  if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  // The next sibling is read after the call returns, so handlers run from here must leave the
  // current node in the tree.
  for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling) InitializeSubtree(run, true);
}

// Unlike InitializeSubtree, this leaves Node's own state alone and creates and initialises its
// children. Without Recursive it stops at that one level.
void TBaseGroveTree::InitializeChildren(PGroveNode Node, bool Recursive) {
  if (!Node) Node = FRoot;
  if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling) InitializeSubtree(run, Recursive);
}

void TBaseGroveTree::ReinitNode(PGroveNode Node, bool Recursive) {
  TOperation operation(this);
  // The root is not put through InitializeNode. Asking for it, or for null, means its children
  // instead.
  if (!Node || Node == FRoot) {
    ReinitChildren(nullptr, Recursive);
    return;
  }
  // nsExpanded stays set, which is why InitializeNode has to cope with a node that is already
  // open. Clearing nsHeightMeasured lets MeasureNode ask for the height once more.
  Node->States &= static_cast<std::uint16_t>(~(nsChecking | nsCutOrCopy | nsDeleting | nsHeightMeasured));
  InitializeNode(Node);
  if (Recursive) ReinitChildren(Node, true);
}

// Asks for the child count again even when children exist, where InitializeChildren would keep
// them. The root's own count is left as it is. Without Recursive, the direct children are
// initialised again but not theirs.
void TBaseGroveTree::ReinitChildren(PGroveNode Node, bool Recursive) {
  TOperation operation(this);
  if (!Node) Node = FRoot;
  if (Node != FRoot) InitChildren(Node);
  for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling) ReinitNode(run, Recursive);
}

// Puts a node back to the state before its first initialisation: no children, collapsed, and due
// to be asked about again by the next caller that tests nsInitialized. Null or the root clears the
// whole tree.
void TBaseGroveTree::ResetNode(PGroveNode Node) {
  TOperation operation(this);
  DoCancelEdit();
  if (!Node || Node == FRoot) {
    Clear();
    return;
  }
  // The worker must be off the tree before nodes are freed, because its walk follows the same
  // links.
  InterruptValidation();
  // The handler runs while the children still exist, so it can look at them.
  DoResetNode(Node);
  DeleteChildren(Node);
  Node->States &= static_cast<std::uint16_t>(
      ~(nsInitialized | nsChecking | nsCutOrCopy | nsDeleting | nsExpanded | nsHasChildren | nsHeightMeasured));
  InvalidateNode(Node);
}

// Asks once per node for its height. The flag is set before the event, so a handler that leads
// back here returns at once instead of recursing. ReinitNode and ResetNode clear the flag.
void TBaseGroveTree::MeasureNode(TCanvas* TargetCanvas, PGroveNode Node) {
  if (Node->States & nsHeightMeasured) return;
  Node->States |= nsHeightMeasured;
  int height = Node->NodeHeight;
  DoMeasureItem(TargetCanvas, Node, height);
  if (height != Node->NodeHeight) SetNodeHeight(Node, height);
}

// ---------------------------------------------------------------------------------
// Expanding and collapsing

void TBaseGroveTree::SetExpanded(PGroveNode Node, bool Value) {
  // Asking for a state does not guarantee it: ToggleNode leaves the node as it was when
  // OnExpanding or OnCollapsing refuses, or when no children turn up.
  if (Node && Node != FRoot && Value != Expanded(Node)) ToggleNode(Node);
}

// Does both directions, chosen by nsExpanded. Each keeps four things in step: the flag, the node's
// total height, FVisibleCount and the position cache. A change to one branch usually needs its
// mirror in the other.
void TBaseGroveTree::ToggleNode(PGroveNode Node) {
  TOperation operation(this);
  Assert(Node != nullptr, "Node must not be nil.");
  if (Node->States & nsDeleting) return;
  // Expansion changes heights, links (children made or freed) and the rows shown.
  InterruptValidation();
  // Stays false when the event refuses, and then the cache and the screen are left untouched.
  bool toggled = false;
  // An animation needs a window, the option, and no open update lock, as it moves pixels that must
  // match the current rows.
  bool animate = FUpdateCount == 0 && FOptions->AnimationOptions().Contains(toAnimatedToggle) && HandleAllocated();
  if (Node->States & nsExpanded) {
    // The animation comes first, while the children still count as shown. Its height is the
    // children's part of the total: a node 18 high with a total of 72 passes 54.
    if (DoCollapsing(Node)) {
      toggled = true;
      if (animate && !HasState(TGroveTreeState::CollapsingAll))
        AnimateToggle(Node, false, static_cast<int>(Node->TotalHeight) - Node->NodeHeight);
      // The children are counted while nsExpanded is still set and before they may be freed, just
      // as the expanding branch counts after setting the flag. The number subtracted thus matches
      // the number added.
      if (IsFullyVisible(Node)) FVisibleCount -= CountVisibleChildren(Node);
      // The collapsed node's total shrinks to its own row height. The expanding branch passes the
      // children's sum with a third argument instead, so that it is added.
      AdjustTotalHeight(Node, Node->NodeHeight);
      Node->States &= static_cast<std::uint16_t>(~nsExpanded);
      DoCollapsed(Node);
      if (FOptions->AutoOptions().Contains(toAutoFreeOnCollapse) && Node->ChildCount > 0) {
        DeleteChildren(Node);
        // With its children freed, the node must promise them again. Otherwise the next expansion
        // would not call InitChildren and would find nothing to show.
        Node->States |= nsHasChildren;
      }
    }
  } else if (DoExpanding(Node)) {
    toggled = true;
    // Children are created at the last moment: an untouched node is initialised, and a promised
    // but empty child list is filled, before the count is tested.
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
    // Initialisation may have expanded the node already (an expanded initial state).
    if (Node->ChildCount > 0 && !(Node->States & nsExpanded)) {
      // Sums the children's total heights, leaving out hidden ones. Shown children of 18 and 54
      // with a hidden one of 18 give 72.
      std::uint32_t height = 0;
      for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling)
        if (run->States & nsVisible) height += run->TotalHeight;
      // Without a shown row after this one there is nothing below to push down, so the animation
      // is skipped. It is also skipped while everything is being expanded and during painting.
      if (animate && !HasState(TGroveTreeState::ExpandingAll) && !HasState(TGroveTreeState::Painting) &&
          GetNextVisibleNoInit(Node))
        AnimateToggle(Node, true, static_cast<int>(height));
      Node->States |= nsExpanded;
      AdjustTotalHeight(Node, height, true);
      if (IsFullyVisible(Node)) FVisibleCount += CountVisibleChildren(Node);
      DoExpanded(Node);
    }
  }
  if (!toggled) return;
  // Rows below this one have new positions, so the recorded tops must not be used any longer. This
  // happens under an update lock too, while the steps that follow wait for its end.
  InvalidateCache();
  if (FUpdateCount == 0) {
    ValidateCache();
    if (Node->ChildCount > 0) {
      UpdateScrollBars(true);
      InvalidateToBottom(Node);
    } else {
      InvalidateNode(Node);
    }
  }
}

// Slides the pixels below the node's row by up to Height, the height of the children shown or
// hidden. It runs to its end before returning, which is why the data handed to the callback can
// live on the stack.
void TBaseGroveTree::AnimateToggle(PGroveNode Node, bool Expanding, int Height) {
  // What is already due is painted first: the animation moves the pixels on screen.
  UpdateWindow(FHandle);
  const RECT row = GetNodeCellRect(Node, ColumnNone);
  const int clientHeight = ClientHeight();
  // Nothing is moved when the row is empty or lies below the client area, or when an expanding row
  // already reaches the bottom edge.
  if (row.bottom <= row.top || row.top >= clientHeight || (Expanding && row.bottom >= clientHeight)) return;
  // Moving further than the space under the row would be wasted. With a client height of 300 and a
  // row ending at 100, a Height of 54 gives 54 steps, while a Height of 500 is cut to 201.
  const int steps = std::min(clientHeight - static_cast<int>(row.bottom) + 1, Height);
  if (steps <= 0) return;
  TToggleAnimationData data;
  data.Expanding = Expanding;
  data.DC = GetDC(FHandle);
  data.Brush = CreateSolidBrush(ColorToRGB(Color()));
  data.R = RECT{0, row.bottom, ClientWidth(), clientHeight};
  Animate(
      steps, FAnimationDuration,
      [this](int Step, int StepSize, void* Data) { return ToggleCallback(Step, StepSize, Data); }, &data);
  // The brush and the device context belong to this method. They are given back here even when
  // Animate returned without a step.
  DeleteObject(data.Brush);
  ReleaseDC(FHandle, data.DC);
}

bool TBaseGroveTree::ToggleCallback(int Step, int StepSize, void* Data) {
  // Animate's closing call passes a step size of 0, which has nothing to move. Returning true
  // keeps the animation going; false would end it.
  if (StepSize <= 0 || !Data) return true;
  auto* data = static_cast<TToggleAnimationData*>(Data);
  const RECT r = data->R;
  // Positive offsets move the area down for expanding, negative ones up for collapsing. The area
  // is also the clip, so the node's row and what is above it stay still.
  ScrollDC(data->DC, 0, data->Expanding ? StepSize : -StepSize, &r, &r, nullptr, nullptr);
  if (Step == 0) {
    // The uncovered strip (one pixel taller than the step) gets the background; later
    // steps carry it along.
    RECT strip = r;
    // With the area starting at 100 and a step of 5, the strip runs from 100 to 106. Collapsing
    // uncovers the bottom edge instead.
    if (data->Expanding) strip.bottom = std::min<int>(r.top + StepSize + 1, r.bottom);
    else strip.top = std::max<int>(r.bottom - StepSize - 1, r.top);
    TGroveTreeColumns* columns = FHeader->Columns();
    FillRect(data->DC, &strip, data->Brush);
    if (columns->Count() > 0) {
      for (TGroveTreeColumn* column : columns->VisibleColumnList()) {
        // Columns that follow the tree's colour are already covered by the first fill. The others
        // paint their part over it, shifted by the horizontal scroll offset.
        if (column->Options().Contains(coParentColor)) continue;
        RECT part = strip;
        part.left = column->LeftEdge() + FOffsetX;
        part.right = part.left + column->Width();
        HBRUSH b = CreateSolidBrush(ColorToRGB(column->Color()));
        FillRect(data->DC, &part, b);
        DeleteObject(b);
      }
    }
  }
  return true;
}

// Spreads Steps pixels over Duration milliseconds, blocking the caller. After each callback the
// time left is shared among the steps left, so a slow callback leads to larger steps rather than a
// longer animation. The state test keeps a second animation from starting inside the first.
void TBaseGroveTree::Animate(int Steps, int Duration, const TGVAnimationCallback& Callback, void* Data) {
  if (HasState(TGroveTreeState::Animating) || Duration == 0) return;
  DoStateChange({TGroveTreeState::Animating});
  TGroveStateScope leave([this] { DoStateChange({}, {TGroveTreeState::AnimationCancel, TGroveTreeState::Animating}); });
  // Pixels per step, at least 1. Over 200 ms, 54 pixels give a step size of 1, and 600 pixels give
  // 3 with 200 steps to go.
  int stepSize = static_cast<int>(std::lround(std::max(static_cast<double>(Steps) / Duration, 1.0)));
  int remainingSteps = Steps / stepSize;
  int currentStep = 0;
  std::uint64_t duration = static_cast<std::uint64_t>(std::max(Duration, 0));
  while (remainingSteps != 0 && duration != 0 && !GroveApplicationTerminating()) {
    std::uint64_t start = GroveMilliseconds();
    if (!Callback(currentStep, stepSize, Data)) break;
    std::uint64_t slice = duration / static_cast<std::uint64_t>(remainingSteps);
    while (GroveMilliseconds() - start < slice) std::this_thread::yield();
    std::uint64_t elapsed = GroveMilliseconds() - start;
    // The values are unsigned, so an overrun is cut to 0 here instead of wrapping to a huge
    // remaining time.
    std::uint64_t remainingTime = elapsed < duration ? duration - elapsed : 0;
    if (elapsed > duration) remainingSteps = 0;
    else --remainingSteps;
    // Less than a millisecond per step means there are too many steps, so they are made larger.
    // With 30 ms and 50 steps left, the size grows from 1 to 2 and the number falls to 15. When no
    // time is left the number becomes 0, which also guards the division.
    while (remainingSteps != 0 && remainingTime / static_cast<std::uint64_t>(remainingSteps) == 0) {
      ++stepSize;
      remainingSteps = static_cast<int>(remainingTime / static_cast<std::uint64_t>(stepSize));
    }
    // Above 0 from the second pass on, because fewer steps remain than there were pixels.
    // ToggleCallback relies on this to paint its strip once.
    currentStep = Steps - remainingSteps;
    duration = remainingTime;
  }
  if (!GroveApplicationTerminating()) Callback(0, 0, Data);
}

void TBaseGroveTree::FullExpand(PGroveNode Node) {
  TOperation operation(this);
  // A total below two is taken to mean that there is nothing besides the root.
  if (FRoot->TotalCount < 2) return;
  // ToggleNode reads this state to skip its animation. The scopes close in reverse order, so
  // EndUpdate runs while the state is still set.
  DoStateChange({TGroveTreeState::ExpandingAll});
  TGroveStateScope leave([this] { DoStateChange({}, {TGroveTreeState::ExpandingAll}); });
  BeginUpdate();
  TGroveStateScope close([this] { EndUpdate(); });
  PGroveNode stop = nullptr;
  if (!Node || Node == FRoot) {
    Node = GetFirst();
  } else {
    // Finds the first node behind the subtree: the next sibling of Node or of its nearest ancestor
    // that has one. For the last child of A, where A is followed by B, that is B. If there is
    // none, the walk runs to the end of the tree.
    for (PGroveNode run = Node; run != FRoot && !stop; run = run->Parent) stop = run->NextSibling;
  }
  while (Node && Node != stop) {
    if (!(Node->States & nsExpanded)) ToggleNode(Node);
    // The next node is asked for after toggling, so children just created are visited and expanded
    // in turn.
    Node = GetNext(Node);
  }
}

void TBaseGroveTree::FullCollapse(PGroveNode Node) {
  TOperation operation(this);
  if (FRoot->TotalCount < 2) return;
  if (Node == FRoot) Node = nullptr;
  DoStateChange({TGroveTreeState::CollapsingAll});
  TGroveStateScope leave([this] { DoStateChange({}, {TGroveTreeState::CollapsingAll}); });
  BeginUpdate();
  TGroveStateScope close([this] { EndUpdate(); });
  constexpr std::uint16_t both = nsExpanded | nsHasChildren;
  // Going backwards closes the deeper nodes before their parents. Children freed by a collapse lie
  // behind the walk, so it never steps onto them. The NoInit walks keep collapsing from creating
  // nodes.
  for (PGroveNode run = GetLastVisibleNoInit(Node); run && run != Node; run = GetPreviousNoInit(run))
    if ((run->States & both) == both) ToggleNode(run);
  if (Node && (Node->States & both) == both) ToggleNode(Node);
}

// The duration also drives the option: 0 switches the toggle animation off, and another value
// switches it on even if it had been excluded.
void TBaseGroveTree::SetAnimationDuration(int Value) {
  FAnimationDuration = Value;
  TGVAnimationOptions options = FOptions->AnimationOptions();
  if (Value == 0) options.Exclude(toAnimatedToggle);
  else options.Include(toAnimatedToggle);
  FOptions->SetAnimationOptions(options);
}

void TBaseGroveTree::SetDefaultNodeHeight(int Value) {
  TOperation operation(this);
  if (Value == 0) Value = 18;
  if (Value == FDefaultNodeHeight) return;
  InterruptValidation();
  // The root's own height follows the default, and its total moves by the same difference: from 18
  // to 24, a total of 318 becomes 324. Nodes that exist already are not touched here.
  int diff = Value - FDefaultNodeHeight;
  FRoot->TotalHeight = static_cast<std::uint32_t>(static_cast<int>(FRoot->TotalHeight) + diff);
  FRoot->NodeHeight = static_cast<std::uint16_t>(FRoot->NodeHeight + diff);
  FDefaultNodeHeight = Value;
  DoStateChange({TGroveTreeState::DefaultNodeHeightSet});
  InvalidateCache();
  if (FUpdateCount == 0 && HandleAllocated() && !ComponentState().Contains(csLoading)) {
    ValidateCache();
    UpdateScrollBars(true);
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------
// Rows by position

PGroveNode TBaseGroveTree::GetNodeAtY(int X, int Y, bool Relative, int& NodeTop) {
  (void)X;
  // Finds the row covering a height by descending through total heights rather than visiting each
  // row. Negative positions count as 0.
  if (Y < 0) Y = 0;
  // The offset is subtracted to get from client to tree coordinates: Y 40 with FOffsetY at -1000
  // is row position 1040.
  std::int64_t absolute = Relative ? static_cast<std::int64_t>(Y) - FOffsetY : Y;
  if (absolute < 0) absolute = 0;
  std::uint32_t position = static_cast<std::uint32_t>(absolute);
  std::uint32_t currentTop = 0;
  PGroveNode node;
  // A valid cache lets the walk begin at most about one cache interval before the target.
  // Otherwise it begins at the first row.
  if (HasState(TGroveTreeState::UseCache) && !FPositionCache.empty())
    node = FPositionCache[FindInPositionCache(position, currentTop)].Node;
  else node = GetFirstVisibleNoInit();
  PGroveNode result = nullptr;
  while (node && node != FRoot) {
    if (node->States & nsVisible) {
      // Either the position lies inside this node's subtree, or the subtree is skipped in one
      // step. For position 40, a node of total 72 and row 18 contains it but its own row does not,
      // so the top moves to 18. A first child of 18 ends at 36 and is skipped, and the second
      // child is the hit.
      if (position < currentTop + node->TotalHeight) {
        std::uint32_t rowHeight = static_cast<std::uint32_t>(NodeHeight(node));
        if (position < currentTop + rowHeight || !node->FirstChild || !(node->States & nsExpanded)) {
          result = node;
          break;
        }
        currentTop += rowHeight;
        node = node->FirstChild;
        continue;
      }
      currentTop += node->TotalHeight;
    }
    while (node != FRoot && !node->NextSibling) node = node->Parent;
    if (node != FRoot) node = node->NextSibling;
  }
  // Below the last row the result is null, and NodeTop is where the walk ended.
  NodeTop = static_cast<int>(currentTop) + (Relative ? FOffsetY : 0);
  return result;
}

PGroveNode TBaseGroveTree::GetNodeAt(int X, int Y) {
  int top;
  return GetNodeAtY(X, Y, true, top);
}

PGroveNode TBaseGroveTree::GetTopNode() { return GetNodeAt(0, 0); }

// ---------------------------------------------------------------------------------
// Position cache

std::size_t TBaseGroveTree::FindInPositionCache(std::uint32_t Position, std::uint32_t& CurrentPos) const {
  // The last entry whose top is at or above the position.
  auto it = std::upper_bound(FPositionCache.begin(), FPositionCache.end(), Position,
                             [](std::uint32_t p, const TCacheEntry& e) { return p < e.AbsoluteTop; });
  // upper_bound finds the first entry beyond the position, so the wanted one is just before it.
  // With tops 0, 36000 and 72000, position 40000 gives index 1. The cache must not be empty, which
  // GetNodeAtY tests before calling.
  std::size_t index = it == FPositionCache.begin() ? 0 : static_cast<std::size_t>(it - FPositionCache.begin()) - 1;
  CurrentPos = FPositionCache[index].AbsoluteTop;
  return index;
}

std::size_t TBaseGroveTree::FindInPositionCacheByNode(PGroveNode Node, std::uint32_t& CurrentPos) const {
  std::size_t low = 0, high = FPositionCache.size();
  // The last entry whose node does not come after Node in tree order.
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    if (CompareNodePositions(FPositionCache[mid].Node, Node) <= 0) low = mid + 1;
    else high = mid;
  }
  // For an empty cache both the index and CurrentPos come back as 0, so a caller must check for
  // entries before using the index.
  std::size_t index = low == 0 ? 0 : low - 1;
  CurrentPos = FPositionCache.empty() ? 0 : FPositionCache[index].AbsoluteTop;
  return index;
}

// The entries themselves stay in place but are no longer used for lookups. ValidationNeeded is
// what later allows the worker to be given the tree.
void TBaseGroveTree::InvalidateCache() {
  DoStateChange({TGroveTreeState::ValidationNeeded}, {TGroveTreeState::UseCache});
}

// Does no validating itself. It gets the worker off the tree and then queues the tree anew, or
// leaves that for later when an operation is still running and may change more nodes.
void TBaseGroveTree::ValidateCache() {
  InterruptValidation();
  FPositionCacheValidatedIndex = 0;
  if (!HasState(TGroveTreeState::ValidationNeeded) || !WorkerThread()) return;
  if (FOperationDepth > 0) FValidationDeferred = true;
  else QueueDeferredValidation();
}

void TBaseGroveTree::QueueDeferredValidation() {
  FValidationDeferred = false;
  TWorkerThread* worker = WorkerThread();
  // Tested again, because a deferred call can come when the tree is being destroyed or the cache
  // no longer needs work.
  if (FDestroying || !worker || !HasState(TGroveTreeState::ValidationNeeded)) return;
  FPositionCacheValidatedIndex = 0;
  // The tree is queued before the event is set, so that the woken worker finds it.
  worker->QueueTree(this);
  SetEvent(WorkerEvent());
}

// Must be called before links, heights or nodes change: it returns once the worker neither has
// this tree queued nor is walking it.
void TBaseGroveTree::InterruptValidation() {
  // Found off this tree once, the worker stays off until the tree is queued again (which
  // clears the mark, also from a state-change handler): a walk deleting many nodes asks
  // the worker only the first time.
  if (FWorkerOff) {
    DoStateChange({TGroveTreeState::StopValidation}, {TGroveTreeState::UseCache});
    if (FWorkerOff) return;
  }
  TWorkerThread* worker = WorkerThread();
  bool waited = false;
  // Messages handled while waiting may change the tree and queue it again: only when
  // it is neither queued nor being validated does the worker keep off it.
  for (;;) {
    DoStateChange({TGroveTreeState::StopValidation}, {TGroveTreeState::UseCache});
    // A true result means the worker still holds the tree. After the wait the question is asked
    // again, since the messages handled meanwhile can have queued the tree once more.
    if (!worker || !worker->UnqueueTree(this)) break;
    WaitForWorkerRelease();
    waited = true;
  }
  FWorkerOff = true;
  // Whatever the worker managed is stale now.
  if (waited) DoStateChange({TGroveTreeState::ValidationNeeded}, {TGroveTreeState::UseCache});
}

void TBaseGroveTree::WaitForWorkerRelease() {
  // The worker stops at the next node it reaches; until it lets go of this tree its
  // state messages are answered (sent messages are taken whatever the filter), and
  // this window's posted messages are pumped. A WM_QUIT stops the pumping only: it is
  // put back for the main loop, and the wait goes on until the worker is out.
  // Messages the tree holds are kept aside and posted again when the wait ends: the
  // change waiting here may hold nodes their handlers would delete.
  TWorkerThread* worker = WorkerThread();
  std::vector<MSG> held;
  auto repost = core::OnScopeExit([this, &held] { PostHeldMessages(held); });
  bool pumping = true;
  // The first thousand passes poll without waiting, so a short wait ends quickly. After that each
  // pass may sleep for a millisecond to spare the processor.
  int spins = 0;
  MSG msg;
  while (worker->CurrentTree() == this) {
    // Read anew in each pass, because a dispatched message may have destroyed the window.
    HWND window = HandleAllocated() ? FHandle : nullptr;
    if (pumping && GroveApplicationTerminating()) pumping = false;
    if (pumping && window && PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        pumping = false;
        continue;
      }
      if (HoldsWhileWaitingForWorker(msg.message)) {
        held.push_back(msg);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    // Answers messages sent to this thread without taking anything from the queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, spins < 1000 ? 0 : 1, QS_SENDMESSAGE);
    if (spins++ < 1000) std::this_thread::yield();
  }
}

void TBaseGroveTree::PostHeldMessages(std::vector<MSG>& Held) {
  if (Held.empty()) return;
  HWND window = HandleAllocated() ? FHandle : nullptr;
  // Those of a held kind still queued are younger: they go behind, so each kind keeps
  // its order.
  if (window) {
    std::vector<UINT> kinds;
    // Each kind is listed once, in order of first appearance, so the queue is searched one time
    // per kind.
    for (const MSG& m : Held)
      if (std::find(kinds.begin(), kinds.end(), m.message) == kinds.end()) kinds.push_back(m.message);
    MSG msg;
    for (UINT kind : kinds)
      while (PeekMessageA(&msg, window, kind, kind, PM_REMOVE)) Held.push_back(msg);
  }
  // A message that can no longer be posted goes to DropHeldMessage instead of vanishing unnoticed.
  for (const MSG& m : Held)
    if (!window || !PostMessageA(window, m.message, m.wParam, m.lParam)) DropHeldMessage(m);
  Held.clear();
}

// Here no message is held back, so those the wait takes from the queue are dispatched, apart from
// WM_QUIT.
bool TBaseGroveTree::HoldsWhileWaitingForWorker(UINT) const { return false; }

void TBaseGroveTree::DropHeldMessage(const MSG&) {}

// Records the node and top position of every 2000th shown row. The result is true when at least
// one entry was written and the walk was not stopped.
bool TBaseGroveTree::DoValidateCache() {
  if (HasState(TGroveTreeState::StopValidation)) return false;
  if (FPositionCacheValidatedIndex == 0) FPositionCache.clear();
  std::uint32_t visible = FVisibleCount;
  // A short list gets no cache; lookups then walk from the first row.
  if (visible <= GroveCacheThreshold) return false;
  // Round to the nearest, halves to even.
  std::size_t size = static_cast<std::size_t>(std::nearbyint(static_cast<double>(visible) / GroveCacheThreshold));
  FPositionCache.resize(size);
  // Keeps the restart index within the resized vector, which the next lines read at index - 1.
  if (size < FPositionCacheValidatedIndex) FPositionCacheValidatedIndex = size;
  std::size_t index = FPositionCacheValidatedIndex;
  PGroveNode node;
  std::uint32_t currentTop;
  // To resume, the walk starts on the last recorded entry and writes it again with the same
  // values, because the counter starts at 0. That keeps the spacing even without storing the
  // counter.
  if (index > 0) {
    node = FPositionCache[index - 1].Node;
    currentTop = FPositionCache[index - 1].AbsoluteTop;
    --index;
  } else {
    node = GetFirstVisibleNoInit();
    currentTop = 0;
  }
  bool steps = false;
  PGroveNode last = nullptr;
  std::uint32_t counter = 0;
  while (node && !HasState(TGroveTreeState::StopValidation)) {
    if (counter % GroveCacheThreshold == 0) {
      if (index >= size) break;
      FPositionCache[index++] = TCacheEntry{node, currentTop};
      steps = true;
    }
    ++counter;
    currentTop += node->NodeHeight;
    last = node;
    node = GetNextVisibleNoInit(node);
  }
  bool stopped = HasState(TGroveTreeState::StopValidation);
  if (!stopped && !node && last && index < size) {
    FPositionCache[index++] = TCacheEntry{last, currentTop};
    FPositionCache.resize(index);
  }
  // The number of entries filled. Anything but 0 makes the next call go on from there instead of
  // clearing the cache.
  FPositionCacheValidatedIndex = index;
  return steps && !stopped;
}

// Applies a state change that arrives as a message: WParam holds the states to enter and LParam
// those to leave, as bit codes. Bits other than the four known here are ignored.
void TBaseGroveTree::WMChangeState(TMessage& Message) {
  auto decode = [](std::uintptr_t code) {
    TGroveTreeStates s;
    if (code & CHANGESTATE_StopValidation) s.Include(TGroveTreeState::StopValidation);
    if (code & CHANGESTATE_UseCache) s.Include(TGroveTreeState::UseCache);
    if (code & CHANGESTATE_Validating) s.Include(TGroveTreeState::Validating);
    if (code & CHANGESTATE_ValidationNeeded) s.Include(TGroveTreeState::ValidationNeeded);
    return s;
  };
  DoStateChange(decode(Message.WParam), decode(static_cast<std::uintptr_t>(Message.LParam)));
  Message.Result = 0;
}

// ---------------------------------------------------------------------------------
// Events of this part

void TBaseGroveTree::DoInitNode(PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& InitStates) {
  if (OnInitNode) OnInitNode(this, Parent, Node, InitStates);
}

// The result tells whether a handler ran. InitChildren looks at the count alone.
bool TBaseGroveTree::DoInitChildren(PGroveNode Node, std::uint32_t& ChildCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, Node, ChildCount);
  return true;
}

void TBaseGroveTree::DoResetNode(PGroveNode Node) {
  if (OnResetNode) OnResetNode(this, Node);
}

// Without a handler collapsing is allowed; a handler refuses by setting its last argument to
// false.
bool TBaseGroveTree::DoCollapsing(PGroveNode Node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, Node, allowed);
  return allowed;
}

void TBaseGroveTree::DoCollapsed(PGroveNode Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

bool TBaseGroveTree::DoExpanding(PGroveNode Node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, Node, allowed);
  return allowed;
}

void TBaseGroveTree::DoExpanded(PGroveNode Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

void TBaseGroveTree::DoMeasureItem(TCanvas* TargetCanvas, PGroveNode Node, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, TargetCanvas, Node, Height);
}

void TBaseGroveTree::InvalidateNode(PGroveNode Node) {
  // The node's full row: the cell rectangle without a column spans the tree's width.
  if (!HandleAllocated() || FUpdateCount != 0 || !Node || Node == FRoot) return;
  RECT r = GetNodeCellRect(Node, -1);
  if (r.bottom <= r.top) return;
  // The cell rectangle may begin to the right of the edge or end before it, so it is widened to
  // the whole client width.
  r.left = 0;
  r.right = std::max<int>(r.right, ClientWidth());
  InvalidateRect(FHandle, &r, FALSE);
}

void TBaseGroveTree::InvalidateToBottom(PGroveNode Node) {
  if (!HandleAllocated() || FUpdateCount != 0) return;
  if (!Node || Node == FRoot) {
    Invalidate();
    return;
  }
  // A node that is hidden or not yet initialised causes no repaint.
  if ((Node->States & (nsInitialized | nsVisible)) != (nsInitialized | nsVisible)) return;
  RECT r = GetNodeCellRect(Node, -1);
  if (r.bottom <= r.top || r.top >= ClientHeight()) return;
  // A row partly scrolled out at the top has a negative top, so the area starts at 0 then.
  RECT rest{0, std::max<int>(r.top, 0), ClientWidth(), ClientHeight()};
  InvalidateRect(FHandle, &rest, FALSE);
}

void TBaseGroveTree::InvalidateTreeColumn(TColumnIndex Column) {
  if (!HandleAllocated() || !FHeader->Columns()->ColumnIndexValid(Column)) return;
  int left = 0, right = 0;
  FHeader->Columns()->ColumnBounds(Column, left, right);
  // Column bounds are in tree coordinates, so the scroll offset moves them into the client area.
  RECT r{left + FOffsetX, 0, right + FOffsetX, ClientHeight()};
  InvalidateRect(FHandle, &r, FALSE);
}

// Unlike InvalidateNode, this does not look at FUpdateCount, so a check press shows even under an
// update lock.
void TBaseGroveTree::RepaintNode(PGroveNode Node) {
  if (!HandleAllocated() || !Node || Node == FRoot) return;
  RECT r = GetNodeCellRect(Node, -1);
  if (r.bottom <= r.top) return;
  r.left = 0;
  r.right = std::max<int>(r.right, ClientWidth());
  RedrawWindow(FHandle, &r, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}
