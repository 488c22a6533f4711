// The control core: windows made when first needed and made again with their
// children, alignment, the notifications between controls, and real input through
// the offscreen platform into a self-drawn control and a graphic control on a form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

using V = std::vector<std::string>;

// Exercises the control framework with two small self-drawn classes, one with a window and one
// without, on a form that the fixture builds and destroys around each test. The controls write the
// notifications named by CmName into a shared log, while mouse and key handlers write into
// separate lists, so tests can compare exact orders. Input goes through windriver to a window
// handle and is processed by Pump; after that, colours are read from a capture of the form. Most
// controls are owned by the form, which frees them when the fixture resets it.
std::string CmName(UINT msg) {
  switch (msg) {
    case CM_COLORCHANGED: return "CM_COLORCHANGED";
    case CM_PARENTCOLORCHANGED: return "CM_PARENTCOLORCHANGED";
    case CM_FONTCHANGED: return "CM_FONTCHANGED";
    case CM_PARENTFONTCHANGED: return "CM_PARENTFONTCHANGED";
    case CM_TEXTCHANGED: return "CM_TEXTCHANGED";
    case CM_ENABLEDCHANGED: return "CM_ENABLEDCHANGED";
    case CM_VISIBLECHANGED: return "CM_VISIBLECHANGED";
    case CM_SHOWINGCHANGED: return "CM_SHOWINGCHANGED";
    case CM_MOUSEENTER: return "CM_MOUSEENTER";
    case CM_MOUSELEAVE: return "CM_MOUSELEAVE";
    case CM_ENTER: return "CM_ENTER";
    case CM_EXIT: return "CM_EXIT";
    case CM_RECREATEWND: return "CM_RECREATEWND";
    case CM_CONTROLLISTCHANGE: return "CM_CONTROLLISTCHANGE";
    case CM_SHOWHINTCHANGED: return "CM_SHOWHINTCHANGED";
    case CM_PARENTSHOWHINTCHANGED: return "CM_PARENTSHOWHINTCHANGED";
    default: return {};
  }
}

// Logs the framework notifications it receives, and paints its colour with a red
// mark where it was pressed.
class TProbe : public TCustomControl {
public:
  explicit TProbe(TComponent* AOwner, V* ALog = nullptr) : TCustomControl(AOwner), log(ALog) {}
  std::string ClassName() const override { return "TProbe"; }
  void WndProc(TMessage& m) override {
    std::string n = CmName(m.Msg);
    // Messages that CmName does not know give an empty name and are left out. Logging comes before
    // the base class handles the message, so a parent's entry stands ahead of those its handling
    // causes in the children.
    if (log && !n.empty()) log->push_back(Name() + ":" + n);
    TCustomControl::WndProc(m);
  }
  // Borrowed, and null when a test needs no log; it must outlive the control, which may still be
  // notified while it is destroyed.
  V* log;
  TColor fill = clWhite;
  std::vector<POINT> marks;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
    Canvas()->Brush()->SetColor(clRed);
    // RECT excludes its right and bottom edges, so each mark is 5 by 5 pixels centred on the
    // press: x = 30 paints 28 to 32.
    for (POINT p : marks) Canvas()->FillRect(RECT{p.x - 2, p.y - 2, p.x + 3, p.y + 3});
  }
};

class TShape : public TGraphicControl {
public:
  explicit TShape(TComponent* AOwner, V* ALog = nullptr) : TGraphicControl(AOwner), log(ALog) {}
  std::string ClassName() const override { return "TShape"; }
  void WndProc(TMessage& m) override {
    // The same logging as in TProbe, repeated because the two classes have different bases.
    std::string n = CmName(m.Msg);
    if (log && !n.empty()) log->push_back(Name() + ":" + n);
    TGraphicControl::WndProc(m);
  }
  V* log;
  TColor fill = clBlue;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
  }
};

// The colour of a client point of a control in a picture of its form.
COLORREF PixelAt(TCustomForm* form, TControl* ctl, POINT p) {
  // The capture has its origin at the window's outer corner, not at the client area. The client
  // point is therefore turned into a screen point first and the window's corner taken off: screen
  // (150,160) with the corner at (100,100) is read at (50,60).
  HBITMAP shot = windriver::Capture(form->Handle());
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  POINT s = ctl->ClientToScreen(p);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  COLORREF c = GetPixel(dc, s.x - wr.left, s.y - wr.top);
  // The bitmap has to be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  return c;
}

// Gives each test a hidden form of its own at a known place. No window is asked for here, so a
// test can watch the first one being made.
class Controls : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Form");
    form->SetBounds(100, 100, 320, 240);
  }
  void TearDown() override {
    // The form goes first, while the log its controls point to is still alive; Pump then handles
    // the messages left over from that.
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  V log;
};

TEST_F(Controls, WindowsAreMadeWhenFirstNeededAndKnowTheirControl) {
  auto* panel = new TProbe(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 10, 100, 80);
  auto* inner = new TProbe(form.get());
  inner->SetParent(panel);
  EXPECT_FALSE(form->HandleAllocated());
  // Neither setting a parent nor setting bounds may create a window, since the first Handle call
  // below is what should do it.
  EXPECT_FALSE(inner->HandleAllocated());

  // A child's window needs its parents' windows first.
  HWND h = inner->Handle();
  ASSERT_TRUE(h);
  EXPECT_TRUE(form->HandleAllocated());
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(GetParent(h), panel->Handle());
  EXPECT_EQ(FindControl(h), inner);
  char cls[32];
  GetClassNameA(h, cls, sizeof cls);
  // The window class is registered under the name that ClassName returns.
  EXPECT_STREQ(cls, "TProbe");
  // Not shown: the form is hidden, so nothing is visible yet.
  EXPECT_FALSE(IsWindowVisible(h));

  form->Show();
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(panel->Showing());

  // A control without a parent window cannot have one.
  TProbe orphan(nullptr);
  // The name is set because the exception text quotes it.
  orphan.SetName("Orphan");
  try {
    orphan.Handle();
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Control 'Orphan' has no parent window");
  }
}

TEST_F(Controls, RecreatedWindowKeepsChildrenTextBoundsAndFocus) {
  auto* panel = new TProbe(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 20, 150, 100);
  panel->SetCaption("Panel text");
  panel->SetTabStop(true);
  auto* a = new TProbe(form.get());
  a->SetParent(panel);
  a->SetBounds(5, 5, 40, 30);
  a->SetTabStop(true);
  auto* shape = new TShape(form.get());
  shape->SetParent(panel);
  shape->SetBounds(60, 5, 30, 30);
  form->Show();
  windriver::Pump();
  a->SetFocus();
  ASSERT_TRUE(a->Focused());

  // The old handles are kept because Handle returns the new windows after the recreation.
  HWND oldPanel = panel->Handle(), oldA = a->Handle();
  // The text is written to the window itself, past SetCaption. Recreation has to read it back
  // before the old window goes, or the caption would still be "Panel text".
  SetWindowTextW(oldPanel, u"Typed into the window");
  panel->RecreateWnd();
  windriver::Pump();

  EXPECT_NE(panel->Handle(), oldPanel);
  EXPECT_FALSE(IsWindow(oldPanel));
  // Destroying the panel's window destroys the windows inside it, so the child needs a new one as
  // well.
  EXPECT_FALSE(IsWindow(oldA));
  EXPECT_EQ(panel->Caption(), "Typed into the window");
  // Asked before Handle is called, because Handle would make a missing window itself and hide that
  // the recreation had not done so.
  ASSERT_TRUE(a->HandleAllocated());
  EXPECT_EQ(GetParent(a->Handle()), panel->Handle());
  EXPECT_TRUE(IsWindowVisible(a->Handle()));
  RECT r;
  GetWindowRect(panel->Handle(), &r);
  // The panel's bounds are relative to the form's client area, so the expected corner is converted
  // to the screen before comparing it with the window's rectangle.
  POINT o = form->ClientToScreen(POINT{10, 20});
  EXPECT_EQ(r.left, o.x);
  EXPECT_EQ(r.top, o.y);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(panel->ControlCount(), 2);
  // The graphic child still paints on the new window.
  shape->fill = clLime;
  shape->Invalidate();
  EXPECT_EQ(PixelAt(form.get(), shape, POINT{10, 10}), RGB(0, 255, 0));
}

// One aligned control: size is used for both width and height before aligning, and expected is
// left, top, right, bottom in the form's client area.
struct AlignCase {
  TAlign align;
  int size;
  RECT expected;
};

TEST_F(Controls, AlignmentFillsTheClientAreaSideBySide) {
  // Without a border the client area is the full 200 by 100 that the expected rectangles assume.
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 200, 100);
  // Placed in this order, each takes its side of what the earlier ones left.
  const AlignCase cases[] = {
      {alTop, 20, {0, 0, 200, 20}},      {alBottom, 10, {0, 90, 200, 100}}, {alLeft, 30, {0, 20, 30, 90}},
      {alRight, 40, {160, 20, 200, 90}}, {alClient, 0, {30, 20, 160, 90}},
  };
  std::vector<TProbe*> made;
  for (const auto& c : cases) {
    auto* p = new TProbe(form.get());
    p->SetBounds(0, 0, c.size, c.size);
    p->SetParent(form.get());
    // Aligning keeps one dimension and stretches the other: the top control stays 20 high and
    // becomes 200 wide. Top and bottom leave y 20 to 90, left and right then leave x 30 to 160,
    // and the client control takes that rest.
    p->SetAlign(c.align);
    made.push_back(p);
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    RECT b = made[i]->BoundsRect();
    EXPECT_TRUE(EqualRect(&b, &cases[i].expected))
        << i << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
  }
  // A second top control placed below the first stays below it; hiding the first lets
  // the second move up; the parent's new size lays everything out again.
  auto* top2 = new TProbe(form.get());
  // Its top of 50 puts it after the first top control at 0. It lands at 20, is 15 high, and so
  // pushes the client control down to 35.
  top2->SetBounds(0, 50, 10, 15);
  top2->SetParent(form.get());
  top2->SetAlign(alTop);
  EXPECT_EQ(top2->Top(), 20);
  EXPECT_EQ(made[4]->Top(), 35);
  made[0]->Hide();
  EXPECT_EQ(top2->Top(), 0);
  form->Show();
  form->SetBounds(0, 0, 300, 200);
  windriver::Pump();
  // The bottom control keeps its height of 10, so it starts at 200 - 10; the right one, 40 wide,
  // starts at 300 - 40.
  EXPECT_EQ(made[1]->Top(), 190);
  EXPECT_EQ(made[3]->Left(), 260);
  EXPECT_EQ(made[4]->Width(), 300 - 30 - 40);
  // The hidden first control takes no space, so just the second one's 15 and the bottom's 10 come
  // off.
  EXPECT_EQ(made[4]->Height(), 200 - 15 - 10);
}

TEST_F(Controls, NotificationsReachTheControlAndFollowParentSettings) {
  auto* panel = new TProbe(form.get(), &log);
  panel->SetName("Panel");
  panel->SetParent(form.get());
  auto* own = new TProbe(form.get(), &log);
  own->SetName("Own");
  own->SetParent(panel);
  // Setting a colour of its own ends the following of the parent's colour. Below, Own still hears
  // of the parent's change but reports no colour change itself, while Follows does both.
  own->SetColor(clYellow);
  auto* follows = new TShape(form.get(), &log);
  follows->SetName("Follows");
  follows->SetParent(panel);
  // Building the tree causes notifications too, and the comparisons below are exact.
  log.clear();

  panel->SetColor(clNavy);
  EXPECT_EQ(log,
            (V{"Panel:CM_COLORCHANGED", "Own:CM_PARENTCOLORCHANGED", "Follows:CM_PARENTCOLORCHANGED",
               "Follows:CM_COLORCHANGED"}));
  EXPECT_EQ(own->Color(), clYellow);
  EXPECT_EQ(follows->Color(), clNavy);
  EXPECT_TRUE(follows->ParentColor());
  log.clear();

  // The font object is changed in place, without a new one being assigned, so the panel has to
  // notice changes inside it.
  panel->Font()->SetSize(14);
  EXPECT_EQ(log.front(), "Panel:CM_FONTCHANGED");
  EXPECT_EQ(follows->Font()->Size(), 14);
  // Colour and font are followed separately: Own keeps its yellow and still takes the new size.
  EXPECT_EQ(own->Font()->Size(), 14);
  log.clear();

  own->SetCaption("x");
  own->SetCaption("x");  // unchanged: no notification
  own->SetEnabled(false);
  follows->SetVisible(false);
  panel->SetShowHint(true);
  EXPECT_EQ(log,
            (V{"Own:CM_TEXTCHANGED", "Own:CM_ENABLEDCHANGED", "Follows:CM_VISIBLECHANGED", "Panel:CM_SHOWHINTCHANGED",
               "Own:CM_PARENTSHOWHINTCHANGED", "Follows:CM_PARENTSHOWHINTCHANGED"}));
  EXPECT_TRUE(own->ShowHint());
  // The window follows the control's state once it exists.
  EXPECT_FALSE(IsWindowEnabled(own->Handle()));
  own->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(own->Handle()));
}

// A subtree made before it has a parent (a splitter's panes, say) follows the hint
// setting of the parent it gets, down to its last child; a windowed child freed while
// parented leaves its parent's tab order.
TEST_F(Controls, ASubtreeFollowsItsNewParentsHintsAndAFreedChildLeavesTheTabOrder) {
  form->SetShowHint(true);
  auto* outer = new TProbe(form.get());
  auto* inner = new TProbe(form.get());
  inner->SetParent(outer);
  auto* leaf = new TShape(form.get());
  leaf->SetParent(inner);
  // Makes sure the hint setting starts out false, or the checks after SetParent would prove
  // nothing.
  ASSERT_FALSE(leaf->ShowHint());
  outer->SetParent(form.get());
  EXPECT_TRUE(inner->ShowHint());
  EXPECT_TRUE(leaf->ShowHint());

  auto* gone = new TProbe(form.get());
  gone->SetParent(outer);
  std::vector<TWinControl*> order;
  form->GetTabOrderList(order);
  // The list holds outer, inner and gone; leaf has no window and is not in it.
  ASSERT_EQ(order.size(), 3u);
  // Both its parent and its owner still refer to it, so both must forget it here, or the form
  // would free it again in TearDown.
  delete gone;
  order.clear();
  form->GetTabOrderList(order);
  EXPECT_EQ(order, (std::vector<TWinControl*>{outer, inner}));
}

// Adds a shown form with Probe at (20,20), 160 by 120, and Shape inside it at (100,60), 40 by 40.
// Handlers record what arrives in events, in client coordinates of the control concerned.
class ControlInput : public Controls {
protected:
  void SetUp() override {
    // The base set-up creates the form used on the next lines.
    Controls::SetUp();
    form->SetColor(clBtnFace);
    probe = new TProbe(form.get(), &log);
    probe->SetName("Probe");
    probe->SetParent(form.get());
    probe->SetBounds(20, 20, 160, 120);
    probe->SetTabStop(true);
    shape = new TShape(form.get(), &log);
    shape->SetName("Shape");
    shape->SetParent(probe);
    shape->SetBounds(100, 60, 40, 40);
    probe->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
      events.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                       (s.Contains(ssShift) ? " shift" : ""));
      // The mark is stored and drawn later by Paint, so it also survives further repaints.
      probe->marks.push_back(POINT{x, y});
      probe->Invalidate();
    };
    probe->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    probe->OnClick = [this](TObject*) { events.push_back("click"); };
    probe->OnDblClick = [this](TObject*) { events.push_back("dblclick"); };
    shape->OnClick = [this](TObject*) { events.push_back("shape click"); };
    shape->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      events.push_back("shape down " + std::to_string(x) + "," + std::to_string(y));
    };
    form->Show();
    windriver::Pump();
    // Creating and showing the controls is not part of what the tests compare.
    log.clear();
  }
  TProbe* probe = nullptr;
  TShape* shape = nullptr;
  V events;
};

TEST_F(ControlInput, ClicksReachTheControlAndItsGraphicChild) {
  windriver::Click(probe->Handle(), POINT{30, 40}, windriver::Button::Left, MK_SHIFT);
  windriver::Pump();
  // As the framework does it: the click comes before the release is reported.
  EXPECT_EQ(events, (V{"down 0 30,40 shift", "click", "up 30,40"}));
  events.clear();

  // The graphic control has no window: its parent passes the press on in its coordinates.
  windriver::Click(probe->Handle(), POINT{110, 75});
  windriver::Pump();
  // Shape starts at (100,60) in Probe, so (110,75) becomes (10,15). Probe's own handlers stay
  // silent, and no mark is added there.
  EXPECT_EQ(events, (V{"shape down 10,15", "shape click"}));
  events.clear();

  windriver::DoubleClick(probe->Handle(), POINT{10, 10});
  windriver::Pump();
  // The second press reports the double click before its own press, and its release brings no
  // second click.
  EXPECT_EQ(events, (V{"down 0 10,10", "click", "up 10,10", "dblclick", "down 0 10,10", "up 10,10"}));

  // What the control painted is on the screen: its colour, the marks, the blue child.
  EXPECT_EQ(PixelAt(form.get(), probe, POINT{5, 100}), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(form.get(), probe, POINT{30, 40}), RGB(255, 0, 0));
  // Probe's (120,80) is (20,20) in Shape, the middle of the blue square.
  EXPECT_EQ(PixelAt(form.get(), probe, POINT{120, 80}), RGB(0, 0, 255));
  EXPECT_EQ(PixelAt(form.get(), form.get(), POINT{5, 5}), GetSysColor(COLOR_BTNFACE));
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "controls_input", 8, 40));
  DeleteObject(shot);
}

TEST_F(ControlInput, DragKeepsTheMouseAndReleasesOutside) {
  V moves;
  probe->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) {
    if (s.Contains(ssLeft)) moves.push_back(std::to_string(x) + "," + std::to_string(y));
  };
  windriver::Drag(probe->Handle(), POINT{10, 10}, POINT{200, 150}, 2);
  // The end point lies outside Probe's 160 by 120 area, so the moves and the release reach it
  // through the mouse capture alone.
  windriver::Pump();
  // Released outside the control: no click, but the release still comes to it.
  EXPECT_EQ(events, (V{"down 0 10,10", "up 200,150"}));
  ASSERT_FALSE(moves.empty());
  // The moves on the way are not compared, just the last one, which has to be the end point in
  // Probe's coordinates.
  EXPECT_EQ(moves.back(), "200,150");
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlInput, MouseEnterAndLeaveFollowThePointerAcrossGraphicChildren) {
  windriver::MouseMove(probe->Handle(), POINT{10, 10});
  // This point is (10,10) inside Shape. The pointer belongs to one control at a time, so Probe is
  // left before Shape is entered, although Shape lies within it.
  windriver::MouseMove(probe->Handle(), POINT{110, 70});
  windriver::MouseMove(probe->Handle(), POINT{20, 20});
  windriver::Leave(form->Handle());
  windriver::Pump();
  V enterLeave;
  // The log holds other notifications as well, so the mouse ones are picked out by name with their
  // order kept.
  for (auto& e : log)
    if (e.find("MOUSE") != std::string::npos) enterLeave.push_back(e);
  EXPECT_EQ(enterLeave,
            (V{"Probe:CM_MOUSEENTER", "Probe:CM_MOUSELEAVE", "Shape:CM_MOUSEENTER", "Shape:CM_MOUSELEAVE",
               "Probe:CM_MOUSEENTER", "Probe:CM_MOUSELEAVE"}));
}

TEST_F(ControlInput, KeysGoToTheFocusedControlAndTabMovesOn) {
  auto* second = new TProbe(form.get(), &log);
  second->SetName("Second");
  second->SetParent(form.get());
  second->SetBounds(200, 20, 50, 50);
  second->SetTabStop(true);
  V keys;
  probe->OnKeyDown = [&](TObject*, WORD& k, TShiftState s) {
    keys.push_back("down " + std::to_string(k) + (s.Contains(ssCtrl) ? " ctrl" : ""));
    // The key comes by reference, and zero marks it as handled. Its character message is already
    // on its way by then, so "press z" is still expected below.
    if (k == 'Z') k = 0;  // swallowed: the key, not the character it types
  };
  // Narrowing to char is enough for the ASCII letters sent in this test.
  probe->OnKeyPress = [&](TObject*, char16_t& c) { keys.push_back(std::string("press ") + static_cast<char>(c)); };
  probe->OnKeyUp = [&](TObject*, WORD& k, TShiftState) { keys.push_back("up " + std::to_string(k)); };
  probe->SetFocus();
  windriver::Pump();
  ASSERT_TRUE(probe->Focused());
  EXPECT_EQ(form->ActiveControl(), probe);
  // Drops the entries from SetFocus, so the focus list below holds just the change made by Tab.
  log.clear();

  windriver::Type(probe->Handle(), u"a");
  windriver::PressKey(probe->Handle(), 'Z');
  windriver::Pump();
  EXPECT_EQ(keys, (V{"down 65", "press a", "up 65", "down 90", "press z", "up 90"}));

  windriver::PressKey(probe->Handle(), VK_TAB);
  windriver::Pump();
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(form->ActiveControl(), second);
  V focus;
  for (auto& e : log)
    if (e.find("CM_ENTER") != std::string::npos || e.find("CM_EXIT") != std::string::npos) focus.push_back(e);
  // The old control is told of its exit before the new one is told that it was entered.
  EXPECT_EQ(focus, (V{"Probe:CM_EXIT", "Second:CM_ENTER"}));
}

TEST_F(ControlInput, CanvasDrawnOutsidePaintingShowsAfterTheMessage) {
  // Drawing on a graphic control's canvas from a handler lands in its own area only.
  probe->OnMouseDown = nullptr;  // nothing repaints over it
  probe->OnClick = [this](TObject*) {
    shape->Canvas()->Brush()->SetColor(clYellow);
    // The rectangle reaches far beyond the 40 by 40 control on all sides, so the canvas has to
    // clip it.
    shape->Canvas()->FillRect(RECT{-50, -50, 100, 100});
  };
  windriver::Click(probe->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_EQ(PixelAt(form.get(), shape, POINT{5, 5}), RGB(255, 255, 0));
  // This is (-10,-10) in Shape, inside the filled rectangle but outside the control, and must keep
  // Probe's white.
  EXPECT_EQ(PixelAt(form.get(), probe, POINT{90, 50}), RGB(255, 255, 255));
}

TEST_F(Controls, DestroyingControlsFreesTheirWindowsAndLeavesTheParent) {
  auto* panel = new TProbe(form.get());
  panel->SetParent(form.get());
  // Without an owner this child can be freed by its parent alone, which is the path checked here.
  auto* child = new TProbe(nullptr);
  child->SetParent(panel);
  // Taken before the delete, since neither control can be asked for its handle afterwards.
  HWND ch = child->Handle(), ph = panel->Handle();
  delete panel;  // the parent destroys the children it holds
  EXPECT_FALSE(IsWindow(ph));
  EXPECT_FALSE(IsWindow(ch));
  EXPECT_EQ(form->ControlCount(), 0);
  // The lookup from window to control must drop the entry too, or it would return a pointer to a
  // freed control.
  EXPECT_EQ(FindControl(ph), nullptr);
}

}  // namespace
