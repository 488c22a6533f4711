// The "LISTBOX" and "COMBOBOX" classes and the framework's list box, check list box
// and combo box: the LB_/CB_ messages, notifications in Windows' order for clicks and
// keys, UTF-16 items, owner drawing, and the classic look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ActnList.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

std::string CodeName(WORD id, WORD code) {
  if (id == 7) {
    switch (code) {
      case LBN_SELCHANGE: return "LBN_SELCHANGE";
      case LBN_DBLCLK: return "LBN_DBLCLK";
      case LBN_SETFOCUS: return "LBN_SETFOCUS";
      case LBN_KILLFOCUS: return "LBN_KILLFOCUS";
      default: break;
    }
  } else {
    switch (code) {
      case CBN_SELCHANGE: return "CBN_SELCHANGE";
      case CBN_SETFOCUS: return "CBN_SETFOCUS";
      case CBN_KILLFOCUS: return "CBN_KILLFOCUS";
      case CBN_EDITCHANGE: return "CBN_EDITCHANGE";
      case CBN_EDITUPDATE: return "CBN_EDITUPDATE";
      case CBN_DROPDOWN: return "CBN_DROPDOWN";
      case CBN_CLOSEUP: return "CBN_CLOSEUP";
      case CBN_SELENDOK: return "CBN_SELENDOK";
      case CBN_SELENDCANCEL: return "CBN_SELENDCANCEL";
      default: break;
    }
  }
  return std::to_string(code);
}

std::u16string ItemText(HWND h, UINT msgLen, UINT msgText, int i) {
  LRESULT n = SendMessageW(h, msgLen, static_cast<WPARAM>(i), 0);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(h, msgText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}

void Add(HWND h, UINT msg, const char16_t* t) { SendMessageW(h, msg, 0, reinterpret_cast<LPARAM>(t)); }

class ListClasses : public ::testing::Test {
protected:
  void SetUp() override {
    Clear();
    form = Make("Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 360, 240);
    list = CreateWindowExW(WS_EX_CLIENTEDGE, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10,
                           120, 100, form, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    combo = CreateWindowExW(WS_EX_CLIENTEDGE, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 150, 10, 140,
                            150, form, reinterpret_cast<HMENU>(8), nullptr, nullptr);
    edit = CreateWindowExW(WS_EX_CLIENTEDGE, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 150, 50,
                           140, 150, form, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    for (const char16_t* t : {u"Ambient", u"Blues", u"Чансон", u"Ελληνικό", u"日本の歌", u"\U0001F3B5 Mood"}) {
      Add(list, LB_ADDSTRING, t);
      Add(combo, CB_ADDSTRING, t);
      Add(edit, CB_ADDSTRING, t);
    }
    windriver::Pump();
    Clear();
  }
  void TearDown() override { DestroyQuietly(form); }
  V Notes() { return TakeNotes(form, CodeName); }
  POINT ItemCentre(int i) {
    RECT r;
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  HWND form = nullptr, list = nullptr, combo = nullptr, edit = nullptr;
};

TEST_F(ListClasses, ListMessagesKeepUtf16Items) {
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, 5), u"\U0001F3B5 Mood");
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 5, 0), 7);
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"Between")), 1);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"чан")), 3);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"blues")), 2);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Blu")), LB_ERR);
  SendMessageW(list, LB_SETITEMDATA, 2, 0x1234);
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 6);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 99, 0), LB_ERR);
  // The selection: set by message without a notification; single selection refuses LB_SETSEL.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 1), LB_ERR);
  EXPECT_EQ(Notes(), V{});
  // A sorted list places items ignoring case; the combo's list sorts with CBS_SORT.
  EXPECT_EQ(ItemText(edit, CB_GETLBTEXTLEN, CB_GETLBTEXT, 0), u"\U0001F3B5 Mood");
  EXPECT_EQ(SendMessageW(edit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"bossa")), 3);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ListClasses, ListClicksAndKeysNotifyInWindowsOrder) {
  windriver::Click(list, ItemCentre(1));
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"7:LBN_SETFOCUS", "7:LBN_SELCHANGE"}));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  windriver::DoubleClick(list, ItemCentre(2));
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"7:LBN_SELCHANGE", "7:LBN_DBLCLK"}));
  windriver::PressKey(list, VK_DOWN);
  windriver::PressKey(list, VK_END);
  windriver::PressKey(list, VK_END);  // already there: no change
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"7:LBN_SELCHANGE", "7:LBN_SELCHANGE"}));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 5);
  // A letter goes to the next item starting with it.
  windriver::Type(list, u"b");
  windriver::Pump();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  Clear();
  SetFocus(combo);
  EXPECT_EQ(Notes(), (V{"7:LBN_KILLFOCUS", "8:CBN_SETFOCUS"}));
}

TEST_F(ListClasses, ExtendedSelectionAndColumns) {
  HWND multi = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_MULTICOLUMN, 10, 120,
                               200, 60, form, nullptr, nullptr, nullptr);
  SendMessageW(multi, LB_SETCOLUMNWIDTH, 50, 0);
  for (int i = 0; i < 12; ++i) Add(multi, LB_ADDSTRING, (u"item " + std::u16string(1, u'a' + i)).c_str());
  int perColumn = 60 / static_cast<int>(SendMessageW(multi, LB_GETITEMHEIGHT, 0, 0));
  RECT r;
  SendMessageW(multi, LB_GETITEMRECT, static_cast<WPARAM>(perColumn), reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 50);  // the next column
  EXPECT_EQ(r.top, 0);
  windriver::Click(multi, POINT{5, 3});
  windriver::Click(multi, POINT{55, 3}, windriver::Button::Left, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), perColumn + 1);
  windriver::Click(multi, POINT{5, 3}, windriver::Button::Left, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), perColumn);
  int items[20];
  EXPECT_EQ(SendMessageW(multi, LB_GETSELITEMS, 20, reinterpret_cast<LPARAM>(items)), perColumn);
  EXPECT_EQ(items[0], 1);
  // Right moves a column.
  windriver::PressKey(multi, VK_RIGHT);
  windriver::Pump();
  EXPECT_EQ(SendMessageW(multi, LB_GETCARETINDEX, 0, 0), perColumn);
}

TEST_F(ListClasses, DropDownListPicksAndCancels) {
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  EXPECT_EQ(info.hwndItem, nullptr);
  EXPECT_FALSE(GetComboBoxInfo(list, &info));
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  RECT wr;
  GetWindowRect(combo, &wr);
  EXPECT_LT(wr.bottom - wr.top, 30);  // the field only: the list drops below
  windriver::Click(combo, POINT{20, 8});
  windriver::Pump();
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(Notes(), (V{"8:CBN_SETFOCUS", "8:CBN_DROPDOWN"}));
  // Pointing at an item and releasing over it picks it.
  RECT ir;
  SendMessageW(info.hwndList, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&ir));
  windriver::Click(info.hwndList, POINT{10, (ir.top + ir.bottom) / 2});
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"8:CBN_SELENDOK", "8:CBN_CLOSEUP", "8:CBN_SELCHANGE"}));
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(ControlText(combo), u"Ελληνικό");
  // Keys: F4 opens, Down moves within, Escape puts the old choice back.
  windriver::PressKey(combo, VK_F4);
  windriver::PressKey(combo, VK_DOWN);
  windriver::PressKey(combo, VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"8:CBN_DROPDOWN", "8:CBN_SELCHANGE", "8:CBN_SELENDCANCEL", "8:CBN_CLOSEUP"}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  // Closed, Down changes the choice at once.
  windriver::PressKey(combo, VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(Notes(), V{"8:CBN_SELCHANGE"});
  EXPECT_EQ(ControlText(combo), u"日本の歌");
  // Setting the text picks the item that has it, or fails.
  EXPECT_TRUE(SetWindowTextW(combo, u"Blues"));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"none")), CB_ERR);
  // Alt+F4 belongs to the window, which closes; the list does not drop down.
  SetFocus(combo);
  Notes();
  windriver::PressKey(combo, VK_F4, windriver::MK_ALT);
  windriver::Pump();
  EXPECT_FALSE(IsWindow(form) && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindow(form));
}

TEST_F(ListClasses, DropDownEditTakesTypingAndInputMethods) {
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(edit, &info));
  ASSERT_NE(info.hwndItem, nullptr);
  SetFocus(edit);
  EXPECT_EQ(GetFocus(), info.hwndItem);
  EXPECT_EQ(Notes(), V{"9:CBN_SETFOCUS"});
  windriver::Type(info.hwndItem, u"Rock ");
  windriver::Pump();
  windriver::ImeCommit(info.hwndItem, u"Рок 日本");
  windriver::Pump();
  windriver::Type(info.hwndItem, u"\U0001D11E");
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"Rock Рок 日本\U0001D11E");
  V notes = Notes();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], "9:CBN_EDITUPDATE");
  EXPECT_EQ(notes[1], "9:CBN_EDITCHANGE");
  DWORD a = 0, b = 0;
  SendMessageW(edit, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 13u);
  windriver::PressKey(info.hwndItem, VK_BACK);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"Rock Рок 日本");
  // A choice from the list replaces the text without edit notifications.
  Clear();
  SendMessageW(edit, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(ControlText(edit), u"\U0001F3B5 Mood");
  EXPECT_EQ(Notes(), V{});
  windriver::PressKey(info.hwndItem, VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"Ambient");
  EXPECT_EQ(Notes(), V{"9:CBN_SELCHANGE"});
}

// A dropped list longer than it shows scrolls by the wheel (which comes to the focus: the
// combo box or its edit) and by its scroll bar's arrows and track, staying open; a click on
// an item afterwards still picks it.
TEST_F(ListClasses, DroppedListScrollsByTheWheelAndItsScrollBar) {
  for (HWND box : {combo, edit}) {
    SCOPED_TRACE(box == combo ? "drop-down list" : "drop-down edit");
    for (int i = 0; i < 30; ++i) {
      std::u16string t = u"Track " + std::u16string(1, static_cast<char16_t>(u'A' + i / 10)) +
          std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
      Add(box, CB_ADDSTRING, t.c_str());
    }
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(box, &info));
    HWND drop = info.hwndList;
    RECT field;
    GetClientRect(box, &field);
    windriver::Click(box, POINT{field.right - 5, 8});  // the button
    windriver::Pump();
    ASSERT_TRUE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetFocus(), info.hwndItem ? info.hwndItem : box);
    Clear();
    auto top = [&] { return SendMessageW(box, CB_GETTOPINDEX, 0, 0); };
    ASSERT_EQ(top(), 0);
    RECT c;
    GetClientRect(drop, &c);
    // The wheel: three rows a notch, down then up; the choice stays.
    windriver::Wheel(drop, POINT{20, 20}, -120);
    windriver::Pump();
    EXPECT_EQ(top(), 3);
    windriver::Wheel(drop, POINT{20, 20}, -240);
    windriver::Wheel(drop, POINT{20, 20}, 120);
    windriver::Pump();
    EXPECT_EQ(top(), 6);
    // The scroll bar right of the rows: its arrows move a row, the track below the thumb a page.
    const int bar = c.right + GetSystemMetrics(SM_CXVSCROLL) / 2, arrow = GetSystemMetrics(SM_CYVSCROLL);
    windriver::Click(drop, POINT{bar, c.bottom - arrow / 2});
    windriver::Pump();
    EXPECT_EQ(top(), 7);
    windriver::Click(drop, POINT{bar, arrow / 2});
    windriver::Click(drop, POINT{bar, arrow / 2});
    windriver::Pump();
    EXPECT_EQ(top(), 5);
    windriver::Click(drop, POINT{bar, c.bottom - arrow - 2});
    windriver::Pump();
    EXPECT_GT(top(), 7);
    EXPECT_TRUE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(drop));
    EXPECT_EQ(GetCapture(), drop);
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
    // The list kept the mouse: a click on a shown row picks it and closes the list.
    const int first = static_cast<int>(top());
    RECT ir;
    SendMessageW(drop, LB_GETITEMRECT, static_cast<WPARAM>(first + 1), reinterpret_cast<LPARAM>(&ir));
    windriver::Click(drop, POINT{10, (ir.top + ir.bottom) / 2});
    windriver::Pump();
    EXPECT_FALSE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), first + 1);
    V notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), std::to_string(GetDlgCtrlID(box)) + ":CBN_SELENDOK");
  }
}

TEST_F(ListClasses, ClassicLook) {
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(edit, CB_SETCURSEL, 3, 0);
  SetFocus(list);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form);
  EXPECT_TRUE(goldens::Matches(shot, "list_combo", 64, 150));
  DeleteObject(shot);
  COMBOBOXINFO info;
  GetComboBoxInfo(combo, &info);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  windriver::Pump();
  shot = windriver::Capture(info.hwndList);
  EXPECT_TRUE(goldens::Matches(shot, "combo_dropped", 64, 100));
  DeleteObject(shot);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// ---------------------------------------------------------------------------------
// The framework's list controls

class ListControls : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 420, 260);
    list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(8, 8, 120, 100);
    checks = new TCheckListBox(form.get());
    checks->SetParent(form.get());
    checks->SetBounds(136, 8, 270, 100);
    checks->SetColumns(3);
    combo = new TComboBox(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(8, 120, 160, 21);
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TListBox* list = nullptr;
  TCheckListBox* checks = nullptr;
  TComboBox* combo = nullptr;
  V events;
};

TEST_F(ListControls, ItemsLiveInTheWindowAndSurviveANewOne) {
  TObject marker;
  list->Items()->AddObject("Zeta", &marker);
  list->Items()->Add("Äpfel");
  list->SetItemIndex(1);
  EXPECT_FALSE(list->HandleAllocated());
  form->Show();
  windriver::Pump();
  ASSERT_TRUE(list->HandleAllocated());
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->Items()->Objects(0), &marker);
  // Sorting makes a new window; the items and their objects come back in order.
  list->SetSorted(true);
  EXPECT_EQ(list->Items()->Strings(0), "Äpfel");
  EXPECT_EQ(list->Items()->Objects(1), &marker);
  EXPECT_EQ(list->Items()->IndexOf("zeta"), 1);
  list->OnClick = [this](TObject*) { events.push_back("click " + std::to_string(list->ItemIndex())); };
  list->OnDblClick = [this](TObject*) { events.push_back("dblclick"); };
  RECT r = list->ItemRect(1);
  windriver::DoubleClick(list->Handle(), POINT{10, (r.top + r.bottom) / 2});
  windriver::Pump();
  EXPECT_EQ(events, (V{"click 1", "dblclick"}));
  EXPECT_EQ(list->ItemAtPos(POINT{10, (r.top + r.bottom) / 2}, true), 1);
  EXPECT_EQ(list->ItemAtPos(POINT{10, 90}, true), -1);
  list->DeleteSelected();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_THROW(list->Items()->Strings(5), Exception);
}

TEST_F(ListControls, CheckListKeepsStatesPerItem) {
  for (const char* g : {"Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop"})
    checks->Items()->Add(g);
  form->Show();
  windriver::Pump();
  checks->SetChecked(1, true);
  checks->SetChecked(6, true);
  checks->Items()->Insert(0, "Первый");
  // The states move with their items.
  EXPECT_TRUE(checks->Checked(2));
  EXPECT_TRUE(checks->Checked(7));
  EXPECT_FALSE(checks->Checked(1));
  int clicks = 0;
  checks->OnClickCheck = [&](TObject*) { ++clicks; };
  // A click on an item's box toggles it; a click on its text only selects it.
  RECT r = checks->ItemRect(3);
  windriver::Click(checks->Handle(), POINT{r.left + 6, (r.top + r.bottom) / 2});
  windriver::Click(checks->Handle(), POINT{r.left + 40, (r.top + r.bottom) / 2});
  windriver::Pump();
  EXPECT_TRUE(checks->Checked(3));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(checks->ItemIndex(), 3);
  windriver::PressKey(checks->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_FALSE(checks->Checked(3));
  EXPECT_EQ(clicks, 2);
  checks->SetItemEnabled(4, false);
  RECT r4 = checks->ItemRect(4);
  windriver::Click(checks->Handle(), POINT{r4.left + 6, (r4.top + r4.bottom) / 2});
  windriver::Pump();
  EXPECT_FALSE(checks->Checked(4));
  // A new window keeps every state.
  checks->SetColumns(0);
  checks->SetColumns(3);
  EXPECT_TRUE(checks->Checked(2));
  EXPECT_TRUE(checks->Checked(7));
  EXPECT_FALSE(checks->ItemEnabled(4));
  checks->Items()->Delete(2);
  EXPECT_TRUE(checks->Checked(6));
  checks->SetChecked(0, true);
  // Sorting moves the items; each keeps its own state.
  checks->SetSorted(true);
  EXPECT_EQ(checks->Items()->Strings(7), "Первый");
  EXPECT_TRUE(checks->Checked(7));
  EXPECT_EQ(checks->Items()->Strings(0), "Blues");
  EXPECT_FALSE(checks->Checked(0));
  EXPECT_FALSE(checks->ItemEnabled(2));  // "Dance"
  EXPECT_TRUE(checks->Checked(5));  // "Grunge"
  checks->SetSorted(false);
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "check_list", 64, 150));
  DeleteObject(shot);
}

TEST_F(ListControls, ComboEventsAndText) {
  combo->Items()->Add("Ambient");
  combo->Items()->Add("Бард");
  combo->SetText("typed");
  form->Show();
  windriver::Pump();
  EXPECT_EQ(combo->Text(), "typed");
  combo->OnChange = [this](TObject*) { events.push_back("change " + combo->Text()); };
  combo->OnSelect = [this](TObject*) { events.push_back("select " + combo->Text()); };
  combo->SetFocus();
  combo->SelectAll();
  windriver::ImeCommit(combo->EditHandle(), u"λ");
  windriver::Pump();
  EXPECT_EQ(events, V{"change λ"});
  events.clear();
  windriver::PressKey(combo->EditHandle(), VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(events, V{"select Ambient"});
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetStyle(csDropDownList);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo->Text(), "Ambient");
  EXPECT_EQ(combo->EditHandle(), nullptr);
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "Бард");
  EXPECT_LT(combo->Height(), 30);
}

// The edit inside the combo box hands its keys to the combo box's key events, and a form
// with key preview sees them first: Enter and Escape reach the form; a key the form takes
// never reaches the edit.
TEST_F(ListControls, ComboEditKeysReachTheFormsPreviewAndTheCombosEvents) {
  form->Show();
  windriver::Pump();
  form->SetKeyPreview(true);
  form->OnKeyPress = [this](TObject*, char16_t& Key) {
    events.push_back("form " + std::to_string(static_cast<int>(Key)));
    if (Key == u'x') Key = 0;
  };
  combo->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { events.push_back("down " + std::to_string(Key)); };
  combo->SetFocus();
  windriver::Pump();
  windriver::PressKey(combo->EditHandle(), VK_RETURN);
  windriver::PressKey(combo->EditHandle(), VK_ESCAPE);
  windriver::Type(combo->EditHandle(), u"xa");
  windriver::Pump();
  EXPECT_EQ(events, (V{"down 13", "form 13", "down 27", "form 27", "down 88", "form 120", "down 65", "form 97"}));
  EXPECT_EQ(combo->Text(), "a");
}

// A form whose actions answer Return and Esc: while the list is dropped the arrows move in it
// (not the focus to the next control) and those keys close it (Return keeping the choice, Esc
// putting the old one back) with no action run; closed, the actions have them (through the
// program's loop, which offers keys to shortcuts).
TEST_F(ListControls, TheDroppedListHasTheArrowsReturnAndEscBeforeTheForm) {
  auto* actions = new TActionList(form.get());
  for (WORD vk : {VK_RETURN, VK_ESCAPE}) {
    auto* a = new TAction(form.get());
    a->SetActionList(actions);
    a->SetShortCut(ShortCut(vk, {}));
    a->OnExecute = [this, vk](TObject*) { events.push_back("action " + std::to_string(vk)); };
  }
  form->Show();
  for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
    SCOPED_TRACE(style == csDropDown ? "drop-down" : "drop-down list");
    auto* box = new TComboBox(form.get());
    box->SetStyle(style);
    box->SetParent(form.get());
    box->SetBounds(180, 120, 160, 21);
    for (const char* t : {"One", "Two", "Three"}) box->Items()->Add(t);
    box->SetItemIndex(0);
    windriver::Pump();
    box->SetFocus();
    events.clear();
    box->SetDroppedDown(true);
    windriver::PressKey(form->Handle(), VK_DOWN);
    windriver::PressKey(form->Handle(), VK_RETURN);
    Application->ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_TRUE(GetFocus() == box->Handle() || IsChild(box->Handle(), GetFocus()));
    box->SetDroppedDown(true);
    windriver::PressKey(form->Handle(), VK_DOWN);
    windriver::PressKey(form->Handle(), VK_ESCAPE);
    Application->ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(events, V{});
    windriver::PressKey(form->Handle(), VK_ESCAPE);
    windriver::PressKey(form->Handle(), VK_RETURN);
    Application->ProcessMessages();
    EXPECT_EQ(events, (V{"action 27", "action 13"}));
    delete box;
  }
}

}  // namespace
