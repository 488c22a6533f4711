// The splitter driven through windriver: drag limits, the ghost bar, live dragging,
// which pane keeps its size on resize, restoring the user's size, the hot spot, the
// bar's width rules and its painted look.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/DkSplit.h"

namespace dk_split_test {

struct SplitForm {
  SplitForm() {
    form = new TForm(owner.get());
    form->SetBounds(40, 40, 420, 260);
    split = new TDkSplitter(form);
    split->SetBounds(10, 10, 300, 150);
    split->SetParent(form);
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  // Drags the bar from its middle by Delta along its axis.
  void DragBar(int Delta) {
    const RECT b = split->BarRect();
    const POINT from{(b.left + b.right) / 2, b.top + 5};
    windriver::Drag(split->Handle(), from, POINT{from.x + Delta, from.y});
    windriver::Pump();
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  TDkSplitter* split;
};

TEST(DkSplitter, DragStopsAtTheFarLimitAndTheGhostBarLeavesNoTrace) {
  SplitForm f;
  f.split->SetMarginMax(20);
  f.Show();
  EXPECT_EQ(f.split->Position(), 100);
  const std::string before = testing::TempDir() + "dk_split_before.png";
  const std::string after = testing::TempDir() + "dk_split_after.png";
  ASSERT_TRUE(windriver::SaveScreenPng(before));
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // While the button is down the ghost bar shows on the screen.
  const std::string during = testing::TempDir() + "dk_split_during.png";
  const POINT grab{102, 20};
  windriver::MouseMove(f.split->Handle(), grab);
  windriver::MouseDown(f.split->Handle(), grab);
  windriver::MouseMove(f.split->Handle(), POINT{150, 20}, MK_LBUTTON);
  windriver::Pump();
  ASSERT_TRUE(windriver::SaveScreenPng(during));
  EXPECT_NE(read(before), read(during));
  EXPECT_EQ(f.split->Position(), 100);  // the panes wait for the release
  windriver::MouseUp(f.split->Handle(), POINT{150, 20});
  windriver::Pump();
  EXPECT_EQ(f.split->Position(), 148);
  f.DragBar(400);
  EXPECT_EQ(f.split->Position(), 300 - 20 - 4 - 0);  // Size - MarginMax - SplitterWidth - 2 x FrameInset
  EXPECT_EQ(f.split->Pane(1)->Width(), f.split->Position());
  EXPECT_EQ(f.split->Pane(2)->Left(), f.split->Position() + 4);
  f.DragBar(-400);
  EXPECT_EQ(f.split->Position(), 0);
  f.split->SetPosition(100);
  windriver::Pump();
  ASSERT_TRUE(windriver::SaveScreenPng(after));
  EXPECT_EQ(read(before), read(after));
  // A grooved bar stops 4 pixels earlier.
  f.split->SetSplitterStyle(ssGroove);
  EXPECT_EQ(f.split->SplitterWidth(), 6);
  f.DragBar(400);
  EXPECT_EQ(f.split->Position(), 300 - 20 - 6 - 4);
}

// The ghost bar is an inverting write on the screen: a picture of the screen taken
// straight after the press or the move, before any message or repaint runs, shows it,
// and one taken straight after the release does not.
TEST(DkSplitter, TheScreenShowsTheGhostBarAtOnceAndNotAfterTheRelease) {
  SplitForm f;
  f.Show();
  const HWND h = f.split->Handle();
  const POINT origin = f.split->ClientToScreen(POINT{0, 0});
  const COLORREF face = ColorToRGB(clBtnFace), inverted = face ^ 0xFFFFFF;
  enum Look { Plain, Ghost, Other };
  // What the screen shows over the bar's place at Pos.
  auto look = [&](HBITMAP Shot, int Pos) {
    bool plain = true, ghost = true;
    for (int y = origin.y; y < origin.y + f.split->Height(); ++y)
      for (int x = origin.x + Pos; x < origin.x + Pos + f.split->SplitterWidth(); ++x) {
        const COLORREF c = goldens::PixelOf(Shot, x, y);
        plain = plain && c == face;
        ghost = ghost && c == ((x + y) % 2 == 0 ? inverted : face);  // the pattern's white squares invert
      }
    return ghost ? Ghost : plain ? Plain : Other;
  };
  std::vector<HBITMAP> shots;  // after the press, the move and the release
  auto shoot = [&shots] {
    const std::string path = testing::TempDir() + "dk_split_shot" + std::to_string(shots.size()) + ".png";
    EXPECT_TRUE(windriver::SaveScreenPng(path));
    shots.push_back(LoadBitmapFromImageFile(path));
  };
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(102, 20));
  shoot();
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 20));
  shoot();
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 20));
  shoot();
  EXPECT_EQ(f.split->Position(), 148);
  struct Case {
    const char* when;
    int shot, pos;
    Look expected;
  };
  const Case cases[] = {{"pressed", 0, 100, Ghost}, {"pressed", 0, 148, Plain},  {"moved", 1, 100, Plain},
                        {"moved", 1, 148, Ghost},   {"released", 2, 100, Plain}, {"released", 2, 148, Plain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.when) + ", bar at " + std::to_string(c.pos));
    EXPECT_EQ(look(shots[c.shot], c.pos), c.expected);
  }
  for (HBITMAP b : shots) DeleteObject(b);
}

TEST(DkSplitter, RealTimeDragMovesThePanesWhileDragging) {
  SplitForm f;
  f.split->RealTimeDrag = true;
  int changes = 0;
  f.split->OnChange = [&](TObject*) { ++changes; };
  f.Show();
  const RECT b = f.split->BarRect();
  const POINT from{(b.left + b.right) / 2, 20};
  windriver::MouseMove(f.split->Handle(), from);
  windriver::MouseDown(f.split->Handle(), from);
  windriver::MouseMove(f.split->Handle(), POINT{from.x + 30, 20}, MK_LBUTTON);
  windriver::Pump();
  EXPECT_EQ(f.split->Position(), 130);  // before the release
  EXPECT_EQ(f.split->Pane(1)->Width(), 130);
  windriver::MouseUp(f.split->Handle(), POINT{from.x + 30, 20});
  windriver::Pump();
  EXPECT_EQ(f.split->Position(), 130);
  EXPECT_GE(changes, 1);
  // A refusing OnChanging keeps everything.
  f.split->OnChanging = [](TObject*, int, bool& allow) { allow = false; };
  f.DragBar(20);
  EXPECT_EQ(f.split->Position(), 130);
}

TEST(DkSplitter, ResizeKeepsTheFixedPaneOrThePercentage) {
  SplitForm f;
  f.Show();
  f.split->SetFixedPane(fpLowerRight);
  f.split->SetBounds(10, 10, 340, 150);
  EXPECT_EQ(f.split->Size() - f.split->Position(), 200);  // the right pane kept its size
  f.split->SetFixedPane(fpUpperLeft);
  f.split->SetUsePercent(true);
  f.split->SetPercent(25);
  EXPECT_EQ(f.split->Position(), 84);  // 25 % of 340 - 2 = 84.5: the half goes to even
  f.split->SetBounds(10, 10, 402, 150);
  EXPECT_EQ(f.split->Position(), 100);  // 25 % of 400
  EXPECT_EQ(f.split->Percent(), 25);
}

TEST(DkSplitter, ShrinkingAndEnlargingBringsBackTheUsersSize) {
  SplitForm f;
  f.Show();
  f.split->MoveTo(200);
  f.split->SetBounds(10, 10, 150, 150);
  EXPECT_EQ(f.split->Position(), 150 - 4);
  f.split->SetBounds(10, 10, 300, 150);
  EXPECT_EQ(f.split->Position(), 200);
}

TEST(DkSplitter, HotSpotCollapsesRestoresAndADragForgetsIt) {
  SplitForm f;
  f.split->SetHotSpotVisible(true);
  EXPECT_EQ(f.split->SplitterWidth(), 7);
  f.split->SetMarginMin(30);
  int hotClicks = 0;
  f.split->OnHotSpotClick = [&](TObject*) { ++hotClicks; };
  f.Show();
  auto clickHotSpot = [&] {
    const RECT h = f.split->HotSpotRect();
    const POINT p{(h.left + h.right) / 2, (h.top + h.bottom) / 2};
    windriver::Click(f.split->Handle(), p);
    windriver::Pump();
  };
  clickHotSpot();
  EXPECT_TRUE(f.split->HotSpotClosed());
  EXPECT_EQ(f.split->Position(), 0);  // past the near margin
  clickHotSpot();
  EXPECT_FALSE(f.split->HotSpotClosed());
  EXPECT_EQ(f.split->Position(), 100);
  EXPECT_EQ(hotClicks, 2);
  clickHotSpot();
  f.DragBar(60);
  EXPECT_FALSE(f.split->HotSpotClosed());
  EXPECT_EQ(f.split->Position(), 60);
  // Collapsing the right pane goes to the far end.
  f.split->SetHotSpotDirection(hsdMax);
  clickHotSpot();
  EXPECT_EQ(f.split->Position(), 300 - 7);
  // A later width of 6 stays 6.
  f.split->SetSplitterWidth(6);
  EXPECT_EQ(f.split->SplitterWidth(), 6);
}

TEST(DkSplitter, PercentSwitchesUsePercentOnOnlyAtRunTime) {
  SplitForm f;
  f.Show();
  f.split->SetPercent(40);
  EXPECT_TRUE(f.split->UsePercent());
  // As the form reader sees it.
  struct TReadSplitter : TDkSplitter {
    using TComponent::SetLoading;
    using TDkSplitter::TDkSplitter;
  };
  TReadSplitter g(nullptr);
  g.SetLoading(true);
  g.SetPercent(40);
  EXPECT_FALSE(g.UsePercent());
  EXPECT_EQ(g.Percent(), 40);
}

TEST(DkSplitter, HotSpotDotsFollowTheLengthFormula) {
  // N = (length - 32) div 5, truncating toward zero, gives N + 1 pairs and none when
  // negative: 27 shows none, 28 already one pair.
  struct Case {
    int length, pairs;
  } cases[] = {{26, 0}, {27, 0}, {28, 1}, {31, 1}, {32, 1}, {36, 1}, {37, 2}, {60, 6}};
  for (const Case& c : cases) EXPECT_EQ(TDkSplitter::HotSpotDotPairs(c.length), c.pairs) << c.length;
}

TEST(DkSplitter, MainWindowSetGolden) {
  SplitForm f;
  f.split->SetBounds(10, 10, 240, 120);
  f.split->SetSplitterWidth(6);
  f.split->SetHotSpotVisible(true);
  f.split->SetSplitterWidth(6);
  f.split->UpperLeft()->SetColor(clWindow);
  f.split->LowerRight()->SetColor(RGB(230, 230, 255));
  f.split->Pane(1)->SetCaption("Folders");
  f.split->Pane(2)->SetCaption("Files");
  f.Show();
  f.split->MoveTo(80);
  f.split->Repaint();
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.split->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "dk_splitter_main", 8, 40));
  DeleteObject(shot);
}

// The panes' dock events reach the splitter's UL and LR events with the splitter as
// Sender; a pane that is a dock site takes presses itself.
TEST(DkSplitter, PaneDockEventsComeFromTheSplitter) {
  SplitForm f;
  f.split->UpperLeft()->SetDockSite(true);
  f.split->LowerRight()->SetDockSite(true);
  f.Show();
  auto* ctl = new TPanel(f.form);
  ctl->SetBounds(0, 0, 40, 30);
  std::vector<std::string> seen;
  bool allowUndock = false;
  const auto from = [&](TObject* Sender, const char* what) {
    seen.push_back(std::string(what) + (Sender == f.split ? "" : "?"));
  };
  f.split->OnULDockDrop = [&](TObject* S, TDragDockObject* Source, int, int) {
    from(S, Source->Control == ctl ? "UL drop" : "UL drop of what");
  };
  f.split->OnLRDockDrop = [&](TObject* S, TDragDockObject*, int, int) { from(S, "LR drop"); };
  f.split->OnULUnDock = [&](TObject* S, TControl*, TWinControl* target, bool& Allow) {
    from(S, target == f.split->Pane(2) ? "UL undock" : "UL undock elsewhere");
    Allow = allowUndock;
  };
  f.split->OnLRGetSiteInfo = [&](TObject* S, TControl*, RECT&, POINT, bool& CanDock) {
    from(S, "LR site info");
    CanDock = false;
  };
  f.split->OnULDockOver = [&](TObject* S, TDragDockObject*, int, int, TDragState, bool&) { from(S, "UL over"); };
  EXPECT_TRUE(ctl->ManualDock(f.split->Pane(1)));
  EXPECT_EQ(ctl->Parent(), f.split->Pane(1));
  // A refused undock keeps the control where it is.
  EXPECT_FALSE(ctl->ManualDock(f.split->Pane(2)));
  EXPECT_EQ(ctl->Parent(), f.split->Pane(1));
  allowUndock = true;
  EXPECT_TRUE(ctl->ManualDock(f.split->Pane(2)));
  EXPECT_EQ(ctl->Parent(), f.split->Pane(2));
  RECT influence{};
  bool canDock = true;
  f.split->Pane(2)->GetSiteInfo(ctl, influence, POINT{}, canDock);
  EXPECT_FALSE(canDock);
  TDragDockObject over;
  bool accept = true;
  f.split->Pane(1)->DockOver(over, 5, 5, dsDragMove, accept);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"UL drop", "UL undock", "UL undock", "LR drop", "LR site info", "UL over"}));
  // Dock sites answer hit tests; other panes let presses through to the splitter.
  EXPECT_NE(SendMessage(f.split->Pane(1)->Handle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  f.split->UpperLeft()->SetDockSite(false);
  EXPECT_EQ(SendMessage(f.split->Pane(1)->Handle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

}  // namespace dk_split_test

namespace dk_split_stream_test {

struct StreamForm {
  StreamForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Main");
    split = new TDkSplitter(form.get());
    split->SetName("Split");
    split->SetParent(form.get());
    tree = new TCustomControl(form.get());
    tree->SetName("Tree");
    tree->SetParent(form.get());
    list = new TCustomControl(form.get());
    list->SetName("List");
    list->SetParent(form.get());
  }
  // Writes the form into M and gives back the bytes written.
  std::string Write(TMemoryStream& M) const {
    {
      TWriter w(M);
      w.WriteRootComponent(form.get());
    }
    return std::string(static_cast<const char*>(M.Memory()), static_cast<std::size_t>(M.Size()));
  }
  std::unique_ptr<TForm> form;
  TDkSplitter* split;
  TCustomControl* tree;
  TCustomControl* list;
};

TEST(DkSplitter, ExtraPropertiesRoundTripAndLoadedFillsThePanes) {
  StreamForm source;
  source.tree->SetParent(source.split->Pane(1));
  source.list->SetParent(source.split->Pane(2));
  // Owned elsewhere: named in the list, not written, so the reader finds no such name.
  TComponent elsewhere(nullptr);
  auto* stray = new TCustomControl(&elsewhere);
  stray->SetName("Stray");
  stray->SetParent(source.split->Pane(2));
  source.split->SetHotSpotVisible(true);
  source.split->MoveTo(70);
  // Collapse through the hot spot so the closed state is what is stored.
  source.form->Show();
  windriver::Pump();
  const RECT h = source.split->HotSpotRect();
  windriver::Click(source.split->Handle(), POINT{(h.left + h.right) / 2, (h.top + h.bottom) / 2});
  windriver::Pump();
  ASSERT_TRUE(source.split->HotSpotClosed());
  TMemoryStream m;
  source.Write(m);
  stray->SetParent(nullptr);
  m.SetPosition(0);
  StreamForm back;
  {
    TReader r(m);
    r.ReadRootComponent(back.form.get());
  }
  EXPECT_TRUE(back.split->HotSpotClosed());
  EXPECT_TRUE(back.split->HotSpotVisible());
  EXPECT_EQ(back.split->Position(), 0);
  EXPECT_EQ(back.split->HotSpotPosition(), 70);
  EXPECT_EQ(back.split->ControlNames(1)->Count(), 1);
  EXPECT_EQ(back.split->ControlNames(2)->Count(), 2);  // "List" and "Stray"
  EXPECT_EQ(back.tree->Parent(), back.split->Pane(1));
  EXPECT_EQ(back.list->Parent(), back.split->Pane(2));
  const RECT bar = back.split->BarRect(), sourceBar = source.split->BarRect();
  EXPECT_TRUE(EqualRect(&bar, &sourceBar));
  // A splitter without the closed state stores neither value.
  source.split->SetHotSpotVisible(false);
  TMemoryStream again;
  const std::string bytes = source.Write(again);
  EXPECT_EQ(bytes.find("HotSpotClosed"), std::string::npos);
  EXPECT_EQ(bytes.find("HotSpotPosition"), std::string::npos);
  EXPECT_NE(bytes.find("UpperLeftControls"), std::string::npos);
}

TEST(DkSplitter, PaneDataRoundTripsThroughTheFormStream) {
  StreamForm source;
  TDkPaneData* ul = source.split->UpperLeft();
  ul->SetColor(clYellow);
  ul->SetBorderOuter(fsLowered);
  ul->SetBorderInner(fsFlat);
  ul->SetBorderWidth(3);
  ul->SetBorderColor(clRed);
  ul->SetDockSite(true);
  ul->SetShowDockClientCaptions(false);
  source.split->LowerRight()->SetVisible(false);
  TMemoryStream m;
  const std::string bytes = source.Write(m);
  EXPECT_NE(bytes.find("UpperLeft.Color"), std::string::npos);
  EXPECT_NE(bytes.find("LowerRight.Visible"), std::string::npos);
  m.SetPosition(0);
  StreamForm back;
  {
    TReader r(m);
    r.ReadRootComponent(back.form.get());
  }
  TDkSplitterPane* p1 = back.split->Pane(1);
  EXPECT_EQ(p1->Color(), clYellow);
  EXPECT_EQ(p1->BorderOuter(), fsLowered);
  EXPECT_EQ(p1->BorderInner(), fsFlat);
  EXPECT_EQ(p1->BorderWidth(), 3);
  EXPECT_EQ(p1->BorderColor(), clRed);
  EXPECT_TRUE(p1->DockSite);
  EXPECT_FALSE(p1->ShowDockClientCaptions);
  EXPECT_FALSE(back.split->Pane(2)->Visible());
  // Only the upper pane is visible after loading, so it fills the splitter.
  EXPECT_EQ(p1->Width(), back.split->ClientWidth());
  // The lower pane kept its own defaults.
  EXPECT_TRUE(back.split->Pane(2)->ShowDockClientCaptions);
  EXPECT_FALSE(back.split->Pane(2)->DockSite);
  // Assigning one view to the other copies every published value.
  back.split->SetLowerRight(back.split->UpperLeft());
  EXPECT_EQ(back.split->Pane(2)->Color(), clYellow);
  EXPECT_EQ(back.split->Pane(2)->BorderWidth(), 3);
  EXPECT_TRUE(back.split->Pane(2)->Visible());
}

// Lets a test run Loaded and act while the splitter is inside it.
class TProbeSplitter : public TDkSplitter {
public:
  using TDkSplitter::TDkSplitter;
  std::function<void()> DuringLoaded;
  bool InLoaded = false;
  void LayoutPanes() override {
    TDkSplitter::LayoutPanes();
    if (InLoaded && DuringLoaded) DuringLoaded();
  }
  void RunLoaded() { Loaded(); }

protected:
  void Loaded() override {
    InLoaded = true;
    TDkSplitter::Loaded();
    InLoaded = false;
  }
};

TEST(DkSplitter, LoadedKeepsTheFormsActiveControlInItsNewPane) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* split = new TProbeSplitter(form.get());
  split->SetBounds(0, 0, 200, 100);
  split->SetParent(form.get());
  // As a form reader leaves it: the control under the splitter, named for a pane.
  auto* list = new TCustomControl(form.get());
  list->SetName("List");
  list->SetParent(split);
  split->ControlNames(2)->Add("List");
  form->Show();
  windriver::Pump();
  form->SetActiveControl(list);
  split->RunLoaded();
  EXPECT_EQ(list->Parent(), split->Pane(2));
  EXPECT_EQ(form->ActiveControl(), list);
}

TEST(DkSplitter, NoSplitterRealignsWhileAnotherIsInItsLoaded) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* loading = new TProbeSplitter(form.get());
  loading->SetParent(form.get());
  auto* other = new TDkSplitter(form.get());
  other->SetBounds(0, 0, 200, 100);
  other->SetParent(form.get());
  auto* filler = new TCustomControl(form.get());
  filler->SetParent(other);
  filler->SetAlign(alClient);
  const RECT aligned = filler->BoundsRect();
  int seen = -1;
  loading->DuringLoaded = [&] {
    filler->SetBounds(1, 1, 5, 5);
    other->Realign();
    seen = filler->Width();
  };
  loading->RunLoaded();
  EXPECT_EQ(seen, 5);  // left alone during the other's Loaded
  loading->DuringLoaded = nullptr;
  other->Realign();
  const RECT after = filler->BoundsRect();
  EXPECT_TRUE(EqualRect(&after, &aligned));
}

}  // namespace dk_split_stream_test
