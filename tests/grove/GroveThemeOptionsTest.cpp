// Theme services (binding count, element tables, theme changes, themed header painting)
// and the effects of the tree's option sets, colours and scroll-bar settings.
#include <tuple>

#include "grove/ThemeSrv.h"
#include "platform/gui/Forms.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

using grovetest::TTestTree;

namespace {

// Themes on, drawing recorded.
class TRecordingThemes : public grovetest::TTestThemes {
public:
  // Only counts, so a test can tell how many open handles a theme change has closed.
  HRESULT CloseThemeData(HTHEME) override {
    ++Closed;
    return S_OK;
  }
  // Draws nothing and notes handle, part and state in call order. The handle is the 1-based
  // position in Classes, so the recorded number also leads back to the theme class.
  HRESULT DrawThemeBackground(HTHEME Theme, HDC, int Part, int State, const RECT*, const RECT*) override {
    Drawn.emplace_back(reinterpret_cast<std::uintptr_t>(Theme), Part, State);
    return S_OK;
  }
  std::vector<std::tuple<std::uintptr_t, int, int>> Drawn;
  int Closed = 0;
};
using ThemedScope = grovetest::TThemeScope<TRecordingThemes>;

// Asks whether the window has something left to repaint. The query neither erases nor validates,
// so it can be repeated without changing the answer.
bool HasUpdate(HWND H) {
  RECT r;
  return GetUpdateRect(H, &r, FALSE) != 0;
}

}  // namespace

TEST(ThemeServices, TheBindingIsCounted) {
  // Other code in the same run may already hold the binding, so the counts are checked against
  // this starting value.
  const int base = UxThemeReferences();
  EXPECT_TRUE(LoadUxTheme());
  EXPECT_TRUE(LoadUxTheme());
  UnloadUxTheme();
  EXPECT_EQ(UxThemeReferences(), base + 1);
  UnloadUxTheme();
  EXPECT_EQ(UxThemeReferences(), base);
  if (base == 0) {
    EXPECT_FALSE(UxThemesActive());  // released: nothing is themed
    // One release too many must leave the count at 0 and not take it below.
    UnloadUxTheme();
    EXPECT_EQ(UxThemeReferences(), 0);
  }
}

TEST(ThemeServices, ElementDetailsFollowTheTables) {
  struct Case {
    // A pointer to the mapping function lets one loop test all three tables. They read the same
    // code differently: 9 is part 3, state 2 for the header, part 3, state 1 for the tree view and
    // part 2, state 1 for the edit.
    TThemedElementDetails (*Map)(int);
    int Code;
    TThemedElement Element;
    int Part, State;
  } cases[] = {
      {&TThemeServices::HeaderElementDetails, 9, teHeader, 3, 2},
      {&TThemeServices::HeaderElementDetails, 0, teHeader, 0, 1},
      {&TThemeServices::HeaderElementDetails, 2, teHeader, 1, 1},
      {&TThemeServices::HeaderElementDetails, 7, teHeader, 2, 3},
      {&TThemeServices::HeaderElementDetails, 12, teHeader, 4, 2},
      {&TThemeServices::TreeviewElementDetails, 8, teTreeview, 2, 2},
      {&TThemeServices::TreeviewElementDetails, 6, teTreeview, 1, 5},
      {&TThemeServices::TreeviewElementDetails, 9, teTreeview, 3, 1},
      {&TThemeServices::TreeviewElementDetails, 1, teTreeview, 0, 2},
      {&TThemeServices::EditElementDetails, 8, teEdit, 1, 7},
      {&TThemeServices::EditElementDetails, 9, teEdit, 2, 1},
  };
  for (const Case& c : cases) {
    TThemedElementDetails d = c.Map(c.Code);
    EXPECT_EQ(d.Element, c.Element) << c.Code;
    EXPECT_EQ(d.Part, c.Part) << c.Code;
    EXPECT_EQ(d.State, c.State) << c.Code;
  }
  EXPECT_EQ(std::u16string(ThemeClassName(teHeader)), u"header");
  EXPECT_EQ(std::u16string(ThemeClassName(teWindow)), u"window");
}

TEST(ThemeServices, WithoutVisualStylesNothingIsThemed) {
  // Drops any services object an earlier test left behind, so the next call makes a new one that
  // knows nothing of the former provider.
  FreeThemeServices();
  TThemeServices* t = ThemeServices();
  // Being available and being in use are separate answers: here the first is true while the other
  // two are false, and no handle is given out.
  EXPECT_TRUE(t->ThemesAvailable());
  EXPECT_FALSE(t->UseThemes());
  EXPECT_FALSE(t->ThemesEnabled());
  EXPECT_EQ(t->GetThemeHandle(teHeader), nullptr);
}

TEST(ThemeServices, AThemeChangeReopensHandlesAndNotifies) {
  ThemedScope scope;
  TThemeServices* t = ThemeServices();
  ASSERT_TRUE(t->ThemesEnabled());
  int notified = 0;
  t->OnThemeChange = [&](TThemeServices*) { ++notified; };
  // The test provider returns a new number for each open. An equal handle on the next call
  // therefore proves that it was kept, and a different one after the theme change proves that it
  // was opened again.
  HTHEME first = t->GetThemeHandle(teHeader);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(t->GetThemeHandle(teHeader), first);  // kept
  EXPECT_EQ(scope.Themes.Classes.back(), u"header");
  ASSERT_NE(t->Window(), nullptr);
  // SendMessage returns only after the window has handled the message, so both counters can be
  // read straight away. One handle was open, so one close is expected.
  SendMessageW(t->Window(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(scope.Themes.Closed, 1);
  HTHEME second = t->GetThemeHandle(teHeader);
  EXPECT_NE(second, first);
}

TEST(ThemeServices, TheTreeBorderIsThemedOnlyWithAClientEdge) {
  ThemedScope scope;
  TForm form(nullptr);
  TTestTree tree;
  tree.SetParent(&form);
  tree.HandleNeeded();
  scope.Themes.Drawn.clear();  // the themed expand buttons made with the window
  // The style bit is changed on the live window, since the border painting goes by the window's
  // current style. Without the client edge nothing may be drawn.
  SetWindowLongPtrW(tree.Handle(), GWL_EXSTYLE, GetWindowLongPtrW(tree.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
  ThemeServices()->PaintTreeBorder(&tree, true);
  EXPECT_TRUE(scope.Themes.Drawn.empty());
  SetWindowLongPtrW(tree.Handle(), GWL_EXSTYLE, GetWindowLongPtrW(tree.Handle(), GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  ThemeServices()->PaintTreeBorder(&tree, true);
  // An ASSERT, because the next lines read the first entry and must not run on an empty list.
  ASSERT_EQ(scope.Themes.Drawn.size(), 1u);
  EXPECT_EQ(std::get<1>(scope.Themes.Drawn[0]), 1);  // edit text, normal
  EXPECT_EQ(std::get<2>(scope.Themes.Drawn[0]), 1);
  tree.SetParent(nullptr);
}

TEST(ThemeServices, AThemeAwareHeaderPaintsThroughTheTheme) {
  ThemedScope scope;
  TForm form(nullptr);
  TTestTree tree;
  tree.SetParent(&form);
  tree.SetBounds(0, 0, 300, 100);
  TGVHeader* h = tree.Header();
  h->SetOptions(h->Options() + TGVHeaderOptions{hoVisible, hoHotTrack, hoShowSortGlyphs});
  for (int i = 0; i < 3; ++i) h->Columns()->AddColumn()->SetWidth(60);
  tree.HandleNeeded();
  EXPECT_TRUE(tree.HasState(TGroveTreeState::UseThemes));
  // The three columns cover x from 0 to 59, 60 to 119 and 120 to 179, so 70 makes the second one
  // hot and 130 the third one pressed. The negative y lies above the client area, where the header
  // is.
  h->Columns()->UpdateHotColumn({70, -5});
  h->Columns()->UpdatePressedColumn({130, -5});
  goldens::Canvas c(300, 17, RGB(1, 2, 3));
  // Creating the window may already have drawn themed parts, so the record starts afresh just
  // before the header is painted.
  scope.Themes.Drawn.clear();
  h->Columns()->PaintHeader(c.dc(), RECT{0, 0, 300, 17}, 0);
  std::vector<std::pair<int, int>> partStates;
  for (const auto& d : scope.Themes.Drawn) partStates.emplace_back(std::get<1>(d), std::get<2>(d));
  // The order counts: first the background as part 3, then the columns from left to right as part
  // 1 in the states normal (1), hot (2) and pressed (3).
  EXPECT_EQ(partStates, (std::vector<std::pair<int, int>>{{3, 1}, {1, 1}, {1, 2}, {1, 3}}));
  // Switching toThemeAware off leaves the themed state.
  tree.TreeOptions()->SetPaintOptions(tree.TreeOptions()->PaintOptions() - TGVPaintOptions{toThemeAware});
  EXPECT_FALSE(tree.HasState(TGroveTreeState::UseThemes));
  tree.TreeOptions()->SetPaintOptions(tree.TreeOptions()->PaintOptions() + TGVPaintOptions{toThemeAware});
  EXPECT_TRUE(tree.HasState(TGroveTreeState::UseThemes));
  tree.SetParent(nullptr);
}

TEST(TreeOptions, DefaultsAndBitsMatchTheirTables) {
  TTestTree t;
  // An option's bit is its position in the enumeration, so reordering one changes these numbers.
  // 0x1B60 has bits 5, 6, 8, 9, 11 and 12 set; bit 11 is toThemeAware, which is therefore on by
  // default. In the same way 0x1A9 contains bit 8, toWheelPanning, while 0x149 lacks bit 11,
  // toAutoFreeOnCollapse.
  EXPECT_EQ(t.TreeOptions()->PaintOptions().Bits(), 0x1B60u);
  EXPECT_EQ(t.TreeOptions()->AutoOptions().Bits(), 0x149u);
  EXPECT_EQ(t.TreeOptions()->MiscOptions().Bits(), 0x1A9u);
  EXPECT_EQ(t.TreeOptions()->SelectionOptions().Bits(), 0u);
  EXPECT_EQ(t.TreeOptions()->AnimationOptions().Bits(), 0u);
  EXPECT_EQ(TGVPaintOptions{toThemeAware}.Bits(), 1u << 11);
  EXPECT_EQ(TGVMiscOptions{toWheelPanning}.Bits(), 1u << 8);
  EXPECT_EQ(TGVAutoOptions{toAutoFreeOnCollapse}.Bits(), 1u << 11);
  const TColor defaults[] = {clBtnShadow, clHighlight, clHighlight, clHighlight,  clBtnFace,
                             clBtnShadow, clBtnFace,   clBtnFace,   clWindowText, clHighlight,
                             clBtnFace,   clHighlight, clHighlight, clHighlight,  clBtnShadow};
  // Colours are read by index up to ColorCount, so a new colour needs its entry in the array at
  // the same position.
  for (int i = 0; i < TGVColors::ColorCount; ++i) EXPECT_EQ(t.Colors()->GetColor(i), defaults[i]) << i;
  EXPECT_EQ(t.Colors()->HeaderHotColor(), clBtnShadow);
  EXPECT_EQ(t.Colors()->TreeLineColor(), clBtnShadow);
  TScrollBarOptions* s = t.ScrollBarOptions();
  EXPECT_FALSE(s->AlwaysVisible());
  EXPECT_EQ(s->ScrollBars(), ssBoth);
  EXPECT_EQ(s->ScrollBarStyle(), sbmRegular);
  EXPECT_EQ(s->HorizontalIncrement(), 20);
  EXPECT_EQ(s->VerticalIncrement(), 20);
  // Published colour names are alphabetical, BorderColor first.
  EXPECT_EQ(TGVColors::StaticClassInfo().OwnProps().front().Name, "BorderColor");
}

TEST(TreeOptions, SettersRepaintOnlyOnAChange) {
  TForm form(nullptr);
  TTestTree t;
  t.SetParent(&form);
  t.SetBounds(0, 0, 200, 100);
  // A hidden window collects no update region, so without this HasUpdate would stay false whatever
  // a setter did.
  form.Show();
  HWND h = t.Handle();
  // Paints what is pending and then validates the rest, so that the next HasUpdate answers for the
  // next setter alone.
  auto settle = [&] {
    UpdateWindow(h);
    ValidateRect(h, nullptr);
  };
  settle();
  TGVPaintOptions p = t.TreeOptions()->PaintOptions();
  p.Include(toShowHorzGridLines);
  t.TreeOptions()->SetPaintOptions(p);
  EXPECT_TRUE(HasUpdate(h));
  settle();
  // The same set a second time is no change and must not cause a repaint.
  t.TreeOptions()->SetPaintOptions(p);
  EXPECT_FALSE(HasUpdate(h));
  t.Colors()->SetGridLineColor(clRed);
  EXPECT_TRUE(HasUpdate(h));
  settle();
  t.Colors()->SetGridLineColor(clRed);
  EXPECT_FALSE(HasUpdate(h));
  // Spanning changes how cells are painted, so the tree must be repainted; toAutoSort, tried next,
  // does not alter the current picture and must leave the window alone.
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSpanColumns});
  EXPECT_TRUE(HasUpdate(h));
  settle();
  t.TreeOptions()->SetAutoOptions(t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSort});
  EXPECT_FALSE(HasUpdate(h));
  // Theme awareness without visual styles leaves the tree unthemed.
  t.TreeOptions()->SetPaintOptions(p - TGVPaintOptions{toThemeAware});
  t.TreeOptions()->SetPaintOptions(p);
  EXPECT_FALSE(t.HasState(TGroveTreeState::UseThemes));
  // Window styles: a change re-creates the window.
  t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() - TGVMiscOptions{toFullRepaintOnResize});
  t.ScrollBarOptions()->SetScrollBars(ssVertical);
  // The tree must have a window again after both changes. The old handle in h is not used from
  // here on, as it may be gone.
  EXPECT_TRUE(t.HandleAllocated());
  t.SetParent(nullptr);
}

TEST(TreeOptions, ColoursAndScrollBarSettingsCopyAndRefuse) {
  TTestTree a, b;
  a.Colors()->SetTreeLineColor(clRed);  // no window: stored only
  EXPECT_EQ(a.Colors()->TreeLineColor(), clRed);
  a.Colors()->SetHeaderHotColor(clBlue);
  // The values are copied into the colours object b already has; the two trees do not share one.
  b.SetColors(a.Colors());
  EXPECT_EQ(b.Colors()->TreeLineColor(), clRed);
  EXPECT_EQ(b.Colors()->HeaderHotColor(), clBlue);
  a.ScrollBarOptions()->SetAlwaysVisible(true);
  a.ScrollBarOptions()->SetHorizontalIncrement(7);
  a.ScrollBarOptions()->SetScrollBars(ssHorizontal);
  a.ScrollBarOptions()->SetVerticalIncrement(0);  // clamped to 1
  b.SetScrollBarOptions(a.ScrollBarOptions());
  EXPECT_TRUE(b.ScrollBarOptions()->AlwaysVisible());
  EXPECT_EQ(b.ScrollBarOptions()->HorizontalIncrement(), 7);
  EXPECT_EQ(b.ScrollBarOptions()->ScrollBars(), ssHorizontal);
  EXPECT_EQ(b.ScrollBarOptions()->VerticalIncrement(), 1);
  // The refusal has to be an assertion with this very text. If nothing is thrown, ADD_FAILURE
  // reports it, as the catch block would then never run.
  try {
    a.ScrollBarOptions()->SetScrollBarStyle(sbmFlat);
    ADD_FAILURE() << "a flat style was accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Flat scrollbars styles are disabled."), std::string::npos);
  }
  // The refused style must not have been stored before the exception.
  EXPECT_EQ(a.ScrollBarOptions()->ScrollBarStyle(), sbmRegular);
  TCustomGroveTreeOptions copy(&b);
  a.TreeOptions()->SetMiscOptions(TGVMiscOptions{toReadOnly});
  // AssignTo copies from the object it is called on into its argument, so the options of a end up
  // in the separate copy.
  a.TreeOptions()->AssignTo(&copy);
  EXPECT_EQ(copy.MiscOptions(), TGVMiscOptions{toReadOnly});
}

namespace {

// Makes CreateParams public, so the styles can be checked without creating a window.
class TParamsTree : public TTestTree {
public:
  using TTestTree::CreateParams;
};

}  // namespace

TEST(TreeWindow, CreateParamsFollowBorderScrollBarsAndBidi) {
  struct Case {
    TFormBorderStyle Border;
    bool Ctl3D;
    TScrollStyle Bars;
    TBiDiMode Bidi;
    // Bits that must be set and bits that must be clear, for the style and the extended style. A
    // single border gives WS_EX_CLIENTEDGE with Ctl3D and WS_BORDER without it, never both; no
    // border gives neither. Right-to-left reading moves the scroll bar to the left.
    DWORD Style, NotStyle, ExStyle, NotExStyle;
  } cases[] = {
      {bsSingle, true, ssBoth, bdLeftToRight, WS_HSCROLL | WS_VSCROLL, WS_BORDER, WS_EX_CLIENTEDGE,
       WS_EX_LEFTSCROLLBAR},
      {bsSingle, false, ssVertical, bdLeftToRight, WS_VSCROLL | WS_BORDER, WS_HSCROLL, 0, WS_EX_CLIENTEDGE},
      {bsNone, true, ssHorizontal, bdRightToLeft, WS_HSCROLL, WS_VSCROLL | WS_BORDER, WS_EX_LEFTSCROLLBAR,
       WS_EX_CLIENTEDGE},
      {bsNone, false, ssNone, bdLeftToRight, 0, WS_HSCROLL | WS_VSCROLL | WS_BORDER, 0,
       WS_EX_CLIENTEDGE | WS_EX_LEFTSCROLLBAR},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so no setting carries over from the one before.
    TParamsTree t;
    t.SetBorderStyle(c.Border);
    t.SetCtl3D(c.Ctl3D);
    t.ScrollBarOptions()->SetScrollBars(c.Bars);
    t.SetBiDiMode(c.Bidi);
    TCreateParams p;
    t.CreateParams(p);
    const std::string name = std::to_string(c.Border) + "/" + std::to_string(c.Ctl3D) + "/" + std::to_string(c.Bars);
    // Comparing with the full mask demands every bit in it; a test for non-zero would accept one
    // of two scroll bars.
    EXPECT_EQ(p.Style & c.Style, c.Style) << name;
    EXPECT_EQ(p.Style & c.NotStyle, 0u) << name;
    EXPECT_EQ(p.ExStyle & c.ExStyle, c.ExStyle) << name;
    EXPECT_EQ(p.ExStyle & c.NotExStyle, 0u) << name;
    EXPECT_EQ(p.Style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    EXPECT_EQ(p.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), CS_HREDRAW | CS_VREDRAW) << name;
    t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() - TGVMiscOptions{toFullRepaintOnResize});
    // A second, fresh structure is filled, so the redraw bits already in p cannot hide whether the
    // option still sets them.
    TCreateParams q;
    t.CreateParams(q);
    EXPECT_EQ(q.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), 0u) << name;
  }
}
