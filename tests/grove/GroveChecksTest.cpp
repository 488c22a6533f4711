// Check boxes (tri-state propagation both ways, refusals, radio siblings, the next
// state of a click) and the focus with its veto.
#include <functional>
#include <string>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// A tri-state parent with three children of the given type, tracked.
struct CheckFixture {
  TTestTree T;
  PGroveNode Parent;
  std::vector<PGroveNode> Kids;
  std::vector<PGroveNode> Asked;  // OnChecking, in order
  // The node whose changes OnChecking turns down. Null refuses nobody.
  PGroveNode Refuse = nullptr;
  explicit CheckFixture(TCheckType KidType = ctCheckBox) {
    T.TreeOptions()->SetAutoOptions(T.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoTristateTracking});
    Parent = T.AddChild(nullptr);
    T.SetCheckType(Parent, ctTriStateCheckBox);
    for (int i = 0; i < 3; ++i) {
      Kids.push_back(T.AddChild(Parent));
      T.SetCheckType(Kids.back(), KidType);
    }
    // Installed last, so the setup is neither logged nor refused. It captures this, so a fixture
    // must stay where it was built and not be copied or moved.
    T.OnChecking = [this](TBaseGroveTree*, PGroveNode n, TCheckState&, bool& allowed) {
      Asked.push_back(n);
      allowed = n != Refuse;
    };
  }
  // "u", "c", "m" per node: parent first, then the children.
  std::string States() const {
    std::string s;
    // Any state other than checked or mixed in its normal form reads as 'u', the pressed forms
    // included.
    for (PGroveNode n : {Parent, Kids[0], Kids[1], Kids[2]})
      s += n->CheckState == csCheckedNormal ? 'c' : n->CheckState == csMixedNormal ? 'm' : 'u';
    return s;
  }
};

struct CheckCase {
  const char* Name;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.Name; }
  std::function<void(CheckFixture&)> Act;
  const char* States;
};

class CheckPropagation : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckPropagation, EndsInTheExpectedStates) {
  CheckFixture f;
  GetParam().Act(f);
  EXPECT_EQ(f.States(), GetParam().States);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, CheckPropagation,
    ::testing::Values(CheckCase{"CheckedParentChecksItsChildren",
                                [](CheckFixture& f) { f.T.SetCheckState(f.Parent, csCheckedNormal); }, "cccc"},
                      CheckCase{"OneRefusingChildLeavesTheParentMixed",
                                [](CheckFixture& f) {
                                  // Set before the parent is changed, because the children are
                                  // asked during that call. Two of them follow and one does not,
                                  // so the parent ends mixed although it was told to be checked.
                                  f.Refuse = f.Kids[1];
                                  f.T.SetCheckState(f.Parent, csCheckedNormal);
                                },
                                "mcuc"},
                      CheckCase{"TheLastUncheckedChildChecksTheParent",
                                [](CheckFixture& f) {
                                  // The parent is mixed after the first and second child and
                                  // becomes checked only with the third.
                                  for (PGroveNode k : f.Kids) f.T.SetCheckState(k, csCheckedNormal);
                                },
                                "cccc"},
                      CheckCase{"OneCheckedChildMakesTheParentMixed",
                                [](CheckFixture& f) { f.T.SetCheckState(f.Kids[0], csCheckedNormal); }, "mcuu"},
                      CheckCase{"UncheckingOneChildOfACheckedParentMakesItMixed",
                                [](CheckFixture& f) {
                                  f.T.SetCheckState(f.Parent, csCheckedNormal);
                                  f.T.SetCheckState(f.Kids[2], csUncheckedNormal);
                                },
                                "mccu"},
                      CheckCase{"UncheckingTheLastCheckedChildUnchecksTheParent",
                                [](CheckFixture& f) {
                                  // Takes the parent from unchecked to mixed, so the next step has
                                  // to bring it back rather than find it unchanged.
                                  f.T.SetCheckState(f.Kids[0], csCheckedNormal);
                                  f.T.SetCheckState(f.Kids[0], csUncheckedNormal);
                                },
                                "uuuu"},
                      CheckCase{"AParentRefusingItsStateKeepsItButTheChildChanges",
                                [](CheckFixture& f) {
                                  // The parent would become mixed and refuses. The child's change
                                  // is not taken back, which leaves a checked child under an
                                  // unchecked parent.
                                  f.Refuse = f.Parent;
                                  f.T.SetCheckState(f.Kids[0], csCheckedNormal);
                                },
                                "ucuu"},
                      CheckCase{"WithoutTrackingNothingPropagates",
                                [](CheckFixture& f) {
                                  // Removes the option the fixture added. The parent then keeps
                                  // its own check with only one of three children checked, and the
                                  // other two stay as they were.
                                  f.T.TreeOptions()->SetAutoOptions(f.T.TreeOptions()->AutoOptions() -
                                                                    TGVAutoOptions{toAutoTristateTracking});
                                  f.T.SetCheckState(f.Parent, csCheckedNormal);
                                  f.T.SetCheckState(f.Kids[0], csCheckedNormal);
                                },
                                "ccuu"},
                      CheckCase{"ADisabledNodeKeepsItsState",
                                [](CheckFixture& f) {
                                  // Sets the flag directly on the node. The parent's check passes
                                  // this child by, and the parent ends mixed as it does with a
                                  // refusal.
                                  f.Kids[0]->States |= nsDisabled;
                                  f.T.SetCheckState(f.Parent, csCheckedNormal);
                                },
                                "mucc"}));

TEST(GroveChecks, EveryAncestorIsAskedOncePerChange) {
  CheckFixture f;
  PGroveNode grandchild = f.T.AddChild(f.Kids[0]);
  // The middle node must be tri-state too, or the grandchild's change would not climb past it. As
  // its only child is checked it becomes checked, while the parent, with one of three, becomes
  // mixed.
  f.T.SetCheckType(f.Kids[0], ctTriStateCheckBox);
  f.T.SetCheckType(grandchild, ctCheckBox);
  f.Asked.clear();
  f.T.SetCheckState(grandchild, csCheckedNormal);
  // The order is from the changed node upwards. A second entry for any node would mean that an
  // ancestor's new state had been sent down again with a question.
  EXPECT_EQ(f.Asked, (std::vector<PGroveNode>{grandchild, f.Kids[0], f.Parent}));
  EXPECT_EQ(f.States(), "mcuu");
}

TEST(GroveChecks, ARadioButtonUnchecksItsSiblingsWithoutAsking) {
  CheckFixture f(ctRadioButton);
  f.T.SetCheckState(f.Kids[0], csCheckedNormal);
  // Drops the question for the first button, so the log shows only what the second check asks. The
  // first button loses its check without appearing there.
  f.Asked.clear();
  f.T.SetCheckState(f.Kids[2], csCheckedNormal);
  EXPECT_EQ(f.Asked, std::vector<PGroveNode>{f.Kids[2]});
  EXPECT_EQ(f.States(), "uuuc");  // radio buttons do not feed a tri-state parent
}

TEST(GroveChecks, NewBoxesTakeTheDecidedStateOfTheirParent) {
  CheckFixture f;
  f.T.SetCheckState(f.Parent, csCheckedNormal);
  PGroveNode late = f.T.AddChild(f.Parent);
  // The new node takes the parent's check when it is given a box; nothing here sets its state
  // directly.
  f.T.SetCheckType(late, ctCheckBox);
  EXPECT_EQ(late->CheckState, csCheckedNormal);
}

TEST(GroveChecks, NextAndPressedStatesFollowTheirTables) {
  struct Row {
    TCheckType Type;
    TCheckState From, Next;
  } rows[] = {
      {ctCheckBox, csCheckedNormal, csUncheckedNormal},         {ctCheckBox, csMixedNormal, csCheckedNormal},
      {ctTriStateCheckBox, csUncheckedNormal, csCheckedNormal}, {ctRadioButton, csCheckedNormal, csCheckedNormal},
      {ctButton, csCheckedNormal, csUncheckedNormal},           {ctNone, csUncheckedNormal, csMixedNormal}};
  // A checked radio button stays checked, since a click cannot clear it, and a mixed box goes to
  // checked. The type is added to the message to tell the rows apart.
  for (const Row& r : rows) EXPECT_EQ(TBaseGroveTree::ComputeNextCheckState(r.Type, r.From), r.Next) << int(r.Type);
  // Indexed by the state's number. States come in pairs of normal and pressed, so 2 and 3 both
  // give 3 when pressed and 2 when released; applying either twice changes nothing more.
  const int pressed[] = {1, 1, 3, 3, 5, 5}, normal[] = {0, 0, 2, 2, 4, 4};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(TBaseGroveTree::PressedCheckState(TCheckState(s)), pressed[s]);
    EXPECT_EQ(TBaseGroveTree::UnpressedCheckState(TCheckState(s)), normal[s]);
  }
}

TEST(GroveChecks, ReadOnlyRefusesWithoutAsking) {
  CheckFixture f;
  f.T.TreeOptions()->SetMiscOptions(f.T.TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  f.Asked.clear();
  f.T.SetCheckState(f.Kids[0], csCheckedNormal);
  // The tree refuses before OnChecking is called, so a handler cannot allow a change in a
  // read-only tree.
  EXPECT_TRUE(f.Asked.empty());
  EXPECT_EQ(f.States(), "uuuu");
}

// --- focus ------------------------------------------------------------------------

TEST(GroveFocus, AVetoChangesNothingAndAnAllowedMoveReportsOnce) {
  TTestTree t;
  t.SetRootNodeCount(3);
  auto nodes = Forward(t, false);
  bool allow = true;
  std::vector<PGroveNode> changed;
  // Reads allow by reference at each call, so the test switches the veto on and off without a new
  // handler.
  t.OnFocusChanging = [&](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex, TColumnIndex, bool& a) { a = allow; };
  t.OnFocusChanged = [&](TBaseGroveTree*, PGroveNode n, TColumnIndex) { changed.push_back(n); };
  t.SetFocusedNode(nodes[1]);
  EXPECT_EQ(t.FocusedNode(), nodes[1]);
  allow = false;
  t.SetFocusedNode(nodes[2]);
  EXPECT_EQ(t.FocusedNode(), nodes[1]);
  t.SetFocusedNode(nodes[1]);  // unchanged: no report
  // One entry for three calls: the vetoed move and the repeated focus add none.
  EXPECT_EQ(changed, std::vector<PGroveNode>{nodes[1]});
  // Without asking the veto is not consulted.
  t.ChangeFocusedNode(nodes[0], false);
  EXPECT_EQ(t.FocusedNode(), nodes[0]);
  // The direct call moves the focus but sends no OnFocusChanged, so the count stays at one.
  EXPECT_EQ(changed.size(), 1u);
}

TEST(GroveFocus, AutoExpandFoldsTheSiblingLeftAndOpensTheNewNode) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr), b = t.AddChild(nullptr);
  // Both nodes need a child, or there would be nothing to expand or fold.
  t.AddChild(a);
  t.AddChild(b);
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoExpand});
  t.SetFocusedNode(a);
  EXPECT_TRUE(t.Expanded(a));
  t.SetFocusedNode(b);
  EXPECT_FALSE(t.Expanded(a));
  EXPECT_TRUE(t.Expanded(b));
}

TEST(GroveFocus, AFocusedNodeGoingAwayLeavesNoFocusAndTheAnchorFollowsTheFocus) {
  TTestTree t;
  t.SetRootNodeCount(2);
  PGroveNode n = t.GetFirstNoInit();
  t.SetFocusedNode(n);
  EXPECT_EQ(t.RangeAnchor(), n);  // nothing selected: the anchor is the focused node
  t.DeleteNode(n);
  EXPECT_EQ(t.FocusedNode(), nullptr);
  // Deleting n frees the node, so both the focus and the anchor must let go of it; either would
  // otherwise point to freed memory.
  EXPECT_EQ(t.RangeAnchor(), nullptr);
}

}  // namespace
