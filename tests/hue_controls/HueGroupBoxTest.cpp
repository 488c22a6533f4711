// The Hue group box: its caption line, caption clicks toggling the check, the child
// rule, the cut-out of the frame and its painted looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueGroupBox.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace hue_group_box_test {

// A form with a group box and two plain child controls. The form owns all three and is itself
// owned by owner, so the raw pointers are never deleted by hand. The OnClick lambda captures this,
// so the fixture has to stay where it was built.
struct GroupForm {
  GroupForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 60, 320, 240);
    group = new THueGroupBox(form);
    group->SetBounds(10, 10, 150, 100);
    group->SetParent(form);
    group->SetCaption(u"Options");
    group->OnClick = [this](TObject*) { ++clicks; };
    // Tops of 30 and 55 with a height of 20 put the children at y 30 to 75 and x 10 to 70, inside
    // the 150 by 100 box.
    for (int i = 0; i < 2; ++i) {
      auto* child = new TCustomControl(form);
      child->SetBounds(10, 30 + i * 25, 60, 20);
      child->SetParent(group);
      children.push_back(child);
    }
  }
  void Show() {
    form->Show();
    // Queued messages are handled here, so tests measure and click a form that has settled.
    windriver::Pump();
  }
  int EnabledChildren() const {
    int n = 0;
    // Enabled() adds 1 or 0, giving 0 to 2: 2 means the child rule has not acted, 0 that it has
    // disabled both.
    for (auto* c : children) n += c->Enabled();
    return n;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  THueGroupBox* group;
  std::vector<TControl*> children;
  int clicks = 0;
};

TEST(HueGroupBox, CaptionLineReservesTextHeightAtLeastThirteen) {
  GroupForm f;
  TControl* filler = f.children[0];
  // An alClient child takes all the room the box leaves, so its Top and Left read the insets
  // directly.
  filler->SetAlign(alClient);
  f.Show();
  const int textHeight = std::max(13, f.group->GetCaptionHeight());
  // The panel's undrawn raised bevel of 1, the caption line, then 1 and 1 more for 3-D.
  EXPECT_EQ(filler->Top(), 1 + textHeight + 2);
  // No caption line on this side: the bevel's 1 plus the 3-D 2 puts the child at 3.
  EXPECT_EQ(filler->Left(), 1 + 2);
  f.group->Ctl3D = false;
  // The layout is run again before Top is read. With a caption line of 13 the child moves from 16
  // up to 15.
  f.group->Realign();
  EXPECT_EQ(filler->Top(), 1 + textHeight + 1);
  // A tiny font still reserves the check box's 13.
  f.group->Font()->SetHeight(-6);
  // A negative font height asks for characters that tall, here 6 pixels, so the floor of 13
  // decides and not the text.
  EXPECT_EQ(f.group->GetCaptionHeight(), 13);
}

TEST(HueGroupBox, CaptionClickTogglesAndClicksEvenWithoutACheckBox) {
  GroupForm f;
  // The rule is on but the check box stays hidden, which is the case where a toggle must leave the
  // children alone.
  f.group->SetAutoDisableChildren(true);
  f.Show();
  const RECT cap = f.group->CaptionRect();
  ASSERT_FALSE(IsRectEmpty(&cap));
  const POINT onCaption{(cap.left + cap.right) / 2, (cap.top + cap.bottom) / 2};
  windriver::Click(f.group->Handle(), onCaption);
  windriver::Pump();
  // The check starts out set, so a single click on the caption clears it although no box is drawn.
  EXPECT_FALSE(f.group->CheckBoxChecked());
  EXPECT_EQ(f.clicks, 1);
  EXPECT_EQ(f.EnabledChildren(), 2);  // the rule needs the check box shown
  // A click elsewhere does nothing.
  windriver::Click(f.group->Handle(), POINT{75, 80});
  // (75, 80) is right of the children's edge at 70 and below their bottom at 75, so the click
  // meets the bare inside of the box.
  windriver::Pump();
  EXPECT_EQ(f.clicks, 1);
  // From code: no click.
  f.group->SetCheckBoxChecked(true);
  // The check goes from false to true here, a real change, and still the count stays at 1.
  EXPECT_EQ(f.clicks, 1);
}

TEST(HueGroupBox, CheckBoxDrivesTheChildrenWhileAutoDisableIsOn) {
  GroupForm f;
  f.group->SetShowCheckBox(true);
  f.Show();
  f.group->SetCheckBoxChecked(false);
  EXPECT_EQ(f.EnabledChildren(), 2);  // off: no rule yet
  // Turning the rule on applies the current check at once: the box is already unchecked, so both
  // children go disabled without another toggle.
  f.group->SetAutoDisableChildren(true);
  EXPECT_EQ(f.EnabledChildren(), 0);
  const RECT box = f.group->CheckBoxRect();
  ASSERT_FALSE(IsRectEmpty(&box));
  // Three pixels in from the corner is inside the box at any size it takes in these tests.
  windriver::Click(f.group->Handle(), POINT{box.left + 3, box.top + 3});
  windriver::Pump();
  EXPECT_TRUE(f.group->CheckBoxChecked());
  EXPECT_EQ(f.EnabledChildren(), 2);
  // Clearing the check from code above raised nothing, so this 1 is the mouse click alone.
  EXPECT_EQ(f.clicks, 1);
  // Space toggles too.
  f.group->SetFocus();
  // The key goes to the group box itself, which was given the focus first.
  windriver::PressKey(f.group->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_FALSE(f.group->CheckBoxChecked());
  EXPECT_EQ(f.EnabledChildren(), 0);
  EXPECT_EQ(f.clicks, 2);
  f.group->SetAutoDisableChildren(false);  // switching off changes no child
  EXPECT_EQ(f.EnabledChildren(), 0);
}

// A theme of 16-pixel check boxes that records the parts drawn.
class GroupThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    // The handle is built from the number of classes opened so far, 0x3301 for the first, so it is
    // never null and each opening gets its own.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x3300 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    // Nothing is painted; the part and state are kept in drawing order and success is reported, so
    // the caller goes on as if drawn.
    drawn.push_back({part, state});
    return S_OK;
  }
  HRESULT GetThemePartSize(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE* size) override {
    *size = SIZE{16, 16};
    // The answer is 16 by 16 whatever part is asked about, so a box 16 wide shows that the theme's
    // size was used.
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<std::pair<int, int>> drawn;
};

// Themed: the check box and the frame are the "BUTTON" theme's parts 3 and 4, in the
// states of the check, the mouse and Enabled; the check box takes the theme's size.
TEST(HueGroupBox, ThemedCheckBoxAndFrame) {
  // Declared outside the inner block so that it outlives the form, which may call it until it is
  // destroyed.
  GroupThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    GroupForm f;
    f.group->SetShowCheckBox(true);
    f.group->SetCheckBoxChecked(false);
    f.Show();
    ASSERT_TRUE(f.group->IsThemeApplied());
    using P = std::pair<int, int>;
    // The record is cleared first and returned by value, so each result holds the parts of one
    // repaint and later calls cannot change it.
    const auto drawn = [&] {
      themes.drawn.clear();
      f.group->Repaint();
      windriver::Pump();
      return themes.drawn;
    };
    // Unchecked and enabled: the box in state 1, then the frame in state 1. The comparison fixes
    // the order as well, box before frame.
    EXPECT_EQ(drawn(), (std::vector<P>{{3, 1}, {4, 1}}));
    const RECT box = f.group->CheckBoxRect();
    EXPECT_EQ(box.right - box.left, 16);
    EXPECT_EQ(themes.classes.back(), u"BUTTON");
    f.group->SetCheckBoxChecked(true);
    EXPECT_EQ(drawn(), (std::vector<P>{{3, 5}, {4, 1}}));
    f.group->SetEnabled(false);
    // Disabling changes both parts: the checked box goes from state 5 to 8 and the frame from 1 to
    // 2.
    EXPECT_EQ(drawn(), (std::vector<P>{{3, 8}, {4, 2}}));
  }
  // The form is gone by now, so the former provider can return; binding again makes later tests
  // use it.
  SetThemeProvider(previous);
  BindThemeLibrary();
}

TEST(HueGroupBox, LooksGolden) {
  // The position in this list decides the cell on the sheet, so a look inserted in the middle
  // shifts those after it and the golden no longer matches.
  std::vector<std::pair<const char*, std::function<void(THueGroupBox*)>>> looks = {
      {"etched", [](THueGroupBox*) {}},
      {"left and bottom",
       [](THueGroupBox* g) {
         g->SetBorderSides(THueBorderSides{ebsLeft, ebsBottom});
       }},
      {"top only", [](THueGroupBox* g) { g->SetBorderSides(THueBorderSides{ebsTop}); }},
      {"moneyflat",
       [](THueGroupBox* g) {
         g->SetMoneyFlat(true);
         g->SetMoneyFlatInactiveColor(clGreen);
         g->SetShowCheckBox(true);
       }},
      {"band", [](THueGroupBox* g) { g->SetCaptionColor(RGB(255, 255, 160)); }},
      {"html",
       [](THueGroupBox* g) {
         g->SetIsHTML(true);
         g->SetCaption(u"<b>Bold</b> <font color=\"#FF0000\">red</font>");
       }},
      {"checked", [](THueGroupBox* g) { g->SetShowCheckBox(true); }},
      {"unchecked flat",
       [](THueGroupBox* g) {
         g->SetShowCheckBox(true);
         g->SetCheckBoxChecked(false);
         g->SetFlat(true);
         g->SetFlatAlways(true);
       }},
      {"empty caption",
       [](THueGroupBox* g) {
         g->SetCaption(u"");
         g->SetShowCheckBox(true);
       }},
      {"disabled",
       [](THueGroupBox* g) {
         g->SetShowCheckBox(true);
         g->SetEnabled(false);
       }},
  };
  const int cellW = 104, cellH = 64;
  goldens::Canvas sheet(cellW * 4, cellH * 3, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].first);
    GroupForm f;
    f.group->SetBounds(10, 10, 100, 60);
    // The children are hidden so that the picture holds the box's own painting alone.
    for (auto* c : f.children) c->SetVisible(false);
    looks[i].second(f.group);
    f.Show();
    f.group->Repaint();
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.group->Handle());
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    // Look 5 goes to column 1, row 1, at (106, 66); the 2-pixel offset leaves a white gap between
    // cells.
    BitBlt(sheet.dc(), static_cast<int>(i % 4) * cellW + 2, static_cast<int>(i / 4) * cellH + 2, 100, 60, src, 0, 0,
           SRCCOPY);
    // The capture has to leave the DC before it can be deleted, so the old bitmap goes back first.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_group_box_looks", 8, 80));
}

}  // namespace hue_group_box_test

namespace hue_group_box_stream_test {

TEST(HueGroupBox, WizardPropertiesGoThroughTheFormStream) {
  // Called twice: one form is filled in and written, the other starts at its defaults and is read
  // into. Both use the same names, by which the group box is found again.
  auto make = [] {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("Wizard");
    auto* g = new THueGroupBox(form.get());
    g->SetName("TagsGroup");
    g->SetParent(form.get());
    return form;
  };
  auto source = make();
  auto* g = static_cast<THueGroupBox*>(source->FindComponent("TagsGroup"));
  g->SetCaption(u"Tags \u00e9");
  g->SetShowCheckBox(true);
  g->SetCheckBoxChecked(false);
  g->SetCaptionColor(clYellow);
  TMemoryStream m;
  {
    TWriter w(m);
    // The writer's scope ends before the stream is rewound, so nothing it may hold back is missing
    // when reading starts.
    w.WriteRootComponent(source.get());
  }
  m.SetPosition(0);
  auto back = make();
  {
    TReader r(m);
    r.ReadRootComponent(back.get());
  }
  auto* b = static_cast<THueGroupBox*>(back->FindComponent("TagsGroup"));
  // The accented letter lies outside ASCII, so this also shows that the caption comes back as wide
  // text.
  EXPECT_EQ(b->WideCaption(), u"Tags \u00e9");
  EXPECT_TRUE(b->ShowCheckBox());
  EXPECT_FALSE(b->CheckBoxChecked());
  EXPECT_EQ(b->CaptionColor(), clYellow);
  // Never set on the source, so it must come back as the default.
  EXPECT_FALSE(b->AutoDisableChildren());
}

}  // namespace hue_group_box_stream_test
