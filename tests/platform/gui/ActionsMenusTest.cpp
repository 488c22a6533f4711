// The framework's menus and actions: shortcut text both ways, a control's pop-up menu
// on a right click and from the keyboard, shortcuts of pop-up menus and action lists,
// actions brought up to date while idle, their links to controls and menu items, the
// standard edit actions on an edit-like window, and the application's events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"

namespace {

using V = std::vector<std::string>;

TEST(ShortCuts, TextBothWays) {
  struct Case {
    TShortCut sc;
    const char* text;
  };
  const Case cases[] = {
      {ShortCut('S', {ssCtrl}), "Ctrl+S"},
      {ShortCut(VK_DELETE, {ssShift}), "Shift+Del"},
      {ShortCut(VK_F5, {}), "F5"},
      {ShortCut(VK_RETURN, {ssAlt}), "Alt+Enter"},
      {ShortCut('1', {ssShift, ssCtrl, ssAlt}), "Shift+Ctrl+Alt+1"},
      {ShortCut(VK_NUMPAD0 + 3, {}), "Num 3"},
      {ShortCut(VK_PRIOR, {ssCtrl}), "Ctrl+PgUp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.sc), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
  }
  EXPECT_EQ(TextToShortCut("ctrl+s"), ShortCut('S', {ssCtrl}));
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Bogus"), 0);
  EXPECT_EQ(ShortCutToText(0), "");
}

class Framework : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBounds(200, 200, 320, 240);
    panel = new TCustomControl(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 150, 100);
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    owner.reset();
    windriver::Pump();
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
  TCustomControl* panel = nullptr;
};

TMenuItem* AddItem(TMenuItem* parent, const std::string& caption, V* log) {
  auto* it = new TMenuItem(parent);
  it->SetCaption(caption);
  if (log) it->OnClick = [log, caption](TObject*) { log->push_back(caption); };
  parent->Add(it);
  return it;
}

TEST_F(Framework, ARightClickPopsUpTheControlsMenuAndTheChosenItemClicks) {
  V clicked;
  auto* menu = new TPopupMenu(form);
  AddItem(menu->Items(), "&First", &clicked);
  AddItem(menu->Items(), "-", nullptr);
  AddItem(menu->Items(), "&Second", &clicked)->SetHint("Second|The second item");
  V hints;
  Application->OnHint = [&](TObject*) { hints.push_back(Application->Hint()); };
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  panel->SetPopupMenu(menu);
  // The menu loop takes the keys already waiting: down twice (over the separator), enter.
  windriver::Click(panel->Handle(), POINT{20, 20}, windriver::Button::Right);
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicked, V{"&Second"});
  // The selected item's long hint was the application's hint while the menu was open.
  Application->OnHint = nullptr;
  EXPECT_EQ(hints, (V{"The second item", ""}));
  EXPECT_EQ(menu->PopupComponent(), panel);
  POINT at = panel->ClientToScreen(POINT{20, 20});
  EXPECT_EQ(menu->PopupPoint().x, at.x);
  // OnContextPopup may take the request; from the keyboard the point is (-1, -1).
  POINT asked{};
  panel->OnContextPopup = [&](TObject*, POINT p, bool& handled) {
    asked = p;
    handled = true;
  };
  SendMessageW(panel->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel->Handle()), -1);
  EXPECT_EQ(asked.x, -1);
  EXPECT_EQ(popups, 1);
  // Without AutoPopup nothing pops up.
  panel->OnContextPopup = nullptr;
  menu->SetAutoPopup(false);
  SendMessageW(panel->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel->Handle()), -1);
  EXPECT_EQ(popups, 1);
}

TEST_F(Framework, MenuItemsMakeTheNativeMenuWithStateAndShortcutText) {
  auto* menu = new TPopupMenu(form);
  TMenuItem* a = AddItem(menu->Items(), "&Alpha", nullptr);
  a->SetShortCut(ShortCut('A', {ssCtrl}));
  a->SetChecked(true);
  TMenuItem* sub = AddItem(menu->Items(), "Sub", nullptr);
  TMenuItem* r1 = AddItem(sub, "One", nullptr);
  TMenuItem* r2 = AddItem(sub, "Two", nullptr);
  r1->SetRadioItem(true);
  r2->SetRadioItem(true);
  r1->SetChecked(true);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());  // one radio item of a group at a time
  TMenuItem* hidden = AddItem(menu->Items(), "Hidden", nullptr);
  hidden->SetVisible(false);
  TMenuItem* off = AddItem(menu->Items(), "Off", nullptr);
  off->SetEnabled(false);
  HMENU h = menu->Handle();
  ASSERT_EQ(GetMenuItemCount(h), 3);  // the hidden one is left out
  WCHAR text[64];
  GetMenuStringW(h, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&Alpha\tCtrl+A");
  EXPECT_EQ(GetMenuState(h, a->Command(), MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(h, off->Command(), MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  HMENU subMenu = GetSubMenu(h, 1);
  ASSERT_TRUE(subMenu);
  EXPECT_EQ(GetMenuItemID(subMenu, 1), r2->Command());
  EXPECT_EQ(menu->FindItem(r2->Command(), TMenu::fkCommand), r2);
  EXPECT_EQ(menu->Items()->Find("alpha"), a);
  // Choosing by command clicks; a disabled item does not.
  V clicked;
  off->OnClick = [&](TObject*) { clicked.push_back("off"); };
  r1->OnClick = [&](TObject*) { clicked.push_back("one"); };
  EXPECT_TRUE(menu->DispatchCommand(r1->Command()));
  EXPECT_TRUE(menu->DispatchCommand(off->Command()));
  EXPECT_EQ(clicked, V{"one"});
}

TEST_F(Framework, ShortcutsOfPopupMenusAndActionListsRunWhileClosed) {
  V ran;
  auto* menu = new TPopupMenu(form);
  TMenuItem* save = AddItem(menu->Items(), "Save", &ran);
  save->SetShortCut(ShortCut('S', {ssCtrl}));
  auto* list = new TActionList(form);
  auto* refresh = new TAction(form);
  refresh->SetActionList(list);
  refresh->SetShortCut(TextToShortCut("F5"));
  refresh->OnExecute = [&](TObject*) { ran.push_back("refresh"); };
  auto* gone = new TAction(form);
  gone->SetActionList(list);
  gone->SetShortCut(TextToShortCut("F6"));
  gone->OnExecute = [&](TObject*) { ran.push_back("gone"); };
  gone->OnUpdate = [](TObject* a) { static_cast<TAction*>(a)->SetEnabled(false); };
  std::vector<WORD> reached;
  panel->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { reached.push_back(k); };
  panel->SetTabStop(true);
  panel->SetFocus();
  auto ctrl = [&](UINT vk) {
    windriver::KeyDown(form->Handle(), VK_CONTROL, MK_CONTROL);
    windriver::PressKey(form->Handle(), vk, MK_CONTROL);
    windriver::KeyUp(form->Handle(), VK_CONTROL);
  };
  ctrl('S');
  windriver::PressKey(form->Handle(), VK_F5);
  windriver::PressKey(form->Handle(), VK_F6);  // disabled: nothing runs, the key goes on
  ctrl('Q');
  windriver::Pump();
  EXPECT_EQ(ran, (V{"Save", "refresh"}));
  // The keys no enabled shortcut took reach the control (besides Ctrl itself).
  std::vector<WORD> letters;
  for (WORD k : reached)
    if (k != VK_CONTROL) letters.push_back(k);
  EXPECT_EQ(letters, (std::vector<WORD>{VK_F6, 'Q'}));
}

// The text on the clipboard, or "<none>".
std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) return u"<closed>";
  std::u16string out = u"<none>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const char16_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

TEST_F(Framework, ADisabledActionLeavesItsShortcutToTheFocusedEdit) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 150, 120, 21);
  edit->SetText("typed text");
  auto* list = new TActionList(form);
  auto* copyTag = new TAction(form);
  copyTag->SetActionList(list);
  copyTag->SetShortCut(ShortCut('C', {ssCtrl}));
  int copies = 0;
  bool allowed = false;
  copyTag->OnExecute = [&](TObject*) { ++copies; };
  copyTag->OnUpdate = [&](TObject*) { copyTag->SetEnabled(allowed); };
  auto ctrlC = [&] {
    windriver::KeyDown(edit->Handle(), VK_CONTROL, MK_CONTROL);
    windriver::PressKey(edit->Handle(), 'C', MK_CONTROL);
    windriver::KeyUp(edit->Handle(), VK_CONTROL);
    // The program's own loop: a key a shortcut took is not translated into a character.
    Application->ProcessMessages();
  };
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  edit->SetFocus();
  edit->SelectAll();
  ctrlC();
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(ClipboardText(), u"typed text");
  // Enabled, the action takes the key and the edit copies nothing.
  allowed = true;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  ASSERT_EQ(ClipboardText(), u"<none>");
  ctrlC();
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(ClipboardText(), u"<none>");
}

TEST_F(Framework, ActionsUpdateWhileIdleAndTheirClientsFollow) {
  auto* list = new TActionList(form);
  auto* act = new TAction(form);
  act->SetActionList(list);
  act->SetCaption("Do it");
  act->SetHint("Does it");
  bool allowed = false;
  int executed = 0;
  act->OnUpdate = [&](TObject*) { act->SetEnabled(allowed); };
  act->OnExecute = [&](TObject*) { ++executed; };
  auto* ctl = new TCustomControl(form);
  ctl->SetParent(form);
  ctl->SetBounds(170, 10, 100, 30);
  ctl->SetAction(act);
  EXPECT_TRUE(ctl->ControlStyle().Contains(csActionClient));
  EXPECT_EQ(ctl->Caption(), "Do it");
  EXPECT_EQ(ctl->Hint(), "Does it");
  auto* menu = new TPopupMenu(form);
  auto* item = new TMenuItem(menu);
  menu->Items()->Add(item);
  item->SetAction(act);
  EXPECT_EQ(item->Caption(), "Do it");
  int idles = 0;
  Application->OnIdle = [&](TObject*, bool&) {
    ++idles;
    PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the wait after the idle work
  };
  auto idle = [&] {
    int before = idles;
    while (idles == before) Application->HandleMessage();
  };
  idle();
  EXPECT_FALSE(act->Enabled());
  EXPECT_FALSE(ctl->Enabled());
  EXPECT_FALSE(item->Enabled());
  allowed = true;
  idle();
  EXPECT_TRUE(ctl->Enabled());
  EXPECT_TRUE(item->Enabled());
  act->SetCaption("Done");
  EXPECT_EQ(ctl->Caption(), "Done");
  EXPECT_EQ(item->Caption(), "Done");
  // A link is tied to a property while its client shows the action's value.
  auto* link = dynamic_cast<TActionLink*>(item->ActionLink());
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->IsCaptionLinked());
  item->SetCaption("Mine");
  EXPECT_FALSE(link->IsCaptionLinked());
  EXPECT_TRUE(link->IsEnabledLinked());
  act->SetShortCut(TextToShortCut("Ctrl+D"));
  EXPECT_EQ(item->ShortCut(), TextToShortCut("Ctrl+D"));
  // A click on the control or the item runs the action, which knows who caused it.
  TComponent* cause = nullptr;
  act->OnExecute = [&](TObject*) {
    ++executed;
    cause = act->ActionComponent();
  };
  windriver::Click(ctl->Handle(), POINT{5, 5});
  windriver::Pump();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(cause, ctl);
  item->Click();
  EXPECT_EQ(executed, 2);
  EXPECT_EQ(cause, item);
  Application->OnIdle = nullptr;
  // An action that goes away leaves its clients alone.
  delete act;
  EXPECT_EQ(ctl->Action(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
}

TEST_F(Framework, ExecutionGoesToTheListTheApplicationTheEventsThenTheFocusedControl) {
  V order;
  auto* list = new TActionList(form);
  auto* act = new TAction(form);
  act->SetActionList(list);
  act->SetDisableIfNoHandler(false);  // the list and the events carry it out
  auto* events1 = new TApplicationEvents(form);
  auto* events2 = new TApplicationEvents(form);
  list->OnExecute = [&](TBasicAction*, bool&) { order.push_back("list"); };
  Application->OnActionExecute = [&](TBasicAction*, bool&) { order.push_back("application"); };
  events1->OnActionExecute = [&](TBasicAction*, bool&) { order.push_back("events1"); };
  events2->OnActionExecute = [&](TBasicAction*, bool& handled) {
    order.push_back("events2");
    handled = true;
  };
  EXPECT_TRUE(act->Execute());
  EXPECT_EQ(order, (V{"list", "application", "events1", "events2"}));
  // Nobody handles it: the focused control is offered it as a target.
  order.clear();
  events2->OnActionExecute = nullptr;
  Application->OnActionExecute = nullptr;
  EXPECT_FALSE(act->Execute());
  EXPECT_EQ(order, (V{"list", "events1"}));
}

// A window that behaves as an edit as far as the edit actions care.
LRESULT FakeEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  static std::vector<UINT>* seen = nullptr;
  if (msg == WM_NULL && wp == 0x5EE) seen = reinterpret_cast<std::vector<UINT>*>(lp);
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_HASSETSEL | DLGC_WANTCHARS;
    case EM_GETSEL:
      if (wp) *reinterpret_cast<DWORD*>(wp) = 1;
      if (lp) *reinterpret_cast<DWORD*>(lp) = 3;
      return MAKELRESULT(1, 3);
    case EM_CANUNDO: return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_SETSEL:
      if (seen) seen->push_back(msg);
      return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

class FakeEdit : public TWinControl {
public:
  using TWinControl::TWinControl;

protected:
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    static bool once = [] {
      WNDCLASSW wc;
      wc.lpfnWndProc = FakeEditProc;
      wc.lpszClassName = u"FakeEdit";
      return RegisterClassW(&wc) != 0;
    }();
    (void)once;
    CreateSubClass(p, "FakeEdit");
  }
};

TEST_F(Framework, StandardEditActionsWorkOnTheFocusedEdit) {
  auto* edit = new FakeEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 150, 100, 20);
  edit->SetTabStop(true);
  std::vector<UINT> seen;
  SendMessageW(edit->Handle(), WM_NULL, 0x5EE, reinterpret_cast<LPARAM>(&seen));
  auto* list = new TActionList(form);
  auto* cut = new TEditCut(form);
  auto* copy = new TEditCopy(form);
  auto* undo = new TEditUndo(form);
  auto* all = new TEditSelectAll(form);
  for (TContainedAction* a : std::vector<TContainedAction*>{cut, copy, undo, all}) a->SetActionList(list);
  // Nothing focused that is an edit: disabled.
  panel->SetTabStop(true);
  panel->SetFocus();
  EXPECT_FALSE(cut->Execute());
  EXPECT_FALSE(cut->Enabled());
  edit->SetFocus();
  EXPECT_TRUE(cut->Execute());
  EXPECT_TRUE(copy->Execute());
  EXPECT_FALSE(undo->Execute());  // the edit cannot undo
  EXPECT_FALSE(undo->Enabled());
  all->Update();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CUT, WM_COPY}));
  SendMessageW(edit->Handle(), WM_NULL, 0x5EE, 0);
}

TEST_F(Framework, ApplicationOnMessageSeesMessagesFirstAndCanDropThem) {
  std::vector<UINT> seen;
  int keys = 0;
  panel->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
  panel->SetTabStop(true);
  panel->SetFocus();
  auto* events = new TApplicationEvents(form);
  Application->OnMessage = [&](MSG& m, bool& handled) {
    if (m.message == WM_KEYDOWN) seen.push_back(static_cast<UINT>(m.wParam));
    handled = m.message == WM_KEYDOWN && m.wParam == 'X';
  };
  int eventsSaw = 0;
  events->OnMessage = [&](MSG& m, bool&) { eventsSaw += m.message == WM_KEYDOWN; };
  windriver::PressKey(form->Handle(), 'X');
  windriver::PressKey(form->Handle(), 'Y');
  Application->ProcessMessages();
  EXPECT_EQ(seen, (std::vector<UINT>{'X', 'Y'}));
  EXPECT_EQ(keys, 1);  // X was dropped
  EXPECT_EQ(eventsSaw, 1);  // a handled message goes no further
  Application->OnMessage = nullptr;
}

}  // namespace
