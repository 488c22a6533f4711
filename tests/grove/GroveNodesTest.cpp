// The node store: notifications, counts, user data, errors and assertions, moving,
// initialisation and expansion, and the small helpers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// Writes each report as its reason number and n or r, then a space, so the order and number of
// reports are compared too. A deletion and then a move, both for the root, read "3r 6r "; the last
// space belongs to the text.
std::string ReasonsOf(const TTestTree& T) {
  std::string s;
  for (auto& [node, reason] : T.Structure) s += std::to_string(static_cast<int>(reason)) + (node ? "n" : "r") + " ";
  return s;
}

std::vector<std::uint64_t> KeysOf(TTestTree& T, PGroveNode Parent) {
  std::vector<std::uint64_t> keys;
  for (PGroveNode n = Parent ? Parent->FirstChild : T.RootNode()->FirstChild; n; n = n->NextSibling)
    keys.push_back(T.Key(n));
  return keys;
}

}  // namespace

// --- notifications -------------------------------------------------------------------

struct StructureCase {
  // Also the suffix of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* Name;
  friend void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.Name; }
  std::function<void(TTestTree&)> Act;
  const char* Reasons;  // reason per report, n = a node, r = the root (nil)
};

class StructureReports : public ::testing::TestWithParam<StructureCase> {};

TEST_P(StructureReports, AreReportedWithTheirReason) {
  TTestTree t;
  t.SetRootNodeCount(5);
  t.Structure.clear();
  GetParam().Act(t);
  EXPECT_EQ(ReasonsOf(t), GetParam().Reasons);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, StructureReports,
    ::testing::Values(
        StructureCase{"TwoReasonsInOneBracketFoldToOne",
                      [](TTestTree& t) {
                        // An addition and a deletion share the bracket, so neither reason would
                        // fit; EndUpdate sends one report with reason 1 and no node.
                        t.BeginUpdate();
                        t.AddChild(nullptr);
                        t.DeleteNode(t.GetFirstNoInit());
                        t.EndUpdate();
                      },
                      "1r "},
        StructureCase{"TwoChangesOfOneKindFoldToo",
                      [](TTestTree& t) {
                        t.BeginUpdate();
                        t.AddChild(nullptr);
                        t.AddChild(nullptr);
                        t.EndUpdate();
                      },
                      "1r "},
        StructureCase{"OneChangeInABracketKeepsItsReason",
                      [](TTestTree& t) {
                        t.BeginUpdate();
                        t.AddChild(nullptr);
                        t.EndUpdate();
                      },
                      "2r "},
        StructureCase{"RootCountShrinkReportsChildrenChanged", [](TTestTree& t) { t.SetRootNodeCount(2); }, "2r "},
        StructureCase{"RootCountZeroReportsDeletion", [](TTestTree& t) { t.SetRootNodeCount(0); }, "3r "},
        StructureCase{"ChildCountOfANodeNamesIt", [](TTestTree& t) { t.SetChildCount(t.GetFirstNoInit(), 3); }, "2n "},
        StructureCase{"DeleteNodeOutsideABracket", [](TTestTree& t) { t.DeleteNode(t.GetFirstNoInit()); }, "3r "},
        StructureCase{"MoveReportsSix",
                      [](TTestTree& t) { t.MoveNodeTo(t.GetFirstNoInit(), t.GetLastNoInit(), amInsertAfter, false); },
                      "6n "},
        StructureCase{"MoveToAnotherTreeNamesTheFormerParent",
                      [](TTestTree& t) {
                        // The moved node leaves t, so t reports a deletion and then the move, both
                        // for the root as former parent. A move within one tree gives a single
                        // report that names a node.
                        TTestTree other;
                        t.MoveNodeTo(t.GetFirstNoInit(), other.AddChild(nullptr), amAddChildLast, false);
                      },
                      "3r 6r "}),
    [](const auto& info) { return std::string(info.param.Name); });

// The inner EndUpdate reports nothing, the outer one reports once. Two changes were folded, so the
// reason is crAccumulated, while the node is the one named last, a. OnChange is not called for
// changes of structure.
TEST(TreeChanges, DeferredChangeFiresOnceAtTheOutermostEndUpdate) {
  std::vector<PGroveNode> changes;
  TTestTree t;
  t.OnChange = [&](TBaseGroveTree*, PGroveNode n) { changes.push_back(n); };
  t.BeginUpdate();
  t.BeginUpdate();
  t.SetRootNodeCount(2);
  PGroveNode a = t.GetFirstNoInit();
  t.StructureChanged(a, crNodeAdded);
  t.EndUpdate();
  EXPECT_TRUE(t.Structure.empty());
  t.EndUpdate();
  ASSERT_EQ(t.Structure.size(), 1u);
  EXPECT_EQ(t.Structure[0].first, a);
  EXPECT_EQ(t.Structure[0].second, crAccumulated);
  EXPECT_FALSE(t.HasState(TGroveTreeState::StructureChangePending));
  EXPECT_FALSE(t.HasState(TGroveTreeState::Updating));
  EXPECT_TRUE(changes.empty());
}

// The first set holds states to enter, the second states to leave. Entering Scrolling fires,
// entering it again does not, leaving Sizing without being in it does not, and leaving Scrolling
// fires: two calls.
TEST(TreeChanges, StateChangeFiresOnlyForRealChanges) {
  int fired = 0;  // outlives the tree, whose destruction changes states too
  TTestTree t;
  t.OnStateChange = [&](TBaseGroveTree*, TGroveTreeStates, TGroveTreeStates) { ++fired; };
  t.DoStateChange({TGroveTreeState::Scrolling});
  t.DoStateChange({TGroveTreeState::Scrolling});
  t.DoStateChange({}, {TGroveTreeState::Sizing});
  t.DoStateChange({}, {TGroveTreeState::Scrolling});
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(t.HasState(TGroveTreeState::Scrolling));
}

// --- data size, user data, errors ------------------------------------------------------

TEST(TreeData, NodeDataSizeBelowMinusOneIsStoredAsMinusOne) {
  TTestTree t;
  t.SetNodeDataSize(-5);
  EXPECT_EQ(t.NodeDataSize(), -1);
}

// User data lies behind the node in the same block, so a new size means new nodes. All three are
// replaced, but only the one that GetFirst initialised is freed with an event.
TEST(TreeData, NodeDataSizeChangeRecreatesTheTopLevelUninitialised) {
  TTestTree t;
  t.SetRootNodeCount(3);
  t.GetFirst();  // initialised, so it is freed with an event
  t.Freed.clear();
  t.SetNodeDataSize(16);
  EXPECT_EQ(t.NodeDataSize(), 16);
  EXPECT_EQ(t.RootNodeCount(), 3u);
  EXPECT_EQ(t.Freed.size(), 1u);
  EXPECT_FALSE(t.GetFirstNoInit()->States & nsInitialized);
}

// The plain base class is used and no size is set. The first AddChild asks the handler and the
// answer 24 is kept, so the second does not ask.
TEST(TreeData, NodeDataSizeIsAskedOnceWhenUnknown) {
  TBaseGroveTree t(nullptr);
  int asked = 0;
  t.OnGetNodeDataSize = [&](TBaseGroveTree*, int& size) {
    ++asked;
    size = 24;
  };
  t.AddChild(nullptr);
  t.AddChild(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(t.NodeDataSize(), 24);
}

TEST(TreeData, InitialUserDataNeedsRoomForAPointer) {
  // All three sizes are below the 8 bytes of a pointer on a 64-bit platform; with pointers of 4
  // bytes, 4 and 7 would be enough.
  for (int size : {0, 4, 7}) {
    TBaseGroveTree t(nullptr);
    t.SetNodeDataSize(size);
    try {
      t.AddChild(nullptr, 0x1234);
      ADD_FAILURE() << "no error for size " << size;
    } catch (const EGroveTreeError& e) {
      EXPECT_EQ(e.HelpContext, 2008);
      EXPECT_EQ(e.Message, "Cannot set initial user data because there is not enough user data space allocated.");
    }
    // The node is added before the error.
    EXPECT_EQ(t.RootNodeCount(), 1u) << size;
  }
}

TEST(TreeData, InitialUserDataKeepsAWholePointer) {
  TTestTree t;
  // The address of a local normally needs more than 32 bits on a 64-bit platform, so a value cut
  // to half a pointer would show. memcpy reads it back without relying on the type of the data
  // area.
  int value = 0;
  auto wide = reinterpret_cast<std::uintptr_t>(&value);
  PGroveNode n = t.AddChild(nullptr, wide);
  std::uintptr_t stored;
  std::memcpy(&stored, t.GetNodeData(n), sizeof stored);
  EXPECT_EQ(stored, wide);
  EXPECT_TRUE(n->States & nsInitialUserData);
  // Never initialised, yet freed with an event: it holds the application's data.
  t.DeleteNode(n);
  EXPECT_EQ(t.Freed.size(), 1u);
}

// AllocateInternalData returns the offset of the new area from the start of the node. With 64-bit
// pointers the 3 bytes take up 8, so the second area starts 8 later; its 5 bytes are rounded the
// same way and user data starts 16 behind the header. Once a node exists, a further request raises
// the assertion.
TEST(TreeData, InternalDataIsRoundedToAPointerSoUserDataStaysAligned) {
  TTestTree t;
  t.SetNodeDataSize(-1);
  std::size_t first = t.AllocateInternalData(3);
  std::size_t second = t.AllocateInternalData(5);
  EXPECT_EQ(first, sizeof(TGroveNode));
  EXPECT_EQ(second, sizeof(TGroveNode) + sizeof(void*));
  t.SetNodeDataSize(8);
  PGroveNode n = t.AddChild(nullptr);
  auto address = reinterpret_cast<std::uintptr_t>(t.GetNodeData(n));
  EXPECT_EQ(address % alignof(void*), 0u);
  EXPECT_EQ(address - reinterpret_cast<std::uintptr_t>(n), sizeof(TGroveNode) + 2 * sizeof(void*));
  try {
    t.AllocateInternalData(4);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message.rfind("Internal data allocation must be done before any node is created.", 0), 0u);
  }
}

struct AssertionCase {
  const char* Name;
  friend void PrintTo(const AssertionCase& c, std::ostream* os) { *os << c.Name; }
  std::function<void(TTestTree&)> Act;
  const char* Text;
};

class TreeAssertions : public ::testing::TestWithParam<AssertionCase> {};

// The assertions are exceptions, so they can be caught here; an exception of another type fails
// the test. The text must open the message and be joined by a mention of the line. The two nodes
// start uninitialised, which PreviousOfUninitialised relies on.
TEST_P(TreeAssertions, RaiseInEveryBuildWithTheirText) {
  TTestTree t;
  t.SetRootNodeCount(2);
  try {
    GetParam().Act(t);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    std::string text = GetParam().Text;
    EXPECT_EQ(e.Message.substr(0, text.size()), text);
    EXPECT_NE(e.Message.find("line "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TreeAssertions,
    ::testing::Values(
        AssertionCase{"ToggleNil", [](TTestTree& t) { t.ToggleNode(nullptr); }, "Node must not be nil."},
        AssertionCase{"DeleteWhileIterating",
                      [](TTestTree& t) {
                        t.DoStateChange({TGroveTreeState::Iterating});
                        t.DeleteNode(t.GetFirstNoInit());
                      },
                      "Deleting nodes during tree iteration leads to invalid pointers."},
        AssertionCase{"MoveFromAnotherTree",
                      [](TTestTree& t) {
                        TTestTree other;
                        PGroveNode n = other.AddChild(nullptr);
                        t.MoveNodeTo(n, t.GetFirstNoInit(), amInsertAfter, false);
                      },
                      "The source tree must contain the source node."},
        AssertionCase{"LevelDifferenceOfNil", [](TTestTree& t) { t.GetLevelDifference(nullptr, t.GetFirstNoInit()); },
                      "Both nodes must be Assigned."},
        AssertionCase{"ComparePositionsOfNil",
                      [](TTestTree& t) { t.CompareNodePositions(t.GetFirstNoInit(), nullptr); },
                      "Nodes must never be nil."},
        AssertionCase{"NodeDataUnknown",
                      [](TTestTree& t) {
                        // A new size replaces the top-level nodes, so the node has to be fetched
                        // after the change, not before.
                        t.SetNodeDataSize(0);
                        t.GetNodeData(t.GetFirstNoInit());
                      },
                      "NodeDataSize not initialized."},
        AssertionCase{"FullyVisibleNil", [](TTestTree& t) { t.IsFullyVisible(nullptr); }, "Invalid parameter."},
        AssertionCase{"VisiblePathOfRoot", [](TTestTree& t) { t.IsVisiblePath(t.RootNode()); }, "Invalid parameters."},
        AssertionCase{"NextOfRoot", [](TTestTree& t) { t.GetNext(t.RootNode()); },
                      "Node must not be the hidden root node."},
        AssertionCase{"PreviousOfUninitialised", [](TTestTree& t) { t.GetPrevious(t.GetLastNoInit()); },
                      "Node must already be initialized."},
        AssertionCase{"VisibleParentOfNil", [](TTestTree& t) { t.GetVisibleParent(nullptr); }, "Node must not be nil."},
        AssertionCase{"OwnerOfNil", [](TTestTree&) { OwnerTreeOfNode(nullptr); }, "Node must not be nil."},
        AssertionCase{"QueueNil", [](TTestTree&) { WorkerThread()->QueueTree(nullptr); }, "Tree must not be nil."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TreeMove, BelowItselfIsTheMoveError) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  PGroveNode child = t.AddChild(a);
  try {
    t.MoveNodeTo(a, child, amAddChildLast, false);
    ADD_FAILURE() << "no error";
  } catch (const EGroveTreeError& e) {
    EXPECT_EQ(e.HelpContext, 2001);
    EXPECT_EQ(e.Message, "Target node cannot be a child node of the node to be moved.");
  }
  // The refusal must leave the links as they were, so child still hangs below a.
  EXPECT_EQ(child->Parent, a);
}

// --- moving children keeps their order --------------------------------------------------

struct ChildrenMoveCase {
  const char* Name;
  friend void PrintTo(const ChildrenMoveCase& c, std::ostream* os) { *os << c.Name; }
  TGVNodeAttachMode Mode;
  bool OtherTree;
};

class ChildrenOnlyMove : public ::testing::TestWithParam<ChildrenMoveCase> {};

// Four children move to a holder that has children 50, 60 and 70. The anchor is 60 for the insert
// modes and the holder itself for the child modes. Nodes moved to another tree travel through a
// stream, so their keys arrive only because the two handlers write and read them.
TEST_P(ChildrenOnlyMove, KeepsTheChildrenInOrder) {
  TTestTree t, other;
  TTestTree& target = GetParam().OtherTree ? other : t;
  t.OnSaveNode = [&](TBaseGroveTree*, PGroveNode n, TStream* s) {
    std::uint64_t k = t.Key(n);
    s->WriteBuffer(&k, sizeof k);
  };
  other.OnLoadNode = [&](TBaseGroveTree*, PGroveNode n, TStream* s) {
    std::uint64_t k;
    s->ReadBuffer(&k, sizeof k);
    other.SetKey(n, k);
  };
  PGroveNode source = t.AddChild(nullptr, 100);
  for (std::uint64_t k = 1; k <= 4; ++k) t.AddChild(source, k);
  PGroveNode holder = target.AddChild(nullptr, 200);
  PGroveNode before = target.AddChild(holder, 50);
  PGroveNode mark = target.AddChild(holder, 60);
  target.AddChild(holder, 70);
  PGroveNode anchor = GetParam().Mode == amAddChildFirst || GetParam().Mode == amAddChildLast ? holder : mark;
  (void)before;
  t.MoveNodeTo(source, anchor, GetParam().Mode, true);

  std::vector<std::uint64_t> keys = KeysOf(target, holder);
  std::vector<std::uint64_t> expected;
  switch (GetParam().Mode) {
    case amInsertBefore: expected = {50, 1, 2, 3, 4, 60, 70}; break;
    case amInsertAfter: expected = {50, 60, 1, 2, 3, 4, 70}; break;
    case amAddChildFirst: expected = {1, 2, 3, 4, 50, 60, 70}; break;
    default: expected = {50, 60, 70, 1, 2, 3, 4}; break;
  }
  EXPECT_EQ(keys, expected);
  std::uint32_t index = 0;
  for (PGroveNode n = holder->FirstChild; n; n = n->NextSibling) EXPECT_EQ(n->Index, index++);
  EXPECT_EQ(source->ChildCount, 0u);
  EXPECT_EQ(source->TotalCount, 1u);
  EXPECT_EQ(holder->TotalCount, 8u);
  // The holder's 8 are itself, its three children and the four that came. In one tree the root
  // counts itself, source and those 8, so 10 with 2 children; in the other tree there is no
  // source, so 9 with 1 child.
  EXPECT_EQ(target.RootNode()->TotalCount, target.RootNode()->ChildCount + 8u);
}

INSTANTIATE_TEST_SUITE_P(Tree, ChildrenOnlyMove,
                         ::testing::Values(ChildrenMoveCase{"InsertBefore", amInsertBefore, false},
                                           ChildrenMoveCase{"InsertAfter", amInsertAfter, false},
                                           ChildrenMoveCase{"AddChildFirst", amAddChildFirst, false},
                                           ChildrenMoveCase{"AddChildLast", amAddChildLast, false},
                                           ChildrenMoveCase{"InsertBeforeOtherTree", amInsertBefore, true},
                                           ChildrenMoveCase{"InsertAfterOtherTree", amInsertAfter, true},
                                           ChildrenMoveCase{"AddChildFirstOtherTree", amAddChildFirst, true},
                                           ChildrenMoveCase{"AddChildLastOtherTree", amAddChildLast, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- initialisation and expansion --------------------------------------------------------

TEST(TreeInit, ExpandedInitialStateWithoutChildrenStaysCollapsed) {
  // Expanding during initialisation asks for the number of children at once. The answer 0 wins
  // over both states set by the handler: the node ends collapsed and without nsHasChildren.
  TTestTree t;
  t.OnInitNode = [](TBaseGroveTree*, PGroveNode, PGroveNode, TGroveNodeInitStates& s) {
    s.Include(ivsExpanded);
    s.Include(ivsHasChildren);
  };
  int asked = 0;
  t.OnInitChildren = [&](TBaseGroveTree*, PGroveNode, std::uint32_t& count) {
    ++asked;
    count = 0;
  };
  t.SetRootNodeCount(1);
  PGroveNode n = t.GetFirst();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(t.Expanded(n));
  EXPECT_FALSE(n->States & nsHasChildren);
  EXPECT_EQ(t.VisibleCount(), 1u);
}

// Parent is null for top-level nodes, so the children claim none of their own. GetFirst
// initialises just the first node: it and its 3 children make 4 rows of 18, and the untouched
// second node is the fifth row. The root's total adds its own 18.
TEST(TreeInit, ExpandedInitialStateWithChildrenExpandsOnce) {
  TTestTree t;
  t.OnInitNode = [](TBaseGroveTree*, PGroveNode Parent, PGroveNode, TGroveNodeInitStates& s) {
    if (!Parent) s = {ivsExpanded, ivsHasChildren};
  };
  t.OnInitChildren = [](TBaseGroveTree*, PGroveNode, std::uint32_t& count) { count = 3; };
  t.SetRootNodeCount(2);
  PGroveNode n = t.GetFirst();
  EXPECT_TRUE(t.Expanded(n));
  EXPECT_EQ(n->ChildCount, 3u);
  EXPECT_EQ(n->TotalHeight, 4u * 18);
  EXPECT_EQ(t.VisibleCount(), 5u);
  EXPECT_EQ(t.RootNode()->TotalHeight, 18u + 5 * 18);
}

// The first toggle makes two children, of which GetFirstChild initialises one. The second frees
// both, with an event for that one alone. nsHasChildren has to outlast this, so that the third
// toggle can ask for children again.
TEST(TreeInit, AutoFreeOnCollapseDropsAndRecreatesChildren) {
  TTestTree t;
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoFreeOnCollapse});
  int childrenAsked = 0;
  t.OnInitNode = [&](TBaseGroveTree*, PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& s) {
    if (t.Key(Node) == 0) t.SetKey(Node, t.NextKey++);
    t.Initialised.push_back(Node);
    if (!Parent) s.Include(ivsHasChildren);
  };
  t.OnInitChildren = [&](TBaseGroveTree*, PGroveNode, std::uint32_t& count) {
    ++childrenAsked;
    count = 2;
  };
  t.SetRootNodeCount(1);
  PGroveNode n = t.GetFirst();
  t.ToggleNode(n);
  ASSERT_EQ(n->ChildCount, 2u);
  t.GetFirstChild(n);
  t.Freed.clear();
  t.ToggleNode(n);
  EXPECT_EQ(t.Freed.size(), 1u);  // only the initialised child
  EXPECT_EQ(n->ChildCount, 0u);
  EXPECT_TRUE(n->States & nsHasChildren);
  EXPECT_EQ(t.VisibleCount(), 1u);
  t.ToggleNode(n);
  EXPECT_EQ(childrenAsked, 2);
  EXPECT_EQ(n->ChildCount, 2u);
  EXPECT_EQ(t.VisibleCount(), 3u);
}

// Top-level nodes claim children and get 4 each, and these claim none: 3 * (1 + 4) = 15. The
// hidden root is not in this count, though its own TotalCount field includes it.
TEST(TreeInit, TotalCountInitialisesEveryNode) {
  TTestTree t;
  t.OnInitNode = [&](TBaseGroveTree*, PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& s) {
    t.Initialised.push_back(Node);
    if (!Parent) s.Include(ivsHasChildren);
  };
  t.OnInitChildren = [](TBaseGroveTree*, PGroveNode, std::uint32_t& count) { count = 4; };
  t.SetRootNodeCount(3);
  EXPECT_EQ(t.TotalCount(), 15u);
  EXPECT_EQ(t.Initialised.size(), 15u);
  // Nothing was reported for the nodes made on the way: the count was raised quietly.
  EXPECT_EQ(t.UpdateCount(), 0);
}

// The event comes once, for a and not for the children that go with it. With a collapsed and
// alone, the root's height is its own 18 plus one row.
TEST(TreeInit, ResetNodeForgetsInitialisationAndChildren) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  t.AddChild(a);
  t.AddChild(a);
  t.ToggleNode(a);
  std::vector<PGroveNode> reset;
  t.OnResetNode = [&](TBaseGroveTree*, PGroveNode n) { reset.push_back(n); };
  t.ResetNode(a);
  EXPECT_EQ(reset, std::vector<PGroveNode>{a});
  EXPECT_EQ(a->ChildCount, 0u);
  EXPECT_FALSE(a->States & (nsInitialized | nsExpanded | nsHasChildren));
  EXPECT_EQ(t.VisibleCount(), 1u);
  EXPECT_EQ(t.RootNode()->TotalHeight, 2u * 18);
}

// The row starts with the default 18. The first NodeHeight call replaces it by the measured 30,
// which must also reach the root's total; the second call uses the stored height.
TEST(TreeInit, MeasureNodeAsksOnceAndAppliesTheAnswer) {
  TTestTree t;
  int asked = 0;
  t.OnMeasureItem = [&](TBaseGroveTree*, TCanvas*, PGroveNode, int& h) {
    ++asked;
    h = 30;
  };
  t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() + TGVMiscOptions{toVariableNodeHeight});
  PGroveNode n = t.AddChild(nullptr);
  EXPECT_EQ(t.NodeHeight(n), 30);
  EXPECT_EQ(t.NodeHeight(n), 30);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(t.RootNode()->TotalHeight, 18u + 30);
}

// The default applies to nodes made later: n keeps 18, and m keeps 25 when the default changes
// again. Setting 0 falls back to 18 but still marks the height as set. The total is the root's own
// 18 plus both rows, 61.
TEST(TreeInit, DefaultNodeHeightZeroMeansEighteenAndKeepsExistingRows) {
  TTestTree t;
  PGroveNode n = t.AddChild(nullptr);
  t.SetDefaultNodeHeight(25);
  PGroveNode m = t.AddChild(nullptr);
  EXPECT_EQ(n->NodeHeight, 18);
  EXPECT_EQ(m->NodeHeight, 25);
  t.SetDefaultNodeHeight(0);
  EXPECT_EQ(t.DefaultNodeHeight(), 18);
  EXPECT_TRUE(t.HasState(TGroveTreeState::DefaultNodeHeightSet));
  EXPECT_EQ(t.RootNode()->TotalHeight, 18u + 18 + 25);
}

// With a duration of 0 not even the closing call is made. Setting the tree's duration to 0 also
// switches toAnimatedToggle off, and 200 switches it on again.
TEST(TreeAnimation, ZeroDurationNeverCallsBack) {
  TTestTree t;
  int calls = 0;
  t.Animate(
      50, 0, [&](int, int, void*) { return ++calls, true; }, nullptr);
  EXPECT_EQ(calls, 0);
  t.SetAnimationDuration(0);
  EXPECT_FALSE(t.TreeOptions()->AnimationOptions().Contains(toAnimatedToggle));
  t.SetAnimationDuration(200);
  EXPECT_TRUE(t.TreeOptions()->AnimationOptions().Contains(toAnimatedToggle));
}

// A distance of 40 over a duration of 20 gives the step size 2 that the callback sees. The number
// of calls depends on the clock, so only the first, the last and the rising order between them are
// checked. The final (0, 0) is left out of the order check.
TEST(TreeAnimation, StepsCoverTheDistanceAndEndWithAFinalCall) {
  TTestTree t;
  std::vector<std::pair<int, int>> calls;
  bool animatingInside = false;
  t.Animate(
      40, 20,
      [&](int step, int size, void*) {
        calls.emplace_back(step, size);
        animatingInside = t.HasState(TGroveTreeState::Animating);
        return true;
      },
      nullptr);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 2));
  EXPECT_EQ(calls.back(), std::make_pair(0, 0));
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
  EXPECT_TRUE(animatingInside);
  EXPECT_FALSE(t.HasState(TGroveTreeState::Animating));
}

// The tree is a, with a1 below it and a11 below that, and b beside a. Levels start at 0, so a11 is
// at 2. A node comes before its descendants, and they come before its next sibling. HasAsParent
// accepts distant ancestors but not the node itself. Nothing is expanded, so the nearest shown
// ancestor of a11 is a.
TEST(TreeQueries, LevelsPositionsAndParents) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  PGroveNode b = t.AddChild(nullptr);
  PGroveNode a1 = t.AddChild(a);
  PGroveNode a11 = t.AddChild(a1);
  EXPECT_EQ(t.GetNodeLevel(a11), 2u);
  EXPECT_EQ(t.GetLevelDifference(a, a11), 2);
  EXPECT_LT(t.CompareNodePositions(a, a11), 0);
  EXPECT_GT(t.CompareNodePositions(b, a11), 0);
  EXPECT_LT(t.CompareNodePositions(a11, b), 0);
  EXPECT_EQ(t.CompareNodePositions(a1, a1), 0);
  EXPECT_TRUE(t.HasAsParent(a11, a));
  EXPECT_FALSE(t.HasAsParent(a, a));
  EXPECT_EQ(OwnerTreeOfNode(a11), &t);
  EXPECT_EQ(t.GetVisibleParent(a11), a);
}

// Under toReadOnly AddChild returns null and the other changes do nothing, but the destructor must
// still free the nodes. freed lies outside the block because it is filled while the tree is
// destroyed; it gets one entry, as GetFirst initialised one node.
TEST(TreeReadOnly, StructureStaysAndDestructionStillFreesNodes) {
  std::vector<PGroveNode> freed;
  {
    TTestTree t;
    t.SetRootNodeCount(3);
    t.GetFirst();
    t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
    EXPECT_EQ(t.AddChild(nullptr), nullptr);
    t.DeleteNode(t.GetFirstNoInit());
    t.Clear();
    t.SetChildCount(nullptr, 7);
    EXPECT_EQ(t.RootNodeCount(), 3u);
    t.OnFreeNode = [&](TBaseGroveTree*, PGroveNode n) { freed.push_back(n); };
  }
  EXPECT_EQ(freed.size(), 1u);
}

// --- helpers ------------------------------------------------------------------------------

TEST(TreeHelpers, BufferedStringsGrowInStepsAndKeepTheText) {
  // Capacity grows in steps of 4096 characters, and 10000 need three of them. The different last
  // character shows that the copy reaches the end.
  TWideBufferedString w;
  std::u16string big(10000, u'x');
  big[9999] = u'y';
  w.Append(big);
  EXPECT_EQ(w.Text(), big);
  EXPECT_EQ(w.Capacity(), 3u * 4096);
  w.AppendLineBreak();
  EXPECT_EQ(w.Text().substr(10000), u"\r\n");

  TBufferedString b;
  EXPECT_EQ(b.Capacity(), 0u);
  b.Append("abc");
  EXPECT_EQ(b.Capacity(), 4096u);
  // 3 + 4093 fills the first step exactly, which must not grow the buffer yet; the two characters
  // of the line break then need the second step.
  std::string fill(4093, 'z');
  b.Append(fill);
  EXPECT_EQ(b.Capacity(), 4096u);
  b.AppendLineBreak();  // none left: grows first
  EXPECT_EQ(b.Capacity(), 8192u);
  EXPECT_EQ(b.WrittenText(), "abc" + fill + "\r\n");
}

TEST(TreeHelpers, NormalizeRectSwapsCorners) {
  RECT r = NormalizeRect(RECT{10, 20, 1, 2});
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
}

// Values with the top bit set would sort first if compared as signed numbers, and 0x80000000 would
// come before 0x7FFFFFFF if cut to 32 signed bits. The 5 appears twice to cover equal values. Both
// bounds are inclusive, hence size - 1.
TEST(TreeHelpers, QuickSortValuesSortsWholePointerWidthValues) {
  std::vector<std::uintptr_t> v = {5,           UINTPTR_MAX, 0, std::uintptr_t{1} << (sizeof(void*) * 8 - 1), 7, 5,
                                   0x80000000u, 0x7FFFFFFFu, 1};
  std::vector<std::uintptr_t> expected = v;
  std::sort(expected.begin(), expected.end());
  QuickSortValues(v, 0, static_cast<int>(v.size()) - 1);
  EXPECT_EQ(v, expected);
  std::vector<std::uintptr_t> big(5000);
  // The shift places i from bit 40 upwards, so a comparison of the lower 32 bits alone would give
  // a wrong order.
  for (size_t i = 0; i < big.size(); ++i) big[i] = (i * 2654435761u) ^ (std::uintptr_t{i} << 40);
  expected = big;
  std::sort(expected.begin(), expected.end());
  QuickSortValues(big, 0, static_cast<int>(big.size()) - 1);
  EXPECT_EQ(big, expected);
}

// The text goes in as UTF-16 and the exception holds it as UTF-8, so the one character U+00E4
// becomes the two bytes C3 A4.
TEST(TreeHelpers, RaiseTreeErrorCarriesTextAndHelpContext) {
  try {
    RaiseTreeError(u"Kaputt \u00e4", 2004);
    ADD_FAILURE();
  } catch (const EGroveTreeError& e) {
    EXPECT_EQ(e.Message, "Kaputt \xC3\xA4");
    EXPECT_EQ(e.HelpContext, 2004);
  }
}

// The marks are set straight in States. The cut walk finds nothing until CutPending is set; the
// walk over selected nodes has no such condition. Both pass over the unmarked a, and the nodes
// returned have been initialised by the walks, as nothing before did so.
TEST(TreeNavigation, MarkedNodesAreFoundInTreeOrderAndInitialised) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  PGroveNode a1 = t.AddChild(a);
  PGroveNode b = t.AddChild(nullptr);
  a1->States |= nsCutOrCopy | nsSelected;
  b->States |= nsCutOrCopy;
  EXPECT_EQ(t.GetFirstCutCopy(), nullptr);  // nothing pending
  t.DoStateChange({TGroveTreeState::CutPending});
  EXPECT_EQ(t.GetFirstCutCopy(), a1);
  EXPECT_EQ(t.GetNextCutCopy(a1), b);
  EXPECT_EQ(t.GetNextCutCopy(b), nullptr);
  EXPECT_EQ(t.GetFirstSelected(), a1);
  EXPECT_EQ(t.GetNextSelected(a1), nullptr);
  EXPECT_TRUE(a1->States & nsInitialized);
  EXPECT_TRUE(b->States & nsInitialized);
  t.DoStateChange({}, {TGroveTreeState::CutPending});
}

// Two top-level nodes with two children each give six nodes, in the order top, child, child, top,
// child, child. The children are made during the walk without expanding their parents, so only
// walked[0] and walked[3] are rows.
TEST(TreeNavigation, InitialisingWalksMakeChildrenOnDemand) {
  TTestTree t;
  t.OnInitNode = [&](TBaseGroveTree*, PGroveNode Parent, PGroveNode, TGroveNodeInitStates& s) {
    if (!Parent) s.Include(ivsHasChildren);
  };
  t.OnInitChildren = [](TBaseGroveTree*, PGroveNode, std::uint32_t& count) { count = 2; };
  t.SetRootNodeCount(2);
  std::vector<PGroveNode> walked;
  for (PGroveNode n = t.GetFirst(); n; n = t.GetNext(n)) walked.push_back(n);
  EXPECT_EQ(walked.size(), 6u);
  // The forward walk has already made the children, so LastChild->LastChild can be followed here.
  EXPECT_EQ(t.GetLast(), t.RootNode()->LastChild->LastChild);
  std::vector<PGroveNode> back;
  for (PGroveNode n = t.GetLast(); n; n = t.GetPrevious(n)) back.push_back(n);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, walked);
  // Nothing is expanded: only the two top-level nodes are rows.
  EXPECT_EQ(t.GetFirstVisible(), walked[0]);
  EXPECT_EQ(t.GetNextVisible(walked[0]), walked[3]);
  EXPECT_EQ(t.GetNextVisible(walked[1]), walked[3]);  // off the shown path: after its shown parent
  EXPECT_EQ(t.GetPreviousVisible(walked[3]), walked[0]);
  EXPECT_EQ(t.GetLastVisible(), walked[3]);
}
