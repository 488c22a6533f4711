/*
 * Drives the menu classes in two ways: item trees built in memory, and real windows whose messages
 * are answered by a menu hooked to a form. Most tests make items through one small factory, hang
 * them under a root item or a menu, change a property, then read back the tree, the native menu
 * handle or a log filled by click handlers. The window tests share a fixture that owns a form, a
 * panel and a popup menu, and send that form the messages Windows would send while a menu is used.
 * Later tests cover action links, streaming of the shortcut text, component parents and image
 * lists. Items added to a tree belong to it, so a test deletes just those it has unlinked or never
 * added.
 */
#include "hue/controls/HueMenus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The item comes back as a bare pointer without an owner. The caller has to add it to a tree or
// wrap it in a unique_ptr.
THueMenuItem* NewItem(const std::u16string& Caption, BYTE Group = 0) {
  auto* i = new THueMenuItem(nullptr);
  i->SetCaption(Caption);
  i->SetGroupIndex(Group);
  return i;
}

// Collects captions in the order IterateMenus visits them, so the result also shows what merging
// does to that order. The callback returns false to let the walk go on; the expected lists below
// are complete for that reason.
std::vector<std::u16string> Walk(const THueMenuItem& Root) {
  std::vector<std::u16string> out;
  Root.IterateMenus([&](THueMenuItem* c) {
    out.push_back(c->Caption());
    return false;
  });
  return out;
}

// Turns a raised EMenuError into its text so that it can be compared in one line. An empty result
// means nothing was raised; an exception of another type passes through and fails the test.
std::string Message(const std::function<void()>& F) {
  try {
    F();
  } catch (const EMenuError& e) {
    return e.Message;
  }
  return "";
}

}  // namespace

TEST(HueMenus, TreeFaultsRaiseTheirMessages) {
  THueMenuItem root(nullptr), other(nullptr);
  THueMenuItem* a = NewItem(u"A", 2);
  root.Add(a);
  // The item already has root as its parent, so a second parent is refused and it stays at index 0
  // of root, where the later checks expect it.
  EXPECT_EQ(Message([&] { other.Add(a); }), "Menu Reinserted");
  // With one item in root, index 1 is the first one out of range; in the empty other, index 0
  // already is.
  EXPECT_EQ(Message([&] { root.GetItem(1); }), "Index Error");
  EXPECT_EQ(Message([&] { other.GetItem(0); }), "Index Error");
  EXPECT_EQ(Message([&] { other.Delete(0); }), "Index Error");
  // Remove is expected to refuse this item, so no tree ever takes it and the unique_ptr has to
  // free it.
  std::unique_ptr<THueMenuItem> loose(NewItem(u"L"));
  EXPECT_EQ(Message([&] { root.Remove(loose.get()); }), "Menu Not Found");
  // An item inserted in front of a higher group index.
  EXPECT_EQ(Message([&] { root.Insert(1, NewItem(u"low", 0)); }), "");  // takes group 2 from its predecessor
  // The item was created with group 0 but stands behind one of group 2. It is raised to 2, so that
  // group indexes never fall along the list.
  EXPECT_EQ(root.GetItem(1)->GroupIndex(), 2);
  // Held by a unique_ptr until Insert has succeeded: had it raised, the item would still be freed
  // here.
  std::unique_ptr<THueMenuItem> low(NewItem(u"low2", 1));
  EXPECT_EQ(Message([&] { root.Insert(2, low.get()); }), "");
  // The tree holds the item from here on; keeping it in the unique_ptr as well would delete it
  // twice.
  low.release();
  // The first item has no predecessor, so lowering it from 2 to 1 is accepted. The item at index 2
  // follows one of group 2, so the same value is refused there.
  EXPECT_EQ(Message([&] { root.GetItem(0)->SetGroupIndex(1); }), "");
  EXPECT_EQ(Message([&] { root.GetItem(2)->SetGroupIndex(1); }), "Group Index Too Low");
  // Delete unlinks and hands the item back.
  THueMenuItem* d = root.GetItem(0);
  root.Delete(0);
  EXPECT_EQ(d->Parent(), nullptr);
  delete d;
  // The tree held three items, the original first one and the two inserted behind it; one was
  // taken out.
  EXPECT_EQ(root.GetCount(), 2);
}

TEST(HueMenus, MergedPartnerReplacesGroupsOfTheSameIndex) {
  THueMenuItem own(nullptr), partner(nullptr);
  own.Add(NewItem(u"own0", 0));
  own.Add(NewItem(u"own1", 1));
  own.Add(NewItem(u"own3", 3));
  partner.Add(NewItem(u"p0a", 0));
  partner.Add(NewItem(u"p0b", 0));
  partner.Add(NewItem(u"p2", 2));
  own.SetMerged(&partner);
  // Own groups are 0, 1, 3 and the partner's are 0, 0, 2. Group 0 exists on both sides, so the
  // partner's two items take the place of own0. Groups 1 and 3 exist on one side and stay, and the
  // partner's group 2 is sorted in between them.
  EXPECT_EQ(Walk(own), (std::vector<std::u16string>{u"p0a", u"p0b", u"own1", u"p2", u"own3"}));
  // Ending the merge brings own0 back: it was left out of the walk, not removed from its tree. It
  // also drops the reference to partner before partner goes out of scope.
  own.SetMerged(nullptr);
  EXPECT_EQ(Walk(own), (std::vector<std::u16string>{u"own0", u"own1", u"own3"}));
}

TEST(HueMenus, RadioGroupsAndExclusiveDefault) {
  THueMenuItem root(nullptr), other(nullptr);
  std::vector<THueMenuItem*> r;
  for (int i = 0; i < 3; ++i) {
    r.push_back(NewItem(u"r", 1));
    r.back()->SetRadioItem(true);
    root.Add(r.back());
  }
  THueMenuItem* plain = NewItem(u"plain", 1);
  root.Add(plain);
  THueMenuItem* elsewhere = NewItem(u"g2", 2);
  elsewhere->SetRadioItem(true);
  root.Add(elsewhere);
  THueMenuItem* foreign = NewItem(u"foreign", 1);
  foreign->SetRadioItem(true);
  other.Add(foreign);
  // These three are checked before the radio items, so a clearing that reached beyond the radio
  // group would show in the expectations below.
  plain->SetChecked(true);
  elsewhere->SetChecked(true);
  foreign->SetChecked(true);
  r[0]->SetChecked(true);
  // Shares parent, group index 1 and the radio flag with the first item, so checking it must clear
  // that one.
  r[2]->SetChecked(true);
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_TRUE(r[2]->Checked());
  EXPECT_TRUE(plain->Checked());  // not a radio item
  EXPECT_TRUE(elsewhere->Checked());  // another group
  EXPECT_TRUE(foreign->Checked());  // another parent

  r[1]->SetDefault(true);
  // One item under a parent can be the default; setting it here takes it away from the middle
  // item, with no radio rule involved.
  r[2]->SetDefault(true);
  EXPECT_FALSE(r[1]->Default());
  EXPECT_TRUE(r[2]->Default());
}

TEST(HueMenus, NativeMenuIsOwnerDrawnWithShortcutTextOnLeavesOnly) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* open = NewItem(u"&Open");
  open->SetShortCut(scCtrl + 'O');
  THueMenuItem* sub = NewItem(u"More");
  sub->SetShortCut(scCtrl + 'M');
  sub->Add(NewItem(u"Inner"));
  THueMenuItem* line = NewItem(u"-");
  THueMenuItem* hidden = NewItem(u"Hidden");
  hidden->SetVisible(false);
  THueMenuItem* off = NewItem(u"Off");
  off->SetEnabled(false);
  for (THueMenuItem* i : {open, sub, line, hidden, off}) menu.Items()->Add(i);
  HMENU h = menu.Handle();
  // Five items less the hidden one. Item index and native position part ways behind a hidden item,
  // which is why the id at position 3 is compared with that of off, the fifth item.
  ASSERT_EQ(GetMenuItemCount(h), 4);
  EXPECT_EQ(GetMenuItemID(h, 0), open->CommandId());
  EXPECT_EQ(GetMenuItemID(h, 3), off->CommandId());
  for (int i = 0; i < 4; ++i) {
    MENUITEMINFOA mii;
    mii.fMask = MIIM_TYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(h, static_cast<UINT>(i), TRUE, &mii));
    EXPECT_TRUE(mii.fType & MFT_OWNERDRAW) << i;
  }
  // An item with children becomes a native submenu, which GetSubMenu finds by position.
  EXPECT_NE(GetSubMenu(h, 1), nullptr);
  EXPECT_TRUE(GetMenuState(h, 3, MF_BYPOSITION) & MF_GRAYED);
  // A change rebuilds the native menu.
  hidden->SetVisible(true);
  // Counted through the handle fetched before the change: the entries are rebuilt inside the same
  // native menu, so the old handle must stay usable.
  EXPECT_EQ(GetMenuItemCount(h), 5);
  // With 1 as the second argument the value searched for is a submenu handle, not a command id.
  EXPECT_EQ(menu.FindItem(reinterpret_cast<UINT_PTR>(GetSubMenu(h, 1)), 1), sub);
}

TEST(HueMenus, MenuCharAnswers) {
  THuePopupMenu menu(nullptr);
  // Positions run from 0 to 5. The last caption has its ampersand at the very end and starts with
  // z; it must not count as a match for Z, or Zoom would have a rival and the answer would be
  // MNC_SELECT instead of MNC_EXECUTE.
  for (const char16_t* c : {u"&Save", u"&Send", u"&Quit", u"&Xoff", u"Zoom", u"zed&"}) menu.Items()->Add(NewItem(c));
  menu.Items()->GetItem(3)->SetEnabled(false);
  HMENU h = menu.Handle();
  // The wanted value packs the action into the high word and the item's position into the low
  // word, as WM_MENUCHAR expects. One enabled match is executed, several are selected in turn, and
  // no match at all, as for k, gives 0.
  struct Case {
    WORD Ch;
    LRESULT Want;
  } cases[] = {
      {'q', (LRESULT(MNC_EXECUTE) << 16) + 2},
      {'s', (LRESULT(MNC_SELECT) << 16) + 0},  // two matches, none highlighted: the first
      {'x', LRESULT(MNC_CLOSE) << 16},  // only a disabled match
      {'Z', (LRESULT(MNC_EXECUTE) << 16) + 4},  // no accelerator: first letter, any case
      {'k', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(menu.ProcessMenuChar(c.Ch, h), c.Want) << char(c.Ch);
  // With the first highlighted, the same letter moves on.
  MENUITEMINFOA hi;
  // The highlight is set on the native menu, not on the item, since that is where ProcessMenuChar
  // has to find it. From position 0 the next match for s is Send at 1.
  hi.fMask = MIIM_STATE;
  hi.fState = MFS_HILITE;
  ASSERT_TRUE(SetMenuItemInfoA(h, 0, TRUE, &hi));
  EXPECT_EQ(menu.ProcessMenuChar('s', h), (LRESULT(MNC_SELECT) << 16) + 1);
}

TEST(HueMenus, CommandsAndShortcutsClickTheirItem) {
  THuePopupMenu menu(nullptr);
  std::vector<std::string> log;
  THueMenuItem* file = NewItem(u"File");
  THueMenuItem* save = NewItem(u"Save");
  save->SetShortCut(scCtrl + scShift + 'S');
  file->Add(save);
  menu.Items()->Add(file);
  THueMenuItem* line = NewItem(u"-");
  menu.Items()->Add(line);
  file->OnClick = [&](TObject*) { log.push_back("file"); };
  save->OnClick = [&](TObject*) { log.push_back("save"); };
  line->OnClick = [&](TObject*) { log.push_back("line"); };

  // A command id finds the item below the submenu and clicks that item alone; the log holds no
  // entry for its parent.
  EXPECT_TRUE(menu.DispatchCommand(save->CommandId()));
  // A separator is not clicked through its id, even though it has a handler here; an unknown id is
  // refused as well.
  EXPECT_FALSE(menu.DispatchCommand(line->CommandId()));
  EXPECT_FALSE(menu.DispatchCommand(0xFFFF));
  EXPECT_EQ(log, (std::vector<std::string>{"save"}));
  log.clear();

  TMessage m{};
  m.Msg = WM_KEYDOWN;
  m.WParam = 'S';
  m.LParam = 0x20000000;  // Alt held
  // Alt is read from bit 29 of LParam, the context code of a key message, and not from the
  // keyboard state.
  EXPECT_EQ(HueShortCutOfMessage(m), scAlt + 'S');
  // The item still has Ctrl+Shift+S at this point, so Alt+S finds nothing and the log stays empty.
  EXPECT_FALSE(menu.IsShortCut(m));
  save->SetShortCut(scAlt + 'S');
  EXPECT_TRUE(menu.IsShortCut(m));
  // A shortcut clicks the chain from the outermost parent down to the item, unlike DispatchCommand
  // above, which clicks the item alone.
  EXPECT_EQ(log, (std::vector<std::string>{"file", "save"}));
  log.clear();
  file->SetEnabled(false);
  EXPECT_TRUE(menu.IsShortCut(m));  // found, but the chain stops at the disabled parent
  EXPECT_TRUE(log.empty());
}

TEST(HueMenus, SeparatorMeasures) {
  struct Case {
    TDrawStyle Style;
    bool OnBar;
    int Height;
  } cases[] = {{tdsNormal, false, 10},
               {tdsOfficeXP, false, 5},
               {tdsWindowsXP, false, 5},
               {tdsNormal, true, 7},
               {tdsOfficeXP, true, 2}};
  for (const Case& c : cases) {
    // The width starts at a value other than 0, so the 0 expected below has to be written by the
    // call.
    int w = 33, h = 0;
    HueMeasureSeparator(c.Style, c.OnBar, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, c.Height) << c.Style << c.OnBar;
  }
}

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/WindowDriver.h"

namespace {

// A shown form with a panel and a popup menu bound to it. The component owner frees the form, and
// the form frees the panel and the menu, so the bare pointers below must not be deleted or used
// after TearDown.
class HueMenuForm : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBounds(200, 200, 320, 240);
    panel = new TCustomControl(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 150, 100);
    menu = new THuePopupMenu(form);
    // Binds the menu to the form: messages sent to the form's window are then answered by the
    // menu.
    menu->SetOwnerControl(form);
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    // Freed here rather than with the members, so the windows go while the click log still exists;
    // the pump then handles the messages their end leaves behind.
    owner.reset();
    windriver::Pump();
  }
  THueMenuItem* Add(const std::u16string& Caption) {
    THueMenuItem* i = NewItem(Caption);
    // The caption is captured by value because the reference is gone by the time of the click.
    // Clicks are logged in the order they happen.
    i->OnClick = [this, Caption](TObject*) { clicked.push_back(Caption); };
    menu->Items()->Add(i);
    return i;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
  TCustomControl* panel = nullptr;
  THuePopupMenu* menu = nullptr;
  std::vector<std::u16string> clicked;
};

}  // namespace

TEST_F(HueMenuForm, TheHookedFormAnswersTheMenuMessages) {
  THueMenuItem* open = Add(u"&Open");
  Add(u"-");
  THueMenuItem* checked = Add(u"Checked");
  checked->SetChecked(true);
  HMENU h = menu->Handle();
  HWND wnd = form->Handle();

  SendMessageW(wnd, WM_COMMAND, open->CommandId(), 0);
  EXPECT_EQ(clicked, std::vector<std::u16string>{u"&Open"});
  // The accelerator o belongs to position 0, so the low word is 0 and just the action remains.
  EXPECT_EQ(SendMessageW(wnd, WM_MENUCHAR, 'o', reinterpret_cast<LPARAM>(h)), LRESULT(MNC_EXECUTE) << 16);

  MEASUREITEMSTRUCT line;
  line.CtlType = ODT_MENU;
  // A separator has a command id too; WM_MEASUREITEM names its entry by that id.
  line.itemID = menu->Items()->GetItem(1)->CommandId();
  SendMessageW(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&line));
  // The same 10 by 0 that HueMeasureSeparator gives for the normal style outside a bar.
  EXPECT_EQ(line.itemHeight, 10u);
  EXPECT_EQ(line.itemWidth, 0u);

  // A text item: checks and the caption side by side; a checked one takes 16 more.
  MEASUREITEMSTRUCT a, b;
  a.CtlType = b.CtlType = ODT_MENU;
  a.itemID = open->CommandId();
  b.itemID = checked->CommandId();
  SendMessageW(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&a));
  SendMessageW(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&b));
  int check = GetSystemMetrics(SM_CXMENUCHECK);
  EXPECT_GT(static_cast<int>(a.itemWidth), 2 * check);
  EXPECT_GE(static_cast<int>(a.itemHeight), GetSystemMetrics(SM_CYMENUCHECK) + 3);
  MEASUREITEMSTRUCT c;
  c.CtlType = ODT_MENU;
  c.itemID = 0xFFFF;  // not ours: left alone
  SendMessageW(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(c.itemHeight, 0u);
  EXPECT_GT(b.itemWidth, 32u + 2u * static_cast<UINT>(check));
}

TEST_F(HueMenuForm, APopupPicksAnEntryByKeyboard) {
  Add(u"&First");
  Add(u"-");
  Add(u"&Second");
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  panel->SetPopupMenu(menu);
  // The menu window asks the form to measure and draw each entry.
  std::vector<UINT> drawn;
  int measured = 0;
  // Looks at the form's messages before they are processed and counts them, without setting the
  // handled flag. It must be active before the click, because the entries are measured when the
  // menu opens.
  THueHook spy(nullptr);
  spy.SetControl(form);
  spy.OnBeforeProcess = [&](TObject*, TMessage& m, bool&) {
    if (m.Msg == WM_MEASUREITEM) ++measured;
    if (m.Msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      if (dis->itemState & ODS_SELECTED) drawn.push_back(dis->itemID);
    }
  };
  spy.SetActive(true);
  windriver::Click(panel->Handle(), POINT{20, 20}, windriver::Button::Right);
  // The first Down selects First, the second passes over the separator to Second, and Return picks
  // it.
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicked, std::vector<std::u16string>{u"&Second"});
  // One request for each entry, the separator included.
  EXPECT_EQ(measured, 3);
  ASSERT_FALSE(drawn.empty());
  // The last entry drawn as selected must be the one that was picked.
  EXPECT_EQ(drawn.back(), menu->Items()->GetItem(2)->CommandId());
}

TEST_F(HueMenuForm, HelpOnAnEntryAsksForItsContext) {
  THueMenuItem* open = Add(u"&Open");
  open->SetHelpContext(417);
  HELPINFO hi;
  hi.iContextType = HELPINFO_MENUITEM;
  hi.iCtrlId = open->CommandId();
  // Cleared first, so a value left by an earlier help request cannot satisfy the check.
  Application->LastHelpCommand = 0;
  SendMessageW(form->Handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  // The entry is found through the id in iCtrlId, and its help context is passed on as the data of
  // a HELP_CONTEXT request.
  EXPECT_EQ(Application->LastHelpCommand, static_cast<int>(HELP_CONTEXT));
  EXPECT_EQ(Application->LastHelpData, 417);
}

TEST_F(HueMenuForm, AMainMenuKeepsItsBarOnTheFormAndAnswersItsMessages) {
  auto* main = new THueMainMenu(form);
  // The form comes from the constructor's owner argument; nothing else attaches the menu to it.
  EXPECT_EQ(main->OwnerForm(), form);
  THueMenuItem* file = NewItem(u"&File");
  THueMenuItem* open = NewItem(u"&Open");
  std::vector<std::string> log;
  open->OnClick = [&](TObject*) { log.push_back("open"); };
  file->Add(open);
  main->Items()->Add(file);
  THueMenuItem* edit = NewItem(u"Edit");
  main->Items()->Add(edit);
  HMENU bar = main->Handle();
  EXPECT_EQ(GetMenu(form->Handle()), bar);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  // The bar's text form: captions with their state marks.
  int changes = 0;
  main->OnChange = [&](TObject*) { ++changes; };
  edit->SetEnabled(false);
  // Each caption ends with a semicolon, and the marks of a disabled entry stand just before it.
  EXPECT_EQ(main->MenuStateText(), u"&File;Edit$#;");
  edit->SetEnabled(true);
  EXPECT_EQ(main->MenuStateText(), u"&File;Edit;");
  EXPECT_GT(changes, 0);
  // A bar entry carries no shortcut text; an entry below does.
  file->SetShortCut(scCtrl + 'F');
  open->SetShortCut(scCtrl + 'O');
  char text[64] = {};
  GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
  GetMenuStringA(GetSubMenu(bar, 0), 0, text, sizeof text, MF_BYPOSITION);
  // A tab character parts the caption from the shortcut text. The entry above it has a shortcut as
  // well but shows the caption alone, as it stands on the bar.
  EXPECT_STREQ(text, "&Open\tCtrl+O");

  SendMessageW(form->Handle(), WM_COMMAND, open->CommandId(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"open"});
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_MENU;
  mis.itemID = file->CommandId();
  SendMessageW(form->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  // Kept beyond the height check: the font in these metrics is what the menu must hold after the
  // settings change further down.
  NONCLIENTMETRICSW ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  EXPECT_GE(static_cast<int>(mis.itemHeight), ncm.iMenuHeight);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_MENUCHAR, 'f', reinterpret_cast<LPARAM>(bar)), LRESULT(MNC_EXECUTE) << 16);
  // A settings change reloads the system font into the menu.
  TFont other;
  other.SetHeight(-30);
  // Switched off first, so that the font given next stays in place until the settings message.
  main->SetSystemFont(false);
  main->SetFont(&other);
  EXPECT_EQ(main->Font()->Height(), -30);
  EXPECT_EQ(GetMenu(form->Handle()), bar);  // re-attached
  SendMessageW(form->Handle(), WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(main->Font()->Height(), ncm.lfMenuFont.lfHeight);
  delete main;
  // Freeing the menu has to take its bar off the form, or the window would keep a dead handle.
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
}

#include "hue/HueVCLUtils.h"
#include "platform/gui/ActnList.h"

TEST(HueMenuActions, TheLinkFollowsTheActionWhileTheItemAgrees) {
  TActionList list(nullptr);
  // The list owns the action and is declared before the item, so the action outlives the item
  // linked to it.
  auto* action = new TAction(&list);
  action->SetActionList(&list);
  action->SetCaption("&Print");
  action->SetHint("Print it");
  action->SetShortCut(scCtrl + 'P');
  action->SetHelpContext(12);
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  THueMenuItem item(nullptr);
  item.SetAction(action);
  // Setting the action copies its properties at once; later changes travel through the link.
  EXPECT_EQ(item.Caption(), u"&Print");
  EXPECT_EQ(item.Hint(), u"Print it");
  EXPECT_EQ(item.ShortCut(), scCtrl + 'P');
  EXPECT_EQ(item.HelpContext(), 12);
  ASSERT_NE(item.ActionLink(), nullptr);
  EXPECT_TRUE(item.ActionLink()->IsCaptionLinked());
  action->SetCaption("P&rint");
  EXPECT_EQ(item.Caption(), u"P&rint");
  action->SetEnabled(false);
  EXPECT_FALSE(item.Enabled());
  action->SetEnabled(true);
  // Hints are not passed through the link.
  action->SetHint("Changed");
  EXPECT_EQ(item.Hint(), u"Print it");
  // An item that was given its own caption no longer follows.
  item.SetCaption(u"Mine");
  // The link follows a caption as long as both sides hold the same text. After the item got its
  // own, the action's next caption is not passed on.
  EXPECT_FALSE(item.ActionLink()->IsCaptionLinked());
  action->SetCaption("Theirs");
  EXPECT_EQ(item.Caption(), u"Mine");
  // Clicking runs the action; an OnClick of the item's own runs alone.
  item.Click();
  EXPECT_EQ(executed, 1);
  int own = 0;
  item.OnClick = [&](TObject*) { ++own; };
  item.Click();
  // The count stays at 1: with a handler of its own the item no longer runs the action.
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(own, 1);
  item.SetAction(nullptr);
  EXPECT_EQ(item.ActionLink(), nullptr);
  // Only menu items can be clients.
  TComponent stranger(nullptr);
  // The client is checked in the constructor, so no link to a foreign component comes into being.
  EXPECT_THROW(huemenus::TMenuActionLink link(&stranger), EInvalidCast);
}

TEST(HueMenuActions, AssignToAnActionCopiesTheItem) {
  THueMenuItem item(nullptr);
  item.SetCaption(u"Сохранить");
  item.SetHint(u"Hint");
  item.SetImageIndex(3);
  item.SetHelpContext(9);
  item.SetEnabled(false);
  int clicks = 0;
  item.OnClick = [&](TObject*) { ++clicks; };
  TAction action(nullptr);
  action.Assign(&item);
  // A caption outside ASCII shows that the text is converted from the item's UTF-16 into the
  // action's narrow string.
  EXPECT_EQ(action.Caption(), "Сохранить");
  EXPECT_EQ(action.Hint(), "Hint");
  EXPECT_EQ(action.ImageIndex(), 3);
  EXPECT_EQ(action.HelpContext(), 9);
  EXPECT_FALSE(action.Enabled());
  ASSERT_TRUE(action.OnExecute);
  // The item's OnClick has become the action's OnExecute, so executing the action raises the click
  // count.
  action.OnExecute(&action);
  EXPECT_EQ(clicks, 1);
}

namespace huemenustream {
// Keeps the procedures of the properties an object defines.
class TRecordingFiler : public TFiler {
public:
  using TFiler::TFiler;
  // One recorded property. Holding its two procedures lets a test run the writer or the reader
  // alone, without a whole form stream.
  struct Entry {
    std::string Name;
    TReaderProc Read;
    TWriterProc Write;
    bool HasData;
  };
  std::vector<Entry> Entries;
  void DefineProperty(const std::string& Name, const TReaderProc& R, const TWriterProc& W, bool HasData) override {
    Entries.push_back({Name, R, W, HasData});
  }
  // Binary properties are dropped, so the counts below cover the others alone.
  void DefineBinaryProperty(const std::string&, const TStreamProc&, const TStreamProc&, bool) override {}
};
}  // namespace huemenustream
using huemenustream::TRecordingFiler;

TEST(HueMenuStream, ShortCutTextIsWrittenAsTextAndReadBack) {
  THueMenuItem item(nullptr);
  // The recorder's base class needs a stream; the recorder itself puts nothing into it.
  TMemoryStream scratch;
  TRecordingFiler none(scratch);
  item.DefineProperties(&none);
  ASSERT_EQ(none.Entries.size(), 1u);
  EXPECT_EQ(none.Entries[0].Name, "ShortCutText");
  EXPECT_FALSE(none.Entries[0].HasData);  // no shortcut: not stored

  item.SetShortCut(scCtrl + scShift + 'S');
  TRecordingFiler filer(scratch);
  item.DefineProperties(&filer);
  ASSERT_TRUE(filer.Entries[0].HasData);
  TMemoryStream stream;
  {
    // The writer lives in its own block and is finished before the stream is rewound and read.
    TWriter w(stream);
    filer.Entries[0].Write(w);
  }
  stream.SetPosition(0);
  {
    TReader r(stream);
    // The text names Shift before Ctrl, whatever order the constants were added in.
    EXPECT_EQ(r.ReadString(), "Shift+Ctrl+S");
  }
  THueMenuItem copy(nullptr);
  // The procedures belong to the object that defined them, so the copy needs a recorder of its
  // own; those recorded earlier would set the shortcut on the first item.
  TRecordingFiler readBack(scratch);
  copy.DefineProperties(&readBack);
  stream.SetPosition(0);
  {
    TReader r(stream);
    readBack.Entries[0].Read(r);
  }
  EXPECT_EQ(copy.ShortCut(), scCtrl + scShift + 'S');
}

TEST(HueMenuStream, ChildOrderAndParentComponent) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* a = NewItem(u"a");
  THueMenuItem* b = NewItem(u"b");
  menu.Items()->Add(a);
  menu.Items()->Add(b);
  // For an item at the top level the menu itself counts as the parent component, while Parent()
  // gives the menu's root item.
  EXPECT_EQ(a->GetParentComponent(), &menu);
  menu.Items()->SetChildOrder(b, 0);
  EXPECT_EQ(menu.Items()->GetItem(0), b);
  THueMenuItem* c = NewItem(u"c");
  c->SetParentComponent(b);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(c->GetParentComponent(), b);
  // The item moves straight from b to the menu. It has to leave its old parent on the way, since
  // adding an item that still has one raises an error.
  c->SetParentComponent(&menu);
  EXPECT_EQ(c->Parent(), menu.Items());
  std::vector<TComponent*> kids;
  menu.GetChildren([&](TComponent* k) { kids.push_back(k); }, nullptr);
  // The order after the moves: b was put in front of a, and c came in last.
  EXPECT_EQ(kids, (std::vector<TComponent*>{b, a, c}));
}

TEST(HueMenuImages, SubMenuImagesRebuildOnChangeAndAreForgottenWhenFreed) {
  THuePopupMenu menu(nullptr);
  THueMenuItem* sub = NewItem(u"Sub");
  sub->Add(NewItem(u"Inner"));
  menu.Items()->Add(sub);
  sub->GetHandle();
  auto* list = new TImageList(16, 16);
  int rebuilds = 0;
  sub->OnChange = [&](THueMenuItem*, THueMenuItem*, bool) { ++rebuilds; };
  sub->SetSubMenuImages(list);
  EXPECT_EQ(sub->SubMenuImages(), list);
  // Setting the list already causes a rebuild, so the next check compares with this count instead
  // of 0.
  const int afterSet = rebuilds;
  EXPECT_GT(afterSet, 0);
  TBitmap b;
  b.SetSize(16, 16);
  list->Add(&b, nullptr);  // a change of the list rebuilds the entries
  EXPECT_GT(rebuilds, afterSet);
  // The list is freed while the item still refers to it; the item has to drop the pointer by
  // itself.
  delete list;
  EXPECT_EQ(sub->SubMenuImages(), nullptr);
}
