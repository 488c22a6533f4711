// The toolbar: its size when empty, keyboard entry, shortcuts through the main window,
// the chevron's popup, control items, floating sizing between wrapping widths, measuring
// for another place, pictures of the chevrons and bars, and a main-window-like top
// saved and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

using namespace tbrviewtest;

namespace {

struct ToolbarFixture : ::testing::Test {
  TForm form{nullptr};
  TTbrDock* top = nullptr;
  std::vector<std::string> clicks;
  UINT_PTR timer = 0;
  void SetUp() override {
    form.SetBounds(100, 100, 600, 300);
    top = new TTbrDock(&form);
    top->SetParent(&form);
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
  }
  void TearDown() override {
    gSteps.clear();
    if (timer) KillTimer(nullptr, timer);
  }
  TTbrToolbar* Bar(TWinControl* On) {
    auto* b = new TTbrToolbar(&form);
    b->SetParent(On);
    windriver::Pump();
    return b;
  }
  TTbrItem* Button(TTbrCustomItem* Into, const std::string& Caption) {
    auto* i = new TTbrItem(nullptr);
    i->SetCaption(Caption);
    i->SetOnClick([this, Caption](TObject*) { clicks.push_back(Caption); });
    Into->Add(i);
    return i;
  }
  TTbrSubmenuItem* Menu(TTbrCustomItem* Into, const std::string& Caption) {
    auto* m = new TTbrSubmenuItem(nullptr);
    m->SetCaption(Caption);
    Into->Add(m);
    return m;
  }
};

TEST_F(ToolbarFixture, AnEmptyBarIs23By22PlusItsFrame) {
  TTbrToolbar* loose = Bar(&form);
  EXPECT_EQ(loose->Width(), 23);
  EXPECT_EQ(loose->Height(), 22);
  EXPECT_EQ(loose->Color(), clBtnFace);
  EXPECT_FALSE(loose->DockableWindowStyles.Contains(dwsResizeFromCorners));
  EXPECT_FALSE(loose->DockableWindowStyles.Contains(dwsConfineCursor));
  TTbrToolbar* docked = Bar(top);
  const POINT nc = docked->GetDockedNCSize();
  EXPECT_EQ(docked->Width(), 23 + nc.x);
  EXPECT_EQ(docked->Height(), 22 + nc.y);
}

TEST_F(ToolbarFixture, AClickOnAButtonRunsItAndTheHandleDragsTheBarToAnotherDock) {
  auto* left = new TTbrDock(&form);
  left->SetPosition(dpLeft);
  left->SetParent(&form);
  TTbrToolbar* bar = Bar(top);
  Button(bar->Items(), "Play");
  Button(bar->Items(), "Stop");
  windriver::Pump();
  TTbrView* v = bar->View();
  v->EnsureLayout();
  const RECT r = v->Viewers(1)->BoundsRect;
  const POINT stop{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  windriver::Click(bar->Handle(), stop);
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"Stop"}));
  EXPECT_EQ(bar->CurrentDock(), top);  // a press on a button starts no drag
  // Dragged by its handle onto the left dock it turns vertical.
  RECT wr;
  GetWindowRect(bar->Handle(), &wr);
  POINT grab{wr.left + 4, wr.top + 10};
  RECT lr;
  GetWindowRect(left->Handle(), &lr);
  POINT drop{lr.left + 2, lr.top + 120};
  ScreenToClient(form.Handle(), &grab);
  ScreenToClient(form.Handle(), &drop);
  windriver::MouseMove(form.Handle(), grab);
  windriver::MouseDown(form.Handle(), grab);
  gSteps = {[&] {
              windriver::MouseMove(form.Handle(), POINT{grab.x + 40, grab.y + 60});
            },
            [&] { windriver::MouseMove(form.Handle(), drop); }, [&] { windriver::MouseUp(form.Handle(), drop); }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  windriver::Pump();
  // The three steps run 20 ms apart, later on a busy machine: waited for, a minute at most.
  for (DWORD t0 = GetTickCount(); !gSteps.empty() && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  windriver::PumpFor(60);
  EXPECT_EQ(bar->CurrentDock(), left);
  EXPECT_EQ(v->Orientation(), voVertical);
  EXPECT_GT(bar->Height(), bar->Width());
}

TEST_F(ToolbarFixture, AltWithALetterClicksOrOpensTheOnlyMatch) {
  TTbrToolbar* bar = Bar(top);
  Button(bar->Items(), "&Open");
  TTbrSubmenuItem* edit = Menu(bar->Items(), "&Edit");
  Button(edit, "&Undo");
  Button(edit, "&Redo");
  Button(bar->Items(), "&Save");
  Button(bar->Items(), "&Skip");
  windriver::Pump();
  // The only match without a submenu is clicked at once.
  EXPECT_TRUE(bar->KeyboardOpen(u'o', true));
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Open"}));
  // Several matches on a plain bar: nothing happens, though the key was taken.
  clicks.clear();
  EXPECT_TRUE(bar->KeyboardOpen(u's', true));
  windriver::Pump();
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(bar->KeyboardOpen(u'q', true));
  // A disabled only match answers no.
  TTbrItem* quit = Button(bar->Items(), "&Quit");
  quit->SetEnabled(false);
  EXPECT_FALSE(bar->KeyboardOpen(u'q', true));
  windriver::Pump();
  EXPECT_TRUE(clicks.empty());
  // The only match with a submenu opens it with its first entry selected; Enter runs it.
  std::string selectedInMenu;
  gSteps = {[&] {
              TTbrView* v = bar->View()->OpenViewerView();
              selectedInMenu = v && v->Selected() ? v->Selected()->Item->Caption() : "";
              windriver::PressKey(form.Handle(), VK_RETURN);
            },
            [&] {
              if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
            }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  EXPECT_TRUE(bar->KeyboardOpen(u'e', true));
  windriver::Pump();
  EXPECT_EQ(selectedInMenu, "&Undo");
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Undo"}));
  // Through the window system: Alt+O on the form reaches the bar.
  clicks.clear();
  windriver::PressKey(form.Handle(), 'O', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Open"}));
}

// Alt pressed and released alone in a control of the form: the menu bar shows its
// underlined letters with its first menu selected; Esc or Alt again leaves it (the release
// of that Alt does not enter it anew); the arrows and Return work from there.
TEST_F(ToolbarFixture, AltAloneSelectsTheMenuBarsFirstMenuWithItsUnderlines) {
  TTbrToolbar* bar = Bar(top);
  bar->SetMenuBar(true);
  Button(Menu(bar->Items(), "&File"), "&New");
  Button(Menu(bar->Items(), "&Edit"), "&Undo");
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 200, 100, 22);
  windriver::Pump();
  edit->SetFocus();
  const HWND keys = edit->Handle();
  std::vector<std::string> seen;
  auto look = [&] {
    TTbrView* v = bar->View();
    while (v->OpenViewerView()) v = v->OpenViewerView();
    std::string s = v->Selected() ? v->Selected()->Item->Caption() : "-";
    if (bar->View()->State().Contains(vsShowAccels)) s += " underlined";
    seen.push_back(s);
  };
  auto run = [&](std::vector<std::function<void()>> steps) {
    seen.clear();
    // Whatever still tracks at the end is noted and left.
    steps.push_back([&] {
      if (!GetCapture()) return;
      seen.push_back("still tracking");
      windriver::PressKey(keys, VK_ESCAPE);
    });
    gSteps = steps;
    timer = SetTimer(nullptr, 0, 20, RunStep);
    windriver::PressKey(keys, VK_MENU, windriver::MK_ALT);
    windriver::Pump();
    windriver::PumpFor(150);
    KillTimer(nullptr, timer);
    timer = 0;
    EXPECT_FALSE(bar->View()->State().Contains(vsShowAccels));
    EXPECT_EQ(bar->View()->Selected(), nullptr);
  };
  run({[&] {
    look();
    windriver::PressKey(keys, VK_ESCAPE);
  }});
  EXPECT_EQ(seen, (std::vector<std::string>{"&File underlined"}));
  run({[&] {
    look();
    windriver::PressKey(keys, VK_MENU, windriver::MK_ALT);
  }});
  EXPECT_EQ(seen, (std::vector<std::string>{"&File underlined"}));
  run({[&] { windriver::PressKey(keys, VK_RIGHT); },
       [&] {
         look();
         windriver::PressKey(keys, VK_DOWN);
       },
       [&] {
         look();
         windriver::PressKey(keys, VK_RETURN);
       }});
  EXPECT_EQ(seen, (std::vector<std::string>{"&Edit underlined", "&Undo underlined"}));
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Undo"}));
  EXPECT_EQ(GetFocus(), keys);
}

TEST_F(ToolbarFixture, AMenuBarTracksFromTheFirstMatchOrTheFirstItem) {
  TTbrToolbar* bar = Bar(top);
  bar->SetMenuBar(true);
  EXPECT_TRUE(bar->FullSize());
  EXPECT_EQ(bar->ShrinkMode(), tbsmWrap);
  EXPECT_FALSE(bar->CloseButton());
  EXPECT_TRUE(bar->ProcessShortCuts());
  EXPECT_TRUE(bar->View()->Style().Contains(gvsMenuBar));
  TTbrSubmenuItem* file = Menu(bar->Items(), "&File");
  Button(file, "&New");
  TTbrSubmenuItem* format = Menu(bar->Items(), "F&ormat");
  Button(format, "&Bold");
  Menu(bar->Items(), "&Fonts");
  windriver::Pump();
  // Several matches on a menu bar: the first is tracked, its menu not yet open; Alt alone
  // tracks from the first item.
  std::vector<std::string> selected;
  auto look = [&] {
    TTbrItemViewer* v = bar->View()->Selected();
    selected.push_back(v ? v->Item->Caption() : "");
    windriver::PressKey(form.Handle(), VK_ESCAPE);
  };
  gSteps = {look, [&] {
              if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
            }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  EXPECT_TRUE(bar->KeyboardOpen(u'f', false));
  windriver::Pump();
  gSteps = {look, [&] {
              if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
            }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  EXPECT_TRUE(bar->KeyboardOpen(0, false));
  windriver::Pump();
  EXPECT_EQ(selected, (std::vector<std::string>{"&File", "&File"}));
  EXPECT_TRUE(clicks.empty());
  // Through the window system: Alt+F typed in an edit opens the menu bar's first match; a
  // button's own accelerator (Alt+X) goes to the button, not the bar.
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 200, 100, 22);
  auto* exit = new TButton(&form);
  exit->SetParent(&form);
  exit->SetBounds(120, 200, 80, 24);
  exit->SetCaption("E&xit");
  exit->OnClick = [this](TObject*) { clicks.push_back("E&xit"); };
  windriver::Pump();
  edit->SetFocus();
  gSteps = {look, [&] {
              if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
            }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  windriver::PressKey(form.Handle(), 'F', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(selected, (std::vector<std::string>{"&File", "&File", "&File"}));
  windriver::PressKey(form.Handle(), 'X', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"E&xit"}));
  EXPECT_EQ(bar->View()->Selected(), nullptr);
  clicks.clear();
  // A letter another bar's item has too: Alt with it opens the menu bar's menu.
  TTbrToolbar* other = Bar(top);
  Button(other->Items(), "N&ow");
  windriver::Pump();
  edit->SetFocus();
  gSteps = {look, [&] {
              if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
            }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  windriver::PressKey(form.Handle(), 'O', windriver::MK_ALT);
  windriver::Pump();
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[3], "F&ormat");
  EXPECT_TRUE(clicks.empty());
  delete other;
  bar->SetMenuBar(false);
  EXPECT_EQ(bar->ShrinkMode(), tbsmChevron);
  EXPECT_FALSE(bar->ProcessShortCuts());
  // The hint of the entry under the hint's point, kept while the cursor stays on it.
  bar->View()->EnsureLayout();
  file->SetHint("Files and folders");
  const RECT fr = bar->View()->Viewers(0)->BoundsRect;
  THintInfo info;
  info.CursorPos = POINT{fr.left + 2, fr.top + 2};
  info.HintStr = "stale";
  bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "Files and folders");
  EXPECT_TRUE(EqualRect(&info.CursorRect, &fr));
  info.CursorPos = POINT{-5, -5};
  bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "");
  // The view's hint style follows ShowHint.
  bar->SetShowHint(true);
  EXPECT_TRUE(bar->View()->Style().Contains(gvsShowHints));
  bar->SetShowHint(false);
  EXPECT_FALSE(bar->View()->Style().Contains(gvsShowHints));
}

TEST_F(ToolbarFixture, ShortcutsTryTheActiveFormThenTheMainForm) {
  TTbrToolbar* mainBar = Bar(top);
  mainBar->SetProcessShortCuts(true);
  Button(mainBar->Items(), "Main")->SetShortCut(ShortCut('K', TShiftState{ssCtrl}));
  TForm second(nullptr);
  second.SetBounds(300, 300, 300, 200);
  auto* dock2 = new TTbrDock(&second);
  dock2->SetParent(&second);
  auto* otherBar = new TTbrToolbar(&second);
  otherBar->SetParent(dock2);
  otherBar->SetProcessShortCuts(true);
  Button(otherBar->Items(), "Second")->SetShortCut(ShortCut('L', TShiftState{ssCtrl}));
  int asked = 0;
  otherBar->OnShortCut = [&](TMessage&, bool& Handled) {
    ++asked;
    Handled = false;
  };
  TCustomForm* mainWas = Application->MainForm();
  Application->SetMainForm(&form);
  second.Show();
  SetActiveWindow(second.Handle());
  windriver::Pump();
  ASSERT_EQ(Screen->ActiveForm(), &second);
  windriver::PressKey(second.Handle(), 'L', MK_CONTROL);
  windriver::PressKey(second.Handle(), 'K', MK_CONTROL);  // the main form's, from the second form
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"Second", "Main"}));
  EXPECT_GE(asked, 1);
  // The second form's bar works only while that form is active.
  clicks.clear();
  SetActiveWindow(form.Handle());
  windriver::Pump();
  windriver::PressKey(form.Handle(), 'L', MK_CONTROL);
  windriver::PressKey(form.Handle(), 'K', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(clicks, (std::vector<std::string>{"Main"}));
  // A modal dialog disables the form: none.
  clicks.clear();
  EnableWindow(form.Handle(), FALSE);
  SetActiveWindow(second.Handle());
  windriver::Pump();
  windriver::PressKey(second.Handle(), 'K', MK_CONTROL);
  windriver::Pump();
  EnableWindow(form.Handle(), TRUE);
  EXPECT_TRUE(clicks.empty());
  // OnShortCut comes first and may take the key.
  otherBar->OnShortCut = [&](TMessage&, bool& Handled) { Handled = true; };
  windriver::PressKey(second.Handle(), 'L', MK_CONTROL);
  windriver::Pump();
  EXPECT_TRUE(clicks.empty());
  delete otherBar;
  Application->SetMainForm(mainWas);
}

TEST_F(ToolbarFixture, ControlItemsComeAndGoWithTheirControls) {
  TTbrToolbar* bar = Bar(top);
  auto* edit = new TEdit(&form);
  edit->SetParent(bar);
  windriver::Pump();
  ASSERT_EQ(bar->Items()->Count(), 1);
  auto* item = dynamic_cast<TTbrControlItem*>(bar->Items()->GetItem(0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Control(), edit);
  // Removing the control frees its item, not the control.
  edit->SetParent(nullptr);
  EXPECT_EQ(bar->Items()->Count(), 0);
  EXPECT_EQ(edit->Owner(), &form);  // still there
  EXPECT_EQ(edit->Parent(), nullptr);
  edit->SetParent(bar);
  ASSERT_EQ(bar->Items()->Count(), 1);
  // Freeing a control item frees its control (both belong to the form).
  const int before = form.ComponentCount();
  delete bar->Items()->GetItem(0);
  EXPECT_EQ(form.ComponentCount(), before - 2);
  EXPECT_EQ(bar->ControlCount(), 0);
}

TEST_F(ToolbarFixture, TheChevronListsTheHiddenItemsInOneRow) {
  TTbrToolbar* bar = Bar(top);
  for (const char* c : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"})
    Button(bar->Items(), c);
  auto* other = Bar(top);  // a second bar in the same row leaves the first less room
  Button(other->Items(), "A second bar with a long caption");
  windriver::Pump();
  form.SetBounds(100, 100, 300, 300);
  windriver::Pump();
  TTbrView* v = bar->View();
  v->EnsureLayout();
  std::vector<int> hidden;
  for (int i = 0; i < bar->Items()->Count(); ++i)
    if (v->Viewers(i)->OffEdge) hidden.push_back(i);
  ASSERT_FALSE(hidden.empty());
  TTbrItemViewer* chevron = v->Viewers(v->ViewerCount() - 1);
  ASSERT_EQ(chevron->Item, bar->ChevronItem());
  EXPECT_TRUE(chevron->Show);
  std::unique_ptr<TTbrPopupWindow> w(ShowPopupWindow(bar->ChevronItem(), v, chevron, paLeft, POINT{}, false, false));
  TTbrView* pv = w->View();
  EXPECT_TRUE(pv->IsToolbar());
  int shownCount = 0, row = -1;
  for (int i = 0; i < pv->ViewerCount(); ++i) {
    TTbrItemViewer* pvv = pv->Viewers(i);
    if (!pvv->Show) continue;
    ++shownCount;
    EXPECT_TRUE(v->Viewers(i)->OffEdge) << i;
    if (row < 0) row = pvv->BoundsRect.top;
    EXPECT_EQ(pvv->BoundsRect.top, row) << i;
  }
  EXPECT_EQ(shownCount, static_cast<int>(hidden.size()));
}

// A click on the chevron, then on a point of its popup (client coordinates of the popup
// window): what the user does to reach a hidden item.
TEST_F(ToolbarFixture, TheSameChevronClickGivesTheSameCommandAfterOneIsDisabled) {
  TTbrToolbar* bar = Bar(top);
  std::vector<TTbrItem*> items;
  for (const char* c : {"Play", "Selection", "Previous", "Next", "Pause", "Stop", "Clear", "Add", "Run"})
    items.push_back(Button(bar->Items(), c));
  auto* other = Bar(top);  // leaves the first bar room for two or three buttons
  Button(other->Items(), "A second bar with a long caption that takes the row");
  windriver::Pump();
  form.SetBounds(100, 100, 420, 300);
  windriver::Pump();
  TTbrView* v = bar->View();
  v->EnsureLayout();
  ASSERT_TRUE(v->Viewers(3)->OffEdge) << "Next must sit behind the chevron";
  // Next's place in the popup, as the user saw it the first time.
  POINT at{};
  auto clickChevronThen = [&](std::function<void(HWND)> InPopup) {
    v->EnsureLayout();
    TTbrItemViewer* chevron = v->Viewers(v->ViewerCount() - 1);
    ASSERT_EQ(chevron->Item, bar->ChevronItem());
    RECT r = chevron->BoundsRect;
    gSteps = {[&, InPopup] {
      TWinControl* popup = v->OpenViewerWindow();
      if (popup) InPopup(popup->Handle());
    }};
    // A script that does not end the tracking as expected still ends it.
    for (int i = 0; i < 4; ++i)
      gSteps.push_back([] {
        if (HWND cap = GetCapture()) windriver::PressKey(cap, VK_ESCAPE);
      });
    timer = SetTimer(nullptr, 0, 20, RunStep);
    windriver::Click(bar->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    windriver::PumpFor(100);
    KillTimer(nullptr, timer);
    timer = 0;
  };
  clickChevronThen([&](HWND popup) {
    auto* w = dynamic_cast<TTbrPopupWindow*>(FindControl(popup));
    if (!w) return;
    TTbrView* pv = w->View();
    for (int i = 0; i < pv->ViewerCount(); ++i)
      if (pv->Viewers(i)->Item == items[3]) {
        const RECT& b = pv->Viewers(i)->BoundsRect;
        at = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
      }
    windriver::Click(popup, at);
  });
  ASSERT_EQ(clicks, std::vector<std::string>{"Next"});
  // The bar keeps its items in their places: the one used is not pulled out of the chevron.
  v->EnsureLayout();
  EXPECT_TRUE(v->Viewers(3)->OffEdge);
  // Previous goes dark: greyed where it is; the same click is Next again.
  items[2]->SetEnabled(false);
  windriver::Pump();
  clicks.clear();
  clickChevronThen([&](HWND popup) { windriver::Click(popup, at); });
  EXPECT_EQ(clicks, std::vector<std::string>{"Next"});
  // And with it back.
  items[2]->SetEnabled(true);
  windriver::Pump();
  clicks.clear();
  clickChevronThen([&](HWND popup) { windriver::Click(popup, at); });
  EXPECT_EQ(clicks, std::vector<std::string>{"Next"});
}

// Bars behind their chevrons on one row: no bar keeps a gap beside its chevron where a
// later bar's hidden item would fit, and the row stays filled.
TEST_F(ToolbarFixture, BarsBehindTheirChevronsShareTheRoomOfTheRow) {
  std::vector<TTbrToolbar*> bars;
  for (const std::vector<const char*>& captions :
       {std::vector<const char*>{"One", "Two", "A very long caption that does not fit beside it"},
        std::vector<const char*>{"a", "b", "c", "d", "e", "f", "g"}, std::vector<const char*>{"x", "y", "z"}}) {
    TTbrToolbar* bar = Bar(top);
    for (const char* c : captions) Button(bar->Items(), c);
    // Asked for places far to the right, as bars made one after another in a row are.
    bar->SetDockPos(1000 + 500 * static_cast<int>(bars.size()));
    bars.push_back(bar);
  }
  // Each item's width with room for all.
  form.SetBounds(100, 100, 1400, 300);
  windriver::Pump();
  std::vector<std::vector<int>> widths;
  for (TTbrToolbar* bar : bars) {
    bar->View()->EnsureLayout();
    widths.emplace_back();
    for (int i = 0; i < bar->Items()->Count(); ++i) {
      const RECT& r = bar->View()->Viewers(i)->BoundsRect;
      widths.back().push_back(r.right - r.left);
    }
    ASSERT_FALSE(bar->View()->Viewers(bar->View()->ViewerCount() - 1)->Show);
  }
  for (int width = 160; width <= 520; width += 15) {
    form.SetBounds(100, 100, width, 300);
    windriver::Pump();
    int used = 0;
    std::vector<int> gaps(bars.size(), 0);
    std::vector<std::vector<int>> hidden(bars.size());
    for (size_t b = 0; b < bars.size(); ++b) {
      TTbrView* v = bars[b]->View();
      v->EnsureLayout();
      ASSERT_EQ(bars[b]->DockRow(), bars[0]->DockRow()) << width;
      used += bars[b]->Width();
      TTbrItemViewer* chevron = v->Viewers(v->ViewerCount() - 1);
      if (!chevron->Show) continue;
      int right = 0;
      for (int i = 0; i + 1 < v->ViewerCount(); ++i) {
        if (v->Viewers(i)->Show) right = std::max<int>(right, v->Viewers(i)->BoundsRect.right);
        if (v->Viewers(i)->OffEdge) hidden[b].push_back(widths[b][static_cast<size_t>(i)]);
      }
      gaps[b] = chevron->BoundsRect.left - right;
    }
    EXPECT_GE(used, top->ClientWidth() - 8) << "the row is not filled at " << width;
    for (size_t b = 0; b < bars.size(); ++b)
      for (size_t later = b + 1; later < bars.size(); ++later)
        for (int w : hidden[later])
          EXPECT_LT(gaps[b], w) << "at " << width << " bar " << b << " keeps a gap of " << gaps[b]
                                << " beside its chevron; bar " << later << " hides an item " << w << " wide";
  }
}

TEST_F(ToolbarFixture, ControlsHiddenByTheChevronLeaveTheTabOrder) {
  TTbrToolbar* bar = Bar(top);
  std::vector<TEdit*> edits;
  for (int i = 0; i < 4; ++i) {
    auto* e = new TEdit(&form);
    e->SetBounds(0, 0, 120, 20);
    e->SetParent(bar);
    edits.push_back(e);
  }
  auto* inner = new TEdit(&form);  // inside the last control item's control
  auto* holder = new TPanel(&form);
  holder->SetBounds(0, 0, 120, 20);
  holder->SetParent(bar);
  inner->SetParent(holder);
  Bar(top);  // a second bar takes some of the row
  form.SetBounds(100, 100, 330, 300);
  windriver::Pump();
  TTbrView* v = bar->View();
  v->EnsureLayout();
  std::vector<TWinControl*> order;
  bar->GetTabOrderList(order);
  int hiddenCount = 0;
  for (int i = 0; i < bar->Items()->Count(); ++i) {
    auto* ci = dynamic_cast<TTbrControlItem*>(bar->Items()->GetItem(i));
    ASSERT_NE(ci, nullptr);
    const bool listed = std::find(order.begin(), order.end(), ci->Control()) != order.end();
    EXPECT_EQ(listed, !v->Viewers(i)->OffEdge) << i;
    hiddenCount += v->Viewers(i)->OffEdge ? 1 : 0;
  }
  EXPECT_GT(hiddenCount, 0);
  ASSERT_TRUE(v->Viewers(4)->OffEdge);
  EXPECT_EQ(std::find(order.begin(), order.end(), inner), order.end());
}

TEST_F(ToolbarFixture, ChevronsAndBarsGolden) {
  // Docked bars short of room on a horizontal and a vertical dock (each with its handle
  // and chevron), a docked bar with room, and a floating bar.
  form.SetBounds(100, 100, 330, 200);
  auto* left = new TTbrDock(&form);
  left->SetPosition(dpLeft);
  left->SetParent(&form);
  TTbrToolbar* crowded = Bar(top);
  for (const char* c : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"})
    Button(crowded->Items(), c);
  TTbrToolbar* roomy = Bar(top);
  Button(roomy->Items(), "Go");
  Button(roomy->Items(), "Stop");
  roomy->SetDockRow(1);
  TTbrToolbar* vertical = Bar(left);
  for (const char* c : {"North", "South", "East", "West", "Up", "Down", "In", "Out"}) Button(vertical->Items(), c);
  TTbrToolbar* floating = Bar(top);
  floating->SetCaption("Tools");
  floating->HideWhenInactive = false;
  Button(floating->Items(), "Cut");
  Button(floating->Items(), "Copy");
  floating->SetFloatingPosition(POINT{500, 120});
  floating->SetFloating(true);
  windriver::Pump();
  ASSERT_TRUE(crowded->View()->Viewers(crowded->View()->ViewerCount() - 1)->Show);
  ASSERT_TRUE(vertical->View()->Viewers(vertical->View()->ViewerCount() - 1)->Show);
  // The form as the window system shows it, and the floating frame beside it.
  goldens::Canvas sheet(520, 220, RGB(255, 255, 255));
  auto blit = [&](HWND W, int X, int Y) {
    HBITMAP shot = windriver::Capture(W);
    BITMAP bm;
    GetObject(shot, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(sheet.dc());
    HGDIOBJ old = SelectObject(mem, shot);
    BitBlt(sheet.dc(), X, Y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
  };
  blit(form.Handle(), 0, 0);
  blit(floating->FloatParent()->Handle(), 380, 4);
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "tbr_toolbars", 40, 200));
}

TEST(TbrToolbarStream, EntriesWrittenInsideABarComeBackIntoItsItems) {
  TbrRegisterItemClasses();
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* bar = new TTbrToolbar(&form);
  bar->SetName("Bar1");
  auto* file = new TTbrSubmenuItem(&form);
  file->SetName("File1");
  file->SetCaption("&File");
  bar->Items()->Add(file);
  auto* open = new TTbrItem(&form);
  open->SetName("Open1");
  open->SetCaption("&Open");
  file->Add(open);
  auto* go = new TTbrItem(&form);
  go->SetName("Go1");
  go->SetCaption("Go");
  bar->Items()->Add(go);
  TMemoryStream stream;
  {
    TWriter w(stream);
    w.WriteRootComponent(&form);
  }
  stream.SetPosition(0);
  TComponent copy(nullptr);
  copy.SetName("Form1");
  auto* cbar = new TTbrToolbar(&copy);
  cbar->SetName("Bar1");
  {
    TReader r(stream);
    r.ReadRootComponent(&copy);
  }
  ASSERT_EQ(cbar->Items()->Count(), 2);
  EXPECT_EQ(cbar->Items()->GetItem(0)->Caption(), "&File");
  EXPECT_EQ(cbar->Items()->GetItem(0)->GetParentComponent(), cbar);
  ASSERT_EQ(cbar->Items()->GetItem(0)->Count(), 1);
  EXPECT_EQ(cbar->Items()->GetItem(0)->GetItem(0)->Caption(), "&Open");
  EXPECT_EQ(cbar->Items()->GetItem(1)->Caption(), "Go");
}

TEST_F(ToolbarFixture, MeasuringForAnotherPlaceLeavesTheViewAlone) {
  TTbrToolbar* bar = Bar(top);
  for (const char* c : {"One", "Two", "Three", "Four"}) Button(bar->Items(), c);
  windriver::Pump();
  TTbrView* v = bar->View();
  v->EnsureLayout();
  std::vector<RECT> before;
  for (int i = 0; i < v->ViewerCount(); ++i) before.push_back(v->Viewers(i)->BoundsRect);
  auto* left = new TTbrDock(&form);
  left->SetPosition(dpLeft);
  left->SetParent(&form);
  const POINT vertical = bar->LayoutContents(false, dkTopBottom, false, left);
  const POINT horizontal = bar->LayoutContents(false, dkTopBottom, false, top);
  EXPECT_GT(vertical.y, vertical.x);
  EXPECT_GT(horizontal.x, horizontal.y);
  EXPECT_EQ(v->Orientation(), voHorizontal);
  for (int i = 0; i < v->ViewerCount(); ++i) EXPECT_TRUE(EqualRect(&before[i], &v->Viewers(i)->BoundsRect)) << i;
}

TEST_F(ToolbarFixture, AFloatingBarSizedByItsEdgeSnapsToItsWrappingWidths) {
  TTbrToolbar* bar = Bar(top);
  for (const char* c : {"One", "Two", "Three", "Four", "Five", "Six"}) Button(bar->Items(), c);
  bar->HideWhenInactive = false;
  bar->SetFloatingPosition(POINT{200, 200});
  bar->SetFloating(true);
  windriver::Pump();
  std::vector<POINT> sizes;
  bar->GetFloatingSizes(sizes);
  ASSERT_GE(sizes.size(), 3u);
  // Narrowest last in the list as found; every size has a different line count.
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i].x, sizes[i - 1].x);
  HWND f = bar->FloatParent()->Handle();
  RECT r;
  GetWindowRect(f, &r);
  const int startW = r.right - r.left;
  POINT tl, br;
  GetFloatingNCArea(bar, tl, br);
  std::vector<int> outer;
  for (POINT p : sizes) outer.push_back(p.x + tl.x + br.x);
  // Pulled 40 pixels in from the right edge: the frame takes the widest allowed width
  // not above what was asked, and the bar wraps to it.
  const POINT edge{r.right - 2, (r.top + r.bottom) / 2};
  POINT c = edge;
  ScreenToClient(f, &c);
  windriver::MouseMove(f, c);
  windriver::MouseDown(f, c);
  auto at = [&](int dx) {
    POINT p{edge.x + dx, edge.y};
    ScreenToClient(form.Handle(), &p);
    return p;
  };
  gSteps = {[&] { windriver::MouseMove(form.Handle(), at(-20)); },
            [&] { windriver::MouseMove(form.Handle(), at(-40)); }, [&] { windriver::MouseUp(form.Handle(), at(-40)); }};
  timer = SetTimer(nullptr, 0, 20, RunStep);
  windriver::Pump();
  windriver::PumpFor(60);
  GetWindowRect(f, &r);
  const int want = startW - 40;
  int expected = outer.back();
  for (int w : outer)
    if (w <= want) {
      expected = w;
      break;
    }
  EXPECT_EQ(r.right - r.left, expected);
  EXPECT_GT(bar->FloatingRightX(), 0);
  EXPECT_GT(bar->Height(), sizes[0].y);  // more than one line now
}

}  // namespace
