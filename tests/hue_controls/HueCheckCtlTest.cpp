// The check box and radio button driven through windriver: state cycles, radio groups,
// focus clicks, capture, sounds, links, automatic size, glyph sources and their looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/HueIni.h"
#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueCheckCtl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/WindowDriver.h"
#include "tests/hue_controls/HueTestKit.h"
#include "tests/platform/gui/Golden.h"

namespace hue_check_test {

// Records what it would play.
class TRecordingSoundMap : public THueSoundMap {
public:
  using THueSoundMap::THueSoundMap;
  // Each play adds one entry, so a sound played twice shows as two entries and a silent click
  // leaves the vector empty.
  std::vector<std::string> played;

protected:
  // Just the last step is replaced. The lookup from sound name to stored value still runs in the
  // base class, so what is recorded is the resolved value: the name "Tick" arrives here as
  // "tick.wav".
  void PlaySound(const std::string& Sound) override { played.push_back(Sound); }
};

// One form with one check box, to which tests add radio buttons. Components hang off the owner,
// while every click is logged by sender in one list. The handlers capture this, so the object must
// stay where it was built.
struct CheckForm {
  CheckForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 60, 320, 200);
    box = new THueCheckBox(form);
    box->SetBounds(10, 10, 120, 17);
    box->SetParent(form);
    box->SetCaption(u"Include Fields Caption");
    box->OnClick = [this](TObject* s) { clicks.push_back(s); };
  }
  // The parent decides which radio group the button joins, while the form owns it whatever the
  // parent is. That is how one test puts a button on a panel and still needs no clean-up.
  THueRadioButton* Radio(TWinControl* parent, int y, const std::u16string& caption) {
    auto* r = new THueRadioButton(form);
    r->SetBounds(10, y, 100, 17);
    r->SetParent(parent);
    r->SetCaption(caption);
    r->OnClick = [this](TObject* s) { clicks.push_back(s); };
    return r;
  }
  // Each comparison adds 0 or 1, so the result is the number of log entries whose sender is this
  // object.
  int ClicksOf(TObject* o) const {
    int n = 0;
    for (auto* c : clicks) n += c == o;
    return n;
  }
  // Kept apart from the constructor so that a test can set captions, menus or sounds before the
  // windows are shown. The pump lets the messages posted by showing run before the first
  // assertion.
  void Show() {
    form->Show();
    windriver::Pump();
  }
  // Deleting this owner frees the form and, through it, the controls. The plain pointers below own
  // nothing and must not be deleted.
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  THueCheckBox* box;
  std::vector<TObject*> clicks;
};

// Half the size is a point in the control's own client coordinates: a 100 x 17 radio button gives
// (50, 8).
POINT Mid(TControl* c) { return POINT{c->Width() / 2, c->Height() / 2}; }

TEST(HueCheckBox, ClicksCycleTheStatesAndGrayedNeedsAllowGrayed) {
  CheckForm f;
  f.Show();
  const HWND h = f.box->Handle();
  std::vector<TCheckBoxState> seen;
  // Without the grayed state the cycle has two steps, so two clicks return the box to unchecked,
  // which is the state the next block starts from.
  for (int i = 0; i < 2; ++i) {
    windriver::Click(h, POINT{5, 8});
    windriver::Pump();
    seen.push_back(f.box->State());
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked}));
  EXPECT_EQ(f.ClicksOf(f.box), 2);

  f.box->SetState(cbGrayed);  // refused without AllowGrayed
  EXPECT_EQ(f.box->State(), cbUnchecked);
  f.box->SetAllowGrayed(true);
  seen.clear();
  // With grayed allowed the cycle is unchecked, grayed, checked, unchecked: grayed comes before
  // checked, and the third click is back at the start.
  for (int i = 0; i < 3; ++i) {
    windriver::Click(h, POINT{5, 8});
    windriver::Pump();
    seen.push_back(f.box->State());
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
  // Space clicks too.
  windriver::PressKey(h, VK_SPACE);
  // The key takes the same first step as a click would, so from unchecked the box lands on grayed
  // and OnClick fires once more.
  windriver::Pump();
  EXPECT_EQ(f.box->State(), cbGrayed);
  EXPECT_FALSE(f.box->GetChecked());  // grayed is not checked
  f.box->SetChecked(true);
  EXPECT_EQ(f.box->State(), cbChecked);
  f.box->SetState(cbGrayed);
  f.box->SetAllowGrayed(false);  // a grayed box is unchecked when grayed goes away
  EXPECT_EQ(f.box->State(), cbUnchecked);
  // The six are two clicks in the two-state cycle, three in the three-state cycle and one from the
  // space key. The calls to SetState, SetChecked and SetAllowGrayed in between add none.
  EXPECT_EQ(f.ClicksOf(f.box), 6);  // changes from code fire nothing
}

TEST(HueRadioButton, CheckingOneUnchecksItsSiblingsOnlyAndMovesTabStop) {
  CheckForm f;
  THueRadioButton* a = f.Radio(f.form, 40, u"First");
  THueRadioButton* b = f.Radio(f.form, 60, u"Second");
  // The panel serves purely as a second parent. Its radio button has the same owner as the other
  // two, so if grouping went by owner the last check on it would fail.
  auto* panel = new TCustomControl(f.form);
  panel->SetBounds(150, 40, 150, 60);
  panel->SetParent(f.form);
  THueRadioButton* other = f.Radio(panel, 5, u"Elsewhere");
  // Both are checked before the form is shown, so the state and the tab stop have to be right
  // without a visible window.
  a->SetChecked(true);
  other->SetChecked(true);
  EXPECT_TRUE(a->TabStop());
  f.Show();
  b->SetChecked(true);
  EXPECT_FALSE(a->GetChecked());
  EXPECT_TRUE(b->GetChecked());
  // The tab stop follows the checked button, so the Tab key enters a group at its current choice.
  EXPECT_FALSE(a->TabStop());
  EXPECT_TRUE(b->TabStop());
  EXPECT_TRUE(other->GetChecked());  // another parent is another group
  EXPECT_EQ(f.clicks.size(), 0u);
}

TEST(HueRadioButton, AnUnfocusedOneClicksOnFocusAndAgainOnRelease) {
  CheckForm f;
  THueRadioButton* a = f.Radio(f.form, 40, u"First");
  THueRadioButton* b = f.Radio(f.form, 60, u"Second");
  a->SetChecked(true);
  f.Show();
  // Focus has to start somewhere other than b. The click on focus comes from b gaining focus
  // during the press, and a button that already had it would gain nothing.
  f.box->SetFocus();
  windriver::Pump();
  windriver::MouseDown(b->Handle(), Mid(b));
  windriver::Pump();
  EXPECT_TRUE(b->GetChecked());
  EXPECT_FALSE(a->GetChecked());
  // The button is still held down here, so this first click comes from the focus change alone.
  EXPECT_EQ(f.ClicksOf(b), 1);
  windriver::MouseUp(b->Handle(), Mid(b));
  windriver::Pump();
  // One press and release therefore reports two clicks. The second leaves b checked, because
  // clicking a checked radio button does not uncheck it.
  EXPECT_EQ(f.ClicksOf(b), 2);
  EXPECT_TRUE(b->GetChecked());
}

TEST(HueCheckBox, ReleaseOutsideDoesNotClickAndInsidePlaysTheSoundOnce) {
  CheckForm f;
  // Declared before the sound map that reads from it, so it is destroyed after the map.
  THueIniFile ini;
  TRecordingSoundMap sounds(nullptr);
  sounds.SetStorage(&ini);
  sounds.SetApplicationKey("App");
  // The path is built from the application key "App" and the sound name "Tick", so these three
  // strings have to agree or the lookup finds nothing.
  ini.WriteString("\\Schemes\\Apps\\App\\Tick\\.current", "", "tick.wav");
  f.box->SetSoundMap(&sounds);
  f.box->SetCheckSound(THueSoundName("Tick"));
  f.Show();
  const HWND h = f.box->Handle();
  windriver::MouseDown(h, POINT{5, 8});
  windriver::Pump();
  EXPECT_TRUE(f.box->Pressed());
  EXPECT_EQ(GetCapture(), h);
  // The point lies far below a box about 17 pixels high. The box still gets the move and the
  // release because it holds the mouse capture, and has to notice that the pointer has left.
  windriver::MouseMove(h, POINT{300, 80}, MK_LBUTTON);
  windriver::MouseUp(h, POINT{300, 80});
  windriver::Pump();
  EXPECT_FALSE(f.box->Pressed());
  EXPECT_EQ(f.box->State(), cbUnchecked);
  EXPECT_EQ(f.ClicksOf(f.box), 0);
  EXPECT_EQ(GetCapture(), nullptr);  // given back: nobody held it before
  EXPECT_TRUE(sounds.played.empty());
  windriver::Click(h, POINT{5, 8});
  windriver::Pump();
  EXPECT_EQ(f.box->State(), cbChecked);
  EXPECT_EQ(sounds.played, std::vector<std::string>{"tick.wav"});
  // The map is a later local than the form and is destroyed first, so the box is detached from it
  // while both still exist.
  f.box->SetSoundMap(nullptr);
  // A window that held the mouse before the press gets it back after the release. The
  // holder would take routed input, so the messages go to the box itself.
  const HWND holder = f.form->Handle();
  SetCapture(holder);
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 8));
  EXPECT_EQ(GetCapture(), h);
  // The release is again outside the box, so capture goes back to the holder but the state stays
  // checked from the click before.
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(300, 80));
  EXPECT_EQ(GetCapture(), holder);
  EXPECT_EQ(f.box->State(), cbChecked);
  // Capture belongs to the thread and not to this form, so it is dropped here and does not leak
  // into the next test.
  ReleaseCapture();
}

TEST(HueCheckBox, ALinkInAnHTMLCaptionFiresOnLinkClickAndKeepsTheState) {
  CheckForm f;
  std::vector<std::u16string> links;
  f.box->OnLinkClick = [&](TObject*, const std::u16string& href) { links.push_back(href); };
  f.box->SetIsHTML(true);
  f.box->SetCaption(u"<a href=\"go\">LINKLINK</a> text");
  f.Show();
  const RECT r = f.box->GetHTMLTextRect();
  // Guards the point computed next: 5 pixels in from the left lies on the link text only if the
  // caption was laid out with a real width.
  ASSERT_GT(r.right - r.left, 20);
  const POINT onLink{r.left + 5, (r.top + r.bottom) / 2};
  POINT screen = f.box->ClientToScreen(onLink);
  // The cursor and the click message are put on the same spot, so the test holds whichever of the
  // two the box consults to find the link.
  SetCursorPos(screen.x, screen.y);
  windriver::Click(f.box->Handle(), onLink);
  windriver::Pump();
  EXPECT_EQ(links, std::vector<std::u16string>{u"go"});
  EXPECT_EQ(f.box->State(), cbUnchecked);
  // A click on a link is used up by the link: the state does not change and OnClick stays silent.
  EXPECT_EQ(f.ClicksOf(f.box), 0);
  // Off the link the box toggles as usual.
  screen = f.box->ClientToScreen(POINT{5, 8});
  SetCursorPos(screen.x, screen.y);
  windriver::Click(f.box->Handle(), POINT{5, 8});
  windriver::Pump();
  EXPECT_EQ(f.box->State(), cbChecked);
  EXPECT_EQ(links.size(), 1u);
}

TEST(HueCheckBox, TheLinkMenuOpensOnlyOverALinkAndAfterTheContextEvent) {
  CheckForm f;
  f.box->SetIsHTML(true);
  f.box->SetCaption(u"<a href=\"go\">LINKLINK</a> text");
  auto* linkMenu = new TPopupMenu(f.owner.get());
  auto* item = new TMenuItem(linkMenu);
  item->SetCaption("Copy link");
  linkMenu->Items()->Add(item);
  f.box->SetLinkPopupMenu(linkMenu);
  f.Show();
  const RECT r = f.box->GetHTMLTextRect();
  ASSERT_GT(r.right - r.left, 20);
  const POINT onLink{r.left + 5, (r.top + r.bottom) / 2};
  // Sends a context-menu request at a client point and yields two answers: the message result, and
  // whether a menu was shown. Both are needed, since a request can be answered without a menu
  // appearing.
  auto contextAt = [&](POINT client) { return hue_test_kit::ContextMenuAt(f.owner.get(), f.box, client); };
  auto [result, shown] = contextAt(onLink);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(linkMenu->PopupComponent(), f.box);
  // The context-popup event answers first, with the point on the screen.
  POINT asked{-1, -1};
  f.box->OnContextPopup = [&](TObject*, POINT p, bool& handled) {
    asked = p;
    handled = true;
  };
  // The two variables were bound by the first call, so std::tie assigns to them again instead of
  // declaring new ones.
  std::tie(result, shown) = contextAt(onLink);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(asked.x, f.box->ClientToScreen(onLink).x);
  // While this handler is set it claims every request, which would hide what the cases below are
  // checking.
  f.box->OnContextPopup = nullptr;
  // A menu that does not pop up by itself stays closed, but the request is still answered.
  linkMenu->SetAutoPopup(false);
  std::tie(result, shown) = contextAt(onLink);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(shown);
  linkMenu->SetAutoPopup(true);
  // Off the link, the box's own handling: it has no pop-up menu.
  std::tie(result, shown) = contextAt(POINT{3, 3});
  EXPECT_FALSE(shown);
  // A freed menu is forgotten.
  delete linkMenu;
  // The box keeps a reference to a menu it does not own, so deleting the menu has to clear that
  // reference. The same right-click then opens nothing.
  EXPECT_EQ(f.box->LinkPopupMenu(), nullptr);
  std::tie(result, shown) = contextAt(onLink);
  EXPECT_FALSE(shown);
}

// Records the themed parts drawn.
class CheckThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  // Every theme class opens successfully. The handle just has to be non-null, as the methods here
  // never look at it.
  HTHEME OpenThemeData(HWND, const std::u16string&) override {
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x3100));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  // Nothing is painted. The part and state go into the log, while the rectangle is overwritten
  // each time and so belongs to the latest call.
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT* rc, const RECT*) override {
    drawn.push_back({part, state});
    where = *rc;
    return S_OK;
  }
  std::vector<std::pair<int, int>> drawn;
  RECT where{};
};

TEST(HueCheckItem, ThemedGlyphPartsAndStates) {
  CheckThemes themes;
  // The earlier provider is put back at the end. The form lives in the inner block so that it is
  // destroyed while this test's provider is still installed and alive.
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    CheckForm f;
    THueRadioButton* radio = f.Radio(f.form, 40, u"Radio");
    f.box->SetAllowGrayed(true);
    f.Show();
    ASSERT_TRUE(f.box->IsThemeApplied());
    using P = std::pair<int, int>;
    // Clearing the log first ties the answer to this one repaint. If nothing was drawn it returns
    // {-1, -1}, which matches no expected pair, rather than reading the back of an empty vector.
    auto drawnFor = [&](THueCheckItem* item) {
      themes.drawn.clear();
      item->Repaint();
      return themes.drawn.empty() ? P{-1, -1} : themes.drawn.back();
    };
    EXPECT_EQ(drawnFor(f.box), (P{3, 1}));  // unchecked, normal
    const RECT g = f.box->GlyphRect();
    EXPECT_TRUE(EqualRect(&themes.where, &g));
    // A 13-pixel glyph: at 2 on the left at heights 16 and 17, on the right at 1 and 3.
    f.box->SetAutoSize(false);
    struct Place {
      TLeftRight alignment;
      int height, top;
    } places[] = {{taRightJustify, 16, 2}, {taRightJustify, 17, 2}, {taLeftJustify, 16, 1}, {taLeftJustify, 17, 3}};
    for (const Place& p : places) {
      f.box->SetAlignment(p.alignment);
      f.box->SetBounds(10, 10, 150, p.height);
      EXPECT_EQ(f.box->GlyphRect().top, p.top) << p.height << " " << p.alignment;
    }
    f.box->SetState(cbChecked);
    EXPECT_EQ(drawnFor(f.box), (P{3, 5}));
    f.box->SetState(cbGrayed);
    // Check box states run in fours: normal, hot, pressed, disabled. Unchecked starts at 1,
    // checked at 5 and grayed at 9, so grayed and disabled is 9 + 3 = 12. Radio buttons use the
    // same scheme under part 2, where checked and hot is 5 + 1 = 6.
    EXPECT_EQ(drawnFor(f.box), (P{3, 9}));
    f.box->SetEnabled(false);
    EXPECT_EQ(drawnFor(f.box), (P{3, 12}));  // grayed, disabled
    EXPECT_EQ(drawnFor(radio), (P{2, 1}));
    radio->SetChecked(true);
    windriver::MouseMove(radio->Handle(), Mid(radio));
    windriver::Pump();
    EXPECT_EQ(drawnFor(radio), (P{2, 6}));  // checked, under the mouse
    windriver::MouseDown(radio->Handle(), Mid(radio));
    windriver::Pump();
    // Both conditions must be true at once, or the state drawn below would not show which of the
    // two takes precedence.
    ASSERT_TRUE(radio->Pressed());
    ASSERT_TRUE(radio->MouseInControl());
    EXPECT_EQ(drawnFor(radio), (P{2, 7}));  // pressed wins over hot
    windriver::MouseUp(radio->Handle(), Mid(radio));
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

// A theme whose check glyphs are 16 x 15: the glyph takes the theme's true size.
class SizedCheckThemes : public CheckThemes {
public:
  HRESULT GetThemePartSize(HTHEME, HDC, int part, int state, const RECT*, THEMESIZE kind, SIZE* size) override {
    // Logged before the size kind is tested, so refused requests are recorded too. Kinds other
    // than TS_TRUE fail, which means a glyph 16 wide can only have come from the true size.
    asked.push_back({part, state});
    if (kind != TS_TRUE) return E_FAIL;
    *size = SIZE{16, 15};
    return S_OK;
  }
  std::vector<std::pair<int, int>> asked;
};

TEST(HueCheckItem, ThemedGlyphTakesTheThemesSize) {
  SizedCheckThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    CheckForm f;
    f.box->SetBounds(10, 10, 150, 21);
    THueRadioButton* radio = f.Radio(f.form, 40, u"Radio");
    f.Show();
    ASSERT_TRUE(f.box->IsThemeApplied());
    EXPECT_EQ(f.box->GetCheckSize().x, 16);
    const RECT g = f.box->GlyphRect();
    EXPECT_EQ(g.right - g.left, 16);
    EXPECT_EQ(g.bottom - g.top, 15);
    // The parent's background shows around the glyph, not the box's own colour.
    f.form->SetColor(RGB(200, 30, 30));
    f.box->SetColor(RGB(30, 30, 200));
    f.box->Repaint();
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.box->Handle());
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    // The form and the box have red and blue swapped, so a single pixel near the top right corner
    // tells which of the two colours filled the background.
    EXPECT_EQ(GetPixel(mem, f.box->ClientWidth() - 2, 1), RGB(200, 30, 30));
    // GDI does not delete a bitmap that is still selected into a device context, so the old object
    // goes back in before the clean-up.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
    (void)radio->GetCheckSize();
    EXPECT_NE(std::find(themes.asked.begin(), themes.asked.end(), std::pair<int, int>{3, 1}), themes.asked.end());
    EXPECT_NE(std::find(themes.asked.begin(), themes.asked.end(), std::pair<int, int>{2, 1}), themes.asked.end());
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

TEST(HueCheckItem, AutoSizeCoversGlyphAndCaption) {
  CheckForm f;
  f.Show();
  HDC dc = GetDC(f.box->Handle());
  // Measured with the box's own font, so the expected size follows the font found on the machine
  // instead of a fixed number.
  HGDIOBJ old = SelectObject(dc, f.box->Font()->Handle());
  SIZE ext{};
  const std::u16string text = u"Include Fields Caption";
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
  SelectObject(dc, old);
  ReleaseDC(f.box->Handle(), dc);
  EXPECT_EQ(f.box->Width(), 13 + 7 + ext.cx + 2);
  EXPECT_EQ(f.box->Height(), std::max(17, static_cast<int>(ext.cy) + 2));
  // A taller two-line caption sets the height.
  f.box->SetCaption(u"One\r\nTwo");
  EXPECT_EQ(f.box->Height(), 2 * ext.cy + 2);

  // Custom glyph cells are Width div 6 wide, whatever is left over.
  TBitmap glyph;
  // The bitmap is 101 wide: 101 div 6 is 16, and the 5 left over are ignored. With an empty
  // caption the width is then 16 + 7 + 2 = 25.
  glyph.SetSize(6 * 16 + 5, 20);
  f.box->SetCaption(u"");
  f.box->SetGlyph(&glyph);
  f.box->SetUseCustomGlyphs(true);
  EXPECT_EQ(f.box->Width(), 16 + 7 + 2);
  EXPECT_EQ(f.box->Height(), 24);
  EXPECT_EQ(f.box->GlyphRect().right - f.box->GlyphRect().left, 16);

  // No image list: UseImageList stays off.
  f.box->SetUseImageList(true);
  EXPECT_FALSE(f.box->UseImageList());
  TCustomImageList images(10, 10);
  // Custom glyphs are switched off so that the 10-pixel images decide the glyph width in the check
  // that follows.
  f.box->SetUseCustomGlyphs(false);
  f.box->SetImages(&images);
  EXPECT_TRUE(f.box->UseImageList());
  EXPECT_EQ(f.box->Width(), 10 + 7 + 2);
  // Taking the list away also turns UseImageList off, and it detaches the box from a local that is
  // destroyed before the form.
  f.box->SetImages(nullptr);
  EXPECT_FALSE(f.box->UseImageList());
}

TEST(HueCheckItem, LooksGolden) {
  struct Look {
    const char* name;
    bool radio;
    std::function<void(THueCheckItem*)> setUp;
  };
  // Returns a set-up step for the table. The state is captured by value because the step runs long
  // after this call has returned. The cast is valid only in rows whose radio flag is false.
  auto box = [](TCheckBoxState st) {
    return [st](THueCheckItem* c) {
      auto* b = static_cast<THueCheckBox*>(c);
      b->SetAllowGrayed(true);
      b->SetState(st);
    };
  };
  // The two colours differ clearly, so the picture shows whether the control was drawn as active
  // or inactive.
  auto moneyFlat = [](THueCheckItem* c) {
    c->SetMoneyFlat(true);
    c->SetMoneyFlatInactiveColor(RGB(0, 128, 0));
    c->SetMoneyFlatActiveColor(RGB(255, 0, 0));
  };
  const std::vector<Look> looks = {
      {"unchecked", false, box(cbUnchecked)},
      {"checked", false, box(cbChecked)},
      {"grayed", false, box(cbGrayed)},
      {"disabled", false,
       [&](THueCheckItem* c) {
         box(cbChecked)(c);
         c->SetEnabled(false);
       }},
      {"flat", false,
       [&](THueCheckItem* c) {
         box(cbChecked)(c);
         c->SetFlat(true);
       }},
      {"moneyflat", false,
       [&](THueCheckItem* c) {
         box(cbChecked)(c);
         moneyFlat(c);
       }},
      {"right", false, [](THueCheckItem* c) { c->SetAlignment(taLeftJustify); }},
      {"focused", false, [](THueCheckItem* c) { c->SetFocus(); }},
      {"radio", true, [](THueCheckItem*) {}},
      {"radio checked", true, [](THueCheckItem* c) { c->SetChecked(true); }},
      {"radio flat", true,
       [](THueCheckItem* c) {
         c->SetChecked(true);
         c->SetFlat(true);
         c->SetFlatAlways(true);
       }},
      {"radio moneyflat", true, [&](THueCheckItem* c) { moneyFlat(c); }},
      {"radio disabled", true, [](THueCheckItem* c) { c->SetEnabled(false); }},
      {"radio focused", true,
       [](THueCheckItem* c) {
         c->SetChecked(true);
         c->SetFocus();
       }},
      {"radio right", true,
       [](THueCheckItem* c) {
         c->SetChecked(true);
         c->SetAlignment(taLeftJustify);
       }},
      {"glyph", false,
       [](THueCheckItem* c) {
         // Six 8 x 8 cells, each its own colour, the bottom-left pixel transparent.
         TBitmap g;
         g.SetSize(48, 8);
         const TColor cells[6] = {clRed, clMaroon, clGreen, clOlive, clBlue, clNavy};
         for (int i = 0; i < 6; ++i) {
           // Cell i covers x from 8i up to 8i + 8, and its bottom-left pixel is (8i, 7): cell 2
           // spans 16 to 24 with the white pixel at (16, 7).
           g.Canvas()->Brush()->SetColor(cells[i]);
           g.Canvas()->FillRect(RECT{i * 8, 0, i * 8 + 8, 8});
           SetPixel(g.Canvas()->Handle(), i * 8, 7, RGB(255, 255, 255));
         }
         c->SetGlyph(&g);
         c->SetUseCustomGlyphs(true);
         c->SetChecked(true);
       }},
  };
  const int cellW = 80, cellH = 22;
  // Four by four cells hold exactly the sixteen looks above. A seventeenth would be drawn below
  // the sheet and never compared, so the sheet has to grow with the table.
  goldens::Canvas sheet(cellW * 4, cellH * 4, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    // A fresh form for each look keeps the settings of one from showing in the next.
    CheckForm f;
    // Focus sits elsewhere unless a look takes it.
    auto* holder = new TCustomControl(f.form);
    holder->SetBounds(200, 150, 10, 10);
    holder->SetTabStop(true);
    holder->SetParent(f.form);
    THueCheckItem* c = f.box;
    if (looks[i].radio) {
      c = f.Radio(f.form, 40, u"Radio");
      f.box->SetTabStop(false);
    } else {
      f.box->SetCaption(u"Check");
    }
    // Each shot must be exactly 76 x 18 to match the copy below, so automatic size is turned off
    // before the bounds are set.
    c->SetAutoSize(false);
    c->SetBounds(10, 10, 76, 18);
    f.Show();
    // Focus moves away before the set-up runs. In the other order the focused looks would lose the
    // focus they have just taken.
    holder->SetFocus();
    looks[i].setUp(c);
    windriver::Pump();
    c->Repaint();
    HBITMAP shot = windriver::Capture(c->Handle());
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    // Column is i % 4 and row is i / 4, with a margin of 2: look 6 goes to column 2, row 1, at
    // (162, 24).
    BitBlt(sheet.dc(), static_cast<int>(i % 4) * cellW + 2, static_cast<int>(i / 4) * cellH + 2, 76, 18, src, 0, 0,
           SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_check_looks", 8, 80));
}

}  // namespace hue_check_test

namespace hue_check_stream_test {

// Builds the same named components for the writing and the reading side. The names must match on
// both, since they are what ties streamed data and references to the components already on the
// target form.
struct StreamForm {
  StreamForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Dialog");
    box = new THueCheckBox(form.get());
    box->SetName("FieldsCaption");
    box->SetParent(form.get());
    first = new THueRadioButton(form.get());
    first->SetName("First");
    first->SetParent(form.get());
    second = new THueRadioButton(form.get());
    second->SetName("Second");
    second->SetParent(form.get());
    menu = new TPopupMenu(form.get());
    menu->SetName("LinkMenu");
  }
  std::unique_ptr<TForm> form;
  THueCheckBox* box;
  THueRadioButton* first;
  THueRadioButton* second;
  TPopupMenu* menu;
};

TEST(HueCheckItem, DialogPropertiesGoThroughTheFormStream) {
  StreamForm source;
  source.box->SetCaption(u"Include Fields Caption");
  source.box->SetFlat(true);
  // Has to come before SetState, which refuses cbGrayed while grayed is not allowed.
  source.box->SetAllowGrayed(true);
  source.box->SetState(cbGrayed);
  source.second->SetChecked(true);
  source.second->SetAlignment(taLeftJustify);
  source.second->SetLinkPopupMenu(source.menu);
  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteRootComponent(source.form.get());
  }
  m.SetPosition(0);
  StreamForm back;
  // The target starts with the wrong button checked, so loading must check the second one and also
  // uncheck this one through the group.
  back.first->SetChecked(true);
  {
    TReader r(m);
    r.ReadRootComponent(back.form.get());
  }
  EXPECT_EQ(back.box->Caption(), u"Include Fields Caption");
  EXPECT_TRUE(back.box->Flat());
  EXPECT_EQ(back.box->State(), cbGrayed);
  EXPECT_TRUE(back.second->GetChecked());
  EXPECT_FALSE(back.first->GetChecked());
  EXPECT_EQ(back.second->Alignment(), taLeftJustify);
  // The reference resolves to the target form's own menu, not to the source's menu, which is still
  // alive at this point.
  EXPECT_EQ(back.second->LinkPopupMenu(), back.menu);
  EXPECT_EQ(back.box->LinkPopupMenu(), nullptr);
}

}  // namespace hue_check_stream_test
