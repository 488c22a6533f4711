// Random sequences of structure changes on two trees, checked after every step
// against a plain tree model: links, indexes, counts, heights, the rows shown, both
// walking orders, the row at a position (walked and through the cache) and which
// nodes were freed with an event. A failure names its seed; GROVE_MODEL_SEED=<n>
// repeats that run alone (GROVE_MODEL_STEPS sets its length).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// One node of the plain tree kept beside the real one. It starts 18 high and collapsed, which is
// what the checks expect of a node just made. The pointers own nothing: FArena holds the nodes,
// except the two roots, which live in their Model.
struct MNode {
  PGroveNode Node = nullptr;
  int Height = 18;
  bool Expanded = false;
  MNode* Parent = nullptr;
  std::vector<MNode*> Children;
};

struct Model {
  TTestTree* Tree = nullptr;
  MNode Root;
  // Nodes that must raise an event when freed. Both sets hold addresses, so Verify drops an
  // address once its node is gone; a later node may be given the same one and must not inherit the
  // entry.
  std::set<PGroveNode> Initialised, UserData;
  std::vector<PGroveNode> Removed;  // this step
};

class ModelRun {
public:
  ModelRun(unsigned Seed, int Steps) : FRng(Seed), FSteps(Steps) {
    for (int i = 0; i < 2; ++i) {
      Model& m = FModels[i];
      m.Tree = &FTrees[i];
      m.Root.Expanded = true;
      TTestTree& t = FTrees[i];
      // A key of 0 means none yet. One counter serves both trees, so a key still names a single
      // node after a move across.
      t.OnInitNode = [this, &t](TBaseGroveTree*, PGroveNode, PGroveNode Node, TGroveNodeInitStates&) {
        t.Initialised.push_back(Node);
        if (t.Key(Node) == 0) t.SetKey(Node, FNextKey++);
      };
      t.OnCompareNodes = [&t](TBaseGroveTree*, PGroveNode a, PGroveNode b, TColumnIndex, int& r) {
        r = SortValue(t.Key(a)) - SortValue(t.Key(b));
      };
      // Save and load are the two ends of a move between trees. The source notes node to key and
      // writes the key, the target reads it and notes key to new node; CopyOf joins the two maps.
      t.OnSaveNode = [this, &t](TBaseGroveTree*, PGroveNode Node, TStream* s) {
        std::uint64_t k = t.Key(Node);
        FSavedKeys[Node] = k;
        s->WriteBuffer(&k, sizeof k);
      };
      t.OnLoadNode = [this, &t](TBaseGroveTree*, PGroveNode Node, TStream* s) {
        std::uint64_t k;
        s->ReadBuffer(&k, sizeof k);
        t.SetKey(Node, k);
        FLoaded[k] = Node;
      };
    }
  }

  // Run can return with brackets still open after a failure. They are closed here while the maps
  // and the arena still exist, as those members are destroyed before FTrees.
  ~ModelRun() {
    for (Model& m : FModels)
      while (m.Tree->UpdateCount() > 0) m.Tree->EndUpdate();
  }

  // Both trees are checked after each step, since a move across changes two. The checks also run
  // inside open update brackets, so links, counts and heights must be right there and not just
  // after the last EndUpdate.
  void Run() {
    for (FStep = 0; FStep < FSteps; ++FStep) {
      int which = static_cast<int>(FRng() % 2);
      std::string what = Step(FModels[which], FModels[1 - which]);
      for (Model& m : FModels) Verify(m, what);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "failed at step " << FStep << " (" << what << ")";
        return;
      }
    }
    for (Model& m : FModels)
      while (m.Tree->UpdateCount() > 0) m.Tree->EndUpdate();
    for (Model& m : FModels) Verify(m, "closing brackets");
  }

private:
  // Folds keys to few values, so ties are common and the stability of the sort gets tested. Key 1
  // gives 20737779 % 5 = 4, keys 2 and 3 both give 3. The cast can turn negative, as for key 104,
  // which gives -1, so values lie between -4 and 4.
  static int SortValue(std::uint64_t Key) { return static_cast<int>((Key * 2654435761u) >> 7) % 5; }

  // Each draw advances the one generator, so adding, dropping or reordering a call changes what a
  // seed replays; this includes the draws in Verify. N of 0 gives 0 without a draw. The results of
  // the standard distributions differ between libraries, those of a plain remainder do not.
  unsigned Random(unsigned N) { return N ? static_cast<unsigned>(FRng() % N) : 0; }

  static void Preorder(MNode* N, std::vector<MNode*>& Out) {
    for (MNode* c : N->Children) {
      Out.push_back(c);
      Preorder(c, Out);
    }
  }
  static std::vector<MNode*> All(Model& M) {
    std::vector<MNode*> v;
    Preorder(&M.Root, v);
    return v;
  }
  // A random node; nullptr (the root) with the given chance in a hundred.
  MNode* Pick(Model& M, unsigned RootChance) {
    std::vector<MNode*> all = All(M);
    if (all.empty() || Random(100) < RootChance) return nullptr;
    return all[Random(static_cast<unsigned>(all.size()))];
  }
  static PGroveNode NodeOf(Model&, MNode* N) { return N ? N->Node : nullptr; }
  static MNode* OrRoot(Model& M, MNode* N) { return N ? N : &M.Root; }

  void Collect(Model& M, MNode* N) {
    M.Removed.push_back(N->Node);
    for (MNode* c : N->Children) Collect(M, c);
  }
  static void Detach(Model& M, MNode* N) {
    MNode* p = N->Parent;
    p->Children.erase(std::find(p->Children.begin(), p->Children.end(), N));
    if (p != &M.Root && p->Children.empty()) p->Expanded = false;
  }
  // N must already be out of its old list. The insert modes take the parent from Target, which
  // therefore must not be the root; Move turns those cases into child modes first. Gaining a child
  // does not expand the parent.
  static void Attach(MNode* N, MNode* Target, TGVNodeAttachMode Mode) {
    MNode* parent = Mode == amInsertBefore || Mode == amInsertAfter ? Target->Parent : Target;
    N->Parent = parent;
    auto& c = parent->Children;
    switch (Mode) {
      case amInsertBefore: c.insert(std::find(c.begin(), c.end(), Target), N); break;
      case amInsertAfter: c.insert(std::find(c.begin(), c.end(), Target) + 1, N); break;
      case amAddChildFirst: c.insert(c.begin(), N); break;
      default: c.push_back(N); break;
    }
  }
  // Model nodes are kept until the run ends, even when their tree node is gone, so lists gathered
  // earlier in a step stay valid. Growth of the arena does not move them.
  MNode* NewNode(PGroveNode Node) {
    FArena.push_back(std::make_unique<MNode>());
    FArena.back()->Node = Node;
    return FArena.back().get();
  }
  static bool IsBelow(MNode* N, MNode* Ancestor) {
    for (MNode* p = N->Parent; p; p = p->Parent)
      if (p == Ancestor) return true;
    return false;
  }

  // Draws one operation, applies it to the tree and repeats its effect on the model. The limits on
  // kind are running sums out of 100, so 14 to 23 is ChildCount, a chance of ten in a hundred.
  std::string Step(Model& M, Model& Other) {
    TTestTree& t = *M.Tree;
    std::ostringstream what;
    unsigned total = static_cast<unsigned>(All(M).size());
    unsigned kind = Random(100);
    if (kind < 14) {  // AddChild
      MNode* p = Pick(M, 30);
      bool data = Random(2) == 0;
      std::uint64_t key = data ? FNextKey++ : 0;
      PGroveNode n = t.AddChild(NodeOf(M, p), key);
      MNode* m = NewNode(n);
      m->Parent = OrRoot(M, p);
      m->Parent->Children.push_back(m);
      if (data) M.UserData.insert(n);
      what << "AddChild";
    } else if (kind < 24) {  // ChildCount
      MNode* p = Pick(M, 25);
      MNode* parent = OrRoot(M, p);
      unsigned count = Random(6);
      // Now and then 300 to 2999 children at once, which helps a tree to reach the more than 2000
      // rows that the cached check in Verify needs.
      if (Random(12) == 0 && total < 5000) count = 300 + Random(2700);
      if (Random(20) == 0) count = 0;
      what << "ChildCount " << count;
      std::size_t old = parent->Children.size();
      t.SetChildCount(NodeOf(M, p), count);
      if (count < old) {
        for (std::size_t i = count; i < old; ++i) Collect(M, parent->Children[i]);
        parent->Children.resize(count);
        if (count == 0 && p) p->Expanded = false;
      } else {
        PGroveNode run = NodeOf(M, p) ? NodeOf(M, p)->FirstChild : t.RootNode()->FirstChild;
        for (std::size_t i = 0; i < old && run; ++i) run = run->NextSibling;
        for (std::size_t i = old; i < count && run; ++i, run = run->NextSibling) {
          MNode* m = NewNode(run);
          m->Parent = parent;
          parent->Children.push_back(m);
        }
      }
    } else if (kind < 32) {  // DeleteNode
      MNode* n = Pick(M, 0);
      if (!n) return "nothing to delete";
      t.DeleteNode(n->Node);
      Collect(M, n);
      Detach(M, n);
      what << "DeleteNode";
    } else if (kind < 36 || total > 7000) {  // DeleteChildren
      MNode* p = Pick(M, total > 7000 ? 50 : 10);
      MNode* parent = OrRoot(M, p);
      t.DeleteChildren(NodeOf(M, p));
      for (MNode* c : parent->Children) Collect(M, c);
      parent->Children.clear();
      if (p) p->Expanded = false;
      what << "DeleteChildren";
    } else if (kind < 52) {  // MoveNodeTo
      bool across = Random(3) == 0;
      Model& D = across ? Other : M;
      MNode* source = Pick(M, 0);
      if (!source) return "nothing to move";
      MNode* target = Pick(D, 10);
      bool children = Random(3) == 0;
      auto mode = static_cast<TGVNodeAttachMode>(1 + Random(4));
      bool nilTarget = !across && !target && Random(2) == 0;
      what << "MoveNodeTo " << (across ? "across " : "") << int(mode) << (children ? " children" : "")
           << (nilTarget ? " nil" : "");
      Move(M, D, source, target, mode, children, nilTarget);
    } else if (kind < 66) {  // toggles
      MNode* n = Pick(M, 0);
      unsigned how = Random(10);
      // With no node to toggle, a draw below 7 falls through to FullExpand, so that call also
      // meets empty trees.
      if (how < 7 && n) {
        t.ToggleNode(n->Node);
        if (n->Expanded) n->Expanded = false;
        else if (!n->Children.empty()) n->Expanded = true;
        what << "ToggleNode";
      } else if (how < 8) {
        MNode* from = Random(3) == 0 ? nullptr : n;
        t.FullExpand(NodeOf(M, from));
        if (!All(M).empty()) {
          std::vector<MNode*> v{OrRoot(M, from)};
          Preorder(OrRoot(M, from), v);
          for (MNode* x : v)
            if (x != &M.Root && !x->Children.empty()) x->Expanded = true;
        }
        what << "FullExpand";
      } else {
        MNode* from = Random(3) == 0 ? nullptr : n;
        t.FullCollapse(NodeOf(M, from));
        ModelFullCollapse(M, from);
        what << "FullCollapse";
      }
    } else if (kind < 76) {  // NodeHeight
      MNode* n = Pick(M, 0);
      if (!n) return "no height to set";
      int h = 1 + static_cast<int>(Random(40));
      t.SetNodeHeight(n->Node, h);
      n->Height = h;
      what << "NodeHeight " << h;
    } else if (kind < 84) {  // Sort
      MNode* p = Pick(M, 30);
      auto dir = static_cast<TSortDirection>(Random(2));
      if (Random(6) == 0) {
        t.SortTree(0, dir, true);
        std::vector<MNode*> v{&M.Root};
        Preorder(&M.Root, v);
        for (MNode* x : v) SortModelChildren(M, x, dir);
        what << "SortTree " << int(dir);
      } else {
        t.Sort(NodeOf(M, p), 0, dir, true);
        SortModelChildren(M, OrRoot(M, p), dir);
        what << "Sort " << int(dir);
      }
    } else if (kind < 92) {  // brackets
      if (t.UpdateCount() > 0 && (Random(2) == 0 || t.UpdateCount() >= 3)) {
        t.EndUpdate();
        what << "EndUpdate";
      } else {
        t.BeginUpdate();
        what << "BeginUpdate";
      }
    } else if (kind < 95) {
      std::uint32_t count = t.TotalCount();
      EXPECT_EQ(count, total);
      what << "TotalCount";
    } else {  // walks that initialise
      // Stops with a chance of one in fifty at each node, so trees hold both initialised and
      // uninitialised nodes. That decides which later removals raise an event.
      for (PGroveNode n = t.GetFirst(); n && Random(50) != 0; n = t.GetNext(n)) {
      }
      what << "GetFirst/GetNext";
    }
    return what.str();
  }

  // Settles the mode, deals with moves that do nothing or must fail, then moves in tree and model.
  // The tree is given the settled mode too, so a root target reaches it with a child mode, while
  // the step text shows the mode as drawn.
  void Move(Model& M, Model& D, MNode* Source, MNode* Target, TGVNodeAttachMode Mode, bool Children, bool NilTarget) {
    TTestTree& t = *M.Tree;
    bool across = &D != &M;
    PGroveNode targetNode = NilTarget ? nullptr : Target ? Target->Node : D.Tree->RootNode();
    MNode* target = OrRoot(D, Target);
    if (NilTarget) Mode = amAddChildFirst;
    if (target == &D.Root) {
      if (Mode == amInsertBefore) Mode = amAddChildFirst;
      else if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
    // Putting a node's children beside that same node is a real move, so it is the one case where
    // source and target may be equal and the model still changes.
    bool beside = Children && (Mode == amInsertBefore || Mode == amInsertAfter);
    FSavedKeys.clear();
    FLoaded.clear();
    if (!across && Target == Source && !beside) {
      t.MoveNodeTo(Source->Node, targetNode, Mode, Children);
      return;
    }
    // A target below the source must be refused, also when only the children move. The model is
    // left alone, so Verify then proves that the tree did not change.
    if (!across && Target && IsBelow(Target, Source)) {
      try {
        t.MoveNodeTo(Source->Node, targetNode, Mode, Children);
        ADD_FAILURE() << "a move below itself went through";
      } catch (const EGroveTreeError& e) {
        EXPECT_EQ(e.HelpContext, 2001);
      }
      return;
    }
    t.MoveNodeTo(Source->Node, targetNode, Mode, Children);
    std::vector<MNode*> moving = Children ? Source->Children : std::vector<MNode*>{Source};
    if (Children) {
      Source->Children.clear();
      Source->Expanded = false;
    } else {
      Detach(M, Source);
    }
    if (across) {
      // The other tree holds copies; the originals are gone.
      std::vector<MNode*> copies;
      for (MNode* n : moving) {
        Collect(M, n);
        copies.push_back(CopyOf(D, n));
      }
      moving = copies;
    }
    MNode* anchor = nullptr;
    // The first node goes where the mode says, each later one directly behind the one before.
    // Children 1, 2, 3 added first under a target stay 1, 2, 3; using the mode for each would give
    // 3, 2, 1.
    for (MNode* n : moving) {
      if (anchor) Attach(n, anchor, amInsertAfter);
      else Attach(n, target, Mode);
      anchor = n;
    }
  }

  // Builds the model of a subtree that arrived: old address to key, key to new address, then the
  // same for the children. Height and expansion must survive the trip. The topmost copy gets its
  // Parent from Attach.
  MNode* CopyOf(Model& D, MNode* Source) {
    auto saved = FSavedKeys.find(Source->Node);
    EXPECT_NE(saved, FSavedKeys.end()) << "a moved node was not saved";
    if (saved == FSavedKeys.end()) return NewNode(nullptr);
    auto loaded = FLoaded.find(saved->second);
    EXPECT_NE(loaded, FLoaded.end()) << "a moved node did not arrive";
    MNode* copy = NewNode(loaded == FLoaded.end() ? nullptr : loaded->second);
    copy->Height = Source->Height;
    copy->Expanded = Source->Expanded;
    D.Initialised.insert(copy->Node);  // arrives initialised, like its original
    for (MNode* c : Source->Children) {
      MNode* cc = CopyOf(D, c);
      cc->Parent = copy;
      copy->Children.push_back(cc);
    }
    return copy;
  }

  // Runs after the tree's own sort, so a key that OnInitNode gave out during it is the one
  // compared. Ties keep their order in both directions, which a reversed ascending sort would not
  // do: keys 2, 3, 1 with values 3, 3, 4 must become 1, 2, 3 when descending, not 1, 3, 2.
  void SortModelChildren(Model& M, MNode* P, TSortDirection Dir) {
    auto value = [&](MNode* n) { return SortValue(M.Tree->Key(n->Node)); };
    if (Dir == sdAscending)
      std::stable_sort(P->Children.begin(), P->Children.end(), [&](MNode* a, MNode* b) { return value(a) < value(b); });
    else
      std::stable_sort(P->Children.begin(), P->Children.end(), [&](MNode* a, MNode* b) { return value(a) > value(b); });
  }

  static bool ModelFullyVisible(Model& M, MNode* N) {
    for (MNode* p = N->Parent; p && p != &M.Root; p = p->Parent)
      if (!p->Expanded) return false;
    return true;
  }

  // Walks back in tree order from the last row shown below the start, collapsing what it meets.
  // Hidden nodes before that row are collapsed too, those behind it are not. With collapsed A
  // holding expanded A1 and collapsed B holding expanded B1, a walk for the root starts at B: A1
  // ends collapsed, B1 stays expanded.
  void ModelFullCollapse(Model& M, MNode* From) {
    std::vector<MNode*> order = All(M);
    if (order.empty()) return;
    MNode* last = nullptr;
    MNode* start = OrRoot(M, From);
    // A start that is collapsed or hidden has no rows below it; last stays null and only From
    // itself is collapsed.
    if (start == &M.Root || (start->Expanded && ModelFullyVisible(M, start))) {
      for (MNode* run = start; !run->Children.empty() && (run == start || run->Expanded); run = run->Children.back())
        last = run->Children.back();
    }
    if (last) {
      auto it = std::find(order.begin(), order.end(), last);
      for (;;) {
        if (*it == From) break;
        if ((*it)->Expanded) (*it)->Expanded = false;
        if (it == order.begin()) break;
        --it;
      }
    }
    if (From && From->Expanded) From->Expanded = false;
  }

  // --- checks ---------------------------------------------------------------------

  struct Sums {
    std::uint32_t Count, Height;
  };

  // Compares one subtree field by field and returns its expected sums, the node itself included.
  // The count covers all descendants, the height adds children only under an expanded node: 18
  // high with children of 18 and 30 makes 66 expanded, 18 collapsed. Collapsed branches must keep
  // correct sums too.
  Sums CheckNode(Model& M, MNode* N, PGroveNode Parent) {
    TTestTree& t = *M.Tree;
    PGroveNode node = N == &M.Root ? t.RootNode() : N->Node;
    std::uint32_t count = 1, height = N == &M.Root ? static_cast<std::uint32_t>(t.RootNode()->NodeHeight) : N->Height;
    if (N != &M.Root) {
      EXPECT_EQ(node->Parent, Parent);
      EXPECT_EQ(node->NodeHeight, N->Height);
      EXPECT_EQ(static_cast<bool>(node->States & nsExpanded), N->Expanded);
    }
    EXPECT_EQ(node->ChildCount, N->Children.size());
    PGroveNode run = node->FirstChild;
    PGroveNode previous = nullptr;
    std::uint32_t index = 0, shown = 0;
    for (MNode* c : N->Children) {
      if (run != c->Node) {
        ADD_FAILURE() << "child " << index << " differs";
        return {0, 0};
      }
      EXPECT_EQ(run->Index, index);
      EXPECT_EQ(run->PrevSibling, previous);
      Sums s = CheckNode(M, c, node);
      count += s.Count;
      shown += s.Height;
      previous = run;
      run = run->NextSibling;
      ++index;
    }
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(node->LastChild, previous);
    if (N->Expanded) height += shown;
    EXPECT_EQ(node->TotalCount, count);
    EXPECT_EQ(node->TotalHeight, height);
    return {count, height};
  }

  void Rows(MNode* N, std::vector<MNode*>& Out) {
    for (MNode* c : N->Children) {
      Out.push_back(c);
      if (c->Expanded) Rows(c, Out);
    }
  }

  void Verify(Model& M, const std::string& What) {
    SCOPED_TRACE("seed " + std::to_string(FSeedForTrace) + " step " + std::to_string(FStep) + " " + What);
    TTestTree& t = *M.Tree;
    CheckNode(M, &M.Root, nullptr);

    std::vector<MNode*> all = All(M), rows;
    Rows(&M.Root, rows);
    EXPECT_EQ(t.VisibleCount(), rows.size());
    auto nodes = [](const std::vector<MNode*>& v) {
      std::vector<PGroveNode> out;
      for (MNode* m : v) out.push_back(m->Node);
      return out;
    };
    std::vector<PGroveNode> forward = nodes(all), shown = nodes(rows);
    EXPECT_EQ(Forward(t, false), forward);
    EXPECT_EQ(Forward(t, true), shown);
    std::reverse(forward.begin(), forward.end());
    std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(Backward(t, false), forward);
    EXPECT_EQ(Backward(t, true), shown);

    // Rows by position, walked and (for more than 2000 rows) through the cache.
    std::vector<std::uint32_t> tops;
    std::uint32_t y = 0;
    // Each row's first position, without the root's own height. Heights are at least 1, so the
    // values strictly increase and the last one not above p names the row. Heights 18, 5, 18 give
    // tops 0, 18, 23 and y = 41; for position 18 the search finds 23 and steps back to row 1.
    for (MNode* r : rows) {
      tops.push_back(y);
      y += static_cast<std::uint32_t>(r->Height);
    }
    std::vector<int> probes = {0, static_cast<int>(y), static_cast<int>(y) + 7};
    for (int i = 0; i < 12 && y > 0; ++i) probes.push_back(static_cast<int>(Random(y)));
    auto probe = [&](const char* how) {
      for (int p : probes) {
        int top = -1;
        PGroveNode got = t.GetNodeAtY(0, p, false, top);
        auto at = std::upper_bound(tops.begin(), tops.end(), static_cast<std::uint32_t>(p));
        if (static_cast<std::uint32_t>(p) >= y || at == tops.begin()) {
          EXPECT_EQ(got, nullptr) << how << " y=" << p;
          continue;
        }
        std::size_t row = static_cast<std::size_t>(at - tops.begin()) - 1;
        EXPECT_EQ(got, rows[row]->Node) << how << " y=" << p;
        EXPECT_EQ(top, static_cast<int>(tops[row])) << how << " y=" << p;
      }
    };
    t.InterruptValidation();
    probe("walked");
    if (rows.size() > 2000) {
      // The same probes run again over an unchanged tree, so a failure marked cached alone points
      // to the cache.
      t.BuildCacheNow();
      EXPECT_TRUE(t.HasState(TGroveTreeState::UseCache));
      probe("cached");
      t.InterruptValidation();
    }

    // Freed with an event: exactly the nodes that went and were initialised or
    // carried initial user data.
    for (PGroveNode n : t.Initialised) M.Initialised.insert(n);
    t.Initialised.clear();
    // Worked out after this step's initialisations were added, because a node can be initialised
    // and removed within one step.
    std::set<PGroveNode> expected, freed(t.Freed.begin(), t.Freed.end());
    EXPECT_EQ(freed.size(), t.Freed.size()) << "a node freed twice";
    for (PGroveNode n : M.Removed)
      if (M.Initialised.count(n) || M.UserData.count(n)) expected.insert(n);
    EXPECT_EQ(freed, expected);
    for (PGroveNode n : M.Removed) {
      M.Initialised.erase(n);
      M.UserData.erase(n);
    }
    M.Removed.clear();
    t.Freed.clear();
  }

public:
  unsigned FSeedForTrace = 0;

private:
  std::mt19937 FRng;
  int FSteps;
  int FStep = 0;
  TTestTree FTrees[2];
  Model FModels[2];
  std::uint64_t FNextKey = 1;
  std::map<PGroveNode, std::uint64_t> FSavedKeys;
  std::map<std::uint64_t, PGroveNode> FLoaded;
  std::vector<std::unique_ptr<MNode>> FArena;
};

}  // namespace

TEST(TreeModel, RandomStepsAgreeWithAPlainTree) {
  std::vector<unsigned> seeds;
  int steps = 700;
  if (const char* s = std::getenv("GROVE_MODEL_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(s, nullptr, 10)));
  } else {
    std::random_device rd;
    seeds = {1, 2, rd()};
  }
  if (const char* s = std::getenv("GROVE_MODEL_STEPS")) steps = std::atoi(s);
  for (unsigned seed : seeds) {
    // Printed and flushed before the run, so the seed is known even if the process dies in it.
    std::printf("model seed %u (%d steps)\n", seed, steps);
    std::fflush(stdout);
    ModelRun run(seed, steps);
    run.FSeedForTrace = seed;
    run.Run();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model run failed with seed " << seed << "; repeat it with GROVE_MODEL_SEED=" << seed;
      return;
    }
  }
}
