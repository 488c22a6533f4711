// The selection against a plain set: random sequences of every selecting operation
// (with both constraints, disabled nodes, deletions inside and outside update brackets)
// keep the array sorted, free of duplicates and of flagged leftovers, the nodes' flags in
// step, and the tree-order views right. A failure names its seed; GROVE_SEL_SEED=<n>
// repeats that run alone.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// Keeps the tree T beside a model of it: Sel is the set of nodes that should be selected. Step
// updates the model and makes the matching call on T, then Check compares the two. Where nodes are
// deleted the model must go first, because it walks the subtree through pointers that are dead
// afterwards.
class SelectionRun {
public:
  explicit SelectionRun(unsigned Seed) : FRng(Seed) {
    // Three levels, some disabled, some expanded.
    for (int i = 0; i < 6; ++i) {
      PGroveNode top = T.AddChild(nullptr);
      for (int j = 0; j < 4; ++j) {
        PGroveNode child = T.AddChild(top);
        // The bound is drawn again at each test of the loop, so a child gets 0, 1 or 2 children
        // with chances of 3/9, 4/9 and 2/9 rather than equal ones.
        for (int k = 0; k < int(Pick(3)); ++k) T.AddChild(child);
        if (Pick(2)) T.SetExpanded(child, true);
      }
      if (Pick(3)) T.SetExpanded(top, true);
    }
    // About one node in twelve is disabled, before anything is selected. Nodes that Step adds
    // later are not disabled.
    for (PGroveNode n : Forward(T, false))
      if (Pick(12) == 0) n->States |= nsDisabled;
  }

  void Run(int Steps) {
    // An ASSERT inside Check returns only from Check, so this condition is what ends the run at
    // the first failing step. Later steps would only compare a model and a tree that have already
    // parted.
    for (int step = 0; step < Steps && !::testing::Test::HasFailure(); ++step) {
      std::ostringstream what;
      Step(what);
      Check(what.str());
    }
  }

  // Public so that a test can set the selection options before Run.
  TTestTree T;

private:
  // Gives 0 to N-1. N must be at least 1, as N - 1 would wrap around for 0; Any tests for an empty
  // list for that reason.
  unsigned Pick(unsigned N) { return std::uniform_int_distribution<unsigned>(0, N - 1)(FRng); }
  bool Has(TGVSelectionOption O) { return T.TreeOptions()->SelectionOptions().Contains(O); }

  std::vector<PGroveNode> All() { return Forward(T, false); }
  std::vector<PGroveNode> Shown() { return Forward(T, true); }
  PGroveNode Any(const std::vector<PGroveNode>& From) { return From.empty() ? nullptr : From[Pick(From.size())]; }

  // The model's acceptance of a list, as the constraints define it.
  void ModelAdd(const std::vector<PGroveNode>& List) {
    if (List.empty()) return;
    if (Has(toLevelSelectConstraint) && FLevel < 0) FLevel = int(T.GetNodeLevel(List[0]));
    if (Has(toSiblingSelectConstraint) && !FAnchor) FAnchor = List[0];
    for (PGroveNode n : List) {
      if (Sel.count(n) || (n->States & nsDisabled)) continue;
      if (Has(toLevelSelectConstraint) && int(T.GetNodeLevel(n)) != FLevel) continue;
      if (Has(toSiblingSelectConstraint) && n->Parent != FAnchor->Parent) continue;
      Sel.insert(n);
    }
  }
  // Anchor and level go back to "none", so the next ModelAdd takes them from its own first node.
  void ModelClear() {
    Sel.clear();
    FAnchor = nullptr;
    FLevel = -1;
  }
  // Call it before the node is deleted from T. Descendants follow their parent directly in tree
  // order, so the walk can stop at the first node that is not below Node.
  void ModelForget(PGroveNode Node) {
    // A deleted subtree leaves the selection.
    std::vector<PGroveNode> gone{Node};
    for (PGroveNode n = T.GetNextWithoutInit(Node); n && T.HasAsParent(n, Node); n = T.GetNextWithoutInit(n))
      gone.push_back(n);
    for (PGroveNode n : gone) Sel.erase(n);
  }
  // Both ends are included, and the result is in tree order whichever way round A and B are given.
  // Both must be visible: the walk would otherwise miss B and run on to the last visible node.
  std::vector<PGroveNode> Between(PGroveNode A, PGroveNode B) {
    if (T.CompareNodePositions(A, B) > 0) std::swap(A, B);
    std::vector<PGroveNode> out;
    for (PGroveNode n = A; n; n = T.GetNextVisibleNoInit(n)) {
      out.push_back(n);
      if (n == B) break;
    }
    return out;
  }

  void Step(std::ostringstream& What) {
    // Anchor and level are taken over from the tree at the start of each step. The model therefore
    // predicts the selected set, not how the tree moves its anchor between steps.
    FAnchor = T.RangeAnchor();
    FLevel = T.LastSelectionLevel();
    const auto shown = Shown(), all = All();
    switch (Pick(15)) {
      case 0:
      case 1: {
        PGroveNode n = Any(all);
        bool value = Pick(3) != 0;
        What << "Selected " << value;
        // Skips an empty tree, and a node that already has the wanted state.
        if (!n || Sel.count(n) == size_t(value)) break;
        if (value) {
          // An empty selection makes the node the new anchor even if an old one is still set.
          // Without multi-select the old selection is dropped before the new node is tested, so
          // choosing a disabled node leaves nothing selected.
          if (Sel.empty()) FAnchor = n;
          else if (!Has(toMultiSelect)) ModelClear();
          ModelAdd({n});
        } else {
          Sel.erase(n);
        }
        T.SetSelected(n, value);
        break;
      }
      case 2: {
        std::vector<PGroveNode> list;
        // Up to five draws from the same nodes, so the list can be empty or name a node twice.
        for (unsigned i = all.empty() ? 0 : Pick(6); i > 0; --i) list.push_back(Any(all));
        What << "AddToSelection list of " << list.size();
        ModelAdd(list);
        T.AddToSelection(list.data(), list.size());
        break;
      }
      case 3: {
        PGroveNode a = Any(shown), b = Any(shown);
        bool addOnly = Pick(2);
        What << "SelectRange addOnly " << addOnly;
        if (!a) break;
        if (!addOnly) ModelClear();
        ModelAdd(Between(a, b));
        T.SelectRange(a, b, addOnly);
        break;
      }
      // The inner rows of the range are toggled, an end row only if it lies beyond the anchor.
      // With the anchor at row 3 and a range of rows 3 to 6, rows 4, 5 and 6 are toggled and row 3
      // is left to the anchor rule below.
      case 4: {
        PGroveNode a = Any(shown), b = Any(shown);
        What << "ToggleRange";
        if (!a || a == b) break;
        if (!FAnchor) FAnchor = a;
        auto range = Between(a, b);
        std::vector<PGroveNode> add;
        // Removals take effect at once, additions are gathered and offered to ModelAdd as one
        // list, so the constraints judge them together.
        auto toggle = [&](PGroveNode n) {
          if (Sel.count(n)) Sel.erase(n);
          else add.push_back(n);
        };
        if (T.CompareNodePositions(range.front(), FAnchor) < 0) toggle(range.front());
        for (size_t i = 1; i + 1 < range.size(); ++i) toggle(range[i]);
        if (T.CompareNodePositions(range.back(), FAnchor) > 0) toggle(range.back());
        // The anchor is to end up selected. If it was an inner row and selected, the toggle has
        // just removed it and this puts it back; if the toggle already queued it, ModelAdd ignores
        // the second entry.
        if (!Sel.count(FAnchor)) add.push_back(FAnchor);
        ModelAdd(add);
        T.ToggleRange(a, b);
        break;
      }
      case 5: {
        bool visible = Pick(2);
        What << "InvertSelection visible " << visible;
        // The tree is still called, with the model untouched: in single selection the call must
        // change nothing.
        if (!Has(toMultiSelect)) {
          T.InvertSelection(visible);
          break;
        }
        std::vector<PGroveNode> add;
        for (PGroveNode n : visible ? shown : all) {
          if (Sel.count(n)) Sel.erase(n);
          else add.push_back(n);
        }
        ModelAdd(add);
        T.InvertSelection(visible);
        break;
      }
      case 6: {
        bool visible = Pick(2);
        What << "SelectAll visible " << visible;
        if (Has(toMultiSelect)) {
          std::vector<PGroveNode> add;
          // Only adds: nodes already selected stay so, even those outside the visible rows.
          for (PGroveNode n : visible ? shown : all)
            if (!Sel.count(n)) add.push_back(n);
          ModelAdd(add);
        }
        T.SelectAll(visible);
        break;
      }
      case 7:
        What << "ClearSelection";
        ModelClear();
        T.ClearSelection();
        break;
      case 8: {
        What << "DeleteSelectedNodes";
        // Walks a copy, since ModelForget erases from Sel. A selected node below one already
        // forgotten is passed over by the second test.
        for (PGroveNode n : std::vector<PGroveNode>(Sel.begin(), Sel.end()))
          if (Sel.count(n)) ModelForget(n);
        T.DeleteSelectedNodes();
        break;
      }
      case 9: {
        // A few deletions, additions and selections inside one update bracket.
        What << "bracket:";
        T.BeginUpdate();
        for (int i = int(Pick(4)) + 1; i > 0; --i) {
          // Listed afresh for each action, because a deletion earlier in the bracket leaves dead
          // pointers in the older lists.
          auto now = All();
          PGroveNode n = Any(now);
          if (!n) break;
          if (Pick(2)) {
            What << " delete";
            ModelForget(n);
            T.DeleteNode(n);
          } else if (Pick(2)) {
            What << " add+select";
            PGroveNode c = T.AddChild(Pick(2) ? n : nullptr);
            // Read again, since earlier actions in this bracket may have moved the anchor or the
            // level since the step began.
            FAnchor = T.RangeAnchor();
            FLevel = T.LastSelectionLevel();
            ModelAdd({c});
            T.AddToSelection(c);
          } else {
            What << " select";
            FAnchor = T.RangeAnchor();
            FLevel = T.LastSelectionLevel();
            ModelAdd({n});
            T.AddToSelection(n);
          }
          Check(What.str(), true);
        }
        // Reached also when the tree has run empty and the loop broke off. The Check in Run then
        // demands that no flagged entry has outlived the bracket.
        T.EndUpdate();
        break;
      }
      case 10: {
        PGroveNode n = Any(all);
        What << "DeleteNode outside a bracket";
        if (!n) break;
        ModelForget(n);
        T.DeleteNode(n);
        break;
      }
      case 11: {
        PGroveNode n = Any(all);
        What << "toggle expansion";
        // The model stays as it is: collapsing a parent must not deselect what it hides.
        if (n && T.HasChildren(n)) T.SetExpanded(n, !T.Expanded(n));
        break;
      }
      case 12: {
        PGroveNode n = Any(all);
        What << "AddChild";
        // In an empty tree n is null and the new node goes to the top level, which is how a tree
        // that was deleted away fills up again. The new node must not be selected.
        T.AddChild(n);
        break;
      }
      default: {
        // Options: toMultiSelect changed, or a constraint newly on, clears.
        static const TGVSelectionOption flip[] = {toMultiSelect, toLevelSelectConstraint, toSiblingSelectConstraint};
        TGVSelectionOption o = flip[Pick(3)];
        auto options = T.TreeOptions()->SelectionOptions();
        bool on = !options.Contains(o);
        What << "option " << int(o) << " " << on;
        // Turning a constraint off keeps the selection, as nodes that met the stricter rule still
        // meet the looser one.
        if (o == toMultiSelect || on) ModelClear();
        T.TreeOptions()->SetSelectionOptions(on ? options + TGVSelectionOptions{o} : options - TGVSelectionOptions{o});
        break;
      }
    }
  }

  void Check(const std::string& What, bool InBracket = false) {
    SCOPED_TRACE(What);
    // Entries are node addresses held as integers, with the lowest bit as a flag. A flagged entry
    // does not count as selected, so it is left out of inArray and must be missing from
    // SelectedCount too.
    const auto& entries = T.SelectionEntries();
    std::set<PGroveNode> inArray;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) {
        ASSERT_LT(entries[i - 1], entries[i]) << "array unsorted or duplicated";
      }
      if (entries[i] & 1) ASSERT_TRUE(InBracket) << "flagged entry left outside a bracket";
      else inArray.insert(reinterpret_cast<PGroveNode>(entries[i]));
    }
    ASSERT_EQ(inArray, Sel);
    ASSERT_EQ(T.SelectedCount(), Sel.size());
    std::vector<PGroveNode> ordered, resolved;
    for (PGroveNode n : All()) {
      ASSERT_EQ(bool(n->States & nsSelected), Sel.count(n) == 1);
      if (!Sel.count(n)) continue;
      ordered.push_back(n);
      bool under = false;
      // Looks for a selected node anywhere above n. If a node and its grandchild are both
      // selected, the resolved list holds only the node.
      for (PGroveNode p = n->Parent; p != T.RootNode(); p = p->Parent) under |= Sel.count(p) == 1;
      if (!under) resolved.push_back(n);
    }
    ASSERT_EQ(T.GetSelectionArray(false), ordered);
    ASSERT_EQ(T.GetSelectionArray(true), resolved);
  }

  // The distribution in Pick is left to the standard library, so a seed gives the same run only
  // with the same library.
  std::mt19937 FRng;
  std::set<PGroveNode> Sel;
  PGroveNode FAnchor = nullptr;
  int FLevel = -1;
};

}  // namespace

TEST(GroveSelection, RandomOperationsMatchAPlainSet) {
  const char* one = std::getenv("GROVE_SEL_SEED");
  if (one) {
    SelectionRun run(unsigned(std::atoi(one)));
    run.Run(400);
    return;
  }
  for (unsigned seed = 1; seed <= 40 && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SelectionRun run(seed);
    // Odd seeds start with multi-select on, even ones with the tree's own defaults; option steps
    // can change either later.
    if (seed % 2) run.T.TreeOptions()->SetSelectionOptions({toMultiSelect});
    run.Run(150);
  }
}

TEST(GroveSelection, SwitchingMultiSelectOffClears) {
  TTestTree t;
  t.SetRootNodeCount(4);
  t.TreeOptions()->SetSelectionOptions({toMultiSelect});
  t.SelectAll(false);
  ASSERT_EQ(t.SelectedCount(), 4u);
  t.TreeOptions()->SetSelectionOptions({});
  EXPECT_EQ(t.SelectedCount(), 0u);
  // Asks the nodes as well, since a count of 0 alone would not show a node still marked as
  // selected.
  for (PGroveNode n : Forward(t, false)) EXPECT_FALSE(t.Selected(n));
}

TEST(GroveSelection, SingleSelectionReplacesAndChangesReportTheNode) {
  TTestTree t;
  t.SetRootNodeCount(3);
  std::vector<PGroveNode> changes;
  t.OnChange = [&](TBaseGroveTree*, PGroveNode n) { changes.push_back(n); };
  auto nodes = Forward(t, false);
  t.SetSelected(nodes[0], true);
  t.SetSelected(nodes[2], true);
  EXPECT_EQ(t.GetSelectionArray(), std::vector<PGroveNode>{nodes[2]});
  // Select, clear (nil), select again.
  EXPECT_EQ(changes, (std::vector<PGroveNode>{nodes[0], nullptr, nodes[2]}));
}

TEST(GroveSelection, SiblingConstraintRefusesAShiftRangeIntoAnotherParent) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr), b = t.AddChild(nullptr);
  PGroveNode a1 = t.AddChild(a), b1 = t.AddChild(b);
  t.SetExpanded(a, true);
  t.SetExpanded(b, true);
  // Set before the first selection, because switching a constraint on clears what is selected.
  t.TreeOptions()->SetSelectionOptions({toMultiSelect, toSiblingSelectConstraint});
  t.SetSelected(a1, true);
  t.HandleClickSelection(a1, b1, TShiftState{ssShift}, false);
  // The range a1..b1 holds a1, b and b1: only a1 shares the anchor's parent.
  EXPECT_EQ(t.GetSelectionArray(), std::vector<PGroveNode>{a1});
}

TEST(GroveSelection, SelectAllUnderLevelConstraintKeepsTheFirstNodesLevel) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  t.AddChild(a);
  PGroveNode b = t.AddChild(nullptr);
  t.TreeOptions()->SetSelectionOptions({toMultiSelect, toLevelSelectConstraint});
  // The child sits under a collapsed parent, but false takes hidden nodes too, so it is the level
  // that keeps it out.
  t.SelectAll(false);
  EXPECT_EQ(t.GetSelectionArray(), (std::vector<PGroveNode>{a, b}));
}

TEST(GroveSelection, InvertingAwayTheWholeSelectionFiresOneChangeWithNil) {
  TTestTree t;
  t.SetRootNodeCount(3);
  t.TreeOptions()->SetSelectionOptions({toMultiSelect});
  for (PGroveNode n : Forward(t, false)) n->States |= nsDisabled;  // nothing can be added back
  auto nodes = Forward(t, false);
  // The last argument lets disabled nodes in; without it the selection would stay empty and there
  // would be nothing to invert away.
  t.AddToSelection(nodes.data(), 3, true);
  ASSERT_EQ(t.SelectedCount(), 3u);
  std::vector<PGroveNode> changes;
  t.OnChange = [&](TBaseGroveTree*, PGroveNode n) { changes.push_back(n); };
  t.InvertSelection(false);
  EXPECT_EQ(t.SelectedCount(), 0u);
  EXPECT_EQ(changes, std::vector<PGroveNode>{nullptr});
}

TEST(GroveSelection, DeletingASelectedNodeReportsTheChangeWhileItExists) {
  TTestTree t;
  t.SetRootNodeCount(2);
  PGroveNode n = t.GetFirstNoInit();
  t.SetSelected(n, true);
  bool existed = false;
  // Each event overwrites the result, so the last one must name the node while it is still the
  // first in the tree.
  t.OnChange = [&](TBaseGroveTree*, PGroveNode c) { existed = c == n && t.GetFirstNoInit() == n; };
  t.DeleteNode(n);
  EXPECT_TRUE(existed);
  EXPECT_EQ(t.SelectedCount(), 0u);
}

// Long lists whose tree order is far from address order: children added in turn to 1, 12
// or 300 parents give one, a dozen or hundreds of ascending address runs, so the
// selection's run merge, radix sort and block merge into a long array all run. Every step
// must leave the array strictly ascending and the nodes' flags equal to the expected set.
TEST(GroveSelection, LongListsOutOfAddressOrderStaySorted) {
  for (int parents : {1, 12, 300}) {
    SCOPED_TRACE("parents " + std::to_string(parents));
    TTestTree t;
    t.TreeOptions()->SetSelectionOptions({toMultiSelect});
    t.BeginUpdate();
    std::vector<PGroveNode> tops;
    for (int p = 0; p < parents; ++p) tops.push_back(t.AddChild(nullptr));
    // Children are dealt out in turn, so neighbours in tree order were created a full round apart.
    // With 12 parents the first one holds children 0, 12, 24 and so on; with 300 each parent gets
    // 133 or 134.
    for (int i = 0; i < 40000; ++i) t.AddChild(tops[std::size_t(i % parents)]);
    // Expanded so that the calls limited to visible rows, here and below, cover all 40000 children
    // and their parents.
    for (PGroveNode p : tops) t.SetExpanded(p, true);
    t.EndUpdate();
    const auto nodes = Forward(t, true);
    auto check = [&](const char* What, auto Expected) {
      SCOPED_TRACE(What);
      const auto& entries = t.SelectionEntries();
      std::size_t count = 0;
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(t.Selected(nodes[i]), Expected(i)) << "node " << i;
        count += Expected(i);
      }
      // Together with the two loops below this proves the contents: as many entries as expected,
      // no two alike, and each one a node flagged as selected.
      ASSERT_EQ(entries.size(), count);
      for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1], entries[i]);
      for (std::uintptr_t e : entries) ASSERT_TRUE(reinterpret_cast<PGroveNode>(e)->States & nsSelected);
    };
    std::vector<PGroveNode> everySecond;
    for (std::size_t i = 0; i < nodes.size(); i += 2) everySecond.push_back(nodes[i]);
    t.AddToSelection(everySecond.data(), everySecond.size());
    check("every second", [](std::size_t i) { return i % 2 == 0; });
    t.InvertSelection(true);
    check("inverted", [](std::size_t i) { return i % 2 == 1; });
    t.SelectAll(true);
    check("all", [](std::size_t) { return true; });
    t.ClearSelection();
    t.SetSelected(nodes[3], true);
    // Node 3 is the anchor, having been selected into an empty selection, so it is not toggled and
    // stays in. The rows after it are all unselected and get added.
    t.ToggleRange(nodes[3], nodes.back());
    check("range from the fourth", [](std::size_t i) { return i >= 3; });
    // A few more into the long array, and one out of it.
    t.SetSelected(nodes[1], true);
    t.SetSelected(nodes[100], false);
    check("one in, one out", [](std::size_t i) { return i == 1 || (i >= 3 && i != 100); });
    // The buffers kept for large selections go with the nodes.
    t.Clear();
    // Tests capacity because a size of 0 would also fit a buffer that was emptied but kept.
    EXPECT_EQ(t.SelectionEntries().capacity(), 0u);
  }
}

// SelectAll over nodes not yet initialised: initialisation events run during the walk, and
// a node an event disables is not selected, as when every node was taken after the walk.
TEST(GroveSelection, SelectAllTakesNodesAsTheirInitialisationLeftThem) {
  TTestTree t;
  t.TreeOptions()->SetSelectionOptions({toMultiSelect});
  t.SetRootNodeCount(6);
  // The first two are initialised before, the others during SelectAll.
  PGroveNode first = t.GetFirst();
  PGroveNode second = t.GetNext(first);
  std::vector<PGroveNode> seenSelected;
  // Attached only after the first two nodes were initialised, so node 1 keeps its enabled state
  // despite its odd index. Of the other four, 3 and 5 get disabled, which leaves 0, 1, 2 and 4 to
  // be selected.
  t.OnInitNode = [&](TBaseGroveTree*, PGroveNode, PGroveNode Node, TGroveNodeInitStates&) {
    if (Node->Index % 2) Node->States |= nsDisabled;
    // The nodes taken before the event are already in the array.
    for (std::uintptr_t e : t.SelectionEntries()) seenSelected.push_back(reinterpret_cast<PGroveNode>(e));
    EXPECT_EQ(t.SelectionEntries().size(), t.SelectedCount());
  };
  std::vector<PGroveNode> changes;
  t.OnChange = [&](TBaseGroveTree*, PGroveNode n) { changes.push_back(n); };
  t.SelectAll(false);
  auto nodes = Forward(t, false);
  std::vector<PGroveNode> expected{nodes[0], nodes[1], nodes[2], nodes[4]};
  EXPECT_EQ(t.GetSelectionArray(), expected);
  EXPECT_EQ(t.SelectedCount(), 4u);
  EXPECT_TRUE(std::count(seenSelected.begin(), seenSelected.end(), second) > 0);
  // One event with null stands for the whole operation, not one event per node.
  EXPECT_EQ(changes, std::vector<PGroveNode>{nullptr});
}
