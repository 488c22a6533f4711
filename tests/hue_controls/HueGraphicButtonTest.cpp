// The graphic button on the face and state engine it shares with the pop-up button:
// its looks, grouping, switch, arrow zone, hot images, themes, animated click and
// action link; and the image-form, link-menu and menu-message paths of both buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueHandPt.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueMenus.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/WindowDriver.h"
#include "hue/HueIni.h"
#include "hue/HueSndMap.h"
#include "tests/hue_controls/HueTestKit.h"
#include "tests/support/TestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace hue_graphic_button_test {

using hue_test_kit::RunLater;

// Owns the chain that frees everything: owner holds the form, and the form holds its buttons, so
// tests delete none of them. The handlers set in Add append to clicks, which makes it a log of
// clicks in the order they happened.
struct Form {
  Form() {
    form = new TForm(owner.get());
    form->SetBounds(60, 80, 300, 140);
    form->SetColor(clBtnFace);
  }
  THueGraphicButton* Add(const std::u16string& caption, int x, int y, int w = 80, int h = 24) {
    auto* b = new THueGraphicButton(form);
    b->SetBounds(x, y, w, h);
    b->SetParent(form);
    b->SetCaption(caption);
    // The handler keeps the address of this object, so a Form has to stay where it was built.
    b->OnClick = [this, b](TObject*) { clicks.push_back(b); };
    return b;
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  // A point of the button in the form's client coordinates.
  POINT At(TControl* b, int x, int y) const { return POINT{b->Left() + x, b->Top() + y}; }
  // Each comparison adds 0 or 1: with clicks holding a, b, a the result for a is 2.
  int ClicksOf(TControl* b) const {
    int n = 0;
    for (auto* c : clicks) n += c == b;
    return n;
  }
  // The control's pixels as its window shows them, copied into dest at (dx, dy).
  void CopyShot(TControl* c, HDC dest, int dx, int dy) {
    // A windowed control is captured through its own window and copied from its corner. A graphic
    // control has no window, so its area is cut out of a shot of the form.
    HWND window = form->Handle();
    POINT at{c->Left(), c->Top()};
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      window = w->Handle();
      at = POINT{0, 0};
    } else {
      // The shot is of the whole window, frame included.
      RECT wr{};
      GetWindowRect(window, &wr);
      const POINT screen = c->ClientToScreen(POINT{0, 0});
      // For a window at (60, 80) with, say, a 4 pixel border and a 24 pixel title, a button at
      // (10, 10) lies at (74, 114) on the screen and so at (14, 34) in the shot.
      at = POINT{screen.x - wr.left, screen.y - wr.top};
    }
    HBITMAP shot = windriver::Capture(window);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    BitBlt(dest, dx, dy, c->Width(), c->Height(), src, at.x, at.y, SRCCOPY);
    // The bitmap has to leave the device context before it is deleted, as GDI does not delete a
    // bitmap that is still selected.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  std::vector<TControl*> clicks;
};

// Draws the same button in sixteen looks onto one sheet and compares the sheet with a stored
// picture, so a change in any look shows up in a single comparison.
TEST(HueGraphicButton, LooksGolden) {
  TImageList images(16, 16);
  hue_test_kit::AddSquareImage(images, clNavy, clYellow);
  TBitmap stripes;
  stripes.SetSize(8, 8);
  // Fills the bitmap row by row: rows 0 to 3 greenish, rows 4 to 7 bluish.
  for (int y = 0; y < 8; ++y) {
    stripes.Canvas()->Brush()->SetColor(y < 4 ? RGB(200, 230, 200) : RGB(160, 200, 240));
    stripes.Canvas()->FillRect(RECT{0, y, 8, y + 1});
  }
  // setUp runs before the form is shown and act afterwards, since mouse input needs a visible
  // window. Either may be null, which the loop checks before calling.
  struct Look {
    const char* name;
    std::function<void(THueGraphicButton*)> setUp;
    std::function<void(Form&, THueGraphicButton*)> act;
  };
  auto hover = [](Form& f, THueGraphicButton* b) { windriver::MouseMove(f.form->Handle(), f.At(b, 30, 12)); };
  const std::vector<Look> looks = {
      {"normal", nullptr, nullptr},
      {"hot", nullptr, hover},
      {"pressed", nullptr,
       [](Form& f, THueGraphicButton* b) { windriver::MouseDown(f.form->Handle(), f.At(b, 30, 12)); }},
      {"disabled", [](THueGraphicButton* b) { b->SetEnabled(false); }, nullptr},
      {"flat", [](THueGraphicButton* b) { b->SetFlat(true); }, nullptr},
      {"flat hot", [](THueGraphicButton* b) { b->SetFlat(true); }, hover},
      {"thin frame", [](THueGraphicButton* b) { b->SetThinFrame(true); }, hover},
      {"old styled", [](THueGraphicButton* b) { b->SetOldStyled(true); }, nullptr},
      {"MoneyFlat",
       [](THueGraphicButton* b) {
         b->SetMoneyFlat(true);
         b->SetMoneyFlatInactiveColor(clGreen);
       },
       nullptr},
      {"arrow strip", [](THueGraphicButton* b) { b->SetUseArrow(true); }, nullptr},
      {"background", [&](THueGraphicButton* b) { b->SetBackground(&stripes); }, nullptr},
      {"switch down",
       [](THueGraphicButton* b) {
         b->IsSwitch = true;
         b->SetDown(true);
       },
       nullptr},
      {"shortcuts", [](THueGraphicButton* b) { b->SetShortcutsEnabled(true); }, nullptr},
      {"custom shadows",
       [](THueGraphicButton* b) {
         b->SetShadowsUseCustom(true);
         b->SetShadowBtnDkShadow(clRed);
         b->SetShadowBtnShadow(clMaroon);
       },
       nullptr},
      {"HTML",
       [](THueGraphicButton* b) {
         b->SetUseImageList(false);
         b->SetIsHTML(true);
         b->SetCaption(u"<b>Go</b> <a href=\"x\">on</a>");
       },
       nullptr},
      {"glyph right", [](THueGraphicButton* b) { b->SetLayout(blGlyphRight); }, nullptr},
  };
  // The button is 80 by 24, so a cell leaves 3 pixels free on every side. The sheet holds 4 by 4
  // cells, exactly as many as there are looks; a seventeenth would fall below its edge.
  const int cellW = 86, cellH = 30;
  goldens::Canvas sheet(cellW * 4, cellH * 4, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    // A new form for each look, so that no hover, press or property carries over to the next.
    Form f;
    THueGraphicButton* b = f.Add(u"&Find", 10, 10);
    b->SetImages(&images);
    b->SetImageIndex(0);
    if (looks[i].setUp) looks[i].setUp(b);
    f.Show();
    if (looks[i].act) looks[i].act(f, b);
    windriver::Pump();
    // Made a std::string because comparing two char pointers would compare addresses and not text.
    if (looks[i].name == std::string("pressed")) {
      EXPECT_EQ(b->State(), 2);
    }
    // Paints once more after the mouse input has been handled, so the shot shows the state
    // reached.
    f.form->Repaint();
    windriver::Pump();
    // Look 6 goes to column 2 and row 1, so its corner is at (2 * 86 + 3, 1 * 30 + 3) = (175, 33).
    f.CopyShot(b, sheet.dc(), static_cast<int>(i % 4) * cellW + 3, static_cast<int>(i / 4) * cellH + 3);
    // Released only after the shot, because letting go earlier would end the look; still held, the
    // press would run on into the next one.
    if (looks[i].name == std::string("pressed")) windriver::MouseUp(f.form->Handle(), f.At(b, 30, 12));
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_graphic_button_looks", 8, 80));
}

TEST(HueGraphicButton, GroupsAndSwitchesFollowThePopupRules) {
  Form f;
  THueGraphicButton* a = f.Add(u"A", 10, 10);
  THueGraphicButton* b = f.Add(u"B", 100, 10);
  THueGraphicButton* s = f.Add(u"S", 190, 10);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  s->IsSwitch = true;
  f.Show();
  // The buttons have no windows, so the input goes to the form at the button's offset within it.
  auto click = [&](THueGraphicButton* x) {
    windriver::Click(f.form->Handle(), f.At(x, 20, 12));
    windriver::Pump();
  };
  click(a);
  EXPECT_TRUE(a->Down());
  // A button that stays down reports 3, unlike the 2 of a button held pressed and the 0 of one at
  // rest.
  EXPECT_EQ(a->State(), 3);
  click(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  b->SetDown(false);  // refused: the group needs one button down
  EXPECT_TRUE(b->Down());
  a->SetAllowAllUp(true);  // shared with the whole group
  EXPECT_TRUE(b->AllowAllUp());
  b->SetDown(false);
  EXPECT_FALSE(b->Down());
  click(s);
  EXPECT_TRUE(s->Down());
  click(s);
  EXPECT_FALSE(s->Down());
  EXPECT_EQ(f.ClicksOf(a), 1);
  // The switch counts both clicks, the one that puts it down and the one that lets it up again.
  EXPECT_EQ(f.ClicksOf(s), 2);
  // A press released outside clicks nothing.
  windriver::MouseDown(f.form->Handle(), f.At(a, 20, 12));
  // y = 60 is well below the button, which is 24 pixels high.
  windriver::MouseUp(f.form->Handle(), f.At(a, 20, 60));
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(a), 1);
}

TEST(HueGraphicButton, ArrowZoneIsFifteenPixelsOrElevenWhenFlat) {
  struct Case {
    bool flat;
    int x;
    bool arrow;
  };
  // On a button 80 wide the arrow zone starts at x = 65, so 65 hits it and 64 does not. When flat
  // it starts at 69, with 69 inside and 67 outside.
  for (const Case& c : {Case{false, 80 - 15, true}, Case{false, 80 - 16, false}, Case{true, 80 - 11, true},
                        Case{true, 80 - 13, false}}) {
    SCOPED_TRACE(testing::Message() << "flat " << c.flat << " x " << c.x);
    Form f;
    THueGraphicButton* b = f.Add(u"Go", 10, 10);
    b->SetUseArrow(true);
    b->SetFlat(c.flat);
    int arrows = 0;
    b->OnArrowClick = [&](TObject*) { ++arrows; };
    f.Show();
    windriver::Click(f.form->Handle(), f.At(b, c.x, 12));
    windriver::Pump();
    // A click goes to one handler or the other: the arrow zone must not raise OnClick as well, nor
    // the rest of the button OnArrowClick.
    EXPECT_EQ(arrows, c.arrow ? 1 : 0);
    EXPECT_EQ(f.ClicksOf(b), c.arrow ? 0 : 1);
    EXPECT_EQ(b->State(), 0);
  }
}

TEST(HueGraphicButton, HotImagesWhileTheMouseIsOver) {
  TImageList images(16, 16), hot(16, 16);
  hue_test_kit::AddSquareImage(images, clNavy, clYellow);
  hue_test_kit::AddSquareImage(hot, clRed, clWhite);
  Form f;
  THueGraphicButton* b = f.Add(u"Go", 10, 10);
  THueGraphicButton* other = f.Add(u"No", 150, 10);
  b->SetImages(&images);
  b->SetHotImages(&hot);
  // The test never turns this on itself; it has to hold once the button has its image lists.
  EXPECT_TRUE(b->UseImageList());
  f.Show();
  windriver::MouseMove(f.form->Handle(), f.At(b, 20, 12));
  windriver::Pump();
  EXPECT_TRUE(b->MouseInControl());
  EXPECT_EQ(b->ButtonGlyph()->Images(), &hot);
  // Both buttons lie in the same window, so the first one has to notice that the mouse left
  // although it is still over the form.
  windriver::MouseMove(f.form->Handle(), f.At(other, 20, 12));
  windriver::Pump();
  EXPECT_FALSE(b->MouseInControl());
  EXPECT_EQ(b->ButtonGlyph()->Images(), &images);
}

TEST(HueGraphicButton, AnimatedClickShowsThePressForTwentyFiveMilliseconds) {
  Form f;
  THueGraphicButton* b = f.Add(u"Go", 10, 10);
  f.Show();
  std::vector<int> paintedStates;
  // The old procedure is captured before the new one is assigned, so the hook can pass every
  // message on. It notes the state before the painting is done.
  b->WindowProc = [b, old = b->WindowProc, &paintedStates](TMessage& m) {
    if (m.Msg == WM_PAINT) paintedStates.push_back(b->State());
    old(m);
  };
  const auto start = std::chrono::steady_clock::now();
  // Returns only when press, wait and click are over, so the results are checked without pumping
  // messages.
  b->AnimatedClick();
  const auto waited = std::chrono::steady_clock::now() - start;
  // The cast drops fractions, so a wait of 24.9 milliseconds counts as 24 and still passes.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 24);
  EXPECT_EQ(f.ClicksOf(b), 1);
  EXPECT_EQ(b->State(), 0);
  ASSERT_FALSE(paintedStates.empty());
  EXPECT_EQ(paintedStates.front(), 2);  // the press was painted before the wait
  // A grouped button toggles Down as well.
  b->SetGroupIndex(3);
  b->AnimatedClick();
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(f.ClicksOf(b), 2);
}

// Hands out a handle for every class and records what is drawn.
class ButtonThemes : public ThemeProvider {
public:
  // One recorded drawing. The theme handle tells which opened class it was drawn with.
  struct Call {
    HTHEME theme;
    int part, state;
  };
  HTHEME OpenThemeData(HWND hwnd, const std::u16string& classList) override {
    classes.push_back(classList);
    windows.push_back(hwnd);
    // Never null and different for each opening: the first gets 0x3001, the second 0x3002. The
    // count cannot fall back, because closing removes nothing from classes.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x3000 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  // Reports success without drawing, so the caller takes the themed path to its end.
  HRESULT DrawThemeBackground(HTHEME theme, HDC, int part, int state, const RECT*, const RECT*) override {
    calls.push_back({theme, part, state});
    return S_OK;
  }
  HRESULT GetThemePartSize(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE* size) override {
    // The test expects this 17 back from GetArrowSize, which shows that the arrow's width is asked
    // of the theme.
    size->cx = 17;
    size->cy = 17;
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<HWND> windows;
  std::vector<Call> calls;
};

TEST(HueGraphicButton, ThemedFaceOnlyWithBothClassesAndAThemeActiveAtStart) {
  ButtonThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  // Has to follow SetThemeProvider: binding is what makes the new provider count, and
  // ThemesActiveAtStart is checked right after it.
  BindThemeLibrary();
  ASSERT_TRUE(ThemesActiveAtStart);
  {
    Form f;
    THueGraphicButton* b = f.Add(u"Go", 10, 10);
    b->SetUseArrow(true);
    ASSERT_GE(themes.classes.size(), 2u);
    // Counts from the end of the list, as other controls may have opened classes before this
    // button did.
    EXPECT_EQ(themes.classes[themes.classes.size() - 2], u"BUTTON");
    EXPECT_EQ(themes.classes.back(), u"COMBOBOX");
    EXPECT_EQ(themes.windows.back(), nullptr);  // opened with no window
    EXPECT_EQ(b->GetArrowSize(), 17);
    f.Show();
    // Drops what showing the form has drawn. The exact count of two below therefore stands for one
    // painting of the disabled button.
    themes.calls.clear();
    b->SetEnabled(false);
    f.form->Repaint();
    windriver::Pump();
    // No first pass in state 0: the face in its disabled state, then the arrow strip.
    ASSERT_EQ(themes.calls.size(), 2u);
    EXPECT_EQ(themes.calls[0].part, 1);
    EXPECT_EQ(themes.calls[0].state, 4);
    EXPECT_EQ(themes.calls[1].state, 4);
    // Different handles mean that face and arrow strip are drawn with two separately opened
    // classes.
    EXPECT_NE(themes.calls[0].theme, themes.calls[1].theme);
    b->SetEnabled(true);
    themes.calls.clear();
    // Only the button's own setting changes here; the provider is still active and would record
    // any themed drawing.
    b->SetUseXPThemes(false);
    f.form->Repaint();
    windriver::Pump();
    EXPECT_TRUE(themes.calls.empty());
  }
  // The block above has ended by now, so its form and button were destroyed while the recording
  // provider was still in place.
  SetThemeProvider(previous);
  BindThemeLibrary();
  // The platform's own answer: names bound, no theme active, so no themed face.
  Form f;
  THueGraphicButton* b = f.Add(u"Go", 10, 10);
  // The arrow's width without a theme, against the 17 the recording provider gave.
  EXPECT_EQ(b->GetArrowSize(), 13);
}

TEST(HueGraphicButton, ActionLinkFollowsCaptionHintEnabledCheckedAndImage) {
  Form f;
  THueGraphicButton* b = f.Add(u"Go", 10, 10);
  b->OnClick = nullptr;  // the action runs only without a click handler of its own
  auto* list = new TActionList(f.owner.get());
  auto* action = new TAction(f.owner.get());
  action->SetActionList(list);
  // Action texts are UTF-8 and the button's are UTF-16: the bytes C3 A9 are the single character
  // U+00E9.
  action->SetCaption("Caf\xC3\xA9");
  action->SetHint("Run it");
  action->SetImageIndex(2);
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  b->SetAction(action);
  EXPECT_EQ(b->Caption(), u"Caf\u00E9");
  EXPECT_EQ(b->Hint(), u"Run it");
  EXPECT_EQ(b->ImageIndex(), 2);
  // From here on only the action is changed, which shows that the link stays live and is not a
  // single copy made by SetAction.
  action->SetCaption("Next");
  EXPECT_EQ(b->Caption(), u"Next");
  action->SetEnabled(false);
  EXPECT_FALSE(b->Enabled());
  action->SetEnabled(true);
  b->SetGroupIndex(4);
  action->SetChecked(true);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(executed, 0);  // writing Checked clicks nothing
  f.Show();
  windriver::Click(f.form->Handle(), f.At(b, 20, 12));
  windriver::Pump();
  EXPECT_EQ(executed, 1);
}

// ---------------------------------------------------------------------------------
// Image-form backgrounds, the link menu and menu messages (both buttons)

TEST(HueButtonEngine, ImageFormPaintsUnderBothButtons) {
  Form f;
  THueImageForm imf(f.form);
  imf.SetBackgroundType(bgtVertGradient);
  // Start and end colour are the same, so the gradient is plain blue and a single pixel is enough
  // to recognise it wherever it is taken.
  imf.SetGradientStartColor(RGB(0, 0, 255));
  imf.SetGradientEndColor(RGB(0, 0, 255));
  auto* pop = new THuePopupButton(f.form);
  pop->SetBounds(10, 10, 80, 24);
  pop->SetParent(f.form);
  pop->SetFlat(true);
  pop->SetColor(clRed);
  // No caption, so the sampled pixel shows the button's ground and no text.
  THueGraphicButton* g = f.Add(u"", 120, 10);
  g->SetFlat(true);
  g->SetColor(clRed);
  f.Show();
  // Copies the control onto a white canvas and reads the pixel at (5, 5). The mask keeps the three
  // colour bytes, with red lowest: RGB(255, 0, 0) is 0x0000FF.
  auto pixel = [&](TControl* c) {
    goldens::Canvas shot(80, 24, RGB(255, 255, 255));
    f.CopyShot(c, shot.dc(), 0, 0);
    return GetPixel(shot.dc(), 5, 5) & 0xFFFFFF;
  };
  // First without the image form, where a flat button shows its own colour; otherwise the blue
  // below would prove nothing.
  EXPECT_EQ(pixel(pop), static_cast<COLORREF>(RGB(255, 0, 0)));
  EXPECT_EQ(pixel(g), static_cast<COLORREF>(RGB(255, 0, 0)));
  pop->SetImageForm(&imf);
  g->SetImageForm(&imf);
  windriver::Pump();
  f.form->Repaint();
  windriver::Pump();
  EXPECT_EQ(pixel(pop), static_cast<COLORREF>(RGB(0, 0, 255)));
  EXPECT_EQ(pixel(g), static_cast<COLORREF>(RGB(0, 0, 255)));
  // Each button is registered with the image form, and setting null takes that one button off
  // again.
  EXPECT_EQ(imf.LinkCount(), 2);
  pop->SetImageForm(nullptr);
  EXPECT_EQ(imf.LinkCount(), 1);
}

TEST(HueButtonEngine, LinkPopupMenuOpensOnlyOverALink) {
  // The link is found by its cursor, which the program registers at start.
  ASSERT_TRUE(InitHueHandPt());
  Form f;
  auto* pop = new THuePopupButton(f.form);
  pop->SetBounds(10, 10, 160, 25);
  pop->SetParent(f.form);
  pop->SetIsHTML(true);
  pop->SetCaption(u"<a href=\"x\">Open here</a>");
  auto* linkMenu = new TPopupMenu(f.owner.get());
  auto* item = new TMenuItem(linkMenu);
  item->SetCaption("Copy link");
  linkMenu->Items()->Add(item);
  pop->SetLinkPopupMenu(linkMenu);
  f.Show();
  pop->Repaint();
  // The link sits in the middle of the caption; find one of its points.
  POINT onLink{-1, -1};
  // Moves along the middle of the button in steps of two pixels and stops at the first point with
  // the link cursor. Where the text lies depends on the font, so a fixed point would not do.
  for (int x = 20; x < 150 && onLink.x < 0; x += 2) {
    windriver::MouseMove(pop->Handle(), POINT{x, 12});
    windriver::Pump();
    if (GetCursor() == Screen->Cursors(crHandLink)) onLink = POINT{x, 12};
  }
  // Still -1 if no step met the link; stopping here keeps the menu checks from running at a
  // meaningless point.
  ASSERT_GE(onLink.x, 0);
  auto contextAt = [&](POINT client) { return hue_test_kit::ContextMenuAt(f.owner.get(), pop, client); };
  auto [result, shown] = contextAt(onLink);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(linkMenu->PopupComponent(), pop);
  // The context-popup event answers first.
  pop->OnContextPopup = [](TObject*, POINT, bool& handled) { handled = true; };
  std::tie(result, shown) = contextAt(onLink);
  // The message still counts as answered, but no menu was shown, which is how a handled event
  // differs from an opened menu.
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(shown);
  pop->OnContextPopup = nullptr;
  // Off the link the button's own handling runs: no pop-up menu of its own here.
  std::tie(result, shown) = contextAt(POINT{155, 3});
  // The point (155, 3) is inside the button, close to its upper right corner and away from the
  // caption.
  EXPECT_FALSE(shown);
}

TEST(HueButtonEngine, HueMenuMessagesGoToTheOwnerForm) {
  Form f;
  auto* pop = new THuePopupButton(f.form);
  pop->SetBounds(10, 10, 80, 24);
  pop->SetParent(f.form);
  THueGraphicButton* g = f.Add(u"G", 120, 10);
  auto* menu = new THuePopupMenu(f.form);
  pop->SetPullDownMenu(menu);
  g->SetPullDownMenu(menu);
  f.Show();
  std::vector<UINT> seen;
  // Records three kinds of message and passes everything on. WM_COMMAND is watched though the test
  // never sends it, so a stray one would break the exact comparison below.
  f.form->WindowProc = [old = f.form->WindowProc, &seen](TMessage& m) {
    if (m.Msg == WM_HELP || m.Msg == WM_MENUSELECT || m.Msg == WM_COMMAND) seen.push_back(m.Msg);
    old(m);
  };
  // SendMessageW returns only after the message has been handled, so the list is complete without
  // pumping.
  SendMessageW(pop->Handle(), WM_HELP, 0, 0);
  SendMessageW(pop->Handle(), WM_MENUSELECT, 0, 0);
  // A graphic button has no window of its own; menu messages reach it through this helper window.
  SendMessageW(g->UtilityWindow(), WM_HELP, 0, 0);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_HELP, WM_MENUSELECT, WM_HELP}));
}

}  // namespace hue_graphic_button_test

namespace hue_graphic_button_test {

// Records the sounds it would play.
class TRecordingSounds : public THueSoundMap {
public:
  using THueSoundMap::THueSoundMap;
  std::vector<std::string> played;

protected:
  // Receives the file found for an event and not the event's name: the button is given "Down", and
  // "Down.wav" is expected here.
  void PlaySound(const std::string& Sound) override { played.push_back(Sound); }
};

TEST(HueButtonEngine, SoundsOfPressReleaseClickAndArrow) {
  testsupport::TempDir dir;
  // Points the settings at the temporary directory before anything opens them. Declared after dir,
  // it is undone while the directory still exists.
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  {
    // The surrounding block ends the life of this object before the sound map looks up the entries
    // it wrote.
    THueIniFile reg;
    reg.SetUseRegistry(true);
    reg.SetPath("\\AppEvents");
    for (const char* e : {"Down", "Up", "Click", "Arrow"})
      reg.WriteString(std::string("\\Schemes\\Apps\\Tagvane\\") + e + "\\.current", "", std::string(e) + ".wav");
  }
  Form f;
  TRecordingSounds sounds(f.owner.get());
  // Must match the application name in the paths written above, or the sounds would not be found.
  sounds.SetApplicationKey("Tagvane");
  THueGraphicButton* b = f.Add(u"Go", 10, 10);
  b->SetSoundMap(&sounds);
  b->DownSound = "Down";
  b->UpSound = "Up";
  b->ClickSound = "Click";
  b->ArrowClickSound = "Arrow";
  b->SetUseArrow(true);
  f.Show();
  // x = 20 is on the main part, where the click is raised on release, so its sound comes after
  // "Up".
  windriver::Click(f.form->Handle(), f.At(b, 20, 12));
  windriver::Pump();
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"Down.wav", "Up.wav", "Click.wav"}));
  sounds.played.clear();
  // x = 75 lies in the arrow zone, which starts at 65 on a button 80 wide. The arrow acts on the
  // press, so its sound comes before "Up" and no "Click" follows.
  windriver::Click(f.form->Handle(), f.At(b, 75, 12));
  windriver::Pump();
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"Down.wav", "Arrow.wav", "Up.wav"}));
  // The sound map is declared after the form and is destroyed before it, so the button must let go
  // of it while both still exist.
  b->SetSoundMap(nullptr);
}

}  // namespace hue_graphic_button_test
