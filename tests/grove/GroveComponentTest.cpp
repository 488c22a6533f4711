// The tree as a component: its defaults, form streams (the root count at Loaded, the legacy
// "Options"), Assign, image lists going away, read-only destruction, the framework's wheel
// path, the toggle animation, auto-scroll and the timers, scaling and focus.
#include <functional>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

using grovetest::SamePixels;
using grovetest::TTestTree;

namespace {

// The string serves as a plain byte buffer: it is sized from the stream, so zero bytes inside the
// form data are kept.
std::string WriteTree(TComponent* Root) {
  TMemoryStream s;
  {
    // The writer lives in its own block, so that whatever its destructor still has to write is in
    // the stream before the size is taken.
    TWriter w(s);
    w.WriteRootComponent(Root);
  }
  std::string bytes(static_cast<std::size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Root must already exist and is filled in place, so a test can give it settings first and see
// which of them the stream overrides. Writing leaves the position at the end of the stream, hence
// the step back to 0 before the reader starts.
void ReadTree(const std::string& Bytes, TComponent* Root) {
  TMemoryStream s;
  s.Write(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  s.SetPosition(0);
  TReader r(s);
  r.ReadRootComponent(Root);
}

// Writes the legacy option set besides the published properties, as old forms held it.
class TOldFormTree : public TTestTree {
public:
  std::vector<std::string> OldOptions;
  // The stream is read into a plain TTestTree, so the class name it carries has to be that one and
  // not the name of this writing helper.
  std::string ClassName() const override { return "TTestTree"; }

protected:
  void DefineProperties(TFiler* Filer) override {
    TTestTree::DefineProperties(Filer);
    // DefineProperties serves readers as well as writers. The extra property is added for writers
    // only and has no read handler, so reading "Options" is left to the tree's own code, which is
    // what the test is after.
    if (dynamic_cast<TWriter*>(Filer))
      Filer->DefineProperty(
          "Options", nullptr,
          [this](TWriter& W) {
            // A set goes out as its marker, then one string for each name, then a closing string
            // that ends the list. With no OldOptions this gives a valid set without names.
            W.WriteValue(vaSet);
            for (const std::string& name : OldOptions) W.WriteStr(name);
            W.WriteStr("");
          },
          true);
  }
};

// Counts the steps of the toggle animation and the edit starts of timer 2.
class TCountingTree : public TTestTree {
public:
  using TTestTree::TTestTree;
  // Steps also counts direct calls made through Step, because those go through the same virtual
  // ToggleCallback. Neither counter is ever reset, so a test that needs a difference has to note
  // the earlier value itself.
  int Steps = 0, EditStarts = 0;
  using TBaseGroveTree::ChangeScale;
  using TBaseGroveTree::DoAutoScroll;
  using TBaseGroveTree::RubberBandRect;
  using TBaseGroveTree::ScrollDirections;
  using TBaseGroveTree::SetDropTarget;
  using TBaseGroveTree::SetRubberBandRect;
  using TBaseGroveTree::StartOrStopAutoScroll;
  using TBaseGroveTree::TToggleAnimationData;
  bool Step(int S, int Size, void* Data) { return ToggleCallback(S, Size, Data); }
  // Asked with the paint DC before each paint (its clipping is the update region).
  std::function<void(HDC)> OnPaintProbe;

protected:
  // The probe runs before the inherited painting, so it sees the clipping as the paint began and
  // not as the drawing code may have narrowed it.
  void Paint() override {
    if (OnPaintProbe) OnPaintProbe(Canvas()->Handle());
    TTestTree::Paint();
  }
  bool ToggleCallback(int Step, int StepSize, void* Data) override {
    ++Steps;
    return TTestTree::ToggleCallback(Step, StepSize, Data);
  }
  // The inherited method is left out on purpose: a start is only counted and no editor opens that
  // could take the focus or alter later steps of a test.
  void StartNodeEdit() override { ++EditStarts; }
};

// A visible form with a focused tree of 300 x 200 for tests that need real messages, painting or
// timers. The form owns the tree, so the raw pointer is valid as long as this object and must not
// be deleted. Without a border the client area starts at the control's own corner, which keeps the
// tests' mouse and pixel coordinates simple.
struct WindowedTree {
  TForm form{nullptr};
  TCountingTree* tree;
  explicit WindowedTree(std::uint32_t Nodes) {
    form.SetBounds(40, 40, 420, 320);
    tree = new TCountingTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 300, 200);
    tree->SetBorderStyle(bsNone);
    tree->SetRootNodeCount(Nodes);
    form.Show();
    // The order matters: a window that is not yet shown cannot take the focus. The pump afterwards
    // works off the messages of showing and focusing, so that they do not mix with those a test
    // causes.
    tree->SetFocus();
    windriver::Pump();
  }
};

}  // namespace

TEST(TreeComponent, AFreshTreeHasTheDefaults) {
  TTestTree t;
  EXPECT_EQ(t.Alignment(), taLeftJustify);
  EXPECT_EQ(t.AnimationDuration(), 200);
  EXPECT_EQ(t.AutoExpandDelay(), 1000);
  EXPECT_EQ(t.AutoScrollDelay(), 1000);
  EXPECT_EQ(t.EditDelay(), 1000);
  EXPECT_EQ(t.IncrementalSearchTimeout(), 1000);
  EXPECT_EQ(t.AutoScrollInterval(), 1);
  // No graphic at all and an empty one both count as having no background.
  EXPECT_TRUE(t.Background()->Graphic() == nullptr || t.Background()->Graphic()->Empty());
  EXPECT_EQ(t.BackgroundOffsetX(), 0);
  EXPECT_EQ(t.BackgroundOffsetY(), 0);
  EXPECT_EQ(t.BorderStyle(), bsSingle);
  EXPECT_EQ(t.ButtonFillMode(), fmTreeColor);
  EXPECT_EQ(t.ButtonStyle(), bsRectangle);
  EXPECT_EQ(t.ChangeDelay(), 0);
  EXPECT_EQ(t.CheckImageKind(), ckLightCheck);
  EXPECT_EQ(t.CheckImages(), CheckImageList(ckLightCheck));
  EXPECT_EQ(t.ClipboardFormats()->Count(), 0);
  EXPECT_EQ(t.CustomCheckImages(), nullptr);
  EXPECT_EQ(t.DefaultNodeHeight(), 18);
  EXPECT_EQ(t.DefaultPasteMode(), amAddChildLast);
  EXPECT_EQ(t.DragHeight(), 350);
  EXPECT_EQ(t.DragWidth(), 200);
  EXPECT_EQ(t.DragImageKind(), diComplete);
  EXPECT_EQ(t.DragOperations(), (TDragOperations{doCopy, doMove}));
  EXPECT_EQ(t.DragType(), dtOLE);
  EXPECT_EQ(t.DrawSelectionMode(), smDottedRectangle);
  EXPECT_EQ(t.HintAnimation(), hatSystemDefault);
  EXPECT_EQ(t.HintMode(), hmDefault);
  EXPECT_EQ(t.HotCursor(), crDefault);
  EXPECT_EQ(t.Images(), nullptr);
  EXPECT_EQ(t.StateImages(), nullptr);
  EXPECT_EQ(t.IncrementalSearch(), isNone);
  EXPECT_EQ(t.IncrementalSearchDirection(), sdForward);
  EXPECT_EQ(t.IncrementalSearchStart(), ssFocusedNode);
  EXPECT_EQ(t.Indent(), 18);
  EXPECT_EQ(t.LineMode(), lmNormal);
  EXPECT_EQ(t.LineStyle(), lsDotted);
  EXPECT_EQ(t.Margin(), 4);
  EXPECT_EQ(t.NodeAlignment(), naProportional);
  EXPECT_EQ(t.RootNodeCount(), 0u);
  EXPECT_EQ(t.SelectionBlendFactor(), 128);
  EXPECT_EQ(t.SelectionCurveRadius(), 0);
  EXPECT_EQ(t.TextMargin(), 4);
  EXPECT_FALSE(t.WantTabs());
  EXPECT_EQ(t.FocusedColumn(), -1);
  EXPECT_EQ(t.Width(), 200);
  EXPECT_EQ(t.Height(), 100);
  EXPECT_TRUE(t.TabStop());
  EXPECT_FALSE(t.ParentColor());
  EXPECT_EQ(t.BevelKind(), bkNone);
  EXPECT_EQ(t.BorderWidth(), 0);
  // AnimationDuration 0 clears the animated toggle, any other value sets it.
  t.SetAnimationDuration(0);
  EXPECT_FALSE(t.TreeOptions()->AnimationOptions().Contains(toAnimatedToggle));
  t.SetAnimationDuration(50);
  EXPECT_TRUE(t.TreeOptions()->AnimationOptions().Contains(toAnimatedToggle));
  // A whole form stream of the defaults reads back (names of more than 20 characters
  // included) and changes nothing.
  TTestTree u;
  ReadTree(WriteTree(&t), &u);
  // IncrementalSearchDirection has 26 characters, so it stands for the long names; DragHeight
  // stands for the ordinary ones.
  EXPECT_EQ(u.IncrementalSearchDirection(), sdForward);
  EXPECT_EQ(u.DragHeight(), 350);
}

TEST(TreeComponent, AStreamedRootCountAppearsAtLoadedEvenWhenReadOnly) {
  TTestTree t;
  t.SetRootNodeCount(7);
  t.SetIndent(22);
  t.SetLineStyle(lsSolid);
  t.SetIncrementalSearchTimeout(2500);
  const std::string bytes = WriteTree(&t);
  TTestTree u;
  // Only the reading tree is read-only. A read-only tree refuses changes to its nodes, so the
  // seven streamed root nodes can appear only if loading lifts that for a moment.
  u.TreeOptions()->SetMiscOptions(u.TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  std::uint32_t seenWhileReading = 99;
  u.OnStructureChange = [&](TBaseGroveTree* Sender, PGroveNode, TChangeReason) {
    seenWhileReading = std::min(seenWhileReading, Sender->RootNodeCount());
  };
  ReadTree(bytes, &u);
  EXPECT_EQ(u.RootNodeCount(), 7u);
  EXPECT_FALSE(u.HasState(TGroveTreeState::RootCountPending));
  EXPECT_TRUE(u.TreeOptions()->MiscOptions().Contains(toReadOnly));  // restored afterwards
  EXPECT_EQ(u.Indent(), 22);
  EXPECT_EQ(u.LineStyle(), lsSolid);
  EXPECT_EQ(u.IncrementalSearchTimeout(), 2500);
  int initialised = 0;
  // The walk has to use the functions that do not initialise. GetFirst and its relatives
  // initialise the nodes they return, so counting with them would itself produce what the test
  // wants to rule out.
  for (PGroveNode n = u.GetFirstNoInit(); n; n = u.GetNextWithoutInit(n))
    initialised += (n->States & nsInitialized) != 0;
  EXPECT_EQ(initialised, 0);
}

TEST(TreeComponent, TheLegacyOptionsSetExactlyTheNamedOptions) {
  TOldFormTree old;
  // One old set feeds five new ones: the first name belongs to the animation options, then one
  // each to the auto and selection options, two to the paint options and two to the misc options.
  // The last name matches nothing and must be skipped without an error and without disturbing the
  // others.
  old.OldOptions = {"voAnimatedToggle", "voAutoScroll",   "voFullRowSelect", "voShowButtons",
                    "voShowRoot",       "voCheckSupport", "voEditable",      "voUnknownOne"};
  const std::string bytes = WriteTree(&old);
  TTestTree u;
  // Everything else goes off, also what was on before.
  u.TreeOptions()->SetPaintOptions(TGVPaintOptions{toShowTreeLines, toHotTrack});
  // These start values make the clearing visible: toReadOnly and toInitOnSave are not among the
  // old names, so the misc set must end as exactly toCheckSupport and toEditable, not as a union
  // of both.
  u.TreeOptions()->SetMiscOptions(TGVMiscOptions{toReadOnly, toInitOnSave});
  ReadTree(bytes, &u);
  TCustomGroveTreeOptions* o = u.TreeOptions();
  EXPECT_EQ(o->AnimationOptions(), TGVAnimationOptions{toAnimatedToggle});
  EXPECT_EQ(o->AutoOptions(), TGVAutoOptions{toAutoScroll});
  EXPECT_EQ(o->SelectionOptions(), TGVSelectionOptions{toFullRowSelect});
  EXPECT_EQ(o->PaintOptions(), (TGVPaintOptions{toShowButtons, toShowRoot}));
  EXPECT_EQ(o->MiscOptions(), (TGVMiscOptions{toCheckSupport, toEditable}));
  // A value that is not a set is passed over and leaves the options alone.
  class TOddTree : public TTestTree {
  public:
    std::string ClassName() const override { return "TTestTree"; }

  protected:
    void DefineProperties(TFiler* Filer) override {
      TTestTree::DefineProperties(Filer);
      // The same property name, but with an integer behind it. The reader has to consume the whole
      // value to find the next item in the stream, so passing it over takes more than ignoring the
      // name.
      if (dynamic_cast<TWriter*>(Filer))
        Filer->DefineProperty(
            "Options", nullptr, [](TWriter& W) { W.WriteInteger(12345); }, true);
    }
  } odd;
  TTestTree v;
  const TGVPaintOptions before = v.TreeOptions()->PaintOptions();
  ReadTree(WriteTree(&odd), &v);
  EXPECT_EQ(v.TreeOptions()->PaintOptions(), before);
}

TEST(TreeComponent, AssignCopiesSettingsAndMakesFreshNodes) {
  TTestTree source;
  source.SetRootNodeCount(10);
  // Walking the siblings initialises every root node of the source. This gives the check further
  // down its meaning: the nodes of dest are found uninitialised although those of the source are
  // not.
  for (PGroveNode n = source.GetFirst(); n; n = source.GetNextSibling(n)) EXPECT_TRUE(n->States & nsInitialized);
  source.SetIndent(25);
  source.SetMargin(7);
  source.SetDefaultNodeHeight(21);
  source.SetCheckImageKind(ckFlat);
  source.SetSelectionCurveRadius(3);
  source.SetSelectionBlendFactor(77);
  source.Colors()->SetGridLineColor(clRed);
  source.TreeOptions()->SetSelectionOptions(TGVSelectionOptions{toMultiSelect});
  source.Header()->Columns()->AddColumn()->SetWidth(90);
  source.Background()->Bitmap()->SetSize(3, 2);
  TTestTree dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.RootNodeCount(), 10u);
  EXPECT_EQ(dest.Indent(), 25);
  EXPECT_EQ(dest.Margin(), 7);
  EXPECT_EQ(dest.DefaultNodeHeight(), 21);
  EXPECT_EQ(dest.CheckImageKind(), ckFlat);
  EXPECT_EQ(dest.SelectionCurveRadius(), 3);
  EXPECT_EQ(dest.SelectionBlendFactor(), 77);
  EXPECT_EQ(dest.Colors()->GridLineColor(), clRed);
  EXPECT_EQ(dest.TreeOptions()->SelectionOptions(), TGVSelectionOptions{toMultiSelect});
  ASSERT_EQ(dest.Header()->Columns()->Count(), 1);
  EXPECT_EQ((*dest.Header()->Columns())[0]->Width(), 90);
  ASSERT_NE(dest.Background()->Graphic(), nullptr);
  // Two different graphics mean that either tree can be changed or destroyed without touching the
  // other's background; the width of 3 below shows that the content came along.
  EXPECT_NE(dest.Background()->Graphic(), source.Background()->Graphic());  // a copy
  EXPECT_EQ(dest.Background()->Width(), 3);
  // The nodes are new and not initialised: nothing of the source's was copied.
  std::vector<PGroveNode> theirs = grovetest::Forward(source, false);
  int count = 0;
  for (PGroveNode n = dest.GetFirstNoInit(); n; n = dest.GetNextWithoutInit(n), ++count) {
    EXPECT_FALSE(n->States & nsInitialized);
    // Both trees are alive here, so no address can have been reused: an equal pointer would mean
    // that a node is shared and would be freed twice.
    EXPECT_EQ(std::find(theirs.begin(), theirs.end(), n), theirs.end());
  }
  EXPECT_EQ(count, 10);
  // A read-only tree takes only what the framework assigns, which knows no trees.
  TTestTree readOnly;
  readOnly.TreeOptions()->SetMiscOptions(readOnly.TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  // The exception must come before anything is built, so the root count is still 0 afterwards and
  // not the 10 of the source.
  EXPECT_THROW(readOnly.Assign(&source), EConvertError);
  EXPECT_EQ(readOnly.RootNodeCount(), 0u);
}

TEST(TreeComponent, RemovingAnImageListLeavesTheTreeRepaintedWithoutImages) {
  WindowedTree w(5);
  auto* images = new TCustomImageList(&w.form);
  auto* states = new TCustomImageList(&w.form);
  auto* checks = new TCustomImageList(&w.form);
  auto* glyphs = new TCustomImageList(&w.form);
  w.tree->SetImages(images);
  w.tree->SetStateImages(states);
  w.tree->SetCustomCheckImages(checks);
  w.tree->SetCheckImageKind(ckCustom);
  w.tree->Header()->SetImages(glyphs);
  EXPECT_EQ(w.tree->CheckImages(), checks);
  windriver::Pump();
  RECT r;
  // The update region has to be empty first, otherwise the check after the delete would pass
  // because of some older invalidation. The same holds for the check before SetBkColor below,
  // where the pump clears what SetImages caused.
  ASSERT_FALSE(GetUpdateRect(w.tree->Handle(), &r, FALSE));
  delete images;
  EXPECT_EQ(w.tree->Images(), nullptr);
  EXPECT_TRUE(GetUpdateRect(w.tree->Handle(), &r, FALSE));
  windriver::Pump();
  delete states;
  EXPECT_EQ(w.tree->StateImages(), nullptr);
  // With the custom list gone ckCustom has nothing to draw from, so the kind falls back to
  // ckLightCheck and CheckImages returns the built-in list instead of a dangling pointer.
  delete checks;
  EXPECT_EQ(w.tree->CustomCheckImages(), nullptr);
  EXPECT_EQ(w.tree->CheckImageKind(), ckLightCheck);
  EXPECT_EQ(w.tree->CheckImages(), CheckImageList(ckLightCheck));
  delete glyphs;
  EXPECT_EQ(w.tree->Header()->Images(), nullptr);
  // A change of a list in use repaints too.
  auto* again = new TCustomImageList(&w.form);
  w.tree->SetImages(again);
  windriver::Pump();
  ASSERT_FALSE(GetUpdateRect(w.tree->Handle(), &r, FALSE));
  again->SetBkColor(clRed);
  EXPECT_TRUE(GetUpdateRect(w.tree->Handle(), &r, FALSE));
}

TEST(TreeComponent, AReadOnlyTreeFreesAndReportsItsNodesWhenDestroyed) {
  auto t = std::make_unique<TTestTree>();
  t->SetRootNodeCount(4);
  PGroveNode first = t->GetFirst();  // initialised
  // This call also initialises the second node. That matters at the end, since the records are
  // expected to hold the initialised nodes.
  PGroveNode second = t->GetNextSibling(first);
  t->AddChild(first);
  t->TreeOptions()->SetMiscOptions(t->TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  t->DeleteNode(second);  // refused while read-only
  EXPECT_EQ(t->RootNodeCount(), 4u);
  // Taken out before the tree goes, because the member itself ends with the tree while the lists
  // are read afterwards.
  auto records = t->Rec;
  // From here on first and second point to freed nodes. They may be compared as addresses but no
  // longer followed.
  t.reset();
  // The initialised nodes were reported; every node was freed (the sanitizer sees leaks).
  EXPECT_NE(std::find(records->Freed.begin(), records->Freed.end(), first), records->Freed.end());
  EXPECT_NE(std::find(records->Freed.begin(), records->Freed.end(), second), records->Freed.end());
}

TEST(TreeComponent, TheWheelGoesThroughTheFrameworkFirst) {
  WindowedTree w(100);
  bool handle = true;
  int asked = 0, downs = 0;
  // The handler reads the variable handle at each call, so one handler covers both cases. If it
  // reports the wheel as handled, neither the down event nor the scrolling follows; if not, both
  // do.
  w.tree->OnMouseWheel = [&](TObject*, TShiftState, int Delta, POINT, bool& Handled) {
    ++asked;
    EXPECT_EQ(Delta, -120);
    Handled = handle;
  };
  w.tree->OnMouseWheelDown = [&](TObject*, TShiftState, POINT, bool&) { ++downs; };
  windriver::Wheel(w.tree->Handle(), {50, 50}, -120);
  windriver::Pump();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(w.tree->OffsetY(), 0);  // handled by the application
  handle = false;
  windriver::Wheel(w.tree->Handle(), {50, 50}, -120);
  windriver::Pump();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(downs, 1);
  // Three rows of the default height 18 make 54; the offset is negative because scrolling down
  // moves the content up.
  EXPECT_EQ(w.tree->OffsetY(), -54);
  // The message itself answers 1 when the tree scrolled.
  EXPECT_EQ(w.tree->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(-120))), 0), 1);
}

TEST(TreeComponent, ToggleAnimationIsImmediateAtZeroAndEndsInTheSamePicture) {
  WindowedTree w(3);
  TCountingTree& t = *w.tree;
  PGroveNode first = t.GetFirst();
  t.SetChildCount(first, 4);
  t.SetAnimationDuration(0);
  t.SetExpanded(first, true);
  EXPECT_EQ(t.Steps, 0);
  windriver::Pump();
  // The pictures made without animation are the reference for the animated ones. Three root nodes
  // and four children give seven rows of 18, that is 126 pixels, which fit into the window, so no
  // scrolling gets into the comparison.
  HBITMAP expandedPlain = windriver::Capture(t.Handle());
  t.SetExpanded(first, false);
  windriver::Pump();
  HBITMAP collapsedPlain = windriver::Capture(t.Handle());
  EXPECT_EQ(t.Steps, 0);
  // Animated: the callback runs (its last call with step size 0) and the final picture is
  // the same as without animation.
  t.SetAnimationDuration(60);
  t.SetExpanded(first, true);
  // More than one, because the closing call with step size 0 is counted too: at least one step
  // must really have moved something. The count is taken before any pump, so the steps have to run
  // inside SetExpanded itself.
  EXPECT_GT(t.Steps, 1);
  windriver::Pump();
  HBITMAP expandedAnimated = windriver::Capture(t.Handle());
  const int before = t.Steps;
  t.SetExpanded(first, false);
  EXPECT_GT(t.Steps, before + 1);
  windriver::Pump();
  HBITMAP collapsedAnimated = windriver::Capture(t.Handle());
  EXPECT_TRUE(SamePixels(expandedPlain, expandedAnimated, t.Width(), t.Height()));
  EXPECT_TRUE(SamePixels(collapsedPlain, collapsedAnimated, t.Width(), t.Height()));
  for (HBITMAP b : {expandedPlain, collapsedPlain, expandedAnimated, collapsedAnimated}) DeleteObject(b);
}

TEST(TreeComponent, TheToggleCallbackScrollsTheRowsBelow) {
  WindowedTree w(8);
  TCountingTree& t = *w.tree;
  windriver::Pump();
  HBITMAP before = windriver::Capture(t.Handle());
  // One step of an expansion moves the rows below the node's row down by the step size and
  // fills the uncovered strip with the tree colour.
  TCountingTree::TToggleAnimationData data;
  data.Expanding = true;
  data.DC = GetDC(t.Handle());
  // Red differs from the tree's own colour, so the pixels checked below can only come from this
  // brush.
  data.Brush = CreateSolidBrush(RGB(255, 0, 0));
  // The area starts at 18, just below the first row, and reaches to the bottom of the client area.
  // What lies above it must not move.
  data.R = RECT{0, 18, t.ClientWidth(), t.ClientHeight()};
  EXPECT_TRUE(t.Step(0, 5, &data));
  EXPECT_TRUE(t.Step(1, 0, &data));  // a zero step does nothing
  ReleaseDC(t.Handle(), data.DC);
  DeleteObject(data.Brush);
  HBITMAP after = windriver::Capture(t.Handle());
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(a, before), ob = SelectObject(b, after);
  for (int y = 18 + 6; y < 100; ++y)
    for (int x = 0; x < 60; x += 7) ASSERT_EQ(GetPixel(b, x, y), GetPixel(a, x, y - 5)) << x << "," << y;
  for (int y = 18; y < 18 + 6; ++y) EXPECT_EQ(GetPixel(b, 100, y) & 0xFFFFFF, RGB(255, 0, 0)) << y;
  EXPECT_EQ(GetPixel(b, 100, 17), GetPixel(a, 100, 17));  // the node's own row stays
  // The old bitmaps go back into the contexts first, because a bitmap still selected into a device
  // context cannot be deleted.
  SelectObject(a, oa);
  SelectObject(b, ob);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(before);
  DeleteObject(after);
}

TEST(TreeComponent, AutoScrollAtTheEdgesWithARubberBand) {
  WindowedTree w(100);
  TCountingTree& t = *w.tree;
  const int bottom = t.ClientHeight() - 5;
  // Not allowed without toAutoScroll, and only while something asks for it.
  t.StartOrStopAutoScroll(50, bottom);
  EXPECT_EQ(t.ScrollDirections(), 0u);
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoScroll});
  t.StartOrStopAutoScroll(50, bottom);
  EXPECT_EQ(t.ScrollDirections(), 0u);
  // The first set names the states to enter, the optional second one those to leave. DrawSelecting
  // is what asks for scrolling here, so the same call that gave no direction before gives one now.
  t.DoStateChange({TGroveTreeState::DrawSelecting});
  t.SetRubberBandRect(RECT{10, 10, 50, bottom});
  // Timer 4 is driven by hand here: the delays keep the real one from firing meanwhile.
  t.SetAutoScrollDelay(30000);
  t.SetAutoScrollInterval(30000);
  // SendMessage runs the timer handler at once, so each tick is exactly one scroll step and the
  // offsets can be checked to the pixel.
  auto tick = [&] { SendMessageW(t.Handle(), WM_TIMER, 4, 0); };
  windriver::MouseMove(t.Handle(), {50, bottom});
  windriver::Pump();
  t.StartOrStopAutoScroll(50, bottom);
  EXPECT_EQ(t.ScrollDirections(), 8u);  // down; up needs an offset first
  EXPECT_TRUE(t.HasState(TGroveTreeState::ScrollPending));
  tick();
  EXPECT_TRUE(t.HasState(TGroveTreeState::Scrolling));
  EXPECT_FALSE(t.HasState(TGroveTreeState::ScrollPending));
  EXPECT_EQ(t.OffsetY(), -20);  // VerticalIncrement inside the client area
  tick();
  EXPECT_EQ(t.OffsetY(), -40);
  // The band is kept in the coordinates of the whole tree and not of the window. The mouse rests
  // at the same client position while the content has moved up by 40, so the lower edge grows by
  // 40.
  EXPECT_EQ(t.RubberBandRect().bottom, bottom + 40);  // the band follows the mouse
  // Below the client area the step grows with the distance: 20 x 10.
  windriver::MouseMove(t.Handle(), {50, t.ClientHeight() + 10});
  windriver::Pump();
  // StartOrStopAutoScroll is not called again: the tick itself looks up the mouse and works out
  // its step. Ten pixels below the edge give 20 x 10 = 200, which takes the offset from -40 to
  // -240.
  tick();
  EXPECT_EQ(t.OffsetY(), -240);
  // Back in the middle the scrolling stops.
  windriver::MouseMove(t.Handle(), {50, 80});
  windriver::Pump();
  t.StartOrStopAutoScroll(50, 80);
  EXPECT_EQ(t.ScrollDirections(), 0u);
  EXPECT_FALSE(t.HasState(TGroveTreeState::Scrolling));
  // At the top edge it goes up and the direction ends at offset 0.
  windriver::MouseMove(t.Handle(), {50, 3});
  windriver::Pump();
  t.StartOrStopAutoScroll(50, 3);
  EXPECT_EQ(t.ScrollDirections(), 2u);
  // Near the edge a step is 20 again, so eleven ticks lead from -240 to -20. The twelfth reaches
  // 0, where the direction is cleared and the scrolling ends without a further mouse move.
  for (int i = 0; i < 11; ++i) tick();
  EXPECT_EQ(t.OffsetY(), -20);
  tick();
  EXPECT_EQ(t.OffsetY(), 0);
  EXPECT_EQ(t.ScrollDirections(), 0u);
  EXPECT_FALSE(t.HasState(TGroveTreeState::Scrolling));
  t.DoStateChange({}, {TGroveTreeState::DrawSelecting});
}

// An auto-scroll step of a rubber band repaints every row only when the selection
// changed; otherwise the uncovered strip and the band's old and new places.
TEST(TreeComponent, AutoScrollOfARubberBandRepaintsTheWholeTreeOnlyWhenTheSelectionChanged) {
  // Both passes do the same scroll step with the same band. Only the simple mode selects rows by
  // their height alone, so only there does the step bring newly selected rows.
  for (bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "rows: every row the band reaches is selected" : "content: nothing is selected");
    WindowedTree w(100);
    TCountingTree& t = *w.tree;
    t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoScroll});
    t.TreeOptions()->SetSelectionOptions(simple ? TGVSelectionOptions{toMultiSelect, toSimpleDrawSelection}
                                                : TGVSelectionOptions{toMultiSelect});
    t.SetAutoScrollDelay(30000);
    t.SetAutoScrollInterval(30000);
    const int bottom = t.ClientHeight() - 5;
    // Right of every node's content (the plain tree's nodes have no text width); the mouse
    // makes its right edge 230.
    t.DoStateChange({TGroveTreeState::DrawSelecting});
    t.SetRubberBandRect(RECT{200, 10, 260, bottom});
    windriver::MouseMove(t.Handle(), {230, bottom});
    windriver::Pump();
    const std::uint32_t selectedBefore = t.SelectedCount();
    t.StartOrStopAutoScroll(230, bottom);
    ASSERT_EQ(t.ScrollDirections(), 8u);
    // Drops whatever is still waiting to be painted, so that the probe sees only what the scroll
    // step itself invalidates.
    ValidateRect(t.Handle(), nullptr);
    // The points lie inside the band (x 200 to 230), to its left, in the 20 pixel strip uncovered
    // at the bottom, and to its right. The last one, at x 280, is also outside the first band,
    // whose right edge was 260, so repainting the old place does not touch it.
    std::vector<POINT> probes{{215, 100}, {50, 100}, {50, t.ClientHeight() - 3}, {280, 100}};
    std::vector<bool> painted(probes.size(), false);
    t.OnPaintProbe = [&](HDC DC) {
      for (std::size_t i = 0; i < probes.size(); ++i)
        painted[i] = painted[i] || PtVisible(DC, probes[i].x, probes[i].y);
    };
    SendMessageW(t.Handle(), WM_TIMER, 4, 0);
    // Removed before the captures and the full repaint below, which would mark every point as
    // painted. It also refers to local variables that end before the window does. No pump comes
    // between, so the painting must happen within the tick.
    t.OnPaintProbe = nullptr;
    EXPECT_EQ(t.OffsetY(), -20);
    EXPECT_EQ(t.SelectedCount() != selectedBefore, simple);
    EXPECT_TRUE(painted[0]) << "inside the band";
    EXPECT_TRUE(painted[2]) << "the uncovered strip";
    EXPECT_EQ(painted[1], simple) << "left of the band";
    EXPECT_EQ(painted[3], simple) << "right of the band";
    // What was repainted gives the picture a full repaint gives.
    HBITMAP stepped = windriver::Capture(t.Handle());
    t.Invalidate();
    HBITMAP full = windriver::Capture(t.Handle());
    // Painting less must not leave remains: the partly repainted picture is compared with one
    // taken after the whole tree was invalidated.
    EXPECT_TRUE(SamePixels(stepped, full, t.Width(), t.Height()));
    DeleteObject(stepped);
    DeleteObject(full);
    t.DoStateChange({}, {TGroveTreeState::DrawSelecting});
  }
}

TEST(TreeComponent, TimersExpandTheDropTargetStartEditsEndSearchesAndStopOnFocusLoss) {
  WindowedTree w(3);
  TCountingTree& t = *w.tree;
  PGroveNode first = t.GetFirst();
  t.SetChildCount(first, 2);
  t.SetAnimationDuration(0);
  // Timer 1 works on the current drop target, so one has to be set before the message is sent.
  t.SetDropTarget(first, dmOnNode);
  SendMessageW(t.Handle(), WM_TIMER, 1, 0);
  EXPECT_TRUE(t.Expanded(first));
  t.SetDropTarget(nullptr, dmNowhere);
  SetTimer(t.Handle(), 2, 20, nullptr);
  // Waits for the first start but gives up after a minute, so a slow machine does not fail the
  // test. The unsigned difference of the tick counts stays right even when the counter wraps
  // around.
  for (DWORD t0 = GetTickCount(); t.EditStarts == 0 && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  // Four more periods of 20 ms: a timer that went on running would show up here as further edit
  // starts.
  windriver::PumpFor(80);
  EXPECT_EQ(t.EditStarts, 1);  // and only once: the timer stops itself
  t.DoStateChange({TGroveTreeState::IncrementalSearching});
  SendMessageW(t.Handle(), WM_TIMER, 7, 0);
  EXPECT_FALSE(t.HasState(TGroveTreeState::IncrementalSearching));
  // Focus loss and cancel mode stop the input timers.
  SetTimer(t.Handle(), 2, 30, nullptr);
  SendMessageW(t.Handle(), WM_KILLFOCUS, 0, 0);
  SetTimer(t.Handle(), 2, 30, nullptr);
  SendMessageW(t.Handle(), WM_CANCELMODE, 0, 0);
  // Three periods of 30 ms, long enough for a timer still alive to add to the count of 1.
  windriver::PumpFor(90);
  EXPECT_EQ(t.EditStarts, 1);
  // Setting isNone ends a search.
  t.SetIncrementalSearch(isAll);
  t.DoStateChange({TGroveTreeState::IncrementalSearching});
  t.SetIncrementalSearch(isNone);
  EXPECT_FALSE(t.HasState(TGroveTreeState::IncrementalSearching));
}

TEST(TreeComponent, ScalingFocusAndComponentMessages) {
  WindowedTree w(3);
  TCountingTree& t = *w.tree;
  t.ChangeScale(2, 1);  // toAutoChangeScale is off
  EXPECT_EQ(t.DefaultNodeHeight(), 18);
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoChangeScale});
  const int headerHeight = t.Header()->Height();
  t.ChangeScale(3, 2);
  // 18 x 3 / 2 = 27. The earlier call with 2 and 1 left no trace, otherwise this would be 54.
  EXPECT_EQ(t.DefaultNodeHeight(), 27);
  EXPECT_EQ(t.Header()->Height(), MulDiv(headerHeight, 3, 2));
  EXPECT_EQ(t.NodeHeight(t.GetFirst()), 18);  // existing rows keep theirs
  // Focus: not while the form is disabled or hidden.
  EXPECT_TRUE(t.CanFocus());
  w.form.SetEnabled(false);
  EXPECT_FALSE(t.CanFocus());
  // Enabled again before hiding, so that the second refusal comes from the hidden form alone.
  w.form.SetEnabled(true);
  w.form.Hide();
  EXPECT_FALSE(t.CanFocus());
  w.form.Show();
  // The private component query answers 1; a colour change rebuilds the buttons.
  EXPECT_EQ(t.Perform(CM_BASE + 2000, 0, 0), 1);
  t.SetColor(static_cast<TColor>(RGB(250, 240, 200)));
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap belongs to the tree, so it is only lent to this context and selected out again
  // below, not deleted. The point (2, 2) lies within the button's frame, and with the default fill
  // mode fmTreeColor the inside takes the colour of the tree.
  HGDIOBJ old = SelectObject(dc, t.ButtonBitmap(true));
  EXPECT_EQ(GetPixel(dc, 2, 2) & 0xFFFFFF, RGB(250, 240, 200));
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST(TreeComponent, EventsGiveTheirDefaultsWithoutHandlersAndAskThemOtherwise) {
  // The using declarations make the protected event methods callable from the test; nothing is
  // overridden, so the tree's own defaults are what is tested.
  struct TOpen : TTestTree {
    using TBaseGroveTree::DoChecking;
    using TBaseGroveTree::DoFocusChanging;
    using TBaseGroveTree::DoGetCellIsEmpty;
    using TBaseGroveTree::DoGetHelpContext;
    using TBaseGroveTree::DoGetPopupMenu;
    using TBaseGroveTree::DoIncrementalSearch;
    using TBaseGroveTree::DoKeyAction;
  } t;
  PGroveNode n = t.AddChild(nullptr);
  TCheckState state = csCheckedNormal;
  WORD key = 'A';
  TShiftState shift;
  EXPECT_TRUE(t.DoChecking(n, state));
  EXPECT_TRUE(t.DoFocusChanging(nullptr, n, -1, 0));
  EXPECT_TRUE(t.DoGetCellIsEmpty(n, 0));
  EXPECT_EQ(t.DoGetHelpContext(n, 0), 0);
  EXPECT_EQ(t.DoGetPopupMenu(n, 0, POINT{1, 1}), nullptr);
  EXPECT_EQ(t.DoIncrementalSearch(n, u"a"), 0);
  EXPECT_TRUE(t.DoKeyAction(key, shift));
  t.OnChecking = [](TBaseGroveTree*, PGroveNode, TCheckState& New, bool& Allowed) { Allowed = New != csMixedNormal; };
  t.OnFocusChanging = [](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex, TColumnIndex, bool& Allowed) {
    Allowed = false;
  };
  t.OnGetCellIsEmpty = [](TBaseGroveTree*, PGroveNode, TColumnIndex Column, bool& Empty) { Empty = Column == 2; };
  t.OnGetHelpContext = [](TBaseGroveTree*, PGroveNode, TColumnIndex, int& Context) { Context = 77; };
  t.OnIncrementalSearch = [](TBaseGroveTree*, PGroveNode, const std::u16string& Text, int& Result) {
    Result = static_cast<int>(Text.size());
  };
  // The key is passed by reference, so a handler can replace it as well as stop the default
  // action. Both must reach the caller: the result is false and key holds 'B'.
  t.OnKeyAction = [](TBaseGroveTree*, WORD& Code, TShiftState&, bool& DoDefault) {
    Code = 'B';
    DoDefault = false;
  };
  state = csMixedNormal;
  EXPECT_FALSE(t.DoChecking(n, state));
  state = csCheckedNormal;
  EXPECT_TRUE(t.DoChecking(n, state));
  EXPECT_FALSE(t.DoFocusChanging(nullptr, n, -1, 0));
  EXPECT_FALSE(t.DoGetCellIsEmpty(n, 0));
  EXPECT_TRUE(t.DoGetCellIsEmpty(n, 2));
  EXPECT_EQ(t.DoGetHelpContext(n, 0), 77);
  EXPECT_EQ(t.DoIncrementalSearch(n, u"abc"), 3);
  EXPECT_FALSE(t.DoKeyAction(key, shift));
  EXPECT_EQ(key, 'B');
  // Under toReadOnly the check change is refused and the handler never asked.
  int asked = 0;
  // This handler never changes Allowed, so the refusal below can come only from toReadOnly.
  t.OnChecking = [&](TBaseGroveTree*, PGroveNode, TCheckState&, bool&) { ++asked; };
  t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  EXPECT_FALSE(t.DoChecking(n, state));
  EXPECT_EQ(asked, 0);
}

TEST(TreeComponent, ABitmapBackgroundRepaintsTheWholeClientAreaAndMovesChildren) {
  for (int withPicture = 0; withPicture < 2; ++withPicture) {
    WindowedTree w(100);
    TCountingTree& t = *w.tree;
    // The form owns the edit while the tree is its parent: it is freed with the form but moves
    // with the tree's content.
    auto* child = new TEdit(&w.form);
    child->SetParent(&t);
    child->SetBounds(20, 60, 80, 20);
    if (withPicture) {
      t.Background()->Bitmap()->SetSize(8, 8);
      t.TreeOptions()->SetPaintOptions(t.TreeOptions()->PaintOptions() + TGVPaintOptions{toShowBackground});
    }
    windriver::Pump();
    RECT update;
    ASSERT_FALSE(GetUpdateRect(t.Handle(), &update, FALSE));
    // Two rows of 18. The edit must end up at 60 - 36 = 24 in both passes, although it gets there
    // in different ways.
    t.SetOffsetY(-36);
    ASSERT_TRUE(GetUpdateRect(t.Handle(), &update, FALSE));
    if (withPicture) {
      // Everything is painted anew and the child moved with the rows by hand.
      EXPECT_EQ(update.top, 0);
      EXPECT_EQ(update.bottom, t.ClientHeight());
      EXPECT_EQ(child->Top(), 60 - 36);
    } else {
      // Blitted: the top rows keep their pixels, the uncovered strip at the bottom waits for
      // paint; the child moved with the blit.
      HRGN region = CreateRectRgn(0, 0, 0, 0);
      GetUpdateRgn(t.Handle(), region, FALSE);
      // x 150 lies to the right of the edit, which ends at 100, so moving the child cannot affect
      // the two points. The strip uncovered at the bottom is 36 pixels high, and the second point
      // lies 10 above the lower edge.
      EXPECT_FALSE(PtInRegion(region, 150, 5));
      EXPECT_TRUE(PtInRegion(region, 150, t.ClientHeight() - 10));
      DeleteObject(region);
      EXPECT_EQ(child->Top(), 60 - 36);
    }
  }
}

TEST(TreeComponent, WithoutColumnsTheHorizontalRangeIsTheWidestRowOnScreen) {
  struct TWide : TCountingTree {
    PGroveNode WideOne = nullptr;
    int DoGetNodeWidth(PGroveNode Node, TColumnIndex, TCanvas*) override { return Node == WideOne ? 500 : 30; }
  };
  TForm form{nullptr};
  form.SetBounds(40, 40, 420, 320);
  auto* t = new TWide;
  // The tree is created without an owner, so it is handed to the form here, which then frees it.
  form.InsertComponent(t);
  t->SetParent(&form);
  t->SetBounds(10, 10, 300, 200);
  t->SetBorderStyle(bsNone);
  t->SetRootNodeCount(50);
  PGroveNode second = t->GetNextSibling(t->GetFirst());
  t->SetChildCount(second, 1);
  t->SetExpanded(second, true);
  t->WideOne = t->GetFirstChild(second);  // level 1 with the root shown: indent 2 x 18
  form.Show();
  windriver::Pump();
  t->UpdateScrollBars(true);
  // Two indents of 18, the node width of 500 and a margin of 4 on either side give 544.
  EXPECT_EQ(t->RangeX(), 2 * 18 + 500 + 2 * 4);
  // A row off screen does not count.
  t->SetOffsetY(-18 * 10);
  t->UpdateScrollBars(true);
  EXPECT_EQ(t->RangeX(), 18 + 30 + 2 * 4);
}
