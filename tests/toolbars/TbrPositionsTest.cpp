// The toolbar position store in the registry: the exact values and their order, the
// defaults and the "Rev" check, the case rules, damaged values, and a layout restored on
// a fresh form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace {

const char* const kStoreKey = "Software\\Brelmont\\Norlith Tagvane\\Toolbars";

using Values = std::vector<std::pair<std::string, std::string>>;  // name, REG_SZ text

// A form with three docks and five windows, all docked on the top dock as designed.
struct StoreForm {
  TForm form{nullptr};
  TTbrDock *top, *bottom, *fixed;
  TTbrToolWindow *docked, *floater, *hidden, *onFixed, *loose;
  StoreForm() {
    form.SetBounds(100, 100, 640, 420);
    top = Dock("TopDock", dpTop);
    bottom = Dock("BottomDock", dpBottom);
    fixed = Dock("FixedDock", dpLeft);
    fixed->SetAllowDrag(false);
    docked = Tool("Docked", top);
    floater = Tool("Floater", top);
    hidden = Tool("Hidden", top);
    onFixed = Tool("OnFixed", fixed);
    loose = Tool("Loose", top);
    loose->SetParent(&form);
    form.Show();
    windriver::Pump();
  }
  TTbrDock* Dock(const char* Name, TTbrDockPosition Pos) {
    auto* d = new TTbrDock(&form);
    d->SetName(Name);
    d->SetPosition(Pos);
    d->SetParent(&form);
    return d;
  }
  TTbrToolWindow* Tool(const char* Name, TTbrDock* On) {
    auto* t = new TTbrToolWindow(&form);
    t->SetName(Name);
    t->HideWhenInactive = false;
    t->SetClientAreaSize(60, 24);
    t->SetParent(On);
    return t;
  }
};

struct PositionsFixture : ::testing::Test {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};

  // Every value of a window's key in stored order; a value that is not REG_SZ shows its
  // type as "<type N>".
  static Values Read(const std::string& Window) {
    Values out;
    HKEY k = nullptr;
    std::string path = std::string(kStoreKey) + "\\" + Window;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      BYTE data[256];
      DWORD nameLength = sizeof name, size = sizeof data, type = 0;
      if (RegEnumValueA(k, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      std::string text =
          type == REG_SZ ? std::string(reinterpret_cast<char*>(data), size) : "<type " + std::to_string(type) + ">";
      if (type == REG_SZ) {
        EXPECT_TRUE(!text.empty() && text.back() == '\0') << name;
        if (!text.empty()) text.pop_back();
      }
      out.emplace_back(std::string(name, nameLength), text);
    }
    RegCloseKey(k);
    return out;
  }
  static bool KeyExists(const std::string& Window) {
    HKEY k = nullptr;
    std::string path = std::string(kStoreKey) + "\\" + Window;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  static void Put(const std::string& Window, const std::string& Name, const std::string& Text) {
    HKEY k = nullptr;
    std::string path = std::string(kStoreKey) + "\\" + Window;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.c_str()),
                   static_cast<DWORD>(Text.size() + 1));
    RegCloseKey(k);
  }
  static void PutDword(const std::string& Window, const std::string& Name, DWORD Value) {
    HKEY k = nullptr;
    std::string path = std::string(kStoreKey) + "\\" + Window;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueA(k, Name.c_str());
    RegSetValueExA(k, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
    RegCloseKey(k);
  }
  // A whole key as the program writes it.
  static void PutWindow(const std::string& Window, const Values& V) {
    for (const auto& [name, text] : V) Put(Window, name, text);
  }
  static void Save(TComponent* Owner) { SaveToolbarPositions(Owner, HKEY_CURRENT_USER, kStoreKey); }
  static void Load(TComponent* Owner) { LoadToolbarPositions(Owner, HKEY_CURRENT_USER, kStoreKey); }
};

TEST_F(PositionsFixture, EveryValueAsTheTableSaysAndAFreshFormGetsTheSameLayout) {
  POINT floatAt{0, 0};
  {
    StoreForm a;
    a.docked->SetDockRow(1);
    a.docked->SetDockPos(30);
    a.docked->SetClientAreaSize(70, 36);
    a.floater->SetParent(a.bottom);
    a.floater->SetFloating(true);
    a.floater->SetFloatingPosition(POINT{310, 260});
    a.floater->SetClientAreaSize(90, 40);
    a.hidden->SetDockRow(2);
    a.hidden->SetVisible(false);
    a.onFixed->SetDockRow(3);
    a.onFixed->SetVisible(false);
    windriver::Pump();
    floatAt = a.floater->FloatingPosition;
    ASSERT_EQ(a.floater->LastDock(), a.bottom);
    Save(&a.form);
  }
  const Values docked = {{"Rev", "2000"},       {"Visible", "1"},      {"DockedTo", "TopDock"}, {"LastDock", "TopDock"},
                         {"DockRow", "1"},      {"DockPos", "30"},     {"FloatLeft", "0"},      {"FloatTop", "0"},
                         {"ClientWidth", "70"}, {"ClientHeight", "36"}};
  EXPECT_EQ(Read("Docked"), docked);
  const Values floater = {{"Rev", "2000"},
                          {"Visible", "1"},
                          {"DockedTo", "+"},
                          {"LastDock", "BottomDock"},
                          {"DockRow", "0"},
                          {"DockPos", "-1"},
                          {"FloatLeft", std::to_string(floatAt.x)},
                          {"FloatTop", std::to_string(floatAt.y)},
                          {"ClientWidth", "90"},
                          {"ClientHeight", "40"}};
  EXPECT_EQ(Read("Floater"), floater);
  EXPECT_EQ(floatAt.x, 310);
  EXPECT_EQ(floatAt.y, 260);
  Values hidden = Read("Hidden");
  ASSERT_EQ(hidden.size(), 10u);
  EXPECT_EQ(hidden[1], (std::pair<std::string, std::string>{"Visible", "0"}));
  EXPECT_EQ(hidden[4], (std::pair<std::string, std::string>{"DockRow", "2"}));
  // On a dock without AllowDrag: an empty DockedTo, everything else written.
  Values fixed = Read("OnFixed");
  ASSERT_EQ(fixed.size(), 10u);
  EXPECT_EQ(fixed[2], (std::pair<std::string, std::string>{"DockedTo", ""}));
  EXPECT_EQ(fixed[3], (std::pair<std::string, std::string>{"LastDock", "FixedDock"}));
  EXPECT_FALSE(KeyExists("Loose"));  // neither docked nor floating

  StoreForm b;
  b.loose->SetFloatingPosition(POINT{5, 5});
  Load(&b.form);
  windriver::Pump();
  EXPECT_EQ(b.docked->CurrentDock(), b.top);
  EXPECT_EQ(b.docked->DockRow(), 1);
  EXPECT_EQ(b.docked->DockPos(), 30);
  EXPECT_EQ(b.docked->ClientAreaWidth(), 70);
  EXPECT_EQ(b.docked->ClientAreaHeight(), 36);
  ASSERT_TRUE(b.floater->Floating());
  EXPECT_EQ(b.floater->FloatParent()->Left(), 310);
  EXPECT_EQ(b.floater->FloatParent()->Top(), 260);
  EXPECT_EQ(b.floater->ClientAreaWidth(), 90);
  EXPECT_EQ(b.floater->LastDock(), b.bottom);
  EXPECT_FALSE(b.hidden->Visible());
  EXPECT_EQ(b.hidden->DockRow(), 2);
  // Only Visible for the window on the fixed dock.
  EXPECT_FALSE(b.onFixed->Visible());
  EXPECT_EQ(b.onFixed->DockRow(), 0);
  EXPECT_EQ(b.loose->Parent(), &b.form);
  // The floating window restored goes back to its last dock on a double click.
  SendMessage(b.floater->FloatParent()->Handle(), WM_NCLBUTTONDBLCLK, HitCaption, 0);
  EXPECT_EQ(b.floater->CurrentDock(), b.bottom);
  // Saving the fresh form again writes what the first one wrote (the floater docked now).
  Save(&b.form);
  EXPECT_EQ(Read("Docked"), docked);
}

TEST_F(PositionsFixture, RevCaseRulesAndDocksThatCannotBeRestored) {
  const Values moved = {{"Rev", "2000"},       {"Visible", "0"},      {"DockedTo", "BottomDock"}, {"LastDock", ""},
                        {"DockRow", "4"},      {"DockPos", "12"},     {"FloatLeft", "0"},         {"FloatTop", "0"},
                        {"ClientWidth", "50"}, {"ClientHeight", "30"}};
  PutWindow("Docked", moved);
  Put("Docked", "Rev", "1999");  // another layout revision: nothing, not even Visible
  // Key and value names ignore case.
  for (const auto& [name, text] : moved) Put("FLOATER", name == "Rev" ? "REV" : name, text);
  // Dock names do not: "bottomdock" is no dock.
  PutWindow("Hidden", moved);
  Put("Hidden", "DockedTo", "bottomdock");
  // A dock that does not allow dragging restores only Visible.
  PutWindow("OnFixed", moved);
  Put("OnFixed", "DockedTo", "FixedDock");
  // An empty DockedTo likewise.
  PutWindow("Loose", moved);
  Put("Loose", "DockedTo", "");
  StoreForm f;
  f.loose->SetParent(f.top);
  Load(&f.form);
  windriver::Pump();
  EXPECT_TRUE(f.docked->Visible());
  EXPECT_EQ(f.docked->CurrentDock(), f.top);
  EXPECT_EQ(f.floater->CurrentDock(), f.bottom);
  EXPECT_FALSE(f.floater->Visible());
  EXPECT_EQ(f.floater->DockRow(), 4);
  EXPECT_EQ(f.floater->DockPos(), 12);
  EXPECT_EQ(f.floater->ClientAreaWidth(), 50);
  for (TTbrToolWindow* t : {f.hidden, f.onFixed, f.loose}) {
    EXPECT_FALSE(t->Visible()) << t->Name();
    EXPECT_EQ(t->DockRow(), 0) << t->Name();
    EXPECT_EQ(t->ClientAreaWidth(), 60) << t->Name();
  }
  EXPECT_EQ(f.hidden->CurrentDock(), f.top);
  EXPECT_EQ(f.onFixed->CurrentDock(), f.fixed);
}

TEST_F(PositionsFixture, DamagedValuesDefaultOrAreClamped) {
  StoreForm f;
  f.docked->MinClientWidth = 40;
  f.docked->MaxClientHeight = 100;
  f.floater->MaxClientWidth = 0;  // no maximum: the frame's own limit holds
  const Values base = {{"Rev", "2000"},       {"Visible", "1"},      {"DockedTo", "TopDock"}, {"LastDock", ""},
                       {"DockRow", "1"},      {"DockPos", "5"},      {"FloatLeft", "0"},      {"FloatTop", "0"},
                       {"ClientWidth", "50"}, {"ClientHeight", "40"}};
  struct Case {
    const char* Value;
    std::string Text;  // "" with Dword set: a REG_DWORD value
    bool Dword;
    int Row, Pos, Width, Height;
  } cases[] = {
      {"DockRow", "", false, 0, 5, 50, 40},  // "" is no integer: the present row stays
      {"DockRow", "12x", false, 0, 5, 50, 40},  //
      {"DockRow", "99999999999", false, 0, 5, 50, 40},  //
      {"DockRow", "", true, 0, 5, 50, 40},  // REG_DWORD is not read
      {"DockRow", "-5", false, 0, 5, 50, 40},  // clamped to 0
      {"DockRow", "2000000000", false, 999, 5, 50, 40},
      {"DockPos", "-5", false, 1, -5, 50, 40},
      {"DockPos", "-2000000000", false, 1, -8, 50, 40},
      {"DockPos", "2000000000", false, 1, 32767, 50, 40},
      {"ClientWidth", "-5", false, 1, 5, 40, 40},  // the minimum
      {"ClientWidth", "12x", false, 1, 5, 60, 40},  // the present width
      {"ClientHeight", "2000000000", false, 1, 5, 50, 100},  // the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Value) + "=" + c.Text + (c.Dword ? " (dword)" : ""));
    f.docked->SetDockRow(0);
    f.docked->SetDockPos(-1);
    f.docked->SetClientAreaSize(60, 24);
    PutWindow("Docked", base);
    if (c.Dword) PutDword("Docked", c.Value, 7);
    else Put("Docked", c.Value, c.Text);
    Load(&f.form);
    EXPECT_EQ(f.docked->DockRow(), c.Row);
    EXPECT_EQ(f.docked->DockPos(), c.Pos);
    EXPECT_EQ(f.docked->ClientAreaWidth(), c.Width);
    EXPECT_EQ(f.docked->ClientAreaHeight(), c.Height);
    // Rows are numbered from 0 again however high the stored one was.
    EXPECT_LE(f.docked->EffectiveDockRow, 1);
  }
  // Without a maximum, a client size from the store stops at the frame's limit.
  PutWindow("Floater", base);
  Put("Floater", "DockedTo", "+");
  Put("Floater", "ClientWidth", "2000000000");
  Load(&f.form);
  EXPECT_TRUE(f.floater->Floating());
  EXPECT_LE(f.floater->ClientAreaWidth(), 32767);
  // A tool window that is not Resizable keeps its designed size.
  f.docked->SetResizable(false);
  f.docked->SetClientAreaSize(60, 24);
  PutWindow("Docked", base);
  Load(&f.form);
  EXPECT_EQ(f.docked->ClientAreaWidth(), 60);
  EXPECT_EQ(f.docked->ClientAreaHeight(), 24);
}

TEST_F(PositionsFixture, UnnamedWindowsAndDocksRaise) {
  StoreForm f;
  auto* unnamed = new TTbrToolWindow(&f.form);
  unnamed->SetParent(f.top);
  // Loading: the error comes after the named windows before it in component order were
  // restored, and the docks are released and arranged all the same.
  Put("Docked", "Rev", "2000");
  Put("Docked", "DockedTo", "BottomDock");
  try {
    Load(&f.form);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Cannot save dockable window's position because Name property is not set");
  }
  for (TTbrDock* d : {f.top, f.bottom, f.fixed}) EXPECT_EQ(d->ArrangeLock(), 0);
  EXPECT_EQ(f.docked->CurrentDock(), f.bottom);
  EXPECT_EQ(f.docked->EffectiveDockRow, 0);  // arranged on its new dock
  EXPECT_GT(f.bottom->Height(), 0);
  try {
    Save(&f.form);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Cannot save dockable window's position because Name property is not set");
  }
  delete unnamed;
  // A window on an unnamed dock that allows dragging.
  auto* anonymous = new TTbrDock(&f.form);
  anonymous->SetPosition(dpRight);
  anonymous->SetParent(&f.form);
  f.loose->SetParent(anonymous);
  try {
    Save(&f.form);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Cannot save dockable window's position because DockedTo's Name property not set");
  }
}

// The top of a main window: a menu bar, a full-size address bar hosting a label and an
// edit, a floating tools bar, and the file-type tool window on a small dock of its own.
struct MainTop {
  TForm form{nullptr};
  TTbrDock *up, *upSmall;
  TTbrToolbar *menu, *address, *tools;
  TTbrToolWindow* tabs;
  MainTop() {
    form.SetBounds(50, 50, 800, 500);
    up = Dock("TBDockUp");
    upSmall = Dock("TBDockUpSmall");
    menu = Bar("Main_Menu", up);
    menu->SetProcessShortCuts(true);
    for (const char* c : {"&File", "&Edit", "&View"}) {
      auto* m = new TTbrSubmenuItem(nullptr);
      m->SetCaption(c);
      menu->Items()->Add(m);
    }
    address = Bar("AddressBar", up);
    address->SetFullSize(true);
    auto* label = new TLabel(&form);
    label->SetCaption("Address");
    label->SetParent(address);
    auto* edit = new TEdit(&form);
    edit->SetBounds(0, 0, 200, 21);
    edit->SetParent(address);
    tools = Bar("ToolsBar", up);
    for (const char* c : {"One", "Two", "Three", "Four"}) {
      auto* i = new TTbrItem(nullptr);
      i->SetCaption(c);
      tools->Items()->Add(i);
    }
    tabs = new TTbrToolWindow(&form);
    tabs->SetName("tbt_Formats_Tabs");
    tabs->HideWhenInactive = false;
    tabs->DockMode = dmCannotFloatOrChangeDocks;
    tabs->DockableTo = TTbrDockableTo{dpTop, dpBottom};
    tabs->SetCloseButtonWhenDocked(true);
    tabs->SetFullSize(true);
    tabs->SetClientAreaSize(587, 41);
    tabs->SetParent(upSmall);
    form.Show();
    windriver::Pump();
  }
  TTbrDock* Dock(const char* Name) {
    auto* d = new TTbrDock(&form);
    d->SetName(Name);
    d->SetParent(&form);
    return d;
  }
  TTbrToolbar* Bar(const char* Name, TTbrDock* On) {
    auto* b = new TTbrToolbar(&form);
    b->SetName(Name);
    b->HideWhenInactive = false;
    b->SetParent(On);
    return b;
  }
};

TEST_F(PositionsFixture, AMainWindowTopIsRestoredToTheSamePlaces) {
  int toolsRightX = 0;
  POINT toolsAt{0, 0};
  {
    MainTop a;
    a.address->SetDockRow(1);
    a.menu->SetDockRow(0);
    a.tools->SetFloatingPosition(POINT{420, 300});
    a.tools->SetFloating(true);
    a.tools->SetFloatingRightX(60);
    windriver::Pump();
    toolsRightX = a.tools->FloatingRightX();
    toolsAt = POINT{a.tools->FloatParent()->Left(), a.tools->FloatParent()->Top()};
    ASSERT_GT(a.tools->WrappedLines(), 1);
    Save(&a.form);
  }
  const Values tools = Read("ToolsBar");
  ASSERT_EQ(tools.size(), 9u);
  EXPECT_EQ(tools[2], (std::pair<std::string, std::string>{"DockedTo", "+"}));
  EXPECT_EQ(tools[8], (std::pair<std::string, std::string>{"FloatRightX", std::to_string(toolsRightX)}));
  const Values tabs = Read("tbt_Formats_Tabs");
  ASSERT_EQ(tabs.size(), 10u);
  EXPECT_EQ(tabs[2], (std::pair<std::string, std::string>{"DockedTo", "TBDockUpSmall"}));
  EXPECT_EQ(tabs[8], (std::pair<std::string, std::string>{"ClientWidth", "587"}));
  EXPECT_EQ(tabs[9], (std::pair<std::string, std::string>{"ClientHeight", "41"}));

  MainTop b;
  Load(&b.form);
  windriver::Pump();
  EXPECT_EQ(b.menu->CurrentDock(), b.up);
  EXPECT_EQ(b.address->CurrentDock(), b.up);
  EXPECT_LT(b.menu->EffectiveDockRow, b.address->EffectiveDockRow);
  ASSERT_TRUE(b.tools->Floating());
  EXPECT_EQ(b.tools->FloatingRightX(), toolsRightX);
  EXPECT_EQ(b.tools->FloatParent()->Left(), toolsAt.x);
  EXPECT_EQ(b.tools->FloatParent()->Top(), toolsAt.y);
  EXPECT_GT(b.tools->WrappedLines(), 1);
  EXPECT_EQ(b.tabs->CurrentDock(), b.upSmall);
  EXPECT_EQ(b.tabs->BarWidth(), 587);  // shown full-size, remembered as designed
  EXPECT_EQ(b.tabs->ClientAreaHeight(), 41);
  // The address bar keeps its control items.
  EXPECT_EQ(b.address->Items()->Count(), 2);
}

}  // namespace
