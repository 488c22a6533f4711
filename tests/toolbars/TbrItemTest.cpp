// The item tree: defaults, children and their notifications, options, what repaints and
// what re-lays out, check groups, actions, hints, shortcuts and posted clicks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MMSystem.h"
#include "tests/support/TestSupport.h"
#include "toolbars/TbrItem.h"

namespace {

// Records what an item tells its subscribers.
struct ChangeLog {
  std::vector<std::string> entries;
  // Turns one notification into a line such as "Inserted 0 A" or "Resize I2". The function and its
  // Data pointer together identify a subscription, so the tests pass the same pair to unsubscribe.
  static void Proc(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action, int Index,
                   TTbrCustomItem* Item) {
    // Indexed by the action's numeric value, so the order has to match the enumeration; a value
    // added in the middle there would shift the names after it.
    static const char* names[] = {"Inserted", "Deleting", "LinkChanged", "BeginUpdate",  "EndUpdate",
                                  "Repaint",  "Resize",   "Renamed",     "SubmenuImages"};
    auto* log = static_cast<ChangeLog*>(Data);
    std::string e = names[Action];
    // A negative index means that the notification has none, and it is left out.
    if (Index >= 0) e += " " + std::to_string(Index);
    // Falls back to the name for items without a caption, as the separator in the repaint test.
    if (Item) e += " " + (Item->Caption().empty() ? Item->Name() : Item->Caption());
    if (Relayed) e += " relayed";
    (void)Ancestor;
    log->entries.push_back(e);
  }
  // Returns the entries and leaves the log empty, so a check sees just what has arrived since the
  // previous one.
  std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

// Without an owner the item belongs to whoever takes it: a parent it is added to, or the test.
TTbrItem* NewItem(const std::string& caption, TComponent* owner = nullptr) {
  auto* i = new TTbrItem(owner);
  i->SetCaption(caption);
  return i;
}

TEST(TbrItem, NewItemDefaults) {
  // Counted relative to the start, so items alive elsewhere do not matter. The unnamed items below
  // die at the end of their statements and are gone again by the last check.
  const int live = tbrtest::LiveItemCount();
  auto item = std::make_unique<TTbrItem>(nullptr);
  EXPECT_EQ(tbrtest::LiveItemCount(), live + 1);
  EXPECT_TRUE(item->Enabled());
  EXPECT_TRUE(item->Visible());
  EXPECT_FALSE(item->Checked());
  EXPECT_EQ(item->ImageIndex(), -1);
  EXPECT_TRUE(item->InheritOptions());
  EXPECT_EQ(item->Count(), 0);
  EXPECT_EQ(item->Parent(), nullptr);
  EXPECT_TRUE(item->Traits() == tbDefaultTraits);
  EXPECT_TRUE(TTbrSubmenuItem(nullptr).Traits() == tbDefaultTraits + TTbrItemTraits{tbtSubmenu});
  EXPECT_TRUE(TTbrSeparatorItem(nullptr).Traits() == (TTbrItemTraits{tbtSeparator, tbtClickThrough}));
  EXPECT_TRUE(TTbrControlItem(nullptr).Traits() ==
              (TTbrItemTraits{tbtClickThrough, tbtRepaintOnSelect, tbtRepaintOnHover}));
  item.reset();
  EXPECT_EQ(tbrtest::LiveItemCount(), live);
}

// Follows one root through adding, moving, detaching and clearing. The expected lists fix the
// order of the notifications and also their nesting.
TEST(TbrItem, ChildOperationsNotifyInOrder) {
  TTbrRootItem root(nullptr);
  ChangeLog log;
  root.SubscribeChanges(ChangeLog::Proc, &log);
  root.Add(NewItem("A"));
  root.Add(NewItem("B"));
  root.Insert(1, NewItem("C"));
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"BeginUpdate", "Inserted 0 A", "EndUpdate", "BeginUpdate", "Inserted 1 B",
                                      "EndUpdate", "BeginUpdate", "Inserted 1 C", "EndUpdate"}));
  // A move is a removal plus an insertion inside an outer update, hence the two nested pairs. The
  // target index counts after the removal: without A the list is C B, and A goes in at 2.
  root.Move(0, 2);  // A C B -> C B A
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"BeginUpdate", "Deleting 0 A", "BeginUpdate", "Inserted 2 A", "EndUpdate",
                                      "EndUpdate"}));
  EXPECT_EQ(root.GetItem(0)->Caption(), "C");
  EXPECT_EQ(root.GetItem(2)->Caption(), "A");
  // Moving an item to its own place sends nothing, not even an empty update pair.
  root.Move(1, 1);
  EXPECT_TRUE(log.Take().empty());
  // Delete detaches the child without freeing it, so the test takes ownership first. Unlike Add,
  // it sends no update pair.
  std::unique_ptr<TTbrCustomItem> c(root.GetItem(0));
  root.Delete(0);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Deleting 0 C"}));
  root.Remove(c.get());  // not a child: nothing
  EXPECT_TRUE(log.Take().empty());
  // Clear frees the children, last first, and with them their own children.
  auto* sub = new TTbrSubmenuItem(nullptr);
  sub->SetCaption("Sub");
  sub->Add(NewItem("Deep"));
  root.Add(sub);
  log.Take();
  const int live = tbrtest::LiveItemCount();
  root.Clear();
  // The root held B, A, Sub. Deep is freed along with Sub but makes no entry in the root's log.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Deleting 2 Sub", "Deleting 1 A", "Deleting 0 B"}));
  // Four items go: B, A, Sub and Deep. The detached C is alive before and after, so it does not
  // count.
  EXPECT_EQ(tbrtest::LiveItemCount(), live - 4);
  EXPECT_EQ(root.Count(), 0);
  // The log is declared after the root and so is destroyed first; unsubscribing keeps the root
  // from calling into it afterwards.
  root.UnsubscribeChanges(ChangeLog::Proc, &log);
}

TEST(TbrItem, EndUpdateGoesOutWhenASubscriberThrows) {
  ChangeLog log;
  TTbrRootItem root(nullptr);
  struct Thrower {
    static void Proc(void*, TTbrCustomItem*, bool, TTbrItemChangedAction Action, int, TTbrCustomItem*) {
      // Throws on the insertion alone, so BeginUpdate and EndUpdate pass through this subscriber
      // normally.
      if (Action == icInserted) throw std::runtime_error("subscriber failed");
    }
  };
  // The log subscribes before the thrower, so it has recorded the insertion by the time the
  // exception leaves the round.
  root.SubscribeChanges(ChangeLog::Proc, &log);
  root.SubscribeChanges(Thrower::Proc, nullptr);
  auto* a = NewItem("A");
  EXPECT_THROW(root.Add(a), std::runtime_error);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"BeginUpdate", "Inserted 0 A", "EndUpdate"}));
  // Taken out for a moment so that B can be added without an exception. A stayed in the root
  // despite the throw, which is why B is at index 1 below.
  root.UnsubscribeChanges(Thrower::Proc, nullptr);
  root.Add(NewItem("B"));
  root.SubscribeChanges(Thrower::Proc, nullptr);
  log.Take();
  EXPECT_THROW(root.Move(1, 0), std::runtime_error);
  // The exception leaves two nested updates, and both send their EndUpdate on the way out.
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"BeginUpdate", "Deleting 1 B", "BeginUpdate", "Inserted 0 B", "EndUpdate",
                                      "EndUpdate"}));
  root.UnsubscribeChanges(Thrower::Proc, nullptr);
  root.UnsubscribeChanges(ChangeLog::Proc, &log);
}

// A subscriber that removes itself and adds another while being called.
struct Churn {
  TTbrCustomItem* item;
  ChangeLog* later;
  int calls = 0;
  static void Proc(void* Data, TTbrCustomItem*, bool, TTbrItemChangedAction, int, TTbrCustomItem*) {
    auto* c = static_cast<Churn*>(Data);
    ++c->calls;
    // Changes the subscriber list while it is being walked. Proc has to run just once, so the
    // counter shows whether the removal took effect at once.
    c->item->UnsubscribeChanges(Proc, Data);
    c->item->SubscribeChanges(ChangeLog::Proc, c->later);
  }
};

TEST(TbrItem, SubscribersMayComeAndGoDuringACallback) {
  TTbrRootItem root(nullptr);
  ChangeLog first, later;
  Churn churn{&root, &later};
  root.SubscribeChanges(ChangeLog::Proc, &first);
  root.SubscribeChanges(Churn::Proc, &churn);
  // The same pair subscribed again raises a count and is still called once per notification. It
  // takes two removals to silence it, as the caption changes below show.
  root.SubscribeChanges(ChangeLog::Proc, &first);  // counted: still one entry
  auto* a = NewItem("A");
  root.Add(a);
  EXPECT_EQ(churn.calls, 1);
  // The entry that took the churner's place is called in the same round.
  EXPECT_EQ(first.Take(), (std::vector<std::string>{"BeginUpdate", "Inserted 0 A", "EndUpdate"}));
  EXPECT_EQ(later.Take(), (std::vector<std::string>{"BeginUpdate", "Inserted 0 A", "EndUpdate"}));
  root.UnsubscribeChanges(ChangeLog::Proc, &first);
  // A child's change reaches the subscribers of the root it sits in.
  a->SetCaption("A2");
  EXPECT_EQ(first.Take(), (std::vector<std::string>{"Resize A2"}));  // one registration left
  root.UnsubscribeChanges(ChangeLog::Proc, &first);
  a->SetCaption("A3");
  EXPECT_TRUE(first.Take().empty());
  root.UnsubscribeChanges(ChangeLog::Proc, &later);
}

TEST(TbrItem, BadIndexesAndDoubleInsertionRaise) {
  TTbrRootItem root(nullptr);
  root.Add(NewItem("A"));
  // Runs fn and compares the exact message. An exception of another type is not caught here and
  // fails the test by itself.
  auto expectError = [](auto fn, const std::string& text) {
    try {
      fn();
      ADD_FAILURE() << "no exception, expected " << text;
    } catch (const ETBItemError& e) {
      EXPECT_EQ(e.Message, text);
    }
  };
  const std::string range = "Toolbar item index out of range", inserted = "Toolbar item already inserted";
  expectError([&] { root.GetItem(-1); }, range);
  // Valid indexes run from 0 to Count() - 1. Insert also accepts Count(), which appends, so its
  // first bad index is Count() + 1.
  expectError([&] { root.GetItem(root.Count()); }, range);
  // Stays with the test, since the refused insertions must not take it over.
  auto loose = std::make_unique<TTbrItem>(nullptr);
  expectError([&] { root.Insert(root.Count() + 1, loose.get()); }, range);
  expectError([&] { root.Insert(-1, loose.get()); }, range);
  expectError([&] { root.Delete(1); }, range);
  expectError([&] { root.Move(0, 1); }, range);
  expectError([&] { root.Add(root.GetItem(0)); }, inserted);  // the same parent
  TTbrRootItem other(nullptr);
  expectError([&] { other.Add(root.GetItem(0)); }, inserted);
  // An item inside its own subtree would make a loop of owners.
  auto* sub = new TTbrSubmenuItem(nullptr);
  root.Add(sub);
  auto* deeper = new TTbrSubmenuItem(nullptr);
  sub->Add(deeper);
  // Remove detaches without freeing, so ownSub takes sub over, with deeper still inside. As sub
  // now has no parent, the refusals below cannot come from its being inserted elsewhere; they have
  // to come from looking at the subtree.
  root.Remove(sub);
  std::unique_ptr<TTbrSubmenuItem> ownSub(sub);
  expectError([&] { deeper->Add(sub); }, inserted);
  expectError([&] { sub->Add(sub); }, inserted);
  // Only A is left: the refused calls changed nothing.
  EXPECT_EQ(root.Count(), 1);
}

// The result is the parent's options without tboDefault and without the masked ones, plus the
// item's own. After that, tboToolbarSize falls out unless tboToolbarStyle is there too. In the
// last case the mask removes the style from {style, size}; the size is left alone and is dropped,
// giving an empty set.
TEST(TbrItem, OptionResolution) {
  struct Case {
    const char* name;
    TTbrItemOptions parent, options, mask;
    bool inherit;
    TTbrItemOptions want;
  } cases[] = {
      {"inherits show-hint", {tboShowHint}, {}, {}, true, {tboShowHint}},
      {"never inherits default", {tboDefault, tboShowHint}, {}, {}, true, {tboShowHint}},
      {"own default", {}, {tboDefault}, {}, true, {tboDefault}},
      {"mask drops inherited", {tboShowHint, tboDropdownArrow}, {}, {tboShowHint}, true, {tboDropdownArrow}},
      {"own options survive the mask", {tboShowHint}, {tboShowHint}, {tboShowHint}, true, {tboShowHint}},
      {"no inheriting", {tboShowHint}, {tboImageAboveCaption}, {}, false, {tboImageAboveCaption}},
      {"toolbar size alone is dropped", {}, {tboToolbarSize}, {}, true, {}},
      {"toolbar size with style", {}, {tboToolbarStyle, tboToolbarSize}, {}, true, {tboToolbarStyle, tboToolbarSize}},
      {"inherited size without style", {tboToolbarStyle, tboToolbarSize}, {}, {tboToolbarStyle}, true, {}},
  };
  for (const Case& c : cases) {
    TTbrRootItem root(nullptr);
    // Parent and child get their options while still apart, so the expected result depends on
    // adding the child bringing the two together.
    root.SetOptions(c.parent);
    auto* child = NewItem("x");
    child->SetInheritOptions(c.inherit);
    child->SetMaskOptions(c.mask);
    child->SetOptions(c.options);
    root.Add(child);
    EXPECT_TRUE(child->ResolvedOptions() == c.want) << c.name;
  }
  // A stored value keeps the same rule, and grandchildren follow a change of the parent.
  TTbrItem lone(nullptr);
  // Here the rule acts on the stored options themselves, not just on the resolved ones.
  lone.SetOptions({tboToolbarSize});
  EXPECT_TRUE(lone.Options().Empty());
  TTbrRootItem root(nullptr);
  auto* sub = new TTbrSubmenuItem(nullptr);
  auto* leaf = NewItem("leaf");
  // The leaf is attached before the submenu joins the root, so the root's change has to pass
  // through two levels to reach it.
  sub->Add(leaf);
  root.Add(sub);
  root.SetOptions({tboShowHint});
  EXPECT_TRUE(leaf->ResolvedOptions().Contains(tboShowHint));
  root.SetOptions({});
  EXPECT_TRUE(leaf->ResolvedOptions().Empty());
}

// The cases run in order on the same three items, and each starts from the state the one before
// left: "image 2 to 3" needs "image 2", and "old list changes" needs the item to have moved on
// from list16. Inserting or reordering a case can change what later ones expect. Gaining or losing
// an image gives Resize, swapping one index for another just Repaint; likewise a new image list
// gives Resize only if its size differs.
TEST(TbrItem, WhatRepaintsAndWhatRelaysOut) {
  TTbrRootItem root(nullptr);
  ChangeLog log;
  auto* item = NewItem("I");
  auto* sep = new TTbrSeparatorItem(nullptr);
  sep->SetName("Sep");
  auto* sub = new TTbrSubmenuItem(nullptr);
  sub->SetCaption("S");
  root.Add(item);
  root.Add(sep);
  root.Add(sub);
  // Subscribed after the items are in, so the insertions do not show in the first case.
  root.SubscribeChanges(ChangeLog::Proc, &log);
  TImageList list16(16, 16), other16(16, 16), list20(20, 20);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> want;
  } cases[] = {
      {"caption", [&] { item->SetCaption("I2"); }, {"Resize I2"}},
      {"same caption", [&] { item->SetCaption("I2"); }, {}},
      {"checked", [&] { item->SetChecked(true); }, {"Repaint I2"}},
      {"display mode", [&] { item->SetDisplayMode(nbdmTextOnly); }, {"Resize I2"}},
      {"enabled", [&] { item->SetEnabled(false); }, {"Repaint I2"}},
      {"image 2", [&] { item->SetImageIndex(2); }, {"Resize I2"}},
      {"image 2 to 3", [&] { item->SetImageIndex(3); }, {"Repaint I2"}},
      {"image to -1", [&] { item->SetImageIndex(-1); }, {"Resize I2"}},
      {"image -1 to 0", [&] { item->SetImageIndex(0); }, {"Resize I2"}},
      {"images set", [&] { item->SetImages(&list16); }, {"Resize I2"}},
      {"images same size", [&] { item->SetImages(&other16); }, {"Repaint I2"}},
      {"images bigger", [&] { item->SetImages(&list20); }, {"Resize I2"}},
      {"list grows", [&] { list20.SetSize(24, 24); }, {"Resize I2"}},
      {"list gets an image",
       [&] {
         // Sized like the list, which the case before grew to 24 x 24.
         TBitmap bm;
         bm.SetSize(24, 24);
         list20.Add(&bm, nullptr);
       },
       {"Repaint I2"}},
      {"old list changes", [&] { list16.SetSize(8, 8); }, {}},
      {"images cleared", [&] { item->SetImages(nullptr); }, {"Resize I2"}},
      {"visible", [&] { item->SetVisible(false); }, {"Resize I2"}},
      {"look option", [&] { item->SetOptions({tboImageAboveCaption}); }, {"Resize I2"}},
      {"hint option",
       [&] {
         // Differs from the previous options by the hint flag alone, which affects neither look
         // nor layout, so no notification is expected.
         item->SetOptions({tboImageAboveCaption, tboShowHint});
       },
       {}},
      {"blank", [&] { sep->SetBlank(true); }, {"Repaint Sep"}},
      {"dropdown combo", [&] { sub->SetDropdownCombo(true); }, {"Resize S"}},
      {"renamed", [&] { sub->SetName("SubItem"); }, {"Renamed 2 S"}},
      {"submenu images", [&] { root.SetSubMenuImages(&list16); }, {"SubmenuImages"}},
      {"submenu list changes", [&] { list16.SetSize(10, 10); }, {"SubmenuImages"}},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(log.Take(), c.want) << c.name;
  }
  // Left over from the dropdown combo case: the property also switches this trait on.
  EXPECT_TRUE(sub->Traits().Contains(tbtSplitButton));
  root.UnsubscribeChanges(ChangeLog::Proc, &log);
}

TEST(TbrItem, ImageListFreedClearsTheReference) {
  auto item = std::make_unique<TTbrItem>(nullptr);
  auto list = std::make_unique<TImageList>(nullptr);
  // The list is referenced twice, in different roles, and freeing it has to clear both.
  item->SetImages(list.get());
  item->SetSubMenuImages(list.get());
  list.reset();
  EXPECT_EQ(item->Images(), nullptr);
  EXPECT_EQ(item->SubMenuImages(), nullptr);
}

TEST(TbrItem, CheckGroups) {
  TTbrRootItem root(nullptr);
  TTbrItem* g[3];
  // A reference to the pointer, so that the loop fills the array itself.
  for (auto*& i : g) {
    i = NewItem("g");
    i->SetGroupIndex(1);
    root.Add(i);
  }
  auto* free1 = NewItem("free");
  free1->SetChecked(true);
  root.Add(free1);
  g[0]->SetChecked(true);
  g[1]->SetChecked(true);
  EXPECT_FALSE(g[0]->Checked());
  EXPECT_TRUE(g[1]->Checked());
  g[2]->SetChecked(true);
  EXPECT_FALSE(g[1]->Checked());
  EXPECT_TRUE(free1->Checked());  // group 0 is no group
  g[2]->SetChecked(false);
  EXPECT_FALSE(g[0]->Checked() || g[1]->Checked() || g[2]->Checked());  // all may be off
  // A checked item joining a group unchecks its new mates.
  g[0]->SetChecked(true);
  // Joining while checked acts like being checked within the group: the newcomer wins and g[0]
  // gives way.
  free1->SetGroupIndex(1);
  EXPECT_FALSE(g[0]->Checked());
  EXPECT_TRUE(free1->Checked());
}

struct ActionFixture : ::testing::Test {
  // Declared before the action, which is created with it as its owner. A test may still delete the
  // action earlier.
  TComponent owner{nullptr};
  TAction* action = new TAction(&owner);
  int executed = 0;
  void SetUp() override {
    action->SetCaption("Save");
    action->SetHint("Save|Saves the file");
    action->SetShortCut(ShortCut('S', {ssCtrl}));
    action->OnExecute = [this](TObject*) { ++executed; };
  }
};

TEST_F(ActionFixture, ItemFollowsItsActionUntilSetOtherwise) {
  TTbrItem item(nullptr);
  // Copies the action's properties and links them one by one. A later setter on the item breaks
  // the link of that property alone.
  item.SetAction(action);
  EXPECT_EQ(item.Caption(), "Save");
  EXPECT_EQ(item.ShortCut(), ShortCut('S', {ssCtrl}));
  EXPECT_TRUE(item.ActionLink()->IsOnExecuteLinked());
  action->SetCaption("Save all");
  action->SetEnabled(false);
  action->SetImageIndex(4);
  EXPECT_EQ(item.Caption(), "Save all");
  EXPECT_FALSE(item.Enabled());
  EXPECT_EQ(item.ImageIndex(), 4);
  item.SetCaption("Mine");
  EXPECT_FALSE(item.ActionLink()->IsCaptionLinked());
  action->SetCaption("Save again");
  EXPECT_EQ(item.Caption(), "Mine");
  action->SetEnabled(true);
  EXPECT_TRUE(item.Enabled());  // still following
  // With no OnClick of its own, the item's click runs the action's OnExecute.
  item.Click();
  EXPECT_EQ(executed, 1);
  // The action going away leaves the item as it was.
  delete action;
  EXPECT_EQ(item.Action(), nullptr);
  EXPECT_EQ(item.Caption(), "Mine");
}

TEST_F(ActionFixture, AnOnClickOfItsOwnRunsAlone) {
  TTbrItem item(nullptr);
  int own = 0;
  item.SetAction(action);
  // Setting a handler after the action breaks the execute link, so the click runs this handler and
  // not the action's.
  item.SetOnClick([&](TObject* Sender) {
    EXPECT_EQ(Sender, &item);
    ++own;
  });
  EXPECT_FALSE(item.ActionLink()->IsOnExecuteLinked());
  item.Click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(executed, 0);
  // Without an action the handler runs; AutoCheck toggles first.
  TTbrItem plain(nullptr);
  bool checkedInHandler = false;
  plain.SetAutoCheck(true);
  // Reads the state from inside the handler: it is already true only if the toggle came first.
  plain.SetOnClick([&](TObject*) { checkedInHandler = plain.Checked(); });
  plain.Click();
  EXPECT_TRUE(checkedInHandler);
}

TEST_F(ActionFixture, LoadingTakesOnlyDefaultsFromTheAction) {
  TTbrItem item(nullptr);
  item.SetCaption("Own");
  item.SetImageIndex(7);
  item.SetAction(action);  // not loading: everything comes over
  EXPECT_EQ(item.Caption(), "Save");
  // The fixture never sets an image index on the action, so the action's -1 replaces the item's 7.
  EXPECT_EQ(item.ImageIndex(), -1);
}

TEST_F(ActionFixture, HintTextNamesTheShortcut) {
  TTbrItem item(nullptr);
  // The part before the bar is the short hint; the rest does not appear in HintText.
  item.SetHint("Plain|Long text");
  EXPECT_EQ(item.HintText(), "Plain");
  item.SetAction(action);
  EXPECT_EQ(item.HintText(), "Save (Ctrl+S)");
  // A setting of the global application object, so it has to be put back for the tests that
  // follow.
  Application->HintShortCuts = false;
  EXPECT_EQ(item.HintText(), "Save");
  Application->HintShortCuts = true;
  // The handler can replace the text; the shortcut is added to whatever it leaves.
  action->OnHint = [](std::string& s, bool& show) {
    s = "Keep";
    show = true;
  };
  EXPECT_EQ(item.HintText(), "Keep (Ctrl+S)");
  // With show set to false the result is the item's plain hint, without the shortcut.
  action->OnHint = [](std::string&, bool& show) { show = false; };
  EXPECT_EQ(item.HintText(), "Save");
  action->OnHint = nullptr;
  action->SetShortCut(0);
  EXPECT_EQ(item.HintText(), "Save");
}

TEST(TbrItem, ShortCutText) {
  TTbrItem item(nullptr);
  EXPECT_EQ(item.ShortCutText(), "");
  item.SetShortCut(ShortCut(VK_F5, {}));
  EXPECT_EQ(item.ShortCutText(), "F5");
  // Text after a tab in the caption takes precedence over the shortcut set above, F5.
  item.SetCaption("&Open\tCtrl+O");
  EXPECT_EQ(item.ShortCutText(), "Ctrl+O");
}

TEST(TbrItem, LinkSubitems) {
  TTbrSubmenuItem a(nullptr), b(nullptr);
  ChangeLog log;
  a.SubscribeChanges(ChangeLog::Proc, &log);
  // A link to itself is ignored without an exception or a notification.
  a.SetLinkSubitems(&a);
  EXPECT_EQ(a.LinkSubitems(), nullptr);
  EXPECT_TRUE(log.Take().empty());
  a.SetLinkSubitems(&b);
  EXPECT_EQ(a.ContentItem(), &b);
  ASSERT_NE(b.LinkingItems(), nullptr);
  // The link is kept on both ends: the target lists the items that link to it. When the last one
  // leaves, LinkingItems is null again.
  EXPECT_EQ(b.LinkingItems()->IndexOf(&a), 0);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"LinkChanged"}));
  a.SetLinkSubitems(nullptr);
  EXPECT_EQ(b.LinkingItems(), nullptr);
  // The target going away unlinks its linking items.
  auto c = std::make_unique<TTbrSubmenuItem>(nullptr);
  a.SetLinkSubitems(c.get());
  // Drops two entries, one from clearing the link to b and one from linking to c.
  log.Take();
  c.reset();
  EXPECT_EQ(a.LinkSubitems(), nullptr);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"LinkChanged"}));
  a.UnsubscribeChanges(ChangeLog::Proc, &log);
}

// --- shortcuts ---------------------------------------------------------------------

TEST(TbrItem, FindShortCutItemSearchesDepthFirst) {
  const TShortCut f5 = ShortCut(VK_F5, {}), f6 = ShortCut(VK_F6, {});
  TTbrRootItem root(nullptr);
  auto* file = new TTbrSubmenuItem(nullptr);
  auto* recent = new TTbrSubmenuItem(nullptr);
  auto* deep = NewItem("deep");
  deep->SetShortCut(f5);
  recent->Add(deep);
  file->Add(recent);
  auto* later = NewItem("later");
  later->SetShortCut(f5);  // after the deep one: depth first finds the deep one
  auto* own = NewItem("own");
  own->SetShortCut(f6);
  root.Add(file);
  root.Add(later);
  root.Add(own);
  TTbrCustomItem* top = nullptr;
  EXPECT_EQ(FindShortCutItem(&root, f5, top), deep);
  // top receives the root's direct child on the way to the match: file, although the match is two
  // levels further down.
  EXPECT_EQ(top, file);
  EXPECT_EQ(FindShortCutItem(&root, f6, top), own);
  EXPECT_EQ(top, own);
  EXPECT_EQ(FindShortCutItem(&root, ShortCut(VK_F7, {}), top), nullptr);
  // It held own from the previous search, so a miss has to reset it.
  EXPECT_EQ(top, nullptr);
}

TEST(TbrItem, LinkCycleEndsAtTwentyFiveLevels) {
  // Two submenus linked to each other: the search follows links and gives up.
  TTbrSubmenuItem a(nullptr), b(nullptr);
  auto* aChild = new TTbrSubmenuItem(nullptr);
  auto* bChild = new TTbrSubmenuItem(nullptr);
  a.Add(aChild);
  b.Add(bChild);
  // a leads to b through its child, and b back to a. Without a depth limit this search would never
  // return.
  aChild->SetLinkSubitems(&b);
  bChild->SetLinkSubitems(&a);
  TTbrCustomItem* top = nullptr;
  EXPECT_EQ(FindShortCutItem(&a, ShortCut(VK_F5, {}), top), nullptr);
  // A match within reach of the links is found: 12 hops a -> b -> a ...
  auto* target = NewItem("target");
  target->SetShortCut(ShortCut(VK_F9, {}));
  // Added after bChild, so depth first goes round the cycle before it looks at the target.
  // Whichever round finds it, the first step from a is aChild.
  b.Add(target);
  EXPECT_EQ(FindShortCutItem(&a, ShortCut(VK_F9, {}), top), target);
  EXPECT_EQ(top, aChild);
}

TEST(TbrItem, LinkChainIsFollowedForTwentyFiveLevels) {
  // level[i] is a submenu whose only child links to level[i + 1]; a target below level[k]
  // is k links away from level[0].
  std::vector<std::unique_ptr<TTbrSubmenuItem>> level;
  // The levels 0 to 27 are created first, so that the link targets exist when the loop below
  // connects them.
  for (int i = 0; i < 28; ++i) level.push_back(std::make_unique<TTbrSubmenuItem>(nullptr));
  for (int i = 0; i + 1 < 28; ++i) {
    auto* hop = new TTbrSubmenuItem(nullptr);
    level[static_cast<std::size_t>(i)]->Add(hop);
    hop->SetLinkSubitems(level[static_cast<std::size_t>(i) + 1].get());
  }
  TTbrCustomItem* top = nullptr;
  auto* at25 = NewItem("25");
  at25->SetShortCut(ShortCut(VK_F2, {}));
  level[25]->Add(at25);
  // Takes 25 links from level[0], the last distance still followed. The next target needs 26 and
  // is missed from there, yet found from level[1], 25 links away: the limit counts from where the
  // search starts.
  EXPECT_EQ(FindShortCutItem(level[0].get(), ShortCut(VK_F2, {}), top), at25);
  auto* at26 = NewItem("26");
  at26->SetShortCut(ShortCut(VK_F3, {}));
  level[26]->Add(at26);
  EXPECT_EQ(FindShortCutItem(level[0].get(), ShortCut(VK_F3, {}), top), nullptr);
  EXPECT_EQ(FindShortCutItem(level[1].get(), ShortCut(VK_F3, {}), top), at26);
}

// A key-down message carries the virtual key but not the state of Ctrl and Shift, so the tests
// using it stick to plain function keys.
TMessage KeyMessage(WORD vk) { return TMessage{WM_KEYDOWN, vk, 0, 0}; }

TEST(TbrItem, IsShortCutPopsUpUpdatesAndClicks) {
  TComponent owner(nullptr);
  auto* action = new TAction(&owner);
  int updates = 0, executed = 0;
  action->OnUpdate = [&](TObject*) { ++updates; };
  action->OnExecute = [&](TObject*) { ++executed; };
  action->SetShortCut(ShortCut(VK_F5, {}));
  TTbrRootItem root(nullptr);
  auto* file = new TTbrSubmenuItem(nullptr);
  std::vector<std::string> popups;
  file->OnPopup = [&](TTbrCustomItem* Sender, bool FromLink) {
    popups.push_back(Sender->Caption() + (FromLink ? " link" : ""));
  };
  file->SetCaption("File");
  auto* run = new TTbrItem(nullptr);
  run->SetAction(action);
  file->Add(run);
  root.Add(file);
  TMessage m = KeyMessage(VK_F5);
  // The key is matched to the item, the submenu on the way there gets its OnPopup, the action is
  // updated, and then the item is clicked.
  EXPECT_TRUE(root.IsShortCut(m));
  EXPECT_EQ(executed, 1);
  // A lower bound, as the exact number of updates is not part of what is tested.
  EXPECT_GE(updates, 1);  // the items below File updated their actions first
  EXPECT_EQ(popups, (std::vector<std::string>{"File"}));
  // A disabled item on the way stops the dispatch.
  file->SetEnabled(false);
  EXPECT_FALSE(root.IsShortCut(m));
  file->SetEnabled(true);
  TMessage other = KeyMessage(VK_F8);
  EXPECT_FALSE(root.IsShortCut(other));
}

TEST(TbrItem, IsShortCutHandsExceptionsToTheApplication) {
  std::vector<std::string> reported;
  // The handler captures a local vector but sits on the global application object, so it must be
  // cleared before the test ends.
  Application->OnException = [&](TObject*, const Exception& E) { reported.push_back(E.Message); };
  TTbrRootItem root(nullptr);
  auto* sub = new TTbrSubmenuItem(nullptr);
  sub->OnPopup = [](TTbrCustomItem*, bool) { throw Exception("popup failed"); };
  auto* item = NewItem("x");
  item->SetShortCut(ShortCut(VK_F4, {}));
  item->SetOnClick([](TObject*) { throw Exception("click failed"); });
  sub->Add(item);
  root.Add(sub);
  TMessage m = KeyMessage(VK_F4);
  // The key counts as handled although both handlers threw. The failing popup does not keep the
  // click from running, so two reports arrive in that order.
  EXPECT_TRUE(root.IsShortCut(m));
  EXPECT_EQ(reported, (std::vector<std::string>{"popup failed", "click failed"}));
  Application->OnException = nullptr;
}

// --- posted clicks -------------------------------------------------------------------

void PumpClicks() {
  // Asks for the window anew in each round because a dispatched click may destroy it. With a null
  // handle PeekMessage takes the messages of the whole thread.
  MSG m;
  while (PeekMessageA(&m, tbrtest::ClickWindow(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

TEST(TbrItem, PostedClickRunsLaterAndAnItemMayFreeItself) {
  auto* item = NewItem("Close");
  int clicks = 0;
  item->SetOnClick([&](TObject* Sender) {
    ++clicks;
    delete Sender;  // freed in its own handler: nothing touches it afterwards
  });
  TbrPostClick(item, false);
  ASSERT_NE(tbrtest::ClickWindow(), nullptr);
  EXPECT_EQ(tbrtest::PendingClickItem(), item);
  // Posting only queues the click; the handler runs when the messages are pumped.
  EXPECT_EQ(clicks, 0);
  auto keep = std::make_unique<TTbrItem>(nullptr);  // keeps the window alive
  PumpClicks();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tbrtest::PendingClickItem(), nullptr);
}

TEST(TbrItem, TheLastItemMayFreeItselfFromItsPostedClick) {
  // The click window goes with the last item, here from inside its own procedure.
  ASSERT_EQ(tbrtest::LiveItemCount(), 0);
  auto* item = NewItem("Last");
  int clicks = 0;
  item->SetOnClick([&](TObject* Sender) {
    ++clicks;
    delete Sender;
  });
  TbrPostClick(item, false);
  // Saved beforehand, as the accessor returns null once the window is gone.
  HWND w = tbrtest::ClickWindow();
  PumpClicks();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tbrtest::ClickWindow(), nullptr);
  EXPECT_FALSE(IsWindow(w));
}

TEST(TbrItem, FreeingThePendingItemCancelsItsClick) {
  // Keeps the click window in existence after the delete, so that pumping it really tests the
  // cancelled click and not just a missing window.
  auto keep = std::make_unique<TTbrItem>(nullptr);
  auto* item = NewItem("Gone");
  bool clicked = false;
  item->SetOnClick([&](TObject*) { clicked = true; });
  TbrPostClick(item, false);
  delete item;
  EXPECT_EQ(tbrtest::PendingClickItem(), nullptr);
  PumpClicks();
  EXPECT_FALSE(clicked);
}

TEST(TbrItem, ClickWindowGoesWithTheLastItem) {
  ASSERT_EQ(tbrtest::LiveItemCount(), 0);
  auto* item = NewItem("Only");
  TbrPostClick(item, false);
  HWND w = tbrtest::ClickWindow();
  ASSERT_TRUE(IsWindow(w));
  // Deleted with its click still posted; the window has to go nevertheless.
  delete item;
  EXPECT_EQ(tbrtest::ClickWindow(), nullptr);
  EXPECT_FALSE(IsWindow(w));
}

TEST(TbrItem, PostedClickPlaysTheSchemeSound) {
  testsupport::TempDir dir;
  // Points the configuration at a fresh directory, so that the user's own settings neither decide
  // the first click nor receive the key written below.
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  std::vector<std::string> sounds;
  // The listener captures a local vector, so the old one has to be put back at the end.
  TPlaySoundListener old = SetPlaySoundListener(
      [&](const std::string& s, DWORD flags) { sounds.push_back(s + (flags & SND_ASYNC ? " async" : "")); });
  auto item = std::make_unique<TTbrItem>(nullptr);
  TbrPostClick(item.get(), true);  // no sound in the scheme
  PumpClicks();
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\MenuCommand\\.Current", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // A null name sets the key's default value. The size, 10, is the nine characters of "click.wav"
  // plus the terminator.
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("click.wav"), 10);
  RegCloseKey(k);
  TbrPostClick(item.get(), false);  // not asked for
  PumpClicks();
  TbrPostClick(item.get(), true);
  PumpClicks();
  // Of the three clicks just the last both asks for a sound and finds one in the scheme. It is
  // played by its event name, not by the file name, and asynchronously.
  EXPECT_EQ(sounds, (std::vector<std::string>{"MenuCommand async"}));
  SetPlaySoundListener(old);
}

TEST(TbrItem, ControlItemFreesItsControlUnlessTold) {
  TComponent owner(nullptr);
  auto* c1 = new TWinControl(&owner);
  auto weak1 = c1->WeakRef();
  { TTbrControlItem item(nullptr, c1); }
  // The item freed the control although the control has an owner of its own.
  EXPECT_TRUE(weak1.expired());
  auto* c2 = new TWinControl(&owner);
  auto weak2 = c2->WeakRef();
  {
    TTbrControlItem item(nullptr, c2);
    // Must be set before the item is destroyed, which is when the control would be freed.
    item.DontFreeControl = true;
  }
  EXPECT_FALSE(weak2.expired());
  // The control going first clears the item's reference.
  std::unique_ptr<TTbrControlItem> item(TTbrControlItem::CreateControlItem(nullptr, c2));
  EXPECT_EQ(item->Control(), c2);
  // The item outlives the control here. With its reference cleared, its destructor has no control
  // left to free a second time.
  delete c2;
  EXPECT_EQ(item->Control(), nullptr);
}

}  // namespace
