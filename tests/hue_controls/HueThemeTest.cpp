/*
 * Checks how the theme functions are bound, how a themed control opens and drops its theme, and
 * what reaches the theme when it paints. RecordingThemes plays the theme service and counts open
 * handles; ThemeScope installs it and binds again, which already opens and closes one handle for
 * "WINDOW". The provider is global state, so a RecordingThemes must outlive its scope, and a form
 * must be freed while the provider that gave it handles is still installed. Declaring provider,
 * scope and form in that order ensures both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/Forms.h"

namespace {

// Hands out handles and records what the controls ask of the theme.
class RecordingThemes : public ThemeProvider {
public:
  // Only DrawThemeEdge fills edge and flags; the other calls leave them 0.
  struct Call {
    std::string what;
    int part = 0, state = 0;
    UINT edge = 0, flags = 0;
  };
  HTHEME OpenThemeData(HWND hwnd, const std::u16string& classList) override {
    opened.push_back(classList);
    windows.push_back(hwnd);
    ++open;
    // The class is already in the list, so the first handle is 0x1001: never null, which would
    // mean no theme, and different for each opening.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x1000 + opened.size()));
  }
  HRESULT CloseThemeData(HTHEME) override {
    // The handle itself is not looked at; open returns to 0 when there were as many closings as
    // openings.
    --open;
    ++closed;
    return S_OK;
  }
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    calls.push_back({"background", part, state});
    // Neither S_OK nor a usual error, so a test can tell that the provider's own result is passed
    // through.
    return 7;
  }
  HRESULT DrawThemeEdge(HTHEME, HDC, int part, int state, const RECT* rc, UINT edge, UINT flags,
                        RECT* content) override {
    calls.push_back({"edge", part, state, edge, flags});
    // Reports the full rectangle as content, taking nothing off for the edge.
    if (content) *content = *rc;
    return S_OK;
  }
  HRESULT GetThemePartSize(HTHEME, HDC, int part, int state, const RECT*, THEMESIZE, SIZE* size) override {
    calls.push_back({"size", part, state});
    size->cx = 13;
    size->cy = 5;
    return S_OK;
  }
  std::vector<std::u16string> opened;
  std::vector<HWND> windows;
  std::vector<Call> calls;
  int open = 0, closed = 0;
};

// Installs a provider for one test and binds the names afresh.
class ThemeScope {
public:
  // The provider is swapped in the initializer, before the body binds, so binding already asks the
  // new one.
  explicit ThemeScope(ThemeProvider* p) : previous_(SetThemeProvider(p)) { BindThemeLibrary(); }
  ~ThemeScope() {
    // Same order as in the constructor: binding again after the swap refreshes ThemesActiveAtStart
    // for the earlier provider.
    SetThemeProvider(previous_);
    BindThemeLibrary();
  }

private:
  ThemeProvider* previous_;
};

class TThemedProbe : public THueXPThemedControl {
public:
  using THueXPThemedControl::THueXPThemedControl;
  // Counts window creations, which shows whether a switch recreated the window or only changed a
  // flag.
  int windowsMade = 0;

protected:
  std::u16string GetThemedClassName() const override { return u"BUTTON"; }
  void CreateWnd() override {
    ++windowsMade;
    THueXPThemedControl::CreateWnd();
  }
};

struct ThemedForm {
  ThemedForm() : form(std::make_unique<TForm>(nullptr)) {
    // The form is the owner and frees the probe with itself, so probe must not be used after
    // form.reset().
    probe = new TThemedProbe(form.get());
    probe->SetParent(form.get());
    probe->SetBounds(5, 5, 60, 30);
  }
  std::unique_ptr<TForm> form;
  TThemedProbe* probe;
};

TEST(HueTheme, NamesBindOnTheReportedVersionOnly) {
  // The platform reports NT 5.1: bound at module start, but no theme is active.
  EXPECT_TRUE(ThemesBound);
  EXPECT_FALSE(ThemesActiveAtStart);
  std::uintptr_t slots[HueThemeNameCount];
  static_assert(sizeof(THueThemeFunctions) == sizeof slots);
  // Copies the function table into plain integers so that each entry can be tested in a loop; the
  // assertion above guarantees one pointer-sized slot per name.
  std::memcpy(slots, &HueThemeApi, sizeof slots);
  for (int i = 0; i < HueThemeNameCount; ++i) EXPECT_NE(slots[i], 0u) << "name " << i;

  EXPECT_FALSE(BindThemeLibrary(THueOSVersion{5, 0, 2195, 2}));  // before 5.1
  EXPECT_FALSE(ThemesBound);
  // A refused version also clears what an earlier binding had filled in.
  EXPECT_EQ(HueThemeApi.OpenThemeData, nullptr);
  EXPECT_FALSE(BindThemeLibrary(THueOSVersion{4, 10, 2222, 1}));  // the 9x family
  EXPECT_TRUE(BindThemeLibrary(THueOSVersion{6, 0, 6000, 2}));
  RecordingThemes themes;
  {
    // The inner block ends the scope early, so the check after it sees the state with the earlier
    // provider back.
    ThemeScope scope(&themes);
    EXPECT_TRUE(ThemesActiveAtStart);  // a handle for "WINDOW", closed again
    ASSERT_EQ(themes.opened.size(), 1u);
    EXPECT_EQ(themes.opened[0], u"WINDOW");
    EXPECT_EQ(themes.open, 0);
  }
  EXPECT_FALSE(ThemesActiveAtStart);
}

TEST(HueTheme, ClassicPlatformPaintsClassicallyUntilTheThemeChanges) {
  ThemedForm f;
  f.probe->Handle();
  // The wish for themes and the applied theme are separate: the first stays true even where no
  // theme data could be opened.
  EXPECT_TRUE(f.probe->UseXPThemes());
  EXPECT_FALSE(f.probe->IsThemeApplied());  // OpenThemeData answered 0

  RecordingThemes themes;
  ThemeScope scope(&themes);
  // Installing a provider does not reach a window that already exists; the message makes the
  // control open its theme.
  EXPECT_EQ(f.probe->Perform(WM_THEMECHANGED, 0, 0), 1);
  EXPECT_TRUE(f.probe->IsThemeApplied());
  ASSERT_EQ(themes.opened.size(), 2u);  // "WINDOW" at binding, then the control's class
  EXPECT_EQ(themes.opened[1], u"BUTTON");
  EXPECT_EQ(themes.windows[1], f.probe->Handle());
  // Without the wish for themes the message only answers.
  f.probe->SetUseXPThemes(false);
  // Counted after the switch, so only openings caused by the message would show.
  const auto opens = themes.opened.size();
  EXPECT_EQ(f.probe->Perform(WM_THEMECHANGED, 0, 0), 1);
  EXPECT_EQ(themes.opened.size(), opens);
  // This form was declared before the scope and would outlive the provider, so it is freed here,
  // while its handles can still be counted.
  f.form.reset();
  EXPECT_EQ(themes.open, 0);  // every handle closed
}

TEST(HueTheme, SwitchingThemesRecreatesTheWindowOnlyWhenBound) {
  RecordingThemes themes;
  ThemeScope scope(&themes);
  ThemedForm f;
  f.probe->Handle();
  EXPECT_EQ(f.probe->windowsMade, 1);
  EXPECT_TRUE(f.probe->IsThemeApplied());
  f.probe->SetUseXPThemes(true);  // unchanged: nothing
  EXPECT_EQ(f.probe->windowsMade, 1);
  f.probe->SetUseXPThemes(false);
  // Asks for the handle before counting, so that the window is there again after the switch.
  f.probe->Handle();
  EXPECT_EQ(f.probe->windowsMade, 2);
  EXPECT_FALSE(f.probe->IsThemeApplied());
  EXPECT_EQ(themes.open, 0);
  f.probe->SetUseXPThemes(true);
  f.probe->Handle();
  EXPECT_EQ(f.probe->windowsMade, 3);
  EXPECT_TRUE(f.probe->IsThemeApplied());
  // One handle after three windows: the first window's theme was closed and the second never
  // opened one.
  EXPECT_EQ(themes.open, 1);

  UnbindThemeLibrary();
  f.probe->SetUseXPThemes(false);
  f.probe->Handle();
  EXPECT_EQ(f.probe->windowsMade, 3);  // only the flag changed
  EXPECT_FALSE(f.probe->UseXPThemes());
}

TEST(HueTheme, ByClassHelpers) {
  SIZE size{};
  const RECT r{0, 0, 10, 10};
  // No theme data for the class: E_NOTIMPL.
  EXPECT_EQ(GetThemePartSizeByClass(u"BUTTON", nullptr, 1, 1, nullptr, TS_TRUE, size),
            static_cast<HRESULT>(0x80004001u));
  EXPECT_EQ(DrawThemeBackgroundByClass(u"SCROLLBAR", nullptr, 1, 1, r, nullptr), static_cast<HRESULT>(0x80004001u));

  RecordingThemes themes;
  ThemeScope scope(&themes);
  EXPECT_EQ(GetThemePartSizeByClass(u"BUTTON", nullptr, 3, 2, nullptr, TS_TRUE, size), S_OK);
  EXPECT_EQ(size.cx, 13);
  // The 7 comes from the provider, so the helper hands on its result unchanged.
  EXPECT_EQ(DrawThemeBackgroundByClass(u"SCROLLBAR", nullptr, 4, 5, r, nullptr), 7);
  EXPECT_EQ(themes.opened.back(), u"SCROLLBAR");
  ASSERT_EQ(themes.calls.size(), 2u);
  EXPECT_EQ(themes.calls[1].part, 4);
  EXPECT_EQ(themes.calls[1].state, 5);
  EXPECT_EQ(themes.open, 0);  // closed after each call
}

TEST(HueTheme, ThemedBorderDrawsTheBevelAsAThemeEdge) {
  RecordingThemes themes;
  ThemeScope scope(&themes);
  ThemedForm f;
  f.probe->Handle();
  // A wParam of 1 asks for the whole frame instead of a region.
  f.probe->Perform(WM_NCPAINT, 1, 0);
  EXPECT_TRUE(themes.calls.empty());  // no bevel, no border width: the default painting only

  f.probe->BevelKind = bkSoft;
  f.probe->BevelInner = bvLowered;
  f.probe->BevelOuter = bvRaised;
  f.probe->BevelEdges = TBevelEdges{beLeft, beTop};
  f.probe->Ctl3D = false;
  f.probe->Perform(WM_NCPAINT, 1, 0);
  ASSERT_EQ(themes.calls.size(), 2u);
  EXPECT_EQ(themes.calls[0].what, "edge");
  EXPECT_EQ(themes.calls[0].part, 0);
  EXPECT_EQ(themes.calls[0].state, 0);
  // The inner and outer bevel each give one half of the edge: lowered inside is BDR_SUNKENINNER,
  // raised outside BDR_RAISEDOUTER.
  EXPECT_EQ(themes.calls[0].edge, BDR_SUNKENINNER | BDR_RAISEDOUTER);
  // The sides come from BevelEdges, BF_SOFT from bkSoft and BF_MONO from Ctl3D being off;
  // BF_ADJUST is there in both cases.
  EXPECT_EQ(themes.calls[0].flags, BF_LEFT | BF_TOP | BF_SOFT | BF_MONO | BF_ADJUST);
  EXPECT_EQ(themes.calls[1].what, "background");

  themes.calls.clear();
  f.probe->BevelKind = bkFlat;
  f.probe->BevelInner = bvSpace;
  f.probe->BevelOuter = bvLowered;
  f.probe->BevelEdges = TBevelEdges{beRight, beBottom};
  f.probe->Ctl3D = true;
  f.probe->Perform(WM_NCPAINT, 1, 0);
  ASSERT_EQ(themes.calls.size(), 2u);
  // bvSpace adds no bit, so the outer bevel stands alone.
  EXPECT_EQ(themes.calls[0].edge, BDR_SUNKENOUTER);
  EXPECT_EQ(themes.calls[0].flags, BF_RIGHT | BF_BOTTOM | BF_FLAT | BF_ADJUST);
}

}  // namespace
