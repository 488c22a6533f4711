// The selection (an address-sorted array merged in blocks, entries flagged for removal
// inside update brackets), ranges from the anchor and the two selection constraints.
#include <algorithm>

#include "grove/GroveTrees.h"

namespace {

constexpr const char* GroveSelNilNodeMessage = "Node must not be nil!";
constexpr const char* GroveSelNilEndMessage = "EndNode must not be nil!";

std::uintptr_t SelEntry(PGroveNode Node) { return reinterpret_cast<std::uintptr_t>(Node); }
PGroveNode SelNode(std::uintptr_t Entry) { return reinterpret_cast<PGroveNode>(Entry); }

}  // namespace

// ---------------------------------------------------------------------------------
// Adding and removing

bool TBaseGroveTree::AddNodesToSelection(std::vector<std::uintptr_t>& NewItems, bool ForceInsert) {
  if (NewItems.empty()) return false;
  const auto options = FOptions->SelectionOptions();
  const bool levelConstraint = options.Contains(toLevelSelectConstraint);
  const bool siblingConstraint = options.Contains(toSiblingSelectConstraint);
  if (!ForceInsert) {
    if (levelConstraint && FLastSelectionLevel < 0)
      FLastSelectionLevel = static_cast<int>(GetNodeLevel(SelNode(NewItems.front())));
    if (siblingConstraint && !FRangeAnchor) FRangeAnchor = SelNode(NewItems.front());
  }
  // Refused entries are flagged and packed away. Even a forced insert never adds a node
  // twice: a duplicate entry would outlive the node's removal.
  for (auto& entry : NewItems) {
    PGroveNode node = SelNode(entry);
    bool refused = node->States & nsSelected;
    if (!refused && !ForceInsert) {
      refused = (node->States & nsDisabled) ||
          (levelConstraint && static_cast<int>(GetNodeLevel(node)) != FLastSelectionLevel) ||
          (siblingConstraint && node->Parent != FRangeAnchor->Parent);
    }
    if (refused) entry |= 1;
    else node->States |= nsSelected;
  }
  NewItems.erase(std::remove_if(NewItems.begin(), NewItems.end(), [](std::uintptr_t e) { return e & 1; }),
                 NewItems.end());
  if (NewItems.empty()) return false;
  if (NewItems.size() > 1) std::sort(NewItems.begin(), NewItems.end());
  // Merged from the end so that every entry moves once.
  std::size_t oldSize = FSelection.size();
  FSelection.resize(oldSize + NewItems.size());
  std::size_t i = oldSize, j = NewItems.size(), k = FSelection.size();
  while (j > 0) {
    if (i > 0 && FSelection[i - 1] > NewItems[j - 1]) FSelection[--k] = FSelection[--i];
    else FSelection[--k] = NewItems[--j];
  }
  return true;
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

void TBaseGroveTree::AddCollectedToSelection(std::vector<std::uintptr_t>& Items) {
  PGroveNode only = Items.size() == 1 ? SelNode(Items[0]) : nullptr;
  if (AddNodesToSelection(Items, false)) Change(only);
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
  auto it = std::lower_bound(FSelection.begin(), FSelection.end(), SelEntry(Node));
  if (it == FSelection.end() || *it != SelEntry(Node)) return;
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

void TBaseGroveTree::SelectAll(bool VisibleOnly) {
  if (!FOptions->SelectionOptions().Contains(toMultiSelect)) return;
  TOperation operation(this);
  // Collected straight as array entries: one list however large the tree.
  std::vector<std::uintptr_t> items;
  items.reserve(VisibleOnly ? FVisibleCount : FRoot->TotalCount);
  for (PGroveNode run = VisibleOnly ? GetFirstVisible() : GetFirst(); run;
       run = VisibleOnly ? GetNextVisible(run) : GetNext(run))
    if (!(run->States & nsSelected)) items.push_back(SelEntry(run));
  AddCollectedToSelection(items);
  Invalidate();
}

void TBaseGroveTree::InvertSelection(bool VisibleOnly) {
  if (!FOptions->SelectionOptions().Contains(toMultiSelect)) return;
  TOperation operation(this);
  std::vector<std::uintptr_t> items;
  bool removed = false;
  for (PGroveNode run = VisibleOnly ? GetFirstVisibleNoInit() : GetFirstNoInit(); run;
       run = VisibleOnly ? GetNextVisibleNoInit(run) : GetNextWithoutInit(run)) {
    if (run->States & nsSelected) {
      FlagForRemoval(run);
      removed = true;
    } else {
      items.push_back(SelEntry(run));
    }
  }
  PackSelection();
  bool added = AddNodesToSelection(items, false);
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
  std::vector<std::uintptr_t> items;
  for (PGroveNode run = first; run; run = GetNextVisible(run)) {
    items.push_back(SelEntry(run));
    if (run == last) break;
  }
  AddCollectedToSelection(items);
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
  std::vector<std::uintptr_t> items;
  bool removed = false;
  auto toggle = [&](PGroveNode Node) {
    if (Node->States & nsSelected) {
      FlagForRemoval(Node);
      removed = true;
    } else {
      items.push_back(SelEntry(Node));
    }
  };
  if (CompareNodePositions(first, FRangeAnchor) < 0) toggle(first);
  for (PGroveNode run = GetNextVisibleNoInit(first); run && run != last; run = GetNextVisibleNoInit(run)) toggle(run);
  if (CompareNodePositions(last, FRangeAnchor) > 0) toggle(last);
  PackSelection();
  if (!(FRangeAnchor->States & nsSelected)) items.push_back(SelEntry(FRangeAnchor));
  if (AddNodesToSelection(items, false) || removed) Change(nullptr);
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
  std::vector<std::uintptr_t> collected;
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
