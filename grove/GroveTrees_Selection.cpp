// The selection (an address-sorted array merged in blocks, entries flagged for removal
// inside update brackets), ranges from the anchor and the two selection constraints.
#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "grove/GroveTrees.h"

namespace {

constexpr const char* GroveSelNilNodeMessage = "Node must not be nil!";
constexpr const char* GroveSelNilEndMessage = "EndNode must not be nil!";

std::uintptr_t SelEntry(PGroveNode Node) { return reinterpret_cast<std::uintptr_t>(Node); }
PGroveNode SelNode(std::uintptr_t Entry) { return reinterpret_cast<PGroveNode>(Entry); }

// An ascending stretch of entries.
struct TSelRun {
  const std::uintptr_t* First;
  const std::uintptr_t* Last;
};

// The ascending runs of Items, or false when there are more than MaxRuns. Entries
// collected in tree order mostly come in address order already, in a few runs: nodes are
// allocated as they are added, some in places freed before.
bool FindSelRuns(const std::vector<std::uintptr_t>& Items, std::size_t MaxRuns, std::vector<TSelRun>& Runs) {
  Runs.clear();
  const std::uintptr_t* first = Items.data();
  const std::uintptr_t* end = first + Items.size();
  for (const std::uintptr_t* run = first; run != end;) {
    if (Runs.size() == MaxRuns) return false;
    const std::uintptr_t* stop = run + 1;
    while (stop != end && stop[-1] < stop[0]) ++stop;
    Runs.push_back({run, stop});
    run = stop;
  }
  return true;
}

// Merges ascending runs into Out block by block: the run with the smallest head gives up
// everything below the next smallest head, found by galloping, in one copy. Long runs
// thus cost a copy and a few searches; Out is emptied first and keeps its buffer.
void MergeSelRuns(std::vector<TSelRun>& Runs, std::size_t Total, std::vector<std::uintptr_t>& Out) {
  Out.clear();
  Out.reserve(Total);
  while (Runs.size() > 1) {
    std::size_t best = 0, second = 1;
    if (*Runs[second].First < *Runs[best].First) std::swap(best, second);
    for (std::size_t r = 2; r < Runs.size(); ++r) {
      if (*Runs[r].First < *Runs[best].First) {
        second = best;
        best = r;
      } else if (*Runs[r].First < *Runs[second].First) {
        second = r;
      }
    }
    const std::uintptr_t limit = *Runs[second].First;
    TSelRun& run = Runs[best];
    const std::size_t length = static_cast<std::size_t>(run.Last - run.First);
    std::size_t bound = 1;
    while (bound < length && run.First[bound] < limit) bound *= 2;
    const std::uintptr_t* stop = std::lower_bound(run.First + bound / 2, run.First + std::min(bound, length), limit);
    // At least one entry moves, so equal heads cannot stall the merge.
    stop = std::max(stop, run.First + 1);
    Out.insert(Out.end(), run.First, stop);
    run.First = stop;
    if (run.First == run.Last) {
      run = Runs.back();
      Runs.pop_back();
    }
  }
  if (!Runs.empty()) Out.insert(Out.end(), Runs[0].First, Runs[0].Last);
}

// Merges the short ascending Few into the long ascending Many in place, from the end:
// each entry of Few finds its place by binary search and the entries of Many above it
// move up in one block, so every entry of Many moves at most once.
void MergeFewIntoMany(std::vector<std::uintptr_t>& Many, const std::vector<std::uintptr_t>& Few) {
  std::size_t i = Many.size(), j = Few.size();
  Many.resize(i + j);
  auto at = [&Many](std::size_t I) { return Many.begin() + static_cast<std::ptrdiff_t>(I); };
  while (j > 0) {
    const std::uintptr_t entry = Few[j - 1];
    const std::size_t place = static_cast<std::size_t>(std::upper_bound(at(0), at(i), entry) - at(0));
    std::copy_backward(at(place), at(i), at(i + j));
    Many[place + j - 1] = entry;
    i = place;
    --j;
  }
}

// Sorts Items. Short lists by comparison; long ones by a radix sort of their offsets from
// the lowest address: linear, where a comparison sort's log factor and scattered compares
// grow with the tree. Spare is the second buffer; the two may trade places.
void SortSelEntries(std::vector<std::uintptr_t>& Items, std::vector<std::uintptr_t>& Spare) {
  constexpr std::size_t RadixFrom = 1u << 15;
  if (Items.size() < RadixFrom) {
    std::sort(Items.begin(), Items.end());
    return;
  }
  auto [lowest, highest] = std::minmax_element(Items.begin(), Items.end());
  const std::uintptr_t base = *lowest, range = *highest - base;
  std::uintptr_t offsetBits = 0;
  for (std::uintptr_t entry : Items) offsetBits |= entry - base;
  // Bits that are zero in every offset (the allocator's alignment) carry no order.
  const int shift = offsetBits ? std::countr_zero(offsetBits) : 0;
  const int bits = std::bit_width(range >> shift);
  // Byte digits: few enough destinations at once for the caches to follow the scatter.
  constexpr int DigitBits = 8;
  constexpr std::size_t Buckets = std::size_t{1} << DigitBits;
  Spare.resize(Items.size());
  std::vector<std::uintptr_t>* from = &Items;
  std::vector<std::uintptr_t>* to = &Spare;
  for (int digit = 0; digit < bits; digit += DigitBits) {
    const int at = shift + digit;
    auto bucketOf = [&](std::uintptr_t Entry) { return ((Entry - base) >> at) & (Buckets - 1); };
    std::array<std::size_t, Buckets> starts{};
    for (std::uintptr_t entry : *from) ++starts[bucketOf(entry)];
    std::size_t sum = 0;
    for (std::size_t& start : starts) sum += std::exchange(start, sum);
    for (std::uintptr_t entry : *from) (*to)[starts[bucketOf(entry)]++] = entry;
    std::swap(from, to);
  }
  if (from != &Items) Items.swap(Spare);
}

// Lends a buffer the tree keeps for one call. Events may run while nodes are collected
// (initialisation, measuring); a nested call then finds the home empty and uses its own.
class TSelBufferLoan {
public:
  explicit TSelBufferLoan(std::vector<std::uintptr_t>& Home) : FHome(Home), Items(std::move(Home)) { Items.clear(); }
  ~TSelBufferLoan() {
    Items.clear();
    if (Items.capacity() >= FHome.capacity()) FHome.swap(Items);
  }
  TSelBufferLoan(const TSelBufferLoan&) = delete;
  TSelBufferLoan& operator=(const TSelBufferLoan&) = delete;

private:
  std::vector<std::uintptr_t>& FHome;

public:
  std::vector<std::uintptr_t> Items;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Adding and removing

bool TBaseGroveTree::AcceptForSelection(PGroveNode Node, bool ForceInsert, std::size_t Offered) {
  bool levelConstraint = false, siblingConstraint = false;
  if (!ForceInsert) {
    const auto options = FOptions->SelectionOptions();
    levelConstraint = options.Contains(toLevelSelectConstraint);
    siblingConstraint = options.Contains(toSiblingSelectConstraint);
    // The first node offered sets unset constraints, whether it is taken or not.
    if (Offered == 0) {
      if (levelConstraint && FLastSelectionLevel < 0) FLastSelectionLevel = static_cast<int>(GetNodeLevel(Node));
      if (siblingConstraint && !FRangeAnchor) FRangeAnchor = Node;
    }
  }
  // Even a forced insert never adds a node twice: a duplicate entry would outlive the
  // node's removal.
  if ((Node->States & nsSelected) ||
      (!ForceInsert &&
       ((Node->States & nsDisabled) ||
        (levelConstraint && static_cast<int>(GetNodeLevel(Node)) != FLastSelectionLevel) ||
        (siblingConstraint && Node->Parent != FRangeAnchor->Parent))))
    return false;
  Node->States |= nsSelected;
  return true;
}

bool TBaseGroveTree::MergeIntoSelection(std::vector<std::uintptr_t>& Accepted) {
  if (Accepted.empty()) return false;
  constexpr std::size_t MaxRuns = 16;
  std::vector<TSelRun> runs;
  if (!FindSelRuns(Accepted, MaxRuns, runs)) {
    SortSelEntries(Accepted, FSelectionSpare);
    runs.assign(1, TSelRun{Accepted.data(), Accepted.data() + Accepted.size()});
  }
  const std::size_t total = FSelection.size() + Accepted.size();
  if (FSelection.empty() && runs.size() == 1) {
    // Nothing to merge with: the list becomes the array (the old buffer becomes the
    // list's) unless the array's buffer is the larger one to keep.
    if (Accepted.capacity() >= FSelection.capacity()) FSelection.swap(Accepted);
    else FSelection.assign(Accepted.begin(), Accepted.end());
  } else if (runs.size() == 1 && std::min(FSelection.size(), Accepted.size()) * 16 <= total) {
    // One side short: merged into the long one in place, which becomes the array.
    if (Accepted.size() <= FSelection.size()) {
      MergeFewIntoMany(FSelection, Accepted);
    } else {
      MergeFewIntoMany(Accepted, FSelection);
      FSelection.swap(Accepted);
    }
  } else {
    // The array is one more run; all are merged into the spare buffer, which then becomes
    // the array (the old array's buffer is the next spare).
    if (!FSelection.empty()) runs.push_back({FSelection.data(), FSelection.data() + FSelection.size()});
    MergeSelRuns(runs, total, FSelectionSpare);
    FSelection.swap(FSelectionSpare);
  }
  Accepted.clear();
  return true;
}

bool TBaseGroveTree::AddNodesToSelection(std::vector<std::uintptr_t>& NewItems, bool ForceInsert) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < NewItems.size(); ++i)
    if (AcceptForSelection(SelNode(NewItems[i]), ForceInsert, i)) NewItems[kept++] = NewItems[i];
  NewItems.resize(kept);
  return MergeIntoSelection(NewItems);
}

void TBaseGroveTree::InternalAddToSelection(PGroveNode Node, bool ForceInsert) {
  Assert(Node != nullptr, GroveSelNilNodeMessage);
  std::vector<std::uintptr_t> items{SelEntry(Node)};
  AddNodesToSelection(items, ForceInsert);
}

void TBaseGroveTree::AddToSelection(PGroveNode Node) {
  Assert(Node != nullptr, GroveSelNilNodeMessage);
  std::vector<std::uintptr_t> items{SelEntry(Node)};
  if (AddNodesToSelection(items, false)) Change(Node);
}

void TBaseGroveTree::AddToSelection(const PGroveNode* Nodes, std::size_t Count, bool ForceInsert) {
  std::vector<std::uintptr_t> items;
  items.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) items.push_back(SelEntry(Nodes[i]));
  if (AddNodesToSelection(items, ForceInsert)) Change(Count == 1 ? Nodes[0] : nullptr);
}

void TBaseGroveTree::RemoveFromSelection(PGroveNode Node) {
  Assert(Node != nullptr, GroveSelNilNodeMessage);
  if (!(Node->States & nsSelected)) return;
  Node->States &= static_cast<std::uint16_t>(~nsSelected);
  auto it = std::lower_bound(FSelection.begin(), FSelection.end(), SelEntry(Node));
  if (it != FSelection.end() && *it == SelEntry(Node)) FSelection.erase(it);
  if (SelectedCount() == 0) ResetRangeAnchor();
  Change(Node);
}

void TBaseGroveTree::FlagForRemoval(PGroveNode Node) {
  const std::uintptr_t entry = SelEntry(Node);
  const std::size_t count = FSelection.size();
  const std::size_t hint = std::min(FFlagHint, count);
  auto begin = FSelection.begin();
  auto it = begin;
  if (hint < count && FSelection[hint] < entry) {
    // Galloping forward from the last hit: a walk in address order finds each entry next
    // to the previous one instead of searching the whole array.
    std::size_t low = hint + 1, high = low, step = 1;
    while (high < count && FSelection[high] < entry) {
      low = high + 1;
      high = low + step;
      step *= 2;
    }
    it = std::lower_bound(begin + static_cast<std::ptrdiff_t>(low),
                          begin + static_cast<std::ptrdiff_t>(std::min(high, count)), entry);
  } else {
    it = std::lower_bound(begin, begin + static_cast<std::ptrdiff_t>(hint), entry);
  }
  if (it == FSelection.end() || *it != entry) return;
  FFlagHint = static_cast<std::size_t>(it - begin);
  Node->States &= static_cast<std::uint16_t>(~nsSelected);
  ++*it;
  ++FFlaggedCount;
}

void TBaseGroveTree::PackSelection() {
  if (FFlaggedCount == 0) return;
  FSelection.erase(std::remove_if(FSelection.begin(), FSelection.end(), [](std::uintptr_t e) { return e & 1; }),
                   FSelection.end());
  FFlaggedCount = 0;
}

void TBaseGroveTree::InternalClearSelection() {
  // Flagged entries may name nodes already freed: they go before any entry is touched.
  PackSelection();
  for (std::uintptr_t entry : FSelection) SelNode(entry)->States &= static_cast<std::uint16_t>(~nsSelected);
  FSelection.clear();
  ResetRangeAnchor();
  DoStateChange({}, {TGroveTreeState::ClearPending});
}

void TBaseGroveTree::ClearSelection() {
  if (SelectedCount() == 0 || FDestroying) return;
  if (FUpdateCount == 0 && HandleAllocated() && FVisibleCount > 0) {
    // Only the rows of selected nodes on screen need painting again.
    RECT client;
    GetClientRect(Handle(), &client);
    int top = 0;
    PGroveNode run = GetNodeAtY(0, 0, true, top);
    std::uint32_t left = SelectedCount();
    while (run && top < client.bottom && left > 0) {
      if (run->States & nsSelected) {
        InvalidateNode(run);
        --left;
      }
      top += run->NodeHeight;
      run = GetNextVisibleNoInit(run);
    }
  }
  InternalClearSelection();
  Change(nullptr);
}

void TBaseGroveTree::SetSelected(PGroveNode Node, bool Value) {
  if (!Node || Node == FRoot || Selected(Node) == Value) return;
  TOperation operation(this);
  if (Value) {
    if (SelectedCount() == 0) FRangeAnchor = Node;
    else if (!FOptions->SelectionOptions().Contains(toMultiSelect)) ClearSelection();
    AddToSelection(Node);
    TGroveTreeColumns* columns = FHeader->Columns();
    const TColumnIndex main = FHeader->MainColumn();
    if (main >= 0 &&
        (!columns->ColumnIndexValid(FFocusedColumn) || !(*columns)[FFocusedColumn]->Options().Contains(coVisible))) {
      FFocusedColumn = (*columns)[main]->Options().Contains(coVisible) ? main : columns->FirstVisibleColumn();
    }
    if (!FRangeAnchor) FRangeAnchor = Node;
  } else {
    RemoveFromSelection(Node);
    if (SelectedCount() == 0) ResetRangeAnchor();
  }
  if (IsFullyVisible(Node)) InvalidateNode(Node);
}

void TBaseGroveTree::ResetRangeAnchor() {
  FRangeAnchor = FFocusedNode;
  FLastSelectionLevel = -1;
}

// ---------------------------------------------------------------------------------
// Whole-tree operations and ranges

void TBaseGroveTree::AddWalkToSelection(PGroveNode First, PGroveNode Last, bool VisibleOnly, bool OnlyUnselected) {
  TSelBufferLoan list(FTempNodeList);
  std::vector<std::uintptr_t>& items = list.Items;
  items.reserve(VisibleOnly ? FVisibleCount : FRoot->TotalCount);
  // While the walk fires no events each node is tested as it is passed, touching it once.
  // Before the first step that initialises nodes (whose handlers may look at the
  // selection) the nodes taken so far join the array; from there on nodes are collected
  // and tested after the walk, as a handler may still change them.
  bool quiet = First && (!VisibleOnly || IsFullyVisible(First)), added = false;
  std::size_t offered = 0, offeredQuietly = 0;
  PGroveNode firstOffered = nullptr;
  for (PGroveNode run = First; run;) {
    if (!OnlyUnselected || !(run->States & nsSelected)) {
      if (!firstOffered) firstOffered = run;
      if (!quiet) items.push_back(SelEntry(run));
      else if (AcceptForSelection(run, false, offered)) items.push_back(SelEntry(run));
      ++offered;
    }
    if (run == Last) break;
    PGroveNode next = VisibleOnly ? GetNextShownNoInit(run) : GetNextWithoutInit(run);
    if (quiet) {
      const bool childrenToInit =
          (run->States & nsHasChildren) && run->ChildCount == 0 && (!VisibleOnly || (run->States & nsExpanded));
      if (childrenToInit || (next && !(next->States & nsInitialized))) {
        added = MergeIntoSelection(items);
        quiet = false;
        offeredQuietly = offered;
      }
    }
    if (!quiet) next = VisibleOnly ? GetNextVisible(run) : GetNext(run);
    run = next;
  }
  if (!quiet) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (AcceptForSelection(SelNode(items[i]), false, offeredQuietly + i)) items[kept++] = items[i];
    items.resize(kept);
  }
  added = MergeIntoSelection(items) || added;
  if (added) Change(offered == 1 ? firstOffered : nullptr);
}

void TBaseGroveTree::SelectAll(bool VisibleOnly) {
  if (!FOptions->SelectionOptions().Contains(toMultiSelect)) return;
  TOperation operation(this);
  AddWalkToSelection(VisibleOnly ? GetFirstVisible() : GetFirst(), nullptr, VisibleOnly, true);
  Invalidate();
}

void TBaseGroveTree::InvertSelection(bool VisibleOnly) {
  if (!FOptions->SelectionOptions().Contains(toMultiSelect)) return;
  TOperation operation(this);
  TSelBufferLoan list(FTempNodeList);
  std::vector<std::uintptr_t>& items = list.Items;
  // Room for the whole walk at once: pages that stay unused are never touched.
  items.reserve(VisibleOnly ? FVisibleCount : FRoot->TotalCount);
  bool removed = false;
  // The walk fires no events, so each unselected node is tested as it is passed.
  std::size_t offered = 0;
  for (PGroveNode run = VisibleOnly ? GetFirstVisibleNoInit() : GetFirstNoInit(); run;
       run = VisibleOnly ? GetNextShownNoInit(run) : GetNextWithoutInit(run)) {
    if (run->States & nsSelected) {
      FlagForRemoval(run);
      removed = true;
    } else if (AcceptForSelection(run, false, offered++)) {
      items.push_back(SelEntry(run));
    }
  }
  PackSelection();
  bool added = MergeIntoSelection(items);
  if (SelectedCount() == 0) ResetRangeAnchor();
  Invalidate();
  if (added || removed) Change(nullptr);
}

namespace {

// A start that is nil or not shown becomes the shown node before it, else the first shown.
PGroveNode AdjustRangeStart(TBaseGroveTree* Tree, PGroveNode Start) {
  if (Start && !Tree->IsFullyVisible(Start)) Start = Tree->GetPreviousVisible(Start);
  if (!Start) Start = Tree->GetFirstVisible();
  return Start;
}

}  // namespace

void TBaseGroveTree::SelectRange(PGroveNode StartNode, PGroveNode EndNode, bool AddOnly) {
  Assert(EndNode != nullptr, GroveSelNilEndMessage);
  TOperation operation(this);
  StartNode = AdjustRangeStart(this, StartNode);
  if (!StartNode) return;
  PGroveNode first = StartNode, last = EndNode;
  if (CompareNodePositions(first, last) > 0) std::swap(first, last);
  PGroveNode anchor = FRangeAnchor;
  if (!AddOnly) InternalClearSelection();
  AddWalkToSelection(first, last, true, false);
  if (anchor && Selected(anchor)) FRangeAnchor = anchor;
}

void TBaseGroveTree::ToggleRange(PGroveNode StartNode, PGroveNode EndNode) {
  Assert(EndNode != nullptr, GroveSelNilEndMessage);
  TOperation operation(this);
  StartNode = AdjustRangeStart(this, StartNode);
  if (!StartNode || StartNode == EndNode) return;
  if (!FRangeAnchor) FRangeAnchor = StartNode;
  PGroveNode first = StartNode, last = EndNode;
  if (CompareNodePositions(first, last) > 0) std::swap(first, last);
  TSelBufferLoan list(FTempNodeList);
  std::vector<std::uintptr_t>& items = list.Items;
  items.reserve(FVisibleCount);
  bool removed = false;
  // The walk fires no events, so each node to add is tested as it is passed.
  std::size_t offered = 0;
  auto toggle = [&](PGroveNode Node) {
    if (Node->States & nsSelected) {
      FlagForRemoval(Node);
      removed = true;
    } else if (AcceptForSelection(Node, false, offered++)) {
      items.push_back(SelEntry(Node));
    }
  };
  if (CompareNodePositions(first, FRangeAnchor) < 0) toggle(first);
  for (PGroveNode run = GetNextVisibleNoInit(first); run && run != last; run = GetNextShownNoInit(run)) toggle(run);
  if (CompareNodePositions(last, FRangeAnchor) > 0) toggle(last);
  PackSelection();
  if (!(FRangeAnchor->States & nsSelected) && AcceptForSelection(FRangeAnchor, false, offered++))
    items.push_back(SelEntry(FRangeAnchor));
  if (MergeIntoSelection(items) || removed) Change(nullptr);
}

void TBaseGroveTree::HandleClickSelection(PGroveNode LastFocused, PGroveNode NewNode, TShiftState Shift,
                                          bool DragPending) {
  (void)LastFocused;
  TOperation operation(this);
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  if (ctrl && shift) {
    SelectRange(FRangeAnchor ? FRangeAnchor : GetFirst(), NewNode, true);
    Invalidate();
  } else if (ctrl) {
    if (!FOptions->SelectionOptions().Contains(toSiblingSelectConstraint)) FRangeAnchor = NewNode;
    if (DragPending) DoStateChange({TGroveTreeState::ToggleFocusedSelection});
    else if (Selected(NewNode)) RemoveFromSelection(NewNode);
    else AddToSelection(NewNode);
    InvalidateNode(NewNode);
  } else if (shift) {
    SelectRange(FRangeAnchor ? FRangeAnchor : GetFirst(), NewNode, false);
    Invalidate();
  } else {
    if (!Selected(NewNode)) {
      AddToSelection(NewNode);
      InvalidateNode(NewNode);
    }
    FRangeAnchor = NewNode;
  }
}

void TBaseGroveTree::DeleteSelectedNodes() {
  if (SelectedCount() == 0 || FOptions->MiscOptions().Contains(toReadOnly)) return;
  TOperation operation(this);
  TGroveUpdateBracket bracket(this);
  std::vector<PGroveNode> nodes = GetSelectionArray(true);
  for (std::size_t i = nodes.size(); i-- > 0;) {
    // Siblings are renumbered once per parent: when the next node to go has another one.
    bool reindex = i == 0 || nodes[i - 1]->Parent != nodes[i]->Parent;
    DeleteNode(nodes[i], reindex);
  }
}

std::vector<PGroveNode> TBaseGroveTree::GetSelectionArray(bool Resolve) const {
  std::vector<PGroveNode> result;
  std::uint32_t count = SelectedCount();
  if (count == 0) return result;
  result.reserve(count);
  PGroveNode run = GetFirstNoInit();
  while (run) {
    if (run->States & nsSelected) {
      result.push_back(run);
      if (!Resolve && result.size() == count) break;
      if (Resolve) {
        // Past the subtree: the next sibling of the nearest ancestor that has one.
        while (run != FRoot && !run->NextSibling) run = run->Parent;
        run = run == FRoot ? nullptr : run->NextSibling;
        continue;
      }
    }
    run = GetNextWithoutInit(run);
  }
  return result;
}

// ---------------------------------------------------------------------------------
// Rubber band

namespace {

RECT GroveOrderedRect(const RECT& R) {
  return RECT{std::min(R.left, R.right), std::min(R.top, R.bottom), std::max(R.left, R.right),
              std::max(R.top, R.bottom)};
}

}  // namespace

bool TBaseGroveTree::HandleDrawSelection() {
  if (FRoot->ChildCount == 0 || !HasState(TGroveTreeState::DrawSelecting)) return false;
  TOperation operation(this);
  const RECT oldRect = GroveOrderedRect(FOldSelRect), newRect = GroveOrderedRect(FNewSelRect);
  const bool simple = FOptions->SelectionOptions().Contains(toSimpleDrawSelection);
  const bool toggle = FDrawSelShiftState.Contains(ssCtrl);
  const TColumnIndex main = FHeader->UsesColumns() ? FHeader->MainColumn() : ColumnNone;
  int columnLeft = 0, columnRight = std::max(ClientWidth(), FRangeX);
  TAlignment alignment = FAlignment;
  TBiDiMode bidi = FBiDiMode;
  if (main >= 0) {
    FHeader->Columns()->ColumnBounds(main, columnLeft, columnRight);
    alignment = (*FHeader->Columns())[main]->Alignment();
    bidi = (*FHeader->Columns())[main]->BiDiMode();
  }
  const int rootLevels = FOptions->PaintOptions().Contains(toShowRoot) ? 1 : 0;
  // A node is inside a rectangle when its row (simple mode) or its content meets it; an
  // empty rectangle holds nothing.
  auto inside = [&](const RECT& R, int Top, int Bottom, int Left, int Right) {
    if (R.top >= R.bottom || R.top >= Bottom || R.bottom <= Top) return false;
    if (simple) return true;
    return R.left < R.right && R.left < Right && R.right > Left;
  };
  TSelBufferLoan list(FTempNodeList);
  std::vector<std::uintptr_t>& collected = list.Items;
  bool changed = false;
  int top = 0;
  PGroveNode run = GetNodeAtY(0, std::min(oldRect.top, newRect.top), false, top);
  const int bottom = std::max(oldRect.bottom, newRect.bottom);
  while (run && top < bottom) {
    const int height = NodeHeight(run);
    // Content measured from the column's leading edge, then placed on the screen side.
    const int lead =
        (static_cast<int>(GetNodeLevel(run)) + rootLevels) * FIndent + FMargin + NodeImagesWidth(run, main, true);
    const int span = columnRight - columnLeft;
    const int width = DoGetNodeWidth(run, main);
    int from = lead, to = span;
    if (lead + width <= span) {
      switch (alignment) {
        case taRightJustify: from = span - width; break;
        case taCenter:
          from = (lead + span - width) / 2;
          to = from + width;
          break;
        default: to = lead + width; break;
      }
    }
    int left = columnLeft + from, right = columnLeft + to;
    if (bidi != bdLeftToRight) {
      left = columnRight - to;
      right = columnRight - from;
    }
    const bool inOld = inside(oldRect, top, top + height, left, right);
    const bool inNew = inside(newRect, top, top + height, left, right);
    if (inOld != inNew) {
      const bool selected = run->States & nsSelected;
      if (toggle ? selected : (!inNew && selected)) {
        FlagForRemoval(run);
        changed = true;
      } else if (toggle ? !selected : (inNew && !selected)) {
        collected.push_back(reinterpret_cast<std::uintptr_t>(run));
        changed = true;
      }
    }
    top += height;
    run = GetNextVisibleNoInit(run);
  }
  if (!changed) return false;
  PackSelection();
  AddNodesToSelection(collected, false);
  Change(nullptr);
  return true;
}
