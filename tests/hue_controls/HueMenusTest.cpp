#include "hue/controls/HueMenus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

THueMenuItem* NewItem(const std::u16string& Caption, BYTE Group = 0) {
  auto* i = new THueMenuItem(nullptr);
  i->SetCaption(Caption);
  i->SetGroupIndex(Group);
  return i;
}

std::vector<std::u16string> Walk(const THueMenuItem& Root) {
  std::vector<std::u16string> out;
  Root.IterateMenus([&](THueMenuItem* c) {
    out.push_back(c->Caption());
    return false;
  });
  return out;
}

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
  EXPECT_EQ(Message([&] { other.Add(a); }), "Menu Reinserted");
  EXPECT_EQ(Message([&] { root.GetItem(1); }), "Index Error");
  EXPECT_EQ(Message([&] { other.GetItem(0); }), "Index Error");
  EXPECT_EQ(Message([&] { other.Delete(0); }), "Index Error");
  std::unique_ptr<THueMenuItem> loose(NewItem(u"L"));
  EXPECT_EQ(Message([&] { root.Remove(loose.get()); }), "Menu Not Found");
  // An item inserted in front of a higher group index.
  EXPECT_EQ(Message([&] { root.Insert(1, NewItem(u"low", 0)); }), "");  // takes group 2 from its predecessor
  EXPECT_EQ(root.GetItem(1)->GroupIndex(), 2);
  std::unique_ptr<THueMenuItem> low(NewItem(u"low2", 1));
  EXPECT_EQ(Message([&] { root.Insert(2, low.get()); }), "");
  low.release();
  EXPECT_EQ(Message([&] { root.GetItem(0)->SetGroupIndex(1); }), "");
  EXPECT_EQ(Message([&] { root.GetItem(2)->SetGroupIndex(1); }), "Group Index Too Low");
  // Delete unlinks and hands the item back.
  THueMenuItem* d = root.GetItem(0);
  root.Delete(0);
  EXPECT_EQ(d->Parent(), nullptr);
  delete d;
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
  EXPECT_EQ(Walk(own), (std::vector<std::u16string>{u"p0a", u"p0b", u"own1", u"p2", u"own3"}));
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
  plain->SetChecked(true);
  elsewhere->SetChecked(true);
  foreign->SetChecked(true);
  r[0]->SetChecked(true);
  r[2]->SetChecked(true);
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_TRUE(r[2]->Checked());
  EXPECT_TRUE(plain->Checked());      // not a radio item
  EXPECT_TRUE(elsewhere->Checked());  // another group
  EXPECT_TRUE(foreign->Checked());    // another parent

  r[1]->SetDefault(true);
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
  ASSERT_EQ(GetMenuItemCount(h), 4);
  EXPECT_EQ(GetMenuItemID(h, 0), open->CommandId());
  EXPECT_EQ(GetMenuItemID(h, 3), off->CommandId());
  for (int i = 0; i < 4; ++i) {
    MENUITEMINFOA mii;
    mii.fMask = MIIM_TYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(h, static_cast<UINT>(i), TRUE, &mii));
    EXPECT_TRUE(mii.fType & MFT_OWNERDRAW) << i;
  }
  EXPECT_NE(GetSubMenu(h, 1), nullptr);
  EXPECT_TRUE(GetMenuState(h, 3, MF_BYPOSITION) & MF_GRAYED);
  // A change rebuilds the native menu.
  hidden->SetVisible(true);
  EXPECT_EQ(GetMenuItemCount(h), 5);
  EXPECT_EQ(menu.FindItem(reinterpret_cast<UINT_PTR>(GetSubMenu(h, 1)), 1), sub);
}

TEST(HueMenus, MenuCharAnswers) {
  THuePopupMenu menu(nullptr);
  for (const char16_t* c : {u"&Save", u"&Send", u"&Quit", u"&Xoff", u"Zoom", u"zed&"}) menu.Items()->Add(NewItem(c));
  menu.Items()->GetItem(3)->SetEnabled(false);
  HMENU h = menu.Handle();
  struct Case {
    WORD Ch;
    LRESULT Want;
  } cases[] = {
      {'q', (LRESULT(MNC_EXECUTE) << 16) + 2},
      {'s', (LRESULT(MNC_SELECT) << 16) + 0},  // two matches, none highlighted: the first
      {'x', LRESULT(MNC_CLOSE) << 16},         // only a disabled match
      {'Z', (LRESULT(MNC_EXECUTE) << 16) + 4}, // no accelerator: first letter, any case
      {'k', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(menu.ProcessMenuChar(c.Ch, h), c.Want) << char(c.Ch);
  // With the first highlighted, the same letter moves on.
  MENUITEMINFOA hi;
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

  EXPECT_TRUE(menu.DispatchCommand(save->CommandId()));
  EXPECT_FALSE(menu.DispatchCommand(line->CommandId()));
  EXPECT_FALSE(menu.DispatchCommand(0xFFFF));
  EXPECT_EQ(log, (std::vector<std::string>{"save"}));
  log.clear();

  TMessage m{};
  m.Msg = WM_KEYDOWN;
  m.WParam = 'S';
  m.LParam = 0x20000000;  // Alt held
  EXPECT_EQ(HueShortCutOfMessage(m), scAlt + 'S');
  EXPECT_FALSE(menu.IsShortCut(m));
  save->SetShortCut(scAlt + 'S');
  EXPECT_TRUE(menu.IsShortCut(m));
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
  } cases[] = {{tdsNormal, false, 10}, {tdsOfficeXP, false, 5}, {tdsWindowsXP, false, 5},
               {tdsNormal, true, 7},   {tdsOfficeXP, true, 2}};
  for (const Case& c : cases) {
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

class HueMenuForm : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBounds(200, 200, 320, 240);
    panel = new TCustomControl(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 150, 100);
    menu = new THuePopupMenu(form);
    menu->SetOwnerControl(form);
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    owner.reset();
    windriver::Pump();
  }
  THueMenuItem* Add(const std::u16string& Caption) {
    THueMenuItem* i = NewItem(Caption);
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
  EXPECT_EQ(SendMessageW(wnd, WM_MENUCHAR, 'o', reinterpret_cast<LPARAM>(h)), LRESULT(MNC_EXECUTE) << 16);

  MEASUREITEMSTRUCT line;
  line.CtlType = ODT_MENU;
  line.itemID = menu->Items()->GetItem(1)->CommandId();
  SendMessageW(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&line));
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
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_DOWN);
  windriver::PressKey(form->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicked, std::vector<std::u16string>{u"&Second"});
  EXPECT_EQ(measured, 3);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), menu->Items()->GetItem(2)->CommandId());
}

#include "tests/platform/gui/Golden.h"

// One column per look: plain, selected, disabled, checked, radio (selected), default
// with a shortcut, a separator, a disabled selected one.
TEST(HueMenuDrawing, ItemsInTheThreeLooksGolden) {
  const int w = 150, h = 20, rows = 8;
  goldens::Canvas canvas(3 * w, rows * h, RGB(255, 0, 255));
  for (int style = 0; style < 3; ++style) {
    THuePopupMenu menu(nullptr);
    menu.SetDrawStyle(static_cast<TDrawStyle>(style));
    struct Row {
      const char16_t* Caption;
      bool Selected, Enabled, Checked, Radio, Default;
      TShortCut Key;
    } table[rows] = {
        {u"&Open", false, true, false, false, false, 0},
        {u"&Save", true, true, false, false, false, 0},
        {u"Disabled", false, false, false, false, false, 0},
        {u"Checked", false, true, true, false, false, 0},
        {u"Radio", true, true, true, true, false, 0},
        {u"Default", false, true, false, false, true, scCtrl + 'D'},
        {u"-", false, true, false, false, false, 0},
        {u"Off here", true, false, false, false, false, 0},
    };
    for (int i = 0; i < rows; ++i) {
      const Row& r = table[i];
      THueMenuItem* item = NewItem(r.Caption);
      menu.Items()->Add(item);
      item->SetRadioItem(r.Radio);
      item->SetChecked(r.Checked);
      item->SetEnabled(r.Enabled);
      item->SetDefault(r.Default);
      item->SetShortCut(r.Key);
      menu.DrawItem(item, canvas.dc(), RECT{style * w, i * h, style * w + w, i * h + h}, r.Selected);
    }
  }
  EXPECT_TRUE(goldens::Matches(canvas.bitmap(), "hue_menu_items", 8, 40));
}
