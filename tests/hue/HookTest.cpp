// Window-procedure hooks: the order in which hooks see a control's messages, what a
// handled message skips, detaching and attaching again, design time, controls that
// die first, the list's private messages; and the utility windows and message pump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hue/HueHook.h"
#include "hue/HueTools.h"
#include "platform/gui/Forms.h"

namespace {

using V = std::vector<std::string>;
// A message in the WM_USER range that the handlers below filter on, so the window messages a
// control gets anyway leave no trace in the log.
constexpr UINT kProbe = WM_USER + 7;

// Answers the probe itself, with the log entry "control" and result 42, and passes everything else
// to the inherited procedure. The log is borrowed, so it has to outlive the control.
class TTarget : public TWinControl {
public:
  TTarget(TComponent* AOwner, V* ALog) : TWinControl(AOwner), log(ALog) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == kProbe) {
      log->push_back("control");
      m.Result = 42;
      return;
    }
    TWinControl::WndProc(m);
  }
  V* log;
};

// Builds a hook that logs the probe before and after the control sees it. The hook belongs to the
// owner and comes back without a control and inactive, so callers still need SetControl and
// SetActive. The handlers keep the name by value but the log by reference, which is why the tests
// declare the log ahead of the owner: it is then destroyed after the hooks.
THueHook* MakeHook(TComponent* owner, const std::string& name, V& log, bool swallowBefore = false,
                   bool swallowAfter = false) {
  auto* h = new THueHook(owner);
  h->OnBeforeProcess = [&log, name, swallowBefore](TObject*, TMessage& m, bool& handled) {
    if (m.Msg != kProbe) return;
    log.push_back(name + " before");
    // Written in both directions, so false also overwrites whatever the flag held on entry.
    handled = swallowBefore;
  };
  h->OnAfterProcess = [&log, name, swallowAfter](TObject*, TMessage& m, bool& handled) {
    if (m.Msg != kProbe) return;
    log.push_back(name + " after");
    handled = swallowAfter;
  };
  return h;
}

struct OrderCase {
  bool aBefore, aAfter, bBefore, bAfter;  // which handlers set Handled
  V expected;
};

TEST(HueHook, HooksSeeMessagesLastAttachedFirstAndHandledStopsTheWalk) {
  const OrderCase cases[] = {
      {false, false, false, false, {"B before", "A before", "control", "B after", "A after"}},
      // B swallows: neither the control nor A's before-event sees it; after-events still run.
      {false, false, true, false, {"B before", "B after", "A after"}},
      {true, false, false, false, {"B before", "A before", "B after", "A after"}},
      {false, false, false, true, {"B before", "A before", "control", "B after"}},
  };
  for (const auto& c : cases) {
    V log;
    TComponent owner(nullptr);
    auto* ctl = new TTarget(&owner, &log);
    THueHook* a = MakeHook(&owner, "A", log, c.aBefore, c.aAfter);
    THueHook* b = MakeHook(&owner, "B", log, c.bBefore, c.bAfter);
    a->SetControl(ctl);
    a->SetActive(true);
    b->SetControl(ctl);
    b->SetActive(true);
    LRESULT r = ctl->Perform(kProbe, 0, 0);
    EXPECT_EQ(log, c.expected);
    // Each expected list has at least three entries. The third is "control" when no before-event
    // swallowed the probe; otherwise it is an after-event, nobody set a result, and Perform gives
    // 0.
    EXPECT_EQ(r, c.expected[2] == "control" ? 42 : 0);
  }
}

TEST(HueHook, LastHookOffGivesTheControlItsMethodBackAndOnSavesItAgain) {
  V log;
  TComponent owner(nullptr);
  auto* ctl = new TTarget(&owner, &log);
  THueHook* a = MakeHook(&owner, "A", log);
  THueHook* b = MakeHook(&owner, "B", log);
  a->SetControl(ctl);
  b->SetControl(ctl);
  a->SetActive(true);
  b->SetActive(true);
  TCtlHook* record = HueHookList()->GetHookForControl(ctl);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Installed());
  // B is still active on the same control, so the shared record has to stay installed until B goes
  // off too.
  a->SetActive(false);
  EXPECT_TRUE(record->Installed());
  b->SetActive(false);
  EXPECT_FALSE(record->Installed());
  // The record stays; the control answers on its own again.
  EXPECT_EQ(HueHookList()->GetHookForControl(ctl), record);
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, V{"control"});

  // Another component that replaced the method in between is kept behind the hook.
  TWndMethod own = ctl->WindowProc;
  // Wraps the current method and calls on to it, so a probe logs "outer" and then "control".
  ctl->WindowProc = [&](TMessage& m) {
    if (m.Msg == kProbe) log.push_back("outer");
    own(m);
  };
  // Attaching again saves the method found now, the wrapper, and not the one saved the first time.
  // That puts "outer" between B's two events.
  b->SetActive(true);
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, (V{"B before", "outer", "control", "B after"}));
  b->SetActive(false);
}

// Moving an active hook takes it off the first control, which then logs only "control", and
// attaches it to the second without another SetActive.
TEST(HueHook, ChangingControlMovesTheHookAndKeepsItsActiveState) {
  V log;
  TComponent owner(nullptr);
  auto* one = new TTarget(&owner, &log);
  auto* two = new TTarget(&owner, &log);
  THueHook* a = MakeHook(&owner, "A", log);
  a->SetControl(one);
  a->SetActive(true);
  a->SetControl(two);
  EXPECT_TRUE(a->Active());
  log.clear();
  one->Perform(kProbe, 0, 0);
  two->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, (V{"control", "A before", "control", "A after"}));
}

TEST(HueHook, AControlThatDiesFirstLeavesNoRecordBehind) {
  V log;
  TComponent owner(nullptr);
  // No owner here, because the test deletes the control itself while the hook lives on.
  auto* ctl = new TTarget(nullptr, &log);
  THueHook* a = MakeHook(&owner, "A", log);
  a->SetControl(ctl);
  a->SetActive(true);
  void* address = ctl;
  delete ctl;
  EXPECT_EQ(a->Control(), nullptr);
  EXPECT_FALSE(a->Active());

  // A new control at the same address is a stranger to the old record.
  std::vector<std::unique_ptr<TTarget>> made;
  TTarget* same = nullptr;
  // Earlier controls stay alive in the vector, so each try gets a new address until one lands on
  // the old one. If 64 tries miss, the checks below run on the first control made.
  for (int i = 0; i < 64 && !same; ++i) {
    made.push_back(std::make_unique<TTarget>(nullptr, &log));
    if (made.back().get() == address) same = made.back().get();
  }
  TTarget* probe = same ? same : made.front().get();
  EXPECT_EQ(HueHookList()->GetHookForControl(probe), nullptr);
  THueHook* b = MakeHook(&owner, "B", log);
  b->SetControl(probe);
  b->SetActive(true);
  log.clear();
  probe->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, (V{"B before", "control", "B after"}));
  // Freeing the control while hooked, then the hook: nothing touches the dead control.
  made.clear();
  delete b;
}

TEST(HueHook, AtDesignTimeOnlyDesignActiveHooksAttach) {
  V log;
  TComponent owner(nullptr);
  auto* ctl = new TTarget(&owner, &log);
  THueHook* a = MakeHook(&owner, "A", log);
  owner.SetDesigning(true);
  a->SetControl(ctl);
  a->SetActive(true);
  // Active reports what was asked for, not whether the hook is attached: the probe below still
  // reaches the control alone.
  EXPECT_TRUE(a->Active());
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, V{"control"});
  a->SetDesignActive(true);
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, (V{"A before", "control", "A after"}));
  a->SetDesignActive(false);
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, V{"control"});
  owner.SetDesigning(false);
}

TEST(HueHook, HiddenWindowSwapsMethodsAndReleasesUnusedRecords) {
  V log;
  TComponent owner(nullptr);
  auto* ctl = new TTarget(&owner, &log);
  THueHook* a = MakeHook(&owner, "A", log);
  a->SetControl(ctl);
  a->SetActive(true);
  THueHookList* list = HueHookList();
  ASSERT_TRUE(list);
  EXPECT_EQ(SendMessageW(list->Window(), WM_QUERYENDSESSION, 0, 0), 1);

  // Holds the control, a slot for its previous method and the new method. The new one does not
  // call on, so neither A nor the control logs the probe. SendMessageW returns only after the
  // swap, so a local structure is enough.
  THueHookSwap swap{ctl, nullptr, [&](TMessage& m) { log.push_back("swapped " + std::to_string(m.Msg == kProbe)); }};
  SendMessageW(list->Window(), HUE_HOOK_SWAP, 0, reinterpret_cast<LPARAM>(&swap));
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, V{"swapped 1"});
  ctl->WindowProc = swap.Saved;

  // A record still in use stays; one without hooks goes; an empty list goes with it.
  TCtlHook* record = list->GetHookForControl(ctl);
  SendMessageW(list->Window(), HUE_HOOK_RELEASE, 0, reinterpret_cast<LPARAM>(record));
  ASSERT_EQ(HueHookList(), list);
  EXPECT_EQ(list->GetHookForControl(ctl), record);
  a->SetActive(false);
  // The list is fetched anew on each pass, since releasing its last record can remove the list as
  // well and leave an old pointer dangling.
  while (HueHookList() && HueHookList()->Count() > 0) {
    THueHookList* l = HueHookList();
    TCtlHook* r = nullptr;
    for (auto* c : {static_cast<TControl*>(ctl)}) r = l->GetHookForControl(c);
    if (!r) break;
    SendMessageW(l->Window(), HUE_HOOK_RELEASE, 0, reinterpret_cast<LPARAM>(r));
  }
  log.clear();
  ctl->Perform(kProbe, 0, 0);
  EXPECT_EQ(log, V{"control"});
}

// ---- utility windows and the pump

TEST(HueUtilWindow, MessagesGoToTheHandlerAndTheWindowIsHidden) {
  V got;
  HWND h = CreateUtilWindow(nullptr, [&](TMessage& m) {
    if (m.Msg == WM_USER + 1) {
      got.push_back("user " + std::to_string(m.WParam));
      m.Result = 5;
    } else if (m.Msg == WM_TIMER) {
      got.push_back("timer");
      KillTimer(nullptr, 0);
    }
  });
  ASSERT_TRUE(h);
  char cls[32];
  GetClassNameA(h, cls, sizeof cls);
  EXPECT_STREQ(cls, "XHueUtilWindow");
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP);
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 3, 0), 5);

  // Posted messages and timers come through the pump.
  PostMessageW(h, WM_USER + 1, 4, 0);
  PostMessageW(h, WM_USER + 1, 5, 0);
  // Takes exactly one message: "user 4" is handled while "user 5" stays queued for
  // ProcessPendingMessages. With the queue empty the next call returns false.
  EXPECT_TRUE(PumpOneMessage());
  EXPECT_EQ(got.back(), "user 4");
  ProcessPendingMessages();
  EXPECT_EQ(got.back(), "user 5");
  EXPECT_FALSE(PumpOneMessage());
  DestroyUtilWindow(h);
  EXPECT_FALSE(IsWindow(h));

  // Without a handler the default procedure answers.
  HWND plain = CreateUtilWindow(nullptr, nullptr);
  SetWindowTextW(plain, u"abc");
  EXPECT_EQ(GetWindowTextLengthW(plain), 3);
  DestroyUtilWindow(plain);
}

// The quit message counts as one taken, so the pump returns true, and the peek afterwards shows
// that it was removed and not posted again.
TEST(HueUtilWindow, PumpTakesAQuitMessageWithoutDispatchingIt) {
  PostQuitMessage(3);
  EXPECT_TRUE(PumpOneMessage());
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(GetKeyShiftState(), 0);
  EXPECT_FALSE(PlaySoundFile("done.wav", nullptr, SND_ASYNC));
}

}  // namespace
