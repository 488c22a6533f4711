// The position cache and the worker thread that rebuilds it: sizes, lookups, the
// hand-over of state through the tree's window, interruption by every change, trees
// destroyed while validated, queueing order, and the thread's life.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Pumps the thread's messages until Done; the watchdog ends a test that never gets there.
void PumpUntil(const std::function<bool()>& Done) {
  while (!Done()) {
    MSG msg;
    // Empties the whole queue before Done is asked again. The null window takes messages of every
    // window of this thread, so a report the worker sends to a tree's window is answered here as
    // well.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    SleepMs(1);
  }
}

// Leaves this thread's messages unanswered, so a worker that reports through a window stays
// blocked in its SendMessage. Done must therefore be something the worker can bring about without
// this thread's help.
void WaitWithoutPumping(const std::function<bool()>& Done) {
  while (!Done()) SleepMs(1);
}

// The rows the cache should hold: every 2000th shown node with its top.
std::vector<TBaseGroveTree::TCacheEntry> ExpectedCache(TBaseGroveTree& t) {
  std::vector<TBaseGroveTree::TCacheEntry> out;
  std::uint32_t top = 0, i = 0;
  // The guard is needed because rounding alone would give 2000 rows one entry. nearbyint rounds a
  // half to the even number in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
  std::size_t size = t.VisibleCount() > 2000 ? static_cast<std::size_t>(std::nearbyint(t.VisibleCount() / 2000.0)) : 0;
  // Stops at size entries even when a further 2000th row is shown: with 5000 rows, rows 0 and 2000
  // are kept and row 4000 is left out.
  for (PGroveNode n = t.GetFirstVisibleNoInit(); n && out.size() < size; n = t.GetNextVisibleNoInit(n), ++i) {
    // The entry is stored before this row's height is added, so top is the row's own upper edge.
    // With rows of 18 pixels, row 2000 is stored with 36000.
    if (i % 2000 == 0) out.push_back({n, top});
    top += n->NodeHeight;
  }
  return out;
}

void ExpectCacheIs(TBaseGroveTree& t, const std::vector<TBaseGroveTree::TCacheEntry>& expected) {
  // An assertion, since the loop below indexes both lists up to the expected size. A failure
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(t.PositionCache().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.PositionCache()[i].Node, expected[i].Node) << i;
    EXPECT_EQ(t.PositionCache()[i].AbsoluteTop, expected[i].AbsoluteTop) << i;
  }
}

// The node at every probed Y with the cache in use equals the one found by walking.
void ExpectSameNodesWithAndWithoutCache(TTestTree& t, unsigned Seed) {
  std::mt19937 rng(Seed);
  // The root's total includes the root's own height, which belongs to no shown row. Without the
  // subtraction the edge probes below would miss the end of the last row.
  std::uint32_t total = t.RootNode()->TotalHeight - t.RootNode()->NodeHeight;
  // The fixed probes are the first pixels, both sides of the edge of a default 18-pixel row, the
  // last pixel, the first one past the end, and one above the top. The random ones reach up to 39
  // pixels past the end.
  std::vector<int> ys = {0, 1, 17, 18, static_cast<int>(total) - 1, static_cast<int>(total), -5};
  for (int i = 0; i < 200; ++i) ys.push_back(static_cast<int>(rng() % (total + 40)));
  std::vector<std::pair<PGroveNode, int>> withCache;
  // Without a cache in use here, both passes would walk the tree and the comparison would prove
  // nothing.
  ASSERT_TRUE(t.HasState(TGroveTreeState::UseCache));
  for (int y : ys) {
    int top = -1;
    PGroveNode n = t.GetNodeAtY(0, y, false, top);
    withCache.emplace_back(n, top);
  }
  // Interrupting drops the cache, so the second pass has to walk. The cached answers are collected
  // before it, and a caller that still wants to look at the cache must do so before calling this
  // function.
  t.InterruptValidation();
  ASSERT_FALSE(t.HasState(TGroveTreeState::UseCache));
  for (std::size_t i = 0; i < ys.size(); ++i) {
    int top = -1;
    PGroveNode n = t.GetNodeAtY(0, ys[i], false, top);
    EXPECT_EQ(n, withCache[i].first) << "y=" << ys[i];
    // When no node is found, only the null result is compared, not what is left in top.
    if (n) {
      EXPECT_EQ(top, withCache[i].second) << "y=" << ys[i];
    }
  }
}

// A tree whose validation waits on the worker until it is asked to stop (or let go),
// so the tests know where the worker is.
class TBlockingTree : public TTestTree {
public:
  using TTestTree::TTestTree;
  // Interrupts while this class's part still exists. The worker may be inside the override below,
  // which uses these members; by the time the base destructor runs they are gone.
  ~TBlockingTree() override { InterruptValidation(); }
  std::atomic<bool> Block{true};
  std::atomic<bool> Release{false};
  // Entered is raised by the worker on the way in and Left on the way out, so Entered > Left means
  // that it is inside a validation now. They are atomic because the test's thread reads them.
  std::atomic<int> Entered{0}, Left{0};
  std::mutex* OrderLock = nullptr;
  // Optional log of the trees in the order the worker takes them. When it is set, OrderLock must
  // be set too, because it is dereferenced without a check.
  std::vector<TBlockingTree*>* Order = nullptr;

protected:
  // Runs on the worker. It logs the tree, counts the entry, polls every 200 microseconds until it
  // is released or told to stop, and then runs the real validation. Left rises only after that has
  // returned, so a test that sees it knows the tree's data are no longer being read here.
  bool DoValidateCache() override {
    if (Order) {
      std::lock_guard lock(*OrderLock);
      Order->push_back(this);
    }
    ++Entered;
    while (Block && !Release && !HasState(TGroveTreeState::StopValidation))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    bool result = TTestTree::DoValidateCache();
    ++Left;
    return result;
  }
};

// A deep tree: Top top-level nodes with Per children each, every other one expanded,
// heights varying.
void Fill(TBaseGroveTree& t, unsigned Top, unsigned Per) {
  // The bracket holds validation back until the tree is complete. Shown rows are Top plus Per for
  // every expanded node: Fill(t, 60, 150) shows 60 + 30 * 150 = 4560.
  t.BeginUpdate();
  t.SetRootNodeCount(Top);
  unsigned i = 0;
  for (PGroveNode n = t.GetFirstNoInit(); n; n = n->NextSibling, ++i) {
    t.SetChildCount(n, Per);
    if (i % 2 == 0) t.ToggleNode(n);
    // Gives the top-level nodes heights from 10 to 16, so a row's top cannot be had by multiplying
    // its index.
    t.SetNodeHeight(n, 10 + static_cast<int>(i % 7));
  }
  t.EndUpdate();
}

}  // namespace

namespace grovetest {

// A form that the trees of a test sit on, so they have windows.
class GroveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 300, 300);
  }
  void TearDown() override {
    // The trees go before the form that is their parent, and the pump comes last to handle what
    // their destruction left in the queue.
    trees.clear();
    form.reset();
    windriver::Pump();
  }
  template <class T = TTestTree>
  T* MakeTree() {
    auto tree = std::make_unique<T>(nullptr);
    tree->SetParent(form.get());
    // Called for its effect: it creates the window, which needs the parent set before it. From
    // here on the worker has a window to report to.
    tree->Handle();
    // The fixture keeps ownership; the pointer returned is good until trees is cleared, in
    // TearDown or by the test itself.
    T* raw = tree.get();
    trees.push_back(std::move(tree));
    return raw;
  }
  std::unique_ptr<TForm> form;
  std::vector<std::unique_ptr<TTestTree>> trees;
};

}  // namespace grovetest

// --- the cache itself -------------------------------------------------------------------

struct CacheSizeCase {
  const char* Name;
  // googletest finds this by argument-dependent lookup and prints the case's name on failure
  // instead of the struct's raw bytes.
  friend void PrintTo(const CacheSizeCase& c, std::ostream* os) { *os << c.Name; }
  unsigned Visible;
  std::size_t Entries;
};

class CacheSize : public ::testing::TestWithParam<CacheSizeCase> {};

TEST_P(CacheSize, HoldsOneEntryPer2000ShownRowsRounded) {
  TTestTree t;
  t.SetRootNodeCount(GetParam().Visible);
  // The checks follow without a wait, so the cache has to be complete when this call returns.
  t.BuildCacheNow();
  EXPECT_EQ(t.PositionCache().size(), GetParam().Entries);
  EXPECT_EQ(t.HasState(TGroveTreeState::UseCache), GetParam().Entries > 0);
  ExpectCacheIs(t, ExpectedCache(t));
  if (GetParam().Entries > 0) {
    EXPECT_EQ(t.PositionCache()[0].Node, t.GetFirstNoInit());
    EXPECT_EQ(t.PositionCache()[0].AbsoluteTop, 0u);
  }
}

// The quotients are 1 (held to none by the limit), 1.0005, 2.5, 3.5 and 4.55, which give 0, 1, 2,
// 4 and 5 entries. The limit itself and the row after it are both tested.
INSTANTIATE_TEST_SUITE_P(Tree, CacheSize,
                         ::testing::Values(CacheSizeCase{"Rows2000BuildNone", 2000, 0},
                                           CacheSizeCase{"Rows2001BuildOne", 2001, 1},
                                           CacheSizeCase{"Rows5000HalfRoundsToEven", 5000, 2},
                                           CacheSizeCase{"Rows7000HalfRoundsToEven", 7000, 4},
                                           CacheSizeCase{"Rows9100", 9100, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TreeCache, NodeAtYAgreesWithAndWithoutTheCacheInADeepTree) {
  TTestTree t;
  Fill(t, 60, 150);
  // Above 4000 rows the cache has at least two entries, so lookups can start from an entry other
  // than the first row.
  ASSERT_GT(t.VisibleCount(), 4000u);
  t.BuildCacheNow();
  ExpectSameNodesWithAndWithoutCache(t, 7);
}

// Three rows of 18 pixels cover 0 to 53. A Y above them yields the first row with top 0, 53 is
// still the last row with top 36, and 54 is no row at all.
TEST(TreeCache, NodeAtYEdges) {
  TTestTree t;
  t.SetRootNodeCount(3);
  int top = -1;
  EXPECT_EQ(t.GetNodeAtY(0, -10, false, top), t.GetFirstNoInit());
  EXPECT_EQ(top, 0);
  EXPECT_EQ(t.GetNodeAtY(0, 3 * 18, false, top), nullptr);
  EXPECT_EQ(t.GetNodeAtY(0, 3 * 18 - 1, false, top), t.GetLastNoInit());
  EXPECT_EQ(top, 2 * 18);
  EXPECT_EQ(t.GetTopNode(), t.GetFirstNoInit());
}

// --- the worker, through a window ------------------------------------------------------

TEST_F(GroveWindowTest, WorkerBuildsTheCacheAndReportsThroughTheWindow) {
  TTestTree* t = MakeTree();
  std::vector<std::string> seen;
  // Each report becomes one string, so "+cache-validating" shows that the cache came into use in
  // the same change that ended the validation, with no state between in which neither held.
  t->OnStateChange = [&](TBaseGroveTree*, TGroveTreeStates enter, TGroveTreeStates leave) {
    std::string e;
    if (enter.Contains(TGroveTreeState::Validating)) e += "+validating";
    if (enter.Contains(TGroveTreeState::UseCache)) e += "+cache";
    if (leave.Contains(TGroveTreeState::Validating)) e += "-validating";
    if (!e.empty()) seen.push_back(e);
  };
  Fill(*t, 40, 200);  // EndUpdate queues the validation
  PumpUntil([&] { return t->HasState(TGroveTreeState::UseCache); });
  EXPECT_EQ(seen, (std::vector<std::string>{"+validating", "+cache-validating"}));
  EXPECT_FALSE(t->HasState(TGroveTreeState::ValidationNeeded));
  EXPECT_FALSE(t->HasState(TGroveTreeState::StopValidation));
  ExpectCacheIs(*t, ExpectedCache(*t));
  // Comes after the check of the entries because it interrupts the tree and so takes the cache out
  // of use.
  ExpectSameNodesWithAndWithoutCache(*t, 3);
  t->OnStateChange = nullptr;  // the tree outlives `seen`
}

TEST_F(GroveWindowTest, StateMessageIsAnsweredWhileTheTreePumpsOnlyItsOwnWindow) {
  TTestTree* t = MakeTree();
  t->SetRootNodeCount(3000);
  PumpUntil([&] { return WorkerThread()->CurrentTree() == nullptr && !t->HasState(TGroveTreeState::Validating); });
  bool validatingSeen = false;
  t->OnStateChange = [&](TBaseGroveTree*, TGroveTreeStates enter, TGroveTreeStates) {
    if (enter.Contains(TGroveTreeState::Validating)) validatingSeen = true;
  };
  t->InvalidateCache();
  t->ValidateCache();
  // The worker now waits in SendMessage for this thread, which does not pump.
  WaitWithoutPumping([&] { return WorkerThread()->CurrentTree() == t; });
  HWND other = form->Handle();
  PostMessageA(other, WM_USER + 5, 0, 0);
  // The worker's SendMessage can be answered only within this call. If the call waited without
  // handling the tree's messages, each thread would wait for the other for ever.
  t->InterruptValidation();
  EXPECT_TRUE(validatingSeen);
  EXPECT_NE(WorkerThread()->CurrentTree(), t);
  EXPECT_FALSE(t->HasState(TGroveTreeState::Validating));
  // The interrupted work stays marked as needed, so a later validation still knows that the cache
  // is out of date.
  EXPECT_TRUE(t->HasState(TGroveTreeState::ValidationNeeded));
  // Another window's message stays where it was.
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, other, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  t->OnStateChange = nullptr;  // the tree outlives `validatingSeen`
}

// A tree that holds one kind of message while it waits for the worker, and a worker
// that stays on it until the other kind has been handled (so the wait surely pumps).
class THoldingTree : public TTestTree {
public:
  using TTestTree::TTestTree;
  ~THoldingTree() override { InterruptValidation(); }
  static constexpr UINT Held = WM_USER + 7, Pumped = WM_USER + 8;
  std::atomic<int> Entered{0};
  // Set by the window's thread and read by the worker, hence atomic. Seen needs no lock because
  // only WndProc and the test touch it, both on the window's thread.
  std::atomic<bool> PumpedSeen{false};
  std::vector<std::string> Seen;

protected:
  bool HoldsWhileWaitingForWorker(UINT Msg) const override { return Msg == Held; }
  void WndProc(TMessage& Message) override {
    if (Message.Msg == Held || Message.Msg == Pumped) {
      Seen.push_back((Message.Msg == Held ? "held " : "pumped ") + std::to_string(Message.WParam));
      if (Message.Msg == Pumped) {
        // One more of the held kind, behind those already taken.
        PostMessageA(Handle(), Held, 4, 0);
        // Set after the post, so "held 4" is already queued when the worker is let go and the wait
        // can end.
        PumpedSeen = true;
      }
      return;
    }
    TTestTree::WndProc(Message);
  }
  // Unlike TBlockingTree, this wait takes no notice of StopValidation. A test must have a Pumped
  // message under way before it interrupts or destroys the tree, or the interruption never
  // returns.
  bool DoValidateCache() override {
    ++Entered;
    while (!PumpedSeen) SleepMs(1);
    return TTestTree::DoValidateCache();
  }
};

TEST_F(GroveWindowTest, MessagesTheTreeHoldsWaitForTheWorkerToLetGoAndKeepTheirOrder) {
  auto* t = MakeTree<THoldingTree>();
  t->SetRootNodeCount(2500);
  PumpUntil([&] { return t->Entered > 0; });
  HWND h = t->Handle();
  PostMessageA(h, THoldingTree::Held, 1, 0);
  PostMessageA(h, THoldingTree::Pumped, 2, 0);
  PostMessageA(h, THoldingTree::Held, 3, 0);
  // The wait passes over "held 1", runs "pumped 2", which posts "held 4" and frees the worker, and
  // then returns. An order of 3, 4, 1 or a lost message would show in the second comparison.
  t->InterruptValidation();
  EXPECT_NE(WorkerThread()->CurrentTree(), t);
  // During the wait only the other kind ran; the held ones come after, in their order.
  EXPECT_EQ(t->Seen, (std::vector<std::string>{"pumped 2"}));
  windriver::Pump();
  EXPECT_EQ(t->Seen, (std::vector<std::string>{"pumped 2", "held 1", "held 3", "held 4"}));
}

TEST_F(GroveWindowTest, ATreeDestroyedWhileItIsValidatedLetsTheWorkerGo) {
  auto* t = MakeTree<TBlockingTree>();
  t->SetRootNodeCount(2500);
  PumpUntil([&] { return t->Entered > 0; });
  trees.clear();  // destroyed while the worker is inside its validation
  // The destroyed tree was the only one, so the worker has not just left it but ended. The next
  // tree must get a new worker that does its job.
  EXPECT_EQ(WorkerThread(), nullptr);
  TTestTree* next = MakeTree();
  next->SetRootNodeCount(2500);
  PumpUntil([&] { return next->HasState(TGroveTreeState::UseCache); });
  EXPECT_EQ(next->PositionCache().size(), 1u);
}

TEST_F(GroveWindowTest, StructureAndHeightChangesWhileTheWorkerValidates) {
  TTestTree* t = MakeTree();
  Fill(*t, 100, 1000);
  // The fixed seed repeats the same changes on every run; only their timing against the worker
  // differs.
  std::mt19937 rng(11);
  for (int step = 0; step < 400; ++step) {
    // Collected anew at each step because moves change the order. Only children are deleted, so
    // the list is never empty and the remainder below never divides by zero.
    std::vector<PGroveNode> top;
    for (PGroveNode n = t->GetFirstNoInit(); n; n = n->NextSibling) top.push_back(n);
    PGroveNode n = top[rng() % top.size()];
    switch (rng() % 6) {
      case 0: t->SetNodeHeight(n, 5 + static_cast<int>(rng() % 30)); break;
      case 1: t->ToggleNode(n); break;
      case 2: t->AddChild(n); break;
      case 3:
        if (n->FirstChild) t->DeleteNode(n->LastChild);
        break;
      // The target is drawn freely and may be n itself.
      case 4: t->MoveNodeTo(n, top[rng() % top.size()], amInsertAfter, false); break;
      default:
        if (n->FirstChild) t->SetNodeHeight(n->FirstChild, 5 + static_cast<int>(rng() % 30));
        break;
    }
    // Pumps at steps 0, 50, 100 and so on. In between, the worker's messages are answered only by
    // waits inside the changes themselves.
    if (step % 50 == 0) windriver::Pump();
  }
  // Asks for a fresh validation of the final tree, so the comparison does not depend on what the
  // last random step left behind.
  t->InvalidateCache();
  t->ValidateCache();
  PumpUntil([&] { return t->HasState(TGroveTreeState::UseCache); });
  ExpectCacheIs(*t, ExpectedCache(*t));
  ExpectSameNodesWithAndWithoutCache(*t, 5);
}

// --- interruption ---------------------------------------------------------------------------

TEST(TreeWorker, InterruptWithoutAWindowWaitsUntilTheWorkerLetsGo) {
  TBlockingTree t;
  t.SetRootNodeCount(2500);
  WaitWithoutPumping([&] { return t.Entered > 0; });
  ASSERT_EQ(t.Left, 0);
  t.InterruptValidation();
  // Read at once, without waiting: the interruption may return only after the worker has left the
  // validation.
  EXPECT_EQ(t.Left, 1);
  EXPECT_NE(WorkerThread()->CurrentTree(), &t);
}

struct InterruptCase {
  const char* Name;
  friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.Name; }
  std::function<void(TTestTree& t, TTestTree& other)> Change;
};

class EveryChange : public ::testing::TestWithParam<InterruptCase> {};

// Each change runs inside a bracket (which itself interrupts nothing), so the
// validation the change would start again at its end cannot hide a missed interrupt.
TEST_P(EveryChange, InterruptsARunningValidationFirst) {
  TBlockingTree t;
  TTestTree other;
  other.SetRootNodeCount(3);
  t.SetRootNodeCount(2100);
  // Gives the first five nodes children, and the next statement expands the first. That leaves an
  // expanded node for the Collapse case and a collapsed one with children for Expand.
  for (PGroveNode n = t.GetFirstNoInit(); n && n->Index < 5; n = n->NextSibling) t.SetChildCount(n, 3);
  t.ToggleNode(t.GetFirstNoInit());
  t.InvalidateCache();
  t.ValidateCache();
  // Compares the two counters instead of asking for a fixed count, since the setup above may
  // already have caused validations that were interrupted.
  WaitWithoutPumping([&] { return t.Entered > t.Left; });
  t.BeginUpdate();
  ASSERT_EQ(WorkerThread()->CurrentTree(), &t);
  int left = t.Left;
  GetParam().Change(t, other);
  // Exactly one more exit, read right after the change, shows that the change itself waited for
  // the worker.
  EXPECT_EQ(t.Left, left + 1);
  EXPECT_NE(WorkerThread()->CurrentTree(), &t);
  t.EndUpdate();
}

// The cases rely on the setup: the first node has 3 children, which grow to 9 or are deleted, and
// the root's 2100 shrink to 2050, so each change has something to do.
INSTANTIATE_TEST_SUITE_P(
    Tree, EveryChange,
    ::testing::Values(
        InterruptCase{"NodeHeight", [](TTestTree& t, TTestTree&) { t.SetNodeHeight(t.GetLastNoInit(), 40); }},
        InterruptCase{"Expand", [](TTestTree& t, TTestTree&) { t.ToggleNode(t.GetFirstNoInit()->NextSibling); }},
        InterruptCase{"Collapse", [](TTestTree& t, TTestTree&) { t.ToggleNode(t.GetFirstNoInit()); }},
        InterruptCase{"AddChild", [](TTestTree& t, TTestTree&) { t.AddChild(nullptr); }},
        InterruptCase{"ChildCountGrows", [](TTestTree& t, TTestTree&) { t.SetChildCount(t.GetFirstNoInit(), 9); }},
        InterruptCase{"ChildCountShrinks", [](TTestTree& t, TTestTree&) { t.SetChildCount(nullptr, 2050); }},
        InterruptCase{"DeleteNode", [](TTestTree& t, TTestTree&) { t.DeleteNode(t.GetLastNoInit()); }},
        InterruptCase{"DeleteChildren", [](TTestTree& t, TTestTree&) { t.DeleteChildren(t.GetFirstNoInit()); }},
        InterruptCase{"MoveWithin",
                      [](TTestTree& t, TTestTree&) {
                        t.MoveNodeTo(t.GetFirstNoInit(), t.RootNode()->LastChild, amInsertAfter, false);
                      }},
        InterruptCase{"MoveInFromAnotherTree",
                      [](TTestTree& t, TTestTree& other) {
                        // Called on the other tree, yet it is the receiving tree's validation that
                        // must stop, since that tree gains a node.
                        other.MoveNodeTo(other.GetFirstNoInit(), t.GetFirstNoInit(), amInsertAfter, false);
                      }},
        InterruptCase{"Sort", [](TTestTree& t, TTestTree&) { t.Sort(nullptr, 0, sdDescending, false); }},
        InterruptCase{"SortTree", [](TTestTree& t, TTestTree&) { t.SortTree(0, sdAscending, false); }},
        InterruptCase{"Clear", [](TTestTree& t, TTestTree&) { t.Clear(); }},
        InterruptCase{"RootNodeCount", [](TTestTree& t, TTestTree&) { t.SetRootNodeCount(10); }},
        InterruptCase{"DefaultNodeHeight", [](TTestTree& t, TTestTree&) { t.SetDefaultNodeHeight(30); }},
        InterruptCase{"ResetNode", [](TTestTree& t, TTestTree&) { t.ResetNode(t.GetFirstNoInit()); }},
        InterruptCase{"FullExpand", [](TTestTree& t, TTestTree&) { t.FullExpand(); }},
        InterruptCase{"FullCollapse", [](TTestTree& t, TTestTree&) { t.FullCollapse(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- queueing and the thread's life ---------------------------------------------------------

TEST(TreeWorker, TwoTreesQueuedWhileAThirdValidatesRunOneAfterTheOther) {
  std::mutex lock;
  std::vector<TBlockingTree*> order;
  // Declared after lock and order, so the trees are destroyed first and the worker cannot log into
  // a list that is gone.
  TBlockingTree a, b, c;
  for (TBlockingTree* t : {&a, &b, &c}) {
    t->SetRootNodeCount(2100);
    // Takes the worker off the tree before the log is attached and the counters are reset; the
    // validation begun by the node count would otherwise appear in both.
    t->InterruptValidation();
    t->OrderLock = &lock;
    t->Order = &order;
    t->Entered = t->Left = 0;
  }
  c.InvalidateCache();
  c.ValidateCache();
  // With the worker held inside c, the requests for a and b stay in the queue, where their order
  // can be changed and seen.
  WaitWithoutPumping([&] { return c.Entered == 1; });
  a.InvalidateCache();
  a.ValidateCache();
  b.InvalidateCache();
  b.ValidateCache();
  a.ValidateCache();  // taken out and queued again behind b: never twice
  EXPECT_TRUE(WorkerThread()->IsQueued(&b));
  EXPECT_TRUE(WorkerThread()->IsQueued(&a));
  std::uint64_t done = WorkerThread()->ValidationCount();
  c.Release = true;
  // Waits for c to be finished and for b to be logged. The lock is let go between polls, so the
  // worker can add its entry.
  WaitWithoutPumping([&] {
    std::lock_guard guard(lock);
    return WorkerThread()->ValidationCount() >= done + 1 && order.size() >= 2;
  });
  b.Release = true;
  a.Release = true;
  WaitWithoutPumping([&] { return WorkerThread()->ValidationCount() >= done + 3; });
  // Gives a wrong second run of a time to show up in the log and in its counter.
  SleepMs(20);
  std::lock_guard guard(lock);
  EXPECT_EQ(order, (std::vector<TBlockingTree*>{&c, &b, &a}));
  EXPECT_EQ(a.Entered, 1);
  EXPECT_EQ(b.Entered, 1);
}

TEST(TreeWorker, TheLastTreeStopsTheThreadAndTheNextStartsANewOne) {
  {
    TTestTree one;
    TTestTree two;
    EXPECT_NE(WorkerThread(), nullptr);
    EXPECT_NE(WorkerEvent(), nullptr);
  }
  EXPECT_EQ(WorkerThread(), nullptr);
  EXPECT_EQ(WorkerEvent(), nullptr);
  TTestTree again;
  ASSERT_NE(WorkerThread(), nullptr);
  again.SetRootNodeCount(2001);
  WaitWithoutPumping([&] { return WorkerThread()->ValidationCount() >= 1; });
}

// --- deferred reports by timer ---------------------------------------------------------------

TEST_F(GroveWindowTest, ChangeDelayFoldsChangesIntoOneTimedReport) {
  TTestTree* t = MakeTree();
  t->SetRootNodeCount(4);
  // Drops the report of the node count, so that only the two changes below are counted.
  t->Structure.clear();
  t->SetChangeDelay(40);
  t->DeleteNode(t->GetFirstNoInit());
  t->AddChild(nullptr);
  EXPECT_TRUE(t->Structure.empty());
  EXPECT_TRUE(t->HasState(TGroveTreeState::StructureChangePending));
  PumpUntil([&] { return !t->Structure.empty(); });
  // Pumps longer than the 40 ms delay, so a second report would arrive in time to fail the count.
  windriver::PumpFor(60);
  ASSERT_EQ(t->Structure.size(), 1u);
  EXPECT_EQ(t->Structure[0].second, crAccumulated);
  EXPECT_FALSE(t->HasState(TGroveTreeState::StructureChangePending));
}
