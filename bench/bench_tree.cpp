// The virtual tree's node store: 1,000,000 nodes added inside one update bracket
// (flat, and 1,000 x 1,000) and 100,000 without one; FullExpand and FullCollapse of
// 1,000 x 1,000; a sort of 1,000,000 siblings by an 8-byte key in their user data;
// one rebuild of the position cache; 10,000 rows found by position with and without
// the cache; Clear of 1,000,000 nodes; one repaint of a 40-column header; full paints
// of a 1280 x 1024 viewport of 1,000,000 nodes in five columns (top, middle, end) and 100
// wheel notches with the repaint of the uncovered strip; selection at 100,000 and
// 1,000,000 nodes (below); a string tree of 1,000,000 nodes in five columns painted, saved
// and loaded with captions; each text export of 100,000 selected rows in five columns
// (MB/s); 100,000 selected rows of it rendered as "Grove Tree Data" and pasted into a
// second tree. Memory per node is the allocator's in-use
// bytes after minus before, over the node count, against the goal: the node record
// plus internal and user data plus 16 bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grove/GroveTrees.h"

namespace {

constexpr int UserDataSize = 8;

// A tree class that can build its position cache on this thread, the worker kept away.
template <class TTree>
class TCacheBuilding : public TTree {
public:
  using TTree::TTree;
  bool RebuildCacheNow() {
    this->InvalidateCache();
    this->ValidateCache();
    this->InterruptValidation();
    this->DoStateChange({}, {TGroveTreeState::StopValidation});
    bool built = this->DoValidateCache();
    if (built) this->DoStateChange({TGroveTreeState::UseCache});
    return built;
  }
};

class TBenchTree : public TCacheBuilding<TBaseGroveTree> {
public:
  TBenchTree() : TCacheBuilding(nullptr) {
    SetNodeDataSize(UserDataSize);
    OnCompareNodes = [this](TBaseGroveTree*, PGroveNode a, PGroveNode b, TColumnIndex, int& r) {
      std::uint64_t x, y;
      std::memcpy(&x, GetNodeData(a), sizeof x);
      std::memcpy(&y, GetNodeData(b), sizeof y);
      r = x < y ? -1 : x > y ? 1 : 0;
    };
  }
  ~TBenchTree() override { InterruptValidation(); }
  void StopSearchForBench() { StopIncrementalSearch(); }
};

std::size_t InUseBytes() { return mallinfo2().uordblks; }

// Bytes per node measured by the benchmarks, reported again at the end.
std::map<std::string, double>& MemoryPerNode() {
  static std::map<std::string, double> m;
  return m;
}

double GoalPerNode() { return static_cast<double>(sizeof(TGroveNode) + UserDataSize + 16); }

void Record(benchmark::State& State, const std::string& Name, std::size_t Before, std::size_t After,
            std::size_t Nodes) {
  double perNode = static_cast<double>(After - Before) / static_cast<double>(Nodes);
  State.counters["bytes_per_node"] = perNode;
  State.counters["goal_bytes"] = GoalPerNode();
  MemoryPerNode()[Name] = perNode;
}

std::unique_ptr<TBenchTree> Flat(std::uint32_t Count, bool Keys) {
  auto t = std::make_unique<TBenchTree>();
  std::mt19937_64 rng(42);
  t->BeginUpdate();
  for (std::uint32_t i = 0; i < Count; ++i) t->AddChild(nullptr, Keys ? (rng() | 1) : 0);
  t->EndUpdate();
  return t;
}

std::unique_ptr<TBenchTree> Square(std::uint32_t Top, std::uint32_t Per, bool Expanded) {
  auto t = std::make_unique<TBenchTree>();
  t->BeginUpdate();
  for (std::uint32_t i = 0; i < Top; ++i) {
    PGroveNode p = t->AddChild(nullptr);
    for (std::uint32_t j = 0; j < Per; ++j) t->AddChild(p);
    if (Expanded) t->ToggleNode(p);
  }
  t->EndUpdate();
  return t;
}

void BM_AddChildFlatInBracket(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = std::make_unique<TBenchTree>();
    std::size_t before = InUseBytes();
    State.ResumeTiming();
    t->BeginUpdate();
    for (int i = 0; i < 1000000; ++i) t->AddChild(nullptr);
    t->EndUpdate();
    State.PauseTiming();
    Record(State, "flat 1,000,000 in a bracket", before, InUseBytes(), 1000000);
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddChildFlatInBracket)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddChild1000x1000InBracket(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = std::make_unique<TBenchTree>();
    std::size_t before = InUseBytes();
    State.ResumeTiming();
    t->BeginUpdate();
    for (int i = 0; i < 1000; ++i) {
      PGroveNode p = t->AddChild(nullptr);
      for (int j = 0; j < 1000; ++j) t->AddChild(p);
    }
    t->EndUpdate();
    State.PauseTiming();
    Record(State, "1,000 x 1,000 in a bracket", before, InUseBytes(), 1001000);
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddChild1000x1000InBracket)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddChild100kWithoutBracket(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = std::make_unique<TBenchTree>();
    std::size_t before = InUseBytes();
    State.ResumeTiming();
    for (int i = 0; i < 100000; ++i) t->AddChild(nullptr);
    State.PauseTiming();
    Record(State, "flat 100,000 without a bracket", before, InUseBytes(), 100000);
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddChild100kWithoutBracket)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullExpand1000x1000(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = Square(1000, 1000, false);
    State.ResumeTiming();
    t->FullExpand();
    State.PauseTiming();
    if (t->VisibleCount() != 1001000) State.SkipWithError("not all shown");
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FullExpand1000x1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullCollapse1000x1000(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = Square(1000, 1000, true);
    State.ResumeTiming();
    t->FullCollapse();
    State.PauseTiming();
    if (t->VisibleCount() != 1000) State.SkipWithError("not all collapsed");
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FullCollapse1000x1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort1000000SiblingsBy8ByteKey(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = Flat(1000000, true);
    State.ResumeTiming();
    t->Sort(nullptr, 0, sdAscending, false);
    State.PauseTiming();
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_Sort1000000SiblingsBy8ByteKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CacheRebuild1000x1000Expanded(benchmark::State& State) {
  auto t = Square(1000, 1000, true);
  for (auto _ : State) {
    if (!t->RebuildCacheNow()) State.SkipWithError("no cache built");
  }
  State.counters["entries"] = static_cast<double>(t->PositionCache().size());
}
BENCHMARK(BM_CacheRebuild1000x1000Expanded)->Unit(benchmark::kMillisecond);

// 10,000 rows by position over a tree of the given shape.
void NodeAtY(benchmark::State& State, std::unique_ptr<TBenchTree> t, bool Cache) {
  if (Cache && !t->RebuildCacheNow()) State.SkipWithError("no cache built");
  if (!Cache) t->InterruptValidation();
  std::uint32_t height = t->RootNode()->TotalHeight - t->RootNode()->NodeHeight;
  std::mt19937 rng(7);
  std::vector<int> ys(10000);
  for (int& y : ys) y = static_cast<int>(rng() % height);
  for (auto _ : State) {
    int top = 0;
    for (int y : ys) benchmark::DoNotOptimize(t->GetNodeAtY(0, y, false, top));
  }
}

void BM_GetNodeAtY10000_Flat100000_WithCache(benchmark::State& State) { NodeAtY(State, Flat(100000, false), true); }
void BM_GetNodeAtY10000_Flat100000_WithoutCache(benchmark::State& State) { NodeAtY(State, Flat(100000, false), false); }
void BM_GetNodeAtY10000_1000x1000_WithCache(benchmark::State& State) { NodeAtY(State, Square(1000, 1000, true), true); }
void BM_GetNodeAtY10000_1000x1000_WithoutCache(benchmark::State& State) {
  NodeAtY(State, Square(1000, 1000, true), false);
}
BENCHMARK(BM_GetNodeAtY10000_Flat100000_WithCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNodeAtY10000_Flat100000_WithoutCache)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GetNodeAtY10000_1000x1000_WithCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNodeAtY10000_1000x1000_WithoutCache)->Unit(benchmark::kMillisecond);

void BM_Clear1000000(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto t = Flat(1000000, false);
    std::size_t before = InUseBytes();
    State.ResumeTiming();
    t->Clear();
    State.PauseTiming();
    State.counters["bytes_released_per_node"] = (static_cast<double>(before) - static_cast<double>(InUseBytes())) / 1e6;
    t.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_Clear1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One repaint of a 40-column header, 2,000 pixels wide, through its off-screen bitmap.
void BM_HeaderRepaint40Columns(benchmark::State& state) {
  TBenchTree tree;
  tree.SetBounds(0, 0, 2000, 300);
  TGVHeader* header = tree.Header();
  header->SetOptions(header->Options() + TGVHeaderOptions{hoVisible, hoShowSortGlyphs});
  for (int i = 0; i < 40; ++i) {
    TGroveTreeColumn* column = header->Columns()->AddColumn();
    column->SetText(u"Column caption " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    column->SetWidth(50);
  }
  header->SetSortColumn(3);
  tree.UpdateHeaderRect();
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(2000, header->Height());
  RECT r{0, 0, 2000, header->Height()};
  for (auto _ : state) header->Columns()->PaintHeader(target.Canvas()->Handle(), r, 0);
}
BENCHMARK(BM_HeaderRepaint40Columns)->Unit(benchmark::kMillisecond);

// Painting the 1,000,000-node tree (1,000 x 1,000, expanded) with five columns into a
// 1280 x 1024 client area: one full frame at the top, the middle and the end.
constexpr int PaintWidth = 1280, PaintHeight = 1024;

// The tree and a 32-bit target of the client area's size.
struct TPaintBench {
  std::unique_ptr<TBenchTree> Tree = Square(1000, 1000, true);
  TBitmap Target;
  bool Ready = false;
  TPaintBench() {
    Tree->SetBounds(0, 0, PaintWidth, PaintHeight);
    Tree->TreeOptions()->SetPaintOptions(Tree->TreeOptions()->PaintOptions() +
                                         TGVPaintOptions{toShowHorzGridLines, toShowVertGridLines});
    for (int i = 0; i < 5; ++i) Tree->Header()->Columns()->AddColumn()->SetWidth(PaintWidth / 5);
    Target.SetPixelFormat(pf32bit);
    Target.SetSize(PaintWidth, PaintHeight);
    Ready = Tree->RebuildCacheNow();
  }
  // Paints the tree area from Top (tree coordinates), Height rows of pixels, to TargetY.
  void Paint(int Top, int Height, int TargetY) {
    Tree->PaintTree(Target.Canvas(), RECT{0, Top, PaintWidth, Top + Height}, POINT{0, TargetY}, 0x3F);
  }
};

void FullFrame(benchmark::State& State, double Where) {
  TPaintBench b;
  if (!b.Ready) {
    State.SkipWithError("no cache built");
    return;
  }
  const int range = static_cast<int>(b.Tree->RootNode()->TotalHeight - b.Tree->RootNode()->NodeHeight) - PaintHeight;
  const int top = static_cast<int>(range * Where);
  for (auto _ : State) b.Paint(top, PaintHeight, 0);
}
void BM_PaintFullFrame1280x1024_Top(benchmark::State& State) { FullFrame(State, 0.0); }
void BM_PaintFullFrame1280x1024_Middle(benchmark::State& State) { FullFrame(State, 0.5); }
void BM_PaintFullFrame1280x1024_End(benchmark::State& State) { FullFrame(State, 1.0); }
BENCHMARK(BM_PaintFullFrame1280x1024_Top)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFullFrame1280x1024_Middle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFullFrame1280x1024_End)->Unit(benchmark::kMillisecond);

// 100 wheel notches of 3 x 18 pixels, each moving the picture up and painting the strip
// it uncovers at the bottom; the time is per notch.
void BM_PaintWheelNotchStrip(benchmark::State& State) {
  TPaintBench b;
  if (!b.Ready) {
    State.SkipWithError("no cache built");
    return;
  }
  HDC dc = b.Target.Canvas()->Handle();
  constexpr int notch = 3 * 18;
  // The blit that moves the picture is the platform's scrolling; the strip is the tree's.
  double blitMs = 0, stripMs = 0;
  std::int64_t notches = 0;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double, std::milli>(To - From).count();
  };
  for (auto _ : State) {
    State.PauseTiming();
    b.Paint(0, PaintHeight, 0);
    State.ResumeTiming();
    for (int i = 1; i <= 100; ++i) {
      const auto t0 = Clock::now();
      BitBlt(dc, 0, 0, PaintWidth, PaintHeight - notch, dc, 0, notch, SRCCOPY);
      const auto t1 = Clock::now();
      b.Paint(i * notch + PaintHeight - notch, notch, PaintHeight - notch);
      const auto t2 = Clock::now();
      blitMs += ms(t0, t1);
      stripMs += ms(t1, t2);
    }
    notches += 100;
  }
  State.counters["ms_per_notch"] = notches ? (blitMs + stripMs) / static_cast<double>(notches) : 0;
  State.counters["strip_ms"] = notches ? stripMs / static_cast<double>(notches) : 0;
  State.counters["blit_ms"] = notches ? blitMs / static_cast<double>(notches) : 0;
}
BENCHMARK(BM_PaintWheelNotchStrip)->Unit(benchmark::kMillisecond);

// Selection at 100,000 and 1,000,000 flat nodes: SelectAll, InvertSelection (of a
// half selection), a Shift+End range over all rows, DeleteSelectedNodes of every second
// node and an incremental search that matches nothing. None may be quadratic: each
// 1,000,000 median is at most about 13 times its 100,000 one. Besides the figure of each
// size on its own, BM_SelectionRatios times both sizes in turn, round after round (each
// timed run after an untimed one, as the other benchmarks' runs follow each other), so
// that a busy shared machine slows both alike; its medians and ratios are printed last.
// TAGVANE_BENCH_CPU=1 times by the process's CPU time instead of the wall clock: on a busy
// machine the wall clock also counts the other programs' turns.
const bool SelectionCpuTime = [] {
  const char* v = std::getenv("TAGVANE_BENCH_CPU");
  return v && *v && *v != '0';
}();

double SelectionClock() {
  if (SelectionCpuTime) {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TSelectBenchTree : public TBenchTree {
public:
  TSelectBenchTree() {
    TreeOptions()->SetSelectionOptions({toMultiSelect});
    SetIncrementalSearch(isAll);
    OnIncrementalSearch = [](TBaseGroveTree*, PGroveNode, const std::u16string&, int& Result) { Result = 1; };
  }
};

std::unique_ptr<TSelectBenchTree> FlatSelectable(std::uint32_t Count) {
  auto t = std::make_unique<TSelectBenchTree>();
  t->BeginUpdate();
  for (std::uint32_t i = 0; i < Count; ++i) t->AddChild(nullptr);
  t->EndUpdate();
  return t;
}

void SelectEverySecond(TBaseGroveTree& T) {
  std::vector<PGroveNode> nodes;
  bool take = true;
  for (PGroveNode n = T.GetFirst(); n; n = T.GetNext(n), take = !take)
    if (take) nodes.push_back(n);
  T.AddToSelection(nodes.data(), nodes.size());
}

using PSelectBenchTree = std::unique_ptr<TSelectBenchTree>;

// One operation: Prepare runs untimed before every timed Run (it may replace the tree);
// Check tells what is wrong afterwards, empty when nothing is.
struct TSelectionOp {
  const char* Name;
  const char* Key;  // in the benchmark's name
  std::function<void(PSelectBenchTree&, std::uint32_t)> Prepare;
  std::function<void(TSelectBenchTree&)> Run;
  std::function<std::string(TSelectBenchTree&, std::uint32_t)> Check;
  bool FreshTree;  // every run needs a new tree: no untimed run before it
};

const std::vector<TSelectionOp>& SelectionOps() {
  static const std::vector<TSelectionOp> ops{
      {"SelectAll", "SelectAll", [](PSelectBenchTree& T, std::uint32_t) { T->ClearSelection(); },
       [](TSelectBenchTree& T) { T.SelectAll(false); },
       [](TSelectBenchTree& T, std::uint32_t N) { return T.SelectedCount() == N ? "" : "not all selected"; }, false},
      {"InvertSelection", "InvertSelection",
       [](PSelectBenchTree& T, std::uint32_t) {
         if (T->SelectedCount() == 0) SelectEverySecond(*T);
       },
       [](TSelectBenchTree& T) { T.InvertSelection(false); },
       [](TSelectBenchTree& T, std::uint32_t N) { return T.SelectedCount() == N / 2 ? "" : "not half selected"; },
       false},
      {"Shift+End range", "ShiftEndRange",
       [](PSelectBenchTree& T, std::uint32_t) {
         T->ClearSelection();
         T->SetFocusedNode(T->GetFirst());
         T->SetSelected(T->GetFirst(), true);
       },
       [](TSelectBenchTree& T) { T.ToggleRange(T.GetFirst(), T.GetLast()); },
       [](TSelectBenchTree& T, std::uint32_t N) { return T.SelectedCount() == N ? "" : "not every row selected"; },
       false},
      {"DeleteSelectedNodes", "DeleteSelectedNodes",
       [](PSelectBenchTree& T, std::uint32_t N) {
         T.reset();
         T = FlatSelectable(N);
         SelectEverySecond(*T);
       },
       [](TSelectBenchTree& T) { T.DeleteSelectedNodes(); },
       [](TSelectBenchTree& T, std::uint32_t N) { return T.RootNode()->ChildCount == N / 2 ? "" : "not half deleted"; },
       true},
      {"incremental search", "IncrementalSearchNoMatch",
       [](PSelectBenchTree& T, std::uint32_t) { T->StopSearchForBench(); },
       [](TSelectBenchTree& T) { T.IncrementalSearchStep(u'q'); },
       [](TSelectBenchTree&, std::uint32_t) { return std::string(); }, false},
  };
  return ops;
}

// Prepares and times one run in ms.
double TimeSelectionOp(const TSelectionOp& Op, PSelectBenchTree& T, std::uint32_t N) {
  Op.Prepare(T, N);
  const double t0 = SelectionClock();
  Op.Run(*T);
  return (SelectionClock() - t0) * 1e3;
}

// One operation at one size, on its own.
void BM_Selection(benchmark::State& State, std::size_t OpIndex) {
  const TSelectionOp& op = SelectionOps()[OpIndex];
  const auto n = static_cast<std::uint32_t>(State.range(0));
  PSelectBenchTree t = FlatSelectable(n);
  for (auto _ : State) State.SetIterationTime(TimeSelectionOp(op, t, n) / 1e3);
  if (std::string error = op.Check(*t, n); !error.empty()) State.SkipWithError(error.c_str());
}
// Registered as BM_Selection/<operation>/<nodes>.
[[maybe_unused]] const bool SelectionBenchmarksRegistered = [] {
  for (std::size_t i = 0; i < SelectionOps().size(); ++i) {
    const TSelectionOp& op = SelectionOps()[i];
    auto* b = benchmark::RegisterBenchmark((std::string("BM_Selection/") + op.Key).c_str(), BM_Selection, i);
    b->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (op.FreshTree) b->Iterations(7);
  }
  return true;
}();

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// The paired medians (100,000 and 1,000,000) by operation.
std::map<std::string, std::pair<double, double>>& SelectionMedians() {
  static std::map<std::string, std::pair<double, double>> m;
  return m;
}

void BM_SelectionRatios(benchmark::State& State) {
  constexpr std::uint32_t Small = 100000, Large = 1000000;
  for (auto _ : State) {
    for (const TSelectionOp& op : SelectionOps()) {
      PSelectBenchTree small = FlatSelectable(Small), large = FlatSelectable(Large);
      std::vector<double> a, b;
      const int rounds = op.FreshTree ? 7 : 25;
      for (int round = 0; round < rounds; ++round) {
        if (!op.FreshTree) TimeSelectionOp(op, small, Small);
        a.push_back(TimeSelectionOp(op, small, Small));
        if (!op.FreshTree) TimeSelectionOp(op, large, Large);
        b.push_back(TimeSelectionOp(op, large, Large));
      }
      std::string error = op.Check(*small, Small);
      if (error.empty()) error = op.Check(*large, Large);
      if (!error.empty()) State.SkipWithError((std::string(op.Name) + ": " + error).c_str());
      SelectionMedians()[op.Name] = {Median(a), Median(b)};
    }
  }
}
BENCHMARK(BM_SelectionRatios)->Unit(benchmark::kMillisecond)->Iterations(1);

// The paired medians against the goal.
void PrintSelectionRatios() {
  if (SelectionMedians().empty()) return;
  std::printf("\nSelection, medians of runs in turn (%s; goal: 1,000,000 at most about 13 x 100,000):\n",
              SelectionCpuTime ? "process CPU time" : "wall clock");
  bool met = true;
  for (auto& [operation, medians] : SelectionMedians()) {
    const auto [a, b] = medians;
    const double ratio = a > 0 ? b / a : 0;
    std::printf("  %-22s %8.3f / %8.3f ms  %5.1fx  %s\n", operation.c_str(), a, b, ratio,
                ratio <= 13 ? "within the goal" : "OVER THE GOAL");
    met = met && ratio <= 13;
  }
  std::printf("selection goal %s\n", met ? "met" : "missed");
}

// A string tree of 1,000,000 nodes (1,000 x 1,000, expanded) in five columns whose texts
// come from OnGetText: a full 1280 x 1024 frame with text, and the node stream with captions
// saved and loaded (nodes per second and MB/s).
class TBenchStringTree : public TCacheBuilding<TGroveStringTree> {
public:
  TBenchStringTree() : TCacheBuilding(nullptr) {
    OnGetText = [](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType, std::u16string& Text) {
      Text = u"Track " + std::u16string(1, static_cast<char16_t>(u'A' + Column)) + u" ";
      for (std::uint32_t n = Node->Index + 1000u; n > 0; n /= 10) Text += static_cast<char16_t>(u'0' + n % 10);
    };
    OnNewText = [this](TBaseGroveTree*, PGroveNode, TColumnIndex, const std::u16string& Text) {
      CaptionBytes += Text.size();
    };
  }
  ~TBenchStringTree() override { InterruptValidation(); }
  std::size_t CaptionBytes = 0;
};

std::unique_ptr<TBenchStringTree> StringSquare() {
  auto t = std::make_unique<TBenchStringTree>();
  t->SetBounds(0, 0, PaintWidth, PaintHeight);
  for (int i = 0; i < 5; ++i) t->Header()->Columns()->AddColumn()->SetWidth(PaintWidth / 5);
  t->Header()->SetMainColumn(0);
  t->BeginUpdate();
  for (int i = 0; i < 1000; ++i) {
    PGroveNode p = t->AddChild(nullptr);
    for (int j = 0; j < 1000; ++j) t->AddChild(p);
    t->ToggleNode(p);
  }
  t->EndUpdate();
  return t;
}

void BM_StringTreePaintFullFrame1280x1024_Middle(benchmark::State& State) {
  auto t = StringSquare();
  if (!t->RebuildCacheNow()) {
    State.SkipWithError("no cache built");
    return;
  }
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(PaintWidth, PaintHeight);
  const int top = static_cast<int>(t->RootNode()->TotalHeight / 2);
  for (auto _ : State) t->PaintTree(target.Canvas(), RECT{0, top, PaintWidth, top + PaintHeight}, POINT{0, 0}, 0x3F);
}
BENCHMARK(BM_StringTreePaintFullFrame1280x1024_Middle)->Unit(benchmark::kMillisecond);

void BM_StringTreeSaveWithCaptions(benchmark::State& State) {
  auto t = StringSquare();
  std::int64_t bytes = 0;
  for (auto _ : State) {
    TMemoryStream s;
    t->SaveToStream(s);
    bytes = s.Size();
  }
  State.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(t->RootNode()->TotalCount - 1),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_StringTreeSaveWithCaptions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StringTreeLoadWithCaptions(benchmark::State& State) {
  auto source = StringSquare();
  TMemoryStream saved;
  source->SaveToStream(saved);
  source.reset();
  auto t = std::make_unique<TBenchStringTree>();
  for (auto _ : State) {
    saved.SetPosition(0);
    t->LoadFromStream(saved);
  }
  if (t->RootNode()->TotalCount != 1001001) State.SkipWithError("not every node came back");
  State.counters["nodes_per_s"] = benchmark::Counter(1001000.0, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(saved.Size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StringTreeLoadWithCaptions)->Unit(benchmark::kMillisecond)->Iterations(3);

// The clipboard block of each text format for 100,000 selected rows of five columns
// (MB/s of the block made).
// The format is read by reference: the registered numbers exist once the first tree does.
void StringTreeExport(benchmark::State& State, const WORD& Format) {
  auto t = std::make_unique<TBenchStringTree>();
  t->SetBounds(0, 0, PaintWidth, PaintHeight);
  for (int i = 0; i < 5; ++i) t->Header()->Columns()->AddColumn()->SetWidth(PaintWidth / 5);
  t->Header()->SetMainColumn(0);
  t->TreeOptions()->SetSelectionOptions({toMultiSelect});
  t->SetRootNodeCount(100000);
  t->SelectAll(false);
  std::size_t bytes = 0;
  for (auto _ : State) {
    HGLOBAL block = t->RenderFormatToGlobal(Format, csrcSelected);
    bytes = GlobalSize(block);
    GlobalFree(block);
  }
  if (t->SelectedCount() != 100000 || bytes == 0) State.SkipWithError("not every row was exported");
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["block_MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_Export100kSelected_Text(benchmark::State& State) { StringTreeExport(State, CF_TEXT); }
void BM_Export100kSelected_Unicode(benchmark::State& State) { StringTreeExport(State, CF_UNICODETEXT); }
void BM_Export100kSelected_CSV(benchmark::State& State) { StringTreeExport(State, CF_CSV); }
void BM_Export100kSelected_HTML(benchmark::State& State) { StringTreeExport(State, CF_HTML); }
void BM_Export100kSelected_RTF(benchmark::State& State) { StringTreeExport(State, CF_VRTF); }
BENCHMARK(BM_Export100kSelected_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export100kSelected_Unicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export100kSelected_CSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export100kSelected_HTML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export100kSelected_RTF)->Unit(benchmark::kMillisecond);

// Drag and clipboard data: 100,000 selected rows of a five-column string tree rendered as
// "Grove Tree Data" through the tree's data object, and that block pasted into a second tree.
std::unique_ptr<TBenchStringTree> SelectedFlat(std::uint32_t Rows) {
  auto t = std::make_unique<TBenchStringTree>();
  for (int i = 0; i < 5; ++i) t->Header()->Columns()->AddColumn()->SetWidth(PaintWidth / 5);
  t->TreeOptions()->SetSelectionOptions({toMultiSelect});
  t->SetRootNodeCount(Rows);
  t->SelectAll(false);
  return t;
}

HRESULT RenderTreeData(TBaseGroveTree& T, STGMEDIUM& Medium) {
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(&T, false));
  FORMATETC format;
  format.cfFormat = CF_GROVETREE;
  return data->GetData(&format, &Medium);
}

void BM_RenderGroveTreeData100000Selected(benchmark::State& State) {
  auto t = SelectedFlat(100000);
  t->ClipboardFormats()->Add("Grove Tree Data");
  SIZE_T bytes = 0;
  for (auto _ : State) {
    STGMEDIUM m;
    if (RenderTreeData(*t, m) != S_OK) {
      State.SkipWithError("nothing rendered");
      return;
    }
    bytes = GlobalSize(m.hGlobal);
    ReleaseStgMedium(&m);
  }
  State.counters["rows_per_s"] = benchmark::Counter(100000.0, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderGroveTreeData100000Selected)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PasteGroveTreeData100000Rows(benchmark::State& State) {
  auto source = SelectedFlat(100000);
  source->ClipboardFormats()->Add("Grove Tree Data");
  STGMEDIUM m;
  if (RenderTreeData(*source, m) != S_OK) {
    State.SkipWithError("nothing rendered");
    return;
  }
  const std::string block(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  source.reset();
  auto data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE, block}}));
  for (auto _ : State) {
    State.PauseTiming();
    auto target = std::make_unique<TBenchStringTree>();
    State.ResumeTiming();
    target->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false);
    if (target->RootNodeCount() != 100000) State.SkipWithError("not every row arrived");
    State.PauseTiming();
    target.reset();
    State.ResumeTiming();
  }
  State.counters["rows_per_s"] = benchmark::Counter(100000.0, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(block.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PasteGroveTreeData100000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSelectionRatios();
  std::printf("\nMemory per node (node record %zu + internal 0 + user %d + 16 = goal %.0f bytes):\n",
              sizeof(TGroveNode), UserDataSize, GoalPerNode());
  bool met = true;
  for (auto& [name, bytes] : MemoryPerNode()) {
    std::printf("  %-34s %6.1f bytes  %s\n", name.c_str(), bytes,
                bytes <= GoalPerNode() ? "within the goal" : "OVER THE GOAL");
    met = met && bytes <= GoalPerNode();
  }
  std::printf("goal %s\n", met ? "met" : "missed");
  return 0;
}
