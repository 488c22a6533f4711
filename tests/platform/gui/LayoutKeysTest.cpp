// Layout and keys of the framework: anchors when the parent changes size, size
// constraints (also on a form's frame), auto-size, KeyPreview, and the dialog keys of
// a form: Tab order, arrows among the controls of a group, Enter and Escape to the
// controls that answer them, Alt with a letter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"

namespace {

using V = std::vector<std::string>;

// Fixture with a borderless form, so that the form's size is also its client size and the anchor
// arithmetic needs no frame widths.
class Layout : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
  }
  void TearDown() override {
    // The owner frees the form, and the form frees the controls it owns. The pump then handles
    // messages that are still queued.
    owner.reset();
    windriver::Pump();
  }
  TCustomControl* Child(TWinControl* parent, int l, int t, int w, int h, TAnchors a) {
    // The form owns the control even when parent is another control: the owner decides its
    // lifetime, the parent its place.
    auto* c = new TCustomControl(form);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    c->SetAnchors(a);
    return c;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
};

TEST_F(Layout, AnchorsKeepTheDistancesToTheirSides) {
  // The form grows by 100 and 40. A side that is anchored moves with its edge of the form: right
  // and bottom shift 10, 20 to 110, 60, while all four keep the left top corner and stretch 60, 50
  // to 160, 90. With no anchors the control moves by half the growth, to 60, 40.
  struct Case {
    const char* what;
    TAnchors anchors;
    RECT after;  // when the 400 × 300 form grows to 500 × 340
  };
  const Case cases[] = {
      {"left top", {akLeft, akTop}, {10, 20, 60, 50}},
      {"right bottom", {akRight, akBottom}, {110, 60, 160, 90}},
      {"all four", {akLeft, akTop, akRight, akBottom}, {10, 20, 160, 90}},
      {"none: centred", {}, {60, 40, 110, 70}},
      {"left right", {akLeft, akRight, akTop}, {10, 20, 160, 50}},
  };
  std::vector<TCustomControl*> made;
  for (const auto& c : cases) made.push_back(Child(form, 10, 20, 50, 30, c.anchors));
  form->Show();
  form->SetBounds(100, 100, 500, 340);
  for (size_t i = 0; i < made.size(); ++i) {
    RECT r = made[i]->BoundsRect();
    EXPECT_TRUE(EqualRect(&r, &cases[i].after))
        << cases[i].what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // Back to the first size, back to the first places.
  form->SetBounds(100, 100, 400, 300);
  for (TCustomControl* c : made) {
    EXPECT_EQ(c->Left(), 10);
    EXPECT_EQ(c->Width(), 50);
  }
}

TEST_F(Layout, ConstraintsLimitTheSizeAndTheFrame) {
  TCustomControl* c = Child(form, 0, 0, 50, 50, {akLeft, akTop});
  c->Constraints()->SetMinWidth(40);
  c->Constraints()->SetMaxHeight(60);
  c->SetBounds(0, 0, 10, 100);
  // The requested 10 by 100 is brought inside both limits, to 40 by 60.
  EXPECT_EQ(c->Width(), 40);
  EXPECT_EQ(c->Height(), 60);
  c->Constraints()->SetMaxWidth(30);  // below the minimum: the minimum follows
  EXPECT_EQ(c->Constraints()->MinWidth(), 30);
  // The new limit acts at once, with no further SetBounds.
  EXPECT_EQ(c->Width(), 30);
  // A form's constraints also bound the sizes its frame can be dragged to.
  form->SetBorderStyle(bsSizeable);
  form->Constraints()->SetMinWidth(250);
  form->Constraints()->SetMaxHeight(320);
  form->Show();
  // Zeroed first, so the two limits checked below can come from the form's handling alone. The
  // message is the one Windows sends to learn how far a frame may be dragged.
  MINMAXINFO mmi{};
  SendMessageW(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 250);
  EXPECT_EQ(mmi.ptMaxTrackSize.y, 320);
  form->SetBounds(100, 100, 100, 900);
  EXPECT_EQ(form->Width(), 250);
  EXPECT_EQ(form->Height(), 320);
}

TEST_F(Layout, AutoSizeWrapsTheChildren) {
  auto* box = new TCustomControl(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 300, 200);
  TCustomControl* a = Child(box, 5, 5, 40, 20, {akLeft, akTop});
  Child(box, 60, 30, 30, 50, {akLeft, akTop});
  box->SetAutoSize(true);
  // The size reaches to the furthest child edges, measured from the box's own origin: 60 + 30 = 90
  // across and 30 + 50 = 80 down. The space before the first child is kept.
  EXPECT_EQ(box->Width(), 90);
  EXPECT_EQ(box->Height(), 80);
  a->SetBounds(5, 5, 140, 20);  // a child that grows takes its parent along
  EXPECT_EQ(box->Width(), 145);
  box->SetAutoSize(false);
  // With auto-size off the box keeps the size it is given, although its children need less.
  box->SetBounds(10, 10, 300, 200);
  EXPECT_EQ(box->Width(), 300);
}

// A control that can take the focus and answers the dialog messages the way buttons do.
class KeyCtl : public TCustomControl {
public:
  // A zero answersKey or accel means that the control answers no such message. The log is borrowed
  // and must outlive the control.
  KeyCtl(TComponent* o, V* log, std::string name, WPARAM answersKey = 0, char16_t accel = 0)
      : TCustomControl(o), log_(log), name_(std::move(name)), key_(answersKey), accel_(accel) {
    SetTabStop(true);
  }
  void Dispatch(TMessage& m) override {
    // Recorded before the message is handled, so the trace shows the order of arrival even where
    // handling one message sends others.
    if (trace) {
      switch (m.Msg) {
        case WM_KEYDOWN: trace->push_back(name_ + ":WM_KEYDOWN"); break;
        case WM_KEYUP: trace->push_back(name_ + ":WM_KEYUP"); break;
        case WM_GETDLGCODE: trace->push_back(name_ + ":WM_GETDLGCODE"); break;
        case WM_KILLFOCUS: trace->push_back(name_ + ":WM_KILLFOCUS"); break;
        case WM_SETFOCUS: trace->push_back(name_ + ":WM_SETFOCUS"); break;
        case CM_EXIT: trace->push_back(name_ + ":CM_EXIT"); break;
        case CM_ENTER: trace->push_back(name_ + ":CM_ENTER"); break;
        default: break;
      }
    }
    // A result of 1 reports the key as taken, and the return keeps the inherited handling from
    // seeing it.
    if (m.Msg == CM_DIALOGKEY && key_ && m.WParam == key_) {
      log_->push_back(name_ + ":key");
      m.Result = 1;
      return;
    }
    // The accelerator is given as a small ASCII letter, and subtracting 32 yields its capital, so
    // x (120) also matches X (88).
    if (m.Msg == CM_DIALOGCHAR && accel_ && (m.WParam == accel_ || m.WParam == static_cast<WPARAM>(accel_ - 32))) {
      log_->push_back(name_ + ":accel");
      m.Result = 1;
      return;
    }
    TCustomControl::Dispatch(m);
  }
  V* log_;
  // Borrowed and null by default. A test that points it at a local vector must reset it before
  // that vector goes.
  V* trace = nullptr;
  std::string name_;
  WPARAM key_;
  char16_t accel_;
};

// Fixture with c0 to c2 directly on the form and r0 to r2 inside a group control. c0 answers
// Enter, c1 Escape and c2 the letter x, each writing to the shared log; the r controls answer none
// of them. The focus starts on c0.
class Keys : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBounds(150, 150, 400, 300);
    group = new TCustomControl(form);
    group->SetParent(form);
    group->SetBounds(200, 10, 150, 200);
    for (int i = 0; i < 3; ++i) {
      auto* c = new KeyCtl(form, &log, "c" + std::to_string(i),
                           i == 0       ? VK_RETURN
                               : i == 1 ? VK_ESCAPE
                                        : 0,
                           i == 2 ? u'x' : 0);
      c->SetParent(form);
      c->SetBounds(10, 10 + 40 * i, 100, 30);
      ctls.push_back(c);
    }
    for (int i = 0; i < 3; ++i) {
      auto* r = new KeyCtl(form, &log, "r" + std::to_string(i));
      r->SetParent(group);
      r->SetBounds(10, 10 + 40 * i, 100, 30);
      radios.push_back(r);
    }
    form->Show();
    ctls[0]->SetFocus();
    windriver::Pump();
  }
  void TearDown() override {
    owner.reset();
    windriver::Pump();
  }
  // Gives the name of the focused control, or a question mark when none of the six has the focus.
  std::string Focused() {
    for (auto* c : ctls)
      if (c->Focused()) return c->name_;
    for (auto* c : radios)
      if (c->Focused()) return c->name_;
    return "?";
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
  TCustomControl* group = nullptr;
  std::vector<KeyCtl*> ctls, radios;
  V log;
};

TEST_F(Keys, TabMovesThroughTheTabOrderBothWays) {
  V seen;
  for (int i = 0; i < 4; ++i) {
    windriver::PressKey(form->Handle(), VK_TAB);
    windriver::Pump();
    seen.push_back(Focused());
  }
  // Starting from c0, the presses pass c1 and c2, enter the group at r0 and go on to r1. Shift+Tab
  // then steps back to r0.
  EXPECT_EQ(seen, (V{"c1", "c2", "r0", "r1"}));
  windriver::KeyDown(form->Handle(), VK_SHIFT, MK_SHIFT);
  windriver::PressKey(form->Handle(), VK_TAB, MK_SHIFT);
  windriver::KeyUp(form->Handle(), VK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(Focused(), "r0");
}

TEST_F(Keys, TabAsksTheControlThenMovesTheFocus) {
  V trace;
  for (auto* c : ctls) c->trace = &trace;
  // Through the application's loop, as the program runs: the Tab never reaches the
  // control as a key or a character.
  windriver::PressKey(form->Handle(), VK_TAB);
  Application->ProcessMessages();
  // The focus moves during the key press, so the release of the same Tab goes to c1. Its
  // WM_KEYDOWN appears at neither control.
  EXPECT_EQ(trace,
            (V{"c0:WM_GETDLGCODE", "c0:WM_KILLFOCUS", "c0:CM_EXIT", "c1:CM_ENTER", "c1:WM_SETFOCUS", "c1:WM_KEYUP"}));
  // Freeing the form in TearDown can send more focus messages, and by then the local trace is
  // gone.
  for (auto* c : ctls) c->trace = nullptr;
}

TEST_F(Keys, ArrowsStayInTheGroup) {
  radios[0]->SetFocus();
  V seen;
  for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
    windriver::PressKey(form->Handle(), vk);
    windriver::Pump();
    seen.push_back(Focused());
  }
  // The arrows wrap at both ends of the group: Down from r2 leads to r0, and Up from r0 leads back
  // to r2.
  EXPECT_EQ(seen, (V{"r1", "r2", "r0", "r2"}));
}

TEST_F(Keys, EnterEscapeAndAltLettersGoToTheControlsThatAnswerThem) {
  // With the focus on c1, Enter is still answered by c0 and Alt+X by c2, so these keys are offered
  // beyond the focused control.
  ctls[1]->SetFocus();
  windriver::PressKey(form->Handle(), VK_RETURN);
  windriver::PressKey(form->Handle(), VK_ESCAPE);
  windriver::KeyDown(form->Handle(), VK_MENU, windriver::MK_ALT);
  windriver::PressKey(form->Handle(), 'X', windriver::MK_ALT);
  windriver::KeyUp(form->Handle(), VK_MENU);
  windriver::Pump();
  EXPECT_EQ(log, (V{"c0:key", "c1:key", "c2:accel"}));
}

TEST_F(Keys, KeyPreviewShowsTheFormTheKeysFirst) {
  V order;
  form->OnKeyDown = [&](TObject*, WORD& k, TShiftState) {
    order.push_back("form:" + std::to_string(k));
    // The key is passed by reference, and zero stops it before the control, so ctl:66 is missing
    // below. The character is a separate message and still reaches both as b.
    if (k == 'B') k = 0;  // eaten
  };
  form->OnKeyPress = [&](TObject*, char16_t& c) {
    order.push_back(std::string("form:'") + static_cast<char>(c) + "'");
  };
  ctls[0]->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { order.push_back("ctl:" + std::to_string(k)); };
  ctls[0]->OnKeyPress = [&](TObject*, char16_t& c) {
    order.push_back(std::string("ctl:'") + static_cast<char>(c) + "'");
  };
  windriver::PressKey(form->Handle(), 'A');
  windriver::Pump();
  // Without KeyPreview the form's handlers stay silent although they are set.
  EXPECT_EQ(order, (V{"ctl:65", "ctl:'a'"}));
  order.clear();
  form->SetKeyPreview(true);
  windriver::PressKey(form->Handle(), 'A');
  windriver::PressKey(form->Handle(), 'B');
  windriver::Pump();
  EXPECT_EQ(order, (V{"form:65", "ctl:65", "form:'a'", "ctl:'a'", "form:66", "form:'b'", "ctl:'b'"}));
}

}  // namespace
